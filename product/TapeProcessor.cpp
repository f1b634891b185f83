#include "product/TapeProcessor.h"

#include <cmath>

namespace
{
constexpr double twoPi = 6.2831854820251465; // 2 pi as stored in single precision
constexpr float minimumDrive = 1e-9f;
} // namespace

TapeProcessor::Parameters::Parameters (la::State& state, const juce::String& prefix)
    : la::AudioParameters (prefix),
      drive (state, prefix + "Drive"),
      warble (state, prefix + "Warble"),
      smear (state, prefix + "Smear"),
      fuzz (state, prefix + "Fuzz"),
      fuzzSmooth (state, prefix + "FuzzSmooth"),
      style (state, prefix + "Style"),
      speed (state, prefix + "Speed")
{
    add (drive);
    add (warble);
    add (smear);
    add (fuzz);
    add (fuzzSmooth);
    add (style);
    add (speed);
}

TapeProcessor::TapeProcessor (la::State& stateToUse, const juce::String& name, const juce::String& displayNameToUse)
    : la::Processor (stateToUse, name, displayNameToUse, nullptr),
      params (stateToUse, name),
      random (juce::Time::currentTimeMillis())
{
}

double TapeProcessor::shape (Style style, double x, double d) noexcept
{
    switch (style)
    {
        case A:
        {
            const auto k = 5.0 * d;
            const auto u = k * x;
            const auto u2 = u * u;
            return std::tanh (u2 * u2 - u2 + u) / k;
        }
        case B:
        {
            const auto twoX = 2.0 * x;
            const auto t2 = twoX * twoX;
            return d * (x > 0.0 ? std::tanh (t2 * t2) : 0.0) + (1.0 - d) * x;
        }
        case C:
        {
            const auto k = 8.0 * d;
            const auto u = k * x;
            return std::tanh (u * u * u + 1.5 * u * u + u) / k;
        }
        case D:
        default:
            return d * std::tanh (2.5 * x) * std::tanh (4.0 * x) + (1.0 - d) * x;
    }
}

double TapeProcessor::noiseLevel (double gate, double r, double fuzz) noexcept
{
    const auto level = gate * r * fuzz * 68.0 - 80.0;
    return std::pow (10.0, level * 0.05);
}

float TapeProcessor::smearCoefficient (float smear) noexcept
{
    return (float) std::sqrt (0.999 * (double) smear);
}

void TapeProcessor::prepare (la::ProcessSpec newSpec)
{
    spec = newSpec;
    const juce::dsp::ProcessSpec jspec { spec.sampleRate, spec.maximumBlockSize, spec.numChannels };

    wowLine.prepare (jspec);
    wowSmoother.prepare (spec.sampleRate, spec.numChannels);
    wowLine.setMaximumDelayInSamples ((int) (spec.sampleRate * 0.04));
    maximumWowDelay = juce::jmax (2, wowLine.getMaximumDelayInSamples());

    phases[0].store (0.0);
    phases[1].store (0.0);

    smearState.assign (spec.numChannels, 0.0f);

    emphasisFilter.prepare (jspec);
    emphasisFilter.setMode (juce::dsp::LadderFilterMode::HPF12);
    emphasisFilter.setCutoffFrequencyHz (2000.0f);
    emphasisFilter.setDrive (2.0f);
    emphasisFilter.setEnabled (true);

    emphasisBuffer.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);

    envelopeFollower.setAttackTime (2.0f);
    envelopeFollower.setReleaseTime (35.0f);
    envelopeFollower.prepare (jspec);

    envelopeBuffer.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
    envelopeBuffer.clear();
}

