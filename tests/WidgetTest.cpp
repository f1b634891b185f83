/*
 * Exercises the framework's widgets against a TestHost that holds the product processor and its
 * parameter state: the hover fade of the Animator, the Button's press and release dispatch, paint
 * functions, parameter slider gestures and value mapping, gesture writes with modulation, the
 * tempo-sync slider and the widget sub-trees left in the host state. Widgets are built on
 * host.state() and on the processor's parameter views. Input reaches them either by calling
 * handlers with makeMouseEvent or through a DesktopWindow peer, which lets JUCE route the events.
 * HostRecorder listens on the host-side parameter and logs begin, value and end in order. The
 * message loop runs only where a test calls runMessageLoopFor or runMessageLoopUntil, so timers
 * and asynchronous updates fire nowhere else.
 */
#include "MessageLoop.h"
#include "TestHost.h"
#include "WidgetTestSupport.h"

#include "framework/ui/Animator.h"
#include "framework/ui/BPMSyncedSlider.h"
#include "framework/ui/Button.h"
#include "framework/ui/Component.h"
#include "framework/ui/Slider.h"
#include "product/OrvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
using orvane::test::DesktopWindow;
using orvane::test::HostRecorder;
using orvane::test::makeMouseEvent;
using orvane::test::runMessageLoopFor;
using orvane::test::runMessageLoopUntil;
using orvane::test::TestHost;
using SyncedSlider = la::ui::BPMSyncedSlider<la::ui::Slider, la::TimeParameter>;

// Plain moves use noButton so they count as hover rather than drag; the left and right sets make
// presses.
const juce::ModifierKeys noButton {};
const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

// The static_cast is only sound for hosts whose processor is an OrvaneAudioProcessor, so the
// SkewedProcessor host is never passed here.
OrvaneAudioProcessor& orvane (TestHost& host)
{
    return static_cast<OrvaneAudioProcessor&> (host.processor());
}

// Returns the host-facing parameter, the object that HostRecorder listens on and that
// setValueNotifyingHost drives with a normalised value.
juce::RangedAudioParameter& hostParameter (TestHost& host, const juce::String& id)
{
    return *host.state().parameters.getParameter (id);
}

// At scale 1.0 over the local bounds, pixel coordinates in the image equal the component's own
// coordinates.
juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

