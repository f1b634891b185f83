#pragma once

#include "framework/dsp/SignalKernels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace la::dsp
{

/** A multichannel delay line with third-order Lagrange interpolation. It computes exactly what
    juce::dsp::DelayLine<float, Lagrange3rd> computes (same ring, same read-before-write pointer
    movement, same coefficients in the same float arithmetic), but inline, without a division per
    sample, and with the ring's first three samples mirrored behind its end so that the four
    samples of a read always lie side by side. */
class LagrangeDelayLine
{
public:
    void prepare (int numChannels)
    {
        writePos.assign ((size_t) numChannels, 0);
        readPos.assign ((size_t) numChannels, 0);
        resize (numChannels);
    }

    void setMaximumDelayInSamples (int maxDelayInSamples)
    {
        totalSize = juce::jmax (4, maxDelayInSamples + 1);
        resize (buffer.getNumChannels());
    }

    int getMaximumDelayInSamples() const noexcept { return totalSize - 1; }

    void reset()
    {
        std::fill (writePos.begin(), writePos.end(), 0);
        std::fill (readPos.begin(), readPos.end(), 0);

        // written through raw pointers, so the buffer's own is-clear flag cannot be trusted
        for (auto* samples : channels)
            juce::FloatVectorOperations::clear (samples, totalSize + guard);
    }

    /** Limits the delay to 0 .. the maximum, as the JUCE line does (NaN gives 0). */
    void setDelay (float newDelayInSamples) noexcept
    {
        delay = limit (newDelayInSamples);
        split (delay, delayInt, delayFrac);
    }

    float getDelay() const noexcept { return delay; }

    void pushSample (int channel, float sample) noexcept
    {
        auto& pos = writePos[(size_t) channel];
        auto* samples = channels[(size_t) channel];
        samples[pos] = sample;

        if (pos < guard)
            samples[pos + totalSize] = sample;

        pos = pos == 0 ? totalSize - 1 : pos - 1;
    }

    float popSample (int channel) noexcept { return read (channel, delayInt, delayFrac); }

    /** Reads with a delay of its own, without changing the line's delay setting: the same as
        setDelay (delayInSamples) followed by popSample (channel). */
    float popSample (int channel, float delayInSamples) noexcept
    {
        int whole;
        float fraction;
        split (limit (delayInSamples), whole, fraction);
        return read (channel, whole, fraction);
    }

    /** n reads at per-sample delays: the same as popSample (channel, delays[i]) for each i. */
    void readBlock (int channel, const float* delays, float* out, int n) noexcept
    {
        auto line = lineChannel (channel);
        signalKernels().lagrangeRead (line, delays, maxDelay(), out, n);
        keep (channel, line);
    }

    /** n writes: the same as pushSample (channel, in[i]) for each i. */
    void writeBlock (int channel, const float* in, int n) noexcept
    {
        auto line = lineChannel (channel);
        signalKernels().lagrangeWrite (line, in, n);
        keep (channel, line);
    }

    /** Per sample a read at its delay, then the write of a one-pole smoothing of the input:
        state = (state - in[i]) x coefficient + in[i]; popSample (channel, delays[i]);
        pushSample (channel, state). */
    void readWriteSmoothedBlock (int channel, const float* delays, const float* in, float* out, int n, float& state,
                                 float coefficient) noexcept
    {
        auto line = lineChannel (channel);
        signalKernels().lagrangeReadWriteSmoothed (line, delays, maxDelay(), in, out, n, state, coefficient);
        keep (channel, line);
    }

    /** The same for two channels side by side. */
    void readWriteSmoothedBlock (int channel0, int channel1, const float* delays0, const float* delays1, const float* in0,
                                 const float* in1, float* out0, float* out1, int n, float& state0, float& state1,
                                 float coefficient) noexcept
    {
        auto line0 = lineChannel (channel0);
        auto line1 = lineChannel (channel1);
        signalKernels().lagrangeReadWriteSmoothedPair (line0, line1, delays0, delays1, maxDelay(), in0, in1, out0, out1, n, state0,
                                                       state1, coefficient);
        keep (channel0, line0);
        keep (channel1, line1);
    }

private:
    static constexpr int guard = 3;

    float maxDelay() const noexcept { return (float) getMaximumDelayInSamples(); }

    LineChannel lineChannel (int channel) const noexcept
    {
        return { channels[(size_t) channel], totalSize, readPos[(size_t) channel], writePos[(size_t) channel] };
    }

    void keep (int channel, const LineChannel& line) noexcept
    {
        readPos[(size_t) channel] = line.readPos;
        writePos[(size_t) channel] = line.writePos;
    }

    void resize (int numChannels)
    {
        buffer.setSize (numChannels, totalSize + guard, false, false, true);
        channels.assign (buffer.getArrayOfWritePointers(), buffer.getArrayOfWritePointers() + numChannels);
        reset();
    }

    float limit (float delayInSamples) const noexcept
    {
        const auto upperLimit = (float) getMaximumDelayInSamples();
        return delayInSamples >= 0.0f ? juce::jmin (upperLimit, delayInSamples) : 0.0f;
    }

    static void split (float d, int& whole, float& fraction) noexcept
    {
        whole = static_cast<int> (d); // the floor, as d is never negative
        fraction = d - (float) whole;

        if (whole >= 1)
        {
            fraction++;
            whole--;
        }
    }

    float read (int channel, int wholeDelay, float fractionalDelay) noexcept
    {
        auto& pos = readPos[(size_t) channel];
        auto index = pos + wholeDelay;
        index = index >= totalSize ? index - totalSize : index;

        const auto* samples = channels[(size_t) channel] + index;
        const auto value1 = samples[0];
        const auto value2 = samples[1];
        const auto value3 = samples[2];
        const auto value4 = samples[3];

        const auto d1 = fractionalDelay - 1.f;
        const auto d2 = fractionalDelay - 2.f;
        const auto d3 = fractionalDelay - 3.f;

        const auto c1 = -d1 * d2 * d3 / 6.f;
        const auto c2 = d2 * d3 * 0.5f;
        const auto c3 = -d1 * d3 * 0.5f;
        const auto c4 = d1 * d2 / 6.f;

        pos = pos == 0 ? totalSize - 1 : pos - 1;

        return value1 * c1 + fractionalDelay * (value2 * c2 + value3 * c3 + value4 * c4);
    }

    juce::AudioBuffer<float> buffer;
    std::vector<float*> channels;
    std::vector<int> writePos, readPos;
    int totalSize = 4;
    float delay = 0.0f, delayFrac = 0.0f;
    int delayInt = 0;
};

} // namespace la::dsp
