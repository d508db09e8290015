#pragma once

// The model behind the multi-cursor code editor. A TextDocument wraps one
// juce::CodeDocument (which owns the text and its undo history) and adds:
// one layout entry per line (`lines`, kept in step with every edit of the
// code document), the selections with their listeners, the tree of
// foldable line ranges with its hidden lines, one token type per
// character, the search results, the range of lines on screen, the line
// positions and a remembered visual column for vertical caret moves.
//
// Points are juce::Point<int> with x = line and y = column (Selection.h).
// Out-of-range lines read as empty lines (length 0, characterAt '\n');
// negative positions read as character 0. Nothing here reports errors.
//
// Cost of an edit: an edit inside one line lays out that one entry and
// leaves every other entry as it was; the line positions are updated from
// the changed lines on (their tops move only when the height changed).
//
// Selections: any number of them, changed directly or through undoable
// SelectionActions. Edits are Transactions (Transaction.h): `apply`
// replaces what one selection covers and moves every other caret so that it
// keeps its place in the text. Changes of the code document that come from
// no transaction (its own undo and redo, an outside edit) move the carets
// too: a single caret goes to the change (the end of an insertion, the
// start of a removal), several carets keep their place in the text, so
// that undoing a multi-caret edit through the code document's undo manager
// brings every caret back.
//
// Navigation (`movePoint`, `moveSelections`) moves Points by character,
// identifier, dotted name, expression, word, token, line, row, paragraph
// and document; a Point out of the document is first clamped into it.
// Geometry maps lines and columns to document coordinates and back: line
// tops (folded lines take no space), character and caret rectangles, the
// Point under a position, the visible lines of an area, glyphs, the total
// bounds (the widest row kept across edits), selection areas and underlines,
// whitespace markers and the gutter's rows.
//
// Costs: a transaction costs the lines it touches plus one step per caret;
// a pass of one transaction per caret therefore grows with carets times
// carets, as the code document's own edits grow with carets times lines.
// The visible lines of an area are found by binary search; pointNearest
// walks the lines once.
//
// The owner constructs it with the font, the line spacing and the undo
// manager for selection changes (the document's own one when none is
// given), and destroys it before its juce::CodeDocument.
//
// Threads: message thread only; nothing is locked.

#include "editor/mcl/document/CodeDocumentListeners.h"
#include "editor/mcl/document/FoldableLineRange.h"
#include "editor/mcl/document/GlyphArrangementArray.h"
#include "editor/mcl/document/Selection.h"
#include "editor/mcl/document/Transaction.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <utility>

namespace mcl
{

class TextDocument : public CoallescatedCodeDocumentListener, public FoldableLineRange::Listener
{
public:
    // Fixed underlying types: any int value is a valid (perhaps moving
    // nothing) target, direction or part.
    enum Target : int
    {
        toWhitespace = 0,
        toPunctuation,
        character,
        identifier,
        expression,
        word,
        dottedIdentifier,
        whitespace,
        lineStart,
        rowStart,
        token,
        lineEnd,
        rowEnd,
        paragraph,
        unused14,
        document
    };

    enum Direction : int
    {
        down = 0,
        up,
        forwards,
        backwards
    };

    // What moveSelections moves: heads, tails, or the heads with each tail
    // then set onto its head.
    enum SelectionPart : int
    {
        heads = 0,
        tails,
        carets
    };

    // One visible line for the gutter: its index, whether a selection's
    // line span reaches it, and one rectangle per row of its text.
    struct RowData
    {
        int row = 0;
        bool touchedBySelection = false;
        juce::Array<juce::Rectangle<float>> rects;
    };

    // Where the text starts, right of x = 0.
    static constexpr float leftMargin = 6.0f;

    // An undoable replacement of the selection list. It holds the document
    // weakly: once the document is gone, perform and undo do nothing (and
    // still answer true).
    class SelectionAction : public juce::UndoableAction
    {
    public:
        SelectionAction (TextDocument& doc, const juce::Array<Selection>& newSelections);

        bool perform() override;
        bool undo() override;

    private:
        juce::WeakReference<TextDocument> doc;
        juce::Array<Selection> oldSelections;
        juce::Array<Selection> newSelections;
    };

    // Sets the character rectangle from the font's width of one character
    // and its height, and lays out every line. selectionUndoManager null
    // means the document's own undo manager.
    TextDocument (juce::CodeDocument& doc, const juce::Font& font, float lineSpacing,
                  juce::UndoManager* selectionUndoManager = nullptr);
    ~TextDocument() override;

