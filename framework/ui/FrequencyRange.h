#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace la
{

/** A range from `minimum` to `maximum` (both above 0) on a logarithmic scale: equal steps of
    0..1 are equal frequency ratios. Both conversions run in double precision on the range's
    current start and end. */
inline juce::NormalisableRange<float> makeFrequencyRange (float minimum, float maximum)
{
    return { minimum, maximum,
             [] (float start, float end, float proportion) {
                 const auto low = std::log10 ((double) start);
                 return (float) std::pow (10.0, low + (double) proportion * (std::log10 ((double) end) - low));
             },
             [] (float start, float end, float frequency) {
                 const auto low = std::log10 ((double) start);
                 return (float) ((std::log10 ((double) frequency) - low) / (std::log10 ((double) end) - low));
             },
             nullptr };
}

} // namespace la
