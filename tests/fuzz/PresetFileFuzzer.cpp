// Feeds arbitrary bytes to the preset browser as a preset file, as a damaged, hostile or foreign
// file in a preset folder would be, loads it into a plug-in and saves the state that resulted.

#include "framework/presets/PresetFolders.h"
#include "framework/presets/PresetLibrary.h"
#include "product/OrvaneAudioProcessor.h"

#include <cstddef>
#include <cstdint>

namespace
{
/** One plug-in and one preset folder for the whole run, all below a private temporary folder. */
struct Session
{
    Session()
    {
        root.createDirectory();
        file.getParentDirectory().createDirectory();
    }

    ~Session() { root.deleteRecursively(); }

    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File root { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("orvane-fuzz-presets", {}, false) };
    const la::presets::PresetFolders::ScopedRoots roots { root.getChildFile ("user"), root.getChildFile ("factory") };
    OrvaneAudioProcessor processor;
    la::presets::PresetLibrary library { processor.state };
    const juce::File file { library.getFolders().getUserFolder().getChildFile ("fuzzed.preset") };
};

Session& session()
{
    static Session instance;
    return instance;
}
} // namespace

// libFuzzer's entry point, called once per input.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& s = session();

    if (! s.file.replaceWithData (data, size))
        return 0;

    s.library.loadPreset (s.file);

    juce::MemoryBlock saved;
    s.processor.getStateInformation (saved);
    return 0;
}
