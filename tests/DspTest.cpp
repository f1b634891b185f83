#include "framework/dsp/Dynamics.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/LagrangeDelayLine.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
double relativeError (double value, double reference)
{
    return std::abs (value - reference) / juce::jmax (std::abs (reference), 1e-300);
}

TEST (FastMath, ExpMatchesTheLibraryFunction)
{
    double worst = 0.0;

    for (double x = -700.0; x <= 700.0; x += 0.0137)
        worst = juce::jmax (worst, relativeError (la::dsp::fastExp (x), std::exp (x)));

    for (double x = -1.0; x <= 1.0; x += 1.0e-4)
        worst = juce::jmax (worst, relativeError (la::dsp::fastExp (x), std::exp (x)));

    EXPECT_LT (worst, 1e-12);
    EXPECT_EQ (la::dsp::fastExp (0.0), 1.0);
}

TEST (FastMath, Exp10CoversTheNoiseLevels)
{
    // levels from -80 dB to -12 dB, as 10^(L / 20)
    for (double level = -80.0; level <= -12.0; level += 0.001)
    {
        const auto reference = std::pow (10.0, level * 0.05);
        ASSERT_LT (relativeError (la::dsp::fastExp10 (level * 0.05), reference), 1e-12) << level;
        ASSERT_EQ ((float) la::dsp::fastExp10 (level * 0.05), (float) reference) << level;
    }

    EXPECT_EQ ((float) la::dsp::fastExp10 (-4.0), 1e-4f);
}

TEST (FastMath, TanhMatchesTheLibraryFunctionEverywhere)
{
    double worst = 0.0;

    for (double x = -40.0; x <= 40.0; x += 0.000731)
        worst = juce::jmax (worst, relativeError (la::dsp::fastTanh (x), std::tanh (x)));

    for (double x = 1e-12; x < 1.0; x *= 1.01)
    {
        worst = juce::jmax (worst, relativeError (la::dsp::fastTanh (x), std::tanh (x)));
        worst = juce::jmax (worst, relativeError (la::dsp::fastTanh (-x), std::tanh (-x)));
    }

    EXPECT_LT (worst, 1e-11);
    EXPECT_EQ (la::dsp::fastTanh (0.0), 0.0);
    EXPECT_EQ (la::dsp::fastTanh (1000.0), 1.0);
    EXPECT_EQ (la::dsp::fastTanh (-1000.0), -1.0);
}

TEST (LagrangeDelayLine, ComputesWhatTheJuceLineComputes)
{
    for (int maximum : { 0, 5, 1764, 4000 })
    {
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> reference;
        reference.prepare ({ 48000.0, 512, 2 });
        reference.setMaximumDelayInSamples (maximum);

        la::dsp::LagrangeDelayLine line;
        line.prepare (2);
        line.setMaximumDelayInSamples (maximum);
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

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                {
                    const auto choice = random.nextInt (10);
                    const auto delay = choice == 0   ? 0.0f
                                       : choice == 1 ? (float) maximum + 3.0f
                                       : choice == 2 ? (float) random.nextInt (maximum + 1)
                                                     : random.nextFloat() * (float) (maximum + 1);
                    reference.setDelay (juce::jlimit (0.0f, (float) reference.getMaximumDelayInSamples(), delay));
                    line.setDelay (delay);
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
} // namespace

namespace
{
juce::AudioBuffer<float> randomBlock (juce::Random& random, int channels, int samples, float level)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));

    return buffer;
}

void expectSameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, const char* what)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << what << " channel " << ch << " sample " << i;
}

TEST (Dynamics, LadderFilterComputesWhatTheJuceFilterComputes)
{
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
            auto input = randomBlock (random, 2, 1 + random.nextInt (512), block % 3 == 0 ? 4.0f : 0.7f);
            auto expected = input;
            juce::dsp::AudioBlock<float> expectedBlock (expected), actualBlock (input);
            reference.process (juce::dsp::ProcessContextReplacing<float> (expectedBlock));
            filter.process (actualBlock);
            expectSameSamples (input, expected, "ladder");
        }
    }
}

TEST (Dynamics, EnvelopeFollowerComputesWhatTheJuceFilterComputes)
{
    juce::dsp::BallisticsFilter<float> reference;
    la::dsp::EnvelopeFollower follower;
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

TEST (Dynamics, LimiterComputesWhatTheJuceLimiterComputes)
{
    for (auto rate : { 44100.0, 48000.0 })
    {
        juce::dsp::Limiter<float> reference;
        la::dsp::Limiter limiter;
        const juce::dsp::ProcessSpec spec { rate, 512, 2 };
        reference.prepare (spec);
        limiter.prepare (spec);
        reference.setThreshold (-0.03f);
        limiter.setThreshold (-0.03f);
        reference.setRelease (11.0f);
        limiter.setRelease (11.0f);
        juce::Random random (8);

        for (int block = 0; block < 40; ++block)
        {
            auto input = randomBlock (random, 2, 1 + random.nextInt (512), block % 5 == 0 ? 3.0f : 0.2f);
            auto expected = input;
            juce::dsp::AudioBlock<float> expectedBlock (expected), actualBlock (input);
            reference.process (juce::dsp::ProcessContextReplacing<float> (expectedBlock));
            limiter.process (actualBlock);
            expectSameSamples (input, expected, "limiter");
        }
    }
}
} // namespace
