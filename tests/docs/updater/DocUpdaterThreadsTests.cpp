// The documentation updater against the loopback server: what each starting
// state of the cache gives (result word, message, files, requests), a
// corrupt download that keeps the old file and its fingerprint, a hostile
// fingerprint text, a server that is down, the online check, and stops:
// during a stalled download, by the dialog's "Cancel" and by the holder's
// end. No worker is ever killed: each one's task returns.

#include "docs/display/MarkdownPreview.h"
#include "frontend/settings/ProjectDocDatabaseHolder.h"
#include "platform/dialogs/DialogSeam.h"
#include "tests/docs/updater/DocUpdaterSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace vantor::test
{
namespace
{

// A missing or malformed file gives a var without properties, so member() then answers -1 for it
// instead of failing.
juce::var parsed (const juce::File& f)
{
    return juce::JSON::parse (f.loadFileAsString());
}

// Tells a missing member from a stored one by returning -1, the same marker the expectation table
// uses. A var that is no object has no properties and also gives -1. A stored fingerprint of -1
// would look missing, so the test data must not use that value.
juce::int64 member (const juce::var& v, const char* id)
{
    return v.hasProperty (id) ? (juce::int64) v[id] : (juce::int64) -1;
}

} // namespace

// Runs one automatic update per table row, from a prepared cache folder and a prepared server,
// then checks the result word, the requests made, the bytes left in the folder and the
// fingerprints written. A new starting state needs just a new row.
TEST (DocUpdaterThreads, EachStartingStateGivesItsResult)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "the updater is a dialog window, and no window is made without a display";

    // Both old files are proper frames, so the holder can load them, but their bytes differ from
    // the fixture's server files. That difference lets the byte comparisons further down tell a
    // kept file from a replaced one.
    const auto oldContent = frameOf (fixtureContent ("Old page"));
    const auto oldImages = frameOf (juce::ValueTree ("Images"));

    struct Row
    {
        const char* name;
        const char* localHash;   // nullptr: no local "hash.json"
        // True plants the old file in the cache folder before the run; false leaves it missing,
        // which forces a download even when the fingerprints match.
        bool hasContent, hasImages;
        // nullptr: the server answers with 100 000 opening brackets instead of a fingerprint
        // object.
        const char* serverHash;
        // True makes the server send arbitrary bytes in place of that data file, while its
        // fingerprint still announces a new version.
        bool corruptContent, corruptImages;
        int result;
        const char* message;
        // Exact counts: 0 proves that an unchanged file was not fetched, and 1 that a corrupt one
        // was not tried again within the same run.
        int contentRequests, imageRequests;
        juce::int64 writtenContentHash, writtenImageHash; // -1: member missing
    };

    // A file is fetched when its fingerprints differ or when it is missing locally. In "content
    // missing" both sides say 11 and 22, yet content is requested once because the file is not
    // there, giving 6. In "corrupt content" local 1 meets server 11, the download is rejected, and
    // the written fingerprint stays 1 while the untouched image keeps 22. A member the server
    // lacks is also absent from the written file, hence the -1 in "the server lacks the content
    // member".
    const Row rows[] = {
        { "first update", nullptr, false, false, R"({"content-hash": 11, "image-hash": 22})", false, false,
          7, "Updated Content and Image blob", 1, 1, 11, 22 },
        { "content missing", R"({"content-hash": 11, "image-hash": 22})", false, true, R"({"content-hash": 11, "image-hash": 22})",
          false, false, 6, "Updated Content blob", 1, 0, 11, 22 },
        { "up to date", R"({"content-hash": 11, "image-hash": 22})", true, true, R"({"content-hash": 11, "image-hash": 22})",
          false, false, 4, "Everything is up to date", 0, 0, 11, 22 },
        { "both sides lack the image member", R"({"content-hash": 11})", true, true, R"({"content-hash": 11})", false, false,
          4, "Everything is up to date", 0, 0, 11, -1 },
        { "the server lacks the content member", R"({"content-hash": 11, "image-hash": 22})", true, true, R"({"image-hash": 22})",
          false, false, 6, "Updated Content blob", 1, 0, -1, 22 },
        { "the local side lacks the image member", R"({"content-hash": 11})", true, true, R"({"content-hash": 11, "image-hash": 22})",
          false, false, 5, "Updated Image blob", 0, 1, 11, 22 },
        { "corrupt content", R"({"content-hash": 1, "image-hash": 22})", true, true, R"({"content-hash": 11, "image-hash": 22})",
          true, false, 14, "The Content.dat file is corrupt", 1, 0, 1, 22 },
        { "corrupt images", R"({"content-hash": 11, "image-hash": 2})", true, true, R"({"content-hash": 11, "image-hash": 22})",
          false, true, 13, "The Image.dat file is corrupt", 0, 1, 11, 2 },
        { "a fingerprint text nested 100 000 deep", R"({"content-hash": 11, "image-hash": 22})", true, true, nullptr, false, false,
          7, "Updated Content and Image blob", 1, 1, 11, 22 },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        // A new fixture per row brings a new server and new listeners, so the request and update
        // counts start at zero and can be compared exactly.
        UpdaterFixture f;

        if (r.localHash != nullptr)
            f.file ("hash.json").replaceWithText (r.localHash);

        if (r.hasContent)
            f.file ("content.dat").replaceWithData (oldContent.getData(), oldContent.getSize());

        if (r.hasImages)
            f.file ("images.dat").replaceWithData (oldImages.getData(), oldImages.getSize());

        // A parser that recursed once per bracket without a limit could exhaust the worker's stack
        // here. The row expects the text to count as having no fingerprints: both files are
        // fetched although the local side holds 11 and 22.
        f.serveHash (r.serverHash != nullptr ? juce::String (r.serverHash) : juce::String::repeatedString ("[", 100000));

        const auto garbage = LoopbackHttpServer::makeBytes (3000, 7);
        // serveFiles() also stores what it is given, so for a corrupt row serverContent or
        // serverImages now holds the garbage. The byte comparisons therefore use those blocks just
        // for files that were served intact.
        f.serveFiles (r.corruptContent ? garbage : f.serverContent, r.corruptImages ? garbage : f.serverImages);

        // Taken right before the run, so that a rebuild counted during the setup cannot satisfy
        // the check at the end.
        const auto rebuildsBefore = f.rebuilds.rebuilt;
        const auto result = f.runAutomatic();

        EXPECT_EQ (result, r.result);
        EXPECT_EQ (DocUpdater::getResultMessage (result), r.message);
        EXPECT_EQ (f.requestsFor ("/cache/hash.json"), 1);
        EXPECT_EQ (f.requestsFor ("/cache/content.dat"), r.contentRequests);
        EXPECT_EQ (f.requestsFor ("/cache/images.dat"), r.imageRequests);
        // The download's temporary file has to be gone after a rejected download as well as after
        // a successful one.
        EXPECT_FALSE (f.file ("temp.dat").exists());

        // A replaced file is the server's; a file not fetched or corrupt is
        // the old one, byte for byte.
        if (r.contentRequests > 0 && ! r.corruptContent)
            EXPECT_EQ (bytesOfFile (f.file ("content.dat")), bytesOfBlock (f.serverContent));
        else if (r.hasContent)
            EXPECT_EQ (bytesOfFile (f.file ("content.dat")), bytesOfBlock (oldContent));

        // The same rule as for the content file. In "first update" there is no old file to fall
        // back on, so the first branch is the one that applies.
        if (r.imageRequests > 0 && ! r.corruptImages)
            EXPECT_EQ (bytesOfFile (f.file ("images.dat")), bytesOfBlock (f.serverImages));
        else if (r.hasImages)
            EXPECT_EQ (bytesOfFile (f.file ("images.dat")), bytesOfBlock (oldImages));

        // The fingerprints written: multi-line, line feeds only.
        const auto text = f.file ("hash.json").loadFileAsString();

        // The row with the nested text offers no fingerprints to copy, so the written file is not
        // examined and the row's last two values are not read.
        if (r.serverHash != nullptr)
        {
            EXPECT_FALSE (text.containsChar ('\r'));
            EXPECT_TRUE (text.containsChar ('\n'));
            const auto written = parsed (f.file ("hash.json"));
            EXPECT_EQ (member (written, "content-hash"), r.writtenContentHash);
            EXPECT_EQ (member (written, "image-hash"), r.writtenImageHash);
        }

        // Every update ends with a rebuild and tells its start and success.
        EXPECT_GT (f.rebuilds.rebuilt, rebuildsBefore);
        EXPECT_EQ (f.updates.started, 1);
        // A fatal check, because the next line reads element 0 and an empty vector has none.
        ASSERT_EQ (f.updates.finished.size(), 1u);
        // Success here means that the run reached its end with an answer from the server: it is
        // true for the corrupt rows (14 and 13) and for "up to date" (4) too.
        EXPECT_TRUE (f.updates.finished[0]);
    }
}

