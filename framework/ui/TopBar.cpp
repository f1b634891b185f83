/*
 * Lays out the plug-in's top bar: a logo button at the left that draws a disc, the logo and the
 * plug-in name, and the preset browser filling the rest. A click on the logo builds a settings
 * menu with the version, two links and whatever addSettingsToPopupMenu and onSettingsMenu add, and
 * shows it asynchronously below the bar. The name's colour follows the logo button's hover fade,
 * and a small mark is drawn while the version checker reports a newer version.
 */
#include "framework/ui/TopBar.h"

#include "framework/WebLink.h"
#include "framework/style/Assets.h"
#include "framework/style/LookAndFeel.h"

namespace la::ui
{

namespace
{
constexpr int border = 5;
constexpr float nameHeight = 28.0f;
constexpr int menuItemHeight = 28;
constexpr int markSize = 6;
} // namespace

TopBar::TopBar (State& stateToUse)
    : la::Component (stateToUse, "TopBar")
{
    logoButton.onClick = [this] { showSettingsMenu(); };
    logoButton.paintFunction = [this] (juce::Graphics& g, Button& button) { paintLogo (g, button); };
    enableWidgetFade (logoButton.animator);

    addAndMakeVisible (logoButton);
    addAndMakeVisible (presetsMenu);
}

TopBar::~TopBar() = default;

void TopBar::resized()
{
    const auto innerWidth = juce::jmax (getWidth() - 2 * border, 0);
    const auto innerHeight = juce::jmax (getHeight() - 2 * border, 0);
    const auto logo = logoWidth (innerWidth, innerHeight);

    logoButton.setBounds (border, border, logo, innerHeight);
    // The browser starts at x = logo, not border + logo, and spans the bar's full height. For
    // example, a 400 by 50 bar with a 200-pixel logo gives an inner width of 390 and a browser 200
    // pixels wide from x 200 to the right edge.
    presetsMenu.setBounds (logo, 0, juce::jmax (innerWidth - logo + 2 * border, 0), innerHeight + 2 * border);
}

// Adds nothing here; items added through it land after the separator and before those of
// onSettingsMenu.
void TopBar::addSettingsToPopupMenu (juce::PopupMenu&)
{
}

juce::PopupMenu TopBar::createSettingsMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    const auto newer = newVersionAvailable();

    // The item actions capture nothing: they may run after the bar is gone.
    menu.addItem (juce::String ("v") + JucePlugin_VersionString, false, false, nullptr);
    menu.addItem (newer ? "Website (New Version Available!)" : "Website", true, newer, [] { openWebLink (links::website()); });
    menu.addItem ("Discord", true, false, [] { openWebLink (links::chat()); });
    menu.addSeparator();

    // Runs after the fixed items, so added settings always follow the version and the links.
    addSettingsToPopupMenu (menu);

    if (onSettingsMenu)
        onSettingsMenu (menu);

    return menu;
}

juce::PopupMenu::Options TopBar::createSettingsMenuOptions()
{
    // With the bar as its target the menu opens below it, takes its scale and closes when the
    // bar goes; the deletion check keeps an item chosen as the editor closes from running.
    return juce::PopupMenu::Options()
        .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards)
        .withStandardItemHeight (menuItemHeight)
        .withMinimumWidth ((int) ((float) getWidth() * 0.5f))
        .withTargetComponent (this)
        .withDeletionCheck (*this);
}

void TopBar::showSettingsMenu()
{
    // The menu is rebuilt on each click, so the new-version item and any added settings reflect
    // the moment of opening.
    createSettingsMenu().showMenuAsync (createSettingsMenuOptions());
}

int TopBar::logoWidth (int innerWidth, int innerHeight)
{
    const auto nameWidth = nameFont().getStringWidth (JucePlugin_Name);
    // The name's width plus 1.1 times the inner height, room for the disc's square and a gap,
    // capped at the inner width. For example, a 150-pixel name and a 40-pixel height give 194.
    return juce::jmin (innerWidth, (int) ((float) nameWidth + (float) innerHeight * 1.1f));
}

juce::Font TopBar::nameFont()
{
    return assets::fonts::Montserrat::Light().withHeight (nameHeight);
}

void TopBar::paintLogo (juce::Graphics& g, Button& button) const
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const auto s = juce::jmin (w, h);
    const style::LookAndFeel::Palette palette { State::Attributes::getColour (state) };

    // The disc fills the square at the button's left, less 2 pixels all round, and holds the logo.
    const juce::Rectangle<float> disc { 2.0f, 2.0f, juce::jmax (s - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f) };
    g.setColour (palette.logoDisc());
    g.fillEllipse (disc);

    // The logo is 85% of the disc's height, centred on the disc.
    const auto logoSide = juce::jmax (0.85f * (h - 4.0f), 0.0f);
    assets::svgs::logo().drawWithin (g, juce::Rectangle<float> (logoSide, logoSide).withCentre (disc.getCentre()), juce::RectanglePlacement::centred, 1.0f);

    g.setColour (palette.barText (button.animator.progress));
    g.setFont (nameFont());
    // The name starts a tenth of the height right of the square and ends with an ellipsis when it
    // is too wide.
    g.drawText (JucePlugin_Name, juce::Rectangle<float> (s + 0.1f * h, 0.0f, juce::jmax (w - s - 0.1f * h, 0.0f), h), juce::Justification::centredLeft, true);

    // The mark uses the name's colour, set above, at the button's top-left corner.
    if (newVersionAvailable())
        g.fillEllipse (0.0f, 0.0f, (float) markSize, (float) markSize);
}

bool TopBar::newVersionAvailable() const
{
    return state.versionChecker->newVersionAvailable.load();
}

} // namespace la::ui
