#pragma once

#include "framework/AudioProcessor.h"
#include "product/OrvaneAudioProcessor.h"

#include <functional>
#include <vector>

namespace orvane::test
{

/** A processor on the framework base whose chain records every block it is handed. */
class RecordingProcessor : public la::AudioProcessor
{
public:
    struct Call
    {
        std::vector<const float*> main;
        std::vector<const float*> sidechain;
        juce::uint32 numChannels = 0;
        juce::uint32 numSamples = 0;
        size_t sidechainSamples = 0;
        std::vector<const float*> withSidechain;
    };

    RecordingProcessor() : la::AudioProcessor (OrvaneAudioProcessor::generateLayout())
    {
        calls.reserve (64);
    }

    ~RecordingProcessor() override { stopTimer(); }

    void prepare (la::ProcessSpec newSpec) override
    {
        prepared = newSpec;

        if (onPrepare)
            onPrepare();
    }

    void process (la::ProcessBlock<float>& block) override
    {
        if (! recording || calls.size() == calls.capacity())
            return;

        Call call;
        call.numChannels = block.numChannels;
        call.numSamples = block.numSamples;
        call.sidechainSamples = block.sidechain.getNumSamples();

        for (size_t ch = 0; ch < block.main.getNumChannels(); ++ch)
            call.main.push_back (block.main.getChannelPointer (ch));

        for (size_t ch = 0; ch < block.sidechain.getNumChannels(); ++ch)
            call.sidechain.push_back (block.sidechain.getChannelPointer (ch));

        const auto all = block.getAudioWithSidechain();

        for (size_t ch = 0; ch < all.getNumChannels(); ++ch)
            call.withSidechain.push_back (all.getChannelPointer (ch));

        calls.push_back (std::move (call));
    }

    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }

    std::vector<juce::uint32> lengths() const
    {
        std::vector<juce::uint32> result;

        for (const auto& call : calls)
            result.push_back (call.numSamples);

        return result;
    }

    la::ProcessSpec prepared {};
    std::vector<Call> calls;
    bool recording = true;
    std::function<void()> onPrepare;
};

} // namespace orvane::test
