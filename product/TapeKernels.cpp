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
    // Scales by 128 and caps at 1, so any level from 1/128 up reads as full scale. For example, x
    // = -0.004 gives 0.512, and x = 0.02 gives 2.56, which is capped to 1. A NaN fails the
    // comparison and so becomes 1.
    x = 128.0f * std::abs (x);
    return x < 1.0f ? x : 1.0f; // juce::jmin (1.0f, x)
}

// Handles one or two channels, with the count fixed at compile time. Each channel's pointers,
// follower value and ladder state are copied into locals so the loop works on them directly, and
// they are written back once after the loop. withEmphasis decides at compile time whether the
// ladder runs at all.
template <size_t numChannels, bool withEmphasis>
void analyseChannels (float* const* samples, float* const* envelopes, int n, float* envelopeStates, float attack, float release,
                      const TapeKernels::Emphasis* emphasis)
{
    float* x[numChannels];
    float* env[numChannels];
    float follower[numChannels];
    // This stays zero and unused unless withEmphasis is set, in which case it is loaded from the
    // caller's states below.
    la::dsp::steps::LadderState ladderState[numChannels] {};

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        x[ch] = samples[ch];
        env[ch] = envelopes[ch];
        follower[ch] = envelopeStates[ch];

        if constexpr (withEmphasis)
        {
            // The states hold five floats per channel. analyse has already offset emphasis->states
            // to this call's first channel, so the offset 5 * ch is relative to that channel.
            const auto* st = emphasis->states + 5 * ch;
            ladderState[ch] = { st[0], st[1], st[2], st[3], st[4] };
        }
    }

    if constexpr (withEmphasis)
    {
        // The ladder's settings are fixed for the whole pass; only cutoff and resonance change
        // from sample to sample.
        const la::dsp::steps::Ladder ladder (*emphasis->settings);
        const auto amount = emphasis->amount;

        for (int i = 0; i < n; ++i)
        {
            // The coefficients are computed once per sample and shared by every channel, because
            // cutoff is per sample, not per channel.
            const auto k = la::dsp::steps::Ladder::coefficients (emphasis->cutoff[i]);
            const auto resonance = emphasis->resonance[i];

            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                const auto input = x[ch][i];
                // The follower reads the input before emphasis is added, so the envelope tracks
                // the unfiltered signal. For the same reason, input is taken before x[ch][i] is
                // overwritten.
                follower[ch] = la::dsp::steps::follow (envelopeInput (input), follower[ch], attack, release);
                env[ch][i] = follower[ch];
                x[ch][i] = input + ladder.step (ladderState[ch], input, k.a1, k.b0, k.b1, resonance) * amount;
            }
        }

        // The ladder states are written back so that the next pass continues the filter's
        // recursion without a jump.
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

    // Stores each follower so the next pass resumes from the last sample's envelope.
    for (size_t ch = 0; ch < numChannels; ++ch)
        envelopeStates[ch] = follower[ch];
}

// Makes the emphasis choice once per call, so that no sample loop contains the test.
template <size_t numChannels>
void analyseWith (float* const* samples, float* const* envelopes, int n, float* envelopeStates, float attack, float release,
                  const TapeKernels::Emphasis* emphasis)
{
    if (emphasis != nullptr)
        analyseChannels<numChannels, true> (samples, envelopes, n, envelopeStates, attack, release, emphasis);
    else
        analyseChannels<numChannels, false> (samples, envelopes, n, envelopeStates, attack, release, emphasis);
}

// Splits the channels into pairs. With three channels, for example, ch = 0 runs channels 0 and 1
// through analyseWith<2>, and ch = 2 runs channel 2 through analyseWith<1>. With zero channels
// nothing runs.
void analyse (const TapeKernels::Analysis& analysis, int numChannels, int n)
{
    // channels in pairs; the emphasis filter's smoothed values are per sample, shared by all
    for (int ch = 0; ch < numChannels; ch += 2)
    {
        TapeKernels::Emphasis part;
        const TapeKernels::Emphasis* channelEmphasis = nullptr;

        if (analysis.emphasis != nullptr)
        {
            // This is a copy so that only states is re-pointed. cutoff, resonance and amount stay
            // shared by all pairs.
            part = *analysis.emphasis;
            part.states = analysis.emphasis->states + 5 * ch;
            channelEmphasis = &part;
        }

        const auto pair = ch + 1 < numChannels;
        (pair ? analyseWith<2> : analyseWith<1>) (analysis.samples + ch, analysis.envelopes + ch, n, analysis.envelopeStates + ch,
                                                  analysis.attack, analysis.release, channelEmphasis);
    }
}

