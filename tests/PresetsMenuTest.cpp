#include "MessageLoop.h"
#include "PresetFixture.h"
#include "WidgetTestSupport.h"

#include "framework/presets/PresetFile.h"
#include "framework/presets/Trash.h"
#include "framework/style/Assets.h"
#include "framework/style/LookAndFeel.h"
#include "framework/ui/PresetsMenu.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace
{
using la::State;
using orvane::test::DesktopWindow;
using orvane::test::runMessageLoopFor;
using orvane::test::runMessageLoopUntil;
using Browser = orvane::test::PresetFixture;

/** The popup-menu windows showing on the desktop, oldest first, so a sub-menu comes after the
    menu it belongs to. */
std::vector<juce::Component*> shownMenus()
{
    std::vector<juce::Component*> result;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window->getName() == "menu" && window->isVisible())
            result.push_back (window);

    return result;
}

/** A menu window as JUCE shows it, read and used as a screen reader does. */
class ShownMenu
{
public:
    explicit ShownMenu (juce::Component& windowToRead) : window (&windowToRead) {}

    /** The newest menu window; fails the test when there is none. */
    static std::optional<ShownMenu> newest()
    {
        runMessageLoopUntil ([] { return ! shownMenus().empty(); }, 2000);
        const auto menus = shownMenus();
        EXPECT_FALSE (menus.empty()) << "no menu is showing";
        return menus.empty() ? std::nullopt : std::optional<ShownMenu> (ShownMenu (*menus.back()));
    }

    /** The menu that an item of this one opens: JUCE deletes this menu's window after the item
        is chosen, and the item's action shows the next menu. */
    std::optional<ShownMenu> followedBy() const
    {
        const juce::Component::SafePointer<juce::Component> old (window);
        runMessageLoopUntil ([&] { return old == nullptr; }, 2000);
        return newest();
    }

    /** Items joined by ", ": "-" for a separator, "#" before a section header, ">" after a
        sub-menu with items, "+" after a ticked and "~" after a disabled item. */
    std::string describe() const
    {
        juce::StringArray items;

        for (auto* item : window->getChildren())
        {
            auto* handler = item->getAccessibilityHandler();
            auto text = handler != nullptr ? handler->getTitle() : juce::String();

            if (text.isEmpty())
            {
                items.add ("-");
                continue;
            }

            // A section header is drawn by a component of its own inside the item.
            if (item->getNumChildComponents() > 0)
            {
                items.add ("#" + text);
                continue;
            }

            const auto state = handler->getCurrentState();

            if (state.isExpandable())
                text << ">";

            if (state.isChecked())
                text << "+";

            if (! handler->getActions().contains (juce::AccessibilityActionType::press))
                text << "~";

            items.add (text);
        }

        return items.joinIntoString (", ").toStdString();
    }

    /** Chooses the item with this text (or opens its sub-menu), as a click on it does. */
    bool press (const juce::String& text) const
    {
        if (auto* item = find (text))
            return item->getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press);

        ADD_FAILURE() << "no item " << text;
        return false;
    }

    juce::Component* find (const juce::String& text) const
    {
        for (auto* item : window->getChildren())
            if (auto* handler = item->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
                return item;

        return nullptr;
    }

    juce::Component* window;
};

/** Waits for the menus to go; false when some still show. */
bool menusClose()
{
    return runMessageLoopUntil ([] { return shownMenus().empty(); }, 2000);
}

/** A browser in a window of its own, as the editor's top bar holds it, with the editor's
    look-and-feel and the keyboard focus of the process. */
struct ShownBrowser
{
    explicit ShownBrowser (State& state, juce::Rectangle<int> screenBounds = { 100, 100, 400, 40 })
        : lookAndFeel (state), browser (state)
    {
        browser.setLookAndFeel (&lookAndFeel);
        window.emplace (browser, screenBounds);

        // JUCE closes its menus at once while no window of the process has the focus.
        browser.getPeer()->grabFocus();
    }

