#include "FakeBrowser.h"
#include "MessageLoop.h"
#include "TestHost.h"
#include "WidgetTestSupport.h"

#include "framework/WebLink.h"
#include "framework/style/Assets.h"
#include "framework/style/LookAndFeel.h"
#include "framework/ui/TopBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using orvane::test::DesktopWindow;
using orvane::test::FakeBrowser;
using orvane::test::runMessageLoopUntil;
using orvane::test::TestHost;

const juce::Colour accent { 0xff3080c0 };
const juce::Colour otherAccent { 0xffc05020 };

juce::String asAttribute (juce::Colour colour)
{
    return colour.toString();
}

/** Sets the process's new-version flag for the life of the object. The flag lives on the
    checker that every instance shares and is never lowered by the plug-in, so tests put it back. */
class NewVersionFlag
{
public:
    NewVersionFlag (la::State& state, bool value) : flag (state.versionChecker->newVersionAvailable)
    {
        flag.store (value);
    }

    ~NewVersionFlag() { flag.store (previous); }

private:
    std::atomic<bool>& flag;
    const bool previous = flag.load();
};

/** Aims the menu's links at test addresses for the life of the object. */
class Links
{
public:
    Links (const juce::String& website, const juce::String& chat)
    {
        la::links::setWebsite (website);
        la::links::setChat (chat);
    }

    ~Links()
    {
        la::links::setWebsite (previousWebsite);
        la::links::setChat (previousChat);
    }

private:
    const juce::String previousWebsite = la::links::website(), previousChat = la::links::chat();
};

