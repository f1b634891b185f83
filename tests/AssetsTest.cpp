/*
 * Checks the shared style assets and how the web service builds its address. The font and icon
 * getters return references to objects made on first use. The tests compare those objects'
 * addresses and madeCount across several hosts and look and feels, which shows that nothing is
 * remade. Icons are drawn into cleared ARGB images through the same centred fit the painters use,
 * and pixels are read back at view-box points. The address test changes a process-wide base and
 * puts it back at the end.
 */
#include "TestHost.h"

#include "framework/WebService.h"
#include "framework/style/Assets.h"
#include "framework/style/LookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using orvane::test::TestHost;
namespace Montserrat = la::assets::fonts::Montserrat;

// Pointers, not copies, so comparing two of these vectors shows that the getters hand back the
// very same objects each time.
const std::vector<const juce::Font*> allFonts()
{
    return { &Montserrat::Light(), &Montserrat::Regular(), &Montserrat::SemiBold(), &Montserrat::Bold(), &Montserrat::ExtraBold() };
}

const std::vector<const juce::Drawable*> allIcons()
{
    namespace svgs = la::assets::svgs;
    return { &svgs::logo(), &svgs::previous(), &svgs::random(), &svgs::next() };
}

/** What an editor does with the assets: menu items in both fonts, and every icon drawn. */
void useLikeAnEditor (la::style::LookAndFeel& lookAndFeel)
{
    // A cleared 240 by 60 image: the menu item takes the top 28 rows, and the icons and text take
    // the row from y 30.
    juce::Image image (juce::Image::ARGB, 240, 60, true);
    juce::Graphics g (image);
    // Drawn as an active, ticked, unhighlighted item with no submenu, shortcut text, icon or text
    // colour.
    lookAndFeel.drawPopupMenuItem (g, { 0, 0, 240, 28 }, false, true, false, true, false, "Name@Detail", {}, nullptr, nullptr);

    for (const auto* icon : allIcons())
        icon->drawWithin (g, { 0.0f, 30.0f, 30.0f, 30.0f }, juce::RectanglePlacement::centred, 1.0f);

    for (const auto* font : allFonts())
    {
        // withHeight returns a changed copy, so the shared font keeps its own height; the last
        // check of the first test relies on this.
        g.setFont (font->withHeight (16.0f));
        g.drawText ("Text", 40, 30, 100, 30, juce::Justification::centredLeft);
    }
}

TEST (Assets, EveryFontAndIconIsMadeOnceForAllEditors)
{
    // Whatever ran before, asking for everything leaves each made exactly once.
    const auto fonts = allFonts();
    const auto icons = allIcons();
    // Nine is five fonts plus four icons. The count holds whether or not earlier tests already
    // made the assets, because the two calls above make any that are missing.
    EXPECT_EQ (la::assets::madeCount(), 9);

    // The typeface pointers are kept so the check after drawing can show that the fonts still
    // share the typefaces they began with.
    std::vector<juce::Typeface*> typefaces;

    for (const auto* font : fonts)
        typefaces.push_back (font->getTypefacePtr().get());

    const auto regularHeight = Montserrat::Regular().getHeight();

    // Two instances with an editor's worth of drawing each, one after the other and side by side.
    for (int round = 0; round < 2; ++round)
    {
        // Fresh hosts each round. Both look and feels exist at once, so their lifetimes overlap
        // while they draw.
        TestHost first, second;
        la::style::LookAndFeel a (first.state()), b (second.state());
        useLikeAnEditor (a);
        useLikeAnEditor (b);
    }

    EXPECT_EQ (la::assets::madeCount(), 9);
    EXPECT_EQ (allFonts(), fonts);
    EXPECT_EQ (allIcons(), icons);

    for (size_t i = 0; i < fonts.size(); ++i)
        EXPECT_EQ (fonts[i]->getTypefacePtr().get(), typefaces[i]) << i;

    // Drawing sets heights on copies only.
    EXPECT_EQ (Montserrat::Regular().getHeight(), regularHeight);
}

TEST (Assets, FontsAreTheEmbeddedMontserratStyles)
{
    std::set<juce::Typeface*> distinct;

    for (const auto* font : allFonts())
    {
        // Held as the smart pointer while in use, so the typeface stays alive for the name check
        // and the insert.
        const auto typeface = font->getTypefacePtr();
        EXPECT_TRUE (typeface->getName().startsWith ("Montserrat")) << typeface->getName();
        distinct.insert (typeface.get());
    }

    // Five distinct typefaces, so no two styles resolve to the same face.
    EXPECT_EQ (distinct.size(), 5u);
    EXPECT_EQ (Montserrat::Regular().getTypefaceName(), "Montserrat");
    EXPECT_EQ (Montserrat::Regular().getTypefaceStyle(), "Regular");

    // Heavier styles draw wider text.
    const auto width = [] (const juce::Font& f) { return f.withHeight (20.0f).getStringWidthFloat ("Orvane"); };
    EXPECT_LT (width (Montserrat::Light()), width (Montserrat::Regular()));
    EXPECT_LT (width (Montserrat::Regular()), width (Montserrat::ExtraBold()));
}

