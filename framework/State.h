#pragma once

#include "framework/ModulatorMatrix.h"
#include "framework/VersionManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>

namespace la
{

class Processor;

/** The one state object of a plug-in instance: host parameters, free trees, the node registry,
    the modulation matrix and the host's last musical position and tempo. */
class State
{
public:
    State (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState::ParameterLayout layout);

    /** The whole savable state as a "State" tree: parameters, properties, node children and
        modulators. */
    juce::ValueTree toPreset();

    /** Applies a "State" tree made by toPreset (or read from a preset file or host blob).
        The parameter entries replace the parameter tree through its own lock (listeners of
        `parameters.state` hear valueTreeRedirected); a parameter without an entry, or whose
        entry holds a value that is not finite, keeps its current value and gets a complete
        entry. Tree listeners are told on the calling thread. */
    void fromPreset (juce::ValueTree tree);

    /** Reads and writes of one attribute under treesLock: the user interface's way to the
        "Attributes" tree (other changes of the two free trees, such as a widget's sub-tree, take
        treesLock themselves). Any thread but the render thread.

        Listeners of "Attributes" and "Properties" are told synchronously, with treesLock held,
        on the thread that made the change; a host restore makes its changes on the host's
        thread. A listener must therefore never wait for another thread (hand the work to the
        message thread asynchronously instead), nor save or apply a state from inside. The state
        itself never holds treesLock while it calls the parameter tree (whose own lock comes
        first: its listeners may write attributes), the modulation matrix or a chain node. */
    void setAttribute (const juce::Identifier& name, const juce::var& value);
    juce::var getAttribute (const juce::Identifier& name, const juce::var& defaultValue = {}) const;

    /** Adds or removes a listener of the parameter tree (`parameters.state`), from any thread
        but the render thread, while the host may save or restore the state on another. JUCE
        keeps a tree's listeners in an unguarded list that every save walks (under the parameter
        tree's own lock, which is out of reach), so the state adds one listener of its own while
        it is built and passes each report on to these, in a list with its own lock. Reports come
        on the thread that changed the tree, with the parameter tree's lock held: the same rules
        as for listeners of the free trees apply. */
    void addParameterTreeListener (juce::ValueTree::Listener* listener);
    void removeParameterTreeListener (juce::ValueTree::Listener* listener);

    /** A deep copy of the attributes, for the host's stored state. */
    juce::ValueTree copyAttributes();

    /** Makes the attributes equal to those of a restored "Attributes" tree; an invalid tree
        removes them all. */
    void replaceAttributes (const juce::ValueTree& restored);

    juce::AudioProcessorValueTreeState parameters;
    juce::ValueTree properties;
    juce::ValueTree attributes;
    std::map<juce::String, Processor*> processors;
    ModulatorMatrix modulators;
    std::atomic<double> ppq { 0.0 };
    std::atomic<double> bpm { 120.0 };

    /** Guards the "Properties" and "Attributes" trees, which the message thread writes while a
        host may save or restore the state on another thread. Host state calls, preset loads and
        every write from the user interface take it; the render thread never does. */
    juce::CriticalSection treesLock;

    /** The process's update checker, shared by every instance; the first state makes it and the
        last one takes it away. Last, so it is made after, and goes before, everything else. */
    juce::SharedResourcePointer<VersionManager> versionChecker;

    static const juce::Identifier stateID, parametersID, propertiesID, attributesID, serializedID, modulatorsID;

    struct Attributes
    {
        Attributes() = delete;

        static const juce::Identifier colour, preset, dirty, scale;

        /** The accent colour stored as ARGB hex text; transparent black when absent. Reads a
            copy kept in an atomic, so it takes no lock and may be called from any thread. */
        static juce::Colour getColour (const State& state);
    };

private:
    /** Copies the `colour` attribute into `accent` whenever it changes, whoever changes it. */
    class AccentMirror : private juce::ValueTree::Listener
    {
    public:
        explicit AccentMirror (State& owner);
        ~AccentMirror() override;

    private:
        void update();
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
        void valueTreeRedirected (juce::ValueTree&) override { update(); }

        State& state;
    };

    /** The one listener of the parameter tree, added before any other thread can see the state;
        passes every report on to the listeners added through addParameterTreeListener. */
    class ParameterTreeRelay : private juce::ValueTree::Listener
    {
    public:
        explicit ParameterTreeRelay (State& owner);
        ~ParameterTreeRelay() override;

        juce::ListenerList<juce::ValueTree::Listener, juce::Array<juce::ValueTree::Listener*, juce::CriticalSection>> listeners;

    private:
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
        void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
        void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
        void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
        void valueTreeParentChanged (juce::ValueTree& tree) override;
        void valueTreeRedirected (juce::ValueTree& tree) override;

        State& state;
    };

    juce::ValueTree withEveryParameterEntry (const juce::ValueTree& restored) const;

    std::atomic<juce::uint32> accent { 0 };
    AccentMirror accentMirror { *this };
    ParameterTreeRelay parameterTreeRelay { *this };

    JUCE_DECLARE_NON_COPYABLE (State)
};

/** Holds the state so that it is built before, and destroyed after, the processor's own node. */
class AudioProcessorStateHolder
{
public:
    AudioProcessorStateHolder (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : state (processor, std::move (layout))
    {
    }

    State state;
};

} // namespace la