bool sameColour (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

::testing::AssertionResult hasColour (const juce::Image& image, int x, int y, juce::Colour expected)
{
    const auto actual = image.getPixelAt (x, y);

    if (sameColour (actual, expected))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toString() << ", expected " << expected.toString();
}

/** The logo button painted alone, at its current size, on a transparent ground. */
juce::Image paintLogo (la::ui::TopBar& bar, float hoverProgress)
{
    bar.logoButton.animator.progress = hoverProgress;
    return bar.logoButton.createComponentSnapshot (bar.logoButton.getLocalBounds(), true, 1.0f);
}

class TopBarTest : public testing::Test
{
protected:
    TopBarTest()
    {
        host.state().setAttribute (la::State::Attributes::colour, asAttribute (accent));
        bar.setSize (500, 40);
    }

    TestHost host;
    la::ui::TopBar bar { host.state() };
};

// --- layout ---

TEST_F (TopBarTest, LogoTakesTheMeasuredNameAndThePresetsTheRest)
{
    // Measured with the same JUCE call as the bar: text widths follow the running font engine.
    const auto nameWidth = la::assets::fonts::Montserrat::Light().withHeight (28.0f).getStringWidth ("Orvane");
    ASSERT_GT (nameWidth, 50) << "the name font draws nothing";

    struct Case
    {
        const char* name;
        int width, height;
        juce::Rectangle<int> logo, presets;
    };

    // logo width: name width + 1.1 x inner height (33 for 30, 55 for 50), at most the inner width
    const auto logo30 = nameWidth + 33, logo50 = nameWidth + 55;
    const Case cases[] = {
        { "the editor's bar", 500, 40, { 5, 5, logo30, 30 }, { logo30, 0, 500 - logo30, 40 } },
        { "a taller bar", 400, 60, { 5, 5, logo50, 50 }, { logo50, 0, 400 - logo50, 60 } },
        { "too narrow for the logo", 50, 40, { 5, 5, 40, 30 }, { 40, 0, 10, 40 } },
        { "no inner area", 8, 8, { 5, 5, 0, 0 }, { 0, 0, 10, 10 } },
    };

    for (const auto& c : cases)
    {
        bar.setSize (c.width, c.height);
        EXPECT_EQ (bar.logoButton.getBounds(), c.logo) << c.name;
        EXPECT_EQ (bar.presetsMenu.getBounds(), c.presets) << c.name;
    }

    EXPECT_EQ (bar.getName(), "TopBar");
    ASSERT_EQ (bar.getNumChildComponents(), 2);
    EXPECT_EQ (bar.getChildComponent (0), &bar.logoButton);
    EXPECT_EQ (bar.getChildComponent (1), &bar.presetsMenu);
    EXPECT_TRUE (bar.logoButton.isVisible() && bar.presetsMenu.isVisible());
}

// --- logo drawing ---

TEST_F (TopBarTest, DiscTakesTheOppositeHueWhateverTheHover)
{
    // At the bar's size the logo hides all of the disc but a thin rim; a larger button shows the
    // disc clear of the logo at (50, 4) and (4, 50): disc (2, 2, 96, 96), logo square 9.2 .. 90.8.
    bar.logoButton.setSize (200, 100);

    for (const auto colour : { accent, otherAccent })
    {
        host.state().setAttribute (la::State::Attributes::colour, asAttribute (colour));
        const auto disc = colour.withRotatedHue (0.5f).withBrightness (0.8f);

        for (const auto hover : { 0.0f, 1.0f })
        {
            SCOPED_TRACE ("accent " + colour.toString() + ", hover " + juce::String (hover));
            const auto image = paintLogo (bar, hover);
            EXPECT_TRUE (hasColour (image, 50, 4, disc));
            EXPECT_TRUE (hasColour (image, 4, 50, disc));
        }
    }
}

TEST_F (TopBarTest, MarkShowsInTheCornerWhileANewerVersionExists)
{
    // (2, 2) lies inside the 6 x 6 mark and outside the disc and the logo.
    for (const bool newer : { false, true })
    {
        SCOPED_TRACE (newer ? "newer version" : "no newer version");
        const NewVersionFlag flag (host.state(), newer);

        for (const auto hover : { 0.0f, 1.0f })
        {
            const auto image = paintLogo (bar, hover);
            const auto nameColour = juce::Colours::white.overlaidWith (accent.withRotatedHue (0.5f).withBrightness (1.0f).withAlpha (hover));
            EXPECT_TRUE (hasColour (image, 2, 2, newer ? nameColour : juce::Colours::transparentBlack)) << "hover " << hover;
        }
    }
}

TEST_F (TopBarTest, NameFadesFromWhiteToTheOppositeHueWithTheHover)
{
    const auto fullHover = accent.withRotatedHue (0.5f).withBrightness (1.0f);
    const auto button = bar.logoButton.getLocalBounds();
    // The name's rectangle starts at s + 0.1 h for a button of height h and s = min (w, h).
    const auto nameArea = button.withTrimmedLeft (button.getHeight() + button.getHeight() / 10 + 1);

    struct Case
    {
        float hover;
        juce::Colour name;
    };

    const Case cases[] = {
        { 0.0f, juce::Colours::white },
        { 0.5f, juce::Colours::white.overlaidWith (fullHover.withAlpha (0.5f)) },
        { 1.0f, fullHover },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("hover " + juce::String (c.hover));
        const auto image = paintLogo (bar, c.hover);
        int inked = 0, stray = 0;

        // On a transparent ground every pixel the text touches keeps the text's colour; only
        // its alpha tells the coverage.
        for (int y = nameArea.getY(); y < nameArea.getBottom(); ++y)
            for (int x = nameArea.getX(); x < nameArea.getRight(); ++x)
                if (const auto pixel = image.getPixelAt (x, y); pixel.getAlpha() >= 128)
                    (sameColour (pixel.withAlpha ((juce::uint8) 255), c.name, 3) ? inked : stray)++;

        EXPECT_GT (inked, 50) << "the name is not drawn";
        EXPECT_EQ (stray, 0);
    }

    // The pointer drives the progress through the editor's widget fade.
    EXPECT_TRUE (bar.logoButton.animator.enabled);
    EXPECT_EQ (bar.logoButton.animator.rateHz, 60.0f);
    EXPECT_EQ (bar.logoButton.animator.riseMs, 60.0f);
    EXPECT_EQ (bar.logoButton.animator.fallMs, 150.0f);
}

// --- settings menu ---

struct Entry
{
    std::string text;
    bool separator = false, enabled = true, ticked = false, hasAction = false;

    bool operator== (const Entry& other) const
    {
        return text == other.text && separator == other.separator && enabled == other.enabled && ticked == other.ticked && hasAction == other.hasAction;
    }
};

std::ostream& operator<< (std::ostream& stream, const Entry& entry)
{
    return stream << (entry.separator ? "separator" : "\"" + entry.text + "\"") << (entry.enabled ? "" : " disabled")
                  << (entry.ticked ? " ticked" : "") << (entry.hasAction ? " with action" : "");
}

std::vector<Entry> entries (const juce::PopupMenu& menu)
{
    std::vector<Entry> result;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        result.push_back ({ item.text.toStdString(), item.isSeparator, item.isEnabled, item.isTicked, item.action != nullptr });
    }

    return result;
}

