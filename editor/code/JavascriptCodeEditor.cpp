/*
 * Adds script editing to juce::CodeEditorComponent: bracket pairs, linked ranges that are edited
 * together, autocomplete, hover text, bookmarks and block indentation. A key passes the bracket
 * handling, the popup, the holder and the editor's own shortcuts in that order; what is left
 * reaches the base editor, which calls back into overrides such as insertTextAtCaret and
 * handleReturnKey. The linked ranges are plain character offsets, so an edit that mirrors them
 * runs inside a ScopedMirroring scope, and a document listener drops them on other changes. The
 * holder may be null, so it is fetched and tested where it is used. Text questions go to
 * CodeTextAnalysis, which leaves the document unchanged.
 */
#include "editor/code/JavascriptCodeEditor.h"

#include "editor/code/AutoCompletePopup.h"
#include "ui/infrastructure/TopLevelWindowWithOptionalOpenGL.h"

#include "platform/dialogs/DialogSeam.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <limits>

namespace vantor
{

// Both the holder and the font broadcaster may be null; each registration made here is undone in
// the destructor.
JavascriptCodeEditor::JavascriptCodeEditor (juce::CodeDocument& document, juce::CodeTokeniser* tokeniser,
                                            ApiProviderBase::Holder* h, const juce::Identifier& id,
                                            SafeChangeBroadcaster* fonts)
    : juce::CodeEditorComponent (document, tokeniser),
      ApiProviderBase::ApiComponentBase (h),
      snippetId (id),
      fontBroadcaster (fonts)
{
    if (h != nullptr)
        h->addRepaintTarget (this);

    if (fonts != nullptr)
    {
        // A listener hears of later changes only, so the present size is applied once by hand.
        fonts->addChangeListener (this);
        updateFont();
    }
}

JavascriptCodeEditor::~JavascriptCodeEditor()
{
    // The popup was built with a pointer to this editor, so it goes first, while the editor is
    // still whole.
    closeCurrentPopup();

    if (auto* b = fontBroadcaster.get())
        b->removeChangeListener (this);

    // The predicate also sweeps out targets whose component has already been deleted, not just
    // this editor.
    if (auto* h = holder.get())
        h->repaintUpdater.targets.removeIf ([this] (const juce::Component::SafePointer<juce::Component>& t)
                                            { return t.getComponent() == this || t.getComponent() == nullptr; });

    stopTimer();
    hoverTimer.stopTimer();
}

//==============================================================================
juce::String JavascriptCodeEditor::getTokenAtCaret() const
{
    return CodeTextAnalysis::getTokenAt (getDocument(), getCaretPos());
}

juce::Range<int> JavascriptCodeEditor::getTokenRangeAtCaret() const
{
    return CodeTextAnalysis::getTokenRangeAtCaret (*this);
}

// Looks up what stands before the last dot: "a.b.c" asks for an alias named "a.b", and "a." asks
// for "a". The first match in the list wins; an expression without a dot, or an object without an
// alias, gives an empty string.
juce::String JavascriptCodeEditor::getAliasType (const juce::String& expression) const
{
    if (! expression.containsChar ('.'))
        return {};

    const auto object = expression.upToLastOccurrenceOf (".", false, false);

    for (const auto& alias : aliases)
        if (alias.first == object)
            return alias.second;

    return {};
}

// Returns false and leaves the selection as it was when a tag is missing or the end tag comes
// before the start tag, since both cases give an empty range.
bool JavascriptCodeEditor::selectJsonBlock (const juce::String& blockName)
{
    const auto range = CodeTextAnalysis::findJsonBlockRange (getDocument(), blockName);

    if (range.isEmpty())
        return false;

    setHighlightedRegion (range);
    return true;
}

// The line is trimmed for the test only, so an indented "//!" counts too. The name loses the
// characters / ! = - _ wherever they stand and keeps its blanks: "//! == my_part" becomes "
// mypart". The stored line index counts from 0.
juce::Array<JavascriptCodeEditor::CodeBookmark> JavascriptCodeEditor::findBookmarks (const juce::String& text)
{
    juce::Array<CodeBookmark> found;
    juce::StringArray lines;
    lines.addLines (text);

    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].trim().startsWith ("//!"))
            found.add ({ lines[i].removeCharacters ("/!=-_"), i });

    return found;
}

//==============================================================================
juce::Font JavascriptCodeEditor::getHoverFont()
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain);
}

// The box is centred on the mouse's x and starts 5 pixels below the text row the mouse is in. With
// a row height of 20 and y = 47 the top is 47 - 7 + 20 + 5 = 65. The row height is kept at 1 or
// more because it is a divisor.
juce::Rectangle<float> JavascriptCodeEditor::getHoverBoxBounds() const
{
    if (hoverText.isEmpty())
        return {};

    const auto font = getHoverFont();
    const auto width = font.getStringWidthFloat (hoverText) + 20.0f;
    const auto rowHeight = juce::jmax (1, getLineHeight());
    const auto top = hoverPosition.y - (hoverPosition.y % rowHeight) + rowHeight + 5;

    return { (float) hoverPosition.x - width / 2.0f, (float) top, width, font.getHeight() + 15.0f };
}

void JavascriptCodeEditor::HoverTimer::timerCallback()
{
    editor.updateHover();
}

