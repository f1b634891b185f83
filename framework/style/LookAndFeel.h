#pragma once

#include "framework/State.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace la::style
{

/** The framework's look-and-feel. It owns the drawing style of the whole editor: popup menus
    painted black with their items in colours derived from the accent, drop-shadow menu windows,
    tooltips, and invisible JUCE sliders (the widgets draw their own). Everything else keeps the
    base's dark scheme.

    Every call reads the accent colour and the size factor from the state afresh, so a change of
    either shows at the next repaint. */
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit LookAndFeel (const State& stateToUse);
    ~LookAndFeel() override = default;

    /** The colours of the system, each derived by name from one accent colour. Drawing code takes
        its colours from here instead of writing them down itself. */
    struct Palette
    {
        juce::Colour accent;

        /** The accent with its brightness replaced (hue, saturation and alpha kept). */
        juce::Colour accentAt (float brightness) const { return accent.withBrightness (brightness); }
        /** The accent's opposite hue, with its brightness replaced. */
        juce::Colour complementAt (float brightness) const { return accent.withRotatedHue (0.5f).withBrightness (brightness); }

        juce::Colour separator() const { return accentAt (0.4f); }
        /** Inactive labels, tick dots and secondary labels of menu items. */
        juce::Colour dimLabel() const { return accentAt (0.85f); }

        static juce::Colour background() { return juce::Colours::black; }
        static juce::Colour label() { return juce::Colours::white; }
        static juce::Colour highlight() { return juce::Colours::white.withAlpha ((juce::uint8) 0xcc); }
        static juce::Colour highlightedLabel() { return juce::Colours::black; }
        /** The dark grey of something switched off. */
        static juce::Colour unlit() { return juce::Colours::white.withBrightness (0.2f); }

        // Controls drawn on the accent. h is the control's hover progress, 0 to 1: each one
        // brightens as the pointer rests on it.
        /** A bar slider's ground, and the bar rising from its bottom edge. */
        juce::Colour barGround (float h) const { return accentAt (0.3f + 0.2f * h); }
        juce::Colour barFill (float h) const { return accentAt (0.5f + 0.5f * h); }
        /** Black drawn on the accent: bar texts, dark dots and the style letter. */
        static juce::Colour ink() { return juce::Colours::black; }
        /** A bar's label fades out under the pointer while its value fades in. */
        static juce::Colour barLabel (float h) { return ink().withAlpha (1.0f - h); }
        static juce::Colour barValue (float h) { return ink().withAlpha (h); }
        /** Laid over a control whose section is switched off. */
        static juce::Colour veil() { return ink().withAlpha ((juce::uint8) 0x80); }
        /** Text that shows only under the pointer, white at full hover. */
        static juce::Colour hoverText (float h) { return label().withAlpha (h); }
        /** A colour lit towards white under the pointer. */
        static juce::Colour lit (juce::Colour base, float h) { return base.overlaidWith (label().withAlpha (h)); }
        /** The spectrum curve: the accent's opposite hue at full brightness. */
        juce::Colour curve() const { return complementAt (1.0f); }
        /** The disc behind the logo: the opposite hue, slightly dimmed. */
        juce::Colour logoDisc() const { return complementAt (0.8f); }
        /** The top bar's texts and icons (product name, new-version mark, preset name, preset
            buttons): white, turning to the opposite hue at full brightness as the hover progress
            goes from 0 to 1. */
        juce::Colour barText (float hoverProgress) const { return label().overlaidWith (complementAt (1.0f).withAlpha (hoverProgress)); }
    };

    /** The palette of the state's current accent colour. */
    Palette palette() const;

    /** The size factor of menu items and tooltips: the state's `scale` attribute when it is a
        finite number from 0.25 to 4, else 1. A restored host state can carry any value. */
    float scale() const;

    static constexpr float minScale = 0.25f, maxScale = 4.0f;

    void drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height, const juce::PopupMenu::Options& options) override;

    void drawPopupMenuItem (juce::Graphics& g,
                            const juce::Rectangle<int>& area,
                            bool isSeparator,
                            bool isActive,
                            bool isHighlighted,
                            bool isTicked,
                            bool hasSubMenu,
                            const juce::String& text,
                            const juce::String& shortcutKeyText,
                            const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    int getMenuWindowFlags() override;

    void drawLinearSlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider::SliderStyle, juce::Slider&) override {}
    void drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) override {}

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

private:
    juce::TextLayout layoutTooltip (const juce::String& text) const;

    const State& state;
};

} // namespace la::style
