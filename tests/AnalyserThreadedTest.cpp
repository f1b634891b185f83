/*
 * Runs the worker queue and the analyser with real threads. A ThreadDecorator around a
 * LambdaProcessor is fed from the test thread while its worker calls the installed function, and
 * the tests check that a full queue drops whole blocks, that a single waiting block is held back,
 * that destruction waits for the running chunk and that prepare never overlaps processing. The
 * last two tests run the full processor on a render thread with an editor open: spectra must reach
 * the display again after a re-prepare, and destroying the host while its worker analyses must
 * complete.
 */
#include "RecordingProcessor.h"
#include "TestHost.h"

#include "framework/dsp/LambdaProcessor.h"
#include "framework/dsp/ThreadDecorator.h"
#include "product/DisplayProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
using orvane::test::RecordingProcessor;
using orvane::test::RenderThread;
using orvane::test::TestHost;
using Worker = la::dsp::ThreadDecorator<la::dsp::LambdaProcessor>;
using namespace std::chrono_literals;

// Polls every millisecond and returns false once `limit` has passed, so a test fails on an
// assertion instead of hanging.
bool waitFor (const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (1ms);
    }

    return true;
}

/** What the worker handed to its node: the first sample and the length of every chunk. */
struct Calls
{
    // Only the worker writes here; count is stored after the arrays, so a reader that sees n can
    // read the first n entries. Calls beyond 16 are ignored.
    void record (const la::ProcessBlock<float>& block)
    {
        const auto index = (size_t) count.load();

        if (index < first.size())
        {
            first[index] = block.main.getSample (0, 0);
            sizes[index] = (int) block.numSamples;
            count.store ((int) index + 1);
        }
    }

    std::array<float, 16> first {};
    std::array<int, 16> sizes {};
    std::atomic<int> count { 0 };
};

// Filling every channel with `value` lets each call be identified later by its first sample.
void queueBlock (Worker& node, juce::AudioBuffer<float>& buffer, float value)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, buffer.getNumSamples());

    la::ProcessBlock<float> block (juce::dsp::AudioBlock<float> (buffer), la::ProcessBlock<float>::emptyBlock);
    node.process (block);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        EXPECT_EQ (buffer.findMinMax (ch, 0, buffer.getNumSamples()), juce::Range<float> (value, value)) << "the block is never changed";
}

TEST (QueueThreaded, FullQueueDropsWholeBlocksAndOneBlockWaits)
{
    TestHost host (std::make_unique<RecordingProcessor>());
    Calls calls;
    Worker node (host.state(), "Worker", "Worker");
    node.processFunction = [&] (la::ProcessBlock<float>& block) { calls.record (block); };
    node.prepare ({ 48000.0, 512, 2 });
    ASSERT_TRUE (node.isThreadRunning());

    juce::AudioBuffer<float> buffer (2, 512);

    {
        // while the worker takes nothing, four blocks fit and the fifth is dropped
        const juce::SpinLock::ScopedLockType holdWorker (node.workLock);

        for (int b = 0; b < 5; ++b)
        {
            queueBlock (node, buffer, (float) (b + 1));
            EXPECT_EQ (node.queued.load(), juce::jmin (4, b + 1) * 512) << "block " << b;
        }

        EXPECT_EQ (node.writeIndex, 2048);
    }

    // the worker takes blocks while more than one is waiting
    ASSERT_TRUE (waitFor ([&] { return calls.count.load() >= 3; }));
    std::this_thread::sleep_for (30ms);
    EXPECT_EQ (calls.count.load(), 3);
    // With the lock released the worker drains blocks 1 to 3 but leaves block 4, since it is the
    // only one waiting.
    EXPECT_EQ (node.queued.load(), 512) << "a single waiting block stays queued";

    // A sixth block makes two waiting, so block 4 is taken; block 5 was dropped earlier and never
    // appears.
    queueBlock (node, buffer, 6.0f);
    ASSERT_TRUE (waitFor ([&] { return calls.count.load() >= 4; }));

    const float expectedFirst[] = { 1.0f, 2.0f, 3.0f, 4.0f };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (calls.first[(size_t) i], expectedFirst[i]) << "call " << i << ": the fifth block never arrives";
        EXPECT_EQ (calls.sizes[(size_t) i], 512) << "call " << i;
    }
}

