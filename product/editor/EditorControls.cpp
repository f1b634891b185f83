// The drawings and clicks of the editor's controls. The widgets draw nothing by themselves: the
// editor gives each one its paint function (and the buttons their click), all drawn from the
// accent, black and white and the widget's hover progress. Everything a drawing or a click needs
// to know of a parameter is read afresh from its view.

#include "product/editor/EditorControls.h"
#include "product/editor/OrvaneAudioProcessorEditor.h"

#include <cmath>

namespace EditorControls
{

juce::String valueText (float value, const juce::String& unit, bool synced)
{
    if (synced)
    {
        // The cast truncates towards zero, so 2.7 names beat 2; a beat that is negative or past
        // the last name gives an empty text instead of an out-of-range read.
        const auto beat = (int) value;
        return juce::isPositiveAndBelow (beat, la::TimeParameter::beatNames.size()) ? la::TimeParameter::beatNames[beat] : juce::String();
    }

    auto text = juce::String (value, 1);

    // Rounding to one decimal turns -0.04 into "-0.0"; that text reads back as zero, so its minus
    // is removed and the bar shows "0.0%" rather than "-0.0%".
    if (text.getFloatValue() == 0.0f)
        text = text.removeCharacters ("-");

    return text + unit;
}

juce::String styleLetter (TapeProcessor::Style style)
{
    switch (style)
    {
        case TapeProcessor::A: return "A";
        case TapeProcessor::B: return "B";
        case TapeProcessor::C: return "C";
        // Any value outside A to C, not only D, falls through to the default and shows "D".
        case TapeProcessor::D:
        default: return "D";
    }
}

TapeProcessor::Style nextStyle (TapeProcessor::Style style) noexcept
{
    // Steps through the enum's order: B gives C, C gives D, and D or anything past it gives A.
    return style < TapeProcessor::D ? static_cast<TapeProcessor::Style> (style + 1) : TapeProcessor::A;
}

float advancePhase (float phase, float normalisedSpeed) noexcept
{
    phase += turnPerPaint * normalisedSpeed;
    // One subtraction is enough while each step stays under a turn, as it does for a speed of 0..1
    // at 0.01 a paint: 0.995 at full speed gives 1.005, kept as 0.005.
    return phase >= 1.0f ? phase - 1.0f : phase;
}

juce::Rectangle<int> dotBounds (juce::Rectangle<int> control) noexcept
{
    return { control.getX() + 2, control.getY() + 2, 8, 8 };
}

} // namespace EditorControls

