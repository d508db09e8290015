// The documentation crawler over a small cached documentation: the content
// tree (page texts, anchors, the log's counts), the image tree (each image
// once), the index scripts, the HTML pages between their templates, the
// image files, stop requests, export targets that would lie outside the
// export folder or replace a good file with a bad one, and site exports
// that fail or stop partway, which leave the old site as it was.

#include "core/pools/ImageDecoder.h"
#include "tests/docs/database/HolderFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "tests/support/files/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sys/resource.h>

namespace vantor
{
namespace
{

struct CapturingLogger : public DatabaseCrawler::Logger
{
    void handleMessage (const juce::String& message) override { lines.add (message); }

    bool contains (const juce::String& text) const
    {
        for (const auto& l : lines)
            if (l.contains (text))
                return true;

        return false;
    }

    int count (const juce::String& text) const
    {
        int n = 0;

        for (const auto& l : lines)
            n += l.contains (text) ? 1 : 0;

        return n;
    }

    juce::StringArray lines;
};

juce::MemoryBlock pngBytes (juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 8, 4, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::ValueTree imageNode (const juce::String& url, const juce::MemoryBlock& data)
{
    juce::ValueTree v ("Image");
    v.setProperty ("URL", url, nullptr);
    v.setProperty ("Data", data, nullptr);
    return v;
}

// The cached documentation:
//   "/"  ->  "/a" (an image and a link to "/b")  ->  "/a#part"  ->  "/hidden"
//        ->  "/b" (the same image, a code block)
//        ->  "/nothing" (no text)
//        ->  "/broken" (a link that no one can place)
struct CrawlerFixture
{
    CrawlerFixture()
    {
        using test::cacheItem;

        const auto content = cacheItem ("/", MarkdownLink::Folder, "", {}, {
            cacheItem ("/a", MarkdownLink::File, "Page A", "# A\n\n![pic](/images/pic.png)\n\n[b](/b)\n", {
                cacheItem ("/a#part", MarkdownLink::File, "Part", {}, {
                    cacheItem ("/hidden", MarkdownLink::File, "Hidden", "hidden text\n") }) }),
            cacheItem ("/b", MarkdownLink::File, "Page B", "Text\n\n![again](/images/pic.png)\n\n```cpp\nint x = 1;\n```\n"),
            cacheItem ("/nothing", MarkdownLink::File, "Nothing"),
            cacheItem ("/broken", MarkdownLink::File, "Broken", "[x](/missing)\n") });

        juce::ValueTree images ("Images");
        images.appendChild (imageNode ("/images/pic.png", pngBytes (juce::Colours::red)), nullptr);

        EXPECT_TRUE (test::writeCacheFile (cache.getChildFile ("content.dat"), content));
        EXPECT_TRUE (test::writeCacheFile (cache.getChildFile ("images.dat"), images));

        docs.write ("site/template/header.html", "<html>HEAD\n");
        docs.write ("site/template/footer.html", "FOOT</html>\n");

        holder.rebuildDatabase();
    }

    test::TemporaryDocs docs;
    const juce::File cache = docs.folder ("cache");
    const juce::File exportRoot = docs.folder ("site");
    test::FolderHolder holder { cache, docs.root.getChildFile ("no-sources") };
};

juce::ValueTree childWithUrl (const juce::ValueTree& node, const juce::String& url)
{
    if (node.getProperty ("URL").toString() == url)
        return node;

    for (const auto& c : node)
        if (auto found = childWithUrl (c, url); found.isValid())
            return found;

    return {};
}

TEST (DatabaseCrawler, ContentTreeHoldsEveryPageButAnchorSubtrees)
{
    CrawlerFixture f;
    DatabaseCrawler crawler (f.holder);
    f.holder.addContentProcessor (&crawler);
    CapturingLogger log;
    crawler.attachLogger (&log, false);

    crawler.buildContentTree();
    const auto& tree = crawler.getContentTree();
    ASSERT_TRUE (tree.isValid());

    const auto a = childWithUrl (tree, "/a");
    EXPECT_EQ (a["FilePath"].toString(), "a.md");
    EXPECT_EQ ((int) a["LinkType"], (int) MarkdownLink::File);
    EXPECT_TRUE (a["Content"].toString().startsWith ("# A"));

    for (const auto* url : { "/a#part", "/hidden" })
    {
        SCOPED_TRACE (url);
        const auto node = childWithUrl (tree, url);
        ASSERT_TRUE (node.isValid());
        EXPECT_FALSE (node.hasProperty ("FilePath"));
        EXPECT_FALSE (node.hasProperty ("Content"));
    }

    // The root and "/nothing" have no text; "/a", "/b" and "/broken" do.
    EXPECT_TRUE (log.contains ("Can't resolve URL /nothing"));
    EXPECT_TRUE (log.lines.contains ("Resolved URLs: 3"));
    EXPECT_TRUE (log.lines.contains ("unresolved URLs: 2"));

    // Without a progress pointer every visited node counts (the anchor's
    // child is never visited); the image walk counts nothing.
    EXPECT_EQ (crawler.totalItems, 7);
    EXPECT_EQ (crawler.itemCounter, 6);

    crawler.collectImages();
    EXPECT_EQ (crawler.itemCounter, 0);

    const auto& images = crawler.getImageTree();
    ASSERT_EQ (images.getNumChildren(), 1);
    EXPECT_EQ (images.getChild (0)["URL"].toString(), "/images/pic.png");
    EXPECT_EQ (log.count ("Writing image /images/pic.png"), 1);
    EXPECT_TRUE (ImageDecoder::decode (images.getChild (0)["Data"].getBinaryData()->getData(),
                                       images.getChild (0)["Data"].getBinaryData()->getSize()).isValid());

    // Both trees valid: loading the cache adds no resolver or provider.
    const auto resolvers = crawler.linkResolvers.size(), providers = crawler.imageProviders.size();
    crawler.loadCacheFiles (f.cache);
    EXPECT_EQ (crawler.linkResolvers.size(), resolvers);
    EXPECT_EQ (crawler.imageProviders.size(), providers);

    // The counters are never reset: a second build of a valid tree does nothing.
    crawler.buildContentTree();
    EXPECT_EQ (log.count ("Resolved URLs: "), 1);
}

TEST (DatabaseCrawler, ImageWalkCountsOnlyWithAProgressPointer)
{
    CrawlerFixture f;
    DatabaseCrawler crawler (f.holder);
    f.holder.addContentProcessor (&crawler);
    std::atomic<double> progress { -1.0 };
    crawler.progress = &progress;

    crawler.buildContentTree();
    EXPECT_EQ (crawler.itemCounter, 6);
    EXPECT_DOUBLE_EQ (progress.load(), 6.0 / 7.0);

    crawler.collectImages();

    // Every node of the content tree, the anchor's child among them.
    EXPECT_EQ (crawler.itemCounter, 7);
    EXPECT_DOUBLE_EQ (progress.load(), 6.0 / 7.0);
}

TEST (DatabaseCrawler, AStopRequestEndsTheContentBuildWithItsSummary)
{
    CrawlerFixture f;
    DatabaseCrawler crawler (f.holder);
    f.holder.addContentProcessor (&crawler);
    CapturingLogger log;
    crawler.attachLogger (&log, false);

    test::FunctionThread worker ([&crawler] { crawler.buildContentTree(); }, true);
    worker.startThread();
    ASSERT_TRUE (test::waitFor ([&] { return worker.done.load(); })) << "the content build on the stopped worker";

    EXPECT_TRUE (crawler.getContentTree().isValid());
    EXPECT_FALSE (crawler.getContentTree().hasProperty ("FilePath"));
    EXPECT_EQ (crawler.itemCounter, 0);
    EXPECT_EQ (log.lines, juce::StringArray ("Resolved URLs: 0", "unresolved URLs: 0"));
}

TEST (DatabaseCrawler, IndexScriptsAndPagesAreWrittenBetweenTheTemplates)
{
    CrawlerFixture f;
    CapturingLogger log;

    DatabaseCrawler::exportHtmlSite (f.exportRoot, f.holder, &log, nullptr);

    const auto toc = f.exportRoot.getChildFile ("template/scripts/toc.json").loadFileAsString();
    EXPECT_TRUE (toc.startsWith ("var rootDb = {"));
    EXPECT_TRUE (toc.endsWith ("};\n"));
    EXPECT_FALSE (toc.containsChar ('\r'));

    const auto tocObject = juce::JSON::parse (toc.fromFirstOccurrenceOf ("var rootDb = ", false, false).dropLastCharacters (2));
    EXPECT_EQ (tocObject["Children"][0]["Title"].toString(), "Page A");
    EXPECT_EQ (tocObject["Children"][0]["URL"].toString(), "a.html");
    EXPECT_EQ (tocObject["Children"][0]["Colour"].toString(), "#336699");

    const auto search = f.exportRoot.getChildFile ("template/scripts/search.json").loadFileAsString();
    EXPECT_TRUE (search.startsWith ("["));
    EXPECT_FALSE (search.containsChar ('\r'));
    EXPECT_EQ (juce::JSON::parse (search)[0]["key"].toString(), "Page A: Part");

    const auto pageA = f.exportRoot.getChildFile ("a.html").loadFileAsString();
    EXPECT_TRUE (pageA.startsWith ("<html>HEAD\n<h1"));
    EXPECT_TRUE (pageA.endsWith ("FOOT</html>\n"));
    EXPECT_TRUE (pageA.contains ("href=\"b.html\""));
    EXPECT_FALSE (pageA.containsChar ('\r'));

    EXPECT_TRUE (f.exportRoot.getChildFile ("b.html").existsAsFile());
    EXPECT_TRUE (f.exportRoot.getChildFile ("nothing.html").existsAsFile());
    EXPECT_FALSE (f.exportRoot.getChildFile ("hidden.html").exists());

    // The page whose link no one places is written after its error line.
    const auto broken = f.exportRoot.getChildFile ("broken.html");
    EXPECT_TRUE (broken.existsAsFile());
    EXPECT_TRUE (log.lines.contains ("ERROR: " + broken.getFullPathName() + " : Can't resolve link `/missing`"));
    EXPECT_TRUE (log.lines.contains ("Create HTML files"));
}

TEST (DatabaseCrawler, ImageExportIsRepeatableInTheBrightStyle)
{
    CrawlerFixture f;
    CapturingLogger log;
    const auto target = f.exportRoot.getChildFile ("images/pic.png");

    DatabaseCrawler::exportImageFolder (f.exportRoot, f.holder, &log, nullptr);
    juce::MemoryBlock first;
    ASSERT_TRUE (target.loadFileAsData (first));
    EXPECT_TRUE (log.lines.contains ("Writing image file " + target.getFullPathName()));

    DatabaseCrawler::exportImageFolder (f.exportRoot, f.holder, nullptr, nullptr);
    juce::MemoryBlock second;
    ASSERT_TRUE (target.loadFileAsData (second));
    EXPECT_EQ (first, second);

    DatabaseCrawler crawler (f.holder);
    f.holder.addContentProcessor (&crawler);
    crawler.buildContentTree();
    crawler.exportImageFiles (f.exportRoot);
    EXPECT_EQ (crawler.styleData.bgColour, MarkdownStyleData::makeLightStyle().bgColour);
    EXPECT_EQ (crawler.styleData.textColour, MarkdownStyleData::makeLightStyle().textColour);
}

// Every file of the home outside the export root, but the desktop
// libraries' own cache (".cache", which the first drawing in a process may
// make).
juce::StringArray filesOutside (const juce::File& home, const juce::File& exportRoot)
{
    juce::StringArray paths;
    const auto desktopCache = home.getChildFile (".cache");

    for (const auto& entry : juce::RangedDirectoryIterator (home, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();

        if (! file.isAChildOf (exportRoot) && file != exportRoot && ! file.isAChildOf (desktopCache) && file != desktopCache)
            paths.add (file.getFullPathName());
    }

    paths.sort (false);
    return paths;
}

TEST (DatabaseCrawler, TargetsOutsideTheExportFolderAreRefused)
{
    CrawlerFixture f;
    DatabaseCrawler crawler (f.holder);
    CapturingLogger log;
    crawler.attachLogger (&log, false);

    // "../../escape", then a page that is fine; "/../../x.png" from a page.
    auto content = test::cacheItem ("/", MarkdownLink::Folder, "", {}, {
        test::cacheItem ("../../escape", MarkdownLink::File, "Escape", "text\n"),
        test::cacheItem ("/fine", MarkdownLink::File, "Fine", "![x](/../../x.png)\n") });
    crawler.setContentTree (content);

    const auto before = filesOutside (test::testHome(), f.exportRoot);

    crawler.exportHtmlPages (f.exportRoot, f.exportRoot.getFullPathName());
    crawler.exportImageFiles (f.exportRoot);

    const auto after = filesOutside (test::testHome(), f.exportRoot);
    juce::StringArray added;

    for (const auto& p : after)
        if (! before.contains (p))
            added.add (p);

    EXPECT_TRUE (added.isEmpty()) << added.joinIntoString ("\n");
    EXPECT_EQ (log.count (" : outside export folder"), 2) << log.lines.joinIntoString ("\n");
    EXPECT_TRUE (f.exportRoot.getChildFile ("fine.html").existsAsFile());
}

TEST (DatabaseCrawler, AnImageThatCannotBeWrittenLeavesTheOldFile)
{
    CrawlerFixture f;
    DatabaseCrawler crawler (f.holder);
    CapturingLogger log;
    crawler.attachLogger (&log, false);

    const auto target = f.exportRoot.getChildFile ("images/a.png");
    const auto good = pngBytes (juce::Colours::green);
    ASSERT_TRUE (target.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (target.replaceWithData (good.getData(), good.getSize()));

    auto keepsGoodFile = [&]
    {
        juce::MemoryBlock now;
        return target.loadFileAsData (now) && now == good;
    };

    // Data that does not decode.
    juce::ValueTree bad ("Images");
    bad.appendChild (imageNode ("/images/a.png", juce::MemoryBlock ("not an image", 12)), nullptr);
    crawler.setImageTree (bad);
    crawler.writeImageTree (f.exportRoot);
    EXPECT_TRUE (keepsGoodFile());

    // A disk that refuses the write: files may not grow past a few bytes
    // (refused for every user, unlike a read-only folder).
    juce::Image big (juce::Image::RGB, 64, 64, false);
    juce::Random r (7);

    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            big.setPixelAt (x, y, juce::Colour ((juce::uint32) r.nextInt() | 0xff000000u));

    juce::MemoryOutputStream bigPng;
    juce::PNGImageFormat().writeImageToStream (big, bigPng);

    juce::ValueTree valid ("Images");
    valid.appendChild (imageNode ("/images/a.png", bigPng.getMemoryBlock()), nullptr);
    crawler.setImageTree (valid);

    rlimit old {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &old), 0);
    auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);

    crawler.writeImageTree (f.exportRoot);

    setrlimit (RLIMIT_FSIZE, &old);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_TRUE (keepsGoodFile());
    EXPECT_TRUE (log.lines.contains ("ERROR: " + target.getFullPathName() + " : write failed"));

    // And with room to write, the valid image replaces it.
    crawler.writeImageTree (f.exportRoot);
    EXPECT_FALSE (keepsGoodFile());
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (target).getWidth(), 64);
}

// The files of a site export in the order they are written.
const juce::StringArray siteWriteOrder { "template/scripts/toc.json", "template/scripts/search.json", "a.html",
                                         "b.html", "nothing.html", "broken.html" };

TEST (DatabaseCrawler, ASiteExportWhoseNthWriteFailsLeavesTheOldSite)
{
    CrawlerFixture f;
    ASSERT_TRUE (DatabaseCrawler::exportHtmlSite (f.exportRoot, f.holder, nullptr, nullptr));

    // New pages unlike the old ones, each larger than the scripts. "copy"
    // has as many letters as "site": the pages there have the same sizes.
    const auto newHeader = "<html>NEW HEAD " + juce::String::repeatedString ("x", 2000) + "\n";
    f.docs.write ("site/template/header.html", newHeader);
    f.docs.write ("copy/template/header.html", newHeader);
    f.docs.write ("copy/template/footer.html", "FOOT</html>\n");
    const auto copy = f.docs.root.getChildFile ("copy");
    ASSERT_TRUE (DatabaseCrawler::exportHtmlSite (copy, f.holder, nullptr, nullptr));

    // A file larger than each one written before it is the first write a
    // limit just below its size refuses.
    std::vector<std::pair<int, rlim_t>> cases;
    juce::int64 largest = 0;

    for (int n = 0; n < siteWriteOrder.size(); ++n)
    {
        const auto size = copy.getChildFile (siteWriteOrder[n]).getSize();
        ASSERT_GT (size, 0) << siteWriteOrder[n];

        if (size > largest)
            cases.push_back ({ n, (rlim_t) size - 1 });

        largest = std::max (largest, size);
    }

    // The first write, and a page after both scripts were staged.
    ASSERT_EQ (cases.front().first, 0);
    ASSERT_GE (cases.back().first, 2);

    const auto before = test::listingBelow (f.exportRoot);
    ASSERT_TRUE (test::hiddenPaths (before).isEmpty());

    for (const auto& [n, limit] : cases)
    {
        SCOPED_TRACE ("refused write " + juce::String (n + 1) + ": " + siteWriteOrder[n]);
        CapturingLogger log;

        EXPECT_FALSE (test::withFileSizeLimit (limit, [&] { return DatabaseCrawler::exportHtmlSite (f.exportRoot, f.holder, &log, nullptr); }));

        const auto after = test::listingBelow (f.exportRoot);
        EXPECT_TRUE (after == before) << test::hiddenPaths (after).joinIntoString (", ");
        EXPECT_TRUE (log.lines.contains ("ERROR: " + f.exportRoot.getChildFile (siteWriteOrder[n]).getFullPathName() + " : write failed"))
            << log.lines.joinIntoString ("\n");
        EXPECT_EQ (log.count (" : write failed"), 1);
        EXPECT_TRUE (log.lines.contains ("HTML export failed: no file written"));
    }

    // A site that did not exist: the folders the staging made go as well.
    const auto fresh = f.docs.root.getChildFile ("fresh/site");
    EXPECT_FALSE (test::withFileSizeLimit (16, [&] { return DatabaseCrawler::exportHtmlSite (fresh, f.holder, nullptr, nullptr); }));
    EXPECT_FALSE (fresh.getParentDirectory().exists());

    // With room to write, the new site replaces the old one as a whole.
    ASSERT_TRUE (DatabaseCrawler::exportHtmlSite (f.exportRoot, f.holder, nullptr, nullptr));
    EXPECT_TRUE (test::listingBelow (f.exportRoot) == test::listingBelow (copy));
}

// Every file below the folder with its bytes, by relative path.
test::Listing filesBelow (const juce::File& folder)
{
    auto files = test::listingBelow (folder);

    for (auto i = files.begin(); i != files.end();)
        i = i->first.endsWithChar ('/') ? files.erase (i) : std::next (i);

    return files;
}

TEST (DatabaseCrawlerThreads, AnExportOnAWorkerWritesWhatTheMessageThreadWrites)
{
    CrawlerFixture f;
    DatabaseCrawler::exportImageFolder (f.exportRoot, f.holder, nullptr, nullptr);
    DatabaseCrawler::exportHtmlSite (f.exportRoot, f.holder, nullptr, nullptr);

    const auto workerRoot = f.docs.folder ("worker-site");
    f.docs.write ("worker-site/template/header.html", "<html>HEAD\n");
    f.docs.write ("worker-site/template/footer.html", "FOOT</html>\n");

    // The worker's locks are gained while this thread runs its loop, and the
    // progress it writes is read here meanwhile.
    std::atomic<double> progress { 0.0 };
    CapturingLogger log;
    test::FunctionThread worker ([&]
    {
        DatabaseCrawler::exportImageFolder (workerRoot, f.holder, nullptr, &progress);
        DatabaseCrawler::exportHtmlSite (workerRoot, f.holder, &log, &progress);
    }, false);

    bool progressInRange = true;
    worker.startThread();
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        const auto p = progress.load();
        progressInRange &= p >= 0.0 && p <= 1.0;
        return worker.done.load();
    }, 60000)) << "the export on the worker";

    // Objects handed to the message thread are gone once it ran.
    test::pumpFor (20);

    EXPECT_TRUE (progressInRange);
    EXPECT_TRUE (log.lines.contains ("Create HTML files"));

    const auto expected = filesBelow (f.exportRoot), written = filesBelow (workerRoot);
    ASSERT_FALSE (written.empty());
    EXPECT_TRUE (written.count ("b.html") == 1 && written.count ("images/pic.png") == 1);

    for (const auto& [path, bytes] : expected)
    {
        SCOPED_TRACE (path);
        ASSERT_EQ (written.count (path), 1u);
        EXPECT_TRUE (written.at (path) == bytes);
    }

    EXPECT_EQ (written.size(), expected.size());
}

