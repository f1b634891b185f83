// Cost of one analysis hop of the display's analyser: three 4096-point transforms and the
// per-bin reassignment and pruning, run every 512 samples on the analyser's worker.
// Reports microseconds per hop and the share of one core that 48 kHz audio costs
// (48000 / 512 = 93.75 hops a second).

#include "product/DisplayProcessor.h"
#include "product/OrvaneAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <cmath>
#include <ctime>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double hopsPerSecond = sampleRate / 512.0;

/** CPU time of the calling thread: the share of a core does not depend on what else runs. */
double threadCpuMicroseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1e6 + (double) now.tv_nsec * 1e-3;
}

void analysisHop (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    OrvaneAudioProcessor processor;
    auto& display = processor.display;

    // the prepare function alone: the worker stays off and the benchmark runs the analysis
    display.prepareFunction ({ sampleRate, 4096, 1 });

    juce::AudioBuffer<float> frame (1, 4096);
    juce::Random random (1);

    for (int i = 0; i < frame.getNumSamples(); ++i)
        frame.setSample (0, i, 0.5f * std::sin ((float) i * 0.07f) + 0.1f * (random.nextFloat() * 2.0f - 1.0f));

    const auto start = threadCpuMicroseconds();

    for (auto _ : state)
    {
        la::ProcessBlock<float> block (juce::dsp::AudioBlock<float> (frame), la::ProcessBlock<float>::emptyBlock);
        display.analyse (block);
        benchmark::DoNotOptimize (display.handOver);
    }

    const auto microsecondsPerHop = (threadCpuMicroseconds() - start) / (double) state.iterations();
    state.counters["us_per_hop"] = microsecondsPerHop;
    state.counters["core_percent_at_48k"] = microsecondsPerHop * 1e-6 * hopsPerSecond * 100.0;
}
} // namespace

BENCHMARK (analysisHop)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
