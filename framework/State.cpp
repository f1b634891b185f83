/*
 * Holds the plug-in's parameters, properties and attributes, and turns them, the modulation
 * connections and each registered processor's own data into one preset tree and back. Attribute
 * and property access takes treesLock, while parameter copies and restores go through the
 * parameter tree's own lock, which is never taken inside treesLock. Parameter tree events reach
 * registered listeners through a relay on the parameter state handle, and the colour attribute is
 * mirrored into an atomic for lock-free reads. On restore, parameter entries that are missing or
 * not finite are filled from the parameters' current values.
 */
#include "framework/State.h"

#include "framework/Processor.h"

#include <cmath>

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
    // A starting accent colour, kept until an attribute write replaces it.
    attributes.setProperty (Attributes::colour, "ff808080", nullptr);
}

juce::Colour State::Attributes::getColour (const State& state)
{
    // Reads the atomic mirror, not the tree, so no lock is needed.
    return juce::Colour (state.accent.load (std::memory_order_relaxed));
}

void State::addParameterTreeListener (juce::ValueTree::Listener* listener)
{
    // Listeners sit on the relay rather than the tree, so they stay attached when a restore swaps
    // the tree.
    parameterTreeRelay.listeners.add (listener);
}

void State::removeParameterTreeListener (juce::ValueTree::Listener* listener)
{
    parameterTreeRelay.listeners.remove (listener);
}

State::ParameterTreeRelay::ParameterTreeRelay (State& owner) : state (owner)
{
    // On the handle itself: a restore replaces the tree behind it and moves its listeners over.
    state.parameters.state.addListener (this);
}

State::ParameterTreeRelay::~ParameterTreeRelay()
{
    state.parameters.state.removeListener (this);
}

void State::ParameterTreeRelay::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Every relay callback forwards its event unchanged to each listener added through
    // addParameterTreeListener.
    listeners.call ([&] (auto& l) { l.valueTreePropertyChanged (tree, property); });
}

void State::ParameterTreeRelay::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    listeners.call ([&] (auto& l) { l.valueTreeChildAdded (parent, child); });
}

void State::ParameterTreeRelay::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    listeners.call ([&] (auto& l) { l.valueTreeChildRemoved (parent, child, index); });
}

void State::ParameterTreeRelay::valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex)
{
    listeners.call ([&] (auto& l) { l.valueTreeChildOrderChanged (parent, oldIndex, newIndex); });
}

void State::ParameterTreeRelay::valueTreeParentChanged (juce::ValueTree& tree)
{
    listeners.call ([&] (auto& l) { l.valueTreeParentChanged (tree); });
}

void State::ParameterTreeRelay::valueTreeRedirected (juce::ValueTree& tree)
{
    listeners.call ([&] (auto& l) { l.valueTreeRedirected (tree); });
}

State::AccentMirror::AccentMirror (State& owner) : state (owner)
{
    state.attributes.addListener (this);
    // Read once at construction so accent holds the colour before any change arrives.
    update();
}

State::AccentMirror::~AccentMirror()
{
    state.attributes.removeListener (this);
}

void State::AccentMirror::update()
{
    // Without a colour property the transparent black string is used, so accent reads as fully
    // transparent.
    const auto text = state.attributes.getProperty (Attributes::colour, juce::Colours::transparentBlack.toString()).toString();
    state.accent.store (juce::Colour::fromString (text).getARGB(), std::memory_order_relaxed);
}

void State::AccentMirror::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // sub-trees of the attributes may carry a "colour" of their own
    if (tree == state.attributes && property == Attributes::colour)
        update();
}

void State::setAttribute (const juce::Identifier& name, const juce::var& value)
{
    // treesLock serialises attribute writes and reads across threads.
    const juce::ScopedLock lock (treesLock);
    attributes.setProperty (name, value, nullptr);
}

juce::var State::getAttribute (const juce::Identifier& name, const juce::var& defaultValue) const
{
    const juce::ScopedLock lock (treesLock);
    return attributes.getProperty (name, defaultValue);
}

juce::ValueTree State::copyAttributes()
{
    const juce::ScopedLock lock (treesLock);
    // A deep copy made under the lock, which the caller can use without holding it.
    return attributes.createCopy();
}

