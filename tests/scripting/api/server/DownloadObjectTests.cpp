// The script object "Download" against a loopback HTTP server: the address
// a download asks for, targets it refuses, equal downloads joined; a whole
// transfer with its throttled progress; pause and resume with a range (also
// from a server that ignores ranges), a missing file, abort, the limit of
// parallel downloads, cleaning the list, a target that is complete already.

#include "tests/scripting/api/server/ServerTestSupport.h"
#include "tests/support/files/FileSizeLimit.h"

#include <gtest/gtest.h>

namespace vantor::test
{

namespace
{

constexpr size_t threeMegabytes = 3 * 1024 * 1024;

// A route that sends its body in 64 KiB pieces with a pause between them.
LoopbackHttpServer::Route slowly (const juce::MemoryBlock& body, int pauseMs = 10, bool honourRange = true)
{
    auto r = LoopbackHttpServer::bytes (body);
    r.pieceSize = 65536;
    r.pauseMsBetweenPieces = pauseMs;
    r.honourRange = honourRange;
    return r;
}

juce::MemoryBlock contentOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

// Each callback appends [numDownloaded, finished, success, status, target
// size, progress].
const char* recordEvents = "Server.setBaseURL(BASE);\n"
                           "var events = [];\n"
                           "function record(d) {\n"
                           "  events.push([d.data.numDownloaded, d.data.finished, d.data.success,\n"
                           "               d.getStatusText(), d.getDownloadedTarget().getSize(), d.getProgress()]);\n"
                           "}\n"
                           "function onEvent() { record(this); }\n";

} // namespace

//==============================================================================
TEST (DownloadObject, AddressesTargetsAndEqualDownloads)
{
    ServerFixture f;
    f.addFile ("Target", "a.bin");
    f.addFile ("Other", "b.bin");
    f.addFile ("Folder", "");
    f.http.setRoute ("a", LoopbackHttpServer::text ("abc"));

    ASSERT_TRUE (f.compile ("Server.setBaseURL(BASE);\n"
                            "var heard = [];\n"
                            "const var d1 = Server.downloadFile(\"a?x=1&y=&z\", {}, Target, function() { heard.push(1); });\n"
                            "const var d2 = Server.downloadFile(\"a?x=1&y=&z\", {}, Other, function() { heard.push(2); });\n"
                            "const var kept = Server.downloadFile(\"b?x=1&y=&z\", {k: 1}, Other, function() {});\n"
                            "const var folder = Server.downloadFile(\"a\", {}, Folder, function() {});\n"
                            "const var noFile = Server.downloadFile(\"a\", {}, 5, function() {});\n"
                            "var again = undefined;\n"));

    EXPECT_TRUE ((bool) f.eval ("d1 == d2"));
    EXPECT_TRUE ((bool) f.eval ("isDefined(kept)"));
    EXPECT_FALSE ((bool) f.eval ("isDefined(folder)"));
    EXPECT_FALSE ((bool) f.eval ("isDefined(noFile)"));
    EXPECT_EQ (f.eval ("d1.getFullURL()").toString(), f.http.getBaseUrl() + "a");

    ASSERT_TRUE (f.waitUntilTrue ("d1.data.finished == true && kept.getStatusText() == \"Completed\""));
    ASSERT_TRUE (f.waitForEntries ("heard", 1));

    const auto toA = f.http.getRequests ("a");
    ASSERT_FALSE (toA.empty());
    EXPECT_EQ (toA[0].target, "/a?x=1");

    const auto toB = f.http.getRequests ("b");
    ASSERT_FALSE (toB.empty());
    EXPECT_TRUE (toB[0].target.startsWith ("/b?x=1&y=&z")) << toB[0].target;
    EXPECT_TRUE (toB[0].target.contains ("k=1")) << toB[0].target;

    const auto heard = f.copyOf ("heard");

    for (int i = 0; i < heard.size(); ++i)
        EXPECT_EQ ((int) heard[i], 2);

    EXPECT_EQ (contentOf (f.file ("a.bin")).toString(), "abc");
    EXPECT_EQ ((int) f.eval ("Server.getPendingDownloads().length"), 2);

    // Once it ended, the same address asked for again is a new download
    // that fetches it anew (a retry never gets the ended one back).
    f.http.setRoute ("a", LoopbackHttpServer::text ("abcd"));
    const auto before = f.http.getRequests ("a").size();
    EXPECT_FALSE ((bool) f.eval ("d1 == (again = Server.downloadFile(\"a?x=1&y=&z\", {}, Target, function() {}))"));
    ASSERT_TRUE (f.waitUntilTrue ("again.data.finished == true && again.data.success == true"));
    EXPECT_GT (f.http.getRequests ("a").size(), before);
    EXPECT_EQ (contentOf (f.file ("a.bin")).toString(), "abcd");
    EXPECT_EQ ((int) f.eval ("Server.getPendingDownloads().length"), 2);
}

//==============================================================================
TEST (DownloadObject, AWholeTransferReportsThrottledProgressAndCompletes)
{
    ServerFixture f;
    f.addFile ("Target", "big.bin");
    const auto body = LoopbackHttpServer::makeBytes (threeMegabytes);
    f.http.setRoute ("big.bin", slowly (body));

    const auto before = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (f.compile (juce::String (recordEvents)
                            + "const var d = Server.downloadFile(\"big.bin\", {}, Target, onEvent);\n"));
    // The server thread may have started it already (a loaded machine).
    const auto status = f.eval ("d.getStatusText()").toString();
    EXPECT_TRUE (status == "Waiting" || status == "Downloading") << status;

    ASSERT_TRUE (f.waitUntilTrue ("d.data.finished == true", 30000));
    const auto elapsed = juce::Time::getMillisecondCounter() - before;
    ASSERT_TRUE (f.waitUntilTrue ("events.length > 0 && events[events.length - 1][1] == true"));

    const auto events = *f.copyOf ("events").getArray();
    const auto& last = events.getLast();
    EXPECT_TRUE ((bool) last[2]);
    EXPECT_EQ (last[3].toString(), "Completed");
    EXPECT_EQ ((juce::int64) last[0], (juce::int64) threeMegabytes);
    EXPECT_EQ ((juce::int64) last[4], (juce::int64) threeMegabytes);
    EXPECT_EQ (contentOf (f.file ("big.bin")), body);

    // Progress grows and is told at most once per 100 ms (besides the start
    // and the end).
    juce::int64 previous = -1;
    int progressEvents = 0;

    for (const auto& e : events)
    {
        if ((bool) e[1])
            continue;

        EXPECT_GE ((juce::int64) e[0], previous);
        previous = (juce::int64) e[0];
        ++progressEvents;
    }

    EXPECT_GT (progressEvents, 1);
    EXPECT_LE (progressEvents, (int) (elapsed / 100) + 2);

    EXPECT_FALSE ((bool) f.eval ("d.isRunning()"));
    EXPECT_EQ ((int) f.eval ("d.getDownloadSpeed()"), 0);
    EXPECT_FALSE ((bool) f.eval ("d.resume()"));
}

//==============================================================================
// Paused midway, then resumed: the rest is asked for with a range into a
// side file, which joins the target before success is told; a server that
// ignores the range sends the whole file, which replaces the target.
TEST (DownloadObject, PauseAndResumeEndByteIdentical)
{
    for (const bool honourRange : { true, false })
    {
        SCOPED_TRACE (honourRange ? "range honoured" : "range ignored");
        ServerFixture f;
        f.addFile ("Target", "lib.zip");
        f.addFile ("Side", "lib (2).zip");
        const auto body = LoopbackHttpServer::makeBytes (threeMegabytes, 7);
        f.http.setRoute ("lib.zip", slowly (body, 20, honourRange));

        ASSERT_TRUE (f.compile (juce::String (recordEvents)
                                + "var stopped = false;\n"
                                  "var sizeAtSuccess = -1;\n"
                                  "var sideSeen = false;\n"
                                  "const var d = Server.downloadFile(\"lib.zip\", {}, Target, function() {\n"
                                  "  record(this);\n"
                                  "  if (!stopped && this.data.numDownloaded > 1000000) { stopped = true; this.stop(); }\n"
                                  "  if (stopped && this.isRunning() && Side.isFile()) sideSeen = true;\n"
                                  "  if (this.data.success == true) sizeAtSuccess = this.getDownloadedTarget().getSize();\n"
                                  "});\n"));

        ASSERT_TRUE (f.waitUntilTrue ("d.getStatusText() == \"Paused\"", 30000));
        ASSERT_TRUE (f.waitUntilTrue ("d.data.finished == true && d.data.success == false"));
        const auto partial = f.file ("lib.zip").getSize();
        ASSERT_GT (partial, 0);
        ASSERT_LT (partial, (juce::int64) threeMegabytes);
        EXPECT_EQ ((int) f.eval ("d.getDownloadSpeed()"), 0);

        EXPECT_TRUE ((bool) f.eval ("d.resume()"));
        ASSERT_TRUE (f.waitUntilTrue ("d.data.success == true", 30000));

        const auto requests = f.http.getRequests ("lib.zip");
        const auto ranged = std::find_if (requests.begin(), requests.end(), [] (auto& r) { return r.header ("Range").isNotEmpty(); });
        ASSERT_NE (ranged, requests.end());
        EXPECT_EQ (ranged->header ("Range"), "bytes=" + juce::String (partial) + "-" + juce::String ((juce::int64) threeMegabytes));

        EXPECT_EQ (contentOf (f.file ("lib.zip")), body);
        EXPECT_TRUE ((bool) f.eval ("sideSeen"));
        EXPECT_FALSE (f.file ("lib (2).zip").exists());
        EXPECT_EQ ((juce::int64) f.eval ("sizeAtSuccess"), (juce::int64) threeMegabytes);
        EXPECT_DOUBLE_EQ ((double) f.eval ("d.getProgress()"), 1.0);

        if (honourRange)
        {
            // The first event after the resume starts at N / T or above.
            const auto events = *f.copyOf ("events").getArray();
            const auto minimum = (double) partial / (double) threeMegabytes;
            bool afterPause = false;

            for (const auto& e : events)
            {
                if (e[3].toString() == "Paused" || ((bool) e[1] && ! (bool) e[2]))
                {
                    afterPause = true;
                    continue;
                }

                if (afterPause)
                {
                    EXPECT_GE ((double) e[5], minimum - 1.0e-9);
                    EXPECT_GE ((juce::int64) e[0], partial);
                    break;
                }
            }
        }
    }
}

// A resumed download whose side file cannot join the target (the disk is
// full) ends without success. The side file stays, and joins the target
// once there is room (each try all or nothing).
TEST (DownloadObject, ASideFileThatCannotJoinItsTargetIsNoSuccess)
{
    ServerFixture f;
    f.addFile ("Target", "lib.zip");
    const auto body = LoopbackHttpServer::makeBytes (threeMegabytes, 7);
    f.http.setRoute ("lib.zip", slowly (body, 20, true));

    ASSERT_TRUE (f.compile ("Server.setBaseURL(BASE);\n"
                            "var stopped = false;\n"
                            "var resumed = false;\n"
                            "var ended = false;\n"

                            "const var d = Server.downloadFile(\"lib.zip\", {}, Target, function() {\n"
                            "  if (!stopped && this.data.numDownloaded > 1000000) { stopped = true; this.stop(); }\n"
                            "  if (resumed && this.data.finished && !this.isRunning()) ended = true;\n"
                            "});\n"));

    ASSERT_TRUE (f.waitUntilTrue ("d.getStatusText() == \"Paused\"", 30000));
    ASSERT_TRUE (f.waitUntilTrue ("d.data.finished == true && d.data.success == false"));
    const auto partial = f.file ("lib.zip").getSize();
    ASSERT_GT (partial, 0);
    ASSERT_LT (partial, (juce::int64) threeMegabytes - 100000);

    // Room for the side file, not for the whole target.
    test::withFileSizeLimit ((rlim_t) threeMegabytes - 1, [&]
    {
        f.eval ("resumed = true");
        EXPECT_TRUE ((bool) f.eval ("d.resume()"));
        EXPECT_TRUE (f.waitUntilTrue ("ended", 30000));
    });

    EXPECT_FALSE ((bool) f.eval ("d.data.success"));
}

//==============================================================================
TEST (DownloadObject, AMissingFileAbortAndACompleteTarget)
{
    ServerFixture f;
    f.addFile ("Missing", "missing.bin");
    f.addFile ("Aborted", "aborted.bin");
    f.addFile ("Complete", "complete.bin");
    f.addFile ("Unwritable", "blocker/unwritable.bin");
    f.file ("blocker").replaceWithText ("a file where a folder should be");
    const auto body = LoopbackHttpServer::makeBytes (threeMegabytes, 3);
    f.http.setRoute ("slow.bin", slowly (body, 30));
    f.http.setRoute ("small.bin", LoopbackHttpServer::bytes (LoopbackHttpServer::makeBytes (1000, 4)));
    f.file ("complete.bin").replaceWithData (LoopbackHttpServer::makeBytes (1000, 4).getData(), 1000);

    ASSERT_TRUE (f.compile ("Server.setBaseURL(BASE);\n"
                            "Server.setNumAllowedDownloads(3);\n"
                            "const var missing = Server.downloadFile(\"missing.bin\", {}, Missing, function() {});\n"
                            "const var aborted = Server.downloadFile(\"slow.bin\", {}, Aborted, function() {\n"
                            "  if (this.data.numDownloaded > 200000) this.abort();\n"
                            "});\n"
                            "const var complete = Server.downloadFile(\"small.bin\", {}, Complete, function() {});\n"
                            "const var unwritable = Server.downloadFile(\"small.bin?t=1\", {}, Unwritable, function() {});\n"));

    // The transfer cannot begin after its probe: it ends, unsuccessful.
    ASSERT_TRUE (f.waitUntilTrue ("unwritable.data.finished == true"));
    EXPECT_FALSE ((bool) f.eval ("unwritable.data.success"));
    EXPECT_FALSE ((bool) f.eval ("unwritable.isRunning()"));
    EXPECT_EQ (f.eval ("unwritable.getStatusText()").toString(), "Completed");

    ASSERT_TRUE (f.waitUntilTrue ("missing.data.finished == true"));
    EXPECT_FALSE ((bool) f.eval ("missing.data.success"));
    EXPECT_EQ ((int) f.eval ("missing.data.numTotal"), 0);
    EXPECT_EQ (f.eval ("missing.getStatusText()").toString(), "Completed");
    EXPECT_FALSE (f.file ("missing.bin").exists());

    ASSERT_TRUE (f.waitUntilTrue ("aborted.data.aborted == true", 30000));
    EXPECT_TRUE ((bool) f.eval ("aborted.data.finished"));
    EXPECT_FALSE ((bool) f.eval ("aborted.data.success"));
    EXPECT_EQ (f.eval ("aborted.getStatusText()").toString(), "Aborted");
    EXPECT_FALSE (f.file ("aborted.bin").exists());
    EXPECT_FALSE ((bool) f.eval ("aborted.resume()"));

    // Only the probe: no transfer, no range.
    ASSERT_TRUE (f.waitUntilTrue ("complete.data.success == true"));
    std::vector<LoopbackHttpServer::Request> toSmall;

    for (const auto& r : f.http.getRequests ("small.bin"))
        if (r.target == "/small.bin")
            toSmall.push_back (r);

    ASSERT_EQ (toSmall.size(), 1u);
    EXPECT_TRUE (toSmall[0].header ("Range").isEmpty());
    EXPECT_EQ (f.file ("complete.bin").getSize(), 1000);
}

//==============================================================================
// With one allowed download the second waits; lowering two to one pauses
// the later one; cleaning removes only what is finished.
TEST (DownloadObject, TheLimitOfParallelDownloadsAndCleaning)
{
    ServerFixture f;
    f.addFile ("First", "first.bin");
    f.addFile ("Second", "second.bin");
    f.addFile ("Small", "small.bin");
    f.http.setRoute ("first.bin", slowly (LoopbackHttpServer::makeBytes (threeMegabytes, 5), 40));
    f.http.setRoute ("second.bin", slowly (LoopbackHttpServer::makeBytes (threeMegabytes, 6), 40));
    f.http.setRoute ("small.bin", LoopbackHttpServer::bytes (LoopbackHttpServer::makeBytes (100, 9)));

    ASSERT_TRUE (f.compile ("Server.setBaseURL(BASE);\n"
                            "const var small = Server.downloadFile(\"small.bin\", {}, Small, function() {});\n"));
    ASSERT_TRUE (f.waitUntilTrue ("small.data.finished == true"));

    ASSERT_TRUE (f.run ("const var first = Server.downloadFile(\"first.bin\", {}, First, function() {});\n"
                        "const var second = Server.downloadFile(\"second.bin\", {}, Second, function() {});\n").wasOk());
    ASSERT_TRUE (f.waitUntilTrue ("first.isRunning()"));
    juce::Thread::sleep (2 * GlobalServer::idleWaitMs);
    EXPECT_EQ (f.eval ("second.getStatusText()").toString(), "Waiting");

    f.run ("Server.cleanFinishedDownloads();");
    ASSERT_TRUE (pumpUntil ([&] { return f.globalServer().getNumDownloads() == 2; }, 20000));
    EXPECT_TRUE ((bool) f.eval ("Server.getPendingDownloads()[0] == first"));

    f.run ("Server.setNumAllowedDownloads(2);");
    ASSERT_TRUE (f.waitUntilTrue ("second.isRunning()"));
    EXPECT_TRUE ((bool) f.eval ("first.isRunning()"));

    f.run ("Server.setNumAllowedDownloads(1);");
    ASSERT_TRUE (f.waitUntilTrue ("second.getStatusText() == \"Paused\""));
    EXPECT_TRUE ((bool) f.eval ("first.isRunning()"));
    EXPECT_EQ ((int) f.eval ("second.getDownloadSpeed()"), 0);
}

} // namespace vantor::test