// Three runs on one cache folder: a corrupt download, a good one, and one with nothing to do.
// Their order matters, as each run starts from the files and the "hash.json" the previous one
// left.
TEST (DocUpdaterThreads, ACorruptFileIsFetchedAgainOnTheNextRun)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "the updater is a dialog window, and no window is made without a display";

    UpdaterFixture f;
    const auto oldContent = frameOf (fixtureContent ("Old page"));
    // Content differs (1 against 11) and images agree (22 on both sides), so the content file is
    // the one at stake in all three runs.
    f.file ("hash.json").replaceWithText (R"({"content-hash": 1, "image-hash": 22})");
    f.file ("content.dat").replaceWithData (oldContent.getData(), oldContent.getSize());
    // The image file has to exist: a missing one would be downloaded despite its equal fingerprint
    // and change the expected results.
    f.file ("images.dat").replaceWithData (f.serverImages.getData(), f.serverImages.getSize());
    f.serveHash (R"({"content-hash": 11, "image-hash": 22})");

    // A copy, needed because the next serveFiles() call overwrites the fixture's serverContent
    // with the garbage.
    const auto goodContent = f.serverContent;
    f.serveFiles (LoopbackHttpServer::makeBytes (500, 3), f.serverImages);
    EXPECT_EQ (f.runAutomatic(), 14);
    EXPECT_EQ (bytesOfFile (f.file ("content.dat")), bytesOfBlock (oldContent));

    // The server's file is whole again: the old fingerprint still differs,
    // so it is fetched.
    f.serveFiles (goodContent, f.serverImages);
    EXPECT_EQ (f.runAutomatic(), 6);
    // The server's count runs on across the runs: one request for the corrupt file and one for the
    // good one make 2. The third run must leave it at 2.
    EXPECT_EQ (f.requestsFor ("/cache/content.dat"), 2);
    EXPECT_EQ (bytesOfFile (f.file ("content.dat")), bytesOfBlock (goodContent));
    EXPECT_EQ (member (parsed (f.file ("hash.json")), "content-hash"), 11);

    // And now it is up to date.
    EXPECT_EQ (f.runAutomatic(), 4);
    EXPECT_EQ (f.requestsFor ("/cache/content.dat"), 2);
}

