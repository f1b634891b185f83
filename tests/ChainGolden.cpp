/*
 * Builds the golden table of host situations and renders each one through a full hosted processor
 * into a digest. cases() fills the table in a fixed order, which the stored digests follow index
 * by index. render() sets layout, settings and tape seeds, then prepares. It then feeds a fixed
 * test signal in blocks cycling through the case's sizes, applying any changes once a third of the
 * samples has passed. digestOf() reduces the output to per-quarter hashes of the bit patterns plus
 * channel 0's last sample of each quarter. format() writes a digest as one stored line.
 */
#include "ChainGolden.h"

#include "TestHost.h"

#include <cmath>
#include <cstring>

namespace orvane::test::golden
{
namespace
{
// Fixed seeds for the main and the feedback tape stages. They are set before each render, so every
// run draws the same random streams.
constexpr juce::int64 mainTapeSeed = 0x5eed0001;
constexpr juce::int64 feedbackTapeSeed = 0x5eed0002;

// Indexed by the TapeStyle value, 0 to 3, when naming cases.
const char* const styleNames[] = { "A", "B", "C", "D" };

std::string rateName (double rate)
{
    // 44100 becomes "44k1". Other rates become whole kHz, so 96000 gives "96k".
    return rate == 44100.0 ? "44k1" : std::to_string ((int) (rate / 1000.0)) + "k";
}

std::string blockName (const std::vector<int>& sizes)
{
    // Sizes are joined by "x" after "b", so { 64, 333 } gives "b64x333".
    std::string name = "b";

    for (size_t i = 0; i < sizes.size(); ++i)
        name += (i > 0 ? "x" : "") + std::to_string (sizes[i]);

    return name;
}

std::string layoutName (const Case& c)
{
    // For example "b512_48k_stereo".
    return blockName (c.blockSizes) + "_" + rateName (c.sampleRate) + "_" + (c.channels == 1 ? "mono" : "stereo");
}

/** A test signal per channel: noise, a tone, an overload, silence for the tails, clicks and quiet
    noise, each over a fixed share of the length. */
juce::AudioBuffer<float> makeSignal (int channels, int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> signal (channels, numSamples);
    // Seeded once per call and drawn through channel 0, then channel 1. Channel 1's noise
    // therefore continues the stream rather than repeating channel 0's.
    juce::Random random (77);

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* samples = signal.getWritePointer (ch);
        const auto frequency = ch == 0 ? 220.0 : 330.0;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto position = (double) i / numSamples;
            // Drawn on every sample whatever the segment, so each sample's noise depends only on
            // its index and channel, not on the segment boundaries.
            const auto noise = random.nextFloat() * 2.0f - 1.0f;
            float x = 0.0f;

            // The overload share scales noise to 1.5, past full scale. Clicks fall on absolute
            // sample indices that are multiples of 1000 within the 0.55 to 0.60 share.
            if (position < 0.15)
                x = 0.5f * noise;
            else if (position < 0.25)
                x = 0.8f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate) + 0.01f * noise;
            else if (position < 0.30)
                x = 1.5f * noise;
            else if (position < 0.55)
                x = 0.0f;
            else if (position < 0.60)
                x = (i % 1000) == 0 ? 0.9f : 0.0f;
            else if (position < 0.85)
                x = 0.05f * noise;

            // Past 0.85 no branch applies, so the sample stays 0.
            samples[i] = x;
        }
    }

    return signal;
}

juce::uint64 hashSamples (juce::uint64 hash, const float* samples, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        juce::uint32 bits;
        // Copied through memcpy so the float's bit pattern is read without breaking aliasing
        // rules. As a result, -0.0 and 0.0, or two different NaN payloads, hash differently.
        std::memcpy (&bits, samples + i, sizeof (bits));

        for (int byte = 0; byte < 4; ++byte)
        {
            // Bytes go from least significant up, each xored in and then multiplied.
            hash ^= (bits >> (8 * byte)) & 0xffu;
            hash *= 0x100000001b3ull; // FNV-1a
        }
    }

    return hash;
}

