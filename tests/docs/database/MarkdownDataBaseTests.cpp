// The documentation database over temporary folders: the items a folder of
// pages gives (readmes as folder items, their headlines first), which files
// count as pages, links that lead back up the tree, the cache file in place
// of the generators, link lookups, the keyword index, the flat list's
// snapshot and an abort asked of the building thread.

#include "docs/database/MarkdownDataBase.h"
#include "tests/docs/database/DocumentationFixtures.h"

#include <gtest/gtest.h>

#include <atomic>

namespace vantor
{
namespace
{

using Item = MarkdownDataBase::Item;
using test::page;

juce::String tocTexts (const Item& item)
{
    juce::StringArray texts;

    for (const auto& c : item.children)
        texts.add (c.tocString);

    return texts.joinIntoString (",");
}

// Folder names are lower case: links name their paths in lower case.
//   a/Readme.md     keywords Alpha, index 2, headlines Intro and Setup
//   a/b.md          Beta
//   a/page.MD       Page
//   a/notes.txt     (no page)
//   a/c/Readme.md   Gamma, with "README.MD" and "readme.md" beside it
//   a/c/up          a link to "a"
struct FolderFixture
{
    FolderFixture()
    {
        docs.write ("a/Readme.md", page ({ "Alpha" }, { "summary: The A folder", "index: 2", "colour: #ff00ff00" },
                                         "## Intro\n\nText.\n\n## Setup\n\nMore.\n"));
        docs.write ("a/b.md", page ({ "Beta" }, {}, "## Usage\n\nText.\n"));
        docs.write ("a/page.MD", page ({ "Page" }));
        docs.write ("a/notes.txt", page ({ "Notes" }));
        docs.write ("a/c/Readme.md", page ({ "Gamma" }));
        docs.write ("a/c/README.MD", page ({ "Upper" }));
        docs.write ("a/c/readme.md", page ({ "Lower" }));
        docs.root.getChildFile ("a").createSymbolicLink (docs.root.getChildFile ("a/c/up"), true);

        db.setRootDirectory (docs.root);
        db.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (docs.root.getChildFile ("a"), juce::Colour (0xff0000ff)));
    }

