// The product's documentation holder: always the cached documentation of
// the application-data folder (also with the source mode asked for), the
// processors' resolvers and providers in priority order, a damaged cache
// file read as an empty database, and the main controller's holder made
// once and rebuilt once.

#include "docs/database/ProjectDocDatabaseHolder.h"

#include "core/files/FrontendHandler.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/docs/database/HolderFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

using test::CountingProcessor;

juce::File documentationFolder()
{
    return FrontendHandler::getAppDataDirectory().getChildFile ("Documentation");
}

// The Documentation folder of the test home, removed again at the end.
struct CachedDocumentation
{
    CachedDocumentation()
    {
        folder = documentationFolder();
        folder.deleteRecursively();
        folder.createDirectory();
    }

    ~CachedDocumentation() { folder.deleteRecursively(); }

    void writePages() const
    {
        ASSERT_TRUE (test::writeCacheFile (folder.getChildFile ("content.dat"),
                                           test::cacheItem ("/", MarkdownLink::Folder, "Corvane", "# Home\n",
                                                            { test::cacheItem ("/intro", MarkdownLink::File, "Introduction", "# Intro\n"),
                                                              test::cacheItem ("/sound", MarkdownLink::File, "Sound", "# Sound\n") })));
    }

    juce::File folder;
};

juce::StringArray idsOf (const juce::OwnedArray<MarkdownParser::LinkResolver>& list)
{
    juce::StringArray ids;

    for (auto* r : list)
        ids.add (r->getId().toString());

    return ids;
}

juce::StringArray titles (MarkdownDatabaseHolder& h)
{
    juce::StringArray result;

    for (const auto& item : h.getDatabase().getAllItems())
        if (item.tocString.isNotEmpty())
            result.add (item.tocString);

    return result;
}

TEST (ProjectDocDatabaseHolder, ReadsTheCachedDocumentationOfTheAppDataFolder)
{
    CachedDocumentation docs;
    docs.writePages();

    ProjectDocDatabaseHolder holder (nullptr);

    EXPECT_EQ (holder.getCacheFolder(), docs.folder);
    EXPECT_EQ (holder.getSourceFolder(), docs.folder);
    EXPECT_TRUE (holder.getForceCachedData());
    EXPECT_TRUE (holder.getDocumentationUrl().isEmpty());

    // Asking for the sources changes nothing: there are no generators and
    // the cache stays the database's origin.
    holder.setForceCachedData (false);
    EXPECT_TRUE (holder.shouldUseCache());

    holder.rebuildDatabase();

    EXPECT_EQ (holder.getDatabaseRootDirectory(), docs.folder);
    EXPECT_FALSE (holder.cachedContentMissing);
    EXPECT_EQ (titles (holder), juce::StringArray ({ "Corvane", "Introduction", "Sound" }));
}

TEST (ProjectDocDatabaseHolder, SetsEveryProcessorUpWithTheCachedResolverAndProvider)
{
    CachedDocumentation docs;
    docs.writePages();

    ProjectDocDatabaseHolder holder (nullptr);
    CountingProcessor processor (holder);
    holder.addContentProcessor (&processor);

    // Highest priority first, as the parsers keep them.
    EXPECT_EQ (idsOf (processor.linkResolvers), juce::StringArray ({ "CompressedDatabaseResolver", "DefaultLinkResolver" }));
    ASSERT_EQ (processor.imageProviders.size(), 1);
    EXPECT_EQ (processor.imageProviders[0]->getId().toString(), "DatabaseImageProvider");

    auto* resolver = dynamic_cast<DatabaseCrawler::Resolver*> (processor.linkResolvers[0]);
    ASSERT_NE (resolver, nullptr);
    EXPECT_EQ (resolver->root, docs.folder);
    EXPECT_EQ (resolver->resolveURL (MarkdownLink (docs.folder, "/sound")), "# Sound\n");

    // A rebuild gives the processor a fresh set, not a second one.
    holder.rebuildDatabase();
    EXPECT_EQ (processor.updated, 1);
    EXPECT_EQ (idsOf (processor.linkResolvers), juce::StringArray ({ "CompressedDatabaseResolver", "DefaultLinkResolver" }));
    EXPECT_EQ (processor.imageProviders.size(), 1);

    holder.removeContentProcessor (&processor);
}

TEST (ProjectDocDatabaseHolder, DamagedOrMissingCacheGivesAnEmptyDatabase)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> write;
        bool missing;
    };

    const Case cases[] = {
        { "no content.dat", [] (const juce::File&) {}, true },
        { "random bytes", [] (const juce::File& f) { f.getChildFile ("content.dat").replaceWithText ("not a compressed tree at all"); }, false },
        { "empty file", [] (const juce::File& f) { f.getChildFile ("content.dat").create(); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CachedDocumentation docs;
        c.write (docs.folder);

        ProjectDocDatabaseHolder holder (nullptr);
        CountingProcessor processor (holder);
        holder.addContentProcessor (&processor);
        holder.rebuildDatabase();

        EXPECT_EQ (holder.cachedContentMissing, c.missing);
        EXPECT_TRUE (titles (holder).isEmpty());
        EXPECT_TRUE (holder.getDatabase().rootItem.children.empty());

        auto* resolver = dynamic_cast<DatabaseCrawler::Resolver*> (processor.linkResolvers[0]);
        ASSERT_NE (resolver, nullptr);
        EXPECT_TRUE (resolver->resolveURL (MarkdownLink (docs.folder, "/")).isEmpty());

        holder.removeContentProcessor (&processor);
    }
}

TEST (ProjectDocDatabaseHolder, TheControllerMakesItOnceAndRebuildsItOnce)
{
    CachedDocumentation docs;
    docs.writePages();

    test::TreeTestController mc;
    auto& holder = mc.getProjectDocHolder();

    EXPECT_EQ (holder.getMainController(), &mc);
    EXPECT_EQ (holder.getDatabaseRootDirectory(), docs.folder);
    EXPECT_EQ (titles (holder).size(), 3);

    // Later cache files are not read by a second request: it is the same
    // holder with the database of its first rebuild.
    docs.folder.getChildFile ("content.dat").deleteFile();
    EXPECT_EQ (&mc.getProjectDocHolder(), &holder);
    EXPECT_EQ (titles (holder).size(), 3);
}

} // namespace
} // namespace vantor
