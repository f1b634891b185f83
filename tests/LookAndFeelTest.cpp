/*
 * Checks the plug-in's look-and-feel by drawing into fresh ARGB images and reading back pixels. It
 * covers the palette taken from the accent colour in the host state, popup menu items (colours,
 * tick, separator, a secondary label after '@', the submenu arrow), the accepted range of the
 * scale attribute, tooltip placement and drawing, and sliders that draw nothing. Item draws one
 * menu item, findInk locates pixels of one colour in a rectangle, and Layout recomputes the item
 * geometry the tests measure against. The fixture writes `accentText` into the state before each
 * test, so every expected colour here is derived from `accent`.
 */
#include "TestHost.h"

#include "framework/style/Assets.h"
#include "framework/style/LookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace
{
using orvane::test::TestHost;
using Palette = la::style::LookAndFeel::Palette;

// The same accent twice: as the string the state stores and as the colour the palette must return,
// so the two must stay in step.
const juce::String accentText = "ff3080c0";
const juce::Colour accent { 0xff3080c0 };
// Expected colour of inactive labels, the tick dot and secondary labels: the accent at brightness
// 0.85.
const juce::Colour dimLabel = accent.withBrightness (0.85f);

/** An image of one menu item drawn on a transparent ground, so that the colour of any inked pixel
    is the colour it was drawn in, whatever its coverage. */
struct Item
{
    juce::String text;
    // Each flag is passed straight to drawPopupMenuItem, so a case sets only what it tests.
    bool active = true, highlighted = false, ticked = false, subMenu = false, separator = false;
    // 240 x 28 is the standard item that the Layout numbers are worked out for.
    int width = 240, height = 28;

    // A new cleared image for each call, so every pixel that is not transparent comes from this
    // one draw; no shortcut text, icon or text colour is passed.
    juce::Image draw (la::style::LookAndFeel& lookAndFeel) const
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, width, height }, separator, active, highlighted, ticked, subMenu, text, {}, nullptr, nullptr);
        return image;
    }
};

// Only pixels at least half covered count as ink, leaving faint anti-aliased edges out of the
// colour comparisons.
bool inked (juce::Colour c)
{
    return c.getAlpha() >= 128;
}

// Counts any pixel with non-zero alpha, a stricter test than inked, used to prove that nothing at
// all was drawn.
int paintedPixels (const juce::Image& image)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    return count;
}

// Per-channel comparison with a default tolerance of 2 that includes alpha; findInk sets both
// alphas to 255 so that only the colour is compared.
bool sameColour (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

/** Where, within `area`, pixels are inked in `colour` (ignoring alpha), and whether any pixel is
    inked in another colour. */
struct Ink
{
    // Inclusive pixel extents of the matching ink; all four stay empty when no pixel matches.
    std::optional<int> left, right, top, bottom;
    // Inked pixels of any other colour, so a test can require a label drawn in exactly one colour.
    int strayPixels = 0;
};

Ink findInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    Ink ink;
    // Clipped first, so a box that reaches past the image, as the arrow box may, never reads
    // outside it.
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);

            if (! inked (c))
                continue;

            // Alpha forced to 255 on both sides: an edge pixel at alpha 200 still matches if its
            // colour does.
            if (! sameColour (c.withAlpha ((juce::uint8) 255), colour.withAlpha ((juce::uint8) 255)))
            {
                ++ink.strayPixels;
                continue;
            }

            // value_or(x) seeds each extent with the first match, after which min and max widen
            // it.
            ink.left = juce::jmin (ink.left.value_or (x), x);
            ink.right = juce::jmax (ink.right.value_or (x), x);
            ink.top = juce::jmin (ink.top.value_or (y), y);
            ink.bottom = juce::jmax (ink.bottom.value_or (y), y);
        }

    return ink;
}

/** Item geometry as the menu lays it out, for the standard 240 x 28 item: the label area starts
    after the 1-pixel border, the side margin and the icon column, and ends 3 pixels before the
    right margin. */
