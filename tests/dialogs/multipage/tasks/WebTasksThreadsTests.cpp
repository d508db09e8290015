// The download and web request tasks against the loopback server (no test
// reaches another host): whole downloads, temporary targets, answers
// without a length, failures that leave no file, a stop in the middle of a
// body, and the request table. On the real "Tasks" thread.

#include "core/compression/ValueTreeReader.h"
#include "dialogs/multipage/tasks/TaskLimits.h"
#include "dialogs/multipage/tasks/WebTasks.h"
#include "tests/dialogs/multipage/tasks/TaskTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"

namespace vantor::multipage::test
{
namespace
{

using vantor::test::LoopbackHttpServer;
using vantor::test::pumpFor;
using vantor::test::pumpUntil;

// An empty File becomes an empty "Target", which asks for a temporary file. `extra` is pasted in
// unescaped after the target, so it has to begin with its own comma. The ID "library" is the key
// under which the tests look up the stored result.
juce::String downloadJson (const juce::String& source, const juce::File& target, const juce::String& extra = {})
{
    return "{\"Type\": \"DownloadTask\", \"ID\": \"library\", \"Source\": \"" + source + "\", \"Target\": \""
           + (target == juce::File() ? juce::String() : pathText (target)) + "\"" + extra + "}";
}

// Searches subfolders and lists folders as well as files, so a leftover of either kind shows up,
// by name without its path.
juce::StringArray filesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        names.add (f.getFileName());

    return names;
}

TEST (MultipageWebTaskThreads, ADownloadArrivesWholeAndReportsItsProgress)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.isListening());
    const auto body = LoopbackHttpServer::makeBytes (40000);
    auto route = LoopbackHttpServer::bytes (body);
    // Ten pieces with pauses between them spread the body over roughly 200 ms, so it arrives in
    // several reads and not in one.
    route.pieceSize = 4000;
    route.pauseMsBetweenPieces = 20;
    server.setRoute ("/lib.bin", route);

    // The test does not create the "Library" folder itself; the download has to manage with a
    // parent that may not exist yet.
    const auto target = scratchFolder ("download").getChildFile ("Library/lib.bin");
    TaskDialog t;
    const auto r = runTask (t, downloadJson (server.getBaseUrl() + "lib.bin", target));
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    EXPECT_EQ (written, body) << "the file arrives whole";
    EXPECT_EQ (t.state->getValue ("library").toString(), target.getFullPathName());
    EXPECT_EQ (t.task()->getJob().getShownProgress(), 1.0);
    // Sizes are shown in whole units of 1024 bytes: 40000 / 1024 = 39.06, hence 39kB.
    EXPECT_EQ (t.task()->getJob().getMessage(), "39kB / 39kB");
    EXPECT_TRUE (t.log.texts.contains ("Download complete"));
    EXPECT_GT (linesStartingWith (t.log, "").size(), 0);
    EXPECT_EQ (filesIn (target.getParentDirectory()).joinIntoString (","), "lib.bin") << "no partial file left beside it";
}

TEST (MultipageWebTaskThreads, WithoutATargetATemporaryFileStaysUntilTheStateIsCleared)
{
    LoopbackHttpServer server;
    server.setRoute ("/lib.bin", LoopbackHttpServer::bytes (LoopbackHttpServer::makeBytes (3000)));

    TaskDialog t;
    ASSERT_TRUE (runTask (t, downloadJson (server.getBaseUrl() + "lib.bin", {})).wasOk()) << t.lastError();

    // The test cannot know the temporary name beforehand, so it takes the path from the stored
    // result. The name ends with the task's ID.
    const juce::File file (t.state->getValue ("library").toString());
    EXPECT_TRUE (file.getFileName().endsWith ("library")) << file.getFullPathName();
    EXPECT_EQ (file.getSize(), 3000);
    EXPECT_EQ (t.state->getNumTempFiles(), 1);

    // The state keeps track of the temporary file, and clearing it deletes the file from disk, so
    // the path must not be used after this.
    t.state->clear();
    EXPECT_FALSE (file.exists());
}

TEST (MultipageWebTaskThreads, WithoutALengthTheBarStaysAndTheSizeCountsAgainstZero)
{
    LoopbackHttpServer server;
    auto route = LoopbackHttpServer::bytes (LoopbackHttpServer::makeBytes (40000));
    route.announceLength = false;
    server.setRoute ("/lib.bin", route);

    const auto target = scratchFolder ("no-length").getChildFile ("lib.bin");
    TaskDialog t;
    ASSERT_TRUE (runTask (t, downloadJson (server.getBaseUrl() + "lib.bin", target)).wasOk()) << t.lastError();
    EXPECT_EQ (target.getSize(), 40000);
    // With no announced length the total counts as 0, so no fraction can be formed: the message
    // still counts the bytes received, while the progress stays at 0.0 even after success.
    EXPECT_EQ (t.task()->getJob().getMessage(), "39kB / 0kB");
    EXPECT_EQ (t.task()->getJob().getShownProgress(), 0.0);
}

