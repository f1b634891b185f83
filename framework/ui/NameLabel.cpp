#include "framework/ui/NameLabel.h"

namespace la::ui
{

NameLabel::NameLabel() : juce::Label ({}, {})
{
    // A label without an open field has nothing to type into.
    setWantsKeyboardFocus (false);
}

void NameLabel::focusGained (FocusChangeType cause)
{
    if (auto* field = getCurrentTextEditor())
    {
        field->grabKeyboardFocus();
        return;
    }

    juce::Label::focusGained (cause);
}

bool NameLabel::keyPressed (const juce::KeyPress& key)
{
    auto* field = getCurrentTextEditor();

    if (field == nullptr)
        return juce::Label::keyPressed (key);

    // The field takes the focus first, so that the label sees the typing as its own and the
    // following keys go straight to the field.
    field->grabKeyboardFocus();
    return field->keyPressed (key);
}

void NameLabel::editorShown (juce::TextEditor* field)
{
    setWantsKeyboardFocus (true);
    juce::Label::editorShown (field);
}

void NameLabel::editorAboutToBeHidden (juce::TextEditor* field)
{
    // Before the field goes: JUCE hands the focus of a removed child to its parent, which must not
    // keep it once there is nothing to type into.
    setWantsKeyboardFocus (false);
    juce::Label::editorAboutToBeHidden (field);
}

} // namespace la::ui