//==============================================================================
// Two stages in the lanes of one vector

typedef float Lanes __attribute__ ((vector_size (16)));
typedef int IntLanes __attribute__ ((vector_size (16)));

// Puts the first stage's value in lanes 0 and 1 and the second's in lanes 2 and 3.
[[gnu::always_inline]] inline Lanes lanes (float first, float second) noexcept
{
    return Lanes { first, first, second, second };
}

[[gnu::always_inline]] inline Lanes absolute (Lanes x) noexcept
{
    // A cast between vector types of the same size reinterprets the bits, so the mask acts on the
    // float's bit pattern.
    return (Lanes) ((IntLanes) x & 0x7fffffff); // std::abs: the sign bit cleared
}

/** The ladder filter of Ladder::step with one stage's settings in the first two lanes and the
    other's in the last two. */
struct LadderLanes
{
    // Copies each scalar setting into both lanes of its stage. The table pointers stay per stage,
    // because lanes 0 and 1 index the first stage's table and lanes 2 and 3 the second's.
    LadderLanes (const la::dsp::LadderSettings& first, const la::dsp::LadderSettings& second) noexcept
        : A0 (lanes (first.A[0], second.A[0])), A1 (lanes (first.A[1], second.A[1])), A2 (lanes (first.A[2], second.A[2])),
          A3 (lanes (first.A[3], second.A[3])), A4 (lanes (first.A[4], second.A[4])), comp (lanes (first.comp, second.comp)),
          drive (lanes (first.drive, second.drive)), drive2 (lanes (first.drive2, second.drive2)), gain (lanes (first.gain, second.gain)),
          gain2 (lanes (first.gain2, second.gain2)), scaler (lanes (first.tableScaler, second.tableScaler)),
          offset (lanes (first.tableOffset, second.tableOffset)), minimum (lanes (first.tableMin, second.tableMin)),
          maximum (lanes (first.tableMax, second.tableMax)), values { first.tableValues, second.tableValues },
          deltas { first.tableDeltas, second.tableDeltas }
    {
    }

    // The value is clamped to the settings' table limits, mapped to a table position, then
    // linearly interpolated. For example, a position of 10.25 gives values[10] + 0.25 *
    // deltas[10].
    [[gnu::always_inline]] Lanes saturate (Lanes value) const noexcept
    {
        value = maximum < value ? maximum : value;
        value = value < minimum ? minimum : value;
        const auto index = scaler * value + offset;
        const auto i = __builtin_convertvector(index, IntLanes); // toward zero, as the cast to unsigned
        const auto f = index - __builtin_convertvector(i, Lanes);
        // Gathers each lane's entry from its own stage's table.
        const Lanes x0 { values[0][i[0]], values[0][i[1]], values[1][i[2]], values[1][i[3]] };
        const Lanes delta { deltas[0][i[0]], deltas[0][i[1]], deltas[1][i[2]], deltas[1][i[3]] };
        return x0 + f * delta;
    }

    Lanes A0, A1, A2, A3, A4, comp, drive, drive2, gain, gain2, scaler, offset, minimum, maximum;
    const float* values[2];
    const float* deltas[2];
};

/** Lane l reads and writes channel l % numChannels of the first stage for l < 2, of the second
    otherwise (in mono the second lane of each pair repeats the first and is not stored). */
