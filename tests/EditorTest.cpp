/*
 * Drives the plugin editor through a test host and checks its fixed 500 by 400 layout and the
 * accent each tape style gives both to the painted image and to the state's colour attribute. It
 * checks that host style changes reach the editor on the message loop and stop reaching it once
 * the editor closes. It also covers the speed link between the two reels, the value texts, bar
 * fill and hover brightness, the label giving way to the value, the toggles and style button, reel
 * rotation and an empty display. Hover is set directly through each control's animator progress,
 * not by moving a pointer. Checks read pixels of snapshots, parameter values and the gesture
 * events a HostRecorder collects.
 */
#include "EditorTestSupport.h"
#include "WidgetTestSupport.h"

#include "framework/style/Assets.h"
#include "product/editor/EditorControls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace orvane::test;
using Palette = la::style::LookAndFeel::Palette;

// Modifiers of a held left button, used for the press; the release passes empty modifiers, as a
// real release does.
const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };

juce::String colourAttribute (TestHost& host)
{
    // The accent is stored as an ARGB hex string, e.g. ffe65a00 for style A.
    return host.state().getAttribute (la::State::Attributes::colour).toString();
}

/** A click as the window delivers it: the press, on which the editor's buttons act. */
void press (la::ui::Button& button)
{
    // Both events land at the same point (4, 4) inside the button.
    button.mouseDown (makeMouseEvent (button, leftButton, { 4.0f, 4.0f }));
    button.mouseUp (makeMouseEvent (button, {}, { 4.0f, 4.0f }));
}

/** The hue of `colour` is the accent's and it is clearly lit: the accent, partly covering black. */
::testing::AssertionResult isAccentOnBlack (juce::Colour colour, juce::Colour accent)
{
    // Hue lies on a 0..1 circle, so the distance is the shorter way round; e.g. hues 0.99 and 0.01
    // are 0.02 apart, not 0.98.
    const auto hueDistance = std::abs (colour.getHue() - accent.getHue());

    // Antialiased edges blend the accent over black, which keeps the hue but lowers brightness, so
    // a close hue plus brightness above 0.3 counts as a match.
    if (juce::jmin (hueDistance, 1.0f - hueDistance) < 0.02f && colour.getBrightness() > 0.3f)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << colour.toString() << " is not " << accent.toString() << " on black";
}

// --- window ---

TEST (EditorWindow, LayoutAt500By400)
{
    TestHost host;
    auto& editor = openOrvaneEditor (host);

    struct Case
    {
        const char* name;
        juce::Component& widget;
        juce::Rectangle<int> bounds;
    };

    // The bottom row splits into bars 83 wide, with ghost at 78 and the mix bar's 7 pixels beside
    // it. Each dot is 8 pixels, set 2 in from its slider's corner; e.g. fuzzSmoothDot at 251 = 249
    // + 2. The sync button's bounds are relative to the length slider.
    const Case cases[] = {
        { "topBar", editor.topBar, { 0, 0, 500, 40 } },
        { "driveSlider", editor.driveSlider, { 0, 360, 83, 40 } },
        { "warbleSlider", editor.warbleSlider, { 83, 360, 83, 40 } },
        { "smearSlider", editor.smearSlider, { 166, 360, 83, 40 } },
        { "fuzzSlider", editor.fuzzSlider, { 249, 360, 83, 40 } },
        { "fuzzSmoothDot", editor.fuzzSmoothDot, { 251, 362, 8, 8 } },
        { "lengthSlider", editor.lengthSlider, { 332, 360, 83, 40 } },
        { "ghostSlider", editor.ghostSlider, { 415, 360, 78, 40 } },
        { "mixSlider", editor.mixSlider, { 493, 360, 7, 40 } },
        { "mixEnabledDot", editor.mixEnabledDot, { 417, 362, 8, 8 } },
        { "display", editor.display, { 77, 65, 346, 95 } },
        { "styleButton", editor.styleButton, { 28, 207, 41, 30 } },
        { "speedKnob0", editor.speedKnob0, { 109, 168, 64, 64 } },
        { "speedKnob1", editor.speedKnob1, { 327, 168, 64, 64 } },
        { "linkButton", editor.linkButton, { 235, 186, 28, 28 } },
        // the tempo-sync dot sits in the length slider's corner as the other dots do on theirs
        { "sync button", editor.lengthSlider.syncButton, { 2, 2, 8, 8 } },
    };

    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (500, 400));
    EXPECT_FALSE (editor.isResizable());

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.widget.getBounds(), c.bounds) << c.name;
        EXPECT_TRUE (c.widget.isVisible()) << c.name;
    }

    // The dots lie on top of their sliders, so they take the clicks there.
    EXPECT_GT (editor.getIndexOfChildComponent (&editor.fuzzSmoothDot), editor.getIndexOfChildComponent (&editor.fuzzSlider));
    // A higher child index is painted in front, so each dot receives the mouse over the slider
    // beneath it.
    EXPECT_GT (editor.getIndexOfChildComponent (&editor.mixEnabledDot), editor.getIndexOfChildComponent (&editor.ghostSlider));

    EXPECT_EQ (&editor.driveSlider.getLookAndFeel(), &editor.lookAndFeel);
    // A 16 ms interval gives about 60 ticks a second, on both the editor and the display.
    EXPECT_EQ (editor.getTimerInterval(), 16);
    EXPECT_EQ (editor.display.timer.getTimerInterval(), 16);
}

