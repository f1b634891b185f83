#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The fonts and icons embedded in the program. Each is made from the program's data the first
    time it is asked for and then shared by every plug-in instance of the process: hosts load the
    bundle to scan it without ever drawing, so nothing is decoded at load time. Users never change
    these objects; they copy a font and set the height on the copy. */
namespace la::assets
{

namespace fonts::Montserrat
{
const juce::Font& Light();
const juce::Font& Regular();
const juce::Font& SemiBold();
const juce::Font& Bold();
const juce::Font& ExtraBold();
} // namespace fonts::Montserrat

/** The icons, decoded on first use (the first paint that needs them, on the message thread).
    They are drawn fitted into a rectangle with drawWithin, centred. The three button icons are
    white strokes on a transparent ground; a painter that wants another colour keeps a copy of
    its own (createCopy) and replaces the white on it. */
namespace svgs
{
const juce::Drawable& logo();
const juce::Drawable& previous();
const juce::Drawable& random();
const juce::Drawable& next();
} // namespace svgs

/** How many fonts and icons this process has made from the embedded data so far. Each is made
    once, so this never passes the nine there are. */
int madeCount() noexcept;

} // namespace la::assets
