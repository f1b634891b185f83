/*
 * Checks how the processor's state crosses the host boundary and how preset trees are applied. A
 * saved blob is an eight-byte header, a magic followed by a little-endian text length, then
 * single-line XML of the State tree and a closing zero byte; readUint32, xmlOf and blobOf read and
 * build that layout. editEverything and parameterValues let a test change every part of a host and
 * compare two hosts. The later tests call fromPreset and toPreset directly to pin down missing
 * entries, values that are not finite and the parameter tree's listeners.
 */
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

namespace
{
using orvane::test::TestHost;

// Reads four bytes at offset as a little-endian integer, so the length field at offset 4 gives the
// text's byte count; offset plus four must lie within the blob.
juce::uint32 readUint32 (const juce::MemoryBlock& blob, size_t offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (blob.getData()) + offset);
}

// The text starts after the eight-byte header and runs for the length the header declares, so a
// 109-byte blob yields 100 bytes of XML; callers pass only blobs the processor saved, which parse.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& blob)
{
    return juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) readUint32 (blob, 4)));
}

// Builds a blob in the saved layout: magic, declared length (the text's UTF-8 byte count unless a
// test passes zero, a negative or an oversized number), the text, then one zero byte, so a
// 100-byte text gives a 109-byte blob. The default magic is the one restoreState accepts;
// MalformedBlobs passes another.
juce::MemoryBlock blobOf (const juce::String& text, std::optional<int> declaredLength = {}, juce::uint32 magic = 0x21324356)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt (declaredLength.value_or ((int) text.getNumBytesAsUTF8()));
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** Every parameter set away from its default, a property sub-tree and an attribute. */
void editEverything (TestHost& host)
{
    // Flips each parameter to an end of its normalised range: above 0.5 goes to 0, anything else
    // to 1, so 0.3 becomes 1 and 1 becomes 0, and every value moves away from where it was.
    for (auto* p : host.processor().getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        const auto current = ranged->getValue();
        ranged->setValueNotifyingHost (current > 0.5f ? 0.0f : 1.0f);
    }

    host.setParameter ("DelayMixAmount", 37.5f);
    host.setParameter ("DelayTimeBt", 3.0f);

    // A child tree, a property and two attributes, so the Properties and Attributes parts of the
    // blob are not empty when two hosts are compared.
    auto widget = host.state().properties.getOrCreateChildWithName ("Widget", nullptr);
    widget.setProperty ("open", true, nullptr);
    host.state().properties.setProperty ("zoom", 1.5, nullptr);
    host.state().attributes.setProperty (la::State::Attributes::preset, "/tmp/a.preset", nullptr);
    host.state().attributes.setProperty (la::State::Attributes::colour, "ff112233", nullptr);
}

// Normalised values in the processor's parameter order, so two hosts' lists compare element by
// element.
std::vector<float> parameterValues (TestHost& host)
{
    std::vector<float> values;

    for (auto* p : host.processor().getParameters())
        values.push_back (p->getValue());

    return values;
}

TEST (HostState, BlobLayoutOfAFreshInstance)
{
    TestHost host;
    const auto blob = host.saveState();

    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::memcmp (blob.getData(), "VC2!", 4), 0);
    // The declared length excludes the eight header bytes and the closing zero, hence size minus
    // nine.
    EXPECT_EQ (readUint32 (blob, 4), blob.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (blob.getData())[blob.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) readUint32 (blob, 4));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <State>"));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto tree = juce::ValueTree::fromXml (*xmlOf (blob));
    ASSERT_EQ (tree.getNumChildren(), 5);
    const char* order[] = { "Parameters", "Properties", "Serialized", "Modulators", "Attributes" };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (tree.getChild (i).getType().toString(), order[i]);

    const auto parameters = tree.getChild (0);
    ASSERT_EQ (parameters.getNumChildren(), 15);

    for (const auto& entry : parameters)
    {
        EXPECT_TRUE (entry.hasType ("PARAM"));
        EXPECT_TRUE (entry.hasProperty ("id"));
        EXPECT_TRUE (entry.hasProperty ("value"));
    }

    EXPECT_EQ (tree.getChild (1).getNumChildren() + tree.getChild (1).getNumProperties(), 0);

    juce::StringArray nodes;

    for (const auto& child : tree.getChild (2))
        nodes.add (child.getType().toString());

    EXPECT_EQ (nodes.joinIntoString (","), "AudioProcessor,Delay,Display,OAF,Tape") << "one child per registered node, by name";
    EXPECT_EQ (tree.getChild (3).getNumChildren(), 0);
    EXPECT_EQ (tree.getChild (4).getProperty ("colour").toString(), "ff808080");
}