void State::replaceAttributes (const juce::ValueTree& restored)
{
    const juce::ScopedLock lock (treesLock);

    // An invalid tree clears every attribute; a valid one replaces them all with its own
    // properties.
    if (restored.isValid())
        attributes.copyPropertiesFrom (restored, nullptr);
    else
        attributes.removeAllProperties (nullptr);
}

juce::ValueTree State::toPreset()
{
    juce::ValueTree tree (stateID);

    // copyState flushes every parameter into its entry and copies the tree under its lock. It is
    // taken before, never inside, treesLock: a parameter listener called under the parameter
    // tree's lock may write an attribute.
    tree.appendChild (parameters.copyState(), nullptr);

    {
        const juce::ScopedLock lock (treesLock);
        tree.appendChild (properties.createCopy(), nullptr);
    }

    // Each processor saves into a child named by its registry key, which fromPreset looks up by
    // the same name.
    auto serialized = tree.getOrCreateChildWithName (serializedID, nullptr);

    for (const auto& [name, node] : processors)
    {
        auto child = serialized.getOrCreateChildWithName (name, nullptr);
        node->save (child);
    }

    auto modulatorsTree = tree.getOrCreateChildWithName (modulatorsID, nullptr);

    // With no sources registered the Modulators child stays empty and no connections are saved.
    if (! modulators.sources.empty())
        modulators.save (modulatorsTree);

    return tree;
}

// Clears dirty only after every part is loaded, so the restored preset starts out unmodified.
void State::fromPreset (juce::ValueTree tree)
{
    // replaceState swaps the tree under the parameter tree's own lock, which its timer and
    // copyState also take; the parameters follow their entries before it returns
    parameters.replaceState (withEveryParameterEntry (tree.getChildWithName (parametersID)));

    {
        const juce::ScopedLock lock (treesLock);
        properties.copyPropertiesAndChildrenFrom (tree.getChildWithName (propertiesID), nullptr);
    }

    // A tree without a Modulators child loads an empty one, which removes all connections.
    modulators.load (tree.getOrCreateChildWithName (modulatorsID, nullptr));

    auto serialized = tree.getOrCreateChildWithName (serializedID, nullptr);

    // A processor with no child of its name is given a new empty one to load from.
    for (const auto& [name, node] : processors)
        node->load (serialized.getOrCreateChildWithName (name, nullptr));

    setAttribute (Attributes::dirty, false);
}

juce::ValueTree State::withEveryParameterEntry (const juce::ValueTree& restored) const
{
    // A tree that lacks the entry of a parameter, or holds a value that is not finite, must
    // neither unbind nor poison it: the parameter keeps its value and its entry carries that
    // value, so later presets and blobs still hold every parameter with a number.
    static const juce::Identifier paramType { "PARAM" }, idProperty { "id" }, valueProperty { "value" };

    // An invalid tree starts from an empty Parameters tree, so the second pass gives every
    // parameter an entry.
    auto result = restored.isValid() ? restored.createCopy() : juce::ValueTree (parametersID);

    const auto currentValue = [] (const juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getValue()); };

    for (auto entry : result)
    {
        // Only entries with a value that is not finite are changed: a NaN for a known id becomes
        // the parameter's current plain value, and for an unknown id the value is removed.
        if (! entry.hasProperty (valueProperty) || std::isfinite ((double) entry.getProperty (valueProperty)))
            continue;

        if (const auto* p = parameters.getParameter (entry.getProperty (idProperty).toString()))
            entry.setProperty (valueProperty, currentValue (*p), nullptr);
        else
            entry.removeProperty (valueProperty, nullptr);
    }

    // Adds a PARAM entry carrying the current plain value for each ranged parameter whose id has
    // no entry.
    for (auto* p : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);

        // Parameters that are not ranged have no paramID to match and are skipped.
        if (ranged == nullptr || result.getChildWithProperty (idProperty, ranged->paramID).isValid())
            continue;

        juce::ValueTree entry (paramType);
        entry.setProperty (idProperty, ranged->paramID, nullptr);
        entry.setProperty (valueProperty, currentValue (*ranged), nullptr);
        result.appendChild (entry, nullptr);
    }

    return result;
}

} // namespace la
