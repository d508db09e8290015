#pragma once

// JavascriptCodeEditor: the text editor of one script snippet (a callback or
// a script file of a script module), a juce::CodeEditorComponent on the
// snippet's document that adds, through the holder of the scripts (an
// ApiProviderBase::Holder such as the script module):
// - hover information: 700 ms after the mouse came to rest on an expression
//   the provider's hover text for it shows in a box below the row, asked
//   again every 300 ms while the mouse stays; moving onto another expression
//   removes it at once;
// - the holder's hooks: its overlay painting, gutter clicks (x < 35), menu
//   items and actions (asked first), the active editor (told on focus
//   changes, marked by a small green square) and the code font size (read
//   on every font broadcast; the font is the code font "Consolas" of
//   ui/infrastructure/InterfaceFonts.h, monospaced on every system);
// - linked ranges, drawn on the first line of each;
// - code bookmarks: every line that begins with "//!" (blanks before it
//   allowed) is an item of the context menu, below the "Code Bookmarks"
//   header, named after the line without the characters "/!=-_";
// - JSON blocks ("// [JSON name]" ... "// [/JSON name]", see
//   CodeTextAnalysis.h): a drag whose description is [text, name] selects
//   the block of that name, which the drop then replaces by the text; a
//   name without a block lets the caret follow the drag and the drop
//   inserts there;
// - the copy/paste-target protocol (copy and paste through the system
//   clipboard) and a documentation link.
// The context menu goes through the platform dialog seam
// (platform/dialogs/DialogSeam.h).
//
// Keyboard editing (keyPressed, in this order): the pairing of (), [] and
// "" for every key; an open autocomplete popup; the holder's key hook
// (true ends the handling); then the key table:
// - Tab / Shift+Tab with a selection indent / unindent its lines;
// - Shift with the digit-7 key over a selection toggles "//" at the start
//   of the selected lines (one undo step);
// - Shift+Return completes the statement (";" and a new line at the
//   block's indentation);
// - Ctrl+D links the selection, then its next occurrences (linked ranges);
// - Ctrl+F8 empties the aliases; F8 with a selection does nothing;
// - F4 toggles "//" at the start of the caret's line;
// - F12 asks the holder to jump to the declaration of the expression;
// - Ctrl+C / Ctrl+X without a selection copy / cut the caret's line;
// - Return indents from the enclosing block (and closes a just-opened
//   brace), "{" and "}" typed on a blank line align with their block;
// - Escape empties the linked ranges, else opens the autocomplete popup
//   (AutoCompletePopup.h) for the expression at the caret, or closes it.
// Typing and Backspace inside the first linked range are mirrored into the
// others; any other change of the document (an edit elsewhere, a paste
// through pasteAction, an undo, a Backspace that takes the blanks back to a
// tab stop, a Return before blanks) empties the linked ranges first, so that
// they never stand on the wrong characters nor hold different texts.
//
// The plug-in never creates this editor; the script editing interface does.
//
// Threads: the message thread only (mouse, keys, timers, paint, drag and
// drop, change messages); no lock is taken.

#include "editor/code/CodeTextAnalysis.h"
#include "scripting/engine/debug/ApiProviderBase.h"
#include "ui/infrastructure/TopLevelWindowWithKeyMappings.h"
#include "ui/infrastructure/messaging/SafeChangeBroadcaster.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <utility>

