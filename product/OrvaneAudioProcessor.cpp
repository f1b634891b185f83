#include "product/OrvaneAudioProcessor.h"

OrvaneAudioProcessor::OrvaneAudioProcessor() : la::AudioProcessor (generateLayout()) {}

OrvaneAudioProcessor::~OrvaneAudioProcessor()
{
    stopTimer();
    const juce::SpinLock::ScopedLockType waitForBlock (processLock);
}

void OrvaneAudioProcessor::prepare (la::ProcessSpec newSpec)
{
    juce::ignoreUnused (newSpec);
}

void OrvaneAudioProcessor::process (la::ProcessBlock<float>& block)
{
    // The chain's nodes are not in place yet: the block passes through unchanged.
    juce::ignoreUnused (block);
}

juce::AudioProcessorEditor* OrvaneAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvaneAudioProcessor();
}
