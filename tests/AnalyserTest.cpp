/*
 * Tests the display's spectral analyser: on a host of its own, with the worker bypassed, single
 * 4096-sample frames of silence, sines, clicks, noise and a NaN go straight into analyse(), and
 * the records from takeLatest() are checked for magnitude, frequency correction in bins and time
 * correction in samples. Further tests cover the packed real transform, the three-buffer hand-over
 * and its reset on prepare, and whether the analysis and queue paths allocate. The product tests
 * then render through the whole processor to check the analyser's registration and worker, that it
 * is fed only while an editor is open, and that it sees the limited output.
 */
#include "AllocationCounter.h"
#include "RecordingProcessor.h"
#include "TestHost.h"

#include "framework/dsp/LambdaProcessor.h"
#include "framework/dsp/ThreadDecorator.h"
#include "product/DisplayProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
using orvane::test::RecordingProcessor;
using orvane::test::ScopedAllocationCount;
using orvane::test::TestHost;
using Record = Display::Processor::Record;

constexpr double sampleRate = 48000.0;
constexpr int frameSize = 4096;
// Half of frameSize; the transform packs this bin's value into bin 0, so its own record stays
// zero.
constexpr int nyquistBin = 2048;
constexpr float twoPi = 6.283185307179586f;

float magnitude (const Record& r)
{
    return std::hypot (r.re, r.im);
}

// A bin counts as removed only when all four fields are exactly zero, not merely small.
bool isZero (const Record& r)
{
    return r.re == 0.0f && r.im == 0.0f && r.freqCorr == 0.0f && r.timeCorr == 0.0f;
}

/** An analyser on a host of its own, driven without its worker: the test calls the installed
    prepare function and the analysis directly. */
struct AnalyserTest : public ::testing::Test
{
    // Calls the prepare function directly at 48 kHz with a maximum block of one frame and one
    // channel, so analyse() below can take a whole frame at once.
    void SetUp() override { display.prepareFunction ({ sampleRate, (juce::uint32) frameSize, 1 }); }

    /** Analyses one frame whose samples `sample` gives and returns what the display then takes. */
    const Record* analyse (const std::function<float (int)>& sample)
    {
        for (int i = 0; i < frameSize; ++i)
            frame.setSample (0, i, sample (i));

        // The frame goes in as the main block, with an empty block beside it.
        la::ProcessBlock<float> block (juce::dsp::AudioBlock<float> (frame), la::ProcessBlock<float>::emptyBlock);
        display.analyse (block);
        return display.takeLatest();
    }

    // A unit sine with `bin` cycles per frame, so sine (100.25) lands a quarter of a bin above the
    // centre of bin 100.
    static std::function<float (int)> sine (double bin, double phase = 0.3)
    {
        return [=] (int i) { return (float) std::sin (2.0 * juce::MathConstants<double>::pi * bin * i / frameSize + phase); };
    }

    TestHost host { std::make_unique<RecordingProcessor>() };
    Display::Processor display { host.state(), "Display", "Display" };
    juce::AudioBuffer<float> frame { 1, frameSize };
};

TEST_F (AnalyserTest, SilenceGivesZeroRecords)
{
    const auto* records = analyse ([] (int) { return 0.0f; });

    for (int k = 0; k < Display::Processor::bins; ++k)
        ASSERT_TRUE (isZero (records[k])) << k;
}

TEST_F (AnalyserTest, SteadySineIsReassignedToItsBin)
{
    struct Case
    {
        int bin;
        double offset; // in bins, above the bin's centre
        float magnitudeTolerance;
    };

    // Two integer bins and two quarter-bin offsets; the offset cases get a looser magnitude
    // tolerance.
    for (const auto& c : { Case { 100, 0.0, 1e-3f }, Case { 371, 0.0, 1e-3f }, Case { 100, 0.25, 5e-3f }, Case { 1500, 0.25, 5e-3f } })
    {
        const auto* records = analyse (sine (c.bin + c.offset));
        const auto& peak = records[c.bin];

        EXPECT_NEAR (magnitude (peak), 1.0f, c.magnitudeTolerance) << c.bin << " + " << c.offset;
        EXPECT_NEAR (peak.freqCorr, c.offset, 1e-3) << c.bin << " + " << c.offset;
        EXPECT_NEAR (peak.timeCorr, 0.5f, 1e-2f) << c.bin << " + " << c.offset;

        // the neighbours point a bin or more away and are removed whole
        EXPECT_TRUE (isZero (records[c.bin - 1])) << c.bin << " + " << c.offset;
        EXPECT_TRUE (isZero (records[c.bin + 1])) << c.bin << " + " << c.offset;

        // Apart from the peak, every bin stays under 1e-3, so the reassignment puts all of the
        // sine's energy into the one record.
        for (int k = 0; k < Display::Processor::bins; ++k)
        {
            if (k != c.bin)
            {
                ASSERT_LT (magnitude (records[k]), 1e-3f) << "bin " << k << " for " << c.bin << " + " << c.offset;
            }
        }

        EXPECT_TRUE (isZero (records[nyquistBin]));
    }
}

