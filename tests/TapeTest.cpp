/*
 * Tests of TapeProcessor: the four shaping curves against closed formulas in double precision,
 * their near-identity at tiny drive, the settled output for a constant input, the exact one-sample
 * delay with zero warble, smear as a one-pole filter and the emphasis style B adds on top, the
 * smear coefficient, the fuzz noise level, speed linking across channels, and the size of the wow
 * line. The Tape helper builds a processor on a TestHost's state, sets parameters by ID through
 * the host before preparing, and runs one channel through NodeRunner in 512-sample blocks.
 */
#include "NodeFixture.h"

#include "product/TapeProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using orvane::test::NodeRunner;
using orvane::test::TestHost;
using Style = TapeProcessor::Style;

/** The shapers as closed formulas, in double precision. */
double referenceShape (Style style, double x, double d)
{
    // A and C divide by k = 5d or 8d, and their polynomials have slope 1 at zero, so tanh(u) / k
    // is about x for small inputs; B and D blend the shaped signal with the dry one by d.
    switch (style)
    {
        // clang-format off
        case TapeProcessor::A: { const auto k = 5 * d, u = k * x; return std::tanh (std::pow (u, 4) - std::pow (u, 2) + u) / k; }
        case TapeProcessor::B: return d * (x > 0 ? std::tanh (std::pow (2 * x, 4)) : 0.0) + (1 - d) * x;
        case TapeProcessor::C: { const auto k = 8 * d, u = k * x; return std::tanh (std::pow (u, 3) + 1.5 * std::pow (u, 2) + u) / k; }
        case TapeProcessor::D: return d * std::tanh (2.5 * x) * std::tanh (4 * x) + (1 - d) * x;
            // clang-format on
    }

    // Reached only for a value outside the four styles.
    return 0.0;
}

/** A tape stage of its own on a hosted processor's state, with the tape parameters set. */
struct Tape
{
    // Parameters are set before prepare so the stage starts from them; the stage has one channel
    // unless told otherwise.
    explicit Tape (std::initializer_list<std::pair<const char*, float>> settings, double sampleRate = 44100.0, int channels = 1)
    {
        for (const auto& [id, value] : settings)
            host.setParameter (id, value);

        tape.prepare ({ sampleRate, 512, (juce::uint32) channels });
    }

    std::vector<float> run (const std::vector<float>& input)
    {
        // Feeds a single input channel and returns that channel's output.
        return NodeRunner::run (tape, { input }, 512)[0];
    }

    TestHost host;
    // Declared after host, so the state it uses already exists when it is constructed.
    TapeProcessor tape { host.state(), "Tape", "Tape" };
};

TEST (Tape, ShapersFollowTheirFormulas)
{
    for (auto style : { TapeProcessor::A, TapeProcessor::B, TapeProcessor::C, TapeProcessor::D })
        for (auto d : { 1e-9, 0.05, 0.3, 0.5, 1.0 })
            for (auto x : { -1.2, -0.9, -0.3, -0.01, 0.0, 0.02, 0.2, 0.7, 1.0, 1.5 })
            {
                const auto expected = (float) referenceShape (style, x, d);
                // The tolerance is an absolute 1e-6 for expected magnitudes up to 1 and relative
                // above that.
                EXPECT_NEAR ((float) TapeProcessor::shape (style, x, d), expected, 1e-6f * juce::jmax (1.0f, std::abs (expected)))
                    << "style " << style << " d " << d << " x " << x;
            }
}

TEST (Tape, NearZeroDrivePassesTheSignal)
{
    for (auto style : { TapeProcessor::A, TapeProcessor::B, TapeProcessor::C, TapeProcessor::D })
        for (auto x : { -0.9f, -0.25f, 0.001f, 0.5f, 0.99f })
            EXPECT_FLOAT_EQ ((float) TapeProcessor::shape (style, x, 1e-9), x) << "style " << style;
}