// Runs first after the delay that mouseMove starts, then again at the refresh interval while there
// is text to show, so a changing value stays current. An empty text stops the timer, and mouseMove
// starts it again on a different token.
void JavascriptCodeEditor::updateHover()
{
    auto* provider = getProviderBase();

    // Without a provider the timer keeps running: the text comes once there
    // is one.
    if (provider == nullptr)
        return;

    juce::String text;

    // Only a try-lock is taken, because this runs on the message thread, which would otherwise
    // wait for whoever holds the write side.
    if (auto* h = holder.get())
    {
        // The entries are walked under the read side of the provider lock;
        // while a compilation rebuilds them nothing is shown.
        const juce::ScopedTryReadLock sl (h->getProviderLock());

        if (sl.isLocked() && ! h->isRebuilding())
            text = provider->getHoverString (hoveredToken);
    }

    hoverText = text;

    if (hoverText.isNotEmpty())
    {
        // The box position is set only once there is text; until then mouseMove keeps it cleared.
        hoverPosition = hoverTimer.mousePosition;
        repaint();
        hoverTimer.startTimer (hoverRefreshMs);
    }
    else
    {
        hoverPosition = {};
        hoverTimer.stopTimer();
        repaint();
    }
}

void JavascriptCodeEditor::mouseMove (const juce::MouseEvent& e)
{
    juce::CodeEditorComponent::mouseMove (e);

    const auto token = CodeTextAnalysis::getTokenAt (getDocument(), getPositionAt (e.x, e.y));

    // Moving within one expression changes nothing: the delay is not restarted and a box already
    // shown stays.
    if (token == hoveredToken)
        return;

    hoverTimer.stopTimer();
    hoverPosition = {};
    hoverText = {};
    repaint();

    // The point where the mouse entered the token is kept, so the box does not follow later moves
    // inside the same token.
    hoverTimer.mousePosition = { e.x, e.y };
    hoveredToken = token;
    hoverTimer.startTimer (hoverDelayMs);
}

//==============================================================================
void JavascriptCodeEditor::mouseDown (const juce::MouseEvent& e)
{
    // The menu click is kept from the base editor, which would otherwise open its own menu.
    if (e.mods.isPopupMenu())
        showContextMenu (e);
    else
        juce::CodeEditorComponent::mouseDown (e);

    if (e.x < 35)
        if (auto* h = holder.get())
            h->handleGutterClick (snippetId, this, e);
}

void JavascriptCodeEditor::showContextMenu (const juce::MouseEvent& e)
{
    // As the base editor does, but the menu is modal through the dialog
    // seam (never a window without a display, answered by a test's
    // handler).
    setMouseCursor (juce::MouseCursor::NormalCursor);

    // With nothing selected, the token under the mouse is selected first, so the menu items that
    // work on a selection have one. An existing selection is left alone, wherever the click was.
    if (getHighlightedRegion().isEmpty())
    {
        juce::CodeDocument::Position start, end;
        getDocument().findTokenContaining (getPositionAt (e.x, e.y), start, end);

        if (start.getPosition() < end.getPosition())
            selectRegion (start, end);
    }

    juce::PopupMenu menu;
    addPopupMenuItems (menu, &e);

    const juce::Component::SafePointer<juce::Component> self (this);
    // A result of 0 means the menu was dismissed without a choice.
    const auto result = platform::DialogSeam::showPopupMenu (menu, juce::PopupMenu::Options().withTargetComponent (this));

    // The modal loop may have deleted the editor.
    if (self != nullptr && result != 0)
        performPopupMenuAction (result);
}

// Rebuilds the bookmark list each time a menu is built. An item's id is firstBookmarkId plus its
// index in that list, and performPopupMenuAction recognises bookmark ids by the list's size, so
// the list must stay unchanged while the menu is open.
void JavascriptCodeEditor::addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* e)
{
    menu.setLookAndFeel (&menuLookAndFeel);

    bookmarks = findBookmarks (getDocument().getAllContent());

    menu.addSectionHeader ("Code Bookmarks");

    for (int i = 0; i < bookmarks.size(); ++i)
        menu.addItem (firstBookmarkId + i, bookmarks.getReference (i).name, true, false);

    if (! bookmarks.isEmpty())
        menu.addSeparator();

    juce::CodeEditorComponent::addPopupMenuItems (menu, e);

    // The holder takes the mouse event by reference, so it is asked only when there is one.
    if (auto* h = holder.get(); h != nullptr && e != nullptr)
        h->addPopupMenuItems (menu, this, *e);
}

// The holder comes first and may claim an id. A bookmark id it did not claim stops here, so that
// the base editor never receives an id it did not hand out.
void JavascriptCodeEditor::performPopupMenuAction (int menuItemId)
{
    if (auto* h = holder.get())
        if (h->performPopupMenuAction (menuItemId, this))
            return;

    // The bookmark items are the holder's to act on.
    if (menuItemId >= firstBookmarkId && menuItemId < firstBookmarkId + bookmarks.size())
        return;

    juce::CodeEditorComponent::performPopupMenuAction (menuItemId);
}

