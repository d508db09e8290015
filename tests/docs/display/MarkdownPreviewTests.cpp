// The documentation preview: the page's layout in the preview (margins, the
// 800-pixel page, zoom widening it until the next resize), the hidden
// viewport, a parse error drawn alone, zoom by Ctrl + wheel and pinch
// keeping the top line, link tooltips and cursor, selection and Ctrl+C, the
// mouse's back and forward buttons, the context menu's results and the
// holder's processor list.

#include "docs/database/MarkdownContentProcessor.h"
#include "docs/display/MarkdownPreview.h"
#include "platform/shell/DesktopShell.h"
#include "tests/docs/database/TestDatabaseHolder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace vantor
{
namespace
{

// Pages "/a", "/b" and "/c" with a headline "Part" on "/b".
struct Pages : public MarkdownParser::LinkResolver
{
    juce::String resolveURL (const MarkdownLink& link) override
    {
        const auto url = link.toString (MarkdownLink::UrlOnly);

        if (url == "/a") return "Page A with [a link](/b) and [another](/c#part).\n";
        if (url == "/b") return "Page B\n\n## Part\n\nSecond part.\n";
        if (url == "/c") return "Page C\n";
        return {};
    }

    LinkResolver* clone (MarkdownParser*) const override { return new Pages(); }
    juce::Identifier getId() const override { return "Pages"; }
    int getPriority() const override { return 2; }
};

// Gives every processor the pages; its root folder is a setting; counts the
// set-ups.
struct PageHolder : public test::PlainDatabaseHolder
{
    void setupContentProcessor (MarkdownContentProcessor* p) override
    {
        ++setups;
        p->linkResolvers.add (new Pages());
    }

    juce::File getDatabaseRootDirectory() const override { return root; }

    juce::File root;
    int setups = 0;
};

// Records the editing calls and lets editing be switched on.
struct EditingPreview : public MarkdownPreview
{
    using MarkdownPreview::MarkdownPreview;

    void enableEditing (bool on) override { editingEnabled = on; }
    void editCurrentPage (const MarkdownLink& link, bool exact) override { edits.add (link.toString (MarkdownLink::UrlWithAnchor) + (exact ? " exact" : "")); }

    juce::StringArray edits;
};

juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods,
                          juce::Point<float> downAt = {}, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             now, downAt, now, 1, dragged);
}

juce::String paragraphs (int n)
{
    juce::StringArray lines;

    for (int i = 0; i < n; ++i)
        lines.add ("Paragraph " + juce::String (i) + " has a few words so that it fills a line of the page.\n");

    return lines.joinIntoString ("\n");
}

TEST (MarkdownPreview, ThePageAreaAndItsWidth)
{
    PageHolder holder;

    const struct
    {
        int w, h;
        juce::Rectangle<int> viewport;
        int pageWidth;
    } rows[] = {
        { 900, 600, { 32, 16, 852, 568 }, 800 },  // the page stops at 800
        { 300, 200, { 32, 16, 252, 168 }, 239 },  // less the scroll bar
        { 40, 20, { 32, 16, 0, 0 }, 0 },          // margins take all
        { 20, 10, { 20, 10, 0, 0 }, 0 },
    };

    for (const auto& r : rows)
    {
        MarkdownPreview p (holder);
        p.viewOptions = 0;
        p.setSize (r.w, r.h);
        p.setNewText (paragraphs (3), true);

        EXPECT_EQ (p.getViewport().getBounds(), r.viewport) << r.w << " x " << r.h;
        EXPECT_EQ (p.getInternalComponent().getWidth(), r.pageWidth) << r.w << " x " << r.h;

        // A narrower preview makes the page taller at once.
        if (r.pageWidth > 200)
        {
            const auto before = p.getInternalComponent().getHeight();
            p.setSize (r.w - r.pageWidth / 2, r.h);
            EXPECT_EQ (p.getInternalComponent().getHeight(), p.getInternalComponent().getTextHeight()) << r.w;
            EXPECT_GT (p.getInternalComponent().getHeight(), before) << r.w;
        }
    }

    // Zoom widens the page as far as the viewport lets it, until the next
    // resize of the preview.
    MarkdownPreview p (holder);
    p.viewOptions = 0;
    p.setSize (2000, 600);
    p.setNewText (paragraphs (3), true);
    ASSERT_EQ (p.getInternalComponent().getWidth(), 800);

    p.setZoomFactor (2.0f);
    EXPECT_EQ (p.getInternalComponent().getWidth(), 1600);
    EXPECT_FLOAT_EQ (p.getStyleData().fontSize, 36.0f);

    p.setSize (1200, 600);
    EXPECT_EQ (p.getInternalComponent().getWidth(), 800);

    p.setZoomFactor (2.5f);
    EXPECT_EQ (p.getInternalComponent().getWidth(), 1152 - 13);

    // The page is as high as its layout at its width.
    EXPECT_EQ (p.getInternalComponent().getHeight(), p.getInternalComponent().getTextHeight());
    EXPECT_GT (p.getInternalComponent().getHeight(), 0);
}