namespace vantor
{

class TopLevelWindowWithOptionalOpenGL;

class JavascriptCodeEditor : public juce::CodeEditorComponent,
                             public juce::SettableTooltipClient,
                             public juce::Timer,
                             public juce::DragAndDropTarget,
                             public CopyPasteTarget,
                             public SafeChangeListener,
                             public ApiProviderBase::ApiComponentBase,
                             public ComponentWithDocumentation
{
public:
    class AutoCompletePopup;

    struct CodeBookmark
    {
        juce::String name;
        int line = 0; // zero-based
    };

    // The context-menu id of the first bookmark (the others follow); above
    // the base editor's command ids.
    static constexpr int firstBookmarkId = 0x40000;

    // Milliseconds of rest before the hover text is asked for, and between
    // refreshes while it shows.
    static constexpr int hoverDelayMs = 700;
    static constexpr int hoverRefreshMs = 300;

    // The holder may be null (no hover, no hooks). The editor becomes one of
    // the holder's repaint targets and, when a font broadcaster is given,
    // takes "Consolas" at the holder's code font size on each of its
    // messages (and once now).
    JavascriptCodeEditor (juce::CodeDocument& document, juce::CodeTokeniser* tokeniser, ApiProviderBase::Holder* holder,
                          const juce::Identifier& snippetId = {}, SafeChangeBroadcaster* fontBroadcaster = nullptr);
    ~JavascriptCodeEditor() override;

    const juce::Identifier& getSnippetId() const noexcept { return snippetId; }

    //==========================================================================
    // The expression at the caret and its character range.
    juce::String getTokenAtCaret() const;
    juce::Range<int> getTokenRangeAtCaret() const;

    // The type name registered for the part of the expression before its
    // last '.', or empty (also for an expression without '.').
    juce::String getAliasType (const juce::String& expression) const;

    juce::Array<std::pair<juce::String, juce::String>>& getAliases() noexcept { return aliases; }

    // Ranges that are edited together (the first is the master range).
    juce::Array<juce::Range<int>>& getLinkedRanges() noexcept { return linkedRanges; }

    // Highlights the JSON block of that name; false (nothing changed) when
    // the document has none.
    bool selectJsonBlock (const juce::String& blockName);

    // The bookmarks as the context menu last built them.
    const juce::Array<CodeBookmark>& getBookmarks() const noexcept { return bookmarks; }

    // The bookmarks of a text, in line order.
    static juce::Array<CodeBookmark> findBookmarks (const juce::String& text);

    //==========================================================================
    // The hover state: the text shown (empty: no box), where the box is
    // anchored, and the box itself (empty without a text).
    const juce::String& getHoverText() const noexcept { return hoverText; }
    juce::Point<int> getHoverPosition() const noexcept { return hoverPosition; }
    juce::Rectangle<float> getHoverBoxBounds() const;

    // The font of the hover box.
    static juce::Font getHoverFont();

    int getDragMode() const noexcept { return dragMode; }

    //==========================================================================
    // The open autocomplete popup (null when none); the keyboard editing
    // opens and closes it. It goes before the rest of the editor.
    juce::Component* getCurrentPopup() const noexcept { return currentPopup.get(); }
    void setCurrentPopup (std::unique_ptr<juce::Component> popup);
    void closeCurrentPopup();

    // The open popup when it is an autocomplete popup, else null.
    AutoCompletePopup* getAutocompletePopup() const noexcept;

    // Opens the popup for the expression at the caret: nothing opens (and
    // the pointer stays null) when it finds no rows. It goes into the
    // nearest TopLevelWindowWithOptionalOpenGL above the editor, else into
    // the editor's top-level component, below the expression's start (above
    // it when the window is too low).
    void showAutocomplete();

    // Closes the popup (faded out over 200 ms when it shows) and, for a
    // non-empty text, puts the text in place of the expression at the caret
    // (without the prefix of the namespace around the caret), then selects
    // its argument list. The popup may call this from its own key handling:
    // it is deleted here.
    void closeAutocomplete (const juce::String& text);

    // The pairing rule of one pair of characters for a key (see keyPressed).
    void handleBracketPair (const juce::KeyPress& key, juce::juce_wchar open, juce::juce_wchar close);

    // Ctrl+D: the selection becomes the first linked range, then each call
    // adds the next occurrence of the last range's text.
    void addNextOccurrence();

    // The text one indentation step inserts: the tab size in spaces, or a
    // tab character.
    juce::String getIndentUnit() const;

    // The milliseconds the editor's own timer is restarted with by a key.
    static constexpr int keyTimerMs = 800;

    //==========================================================================
    // CodeEditorComponent
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void handleReturnKey() override;
    void handleEscapeKey() override;
    void addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* e) override;
    void performPopupMenuAction (int menuItemId) override;
    void insertTextAtCaret (const juce::String& text) override;

    // The base editor's paste, through insertTextAtCaret (so that a paste
    // into the first linked range is mirrored).
    bool pasteFromClipboard() override;

    // Timer: the editor's own timer only stops itself.
    void timerCallback() override;

    // DragAndDropTarget
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    // CopyPasteTarget
    juce::String getObjectTypeName() override { return "Script Editor"; }
    void copyAction() override;
    void pasteAction() override;

    // SafeChangeListener: every broadcaster means a font change.
    void changeListenerCallback (SafeChangeBroadcaster* b) override;

    // ComponentWithDocumentation: empty while no popup shows a link.
    MarkdownLink getLink() const override;

private:
    class HoverTimer : public juce::Timer
    {
    public:
        explicit HoverTimer (JavascriptCodeEditor& e) : editor (e) {}
        ~HoverTimer() override { stopTimer(); }

        void timerCallback() override;

        juce::Point<int> mousePosition;

    private:
        JavascriptCodeEditor& editor;
    };

    // Empties the linked ranges on every change of the document that the
    // mirroring did not make.
    class LinkedRangeGuard : public juce::CodeDocument::Listener
    {
    public:
        explicit LinkedRangeGuard (JavascriptCodeEditor& e);
        ~LinkedRangeGuard() override;

        void codeDocumentTextInserted (const juce::String& newText, int insertIndex) override;
        void codeDocumentTextDeleted (int startIndex, int endIndex) override;

        int mirroring = 0; // above 0 while the mirroring changes the document

    private:
        void changed();

        JavascriptCodeEditor& editor;
    };

    struct ScopedMirroring
    {
        explicit ScopedMirroring (LinkedRangeGuard& g) : guard (g) { ++guard.mirroring; }
        ~ScopedMirroring() { --guard.mirroring; }
        LinkedRangeGuard& guard;
    };

    // The base editor's start-of-line movement: the line's first non-blank
    // character, column 0 from within the leading blanks or on a blank line.
    void moveCaretToLineStart (bool selecting);

    bool isCaretInMasterRange() const;
    bool mirrorBackspace();
    bool backspaceTakesSeveralCharacters() const;
    void toggleCommentsOfSelectedLines();
    void toggleLineComment();
    void completeStatement();
    bool copyOrCutLine (bool cut);
    juce::Component* findPopupParent();

    void updateHover();
    void showContextMenu (const juce::MouseEvent& e);
    void updateFont();

    HoverTimer hoverTimer { *this };
    juce::String hoveredToken;
    juce::String hoverText;
    juce::Point<int> hoverPosition;
    juce::Array<std::pair<juce::String, juce::String>> aliases;
    juce::Array<juce::Range<int>> linkedRanges;
    std::unique_ptr<juce::Component> currentPopup;
    juce::Identifier snippetId;
    juce::LookAndFeel_V3 menuLookAndFeel;
    int dragMode = 0;
    juce::Array<CodeBookmark> bookmarks;
    juce::WeakReference<SafeChangeBroadcaster> fontBroadcaster;
    LinkedRangeGuard linkedRangeGuard { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JavascriptCodeEditor)
};

} // namespace vantor
