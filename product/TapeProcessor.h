#pragma once

#include "framework/AudioParameter.h"
#include "framework/Processor.h"
#include "framework/dsp/Dynamics.h"
#include "framework/dsp/LagrangeDelayLine.h"
#include "product/PerChannelSmoother.h"
#include "product/TapeKernels.h"
#include "product/TapeShapers.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <vector>

/** The tape-colour stage: emphasis, fuzz noise, a drive-controlled shaper in four styles, smear
    and a short delay line swept by a randomly paced oscillator (warble). Fully wet, in place. */
class TapeProcessor : public la::Processor
{
public:
    /** Tape styles, shown "A" to "D". */
    enum Style : juce::int32
    {
        A,
        B,
        C,
        D
    };

    struct Parameters : la::AudioParameters
    {
        Parameters (la::State& state, const juce::String& prefix);

        la::Parameter<float> drive, warble, smear, fuzz;
        la::Parameter<bool> fuzzSmooth;
        la::Parameter<Style> style;
        la::MultiChannelParameter<la::Parameter<float>, 2> speed;
    };

    TapeProcessor (la::State& state, const juce::String& name, const juce::String& displayName);

    void prepare (la::ProcessSpec spec) override;

    /** beginBlock, then analyse and finish chunk after chunk, then endBlock. */
    void process (la::ProcessBlock<float>& block) override;

    /** process() in steps, for a caller that runs the stage chunk by chunk beside other work (the
        product runs the main tape stage one chunk behind the delay). A chunk is at most `chunk`
        samples; each is analysed, then finished, in order, before the next. */
    void beginBlock (la::ProcessBlock<float>& block);

    /** The input's envelope and the emphasis of samples [start, start + length) of the block. */
    void analyse (int start, int length) noexcept;

    /** Two stages' analyse() in one loop, each of its own samples; what each computes is what its
        own analyse() computes. */
    static void analyseTogether (TapeProcessor& first, int firstStart, TapeProcessor& second, int secondStart, int length) noexcept;

    /** The rest of the chunk analysed last: noise, shaper, smear, the swept line and style C's
        noise. */
    void finish (int start, int length) noexcept;

    void endBlock() noexcept;

    /** Samples of the block begun last, after the limit to the prepared size. */
    int blockLength() const noexcept { return current.numSamples; }

    /** The most samples analyse() and finish() take at once: the working buffers stay in the
        first-level cache whatever the host's block size. */
    static constexpr int chunk = 128;

    /** The style's shaper at a drive d (0..1), in double precision. */
    template <Style style>
    static double shape (double x, double d) noexcept
    {
        return tape::shape<style> (x, d);
    }

    static double shape (Style style, double x, double d) noexcept;

    /** The style a "TapeStyle" value selects, always A to D (what a colour table is indexed
        with): the whole part, limited to the four styles; a value that is not finite is A. */
    static Style styleOf (float value) noexcept;

    /** The style a view holds now, read fresh for the message thread (AudioParameter::read),
        modulation applied; A while the host's value is not finite. */
    static Style styleOf (const la::Parameter<Style>& view);

    /** The fuzz noise level added to a sample: 10^(L / 20) for L = gate * r * fuzz * 68 - 80 dB. */
    static double noiseLevel (double gate, double r, double fuzz) noexcept { return tape::noiseLevel (gate, r, fuzz); }

    /** The smear filter's coefficient for a smear amount 0..1. */
    static float smearCoefficient (float smear) noexcept;

    /** Restarts the random generator (warble rates and fuzz noise) from a seed, so that a run can
        be repeated exactly. The product seeds it from the clock at construction. */
    void setRandomSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

    Parameters params;
    std::atomic<double> phases[2] { 0.0, 0.0 };
    la::ProcessSpec spec {};
    juce::Random random;
    la::dsp::LagrangeDelayLine wowLine;
    PerChannelSmoother wowSmoother { 0.05f };
    std::vector<float> smearState;
    la::dsp::LadderFilter emphasisFilter;
    la::dsp::EnvelopeFollower envelopeFollower;
    juce::AudioBuffer<float> envelopeBuffer; // one chunk per channel: the input's envelope, 0..1
    bool noiseEnabled = true;

private:
    /** What a block's chunks share: the settings read at its start. */
    struct BlockSettings
    {
        Style style = A;
        double drive = 0.0, fuzz = 0.0;
        float emphasisAmount = 0.0f, smearAmount = 0.0f, wowSpan = 0.0f;
        TapeKernels::Noise noiseBeforeShaper = TapeKernels::Noise::none, noiseAfterLine = TapeKernels::Noise::none;
    };

    /** The block begun last. */
    struct Block
    {
        juce::dsp::AudioBlock<float> main;
        int numSamples = 0, numChannels = 0;
    };

    int clampedLength (int start, int length) const noexcept;
    void pointAt (int start) noexcept;
    TapeKernels::Analysis analysisOf (int start, int length, TapeKernels::Emphasis& emphasis) noexcept;
    void addUnfilteredEmphasis (int length) noexcept;

    double* channelDraws (int channel) noexcept { return draws.data() + (size_t) channel * chunk; }

    int maximumWowDelay = 2;
    std::vector<std::uint64_t> noiseSeeds;                // per channel: the generator's seed at its next noise draw
    std::vector<double> draws;                            // one chunk per channel: the noise draws
    juce::AudioBuffer<float> shapedBuffer;                // one chunk per channel: the shaper's output
    juce::AudioBuffer<float> wowDelays;                   // one chunk per channel: the wow line's delays
    std::vector<float> emphasisCutoff, emphasisResonance; // one chunk: the emphasis filter's smoothed values
    la::dsp::LadderSettings emphasisSettings {};
    BlockSettings settings;
    Block current;
    std::vector<float*> channelPointers, envelopePointers;
};