TEST (MarkdownPreview, AHolderWithNothingToShowHidesTheViewport)
{
    PageHolder holder;
    holder.cachedContentMissing = true;

    MarkdownPreview p (holder);
    p.setSize (400, 300);

    p.setNewText ({}, true);
    EXPECT_FALSE (p.getViewport().isVisible());

    p.setNewText ("# Something", true);
    EXPECT_TRUE (p.getViewport().isVisible());

    // A holder that has content shows even an empty text.
    holder.cachedContentMissing = false;
    p.setNewText ({}, true);
    EXPECT_TRUE (p.getViewport().isVisible());
}

TEST (MarkdownPreview, AParseErrorIsDrawnAloneInWhite)
{
    PageHolder holder;
    MarkdownPreview p (holder);
    p.viewOptions = 0;
    p.setSize (500, 300);
    p.setNewText ("# A headline\n\n```cpp\nint x;", true);

    auto& page = p.getInternalComponent();
    EXPECT_EQ (page.getErrorMessage(), "end tag ``` missing");

    const auto image = page.createComponentSnapshot (page.getLocalBounds(), false);
    const auto bg = p.getStyleData().bgColour;
    const auto visible = p.getViewport().getStoredVisibleArea();
    juce::Rectangle<int> inked;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);

            if (c == bg)
                continue;

            // Only white over the background: red, green and blue rise
            // together.
            EXPECT_LE (std::abs ((int) c.getRed() - (int) c.getGreen()), 2) << x << ", " << y;
            EXPECT_LE (std::abs ((int) c.getRed() - (int) c.getBlue()), 2) << x << ", " << y;
            inked = inked.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : inked.getUnion ({ x, y, 1, 1 });
        }

    // One line, centred in the visible area, no headline above it.
    ASSERT_FALSE (inked.isEmpty());
    EXPECT_LT (inked.getHeight(), 16);
    EXPECT_NEAR (inked.getCentreX(), visible.getCentreX(), 3);
    EXPECT_NEAR (inked.getCentreY(), visible.getCentreY(), 4);

    // The next good text clears it.
    p.setNewText ("Fine", true);
    EXPECT_TRUE (page.getErrorMessage().isEmpty());
}

