// The documentation browser's contents tree: the entries it makes of the
// database (titles only, one top-level entry shown open, always-open
// entries that keep their children), following the page and its scrolling,
// a page shown before the tree exists, a rebuild on a worker, the return
// key, the widths it asks for, and the preview's layout around the tree
// and the top bar.

#include "tests/docs/display/PreviewTestDatabase.h"
#include "tests/docs/database/HolderFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "tests/ui/support/PeerEvents.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

using test::docItem;
using test::docRoot;
using Tree = MarkdownPreview::MarkdownDatabaseTreeview;

MarkdownPreview::Topbar::SearchResults& searchFor (MarkdownPreview& preview, const juce::String& text)
{
    preview.getTopbar().openSearchResults();
    auto& results = *preview.getSearchResults();
    results.setSearchText (text);
    results.timerCallback();
    return results;
}

bool treeBuilt (MarkdownPreview& p)
{
    return test::pumpUntil ([&p] { return p.getContentsTree().rootEntry != nullptr; }, 10000);
}

juce::String pageWithParts()
{
    juce::String text ("# A\n\nThe start.\n\n## Part one\n\n");

    for (int i = 0; i < 30; ++i)
        text << "A paragraph of the first part, number " << i << ".\n\n";

    text << "## Part two\n\n";

    for (int i = 0; i < 30; ++i)
        text << "A paragraph of the second part, number " << i << ".\n\n";

    return text;
}

MarkdownLink pageLink (const juce::String& url)
{
    return MarkdownLink (juce::File(), url);
}

TEST (MarkdownPreviewTree, EntriesMirrorTheDatabase)
{
    // A single top-level item shows open; an untitled item has no entry and
    // neither have its children.
    {
        test::PageTableHolder holder;
        holder.setRoot (docRoot ({ docItem ("/guide", "Guide", MarkdownLink::Folder,
                                            { docItem ("/guide/one", "One"), docItem ("/guide/hidden", "", MarkdownLink::Folder,
                                                                                      { docItem ("/guide/hidden/two", "Two") }),
                                              docItem ("/guide/three", "Three") }) }));

        MarkdownPreview preview (holder);
        preview.setSize (900, 600);
        ASSERT_TRUE (treeBuilt (preview)) << "the posted tree build";

        auto& root = *preview.getContentsTree().rootEntry;
        EXPECT_EQ (test::shownEntries (root), "Guide[One,Three]");
        EXPECT_EQ (test::entryTitled (root, "Two"), nullptr);
        EXPECT_FALSE (preview.getContentsTree().tree.isRootItemVisible());
    }

    // Several top-level items stay closed; an always-open one opens at once
    // and keeps its children when it is closed, another drops them.
    {
        test::PageTableHolder holder;
        auto open = docItem ("/open", "Open", MarkdownLink::Folder, { docItem ("/open/x", "X") });
        open.alwaysOpen = true;
        holder.setRoot (docRoot ({ docItem ("/closed", "Closed", MarkdownLink::Folder, { docItem ("/closed/y", "Y") }), open }));

        MarkdownPreview preview (holder);
        preview.setSize (900, 600);
        ASSERT_TRUE (treeBuilt (preview)) << "the posted tree build";

        auto& root = *preview.getContentsTree().rootEntry;
        EXPECT_EQ (test::shownEntries (root), "Closed,Open[X]");

        test::entryTitled (root, "Open")->setOpen (false);
        EXPECT_EQ (test::shownEntries (root), "Closed,Open[X]");

        auto* closed = test::entryTitled (root, "Closed");
        closed->setOpen (true);
        EXPECT_EQ (test::shownEntries (root), "Closed[Y],Open[X]");
        closed->setOpen (false);
        EXPECT_EQ (test::shownEntries (root), "Closed,Open[X]");

        EXPECT_EQ (closed->getItemHeight(), 26);
        EXPECT_TRUE (closed->mightContainSubItems());
        EXPECT_FALSE (test::entryTitled (root, "X")->mightContainSubItems());
        EXPECT_EQ (closed->getUniqueName(), "/closed");
    }
}