struct Layout
{
    // For the standard item: h = 26, fontHeight = min(20, 26 / 1.3) = 20, margin = min(5, 240 /
    // 20) = 5, so the icon column is x 6..25 (width round(20) = 20), rows 1..26, and labelRight =
    // 240 - 1 - 5 - 3 = 231.
    explicit Layout (const Item& item)
    {
        const auto h = item.height - 2;
        fontHeight = juce::jmin (20.0f, (float) h / 1.3f);
        const auto margin = juce::jmin (5, item.width / 20);
        iconColumn = { 1 + margin, 1, juce::roundToInt ((float) h / 1.3f), h };
        labelRight = item.width - 1 - margin - 3;
    }

    // Measures with the font the tests expect the secondary label in: Montserrat SemiBold at 0.8
    // of the item font (16 for the standard item), squeezed to 0.95 width.
    float secondaryWidth (const juce::String& secondary) const
    {
        auto font = la::assets::fonts::Montserrat::SemiBold().withHeight (fontHeight * 0.8f);
        font.setHorizontalScale (0.95f);
        return font.getStringWidthFloat (secondary);
    }

    float fontHeight;
    juce::Rectangle<int> iconColumn;
    int labelRight;
};

// host is declared before lookAndFeel because the look-and-feel is built from host.state();
// swapping them would hand it an unconstructed state.
class LookAndFeelTest : public testing::Test
{
protected:
    LookAndFeelTest()
    {
        // Every test starts from this accent, which all expected colours above are derived from.
        host.state().attributes.setProperty (la::State::Attributes::colour, accentText, nullptr);
    }

    // The value is written as given, without checks, so tests can store out-of-range numbers and
    // strings.
    void setScale (const juce::var& value)
    {
        host.state().attributes.setProperty (la::State::Attributes::scale, value, nullptr);
    }

    TestHost host;
    la::style::LookAndFeel lookAndFeel { host.state() };
};

TEST_F (LookAndFeelTest, PaletteFollowsTheAccentByName)
{
    const auto palette = lookAndFeel.palette();
    EXPECT_EQ (palette.accent, accent);
    EXPECT_EQ (palette.dimLabel(), dimLabel);
    EXPECT_EQ (palette.separator(), accent.withBrightness (0.4f));
    EXPECT_EQ (Palette::highlight().getARGB(), 0xccffffffu);
    EXPECT_EQ (Palette::unlit().getARGB(), 0xff333333u);

    // A changed colour attribute shows in the next palette() call without making a new
    // look-and-feel.
    host.state().attributes.setProperty (la::State::Attributes::colour, "ff20c040", nullptr);
    EXPECT_EQ (lookAndFeel.palette().accent, juce::Colour (0xff20c040));
}

TEST_F (LookAndFeelTest, MenuBackgroundIsBlackToTheCorners)
{
    juce::Image image (juce::Image::ARGB, 60, 40, true);
    juce::Graphics g (image);
    // Every pixel, corners included, must be opaque black, so the menu background has no rounded
    // or transparent corners.
    lookAndFeel.drawPopupMenuBackgroundWithOptions (g, 60, 40, juce::PopupMenu::Options());

    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getARGB(), 0xff000000u) << x << ", " << y;
}

