#pragma once

#include "product/OrvaneAudioProcessor.h"

#include <vector>

/** The chain settings and input the benchmark programs measure. */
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

/** One second of stereo noise, handed to the chain slice by slice as a host hands its input. */
struct NoiseSource
{
    explicit NoiseSource (float level, double sampleRate = 48000.0) : noise (2, (int) sampleRate)
    {
        juce::Random random (1);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));
    }

    void fill (juce::AudioBuffer<float>& buffer)
    {
        const auto length = buffer.getNumSamples();

        if (position + length > noise.getNumSamples())
            position = 0;

        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, noise, ch, position, length);

        position += length;
    }

    juce::AudioBuffer<float> noise;
    int position = 0;
};

} // namespace orvane::bench
