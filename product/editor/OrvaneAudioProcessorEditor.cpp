#include "product/editor/OrvaneAudioProcessorEditor.h"

#include "framework/style/Assets.h"
#include "product/editor/EditorControls.h"

#include <cmath>

OrvaneAudioProcessorEditor::OrvaneAudioProcessorEditor (OrvaneAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      state (processorToEdit.state),
      processor (processorToEdit),
      lookAndFeel (processorToEdit.state),
      driveSlider (state, processorToEdit.tape.params.drive),
      warbleSlider (state, processorToEdit.tape.params.warble),
      smearSlider (state, processorToEdit.tape.params.smear),
      fuzzSlider (state, processorToEdit.tape.params.fuzz),
      lengthSlider (state, processorToEdit.delay.params.time),
      ghostSlider (state, processorToEdit.delay.params.feedback),
      mixSlider (state, processorToEdit.delay.params.mix.amount),
      speedKnob0 (state, processorToEdit.tape.params.speed.channels[0]),
      speedKnob1 (state, processorToEdit.tape.params.speed.channels[1]),
      display (state, processorToEdit.display),
      styleColours { juce::Colour (0xffe65a00), juce::Colour (0xfffc035e), juce::Colour (0xfffcbe03), juce::Colour (0xff5a00e6) },
      tape (processorToEdit.tape.params),
      delay (processorToEdit.delay.params),
      fonts { la::assets::fonts::Montserrat::Bold().withHeight (20.0f),
              la::assets::fonts::Montserrat::ExtraBold().withHeight (16.0f),
              la::assets::fonts::Montserrat::ExtraBold().withHeight (24.0f) }
{
    // Listening starts before the accent is first written, so a style change that arrives in
    // between is handed over rather than lost.
    state.parameters.addParameterListener (tape.style.id, this);
    state.parameters.addParameterListener (tape.speed.channels[1].id, this);

    showStyle (TapeProcessor::styleOf (tape.style));

    setLookAndFeel (&lookAndFeel);
    installControls();
    setSize (editorWidth, editorHeight);
    startTimer (repaintIntervalMs);
}

OrvaneAudioProcessorEditor::~OrvaneAudioProcessorEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);

    // Each returns only once a call in progress on another thread has left parameterChanged.
    state.parameters.removeParameterListener (tape.style.id, this);
    state.parameters.removeParameterListener (tape.speed.channels[1].id, this);
}

void OrvaneAudioProcessorEditor::showStyle (TapeProcessor::Style style)
{
    state.setAttribute (la::State::Attributes::colour, styleColours[(size_t) style].toString());
}

void OrvaneAudioProcessorEditor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == tape.style.id)
        handedOverStyle.store (TapeProcessor::styleOf (newValue));
    else
        handedOverSpeed.store (newValue);
}

void OrvaneAudioProcessorEditor::applyHandedOver()
{
    if (const auto style = handedOverStyle.exchange (noStyle); style != noStyle)
        showStyle (static_cast<TapeProcessor::Style> (style));

    // The link acts from the second reel to the first only: the second one shows the first one's
    // value while they are linked.
    if (const auto speed = handedOverSpeed.exchange (std::numeric_limits<float>::quiet_NaN()); ! std::isnan (speed))
        if (tape.speed.link.read().typedModulated)
            tape.speed.channels[0].setAsGesture (speed);
}

void OrvaneAudioProcessorEditor::timerCallback()
{
    applyHandedOver();
    repaint();
}

void OrvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto palette = lookAndFeel.palette();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto barHeight = (float) topBar.getHeight();
    const auto top = juce::jmin (h, barHeight);
    const auto bottom = juce::jmin (h - top, barHeight);

    const juce::Rectangle<float> panel (20.0f, top + 20.0f, juce::jmax (w - 40.0f, 0.0f), juce::jmax (h - top - bottom - 40.0f, 0.0f));
    constexpr float stroke = 1.25f;
    constexpr float corner = 8.0f;

    g.fillAll (palette.background());

    g.setColour (palette.accent);
    g.drawRoundedRectangle (panel, corner, stroke);

    // The band behind the reels, and the black window over it that leaves its two ends and a rim
    // above and below.
    constexpr float bandHeight = 80.0f, windowHeight = 74.0f;
    g.fillRect (juce::Rectangle<float> (20.0f, panel.getY() + (panel.getHeight() - bandHeight) / 2.0f, panel.getWidth(), bandHeight));

    const auto windowWidth = 0.75f * panel.getWidth();
    g.setColour (palette.background());
    g.fillRoundedRectangle ({ 20.0f + (panel.getWidth() - windowWidth) / 2.0f, panel.getY() + (panel.getHeight() - windowHeight) / 2.0f,
                              windowWidth, windowHeight },
                            corner);

    // Two marks at the panel's top corners.
    g.setColour (palette.accent);
    g.drawRect (juce::Rectangle<float> (40.0f, panel.getY(), 20.0f, 16.0f), stroke);
    g.drawRect (juce::Rectangle<float> (panel.getRight() - 40.0f, panel.getY(), 20.0f, 16.0f), stroke);

    // The tape's outline along the panel's bottom edge, with its four rollers.
    const auto tapeWidth = (float) (0.7 * (double) panel.getWidth());
    const auto x1 = 20.0f + (panel.getWidth() - tapeWidth) / 2.0f;
    const auto x2 = x1 + tapeWidth;
    const auto b = panel.getBottom();
    g.drawLine (x1 + 12.0f, b - 56.0f, x2 - 12.0f, b - 56.0f, stroke);
    g.drawLine (x1, b, x1 + 12.0f, b - 56.0f, stroke);
    g.drawLine (x2, b, x2 - 12.0f, b - 56.0f, stroke);

    const auto q = tapeWidth / 4.0f;
    const juce::Point<float> rollers[] = { { x1 + q / 2.0f - 12.0f, b - 18.0f },
                                           { x1 + 3.0f * q / 2.0f - 50.0f, b - 24.0f },
                                           { x1 + 5.0f * q / 2.0f + 50.0f, b - 24.0f },
                                           { x1 + 7.0f * q / 2.0f + 12.0f, b - 18.0f } };

    for (const auto centre : rollers)
        g.drawEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (centre), stroke);
}

void OrvaneAudioProcessorEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto top = juce::jmin (h, topBarHeight);
    topBar.setBounds (0, 0, w, top);

    // The bottom strip: six sliders of a sixth of the width, the ghost slider a little narrower,
    // and the mix slider in what is left.
    const auto rest = h - top;
    const auto strip = juce::jmin (rest, topBar.getHeight());
    const auto stripY = h - strip;
    const auto unit = (int) (w / 6.0);
    auto x = 0;

    const auto place = [&] (juce::Component& component, int wanted) {
        const auto width = juce::jlimit (0, w - x, wanted);
        component.setBounds (x, stripY, width, strip);
        x += width;
    };

    place (driveSlider, unit);
    place (warbleSlider, unit);
    place (smearSlider, unit);
    place (fuzzSlider, unit);
    fuzzSmoothDot.setBounds (EditorControls::dotBounds (fuzzSlider.getBounds()));
    place (lengthSlider, unit);
    place (ghostSlider, unit - 5);
    place (mixSlider, w - x);
    mixEnabledDot.setBounds (EditorControls::dotBounds (ghostSlider.getBounds()));

    // The middle: the display above the band, the reels and the link in the window, the style
    // button on the band's left end.
    const auto w2 = juce::jmax (w - 40, 0);
    auto hm = rest - strip - 40;
    hm = hm < 1 ? 0 : hm;
    const auto dh = hm - (int) ((hm + 80) * 0.5);
    const auto inset = (int) (0.125 * w2);
    display.setBounds (inset + 20, top + 25, juce::jmax (w2 - 2 * inset, 0), juce::jmax (dh - 5, 0));

    const auto w3 = (int) (w2 * 0.75);
    const auto side = (w2 - w3) / 2;
    const auto styleY = (hm - 74) / 2 + top;
    styleButton.setBounds (28, styleY + 64, side - 16, 30);

    const auto half = juce::jmin (w2, (int) ((float) w2 * 0.5f));
    const auto knobY = (hm - 64) / 2 + top + 20;
    speedKnob0.setBounds ((half - 64) / 2 + 26, knobY, 64, 64);
    speedKnob1.setBounds (half + (w2 - half - 64) / 2 + 14, knobY, 64, 64);

    linkButton.setBounds (side + (w3 - 28) / 2 + 20, styleY + 43, 28, 28);
}
