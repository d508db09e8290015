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

} // namespace
} // namespace vantor