// Keeps a preview open across an update and asks the same renderer for the same links before and
// after it. This covers the whole path: download, file replacement, rebuild, and the new data
// reaching resolvers that were created earlier.
TEST (DocUpdaterThreads, AnOpenPreviewShowsTheUpdatedPagesAndImages)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "the updater is a dialog window, and no window is made without a display";

    UpdaterFixture f;
    const auto oldContent = frameOf (fixtureContent ("Old page"));
    juce::ValueTree oldImages ("Images");
    {
        juce::ValueTree image ("Image");
        image.setProperty ("URL", "/images/logo.png", nullptr);
        juce::MemoryOutputStream png;
        // 8 by 2 pixels, while the server's logo is 4 by 4 under the same URL, so the size alone
        // shows which file an image came from.
        juce::PNGImageFormat().writeImageToStream (juce::Image (juce::Image::ARGB, 8, 2, true), png);
        image.setProperty ("Data", png.getMemoryBlock(), nullptr);
        oldImages.appendChild (image, nullptr);
    }
    const auto oldImageFrame = frameOf (oldImages);

    f.file ("hash.json").replaceWithText (R"({"content-hash": 1, "image-hash": 2})");
    f.file ("content.dat").replaceWithData (oldContent.getData(), oldContent.getSize());
    f.file ("images.dat").replaceWithData (oldImageFrame.getData(), oldImageFrame.getSize());
    f.serveHash (R"({"content-hash": 11, "image-hash": 22})");
    // Loads the old files before the preview is built; without this the preview would have no old
    // page or logo to be updated from.
    f.holder.rebuildDatabase();

    // The preview's resolvers read the old files, and live on through the
    // update.
    MarkdownPreview preview (f.holder);
    auto& renderer = preview.getRenderer();
    const auto page = MarkdownLink::fromTextWithoutRoot ("/start");
    const auto logo = MarkdownLink::fromTextWithoutRoot ("/images/logo.png");
    // Fatal on purpose: if the old page were not showing now, finding the new one later would not
    // prove that anything was refreshed.
    ASSERT_TRUE (renderer.getContentForLink (page).contains ("# Old page"));
    ASSERT_EQ (renderer.getImageForLink (logo, 100.0f).getBounds(), juce::Rectangle<int> (0, 0, 8, 2));

    // Both local fingerprints differ from the server's (1 against 11, 2 against 22), so both files
    // are replaced.
    EXPECT_EQ (f.runAutomatic(), 7);

    // The rebuild after the update gave the preview the new texts and
    // images: a link followed now shows the new page.
    EXPECT_TRUE (renderer.getContentForLink (page).contains ("# Getting started")) << renderer.getContentForLink (page);
    EXPECT_EQ (renderer.getImageForLink (logo, 100.0f).getBounds(), juce::Rectangle<int> (0, 0, 4, 4));
    // Navigation is checked separately from the direct lookup above, since it sets the text the
    // renderer currently shows.
    preview.gotoLink (page);
    EXPECT_TRUE (renderer.getCurrentText().contains ("# Getting started")) << renderer.getCurrentText();

    // A replaced file that cannot be read leaves the loaded tree in place.
    f.file ("content.dat").replaceWithText ("no frame");
    // The file on disk is now plain text and no compressed frame. The rebuild has to keep the
    // pages it loaded earlier, so the preview still finds the new page.
    f.holder.rebuildDatabase();
    EXPECT_TRUE (preview.getRenderer().getContentForLink (page).contains ("# Getting started"));
}