TEST_F (AnalyserTest, QuarterBinOffsetKeepsTheBinAndDropsTheNextOne)
{
    const auto* records = analyse (sine (200.25));
    EXPECT_NEAR (records[200].freqCorr, 0.25f, 1e-3f);
    EXPECT_GT (magnitude (records[200]), 0.99f);

    // the next bin sees the sine three quarters of a bin below it, outside the half-bin limit
    const auto& next = display.tfset.spectrumDh[201] / display.tfset.spectrumH[201];
    EXPECT_NEAR ((float) frameSize / -6.2831855f * next.imag(), -0.75f, 1e-3f);
    // At 0.75 bins the offset exceeds half a bin, so the whole record is dropped rather than
    // moved.
    EXPECT_TRUE (isZero (records[201]));
}

TEST_F (AnalyserTest, ClickIsPlacedAtItsTimeAndDistantBinsAreRemoved)
{
    struct Case
    {
        int position;
        int firstRemovedBin; // bins whose period is shorter than the distance from the centre
    };

    // at 48 kHz a bin is 11.72 Hz: 2048 - 100 = 1948 samples exceed the period of bin 3 and up,
    // 2048 - 3900 = -1852 likewise, 2048 - 2000 = 48 is within 512 for every bin
    for (const auto& c : { Case { 100, 3 }, Case { 3900, 3 }, Case { 2000, Display::Processor::bins } })
    {
        const auto* records = analyse ([&] (int i) { return i == c.position ? 1.0f : 0.0f; });
        // The frame's centre is sample 2048, and the time correction is the distance from the
        // click to it.
        const auto expectedTime = (float) (2048 - c.position);

        // The loop stops below nyquistBin, whose record is checked separately.
        for (int k = 0; k < nyquistBin; ++k)
        {
            ASSERT_NEAR (records[k].timeCorr, expectedTime, 0.05f) << c.position << " bin " << k;
            // An impulse has a flat spectrum, so no bin needs a frequency correction.
            ASSERT_NEAR (records[k].freqCorr, 0.0f, 1e-3f) << c.position << " bin " << k;

            if (k >= c.firstRemovedBin)
                ASSERT_EQ (magnitude (records[k]), 0.0f) << c.position << " bin " << k;
            else
                ASSERT_GT (magnitude (records[k]), 0.0f) << c.position << " bin " << k;
        }

        // bin 0 packs DC and Nyquist, both of the same size for a click
        EXPECT_FLOAT_EQ (std::abs (records[0].re), std::abs (records[0].im)) << c.position;
        EXPECT_TRUE (isZero (records[nyquistBin])) << c.position;
    }
}

TEST_F (AnalyserTest, TransformPacksNyquistIntoBinZero)
{
    // A fixed seed keeps the noise frame, and with it the result, the same on every run.
    juce::Random random (3);
    std::vector<double> input (frameSize);

    for (int i = 0; i < frameSize; ++i)
    {
        input[(size_t) i] = random.nextFloat() * 2.0 - 1.0;
        display.tfset.frameH[i] = (float) input[(size_t) i];
    }

    display.tfset.forward (display.tfset.frameH, display.tfset.spectrumH);

    // A direct O(N²) DFT in double precision, used as the reference.
    const auto dft = [&] (int k) {
        std::complex<double> sum;

        for (int i = 0; i < frameSize; ++i)
            sum += input[(size_t) i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * k * i / frameSize);

        return sum;
    };

    const auto* spectrum = display.tfset.spectrumH;
    EXPECT_NEAR (spectrum[0].real(), dft (0).real(), 1e-3);
    // For a real input the Nyquist term is real, so the imaginary slot of bin 0 carries it.
    EXPECT_NEAR (spectrum[0].imag(), dft (nyquistBin).real(), 1e-3);

    for (const auto k : { 1, 777, 2047 })
    {
        EXPECT_NEAR (spectrum[k].real(), dft (k).real(), 1e-3) << k;
        EXPECT_NEAR (spectrum[k].imag(), dft (k).imag(), 1e-3) << k;
    }

    // The spectrum slot at nyquistBin itself is left at zero.
    EXPECT_EQ (spectrum[nyquistBin], std::complex<float>());
}

