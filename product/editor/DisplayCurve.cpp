#include "product/editor/DisplayCurve.h"

#include "framework/ui/FrequencyRange.h"

#include <algorithm>
#include <cmath>

namespace Display
{

Curve::Curve() : range (la::makeFrequencyRange (minimumHz, maximumHz)) {}

void Curve::resize (int width)
{
    const auto n = (size_t) (2 * juce::jmax (0, width));
    values.assign (n, resetLevel);
    segments.clear();
    segments.reserve (n + 1);

    // a segment's quadrilateral takes 13 path entries: a start, three lines and a close
    for (auto& path : paths)
    {
        path.clear();
        path.preallocateSpace ((int) (n / interleave + 1) * 13);
    }
}

bool Curve::isDrawable (int width, int height) const noexcept
{
    return values.size() >= 2 && width >= 1 && height >= 1;
}

float Curve::shoulderScale (int width, int height) noexcept
{
    return 0.5f / ((float) height * (80.0f / (float) width));
}

void Curve::update (const Processor::Record* records, int numRecords, double sampleRate, int width, int height) noexcept
{
    if (! isDrawable (width, height))
        return;

    const auto n = (int) values.size();

    for (auto& v : values)
        v = (float) ((double) v - fallOff);

    const auto binHz = (float) (sampleRate / (double) la::dsp::Tfset::size);

    for (int k = 0; records != nullptr && k < numRecords; ++k)
    {
        const auto& record = records[k];
        const auto f = ((float) k + record.freqCorr) * binHz;

        // written so that a frequency that is not a number fails it too
        if (! (f >= range.start && f <= range.end))
            continue;

        const auto x = range.convertTo0to1 (f);
        const auto i = juce::jlimit (0, n - 1, (int) (x * (float) (n - 1)));

        const auto m = std::hypot (record.re, record.im);
        const auto dB = m > 0.0f ? juce::jmax (20.0f * std::log10 (m), -100.0f) : -100.0f;
        const auto level = juce::jlimit (0.0f, 1.0f, (dB + 100.0f) / 100.0f);

        auto& entry = values[(size_t) i];
        entry = juce::jmax (entry, (entry + level) * 0.5f);
    }

    roundShoulders (values.data(), n, shoulderScale (width, height));
}

void Curve::roundShoulders (float* entries, int n, float scale) noexcept
{
    const auto pass = [scale] (float& entry, float& peak, float& d) {
        const auto candidate = d < 1.0f ? peak + scale * (std::sqrt (1.0f - d * d) - 1.0f) : entry;

        if (d >= 1.0f || candidate < entry)
        {
            peak = entry;
            d = shoulderStep;
        }
        else
        {
            entry = candidate;
            d = d + shoulderStep;
        }
    };

    auto peak = resetLevel, d = 0.0f;

    for (int i = 0; i < n; ++i)
        pass (entries[i], peak, d);

    peak = resetLevel;
    d = 0.0f;

    for (int i = n; --i >= 0;)
        pass (entries[i], peak, d);
}

const std::vector<juce::Line<float>>& Curve::getSegments (int width, int height) noexcept
{
    segments.clear();

    if (! isDrawable (width, height))
        return segments;

    const auto n = values.size();
    const auto h = (float) height;
    const auto y = [h] (float v) { return h - v * h; };

    segments.emplace_back (0.0f, h, 0.0f, y (values[0]));

    for (size_t i = 1; i < n; ++i)
        if (values[i - 1] > 0.0f || values[i] > 0.0f)
            segments.emplace_back ((float) (i - 1) * 0.5f, y (values[i - 1]), (float) i * 0.5f, y (values[i]));

    const auto right = (float) (width - 1);
    segments.emplace_back (right, h, right, y (values[n - 1]));
    return segments;
}

void Curve::draw (juce::Graphics& g, int width, int height)
{
    // A line drawn on its own is one thin quadrilateral, filled: hundreds of such fills made the
    // display the dearest part of the editor's repaint. Filling several at once looks the same as
    // long as they share no pixel: where two lines meet in a pixel, separate fills blend it twice
    // (the look of the curve), one fill of both only once. A segment between entries starts at a
    // multiple of half a pixel and covers at most from half a pixel left of its start to one
    // pixel right of it, so those whose starts are 3 pixels (six entries) apart never meet: they
    // are dealt out to six paths by their start. The two edges, at the ends, are filled alone.
    const auto& lines = getSegments (width, height);

    if (lines.empty())
        return;

    for (auto& path : paths)
        path.clear();

    paths[interleave].addLineSegment (lines.front(), 1.0f);
    paths[interleave + 1].addLineSegment (lines.back(), 1.0f);

    for (size_t i = 1; i + 1 < lines.size(); ++i)
    {
        const auto entry = juce::roundToInt (lines[i].getStartX() * 2.0f);
        paths[(size_t) (entry % interleave)].addLineSegment (lines[i], 1.0f);
    }

    for (const auto& path : paths)
        if (! path.isEmpty())
            g.fillPath (path);
}

} // namespace Display
