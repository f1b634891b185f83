// Cost of the whole chain per host block: 48 kHz, stereo, host blocks of 32, 512 and 4096 samples.
// Besides the time per block, each row reports the thread's CPU time per stereo sample in
// nanoseconds and the real-time factor (seconds of audio per CPU second).

#include "ChainSettings.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <ctime>

namespace
{
using orvane::bench::NoiseSource;

constexpr double sampleRate = 48000.0;

using orvane::bench::heavy;
using orvane::bench::Setting;

std::unique_ptr<OrvaneAudioProcessor> makeProcessor (const std::vector<Setting>& settings, int blockSize)
{
    auto processor = std::make_unique<OrvaneAudioProcessor>();
    orvane::bench::apply (*processor, settings);

    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

double threadCpuNanoseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1e9 + (double) now.tv_nsec;
}

void runChain (benchmark::State& state, const std::vector<Setting>& settings, bool silenceAfterTail)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto blockSize = (int) state.range (0);
    auto processor = makeProcessor (settings, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    if (silenceAfterTail)
    {
        // a loud second, then silence: the tail decays toward the denormal range
        NoiseSource loud (1.0f);

        for (int i = 0; i < (int) sampleRate / blockSize; ++i)
        {
            loud.fill (buffer);
            processor->processBlock (buffer, midi);
        }
    }

    // Refilling the input is part of the timed loop (it costs a copy); pausing the timer around
    // it would cost more than a short block.
    NoiseSource source (0.5f);
    const auto start = threadCpuNanoseconds();

    for (auto _ : state)
    {
        if (silenceAfterTail)
            buffer.clear();
        else
            source.fill (buffer);

        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto nanoseconds = threadCpuNanoseconds() - start;
    const auto samples = (double) state.iterations() * blockSize;
    state.counters["ns_per_stereo_sample"] = nanoseconds / samples;
    state.counters["realtime_factor"] = samples / sampleRate / (nanoseconds * 1e-9);
}

// clang-format off
void ChainDefaultNoise (benchmark::State& state) { runChain (state, {}, false); }
void ChainHeavyNoise (benchmark::State& state) { runChain (state, heavy, false); }
void ChainDefaultSilenceAfterTail (benchmark::State& state) { runChain (state, {}, true); }
void ChainHeavySilenceAfterTail (benchmark::State& state) { runChain (state, heavy, true); }
// clang-format on

BENCHMARK (ChainDefaultNoise)->Unit (benchmark::kMicrosecond)->Arg (512)->Arg (32)->Arg (4096);
BENCHMARK (ChainHeavyNoise)->Unit (benchmark::kMicrosecond)->Arg (512)->Arg (32)->Arg (4096);
BENCHMARK (ChainDefaultSilenceAfterTail)->Unit (benchmark::kMicrosecond)->Arg (512);
BENCHMARK (ChainHeavySilenceAfterTail)->Unit (benchmark::kMicrosecond)->Arg (512);
} // namespace

BENCHMARK_MAIN();
