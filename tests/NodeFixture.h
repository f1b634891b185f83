/*
 * Feeds per-channel sample vectors through one processing node in fixed-size blocks and returns
 * the processed samples. A helper builds such vectors from a function of the sample index.
 */
#pragma once

#include "TestHost.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

namespace orvane::test
{

/** Runs a single chain node on the state of a hosted processor, block by block. */
struct NodeRunner
{
    /** Processes `input` (one vector per channel) through `node` in blocks of `blockSize`. */
    static std::vector<std::vector<float>> run (la::Processor& node, std::vector<std::vector<float>> input, int blockSize)
    {
        // The input needs at least one channel, every channel as long as channel 0, and a positive
        // blockSize.
        const auto numChannels = (int) input.size();
        const auto numSamples = (int) input[0].size();
        // One buffer of blockSize frames is reused for every block. A short final block uses a
        // sub-block of it, so 1000 samples at 256 run as 256, 256, 256 and 232.
        juce::AudioBuffer<float> buffer (numChannels, blockSize);

        for (int start = 0; start < numSamples; start += blockSize)
        {
            const auto length = juce::jmin (blockSize, numSamples - start);

            for (int ch = 0; ch < numChannels; ++ch)
                std::copy_n (input[(size_t) ch].begin() + start, length, buffer.getWritePointer (ch));

            const auto main = juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, (size_t) length);
            la::ProcessBlock<float> block (main, la::ProcessBlock<float>::emptyBlock);
            node.process (block);

            // The processed samples overwrite the by-value input copy at the same offset, and that
            // copy is what is returned.
            for (int ch = 0; ch < numChannels; ++ch)
                std::copy_n (buffer.getReadPointer (ch), length, input[(size_t) ch].begin() + start);
        }

        return input;
    }

    static std::vector<std::vector<float>> signal (int numChannels, int numSamples, const std::function<float (int)>& sample)
    {
        // Every channel gets the same samples, sample(0) through sample(numSamples - 1).
        std::vector<std::vector<float>> result ((size_t) numChannels, std::vector<float> ((size_t) numSamples));

        for (auto& channel : result)
            for (int i = 0; i < numSamples; ++i)
                channel[(size_t) i] = sample (i);

        return result;
    }
};

} // namespace orvane::test
