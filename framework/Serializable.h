#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace la
{

/** Base of everything that owns a child of its own in the preset tree. */
class Serializable
{
public:
    explicit Serializable (const juce::String& idToUse) : id (idToUse) {}
    virtual ~Serializable() = default;

    virtual void save (juce::ValueTree& tree) const { juce::ignoreUnused (tree); }
    virtual void load (const juce::ValueTree& tree) { juce::ignoreUnused (tree); }

    const juce::String id;
};

} // namespace la
