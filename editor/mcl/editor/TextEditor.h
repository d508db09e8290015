#pragma once

// TextEditor: the multi-caret source code editor component over one
// TextDocument (and its juce::CodeDocument).
//
// Every text change of the editor goes through `insert`: each selection, in
// index order, is replaced by the text through its own transaction
// (Transaction.h), performed at once; its callback puts that selection at
// the result (a caret after the new text). The code document's undo manager
// records the edits; the editor's own timer (400 ms, started by the
// constructor) begins a new undo transaction on each tick, so that edits
// between two ticks undo as one step.
//
// The view: document pixels map to component pixels through
// (scale, 0, translation x, 0, scale, translation y). `scaleBy` zooms
// between 0.5 and 4 around the caret row (its baseline keeps its screen y);
// `setScaleFactor` takes any finite positive scale (anything else changes
// nothing). Translation x is the gutter's width plus the horizontal offset
// (an offset up to the gutter's width keeps the text in place); translation
// y stays within [min(height - scale x document height, 0), 0].
// `updateViewTransform` rebuilds the transform and gives it to every child
// layer, the scroll bars and the document's displayed line range; any view
// change closes the completion popup. Editors of one document follow each
// other: each publishes its visible rows, the others centre on them; an
// editor without a size publishes nothing, and one laid out for the first
// time centres on the rows the others show instead of moving them.
//
// Following changes: every edit of the code document lays out the changed
// rows again (fold ranges come again from the language manager when more
// than one row changed); every selection change rebuilds the highlight,
// restarts the caret blink, matches the bracket before the first caret and
// scrolls to the caret, unfolding what hides it. A large document (more
// than 2000 lines) shared by more than 10 counted listeners is refreshed
// only in the editors that show; `focusAndRefresh` catches up.
//
// Layout (`resized`): the vertical bar min(w, 14) px at the right, left of
// it the line-break strip min(r, 15) px while line breaks are on (the
// horizontal bar is hidden then), lines wrap at int(r - 16) - gutter width
// (divided by the scale), the search box at the bottom while open.
//
// Keys: `keyPressed` offers a key to `keyPressFunctions` first, closes an
// open search bar on a plain Escape (which the bar sends here), then offers
// the key to the named commands of the window's key map (the editor
// registers its own with default keys when it is added to such a window),
// then to its table;
// typing closes brackets and quotes when the counts over the whole
// document say the pair closes. The clipboard commands reach the system
// clipboard through `readClipboard` and `writeClipboard`.
//
// Painting: `paint` draws the background, the selection backgrounds (the
// highlight layer, in document coordinates), the text in the colour
// scheme's token colours (plain while token colouring is off or a rebuild
// runs), placeholders, bracket boxes, word highlights, compiler messages,
// inline values and the horizontal-scroll shadow; `paintOverChildren` the
// folded-line bands and the sticky lines. A large shared document that is
// hidden shows only "Editor is inactive. Click to activate".
//
// Settings: line breaks, the automatic completion popup and sticky lines
// are user settings, stored and written back by the frame the editor lives
// in (FullEditor.h); the context menu switches them through the frame, and
// outside a frame its three setting items change nothing.
//
// Threads: message thread only, except `rebuildStateChanged`, which the
// token collection calls from its rebuild thread: it stores an atomic flag
// and repaints on the message thread. The collection's listener is a member
// object of its own (tokenWatcher), not the editor: the rebuild thread
// never calls through the editor's own table of virtual functions, which a
// subclass's destruction rewrites. The destructor first removes it from
// the token collection, which waits for a call in flight.