TEST (Tape, ConstantInputComesOutShapedByEachStyle)
{
    for (int style = 0; style < 4; ++style)
    {
        // A drive of 60 is compared with d = 0.6 below, so the drive parameter is read as a
        // percentage.
        Tape t ({ { "TapeStyle", (float) style }, { "TapeDrive", 60.0f }, { "TapeSmear", 0.0f }, { "TapeWarble", 0.0f } });
        t.tape.noiseEnabled = false;

        const auto out = t.run (std::vector<float> (20000, 0.3f));
        // the emphasis of a constant input has died away by the end
        EXPECT_NEAR (out.back(), (float) referenceShape ((Style) style, 0.3, 0.6), 1e-5f) << "style " << style;
    }
}

TEST (Tape, WarbleZeroDelaysByExactlyOneSampleAndStyleASkipsEmphasis)
{
    juce::Random random (3);
    std::vector<float> input (3000);

    for (auto& x : input)
        x = random.nextFloat() * 1.6f - 0.8f;

    Tape plain ({ { "TapeStyle", 0.0f }, { "TapeDrive", 0.0f }, { "TapeSmear", 0.0f }, { "TapeWarble", 0.0f } });
    plain.tape.noiseEnabled = false;
    const auto delayed = plain.run (input);
    // With zero warble the output lags by one sample, so sample 0 is still silence.
    EXPECT_EQ (delayed[0], 0.0f);

    for (size_t i = 1; i < input.size(); ++i)
        ASSERT_EQ (delayed[i], input[i - 1]) << i;

    // with smear the output is the input's one-pole smoothing, one sample late, and style A adds
    // no high-passed copy of the input
    Tape smeared ({ { "TapeStyle", 0.0f }, { "TapeDrive", 0.0f }, { "TapeSmear", 50.0f }, { "TapeWarble", 0.0f } });
    smeared.tape.noiseEnabled = false;
    const auto out = smeared.run (input);
    // Smear 50 gives sqrt(0.999 × 0.5), about 0.7068, the same as smearCoefficient(0.5) in the
    // SmearCoefficient test.
    const auto a = (float) std::sqrt (0.999 * 0.5);
    float state = 0.0f;

    for (size_t i = 1; i < input.size(); ++i)
    {
        // One-pole smoothing of the delayed input: each step moves the state toward input[i - 1]
        // by a fraction 1 - a.
        state = (state - input[i - 1]) * a + input[i - 1];
        ASSERT_NEAR (out[i], state, 1e-6f) << i;
    }

    Tape emphasised ({ { "TapeStyle", 1.0f }, { "TapeDrive", 0.0f }, { "TapeSmear", 50.0f }, { "TapeWarble", 0.0f } });
    emphasised.tape.noiseEnabled = false;
    // Style 1 is B; comparing it with the style A run at the same settings isolates what the
    // emphasis adds.
    const auto withEmphasis = emphasised.run (input);
    float largestDifference = 0.0f;

    for (size_t i = 0; i < input.size(); ++i)
        largestDifference = juce::jmax (largestDifference, std::abs (withEmphasis[i] - out[i]));

    EXPECT_GT (largestDifference, 0.05f) << "style B adds the emphasis at the smear amount";
}

TEST (Tape, SmearCoefficient)
{
    EXPECT_EQ (TapeProcessor::smearCoefficient (0.0f), 0.0f);
    // The coefficient is sqrt(0.999 × s), so s = 1 gives about 0.9995 and s = 0 switches smearing
    // off.
    EXPECT_NEAR (TapeProcessor::smearCoefficient (1.0f), 0.99950f, 1e-5f);
    EXPECT_FLOAT_EQ (TapeProcessor::smearCoefficient (0.25f), (float) std::sqrt (0.999 * 0.25));
}