TEST_F (LookAndFeelTest, ItemColoursFollowActivityAndHighlight)
{
    struct Case
    {
        const char* name;
        bool active, highlighted;
        std::optional<juce::Colour> background;
        juce::Colour label;
    };

    // A highlight is drawn only behind an active item; an inactive item keeps a transparent ground
    // and its dim label even when highlighted.
    const Case cases[] = {
        { "active", true, false, std::nullopt, juce::Colours::white },
        { "active, highlighted", true, true, Palette::highlight(), juce::Colours::black },
        { "inactive", false, false, std::nullopt, dimLabel },
        { "inactive, highlighted", false, true, std::nullopt, dimLabel },
    };

    for (const auto& c : cases)
    {
        Item item { "IIII" };
        item.active = c.active;
        item.highlighted = c.highlighted;
        const auto image = item.draw (lookAndFeel);
        const Layout layout (item);

        // Row 2 lies inside the highlight and above any glyph.
        const auto ground = image.getPixelAt (item.width / 2, 2);

        if (c.background)
            EXPECT_TRUE (sameColour (ground, *c.background)) << c.name << ": " << ground.toString();
        else
            EXPECT_EQ (ground.getAlpha(), 0) << c.name;

        // For the standard item this is x 26..230, rows 1..26: between the icon column and the
        // label's right end.
        const juce::Rectangle<int> labelArea (layout.iconColumn.getRight(), 1, layout.labelRight - layout.iconColumn.getRight(), item.height - 2);

        // Over the highlight, anti-aliased label pixels blend with it, so instead of an exact
        // colour the darkest red channel is checked.
        if (c.background)
        {
            // Over the highlight the label mixes with it; its best-covered pixel is near black.
            int darkest = 255;

            for (int y = labelArea.getY(); y < labelArea.getBottom(); ++y)
                for (int x = labelArea.getX(); x < labelArea.getRight(); ++x)
                    darkest = juce::jmin (darkest, (int) image.getPixelAt (x, y).getRed());

            EXPECT_LT (darkest, 40) << c.name;
        }
        else
        {
            // Off the highlight the whole label must be in the expected colour, with no pixel in
            // any other.
            const auto ink = findInk (image, labelArea, c.label);
            EXPECT_TRUE (ink.left.has_value()) << c.name;
            EXPECT_EQ (ink.strayPixels, 0) << c.name;
        }
    }
}

TEST_F (LookAndFeelTest, TickIsADotInTheIconColumnAndLabelsLineUp)
{
    for (const bool highlighted : { false, true })
    {
        Item ticked { "IIII" }, plain { "IIII" };
        ticked.ticked = true;
        ticked.highlighted = plain.highlighted = highlighted;
        const auto withTick = ticked.draw (lookAndFeel);
        const auto without = plain.draw (lookAndFeel);
        const Layout layout (ticked);

        // For the standard item the column is (6, 1, 20, 26), so its centre is (16, 14).
        const auto centre = layout.iconColumn.getCentre();
        EXPECT_EQ (withTick.getPixelAt (centre.x, centre.y).getARGB(), dimLabel.getARGB()) << highlighted;
        EXPECT_EQ (withTick.getPixelAt (centre.x - 1, centre.y - 1).getARGB(), dimLabel.getARGB()) << highlighted;
        EXPECT_NE (without.getPixelAt (centre.x, centre.y).getARGB(), dimLabel.getARGB()) << highlighted;

        // A dot, not a tick mark: 0.4 of the column wide, so the column's edges stay clear.
        const auto radius = 0.2f * (float) juce::jmin (layout.iconColumn.getWidth(), layout.iconColumn.getHeight());
        // With radius 0.2 * min(20, 26) = 4, the pixel at x = 16 - 4 - 2 = 10 must not change when
        // the tick is added.
        EXPECT_EQ (withTick.getPixelAt (centre.x - (int) radius - 2, centre.y), without.getPixelAt (centre.x - (int) radius - 2, centre.y));

        // Everything right of the icon column is the same with and without the tick.
        for (int y = 0; y < ticked.height; ++y)
            for (int x = layout.iconColumn.getRight(); x < ticked.width; ++x)
                ASSERT_EQ (withTick.getPixelAt (x, y), without.getPixelAt (x, y)) << x << ", " << y;
    }
}

