#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace la
{

/** A hover fade: `progress` rises from 0 to 1 while the pointer is over the owner component and
    falls back when it leaves, repainting the owner at each change.

    The entry of the pointer starts a tick timer; each tick tests the hover state and moves the
    progress by a fixed step, so a fade takes a whole number of ticks whatever the machine's load.
    A tick that brings the progress back to 0 stops the timer, so a widget the pointer has left
    costs nothing. The builder of a widget sets the timing and `enabled`; until then the animator
    stays idle. Message thread only. */
class Animator : public juce::Timer,
                 public juce::MouseListener
{
public:
    Animator() = default;
    ~Animator() override;

    /** Follows `component`'s own mouse events (not its children's) instead of the current owner's. */
    void setComponent (juce::Component& component);

    /** Stops the fade and leaves the owner's mouse listeners; for owners about to be destroyed. */
    void detach();

    /** Starts the tick timer at `rateHz` when enabled and not already ticking. */
    void mouseEnter (const juce::MouseEvent& event) override;

    /** One tick: the hover test, then one step of the fade. */
    void timerCallback() override;

    /** The tick's hover test: the pointer inside the owner (and no mouse button held elsewhere), or
        some pointer source still having the owner under it, as during a drag that started there. */
    bool isOwnerHovered() const;

    /** One fixed step of the fade: a tick period over `riseMs` up when hovered, over `fallMs`
        down otherwise, clamped to 0..1. Stops the timer when a fade-out reaches 0. */
    void step (bool hovered);

    juce::Component* owner = nullptr;
    float progress = 0.0f;
    float rateHz = 60.0f;
    float riseMs = 100.0f;
    float fallMs = 100.0f;
    bool enabled = false;

private:
    JUCE_DECLARE_NON_COPYABLE (Animator)
};

/** Gives an animator the fade of the editor's sliders and buttons (60 Hz ticks, 60 ms in, 150 ms
    out) and enables it. */
void enableWidgetFade (Animator& animator);

} // namespace la