TEST (DatabaseCrawlerThreads, AnImageExportStoppedWhileCollectingWritesNothing)
{
    CrawlerFixture f;
    const auto target = f.exportRoot.getChildFile ("images/pic.png");
    const auto old = pngBytes (juce::Colours::green);
    ASSERT_TRUE (target.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));

    // Asks its own thread to stop once the first image is collected.
    struct StoppingLogger : public CapturingLogger
    {
        void handleMessage (const juce::String& message) override
        {
            CapturingLogger::handleMessage (message);

            if (message.startsWith ("Writing image "))
                if (auto* t = juce::Thread::getCurrentThread())
                    t->signalThreadShouldExit();
        }
    };

    StoppingLogger log;
    test::FunctionThread worker ([&] { DatabaseCrawler::exportImageFolder (f.exportRoot, f.holder, &log, nullptr); }, false);
    worker.startThread();
    ASSERT_TRUE (test::pumpUntil ([&] { return worker.done.load(); }, 30000)) << "the stopped image export";
    test::pumpFor (20);

    juce::MemoryBlock now;
    ASSERT_TRUE (target.loadFileAsData (now));
    EXPECT_TRUE (now == old) << log.lines.joinIntoString ("\n");
    EXPECT_TRUE (log.contains ("Writing image /images/pic.png"));
    EXPECT_FALSE (log.contains ("Writing image file "));
    EXPECT_TRUE (log.lines.contains ("Image export stopped: no image file written"));
}