TEST (HostState, SaveAndRestoreReproduceEverything)
{
    TestHost source;
    editEverything (source);
    const auto blob = source.saveState();

    TestHost target;
    target.restoreState (blob);

    EXPECT_EQ (parameterValues (target), parameterValues (source));
    EXPECT_TRUE (target.state().properties.isEquivalentTo (source.state().properties));
    EXPECT_TRUE (target.state().attributes.isEquivalentTo (source.state().attributes));
    EXPECT_EQ (target.getParameter ("DelayTimeBt"), 3.0f);
    EXPECT_EQ (target.getParameter ("DelayMixAmount"), 37.5f);
    EXPECT_FALSE (target.state().attributes.hasProperty (la::State::Attributes::dirty))
        << "the blob's attributes replace the ones fromPreset set";

    // a second save of the restored instance carries the same state
    EXPECT_EQ (target.saveState(), blob);
}

TEST (HostState, RootTagIsComparedWithoutCase)
{
    TestHost source;
    source.setParameter ("TapeDrive", 77.0f);
    // toPreset's tree carries no Attributes child, so restoring this blob leaves the target with
    // no attributes at all, as checked below.
    auto text = source.state().toPreset().toXmlString (juce::XmlElement::TextFormat().singleLine());

    for (const auto* tag : { "state", "STATE", "sTaTe" })
    {
        TestHost target;
        target.restoreState (blobOf (text.replace ("<State>", juce::String ("<") + tag + ">")
                                         .replace ("</State>", juce::String ("</") + tag + ">")));
        EXPECT_EQ (target.getParameter ("TapeDrive"), 77.0f) << tag;
        EXPECT_EQ (target.state().attributes.getNumProperties(), 0) << "a blob without attributes clears them";
    }
}

TEST (HostState, MalformedBlobsChangeNothing)
{
    TestHost good;
    good.setParameter ("TapeDrive", 77.0f);
    const auto goodText = good.state().toPreset().toXmlString (juce::XmlElement::TextFormat().singleLine());

    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
    };

    // Each case breaks one part of the layout: no data, a header declaring one byte but holding no
    // text, a wrong magic, a zero or negative length, text that is not XML, a root tag other than
    // State in any case, and XML cut in half.
    const Case cases[] = {
        { "empty", {} },
        { "eightBytes", juce::MemoryBlock ("VC2!\x01\0\0\0", 8) },
        { "otherMagic", blobOf (goodText, {}, 0x21324357) },
        { "zeroLength", blobOf (goodText, 0) },
        { "negativeLength", blobOf (goodText, -5) },
        { "notXml", blobOf ("this is not xml <") },
        { "otherRootTag", blobOf (goodText.replace ("<State>", "<Stat>").replace ("</State>", "</Stat>")) },
        { "truncatedText", blobOf (goodText.substring (0, goodText.length() / 2)) },
    };

    for (const auto& c : cases)
    {
        TestHost host;
        editEverything (host);
        // The host is edited first so that a restore that reset anything to defaults would show up
        // as a different saved blob.
        const auto before = host.saveState();

        host.restoreState (c.blob.getData(), (int) c.blob.getSize());
        EXPECT_EQ (host.saveState(), before) << c.name;
    }

    TestHost host;
    // A null pointer with a nonzero size is refused as well, leaving TapeDrive at its default of
    // 10.
    host.restoreState (nullptr, 100);
    EXPECT_EQ (host.getParameter ("TapeDrive"), 10.0f);
}

TEST (HostState, DeclaredLengthBeyondTheDataIsCutToTheDataPresent)
{
    TestHost source;
    source.setParameter ("TapeDrive", 66.0f);
    const auto text = source.state().toPreset().toXmlString (juce::XmlElement::TextFormat().singleLine());

    TestHost target;
    // The header claims 1000 more bytes than follow; the restore still reads the text present and
    // applies TapeDrive.
    target.restoreState (blobOf (text, (int) text.getNumBytesAsUTF8() + 1000));
    EXPECT_EQ (target.getParameter ("TapeDrive"), 66.0f);
}

