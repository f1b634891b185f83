/*
 * Checks the framework's DSP code against reference computations: fast exp, exp10 and tanh against
 * the standard library within a relative-error bound, and the Lagrange delay line, ladder filter,
 * envelope follower and limiter sample for sample against their JUCE dsp counterparts. It also
 * checks bulk uniform draws against juce::Random's own sequence. Most comparisons use exact
 * equality, so any change in rounding or in the order of operations in the framework code makes
 * them fail. Tests that loop over availableLevels repeat each case under every level, holding a
 * ScopedLevel for that case. All random input comes from fixed seeds, so a failure repeats on
 * every run.
 */
#include "SimdLevels.h"

#include "framework/dsp/Dynamics.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/LagrangeDelayLine.h"
#include "framework/dsp/RandomJump.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using orvane::test::availableLevels;
using orvane::test::ScopedLevel;

// Absolute difference over |reference|, with the divisor floored at 1e-300 so a zero reference
// gives a huge error instead of a division by zero; e.g. value 1.0000001 against reference 1 gives
// 1e-7.
double relativeError (double value, double reference)
{
    return std::abs (value - reference) / juce::jmax (std::abs (reference), 1e-300);
}

TEST (FastMath, ExpMatchesTheLibraryFunction)
{
    double worst = 0.0;

    // Coarse sweep across ±700, which stays inside the range where exp of a double is finite,
    // since overflow begins just above 709.
    for (double x = -700.0; x <= 700.0; x += 0.0137)
        worst = juce::jmax (worst, relativeError (la::dsp::fastExp (x), std::exp (x)));

    // Fine sweep of [-1, 1] in steps of 1e-4, about 20001 points.
    for (double x = -1.0; x <= 1.0; x += 1.0e-4)
        worst = juce::jmax (worst, relativeError (la::dsp::fastExp (x), std::exp (x)));

    // A bound of 1e-12 is a few thousand double ulps (the double epsilon is about 2.2e-16), far
    // finer than float audio can resolve.
    EXPECT_LT (worst, 1e-12);
    // exp(0) must come out exactly 1, not merely close to it.
    EXPECT_EQ (la::dsp::fastExp (0.0), 1.0);
}

TEST (FastMath, Exp10CoversTheNoiseLevels)
{
    // levels from -80 dB to -12 dB, as 10^(L / 20)
    for (double level = -80.0; level <= -12.0; level += 0.001)
    {
        // 10^(L * 0.05) is the amplitude of L dB; e.g. -20 dB gives 0.1 and -80 dB gives 1e-4.
        const auto reference = std::pow (10.0, level * 0.05);
        ASSERT_LT (relativeError (la::dsp::fastExp10 (level * 0.05), reference), 1e-12) << level;
        // Once rounded to float, the fast and library values must be the same float, so the gain
        // the audio actually uses does not change.
        ASSERT_EQ ((float) la::dsp::fastExp10 (level * 0.05), (float) reference) << level;
    }

    EXPECT_EQ ((float) la::dsp::fastExp10 (-4.0), 1e-4f);
}

TEST (FastMath, TanhMatchesTheLibraryFunctionEverywhere)
{
    double worst = 0.0;

    // The sweep runs well past the point where tanh saturates to ±1 in double precision.
    for (double x = -40.0; x <= 40.0; x += 0.000731)
        worst = juce::jmax (worst, relativeError (la::dsp::fastTanh (x), std::tanh (x)));

    // Geometric sweep from 1e-12 up to 1 with ratio 1.01 (about 2780 points), on both signs,
    // covering small arguments where tanh(x) ≈ x and relative error is most sensitive.
    for (double x = 1e-12; x < 1.0; x *= 1.01)
    {
        worst = juce::jmax (worst, relativeError (la::dsp::fastTanh (x), std::tanh (x)));
        worst = juce::jmax (worst, relativeError (la::dsp::fastTanh (-x), std::tanh (-x)));
    }

    EXPECT_LT (worst, 1e-11);
    EXPECT_EQ (la::dsp::fastTanh (0.0), 0.0);
    // Large arguments must saturate to exactly ±1, with no overshoot.
    EXPECT_EQ (la::dsp::fastTanh (1000.0), 1.0);
    EXPECT_EQ (la::dsp::fastTanh (-1000.0), -1.0);
}