    ~ShownBrowser()
    {
        window.reset();
        browser.setLookAndFeel (nullptr);
    }

    void click (juce::Component& child) { window->click (child.getBounds().getCentre()); }

    void type (const juce::String& text)
    {
        for (auto c = text.getCharPointer(); ! c.isEmpty();)
        {
            const auto character = c.getAndAdvance();
            browser.getPeer()->handleKeyPress (juce::KeyPress ((int) character, {}, character));
        }
    }

    void press (int keyCode) { browser.getPeer()->handleKeyPress (juce::KeyPress (keyCode)); }

    /** Chooses "Save" in the presets menu and waits for the name editor. */
    juce::TextEditor* startNaming()
    {
        click (browser.mainButton);

        if (auto menu = ShownMenu::newest())
            menu->press ("Save");

        runMessageLoopUntil ([this] { return browser.nameLabel.isBeingEdited(); }, 2000);
        return browser.nameLabel.getCurrentTextEditor();
    }

    la::style::LookAndFeel lookAndFeel;
    la::ui::PresetsMenu browser;
    std::optional<DesktopWindow> window;
};

/** The unpremultiplied colour of the most opaque pixel in `area`. */
juce::Colour strokeColour (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best = juce::Colours::transparentBlack;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto pixel = image.getPixelAt (x, y); pixel.getAlpha() > best.getAlpha())
                best = pixel;

    return best;
}

::testing::AssertionResult sameColour (juce::Colour actual, juce::Colour expected, int tolerance)
{
    const auto near = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= tolerance; };

    if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << actual.toString() << " instead of " << expected.toString();
}

juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

juce::Font nameFont()
{
    return la::assets::fonts::Montserrat::Light().withHeight (28.0f);
}

// --- name and layout ---

TEST_F (Browser, LabelNamesThePresetAndMarksEdits)
{
    const auto warm = write (userFolder().getChildFile ("Warm Tape.preset"), presetText (25.0));
    la::ui::PresetsMenu browser (host.state());
    browser.setSize (400, 40);
    EXPECT_EQ (browser.nameLabel.getText(), "Default");

    struct Step
    {
        const char* what;
        std::function<void()> action;
        const char* label;
    };

    const Step steps[] = {
        { "parameter change", [&] { host.setParameter ("TapeDrive", 30.0f); }, "Default*" },
        { "load", [&] { browser.getLibrary().loadPreset (warm); }, "Warm Tape" },
        { "colour change", [&] { host.state().setAttribute (State::Attributes::colour, "ff2060a0"); }, "Warm Tape" },
        { "property change", [&] { host.state().properties.setProperty ("any", 1, nullptr); }, "Warm Tape*" },
        { "next, with one preset listed", [&] { browser.nextButton.onClick(); }, "Warm Tape" },
        { "parameter change again", [&] { host.setParameter ("TapeDrive", 40.0f); }, "Warm Tape*" },
        { "file deleted outside the program, then a refresh", [&] { warm.deleteFile(); browser.refreshLabel(); }, "Default*" },
    };

    for (const auto& step : steps)
    {
        step.action();
        runMessageLoopUntil ([&] { return browser.nameLabel.getText() == step.label; }, 2000);
        runMessageLoopFor (50);
        EXPECT_EQ (browser.nameLabel.getText(), step.label) << step.what;
        EXPECT_EQ (browser.mainButton.getWidth(), nameFont().getStringWidth (step.label) + 10) << step.what;
    }
}

