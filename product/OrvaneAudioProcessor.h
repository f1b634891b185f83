#pragma once

#include "framework/AudioProcessor.h"
#include "framework/dsp/Dynamics.h"
#include "product/DelayProcessor.h"
#include "product/DisplayProcessor.h"
#include "product/TapeProcessor.h"

#include <juce_dsp/juce_dsp.h>

/** The product: a tempo-syncable delay whose repeats pass a tape stage, then the main tape stage
    and an output limiter, whose output feeds the display's analyser while an editor is open. */
class OrvaneAudioProcessor : public la::AudioProcessor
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
    /** Runs the main tape one chunk behind the delay: each chunk of the delay's output is
        analysed together with the feedback tape's next chunk. */
    struct MainTapeFollower : DelayProcessor::Follower
    {
        explicit MainTapeFollower (TapeProcessor& mainTape) : tape (mainTape) {}

        void beginBlock() noexcept { tapeDone = delayDone = 0; }
        void analyseFeedback (TapeProcessor& feedbackTape, int start, int length) override;
        void delayed (int start, int length) override;

        /** Analyses and finishes the main tape's samples from where it stands up to `end`. */
        void finishTape (int end);

        TapeProcessor& tape;
        int tapeDone = 0;  // samples of the block the main tape has finished
        int delayDone = 0; // samples of the block the delay has finished
    };

    MainTapeFollower mainTapeFollower { tape };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneAudioProcessor)
};
