#pragma once

#include "product/OrvaneAudioProcessor.h"

#include <vector>

/** The chain settings the benchmark programs measure. */
namespace orvane::bench
{

struct Setting
{
    const char* id;
    float value;
};

/** Everything at its most expensive: full drive and warble, the loudest fuzz, style C, full
    feedback and the longest synced echo. The default setting is the empty list. */
// clang-format off
inline const std::vector<Setting> heavy {
    { "TapeDrive", 100.0f }, { "TapeWarble", 100.0f }, { "TapeFuzz", -12.0f },  { "TapeStyle", 2.0f },
    { "DelayFeedback", 100.0f }, { "DelayTimeSync", 1.0f }, { "DelayTimeBt", 13.0f },
};
// clang-format on

inline void apply (OrvaneAudioProcessor& processor, const std::vector<Setting>& settings)
{
    for (const auto& setting : settings)
    {
        auto* parameter = processor.state.parameters.getParameter (setting.id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (setting.value));
    }
}

} // namespace orvane::bench
