// The editor while host threads change parameters, render and save and restore the state: under
// LV2 a host's parameter changes arrive in the render call, so the editor's listener must hand
// them to the message thread without allocating or locking.

#include "AllocationCounter.h"
#include "EditorTestSupport.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace orvane::test;

juce::String colourAttribute (TestHost& host)
{
    return host.state().getAttribute (la::State::Attributes::colour).toString();
}

/** Runs `work` on a thread of its own, as a host's audio thread, and returns how many heap
    allocations it made there. */
template <typename Work>
size_t onHostThread (Work&& work)
{
    size_t allocations = 0;
    std::thread thread ([&] {
        const ScopedAllocationCount count;
        work();
        allocations = count.count();
    });
    thread.join();
    return allocations;
}

TEST (EditorThreaded, StyleChangesFromAHostThreadShowTheirAccent)
{
    TestHost host;
    host.prepare (48000.0, 512);
    auto& editor = openOrvaneEditor (host);
    auto& style = *host.state().parameters.getParameter ("TapeStyle");

    for (const auto& c : { styleCases[2], styleCases[1], styleCases[3], styleCases[0] })
    {
        SCOPED_TRACE (c.letter);
        const auto allocations = onHostThread ([&] { style.setValueNotifyingHost (style.convertTo0to1 ((float) c.style)); });

        EXPECT_TRUE (runMessageLoopUntil ([&] { return colourAttribute (host) == c.attribute; }));
        EXPECT_TRUE (pixelIs (snapshot (editor), 30, 170, juce::Colour (c.accent))) << "the band";

        if (ScopedAllocationCount::available())
        {
            EXPECT_EQ (allocations, 0u) << "the host's thread allocates nothing for the editor";
        }
    }
}

TEST (EditorThreaded, TheLinkFollowsSecondSpeedChangesFromAHostThread)
{
    TestHost host;
    host.prepare (48000.0, 512);
    auto& editor = openOrvaneEditor (host);
    HostRecorder recorder (*host.state().parameters.getParameter ("TapeSpeed0"));
    auto& speed1 = *host.state().parameters.getParameter ("TapeSpeed1");

    onHostThread ([&] { speed1.setValueNotifyingHost (speed1.convertTo0to1 (73.0f)); });

    EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (host.getParameter ("TapeSpeed0") - 73.0f) < 1e-4f; }));
    EXPECT_EQ (recorder.events, (std::vector<std::string> { "begin", "value", "end" })) << "one gesture, on the message thread";

    // The editor's own listener, called as the parameter tree calls it on the host's thread (the
    // slider attachment listening to the same parameter is JUCE's and posts a message of its own).
    const juce::String id ("TapeSpeed1");
    const auto allocations = onHostThread ([&] {
        for (int change = 0; change < 100; ++change)
            editor.parameterChanged (id, (float) change);
    });

    EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (host.getParameter ("TapeSpeed0") - 99.0f) < 1e-4f; }));

    if (ScopedAllocationCount::available())
    {
        EXPECT_EQ (allocations, 0u);
    }
}

/** Bytes the heap holds in use now, over every arena. */
size_t heapInUse()
{
    return mallinfo2().uordblks;
}

TEST (EditorThreaded, OpenAndCloseWhileTheHostRendersAndSavesAndRestores)
{
    TestHost host;
    host.prepare (48000.0, 512);

    // The widgets' sub-trees of the state are made by the first editor and found by every later one.
    openOrvaneEditor (host);
    host.closeEditor();
    const auto subTrees = host.state().copyAttributes().getNumChildren();

    const auto openAndClose = [&host] (int times) {
        RenderThread render (host, 512);
        std::atomic<bool> running { true };

        // Host state calls and automation of the two parameters the editor listens to. A few
        // values only: JUCE keeps the layouts of the texts last drawn, and a text of every speed
        // would fill that cache anew at each opening.
        std::thread hostThread ([&] {
            auto& style = *host.state().parameters.getParameter ("TapeStyle");
            auto& speed1 = *host.state().parameters.getParameter ("TapeSpeed1");

            for (int round = 0; running.load(); ++round)
            {
                const auto blob = host.saveState();
                host.restoreState (blob);
                style.setValueNotifyingHost (style.convertTo0to1 ((float) (round % 4)));
                speed1.setValueNotifyingHost (speed1.convertTo0to1 (10.0f * (float) (1 + round % 4)));
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

        for (int open = 0; open < times; ++open)
        {
            auto& editor = openOrvaneEditor (host);
            runMessageLoopFor (20);
            snapshot (editor);
            host.closeEditor();
            EXPECT_EQ (host.processor().getActiveEditor(), nullptr);
        }

        running = false;
        hostThread.join();
        render.stop();
        EXPECT_GT (render.blocksRendered(), 0);

        // what the attachments posted for the closed editors is delivered, and dropped
        runMessageLoopFor (20);
    };

    openAndClose (10);
    const auto heapAfterTen = heapInUse();
    openAndClose (40);
    const auto heapAfterFifty = heapInUse();

    EXPECT_EQ (host.state().copyAttributes().getNumChildren(), subTrees);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);

    if (ScopedAllocationCount::available())
    {
        // An open editor holds some hundreds of kilobytes; what JUCE's and the allocator's own
        // tables keep growing into over the first openings stays well below this.
        const auto growthPerOpening = heapAfterFifty > heapAfterTen ? (heapAfterFifty - heapAfterTen) / 40 : 0;
        EXPECT_LT (growthPerOpening, 8192u) << heapAfterTen << " bytes in use after 10 openings, " << heapAfterFifty << " after 50";
    }

    // Both parameter listeners left with their editor: nothing writes the accent any more.
    host.state().setAttribute (la::State::Attributes::colour, "ff123456");
    host.setParameter ("TapeStyle", 2.0f);
    host.setParameter ("TapeSpeed1", 12.0f);
    runMessageLoopFor (50);
    EXPECT_EQ (colourAttribute (host), "ff123456");
}

} // namespace
