// The markdown preview synchroniser over a frame editing a 200-line
// markdown text and a preview of it, both on the desktop: the debounced
// refresh (its timer driven directly), the alignment after a refresh,
// scrolling either view, the renderer offsets that are no view position,
// and either view deleted before the syncer.

#include "editor/mcl/panels/MarkdownPreviewSyncer.h"

#include "tests/docs/database/TestDatabaseHolder.h"
#include "tests/editor/mcl/panels/PanelTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace mcl
{
namespace
{

// 50 sections of a headline, a blank line, a paragraph and a blank line.
juce::String markdownText()
{
    juce::StringArray lines;

    for (int i = 0; i < 50; ++i)
        lines.addArray ({ "## Section " + juce::String (i), "", "Paragraph text of section " + juce::String (i) + ".", "" });

    return lines.joinIntoString ("\n");
}

struct SyncFixture
{
    SyncFixture() : frame (markdownText(), 500, 400, "{}")
    {
        window.setSize (1100, 400);
        window.addAndMakeVisible (*frame.frame);
        preview = std::make_unique<vantor::MarkdownPreview> (holder);
        window.addAndMakeVisible (*preview);
        frame.frame->removeFromDesktop();
        frame.frame->setBounds (0, 0, 500, 400);
        preview->setBounds (500, 0, 600, 400);
        window.addToDesktop (0);
        window.setVisible (true);
        // What the preview's first page posted (its scroll to the top).
        vantor::test::pumpFor (50);

        syncer = std::make_unique<MarkdownPreviewSyncer> (*frame.frame, *preview);
        syncer->setScrollSyncEnabled (true);

        // The preview shows the text once.
        edit();
        syncer->timerCallback();
    }

    ~SyncFixture()
    {
        syncer.reset();
        preview.reset();
        window.removeFromDesktop();
    }

    // Inside the text (an edit moves the caret there, and the editor
    // follows its caret).
    void edit() { code().insertText (juce::CodeDocument::Position (code(), 101, 0), " "); }

    juce::CodeDocument& code() { return frame.doc.code; }
    TextEditor& editor() { return frame.frame->editor; }
    vantor::MarkdownRenderer& renderer() { return preview->getRenderer(); }
    juce::Point<int> viewPosition() { return preview->getViewport().getViewPosition(); }
    juce::String previewText() { return renderer().getCurrentText(); }

    // Where the preview should sit for the editor's first line.
    int expectedPreviewY() { return (int) renderer().getYForLine (editor().getFirstLineOnScreen()); }

    test::ShownFrame frame;
    juce::Component window;
    vantor::test::PlainDatabaseHolder holder;
    std::unique_ptr<vantor::MarkdownPreview> preview;
    std::unique_ptr<MarkdownPreviewSyncer> syncer;
};

TEST (MarkdownPreviewSyncer, TenEditsGiveOneRefreshAfterTheLast)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    SyncFixture f;
    ASSERT_EQ (f.previewText(), f.code().getAllContent());
    EXPECT_FALSE (f.syncer->isTimerRunning());

    // Every edit restarts the 500 ms countdown; the preview waits.
    for (int i = 0; i < 10; ++i)
    {
        f.edit();
        EXPECT_TRUE (f.syncer->isTimerRunning());
        EXPECT_EQ (f.syncer->getTimerInterval(), 500);
        EXPECT_NE (f.previewText(), f.code().getAllContent());
    }

    f.syncer->timerCallback();
    EXPECT_EQ (f.previewText(), f.code().getAllContent());
    EXPECT_FALSE (f.syncer->isTimerRunning());
}

// The same burst on the message loop's own timer: each edit holds the
// refresh back (a countdown that was not restarted would fire inside the
// burst). Gaps the loaded machine stretched towards 500 ms prove nothing
// and are not judged.
TEST (MarkdownPreviewSyncer, EditsInQuickSuccessionHoldTheRefreshBack)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    SyncFixture f;
    const auto shown = f.previewText();
    auto last = juce::Time::getMillisecondCounterHiRes();

    for (int i = 0; i < 10; ++i)
    {
        f.edit();
        const auto editedAt = juce::Time::getMillisecondCounterHiRes();
        vantor::test::pumpFor (100);

        if (juce::Time::getMillisecondCounterHiRes() - last < 400.0)
        {
            EXPECT_EQ (f.previewText(), shown) << "edit " << i;
        }

        last = editedAt;
    }

    ASSERT_TRUE (vantor::test::pumpUntil ([&f] { return f.previewText() == f.code().getAllContent(); }, 10000))
        << "waited for the refresh after the last edit";
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - last, 450.0);
    EXPECT_FALSE (f.syncer->isTimerRunning());
}