void OrvaneAudioProcessorEditor::installControls()
{
    using Slider = la::ui::Slider;
    using Button = la::ui::Button;
    using Graphics = juce::Graphics;

    // Reads the modulated value, so a dot or letter shows the state in effect, not only the base
    // setting.
    const auto isOn = [] (const la::Parameter<bool>& view) { return view.read().typedModulated; };
    const auto show = [this] (juce::Component& widget) { addAndMakeVisible (widget); };
    // Each slider shown this way has its animator's fade enabled; the drawings take their hover
    // colours from that animator's progress.
    const auto showSlider = [&] (Slider& slider, std::function<void (Graphics&, Slider&)> drawing) {
        slider.paintFunction = std::move (drawing);
        la::enableWidgetFade (slider.animator);
        show (slider);
    };
    const auto showButton = [&] (Button& button, std::function<void()> click, std::function<void (Graphics&, Button&)> drawing) {
        button.onClick = std::move (click);
        button.paintFunction = std::move (drawing);
        la::enableWidgetFade (button.animator);
        show (button);
    };
    // These bars are never veiled or synced and use only their own width; label and unit point at
    // string literals, which outlive the drawing.
    const auto bar = [this] (const char* label, const char* unit) {
        return [this, label, unit] (Graphics& g, Slider& s) { drawBar (g, s, label, unit, true, 0, false); };
    };

    // Children are shown in this order, each dot after the slider it sits on, so the dots paint
    // over their sliders.
    show (topBar);

    showSlider (driveSlider, bar ("Drive", "%"));
    showSlider (warbleSlider, bar ("Warble", "%"));
    showSlider (smearSlider, bar ("Smear", "%"));
    showSlider (fuzzSlider, bar ("Fuzz", "dB"));

    // The fuzz dot is black while smoothing is on, the mix dot in the accent while the mix is on.
    showButton (
        fuzzSmoothDot, [this] { toggle (tape.fuzzSmooth); },
        [this, isOn] (Graphics& g, Button& b) {
            drawDot (g, b, isOn (tape.fuzzSmooth) ? la::style::LookAndFeel::Palette::ink() : lookAndFeel.palette().accent);
        });

    // The length slider draws its bar and its sync dot through separate functions; its bar is
    // veiled while the delay mix is off and shows a note name while synced.
    lengthSlider.sliderPaintFunction = [this, isOn] (Graphics& g, Slider& s) {
        drawBar (g, s, "Length", "ms", isOn (delay.mix.enabled), 0, isOn (delay.time.sync));
    };
    lengthSlider.syncBoundsFunction = [] (juce::Rectangle<int> area) { return EditorControls::dotBounds (area); };
    lengthSlider.syncPaintFunction = [this] (Graphics& g, Button& b, bool synced) {
        drawDot (g, b, synced ? lookAndFeel.palette().accent : la::style::LookAndFeel::Palette::ink());
    };
    show (lengthSlider);

    // The ghost slider's texts are centred over it and the narrow mix slider to its right.
    showSlider (ghostSlider, [this, isOn] (Graphics& g, Slider& s) {
        // Passing the mix slider's width, read at each paint, widens the text area across both
        // sliders whatever resized gave them.
        drawBar (g, s, "Ghost", "%", isOn (delay.mix.enabled), mixSlider.getWidth(), false);
    });
    // With no label and no unit, drawBar writes no value text: the mix slider shows only its bar
    // and, when off, the veil.
    showSlider (mixSlider, [this, isOn] (Graphics& g, Slider& s) { drawBar (g, s, {}, {}, isOn (delay.mix.enabled), 0, false); });

    showButton (
        mixEnabledDot, [this] { toggle (delay.mix.enabled); },
        [this, isOn] (Graphics& g, Button& b) {
            drawDot (g, b, isOn (delay.mix.enabled) ? lookAndFeel.palette().accent : la::style::LookAndFeel::Palette::ink());
        });

    // Each paint turns a reel a little, by its speed; linked, the second reel shows the first.
    auto& speed = tape.speed;
    showSlider (speedKnob0, [this, &speed] (Graphics& g, Slider& s) {
        const auto values = speed.channels[0].read();
        // The normalised value sets the turning rate and the typed value the text, so a speed at
        // half its range turns the reel 0.005 of a turn per paint.
        reelPhase[0] = EditorControls::advancePhase (reelPhase[0], values.modulatedNormalised);
        drawReel (g, s, values.typedModulated, reelPhase[0]);
    });
    showSlider (speedKnob1, [this, &speed, isOn] (Graphics& g, Slider& s) {
        if (isOn (speed.link))
        {
            // Linked, the second reel copies the first one's phase and value, so both turn
            // together and an unlink resumes from the shared angle; applyHandedOver carries the
            // second reel's edits over to the first.
            reelPhase[1] = reelPhase[0];
            drawReel (g, s, speed.channels[0].read().typedModulated, reelPhase[1]);
            return;
        }

        const auto values = speed.channels[1].read();
        reelPhase[1] = EditorControls::advancePhase (reelPhase[1], values.modulatedNormalised);
        drawReel (g, s, values.typedModulated, reelPhase[1]);
    });

    showButton (
        linkButton, [this, &speed] { toggle (speed.link); },
        [this, &speed, isOn] (Graphics& g, Button& b) {
            drawLetter (g, b, "L", isOn (speed.link) ? lookAndFeel.palette().accent : la::style::LookAndFeel::Palette::unlit(), juce::Justification::centred);
        });

    // The style letter sits on the band's left end: black, lit white under the pointer.
    showButton (
        styleButton, [this] { cycleStyle(); },
        [this] (Graphics& g, Button& b) {
            // The letter is read from the parameter at each paint, so a change made elsewhere
            // shows at the next repaint.
            drawLetter (g, b, EditorControls::styleLetter (TapeProcessor::styleOf (tape.style)), la::style::LookAndFeel::Palette::ink(),
                        juce::Justification::centredBottom);
        });

    show (display);
}

