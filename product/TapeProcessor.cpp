/*
 * Runs a tape-colour effect in place over a block, one chunk of at most 128 samples at a time.
 * beginBlock reads the parameters once into settings, advances the warble phases and sets each
 * channel's smoother target. It also records where each channel's noise draws begin in the random
 * sequence. For each chunk, analyse then computes the input envelope and adds the emphasis. finish
 * then adds noise and shapes into shapedBuffer, smears and delays through the swept line back into
 * the block, and for style C adds noise afterward. channelPointers, envelopeBuffer and noiseSeeds
 * carry state from beginBlock through analyse to finish, so those calls must run in that order.
 */
#include "product/TapeProcessor.h"

#include "framework/dsp/RandomJump.h"

#include <cmath>

namespace
{
constexpr double twoPi = 6.2831854820251465; // 2 pi as stored in single precision
// Floors the drive so the shaper never receives exactly zero.
constexpr float minimumDrive = 1e-9f;
} // namespace

// Each parameter's identifier is the prefix plus a suffix; for example, a prefix "Tape" gives
// "TapeDrive". All seven are passed to add.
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

// The generator is seeded from the clock, so warble and noise differ between instances unless
// setRandomSeed is called.
TapeProcessor::TapeProcessor (la::State& stateToUse, const juce::String& name, const juce::String& displayNameToUse)
    : la::Processor (stateToUse, name, displayNameToUse, nullptr),
      params (stateToUse, name),
      random (juce::Time::currentTimeMillis())
{
}

// Run-time dispatch to the templated shapers; a value outside A to C runs D.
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

    // For example, 2.7 gives C, -1 gives A and 5 gives D.
    return static_cast<Style> ((int) juce::jlimit (0.0f, 3.0f, value));
}

TapeProcessor::Style TapeProcessor::styleOf (const la::Parameter<Style>& view)
{
    const auto values = view.read();
    // The finiteness test is on the plain value, while the style comes from the modulated value.
    return std::isfinite (values.value) ? styleOf (values.modulatedValue) : A;
}

float TapeProcessor::smearCoefficient (float smear) noexcept
{
    // For example, smear 1 gives about 0.9995 and smear 0.25 about 0.4997.
    return (float) std::sqrt (0.999 * (double) smear);
}

void TapeProcessor::prepare (la::ProcessSpec newSpec)
{
    spec = newSpec;
    const juce::dsp::ProcessSpec jspec { spec.sampleRate, spec.maximumBlockSize, spec.numChannels };

    wowLine.prepare ((int) spec.numChannels);
    wowSmoother.prepare (spec.sampleRate, spec.numChannels);
    // The delay is at most 40 ms; for example, 1764 samples at 44.1 kHz.
    wowLine.setMaximumDelayInSamples ((int) (spec.sampleRate * 0.04));
    // At least 2, so that wowSpan = maximumWowDelay - 2 is never negative. With 1764 the span is
    // 1762, and delays run from 1 to 1763 samples.
    maximumWowDelay = juce::jmax (2, wowLine.getMaximumDelayInSamples());

    // Preparing restarts both warble phases.
    phases[0].store (0.0);
    phases[1].store (0.0);

    smearState.assign (spec.numChannels, 0.0f);

    emphasisFilter.prepare (jspec);
    // The emphasis is a 12 dB high-pass at 2 kHz with drive 2. Its output is added to the input.
    emphasisFilter.setMode (la::dsp::LadderFilter::Mode::HPF12);
    emphasisFilter.setCutoffFrequencyHz (2000.0f);
    emphasisFilter.setDrive (2.0f);
    emphasisFilter.setEnabled (true);

    envelopeFollower.setAttackTime (2.0f);
    envelopeFollower.setReleaseTime (35.0f);
    envelopeFollower.prepare (spec.sampleRate, spec.numChannels);

    // The envelope buffer holds one chunk per channel. analyse writes it and finish reads it for
    // gated noise.
    envelopeBuffer.setSize ((int) spec.numChannels, chunk);
    envelopeBuffer.clear();

    noiseSeeds.assign (spec.numChannels, 0);
    // Holds one chunk of draws per channel; channel c's draws start at c * chunk (see
    // channelDraws).
    draws.assign ((size_t) spec.numChannels * chunk, 0.0);
    shapedBuffer.setSize ((int) spec.numChannels, chunk);
    wowDelays.setSize ((int) spec.numChannels, chunk);
    emphasisCutoff.assign (chunk, 0.0f);
    emphasisResonance.assign (chunk, 0.0f);
    channelPointers.assign (spec.numChannels, nullptr);
    envelopePointers.assign (spec.numChannels, nullptr);

    // These pointers stay valid until the next prepare resizes the buffer.
    for (int ch = 0; ch < (int) spec.numChannels; ++ch)
        envelopePointers[(size_t) ch] = envelopeBuffer.getWritePointer (ch);
}