// With an item width of 240, the line runs from x 5 to 234, in the palette's separator colour
// (accent at brightness 0.4), and every other pixel stays fully transparent.
TEST_F (LookAndFeelTest, SeparatorIsOneLineAtTheMiddleRow)
{
    struct Case
    {
        int height, row;
    };

    // The row is round(h / 2 - 0.5), ties to even; 2 is the height JUCE gives separators.
    for (const auto c : { Case { 14, 6 }, Case { 12, 6 }, Case { 11, 5 }, Case { 2, 0 } })
    {
        Item item;
        item.separator = true;
        item.height = c.height;
        const auto image = item.draw (lookAndFeel);

        for (int y = 0; y < item.height; ++y)
            for (int x = 0; x < item.width; ++x)
            {
                const auto onLine = y == c.row && x >= 5 && x < item.width - 5;
                ASSERT_EQ (image.getPixelAt (x, y).getARGB(), onLine ? accent.withBrightness (0.4f).getARGB() : 0u)
                    << "height " << c.height << " at " << x << ", " << y;
            }
    }
}

TEST_F (LookAndFeelTest, TextAfterTheFirstAtSignIsASecondaryLabelAtTheRight)
{
    struct Case
    {
        const char* text;
        const char* main;
        const char* secondary;
    };

    // Only the first '@' splits the text; an empty part on either side draws no ink of its colour.
    const Case cases[] = {
        { "Name@Detail", "Name", "Detail" },
        { "@Detail", "", "Detail" },
        { "Left@Mid@Right", "Left", "Mid@Right" },
        { "Name@", "Name", "" },
        { "Plain", "Plain", "" },
    };

    for (const auto& c : cases)
    {
        const Item item { c.text };
        const auto image = item.draw (lookAndFeel);
        const Layout layout (item);
        const auto whole = image.getBounds();

        // The main label is searched in white right of the icon column, the secondary in dimLabel
        // across the whole item.
        const auto mainInk = findInk (image, whole.withTrimmedLeft (layout.iconColumn.getRight()), juce::Colours::white);
        const auto secondaryInk = findInk (image, whole, dimLabel);
        EXPECT_EQ (mainInk.left.has_value(), juce::String (c.main).isNotEmpty()) << c.text;
        EXPECT_EQ (secondaryInk.left.has_value(), juce::String (c.secondary).isNotEmpty()) << c.text;

        if (secondaryInk.left)
        {
            const auto width = layout.secondaryWidth (c.secondary);
            // The label is right-aligned, so its measured width puts its expected left edge at
            // labelRight minus that width.
            const auto start = (float) layout.labelRight - width;

            // Right-aligned at the label area's end, starting where its measured width says
            // (give or take the first glyph's side bearing).
            EXPECT_LE (*secondaryInk.right, layout.labelRight) << c.text;
            EXPECT_GE (*secondaryInk.left, (int) std::floor (start)) << c.text;
            // Up to 3 pixels of slack on the right, for the first glyph's side bearing.
            EXPECT_LE (*secondaryInk.left, (int) start + 3) << c.text;

            if (mainInk.right)
            {
                // The main label must end before the secondary label starts, so the two never
                // overlap.
                EXPECT_LT (*mainInk.right, (int) std::floor (start)) << c.text;
            }
        }
    }
}

TEST_F (LookAndFeelTest, HighlightedItemKeepsItsDimSecondaryLabel)
{
    Item item { "Name@Detail" };
    item.highlighted = true;
    const auto image = item.draw (lookAndFeel);
    const Layout layout (item);

    // Rounded up, so the box starts no earlier than the label, and it reaches labelRight
    // inclusive, hence the + 1 on the next line.
    const auto start = (int) std::ceil ((float) layout.labelRight - layout.secondaryWidth ("Detail"));
    const juce::Rectangle<int> secondaryArea (start, 1, layout.labelRight - start + 1, item.height - 2);

    // Over the white highlight the label's pixels lose saturation but keep the accent's hue.
    juce::Colour mostSaturated;

    for (int y = secondaryArea.getY(); y < secondaryArea.getBottom(); ++y)
        for (int x = secondaryArea.getX(); x < secondaryArea.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getSaturation() > mostSaturated.getSaturation())
                mostSaturated = c;

    EXPECT_GT (mostSaturated.getSaturation(), 0.3f);
    // The hue must stay within 0.02 of the accent's, so the label is drawn in the accent family,
    // not white or black.
    EXPECT_NEAR (mostSaturated.getHue(), accent.getHue(), 0.02f);
}

