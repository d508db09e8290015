// The documentation browser's page: its layout at several sizes, the zoom
// by Ctrl + wheel and pinch that keeps the source line at the top, the
// viewport hidden while nothing can be shown, link tooltips, selection and
// Ctrl+C, and what every context menu result does.

#include "docs/display/MarkdownPreview.h"
#include "platform/shell/DesktopShell.h"
#include "tests/docs/database/HolderFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

using test::FolderHolder;

// The tests drive a real preview built on a holder over a temporary cache folder and read its
// viewport, page component and renderer directly. Most set a size and a markdown text first,
// because page width, hotspots and source lines depend on both, then send hand-made mouse events,
// key presses or menu results and check what changed. Those mouse events put press and current
// position at the same point, as one click without a drag, so a drag has to be derived from the
// press event. Edit requests end up in a list in the fixture, and requests to the desktop shell in
// a recorder that the menu test installs.
juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             now, at, now, 1, false);
}

// One headline and 80 paragraphs, enough for the page to be several viewports tall, so there is
// room to scroll and a source line well below the first to hold on to.
juce::String longPage()
{
    juce::String text ("# Top\n\n");

    for (int i = 0; i < 80; ++i)
        text << "Paragraph number " << i << " with a few words to wrap.\n\n";

    return text;
}

struct PreviewFixture
{
    PreviewFixture()
    {
        cache = docs.folder ("cache");
        holder = std::make_unique<FolderHolder> (cache, juce::File());
        preview = std::make_unique<CountingPreview> (*holder);
    }

    // The preview was built on a reference to the holder, so it has to go first. The members are
    // declared in the order that gives the same sequence.
    ~PreviewFixture()
    {
        preview.reset();
        holder.reset();
    }

    struct CountingPreview : public MarkdownPreview
    {
        using MarkdownPreview::MarkdownPreview;

        // Records the request instead of running the base class's handling. The suffix makes the
        // exact flag visible in the recorded string.
        void editCurrentPage (const MarkdownLink& link, bool exact) override
        {
            edits.add (link.toString (MarkdownLink::UrlWithAnchor) + (exact ? " exact" : ""));
        }

        juce::StringArray edits;
    };

    // The reference belongs to the preview and is valid only as long as the preview is.
    MarkdownPreview::InternalComponent& page() { return preview->internalComponent; }

    test::TemporaryDocs docs;
    juce::File cache;
    std::unique_ptr<FolderHolder> holder;
    std::unique_ptr<CountingPreview> preview;
};

TEST (MarkdownPreview, LaysOutThePageInsideItsMargins)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> viewport;
        int pageWidth;
    };

    // The margins are 32 on the left and 16 on the other sides: 900 - 48 = 852 and 600 - 32 = 568.
    // Sizes stop at 0 rather than going negative (40 - 48), and in the last case the origin is
    // held inside the 20 x 10 component as well. The page takes the smaller of 800 and the
    // viewport less 13: 852 - 13 = 839 gives 800, 352 - 13 gives 339.
    const Case cases[] = {
        { 900, 600, { 32, 16, 852, 568 }, 800 },  // wide: the page stops at 800
        { 400, 300, { 32, 16, 352, 268 }, 339 },  // narrow: the viewport less its scroll bar
        { 40, 40, { 32, 16, 0, 8 }, 0 },          // the margins eat it all
        { 20, 10, { 20, 10, 0, 0 }, 0 },
    };

    PreviewFixture f;
    f.preview->setNewText ("# Title\n\nSome text.", true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        f.preview->setSize (c.w, c.h);
        EXPECT_EQ (f.preview->viewport.getBounds(), c.viewport);
        EXPECT_EQ (f.page().getWidth(), c.pageWidth);
    }
}

TEST (MarkdownPreview, ZoomKeepsTheSourceLineAtTheTop)
{
    PreviewFixture f;
    f.preview->setSize (900, 600);
    f.preview->setNewText (longPage(), true);
    // The size was set before the text, and setting an equal size again would not trigger a
    // layout, so it is asked for directly.
    f.preview->resized();

    // The view is 568 high and is moved to 1200, so it needs 1768 of page; a shorter page would
    // limit the position.
    ASSERT_GT (f.page().getHeight(), 2000);
    f.preview->viewport.setViewPosition (0, 1200);
    // The zoom changes the height of everything above the view, so the pixel position cannot be
    // compared; the source line can. It must be above 0, since a view left at the top would prove
    // nothing.
    const auto lineBefore = f.preview->renderer.getLineForY ((float) f.preview->viewport.getViewPositionY());
    ASSERT_GT (lineBefore, 0);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    f.page().mouseWheelMove (eventAt (f.page(), { 10.0f, 10.0f }, juce::ModifierKeys::ctrlModifier), wheel);

    EXPECT_FLOAT_EQ (f.page().getZoomFactor(), 1.2f);
    // 18 at zoom 1, times 1.2.
    EXPECT_FLOAT_EQ (f.preview->renderer.getStyleData().fontSize, 21.6f);

    // The renderer's scroll arrives through the message queue.
    ASSERT_TRUE (test::pumpUntil ([&] {
        return f.preview->renderer.getLineForY ((float) f.preview->viewport.getViewPositionY()) == lineBefore;
    }, 5000)) << "the line " << lineBefore << " back at the top after the zoom";

    // Without Ctrl the wheel scrolls and leaves the zoom.
    f.page().mouseWheelMove (eventAt (f.page(), { 10.0f, 10.0f }, {}), wheel);
    EXPECT_FLOAT_EQ (f.page().getZoomFactor(), 1.2f);
}

