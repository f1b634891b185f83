#pragma once

#include "framework/AudioParameter.h"
#include "framework/ui/Component.h"
#include "framework/ui/MouseWrapper.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace la::ui
{

/** The control of one host parameter. A transparent JUCE slider fills the widget, takes every
    gesture (vertical drags; double click or alt-click to the default) and is tied to the host
    parameter by JUCE's attachment; what the user sees is drawn by the owner's paint function,
    from `getValue0to1()`, the view and the hover progress. The hover fade follows the pointer
    over the inner slider. */
class Slider : public la::Component
{
public:
    Slider (State& state, AudioParameter& parameter);
    ~Slider() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The inner slider's value as a proportion of the parameter's range, skew included. */
    float getValue0to1() const;

    std::function<void (juce::Graphics&, Slider&)> paintFunction;
    std::function<void (const juce::MouseEvent&)> onRightClick;
    juce::NormalisableRange<float> range;
    MouseWrapper<juce::Slider> slider;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
    AudioParameter& parameter;

private:
    JUCE_DECLARE_NON_COPYABLE (Slider)
};

} // namespace la::ui
