/*
 * Checks the processor while calls cross threads. In the first test, blocks rendered while a
 * prepare is held open must be cleared and must not reach the recorder. In the second, editor,
 * parameter and state calls on the message thread run while a `RenderThread` keeps rendering
 * noise.
 */
#include "RecordingProcessor.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
using orvane::test::RecordingProcessor;
using orvane::test::RenderThread;
using orvane::test::TestHost;

TEST (BlockRoadThreaded, BlocksDuringPrepareComeOutSilentAndMissTheChain)
{
    TestHost host (std::make_unique<RecordingProcessor>());
    auto& recorder = static_cast<RecordingProcessor&> (host.processor());
    host.prepare (48000, 256);

    // Keeps a second prepare running at the same rate and block size until `release`.
    orvane::test::HeldPrepare held (recorder, 48000, 256);

    // Cleared after the prepares, so only render calls are counted.
    recorder.calls.clear();
    auto buffer = host.makeHostBuffer (256);

    // Filled with 0.5, so all-zero output shows the block was cleared rather than left alone.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 256);

    host.render (buffer);
    EXPECT_TRUE (recorder.calls.empty());

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        EXPECT_EQ (buffer.findMinMax (ch, 0, 256), juce::Range<float> (0.0f, 0.0f)) << "channel " << ch;

    held.release();
    host.render (buffer);
    EXPECT_EQ (recorder.calls.size(), 1u);
}

TEST (HostThreaded, EditorAndStateCallsWhileRendering)
{
    TestHost host;
    host.prepare (44100, 512);
    // Declared after the host, so its thread is joined before the host goes, even when an ASSERT
    // leaves early.
    RenderThread render (host, 512);

    for (int round = 0; round < 5; ++round)
    {
        auto* editor = host.openEditor();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (host.processor().getActiveEditor(), editor);

        host.setParameter ("TapeDrive", (float) round * 10.0f);
        const auto blob = host.saveState();
        host.restoreState (blob);
        // A state round trip keeps the value set just before it.
        EXPECT_FLOAT_EQ (host.getParameter ("TapeDrive"), (float) round * 10.0f);

        host.closeEditor();
        EXPECT_EQ (host.processor().getActiveEditor(), nullptr);
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    // Waits up to 5 s, so the render thread has really run alongside the calls above.
    while (render.blocksRendered() < 10 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    render.stop();
    EXPECT_GE (render.blocksRendered(), 10);
}
} // namespace