#include "editor/mcl/document/TextDocument.h"
#include "editor/mcl/document/TooltipWithArea.h"
#include "editor/mcl/editor/Autocomplete.h"
#include "editor/mcl/editor/ClosingCharacters.h"
#include "editor/mcl/editor/EditorOverlays.h"
#include "editor/mcl/editor/GutterComponent.h"
#include "editor/mcl/editor/LineBreakDisplay.h"
#include "editor/mcl/editor/SearchBoxComponent.h"
#include "editor/mcl/tokens/LanguageManager.h"
#include "editor/mcl/tokens/SharedTokenCollections.h"
#include "editor/mcl/tokens/TokenCollection.h"
#include "scripting/engine/debug/ApiProviderBase.h"
#include "ui/views/viewports/ScrollbarFader.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace mcl
{

class TextEditor : public juce::Component,
                   public juce::CodeDocument::Listener,
                   public Selection::Listener,
                   public juce::ScrollBar::Listener,
                   public TooltipWithArea::Client,
                   public SearchBoxComponent::Listener,
                   public vantor::ComponentWithDocumentation,
                   public juce::Timer
{
public:
    using ParameterList = juce::ReferenceCountedArray<Autocomplete::ParameterSelection>;

    // A compiler message shown under its text: "Line 3, column 7: text" or
    // "Line 3(7): text" marks the dotted name containing column 7 of line 3
    // (the line from its indentation when the column is -1 or at or past
    // the line's last non-blank character). Line and column are read as
    // whole numbers clamped to the int range; a line past the document's
    // end marks its last line, a message without "Line " the document
    // start. The range is kept by maintained positions, so it follows
    // edits; `update` recomputes the geometry from them.
    struct ErrorMarker
    {
        // Warnings are drawn in yellow, every other kind in red.
        enum Kind
        {
            error = 0,
            warning = 1
        };

        ErrorMarker() = default;
        ErrorMarker (TextDocument& doc, const juce::String& message, int kind);

        // The underlines and the hover area from the current positions.
        void update();
        // A zig-zag under every underline, mapped through the transform.
        void draw (juce::Graphics& g, const juce::AffineTransform& transform, juce::Colour colour) const;
        // One segment: from its start, points every 2 pixels alternately 3
        // and 1 pixel above it, to its end; one pixel thick.
        static void drawZigZag (juce::Line<float> line, juce::Graphics& g, const juce::AffineTransform& transform,
                                juce::Colour colour);
        // The message while the position lies in the (mapped) area, placed
        // 5 pixels below it; else an empty Data.
        TooltipWithArea::Data getTooltip (const juce::AffineTransform& transform, juce::Point<float> position) const;
        Selection getSelection() const;

        bool wholeLine = false;
        TextDocument* document = nullptr;
        juce::CodeDocument::Position start;
        juce::CodeDocument::Position end;
        juce::Rectangle<float> area;
        juce::Array<juce::Line<float>> underlines;
        juce::String message;
        int kind = 0;
    };

    // The delay before the completion popup shows itself.
    class AutocompleteDelay : public juce::Timer
    {
    public:
        explicit AutocompleteDelay (TextEditor& e) : editor (e) {}

        // Started when the popup shows itself or is open: 30 ms with a
        // popup, 400 ms without. When it fires, the popup is updated once.
        void startAutocompleteDelay();
        void timerCallback() override;

    private:
        TextEditor& editor;
    };

    // An undoable change of the parameter selections (the placeholders of
    // an inserted snippet), performed through the code document's undo
    // manager. It holds the editor weakly: once the editor is gone it does
    // nothing and still succeeds, so the document's history stays.
    class Action : public juce::UndoableAction
    {
    public:
        Action (TextEditor& editor, const ParameterList& newList, Autocomplete::ParameterSelection::Ptr newCurrent);
        ~Action() override;

        bool perform() override;
        bool undo() override;

    private:
        juce::WeakReference<TextEditor> editor;
        ParameterList oldList, newList;
        Autocomplete::ParameterSelection::Ptr oldCurrent, newCurrent;
    };

    // The undo-grouping interval.
    static constexpr int undoGroupIntervalMs = 400;

    // tokens may be null (no completion tokens).
    explicit TextEditor (TextDocument& doc, TokenCollection::Ptr tokens = nullptr);
    ~TextEditor() override;

    //==========================================================================
    // Edits.

    // Replaces every selection with the text (one transaction each) and
    // scrolls to the caret. Always true.
    virtual bool insert (const juce::String& text);

    // As insert, but each selection's replacement is an undo step of its
    // own, none merged with the edits before or after it (the undo timer
    // groups nothing across it). Always true.
    bool insertAsSeparateUndoSteps (const juce::String& text);

    //==========================================================================
    // Keys (TextEditorKeys.cpp). Each step of the key table is its own
    // virtual function, so that an editor built on this one can take over a
    // step and still call the base for the rest.

    bool keyPressed (const juce::KeyPress& key) override;
    // Backspace (3, backwards) and Delete (2, forwards). Always true.
    virtual bool remove (int direction);
    // A copy of the last selection one row below (0) or above (1).
    virtual bool addCaretAtRow (int direction);
    // The next occurrence of the last selection's text, added as a
    // selection. Always true.
    virtual bool selectNextOccurrence();
    // Types the opening character, with its closing one when the counts
    // over the whole document say the pair closes (true then); a selection
    // is wrapped.
    virtual bool insertBracketPair (juce::juce_wchar open, juce::juce_wchar close);
    // Every selection replaced by the opening character, its own text and
    // the closing one (none when 0), one transaction each.
    void wrapEachSelection (juce::juce_wchar open, juce::juce_wchar close);
    // Steps over an equal character at the caret when the caret's line
    // does not need another one; else types it. Always true.
    virtual bool insertClosingCharacter (juce::juce_wchar ch);
    // Return (indent kept, "{" opens an indented line), shift+Return (";"
    // at the line end), command+Return (a braces block). Always true.
    virtual bool insertNewLine (int modifierFlags);
    // Tab over several lines or shift+Tab: every line of the first
    // selection gets a tab, or loses its first character when that is a
    // blank (' ' or '\t'; other lines stay as they are). Always true.
    virtual bool indentSelection (bool unindent);
    // The "comment_line" command: every selection's line gets "//" at its
    // first non-blank character, or loses it when all are commented; the
    // carets keep their places in the text. False (not handled, nothing
    // changed) without a language manager or when some selected lines are
    // commented and others not.
    virtual bool toggleLineComment();
    // The named commands registered with the window's key map, with their
    // default keys.
    static juce::Array<std::pair<juce::Identifier, juce::KeyPress>> getDefaultShortcuts();

    //==========================================================================
    // Commands (TextEditorCommands.cpp). Modifier flags: shift 1, command 2;
    // targets and directions as TextDocument's numbers.

    bool copy();
    bool cut();
    bool paste();
    bool moveCarets (int modifierFlags, int target, int direction);
    bool extendSelections (int target, int direction);
    bool expandSelections (int target);
    // Asks gotoFunction for the line of the expression at the selection's
    // tail (the first selection when that tail is (0, 0)) and jumps there;
    // false without a gotoFunction.
    bool gotoDeclaration (Selection s);
    // The leading spaces and tabs (the whole text when it holds nothing
    // else).
    static juce::String getLeadingWhitespace (const juce::String& text);

    // The system clipboard: read and write plain text. Both default to
    // juce::SystemClipboard; tests put their own in.
    std::function<juce::String()> readClipboard;
    std::function<void (const juce::String&)> writeClipboard;

    //==========================================================================
    // Painting (TextEditorPaint.cpp).

    void paintOverChildren (juce::Graphics& g) override;
    // The background and the text (plain or coloured by token type).
    void drawTextLayer (juce::Graphics& g);
    // The box of the character just before the selection's head, mapped.
    juce::Rectangle<float> getBracketBox (const Selection& s) const;

    // Compiler messages drawn under their text (the current error with a
    // band across the line). An empty message clears the error; a warning
    // is added whatever its message.
    void setError (const juce::String& message);
    void addWarning (const juce::String& message);
    void clearWarningsAndErrors();
    void setCurrentError (std::unique_ptr<ErrorMarker> error);
    void addWarning (std::unique_ptr<ErrorMarker> warning);
    void clearWarnings() { warnings.clear(); repaint(); }
    const juce::OwnedArray<ErrorMarker>& getWarnings() const noexcept { return warnings; }
    ErrorMarker* getCurrentError() const noexcept { return currentError.get(); }

    // The lines of the blocks enclosing the first row on screen, outermost
    // first (only the first two are drawn).
    void setStickyLines (const juce::Array<int>& lines);
    void clearWordHighlights();
    // The other occurrences of a word (a double click marks them).
    void setWordHighlights (const juce::Array<Selection>& highlights);
    const juce::Array<Selection>& getWordHighlights() const noexcept { return wordHighlights; }

    //==========================================================================
    // View.

    void updateViewTransform();
    void translateView (float dy);
    void scaleBy (float factor);
    void setScaleFactor (float newScale);
    void scrollToCaret();
    void setFirstLineOnScreen (int row);
    void scrollToLineCentred (float row);
    int getFirstLineOnScreen() const;
    int getNumDisplayedRows() const;
    void setLineBreakEnabled (bool on);
    void updateLineBreakWidth();
    bool skipsUpdatesWhileHidden() const;
    void updateAfterTextChange (juce::Range<int> rows);
    void updateFoldRanges();
    void focusAndRefresh();
    void hideBreakpoints();
    bool areBreakpointsShown() const noexcept { return gutter.areBreakpointsEnabled(); }

    juce::ScrollBar& getVerticalScrollBar() { return verticalScrollBar; }
    juce::ScrollBar& getHorizontalScrollBar() { return horizontalScrollBar; }
    LanguageManager* getLanguageManager() const { return languageManager.get(); }
    TextDocument& getTextDocument() { return document; }
    const juce::AffineTransform& getViewTransform() const noexcept { return viewTransform; }
    float getScaleFactor() const noexcept { return scaleFactor; }
    juce::Point<float> getTranslation() const noexcept { return translation; }
    float getHorizontalOffset() const noexcept { return horizontalOffset; }
    void setHorizontalOffset (float offset) { horizontalOffset = offset; }
    bool isLineBreakEnabled() const noexcept { return lineBreaksEnabled; }
    int getLineBreakWidth() const noexcept { return lineBreakWidth; }
    const juce::Array<int>& getStickyLines() const noexcept { return stickyLines; }

    // Takes ownership, takes the language's tokeniser (when it has one,
    // with the default colours), lets it prepare this editor (a language
    // with colours of its own sets colourScheme there), builds the fold
    // ranges of the whole document and joins the token collection that
    // every editor of the language shares (filled by the first one).
    void setLanguageManager (std::unique_ptr<LanguageManager> manager);

    // Run over editors: one whose language has the identifier uses the
    // collection (when not null) and, when no editor has filled it yet,
    // fills it through its language manager; an editor that joins it
    // adds its own providers (once: not again when it already uses it).
    // Always false.
    static std::function<bool (TextEditor*)> shareTokenCollection (const juce::Identifier& languageId,
                                                                   TokenCollection::Ptr collection);
    TokenCollection* getTokenCollection() const noexcept { return tokenCollection.get(); }

    // The bracket matched to the character before the first caret.
    bool isBracketMatchValid() const noexcept { return bracketMatchValid; }
    Selection getBracketMatch() const noexcept { return bracketMatch; }
    Selection getBracketCaret() const noexcept { return bracketCaret; }

    // Last state the token collection's rebuild thread reported.
    bool isTokenRebuildRunning() const noexcept { return tokenRebuildRunning.load(); }

    // How many times this editor laid out changed rows again, and the last
    // rows (what an edit cost this editor).
    int getNumLineRefreshes() const noexcept { return numLineRefreshes; }
    juce::Range<int> getLastRefreshedRows() const noexcept { return lastRefreshedRows; }

    //==========================================================================
    // Search box, completion and placeholders.

    // Opens the search bar (replacing an open one) along the bottom edge.
    void openSearchBox();
    void closeSearchBox();
    SearchBoxComponent* getSearchBox() const noexcept { return searchBox.get(); }

    // Dismisses an open popup (asynchronously when async is true) and
    // inserts the code over the word being completed, its ranges (character
    // offsets in the code) becoming placeholders; the ranges are consumed.
    // Nothing while completion is disabled. The word is followed by
    // maintained positions from the popup's last update: the code replaces
    // it only while it still reads as the word that was typed (a close
    // deferred while the user typed on inserts nothing), and a deferred
    // close whose editor is gone does nothing.
    void closeAutocomplete (bool async, const juce::String& codeToInsert, juce::Array<juce::Range<int>>& selectRanges);
    // No popup from now on; an open one goes at once.
    void disableAutocomplete();
    // Inserts code over the word being completed: the enclosing namespace's
    // "name." dropped from its start (ranges moved with it), later lines
    // indented like the word's line (no placeholders then); ranges become
    // the placeholders, the first current. Each change of the placeholders
    // is an undo step.
    void insertAutocompleteCode (const juce::String& code, juce::Array<juce::Range<int>> ranges);
    bool isAutocompleteEnabled() const noexcept { return autocompleteEnabled; }
    Autocomplete* getCurrentAutocomplete() const noexcept { return currentAutocomplete.get(); }
    AutocompleteDelay& getAutocompleteDelay() noexcept { return autocompleteDelay; }

    void setParameterSelection (const ParameterList& list, Autocomplete::ParameterSelection::Ptr current, bool useUndo);
    // Entry index current (none when out of range), undoable. True.
    bool selectParameter (int index);
    // The next placeholder current; after the last none, and the caret at
    // the snippet's end. False without a current placeholder.
    bool selectNextParameter();
    void clearParameters();
    const ParameterList& getParameterSelections() const noexcept { return parameterSelections; }
    Autocomplete::ParameterSelection::Ptr getCurrentParameter() const noexcept { return currentParameter; }

    //==========================================================================
    // Settings.
    bool isAutoshowAutocomplete() const noexcept { return autoshowAutocomplete; }
    void setAutoshowAutocomplete (bool on) { autoshowAutocomplete = on; }
    bool isShowingStickyLines() const noexcept { return showStickyLines; }
    void setShowStickyLines (bool on) { showStickyLines = on; }

    //==========================================================================
    // Mouse and menus (TextEditorMouse.cpp). A press places, adds (command)
    // or extends (shift) carets; alt-drag selects a rectangle in either
    // direction; a double click selects the word and marks its other
    // occurrences, a triple click the line; the wheel scrolls, with command
    // it zooms. The right button opens the context menu, the middle one (or
    // the right one with shift) the bookmark menu; both are shown modally
    // through the dialog seam, and what a chosen id does is the result
    // function of its menu.

    // The context menu's item ids.
    enum ContextMenuId
    {
        cutId = 1,
        copyId,
        pasteId,
        selectAllId,
        undoId,
        redoId,
        forwardId,
        backId,
        foldAllId,
        unfoldAllId,
        lineBreaksId = 12,
        autoshowAutocompleteId,
        stickyLinesId
    };

    // The bookmark menu's id of "Add custom bookmark" (every other entry is
    // its line + 1).
    static constexpr int addBookmarkId = -1;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& e, float scaleFactor) override;
    juce::MouseCursor getMouseCursor() override;
    // The cursor over x (editor pixels): an arrow over the gutter, else an
    // I-beam.
    juce::MouseCursor getMouseCursorAt (float x) const;

    // The context menu with the items of popupMenuFunctions, and what its
    // result does (popupMenuResultFunctions first, the first that answers
    // true ending it; 0 and unknown ids do nothing), then a repaint. Both
    // lists are called as they were when the call began: a function may
    // add or remove entries (the next menu sees them) or delete the editor
    // (nothing runs after it then).
    juce::PopupMenu createContextMenu (const juce::MouseEvent& e);
    void handleContextMenuResult (int result);
    // The bookmark menu ("//!" lines, "Add custom bookmark", the top-level
    // fold ranges with their children) and what its result does.
    juce::PopupMenu createBookmarkMenu();
    void handleBookmarkMenuResult (int result);

    //==========================================================================
    // Callbacks.
    void resized() override;
    void paint (juce::Graphics& g) override;
    void parentHierarchyChanged() override;
    void focusGained (juce::Component::FocusChangeType cause) override;
    void focusLost (juce::Component::FocusChangeType cause) override;
    void codeDocumentTextInserted (const juce::String& newText, int insertIndex) override;
    void codeDocumentTextDeleted (int startIndex, int endIndex) override;
    void selectionChanged() override;
    void displayedLineRangeChanged (juce::Range<int> newRange) override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    TooltipWithArea::Data getTooltip (juce::Point<float> position) override;
    void searchItemsChanged() override;
    vantor::MarkdownLink getLink() const override;
    // What the token collection tells (through tokenWatcher).
    void tokensRebuilt();
    void rebuildStateChanged (bool isRunning);
    void timerCallback() override;

    //==========================================================================
    std::function<void (bool gained, juce::Component::FocusChangeType)> focusChangeCallback;

private:
    // Ends the undo step (text and caret history) the next edit would join.
    void beginUndoStep();
    bool insertAtSelections (const juce::String& text, bool separateUndoSteps);

    struct TokenWatcher final : public TokenCollection::Listener
    {
        explicit TokenWatcher (TextEditor& e) : editor (e) {}
        void tokensRebuilt() override { editor.tokensRebuilt(); }
        void rebuildStateChanged (bool isRunning) override { editor.rebuildStateChanged (isRunning); }
        TextEditor& editor;
    };

    TokenWatcher tokenWatcher { *this };

    friend class Action;

    // The word a deferred close replaces, kept by maintained positions.
    struct DeferredWord
    {
        DeferredWord (juce::CodeDocument& doc, const juce::CodeDocument::Position& s,
                      const juce::CodeDocument::Position& e, const juce::String& w);

        juce::CodeDocument::Position start, end;
        juce::String word;
        int id = 0;
    };

    void setParameterSelectionDirect (const ParameterList& list, Autocomplete::ParameterSelection::Ptr current);
    // Removes the popup (fading it when it shows) and inserts the code over
    // the word when it still reads as the word that was typed.
    void dismissAutocomplete (const juce::String& codeToInsert, const juce::Array<juce::Range<int>>& selectRanges,
                              const DeferredWord& word);
    void runDeferredClose (int id, const juce::String& codeToInsert, const juce::Array<juce::Range<int>>& selectRanges);
    juce::Component* getAutocompleteRoot();
    juce::Rectangle<float> visibleArea() const;
    void updateBracketMatch();
    void registerShortcuts();
    bool matchesCommand (const juce::KeyPress& key, const char* commandId);
    juce::Colour defaultTextColour() const;
    juce::Array<Selection> tokeniseRows (int firstLine, int endLine);
    void drawStickyLines (juce::Graphics& g);

public:
    // The colours of the tokeniser's token types, by index.
    juce::CodeEditorComponent::ColourScheme colourScheme;

    // Until a language sets its own: the C++ token types of JUCE's tokeniser.
    static juce::CodeEditorComponent::ColourScheme getDefaultColourScheme();

private:
    juce::AffineTransform viewTransform;
    TokenCollection::Ptr tokenCollection;

public:
    std::unique_ptr<juce::CodeTokeniser> tokeniser;

private:
    juce::Array<int> stickyLines;
    std::unique_ptr<LanguageManager> languageManager;
    AutocompleteDelay autocompleteDelay;

public:
    bool mouseSelectionDisabled = false;

private:
    TooltipWithArea tooltips;
    vantor::ScrollbarFader scrollbarFader;
    std::atomic<bool> tokenRebuildRunning { false };
    bool insertingAutocompleteCode = false;
    Selection autocompleteSelection;

protected:
    // Shows, refreshes, moves or closes the completion popup for the word
    // before the caret (see closeAutocomplete). Never inside a "//" comment
    // or a line that starts with "/*", never with several carets; forceShow
    // opens it without asking the collection for matches first.
    virtual void updateAutocomplete (bool forceShow);

    // The popup opens only while this is true: the editor or one of its
    // children has the keyboard focus.
    virtual bool hasFocusForAutocomplete() const;

    // The completion popup while shown.
    std::unique_ptr<Autocomplete> currentAutocomplete;

private:
    juce::CodeDocument& codeDocument;

public:
    bool tokenColouringEnabled = true;
    std::function<int (int row, const juce::String& expression)> gotoFunction;
    bool tabInsertsTabCharacter = false;

private:
    TextDocument& document;
    std::unique_ptr<ErrorMarker> currentError;
    juce::OwnedArray<ErrorMarker> warnings;

public:
    juce::Array<std::function<void (TextEditor&, juce::PopupMenu&, const juce::MouseEvent&)>> popupMenuFunctions;
    juce::Array<std::function<bool (TextEditor&, int)>> popupMenuResultFunctions;
    juce::Array<std::function<bool (const juce::KeyPress&)>> keyPressFunctions;

    // The child layers (public for the painting and the tests).
    CaretComponent caret;
    GutterComponent gutter;
    HighlightComponent highlight;
    LineBreakDisplay lineBreakDisplay;

private:
    juce::ScrollBar verticalScrollBar { true };
    juce::ScrollBar horizontalScrollBar { false };
    juce::Array<Selection> wordHighlights;

public:
    juce::Array<std::pair<juce::CodeDocument::Position, juce::CodeDocument::Position>> deactivatedRanges;

private:
    bool lineBreaksEnabled = false;
    float scaleFactor = 1.0f;
    int lineBreakWidth = 0;
    juce::Point<float> translation;

public:
    bool closingCharacterJustInserted = false;

private:
    bool bracketMatchValid = false;
    float horizontalOffset = 0.0f;
    bool autocompleteEnabled = true;
    bool autoshowAutocomplete = true;
    bool showStickyLines = true;
    Selection bracketMatch, bracketCaret;
    bool updatingScrollBars = false;
    bool publishingDisplayedRange = false;

public:
    bool prependPreviousToken = false;
    // The texts of the last copy of several selections, with the clipboard
    // text that copy wrote: they are pasted only while the clipboard still
    // holds it, and any later copy replaces or clears them.
    juce::StringArray selectionTexts;
    juce::String selectionTextsClipboard;

private:
    ParameterList parameterSelections;
    Autocomplete::ParameterSelection::Ptr currentParameter;
    juce::CodeDocument::Position postSnippetPosition;

    // The word being completed (maintained from the popup's last update)
    // and the words of closes still waiting for the message loop.
    juce::CodeDocument::Position autocompleteWordStart, autocompleteWordEnd;
    juce::String autocompleteWord;
    juce::OwnedArray<DeferredWord> deferredWords;
    int lastDeferredId = 0;

public:
    std::function<juce::String (const juce::String& word, int row)> hoverTooltipFunction;

private:
    std::unique_ptr<SearchBoxComponent> searchBox;

    // Set once the editor had a size; joining while it takes its first one.
    bool hasShownRows = false;
    bool joiningOtherViews = false;

    int numLineRefreshes = 0;
    juce::Range<int> lastRefreshedRows;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TextEditor)
    JUCE_DECLARE_NON_COPYABLE (TextEditor)
};

} // namespace mcl
