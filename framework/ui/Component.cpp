#include "framework/ui/Component.h"

namespace la
{

const juce::Identifier Component::PropertyIDs::scale { "scale" };
const juce::Identifier Component::PropertyIDs::colour { "colour" };

Component::Component (State& stateToUse, const juce::String& name)
    : juce::Component (name), state (stateToUse), id (name)
{
    animator.setComponent (*this);
    timer.callback = [this] { repaint(); };
    tree = findOrMakeTree (state, id);
}

Component::~Component() = default;

juce::ValueTree Component::findOrMakeTree (State& state, const juce::Identifier& type)
{
    // One tree is both searched and appended to, or each opening would add another child. The
    // host may copy the trees for its state blob on its own thread meanwhile.
    const juce::ScopedLock lock (state.treesLock);

    auto child = state.attributes.getChildWithName (type);

    if (! child.isValid())
    {
        child = juce::ValueTree (type);
        state.attributes.appendChild (child, nullptr);
    }

    return child;
}

} // namespace la