// Every pixel is visited; a 0 by 0 image has none and so counts as transparent.
bool isFullyTransparent (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

// --- hover fade ---

TEST (AnimatorFade, FixedStepsUpAndDownAndTheTimerStopsAtZero)
{
    // riseTicks and fallTicks are the 16 ms steps a fade needs: 60/16 = 3.75 rounds up to 4,
    // 150/16 = 9.375 to 10 and 100/16 = 6.25 to 7.
    struct Case
    {
        const char* name;
        bool widgetTiming;
        float riseMs, fallMs;
        int riseTicks, fallTicks;
    };

    // 16 ms ticks: 16/60 up and 16/150 down for the editor's widgets, 16/100 both ways by default
    const Case cases[] = {
        { "widget timing", true, 60.0f, 150.0f, 4, 10 },
        { "defaults", false, 100.0f, 100.0f, 7, 7 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The owner is never put on the desktop, so the animator is driven only by the calls made
        // here.
        juce::Component owner;
        la::Animator animator;
        animator.setComponent (owner);
        animator.enabled = true;

        if (c.widgetTiming)
            la::enableWidgetFade (animator);

        animator.mouseEnter (makeMouseEvent (owner, noButton));
        // Both timings expect a 16 ms interval, the tick size the progress expectations below are
        // built on.
        ASSERT_TRUE (animator.isTimerRunning());
        EXPECT_EQ (animator.getTimerInterval(), 16);

        // The ticks are driven here; the message loop never runs, so the real timer stays quiet.
        for (int tick = 1; tick <= c.riseTicks; ++tick)
        {
            // Each rising step adds 16/riseMs; with widget timing tick 3 gives 48/60 = 0.8 and
            // tick 4 would give 1.067.
            animator.step (true);

            if (tick < c.riseTicks)
            {
                EXPECT_NEAR (animator.progress, (float) tick * 16.0f / c.riseMs, 1e-5f) << "tick " << tick;
            }
        }

        EXPECT_EQ (animator.progress, 1.0f) << "the overshooting step is clamped";

        // Extra rising steps at full progress must neither move the value nor stop the timer.
        for (int rest = 0; rest < 3; ++rest)
            animator.step (true);

        EXPECT_EQ (animator.progress, 1.0f);
        EXPECT_TRUE (animator.isTimerRunning()) << "the fade keeps ticking while the pointer rests";

        for (int tick = 1; tick <= c.fallTicks; ++tick)
        {
            // Each falling step takes 16/fallMs away; with the defaults tick 6 leaves 1 - 96/100 =
            // 0.04 and tick 7 would reach -0.12.
            animator.step (false);

            if (tick < c.fallTicks)
            {
                EXPECT_NEAR (animator.progress, 1.0f - (float) tick * 16.0f / c.fallMs, 1e-5f) << "tick " << tick;
                EXPECT_TRUE (animator.isTimerRunning()) << "tick " << tick;
            }
        }

        EXPECT_EQ (animator.progress, 0.0f) << "the overshooting step is clamped";
        // Only a fall that lands on 0 stops the timer, unlike the rise, which keeps it running at
        // 1.
        EXPECT_FALSE (animator.isTimerRunning()) << "a fade-out that reaches 0 stops the timer";
    }
}

TEST (AnimatorFade, TheWidgetsShareOneTiming)
{
    la::Animator animator;
    // enableWidgetFade also switches enabled on, which is why the hover test below overrides
    // enabled only after calling it.
    la::enableWidgetFade (animator);
    EXPECT_EQ (animator.rateHz, 60.0f);
    EXPECT_EQ (animator.riseMs, 60.0f);
    EXPECT_EQ (animator.fallMs, 150.0f);
    EXPECT_TRUE (animator.enabled);
}

TEST (AnimatorHover, FadesInAndOutUnderTheSystemPointer)
{
    for (const bool enabled : { true, false })
    {
        SCOPED_TRACE (enabled ? "enabled" : "disabled");
        la::ui::Button button;
        la::enableWidgetFade (button.animator);
        button.animator.enabled = enabled;
        DesktopWindow window (button, { 100, 100, 80, 40 });
        // The pointer starts outside the window so that the next move is a real enter.
        window.pointerTo ({ -40, 20 });

        window.pointerTo ({ 40, 20 });
        EXPECT_EQ (button.buttonState, la::ui::Button::over);

        if (! enabled)
        {
            // With the fade disabled, 100 ms of real timer time must start no timer and leave
            // progress at 0.
            runMessageLoopFor (100);
            EXPECT_FALSE (button.animator.isTimerRunning());
            EXPECT_EQ (button.animator.progress, 0.0f);
            continue;
        }

        // Here the real timer drives the fade, so the loop runs until progress reaches 1 or the
        // wait gives up.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return button.animator.progress == 1.0f; }));
        EXPECT_TRUE (button.animator.isTimerRunning());

        window.pointerTo ({ -40, 20 });
        EXPECT_TRUE (runMessageLoopUntil ([&] { return ! button.animator.isTimerRunning(); }));
        EXPECT_EQ (button.animator.progress, 0.0f);
    }
}

TEST (AnimatorHover, DragsKeepTheirOwnWidgetAndIgnoreOthers)
{
    juce::Component window, other;
    la::ui::Button widget;
    window.addAndMakeVisible (widget);
    window.addAndMakeVisible (other);
    widget.setBounds (0, 0, 100, 100);
    other.setBounds (200, 0, 100, 100);
    DesktopWindow desktop (window, { 100, 300, 300, 100 });

    struct Step
    {
        const char* what;
        juce::Point<int> position;
        juce::ModifierKeys buttons;
        bool hovered;
    };

    // While a button is held, hover stays with the component the press began on: a drag out of the
    // widget keeps it hovered, and a drag that started on the other component never hovers it.
    // Only the release over the widget hovers it again.
    const Step steps[] = {
        { "over the widget", { 50, 50 }, noButton, true },
        { "beside it", { 150, 50 }, noButton, false },
        { "pressed on the widget", { 50, 50 }, leftButton, true },
        { "dragged out of it", { 150, 50 }, leftButton, true },
        { "released outside", { 150, 50 }, noButton, false },
        { "pressed on another component", { 250, 50 }, leftButton, false },
        { "dragged over the widget", { 50, 50 }, leftButton, false },
        { "released over the widget", { 50, 50 }, noButton, true },
    };

    for (const auto& step : steps)
    {
        // Going through the peer lets JUCE's mouse source choose which component receives each
        // event.
        desktop.pointerTo (step.position, step.buttons);
        EXPECT_EQ (widget.animator.isOwnerHovered(), step.hovered) << step.what;
    }
}

// --- button ---

TEST (ButtonDispatch, PressAndReleaseTable)
{
    struct Case
    {
        const char* name;
        bool triggerOnMouseDown;
        juce::ModifierKeys press;
        bool withPopupFunction;
        int clicksAtPress, popupsAtPress, clicksAtRelease, popupsAtRelease;
    };

    const auto ctrlLeft = leftButton.withFlags (juce::ModifierKeys::ctrlModifier);

    // triggerOnMouseDown picks the moment of dispatch; the right button goes only to onPopupClick
    // and does nothing when none is installed.
    const Case cases[] = {
        { "left press", true, leftButton, true, 1, 0, 0, 0 },
        { "right press", true, rightButton, true, 0, 1, 0, 0 },
        { "right press without popup function", true, rightButton, false, 0, 0, 0, 0 },
        // ctrl-click is the popup click of macOS only; here it stays a click
        { "ctrl with the left button", true, ctrlLeft, true, 1, 0, 0, 0 },
        { "left, on release", false, leftButton, true, 0, 0, 1, 0 },
        { "right, on release", false, rightButton, true, 0, 0, 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        la::ui::Button button;
        button.setSize (20, 20);
        button.triggerOnMouseDown = c.triggerOnMouseDown;
        int clicks = 0, popups = 0;
        button.onClick = [&] { ++clicks; };

        if (c.withPopupFunction)
            button.onPopupClick = [&] { ++popups; };

        // The handlers are called directly with no window, so the state changes come only from
        // this press and the release below.
        button.mouseDown (makeMouseEvent (button, c.press, { 10.0f, 10.0f }));
        EXPECT_EQ (button.buttonState, la::ui::Button::pressed);
        EXPECT_EQ (clicks, c.clicksAtPress);
        EXPECT_EQ (popups, c.popupsAtPress);

        // released well outside the button: the dispatch does not depend on where
        button.mouseUp (makeMouseEvent (button, c.press.withoutMouseButtons(), { 90.0f, 90.0f }));
        // The counts add up across press and release, so each case fires its callback exactly once
        // at most.
        EXPECT_EQ (clicks, c.clicksAtPress + c.clicksAtRelease);
        EXPECT_EQ (popups, c.popupsAtPress + c.popupsAtRelease);
        EXPECT_EQ (button.buttonState, la::ui::Button::normal);
    }
}

TEST (ButtonDispatch, DoubleClickThroughAWindowDispatchesTwice)
{
    la::ui::Button button;
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    DesktopWindow window (button, { 100, 100, 40, 40 });

    // Two clicks in a row would also make a double click; each must still dispatch once, and the
    // pointer left over the button leaves it in the over state.
    window.click ({ 20, 20 });
    window.click ({ 20, 20 });
    EXPECT_EQ (clicks, 2);
    EXPECT_EQ (button.buttonState, la::ui::Button::over);
}

// --- drawing ---

TEST (WidgetPaint, OnlyTheInstalledFunctionDraws)
{
    TestHost host;
    la::ui::Slider slider (host.state(), orvane (host).tape.params.drive);
    la::ui::Button button;
    slider.setSize (40, 30);
    button.setSize (40, 30);

    // the inner JUCE slider is there and shown, but transparent
    EXPECT_TRUE (isFullyTransparent (snapshot (slider)));
    EXPECT_TRUE (isFullyTransparent (snapshot (button)));

    slider.paintFunction = [] (juce::Graphics& g, la::ui::Slider& s) {
        g.setColour (juce::Colours::red);
        // Fills a strip from the left whose width is the normalised value times the width.
        g.fillRect (s.getLocalBounds().removeFromLeft (juce::roundToInt (s.getValue0to1() * (float) s.getWidth())));
    };
    button.paintFunction = [] (juce::Graphics& g, la::ui::Button&) { g.fillAll (juce::Colours::blue); };

    // 0.5 normalised gives a 20 pixel strip on the 40 pixel slider, so x = 5 is red and x = 35
    // stays clear. The snapshot follows at once with no message loop, so paint must already see
    // the new value.
    hostParameter (host, "TapeDrive").setValueNotifyingHost (0.5f);
    const auto sliderImage = snapshot (slider);
    EXPECT_EQ (sliderImage.getPixelAt (5, 15), juce::Colours::red);
    EXPECT_EQ (sliderImage.getPixelAt (35, 15).getAlpha(), 0);
    EXPECT_EQ (snapshot (button).getPixelAt (20, 15), juce::Colours::blue);
}

// --- parameter slider ---

TEST (SliderGesture, VerticalDragsMoveTheParameterInOneGesture)
{
    struct Case
    {
        const char* name;
        int dy;
        juce::ModifierKeys button;
        bool withRightClickFunction;
        float expected;
        int rightClicks;
    };

    // JUCE's rotary drag: 250 pixels for the whole range, upwards raises the value
    const Case cases[] = {
        { "up", -50, leftButton, false, 70.0f, 0 },
        { "down", 50, leftButton, false, 30.0f, 0 },
        { "right button, nothing installed", -50, rightButton, false, 70.0f, 0 },
        { "right button with a callback", -50, rightButton, true, 70.0f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestHost host;
        // The drive starts mid-range so that both drag directions have room to move.
        host.setParameter ("TapeDrive", 50.0f);
        la::ui::Slider slider (host.state(), orvane (host).tape.params.drive);
        int rightClicks = 0;

        if (c.withRightClickFunction)
            slider.onRightClick = [&] (const juce::MouseEvent& e) { rightClicks += e.mods.isRightButtonDown() ? 1 : 0; };

        // The 120 pixel height keeps a 50 pixel drag from the centre inside the window.
        DesktopWindow window (slider, { 100, 100, 60, 120 });
        HostRecorder recorder (hostParameter (host, "TapeDrive"));

        // A drag is a press, five moves and a release, so several value events are expected, but
        // all of them in one gesture.
        window.drag ({ 30, 60 }, { 30, 60 + c.dy }, c.button);

        EXPECT_NEAR (host.getParameter ("TapeDrive"), c.expected, 1e-3f);
        EXPECT_NEAR (slider.getValue0to1(), c.expected / 100.0f, 1e-5f);
        ASSERT_GE (recorder.events.size(), 3u);
        EXPECT_EQ (recorder.events.front(), "begin");
        EXPECT_EQ (recorder.events.back(), "end");
        EXPECT_TRUE (recorder.valuesAreInsideGestures());
        EXPECT_EQ (std::count (recorder.events.begin(), recorder.events.end(), "begin"), 1);
        // The right button still drags the value, and the callback counts only the one press made
        // with the right button down.
        EXPECT_EQ (rightClicks, c.rightClicks);
    }
}

TEST (SliderGesture, DoubleClickOrAltClickReturnsToTheDefault)
{
    for (const bool altClick : { false, true })
    {
        SCOPED_TRACE (altClick ? "alt-click" : "double click");
        TestHost host;
        host.setParameter ("TapeDrive", 80.0f);
        la::ui::Slider slider (host.state(), orvane (host).tape.params.drive);
        DesktopWindow window (slider, { 100, 100, 60, 60 });
        HostRecorder recorder (hostParameter (host, "TapeDrive"));

        if (altClick)
        {
            window.click ({ 30, 30 }, leftButton.withFlags (juce::ModifierKeys::altModifier));
        }
        else
        {
            window.click ({ 30, 30 });
            window.click ({ 30, 30 });
        }

        EXPECT_NEAR (host.getParameter ("TapeDrive"), 10.0f, 1e-4f);
        EXPECT_TRUE (recorder.valuesAreInsideGestures());
        // A double click makes exactly one value change, so the first click of the pair must not
        // move the value.
        EXPECT_EQ (std::count (recorder.events.begin(), recorder.events.end(), "value"), 1);
    }
}

/** A processor with one skewed parameter, as a frequency control has. */
class SkewedProcessor : public la::AudioProcessor
{
public:
    // layout() is static so the base can receive it during construction.
    SkewedProcessor() : la::AudioProcessor (layout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::NormalisableRange<float> range (20.0f, 20000.0f);
        // The skew puts 1000 Hz at normalised 0.5.
        range.setSkewForCentre (1000.0f);
        juce::AudioProcessorValueTreeState::ParameterLayout parameters;
        parameters.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "Frequency", 1 }, "Frequency", range, 1000.0f));
        return parameters;
    }

    // Only the parameter layout matters to the tests; the processing and editor hooks do nothing.
    void prepare (la::ProcessSpec) override {}
    void process (la::ProcessBlock<float>&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
};

TEST (SliderValue, FollowsTheHostAndTheSkewOfTheRange)
{
    TestHost host (std::make_unique<SkewedProcessor>());
    la::Parameter<float> frequency (host.state(), "Frequency");
    la::ui::Slider slider (host.state(), frequency);
    // The slider takes its name from the parameter ID.
    EXPECT_EQ (slider.getName(), "Frequency");

    struct Case
    {
        float hostValue, expected0to1;
    };

    // 1000 Hz is the centre of the skewed range; a linear proportion would give 0.049
    const Case cases[] = { { 20.0f, 0.0f }, { 1000.0f, 0.5f }, { 20000.0f, 1.0f }, { 5000.0f, 0.7266f } };

    for (const auto& c : cases)
    {
        host.setParameter ("Frequency", c.hostValue);
        // The tolerance scales with the value, since the range spans three decades.
        EXPECT_NEAR (slider.slider.getValue(), c.hostValue, c.hostValue * 1e-5f);
        EXPECT_NEAR (slider.getValue0to1(), c.expected0to1, 1e-4f) << c.hostValue;
    }
}

// --- gesture write ---

TEST (GestureWrite, OneGestureLimitedToTheRangeAndTheViewReadsIt)
{
    struct Case
    {
        float written, expectedValue, expectedModulatedValue;
    };

    // with a modulation of +0.25 on a 0..100 range
    const Case cases[] = { { 50.0f, 50.0f, 75.0f }, { 150.0f, 100.0f, 100.0f }, { -20.0f, 0.0f, 25.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.written);
        TestHost host;
        la::Modulator source;
        source.value = 1.0f; // a bipolar source at +1 adds its depth
        host.state().modulators.sources["src"] = &source;
        // The tree nests Modulators, then the target parameter ID, then the source name carrying
        // its Depth.
        juce::ValueTree modulators ("Modulators"), drive ("TapeDrive"), connection ("src");
        connection.setProperty ("Depth", 0.25f, nullptr);
        drive.appendChild (connection, nullptr);
        modulators.appendChild (drive, nullptr);
        host.state().modulators.load (modulators);
        la::Parameter<float> view (host.state(), "TapeDrive");
        HostRecorder recorder (hostParameter (host, "TapeDrive"));

        // One call must produce exactly one begin, value and end, with the value already clamped.
        view.setAsGesture (c.written);

        const auto read = view.read();
        EXPECT_EQ (recorder.events, (std::vector<std::string> { "begin", "value", "end" }));
        EXPECT_NEAR (host.getParameter ("TapeDrive"), c.expectedValue, 1e-4f);
        EXPECT_NEAR (read.value, c.expectedValue, 1e-4f);
        EXPECT_NEAR (read.normalised, c.expectedValue / 100.0f, 1e-6f);
        EXPECT_NEAR (read.modulatedValue, c.expectedModulatedValue, 1e-4f);
        EXPECT_NEAR (read.modulatedNormalised, c.expectedModulatedValue / 100.0f, 1e-6f);
        host.state().modulators.sources.clear();
    }
}

// --- tempo-sync slider ---

TEST (BPMSyncedSlider, SyncClickSwapsAndCarriesThePositionAsAGesture)
{
    struct Case
    {
        const char* name;
        bool synced;
        float ms;
        float beat;
        const char* targetId;
        float expected;
    };

    // A quarter of the millisecond travel is 3.25 of the 13 beat steps, snapped to 3: "1/8D".
    // Beat 3 of 13 is 3/13 of the millisecond travel.
    const Case cases[] = {
        { "milliseconds to beats", false, 250.0f, 8.0f, "DelayTimeBt", 3.0f },
        { "beats to milliseconds", true, 700.0f, 3.0f, "DelayTimeMs", 3000.0f / 13.0f },
        { "last beat to the longest time", true, 40.0f, 13.0f, "DelayTimeMs", 1000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestHost host;
        // Setting the parameters before the widget is built makes its first visibility follow the
        // sync state.
        host.setParameter ("DelayTimeMs", c.ms);
        host.setParameter ("DelayTimeBt", c.beat);
        host.setParameter ("DelayTimeSync", c.synced ? 1.0f : 0.0f);
        auto& time = orvane (host).delay.params.time;

        SyncedSlider widget (host.state(), time);
        DesktopWindow window (widget, { 100, 100, 120, 60 });
        EXPECT_EQ (widget.beatSlider.isVisible(), c.synced);
        EXPECT_EQ (widget.msSlider.isVisible(), ! c.synced);
        EXPECT_TRUE (widget.syncButton.isVisible());
        // With no syncBoundsFunction installed, the sync button sits in an 8 by 8 square at the
        // top left.
        EXPECT_EQ (widget.syncButton.getBounds(), juce::Rectangle<int> (0, 0, 8, 8));

        HostRecorder syncRecorder (hostParameter (host, "DelayTimeSync"));
        HostRecorder targetRecorder (hostParameter (host, c.targetId));
        const auto sourceId = juce::String (c.targetId) == "DelayTimeBt" ? "DelayTimeMs" : "DelayTimeBt";
        const auto sourceValue = host.getParameter (sourceId);

        // (4, 4) is the centre of the sync button.
        window.click ({ 4, 4 });

        const std::vector<std::string> oneGesture { "begin", "value", "end" };
        EXPECT_EQ (host.getParameter ("DelayTimeSync"), c.synced ? 0.0f : 1.0f);
        EXPECT_EQ (syncRecorder.events, oneGesture);
        EXPECT_EQ (widget.beatSlider.isVisible(), ! c.synced);
        EXPECT_EQ (widget.msSlider.isVisible(), c.synced);

        auto& target = c.synced ? widget.msSlider : widget.beatSlider;
        EXPECT_NEAR (host.getParameter (c.targetId), c.expected, 1e-3f);
        EXPECT_NEAR (target.slider.getValue(), c.expected, 1e-3f);
        EXPECT_EQ (targetRecorder.events, oneGesture) << "the carried position reaches the host as a gesture";
        EXPECT_EQ (host.getParameter (sourceId), sourceValue);

        if (! c.synced)
        {
            EXPECT_EQ (la::TimeParameter::beatNames[(int) host.getParameter (c.targetId)], "1/8D");
        }

        // Running the loop afterwards catches any delayed second write or swap.
        runMessageLoopFor (60);
        EXPECT_EQ (targetRecorder.events, oneGesture) << "nothing more follows from the message loop";
        EXPECT_EQ (widget.beatSlider.isVisible(), ! c.synced);
    }
}

TEST (BPMSyncedSlider, HostSyncChangeSwapsWithoutCarrying)
{
    TestHost host;
    host.setParameter ("DelayTimeMs", 250.0f);
    SyncedSlider widget (host.state(), orvane (host).delay.params.time);
    widget.setSize (120, 60);
    ASSERT_TRUE (widget.msSlider.isVisible());
    HostRecorder beatRecorder (hostParameter (host, "DelayTimeBt"));
    HostRecorder msRecorder (hostParameter (host, "DelayTimeMs"));

    for (const bool synced : { true, false })
    {
        // A host-side change of sync reaches the widget asynchronously, hence the loop, and it
        // must write neither time parameter.
        host.setParameter ("DelayTimeSync", synced ? 1.0f : 0.0f);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return widget.beatSlider.isVisible() == synced; }));
        EXPECT_EQ (widget.msSlider.isVisible(), ! synced);
    }

    EXPECT_TRUE (beatRecorder.events.empty());
    EXPECT_TRUE (msRecorder.events.empty());
    // 8 is the beat value the host starts with, since nothing in this test sets it.
    EXPECT_EQ (host.getParameter ("DelayTimeBt"), 8.0f);
    EXPECT_EQ (host.getParameter ("DelayTimeMs"), 250.0f);
}

