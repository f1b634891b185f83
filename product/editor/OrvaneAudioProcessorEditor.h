#pragma once

#include "framework/style/LookAndFeel.h"
#include "framework/ui/BPMSyncedSlider.h"
#include "framework/ui/Button.h"
#include "framework/ui/Slider.h"
#include "framework/ui/TopBar.h"
#include "product/OrvaneAudioProcessor.h"
#include "product/editor/DisplayComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <limits>
#include <vector>

/** The plug-in's window, 500 x 400: the top bar, the spectrum display over an accent band, two
    tape reels for the two speeds with a link toggle between them, the style button, and a strip
    of bar sliders for the tape and the delay along the bottom. Everything is drawn in colours
    derived from the accent, which follows the tape style.

    The tape style and the second speed may change on any thread (under LV2 host changes arrive
    in the render call). Their listener only stores what changed in atomics; the 16 ms repaint
    timer then writes the accent colour and makes the link's gesture write on the message thread.
    Drawings and clicks read the parameter views afresh (read()), so they follow the host at
    once, also before the first audio block. */
class OrvaneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::Timer,
                                   public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit OrvaneAudioProcessorEditor (OrvaneAudioProcessor& processorToEdit);
    ~OrvaneAudioProcessorEditor() override;

    /** Black, with the accent panel: its outline, the band behind the reels with the black window
        in it, two small marks at the top corners and the tape's outline below. */
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Acts on what the listener handed over, then repaints everything. */
    void timerCallback() override;

    /** Any thread: notes a change of the style or of the second speed for the next tick, without
        allocating or locking. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // The controls' drawings and clicks (EditorControls.cpp).

    /** A bar slider: the ground, the bar up to the slider's position, the label that gives way
        to the value under the pointer (centred over `extraWidth` more pixels to the right), and
        a veil when not `enabled`. Synced, the value is a note name. */
    void drawBar (juce::Graphics& g, la::ui::Slider& slider, const juce::String& label, const juce::String& unit,
                  bool enabled, int extraWidth, bool synced);

    /** A tape reel: six spokes turned by `phase`, the rim, and `value` in percent under the pointer. */
    void drawReel (juce::Graphics& g, la::ui::Slider& slider, float value, float phase);

    /** A dot toggle: a circle in `base`, lit under the pointer. */
    void drawDot (juce::Graphics& g, la::ui::Button& button, juce::Colour base);

    /** A letter button: `letter` in `base`, lit under the pointer. */
    void drawLetter (juce::Graphics& g, la::ui::Button& button, const juce::String& letter, juce::Colour base,
                     juce::Justification justification);

    /** Switches a bool parameter over, as one gesture. */
    void toggle (const la::Parameter<bool>& view);

    /** Selects the next tape style, as one gesture, and shows its accent at once. */
    void cycleStyle();

    static constexpr int editorWidth = 500;
    static constexpr int editorHeight = 400;
    static constexpr int topBarHeight = 40;
    static constexpr int repaintIntervalMs = 16;

    la::State& state;
    OrvaneAudioProcessor& processor;
    la::style::LookAndFeel lookAndFeel;
    la::ui::TopBar topBar { state };
    la::ui::Slider driveSlider;
    la::ui::Slider warbleSlider;
    la::ui::Slider smearSlider;
    la::ui::Slider fuzzSlider;
    la::ui::Button fuzzSmoothDot;
    la::ui::BPMSyncedSlider<la::ui::Slider, la::TimeParameter> lengthSlider;
    la::ui::Slider ghostSlider;
    la::ui::Button mixEnabledDot;
    la::ui::Slider mixSlider;
    float reelPhase[2] { 0.0f, 0.0f };
    la::ui::Slider speedKnob0;
    la::ui::Slider speedKnob1;
    la::ui::Button linkButton;
    la::ui::Button styleButton;
    Display::Component display;
    /** The accent of each tape style, A to D. */
    const std::vector<juce::Colour> styleColours;

private:
    /** Writes the accent of `style` into the state's `colour` attribute. Message thread. */
    void showStyle (TapeProcessor::Style style);

    void installControls();
    void applyHandedOver();

    TapeProcessor::Parameters& tape;
    DelayProcessor::Parameters& delay;

    struct Fonts
    {
        juce::Font bar, reel, letter;
    };

    const Fonts fonts;

    // What the listener hands to the timer: a style index, and a speed (not a number when none).
    static constexpr int noStyle = -1;
    std::atomic<int> handedOverStyle { noStyle };
    std::atomic<float> handedOverSpeed { std::numeric_limits<float>::quiet_NaN() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneAudioProcessorEditor)
};
