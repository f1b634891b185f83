#include "framework/AudioProcessor.h"

#include "framework/HostStateGuard.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace la
{

juce::AudioProcessor::BusesProperties AudioProcessor::makeBuses()
{
    return juce::AudioProcessor::BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);
}

AudioProcessor::AudioProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : juce::AudioProcessor (makeBuses()),
      AudioProcessorStateHolder (*this, std::move (layout)),
      Processor (state, "AudioProcessor", "Audio Processor", nullptr)
{
}

AudioProcessor::~AudioProcessor()
{
    stopTimer();
}

juce::int64 AudioProcessor::systemMilliseconds() noexcept
{
    // a monotonic clock: a wall-clock correction must neither start nor stall the watchdog
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds> (
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    return (juce::int64) (micros / 1000);
}

bool AudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

void AudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Waits for a watchdog pass in progress, so the silent buffer is never resized under it.
    stopTimer();

    const juce::SpinLock::ScopedLockType lock (prepareLock);

    spec = { sampleRate, (juce::uint32) juce::jmax (0, maximumExpectedSamplesPerBlock),
             (juce::uint32) getTotalNumOutputChannels() };

    if (silentBuffer.getNumChannels() != (int) spec.numChannels
        || silentBuffer.getNumSamples() != (int) spec.maximumBlockSize)
        silentBuffer.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);

    prepare (spec);

    const auto period = sampleRate > 0.0 ? (int) ((double) spec.maximumBlockSize * 1000.0 / sampleRate) : 0;
    blockMs = period;
    watchdogMs = 2 * period + 1 >= 11 ? 2 * period + 1 : 10;

    // a maximum block shorter than a millisecond leaves the watchdog off
    if (watchdogEnabled && period > 0)
        startTimer (period);
}

void AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            if (const auto ppq = position->getPpqPosition())
                state.ppq.store (*ppq);

            if (const auto bpm = position->getBpm())
                state.bpm.store (*bpm);
        }
    }

    juce::ignoreUnused (midi);
    runBlockRoad (buffer, Caller::host);
}

void AudioProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ignoreUnused (midi);
    runBlockRoad (buffer, Caller::other);
}

void AudioProcessor::runBlockRoad (juce::AudioBuffer<float>& buffer, Caller caller)
{
    const juce::SpinLock::ScopedLockType processScope (processLock);

    if (caller == Caller::watchdog && systemMilliseconds() - lastProcessMs.load() <= watchdogMs.load())
        return;

    runChain (buffer, caller);

    if (caller == Caller::host)
        lastProcessMs.store (systemMilliseconds());
}

void AudioProcessor::runChain (juce::AudioBuffer<float>& buffer, Caller caller)
{
    const juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    for (auto ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        if (ch < buffer.getNumChannels())
            buffer.clear (ch, 0, numSamples);

    auto* const* channels = buffer.getArrayOfWritePointers();

    if (! prepareLock.tryEnter())
    {
        // A real-time block cannot wait for the chain to be prepared and comes out silent. An
        // offline render can wait, and must: a block it gives up is silence in the file for good,
        // and a host that re-prepares from another thread as its export starts would otherwise
        // lose every block of a short render.
        if (caller != Caller::host || ! isNonRealtime())
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                juce::FloatVectorOperations::clear (channels[ch], numSamples);

            return;
        }

        prepareLock.enter();
    }

    struct PrepareLockRelease
    {
        juce::SpinLock& lock;
        ~PrepareLockRelease() { lock.exit(); }
    } const release { prepareLock };

    // Non-finite input would stay in every filter, envelope and delay line it reached; as
    // silence it costs at most the block it came in.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        silenceNonFinite (channels[ch], numSamples);

    // Samples until the next sixteenth note, in single precision from the stored position.
    const auto p = (float) state.ppq.load();
    const auto t = (float) state.bpm.load();
    auto next = std::ceil (4.0f * p) * 0.25f;

    if (next == p)
        next = next + 0.25f;

    const float d = (next - p) * 60.0f / t;
    const double samples = (double) d * spec.sampleRate;
    const int n = (std::isfinite (samples) && samples > (double) INT_MIN - 1.0 && samples < (double) INT_MAX + 1.0)
                      ? (int) samples
                      : 0;

    if (n >= 2 && n <= numSamples)
    {
        processPart (buffer, 0, n - 1);
        processPart (buffer, n - 1, numSamples - (n - 1));
    }
    else
    {
        processPart (buffer, 0, numSamples);
    }
}

void AudioProcessor::silenceNonFinite (float* samples, int numSamples) noexcept
{
    // Integer tests of the exponent bits: they hold under any floating-point mode and vectorise.
    constexpr std::uint32_t exponentMask = 0x7f800000u;

    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        bits = (bits & exponentMask) == exponentMask ? 0u : bits;
        std::memcpy (samples + i, &bits, sizeof (bits));
    }
}

void AudioProcessor::processPart (juce::AudioBuffer<float>& buffer, int start, int length)
{
    const auto numChannels = juce::jmin ((int) spec.numChannels, buffer.getNumChannels());
    juce::dsp::AudioBlock<float> whole (buffer);

    const auto main = whole.getSubsetChannelBlock (0, (size_t) numChannels)
                          .getSubBlock ((size_t) start, (size_t) length);

    const auto sidechain = numChannels > 0 && buffer.getNumChannels() >= 2 * numChannels
                               ? whole.getSubsetChannelBlock ((size_t) numChannels, (size_t) numChannels)
                                     .getSubBlock ((size_t) start, (size_t) length)
                               : ProcessBlock<float>::emptyBlock;

    ProcessBlock<float> block (main, sidechain);
    process (block);
}

void AudioProcessor::hiResTimerCallback()
{
    // An offline render may deliver blocks slower than real time; silent passes between them
    // would cut into its echoes.
    if (isNonRealtime())
        return;

    if (systemMilliseconds() - lastProcessMs.load() <= watchdogMs.load())
        return;

    // The pass runs on the position and tempo the host last reported. The play head is not
    // asked from this thread: the plug-in wrappers rewrite it on the render thread.
    silentBuffer.clear();
    runBlockRoad (silentBuffer, Caller::watchdog);
}

void AudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto tree = state.toPreset();
    tree.appendChild (state.copyAttributes(), nullptr);

    destData.reset();

    if (const auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void AudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || ! isReadableHostState (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (State::stateID.toString()))
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);
    state.fromPreset (tree);

    state.replaceAttributes (tree.getChildWithName (State::attributesID));
}

} // namespace la
