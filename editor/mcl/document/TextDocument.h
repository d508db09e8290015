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
// Navigation (`movePoint`) moves by `character` and `lineStart` here; the
// other targets move nothing yet. Geometry offers the line positions,
// `lineY`, `rowCount`, `characterBounds`, `boundsAt`, `pointNearest` and
// the glyphs of a line.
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

#include <juce_gui_extra/juce_gui_extra.h>

#include <utility>

namespace mcl
{

class TextDocument : public CoallescatedCodeDocumentListener, public FoldableLineRange::Listener
{
public:
    enum Target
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

    enum Direction
    {
        down = 0,
        up,
        forwards,
        backwards
    };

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

    // Selections. getSelection past the list gives a shared all-zero
    // selection.
    const juce::Array<Selection>& getSelections() const { return selections; }
    const Selection& getSelection (int index) const;
    int getNumSelections() const { return selections.size(); }
    void setSelections (const juce::Array<Selection>& newSelections, bool useUndo);
    void notifySelectionListeners();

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
    void movePoint (Point& p, Target target, Direction direction);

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
    void rebuildLinePositions();
    float lineY (int line, int anchor) const;
    int rowCount (int line) const;
    juce::RectangleList<float> characterBounds (int line, juce::Range<int> columns, int mode) const;
    juce::Rectangle<float> boundsAt (Point p, int mode) const;
    Point pointNearest (juce::Point<float> position);
    juce::GlyphArrangement glyphsOfLine (int line, juce::Range<float> xRange, int tokenType, bool withSpace);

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

    // The direction's step and the character it looks at.
    bool advance (Point& p, Direction direction);
    juce::juce_wchar current (Point p, Direction direction);
    bool stepBack (Point& p);
    void moveToLineStart (Point& p, Direction direction);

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
    GlyphArrangementArray lines;
    juce::Font font;
    juce::Array<juce::WeakReference<Selection::Listener>> selectionListeners;
    juce::Array<Selection> selections;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TextDocument)
    JUCE_DECLARE_NON_COPYABLE (TextDocument)
};

} // namespace mcl
