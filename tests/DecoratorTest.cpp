/*
 * Tests three wrappers around a LambdaProcessor, all built on the fixture's shared state. The
 * first is a reblocker that calls its function on fixed 512-sample blocks. The second is an
 * overlap-add stage that hands out 4096-sample frames every 512 samples and sums them back. The
 * third is a threaded queue that copies each block into a ring for a worker. Each test prepares a
 * node and pushes a signal through runInBlocks at some host block size. It then checks the output,
 * the reported latency, what the node's function saw, or the decorator's ring positions.
 */
#include "RecordingProcessor.h"
#include "TestHost.h"

#include "framework/dsp/BlockSizeDecorator.h"
#include "framework/dsp/LambdaProcessor.h"
#include "framework/dsp/OverlapAddDecorator.h"
#include "framework/dsp/ThreadDecorator.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

namespace
{
using orvane::test::RecordingProcessor;
using orvane::test::TestHost;

using Reblocker = la::dsp::BlockSizeDecorator<la::dsp::LambdaProcessor, 512>;
using OverlapAdd = la::dsp::OverlapAddDecorator<la::dsp::LambdaProcessor, 4096, 512>;
using Threaded = la::dsp::ThreadDecorator<la::dsp::LambdaProcessor>;

/** A host whose registry holds only its own root node, so test nodes take their names freely. */
struct DecoratorTest : public ::testing::Test
{
    // state refers into host, so host is declared first: members are built in declaration order.
    TestHost host { std::make_unique<RecordingProcessor>() };
    la::State& state = host.state();
};

/** Runs `signal` (one vector per channel) through `node` in blocks of `blockSize`, in place. */
void runInBlocks (la::Processor& node, std::vector<std::vector<float>>& signal, int blockSize,
                  std::vector<std::vector<float>>* sidechain = nullptr,
                  const std::function<void (int)>& afterBlock = {})
{
    // Every channel is taken to be as long as channel 0, and signal must hold at least one
    // channel.
    const auto numSamples = (int) signal[0].size();

    // The last block may be short: 2100 samples in blocks of 700 give three full blocks, and 1200
    // in blocks of 700 give 700 then 500.
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto length = juce::jmin (blockSize, numSamples - start);
        // The pointers address the vectors at offset start, so whatever the node writes lands back
        // in signal and sidechain.
        std::vector<float*> main, side;

        for (auto& channel : signal)
            main.push_back (channel.data() + start);

        if (sidechain != nullptr)
            for (auto& channel : *sidechain)
                side.push_back (channel.data() + start);

        const juce::dsp::AudioBlock<float> mainBlock (main.data(), main.size(), (size_t) length);
        // Without a sidechain the block carries ProcessBlock's emptyBlock, which the node's
        // function sees as 0 channels.
        const auto sideBlock = sidechain != nullptr ? juce::dsp::AudioBlock<float> (side.data(), side.size(), (size_t) length)
                                                    : la::ProcessBlock<float>::emptyBlock;
        la::ProcessBlock<float> block (mainBlock, sideBlock);
        node.process (block);

        // afterBlock receives the count of samples fed so far, e.g. 700, 1400, 2100 for host
        // blocks of 700.
        if (afterBlock)
            afterBlock (start + length);
    }
}

// at must lie inside [0, numSamples), since it indexes the vector unchecked.
std::vector<float> impulse (int numSamples, int at, float value = 1.0f)
{
    std::vector<float> result ((size_t) numSamples, 0.0f);
    result[(size_t) at] = value;
    return result;
}

// With no function set, the block is left as it came, no latency is added and the node is
// registered in state.processors under its name.
TEST_F (DecoratorTest, LambdaProcessorWithoutFunctionsPassesBlocksThrough)
{
    la::dsp::LambdaProcessor node (state, "Lambda", "Lambda");
    node.prepare ({ 48000.0, 64, 1 });

    std::vector<std::vector<float>> signal { impulse (64, 3, 0.5f) };
    runInBlocks (node, signal, 64);

    EXPECT_EQ (signal[0], impulse (64, 3, 0.5f));
    EXPECT_EQ (node.getLatency(), 0);
    EXPECT_EQ (state.processors.at ("Lambda"), &node);
}

