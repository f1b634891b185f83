/*
 * Binds views to host parameters by id and keeps two read paths apart. pull() refreshes the cached
 * fields on the processing thread, reusing a conversion whenever its argument's bits match the
 * last call. read() and compute() convert afresh without touching the cache, and setAsGesture()
 * writes back through the host parameter. AudioParameters::pull walks groups depth-first.
 * TimeParameter and Mixer::Parameters only bind and register their views.
 */
#include "framework/AudioParameter.h"

#include "framework/State.h"

#include <cmath>
#include <stdexcept>

namespace la
{

AudioParameter::AudioParameter (State& stateToUse, const juce::String& idToUse)
    : Serializable (idToUse),
      state (&stateToUse),
      parameter (stateToUse.parameters.getParameter (idToUse)),
      rawValue (stateToUse.parameters.getRawParameterValue (idToUse))
{
    if (parameter == nullptr || rawValue == nullptr)
        throw std::invalid_argument ("no host parameter with id " + idToUse.toStdString());

    // Qualified so that the base snapshot is filled even while a derived constructor is pending;
    // Parameter's own constructor then pulls again for its typed fields.
    AudioParameter::pull();
}

void AudioParameter::pull()
{
    // The processing thread's pull remembers its conversions (see Conversion); read() computes
    // the same values afresh on any thread.
    const auto raw = rawValue->load();
    // The cached conversion skips convertTo0to1 when the raw value's bits equal the previous
    // block's, the common case.
    const auto normalisedValue = toNormalised (raw, [this] (float x) { return parameter->convertTo0to1 (x); });
    const auto modulationValue = state->modulators.getModulation (id);
    // Modulation can push past the normalised range: 0.9 + 0.3 = 1.2 clamps to 1.0, so
    // modulatedValue becomes the range end.
    const auto modulated = juce::jmax (0.0f, juce::jmin (1.0f, normalisedValue + modulationValue));

    value = raw;
    normalised = normalisedValue;
    modulation = modulationValue;
    modulatedNormalised = modulated;
    modulatedValue = fromNormalised (modulated, [this] (float x) { return parameter->convertFrom0to1 (x); });
}

ParameterValues AudioParameter::read() const
{
    // Reads the modulation sum here rather than the cached field, so the message thread never
    // touches state the processing thread owns.
    return compute (rawValue->load(), state->modulators.getModulation (id));
}

ParameterValues AudioParameter::compute (float raw, float modulationSum) const noexcept
{
    ParameterValues values {};
    values.value = raw;
    values.normalised = parameter->convertTo0to1 (raw);
    values.modulation = modulationSum;
    values.modulatedNormalised = juce::jmax (0.0f, juce::jmin (1.0f, values.normalised + modulationSum));
    values.modulatedValue = parameter->convertFrom0to1 (values.modulatedNormalised);
    return values;
}

void AudioParameter::setAsGesture (float plainValue) const
{
    if (! std::isfinite (plainValue))
        return;

    const auto& range = parameter->getNormalisableRange();
    // Clamping to the range before converting keeps an out-of-range value such as range.end + 5 at
    // range.end rather than relying on the conversion to cope.
    const auto normalisedValue = parameter->convertTo0to1 (juce::jlimit (range.start, range.end, plainValue));

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalisedValue);
    parameter->endChangeGesture();
}

void AudioParameters::pull()
{
    // Own views first, then each sub-group in the order added.
    for (auto* view : parameters)
        view->pull();

    for (auto* group : groups)
        group->pull();
}

// clang-format off
const juce::StringArray TimeParameter::beatNames { "1/16D", "1/16T", "1/16", "1/8D", "1/8T", "1/8", "1/4D",
                                                   "1/4T",  "1/4",   "1/2D", "1/2T", "1/2", "1/1", "2/1" };
// clang-format on

// clang-format off
const std::vector<float> TimeParameter::beatFactors {
    3.0f / 64.0f, 1.0f / 24.0f, 1.0f / 16.0f, 3.0f / 32.0f, 1.0f / 12.0f, 1.0f / 8.0f, 3.0f / 16.0f,
    1.0f / 6.0f,  1.0f / 4.0f,  3.0f / 8.0f,  1.0f / 3.0f,  1.0f / 2.0f,  1.0f,        2.0f
};
// clang-format on

TimeParameter::TimeParameter (State& state, const juce::String& prefix)
    : AudioParameters (prefix),
      milliseconds (state, prefix + "Ms"),
      beats (state, prefix + "Bt"),
      sync (state, prefix + "Sync"),
      msView (&milliseconds),
      beatsView (&beats)
{
    // The order of add() calls is the order in which pull() refreshes these views.
    add (milliseconds);
    add (beats);
    add (sync);
}

Mixer::Parameters::Parameters (State& state, const juce::String& prefix)
    : AudioParameters (prefix), enabled (state, prefix + "Enabled"), amount (state, prefix + "Amount")
{
    add (enabled);
    add (amount);
}

} // namespace la
