/*
 * Selections are checked first as plain values, then as the list a TextDocument keeps. The value
 * tests cover order, columns on a line, text extents, and pushing or pulling points as text is
 * inserted or removed. The list tests change selections through the document and step back and
 * forth on its undo manager, with a listener counting the notifications. The last test keeps the
 * undo manager alive longer than the document whose actions it holds.
 */
#include "editor/mcl/document/Selection.h"

#include "tests/editor/mcl/document/DocumentTestSupport.h"

#include <gtest/gtest.h>

namespace mcl
{
namespace
{

using test::EditedDocument;

struct CountingListener : Selection::Listener
{
    void selectionChanged() override { ++changes; }
    // Setup calls count as well, so a test reads this just before the step it checks and compares
    // the difference.
    int changes = 0;
};

TEST (SelectionValues, ContainsOrderColumnsAndExtents)
{
    // contains is strict at both ends and never true for a caret.
    const Selection range (1, 2, 3, 4);
    const Selection backwards (3, 4, 1, 2);

    for (const auto& s : { range, backwards })
    {
        EXPECT_FALSE (s.contains ({ 1, 2 }));
        EXPECT_FALSE (s.contains ({ 3, 4 }));
        EXPECT_TRUE (s.contains ({ 1, 3 }));
        EXPECT_TRUE (s.contains ({ 2, 0 }));
        EXPECT_TRUE (s.contains ({ 3, 3 }));
        EXPECT_FALSE (s.contains ({ 3, 5 }));
    }

    EXPECT_FALSE (Selection ({ 2, 2 }).contains ({ 2, 2 }));

    // Ordered by start, whatever the orientation.
    EXPECT_TRUE (Selection (2, 9, 2, 1) < Selection (2, 2, 2, 3));
    EXPECT_FALSE (Selection (2, 2, 2, 3) < Selection (2, 9, 2, 1));
    EXPECT_TRUE (Selection (5, 0, 1, 0) < Selection (1, 1, 1, 1));

    struct ColumnCase
    {
        Selection s;
        int line;
        int length;
        juce::Range<int> expected;
    };

    // The length passed in stands for the line's text length. It ends the range on lines the
    // selection runs past, and a line outside the selection gives an empty range at 0. In the last
    // case the end is raised from 2 to 4, so the range is empty and not reversed.
    const ColumnCase columns[] = {
        { Selection (2, 3, 2, 1), 2, 10, { 1, 3 } },
        { Selection (2, 3, 2, 1), 5, 10, { 0, 0 } },
        { Selection (1, 4, 3, 2), 1, 10, { 4, 10 } }, // start line: to its length
        { Selection (1, 4, 3, 2), 2, 7, { 0, 7 } },
        { Selection (1, 4, 3, 2), 3, 7, { 0, 2 } },
        { Selection (1, 4, 3, 2), 1, 2, { 4, 4 } }, // a start past a short line
    };

    for (const auto& c : columns)
        EXPECT_EQ (c.s.columnsOnLine (c.line, c.length), c.expected) << c.line;

    const auto extent = Selection::fromTextExtent ("\n\nxy");
    EXPECT_EQ (extent, Selection (0, 0, 2, 2));
    EXPECT_EQ (extent.startingAt ({ 4, 7 }), Selection (4, 7, 6, 2));
    EXPECT_EQ (Selection::fromTextExtent ("ab").startingAt ({ 4, 7 }), Selection (4, 7, 4, 9));
    EXPECT_EQ (Selection::fromTextExtent (""), Selection());
    // Line breaks count as the code document splits lines.
    EXPECT_EQ (Selection::fromTextExtent ("a\r\nb\rcd"), Selection (0, 0, 2, 2));
    // Columns count characters, not UTF-8 bytes: these five bytes make two characters.
    EXPECT_EQ (Selection::fromTextExtent (juce::String::fromUTF8 ("\xc3\xa9\xe2\x82\xac")), Selection (0, 0, 0, 2));

    EditedDocument f ("first\nsecond line\nthird");
    // The head is the later end here and stays so: it goes to the end of "third", column 5, and
    // the tail to column 0 of its line.
    EXPECT_EQ (Selection (2, 3, 0, 2).toWholeLines (*f.doc), Selection (2, 5, 0, 0));
    EXPECT_EQ (Selection (0, 2, 1, 3).toWholeLines (*f.doc), Selection (0, 0, 1, 11));
    EXPECT_EQ (Selection::toPosition (f.code, { 1, 3 }).getPosition(), 9);
}

TEST (SelectionValues, PushAndPullKeepPointsInTheirPlace)
{
    // Pushing treats the range as inserted text, pulling as removed text. With (0, 3) to (1, 0), a
    // point at (0, 5) is two columns past the start and is pushed to (1, 2). With (0, 3) to (2,
    // 4), a point at (2, 7) is three past the end and is pulled to (0, 6). Points inside a pulled
    // range collapse to its start, and points on later lines change their line but keep their
    // column.
    struct Case
    {
        const char* what;
        Selection range;
        Point p;
        Point pushed;
        Point pulled;
    };

    // Each row: the Point pushed by the range, and the same Point pulled by
    // it (independently).
    const Case cases[] = {
        { "after, one line", Selection (3, 4, 3, 6), { 3, 10 }, { 3, 12 }, { 3, 8 } },
        { "before, one line", Selection (3, 4, 3, 6), { 3, 2 }, { 3, 2 }, { 3, 2 } },
        { "at the start", Selection (3, 4, 3, 6), { 3, 4 }, { 3, 6 }, { 3, 4 } },
        { "inside, one line", Selection (3, 4, 3, 6), { 3, 5 }, { 3, 7 }, { 3, 4 } },
        { "at the end", Selection (3, 4, 3, 6), { 3, 6 }, { 3, 8 }, { 3, 4 } },
        { "start line, after", Selection (0, 3, 1, 0), { 0, 5 }, { 1, 2 }, { 0, 3 } },
        { "start line, before", Selection (0, 3, 1, 0), { 0, 2 }, { 0, 2 }, { 0, 2 } },
        { "end line, after", Selection (0, 3, 2, 4), { 2, 7 }, { 4, 7 }, { 0, 6 } },
        { "inside, several lines", Selection (0, 3, 2, 4), { 1, 1 }, { 3, 1 }, { 0, 3 } },
        { "end line, inside", Selection (0, 3, 2, 4), { 2, 1 }, { 4, 1 }, { 0, 3 } },
        { "later line", Selection (0, 3, 2, 4), { 5, 9 }, { 7, 9 }, { 3, 9 } },
        { "earlier line", Selection (1, 3, 2, 4), { 0, 9 }, { 0, 9 }, { 0, 9 } },
        { "reversed range", Selection (2, 4, 0, 3), { 2, 7 }, { 4, 7 }, { 0, 6 } },
    };

    for (const auto& c : cases)
    {
        auto pushed = c.p;
        c.range.pushPoint (pushed);
        EXPECT_EQ (pushed, c.pushed) << c.what;

        auto pulled = c.p;
        c.range.pullPoint (pulled);
        EXPECT_EQ (pulled, c.pulled) << c.what;

        // Making room and taking it away again gives the Point back.
        c.range.pullPoint (pushed);
        EXPECT_EQ (pushed, c.p) << c.what << ": pushed, then pulled";
    }

    Selection s (3, 10, 0, 1);
    // Both ends are pushed on their own. The head is on a later line and gains a line; the tail is
    // one column past the insertion and lands at 2 + 1 on the next line.
    s.pushBy (Selection (0, 0, 1, 2));
    EXPECT_EQ (s, Selection (4, 10, 1, 3));
    s.pullBy (Selection (0, 0, 1, 2));
    EXPECT_EQ (s, Selection (3, 10, 0, 1));
}

TEST (SelectionList, ChangesUndoAndLimits)
{
    EditedDocument f ("abc\ndef\n");
    auto& doc = *f.doc;
    CountingListener listener;
    doc.addSelectionListener (&listener);
    auto& undo = *doc.getSelectionUndoManager();

    const juce::Array<Selection> before { Selection ({ 0, 1 }) };
    // Listed out of document order and longer than the other list, so the comparisons show that
    // undo and redo restore both order and size.
    const juce::Array<Selection> after { Selection ({ 1, 2 }), Selection (0, 0, 0, 3) };
    doc.setSelections (before, false);
    // Setup must not be left in the history or in an open transaction, or the undo below could
    // take back more than the one change.
    undo.clearUndoHistory();
    undo.beginNewTransaction();
    doc.setSelections (after, true);
    EXPECT_EQ (doc.getSelections(), after);

    const auto heard = listener.changes;
    EXPECT_TRUE (undo.undo());
    EXPECT_EQ (doc.getSelections(), before);
    EXPECT_EQ (listener.changes, heard + 1);
    EXPECT_TRUE (undo.redo());
    EXPECT_EQ (doc.getSelections(), after);

    // setSelection replaces one entry, head, tail and token.
    undo.beginNewTransaction();
    doc.setSelection (1, Selection (1, 0, 1, 1).withToken (4), true);
    EXPECT_EQ (doc.getSelection (1), Selection (1, 0, 1, 1));
    // The comparison above uses a selection that was given no token, so the token needs a check of
    // its own.
    EXPECT_EQ (doc.getSelection (1).token, 4);
    EXPECT_TRUE (undo.undo());
    EXPECT_EQ (doc.getSelections(), after);

    undo.beginNewTransaction();
    // This call takes no undo flag, yet it can be undone: the list goes from 3 back to 2.
    doc.addSelection (Selection ({ 1, 3 }));
    EXPECT_EQ (doc.getNumSelections(), 3);
    EXPECT_TRUE (undo.undo());
    EXPECT_EQ (doc.getNumSelections(), 2);

    // Past the list: reading gives the all-zero selection, writing appends.
    const auto& none = doc.getSelection (7);
    EXPECT_EQ (none, Selection());
    EXPECT_EQ (none.token, 0);

    for (bool useUndo : { false, true })
    {
        doc.setSelections ({}, false);
        EXPECT_EQ (doc.getSelection (0), Selection());
        // Index 5 on an empty list makes one entry, not six, whether or not the change goes
        // through the undo manager.
        doc.setSelection (5, Selection (1, 1, 1, 2), useUndo);
        ASSERT_EQ (doc.getNumSelections(), 1) << useUndo;
        EXPECT_EQ (doc.getSelection (0), Selection (1, 1, 1, 2));
    }

    doc.setSelection (-1, Selection ({ 1, 1 }), false);
    EXPECT_EQ (doc.getSelections(), juce::Array<Selection> ({ Selection (1, 1, 1, 2) }));
    // The listener is declared after the document and is destroyed first, so it has to leave the
    // list before that.
    doc.removeSelectionListener (&listener);
}

TEST (SelectionList, AnActionOutlivingItsDocumentDoesNothing)
{
    // Declared outside the block below so that the recorded actions are still there when the
    // document has been destroyed.
    juce::UndoManager undo;
    juce::CodeDocument code;
    code.replaceAllContent ("abc");
    CountingListener listener;

    {
        TextDocument doc (code, test::codeFont(), 1.0f, &undo);
        doc.addSelectionListener (&listener);
        doc.setSelections ({ Selection ({ 0, 2 }) }, true);
        doc.setSelections ({ Selection ({ 0, 3 }) }, true);
    }

    const auto heard = listener.changes;
    EXPECT_TRUE (undo.undo());
    // JUCE clears the history when an action reports failure. That this redo still returns true
    // shows that the actions report success even with no document to change.
    EXPECT_TRUE (undo.redo());
    EXPECT_TRUE (undo.undo());
    EXPECT_EQ (listener.changes, heard);
}

} // namespace
} // namespace mcl