TEST (BPMSyncedSlider, LayoutAndDrawingFunctions)
{
    TestHost host;
    SyncedSlider widget (host.state(), orvane (host).delay.params.time);
    std::vector<bool> syncFlags;
    widget.syncPaintFunction = [&] (juce::Graphics& g, la::ui::Button&, bool synced) {
        syncFlags.push_back (synced);
        g.fillAll (juce::Colours::white);
    };
    widget.sliderPaintFunction = [] (juce::Graphics& g, la::ui::Slider& s) {
        g.fillAll (s.getName() == "DelayTimeMs" ? juce::Colours::green : juce::Colours::blue);
    };
    // On a 100 by 40 widget this gives the top-right 10 by 10 square, (90, 0, 10, 10).
    widget.syncBoundsFunction = [] (juce::Rectangle<int> r) { return r.removeFromRight (10).removeFromTop (10); };
    widget.setSize (100, 40);

    EXPECT_EQ (widget.msSlider.getBounds(), juce::Rectangle<int> (0, 0, 100, 40));
    EXPECT_EQ (widget.beatSlider.getBounds(), juce::Rectangle<int> (0, 0, 100, 40));
    EXPECT_EQ (widget.syncButton.getBounds(), juce::Rectangle<int> (90, 0, 10, 10));

    const auto image = snapshot (widget);
    // Both sliders cover the full bounds, so green at the centre shows that the hidden beat slider
    // did not paint.
    EXPECT_EQ (image.getPixelAt (50, 20), juce::Colours::green) << "only the shown slider draws";
    EXPECT_EQ (image.getPixelAt (95, 5), juce::Colours::white);
    // One snapshot paints the sync button once, with synced false because sync starts off.
    EXPECT_EQ (syncFlags, std::vector<bool> { false });
}

