/*
 * Checks the order and wiring of the full chain through a test host. It covers where the main
 * tape, the delay and the limiter sit, and that both tape stages read the same settings. It also
 * checks that a second prepare resizes for the new rate, and that output stays finite and normal
 * under heavy settings and at a zero sample rate.
 */
#include "TestHost.h"

#include "product/TapeProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using orvane::test::TestHost;

// Fills channel by channel and sample by sample from the given function of channel and index.
juce::AudioBuffer<float> makeSignal (int channels, int samples, const std::function<float (int, int)>& sample)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, sample (ch, i));

    return buffer;
}

TEST (Chain, MainTapeComesAfterTheDelayAndTheRepeatsCarryNoNoise)
{
    TestHost host;
    host.setParameter ("DelayFeedback", 90.0f);
    host.prepare (44100, 512);

    // One second of silence with feedback at 90.
    const auto out = host.renderSignal (makeSignal (2, 44100, [] (int, int) { return 0.0f; }), 512);

    // Silent input: the main tape adds its floor of 1e-4 (the envelope gate is closed), shaped
    // at the default drive. Were the tape before the delay, the echoes would add to it.
    // The limiter's make-up gain (its first stage's 7.5 dB at ratio 4 over 40, plus the 0.03 dB
    // of its threshold) lifts that floor.
    const auto makeUp = std::pow (10.0, 7.5 / 40.0) * std::pow (10.0, 0.03 / 20.0);
    // Style A's shape of the 1e-4 floor at 0.1, times the make-up gain.
    const auto floor = (float) (TapeProcessor::shape (TapeProcessor::A, 1e-4, 0.1) * makeUp);

    // Checks start at sample 20000, once the output has settled onto the floor.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 20000; i < out.getNumSamples(); ++i)
            ASSERT_NEAR (out.getSample (ch, i), floor, 1e-8f) << ch << " " << i;

    auto& orvane = static_cast<OrvaneAudioProcessor&> (host.processor());
    // The first 512 wet samples of channel 0 must be exactly zero.
    EXPECT_EQ (orvane.delay.wetBuffer.findMinMax (0, 0, 512), juce::Range<float> (0.0f, 0.0f))
        << "the repeats' tape stage adds no fuzz noise";
}

TEST (Chain, LimiterComesLast)
{
    TestHost host;
    host.setParameter ("TapeDrive", 1.0f); // style A at low drive gains up to 1 / (5 x 0.01)
    // With the mix off, only the limiter stands between the boosted tape and the output.
    host.setParameter ("DelayMixEnabled", 0.0f);
    host.prepare (48000, 512);

    // The input is a sine at 8 times full scale.
    const auto out = host.renderSignal (makeSignal (2, 48000, [] (int, int i) { return 8.0f * std::sin ((float) i * 0.05f); }), 512);
    const auto peak = out.getMagnitude (0, out.getNumSamples());
    // A peak of at most 1 but above 0.9 means the limiter caps the level without crushing it.
    EXPECT_LE (peak, 1.0f);
    EXPECT_GT (peak, 0.9f);
}

TEST (Chain, BothTapeStagesReadTheSameSettings)
{
    TestHost host;
    host.prepare (44100, 256);
    // Set after prepare; the render below is what carries them to both stages.
    host.setParameter ("TapeDrive", 70.0f);
    host.setParameter ("TapeStyle", 3.0f);

    auto buffer = host.makeHostBuffer (256);
    host.render (buffer);

    auto& orvane = static_cast<OrvaneAudioProcessor&> (host.processor());
    EXPECT_FLOAT_EQ (orvane.delayTape.params.drive.value, 70.0f);
    EXPECT_FLOAT_EQ (orvane.tape.params.drive.value, 70.0f);
    EXPECT_EQ (orvane.delayTape.params.style.typedValue, TapeProcessor::D);
    EXPECT_EQ (orvane.tape.params.style.typedValue, TapeProcessor::D);
    // The host state's processor map names the two stages.
    EXPECT_EQ (host.state().processors.at ("Tape"), &orvane.tape);
    EXPECT_EQ (host.state().processors.at ("Delay"), &orvane.delay);
}

TEST (Chain, ReprepareFollowsTheNewRate)
{
    TestHost host;
    host.prepare (44100, 512);
    // A second prepare at a higher rate; the sizes below follow 96000 Hz, not 44100.
    host.prepare (96000, 1024);

    auto& orvane = static_cast<OrvaneAudioProcessor&> (host.processor());
    EXPECT_EQ (orvane.tape.wowLine.getMaximumDelayInSamples(), 3840);
    EXPECT_EQ (orvane.delayTape.wowLine.getMaximumDelayInSamples(), 3840);
    EXPECT_EQ (orvane.delay.delayLine.getMaximumDelayInSamples(), 2304016);
    // Only the main tape adds noise; the repeats' tape stage has it off.
    EXPECT_FALSE (orvane.delayTape.noiseEnabled);
    EXPECT_TRUE (orvane.tape.noiseEnabled);
    // The delay's feedback path points at the second tape stage.
    EXPECT_EQ (orvane.delay.feedbackTape, &orvane.delayTape);
}

TEST (Chain, OutputStaysFiniteAndNormal)
{
    struct Signal
    {
        const char* name;
        std::function<float (int, int)> sample;
    };

    // Shared through the noise lambda's capture, so each rate continues the same stream.
    juce::Random random (11);
    // fullScale is a square wave of 50 samples at +1, then 50 at −1.
    const Signal signals[] = {
        { "noise", [&random] (int, int) { return random.nextFloat() * 2.0f - 1.0f; } },
        { "silence", [] (int, int) { return 0.0f; } },
        { "fullScale", [] (int, int i) { return (i / 50) % 2 == 0 ? 1.0f : -1.0f; } },
    };

    for (auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& signal : signals)
        {
            TestHost host;
            // The same heavy settings apply at each rate and for each signal.
            host.setParameter ("TapeDrive", 100.0f);
            host.setParameter ("TapeWarble", 100.0f);
            host.setParameter ("TapeFuzz", -12.0f);
            host.setParameter ("TapeStyle", 2.0f);
            host.setParameter ("DelayFeedback", 100.0f);
            host.prepare (rate, 512);

            // a burst, then the signal's tail through the feedback path
            const auto input = makeSignal (2, (int) rate, signal.sample);
            const auto out = host.renderSignal (input, 512);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < out.getNumSamples(); ++i)
                {
                    const auto x = out.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (x)) << signal.name << " at " << rate;
                    // Subnormal output fails as well as infinite or NaN output.
                    ASSERT_NE (std::fpclassify (x), FP_SUBNORMAL) << signal.name << " at " << rate;
                }
        }
}
} // namespace

namespace
{
TEST (Chain, ASampleRateOfZeroGivesFiniteOutputWithoutHanging)
{
    TestHost host;
    // A zero rate must not hang or produce non-finite values across two renders.
    host.prepare (0.0, 512);

    auto buffer = host.makeHostBuffer (512);
    // An impulse in channel 0.
    buffer.setSample (0, 0, 1.0f);
    host.render (buffer);
    // The buffer is rendered in place, so the second render takes the first one's output as its
    // input.
    host.render (buffer);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << ch << " " << i;
}
} // namespace