TEST_F (Browser, LayoutPutsTheIconsRightAndTheMainButtonOverTheName)
{
    struct Case
    {
        const char* what;
        int width, height;
        const char* name;
        juce::Rectangle<int> label, previous, random, next;
        bool atLeastRandomWidth;
    };

    const Case cases[] = {
        { "editor bar", 400, 40, "Warm Tape", { 5, 5, 300, 30 }, { 310, 10, 20, 20 }, { 340, 10, 20, 20 }, { 370, 10, 20, 20 }, false },
        { "short name, tall bar", 400, 100, "i", { 5, 5, 120, 90 }, { 130, 10, 80, 80 }, { 220, 10, 80, 80 }, { 310, 10, 80, 80 }, true },
        { "long name, narrow bar", 150, 40, "A Much Longer Preset Name", { 5, 5, 50, 30 }, { 60, 10, 20, 20 }, { 90, 10, 20, 20 }, { 120, 10, 20, 20 }, false },
        { "no room", 8, 8, "x", { 5, 5, 0, 0 }, { 10, 10, 0, 0 }, { 10, 10, 0, 0 }, { 10, 10, 0, 0 }, false },
    };

    la::ui::PresetsMenu browser (host.state());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        browser.getLibrary().loadPreset (write (userFolder().getChildFile (juce::String (c.name) + ".preset"), presetText (25.0)));
        browser.setSize (c.width, c.height);

        EXPECT_EQ (browser.nameLabel.getBounds(), c.label);
        EXPECT_EQ (browser.previousButton.getBounds(), c.previous);
        EXPECT_EQ (browser.randomButton.getBounds(), c.random);
        EXPECT_EQ (browser.nextButton.getBounds(), c.next);

        // The main button ends at the label's right edge and covers the name plus 10 pixels, or
        // at least the width of the random button.
        const auto textWidth = nameFont().getStringWidth (c.name) + 10;
        const auto expectedWidth = std::max (textWidth, c.random.getWidth());
        EXPECT_EQ (c.atLeastRandomWidth, textWidth < c.random.getWidth());
        EXPECT_EQ (browser.mainButton.getBounds(), juce::Rectangle<int> (c.label.getRight() - expectedWidth, c.label.getY(), expectedWidth, c.label.getHeight()));
    }
}

TEST_F (Browser, NameAndIconsFadeToTheOppositeHueUnderThePointer)
{
    // The accent 0xff2060a0 (hue 210 degrees) turned by half a circle, at full brightness.
    host.state().setAttribute (State::Attributes::colour, "ff2060a0");
    const auto opposite = juce::Colour (0xffff9933);
    const auto white = juce::Colour (0xffffffff);

    ShownBrowser shown (host.state());
    auto& browser = shown.browser;
    auto& window = *shown.window;

    struct Case
    {
        const char* what;
        la::ui::Button* hovered;
    };

    const Case cases[] = {
        { "pointer away", nullptr },
        { "pointer over the name", &browser.mainButton },
        { "pointer over previous", &browser.previousButton },
        { "pointer over random", &browser.randomButton },
        { "pointer over next", &browser.nextButton },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        window.pointerTo (c.hovered == nullptr ? juce::Point<int> (-50, 20) : c.hovered->getBounds().getCentre());

        for (auto* button : { &browser.mainButton, &browser.previousButton, &browser.randomButton, &browser.nextButton })
        {
            const auto target = button == c.hovered ? 1.0f : 0.0f;
            EXPECT_TRUE (runMessageLoopUntil ([&] { return button->animator.progress == target; }, 2000));
        }

        const auto image = snapshot (browser);
        const auto nameColour = c.hovered == &browser.mainButton ? opposite : white;
        EXPECT_TRUE (sameColour (browser.nameLabel.findColour (juce::Label::textColourId), nameColour, 2));

        for (auto* icon : { &browser.previousButton, &browser.randomButton, &browser.nextButton })
        {
            const auto stroke = strokeColour (image, icon->getBounds());
            EXPECT_GT (stroke.getAlpha(), 128) << "an icon is drawn";
            EXPECT_TRUE (sameColour (stroke, icon == c.hovered ? opposite : white, 3));
        }
    }
}

// --- presets menu ---

