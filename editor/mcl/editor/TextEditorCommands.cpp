// The text editor's clipboard, caret-movement and line-moving commands.

#include "editor/mcl/editor/TextEditor.h"

namespace mcl
{

namespace
{
bool isBlank (juce::juce_wchar c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13);
}

bool hasNonBlank (const juce::String& text)
{
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
        if (! isBlank (t.getAndAdvance()))
            return true;

    return false;
}

Selection withRowsMoved (Selection s, int d)
{
    s.head.x += d;
    s.tail.x += d;
    return s;
}
} // namespace

juce::String TextEditor::getLeadingWhitespace (const juce::String& text)
{
    int n = 0;

    for (auto t = text.getCharPointer(); ! t.isEmpty(); ++n)
    {
        const auto c = t.getAndAdvance();

        if (c != ' ' && c != '\t')
            break;
    }

    return text.substring (0, n);
}

//==============================================================================
bool TextEditor::copy()
{
    const auto n = document.getNumSelections();

    // A copy of one selection clears the texts of an earlier multi-caret
    // copy: a later paste must not bring them back.
    selectionTexts.clearQuick();

    if (n != 1)
        for (const auto& s : document.getSelections())
            selectionTexts.add (document.textOf (s));

    // Carets among them hold no text: a paste of empty texts would paste
    // nothing, so the clipboard (the first caret's line) is pasted instead.
    for (const auto& s : document.getSelections())
        if (s.isSingular())
            selectionTexts.clearQuick();

    auto first = document.getSelection (0);

    if (first.isSingular())
    {
        document.movePoint (first.head, TextDocument::lineEnd, TextDocument::backwards);
        document.movePoint (first.head, TextDocument::character, TextDocument::backwards);
        document.movePoint (first.tail, TextDocument::lineEnd, TextDocument::forwards);
    }

    const auto text = document.textOf (first);
    selectionTextsClipboard = selectionTexts.isEmpty() ? juce::String() : text;

    if (writeClipboard)
        writeClipboard (text);
    else
        juce::SystemClipboard::copyTextToClipboard (text);

    return true;
}

bool TextEditor::cut()
{
    // Without selections there is nothing to cut (and no line to widen to).
    if (document.getNumSelections() == 0)
        return true;

    auto first = document.getSelection (0);
    const bool lineCut = first.isSingular();

    if (lineCut)
    {
        document.movePoint (first.head, TextDocument::lineEnd, TextDocument::backwards);
        document.movePoint (first.head, TextDocument::character, TextDocument::backwards);
        document.movePoint (first.tail, TextDocument::lineEnd, TextDocument::forwards);
        document.setSelection (0, first, false);
        document.notifySelectionListeners();
    }

    const auto text = document.textOf (first);

    if (hasNonBlank (text))
    {
        if (writeClipboard)
            writeClipboard (text);
        else
            juce::SystemClipboard::copyTextToClipboard (text);
    }

    insert ({});

    if (lineCut)
    {
        moveCarets (0, TextDocument::character, TextDocument::down);
        moveCarets (0, TextDocument::lineStart, TextDocument::backwards);
    }

    return true;
}

bool TextEditor::paste()
{
    const auto clipboard = readClipboard ? readClipboard() : juce::SystemClipboard::getTextFromClipboard();

    // The texts of a multi-caret copy, while the clipboard still holds what
    // that copy wrote (another program's copy, or a later one here, wins).
    if (! selectionTexts.isEmpty() && selectionTexts.size() == document.getNumSelections()
        && clipboard == selectionTextsClipboard)
    {
        closingCharacterJustInserted = false;
        clearWordHighlights();
        const juce::ScopedValueSetter<bool> publishing (publishingDisplayedRange, true);

        for (int i = 0; i < document.getNumSelections(); ++i)
        {
            Transaction t;
            t.selection = document.getSelection (i);
            t.content = selectionTexts[i];

            auto undoable = t.on (document, [this, i] (const Transaction& applied)
            {
                if (applied.reversed == 0)
                    document.setSelection (i, applied.selection, false);
                else if (applied.reversed == 1)
                    document.setSelection (i, Selection (applied.selection.oriented().tail), false);

                scrollToCaret();
                clearWordHighlights();
            });

            undoable->perform();
        }

        repaint();
        return true;
    }

    auto text = clipboard;
    const auto first = document.getSelection (0);
    auto lineStart = first.head;
    document.movePoint (lineStart, TextDocument::lineStart, TextDocument::backwards);
    const auto prefix = document.textOf (Selection (lineStart.x, lineStart.y, first.head.x, first.head.y));

    if (first.isSingular() && ! hasNonBlank (prefix))
    {
        auto lines = juce::StringArray::fromLines (text);
        const auto f = lines.isEmpty() ? juce::String() : getLeadingWhitespace (lines[0]);

        for (int i = 0; i < lines.size(); ++i)
        {
            if (i == 0)
            {
                lines.set (0, lines[0].substring (getLeadingWhitespace (lines[0]).length()));
                continue;
            }

            auto line = lines[i];

            if (f.isNotEmpty() && line.startsWith (f))
                line = line.substring (f.length());

            lines.set (i, prefix + line);
        }

        text = lines.joinIntoString ("\n");
    }

    const auto result = insert (text);
    autocompleteDelay.stopTimer();
    return result;
}