    // Accessors.
    juce::CodeDocument& getCodeDocument() { return CoallescatedCodeDocumentListener::document; }
    int getNumLines() const { return CoallescatedCodeDocumentListener::document.getNumLines(); }
    const juce::String& getLineText (int line) const { return lines.getText (line); }
    int lineLength (int line) const { return lines.lineLength (line); }
    Point endPoint() const { return { getNumLines(), 0 }; }
    juce::Font getFont() const { return font; }
    float getFontHeight() const { return font.getHeight(); }
    float getRowHeight() const { return font.getHeight() * lineSpacing; }
    juce::Rectangle<float> getCharacterRectangle() const { return lines.characterRectangle; }
    FoldableLineRange::Collection& getFoldRanges() { return foldRanges; }
    juce::Array<Selection> getSearchResults() const { return searchResults; }
    void setSearchResults (const juce::Array<Selection>& results) { searchResults = results; }
    juce::UndoManager* getSelectionUndoManager() const { return selectionUndoManager; }
    juce::Range<int> getDisplayedLineRange() const { return displayedLines; }
    const juce::Array<float>& getLinePositions() const { return linePositions; }
    int getCachedColumn() const { return cachedColumn; }
    GlyphArrangementArray& getLayout() { return lines; }
    bool isApplyingTransaction() const { return applyingTransaction; }
    // The new text of the whole lines the last transaction replaced.
    const juce::String& getPendingText() const { return pendingText; }

    // The Point moved into the document: the line into [0, last line], the
    // column into [0, its length]; past the last line is its end.
    Point clamped (Point p) const;

    // Selections. getSelection past the list gives a shared all-zero
    // selection.
    const juce::Array<Selection>& getSelections() const { return selections; }
    const Selection& getSelection (int index) const;
    int getNumSelections() const { return selections.size(); }
    void setSelections (const juce::Array<Selection>& newSelections, bool useUndo);
    // Replaces entry index (head, tail and token); an index at or past the
    // list's end appends the selection, a negative one changes nothing.
    // Listeners are notified (twice with undo: once from the action).
    void setSelection (int index, const Selection& s, bool useUndo);
    // Appends a selection, always undoable.
    void addSelection (const Selection& s);
    void notifySelectionListeners();

    // Carries out an edit (Transaction.h) and returns its inverse. Listeners
    // are not notified; callers do it (normally from the callback).
    Transaction apply (const Transaction& transaction);

    // Listeners are held weakly; a destroyed one is skipped.
    void addSelectionListener (Selection::Listener* l);
    void removeSelectionListener (Selection::Listener* l);
    void addFoldListener (FoldableLineRange::Listener* l);
    void removeFoldListener (FoldableLineRange::Listener* l);

    // Characters and steps.
    juce::juce_wchar characterAt (Point p) const;
    bool stepCharacter (Point& p, bool forwards);
    int visualColumn (Point p) const;
    void columnForVisualColumn (Point& p, int visualColumn) const;
    bool stepRow (Point& p, bool down);
    juce::String textOf (const Selection& s) const;

    // Navigation: one unit of the target in the direction; other target,
    // direction or part values move nothing. Nothing is recorded for undo.
    void movePoint (Point& p, Target target, Direction direction);
    // Moves a part of every selection, then notifies the listeners once.
    void moveSelections (Target target, Direction direction, SelectionPart part);

    // The displayed lines; listeners hear displayedLineRangeChanged on a
    // change.
    void setDisplayedLineRange (juce::Range<int> range);

    // Scrolls to a line counted from 1 and, unless scrollOnly, puts one
    // caret on its first non-blank character. False for a negative line.
    bool jumpToLine (int lineNumber, bool scrollOnly);

    // The document's reaction to every edit of the code document: keeps the
    // layout in step and a single caret at the change.
    void codeDocumentChanged (bool wasInserted, int startIndex, int endIndex) override;
    void linesChanged (juce::Range<int> changedLines, bool wasInserted);

    // Lines start .. end (inclusive; empty = all) are laid out again.
    void invalidateLines (juce::Range<int> lineRange);
    void setMaxLineWidth (int maxWidth);

    // Tokens of the lines [start, end).
    void clearTokens (juce::Range<int> lineRange);
    void applyTokens (juce::Range<int> lineRange, const juce::Array<Selection>& tokenRanges);

    // Lines whose text starts with "//!" (after blanks): the trimmed text
    // after the marker and the line.
    juce::Array<std::pair<juce::String, int>> docCommentLines() const;