const Entry separator { "", true, true, false, false };

TEST_F (TopBarTest, MenuItemsFollowTheNewVersionFlag)
{
    for (const bool newer : { false, true })
    {
        SCOPED_TRACE (newer ? "newer version" : "no newer version");
        const NewVersionFlag flag (host.state(), newer);

        const std::vector<Entry> expected {
            { "v1.0.0", false, false, false, false },
            { newer ? "Website (New Version Available!)" : "Website", false, true, newer, true },
            { "Discord", false, true, false, true },
            separator,
        };

        EXPECT_EQ (entries (bar.createSettingsMenu()), expected);
    }
}

TEST_F (TopBarTest, ProductItemsComeAfterTheSeparatorOverrideFirst)
{
    struct ProductBar : la::ui::TopBar
    {
        using TopBar::TopBar;

        void addSettingsToPopupMenu (juce::PopupMenu& menu) override
        {
            menu.addItem ("Override A", [] {});
            menu.addItem ("Override B", false, true, nullptr);
        }
    };

    ProductBar productBar (host.state());
    productBar.onSettingsMenu = [] (juce::PopupMenu& menu) { menu.addItem ("Hook", [] {}); };

    const auto items = entries (productBar.createSettingsMenu());
    const std::vector<Entry> tail (items.begin() + 3, items.end());
    const std::vector<Entry> expected {
        separator,
        { "Override A", false, true, false, true },
        { "Override B", false, false, true, false },
        { "Hook", false, true, false, true },
    };
    EXPECT_EQ (tail, expected);
}

TEST_F (TopBarTest, LinkItemsOpenTheirAddressesAndNothingWhenEmpty)
{
    FakeBrowser browser;

    struct Case
    {
        const char* item;
        juce::String website, chat, opened;
    };

    const Case cases[] = {
        { "Website", "https://www.lanternacoustic.invalid/", "https://chat.lanternacoustic.invalid/invite", "https://www.lanternacoustic.invalid/" },
        { "Discord", "https://www.lanternacoustic.invalid/", "https://chat.lanternacoustic.invalid/invite", "https://chat.lanternacoustic.invalid/invite" },
        { "Website", "", "https://chat.lanternacoustic.invalid/invite", "" },
        { "Discord", "https://www.lanternacoustic.invalid/", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.item) + " with website \"" + c.website + "\", chat \"" + c.chat + "\"");
        const Links links (c.website, c.chat);
        const auto callsBefore = browser.calls().size();
        const auto menu = bar.createSettingsMenu();

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == c.item)
                it.getItem().action();

        if (c.opened.isEmpty())
        {
            EXPECT_EQ (browser.calls().size(), callsBefore);
            continue;
        }

        ASSERT_TRUE (browser.waitForCalls (callsBefore + 1));
        const auto calls = browser.calls();
        EXPECT_TRUE (std::any_of (calls.begin(), calls.end(), [&] (const auto& call) { return call.arguments == std::vector<std::string> { c.opened.toStdString() }; }));
    }

    // Every item with an address started exactly one opener.
    EXPECT_EQ (browser.calls().size(), 2u);
}

TEST_F (TopBarTest, MenuOpensBelowTheBarAtHalfItsWidth)
{
    for (const auto width : { 500, 301 })
    {
        bar.setSize (width, 40);
        const auto options = bar.createSettingsMenuOptions();
        EXPECT_EQ (options.getMinimumWidth(), width / 2);
        EXPECT_EQ (options.getStandardItemHeight(), 28);
        EXPECT_EQ (options.getPreferredPopupDirection(), juce::PopupMenu::Options::PopupDirection::downwards);
        EXPECT_EQ (options.getTargetComponent(), &bar);
    }
}

