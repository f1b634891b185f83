#include "product/OrvaneAudioProcessor.h"

#include "framework/HostStateGuard.h"

OrvaneAudioProcessor::OrvaneAudioProcessor()
    : la::AudioProcessor (generateLayout()),
      delayTape (state, "Tape", "Tape"),
      delay (state),
      tape (state, "Tape", "Tape"),
      display (state, "Display", "Display")
{
}

OrvaneAudioProcessor::~OrvaneAudioProcessor()
{
    stopTimer();
    watchdogEnabled = false;

    // wait for a block that the render thread or the watchdog may still be running
    const juce::SpinLock::ScopedLockType waitForBlock (processLock);
}

void OrvaneAudioProcessor::prepare (la::ProcessSpec newSpec)
{
    delayTape.prepare (newSpec);
    delayTape.noiseEnabled = false;

    delay.prepare (newSpec);
    delay.feedbackTape = &delayTape;

    tape.prepare (newSpec);

    limiter.prepare ({ newSpec.sampleRate, newSpec.maximumBlockSize, newSpec.numChannels });
    limiter.setThreshold (limiterThresholdDb);
    limiter.setRelease (limiterReleaseMs);

    display.prepare (newSpec);

    watchdogEnabled = true;
}

void OrvaneAudioProcessor::process (la::ProcessBlock<float>& block)
{
    delay.process (block);
    tape.process (block);
    limiter.process (block.main);

    if (getActiveEditor() != nullptr)
        display.process (block);
}

void OrvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (la::isReadableHostState (data, sizeInBytes))
        la::AudioProcessor::setStateInformation (data, sizeInBytes);
}

juce::AudioProcessorEditor* OrvaneAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvaneAudioProcessor();
}
