/*
 * Tracks a three-state look for the paint function from enter, exit, press and release. Each click
 * goes to one of two callbacks, chosen by whether the press was a popup click.
 */
#include "framework/ui/Button.h"

namespace la::ui
{

Button::Button()
{
    animator.setComponent (*this);
    setRepaintsOnMouseActivity (true);
}

Button::~Button() = default;

void Button::mouseEnter (const juce::MouseEvent&)
{
    buttonState = over;
}

void Button::mouseExit (const juce::MouseEvent&)
{
    buttonState = normal;
}

void Button::mouseDown (const juce::MouseEvent& event)
{
    buttonState = pressed;
    // JUCE's own test: the right button on Linux and Windows, also ctrl-click on macOS.
    popupClick = event.mods.isPopupMenu();

    if (triggerOnMouseDown)
        dispatch();
}

void Button::mouseUp (const juce::MouseEvent&)
{
    if (! triggerOnMouseDown)
        dispatch();

    // The pointer may have left during the press, so the state after release follows where it is
    // now.
    buttonState = isMouseOver() ? over : normal;
}

void Button::paint (juce::Graphics& g)
{
    if (paintFunction)
        paintFunction (g, *this);
}

void Button::dispatch()
{
    auto& function = popupClick ? onPopupClick : onClick;

    if (function)
        function();
}

} // namespace la::ui