// The impulse at 0 comes out doubled at 512 for every host size, from single samples to blocks
// longer than 512, so the delay is the reblocker's own block length.
TEST_F (DecoratorTest, ReblockerDelaysByItsBlockWhateverTheHostBlocks)
{
    for (const auto hostBlock : { 1, 100, 512, 700, 1000 })
    {
        Reblocker node (state, "Reblocker", "Reblocker");
        std::vector<int> callSizes;
        callSizes.reserve (64);
        node.processFunction = [&] (la::ProcessBlock<float>& block) {
            callSizes.push_back ((int) block.numSamples);
            block.main.multiplyBy (2.0f);
        };
        node.prepare ({ 48000.0, (juce::uint32) hostBlock, 1 });

        constexpr int total = 4096;
        std::vector<std::vector<float>> signal { impulse (total, 0) };

        // P runs once for every 512 samples that have arrived, never on fewer
        runInBlocks (node, signal, hostBlock, nullptr, [&] (int arrived) {
            // Integer division gives the expected call count: with host blocks of 700, none after
            // 0 samples, one after 700, two after 1400.
            EXPECT_EQ ((int) callSizes.size(), arrived / 512) << "host block " << hostBlock << " after " << arrived;
        });

        EXPECT_EQ (signal[0], impulse (total, 512, 2.0f)) << "host block " << hostBlock;

        for (const auto size : callSizes)
            EXPECT_EQ (size, 512) << "host block " << hostBlock;

        EXPECT_EQ (node.getLatency(), 512);
    }
}

// The sidechain rides through the same 512-sample delay as the main channels, and the function
// sees it with its full channel count.
TEST_F (DecoratorTest, ReblockerCarriesTheSidechainToItsNode)
{
    Reblocker node (state, "Reblocker", "Reblocker");
    std::vector<size_t> sidechainChannels;
    sidechainChannels.reserve (16);
    node.processFunction = [&] (la::ProcessBlock<float>& block) {
        sidechainChannels.push_back (block.sidechain.getNumChannels());

        if (block.sidechain.getNumSamples() == block.main.getNumSamples())
            block.main.add (block.sidechain);
    };
    node.prepare ({ 48000.0, 700, 2 });

    constexpr int total = 2100;
    std::vector<std::vector<float>> main { impulse (total, 0), impulse (total, 5) };
    std::vector<std::vector<float>> side { impulse (total, 10, 0.5f), impulse (total, 20, 0.25f) };
    runInBlocks (node, main, 700, &side);

    auto expected0 = impulse (total, 512);
    // Main impulses at 0 and 5 leave at 512 and 517. The sidechain impulse at 10, delayed to 522,
    // is added in by the function because both blocks have 512 samples.
    expected0[522] = 0.5f;
    auto expected1 = impulse (total, 517);
    expected1[532] = 0.25f;
    EXPECT_EQ (main[0], expected0);
    EXPECT_EQ (main[1], expected1);
    EXPECT_EQ (side[0], impulse (total, 522, 0.5f)) << "the sidechain runs through the ring as well";
    EXPECT_EQ (side[1], impulse (total, 532, 0.25f));
    // 2100 samples fill 512-sample blocks four times (2100 / 512 = 4), so the function ran four
    // times.
    ASSERT_EQ (sidechainChannels.size(), 4u);
    EXPECT_EQ (sidechainChannels[0], 2u);

    // without a sidechain the node's block has the empty one
    sidechainChannels.clear();
    // The second pass reuses the same ring without a new prepare, so only the sidechain's channel
    // count is checked.
    runInBlocks (node, main, 700);
    ASSERT_FALSE (sidechainChannels.empty());
    EXPECT_EQ (sidechainChannels[0], 0u);
}

