#include "editor/mcl/document/TextDocument.h"

#include "tests/editor/mcl/document/DocumentTestSupport.h"

#include <gtest/gtest.h>

namespace mcl
{
namespace
{

using test::EditedDocument;
using D = TextDocument::Direction;
using T = TextDocument::Target;

struct CountingListener : Selection::Listener
{
    void selectionChanged() override { ++changes; }
    int changes = 0;
};

TEST (DocumentNavigation, MovesByTargetAndDirection)
{
    struct Case
    {
        const char* text;
        Point start;
        T target;
        D direction;
        Point expected;
    };

    const Case cases[] = {
        { " foo_bar1", { 0, 9 }, T::identifier, D::backwards, { 0, 1 } },
        { " foo_bar1 x", { 0, 1 }, T::identifier, D::forwards, { 0, 9 } },
        { "x Console.print", { 0, 15 }, T::dottedIdentifier, D::backwards, { 0, 2 } },
        { "obj.call(a, b)", { 0, 14 }, T::expression, D::backwards, { 0, 0 } },
        { "x = ns::f", { 0, 9 }, T::expression, D::backwards, { 0, 4 } },
        { "y = a:b", { 0, 7 }, T::expression, D::backwards, { 0, 6 } }, // one ':' ends it
        { "r = v[i].x * 2", { 0, 10 }, T::expression, D::backwards, { 0, 4 } },
        { "([foo\nbar", { 0, 0 }, T::word, D::forwards, { 0, 5 } },
        { "foo bar", { 0, 7 }, T::word, D::backwards, { 0, 4 } },
        { "foo bar", { 0, 0 }, T::word, D::forwards, { 0, 3 } },
        { "a foo;", { 0, 6 }, T::word, D::backwards, { 0, 2 } },
        { "    x = 1", { 0, 9 }, T::lineStart, D::backwards, { 0, 4 } },
        { "    x = 1", { 0, 2 }, T::lineStart, D::backwards, { 0, 0 } },
        // Right after the first word of an indented line: onto that word.
        { "    x = 1", { 0, 5 }, T::lineStart, D::backwards, { 0, 4 } },
        { "    {", { 0, 5 }, T::lineStart, D::backwards, { 0, 4 } },
        { "a\n  {", { 1, 3 }, T::lineStart, D::backwards, { 1, 2 } },
        { "a\r\n\t{", { 1, 2 }, T::lineStart, D::backwards, { 1, 1 } },
        { "a\nx", { 1, 1 }, T::lineStart, D::backwards, { 1, 0 } },
        { "x", { 0, 1 }, T::lineStart, D::backwards, { 0, 0 } },
        { "  \n  y", { 0, 0 }, T::lineStart, D::forwards, { 1, 2 } }, // blanks across lines
        { "abc def\nx", { 0, 2 }, T::lineEnd, D::forwards, { 0, 7 } },
        { "x\nabc def", { 1, 5 }, T::lineEnd, D::backwards, { 1, 0 } },
        { "abc def", { 0, 0 }, T::toWhitespace, D::forwards, { 0, 3 } },
        { "ab(c", { 0, 0 }, T::toPunctuation, D::forwards, { 0, 2 } },
        { "a  \t b", { 0, 1 }, T::whitespace, D::forwards, { 0, 5 } },
        { "a\nb\n\nc", { 0, 0 }, T::paragraph, D::down, { 2, 0 } },
        { "a\nbc\nlast line", { 1, 1 }, T::document, D::forwards, { 2, 9 } },
        { "a\nbc\nlast line", { 1, 1 }, T::document, D::down, { 2, 9 } },
        { "a\nbc\nlast line", { 1, 1 }, T::document, D::backwards, { 0, 0 } },
        // Nothing moves for the unused target, values past the last target
        // or direction, and negative ones.
        { "abc def", { 0, 2 }, (T) 14, D::forwards, { 0, 2 } },
        { "abc def", { 0, 2 }, (T) 16, D::forwards, { 0, 2 } },
        { "abc def", { 0, 2 }, (T) -1, D::forwards, { 0, 2 } },
        { "abc def", { 0, 2 }, T::character, (D) 4, { 0, 2 } },
        // No move leaves the document; a Point out of it moves from its end.
        { "ab\ncd", { 1, 2 }, T::character, D::forwards, { 1, 2 } },
        { "ab\ncd", { 1, 2 }, T::word, D::forwards, { 1, 2 } },
        { "ab\ncd", { 7, 40 }, T::character, D::backwards, { 1, 1 } },
        { "ab\ncd", { 0, 1000000 }, T::paragraph, D::backwards, { 0, 0 } },
        { "", { 0, 0 }, T::word, D::backwards, { 0, 0 } },
        { "", { 3, 3 }, T::document, D::forwards, { 0, 0 } },
    };

    for (const auto& c : cases)
    {
        EditedDocument f (c.text);
        auto p = c.start;
        f.doc->movePoint (p, c.target, c.direction);
        EXPECT_EQ (p, c.expected) << "\"" << c.text << "\" from " << c.start.toString() << ", target " << (int) c.target
                                  << ", direction " << (int) c.direction;
    }
}

TEST (DocumentNavigation, TokenMovesStopAtTheFirstOtherTypeOverEmptyLines)
{
    EditedDocument f ("aabb\n\naaa\nbbb");
    auto& doc = *f.doc;
    doc.applyTokens ({ 0, 4 }, { Selection (0, 0, 0, 2).withToken (5), Selection (0, 2, 0, 4).withToken (7),
                                 Selection (2, 0, 2, 3).withToken (5), Selection (3, 0, 3, 3).withToken (7) });

    Point p (0, 0);
    doc.movePoint (p, T::token, D::forwards);
    EXPECT_EQ (p, Point (0, 2));

    // Down from type 5: over the empty line (no tokens), through the next
    // line of type 5, onto the first line of another type.
    p = { 0, 1 };
    doc.movePoint (p, T::token, D::down);
    EXPECT_EQ (p, Point (3, 1));
}

TEST (DocumentNavigation, RowMovesAtTheDocumentsEdgesFoldsAndWrappedLines)
{
    {
        EditedDocument f ("ab\ncd");
        Point p (1, 1);
        f.doc->movePoint (p, T::character, D::down);
        EXPECT_EQ (p, Point (1, 1));
        p = { 0, 1 };
        f.doc->movePoint (p, T::character, D::up);
        EXPECT_EQ (p, Point (0, 1));
    }

    {
        // A fold from line 1 to the last line: down from its first line ends
        // on the last (hidden) line.
        EditedDocument f ("zero\none\ntwo\nthree");
        FoldableLineRange::List roots;
        roots.add (new FoldableLineRange (f.code, { 1, 3 }));
        f.doc->getFoldRanges().setRanges (roots);
        f.doc->getFoldRanges().toggleFoldAt (1);
        ASSERT_TRUE (f.doc->getFoldRanges().isHidden (3));

        Point p (1, 2);
        f.doc->movePoint (p, T::character, D::down);
        EXPECT_EQ (p.x, 3);

        // Up from below the fold skips its hidden lines.
        f.code.insertText (f.code.getNumCharacters(), "\nfour");
        p = { 4, 1 };
        f.doc->movePoint (p, T::character, D::up);
        EXPECT_EQ (p.x, 1);
    }

    {
        EditedDocument f ("abcd efgh ijkl mnop qrst\n\nxy");
        auto& doc = *f.doc;
        doc.setMaxLineWidth (juce::roundToInt (doc.getCharacterRectangle().getWidth() * 20.0f));
        ASSERT_EQ (doc.rowCount (0), 2);
        const auto rowOf = [&doc] (Point p) { return doc.boundsAt (p, 1).getY(); };
        const auto firstRow = rowOf ({ 0, 0 });
        const auto secondRow = rowOf ({ 0, 22 });
        ASSERT_GT (secondRow, firstRow);

        // paragraph up from the second row ends on the first row, where a
        // step up leaves the Point where it is.
        Point p (0, 22);
        doc.movePoint (p, T::paragraph, D::up);
        EXPECT_EQ (p.x, 0);
        EXPECT_EQ (rowOf (p), firstRow);

        // A row move down stays on the line, onto its next row.
        p = { 0, 2 };
        doc.movePoint (p, T::character, D::down);
        EXPECT_EQ (p.x, 0);
        EXPECT_EQ (rowOf (p), secondRow);

        // Row start and end: the first column of the row, the last one
        // before the next row.
        p = { 0, 22 };
        doc.movePoint (p, T::rowStart, D::backwards);
        EXPECT_EQ (rowOf (p), secondRow);
        EXPECT_EQ (rowOf ({ 0, p.y - 1 }), firstRow);

        p = { 0, 2 };
        doc.movePoint (p, T::rowEnd, D::forwards);
        EXPECT_EQ (rowOf (p), firstRow);
        EXPECT_EQ (rowOf ({ 0, p.y + 1 }), secondRow);

        // Unwrapped lines: row start and end are line start and end.
        p = { 2, 1 };
        doc.movePoint (p, T::rowEnd, D::forwards);
        EXPECT_EQ (p, Point (2, 2));
        doc.movePoint (p, T::rowStart, D::backwards);
        EXPECT_EQ (p, Point (2, 0));
    }

    {
        // A wrapped last line reached from the line above, its remembered
        // column on the first row: down on the last row fails and leaves
        // the Point there (it does not go back to that column), so that
        // moves repeating the step end there.
        EditedDocument f ("abc\nabcd efgh ijkl mnop qrst uvw xyz 0123 4567");
        auto& doc = *f.doc;
        doc.setMaxLineWidth (juce::roundToInt (doc.getCharacterRectangle().getWidth() * 20.0f));
        ASSERT_EQ (doc.rowCount (1), 3);
        const auto rowOf = [&doc] (Point p) { return doc.boundsAt (p, 1).getY(); };

        Point p (0, 2);

        for (int i = 0; i < 3; ++i)
            doc.movePoint (p, T::character, D::down);

        ASSERT_EQ (p.x, 1);
        const auto lastRow = rowOf (p);
        ASSERT_GT (lastRow, rowOf ({ 1, 0 }));
        const auto atLastRow = p;
        doc.movePoint (p, T::character, D::down);
        ASSERT_EQ (p, atLastRow);

        p = { 0, 2 };
        doc.movePoint (p, T::character, D::down);
        doc.movePoint (p, T::paragraph, D::down);
        EXPECT_EQ (p.x, 1);
        EXPECT_EQ (rowOf (p), lastRow);
    }
}

TEST (DocumentNavigation, MoveSelectionsMovesEachPartOnceAndNotifiesOnce)
{
    EditedDocument f ("foo bar\nbaz quxx");
    auto& doc = *f.doc;
    CountingListener listener;
    doc.addSelectionListener (&listener);
    doc.setSelections ({ Selection ({ 0, 0 }), Selection ({ 1, 4 }) }, false);

    listener.changes = 0;
    doc.moveSelections (T::identifier, D::forwards, TextDocument::tails);
    EXPECT_EQ (doc.getSelections(), juce::Array<Selection> ({ Selection (0, 0, 0, 3), Selection (1, 4, 1, 8) }));
    EXPECT_EQ (listener.changes, 1);

    doc.moveSelections (T::lineEnd, D::forwards, TextDocument::heads);
    EXPECT_EQ (doc.getSelections(), juce::Array<Selection> ({ Selection (0, 7, 0, 3), Selection (1, 8, 1, 8) }));

    doc.moveSelections (T::lineStart, D::backwards, TextDocument::carets);
    EXPECT_EQ (doc.getSelections(), juce::Array<Selection> ({ Selection ({ 0, 0 }), Selection ({ 1, 0 }) }));
    EXPECT_EQ (listener.changes, 3);

    doc.moveSelections (T::lineEnd, D::forwards, (TextDocument::SelectionPart) 3);
    EXPECT_EQ (doc.getSelections(), juce::Array<Selection> ({ Selection ({ 0, 0 }), Selection ({ 1, 0 }) }));
    EXPECT_EQ (listener.changes, 3);

    // Several carets moving down keep their own columns.
    doc.setSelections ({ Selection ({ 0, 1 }), Selection ({ 0, 5 }) }, false);
    doc.moveSelections (T::character, D::down, TextDocument::carets);
    EXPECT_EQ (doc.getSelections(), juce::Array<Selection> ({ Selection ({ 1, 1 }), Selection ({ 1, 5 }) }));
    doc.removeSelectionListener (&listener);
}

} // namespace
} // namespace mcl