TEST (EditorWindow, AccentOfEachStyleFromTheFirstPaint)
{
    for (const auto& c : styleCases)
    {
        SCOPED_TRACE (c.letter);
        TestHost host;
        host.setParameter ("TapeStyle", (float) c.style);
        auto& editor = openOrvaneEditor (host);

        EXPECT_EQ (colourAttribute (host), c.attribute);

        const juce::Colour accent (c.accent);
        const auto image = snapshot (editor);
        EXPECT_TRUE (pixelIs (image, 30, 170, accent)) << "left end of the band";
        EXPECT_TRUE (pixelIs (image, 470, 230, accent)) << "right end of the band";
        EXPECT_TRUE (pixelIs (image, 250, 161, accent)) << "rim above the window";
        EXPECT_TRUE (pixelIs (image, 250, 238, accent)) << "rim below the window";
        EXPECT_TRUE (pixelIs (image, 200, 170, juce::Colours::black)) << "the window";
        EXPECT_TRUE (pixelIs (image, 30, 100, juce::Colours::black)) << "inside the panel";
        EXPECT_TRUE (pixelIs (image, 250, 350, juce::Colours::black)) << "below the panel";
        EXPECT_TRUE (pixelIs (image, 46, 60, accent)) << "the mark at the top left";
        // Outlines are antialiased, so they are checked for the accent's hue over black rather
        // than for an exact colour.
        EXPECT_TRUE (isAccentOnBlack (image.getPixelAt (20, 250), accent)) << "the panel's outline";
        EXPECT_TRUE (isAccentOnBlack (image.getPixelAt (250, 284), accent)) << "the tape's outline";
    }
}

TEST (EditorWindow, StyleChangesShowTheirAccentUntilTheEditorCloses)
{
    TestHost host;
    auto& editor = openOrvaneEditor (host);
    // Style A's accent is the default before any change.
    ASSERT_EQ (colourAttribute (host), "ffe65a00");

    // A host change on the message thread is acted on at the next tick.
    host.setParameter ("TapeStyle", (float) TapeProcessor::D);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return colourAttribute (host) == "ff5a00e6"; }));
    EXPECT_TRUE (pixelIs (snapshot (editor), 30, 170, juce::Colour (0xff5a00e6)));

    // A style value that is not a number shows style A.
    editor.parameterChanged ("TapeStyle", std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return colourAttribute (host) == "ffe65a00"; }));

    // Once the editor is closed, a style change must leave the attribute at A's value; the 80 ms
    // wait lets any pending tick run.
    host.closeEditor();
    host.setParameter ("TapeStyle", (float) TapeProcessor::C);
    runMessageLoopFor (80);
    EXPECT_EQ (colourAttribute (host), "ffe65a00") << "no listener is left behind";
}

