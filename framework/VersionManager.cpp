#include "framework/VersionManager.h"

#include "framework/WebService.h"

#include <algorithm>

namespace la
{

namespace
{
std::atomic<int> requests { 0 };

/** A version component as its digits without leading zeros; an empty component is 0. */
juce::String significantDigits (const juce::String& component)
{
    return component.trimCharactersAtStart ("0");
}

/** Compares two components as whole numbers written in decimal, of any length. */
int compareComponents (const juce::String& a, const juce::String& b)
{
    const auto x = significantDigits (a), y = significantDigits (b);

    if (x.length() != y.length())
        return x.length() < y.length() ? -1 : 1;

    return x.compare (y);
}
} // namespace

VersionManager::VersionManager()
    : juce::Thread (juce::String (JucePlugin_Name) + " - Version Manager"),
      address (api::product_version())
{
    if (address.isNotEmpty())
        startThread (juce::Thread::Priority::background);
}

VersionManager::~VersionManager()
{
    signalThreadShouldExit();

    {
        const juce::ScopedLock lock (requestLock);
        cancelled = true;

        if (request != nullptr)
            request->cancel();
    }

    // The cancelled request returns within about a second, so this wait is short; stopThread's
    // time-out would kill the thread wherever it is.
    waitForThreadToExit (-1);
}

bool VersionManager::waitForCheck (int timeoutMs)
{
    return waitForThreadToExit (timeoutMs);
}

int VersionManager::requestsStarted() noexcept
{
    return requests.load();
}

bool VersionManager::isNewer (const juce::String& reply, const juce::String& current)
{
    if (! reply.containsOnly ("0123456789."))
        return false;

    juce::StringArray replied, built;
    replied.addTokens (reply, ".", "");
    built.addTokens (current, ".", "");

    const auto common = juce::jmin (replied.size(), built.size());

    for (int i = 0; i < common; ++i)
        if (const auto order = compareComponents (replied[i], built[i]); order != 0)
            return order > 0;

    return replied.size() > built.size() && significantDigits (replied[common]).isNotEmpty();
}

void VersionManager::run()
{
    if (const auto reply = fetchReply())
        if (isNewer (*reply, JucePlugin_VersionString))
            newVersionAvailable.store (true);
}

std::optional<juce::String> VersionManager::fetchReply()
{
    juce::WebInputStream stream (juce::URL (address).withParameter ("product", JucePlugin_Name), false);
    stream.withConnectionTimeout (connectionTimeoutMs);

    {
        const juce::ScopedLock lock (requestLock);

        if (cancelled)
            return {};

        request = &stream;
        ++requests;
    }

    // Whatever happens below, the destructor must no longer reach the stream once it is gone.
    const juce::ScopeGuard forget { [this] {
        const juce::ScopedLock lock (requestLock);
        request = nullptr;
    } };

    if (! stream.connect (nullptr))
        return {};

    {
        // The stream's status queries are not safe against a cancel on another thread.
        const juce::ScopedLock lock (requestLock);

        if (cancelled || stream.getStatusCode() != 200)
            return {};
    }

    char body[maxReplyBytes];
    const auto length = stream.read (body, maxReplyBytes);

    {
        const juce::ScopedLock lock (requestLock);

        if (cancelled || length < 0 || ! stream.isExhausted())
            return {};
    }

    // Checked on the bytes, before any text decoding could stop at a zero byte or drop others.
    const auto isVersionCharacter = [] (char c) { return c == '.' || (c >= '0' && c <= '9'); };

    if (! std::all_of (body, body + length, isVersionCharacter))
        return {};

    return juce::String (body, (size_t) length);
}

} // namespace la
