// The tape stage's per-sample loops, built once per instruction-set level
// (framework/dsp/KernelBuild.h). Each loop has a version per style and noise kind, so that no
// choice is made inside a loop and the double-precision arithmetic vectorises.

#include "product/TapeKernels.h"

#include "framework/dsp/KernelBuild.h"
#include "framework/dsp/KernelSteps.h"
#include "product/TapeShapers.h"

#if ORVANE_KERNEL_LEVEL == 0
#include "framework/dsp/Simd.h"
#endif

#include <cmath>
#include <cstddef>

namespace
{
using Noise = TapeKernels::Noise;

/** The envelope's input: full scale at 1/128. */
[[gnu::always_inline]] inline float envelopeInput (float x) noexcept
{
    x = 128.0f * std::abs (x);
    return x < 1.0f ? x : 1.0f; // juce::jmin (1.0f, x)
}

template <size_t numChannels, bool withEmphasis>
void analyseChannels (float* const* samples, float* const* envelopes, int n, float* envelopeStates, float attack, float release,
                      const TapeKernels::Emphasis* emphasis)
{
    float* x[numChannels];
    float* env[numChannels];
    float follower[numChannels];
    la::dsp::steps::LadderState ladderState[numChannels] {};

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        x[ch] = samples[ch];
        env[ch] = envelopes[ch];
        follower[ch] = envelopeStates[ch];

        if constexpr (withEmphasis)
        {
            const auto* st = emphasis->states + 5 * ch;
            ladderState[ch] = { st[0], st[1], st[2], st[3], st[4] };
        }
    }

    if constexpr (withEmphasis)
    {
        const la::dsp::steps::Ladder ladder (*emphasis->settings);
        const auto amount = emphasis->amount;

        for (int i = 0; i < n; ++i)
        {
            const auto k = la::dsp::steps::Ladder::coefficients (emphasis->cutoff[i]);
            const auto resonance = emphasis->resonance[i];

            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                const auto input = x[ch][i];
                follower[ch] = la::dsp::steps::follow (envelopeInput (input), follower[ch], attack, release);
                env[ch][i] = follower[ch];
                x[ch][i] = input + ladder.step (ladderState[ch], input, k.a1, k.b0, k.b1, resonance) * amount;
            }
        }

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            auto* st = emphasis->states + 5 * ch;
            st[0] = ladderState[ch].s0;
            st[1] = ladderState[ch].s1;
            st[2] = ladderState[ch].s2;
            st[3] = ladderState[ch].s3;
            st[4] = ladderState[ch].s4;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                follower[ch] = la::dsp::steps::follow (envelopeInput (x[ch][i]), follower[ch], attack, release);
                env[ch][i] = follower[ch];
            }
    }

    for (size_t ch = 0; ch < numChannels; ++ch)
        envelopeStates[ch] = follower[ch];
}

template <size_t numChannels>
void analyseWith (float* const* samples, float* const* envelopes, int n, float* envelopeStates, float attack, float release,
                  const TapeKernels::Emphasis* emphasis)
{
    if (emphasis != nullptr)
        analyseChannels<numChannels, true> (samples, envelopes, n, envelopeStates, attack, release, emphasis);
    else
        analyseChannels<numChannels, false> (samples, envelopes, n, envelopeStates, attack, release, emphasis);
}

void analyse (float* const* samples, float* const* envelopes, int numChannels, int n, float* envelopeStates, float attack, float release,
              const TapeKernels::Emphasis* emphasis)
{
    // channels in pairs; the emphasis filter's smoothed values are per sample, shared by all
    for (int ch = 0; ch < numChannels; ch += 2)
    {
        TapeKernels::Emphasis part;
        const TapeKernels::Emphasis* channelEmphasis = nullptr;

        if (emphasis != nullptr)
        {
            part = *emphasis;
            part.states = emphasis->states + 5 * ch;
            channelEmphasis = &part;
        }

        if (ch + 1 < numChannels)
            analyseWith<2> (samples + ch, envelopes + ch, n, envelopeStates + ch, attack, release, channelEmphasis);
        else
            analyseWith<1> (samples + ch, envelopes + ch, n, envelopeStates + ch, attack, release, channelEmphasis);
    }
}

constexpr int pass = 64; // samples per pass of the split loops, whose scratch lives on the stack

