#pragma once

#include "framework/Serializable.h"

#include <atomic>
#include <memory>
#include <thread>
#include <unordered_map>

namespace la
{

/** A modulation source. The matrix reads its current output and gain. */
struct Modulator
{
    virtual ~Modulator() = default;

    float value = 0.0f; // -1..1
    float gain = 1.0f;
};

/** One source-to-parameter connection; shared so that readers may keep it after a reload. */
struct ModulatorConnection
{
    std::atomic<float> depth { 0.25f };
    std::atomic<bool> bipolar { true };
    std::atomic<float> curve { 1.0f };
};

/** A reader-writer lock that never allocates: readers share it and spin only while a writer holds
    it, a writer spins (yielding) until no reader holds it. Writers hold it only to exchange a
    pointer, so a reader on the audio thread waits at most for that. */
class SpinReadWriteLock
{
public:
    void enterRead() const noexcept
    {
        for (;;)
        {
            auto current = state.load (std::memory_order_relaxed);

            if (current >= 0 && state.compare_exchange_weak (current, current + 1, std::memory_order_acquire))
                return;
        }
    }

    void exitRead() const noexcept { state.fetch_sub (1, std::memory_order_release); }

    void enterWrite() const noexcept
    {
        for (;;)
        {
            auto expected = 0;

            if (state.compare_exchange_weak (expected, -1, std::memory_order_acquire))
                return;

            std::this_thread::yield();
        }
    }

    void exitWrite() const noexcept { state.store (0, std::memory_order_release); }

    struct ScopedRead
    {
        explicit ScopedRead (const SpinReadWriteLock& l) noexcept : lock (l) { lock.enterRead(); }
        ~ScopedRead() { lock.exitRead(); }
        const SpinReadWriteLock& lock;
    };

    struct ScopedWrite
    {
        explicit ScopedWrite (const SpinReadWriteLock& l) noexcept : lock (l) { lock.enterWrite(); }
        ~ScopedWrite() { lock.exitWrite(); }
        const SpinReadWriteLock& lock;
    };

private:
    mutable std::atomic<int> state { 0 }; // readers holding it, or -1 while a writer does
};

struct StringHash
{
    size_t operator() (const juce::String& s) const noexcept { return (size_t) s.hash(); }
};

/** Sums the modulation of each parameter id over its connections to registered sources, and
    stores those connections as the "Modulators" tree. */
class ModulatorMatrix : public Serializable
{
public:
    using SourceConnections = std::unordered_map<juce::String, std::shared_ptr<ModulatorConnection>, StringHash>;
    using ConnectionMap = std::unordered_map<juce::String, SourceConnections, StringHash>;

    ModulatorMatrix();

    /** Summed modulation of a parameter, 0 without connections. Takes the read lock only, and
        not even that while there are no connections at all. */
    float getModulation (const juce::String& parameterId) const
    {
        return hasConnections.load (std::memory_order_acquire) ? lookUpModulation (parameterId) : 0.0f;
    }

    void save (juce::ValueTree& tree) const override;
    void load (const juce::ValueTree& tree) override;

    static const juce::Identifier depthID, bipolarID, curveID;

    SpinReadWriteLock lock;
    std::unordered_map<juce::String, Modulator*, StringHash> sources;
    ConnectionMap connections; // replaced only by load()

private:
    float lookUpModulation (const juce::String& parameterId) const;

    /** Set by load() with the connections: without any, a lookup has nothing to find and needs
        neither the lock nor the id's hash. */
    std::atomic<bool> hasConnections { false };
};

} // namespace la
