#pragma once

#include "framework/ProcessBlock.h"
#include "framework/Serializable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace la
{

class State;
class AudioParameters;

/** One named node of the processing chain. It registers itself in the state's registry under
    its name and leaves it again when destroyed. */
class Processor : public Serializable
{
public:
    Processor (State& state, const juce::String& name, const juce::String& displayName, AudioParameters* parameters);
    ~Processor() override;

    virtual void prepare (ProcessSpec spec) = 0;
    virtual void process (ProcessBlock<float>& block) = 0;
    virtual int getLatency() { return 0; }
    virtual std::unique_ptr<juce::Component> createComponent (State& stateToUse)
    {
        juce::ignoreUnused (stateToUse);
        return {};
    }

    State& state;
    const juce::String displayName;
    AudioParameters* const parameters;
};

} // namespace la
