#pragma once

#include "framework/AudioParameter.h"
#include "framework/Processor.h"
#include "product/PerChannelSmoother.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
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
    void process (la::ProcessBlock<float>& block) override;

    /** The style's shaper at a drive d (0..1), in double precision. */
    static double shape (Style style, double x, double d) noexcept;

    /** The fuzz noise level added to a sample: 10^(L / 20) for L = gate * r * fuzz * 68 - 80 dB. */
    static double noiseLevel (double gate, double r, double fuzz) noexcept;

    /** The smear filter's coefficient for a smear amount 0..1. */
    static float smearCoefficient (float smear) noexcept;

    Parameters params;
    std::atomic<double> phases[2] { 0.0, 0.0 };
    la::ProcessSpec spec {};
    juce::Random random;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> wowLine;
    PerChannelSmoother wowSmoother { 0.05f };
    std::vector<float> smearState;
    juce::dsp::LadderFilter<float> emphasisFilter;
    juce::AudioBuffer<float> emphasisBuffer;
    juce::dsp::BallisticsFilter<float> envelopeFollower;
    juce::AudioBuffer<float> envelopeBuffer;
    bool noiseEnabled = true;

private:
    int maximumWowDelay = 2;
};