void TapeProcessor::process (la::ProcessBlock<float>& block)
{
    beginBlock (block);

    // For example, 300 samples run as chunks of 128, 128 and 44. An empty block runs none, because
    // beginBlock set numSamples to 0.
    for (int start = 0; start < current.numSamples; start += chunk)
    {
        const auto length = juce::jmin (chunk, current.numSamples - start);
        analyse (start, length);
        finish (start, length);
    }

    endBlock();
}

void TapeProcessor::beginBlock (la::ProcessBlock<float>& block)
{
    params.pull();

    current.main = block.main;
    // Limiting to the prepared sizes keeps every chunk within the working buffers.
    current.numSamples = (int) juce::jmin (block.numSamples, spec.maximumBlockSize);
    current.numChannels = (int) juce::jmin (block.numChannels, spec.numChannels);

    if (current.numSamples == 0 || current.numChannels == 0)
    {
        // With numSamples 0, clampedLength returns 0 for every chunk and endBlock does nothing.
        current.numSamples = 0;
        return;
    }

    const auto numSamples = current.numSamples;
    const float drive = params.drive.modulatedNormalised;
    const float warble = params.warble.modulatedNormalised;
    const float smear = params.smear.modulatedNormalised;
    const bool fuzzSmooth = params.fuzzSmooth.typedModulated;
    // The style is clamped to A to D before it reaches the kernels' dispatch.
    const auto style = static_cast<Style> (juce::jlimit (0, 3, (int) params.style.typedModulated.load()));
    const bool link = params.speed.link.typedModulated;
    const auto noise = ! noiseEnabled ? TapeKernels::Noise::none : fuzzSmooth ? TapeKernels::Noise::gated
                                                                              : TapeKernels::Noise::full;

    settings.style = style;
    settings.drive = (double) juce::jmax (minimumDrive, drive);
    settings.fuzz = params.fuzz.modulatedNormalised;
    // For example, drive 0.3 with smear 0.2 gives 0.6 + 0.2 = 0.8; any drive from 0.5 up
    // contributes 1.
    settings.emphasisAmount = juce::jmin (1.0f, 2.0f * drive) + smear;
    settings.smearAmount = smearCoefficient (smear);
    settings.wowSpan = (float) (maximumWowDelay - 2);
    // At most one of these two is not none: style C adds its noise after the line, and every other
    // style before the shaper.
    settings.noiseBeforeShaper = style != C ? noise : TapeKernels::Noise::none;
    settings.noiseAfterLine = style == C ? noise : TapeKernels::Noise::none;

    // Kept as a member so that the Emphasis built in analysisOf can point at it for the whole
    // block.
    emphasisSettings = emphasisFilter.settings();

    if (link)
        phases[0].store (phases[1].load());

    // The generator's sequence runs per channel: the block's rate draw, then one noise draw per
    // sample while noise is on. The noise draws are made chunk by chunk, each channel's from
    // where its own stretch of the sequence begins.
    for (int ch = 0; ch < current.numChannels; ++ch)
    {
        // When linked, every channel uses speed channel 0. Otherwise even channels use channel 0
        // and odd channels channel 1.
        const auto rateChannel = link ? 0 : ch % 2;
        const double speed = params.speed.channels[(size_t) rateChannel].modulatedNormalised;
        // Channel 0 uses slot 0 and every other channel uses slot 1, so with more than two
        // channels slot 1 advances once for each of them.
        const auto slot = ch == 0 ? 0 : 1;

        const auto r = (float) random.nextDouble();
        const auto seconds = spec.sampleRate > 0.0 ? (double) numSamples / spec.sampleRate : 0.0;
        // r^8 pulls most increments toward zero: r = 0.5 gives 0.0039 and r = 0.9 about 0.43. For
        // example, 512 samples at 48 kHz is 0.0107 s, so with speed 1 and r = 0.9 the phase
        // advances about 0.43 * 0.0107 * 8 = 0.037.
        auto phase = phases[slot].load() + std::pow ((double) r, 8.0) * seconds * speed * 8.0;

        // A loop rather than one subtraction, because the increment can exceed 1.
        while (phase >= 1.0)
            phase -= 1.0;

        // The target lies between 0 and warble.
        wowSmoother.values[(size_t) ch].setTargetValue ((float) ((std::sin (phase * twoPi) * 0.5 + 0.5) * (double) warble));
        phases[slot].store (phase);

        // Records where this channel's noise draws begin. The generator then moves past the
        // numSamples draws that finish will take from this seed, so the next channel's rate draw
        // follows them.
        noiseSeeds[(size_t) ch] = (std::uint64_t) random.getSeed();

        if (noiseEnabled)
            random.setSeed ((juce::int64) la::dsp::lcg::advance (noiseSeeds[(size_t) ch], numSamples));
    }
}

