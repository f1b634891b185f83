/*
 * Tests a watchdog timer in the processor that runs passes of its own once host blocks stop
 * arriving for longer than a threshold. Watched wraps a RecordingProcessor in a TestHost with the
 * watchdog on. The tests read its pass count, per-pass times and watchdog flags after
 * stopWatchdog, so the counters no longer change. Further tests cover how period and threshold
 * follow rate and block, a delay tail decaying in host silence, re-preparing while the timer runs,
 * destruction during a pass, allocation in a pass, and offline rendering.
 */
#include "AllocationCounter.h"
#include "RecordingProcessor.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using orvane::test::RecordingProcessor;
using orvane::test::ScopedAllocationCount;
using orvane::test::TestHost;
using namespace std::chrono_literals;

struct Watched
{
    // recorder refers to the processor that host owns. host is declared first, so it is
    // constructed before the cast reads it.
    Watched() : host (std::make_unique<RecordingProcessor>()), recorder (static_cast<RecordingProcessor&> (host.processor()))
    {
        recorder.recording = false;
        recorder.enableWatchdog = true;
    }

    TestHost host;
    RecordingProcessor& recorder;
};

TEST (Watchdog, PeriodAndThresholdFollowTheBlock)
{
    struct Case
    {
        double rate;
        int block;
        int period;
        juce::int64 threshold;
    };

    // The expected values fit a period equal to the block's length in whole milliseconds, and a
    // threshold of twice that length rounded, with a minimum of 10. For example, 512 samples at
    // 48000 Hz last 10.67 ms, giving period 10 and threshold 21. 192 samples last 4 ms, giving 8,
    // which is raised to 10.
    for (const auto& c : { Case { 48000, 512, 10, 21 }, Case { 44100, 512, 11, 23 }, Case { 48000, 256, 5, 11 },
                           Case { 48000, 192, 4, 10 }, Case { 96000, 64, 0, 10 } })
    {
        Watched w;
        w.host.prepare (c.rate, c.block);
        EXPECT_EQ (w.recorder.watchdogPeriodMs(), c.period) << c.rate << "/" << c.block;
        EXPECT_EQ (w.recorder.watchdogThresholdMs(), c.threshold) << c.rate << "/" << c.block;
        // A zero period means no timer runs.
        EXPECT_EQ (w.recorder.watchdogRunning(), c.period > 0) << c.rate << "/" << c.block;
    }
}

TEST (Watchdog, SilentPassesStartAfterTheThresholdThenOnePerPeriod)
{
    Watched w;
    w.host.prepare (48000, 512);
    auto buffer = w.host.makeHostBuffer (512);
    w.host.render (buffer);
    // Silent passes are measured from this time.
    const auto lastHostBlock = w.recorder.lastHostBlockMs();

    std::this_thread::sleep_for (400ms);
    // Stopped before reading, so the counts hold still.
    w.recorder.stopWatchdog();

    int lastHostPass = -1;

    // Finds the last pass that came from the host; every pass after it came from the watchdog.
    for (int i = 0; i < w.recorder.passCount.load(); ++i)
        if (! w.recorder.passFromWatchdog[(size_t) i].load())
            lastHostPass = i;

    ASSERT_GE (lastHostPass, 0);
    int silentPasses = 0;

    for (int i = lastHostPass + 1; i < w.recorder.passCount.load(); ++i)
    {
        // 21 is the threshold for 48000 Hz and 512 samples.
        EXPECT_GT (w.recorder.passTimes[(size_t) i].load() - lastHostBlock, 21) << "no silent pass before the threshold";
        ++silentPasses;
    }

    // about (400 - 21) / 10 ticks; the timer thread may be scheduled late, never early
    EXPECT_GE (silentPasses, 15);
    EXPECT_LE (silentPasses, 38);
}

TEST (Watchdog, HostBlocksKeepItQuiet)
{
    Watched w;
    w.host.prepare (48000, 512);
    auto buffer = w.host.makeHostBuffer (512);
    w.host.render (buffer);
    const auto start = w.recorder.lastHostBlockMs();
    int hostBlocks = 0;

    // One block every 5 ms or so, well below the 21 ms threshold.
    for (auto end = std::chrono::steady_clock::now() + 300ms; std::chrono::steady_clock::now() < end; ++hostBlocks)
    {
        w.host.render (buffer);
        std::this_thread::sleep_for (5ms);
    }

    w.recorder.stopWatchdog();
    // a tick that the scheduler delays past the threshold may slip in, but not a steady stream
    int silentPasses = 0;

    for (int i = 0; i < w.recorder.passCount.load(); ++i)
        if (w.recorder.passFromWatchdog[(size_t) i].load() && w.recorder.passTimes[(size_t) i].load() > start)
            ++silentPasses;

    EXPECT_GT (hostBlocks, 10);
    // At most 3 watchdog passes during the whole host run.
    EXPECT_LE (silentPasses, 3);
}

