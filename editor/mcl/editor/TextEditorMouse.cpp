// The editor's mouse: carets, drags, word and line clicks, the wheel, the
// cursor and the two popup menus.

#include "editor/mcl/editor/FullEditor.h"
#include "editor/mcl/editor/TextEditor.h"

#include "editor/mcl/document/CharacterClasses.h"
#include "platform/dialogs/DialogSeam.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <vector>

namespace mcl
{
namespace
{
// The back (128) and forward (256) mouse buttons. This JUCE names no such
// flags, so they are read from the raw ones.
constexpr int backButtonFlag = 128;
constexpr int forwardButtonFlag = 256;

bool isBackOrForward (const juce::MouseEvent& e)
{
    return (e.mods.getRawFlags() & (backButtonFlag | forwardButtonFlag)) != 0;
}

// The code points of a text.
std::vector<juce::juce_wchar> codePoints (const juce::String& text)
{
    std::vector<juce::juce_wchar> result;
    result.reserve ((size_t) text.length());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        result.push_back (p.getAndAdvance());

    return result;
}

// For every prefix of the word, the length of its longest proper prefix
// that is also its suffix: with it every place of the word in a line, the
// overlapping ones too, is found in one pass over the line (a long word in
// a long line costs no more than a short one).
std::vector<int> prefixTable (const std::vector<juce::juce_wchar>& word)
{
    std::vector<int> table (word.size(), 0);

    for (size_t i = 1, k = 0; i < word.size(); ++i)
    {
        while (k > 0 && word[i] != word[k])
            k = (size_t) table[k - 1];

        if (word[i] == word[k])
            ++k;

        table[i] = (int) k;
    }

    return table;
}

// Shows a menu modally through the dialog seam, drawn with the engine's
// popup look-and-feel (which outlives the menu: the call returns only once
// the menu is gone).
int showMenu (juce::PopupMenu& menu, juce::Component& target)
{
    vantor::PopupLookAndFeel lookAndFeel;
    menu.setLookAndFeel (&lookAndFeel);
    const auto result = vantor::platform::DialogSeam::showPopupMenu (menu, juce::PopupMenu::Options().withTargetComponent (&target));
    menu.setLookAndFeel (nullptr);
    return result;
}
} // namespace

//==============================================================================
juce::MouseCursor TextEditor::getMouseCursorAt (float x) const
{
    return x < gutter.getGutterWidth() ? juce::MouseCursor::NormalCursor : juce::MouseCursor::IBeamCursor;
}

juce::MouseCursor TextEditor::getMouseCursor()
{
    return getMouseCursorAt (getMouseXYRelative().toFloat().x);
}

void TextEditor::mouseMagnify (const juce::MouseEvent&, float factor)
{
    scaleBy (factor);
}

void TextEditor::mouseDown (const juce::MouseEvent& e)
{
    if (isBackOrForward (e))
        return;

    clearWordHighlights();

    if (mouseSelectionDisabled)
        return;

    juce::Array<juce::Range<int>> none;
    closeAutocomplete (true, {}, none);

    for (auto* p : parameterSelections)
    {
        p->update (document, viewTransform);

        if (! p->outline.isEmpty() && p->outline.getBounds().contains (e.position))
        {
            setParameterSelection (parameterSelections, p, true);
            return;
        }
    }

    currentParameter = nullptr;
    const auto pos = document.pointNearest (e.position.transformedBy (viewTransform.inverted()));

    if (e.getNumberOfClicks() > 1)
        return;

    const auto& mods = e.mods;

    if (! mods.isRightButtonDown() && ! mods.isMiddleButtonDown())
    {
        if (! mods.isShiftDown())
        {
            for (const auto& s : document.getSelections())
                if (s.isSingular() && s.head == pos)
                    return;

            juce::Array<Selection> list;

            if (mods.isCommandDown())
                list = document.getSelections();

            list.add (Selection (pos));
            document.setSelections (list, true);
            focusAndRefresh();
        }
        else
        {
            const auto first = document.getSelection (0).oriented();
            const auto anchor = (first.head.x + first.tail.x) / 2 < pos.x ? first.head : first.tail;
            // oriented() puts the start in head: a click below the middle
            // of its lines keeps the start, above it the end.
            Selection s (pos.x, pos.y, anchor.x, anchor.y);
            document.setSelections ({ s }, false);
            clearWordHighlights();
        }

        return;
    }

    const juce::Component::SafePointer<TextEditor> self (this);

    if (mods.isMiddleButtonDown() || mods.isShiftDown())
    {
        auto menu = createBookmarkMenu();
        const auto result = showMenu (menu, *this);

        if (self != nullptr)
            handleBookmarkMenuResult (result);
    }
    else
    {
        auto menu = createContextMenu (e);

        if (self == nullptr)
            return;

        const auto result = showMenu (menu, *this);

        if (self != nullptr)
            handleContextMenuResult (result);
    }
}

void TextEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (mouseSelectionDisabled || isBackOrForward (e) || e.mods.isMiddleButtonDown() || ! e.mouseWasDraggedSinceMouseDown())
        return;

