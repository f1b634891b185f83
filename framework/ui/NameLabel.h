#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace la::ui
{

/** A label whose text is typed into a field that the owner opens (showEditor), and which keeps the
    keyboard on that field for as long as it is open.

    JUCE's label is the modal component while its field is open, and in a real host the keyboard
    focus does not always come back to the field: when the plug-in window regains the focus (the
    field was opened from a popup menu, whose window had taken it), JUCE gives the focus to the
    component that had it before, or to the modal label itself, and sends the keys that reach no
    focused component to the modal label. A plain label drops them, and the name is lost. This
    label takes the focus only while its field is open and hands it on to the field, and passes any
    key that reaches it to the field. Message thread only. */
class NameLabel : public juce::Label
{
public:
    NameLabel();

    void focusGained (FocusChangeType cause) override;
    bool keyPressed (const juce::KeyPress& key) override;

protected:
    void editorShown (juce::TextEditor* field) override;
    void editorAboutToBeHidden (juce::TextEditor* field) override;
};

} // namespace la::ui
