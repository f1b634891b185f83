#pragma once

#include "product/OrvaneAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace orvane::test
{

/** A play head as a host gives one: tempo and musical position when the host reports them. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;

    std::atomic<bool> reportsPosition { true };
    std::atomic<bool> reportsBpm { true };
    std::atomic<bool> reportsPpq { true };
    std::atomic<double> bpm { 120.0 };
    std::atomic<double> ppq { 0.0 };
};

/** Drives an Orvane processor as a host does: layout, play head, prepare, render blocks, state
    calls and the editor on the message thread (the thread that runs the tests). */
class TestHost
{
public:
    /** Hosts an Orvane processor, or the given one. */
    TestHost();
    explicit TestHost (std::unique_ptr<la::AudioProcessor> processorToHost);
    ~TestHost();

    /** Sets the main buses to 1 or 2 channels and enables or disables the sidechain. */
    bool setLayout (int mainChannels, bool sidechainEnabled);

    void prepare (double sampleRate, int maximumBlockSize);

    /** One host block, with the play head installed. When `advance` is set the play head's
        position moves on by the block's length at its tempo afterwards. */
    void render (juce::AudioBuffer<float>& buffer, bool advance = false);

    /** Renders `input` (main channels only) in blocks of `blockSize` and returns the output. */
    juce::AudioBuffer<float> renderSignal (const juce::AudioBuffer<float>& input, int blockSize);

    /** A buffer of the width the host hands the processor: every channel of every active bus. */
    juce::AudioBuffer<float> makeHostBuffer (int numSamples) const;

    juce::MemoryBlock saveState();
    void restoreState (const juce::MemoryBlock& blob);
    void restoreState (const void* data, int size);

    juce::AudioProcessorEditor* openEditor();
    void closeEditor();

    /** Sets a host parameter by id to a value in its own unit, as host automation does. */
    void setParameter (const juce::String& id, float plainValue);
    float getParameter (const juce::String& id) const;

    la::AudioProcessor& processor() { return *plugin; }
    la::State& state() { return plugin->state; }
    TestPlayHead playHead;

private:
    std::unique_ptr<la::AudioProcessor> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::MidiBuffer midi;
    double sampleRate = 44100.0;
};

/** Runs a host render loop on its own thread until stopped. */
class RenderThread
{
public:
    RenderThread (TestHost& host, int blockSize);
    ~RenderThread();

    void stop();
    int blocksRendered() const { return blocks.load(); }

private:
    TestHost& host;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

} // namespace orvane::test
