#pragma once

#include "framework/dsp/KernelSteps.h"
#include "framework/dsp/Ramp.h"
#include "framework/dsp/SignalKernels.h"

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
        state[channel] = steps::follow (input, state[channel], attackCoefficient, releaseCoefficient);
        return state[channel];
    }

    /** Follows each channel's envelope in place, then flushes tiny states to zero. Channels go
        in pairs, so that two independent recursions overlap in the processor. */
    void process (juce::dsp::AudioBlock<float> block) noexcept
    {
        const auto numChannels = block.getNumChannels();
        const auto numSamples = (int) block.getNumSamples();

        for (size_t ch = 0; ch < numChannels; ch += 2)
        {
            if (ch + 1 < numChannels)
                follow (ch, block.getChannelPointer (ch), block.getChannelPointer (ch + 1), numSamples);
            else
                follow (ch, block.getChannelPointer (ch), numSamples);
        }

        snapToZero();
    }

    /** Follows one channel's envelope over n samples in place, without the flush that ends a
        block: a block may be followed in several parts. */
    void follow (size_t channel, float* samples, int n) noexcept
    {
        signalKernels().follow (samples, samples, n, state[channel], attackCoefficient, releaseCoefficient);
    }

    /** The same for two channels, `channel` and the next one, side by side. */
    void follow (size_t channel, float* samples0, float* samples1, int n) noexcept
    {
        signalKernels().followPair (samples0, samples1, samples0, samples1, n, state[channel], state[channel + 1], attackCoefficient,
                                    releaseCoefficient);
    }

    float getAttackCoefficient() const noexcept { return attackCoefficient; }
    float getReleaseCoefficient() const noexcept { return releaseCoefficient; }
    float& channelState (size_t channel) noexcept { return state[channel]; }
    float* states() noexcept { return state.data(); }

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

        // channel by channel the stages compute what they would alone, one after the other;
        // channels go in pairs so that their recursions overlap
        const auto firstStage = first.stage();
        const auto secondStage = second.stage();
        const auto& kernels = signalKernels();

        for (size_t ch = 0; ch < numChannels; ch += 2)
        {
            if (ch + 1 < numChannels)
            {
                float firstStates[] = { first.envelope.channelState (ch), first.envelope.channelState (ch + 1) };
                float secondStates[] = { second.envelope.channelState (ch), second.envelope.channelState (ch + 1) };
                kernels.compressPair (block.getChannelPointer (ch), block.getChannelPointer (ch + 1), (int) numSamples, firstStage,
                                      secondStage, firstStates, secondStates);
                first.envelope.channelState (ch) = firstStates[0];
                first.envelope.channelState (ch + 1) = firstStates[1];
                second.envelope.channelState (ch) = secondStates[0];
                second.envelope.channelState (ch + 1) = secondStates[1];
            }
            else
            {
                kernels.compress (block.getChannelPointer (ch), (int) numSamples, firstStage, secondStage, first.envelope.channelState (ch),
                                  second.envelope.channelState (ch));
            }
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

        /** The stage's settings for the kernels. */
        CompressorStage stage() const noexcept
        {
            return { envelope.getAttackCoefficient(), envelope.getReleaseCoefficient(), threshold, thresholdInverse,
                     ratioInverse - 1.0f };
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
        fillSaturationTable();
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

    /** Filters each channel in place. */
    void process (juce::dsp::AudioBlock<float> block) noexcept
    {
        if (! enabled)
            return;

        // a pass handles up to maxChannelsPerPass channels; the smoothers advance with the last
        float* channels[maxChannelsPerPass];
        const auto numChannels = block.getNumChannels();
        size_t first = 0;

        do
        {
            const auto count = juce::jmin (numChannels - first, (size_t) maxChannelsPerPass);

            for (size_t ch = 0; ch < count; ++ch)
                channels[ch] = block.getChannelPointer (first + ch);

            run (channels, first, count, (int) block.getNumSamples(), first + count >= numChannels);
            first += count;
        } while (first < numChannels);
    }

    bool isEnabled() const noexcept { return enabled; }

    /** For loops that run the filter inline, fused with other work: the filter's settings. */
    LadderSettings settings() const noexcept
    {
        return { { A[0], A[1], A[2], A[3], A[4] },
                 comp,
                 drive,
                 drive2,
                 gain,
                 gain2,
                 saturationTable.data(),
                 saturationDeltas.data(),
                 tableScaler,
                 tableOffset,
                 -5.0f,
                 5.0f };
    }

    /** The channels' five stages each, back to back. */
    float* stages() noexcept { return state.empty() ? nullptr : state.front().data(); }

    /** The smoothed cutoff transform and resonance of the next n samples, shared by all
        channels; the smoothers move on by n samples. */
    void nextSmoothedValues (float* cutoff, float* scaledResonance, int n) noexcept
    {
        if (n <= 0)
            return;

        fillRamp (cutoffTransformSmoother, cutoff, n);
        fillRamp (scaledResonanceSmoother, scaledResonance, n);
        cutoffTransformValue = cutoff[n - 1];
        scaledResonanceValue = scaledResonance[n - 1];
    }

private:
    static constexpr int maxChannelsPerPass = 8;
    static constexpr int pass = 64; // samples of smoothed cutoff and resonance computed at a time
    static constexpr int tablePoints = 128;

    /** Filters channels [first, first + count); the smoothers advance once per sample for all
        channels of the filter, so a call that does not handle the last channels leaves them where
        they were, and the next call starts them from there again. */
    void run (float* const* channels, size_t first, size_t count, int numSamples, bool advanceSmoothers) noexcept
    {
        const auto ladderSettings = settings();
        const auto cutoffSmoother = cutoffTransformSmoother;
        const auto resonanceSmoother = scaledResonanceSmoother;
        float cutoff[pass], scaledResonance[pass];
        auto* states = count > 0 ? state[first].data() : nullptr;

        for (int start = 0; start < numSamples; start += pass)
        {
            const auto length = juce::jmin (pass, numSamples - start);
            nextSmoothedValues (cutoff, scaledResonance, length);

            float* part[maxChannelsPerPass];

            for (size_t ch = 0; ch < count; ++ch)
                part[ch] = channels[ch] + start;

            signalKernels().ladder (part, (int) count, length, states, cutoff, scaledResonance, ladderSettings);
        }

        if (! advanceSmoothers)
        {
            cutoffTransformSmoother = cutoffSmoother;
            scaledResonanceSmoother = resonanceSmoother;
        }
    }

    /** The saturator's table, computed as juce::dsp::LookupTableTransform computes it: tanh at
        128 points over -5 .. 5, and a guard point. */
    void fillSaturationTable()
    {
        for (int i = 0; i < tablePoints; ++i)
        {
            const auto x = juce::jlimit (-5.0f, 5.0f, juce::jmap ((float) i, 0.0f, (float) (tablePoints - 1), -5.0f, 5.0f));
            saturationTable[(size_t) i] = std::tanh (x);
        }

        saturationTable[tablePoints] = saturationTable[tablePoints - 1];

        for (int i = 0; i < tablePoints; ++i)
            saturationDeltas[(size_t) i] = saturationTable[(size_t) i + 1] - saturationTable[(size_t) i];

        saturationDeltas[tablePoints] = 0.0f;
        tableScaler = (float) (tablePoints - 1) / (5.0f - -5.0f);
        tableOffset = -(-5.0f) * tableScaler;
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
    std::vector<std::array<float, 5>> state; // read by the kernel as five floats per channel, back to back
    static_assert (sizeof (std::array<float, 5>) == 5 * sizeof (float));
    std::array<float, 5> A {};
    juce::SmoothedValue<float> cutoffTransformSmoother, scaledResonanceSmoother;
    float cutoffTransformValue = 0.0f, scaledResonanceValue = 0.0f;
    std::array<float, tablePoints + 1> saturationTable {}, saturationDeltas {};
    float tableScaler = 0.0f, tableOffset = 0.0f;
    float cutoffFreqHz = 200.0f, cutoffFreqScaler = 0.0f, resonance = 0.0f;
    Mode mode = Mode::LPF24;
    bool enabled = true;
};

} // namespace la::dsp