TEST (MultipageWebTaskThreads, FailedDownloadsLeaveNoFile)
{
    LoopbackHttpServer server;
    server.setRoute ("/missing", LoopbackHttpServer::text ("<html>not here</html>", 404, "text/html"));
    server.setRoute ("/broken", LoopbackHttpServer::text ("server error", 500));
    auto cut = LoopbackHttpServer::bytes (LoopbackHttpServer::makeBytes (20000));
    // The connection drops after 5000 of the announced 20000 bytes. Unlike the other sources, this
    // one has delivered part of a good body, so a partial file may have to be removed.
    cut.breakAfterBytes = 5000;
    server.setRoute ("/cut", cut);

    // Two error statuses, a body cut short and a port where nothing listens all end in the same
    // "Download failed" text. The 404 carries an HTML page, which must not be saved as the
    // library.
    const juce::String sources[] = { server.getBaseUrl() + "missing", server.getBaseUrl() + "broken", server.getBaseUrl() + "cut",
                                     "http://127.0.0.1:" + juce::String (LoopbackHttpServer::findClosedPort()) + "/lib.bin" };

    for (auto& source : sources)
    {
        SCOPED_TRACE (source);
        const auto folder = scratchFolder ("failed-download");
        const auto target = folder.getChildFile ("lib.bin");
        TaskDialog t;
        const auto r = runTask (t, downloadJson (source, target));
        EXPECT_EQ (r.getErrorMessage(), "Download failed");
        EXPECT_TRUE (filesIn (folder).isEmpty()) << filesIn (folder).joinIntoString (",");
        EXPECT_TRUE (t.state->getValue ("library").isVoid()) << "nothing stored as the result";
    }
}

// A body without a length is read to the largest download allowed without
// one and to the free space of the drive; a named length must fit in that
// space. Beyond, the download fails with a text that says so and leaves no
// file (a target there before stays as it was).
TEST (MultipageWebTaskThreads, DownloadsBeyondTheirBoundFailAndLeaveTheTargetAsItWas)
{
    using factory::TaskLimits;

    LoopbackHttpServer server;
    auto unnamed = LoopbackHttpServer::bytes (LoopbackHttpServer::makeBytes (40000));
    unnamed.announceLength = false;
    // In pieces of 4000 bytes the limit of 10000 is passed during the third piece (8000, then
    // 12000), after data has already arrived.
    unnamed.pieceSize = 4000;
    server.setRoute ("/unnamed", unnamed);
    server.setRoute ("/named", LoopbackHttpServer::bytes (LoopbackHttpServer::makeBytes (40000)));

    const auto free = scratchFolder ("volume").getBytesFreeOnVolume();
    ASSERT_GT (free, 0);

    TaskLimits small;
    small.maxUnnamedDownloadBytes = 10000;
    TaskLimits full;
    // A margin larger than the free space leaves no room at all, which is why the expected texts
    // name describe (0). The additional 16 GiB keeps it that way if other programs free space on
    // the drive during the test.
    full.freeSpaceMargin = free + ((juce::int64) 16 << 30);

    // The two unnamed cases differ only in which bound is hit, and the text must name the right
    // one. The named case can be judged from its length alone, so its text gives the 40000 bytes
    // needed.
    const std::tuple<const char*, const char*, TaskLimits, juce::String> cases[] = {
        { "no length, beyond the largest download", "unnamed", small,
          "The download names no length and passed the largest download allowed without one (" + TaskLimits::describe (10000) + ")" },
        { "no length, beyond the free space", "unnamed", full,
          "The download names no length and passed the free space of the target drive (" + TaskLimits::describe (0) + ")" },
        { "a length beyond the free space", "named", full,
          "The download (" + TaskLimits::describe (40000) + ") needs more than the free space of the target drive (" + TaskLimits::describe (0) + ")" },
    };

    for (auto& [name, route, limits, expected] : cases)
    {
        SCOPED_TRACE (name);
        const auto folder = scratchFolder ("bounded-download");
        const auto target = folder.getChildFile ("lib.bin");
        // An earlier file with known content shows whether a failed download touched the target,
        // which an empty folder could not.
        ASSERT_TRUE (target.replaceWithText ("before"));

        // Declared before the dialog, so the limits stay in scope until the dialog and its job
        // have been torn down.
        const TaskLimits::Scoped bounds (limits);
        TaskDialog t;
        const auto r = runTask (t, downloadJson (server.getBaseUrl() + route, target));
        // The "(downloaded)" marker makes an unexpected success readable in the test output, where
        // an empty string would say little.
        EXPECT_EQ (r.failed() ? r.getErrorMessage() : juce::String ("(downloaded)"), expected);
        EXPECT_EQ (filesIn (folder).joinIntoString (","), "lib.bin") << "no partial file left beside it";
        EXPECT_EQ (target.loadFileAsString(), "before");
        EXPECT_TRUE (t.state->getValue ("library").isVoid());
    }

    // Within the bound the body arrives whole.
    const TaskLimits::Scoped bounds (small);
    // Exactly 10000 bytes against a maximum of 10000: the limit itself is still allowed, and only
    // going past it fails.
    server.setRoute ("/short", [] { auto r = LoopbackHttpServer::bytes (LoopbackHttpServer::makeBytes (10000)); r.announceLength = false; return r; }());
    const auto target = scratchFolder ("bounded-download-ok").getChildFile ("lib.bin");
    TaskDialog t;
    ASSERT_TRUE (runTask (t, downloadJson (server.getBaseUrl() + "short", target)).wasOk()) << t.lastError();
    EXPECT_EQ (target.getSize(), 10000);
}