void TapeProcessor::endBlock() noexcept
{
    if (current.numSamples > 0)
        envelopeFollower.snapToZero();
}

// For example, with 300 samples, start 256 and length 128 give 44. A start past the block's end
// gives 0.
int TapeProcessor::clampedLength (int start, int length) const noexcept
{
    return juce::jlimit (0, juce::jmin (length, chunk), current.numSamples - start);
}

void TapeProcessor::pointAt (int start) noexcept
{
    for (int ch = 0; ch < current.numChannels; ++ch)
        channelPointers[(size_t) ch] = current.main.getChannelPointer ((size_t) ch) + start;
}

// The caller owns emphasis, and the returned Analysis points at it, so it must outlive the kernel
// call. Each call advances the filter's smoothed values by length, so it must run once per chunk.
TapeKernels::Analysis TapeProcessor::analysisOf (int start, int length, TapeKernels::Emphasis& emphasis) noexcept
{
    pointAt (start);

    // the emphasis, a high-passed copy of the input on top, for every style but A
    const bool filtered = settings.style != A && emphasisFilter.isEnabled();

    if (filtered)
    {
        // Fills one cutoff and one resonance value per sample of the chunk.
        emphasisFilter.nextSmoothedValues (emphasisCutoff.data(), emphasisResonance.data(), length);
        emphasis = { &emphasisSettings, emphasisFilter.stages(), emphasisCutoff.data(), emphasisResonance.data(), settings.emphasisAmount };
    }

    return { channelPointers.data(), envelopePointers.data(), envelopeFollower.states(), envelopeFollower.getAttackCoefficient(),
             envelopeFollower.getReleaseCoefficient(), filtered ? &emphasis : nullptr };
}

// When the filter is disabled, x + x * amount takes the place of the filtered sum; for example,
// amount 0.8 scales the input by 1.8. Style A gets neither.
void TapeProcessor::addUnfilteredEmphasis (int length) noexcept
{
    // a disabled emphasis filter passes its input, which is then added
    if (settings.style != A && ! emphasisFilter.isEnabled())
        for (int ch = 0; ch < current.numChannels; ++ch)
            for (int i = 0; i < length; ++i)
                channelPointers[(size_t) ch][i] = channelPointers[(size_t) ch][i] + channelPointers[(size_t) ch][i] * settings.emphasisAmount;
}

void TapeProcessor::analyse (int start, int length) noexcept
{
    length = clampedLength (start, length);

    if (length == 0)
        return;

    // This lives in this frame for the whole kernel call that points at it.
    TapeKernels::Emphasis emphasis {};
    const auto analysis = analysisOf (start, length, emphasis);
    tapeKernels().analyse (analysis, current.numChannels, length);
    addUnfilteredEmphasis (length);
}