Digest digestOf (const juce::AudioBuffer<float>& output)
{
    Digest digest;
    const auto numSamples = output.getNumSamples();

    for (int quarter = 0; quarter < 4; ++quarter)
    {
        // Integer division keeps quarter sizes within one of each other. 14400 samples give
        // quarters starting at 0, 3600, 7200 and 10800; 18 samples give sizes 4, 5, 4 and 5.
        const auto start = numSamples * quarter / 4;
        const auto end = numSamples * (quarter + 1) / 4;
        // Each quarter starts again from the FNV-1a start value, so one quarter's hash does not
        // depend on the quarters before it.
        juce::uint64 hash = 0xcbf29ce484222325ull;

        // Channels are hashed in order and chained into one hash per quarter.
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            hash = hashSamples (hash, output.getReadPointer (ch) + start, end - start);

        digest.hashes[(size_t) quarter] = hash;

        // With fewer than four samples, the first quarters can end at 0. Those keep a last sample
        // of 0 and the start value as their hash.
        if (end > 0)
            std::memcpy (&digest.lastSamples[(size_t) quarter], output.getReadPointer (0) + end - 1, sizeof (juce::uint32));
    }

    return digest;
}

void apply (TestHost& host, const std::vector<Setting>& settings)
{
    // Applied in order through the host, as automation would set them.
    for (const auto& setting : settings)
        host.setParameter (setting.id, setting.value);
}
} // namespace