TEST (MarkdownPreview, ZoomIsClampedAndWidensThePageWithinTheViewport)
{
    PreviewFixture f;
    f.preview->setSize (900, 600);
    f.preview->setNewText ("Text", true);

    f.page().setZoomFactor (0.3f);
    EXPECT_FLOAT_EQ (f.page().getZoomFactor(), 0.5f);
    // Half of 800: below zoom 1 the page narrows with the text.
    EXPECT_EQ (f.page().getWidth(), 400);

    f.page().setZoomFactor (4.0f);
    EXPECT_FLOAT_EQ (f.page().getZoomFactor(), 3.0f);

    f.page().setZoomFactor (2.0f);
    EXPECT_EQ (f.page().getWidth(), 852 - 13);  // 1600 limited by the viewport

    // Magnifying 2 by 2 would give 4, so the gesture meets the same upper limit as a direct call.
    f.page().mouseMagnify (eventAt (f.page(), { 1.0f, 1.0f }, {}), 2.0f);
    EXPECT_FLOAT_EQ (f.page().getZoomFactor(), 3.0f);

    // NaN compares false with both limits, so a plain range check would let it through; the
    // previous factor has to stay.
    f.page().setZoomFactor (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (f.page().getZoomFactor(), 3.0f);

    // The next resize gives the page its normal width again.
    f.preview->setSize (1200, 600);
    // The viewport would allow 1200 - 48 - 13 = 1139, so it is the 800 limit that decides here.
    EXPECT_EQ (f.page().getWidth(), 800);
}

TEST (MarkdownPreview, HidesTheViewportOnlyWithNothingToShowAndNoText)
{
    PreviewFixture f;  // no content.dat in the cache folder
    f.holder->rebuildDatabase();
    ASSERT_TRUE (f.holder->cachedContentMissing);

    f.preview->setSize (400, 300);
    f.preview->setNewText ({}, true);
    EXPECT_FALSE (f.preview->viewport.isVisible());

    f.preview->setNewText ("Any text", true);
    EXPECT_TRUE (f.preview->viewport.isVisible());

    f.holder->cachedContentMissing = false;
    // Text is empty as in the first step; only the flag differs, which shows that both conditions
    // are needed to hide the viewport.
    f.preview->setNewText ({}, true);
    EXPECT_TRUE (f.preview->viewport.isVisible());
}

TEST (MarkdownPreview, LinksShowTheirAddressAndThePointingHand)
{
    PreviewFixture f;
    f.preview->setSize (600, 400);
    f.preview->setNewText ("Go [there](/target#part) now, and more text.", true);
    f.preview->resized();

    auto& r = f.preview->renderer;
    const auto area = f.page().getLocalBounds().toFloat();
    juce::Point<float> onLink;
    bool found = false;

    // Where the link lands depends on the font's metrics, so a 2 pixel grid is searched for the
    // first point with a valid hotspot.
    for (float y = 0.0f; y < 80.0f && ! found; y += 2.0f)
        for (float x = 0.0f; x < 400.0f && ! found; x += 2.0f)
            if (r.getHotspotAt ({ x, y }, area).valid)
                onLink = { x, y }, found = true;

    ASSERT_TRUE (found);

    f.page().mouseMove (eventAt (f.page(), onLink, {}));
    EXPECT_EQ (f.page().getTooltip(), "/target#part");
    EXPECT_EQ (f.page().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // The page is 600 - 48 - 13 = 539 wide, so x = 590 lies to the right of it and cannot hit a
    // link.
    f.page().mouseMove (eventAt (f.page(), { 590.0f, 390.0f }, {}));
    EXPECT_TRUE (f.page().getTooltip().isEmpty());
    EXPECT_EQ (f.page().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST (MarkdownPreview, SelectModeDragSelectsAndCtrlCCopies)
{
    PreviewFixture f;
    f.preview->setSize (600, 400);
    f.preview->setNewText ("First paragraph.\n\nSecond paragraph.\n\nThird paragraph.", true);
    f.preview->resized();

    const juce::KeyPress copy ('c', juce::ModifierKeys::commandModifier, 0);

    // Nothing selected: handled, and the clipboard stays as it was.
    juce::SystemClipboard::copyTextToClipboard ("before");
    EXPECT_TRUE (f.preview->keyPressed (copy));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "before");

    f.preview->setSelectMode (true);
    auto& page = f.page();
    const auto down = eventAt (page, { 2.0f, 2.0f }, juce::ModifierKeys::leftButtonModifier);
    page.mouseDown (down);
    // Derived from the press, so the event keeps the press position and spans from there to just
    // above the page's bottom, across all three paragraphs.
    page.mouseDrag (down.withNewPosition (juce::Point<float> (300.0f, (float) page.getHeight() - 2.0f)));

    EXPECT_TRUE (f.preview->keyPressed (copy));
    const auto copied = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_TRUE (copied.contains ("First paragraph")) << copied;
    EXPECT_TRUE (copied.contains ("Third paragraph")) << copied;

    // Other shortcuts are reported as not handled, even with a selection present.
    EXPECT_FALSE (f.preview->keyPressed (juce::KeyPress ('x', juce::ModifierKeys::commandModifier, 0)));
}

TEST (MarkdownPreview, MenuResultsDoWhatTheirEntriesSay)
{
    PreviewFixture f;
    const auto pages = f.docs.folder ("pages");
    f.docs.write ("pages/existing.md", "# Existing\n");
    f.docs.folder ("pages/folder");
    f.preview->rootDirectory = pages;

    std::vector<std::pair<platform::shell::Action, juce::StringArray>> requests;
    platform::shell::setRecorder ([&] (platform::shell::Action a, const juce::StringArray& args)
    {
        requests.push_back ({ a, args });
        return true;
    });

    auto& p = *f.preview;
    const MarkdownLink withAnchor (pages, "/existing#part");

    EXPECT_TRUE (p.performPopupMenuForEditingIcons (MarkdownPreview::CopyLinkItem, withAnchor));
    EXPECT_TRUE (juce::SystemClipboard::getTextFromClipboard().startsWith ("/existing#part"));

    EXPECT_TRUE (p.performPopupMenuForEditingIcons (MarkdownPreview::ShowFileItem, MarkdownLink (pages, "/folder")));
    EXPECT_TRUE (p.performPopupMenuForEditingIcons (MarkdownPreview::ShowFileItem, MarkdownLink (pages, "/existing")));
    // "/existing" was found as existing.md, but nothing matches this one: the result is false and
    // no request is made, which the count of two below confirms.
    EXPECT_FALSE (p.performPopupMenuForEditingIcons (MarkdownPreview::ShowFileItem, MarkdownLink (pages, "/missing")));
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].first, platform::shell::Action::reveal);
    EXPECT_TRUE (requests[0].second.joinIntoString (" ").contains ("folder"));
    // Either form is accepted: the containing folder as an argument of its own, or a path naming
    // the file.
    EXPECT_TRUE (requests[1].second.contains (pages.getFullPathName()) || requests[1].second.joinIntoString (" ").contains ("existing.md"))
        << requests[1].second.joinIntoString ("|");

    // The editing entries only with editing on.
    EXPECT_FALSE (p.performPopupMenuForEditingIcons (MarkdownPreview::EditPageItem, withAnchor));
    EXPECT_FALSE (p.performPopupMenuForEditingIcons (MarkdownPreview::DebugContentItem, withAnchor));
    EXPECT_TRUE (f.preview->edits.isEmpty());

    p.editingEnabled = true;
    EXPECT_TRUE (p.performPopupMenuForEditingIcons (MarkdownPreview::EditPageItem, withAnchor));
    EXPECT_TRUE (p.performPopupMenuForEditingIcons (MarkdownPreview::DebugContentItem, withAnchor));
    // The edit entry passes the clicked link with its anchor and exact off. The debug entry passes
    // exact on with a link that prints as nothing, so only the suffix is left.
    EXPECT_EQ (f.preview->edits, juce::StringArray ({ "/existing#part", " exact" }));

    // Editing is still on, so these are refused for their number alone. 0 is what a JUCE popup
    // menu returns when it is dismissed.
    for (const int other : { 0, 1, 2, 3, 999, 1005, -1 })
        EXPECT_FALSE (p.performPopupMenuForEditingIcons (other, withAnchor)) << other;

    // The recorder holds a reference to the local request list, so it is taken out before that
    // list ends.
    platform::shell::setRecorder ({});
}

TEST (MarkdownPreview, TheRendererWorksWithClonesOfTheHoldersResolvers)
{
    PreviewFixture f;
    ASSERT_EQ (f.preview->linkResolvers.size(), 1);
    ASSERT_EQ (f.preview->imageProviders.size(), 1);

    // After a rebuild the renderer holds exactly clones of the processor's
    // fresh lists, not a second set.
    f.holder->rebuildDatabase();
    EXPECT_EQ (f.preview->renderer.getNumLinkResolvers(), 1);
    EXPECT_EQ (f.preview->renderer.getNumImageProviders(), 1);

    f.preview->setNewText ("Again", true);
    // A new text must not add another set of clones either.
    EXPECT_EQ (f.preview->renderer.getNumLinkResolvers(), 1);

    f.preview->linkResolvers.clear();
    f.preview->imageProviders.clear();
    // The renderer has clones of its own, so emptying the preview's lists has to be passed on.
    // Counts of 0 show that the update replaces the renderer's lists rather than adding to them.
    f.preview->resolversUpdated();
    EXPECT_EQ (f.preview->renderer.getNumLinkResolvers(), 0);
    EXPECT_EQ (f.preview->renderer.getNumImageProviders(), 0);
}

} // namespace
} // namespace vantor