    test::TemporaryDocs docs;
    MarkdownDataBase db;
};

TEST (MarkdownDataBase, AFolderGivesItsReadmeHeadlinesFirstThenItsPagesAndFolders)
{
    FolderFixture f;
    f.db.build (false);

    ASSERT_EQ (f.db.rootItem.children.size(), 1u);
    EXPECT_EQ (f.db.rootItem.url.toString (MarkdownLink::UrlWithAnchor), "/");

    const auto& alpha = f.db.rootItem.children[0];
    EXPECT_EQ (alpha.tocString, "Alpha");
    EXPECT_EQ (alpha.description, "The A folder");
    EXPECT_EQ (alpha.index, 2);
    EXPECT_EQ (alpha.url.getType(), MarkdownLink::Folder);
    EXPECT_EQ (alpha.url.toString (MarkdownLink::UrlWithAnchor), "/a");
    EXPECT_EQ (alpha.url.getRoot(), f.docs.root);
    EXPECT_EQ (alpha.getWeight(), 90);

    // The readme's colour is the folder's and goes down to what has none
    // (the generator's own colour is the page items').
    EXPECT_EQ (alpha.colour, juce::Colour (0xff00ff00));

    EXPECT_EQ (tocTexts (alpha), "Intro,Setup,Beta,Gamma,Page");

    for (int i : { 0, 1 })
    {
        const auto& headline = alpha.children[(size_t) i];
        EXPECT_EQ (headline.index, 0);
        EXPECT_EQ (headline.url.toString (MarkdownLink::UrlWithAnchor), i == 0 ? "/a#intro" : "/a#setup");
        EXPECT_EQ (headline.url.getType(), MarkdownLink::Folder);
        EXPECT_EQ (headline.getWeight(), 80);
    }

    const auto& beta = alpha.children[2];
    EXPECT_EQ (beta.url.toString (MarkdownLink::UrlWithAnchor), "/a/b");
    EXPECT_EQ (beta.url.getType(), MarkdownLink::File);
    EXPECT_EQ (beta.colour, juce::Colour (0xff0000ff));
    EXPECT_EQ (tocTexts (beta), "Usage");
    EXPECT_EQ (beta.children[0].url.toString (MarkdownLink::UrlWithAnchor), "/a/b#usage");
    EXPECT_EQ (beta.children[0].getWeight(), 70);

    // The folder with three readme spellings: only its own item, and the
    // link back up to "a" ends there.
    const auto& gamma = alpha.children[3];
    EXPECT_EQ (gamma.url.toString (MarkdownLink::UrlWithAnchor), "/a/c");
    EXPECT_EQ (gamma.colour, juce::Colour (0xff00ff00));
    EXPECT_TRUE (gamma.children.empty()) << tocTexts (gamma);

    // "page.MD" is a page, "notes.txt" is not.
    EXPECT_EQ (alpha.children[4].tocString, "Page");
}

TEST (MarkdownDataBase, TheCacheFileGivesExactlyTheStoredTreeAndAFolderInItsPlaceFallsBack)
{
    FolderFixture f;

    Item stored;
    stored.url = MarkdownLink::fromTextWithoutRoot ("/stored-root");

    for (auto [toc, index] : { std::pair { "Late", 5 }, std::pair { "Early", 1 } })
    {
        Item i;
        i.tocString = toc;
        i.index = index;
        stored.addChild (i);
    }

    const auto cache = f.docs.root.getChildFile ("content.dat");
    ASSERT_TRUE (test::writeCacheFile (cache, stored.createValueTree()));

    f.db.build (true);
    EXPECT_EQ (f.db.rootItem.url.toString (MarkdownLink::UrlWithAnchor), "/stored-root");
    EXPECT_EQ (tocTexts (f.db.rootItem), "Late,Early");

    // Without the cache, and with a folder in the cache's place, the
    // generators build the tree.
    f.db.build (false);
    EXPECT_EQ (tocTexts (f.db.rootItem), "Alpha");

    cache.deleteFile();
    cache.createDirectory();
    f.db.build (true);
    EXPECT_EQ (tocTexts (f.db.rootItem), "Alpha");

    // Nothing usable and no generators: a root without children.
    f.db.clearItemGenerators();
    f.db.build (true);
    EXPECT_TRUE (f.db.rootItem.children.empty());
    EXPECT_EQ (f.db.rootItem.url.toString (MarkdownLink::UrlWithAnchor), "/");
}

TEST (MarkdownDataBase, FindLinkGivesTheItemsLinkForAPageTextAndTheTextsOwnLinkOtherwise)
{
    FolderFixture f;
    f.db.build (false);

    const struct
    {
        const char* text;
        const char* url;
        int type;
        bool rooted;
    } cases[] = {
        { "a/b", "/a/b", MarkdownLink::File, true },
        { "/a#setup", "/a#setup", MarkdownLink::Folder, true },
        { "a/b#usage", "/a/b#usage", MarkdownLink::File, true },
        { "a/missing", "/a/missing", MarkdownLink::FileOrFolder, false },
        { "https://example.org/a", "https://example.org/a", MarkdownLink::Web, false },
        { "#setup", "#setup", MarkdownLink::Anchor, false },
    };

    for (const auto& c : cases)
    {
        const auto link = f.db.findLink (c.text);
        EXPECT_EQ (link.toString (MarkdownLink::UrlWithAnchor), c.url) << c.text;
        EXPECT_EQ (link.getType(), c.type) << c.text;
        EXPECT_EQ (link.getRoot() == f.docs.root, c.rooted) << c.text;
    }
}

TEST (MarkdownDataBase, KeywordIndexNamesScriptingApiMethodsAsCalls)
{
    test::TemporaryDocs docs;
    docs.write ("scripting/scripting-api/array.md", page ({ "Array" }, {}, "## push\n\nAdds.\n"));
    docs.write ("other/list.md", page ({ "Array" }, {}, "## push\n\nAdds.\n"));
    docs.write ("other/Readme.md", page ({ "Other" }));

    MarkdownDataBase db;
    db.setRootDirectory (docs.root);
    db.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (docs.root.getChildFile ("scripting"), juce::Colour (0xffaa0000)));
    db.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (docs.root.getChildFile ("other"), juce::Colour (0xff00bb00)));
    db.build (false);

    const auto index = db.createKeywordIndex();
    ASSERT_TRUE (index.isArray());

    juce::StringArray keys;

    for (const auto& e : *index.getArray())
        keys.add (e["key"].toString());

    // "Other" names its page "Array"; the folders without a title give no
    // entries of their own.
    EXPECT_EQ (keys.joinIntoString ("|"), "Array.push()|Other: Array|Array: push");

    const auto api = (*index.getArray())[0];
    EXPECT_EQ (api["url"].toString(), "scripting/scripting-api/array.html#push");
    EXPECT_EQ ((int) api["weight"], 60);
    EXPECT_EQ (api["color"].toString(), "#AA0000");

    juce::StringArray names;

    for (const auto& p : api.getDynamicObject()->getProperties())
        names.add (p.name.toString());

    EXPECT_EQ (names.joinIntoString (","), "key,url,weight,color");
}