std::vector<Case> cases()
{
    // The order here is the order of the stored digests; ChainGoldenTest compares names by index.
    std::vector<Case> table;

    // Every style with the envelope gate on and off and the speeds linked and not, in turn across
    // echo times, block sizes, rates and layouts.
    {
        const float echoes[] = { 0.0f, 1.0f, 5.0f, 40.0f, 300.0f };
        const std::vector<int> blocks[] = { { 512 }, { 32 }, { 1 }, { 4096 }, { 64 }, { 100 }, { 7 }, { 1024 } };
        const double rates[] = { 48000.0, 44100.0, 96000.0 };
        // One counter steps echo time, rate, channels and block sizes together over the 16 style
        // cases. Each cycles at its own length (5, 3, 4 and 8), so different combinations pair up.
        int index = 0;

        for (int style = 0; style < 4; ++style)
            for (const bool gate : { true, false })
                for (const bool link : { true, false })
                {
                    Case c;
                    const auto echo = echoes[index % 5];
                    c.sampleRate = rates[index % 3];
                    // Every fourth case is mono.
                    c.channels = index % 4 == 3 ? 1 : 2;
                    c.blockSizes = blocks[index % 8];
                    // Single-sample blocks render 0.4 s; all others render 1 s.
                    c.seconds = c.blockSizes[0] == 1 ? 0.4 : 1.0;
                    c.settings = { { "TapeStyle", (float) style },
                                   { "TapeFuzzSmooth", gate ? 1.0f : 0.0f },
                                   { "TapeSpeedLink", link ? 1.0f : 0.0f },
                                   { "TapeSpeed0", 80.0f },
                                   { "TapeSpeed1", 20.0f },
                                   { "TapeDrive", 70.0f },
                                   { "TapeWarble", 60.0f },
                                   { "TapeSmear", 30.0f },
                                   { "TapeFuzz", -30.0f },
                                   { "DelayTimeMs", echo },
                                   { "DelayFeedback", 60.0f } };
                    // Index 3, for example, is style A, no gate, no link, echo 40 ms, 48000 Hz,
                    // mono and one 4096-sample block. It is named
                    // "styleA_nogate_nolink_echo40ms_b4096_48k_mono".
                    c.name = std::string ("style") + styleNames[style] + (gate ? "_gate" : "_nogate") + (link ? "_link" : "_nolink")
                             + "_echo" + std::to_string ((int) echo) + "ms_" + layoutName (c);
                    table.push_back (c);
                    ++index;
                }
    }

    // Echo times from none to several seconds, with long feedback.
    {
        // The synced cases carry their own bpm for the play head. Longer echoes get longer
        // renders, up to 10 s.
        struct Echo
        {
            const char* name;
            std::vector<Setting> settings;
            double bpm;
            double seconds;
        };

        // clang-format off
        const Echo echoes[] = {
            { "echo0ms", { { "DelayTimeMs", 0.0f } }, 120.0, 1.0 },
            { "echo1ms", { { "DelayTimeMs", 1.0f } }, 120.0, 1.0 },
            { "echo5ms", { { "DelayTimeMs", 5.0f } }, 120.0, 1.0 },
            { "echo1000ms", { { "DelayTimeMs", 1000.0f } }, 120.0, 3.0 },
            { "echoSynced1_16D", { { "DelayTimeSync", 1.0f }, { "DelayTimeBt", 0.0f } }, 120.0, 1.0 },
            { "echoSynced2_1at120bpm", { { "DelayTimeSync", 1.0f }, { "DelayTimeBt", 13.0f } }, 120.0, 9.0 },
            { "echoSynced2_1at55bpm", { { "DelayTimeSync", 1.0f }, { "DelayTimeBt", 13.0f } }, 55.0, 10.0 },
        };
        // clang-format on

        for (const auto& echo : echoes)
            for (const auto& layout : { std::pair { 48000.0, 2 }, std::pair { 44100.0, 1 } })
            {
                // Each echo is rendered at stereo 48000 Hz and at mono 44100 Hz, 14 cases in all.
                Case c;
                c.sampleRate = layout.first;
                c.channels = layout.second;
                c.blockSizes = { 512 };
                c.seconds = echo.seconds;
                c.bpm = echo.bpm;
                c.settings = echo.settings;
                // Appended after the echo's own settings, so feedback 90 and style 3 apply to
                // every echo case.
                c.settings.push_back ({ "DelayFeedback", 90.0f });
                c.settings.push_back ({ "TapeStyle", 3.0f });
                c.name = std::string (echo.name) + "_feedback90_" + layoutName (c);
                table.push_back (c);
            }
    }

    // Host block sizes from 1 to 4096 at the default settings, and a host whose blocks vary.
    for (const auto& sizes : std::vector<std::vector<int>> { { 1 }, { 2 }, { 3 }, { 31 }, { 32 }, { 33 }, { 256 }, { 511 }, { 512 }, { 4096 }, { 1, 17, 512, 100, 1024, 5, 4096 } })
    {
        Case c;
        c.sampleRate = 48000.0;
        c.channels = 2;
        c.blockSizes = sizes;
        // Blocks of one to three samples render 0.3 s. The varied list also starts at 1 but has
        // several sizes, so it renders a full second.
        c.seconds = sizes[0] <= 3 && sizes.size() == 1 ? 0.3 : 1.0;
        // The varied host gives "default_b1x17x512x100x1024x5x4096_48k_stereo".
        c.name = "default_" + layoutName (c);
        table.push_back (c);
    }

    // The benchmark's heavy setting at every rate, stereo and mono; the default one likewise.
    // clang-format off
    const std::vector<Setting> heavy { { "TapeDrive", 100.0f }, { "TapeWarble", 100.0f }, { "TapeFuzz", -12.0f }, { "TapeStyle", 2.0f },
                                       { "DelayFeedback", 100.0f }, { "DelayTimeSync", 1.0f }, { "DelayTimeBt", 13.0f } };
    // clang-format on

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto channels : { 2, 1 })
            for (const bool isHeavy : { true, false })
            {
                // 3 rates × 2 layouts × heavy or default gives 12 cases of 3 s each.
                Case c;
                c.sampleRate = rate;
                c.channels = channels;
                c.blockSizes = { 512 };
                c.seconds = 3.0;
                // Default cases apply no settings, leaving every parameter at its default.
                c.settings = isHeavy ? heavy : std::vector<Setting> {};
                c.name = std::string (isHeavy ? "heavy_" : "defaultLong_") + layoutName (c);
                table.push_back (c);
            }

    // Automation between two blocks: every kind of setting changes at once, style A's skipped
    // emphasis comes in, the echo shortens below the block and the mix switches off or to wet.
    {
        // clang-format off
        const std::vector<Setting> changes[] = {
            { { "TapeStyle", 1.0f }, { "TapeDrive", 90.0f }, { "TapeWarble", 100.0f }, { "TapeSmear", 100.0f }, { "TapeFuzz", -20.0f },
              { "TapeFuzzSmooth", 0.0f }, { "TapeSpeedLink", 0.0f }, { "TapeSpeed1", 100.0f }, { "DelayTimeMs", 2.0f },
              { "DelayFeedback", 100.0f }, { "DelayMixAmount", 100.0f } },
            { { "TapeStyle", 0.0f }, { "TapeDrive", 0.0f }, { "TapeWarble", 0.0f }, { "TapeSmear", 0.0f }, { "TapeFuzz", -80.0f },
              { "DelayTimeSync", 1.0f }, { "DelayTimeBt", 8.0f }, { "DelayFeedback", 0.0f }, { "DelayMixEnabled", 0.0f } },
        };
        // clang-format on

        for (int i = 0; i < 2; ++i)
        {
            Case c;
            c.sampleRate = i == 0 ? 48000.0 : 44100.0;
            c.channels = 2;
            // The second case cycles 64- and 333-sample blocks, so its change lands on a boundary
            // that is not a multiple of a single block size.
            c.blockSizes = i == 0 ? std::vector<int> { 480 } : std::vector<int> { 64, 333 };
            c.seconds = 1.5;
            c.settings = { { "TapeStyle", i == 0 ? 0.0f : 2.0f }, { "DelayTimeMs", 120.0f } };
            // Applied by render once the running start reaches a third of the samples.
            c.changes = changes[i];
            c.name = "automation" + std::to_string (i + 1) + "_" + layoutName (c);
            table.push_back (c);
        }
    }

    // 16 + 14 + 11 + 12 + 2 = 55 cases.
    return table;
}

