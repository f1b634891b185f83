/*
 * Hosts one processor for tests the way a host would: it installs a play head, sets bus layouts,
 * prepares the processor, renders blocks, and handles state and the editor. The host owns the
 * processor through `plugin` and the open editor through `editor`. `prepare` must run before
 * `render` uses the real rate; until then `sampleRate` is 44100. `RenderThread` calls `render` on
 * the same host from a second thread, while the tests call the other methods on the message
 * thread.
 */
#include "TestHost.h"

namespace orvane::test
{

juce::Optional<juce::AudioPlayHead::PositionInfo> TestPlayHead::getPosition() const
{
    // With position reporting off, the empty optional stands for a host that gives no transport
    // information at all.
    if (! reportsPosition)
        return {};

    PositionInfo info;

    if (reportsBpm)
        info.setBpm (bpm.load());

    if (reportsPpq)
        info.setPpqPosition (ppq.load());

    // Playing is set on every position that is reported.
    info.setIsPlaying (true);
    return info;
}

TestHost::TestHost() : TestHost (std::make_unique<OrvaneAudioProcessor>()) {}

TestHost::TestHost (std::unique_ptr<la::AudioProcessor> processorToHost) : plugin (std::move (processorToHost))
{
    plugin->setPlayHead (&playHead);
}

TestHost::~TestHost()
{
    closeEditor();
    // Detached so the processor keeps no pointer to this play head after the host goes.
    plugin->setPlayHead (nullptr);
}

bool TestHost::setLayout (int mainChannels, bool sidechainEnabled)
{
    // Any count other than 1 gives stereo.
    const auto main = mainChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    auto layout = plugin->getBusesLayout();
    layout.inputBuses.getReference (0) = main;
    layout.outputBuses.getReference (0) = main;

    // The sidechain is touched only when the processor has a second input bus.
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference (1) = sidechainEnabled ? juce::AudioChannelSet::stereo()
                                                              : juce::AudioChannelSet::disabled();

    // Returns false when the processor rejects the layout.
    return plugin->setBusesLayout (layout);
}

void TestHost::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    // Passes on the same numbers that `prepareToPlay` receives, as a host does.
    plugin->setRateAndBufferSizeDetails (newSampleRate, maximumBlockSize);
    plugin->prepareToPlay (newSampleRate, maximumBlockSize);
}

void TestHost::render (juce::AudioBuffer<float>& buffer, bool advance)
{
    plugin->processBlock (buffer, midi);

    // Moves on by seconds times beats per second. For example, 24000 samples at 48000 Hz and 120
    // bpm advance ppq by 0.5 × 2 = 1 beat.
    if (advance)
        playHead.ppq = playHead.ppq.load() + buffer.getNumSamples() / sampleRate * playHead.bpm.load() / 60.0;
}

juce::AudioBuffer<float> TestHost::makeHostBuffer (int numSamples) const
{
    // The widest side decides the width. For example, stereo main plus stereo sidechain in and
    // stereo out gives 4 channels.
    const auto channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, numSamples);
    buffer.clear();
    return buffer;
}

juce::AudioBuffer<float> TestHost::renderSignal (const juce::AudioBuffer<float>& input, int blockSize)
{
    const auto mainChannels = plugin->getMainBusNumOutputChannels();
    juce::AudioBuffer<float> output (mainChannels, input.getNumSamples());
    auto block = makeHostBuffer (blockSize);

    // The last block is shorter. For example, 1000 samples in blocks of 256 run as 256, 256, 256
    // and 232.
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, input.getNumSamples() - start);
        // Shrinks the length without freeing memory, and clears so that sidechain channels stay
        // silent.
        block.setSize (block.getNumChannels(), length, false, false, true);
        block.clear();

        for (int ch = 0; ch < mainChannels; ++ch)
            block.copyFrom (ch, 0, input, juce::jmin (ch, input.getNumChannels() - 1), start, length);

        render (block, true);

        for (int ch = 0; ch < mainChannels; ++ch)
            output.copyFrom (ch, start, block, ch, 0, length);
    }

    return output;
}

juce::MemoryBlock TestHost::saveState()
{
    juce::MemoryBlock blob;
    plugin->getStateInformation (blob);
    return blob;
}

void TestHost::restoreState (const juce::MemoryBlock& blob)
{
    restoreState (blob.getData(), (int) blob.getSize());
}

void TestHost::restoreState (const void* data, int size)
{
    plugin->setStateInformation (data, size);
}

juce::AudioProcessorEditor* TestHost::openEditor()
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());

    // The editor is created once; later calls return the same one until `closeEditor`.
    if (editor == nullptr)
        editor.reset (plugin->createEditorIfNeeded());

    return editor.get();
}

void TestHost::closeEditor()
{
    // As JUCE's plug-in wrappers do: the processor forgets the editor, under its editor lock,
    // before the editor is deleted, so a render thread asking for it never sees one going.
    if (editor != nullptr)
        plugin->editorBeingDeleted (editor.get());

    editor.reset();
}

void TestHost::setParameter (const juce::String& id, float plainValue)
{
    auto* parameter = plugin->state.parameters.getParameter (id);
    jassert (parameter != nullptr);
    // Converts through the parameter's own range, so the value is given in its unit rather than
    // 0..1.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

float TestHost::getParameter (const juce::String& id) const
{
    // Reads the plain value, so it matches what `setParameter` was given.
    return plugin->state.parameters.getRawParameterValue (id)->load();
}

RenderThread::RenderThread (TestHost& hostToUse, int blockSize)
    : host (hostToUse),
      thread ([this, blockSize] {
          auto buffer = host.makeHostBuffer (blockSize);
          // A fixed seed keeps the noise the same on every run.
          juce::Random random (1);

          while (running.load())
          {
              for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                  for (int i = 0; i < blockSize; ++i)
                      buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

              // Renders without advancing, so this thread never writes the play head's position.
              host.render (buffer);
              ++blocks;
          }
      })
{
}

RenderThread::~RenderThread()
{
    stop();
}

void RenderThread::stop()
{
    // The loop checks the flag once per block, so a join waits for at most one more block.
    running = false;

    if (thread.joinable())
        thread.join();
}

} // namespace orvane::test
