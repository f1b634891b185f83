#pragma once

#include "framework/State.h"
#include "framework/ui/Animator.h"
#include "framework/ui/Timer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace la
{

/** Base of the framework's composite widgets: a JUCE component that knows the plug-in state, is
    named and identified by the name it is given, owns a sub-tree of the state under that name, a
    hover fade attached to itself and a timer that repaints it (started by widgets that need it). */
class Component : public juce::Component
{
public:
    Component (State& state, const juce::String& name);
    ~Component() override;

    struct PropertyIDs
    {
        PropertyIDs() = delete;

        static const juce::Identifier scale, colour;
    };

    Animator animator;
    State& state;
    const juce::Identifier id;
    juce::ValueTree tree;
    ::Timer timer;

private:
    /** The child of type `type` of the state's "Attributes" tree, appended when there is none, so
        that every opening of the editor finds the sub-trees of the one before. */
    static juce::ValueTree findOrMakeTree (State& state, const juce::Identifier& type);

    JUCE_DECLARE_NON_COPYABLE (Component)
};

} // namespace la