//==============================================================================
void JavascriptCodeEditor::paintOverChildren (juce::Graphics& g)
{
    paintOutline (g);

    auto* h = holder.get();

    // A small square in the top left corner marks the editor the holder regards as active.
    if (h != nullptr && h->getActiveEditor() == this)
    {
        g.setColour (juce::Colour (0xff90ffb1));
        g.fillRect (0, 0, 4, 4);
    }

    const auto first = getFirstLineOnScreen();
    const auto numLines = getNumLinesOnScreen();
    const auto lineHeight = getLineHeight();

    for (const auto& range : linkedRanges)
    {
        const juce::CodeDocument::Position start (getDocument(), range.getStart());
        const auto line = start.getLineNumber();

        if (line < first || line >= first + numLines)
            continue;

        // The base editor places characters so: the gutter, less the
        // scrolled columns, plus the start's column (tabs expanded).
        const auto x = getCharacterBounds (start).getX();
        const auto y = (line - first) * lineHeight;
        const auto width = (int) ((float) range.getLength() * getCharWidth());
        // One pixel is added on each side, so the outline does not touch the glyphs.
        const juce::Rectangle<float> area ((float) (x - 1), (float) y, (float) (width + 2), (float) lineHeight);

        g.setColour (juce::Colour (0xff008000).withAlpha ((juce::uint8) 0x66));
        g.fillRoundedRectangle (area, 2.0f);
        g.setColour (juce::Colour (0x80ffffff));
        g.drawRoundedRectangle (area, 2.0f, 1.0f);
    }

    if ((h = holder.get()) != nullptr)
        h->paintEditorOverlay (snippetId, g, this);

    // Drawn last, so the box lies over the linked ranges and whatever the holder painted.
    if (hoverText.isNotEmpty())
    {
        const auto box = getHoverBoxBounds();
        g.setColour (juce::Colour (0xeeaaaaaa));
        g.fillRoundedRectangle (box, 2.0f);
        g.setColour (juce::Colours::black);
        g.setFont (getHoverFont());
        g.drawText (hoverText, box, juce::Justification::centred, true);
        g.drawRoundedRectangle (box, 2.0f, 1.0f);
    }
}

//==============================================================================
namespace
{

bool withoutModifiers (const juce::ModifierKeys& mods)
{
    return ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
}

// Accepts the key code in either case, because a letter's code is not the same case on every
// platform: for 'd' both 68 and 100 match.
bool isKey (const juce::KeyPress& key, int letter)
{
    const auto code = key.getKeyCode();
    return code == juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) letter)
        || code == juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) letter);
}

bool isLineBreak (juce::juce_wchar c)
{
    return c == '\n' || c == '\r';
}

// Counts the characters equal to a or b. Passing the same character twice counts it once per
// occurrence, and passing 0 as b switches the second test off, since the loop ends before the
// terminator.
int countCharacters (const juce::String& text, juce::juce_wchar a, juce::juce_wchar b)
{
    auto count = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == a || c == b)
            ++count;
    }

    return count;
}

} // namespace

// Listens to the document for as long as it lives, so undo and edits made by other components on
// the same document reach it as well as typing.
JavascriptCodeEditor::LinkedRangeGuard::LinkedRangeGuard (JavascriptCodeEditor& e) : editor (e)
{
    editor.getDocument().addListener (this);
}

JavascriptCodeEditor::LinkedRangeGuard::~LinkedRangeGuard()
{
    editor.getDocument().removeListener (this);
}

void JavascriptCodeEditor::LinkedRangeGuard::codeDocumentTextInserted (const juce::String&, int)
{
    changed();
}

void JavascriptCodeEditor::LinkedRangeGuard::codeDocumentTextDeleted (int, int)
{
    changed();
}

void JavascriptCodeEditor::LinkedRangeGuard::changed()
{
    // A change the mirroring did not make moves the text under the ranges:
    // they would stand on the wrong characters.
    if (mirroring > 0 || editor.linkedRanges.isEmpty())
        return;

    editor.linkedRanges.clear();
    editor.repaint();
}

// With a tab size of 4 this is four spaces when spaces stand in for tabs, otherwise a single tab
// character.
juce::String JavascriptCodeEditor::getIndentUnit() const
{
    return areSpacesInsertedForTabs() ? juce::String::repeatedString (" ", getTabSize()) : juce::String ("\t");
}

// Switches between the first non-blank character and column 0. On a line indented by 4, a caret at
// 10 or at 0 goes to 4, and one at 1 to 4 goes to 0. A blank line gives 0.
void JavascriptCodeEditor::moveCaretToLineStart (bool selecting)
{
    const auto caret = getCaretPos();
    const auto text = caret.getLineText().removeCharacters ("\r\n");
    auto firstNonBlank = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty() && CodeTextAnalysis::isBlankCharacter (*p); ++p)
        ++firstNonBlank;

    auto index = firstNonBlank;

    if (firstNonBlank >= text.length() || (caret.getIndexInLine() <= firstNonBlank && caret.getIndexInLine() > 0))
        index = 0;

    moveCaretTo ({ getDocument(), caret.getLineNumber(), index }, selecting);
}

// Both ends count as inside, so typing right at the end still extends the range: for (10, 13) the
// caret may be at 10 to 13. The master is the first linked range, the one the base editor itself
// edits.
bool JavascriptCodeEditor::isCaretInMasterRange() const
{
    if (linkedRanges.isEmpty())
        return false;

    const auto caret = getCaretPos().getPosition();
    const auto master = linkedRanges.getFirst();
    return master.getStart() <= caret && caret <= master.getEnd();
}

