// The code map: its window of lines and cells over documents and strips of
// several sizes, the selection marks, the character alphas, strips and
// frames without size, the menu's settings, the smoothed jump, dragging,
// the hover band and the hover preview's place, and its picture.

#include "editor/mcl/panels/CodeMap.h"

#include "tests/editor/mcl/editor/EditorTestSupport.h"
#include "tests/editor/mcl/panels/PanelTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/display/RecordingDialogs.h"

#include <gtest/gtest.h>

namespace mcl
{
namespace
{

// Calls the component's own paint, so children are not in the picture. The image starts
// transparent, which lets the tests tell drawn pixels by their alpha, and is at least 1 x 1
// because an image needs a size even when the component has none.
juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paint (g);
    return image;
}

// Blank means fully transparent: a pixel painted in any colour with some alpha counts as drawn.
bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

// A frame whose code map strip is `stripHeight` high (the frame adds its
// 32-pixel top row).
struct MapFixture : public test::ShownFrame
{
    MapFixture (const juce::String& text, int stripHeight, int width = 600)
        : ShownFrame (text, width, stripHeight + 32)
    {
        // Fills the cells at once, so that the tests need not wait for the delayed rebuild.
        map().rebuild();
    }

    // The reference points into the frame and dangles once a test resets the frame.
    CodeMap& map() { return frame->codeMap; }
};

// The window holds as many lines as fit at 2 pixels each, or the whole document if that is
// shorter. It is centred on the editor's lines and pushed back inside the document at either end.
TEST (CodeMap, WindowAndCellsFollowDocumentStripAndEditor)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    struct Case
    {
        const char* what;
        int lines, stripHeight;
        juce::Range<int> editorLines;
        bool active;
        juce::Range<int> window;
    };

