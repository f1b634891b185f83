/*
 * Drives the processor's block handling through a test host, with a recording chain in place of
 * the real one. Hosted builds the host around a RecordingProcessor and keeps a reference to it.
 * Each test can then read back the lengths, channel pointers and spec the chain was handed. The
 * sixteenth cases check where a host block is cut in two, given tempo and position. The other
 * tests check play-head copying, prepare, sidechain routing, bus layouts and the fixed answers
 * given to the host.
 */
#include "RecordingProcessor.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using orvane::test::RecordingProcessor;
using orvane::test::TestHost;

struct Hosted
{
    // host is declared before recorder, so it is built first and the cast reaches a live
    // processor; swapping the two fields would bind the reference before the processor exists.
    Hosted() : host (std::make_unique<RecordingProcessor>()), recorder (static_cast<RecordingProcessor&> (host.processor())) {}

    TestHost host;
    RecordingProcessor& recorder;
};

struct SplitCase
{
    const char* name;
    double sampleRate;
    double bpm;
    double ppq;
    int blockSize;
    // Expected lengths of the calls the chain receives for one host block, in order; in every case
    // they sum to blockSize.
    std::vector<juce::uint32> parts;
};

class SixteenthSplit : public testing::TestWithParam<SplitCase>
{
};

TEST_P (SixteenthSplit, SplitsAtTheNextSixteenth)
{
    const auto& c = GetParam();
    Hosted h;
    h.host.prepare (c.sampleRate, c.blockSize);
    h.host.playHead.bpm = c.bpm;
    h.host.playHead.ppq = c.ppq;

    // One host block of blockSize samples, rendered once, so every part comes from a single
    // render.
    auto buffer = h.host.makeHostBuffer (c.blockSize);
    h.host.render (buffer);

    EXPECT_EQ (h.recorder.lengths(), c.parts);

    // Only a split block has a second call to check. Its pointers sit inside the host buffer at
    // the first part's length, so both parts are processed in place.
    if (c.parts.size() == 2)
    {
        // the second part starts one sample before the computed boundary
        EXPECT_EQ (h.recorder.calls[1].main[0], buffer.getReadPointer (0) + c.parts[0]);
        EXPECT_EQ (h.recorder.calls[1].main[1], buffer.getReadPointer (1) + c.parts[0]);
    }
}

// The NaN position used by the nonFinitePosition case.
const auto nan = std::numeric_limits<double>::quiet_NaN();

