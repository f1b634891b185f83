// Cost of the whole chain per host block: 48 kHz, stereo, 512-sample blocks.
// Reports nanoseconds per stereo sample and the real-time factor (seconds of audio per CPU second).

#include "product/OrvaneAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Setting
{
    const char* id;
    float value;
};

// clang-format off
const std::vector<Setting> heavy {
    { "TapeDrive", 100.0f }, { "TapeWarble", 100.0f }, { "TapeFuzz", -12.0f },  { "TapeStyle", 2.0f },
    { "DelayFeedback", 100.0f }, { "DelayTimeSync", 1.0f }, { "DelayTimeBt", 13.0f },
};
// clang-format on

std::unique_ptr<OrvaneAudioProcessor> makeProcessor (const std::vector<Setting>& settings)
{
    auto processor = std::make_unique<OrvaneAudioProcessor>();

    for (const auto& setting : settings)
    {
        auto* parameter = processor->state.parameters.getParameter (setting.id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (setting.value));
    }

    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float level)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));
}

void report (benchmark::State& state)
{
    const auto samples = (double) state.iterations() * blockSize;
    state.counters["ns_per_stereo_sample"] = benchmark::Counter (samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
}

void runChain (benchmark::State& state, const std::vector<Setting>& settings, bool silenceAfterTail)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    auto processor = makeProcessor (settings);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);

    if (silenceAfterTail)
    {
        // a loud second, then silence: the tail decays toward the denormal range
        for (int i = 0; i < (int) sampleRate / blockSize; ++i)
        {
            fillNoise (buffer, random, 1.0f);
            processor->processBlock (buffer, midi);
        }
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        if (silenceAfterTail)
            buffer.clear();
        else
            fillNoise (buffer, random, 0.5f);
        state.ResumeTiming();

        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    report (state);
}

// clang-format off
void ChainDefaultNoise (benchmark::State& state) { runChain (state, {}, false); }
void ChainHeavyNoise (benchmark::State& state) { runChain (state, heavy, false); }
void ChainDefaultSilenceAfterTail (benchmark::State& state) { runChain (state, {}, true); }
void ChainHeavySilenceAfterTail (benchmark::State& state) { runChain (state, heavy, true); }
// clang-format on

BENCHMARK (ChainDefaultNoise)->Unit (benchmark::kMicrosecond);
BENCHMARK (ChainHeavyNoise)->Unit (benchmark::kMicrosecond);
BENCHMARK (ChainDefaultSilenceAfterTail)->Unit (benchmark::kMicrosecond);
BENCHMARK (ChainHeavySilenceAfterTail)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
