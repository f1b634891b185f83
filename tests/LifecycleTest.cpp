// Host lifecycles that validators and real hosts put a plug-in through: many instances made and
// freed, two rendering at once, and an offline render re-prepared from another thread.

#include "AllocationCounter.h"
#include "RecordingProcessor.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace
{
using orvane::test::RecordingProcessor;
using orvane::test::TestHost;
using namespace std::chrono_literals;

int threadCount()
{
    const auto tasks = std::filesystem::directory_iterator ("/proc/self/task");
    return (int) std::distance (std::filesystem::begin (tasks), std::filesystem::end (tasks));
}

size_t heapInUse() { return mallinfo2().uordblks; }

void fillNoise (juce::AudioBuffer<float>& buffer, int channels, juce::Random& random)
{
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);
}

/** One host session: instantiate, activate, render a little, deactivate, free. */
void hostSession (juce::Random& random)
{
    TestHost host;
    host.prepare (48000, 512);
    auto buffer = host.makeHostBuffer (512);

    for (int i = 0; i < 4; ++i)
    {
        fillNoise (buffer, 2, random);
        host.render (buffer, true);
    }

    host.processor().releaseResources();
}

TEST (Lifecycle, FiftyInstancesLeaveNoThreadsOrMemoryBehind)
{
    juce::Random random (1);

    // the first sessions build JUCE's process-wide singletons and lazily made tables
    for (int i = 0; i < 2; ++i)
        hostSession (random);

    const auto threadsBefore = threadCount();
    const auto heapBefore = heapInUse();

    for (int i = 0; i < 50; ++i)
        hostSession (random);

    EXPECT_EQ (threadCount(), threadsBefore);

    // one instance holds megabytes of delay line: a lost instance would show many times over.
    // A sanitizer's allocator keeps freed memory aside and reports leaks itself.
    if (orvane::test::ScopedAllocationCount::available())
    {
        EXPECT_LT ((double) heapInUse(), (double) heapBefore + 512.0 * 1024.0)
            << "heap grew from " << heapBefore << " to " << heapInUse() << " bytes";
    }
}

TEST (Lifecycle, TwoInstancesRenderAtOnceWithTheirOwnSettings)
{
    TestHost a, b;
    a.setParameter ("DelayFeedback", 90.0f);
    a.setParameter ("TapeStyle", 3.0f);
    b.setParameter ("DelayMixEnabled", 0.0f);
    a.prepare (44100, 256);
    b.prepare (96000, 1024);

    const auto renderOn = [] (TestHost& host, int blockSize, int blocks, bool& clean) {
        juce::Random random (blockSize);
        auto buffer = host.makeHostBuffer (blockSize);

        for (int n = 0; n < blocks; ++n)
        {
            fillNoise (buffer, 2, random);
            host.render (buffer, true);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    clean = clean && std::isfinite (buffer.getSample (ch, i));
        }
    };

    bool cleanA = true, cleanB = true;
    std::thread threadA ([&] { renderOn (a, 256, 400, cleanA); });
    std::thread threadB ([&] { renderOn (b, 1024, 200, cleanB); });
    threadA.join();
    threadB.join();

    EXPECT_TRUE (cleanA);
    EXPECT_TRUE (cleanB);
    EXPECT_EQ (a.getParameter ("DelayFeedback"), 90.0f);
    EXPECT_EQ (b.getParameter ("DelayFeedback"), 10.0f);
    EXPECT_EQ (a.getParameter ("DelayMixEnabled"), 1.0f);
    EXPECT_EQ (b.getParameter ("TapeStyle"), 0.0f);
}

//==============================================================================
TEST (OfflineRender, HostBlockWaitsForAPrepareInsteadOfComingOutSilent)
{
    TestHost host (std::make_unique<RecordingProcessor>());
    auto& recorder = static_cast<RecordingProcessor&> (host.processor());
    recorder.setNonRealtime (true);
    host.prepare (48000, 256);

    orvane::test::HeldPrepare held (recorder, 48000, 256);

    recorder.calls.clear();
    auto buffer = host.makeHostBuffer (256);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 256);

    std::atomic<bool> rendered { false };
    std::thread rendering ([&] {
        host.render (buffer);
        rendered = true;
    });

    std::this_thread::sleep_for (50ms);
    EXPECT_FALSE (rendered.load()) << "the offline block waits while the chain is being prepared";

    held.release();
    rendering.join();

    EXPECT_EQ (recorder.calls.size(), 1u) << "the chain saw the block";
    EXPECT_EQ (buffer.getSample (0, 0), 0.5f);
}

/** The product, with a preparation as slow as a loaded machine makes it. */
class SlowlyPreparedProduct : public OrvaneAudioProcessor
{
public:
    void prepare (la::ProcessSpec newSpec) override
    {
        std::this_thread::sleep_for (15ms);
        OrvaneAudioProcessor::prepare (newSpec);
    }

    ~SlowlyPreparedProduct() override
    {
        stopTimer();
        const juce::SpinLock::ScopedLockType waitForBlock (processLock);
    }
};

// An export that starts while the host re-prepares the plug-in from another thread, on a machine
// so loaded that blocks come slowly and irregularly: every block carries sound (the dry signal
// passes at the default mix), none is given up to silence.
TEST (OfflineRender, EveryBlockIsRenderedWhileAnotherThreadRePrepares)
{
    TestHost host (std::make_unique<SlowlyPreparedProduct>());
    host.processor().setNonRealtime (true);
    host.prepare (48000, 1024);

    std::atomic<bool> rendering { true };
    std::thread preparing ([&] {
        while (rendering.load())
        {
            host.processor().prepareToPlay (48000, 1024);
            std::this_thread::sleep_for (10ms);
        }
    });

    juce::Random random (9);
    auto buffer = host.makeHostBuffer (1024);
    int silentBlocks = 0;
    const int blocks = 60;

    for (int n = 0; n < blocks; ++n)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 1024);

        host.render (buffer, true);

        if (buffer.getMagnitude (0, 0, 1024) < 0.1f)
            ++silentBlocks;

        std::this_thread::sleep_for (std::chrono::milliseconds (random.nextInt (12)));
    }

    rendering = false;
    preparing.join();

    EXPECT_EQ (silentBlocks, 0) << "of " << blocks << " blocks";
}
} // namespace