    const auto inverse = viewTransform.inverted();

    if (e.mods.isAltDown())
    {
        const auto a = document.pointNearest (e.mouseDownPosition.transformedBy (inverse));
        const auto b = document.pointNearest (e.position.transformedBy (inverse));

        // One row per line between the two, whichever comes first.
        juce::Array<Selection> rows;

        for (int line = juce::jmin (a.x, b.x); line <= juce::jmax (a.x, b.x); ++line)
            rows.add (Selection (line, b.y, line, a.y));

        document.setSelections (rows, true);
        clearWordHighlights();
        return;
    }

    const auto x = juce::jmax (e.position.x, gutter.getGutterWidth() + 5.0f);
    const auto p = document.pointNearest (juce::Point<float> (x, e.position.y).transformedBy (inverse));
    auto first = document.getSelection (0);
    first.head = p;
    document.setSelections ({ first }, true);
    scrollToCaret();
    clearWordHighlights();
}

void TextEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (isBackOrForward (e) || mouseSelectionDisabled)
        return;

    const auto clicks = e.getNumberOfClicks();

    if (clicks == 2)
    {
        document.moveSelections (TextDocument::identifier, TextDocument::backwards, TextDocument::heads);
        document.moveSelections (TextDocument::identifier, TextDocument::forwards, TextDocument::tails);
        clearWordHighlights();

        const auto first = document.getSelection (0);
        const auto word = document.textOf (first);
        wordHighlights.clear();

        if (word.isNotEmpty())
        {
            const auto pattern = codePoints (word);
            const auto prefix = prefixTable (pattern);
            const auto length = (int) pattern.size();

            // Each line on its own: a match never spans a line break, and
            // columns are those of the line's text.
            for (int line = 0; line < document.getNumLines(); ++line)
            {
                const auto text = codePoints (document.getLineText (line));
                const auto n = (int) text.size();
                int matched = 0;

                for (int i = 0; i < n; ++i)
                {
                    while (matched > 0 && text[(size_t) i] != pattern[(size_t) matched])
                        matched = prefix[(size_t) matched - 1];

                    if (text[(size_t) i] == pattern[(size_t) matched])
                        ++matched;

                    if (matched < length)
                        continue;

                    const auto col = i + 1 - length;
                    matched = prefix[(size_t) matched - 1];

                    const auto before = col > 0 ? text[(size_t) col - 1] : (juce::juce_wchar) '\n';
                    const auto after = i + 1 < n ? text[(size_t) i + 1] : (juce::juce_wchar) '\n';

                    if (CharacterClasses::isAlphaNumeric (before) || CharacterClasses::isAlphaNumeric (after))
                        continue;

                    const Selection match (line, col, line, col + length);

                    if (match != first && match != first.swapped())
                        wordHighlights.add (match);
                }
            }
        }

        repaint();
    }
    else if (clicks == 3)
    {
        document.moveSelections (TextDocument::lineEnd, TextDocument::backwards, TextDocument::heads);
        document.moveSelections (TextDocument::lineEnd, TextDocument::forwards, TextDocument::tails);
        clearWordHighlights();
        clearWordHighlights();
    }
    else
    {
        clearWordHighlights();
    }
}

void TextEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto shift = e.mods.isShiftDown();

    if (e.mods.isCommandDown())
    {
        scaleBy (wheel.deltaY / 5.0f + 1.0f);
        return;
    }

    if (! lineBreaksEnabled && (shift || wheel.deltaX != 0.0f))
    {
        const auto v = shift ? wheel.deltaY : wheel.deltaX;

        if (v < 0.0f)
            horizontalOffset = juce::jmin (horizontalOffset, -gutter.getGutterWidth());

        if (std::isfinite (v))
            horizontalOffset += v * 160.0f;

        horizontalOffset = juce::jmax (horizontalOffset, -(scaleFactor * document.totalBounds().getWidth()));
    }

    translateView ((shift ? 0.0f : wheel.deltaY) * 160.0f);
}