// A second prepare drops the 300 samples already queued. The next 1200 ones come out after exactly
// 512 zeros rather than after the earlier ones.
TEST_F (DecoratorTest, ReblockerPrepareDiscardsWhatWasQueued)
{
    Reblocker node (state, "Reblocker", "Reblocker");
    node.prepare ({ 48000.0, 300, 1 });

    std::vector<std::vector<float>> ones { std::vector<float> (300, 1.0f) };
    runInBlocks (node, ones, 300);

    node.prepare ({ 48000.0, 300, 1 });
    std::vector<std::vector<float>> signal { std::vector<float> (1200, 1.0f) };
    runInBlocks (node, signal, 300);

    for (int i = 0; i < 1200; ++i)
        ASSERT_EQ (signal[0][(size_t) i], i < 512 ? 0.0f : 1.0f) << i;

    // a block of 0 samples changes nothing
    const auto positions = std::make_tuple (node.writePosition, node.readPosition, node.blockPosition, node.pending);
    juce::AudioBuffer<float> empty (1, 1);
    // A sub-block of 0 samples taken from a one-sample buffer.
    const auto none = juce::dsp::AudioBlock<float> (empty).getSubBlock (0, 0);
    la::ProcessBlock<float> block (none, la::ProcessBlock<float>::emptyBlock);
    node.process (block);
    EXPECT_EQ (std::make_tuple (node.writePosition, node.readPosition, node.blockPosition, node.pending), positions);
}

// Frame f's sample i is input sample i - 3584 + 512 f, with zeros before the input starts. Frame 0
// ends on input 511, so the first frame comes after 512 samples and holds 3584 leading zeros. 5000
// samples give 5000 / 512 = 9 frames, and with windowInput each sample is scaled by window[i].
TEST_F (DecoratorTest, FramesHoldTheLastNSamplesAndArriveOncePerHop)
{
    for (const auto windowInput : { false, true })
    {
        for (const auto hostBlock : { 100, 512, 1000 })
        {
            OverlapAdd node (state, "Frames", "Frames");
            node.windowInput = windowInput;
            std::vector<std::vector<float>> frames;
            frames.reserve (16);
            node.processFunction = [&] (la::ProcessBlock<float>& frame) {
                // ASSERT_EQ inside the lambda returns only from the lambda, not from the test.
                ASSERT_EQ (frame.numSamples, 4096u);
                const auto* data = frame.main.getChannelPointer (0);
                frames.emplace_back (data, data + 4096);
            };
            node.prepare ({ 44100.0, (juce::uint32) hostBlock, 1 });

            constexpr int total = 5000;
            std::vector<std::vector<float>> signal { std::vector<float> (total) };

            for (int i = 0; i < total; ++i)
                signal[0][(size_t) i] = (float) (i + 1);

            runInBlocks (node, signal, hostBlock);

            ASSERT_EQ ((int) frames.size(), total / 512) << hostBlock;

            for (size_t f = 0; f < 2; ++f)
            {
                for (int i = 0; i < 4096; ++i)
                {
                    // E.g. frame 1, sample 4095: position 4095 - 3584 + 512 = 1023, so the value
                    // is 1024.
                    const auto position = i - 3584 + 512 * (int) f; // input index of frame sample i
                    const auto raw = position >= 0 ? (float) (position + 1) : 0.0f;
                    const auto expected = windowInput ? raw * node.window[i] : raw;
                    ASSERT_EQ (frames[f][(size_t) i], expected) << "frame " << f << " sample " << i << " block " << hostBlock;
                }
            }
        }
    }
}

