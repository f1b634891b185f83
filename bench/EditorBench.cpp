// Cost of one repaint of the editor: the whole window (background, every control, the display
// with a live spectrum) painted into a 500 x 400 image at scale 1, as each 16 ms repaint does, and
// the display on its own. Reports milliseconds of the painting thread's CPU time per frame and the
// share of one core that 62.5 repaints a second cost. Run it pinned to one core (taskset).

#include "product/OrvaneAudioProcessor.h"
#include "product/editor/OrvaneAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <cmath>
#include <ctime>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double framesPerSecond = 1000.0 / 16.0;

/** CPU time of the calling thread: the share of a core does not depend on what else runs. */
double threadCpuMilliseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1e3 + (double) now.tv_nsec * 1e-6;
}

enum class Signal
{
    sine,
    noise
};

/** The last 4096 samples (first channel) that the plug-in puts out after a second of a signal at
    half scale: a 1 kHz sine (the tone, the tape's harmonics and its noise: a few peaks), or white
    noise (a curve across the whole display, its most segments). */
juce::AudioBuffer<float> playedFrame (Signal signal)
{
    OrvaneAudioProcessor source;
    source.setRateAndBufferSizeDetails (sampleRate, blockSize);
    source.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::AudioBuffer<float> frame (1, 4096);
    juce::MidiBuffer midi;
    juce::int64 sample = 0;
    juce::Random random (1);

    for (int n = 0; n < (int) sampleRate / blockSize; ++n)
    {
        for (int i = 0; i < blockSize; ++i, ++sample)
        {
            const auto x = signal == Signal::sine ? (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) sample / sampleRate)
                                                  : random.nextFloat() * 2.0f - 1.0f;

            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, 0.5f * x);
        }

        source.processBlock (block, midi);

        // keep the newest 4096 samples
        frame.copyFrom (0, 0, frame, 0, blockSize, 4096 - blockSize);
        frame.copyFrom (0, 4096 - blockSize, block, 0, 0, blockSize);
    }

    return frame;
}

/** An editor on a processor that is never prepared (no worker, no watchdog feeding it silence)
    whose analyser has analysed what the plug-in played, so every paint draws that spectrum. */
struct EditorWithSpectrum
{
    explicit EditorWithSpectrum (Signal signal)
    {
        auto frame = playedFrame (signal);
        auto& analyser = processor.display;
        analyser.prepareFunction ({ sampleRate, 4096, 1 });
        la::ProcessBlock<float> block (juce::dsp::AudioBlock<float> (frame), la::ProcessBlock<float>::emptyBlock);
        analyser.analyse (block);

        editor.reset (processor.createEditorIfNeeded());

        // the curve settles on the spectrum over the first paints
        for (int paint = 0; paint < 30; ++paint)
            paintEditor();
    }

    ~EditorWithSpectrum() { processor.editorBeingDeleted (editor.get()); }

    void paintEditor()
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }

    Display::Component& display() { return static_cast<OrvaneAudioProcessorEditor&> (*editor).display; }

    OrvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Image image { juce::Image::ARGB, OrvaneAudioProcessorEditor::editorWidth, OrvaneAudioProcessorEditor::editorHeight, true };
};

template <typename Paint>
void measureFrames (benchmark::State& state, EditorWithSpectrum& fixture, Paint&& paint)
{
    auto& display = fixture.display();
    state.counters["segments"] = (double) display.curve.getSegments (display.getWidth(), display.getHeight()).size();

    const auto start = threadCpuMilliseconds();

    for (auto _ : state)
        paint();

    const auto msPerFrame = (threadCpuMilliseconds() - start) / (double) state.iterations();
    state.counters["ms_per_frame"] = msPerFrame;
    state.counters["core_percent"] = msPerFrame * 1e-3 * framesPerSecond * 100.0;
}

void wholeEditor (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    EditorWithSpectrum fixture ((Signal) state.range (0));
    measureFrames (state, fixture, [&] { fixture.paintEditor(); });
}

void displayOnly (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    EditorWithSpectrum fixture ((Signal) state.range (0));
    auto& display = fixture.display();
    juce::Image image (juce::Image::ARGB, display.getWidth(), display.getHeight(), true);

    measureFrames (state, fixture, [&] {
        juce::Graphics g (image);
        display.paintEntireComponent (g, true);
    });
}
} // namespace

// argument 0: a sine played, 1: noise played
BENCHMARK (wholeEditor)->Unit (benchmark::kMillisecond)->Arg (0)->Arg (1);
BENCHMARK (displayOnly)->Unit (benchmark::kMillisecond)->Arg (0)->Arg (1);

BENCHMARK_MAIN();
