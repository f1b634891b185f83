#pragma once

#include "framework/Processor.h"
#include "framework/State.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace la
{

/** The framework's plug-in processor and root node of the processing chain. It owns the state,
    answers the host and carries every host block to the chain (the block road). */
class AudioProcessor : public juce::AudioProcessor,
                       public AudioProcessorStateHolder,
                       public Processor,
                       private juce::HighResolutionTimer
{
public:
    explicit AudioProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout);
    ~AudioProcessor() override;

    using AudioProcessorStateHolder::state;

    const juce::String getName() const override { return "Orvane"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The block road: runs one host (or watchdog) buffer through the chain. */
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    /** Monotonic time in milliseconds, the clock of the block road and the watchdog. */
    static juce::int64 systemMilliseconds() noexcept;

protected:
    ProcessSpec spec {};
    juce::SpinLock prepareLock;
    bool watchdogEnabled = false;
    std::atomic<juce::int64> lastProcessMs { 0 };
    std::atomic<int> blockMs { 0 };
    std::atomic<juce::int64> watchdogMs { 0 };
    juce::AudioBuffer<float> silentBuffer;
    juce::SpinLock processLock;

    using juce::HighResolutionTimer::isTimerRunning;
    using juce::HighResolutionTimer::stopTimer;

    /** The watchdog tick: while the host has been silent for longer than watchdogMs, runs the
        block road on a silent buffer so the chain keeps moving. */
    void hiResTimerCallback() override;

private:
    static BusesProperties makeBuses();
    void processPart (juce::AudioBuffer<float>& buffer, int start, int length);

    enum class Caller
    {
        host,
        watchdog,
        other
    };

    /** The block road. A host block notes its end time before it releases the process lock; a
        watchdog pass that waited for the lock looks at that time again and stands down when the
        host has delivered meanwhile. */
    void runBlockRoad (juce::AudioBuffer<float>& buffer, Caller caller);

    /** Under the process lock: denormals off, extra channels cleared, the prepare lock tried (an
        offline host block waits for it), non-finite samples silenced and the chain run on the
        block, split at the next sixteenth note. */
    void runChain (juce::AudioBuffer<float>& buffer, Caller caller);

    /** Sets NaN and infinite samples to zero. */
    static void silenceNonFinite (float* samples, int numSamples) noexcept;

    juce::MidiBuffer silentMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessor)
};

} // namespace la
