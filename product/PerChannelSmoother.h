#pragma once

#include "framework/dsp/Ramp.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

/** One linear smoother per channel with a common ramp length. */
struct PerChannelSmoother
{
    explicit PerChannelSmoother (float rampSecondsToUse = 0.05f) : rampSeconds (rampSecondsToUse) {}

    /** Resizes to the channel count (new channels start at 0) and ends every ramp at its target. */
    void prepare (double newSampleRate, size_t numChannels)
    {
        sampleRate = (float) newSampleRate;
        values.resize (numChannels);

        const auto steps = (int) std::floor ((double) rampSeconds * (double) sampleRate);

        for (auto& value : values)
            value.reset (steps);
    }

    void setTargetValue (float target) noexcept
    {
        for (auto& value : values)
            value.setTargetValue (target);
    }

    /** The channel's next n values, as n calls of getNextValue() return them. */
    void fill (size_t channel, float* out, int n) noexcept { la::dsp::fillRamp (values[channel], out, n); }

    /** The same for two channels at once. */
    void fill (size_t channel0, size_t channel1, float* out0, float* out1, int n) noexcept
    {
        la::dsp::fillRamps (values[channel0], values[channel1], out0, out1, n);
    }

    float sampleRate = 0.0f;
    float rampSeconds;
    std::vector<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>> values;
};