TEST (LagrangeDelayLine, ComputesWhatTheJuceLineComputes)
{
    // Maxima of 0 and 5 cover a degenerate line and a tiny one, alongside two longer lines.
    for (int maximum : { 0, 5, 1764, 4000 })
    {
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> reference;
        reference.prepare ({ 48000.0, 512, 2 });
        reference.setMaximumDelayInSamples (maximum);

        la::dsp::LagrangeDelayLine line;
        line.prepare (2);
        line.setMaximumDelayInSamples (maximum);
        // Both lines must report the same capacity before any sample is compared, or every later
        // read would differ.
        ASSERT_EQ (line.getMaximumDelayInSamples(), reference.getMaximumDelayInSamples());

        juce::Random random (42);

        for (int block = 0; block < 40; ++block)
        {
            if (block == 20) // a second preparation empties both lines
            {
                reference.setMaximumDelayInSamples (maximum);
                line.setMaximumDelayInSamples (maximum);
            }

            // a block of reads with a moving delay, then the block's writes, as the tape and delay do
            const auto length = 1 + random.nextInt (700);

            // Every read of a block happens before any of its writes, so each read sees the line
            // exactly as the previous block left it.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                {
                    // One draw in ten gives 0, one gives 3 past the maximum, one gives a whole
                    // number, and the rest give fractions up to maximum + 1, so both ends and the
                    // integer case all occur.
                    const auto choice = random.nextInt (10);
                    const auto delay = choice == 0   ? 0.0f
                                       : choice == 1 ? (float) maximum + 3.0f
                                       : choice == 2 ? (float) random.nextInt (maximum + 1)
                                                     : random.nextFloat() * (float) (maximum + 1);
                    // Only the JUCE line is given a delay clamped to [0, its maximum]; the
                    // framework line gets the raw value, so equal output also shows it treats
                    // out-of-range delays like the clamped reference.
                    reference.setDelay (juce::jlimit (0.0f, (float) reference.getMaximumDelayInSamples(), delay));
                    line.setDelay (delay);
                    // The ASSERT stops the test at the first differing sample, so one fault does
                    // not flood the log.
                    ASSERT_EQ (line.popSample (ch), reference.popSample (ch)) << "max " << maximum << " block " << block;
                }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                {
                    const auto sample = random.nextFloat() * 2.0f - 1.0f;
                    reference.pushSample (ch, sample);
                    line.pushSample (ch, sample);
                }
        }
    }
}

/** A delay in samples for a line of the given maximum: mostly inside the range, sometimes at its
    ends or beyond them, sometimes a whole number. */
float randomDelay (juce::Random& random, int maximum)
{
    switch (random.nextInt (12))
    {
        case 0: return 0.0f;
        case 1: return (float) maximum + 3.0f;
        // A negative delay, which the reference only ever receives after clamping.
        case 2: return -2.5f;
        case 3: return (float) random.nextInt (maximum + 1);
        // Just below the maximum, within the last three samples of the line.
        case 4: return (float) maximum - random.nextFloat() * 3.0f;
        // Between 1 and 4 samples, close to the short end of the line.
        case 5: return 1.0f + random.nextFloat() * 3.0f;
        default: return random.nextFloat() * (float) (maximum + 1);
    }
}