namespace vantor::test
{

namespace
{

// The downloads that fail, each a route of the server and what stands in
// the target before: the reason the script is told must hold `reason`.
struct DownloadFault
{
    const char* name;
    LoopbackHttpServer::Route route;
    size_t existingBytes;
    const char* reason;
};

std::vector<DownloadFault> downloadFaults()
{
    const auto threeMb = LoopbackHttpServer::makeBytes (threeMegabytes, 5);
    auto cut = LoopbackHttpServer::bytes (threeMb);
    cut.breakAfterBytes = 1 << 20;
    auto noLength = LoopbackHttpServer::bytes (LoopbackHttpServer::makeBytes (3000, 6));
    noLength.announceLength = false;
    LoopbackHttpServer::Route loop;
    loop.redirectTo = "fault.bin";
    LoopbackHttpServer::Route away;
    away.redirectTo = "http://localhost:1/fault.bin";
    auto shortRange = LoopbackHttpServer::bytes (LoopbackHttpServer::makeBytes (3000, 6));
    shortRange.maxRangeBytes = 500;

    return {
        { "a resume refused with 404", LoopbackHttpServer::text ("gone", 404), 1000, "status 404" },
        { "a resume refused with 500", LoopbackHttpServer::text ("broken", 500), 1000, "status 500" },
        { "a resume without a length", noLength, 1000, "no length" },
        { "a target longer than the file", LoopbackHttpServer::bytes (LoopbackHttpServer::makeBytes (1000, 7)), 5000,
          "longer than the file on the server (5000 of 1000 bytes)" },
        { "a cut connection", cut, 0, "broke off after 1048576 of 3145728 bytes" },
        { "a redirect loop", loop, 0, "Too many redirects" },
        // Refused before the other host is asked (a transfer follows
        // redirects only on its own host).
        { "a redirect to another host", away, 0, "The server redirected to another host (localhost): refused" },
        // Less than the rest that was asked for, as a server may answer a
        // range (it was told as success, the file short).
        { "a resume answered with a shorter range", shortRange, 1000, "sent only part of the rest (1500 of 3000 bytes)" },
    };
}

// The fault's route on the server, its target file known to the scripts as
// "Target", with the bytes that stand in it before.
void serve (ServerFixture& f, const DownloadFault& fault)
{
    f.addFile ("Target", "fault.bin");
    f.http.setRoute ("fault.bin", fault.route);

    if (fault.existingBytes > 0)
        f.file ("fault.bin").replaceWithData (LoopbackHttpServer::makeBytes (fault.existingBytes, 8).getData(),
                                              fault.existingBytes);
}

} // namespace

// Each fault ends with a callback that tells finished, no success and the
// reason, soon after the fault (before, a refused resume or a target longer
// than the file left the download "Waiting" without a word).
TEST (DownloadObject, EveryFaultEndsUnsuccessfulWithAReason)
{
    for (const auto& fault : downloadFaults())
    {
        SCOPED_TRACE (fault.name);
        ServerFixture f;
        serve (f, fault);

        const auto start = juce::Time::getMillisecondCounter();
        ASSERT_TRUE (f.compile ("Server.setBaseURL(BASE);\n"
                                "var told = [];\n"
                                "const var d = Server.downloadFile(\"fault.bin\", {}, Target, function() {\n"
                                "  if (this.data.finished) told.push([this.data.success, this.data.error, this.getStatusText()]);\n"
                                "});\n"));

        ASSERT_TRUE (f.waitForEntries ("told", 1, 10000));
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u);

        const auto told = f.copyOf ("told");
        EXPECT_FALSE ((bool) told[0][0]);
        EXPECT_TRUE (told[0][1].toString().contains (fault.reason)) << told[0][1].toString();
        EXPECT_EQ (told[0][2].toString(), "Completed");
        EXPECT_FALSE ((bool) f.eval ("d.isRunning()"));
    }
}

