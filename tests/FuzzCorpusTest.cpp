// The fuzzers' corpora, seeds and every input that once made a fuzzer fail, loaded as the
// fuzzers load them, in every build of the tests (release and sanitizers alike).

#include "TestHost.h"

#include <gtest/gtest.h>

namespace
{
using orvane::test::TestHost;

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
        EXPECT_GT (host.saveState().getSize(), 9u) << file.getFileName();
    }
}
} // namespace
