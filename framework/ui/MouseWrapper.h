#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace la
{

/** A component of type T whose press, drag and release can be filtered: a filter that returns
    false drops the event, otherwise T handles it as usual. */
template <typename T>
class MouseWrapper : public T
{
public:
    using Filter = std::function<bool (const juce::MouseEvent&)>;

    using T::T;

    void mouseDown (const juce::MouseEvent& event) override
    {
        if (passes (onMouseDown, event))
            T::mouseDown (event);
    }

    void mouseDrag (const juce::MouseEvent& event) override
    {
        if (passes (onMouseDrag, event))
            T::mouseDrag (event);
    }

    void mouseUp (const juce::MouseEvent& event) override
    {
        if (passes (onMouseUp, event))
            T::mouseUp (event);
    }

    Filter onMouseDown;
    Filter onMouseUp;
    Filter onMouseDrag;

private:
    static bool passes (const Filter& filter, const juce::MouseEvent& event)
    {
        return ! filter || filter (event);
    }
};

} // namespace la
