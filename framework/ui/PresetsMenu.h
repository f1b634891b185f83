#pragma once

#include "framework/presets/EditedFlag.h"
#include "framework/presets/PresetLibrary.h"
#include "framework/style/LookAndFeel.h"
#include "framework/ui/Button.h"
#include "framework/ui/Component.h"
#include "framework/ui/NameLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace la::ui
{

/** The preset browser: the current preset's name, with "*" while the sound has been edited since
    it was loaded, over an invisible button that opens the presets menu, and three icon buttons
    that step to the previous, a random and the next preset.

    Only the drawing, the layout and the user's gestures live here. The files, the menus and their
    actions and the navigation belong to the preset library; the edited mark belongs to the edited
    flag, which also brings reports made on other threads over to the message thread.

    Every menu of the browser opens below the name, in the browser's look-and-feel, attached to the
    browser: a menu still open when the browser goes is closed with it, and its actions do nothing.
    Message thread only. */
class PresetsMenu : public la::Component
{
public:
    explicit PresetsMenu (State& state);
    ~PresetsMenu() override;

    /** Sets the name's colour: white, fading to the accent's opposite hue while the pointer is over
        the name. Draws nothing itself. */
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Shows the current preset's name and edited mark, and fits the main button to it. While the
        name is being typed the label is left alone; it is refreshed when the typing ends. */
    void refreshLabel();

    /** Where every menu of the browser opens: downwards, below the browser, from the main button's
        left edge to the browser's right edge, attached to the browser and watching it for deletion. */
    juce::PopupMenu::Options getPopupMenuOptions();

    /** The files behind the browser. Products may set its load hooks (onPresetParsed,
        onBeforePresetLoad, onPresetLoaded); the other callbacks belong to the browser. */
    presets::PresetLibrary& getLibrary() { return library; }

    static constexpr float nameFontHeight = 28.0f;
    static constexpr int menuItemHeight = 28;

    /** Shows the name; the field for typing a new one opens over it and keeps the keyboard. */
    NameLabel nameLabel;
    Button mainButton;
    Button previousButton;
    Button nextButton;
    Button randomButton;

private:
    void resizeMainButton();
    void showMenu (juce::PopupMenu menu);
    void startNaming();
    void onEditorShown();
    void onEditorHidden();
    void paintIcon (juce::Graphics& g, Button& button, const juce::Drawable& icon) const;

    /** The colour of the name and the icons at a hover progress from 0 (white) to 1. */
    juce::Colour getFadeColour (float hoverProgress) const;
    style::LookAndFeel::Palette palette() const;

    // Made after the children and gone before them, so that no load, save or refresh ever
    // reaches a child that is being destroyed.
    presets::PresetLibrary library;
    presets::EditedFlag edited;

    /** The menu windows this browser opened that may still be showing. */
    juce::Array<juce::Component::SafePointer<juce::Component>> openMenus;

    JUCE_DECLARE_NON_COPYABLE (PresetsMenu)
};

} // namespace la::ui
