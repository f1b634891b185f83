// The fuzzers' corpora, seeds and every input that once made a fuzzer fail, loaded as the
// fuzzers load them, in every build of the tests (release and sanitizers alike).

#include "TestHost.h"

#include "framework/presets/PresetFolders.h"
#include "framework/presets/PresetLibrary.h"

#include <gtest/gtest.h>

namespace
{
using orvane::test::TestHost;

// Lists only the files directly inside the fuzzer's sub-folder of the corpus directory set at
// build time; a missing folder yields an empty array, which each test's ASSERT_FALSE turns into a
// failure.
juce::Array<juce::File> corpus (const char* fuzzer)
{
    return juce::File (ORVANE_FUZZ_CORPUS_DIR).getChildFile (fuzzer).findChildFiles (juce::File::findFiles, false);
}

TEST (FuzzCorpus, EveryStoredStateLoadsAndSavesAgain)
{
    const auto files = corpus ("state");
    ASSERT_FALSE (files.isEmpty());

    for (const auto& file : files)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));

        TestHost host;
        host.restoreState (data);
        // Over nine bytes means the blob holds some text beyond its eight-byte header and closing
        // zero byte, so the restored input still leaves a state that saves.
        EXPECT_GT (host.saveState().getSize(), 9u) << file.getFileName();
    }
}
TEST (FuzzCorpus, EveryStoredPresetFileLoadsOrIsIgnored)
{
    const auto files = corpus ("preset_file");
    ASSERT_FALSE (files.isEmpty());

    const juce::TemporaryFile folder;
    // Points the user and factory preset folders into the temporary path for this test; the user
    // folder itself is made inside the loop.
    const la::presets::PresetFolders::ScopedRoots roots (folder.getFile().getChildFile ("user"), folder.getFile().getChildFile ("factory"));

    for (const auto& file : files)
    {
        TestHost host;
        la::presets::PresetLibrary library (host.state());
        const auto preset = library.getFolders().getUserFolder().getChildFile ("fuzzed.preset");
        ASSERT_TRUE (preset.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.copyFileTo (preset));

        library.loadPreset (preset);
        EXPECT_GT (host.saveState().getSize(), 9u) << file.getFileName();
    }

    folder.getFile().deleteRecursively();
}
} // namespace
