/*
 * Keeps a line layout, the selections and the line tops in step with a juce::CodeDocument. An edit
 * enters through apply, which moves the carets first and then changes the code document. The
 * callback codeDocumentChanged brings the layout up to date through linesChanged and, outside a
 * transaction, moves the carets as well. It relies on the layout still holding the old lines while
 * the code document already holds the new ones. Selection changes go in directly or through a
 * SelectionAction, and a cachedColumn of -1 means that no column is remembered for vertical moves.
 */
#include "editor/mcl/document/TextDocument.h"

#include "editor/mcl/document/CharacterClasses.h"

#include <cmath>
#include <limits>

namespace mcl
{

namespace
{
int nextVisualColumn (int column, juce::juce_wchar c) noexcept
{
    // A tab goes to the next multiple of 4 and is at least one column wide: from 5 to 8, but from
    // 4 also to 8.
    return c == '\t' ? column - (column % 4) + 4 : column + 1;
}

template <typename Listener, typename Function>
void callLiving (const juce::Array<juce::WeakReference<Listener>>& listeners, Function&& f)
{
    // A copy: a listener may add or remove listeners while it is called.
    const auto copy = listeners;

    // A listener destroyed by an earlier call in this loop reads as null and is skipped; one that
    // was only removed is still called this time.
    for (auto& l : copy)
        if (auto* listener = l.get())
            f (*listener);
}
} // namespace

//==============================================================================
TextDocument::SelectionAction::SelectionAction (TextDocument& d, const juce::Array<Selection>& newList)
    : doc (&d), oldSelections (d.selections), newSelections (newList)
{
}

bool TextDocument::SelectionAction::perform()
{
    if (auto* d = doc.get())
    {
        d->cachedColumn = -1;
        // The list to go back to was taken when the action was constructed, not here, so an action
        // has to be performed before the selections change again.
        d->selections = newSelections;
        d->notifySelectionListeners();
    }

    return true;
}

bool TextDocument::SelectionAction::undo()
{
    if (auto* d = doc.get())
    {
        d->cachedColumn = -1;
        d->selections = oldSelections;
        d->notifySelectionListeners();
    }

    // True even without a document: juce::UndoManager clears its whole history when an undo
    // reports failure.
    return true;
}

//==============================================================================
TextDocument::TextDocument (juce::CodeDocument& doc, const juce::Font& f, float spacing,
                            juce::UndoManager* undoManagerForSelections)
    : CoallescatedCodeDocumentListener (doc),
      selectionUndoManager (undoManagerForSelections != nullptr ? undoManagerForSelections : &ownUndoManager),
      lineSpacing (spacing),
      font (f)
{
    // Font and character rectangle must be set before resyncAllLines, since the line heights
    // summed there use the rectangle's height.
    lines.font = font;
    lines.characterRectangle = { 0.0f, 0.0f, font.getStringWidthFloat (" "), font.getHeight() };
    // The list starts with one caret at 0:0, so codeDocumentChanged has a single caret to move
    // from the first edit on.
    selections.add (Selection());
    resyncAllLines();
    foldRanges.listeners.add (this);
}

TextDocument::~TextDocument()
{
    // Actions kept by an outside undo manager can outlive the document. Clearing the weak
    // references before the members are destroyed makes them find null and do nothing.
    masterReference.clear();
}

// The fallback when entries and document lines no longer match: everything derived from line
// indices is dropped and built again, at the cost of the whole document.
void TextDocument::resyncAllLines()
{
    lines.entries.clear();

    for (int i = 0; i < getNumLines(); ++i)
        lines.insertLine (i, CoallescatedCodeDocumentListener::document.getLine (i));

    cachedBounds = {};
    widestColumns = -1;
    rebuildLinePositions();
}

juce::String TextDocument::codeLineText (int line) const
{
    return CoallescatedCodeDocumentListener::document.getLine (line);
}

//==============================================================================
const Selection& TextDocument::getSelection (int index) const
{
    static const Selection none;

    // The reference points into the list and is good only until the list changes; copy the
    // selection before calling anything that may edit it.
    if (index >= 0 && index < selections.size())
        return selections.getReference (index);

    return none;
}

void TextDocument::setSelections (const juce::Array<Selection>& newSelections, bool useUndo)
{
    cachedColumn = -1;

    if (useUndo)
    {
        // The undo manager owns the action and performs it at once, which sets the list and
        // notifies, so this path returns without a second notification.
        selectionUndoManager->perform (new SelectionAction (*this, newSelections));
        return;
    }

    selections = newSelections;
    notifySelectionListeners();
}

void TextDocument::setSelection (int index, const Selection& s, bool useUndo)
{
    if (index < 0)
        return;

    if (useUndo)
    {
        // The change is made on a copy because the SelectionAction constructor reads the current
        // list as the state to restore. Changing the list in place would make undo restore the new
        // state.
        auto copy = selections;

        if (index < copy.size())
            copy.set (index, s);
        else
            copy.add (s);

        selectionUndoManager->perform (new SelectionAction (*this, copy));
    }
    else if (index < selections.size())
    {
        selections.set (index, s);
    }
    else
    {
        selections.add (s);
    }

    notifySelectionListeners();
}

void TextDocument::addSelection (const Selection& s)
{
    auto copy = selections;
    copy.add (s);
    cachedColumn = -1;
    selectionUndoManager->perform (new SelectionAction (*this, copy));
}

void TextDocument::notifySelectionListeners()
{
    callLiving (selectionListeners, [] (Selection::Listener& l) { l.selectionChanged(); });
}

void TextDocument::addSelectionListener (Selection::Listener* l)
{
    selectionListeners.add (l);
}

void TextDocument::removeSelectionListener (Selection::Listener* l)
{
    // Runs from the end so that a removal does not shift entries still to be visited; a listener
    // added twice is removed twice.
    for (int i = selectionListeners.size(); --i >= 0;)
        if (selectionListeners.getReference (i).get() == l)
            selectionListeners.remove (i);
}

void TextDocument::addFoldListener (FoldableLineRange::Listener* l)
{
    foldRanges.listeners.add (l);
}

void TextDocument::removeFoldListener (FoldableLineRange::Listener* l)
{
    for (int i = foldRanges.listeners.size(); --i >= 0;)
        if (foldRanges.listeners.getReference (i).get() == l)
            foldRanges.listeners.remove (i);
}

Point TextDocument::clamped (Point p) const
{
    const auto numLines = getNumLines();

    if (p.x < 0)
        return {};

    // A line past the end gives the end of the text, whatever the column: with 3 lines and a last
    // line of length 5, 7:2 becomes 2:5.
    if (p.x >= numLines)
        return numLines > 0 ? Point (numLines - 1, lineLength (numLines - 1)) : Point();

    return { p.x, juce::jlimit (0, lineLength (p.x), p.y) };
}

//==============================================================================
Transaction TextDocument::apply (const Transaction& transaction)
{
    // The results are Points into the old text and would mark wrong places after the edit.
    searchResults.clearQuick();
    cachedBounds = {};

    const auto t = transaction.resolvedSpecialCharacters (*this);
    const auto oriented = t.selection.oriented();
    // Both ends inside the document, so that the text replaced here is the
    // text the code document removes.
    const auto start = clamped (oriented.head);
    const auto end = clamped (oriented.tail);
    const Selection replaced (start.x, start.y, end.x, end.y);

    // Takes the affected lines whole and finds the end's index in them. Replacing 0:1 to 1:2 in
    // "abc" and "defg" with "X": the last break is at 3, the end at 3 + 1 + 2 = 6, and the pending
    // text is "a" + "X" + "fg". On one line the break index is -1, which leaves end.y itself.
    const auto linesText = textOf ({ start.x, 0, end.x, lineLength (end.x) });
    const auto lastBreak = linesText.lastIndexOfChar ('\n');
    const auto endInLines = lastBreak + 1 + end.y;
    pendingText = linesText.substring (0, start.y) + t.content + linesText.substring (endInLines);

    // Every caret keeps its place in the text: out of the replaced range,
    // then into the range the new text occupies.
    const auto inserted = Selection::fromTextExtent (t.content).startingAt (start);

    for (auto& s : selections)
    {
        // A caret out of the document first moves to where the code
        // document would put it.
        s.head = clamped (s.head);
        s.tail = clamped (s.tail);
        // The pull comes first because the inserted range is measured from start as if the
        // replaced text were already gone.
        s.pullBy (replaced);
        s.pushBy (inserted);
    }

    auto& code = CoallescatedCodeDocumentListener::document;
    const auto p1 = Selection::toPosition (code, start);
    const auto p2 = Selection::toPosition (code, end);
    // The inverse puts back what the code document holds (its own line
    // breaks included).
    const auto oldText = code.getTextBetween (p1, p2);

    // The earlier value is restored at the end, so an apply called from within another one does
    // not clear the flag for the outer call.
    const auto wasApplying = applyingTransaction;
    applyingTransaction = true;

    // Insert first, then remove: the removal does not move the inserted
    // text's position.
    code.insertText (p2, t.content);
    code.deleteSection (p1, p2);

    Transaction inverse;
    // The inverse selects exactly the text just inserted, so applying it replaces that text with
    // the old one.
    inverse.selection = inserted.withToken (0);
    inverse.content = oldText;
    inverse.affectedArea = { 0.0f, 0.0f, std::numeric_limits<float>::max(), std::numeric_limits<float>::max() };
    // Flips between 0 and 1, so the inverse of an inverse counts as a forward edit again.
    inverse.reversed = transaction.reversed == 0 ? 1 : 0;

    applyingTransaction = wasApplying;
    return inverse;
}

//==============================================================================
juce::juce_wchar TextDocument::characterAt (Point p) const
{
    if (p.x < 0 || p.y < 0)
        return 0;

    if (p.x == getNumLines() && p.y == 0)
        return '\n';

    // The column just past a line's text reads as its line break, so a walk by characters meets
    // one break between two lines.
    return p.y < lineLength (p.x) ? lines.characterAt (p.x, p.y) : (juce::juce_wchar) '\n';
}

bool TextDocument::stepCharacter (Point& p, bool forwards)
{
    // A horizontal step gives up the remembered column; the next vertical step measures it anew
    // from where the caret then stands.
    cachedColumn = -1;

    if (forwards)
    {
        if (p.y < lineLength (p.x))
        {
            ++p.y;
            return true;
        }

        // The last forward step goes to the place after the last line. With 3 lines and a last
        // line "ab", 2:2 steps to 3:0, and from there the step fails.
        if (p.x >= getNumLines())
            return false;

        p = { p.x + 1, 0 };
        return true;
    }

    if (p.y > 0)
    {
        --p.y;
        return true;
    }

    if (p.x > 0)
    {
        // Steps back over the line break, landing on the end of the line before; the counterpart
        // of the forward step to column 0.
        p = { p.x - 1, lineLength (p.x - 1) };
        return true;
    }

    return false;
}

int TextDocument::visualColumn (Point p) const
{
    // On a wrapped line the column counts from the left edge of the caret's row, so it is taken
    // from the layout. With characters 8 wide, an x of 38 gives (38 - 6) / 8 = 4.
    if (rowCount (p.x) > 1)
    {
        const auto bounds = characterBounds (p.x, { p.y, p.y + 1 }, 2);
        const auto x = bounds.isEmpty() ? 0.0f : bounds.getRectangle (0).getX();
        const auto w = lines.characterRectangle.getWidth();
        return w > 0.0f ? juce::roundToInt ((x - leftMargin) / w) : 0;
    }

    const auto text = codeLineText (p.x);
    int column = 0;
    int i = 0;

    // Tabs widen the count: for "a", tab, "b" and p.y = 2 it goes 1, then 4, and returns 4.
    for (auto c = text.getCharPointer(); ! c.isEmpty() && i < p.y; ++i)
        column = nextVisualColumn (column, c.getAndAdvance());

    return column;
}

void TextDocument::columnForVisualColumn (Point& p, int visual) const
{
    const auto text = codeLineText (p.x);
    int column = 0;
    int i = 0;

    // Finds the first character that starts at or after the visual column. For "a", tab, "b" and
    // column 2, the tab starts at 1 and "b" at 4, so p.y becomes 2. If the line ends before the
    // column, p.y keeps the caller's value, which is why stepRow limits it to the line's length
    // beforehand.
    for (auto c = text.getCharPointer(); ! c.isEmpty(); ++i)
    {
        if (column >= visual)
        {
            // The line break counts as a character of the walk; the column
            // stays on the line.
            p.y = juce::jmin (i, lineLength (p.x));
            return;
        }

        column = nextVisualColumn (column, c.getAndAdvance());
    }
}

bool TextDocument::stepRow (Point& p, bool down)
{
    const auto numLines = getNumLines();
    const bool noLineThere = down ? p.x >= numLines - 1 : p.x <= 0;
    const bool wrapped = rowCount (p.x) > 1;

    // On the first or last line a wrapped line may still have another row in the wanted direction,
    // so only an unwrapped one fails here.
    if (noLineThere && ! wrapped)
        return false;

    const auto rowHeight = getRowHeight();
    const auto charWidth = lines.characterRectangle.getWidth();

    if (wrapped)
    {
        const auto r = boundsAt (p, 2);
        const auto y = down ? r.getY() + rowHeight : r.getY() - rowHeight + r.getHeight();
        const auto q = pointNearest ({ r.getX(), y });

        // Accepted only while the hit stays on this line and before its end; otherwise the caret
        // leaves the line through the steps below.
        if (q.x == p.x && q.y < lineLength (p.x))
        {
            p = q;
            return true;
        }
    }

    // The first vertical step stores the column and later ones aim for it, so a short line does
    // not lose it: from column 10 over a line of 3 characters to a line of 20, the caret stands at
    // 10, 3 and 10.
    if (cachedColumn == -1)
        cachedColumn = visualColumn (p);
    else
        p.y = cachedColumn;

    // Going up into a wrapped line has to reach its last row, not its first, so the target is
    // found by position, one row higher at the remembered column's x.
    if (! down && p.x > 0 && rowCount (p.x - 1) > 1)
    {
        const auto r = boundsAt (p, 2);
        p = pointNearest ({ (float) cachedColumn * charWidth + leftMargin, r.getY() - rowHeight + r.getHeight() });
        return true;
    }

    // The inner limit keeps the upper bound at 0 when the document has no lines, where numLines -
    // 1 would be below the lower bound.
    p.x = juce::jlimit (0, juce::jmax (0, numLines - 1), p.x + (down ? 1 : -1));
    p.y = juce::jmin (p.y, lineLength (p.x));
    columnForVisualColumn (p, cachedColumn);
    return true;
}

juce::String TextDocument::textOf (const Selection& selection) const
{
    const auto s = selection.oriented();

    if (s.head.x == s.tail.x)
        return getLineText (s.head.x).substring (s.head.y, s.tail.y);

    juce::String result;
    // Breaks are written as a single "\n" whatever the code document uses; apply depends on this
    // when it looks for the last break.
    result << getLineText (s.head.x).substring (s.head.y) << "\n";

    for (int i = s.head.x + 1; i < s.tail.x; ++i)
        result << getLineText (i) << "\n";

    result << getLineText (s.tail.x).substring (0, s.tail.y);
    return result;
}

//==============================================================================
//==============================================================================
void TextDocument::setDisplayedLineRange (juce::Range<int> range)
{
    if (range == displayedLines)
        return;

    // Stored before the listeners are called, so one that sets the same range again returns at the
    // test above instead of starting another round.
    displayedLines = range;
    callLiving (selectionListeners, [range] (Selection::Listener& l) { l.displayedLineRangeChanged (range); });
}

bool TextDocument::jumpToLine (int lineNumber, bool scrollOnly)
{
    if (lineNumber < 0)
        return false;

    const auto visible = displayedLines.getLength();
    const auto half = visible / 2;

    // The displayed range keeps its length; near the largest line it ends
    // at that line instead of overflowing past it.
    const auto displayFrom = [this, visible] (int first)
    {
        first = juce::jmin (first, std::numeric_limits<int>::max() - visible);
        setDisplayedLineRange ({ first, first + visible });
    };

    if (scrollOnly)
    {
        displayFrom (lineNumber - half);
        return true;
    }

    // The number counts from 1 and is used as an index, so it names the line after the wanted one.
    // One character back crosses the break: for 5, from 5:0 to the end of index 4.
    Point p (lineNumber, 0);
    movePoint (p, character, backwards);
    movePoint (p, lineStart, backwards);

    displayFrom (lineNumber - half - 4);

    juce::Array<Selection> caret;
    caret.add (Selection (p));
    selectionUndoManager->perform (new SelectionAction (*this, caret));
    cachedColumn = -1;
    return true;
}

//==============================================================================
void TextDocument::codeDocumentChanged (bool wasInserted, int startIndex, int endIndex)
{
    auto& doc = CoallescatedCodeDocumentListener::document;
    const juce::CodeDocument::Position startPosition (doc, startIndex);
    const auto firstLine = startPosition.getLineNumber();
    // The difference between these two counts tells how many lines came or went: the document has
    // already changed, while the layout still has one entry per old line.
    const auto numLines = doc.getNumLines();
    const auto numEntries = lines.size();

    // The changed range as Points, for carets that follow it: an insertion
    // from the new text, the end of a removal from the lines before it
    // (still in the layout).
    const bool follow = ! applyingTransaction && selections.size() > 1;
    Selection changed;

    if (follow)
    {
        // A caret out of the document first moves to where the code
        // document would have put it before the change (the layout still
        // holds the lines as they were), so that the arithmetic below stays
        // within the document's lines and columns.
        const auto beforeChange = [this, numEntries] (Point p)
        {
            if (p.x < 0 || numEntries <= 0)
                return Point();

            if (p.x >= numEntries)
                return Point (numEntries - 1, lines.lineLength (numEntries - 1));

            return Point (p.x, juce::jlimit (0, lines.lineLength (p.x), p.y));
        };

        for (auto& s : selections)
        {
            s.head = beforeChange (s.head);
            s.tail = beforeChange (s.tail);
        }

        const Point start (firstLine, startPosition.getIndexInLine());
        Point end;

        if (wasInserted)
        {
            const juce::CodeDocument::Position endPosition (doc, endIndex);
            end = { endPosition.getLineNumber(), endPosition.getIndexInLine() };
        }
        else
        {
            // The start line now holds its text before the start and the old
            // end line's text after the end.
            const auto endLine = firstLine + juce::jmax (0, numEntries - numLines);
            const auto newLength = juce::CodeDocument::Position (doc, firstLine, std::numeric_limits<int>::max())
                                       .getIndexInLine();
            // The end of a removal can no longer be looked up, so it is derived from lengths.
            // Removing 0:1 to 1:2 from "abc" and "defg" leaves "afg": 3 - 1 = 2 characters follow
            // the start, and the old end line had 4, so the end column was 2.
            auto endColumn = lines.lineLength (endLine) - (newLength - start.y);

            if (endLine == firstLine)
                endColumn = juce::jmax (start.y, endColumn);

            end = { endLine, juce::jmax (0, endColumn) };
        }

        changed = Selection (start.x, start.y, end.x, end.y);
    }

    if (wasInserted)
    {
        const auto added = numLines - numEntries;

        // An insertion cannot reduce the number of lines; if the counts say so, the layout had
        // lost step and is read again from scratch.
        if (added < 0)
            resyncAllLines();
        else
            linesChanged ({ firstLine, juce::jmin (numLines, firstLine + added + 1) }, true);
    }
    else
    {
        const auto removed = numEntries - numLines;

        if (removed < 0)
            resyncAllLines();
        else
            linesChanged ({ firstLine, firstLine + removed }, false);
    }

    // A transaction moved the carets itself.
    if (applyingTransaction)
        return;

    if (follow)
    {
        followChange (changed, wasInserted);
    }
    else if (selections.size() == 1)
    {
        // After an insertion the caret goes behind the new text, after a removal to where the text
        // was. A selected range collapses to that caret.
        const juce::CodeDocument::Position pos (doc, wasInserted ? endIndex : startIndex);
        selections.set (0, Selection (pos));
        cachedColumn = -1;
        notifySelectionListeners();
    }
}

void TextDocument::followChange (const Selection& range, bool wasInserted)
{
    for (auto& s : selections)
    {
        if (wasInserted)
            s.pushBy (range);
        else
            s.pullBy (range);
    }

    cachedColumn = -1;
    notifySelectionListeners();
}

void TextDocument::linesChanged (juce::Range<int> changed, bool wasInserted)
{
    auto& doc = CoallescatedCodeDocumentListener::document;
    const auto a = changed.getStart();
    const auto b = changed.getEnd();
    const auto numLines = doc.getNumLines();
    cachedBounds = {};

    if (wasInserted)
        widthsChanged ({ a, juce::jmax (a + 1, b) }, juce::jmax (0, b - a - 1));
    else
        widthsChanged ({ a, a + 1 }, -juce::jmax (0, b - a));

    if (! wasInserted && b > a)
    {
        // Lines a .. b became line a: entries a + 1 .. b go, entry a is set
        // anew (fresh layout and tokens).
        const auto entriesBefore = lines.size();
        lines.removeLines ({ a + 1, b + 1 });
        // Removing all the text can leave the document without a line a; its entry then has to go
        // too, or the layout would have one line more than the document.
        const bool lineRemains = a < numLines;

        if (lineRemains)
            lines.setLine (a, doc.getLine (a));
        else
            lines.removeLines ({ a, a + 1 });

        updateLinePositions (a, juce::jmin (b + 1, entriesBefore) - a, lineRemains ? 1 : 0);
        return;
    }

    // Has to be read before setLine: in an empty document line a has no entry yet, and the line
    // positions must then count no replaced entry.
    const bool lineExisted = a < lines.size();

    if (a < numLines)
        lines.setLine (a, doc.getLine (a));

    juce::StringArray inserted;
    inserted.ensureStorageAllocated (juce::jmax (0, b - a - 1));

    for (int i = a + 1; i < b; ++i)
        inserted.add (doc.getLine (i));

    lines.insertLines (a + 1, inserted);

    // A deletion inside one line (b = a) replaced line a by itself.
    updateLinePositions (a, lineExisted ? 1 : 0, a < numLines ? juce::jmax (1, b - a) : 0);
}

void TextDocument::widthsChanged (juce::Range<int> changedLines, int linesAdded)
{
    // Every line will be read again anyway, so there is nothing to keep track of.
    if (widestColumns < 0)
        return;

    // Lines added or removed move the lines after the first changed one:
    // changes noted before and not yet read, or the widest line removed,
    // mean reading every line again. A widest line that only changed is
    // read again with the others (totalBounds).
    const auto first = changedLines.getStart();
    const bool widestRemoved = linesAdded < 0 && widestLine > first && widestLine <= first - linesAdded;

    if (widestRemoved || (linesAdded != 0 && ! linesChangedSinceBounds.isEmpty()))
    {
        widestColumns = -1;
        linesChangedSinceBounds = {};
        return;
    }

    if (widestLine > first)
        widestLine += linesAdded;

    // The union also covers the lines between two separate edits. Reading those again costs time
    // but does not alter the result.
    linesChangedSinceBounds = linesChangedSinceBounds.isEmpty() ? changedLines : linesChangedSinceBounds.getUnionWith (changedLines);
}

void TextDocument::invalidateLines (juce::Range<int> lineRange)
{
    lines.invalidate (lineRange);
    cachedBounds = {};

    if (lineRange.isEmpty())
        widestColumns = -1;
    else
        widthsChanged ({ lineRange.getStart(), juce::jmin (lineRange.getEnd(), lines.size()) + 1 }, 0);

    if (lineRange.isEmpty())
    {
        rebuildLinePositions();
        return;
    }

    const auto first = juce::jlimit (0, lines.size(), lineRange.getStart());
    // The end is inclusive; clamped before the step past it, so that the
    // largest end does not overflow.
    const auto last = juce::jmax (first, juce::jmin (lineRange.getEnd(), lines.size() - 1) + 1);
    // No entry was added or removed, so the old and new counts are equal and only the heights can
    // move later lines.
    updateLinePositions (first, last - first, last - first);
}

void TextDocument::setMaxLineWidth (int maxWidth)
{
    if (maxWidth == lines.maxLineWidth)
        return;

    lines.maxLineWidth = maxWidth;
    // A new wrap width can change the rows of any line; the empty range stands for all of them.
    invalidateLines ({});
}

void TextDocument::clearTokens (juce::Range<int> lineRange)
{
    for (int i = juce::jmax (0, lineRange.getStart()); i < juce::jmin (lineRange.getEnd(), lines.size()); ++i)
        lines.clearLineTokens (i);
}

void TextDocument::applyTokens (juce::Range<int> lineRange, const juce::Array<Selection>& tokenRanges)
{
    const auto first = juce::jmax (0, lineRange.getStart());
    const auto end = juce::jmin (lineRange.getEnd(), lines.size());

    for (int i = first; i < end; ++i)
        lines.layoutLine (i);

    // Each range writes the lines it covers: the cost is the lines covered,
    // not lines times ranges. A later range overwrites an earlier one.
    for (const auto& range : tokenRanges)
    {
        const auto s = range.oriented();

        // The range is cut to the requested lines, so tokens outside them stay as they were,
        // whatever the ranges cover.
        for (int i = juce::jmax (first, s.head.x); i < end && i <= s.tail.x; ++i)
        {
            auto* e = lines.getEntry (i);
            const auto count = e->tokens.size();
            const auto from = juce::jmax (0, i == s.head.x ? s.head.y : 0);
            const auto to = juce::jmin (count, i == s.tail.x ? s.tail.y : count);

            for (int k = from; k < to; ++k)
                e->tokens.set (k, s.token);
        }
    }

    // Lines that no range covered are marked done as well; they keep the token values they already
    // had.
    for (int i = first; i < end; ++i)
        lines.getEntry (i)->tokensDirty = false;
}

juce::Array<std::pair<juce::String, int>> TextDocument::docCommentLines() const
{
    juce::Array<std::pair<juce::String, int>> result;

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& text = lines.getText (i);
        auto start = text.getCharPointer();

        while (! start.isEmpty() && CharacterClasses::isWhitespace (*start))
            ++start;

        const auto bytesLeft = std::strlen (start.getAddress());

        // The marker takes three bytes and at least one more must follow: a bare marker gives no
        // entry, while a marker and one space give an entry with empty text.
        if (bytesLeft >= 4 && juce::CharacterFunctions::compareUpTo (start, juce::CharPointer_ASCII ("//!"), 3) == 0)
            result.add ({ juce::String (start + 3).trim(), i });
    }