TEST (Assets, ButtonIconsAreWhiteStrokesWhereTheyBelong)
{
    struct Case
    {
        const char* name;
        const juce::Drawable& icon;
        // onStroke points must come out opaque white (ARGB 0xffffffff), and clear points fully
        // transparent.
        std::vector<juce::Point<float>> onStroke, clear; // in view-box units
    };

    const Case cases[] = {
        { "previous", la::assets::svgs::previous(), { { 8.561f, 19.394f }, { 19.394f, 8.561f }, { 19.394f, 30.227f }, { 14.0f, 13.955f } }, { { 19.394f, 19.394f }, { 12.0f, 19.394f } } },
        { "next", la::assets::svgs::next(), { { 19.394f, 19.394f }, { 8.561f, 8.561f }, { 8.561f, 30.227f }, { 14.0f, 13.955f } }, { { 8.561f, 19.394f }, { 16.0f, 19.394f } } },
        { "random", la::assets::svgs::random(), { { 10.75f, 0.75f }, { 0.75f, 10.75f }, { 3.75f, 5.75f }, { 8.75f, 10.75f }, { 17.75f, 15.75f } }, { { 10.75f, 10.75f }, { 5.75f, 5.75f }, { 15.75f, 3.0f } } },
    };

    for (const auto& c : cases)
    {
        // Drawn large, fitted and centred as the painters draw it; view-box points map through the
        // same fit.
        juce::Image image (juce::Image::ARGB, 300, 300, true);
        juce::Graphics g (image);
        const auto area = image.getBounds().toFloat();
        c.icon.drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
        // Recomputes the transform drawWithin applies for a centred fit of the drawable's bounds
        // into the image, so view-box points land on the pixels they were drawn to.
        const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::centred).getTransformToFit (c.icon.getDrawableBounds(), area);

        const auto pixelAt = [&] (juce::Point<float> p) {
            const auto q = p.transformedBy (fit);
            // Truncating to int picks the pixel that contains the mapped point.
            return image.getPixelAt ((int) q.x, (int) q.y);
        };

        for (const auto p : c.onStroke)
            EXPECT_EQ (pixelAt (p).getARGB(), 0xffffffffu) << c.name << " at " << p.toString();

        for (const auto p : c.clear)
            EXPECT_EQ (pixelAt (p).getAlpha(), 0) << c.name << " at " << p.toString();
    }
}

TEST (Assets, LogoIsASquareBlackAndWhiteMark)
{
    const auto& logo = la::assets::svgs::logo();
    const auto bounds = logo.getDrawableBounds();
    // With square bounds, a centred fit into 72 by 72 fills the whole image with no empty bands.
    EXPECT_FLOAT_EQ (bounds.getWidth(), bounds.getHeight());

    juce::Image image (juce::Image::ARGB, 72, 72, true);
    juce::Graphics g (image);
    logo.drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);

    int black = 0, white = 0;

    // Inside its edge pixels, which are antialiased.
    for (int y = 1; y < 71; ++y)
        for (int x = 1; x < 71; ++x)
        {
            // Only the inner 70 by 70 pixels are read. ASSERT stops at the first pixel that fails
            // rather than reporting every one.
            const auto c = image.getPixelAt (x, y);
            ASSERT_EQ (c.getAlpha(), 255) << "the mark fills its square";
            ASSERT_TRUE (c.getRed() == c.getGreen() && c.getGreen() == c.getBlue()) << "black, white and their blends only";
            // Only pure black and pure white are counted. Grey blends pass the check above but
            // count as neither.
            black += c.getRed() == 0 ? 1 : 0;
            white += c.getRed() == 255 ? 1 : 0;
        }

    EXPECT_GT (black, 0);
    EXPECT_GT (white, 0);
}

TEST (WebService, ProductVersionFollowsTheBaseWithOneSlash)
{
    // The base is process-wide, so it is saved here and restored at the end for tests that run
    // later.
    const auto previous = la::api::url();

    la::api::setUrl ("https://service.example/api/");
    // A trailing slash on the base is dropped, so joining adds exactly one.
    EXPECT_EQ (la::api::url(), "https://service.example/api");
    EXPECT_EQ (la::api::product_version(), "https://service.example/api/product_version");

    la::api::setUrl ("http://127.0.0.1:8080");
    EXPECT_EQ (la::api::product_version(), "http://127.0.0.1:8080/product_version");

    // No base, no address: nothing is ever asked.
    la::api::setUrl ({});
    // An empty base gives an empty address rather than a bare path.
    EXPECT_TRUE (la::api::product_version().isEmpty());

    la::api::setUrl (previous);
}

} // namespace
