#include "NodeFixture.h"

#include "product/DelayProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using orvane::test::NodeRunner;
using orvane::test::TestHost;

/** A delay of its own, without a tape stage in its feedback path, on a hosted processor's state. */
struct Delay
{
    explicit Delay (std::initializer_list<std::pair<const char*, float>> settings, double rate = 44100.0)
        : sampleRate (rate)
    {
        for (const auto& [id, value] : settings)
            host.setParameter (id, value);

        delay.prepare ({ sampleRate, 512, 1 });
    }

    /** Lets the smoothers reach their targets, then sends an impulse and returns what follows it. */
    std::vector<float> impulseResponse (int length)
    {
        NodeRunner::run (delay, { std::vector<float> (4096, 0.0f) }, 512);
        std::vector<float> input ((size_t) length, 0.0f);
        input[0] = 1.0f;
        return NodeRunner::run (delay, { input }, 512)[0];
    }

    double sampleRate;
    TestHost host;
    DelayProcessor delay { host.state() };
};

TEST (Delay, DefaultEchoComesAfter1765SamplesAtTheFeedbackLevel)
{
    Delay d ({});
    const auto out = d.impulseResponse (3 * 1765 + 10);

    EXPECT_FLOAT_EQ (out[0], 1.0f) << "dry at full level at the middle mix";
    EXPECT_NEAR (out[1765], 0.1f, 1e-6f);
    EXPECT_NEAR (out[2 * 1765], 0.01f, 1e-6f);
    EXPECT_NEAR (out[3 * 1765], 0.001f, 1e-6f);

    for (size_t i = 1; i < out.size(); ++i)
    {
        if (i % 1765 != 0)
        {
            ASSERT_NEAR (out[i], 0.0f, 1e-6f) << i;
        }
    }
}

TEST (Delay, MixLawKeepsBothSidesAtFullLevelInTheMiddle)
{
    struct Case
    {
        float mix;
        float dry;
        float wet;
    };

    for (const auto& c : { Case { 0.0f, 1.0f, 0.0f }, Case { 25.0f, 1.0f, 0.5f }, Case { 50.0f, 1.0f, 1.0f },
                           Case { 75.0f, 0.5f, 1.0f }, Case { 100.0f, 0.0f, 1.0f } })
    {
        Delay d ({ { "DelayMixAmount", c.mix }, { "DelayFeedback", 50.0f } });
        const auto out = d.impulseResponse (1800);
        EXPECT_NEAR (out[0], c.dry, 1e-6f) << "mix " << c.mix;
        EXPECT_NEAR (out[1765], c.wet * 0.5f, 1e-6f) << "mix " << c.mix;
    }
}

TEST (Delay, SyncedTimesFollowTheTempo)
{
    struct Case
    {
        int beat;
        double bpm;
        float ms;
    };

    for (const auto& c : { Case { 8, 120.0, 500.0f }, Case { 6, 120.0, 375.0f }, Case { 13, 120.0, 4000.0f },
                           Case { 0, 120.0, 93.75f }, Case { 8, 90.0, 666.6667f } })
    {
        Delay d ({ { "DelayTimeSync", 1.0f }, { "DelayTimeBt", (float) c.beat } });
        d.delay.params.pull();
        EXPECT_NEAR (d.delay.targetTimeMs (c.bpm), c.ms, 1e-3f) << "beat " << c.beat << " at " << c.bpm;
    }

    // the echo of a quarter note at 120 bpm comes 500 ms (22050 samples) plus one sample later
    Delay quarter ({ { "DelayTimeSync", 1.0f }, { "DelayTimeBt", 8.0f } });
    quarter.host.state().bpm = 120.0;
    NodeRunner::run (quarter.delay, { std::vector<float> (30000, 0.0f) }, 512);
    std::vector<float> input (23000, 0.0f);
    input[0] = 1.0f;
    const auto out = NodeRunner::run (quarter.delay, { input }, 512)[0];
    EXPECT_NEAR (out[22051], 0.1f, 1e-6f);
    EXPECT_NEAR (out[22050], 0.0f, 1e-6f);
}

