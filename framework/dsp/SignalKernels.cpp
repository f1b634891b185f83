// The framework's per-sample loops, built once per instruction-set level (KernelBuild.h). The
// arithmetic is written out in exactly the order of the scalar code it replaces, and the compiler
// may neither fuse nor reorder it; what changes between levels is only how many samples one
// instruction handles. Loops that carry a recursion keep it in locals, so that the compiler need
// not store it to memory at every sample for fear that an output buffer overlaps it.

#include "framework/dsp/SignalKernels.h"

#include "framework/dsp/KernelBuild.h"
#include "framework/dsp/KernelSteps.h"
#include "framework/dsp/RandomJump.h"

#if ORVANE_KERNEL_LEVEL == 0
#include "framework/dsp/Simd.h"
#endif

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace la::dsp
{
namespace
{
constexpr int pass = 64; // samples per pass of the loops that first compute into a scratch on the stack

template <typename T>
[[gnu::always_inline]] inline T smaller (T a, T b) noexcept
{
    return a < b ? a : b;
}

//==============================================================================
// Lagrange delay line

/** Per sample of a pass: the whole part of the delay and the third-order coefficients, as
    LagrangeDelayLine computes them for a read. */
struct LagrangeTaps
{
    int whole[pass], position[pass], firstTap[pass];
    float c1[pass], c2[pass], c3[pass], c4[pass], fraction[pass];

    void compute (const float* delays, float maxDelay, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            // limited to 0 .. maxDelay, NaN to 0
            const auto raw = delays[i];
            auto d = raw < maxDelay ? raw : maxDelay;
            d = raw >= 0.0f ? d : 0.0f;

            // from one sample on, one sample of the whole delay moves into the fraction (adding
            // 0 to the fraction, which is never -0, leaves it as it is; a choice between two
            // types would keep the loop from vectorising)
            auto w = static_cast<int> (d);
            auto f = d - (float) w;
            const int shift = w >= 1 ? 1 : 0;
            f = f + (float) shift;
            w = w - shift;

            const auto d1 = f - 1.f;
            const auto d2 = f - 2.f;
            const auto d3 = f - 3.f;

            c1[i] = -d1 * d2 * d3 / 6.f;
            c2[i] = d2 * d3 * 0.5f;
            c3[i] = -d1 * d3 * 0.5f;
            c4[i] = d1 * d2 / 6.f;
            fraction[i] = f;
            whole[i] = w;
        }
    }

    /** The ring positions of the pass's samples, counting down from pos, and the indices of
        their first taps, for a ring of at least `pass` samples. */
    void locate (int pos, int size, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            auto p = pos - i;
            p = p < 0 ? p + size : p;
            auto tap = p + whole[i];
            tap = tap >= size ? tap - size : tap;
            position[i] = p;
            firstTap[i] = tap;
        }
    }

    /** True when every delay of the pass is the same (then one set of taps serves them all). */
    static bool allEqual (const float* values, int n) noexcept
    {
        const auto first = values[0];
        int differ = 0;

        for (int i = 0; i < n; ++i)
            differ |= values[i] != first ? 1 : 0;

        return differ == 0;
    }

    [[gnu::always_inline]] float read (const float* ring, int index, int i) const noexcept
    {
        const auto* s = ring + index;
        return s[0] * c1[i] + fraction[i] * (s[1] * c2[i] + s[2] * c3[i] + s[3] * c4[i]);
    }
};

[[gnu::always_inline]] inline int previousPosition (int pos, int size) noexcept
{
    return pos == 0 ? size - 1 : pos - 1;
}

/** Reads at one delay for a whole pass: the taps move through the ring one sample at a time, so
    wherever neither the read position nor the tap index wraps, the reads are plain vector loads. */
void readAtOneDelay (const LineChannel& line, int& pos, const LagrangeTaps& taps, float* out, int n) noexcept
{
    const auto whole = taps.whole[0];
    const auto c1 = taps.c1[0], c2 = taps.c2[0], c3 = taps.c3[0], c4 = taps.c4[0], f = taps.fraction[0];

    for (int i = 0; i < n;)
    {
        auto index = pos + whole;
        index = index >= line.size ? index - line.size : index;

        // samples until the read position or the index passes 0
        const auto stretch = smaller (n - i, smaller (pos, index) + 1);
        const auto* taps0 = line.samples + index;

        for (int j = 0; j < stretch; ++j)
        {
            const auto* s = taps0 - j;
            out[i + j] = s[0] * c1 + f * (s[1] * c2 + s[2] * c3 + s[3] * c4);
        }

        i += stretch;
        pos -= stretch;
        pos = pos < 0 ? line.size - 1 : pos;
    }
}