template <int numChannels, bool withEmphasis>
void analyseLanes (const TapeKernels::Analysis& first, const TapeKernels::Analysis& second, int n)
{
    // In mono, other is 0, so lanes 1 and 3 repeat lanes 0 and 2 and produce the same values.
    constexpr int other = numChannels - 1;
    float* x[4] = { first.samples[0], first.samples[other], second.samples[0], second.samples[other] };
    float* env[4] = { first.envelopes[0], first.envelopes[other], second.envelopes[0], second.envelopes[other] };

    auto follower = Lanes { first.envelopeStates[0], first.envelopeStates[other], second.envelopeStates[0], second.envelopeStates[other] };
    const auto attack = lanes (first.attack, second.attack);
    const auto release = lanes (first.release, second.release);

    // In mono only lanes 0 and 2 are written, since lanes 1 and 3 point at the same channels and
    // hold the same values.
    const auto store = [&] (float* const* to, int i, Lanes v) {
        to[0][i] = v[0];
        to[2][i] = v[2];

        if constexpr (numChannels == 2)
        {
            to[1][i] = v[1];
            to[3][i] = v[3];
        }
    };

    // the envelope: envelopeInput, then steps::follow
    const auto follow = [&] (Lanes input, int i) {
        // Computes the same 128 |x| capped at 1 as envelopeInput, on all four lanes at once.
        auto e = 128.0f * absolute (input);
        e = e < 1.0f ? e : 1.0f;
        e = absolute (e);
        // The comparison mask picks attack or release separately in each lane. For example, with
        // follower 0.2, e 0.6 and attack 0.9, the result is 0.6 + 0.9 * (0.2 - 0.6) = 0.24.
        follower = e + (e > follower ? attack : release) * (follower - e);
        store (env, i, follower);
    };

    if constexpr (withEmphasis)
    {
        const auto& a = *first.emphasis;
        const auto& b = *second.emphasis;
        const LadderLanes ladder (*a.settings, *b.settings);
        const auto amount = lanes (a.amount, b.amount);
        // This is the state of each stage's last channel. In mono it is the same as the first
        // channel's.
        const float* stA = a.states + 5 * other;
        const float* stB = b.states + 5 * other;
        Lanes s[5];

        for (int k = 0; k < 5; ++k)
            s[k] = Lanes { a.states[k], stA[k], b.states[k], stB[k] };

        for (int i = 0; i < n; ++i)
        {
            const Lanes input { x[0][i], x[1][i], x[2][i], x[3][i] };
            follow (input, i);

            // The cutoff array holds a1 directly. Because b0 + b1 = 1 - a1, each one-pole stage
            // settles at its input for a constant signal: s = b1 s' + a1 s + b0 s' gives s = s'.
            const auto a1 = lanes (a.cutoff[i], b.cutoff[i]);
            const auto resonance = lanes (a.resonance[i], b.resonance[i]);
            const auto g = a1 * -1.0f + 1.0f;
            const auto b0 = g * 0.76923076923f;
            const auto b1 = g * 0.23076923076f;

            // The drive is applied, the result saturated through the table, then scaled by gain.
            const auto dx = ladder.gain * ladder.saturate (ladder.drive * input);
            // The feedback is the saturated last stage from the previous sample, less comp times
            // the driven input, scaled by -4 times the resonance.
            const auto s0 = dx + resonance * -4.0f * (ladder.gain2 * ladder.saturate (ladder.drive2 * s[4]) - dx * ladder.comp);
            // Each stage combines the previous stage's old and new values. s[] is overwritten only
            // after all four are computed, because every line needs the old values.
            const auto s1 = b1 * s[0] + a1 * s[1] + b0 * s0;
            const auto s2 = b1 * s[1] + a1 * s[2] + b0 * s1;
            const auto s3 = b1 * s[2] + a1 * s[3] + b0 * s2;
            const auto s4 = b1 * s[3] + a1 * s[4] + b0 * s3;
            s[0] = s0;
            s[1] = s1;
            s[2] = s2;
            s[3] = s3;
            s[4] = s4;

            // The A weights mix the five stage values into the filter's output.
            const auto y = s0 * ladder.A0 + s1 * ladder.A1 + s2 * ladder.A2 + s3 * ladder.A3 + s4 * ladder.A4;
            store (x, i, input + y * amount);
        }

        // The first channel's state is at offset 0 and the second channel's at offset 5, matching
        // the scalar loop's layout.
        for (int k = 0; k < 5; ++k)
        {
            a.states[k] = s[k][0];
            b.states[k] = s[k][2];

            if constexpr (numChannels == 2)
            {
                a.states[5 + k] = s[k][1];
                b.states[5 + k] = s[k][3];
            }
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
            follow (Lanes { x[0][i], x[1][i], x[2][i], x[3][i] }, i);
    }

    // Writes back only the lanes of real channels; mono's duplicate lanes are dropped.
    first.envelopeStates[0] = follower[0];
    second.envelopeStates[0] = follower[2];

    if constexpr (numChannels == 2)
    {
        first.envelopeStates[1] = follower[1];
        second.envelopeStates[1] = follower[3];
    }
}

// Uses the vector loop only when each stage has one or two channels and both stages agree on
// emphasis, because one template must serve both. Any other case, for example three channels, runs
// two ordinary passes.
void analyseTogether (const TapeKernels::Analysis& first, const TapeKernels::Analysis& second, int numChannels, int n)
{
    const bool emphasis = first.emphasis != nullptr;

    if (numChannels < 1 || numChannels > 2 || emphasis != (second.emphasis != nullptr))
    {
        analyse (first, numChannels, n);
        analyse (second, numChannels, n);
    }
    else if (numChannels == 2)
    {
        (emphasis ? analyseLanes<2, true> : analyseLanes<2, false>) (first, second, n);
    }
    else
    {
        (emphasis ? analyseLanes<1, true> : analyseLanes<1, false>) (first, second, n);
    }
}

// The scratch is one float and two double arrays of this length, 1280 bytes in all.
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
        // For example, n = 150 gives passes of 64, 64 and 22 samples.
        const auto length = n - start < pass ? n - start : pass;
        const float* x = in + start;

        if constexpr (noise != Noise::none)
        {
            for (int i = 0; i < length; ++i)
            {
                // With gated noise, the level also depends on the sample's envelope. Full noise
                // leaves the envelope out.
                if constexpr (noise == Noise::gated)
                    noisy[i] = (float) ((double) x[i] + tape::noiseLevel ((double) envelope[start + i], draws[start + i], fuzz));
                else
                    noisy[i] = (float) ((double) x[i] + tape::noiseLevel (draws[start + i], fuzz));
            }

            // The later passes read the noisy copy. Without noise they read the input directly,
            // and no scratch is written.
            x = noisy;
        }

        // Pass one computes the first tanh term's e^2a - 1 for the whole pass before anything
        // depends on it.
        for (int i = 0; i < length; ++i)
            m1[i] = la::dsp::tanhExpm1 (Shaper::argument ((double) x[i], d));

        if constexpr (Shaper::twoTerms)
            for (int i = 0; i < length; ++i)
                m2[i] = la::dsp::tanhExpm1 (Shaper::secondArgument ((double) x[i]));

        for (int i = 0; i < length; ++i)
        {
            // This stays 0 for shapers with a single tanh term.
            auto tanh2 = 0.0;

            if constexpr (Shaper::twoTerms)
                tanh2 = la::dsp::tanhFromExpm1 (m2[i]);

            // Writes to out at the pass's offset. in is read only by the passes above.
            out[start + i] = (float) Shaper::result ((double) x[i], d, la::dsp::tanhFromExpm1 (m1[i]), tanh2);
        }
    }
}

