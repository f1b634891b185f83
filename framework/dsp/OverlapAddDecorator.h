#pragma once

#include "framework/dsp/BlockSizeDecorator.h"
#include "framework/dsp/LambdaProcessor.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace la::dsp
{

/** Cuts the stream into frames of N samples, one every H samples, and hands each frame to P's
    process (the frame function). Unless told to analyse only, the processed frames are windowed
    again and overlap-added into the output, N samples late in all.

    The H-sample hops come from a BlockSizeDecorator registered as the node "OAF". */
template <typename P, int N, int H>
class OverlapAddDecorator : public P
{
    static_assert (N > 0 && H > 0 && H <= N, "a frame holds at least one hop");

public:
    template <typename... Args>
    explicit OverlapAddDecorator (Args&&... args)
        : P (std::forward<Args> (args)...),
          hopNode (P::state, "OAF", "OAF")
    {
        window.resize (N + 1);

        for (int i = 0; i < N; ++i)
        {
            const auto angle = (float) (2 * i) * juce::MathConstants<float>::pi * (1.0f / (float) N);
            window.set (i, (float) (0.5 - 0.5 * (double) std::cos (angle)));
        }

        window.set (N, 0.0f);

        hopNode.processFunction = [this] (ProcessBlock<float>& hop) { processHop (hop); };
    }

    void prepare (ProcessSpec newSpec) override
    {
        spec = newSpec;
        hopNode.prepare (spec);

        const auto channels = (int) spec.numChannels;
        history.setSize (channels, N);
        frame.setSize (channels, N);
        accumulator.setSize (channels, N);
        history.clear();
        frame.clear();
        accumulator.clear();

        auto inner = spec;
        inner.maximumBlockSize = (juce::uint32) N;
        P::prepare (inner);
    }

    void process (ProcessBlock<float>& block) override { hopNode.process (block); }

    int getLatency() override { return N; }

    ProcessSpec spec {};
    BlockSizeDecorator<LambdaProcessor, H> hopNode;
    juce::Array<float> window;
    float outputGain = 1.0f / 3.0f;
    juce::AudioBuffer<float> history;
    juce::AudioBuffer<float> frame;
    juce::AudioBuffer<float> accumulator;
    bool windowInput = true;
    bool windowOutput = true;
    bool analysisOnly = false;

private:
    /** One hop of H samples: shift it into the history, run the frame function on the last N
        samples and, unless analysing only, overlap-add the result into the hop's samples. */
    void processHop (ProcessBlock<float>& hop)
    {
        const auto hopSamples = juce::jmin ((int) hop.numSamples, H);
        const auto hopChannels = (int) hop.numChannels;

        for (int ch = 0; ch < juce::jmin (history.getNumChannels(), hopChannels); ++ch)
            juce::FloatVectorOperations::copy (history.getWritePointer (ch, N - H),
                                               hop.main.getChannelPointer ((size_t) ch), hopSamples);

        for (int ch = 0; ch < juce::jmin (frame.getNumChannels(), history.getNumChannels()); ++ch)
            juce::FloatVectorOperations::copy (frame.getWritePointer (ch), history.getReadPointer (ch), N);

        for (int ch = 0; ch < history.getNumChannels(); ++ch)
        {
            auto* data = history.getWritePointer (ch);
            std::copy (data + H, data + N, data);
        }

        if (windowInput)
            for (int ch = 0; ch < frame.getNumChannels(); ++ch)
                juce::FloatVectorOperations::multiply (frame.getWritePointer (ch), window.getRawDataPointer(), N);

        {
            const juce::dsp::AudioBlock<float> main (frame.getArrayOfWritePointers(), (size_t) frame.getNumChannels(), 0, (size_t) N);
            ProcessBlock<float> frameBlock (main, ProcessBlock<float>::emptyBlock);
            P::process (frameBlock);
        }

        if (analysisOnly)
            return;

        if (windowOutput)
            for (int ch = 0; ch < frame.getNumChannels(); ++ch)
                juce::FloatVectorOperations::multiply (frame.getWritePointer (ch), window.getRawDataPointer(), N);

        for (int ch = 0; ch < accumulator.getNumChannels(); ++ch)
            juce::FloatVectorOperations::add (accumulator.getWritePointer (ch), frame.getReadPointer (ch), N);

        for (int ch = 0; ch < juce::jmin (hopChannels, accumulator.getNumChannels()); ++ch)
            juce::FloatVectorOperations::copy (hop.main.getChannelPointer ((size_t) ch), accumulator.getReadPointer (ch), hopSamples);

        for (int ch = 0; ch < hopChannels; ++ch)
            juce::FloatVectorOperations::multiply (hop.main.getChannelPointer ((size_t) ch), outputGain, (int) hop.numSamples);

        for (int ch = 0; ch < accumulator.getNumChannels(); ++ch)
        {
            auto* data = accumulator.getWritePointer (ch);
            std::copy (data + H, data + N, data);
            juce::FloatVectorOperations::clear (data + N - H, H);
        }
    }
};

} // namespace la::dsp