void lagrangeRead (LineChannel& line, const float* delays, float maxDelay, float* out, int n)
{
    LagrangeTaps taps;
    auto pos = line.readPos;

    for (int start = 0; start < n; start += pass)
    {
        const auto length = smaller (pass, n - start);

        if (LagrangeTaps::allEqual (delays + start, length))
        {
            taps.compute (delays + start, maxDelay, 1);
            readAtOneDelay (line, pos, taps, out + start, length);
            continue;
        }

        taps.compute (delays + start, maxDelay, length);

        for (int i = 0; i < length; ++i)
        {
            auto index = pos + taps.whole[i];
            index = index >= line.size ? index - line.size : index;
            out[start + i] = taps.read (line.samples, index, i);
            pos = previousPosition (pos, line.size);
        }
    }

    line.readPos = pos;
}

[[gnu::always_inline]] inline void writeSample (LineChannel& line, int& pos, float sample) noexcept
{
    line.samples[pos] = sample;

    if (pos < 3)
        line.samples[pos + line.size] = sample;

    pos = previousPosition (pos, line.size);
}

void lagrangeWrite (LineChannel& line, const float* in, int n)
{
    auto pos = line.writePos;

    while (n > 0)
    {
        // positions pos, pos - 1, .. down to at most 0
        const auto stretch = smaller (n, pos + 1);
        auto* end = line.samples + pos;

        for (int j = 0; j < stretch; ++j)
            end[-j] = in[j];

        // the ring's first three samples are mirrored behind its end
        for (auto q = pos - stretch + 1; q < 3 && q <= pos; ++q)
            line.samples[q + line.size] = line.samples[q];

        in += stretch;
        n -= stretch;
        pos -= stretch;
        pos = pos < 0 ? line.size - 1 : pos;
    }

    line.writePos = pos;
}

/** Per sample of each line a read, then the write of the smoothed input. */
template <size_t numLines>
void readWriteSmoothed (LineChannel* const (&lines)[numLines], const float* const (&delays)[numLines], float maxDelay,
                        const float* const (&in)[numLines], float* const (&out)[numLines], int n, float* const (&states)[numLines],
                        float coefficient)
{
    LagrangeTaps taps[numLines];
    float s[numLines];
    int readPos[numLines], writePos[numLines];
    bool together = true; // reads and writes at the same positions, in a ring longer than a pass

    for (size_t l = 0; l < numLines; ++l)
    {
        s[l] = *states[l];
        readPos[l] = lines[l]->readPos;
        writePos[l] = lines[l]->writePos;
        together = together && readPos[l] == writePos[l] && lines[l]->size >= pass;
    }

    for (int start = 0; start < n; start += pass)
    {
        const auto length = smaller (pass, n - start);

        for (size_t l = 0; l < numLines; ++l)
        {
            taps[l].compute (delays[l] + start, maxDelay, length);

            if (together)
                taps[l].locate (readPos[l], lines[l]->size, length);
        }

        if (together)
        {
            // positions and tap indices come from the pass's vector loop
            for (int i = 0; i < length; ++i)
                for (size_t l = 0; l < numLines; ++l)
                {
                    const auto x = in[l][start + i];
                    s[l] = (s[l] - x) * coefficient + x;
                    out[l][start + i] = taps[l].read (lines[l]->samples, taps[l].firstTap[i], i);

                    const auto position = taps[l].position[i];
                    lines[l]->samples[position] = s[l];

                    if (position < 3)
                        lines[l]->samples[position + lines[l]->size] = s[l];
                }

            for (size_t l = 0; l < numLines; ++l)
                readPos[l] = writePos[l] = previousPosition (taps[l].position[length - 1], lines[l]->size);
        }
        else
        {
            for (int i = 0; i < length; ++i)
                for (size_t l = 0; l < numLines; ++l)
                {
                    const auto x = in[l][start + i];
                    s[l] = (s[l] - x) * coefficient + x;

                    auto index = readPos[l] + taps[l].whole[i];
                    index = index >= lines[l]->size ? index - lines[l]->size : index;
                    out[l][start + i] = taps[l].read (lines[l]->samples, index, i);
                    readPos[l] = previousPosition (readPos[l], lines[l]->size);

                    writeSample (*lines[l], writePos[l], s[l]);
                }
        }
    }

    for (size_t l = 0; l < numLines; ++l)
    {
        *states[l] = s[l];
        lines[l]->readPos = readPos[l];
        lines[l]->writePos = writePos[l];
    }
}

