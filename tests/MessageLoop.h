#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <thread>

namespace juce
{
// The Linux message queue's own dispatch step. Plug-in builds have no modal loops, so the tests
// pump the queue with it, as a host's run loop does.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace orvane::test
{

/** Runs the message loop on the calling thread, which must be the message thread, until `done`
    returns true or `timeoutMs` have passed. Timers, asynchronous calls and window events are
    delivered meanwhile. Returns the last answer of `done`. */
inline bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! done())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

/** Runs the message loop for about `ms` milliseconds. */
inline void runMessageLoopFor (int ms)
{
    runMessageLoopUntil ([] { return false; }, ms);
}

} // namespace orvane::test
