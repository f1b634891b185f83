/*
 * Tests the spectrum display path. FrequencyRange maps 60 Hz to 10 kHz logarithmically onto 0 to
 * 1. Display::Processor::analyse turns a 4096-sample frame into records that takeLatest returns.
 * Display::Curve::update moves per-entry heights toward those records, two entries per pixel,
 * after resize has sized the curve. getSegments and draw then turn the heights into lines. The
 * tests check settling and decay levels, record skipping, rounded shoulders around peaks, segment
 * geometry, and drawing against per-segment drawLine output.
 */
#include "RecordingProcessor.h"
#include "TestHost.h"

#include "framework/ui/FrequencyRange.h"
#include "product/editor/DisplayCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using orvane::test::RecordingProcessor;
using orvane::test::TestHost;
using Curve = Display::Curve;
using Record = Display::Processor::Record;

constexpr double sampleRate = 48000.0;
// 48000 / 4096 = 11.71875 Hz per analysis bin.
constexpr float binHz = (float) (sampleRate / 4096.0);

// the display's size in the editor: 692 entries, the 1 kHz entry at 0.54992 x 691, about 380
constexpr int width = 346;
constexpr int height = 95;

// -50 dB as an amplitude, about 0.00316, which the curve settles near 0.4.
float minus50dB()
{
    return std::pow (10.0f, -50.0f / 20.0f);
}

/** Records that place sines of the given amplitudes at the given frequencies, one record each. */
std::vector<Record> recordsAt (std::initializer_list<std::pair<float, float>> hzAndAmplitude)
{
    std::vector<Record> records;

    for (const auto& [hz, amplitude] : hzAndAmplitude)
        records.push_back ({ amplitude, 0.0f, hz / binHz - (float) records.size(), 0.0f });

    return records;
}

// One update on a freshly resized curve, so the result shows a single record's effect.
Curve paintedOnce (const std::vector<Record>& records)
{
    Curve curve;
    curve.resize (width);
    curve.update (records.data(), (int) records.size(), sampleRate, width, height);
    return curve;
}

// Height of entry j beside a peak on a circular arc: peak - scale * (1 - sqrt(1 - d^2)) with d = j
// * shoulderStep.
float shoulder (float peak, float scale, int j)
{
    const auto d = (float) j * Curve::shoulderStep;
    return peak + scale * (std::sqrt (1.0f - d * d) - 1.0f);
}

TEST (FrequencyRange, MapsFrequenciesLogarithmically)
{
    const auto range = la::makeFrequencyRange (60.0f, 10000.0f);

    struct Case
    {
        float hz, proportion;
    };

    // 1 kHz gives log(1000/60) / log(10000/60) = 0.54992. 774.6 Hz, the geometric mean of 60 and
    // 10000, gives 0.5. 30 Hz and 20 kHz clamp to 0 and 1.
    for (const auto& c : { Case { 60.0f, 0.0f }, Case { 10000.0f, 1.0f }, Case { 1000.0f, 0.5499244f },
                           Case { 774.59667f, 0.5f }, Case { 30.0f, 0.0f }, Case { 20000.0f, 1.0f } })
        EXPECT_NEAR (range.convertTo0to1 (c.hz), c.proportion, 1e-6f) << c.hz;

    EXPECT_NEAR (range.convertFrom0to1 (0.0f), 60.0f, 1e-3f);
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), 774.59667f, 1e-2f);
    EXPECT_NEAR (range.convertFrom0to1 (1.0f), 10000.0f, 1e-2f);

    // the conversions use the range's current ends
    auto moved = range;
    // With start at 100 Hz, 1 kHz is the geometric mean of 100 and 10000, so it maps to 0.5.
    moved.start = 100.0f;
    EXPECT_NEAR (moved.convertTo0to1 (1000.0f), 0.5f, 1e-6f);
}

/** The analyser's own records of steady sines, painted again and again. */
struct DisplayCurveTest : public ::testing::Test
{
    void SetUp() override { analyser.prepareFunction ({ sampleRate, 4096, 1 }); }

    // Fills the frame with a sine at phase offset 0.3, analyses it and returns the analyser's
    // latest record array of Display::Processor::bins entries.
    const Record* analyse (float amplitude, double hz)
    {
        for (int i = 0; i < frame.getNumSamples(); ++i)
            frame.setSample (0, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / sampleRate + 0.3));