TEST (MarkdownPreviewTree, EntriesOfADeepDatabaseShareTheRootsCopy)
{
    // A stored tree as deep as the reader lets through, with many leaves at
    // the bottom: looking for a page opens every entry on the way, so an
    // entry that copied its item with the subtree would copy the leaves once
    // per level. Every entry refers to its item in the root entry's copy.
    constexpr int depth = 256, leaves = 400;

    MarkdownDataBase::Item bottom = docItem ("/d", "Bottom", MarkdownLink::Folder);
    juce::String url ("/d");

    for (int i = 1; i < depth; ++i)
        url << "/d";

    bottom.url = MarkdownLink::fromTextWithoutRoot (url, MarkdownLink::Folder);

    for (int i = 0; i < leaves; ++i)
        bottom.children.push_back (docItem (url + "/leaf" + juce::String (i), "Leaf " + juce::String (i)));

    auto chain = bottom;

    for (int i = depth - 1; i > 0; --i)
    {
        auto parent = docItem (url.substring (0, 2 * i), "Level " + juce::String (i), MarkdownLink::Folder);
        parent.children.push_back (std::move (chain));
        chain = std::move (parent);
    }

    auto root = docRoot ({ docItem ("/other", "Other") });
    root.children.push_back (std::move (chain));

    test::PageTableHolder holder;
    holder.setRoot (root);

    MarkdownPreview preview (holder);
    preview.setSize (900, 600);
    ASSERT_TRUE (treeBuilt (preview)) << "the posted tree build";

    auto& tree = preview.getContentsTree();
    tree.setCurrentLink (pageLink (url + "/leaf" + juce::String (leaves - 1)));
    EXPECT_EQ (test::selectedTitle (preview), "Leaf " + juce::String (leaves - 1));

    // From the selected leaf up to the top: each entry's item is the one at
    // that place in the root entry's item.
    std::vector<const MarkdownDataBase::Item*> expected;

    for (auto* item = &tree.rootEntry->entry.children.back(); ; item = &item->children.front())
    {
        expected.push_back (item);

        if (item->children.empty() || item->children.front().children.empty())
        {
            expected.push_back (&item->children.back());
            break;
        }
    }

    ASSERT_EQ ((int) expected.size(), depth + 1);

    auto* entry = dynamic_cast<Tree::Item*> (tree.tree.getSelectedItem (0));
    ASSERT_NE (entry, nullptr);

    for (auto i = expected.size(); i-- > 0; entry = dynamic_cast<Tree::Item*> (entry->getParentItem()))
    {
        ASSERT_NE (entry, nullptr) << "level " << i;
        EXPECT_EQ (&entry->entry, expected[i]) << "level " << i;
    }

    // A page that is not in the tree closes again what it opened on the way.
    tree.setCurrentLink (pageLink ("/nowhere"));
    tree.tree.getRootItem()->getSubItem (1)->setOpen (false);
    tree.setCurrentLink (pageLink ("/nowhere/else"));
    EXPECT_EQ (test::shownEntries (*tree.rootEntry), "Other,Level 1");
}

