#pragma once

#include "framework/Processor.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace la::dsp
{

/** Runs the node P on a worker thread of its own. process() only copies the main channels into a
    bounded single-producer, single-consumer ring and leaves the block unchanged; the worker takes
    the audio one maximum block at a time, while more than one block is waiting, and hands it to P.
    A block that does not fit is dropped whole.

    The audio thread takes no lock. prepare() holds workLock throughout, and the worker only tries
    it, so P is never prepared and processed at once. */
template <typename P>
class ThreadDecorator : public P,
                        public juce::Thread
{
public:
    static constexpr int queueBlocks = 6;
    static constexpr int limitBlocks = 4;
    static constexpr int stopTimeoutMs = 1000;

    template <typename... Args>
    explicit ThreadDecorator (Args&&... args)
        : P (std::forward<Args> (args)...),
          juce::Thread (P::id + " Thread")
    {
    }

    /** Classes deriving from this one stop the worker themselves before their own members go. */
    ~ThreadDecorator() override { stopThread (stopTimeoutMs); }

    void prepare (ProcessSpec newSpec) override
    {
        const juce::SpinLock::ScopedLockType lock (workLock);

        spec = newSpec;
        P::prepare (spec);

        const auto channels = (int) spec.numChannels;
        const auto maximumBlock = (int) spec.maximumBlockSize;

        queue.setSize (channels, queueBlocks * maximumBlock);
        queue.clear();
        queueLimit = limitBlocks * maximumBlock;

        queued.store (0);
        readIndex = 0;
        writeIndex = 0;

        chunk.setSize (channels, maximumBlock);
        chunk.clear();

        startThread (juce::Thread::Priority::high);
        started.store (true, std::memory_order_release);
    }

    /** Audio thread: queues the main channels, or drops the block when it does not fit. */
    void process (ProcessBlock<float>& block) override
    {
        if (! started.load (std::memory_order_acquire))
            return;

        const auto n = (int) block.numSamples;

        if (n < 1 || queued.load() + n > queueLimit)
            return;

        const auto length = queue.getNumSamples();
        const auto first = juce::jmin (n, length - writeIndex);
        const auto channels = juce::jmin (queue.getNumChannels(), (int) block.numChannels);

        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* source = block.main.getChannelPointer ((size_t) ch);
            juce::FloatVectorOperations::copy (queue.getWritePointer (ch, writeIndex), source, first);

            if (n > first)
                juce::FloatVectorOperations::copy (queue.getWritePointer (ch), source + first, n - first);
        }

        writeIndex += n;

        if (writeIndex >= length)
            writeIndex -= length;

        queued.fetch_add (n);
    }

    ProcessSpec spec {};
    juce::AudioBuffer<float> queue;
    int queueLimit = 0;
    juce::AudioBuffer<float> chunk;
    std::atomic<int> queued { 0 };
    int readIndex = 0;
    int writeIndex = 0;
    juce::SpinLock workLock;

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            for (;;)
            {
                const juce::SpinLock::ScopedTryLockType lock (workLock);

                // the chunk length is read under the lock, as prepare resizes the chunk
                if (! lock.isLocked() || queued.load() <= chunk.getNumSamples())
                    break;

                processChunk();

                if (threadShouldExit())
                    return;
            }

            // JUCE 7's Thread::wait takes whole milliseconds, and wait (0) returns at once.
            std::this_thread::sleep_for (std::chrono::microseconds (250));
        }
    }

    /** One maximum block from the ring to P; called with workLock held. */
    void processChunk()
    {
        const auto m = chunk.getNumSamples();
        const auto length = queue.getNumSamples();
        const auto first = juce::jmin (m, length - readIndex);
        const auto channels = juce::jmin (chunk.getNumChannels(), queue.getNumChannels());

        for (int ch = 0; ch < channels; ++ch)
        {
            auto* destination = chunk.getWritePointer (ch);
            juce::FloatVectorOperations::copy (destination, queue.getReadPointer (ch, readIndex), first);

            if (m > first)
                juce::FloatVectorOperations::copy (destination + first, queue.getReadPointer (ch), m - first);
        }

        readIndex += m;

        if (readIndex >= length)
            readIndex -= length;

        queued.fetch_sub (m);

        const juce::dsp::AudioBlock<float> main (chunk.getArrayOfWritePointers(), (size_t) chunk.getNumChannels(), 0, (size_t) m);
        ProcessBlock<float> block (main, ProcessBlock<float>::emptyBlock);
        P::process (block);
    }

    std::atomic<bool> started { false };
};

} // namespace la::dsp