// At 48000 Hz and 120 bpm a quarter is 24000 samples and a sixteenth 6000. From 0.24 the next
// sixteenth, at 0.25, is 0.01 × 24000 = 240 samples on, giving 239 then 273. From 1.25, which is
// itself a boundary, the next is 1.5, 6000 samples on, giving 5999 and 2193. A boundary at most
// one sample away gives no split. Zero or negative tempo, or a NaN position, leaves the block
// whole.
INSTANTIATE_TEST_SUITE_P (
    Cases, SixteenthSplit,
    testing::Values (
        SplitCase { "boundaryBeyondBlock", 48000, 120, 0.0, 512, { 512 } },
        SplitCase { "boundaryInsideBlock", 48000, 120, 0.24, 512, { 239, 273 } },
        SplitCase { "singlePrecisionGives1199", 48000, 120, 0.2, 2048, { 1198, 850 } },
        // at 32768 Hz and 120 bpm a sixteenth is 4096 samples and these positions are exact
        SplitCase { "boundaryOnLastSample", 32768, 120, 0.21875, 512, { 511, 1 } },
        SplitCase { "boundaryOneSampleAway", 32768, 120, 0.25 - 1.0 / 16384.0, 512, { 512 } },
        SplitCase { "boundaryUnderOneSampleAway", 32768, 120, 0.25 - 1.0 / 65536.0, 512, { 512 } },
        SplitCase { "startOnBoundaryLooksForTheNext", 48000, 120, 1.25, 8192, { 5999, 2193 } },
        SplitCase { "tempoZero", 48000, 0, 0.2, 8192, { 8192 } },
        SplitCase { "negativeTempo", 48000, -120, 0.2, 8192, { 8192 } },
        SplitCase { "nonFinitePosition", 48000, 120, nan, 8192, { 8192 } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (BlockRoad, PlayHeadValuesAreCopiedOnlyWhenReported)
{
    Hosted h;
    h.host.prepare (48000, 512);
    auto buffer = h.host.makeHostBuffer (512);

    // Both values reported, so each is copied into the shared state.
    h.host.playHead.bpm = 93.0;
    h.host.playHead.ppq = 7.5;
    h.host.render (buffer);
    EXPECT_EQ (h.host.state().bpm.load(), 93.0);
    EXPECT_EQ (h.host.state().ppq.load(), 7.5);

    // With tempo unreported the old 93 bpm stays, while the position still follows the play head.
    h.host.playHead.reportsBpm = false;
    h.host.playHead.bpm = 140.0;
    h.host.playHead.ppq = 8.0;
    h.host.render (buffer);
    EXPECT_EQ (h.host.state().bpm.load(), 93.0);
    EXPECT_EQ (h.host.state().ppq.load(), 8.0);

    // With position unreported, ppq keeps its last value of 8.
    h.host.playHead.reportsPosition = false;
    h.host.playHead.ppq = 9.0;
    h.host.render (buffer);
    EXPECT_EQ (h.host.state().ppq.load(), 8.0);

    // With no play head at all, both values stay as they were.
    h.host.processor().setPlayHead (nullptr);
    h.host.render (buffer);
    EXPECT_EQ (h.host.state().bpm.load(), 93.0);
    EXPECT_EQ (h.host.state().ppq.load(), 8.0);
}

TEST (BlockRoad, PrepareHandsTheChainTheHostSpec)
{
    Hosted h;
    h.host.prepare (96000, 333);
    EXPECT_EQ (h.recorder.prepared.sampleRate, 96000.0);
    EXPECT_EQ (h.recorder.prepared.maximumBlockSize, 333u);
    // Two channels before any layout change.
    EXPECT_EQ (h.recorder.prepared.numChannels, 2u);

    // Switching to a mono main bus and re-preparing hands the chain a one-channel spec.
    ASSERT_TRUE (h.host.setLayout (1, false));
    h.host.prepare (44100, 64);
    EXPECT_EQ (h.recorder.prepared.numChannels, 1u);
}

struct SidechainCase
{
    int mainChannels;
    bool sidechain;
    int expectedBufferChannels;
    std::vector<int> mainIndices;
    std::vector<int> sidechainIndices;
};

TEST (BlockRoad, SidechainChannelsFollowTheMainChannels)
{
    // Each case gives the main channels, whether the sidechain is on, the host buffer width, and
    // which host channels the chain must see as main and as sidechain. A mono main with the stereo
    // sidechain bus makes a three-channel buffer, yet only channel 1 reaches the chain as
    // sidechain, matching the single main channel.
    const SidechainCase cases[] = {
        { 2, true, 4, { 0, 1 }, { 2, 3 } },
        { 1, true, 3, { 0 }, { 1 } },
        { 2, false, 2, { 0, 1 }, {} },
    };

    for (const auto& c : cases)
    {
        Hosted h;
        ASSERT_TRUE (h.host.setLayout (c.mainChannels, c.sidechain));
        h.host.prepare (48000, 256);
        auto buffer = h.host.makeHostBuffer (256);
        ASSERT_EQ (buffer.getNumChannels(), c.expectedBufferChannels);

        h.host.render (buffer);
        ASSERT_EQ (h.recorder.calls.size(), 1u);
        const auto& call = h.recorder.calls[0];

        ASSERT_EQ (call.main.size(), c.mainIndices.size());
        for (size_t i = 0; i < c.mainIndices.size(); ++i)
            EXPECT_EQ (call.main[i], buffer.getReadPointer (c.mainIndices[i]));

        ASSERT_EQ (call.sidechain.size(), c.sidechainIndices.size());
        for (size_t i = 0; i < c.sidechainIndices.size(); ++i)
            EXPECT_EQ (call.sidechain[i], buffer.getReadPointer (c.sidechainIndices[i]));

        // sidechainSamples is the block length with the sidechain on and zero without it.
        EXPECT_EQ (call.sidechainSamples, c.sidechain ? 256u : 0u);
        // withSidechain holds the main and sidechain channels together.
        EXPECT_EQ (call.withSidechain.size(), c.mainIndices.size() + c.sidechainIndices.size());
    }
}

TEST (BlockRoad, LayoutsAcceptedAndRefused)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        const char* name;
        Set input;
        Set output;
        bool accepted;
    };

    // Only matching mono or stereo main input and output are accepted. Mismatched widths, LCR and
    // a disabled main input are refused.
    const Case cases[] = {
        { "stereo", Set::stereo(), Set::stereo(), true },
        { "mono", Set::mono(), Set::mono(), true },
        { "monoInStereoOut", Set::mono(), Set::stereo(), false },
        { "stereoInMonoOut", Set::stereo(), Set::mono(), false },
        { "threeChannels", Set::createLCR(), Set::createLCR(), false },
        { "noMainInput", Set::disabled(), Set::stereo(), false },
    };

    // One processor is queried for every case.
    RecordingProcessor processor;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        // The second input bus is stereo in every case, so only the main buses vary.
        layout.inputBuses.add (Set::stereo());
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted) << c.name;
    }
}

TEST (BlockRoad, AnswersTheHost)
{
    RecordingProcessor processor;

    EXPECT_EQ (processor.getName(), "Orvane");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getLatencySamples(), 0);

    // Two input buses, main and sidechain, and one output bus.
    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    // The sidechain is off until a host enables it, and stereo when it is.
    EXPECT_FALSE (processor.getBus (true, 1)->isEnabledByDefault());
    EXPECT_EQ (processor.getBus (true, 1)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}
} // namespace
