/*
 * Checks the parameters a hosted processor exposes against a fixed table: their order, ids, names,
 * ranges, defaults and classes. It also checks the entries of the two choice lists and the ends of
 * the fuzz range.
 */
#include "TestHost.h"

#include "framework/AudioParameter.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using orvane::test::TestHost;

enum class Kind
{
    floating,
    boolean,
    choice
};

// One expected parameter, with defaultValue in range units. normalisedDefault is (defaultValue -
// start) / (end - start), so TapeFuzz gives (-60 + 80) / 68 = 20 / 68 and DelayTimeBt gives 8 /
// 13.
struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    float start;
    float end;
    float defaultValue;
    float normalisedDefault;
};

// Rows are compared with the host's parameters by index, so their order must match getParameters.
const Row table[] = {
    { "TapeDrive", "TapeDrive", Kind::floating, 0, 100, 10, 0.1f },
    { "TapeWarble", "TapeWarble", Kind::floating, 0, 100, 1, 0.01f },
    { "TapeSmear", "TapeSmear", Kind::floating, 0, 100, 5, 0.05f },
    { "TapeFuzz", "TapeFuzz", Kind::floating, -80, -12, -60, 20.0f / 68.0f },
    { "TapeFuzzSmooth", "TapeFuzzSmooth", Kind::boolean, 0, 1, 1, 1.0f },
    { "TapeStyle", "TapeStyle", Kind::choice, 0, 3, 0, 0.0f },
    { "TapeSpeed0", "TapeSpeed 0", Kind::floating, 0, 100, 30, 0.3f },
    { "TapeSpeed1", "TapeSpeed 1", Kind::floating, 0, 100, 30, 0.3f },
    { "TapeSpeedLink", "TapeSpeed Link", Kind::boolean, 0, 1, 1, 1.0f },
    { "DelayMixEnabled", "DelayMix Enabled", Kind::boolean, 0, 1, 1, 1.0f },
    { "DelayMixAmount", "DelayMix Amount", Kind::floating, 0, 100, 50, 0.5f },
    { "DelayTimeMs", "DelayTime Miliseconds", Kind::floating, 0, 1000, 40, 0.04f },
    { "DelayTimeBt", "DelayTime Beats", Kind::choice, 0, 13, 8, 8.0f / 13.0f },
    { "DelayTimeSync", "DelayTime Sync", Kind::boolean, 0, 1, 0, 0.0f },
    { "DelayFeedback", "Delay Feedback", Kind::floating, 0, 100, 10, 0.1f },
};

TEST (ParameterLayout, HostSeesTheFifteenParametersInOrder)
{
    TestHost host;
    const auto& parameters = host.processor().getParameters();
    // The count is asserted first so that table[i] below stays in bounds.
    ASSERT_EQ (parameters.size(), (int) std::size (table));

    std::set<juce::String> ids;

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& row = table[i];
        SCOPED_TRACE (row.id);
        // Every parameter must be ranged, and a failed cast stops the test before p is used.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (p, nullptr);

        ids.insert (p->paramID);
        EXPECT_EQ (p->paramID, row.id);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        // The full name can differ from the id, as with TapeSpeed0 named "TapeSpeed 0".
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_TRUE (p->getLabel().isEmpty());
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);

        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, row.start);
        EXPECT_EQ (range.end, row.end);
        // Defaults and current values are compared normalised, while the host value is compared in
        // range units with a looser tolerance.
        EXPECT_NEAR (p->getDefaultValue(), row.normalisedDefault, 1e-6f);
        EXPECT_NEAR (p->getValue(), row.normalisedDefault, 1e-6f);
        EXPECT_NEAR (host.getParameter (row.id), row.defaultValue, 1e-4f);

        switch (row.kind)
        {
            case Kind::floating:
                // Only float parameters are required to be continuous and linear, with no step
                // interval and a skew of 1.
                ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
                EXPECT_EQ (range.interval, 0.0f);
                EXPECT_EQ (range.skew, 1.0f);
                EXPECT_FALSE (range.symmetricSkew);
                break;
            case Kind::boolean:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
                break;
            case Kind::choice:
                EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (p), nullptr);
                break;
        }
    }

    // The distinct id count must equal the row count, so no two parameters share an id.
    EXPECT_EQ (ids.size(), std::size (table));
}

TEST (ParameterLayout, ChoiceListsAreTheNoteNamesAndTheStyles)
{
    TestHost host;
    auto* beats = dynamic_cast<juce::AudioParameterChoice*> (host.state().parameters.getParameter ("DelayTimeBt"));
    auto* style = dynamic_cast<juce::AudioParameterChoice*> (host.state().parameters.getParameter ("TapeStyle"));
    ASSERT_NE (beats, nullptr);
    ASSERT_NE (style, nullptr);

    // The default beat index 8 shows as "1/4".
    EXPECT_EQ (beats->choices, la::TimeParameter::beatNames);
    EXPECT_EQ (beats->getCurrentValueAsText(), "1/4");
    EXPECT_EQ (style->choices.joinIntoString (","), "A,B,C,D");
    EXPECT_EQ (style->getCurrentValueAsText(), "A");
}

TEST (ParameterLayout, FuzzRangeHasNoZero)
{
    TestHost host;
    auto* fuzz = host.state().parameters.getParameter ("TapeFuzz");
    // The fuzz range runs from -80 to -12, so it never reaches 0.
    EXPECT_EQ (fuzz->convertFrom0to1 (0.0f), -80.0f);
    EXPECT_EQ (fuzz->convertFrom0to1 (1.0f), -12.0f);
}
} // namespace