TEST (DocUpdaterThreads, AServerThatIsDownOrNoAddressUpdatesNothing)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "the updater is a dialog window, and no window is made without a display";

    // Two ways to have no server: an address where nothing listens, and an empty address. Both
    // have to end in the same result without touching the cache.
    for (const bool withAddress : { true, false })
    {
        SCOPED_TRACE (withAddress ? "closed port" : "no address");
        UpdaterFixture f;
        // Replaces the address the fixture's constructor set. The fixture's own server keeps
        // running, which makes its request count of 0 meaningful: the updater did not fall back to
        // the earlier address.
        f.holder.setDocumentationUrl (withAddress ? juce::URL ("http://127.0.0.1:" + juce::String (LoopbackHttpServer::findClosedPort()) + "/")
                                                  : juce::URL());

        EXPECT_EQ (f.runAutomatic(), 8);
        EXPECT_EQ (DocUpdater::getResultMessage (8), "Can't connect to server");
        // The folder started empty, so a "hash.json" here would be a made-up one that could make a
        // later run believe it is up to date.
        EXPECT_FALSE (f.file ("hash.json").exists());
        EXPECT_FALSE (f.file ("content.dat").exists());
        ASSERT_EQ (f.updates.finished.size(), 1u);
        EXPECT_FALSE (f.updates.finished[0]) << "finished without success";
        EXPECT_EQ (f.server.getNumRequests(), 0);
    }
}

