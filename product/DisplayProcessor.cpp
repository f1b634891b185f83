#include "product/DisplayProcessor.h"

#include <algorithm>
#include <cmath>

namespace Display
{

static_assert (sizeof (Processor::Record) == 4 * sizeof (float), "a record is four packed floats");

Processor::Processor (la::State& stateToUse, const juce::String& name, const juce::String& displayNameToUse)
    : ThreadDecorator (stateToUse, name, displayNameToUse)
{
    // the analysis applies its own windows and leaves the audio alone
    windowInput = false;
    windowOutput = false;
    analysisOnly = true;

    prepareFunction = [this] (la::ProcessSpec newSpec) { prepareHandOver (newSpec); };
    processFunction = [this] (la::ProcessBlock<float>& frameBlock) { analyse (frameBlock); };
}

Processor::~Processor()
{
    stopThread (stopTimeoutMs);
}

void Processor::prepareHandOver (la::ProcessSpec newSpec)
{
    spec = newSpec;
    sampleRate.store (newSpec.sampleRate);

    const juce::SpinLock::ScopedLockType lock (bufferLock);
    back->fill ({});
    handOver->fill ({});
    copyPending = true;
}

const Processor::Record* Processor::takeLatest() noexcept
{
    const juce::SpinLock::ScopedLockType lock (bufferLock);

    if (copyPending)
    {
        *front = *handOver;
        copyPending = false;
    }

    if (swapPending)
    {
        std::swap (front, handOver);
        swapPending = false;
    }

    return front->data();
}

void Processor::analyse (la::ProcessBlock<float>& frameBlock) noexcept
{
    constexpr int size = la::dsp::Tfset::size;
    const auto available = frameBlock.numChannels > 0 ? juce::jmin ((int) frameBlock.numSamples, size) : 0;

    if (available > 0)
    {
        const auto* input = frameBlock.main.getChannelPointer (0);
        juce::FloatVectorOperations::multiply (tfset.frameH, input, tfset.h, available);
        juce::FloatVectorOperations::multiply (tfset.frameDh, input, tfset.dh, available);
        juce::FloatVectorOperations::multiply (tfset.frameTh, input, tfset.th, available);
    }

    for (auto* windowed : { tfset.frameH, tfset.frameDh, tfset.frameTh })
        juce::FloatVectorOperations::clear (windowed + available, size - available);

    tfset.forward (tfset.frameH, tfset.spectrumH);
    tfset.forward (tfset.frameDh, tfset.spectrumDh);
    tfset.forward (tfset.frameTh, tfset.spectrumTh);

    const auto rate = (float) spec.sampleRate;
    const auto binHz = rate * (1.0f / (float) size);
    const auto toBins = (float) size / -6.2831855f;
    auto& records = *back;

    for (int k = 0; k < bins; ++k)
    {
        const auto a = tfset.spectrumH[k];
        Record record {};

        if (a.real() != 0.0f || a.imag() != 0.0f)
        {
            // Im (dh / a) and Re (th / a), the two parts of the complex quotients that are used,
            // formed in double: no float operand can overflow or underflow the squared magnitude
            const double ar = a.real(), ai = a.imag();
            const double norm = ar * ar + ai * ai;
            const auto dhOverA = (float) (((double) tfset.spectrumDh[k].imag() * ar - (double) tfset.spectrumDh[k].real() * ai) / norm);
            const auto thOverA = (float) (((double) tfset.spectrumTh[k].real() * ar + (double) tfset.spectrumTh[k].imag() * ai) / norm);

            const auto freqCorr = toBins * dhOverA;
            const auto timeCorr = tfset.centre - thOverA;

            // a quotient that overflowed (or a frame that held no numbers) places the bin nowhere
            if (std::isfinite (freqCorr) && std::isfinite (timeCorr))
                record = { a.real() * tfset.scale, a.imag() * tfset.scale, freqCorr, timeCorr };
        }

        // frequency pruning, with the gain that makes a steady sine's magnitude its amplitude
        if (std::abs (record.freqCorr) > 0.5f)
        {
            record = {};
        }
        else
        {
            const auto gain = 4.0f * std::sqrt (1.0f / std::cos (std::abs (record.freqCorr) * 1.5707964f));
            record.re *= gain;
            record.im *= gain;
        }

        // time pruning: energy further from the centre than 512 samples and one period
        const auto f = ((float) k + record.freqCorr) * binHz;

        if (f > 0.0f && std::abs (record.timeCorr) > std::max (512.0f, rate / f))
        {
            record.re = 0.0f;
            record.im = 0.0f;
        }

        records[(size_t) k] = record;
    }

    const juce::SpinLock::ScopedLockType lock (bufferLock);
    std::swap (back, handOver);
    swapPending = true;
}

} // namespace Display
