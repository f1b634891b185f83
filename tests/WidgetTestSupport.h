#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace orvane::test
{

/** A mouse event from the main pointer at `position` on `component`, for calling its handlers. */
inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::ModifierKeys mods, juce::Point<float> position = { 1.0f, 1.0f })
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             position,
             now,
             1,
             false };
}

/** Puts a component on the desktop as a window of its own and moves the system pointer over it,
    delivering each move or button change to the window as the windowing system would. */
class DesktopWindow
{
public:
    DesktopWindow (juce::Component& componentToShow, juce::Rectangle<int> screenBounds) : component (componentToShow)
    {
        component.setBounds (screenBounds);
        component.addToDesktop (0);
        component.setVisible (true);
    }

    ~DesktopWindow()
    {
        juce::ModifierKeys::currentModifiers = {};
        component.removeFromDesktop();
    }

    /** Moves the pointer to `local` (in the component's coordinates) with `buttons` held. */
    void pointerTo (juce::Point<int> local, juce::ModifierKeys buttons = {})
    {
        juce::Desktop::setMousePosition (component.localPointToGlobal (local));
        // the platform layer keeps the held buttons here before it hands the event on
        juce::ModifierKeys::currentModifiers = buttons;
        component.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                               local.toFloat(),
                                               buttons,
                                               juce::MouseInputSource::defaultPressure,
                                               juce::MouseInputSource::defaultOrientation,
                                               juce::Time::currentTimeMillis());
    }

    /** A press and release at `local` with `button` and any extra modifier keys. */
    void click (juce::Point<int> local, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        pointerTo (local, button);
        pointerTo (local, button.withoutMouseButtons());
    }

    /** A press at `from`, a drag in steps to `to` and the release there. */
    void drag (juce::Point<int> from, juce::Point<int> to, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        constexpr int steps = 5;
        pointerTo (from, button);

        for (int i = 1; i <= steps; ++i)
            pointerTo (from + (to - from) * i / steps, button);

        pointerTo (to, button.withoutMouseButtons());
    }

private:
    juce::Component& component;
};

/** What a host sees of one parameter, in order: "begin", "value", "end". */
class HostRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit HostRecorder (juce::AudioProcessorParameter& parameterToWatch) : parameter (parameterToWatch)
    {
        parameter.addListener (this);
    }

    ~HostRecorder() override { parameter.removeListener (this); }

    /** True when every value change sits inside a begin/end pair and every gesture ended. */
    bool valuesAreInsideGestures() const
    {
        bool open = false;

        for (const auto& event : events)
        {
            if (event == "begin")
                open = true;
            else if (event == "end")
                open = false;
            else if (! open)
                return false;
        }

        return ! open;
    }

    std::vector<std::string> events;

private:
    void parameterValueChanged (int, float) override { events.emplace_back ("value"); }
    void parameterGestureChanged (int, bool starting) override { events.emplace_back (starting ? "begin" : "end"); }

    juce::AudioProcessorParameter& parameter;
};

} // namespace orvane::test