TEST (LagrangeDelayLine, BlockReadsAndWritesComputeWhatTheJuceLineComputes)
{
    using JuceLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>;

    // Each case builds new lines and reseeds its generator, so every level and maximum sees the
    // same input.
    for (const auto level : availableLevels())
        for (int maximum : { 0, 5, 300, 1764 })
        {
            const ScopedLevel scope (level);
            JuceLine reference;
            reference.prepare ({ 48000.0, 512, 2 });
            reference.setMaximumDelayInSamples (maximum);

            la::dsp::LagrangeDelayLine line;
            line.prepare (2);
            line.setMaximumDelayInSamples (maximum);

            // Clamping applies to the reference only; the framework line's block calls receive the
            // raw delays.
            const auto limited = [&] (float d) { return juce::jlimit (0.0f, (float) reference.getMaximumDelayInSamples(), d); };
            juce::Random random (7);
            // One-pole smoothing state per channel, kept across blocks, held separately for the
            // framework line and for its reference.
            float states[] = { 0.0f, 0.0f }, referenceStates[] = { 0.0f, 0.0f };

            for (int block = 0; block < 60; ++block)
            {
                // one delay for the block (as a settled delay time gives), or one per sample
                const auto length = 1 + random.nextInt (300);
                // Every third block uses a single delay for all of its samples.
                const bool oneDelay = block % 3 == 0;
                std::vector<float> delays[2], in[2], out[2], expected[2];

                for (int ch = 0; ch < 2; ++ch)
                {
                    const auto blockDelay = randomDelay (random, maximum);

                    for (int i = 0; i < length; ++i)
                    {
                        delays[ch].push_back (oneDelay ? blockDelay : randomDelay (random, maximum));
                        in[ch].push_back (random.nextFloat() * 2.0f - 1.0f);
                    }

                    out[ch].resize ((size_t) length);
                }

                const auto what = juce::String (la::dsp::simd::name (level)) + " max " + juce::String (maximum) + " block "
                                  + juce::String (block);

                // Even blocks use separate readBlock and writeBlock calls; odd blocks use the
                // combined smoothed read and write.
                if (block % 2 == 0)
                {
                    // the delay's way: every read of the block, then every write
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        for (int i = 0; i < length; ++i)
                        {
                            reference.setDelay (limited (delays[ch][(size_t) i]));
                            expected[ch].push_back (reference.popSample (ch));
                        }

                        // One readBlock call must give the same output as length separate setDelay
                        // and popSample pairs on the reference.
                        line.readBlock (ch, delays[ch].data(), out[ch].data(), length);
                    }

                    for (int ch = 0; ch < 2; ++ch)
                    {
                        for (int i = 0; i < length; ++i)
                            reference.pushSample (ch, in[ch][(size_t) i]);

                        line.writeBlock (ch, in[ch].data(), length);
                    }
                }
                else
                {
                    // the tape's way: per sample a read, then the write of the smoothed input
                    const auto coefficient = block % 4 == 1 ? 0.0f : 0.7f;

                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < length; ++i)
                        {
                            const auto x = in[ch][(size_t) i];
                            // One-pole lowpass: the state moves toward x by (1 - coefficient).
                            // With coefficient 0 it is x itself; with 0.7, a state of 0 and x = 1
                            // it becomes 0.3.
                            referenceStates[ch] = (referenceStates[ch] - x) * coefficient + x;
                            reference.setDelay (limited (delays[ch][(size_t) i]));
                            // The read comes before the push, so each sample reads the line before
                            // its own smoothed input goes in.
                            expected[ch].push_back (reference.popSample (ch));
                            reference.pushSample (ch, referenceStates[ch]);
                        }

                    // Only odd blocks reach here, so this picks blocks 5, 15, 25 and so on for the
                    // per-channel form; the other odd blocks use the two-channel form with both
                    // states.
                    if (block % 5 == 0)
                        for (int ch = 0; ch < 2; ++ch)
                            line.readWriteSmoothedBlock (ch, delays[ch].data(), in[ch].data(), out[ch].data(), length, states[ch], coefficient);
                    else
                        line.readWriteSmoothedBlock (0, 1, delays[0].data(), delays[1].data(), in[0].data(), in[1].data(), out[0].data(),
                                                     out[1].data(), length, states[0], states[1], coefficient);
                }

                // Output is compared only after the whole block, because the framework line fills
                // its output arrays in bulk.
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < length; ++i)
                        ASSERT_EQ (out[ch][(size_t) i], expected[ch][(size_t) i]) << what << " channel " << ch << " sample " << i;
            }
        }
}

// fillUniform must write exactly the n doubles that nextDouble gives from the same seed and return
// the generator state afterwards. lcg::advance must reach that same state without drawing. The
// seeds include zero, a negative value and the largest int64.
TEST (RandomDraws, BulkDrawsAreTheGeneratorsSequence)
{
    for (const auto level : availableLevels())
        for (const juce::int64 seed : { (juce::int64) 0, (juce::int64) 1, (juce::int64) 0x5eed0001, (juce::int64) 1702549012345,
                                        (juce::int64) -77, (juce::int64) 0x7fffffffffffffff })
            for (int n : { 0, 1, 7, 8, 9, 100, 256 })
            {
                const ScopedLevel scope (level);
                juce::Random reference (seed);
                // One extra slot, preset to -1, reveals any write past n.
                std::vector<double> draws ((size_t) n + 1, -1.0);
                const auto after = la::dsp::signalKernels().fillUniform ((std::uint64_t) seed, draws.data(), n);

                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (draws[(size_t) i], reference.nextDouble()) << "seed " << seed << " draw " << i;

                EXPECT_EQ (draws[(size_t) n], -1.0) << "no draw beyond n";
                // For n of 0 no draw is made, so the returned state must be the seed unchanged.
                EXPECT_EQ ((juce::int64) after, n > 0 ? reference.getSeed() : seed);
                EXPECT_EQ ((juce::int64) la::dsp::lcg::advance ((std::uint64_t) seed, n), n > 0 ? reference.getSeed() : seed);
            }
}
} // namespace

namespace
{
// Every sample is uniform in [-level, level).
juce::AudioBuffer<float> randomBlock (juce::Random& random, int channels, int samples, float level)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));

    return buffer;
}

// Iterates over a's size, so b must be at least as large. An ASSERT_EQ failure returns from this
// helper only; the calling test carries on to its next block.
void expectSameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, const char* what)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << what << " channel " << ch << " sample " << i;
}