/** An editor-like window holding a top bar, with the look-and-feel set on the window. */
class TopBarWindowTest : public testing::Test
{
protected:
    TopBarWindowTest()
    {
        editor.setLookAndFeel (&lookAndFeel);
        editor.addAndMakeVisible (*bar);
        bar->setBounds (0, 0, 500, 40);
    }

    ~TopBarWindowTest() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        runMessageLoopUntil ([] { return openMenu() == nullptr; });
        bar.reset();
        editor.setLookAndFeel (nullptr);
    }

    /** The menu window open now, if any: popup menus run as the modal component. */
    static juce::Component* openMenu() { return juce::Component::getCurrentlyModalComponent(); }

    /** Presses the logo button and waits for the menu to open. */
    juce::Component* pressLogo()
    {
        // A menu closes as soon as its process loses the keyboard focus. On a bare X server the
        // focus follows the pointer, which tests running beside this one move, so the window
        // takes the focus explicitly (once it is mapped).
        auto* peer = editor.getPeer();
        runMessageLoopUntil ([peer] {
            peer->grabFocus();
            return peer->isFocused() && juce::Process::isForegroundProcess();
        });

        window.click (bar->logoButton.getBounds().getCentre());
        runMessageLoopUntil ([] { return openMenu() != nullptr; });
        return openMenu();
    }

    /** Chooses the n-th enabled item of the open menu with the keyboard and lets the message
        loop run whatever the choice posts. */
    static void choose (juce::Component& menu, int enabledItem)
    {
        for (int i = 0; i < enabledItem; ++i)
            menu.keyPressed (juce::KeyPress (juce::KeyPress::downKey));

        menu.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

        // Item actions are posted to the message loop; anything posted later runs after them.
        bool drained = false;
        juce::MessageManager::callAsync ([&drained] { drained = true; });
        runMessageLoopUntil ([&drained] { return drained; });
    }

    TestHost host;
    la::style::LookAndFeel lookAndFeel { host.state() };
    juce::Component editor;
    std::unique_ptr<la::ui::TopBar> bar = std::make_unique<la::ui::TopBar> (host.state());
    // Away from where other tests put their windows and move the pointer.
    DesktopWindow window { editor, { 700, 500, 500, 100 } };
};

TEST_F (TopBarWindowTest, PressOpensTheMenuBelowTheBarInItsLookAndFeel)
{
    FakeBrowser browser;
    const Links links ("https://www.lanternacoustic.invalid/", "https://chat.lanternacoustic.invalid/invite");

    auto* menu = pressLogo();
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (&menu->getLookAndFeel(), &lookAndFeel);
    EXPECT_GE (menu->getScreenY(), bar->getScreenBounds().getBottom());
    EXPECT_GE (menu->getWidth(), 250);

    choose (*menu, 2); // Website, Discord (the version item cannot be chosen)
    ASSERT_TRUE (browser.waitForCalls (1));
    EXPECT_EQ (browser.calls().at (0).arguments, std::vector<std::string> { "https://chat.lanternacoustic.invalid/invite" });
}

TEST_F (TopBarWindowTest, AnItemChosenAfterTheBarWentRunsNothing)
{
    for (const bool barGone : { false, true })
    {
        SCOPED_TRACE (barGone ? "bar gone" : "bar kept");
        bool ran = false;
        bar->onSettingsMenu = [&ran] (juce::PopupMenu& menu) { menu.addItem ("Product", [&ran] { ran = true; }); };

        const juce::Component::SafePointer<juce::Component> menu (pressLogo());
        ASSERT_NE (menu, nullptr);

        // The menu stays open when the bar goes (as when the host closes the editor under it).
        if (barGone)
            bar.reset();

        ASSERT_NE (menu, nullptr);
        choose (*menu, 3); // Website, Discord, Product
        EXPECT_EQ (ran, ! barGone);
        runMessageLoopUntil ([] { return openMenu() == nullptr; });
    }
}

} // namespace