// The instance goes while each fault is under way, a transfer that stalls
// midway among them: the deletion returns within 2 s (a stalled transfer
// held it for curl's low-speed time-out, 11.5 s).
TEST (DownloadObject, DeletingTheInstanceDuringAFaultReturnsAtOnce)
{
    auto faults = downloadFaults();
    auto stall = LoopbackHttpServer::bytes (LoopbackHttpServer::makeBytes (threeMegabytes, 9));
    stall.stallAfterBytes = 3 * 32768;
    faults.insert (faults.begin(), { "a stalled transfer", stall, 0, "" });

    for (const auto& fault : faults)
    {
        SCOPED_TRACE (fault.name);
        ServerFixture f;
        serve (f, fault);

        ASSERT_TRUE (f.compile ("Server.setBaseURL(BASE);\n"
                                "const var d = Server.downloadFile(\"fault.bin\", {}, Target, function() {});\n"));

        // At the fault: the stalled transfer has its bytes (and waits for
        // more), the others have been asked.
        if (fault.reason[0] == 0)
            ASSERT_TRUE (f.waitUntilTrue ("d.getNumBytesDownloaded() >= 98304", 10000));
        else
            ASSERT_TRUE (pumpUntil ([&] { return ! f.http.getRequests ("fault.bin").empty(); }, 10000));

        pumpUntil ([] { return false; }, 300);
        f.module.reset();
        const auto before = juce::Time::getMillisecondCounter();
        f.m.processor.reset();
        EXPECT_LT (juce::Time::getMillisecondCounter() - before, 2000u);
    }
}

// A body sent as fast as the client takes it (2 MB, no pauses) arrives
// whole (the test server used to give up on a full send buffer).
TEST (DownloadObject, ABodySentAtFullSpeedArrivesWhole)
{
    ServerFixture f;
    f.addFile ("Target", "fast.bin");
    const auto body = LoopbackHttpServer::makeBytes (2 * 1024 * 1024, 10);
    f.http.setRoute ("fast.bin", LoopbackHttpServer::bytes (body));

    ASSERT_TRUE (f.compile ("Server.setBaseURL(BASE);\n"
                            "const var d = Server.downloadFile(\"fast.bin\", {}, Target, function() {});\n"));
    ASSERT_TRUE (f.waitUntilTrue ("d.data.finished == true", 20000));
    EXPECT_TRUE ((bool) f.eval ("d.data.success"));
    EXPECT_EQ (f.eval ("d.data.error").toString(), "");
    EXPECT_EQ (contentOf (f.file ("fast.bin")), body);
}

} // namespace vantor::test
