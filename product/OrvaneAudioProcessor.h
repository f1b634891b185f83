#pragma once

#include "framework/AudioProcessor.h"

/** The product: the framework's processor with Orvane's host parameters and chain. */
class OrvaneAudioProcessor : public la::AudioProcessor
{
public:
    OrvaneAudioProcessor();
    ~OrvaneAudioProcessor() override;

    /** The 15 host parameters, in host order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout generateLayout();

    void prepare (la::ProcessSpec spec) override;
    void process (la::ProcessBlock<float>& block) override;

    juce::AudioProcessorEditor* createEditor() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneAudioProcessor)
};