        la::ProcessBlock<float> block (juce::dsp::AudioBlock<float> (frame), la::ProcessBlock<float>::emptyBlock);
        analyser.analyse (block);
        return analyser.takeLatest();
    }

    // Repeated updates with the same records let the heights settle.
    void paint (const Record* records, int times)
    {
        for (int i = 0; i < times; ++i)
            curve.update (records, Display::Processor::bins, sampleRate, width, height);
    }

    /** The entry a 1 kHz record lands on: 379 or 380, as the reassigned frequency falls. */
    float at1kHz() const { return juce::jmax (curve.getValues()[379], curve.getValues()[380]); }

    TestHost host { std::make_unique<RecordingProcessor>() };
    Display::Processor analyser { host.state(), "Display", "Display" };
    juce::AudioBuffer<float> frame { 1, 4096 };
    Curve curve;
};

TEST_F (DisplayCurveTest, SteadySinesSettleATenthBelowTheirLevel)
{
    struct Case
    {
        float amplitude, settled;
    };

    // A full-scale sine settles at 0.9 and a -50 dB one at 0.4, each 0.1 below 1 and 0.5.
    for (const auto& c : { Case { 1.0f, 0.9f }, Case { minus50dB(), 0.4f } })
    {
        curve.resize (width);
        // The curve holds two entries per pixel: 692 for a width of 346.
        ASSERT_EQ (curve.getValues().size(), (size_t) 2 * width);

        // 60 paints of the same record let the 1 kHz entry settle.
        paint (analyse (c.amplitude, 1000.0), 60);
        EXPECT_NEAR (at1kHz(), c.settled, 2e-3f) << c.amplitude;

        // silence: the peak falls by 0.1 each paint
        const auto* silence = analyse (0.0f, 1000.0);

        for (int i = 1; i <= 3; ++i)
        {
            const auto before = at1kHz();
            paint (silence, 1);
            EXPECT_NEAR (at1kHz(), before - 0.1f, 1e-5f) << c.amplitude << " paint " << i;
        }
    }
}

TEST_F (DisplayCurveTest, SegmentsJoinTheVisibleEntries)
{
    curve.resize (width);
    const auto* none = analyse (0.0f, 1000.0);
    paint (none, 1);

    // right after a resize only the two edges are drawn, downwards from the bottom edge
    const auto& fresh = curve.getSegments (width, height);
    ASSERT_EQ (fresh.size(), 2u);
    EXPECT_EQ (fresh[0].getStart(), juce::Point<float> (0.0f, (float) height));
    EXPECT_EQ (fresh[0].getEndX(), 0.0f);
    EXPECT_GT (fresh[0].getEndY(), (float) height);
    EXPECT_EQ (fresh[1].getStart(), juce::Point<float> ((float) width - 1.0f, (float) height));
    EXPECT_GT (fresh[1].getEndY(), (float) height);

    juce::Image image (juce::Image::RGB, width, height, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        curve.draw (g, width, height);
    }

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getARGB(), 0xff000000u) << x << ", " << y;

    paint (analyse (1.0f, 1000.0), 60);
    const auto& values = curve.getValues();
    // Heights map to pixels as height - v * height, so 0.9 lands at 95 - 85.5 = 9.5, hence rows 8
    // to 11 at x 190 (entry 380 / 2).
    const auto y = [] (float v) { return (float) height - v * (float) height; };
    const auto& segments = curve.getSegments (width, height);

    size_t middle = 0;

    for (size_t i = 1; i < values.size(); ++i)
    {
        // Only pairs of neighbouring entries with at least one above 0 produce a segment, joining
        // x (i-1)/2 to i/2.
        if (values[i - 1] <= 0.0f && values[i] <= 0.0f)
            continue;

        ++middle;
        // The last segment is the right edge, so middle segments must stay below it.
        ASSERT_LT (middle, segments.size() - 1);
        const auto& s = segments[middle];
        EXPECT_EQ (s, juce::Line<float> ((float) (i - 1) * 0.5f, y (values[i - 1]), (float) i * 0.5f, y (values[i]))) << i;
    }

    EXPECT_GT (middle, 0u);
    // All middle segments plus the two edges.
    EXPECT_EQ (segments.size(), middle + 2);

    // the peak is drawn near 0.9 of the height
    juce::Image peak (juce::Image::RGB, width, height, true);
    {
        juce::Graphics g (peak);
        g.setColour (juce::Colours::white);
        curve.draw (g, width, height);
    }

    auto brightest = 0.0f;

    for (int row = 8; row <= 11; ++row)
        brightest = juce::jmax (brightest, peak.getPixelAt (190, row).getBrightness());

    EXPECT_GT (brightest, 0.5f);
}