TEST (QueueThreaded, DestructionWaitsForTheChunkInProgress)
{
    TestHost host (std::make_unique<RecordingProcessor>());
    std::atomic<bool> inside { false }, finished { false };
    auto node = std::make_unique<Worker> (host.state(), "Worker", "Worker");
    node->processFunction = [&] (la::ProcessBlock<float>&) {
        inside = true;
        std::this_thread::sleep_for (100ms);
        finished = true;
    };
    node->prepare ({ 48000.0, 256, 1 });

    juce::AudioBuffer<float> buffer (1, 256);
    queueBlock (*node, buffer, 1.0f);
    // Two blocks, so that more than one is waiting and the worker starts a chunk.
    queueBlock (*node, buffer, 2.0f);
    ASSERT_TRUE (waitFor ([&] { return inside.load(); }));

    const auto start = std::chrono::steady_clock::now();
    // Destroys the node during the 100 ms sleep; finished is already true afterwards only if the
    // destructor waited for the chunk.
    node.reset();

    EXPECT_TRUE (finished.load());
    EXPECT_LT (std::chrono::steady_clock::now() - start, 1000ms);
}

TEST (QueueThreaded, PrepareHoldsTheWorkerOff)
{
    TestHost host (std::make_unique<RecordingProcessor>());
    std::atomic<int> processing { 0 }, overlaps { 0 }, calls { 0 };
    Worker node (host.state(), "Worker", "Worker");
    node.processFunction = [&] (la::ProcessBlock<float>&) {
        ++processing;
        ++calls;
        std::this_thread::sleep_for (50us);
        --processing;
    };
    // Counts any prepare that finds the process function running.
    node.prepareFunction = [&] (la::ProcessSpec) {
        if (processing.load() != 0)
            ++overlaps;
    };

    juce::AudioBuffer<float> buffer (1, 64);
    buffer.clear();

    // sizes alternate, so every prepare really resizes the ring and the chunk
    for (int round = 0; round < 50; ++round)
    {
        node.prepare ({ 48000.0, round % 2 == 0 ? 64u : 128u, 1 });

        for (int b = 0; b < 4; ++b)
        {
            la::ProcessBlock<float> block (juce::dsp::AudioBlock<float> (buffer), la::ProcessBlock<float>::emptyBlock);
            // Four blocks per round keep more than one waiting, so the worker keeps running
            // between prepares.
            node.process (block);
        }

        std::this_thread::sleep_for (1ms);
    }

    EXPECT_EQ (overlaps.load(), 0);
    EXPECT_GT (calls.load(), 0);
}

TEST (AnalyserThreaded, RenderWorkerAndDisplayRunTogether)
{
    TestHost host;
    host.prepare (48000, 512);
    auto& display = static_cast<OrvaneAudioProcessor&> (host.processor()).display;
    ASSERT_NE (host.openEditor(), nullptr);

    // Reads the display as the editor would; the energy becomes positive once analysed output
    // arrives.
    const auto spectrumShows = [&] {
        const auto* records = display.takeLatest();
        float energy = 0.0f;

        for (int k = 0; k < Display::Processor::bins; ++k)
            energy += records[k].re * records[k].re + records[k].im * records[k].im;

        EXPECT_TRUE (std::isfinite (energy));
        EXPECT_EQ (display.getSampleRate(), 48000.0);
        return energy > 0.0f;
    };

    {
        RenderThread render (host, 512);
        EXPECT_TRUE (waitFor (spectrumShows)) << "the display sees the analysed output";

        // a new preparation while everything runs: the display shows zeros, then new spectra
        host.processor().prepareToPlay (48000, 512);
        EXPECT_TRUE (waitFor (spectrumShows));

        // Rendering stops before the editor closes below.
        render.stop();
        EXPECT_GT (render.blocksRendered(), 0);
    }

    host.closeEditor();
}

TEST (AnalyserThreaded, DestroyingTheProcessorWhileItsWorkerAnalyses)
{
    for (int round = 0; round < 3; ++round)
    {
        auto host = std::make_unique<TestHost>();
        host->prepare (48000, 512);
        auto& display = static_cast<OrvaneAudioProcessor&> (host->processor()).display;
        ASSERT_NE (host->openEditor(), nullptr);

        {
            RenderThread render (*host, 512);
            // Waits for more than 40 blocks, so the worker has analysis under way when rendering
            // stops.
            ASSERT_TRUE (waitFor ([&] { return render.blocksRendered() > 40; }));
        }

        EXPECT_TRUE (display.isThreadRunning());
        // Destroys the processor while its worker thread still runs; three rounds vary the timing.
        host.reset();
    }
}
} // namespace
