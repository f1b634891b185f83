#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace
{
/** JUCE 7 only looks up the atoms of the window-manager protocols (WM_PROTOCOLS, WM_STATE, ...)
    and then uses them to create and query its windows. A fresh X server without a window manager
    (the tests' private Xvfb) has none of them yet, so the first window fails with BadAtom, and outside a JUCE application no X error handler is
    installed: Xlib's default one ends the process. This interns the atoms, as a window manager
    would have, before JUCE looks them up. Xlib is found at run time, as JUCE finds it, so no X
    header is needed. Without a display it does nothing. */
void internWindowProtocolAtoms()
{
    auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (xlib == nullptr)
        return;

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    const auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (xlib, "XOpenDisplay"));
    const auto internAtom = reinterpret_cast<InternAtom> (dlsym (xlib, "XInternAtom"));

    if (openDisplay == nullptr || internAtom == nullptr)
        return;

    // The connection stays open for the life of the process: a server whose last client leaves
    // resets and forgets its atoms. It is kept in a static, so leak checkers see it still held.
    static void* const display = openDisplay (nullptr);

    if (display != nullptr)
        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            internAtom (display, name, 0);
}

/** Gives the test process a home folder of its own for as long as it runs. Editors build preset
    browsers, which create the user's preset folder on use, and deleting presets fills the Trash:
    neither may touch the real user's files. Tests that need their own folders set them again. */
class PrivateHome
{
public:
    PrivateHome()
    {
        char pattern[] = "/tmp/orvane-test-home-XXXXXX";

        if (mkdtemp (pattern) == nullptr)
            return;

        folder = pattern;
        setenv ("HOME", folder.c_str(), 1);
        setenv ("XDG_DATA_HOME", (folder + "/.local/share").c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (folder + "/.config").c_str(), 1);
    }

    ~PrivateHome()
    {
        if (! folder.empty())
            juce::File (folder).deleteRecursively();
    }

private:
    std::string folder;
};
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    const PrivateHome home;

    // before JUCE connects to the display and looks the atoms up
    internWindowProtocolAtoms();

    // The thread running the tests is the message thread, as a host's main thread is.
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