// The curve's single draw call must light the same pixels as drawing each segment with a one-pixel
// drawLine, within 2 per colour channel.
TEST_F (DisplayCurveTest, DrawnAsALinePerSegmentWouldBe)
{
    // Noise puts the curve across the whole display: hundreds of segments, steep and flat.
    curve.resize (width);
    juce::Random random (7);

    for (int paintNumber = 0; paintNumber < 20; ++paintNumber)
    {
        // Half-scale noise across the frame spreads energy over every bin, so the curve spans the
        // display.
        for (int i = 0; i < frame.getNumSamples(); ++i)
            frame.setSample (0, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

        la::ProcessBlock<float> block (juce::dsp::AudioBlock<float> (frame), la::ProcessBlock<float>::emptyBlock);
        analyser.analyse (block);
        paint (analyser.takeLatest(), 1);
    }

    const auto& segments = curve.getSegments (width, height);
    ASSERT_GT (segments.size(), 400u);

    const auto colour = juce::Colour (0xff00a5ff);
    juce::Image perSegment (juce::Image::RGB, width, height, true), onePath (juce::Image::RGB, width, height, true);
    {
        juce::Graphics g (perSegment);
        g.setColour (colour);

        for (const auto& line : segments)
            g.drawLine (line, 1.0f);
    }
    {
        juce::Graphics g (onePath);
        g.setColour (colour);
        curve.draw (g, width, height);
    }

    // The same pixels blended the same, up to the rounding of the blends' order.
    int lit = 0, largestDifference = 0;

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto a = perSegment.getPixelAt (x, y), b = onePath.getPixelAt (x, y);
            const auto difference = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));
            lit += a.getBrightness() > 0.0f ? 1 : 0;
            largestDifference = juce::jmax (largestDifference, difference);
        }
    }

    EXPECT_GT (lit, 1000);
    EXPECT_LE (largestDifference, 2) << "the largest difference of a colour channel";
}