TEST (EditorWindow, TheSecondReelLeadsTheFirstWhileLinked)
{
    struct Case
    {
        const char* name;
        bool linked;
        const char* changed;
        float speed0, speed1;
    };

    // both speeds start at 30
    const Case cases[] = {
        { "linked, second reel moved", true, "TapeSpeed1", 73.0f, 73.0f },
        { "linked, first reel moved", true, "TapeSpeed0", 73.0f, 30.0f },
        { "unlinked, second reel moved", false, "TapeSpeed1", 30.0f, 73.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestHost host;
        host.setParameter ("TapeSpeedLink", c.linked ? 1.0f : 0.0f);
        openOrvaneEditor (host);
        // Records the gesture events sent to TapeSpeed0 while the link moves the first reel.
        HostRecorder recorder (*host.state().parameters.getParameter ("TapeSpeed0"));

        host.setParameter (c.changed, 73.0f);

        // Only the linked case with the second reel moved changes TapeSpeed0, which the editor
        // does on a later tick, so that case waits for the change. The others wait a fixed 80 ms
        // and must then show no change.
        if (c.speed0 == 73.0f && juce::String (c.changed) == "TapeSpeed1")
            EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (host.getParameter ("TapeSpeed0") - 73.0f) < 1e-4f; }));
        else
            runMessageLoopFor (80);

        EXPECT_FLOAT_EQ (host.getParameter ("TapeSpeed0"), c.speed0);
        EXPECT_FLOAT_EQ (host.getParameter ("TapeSpeed1"), c.speed1);

        if (juce::String (c.changed) == "TapeSpeed1")
        {
            // Linked gives exactly one begin, value, end on TapeSpeed0; unlinked gives no events
            // there at all.
            const auto expected = c.linked ? std::vector<std::string> { "begin", "value", "end" } : std::vector<std::string> {};
            EXPECT_EQ (recorder.events, expected) << "the link moves the first reel as one gesture";
        }
    }
}

// --- controls ---

