/*
 * Checks a modulation matrix that reads a "Modulators" value tree into per-parameter connections
 * and sums the registered sources of each parameter. The helpers below build such trees: a root
 * with one child per parameter id, each holding one child per source name whose properties are
 * Depth, Bipolar and Curve. Tests put pointers to local modulators into `sources` before or after
 * `load`, then read `getModulation`. `save` writes the loaded connections back into an existing
 * tree.
 */
#include "framework/ModulatorMatrix.h"

#include <gtest/gtest.h>

namespace
{
// The node's type is the source name, and each given pair becomes a property on it. An empty list
// leaves every property to the matrix defaults.
juce::ValueTree connection (const juce::String& source, std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree tree { juce::Identifier (source) };

    for (const auto& [name, value] : properties)
        tree.setProperty (name, value, nullptr);

    return tree;
}

// The node is named by the parameter id and holds the connections in order. An empty list gives a
// childless node, which the load test expects to add no entry.
juce::ValueTree parameter (const juce::String& id, std::initializer_list<juce::ValueTree> connections)
{
    juce::ValueTree tree { juce::Identifier (id) };

    for (const auto& c : connections)
        tree.appendChild (c, nullptr);

    return tree;
}

juce::ValueTree modulators (std::initializer_list<juce::ValueTree> parameters)
{
    juce::ValueTree tree ("Modulators");

    for (const auto& p : parameters)
        tree.appendChild (p, nullptr);

    return tree;
}

// A connection whose source is not registered adds nothing. Reading it repeatedly neither
// registers the source nor moves the sum off zero.
TEST (ModulatorMatrix, WithoutConnectionsOrSourcesEverySumIsZero)
{
    la::ModulatorMatrix matrix;
    EXPECT_EQ (matrix.id, "Modulators");
    EXPECT_EQ (matrix.getModulation ("TapeDrive"), 0.0f);

    matrix.load (modulators ({ parameter ("TapeDrive", { connection ("lfo", { { "Depth", 0.5 } }) }) }));
    ASSERT_EQ (matrix.connections.size(), 1u);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (matrix.getModulation ("TapeDrive"), 0.0f);

    EXPECT_TRUE (matrix.sources.empty());
}

// When a connection sets nothing, the expected defaults are depth 0.25, bipolar on and curve 1.
// The two TapeDrive children merge into one entry, and the later "b" wins with depth 0.7, no
// polarity and curve 2.
TEST (ModulatorMatrix, LoadTakesDefaultsAndLaterDuplicates)
{
    la::ModulatorMatrix matrix;
    matrix.load (modulators ({
        parameter ("TapeDrive", { connection ("a", {}), connection ("b", { { "Depth", 0.1 } }), connection ("b", { { "Depth", 0.7 }, { "Bipolar", false }, { "Curve", 2.0 } }) }),
        parameter ("TapeDrive", { connection ("c", { { "Curve", 3.0 } }) }),
        parameter ("TapeSmear", {}),
    }));

    ASSERT_EQ (matrix.connections.size(), 1u) << "a parameter without connections adds no entry";
    const auto& drive = matrix.connections.at ("TapeDrive");
    ASSERT_EQ (drive.size(), 3u) << "two children of one parameter merge";

    EXPECT_FLOAT_EQ (drive.at ("a")->depth, 0.25f);
    EXPECT_TRUE (drive.at ("a")->bipolar);
    EXPECT_FLOAT_EQ (drive.at ("a")->curve, 1.0f);

    EXPECT_FLOAT_EQ (drive.at ("b")->depth, 0.7f);
    EXPECT_FALSE (drive.at ("b")->bipolar);
    EXPECT_FLOAT_EQ (drive.at ("b")->curve, 2.0f);

    EXPECT_FLOAT_EQ (drive.at ("c")->curve, 3.0f);

    // Loading an empty root clears the earlier connections rather than merging with them.
    matrix.load (juce::ValueTree ("Modulators"));
    EXPECT_TRUE (matrix.connections.empty());
}

TEST (ModulatorMatrix, RegisteredSourceContributesByPolarityAndCurve)
{
    struct Case
    {
        float value;
        bool bipolar;
        float curve;
        float depth;
        float gain;
        float expected;
    };

    // The cases imply the mapping: value goes to 0..1 as (value + 1) / 2, is raised to curve, goes
    // back to -1..1 when bipolar, then is scaled by depth and gain. For value -1, unipolar gives
    // 0, while bipolar gives (0 * 2 - 1) * 0.25 = -0.25.
    const Case cases[] = {
        { -1.0f, true, 1.0f, 0.25f, 1.0f, -0.25f },
        { -1.0f, false, 1.0f, 0.25f, 1.0f, 0.0f },
        { 1.0f, true, 1.0f, 0.25f, 1.0f, 0.25f },
        { 1.0f, false, 1.0f, 0.25f, 1.0f, 0.25f },
        { 0.0f, false, 2.0f, 1.0f, 1.0f, 0.25f }, // (0.5)^2
        { 0.0f, true, 2.0f, 1.0f, 0.5f, -0.25f }, // (2 * 0.25 - 1) * 0.5
    };

    for (const auto& c : cases)
    {
        la::ModulatorMatrix matrix;
        la::Modulator source;
        source.value = c.value;
        source.gain = c.gain;
        // The matrix keeps the raw pointer, so the local source has to be alive whenever
        // getModulation runs.
        matrix.sources["lfo"] = &source;
        matrix.load (modulators ({ parameter ("TapeDrive", { connection ("lfo", { { "Depth", c.depth }, { "Bipolar", c.bipolar }, { "Curve", c.curve } }) }) }));

        EXPECT_NEAR (matrix.getModulation ("TapeDrive"), c.expected, 1e-6f)
            << "value " << c.value << " bipolar " << c.bipolar << " curve " << c.curve;
        EXPECT_EQ (matrix.getModulation ("TapeSmear"), 0.0f);
    }
}

TEST (ModulatorMatrix, SumsEveryRegisteredSourceOfAParameter)
{
    la::ModulatorMatrix matrix;
    la::Modulator up, down;
    up.value = 1.0f;
    down.value = -1.0f;
    matrix.sources["up"] = &up;
    matrix.sources["down"] = &down;
    // A null entry and an unregistered name each contribute zero, so only 0.5 * 1 + 0.125 * -1 =
    // 0.375 is summed. All three map entries remain afterwards.
    matrix.sources["gone"] = nullptr;
    matrix.load (modulators ({ parameter ("TapeDrive", { connection ("up", { { "Depth", 0.5 } }),
                                                         connection ("down", { { "Depth", 0.125 } }),
                                                         connection ("gone", {}),
                                                         connection ("unregistered", {}) }) }));

    EXPECT_FLOAT_EQ (matrix.getModulation ("TapeDrive"), 0.5f - 0.125f);
    EXPECT_EQ (matrix.sources.size(), 3u);
}

TEST (ModulatorMatrix, SaveWritesConnectionsAndUpdatesExistingChildrenInPlace)
{
    la::ModulatorMatrix matrix;
    matrix.load (modulators ({ parameter ("TapeDrive", { connection ("lfo", { { "Depth", 0.5 }, { "Bipolar", false }, { "Curve", 2.0 } }) }) }));

    // The target already has a TapeDrive/lfo child with depth 0.9. Save must overwrite it in place
    // rather than append a second TapeDrive, and must leave Unrelated as it is.
    auto target = modulators ({ parameter ("TapeDrive", { connection ("lfo", { { "Depth", 0.9 } }) }),
                                parameter ("Unrelated", {}) });
    matrix.save (target);

    ASSERT_EQ (target.getNumChildren(), 2) << "no second TapeDrive child, unrelated children left alone";
    const auto saved = target.getChildWithName ("TapeDrive");
    ASSERT_EQ (saved.getNumChildren(), 1);
    const auto lfo = saved.getChildWithName ("lfo");
    EXPECT_DOUBLE_EQ ((double) lfo.getProperty ("Depth"), 0.5);
    EXPECT_FALSE ((bool) lfo.getProperty ("Bipolar"));
    EXPECT_DOUBLE_EQ ((double) lfo.getProperty ("Curve"), 2.0);

    // Loading the saved tree gives back the saved depth and polarity, so save and load round-trip.
    la::ModulatorMatrix reloaded;
    reloaded.load (target);
    EXPECT_FLOAT_EQ (reloaded.connections.at ("TapeDrive").at ("lfo")->depth, 0.5f);
    EXPECT_FALSE (reloaded.connections.at ("TapeDrive").at ("lfo")->bipolar);
}
} // namespace