TEST (HostState, BlobAttributesReplaceTheCurrentOnes)
{
    TestHost source;
    source.state().attributes.setProperty (la::State::Attributes::dirty, true, nullptr);
    source.state().attributes.setProperty ("extra", 5, nullptr);
    const auto blob = source.saveState();

    TestHost target;
    target.state().attributes.setProperty ("stale", 1, nullptr);
    // Set before the restore so that a merge, rather than a replacement, of the attributes would
    // keep it.
    target.restoreState (blob);
    EXPECT_TRUE ((bool) target.state().attributes.getProperty (la::State::Attributes::dirty));
    EXPECT_EQ ((int) target.state().attributes.getProperty ("extra"), 5);
    EXPECT_FALSE (target.state().attributes.hasProperty ("stale"));
}

TEST (PresetTree, MissingParameterEntriesKeepTheirValueAndEntry)
{
    TestHost host;
    host.setParameter ("TapeDrive", 42.0f);
    host.setParameter ("DelayFeedback", 10.0f);

    // The preset loses its TapeDrive entry and gets DelayFeedback at 80, and is applied after
    // TapeDrive moves to 55: the missing entry must leave 55 in place rather than reset it.
    auto preset = host.state().toPreset();
    auto parameters = preset.getChildWithName (la::State::parametersID);
    parameters.removeChild (parameters.getChildWithProperty ("id", "TapeDrive"), nullptr);
    parameters.getChildWithProperty ("id", "DelayFeedback").setProperty ("value", 80.0f, nullptr);

    host.setParameter ("TapeDrive", 55.0f);
    host.state().fromPreset (preset);

    EXPECT_EQ (host.getParameter ("TapeDrive"), 55.0f);
    EXPECT_EQ (host.getParameter ("DelayFeedback"), 80.0f);

    const auto after = host.state().toPreset().getChildWithName (la::State::parametersID);
    // fromPreset puts the removed entry back, so the tree still has all fifteen entries and the
    // one for TapeDrive holds 55.
    EXPECT_EQ (after.getNumChildren(), 15);
    EXPECT_EQ ((float) after.getChildWithProperty ("id", "TapeDrive").getProperty ("value"), 55.0f);

    // the re-added entry is still bound to its parameter
    host.setParameter ("TapeDrive", 12.0f);
    // clang-format off
    EXPECT_EQ ((float) host.state().toPreset().getChildWithName (la::State::parametersID)
                   .getChildWithProperty ("id", "TapeDrive").getProperty ("value"), 12.0f);
    // clang-format on
}

TEST (PresetTree, FromPresetReplacesPropertiesConnectionsAndClearsDirty)
{
    TestHost host;
    host.state().properties.setProperty ("old", 1, nullptr);
    host.state().attributes.setProperty (la::State::Attributes::dirty, true, nullptr);

    // A modulator connection on TapeDrive, loaded so that applying a preset without a Modulators
    // child can be seen to clear it.
    juce::ValueTree connections ("Modulators"), drive ("TapeDrive");
    drive.appendChild (juce::ValueTree ("lfo"), nullptr);
    connections.appendChild (drive, nullptr);
    host.state().modulators.load (connections);

    juce::ValueTree preset (la::State::stateID);
    host.state().fromPreset (preset);

    EXPECT_EQ (host.state().properties.getNumProperties(), 0);
    EXPECT_TRUE (host.state().modulators.connections.empty());
    // With true as the fallback an absent dirty attribute would fail this check, so fromPreset has
    // to store false explicitly.
    EXPECT_FALSE ((bool) host.state().attributes.getProperty (la::State::Attributes::dirty, true));
    EXPECT_TRUE (preset.getChildWithName (la::State::modulatorsID).isValid())
        << "a tree without modulators gets an empty child";
    // The fifteen parameter entries survive even though the preset listed none, and TapeDrive
    // keeps its default of 10.
    EXPECT_EQ (host.state().parameters.state.getNumChildren(), 15);
    EXPECT_EQ (host.getParameter ("TapeDrive"), 10.0f);
}
/** Notes every value a host is told about. */
struct ReportedValues : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float newValue) override { values.push_back (newValue); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<float> values;
};