TEST (EditorControls, ValueTexts)
{
    struct Case
    {
        float value;
        const char* unit;
        bool synced;
        const char* text;
    };

    // One decimal with the unit appended, and -0.04 rounds to 0.0 without a minus sign. Synced
    // values choose a note length by index: 0 gives 1/16D, 8 gives 1/4 and 13 gives 2/1. Values 14
    // and -1 fall outside and give an empty text.
    const Case cases[] = {
        { 10.0f, "%", false, "10.0%" },
        { -60.0f, "dB", false, "-60.0dB" },
        { 40.0f, "ms", false, "40.0ms" },
        { -0.04f, "dB", false, "0.0dB" },
        { 0.0f, "%", false, "0.0%" },
        { 8.0f, "ms", true, "1/4" },
        { 0.0f, "ms", true, "1/16D" },
        { 13.0f, "ms", true, "2/1" },
        { 14.0f, "ms", true, "" },
        { -1.0f, "ms", true, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EditorControls::valueText (c.value, c.unit, c.synced), juce::String (c.text)) << c.value << " synced " << c.synced;
}

/** A bar slider painted alone, at hover `h`. */
juce::Image paintBar (la::ui::Slider& slider, float h)
{
    // Sets the hover progress directly before painting, so no pointer is needed.
    slider.animator.progress = h;
    return snapshot (slider);
}

TEST (EditorControls, BarsRiseFromTheBottomInTheAccentAndBrightenUnderThePointer)
{
    TestHost host;
    host.setParameter ("TapeStyle", (float) TapeProcessor::C);
    host.setParameter ("TapeDrive", 10.0f);
    host.setParameter ("TapeFuzz", -60.0f);
    host.setParameter ("DelayMixAmount", 50.0f);
    auto& editor = openOrvaneEditor (host);
    const juce::Colour accent (0xfffcbe03);

    struct Case
    {
        const char* name;
        la::ui::Slider& slider;
        int lastGroundRow, firstFullBarRow;
    };

    // drive 10 of 0..100 is 4 pixels of 40; fuzz -60 of -80..-12 is 20/68 x 40 = 11.8; mix 50 is 20
    const Case cases[] = {
        { "drive", editor.driveSlider, 35, 36 },
        { "fuzz", editor.fuzzSlider, 27, 29 },
        { "mix", editor.mixSlider, 19, 20 },
    };

    for (const auto& c : cases)
    {
        for (const auto h : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (std::string (c.name) + (h == 0.0f ? " at rest" : " hovered"));
            const auto image = paintBar (c.slider, h);
            // Ground brightness runs from 0.3 at rest to 0.5 hovered, and the fill from 0.5 to
            // 1.0.
            const auto ground = accent.withBrightness (0.3f + 0.2f * h);
            const auto fill = accent.withBrightness (0.5f + 0.5f * h);

            EXPECT_TRUE (pixelIs (image, 1, 0, ground));
            // The fill's top edge at 40 - 11.8 = 28.2 only partly covers row 28 for fuzz, so that
            // row is skipped between the ground and the full bar.
            EXPECT_TRUE (pixelIs (image, 1, c.lastGroundRow, ground));
            EXPECT_TRUE (pixelIs (image, 1, c.firstFullBarRow, fill));
            EXPECT_TRUE (pixelIs (image, 1, 39, fill));
        }
    }

    // The mix slider shows no text: hovered or not, only its ground and bar.
    for (const auto h : { 0.0f, 1.0f })
    {
        const auto image = paintBar (editor.mixSlider, h);

        // Every pixel of the 7-pixel mix bar is checked: rows above 20 must be ground, rows from
        // 20 down must be fill, and no text ink may appear.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_TRUE (pixelIs (image, x, y, y < 20 ? accent.withBrightness (0.3f + 0.2f * h) : accent.withBrightness (0.5f + 0.5f * h)));
    }
}

TEST (EditorControls, TheDelaysBarsAreVeiledWhileTheMixIsOff)
{
    TestHost host;
    host.setParameter ("DelayMixEnabled", 0.0f);
    auto& editor = openOrvaneEditor (host);
    const juce::Colour accent (0xffe65a00);
    // The 0.3-brightness ground with half-opaque black (alpha 0x80) laid over it.
    const auto veiledGround = accent.withBrightness (0.3f).overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 0x80));

    for (auto* slider : { &editor.lengthSlider.msSlider, &editor.ghostSlider, &editor.mixSlider })
        EXPECT_TRUE (pixelIs (paintBar (*slider, 0.0f), 1, 1, veiledGround)) << slider->getName();

    EXPECT_TRUE (pixelIs (paintBar (editor.driveSlider, 0.0f), 1, 1, accent.withBrightness (0.3f))) << "the tape's bars stay clear";
}

/** The box of the pixels of `image` darker than `ground`, which the bar only brightens: the
    ink of the black text. */
juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Colour ground)
{
    juce::Rectangle<int> box;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() < ground.getBrightness() - 0.05f)
                box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });

    return box;
}

/** Where text drawn centred in `area` puts ink, laid out with the same JUCE calls as drawText. */
juce::Rectangle<float> expectedInk (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area)
{
    juce::GlyphArrangement arrangement;
    // Curtailed to the area's width with an ellipsis, then centred in the area, the same steps
    // drawText takes; the path bounds are the glyph outlines, not the advance boxes.
    arrangement.addCurtailedLineOfText (font, text, 0.0f, 0.0f, area.getWidth(), true);
    arrangement.justifyGlyphs (0, arrangement.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Justification::centred);
    juce::Path path;
    arrangement.createPath (path);
    return path.getBounds();
}