//==============================================================================
bool JavascriptCodeEditor::keyPressed (const juce::KeyPress& key)
{
    // These calls only add or remove the partner character and do not consume the key; the typed
    // character, or the Backspace, is still carried out by the base editor at the end of this
    // method.
    handleBracketPair (key, '(', ')');
    handleBracketPair (key, '[', ']');
    handleBracketPair (key, '"', '"');

    // An open popup sees the key before the holder and the shortcuts, so it can use keys that
    // would otherwise edit the text.
    if (auto* popup = getAutocompletePopup())
        if (popup->handleEditorKeyPress (key))
            return true;

    if (auto* h = holder.get())
        if (h->handleKeyPress (key, this))
            return true;

    const auto mods = key.getModifiers();
    const auto plain = withoutModifiers (mods);
    const auto code = key.getKeyCode();
    const auto hasSelection = ! getHighlightedRegion().isEmpty();

    // Tab without a selection is not handled here and goes on to the base editor.
    if (code == juce::KeyPress::tabKey && hasSelection)
    {
        if (mods.isShiftDown())
        {
            unindentSelection();
            return true;
        }

        if (plain)
        {
            indentSelection();
            return true;
        }
    }

    // Without a selection the key goes on and types its ordinary character.
    if (code == '7' && mods.isShiftDown() && hasSelection)
    {
        toggleCommentsOfSelectedLines();
        return true;
    }

    // Does not return: the key still goes through the rest of the chain after the statement is
    // completed.
    if (code == juce::KeyPress::returnKey && mods.isShiftDown())
        completeStatement();

    if (isKey (key, 'd') && mods.isCtrlDown())
    {
        addNextOccurrence();
        return true;
    }

    if (code == juce::KeyPress::F8Key)
    {
        if (mods.isCtrlDown())
        {
            aliases.clear();
            return true;
        }

        if (hasSelection)
            return true;
    }

    if (code == juce::KeyPress::F4Key)
    {
        toggleLineComment();
        return true;
    }

    // The enclosing namespace goes along with the token, since a name used inside its own
    // namespace may be written without the prefix.
    if (code == juce::KeyPress::F12Key)
        if (auto* h = holder.get())
            h->jumpToDeclaration (getTokenAtCaret(), CodeTextAnalysis::findEnclosingNamespace (getCaretPos()));

    if (! (code == juce::KeyPress::escapeKey && plain))
        startTimer (keyTimerMs);

    // Cut and copy take the whole line only when nothing is selected; otherwise the base editor
    // handles them.
    if (isKey (key, 'x') && mods.isCtrlDown() && ! hasSelection)
        return copyOrCutLine (true);

    if (isKey (key, 'c') && mods.isCtrlDown() && ! hasSelection)
        return copyOrCutLine (false);

    if (code == juce::KeyPress::backspaceKey && plain && mirrorBackspace())
    {
        // The base editor deletes the master range's character; its
        // deletion must be that one character, or the ranges are off.
        const ScopedMirroring scope (linkedRangeGuard);
        // Taken after mirrorBackspace has already deleted the copies, so exactly one more
        // character, the master's, should go.
        const auto expected = getDocument().getNumCharacters() - 1;
        const auto result = juce::CodeEditorComponent::keyPressed (key);

        if (getDocument().getNumCharacters() != expected)
        {
            linkedRanges.clear();
            repaint();
        }

        return result;
    }

    return juce::CodeEditorComponent::keyPressed (key);
}

// Keeps a pair complete around the key that is about to be typed. In a balanced text, '(' before a
// line break first puts ')' after the caret; the count is then odd, so the second insertion is
// skipped, and the base editor adds the '('. Elsewhere on a line, an even count of both characters
// is what allows the partner.
void JavascriptCodeEditor::handleBracketPair (const juce::KeyPress& key, juce::juce_wchar open, juce::juce_wchar close)
{
    const auto c = key.getTextCharacter();
    auto& document = getDocument();

    // Keys such as the arrows carry no text character, hence the test for 0.
    if (c != 0 && c == open)
    {
        if (isLineBreak (getCaretPos().getCharacter()))
        {
            insertTextAtCaret (juce::String::charToString (close));
            moveCaretLeft (false, false);
        }

        if (countCharacters (document.getAllContent(), open, close) % 2 == 0)
        {
            insertTextAtCaret (juce::String::charToString (close));
            moveCaretLeft (false, false);
        }
    }
    else if (c != 0 && c == close)
    {
        const auto caret = getCaretPos();

        // The existing closing character is removed and the base editor types the new one in its
        // place, so the caret appears to step over it.
        if (caret.getCharacter() == close)
            document.deleteSection (caret, caret.movedBy (1));
    }

    // Backspace between "(" and ")" removes the closing one here; the base editor then removes the
    // opening one. With a selection the base editor deletes just that.
    if (key.getKeyCode() == juce::KeyPress::backspaceKey && getHighlightedRegion().isEmpty())
    {
        const auto caret = getCaretPos();

        if (caret.getPosition() > 0 && caret.movedBy (-1).getCharacter() == open && caret.getCharacter() == close)
            document.deleteSection (caret, caret.movedBy (1));
    }
}

