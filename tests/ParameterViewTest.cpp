/*
 * Exercises typed parameter views over a hosted processor's state: their snapshot fields,
 * modulation added from the state's matrix, fresh reads, gesture writes and grouping. A view
 * copies host values into its fields only when built or pulled. read returns a fresh copy and
 * leaves those fields untouched. Groups pull their own views before their sub-groups, and group
 * types add their views in a fixed order. Each test that registers a local modulator clears the
 * state's sources before that modulator goes out of scope.
 */
#include "TestHost.h"

#include "framework/AudioParameter.h"
#include "product/TapeProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{
using orvane::test::TestHost;

// Builds a Modulators tree that links one parameter to a source named "src" with the given depth.
// Polarity and curve stay at their load defaults.
juce::ValueTree modulationOf (const juce::String& id, float depth)
{
    juce::ValueTree tree ("Modulators"), parameterTree { juce::Identifier (id) }, source ("src");
    source.setProperty ("Depth", depth, nullptr);
    parameterTree.appendChild (source, nullptr);
    tree.appendChild (parameterTree, nullptr);
    return tree;
}

// The host takes range units, and a view holds both those and normalised values: 250 ms over
// 0..1000 gives 0.25.
TEST (ParameterView, FreshViewHoldsTheCurrentValues)
{
    TestHost host;
    host.setParameter ("DelayTimeBt", 8.0f);
    host.setParameter ("TapeStyle", 2.0f);
    host.setParameter ("DelayTimeMs", 250.0f);

    la::Parameter<la::TimeParameter::Beat> beats (host.state(), "DelayTimeBt");
    EXPECT_EQ (beats.value, 8.0f);
    EXPECT_EQ (beats.typedValue, la::TimeParameter::quarter);
    EXPECT_EQ (beats.typedModulated, la::TimeParameter::quarter);
    // The value is 8 / 13 because the beat choice has indices 0 to 13.
    EXPECT_FLOAT_EQ (beats.normalised, 8.0f / 13.0f);
    EXPECT_EQ (la::TimeParameter::beatNames[beats.typedValue], "1/4");
    // beatFactors is indexed with the plain value loaded from the typed field.
    EXPECT_EQ (la::TimeParameter::beatFactors[(size_t) beats.typedValue.load()], 0.25f);

    la::Parameter<TapeProcessor::Style> style (host.state(), "TapeStyle");
    EXPECT_EQ (style.typedValue, TapeProcessor::C);

    la::Parameter<float> ms (host.state(), "DelayTimeMs");
    EXPECT_FLOAT_EQ (ms.typedValue, 250.0f);
    EXPECT_FLOAT_EQ (ms.normalised, 0.25f);
    EXPECT_EQ (ms.modulation, 0.0f);
    EXPECT_EQ (ms.modulatedNormalised, ms.normalised);
    EXPECT_FLOAT_EQ (ms.modulatedValue, 250.0f);
    EXPECT_EQ (ms.parameter, host.state().parameters.getParameter ("DelayTimeMs"));
    EXPECT_EQ (ms.id, "DelayTimeMs");
}

TEST (ParameterView, BooleanViewsFollowTheRawValue)
{
    TestHost host;
    la::Parameter<bool> sync (host.state(), "DelayTimeSync");
    EXPECT_FALSE (sync.typedValue);

    host.setParameter ("DelayTimeSync", 1.0f);
    EXPECT_FALSE (sync.typedValue) << "a view changes only when pulled";
    // pull copies the current host value into every snapshot field, both raw and typed.
    sync.pull();
    EXPECT_TRUE (sync.typedValue);
    EXPECT_TRUE (sync.typedModulated);
    EXPECT_EQ (sync.value, 1.0f);
}