    const Case cases[] = {
        { "10,000 lines turn the map off", 10000, 400, { 0, 40 }, false, {} },
        { "9,999 lines show the miniature", 9999, 400, { 0, 40 }, true, { 0, 200 } },
        { "20 lines fit a 400-pixel strip", 20, 400, { 0, 20 }, true, { 0, 20 } },
        { "1,000 lines around the editor", 1000, 400, { 500, 540 }, true, { 420, 620 } },
        { "1,000 lines at the top", 1000, 400, { 0, 40 }, true, { 0, 200 } },
        { "1,000 lines at the end", 1000, 400, { 960, 1000 }, true, { 800, 1000 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MapFixture f (test::numberedLines (c.lines), c.stripHeight);
        auto& map = f.map();
        map.setVisibleLines (c.editorLines);

        EXPECT_EQ (map.isActive(), c.active);
        EXPECT_EQ (map.getCells().isEmpty(), ! c.active);
        // A map that is turned off stays dirty, as it has built no cells for the document.
        EXPECT_EQ (map.isDirty(), ! c.active);

        if (! c.active)
        {
            EXPECT_TRUE (isBlank (render (map)));
            continue;
        }

        EXPECT_EQ (map.getDisplayedLines(), c.window);
        EXPECT_EQ (map.getVisibleLines(), c.editorLines);

        // Rows of strip height / rows shown, one cell per character.
        const auto rowHeight = (float) c.stripHeight / (float) juce::jmin (c.stripHeight / 2, c.lines);
        // Cells are placed from the top of the document and not of the window: with 1,000 lines
        // the last row has y 999 x 2 = 1998, far below the strip. Line ends have cells too, so the
        // count equals the document's characters.
        const auto& last = map.getCells().getLast();
        EXPECT_EQ (map.getCells().size(), f.doc.code.getNumCharacters());
        EXPECT_EQ (last.line, c.lines - 1);
        EXPECT_FLOAT_EQ (last.area.getY(), (float) (c.lines - 1) * rowHeight);
        EXPECT_FLOAT_EQ (last.area.getHeight(), rowHeight);
    }
}

TEST (CodeMap, ColumnsAlphasAndCase)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    // A 200-character line: columns are those of 80 characters, so its
    // tail lies outside the strip and keeps no cells.
    MapFixture f (juce::String::repeatedString ("ab", 100) + "\nZ q~", 400);
    auto& map = f.map();
    const auto xs = (float) (map.getWidth() - 6) / 80.0f;
    const auto& cells = map.getCells();
    int inside = 0;

    // Counts the columns whose left edge lies in the strip. A strip 150 pixels wide would have
    // columns of 1.8 pixels and hold 82: column 81 starts at 148.8, column 82 at 150.6. It exceeds
    // 80 because the right margin of 3 pixels still takes columns.
    while ((float) inside * xs + 3.0f < (float) map.getWidth())
        ++inside;

    ASSERT_GT (inside, 80);
    ASSERT_LT (inside, 200);
    // The 4 are the characters of the second line. The first line's end sits at column 200,
    // outside the strip, and the last line has no line end.
    ASSERT_EQ (cells.size(), inside + 4);
    const auto& lastInside = cells.getReference (inside - 1);
    EXPECT_EQ (lastInside.line, 0);
    EXPECT_FLOAT_EQ (lastInside.area.getX(), (float) (inside - 1) * xs + 3.0f);
    EXPECT_FLOAT_EQ (lastInside.area.getWidth(), xs);
    EXPECT_LT (lastInside.area.getX(), (float) map.getWidth());

    // The alpha of a character c: ((c x 120954801) mod 2^32 mod 313) / 313
    // + 0.4, at most 1; blanks (the space) transparent.
    const auto expectedAlpha = [] (juce::juce_wchar c)
    {
        // The product is formed in 64 bits and masked, which gives the 32-bit wrap without
        // overflow. Z is 90 and leaves the remainder 83, so 83 / 313 + 0.4 = 0.665 gives alpha
        // 170; a leaves 223, passes 1 and is capped at 255.
        const auto n = (double) ((((juce::uint64) c * 120954801ull) & 0xffffffffull) % 313ull) / 313.0 + 0.4;
        return n >= 1.0 ? 255 : juce::roundToInt (n * 255.0);
    };

    const juce::String text = f.doc.code.getAllContent();

    for (int i = 0; i < cells.size(); ++i)
    {
        // The cells skip the cut tail but keep document positions: the second line begins at 200
        // characters + 1 line end = 201.
        const auto position = i < inside ? i : 201 + (i - inside);
        const auto c = text[position];
        SCOPED_TRACE (juce::String::charToString (c));
        EXPECT_EQ (cells[i].characterPosition, position);
        EXPECT_EQ ((int) cells[i].colour.getAlpha(), juce::CharacterFunctions::isWhitespace (c) ? 0 : expectedAlpha (c));
    }

    EXPECT_TRUE (cells[inside].isUpper);
    EXPECT_FALSE (cells[inside + 2].isUpper);
    EXPECT_EQ (cells[inside].line, 1);
    // The tilde is the fourth character of its line, so columns start again at the left margin
    // whatever the line above has lost.
    EXPECT_FLOAT_EQ (cells[inside + 3].area.getX(), 3.0f * xs + 3.0f);
}

TEST (CodeMap, LongLinesKeepTheCellsInsideTheStripAndTheirSelectedTails)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    // Blank lines 0 and 2 of 100,000 characters: the cells a strip can
    // show, not one per character; a selection in a tail still marks its
    // row up to the strip's edge, one that ends in the strip stops there.
    const auto longLine = juce::String::repeatedString (" ", 100000);
    MapFixture f (longLine + "\n        \n" + longLine + juce::String::repeatedString ("\n        ", 37), 80);
    auto& map = f.map();
    // Keeps the band of the editor's lines away from rows 0 to 2, whose pixels are read below.
    map.setVisibleLines ({ 30, 40 });
    const auto W = map.getWidth();
    const auto xs = (float) (W - 6) / 80.0f;
    int inside = 0;

    while ((float) inside * xs + 3.0f < (float) W)
        ++inside;

    EXPECT_EQ (map.getCells().size(), 2 * inside + 9 + 37 * 9 - 1);

    f.doc.doc->setSelections ({ Selection (0, 50000, 0, 50010), Selection (2, 0, 2, 3) }, false);
    const auto image = render (map);
    const auto blue = juce::Colour (0x660000ffu).getARGB();
    const auto columnCentre = [xs] (int column) { return juce::roundToInt ((float) column * xs + 3.0f + xs * 0.5f); };