TEST (Tape, FuzzNoiseIsAPositiveLevelInDecibels)
{
    struct Case
    {
        const char* name;
        int style;
        bool noiseEnabled;
        bool fuzzSmooth;
        float fuzzDb;
        float expectedConstant; // < 0: not constant
    };

    // Minus 80 dB is 1e-4, the floor that shows up as a constant output; minus 12 dB is about
    // 0.2512, the upper bound used for the noisy case.
    const Case cases[] = {
        { "floorBeforeTheShaper", 0, true, false, -80.0f, 1e-4f },
        { "floorAfterTheLineInStyleC", 2, true, false, -80.0f, 1e-4f },
        { "silenceGatesTheLevelToTheFloor", 0, true, true, -12.0f, 1e-4f },
        { "noNoiseWhenDisabled", 0, false, false, -12.0f, 0.0f },
        { "levelsUpToTheFuzzSetting", 0, true, false, -12.0f, -1.0f },
    };

    for (const auto& c : cases)
    {
        // clang-format off
        Tape t ({ { "TapeStyle", (float) c.style }, { "TapeDrive", 0.0f }, { "TapeSmear", 0.0f }, { "TapeWarble", 0.0f },
                  { "TapeFuzz", c.fuzzDb }, { "TapeFuzzSmooth", c.fuzzSmooth ? 1.0f : 0.0f } });
        // clang-format on
        t.tape.noiseEnabled = c.noiseEnabled;
        const auto out = t.run (std::vector<float> (4000, 0.0f));

        // style C adds its noise after the line, so even the first sample carries it
        const size_t first = c.style == 2 ? 0 : 1;

        if (c.expectedConstant >= 0.0f)
        {
            for (size_t i = first; i < out.size(); ++i)
                ASSERT_FLOAT_EQ (out[i], c.expectedConstant) << c.name << " at " << i;
        }
        else
        {
            // Starts at sample 1 because style A lags one sample; the level must stay between the
            // floor and the fuzz setting while rising above 0.1.
            const auto [low, high] = std::minmax_element (out.begin() + 1, out.end());
            EXPECT_GE (*low, 1e-4f * 0.999f) << c.name;
            EXPECT_LE (*high, 0.2512f) << c.name;
            EXPECT_GT (*high, 0.1f) << c.name;
        }
    }
}

TEST (Tape, LinkRunsEveryChannelAtTheFirstSpeed)
{
    struct Case
    {
        bool link;
        float speed0;
        float speed1;
        bool slot0Moves;
        bool slot1Moves;
    };

    // With link on, the second slot follows speed0: a zero first speed stops both phases and a
    // nonzero one moves both.
    const Case cases[] = {
        { false, 0.0f, 100.0f, false, true },
        { false, 100.0f, 0.0f, true, false },
        { true, 0.0f, 100.0f, false, false },
        { true, 100.0f, 0.0f, true, true },
    };

    for (const auto& c : cases)
    {
        Tape t ({ { "TapeSpeedLink", c.link ? 1.0f : 0.0f }, { "TapeSpeed0", c.speed0 }, { "TapeSpeed1", c.speed1 } }, 44100.0, 2);
        t.tape.noiseEnabled = false;
        // 200 blocks of silence; only the phase accumulators are checked, not the audio.
        NodeRunner::run (t.tape, NodeRunner::signal (2, 512 * 200, [] (int) { return 0.0f; }), 512);

        EXPECT_EQ (t.tape.phases[0].load() != 0.0, c.slot0Moves) << "link " << c.link << " speeds " << c.speed0 << "/" << c.speed1;
        EXPECT_EQ (t.tape.phases[1].load() != 0.0, c.slot1Moves) << "link " << c.link << " speeds " << c.speed0 << "/" << c.speed1;
    }
}

TEST (Tape, PrepareSizesTheWowLineToFortyMilliseconds)
{
    // Forty milliseconds in samples: 0.04 × 44100 = 1764, 0.04 × 48000 = 1920 and 0.04 × 96000 =
    // 3840.
    for (auto [rate, samples] : { std::pair { 44100.0, 1764 }, std::pair { 48000.0, 1920 }, std::pair { 96000.0, 3840 } })
    {
        Tape t ({}, rate);
        EXPECT_EQ (t.tape.wowLine.getMaximumDelayInSamples(), samples);
    }
}
} // namespace
