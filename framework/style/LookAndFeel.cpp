/*
 * Paints popup menus and tooltips in the editor's style, with colours from a Palette built on the
 * state's accent and sizes multiplied by a scale factor. Both are read from the state on each
 * call, so nothing here is cached. Menu items split their text at "@" into a main and a dimmer
 * secondary label and keep an icon column so labels line up. Tooltips are laid out once to size
 * their window in getTooltipBounds and laid out again the same way to draw in drawTooltip.
 */
#include "framework/style/LookAndFeel.h"

#include "framework/style/Assets.h"

#include <cmath>

namespace la::style
{

LookAndFeel::LookAndFeel (const State& stateToUse) : state (stateToUse)
{
}

LookAndFeel::Palette LookAndFeel::palette() const
{
    // The accent is read from the state each time, so a colour change shows at the next paint.
    return { State::Attributes::getColour (state) };
}

float LookAndFeel::scale() const
{
    // A missing attribute reads as 1.0. For example 2.0 is kept, while 5.0, 0.1 or NaN all give 1.
    const auto value = (double) state.getAttribute (State::Attributes::scale, 1.0);

    // Anything out of this range would draw text of no size, of absurd size or of NaN size.
    return std::isfinite (value) && value >= minScale && value <= maxScale ? (float) value : 1.0f;
}

void LookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int, int, const juce::PopupMenu::Options&)
{
    g.fillAll (Palette::background());
}

void LookAndFeel::drawPopupMenuItem (juce::Graphics& g,
                                     const juce::Rectangle<int>& area,
                                     bool isSeparator,
                                     bool isActive,
                                     bool isHighlighted,
                                     bool isTicked,
                                     bool hasSubMenu,
                                     const juce::String& text,
                                     const juce::String&,
                                     const juce::Drawable* icon,
                                     const juce::Colour*)
{
    // "Name@Detail" shows Name at the left and Detail, smaller and dimmer, at the right.
    const auto mainLabel = text.upToFirstOccurrenceOf ("@", false, false);
    // Without an "@" this is empty and the whole text is the main label.
    const auto secondaryLabel = text.fromFirstOccurrenceOf ("@", false, false);

    const auto theme = palette();
    const auto s = scale();

    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // This puts a one-pixel line at the vertical middle. For a row 21 pixels high it removes
        // 10 rows and draws row 10 of 0 to 20.
        r.removeFromTop (juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f));
        g.setColour (theme.separator());
        g.fillRect (r.removeFromTop (1));
        return;
    }

    auto r = area.reduced (1);

    // Only active items take the highlight; an inactive item under the pointer keeps its dim
    // colour.
    if (isActive && isHighlighted)
    {
        g.setColour (Palette::highlight());
        g.fillRoundedRectangle (r.toFloat(), 4.0f);
        g.setColour (Palette::highlightedLabel());
    }
    else
    {
        g.setColour (isActive ? Palette::label() : theme.dimLabel());
    }

    // The font fits the row. For an item 26 high, r is 24 high and the cap is about 18.5, so at
    // scale 1 the font is 18.5 rather than 20.
    const auto maxFontHeight = (float) r.getHeight() / 1.3f;
    auto font = assets::fonts::Montserrat::Regular().withHeight (juce::jmin (20.0f * s, maxFontHeight));
    g.setFont (font);

    // The side inset is 5 pixels at most and shrinks in narrow items; an item 60 wide gets 3.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    // The icon column is there for every item, so ticked and unticked labels line up.
    const auto iconArea = r.removeFromLeft (juce::roundToInt (maxFontHeight)).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        // Only a real icon pushes the label further right, by half a column; a tick dot stays
        // inside the column.
        r.removeFromLeft (juce::roundToInt (maxFontHeight * 0.5f));
    }
    else if (isTicked)
    {
        // Restores the label colour after the dim dot is painted.
        const juce::Graphics::ScopedSaveState saved (g);
        const auto diameter = 0.4f * juce::jmin (iconArea.getWidth(), iconArea.getHeight());
        g.setColour (theme.dimLabel());
        g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (iconArea.getCentre()));
    }

    if (hasSubMenu)
    {
        // The arrow is sized from the base menu font, not from the scaled item font.
        const auto arrow = 0.6f * getPopupMenuFont().getAscent();
        const auto x = (float) r.removeFromRight ((int) arrow).getX();
        const auto centreY = (float) r.getCentreY();

        juce::Path path;
        path.startNewSubPath (x, centreY - arrow * 0.5f);
        path.lineTo (x + arrow * 0.6f, centreY);
        path.lineTo (x, centreY + arrow * 0.5f);
        g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

        r.removeFromRight (3);
    }

    // Keeps the label 3 pixels off the right edge, on top of the arrow's own gap.
    r.removeFromRight (3);

    if (secondaryLabel.isEmpty())
    {
        g.drawFittedText (mainLabel, r, juce::Justification::centredLeft, 1);
        return;
    }

    auto secondaryFont = assets::fonts::Montserrat::SemiBold().withHeight (font.getHeight() * 0.8f);
    secondaryFont.setHorizontalScale (0.95f);
    // The width is capped at r's width, so trimming the main label never gives a negative
    // rectangle.
    const auto secondaryWidth = juce::jmin (secondaryFont.getStringWidthFloat (secondaryLabel), (float) r.getWidth());

    // The main label gives way to the whole secondary one; rounding up keeps them apart.
    g.drawFittedText (mainLabel, r.withTrimmedRight ((int) std::ceil (secondaryWidth)), juce::Justification::centredLeft, 1);

    g.setFont (secondaryFont);
    g.setColour (theme.dimLabel());
    g.drawText (secondaryLabel,
                juce::Rectangle<float> ((float) r.getRight() - secondaryWidth, (float) r.getY(), secondaryWidth, (float) r.getHeight()),
                juce::Justification::centredRight,
                true);
}

int LookAndFeel::getMenuWindowFlags()
{
    return juce::ComponentPeer::windowHasDropShadow;
}

juce::TextLayout LookAndFeel::layoutTooltip (const juce::String& text) const
{
    const auto s = scale();

    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centred);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (text, juce::Font (26.0f * s, juce::Font::bold), findColour (juce::TooltipWindow::textColourId));

    juce::TextLayout layout;
    // The wrap width is cut to whole pixels; at scale 1.5 lines wrap at 1200.
    layout.createLayoutWithBalancedLineLengths (attributed, (float) (int) (800.0f * s));
    return layout;
}

juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea)
{
    const auto s = scale();
    const auto layout = layoutTooltip (tipText);
    // The window adds 14 scaled pixels of padding at each side and 6 at top and bottom around the
    // text.
    const auto w = (int) (layout.getWidth() + 28.0f * s);
    const auto h = (int) (layout.getHeight() + 12.0f * s);

    // The tip opens away from the pointer, towards the middle of the parent.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6,
                                 w,
                                 h)
        .constrainedWithin (parentArea);
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // drawTooltip makes the same layout as getTooltipBounds, so the text fits the window that was
    // sized for it.
    const juce::Rectangle<float> bounds ((float) width, (float) height);
    g.setColour (Palette::background());
    g.fillRect (bounds);
    layoutTooltip (text).draw (g, bounds);
}

} // namespace la::style