void TapeProcessor::process (la::ProcessBlock<float>& block)
{
    params.pull();

    const auto numSamples = (int) juce::jmin (block.numSamples, spec.maximumBlockSize);
    const auto numChannels = (int) juce::jmin (block.numChannels, spec.numChannels);

    if (numSamples == 0 || numChannels == 0)
        return;

    const float drive = params.drive.modulatedNormalised;
    const float warble = params.warble.modulatedNormalised;
    const float smear = params.smear.modulatedNormalised;
    const double fuzz = params.fuzz.modulatedNormalised;
    const bool fuzzSmooth = params.fuzzSmooth.typedModulated;
    const auto style = static_cast<Style> (juce::jlimit (0, 3, (int) params.style.typedModulated.load()));
    const bool link = params.speed.link.typedModulated;

    auto& main = block.main;

    // the input's envelope, reaching full scale at 1/128
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* envelope = envelopeBuffer.getWritePointer (ch);
        const auto* input = main.getChannelPointer ((size_t) ch);

        for (int i = 0; i < numSamples; ++i)
            envelope[i] = juce::jmin (1.0f, 128.0f * std::abs (input[i]));
    }

    {
        auto envelopeBlock = juce::dsp::AudioBlock<float> (envelopeBuffer)
                                 .getSubsetChannelBlock (0, (size_t) numChannels)
                                 .getSubBlock (0, (size_t) numSamples);
        envelopeFollower.process (juce::dsp::ProcessContextReplacing<float> (envelopeBlock));
    }

    // emphasis: a high-passed copy of the input on top, for every style but A
    if (style != A)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::copy (emphasisBuffer.getWritePointer (ch), main.getChannelPointer ((size_t) ch), numSamples);

        auto emphasisBlock = juce::dsp::AudioBlock<float> (emphasisBuffer)
                                 .getSubsetChannelBlock (0, (size_t) numChannels)
                                 .getSubBlock (0, (size_t) numSamples);
        emphasisFilter.process (juce::dsp::ProcessContextReplacing<float> (emphasisBlock));

        const auto amount = juce::jmin (1.0f, 2.0f * drive) + smear;

        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::addWithMultiply (main.getChannelPointer ((size_t) ch),
                                                          emphasisBuffer.getReadPointer (ch), amount, numSamples);
    }

    if (link)
        phases[0].store (phases[1].load());

    const auto d = (double) juce::jmax (minimumDrive, drive);
    const auto smearAmount = smearCoefficient (smear);
    const auto wowSpan = (float) (maximumWowDelay - 2);
    const bool noiseBeforeShaper = noiseEnabled && style != C;
    const bool noiseAfterLine = noiseEnabled && style == C;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto rateChannel = link ? 0 : ch % 2;
        const double speed = params.speed.channels[(size_t) rateChannel].modulatedNormalised;
        const auto slot = ch == 0 ? 0 : 1;

        const auto r = (float) random.nextDouble();
        auto phase = phases[slot].load() + std::pow ((double) r, 8.0) * ((double) numSamples / spec.sampleRate) * speed * 8.0;

        while (phase >= 1.0)
            phase -= 1.0;

        auto& wow = wowSmoother.values[(size_t) ch];
        wow.setTargetValue ((float) ((std::sin (phase * twoPi) * 0.5 + 0.5) * (double) warble));
        phases[slot].store (phase);

        auto* samples = main.getChannelPointer ((size_t) ch);
        const auto* envelope = envelopeBuffer.getReadPointer (ch);
        auto smeared = smearState[(size_t) ch];

        for (int i = 0; i < numSamples; ++i)
        {
            auto x = samples[i];
            const double gate = fuzzSmooth ? (double) envelope[i] : 1.0;

            if (noiseBeforeShaper)
                x = (float) ((double) x + noiseLevel (gate, random.nextDouble(), fuzz));

            const auto y = (float) shape (style, (double) x, d);
            smeared = (smeared - y) * smearAmount + y;

            wowLine.setDelay (1.0f + wow.getNextValue() * wowSpan);
            auto out = wowLine.popSample (ch);
            wowLine.pushSample (ch, smeared);

            if (noiseAfterLine)
                out = (float) ((double) out + std::abs (noiseLevel (gate, random.nextDouble(), fuzz)));

            samples[i] = out;
        }

        smearState[(size_t) ch] = smeared;
    }
}