    return result;
}

//==============================================================================
float TextDocument::gap() const
{
    // Half of the extra line spacing: a font height of 16 and a spacing of 1.5 give 4.
    return (lineSpacing - 1.0f) * font.getHeight() * 0.5f;
}

bool TextDocument::isLineHidden (int line) const
{
    return foldRanges.isHidden (line);
}

float TextDocument::lineContribution (int line) const
{
    // A hidden line adds nothing, so the line after it gets the same top.
    if (isLineHidden (line))
        return 0.0f;

    const auto* e = lines.getEntry (line);
    return (lineSpacing - 1.0f) * lines.characterRectangle.getHeight() * 0.5f + (e != nullptr ? e->height : 0.0f);
}

void TextDocument::rebuildLinePositions()
{
    linePositions.clearQuick();
    // One more position than lines: entry i is the top of line i, and the last is the total
    // height. Three lines adding 20 each, the middle one hidden, give 0, 20, 20, 40.
    linePositions.ensureStorageAllocated (lines.size() + 1);
    float sum = 0.0f;

    for (int i = 0; i < lines.size(); ++i)
    {
        linePositions.add (sum);
        // Layout comes before the sum because the contribution reads the entry's height.
        lines.layoutLine (i);
        sum += lineContribution (i);
    }

    linePositions.add (sum);
}

