#pragma once

#include "framework/dsp/SignalKernels.h"

/** The tape stage's per-sample loops. The table is built once for each instruction-set level
    (see framework/dsp/Simd.h); every level computes the same results bit for bit. */
struct TapeKernels
{
    /** Fuzz noise added to a sample: none, gated by the input's envelope, or at the full level. */
    enum class Noise
    {
        none,
        gated,
        full
    };

    /** The emphasis filter of a pass: a ladder filter whose output, times amount, is added to
        the input. */
    struct Emphasis
    {
        const la::dsp::LadderSettings* settings;
        float* states;          // five per channel
        const float* cutoff;    // per sample
        const float* resonance; // per sample
        float amount;
    };

    /** The input's envelope: min (1, 128 |x|), followed with the attack and release
        coefficients, into envelopes; with an emphasis (null for style A), also x += filtered x
        amount in place. Both recursions run in one loop, side by side. */
    void (*analyse) (float* const* samples, float* const* envelopes, int numChannels, int n, float* envelopeStates, float attack,
                     float release, const Emphasis* emphasis);

    /** out = the style's shaper of (x + noise), in double precision, rounded to float. */
    void (*shape) (int style, Noise noise, const float* in, const float* envelope, const double* draws, float* out, int n,
                   double drive, double fuzz);

    /** Style C's noise after the line: samples += |noise level|. */
    void (*addNoise) (Noise noise, float* samples, const float* envelope, const double* draws, int n, double fuzz);

    /** The wow line's delays: 1 + v x span samples. */
    void (*wowDelays) (const float* v, float* delays, int n, float span);
};

/** The kernels of the active level. */
const TapeKernels& tapeKernels() noexcept;