    EXPECT_EQ (image.getPixelAt (0, 1).getARGB(), blue);
    EXPECT_EQ (image.getPixelAt (W - 1, 1).getARGB(), blue);
    EXPECT_EQ (image.getPixelAt (0, 3).getAlpha(), 0);
    // Column 3, where the selection ends, is marked as well; column 6 and the strip's edge are
    // not, so this row is not treated like the one with a selected tail.
    EXPECT_EQ (image.getPixelAt (columnCentre (3), 5).getARGB(), blue);
    EXPECT_EQ (image.getPixelAt (columnCentre (6), 5).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (W - 1, 5).getAlpha(), 0);
}

TEST (CodeMap, SelectionMarksItsColumnsAndTheCharacterAtItsEnd)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    // Blank lines: only the selection (and the editor's band, moved away
    // from line 0) is drawn.
    MapFixture f (juce::String::repeatedString ("        \n", 39) + "        ", 80);
    auto& map = f.map();
    map.setVisibleLines ({ 30, 40 });
    // Lines of 8 characters share the whole width between the margins, so a column here is an
    // eighth of it and not an eightieth.
    const auto xs = (float) (map.getWidth() - 6) / 8.0f;
    const auto columnCentre = [xs] (int column) { return juce::roundToInt ((float) column * xs + 3.0f + xs * 0.5f); };

    f.doc.doc->setSelections ({ Selection (0, 0, 0, 3) }, false);
    auto image = render (map);
    // The strip is transparent under the selection, so the pixel holds the marking colour itself
    // with its alpha of 0x66.
    EXPECT_EQ (image.getPixelAt (columnCentre (3), 1).getARGB(), juce::Colour (0x660000ffu).getARGB());
    EXPECT_EQ (image.getPixelAt (columnCentre (0), 1).getARGB(), juce::Colour (0x660000ffu).getARGB());
    EXPECT_EQ (image.getPixelAt (columnCentre (5), 1).getAlpha(), 0);

    // A caret marks nothing.
    f.doc.doc->setSelections ({ Selection (0, 2, 0, 2) }, false);
    image = render (map);
    EXPECT_EQ (image.getPixelAt (columnCentre (2), 1).getAlpha(), 0);
}

TEST (CodeMap, StripsDocumentsAndFramesWithoutSizeDrawNothingAndMakeNoPreview)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    struct Case
    {
        const char* what;
        juce::String text;
        int width, stripHeight;
    };

    // A strip 1 pixel high has room for 1 / 2 = 0 rows, the empty document has no character to
    // place, and the frame without width leaves the map nothing to draw on.
    const Case cases[] = {
        { "a strip 1 pixel high", test::numberedLines (20), 600, 1 },
        { "an empty document", {}, 600, 400 },
        { "a frame 0 pixels wide", test::numberedLines (20), 0, 400 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MapFixture f (c.text, c.stripHeight, c.width);
        auto& map = f.map();
        EXPECT_LE (f.frame->getWidth(), juce::jmax (1, c.width));
        map.setVisibleLines ({ 0, 10 });
        EXPECT_TRUE (map.getCells().isEmpty());

        // Hovering must cope with a map that has no rows: no preview appears and its bounds come
        // out empty.
        map.mouseMove (test::mouseAt (map, { 0.0f, 0.0f }));
        EXPECT_EQ (map.getHoverPreview(), nullptr);
        EXPECT_TRUE (map.getPreviewBounds (test::mouseAt (map, { 0.0f, 0.0f })).isEmpty());
        EXPECT_TRUE (isBlank (render (map)));
        // With no rows or no height the mapping from y to a line could divide by zero; its result
        // must still be a number.
        EXPECT_TRUE (std::isfinite (map.getLineForY (0.5f)));
    }

    // Without a frame no preview is made, with hover enabled.
    test::EditedDocument doc (test::numberedLines (20));
    juce::Component parent;
    // Declared after the document and the parent, so it is destroyed before both of them.
    CodeMap map (*doc.doc);
    parent.addAndMakeVisible (map);
    map.setBounds (0, 0, 100, 400);
    // Makes sure that a missing preview below comes from the missing frame and not from the
    // setting.
    ASSERT_TRUE (map.isHoverPreviewEnabled());
    map.mouseMove (test::mouseAt (map, { 5.0f, 50.0f }));
    EXPECT_EQ (map.getHoverPreview(), nullptr);
}

