#include "FakeBrowser.h"

#include "framework/WebLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
using orvane::test::FakeBrowser;
using orvane::test::runMessageLoopUntil;

/** The state letter and parent of a process from /proc, or nothing when it is gone. */
struct ProcessInfo
{
    char state = 0;
    int parent = 0;
};

std::optional<ProcessInfo> readProcess (int pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();

    if (stat.isEmpty())
        return std::nullopt;

    // "pid (name) state parent ...", where the name may hold spaces and parentheses
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
    return ProcessInfo { (char) fields[0][0], fields[1].getIntValue() };
}

/** Children of this process that have ended and wait to be reaped. */
std::vector<int> defunctChildren()
{
    std::vector<int> result;

    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        if (const auto pid = entry.getFileName().getIntValue(); pid > 0)
            if (const auto info = readProcess (pid); info && info->parent == getpid() && info->state == 'Z')
                result.push_back (pid);

    return result;
}

/** True once the process has ended, whether or not something reaped it yet. */
bool hasEnded (int pid)
{
    const auto info = readProcess (pid);
    return ! info || info->state == 'Z';
}

TEST (WebLink, TheAddressReachesTheOpenerAsItsOnlyArgument)
{
    FakeBrowser browser;
    const auto injected = browser.file ("injected").getFullPathName();

    // What a shell would expand, split or run, had it seen the address.
    const juce::String addresses[] = {
        "https://lanternacoustic.invalid/",
        "https://lanternacoustic.invalid/a b?q=\"double\"&r='single'",
        "https://lanternacoustic.invalid/$(touch " + injected + ")",
        "https://lanternacoustic.invalid/`touch " + injected + "`",
        "https://lanternacoustic.invalid/$HOME\\$PATH\\\\;|&<>*?#!~",
        "https://lanternacoustic.invalid/\"; touch " + injected + "; echo \"",
        juce::String::fromUTF8 ("https://lanternacoustic.invalid/gr\xc3\xbc\xc3\x9f"
                                "e"),
    };

    size_t expectedCalls = 0;

    for (const auto& address : addresses)
    {
        SCOPED_TRACE (address);
        ASSERT_TRUE (la::openWebLink (address));
        ASSERT_TRUE (browser.waitForCalls (++expectedCalls));

        // The calls come in no particular order: one of them must be this one.
        const auto calls = browser.calls();
        const std::vector<std::string> expected { address.toStdString() };
        EXPECT_TRUE (std::any_of (calls.begin(), calls.end(), [&] (const auto& call) { return call.arguments == expected; }))
            << "no call had the address as its single argument";
    }

    const auto calls = browser.calls();
    EXPECT_EQ (calls.size(), std::size (addresses));
    EXPECT_FALSE (browser.file ("injected").exists()) << "a shell ran part of an address";

    // Each opener ends on its own; none is left for this process to reap.
    for (const auto& call : calls)
    {
        EXPECT_TRUE (runMessageLoopUntil ([&] { return hasEnded (call.pid); }));

        if (const auto info = readProcess (call.pid))
        {
            EXPECT_NE (info->parent, getpid());
        }
    }

    EXPECT_TRUE (defunctChildren().empty());
}

TEST (WebLink, NothingStartsWithoutAnAddressOrAnOpener)
{
    {
        FakeBrowser browser;
        EXPECT_FALSE (la::openWebLink ({}));

        // A later call comes through alone.
        ASSERT_TRUE (la::openWebLink ("https://lanternacoustic.invalid/"));
        ASSERT_TRUE (browser.waitForCalls (1));
        const auto calls = browser.calls();
        ASSERT_EQ (calls.size(), 1u);
        EXPECT_EQ (calls[0].arguments, std::vector<std::string> { "https://lanternacoustic.invalid/" });
    }

    // No xdg-open on PATH: nothing to start, and the caller hears so.
    const auto empty = juce::File::createTempFile ("path");
    ASSERT_TRUE (empty.createDirectory());
    const juce::String previousPath (std::getenv ("PATH"));
    setenv ("PATH", empty.getFullPathName().toRawUTF8(), 1);
    EXPECT_FALSE (la::openWebLink ("https://lanternacoustic.invalid/"));
    setenv ("PATH", previousPath.toRawUTF8(), 1);
    empty.deleteRecursively();
}

TEST (WebLink, TheOpenerHoldsNoFileOfTheHost)
{
    FakeBrowser browser;

    // Files opened without close-on-exec, as JUCE opens its own and a host may.
    const auto plain = browser.file ("held-by-host");
    const auto juceFile = browser.file ("held-by-juce");
    ASSERT_TRUE (plain.replaceWithText ("x") && juceFile.replaceWithText ("x"));
    const auto fd = open (plain.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (fcntl (fd, F_GETFD) & FD_CLOEXEC, 0);
    juce::FileInputStream stream (juceFile);
    ASSERT_TRUE (stream.openedOk());

    ASSERT_TRUE (la::openWebLink ("https://lanternacoustic.invalid/"));
    ASSERT_TRUE (browser.waitForCalls (1));
    close (fd);

    const auto openFiles = browser.calls().at (0).openFiles;
    EXPECT_TRUE (openFiles.contains ("->")) << "the opener listed no files at all";
    EXPECT_FALSE (openFiles.contains (plain.getFullPathName())) << openFiles;
    EXPECT_FALSE (openFiles.contains (juceFile.getFullPathName())) << openFiles;
}

} // namespace
