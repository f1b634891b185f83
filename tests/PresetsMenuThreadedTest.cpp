#include "MessageLoop.h"
#include "PresetFixture.h"

#include "framework/ui/PresetsMenu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using la::State;
using BrowserThreaded = orvane::test::PresetFixture;

TEST_F (BrowserThreaded, HostRestoresOnAnotherThreadReachTheLabelOnTheMessageThread)
{
    // A host state that names a preset, saved before the browser exists.
    const auto file = write (userFolder().getChildFile ("Restored.preset"), presetText (25.0));
    host.setParameter ("TapeDrive", 25.0f);
    host.state().setAttribute (State::Attributes::preset, file.getFullPathName());
    const auto blob = host.saveState();
    host.state().attributes.removeProperty (State::Attributes::preset, nullptr);

    la::ui::PresetsMenu browser (host.state());
    browser.setSize (400, 40);
    ASSERT_EQ (browser.nameLabel.getText(), "Default");

    // The host restores on its own thread while the message thread paints the browser; the label
    // must only ever be changed here.
    std::atomic<bool> done { false };
    std::thread hostThread ([&] {
        for (int round = 0; round < 10; ++round)
            host.restoreState (blob);

        done = true;
    });

    while (! done)
        browser.createComponentSnapshot (browser.getLocalBounds(), true, 1.0f);

    hostThread.join();
    EXPECT_TRUE (orvane::test::runMessageLoopUntil ([&] { return browser.nameLabel.getText() == "Restored"; }, 2000)) << browser.nameLabel.getText();

    // The restored preset is not edited, and the host's parameter changes still mark it.
    host.setParameter ("TapeDrive", 30.0f);
    EXPECT_TRUE (orvane::test::runMessageLoopUntil ([&] { return browser.nameLabel.getText() == "Restored*"; }, 2000)) << browser.nameLabel.getText();
}

} // namespace
