/*
 * Keeps the state's processor registry in step with each node's lifetime, keyed by the name it was
 * built with.
 */
#include "framework/Processor.h"

#include "framework/State.h"

namespace la
{

Processor::Processor (State& stateToUse, const juce::String& name, const juce::String& displayNameToUse, AudioParameters* params)
    : Serializable (name), state (stateToUse), displayName (displayNameToUse), parameters (params)
{
    state.processors[name] = this;
}

Processor::~Processor()
{
    state.processors.erase (id);
}

} // namespace la