TEST (MultipageWebTaskThreads, AFolderTargetFails)
{
    const auto folder = scratchFolder ("folder-target");
    TaskDialog t;
    // No server is started for this address. The expected text is about the target and not
    // "Download failed", so the folder has to be noticed before the connection can decide the
    // outcome.
    EXPECT_EQ (runTask (t, downloadJson ("http://127.0.0.1:1/x", folder)).getErrorMessage(), "Target must not be a directory");
}

TEST (MultipageWebTaskThreads, AStopDuringASlowBodyFailsAndLeavesNoFile)
{
    LoopbackHttpServer server;
    auto route = LoopbackHttpServer::bytes (LoopbackHttpServer::makeBytes (40000));
    // 80 pieces of 500 bytes, 100 ms apart, take about 8 s in total, so the stop surely lands in
    // the middle of the body.
    route.pieceSize = 500;
    route.pauseMsBetweenPieces = 100;
    server.setRoute ("/slow", route);

    const auto folder = scratchFolder ("stopped-download");
    TaskDialog t;
    t.addTask (t.addPage(), json (downloadJson (server.getBaseUrl() + "slow", folder.getChildFile ("lib.bin"))));
    t.show();
    auto* task = t.task();
    // The total appears in the message only once the length is known and progress is being
    // reported, so this ending proves that the transfer is under way.
    ASSERT_TRUE (pumpUntil ([&] { return task->getJob().getMessage().endsWith ("/ 39kB"); }, 20000)) << "waited for the body to flow";

    const auto start = juce::Time::getMillisecondCounterHiRes();
    task->getStopButton().triggerClick();
    pumpFor (1);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 500.0);
    // Checked before settle(), which would otherwise wait for the thread and let a slow stop pass.
    EXPECT_FALSE (t.state->isThreadRunning());
    ASSERT_TRUE (t.settle());

    EXPECT_EQ (linesStartingWith (t.log, "ERROR: ").joinIntoString ("|"), "ERROR: Aborted|ERROR: This action was cancelled by the user");
    EXPECT_EQ (t.helpText(), "This action was cancelled by the user");
    EXPECT_TRUE (filesIn (folder).isEmpty());
}

// The dialog goes while its download runs (a host closes the editor): the
// job goes on without its element, the file arrives whole, and the posted
// calls find no element to touch. A second download that fails after the
// dialog went reports its failure the same way.
TEST (MultipageWebTaskThreads, ADownloadGoesOnAfterItsDialogWasDeleted)
{
    LoopbackHttpServer server;
    const auto body = LoopbackHttpServer::makeBytes (6000, 3);
    auto route = LoopbackHttpServer::bytes (body);
    // Six pieces 50 ms apart keep the body flowing for about 300 ms, long enough for the dialog to
    // be deleted while the job is still reading.
    route.pieceSize = 1000;
    route.pauseMsBetweenPieces = 50;
    server.setRoute ("/slow", route);

    const auto folder = scratchFolder ("orphaned-download");
    const auto target = folder.getChildFile ("lib.bin");

    for (const bool fails : { false, true })
    {
        SCOPED_TRACE (fails ? "the answer is refused" : "the body arrives");
        // Both passes share one target. Without this the whole file from the first pass would
        // still be there when the second expects none.
        target.deleteFile();
        TaskDialog t;
        const auto source = fails ? juce::String ("http://127.0.0.1:9/none") : server.getBaseUrl() + "slow";
        t.addTask (t.addPage(), json (downloadJson (source, target)));
        t.show();
        ASSERT_TRUE (pumpUntil ([&] { return t.log.texts.contains ("Background task: Download Task"); }, 20000)) << "waited for the start";

        // From here on only the state and the log may be used: task() and helpText() go through
        // the dialog and would dereference null. settle() and lastError() do not need it.
        t.dialog.reset();
        ASSERT_TRUE (t.settle()) << "waited for the job to end without its dialog";

        if (fails)
        {
            EXPECT_EQ (t.lastError(), "Download failed");
            EXPECT_FALSE (target.exists());
        }
        else
        {
            juce::MemoryBlock written;
            EXPECT_TRUE (target.loadFileAsData (written));
            EXPECT_EQ (written, body);
        }
    }
}

