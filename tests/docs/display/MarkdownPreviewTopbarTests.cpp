// The documentation browser's top bar and search: the buttons each flag
// byte shows, what they do, the search field's keys, the popup's results
// (a "/" path, the 50 heaviest pages of a keyword, after 200 ms), moving
// the selection, the find-in-page bar, opening a result, a rebuilt
// database, and the icon set.

#include "tests/docs/display/PreviewTestDatabase.h"
#include "tests/docs/database/HolderFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/support/PeerEvents.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vantor
{
namespace
{

using test::docItem;
using test::docRoot;
using Topbar = MarkdownPreview::Topbar;
using SearchResults = MarkdownPreview::Topbar::SearchResults;

juce::String linkShown (MarkdownPreview& p)
{
    return p.getRenderer().getLastLink().toString (MarkdownLink::UrlWithAnchor);
}

// The popup as Cmd+F opens it, searched at once for the text.
SearchResults& searchFor (MarkdownPreview& preview, const juce::String& text)
{
    if (preview.getSearchResults() == nullptr)
        preview.getTopbar().openSearchResults();

    auto& results = *preview.getSearchResults();
    results.setSearchText (text);
    results.timerCallback();
    return results;
}

juce::StringArray resultTitles (const SearchResults& results)
{
    juce::StringArray titles;

    for (auto* c : results.items)
        titles.add (c->item.tocString);

    return titles;
}

TEST (MarkdownPreviewTopbar, FlagBytesChooseTheButtons)
{
    test::PageTableHolder holder;
    MarkdownPreview preview (holder);
    preview.setSize (600, 400);
    auto& bar = preview.getTopbar();

    struct Case
    {
        int flags;
        // Left edges of the shown buttons (-1: hidden) and the field's bounds.
        int toc, rebuild, back, forward, night, select, edit;
        juce::Rectangle<int> field;
    };

    // Cells of 46 (the bar's height), each button 12 in from its cell's edges.
    const Case cases[] = {
        { 8, -1, 12, -1, -1, -1, 58, 566, {} },
        { 8 + 2, -1, 12, 58, 104, -1, 150, 566, {} },
        { 8 + 4, -1, 12, -1, -1, -1, 58, 566, { 92 + 46 + 5, 5, 600 - 92 - 46 - 46 - 10, 36 } },
        { 255, 12, 58, 104, 150, 196, 242, 566, { 276 + 46 + 5, 5, 600 - 276 - 46 - 46 - 10, 36 } },
        { 0x80, -1, -1, -1, -1, 12, 58, -1, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("flags " + juce::String (c.flags));
        preview.viewOptions = c.flags;
        bar.setBounds (0, 0, 600, 46);
        bar.resized();

        const std::pair<juce::Component*, int> expected[] = { { &bar.tocButton, c.toc },       { &bar.rebuildButton, c.rebuild },
                                                              { &bar.backButton, c.back },     { &bar.forwardButton, c.forward },
                                                              { &bar.nightButton, c.night },   { &bar.selectButton, c.select },
                                                              { &bar.editButton, c.edit } };

        for (const auto& [button, x] : expected)
        {
            SCOPED_TRACE (button->getName());
            EXPECT_EQ (button->isVisible(), x >= 0);

            if (x >= 0)
            {
                EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (x, 12, 22, 22));
            }
        }

        EXPECT_FALSE (bar.homeButton.isVisible());
        EXPECT_EQ (bar.searchField.isVisible(), ! c.field.isEmpty());

        if (! c.field.isEmpty())
        {
            EXPECT_EQ (bar.searchField.getBounds(), c.field);
        }
    }

    // A bar lower than 24 gives its buttons no size.
    preview.viewOptions = 8;
    bar.setBounds (0, 0, 600, 20);
    bar.resized();
    EXPECT_EQ (bar.rebuildButton.getBounds(), juce::Rectangle<int> (12, 12, 0, 0));
}

TEST (MarkdownPreviewTopbar, ButtonsChangeStyleModeAndHistory)
{
    test::PageTableHolder holder { { "/a", "# A\n" }, { "/b", "# B\n" } };
    MarkdownPreview preview (holder);
    preview.setSize (900, 600);
    auto& bar = preview.getTopbar();

    const auto click = [] (juce::Button& b)
    {
        b.triggerClick();
        test::pumpFor (10);
    };

    // The night button starts off: its first click gives the light style,
    // the second the default again.
    EXPECT_FALSE (bar.nightButton.getToggleState());
    click (bar.nightButton);
    EXPECT_TRUE (bar.nightButton.getToggleState());
    EXPECT_EQ (preview.getStyleData().bgColour, MarkdownStyleData::makeLightStyle().bgColour);
    EXPECT_EQ (preview.getRenderer().getStyleData().textColour, MarkdownStyleData::makeLightStyle().textColour);
    click (bar.nightButton);
    EXPECT_FALSE (bar.nightButton.getToggleState());
    EXPECT_EQ (preview.getStyleData().bgColour, MarkdownStyleData().bgColour);

    // Select mode: dragging selects text instead of scrolling.
    click (bar.selectButton);
    EXPECT_TRUE (preview.isSelectMode());
    EXPECT_EQ (preview.getViewport().getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::never);
    click (bar.selectButton);
    EXPECT_FALSE (preview.isSelectMode());
    EXPECT_EQ (preview.getViewport().getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::all);

    // Back and forward walk the history.
    preview.gotoLink (MarkdownLink (juce::File(), "/a"));
    preview.gotoLink (MarkdownLink (juce::File(), "/b"));
    click (bar.backButton);
    EXPECT_EQ (linkShown (preview), "/a");
    click (bar.forwardButton);
    EXPECT_EQ (linkShown (preview), "/b");
}

TEST (MarkdownPreviewTopbar, TheRebuildHookRunsForAButtonAndAMissingCache)
{
    struct CountingPreview : public MarkdownPreview
    {
        using MarkdownPreview::MarkdownPreview;
        void rebuild() override { ++rebuilds; }
        int rebuilds = 0;
    };

    test::TemporaryDocs docs;
    test::FolderHolder holder (docs.folder ("cache"), docs.folder ("source"));
    CountingPreview preview (holder);

    preview.getTopbar().rebuildButton.triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return preview.rebuilds == 1; }, 10000)) << "the button's click";

    // A cache folder without "content.dat": the bar asks for a rebuild,
    // later, on the message thread.
    holder.rebuildDatabase();
    ASSERT_TRUE (holder.cachedContentMissing);
    EXPECT_EQ (preview.rebuilds, 1);
    ASSERT_TRUE (test::pumpUntil ([&] { return preview.rebuilds == 2; }, 10000)) << "the posted rebuild";
}