TEST (EditorControls, TheLabelGivesWayToTheValueUnderThePointer)
{
    TestHost host;
    host.setParameter ("TapeDrive", 10.0f);
    host.setParameter ("TapeFuzz", -60.0f);
    host.setParameter ("DelayTimeSync", 1.0f);
    host.setParameter ("DelayTimeBt", 8.0f);
    auto& editor = openOrvaneEditor (host);
    const auto font = la::assets::fonts::Montserrat::Bold().withHeight (20.0f);
    const juce::Colour accent (0xffe65a00);

    struct Case
    {
        const char* name;
        la::ui::Slider& slider;
        float h;
        const char* text;
        float textAreaWidth;
    };

    // 85 is the ghost slider's 78 plus the mix slider's 7.
    const Case cases[] = {
        { "drive at rest", editor.driveSlider, 0.0f, "Drive", 83.0f },
        { "drive hovered", editor.driveSlider, 1.0f, "10.0%", 83.0f },
        { "fuzz hovered", editor.fuzzSlider, 1.0f, "-60.0dB", 83.0f },
        { "synced length hovered", editor.lengthSlider.beatSlider, 1.0f, "1/4", 83.0f },
        // centred over the ghost slider and the mix slider next to it
        { "ghost at rest", editor.ghostSlider, 0.0f, "Ghost", 85.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = paintBar (c.slider, c.h);
        const auto ink = inkBounds (image, accent.withBrightness (0.3f + 0.2f * c.h));
        // Clipped to the image, since a label can run past the slider's edges.
        const auto expected = expectedInk (c.text, font, { c.textAreaWidth, (float) image.getHeight() }).getIntersection (image.getBounds().toFloat());

        ASSERT_FALSE (ink.isEmpty());
        // Each edge may be off by up to one pixel, allowing for antialiasing and rounding to whole
        // pixels.
        EXPECT_NEAR ((float) ink.getX(), expected.getX(), 1.0f);
        EXPECT_NEAR ((float) ink.getRight(), expected.getRight(), 1.0f);
        EXPECT_NEAR ((float) ink.getY(), expected.getY(), 1.0f);
        EXPECT_NEAR ((float) ink.getBottom(), expected.getBottom(), 1.0f);
    }
}

TEST (EditorControls, TogglesClickedTwiceBeforeAnyAudioBlockSwitchOnThenOff)
{
    struct Case
    {
        const char* name;
        const char* parameter;
        // A plain function pointer picks the button from each newly opened editor, since the
        // editor does not exist when the cases are built.
        la::ui::Button& (*button) (OrvaneAudioProcessorEditor&);
        bool inkWhenOn;
    };

    // The fuzz dot is black while smoothing is on, the mix dot while the mix is off.
    const Case cases[] = {
        { "fuzz dot", "TapeFuzzSmooth", [] (OrvaneAudioProcessorEditor& e) -> la::ui::Button& { return e.fuzzSmoothDot; }, true },
        { "mix dot", "DelayMixEnabled", [] (OrvaneAudioProcessorEditor& e) -> la::ui::Button& { return e.mixEnabledDot; }, false },
        { "link", "TapeSpeedLink", [] (OrvaneAudioProcessorEditor& e) -> la::ui::Button& { return e.linkButton; }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestHost host; // never prepared: no block has refreshed the views' cached values
        host.setParameter (c.parameter, 0.0f);
        auto& editor = openOrvaneEditor (host);
        auto& button = c.button (editor);
        HostRecorder recorder (*host.state().parameters.getParameter (c.parameter));
        const juce::Colour accent (0xffe65a00);

        // The most opaque pixel of the button: its dot or its letter at rest.
        const auto drawnColour = [&] {
            const auto image = snapshot (button);
            auto strongest = juce::Colours::transparentBlack;

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                        strongest = image.getPixelAt (x, y);

            return strongest;
        };

        const auto colourOf = [&] (bool on) {
            // The link button shows the accent when on and the palette's unlit colour when off,
            // never black ink.
            if (juce::String (c.parameter) == "TapeSpeedLink")
                return on ? accent : Palette::unlit();

            return on == c.inkWhenOn ? juce::Colours::black : accent;
        };

        EXPECT_TRUE (sameColour (drawnColour(), colourOf (false)));

        // The press must set the parameter at once and redraw from it, without waiting for an
        // audio block.
        press (button);
        EXPECT_EQ (host.getParameter (c.parameter), 1.0f) << "first click";
        EXPECT_TRUE (sameColour (drawnColour(), colourOf (true))) << "the drawing follows at once";

        press (button);
        EXPECT_EQ (host.getParameter (c.parameter), 0.0f) << "second click";
        EXPECT_TRUE (sameColour (drawnColour(), colourOf (false)));

        // Each press is a complete gesture of its own, so two presses give two begin, value, end
        // runs.
        EXPECT_EQ (recorder.events, (std::vector<std::string> { "begin", "value", "end", "begin", "value", "end" }));
    }
}

TEST (EditorControls, TheStyleButtonCyclesThroughTheStylesAndShowsTheAccentAtOnce)
{
    TestHost host;
    auto& editor = openOrvaneEditor (host);

    // from A: B, C, D and round to A again
    for (const auto& next : { styleCases[1], styleCases[2], styleCases[3], styleCases[0] })
    {
        press (editor.styleButton);
        EXPECT_EQ (host.getParameter ("TapeStyle"), (float) next.style) << next.letter;
        EXPECT_EQ (colourAttribute (host), next.attribute) << next.letter;
        // The processor's own style value must agree as well, not only the host parameter and the
        // colour attribute.
        EXPECT_EQ (EditorControls::styleLetter (TapeProcessor::styleOf (orvaneOf (host).tape.params.style)), next.letter);
    }
}

TEST (EditorControls, ReelsTurnByTheirSpeedAtEachPaint)
{
    TestHost host;
    host.setParameter ("TapeSpeed0", 50.0f);
    host.setParameter ("TapeSpeed1", 100.0f);
    auto& editor = openOrvaneEditor (host);

    // linked: the second reel turns with the first, whatever its own speed
    for (int paint = 0; paint < 10; ++paint)
    {
        snapshot (editor.speedKnob0);
        snapshot (editor.speedKnob1);
    }

    // Each paint turns the first reel by 0.01 times speed / 100, so ten paints at speed 50 give 10
    // × 0.005 = 0.05 of a turn.
    EXPECT_NEAR (editor.reelPhase[0], 10 * 0.01f * 0.5f, 1e-5f);
    EXPECT_EQ (editor.reelPhase[1], editor.reelPhase[0]);

    // unlinked: its own 0.01 turn per paint at full speed, kept below one turn
    host.setParameter ("TapeSpeedLink", 0.0f);

    // 150 paints at speed 100 add 1.5 turns to the 0.05 it already has; keeping only the fraction
    // below one turn leaves 0.55.
    for (int paint = 0; paint < 150; ++paint)
        snapshot (editor.speedKnob1);

    EXPECT_NEAR (editor.reelPhase[1], 0.05f + 0.5f, 1e-4f);
    EXPECT_NEAR (editor.reelPhase[0], 0.05f, 1e-5f) << "the first reel turns only when it is painted";
}

TEST (EditorControls, AStoppedReelStandsStillAndTurnsClockwise)
{
    TestHost host;
    host.setParameter ("TapeSpeed0", 0.0f);
    auto& editor = openOrvaneEditor (host);
    const juce::Colour accent (0xffe65a00);

    struct Case
    {
        float phase;
        juce::Point<int> spoke, gap;
    };

    // Spokes every sixth of a turn; a quarter turn moves the one on the right down to the bottom.
    const Case cases[] = {
        { 0.0f, { 59, 32 }, { 32, 59 } },
        { 0.25f, { 32, 59 }, { 59, 32 } },
    };

    for (const auto& c : cases)
    {
        // At speed 0 the paint must leave a phase set directly unchanged, so the phase alone
        // decides the drawn angle.
        editor.reelPhase[0] = c.phase;
        const auto image = snapshot (editor.speedKnob0);

        EXPECT_EQ (editor.reelPhase[0], c.phase);
        // The knob is 64 pixels, so (32, 32) is near its centre and each probe point lies 27
        // pixels out from it, to the right or below.
        EXPECT_TRUE (pixelIs (image, c.spoke.x, c.spoke.y, accent)) << "phase " << c.phase;
        EXPECT_EQ (image.getPixelAt (c.gap.x, c.gap.y).getAlpha(), 0) << "phase " << c.phase;
    }
}

// --- display ---

TEST (EditorDisplay, NothingIsDrawnBeforeASpectrumArrives)
{
    TestHost host;
    auto& editor = openOrvaneEditor (host);
    const auto image = snapshot (editor.display);

    // The check covers every pixel of the display's 346 by 95 area, and each must be fully
    // transparent.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

} // namespace
