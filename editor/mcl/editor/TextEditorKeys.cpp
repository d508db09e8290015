// The text editor's key table: named commands, caret movement, editing
// keys, typing with automatic closing of brackets and quotes, Return and
// Tab.

#include "editor/mcl/editor/TextEditor.h"

#include "ui/infrastructure/TopLevelWindowWithKeyMappings.h"

namespace mcl
{

namespace
{
// Raw modifier bits, so they can be joined with | and tested against the masked flags in
// keyPressed.
constexpr int shiftFlag = juce::ModifierKeys::shiftModifier;
constexpr int commandFlag = juce::ModifierKeys::ctrlModifier;
constexpr int altFlag = juce::ModifierKeys::altModifier;

// A quote is its own opener. The 0 for any other character means "not a closer"; isPair has to
// guard against it.
juce::juce_wchar openingCounterpart (juce::juce_wchar c) noexcept
{
    switch (c)
    {
        case '"': return '"';
        case ')': return '(';
        case '>': return '<';
        case ']': return '[';
        case '}': return '{';
        default: return 0;
    }
}

bool isPair (juce::juce_wchar before, juce::juce_wchar at) noexcept
{
    // Without the test for 0, a caret at the start of a line (before is 0) in front of a letter
    // (counterpart 0) would count as a pair.
    return before != 0 && openingCounterpart (at) == before;
}
} // namespace

//==============================================================================
juce::Array<std::pair<juce::Identifier, juce::KeyPress>> TextEditor::getDefaultShortcuts()
{
    const auto command = juce::ModifierKeys::commandModifier;

    juce::Array<std::pair<juce::Identifier, juce::KeyPress>> shortcuts;
    shortcuts.add ({ juce::Identifier ("show_autocomplete"), juce::KeyPress (juce::KeyPress::spaceKey, command, 0) });
    shortcuts.add ({ juce::Identifier ("goto_definition"), juce::KeyPress (juce::KeyPress::F12Key) });
    shortcuts.add ({ juce::Identifier ("select_token"), juce::KeyPress ('t', command, 0) });
    shortcuts.add ({ juce::Identifier ("comment_line"), juce::KeyPress ('/', command, 0) });
    shortcuts.add ({ juce::Identifier ("show_search"), juce::KeyPress ('f', command, 0) });
    return shortcuts;
}

void TextEditor::registerShortcuts()
{
    // Registering twice keeps the first (the user's own map wins).
    if (auto* window = vantor::TopLevelWindowWithKeyMappings::getFromComponent (this))
        for (const auto& [id, key] : getDefaultShortcuts())
            window->addShortcut (id, id.toString().replaceCharacter ('_', ' '), { key });
}

void TextEditor::parentHierarchyChanged()
{
    // The window can only be found once the editor sits in its hierarchy, so registration is tried
    // again on each change of parents.
    registerShortcuts();
}

bool TextEditor::matchesCommand (const juce::KeyPress& key, const char* commandId)
{
    // The id has to be spelled as in getDefaultShortcuts, since it is the only link between a key
    // and its command here.
    return vantor::TopLevelWindowWithKeyMappings::matches (this, key, juce::Identifier (commandId));
}

//==============================================================================
bool TextEditor::keyPressed (const juce::KeyPress& key)
{
    // The tests below run in order and the first match wins, so a key's place in this method is
    // its priority. Returning false leaves the key to JUCE, which offers it to the parent
    // components.
    autocompleteDelay.stopTimer();
    tooltips.clearTooltip();

    // Hooks come before every built-in key, and the first to return true swallows the key. Empty
    // functions are skipped.
    for (auto& f : keyPressFunctions)
        if (f && f (key))
            return true;

    // The search bar sends its Escape (and its close button's) here.
    if (searchBox != nullptr && key == juce::KeyPress (juce::KeyPress::escapeKey))
    {
        closeSearchBox();
        return true;
    }

    // Only these three bits are kept, so other raw flags, such as mouse buttons held down, cannot
    // disturb the tests or reach moveCarets.
    const auto mods = key.getModifiers().getRawFlags() & (shiftFlag | commandFlag | altFlag);
    const bool shift = (mods & shiftFlag) != 0;
    const bool command = (mods & commandFlag) != 0;
    const bool alt = (mods & altFlag) != 0;
    const auto ch = key.getTextCharacter();
    // A tab is character 9 and would be refused as a control character at the end of this method;
    // this flag is its exemption.
    const bool tabAllowed = tabInsertsTabCharacter && ch == '\t';
    const auto code = key.getKeyCode();

    // The modifiers must match exactly: Ctrl+Shift+Z is not is ('z', commandFlag). The text
    // character 0 matches any in JUCE's comparison.
    const auto is = [&key] (juce::juce_wchar c, int modifiers)
    { return key == juce::KeyPress ((int) c, juce::ModifierKeys (modifiers), 0); };

    if (matchesCommand (key, "show_autocomplete"))
    {
        setParameterSelection ({}, nullptr, true);

        // The command works in stages on a copy of the selections. With one range selected, the
        // first press collapses it to its head and the second opens the list. With three carets,
        // the first press keeps only the last one and the second opens the list.
        auto selections = document.getSelections();
        bool anyRange = false;

        for (auto& s : selections)
        {
            anyRange = anyRange || ! s.isSingular();
            s.tail = s.head;
        }

        if (anyRange)
        {
            document.setSelections (selections, false);
            clearWordHighlights();
            return true;
        }

        if (selections.size() == 1)
        {
            // With a single caret the same key closes an open search bar instead of showing
            // completions.
            if (searchBox != nullptr)
                closeSearchBox();
            else
                updateAutocomplete (true);

            return true;
        }

        if (selections.size() > 1)
        {
            document.setSelections ({ selections.getLast() }, true);
            clearWordHighlights();
        }

        return true;
    }

    if (command)
    {
        if (alt && code == juce::KeyPress::downKey)
            return addCaretAtRow (TextDocument::down);

        if (alt && code == juce::KeyPress::upKey)
            return addCaretAtRow (TextDocument::up);

        if (code == juce::KeyPress::rightKey)
            return moveCarets (mods, TextDocument::word, TextDocument::forwards);

        if (code == juce::KeyPress::leftKey)
            return moveCarets (mods, TextDocument::word, TextDocument::backwards);

        // The paragraph move runs only if the whitespace move returned true.
        if (code == juce::KeyPress::downKey)
            return moveCarets (mods, TextDocument::whitespace, TextDocument::forwards)
                   && moveCarets (mods, TextDocument::paragraph, TextDocument::down);

        if (code == juce::KeyPress::upKey)
            return moveCarets (mods, TextDocument::whitespace, TextDocument::backwards)
                   && moveCarets (mods, TextDocument::paragraph, TextDocument::up);

        // Moving only the heads turns each caret into a range over the text up to the next word
        // stop, which the empty insert then deletes. If the first selection is a range, the key
        // goes on to the plain Delete below.
        if (code == juce::KeyPress::deleteKey && document.getSelection (0).isSingular())
        {
            document.moveSelections (TextDocument::word, TextDocument::forwards, TextDocument::heads);
            return insert ({});
        }

        if (code == juce::KeyPress::backspaceKey)
            return extendSelections (TextDocument::word, TextDocument::backwards) && insert ({});

        if ((is ('e', commandFlag) || is ('e', commandFlag | shiftFlag)) && currentError != nullptr)
        {
            document.setSelections ({ currentError->getSelection() }, true);
            return true;
        }

        // Every Ctrl key that did not return above passes here, so the completion list is closed
        // before undo, cut, copy, paste, zoom and the other Ctrl keys further down.
        juce::Array<juce::Range<int>> none;
        closeAutocomplete (true, {}, none);
    }

    // Tab first goes to the next parameter, then indents a range (Shift unindents, even with a
    // bare caret). A plain Tab at a caret falls through to the end, where it is typed only if
    // tabAllowed is set.
    if (code == juce::KeyPress::tabKey)
    {
        if (currentParameter != nullptr && selectNextParameter())
            return true;

        if (! document.getSelection (0).isSingular() || shift)
            return indentSelection (shift);
    }

    if (matchesCommand (key, "goto_definition"))
        return gotoDeclaration (document.getSelection (0));

    if (code == juce::KeyPress::rightKey)
        return moveCarets (mods, TextDocument::character, TextDocument::forwards);

    if (code == juce::KeyPress::leftKey)
        return moveCarets (mods, TextDocument::character, TextDocument::backwards);

    if (code == juce::KeyPress::downKey)
        return alt ? addCaretAtRow (TextDocument::down) : moveCarets (mods, TextDocument::character, TextDocument::down);

    if (code == juce::KeyPress::upKey)
        return alt ? addCaretAtRow (TextDocument::up) : moveCarets (mods, TextDocument::character, TextDocument::up);

    // Ctrl+Backspace has already returned above, so the refusal here concerns Shift and Alt.
    if (code == juce::KeyPress::backspaceKey)
        return (shift || command || alt) ? false : remove (TextDocument::backwards);

    if (code == juce::KeyPress::deleteKey)
    {
        // Cleared before the call so that remove skips its pair deletion: Delete between "(" and
        // ")" takes only the ")".
        closingCharacterJustInserted = false;
        return remove (TextDocument::forwards);
    }

    if (code == juce::KeyPress::homeKey)
        return moveCarets (mods, TextDocument::rowStart, TextDocument::backwards);

    if (code == juce::KeyPress::endKey)
        return moveCarets (mods, TextDocument::rowEnd, TextDocument::forwards);

    if (is ('+', commandFlag))
    {
        scaleBy (1.1f);
        return true;
    }

    if (is ('-', commandFlag))
    {
        scaleBy (0.9f);
        return true;
    }

    if (is ('a', commandFlag))
        return expandSelections (TextDocument::document);

    if (is ('d', commandFlag))
        return selectNextOccurrence();

    if (is ('l', commandFlag))
        return expandSelections (TextDocument::lineEnd);

    // The undo manager returns false when there is nothing to undo, and the key then counts as
    // unhandled. Redo does the same.
    if (is ('z', commandFlag))
        return codeDocument.getUndoManager().undo();

    if (is ('z', commandFlag | shiftFlag))
        return codeDocument.getUndoManager().redo();

    if (matchesCommand (key, "select_token"))
    {
        // Heads go back and tails go forward, so a caret inside a word ends up as a range with its
        // head at the word's start and its tail at the end.
        document.moveSelections (TextDocument::identifier, TextDocument::backwards, TextDocument::heads);
        document.moveSelections (TextDocument::identifier, TextDocument::forwards, TextDocument::tails);
        clearWordHighlights();
        return true;
    }

    if (matchesCommand (key, "comment_line"))
        return toggleLineComment();

    if (is ('x', commandFlag))
        return cut();

    if (is ('c', commandFlag))
        return copy();

    if (is ('v', commandFlag))
        return paste();

    if (matchesCommand (key, "show_search"))
    {
        openSearchBox();
        return true;
    }

    if (code == juce::KeyPress::returnKey)
        return insertNewLine (mods);

    // Typed alone: "<" is not in the table of pairs below, so it gets no automatic ">".
    if (ch == '<')
        return insert ("<");

    for (auto [open, close] : { std::pair<juce::juce_wchar, juce::juce_wchar> { '"', '"' }, { '(', ')' }, { '[', ']' }, { '{', '}' } })
    {
        if (ch != open)
            continue;

        // True means that a closer was added and the carets stand behind it; one step back puts
        // them between the two. On false they are left where the insertion put them. Either way
        // the key has been used.
        if (insertBracketPair (open, close))
        {
            document.moveSelections (TextDocument::character, TextDocument::backwards, TextDocument::carets);
            clearWordHighlights();
        }

        return true;
    }

    // The double quote never gets this far, because the loop above takes it as an opener;
    // insertBracketPair decides which role it plays.
    if (isClosingCharacter (ch))
        return insertClosingCharacter (ch);

    // Keys without text (0) and control characters such as Escape (27) are not typed; returning
    // false lets them travel on.
    if (ch == 0 || (ch < 32 && ! tabAllowed))
        return false;

    return insert (juce::String::charToString (ch));
}

//==============================================================================
bool TextEditor::indentSelection (bool unindent)
{
    // Only the first selection is indented, and it is the only one left afterwards.
    const auto s = document.getSelection (0);

    // The edit shifts columns, so both ends are kept as positions that the code document moves
    // along. p holds the head and q the tail, which preserves the selection's direction when it is
    // put back.
    juce::CodeDocument::Position p (Selection::toPosition (codeDocument, s.head));
    juce::CodeDocument::Position q (Selection::toPosition (codeDocument, s.tail));
    p.setPositionMaintained (true);
    q.setPositionMaintained (true);

    const auto ordered = s.oriented();
    juce::Array<Selection> lineStarts;

    for (int line = ordered.head.x; line <= ordered.tail.x; ++line)
    {
        if (! unindent)
        {
            // An empty selection at column 0 of each line lets one insert put a tab in front of
            // all of them. Unindenting uses one-character selections and an empty text instead, so
            // one press takes a single blank: four leading spaces become three.
            lineStarts.add (Selection (line, 0, line, 0));
            continue;
        }

        // Only a line that starts with a blank loses its first character;
        // a line starting with code, or an empty one, stays as it is.
        const auto first = document.characterAt ({ line, 0 });

        if (document.lineLength (line) > 0 && (first == ' ' || first == '\t'))
            lineStarts.add (Selection (line, 0, line, 1));
    }

    // When no line can be unindented there is nothing to select or edit, and the old selection is
    // simply set again.
    if (! lineStarts.isEmpty())
    {
        document.setSelections (lineStarts, false);
        insert (unindent ? juce::String() : juce::String ("\t"));
    }

    document.setSelections ({ Selection (p.getLineNumber(), p.getIndexInLine(), q.getLineNumber(), q.getIndexInLine()) },
                            false);
    clearWordHighlights();
    return true;
}

// Types an opener and decides, by counting brackets, whether its closer goes in too. Returns true
// only when the closer was added, which the caller uses to move the carets back inside.
bool TextEditor::insertBracketPair (juce::juce_wchar open, juce::juce_wchar close)
{
    const auto first = document.getSelection (0);
    const auto p = document.clamped (first.tail);

    // Counted over the whole document (line breaks are never brackets).
    int forward = 0, backward = 0;

    for (int line = p.x; line < document.getNumLines(); ++line)
    {
        const auto& text = document.getLineText (line);
        auto t = text.getCharPointer();
        int column = 0;

        for (; ! t.isEmpty(); ++column)
        {
            const auto c = t.getAndAdvance();

            if (line == p.x && column < p.y)
                continue;

            if (c == open)
                ++forward;
            else if (c == close)
                --forward;
        }
    }

    for (int line = 0; line <= p.x && line < document.getNumLines(); ++line)
    {
        auto t = document.getLineText (line).getCharPointer();

        for (int column = 0; ! t.isEmpty() && (line < p.x || column < p.y); ++column)
        {
            const auto c = t.getAndAdvance();

            if (c == open)
                --backward;
            else if (c == close)
                ++backward;
        }
    }

    // forward is openers minus closers after the tail, backward is closers minus openers before
    // it, so they are equal when the whole document balances. In "f()" with the caret at the start
    // both are 0 and a pair is typed. In "a)" with the caret before ")" forward is -1 and backward
    // 0, so only "(" is typed and the existing ")" closes it.
    bool closes = backward == forward;

    // A quote always counts as an opener above, so backward is minus the number of quotes before
    // the caret. An even number means the caret is outside a string and a pair is typed. After x =
    // "a it is -1, so the new quote ends the string and gets no partner.
    if (close == '"')
        closes = closes || backward % 2 == 0;

    auto text = juce::String::charToString (open);
    // A selected range is put between the brackets, except when it is the current parameter, whose
    // text the bracket replaces.
    const bool wraps = ! first.isSingular()
                    && (currentParameter == nullptr || currentParameter->getSelection() != first.oriented());

    if (wraps)
        text << document.textOf (first);

    if (closes)
        text << juce::String::charToString (close);

    if (wraps && document.getNumSelections() > 1 && (closes || close != '"'))
    {
        // Several selections: each is wrapped round its own text (the
        // first one's text would overwrite the others).
        wrapEachSelection (open, closes ? close : (juce::juce_wchar) 0);
        closingCharacterJustInserted = closes;
        return closes;
    }

    if (closes)
    {
        insert (text);
        // Lets a Backspace that follows delete both characters; remove checks this flag.
        closingCharacterJustInserted = true;
        return true;
    }

    // An unpaired quote may be one that is already there, so it goes through
    // insertClosingCharacter, which can step over it instead of doubling it.
    if (close == '"')
        insertClosingCharacter ('"');
    else
        insert (text);

    return false;
}

// Wraps every selection in an edit of its own. A close of 0 means that only the opener is added.
void TextEditor::wrapEachSelection (juce::juce_wchar open, juce::juce_wchar close)
{
    clearWordHighlights();
    // Stays true until the method returns, so also during the scroll and repaint at the end.
    const juce::ScopedValueSetter<bool> publishing (publishingDisplayedRange, true);

    for (int i = 0; i < document.getNumSelections(); ++i)
    {
        // Read afresh on each turn, as the edits before it may have moved this selection.
        const auto s = document.getSelection (i);
        Transaction t;
        t.selection = s;
        t.content = juce::String::charToString (open) + document.textOf (s)
                  + (close != 0 ? juce::String::charToString (close) : juce::String());

        // The callback touches only selection i. With reversed at 0 it selects the applied range,
        // with 1 it leaves a caret at that range's later end, and any other value changes nothing.
        auto undoable = t.on (document, [this, i] (const Transaction& applied)
        {
            if (applied.reversed == 0)
                document.setSelection (i, applied.selection, false);
            else if (applied.reversed == 1)
                document.setSelection (i, Selection (applied.selection.oriented().tail), false);
        });

        undoable->perform();
    }

    scrollToCaret();
    repaint();
}

// Steps over a closer that is already there, or else types one. Returns true in both cases, so the
// key is always used up.
bool TextEditor::insertClosingCharacter (juce::juce_wchar ch)
{
    const auto head = document.getSelection (0).head;

    if (isClosingCharacter (ch) && document.characterAt (head) == ch)
    {
        const auto opening = openingCounterpart (ch);
        int balance = 0;

        // Counts the head's whole line, not just the part before the caret. In "(a)" with the
        // caret before ")" the balance is 1 - 1 = 0 and the caret steps over. In "(((a)" it is 3 -
        // 1 = 2, so another ")" is typed. A quote adds and subtracts 1 at once, so quotes leave
        // the balance at 0.
        for (auto t = document.getLineText (head.x).getCharPointer(); ! t.isEmpty();)
        {
            const auto c = t.getAndAdvance();

            if (c == opening)
                ++balance;

            if (isClosingCharacter (c))
                --balance;
        }

        if (balance <= 1)
        {
            // The decision was made at the first selection only, yet all carets move.
            document.moveSelections (TextDocument::character, TextDocument::forwards, TextDocument::carets);
            clearWordHighlights();
            return true;
        }
    }

    insert (juce::String::charToString (ch));
    return true;
}

bool TextEditor::insertNewLine (int modifierFlags)
{
    setParameterSelection ({}, nullptr, true);

    // The leading blanks of the head's line.
    const auto lineIndent = [this] (Point head) { return getLeadingWhitespace (document.getLineText (head.x)); };

    // Tested before Shift, so Ctrl+Shift+Return also makes a block.
    if ((modifierFlags & commandFlag) != 0)
    {
        const auto indent = lineIndent (document.getSelections().getLast().head);
        document.moveSelections (TextDocument::lineEnd, TextDocument::forwards, TextDocument::carets);
        // With an indent of one tab this adds three lines: tab and "{", two tabs, tab and "}". The
        // last caret's indent serves all carets.
        insert ("\n" + indent + "{\n" + indent + "\t\n" + indent + "}");
        document.moveSelections (TextDocument::lineEnd, TextDocument::backwards, TextDocument::carets);
        document.moveSelections (TextDocument::character, TextDocument::backwards, TextDocument::carets);
        return true;
    }

    const bool shift = (modifierFlags & shiftFlag) != 0;

    if (shift)
        document.moveSelections (TextDocument::lineEnd, TextDocument::forwards, TextDocument::carets);

    const auto head = document.getSelections().isEmpty() ? Point() : document.getSelections().getLast().head;

    // Checked after Shift has moved to the line's end, so Shift+Return on a line ending in "{"
    // opens a block and adds no semicolon.
    if (head.y > 0 && document.characterAt ({ head.x, head.y - 1 }) == '{')
    {
        const auto indent = lineIndent (head);
        // The second insert pushes whatever followed the caret onto its own line: "{}" with the
        // caret in the middle becomes "{", an indented empty line and "}".
        insert ("\n\t" + indent);
        insert ("\n" + indent);
        document.moveSelections (TextDocument::lineEnd, TextDocument::backwards, TextDocument::carets);
        document.moveSelections (TextDocument::character, TextDocument::backwards, TextDocument::carets);
        return true;
    }

    // Only blanks before the caret are copied. With the caret at column 1 of a line starting with
    // three tabs, one tab is inserted and the other two move down with the rest, which keeps the
    // depth at three.
    const auto before = document.getLineText (head.x).substring (0, head.y);
    insert ((shift ? juce::String (";") : juce::String()) + "\n" + getLeadingWhitespace (before));
    return true;
}

bool TextEditor::addCaretAtRow (int direction)
{
    // Works on a copy of the last selection and moves both ends, so a range is repeated on the
    // next row as a range.
    auto s = document.getSelections().isEmpty() ? Selection() : document.getSelections().getLast();
    const auto d = (TextDocument::Direction) direction;
    document.movePoint (s.head, TextDocument::character, d);
    document.movePoint (s.tail, TextDocument::character, d);

    // A caret already there (on the first or last row the copy does not
    // move) is not added again: two carets in one place type twice.
    if (! document.getSelections().contains (s))
        document.addSelection (s);

    scrollToCaret();
    clearWordHighlights();
    return true;
}

bool TextEditor::selectNextOccurrence()
{
    const auto s = document.getSelections().isEmpty() ? Selection() : document.getSelections().getLast();
    // Remembered so that the added selection has its head on the same side as the one it was
    // copied from.
    const bool forwards = s.isOriented();
    const auto range = s.oriented();
    const auto text = document.textOf (range);
    auto start = document.clamped (range.head);
    auto end = document.clamped (range.tail);

    // The walk ends at the end of the document (a step from there would
    // leave it).
    Point documentEnd;
    document.movePoint (documentEnd, TextDocument::document, TextDocument::forwards);

    for (;;)
    {
        // Both ends advance one character at a time, so matches may overlap: with the first "aa"
        // of "aaa" selected, the next match starts at column 1. The search does not wrap round; at
        // the end it adds nothing but still uses the key.
        if (start == documentEnd || end == documentEnd || ! document.stepCharacter (start, true)
            || ! document.stepCharacter (end, true))
            return true;

        if (document.textOf (Selection (start.x, start.y, end.x, end.y)) == text)
        {
            document.addSelection (forwards ? Selection (start.x, start.y, end.x, end.y)
                                            : Selection (end.x, end.y, start.x, start.y));
            scrollToCaret();
            clearWordHighlights();
            return true;
        }
    }
}

bool TextEditor::remove (int direction)
{
    const auto s = document.getSelections().isEmpty() ? Selection() : document.getSelections().getLast();
    const auto before = s.head.y > 0 ? document.characterAt ({ s.head.x, s.head.y - 1 }) : (juce::juce_wchar) 0;
    const auto at = document.characterAt (s.head);

    // Backspace in a fresh "()" has "(" before and ")" at the head. Tails go back and heads go
    // forward, so the range covers both characters and one insert deletes them.
    if (closingCharacterJustInserted && isPair (before, at))
    {
        document.moveSelections (TextDocument::character, TextDocument::backwards, TextDocument::tails);
        document.moveSelections (TextDocument::character, TextDocument::forwards, TextDocument::heads);
        return insert ({});
    }

    // A range is deleted as it stands; a caret first has to grow in the given direction to have
    // something to delete. The last selection decides for all.
    if (s.isSingular())
        extendSelections (2, direction);

    return insert ({});
}

bool TextEditor::toggleLineComment()
{
    // Without a language there is no comment syntax to apply, so the key is left to others.
    if (languageManager == nullptr)
        return false;

    const auto selections = document.getSelections();
    int numCommented = 0;

    for (auto s : selections)
        if (languageManager->isCommentedLine (document, s))
            ++numCommented;

    // Some lines commented and others not: the key goes on.
    if (numCommented != 0 && numCommented != selections.size())
        return false;

    // Where the carets go back to: positions that move along with the edit.
    juce::Array<juce::CodeDocument::Position> keep;

    for (const auto& s : selections)
    {
        keep.add (Selection::toPosition (codeDocument, s.head));
        keep.getReference (keep.size() - 1).setPositionMaintained (true);
    }

    // The carets are taken to the start of their lines before setLineComment works on the editor;
    // the kept positions bring them back.
    document.moveSelections (TextDocument::lineEnd, TextDocument::forwards, TextDocument::carets);
    document.moveSelections (TextDocument::lineStart, TextDocument::backwards, TextDocument::carets);
    // At this point all selections are commented or none is, so a count of 0 asks for comments and
    // anything else for their removal.
    languageManager->setLineComment (*this, numCommented == 0);

    juce::Array<Selection> carets;

    // Only the heads were kept, so ranges come back as plain carets.
    for (const auto& p : keep)
        carets.add (Selection (p));

    document.setSelections (carets, false);
    return true;
}

} // namespace mcl
