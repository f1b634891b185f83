#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>

namespace la
{

/** Asks the maker's web service, once, which version of the plug-in is current, and raises
    `newVersionAvailable` when the answer is newer than this build.

    There is one per process: every la::State holds it through a juce::SharedResourcePointer, so
    the first plug-in instance makes it (and it asks), later ones share it, and it goes with the
    last one; a checker made again after that asks again. Without a service address (la::api::url)
    it starts no thread and asks nothing, which keeps plug-in scans quiet. */
class VersionManager : private juce::Thread
{
public:
    VersionManager();

    /** Cancels a request still in flight and waits for the thread, which then ends within about a
        second. This runs under the shared pointer's spin lock, so it must not wait for the
        request's own time-out, and the thread is never killed (that would be inside libcurl). */
    ~VersionManager() override;

    /** Raised once the service reported a newer version; never lowered. Any thread may read it. */
    std::atomic<bool> newVersionAvailable { false };

    /** Waits up to `timeoutMs` (-1: for good) for the check to end; true when it has ended or
        never started. */
    bool waitForCheck (int timeoutMs);

    /** How many requests checkers of this process have started. */
    static int requestsStarted() noexcept;

    /** True when `reply` names a newer version than `current`. A reply counts only when it holds
        nothing but digits and dots; versions compare component by component ("1..5" has the
        components 1, 0 and 5), each as a whole number of any length. */
    static bool isNewer (const juce::String& reply, const juce::String& current);

    /** How long the request may take to connect, and to go on without data. */
    static constexpr int connectionTimeoutMs = 5000;

    /** A version is short; a longer reply is not one and is not read further. */
    static constexpr int maxReplyBytes = 64;

private:
    void run() override;

    /** The reply body of a successful (status 200) request of at most maxReplyBytes bytes;
        nothing when the request failed, was cancelled or got anything else. */
    std::optional<juce::String> fetchReply();

    const juce::String address;

    // The request in flight, which the destructor cancels; guarded by requestLock.
    juce::CriticalSection requestLock;
    juce::WebInputStream* request = nullptr;
    bool cancelled = false;

    JUCE_DECLARE_NON_COPYABLE (VersionManager)
};

} // namespace la