//==============================================================================
bool TextEditor::moveCarets (int modifierFlags, int target, int direction)
{
    closingCharacterJustInserted = false;

    const bool shift = (modifierFlags & juce::ModifierKeys::shiftModifier) != 0;
    const bool control = (modifierFlags & juce::ModifierKeys::ctrlModifier) != 0;

    if (shift && control && target == TextDocument::whitespace)
        return true;

    const auto normalised = document.getSelection (0).oriented();
    const auto lastRow = juce::jmax (normalised.head.x, normalised.tail.x);

    const bool movesLines = shift && control && document.getNumSelections() == 1
                            && ((direction == TextDocument::up && normalised.head.x > 0)
                                || (direction == TextDocument::down && lastRow < document.getNumLines() - 1));

    if (movesLines)
    {
        const int d = direction == TextDocument::up ? -1 : 1;

        document.setSelections ({ normalised }, true);

        if (normalised.head.y != 0)
            document.moveSelections (TextDocument::lineEnd, TextDocument::backwards, TextDocument::heads);

        document.moveSelections (TextDocument::lineEnd, TextDocument::forwards, TextDocument::tails);

        // The last line has no line break of its own: a block that ends
        // the document (moving up), or one moving onto the last line, takes
        // the break before it, or gives its own, so that the lines stay
        // whole ("a\ncb" would join two).
        const auto first = normalised.head.x;
        const auto lastLine = document.getNumLines() - 1;
        const auto blockText = document.textOf (Selection (first, 0, lastRow, document.lineLength (lastRow)));
        const auto breakAfter = [this] (int line)
        { return document.textOf (Selection (line, document.lineLength (line), line + 1, 0)); };

        if (d < 0 && lastRow == lastLine)
        {
            const auto lineBreak = breakAfter (first - 1);
            document.setSelections ({ Selection (first - 1, document.lineLength (first - 1), lastRow, document.lineLength (lastRow)) }, true);
            insert ({});
            document.setSelections ({ Selection (first - 1, 0, first - 1, 0) }, true);
            insert (blockText + lineBreak);
        }
        else if (d > 0 && lastRow + 1 == lastLine)
        {
            const auto lineBreak = breakAfter (lastRow);
            document.setSelections ({ Selection (first, 0, lastRow + 1, 0) }, true);
            insert ({});
            document.setSelections ({ Selection (first, document.lineLength (first), first, document.lineLength (first)) }, true);
            insert (lineBreak + blockText);
        }
        else
        {
            document.moveSelections (TextDocument::character, TextDocument::forwards, TextDocument::tails);

            const auto text = document.textOf (document.getSelection (0));
            insert ({});

            document.setSelections ({ withRowsMoved (document.getSelection (0), d) }, true);
            insert (text);
        }

        document.setSelections ({ withRowsMoved (normalised, d) }, true);
        autocompleteDelay.stopTimer();
        return true;
    }

    // The document moves every head (and, without shift, sets the tail onto
    // it) keeping the remembered column of row moves.
    document.moveSelections ((TextDocument::Target) target, (TextDocument::Direction) direction,
                             shift ? TextDocument::heads : TextDocument::carets);
    scrollToCaret();
    clearWordHighlights();
    return true;
}

bool TextEditor::extendSelections (int target, int direction)
{
    document.moveSelections ((TextDocument::Target) target, (TextDocument::Direction) direction, TextDocument::heads);
    scrollToCaret();
    clearWordHighlights();
    return true;
}

bool TextEditor::expandSelections (int target)
{
    document.moveSelections ((TextDocument::Target) target, TextDocument::backwards, TextDocument::tails);
    document.moveSelections ((TextDocument::Target) target, TextDocument::forwards, TextDocument::heads);
    clearWordHighlights();
    return true;
}

bool TextEditor::gotoDeclaration (Selection s)
{
    if (! gotoFunction)
        return false;

    if (s.tail == Point())
        s = document.getSelection (0);

    auto start = s.tail, end = s.tail;
    document.movePoint (start, TextDocument::identifier, TextDocument::backwards);
    document.movePoint (start, TextDocument::expression, TextDocument::backwards);
    document.movePoint (end, TextDocument::identifier, TextDocument::forwards);

    const auto line = gotoFunction (start.x, document.textOf (Selection (start.x, start.y, end.x, end.y)));
    document.jumpToLine (line, false);
    return true;
}

} // namespace mcl