// --- host state ---

/** The widgets an editor builds on the processor's views, and the framework's plain components. */
struct EditorWidgets
{
    explicit EditorWidgets (TestHost& host)
    {
        auto& state = host.state();
        auto& tape = orvane (host).tape.params;
        auto& delay = orvane (host).delay.params;

        // The eight slider views account for the 8 in the sub-tree count of the state test.
        for (auto* view : std::initializer_list<la::AudioParameter*> { &tape.drive, &tape.warble, &tape.smear, &tape.fuzz, &tape.speed.channels[0], &tape.speed.channels[1], &delay.mix.amount, &delay.feedback })
            sliders.push_back (std::make_unique<la::ui::Slider> (state, *view));

        for (const auto* name : { "TopBar", "Presets", "Display" })
            components.push_back (std::make_unique<la::Component> (state, name));

        time = std::make_unique<SyncedSlider> (state, delay.time);
    }

    std::vector<std::unique_ptr<la::ui::Slider>> sliders;
    std::vector<std::unique_ptr<la::Component>> components;
    std::unique_ptr<SyncedSlider> time;
    // These buttons are built without the state, so they add nothing to it; the remaining 2 of the
    // expected count come from the tempo-sync widget.
    la::ui::Button style, link;
};

TEST (WidgetState, ReopeningTheEditorAddsNothingToTheHostState)
{
    TestHost host;
    std::vector<size_t> blobSizes;

    for (int opening = 0; opening < 3; ++opening)
    {
        {
            EditorWidgets widgets (host);
            // A slider's tree is the attributes child named by its parameter ID, so each reopening
            // reuses the same sub-tree instead of adding one.
            EXPECT_EQ (widgets.sliders[0]->tree, host.state().attributes.getChildWithName ("TapeDrive"));
        }

        blobSizes.push_back (host.saveState().getSize());
        EXPECT_EQ (host.state().attributes.getNumChildren(), 8 + 3 + 2) << "one sub-tree per widget name";
        EXPECT_EQ (host.state().properties.getNumChildren(), 0) << "presets stay free of widget trees";
    }

    // Equal blob sizes across three openings show that the saved state does not grow.
    EXPECT_EQ (blobSizes[1], blobSizes[0]);
    EXPECT_EQ (blobSizes[2], blobSizes[0]);
}

} // namespace
