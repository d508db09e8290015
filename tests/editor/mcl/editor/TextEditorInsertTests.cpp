/*
 * Checks what inserting text does to the document, the selections and the undo history, and to
 * editor state such as scrolling, word highlights, parameter lists and the completion delay. Edits
 * are grouped into undo steps by a timer; the tests call its callback themselves where they need a
 * boundary, and otherwise expect everything since the last one to undo together. The undo manager
 * belongs to the code document and not to the editor, which is why edits can still be undone after
 * their editor is gone.
 */
#include "editor/mcl/editor/TextEditor.h"

#include "tests/editor/mcl/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace mcl
{
namespace
{

using test::EditorFixture;

// Counts the code document's insertions and removals.
struct EditCounter
{
    explicit EditCounter (juce::CodeDocument& code) : listener (code)
    {
        // The conditional yields a reference to one of the two counters, and that one is
        // incremented. The callback captures this, so the counter must not be copied or moved once
        // built.
        listener.callback = [this] (bool inserted, int, int) { ++(inserted ? insertions : removals); };
    }

    LambdaCodeDocumentListener listener;
    int insertions = 0;
    int removals = 0;
};

TEST (TextEditorInsert, EverySelectionIsReplacedByItsOwnTransactionAndUndoneAsOneStep)
{
    struct Case
    {
        const char* what;
        juce::Array<Selection> selections;
        juce::String text;
        juce::String expected;
        int removals;
        juce::Array<Selection> after;
    };

    const juce::String original ("one two three\nfour five\nsix");

    // Later selections have to shift with the edits before them. Removing "one" moves the caret of
    // "three" from column 8 to 5. Inserting "2\n" on row 0 pushes the caret on row 2 down to row
    // 3, and its own "2\n" takes it to row 4. A bare caret has nothing to remove, so that case
    // counts one removal for two selections.
    const Case cases[] = {
        { "no selections change nothing", {}, "X", original, 0, {} },
        { "an empty text removes all three selected words",
          { Selection (0, 0, 0, 3), Selection (0, 8, 0, 13), Selection (1, 5, 1, 9) },
          "",
          " two \nfour \nsix",
          3,
          { Selection (0, 0, 0, 0), Selection (0, 5, 0, 5), Selection (1, 5, 1, 5) } },
        { "each selection becomes a caret after its new text",
          { Selection (0, 4, 0, 7), Selection (2, 0, 2, 0) },
          "2\n",
          "one 2\n three\nfour five\n2\nsix",
          1,
          { Selection (1, 0, 1, 0), Selection (4, 0, 4, 0) } },
        { "a reversed selection is replaced the same way",
          { Selection (1, 9, 1, 5) },
          "ive",
          "one two three\nfour ive\nsix",
          1,
          { Selection (1, 8, 1, 8) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorFixture f (original);
        // Declared after the fixture, so it is destroyed before the document it listens to.
        EditCounter edits (f.code());
        f.select (c.selections);

        EXPECT_TRUE (f.editor->insert (c.text));
        EXPECT_EQ (f.code().getAllContent(), c.expected);
        EXPECT_EQ (edits.removals, c.removals);
        EXPECT_EQ (f.document().getSelections(), c.after);

        // Before the next tick of the grouping timer: one undo step.
        f.code().undo();
        EXPECT_EQ (f.code().getAllContent(), original);
    }
}

TEST (TextEditorInsert, ScrollsToTheCaretAndClearsTheWordHighlightsEvenWithoutSelections)
{
    EditorFixture f (test::numberedLines (300), 400, 300);
    f.editor->setFirstLineOnScreen (200);
    // Makes sure the view really is scrolled down; otherwise the zero translation checked at the
    // end would prove nothing.
    ASSERT_LT (f.editor->getTranslation().y, 0.0f);

    f.select ({});
    f.editor->setWordHighlights ({ Selection (3, 0, 3, 4) });
    EXPECT_TRUE (f.editor->insert ("abc"));

    // No selection: the caret is taken as (0, 0), at the top.
    EXPECT_EQ (f.code().getAllContent(), test::numberedLines (300));
    EXPECT_EQ (f.editor->getTranslation().y, 0.0f);
    EXPECT_TRUE (f.editor->getWordHighlights().isEmpty());
}

TEST (TextEditorInsert, AStaleParameterListIsClearedUndoablyUnlessOneIsCurrent)
{
    for (const bool withCurrent : { false, true })
    {
        SCOPED_TRACE (withCurrent ? "one current" : "none current");
        EditorFixture f ("call (a, b)");
        auto& editor = *f.editor;

        TextEditor::ParameterList list;
        // In "call (a, b)" the characters 6 to 7 are "a" and 9 to 10 are "b".
        list.add (new Autocomplete::ParameterSelection (f.document(), 6, 7));
        list.add (new Autocomplete::ParameterSelection (f.document(), 9, 10));
        editor.setParameterSelection (list, withCurrent ? list[0] : nullptr, false);
        // Leaves the insertion as the sole thing to undo.
        f.code().getUndoManager().clearUndoHistory();

        // Making a parameter current also selects it, so the "x" replaces "a"; without one the
        // caret is put behind the closing parenthesis.
        if (withCurrent)
            ASSERT_EQ (f.document().getSelection (0), Selection (0, 6, 0, 7));
        else
            f.caretAt (0, 11);

        editor.insert ("x");

        EXPECT_EQ (editor.getParameterSelections().size(), withCurrent ? 2 : 0);

        // The clearing is part of the undo step of the edit.
        f.code().undo();
        EXPECT_EQ (f.code().getAllContent(), "call (a, b)");
        // Both variants end with two parameters: one list was never cleared, and the other is
        // brought back by the undo.
        EXPECT_EQ (editor.getParameterSelections().size(), 2);
    }
}

TEST (TextEditorInsert, AnEmptyTextStopsTheCompletionDelayUnlessThePopupIsOpen)
{
    struct Case
    {
        const char* what;
        juce::String text;
        bool popupOpen;
        bool delayRunsAfter;
    };

    const Case cases[] = {
        { "an empty text without popup", "", false, false },
        { "an empty text with the popup open", "", true, true },
        // Typing starts the delay itself (a change of one row).
        { "a character", "x", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorFixture f ("abc def");
        // A real selection, so that the empty text still changes the document by removing "abc".
        f.select ({ Selection (0, 0, 0, 3) });

        if (c.popupOpen)
            f.editor->openPopup();

        // Started by hand, so that a stopped timer afterwards can only be the work of the
        // insertion.
        f.editor->getAutocompleteDelay().startAutocompleteDelay();
        ASSERT_TRUE (f.editor->getAutocompleteDelay().isTimerRunning());

        f.editor->insert (c.text);
        EXPECT_EQ (f.editor->getAutocompleteDelay().isTimerRunning(), c.delayRunsAfter);
    }
}

TEST (TextEditorUndoGrouping, EditsBetweenTwoTicksUndoAsOneStep)
{
    EditorFixture f ("");
    auto& editor = *f.editor;
    f.caretAt (0, 0);

    for (auto* c : { "a", "b", "c" })
        editor.insert (c);

    // Stands for a tick of the grouping timer: "a", "b" and "c" form one step and "d" starts the
    // next.
    editor.timerCallback();
    editor.insert ("d");
    ASSERT_EQ (f.code().getAllContent(), "abcd");

    f.code().undo();
    EXPECT_EQ (f.code().getAllContent(), "abc");
    f.code().undo();
    EXPECT_EQ (f.code().getAllContent(), "");
    f.code().redo();
    EXPECT_EQ (f.code().getAllContent(), "abc");
}

TEST (TextEditorUndoGrouping, EditsOutliveTheEditorThatMadeThem)
{
    // Each edit records a change of the editor's placeholders beside its
    // text; undoing and redoing after the editor is gone (another view of
    // the document, or the document's owner) still works and keeps the
    // history.
    EditorFixture f ("");
    f.caretAt (0, 0);
    f.editor->insert ("a");
    f.editor->timerCallback();
    f.editor->insert ("b");
    // Destroys only the editor; the fixture keeps the document and its undo history.
    f.editor.reset();

    auto& undo = f.code().getUndoManager();
    f.code().undo();
    EXPECT_EQ (f.code().getAllContent(), "a");
    // One step is left on each side, "a" to undo and "b" to redo. An undo that failed on the
    // missing editor could have lost them.
    EXPECT_TRUE (undo.canUndo());
    EXPECT_TRUE (undo.canRedo());

    f.code().redo();
    EXPECT_EQ (f.code().getAllContent(), "ab");
    f.code().undo();
    f.code().undo();
    EXPECT_EQ (f.code().getAllContent(), "");
}

} // namespace
} // namespace mcl
