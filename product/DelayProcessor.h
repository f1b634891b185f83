#pragma once

#include "framework/AudioParameter.h"
#include "framework/Processor.h"
#include "framework/dsp/LagrangeDelayLine.h"
#include "product/PerChannelSmoother.h"

#include <juce_dsp/juce_dsp.h>

class TapeProcessor;

/** A tempo-syncable delay whose repeats pass a tape stage before they are fed back. Time,
    feedback and mix glide per sample. */
class DelayProcessor : public la::Processor
{
public:
    struct Parameters : la::AudioParameters
    {
        explicit Parameters (la::State& state);

        la::Mixer::Parameters mix;
        la::TimeParameter time;
        la::Parameter<float> feedback;
    };

    explicit DelayProcessor (la::State& state);

    /** Works beside the delay, chunk by chunk: the product's main tape stage, which follows the
        delay one chunk behind. The delay hands it each chunk its feedback tape is to analyse, to
        be analysed alone or together with a chunk of the follower's own, and tells it which of
        its output samples are final. */
    struct Follower
    {
        virtual ~Follower() = default;

        /** Must have the feedback tape analyse [start, start + length) of the tape's block. */
        virtual void analyseFeedback (TapeProcessor& feedbackTape, int start, int length) = 0;

        /** Samples [start, start + length) of the delay's block are final. */
        virtual void delayed (int start, int length) = 0;
    };

    void prepare (la::ProcessSpec spec) override;
    void process (la::ProcessBlock<float>& block) override;
    void process (la::ProcessBlock<float>& block, Follower* follower);

    /** The delay time the parameters ask for at a tempo, in milliseconds. A tempo that is not a
        positive finite number leaves the synced time at the last valid tempo's. */
    float targetTimeMs (double bpm);

    static constexpr float msPerWholeNoteAtOneBpm = 240000.0f;
    static constexpr float slowestTempo = 20.0f;
    static constexpr int spareSamples = 16;
    static constexpr float maximumFeedback = 0.999f;

    Parameters params;
    float sampleRate = 0.0f;
    juce::AudioBuffer<float> wetBuffer;
    PerChannelSmoother timeSmoother { 0.05f };
    PerChannelSmoother feedbackSmoother { 0.05f };
    la::dsp::LagrangeDelayLine delayLine;
    PerChannelSmoother mixSmoother { 0.05f };
    TapeProcessor* feedbackTape = nullptr;

private:
    static constexpr int chunk = 256; // samples per pass of the per-sample loops

    /** The longest stretch of the block whose reads all find their samples already written. */
    int longestStretch (int numChannels) const noexcept;

    /** Reads, colours, writes and mixes samples [start, start + length) of the block. */
    void processStretch (la::ProcessBlock<float>& block, int start, int length, int numChannels, Follower* follower);

    /** Writes input plus echo into the line and mixes them, for `length` samples from `start` of
        the block and from `part` of the wet buffer. */
    void writeAndMix (la::ProcessBlock<float>& block, int start, int part, int length, int numChannels) noexcept;

    float lastValidTempo = 120.0f;
    juce::uint32 preparedChannels = 0;
    juce::uint32 preparedBlockSize = 0;
};
