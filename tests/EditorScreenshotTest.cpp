// Renders the whole editor for each tape style, with a sine playing, into PNG files in the build
// folder (screenshots/editor-style-A.png ...) for people to look at, and checks the accent at a few
// points of the background that no text or control covers.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace orvane::test;

TEST (EditorScreenshots, EachStyleWithALiveSpectrum)
{
    const juce::File folder (ORVANE_SCREENSHOT_DIR);
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& c : styleCases)
    {
        SCOPED_TRACE (c.letter);
        TestHost host;
        host.prepare (48000.0, 512);
        host.setParameter ("TapeStyle", (float) c.style);
        auto& editor = openOrvaneEditor (host);

        const auto image = paintWithLiveSpectrum (host, editor, 48000.0, 512);
        ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (500, 400));

        const auto file = folder.getChildFile ("editor-style-" + juce::String (c.letter) + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));

        const juce::Colour accent (c.accent);
        EXPECT_TRUE (pixelIs (image, 30, 170, accent)) << "left end of the band";
        EXPECT_TRUE (pixelIs (image, 470, 200, accent)) << "right end of the band";
        EXPECT_TRUE (pixelIs (image, 250, 161, accent)) << "rim of the band above the window";
        EXPECT_TRUE (pixelIs (image, 200, 170, juce::Colours::black)) << "the window between the reels";
        EXPECT_TRUE (pixelIs (image, 2, 370, accent.withBrightness (0.3f))) << "ground of the drive bar";
        EXPECT_TRUE (pixelIs (image, 2, 398, accent.withBrightness (0.5f))) << "the drive bar";

        // The display draws on the editor's black: whatever is lit there is the curve, in the
        // accent's opposite hue, its thin lines fully covering some pixels.
        const auto curve = accent.withRotatedHue (0.5f).withBrightness (1.0f);
        int litPixels = 0, fullPixels = 0;

        for (int y = 65; y < 160; ++y)
        {
            for (int x = 77; x < 423; ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                litPixels += pixel.getBrightness() > 0.2f ? 1 : 0;
                fullPixels += sameColour (pixel, curve, 8) ? 1 : 0;
            }
        }

        EXPECT_GT (litPixels, 200) << "the curve of the spectrum";
        EXPECT_GT (fullPixels, 10) << "drawn in the accent's opposite hue";
    }
}

TEST (EditorScreenshots, EveryControlUnderThePointer)
{
    // Not a state the pointer can make (it rests on one control at a time), but one picture of
    // every value text and lit control.
    TestHost host;
    host.setParameter ("TapeSpeedLink", 0.0f);
    host.setParameter ("TapeSpeed1", 75.0f);
    auto& editor = openOrvaneEditor (host);

    for (auto* slider : { &editor.driveSlider, &editor.warbleSlider, &editor.smearSlider, &editor.fuzzSlider, &editor.lengthSlider.msSlider,
                          &editor.ghostSlider, &editor.mixSlider, &editor.speedKnob0, &editor.speedKnob1 })
        slider->animator.progress = 1.0f;

    for (auto* button : { &editor.fuzzSmoothDot, &editor.mixEnabledDot, &editor.linkButton, &editor.styleButton })
        button->animator.progress = 1.0f;

    const auto image = snapshot (editor);
    const auto file = juce::File (ORVANE_SCREENSHOT_DIR).getChildFile ("editor-hovered.png");
    ASSERT_TRUE (juce::File (ORVANE_SCREENSHOT_DIR).createDirectory());
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));

    const juce::Colour accent (0xffe65a00);
    EXPECT_TRUE (pixelIs (image, 2, 370, accent.withBrightness (0.5f))) << "the lit ground of the drive bar";
    EXPECT_TRUE (pixelIs (image, 254, 366, juce::Colours::white)) << "the fuzz dot lit white";
}

} // namespace