TEST_F (Browser, PresetsMenuOpensBelowTheNameAndLoadsTheChosenFile)
{
    const auto z = write (factoryFolder().getChildFile ("Z.preset"), presetText (20.0));
    write (factoryFolder().getChildFile ("Keys/K1.preset"), presetText (30.0));
    write (userFolder().getChildFile ("A.preset"), presetText (40.0));
    const auto b = write (userFolder().getChildFile ("b.preset"), presetText (50.0));

    ShownBrowser shown (host.state());
    auto& browser = shown.browser;
    ASSERT_TRUE (browser.getLibrary().loadPreset (z));

    struct Case
    {
        const char* current;
        const char* menu;
        const char* userMenu;
        const char* choose;
    };

    const Case cases[] = {
        { "Z", "Z+, -, Keys>, -, User>, -, Save, Delete~", "A, b", "b" },
        { "b", "Z, -, Keys>, -, User>, -, Save, Delete", "A, b+", "A" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.current);
        ASSERT_EQ (browser.nameLabel.getText(), c.current);
        shown.click (browser.mainButton);
        const auto menu = ShownMenu::newest();
        ASSERT_TRUE (menu);
        EXPECT_EQ (menu->describe(), c.menu);

        // Below the browser, from the main button's left edge, at least as wide as the rest of
        // the bar, with items 28 high, drawn by the browser's look-and-feel.
        const auto bounds = menu->window->getScreenBounds();
        EXPECT_EQ (bounds.getX(), browser.mainButton.getScreenX());
        EXPECT_EQ (bounds.getY(), browser.getScreenBounds().getBottom());
        EXPECT_GE (bounds.getWidth(), browser.getWidth() - browser.mainButton.getX());
        ASSERT_NE (menu->find ("Save"), nullptr);
        EXPECT_EQ (menu->find ("Save")->getHeight(), 28);
        EXPECT_EQ (&menu->window->getLookAndFeel(), &shown.lookAndFeel);

        ASSERT_TRUE (menu->press ("User"));
        ASSERT_EQ (shownMenus().size(), 2u);
        const ShownMenu userMenu (*shownMenus().back());
        EXPECT_EQ (userMenu.describe(), c.userMenu);

        ASSERT_TRUE (userMenu.press (c.choose));
        EXPECT_TRUE (menusClose());
        EXPECT_TRUE (runMessageLoopUntil ([&] { return browser.nameLabel.getText() == c.choose; }, 2000)) << browser.nameLabel.getText();
    }

    EXPECT_FLOAT_EQ (drive(), 40.0f);
    EXPECT_EQ (attribute (State::Attributes::preset).toString(), userFolder().getChildFile ("A.preset").getFullPathName());
    EXPECT_TRUE (b.existsAsFile());
}

TEST_F (Browser, NavigationButtonsStepThroughTheList)
{
    for (const auto* name : { "a", "b", "c" })
        write (userFolder().getChildFile (juce::String (name) + ".preset"), presetText (25.0));

    ShownBrowser shown (host.state());
    auto& browser = shown.browser;

    // With nothing current, previous starts from the first file and next from the last.
    const std::pair<la::ui::Button*, const char*> steps[] = {
        { &browser.previousButton, "a" },
        { &browser.previousButton, "c" },
        { &browser.nextButton, "a" },
        { &browser.nextButton, "b" },
    };

    for (const auto& [button, expected] : steps)
    {
        shown.click (*button);
        EXPECT_EQ (browser.nameLabel.getText(), expected);
    }

    host.setParameter ("TapeDrive", 30.0f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return browser.nameLabel.getText() == "b*"; }, 2000));

    auto draw = browser.getLibrary().random;
    shown.click (browser.randomButton);
    EXPECT_EQ (browser.nameLabel.getText(), juce::String::charToString ((juce::juce_wchar) ('a' + draw.nextInt (3))));
    EXPECT_FALSE ((bool) attribute (State::Attributes::dirty));
}

// --- naming and saving ---

