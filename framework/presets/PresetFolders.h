#pragma once

#include <juce_core/juce_core.h>

namespace la::presets
{

/** Where preset files live: the same path ("Audio/Presets/<maker>/<product>") below two roots.
    The factory folder holds the presets shipped with the product and belongs to the system: it is
    only read, never created. The user folder holds the presets the user saves and is created when
    a save needs it. */
class PresetFolders
{
public:
    PresetFolders (juce::String makerName, juce::String productName);

    /** The folders of the plug-in being built, named after its maker and product. */
    static PresetFolders forThisPlugin();

    /** The user's application data (JUCE's location; ~/.config on Linux) + the preset path. */
    juce::File getUserFolder() const;

    /** The common application data (JUCE's location; /opt on Linux) + the preset path. */
    juce::File getFactoryFolder() const;

    /** Replaces both roots while it lives, so that tests and tools never read or write the real
        folders. Not nestable; message thread only. */
    class ScopedRoots
    {
    public:
        ScopedRoots (const juce::File& userRoot, const juce::File& factoryRoot);
        ~ScopedRoots();

        JUCE_DECLARE_NON_COPYABLE (ScopedRoots)
    };

private:
    juce::File below (const juce::File& root) const;

    juce::String maker, product;
};

} // namespace la::presets
