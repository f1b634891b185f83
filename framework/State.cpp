#include "framework/State.h"

#include "framework/Processor.h"

namespace la
{

const juce::Identifier State::stateID { "State" };
const juce::Identifier State::parametersID { "Parameters" };
const juce::Identifier State::propertiesID { "Properties" };
const juce::Identifier State::attributesID { "Attributes" };
const juce::Identifier State::serializedID { "Serialized" };
const juce::Identifier State::modulatorsID { "Modulators" };

const juce::Identifier State::Attributes::colour { "colour" };
const juce::Identifier State::Attributes::preset { "preset" };
const juce::Identifier State::Attributes::dirty { "dirty" };
const juce::Identifier State::Attributes::scale { "scale" };

State::State (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : parameters (processor, nullptr, parametersID, std::move (layout)),
      properties (propertiesID),
      attributes (attributesID)
{
    attributes.setProperty (Attributes::colour, "ff808080", nullptr);
}

juce::Colour State::Attributes::getColour (const State& state)
{
    return juce::Colour::fromString (state.attributes.getProperty (colour, juce::Colours::transparentBlack.toString()).toString());
}

juce::ValueTree State::toPreset()
{
    juce::ValueTree tree (stateID);

    // copyState flushes every parameter into its entry and copies the tree under its lock
    tree.appendChild (parameters.copyState(), nullptr);
    tree.appendChild (properties.createCopy(), nullptr);

    auto serialized = tree.getOrCreateChildWithName (serializedID, nullptr);

    for (const auto& [name, node] : processors)
    {
        auto child = serialized.getOrCreateChildWithName (name, nullptr);
        node->save (child);
    }

    auto modulatorsTree = tree.getOrCreateChildWithName (modulatorsID, nullptr);

    if (! modulators.sources.empty())
        modulators.save (modulatorsTree);

    return tree;
}

void State::fromPreset (juce::ValueTree tree)
{
    parameters.state.copyPropertiesAndChildrenFrom (tree.getChildWithName (parametersID), nullptr);
    keepEveryParameterEntry();

    properties.copyPropertiesAndChildrenFrom (tree.getChildWithName (propertiesID), nullptr);

    modulators.load (tree.getOrCreateChildWithName (modulatorsID, nullptr));

    auto serialized = tree.getOrCreateChildWithName (serializedID, nullptr);

    for (const auto& [name, node] : processors)
        node->load (serialized.getOrCreateChildWithName (name, nullptr));

    attributes.setProperty (Attributes::dirty, false, nullptr);
}

void State::keepEveryParameterEntry()
{
    // A tree that lacks the entry of a parameter must not unbind it: the parameter keeps its
    // value and gets its entry back, so later presets and blobs still hold every parameter.
    static const juce::Identifier paramType { "PARAM" }, idProperty { "id" }, valueProperty { "value" };

    for (auto* p : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (ranged == nullptr || parameters.state.getChildWithProperty (idProperty, ranged->paramID).isValid())
            continue;

        juce::ValueTree entry (paramType);
        entry.setProperty (idProperty, ranged->paramID, nullptr);
        entry.setProperty (valueProperty, ranged->convertFrom0to1 (ranged->getValue()), nullptr);
        parameters.state.appendChild (entry, nullptr);
    }
}

} // namespace la
