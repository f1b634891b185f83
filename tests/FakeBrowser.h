#pragma once

#include "MessageLoop.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace orvane::test
{

/** A stand-in `xdg-open`, first on PATH for the life of the object, so that opening a link
    starts it instead of a browser. Each run records its arguments and the files it holds open
    into a temporary folder, under its own process id. */
class FakeBrowser
{
public:
    FakeBrowser()
    {
        folder.createDirectory();
        const auto script = folder.getChildFile ("xdg-open");
        // The folder's name holds no quote (see its making below), so single quotes keep it whole.
        const juce::StringArray lines (juce::String ("#!/bin/sh"),
                                       "dir='" + folder.getFullPathName() + "'",
                                       "ls -l /proc/$$/fd/ > \"$dir/files.$$\" 2>&1",
                                       "printf '%s\\0' \"$@\" > \"$dir/args.$$\"",
                                       "mv \"$dir/args.$$\" \"$dir/call.$$\"");
        script.replaceWithText (lines.joinIntoString ("\n") + "\n", false, false, "\n");
        chmod (script.getFullPathName().toRawUTF8(), 0755);

        const auto* path = std::getenv ("PATH");
        previousPath = path != nullptr ? path : "";
        setenv ("PATH", (folder.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }

    ~FakeBrowser()
    {
        setenv ("PATH", previousPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    /** One run of the fake opener: its process id, its arguments and the listing of its open
        files. */
    struct Call
    {
        int pid = 0;
        std::vector<std::string> arguments;
        juce::String openFiles;
    };

    /** The runs recorded so far, complete ones only. */
    std::vector<Call> calls() const
    {
        std::vector<Call> result;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "call.*"))
        {
            Call call;
            call.pid = file.getFileExtension().substring (1).getIntValue();
            call.openFiles = folder.getChildFile ("files." + juce::String (call.pid)).loadFileAsString();

            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            std::string argument;

            for (size_t i = 0; i < bytes.getSize(); ++i)
            {
                if (const auto c = static_cast<const char*> (bytes.getData())[i]; c != '\0')
                    argument += c;
                else
                    call.arguments.push_back (std::exchange (argument, {}));
            }

            result.push_back (std::move (call));
        }

        return result;
    }

    /** Runs the message loop until `count` runs are recorded (at most a few seconds). */
    bool waitForCalls (size_t count) const
    {
        return runMessageLoopUntil ([&] { return calls().size() >= count; });
    }

    /** A file in the fake's folder, for a test to create or look for. */
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

private:
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("orvane-fake-browser-" + juce::String (getpid()) + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    juce::String previousPath;
};

} // namespace orvane::test