//==============================================================================
juce::PopupMenu TextEditor::createContextMenu (const juce::MouseEvent& e)
{
    const auto firstIsRange = ! document.getSelection (0).isSingular();
    const auto clipboard = readClipboard ? readClipboard() : juce::SystemClipboard::getTextFromClipboard();
    auto& undo = codeDocument.getUndoManager();
    auto* history = document.getSelectionUndoManager();

    juce::PopupMenu menu;
    menu.addItem (cutId, "Cut", firstIsRange);
    menu.addItem (copyId, "Copy", firstIsRange);
    menu.addItem (pasteId, "Paste", clipboard.isNotEmpty());
    menu.addItem (selectAllId, "Select All", true);
    menu.addSeparator();
    menu.addItem (undoId, "Undo", undo.canUndo());
    menu.addItem (redoId, "Redo", undo.canRedo());
    menu.addSeparator();
    menu.addSectionHeader ("View options");
    menu.addItem (backId, "Back", history != nullptr && history->canUndo());
    menu.addItem (forwardId, "Forward", history != nullptr && history->canRedo());
    menu.addItem (foldAllId, "Fold all", true);
    menu.addItem (unfoldAllId, "Unfold all", true);
    menu.addItem (lineBreaksId, "Enable line breaks", true, lineBreaksEnabled);
    menu.addItem (autoshowAutocompleteId, "Autoshow Autocomplete", true, autoshowAutocomplete);
    menu.addItem (stickyLinesId, "Show sticky lines on top", true, showStickyLines);
    menu.addSeparator();

    // A copy: a function may change the list (it changes for the next
    // menu) or delete the editor (the rest are then not asked).
    const juce::Component::SafePointer<TextEditor> self (this);
    const auto functions = popupMenuFunctions;

    for (const auto& f : functions)
    {
        if (f)
            f (*this, menu, e);

        if (self == nullptr)
            break;
    }

    return menu;
}

void TextEditor::handleContextMenuResult (int result)
{
    // A copy, as for the items: a function that deletes the editor ends
    // the handling there, answer or not.
    const juce::Component::SafePointer<TextEditor> self (this);
    const auto functions = popupMenuResultFunctions;

    for (const auto& f : functions)
    {
        const auto taken = f && f (*this, result);

        if (self == nullptr || taken)
            return;
    }

    const auto setFolded = [this] (bool folded)
    {
        auto& ranges = document.getFoldRanges();

        for (auto* r : ranges.allRanges)
            r->folded = folded;

        ranges.updateFoldedLines (nullptr);
    };

    switch (result)
    {
        case cutId: cut(); break;
        case copyId: copy(); break;
        case pasteId: paste(); break;
        case selectAllId: expandSelections (TextDocument::document); break;
        case undoId: codeDocument.getUndoManager().undo(); break;
        case redoId: codeDocument.getUndoManager().redo(); break;
        case backId:
            if (auto* history = document.getSelectionUndoManager())
                history->undo();
            break;
        case forwardId:
            if (auto* history = document.getSelectionUndoManager())
                history->redo();
            break;
        case foldAllId: setFolded (true); break;
        case unfoldAllId: setFolded (false); break;
        case lineBreaksId: FullEditor::saveSetting (*this, FullEditor::Settings::LineBreaks, ! lineBreaksEnabled); break;
        case autoshowAutocompleteId:
            FullEditor::saveSetting (*this, FullEditor::Settings::AutoAutocomplete, ! autoshowAutocomplete);
            break;
        case stickyLinesId: FullEditor::saveSetting (*this, FullEditor::Settings::ShowStickyLines, ! showStickyLines); break;
        default: break;
    }

    repaint();
}

juce::PopupMenu TextEditor::createBookmarkMenu()
{
    juce::PopupMenu menu;
    const auto custom = document.docCommentLines();

    if (! custom.isEmpty())
    {
        menu.addSectionHeader ("Custom Bookmarks");

        for (const auto& [text, line] : custom)
            menu.addItem (line + 1, text);
    }

    menu.addSeparator();
    menu.addItem (addBookmarkId, "Add custom bookmark");

    const auto& roots = document.getFoldRanges().roots;

    if (! roots.isEmpty())
    {
        menu.addSeparator();
        menu.addSectionHeader ("Automatic bookmarks");

        for (auto* r : roots)
        {
            const auto [title, line] = r->getTitle();
            menu.addItem (line + 1, title);

            for (auto* child : r->children)
            {
                const auto [childTitle, childLine] = child->getTitle();
                menu.addItem (childLine + 1, "   " + childTitle);
            }
        }
    }

    return menu;
}

void TextEditor::handleBookmarkMenuResult (int result)
{
    if (result == addBookmarkId)
    {
        document.moveSelections (TextDocument::lineStart, TextDocument::backwards, TextDocument::carets);
        insert ("//! Enter bookmark title\n");

        // The caret stands at the start of the line after the comment: the
        // title is the 20 characters before the line break.
        auto s = document.getSelection (0);

        for (int i = 0; i < 21; ++i)
            document.movePoint (s.tail, TextDocument::character, TextDocument::backwards);

        document.movePoint (s.head, TextDocument::character, TextDocument::backwards);
        document.setSelection (0, s, true);
        document.notifySelectionListeners();
    }
    else if (result != 0)
    {
        setFirstLineOnScreen (result - 1);
    }
}

} // namespace mcl
