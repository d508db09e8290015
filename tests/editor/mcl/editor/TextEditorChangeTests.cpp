/*
 * Checks how an editor reacts when its caret, its document or another editor on the same document
 * changes. The bracket test places a caret and reads the match back, while the change tests pass
 * edits to the editor and compare the refreshed rows with the fold rebuilds that a stub language
 * counts. The shared-document tests put several editors on one document and check which of them
 * refresh and how they follow each other's scrolling. Points and selections give the row before
 * the column, both counted from 0, and row ranges exclude their end.
 */
#include "editor/mcl/editor/TextEditor.h"

#include "tests/editor/mcl/editor/EditorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace mcl
{
namespace
{

using test::EditorFixture;

TEST (TextEditorBracketMatch, TheCharacterBeforeTheFirstCaretIsMatchedBackwards)
{
    struct Case
    {
        const char* text;
        Point caret;
        bool valid;
        Selection match;
    };

    // A match is the position just after the opening bracket: in "(a(b)c)" the caret at column 7
    // follows the outer ")", whose partner is at column 0, so the match is column 1. A closing
    // bracket without a partner, as in "a)", still counts as valid but yields the default
    // selection. A caret at column 0 has no character before it, even on a later line.
    const Case cases[] = {
        { "(a(b)c)", { 0, 7 }, true, Selection (0, 1, 0, 1) },
        { "(a(b)c)", { 0, 5 }, true, Selection (0, 3, 0, 3) },
        { "a)", { 0, 2 }, true, Selection() },
        { "x = [1,\n  [2]\n]", { 2, 1 }, true, Selection (0, 5, 0, 5) },
        { "f { g { } }", { 0, 11 }, true, Selection (0, 3, 0, 3) },
        { "say \"hi\"", { 0, 8 }, true, Selection (0, 5, 0, 5) },
        { "a < b >", { 0, 7 }, true, Selection (0, 3, 0, 3) },
        { "(abc", { 0, 4 }, false, Selection() },
        { "(abc)", { 0, 0 }, false, Selection() },
        { ")", { 0, 0 }, false, Selection() },
        { "(\n)", { 1, 0 }, false, Selection() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + " at " + juce::String (c.caret.y));
        EditorFixture f (c.text);
        // From a caret elsewhere, so that the selection really changes.
        f.caretAt (0, 0);
        f.caretAt (c.caret.x, c.caret.y);

        EXPECT_EQ (f.editor->isBracketMatchValid(), c.valid);
        EXPECT_EQ (f.editor->getBracketMatch(), c.match);

        if (c.valid)
        {
            EXPECT_EQ (f.editor->getBracketCaret(), Selection (c.caret));
        }
    }
}

// Counts the fold ranges it is asked for.
struct CountingLanguage : public LanguageManager
{
    juce::CodeTokeniser* createTokeniser() override { return nullptr; }
    juce::Identifier getLanguageIdentifier() const override { return "Counting"; }
    void rewriteBookmarkTitle (juce::String&) override {}
    void registerTokenProviders (TokenCollection*) override {}

    FoldableLineRange::List createFoldRanges (const juce::CodeDocument&) override
    {
        ++calls;
        // An empty list is enough, because the tests look at the number of requests and not at the
        // ranges.
        return {};
    }

    int calls = 0;
};

TEST (TextEditorChanges, ChangedRowsAndFoldRebuildsFollowWhatTheEditTouched)
{
    struct Case
    {
        const char* what;
        const char* text;
        bool inserted;
        juce::String insertedText;
        // Character offsets into the text; an insertion uses the start alone.
        int start, end;
        juce::Range<int> rows;
    };

    // "ab\r\ncd\r\nef": the CR of line 0 is character 2, line 1 starts at 4.
    const Case cases[] = {
        { "a deletion ending on a later line", "one\ntwo\nthree\nfour", false, {}, 2, 10, { 0, 3 } },
        { "a deletion within one line", "one\ntwo\nthree\nfour", false, {}, 5, 6, { 1, 2 } },
        { "a character inserted within a line", "ab\r\ncd\r\nef", true, "x", 1, 0, { 0, 1 } },
        { "a character among the line-break characters counts as two", "ab\r\ncd\r\nef", true, "x", 2, 0, { 0, 2 } },
        { "a character at the last line's end", "ab\r\ncd\r\nef", true, "x", 10, 0, { 2, 3 } },
        { "three lines inserted", "one\ntwo\nthree\nfour", true, "a\nb\nc", 0, 0, { 0, 2 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorFixture f (c.text);
        auto language = std::make_unique<CountingLanguage>();
        // Taken before the move, because the unique_ptr is empty afterwards; it can be used only
        // as long as the editor keeps the language.
        auto* counting = language.get();
        f.editor->setLanguageManager (std::move (language));
        // Installing a language asks for fold ranges by itself, so only the difference from here
        // on counts.
        const auto callsBefore = counting->calls;
        const auto refreshesBefore = f.editor->getNumLineRefreshes();

        // As the code document reports an edit.
        if (c.inserted)
            f.editor->codeDocumentTextInserted (c.insertedText, c.start);
        else
            f.editor->codeDocumentTextDeleted (c.start, c.end);

        // The callbacks are called without a real edit, so the offsets refer to a text that stays
        // as it was. Each report must cause exactly one refresh.
        EXPECT_EQ (f.editor->getNumLineRefreshes(), refreshesBefore + 1);
        EXPECT_EQ (f.editor->getLastRefreshedRows(), c.rows);
        // Folds are rebuilt when more than one row is touched. Deleting characters 2 to 10 of
        // "one\ntwo\nthree\nfour" runs from row 0 to row 2, giving { 0, 3 } and one rebuild;
        // deleting 5 to 6 stays on row 1, giving { 1, 2 } and none.
        EXPECT_EQ (counting->calls - callsBefore, c.rows.getLength() > 1 ? 1 : 0);
    }
}

TEST (TextEditorChanges, RealEditsReachTheLanguageOnlyWhenTheySpanRows)
{
    EditorFixture f ("one\ntwo\nthree");
    auto language = std::make_unique<CountingLanguage>();
    auto* counting = language.get();
    f.editor->setLanguageManager (std::move (language));
    ASSERT_EQ (counting->calls, 1);

    f.caretAt (1, 3);
    f.editor->insert ("x");
    EXPECT_EQ (counting->calls, 1);
    EXPECT_EQ (f.editor->getLastRefreshedRows(), juce::Range<int> (1, 2));

    f.editor->insert ("\n");
    EXPECT_EQ (counting->calls, 2);

    // The layout was already in step when the editor read it.
    EXPECT_TRUE (test::layoutInStep (f.document()));
    EXPECT_EQ (f.editor->getVerticalScrollBar().getMaximumRangeLimit(), f.document().totalBounds().getBottom());
}

TEST (TextEditorSharedDocument, OnlyTheShowingEditorsOfALargeSharedDocumentRefresh)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    test::EditedDocument shared (test::numberedLines (2500));
    // Declared after the document, so that the editors are destroyed before it.
    juce::OwnedArray<TextEditor> editors;

    for (int i = 0; i < 11; ++i)
    {
        auto* e = editors.add (new TextEditor (*shared.doc));
        e->setSize (400, 300);
    }

    // Two editors get a window of their own; the other nine stay hidden and must not refresh on
    // the edit.
    for (int i : { 3, 7 })
    {
        editors[i]->addToDesktop (0);
        editors[i]->setVisible (true);
    }

    ASSERT_TRUE (editors[3]->isShowing());
    ASSERT_GT (numCountedListeners (shared.code), 10);

    juce::Array<int> before;

    for (auto* e : editors)
        before.add (e->getNumLineRefreshes());

    shared.doc->setSelections ({ Selection (1200, 2, 1200, 2) }, false);
    editors[3]->insert ("abc\n");

    for (int i = 0; i < editors.size(); ++i)
        EXPECT_EQ (editors[i]->getNumLineRefreshes() - before[i], (i == 3 || i == 7) ? 1 : 0) << "editor " << i;

    // A hidden editor catches up when it is brought to the front.
    auto& hidden = *editors[5];
    const auto refreshes = hidden.getNumLineRefreshes();
    hidden.focusAndRefresh();
    EXPECT_EQ (hidden.getNumLineRefreshes(), refreshes + 1);
    EXPECT_EQ (hidden.getLastRefreshedRows(), juce::Range<int>());
    EXPECT_EQ (hidden.getVerticalScrollBar().getMaximumRangeLimit(), shared.doc->totalBounds().getBottom());

    // A showing editor does not need it.
    editors[7]->focusAndRefresh();
    // Still the one refresh from the insertion, so this call added none.
    EXPECT_EQ (editors[7]->getNumLineRefreshes() - before[7], 1);
}

TEST (TextEditorSharedDocument, ShowingEditorsCentreEachOtherWithoutBouncing)
{
    // Line spacing 1: the rows on screen are then counted in whole lines.
    test::EditedDocument shared (test::numberedLines (2500), 1.0f);
    TextEditor a (*shared.doc);
    TextEditor b (*shared.doc);
    a.setSize (400, 300);
    // The heights differ, so equal scroll offsets would not give equal centres and the checks can
    // tell the two apart.
    b.setSize (500, 600);

    a.setFirstLineOnScreen (1000);

    const auto aTranslation = a.getTranslation().y;
    EXPECT_FLOAT_EQ (aTranslation, -shared.doc->lineY (1000, 0));
    // The visible range begins one line above the first visible line.
    EXPECT_EQ (a.getFirstLineOnScreen(), 999);

    const auto centre = [&shared] (TextEditor& e)
    {
        // Mapping the editor's bounds through the inverse view transform gives the visible area in
        // document coordinates, from which the middle row follows.
        const auto area = e.getLocalBounds().toFloat().transformedBy (e.getViewTransform().inverted());
        const auto rows = shared.doc->visibleLines (area);
        return rows.getStart() + rows.getLength() / 2;
    };

    EXPECT_NEAR (centre (b), centre (a), 1);

    // Neither moved back: a stays where it was scrolled, and so does b when
    // it is scrolled in turn.
    EXPECT_FLOAT_EQ (a.getTranslation().y, aTranslation);
    b.setFirstLineOnScreen (400);
    EXPECT_FLOAT_EQ (b.getTranslation().y, -shared.doc->lineY (400, 0));
    EXPECT_NEAR (centre (a), centre (b), 1);

    // A new view of the document, not laid out yet, moves neither.
    const auto aBefore = a.getTranslation().y;
    const auto bBefore = b.getTranslation().y;
    TextEditor c (*shared.doc);
    EXPECT_FLOAT_EQ (a.getTranslation().y, aBefore);
    EXPECT_FLOAT_EQ (b.getTranslation().y, bBefore);

    // Once laid out it follows them (within the line of slack each
    // published range holds above its first visible line), and they stay.
    c.setSize (400, 300);
    EXPECT_NEAR (centre (c), centre (a), 1);
    // The tolerances add up: c may be one row from a, and a was already allowed one row from b.
    EXPECT_NEAR (centre (c), centre (b), 2);
    EXPECT_FLOAT_EQ (a.getTranslation().y, aBefore);
    EXPECT_FLOAT_EQ (b.getTranslation().y, bBefore);
}

} // namespace
} // namespace mcl