void lagrangeReadWriteSmoothed (LineChannel& line, const float* delays, float maxDelay, const float* in, float* out, int n,
                                float& state, float coefficient)
{
    readWriteSmoothed<1> ({ &line }, { delays }, maxDelay, { in }, { out }, n, { &state }, coefficient);
}

void lagrangeReadWriteSmoothedPair (LineChannel& line0, LineChannel& line1, const float* delays0, const float* delays1, float maxDelay,
                                    const float* in0, const float* in1, float* out0, float* out1, int n, float& state0, float& state1,
                                    float coefficient)
{
    readWriteSmoothed<2> ({ &line0, &line1 }, { delays0, delays1 }, maxDelay, { in0, in1 }, { out0, out1 }, n, { &state0, &state1 },
                          coefficient);
}

//==============================================================================
// Envelope follower and limiter

void follow (const float* in, float* out, int n, float& state, float attack, float release)
{
    auto previous = state;

    for (int i = 0; i < n; ++i)
    {
        previous = steps::follow (in[i], previous, attack, release);
        out[i] = previous;
    }

    state = previous;
}

void followPair (const float* in0, const float* in1, float* out0, float* out1, int n, float& state0, float& state1, float attack,
                 float release)
{
    auto previous0 = state0;
    auto previous1 = state1;

    for (int i = 0; i < n; ++i)
    {
        previous0 = steps::follow (in0[i], previous0, attack, release);
        previous1 = steps::follow (in1[i], previous1, attack, release);
        out0[i] = previous0;
        out1[i] = previous1;
    }

    state0 = previous0;
    state1 = previous1;
}

/** samples = gain x samples, the gain from the envelope; the power is taken only where the
    envelope reaches the threshold, and a pass that stays below it is a plain vector loop. */
void applyGain (const float* envelope, float* samples, int n, const CompressorStage& stage)
{
    int reaches = 0;

    for (int i = 0; i < n; ++i)
        reaches |= envelope[i] < stage.threshold ? 0 : 1;

    if (reaches == 0)
    {
        for (int i = 0; i < n; ++i)
            samples[i] = 1.0f * samples[i];

        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const auto gain = envelope[i] < stage.threshold ? 1.0f : std::pow (envelope[i] * stage.thresholdInverse, stage.exponent);
        samples[i] = gain * samples[i];
    }
}

/** The two stages run one pass apart: the first stage's envelope of a pass follows in the same
    loop as the second stage's envelope of the pass before, four recursions side by side. */
template <size_t numChannels>
void compressChannels (float* const* samples, int n, const CompressorStage& first, const CompressorStage& second, float* firstStates,
                       float* secondStates)
{
    float envelope1[numChannels][pass], envelope2[numChannels][pass];
    float state1[numChannels], state2[numChannels];

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        state1[ch] = firstStates[ch];
        state2[ch] = secondStates[ch];
    }

    int previousStart = 0, previousLength = 0; // the pass whose second stage is still to come

    for (int start = 0;; start += pass)
    {
        const auto length = smaller (pass, n - start);
        const auto both = smaller (length > 0 ? length : 0, previousLength);

        for (int i = 0; i < both; ++i)
            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                state1[ch] = steps::follow (samples[ch][start + i], state1[ch], first.attack, first.release);
                envelope1[ch][i] = state1[ch];
                state2[ch] = steps::follow (samples[ch][previousStart + i], state2[ch], second.attack, second.release);
                envelope2[ch][i] = state2[ch];
            }

        for (int i = both; i < length; ++i)
            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                state1[ch] = steps::follow (samples[ch][start + i], state1[ch], first.attack, first.release);
                envelope1[ch][i] = state1[ch];
            }

        for (int i = both; i < previousLength; ++i)
            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                state2[ch] = steps::follow (samples[ch][previousStart + i], state2[ch], second.attack, second.release);
                envelope2[ch][i] = state2[ch];
            }

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            if (previousLength > 0)
                applyGain (envelope2[ch], samples[ch] + previousStart, previousLength, second);

            if (length > 0)
                applyGain (envelope1[ch], samples[ch] + start, length, first);
        }

        if (length <= 0)
            break;

        previousStart = start;
        previousLength = length;
    }

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        firstStates[ch] = state1[ch];
        secondStates[ch] = state2[ch];
    }
}

void compress (float* samples, int n, const CompressorStage& first, const CompressorStage& second, float& firstState, float& secondState)
{
    float* channels[] = { samples };
    compressChannels<1> (channels, n, first, second, &firstState, &secondState);
}

void compressPair (float* samples0, float* samples1, int n, const CompressorStage& first, const CompressorStage& second, float* firstStates,
                   float* secondStates)
{
    float* channels[] = { samples0, samples1 };
    compressChannels<2> (channels, n, first, second, firstStates, secondStates);
}