// The cases share one frame and build on each other: the width ticks of the last two come from the
// second case, and the hover item toggles, so choosing it twice ends where it began.
TEST (CodeMap, MenuStoresWidthAndHoverThroughTheFrame)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    MapFixture f (test::numberedLines (50), 400);
    auto& map = f.map();

    // Reads the ticks from a freshly made menu in the order small width, normal width, hover
    // preview, so they show the map's state after the choice.
    const auto ticks = [&map]
    {
        juce::Array<bool> t;
        const auto menu = map.createMenu(); // the iterator only refers to it

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            t.add (it.getItem().isTicked);

        return t;
    };

    struct Case
    {
        int answer;
        const char* key;
        juce::var stored;
        juce::Array<bool> ticksAfter;
    };

    const Case cases[] = {
        { CodeMap::smallWidthId, "MapWidth", 75, { true, false, true } },
        { CodeMap::normalWidthId, "MapWidth", 150, { false, true, true } },
        { CodeMap::hoverPreviewId, "EnableHover", false, { false, true, false } },
        { CodeMap::hoverPreviewId, "EnableHover", true, { false, true, true } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        vantor::test::RecordingDialogs dialogs;
        dialogs.menuAnswers.push_back (c.answer);
        // Declared after the dialogs it refers to, so the handler is taken away before they are
        // destroyed at the end of the round.
        const vantor::platform::ScopedDialogHandler scope (dialogs);

        // The menu is answered within this call, so the stored setting and the ticks can be
        // checked right after it.
        map.mouseDown (test::mouseAt (map, { 5.0f, 100.0f }, juce::ModifierKeys::rightButtonModifier));
        ASSERT_EQ (dialogs.menus.size(), 1u);
        EXPECT_EQ (dialogs.menus[0].itemTexts, juce::StringArray ({ "Small Width", "Normal Width", "Enable Hover Preview" }));
        EXPECT_EQ (f.stored()[c.key], c.stored);
        EXPECT_EQ (ticks(), c.ticksAfter);
    }

    // Exactly 100 ticks neither width.
    FullEditor::saveSetting (map, FullEditor::Settings::MapWidth, 100);
    // The saved setting reaches the map at once. Hover stays ticked from the last case above.
    EXPECT_EQ (map.getWidth(), 100);
    EXPECT_EQ (ticks(), juce::Array<bool> ({ false, false, true }));
}

