#pragma once

#include <juce_core/juce_core.h>

namespace la
{

/** Opens `address` in the desktop's default web browser and returns whether the opener was
    started. An empty address opens nothing and gives false; whether a browser really shows the
    page afterwards is the desktop's business and is not reported.

    On Linux the opener is `xdg-open`, found on PATH, started with the address as its one
    argument: no shell ever sees the address, so its characters (dollar signs, backquotes,
    quotes, backslashes, spaces) reach the browser as they are. It is started through a
    short-lived intermediate process that this call waits for, so the opener belongs to the
    system rather than to the host, which never holds a finished child of ours (no zombie per
    click) and keeps no thread of ours waiting for a browser that may outlive the plug-in. The
    opener runs in a session of its own, with no blocked signals, and inherits none of the host's
    open files beyond standard input, output and error.

    Elsewhere, JUCE's URL::launchInDefaultBrowser.

    Blocks for as long as starting a process takes; call it on the message thread. */
bool openWebLink (const juce::String& address);

/** The addresses that the settings menu opens: the maker's website and the community-chat
    invitation. Both are build settings (ORVANE_WEBSITE_URL, ORVANE_CHAT_URL), empty by default,
    which makes the items that open them do nothing. */
namespace links
{
juce::String website();
juce::String chat();

/** Replace an address from now on (tests aim the items at addresses of their own). */
void setWebsite (const juce::String& address);
void setChat (const juce::String& address);
} // namespace links

} // namespace la
