#pragma once

#include "framework/Processor.h"

#include <array>
#include <utility>

namespace la::dsp
{

/** Re-blocks whatever block sizes arrive into blocks of exactly B samples for the node P it
    derives from, at a fixed latency of B samples.

    One ring per channel (main channels, then sidechain channels) holds both the input history and
    the processed output: input is written B samples ahead of the read position, every B written
    samples are handed to P in place, and output is read from B samples behind the writes, so what
    leaves has always been processed. */
template <typename P, int B>
class BlockSizeDecorator : public P
{
    static_assert (B > 0, "the block size must be positive");

public:
    template <typename... Args>
    explicit BlockSizeDecorator (Args&&... args) : P (std::forward<Args> (args)...)
    {
    }

    void prepare (ProcessSpec newSpec) override
    {
        spec = newSpec;

        const auto channels = 2 * (int) spec.numChannels;
        ring.setSize (channels, (int) spec.maximumBlockSize + B);
        blockBuffer.setSize (channels, B);
        ring.clear();
        blockBuffer.clear();

        writePosition = B;
        readPosition = 0;
        blockPosition = B;
        pending = 0;

        auto inner = spec;
        inner.maximumBlockSize = (juce::uint32) B;
        P::prepare (inner);
    }

    void process (ProcessBlock<float>& block) override
    {
        const auto ringLength = ring.getNumSamples();
        const auto n = (int) block.numSamples;

        if (n < 1 || ringLength <= B)
            return;

        const bool withSidechain = block.sidechain.getNumSamples() == block.main.getNumSamples();
        auto audio = withSidechain ? block.getAudioWithSidechain() : block.main;

        // More channels than prepared would run past the ring; callers never pass them.
        jassert (block.numChannels <= spec.numChannels);
        constexpr auto listLimit = (int) ProcessBlock<float>::maxListedChannels;
        const auto mainChannels = juce::jmin ((int) block.numChannels, (int) spec.numChannels, listLimit);
        const auto sideChannels = juce::jmin ((int) audio.getNumChannels() - (int) block.numChannels, (int) spec.numChannels, listLimit);

        std::array<float*, 2 * ProcessBlock<float>::maxListedChannels> channels {};
        int numChannels = 0;

        for (int ch = 0; ch < mainChannels; ++ch)
            channels[(size_t) numChannels++] = audio.getChannelPointer ((size_t) ch);

        for (int ch = 0; ch < sideChannels; ++ch)
            channels[(size_t) numChannels++] = audio.getChannelPointer ((size_t) (block.numChannels + (juce::uint32) ch));

        // Chunks never exceed what the ring holds beyond its B samples of look-behind, so a block
        // longer than the prepared maximum cannot overwrite unread output.
        const auto chunkLimit = juce::jmin (B, ringLength - B);

        for (int offset = 0; offset < n;)
        {
            const auto c = juce::jmin (n - offset, chunkLimit);

            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto* ringData = ring.getWritePointer (ch);
                const auto* in = channels[(size_t) ch] + offset;
                auto position = writePosition;

                for (int i = 0; i < c; ++i)
                {
                    ringData[position] = in[i];

                    if (++position == ringLength)
                        position = 0;
                }
            }

            writePosition = (writePosition + c) % ringLength;
            pending += c;

            if (pending >= B)
                processBlockAt (block, withSidechain, mainChannels, numChannels);

            for (int ch = 0; ch < numChannels; ++ch)
            {
                const auto* ringData = ring.getReadPointer (ch);
                auto* out = channels[(size_t) ch] + offset;
                auto position = readPosition;

                for (int i = 0; i < c; ++i)
                {
                    out[i] = ringData[position];

                    if (++position == ringLength)
                        position = 0;
                }
            }

            readPosition = (readPosition + c) % ringLength;
            offset += c;
        }
    }

    int getLatency() override { return B; }

    ProcessSpec spec {};
    juce::AudioBuffer<float> ring;
    juce::AudioBuffer<float> blockBuffer;
    int writePosition = B;
    int readPosition = 0;
    int blockPosition = B;
    int pending = 0;

private:
    /** Takes the B samples from blockPosition out of the ring, lets P process them and puts them
        back where they came from. */
    void processBlockAt (const ProcessBlock<float>& outer, bool withSidechain, int mainChannels, int numChannels)
    {
        const auto ringLength = ring.getNumSamples();

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* ringData = ring.getReadPointer (ch);
            auto* data = blockBuffer.getWritePointer (ch);
            auto position = blockPosition;

            for (int i = 0; i < B; ++i)
            {
                data[i] = ringData[position];

                if (++position == ringLength)
                    position = 0;
            }
        }

        {
            auto* const* buffers = blockBuffer.getArrayOfWritePointers();
            const juce::dsp::AudioBlock<float> main (buffers, (size_t) mainChannels, 0, (size_t) B);
            const auto sidechain = withSidechain && outer.sidechain.getNumChannels() > 0
                                       ? juce::dsp::AudioBlock<float> (buffers + mainChannels, (size_t) mainChannels, 0, (size_t) B)
                                       : ProcessBlock<float>::emptyBlock;

            ProcessBlock<float> inner (main, sidechain);
            P::process (inner);
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* ringData = ring.getWritePointer (ch);
            const auto* data = blockBuffer.getReadPointer (ch);
            auto position = blockPosition;

            for (int i = 0; i < B; ++i)
            {
                ringData[position] = data[i];

                if (++position == ringLength)
                    position = 0;
            }
        }

        blockPosition = (blockPosition + B) % ringLength;
        pending -= B;
    }
};

} // namespace la::dsp