// The map goes with its frame while its own mouseDown is still waiting for the menu. After the
// answer it must notice this before it touches a member or saves the chosen width.
TEST (CodeMap, TheFrameDeletedWhileTheMenuIsOpenStoresNothing)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    MapFixture f (test::numberedLines (50), 400);
    auto& map = f.map();
    // The whole file text is kept, so that a change to any setting would show and not just one to
    // the width.
    const auto before = f.settings.loadFileAsString();

    vantor::test::RecordingDialogs dialogs;
    dialogs.menuAnswers.push_back (CodeMap::smallWidthId);
    // Runs while the menu is open and destroys the frame, and the map with it. The reference to
    // the map must not be used after mouseDown returns.
    dialogs.onPopupMenu = [&f] { f.frame.reset(); };
    const vantor::platform::ScopedDialogHandler scope (dialogs);

    map.mouseDown (test::mouseAt (map, { 5.0f, 100.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (dialogs.menus.size(), 1u);
    EXPECT_EQ (f.frame, nullptr);
    EXPECT_EQ (f.settings.loadFileAsString(), before);
}

// The menu button has to leave the left button's work alone: the preview made by hovering stays,
// and a stopped timer shows that no jump has begun.
TEST (CodeMap, RightClickNeitherJumpsNorRemovesThePreview)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    MapFixture f (test::numberedLines (1000), 400);
    auto& map = f.map();
    map.mouseMove (test::mouseAt (map, { 5.0f, 100.0f }));
    ASSERT_NE (map.getHoverPreview(), nullptr);

    vantor::test::RecordingDialogs dialogs;
    const vantor::platform::ScopedDialogHandler scope (dialogs);
    map.mouseDown (test::mouseAt (map, { 5.0f, 300.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (dialogs.menus.size(), 1u);
    EXPECT_NE (map.getHoverPreview(), nullptr);
    EXPECT_FALSE (map.isTimerRunning());
}

// A map in a plain component on the desktop: no frame, no editor, so the
// document's displayed range is exactly what the map asks for.
struct LoneMap
{
    // The map is built from the document, so the member order matters: the document comes first
    // and, as members go in reverse, outlives the map and the parent.
    explicit LoneMap (int lines) : doc (test::numberedLines (lines)), map (*doc.doc)
    {
        parent.setSize (150, 400);
        parent.addAndMakeVisible (map);
        map.setBounds (0, 0, 150, 400);
        // A component counts as showing when its top-level parent is on the desktop and visible,
        // so the parent needs both steps.
        parent.addToDesktop (0);
        parent.setVisible (true);
    }

    ~LoneMap() { parent.removeFromDesktop(); }

    test::EditedDocument doc;
    juce::Component parent;
    CodeMap map;
};

// A press sets the target and starts the timer, each tick covers half of what is left, and the
// release goes straight to the target. The ticks are called by hand, so the test does not depend
// on the clock.
TEST (CodeMap, ClickJumpsSmoothlyAndTheReleaseFinishesTheJump)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    LoneMap f (1000);
    auto& map = f.map;
    auto& doc = *f.doc.doc;
    doc.setDisplayedLineRange ({ 500, 540 });
    ASSERT_EQ (map.getDisplayedLines(), juce::Range<int> (420, 620));

    // y 300 of 400 in the window 420 .. 620: line 570.
    map.mouseDown (test::mouseAt (map, { 5.0f, 300.0f }));
    EXPECT_TRUE (map.isTimerRunning());
    EXPECT_EQ (map.getTimerInterval(), 60);
    EXPECT_FLOAT_EQ (map.getScrollPosition(), 520.0f);
    const auto target = map.getScrollTarget();
    EXPECT_FLOAT_EQ (target, 570.0f);

    // Each step halves the distance and centres the editor on the line.
    auto distance = target - map.getScrollPosition();

    // The position goes from 520 to 545, 557.5 and 563.75. It is cut to a whole line for the
    // editor, so the second step shows 537 .. 577.
    for (int step = 0; step < 3; ++step)
    {
        map.timerCallback();
        EXPECT_FLOAT_EQ (target - map.getScrollPosition(), distance * 0.5f);
        distance *= 0.5f;
        const auto line = (int) map.getScrollPosition();
        EXPECT_EQ (doc.getDisplayedLineRange(), juce::Range<int> (line - 20, line + 20));
        EXPECT_EQ (map.getVisibleLines(), doc.getDisplayedLineRange());
    }

    map.mouseUp (test::mouseAt (map, { 5.0f, 300.0f }));
    EXPECT_FALSE (map.isTimerRunning());
    EXPECT_EQ (doc.getDisplayedLineRange(), juce::Range<int> (550, 590));
}

// The counterpart of the right click: a left press takes the preview away and starts the jump.
TEST (CodeMap, LeftClickRemovesThePreview)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    MapFixture f (test::numberedLines (1000), 400);
    auto& map = f.map();
    map.mouseMove (test::mouseAt (map, { 5.0f, 100.0f }));
    ASSERT_NE (map.getHoverPreview(), nullptr);
    map.mouseDown (test::mouseAt (map, { 5.0f, 300.0f }));
    EXPECT_EQ (map.getHoverPreview(), nullptr);
    EXPECT_TRUE (map.isTimerRunning());
}

TEST (CodeMap, DragCentresTheEditorAndHidesTheHoverBand)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    LoneMap f (1000);
    auto& map = f.map;
    auto& doc = *f.doc.doc;
    doc.setDisplayedLineRange ({ 0, 40 });
    const auto W = map.getWidth();
    // Taken before any mouse event, as the picture that the map must return to once the mouse has
    // left.
    const auto withoutHover = render (map);

    // The band's pixel at the strip's right edge.
    const auto bandAlphaAt = [&map, W] (int y) { return render (map).getPixelAt (W - 2, y).getAlpha(); };

    // Lines 130 .. 170 of the window 0 .. 200.
    map.mouseMove (test::mouseAt (map, { 5.0f, 300.0f }));
    EXPECT_EQ (map.getHoverLine(), 150);
    EXPECT_EQ (bandAlphaAt (300), 0x1a);
    EXPECT_EQ (bandAlphaAt (350), 0);

    map.mouseDown (test::mouseAt (map, { 5.0f, 300.0f }));
    // The press has started a jump; the drag has to stop its timer, or the next tick would pull
    // the editor away from the dragged position. A drag also maps y to the whole document and not
    // to the window as a click does.
    map.mouseDrag (test::mouseAt (map, { 5.0f, 200.0f }, juce::ModifierKeys::leftButtonModifier, true));
    EXPECT_TRUE (map.isDragging());
    EXPECT_FALSE (map.isTimerRunning());
    // y 200 of 400 over the whole document of 1,000 lines.
    EXPECT_EQ (doc.getDisplayedLineRange(), juce::Range<int> (480, 520));

    // No band while dragging: only the editor's lines are drawn.
    const auto dragged = render (map);
    for (int y = 0; y < map.getHeight(); ++y)
    {
        // One pixel is allowed on either side of the editor's lines, because their edges need not
        // fall on whole pixels.
        const auto inEditorLines = y >= (int) map.getYForLine (480) - 1 && y <= (int) map.getYForLine (520) + 1;
        if (! inEditorLines)
        {
            ASSERT_EQ (dragged.getPixelAt (W - 2, y).getAlpha(), 0) << y;
        }
    }

    map.mouseUp (test::mouseAt (map, { 5.0f, 200.0f }));
    EXPECT_FALSE (map.isDragging());
    // The mouse is still over the strip after the release, so the hover line comes back; it takes
    // mouseExit to clear it.
    EXPECT_NE (map.getHoverLine(), -1);

    // After the mouse left: as before the hover.
    map.mouseExit (test::mouseAt (map, { 5.0f, 200.0f }));
    EXPECT_EQ (map.getHoverLine(), -1);
    doc.setDisplayedLineRange ({ 0, 40 });
    const auto after = render (map);
    // A tolerance of 0 with no pixel outside it means the two pictures are identical. The editor's
    // lines were put back to 0 .. 40 first, as their band is part of the picture.
    EXPECT_EQ (vantor::test::compareImages (after, withoutHover, 0).pixelsOutside, 0);
}

TEST (CodeMap, PreviewHasTheFramesAspectRatioAndTouchesTheStrip)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    for (const auto width : { 2400, 900 })
    {
        SCOPED_TRACE (width);
        MapFixture f (test::numberedLines (300), 600, width);
        auto& map = f.map();

        // The frame is 600 + 32 = 632 pixels high. At width 2400 the preview is 158 high, so its
        // top moves from 0 through 237 to 474 as y goes from 0 to 600.
        for (const auto y : { 0.0f, 300.0f, 600.0f })
        {
            map.mouseMove (test::mouseAt (map, { 5.0f, y }));
            auto* preview = map.getHoverPreview();
            ASSERT_NE (preview, nullptr);
            EXPECT_EQ (preview->getParentComponent(), f.frame.get());

            const auto b = preview->getBounds();
            // A third of the frame's width but no more than 600: 2400 gives 600 instead of 800,
            // and 900 gives 300.
            EXPECT_EQ (b.getWidth(), juce::jmin (600, width / 3));
            EXPECT_EQ (b.getRight(), map.getX());
            // Whole pixels cannot meet the ratio exactly: at width 900 the height would be 210.67,
            // hence the tolerance.
            EXPECT_NEAR ((double) b.getHeight() / b.getWidth(), (double) f.frame->getHeight() / width, 0.01);
            // From the frame's top to its bottom as the mouse goes down.
            EXPECT_NEAR (b.getY(), y / 600.0f * (float) (f.frame->getHeight() - b.getHeight()), 1.0);
            EXPECT_EQ (preview->getCentreLine(), (int) map.getLineForY (y));
        }

        // It draws the lines (the frame's tokeniser colours them).
        auto* preview = map.getHoverPreview();
        EXPECT_FALSE (isBlank (render (*preview)));
        // This removes the preview, so the pointer taken above must not be used any more and the
        // map is asked again.
        map.mouseExit (test::mouseAt (map, { 5.0f, 0.0f }));
        EXPECT_EQ (map.getHoverPreview(), nullptr);
    }
}