TEST (ParameterView, ModulationIsAddedAndClamped)
{
    struct Case
    {
        float normalised;
        float depth; // contributed by a bipolar source at +1
        float expectedModulated;
    };

    // With a bipolar source at +1, the modulation equals the depth. The sum is clamped to 0..1, so
    // 0.9 + 0.3 gives 1 and 0.1 - 0.3 gives 0, while 0.5 + 0.25 stays 0.75.
    const Case cases[] = { { 0.9f, 0.3f, 1.0f }, { 0.1f, -0.3f, 0.0f }, { 0.5f, 0.25f, 0.75f } };

    for (const auto& c : cases)
    {
        TestHost host;
        la::Modulator source;
        source.value = 1.0f;
        host.state().modulators.sources["src"] = &source;
        host.state().modulators.load (modulationOf ("TapeDrive", c.depth));
        host.state().parameters.getParameter ("TapeDrive")->setValueNotifyingHost (c.normalised);

        la::Parameter<float> drive (host.state(), "TapeDrive");
        EXPECT_FLOAT_EQ (drive.normalised, c.normalised);
        EXPECT_FLOAT_EQ (drive.modulation, c.depth);
        EXPECT_FLOAT_EQ (drive.modulatedNormalised, c.expectedModulated);
        EXPECT_NEAR (drive.modulatedValue, 100.0f * c.expectedModulated, 1e-4f);
        EXPECT_NEAR (drive.typedModulated, 100.0f * c.expectedModulated, 1e-4f);
        EXPECT_FLOAT_EQ (drive.typedValue, 100.0f * c.normalised);

        // The source pointer is cleared before the local modulator is destroyed at the end of the
        // iteration.
        host.state().modulators.sources.clear();
    }
}

TEST (ParameterView, ModulatedChoiceStaysAValidIndex)
{
    TestHost host;
    la::Modulator source;
    source.value = 1.0f;
    host.state().modulators.sources["src"] = &source;
    host.state().modulators.load (modulationOf ("DelayTimeBt", 0.9f));
    host.setParameter ("DelayTimeBt", 8.0f);

    // 8 / 13 ≈ 0.615 plus 0.9 clamps to 1, which maps to the last index 13, double whole, and
    // never past the table.
    la::Parameter<la::TimeParameter::Beat> beats (host.state(), "DelayTimeBt");
    EXPECT_EQ (beats.typedValue, la::TimeParameter::quarter);
    EXPECT_EQ (beats.typedModulated, la::TimeParameter::doubleWhole);
    host.state().modulators.sources.clear();
}

TEST (ParameterView, ReadFollowsTheHostBeforeAnyBlock)
{
    TestHost host;
    la::Parameter<float> drive (host.state(), "TapeDrive");
    la::Parameter<bool> sync (host.state(), "DelayTimeSync");
    la::Parameter<la::TimeParameter::Beat> beats (host.state(), "DelayTimeBt");

    host.setParameter ("TapeDrive", 70.0f);
    host.setParameter ("DelayTimeSync", 1.0f);
    host.setParameter ("DelayTimeBt", 3.0f);

    // read sees the host values set after construction: 70 over 0..100 is 0.7, and beat index 3 is
    // the dotted eighth.
    const auto fresh = drive.read();
    EXPECT_EQ (fresh.value, 70.0f);
    EXPECT_FLOAT_EQ (fresh.normalised, 0.7f);
    EXPECT_EQ (fresh.modulation, 0.0f);
    EXPECT_FLOAT_EQ (fresh.modulatedNormalised, 0.7f);
    EXPECT_FLOAT_EQ (fresh.modulatedValue, 70.0f);
    EXPECT_FLOAT_EQ (fresh.typedModulated, 70.0f);
    EXPECT_TRUE (sync.read().typedValue);
    EXPECT_TRUE (sync.read().typedModulated);
    EXPECT_EQ (beats.read().typedModulated, la::TimeParameter::eighthDotted);

    // the processing thread's snapshot is left as it was until it pulls
    EXPECT_EQ (drive.value, 10.0f);
    EXPECT_FALSE (sync.typedModulated);
}

TEST (ParameterView, ReadAppliesTheModulation)
{
    TestHost host;
    la::Modulator source;
    source.value = 1.0f;
    host.state().modulators.sources["src"] = &source;
    la::Parameter<float> drive (host.state(), "TapeDrive");

    // 0.1 + 0.95 clamps to 1, so the modulated value is the range end 100, while the unmodulated
    // value stays at the default 10.
    host.state().modulators.load (modulationOf ("TapeDrive", 0.95f));
    const auto fresh = drive.read();
    EXPECT_FLOAT_EQ (fresh.modulation, 0.95f);
    EXPECT_FLOAT_EQ (fresh.modulatedNormalised, 1.0f);
    EXPECT_FLOAT_EQ (fresh.typedModulated, 100.0f);
    EXPECT_FLOAT_EQ (fresh.typedValue, 10.0f);
    EXPECT_EQ (drive.modulation, 0.0f);
    host.state().modulators.sources.clear();
}

/** Notes the gestures and values a host is told about. */
struct HostLog : juce::AudioProcessorListener
{
    // Values are written with one decimal, so each gesture appears in the log as begin, value,
    // end.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float newValue) override { events.add (juce::String (newValue, 1)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { events.add ("begin"); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { events.add ("end"); }

