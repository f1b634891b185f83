#pragma once

#include "framework/ui/Button.h"
#include "framework/ui/Component.h"
#include "framework/ui/PresetsMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace la::ui
{

/** The strip along the top of the editor: on the left the logo button (logo disc, product name,
    and a small mark while a newer version is available), whose press opens the settings menu;
    to its right the preset browser.

    The settings menu holds the version, the website (flagged when a newer version exists) and
    the community chat, then a separator; a product appends its own settings by overriding
    addSettingsToPopupMenu or by setting onSettingsMenu, the override's items first. The menu is
    built anew on every press, so it always shows the update check's latest answer.

    Draws nothing itself; message thread only. */
class TopBar : public la::Component
{
public:
    explicit TopBar (State& state);
    ~TopBar() override;

    /** The logo button takes the room of its disc and the product name at the left of the area
        inside a 5-pixel border; the preset browser takes the rest of the bar, border included. */
    void resized() override;

    /** Called while the settings menu is built, after the separator and before onSettingsMenu.
        Adds nothing here; subclasses append their items to `menu`. */
    virtual void addSettingsToPopupMenu (juce::PopupMenu& menu);

    /** The settings menu as a press of the logo button opens it now, in this bar's
        look-and-feel. */
    juce::PopupMenu createSettingsMenu();

    /** How the settings menu opens: below this bar, at least half as wide, with items 28 pixels
        high. It follows this bar: it closes when the bar goes, and then runs no item. */
    juce::PopupMenu::Options createSettingsMenuOptions();

    /** Opens the settings menu and returns at once; a chosen item runs its own action. */
    void showSettingsMenu();

    /** The logo button's width for the area inside the border: the disc (its height and a
        tenth) and the product name, but never more than the area. */
    static int logoWidth (int innerWidth, int innerHeight);

    /** The font of the product name. */
    static juce::Font nameFont();

    Button logoButton;

    PresetsMenu presetsMenu { state };

    /** Optional: appends items to the settings menu, after addSettingsToPopupMenu's. */
    std::function<void (juce::PopupMenu&)> onSettingsMenu;

private:
    void paintLogo (juce::Graphics& g, Button& button) const;
    bool newVersionAvailable() const;

    JUCE_DECLARE_NON_COPYABLE (TopBar)
};

} // namespace la::ui