// Deletes the matching character in each copy and leaves the ranges as they will be once the base
// editor has deleted the master's own character. A true result therefore obliges the caller to let
// that deletion follow, inside a mirroring scope.
bool JavascriptCodeEditor::mirrorBackspace()
{
    // Only a deletion inside the master range is mirrored: at its start
    // Backspace takes the character before the range, and the ranges would
    // lose their first characters (the ranges are emptied by the change).
    if (! isCaretInMasterRange() || ! getHighlightedRegion().isEmpty())
        return false;

    const auto master = linkedRanges.getFirst();
    const auto offset = getCaretPos().getPosition() - master.getStart();

    if (offset < 1)
        return false;

    // The base editor's Backspace at the end of a line takes the blanks back
    // to the previous tab stop at once: one character mirrored would leave
    // the ranges holding different texts. That deletion is not mirrored.
    if (backspaceTakesSeveralCharacters())
    {
        linkedRanges.clear();
        repaint();
        return false;
    }

    const ScopedMirroring scope (linkedRangeGuard);
    const auto newLength = juce::jmax (0, master.getLength() - 1);
    auto& document = getDocument();

    // The ranges ascend, so range k loses k characters before it, counting the master's, which is
    // still to be deleted. With (10, 13), (20, 23), (30, 33) and offset 2, the ranges become (10,
    // 12), (19, 21), (28, 30).
    for (int k = 0; k < linkedRanges.size(); ++k)
    {
        const auto oldStart = linkedRanges.getReference (k).getStart();
        const auto start = oldStart - k;
        linkedRanges.set (k, { start, start + newLength });

        if (k >= 1)
        {
            // The character before the caret's offset, less the copies already deleted. In the
            // same example the deletions are at 20 + 2 - 1 = 21 and, one copy later, at 30 + 2 - 2
            // = 30.
            const auto at = oldStart + offset - k;
            document.deleteSection (at, at + 1);
        }
    }

    repaint();
    return true;
}

// Predicts whether the base editor will jump back to a tab stop. It must follow the base editor's
// own rule, since mirrorBackspace relies on the answer. With tab size 4, a line of eight spaces
// gives true (four go at once), one of five gives false (only the fifth goes).
bool JavascriptCodeEditor::backspaceTakesSeveralCharacters() const
{
    const auto caret = getCaretPos();
    const auto text = caret.getLineText().removeCharacters ("\r\n");
    const auto index = caret.getIndexInLine();

    // The jump happens only with the caret at the end of a line that is not empty.
    if (text.isEmpty() || text.length() != index)
        return false;

    // The base editor's columns: a tab goes on to the next tab stop.
    const auto tabSize = juce::jmax (1, getTabSize());
    const auto advance = [tabSize] (int column, juce::juce_wchar c) { return c == '\t' ? column + tabSize - column % tabSize : column + 1; };

    auto column = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        column = advance (column, p.getAndAdvance());

    // The index of the character that ends past the previous tab stop.
    const auto tabColumn = (column - 1) - ((column - 1) % tabSize);
    auto tabIndex = 0;
    auto columnAfter = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++tabIndex)
    {
        columnAfter = advance (columnAfter, p.getAndAdvance());

        if (columnAfter > tabColumn)
            break;
    }

    // More than one character must lie after that stop, and all of them must be blank. For "ab c"
    // the stop is column 0, but the text after it is not blank, so a single character goes.
    return tabIndex < index - 1 && text.substring (tabIndex, index).trim().isEmpty();
}

// The first call turns the selection into the master range; each later call adds the next match
// after the last range. In "gain = gain" with the first word selected this gives (0, 4), then (7,
// 11). The search goes forward only and does not wrap, which keeps the ranges in ascending order,
// as the mirroring arithmetic needs.
void JavascriptCodeEditor::addNextOccurrence()
{
    // Backspace can shrink the ranges to nothing; such ranges hold no text to search for, and
    // dropping them lets a new selection start over.
    linkedRanges.removeIf ([] (const juce::Range<int>& r) { return r.isEmpty(); });

    const auto selection = getHighlightedRegion();

    if (! selection.isEmpty() && linkedRanges.isEmpty())
    {
        linkedRanges.add (selection);
        // Clears the selection but leaves the caret inside the master range; mirroring needs both.
        moveCaretTo ({ getDocument(), selection.getStart() }, false);
        repaint();
        return;
    }

    if (! linkedRanges.isEmpty())
    {
        const auto last = linkedRanges.getLast();
        const auto text = getTextInRange (last);

        if (text.isNotEmpty())
        {
            // Searching from the end of the last range keeps matches from overlapping it.
            const auto found = getDocument().getAllContent().indexOf (last.getEnd(), text);

            if (found >= 0)
            {
                const juce::Range<int> next (found, found + linkedRanges.getFirst().getLength());

                if (! linkedRanges.contains (next))
                    linkedRanges.add (next);
            }
        }
    }

    repaint();
}

// Selects from the line's start to the line below and puts that on the clipboard. Copying leaves
// the text unchanged, so the remembered position can be restored as it is; cutting has to work out
// a new one.
bool JavascriptCodeEditor::copyOrCutLine (bool cut)
{
    const auto remembered = getCaretPos();
    const auto indexInLine = remembered.getIndexInLine();

    moveCaretToLineStart (false);
    moveCaretDown (true);

    if (! cut)
    {
        copyToClipboard();
        moveCaretTo (remembered, false);
        return true;
    }

    cutToClipboard();

    const auto caret = getCaretPos();
    const auto moved = caret.movedBy (indexInLine);

    // Keeps the caret at a similar column in the line that moved up. When that line is too short,
    // stepping forward would cross its line break, so the caret goes to its end instead.
    if (moved.getLineNumber() == caret.getLineNumber())
        moveCaretTo (moved, false);
    else
        moveCaretToEndOfLine (false);

    return true;
}