TEST (MarkdownPreview, CtrlWheelAndPinchZoomKeepTheTopLine)
{
    PageHolder holder;
    MarkdownPreview p (holder);
    p.viewOptions = 0;
    p.setSize (900, 400);
    p.setNewText (paragraphs (60), true);

    auto& page = p.getInternalComponent();
    auto& renderer = p.getRenderer();
    p.getViewport().setViewPosition (0, 1500);
    ASSERT_EQ (p.getViewport().getViewPositionY(), 1500);

    const auto lineBefore = renderer.getLineForY (1500.0f);
    ASSERT_GT (lineBefore, 0);

    juce::MouseWheelDetails wheel { 0.0f, 1.0f, false, false, false };
    page.mouseWheelMove (eventAt (page, { 10.0f, 10.0f }, juce::ModifierKeys::ctrlModifier), wheel);

    EXPECT_FLOAT_EQ (page.getZoomFactor(), 1.2f);
    EXPECT_FLOAT_EQ (p.getStyleData().fontSize, 21.6f);
    EXPECT_FLOAT_EQ (renderer.getStyleData().fontSize, 21.6f);

    // The renderer's scroll arrives from the message queue.
    test::pumpUntil ([&] { return p.getViewport().getViewPositionY() != 1500; }, 5000);
    EXPECT_EQ (renderer.getLineForY ((float) p.getViewport().getViewPositionY()), lineBefore);

    // Without Ctrl the wheel scrolls and does not zoom.
    page.mouseWheelMove (eventAt (page, { 10.0f, 10.0f }, {}), wheel);
    EXPECT_FLOAT_EQ (page.getZoomFactor(), 1.2f);

    const std::pair<float, float> clamps[] = { { 0.3f, 0.5f }, { 4.0f, 3.0f }, { 1.0f, 1.0f }, { NAN, 1.0f } };

    for (const auto& [asked, got] : clamps)
    {
        page.setZoomFactor (asked);
        EXPECT_FLOAT_EQ (page.getZoomFactor(), got) << asked;
    }

    page.setZoomFactor (2.0f);
    page.mouseMagnify (eventAt (page, { 10.0f, 10.0f }, {}), 2.0f);
    EXPECT_FLOAT_EQ (page.getZoomFactor(), 3.0f);
    EXPECT_FLOAT_EQ (p.getStyleData().fontSize, 54.0f);
}

TEST (MarkdownPreview, LinksGiveTheirTooltipAndThePointingHand)
{
    PageHolder holder;
    MarkdownPreview p (holder);
    p.viewOptions = 0;
    p.setSize (900, 400);
    ASSERT_TRUE (p.gotoLink (MarkdownLink (juce::File(), "/a")));

    auto& page = p.getInternalComponent();
    auto& renderer = p.getRenderer();
    juce::StringArray tips;

    // Every link position of the page's first lines, from left to right (no
    // link sets a tooltip of its own: each shows its address).
    for (int i = 0; i < page.getWidth() * 30; i += 2)
    {
        const juce::Point<float> at ((float) (i % page.getWidth()), (float) (2 * (i / page.getWidth())));
        page.mouseMove (eventAt (page, at, {}));

        const auto over = renderer.getHotspotAt (at, page.getLocalBounds().toFloat()).valid;
        EXPECT_EQ (page.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor), over) << at.toString();

        if (over)
            tips.addIfNotAlreadyThere (page.getTooltip());
        else
            EXPECT_TRUE (page.getTooltip().isEmpty()) << at.toString();
    }

    EXPECT_EQ (tips, juce::StringArray ({ "/b", "/c#part" }));
}