    juce::StringArray events;
};

TEST (ParameterView, ATogglePressedTwiceBeforeAnyBlockIsBackWhereItWas)
{
    TestHost host;
    la::Parameter<bool> smooth (host.state(), "TapeFuzzSmooth");
    HostLog log;
    host.processor().addListener (&log);

    // The toggle reads a fresh value rather than the snapshot. The second press therefore sees the
    // first press's 0 and writes 1 back, even though no block has pulled.
    const auto toggle = [&smooth] { smooth.setAsGesture (smooth.read().typedModulated ? 0.0f : 1.0f); };

    toggle();
    EXPECT_FALSE (smooth.read().typedModulated);
    EXPECT_EQ (host.getParameter ("TapeFuzzSmooth"), 0.0f);
    toggle();
    EXPECT_TRUE (smooth.read().typedModulated);
    EXPECT_EQ (host.getParameter ("TapeFuzzSmooth"), 1.0f);
    EXPECT_EQ (log.events.joinIntoString (","), "begin,0.0,end,begin,1.0,end");

    host.processor().removeListener (&log);
}

TEST (ParameterView, GestureWritesAreLimitedToTheRange)
{
    struct Case
    {
        const char* id;
        float written;
        float expected;
    };

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Writes outside the range are clamped to its ends. NaN and both infinities leave the default
    // 30 unchanged.
    const Case cases[] = {
        { "TapeSpeed0", 73.0f, 73.0f },
        { "TapeSpeed0", 140.0f, 100.0f },
        { "TapeSpeed0", -5.0f, 0.0f },
        { "TapeStyle", 3.0f, 3.0f },
        { "TapeStyle", 7.0f, 3.0f },
        { "TapeSpeed0", nan, 30.0f },
        { "TapeSpeed0", inf, 30.0f },
        { "TapeSpeed0", -inf, 30.0f },
    };

    for (const auto& c : cases)
    {
        TestHost host;
        // The untyped view's read().value is in range units.
        la::AudioParameter view (host.state(), c.id);
        view.setAsGesture (c.written);
        EXPECT_FLOAT_EQ (view.read().value, c.expected) << c.id << " " << c.written;
    }
}

TEST (ParameterView, StyleIndexIsAlwaysAToD)
{
    struct Case
    {
        float value;
        TapeProcessor::Style expected;
    };

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The cases expect truncation toward zero within 0..3, values above 3 clamped to D, and
    // negatives, NaN and both infinities mapped to A.
    const Case cases[] = {
        { 0.0f, TapeProcessor::A },
        { 1.0f, TapeProcessor::B },
        { 2.9f, TapeProcessor::C },
        { 3.0f, TapeProcessor::D },
        { 12.0f, TapeProcessor::D },
        { -1.0f, TapeProcessor::A },
        { nan, TapeProcessor::A },
        { inf, TapeProcessor::A },
        { -inf, TapeProcessor::A },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TapeProcessor::styleOf (c.value), c.expected) << c.value;

    // a view's style is read fresh, before any block
    TestHost host;
    la::Parameter<TapeProcessor::Style> style (host.state(), "TapeStyle");
    host.setParameter ("TapeStyle", 2.0f);
    // styleOf takes the view itself and must see the host's 2 even though the view was never
    // pulled.
    EXPECT_EQ (TapeProcessor::styleOf (style), TapeProcessor::C);
}

/** A view that notes when it is pulled. */
struct LoggingView : la::Parameter<float>
{
    LoggingView (la::State& stateToUse, const juce::String& idToUse, juce::StringArray& logToUse)
        : la::Parameter<float> (stateToUse, idToUse), log (logToUse)
    {
    }

    // The base pull runs first, so the snapshot is current by the time the id is logged.
    void pull() override
    {
        la::Parameter<float>::pull();
        log.add (id);
    }

    juce::StringArray& log;
};

TEST (ParameterView, GroupsPullTheirOwnViewsBeforeSubGroups)
{
    TestHost host;
    auto& state = host.state();
    juce::StringArray log;

    la::AudioParameters top ("Delay"), inner ("DelayMix"), innermost ("DelayTime");
    LoggingView feedback (state, "DelayFeedback", log), amount (state, "DelayMixAmount", log),
        ms (state, "DelayTimeMs", log), drive (state, "TapeDrive", log);

    innermost.add (ms);
    inner.add (innermost);
    inner.add (amount);
    top.add (inner);
    top.add (feedback);
    top.add (drive);

    // Expected order: top's own views in the order added (feedback, then drive), then inner's own
    // view amount, then innermost's ms. Sub-groups come after own views even when they were added
    // earlier.
    top.pull();
    EXPECT_EQ (log.joinIntoString (","), "DelayFeedback,TapeDrive,DelayMixAmount,DelayTimeMs");
}

