#pragma once

#include "framework/dsp/LambdaProcessor.h"
#include "framework/dsp/OverlapAddDecorator.h"
#include "framework/dsp/Tfset.h"
#include "framework/dsp/ThreadDecorator.h"

#include <array>
#include <atomic>

namespace Display
{

/** The spectral analyser behind the editor's display. The audio thread only queues the output;
    the worker ("<name> Thread") analyses the last 4096 samples of the first channel every 512
    samples into a time-frequency reassigned spectrum and hands it to the display through three
    record buffers:

    - `back` belongs to the analysis, `front` to the display (the one reader, the message thread),
    - `handOver` changes hands only under `bufferLock`: the analysis swaps its finished `back` with
      it and raises `swapPending`; prepare clears it and raises `copyPending`.

    The node never changes the audio. */
class Processor : public la::dsp::ThreadDecorator<la::dsp::OverlapAddDecorator<la::dsp::LambdaProcessor, 4096, 512>>
{
public:
    /** One bin of a spectrum: the complex value, the frequency correction in bins and the time
        correction in samples. */
    struct Record
    {
        float re, im, freqCorr, timeCorr;
    };

    static constexpr int bins = la::dsp::Tfset::bins;
    using Records = std::array<Record, (size_t) bins>;

    Processor (la::State& stateToUse, const juce::String& name, const juce::String& displayNameToUse);

    /** Stops the worker before the buffers and the transform it works on are gone. */
    ~Processor() override;

    /** Reader side, for the display on the message thread: under `bufferLock`, copies a cleared
        hand-over buffer into `front` and then takes the newest spectrum by swapping, and returns
        `front` (bins records). The result stays valid and unchanged until the next call; only
        one thread may read. */
    const Record* takeLatest() noexcept;

    /** The sample rate of the last prepare (0 before it); safe to read from any thread. */
    double getSampleRate() const noexcept { return sampleRate.load(); }

    /** The analysis of one 4096-sample frame (channel 0 of `frameBlock`) into `back`, which is
        then handed over. Runs on the worker for every hop; allocates nothing. */
    void analyse (la::ProcessBlock<float>& frameBlock) noexcept;

    la::ProcessSpec spec {};
    std::array<Records, 3> buffers {};
    Records* front = &buffers[0];
    Records* back = &buffers[1];
    Records* handOver = &buffers[2];
    bool swapPending = false;
    bool copyPending = false;
    juce::SpinLock bufferLock;
    la::dsp::Tfset tfset;

private:
    void prepareHandOver (la::ProcessSpec newSpec);

    std::atomic<double> sampleRate { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (Processor)
};

} // namespace Display