// With a function that leaves frames as they are, the summed frames reproduce the input 4096
// samples late within 2e-6, and the node reports that 4096 as its latency.
TEST_F (DecoratorTest, OverlapAddComesOutAtUnityGainNSamplesLate)
{
    OverlapAdd node (state, "Frames", "Frames");
    node.processFunction = [] (la::ProcessBlock<float>&) {};
    node.prepare ({ 48000.0, 700, 2 });
    EXPECT_EQ (node.getLatency(), 4096);

    constexpr int total = 20000;
    // Fixed seed, so the noise and any failure repeat from run to run.
    juce::Random random (7);
    std::vector<std::vector<float>> input (2, std::vector<float> (total));

    for (auto& channel : input)
        for (auto& sample : channel)
            sample = random.nextFloat() * 2.0f - 1.0f;

    auto output = input;
    runInBlocks (node, output, 700);

    for (size_t ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
            ASSERT_NEAR (output[ch][(size_t) i], i < 4096 ? 0.0f : input[ch][(size_t) (i - 4096)], 2e-6f) << ch << " " << i;
}

// In analysis-only mode the frames still reach the function once per 512 samples, but its changes
// never reach the output. The audio leaves exactly 512 samples late, and the accumulator stays
// silent.
TEST_F (DecoratorTest, AnalysisOnlyPassesTheAudioOnAHopLate)
{
    OverlapAdd node (state, "Frames", "Frames");
    node.analysisOnly = true;
    int frames = 0;
    node.processFunction = [&] (la::ProcessBlock<float>& frame) {
        frame.main.multiplyBy (100.0f); // whatever the frame function does to its frame
        ++frames;
    };
    node.prepare ({ 48000.0, 256, 1 });

    constexpr int total = 6000;
    std::vector<std::vector<float>> signal { std::vector<float> (total) };

    for (int i = 0; i < total; ++i)
        signal[0][(size_t) i] = std::sin ((float) i * 0.01f);

    const auto input = signal;
    runInBlocks (node, signal, 256);

    for (int i = 0; i < total; ++i)
        ASSERT_EQ (signal[0][(size_t) i], i < 512 ? 0.0f : input[0][(size_t) (i - 512)]) << i;

    EXPECT_EQ (frames, total / 512);
    EXPECT_EQ (node.accumulator.getMagnitude (0, 0, 4096), 0.0f);
}

// Besides its own name, the node registers its inner hopNode as "OAF". The 4097-entry window is 0
// at both ends and 1 in the middle, and outputGain is 1/3.
TEST_F (DecoratorTest, OverlapAddRegistersItsReblockerAsOAF)
{
    OverlapAdd node (state, "Frames", "Frames");
    EXPECT_EQ (state.processors.at ("Frames"), &node);
    EXPECT_EQ (state.processors.at ("OAF"), &node.hopNode);
    EXPECT_EQ (node.window.size(), 4097);
    EXPECT_EQ (node.window[0], 0.0f);
    EXPECT_EQ (node.window[2048], 1.0f);
    EXPECT_EQ (node.window[4096], 0.0f);
    EXPECT_EQ (node.outputGain, 1.0f / 3.0f);
}

// Unprepared, the node queues nothing, leaves the block unchanged and starts no thread. Its thread
// name is the node name followed by " Thread".
TEST_F (DecoratorTest, QueueDoesNothingBeforePrepare)
{
    Threaded node (state, "Worker", "Worker");
    std::vector<std::vector<float>> signal { impulse (512, 7) };
    runInBlocks (node, signal, 512);

    EXPECT_EQ (node.queued.load(), 0);
    EXPECT_EQ (node.writeIndex, 0);
    EXPECT_EQ (signal[0], impulse (512, 7));
    EXPECT_FALSE (node.isThreadRunning());
    EXPECT_EQ (node.getThreadName(), "Worker Thread");
}

// A 300-sample write starting 100 before the ring's end splits: 100 samples fill 2972 to 3071, and
// the other 200 wrap to 0 to 199. writeIndex ends at 200 and queued at 300.
TEST_F (DecoratorTest, QueueSplitsAWriteAtTheEndOfTheRing)
{
    Threaded node (state, "Worker", "Worker");
    node.prepare ({ 48000.0, 512, 2 });
    ASSERT_EQ (node.queue.getNumSamples(), 3072);

    // the worker cannot take anything while the test holds its lock
    const juce::SpinLock::ScopedLockType holdWorker (node.workLock);
    // Writing from 2972 forces the wrap on the first block.
    node.writeIndex = 3072 - 100;

    std::vector<std::vector<float>> signal (2, std::vector<float> (300));

    for (int i = 0; i < 300; ++i)
    {
        signal[0][(size_t) i] = (float) (i + 1);
        signal[1][(size_t) i] = (float) -(i + 1);
    }

    const auto input = signal;
    runInBlocks (node, signal, 300);

    // The queue copies the block and gives it back untouched.
    EXPECT_EQ (signal, input) << "the block is never changed";
    EXPECT_EQ (node.writeIndex, 200);
    EXPECT_EQ (node.queued.load(), 300);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto sign = ch == 0 ? 1.0f : -1.0f;

        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (node.queue.getSample (ch, 2972 + i), sign * (float) (i + 1)) << ch << " " << i;

        for (int i = 0; i < 200; ++i)
            ASSERT_EQ (node.queue.getSample (ch, i), sign * (float) (i + 101)) << ch << " " << i;
    }
}
} // namespace
