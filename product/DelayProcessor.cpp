/*
 * Runs a delay line whose echoes are scaled by a smoothed feedback gain, optionally coloured by a
 * feedback tape stage, and then written back into the line together with the input. process cuts
 * each block into stretches no longer than the shortest delay in use, so that every read of a
 * stretch comes before any of its writes. processStretch reads the echoes into wetBuffer and
 * colours them, and writeAndMix feeds input plus echo into the line and blends dry and wet into
 * the block. A Follower, if given, is told which samples are final and may analyse the feedback
 * tape's chunks. prepare must run before process, because it sizes the buffer, the smoothers and
 * the line.
 */
#include "product/DelayProcessor.h"

#include "framework/State.h"
#include "product/TapeProcessor.h"

#include <cmath>
#include <limits>

DelayProcessor::Parameters::Parameters (la::State& state)
    : la::AudioParameters ("Delay"),
      mix (state, "DelayMix"),
      time (state, "DelayTime"),
      feedback (state, "DelayFeedback")
{
    add (mix);
    add (time);
    add (feedback);
}

DelayProcessor::DelayProcessor (la::State& stateToUse)
    : la::Processor (stateToUse, "Delay", "Delay", &params), params (stateToUse)
{
}

void DelayProcessor::prepare (la::ProcessSpec spec)
{
    sampleRate = (float) spec.sampleRate;
    preparedChannels = spec.numChannels;
    preparedBlockSize = spec.maximumBlockSize;

    wetBuffer.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
    wetBuffer.clear();

    timeSmoother.prepare (spec.sampleRate, spec.numChannels);
    feedbackSmoother.prepare (spec.sampleRate, spec.numChannels);

    delayLine.prepare ((int) spec.numChannels);

    // The longest synced time is the last beat factor at the slowest tempo. For example, a factor
    // of 1 gives 1 * 240000 / 20 = 12000 ms.
    const auto longestNoteMs = la::TimeParameter::beatFactors.back() * msPerWholeNoteAtOneBpm / slowestTempo;
    const auto longestMs = juce::jmax (longestNoteMs, params.time.milliseconds.parameter->getNormalisableRange().end);
    // The line must also hold the longest unsynced time. At 48000 Hz, 12000 ms needs 576000
    // samples, plus 16 spare.
    delayLine.setMaximumDelayInSamples ((int) (longestMs * sampleRate * 0.001f + (float) spareSamples));

    mixSmoother.prepare (spec.sampleRate, spec.numChannels);
}

float DelayProcessor::targetTimeMs (double bpm)
{
    // An unsynced time ignores the tempo and leaves lastValidTempo untouched.
    if (! params.time.sync.typedModulated)
        return params.time.milliseconds.typedModulated;

    const auto tempo = (float) bpm;

    // A zero, negative or non-finite tempo keeps the previous one, which starts at 120.
    if (std::isfinite (tempo) && tempo > 0.0f)
        lastValidTempo = tempo;

    const auto lastIndex = (float) (la::TimeParameter::beatFactors.size() - 1);
    // The normalised beat choice picks a factor index. With five factors, 0.6 gives (int) 2.4 = 2,
    // and 1.0 gives the last index, 4.
    const auto index = (size_t) juce::jlimit (0, (int) lastIndex, (int) (lastIndex * params.time.beats.modulatedNormalised));
    // For example, a factor of 0.25 at 120 BPM gives 0.25 * 240000 / 120 = 500 ms.
    return la::TimeParameter::beatFactors[index] * msPerWholeNoteAtOneBpm / lastValidTempo;
}

void DelayProcessor::process (la::ProcessBlock<float>& block)
{
    process (block, nullptr);
}

void DelayProcessor::process (la::ProcessBlock<float>& block, Follower* follower)
{
    params.pull();

    // Samples and channels beyond what prepare sized are left dry, so wetBuffer and the smoothers
    // are never overrun.
    const auto numSamples = (int) juce::jmin (block.numSamples, preparedBlockSize);
    const auto numChannels = (int) juce::jmin (block.numChannels, preparedChannels);

    if (numSamples == 0 || numChannels == 0)
        return;

    // Targets are set once per block, and the smoothers glide towards them over 0.05 s.
    timeSmoother.setTargetValue (targetTimeMs (state.bpm.load()));
    // The cap keeps the loop gain below 1, so the echoes always die away.
    feedbackSmoother.setTargetValue (juce::jmin ((float) params.feedback.modulatedNormalised, maximumFeedback));
    // A disabled mix ramps to 0 instead of jumping.
    mixSmoother.setTargetValue (params.mix.enabled.typedModulated ? (float) params.mix.amount.modulatedNormalised : 0.0f);

    // Every read of a stretch comes before any of its writes, so the whole wet stretch can be
    // coloured before it is fed back. A stretch is never longer than the shortest delay it can
    // see: a longer one would read ring positions its own writes have not reached yet.
    for (int start = 0; start < numSamples;)
    {
        const auto length = juce::jmin (numSamples - start, longestStretch (numChannels));
        processStretch (block, start, length, numChannels, follower);
        start += length;
    }
}

