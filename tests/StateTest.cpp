/*
 * Unit tests of la::State as held by the test host: the defaults of a fresh state, how getColour
 * reads the accent attribute, the attribute accessors and whole-tree replacement, and the
 * processor registry that decides which chain nodes are serialized into a preset and in what
 * order. MarkingNode is a processor that does nothing except write its mark in save, so each
 * serialized child can be traced back to the node that wrote it.
 */
#include "TestHost.h"

#include "framework/Processor.h"

#include <gtest/gtest.h>

namespace
{
using orvane::test::TestHost;

/** A chain node that writes a marker into its own preset child. */
class MarkingNode : public la::Processor
{
public:
    // The name is passed as both identifiers with no parent, and constructing the node enters it
    // in the state's processors under that name.
    MarkingNode (la::State& stateToUse, const juce::String& name, int markToUse)
        : la::Processor (stateToUse, name, name, nullptr), mark (markToUse)
    {
    }

    void prepare (la::ProcessSpec) override {}
    void process (la::ProcessBlock<float>&) override {}
    void save (juce::ValueTree& tree) const override { tree.setProperty ("mark", mark, nullptr); }

    const int mark;
};

TEST (State, FreshStateHoldsDefaults)
{
    TestHost host;
    auto& state = host.state();

    EXPECT_EQ (state.bpm.load(), 120.0);
    EXPECT_EQ (state.ppq.load(), 0.0);
    EXPECT_EQ (state.properties.getType(), la::State::propertiesID);
    EXPECT_EQ (state.properties.getNumProperties(), 0);
    EXPECT_EQ (state.properties.getNumChildren(), 0);
    EXPECT_EQ (state.attributes.getType(), la::State::attributesID);
    // The accent colour is the only attribute a fresh state carries.
    ASSERT_EQ (state.attributes.getNumProperties(), 1);
    EXPECT_EQ (state.attributes.getProperty (la::State::Attributes::colour).toString(), "ff808080");
    EXPECT_EQ (state.parameters.state.getType(), la::State::parametersID);
    EXPECT_EQ (state.parameters.state.getNumChildren(), 15);
    ASSERT_EQ (state.processors.count ("AudioProcessor"), 1u);
    EXPECT_EQ (state.processors.at ("AudioProcessor"), &host.processor());
}

TEST (State, GetColourReadsHexDigitsOnly)
{
    struct Case
    {
        const char* text; // nullptr: attribute absent
        juce::uint32 argb;
    };

    // The expected values show getColour keeping only hex digits and reading the last eight:
    // "#123456" gives 123456 with zero alpha, "ab-cd" drops the dash to abcd, "1122334455" keeps
    // 22334455, and text without digits or a missing attribute gives transparent black.
    const Case cases[] = {
        { "ff808080", 0xff808080u },
        { nullptr, 0x00000000u },
        { "#123456", 0x00123456u },
        { "#-+ ", 0x00000000u },
        { "ab-cd", 0x0000abcdu },
        { "xyz", 0x00000000u },
        { "1122334455", 0x22334455u },
        { "FF00aa11", 0xff00aa11u },
    };

    TestHost host;
    auto& state = host.state();

    for (const auto& c : cases)
    {
        if (c.text == nullptr)
            state.attributes.removeProperty (la::State::Attributes::colour, nullptr);
        else
            state.attributes.setProperty (la::State::Attributes::colour, c.text, nullptr);

        EXPECT_EQ (la::State::Attributes::getColour (state).getARGB(), c.argb) << (c.text ? c.text : "(absent)");
    }
}

TEST (State, AttributesThroughTheLockedCalls)
{
    TestHost host;
    auto& state = host.state();

    state.setAttribute (la::State::Attributes::preset, "/presets/a.preset");
    EXPECT_EQ (state.getAttribute (la::State::Attributes::preset).toString(), "/presets/a.preset");
    EXPECT_EQ (state.attributes.getProperty (la::State::Attributes::preset).toString(), "/presets/a.preset");
    EXPECT_EQ ((double) state.getAttribute (la::State::Attributes::scale, 1.0), 1.0) << "absent: the default";

    state.setAttribute (la::State::Attributes::colour, "ff5a00e6");
    EXPECT_EQ (la::State::Attributes::getColour (state).getARGB(), 0xff5a00e6u);

    // a sub-tree's own colour is not the accent
    auto widget = state.attributes.getOrCreateChildWithName ("Widget", nullptr);
    widget.setProperty (la::State::Attributes::colour, "ff000001", nullptr);
    EXPECT_EQ (la::State::Attributes::getColour (state).getARGB(), 0xff5a00e6u);

    // copyAttributes returns a tree equivalent to the live attributes.
    const auto copy = state.copyAttributes();
    EXPECT_TRUE (copy.isEquivalentTo (state.attributes));

    // restored attributes replace the accent; none at all leave transparent black
    juce::ValueTree restored (la::State::attributesID);
    restored.setProperty (la::State::Attributes::colour, "fffcbe03", nullptr);
    // replaceAttributes drops any property the new tree lacks, so the preset path set above is
    // gone.
    state.replaceAttributes (restored);
    EXPECT_EQ (la::State::Attributes::getColour (state).getARGB(), 0xfffcbe03u);
    EXPECT_FALSE (state.attributes.hasProperty (la::State::Attributes::preset));

    // An invalid tree empties the attributes rather than being ignored, and the colour then reads
    // as zero.
    state.replaceAttributes ({});
    EXPECT_EQ (state.attributes.getNumProperties(), 0);
    EXPECT_EQ (la::State::Attributes::getColour (state).getARGB(), 0u);
}

TEST (State, RegistryKeepsTheLaterOfTwoSameNamedNodes)
{
    TestHost host;
    auto& state = host.state();

    auto first = std::make_unique<MarkingNode> (state, "Tape", 1);
    auto second = std::make_unique<MarkingNode> (state, "Tape", 2);
    // A second node with the same name takes over the registry entry.
    EXPECT_EQ (state.processors.at ("Tape"), second.get());

    const auto preset = state.toPreset();
    const auto serialized = preset.getChildWithName (la::State::serializedID);
    int tapeChildren = 0;

    for (const auto& child : serialized)
        if (child.hasType ("Tape"))
            ++tapeChildren;

    EXPECT_EQ (tapeChildren, 1);
    // Only one Tape child is serialized, and it is the one written by the later node, with mark 2.
    EXPECT_EQ ((int) serialized.getChildWithName ("Tape").getProperty ("mark"), 2);

    second.reset();
    // Destroying the registered node removes the name outright; the earlier node of that name does
    // not take its place again.
    EXPECT_EQ (state.processors.count ("Tape"), 0u);

    first.reset();
    // Destroying the earlier node, which is no longer registered, leaves the other entries
    // untouched.
    EXPECT_EQ (state.processors.count ("Tape"), 0u);
    EXPECT_EQ (state.processors.count ("AudioProcessor"), 1u);
}

TEST (State, SerializedChildrenFollowRegistryOrder)
{
    TestHost host;
    auto& state = host.state();
    MarkingNode delay (state, "Delay", 0), tape (state, "Tape", 0), display (state, "Display", 0), oaf (state, "OAF", 0);

    const auto serialized = state.toPreset().getChildWithName (la::State::serializedID);
    juce::StringArray names;

    for (const auto& child : serialized)
        names.add (child.getType().toString());

    // The expected list is alphabetical rather than the construction order Delay, Tape, Display,
    // OAF, with the host's AudioProcessor included.
    EXPECT_EQ (names.joinIntoString (","), "AudioProcessor,Delay,Display,OAF,Tape");
}
} // namespace