TEST (Dynamics, LadderFilterComputesWhatTheJuceFilterComputes)
{
    for (const auto level : availableLevels())
    {
        const ScopedLevel scope (level);
        juce::dsp::LadderFilter<float> reference;
        la::dsp::LadderFilter filter;
        juce::Random random (5);

        // two preparations at different rates, as hosts do, each followed by the tape's settings;
        // the first one glides the cutoff from its default
        for (auto rate : { 44100.0, 96000.0 })
        {
            const juce::dsp::ProcessSpec spec { rate, 512, 2 };
            reference.prepare (spec);
            filter.prepare (spec);

            reference.setMode (juce::dsp::LadderFilterMode::HPF12);
            filter.setMode (la::dsp::LadderFilter::Mode::HPF12);
            reference.setCutoffFrequencyHz (2000.0f);
            filter.setCutoffFrequencyHz (2000.0f);
            reference.setDrive (2.0f);
            filter.setDrive (2.0f);
            reference.setEnabled (true);
            filter.setEnabled (true);

            for (int block = 0; block < 30; ++block)
            {
                // Every third block is scaled to ±4 to drive the filter's nonlinearity hard, and
                // the others to ±0.7. Block lengths of 1 to 512 move the block boundaries about.
                auto input = randomBlock (random, 2, 1 + random.nextInt (512), block % 3 == 0 ? 4.0f : 0.7f);
                auto expected = input;
                juce::dsp::AudioBlock<float> expectedBlock (expected), actualBlock (input);
                // The reference processes the copy in place and the framework filter processes the
                // original in place, so the two buffers are then compared directly.
                reference.process (juce::dsp::ProcessContextReplacing<float> (expectedBlock));
                filter.process (actualBlock);
                expectSameSamples (input, expected, "ladder");
            }
        }
    }
}

TEST (Dynamics, EnvelopeFollowerComputesWhatTheJuceFilterComputes)
{
    for (const auto level : availableLevels())
    {
        const ScopedLevel scope (level);
        juce::dsp::BallisticsFilter<float> reference;
        la::dsp::EnvelopeFollower follower;
        // Both sides receive the same calls in the same order: the times first, then prepare.
        reference.setAttackTime (2.0f);
        reference.setReleaseTime (35.0f);
        follower.setAttackTime (2.0f);
        follower.setReleaseTime (35.0f);
        reference.prepare ({ 48000.0, 512, 2 });
        follower.prepare (48000.0, 2);
        juce::Random random (6);

        for (int block = 0; block < 30; ++block)
        {
            // loud bursts and long silences, so the release reaches the range that is flushed to zero
            auto input = randomBlock (random, 2, 512, block % 4 == 0 ? 1.0f : 0.0f);
            auto expected = input;
            juce::dsp::AudioBlock<float> expectedBlock (expected), actualBlock (input);
            reference.process (juce::dsp::ProcessContextReplacing<float> (expectedBlock));
            follower.process (actualBlock);
            expectSameSamples (input, expected, "envelope");
        }
    }
}

TEST (Dynamics, LimiterComputesWhatTheJuceLimiterComputes)
{
    // stereo at two rates, and mono: channels go through the limiter in pairs and one alone
    for (const auto level : availableLevels())
        for (const auto& [rate, channels] : { std::pair { 44100.0, 2 }, std::pair { 48000.0, 2 }, std::pair { 48000.0, 1 } })
        {
            const ScopedLevel scope (level);
            juce::dsp::Limiter<float> reference;
            la::dsp::Limiter limiter;
            // ProcessSpec takes the channel count as an unsigned 32-bit value.
            const juce::dsp::ProcessSpec spec { rate, 512, (juce::uint32) channels };
            reference.prepare (spec);
            limiter.prepare (spec);
            reference.setThreshold (-0.03f);
            limiter.setThreshold (-0.03f);
            reference.setRelease (11.0f);
            limiter.setRelease (11.0f);
            juce::Random random (8);

            for (int block = 0; block < 40; ++block)
            {
                // Every fifth block peaks near three times full scale, far above the -0.03 dB
                // threshold, so the limiter engages hard; the other blocks stay at 0.2.
                auto input = randomBlock (random, channels, 1 + random.nextInt (512), block % 5 == 0 ? 3.0f : 0.2f);
                auto expected = input;
                juce::dsp::AudioBlock<float> expectedBlock (expected), actualBlock (input);
                reference.process (juce::dsp::ProcessContextReplacing<float> (expectedBlock));
                limiter.process (actualBlock);
                expectSameSamples (input, expected, "limiter");
            }
        }
}
} // namespace