TEST (HostState, ValuesThatAreNotFiniteAreIgnored)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();

    // a restored state as a host blob (the numbers as the XML text gives them) or as a preset tree
    const auto restoreBlob = [] (TestHost& host, juce::ValueTree tree) {
        // The preset tree has no Attributes child, so a copy of the current ones is added to keep
        // the blob restore from clearing them.
        tree.appendChild (host.state().copyAttributes(), nullptr);
        host.restoreState (blobOf (tree.toXmlString (juce::XmlElement::TextFormat().singleLine())));
    };
    const auto loadPreset = [] (TestHost& host, juce::ValueTree tree) { host.state().fromPreset (tree); };

    // The same edited tree goes through both paths: as XML text inside a blob and as a ValueTree
    // whose properties hold the doubles themselves.
    for (const auto& restore : { std::function<void (TestHost&, juce::ValueTree)> (restoreBlob), std::function<void (TestHost&, juce::ValueTree)> (loadPreset) })
    {
        TestHost host;
        host.setParameter ("DelayFeedback", 33.0f);
        ReportedValues reported;
        host.processor().addListener (&reported);

        auto tree = host.state().toPreset();
        auto entries = tree.getChildWithName (la::State::parametersID);
        const auto set = [&entries] (const char* id, const juce::var& value) {
            entries.getChildWithProperty ("id", id).setProperty ("value", value, nullptr);
        };

        // Four entries get a value that is not finite and one a finite 42, so the restore must
        // skip the four one by one while still applying the fifth.
        set ("TapeDrive", nan);
        set ("DelayFeedback", inf);
        set ("TapeStyle", -inf);
        set ("DelayTimeSync", nan);
        set ("DelayMixAmount", 42.0);
        restore (host, tree);

        EXPECT_EQ (host.getParameter ("TapeDrive"), 10.0f) << "a fresh parameter keeps its default";
        EXPECT_EQ (host.getParameter ("DelayFeedback"), 33.0f) << "an edited one keeps its value";
        EXPECT_EQ (host.getParameter ("TapeStyle"), 0.0f);
        EXPECT_EQ (host.getParameter ("DelayTimeSync"), 0.0f);
        EXPECT_EQ (host.getParameter ("DelayMixAmount"), 42.0f) << "the finite values are applied";

        for (auto v : reported.values)
            EXPECT_TRUE (std::isfinite (v)) << "the host is told only numbers";

        // An empty list would let the loop above pass without checking anything; the finite
        // DelayMixAmount change has to have been reported.
        EXPECT_FALSE (reported.values.empty());
        host.processor().removeListener (&reported);

        // The saved entries are checked too, so a skipped value must not have reached the
        // parameter tree either.
        const auto saved = juce::ValueTree::fromXml (*xmlOf (host.saveState())).getChildWithName (la::State::parametersID);
        ASSERT_EQ (saved.getNumChildren(), 15);

        for (const auto& entry : saved)
            EXPECT_TRUE (std::isfinite ((double) entry.getProperty ("value"))) << entry.getProperty ("id").toString();
    }
}

/** Counts what the parameter tree tells its listeners. */
struct TreeLog : juce::ValueTree::Listener
{
    // Counts property changes and redirects only; the listener's other callbacks keep their empty
    // default bodies.
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
    void valueTreeRedirected (juce::ValueTree&) override { ++redirects; }

    int changes = 0, redirects = 0;
};

TEST (PresetTree, ListenersOfTheParameterTreeStayAttached)
{
    TestHost host;
    TreeLog log;
    host.state().parameters.state.addListener (&log);

    auto preset = host.state().toPreset();
    preset.getChildWithName (la::State::parametersID).getChildWithProperty ("id", "TapeDrive").setProperty ("value", 64.0f, nullptr);
    // fromPreset swaps in a new parameter tree, which a listener on the live tree sees as one
    // redirect rather than as changes to each property.
    host.state().fromPreset (preset);
    EXPECT_EQ (host.getParameter ("TapeDrive"), 64.0f);
    EXPECT_EQ (log.redirects, 1) << "the restored entries replace the tree as a whole";

    preset.getChildWithName (la::State::parametersID).getChildWithProperty ("id", "TapeDrive").setProperty ("value", 5.0f, nullptr);
    EXPECT_EQ (host.getParameter ("TapeDrive"), 64.0f) << "the applied tree is a copy, not the caller's";

    // the live tree takes a parameter change over and tells the listener
    host.setParameter ("TapeDrive", 20.0f);
    // The count is reset after setParameter, so the one change seen next comes from copyState
    // writing the pending value into the tree.
    log.changes = 0;
    const auto copy = host.state().parameters.copyState();
    EXPECT_EQ (log.changes, 1);
    EXPECT_EQ ((float) copy.getChildWithProperty ("id", "TapeDrive").getProperty ("value"), 20.0f);

    host.state().parameters.state.removeListener (&log);
}
} // namespace