/** Noise and shaper in separate passes, the shaper itself in two: the tanh terms' e^2a - 1, then
    the rest. Each pass keeps a sample's chain of dependent operations short, so that the
    processor overlaps many samples; the values handed from pass to pass are exactly the
    intermediate values of the one-pass formula (the noisy input is rounded to float in it too). */
template <int style, Noise noise>
void shapeBlock (const float* in, const float* envelope, const double* draws, float* out, int n, double d, double fuzz)
{
    using Shaper = tape::Shaper<style>;
    float noisy[pass];
    double m1[pass], m2[pass];

    for (int start = 0; start < n; start += pass)
    {
        const auto length = n - start < pass ? n - start : pass;
        const float* x = in + start;

        if constexpr (noise != Noise::none)
        {
            for (int i = 0; i < length; ++i)
            {
                if constexpr (noise == Noise::gated)
                    noisy[i] = (float) ((double) x[i] + tape::noiseLevel ((double) envelope[start + i], draws[start + i], fuzz));
                else
                    noisy[i] = (float) ((double) x[i] + tape::noiseLevel (draws[start + i], fuzz));
            }

            x = noisy;
        }

        for (int i = 0; i < length; ++i)
            m1[i] = la::dsp::tanhExpm1 (Shaper::argument ((double) x[i], d));

        if constexpr (Shaper::twoTerms)
            for (int i = 0; i < length; ++i)
                m2[i] = la::dsp::tanhExpm1 (Shaper::secondArgument ((double) x[i]));

        for (int i = 0; i < length; ++i)
        {
            auto tanh2 = 0.0;

            if constexpr (Shaper::twoTerms)
                tanh2 = la::dsp::tanhFromExpm1 (m2[i]);

            out[start + i] = (float) Shaper::result ((double) x[i], d, la::dsp::tanhFromExpm1 (m1[i]), tanh2);
        }
    }
}

template <int style>
void shapeStyle (Noise noise, const float* in, const float* envelope, const double* draws, float* out, int n, double d, double fuzz)
{
    switch (noise)
    {
        case Noise::gated: shapeBlock<style, Noise::gated> (in, envelope, draws, out, n, d, fuzz); break;
        case Noise::full: shapeBlock<style, Noise::full> (in, envelope, draws, out, n, d, fuzz); break;
        case Noise::none:
        default: shapeBlock<style, Noise::none> (in, envelope, draws, out, n, d, fuzz); break;
    }
}

void shape (int style, Noise noise, const float* in, const float* envelope, const double* draws, float* out, int n, double d,
            double fuzz)
{
    switch (style)
    {
        case tape::styleA: shapeStyle<tape::styleA> (noise, in, envelope, draws, out, n, d, fuzz); break;
        case tape::styleB: shapeStyle<tape::styleB> (noise, in, envelope, draws, out, n, d, fuzz); break;
        case tape::styleC: shapeStyle<tape::styleC> (noise, in, envelope, draws, out, n, d, fuzz); break;
        case tape::styleD:
        default: shapeStyle<tape::styleD> (noise, in, envelope, draws, out, n, d, fuzz); break;
    }
}

void addNoise (Noise noise, float* samples, const float* envelope, const double* draws, int n, double fuzz)
{
    if (noise == Noise::gated)
    {
        for (int i = 0; i < n; ++i)
            samples[i] = (float) ((double) samples[i] + std::abs (tape::noiseLevel ((double) envelope[i], draws[i], fuzz)));
    }
    else if (noise == Noise::full)
    {
        for (int i = 0; i < n; ++i)
            samples[i] = (float) ((double) samples[i] + std::abs (tape::noiseLevel (draws[i], fuzz)));
    }
}

void wowDelays (const float* v, float* delays, int n, float span)
{
    for (int i = 0; i < n; ++i)
        delays[i] = 1.0f + v[i] * span;
}
} // namespace

extern const TapeKernels LA_KERNEL_NAME (tapeKernels);
const TapeKernels LA_KERNEL_NAME (tapeKernels) { analyse, shape, addNoise, wowDelays };

#if ORVANE_KERNEL_LEVEL == 0
const TapeKernels& tapeKernels() noexcept
{
    LA_KERNEL_PICK (TapeKernels, tapeKernels);
}
#endif
