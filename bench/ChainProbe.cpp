// Runs the chain for a fixed number of host blocks, for measurements that a loaded machine
// disturbs less than it does the benchmark's averages:
//
//   instruction counts:  valgrind --tool=callgrind --toggle-collect='*runMeasuredBlocks*'
//                            orvane_chain_probe heavy 512
//                        (divide the instructions by the stereo samples it prints);
//   block times:         orvane_chain_probe heavy 512 time
//                        (percentiles of the time per block, per stereo sample: the low ones are
//                        the blocks nothing else disturbed; the mean includes every interruption).
//
// Arguments: the setting ("default" or "heavy") and the host block size, then any of "silence"
// (a loud second, then silent blocks), "time", "blocks=N" and "level=baseline|avx2|avx512" (the
// signal kernels' instruction set; valgrind knows no AVX-512).

#include "ChainSettings.h"

#include "framework/dsp/Simd.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace
{
using orvane::bench::NoiseSource;

constexpr double sampleRate = 48000.0;

struct Options
{
    juce::String setting = "default";
    int blockSize = 512;
    bool silence = false, time = false;
    int blocks = 0;
    la::dsp::simd::Level level = la::dsp::simd::supported();
};

Options parse (int argc, char** argv)
{
    Options options;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (i == 1)
            options.setting = argument;
        else if (i == 2)
            options.blockSize = juce::jmax (1, argument.getIntValue());
        else if (argument == "silence")
            options.silence = true;
        else if (argument == "time")
            options.time = true;
        else if (argument.startsWith ("blocks="))
            options.blocks = juce::jmax (1, argument.fromFirstOccurrenceOf ("=", false, false).getIntValue());
        else if (argument.startsWith ("level="))
            for (auto level : { la::dsp::simd::Level::baseline, la::dsp::simd::Level::avx2, la::dsp::simd::Level::avx512 })
                if (argument.endsWith (la::dsp::simd::name (level)))
                    options.level = level;
    }

    if (options.blocks == 0)
        options.blocks = juce::jmax (1, (options.time ? 2000000 : 48000) / options.blockSize);

    return options;
}

// Not inlined, so that callgrind can collect exactly these blocks.
[[gnu::noinline]] void runMeasuredBlocks (OrvaneAudioProcessor& processor, juce::AudioBuffer<float>& buffer, NoiseSource* source, int blocks,
                                          std::vector<double>* nanoseconds)
{
    juce::MidiBuffer midi;

    for (int i = 0; i < blocks; ++i)
    {
        if (source != nullptr)
            source->fill (buffer);
        else
            buffer.clear();

        const auto start = std::chrono::steady_clock::now();
        processor.processBlock (buffer, midi);

        if (nanoseconds != nullptr)
            nanoseconds->push_back (std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count());
    }
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto options = parse (argc, argv);
    la::dsp::simd::use (options.level);

    OrvaneAudioProcessor processor;
    orvane::bench::apply (processor, options.setting == "heavy" ? orvane::bench::heavy : std::vector<orvane::bench::Setting> {});

    processor.setNonRealtime (true); // no watchdog passes in between
    processor.setRateAndBufferSizeDetails (sampleRate, options.blockSize);
    processor.prepareToPlay (sampleRate, options.blockSize);

    juce::AudioBuffer<float> buffer (2, options.blockSize);
    juce::MidiBuffer midi;

    // a second of noise first, so that the smoothers have settled and the echoes run
    NoiseSource first (options.silence ? 1.0f : 0.5f), source (0.5f);

    for (int i = 0; i < juce::jmax (1, (int) sampleRate / options.blockSize); ++i)
    {
        first.fill (buffer);
        processor.processBlock (buffer, midi);
    }

    std::vector<double> nanoseconds;
    nanoseconds.reserve ((size_t) options.blocks);
    const auto begin = std::chrono::steady_clock::now();
    runMeasuredBlocks (processor, buffer, options.silence ? nullptr : &source, options.blocks, options.time ? &nanoseconds : nullptr);
    const auto total = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - begin).count();

    std::printf ("%s, %d-sample blocks, %s kernels: %d stereo samples\n", options.setting.toRawUTF8(), options.blockSize,
                 la::dsp::simd::name (la::dsp::simd::active()), options.blocks * options.blockSize);

    if (options.time)
    {
        std::sort (nanoseconds.begin(), nanoseconds.end());
        const auto at = [&] (double share) { return nanoseconds[(size_t) (share * (double) (nanoseconds.size() - 1))] / options.blockSize; };
        std::printf ("ns per stereo sample: p10 %.2f, p25 %.2f, median %.2f, p90 %.2f, p99 %.2f, mean %.2f\n", at (0.1), at (0.25),
                     at (0.5), at (0.9), at (0.99), total / (options.blocks * options.blockSize));
    }

    return 0;
}
