#include "product/TapeProcessor.h"

#include "framework/dsp/FastMath.h"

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
        case A: return shape<A> (x, d);
        case B: return shape<B> (x, d);
        case C: return shape<C> (x, d);
        case D:
        default: return shape<D> (x, d);
    }
}

TapeProcessor::Style TapeProcessor::styleOf (float value) noexcept
{
    if (! std::isfinite (value))
        return A;

    return static_cast<Style> ((int) juce::jlimit (0.0f, 3.0f, value));
}

TapeProcessor::Style TapeProcessor::styleOf (const la::Parameter<Style>& view)
{
    const auto values = view.read();
    return std::isfinite (values.value) ? styleOf (values.modulatedValue) : A;
}

template <TapeProcessor::Style style>
void TapeProcessor::shapeChannel (const float* input, const float* envelope, const double* noiseDraws, float* output, int numSamples,
                                  double d, double fuzz, bool fuzzSmooth, bool addNoise) noexcept
{
    if (addNoise)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const double gate = fuzzSmooth ? (double) envelope[i] : 1.0;
            const auto x = (float) ((double) input[i] + noiseLevel (gate, noiseDraws[i], fuzz));
            output[i] = (float) shape<style> ((double) x, d);
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            output[i] = (float) shape<style> ((double) input[i], d);
    }
}

float TapeProcessor::smearCoefficient (float smear) noexcept
{
    return (float) std::sqrt (0.999 * (double) smear);
}

void TapeProcessor::prepare (la::ProcessSpec newSpec)
{
    spec = newSpec;
    const juce::dsp::ProcessSpec jspec { spec.sampleRate, spec.maximumBlockSize, spec.numChannels };

    wowLine.prepare ((int) spec.numChannels);
    wowSmoother.prepare (spec.sampleRate, spec.numChannels);
    wowLine.setMaximumDelayInSamples ((int) (spec.sampleRate * 0.04));
    maximumWowDelay = juce::jmax (2, wowLine.getMaximumDelayInSamples());

    phases[0].store (0.0);
    phases[1].store (0.0);

    smearState.assign (spec.numChannels, 0.0f);

    emphasisFilter.prepare (jspec);
    emphasisFilter.setMode (la::dsp::LadderFilter::Mode::HPF12);
    emphasisFilter.setCutoffFrequencyHz (2000.0f);
    emphasisFilter.setDrive (2.0f);
    emphasisFilter.setEnabled (true);

    emphasisBuffer.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);

    envelopeFollower.setAttackTime (2.0f);
    envelopeFollower.setReleaseTime (35.0f);
    envelopeFollower.prepare (spec.sampleRate, spec.numChannels);

    envelopeBuffer.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
    envelopeBuffer.clear();

    draws.assign ((size_t) spec.numChannels * spec.maximumBlockSize, 0.0);
    shapedBuffer.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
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
        envelopeFollower.process (envelopeBlock);
    }

    // emphasis: a high-passed copy of the input on top, for every style but A
    if (style != A)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::copy (emphasisBuffer.getWritePointer (ch), main.getChannelPointer ((size_t) ch), numSamples);

        auto emphasisBlock = juce::dsp::AudioBlock<float> (emphasisBuffer)
                                 .getSubsetChannelBlock (0, (size_t) numChannels)
                                 .getSubBlock (0, (size_t) numSamples);
        emphasisFilter.process (emphasisBlock);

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

    // Per channel, in this order: the rate draw, the noise draws and the shaping of the block.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto rateChannel = link ? 0 : ch % 2;
        const double speed = params.speed.channels[(size_t) rateChannel].modulatedNormalised;
        const auto slot = ch == 0 ? 0 : 1;

        const auto r = (float) random.nextDouble();
        const auto seconds = spec.sampleRate > 0.0 ? (double) numSamples / spec.sampleRate : 0.0;
        auto phase = phases[slot].load() + std::pow ((double) r, 8.0) * seconds * speed * 8.0;

        while (phase >= 1.0)
            phase -= 1.0;

        wowSmoother.values[(size_t) ch].setTargetValue ((float) ((std::sin (phase * twoPi) * 0.5 + 0.5) * (double) warble));
        phases[slot].store (phase);

        auto* channelNoise = channelDraws (ch);

        if (noiseEnabled)
            for (int i = 0; i < numSamples; ++i)
                channelNoise[i] = random.nextDouble();

        const auto* input = main.getChannelPointer ((size_t) ch);
        const auto* envelope = envelopeBuffer.getReadPointer (ch);
        auto* output = shapedBuffer.getWritePointer (ch);

        switch (style)
        {
            case A: shapeChannel<A> (input, envelope, channelNoise, output, numSamples, d, fuzz, fuzzSmooth, noiseBeforeShaper); break;
            case B: shapeChannel<B> (input, envelope, channelNoise, output, numSamples, d, fuzz, fuzzSmooth, noiseBeforeShaper); break;
            case C: shapeChannel<C> (input, envelope, channelNoise, output, numSamples, d, fuzz, fuzzSmooth, noiseBeforeShaper); break;
            case D: shapeChannel<D> (input, envelope, channelNoise, output, numSamples, d, fuzz, fuzzSmooth, noiseBeforeShaper); break;
        }
    }

    // Smear and the swept line; the channels advance side by side so their recursions overlap.
    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto y = shapedBuffer.getReadPointer (ch)[i];
            auto& smeared = smearState[(size_t) ch];
            smeared = (smeared - y) * smearAmount + y;

            const auto delay = 1.0f + wowSmoother.values[(size_t) ch].getNextValue() * wowSpan;
            main.getChannelPointer ((size_t) ch)[i] = wowLine.popSample (ch, delay);
            wowLine.pushSample (ch, smeared);
        }
    }

    if (noiseAfterLine)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* samples = main.getChannelPointer ((size_t) ch);
            const auto* envelope = envelopeBuffer.getReadPointer (ch);
            const auto* channelNoise = channelDraws (ch);

            for (int i = 0; i < numSamples; ++i)
            {
                const double gate = fuzzSmooth ? (double) envelope[i] : 1.0;
                samples[i] = (float) ((double) samples[i] + std::abs (noiseLevel (gate, channelNoise[i], fuzz)));
            }
        }
    }
}
