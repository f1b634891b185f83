#include "product/OrvaneAudioProcessor.h"

#include "product/editor/OrvaneAudioProcessorEditor.h"

OrvaneAudioProcessor::OrvaneAudioProcessor()
    : la::AudioProcessor (generateLayout()),
      delayTape (state, "Tape", "Tape"),
      delay (state),
      tape (state, "Tape", "Tape"),
      display (state, "Display", "Display")
{
}

OrvaneAudioProcessor::~OrvaneAudioProcessor()
{
    stopTimer();
    watchdogEnabled = false;

    // wait for a block that the render thread or the watchdog may still be running
    const juce::SpinLock::ScopedLockType waitForBlock (processLock);
}

void OrvaneAudioProcessor::prepare (la::ProcessSpec newSpec)
{
    delayTape.prepare (newSpec);
    delayTape.noiseEnabled = false;

    delay.prepare (newSpec);
    delay.feedbackTape = &delayTape;

    tape.prepare (newSpec);

    limiter.prepare ({ newSpec.sampleRate, newSpec.maximumBlockSize, newSpec.numChannels });
    limiter.setThreshold (limiterThresholdDb);
    limiter.setRelease (limiterReleaseMs);

    display.prepare (newSpec);

    watchdogEnabled = true;
}

void OrvaneAudioProcessor::process (la::ProcessBlock<float>& block)
{
    // The delay with its feedback tape, then the main tape, then the limiter. The main tape runs
    // one chunk behind the delay: each chunk of the delay's output is analysed together with the
    // feedback tape's next chunk, so that the two tape stages' emphasis filters, the chain's
    // longest recursions, overlap. Each stage computes what it would compute alone.
    tape.beginBlock (block);
    mainTapeFollower.beginBlock();
    delay.process (block, &mainTapeFollower);
    mainTapeFollower.finishTape (tape.blockLength());
    tape.endBlock();

    limiter.process (block.main);

    if (getActiveEditor() != nullptr)
        display.process (block);
}

void OrvaneAudioProcessor::MainTapeFollower::analyseFeedback (TapeProcessor& feedbackTape, int start, int length)
{
    const auto together = juce::jmin (length, delayDone - tapeDone);

    if (together > 0)
        TapeProcessor::analyseTogether (feedbackTape, start, tape, tapeDone, together);

    if (length > together)
        feedbackTape.analyse (start + together, length - together);

    if (together > 0)
    {
        tape.finish (tapeDone, together);
        tapeDone += together;
    }
}

void OrvaneAudioProcessor::MainTapeFollower::delayed (int start, int length)
{
    delayDone = juce::jmax (delayDone, start + length);
}

void OrvaneAudioProcessor::MainTapeFollower::finishTape (int end)
{
    while (tapeDone < end)
    {
        const auto length = juce::jmin (TapeProcessor::chunk, end - tapeDone);
        tape.analyse (tapeDone, length);
        tape.finish (tapeDone, length);
        tapeDone += length;
    }
}

juce::AudioProcessorEditor* OrvaneAudioProcessor::createEditor()
{
    return new OrvaneAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvaneAudioProcessor();
}