TEST_F (Browser, NamesAreTypedIntoTheLabelAndSaved)
{
    const auto start = write (userFolder().getChildFile ("Start.preset"), presetText (25.0));

    struct Case
    {
        const char* what;
        juce::String typed;
        std::function<void (ShownBrowser&)> finish;
        juce::String savedAs; // empty: the typed name is not saved
    };

    const Case cases[] = {
        { "Return", "My Preset!*", [] (ShownBrowser& s) { s.press (juce::KeyPress::returnKey); }, "My Preset" },
        { "click beside the name", "Clicked", [] (ShownBrowser& s) { s.window->click ({ 2, 2 }); }, "Clicked" },
        { "focus lost", "Unfocused", [] (ShownBrowser& s) { s.browser.getPeer()->handleFocusLoss(); }, "Unfocused" },
        { "long name", juce::String::repeatedString ("x", 120), [] (ShownBrowser& s) { s.press (juce::KeyPress::returnKey); }, juce::String::repeatedString ("x", la::presets::PresetFile::maxNameLength) },
        { "Escape", "Dropped", [] (ShownBrowser& s) { s.press (juce::KeyPress::escapeKey); }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ShownBrowser shown (host.state());
        auto& label = shown.browser.nameLabel;
        ASSERT_TRUE (shown.browser.getLibrary().loadPreset (start));
        const auto filesBefore = userFolder().findChildFiles (juce::File::findFiles, false).size();

        auto* editor = shown.startNaming();
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (editor->hasKeyboardFocus (false));
        EXPECT_EQ (editor->getText(), "Start");
        EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, 5));

        shown.type (c.typed);
        EXPECT_EQ (editor->getText(), c.typed.substring (0, la::presets::PresetFile::maxNameLength));

        // A click inside the field places the caret and saves nothing.
        shown.window->click ({ label.getX() + 10, label.getBounds().getCentreY() });
        runMessageLoopFor (50);
        ASSERT_TRUE (label.isBeingEdited());
        EXPECT_EQ (label.getCurrentTextEditor(), editor);
        EXPECT_TRUE (editor->getHighlightedRegion().isEmpty());
        EXPECT_EQ (userFolder().findChildFiles (juce::File::findFiles, false).size(), filesBefore);

        // The text editor hands Return, Escape and a loss of focus on as a message of its own.
        c.finish (shown);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return ! label.isBeingEdited(); }, 2000));

        if (c.savedAs.isNotEmpty())
        {
            EXPECT_TRUE (userFolder().getChildFile (c.savedAs + ".preset").existsAsFile());
            EXPECT_EQ (label.getText(), c.savedAs);
            EXPECT_EQ (attribute (State::Attributes::preset).toString(), userFolder().getChildFile (c.savedAs + ".preset").getFullPathName());
            continue;
        }

        // Escape saves under the previous name, which exists, so the user is asked first.
        const auto confirmation = ShownMenu::newest();
        ASSERT_TRUE (confirmation);
        EXPECT_EQ (confirmation->describe(), "#Preset Already Exists: Start, Overwrite, Cancel");
        EXPECT_EQ (label.getText(), "Start");
        confirmation->press ("Cancel");
        EXPECT_TRUE (menusClose());
        EXPECT_FALSE (userFolder().getChildFile (c.typed + ".preset").exists());
    }
}