Digest render (const Case& c)
{
    TestHost host;
    // Layout first, then settings, both before prepare.
    host.setLayout (c.channels, false);
    apply (host, c.settings);

    // The watchdog would run silent blocks of its own whenever this thread is slow.
    host.processor().setNonRealtime (true);

    auto& orvane = static_cast<OrvaneAudioProcessor&> (host.processor());
    // Both tape stages get their seeds before prepare and the first block.
    orvane.tape.setRandomSeed (mainTapeSeed);
    orvane.delayTape.setRandomSeed (feedbackTapeSeed);

    // The host is prepared for the largest size and its buffer made at that size, so every block
    // fits.
    const auto maximumBlock = *std::max_element (c.blockSizes.begin(), c.blockSizes.end());
    host.prepare (c.sampleRate, maximumBlock);
    // bpm reaches the play head after prepare and before the first render.
    host.playHead.bpm = c.bpm;

    // For example, 0.4 s at 44100 Hz gives 17640 samples.
    const auto numSamples = (int) std::lround (c.seconds * c.sampleRate);
    const auto input = makeSignal (c.channels, numSamples, c.sampleRate);
    juce::AudioBuffer<float> output (c.channels, numSamples);
    auto block = host.makeHostBuffer (maximumBlock);
    // A case with no changes counts as already changed, so apply is never called for it.
    bool changed = c.changes.empty();

    for (int start = 0, index = 0; start < numSamples; ++index)
    {
        // Changes take effect at the first block starting at or after a third. For automation2,
        // 66150 samples put the third at 22050. The blocks of 64 and 333 reach 21899 and then
        // 22232, so the change comes just before the block at 22232.
        if (! changed && start >= numSamples / 3)
        {
            apply (host, c.changes);
            changed = true;
        }

        // The final block is cut to the samples that remain.
        const auto length = juce::jmin (c.blockSizes[(size_t) index % c.blockSizes.size()], numSamples - start);
        // Resized within its allocation without keeping its contents. The clear below zeroes every
        // channel, including any beyond c.channels.
        block.setSize (block.getNumChannels(), length, false, false, true);
        block.clear();

        for (int ch = 0; ch < c.channels; ++ch)
            block.copyFrom (ch, 0, input, ch, start, length);

        host.render (block, true);

        // Only the main channels are collected for the digest.
        for (int ch = 0; ch < c.channels; ++ch)
            output.copyFrom (ch, start, block, ch, 0, length);

        start += length;
    }

    return digestOf (output);
}

std::string format (const std::string& name, const Digest& digest)
{
    juce::String line;
    // Written in the shape of a StoredDigest initialiser, so the line can be included as it is.
    line << "{ \"" << name << "\", { { ";

    for (size_t i = 0; i < digest.hashes.size(); ++i)
        line << (i > 0 ? ", " : "") << "0x" << juce::String::toHexString ((juce::int64) digest.hashes[i]).paddedLeft ('0', 16) << "ull";

    line << " }, { ";

    for (size_t i = 0; i < digest.lastSamples.size(); ++i)
        line << (i > 0 ? ", " : "") << "0x" << juce::String::toHexString ((int) digest.lastSamples[i]).paddedLeft ('0', 8) << "u";

    line << " } } },";
    return line.toStdString();
}

} // namespace orvane::test::golden
