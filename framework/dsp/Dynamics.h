#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <vector>

namespace la::dsp
{

/** Envelope follower with separate attack and release, peak level. Computes exactly what
    juce::dsp::BallisticsFilter<float> (peak) computes, inline. */
class EnvelopeFollower
{
public:
    void setAttackTime (float attackTimeMs)
    {
        attackTime = attackTimeMs;
        attackCoefficient = coefficientFor (attackTime);
    }

    void setReleaseTime (float releaseTimeMs)
    {
        releaseTime = releaseTimeMs;
        releaseCoefficient = coefficientFor (releaseTime);
    }

    void prepare (double sampleRate, size_t numChannels)
    {
        expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
        setAttackTime (attackTime);
        setReleaseTime (releaseTime);
        state.assign (numChannels, 0.0f);
    }

    void reset() { std::fill (state.begin(), state.end(), 0.0f); }

    float processSample (size_t channel, float input) noexcept
    {
        input = std::abs (input);
        auto& previous = state[channel];
        const auto coefficient = input > previous ? attackCoefficient : releaseCoefficient;
        previous = input + coefficient * (previous - input);
        return previous;
    }

    /** Follows each channel's envelope in place, then flushes tiny states to zero. The channels
        advance side by side, so their independent recursions overlap in the processor. */
    void process (juce::dsp::AudioBlock<float> block) noexcept
    {
        const auto numChannels = block.getNumChannels();

        for (size_t i = 0; i < block.getNumSamples(); ++i)
            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                auto& sample = block.getChannelPointer (ch)[i];
                sample = processSample (ch, sample);
            }

        snapToZero();
    }

    void snapToZero() noexcept
    {
        for (auto& value : state)
            juce::dsp::util::snapToZero (value);
    }

private:
    float coefficientFor (float timeMs) const noexcept
    {
        return timeMs < 1.0e-3f ? 0.0f : static_cast<float> (std::exp (expFactor / timeMs));
    }

    double expFactor = -0.142;
    float attackTime = 1.0f, releaseTime = 100.0f;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    std::vector<float> state;
};

/** Two-stage limiter with make-up gain and a final clip to +-1. Computes exactly what
    juce::dsp::Limiter<float> computes, inline. */
class Limiter
{
public:
    Limiter() { update(); }

    void setThreshold (float thresholdDb)
    {
        thresholddB = thresholdDb;
        update();
    }

    void setRelease (float releaseMs)
    {
        releaseTime = releaseMs;
        update();
    }

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = spec.sampleRate;
        first.prepare (spec.sampleRate, spec.numChannels);
        second.prepare (spec.sampleRate, spec.numChannels);
        update();
        reset();
    }

    void reset()
    {
        first.reset();
        second.reset();
        outputVolume.reset (sampleRate, 0.001);
    }

    void process (juce::dsp::AudioBlock<float> block) noexcept
    {
        const auto numChannels = block.getNumChannels();
        const auto numSamples = block.getNumSamples();

        // channel by channel the stages compute what they would alone; the channels advance side
        // by side so that their recursions overlap
        for (size_t i = 0; i < numSamples; ++i)
            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                auto& sample = block.getChannelPointer (ch)[i];
                sample = first.processSample (ch, sample);
            }

        for (size_t i = 0; i < numSamples; ++i)
            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                auto& sample = block.getChannelPointer (ch)[i];
                sample = second.processSample (ch, sample);
            }

        block.multiplyBy (outputVolume);

        for (size_t ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::clip (block.getChannelPointer (ch), block.getChannelPointer (ch), -1.0f, 1.0f, (int) numSamples);
    }

private:
    struct Compressor
    {
        void set (float thresholdDb, float newRatio, float attackMs, float releaseMs)
        {
            threshold = juce::Decibels::decibelsToGain (thresholdDb, -200.0f);
            thresholdInverse = 1.0f / threshold;
            ratioInverse = 1.0f / newRatio;
            envelope.setAttackTime (attackMs);
            envelope.setReleaseTime (releaseMs);
        }

        void prepare (double rate, size_t numChannels) { envelope.prepare (rate, numChannels); }
        void reset() { envelope.reset(); }

        float processSample (size_t channel, float input) noexcept
        {
            const auto env = envelope.processSample (channel, input);
            const auto gain = env < threshold ? 1.0f : std::pow (env * thresholdInverse, ratioInverse - 1.0f);
            return gain * input;
        }

        EnvelopeFollower envelope;
        float threshold = 1.0f, thresholdInverse = 1.0f, ratioInverse = 1.0f;
    };

    void update()
    {
        first.set (-10.0f, 4.0f, 2.0f, 200.0f);
        second.set (thresholddB, 1000.0f, 0.001f, releaseTime);

        const auto ratioInverse = 1.0f / 4.0f;
        auto gain = (float) std::pow (10.0, 10.0 * (1.0 - ratioInverse) / 40.0);
        gain *= juce::Decibels::decibelsToGain (-thresholddB, -100.0f);
        outputVolume.setTargetValue (gain);
    }

    Compressor first, second;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputVolume;
    double sampleRate = 44100.0;
    float thresholddB = -10.0f, releaseTime = 100.0f;
};

/** Ladder filter (12 and 24 dB modes) with a tanh saturator, resonance and drive. Computes
    exactly what juce::dsp::LadderFilter<float> computes, inline. */