// Turns the run-time noise kind into a template argument once per call. An unlisted value is
// treated as none.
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

// Turns the run-time style into a template argument. Any unlisted style runs style D.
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

// Adds the absolute level, so this noise only moves samples upward. Noise::none leaves samples
// unchanged.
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

// For example, v = 0.5 with span 1762 gives a delay of 882 samples. Each element is read before it
// is written at the same index, so v and delays may be the same buffer, as finish uses them.
void wowDelays (const float* v, float* delays, int n, float span)
{
    for (int i = 0; i < n; ++i)
        delays[i] = 1.0f + v[i] * span;
}
} // namespace

// A const object at namespace scope would otherwise have internal linkage. The extern declaration
// lets each level's table be reached from outside this file.
extern const TapeKernels LA_KERNEL_NAME (tapeKernels);
// Aggregate initialisation is positional, so this order must match the member order of
// TapeKernels.
const TapeKernels LA_KERNEL_NAME (tapeKernels) { analyse, analyseTogether, shape, addNoise, wowDelays };

#if ORVANE_KERNEL_LEVEL == 0
// Only the level-0 build defines the accessor. It returns the table LA_KERNEL_PICK selects for the
// active level.
const TapeKernels& tapeKernels() noexcept
{
    LA_KERNEL_PICK (TapeKernels, tapeKernels);
}
#endif
