/*
 * Checks that a ProcessBlock built from a main block and an optional sidechain block reports the
 * main block's channel and sample counts, uses the main block as its context's output, and builds
 * getAudioWithSidechain from the main channels followed by the sidechain channels. Each
 * parameterised case cuts both blocks out of one AudioBuffer at the same offset, so the combined
 * block's channel pointers can be compared directly with the buffer's own read pointers.
 */
#include "framework/ProcessBlock.h"

#include <gtest/gtest.h>

namespace
{
using Block = juce::dsp::AudioBlock<float>;

struct SidechainCase
{
    const char* name;
    int bufferChannels;
    int mainChannels;
    int sidechainSamples; // -1: no sidechain
    int numSamples;
    // Channels getAudioWithSidechain must return: main plus sidechain (4 for 2 + 2) when the
    // lengths match, main alone when the sidechain is missing or of another length, and 2 for a
    // mono main with a two-channel sidechain.
    int expectedChannels;
};

class GetAudioWithSidechain : public testing::TestWithParam<SidechainCase>
{
};

TEST_P (GetAudioWithSidechain, ListsMainThenSidechainChannels)
{
    const auto& c = GetParam();
    juce::AudioBuffer<float> buffer (c.bufferChannels, 64);
    Block whole (buffer);
    // A nonzero start makes the pointer check below prove that the sub-blocks keep their sample
    // offset rather than pointing at sample 0.
    const int start = 3;

    const auto main = whole.getSubsetChannelBlock (0, (size_t) c.mainChannels).getSubBlock ((size_t) start, (size_t) c.numSamples);
    // A case with -1 uses the shared emptyBlock, which has no channels and no samples; otherwise
    // the sidechain takes every buffer channel after the main ones.
    const auto sidechain = c.sidechainSamples < 0
                               ? la::ProcessBlock<float>::emptyBlock
                               : whole.getSubsetChannelBlock ((size_t) c.mainChannels, (size_t) (c.bufferChannels - c.mainChannels))
                                     .getSubBlock ((size_t) start, (size_t) c.sidechainSamples);

    la::ProcessBlock<float> block (main, sidechain);
    EXPECT_EQ (block.numChannels, (juce::uint32) c.mainChannels);
    EXPECT_EQ (block.numSamples, (juce::uint32) c.numSamples);
    EXPECT_EQ (&block.context.getOutputBlock(), &block.main);

    const auto all = block.getAudioWithSidechain();
    ASSERT_EQ ((int) all.getNumChannels(), c.expectedChannels);
    EXPECT_EQ ((int) all.getNumSamples(), c.numSamples);

    // Pointer equality shows the combined block refers to the buffer's own memory at offset 3,
    // with the sidechain channels following the main ones in buffer order.
    for (int ch = 0; ch < c.expectedChannels; ++ch)
        EXPECT_EQ (all.getChannelPointer ((size_t) ch), buffer.getReadPointer (ch) + start) << "channel " << ch;
}

// The lambda names each instance after the case's name field, so that field must stay a valid
// test-name identifier.
INSTANTIATE_TEST_SUITE_P (
    Cases, GetAudioWithSidechain,
    testing::Values (SidechainCase { "stereoWithSidechain", 4, 2, 32, 32, 4 },
                     SidechainCase { "monoWithStereoSidechainListsOneSidechainChannel", 3, 1, 32, 32, 2 },
                     SidechainCase { "noSidechain", 2, 2, -1, 32, 2 },
                     SidechainCase { "sidechainOfOtherLengthIsLeftOut", 4, 2, 16, 32, 2 },
                     SidechainCase { "emptyBlockWithoutSidechain", 2, 2, -1, 0, 2 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (ProcessBlock, EmptyBlockHasNoChannelsAndNoSamples)
{
    EXPECT_EQ (la::ProcessBlock<float>::emptyBlock.getNumChannels(), 0u);
    EXPECT_EQ (la::ProcessBlock<float>::emptyBlock.getNumSamples(), 0u);
}
} // namespace
