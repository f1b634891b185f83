/*
 * Lists the channel pointers of a node's main block, then its sidechain, as one combined block.
 */
#include "framework/ProcessBlock.h"

namespace la
{

const juce::dsp::AudioBlock<float> ProcessBlock<float>::emptyBlock {};

ProcessBlock<float>::ProcessBlock (const Block& mainBlock, const Block& sidechainBlock)
    : numChannels ((juce::uint32) mainBlock.getNumChannels()),
      numSamples ((juce::uint32) mainBlock.getNumSamples()),
      main (mainBlock),
      sidechain (sidechainBlock),
      context (main)
{
}

juce::dsp::AudioBlock<float> ProcessBlock<float>::getAudioWithSidechain()
{
    // Every count is capped by maxListedChannels, so channelList is never written past its end.
    const auto mainChannels = juce::jmin ((size_t) numChannels, maxListedChannels);
    size_t count = 0;

    for (size_t ch = 0; ch < mainChannels; ++ch)
        channelList[count++] = main.getChannelPointer (ch);

    // A sidechain of another length is left out, so every listed channel has numSamples samples.
    const bool hasSidechain = sidechain.getNumChannels() > 0 && sidechain.getNumSamples() == main.getNumSamples();

    if (hasSidechain)
    {
        // Sidechain channels are limited to the main count; e.g. 2 main and 4 sidechain channels
        // list 2 + 2 = 4 pointers.
        const auto sideChannels = juce::jmin ((size_t) numChannels,
                                              (size_t) sidechain.getNumChannels(),
                                              maxListedChannels - count);

        for (size_t ch = 0; ch < sideChannels; ++ch)
            channelList[count++] = sidechain.getChannelPointer (ch);
    }

    // The block points into channelList, so it is valid only while this object lives.
    return Block (channelList.data(), count, 0, numSamples);
}

} // namespace la
