/*
 * Runs the editor's commands on small texts and checks the resulting text, selections and
 * clipboard: copy, cut, paste, line moves, caret moves and the jump to a declaration. The
 * clipboard tests replace the editor's read and write functions with a string, so that a test can
 * set or inspect it between two commands. Selections are written head first and tail second, each
 * as row and column; a caret is a selection whose two ends are equal. Tests that undo a move open
 * a new transaction just before it, so that the undo step holds the move alone.
 */
#include "editor/mcl/editor/TextEditor.h"

#include "tests/editor/mcl/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace mcl
{
namespace
{

// An editor whose clipboard is a string of the test (the X selection owner
// plays no part).
struct ClipboardFixture : public test::EditorFixture
{
    explicit ClipboardFixture (const juce::String& text) : EditorFixture (text)
    {
        // Both functions capture this, so the fixture must stay where it was built for as long as
        // its editor may use them.
        editor->readClipboard = [this] { return clipboard; };
        editor->writeClipboard = [this] (const juce::String& t) { clipboard = t; ++writes; };
    }

    juce::String clipboard;
    // Tells a clipboard that was never written from one that was written again with the same text.
    int writes = 0;
};

TEST (TextEditorCommands, CopyOfACaretTakesItsLine)
{
    struct Case
    {
        const char* what;
        Selection caret;
        const char* copied;
    };

    // The copied text starts with the break that precedes the line, so row 2 gives "\nthree" and
    // the empty row 3 gives "\n". Row 0 has no break before it and is copied bare.
    const Case cases[] = {
        { "line 3 with the break before it", Selection (2, 1, 2, 1), "\nthree" },
        { "line 1 alone", Selection (0, 1, 0, 1), "one" },
        { "an empty line", Selection (3, 0, 3, 0), "\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ClipboardFixture f ("one\ntwo\nthree\n\nfive");
        f.select ({ c.caret });
        EXPECT_TRUE (f.editor->copy());
        EXPECT_EQ (f.clipboard, juce::String (c.copied));
        // The widening is not written back.
        EXPECT_EQ (f.document().getSelection (0), c.caret);
    }
}

TEST (TextEditorCommands, PerCaretPasteOnlyWhileTheClipboardHoldsThatCopy)
{
    ClipboardFixture f ("a1 b2 c3\n\n\n");
    // The three words on row 0 are matched in order with the three empty rows below, so that "a1",
    // "b2" and "c3" each land on a row of their own.
    const juce::Array<Selection> words { Selection (0, 0, 0, 2), Selection (0, 3, 0, 5), Selection (0, 6, 0, 8) };
    const juce::Array<Selection> carets { Selection (1, 0, 1, 0), Selection (2, 0, 2, 0), Selection (3, 0, 3, 0) };

    f.select (words);
    f.editor->copy();
    f.select (carets);
    EXPECT_TRUE (f.editor->paste());
    EXPECT_EQ (f.code().getAllContent(), "a1 b2 c3\na1\nb2\nc3");
    EXPECT_EQ (f.document().getSelections(),
               juce::Array<Selection> ({ Selection (1, 2, 1, 2), Selection (2, 2, 2, 2), Selection (3, 2, 3, 2) }));

    // A later copy of one selection replaces the per-caret texts.
    f.select ({ Selection (0, 0, 0, 1) });
    f.editor->copy();
    EXPECT_EQ (f.clipboard, "a");
    f.select ({ Selection (1, 0, 1, 0), Selection (2, 0, 2, 0), Selection (3, 0, 3, 0) });
    // Three carets again, but the last copy was a single "a", so each of them receives that text.
    f.editor->paste();
    EXPECT_EQ (f.code().getAllContent(), "a1 b2 c3\naa1\nab2\nac3");

    // Another program's copy wins over the per-caret texts.
    f.select (words);
    f.editor->copy();
    // Set behind the editor's back: the clipboard no longer holds what the editor copied, which
    // must make the remembered texts void.
    f.clipboard = "Z";
    f.select ({ Selection (1, 0, 1, 0), Selection (2, 0, 2, 0), Selection (3, 0, 3, 0) });
    f.editor->paste();
    EXPECT_EQ (f.code().getAllContent(), "a1 b2 c3\nZaa1\nZab2\nZac3");

    // A copy at three carets (no text of their own) pastes the copied line
    // at every caret, not three empty texts.
    f.code().replaceAllContent ("x\ny\nz");
    f.select ({ Selection (0, 1, 0, 1), Selection (1, 1, 1, 1), Selection (2, 1, 2, 1) });
    f.editor->copy();
    EXPECT_EQ (f.clipboard, "x");
    f.editor->paste();
    // The first caret's line is row 0, copied as "x" without a break, and that one text goes in
    // after each row's first character.
    EXPECT_EQ (f.code().getAllContent(), "xx\nyx\nzx");
}

TEST (TextEditorCommands, PasteReindentsAtABlankLineStart)
{
    struct Case
    {
        const char* what;
        const char* text;
        Selection selection;
        const char* expected;
    };

    const auto clipboard = "    a\n      b\n    c";

    // The clipboard lines are indented by 4, 6 and 4. At a blank line start the common 4 go away,
    // leaving 0, 2 and 0, and the lines after the first gain the caret's own indent: with two
    // spaces before the caret the result is indented by 2, 4 and 2. With text before the caret or
    // a selection, the clipboard goes in as it is.
    const Case cases[] = {
        { "after two spaces on an empty line: 0, 4 and 2 more", "  ", Selection (0, 2, 0, 2), "  a\n    b\n  c" },
        { "at the start of an empty line", "", Selection (0, 0, 0, 0), "a\n  b\nc" },
        { "text before the caret: unchanged", "x ", Selection (0, 2, 0, 2), "x     a\n      b\n    c" },
        { "a selection: unchanged", "  yy", Selection (0, 4, 0, 2), "      a\n      b\n    c" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ClipboardFixture f (c.text);
        f.clipboard = clipboard;
        f.select ({ c.selection });
        EXPECT_TRUE (f.editor->paste());
        EXPECT_EQ (f.code().getAllContent(), juce::String (c.expected));
    }

    // Clipboard lines with CR LF breaks lose them.
    ClipboardFixture f ("");
    f.clipboard = "  a\r\n    b";
    f.editor->paste();
    // Indents of 2 and 4 become 0 and 2, and the document receives a plain "\n".
    EXPECT_EQ (f.code().getAllContent(), "a\n  b");
}

TEST (TextEditorCommands, CutOfACaretRemovesItsLine)
{
    // The caret goes down one row from where the removal left it, then to
    // that line's smart start (its first non-blank here).
    ClipboardFixture f ("one two\nx\n  three\nfour");
    f.caretAt (1, 0);
    EXPECT_TRUE (f.editor->cut());
    EXPECT_EQ (f.code().getAllContent(), "one two\n  three\nfour");
    EXPECT_EQ (f.clipboard, "\nx");
    // Removing "\nx" leaves the caret at the end of row 0; one row down is "  three", whose first
    // non-blank is at column 2.
    EXPECT_EQ (f.document().getSelections(), juce::Array<Selection> ({ Selection (1, 2, 1, 2) }));

    // A blank cut leaves the clipboard as it was.
    ClipboardFixture blank ("a\n   \nb");
    blank.clipboard = "kept";
    // The selection covers just the three spaces: they are removed from the text but must not
    // replace what the clipboard holds.
    blank.select ({ Selection (1, 3, 1, 0) });
    blank.editor->cut();
    EXPECT_EQ (blank.code().getAllContent(), "a\n\nb");
    EXPECT_EQ (blank.clipboard, "kept");
    EXPECT_EQ (blank.writes, 0);

    // No selections at all: nothing changes.
    ClipboardFixture none ("a\nb");
    none.select ({});
    // The command still reports success although there was nothing to cut.
    EXPECT_TRUE (none.editor->cut());
    EXPECT_EQ (none.code().getAllContent(), "a\nb");
    EXPECT_EQ (none.document().getNumSelections(), 0);
    EXPECT_EQ (none.writes, 0);
}

TEST (TextEditorCommands, MovingLines)
{
    const auto lines = test::numberedLines (10, "l");
    const auto ctrlShift = juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier;
    const juce::KeyPress down (juce::KeyPress::downKey, juce::ModifierKeys (ctrlShift), 0);
    const juce::KeyPress up (juce::KeyPress::upKey, juce::ModifierKeys (ctrlShift), 0);

    {
        SCOPED_TRACE ("the last line does not move down");
        test::EditorFixture f (lines);
        f.caretAt (9, 1);
        // The key counts as handled even though the text stays the same.
        EXPECT_TRUE (f.editor->keyPressed (down));
        EXPECT_EQ (f.code().getAllContent(), lines);
    }

    {
        SCOPED_TRACE ("the first line does not move up");
        test::EditorFixture f (lines);
        f.caretAt (0, 1);
        EXPECT_TRUE (f.editor->keyPressed (up));
        EXPECT_EQ (f.code().getAllContent(), lines);
    }

    {
        SCOPED_TRACE ("rows 4 to 6 move down, stay selected, and undo as one");
        test::EditorFixture f (lines);
        f.select ({ Selection (6, 1, 4, 1) });
        // Separates the move from anything done before, so that the single undo below restores
        // exactly the starting text.
        f.code().newTransaction();

        EXPECT_TRUE (f.editor->keyPressed (down));
        EXPECT_EQ (f.code().getAllContent(), "l0\nl1\nl2\nl3\nl7\nl4\nl5\nl6\nl8\nl9");
        // The selection went in with its head on row 6 and its tail on row 4. It comes back one
        // row lower with the ends in document order, so the head is now on row 5 and the tail on
        // row 7.
        EXPECT_EQ (f.document().getSelections(), juce::Array<Selection> ({ Selection (5, 1, 7, 1) }));
        EXPECT_TRUE (test::layoutInStep (f.document()));

        EXPECT_TRUE (f.editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
        EXPECT_EQ (f.code().getAllContent(), lines);
    }

    {
        SCOPED_TRACE ("one line moves up");
        test::EditorFixture f (lines);
        f.caretAt (3, 0);
        // Called directly with the modifiers the key press would carry; a caret moves its whole
        // line, so l3 and l2 change places and the caret follows to row 2.
        EXPECT_TRUE (f.editor->moveCarets (ctrlShift, TextDocument::character, TextDocument::up));
        EXPECT_EQ (f.code().getAllContent(), "l0\nl1\nl3\nl2\nl4\nl5\nl6\nl7\nl8\nl9");
        EXPECT_EQ (f.document().getSelections(), juce::Array<Selection> ({ Selection (2, 0, 2, 0) }));
    }

    // The last line has no line break of its own: lines moved onto it or
    // from it still come out as whole lines.
    struct EdgeCase
    {
        const char* what;
        const char* text;
        Selection selection;
        juce::KeyPress key;
        const char* expectedText;
        Selection expectedSelection;
    };

    // Without care for the missing final break, a move at the end could join two lines or leave an
    // empty one. In "a\nb\nc\nd", moving rows 1 and 2 down must put "d" between "a" and "b" and
    // leave "c" last without a break.
    const EdgeCase edges[] = {
        { "the line before the last moves down", "a\nb\nc", Selection (1, 1, 1, 1), down, "a\nc\nb", Selection (2, 1, 2, 1) },
        { "the last line moves up", "a\nb\nc", Selection (2, 1, 2, 1), up, "a\nc\nb", Selection (1, 1, 1, 1) },
        { "two lines down onto the last", "a\nb\nc\nd", Selection (1, 0, 2, 1), down, "a\nd\nb\nc", Selection (2, 0, 3, 1) },
        { "the last two lines up", "a\nb\nc\nd", Selection (2, 0, 3, 1), up, "a\nc\nd\nb", Selection (1, 0, 2, 1) },
        { "CR LF lines, the last moves up", "a\r\nb\r\nc", Selection (2, 1, 2, 1), up, "a\r\nc\r\nb", Selection (1, 1, 1, 1) },
    };

    for (const auto& c : edges)
    {
        SCOPED_TRACE (c.what);
        test::EditorFixture f (c.text);
        f.select ({ c.selection });
        f.code().newTransaction();
        EXPECT_TRUE (f.editor->keyPressed (c.key));
        // (The moved text is read with "\n" breaks, as every text of the
        // document is: a CR LF document is compared line by line.)
        EXPECT_EQ (juce::StringArray::fromLines (f.code().getAllContent()), juce::StringArray::fromLines (c.expectedText));
        EXPECT_EQ (f.document().getSelections(), juce::Array<Selection> ({ c.expectedSelection }));
        EXPECT_TRUE (test::layoutInStep (f.document()));
        EXPECT_TRUE (f.editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
        // Compared exactly and not line by line: undo must bring back the CR LF breaks too.
        EXPECT_EQ (f.code().getAllContent(), juce::String (c.text));
    }

    {
        SCOPED_TRACE ("several carets only move");
        test::EditorFixture f (lines);
        f.select ({ Selection (3, 0, 3, 0), Selection (5, 0, 5, 0) });
        EXPECT_TRUE (f.editor->moveCarets (ctrlShift, TextDocument::character, TextDocument::down));
        EXPECT_EQ (f.code().getAllContent(), lines);
        // With more than one caret the same keys only extend: each head goes down a row while its
        // tail stays, so row 3 becomes head 4 and tail 3.
        EXPECT_EQ (f.document().getSelections(), juce::Array<Selection> ({ Selection (4, 0, 3, 0), Selection (6, 0, 5, 0) }));
    }
}

TEST (TextEditorCommands, CaretMovesAndSelectionChanges)
{
    test::EditorFixture f ("one two\nthree");
    f.caretAt (0, 1);

    // Without shift the tail follows; with it only the head moves.
    EXPECT_TRUE (f.editor->moveCarets (0, TextDocument::character, TextDocument::forwards));
    EXPECT_EQ (f.document().getSelection (0), Selection (0, 2, 0, 2));
    EXPECT_TRUE (f.editor->moveCarets (juce::ModifierKeys::shiftModifier, TextDocument::lineEnd, TextDocument::forwards));
    // The line "one two" has 7 characters, so the head lands on column 7 while the tail stays at
    // column 2.
    EXPECT_EQ (f.document().getSelection (0), Selection (0, 7, 0, 2));

    // Moving clears the pair state of an automatic bracket.
    f.editor->closingCharacterJustInserted = true;
    f.editor->moveCarets (0, TextDocument::character, TextDocument::backwards);
    EXPECT_FALSE (f.editor->closingCharacterJustInserted);

    EXPECT_TRUE (f.editor->extendSelections (TextDocument::character, TextDocument::down));
    EXPECT_TRUE (f.editor->expandSelections (TextDocument::document));
    // The whole document is selected with the head at its end, row 1 column 5, and the tail at its
    // start.
    EXPECT_EQ (f.document().getSelection (0), Selection (1, 5, 0, 0));
}

TEST (TextEditorCommands, GotoDeclarationAsksTheFunctionForTheLine)
{
    test::EditorFixture f ("a\nb\nc\nd\n  e\nvalue = obj.member + 1;");
    // Column 14 lies inside "member", which starts at column 12; the expression passed on must
    // also include the "obj." before it.
    f.caretAt (5, 14);
    // Without a function to ask, the jump reports failure.
    EXPECT_FALSE (f.editor->gotoDeclaration (f.document().getSelection (0)));

    int askedRow = -1;
    juce::String askedExpression;
    f.editor->gotoFunction = [&] (int row, const juce::String& expression)
    {
        askedRow = row;
        askedExpression = expression;
        // A line number counted from 1, so the caret is expected on row 4, the line "  e".
        return 5;
    };

    // A selection whose tail is (0, 0) stands for the first selection.
    EXPECT_TRUE (f.editor->gotoDeclaration (Selection()));
    EXPECT_EQ (askedRow, 5);
    EXPECT_EQ (askedExpression, "obj.member");
    // The document's jump puts one caret on line 5 (counted from 1).
    ASSERT_EQ (f.document().getNumSelections(), 1);
    EXPECT_EQ (f.document().getSelection (0).head.x, 4);
    EXPECT_TRUE (f.document().getSelection (0).isSingular());
}

TEST (TextEditorCommands, LeadingWhitespace)
{
    EXPECT_EQ (TextEditor::getLeadingWhitespace (" \t x "), " \t ");
    // A string of nothing but blanks is returned whole, and an empty one gives an empty result.
    EXPECT_EQ (TextEditor::getLeadingWhitespace ("  "), "  ");
    EXPECT_EQ (TextEditor::getLeadingWhitespace ("x  "), "");
    EXPECT_EQ (TextEditor::getLeadingWhitespace ({}), "");
}

} // namespace
} // namespace mcl