TEST (CodeMap, EditsAndSelectionChangesRebuildAfterThreeHundredMilliseconds)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    MapFixture f (test::numberedLines (20), 400);
    auto& map = f.map();
    const auto before = map.getCells().size();

    f.doc.code.insertText (0, "abc");
    // The edit just schedules a rebuild; until it runs, the map keeps its old cells.
    EXPECT_TRUE (map.isRebuildPending());
    EXPECT_EQ (map.getCells().size(), before);
    f.doc.doc->setSelections ({ Selection (1, 0, 1, 2) }, false);
    EXPECT_TRUE (map.isRebuildPending());

    // Called directly instead of waiting for the delay. The 3 inserted characters add 3 cells.
    map.rebuild();
    EXPECT_EQ (map.getCells().size(), before + 3);

    // Hidden: the rebuild is skipped and caught up when it shows again.
    map.setVisible (false);
    f.doc.code.insertText (0, "x");
    map.rebuild();
    // A hidden map drops its cells and stays dirty, which is how it knows that it has to catch up.
    EXPECT_TRUE (map.isDirty());
    EXPECT_TRUE (map.getCells().isEmpty());
    map.setVisible (true);
    // Showing the map rebuilds it at once, without the delay. It then has the 3 characters from
    // before and the 1 inserted while it was hidden.
    EXPECT_FALSE (map.isDirty());
    EXPECT_EQ (map.getCells().size(), before + 4);
}

