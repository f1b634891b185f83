// What strict plug-in validators throw at a processor, driven through the test host: every rate
// and block size (and a block size that changes with every call), automation of all parameters,
// hostile tempos and hostile input signals. The output must stay finite and free of subnormals,
// except inside a block whose input was itself broken, and no block may allocate.

#include "AllocationCounter.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <vector>

namespace
{
using orvane::test::ScopedAllocationCount;
using orvane::test::TestHost;

// Input kinds for the processor; nameOf indexes its table by the enumerator's integer value, so a
// new signal must be added there at the same position.
enum class Signal
{
    noise,
    silence,
    square, // full scale
    dc,
    subnormal,
    burst1e30, // noise with one block of 1e30
    nanBurst   // noise with one block of NaN and infinities
};

// Used only to print scenarios; the table order must follow the enum order because the cast picks
// the string by position.
const char* nameOf (Signal s)
{
    static const char* const names[] { "noise", "silence", "square", "dc", "subnormal", "burst1e30", "nanBurst" };
    return names[(int) s];
}

// Zero serves as the marker because no real block has zero samples; render and operator<< both
// test for it before using the size.
constexpr int varyingBlocks = 0; // a block size that changes with every call

struct Scenario
{
    double rate;
    int block; // or varyingBlocks
    Signal signal;
    // Any other value makes render switch DelayTimeSync on before prepare, so the tempo actually
    // reaches the delay.
    double bpm = 120.0; // with tempo sync on when not 120
    bool automate = false;
};

// GoogleTest prints a failing parameter with this operator, so each failure names its rate, block,
// signal, tempo and automation.
std::ostream& operator<< (std::ostream& os, const Scenario& s)
{
    return os << s.rate << " Hz, block " << (s.block == varyingBlocks ? juce::String ("varying") : juce::String (s.block))
              << ", " << nameOf (s.signal) << ", " << s.bpm << " bpm" << (s.automate ? ", automated" : "");
}

/** Sizes of the varying run: short, odd and long blocks, and a one-sample one, in turn. */
constexpr int varyingPattern[] { 1, 17, 512, 3, 100, 64, 1023, 2, 4096, 31, 256, 7 };
// Must be at least the largest entry of varyingPattern, because render prepares the host and sizes
// the buffer with it.
constexpr int varyingMaximum = 4096;

/** The broken stretch of the burst signals, in samples. */
constexpr int burstStart = 3000, burstLength = 700;

// n counts samples from the start of the run, not the block, so every pattern continues across
// block edges whatever the block size. Noise, and the burst signals outside their burst, fall
// through to the shared generator. That generator is drawn once per call, sample by sample and
// channel by channel.
float inputSample (Signal signal, int n, int channel, juce::Random& random)
{
    // With the constants above the burst covers samples 3000 to 3699.
    const bool inBurst = n >= burstStart && n < burstStart + burstLength;

    switch (signal)
    {
        case Signal::silence:
            return 0.0f;
        case Signal::square:
            // The period is 100 samples: n = 0..49 gives +1, n = 50..99 gives -1.
            return (n / 50) % 2 == 0 ? 1.0f : -1.0f;
        case Signal::dc:
            return 0.5f;
        case Signal::subnormal:
            // The sign alternates and the size runs from 1 to 1000 times denorm_min. For example,
            // n = 3 gives -4 × denorm_min. Since 1000 is far below 2^23, every value stays
            // subnormal.
            return (n % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min() * (float) (1 + n % 1000);
        case Signal::burst1e30:
            if (inBurst)
                return channel == 0 ? 1e30f : -1e30f;
            break;
        case Signal::nanBurst:
            if (inBurst)
                return n % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                  : (n % 3 == 1 ? std::numeric_limits<float>::infinity()
                                                : -std::numeric_limits<float>::infinity());
            break;
        case Signal::noise:
            break;
    }

    // Uniform in [-1, 1).
    return random.nextFloat() * 2.0f - 1.0f;
}

// Only these two signals feed non-finite or overflowing values, and render excuses the blocks that
// overlap their burst.
bool isBroken (Signal signal) { return signal == Signal::burst1e30 || signal == Signal::nanBurst; }

// Draws a normalised value in [0, 1) for every parameter. It goes through setValueNotifyingHost,
// so listeners see it as they would see host automation.
void randomiseParameters (TestHost& host, juce::Random& random)
{
    for (auto* parameter : host.processor().getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
}

struct Outcome
{
    // Counted only outside blocks that overlap a burst.
    int badSamples = 0; // NaN, infinite or subnormal outside blocks with broken input
    size_t allocations = 0;
    // Blocks after the burst whose finite samples were all exactly zero.
    int silentBlocksAfterBurst = 0;
    // Sum of squares of the finite samples, divided by total samples times channels.
    double meanSquare = 0.0;
};

// Builds a fresh host, sets the tempo and sync before prepare, and then renders `seconds` of audio
// block by block. Allocations are counted only around host.render, not while the input is written.
Outcome render (const Scenario& s, double seconds)
{
    TestHost host;
    // The host is prepared for the largest block this run will ever pass.
    const auto maximumBlock = s.block == varyingBlocks ? varyingMaximum : s.block;
    host.playHead.bpm = s.bpm;

    // Switched on before prepare, so the prepared state already sees the synced delay.
    if (s.bpm != 120.0)
        host.setParameter ("DelayTimeSync", 1.0f);

    host.prepare (s.rate, maximumBlock);

    // Fixed seeds, in separate generators, so the input is the same whether or not automation
    // draws values.
    juce::Random signalRandom (7), parameterRandom (11);
    auto buffer = host.makeHostBuffer (maximumBlock);
    const auto channels = host.processor().getMainBusNumOutputChannels();
    // For example, 0.3 s at 48000 Hz gives 14400 samples.
    const auto total = (int) (seconds * s.rate);

    Outcome outcome;
    double sumSquares = 0.0;
    int nextAutomation = 0;

    // call counts blocks and picks the pattern entry; start only moves forward at the end of the
    // loop body.
    for (int start = 0, call = 0; start < total; ++call)
    {
        // The pattern has 12 entries, so call 12 uses the 1-sample block again.
        auto length = s.block == varyingBlocks ? varyingPattern[call % (int) std::size (varyingPattern)] : s.block;
        // The last block is cut to what remains. For example, 4096-sample blocks over 14400
        // samples give 4096, 4096, 4096 and 2112.
        length = juce::jmin (length, total - start);

        // every 32 samples, or before every block when the blocks are longer
        if (s.automate && start >= nextAutomation)
        {
            randomiseParameters (host, parameterRandom);
            // The next automation point is measured from this block's start. With 1-sample blocks
            // that means every 32 calls; with 100-sample blocks it falls before each block.
            nextAutomation = start + 32;
        }

        // The last argument asks JUCE to reuse the existing storage. The size never exceeds the
        // maximum block used at creation, so resizing needs no new memory.
        buffer.setSize (buffer.getNumChannels(), length, false, false, true);
        // Zeroes any channel of the host buffer that the loop below leaves unfilled.
        buffer.clear();

        for (int i = 0; i < length; ++i)
            for (int ch = 0; ch < channels; ++ch)
                buffer.setSample (ch, i, inputSample (s.signal, start + i, ch, signalRandom));

        {
            // Only what happens inside this scope is counted.
            const ScopedAllocationCount allocations;
            host.render (buffer, true);

            // the first block may set up JUCE's own lazily built tables
            if (call > 0)
                outcome.allocations += allocations.count();
        }

        // True when the block overlaps samples 3000 to 3699. With 512-sample blocks, the blocks
        // starting at 2560 and 3584 qualify, and the one at 4096 does not.
        const bool brokenInput = isBroken (s.signal) && start < burstStart + burstLength && start + length > burstStart;
        // True for blocks that start at 3700 or later.
        const bool afterBurst = isBroken (s.signal) && start >= burstStart + burstLength;
        float peak = 0.0f;

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
            {
                const auto y = buffer.getSample (ch, i);

                // Subnormals count as bad as well, because they pass std::isfinite.
                if (! brokenInput && (! std::isfinite (y) || std::fpclassify (y) == FP_SUBNORMAL))
                    ++outcome.badSamples;

                // Non-finite samples are left out of the energy and the peak, so a single NaN
                // cannot poison the mean.
                if (std::isfinite (y))
                {
                    sumSquares += (double) y * y;
                    peak = juce::jmax (peak, std::abs (y));
                }
            }

        // A peak of 0 means the block held only zeros or non-finite values.
        if (afterBurst && peak == 0.0f)
            ++outcome.silentBlocksAfterBurst;

        start += length;
    }

    // jmax keeps the divisor at least 1 when no samples were rendered.
    outcome.meanSquare = sumSquares / juce::jmax (1, total * channels);
    return outcome;
}

// Each instance runs one Scenario from scenarios().
class Validator : public ::testing::TestWithParam<Scenario>
{
};

TEST_P (Validator, OutputStaysCleanAndNoBlockAllocates)
{
    const auto& s = GetParam();
    // Automated noise occurs only in the rate and block grid, which gets 0.1 s per scenario; every
    // other scenario gets 0.3 s. At 44100 Hz, 0.1 s is 4410 samples.
    const auto outcome = render (s, s.signal == Signal::noise && s.automate ? 0.1 : 0.3);

    EXPECT_EQ (outcome.badSamples, 0) << "NaN, infinite or subnormal output";

    // Allocation is checked only where the counter can work.
    if (ScopedAllocationCount::available())
    {
        EXPECT_EQ (outcome.allocations, 0u) << "allocations in processBlock";
    }

    // a broken block costs at most itself: the signal comes back with the very next block
    EXPECT_EQ (outcome.silentBlocksAfterBurst, 0);

    // Silence and subnormal input carry no audible level, so they are left out of the level check.
    const bool audibleInput = s.signal == Signal::noise || s.signal == Signal::square || s.signal == Signal::dc
                              || isBroken (s.signal);

    // The level check applies only to runs without automation.
    if (audibleInput && ! s.automate)
    {
        // A mean square of 1e-3 is -30 dB RMS.
        EXPECT_GT (outcome.meanSquare, 1e-3) << "the input must be heard";
    }
}

// 6 rates × 8 block sizes = 48 automated noise runs, 7 signals × 3 block sizes = 21 input runs at
// 120 bpm, and 5 tempo runs, for 74 scenarios in all. None of the tempos is 120, so all five run
// with sync on.
std::vector<Scenario> scenarios()
{
    std::vector<Scenario> result;

    // every rate with every block size, all parameters automated
    for (const auto rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (const auto block : { 1, 32, 64, 100, 512, 1024, 4096, varyingBlocks })
            result.push_back ({ rate, block, Signal::noise, 120.0, true });

    // hostile input
    for (const auto signal : { Signal::noise, Signal::silence, Signal::square, Signal::dc, Signal::subnormal,
                               Signal::burst1e30, Signal::nanBurst })
        for (const auto block : { 64, 512, varyingBlocks })
            result.push_back ({ 48000.0, block, signal });

    // hostile tempos with the delay synced
    for (const auto bpm : { 0.0, -120.0, std::numeric_limits<double>::quiet_NaN(), 1.0, 999.0 })
        result.push_back ({ 44100.0, 512, Signal::noise, bpm });

    return result;
}

INSTANTIATE_TEST_SUITE_P (Hosts, Validator, ::testing::ValuesIn (scenarios()));

//==============================================================================
/** A host state with one defect, as a damaged session file hands it over. */
struct Damage
{
    // Becomes the test name through the name generator below.
    const char* name;
    // Maps the good saved state to a damaged copy; the original is left unchanged.
    std::function<juce::MemoryBlock (const juce::MemoryBlock&)> apply;
};

// Overwrites bytes 4 to 7 with a new 32-bit length and keeps the rest. The layout follows
// withText: 4 header bytes, a length, UTF-8 text and a closing zero byte.
juce::MemoryBlock withLength (const juce::MemoryBlock& blob, juce::int32 length)
{
    auto copy = blob;
    // Stores the length little-endian on any machine.
    const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint32) length);
    // Copies 4 bytes to offset 4.
    copy.copyFrom (&le, 4, 4);
    return copy;
}

// Decodes the text between byte 8 and the closing zero, applies the edit, and rebuilds the blob
// with the same first 4 bytes. The new length is written with writeInt, which JUCE writes
// little-endian, followed by the text and a zero.
juce::MemoryBlock withText (const juce::MemoryBlock& blob, const std::function<juce::String (juce::String)>& edit)
{
    // For a 100-byte blob the text is the 91 bytes from offset 8, leaving out the final zero.
    const auto text = edit (juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9));
    juce::MemoryOutputStream out;
    out.write (blob.getData(), 4);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// jmin keeps the size within the blob. For example, size 6 keeps the 4 header bytes and half of
// the length field.
juce::MemoryBlock truncated (const juce::MemoryBlock& blob, size_t size) { return { blob.getData(), juce::jmin (size, blob.getSize()) }; }

// 15 kinds of damage: truncation at four points, five false lengths, and six text edits.
const Damage damages[] {
    { "truncatedToNothing", [] (const auto& b) { return truncated (b, 0); } },
    { "truncatedInHeader", [] (const auto& b) { return truncated (b, 6); } },
    { "truncatedInText", [] (const auto& b) { return truncated (b, b.getSize() / 2); } },
    { "truncatedBeforeZero", [] (const auto& b) { return truncated (b, b.getSize() - 1); } },
    { "lengthZero", [] (const auto& b) { return withLength (b, 0); } },
    { "lengthNegative", [] (const auto& b) { return withLength (b, -1); } },
    { "lengthTooLong", [] (const auto& b) { return withLength (b, (juce::int32) b.getSize() * 4); } },
    { "lengthHuge", [] (const auto& b) { return withLength (b, std::numeric_limits<juce::int32>::max()); } },
    { "lengthShort", [] (const auto& b) { return withLength (b, 20); } },
    { "badXml", [] (const auto& b) { return withText (b, [] (auto t) { return t.replace ("><", "> <<"); }); } },
    { "unclosedElements", [] (const auto& b) { return withText (b, [] (auto t) { return t.upToLastOccurrenceOf ("</Parameters>", false, false); }); } },
    { "unknownIds", [] (const auto& b) { return withText (b, [] (auto t) { return t.replace ("id=\"Tape", "id=\"Nope"); }); } },
    { "valuesNotNumbers", [] (const auto& b) { return withText (b, [] (auto t) { return t.replace ("value=\"", "value=\"x"); }); } },
    { "valuesOutOfRange", [] (const auto& b) { return withText (b, [] (auto t) { return t.replace ("value=\"", "value=\"-1e9"); }); } },
    { "otherChildren", [] (const auto& b) { return withText (b, [] (auto t) { return t.replace ("Parameters", "Params").replace ("Modulators", "Mods"); }); } },
};

class DamagedHostState : public ::testing::TestWithParam<Damage>
{
};

// A randomised state saved by one host is loaded, damaged, into a prepared host. The test then
// checks that parameters stay normalised, that a sine renders to finite output, and that the good
// state still loads and saves byte for byte.
TEST_P (DamagedHostState, LoadsWithoutHarm)
{
    TestHost source;
    juce::Random random (3);
    randomiseParameters (source, random);
    // Saved from a host that was never prepared.
    const auto good = source.saveState();

    TestHost host;
    host.prepare (48000, 512);
    host.restoreState (GetParam().apply (good));

    for (auto* parameter : host.processor().getParameters())
    {
        const auto value = parameter->getValue();
        EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << parameter->getName (64) << " = " << value;
    }

    auto buffer = host.makeHostBuffer (512);

    // A sine at 0.1 radians per sample, on channel 0 only.
    for (int i = 0; i < 512; ++i)
        buffer.setSample (0, i, std::sin ((float) i * 0.1f));

    host.render (buffer);

    // ASSERT_TRUE ends the test at the first non-finite sample, rather than reporting every one.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));

    // and a sound state still loads afterwards
    host.restoreState (good);
    // Equal bytes also show that the damaged load left nothing behind that saveState would write.
    EXPECT_EQ (host.saveState(), good);
}

// Test names come from Damage::name, so each must be a valid identifier, as all 15 are.
INSTANTIATE_TEST_SUITE_P (Sessions, DamagedHostState, ::testing::ValuesIn (damages),
                          [] (const auto& damage) { return std::string (damage.param.name); });

/** Values in the parameters' own units: what the plug-in reads (a toggle set to 0.7 reads 1). */
std::vector<float> plainValues (TestHost& host)
{
    // Parameters that are not RangedAudioParameters are skipped, so the vector's indexes can
    // differ from those of getParameters.
    std::vector<float> values;

    for (auto* parameter : host.processor().getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values.push_back (ranged->convertFrom0to1 (ranged->getValue()));

    return values;
}

// 20 rounds, each on a fresh host. A second randomisation between save and restore makes sure the
// restore really replaces the values.
TEST (HostStateRoundTrip, RandomisedValuesComeBackAndSaveToTheSameBytes)
{
    juce::Random random (5);

    for (int round = 0; round < 20; ++round)
    {
        TestHost host;
        randomiseParameters (host, random);
        const auto saved = host.saveState();
        const auto values = plainValues (host);

        randomiseParameters (host, random);
        host.restoreState (saved);

        // The vector comparison uses exact float equality.
        EXPECT_EQ (plainValues (host), values);

        EXPECT_EQ (host.saveState(), saved);
    }
}
} // namespace