TEST_F (AnalyserTest, FrameWithoutNumbersGivesZeroRecords)
{
    // A single NaN among finite samples is enough to make every record zero instead of spreading
    // NaN across the spectrum.
    const auto* records = analyse ([] (int i) {
        return i == 1000 ? std::numeric_limits<float>::quiet_NaN() : 0.5f * std::sin ((float) i * 0.1f);
    });

    for (int k = 0; k < Display::Processor::bins; ++k)
        ASSERT_TRUE (isZero (records[k])) << k;
}

TEST_F (AnalyserTest, DisplayTakesTheNewestSpectrumAndZerosAfterPrepare)
{
    EXPECT_EQ (display.getSampleRate(), sampleRate);

    // two analyses without a display pass: the newest wins
    analyse (sine (100));
    const auto* records = analyse (sine (300));
    EXPECT_NEAR (magnitude (records[300]), 1.0f, 1e-3f);
    // Exactly zero rather than merely small: the newer frame replaces the older spectrum and is
    // never added to it.
    EXPECT_EQ (magnitude (records[100]), 0.0f);

    // the three buffers stay distinct: analysis, hand-over and display never share one
    EXPECT_NE (display.front, display.back);
    EXPECT_NE (display.front, display.handOver);
    EXPECT_NE (display.back, display.handOver);

    // without a new analysis the display keeps what it took
    EXPECT_EQ (display.takeLatest(), records);
    EXPECT_NEAR (magnitude (records[300]), 1.0f, 1e-3f);

    // a pending spectrum, then prepare: the display shows zeros although nothing ran since
    analyse (sine (500));
    // A prepare with a new rate drops the pending sine at bin 500 before the display takes it.
    display.prepareFunction ({ 44100.0, (juce::uint32) frameSize, 1 });
    records = display.takeLatest();

    for (int k = 0; k < Display::Processor::bins; ++k)
        ASSERT_TRUE (isZero (records[k])) << k;

    EXPECT_EQ (display.getSampleRate(), 44100.0);
}

TEST_F (AnalyserTest, AnalysisAllocatesNothing)
{
    if (! ScopedAllocationCount::available())
        GTEST_SKIP() << "the sanitizer owns the allocator";

    // A first analysis outside the counted span, so any one-off setup does not count against the
    // hops below.
    analyse (sine (100));

    const ScopedAllocationCount allocations;

    for (int hop = 0; hop < 20; ++hop)
    {
        la::ProcessBlock<float> block (juce::dsp::AudioBlock<float> (frame), la::ProcessBlock<float>::emptyBlock);
        display.analyse (block);
        display.takeLatest();
    }

    EXPECT_EQ (allocations.count(), 0u);
}

TEST (AnalyserQueue, QueueWriteAllocatesNothing)
{
    if (! ScopedAllocationCount::available())
        GTEST_SKIP() << "the sanitizer owns the allocator";

    TestHost host (std::make_unique<RecordingProcessor>());
    // No process function is installed; only the queue's write path is measured.
    la::dsp::ThreadDecorator<la::dsp::LambdaProcessor> node (host.state(), "Worker", "Worker");
    // The worker thread starts here, and its allocations fall on its own thread's tally, not this
    // one.
    node.prepare ({ sampleRate, 512, 2 });
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();

    const ScopedAllocationCount allocations;

    // queued, taken by the worker, and dropped when the queue is full
    for (int i = 0; i < 100; ++i)
    {
        la::ProcessBlock<float> block (juce::dsp::AudioBlock<float> (buffer), la::ProcessBlock<float>::emptyBlock);
        node.process (block);
    }

    EXPECT_EQ (allocations.count(), 0u);
}

/** The product's analyser. A maximum block under 1 ms leaves the watchdog off, so only the test
    feeds the chain. */