void TapeProcessor::analyseTogether (TapeProcessor& first, int firstStart, TapeProcessor& second, int secondStart, int length) noexcept
{
    const auto firstLength = first.clampedLength (firstStart, length);
    const auto secondLength = second.clampedLength (secondStart, length);

    // The shared loop needs both stages to take the full length with the same channel count.
    // Otherwise, for example at a block's end, each stage runs its own analyse.
    if (firstLength != length || secondLength != length || first.current.numChannels != second.current.numChannels)
    {
        first.analyse (firstStart, length);
        second.analyse (secondStart, length);
        return;
    }

    if (length == 0)
        return;

    TapeKernels::Emphasis firstEmphasis {}, secondEmphasis {};
    const auto a = first.analysisOf (firstStart, length, firstEmphasis);
    const auto b = second.analysisOf (secondStart, length, secondEmphasis);
    tapeKernels().analyseTogether (a, b, first.current.numChannels, length);
    // Each stage applies its unfiltered emphasis after the shared loop, as its own analyse would.
    first.addUnfilteredEmphasis (length);
    second.addUnfilteredEmphasis (length);
}

void TapeProcessor::finish (int start, int length) noexcept
{
    length = clampedLength (start, length);

    if (length == 0)
        return;

    const auto& kernels = tapeKernels();
    const auto numChannels = current.numChannels;
    pointAt (start);
    auto* const* samples = channelPointers.data();

    // noise (before the shaper, unless that is off) and the shaper
    for (int ch = 0; ch < numChannels; ++ch)
    {
        if (noiseEnabled)
            noiseSeeds[(size_t) ch] = la::dsp::signalKernels().fillUniform (noiseSeeds[(size_t) ch], channelDraws (ch), length);

        // The shaper writes to shapedBuffer, not in place, because the line below reads the shaped
        // samples and writes the block.
        kernels.shape (settings.style, settings.noiseBeforeShaper, samples[ch], envelopePointers[(size_t) ch], channelDraws (ch),
                       shapedBuffer.getWritePointer (ch), length, settings.drive, settings.fuzz);
    }

    // Smear, then the swept line: per sample a read, then the write of the smeared sample.
    // Channels go in pairs.
    for (int ch = 0; ch < numChannels; ch += 2)
    {
        auto* delays0 = wowDelays.getWritePointer (ch);

        if (ch + 1 < numChannels)
        {
            auto* delays1 = wowDelays.getWritePointer (ch + 1);
            // Fills the smoothed wow values into the delay buffers. kernels.wowDelays then turns
            // them into delays in samples in place.
            wowSmoother.fill ((size_t) ch, (size_t) ch + 1, delays0, delays1, length);
            kernels.wowDelays (delays0, delays0, length, settings.wowSpan);
            kernels.wowDelays (delays1, delays1, length, settings.wowSpan);
            wowLine.readWriteSmoothedBlock (ch, ch + 1, delays0, delays1, shapedBuffer.getReadPointer (ch), shapedBuffer.getReadPointer (ch + 1),
                                            samples[ch], samples[ch + 1], length, smearState[(size_t) ch], smearState[(size_t) ch + 1],
                                            settings.smearAmount);
        }
        else
        {
            wowSmoother.fill ((size_t) ch, delays0, length);
            kernels.wowDelays (delays0, delays0, length, settings.wowSpan);
            wowLine.readWriteSmoothedBlock (ch, delays0, shapedBuffer.getReadPointer (ch), samples[ch], length, smearState[(size_t) ch],
                                            settings.smearAmount);
        }
    }

    // Style C's noise reuses the draws filled for this chunk above.
    if (settings.noiseAfterLine != TapeKernels::Noise::none)
        for (int ch = 0; ch < numChannels; ++ch)
            kernels.addNoise (settings.noiseAfterLine, samples[ch], envelopePointers[(size_t) ch], channelDraws (ch), length,
                              settings.fuzz);
}
