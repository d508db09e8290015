// The transfer task against the loopback server: a transfer that stalls
// midway ends, unsuccessful and naming the stall, at the connection
// time-out; a task deleted while its read waits for data returns at once.

#include "core/files/UrlDownloadTask.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

struct RecordingListener : public UrlDownloadTask::Listener
{
    void progress (UrlDownloadTask&, juce::int64 bytes, juce::int64) override { received.store (bytes); }

    void finished (UrlDownloadTask& task, bool success) override
    {
        reason = task.getFailureReason();
        succeeded.store (success);
        ended.store (true);
    }

    std::atomic<juce::int64> received { 0 };
    std::atomic<bool> ended { false }, succeeded { false };
    juce::String reason;
};

// 1 MiB, of which the first bytes come; then nothing, the connection open.
test::LoopbackHttpServer::Route stallingRoute (juce::int64 bytesBeforeTheStall)
{
    auto r = test::LoopbackHttpServer::bytes (test::LoopbackHttpServer::makeBytes (1 << 20));
    r.stallAfterBytes = bytesBeforeTheStall;
    return r;
}

TEST (UrlDownloadTask, AStalledTransferEndsAtTheConnectionTimeOut)
{
    test::LoopbackHttpServer http;
    // curl counts the speed over the last seconds: a few bytes let the
    // stall count from the start.
    http.setRoute ("stall.bin", stallingRoute (100));
    const auto target = test::testHome().getChildFile ("stall.bin");

    RecordingListener listener;
    UrlDownloadTask::Options options;
    options.connectionTimeoutMs = 1000;
    auto task = UrlDownloadTask::start (juce::URL (http.getBaseUrl() + "stall.bin"), target, options, &listener);
    ASSERT_NE (task, nullptr);

    ASSERT_TRUE (test::waitFor ([&] { return listener.ended.load(); }, 10000)) << "the end of the stalled transfer";
    EXPECT_FALSE (listener.succeeded.load());
    EXPECT_TRUE (listener.reason.startsWith ("The transfer stalled (no data for 1 s) after ")) << listener.reason.toStdString();
    EXPECT_TRUE (listener.reason.endsWith (" of 1048576 bytes")) << listener.reason;
}

TEST (UrlDownloadTask, ATaskDeletedWhileItsReadWaitsReturnsAtOnce)
{
    test::LoopbackHttpServer http;
    // Two whole reads arrive; the third waits.
    http.setRoute ("stall.bin", stallingRoute (2 * UrlDownloadTask::bufferSize));
    const auto target = test::testHome().getChildFile ("stall.bin");

    RecordingListener listener;
    auto task = UrlDownloadTask::start (juce::URL (http.getBaseUrl() + "stall.bin"), target, {}, &listener);
    ASSERT_NE (task, nullptr);
    ASSERT_TRUE (test::waitFor ([&] { return listener.received.load() >= 2 * UrlDownloadTask::bufferSize; }, 10000)) << "the bytes before the stall";

    const auto before = juce::Time::getMillisecondCounter();
    task.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 2000u);
    EXPECT_FALSE (listener.ended.load());
}

// Where a redirect leads, and which are followed: only on the host asked
// for, never down from https, never with user information.
TEST (DownloadRedirects, OnlyRedirectsOnTheHostAskedForAreFollowed)
{
    const juce::URL from ("https://downloads.example.com/lib/a.vdx?x=1");

    struct Case
    {
        const char* location;
        const char* target;
        bool followed;
    };

    const Case cases[] = {
        { "/mirror/a.vdx", "https://downloads.example.com/mirror/a.vdx", true },
        { "b.vdx", "https://downloads.example.com/lib/b.vdx", true },
        { "https://DOWNLOADS.example.com:8443/a.vdx", "https://DOWNLOADS.example.com:8443/a.vdx", true },
        { "//downloads.example.com/c.vdx", "https://downloads.example.com/c.vdx", true },
        { "https://cdn.example.net/a.vdx", "https://cdn.example.net/a.vdx", false },
        { "//evil.example/a.vdx", "https://evil.example/a.vdx", false },
        { "http://downloads.example.com/a.vdx", "http://downloads.example.com/a.vdx", false },
        { "https://user@downloads.example.com/a.vdx", "https://user@downloads.example.com/a.vdx", false },
        { "ftp://downloads.example.com/a.vdx", "ftp://downloads.example.com/a.vdx", false },
        // A "://" in a relative location's query names no host.
        { "/next?to=https://evil.example/a.vdx", "https://downloads.example.com/next", true },
        { "next/a.vdx?from=http://x.example", "https://downloads.example.com/lib/next/a.vdx", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.location);
        const auto to = DownloadRedirects::resolve (from, c.location);
        EXPECT_EQ (to.toString (false), juce::String (c.target));
        EXPECT_EQ (DownloadRedirects::refusal (from, to).isEmpty(), c.followed) << DownloadRedirects::refusal (from, to);
    }

    // From plain http, up to https on the same host is followed.
    EXPECT_EQ (DownloadRedirects::refusal (juce::URL ("http://a.example/x"), juce::URL ("https://a.example/y")), juce::String());
    EXPECT_TRUE (DownloadRedirects::resolve (from, "").isEmpty());
}

// A transfer redirected on its host follows the redirect; one redirected to
// another host ends before that host is asked, and leaves no file.
TEST (UrlDownloadTask, ARedirectToAnotherHostIsRefusedAndLeavesNothing)
{
    test::LoopbackHttpServer http;
    const auto body = test::LoopbackHttpServer::makeBytes (100000);
    http.setRoute ("moved.bin", test::LoopbackHttpServer::bytes (body));

    test::LoopbackHttpServer::Route sameHost, otherHost;
    sameHost.redirectTo = "moved.bin";
    otherHost.redirectTo = "http://localhost:" + juce::String (http.getPort()) + "/elsewhere.bin";
    http.setRoute ("here.bin", sameHost);
    http.setRoute ("away.bin", otherHost);
    http.setRoute ("elsewhere.bin", test::LoopbackHttpServer::bytes (body));

    for (const auto* path : { "here.bin", "away.bin" })
    {
        SCOPED_TRACE (path);
        const bool followed = juce::String (path) == "here.bin";
        const auto target = test::testHome().getChildFile (juce::String ("redirected-") + path);

        RecordingListener listener;
        auto task = UrlDownloadTask::start (juce::URL (http.getBaseUrl() + path), target, {}, &listener);
        ASSERT_NE (task, nullptr);
        ASSERT_TRUE (test::waitFor ([&] { return listener.ended.load(); }, 10000)) << "the end of the transfer";

        EXPECT_EQ (listener.succeeded.load(), followed) << listener.reason;

        if (followed)
        {
            juce::MemoryBlock written;
            target.loadFileAsData (written);
            EXPECT_EQ (written, body);
        }
        else
        {
            EXPECT_EQ (listener.reason, "The server redirected to another host (localhost): refused");
            EXPECT_FALSE (target.exists()) << "nothing written";
            EXPECT_TRUE (http.getRequests ("elsewhere.bin").empty()) << "the other host never asked";
        }
    }
}

} // namespace
} // namespace vantor
