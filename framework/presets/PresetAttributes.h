#pragma once

#include "framework/State.h"

namespace la::presets
{

/** The preset code's only road to the state's attributes. Every read and write takes the state's
    tree lock, because a host may save or restore the state on another thread. The lock is held
    only around one attribute access, never across a preset being applied, so listeners that run
    inside fromPreset (the host's parameter callbacks among them) never wait for it. */
struct PresetAttributes
{
    PresetAttributes() = delete;

    static juce::var get (State& state, const juce::Identifier& attribute);
    static void set (State& state, const juce::Identifier& attribute, const juce::var& value);

    /** The file named by the attribute `preset`; an empty file when it is absent, empty or not an
        absolute path. */
    static juce::File getCurrentFile (State& state);

    /** The attribute `dirty` as a flag; absent means false. */
    static bool isEdited (State& state);
};

} // namespace la::presets
