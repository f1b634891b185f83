#pragma once

#include "framework/AudioParameter.h"
#include "framework/Processor.h"
#include "framework/dsp/Dynamics.h"
#include "framework/dsp/FastMath.h"
#include "framework/dsp/LagrangeDelayLine.h"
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
    template <Style style>
    static double shape (double x, double d) noexcept
    {
        if constexpr (style == A)
        {
            const auto k = 5.0 * d;
            const auto u = k * x;
            const auto u2 = u * u;
            return la::dsp::fastTanh (u2 * u2 - u2 + u) / k;
        }
        else if constexpr (style == B)
        {
            const auto twoX = 2.0 * x;
            const auto t2 = twoX * twoX;
            return d * (x > 0.0 ? la::dsp::fastTanh (t2 * t2) : 0.0) + (1.0 - d) * x;
        }
        else if constexpr (style == C)
        {
            const auto k = 8.0 * d;
            const auto u = k * x;
            return la::dsp::fastTanh (u * u * u + 1.5 * u * u + u) / k;
        }
        else
        {
            return d * la::dsp::fastTanh (2.5 * x) * la::dsp::fastTanh (4.0 * x) + (1.0 - d) * x;
        }
    }

    static double shape (Style style, double x, double d) noexcept;

    /** The fuzz noise level added to a sample: 10^(L / 20) for L = gate * r * fuzz * 68 - 80 dB. */
    static double noiseLevel (double gate, double r, double fuzz) noexcept
    {
        return la::dsp::fastExp10 ((gate * r * fuzz * 68.0 - 80.0) * 0.05);
    }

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
    juce::AudioBuffer<float> emphasisBuffer;
    la::dsp::EnvelopeFollower envelopeFollower;
    juce::AudioBuffer<float> envelopeBuffer;
    bool noiseEnabled = true;

private:
    /** Noise (before the shaper, unless that is off) and the shaper over one channel's block. */
    template <Style style>
    void shapeChannel (const float* input, const float* envelope, const double* channelDraws, float* output, int numSamples,
                       double d, double fuzz, bool fuzzSmooth, bool addNoise) noexcept;

    double* channelDraws (int channel) noexcept { return draws.data() + (size_t) channel * spec.maximumBlockSize; }

    int maximumWowDelay = 2;
    std::vector<double> draws;
    juce::AudioBuffer<float> shapedBuffer;
};