int DelayProcessor::longestStretch (int numChannels) const noexcept
{
    const auto samplesPerMs = (double) sampleRate * 0.001;
    auto shortest = std::numeric_limits<int>::max();

    for (int ch = 0; ch < numChannels; ++ch)
    {
        // the ramp is linear, so its shortest delay lies at one of its ends
        const auto& time = timeSmoother.values[(size_t) ch];
        // Compares the smoothed values in milliseconds before converting them to samples.
        const auto ms = juce::jmin (time.getCurrentValue(), time.getTargetValue());
        // This uses the same +1 sample offset as processStretch's reads. For example, 1 ms at
        // 48000 Hz gives 48 + 1 = 49, and so a stretch of 48 samples.
        const auto delay = juce::jlimit (0.0f, (float) delayLine.getMaximumDelayInSamples(), (float) ((double) ms * samplesPerMs + 1.0));
        shortest = juce::jmin (shortest, (int) delay - 1); // whole samples between the newest tap and the write
    }

    // Returns at least 1, so the loop in process always advances, even at a zero delay.
    return juce::jmax (1, shortest);
}

void DelayProcessor::processStretch (la::ProcessBlock<float>& block, int start, int length, int numChannels, Follower* follower)
{
    const auto samplesPerMs = (double) sampleRate * 0.001;
    // Stack scratch of chunk samples keeps the per-sample loops free of allocation.
    float values[chunk], delays[chunk];

    // the echoes: every read of the stretch, scaled by the feedback
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* wet = wetBuffer.getWritePointer (ch);

        for (int part = 0; part < length; part += chunk)
        {
            const auto partLength = juce::jmin (chunk, length - part);
            timeSmoother.fill ((size_t) ch, values, partLength);

            for (int i = 0; i < partLength; ++i)
                delays[i] = (float) ((double) values[i] * samplesPerMs + 1.0);

            // The time smoother has just advanced by partLength, so over the stretch each
            // channel's ramps move by exactly length samples.
            delayLine.readBlock (ch, delays, wet + part, partLength);
            feedbackSmoother.fill ((size_t) ch, values, partLength);

            for (int i = 0; i < partLength; ++i)
                wet[part + i] = wet[part + i] * values[i];
        }
    }

    // Without a tape stage, the whole stretch is written and mixed in one go.
    if (feedbackTape == nullptr)
    {
        writeAndMix (block, start, 0, length, numChannels);

        if (follower != nullptr)
            follower->delayed (start, length);

        return;
    }

    // The tape colours the echoes chunk by chunk, and each chunk goes into the line and the mix
    // as soon as it is coloured: the line is read no more in this stretch.
    const auto wetBlock = juce::dsp::AudioBlock<float> (wetBuffer).getSubBlock (0, (size_t) length);
    // The tape gets the matching slice of the sidechain, or an empty block when there is none.
    const auto sidechain = block.sidechain.getNumChannels() > 0
                               ? block.sidechain.getSubBlock ((size_t) start, (size_t) length)
                               : la::ProcessBlock<float>::emptyBlock;
    la::ProcessBlock<float> tapeBlock (wetBlock, sidechain);
    feedbackTape->beginBlock (tapeBlock);

    for (int part = 0; part < length; part += TapeProcessor::chunk)
    {
        const auto partLength = juce::jmin (TapeProcessor::chunk, length - part);

        if (follower != nullptr)
            follower->analyseFeedback (*feedbackTape, part, partLength);
        else
            feedbackTape->analyse (part, partLength);

        feedbackTape->finish (part, partLength);
        // The wet buffer is indexed from the stretch's start, and the block from the stretch's
        // position.
        writeAndMix (block, start + part, part, partLength, numChannels);

        if (follower != nullptr)
            follower->delayed (start + part, partLength);
    }

    feedbackTape->endBlock();
}

void DelayProcessor::writeAndMix (la::ProcessBlock<float>& block, int start, int part, int length, int numChannels) noexcept
{
    float values[chunk];

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = block.main.getChannelPointer ((size_t) ch) + start;
        const auto* wet = wetBuffer.getReadPointer (ch) + part;

        for (int done = 0; done < length; done += chunk)
        {
            const auto partLength = juce::jmin (chunk, length - done);

            // The line receives input plus echo.
            for (int i = 0; i < partLength; ++i)
                values[i] = samples[done + i] + wet[done + i];

            // This write must come before the fill below, because the fill reuses values for the
            // mix amounts.
            delayLine.writeBlock (ch, values, partLength);
            mixSmoother.fill ((size_t) ch, values, partLength);
            la::dsp::signalKernels().mixDryWet (samples + done, wet + done, values, partLength);
        }
    }
}