// The first selected line decides for the whole block: if it does not start with "//", each line
// gets one, otherwise each loses its leading slashes. Lines "//a" and "b" therefore become "a" and
// "b". Only a marker in column 0 is recognised.
void JavascriptCodeEditor::toggleCommentsOfSelectedLines()
{
    auto& document = getDocument();
    const auto selection = getHighlightedRegion();
    const auto firstLine = juce::CodeDocument::Position (document, selection.getStart()).getLineNumber();
    const auto lastLine = juce::CodeDocument::Position (document, selection.getEnd()).getLineNumber();

    juce::StringArray lines;
    lines.addLines (document.getAllContent());

    const auto comment = ! lines[firstLine].startsWith ("//");

    for (int i = firstLine; i <= lastLine && i < lines.size(); ++i)
        lines.set (i, comment ? "//" + lines[i] : lines[i].trimCharactersAtStart ("/"));

    // The transactions on both sides make the whole change a single undo step.
    document.newTransaction();
    document.replaceAllContent (lines.joinIntoString (document.getNewLineCharacters()));
    document.newTransaction();

    // The oversized index is limited to the line's length, so the selection reaches the end of the
    // last line.
    selectRegion ({ document, firstLine, 0 }, { document, lastLine, std::numeric_limits<int>::max() });
}

void JavascriptCodeEditor::toggleLineComment()
{
    juce::CodeDocument::Position remembered (getCaretPos());
    // A maintained position moves with the edits before it, so the caret returns to the same
    // character although "//" was added or removed.
    remembered.setPositionMaintained (true);

    moveCaretToLineStart (false);

    const auto caret = getCaretPos();
    const auto after = caret.movedBy (2);

    if (getDocument().getTextBetween (caret, after) == "//")
        getDocument().deleteSection (caret, after);
    else
        insertTextAtCaret ("//");

    moveCaretTo (remembered, false);
}

void JavascriptCodeEditor::completeStatement()
{
    juce::String opener, newLine;
    // Asked for while the caret is still on the statement's line, so only the lines above it
    // decide; after the line break the statement's own line would count too.
    CodeTextAnalysis::findBlockIndentation (getCaretPos(), getIndentUnit(), opener, newLine);

    moveCaretToEndOfLine (false);
    insertTextAtCaret (";" + getDocument().getNewLineCharacters() + newLine);
}

// The base editor calls this for Return. It breaks the line first, so that the line just left is
// among those findBlockIndentation looks at, then replaces the blanks after the caret with the
// block's indentation and finally adds a tab or a closing brace where the line above calls for it.
void JavascriptCodeEditor::handleReturnKey()
{
    auto& document = getDocument();

    // The blanks after the caret are deleted below, a change the linked
    // ranges do not mirror: a Return before blanks is made in one place only,
    // never half mirrored.
    if (! linkedRanges.isEmpty() && isCaretInMasterRange() && getHighlightedRegion().isEmpty())
    {
        const auto next = getCaretPos().getCharacter();

        if (next != 0 && ! isLineBreak (next) && CodeTextAnalysis::isBlankCharacter (next))
        {
            linkedRanges.clear();
            repaint();
        }
    }

    insertTextAtCaret (document.getNewLineCharacters());

    // The opener's indentation stays empty when no enclosing block is found.
    juce::String opener, newLine;
    CodeTextAnalysis::findBlockIndentation (getCaretPos(), getIndentUnit(), opener, newLine);

    // The blanks that followed the caret go; the new line takes the
    // block's indentation instead.
    const auto caret = getCaretPos();
    const auto rest = caret.getLineText().substring (caret.getIndexInLine());
    auto blanks = 0;
    auto p = rest.getCharPointer();

    for (; ! p.isEmpty() && *p != '\r' && *p != '\n' && CodeTextAnalysis::isBlankCharacter (*p); ++p)
        ++blanks;

    // The caret stands at the start of the deleted blanks, so it keeps its place.
    if (blanks > 0)
        document.deleteSection (caret.getPosition(), caret.getPosition() + blanks);

    // A '}' that comes down to the new line belongs to the block's opener and takes its
    // indentation, not that of the block's contents.
    const auto closes = ! p.isEmpty() && *p == '}';
    insertTextAtCaret (closes ? opener : newLine);

    const auto lineAbove = getCaretPos().getLineNumber() - 1;
    const auto above = lineAbove >= 0 ? document.getLine (lineAbove).trim() : juce::String();

    // A header without a brace, such as "if (x)", indents the one statement that follows by a
    // further tab.
    for (const auto* start : { "if ", "if(", "for ", "for(", "while(", "while " })
    {
        if (above.startsWith (start) && above.endsWithChar (')'))
        {
            insertTabAtCaret();
            break;
        }
    }

    if (above.endsWithChar ('{'))
    {
        const auto text = document.getAllContent();

        // The closing brace is added only when the whole text has exactly one '{' too many;
        // strings and comments count as well. Return after a lone "{" gives the opener, an
        // indented line with the caret, and "}" below it.
        if (countCharacters (text, '{', 0) == countCharacters (text, '}', 0) + 1)
        {
            // The brace goes in behind this offset, so the offset still marks the indented line
            // afterwards.
            const auto remembered = getCaretPos().getPosition();
            insertTextAtCaret ("\n" + opener + "}");
            moveCaretTo ({ document, remembered }, false);
        }
    }

    resized();
}

// Does one thing per press: linked ranges are dropped first, and only without them does Escape
// open the autocomplete popup or close the one that is open.
void JavascriptCodeEditor::handleEscapeKey()
{
    if (! linkedRanges.isEmpty())
    {
        linkedRanges.clear();
        repaint();
    }
    else if (currentPopup == nullptr)
    {
        showAutocomplete();
    }
    else
    {
        closeAutocomplete ({});
    }
}

