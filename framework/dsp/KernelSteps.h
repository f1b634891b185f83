#pragma once

#include "framework/dsp/SignalKernels.h"

#include <cmath>

/** Single steps of the recursive filters, for the kernel sources that fuse several of them into
    one loop. Always inlined, for the reason given in FastMath.h; each step computes exactly what
    the scalar code it stands for computes, operation by operation. */
namespace la::dsp::steps
{

/** One step of the peak envelope follower (juce::dsp::BallisticsFilter, peak). */
[[gnu::always_inline]] inline float follow (float input, float previous, float attack, float release) noexcept
{
    input = std::abs (input);
    const auto coefficient = input > previous ? attack : release;
    return input + coefficient * (previous - input);
}

/** The five stages of one channel of a ladder filter. */
struct LadderState
{
    float s0, s1, s2, s3, s4;
};

/** A ladder filter's settings, held in locals while a loop runs, and its step. */
struct Ladder
{
    [[gnu::always_inline]] explicit Ladder (const LadderSettings& settings) noexcept
        : A0 (settings.A[0]), A1 (settings.A[1]), A2 (settings.A[2]), A3 (settings.A[3]), A4 (settings.A[4]),
          comp (settings.comp), drive (settings.drive), drive2 (settings.drive2), gain (settings.gain), gain2 (settings.gain2),
          values (settings.tableValues), deltas (settings.tableDeltas), scaler (settings.tableScaler), offset (settings.tableOffset),
          minimum (settings.tableMin), maximum (settings.tableMax)
    {
    }

    /** The lookup table's saturator: the input limited to the table's range (as juce::jlimit
        does, NaN included, in two dependent steps instead of three), then linear interpolation
        between two points, with the points' difference read from a table of its own. */
    [[gnu::always_inline]] float saturate (float value) const noexcept
    {
        value = maximum < value ? maximum : value;
        value = value < minimum ? minimum : value;
        const auto index = scaler * value + offset;
        const auto i = static_cast<unsigned int> (index);
        const auto f = index - (float) i;
        return values[i] + f * deltas[i];
    }

    /** One sample of one channel: returns the filter's output and advances its stages. */
    [[gnu::always_inline]] float step (LadderState& s, float input, float a1, float b0, float b1, float resonance) const noexcept
    {
        const auto dx = gain * saturate (drive * input);
        const auto a = dx + resonance * -4.0f * (gain2 * saturate (drive2 * s.s4) - dx * comp);

        const auto b = b1 * s.s0 + a1 * s.s1 + b0 * a;
        const auto c = b1 * s.s1 + a1 * s.s2 + b0 * b;
        const auto d = b1 * s.s2 + a1 * s.s3 + b0 * c;
        const auto e = b1 * s.s3 + a1 * s.s4 + b0 * d;

        s = { a, b, c, d, e };
        return a * A0 + b * A1 + c * A2 + d * A3 + e * A4;
    }

    /** The stage coefficients of a sample from its smoothed cutoff transform a1. */
    struct Coefficients
    {
        float a1, b0, b1;
    };

    [[gnu::always_inline]] static Coefficients coefficients (float a1) noexcept
    {
        const auto g = a1 * -1.0f + 1.0f;
        return { a1, g * 0.76923076923f, g * 0.23076923076f };
    }

    float A0, A1, A2, A3, A4, comp, drive, drive2, gain, gain2;
    const float* values;
    const float* deltas;
    float scaler, offset, minimum, maximum;
};

} // namespace la::dsp::steps
