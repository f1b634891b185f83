#pragma once

#include "TestHost.h"

#include "framework/presets/PresetFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace orvane::test
{

/** A fresh processor whose preset roots, home folder and data folder (the Trash) all lie in a
    temporary folder, so that no test reads or writes the user's presets, Trash or /opt. */
class PresetFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = makeUniqueFolder (juce::File::getSpecialLocation (juce::File::tempDirectory));
        ASSERT_TRUE (root.isDirectory());

        home.emplace ("HOME", root.getChildFile ("home"));
        dataHome.emplace ("XDG_DATA_HOME", root.getChildFile ("home/.local/share"));
        roots.emplace (root.getChildFile ("home/.config"), root.getChildFile ("opt"));
    }

    void TearDown() override
    {
        roots.reset();
        dataHome.reset();
        home.reset();
        root.deleteRecursively();
    }

    juce::File userFolder() const { return la::presets::PresetFolders::forThisPlugin().getUserFolder(); }
    juce::File factoryFolder() const { return la::presets::PresetFolders::forThisPlugin().getFactoryFolder(); }
    juce::File trashFolder() const { return root.getChildFile ("home/.local/share/Trash"); }

    /** A preset file's text: the current state with TapeDrive set to `drive`. */
    juce::String presetText (double drive)
    {
        auto tree = host.state().toPreset();
        tree.getChildWithName (la::State::parametersID).getChildWithProperty ("id", "TapeDrive").setProperty ("value", drive, nullptr);
        return tree.createXml()->toString();
    }

    /** Writes `text` to `file`, creating its folders. */
    static juce::File write (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    float drive() const { return host.getParameter ("TapeDrive"); }
    juce::var attribute (const juce::Identifier& id) { return host.state().attributes.getProperty (id); }

    /** A new, empty folder inside `parent`, whose name no other process (such as a test running
        in parallel) gets. */
    static juce::File makeUniqueFolder (const juce::File& parent)
    {
        auto pattern = parent.getChildFile ("orvane-presets-XXXXXX").getFullPathName().toStdString();
        return ::mkdtemp (pattern.data()) != nullptr ? juce::File (pattern) : juce::File();
    }

    /** Sets an environment variable while it lives. */
    class ScopedEnvironment
    {
    public:
        ScopedEnvironment (const char* nameToSet, const juce::File& value) : name (nameToSet)
        {
            if (const auto* old = std::getenv (name))
                previous = old;

            ::setenv (name, value.getFullPathName().toRawUTF8(), 1);
        }

        ~ScopedEnvironment()
        {
            if (previous)
                ::setenv (name, previous->c_str(), 1);
            else
                ::unsetenv (name);
        }

    private:
        const char* name;
        std::optional<std::string> previous;
    };

    juce::File root;
    std::optional<ScopedEnvironment> home, dataHome;
    std::optional<la::presets::PresetFolders::ScopedRoots> roots;
    TestHost host;
};

} // namespace orvane::test