void TextDocument::updateLinePositions (int first, int oldCount, int newCount)
{
    const auto entries = lines.size();
    // Callers change the entries first, so the earlier count is worked out backwards. If the
    // stored positions do not fit it, they are not patched but rebuilt.
    const auto oldEntries = entries - newCount + oldCount;

    if (linePositions.size() != oldEntries + 1 || first < 0 || first + oldCount > oldEntries)
    {
        rebuildLinePositions();
        return;
    }

    const auto top = linePositions.getUnchecked (first);
    const auto oldNext = linePositions.getUnchecked (first + oldCount);

    linePositions.removeRange (first + 1, oldCount);

    // The new tops go in with one move of the positions after them.
    auto running = top;
    juce::Array<float> tops;
    tops.ensureStorageAllocated (newCount);

    for (int k = 0; k < newCount; ++k)
    {
        running += lineContribution (first + k);
        tops.add (running);
    }

    linePositions.insertArray (first + 1, tops.begin(), tops.size());

    const auto delta = running - oldNext;

    // Only a change of height moves the lines after the change.
    if (delta != 0.0f)
        for (int i = first + newCount + 1; i < linePositions.size(); ++i)
            linePositions.getReference (i) += delta;
}

void TextDocument::foldStateChanged (FoldableLineRange::WeakPtr)
{
    // Folded lines take no room: the height changes, the widths stay.
    cachedBounds = {};
    // The range passed in is not consulted: all tops are summed again from the current hidden
    // state of each line.
    rebuildLinePositions();
}

} // namespace mcl
