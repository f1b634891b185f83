/*
 * Maps a maker and product name to the preset folders below the user and common application data
 * roots, or below the two roots set by a live ScopedRoots. The override is one process-wide
 * static: getUserFolder() and getFactoryFolder() read it on every call, and ScopedRoots sets and
 * clears it. A lookup therefore sees the test roots only while a ScopedRoots exists.
 */
#include "framework/presets/PresetFolders.h"

namespace la::presets
{
namespace
{
struct RootOverride
{
    bool active = false;
    juce::File user, factory;
};

RootOverride& rootOverride()
{
    static RootOverride instance;
    return instance;
}
} // namespace

PresetFolders::PresetFolders (juce::String makerName, juce::String productName)
    : maker (std::move (makerName)), product (std::move (productName))
{
}

PresetFolders PresetFolders::forThisPlugin()
{
    return { JucePlugin_Manufacturer, JucePlugin_Name };
}

juce::File PresetFolders::getUserFolder() const
{
    const auto& roots = rootOverride();
    return below (roots.active ? roots.user : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
}

juce::File PresetFolders::getFactoryFolder() const
{
    const auto& roots = rootOverride();
    return below (roots.active ? roots.factory : juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory));
}

juce::File PresetFolders::below (const juce::File& root) const
{
    // For a root /r this gives /r/Audio/Presets/<maker>/<product>.
    return root.getChildFile ("Audio").getChildFile ("Presets").getChildFile (maker).getChildFile (product);
}

PresetFolders::ScopedRoots::ScopedRoots (const juce::File& userRoot, const juce::File& factoryRoot)
{
    auto& roots = rootOverride();
    jassert (! roots.active);
    roots = { true, userRoot, factoryRoot };
}

PresetFolders::ScopedRoots::~ScopedRoots()
{
    // Back to inactive with empty roots, so lookups use the system locations again.
    rootOverride() = {};
}

} // namespace la::presets