void OrvaneAudioProcessorEditor::drawBar (juce::Graphics& g, la::ui::Slider& slider, const juce::String& label, const juce::String& unit,
                                          bool enabled, int extraWidth, bool synced)
{
    using Palette = la::style::LookAndFeel::Palette;
    const auto palette = lookAndFeel.palette();
    const auto h = slider.animator.progress;
    const auto value = (float) slider.slider.getValue();
    const auto position = slider.getValue0to1();
    const auto width = (float) slider.getWidth();
    const auto height = (float) slider.getHeight();

    g.setColour (palette.barGround (h));
    g.fillAll();
    g.setColour (palette.barFill (h));
    // The fill rises from the bottom: at position 0.25 on an 80-pixel bar it covers y 60 to 80.
    g.fillRect (juce::Rectangle<float> (0.0f, height - position * height, width, position * height));

    // The text area starts at the slider's left edge and stretches by extraWidth; the jmax keeps
    // its width from going negative.
    const juce::Rectangle<int> textArea (juce::jmax (slider.getWidth() + extraWidth, 0), slider.getHeight());
    g.setFont (fonts.bar);
    g.setColour (Palette::barLabel (h));
    g.drawText (label, textArea, juce::Justification::centred, true);

    if (label.isNotEmpty() || unit.isNotEmpty())
    {
        g.setColour (Palette::barValue (h));
        g.drawText (EditorControls::valueText (value, unit, synced), textArea, juce::Justification::centred, true);
    }

    // The veil is filled last so that it dims the text as well as the bar.
    if (! enabled)
    {
        g.setColour (Palette::veil());
        g.fillAll();
    }
}

void OrvaneAudioProcessorEditor::drawReel (juce::Graphics& g, la::ui::Slider& slider, float value, float phase)
{
    constexpr float outerRadius = 30.0f;
    constexpr float innerRadius = 0.82f * outerRadius;
    constexpr int spokes = 6;

    const auto bounds = slider.getLocalBounds().toFloat();
    const auto centre = bounds.getCentre();

    g.setColour (lookAndFeel.palette().accent);

    // Screen y grows downwards: a growing phase turns the spokes clockwise.
    for (int k = 0; k < spokes; ++k)
    {
        // Spoke k sits k sixths of a turn after the phase: at phase 0.25 the first spoke points
        // straight down and the next at 150 degrees.
        const auto angle = juce::MathConstants<float>::twoPi * (phase + (float) k / (float) spokes);
        const juce::Point<float> direction (std::cos (angle), std::sin (angle));
        // Each spoke runs from radius 24.6 to 30 pixels, drawn 6 pixels thick.
        g.drawLine ({ centre + direction * innerRadius, centre + direction * outerRadius }, 6.0f);
    }

    g.drawEllipse (juce::Rectangle<float> (2.0f * outerRadius, 2.0f * outerRadius).withCentre (centre), 1.25f);

    g.setColour (la::style::LookAndFeel::Palette::hoverText (slider.animator.progress));
    g.setFont (fonts.reel);
    g.drawText (EditorControls::valueText (value, "%", false), slider.getLocalBounds(), juce::Justification::centred, true);
}

void OrvaneAudioProcessorEditor::drawDot (juce::Graphics& g, la::ui::Button& button, juce::Colour base)
{
    g.setColour (la::style::LookAndFeel::Palette::lit (base, button.animator.progress));
    g.fillEllipse (button.getLocalBounds().toFloat());
}

void OrvaneAudioProcessorEditor::drawLetter (juce::Graphics& g, la::ui::Button& button, const juce::String& letter, juce::Colour base,
                                             juce::Justification justification)
{
    g.setColour (la::style::LookAndFeel::Palette::lit (base, button.animator.progress));
    g.setFont (fonts.letter);
    // The false keeps the letter from being shortened with an ellipsis when it does not fit.
    g.drawText (letter, button.getLocalBounds(), justification, false);
}

void OrvaneAudioProcessorEditor::toggle (const la::Parameter<bool>& view)
{
    // Writes the opposite of what the modulated value reads: on gives 0, off gives 1.
    view.setAsGesture (view.read().typedModulated ? 0.0f : 1.0f);
}

void OrvaneAudioProcessorEditor::cycleStyle()
{
    const auto style = EditorControls::nextStyle (TapeProcessor::styleOf (tape.style));
    tape.style.setAsGesture ((float) style);

    // A click is on the message thread: the accent follows at once, not at the next tick.
    showStyle (style);
}
