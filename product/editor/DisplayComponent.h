#pragma once

#include "framework/ui/Component.h"
#include "product/DisplayProcessor.h"
#include "product/editor/DisplayCurve.h"

namespace Display
{

/** The editor's spectrum display: one curve over 60 Hz to 10 kHz, drawn in the accent's
    opposite hue from the newest spectrum of the analyser, repainted every 16 ms. Each paint takes
    the analyser's newest records under its lock and moves the curve (see Curve). Draws no
    background. */
class Component : public la::Component
{
public:
    Component (la::State& state, Processor& analyserToShow);
    ~Component() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int repaintIntervalMs = 16;

    Processor* analyser;
    Curve curve;

private:
    JUCE_DECLARE_NON_COPYABLE (Component)
};

} // namespace Display