// A 300-line script: nested blocks, strings and comments.
juce::String script()
{
    juce::StringArray lines;

    // A pass adds 12 lines, so the loop ends after 25 passes.
    for (int i = 0; lines.size() < 300; ++i)
    {
        lines.add ("// Voice group " + juce::String (i));
        lines.add ("namespace Group" + juce::String (i));
        lines.add ("{");
        lines.add ("    const var names = [\"Attack\", \"Release\", " + juce::String (i * 3) + "];");
        lines.add ("    inline function onNote" + juce::String (i) + "(number, velocity)");
        lines.add ("    {");
        lines.add ("        if (velocity > 64)");
        lines.add ("            Synth.playNote(number + 12, velocity);");
        lines.add ("        Console.print(\"note \" + number);");
        lines.add ("    }");
        lines.add ("};");
        lines.add ("");
    }

    // 25 x 12 is exactly 300, so nothing is cut at present; this keeps the length fixed if the
    // block gets a line more or less.
    lines.removeRange (300, lines.size());
    return lines.joinIntoString ("\n");
}

TEST (CodeMap, MapOverAScriptMatchesItsPicture)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    MapFixture f (script(), 400, 560);
    auto& map = f.map();
    auto& doc = *f.doc.doc;
    f.doc.doc->setSelections ({ Selection (52, 4, 55, 10) }, false);
    doc.setDisplayedLineRange ({ 40, 80 });
    // Brings the cells up to date after the selection and the scroll, so the picture does not
    // depend on a rebuild that is still pending.
    map.rebuild();
    map.mouseMove (test::mouseAt (map, { 10.0f, 300.0f }));
    map.clearHoverPreview();

    juce::Image image (juce::Image::ARGB, map.getWidth(), map.getHeight(), true);
    {
        // The graphics object lives in its own block, so that drawing has ended before the image
        // is compared. The opaque fill stands behind the map, whose blanks are transparent.
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff282829));
        map.paint (g);
    }

    // In-process render: per channel within 8, at most 0.5 % outside.
    EXPECT_EQ (vantor::test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/editor/mcl/data"),
                                                   vantor::test::testHome().getChildFile ("code-map"), "code-map-script-scale-1"),
               juce::String());
}

} // namespace
} // namespace mcl
