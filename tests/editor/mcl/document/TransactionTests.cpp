/*
 * Runs Transactions against a TextDocument and checks the text, the carets and the way back. An
 * edit goes either straight through apply(), which returns its inverse, or through the Undoable
 * that on() makes, which also reports each inverse to a callback. The tables give worked cases for
 * several carets and for undo. The random test at the end has no expected values of its own: it
 * computes them with FlatModel, which treats the document as one string and a caret as an offset,
 * and then undoes and redoes the whole history.
 */
#include "editor/mcl/document/Transaction.h"

#include "editor/mcl/document/TextDocument.h"
#include "tests/editor/mcl/document/DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace mcl
{
namespace
{

using test::EditedDocument;
using test::layoutInStep;

Transaction edit (Selection s, const juce::String& content)
{
    Transaction t;
    t.selection = s;
    t.content = content;
    return t;
}

// Backspace and delete travel as the content of a transaction, one special character each;
// resolvedSpecialCharacters() turns them into the range to remove and the text to insert.
juce::String specialText (juce::juce_wchar c)
{
    return juce::String::charToString (c);
}

// An edit with several carets as the editor runs it: one transaction per
// selection, in list order, each from that selection's place at that
// moment; the callback puts the edited caret at the end of the new text.
void editEveryCaret (TextDocument& doc, const juce::String& text)
{
    for (int i = 0; i < doc.getNumSelections(); ++i)
    {
        // The selection is read inside the loop because the edits before it have already moved it.
        // The callback keeps i by value, and the tail of the oriented inverse range is the end of
        // the new text, whichever way the selection was made.
        const auto undoable = edit (doc.getSelection (i), text)
                                  .on (doc, [&doc, i] (const Transaction& inverse)
                                       { doc.setSelection (i, Selection (inverse.selection.oriented().tail), false); });
        undoable->perform();
    }
}

juce::Array<Selection> carets (std::initializer_list<Point> points)
{
    juce::Array<Selection> result;

    for (auto p : points)
        result.add (Selection (p));

    return result;
}

TEST (TransactionEdits, SeveralCaretsEachKeepTheirPlace)
{
    const auto backspace = specialText (Transaction::backspaceCharacter);
    const auto del = specialText (Transaction::deleteCharacter);

    struct Case
    {
        const char* what;
        const char* text;
        juce::Array<Selection> before;
        juce::String typed;
        const char* expected;
        juce::Array<Selection> after;
    };

    // In the first case Return at (0, 3) leaves "abc" and "defg", which takes the second caret
    // from (0, 5) to (1, 2); Return there splits off "fg" and puts it at (2, 0). In the last case
    // both carets end at (0, 2): the second "x" goes in at (0, 1), right where the first caret
    // stands, and a caret at the place of insertion moves behind the new text.
    const Case cases[] = {
        { "two carets on one line, Return", "abcdefg", carets ({ { 0, 3 }, { 0, 5 } }), "\n", "abc\nde\nfg",
          carets ({ { 1, 0 }, { 2, 0 } }) },
        { "three carets, a pasted two-line text", "aaaa\nbbbb\ncccc", carets ({ { 0, 1 }, { 0, 3 }, { 2, 2 } }),
          "X\nY", "aX\nYaaX\nYa\nbbbb\nccX\nYcc", carets ({ { 1, 1 }, { 2, 1 }, { 5, 1 } }) },
        { "backspace at three carets, one at a line start and one at the start", "abc\ndef\nghi",
          carets ({ { 0, 0 }, { 1, 2 }, { 2, 0 } }), backspace, "abc\ndfghi", carets ({ { 0, 0 }, { 1, 1 }, { 1, 2 } }) },
        { "delete key at two carets, one at the end", "ab\ncd", carets ({ { 0, 1 }, { 1, 2 } }), del, "a\ncd",
          carets ({ { 0, 1 }, { 1, 2 } }) },
        { "two selections replaced", "one two three", juce::Array<Selection> { Selection (0, 0, 0, 3), Selection (0, 7, 0, 4) },
          "2", "2 2 three", carets ({ { 0, 1 }, { 0, 3 } }) },
        { "carets past the end and in an empty document", "", carets ({ { 0, 0 }, { 4, 9 } }), "x", "xx",
          carets ({ { 0, 2 }, { 0, 2 } }) },
    };

    for (const auto& c : cases)
    {
        EditedDocument f (c.text);
        f.doc->setSelections (c.before, false);
        editEveryCaret (*f.doc, c.typed);
        EXPECT_EQ (f.code.getAllContent(), c.expected) << c.what;
        EXPECT_EQ (f.doc->getSelections(), c.after) << c.what;
        EXPECT_TRUE (layoutInStep (*f.doc)) << c.what;
    }
}

TEST (TransactionEdits, OtherCaretsFollowOneEdit)
{
    struct Case
    {
        const char* what;
        const char* text;
        Selection edited;
        const char* content;
        const char* expected;
        Point other;
        Point otherAfter;
        Point editedAfter;
    };

    const Case cases[] = {
        { "two characters before it", "abcdefgh", Selection ({ 0, 3 }), "xy", "abcxydefgh", { 0, 5 }, { 0, 7 }, { 0, 5 } },
        { "a caret on an earlier line", "ab\nabcdefgh", Selection ({ 1, 3 }), "xy", "ab\nabcxydefgh", { 0, 1 }, { 0, 1 },
          { 1, 5 } },
        { "a removal before it", "x\nabcdefghij", Selection (1, 2, 1, 6), "", "x\nabghij", { 1, 8 }, { 1, 4 }, { 1, 2 } },
        { "two line breaks", "abcdef\n\n\n\nqrs", Selection ({ 0, 3 }), "a\nb\nc", "abca\nb\ncdef\n\n\n\nqrs", { 4, 1 },
          { 6, 1 }, { 2, 1 } },
        { "a removal over lines", "abcdef\nxyz\nuvwxyz", Selection (0, 3, 2, 4), "", "abcyz", { 2, 5 }, { 0, 4 }, { 0, 3 } },
        { "a reversed selection replaced", "abcdef", Selection (0, 4, 0, 1), "Q", "aQef", { 0, 6 }, { 0, 4 }, { 0, 2 } },
    };

    for (const auto& c : cases)
    {
        EditedDocument f (c.text);
        f.doc->setSelections ({ c.edited, Selection (c.other) }, false);
        // Applied without any callback, so the document itself has to move both selections.
        f.doc->apply (edit (c.edited, c.content));
        EXPECT_EQ (f.code.getAllContent(), c.expected) << c.what;
        // The edited selection comes out as a caret after the new text.
        EXPECT_EQ (f.doc->getSelection (0), Selection (c.editedAfter)) << c.what;
        EXPECT_EQ (f.doc->getSelection (1), Selection (c.otherAfter)) << c.what;
    }

    // A single caret away from the edit keeps its place as well (it is not
    // put where the code document changed).
    EditedDocument f ("ab\ncdef");
    f.doc->setSelections ({ Selection ({ 1, 3 }) }, false);
    f.doc->apply (edit (Selection ({ 0, 1 }), "x\ny"));
    EXPECT_EQ (f.code.getAllContent(), "ax\nyb\ncdef");
    EXPECT_EQ (f.doc->getSelections(), juce::Array<Selection> ({ Selection ({ 2, 3 }) }));
}

TEST (TransactionUndo, TheInverseUndoesExactly)
{
    struct Case
    {
        const char* text;
        Selection selection;
        juce::String content;
    };

    const Case cases[] = {
        { "first\nsecond\nthird", Selection (1, 2, 1, 6), "xy\nz" },
        { "first\nsecond\nthird", Selection (2, 1, 0, 3), "" },
        { "first\r\nsecond\r\nthird", Selection (0, 2, 2, 1), "-\n-" },
        { "", Selection ({ 0, 0 }), "new\ntext" },
        { "abc", Selection (0, 1, 7, 9), "Z" }, // an end past the document
        { "tab\there", Selection ({ 0, 4 }), specialText (Transaction::backspaceCharacter) },
        { "ab\ncd", Selection ({ 0, 2 }), specialText (Transaction::deleteCharacter) },
    };

    // The expected area of an inverse: from the origin to the largest float in both directions, so
    // that no part of the view is left out.
    const auto everything = juce::Rectangle<float> (0.0f, 0.0f, std::numeric_limits<float>::max(),
                                                    std::numeric_limits<float>::max());

    for (const auto& c : cases)
    {
        EditedDocument f (c.text);
        // Taken from the document and not from the table, so the comparison is with what the
        // document really held before the edit.
        const auto original = f.code.getAllContent();
        auto t = edit (c.selection, c.content);

        // Both rounds use the same document, so the second relies on the first having restored the
        // text. The flag must flip with each apply: 0 gives an inverse with 1, whose own inverse
        // has 0 again.
        for (int reversed : { 0, 1 })
        {
            t.reversed = reversed;
            const auto inverse = f.doc->apply (t);
            EXPECT_EQ (inverse.affectedArea, everything);
            EXPECT_EQ (inverse.reversed, 1 - reversed);
            EXPECT_EQ (inverse.selection.token, 0);

            const auto again = f.doc->apply (inverse);
            EXPECT_EQ (f.code.getAllContent(), original) << c.text;
            EXPECT_EQ (again.reversed, reversed);
            EXPECT_TRUE (layoutInStep (*f.doc));

            // The inverse of the inverse is the first edit, resolved and
            // inside the document.
            const auto resolved = t.resolvedSpecialCharacters (*f.doc);
            // Computed once the text is back, since special characters are resolved against the
            // current document. Orienting turns (2, 1) to (0, 3) into (0, 3) to (2, 1), and
            // clamping takes the end (7, 9) in "abc" to (0, 3).
            const auto o = resolved.selection.oriented();
            EXPECT_EQ (again.selection, Selection (f.doc->clamped (o.head).x, f.doc->clamped (o.head).y,
                                                   f.doc->clamped (o.tail).x, f.doc->clamped (o.tail).y))
                << c.text;
            EXPECT_EQ (again.content, resolved.content) << c.text;
        }
    }
}

TEST (TransactionUndo, UndoableCallsBackWithTheInverseAndSkipsAnEmptyCallback)
{
    EditedDocument f ("abc\ndef");
    std::vector<Selection> heard;
    // Replaces "bc", the line break and "d" by "XY", so the new text covers (0, 1) to (0, 3).
    auto undoable = edit (Selection (0, 1, 1, 1), "XY").on (*f.doc, [&] (const Transaction& t) { heard.push_back (t.selection); });

    EXPECT_TRUE (undoable->perform());
    EXPECT_EQ (f.code.getAllContent(), "aXYef");
    EXPECT_TRUE (undoable->undo());
    EXPECT_EQ (f.code.getAllContent(), "abc\ndef");
    EXPECT_TRUE (undoable->perform());
    EXPECT_EQ (f.code.getAllContent(), "aXYef");

    // After perform the range of the new text, after undo that of the old.
    ASSERT_EQ (heard.size(), 3u);
    EXPECT_EQ (heard[0], Selection (0, 1, 0, 3));
    EXPECT_EQ (heard[1], Selection (0, 1, 1, 1));
    EXPECT_EQ (heard[2], Selection (0, 1, 0, 3));

    // No callback: the edit and its undo still run, nothing throws.
    auto silent = edit (Selection ({ 0, 0 }), "!").on (*f.doc, nullptr);
    // Calling an empty std::function throws std::bad_function_call, which these two checks would
    // report.
    EXPECT_NO_THROW (silent->perform());
    EXPECT_NO_THROW (silent->undo());
    EXPECT_EQ (f.code.getAllContent(), "aXYef");
}

TEST (TransactionUndo, UndoBringsBackEveryCaret)
{
    const auto backspace = specialText (Transaction::backspaceCharacter);
    const auto before = carets ({ { 0, 2 }, { 0, 6 }, { 1, 3 }, { 2, 0 } });

    for (const auto& typed : { juce::String ("x"), juce::String ("\n\t"), backspace })
    {
        // Through the code document's undo manager, as the editor's undo
        // key does it; redo gives the carets of the edit again.
        {
            EditedDocument f ("abcdefgh\nijklm\nnop");
            auto& undo = f.code.getUndoManager();
            f.doc->setSelections (before, false);
            // Puts the edits of all four carets into one undo step, so that a single undo() has to
            // bring everything back.
            undo.beginNewTransaction();
            editEveryCaret (*f.doc, typed);
            const auto edited = f.doc->getSelections();
            const auto editedText = f.code.getAllContent();

            EXPECT_TRUE (undo.undo());
            EXPECT_EQ (f.code.getAllContent(), "abcdefgh\nijklm\nnop");
            // The Undoables of editEveryCaret() are gone by now, so no callback helps here: the
            // carets must come back through the undo manager and the document alone.
            EXPECT_EQ (f.doc->getSelections(), before) << typed;
            EXPECT_TRUE (undo.redo());
            EXPECT_EQ (f.code.getAllContent(), editedText);
            EXPECT_EQ (f.doc->getSelections(), edited) << typed;
        }

        // Through the undoable transactions, undone last first.
        {
            EditedDocument f ("abcdefgh\nijklm\nnop");
            f.doc->setSelections (before, false);
            std::vector<std::unique_ptr<Transaction::Undoable>> done;

            for (int i = 0; i < f.doc->getNumSelections(); ++i)
            {
                auto& doc = *f.doc;
                // The same callback serves both directions. After a backspace at (0, 2) is undone,
                // the range is that of the restored character, (0, 1) to (0, 2), and its tail is
                // the caret's old place.
                done.push_back (edit (doc.getSelection (i), typed)
                                    .on (doc, [&doc, i] (const Transaction& t)
                                         { doc.setSelection (i, Selection (t.selection.oriented().tail), false); }));
                done.back()->perform();
            }

            // Each inverse holds positions that fit the text as it was right after its own edit,
            // so a later edit has to be undone before an earlier one.
            for (auto it = done.rbegin(); it != done.rend(); ++it)
                (*it)->undo();

            EXPECT_EQ (f.code.getAllContent(), "abcdefgh\nijklm\nnop");
            EXPECT_EQ (f.doc->getSelections(), before) << typed;
        }
    }
}

// The document as one string of code points with carets as offsets into
// it: what every caret must become is plain arithmetic there.
struct FlatModel
{
    // Walks the text while counting line and column; x is the line and y the column. In "ab\ncd"
    // the point (1, 1) gives 4, as the line break counts as one character.
    static int offsetOf (const juce::String& text, Point p)
    {
        int line = 0;
        int column = 0;
        int offset = 0;

        for (auto c = text.getCharPointer(); ! c.isEmpty(); ++offset)
        {
            if (line == p.x && column == p.y)
                return offset;

            if (c.getAndAdvance() == '\n')
            {
                // The column lies past the end of this line, so the offset of its line break is
                // used: (0, 9) in "ab\ncd" gives 2.
                if (line == p.x)
                    return offset;

                ++line;
                column = 0;
            }
            else
            {
                ++column;
            }
        }

        // The end of the text, also for a point on a line that does not exist.
        return offset;
    }

    // A caret at or inside the replaced range [a, b] ends after the new
    // text; one after it moves by the change of length.
    static int moved (int o, int a, int b, int inserted)
    {
        if (o < a)
            return o;

        // The start of the range belongs here and not to the case above. For a plain insertion of
        // two characters at 3, a and b are both 3, and a caret at 3 goes to 5.
        if (o <= b)
            return a + inserted;

        // With 2 to 4 replaced by three characters, a caret at 5 goes to 5 - 2 + 3 = 6.
        return o - (b - a) + inserted;
    }
};

TEST (TransactionUndo, RandomMultiCaretEditsUndoAndRedoExactly)
{
    // The two escaped bytes form one character in UTF-8, so this piece moves a caret by one; it
    // needs fromUTF8() below.
    const char* pieces[] = { "a", "\n", "xy\nz", "", "\t", "\xc3\xa9", "\n\n" };

    for (int seed = 0; seed < 5; ++seed)
    {
        // Fixed seeds make each run the same, so the seed and step in a failure message are enough
        // to repeat it.
        juce::Random rng (seed);
        EditedDocument f (seed == 0 ? "" : "some text\nwith lines\n\nand more lines\nend");
        auto& doc = *f.doc;
        auto& undo = f.code.getUndoManager();
        const auto first = f.code.getAllContent();
        std::vector<juce::String> texts { first };

        for (int step = 0; step < 200; ++step)
        {
            // Two to four carets or selections anywhere, in text order.
            const auto numLines = f.code.getNumLines();
            juce::Array<Selection> list;
            const auto count = 2 + rng.nextInt (3);

            for (int k = 0; k < count; ++k)
            {
                // nextInt() needs a bound above zero, which jmax ensures even if the document
                // reports no lines.
                const auto line = rng.nextInt (juce::jmax (1, numLines));
                // The added 1 lets the caret stand behind the last character of the line, and
                // keeps the bound at 1 for an empty line.
                const Point p (line, rng.nextInt (doc.lineLength (line) + 1));
                // One time in four the selection may span up to two characters; otherwise it is a
                // plain caret.
                const auto span = rng.nextInt (4) == 0 ? rng.nextInt (3) : 0;
                auto q = p;

                for (int s = 0; s < span; ++s)
                    doc.stepCharacter (q, true);

                // Head and tail are swapped at random, so reversed selections are covered as well.
                list.add (rng.nextBool() ? Selection (p.x, p.y, q.x, q.y) : Selection (q.x, q.y, p.x, p.y));
            }

            std::sort (list.begin(), list.end());
            doc.setSelections (list, false);

            const auto r = rng.nextInt (9);
            // 0 to 6 pick one of the seven pieces, 7 and 8 the two special characters.
            const auto text = r == 7 ? specialText (Transaction::backspaceCharacter)
                            : r == 8 ? specialText (Transaction::deleteCharacter)
                                     : juce::String::fromUTF8 (pieces[r]);

            undo.beginNewTransaction();

            for (int i = 0; i < doc.getNumSelections(); ++i)
            {
                // Every caret of the document against the flat model.
                const auto before = f.code.getAllContent();
                // Resolved before the model is asked, because the model needs the real range and
                // the real length: a backspace counts as a removal with nothing inserted, not as
                // one inserted character.
                const auto t = edit (doc.getSelection (i), text).resolvedSpecialCharacters (doc);
                const auto o = t.selection.oriented();
                const auto a = FlatModel::offsetOf (before, doc.clamped (o.head));
                const auto b = FlatModel::offsetOf (before, doc.clamped (o.tail));
                std::vector<int> expected;

                // Head then tail, selection by selection; the check after the edit walks them in
                // the same order, so the two loops must stay alike.
                for (int k = 0; k < doc.getNumSelections(); ++k)
                    for (auto p : { doc.getSelection (k).head, doc.getSelection (k).tail })
                        expected.push_back (FlatModel::moved (FlatModel::offsetOf (before, p), a, b, t.content.length()));

                doc.apply (t);
                const auto after = f.code.getAllContent();
                // An assertion that ends the test, since each later step builds on this text.
                ASSERT_EQ (after, before.substring (0, a) + t.content + before.substring (b))
                    << "seed " << seed << ", step " << step;

                size_t n = 0;

                for (int k = 0; k < doc.getNumSelections(); ++k)
                    for (auto p : { doc.getSelection (k).head, doc.getSelection (k).tail })
                        ASSERT_EQ (FlatModel::offsetOf (after, p), expected[n++])
                            << "seed " << seed << ", step " << step << ", selection " << k;

                // offsetOf() also accepts a point past the end of a line, so the offsets alone
                // would not show a caret outside the text. This checks that the edited caret is
                // really inside.
                ASSERT_EQ (doc.clamped (doc.getSelection (i).head), doc.getSelection (i).head);
            }

            ASSERT_TRUE (layoutInStep (doc)) << "seed " << seed << ", step " << step;
            texts.push_back (f.code.getAllContent());
        }

        // Goes back through all 200 steps, so an inverse that is slightly off anywhere in the
        // history spoils the text compared below.
        while (undo.canUndo())
            undo.undo();

        EXPECT_EQ (f.code.getAllContent(), first) << "seed " << seed;
        EXPECT_TRUE (layoutInStep (doc));

        while (undo.canRedo())
            undo.redo();

        // Redo must arrive at the text recorded after the last step.
        EXPECT_EQ (f.code.getAllContent(), texts.back()) << "seed " << seed;
        EXPECT_TRUE (layoutInStep (doc));
    }
}

} // namespace
} // namespace mcl
