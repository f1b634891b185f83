#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace la::dsp
{

/** A multichannel delay line with third-order Lagrange interpolation. It computes exactly what
    juce::dsp::DelayLine<float, Lagrange3rd> computes (same ring layout, same read-before-write
    pointer movement, same coefficients in the same float arithmetic), inline and without a
    division per sample, so the per-sample work costs a few operations. */
class LagrangeDelayLine
{
public:
    void prepare (int numChannels)
    {
        writePos.assign ((size_t) numChannels, 0);
        readPos.assign ((size_t) numChannels, 0);
        buffer.setSize (numChannels, totalSize, false, false, true);
        reset();
    }

    void setMaximumDelayInSamples (int maxDelayInSamples)
    {
        totalSize = juce::jmax (4, maxDelayInSamples + 1);
        buffer.setSize (buffer.getNumChannels(), totalSize, false, false, true);
        reset();
    }

    int getMaximumDelayInSamples() const noexcept { return totalSize - 1; }

    void reset()
    {
        std::fill (writePos.begin(), writePos.end(), 0);
        std::fill (readPos.begin(), readPos.end(), 0);
        buffer.clear();
    }

    /** Limits the delay to 0 .. the maximum, as the JUCE line does. */
    void setDelay (float newDelayInSamples) noexcept
    {
        const auto upperLimit = (float) getMaximumDelayInSamples();
        delay = newDelayInSamples >= 0.0f ? juce::jmin (upperLimit, newDelayInSamples) : 0.0f; // NaN gives 0
        delayInt = static_cast<int> (delay); // the floor, as the delay is never negative
        delayFrac = delay - (float) delayInt;

        if (delayInt >= 1)
        {
            delayFrac++;
            delayInt--;
        }
    }

    float getDelay() const noexcept { return delay; }

    void pushSample (int channel, float sample) noexcept
    {
        auto& pos = writePos[(size_t) channel];
        buffer.getWritePointer (channel)[pos] = sample;
        pos = pos == 0 ? totalSize - 1 : pos - 1;
    }

    float popSample (int channel) noexcept { return read (channel, delayInt, delayFrac); }

    /** Reads with a delay of its own, without changing the line's delay setting: the same as
        setDelay (delayInSamples) followed by popSample (channel). */
    float popSample (int channel, float delayInSamples) noexcept
    {
        const auto upperLimit = (float) getMaximumDelayInSamples();
        const auto d = delayInSamples >= 0.0f ? juce::jmin (upperLimit, delayInSamples) : 0.0f;
        auto whole = static_cast<int> (d);
        auto fraction = d - (float) whole;

        if (whole >= 1)
        {
            fraction++;
            whole--;
        }

        return read (channel, whole, fraction);
    }

private:
    float read (int channel, int wholeDelay, float fractionalDelay) noexcept
    {
        auto& pos = readPos[(size_t) channel];
        auto index1 = pos + wholeDelay;
        auto index2 = index1 + 1;
        auto index3 = index2 + 1;
        auto index4 = index3 + 1;

        if (index4 >= totalSize)
        {
            index1 = wrap (index1);
            index2 = wrap (index2);
            index3 = wrap (index3);
            index4 = wrap (index4);
        }

        const auto* samples = buffer.getReadPointer (channel);
        const auto value1 = samples[index1];
        const auto value2 = samples[index2];
        const auto value3 = samples[index3];
        const auto value4 = samples[index4];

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

    int wrap (int index) const noexcept
    {
        // an index here is at most twice the ring's size
        index = index >= totalSize ? index - totalSize : index;
        return index >= totalSize ? index - totalSize : index;
    }

    juce::AudioBuffer<float> buffer;
    std::vector<int> writePos, readPos;
    int totalSize = 4;
    float delay = 0.0f, delayFrac = 0.0f;
    int delayInt = 0;
};

} // namespace la::dsp
