#pragma once

#include <juce_core/juce_core.h>

/** The tape-colour stage of the product. */
class TapeProcessor
{
public:
    /** Tape styles, shown "A" to "D". */
    enum Style : juce::int32
    {
        A,
        B,
        C,
        D
    };
};