TEST_F (LookAndFeelTest, SubMenuArrowSitsAtTheRightInTheLabelColour)
{
    Item item { "Name" };
    item.subMenu = true;
    Item plain { "Name" };
    const auto withArrow = item.draw (lookAndFeel);
    const auto without = plain.draw (lookAndFeel);
    const Layout layout (item);

    // The arrow's height is 0.6 of the popup font's ascent, and it ends at labelRight + 3 = 234,
    // the item's right margin.
    const auto arrow = 0.6f * lookAndFeel.getPopupMenuFont().getAscent();
    const auto x0 = layout.labelRight + 3 - (int) arrow;
    const auto centreY = 1 + (item.height - 2) / 2;
    // The box is padded by 1 pixel on the left and 2 above and below the arrow, and is 0.6 of its
    // height wide plus 3.
    const juce::Rectangle<int> arrowBox (x0 - 1, centreY - (int) arrow / 2 - 2, (int) std::ceil (0.6f * arrow) + 3, (int) arrow + 4);

    const auto ink = findInk (withArrow, arrowBox, juce::Colours::white);
    ASSERT_TRUE (ink.left.has_value());
    EXPECT_EQ (ink.strayPixels, 0);
    // The ink must reach from within a pixel of x0 to within a pixel of its expected width, so the
    // arrow has its full size.
    EXPECT_LE (*ink.left, x0 + 1);
    EXPECT_GE (*ink.right, x0 + (int) (0.6f * arrow) - 1);
    EXPECT_FALSE (findInk (without, arrowBox, juce::Colours::white).left.has_value());

    // Nothing right of the arrow.
    EXPECT_FALSE (findInk (withArrow, arrowBox.withX (arrowBox.getRight()).withRight (item.width), juce::Colours::white).left.has_value());
}

TEST_F (LookAndFeelTest, ScaleOutsideItsRangeDrawsAsOne)
{
    // A tall item, where the scaled font height is not capped by the item's height.
    Item item { "Name@Detail" };
    // The font is found from the item height (58 / 1.3, about 44.6), so on a 60-high item a larger
    // scale can enlarge it, and a scale that was not ignored would show in the image.
    item.height = 60;

    // With no scale attribute at all the look-and-feel draws at 1; that image and tooltip are the
    // reference.
    host.state().attributes.removeProperty (la::State::Attributes::scale, nullptr);
    const auto atOne = item.draw (lookAndFeel);
    const auto tipAtOne = lookAndFeel.getTooltipBounds ("A tip", { 50, 50 }, { 0, 0, 1000, 800 });

    const auto sameImage = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    };

    // Zero, negative, NaN, infinite, huge, too small and non-numeric values must all read back as
    // 1 and draw exactly the reference.
    for (const auto& bad : { juce::var (0.0), juce::var (-1.0), juce::var (std::numeric_limits<double>::quiet_NaN()),
                             juce::var (std::numeric_limits<double>::infinity()), juce::var (1.0e9), juce::var (0.1), juce::var ("large") })
    {
        setScale (bad);
        EXPECT_EQ (lookAndFeel.scale(), 1.0f) << bad.toString();
        EXPECT_TRUE (sameImage (item.draw (lookAndFeel), atOne)) << bad.toString();
        EXPECT_EQ (lookAndFeel.getTooltipBounds ("A tip", { 50, 50 }, { 0, 0, 1000, 800 }), tipAtOne) << bad.toString();
    }

    // These values lie inside the accepted range, so each must be kept as given and change the
    // drawing.
    for (const auto good : { 0.25, 0.5, 2.0, 4.0 })
    {
        setScale (good);
        EXPECT_EQ (lookAndFeel.scale(), (float) good);
        EXPECT_FALSE (sameImage (item.draw (lookAndFeel), atOne)) << good;
    }
}

