// The simple markdown display: sizes it ignores, fitting its content,
// following links by a left click only (the pointing hand over them), its
// fading 13-pixel scroll bar, and a page with a folded code block drawn and
// compared with its reference.

#include "docs/elements/MarkdownCodeComponent.h"
#include "docs/elements/MarkdownElements.h"
#include "docs/display/SimpleMarkdownDisplay.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor
{
namespace
{

// Drives a SimpleMarkdownDisplay through its members: text goes in by setText, the renderer turns
// it into elements, internalComp holds the content and viewport scrolls it. Presses built by
// pressAt go straight to the mouse handlers of internalComp, and the resolver added to the
// renderer, Pages or a struct derived from it, supplies the page of a followed link. The checks
// then compare the sizes of these parts with the height the renderer gives for the same width,
// which is 13 pixels less than the display's unless resizeToFit is set.
struct Pages : public MarkdownParser::LinkResolver
{
    // Any link but "/b" gets an empty string, so "/b" is the one page a test can reach through
    // this resolver.
    juce::String resolveURL (const MarkdownLink& link) override
    {
        return link.toString (MarkdownLink::UrlOnly) == "/b" ? "Page B\n" : juce::String();
    }

    LinkResolver* clone (MarkdownParser*) const override { return new Pages(); }
    juce::Identifier getId() const override { return "Pages"; }
    int getPriority() const override { return 2; }
};

// Takes c as both the event's component and its originator, so the position is in c's own
// coordinates and needs no conversion. The press position equals the current one and the click
// count is 1: a single click without a drag.
juce::MouseEvent pressAt (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             now, at, now, 1, false);
}

juce::String codeLines (int n)
{
    juce::StringArray lines;

    for (int i = 0; i < n; ++i)
        lines.add ("var value" + juce::String (i) + " = Math.round(" + juce::String (i) + " * 0.5); // line " + juce::String (i + 1));

    return lines.joinIntoString ("\n");
}

TEST (SimpleMarkdownDisplay, AnEmptySizeChangesNothing)
{
    SimpleMarkdownDisplay d;
    d.setSize (300, 200);
    d.setText ("Some words of a paragraph.\n\nAnd [a link](/b).\n");

    // Taken by value before the size changes, so every pass of the loop is compared with the first
    // layout and not with the pass before it.
    const auto contentBounds = d.internalComp.getBounds();
    const auto viewportBounds = d.viewport.getBounds();
    const auto total = d.totalHeight;
    EXPECT_EQ (contentBounds.getWidth(), 300 - 13);
    EXPECT_EQ (viewportBounds, juce::Rectangle<int> (0, 0, 300, 200));
    EXPECT_GT (total, 0.0f);

    // One side empty, then the other, then both: a test of the width alone would let 300 x 0
    // through and lay the page out again.
    for (const auto size : { juce::Point<int> (0, 200), juce::Point<int> (300, 0), juce::Point<int> (0, 0) })
    {
        d.setSize (size.x, size.y);
        EXPECT_EQ (d.internalComp.getBounds(), contentBounds) << size.toString();
        EXPECT_EQ (d.viewport.getBounds(), viewportBounds) << size.toString();
        EXPECT_EQ (d.totalHeight, total) << size.toString();
    }
}

TEST (SimpleMarkdownDisplay, ResizeToFitTakesTheContentHeightPlusOne)
{
    SimpleMarkdownDisplay d;
    d.resizeToFit = true;
    // The height of 10 is a start value that the fit replaces; the position and the width have to
    // survive it.
    d.setBounds (5, 7, 320, 10);

    // A font size that gives a fractional height, so truncation shows.
    auto style = d.renderer.getStyleData();
    // The style is a copy, so the font size counts only after setStyleData, here ahead of the
    // text.
    style.fontSize = 17.3f;
    d.renderer.setStyleData (style);
    d.setText ("A paragraph that wraps over a few lines of the display at this width, with more words.\n");

    // Asked for the full 320, since no pixels go to a scroll bar in this mode. A content height of
    // 80.4, say, makes the display (int) 81.4 = 81 high and the content component (int) 80.4 = 80,
    // so the display is not lower than its text.
    const auto contentHeight = d.renderer.getHeightForWidth (320.0f, true);
    // A whole number would come out the same from truncating and from rounding, and the checks
    // below would pass without telling them apart.
    ASSERT_NE (contentHeight, std::floor (contentHeight)) << "the content should have a fractional height";
    EXPECT_EQ (d.getHeight(), (int) (contentHeight + 1.0f));
    EXPECT_EQ (d.getBounds().getPosition(), juce::Point<int> (5, 7));
    EXPECT_EQ (d.getWidth(), 320);
    EXPECT_EQ (d.internalComp.getWidth(), 320) << "no room is kept for the scroll bar";
    EXPECT_EQ (d.internalComp.getHeight(), (int) contentHeight);
}

TEST (SimpleMarkdownDisplay, ALeftClickOnALinkFollowsItAndARightClickDoesNot)
{
    SimpleMarkdownDisplay d;
    d.renderer.addLinkResolver (new Pages());
    d.setSize (400, 300);
    d.setText ("Go [to b](/b) now.\n");

    const auto* paragraph = d.renderer.getElements()[0];
    ASSERT_EQ (paragraph->hotspots.size(), 1);
    // Kept as a value because the paragraph and its hotspots belong to the page that the last
    // press replaces. It serves as a position in internalComp as it stands, the paragraph being
    // the first element.
    const auto onLink = paragraph->hotspots[0].area.getCentre();

    // The pointing hand over the link only.
    d.internalComp.mouseMove (pressAt (d.internalComp, onLink, {}));
    EXPECT_EQ (d.internalComp.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    d.internalComp.mouseMove (pressAt (d.internalComp, { 1.0f, 1.0f }, {}));
    EXPECT_EQ (d.internalComp.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    // The same spot as the left click further down, so the button is the one difference between
    // the two results.
    d.internalComp.mouseDown (pressAt (d.internalComp, onLink, juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE (d.renderer.canNavigate (true));
    EXPECT_TRUE (d.renderer.getCurrentText().startsWith ("Go"));

    d.internalComp.mouseDown (pressAt (d.internalComp, { 1.0f, 1.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_FALSE (d.renderer.canNavigate (true)) << "no link under the press";

    // The press alone follows the link; no mouseUp is sent.
    d.internalComp.mouseDown (pressAt (d.internalComp, onLink, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (d.renderer.getCurrentText().startsWith ("Page B"));
    EXPECT_EQ (d.renderer.getUndoManager().getUndoDescription(), "New Link");
    // One followed link is one undoable action, so a single step back returns to the page before.
    EXPECT_EQ (d.renderer.getUndoManager().getNumActionsInCurrentTransaction(), 1);
    EXPECT_TRUE (d.renderer.canNavigate (true));
}

// The page the display shows changes without setText when a link is
// followed or a code block is expanded: the content is laid out again, so
// it can be scrolled to its end, and the new page's code components are
// placed in it.
TEST (SimpleMarkdownDisplay, AFollowedLinkOrAnExpandedBlockIsLaidOutAgain)
{
    // Derives from Pages to keep its id and priority; just the page text differs.
    struct LongPage : public Pages
    {
        juce::String resolveURL (const MarkdownLink& link) override
        {
            if (link.toString (MarkdownLink::UrlOnly) != "/b")
                return {};

            // One paragraph, a code block of 3 lines and then 40 paragraphs, as the doubled line
            // feeds split the lines.
            return "Page B\n\n```javascript\n" + codeLines (3) + "\n```\n\n" + codeLines (40).replace ("\n", "\n\n");
        }

        // Needed although Pages has a clone: the inherited one would make a Pages, whose "/b" is a
        // single line.
        LinkResolver* clone (MarkdownParser*) const override { return new LongPage(); }
    };

    const auto codeComponents = [] (SimpleMarkdownDisplay& d)
    {
        // Raw pointers into the current page, so the list is fetched anew after a page change.
        juce::Array<MarkdownCodeComponentBase*> found;

        for (auto* c : d.internalComp.getChildren())
            if (auto* cc = dynamic_cast<MarkdownCodeComponentBase*> (c))
                found.add (cc);

        return found;
    };

    SimpleMarkdownDisplay d;
    d.renderer.addLinkResolver (new LongPage());
    d.setSize (400, 300);
    d.setText ("Go [to b](/b) now.\n");
    const auto shortHeight = d.internalComp.getHeight();

    const auto onLink = d.renderer.getElements()[0]->hotspots[0].area.getCentre();
    d.internalComp.mouseDown (pressAt (d.internalComp, onLink, juce::ModifierKeys::leftButtonModifier));
    ASSERT_TRUE (d.renderer.getCurrentText().startsWith ("Page B"));

    const auto pageHeight = d.renderer.getHeightForWidth (400.0f - 13.0f, true);
    // The 300 is the display's own height, so a content component left at its old size could not
    // pass for the new one.
    EXPECT_GT (pageHeight, (float) shortHeight + 300.0f);
    EXPECT_EQ (d.internalComp.getHeight(), (int) pageHeight) << "the new page can be scrolled to its end";
    ASSERT_EQ (codeComponents (d).size(), 1) << "the new page's code block is shown";

    // A folded block that opens makes the page taller.
    d.setText ("Before.\n\n```javascript\n" + codeLines (30) + "\n```\n\nAfter.\n");
    const auto blocks = codeComponents (d);
    ASSERT_EQ (blocks.size(), 1);
    auto* block = blocks.getFirst();
    ASSERT_TRUE (block->isCollapsed());
    const auto foldedHeight = d.internalComp.getHeight();

    // Called directly, without a message loop, so the new layout has to be complete when the call
    // returns.
    block->buttonClicked (block->getExpandButton());
    EXPECT_FALSE (block->isCollapsed());
    EXPECT_EQ (d.internalComp.getHeight(), (int) d.renderer.getHeightForWidth (400.0f - 13.0f, true));
    // The block has 30 lines; growth by more than 20 line heights shows that the hidden part
    // really got its room.
    EXPECT_GT (d.internalComp.getHeight(), foldedHeight + 20 * block->getLineHeight());
    EXPECT_LE (block->getBottom(), d.internalComp.getHeight());
}

TEST (SimpleMarkdownDisplay, TheVerticalBarIsThirteenThickAndFades)
{
    SimpleMarkdownDisplay d;
    EXPECT_EQ (d.viewport.getScrollBarThickness(), 13);
    EXPECT_EQ (d.viewport.getViewedComponent(), &d.internalComp);
    EXPECT_FALSE (d.viewport.isHorizontalScrollBarShown());
    EXPECT_EQ (d.fader.getNumLiveScrollBars(), 1);
    EXPECT_EQ (&d.viewport.getVerticalScrollBar().getLookAndFeel(), &d.fader.getLookAndFeel());
    EXPECT_EQ (d.viewport.getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::all);

    // A page taller than the display scrolls.
    d.setSize (200, 100);
    d.setText (codeLines (40).replace ("\n", "\n\n"));
    EXPECT_GT (d.internalComp.getHeight(), 100);
    EXPECT_TRUE (d.viewport.isVerticalScrollBarShown());

    // Scrolling shows the bar, which then fades back to its floor.
    auto& bar = d.viewport.getVerticalScrollBar();
    d.viewport.setViewPosition (0, 50);
    EXPECT_FLOAT_EQ (bar.getAlpha(), 1.0f);
    // The fade takes time, so the condition is polled, and 0.01 above the floor counts as arrived.
    EXPECT_TRUE (test::pumpUntil ([&] { return bar.getAlpha() <= ScrollbarFader::minimumAlpha + 0.01f; }))
        << "waited for the bar to fade";
}

TEST (SimpleMarkdownDisplay, APageWithAFoldedScriptBlockMatchesItsReference)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "no display";

    SimpleMarkdownDisplay d;
    d.setSize (400, 300);
    d.setText ("# A Headline\n\n"
               "A paragraph with [a link](/other) before the code.\n\n"
               "```javascript\n" + codeLines (30) + "\n```\n");

    // The block's component sits in the page, folded.
    MarkdownCodeComponentBase* code = nullptr;

    for (auto* c : d.internalComp.getChildren())
        if (auto* cc = dynamic_cast<MarkdownCodeComponentBase*> (c))
            code = cc;

    ASSERT_NE (code, nullptr);
    EXPECT_TRUE (code->isCollapsed());
    EXPECT_TRUE (code->getExpandButton()->isVisible());
    EXPECT_EQ (code->getWidth(), 400 - 13);

    // The display paints no background of its own: its owner's shows.
    juce::Image image (juce::Image::ARGB, 400, 300, true);

    {
        // This Graphics ends with the block, so drawing is finished before the image is compared.
        juce::Graphics g (image);
        g.fillAll (d.renderer.getStyleData().bgColour);
        // Paints the children too, without a window; true makes it ignore the component's own
        // alpha.
        d.paintEntireComponent (g, true);
    }

    const test::ImageTolerance tolerance { test::referenceChannelTolerance, test::referenceMaxOutsideFraction,
                                           "CORVANE_UPDATE_SNAPSHOTS" };
    EXPECT_EQ (test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/docs/data"),
                                            test::testHome().getChildFile ("markdown-renders"), "simple-display-code-block",
                                            tolerance),
               "");
}

} // namespace
} // namespace vantor
