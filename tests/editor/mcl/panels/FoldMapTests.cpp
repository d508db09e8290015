/*
 * Checks the outline panel that turns a document's fold ranges into nested, labelled entries,
 * alone and inside the full editor. A range's first line decides its label and kind, or that it
 * gets no entry; caret and scroll position then set flags on the entries, while clicks and arrow
 * keys move the caret or collapse entries. Tests on the bare panel set the ranges by hand, and
 * tests on the full editor let a language manager find them in the text. No message loop runs
 * between a change and its check, so updates must arrive within the call. A rebuild replaces the
 * entries, so pointers to them have to be fetched again afterwards.
 */
#include "editor/mcl/panels/FoldMap.h"

#include "editor/mcl/editor/FullEditor.h"
#include "editor/mcl/tokens/Languages.h"

#include "tests/editor/mcl/editor/EditorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/display/ImageComparison.h"

#include <gtest/gtest.h>

namespace mcl
{
namespace
{

// The C-like fold ranges with labels left as they are.
struct PlainLanguage : public LanguageManager
{
    juce::CodeTokeniser* createTokeniser() override { return nullptr; }
    juce::Identifier getLanguageIdentifier() const override { return "FoldMapTest"; }
    // Left empty so that tests see the label the panel itself takes from the line.
    void rewriteBookmarkTitle (juce::String&) override {}
    void registerTokenProviders (TokenCollection*) override {}
};

// Makes a left click for handing straight to a handler. Nothing is dispatched, so a test that
// calls mouseDoubleClick gets no mouseDown before it. Press and event share one time and position,
// so it doesn't look like a drag.
juce::MouseEvent clickOn (juce::Component& c, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> p (5.0f, 5.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, p, now, clicks, false);
}

// Lines (first, last) inclusive; children nested the same way.
struct NestedLines
{
    // Lines count from 0: { 0, 3 } covers the first four lines.
    int first, last;
    std::vector<NestedLines> children;
};

// Builds a range with everything below it and links both ways: a child goes into its parent's list
// and points back at the parent, which is null for a top-level range.
FoldableLineRange::Ptr makeRange (const juce::CodeDocument& doc, const NestedLines& lines, FoldableLineRange* parent)
{
    FoldableLineRange::Ptr r = new FoldableLineRange (doc, { lines.first, lines.last });
    r->parent = parent;

    for (const auto& c : lines.children)
        r->children.add (makeRange (doc, c, r.get()));

    return r;
}

// A fold map of its own over a document whose ranges the test sets.
struct MapFixture
{
    explicit MapFixture (const juce::String& text) : doc (text), map (*doc.doc) { map.setSize (300, 400); }

    void setRanges (const std::vector<NestedLines>& roots)
    {
        FoldableLineRange::List list;

        for (const auto& r : roots)
            list.add (makeRange (doc.code, r, nullptr));

        // The ranges go to the document, not to the map. Tests read the map's entries straight
        // afterwards, so the map has to pick up the change from the document.
        doc.doc->getFoldRanges().setRanges (list);
    }

    // Start and end are the same point, so this replaces the selections with one bare caret at
    // column 0.
    void caretAt (int line) { doc.doc->setSelections ({ Selection (line, 0, line, 0) }, false); }
    // In a selection's points x is the line and y the column.
    int caretLine() const { return doc.doc->getSelection (0).head.x; }

    // The entries in pre-order.
    juce::Array<FoldMap::Item*> flat() const
    {
        // The entries belong to the map, and these pointers hold only until its next rebuild.
        juce::Array<FoldMap::Item*> result;
        // A std::function rather than a plain lambda, because it has to call itself by name.
        std::function<void (FoldMap::Item&)> add = [&] (FoldMap::Item& i)
        {
            result.add (&i);

            for (auto* c : i.children)
                add (*c);
        };

        for (auto* i : map.getItems())
            add (*i);

        return result;
    }

