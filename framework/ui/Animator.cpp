#include "framework/ui/Animator.h"

namespace la
{

Animator::~Animator()
{
    detach();
}

void Animator::setComponent (juce::Component& component)
{
    if (owner != nullptr)
        owner->removeMouseListener (this);

    owner = &component;
    owner->addMouseListener (this, false);
}

void Animator::detach()
{
    stopTimer();

    if (owner != nullptr)
        owner->removeMouseListener (this);

    owner = nullptr;
}

void Animator::mouseEnter (const juce::MouseEvent&)
{
    // Only the entry is followed: leaving is seen by the ticks, which also catch a pointer that
    // left while a drag held it.
    if (enabled && ! isTimerRunning())
        startTimerHz ((int) rateHz);
}

void Animator::timerCallback()
{
    step (isOwnerHovered());
}

bool Animator::isOwnerHovered() const
{
    if (owner == nullptr)
        return false;

    const auto p = owner->getLocalPoint (nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition()).roundToInt();

    // A button held on another component makes the bounds alone no hover: that drag belongs to
    // the other component.
    const auto noButtonHeld = ! juce::ModifierKeys::getCurrentModifiers().isAnyMouseButtonDown();

    if (owner->getLocalBounds().contains (p) && owner->hitTest (p.x, p.y)
        && (owner->isMouseButtonDown() || noButtonHeld))
        return true;

    return owner->isMouseOverOrDragging();
}

void Animator::step (bool hovered)
{
    const auto periodMs = (float) getTimerInterval();
    const auto delta = hovered ? periodMs / riseMs : -periodMs / fallMs;
    const auto next = juce::jlimit (0.0f, 1.0f, progress + delta);

    if (next != progress && owner != nullptr)
        owner->repaint();

    if (next == 0.0f && progress > 0.0f)
        stopTimer();

    progress = next;
}

void enableWidgetFade (Animator& animator)
{
    animator.rateHz = 60.0f;
    animator.riseMs = 60.0f;
    animator.fallMs = 150.0f;
    animator.enabled = true;
}

} // namespace la
