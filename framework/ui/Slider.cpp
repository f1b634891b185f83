#include "framework/ui/Slider.h"

namespace la::ui
{

Slider::Slider (State& stateToUse, AudioParameter& parameterToUse)
    : la::Component (stateToUse, parameterToUse.id), parameter (parameterToUse)
{
    // Without a host parameter of the view's id the slider keeps the range 0..1 and moves nothing.
    if (auto* hostParameter = state.parameters.getParameter (parameter.id))
    {
        range = hostParameter->getNormalisableRange();
        attachment = std::make_unique<juce::SliderParameterAttachment> (*hostParameter, slider, state.parameters.undoManager);
    }

    setRepaintsOnMouseActivity (true);

    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // Invisible but still hit: the owner's paint function draws the control.
    slider.setAlpha (0.0f);
    addAndMakeVisible (slider);

    slider.onMouseDown = [this] (const juce::MouseEvent& event) {
        if (event.mods.isRightButtonDown() && onRightClick)
            onRightClick (event);

        return true;
    };

    animator.setComponent (slider);
}

Slider::~Slider()
{
    // The animator lives in the base and follows the inner slider, which goes first.
    animator.detach();
}

void Slider::paint (juce::Graphics& g)
{
    if (paintFunction)
        paintFunction (g, *this);
}

void Slider::resized()
{
    slider.setBounds (getLocalBounds());
}

float Slider::getValue0to1() const
{
    return range.convertTo0to1 ((float) slider.getValue());
}

} // namespace la::ui