    // Must come before the map, which is constructed with this document and has to be destroyed
    // first.
    test::EditedDocument doc;
    FoldMap map;
};

TEST (FoldMap, WithoutRangesThePanelIsEmptyAndNarrow)
{
    MapFixture f (test::numberedLines (10));
    f.map.rebuild();
    EXPECT_TRUE (f.map.getItems().isEmpty());
    // With entries, the best width is the widest entry plus 35 plus 10; with none, just the 10
    // remain.
    EXPECT_EQ (f.map.getBestWidth(), 10);

    juce::Image image (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (image);
        f.map.paintEntireComponent (g, false);
    }

    for (const auto p : { juce::Point<int> (0, 0), juce::Point<int> (19, 19), juce::Point<int> (12, 5) })
    {
        const auto c = image.getPixelAt (p.x, p.y);
        // Alpha is stored as it is and must match exactly. The colour channels are stored
        // multiplied by it, so reading them back may be off by one.
        EXPECT_EQ (c.getAlpha(), 0xe3);
        EXPECT_NEAR (c.getRed(), 0x21, 1);
        EXPECT_NEAR (c.getGreen(), 0x21, 1);
        EXPECT_NEAR (c.getBlue(), 0x21, 1);
    }
}

TEST (FoldMap, FirstLinesGiveLabelAndKindOrNoEntry)
{
    // For a case that is not shown, label and kind are never read; they only fill the row.
    struct Case
    {
        const char* firstLine;
        bool shown;
        const char* label;
        int kind;
    };

    // The last case splits its literal before the "e" because a hex escape takes in all hex digits
    // that follow it, and 9fe would not fit into a char.
    for (const auto& c : {
             Case { "if (x) {", false, "", 0 },
             Case { "  else {", false, "", 0 },
             Case { "for (;;) {", false, "", 0 },
             Case { "while (true) {", false, "", 0 },
             Case { "switch (x) {", false, "", 0 },
             Case { "/* a comment", false, "", 0 },
             Case { "```cpp", false, "", 0 },
             Case { "---", false, "", 0 },
             Case { "format(x) {", false, "", 0 }, // it starts with "for"
             Case { "template<typename T> class Name", true, "Name", FoldMap::Class },
             Case { "struct Point {", true, "Point {", FoldMap::Class },
             Case { "void print()", true, "()", FoldMap::Function }, // "print" holds "int"
             Case { "namespace audio", true, "audio", FoldMap::Namespace },
             Case { "enum Mode", true, "Mode", FoldMap::Enum },
             Case { "static inline double gain()", true, "gain()", FoldMap::Function },
             Case { "enum Gr\xc3\xbc\xc3\x9f" "e", true, "Gr\xc3\xbc\xc3\x9f" "e", FoldMap::Enum },
         })
    {
        SCOPED_TRACE (c.firstLine);
        // The range 0-3 holds a function range 1-2 of its own.
        MapFixture f (juce::String::fromUTF8 (c.firstLine) + "\n  nested()\n  {\n}\n");
        f.setRanges ({ { 0, 3, { { 1, 2, {} } } } });

        if (! c.shown)
        {
            // The nested range would get an entry of its own under a listed parent. Here the list
            // stays empty: a range without an entry takes its sub-ranges with it.
            EXPECT_TRUE (f.map.getItems().isEmpty());
            EXPECT_EQ (f.map.getBestWidth(), 10);
            continue;
        }

        ASSERT_EQ (f.map.getItems().size(), 1);
        auto& item = *f.map.getItems().getFirst();
        EXPECT_EQ (item.text, juce::String::fromUTF8 (c.label));
        EXPECT_EQ (item.kind, c.kind);
        ASSERT_EQ (item.children.size(), 1);
        EXPECT_EQ (item.children.getFirst()->getDepth(), 2);
        // There is a single top-level entry, so it is also the widest one.
        EXPECT_EQ (f.map.getBestWidth(), item.width + 35 + 10);
    }

    EXPECT_EQ (FoldMap::getKindColour (FoldMap::Class), juce::Colour (0xff5b617b));
    EXPECT_EQ (FoldMap::getKindColour (FoldMap::Namespace), juce::Colour (0xffa0916c));
    EXPECT_EQ (FoldMap::getKindColour (FoldMap::Enum), juce::Colour (0xff849667));
    EXPECT_EQ (FoldMap::getKindColour (FoldMap::Function), juce::Colour (0xff8c6175));
}

// An entry is as wide as its label plus its indent, at least 10 more than
// its widest sub-entry, and never more than 600, however long the line.
TEST (FoldMap, EntryWidthsFollowTheLabelsUpTo600)
{
    const auto longName = juce::String::repeatedString ("x", 60);
    // Far wider than any entry may become, so the limit of 600 has to apply.
    const auto endless = juce::String::repeatedString ("y", 20000);

    MapFixture f ("namespace a\nvoid " + longName + "()\n{\n}\nnamespace b\nvoid " + endless + "()\n{\n}\n");
    f.setRanges ({ { 0, 3, { { 1, 3, {} } } }, { 4, 7, { { 5, 7, {} } } } });
    ASSERT_EQ (f.map.getItems().size(), 2);
    auto& a = *f.map.getItems()[0];
    auto& b = *f.map.getItems()[1];

    // Must be the font the panel measures its labels with, or the expected width below is wrong.
    const juce::Font bold (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::bold);
    auto& fitting = *a.children.getFirst();
    EXPECT_EQ (fitting.width, (int) std::ceil (bold.getStringWidthFloat (longName + "()")) + 10);
    // Guards the next check: if this machine's font made the label reach the limit, the comparison
    // would test the limit and not the extra 10.
    ASSERT_LT (fitting.width + 10, 600);
    EXPECT_EQ (a.width, fitting.width + 10);

    EXPECT_EQ (b.children.getFirst()->width, 600);
    // The limit holds for the parent too: its sub-entry's 600 plus 10 would be 610.
    EXPECT_EQ (b.width, 600);
    EXPECT_EQ (f.map.getBestWidth(), 600 + 35 + 10);

    // The endless label draws shortened and offers itself as a tooltip.
    f.map.setSize (300, 400);
    // The fixture has already given the map this size, so setSize changes nothing and the layout
    // is asked for by hand.
    f.map.resized();
    juce::Image image (juce::Image::ARGB, 300, 48, true);
    {
        juce::Graphics g (image);
        // The pixels are not compared; the point is that painting a label of 20000 characters goes
        // through. The 48 pixels hold two rows of 24.
        b.paintEntireComponent (g, false);
    }
    EXPECT_EQ (b.children.getFirst()->getTooltip ({}).text, endless + "()");
}

TEST (FoldMap, TheXmlLanguageRewritesTheLabels)
{
    test::EditedDocument doc ("<Group name=\"g\">\n  <Sample file=\"f\" name=\"n\">\n  </Sample>\n</Group>\n");
    // A sibling name that doesn't exist yet, so settings left by another test or run can't affect
    // this one.
    const auto settings = vantor::test::testHome().getChildFile ("fold-map-xml").getNonexistentSibling().getChildFile ("s.json");
    FullEditor frame (*doc.doc, settings);
    frame.setSize (400, 300);
    // No ranges are set by hand: they come from the text once the editor has a language.
    frame.editor.setLanguageManager (std::make_unique<XmlLanguage>());

    ASSERT_EQ (frame.foldMap.getItems().size(), 1);
    auto& group = *frame.foldMap.getItems().getFirst();
    EXPECT_EQ (group.text, "<Group (g)>");
    ASSERT_EQ (group.children.size(), 1);
    // The label takes the name attribute, although file comes before it in the line.
    EXPECT_EQ (group.children.getFirst()->text, "<Sample (n)>");
}

TEST (FoldMap, ClickingAnEntryCollapsesAndExpandsItsSubEntries)
{
    MapFixture f (test::numberedLines (12));
    f.setRanges ({ { 0, 10, { { 1, 2, {} }, { 4, 5, {} }, { 7, 8, {} } } } });
    ASSERT_EQ (f.map.getItems().size(), 1);
    auto& item = *f.map.getItems().getFirst();
    // Four rows of 24: the entry's own and its three sub-entries.
    EXPECT_EQ (item.getHeight(), 96);
    // Positions are relative to the parent entry: 24 for its own row plus two sub-entries of 24
    // gives 72.
    EXPECT_EQ (item.children[2]->getBounds(), juce::Rectangle<int> (0, 72, item.getWidth(), 24));

    item.mouseDown (clickOn (item));
    EXPECT_TRUE (item.folded);
    EXPECT_EQ (item.getHeight(), 24);

    // Not laid out while collapsed: a wider entry leaves them as they were.
    item.setSize (item.getWidth() + 20, 24);
    // The sub-entries had the entry's full width before, so they are now 20 narrower than it.
    EXPECT_EQ (item.children[0]->getWidth(), item.getWidth() - 20);

    item.mouseDown (clickOn (item));
    EXPECT_FALSE (item.folded);
    EXPECT_EQ (item.getHeight(), 96);
    // The document's own folds are not touched.
    EXPECT_TRUE (f.doc.doc->getFoldRanges().hiddenLines.isZero());
}

TEST (FoldMap, OnlyALabelThatDoesNotFitHasATooltip)
{
    MapFixture f ("void aFunctionWithAVeryLongNameIndeed()\n{\n}\n");
    f.setRanges ({ { 0, 2, {} } });
    auto& item = *f.map.getItems().getFirst();

    // Far too narrow for the label, so that a tooltip is due.
    item.setSize (40, 24);
    const auto tip = item.getTooltip ({});
    // A null id stands for "no tooltip", as the check at full width below relies on.
    EXPECT_FALSE (tip.id.isNull());
    EXPECT_EQ (tip.text, "aFunctionWithAVeryLongNameIndeed()");
    // The tip starts left of the entry and, at 24, right below its row.
    EXPECT_LT (tip.relativePosition.x, 0.0f);
    EXPECT_EQ (tip.relativePosition.y, 24.0f);

    // The panel's tooltips show it once the mouse rests on the entry.
    f.map.tooltips.update (&item, { 10.0f, 10.0f });
    // The same position a second time stands for a mouse that has come to rest.
    f.map.tooltips.update (&item, { 10.0f, 10.0f });
    EXPECT_TRUE (f.map.tooltips.isShowingTooltip());
    EXPECT_EQ (f.map.tooltips.getCurrentData().text, tip.text);

    item.setSize (600, 24);
    EXPECT_TRUE (item.getTooltip ({}).id.isNull());
    f.map.tooltips.update (&item, { 10.0f, 10.0f });
    EXPECT_FALSE (f.map.tooltips.isShowingTooltip());
}

TEST (FoldMap, ArrowKeysMoveTheCaretBetweenEntries)
{
    // A (0-10) holding C (2-4), then B (12-15).
    const juce::KeyPress up (juce::KeyPress::upKey), down (juce::KeyPress::downKey);

    struct Case
    {
        const char* what;
        int caretLine;
        bool pressUp;
        bool consumed;
        int caretAfter;
    };

    for (const auto& c : {
             Case { "up from the first entry", 0, true, false, 0 },
             Case { "down from the last entry", 13, false, false, 13 },
             Case { "down from the first entry", 0, false, true, 2 },
             Case { "down from inside the nested one", 3, false, true, 12 },
             Case { "up from inside the nested one", 3, true, true, 0 },
             Case { "up from the last entry", 13, true, true, 2 },
             Case { "outside every entry", 17, false, false, 17 },
         })
    {
        SCOPED_TRACE (c.what);
        // The two leading blanks tell the columns apart: the caret starts at column 0 and must
        // land on column 2.
        MapFixture f (test::numberedLines (20, "  line "));
        f.setRanges ({ { 0, 10, { { 2, 4, {} } } }, { 12, 15, {} } });
        f.caretAt (c.caretLine);

        EXPECT_EQ (f.map.keyPressed (c.pressUp ? up : down), c.consumed);
        EXPECT_EQ (f.caretLine(), c.caretAfter);

        if (c.consumed)
        {
            // The caret stands on the neighbour's first non-blank character.
            EXPECT_EQ (f.doc.doc->getSelection (0).head.y, 2);
        }
    }

    // Modified arrows and other keys are left to others.
    MapFixture f (test::numberedLines (20));
    f.setRanges ({ { 0, 10, {} }, { 12, 15, {} } });
    f.caretAt (1);
    EXPECT_FALSE (f.map.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (f.map.keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (f.caretLine(), 1);
}

// The focus a click on an entry takes lands on the fold map, so the arrow
// keys reach it also when the outline is longer than the panel (its scroll
// bar showing).
TEST (FoldMap, AClickedEntryLeavesTheArrowKeysToTheFoldMap)
{
    MapFixture f (test::numberedLines (100, "  line "));
    std::vector<NestedLines> ranges;

    // Thirty rows of 24 are 720 pixels, more than the panel's 400, so it has to scroll.
    for (int i = 0; i < 30; ++i)
        ranges.push_back ({ i * 3, i * 3 + 1, {} });

    f.setRanges (ranges);
    // Only a component on the desktop has a peer and can take the keyboard focus.
    f.map.addToDesktop (0);
    f.map.setVisible (true);
    ASSERT_TRUE (f.map.viewport.getVerticalScrollBar().isVisible());
    f.caretAt (0);

    // What a mouse-down on the entry does with the focus.
    f.map.getItems()[0]->grabKeyboardFocus();
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &f.map);

    auto* peer = f.map.getPeer();
    ASSERT_NE (peer, nullptr);
    // Sent through the peer and not to keyPressed, so that the focus decides who gets the key.
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (f.caretLine(), 3);
    // Still at the top: the viewport did not use the arrow key for scrolling.
    EXPECT_EQ (f.map.viewport.getViewPositionY(), 0);

    f.map.removeFromDesktop();
}

TEST (FoldMap, CaretFlagsFollowASingleSelectionOnly)
{
    MapFixture f (test::numberedLines (20));
    f.setRanges ({ { 0, 10, { { 2, 4, {} } } }, { 12, 15, {} } });
    f.caretAt (3);

    auto entries = f.flat();
    ASSERT_EQ (entries.size(), 3);
    EXPECT_TRUE (entries[0]->caretInside);
    EXPECT_TRUE (entries[1]->caretInside);
    EXPECT_FALSE (entries[2]->caretInside);

    f.doc.doc->setSelections ({ Selection (13, 0, 13, 0), Selection (14, 0, 14, 0) }, false);
    // Both carets are in the last range, yet the flags keep the values from the single caret: with
    // several selections they are neither updated nor cleared.
    EXPECT_TRUE (entries[0]->caretInside);
    EXPECT_TRUE (entries[1]->caretInside);
    EXPECT_FALSE (entries[2]->caretInside);

    // A rebuild gives the new entries the flags of the moment at once.
    f.caretAt (13);
    f.map.rebuild();
    // Fetched again because the rebuild has replaced the entries.
    entries = f.flat();
    EXPECT_FALSE (entries[0]->caretInside);
    EXPECT_TRUE (entries[2]->caretInside);
}

TEST (FoldMap, EntriesOnScreenAreMarkedVisible)
{
    struct Case
    {
        int first, last;
        juce::Range<int> displayed;
        bool fully, partly;
    };

    // An entry counts as partly visible when an end of its range is on screen: 10-19 has its last
    // line in 15-39. The range 0-99 surrounds the screen with both ends outside, so it counts as
    // not visible, just like 50-60.
    for (const auto& c : {
             Case { 10, 19, { 0, 40 }, true, true },
             Case { 10, 19, { 15, 40 }, false, true },
             Case { 0, 99, { 15, 40 }, false, false },
             Case { 50, 60, { 15, 40 }, false, false },
         })
    {
        SCOPED_TRACE (juce::String (c.first) + "-" + juce::String (c.last) + " on " + juce::String (c.displayed.getStart()) + "-"
                      + juce::String (c.displayed.getEnd()));
        MapFixture f (test::numberedLines (110));
        f.setRanges ({ { c.first, c.last, {} } });
        // There is no editor in this fixture, so the test reports the scroll position itself.
        f.doc.doc->setDisplayedLineRange (c.displayed);

        auto& item = *f.map.getItems().getFirst();
        EXPECT_EQ (item.fullyVisible, c.fully);
        EXPECT_EQ (item.partlyVisible, c.partly);

        // Kept across a rebuild.
        f.map.rebuild();
        EXPECT_EQ (f.map.getItems().getFirst()->partlyVisible, c.partly);
    }
}

TEST (FoldMap, RangeStartsOfANestedLineOutermostFirst)
{
    MapFixture f (test::numberedLines (30));
    f.setRanges ({ { 0, 20, { { 2, 15, { { 4, 10, {} } } }, { 16, 18, {} } } }, { 22, 25, {} } });

    juce::Array<int> starts;

    for (auto* i : f.map.getItems())
        i->collectRangeStarts (starts, 6);

    EXPECT_EQ (starts, juce::Array<int> ({ 0, 2, 4 }));

    // The array gathers results over several calls, so it has to be emptied before the next line
    // is looked up.
    starts.clear();

    for (auto* i : f.map.getItems())
        i->collectRangeStarts (starts, 21);

    EXPECT_TRUE (starts.isEmpty());
}

struct FrameFixture
{
    explicit FrameFixture (const juce::String& text, int width = 500, int height = 300) : doc (text)
    {
        const auto settings = vantor::test::testHome().getChildFile ("fold-map-frame").getNonexistentSibling();
        settings.createDirectory();
        frame = std::make_unique<FullEditor> (*doc.doc, settings.getChildFile ("CodeEditorSettings.json"));
        frame->setSize (width, height);
        // The tests here never set ranges: with the language in place, they are found in the text
        // and reach the fold map.
        frame->editor.setLanguageManager (std::make_unique<PlainLanguage>());
    }

    // Declared before the frame, which works on this document and so has to be destroyed first.
    test::EditedDocument doc;
    std::unique_ptr<FullEditor> frame;
};

// Three blocks, each one inside the one before.
const char* const nestedScript = "namespace audio\n"
                                 "{\n"
                                 "struct Voice\n"
                                 "{\n"
                                 "    void render()\n"
                                 "    {\n"
                                 "        a = 1;\n"
                                 "        b = 2;\n"
                                 "        c = 3;\n"
                                 "        d = 4;\n"
                                 "        e = 5;\n"
                                 "        f = 6;\n"
                                 "        g = 7;\n"
                                 "    }\n"
                                 "    int counter()\n"
                                 "    {\n"
                                 "        return 1;\n"
                                 "    }\n"
                                 "};\n"
                                 "enum Mode\n"
                                 "{\n"
                                 "    on, off\n"
                                 "};\n"
                                 "// the namespace goes on\n"
                                 "// after the enum\n"
                                 "// for a few\n"
                                 "// lines\n"
                                 "}\n";

TEST (FoldMap, TheEditorsStickyLinesComeFromTheFoldMap)
{
    // The 40 extra comment lines make the text long enough to scroll the wanted line to the top.
    FrameFixture f (juce::String (nestedScript) + test::numberedLines (40, "// "));
    auto& editor = f.frame->editor;
    ASSERT_EQ (f.frame->foldMap.getItems().size(), 1);

    // The first row below the top one lies three blocks deep.
    editor.setFirstLineOnScreen (7);
    EXPECT_EQ (editor.getStickyLines(), juce::Array<int> ({ 0, 2, 4 }));

    editor.setFirstLineOnScreen (20);
    EXPECT_EQ (editor.getStickyLines(), juce::Array<int> ({ 0, 19 }));

    editor.setShowStickyLines (false);
    // Back to the place that gave three lines before, so an empty result can only come from the
    // switch.
    editor.setFirstLineOnScreen (7);
    EXPECT_TRUE (editor.getStickyLines().isEmpty());
}

TEST (FoldMap, DoubleClickShowsTheRangeAndUnfoldsWhatHidesIt)
{
    FrameFixture f (juce::String (nestedScript) + test::numberedLines (40, "// "));
    auto& map = f.frame->foldMap;
    auto& folds = f.doc.doc->getFoldRanges();

    // The struct folded in the document: the function inside is hidden.
    folds.toggleFoldAt (2);
    ASSERT_TRUE (folds.isHidden (4));

    // Namespace, then struct, then its first function. The map lists the entry although its line
    // is hidden in the editor.
    auto* render = map.getItems().getFirst()->children.getFirst()->children.getFirst();
    ASSERT_EQ (render->text, "render()");

    // Moving the caret there unfolds the struct, which rebuilds the map:
    // the entry that was double-clicked is replaced once it is done.
    render->mouseDoubleClick (clickOn (*render, 2));

    EXPECT_EQ (f.doc.doc->getSelection (0).head, Point (4, 4));
    EXPECT_FALSE (folds.isHidden (4));
    ASSERT_EQ (map.getItems().size(), 1);
    // Looked up anew: render points at an entry that the rebuild has replaced.
    auto* again = map.getItems().getFirst()->children.getFirst()->children.getFirst();
    EXPECT_EQ (again->text, "render()");
    EXPECT_TRUE (again->caretInside);
    EXPECT_FALSE (again->active);
}

TEST (FoldMap, TheFrameWithTheFoldMapMatchesItsPicture)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    FrameFixture f (nestedScript, 520, 260);
    auto& frame = *f.frame;
    // Token colours, and further down the caret, are taken out so that they have no part in the
    // picture.
    frame.editor.tokenColouringEnabled = false;

    f.doc.doc->setSelections ({ Selection (16, 8, 16, 8) }, false);
    // Synchronous, so that the fold map is already visible when the next line checks it.
    frame.foldMapButton.setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (frame.foldMap.isVisible());
    frame.editor.caret.setVisible (false);

    // The editor from line 12: the struct partly on screen, the enum fully
    // (tinted twice), the namespace around the whole screen not at all; the
    // struct's entry collapsed over the function holding the caret.
    frame.editor.setFirstLineOnScreen (12);
    auto& audio = *frame.foldMap.getItems().getFirst();
    ASSERT_EQ (audio.children.size(), 2);
    auto& voice = *audio.children[0];
    auto& mode = *audio.children[1];
    voice.mouseDown (clickOn (voice));

    // These checks come before the picture so that a wrong state is reported by name and not just
    // as differing pixels.
    EXPECT_FALSE (audio.partlyVisible);
    EXPECT_TRUE (voice.partlyVisible && ! voice.fullyVisible);
    EXPECT_TRUE (mode.partlyVisible && mode.fullyVisible);
    EXPECT_TRUE (audio.caretInside && voice.caretInside && ! mode.caretInside);
    // The flag is also kept on an entry that its collapsed parent hides.
    EXPECT_TRUE (voice.children[1]->caretInside);
    // Three blocks hold the row below the top: the strip shows two.
    EXPECT_EQ (frame.editor.getStickyLines(), juce::Array<int> ({ 0, 2, 4 }));

    juce::Image image (juce::Image::ARGB, frame.getWidth(), frame.getHeight(), true);
    {
        juce::Graphics g (image);
        frame.paintEntireComponent (g, false);
    }

    // The comparison returns a text that must be empty, so whatever it reports appears in the
    // failure message.
    EXPECT_EQ (vantor::test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/editor/mcl/data"),
                                                   vantor::test::testHome().getChildFile ("fold-map"), "full-editor-fold-map"),
               juce::String());
}

} // namespace
} // namespace mcl
