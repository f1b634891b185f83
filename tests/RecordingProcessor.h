/*
 * Test helpers around the framework processor. RecordingProcessor uses the product's parameter
 * layout and records, for each block its chain processes, the channel pointers and lengths of the
 * main, sidechain and combined audio, plus a timestamp per pass and whether that pass ran on a
 * JUCE thread. HeldPrepare uses the onPrepare hook to park a prepareToPlay on its own thread until
 * released, so a test can act while a prepare is in progress. Tests read calls and the pass arrays
 * after rendering, and recording stops once calls reaches its reserved capacity.
 */
#pragma once

#include "framework/AudioProcessor.h"
#include "product/OrvaneAudioProcessor.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane::test
{

/** A processor on the framework base whose chain records every block it is handed. */
class RecordingProcessor : public la::AudioProcessor
{
public:
    struct Call
    {
        std::vector<const float*> main;
        std::vector<const float*> sidechain;
        juce::uint32 numChannels = 0;
        juce::uint32 numSamples = 0;
        size_t sidechainSamples = 0;
        std::vector<const float*> withSidechain;
    };

    RecordingProcessor() : la::AudioProcessor (OrvaneAudioProcessor::generateLayout())
    {
        // Recording stops at this capacity, so process never makes the calls vector reallocate.
        calls.reserve (64);
    }

    // Stops the base's timer before this object's members are destroyed.
    ~RecordingProcessor() override { stopTimer(); }

    void prepare (la::ProcessSpec newSpec) override
    {
        prepared = newSpec;
        // The watchdog setting is copied only here, so a test must set enableWatchdog before the
        // host prepares.
        watchdogEnabled = enableWatchdog;

        if (onPrepare)
            onPrepare();
    }

    void process (la::ProcessBlock<float>& block) override
    {
        // Passes past the 4096 slots are not timed, and passCount stops growing at 4096.
        if (const auto index = passCount.load(); index < (int) passTimes.size())
        {
            passTimes[(size_t) index] = systemMilliseconds();
            // the watchdog runs on the timer's own JUCE thread, the test's host on a plain one
            passFromWatchdog[(size_t) index] = juce::Thread::getCurrentThread() != nullptr;
            passCount = index + 1;
        }

        // A full vector only ends recording; the pass timing above still runs for every pass.
        if (! recording || calls.size() == calls.capacity())
            return;

        Call call;
        call.numChannels = block.numChannels;
        call.numSamples = block.numSamples;
        // The sidechain length may differ from numSamples, and that decides whether
        // getAudioWithSidechain includes the sidechain.
        call.sidechainSamples = block.sidechain.getNumSamples();

        for (size_t ch = 0; ch < block.main.getNumChannels(); ++ch)
            call.main.push_back (block.main.getChannelPointer (ch));

        for (size_t ch = 0; ch < block.sidechain.getNumChannels(); ++ch)
            call.sidechain.push_back (block.sidechain.getChannelPointer (ch));

        const auto all = block.getAudioWithSidechain();

        for (size_t ch = 0; ch < all.getNumChannels(); ++ch)
            call.withSidechain.push_back (all.getChannelPointer (ch));

        calls.push_back (std::move (call));
    }

    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }

    // Block lengths in the order they arrived, which shows how the host's buffers were split.
    std::vector<juce::uint32> lengths() const
    {
        std::vector<juce::uint32> result;

        for (const auto& call : calls)
            result.push_back (call.numSamples);

        return result;
    }

    juce::int64 lastHostBlockMs() const { return lastProcessMs.load(); }
    int watchdogPeriodMs() const { return blockMs.load(); }
    juce::int64 watchdogThresholdMs() const { return watchdogMs.load(); }
    bool watchdogRunning() const { return isTimerRunning(); }
    void stopWatchdog() { stopTimer(); }

    /** Times of every chain pass, from the render thread and the watchdog alike. */
    std::array<std::atomic<juce::int64>, 4096> passTimes {};
    std::array<std::atomic<bool>, 4096> passFromWatchdog {};
    std::atomic<int> passCount { 0 };

    la::ProcessSpec prepared {};
    bool enableWatchdog = false;
    std::vector<Call> calls;
    // Set false to keep timing passes without recording them.
    bool recording = true;
    std::function<void()> onPrepare;
};

/** Keeps a recording processor inside a prepareToPlay, called on a thread of its own, from
    construction until release(). */
class HeldPrepare
{
public:
    // Returns only once the worker thread has entered onPrepare, so the caller can rely on the
    // prepare being in progress.
    HeldPrepare (RecordingProcessor& processorToHold, double sampleRate, int blockSize) : processor (processorToHold)
    {
        processor.onPrepare = [this] {
            std::unique_lock lock (mutex);
            inside = true;
            changed.notify_all();
            // Holds the preparing thread inside prepareToPlay until release sets released.
            changed.wait (lock, [this] { return released; });
        };

        preparing = std::thread ([this, sampleRate, blockSize] { processor.prepareToPlay (sampleRate, blockSize); });

        std::unique_lock lock (mutex);
        changed.wait (lock, [this] { return inside; });
    }

    // release may already have run; the thread is then no longer joinable, so the join is skipped.
    ~HeldPrepare() { release(); }

    /** Lets the prepare finish and waits for it. */
    void release()
    {
        {
            std::lock_guard lock (mutex);
            released = true;
        }

        changed.notify_all();

        if (preparing.joinable())
            preparing.join();

        // Cleared after the join so that a later prepare on the same processor does not block or
        // reach this object after it is gone.
        processor.onPrepare = nullptr;
    }

private:
    RecordingProcessor& processor;
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex: inside wakes the constructor, released wakes the parked prepare.
    bool inside = false, released = false;
    std::thread preparing;
};

} // namespace orvane::test