// Asks its own thread to stop once a line with the text is logged.
struct StopOnMessage : public CapturingLogger
{
    explicit StopOnMessage (const juce::String& text) : trigger (text) {}

    void handleMessage (const juce::String& message) override
    {
        CapturingLogger::handleMessage (message);

        if (message.contains (trigger))
            if (auto* t = juce::Thread::getCurrentThread())
                t->signalThreadShouldExit();
    }

    const juce::String trigger;
};

TEST (DatabaseCrawlerThreads, AStoppedSiteExportLeavesTheOldSite)
{
    CrawlerFixture f;
    ASSERT_TRUE (DatabaseCrawler::exportHtmlSite (f.exportRoot, f.holder, nullptr, nullptr));
    f.docs.write ("site/template/header.html", "<html>NEW HEAD\n");
    const auto before = test::listingBelow (f.exportRoot);

    // Stopped once the scripts were staged, and once every page but the
    // last one was ("/broken" is the last page).
    for (const auto* stopAt : { "Create HTML files", "Can't resolve link" })
    {
        SCOPED_TRACE (stopAt);
        StopOnMessage log (stopAt);
        std::atomic<bool> written { true };

        test::FunctionThread worker ([&] { written = DatabaseCrawler::exportHtmlSite (f.exportRoot, f.holder, &log, nullptr); }, false);
        worker.startThread();
        ASSERT_TRUE (test::pumpUntil ([&] { return worker.done.load(); }, 30000)) << "the stopped site export";
        test::pumpFor (20);

        EXPECT_FALSE (written.load());
        EXPECT_TRUE (log.lines.contains ("HTML export stopped: no file written")) << log.lines.joinIntoString ("\n");

        const auto after = test::listingBelow (f.exportRoot);
        EXPECT_TRUE (after == before) << test::hiddenPaths (after).joinIntoString (", ");
    }
}

TEST (DatabaseCrawlerThreads, AStopEndsTheWaitForTheMessageThread)
{
    CrawlerFixture f;
    DatabaseCrawler crawler (f.holder);
    f.holder.addContentProcessor (&crawler);
    CapturingLogger log;
    crawler.attachLogger (&log, false);

    // This thread is the message thread and dispatches nothing meanwhile:
    // the worker's lock for the first resolver cannot be gained.
    test::FunctionThread worker ([&crawler] { crawler.buildContentTree(); }, false);
    worker.startThread();

    EXPECT_FALSE (test::sleepUntil ([&] { return worker.done.load(); }, 200)) << "the worker got past the lock";

    worker.signalThreadShouldExit();
    ASSERT_TRUE (test::sleepUntil ([&] { return worker.done.load(); }, 10000)) << "the stopped worker's end";

    EXPECT_EQ (log.lines, juce::StringArray ("Resolved URLs: 0", "unresolved URLs: 0"));
    test::pumpFor (20);
}

} // namespace
} // namespace vantor
