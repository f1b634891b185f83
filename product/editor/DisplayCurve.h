#pragma once

#include "product/DisplayProcessor.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace Display
{

/** The spectrum display's curve, apart from any component: two entries per pixel of width over
    60 Hz to 10 kHz on a logarithmic axis, in a level scale where 0 is -100 dB and 1 is 0 dB (a
    sine of amplitude 1). Once per paint the newest analyser records move it: every entry falls
    by 0.1, each record in range moves its entry halfway up towards its level (never down), and
    every entry that stands above its neighbours gets rounded quarter-circle shoulders on both
    sides. A steady tone of level L therefore settles at L - 0.1.

    The owning component calls resize() from its resized(), and update() and draw() from its
    paint(), on the message thread. */
class Curve
{
public:
    static constexpr float minimumHz = 60.0f;
    static constexpr float maximumHz = 10000.0f;
    /** What every entry falls by at each paint. */
    static constexpr double fallOff = 0.1;
    /** How far a shoulder advances per entry on its quarter circle: 1 / step entries wide. */
    static constexpr float shoulderStep = 0.15617374f;
    /** Level of an entry right after a resize: far below anything drawn. */
    static constexpr float resetLevel = -200.0f;

    Curve();

    /** Two entries per pixel of `width`, all at `resetLevel`. The only call that allocates. */
    void resize (int width);

    /** One paint's update from `numRecords` analyser records (Processor::bins of them, as the
        analyser's takeLatest gives them) made at `sampleRate`, for a component of `width` by
        `height` pixels. Records whose frequency is outside 60 Hz .. 10 kHz or not a number
        are skipped. Does nothing with fewer than two entries or a size below one pixel. */
    void update (const Processor::Record* records, int numRecords, double sampleRate, int width, int height) noexcept;

    /** The curve as line segments, each to be drawn as a line of thickness 1 (what draw does):
        a rise from the bottom edge at x = 0, one segment between each pair of neighbouring
        entries of which at least one is above 0, and a rise at x = width - 1. Empty with fewer
        than two entries or a height below one pixel. */
    const std::vector<juce::Line<float>>& getSegments (int width, int height) noexcept;

    /** Draws getSegments with the context's current colour, as drawing each one as a line of
        thickness 1 would, in a few fills instead of hundreds. */
    void draw (juce::Graphics& g, int width, int height);

    /** The depth of the shoulders, in level units, for a component of this size. */
    static float shoulderScale (int width, int height) noexcept;

    /** The shoulder pass over `n` entries, forwards and then backwards. */
    static void roundShoulders (float* entries, int n, float scale) noexcept;

    const std::vector<float>& getValues() const noexcept { return values; }
    const juce::NormalisableRange<float>& getRange() const noexcept { return range; }

private:
    bool isDrawable (int width, int height) const noexcept;

    juce::NormalisableRange<float> range;
    std::vector<float> values;
    std::vector<juce::Line<float>> segments;

    /** What draw fills, cleared and refilled at each paint, keeping their storage: the two edges,
        and the segments between entries dealt out by position (see draw). */
    static constexpr int interleave = 6;
    std::array<juce::Path, interleave + 2> paths;
};

} // namespace Display
