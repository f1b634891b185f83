#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace la::dsp
{

/** Writes the next n values of a linear smoother, exactly as n calls of getNextValue() would
    return them, and leaves the smoother where those calls would. The ramp runs on a local copy,
    so that its value stays in a register instead of going to memory at every step. */
inline void fillRamp (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& smoother, float* out, int n) noexcept
{
    if (! smoother.isSmoothing())
    {
        const auto target = smoother.getTargetValue();

        for (int i = 0; i < n; ++i)
            out[i] = target;

        return;
    }

    auto ramp = smoother;

    for (int i = 0; i < n; ++i)
        out[i] = ramp.getNextValue();

    smoother = ramp;
}

/** The same for two smoothers side by side, so that their steps overlap in the processor. */
inline void fillRamps (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& smoother0,
                       juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& smoother1, float* out0, float* out1, int n) noexcept
{
    if (! smoother0.isSmoothing() || ! smoother1.isSmoothing())
    {
        fillRamp (smoother0, out0, n);
        fillRamp (smoother1, out1, n);
        return;
    }

    auto ramp0 = smoother0;
    auto ramp1 = smoother1;

    for (int i = 0; i < n; ++i)
    {
        out0[i] = ramp0.getNextValue();
        out1[i] = ramp1.getNextValue();
    }

    smoother0 = ramp0;
    smoother1 = ramp1;
}

} // namespace la::dsp