TEST_F (Browser, TheNameFieldKeepsTheKeyboardWhenTheWindowGetsTheFocusBack)
{
    // In a real host the click on "Save" gives the keyboard focus to the menu's window, and the
    // plug-in's window gets it back only after the field has opened. JUCE then gives the focus back
    // to the component that had it before the menu (a focusable control of the host's editor,
    // first in the focus order here), without telling the field, and sends the keys, which that
    // control may not take while the label is modal, to the label.
    struct Case
    {
        const char* what;
        std::function<void (ShownBrowser&)> focusReturns;
        const char* typed;
    };

    const Case cases[] = {
        { "focus back to the control that had it", [] (ShownBrowser& s) { s.browser.getPeer()->handleFocusGain(); }, "Back" },
        { "focus handed to the label",
          [] (ShownBrowser& s) {
              s.browser.getPeer()->handleFocusGain();
              s.browser.nameLabel.grabKeyboardFocus();
          },
          "Label" },
        { "focus handed to the modal label",
          [] (ShownBrowser& s) {
              s.browser.getPeer()->handleFocusGain();
              juce::ModalComponentManager::getInstance()->bringModalComponentsToFront();
          },
          "Modal" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ShownBrowser shown (host.state());
        juce::TextButton control ("control");
        shown.browser.addAndMakeVisible (control);
        control.setBounds (0, 0, 4, 4);
        control.grabKeyboardFocus();
        ASSERT_TRUE (control.hasKeyboardFocus (false));

        shown.click (shown.browser.mainButton);
        auto menu = ShownMenu::newest();
        ASSERT_TRUE (menu);
        shown.browser.getPeer()->handleFocusLoss();
        menu->press ("Save");
        ASSERT_TRUE (runMessageLoopUntil ([&] { return shown.browser.nameLabel.isBeingEdited(); }, 2000));
        auto* field = shown.browser.nameLabel.getCurrentTextEditor();

        c.focusReturns (shown);
        shown.type (c.typed);
        EXPECT_TRUE (field->hasKeyboardFocus (false));
        EXPECT_EQ (field->getText(), juce::String (c.typed));

        shown.press (juce::KeyPress::returnKey);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return ! shown.browser.nameLabel.isBeingEdited(); }, 2000));
        EXPECT_TRUE (userFolder().getChildFile (juce::String (c.typed) + ".preset").existsAsFile());
        EXPECT_EQ (shown.browser.nameLabel.getText(), juce::String (c.typed));
        shown.browser.removeChildComponent (&control);
    }
}

TEST_F (Browser, ANameBeingTypedSurvivesChangesOfTheSound)
{
    ShownBrowser shown (host.state());
    auto& label = shown.browser.nameLabel;
    ASSERT_NE (shown.startNaming(), nullptr);
    shown.type ("Half");

    // The edit marks the preset edited, which would refresh the label and so close its editor.
    host.setParameter ("TapeDrive", 30.0f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return (bool) attribute (State::Attributes::dirty); }, 2000));
    runMessageLoopFor (50);
    ASSERT_TRUE (label.isBeingEdited());
    EXPECT_EQ (userFolder().findChildFiles (juce::File::findFiles, false).size(), 0);

    shown.type (" Done");
    shown.press (juce::KeyPress::returnKey);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! label.isBeingEdited(); }, 2000));
    EXPECT_TRUE (userFolder().getChildFile ("Half Done.preset").existsAsFile());
    EXPECT_EQ (label.getText(), "Half Done");
    EXPECT_FALSE ((bool) attribute (State::Attributes::dirty));
}

TEST_F (Browser, OverwriteAndDeleteAreConfirmed)
{
    const auto current = write (userFolder().getChildFile ("Current.preset"), presetText (25.0));
    const auto old = write (userFolder().getChildFile ("Old.preset"), presetText (10.0));
    ShownBrowser shown (host.state());
    auto& browser = shown.browser;
    ASSERT_TRUE (browser.getLibrary().loadPreset (current));
    host.setParameter ("TapeDrive", 50.0f);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return browser.nameLabel.getText() == "Current*"; }, 2000));

    // Saving under an existing name asks first; meanwhile the label shows the current preset.
    ASSERT_NE (shown.startNaming(), nullptr);
    shown.type ("Old");
    shown.press (juce::KeyPress::returnKey);
    auto menu = ShownMenu::newest();
    ASSERT_TRUE (menu);
    EXPECT_EQ (menu->describe(), "#Preset Already Exists: Old, Overwrite, Cancel");
    EXPECT_EQ (browser.nameLabel.getText(), "Current*");
    menu->press ("Overwrite");
    EXPECT_TRUE (menusClose());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return browser.nameLabel.getText() == "Old"; }, 2000));

    host.setParameter ("TapeDrive", 10.0f);
    ASSERT_TRUE (browser.getLibrary().loadPreset (old));
    EXPECT_FLOAT_EQ (drive(), 50.0f) << "the file holds the sound it was overwritten with";

    // Delete asks with the file's name; "Cancel" keeps it, "Delete" moves it to the Trash and
    // loads the next file.
    for (const auto& [answer, kept] : { std::pair ("Cancel", true), std::pair ("Delete", false) })
    {
        shown.click (browser.mainButton);
        menu = ShownMenu::newest();
        ASSERT_TRUE (menu);
        menu->press ("Delete");
        menu = menu->followedBy();
        ASSERT_TRUE (menu);
        EXPECT_EQ (menu->describe(), "#Confirm Delete: Old, Delete, Cancel");
        menu->press (answer);
        EXPECT_TRUE (menusClose());
        runMessageLoopFor (100);
        EXPECT_EQ (old.existsAsFile(), kept) << answer;
    }

    EXPECT_TRUE (trashFolder().getChildFile ("files/Old.preset").existsAsFile());
    EXPECT_EQ (browser.nameLabel.getText(), "Current");
}