// Text from typing, pasting and dropping passes through here, so that it can be indented and
// mirrored. With a selection, or the caret outside the master range, it goes straight to the base
// editor.
void JavascriptCodeEditor::insertTextAtCaret (const juce::String& text)
{
    auto& document = getDocument();
    const auto hasSelection = ! getHighlightedRegion().isEmpty();

    // A brace typed on a blank line takes its block's indentation.
    if (! hasSelection && (text == "{" || text == "}") && getCaretPos().getLineNumber() > 0
        && getCaretPos().getLineText().removeCharacters (" \t\r\n\v\f").isEmpty())
    {
        // Selects the blanks before the caret, so the next insertion replaces them. If no
        // enclosing block is found, the brace itself replaces them and stands in column 0.
        moveCaretTo ({ document, getCaretPos().getLineNumber(), 0 }, true);

        juce::String opener, newLine;

        if (CodeTextAnalysis::findBlockIndentation (getCaretPos(), getIndentUnit(), opener, newLine))
        {
            // This calls the method again, but the indentation is blank and not a brace, so it
            // does not come back to this branch. With an opener indented by one tab, '}' ends up
            // after one tab and '{' after two.
            insertTextAtCaret (opener);

            if (text == "{")
                insertTabAtCaret();
        }
    }

    if (! linkedRanges.isEmpty() && getHighlightedRegion().isEmpty() && isCaretInMasterRange())
    {
        // The copy goes to the same offset in every other range; each range
        // moves by the copies inserted before it and grows by the text.
        const ScopedMirroring scope (linkedRangeGuard);
        const auto length = text.length();
        const auto master = linkedRanges.getFirst();
        const auto offset = getCaretPos().getPosition() - master.getStart();
        const auto newLength = master.getLength() + length;

        // With (10, 13), (20, 23), (30, 33), offset 1 and two characters, the ranges become (10,
        // 15), (22, 27), (34, 39), and the copies go in at 21 and 33. The factor k - 1 is there
        // because the master's own text is not in yet.
        for (int k = 0; k < linkedRanges.size(); ++k)
        {
            const auto oldStart = linkedRanges.getReference (k).getStart();
            const auto start = oldStart + k * length;
            linkedRanges.set (k, { start, start + newLength });

            if (k >= 1)
                document.insertText (oldStart + (k - 1) * length + offset, text);
        }

        repaint();
        // The master comes last: the copies all lie behind the caret, so inserting them does not
        // move it.
        juce::CodeEditorComponent::insertTextAtCaret (text);
        return;
    }

    juce::CodeEditorComponent::insertTextAtCaret (text);
}

// The text goes through insertTextAtCaret, so it replaces the selection or is mirrored into the
// linked ranges, as one undo step. An empty clipboard changes nothing.
bool JavascriptCodeEditor::pasteFromClipboard()
{
    getDocument().newTransaction();
    const auto clip = juce::SystemClipboard::getTextFromClipboard();

    if (clip.isNotEmpty())
        insertTextAtCaret (clip);

    getDocument().newTransaction();
    return true;
}

//==============================================================================
JavascriptCodeEditor::AutoCompletePopup* JavascriptCodeEditor::getAutocompletePopup() const noexcept
{
    // Null when no popup is open and also when the open one is of another kind; handleEscapeKey
    // tests currentPopup itself, so it closes either.
    return dynamic_cast<AutoCompletePopup*> (currentPopup.get());
}

juce::Component* JavascriptCodeEditor::findPopupParent()
{
    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (dynamic_cast<TopLevelWindowWithOptionalOpenGL*> (p) != nullptr)
            return p;

    // Without such a window the popup still shows (and takes keys) in the
    // editor's own top-level component.
    return getTopLevelComponent();
}

// Opens the popup for the expression at the caret and places it at the start of that expression,
// so it does not shift with the caret's place inside it.
void JavascriptCodeEditor::showAutocomplete()
{
    const auto range = getTokenRangeAtCaret();
    const auto token = getTextInRange (range);

    setCurrentPopup (std::make_unique<AutoCompletePopup> ((int) getFont().getHeight(), this, holder.get(), token));
    auto* popup = getAutocompletePopup();

    // Nothing matched the token, so the popup is destroyed before it is ever shown.
    if (popup->getNumVisibleRows() == 0)
    {
        closeCurrentPopup();
        return;
    }

    auto* parent = findPopupParent();
    popup->setVisible (true);
    parent->addChildComponent (popup);

    // The caret rectangle at the expression's start, in the window.
    const auto caretArea = parent->getLocalArea (this, getCharacterBounds ({ getDocument(), range.getStart() }));
    // Below the caret's line if there is room, otherwise above. In a window 600 high with a popup
    // of 200, a caret area from 300 to 320 puts it at 320; one starting at 450 puts it at 250. It
    // never starts above the window's top.
    const auto y = parent->getHeight() - popup->getHeight() >= caretArea.getY()
                     ? caretArea.getBottom()
                     : juce::jmax (0, caretArea.getY() - popup->getHeight());

    popup->setTopLeftPosition (caretArea.getX(), y);
}