    // Geometry (document coordinates: the text starts 6 pixels right).
    // Line anchors: 0 top, 1 top plus gap, 2 baseline, 3 bottom. Character
    // modes are those of GlyphArrangementArray::Entry::positionOf.
    void rebuildLinePositions();
    float lineY (int line, int anchor) const;
    int rowCount (int line) const;
    juce::RectangleList<float> characterBounds (int line, juce::Range<int> columns, int mode) const;
    juce::Rectangle<float> boundsAt (Point p, int mode) const;
    // x of the character rectangle at p, y of its line's baseline.
    juce::Point<float> caretPosition (Point p) const;
    // The Point under a position: a click past a character's middle gives
    // the next column; below the text the end of the last line; a position
    // that is no finite number (0, 0).
    Point pointNearest (juce::Point<float> position);
    // The lines [start, end) an area shows, one line of slack above.
    juce::Range<int> visibleLines (juce::Rectangle<float> area) const;
    juce::GlyphArrangement glyphsOfLine (int line, juce::Range<float> xRange, int tokenType, bool withSpace);
    // The glyphs of the visible, not hidden lines of an area (tokenType -1:
    // all; else only lines holding that type and its glyphs).
    juce::GlyphArrangement glyphsInArea (juce::Rectangle<float> area, int tokenType);
    // The bounds of all text. The widest row is kept across edits: only the
    // changed lines are read again, unless the edit touched the widest one.
    juce::Rectangle<float> totalBounds() const;
    // The rectangles of a selection; lines in between (and the start line
    // of a multi-line one) one column longer for the line break. A clip
    // with a positive size leaves out lines outside it.
    juce::RectangleList<float> selectionArea (const Selection& s, juce::Rectangle<float> clip) const;
    // Underline segments per row; styles 1 and 2 below the text's middle,
    // 3 at the row's bottom, others at the top.
    juce::Array<juce::Line<float>> selectionUnderlines (const Selection& s, int style) const;
    // Marks the whitespace strictly inside non-empty selections: a space
    // as a 2 x 2 square, other whitespace as a 1-pixel line, in white at
    // alpha 0x33. Lines of more than 400 characters and hidden lines get
    // none.
    void drawWhitespaceMarkers (int line, juce::Graphics& g) const;
    // The gutter's rows of the visible lines of an area, hidden lines
    // included.
    juce::Array<RowData> rowsInArea (juce::Rectangle<float> area) const;

    void foldStateChanged (FoldableLineRange::WeakPtr rangeThatHasChanged) override;

private:
    float gap() const;
    float lineContribution (int line) const;
    bool isLineHidden (int line) const;
    // The line positions after entries [first, first + oldCount) were
    // replaced by newCount entries.
    void updateLinePositions (int first, int oldCount, int newCount);
    void resyncAllLines();
    juce::String codeLineText (int line) const;

    // The direction's step and the character it looks at. A step that
    // leaves p where it was fails.
    bool advance (Point& p, Direction direction);
    juce::juce_wchar current (Point p, Direction direction);
    bool stepBack (Point& p);
    template <typename Predicate>
    void advanceWhile (Point& p, Direction direction, Predicate&& keepGoing);
    void moveToLineStart (Point& p, Direction direction);
    void moveToRowStart (Point& p, Direction direction);
    void moveToRowEnd (Point& p, Direction direction);
    void moveByExpression (Point& p, Direction direction);
    void moveByWord (Point& p, Direction direction);
    void moveByToken (Point& p, Direction direction);
    // Carets keep their place across a change that came from no
    // transaction (several carets only).
    void followChange (const Selection& range, bool wasInserted);
    // The index of the first line position >= y (binary search).
    int firstLinePositionFrom (float y) const;

    int cachedColumn = -1;
    juce::UndoManager ownUndoManager;
    juce::UndoManager* selectionUndoManager = nullptr;
    juce::Array<Selection> searchResults;
    FoldableLineRange::Collection foldRanges;
    juce::Range<int> displayedLines;
    juce::Array<float> linePositions;
    bool applyingTransaction = false;
    juce::String pendingText;
    float lineSpacing = 1.0f;
    mutable juce::Rectangle<float> cachedBounds;
    // The widest row's columns and its line, kept across edits that leave
    // that line alone (-1: read every line again), and the lines changed
    // since the bounds were last read.
    mutable int widestColumns = -1;
    mutable int widestLine = -1;
    mutable juce::Range<int> linesChangedSinceBounds;
    void widthsChanged (juce::Range<int> changedLines, int linesAdded);
    GlyphArrangementArray lines;
    juce::Font font;
    juce::Array<juce::WeakReference<Selection::Listener>> selectionListeners;
    juce::Array<Selection> selections;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TextDocument)
    JUCE_DECLARE_NON_COPYABLE (TextDocument)
};

} // namespace mcl
