// Runs the chain for a fixed number of host blocks, for instruction counts that do not depend on
// the machine's load:
//
//   valgrind --tool=callgrind --toggle-collect='*runMeasuredBlocks*' orvane_chain_count heavy 512
//
// then divide the instructions by the stereo samples it prints. Arguments: the setting ("default"
// or "heavy"), the host block size, optionally "silence" (a loud second, then silent blocks) and
// the number of blocks.

#include "ChainSettings.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
constexpr double sampleRate = 48000.0;

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float level)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));
}

// Not inlined, so that callgrind can collect exactly these blocks.
[[gnu::noinline]] void runMeasuredBlocks (OrvaneAudioProcessor& processor, juce::AudioBuffer<float>& buffer, std::vector<juce::AudioBuffer<float>>& inputs)
{
    juce::MidiBuffer midi;

    for (auto& input : inputs)
    {
        buffer.makeCopyOf (input, true);
        processor.processBlock (buffer, midi);
    }
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    const juce::String setting = argc > 1 ? argv[1] : "default";
    const auto blockSize = argc > 2 ? juce::jmax (1, atoi (argv[2])) : 512;
    const bool silence = argc > 3 && juce::String (argv[3]) == "silence";
    const auto blocks = argc > 4 ? juce::jmax (1, atoi (argv[4])) : juce::jmax (1, 48000 / blockSize);

    OrvaneAudioProcessor processor;
    orvane::bench::apply (processor, setting == "heavy" ? orvane::bench::heavy : std::vector<orvane::bench::Setting> {});

    processor.setNonRealtime (true); // no watchdog passes in between
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::Random random (1);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // a second of noise first, so the smoothers have settled and the echoes run
    for (int i = 0; i < juce::jmax (1, 48000 / blockSize); ++i)
    {
        fillNoise (buffer, random, silence ? 1.0f : 0.5f);
        processor.processBlock (buffer, midi);
    }

    std::vector<juce::AudioBuffer<float>> inputs ((size_t) blocks, juce::AudioBuffer<float> (2, blockSize));

    for (auto& input : inputs)
    {
        if (silence)
            input.clear();
        else
            fillNoise (input, random, 0.5f);
    }

    runMeasuredBlocks (processor, buffer, inputs);
    std::cout << "stereo samples: " << blocks * blockSize << std::endl;
    return 0;
}