// With the standard height the font is already at the 20 cap at scale 1, so a larger scale must
// leave every pixel the same.
TEST_F (LookAndFeelTest, StandardItemFontIsTwentyHighAtAnyLargerScale)
{
    // With the standard item height of 28 the font is capped at 26 / 1.3 = 20.
    const Item item { "Name@Detail" };
    const auto atOne = item.draw (lookAndFeel);
    setScale (2.0);
    const auto atTwo = item.draw (lookAndFeel);

    for (int y = 0; y < item.height; ++y)
        for (int x = 0; x < item.width; ++x)
            ASSERT_EQ (atOne.getPixelAt (x, y), atTwo.getPixelAt (x, y)) << x << ", " << y;
}

/** The tooltip's expected size, laid out with the same JUCE calls at scale 1. */
juce::Point<int> tooltipSize (const juce::String& text)
{
    // Bold 26-point text, centred, wrapped by word, with line lengths balanced within 800 pixels.
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centred);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (text, juce::Font (26.0f, juce::Font::bold), juce::Colours::white);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (attributed, 800.0f);
    // 28 pixels are added across and 12 down for the box around the text, and the result is
    // truncated to whole pixels.
    return { (int) (layout.getWidth() + 28.0f), (int) (layout.getHeight() + 12.0f) };
}

TEST_F (LookAndFeelTest, TooltipOpensAwayFromThePointerInsideTheParent)
{
    // With this parent the centre is at (400, 250), and the pointer's side of that centre picks
    // the corner the tooltip opens from.
    const juce::Rectangle<int> parent (100, 50, 600, 400); // centre (400, 250)
    const auto size = tooltipSize ("Tip");

    struct Case
    {
        const char* name;
        juce::Point<int> pointer, expected;
    };

    // Left of centre the box starts 24 pixels right of the pointer; right of centre it ends 12
    // pixels left of it; above centre it starts 6 below; below centre it ends 6 above. A pointer
    // exactly at the centre counts as upper left.
    const Case cases[] = {
        { "upper left", { 200, 100 }, { 224, 106 } },
        { "upper right", { 600, 100 }, { 600 - size.x - 12, 106 } },
        { "lower left", { 200, 400 }, { 224, 400 - size.y - 6 } },
        { "lower right", { 600, 400 }, { 600 - size.x - 12, 400 - size.y - 6 } },
        { "centre counts as upper left", { 400, 250 }, { 424, 256 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lookAndFeel.getTooltipBounds ("Tip", c.pointer, parent), juce::Rectangle<int> (c.expected.x, c.expected.y, size.x, size.y)) << c.name;
}

TEST_F (LookAndFeelTest, TooltipIsMovedIntoItsParentAndCutToIt)
{
    const juce::String text = "A somewhat longer tip text";
    const auto size = tooltipSize (text);
    const juce::Rectangle<int> parent (100, 50, 600, 400);
    // A width over 312 makes the box, opening at 380 + 24 = 404, run past the parent's right edge
    // at 700; under 600 it still fits once moved back inside.
    ASSERT_GT (size.x, 300 + 12);
    ASSERT_LT (size.x, 600);

    // Opening right of a pointer left of the centre, it would cross the right edge.
    EXPECT_EQ (lookAndFeel.getTooltipBounds (text, { 380, 100 }, parent), juce::Rectangle<int> (700 - size.x, 106, size.x, size.y));
    // Opening left of a pointer right of the centre, it would cross the left edge.
    EXPECT_EQ (lookAndFeel.getTooltipBounds (text, { 420, 400 }, parent), juce::Rectangle<int> (100, 400 - size.y - 6, size.x, size.y));

    // Opening below a pointer above the centre, it would cross the bottom edge.
    const juce::Rectangle<int> low (0, 0, 800, 80);
    // Opening at 40 + 6, the box crosses this parent's bottom at 80, so it is moved up to end at
    // 80 while keeping x = 124.
    ASSERT_GT (40 + 6 + size.y, 80);
    EXPECT_EQ (lookAndFeel.getTooltipBounds (text, { 100, 40 }, low), juce::Rectangle<int> (124, 80 - size.y, size.x, size.y));

    // Larger than its parent, it is cut to it.
    const juce::Rectangle<int> tiny (10, 10, size.x / 2, size.y / 2);
    // Half the tooltip's size in each direction, so the box is cut to exactly the parent.
    EXPECT_EQ (lookAndFeel.getTooltipBounds (text, { 12, 12 }, tiny), tiny);
}

TEST_F (LookAndFeelTest, TooltipIsWhiteTextInASquareBlackBox)
{
    const auto size = tooltipSize ("Tip");
    juce::Image image (juce::Image::ARGB, size.x, size.y, true);
    juce::Graphics g (image);
    lookAndFeel.drawTooltip (g, "Tip", size.x, size.y);

    // Opaque black in all four corners: the box is square-cornered.
    for (const auto corner : { juce::Point<int> (0, 0), juce::Point<int> (size.x - 1, 0), juce::Point<int> (0, size.y - 1), juce::Point<int> (size.x - 1, size.y - 1) })
        EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getARGB(), 0xff000000u) << corner.toString();

    int brightest = 0;

    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Every pixel is opaque, and red equals blue in each, so only black, white and greys
            // between them are drawn.
            ASSERT_EQ (c.getAlpha(), 255);
            ASSERT_EQ (c.getRed(), c.getBlue()) << "grey only";
            brightest = juce::jmax (brightest, (int) c.getRed());
        }

    // At least one pixel reaches full 255, so the text is drawn in white.
    EXPECT_EQ (brightest, 255);
}

