#include "MessageLoop.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace
{
using orvane::test::RenderThread;
using orvane::test::TestHost;
using Attributes = la::State::Attributes;

/** The host saves and restores the state on a thread of its own while the message thread does
    what the editor and the preset browser do (attribute writes and reads, the accent colour,
    fresh view reads, gesture writes, preset loads, the parameter tree's timer) and the render
    thread plays. */
TEST (StateThreaded, HostStateCallsWhileTheEditorWorksOnTheState)
{
    TestHost host;
    auto& state = host.state();
    auto& tape = static_cast<OrvaneAudioProcessor&> (host.processor()).tape.params;
    host.prepare (44100, 512);

    // two stored states that differ in parameters, properties and attributes
    std::array<juce::MemoryBlock, 2> blobs;

    for (size_t i = 0; i < blobs.size(); ++i)
    {
        host.setParameter ("TapeStyle", (float) (3 * i));
        host.setParameter ("TapeDrive", 20.0f + 50.0f * (float) i);
        state.properties.setProperty ("zoom", (int) i, nullptr);
        state.setAttribute (Attributes::colour, i == 0 ? "ffe65a00" : "ff5a00e6");
        blobs[i] = host.saveState();
    }

    RenderThread render (host, 512);
    std::atomic<bool> hostDone { false };

    std::thread hostThread ([&] {
        for (int i = 0; i < 200; ++i)
        {
            host.restoreState (blobs[(size_t) i % blobs.size()]);
            juce::MemoryBlock saved;
            host.processor().getStateInformation (saved);
        }

        hostDone = true;
    });

    // what an editor's preset browser does while it opens and closes: listens to the parameter
    // tree, which every save on the host thread writes
    struct ParameterTreeListener : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
        void valueTreeRedirected (juce::ValueTree&) override { ++redirects; }
        std::atomic<int> changes { 0 }, redirects { 0 };
    };

    ParameterTreeListener listener;
    const juce::StringArray accents { "ffe65a00", "fffc035e", "fffcbe03", "ff5a00e6" };
    int round = 0;

    while (! hostDone)
    {
        state.setAttribute (Attributes::colour, accents[round % accents.size()]);
        const auto accent = Attributes::getColour (state);
        state.setAttribute (Attributes::preset, "/presets/" + juce::String (round) + ".preset");
        const auto dirty = state.getAttribute (Attributes::dirty, false);
        juce::ignoreUnused (accent, dirty);

        const auto style = TapeProcessor::styleOf (tape.style);
        EXPECT_TRUE (style >= TapeProcessor::A && style <= TapeProcessor::D);
        tape.fuzzSmooth.setAsGesture (tape.fuzzSmooth.read().typedModulated ? 0.0f : 1.0f);

        if (round % 10 == 0)
            state.fromPreset (state.toPreset());

        if (round % 2 == 0)
            state.addParameterTreeListener (&listener);
        else
            state.removeParameterTreeListener (&listener);

        orvane::test::runMessageLoopFor (1);
        ++round;
    }

    hostThread.join();
    render.stop();
    EXPECT_GT (render.blocksRendered(), 0);

    // a listener added through the state hears, on the host's thread, what a listener of the
    // tree's handle hears: a restore redirects the handle, a save writes the entries
    state.addParameterTreeListener (&listener);
    listener.changes = 0;
    listener.redirects = 0;
    std::thread ([&] {
        host.restoreState (blobs[0]);
        host.setParameter ("TapeDrive", 33.0f);
        host.saveState();
    }).join();
    state.removeParameterTreeListener (&listener);
    EXPECT_EQ (listener.redirects.load(), 1);
    EXPECT_GT (listener.changes.load(), 0);

    // the accent that paints read without a lock agrees with the attribute
    const auto text = state.getAttribute (Attributes::colour).toString();
    EXPECT_EQ (Attributes::getColour (state).getARGB(), juce::Colour::fromString (text).getARGB());

    // the state is whole: every parameter has its entry, with a number
    const auto saved = host.saveState();
    const auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9));
    ASSERT_NE (xml, nullptr);
    const auto parameters = juce::ValueTree::fromXml (*xml).getChildWithName (la::State::parametersID);
    EXPECT_EQ (parameters.getNumChildren(), 15);
}
} // namespace