// The size limit on the fingerprint answer: a text over it is treated like a server that cannot be
// reached, not like a broken text, which would have both files fetched.
TEST (DocUpdaterThreads, AFingerprintTextLargerThanAnyIsNoAnswer)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "the updater is a dialog window, and no window is made without a display";

    UpdaterFixture f;
    // The padding alone is maxHashBytes long and the JSON around it adds 30 bytes, so the answer
    // is just over the limit. It is well-formed JSON, which leaves its size as the reason to
    // refuse it.
    f.serveHash ("{\"content-hash\": 1, \"pad\": \"" + juce::String::repeatedString ("x", (int) DocUpdater::maxHashBytes) + "\"}");

    EXPECT_EQ (f.runAutomatic(), 8);
    EXPECT_EQ (f.requestsFor ("/cache/content.dat"), 0);
    EXPECT_FALSE (f.file ("hash.json").exists());
}

// Feeds odd fingerprint texts to both sides. Unreadable text on either side means that nothing can
// be compared, so both files are fetched; readable but unusual values are compared as they are,
// and equal ones fetch nothing.
TEST (DocUpdaterThreads, FingerprintsThatAreNoTextOrNoNumberAreReadSafely)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "the updater is a dialog window, and no window is made without a display";

    // Copies the raw bytes without the terminating zero. Going through juce::String could alter
    // the malformed sequences before they reach the updater.
    const auto utf8 = [] (const char* s) { return juce::MemoryBlock (s, std::strlen (s)); };
    const char* const matching = R"({"content-hash": 11, "image-hash": 22})";

    // The first two rows break one side each: the server text ends in a lead byte without its
    // continuation, the local one in a three-byte sequence lacking its last byte. For the numeric
    // row, a plain C++ cast of 1.0e300 to a 64-bit integer is undefined behaviour, so the values
    // must be read without one.
    const struct
    {
        const char* name;
        juce::MemoryBlock server, local;
        int result, contentRequests, imageRequests;
    } rows[] = {
        // Malformed UTF-8 (a cut two-byte sequence) is a broken text: no
        // fingerprints, so both files are fetched.
        { "server text with malformed UTF-8", utf8 ("{\"content-hash\": 11, \"image-hash\": 22, \"note\": \"\xc3\"}"),
          utf8 (matching), 7, 1, 1 },
        { "local text with malformed UTF-8", utf8 (matching),
          utf8 ("{\"content-hash\": 11, \"image-hash\": 22, \"note\": \"\xe2\x82\"}"), 7, 1, 1 },
        // Numbers beyond the 64-bit range, as doubles and as texts, on both
        // sides: equal, so nothing is fetched.
        { "fingerprints beyond the range",
          utf8 (R"({"content-hash": 1.0e300, "image-hash": "-9223372036854775808999"})"),
          utf8 (R"({"content-hash": 1.0e300, "image-hash": "-9223372036854775808999"})"), 4, 0, 0 },
        { "fingerprints that are no numbers", utf8 (R"({"content-hash": [11], "image-hash": {"a": 22}})"),
          utf8 (R"({"content-hash": [11], "image-hash": {"a": 22}})"), 4, 0, 0 },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        UpdaterFixture f;
        f.file ("hash.json").replaceWithData (r.local.getData(), r.local.getSize());
        // Both data files are already in place and equal to the server's, so a request for one can
        // come from the fingerprints alone and not from a missing file.
        f.file ("content.dat").replaceWithData (f.serverContent.getData(), f.serverContent.getSize());
        f.file ("images.dat").replaceWithData (f.serverImages.getData(), f.serverImages.getSize());
        // Sets the route directly, because serveHash() takes a juce::String and these bytes have
        // to be sent unchanged.
        f.server.setRoute ("/cache/hash.json", LoopbackHttpServer::bytes (r.server));

        EXPECT_EQ (f.runAutomatic(), r.result);
        EXPECT_EQ (f.requestsFor ("/cache/content.dat"), r.contentRequests);
        EXPECT_EQ (f.requestsFor ("/cache/images.dat"), r.imageRequests);
    }
}