TEST (MultipageWebTaskThreads, RequestTable)
{
    LoopbackHttpServer server;
    server.setRoute ("/ok", LoopbackHttpServer::text ("hello world!"));
    server.setRoute ("/error", LoopbackHttpServer::text ("nope", 500));

    // 10000 nested arrays are well-formed JSON but deeper than the reader accepts, so the answer
    // must be refused with its message and not be parsed recursively.
    juce::String deep;

    for (int i = 0; i < 10000; ++i)
        deep << "[";

    for (int i = 0; i < 10000; ++i)
        deep << "]";

    server.setRoute ("/deep", LoopbackHttpServer::text (deep, 200, "application/json"));

    juce::var ignored;
    // The expected text comes from the reader itself, so the case checks that the task passes the
    // parser's error on unchanged, whatever its wording.
    const auto badJsonMessage = ValueTreeReader::parseJson ("{bad", ignored).getErrorMessage();
    const auto base = server.getBaseUrl();
    const auto closed = "http://127.0.0.1:" + juce::String (LoopbackHttpServer::findClosedPort()) + "/ok";

    struct Case
    {
        juce::String source, extra, expected;
    };

    // An empty `expected` means success. A script must define onResponse(), and the string it
    // returns is the verdict: '' succeeds, other text is the failure. In the last row the function
    // returns 'wrong' unless it gets the body as a plain string, as ParseJSON is not set there.
    const Case cases[] = {
        { base + "ok", "", "" },
        { base + "error", "", "some error" },
        { base + "ok", ", \"Code\": \"var x = 1;\"", "no `onResponse()` function found" },
        { base + "ok", ", \"Parameters\": \"{bad\"", badJsonMessage },
        { closed, "", "No connection" },
        { base + "deep", ", \"ParseJSON\": true", ValueTreeReader::refusedJsonMessage },
        { base + "ok", ", \"Code\": \"function onResponse(status, obj) { return obj == 'hello world!' ? '' : 'wrong'; }\"", "" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.source + c.extra);
        TaskDialog t;
        const auto r = runTask (t, "{\"Type\": \"HttpRequest\", \"Source\": \"" + c.source + "\"" + c.extra + "}");
        EXPECT_EQ (r.failed() ? r.getErrorMessage() : juce::String(), c.expected);

        // Only the successful requests to "/ok" on the loopback server, the first and last rows,
        // are held to the exact form of the log line.
        if (c.source.endsWith ("/ok") && c.expected.isEmpty() && c.source.startsWith (base))
        {
            const auto lines = linesStartingWith (t.log, "HTTP Return code ");
            ASSERT_EQ (lines.size(), 1);
            // "hello world!" is 12 bytes long. The duration differs from run to run, so only the
            // text around it is compared.
            EXPECT_TRUE (lines[0].startsWith ("HTTP Return code 200: 12bytes (") && lines[0].endsWith ("ms)")) << lines[0];
        }
    }
}

TEST (MultipageWebTaskThreads, RequestParametersAreExpandedIntoTheAddress)
{
    LoopbackHttpServer server;
    server.setRoute ("/ok", LoopbackHttpServer::text ("fine"));

    TaskDialog t (R"({"GlobalState": {"serial": "AB-12"}})");
    // Parameters is JSON inside a JSON string, hence the double escaping: the task sees {"key":
    // "$serial"}. The name is replaced from the state both there and in the header line.
    const auto r = runTask (t, "{\"Type\": \"HttpRequest\", \"Source\": \"" + server.getBaseUrl()
                                   + "ok\", \"Parameters\": \"{\\\"key\\\": \\\"$serial\\\"}\", \"ExtraHeaders\": \"X-Serial: $serial\"}");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    const auto requests = server.getRequests ("/ok");
    ASSERT_EQ (requests.size(), 1u);
    // What the server received is checked, not what the task meant to send: the parameter has to
    // turn up in the query of the address, as key=AB-12.
    EXPECT_TRUE (requests[0].target.contains ("key=AB-12")) << requests[0].target;
    EXPECT_EQ (requests[0].headers.getValue ("X-Serial", {}), "AB-12");
}

} // namespace
} // namespace vantor::multipage::test
