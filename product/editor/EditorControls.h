#pragma once

#include "product/TapeProcessor.h"

#include <juce_graphics/juce_graphics.h>

/** The plain parts of the editor's controls: the texts they show, the reels' turning and the
    style cycle. The drawings and clicks themselves are the editor's (EditorControls.cpp). */
namespace EditorControls
{

/** A bar's value text. Synced, the note name of the whole part of `value` (empty when that is
    not a note), without unit; otherwise `value` with one decimal, the sign dropped when the text
    reads as zero (no "-0.0"), followed by `unit`. */
juce::String valueText (float value, const juce::String& unit, bool synced);

/** "A" to "D". */
juce::String styleLetter (TapeProcessor::Style style);

/** The style a click on the style button selects: the next one, D wrapping round to A. */
TapeProcessor::Style nextStyle (TapeProcessor::Style style) noexcept;

/** How far a reel turns at each paint at full speed, in turns. */
constexpr float turnPerPaint = 0.01f;

/** A reel's phase after one paint at a speed of `normalisedSpeed` (0..1), kept below 1 turn. */
float advancePhase (float phase, float normalisedSpeed) noexcept;

/** Where a dot sits on its control: an 8-pixel circle in the top-left corner. */
juce::Rectangle<int> dotBounds (juce::Rectangle<int> control) noexcept;

} // namespace EditorControls
