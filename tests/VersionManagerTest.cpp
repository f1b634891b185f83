/*
 * Drives la::VersionManager against a local HTTP server. ScopedServiceUrl points the web-service
 * address at that server for the fixture's life, and tests wait with waitForCheck or eventually
 * before reading newVersionAvailable. The cases cover how reply bodies and status codes compare
 * with the built-in version, an unreachable port, a server that does not answer, one checker
 * shared by overlapping plug-in instances, and an empty address. server is declared before aim, so
 * it exists when its url is read and is destroyed only after the address has been restored.
 */
#include "LocalHttpServer.h"
#include "TestHost.h"

#include "framework/VersionManager.h"
#include "framework/WebService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace
{
using orvane::test::LocalHttpServer;
using orvane::test::TestHost;

/** Aims the web-service addresses somewhere else for the life of the object. */
class ScopedServiceUrl
{
public:
    // previous is filled by its member initialiser before this body runs, so it holds the address
    // as it was before.
    explicit ScopedServiceUrl (const juce::String& url) { la::api::setUrl (url); }
    // Nested instances, such as the fixture's aim and a test's own, restore in reverse order and
    // end at the original address.
    ~ScopedServiceUrl() { la::api::setUrl (previous); }

private:
    const juce::String previous = la::api::url();
};

/** Waits for something another thread does, failing the test when it never happens. */
template <typename Condition>
bool eventually (Condition condition, int timeoutMs = 10000)
{
    // The steady clock is not moved by changes to the wall clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        // Polls every 2 ms until the deadline.
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return true;
}

class VersionManagerTest : public testing::Test
{
protected:
    /** Makes a checker against the server replying as given and waits for its one check. */
    bool checkAgainst (LocalHttpServer::Reply reply)
    {
        server.setReply (std::move (reply));
        la::VersionManager checker;
        EXPECT_TRUE (checker.waitForCheck (10000));
        return checker.newVersionAvailable.load();
    }

    LocalHttpServer server;
    ScopedServiceUrl aim { server.url() };
};

TEST_F (VersionManagerTest, RepliesAgainstTheBuiltInVersion)
{
    // The built-in version is 1.0.0.
    struct Case
    {
        const char* name;
        int status;
        std::string body;
        bool newer;
    };

    // Two cases trace the 64-byte body limit. "2" followed by 70 zeros is 71 bytes and counts as
    // no update. "1.0." plus 59 zeros plus "1" is exactly 64 bytes and counts as newer. Component
    // runs past 64 bits still compare as larger.
    const Case cases[] = {
        { "patch", 200, "1.0.1", true },
        { "major only", 200, "2", true },
        { "minor", 200, "1.1", true },
        { "same", 200, "1.0.0", false },
        { "older, first component decides", 200, "0.9.9", false },
        { "longer, last component 1", 200, "1.0.0.1", true },
        { "longer, last component 0", 200, "1.0.0.0", false },
        { "shorter", 200, "1.0", false },
        { "empty component is 0", 200, "1..5", true },
        { "leading zeros", 200, "0001.000.0000", false },
        { "empty reply", 200, "", false },
        { "trailing newline", 200, "1.2.0\n", false },
        { "leading letter", 200, "v1.2.0", false },
        { "HTML error page", 200, "<html><body>Service unavailable</body></html>", false },
        { "zero byte inside", 200, std::string ("1.2.0\0<", 7), false },
        { "not found, digits body", 404, "2.0.0", false },
        { "server error, digits body", 500, "2", false },
        { "digit run past 64 bits", 200, "1.0.99999999999999999999999999999999999999", true },
        { "digit run past 64 bits, older", 200, "0.99999999999999999999999999999999999999", false },
        { "longer than 64 bytes", 200, "2" + std::string (70, '0'), false },
        { "exactly 64 bytes", 200, "1.0." + std::string (59, '0') + "1", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (checkAgainst ({ c.status, c.body }), c.newer) << c.name;

    // One GET each, of the product's version, naming the product.
    const auto targets = server.targets();
    // 21 cases give 21 requests, one each.
    ASSERT_EQ (targets.size(), std::size (cases));

    for (const auto& target : targets)
        EXPECT_EQ (target, "/product_version?product=Orvane");
}

TEST_F (VersionManagerTest, NoServerLeavesTheFlagDown)
{
    // Overrides the fixture's address for this test only, with a port where nothing listens.
    const ScopedServiceUrl nowhere ("http://127.0.0.1:" + juce::String (LocalHttpServer::closedPort()));
    la::VersionManager checker;
    EXPECT_TRUE (checker.waitForCheck (10000));
    EXPECT_FALSE (checker.newVersionAvailable.load());
}

TEST_F (VersionManagerTest, SilentServerDoesNotHoldUpTheChecksEnd)
{
    server.setReply ({ 200, "2.0.0", false });
    auto checker = std::make_unique<la::VersionManager>();
    // The request has reached the server, yet waitForCheck(0) must report that the check is still
    // unfinished.
    ASSERT_TRUE (eventually ([&] { return server.requestCount() == 1; }));
    EXPECT_FALSE (checker->waitForCheck (0));

    // The request is cancelled rather than left to its time-out (which would take seconds more).
    const auto start = std::chrono::steady_clock::now();
    // Destroying the checker is what gets timed here.
    checker.reset();
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
    EXPECT_LT (elapsedMs, la::VersionManager::connectionTimeoutMs / 2);
}

TEST_F (VersionManagerTest, OneRequestWhileInstancesOverlapAndANewOneAfterAllAreGone)
{
    server.setReply ({ 200, "1.0.1" });
    // The counter is read relative to this point, because earlier tests also start requests.
    const auto before = la::VersionManager::requestsStarted();

    {
        auto first = std::make_unique<TestHost>();
        TestHost second;
        // Both hosts hold the same checker object.
        EXPECT_EQ (&first->state().versionChecker.get(), &second.state().versionChecker.get());
        ASSERT_TRUE (second.state().versionChecker->waitForCheck (10000));
        EXPECT_TRUE (second.state().versionChecker->newVersionAvailable.load());

        // The first instance goes; a third arrives while the second still holds the checker.
        first.reset();
        TestHost third;
        EXPECT_TRUE (third.state().versionChecker->newVersionAvailable.load());
        EXPECT_EQ (server.requestCount(), 1);
    }

    // Once every holder is gone, a new host brings a new checker and a new request.
    TestHost again;
    ASSERT_TRUE (again.state().versionChecker->waitForCheck (10000));
    EXPECT_EQ (server.requestCount(), 2);
    EXPECT_EQ (la::VersionManager::requestsStarted(), before + 2);
}

TEST_F (VersionManagerTest, EmptyAddressAsksNothing)
{
    // An empty address: waitForCheck(0) returns true at once, and neither the counter nor the
    // server sees a request.
    const ScopedServiceUrl none ({});
    const auto before = la::VersionManager::requestsStarted();

    {
        TestHost first, second;
        EXPECT_TRUE (first.state().versionChecker->waitForCheck (0));
        EXPECT_FALSE (first.state().versionChecker->newVersionAvailable.load());
    }

    la::VersionManager alone;
    EXPECT_TRUE (alone.waitForCheck (0));
    EXPECT_EQ (la::VersionManager::requestsStarted(), before);
    EXPECT_EQ (server.requestCount(), 0);
}

} // namespace