TEST_F (LookAndFeelTest, SlidersAreInvisibleButTakeTheMouse)
{
    for (const auto style : { juce::Slider::LinearHorizontal, juce::Slider::RotaryVerticalDrag })
    {
        juce::Slider slider (style, juce::Slider::NoTextBox);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.5);
        slider.setBounds (0, 0, 200, 40);

        // The base draws a track and thumb; this look-and-feel nothing at all.
        EXPECT_GT (paintedPixels (slider.createComponentSnapshot (slider.getLocalBounds())), 0);
        slider.setLookAndFeel (&lookAndFeel);
        EXPECT_EQ (paintedPixels (slider.createComponentSnapshot (slider.getLocalBounds())), 0);

        // A drag to the right (or up, for the rotary one) still moves it.
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        // A 90-pixel drag to the right for the linear slider and 80 pixels up for the rotary one,
        // both from the middle of the 200 x 40 bounds.
        const juce::Point<float> from (100.0f, 20.0f), to = style == juce::Slider::LinearHorizontal ? juce::Point<float> (190.0f, 20.0f) : juce::Point<float> (100.0f, -60.0f);
        const auto event = [&] (juce::Point<float> at, bool dragged) {
            // Events are built by hand and sent straight to the slider, with the press position
            // `from` as the mouse-down point for each.
            return juce::MouseEvent (source, at, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider, now, from, now, 1, dragged);
        };

        // The invisible slider must still claim a point inside its bounds, or real clicks would
        // pass through it.
        EXPECT_TRUE (slider.hitTest (100, 20));
        slider.mouseDown (event (from, false));
        slider.mouseDrag (event (to, true));
        slider.mouseUp (event (to, true));
        // From 0.5 the drag must carry the value above 0.7, so the slider still takes the mouse
        // without a drawn track or thumb.
        EXPECT_GT (slider.getValue(), 0.7) << style;

        // The slider is detached from the fixture's look-and-feel before it goes out of scope at
        // the end of the iteration.
        slider.setLookAndFeel (nullptr);
    }
}

} // namespace