TEST (MarkdownPreviewTree, FollowsThePageAndItsScrolling)
{
    test::PageTableHolder holder { { "/a", pageWithParts() }, { "/b", "# B\n\nAnother page.\n" } };
    holder.setRoot (docRoot ({ docItem ("/a", "A", MarkdownLink::File,
                                        { docItem ("/a#part-one", "Part one"), docItem ("/a#part-two", "Part two") }),
                               docItem ("/b", "B"), docItem ("/c", "C", MarkdownLink::Folder, { docItem ("/c/x", "X") }) }));

    MarkdownPreview preview (holder);
    preview.setSize (900, 400);
    ASSERT_TRUE (treeBuilt (preview)) << "the posted tree build";

    auto& root = *preview.getContentsTree().rootEntry;
    EXPECT_EQ (test::shownEntries (root), "A,B,C");

    // Showing a page selects its entry; the branches searched on the way
    // are closed again, those after it left as they are.
    test::entryTitled (root, "A")->setOpen (true);
    test::entryTitled (root, "C")->setOpen (true);
    preview.gotoLink (pageLink ("/b"));
    EXPECT_EQ (test::selectedTitle (preview), "B");
    EXPECT_EQ (test::shownEntries (root), "A,B,C[X]");
    test::entryTitled (root, "C")->setOpen (false);

    // A page below an entry opens the way to it.
    preview.gotoLink (pageLink ("/a"));
    test::pumpFor (50);
    EXPECT_EQ (preview.getRenderer().getLastLink().toString (MarkdownLink::UrlWithAnchor), "/a");
    EXPECT_EQ (test::selectedTitle (preview), "A");
    EXPECT_EQ (test::shownEntries (root), "A[Part one,Part two],B,C");

    // Scrolling past a headline selects its entry.
    auto& renderer = preview.getRenderer();
    const auto height = (int) renderer.getHeightForWidth ((float) preview.getInternalComponent().getWidth());
    int partTwoY = -1;

    for (int y = 0; y < height && partTwoY < 0; y += 4)
        if (renderer.getAnchorForY (y) == "#part-two")
            partTwoY = y;

    ASSERT_GT (partTwoY, 0) << "the second part's headline";
    preview.getViewport().setViewPosition (0, partTwoY + 8);
    EXPECT_EQ (test::selectedTitle (preview), "Part two");

    // An anchor without entry leaves the selection as it is.
    preview.getContentsTree().selectAnchor ("#nowhere");
    EXPECT_EQ (test::selectedTitle (preview), "Part two");

    // Scrolling opens no closed entry: with "A" closed, its parts have no
    // entries to select.
    test::entryTitled (root, "B")->setSelected (true, true);
    test::entryTitled (root, "A")->setOpen (false);
    preview.getViewport().setViewPosition (0, partTwoY + 40);
    EXPECT_EQ (test::shownEntries (root), "A,B,C");
    EXPECT_EQ (test::selectedTitle (preview), "B");
}

TEST (MarkdownPreviewTree, APageShownBeforeTheTreeExistsIsSelectedWhenItIsBuilt)
{
    test::PageTableHolder holder { { "/guide/deep", "# Deep\n\nText.\n" } };
    holder.setRoot (docRoot ({ docItem ("/other", "Other"),
                               docItem ("/guide", "Guide", MarkdownLink::Folder, { docItem ("/guide/deep", "Deep") }) }));

    MarkdownPreview preview (holder);
    preview.setSize (900, 600);

    // The build is still posted.
    ASSERT_EQ (preview.getContentsTree().rootEntry, nullptr);
    preview.gotoLink (pageLink ("/guide/deep"));
    EXPECT_EQ (preview.getContentsTree().pendingLink.toString (MarkdownLink::UrlWithAnchor), "/guide/deep");

    ASSERT_TRUE (treeBuilt (preview)) << "the posted tree build";
    EXPECT_EQ (test::selectedTitle (preview), "Deep");
    EXPECT_EQ (test::shownEntries (*preview.getContentsTree().rootEntry), "Other,Guide[Deep]");
    EXPECT_EQ (preview.getContentsTree().pendingLink.getType(), MarkdownLink::Invalid);
}

