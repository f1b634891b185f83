#pragma once

#include "framework/AudioProcessor.h"
#include "framework/dsp/Dynamics.h"
#include "product/DelayProcessor.h"
#include "product/DisplayProcessor.h"
#include "product/TapeProcessor.h"

#include <juce_dsp/juce_dsp.h>

/** The product: a tempo-syncable delay whose repeats pass a tape stage, then the main tape stage
    and an output limiter, whose output feeds the display's analyser while an editor is open. */
class OrvaneAudioProcessor : public la::AudioProcessor,
                             private DelayProcessor::Follower
{
public:
    OrvaneAudioProcessor();
    ~OrvaneAudioProcessor() override;

    /** The 15 host parameters, in host order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout generateLayout();

    juce::AudioProcessorEditor* createEditor() override;

    void prepare (la::ProcessSpec spec) override;
    void process (la::ProcessBlock<float>& block) override;

    static constexpr float limiterThresholdDb = -0.03f;
    static constexpr float limiterReleaseMs = 11.0f;

    TapeProcessor delayTape;
    DelayProcessor delay;
    TapeProcessor tape;
    Display::Processor display;
    la::dsp::Limiter limiter;

private:
    // The main tape follows the delay one chunk behind (DelayProcessor::Follower).
    void analyseFeedback (TapeProcessor& feedbackTape, int start, int length) override;
    void delayed (int start, int length) override;

    /** Analyses and finishes the main tape's samples from `mainTapeDone` up to `end`. */
    void finishMainTape (int end);

    int mainTapeDone = 0; // samples of the block the main tape has finished
    int delayDone = 0;    // samples of the block the delay has finished

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneAudioProcessor)
};