struct ProductAnalyserTest : public ::testing::Test
{
    // 32 samples at 48 kHz is about 0.67 ms, under the 1 ms that leaves the watchdog off.
    void SetUp() override { host.prepare (sampleRate, blockSize); }

    void renderLoud()
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 8.0f * std::sin ((float) (phase + i) * 0.05f));

        phase += blockSize;
        host.render (buffer);
    }

    static constexpr int blockSize = 32;
    TestHost host;
    Display::Processor& display = static_cast<OrvaneAudioProcessor&> (host.processor()).display;
    juce::AudioBuffer<float> buffer = host.makeHostBuffer (blockSize);
    int phase = 0;
};

TEST_F (ProductAnalyserTest, IsRegisteredAndItsWorkerRunsFromPrepare)
{
    auto& state = host.state();
    EXPECT_EQ (state.processors.at ("Display"), &display);
    EXPECT_EQ (state.processors.at ("OAF"), &display.hopNode);
    EXPECT_EQ (display.getThreadName(), "Display Thread");
    // The latency equals one analysis frame of 4096 samples.
    EXPECT_EQ (display.getLatency(), 4096);
    EXPECT_TRUE (display.isThreadRunning());
    EXPECT_EQ (display.queue.getNumChannels(), 2);
    // The queue holds six of the prepared maximum blocks: 6 × 32 = 192 samples.
    EXPECT_EQ (display.queue.getNumSamples(), 6 * blockSize);
    EXPECT_EQ (display.getSampleRate(), sampleRate);

    // A host that was never prepared, to show that construction alone starts no thread.
    TestHost fresh;
    auto& freshDisplay = static_cast<OrvaneAudioProcessor&> (fresh.processor()).display;
    EXPECT_FALSE (freshDisplay.isThreadRunning()) << "nothing runs before the first prepare";
}

TEST_F (ProductAnalyserTest, ReceivesBlocksOnlyWhileAnEditorIsOpen)
{
    for (int i = 0; i < 10; ++i)
        renderLoud();

    // With no editor open nothing is queued, however much is rendered.
    EXPECT_EQ (display.writeIndex, 0);
    EXPECT_EQ (display.queued.load(), 0);

    ASSERT_NE (host.openEditor(), nullptr);
    renderLoud();
    // Each rendered block advances the write index by blockSize while an editor is open.
    EXPECT_EQ (display.writeIndex, blockSize);
    renderLoud();
    EXPECT_EQ (display.writeIndex, 2 * blockSize);

    host.closeEditor();

    for (int i = 0; i < 10; ++i)
        renderLoud();

    EXPECT_EQ (display.writeIndex, 2 * blockSize);
}

TEST_F (ProductAnalyserTest, SeesTheLimitedOutput)
{
    for (int i = 0; i < 50; ++i)
        renderLoud();

    ASSERT_NE (host.openEditor(), nullptr);

    // the worker takes nothing while the test holds its lock
    const juce::SpinLock::ScopedLockType holdWorker (display.workLock);
    renderLoud();

    ASSERT_EQ (display.queued.load(), blockSize);

    for (int ch = 0; ch < 2; ++ch)
    {
        // The input peaks at 8, yet the queued samples equal output samples of magnitude at most
        // 1, so the analyser is fed after the limiting.
        EXPECT_LE (buffer.getMagnitude (ch, 0, blockSize), 1.0f) << "the input peaks at 8";
        EXPECT_GT (buffer.getMagnitude (ch, 0, blockSize), 0.1f);

        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (display.queue.getSample (ch, i), buffer.getSample (ch, i)) << ch << " " << i;
    }
}

TEST (ProductAnalyser, BlockRoadWithAnOpenEditorAllocatesNothing)
{
    if (! ScopedAllocationCount::available())
        GTEST_SKIP() << "the sanitizer owns the allocator";

    TestHost host;
    host.prepare (48000, 512);
    ASSERT_NE (host.openEditor(), nullptr);
    auto buffer = host.makeHostBuffer (512);
    // One render with the editor open before counting starts, so that first-block work is not
    // measured.
    host.render (buffer);

    const ScopedAllocationCount allocations;

    for (int i = 0; i < 50; ++i)
        host.render (buffer, true);

    EXPECT_EQ (allocations.count(), 0u);
}
} // namespace