TEST (MarkdownPreviewTreeThreads, AWorkerRebuildReachesTheTreeOnTheMessageThread)
{
    test::TemporaryDocs docs;
    const auto cache = docs.folder ("cache");
    ASSERT_TRUE (test::writeCacheFile (cache.getChildFile ("content.dat"),
                                       test::cacheItem ("/", MarkdownLink::Folder, "", {},
                                                        { test::cacheItem ("/cached-a", MarkdownLink::File, "Cached A", "# Cached A\n"),
                                                          test::cacheItem ("/cached-b", MarkdownLink::File, "Cached B", "# Cached B\n") })));

    test::FolderHolder holder (cache, docs.folder ("source"));
    MarkdownPreview preview (holder);
    preview.setSize (900, 600);
    ASSERT_TRUE (treeBuilt (preview)) << "the first tree build";
    EXPECT_EQ (test::shownEntries (*preview.getContentsTree().rootEntry), "");

    test::FunctionThread worker ([&holder] { holder.rebuildDatabase(); }, false);
    worker.startThread();
    ASSERT_TRUE (test::waitFor ([&] { return worker.done.load(); })) << "the rebuild on the worker";

    // Built, not in place: the tree still shows the old database.
    EXPECT_EQ (test::shownEntries (*preview.getContentsTree().rootEntry), "");

    ASSERT_TRUE (test::pumpUntil ([&]
    {
        auto* root = preview.getContentsTree().rootEntry.get();
        return root != nullptr && test::shownEntries (*root) == "Cached A,Cached B";
    }, 10000)) << "the rebuilt tree";

    // Clicking an entry shows its page from the cache.
    auto* entry = test::entryTitled (*preview.getContentsTree().rootEntry, "Cached B");
    ASSERT_NE (entry, nullptr);
    entry->showPage();
    EXPECT_EQ (preview.getRenderer().getLastLink().toString (MarkdownLink::UrlWithAnchor), "/cached-b");
    EXPECT_TRUE (preview.getRenderer().getCurrentText().contains ("Cached B"));
}