TEST (Watchdog, NoneWhenTheBlockLastsUnderAMillisecond)
{
    Watched w;
    // 32 samples at 48000 Hz last 0.67 ms, so the period is 0 and no timer starts.
    w.host.prepare (48000, 32);
    const auto before = w.recorder.passCount.load();
    std::this_thread::sleep_for (100ms);
    EXPECT_EQ (w.recorder.passCount.load(), before);
}

TEST (Watchdog, DelayTailDecaysWhileTheHostIsSilent)
{
    TestHost host;
    host.setParameter ("DelayFeedback", 60.0f);
    host.prepare (48000, 512);

    auto buffer = host.makeHostBuffer (512);

    for (int i = 0; i < 20; ++i) // let the smoothers settle
    {
        buffer.clear();
        host.render (buffer);
    }

    buffer.clear();
    // A unit impulse on both channels.
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    host.render (buffer);

    // 700 ms of host silence leaves room for many watchdog passes to run the delay on.
    std::this_thread::sleep_for (700ms);

    // the host comes back: without the watchdog this block would hold the first echo at 0.6
    buffer.clear();
    host.render (buffer);
    EXPECT_LT (buffer.getMagnitude (0, 512), 0.01f);
}

TEST (Watchdog, RepreparingWhileItRunsIsSafe)
{
    Watched w;

    for (int round = 0; round < 20; ++round)
    {
        // Rate and block alternate out of step. For example, round 0 uses 48000 Hz with 512
        // samples, and round 1 uses 96000 Hz with 1024.
        w.host.prepare (round % 2 == 0 ? 48000.0 : 96000.0, round % 3 == 0 ? 512 : 1024);
        std::this_thread::sleep_for (15ms);
    }

    EXPECT_GT (w.recorder.passCount.load(), 0);
}

/** Counts the passes that finish, and makes each watchdog pass last a while. */
class SlowProduct : public OrvaneAudioProcessor
{
public:
    SlowProduct (std::atomic<int>& startedToUse, std::atomic<int>& finishedToUse)
        : started (startedToUse), finished (finishedToUse)
    {
    }

    // A pass still running in this class's process must end before this part of the object goes;
    // the product's own destructor would wait too late, after this class is gone.
    ~SlowProduct() override
    {
        stopTimer();
        // The lock is taken and released at once; it serves only to wait.
        const juce::SpinLock::ScopedLockType waitForBlock (processLock);
    }

    void process (la::ProcessBlock<float>& block) override
    {
        ++started;
        // The 30 ms sleep widens the window in which destruction can meet a running pass.
        std::this_thread::sleep_for (30ms);
        OrvaneAudioProcessor::process (block);
        ++finished;
    }

    std::atomic<int>& started;
    std::atomic<int>& finished;
};

TEST (Watchdog, DestructionWaitsForAPassInProgress)
{
    std::atomic<int> started { 0 }, finished { 0 };
    // No host block is ever rendered, so the passes counted come from the timer.
    auto processor = std::make_unique<SlowProduct> (started, finished);
    processor->setRateAndBufferSizeDetails (48000, 512);
    processor->prepareToPlay (48000, 512);

    // Waits until the first pass has begun before destroying.
    while (started.load() == 0)
        std::this_thread::sleep_for (1ms);

    processor.reset();
    // Every pass that started has also finished.
    EXPECT_EQ (finished.load(), started.load());
}

/** Runs watchdog passes on the calling thread. */
struct WatchdogAccess : OrvaneAudioProcessor
{
    using la::AudioProcessor::hiResTimerCallback;
};

TEST (Watchdog, PassAllocatesNothing)
{
    if (! ScopedAllocationCount::available())
        GTEST_SKIP() << "the sanitizer owns the allocator";

    WatchdogAccess processor;
    processor.setRateAndBufferSizeDetails (48000, 512);
    processor.prepareToPlay (48000, 512);
    // The first call stays outside the count, so any one-time setup is not counted.
    processor.hiResTimerCallback();

    const ScopedAllocationCount allocations;

    for (int i = 0; i < 50; ++i)
        processor.hiResTimerCallback();

    EXPECT_EQ (allocations.count(), 0u);
}
} // namespace

namespace
{
TEST (Watchdog, OfflineRenderingGetsNoSilentPasses)
{
    Watched w;
    // Switched to offline before prepare.
    w.recorder.setNonRealtime (true);
    w.host.prepare (48000, 512);
    auto buffer = w.host.makeHostBuffer (512);
    w.host.render (buffer);
    const auto afterHostBlock = w.recorder.passCount.load();

    // an offline host that takes its time between blocks
    std::this_thread::sleep_for (100ms);
    EXPECT_EQ (w.recorder.passCount.load(), afterHostBlock);

    w.recorder.setNonRealtime (false);
    std::this_thread::sleep_for (100ms);
    // After the switch back to real time, passes resume within 100 ms.
    EXPECT_GT (w.recorder.passCount.load(), afterHostBlock) << "back in real time, the tail runs on";
}
} // namespace
