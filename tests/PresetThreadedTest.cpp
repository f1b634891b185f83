#include "MessageLoop.h"
#include "PresetFixture.h"

#include "framework/presets/EditedFlag.h"

#include <atomic>
#include <future>
#include <thread>

namespace
{
using la::State;
using la::presets::EditedFlag;
using PresetsThreaded = orvane::test::PresetFixture;

/** The label as the browser would keep it, with a check that it is only ever refreshed on the
    message thread. */
struct LabelProbe
{
    explicit LabelProbe (EditedFlag& flag, State& state)
    {
        flag.onRefreshLabel = [this, &state] {
            if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
                refreshedElsewhere = true;

            ++refreshes;
            text = EditedFlag::getLabelText (state);
        };
    }

    juce::String text;
    int refreshes = 0;
    std::atomic<bool> refreshedElsewhere { false };
};

class HostStateBlobs
{
public:
    /** A blob restoring `drive` and the preset `file`, with `dirty` listed after `preset` when set. */
    static juce::MemoryBlock make (orvane::test::TestHost& host, float drive, const juce::File& file, bool dirty)
    {
        auto& state = host.state();
        host.setParameter ("TapeDrive", drive);
        state.properties.setProperty ("restored", drive, nullptr);
        state.attributes.removeProperty (State::Attributes::dirty, nullptr);
        state.attributes.setProperty (State::Attributes::preset, file.getFullPathName(), nullptr);

        if (dirty)
            state.attributes.setProperty (State::Attributes::dirty, true, nullptr);

        return host.saveState();
    }
};

/** Restores `blob` on a thread of its own, holding the state's tree lock as host state calls do. */
void restoreOnHostThread (orvane::test::TestHost& host, const juce::MemoryBlock& blob)
{
    const juce::ScopedLock lock (host.state().treesLock);
    host.restoreState (blob);
}

TEST_F (PresetsThreaded, HostRestoresOnAnotherThreadAreActedOnOnTheMessageThread)
{
    // Values that survive the parameters' round trip, so the tree's timer writes nothing back.
    const auto first = write (userFolder().getChildFile ("First.preset"), presetText (25.0));
    const auto second = write (userFolder().getChildFile ("Second.preset"), presetText (50.0));
    const auto blobFirst = HostStateBlobs::make (host, 25.0f, first, false);
    const auto blobSecond = HostStateBlobs::make (host, 50.0f, second, true);

    host.state().properties.removeAllProperties (nullptr);
    host.state().attributes.removeProperty (State::Attributes::preset, nullptr);
    host.state().attributes.removeProperty (State::Attributes::dirty, nullptr);

    EditedFlag flag (host.state());
    LabelProbe label (flag, host.state());
    host.state().attributes.setProperty (State::Attributes::dirty, true, nullptr);
    ASSERT_EQ (label.text, "Default*");

    // The host's thread never waits for the message thread, which is busy elsewhere meanwhile.
    const auto refreshesBefore = label.refreshes;
    std::promise<void> restored;
    std::thread hostThread ([&] {
        restoreOnHostThread (host, blobFirst);
        restored.set_value();
    });

    const auto finished = restored.get_future().wait_for (std::chrono::seconds (30)) == std::future_status::ready;
    hostThread.join();
    ASSERT_TRUE (finished);
    EXPECT_EQ (label.refreshes, refreshesBefore) << "nothing is done on the host's thread";

    EXPECT_TRUE (orvane::test::runMessageLoopUntil ([&] { return label.text == "First"; })) << label.text;
    EXPECT_FALSE ((bool) host.state().attributes.getProperty (State::Attributes::dirty));

    // Restores running while the message thread reads the label and acts on what it was told;
    // the last restore lists `dirty` after a changed `preset`, so it ends edited.
    std::atomic<bool> done { false };
    std::thread restoring ([&] {
        for (int round = 0; round < 20; ++round)
            restoreOnHostThread (host, round % 2 == 0 ? blobFirst : blobSecond);

        done = true;
    });

    while (! done)
    {
        flag.handlePendingReports();
        EditedFlag::getLabelText (host.state());
    }

    restoring.join();
    EXPECT_TRUE (orvane::test::runMessageLoopUntil ([&] { return label.text == "Second*"; })) << label.text;
    orvane::test::runMessageLoopFor (300);
    EXPECT_EQ (label.text, "Second*");
    EXPECT_TRUE ((bool) host.state().attributes.getProperty (State::Attributes::dirty));
    EXPECT_FLOAT_EQ (drive(), 50.0f);
    EXPECT_FALSE (label.refreshedElsewhere);
}

TEST_F (PresetsThreaded, ReportsPendingWhenTheFlagGoesAwayAreDropped)
{
    const auto file = write (userFolder().getChildFile ("Any.preset"), presetText (25.0));
    const auto blob = HostStateBlobs::make (host, 25.0f, file, false);
    host.state().attributes.removeProperty (State::Attributes::preset, nullptr);

    int refreshes = 0;

    {
        EditedFlag flag (host.state());
        flag.onRefreshLabel = [&refreshes] { ++refreshes; };

        std::thread hostThread ([&] { restoreOnHostThread (host, blob); });
        hostThread.join();
    }

    orvane::test::runMessageLoopFor (200);
    EXPECT_EQ (refreshes, 0);
    EXPECT_EQ (host.state().attributes.getProperty (State::Attributes::preset).toString(), file.getFullPathName());
}

} // namespace
