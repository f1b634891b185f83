/*
 * Writes a value to a host parameter as one begin, set, notify, end gesture, then refreshes the
 * view's cached plain, normalised and modulated values from it.
 */
#include "framework/ParameterGesture.h"

namespace la
{

void writeAsGesture (AudioParameter& view, float value)
{
    auto& parameter = *view.parameter;
    const auto& range = parameter.getNormalisableRange();
    const auto limited = juce::jlimit (range.start, range.end, value);
    const auto normalised = parameter.convertTo0to1 (limited);

    parameter.beginChangeGesture();
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
    parameter.endChangeGesture();

    view.value = limited;
    view.normalised = normalised;
    // Modulation adds in the normalised domain and is clamped, e.g. 0.9 plus 0.2 gives 1.0, the
    // range's end.
    const auto modulated = juce::jlimit (0.0f, 1.0f, normalised + view.modulation.load());
    view.modulatedNormalised = modulated;
    view.modulatedValue = parameter.convertFrom0to1 (modulated);
}

} // namespace la