// Flattens a group to its ids, own views first, then each sub-group in brackets, recursively.
juce::String idsOf (const la::AudioParameters& group)
{
    juce::StringArray ids;

    for (auto* view : group.parameters)
        ids.add (view->id);

    for (auto* sub : group.groups)
        ids.add ("[" + idsOf (*sub) + "]");

    return ids.joinIntoString (",");
}

TEST (ParameterView, GroupTypesBuildTheirViewsInOrder)
{
    TestHost host;
    auto& state = host.state();

    // The expectation below requires TimeParameter to add ms, beats and sync, and
    // Mixer::Parameters to add enabled then amount. Each forms one sub-group of delay.
    la::TimeParameter time (state, "DelayTime");
    la::Mixer::Parameters mix (state, "DelayMix");
    la::Parameter<float> feedback (state, "DelayFeedback");
    la::AudioParameters delay ("Delay");
    delay.add (feedback);
    delay.add (mix);
    delay.add (time);
    EXPECT_EQ (idsOf (delay), "DelayFeedback,[DelayMixEnabled,DelayMixAmount],[DelayTimeMs,DelayTimeBt,DelayTimeSync]");
    // msView and beatsView must point at the members themselves.
    EXPECT_EQ (time.msView, &time.milliseconds);
    EXPECT_EQ (time.beatsView, &time.beats);
    EXPECT_EQ (time.name, "DelayTime");

    // The channel views get ids suffixed 0 and 1, and the group lists the link view first.
    la::MultiChannelParameter<la::Parameter<float>, 2> speed (state, "TapeSpeed");
    EXPECT_EQ (idsOf (speed), "TapeSpeedLink,TapeSpeed0,TapeSpeed1");
    ASSERT_EQ (speed.channels.size(), 2u);
    // parameters holds pointers into channels, so channels must not reallocate after the views are
    // added.
    EXPECT_EQ (speed.parameters[1], &speed.channels[0]) << "views never move after being added";
}

// There are 14 entries. A dotted note is 1.5 times and a triplet 2/3 of the plain length, so a
// dotted eighth is 3/32 = 0.09375 and a sixteenth triplet is 1/24.
TEST (ParameterView, BeatTablesHoldTheNoteLengths)
{
    // clang-format off
    const std::vector<float> expected { 3.0f / 64, 1.0f / 24, 1.0f / 16, 3.0f / 32, 1.0f / 12, 1.0f / 8, 3.0f / 16,
                                        1.0f / 6,  1.0f / 4,  3.0f / 8,  1.0f / 3,  1.0f / 2, 1.0f,     2.0f };
    // clang-format on
    EXPECT_EQ (la::TimeParameter::beatFactors, expected);
    EXPECT_EQ (la::TimeParameter::beatNames.joinIntoString (" "), "1/16D 1/16T 1/16 1/8D 1/8T 1/8 1/4D 1/4T 1/4 1/2D 1/2T 1/2 1/1 2/1");
    EXPECT_EQ (la::TimeParameter::beatFactors[3], 0.09375f);
    EXPECT_EQ (la::TimeParameter::beatFactors[6], 0.1875f);
    // a quarter note at 120 bpm lasts 500 ms, a dotted quarter 375 ms, two whole notes 4 s
    EXPECT_FLOAT_EQ (la::TimeParameter::beatFactors[8] * 240000.0f / 120.0f, 500.0f);
    // Milliseconds are factor * 240000 / bpm, and a whole note lasts 2000 ms at 120 bpm, so 0.1875
    // * 2000 = 375.
    EXPECT_FLOAT_EQ (la::TimeParameter::beatFactors[6] * 240000.0f / 120.0f, 375.0f);
    EXPECT_FLOAT_EQ (la::TimeParameter::beatFactors[13] * 240000.0f / 120.0f, 4000.0f);
}

TEST (ParameterView, UnknownIdIsRejected)
{
    TestHost host;
    // An id missing from the layout must make the constructor throw std::invalid_argument rather
    // than build a view.
    EXPECT_THROW (la::Parameter<float> (host.state(), "TapeNothing"), std::invalid_argument);
}
} // namespace