TEST (MarkdownDataBase, TheFlatListIsASnapshotInPreOrder)
{
    FolderFixture f;
    f.db.build (false);

    const auto& first = f.db.getAllItems();
    ASSERT_EQ (first.size(), 8u); // root, Alpha, Intro, Setup, Beta, Usage, Gamma, Page
    EXPECT_EQ (first[0].url.toString (MarkdownLink::UrlWithAnchor), "/");
    EXPECT_EQ (first[1].tocString, "Alpha");
    EXPECT_EQ (first[4].tocString, "Beta");
    EXPECT_EQ (first[5].tocString, "Usage");
    EXPECT_EQ (first[4].getWeight(), 80);

    // Each entry holds its own fields only: its subtree follows it.
    for (const auto& entry : first)
        EXPECT_TRUE (entry.children.empty()) << entry.tocString;

    f.db.rootItem.addChild (Item());
    EXPECT_EQ (f.db.getAllItems().size(), 8u);
    EXPECT_EQ (&f.db.getAllItems(), &first);

    f.db.clearFlatList();
    EXPECT_EQ (f.db.getAllItems().size(), 9u);
}

TEST (MarkdownDataBase, AStartFolderThatDoesNotExistGivesOnePageItem)
{
    test::TemporaryDocs docs;
    MarkdownDataBase db;
    db.setRootDirectory (docs.root);
    db.addItemGenerator (new MarkdownDataBase::DirectoryItemGenerator (docs.root.getChildFile ("missing"), {}));
    db.build (false);

    ASSERT_EQ (db.rootItem.children.size(), 1u);
    const auto& item = db.rootItem.children[0];
    EXPECT_TRUE (item.tocString.isEmpty());
    EXPECT_TRUE (item.children.empty());
    EXPECT_EQ (item.url.getType(), MarkdownLink::Folder); // the root's, through addChild
}

// Generators that count their calls; the second asks its thread to stop.
struct StoppingGenerator : public MarkdownDataBase::ItemGeneratorBase
{
    StoppingGenerator (int i, bool stop, std::atomic<int>& n) : ItemGeneratorBase ({}), index (i), stops (stop), calls (n) {}

    Item createRootItem (MarkdownDataBase&) override
    {
        ++calls;

        if (auto* thread = juce::Thread::getCurrentThread(); stops && thread != nullptr)
            thread->signalThreadShouldExit();

        Item i;
        i.tocString = "Item " + juce::String (index);
        i.index = index;
        return i;
    }

    const int index;
    const bool stops;
    std::atomic<int>& calls;
};

TEST (MarkdownDataBaseThreads, AnAbortOnTheBuildingWorkerKeepsTheItemsMadeSoFarSorted)
{
    std::atomic<int> calls { 0 };
    MarkdownDataBase db;
    std::atomic<double> progress { -1.0 };
    db.progress = &progress;
    db.addItemGenerator (new StoppingGenerator (5, false, calls));
    db.addItemGenerator (new StoppingGenerator (1, true, calls));
    db.addItemGenerator (new StoppingGenerator (3, false, calls));

    std::atomic<bool> built { false };
    struct Builder : public juce::Thread
    {
        Builder (MarkdownDataBase& d, std::atomic<bool>& b) : Thread ("database build"), db (d), built (b) {}
        void run() override { db.build (false); built = true; }
        MarkdownDataBase& db;
        std::atomic<bool>& built;
    } builder (db, built);

    builder.startThread();
    ASSERT_TRUE (builder.waitForThreadToExit (30000)) << "waited 30 s for the build on the worker to end";
    ASSERT_TRUE (built.load());

    EXPECT_EQ (calls.load(), 2);
    EXPECT_EQ (tocTexts (db.rootItem), "Item 1,Item 5");
    EXPECT_DOUBLE_EQ (progress.load(), 2.0 / 3.0);

    // On the message thread nothing aborts.
    calls = 0;
    db.build (false);
    EXPECT_EQ (calls.load(), 3);
    EXPECT_EQ (tocTexts (db.rootItem), "Item 1,Item 3,Item 5");
}

} // namespace
} // namespace vantor
