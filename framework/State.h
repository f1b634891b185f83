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

    /** Applies a "State" tree made by toPreset (or read from a preset file or host blob). */
    void fromPreset (juce::ValueTree tree);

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

        /** The accent colour stored as ARGB hex text; transparent black when absent. */
        static juce::Colour getColour (const State& state);
    };

private:
    void keepEveryParameterEntry();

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