// The host list is static and so shared by all updaters of the process. This test changes it
// several times and has to leave it empty, or later tests would run as if offline.
TEST (DocUpdaterThreads, TheOnlineCheckTriesEveryHost)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "the updater is a dialog window, and no window is made without a display";

    LoopbackHttpServer server;
    const auto closed = "127.0.0.1:" + juce::String (LoopbackHttpServer::findClosedPort());
    const auto open = "127.0.0.1:" + juce::String (server.getPort());

    DocUpdater::setOnlineCheckHosts ({});
    EXPECT_TRUE (DocUpdater::isOnline()) << "no hosts: online";

    DocUpdater::setOnlineCheckHosts ({ closed });
    EXPECT_FALSE (DocUpdater::isOnline());

    // The closed host comes first, so the check has to go on after a failure to reach the one that
    // answers.
    DocUpdater::setOnlineCheckHosts ({ closed, open });
    EXPECT_TRUE (DocUpdater::isOnline());
    // The server sees one request in total: the checks with no host and with the closed port alone
    // never reached it.
    EXPECT_EQ (server.getNumRequests(), 1) << "the first answer ends the check";

    // Offline, the automatic update only tells the listeners.
    UpdaterFixture f;
    DocUpdater::setOnlineCheckHosts ({ closed });
    EXPECT_EQ (f.runAutomatic(), 0);
    // Emptied before the fatal check below, which would otherwise leave the test with the closed
    // host still set.
    DocUpdater::setOnlineCheckHosts ({});
    EXPECT_EQ (f.requestsFor ("/cache/hash.json"), 0);
    ASSERT_EQ (f.updates.finished.size(), 1u);
    EXPECT_FALSE (f.updates.finished[0]);
}

// The worker is blocked on a transfer that will not complete by itself. The stop has to break that
// wait, let the task return normally and leave no partial file behind.
TEST (DocUpdaterThreads, AStopDuringAStalledDownloadAbortsAtOnce)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "the updater is a dialog window, and no window is made without a display";

    UpdaterFixture f;
    f.serveHash (R"({"content-hash": 11, "image-hash": 22})");
    auto stalled = LoopbackHttpServer::bytes (f.serverContent);
    // The server sends 10 bytes of the content file and then holds the rest back, so the worker
    // stays inside the download for as long as the test needs.
    stalled.stallAfterBytes = 10;
    f.server.setRoute ("/cache/content.dat", stalled);

    // Read before the updater is made, because an automatic updater starts its worker without a
    // further call.
    const auto returned = DocUpdater::getNumTasksReturned();
    auto updater = std::make_unique<DocUpdater> (f.holder, true, false);
    // The unique_ptr owns the updater, so it must not delete itself when its worker ends; its
    // result is also read after the stop.
    updater->setDestroyWhenFinished (false);

    // Waits for the request and for "temp.dat" together: the stop then hits a transfer in
    // progress, and the later check that the file is gone means something.
    ASSERT_TRUE (pumpUntil ([&] { return f.requestsFor ("/cache/content.dat") == 1 && f.file ("temp.dat").existsAsFile(); }, 10000))
        << "the download did not start";

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE (updater->stopThread());
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();

    EXPECT_LT (took, 600) << "the stop waited for the stalled transfer";
    // One more returned task shows that the worker left its function by itself and was not ended
    // by force.
    EXPECT_EQ (DocUpdater::getNumTasksReturned(), returned + 1);
    EXPECT_EQ (updater->getResult(), 24);
    EXPECT_EQ (DocUpdater::getResultMessage (24), "Operation aborted by user");
    EXPECT_FALSE (f.file ("temp.dat").exists());
    EXPECT_FALSE (f.file ("content.dat").exists());
    // No fingerprints are stored for an aborted update, so the next run starts again as a first
    // update.
    EXPECT_FALSE (f.file ("hash.json").exists());

    // The listeners hear that it ended without success.
    EXPECT_TRUE (pumpUntil ([&] { return f.updates.finished.size() == 1; }, 5000));

    // The wait above is not fatal, so after a timeout the vector may still be empty and must not
    // be indexed.
    if (! f.updates.finished.empty())
        EXPECT_FALSE (f.updates.finished[0]);
}

