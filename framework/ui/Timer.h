#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** A JUCE timer that runs a stored function on each tick (nothing while it holds none). Inside
    classes derived from juce::Timer, name it ::Timer. */
class Timer : public juce::Timer
{
public:
    void timerCallback() override
    {
        if (callback)
            callback();
    }

    std::function<void()> callback;
};
