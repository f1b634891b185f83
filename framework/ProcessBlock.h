#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace la
{

/** What a chain node is prepared with. */
struct ProcessSpec
{
    double sampleRate = 0.0;
    juce::uint32 maximumBlockSize = 0;
    juce::uint32 numChannels = 0;
};

template <typename SampleType>
struct ProcessBlock;

/** The audio of one call of a node's process: main channels processed in place, plus an
    optional sidechain over the same samples. Built where it is used and passed by reference. */
template <>
struct ProcessBlock<float>
{
    using Block = juce::dsp::AudioBlock<float>;

    /** The most channels getAudioWithSidechain can list (main plus sidechain). */
    static constexpr size_t maxListedChannels = 64;

    ProcessBlock (const Block& mainBlock, const Block& sidechainBlock);

    ProcessBlock (const ProcessBlock&) = delete;
    ProcessBlock& operator= (const ProcessBlock&) = delete;

    /** Main channels followed, when the sidechain covers the same samples, by numChannels
        sidechain channels. The block stays valid as long as this ProcessBlock. */
    Block getAudioWithSidechain();

    juce::uint32 numChannels;
    juce::uint32 numSamples;
    Block main;
    Block sidechain;
    juce::dsp::ProcessContextReplacing<float> context;

    static const Block emptyBlock;

private:
    std::array<float*, maxListedChannels> channelList {};
};

} // namespace la