TEST (MarkdownPreviewSyncer, AHiddenPreviewKeepsItsTextAndTheTimerStops)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    SyncFixture f;
    const auto shown = f.previewText();
    f.preview->setVisible (false);
    f.edit();
    f.syncer->timerCallback();
    EXPECT_EQ (f.previewText(), shown);
    EXPECT_FALSE (f.syncer->isTimerRunning());

    // Stale until the next edit.
    f.preview->setVisible (true);
    f.edit();
    f.syncer->timerCallback();
    EXPECT_EQ (f.previewText(), f.code().getAllContent());
}

TEST (MarkdownPreviewSyncer, RefreshPutsThePreviewAtTheEditorsFirstLine)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    SyncFixture f;

    // A scroll request the renderer raises (as a parse jumping to an
    // anchor does) is ignored while the refresh runs.
    struct Jumper : public vantor::MarkdownRenderer::Listener
    {
        void markdownWasParsed (const juce::Result&) override
        {
            if (renderer != nullptr)
                renderer->scrollToY (0.0f);
        }

        vantor::MarkdownRenderer* renderer = nullptr;
    } jumper;

    jumper.renderer = &f.renderer();
    f.renderer().addListener (&jumper);

    f.editor().setFirstLineOnScreen (100);
    f.edit();
    f.syncer->timerCallback();
    vantor::test::pumpFor (50);

    EXPECT_GT (f.expectedPreviewY(), 0);
    EXPECT_EQ (f.viewPosition(), juce::Point<int> (0, f.expectedPreviewY()));
    EXPECT_FALSE (f.renderer().ignoreScroll);
    f.renderer().removeListener (&jumper);
}

TEST (MarkdownPreviewSyncer, EitherBarMovesTheOtherViewWithoutBouncingBack)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    SyncFixture f;

    // The editor's bar: the preview follows to the editor's first line.
    auto& editorBar = f.editor().getVerticalScrollBar();
    editorBar.setCurrentRangeStart (2500.0, juce::sendNotificationSync);
    vantor::test::pumpFor (50);
    const auto editorLine = f.editor().getFirstLineOnScreen();
    EXPECT_GT (editorLine, 100);
    EXPECT_GT (f.expectedPreviewY(), 0);
    EXPECT_EQ (f.viewPosition(), juce::Point<int> (0, f.expectedPreviewY()));

    // The preview's bar: the editor puts the line under the view's top
    // at its own top; the preview stays where the user put it.
    auto& bar = f.preview->getViewport().getVerticalScrollBar();
    bar.setCurrentRangeStart (300.0, juce::sendNotificationSync);
    vantor::test::pumpFor (50);
    EXPECT_EQ (f.viewPosition().y, 300);
    const auto line = f.renderer().getLineForY (300.0f);
    EXPECT_LT (line, editorLine);
    const auto top = f.frame.doc.doc->lineY (line, 0) * f.editor().getScaleFactor() + f.editor().getTranslation().y;
    EXPECT_NEAR (top, 0.0f, 0.5f);

    // Horizontal scrolls are not followed.
    const auto before = f.viewPosition();
    f.editor().getHorizontalScrollBar().setCurrentRangeStart (40.0, juce::sendNotificationSync);
    vantor::test::pumpFor (20);
    EXPECT_EQ (f.viewPosition(), before);
}

TEST (MarkdownPreviewSyncer, RendererOffsetsBecomeViewPositions)
{
    struct Case
    {
        float y;
        int position;
    };

    const Case cases[] = {
        { 120.9f, 120 },
        { 0.0f, 0 },
        { -3.7f, -3 },
        { std::numeric_limits<float>::infinity(), 0 },
        { -std::numeric_limits<float>::infinity(), 0 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
        { 3.0e9f, 0 },
        { -3.0e9f, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MarkdownPreviewSyncer::toViewPosition (c.y), c.position) << c.y;
}

TEST (MarkdownPreviewSyncer, EitherViewMayGoFirst)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    // The preview first: scrolling and editing reach no freed syncer, and
    // the syncer leaves the editor's bar on its own.
    {
        SyncFixture f;
        f.preview.reset();
        f.edit();
        f.syncer->timerCallback();
        f.editor().setFirstLineOnScreen (50);
        f.syncer.reset();
        f.editor().setFirstLineOnScreen (80);
        f.edit();
        vantor::test::pumpFor (20);
        EXPECT_GT (f.editor().getFirstLineOnScreen(), 50);
    }

    // The frame first while its document lives on: the syncer still
    // leaves the code document.
    {
        SyncFixture f;
        f.frame.frame.reset();
        f.edit();
        EXPECT_TRUE (f.syncer->isTimerRunning());
        const auto shown = f.previewText();
        f.syncer->timerCallback();
        EXPECT_EQ (f.previewText(), shown);
        f.preview->getViewport().getVerticalScrollBar().setCurrentRangeStart (100.0, juce::sendNotificationSync);
        f.syncer.reset();
        const auto length = f.code().getNumCharacters();
        f.edit();
        EXPECT_EQ (f.code().getNumCharacters(), length + 1);
    }
}

} // namespace
} // namespace mcl