TEST (MarkdownPreview, ADragInSelectModeSelectsAndCtrlCCopies)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "the system clipboard needs a display";

    PageHolder holder;
    MarkdownPreview p (holder);
    p.viewOptions = 0;
    p.setSize (900, 600);
    p.setNewText ("First paragraph.\n\nSecond paragraph.\n\nThird paragraph.\n", true);

    const juce::KeyPress ctrlC ('c', juce::ModifierKeys::commandModifier, 0);

    // Nothing selected: handled, the clipboard stays.
    juce::SystemClipboard::copyTextToClipboard ("kept");
    EXPECT_TRUE (p.keyPressed (ctrlC));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "kept");

    // Outside select mode a drag selects nothing and the viewport drags.
    auto& page = p.getInternalComponent();
    page.mouseDown (eventAt (page, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, { 5.0f, 5.0f }));
    page.mouseDrag (eventAt (page, { 400.0f, 60.0f }, juce::ModifierKeys::leftButtonModifier, { 5.0f, 5.0f }, true));
    EXPECT_TRUE (page.getSelectionArea().isEmpty());
    EXPECT_TRUE (p.getRenderer().getSelectionContent().isEmpty());

    p.setSelectMode (true);
    EXPECT_EQ (p.getViewport().getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::never);

    page.mouseDown (eventAt (page, { 400.0f, 60.0f }, juce::ModifierKeys::leftButtonModifier, { 400.0f, 60.0f }));
    page.mouseDrag (eventAt (page, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, { 400.0f, 60.0f }, true));
    EXPECT_EQ (page.getSelectionArea(), juce::Rectangle<int> (5, 5, 395, 55));

    page.mouseUp (eventAt (page, { 5.0f, 5.0f }, {}, { 400.0f, 60.0f }, true));
    EXPECT_TRUE (page.getSelectionArea().isEmpty());

    // The marks stay after the release.
    EXPECT_TRUE (p.keyPressed (ctrlC));
    const auto copied = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_TRUE (copied.contains ("First paragraph.")) << copied;
    EXPECT_FALSE (copied.contains ("Third")) << copied;

    // Other keys are not the preview's.
    EXPECT_FALSE (p.keyPressed (juce::KeyPress ('x', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE (p.keyPressed (juce::KeyPress ('f', juce::ModifierKeys::commandModifier, 0)));

    p.setSelectMode (false);
    EXPECT_EQ (p.getViewport().getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::all);
}

TEST (MarkdownPreview, TheMouseSideButtonsAndTheMenuNavigate)
{
    PageHolder holder;
    MarkdownPreview p (holder);
    p.setSize (600, 400);

    auto& renderer = p.getRenderer();
    const auto current = [&] { return renderer.getLastLink().toString (MarkdownLink::UrlWithAnchor); };

    ASSERT_TRUE (p.gotoLink (MarkdownLink (juce::File(), "/a")));
    ASSERT_TRUE (p.gotoLink (MarkdownLink (juce::File(), "/b")));

    using Button = platform::ExtraMouseButtons::Button;
    auto& page = p.getInternalComponent();

    EXPECT_TRUE (platform::ExtraMouseButtons::deliverPressTo (&page, Button::back, {}));
    EXPECT_EQ (current(), "/a");
    EXPECT_TRUE (platform::ExtraMouseButtons::deliverPressTo (&page, Button::forward, {}));
    EXPECT_EQ (current(), "/b");

    // The margin around the page is the preview's own.
    EXPECT_TRUE (platform::ExtraMouseButtons::deliverPressTo (&p, Button::back, {}));
    EXPECT_EQ (current(), "/a");

    p.handlePageMenuResult (MarkdownPreview::menuForward, {});
    EXPECT_EQ (current(), "/b");
    p.handlePageMenuResult (MarkdownPreview::menuBack, {});
    EXPECT_EQ (current(), "/a");
}

TEST (MarkdownPreview, TheMenuResults)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "the system clipboard needs a display";

    juce::TemporaryFile rootFile;
    const auto root = rootFile.getFile();
    ASSERT_TRUE (root.getChildFile ("folder").createDirectory());
    ASSERT_TRUE (root.getChildFile ("page.md").replaceWithText ("# Page"));
    ASSERT_TRUE (root.getSiblingFile ("outside.md").replaceWithText ("# Outside"));

    // Links inside the root that lead out of it.
    juce::TemporaryFile outsideFile;
    const auto outside = outsideFile.getFile();
    ASSERT_TRUE (outside.createDirectory());
    ASSERT_TRUE (outside.getChildFile ("secret.md").replaceWithText ("# Secret"));
    ASSERT_TRUE (outside.createSymbolicLink (root.getChildFile ("escape"), true));
    ASSERT_TRUE (outside.getChildFile ("secret.md").createSymbolicLink (root.getChildFile ("leak.md"), true));

    PageHolder holder;
    holder.root = root;
    EditingPreview p (holder);
    p.databaseRebuilt();
    ASSERT_EQ (p.getRootDirectory(), root);

    juce::StringArray revealed;
    platform::shell::setRecorder ([&] (platform::shell::Action a, const juce::StringArray& args)
                                  {
                                      if (a == platform::shell::Action::reveal)
                                          revealed.add (args[args.size() - 1]);

                                      return true;
                                  });

    const MarkdownLink linkWithAnchor (root, "/page#part");

    // Copying the link keeps its anchor.
    EXPECT_TRUE (p.performPopupMenuForEditingIcons (MarkdownPreview::menuCopyLink, linkWithAnchor));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "/page#part");

    EXPECT_TRUE (p.performPopupMenuForEditingIcons (MarkdownPreview::menuCreateLinkText, linkWithAnchor));
    EXPECT_TRUE (juce::SystemClipboard::getTextFromClipboard().contains ("(/page#part)"));

    const struct
    {
        juce::String link;
        bool handled;
    } showFile[] = {
        { "/folder", true },        // a folder
        { "/page", true },          // an existing page
        { "/missing", false },      // nothing there
        { "/../outside", false },   // beside the root, not inside it
        { "../outside", false },
        { "/escape", false },       // a linked folder elsewhere
        { "/escape/secret", false },
        { "/leak", false },         // a linked page elsewhere
        { "//etc", false },         // absolute paths
        { outside.getFullPathName(), false },
    };

    for (const auto& s : showFile)
    {
        revealed.clear();
        EXPECT_EQ (p.performPopupMenuForEditingIcons (MarkdownPreview::menuShowFile, MarkdownLink (root, s.link)), s.handled) << s.link;
        EXPECT_EQ (revealed.size(), s.handled ? 1 : 0) << s.link;

        for (const auto& path : revealed)
            EXPECT_TRUE (juce::File (path) == root || juce::File (path).isAChildOf (root)) << path;
    }

    // Editing entries need editing switched on.
    EXPECT_FALSE (p.performPopupMenuForEditingIcons (MarkdownPreview::menuEditPage, linkWithAnchor));
    EXPECT_FALSE (p.performPopupMenuForEditingIcons (MarkdownPreview::menuDebugContent, linkWithAnchor));
    EXPECT_TRUE (p.edits.isEmpty());

    juce::PopupMenu plain;
    p.addEditingMenuItems (plain);
    EXPECT_EQ (plain.getNumItems(), 1);

    p.enableEditing (true);
    EXPECT_TRUE (p.performPopupMenuForEditingIcons (MarkdownPreview::menuEditPage, linkWithAnchor));
    EXPECT_TRUE (p.performPopupMenuForEditingIcons (MarkdownPreview::menuDebugContent, linkWithAnchor));
    EXPECT_EQ (p.edits, juce::StringArray ({ "/page#part", " exact" }));

    juce::PopupMenu editing;
    p.addEditingMenuItems (editing);
    EXPECT_EQ (editing.getNumItems(), 6); // the header counts as an item

    for (const auto other : { 0, -1, 3, 999, 1005 })
        EXPECT_FALSE (p.performPopupMenuForEditingIcons (other, linkWithAnchor)) << other;

    platform::shell::setRecorder ({});
    root.getSiblingFile ("outside.md").deleteFile();
    root.deleteRecursively();
    outside.deleteRecursively();
}