// Both updaters would write the same "temp.dat". The test holds the first one in its download,
// shows that the second one waits, then stops the first and expects the second to complete.
TEST (DocUpdaterThreads, TwoUpdatersOfOneFolderDownloadInTurn)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "the updater is a dialog window, and no window is made without a display";

    UpdaterFixture f;
    f.serveHash (R"({"content-hash": 11, "image-hash": 22})");
    const auto goodContent = f.serverContent;
    auto stalled = LoopbackHttpServer::bytes (goodContent);
    stalled.stallAfterBytes = 10;
    f.server.setRoute ("/cache/content.dat", stalled);

    const auto returned = DocUpdater::getNumTasksReturned();
    auto first = std::make_unique<DocUpdater> (f.holder, true, false);
    first->setDestroyWhenFinished (false);

    ASSERT_TRUE (pumpUntil ([&] { return f.requestsFor ("/cache/content.dat") == 1 && f.file ("temp.dat").existsAsFile(); }, 10000))
        << "the first download did not start";

    // A second updater of the same folder leaves the first one's
    // "temp.dat" alone while it downloads.
    f.server.setRoute ("/cache/content.dat", LoopbackHttpServer::bytes (goodContent));
    // The content route is whole again by now, but the first updater's transfer began under the
    // stalled one and stays blocked. The second updater would finish at once if nothing held it
    // back.
    auto second = std::make_unique<DocUpdater> (f.holder, true, false);
    second->setDestroyWhenFinished (false);

    // The second request for "hash.json" proves that the second updater is running and past its
    // start, so a missing download afterwards means waiting and not a slow thread start.
    ASSERT_TRUE (pumpUntil ([&] { return f.requestsFor ("/cache/hash.json") == 2; }, 10000))
        << "the second updater did not ask for the fingerprints";
    // Gives the second updater time to begin a download it should not begin; without the pause the
    // unchanged count would prove little.
    pumpFor (300);
    EXPECT_EQ (f.requestsFor ("/cache/content.dat"), 1);
    EXPECT_TRUE (f.file ("temp.dat").existsAsFile());

    // The first one stopped, the second one downloads and finishes.
    EXPECT_TRUE (first->stopThread());
    EXPECT_EQ (first->getResult(), 24);

    // The base count was taken before either updater existed, so 2 more means that both tasks
    // returned, the stopped one included.
    ASSERT_TRUE (pumpUntil ([&] { return DocUpdater::getNumTasksReturned() == returned + 2; }, 10000))
        << "the second updater did not end";
    // The aborted first run left neither data files nor fingerprints, so the second one fetches
    // both.
    EXPECT_EQ (second->getResult(), 7);
    EXPECT_EQ (bytesOfFile (f.file ("content.dat")), bytesOfBlock (goodContent));
    EXPECT_FALSE (f.file ("temp.dat").exists());

    // Each one gave the holder its progress counter; once both are gone the
    // holder has none again (never the counter of the one deleted first).
    first.reset();
    second.reset();
    EXPECT_EQ (f.holder.progress, nullptr);
}

