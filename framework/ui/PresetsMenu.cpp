#include "framework/ui/PresetsMenu.h"

#include "framework/presets/PresetFile.h"
#include "framework/style/Assets.h"

#include <algorithm>

namespace la::ui
{
namespace
{
constexpr int margin = 5;
constexpr int mainButtonPadding = 10;

juce::Font nameFont()
{
    return assets::fonts::Montserrat::Light().withHeight (PresetsMenu::nameFontHeight);
}
} // namespace

PresetsMenu::PresetsMenu (State& stateToUse)
    : la::Component (stateToUse, "Presets"), library (stateToUse), edited (stateToUse)
{
    // The name lets every click through to the main button below it, so the name is what the
    // user clicks and hovers.
    nameLabel.setInterceptsMouseClicks (false, false);
    nameLabel.setFont (nameFont());
    nameLabel.setJustificationType (juce::Justification::centredRight);

    refreshLabel();

    // No paint function: the main button is an invisible hit area over the name.
    mainButton.onClick = [this] { showMenu (library.getMenu()); };

    previousButton.paintFunction = [this] (juce::Graphics& g, Button& b) { paintIcon (g, b, assets::svgs::previous()); };
    previousButton.onClick = [this] { library.loadPrevious(); };

    randomButton.paintFunction = [this] (juce::Graphics& g, Button& b) { paintIcon (g, b, assets::svgs::random()); };
    randomButton.onClick = [this] { library.loadRandom(); };

    nextButton.paintFunction = [this] (juce::Graphics& g, Button& b) { paintIcon (g, b, assets::svgs::next()); };
    nextButton.onClick = [this] { library.loadNext(); };

    for (auto* button : { &mainButton, &previousButton, &randomButton, &nextButton })
        enableWidgetFade (button->animator);

    nameLabel.onEditorShow = [this] { onEditorShown(); };
    nameLabel.onEditorHide = [this] { onEditorHidden(); };

    library.onRefreshLabel = [this] { refreshLabel(); };
    library.onStartNaming = [this] { startNaming(); };
    library.onShowMenu = [this] (juce::PopupMenu menu) { showMenu (std::move (menu)); };
    edited.onRefreshLabel = [this] { refreshLabel(); };

    // The label lies above the main button.
    for (auto* child : std::initializer_list<juce::Component*> { &mainButton, &nameLabel, &previousButton, &randomButton, &nextButton })
        addAndMakeVisible (child);
}

PresetsMenu::~PresetsMenu()
{
    // A name still being typed is dropped, not saved.
    nameLabel.onEditorHide = nullptr;
    nameLabel.hideEditor (true);

    // JUCE 7 leaves a menu open when its target component goes (its check compares two weak
    // references that both turn null), so the menus are closed here as Escape closes them,
    // without a choice. An action already chosen finds the library gone and does nothing.
    for (auto& window : openMenus)
        if (window != nullptr)
            window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
}

void PresetsMenu::paint (juce::Graphics&)
{
    nameLabel.setColour (juce::Label::textColourId, getFadeColour (mainButton.animator.progress));
}

void PresetsMenu::resized()
{
    auto content = getLocalBounds().reduced (margin);

    for (auto* button : { &nextButton, &randomButton, &previousButton })
    {
        const auto cell = content.removeFromRight (std::min (content.getHeight(), content.getWidth()));
        button->setBounds (cell.getX() + margin,
                           2 * margin,
                           std::max (cell.getWidth() - 2 * margin, 0),
                           std::max (content.getHeight() - 2 * margin, 0));
    }

    nameLabel.setBounds (content);
    resizeMainButton();
}

void PresetsMenu::refreshLabel()
{
    // JUCE closes a label's editor whenever its text is set, which would run the save flow with
    // a name the user has not finished typing. The editor's closing refreshes the label instead.
    if (nameLabel.isBeingEdited())
        return;

    nameLabel.setText (presets::EditedFlag::getLabelText (state), juce::dontSendNotification);
    resizeMainButton();
}

void PresetsMenu::resizeMainButton()
{
    const auto width = std::max (nameFont().getStringWidth (nameLabel.getText()) + mainButtonPadding, randomButton.getWidth());
    const auto label = nameLabel.getBounds();

    // A name wider than the label makes the button reach beyond the label's left edge.
    mainButton.setBounds (label.getRight() - width, label.getY(), std::max (width, 0), label.getHeight());
}

juce::PopupMenu::Options PresetsMenu::getPopupMenuOptions()
{
    const auto screen = getScreenBounds();
    const auto left = mainButton.getScreenX();

    // The target component comes first: it also sets a target area, which the next call replaces.
    return juce::PopupMenu::Options()
        .withTargetComponent (this)
        .withTargetScreenArea ({ left, screen.getY(), std::max (screen.getRight() - left, 0), screen.getHeight() })
        .withDeletionCheck (*this)
        .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards)
        .withStandardItemHeight (menuItemHeight)
        .withMinimumWidth (getWidth() - mainButton.getX());
}

void PresetsMenu::showMenu (juce::PopupMenu menu)
{
    menu.setLookAndFeel (&getLookAndFeel());

    const auto* topBefore = juce::Component::getCurrentlyModalComponent();
    menu.showMenuAsync (getPopupMenuOptions());

    // JUCE makes the menu's window the topmost modal component while it shows.
    openMenus.removeIf ([] (const auto& window) { return window == nullptr; });

    if (auto* window = juce::Component::getCurrentlyModalComponent(); window != nullptr && window != topBefore)
        openMenus.add (window);
}

void PresetsMenu::startNaming()
{
    nameLabel.showEditor();

    if (auto* editor = nameLabel.getCurrentTextEditor())
    {
        editor->grabKeyboardFocus();
        editor->selectAll();
    }
}

void PresetsMenu::onEditorShown()
{
    // JUCE's label editor is modal: a click on anything outside the label commits the name. The
    // label lets its editor take clicks while it is open, so that a click inside the field places
    // the caret instead.
    nameLabel.setInterceptsMouseClicks (false, true);

    if (auto* editor = nameLabel.getCurrentTextEditor())
    {
        editor->setJustification (juce::Justification::centredRight);
        editor->setInputRestrictions (presets::PresetFile::maxNameLength);
    }
}

void PresetsMenu::onEditorHidden()
{
    nameLabel.setInterceptsMouseClicks (false, false);

    // After Return, a click elsewhere or a loss of focus the label holds the typed text; after
    // Escape its previous text, which saves under the current name (and asks before replacing).
    library.save (nameLabel.getText());

    // While a replacement waits for confirmation, the label shows the preset that is current,
    // not the typed name.
    refreshLabel();
}

juce::Colour PresetsMenu::getFadeColour (float hoverProgress) const
{
    return palette().barText (hoverProgress);
}

void PresetsMenu::paintIcon (juce::Graphics& g, Button& button, const juce::Drawable& icon) const
{
    // The icons are drawn in the label colour; each paint recolours a copy of its own.
    const auto copy = icon.createCopy();
    copy->replaceColour (style::LookAndFeel::Palette::label(), getFadeColour (button.animator.progress));
    copy->drawWithin (g, button.getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

style::LookAndFeel::Palette PresetsMenu::palette() const
{
    return { State::Attributes::getColour (state) };
}

} // namespace la::ui