// An empty text only closes the popup; any other text replaces the expression at the caret.
void JavascriptCodeEditor::closeAutocomplete (const juce::String& text)
{
    if (auto* popup = currentPopup.get())
    {
        // The fade runs on a proxy image of the popup, so the popup itself can be destroyed right
        // away below.
        if (popup->isShowing())
            juce::Desktop::getInstance().getAnimator().animateComponent (popup, popup->getBounds(), 0.0f, 200, true, 1.0, 1.0);

        popup->setVisible (false);
    }

    closeCurrentPopup();

    if (text.isEmpty())
        return;

    auto& document = getDocument();
    const auto range = getTokenRangeAtCaret();
    const auto namespaceName = CodeTextAnalysis::findEnclosingNamespace (getCaretPos());
    auto code = text;

    // Inside the namespace the prefix is not needed: in "Tools", the entry "Tools.add" is inserted
    // as "add".
    if (namespaceName.isNotEmpty() && code.startsWith (namespaceName))
        code = code.replace (namespaceName + ".", "");

    document.newTransaction();
    // Inserting behind the old expression first leaves its offsets valid for the deletion that
    // follows; both form one undo step.
    document.insertText (range.getEnd(), code);
    document.deleteSection (range.getStart(), range.getEnd());
    document.newTransaction();

    const auto selection = CodeTextAnalysis::getInsertionSelection (getCaretPos());

    // Three outcomes: arguments are selected, so typing replaces them; an empty range past 0 is a
    // place for the caret; (0, 0) leaves the caret where the insertion put it.
    if (! selection.isEmpty())
        setHighlightedRegion (selection);
    else if (selection.getStart() != 0)
        moveCaretTo ({ document, selection.getStart() }, false);
}

void JavascriptCodeEditor::focusGained (FocusChangeType cause)
{
    juce::CodeEditorComponent::focusGained (cause);

    if (auto* h = holder.get())
        h->setActiveEditor (this, getCaretPos());
}

void JavascriptCodeEditor::focusLost (FocusChangeType cause)
{
    juce::CodeEditorComponent::focusLost (cause);

    // Losing the focus also names this editor as the active one, with the caret position it was
    // left at.
    if (auto* h = holder.get())
        h->setActiveEditor (this, getCaretPos());
}

void JavascriptCodeEditor::timerCallback()
{
    stopTimer();
}

//==============================================================================
void JavascriptCodeEditor::setCurrentPopup (std::unique_ptr<juce::Component> popup)
{
    // The old popup is destroyed before the new one is stored, so at most one is held at a time;
    // the editor owns it from here on.
    closeCurrentPopup();
    currentPopup = std::move (popup);
}

void JavascriptCodeEditor::closeCurrentPopup()
{
    // The pointer is cleared before the popup goes, so that nothing the
    // popup's destruction calls finds it.
    auto popup = std::move (currentPopup);
    popup.reset();
}

MarkdownLink JavascriptCodeEditor::getLink() const
{
    if (auto* popup = getAutocompletePopup())
        return popup->getLink();

    return {};
}

//==============================================================================
bool JavascriptCodeEditor::isInterestedInDragSource (const SourceDetails& details)
{
    // A drag is accepted when it brings two values: the text to insert and the name of the JSON
    // block it belongs to.
    return details.description.isArray() && details.description.size() == 2;
}

// Chooses how the drop will work. If the named block exists it is selected and the drop replaces
// it (mode 1); otherwise, or without a name, the caret follows the mouse and the drop inserts
// there (mode 2).
void JavascriptCodeEditor::itemDragEnter (const SourceDetails& details)
{
    const auto name = details.description[1].toString();
    const auto range = name.isEmpty() ? juce::Range<int>() : CodeTextAnalysis::findJsonBlockRange (getDocument(), name);

    if (! range.isEmpty())
    {
        setHighlightedRegion (range);
        dragMode = 1;
    }
    else
    {
        dragMode = 2;
    }

    repaint();
}

void JavascriptCodeEditor::itemDragMove (const SourceDetails& details)
{
    // In mode 1 the caret must not move, because that would clear the selected block.
    if (dragMode != 2)
        return;

    moveCaretTo (getPositionAt (details.localPosition.x, details.localPosition.y), false);
    repaint();
}

void JavascriptCodeEditor::itemDropped (const SourceDetails& details)
{
    if (dragMode == 2)
        moveCaretTo (getPositionAt (details.localPosition.x, details.localPosition.y), false);

    // Replaces the block that itemDragEnter selected, or inserts at the caret just placed.
    insertTextAtCaret (details.description[0].toString());
}

//==============================================================================
void JavascriptCodeEditor::copyAction()
{
    juce::SystemClipboard::copyTextToClipboard (getTextInRange (getHighlightedRegion()));
}

// Writes to the document directly, unlike pasteFromClipboard, so a paste from here is not mirrored
// and linked ranges are dropped by the listener.
void JavascriptCodeEditor::pasteAction()
{
    const auto text = juce::SystemClipboard::getTextFromClipboard();
    const auto selection = getHighlightedRegion();
    auto& document = getDocument();

    // One undo step: the text goes in behind the selection, then the
    // selection goes.
    document.newTransaction();
    document.insertText (selection.getEnd(), text);
    document.deleteSection (selection.getStart(), selection.getEnd());
    document.newTransaction();
}

void JavascriptCodeEditor::changeListenerCallback (SafeChangeBroadcaster*)
{
    updateFont();
}

// The size comes from the holder; without one the font stays as it is.
void JavascriptCodeEditor::updateFont()
{
    // The code font keeps the name "Consolas" and draws with the installed
    // monospace's glyphs: a font asked for by that name alone falls back to a
    // proportional face where none is installed, and the columns the base
    // editor and the linked ranges place by character width drift apart.
    if (auto* h = holder.get())
        setFont (getCodeFont ((float) h->getCodeFontSize()));
}

} // namespace vantor
