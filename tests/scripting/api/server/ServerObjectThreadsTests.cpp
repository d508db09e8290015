// Calls answered on the server thread while the script that queued them is
// compiled again on another thread: the answers of the old compilation are
// dropped, those of the new one arrive. An instance deleted while its
// requests hang on a server that stalls (before its answer, or part way
// through a body or a download) is not held up by them. A module compiled
// again or removed while its download still reports goes without the
// server's threads touching its engine or its weak reference (the
// threaded sanitizer sees any such read).

#include "tests/scripting/api/server/ServerTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{

TEST (ServerObjectThreads, CallsAreAnsweredWhileTheScriptIsCompiledAgain)
{
    ServerFixture f;
    auto route = LoopbackHttpServer::text ("{\"a\": 1}", 200, "application/json");
    route.delayMsBeforeAnswer = 2;
    f.http.setRoute ("a", route);

    const juce::String script = "Server.setBaseURL(BASE);\n"
                                "var answers = [];\n"
                                "for (i = 0; i < 4; i++) Server.callWithGET(\"a\", {}, function(s, r) { answers.push(r.a); });\n";

    for (int round = 0; round < 12; ++round)
    {
        ASSERT_TRUE (f.compile (script));
        ASSERT_TRUE (pumpUntil ([&] { return f.http.getNumRequests() > round * 4; }, 20000)) << "a request of round " << round;
    }

    ASSERT_TRUE (f.waitForEntries ("answers", 4));
    EXPECT_EQ ((int) f.copyOf ("answers")[3], 1);
}

//==============================================================================
// The deletion cancels what hangs instead of waiting for the transfer's
// time-out (10 s for a call, 30 s for a stalled download: the deadline
// below is far from both; the cost of the deletion itself is measured in
// bench/StartupBench.cpp); several rounds, so that the deletion meets the
// transfer at different points of its connect and read.
TEST (ServerObjectThreads, DeletingTheInstanceWhileItsRequestsHangIsNotHeldUp)
{
    struct Case
    {
        const char* what;
        const char* call;
        LoopbackHttpServer::Route route;
    };

    LoopbackHttpServer::Route never;
    never.neverAnswer = true;

    auto stalledBody = LoopbackHttpServer::bytes (LoopbackHttpServer::makeBytes (4096, 3));
    stalledBody.stallAfterBytes = 100;

    const Case cases[] = {
        { "a call never answered", "Server.callWithGET(\"hang\", {}, function() { heard++; });", never },
        { "a call whose body stalls", "Server.callWithPOST(\"hang\", {}, function() { heard++; });", stalledBody },
        { "a download whose body stalls", "const var d = Server.downloadFile(\"hang\", {}, Target, function() { heard++; });",
          stalledBody },
    };

    for (const auto& c : cases)
    {
        for (int round = 0; round < 3; ++round)
        {
            ServerFixture f;
            f.addFile ("Target", "hang.bin");
            f.http.setRoute ("hang", c.route);

            ASSERT_TRUE (f.compile (juce::String ("Server.setBaseURL(BASE);\nvar heard = 0;\n") + c.call));
            ASSERT_TRUE (pumpUntil ([&] { return f.http.getNumRequests() == 1; }, 20000))
                << c.what << ": the request never reached the server";

            // Deleted as the front end deletes an instance: its script
            // thread and server stop before its modules go (this module is
            // the test's own, outside the module tree), then the rest.
            const Deadline deadline (5000);
            f.m.processor->getJavascriptThreadPool().stopThreadAndDiscardTasks();
            f.module.reset();
            f.m.processor.reset();
            EXPECT_FALSE (deadline.hasPassed()) << c.what << ", round " << round << ": the deletion waited for the transfer";
        }
    }
}

//==============================================================================
TEST (ServerObjectThreads, AModuleCompiledAgainOrRemovedWhileItsDownloadReportsIsLetGo)
{
    constexpr size_t size = 160 * 1024;

    for (const bool removed : { false, true })
    {
        SCOPED_TRACE (removed ? "removed" : "compiled again");

        ServerFixture f;
        f.addFile ("Target", "slow.bin");

        // About a second and a half of progress notices (one per 100 ms at
        // most) after the first one.
        auto slow = LoopbackHttpServer::bytes (LoopbackHttpServer::makeBytes (size, 4));
        slow.pieceSize = 1024;
        slow.pauseMsBetweenPieces = 8;
        f.http.setRoute ("slow", slow);

        ASSERT_TRUE (f.compile ("Server.setBaseURL(BASE);\nvar heard = 0;\n"
                                "const var d = Server.downloadFile(\"slow\", {}, Target, function() { heard++; });"));
        ASSERT_TRUE (f.waitUntilTrue ("heard > 0")) << "the download's first notice: " << f.file ("slow.bin").getSize() << " bytes, " << juce::JSON::toString (f.eval ("[d.data.numDownloaded, d.data.finished, d.isRunning(), d.getStatusText()]"));

        if (removed)
            f.module.reset();
        else
            ASSERT_TRUE (f.compile ("var heard = 0;"));

        // The transfer goes on to its end; what it tells reaches no script.
        const auto target = f.file ("slow.bin");
        ASSERT_TRUE (pumpUntil ([&] { return target.getSize() == (juce::int64) size; }, 20000))
            << "the transfer's end (" << target.getSize() << " of " << size << " bytes)";

        if (! removed)
        {
            // The end's notice is queued at once; a while later it has
            // still reached nobody.
            pumpUntil ([] { return false; }, 300);
            EXPECT_EQ ((int) f.eval ("heard"), 0) << "the old compilation's callback reached the new one";
        }
    }
}

} // namespace vantor::test
