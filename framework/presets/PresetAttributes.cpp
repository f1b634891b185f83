#include "framework/presets/PresetAttributes.h"

namespace la::presets
{

juce::var PresetAttributes::get (State& state, const juce::Identifier& attribute)
{
    return state.getAttribute (attribute);
}

void PresetAttributes::set (State& state, const juce::Identifier& attribute, const juce::var& value)
{
    state.setAttribute (attribute, value);
}

juce::File PresetAttributes::getCurrentFile (State& state)
{
    const auto path = get (state, State::Attributes::preset).toString();

    // A relative path would be resolved against the working directory, which names nothing here.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

bool PresetAttributes::isEdited (State& state)
{
    return (bool) get (state, State::Attributes::dirty);
}

} // namespace la::presets