TEST (Delay, TempoThatIsNotAPositiveNumberKeepsTheLastValidTime)
{
    Delay d ({ { "DelayTimeSync", 1.0f }, { "DelayTimeBt", 8.0f } });
    d.delay.params.pull();
    EXPECT_FLOAT_EQ (d.delay.targetTimeMs (100.0), 600.0f);

    for (auto bad : { 0.0, -120.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_FLOAT_EQ (d.delay.targetTimeMs (bad), 600.0f) << bad;

    // a fresh delay at tempo 0 uses 120 bpm until the host reports a tempo
    Delay fresh ({ { "DelayTimeSync", 1.0f }, { "DelayTimeBt", 8.0f } });
    fresh.delay.params.pull();
    EXPECT_FLOAT_EQ (fresh.delay.targetTimeMs (0.0), 500.0f);

    d.host.state().bpm = 0.0;
    const auto out = d.impulseResponse (1000);

    for (auto sample : out)
        ASSERT_TRUE (std::isfinite (sample));
}

TEST (Delay, FeedbackIsCappedBelowOne)
{
    Delay d ({ { "DelayFeedback", 100.0f }, { "DelayTimeMs", 50.0f } });
    const auto out = d.impulseResponse (2206 * 21);

    // 50 ms at 44.1 kHz: one echo every 2206 samples, each 0.999 times the one before
    EXPECT_NEAR (out[2206], 0.999f, 1e-6f);

    for (int k = 1; k < 20; ++k)
        EXPECT_NEAR (out[(size_t) (2206 * (k + 1))] / out[(size_t) (2206 * k)], 0.999f, 1e-5f) << k;
}

TEST (Delay, SwitchingTheMixOffFadesTheWetPartAndKeepsTheLineRunning)
{
    Delay d ({ { "DelayFeedback", 90.0f }, { "DelayTimeMs", 100.0f } });
    const int echo = 4411; // 100 ms at 44.1 kHz plus one sample

    auto out = d.impulseResponse (echo + 10);
    EXPECT_NEAR (out[(size_t) echo], 0.9f, 1e-5f);

    d.host.setParameter ("DelayMixEnabled", 0.0f);
    out = NodeRunner::run (d.delay, { std::vector<float> ((size_t) echo * 2, 0.0f) }, 512)[0];

    // the wet part fades over 50 ms (2205 samples), then only the dry input is heard
    const auto fadeEnd = 2205;
    for (size_t i = fadeEnd + 1; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f) << i;

    d.host.setParameter ("DelayMixEnabled", 1.0f);
    out = NodeRunner::run (d.delay, { std::vector<float> ((size_t) echo + 10, 0.0f) }, 512)[0];

    // the echoes kept circulating: the fourth one (0.9^4) arrives one period after the third
    const auto fourth = 4 * echo - (echo + 10) - 2 * echo;
    EXPECT_NEAR (out[(size_t) fourth], std::pow (0.9f, 4.0f), 1e-4f);
}

TEST (Delay, LineHoldsTwoWholeNotesAtTwentyBpm)
{
    for (auto [rate, samples] : { std::pair { 44100.0, 1058416 }, std::pair { 48000.0, 1152016 } })
    {
        Delay d ({}, rate);
        EXPECT_EQ (d.delay.delayLine.getMaximumDelayInSamples(), samples) << rate;
    }
}
} // namespace

namespace
{
TEST (Delay, EchoesShorterThanTheBlockMatchSampleBySampleProcessing)
{
    juce::Random random (9);
    const auto input = NodeRunner::signal (1, 6000, [&random] (int) { return random.nextFloat() - 0.5f; });

    // 0 ms (one sample), 1 ms and 5 ms at 44.1 kHz, in blocks far longer than the delay; the
    // feedback makes every echo depend on the ones before
    for (auto ms : { 0.0f, 1.0f, 5.0f })
    {
        Delay perSample ({ { "DelayTimeMs", ms }, { "DelayFeedback", 70.0f } });
        Delay blocks ({ { "DelayTimeMs", ms }, { "DelayFeedback", 70.0f } });

        const auto expected = NodeRunner::run (perSample.delay, input, 1);
        const auto actual = NodeRunner::run (blocks.delay, input, 512);

        for (size_t i = 0; i < expected[0].size(); ++i)
            ASSERT_EQ (actual[0][i], expected[0][i]) << ms << " ms, sample " << i;
    }
}
} // namespace