class LadderFilter
{
public:
    using Mode = juce::dsp::LadderFilterMode;

    LadderFilter() : state (2)
    {
        setSampleRate (1000.0f);
        setResonance (0.0f);
        setDrive (1.2f);
        mode = Mode::LPF24;
        setMode (Mode::LPF12);
    }

    void setEnabled (bool isEnabled) noexcept { enabled = isEnabled; }

    void setMode (Mode newMode) noexcept
    {
        if (newMode == mode)
            return;

        switch (newMode)
        {
            // clang-format off
            case Mode::LPF12: A = { { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f } }; comp = 0.5f; break;
            case Mode::HPF12: A = { { 1.0f, -2.0f, 1.0f, 0.0f, 0.0f } }; comp = 0.0f; break;
            case Mode::BPF12: A = { { 0.0f, 0.0f, -1.0f, 1.0f, 0.0f } }; comp = 0.5f; break;
            case Mode::LPF24: A = { { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f } }; comp = 0.5f; break;
            case Mode::HPF24: A = { { 1.0f, -4.0f, 6.0f, -4.0f, 1.0f } }; comp = 0.0f; break;
            case Mode::BPF24: A = { { 0.0f, 0.0f, 1.0f, -2.0f, 1.0f } }; comp = 0.5f; break;
            // clang-format on
            default: break;
        }

        for (auto& a : A)
            a *= 1.2f;

        mode = newMode;
        reset();
    }

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        setSampleRate ((float) spec.sampleRate);
        state.resize (spec.numChannels);
        reset();
    }

    void reset() noexcept
    {
        for (auto& s : state)
            s.fill (0.0f);

        cutoffTransformSmoother.setCurrentAndTargetValue (cutoffTransformSmoother.getTargetValue());
        scaledResonanceSmoother.setCurrentAndTargetValue (scaledResonanceSmoother.getTargetValue());
    }

    void setCutoffFrequencyHz (float newCutoff) noexcept
    {
        cutoffFreqHz = newCutoff;
        updateCutoffFreq();
    }

    void setResonance (float newResonance) noexcept
    {
        resonance = newResonance;
        scaledResonanceSmoother.setTargetValue (juce::jmap (resonance, 0.1f, 1.0f));
    }

    void setDrive (float newDrive) noexcept
    {
        drive = newDrive;
        gain = std::pow (drive, -2.642f) * 0.6103f + 0.3903f;
        drive2 = drive * 0.04f + 0.96f;
        gain2 = std::pow (drive2, -2.642f) * 0.6103f + 0.3903f;
    }

    void process (juce::dsp::AudioBlock<float> block) noexcept
    {
        if (! enabled)
            return;

        const auto numChannels = block.getNumChannels();

        for (size_t n = 0; n < block.getNumSamples(); ++n)
        {
            cutoffTransformValue = cutoffTransformSmoother.getNextValue();
            scaledResonanceValue = scaledResonanceSmoother.getNextValue();

            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                auto* samples = block.getChannelPointer (ch);
                samples[n] = processSample (samples[n], ch);
            }
        }
    }

private:
    float processSample (float inputValue, size_t channel) noexcept
    {
        auto& s = state[channel];

        const auto a1 = cutoffTransformValue;
        const auto g = a1 * -1.0f + 1.0f;
        const auto b0 = g * 0.76923076923f;
        const auto b1 = g * 0.23076923076f;

        const auto dx = gain * saturationLUT (drive * inputValue);
        const auto a = dx + scaledResonanceValue * -4.0f * (gain2 * saturationLUT (drive2 * s[4]) - dx * comp);

        const auto b = b1 * s[0] + a1 * s[1] + b0 * a;
        const auto c = b1 * s[1] + a1 * s[2] + b0 * b;
        const auto d = b1 * s[2] + a1 * s[3] + b0 * c;
        const auto e = b1 * s[3] + a1 * s[4] + b0 * d;

        s[0] = a;
        s[1] = b;
        s[2] = c;
        s[3] = d;
        s[4] = e;

        return a * A[0] + b * A[1] + c * A[2] + d * A[3] + e * A[4];
    }

    void setSampleRate (float newValue) noexcept
    {
        cutoffFreqScaler = (float) (-2.0 * juce::MathConstants<double>::pi) / newValue;
        cutoffTransformSmoother.reset (newValue, 0.05f);
        scaledResonanceSmoother.reset (newValue, 0.05f);
        updateCutoffFreq();
    }

    void updateCutoffFreq() noexcept { cutoffTransformSmoother.setTargetValue (std::exp (cutoffFreqHz * cutoffFreqScaler)); }

    float drive = 1.2f, drive2 = 1.0f, gain = 1.0f, gain2 = 1.0f, comp = 0.0f;
    std::vector<std::array<float, 5>> state;
    std::array<float, 5> A {};
    juce::SmoothedValue<float> cutoffTransformSmoother, scaledResonanceSmoother;
    float cutoffTransformValue = 0.0f, scaledResonanceValue = 0.0f;
    juce::dsp::LookupTableTransform<float> saturationLUT { [] (float x) { return std::tanh (x); }, -5.0f, 5.0f, 128 };
    float cutoffFreqHz = 200.0f, cutoffFreqScaler = 0.0f, resonance = 0.0f;
    Mode mode = Mode::LPF24;
    bool enabled = true;
};

} // namespace la::dsp