TEST (DocUpdaterThreads, CancelMidTransferNeverKillsTheWorker)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "the updater is a dialog window, and no window is made without a display";

    UpdaterFixture f;
    f.serveHash (R"({"content-hash": 11, "image-hash": 22})");
    auto stalled = LoopbackHttpServer::bytes (f.serverContent);
    stalled.stallAfterBytes = 10;
    f.server.setRoute ("/cache/content.dat", stalled);

    const auto returned = DocUpdater::getNumTasksReturned();

    // Interactive, editing not allowed: "Update docs from server" is chosen.
    auto* updater = new DocUpdater (f.holder, false, false);
    // Becomes null when the dialog is deleted. The raw pointer dangles from then on and must not
    // be used after "Cancel" was pressed.
    juce::Component::SafePointer<juce::Component> alive (updater);
    updater->buttonClicked (updater->getButton ("OK"));

    // Pressing "Cancel" before this request arrived would test a stop ahead of the transfer
    // instead of one in the middle of it.
    ASSERT_TRUE (pumpUntil ([&] { return f.requestsFor ("/cache/content.dat") == 1; }, 10000));

    // "Cancel" closes the dialog, which deletes itself once its worker
    // returned.
    updater->buttonClicked (updater->getButton ("Cancel"));
    ASSERT_TRUE (pumpUntil ([&] { return alive == nullptr; }, 5000)) << "the dialog did not close";
    EXPECT_EQ (DocUpdater::getNumTasksReturned(), returned + 1) << "the task returned: its thread was not killed";
    EXPECT_FALSE (f.file ("temp.dat").exists());
}

// Destroys a holder while its automatic updater is stuck in a download. The destructor has to stop
// the worker and wait for its task, since the worker must not outlive the holder it uses.
TEST (DocUpdaterThreads, TheHolderEndsItsRunningUpdaterFirst)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "the updater is a dialog window, and no window is made without a display";

    LoopbackHttpServer server;
    // The real documentation folder of the holder class and not a fixture's, so the test empties
    // it before and after. Leftover files could make the update skip the download it depends on.
    const auto folder = ProjectDocDatabaseHolder::getDocumentationFolder();
    folder.deleteRecursively();

    server.setRoute ("/cache/hash.json", LoopbackHttpServer::text (R"({"content-hash": 11, "image-hash": 22})"));
    auto stalled = LoopbackHttpServer::bytes (frameOf (fixtureContent()));
    stalled.stallAfterBytes = 10;
    server.setRoute ("/cache/content.dat", stalled);

    const auto returned = DocUpdater::getNumTasksReturned();
    auto holder = std::make_unique<ProjectDocDatabaseHolder> (nullptr);
    // Setting the address starts the automatic updater, so the routes, the stalled one among them,
    // have to be in place before this call.
    holder->setServerUpdateURL (juce::URL (server.getBaseUrl()));
    ASSERT_NE (holder->getAutomaticUpdater(), nullptr);

    ASSERT_TRUE (pumpUntil ([&] { return server.getRequests ("/cache/content.dat").size() == 1; }, 10000));

    const auto start = std::chrono::steady_clock::now();
    holder.reset();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();

    // The transfer never finishes by itself, so a destructor that waited for it would go far over
    // this bound.
    EXPECT_LT (took, 1000);
    EXPECT_EQ (DocUpdater::getNumTasksReturned(), returned + 1);
    EXPECT_FALSE (folder.getChildFile ("temp.dat").exists());

    // Posted calls of the ended updater find nothing.
    pumpFor (50);
    folder.deleteRecursively();
}

// The automatic updater is a dialog window, which JUCE cannot make without
// a display: a plug-in in a host without one keeps the address and starts
// none (runs with a display and without one).
TEST (DocUpdaterThreads, WithoutADisplayTheHolderKeepsTheAddressAndStartsNoUpdater)
{
    // Declared first and so destroyed last: the holder is built, used and destroyed while no
    // display is reported. This test simulates that state, so unlike the others it needs no skip.
    const platform::ScopedNoDisplay noDisplay;
    ProjectDocDatabaseHolder holder (nullptr);
    const juce::URL url ("http://127.0.0.1:9/docs/");

    holder.setServerUpdateURL (url);
    EXPECT_EQ (holder.getAutomaticUpdater(), nullptr);
    // The address is kept although no updater was started. Comparing with the parameters included
    // makes sure that the whole URL survived.
    EXPECT_EQ (holder.getServerUpdateURL().toString (true), url.toString (true));
}

} // namespace vantor::test