// --- the browser going away ---

TEST_F (Browser, MenusCloseWithTheBrowserAndTheirActionsDoNothing)
{
    const auto a = write (userFolder().getChildFile ("a.preset"), presetText (25.0));
    const auto b = write (userFolder().getChildFile ("b.preset"), presetText (50.0));

    struct Case
    {
        const char* what;
        std::function<void (ShownBrowser&)> open; // leaves a menu showing
        const char* choose;                       // chosen just before the browser goes, or nothing
    };

    const auto openPresets = [] (ShownBrowser& s) { s.click (s.browser.mainButton); };
    const auto openUser = [] (ShownBrowser& s) {
        s.click (s.browser.mainButton);

        if (auto menu = ShownMenu::newest())
            menu->press ("User");
    };
    const auto openDeleteConfirmation = [] (ShownBrowser& s) {
        s.click (s.browser.mainButton);

        if (auto menu = ShownMenu::newest(); menu && menu->press ("Delete"))
            menu->followedBy();
    };
    const auto openOverwriteConfirmation = [] (ShownBrowser& s) {
        s.startNaming();
        s.press (juce::KeyPress::returnKey);
        ShownMenu::newest();
    };

    const Case cases[] = {
        { "presets menu", openPresets, nullptr },
        { "user sub-menu", openUser, nullptr },
        { "delete confirmation", openDeleteConfirmation, nullptr },
        { "overwrite confirmation", openOverwriteConfirmation, nullptr },
        { "preset chosen", openUser, "b" },
        { "delete chosen", openDeleteConfirmation, "Delete" },
        { "overwrite chosen", openOverwriteConfirmation, "Overwrite" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto shown = std::make_unique<ShownBrowser> (host.state());
        ASSERT_TRUE (shown->browser.getLibrary().loadPreset (a));
        host.setParameter ("TapeDrive", 30.0f);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return (bool) attribute (State::Attributes::dirty); }, 2000));

        c.open (*shown);
        ASSERT_FALSE (shownMenus().empty());

        // An item chosen right before the editor closes: JUCE runs its action afterwards.
        if (c.choose != nullptr)
            ShownMenu (*shownMenus().back()).press (c.choose);

        shown.reset();
        EXPECT_TRUE (menusClose());
        runMessageLoopFor (100);

        EXPECT_TRUE (a.existsAsFile());
        EXPECT_EQ (attribute (State::Attributes::preset).toString(), a.getFullPathName());
        EXPECT_FLOAT_EQ (drive(), 30.0f);
        const auto saved = la::presets::PresetFile::read (a).getChildWithName (State::parametersID).getChildWithProperty ("id", "TapeDrive");
        EXPECT_EQ ((double) saved.getProperty ("value"), 25.0) << "the file was not overwritten";
    }

    EXPECT_TRUE (b.existsAsFile());
}

} // namespace
