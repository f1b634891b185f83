#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <string>
#include <vector>

/** Golden output of the whole chain: a table of host situations (settings, layout, sample rate,
    block sizes, automation), each rendered from fixed generator seeds and reduced to a digest of
    the output's bit patterns. The digests of the reference build are stored in
    ChainGoldenDigests.inc; the golden test renders the same table and compares. */
namespace orvane::test::golden
{

/** A host parameter set in its own unit, as automation does. */
struct Setting
{
    const char* id;
    float value;
};

struct Case
{
    std::string name;
    double sampleRate;
    int channels;                  // main bus: 1 (mono) or 2 (stereo)
    std::vector<int> blockSizes;   // host blocks cycle through these; the largest is the prepared maximum
    double seconds;                // length of the rendered signal
    std::vector<Setting> settings; // before preparing
    std::vector<Setting> changes;  // a third of the way through, between two blocks
    double bpm = 120.0;
};

/** The output in four quarters: a hash of each quarter's bit patterns (all channels) and channel
    0's last sample of each quarter, so a mismatch says where it starts and how far off it is. */
struct Digest
{
    std::array<juce::uint64, 4> hashes {};
    std::array<juce::uint32, 4> lastSamples {};

    bool operator== (const Digest& other) const { return hashes == other.hashes && lastSamples == other.lastSamples; }
};

struct StoredDigest
{
    const char* name;
    Digest digest;
};

std::vector<Case> cases();

/** Renders a case through a hosted processor whose tape stages start from fixed seeds. */
Digest render (const Case& c);

/** One line of ChainGoldenDigests.inc. */
std::string format (const std::string& name, const Digest& digest);

} // namespace orvane::test::golden
