#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace la::presets
{

/** Preset files on disk: which files count as presets, how a typed name becomes a file name, and
    reading and writing the "State" tree as XML text. */
struct PresetFile
{
    PresetFile() = delete;

    /** Extension of the files this program writes. */
    static constexpr const char* writtenExtension = ".preset";

    /** Longest preset name. The hidden temporary file written beside a preset adds about twenty
        characters, and file names may hold at most 255 bytes. */
    static constexpr int maxNameLength = 100;

    /** Larger files are not read as presets. */
    static constexpr juce::int64 maxFileBytes = 1024 * 1024;

    /** True for names ending in ".preset" or ".vantle", in any letter case. */
    static bool hasPresetExtension (const juce::File& file);

    /** The name a typed text saves under: only digits, unaccented Latin letters, underscore, hyphen
        and space are kept, surrounding spaces removed, at most maxNameLength characters; when
        nothing is left, the date and time `now` (as 5-Mar-2025-14-7-3, the month through
        juce::translate). */
    static juce::String nameFromText (const juce::String& text, juce::Time now);

    /** Reads a preset file into a tree. Gives an invalid tree, and reads nothing more, for a file
        that is missing, a folder, larger than maxFileBytes, not well-formed XML, declares a
        document type (whose entities could pull in other files), or whose root element does not
        convert to a value tree. The root's tag is not checked. */
    static juce::ValueTree read (const juce::File& file);

    /** Writes `xml` to `target` with JUCE's default text format (declaration, blank line, CRLF,
        two-space indent, attributes wrapped after 60 characters). The text goes to a hidden
        temporary file beside the target, which replaces the target only after the whole text is
        on disk: a failed write leaves no file, or the previous one, in place. Creates the target's
        folder when missing. Returns whether the target now holds the new text. */
    static bool write (const juce::XmlElement& xml, const juce::File& target);
};

} // namespace la::presets
