/*
 * Guards the rule that audio-thread paths allocate nothing: a ScopedAllocationCount counts heap
 * allocations while a hosted processor renders, while a parameter tree is pulled, and while a
 * fresh thread makes its first modulation lookup. Every test skips when the counter is unavailable
 * because a sanitizer owns the allocator. CounterSeesAllocations checks that the counter really
 * registers allocations, so the zero counts expected elsewhere carry weight.
 */
#include "AllocationCounter.h"
#include "TestHost.h"

#include "framework/AudioParameter.h"
#include "framework/ModulatorMatrix.h"

#include <thread>

#include <gtest/gtest.h>

namespace
{
using orvane::test::ScopedAllocationCount;
using orvane::test::TestHost;

TEST (Realtime, BlockRoadAllocatesNothing)
{
    if (! ScopedAllocationCount::available())
        GTEST_SKIP() << "the sanitizer owns the allocator";

    struct Case
    {
        int mainChannels;
        bool sidechain;
        double ppq; // 0.24 splits a 512-sample block at 48 kHz and 120 bpm
    };

    // The four cases cover an unsplit block, a split block, a split block with a stereo main and
    // sidechain, and the same with a mono main.
    for (const auto& c : { Case { 2, false, 0.0 }, Case { 2, false, 0.24 }, Case { 2, true, 0.24 }, Case { 1, true, 0.24 } })
    {
        TestHost host;
        ASSERT_TRUE (host.setLayout (c.mainChannels, c.sidechain));
        host.prepare (48000, 512);
        host.playHead.ppq = c.ppq;
        auto buffer = host.makeHostBuffer (512);
        host.render (buffer); // the first block may set up JUCE's own lazily built tables

        // Counting starts only after the layout, prepare and warm-up render, so set-up allocations
        // are not counted.
        const ScopedAllocationCount allocations;

        for (int i = 0; i < 50; ++i)
            host.render (buffer, true);

        EXPECT_EQ (allocations.count(), 0u) << c.mainChannels << " channels, sidechain " << c.sidechain;
    }
}

TEST (Realtime, ParameterPullsAllocateNothing)
{
    if (! ScopedAllocationCount::available())
        GTEST_SKIP() << "the sanitizer owns the allocator";

    TestHost host;
    auto& state = host.state();
    // Four parameter kinds are grouped under one AudioParameters so that a single pull walks the
    // read path of each kind.
    la::TimeParameter time (state, "DelayTime");
    la::Mixer::Parameters mix (state, "DelayMix");
    la::MultiChannelParameter<la::Parameter<float>, 2> speed (state, "TapeSpeed");
    la::Parameter<float> feedback (state, "DelayFeedback");
    la::AudioParameters top ("Delay");
    top.add (feedback);
    top.add (mix);
    top.add (time);
    top.add (speed);

    // connections without a registered source still go through the matrix's lookup
    juce::ValueTree connections ("Modulators"), ms ("DelayTimeMs");
    ms.appendChild (juce::ValueTree ("lfo"), nullptr);
    connections.appendChild (ms, nullptr);
    state.modulators.load (connections);

    const ScopedAllocationCount allocations;

    // Repeated pulls catch allocations that would happen on any pull, not only on the first one.
    for (int i = 0; i < 100; ++i)
        top.pull();

    EXPECT_EQ (allocations.count(), 0u);
}

TEST (Realtime, CounterSeesAllocations)
{
    if (! ScopedAllocationCount::available())
        GTEST_SKIP() << "the sanitizer owns the allocator";

    const ScopedAllocationCount allocations;

    // both allocations escape, so the compiler cannot leave them out
    const auto text = juce::String::repeatedString ("abc", 1000);
    auto* raw = std::malloc (64);
    // clang-format off
    asm volatile ("" : : "r"(raw) : "memory");
    // clang-format on
    std::free (raw);

    EXPECT_EQ (text.length(), 3000);
    // GE rather than EQ, because building the repeated string may allocate more than once.
    EXPECT_GE (allocations.count(), 2u);
}
} // namespace

namespace
{
TEST (Realtime, FirstModulationLookupOfAThreadAllocatesNothing)
{
    if (! ScopedAllocationCount::available())
        GTEST_SKIP() << "the sanitizer owns the allocator";

    la::ModulatorMatrix matrix;
    juce::ValueTree connections ("Modulators"), drive ("TapeDrive");
    drive.appendChild (juce::ValueTree ("lfo"), nullptr);
    connections.appendChild (drive, nullptr);
    matrix.load (connections);

    // an audio thread's very first parameter pull goes through the matrix's read lock
    size_t allocations = 1;
    float modulation = 1.0f;

    const juce::String connected ("TapeDrive"), unconnected ("TapeSmear");

    // A new std::thread makes its first lookup here, and the count is taken inside that thread
    // only.
    std::thread audio ([&] {
        const ScopedAllocationCount count;
        modulation = matrix.getModulation (connected) + matrix.getModulation (unconnected);
        allocations = count.count();
    });
    audio.join();

    EXPECT_EQ (allocations, 0u);
    // No lfo source is registered in this matrix, and the sum of the connected and the unconnected
    // lookup must come out zero.
    EXPECT_EQ (modulation, 0.0f);
}
} // namespace