TEST (MarkdownPreviewTopbar, SearchFieldKeys)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "no display";

    test::PageTableHolder holder { { "/a", "# A\n\nA needle, another needle and a third needle.\n" }, { "/b", "# B\n" } };
    holder.setRoot (docRoot ({ docItem ("/a", "A"), docItem ("/b", "B") }));

    MarkdownPreview preview (holder);
    preview.setSize (900, 600);
    preview.addToDesktop (0);
    preview.setVisible (true);
    preview.gotoLink (MarkdownLink (juce::File(), "/a"));

    auto& field = preview.getTopbar().searchField;

    // The editor opens the popup under the field, as wide as the field.
    field.showEditor();
    auto* editor = field.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (preview.getSearchResults(), nullptr);
    EXPECT_EQ (preview.getSearchResults()->getBounds().getTopLeft(),
               preview.getLocalPoint (&field, field.getLocalBounds().getBottomLeft()));
    EXPECT_EQ (preview.getSearchResults()->getWidth(), field.getWidth());

    // Typing reaches the popup (through the editor's posted change
    // message); tab steps to the first match later.
    ASSERT_TRUE (test::typeText (*editor, "needle"));
    ASSERT_TRUE (test::pumpUntil ([&] { return preview.getSearchResults()->searchText == "needle"; }, 10000))
        << "the editor's change message";
    preview.getSearchResults()->timerCallback();
    ASSERT_TRUE (test::pressKey (*editor, juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_EQ (preview.getSearchResults()->pageMatchIndex, -1);
    ASSERT_TRUE (test::pumpUntil ([&] { return preview.getSearchResults()->pageMatchIndex == 0; }, 10000)) << "the posted step";
    EXPECT_EQ (preview.getSearchResults()->pageMatchLabel.getText(), "Search in current page:1/3");

    // Escape (the editor's posted message) deletes the popup.
    ASSERT_TRUE (test::pressKey (*editor, juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (test::pumpUntil ([&] { return preview.getSearchResults() == nullptr; }, 10000)) << "the escape message";

    // A page path and return: shown at once, the field cleared, the popup
    // gone.
    field.setText ({}, juce::dontSendNotification);
    field.showEditor();
    editor = field.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (test::typeText (*editor, "/b"));
    ASSERT_NE (preview.getSearchResults(), nullptr);
    ASSERT_TRUE (test::pressKey (*editor, juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (linkShown (preview), "/b");
    EXPECT_EQ (field.getText(), "");
    EXPECT_EQ (field.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (preview.getSearchResults(), nullptr);

    // Keys with modifiers are not the bar's; Cmd+F opens the popup.
    field.showEditor();
    editor = field.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    preview.closeSearchResults();
    EXPECT_FALSE (preview.getTopbar().keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0), editor));
    EXPECT_TRUE (preview.getTopbar().keyPressed (juce::KeyPress (juce::KeyPress::upKey), editor));
    EXPECT_FALSE (preview.getTopbar().keyPressed (juce::KeyPress ('x'), editor));
    EXPECT_EQ (preview.getSearchResults(), nullptr);
    EXPECT_TRUE (preview.getTopbar().keyPressed (juce::KeyPress ('f', juce::ModifierKeys::commandModifier, 0), editor));
    EXPECT_NE (preview.getSearchResults(), nullptr);
}

TEST (MarkdownPreviewTopbar, APagePathListsAtMostItsPage)
{
    test::PageTableHolder holder;
    holder.setRoot (docRoot ({ docItem ("/guide", "Guide", MarkdownLink::Folder, { docItem ("/guide/page", "Page") }),
                               docItem ("/page", "Other page") }));

    MarkdownPreview preview (holder);
    preview.setSize (900, 600);

    EXPECT_EQ (resultTitles (searchFor (preview, "/guide/page")), juce::StringArray ("Page"));
    EXPECT_EQ (resultTitles (searchFor (preview, "/nowhere")), juce::StringArray());

    // An empty text lists nothing in a 20-pixel list.
    auto& results = searchFor (preview, "");
    EXPECT_TRUE (results.items.isEmpty());
    EXPECT_EQ (results.listContent.getHeight(), 20);
}

TEST (MarkdownPreviewTopbar, AKeywordListsTheFiftyHeaviestPagesInWeightOrder)
{
    test::PageTableHolder holder;
    auto root = docRoot ({});

    // 60 matching pages, weights shuffled; heavier pages that do not match.
    for (int i = 0; i < 60; ++i)
    {
        auto item = docItem ("/match-" + juce::String (i), "Match " + juce::String (i));
        item.absoluteWeight = (i * 37) % 60;
        item.description = "About the keyword, page " + juce::String (i) + ".";
        root.children.push_back (item);
    }

    for (int i = 0; i < 5; ++i)
    {
        auto item = docItem ("/other-" + juce::String (i), "Other " + juce::String (i));
        item.absoluteWeight = 1000;
        item.description = "Nothing to find here.";
        root.children.push_back (item);
    }

    holder.setRoot (root);
    MarkdownPreview preview (holder);
    preview.setSize (900, 600);

    auto& results = searchFor (preview, "MATCH");
    ASSERT_EQ (results.items.size(), SearchResults::maxResults);
    EXPECT_EQ (results.exactMatches.size(), SearchResults::maxResults);

    for (int i = 0; i < results.items.size(); ++i)
    {
        // Weights 59 down to 10: the ten lightest are left out.
        EXPECT_EQ (results.items[i]->item.getWeight(), 59 - i);
        EXPECT_TRUE (results.items[i]->item.tocString.startsWith ("Match"));
    }

    // Stacked 2 pixels apart, the list as high as they are; the popup at most
    // 350 high (no page matches here).
    for (int i = 1; i < results.items.size(); ++i)
        EXPECT_EQ (results.items[i]->getY(), results.items[i - 1]->getBottom() + 2);

    EXPECT_GT (results.items[0]->getHeight(), 0);
    EXPECT_EQ (results.listContent.getHeight(), results.items.getLast()->getBottom() + 2);
    EXPECT_EQ (results.getHeight(), juce::jmin (350, results.listContent.getHeight()));
    EXPECT_FALSE (results.nextMatchButton.isVisible());
}

TEST (MarkdownPreviewTopbar, TheSearchRunsOnce200msAfterTheLastChange)
{
    test::PageTableHolder holder;
    holder.setRoot (docRoot ({ docItem ("/alpha", "Alpha"), docItem ("/beta", "Beta") }));
    holder.getDatabase().rootItem.children[0].description = "The first.";
    holder.getDatabase().rootItem.children[1].description = "The second.";

    MarkdownPreview preview (holder);
    preview.setSize (900, 600);
    preview.getTopbar().openSearchResults();
    auto& results = *preview.getSearchResults();

    // Each change restarts the timer and waits again; nothing is searched
    // before it fires, and it fires once.
    results.setSearchText ("a");
    results.setSearchText ("al");
    EXPECT_TRUE (results.isTimerRunning());
    EXPECT_EQ (results.getTimerInterval(), 200);
    EXPECT_TRUE (results.items.isEmpty());

    ASSERT_TRUE (test::pumpUntil ([&] { return ! results.isTimerRunning(); }, 10000)) << "the search timer";
    EXPECT_EQ (resultTitles (results), juce::StringArray ("Alpha"));
}

TEST (MarkdownPreviewTopbar, MovingTheSelection)
{
    test::PageTableHolder holder;
    auto root = docRoot ({});

    for (int i = 0; i < 40; ++i)
    {
        auto item = docItem ("/p" + juce::String (i), "P" + juce::String (i));
        item.absoluteWeight = 100 - i;
        item.description = "Page " + juce::String (i) + " of the list.";
        root.children.push_back (item);
    }

    holder.setRoot (root);
    MarkdownPreview preview (holder);
    preview.setSize (900, 600);
    auto& results = searchFor (preview, "page");
    ASSERT_EQ (results.items.size(), 40);

    const auto selected = [&results]
    {
        juce::String hovered;

        for (auto* c : results.items)
            if (c->hovered)
                hovered << c->item.tocString;

        auto* s = results.selectedItem.get();
        return (s != nullptr ? s->item.tocString : juce::String ("-")) + "/" + hovered;
    };

    // The first down selects the first result (drawn as hovering).
    results.moveSelection (true);
    EXPECT_EQ (selected(), "P0/P0");
    results.moveSelection (true);
    EXPECT_EQ (selected(), "P1/P1");

    // Up at the first clears the selection, so return opens nothing; the
    // next up or down starts at the first again.
    results.moveSelection (false);
    EXPECT_EQ (selected(), "P0/P0");
    results.moveSelection (false);
    EXPECT_EQ (selected(), "-/");
    results.openSelected();
    test::pumpFor (20);
    EXPECT_NE (preview.getSearchResults(), nullptr);
    results.moveSelection (false);
    EXPECT_EQ (selected(), "P0/P0");

    // Down through the list keeps the selected result in view, and down at
    // the last selects the first.
    for (int i = 1; i < 40; ++i)
    {
        results.moveSelection (true);
        EXPECT_TRUE (results.viewport.getViewArea().contains (results.selectedItem->getPosition())) << i;
    }

    EXPECT_EQ (selected(), "P39/P39");
    EXPECT_GT (results.viewport.getViewPositionY(), 0);
    results.moveSelection (true);
    EXPECT_EQ (selected(), "P0/P0");
    EXPECT_EQ (results.viewport.getViewPositionY(), 0);

    // A new text starts from the first result again.
    results.setSearchText ("page 3");
    results.timerCallback();
    EXPECT_EQ (results.selectedIndex, 0);
    results.moveSelection (true);
    EXPECT_EQ (selected(), "P3/P3");
}

TEST (MarkdownPreviewTopbar, TheFindInPageBarStepsThroughTheMatches)
{
    test::PageTableHolder holder { { "/a", "# A\n\nThe first needle.\n\nSome words.\n\nA second needle.\n\nMore words.\n\nThe third needle.\n" } };
    MarkdownPreview preview (holder);
    preview.setSize (900, 600);
    preview.gotoLink (MarkdownLink (juce::File(), "/a"));

    auto& results = searchFor (preview, "needle");
    ASSERT_EQ (results.pageMatches.size(), 3);
    EXPECT_EQ (results.pageMatchLabel.getText(), "Search in current page:0/3");
    EXPECT_EQ (results.getHeight(), juce::jmin (350, results.listContent.getHeight()) + 32);
    EXPECT_TRUE (results.nextMatchButton.isVisible());

    // The bar's top row: next at the right, previous before it, the label.
    results.setSize (400, 100);
    EXPECT_EQ (results.nextMatchButton.getBounds(), juce::Rectangle<int> (374, 6, 20, 20));
    EXPECT_EQ (results.previousMatchButton.getBounds(), juce::Rectangle<int> (342, 6, 20, 20));
    EXPECT_EQ (results.pageMatchLabel.getBounds(), juce::Rectangle<int> (0, 0, 336, 32));
    EXPECT_EQ (results.viewport.getBounds(), juce::Rectangle<int> (0, 32, 400, 68));

    const auto press = [&results] (juce::Button& b)
    {
        results.buttonClicked (&b);
        return results.pageMatchLabel.getText().fromFirstOccurrenceOf (":", false, false);
    };

    EXPECT_EQ (press (results.nextMatchButton), "1/3");
    EXPECT_EQ (results.getHeight(), 32);
    EXPECT_EQ (preview.getInternalComponent().getHighlightArea(), results.pageMatches[0]);
    EXPECT_EQ (press (results.nextMatchButton), "2/3");
    EXPECT_EQ (press (results.nextMatchButton), "3/3");
    EXPECT_EQ (preview.getInternalComponent().getHighlightArea(), results.pageMatches[2]);
    EXPECT_EQ (press (results.nextMatchButton), "1/3");
    EXPECT_EQ (press (results.previousMatchButton), "3/3");
    EXPECT_EQ (press (results.previousMatchButton), "2/3");

    // A new text with fewer hits leaves the index beyond them: previous
    // goes to the last hit, next to the first.
    results.setSearchText ("third needle");
    results.timerCallback();
    ASSERT_EQ (results.pageMatches.size(), 1);
    EXPECT_EQ (press (results.previousMatchButton), "1/1");
    results.pageMatchIndex = 5;
    EXPECT_EQ (press (results.nextMatchButton), "1/1");

    // Previous before any match goes to the last, as it does from the first.
    preview.closeSearchResults();
    auto& fresh = searchFor (preview, "needle");
    ASSERT_EQ (fresh.pageMatchIndex, -1);
    fresh.buttonClicked (&fresh.previousMatchButton);
    EXPECT_EQ (fresh.pageMatchIndex, 2);
    EXPECT_EQ (fresh.pageMatchLabel.getText(), "Search in current page:3/3");
    EXPECT_EQ (preview.getInternalComponent().getHighlightArea(), fresh.pageMatches[2]);

    // No match: the bar is hidden and says so.
    auto& none = searchFor (preview, "haystack");
    EXPECT_EQ (none.pageMatchLabel.getText(), "No matches");
    EXPECT_FALSE (none.nextMatchButton.isVisible());
    EXPECT_FALSE (none.pageMatchLabel.isVisible());
}

TEST (MarkdownPreviewTopbar, OpeningAResultClosesThePopupAfterTheClickReturned)
{
    test::PageTableHolder holder { { "/found", "# Found\n\nThe page.\n" } };
    holder.setRoot (docRoot ({ docItem ("/found", "Found") }));
    holder.getDatabase().rootItem.children[0].description = "The page that is found.";

    MarkdownPreview preview (holder);
    preview.setSize (900, 600);
    preview.getTopbar().searchField.setText ("found", juce::dontSendNotification);

    auto& results = searchFor (preview, "found");
    ASSERT_EQ (results.items.size(), 1);
    auto* item = results.items[0];

    // A click: press and release without a drag.
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent release (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                    0.0f, item, item, now, { 5.0f, 5.0f }, now, 1, false);
    item->mouseDown (release.withNewPosition (juce::Point<float> (5.0f, 5.0f)));
    EXPECT_TRUE (item->pressed);
    item->mouseUp (release);
    EXPECT_FALSE (item->pressed);

    // Shown at once; the popup (which owns the result) still there.
    EXPECT_EQ (linkShown (preview), "/found");
    EXPECT_EQ (preview.getSearchResults(), &results);

    ASSERT_TRUE (test::pumpUntil ([&] { return preview.getSearchResults() == nullptr; }, 10000)) << "the posted close";
    EXPECT_EQ (preview.getTopbar().searchField.getText(), "");
}

TEST (MarkdownPreviewTopbar, TheSearchReadsTheDatabaseInPlaceAfterARebuild)
{
    test::TemporaryDocs docs;
    const auto cache = docs.folder ("cache");
    auto tree = test::cacheItem ("/", MarkdownLink::Folder, "", {}, { test::cacheItem ("/rebuilt", MarkdownLink::File, "Rebuilt", "# Rebuilt\n") });
    tree.getChild (0).setProperty ("Keywords", "Rebuilt", nullptr);
    tree.getChild (0).setProperty ("Description", "A page of the rebuilt database.", nullptr);
    ASSERT_TRUE (test::writeCacheFile (cache.getChildFile ("content.dat"), tree));

    test::FolderHolder holder (cache, docs.folder ("source"));
    MarkdownPreview preview (holder);
    preview.setSize (900, 600);
    EXPECT_TRUE (resultTitles (searchFor (preview, "rebuilt")).isEmpty());

    // The database the bar was given goes with the rebuild.
    holder.rebuildDatabase();
    EXPECT_EQ (preview.getTopbar().database, &holder.getDatabase());
    EXPECT_EQ (resultTitles (searchFor (preview, "rebuilt")), juce::StringArray ("Rebuilt"));
}

TEST (MarkdownPreviewTopbar, TheIconSet)
{
    const Topbar::TopbarPaths icons;
    EXPECT_EQ (icons.getId(), "Markdown Preview");

    const juce::StringArray names { "back", "forward", "search", "home", "drag", "select", "sun", "night", "book", "rebuild", "edit", "lock" };
    EXPECT_EQ (Topbar::TopbarPaths::getIconNames(), names);

    // Every name has a drawing of its own; button names find theirs.
    for (int i = 0; i < names.size(); ++i)
    {
        const auto path = icons.createPath (names[i]);
        EXPECT_FALSE (path.isEmpty()) << names[i];

        for (int j = 0; j < i; ++j)
            EXPECT_NE (path.toString(), icons.createPath (names[j]).toString()) << names[i] << " and " << names[j];
    }

    EXPECT_EQ (icons.getIdList(), names);
    EXPECT_EQ (icons.createPath ("Forward").toString(), icons.createPath ("forward").toString());
    EXPECT_EQ (icons.createPath ("Search").toString(), icons.createPath ("search").toString());

    // No icon for the contents button's own name, nor for a web address.
    EXPECT_TRUE (icons.createPath ("TOC").isEmpty());
    EXPECT_TRUE (icons.createPath ("http://back").isEmpty());
    EXPECT_TRUE (icons.createPath ("").isEmpty());
}

} // namespace
} // namespace vantor
