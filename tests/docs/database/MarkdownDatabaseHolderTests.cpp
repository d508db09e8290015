// The documentation holder: cache or sources, what a rebuild tells its
// processors and listeners and in which order, progress, stop requests on a
// worker, registrations that outlive their objects, and the rebuild on a
// worker that hands its database to the message thread.

#include "tests/docs/database/HolderFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

using test::CountingListener;
using test::CountingProcessor;
using test::FolderHolder;

// Gives each test its own pair of cache and source folders, both empty until fill() is called, so
// a test can start without a cache file and add it later. The page titles differ ("Cached" and
// "Source"), so one title in the built database tells which folder it came from. Tests declare it
// ahead of the holder, so the holder is destroyed first.
struct HolderFolders
{
    HolderFolders()
    {
        cache = docs.folder ("cache");
        source = docs.folder ("source");
    }

    // content.dat with one page, and one source page.
    void fill() const
    {
        // ASSERT_TRUE returns from fill() alone: after a failed write the source page is not
        // written either, and the calling test still goes on.
        ASSERT_TRUE (test::writeCacheFile (cache.getChildFile ("content.dat"),
                                           test::cacheItem ("/", MarkdownLink::Folder, "",
                                                            {}, { test::cacheItem ("/cached-page", MarkdownLink::File, "Cached") })));
        docs.write ("source/source-page.md", test::page ({ "Source" }, {}, "Text\n"));
    }

    // Every title of the database in place.
    static juce::StringArray titles (MarkdownDatabaseHolder& h)
    {
        juce::StringArray result;

        // The root made by fill() has an empty title, and so has any folder without one. They are
        // skipped, so a test can compare the whole list with the page titles it expects.
        for (const auto& item : h.getDatabase().getAllItems())
            if (item.tocString.isNotEmpty())
                result.add (item.tocString);

        return result;
    }

    test::TemporaryDocs docs;
    juce::File cache, source;
};

