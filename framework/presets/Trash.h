#pragma once

#include <juce_core/juce_core.h>

namespace la::presets
{

/** The user's Trash as desktops on Linux keep it (the freedesktop.org Trash): a file moved there
    lands in Trash/files and gets a Trash/info/<name>.trashinfo record of where it came from and
    when, so the file manager can list and restore it. */
struct Trash
{
    Trash() = delete;

    /** $XDG_DATA_HOME/Trash, or ~/.local/share/Trash when that variable is unset, empty or not an
        absolute path. */
    static juce::File getFolder();

    /** Moves `file` into the Trash. Returns false, leaving the file where it was and no record
        behind, when it cannot: a missing file, a Trash that cannot be made, or a file on another
        file system (files are never copied into the Trash). */
    static bool moveToTrash (const juce::File& file);

    /** The `Path=` value of a record: the absolute path with every byte other than ASCII letters,
        digits, "-._~" and "/" written as %XX. */
    static juce::String encodePath (const juce::String& absolutePath);
};

} // namespace la::presets