//==============================================================================
// Ladder filter

template <size_t numChannels>
void ladderChannels (float* const* channels, int n, float* states, const float* cutoff, const float* resonance,
                     const LadderSettings& settings)
{
    const steps::Ladder ladder (settings);
    steps::LadderState s[numChannels];
    float* samples[numChannels];

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        s[ch] = { states[5 * ch], states[5 * ch + 1], states[5 * ch + 2], states[5 * ch + 3], states[5 * ch + 4] };
        samples[ch] = channels[ch];
    }

    for (int i = 0; i < n; ++i)
    {
        const auto k = steps::Ladder::coefficients (cutoff[i]);

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            samples[ch][i] = ladder.step (s[ch], samples[ch][i], k.a1, k.b0, k.b1, resonance[i]);
        }
    }

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        const float values[] = { s[ch].s0, s[ch].s1, s[ch].s2, s[ch].s3, s[ch].s4 };
        std::memcpy (states + 5 * ch, values, sizeof (values));
    }
}

/** Any number of channels, with the stages in memory: not a case the product meets. */
void ladderAnyChannels (float* const* channels, int numChannels, int n, float* states, const float* cutoff, const float* resonance,
                        const LadderSettings& settings)
{
    const steps::Ladder ladder (settings);

    for (int i = 0; i < n; ++i)
    {
        const auto k = steps::Ladder::coefficients (cutoff[i]);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* st = states + 5 * ch;
            steps::LadderState s { st[0], st[1], st[2], st[3], st[4] };
            const auto y = ladder.step (s, channels[ch][i], k.a1, k.b0, k.b1, resonance[i]);
            st[0] = s.s0;
            st[1] = s.s1;
            st[2] = s.s2;
            st[3] = s.s3;
            st[4] = s.s4;
            channels[ch][i] = y;
        }
    }
}

void ladder (float* const* channels, int numChannels, int n, float* states, const float* cutoff, const float* resonance,
             const LadderSettings& settings)
{
    switch (numChannels)
    {
        case 0: break;
        case 1: ladderChannels<1> (channels, n, states, cutoff, resonance, settings); break;
        case 2: ladderChannels<2> (channels, n, states, cutoff, resonance, settings); break;
        default: ladderAnyChannels (channels, numChannels, n, states, cutoff, resonance, settings); break;
    }
}

//==============================================================================
// Random draws

constexpr int lanes = 8;

constexpr lcg::Jump laneJump()
{
    auto jump = lcg::oneStep;

    for (int i = 1; i < lanes; ++i)
        jump = lcg::compose (jump, lcg::oneStep);

    return jump;
}

std::uint64_t fillUniform (std::uint64_t seed, double* out, int n)
{
    if (n <= 0)
        return seed;

    // lane j makes draws j, j + 8, j + 16, ..: eight interleaved streams of the one sequence
    constexpr auto jump = laneJump();
    std::uint64_t lane[lanes];
    lane[0] = lcg::apply (lcg::oneStep, seed);

    for (int j = 1; j < lanes; ++j)
        lane[j] = lcg::apply (lcg::oneStep, lane[j - 1]);

    int i = 0;

    for (; i + lanes <= n; i += lanes)
        for (int j = 0; j < lanes; ++j)
        {
            out[i + j] = lcg::draw (lane[j]);
            lane[j] = lcg::apply (jump, lane[j]);
        }

    for (int j = 0; i + j < n; ++j)
        out[i + j] = lcg::draw (lane[j]);

    return lcg::advance (seed, n);
}

//==============================================================================
// Mixing

void mixDryWet (float* inOut, const float* wet, const float* mix, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const auto m = mix[i];
        const auto wetGain = 1.0f < 2.0f * m ? 1.0f : 2.0f * m; // juce::jmin (2m, 1)
        const auto dryGain = 1.0f < 2.0f * (1.0f - m) ? 1.0f : 2.0f * (1.0f - m);
        inOut[i] = wetGain * wet[i] + dryGain * inOut[i];
    }
}
} // namespace

extern const SignalKernels LA_KERNEL_NAME (signalKernels);
const SignalKernels LA_KERNEL_NAME (signalKernels) {
    lagrangeRead,
    lagrangeWrite,
    lagrangeReadWriteSmoothed,
    lagrangeReadWriteSmoothedPair,
    follow,
    followPair,
    ladder,
    compress,
    compressPair,
    fillUniform,
    mixDryWet,
};

#if ORVANE_KERNEL_LEVEL == 0
const SignalKernels& signalKernels() noexcept
{
    LA_KERNEL_PICK (SignalKernels, signalKernels);
}
#endif

} // namespace la::dsp
