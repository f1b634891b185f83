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

    /** One tape stage's part of an analysis pass: the input's envelope, min (1, 128 |x|) followed
        with the attack and release coefficients, into envelopes; with an emphasis (null for
        style A), also x += filtered x amount in place. */
    struct Analysis
    {
        float* const* samples; // per channel, from the pass's first sample
        float* const* envelopes;
        float* envelopeStates;
        float attack, release;
        const Emphasis* emphasis;
    };

    /** An analysis pass of n samples: the envelope and the emphasis run in one loop, side by
        side. */
    void (*analyse) (const Analysis& analysis, int numChannels, int n);

    /** Two stages' analysis passes in one loop, their channels in the lanes of one vector: the
        emphasis filters' recursions, the longest of the chain, overlap. Each stage computes
        exactly what its own pass would. */
    void (*analyseTogether) (const Analysis& first, const Analysis& second, int numChannels, int n);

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