TEST (MarkdownPreview, ADestroyedPreviewLeavesTheHolder)
{
    PageHolder holder;

    {
        MarkdownPreview first (holder);
        EXPECT_EQ (holder.getNumContentProcessors(), 1);

        // Its renderer works with the holder's resolvers.
        EXPECT_TRUE (first.gotoLink (MarkdownLink (juce::File(), "/a")));
        EXPECT_TRUE (first.getRenderer().getCurrentText().contains ("Page A"));

        MarkdownPreview second (holder);
        EXPECT_EQ (holder.getNumContentProcessors(), 2);
    }

    EXPECT_EQ (holder.getNumContentProcessors(), 0);

    // A preview that outlives its holder still follows links, goes back,
    // restyles and goes without touching it. The holder's storage is kept so
    // that a call into the dead holder meets its emptied database at once.
    std::optional<PageHolder> shortLived;
    shortLived.emplace();
    auto orphan = std::make_unique<MarkdownPreview> (*shortLived);
    orphan->setSize (600, 400);
    EXPECT_TRUE (orphan->gotoLink (MarkdownLink (juce::File(), "/b")));
    shortLived.reset();

    EXPECT_TRUE (orphan->gotoLink (MarkdownLink (juce::File(), "/a")));
    EXPECT_TRUE (orphan->getRenderer().getCurrentText().contains ("Page A"));
    EXPECT_TRUE (orphan->navigate (true));
    orphan->setStyleData (orphan->getStyleData());
    EXPECT_EQ (orphan->getLiveHolder(), nullptr);
    orphan = nullptr;
}

} // namespace
} // namespace vantor