TEST (MarkdownDatabaseHolder, ChoosesTheCacheOrTheSources)
{
    struct Case
    {
        const char* name;
        bool force;
        bool sourcePresent;
        bool expectCache;
    };

    // Force wins even with sources at hand, and without force the cache is only the fallback for a
    // missing source folder. Sources are used in the last case alone.
    const Case cases[] = {
        { "forced, sources present", true, true, true },
        { "not forced, sources missing", false, false, true },
        { "not forced, sources present", false, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HolderFolders folders;
        folders.fill();

        // "gone" is never created, so this path names a folder that doesn't exist. The source
        // folder itself is there in every case.
        FolderHolder holder (folders.cache, c.sourcePresent ? folders.source : folders.source.getChildFile ("gone"));

        holder.setForceCachedData (c.force);
        holder.rebuildDatabase();

        EXPECT_EQ (holder.shouldUseCache(), c.expectCache);
        EXPECT_EQ (holder.getDatabaseRootDirectory(), c.expectCache ? folders.cache : folders.source);
        const auto found = HolderFolders::titles (holder);
        EXPECT_TRUE (found.contains (c.expectCache ? "Cached" : "Source")) << found.joinIntoString (", ");
        // The other title must be absent too: a database holding both pages would pass the check
        // above.
        EXPECT_FALSE (found.contains (c.expectCache ? "Source" : "Cached"));
        EXPECT_FALSE (holder.cachedContentMissing);
    }
}

TEST (MarkdownDatabaseHolder, MissingCacheFileIsReportedAndListenersAreStillTold)
{
    HolderFolders folders;
    // A new holder starts out forced to the cache, so the existing source folder doesn't stand in
    // for the missing content.dat.
    FolderHolder holder (folders.cache, folders.source);
    CountingListener listener;
    holder.addDatabaseListener (&listener);
    // The same listener added twice stays one entry: the rebuild below tells it once, and a single
    // removal at the end is enough to silence it.
    holder.addDatabaseListener (&listener);

    holder.rebuildDatabase();

    EXPECT_TRUE (holder.cachedContentMissing);
    EXPECT_TRUE (holder.getDatabase().rootItem.children.empty());
    EXPECT_EQ (listener.rebuilt, 1);

    // The next rebuild with the file in place clears the flag.
    folders.fill();
    holder.rebuildDatabase();
    EXPECT_FALSE (holder.cachedContentMissing);
    EXPECT_EQ (listener.rebuilt, 2);

    holder.removeDatabaseListener (&listener);
    // The cache file is still in place here, so this rebuild succeeds and the unchanged count
    // comes from the removal alone.
    holder.rebuildDatabase();
    EXPECT_EQ (listener.rebuilt, 2);
}

TEST (MarkdownDatabaseHolder, ForcingTheCurrentValueDoesNotRebuild)
{
    HolderFolders folders;
    FolderHolder holder (folders.cache, folders.source);

    // True is already the value of a new holder, so nothing is built. The change to false below
    // rebuilds by itself, without a call to rebuildDatabase().
    holder.setForceCachedData (true);
    EXPECT_EQ (holder.generatorRounds, 0);

    holder.setForceCachedData (false);
    EXPECT_EQ (holder.generatorRounds, 1);

    holder.setForceCachedData (false);
    EXPECT_EQ (holder.generatorRounds, 1);
}

TEST (MarkdownDatabaseHolder, ProcessorsAreSetUpPerEntryWithProgressSteps)
{
    HolderFolders folders;
    folders.fill();
    FolderHolder holder (folders.cache, folders.source);
    // Starts at -1, a value no rebuild writes, so the checks below can't pass on an untouched
    // variable.
    std::atomic<double> progress { -1.0 };
    holder.progress = &progress;

    // Without processors the rebuild ends at 0.5.
    holder.rebuildDatabase();
    // Read while the generators are being registered: the rebuild has to reset the progress before
    // that, not when the build ends.
    EXPECT_EQ (holder.progressAtGenerators, 0.0);
    EXPECT_EQ (progress.load(), 0.5);

    CountingProcessor processor (holder);
    holder.addContentProcessor (&processor);
    holder.addContentProcessor (&processor);
    // Adding a processor sets it up at once, and a second entry for the same one is kept, unlike a
    // listener's. Hence two setups before any further rebuild.
    EXPECT_EQ (holder.setups, 2);

    // Registration cleared what the first setup gave: one set each time.
    EXPECT_EQ (processor.linkResolvers.size(), 1);

    // Leaves only the setups of the next rebuild in the list, without those made by adding.
    holder.progressAtSetup.clear();
    holder.rebuildDatabase();

    EXPECT_EQ (holder.setups, 4);
    // Both calls come from the rebuild, one for each entry. Adding sets the resolvers up but
    // doesn't call resolversUpdated(), or this would be 4.
    EXPECT_EQ (processor.updated, 2);
    EXPECT_EQ (processor.rebuilt, 1); // one listener entry
    // The build takes the first half and the setups share the second: with two entries, 0.5 + 0.5
    // * 1/2 = 0.75, then 0.5 + 0.5 * 2/2 = 1.0.
    EXPECT_EQ (holder.progressAtSetup, (std::vector<double> { 0.75, 1.0 }));
    EXPECT_EQ (progress.load(), 1.0);
    EXPECT_EQ (processor.linkResolvers.size(), 1);

    // One removal takes out both entries: had one stayed, the rebuild below would raise the setups
    // to 5.
    holder.removeContentProcessor (&processor);
    holder.rebuildDatabase();
    EXPECT_EQ (holder.setups, 4);
}

TEST (MarkdownDatabaseHolder, DestroyedProcessorsAndListenersAreSkipped)
{
    HolderFolders folders;
    folders.fill();
    FolderHolder holder (folders.cache, folders.source);

    // Held by pointer so that they can end before the holder does, without being removed from it
    // first.
    auto gone = std::make_unique<CountingProcessor> (holder);
    auto goneListener = std::make_unique<CountingListener>();
    CountingProcessor kept (holder);
    CountingListener keptListener;

    holder.addContentProcessor (gone.get());
    // Added after the one that will be gone, so its count shows that the rebuild goes on past a
    // dead entry instead of stopping there.
    holder.addContentProcessor (&kept);
    holder.addDatabaseListener (goneListener.get());
    holder.addDatabaseListener (&keptListener);

    gone.reset();
    goneListener.reset();

    holder.rebuildDatabase();

    EXPECT_EQ (kept.updated, 1);
    EXPECT_EQ (kept.rebuilt, 1);
    EXPECT_EQ (keptListener.rebuilt, 1);
}

TEST (MarkdownDatabaseHolder, CallbacksThatChangeTheListsOrDestroyTheHolder)
{
    HolderFolders folders;
    folders.fill();
    auto holder = std::make_unique<FolderHolder> (folders.cache, folders.source);

    // Takes itself out of the list while it is told.
    struct Leaving : public CountingProcessor
    {
        using CountingProcessor::CountingProcessor;

        void resolversUpdated() override
        {
            // Counts first, then leaves. The removal shortens the list in the middle of the
            // rebuild's walk over it: a plain index would then step over the entry that moved up.
            CountingProcessor::resolversUpdated();
            holder.removeContentProcessor (this);
        }
    };

    Leaving leaving (*holder);
    CountingProcessor next (*holder);
    holder->addContentProcessor (&leaving);
    holder->addContentProcessor (&next);

    holder->rebuildDatabase();
    EXPECT_EQ (leaving.updated, 1);
    EXPECT_EQ (next.updated, 1) << "the processor after one that left was not set up";

    holder->rebuildDatabase();
    EXPECT_EQ (leaving.updated, 1);
    EXPECT_EQ (next.updated, 2);

    // With both processors out of the content list, the last rebuild is about the listeners.
    holder->removeContentProcessor (&next);

    // A listener that destroys the holder ends the round.
    struct Destroying : public MarkdownDatabaseHolder::DatabaseListener
    {
        // Refers to the test's own unique_ptr, so resetting it destroys the holder while its
        // rebuildDatabase() is still running further up the stack.
        explicit Destroying (std::unique_ptr<FolderHolder>& h) : owner (h) {}
        void databaseRebuilt() override { owner.reset(); }
        std::unique_ptr<FolderHolder>& owner;
    };

    Destroying destroying (holder);
    CountingListener after;
    holder->addDatabaseListener (&destroying);
    // Must come after the destroying listener: it is the entry the round would reach next.
    holder->addDatabaseListener (&after);

    // From the reset on, the rebuild may not touch a member of the holder, its listener list
    // included. Afterwards the test may use only the pointer, which is null.
    holder->rebuildDatabase();
    EXPECT_EQ (holder, nullptr);
    EXPECT_EQ (after.rebuilt, 0) << "a listener was told after its holder went";

    // The two processors outlive the holder they listened to: their ends
    // leave it alone.
}

TEST (MarkdownDatabaseHolder, FindLinkAnswersAsTheDatabaseWalk)
{
    HolderFolders folders;
    using test::cacheItem;

    // "/dup" twice: the first in pre-order (a folder, below "/a") wins.
    ASSERT_TRUE (test::writeCacheFile (folders.cache.getChildFile ("content.dat"),
                                       cacheItem ("/", MarkdownLink::Folder, "", {}, {
                                           cacheItem ("/a", MarkdownLink::File, "A", {}, {
                                               cacheItem ("/dup", MarkdownLink::Folder, "Dup folder"),
                                               cacheItem ("/a#part", MarkdownLink::File, "Part") }),
                                           cacheItem ("/dup", MarkdownLink::File, "Dup page") })));

    FolderHolder holder (folders.cache, folders.source);
    holder.rebuildDatabase();

    // Covers a page, the doubled url, an anchor with an item and one without, an unknown page, a
    // web link and the root. Hits and misses alike have to agree in url, type and root folder.
    for (const auto* text : { "/a", "/dup", "/a#part", "/a#other", "/missing", "https://example.org/x", "/" })
    {
        SCOPED_TRACE (text);
        const auto walked = holder.getDatabase().findLink (text);
        const auto indexed = holder.findLink (text);
        EXPECT_EQ (indexed.toString (MarkdownLink::UrlWithAnchor), walked.toString (MarkdownLink::UrlWithAnchor));
        EXPECT_EQ (indexed.getType(), walked.getType());
        EXPECT_EQ (indexed.getRoot(), walked.getRoot());
    }

    // Fixed answers, since the comparison above would also pass if both lookups were wrong in the
    // same way. A lookup in which the last "/dup" wins would give File here.
    EXPECT_EQ (holder.findLink ("/dup").getType(), MarkdownLink::Folder);
    EXPECT_EQ (holder.findLink ("/a#part").getType(), MarkdownLink::File);
}

TEST (MarkdownDatabaseHolder, AnOlderRebuildNeverReplacesANewerOne)
{
    HolderFolders folders;
    folders.fill();
    FolderHolder holder (folders.cache, folders.source);
    CountingListener listener;
    holder.addDatabaseListener (&listener);

    // The worker's database is built and its swap posted...
    test::FunctionThread worker ([&holder] { holder.rebuildDatabase(); }, false);
    worker.startThread();
    // waitFor doesn't run the message loop, so the worker's swap stays queued while the test goes
    // on.
    ASSERT_TRUE (test::waitFor ([&] { return worker.done.load(); })) << "the rebuild on the worker";

    // ...when the cache changes and the message thread rebuilds at once.
    ASSERT_TRUE (test::writeCacheFile (folders.cache.getChildFile ("content.dat"),
                                       test::cacheItem ("/", MarkdownLink::Folder, "", {},
                                                        { test::cacheItem ("/newer", MarkdownLink::File, "Newer") })));
    holder.rebuildDatabase();
    EXPECT_EQ (HolderFolders::titles (holder), juce::StringArray ("Newer"));
    // On the message thread the rebuild is in place, and its listeners told, before the call
    // returns.
    EXPECT_EQ (listener.rebuilt, 1);

    // Now the worker's swap is delivered. It holds the "Cached" page read before the file changed,
    // and has to be dropped without telling the listener again.
    test::pumpFor (50);
    EXPECT_EQ (HolderFolders::titles (holder), juce::StringArray ("Newer")) << "the older swap replaced the newer database";
    EXPECT_EQ (listener.rebuilt, 1);
}

TEST (MarkdownDatabaseHolder, AWorkerAskedToStopEndsAfterChoosingTheRootFolder)
{
    HolderFolders folders;
    folders.fill();
    FolderHolder holder (folders.cache, folders.source);
    CountingProcessor processor (holder);
    CountingListener listener;
    holder.addContentProcessor (&processor);
    holder.addDatabaseListener (&listener);
    // Adding the processor has already set it up, so the check below compares with this count and
    // not with zero.
    const auto setupsBefore = holder.setups;

    test::FunctionThread worker ([&holder] { holder.rebuildDatabase(); }, true);
    worker.startThread();
    ASSERT_TRUE (test::waitFor ([&] { return worker.done.load(); })) << "the rebuild on the stopped worker";

    // Gives a wrongly posted swap the time to arrive: without running the message loop, the checks
    // below would pass even if one were waiting.
    test::pumpFor (50);

    EXPECT_EQ (holder.generatorRounds, 0);
    EXPECT_TRUE (holder.getDatabase().rootItem.children.empty());
    // Invalid is the type of a root that was never built. A finished build gives the root the url
    // "/" even when it finds no content, so this tells an abandoned rebuild from an empty one.
    EXPECT_EQ (holder.getDatabase().rootItem.url.getType(), MarkdownLink::Invalid);
    EXPECT_EQ (holder.setups, setupsBefore);
    EXPECT_EQ (processor.updated, 0);
    EXPECT_EQ (processor.rebuilt, 0);
    EXPECT_EQ (listener.rebuilt, 0);
}

TEST (MarkdownDatabaseHolder, AWorkerRebuildReachesViewsOnTheMessageThread)
{
    HolderFolders folders;
    folders.fill();
    auto holder = std::make_unique<FolderHolder> (folders.cache, folders.source);

    struct ThreadCheckingListener : public MarkdownDatabaseHolder::DatabaseListener
    {
        void databaseRebuilt() override
        {
            // Plain fields are enough: the test's body runs on the message thread as well, so
            // writes and reads share one thread as long as the holder keeps its rule.
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            ++rebuilt;
        }

        bool onMessageThread = false;
        int rebuilt = 0;
    };

    ThreadCheckingListener listener;
    holder->addDatabaseListener (&listener);

    {
        // The lambda refers to the unique_ptr itself, so the holder may only be reset once the
        // worker is done, as both blocks wait for.
        test::FunctionThread worker ([&holder] { holder->rebuildDatabase(); }, false);
        worker.startThread();
        ASSERT_TRUE (test::waitFor ([&] { return worker.done.load(); })) << "the rebuild on the worker";

        // Built, not yet in place: the views still see the old database.
        EXPECT_TRUE (holder->getDatabase().rootItem.children.empty());
        EXPECT_EQ (listener.rebuilt, 0);

        // Unlike waitFor, this runs the message loop, which lets the posted swap through. It gives
        // up after 10 seconds.
        ASSERT_TRUE (test::pumpUntil ([&] { return listener.rebuilt == 1; }, 10000)) << "the posted swap";
        EXPECT_TRUE (listener.onMessageThread);
        EXPECT_EQ (HolderFolders::titles (*holder), juce::StringArray ("Cached"));
    }

    // A holder destroyed while its swap is posted: the job finds nothing.
    {
        test::FunctionThread worker ([&holder] { holder->rebuildDatabase(); }, false);
        worker.startThread();
        ASSERT_TRUE (test::waitFor ([&] { return worker.done.load(); })) << "the second rebuild on the worker";
    }

    // No messages have run since the second rebuild, so its swap is still queued when the holder
    // goes. Delivered by the pump below, it must neither reach the destroyed holder nor tell the
    // listener, whose count stays at 1.
    holder.reset();
    test::pumpFor (50);
    EXPECT_EQ (listener.rebuilt, 1);
}

} // namespace
} // namespace vantor
