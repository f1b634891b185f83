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
            // a block of reads with a moving delay, then the block's writes, as the tape and delay do
            const auto length = 1 + random.nextInt (700);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                {
                    const auto choice = random.nextInt (10);
                    const auto delay = choice == 0 ? 0.0f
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
