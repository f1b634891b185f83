/*
 * Connects the analyser to a Curve: a resize rebuilds the curve's entries for the new width, and
 * each paint takes the analyser's newest records, moves the curve by them and fills it in the
 * state's curve colour.
 */
#include "product/editor/DisplayComponent.h"

#include "framework/style/LookAndFeel.h"

namespace Display
{

Component::Component (la::State& stateToUse, Processor& analyserToShow)
    : la::Component (stateToUse, "Display"), analyser (&analyserToShow)
{
    timer.startTimer (repaintIntervalMs);
}

Component::~Component() = default;

void Component::resized()
{
    curve.resize (getWidth());
}

void Component::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.setColour (la::style::LookAndFeel::Palette { la::State::Attributes::getColour (state) }.curve());
    curve.update (analyser->takeLatest(), Processor::bins, analyser->getSampleRate(), w, h);
    curve.draw (g, w, h);
}

} // namespace Display