TEST (DisplayCurve, RecordsOutsideTheRangeOrWithoutANumberAreSkipped)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const auto unpainted = paintedOnce ({});

    struct Case
    {
        const char* name;
        Record record;
        bool counts;
    };

    const Case cases[] = {
        { "1 kHz", { 1.0f, 0.0f, 1000.0f / binHz, 0.0f }, true },
        { "60 Hz", { 1.0f, 0.0f, 60.0f / binHz, 0.0f }, true },
        { "10 kHz", { 1.0f, 0.0f, 10000.0f / binHz, 0.0f }, true },
        { "59 Hz", { 1.0f, 0.0f, 59.0f / binHz, 0.0f }, false },
        { "10.5 kHz", { 1.0f, 0.0f, 10500.0f / binHz, 0.0f }, false },
        { "NaN", { 1.0f, 0.0f, nan, 0.0f }, false },
        { "+inf", { 1.0f, 0.0f, inf, 0.0f }, false },
        { "-inf", { 1.0f, 0.0f, -inf, 0.0f }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (paintedOnce ({ c.record }).getValues() != unpainted.getValues(), c.counts) << c.name;

    // no sample rate yet: every frequency is 0
    Curve curve;
    curve.resize (width);
    const Record loud { 1.0f, 0.0f, 0.0f, 0.0f };
    // A sample rate of 0 makes every frequency 0 Hz, below the range, so the loud record is
    // skipped.
    curve.update (&loud, 1, 0.0, width, height);
    EXPECT_EQ (curve.getValues(), unpainted.getValues());
}

TEST (DisplayCurve, EachRecordMovesItsEntryHalfwayUp)
{
    const auto highest = [] (const Curve& curve) {
        const auto& values = curve.getValues();
        const auto top = std::max_element (values.begin(), values.end());
        EXPECT_TRUE (top - values.begin() == 379 || top - values.begin() == 380);
        return *top;
    };

    // from the level after a resize: down by 0.1, halfway to 1, then halfway to 0.5
    const auto both = paintedOnce (recordsAt ({ { 1000.0f, 1.0f }, { 1000.0f, minus50dB() } }));
    // The post-resize level less the 0.1 fall is -200.1. The first record takes it to (-200.1 + 1)
    // * 0.5 = -99.55 and the second to (-99.55 + 0.5) * 0.5 = -49.525, so record order changes the
    // result.
    EXPECT_NEAR (highest (both), ((-200.1f + 1.0f) * 0.5f + 0.5f) * 0.5f, 1e-4f);

    const auto reversed = paintedOnce (recordsAt ({ { 1000.0f, minus50dB() }, { 1000.0f, 1.0f } }));
    EXPECT_NEAR (highest (reversed), ((-200.1f + 0.5f) * 0.5f + 1.0f) * 0.5f, 1e-4f);
}

TEST (DisplayCurve, PeaksGetRoundedShoulders)
{
    // Worked from the display size: 0.5 / (95 * 80 / 346), about 0.0228.
    const auto scale = Curve::shoulderScale (width, height);
    EXPECT_FLOAT_EQ (scale, 0.5f / (95.0f * (80.0f / 346.0f)));

    std::vector<float> entries (21, 0.0f);
    entries[10] = 1.0f;
    Curve::roundShoulders (entries.data(), (int) entries.size(), scale);

    EXPECT_EQ (entries[10], 1.0f);

    // The arc reaches six entries each side of the peak, and entries 3 and 17, seven away, stay 0.
    for (int j = 1; j <= 6; ++j)
    {
        EXPECT_NEAR (entries[(size_t) (10 - j)], shoulder (1.0f, scale, j), 1e-6f) << -j;
        EXPECT_NEAR (entries[(size_t) (10 + j)], shoulder (1.0f, scale, j), 1e-6f) << j;
    }

    EXPECT_EQ (entries[3], 0.0f);
    EXPECT_EQ (entries[17], 0.0f);

    // a neighbour above the shoulder keeps its level and starts a shoulder of its own
    std::vector<float> pair (21, 0.0f);
    pair[10] = 1.0f;
    // Entry 12 is above the arc from 10 two steps out, so it is kept and grows its own arc, and
    // entry 13 follows 0.9999's arc.
    pair[12] = 0.9999f;
    Curve::roundShoulders (pair.data(), (int) pair.size(), scale);
    EXPECT_EQ (pair[12], 0.9999f);
    EXPECT_NEAR (pair[11], shoulder (1.0f, scale, 1), 1e-6f);
    EXPECT_NEAR (pair[13], shoulder (0.9999f, scale, 1), 1e-6f);
}

TEST (DisplayCurve, TooSmallToDrawDrawsNothing)
{
    struct Case
    {
        const char* name;
        int resizedTo, width, height;
        size_t segments;
    };

    // A curve never resized, with no width, or with no or negative height stays unchanged and
    // yields no segments. A resized one-pixel curve changes and has just its two edges.
    const Case cases[] = {
        { "never resized", -1, width, height, 0 },
        { "no width", 0, 0, height, 0 },
        { "one pixel wide, no height", 1, 1, 0, 0 },
        { "negative height", 1, 1, -3, 0 },
        { "one pixel", 1, 1, 1, 2 },
    };

    const auto records = recordsAt ({ { 100.0f, 1.0f }, { 9000.0f, 1.0f } });

    for (const auto& c : cases)
    {
        Curve curve;

        if (c.resizedTo >= 0)
            curve.resize (c.resizedTo);

        const auto before = curve.getValues();
        curve.update (records.data(), (int) records.size(), sampleRate, c.width, c.height);

        if (c.segments == 0)
            EXPECT_EQ (curve.getValues(), before) << c.name;
        else
            EXPECT_NE (curve.getValues(), before) << c.name;

        EXPECT_EQ (curve.getSegments (c.width, c.height).size(), c.segments) << c.name;

        // Even the degenerate sizes must leave no NaN or infinite height.
        for (auto v : curve.getValues())
            EXPECT_TRUE (std::isfinite (v)) << c.name;
    }
}
} // namespace
