/*
 * A TextDocument is built on a juce::CodeDocument, and the tests check that its layout, line
 * positions, tokens and carets stay right while the text changes beneath it. Edits are made on the
 * CodeDocument itself, so the TextDocument has to follow by listening; layoutInStep() is asked
 * after them whether it did. Other tests call the TextDocument directly to step through characters
 * and rows, jump to lines, and turn points into bounds and back. Positions outside the text are
 * tried throughout, up to the largest int.
 */
#include "editor/mcl/document/TextDocument.h"

#include "tests/editor/mcl/document/DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace mcl
{
namespace
{

using test::codeFont;
using test::layoutInStep;

struct CountingSelectionListener : Selection::Listener
{
    void selectionChanged() override { ++changes; }
    void displayedLineRangeChanged (juce::Range<int> r) override
    {
        ++rangeChanges;
        lastRange = r;
    }

    int changes = 0;
    // Kept apart from the caret count because jumpToLine() can move the displayed lines without
    // touching a selection.
    int rangeChanges = 0;
    juce::Range<int> lastRange;
};

struct DocumentFixture
{
    explicit DocumentFixture (const juce::String& text)
    {
        code.replaceAllContent (text);
        // Setting the text is itself an undoable edit. With the history cleared, undoing as far as
        // possible ends at this text and not at an empty document.
        code.getUndoManager().clearUndoHistory();
        doc = std::make_unique<TextDocument> (code, codeFont(), 1.5f);
    }

    // Declared before the TextDocument, which refers to it, so that it is destroyed after it.
    juce::CodeDocument code;
    std::unique_ptr<TextDocument> doc;
};

TEST (TextDocumentCharacters, CharactersAndSteps)
{
    DocumentFixture f ("ab\ncd");
    auto& doc = *f.doc;
    ASSERT_EQ (doc.getNumLines(), 2);

    struct Case
    {
        Point p;
        juce::juce_wchar expected;
    };

    // Past the end of a line or of the document there is a line break to read, while a negative
    // line or column gives 0. Loops walking in either direction thus meet a character they can
    // stop at.
    const Case cases[] = {
        { { 2, 0 }, '\n' }, { { 0, -1 }, 0 }, { { -1, 0 }, 0 }, { { 0, 1 }, 'b' },
        { { 0, 2 }, '\n' }, { { 0, 7 }, '\n' }, { { 5, 0 }, '\n' }, { { 1, 0 }, 'c' },
    };

    for (const auto& c : cases)
        EXPECT_EQ (doc.characterAt (c.p), c.expected) << c.p.toString();

    Point p (1, 2);
    // The step from behind the last character still succeeds and lands on endPoint(). From there a
    // step fails and leaves the point alone, so a loop on the return value ends.
    EXPECT_TRUE (doc.stepCharacter (p, true));
    EXPECT_EQ (p, doc.endPoint());
    EXPECT_FALSE (doc.stepCharacter (p, true));
    EXPECT_EQ (p, doc.endPoint());

    p = { 1, 0 };
    EXPECT_TRUE (doc.stepCharacter (p, false));
    // The break has no column of its own: one step back from the start of a line lands behind the
    // last character of the line above.
    EXPECT_EQ (p, Point (0, 2));

    p = {};
    EXPECT_FALSE (doc.stepCharacter (p, false));
    EXPECT_EQ (p, Point());
}

TEST (TextDocumentCharacters, TabColumnsAndLineTexts)
{
    DocumentFixture f ("\tab\r\nsecond\r\n");
    auto& doc = *f.doc;

    EXPECT_EQ (doc.visualColumn ({ 0, 1 }), 4);
    EXPECT_EQ (doc.visualColumn ({ 0, 3 }), 6);

    Point p (0, 0);
    // The line is taken from the point and its column is replaced. The tab covers visual columns 0
    // to 3 and a is at 4, so 5 is b, index 2.
    doc.columnForVisualColumn (p, 5);
    EXPECT_EQ (p.y, 2);
    // Past the text the column stays on the line (the walk counts the line
    // break).
    doc.columnForVisualColumn (p, 7);
    EXPECT_EQ (p.y, 3);

    EXPECT_EQ (doc.getLineText (0), "\tab");
    EXPECT_EQ (doc.getLineText (1), "second");
    EXPECT_EQ (doc.getLineText (2), "");
    EXPECT_EQ (doc.getLineText (9), "");
    // The selection is written backwards, but its text comes in document order, and the CR LF
    // between the lines is given as a single line feed.
    EXPECT_EQ (doc.textOf (Selection (1, 3, 0, 1)), "ab\nsec");
    EXPECT_EQ (doc.textOf (Selection (1, 1, 1, 4)), "eco");
}

TEST (TextDocumentCharacters, RowStepsRememberTheVisualColumn)
{
    DocumentFixture f ("abcdefgh\nab\nabcdefgh\n\tx");
    auto& doc = *f.doc;

    Point p (0, 6);
    EXPECT_TRUE (doc.stepRow (p, true));
    // The line "ab" ends at column 2, but 6 is remembered and is used again on the next line that
    // is long enough.
    EXPECT_EQ (p, Point (1, 2));
    EXPECT_TRUE (doc.stepRow (p, true));
    EXPECT_EQ (p, Point (2, 6));

    // A shorter line with a tab: its end (visual column 5).
    EXPECT_TRUE (doc.stepRow (p, true));
    EXPECT_EQ (p, Point (3, 2));
    EXPECT_FALSE (doc.stepRow (p, true)); // no line below
    EXPECT_TRUE (doc.stepRow (p, false));
    // Coming back to column 6 shows that neither the short line nor the failed step dropped the
    // remembered column.
    EXPECT_EQ (p, Point (2, 6));

    // A character step forgets the remembered column.
    doc.stepCharacter (p, false);
    EXPECT_EQ (doc.getCachedColumn(), -1);
    EXPECT_TRUE (doc.stepRow (p, false));
    EXPECT_EQ (p, Point (1, 2));
    EXPECT_TRUE (doc.stepRow (p, false));
    // The step back moved the point to column 5, and that is what the two row steps carry over the
    // short line.
    EXPECT_EQ (p, Point (0, 5));
    EXPECT_FALSE (doc.stepRow (p, false));
}

TEST (TextDocumentCharacters, RowStepsThroughAWrappedLine)
{
    DocumentFixture f ("abcd efgh ijkl mnop qrst\nxy");
    auto& doc = *f.doc;
    // Twenty columns hold the text up to and including the blank after mnop, so the second row
    // starts at index 20.
    doc.setMaxLineWidth (juce::roundToInt (doc.getCharacterRectangle().getWidth() * 20.0f));
    ASSERT_EQ (doc.rowCount (0), 2);

    // Down within the wrapped line, then onto the next line at the same
    // visual column, and back up into the wrapped line's last row.
    Point p (0, 1);
    EXPECT_TRUE (doc.stepRow (p, true));
    // Column 1 of the second row is index 20 + 1. The visual column is counted within the row,
    // which is why the last check gives 1 for the same point.
    EXPECT_EQ (p, Point (0, 21));
    EXPECT_TRUE (doc.stepRow (p, true));
    EXPECT_EQ (p, Point (1, 1));
    EXPECT_TRUE (doc.stepRow (p, false));
    EXPECT_EQ (p, Point (0, 21));
    EXPECT_EQ (doc.visualColumn ({ 0, 21 }), 1);
}

TEST (TextDocumentJumps, JumpToLineAndDisplayedRange)
{
    DocumentFixture f ("  stmt\nnext\n");
    auto& doc = *f.doc;
    CountingSelectionListener listener;
    doc.addSelectionListener (&listener);
    doc.setDisplayedLineRange ({ 0, 10 });
    EXPECT_EQ (listener.rangeChanges, 1);
    // Setting the range it already has tells the listeners nothing.
    doc.setDisplayedLineRange ({ 0, 10 });
    EXPECT_EQ (listener.rangeChanges, 1);

    doc.setSelections ({ Selection (1, 1, 1, 3), Selection ({ 0, 1 }) }, false);
    // Scrolling alone keeps both selections. The range stays ten lines long and may start below 0.
    EXPECT_TRUE (doc.jumpToLine (1, true));
    EXPECT_EQ (doc.getNumSelections(), 2);
    EXPECT_EQ (doc.getDisplayedLineRange(), juce::Range<int> (-4, 6));

    const auto changesBefore = listener.changes;
    EXPECT_TRUE (doc.jumpToLine (1, false));
    ASSERT_EQ (doc.getNumSelections(), 1);
    EXPECT_EQ (doc.getSelection (0).head, Point (0, 2));
    EXPECT_TRUE (doc.getSelection (0).isSingular());
    EXPECT_EQ (listener.changes, changesBefore + 1);
    EXPECT_EQ (doc.getDisplayedLineRange(), juce::Range<int> (-8, 2));

    // The caret change is undoable on the selection undo manager.
    EXPECT_TRUE (doc.getSelectionUndoManager()->undo());
    EXPECT_EQ (doc.getNumSelections(), 2);

    EXPECT_TRUE (doc.jumpToLine (2, false));
    EXPECT_EQ (doc.getSelection (0).head, Point (1, 0));
    EXPECT_FALSE (doc.jumpToLine (-1, false));
    EXPECT_FALSE (doc.jumpToLine (-1, true));

    // A line typed far past the end (not clamped to the document): the
    // displayed range keeps its ten lines.
    constexpr auto largest = std::numeric_limits<int>::max();

    for (bool scrollOnly : { true, false })
    {
        EXPECT_TRUE (doc.jumpToLine (largest, scrollOnly));
        // The end stops at the largest int and the start is counted back from it, since adding ten
        // lines to a start nearer the limit would overflow.
        EXPECT_EQ (doc.getDisplayedLineRange(), juce::Range<int> (largest - 10, largest)) << scrollOnly;
    }
}

TEST (TextDocumentJumps, SelectionUndoManagerIsTheOwnersOrTheDocuments)
{
    juce::CodeDocument code;
    juce::UndoManager owners;
    // Two documents share one CodeDocument: the first is handed an undo manager, which must
    // outlive it, and the second has to make its own.
    TextDocument withOwners (code, codeFont(), 1.0f, &owners);
    TextDocument withOwn (code, codeFont(), 1.0f);

    EXPECT_EQ (withOwners.getSelectionUndoManager(), &owners);
    EXPECT_NE (withOwn.getSelectionUndoManager(), nullptr);
    EXPECT_NE (withOwn.getSelectionUndoManager(), &owners);
    EXPECT_EQ (withOwn.getCharacterRectangle().getWidth(), codeFont().getStringWidthFloat (" "));
}

TEST (TextDocumentJumps, DocCommentLines)
{
    DocumentFixture f ("//!\nplain\n  //!  Setup\n\t//! Two words \n// not one\n//!x");
    const auto lines = f.doc->docCommentLines();

    // Each result pairs the trimmed text with its line index, counted from 0. A marker with no
    // text after it is left out, and the blank after the marker is optional, as the last line
    // shows.
    ASSERT_EQ (lines.size(), 3);
    EXPECT_EQ (lines[0], std::make_pair (juce::String ("Setup"), 2));
    EXPECT_EQ (lines[1], std::make_pair (juce::String ("Two words"), 3));
    EXPECT_EQ (lines[2], std::make_pair (juce::String ("x"), 5));
}

TEST (TextDocumentEdits, LayoutFollowsEveryEditAndTheCodeDocumentsUndo)
{
    DocumentFixture f ("first\nsecond\nthird");
    auto& doc = *f.doc;
    auto& code = f.code;
    auto& undo = code.getUndoManager();
    ASSERT_TRUE (layoutInStep (doc));

    // The steps run in order, each on the text the one before left. They refer to the document and
    // build their positions only when called, so the positions fit the text of that moment.
    const std::function<void()> steps[] = {
        [&] { code.insertText (code.getNumCharacters(), "x"); },
        [&] { code.insertText (code.getNumCharacters(), "\n"); },
        [&] { code.insertText (juce::CodeDocument::Position (code, 1, 3), "p1\np2\np3\n"); },
        [&] { code.deleteSection (juce::CodeDocument::Position (code, 0, 2), juce::CodeDocument::Position (code, 2, 1)); },
        [&] { code.insertText (0, "\r\n\r\n"); },
        [&] { code.deleteSection (0, code.getNumCharacters()); },
        [&] { code.insertText (0, "again\n"); },
    };

    int step = 0;

    for (const auto& s : steps)
    {
        // JUCE gathers edits into one transaction until a new one is begun. Beginning one here
        // lets the loop below take the steps back one by one and check the layout after each.
        undo.beginNewTransaction();
        s();
        EXPECT_TRUE (layoutInStep (doc)) << "after step " << step++;
    }

    // The final line break leaves an empty last entry.
    EXPECT_EQ (doc.getLayout().size(), 2);
    EXPECT_EQ (doc.getLineText (1), "");

    // A single caret follows the code document's own undo.
    while (undo.canUndo())
    {
        undo.undo();
        EXPECT_TRUE (layoutInStep (doc)) << "after an undo";
        EXPECT_EQ (doc.getNumSelections(), 1);
    }

    EXPECT_EQ (code.getAllContent(), "first\nsecond\nthird");
    // The last undo removed the "x" at the end of "third".
    EXPECT_EQ (doc.getSelection (0).head, Point (2, 5));

    // Several carets keep their place in the text.
    doc.setSelections ({ Selection ({ 0, 1 }), Selection ({ 2, 2 }) }, false);
    code.insertText (0, "zz");
    // The two characters are inserted before the first caret, so it moves from column 1 to 3. The
    // other is on a later line and the insertion holds no break, so it stays.
    EXPECT_EQ (doc.getSelections(), juce::Array<Selection> ({ Selection ({ 0, 3 }), Selection ({ 2, 2 }) }));
}

TEST (TextDocumentEdits, SeveralCaretsOutOfTheDocumentFollowAnOutsideEdit)
{
    // Carets past the last line or the line's end move from the place the
    // code document gives them, whatever their values.
    constexpr auto far = std::numeric_limits<int>::max();

    struct Case
    {
        const char* what;
        Point outside;
        std::function<void (juce::CodeDocument&)> change;
        Point expected;
    };

    const Case cases[] = {
        { "lines pushed down", { far, far }, [] (juce::CodeDocument& c) { c.insertText (0, "x\n"); }, { 2, 2 } },
        { "columns pushed right", { 0, far }, [] (juce::CodeDocument& c) { c.insertText (0, "xyz"); }, { 0, 5 } },
        { "a removal", { far, far }, [] (juce::CodeDocument& c) { c.deleteSection (1, 4); }, { 0, 2 } },
    };

    for (const auto& c : cases)
    {
        juce::CodeDocument code;
        code.replaceAllContent ("ab\ncd");
        TextDocument doc (code, codeFont(), 1.5f);
        // A second selection is needed here, because a single caret follows edits by another rule.
        doc.setSelections ({ Selection ({ 0, 0 }), Selection (c.outside) }, false);
        c.change (code);
        EXPECT_EQ (doc.getSelection (1), Selection (c.expected)) << c.what;
    }
}

TEST (TextDocumentEdits, LayoutStaysInStepThroughMixedLineBreaks)
{
    // Seeded edits anywhere, the ends included, with CR, LF and CR LF
    // breaks that edits split and join, and the code document's undo.
    const char* pieces[] = { "a", "\n", "\r", "\r\n", "\xc3\xa9", "\t", "xy\nz", "\n\n", "\r\r\n", "q\r" };

    for (int seed = 0; seed < 100; ++seed)
    {
        // The same seed gives the same edits, so a failure can be repeated from the seed and step
        // in its message.
        juce::Random rng (seed);
        DocumentFixture f (seed % 3 == 1 ? "ab\r\ncd\ref\n" : "");
        auto& code = f.code;

        // Half of the seeds also wrap their lines, so that an edit can change the number of rows
        // as well as the number of lines.
        if (seed % 2 != 0)
            f.doc->setMaxLineWidth (40);

        for (int step = 0; step < 40; ++step)
        {
            code.getUndoManager().beginNewTransaction();
            const auto n = code.getNumCharacters();
            const auto r = rng.nextInt (10);

            // Six draws in ten insert, three delete and one undoes. An empty document has nothing
            // to delete, so it gets an insertion whatever the draw.
            if (r < 6 || n == 0)
            {
                // nextInt (n + 1) gives 0 to n, so text can also go in at the very end. The 10
                // must match the number of pieces above.
                code.insertText (rng.nextInt (n + 1), juce::String::fromUTF8 (pieces[rng.nextInt (10)]));
            }
            else if (r < 9)
            {
                // The two places are drawn in no order and sorted for the call. They may be equal,
                // which makes an empty section.
                const auto a = rng.nextInt (n + 1);
                const auto b = rng.nextInt (n + 1);
                code.deleteSection (juce::jmin (a, b), juce::jmax (a, b));
            }
            else
            {
                code.getUndoManager().undo();
            }

            ASSERT_TRUE (layoutInStep (*f.doc))
                << "seed " << seed << ", step " << step << ": "
                << code.getAllContent().replace ("\r", "\\r").replace ("\n", "\\n");

            // The code document's lines include their break characters, so these are taken out
            // before the lengths are compared. Stray CRs left by split breaks are covered this way
            // too.
            for (int i = 0; i < code.getNumLines(); ++i)
                ASSERT_EQ (f.doc->lineLength (i), code.getLine (i).removeCharacters ("\r\n").length());
        }
    }
}

TEST (TextDocumentEdits, OneKeystrokeLaysOutOneEntry)
{
    juce::String text;

    for (int i = 0; i < 10000; ++i)
        text << "line number " << i << "\n";

    DocumentFixture f (text);
    auto& layout = f.doc->getLayout();
    // Read after construction, so that laying out the whole text at the start is not counted.
    const auto before = layout.layoutCount;

    f.code.insertText (juce::CodeDocument::Position (f.code, 500, 4), "x");
    EXPECT_EQ (layout.layoutCount - before, 1);
    EXPECT_EQ (f.doc->getLineText (500), "linex number 500");

    // Invalidating lines 20 to 21 (both included) lays out those two.
    f.doc->invalidateLines ({ 20, 21 });
    // One layout from the keystroke and two from the invalidated lines. The count is still taken
    // from the first reading.
    EXPECT_EQ (layout.layoutCount - before, 3);
    EXPECT_TRUE (layoutInStep (*f.doc));
}

TEST (TextDocumentEdits, InvalidatedLinesUpToTheLargestEnd)
{
    // "From line 1 to the end" written as the largest end there is: the
    // lines are laid out again and their positions follow.
    DocumentFixture f ("short\na line that is long enough to wrap\nanother line long enough to wrap\n");
    auto& doc = *f.doc;
    // Set on the layout directly and not through setMaxLineWidth(), so that invalidateLines() is
    // what has to bring in the wrapping.
    doc.getLayout().maxLineWidth = juce::roundToInt (doc.getCharacterRectangle().getWidth() * 10.0f);

    // The end is included, so the usual one past the end would be more than an int holds. It has
    // to be limited to the document's lines first.
    doc.invalidateLines ({ 1, std::numeric_limits<int>::max() });
    EXPECT_GT (doc.rowCount (1), 1);
    EXPECT_GT (doc.rowCount (2), 1);
    EXPECT_TRUE (layoutInStep (doc));
}

TEST (TextDocumentEdits, WrappingChangesLinePositionsFromTheChangedLine)
{
    DocumentFixture f ("short\nshort\nshort");
    auto& doc = *f.doc;
    const auto w = doc.getCharacterRectangle().getWidth();
    doc.setMaxLineWidth (juce::roundToInt (w * 10.0f));
    ASSERT_TRUE (layoutInStep (doc));

    const auto topOfLast = doc.getLinePositions()[2];
    f.code.insertText (juce::CodeDocument::Position (f.code, 1, 5), " and much longer now");
    EXPECT_GT (doc.rowCount (1), 1);
    EXPECT_GT (doc.getLinePositions()[2], topOfLast);
    EXPECT_TRUE (layoutInStep (doc));
}

TEST (TextDocumentEdits, FoldingTakesLinesOutOfThePositions)
{
    DocumentFixture f ("a\nb\nc\nd\ne\n");
    auto& doc = *f.doc;
    FoldableLineRange::List roots;
    roots.add (new FoldableLineRange (f.code, { 1, 3 }));
    doc.getFoldRanges().setRanges (roots);
    // Measured while the fold is still open, between two lines that stay visible when it closes.
    const auto lineStep = doc.getLinePositions()[1] - doc.getLinePositions()[0];

    doc.getFoldRanges().toggleFoldAt (1);
    EXPECT_FLOAT_EQ (doc.getLinePositions()[4], doc.getLinePositions()[1] + lineStep);
    EXPECT_TRUE (layoutInStep (doc));
}

TEST (TextDocumentTokens, ApplyClearAndRead)
{
    DocumentFixture f ("abcdef\nab\nabcd\nrest");
    auto& doc = *f.doc;
    auto& layout = doc.getLayout();

    // One range from (0, 2) to (2, 9): past the end of line 2's tokens.
    doc.applyTokens ({ 0, 3 }, { Selection (0, 2, 2, 9).withToken (7), Selection (1, 0, 1, 1).withToken (3) });

    const std::vector<std::vector<int>> expected { { 0, 0, 7, 7, 7, 7 }, { 3, 7 }, { 7, 7, 7, 7 }, { 0, 0, 0, 0 } };

    for (int line = 0; line < 4; ++line)
    {
        ASSERT_EQ (layout.getEntry (line)->tokens.size(), (int) expected[(size_t) line].size());

        for (int c = 0; c < (int) expected[(size_t) line].size(); ++c)
            EXPECT_EQ (layout.tokenAt (line, c, -1), expected[(size_t) line][(size_t) c]) << line << ":" << c;

        // Applying tokens marks the lines it was asked for as done, so just the line left out
        // still waits for its tokens.
        EXPECT_EQ (layout.getEntry (line)->tokensDirty, line == 3);
    }

    // The default is returned for a missing line. On a line that exists, a column past the end
    // gives 0 and not the default.
    EXPECT_EQ (layout.tokenAt (9, 0, -5), -5);
    EXPECT_EQ (layout.tokenAt (0, 99, -5), 0);
    EXPECT_TRUE (layout.hasTokenType (1, 3));
    EXPECT_FALSE (layout.hasTokenType (2, 3));

    doc.clearTokens ({ 0, 2 });
    EXPECT_FALSE (layout.hasTokenType (0, 7));
    EXPECT_FALSE (layout.hasTokenType (1, 7));
    EXPECT_TRUE (layout.hasTokenType (2, 7));

    // A range open to the largest line reaches the end of the lines asked for.
    doc.applyTokens ({ 3, 4 }, { Selection (3, 1, std::numeric_limits<int>::max(), 0).withToken (5) });
    EXPECT_EQ (layout.getEntry (3)->tokens, juce::Array<int> ({ 0, 5, 5, 5 }));
}

TEST (TextDocumentGeometry, FirstVersions)
{
    DocumentFixture f ("abc\n\tx\nlast");
    auto& doc = *f.doc;
    const auto w = doc.getCharacterRectangle().getWidth();

    const auto b = doc.boundsAt ({ 1, 1 }, 2);
    // The point is behind the tab, at visual column 4, so its x is four character widths past the
    // left edge of the text and not one.
    EXPECT_FLOAT_EQ (b.getX(), 6.0f + 4.0f * w);
    EXPECT_FLOAT_EQ (b.getY(), doc.lineY (1, 0));
    // An empty column range is one character wide.
    EXPECT_FLOAT_EQ (doc.characterBounds (0, { 1, 1 }, 2).getRectangle (0).getWidth(), w);

    EXPECT_EQ (doc.pointNearest ({ 0.0f, doc.lineY (0, 1) + 1.0f }), Point (0, 0));
    // An x of 1.6 characters is nearer to the place before the third character than to the one
    // before the second, so it rounds to column 2.
    EXPECT_EQ (doc.pointNearest ({ 6.0f + 1.6f * w, doc.lineY (0, 1) + 1.0f }), Point (0, 2));
    // Far below the text the end of the document is given, whatever the x: this x alone would mean
    // column 0. The NaN in the next check must not reach a conversion to int, and gives the first
    // point.
    EXPECT_EQ (doc.pointNearest ({ 6.0f, 1.0e6f }), Point (2, 4));
    EXPECT_EQ (doc.pointNearest ({ std::numeric_limits<float>::quiet_NaN(), 0.0f }), Point());
}

TEST (TextDocumentNavigation, CharacterAndLineStartMoves)
{
    DocumentFixture f ("    x = 1\nab");
    auto& doc = *f.doc;

    struct Case
    {
        Point start;
        TextDocument::Target target;
        TextDocument::Direction direction;
        Point expected;
    };

    // lineStart goes to the first character that is not blank, and from within the indent back to
    // column 0. Moving down from column 3 ends at 2, the length of "ab", and the word move skips
    // the blanks before it passes x.
    const Case cases[] = {
        { { 0, 9 }, TextDocument::lineStart, TextDocument::backwards, { 0, 4 } },
        { { 0, 2 }, TextDocument::lineStart, TextDocument::backwards, { 0, 0 } },
        { { 0, 5 }, TextDocument::lineStart, TextDocument::backwards, { 0, 4 } },
        { { 0, 0 }, TextDocument::lineStart, TextDocument::forwards, { 0, 4 } },
        { { 1, 0 }, TextDocument::character, TextDocument::backwards, { 0, 9 } },
        { { 0, 9 }, TextDocument::character, TextDocument::forwards, { 1, 0 } },
        { { 0, 0 }, TextDocument::character, TextDocument::backwards, { 0, 0 } },
        { { 0, 3 }, TextDocument::character, TextDocument::down, { 1, 2 } },
        { { 0, 3 }, TextDocument::word, TextDocument::forwards, { 0, 5 } },
    };

    for (const auto& c : cases)
    {
        // movePoint() changes the point it is given, so a copy is moved and the start is still
        // there for the message.
        auto p = c.start;
        doc.movePoint (p, c.target, c.direction);
        EXPECT_EQ (p, c.expected) << c.start.toString() << " target " << c.target << " direction " << c.direction;
    }
}

} // namespace
} // namespace mcl
