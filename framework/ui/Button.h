#pragma once

#include "framework/ui/Animator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace la::ui
{

/** A push button without a look of its own: its owner installs the paint function and the click
    functions. It acts on the press (or, with `triggerOnMouseDown` false, on the release, wherever
    that happens), and a popup click (the platform's, see juce::ModifierKeys::isPopupMenu) runs
    `onPopupClick` instead of `onClick`. Carries a hover fade for its paint function. */
class Button : public juce::Component
{
public:
    Button();
    ~Button() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    enum ButtonState : int
    {
        normal = 0,
        over = 1,
        pressed = 2
    };

    Animator animator;
    bool triggerOnMouseDown = true;
    std::function<void()> onClick;
    std::function<void()> onPopupClick;
    std::function<void (juce::Graphics&, Button&)> paintFunction;
    int buttonState = normal;
    bool popupClick = false;

private:
    void dispatch();

    JUCE_DECLARE_NON_COPYABLE (Button)
};

} // namespace la::ui