TEST (MarkdownPreviewTree, ReturnShowsTheSelectedEntrysPage)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "no display";

    test::PageTableHolder holder { { "/first", "# First\n" }, { "/second", "# Second\n" }, { "/third", "# Third\n" } };
    holder.setRoot (docRoot ({ docItem ("/first", "First"),
                               docItem ("/second", "Second"),
                               docItem ("/third", "Third") }));

    MarkdownPreview preview (holder);
    preview.setSize (900, 600);
    preview.addToDesktop (0);
    preview.setVisible (true);
    ASSERT_TRUE (treeBuilt (preview)) << "the posted tree build";

    auto& tree = preview.getContentsTree().tree;
    auto* second = test::entryTitled (*preview.getContentsTree().rootEntry, "Second");
    second->setSelected (true, true);

    // Not the last entry made (the tree asks that key listener first): the
    // selected one's page.
    ASSERT_TRUE (test::pressKey (tree, juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (preview.getRenderer().getLastLink().toString (MarkdownLink::UrlWithAnchor), "/second");

    // Any other key is the tree's own: down moves the selection.
    ASSERT_TRUE (test::pressKey (tree, juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (test::selectedTitle (preview), "Third");

    // Return with modifiers shows the page as well.
    ASSERT_TRUE (test::pressKey (tree, juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (preview.getRenderer().getLastLink().toString (MarkdownLink::UrlWithAnchor), "/third");
}

TEST (MarkdownPreviewTree, WidthsAndThePreviewsLayout)
{
    test::PageTableHolder holder;
    MarkdownPreview preview (holder);
    auto& tree = preview.getContentsTree();

    struct Case
    {
        int width, height, viewOptions;
        juce::Rectangle<int> topbar, tree;
    };

    // Before the tree is built (no root entry): 300 wide, or the whole width.
    const Case cases[] = {
        { 900, 600, 0xff, { 0, 0, 900, 46 }, { 0, 46, 300, 554 } },
        { 900, 40, 0xff, { 0, 0, 900, 40 }, { 0, 40, 300, 0 } },
        { 200, 600, 0xff, { 0, 0, 200, 46 }, { 0, 46, 200, 554 } },
        { 900, 600, 0xff & ~0x80, {}, { 0, 0, 300, 600 } },
        { 900, 600, 0xff & ~0x40, { 0, 0, 900, 46 }, {} },
    };

    ASSERT_EQ (tree.rootEntry, nullptr);

    for (const auto& c : cases)
    {
        preview.viewOptions = c.viewOptions;
        preview.setSize (c.width, c.height);
        preview.resized();
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + ", options " + juce::String (c.viewOptions));

        EXPECT_EQ (preview.getTopbar().isVisible(), ! c.topbar.isEmpty());

        if (! c.topbar.isEmpty())
        {
            EXPECT_EQ (preview.getTopbar().getBounds(), c.topbar);
        }

        EXPECT_EQ (tree.getBounds(), c.tree);

        if (c.height == 40)
        {
            EXPECT_EQ (preview.getViewport().getHeight(), 0);
        }
    }

    // The page sits right of the tree, inside its margins.
    preview.viewOptions = 0xff;
    preview.setSize (900, 600);
    preview.resized();
    EXPECT_EQ (preview.getViewport().getBounds(), juce::Rectangle<int> (300 + 32, 46 + 16, 900 - 300 - 32 - 16, 600 - 46 - 32));

    // Hidden by the contents button: the page takes the tree's place.
    preview.getTopbar().tocButton.triggerClick();
    test::pumpFor (20);
    EXPECT_FALSE (tree.isVisible());
    EXPECT_EQ (preview.getViewport().getX(), 32);

    // A fixed width wins; with entries, the widest one when above 300.
    EXPECT_EQ (tree.getPreferredWidth(), 300);
    preview.setFixedTocWidth (120);
    EXPECT_EQ (tree.getPreferredWidth(), 120);
    preview.setFixedTocWidth (-1);

    holder.setRoot (docRoot ({ docItem ("/short", "Short"),
                               docItem ("/long", "A title long enough to make the contents tree wider than three hundred pixels") }));
    tree.databaseRebuilt();
    ASSERT_TRUE (test::pumpUntil ([&] { return tree.rootEntry != nullptr && tree.rootEntry->getNumSubItems() == 2; }, 10000))
        << "the posted tree build";
    EXPECT_GT (tree.getPreferredWidth(), 300);
    EXPECT_EQ (tree.getPreferredWidth(), tree.rootEntry->getItemWidth());

    holder.setRoot (docRoot ({ docItem ("/short", "Short") }));
    tree.databaseRebuilt();
    ASSERT_TRUE (test::pumpUntil ([&] { return test::shownEntries (*tree.rootEntry) == "Short"; }, 10000));
    EXPECT_EQ (tree.getPreferredWidth(), 300);
}

TEST (MarkdownPreviewTree, APageShownBeforeThePreviewHasASizeGetsItsWholeHeight)
{
    test::PageTableHolder holder { { "/long", pageWithParts() } };
    MarkdownPreview preview (holder);
    preview.gotoLink (pageLink ("/long"));

    // As a panel shows its start page: first the link, then the size.
    preview.setSize (900, 600);
    auto& page = preview.getInternalComponent();
    EXPECT_EQ (page.getWidth(), 900 - 300 - 32 - 16 - 13);
    EXPECT_EQ (page.getHeight(), page.getTextHeight());
    EXPECT_GT (page.getHeight(), 1000);
}

TEST (MarkdownPreviewTree, APreviewThatOutlivesItsHolderKeepsItsContentsAndSearch)
{
    auto holder = std::make_unique<test::PageTableHolder> (std::initializer_list<test::PageTable::value_type> { { "/a", "# A\n" } });
    holder->setRoot (docRoot ({ docItem ("/a", "A") }));

    auto preview = std::make_unique<MarkdownPreview> (*holder);
    preview->setSize (900, 600);
    ASSERT_TRUE (treeBuilt (*preview)) << "the posted tree build";

    auto& results = searchFor (*preview, "a");
    ASSERT_EQ (results.items.size(), 1);

    // A build posted before the holder went finds no holder: the entries
    // stay, and so does the list of a search.
    preview->getContentsTree().databaseRebuilt();
    holder.reset();
    test::pumpFor (50);
    EXPECT_EQ (test::shownEntries (*preview->getContentsTree().rootEntry), "A");

    results.setSearchText ("b");
    results.timerCallback();
    EXPECT_EQ (results.items.size(), 1);

    // A page path typed into the field still navigates, rooted at the
    // preview's folder.
    preview->getTopbar().searchField.setText ("/a", juce::sendNotificationSync);
    EXPECT_EQ (preview->getRenderer().getLastLink().toString (MarkdownLink::UrlWithAnchor), "/a");

    preview.reset();
}

} // namespace
} // namespace vantor
