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

template <int style, Noise noise>
void shapeBlock (const float* in, const float* envelope, const double* draws, float* out, int n, double d, double fuzz)
{
    for (int i = 0; i < n; ++i)
    {
        auto x = in[i];

        if constexpr (noise == Noise::gated)
            x = (float) ((double) x + tape::noiseLevel ((double) envelope[i], draws[i], fuzz));
        else if constexpr (noise == Noise::full)
            x = (float) ((double) x + tape::noiseLevel (draws[i], fuzz));

        out[i] = (float) tape::shape<style> ((double) x, d);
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
