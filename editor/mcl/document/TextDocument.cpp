#include "editor/mcl/document/TextDocument.h"

#include "editor/mcl/document/CharacterClasses.h"

#include <cmath>
#include <limits>

namespace mcl
{

namespace
{
constexpr float leftMargin = 6.0f;

int nextVisualColumn (int column, juce::juce_wchar c) noexcept
{
    return c == '\t' ? column - (column % 4) + 4 : column + 1;
}

template <typename Listener, typename Function>
void callLiving (const juce::Array<juce::WeakReference<Listener>>& listeners, Function&& f)
{
    // A copy: a listener may add or remove listeners while it is called.
    const auto copy = listeners;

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
    lines.font = font;
    lines.characterRectangle = { 0.0f, 0.0f, font.getStringWidthFloat (" "), font.getHeight() };
    selections.add (Selection());
    resyncAllLines();
    foldRanges.listeners.add (this);
}

TextDocument::~TextDocument()
{
    masterReference.clear();
}

void TextDocument::resyncAllLines()
{
    lines.entries.clear();

    for (int i = 0; i < getNumLines(); ++i)
        lines.insertLine (i, CoallescatedCodeDocumentListener::document.getLine (i));

    cachedBounds = {};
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

    if (index >= 0 && index < selections.size())
        return selections.getReference (index);

    return none;
}

void TextDocument::setSelections (const juce::Array<Selection>& newSelections, bool useUndo)
{
    cachedColumn = -1;

    if (useUndo)
    {
        selectionUndoManager->perform (new SelectionAction (*this, newSelections));
        return;
    }

    selections = newSelections;
    notifySelectionListeners();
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

//==============================================================================
juce::juce_wchar TextDocument::characterAt (Point p) const
{
    if (p.x < 0 || p.y < 0)
        return 0;

    if (p.x == getNumLines() && p.y == 0)
        return '\n';

    return p.y < lineLength (p.x) ? lines.characterAt (p.x, p.y) : (juce::juce_wchar) '\n';
}

bool TextDocument::stepCharacter (Point& p, bool forwards)
{
    cachedColumn = -1;

    if (forwards)
    {
        if (p.y < lineLength (p.x))
        {
            ++p.y;
            return true;
        }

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
        p = { p.x - 1, lineLength (p.x - 1) };
        return true;
    }

    return false;
}

int TextDocument::visualColumn (Point p) const
{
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

    for (auto c = text.getCharPointer(); ! c.isEmpty() && i < p.y; ++i)
        column = nextVisualColumn (column, c.getAndAdvance());

    return column;
}

void TextDocument::columnForVisualColumn (Point& p, int visual) const
{
    const auto text = codeLineText (p.x);
    int column = 0;
    int i = 0;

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

    if (noLineThere && ! wrapped)
        return false;

    const auto rowHeight = getRowHeight();
    const auto charWidth = lines.characterRectangle.getWidth();

    if (wrapped)
    {
        const auto r = boundsAt (p, 2);
        const auto y = down ? r.getY() + rowHeight : r.getY() - rowHeight + r.getHeight();
        const auto q = pointNearest ({ r.getX(), y });

        if (q.x == p.x && q.y < lineLength (p.x))
        {
            p = q;
            return true;
        }
    }

    if (cachedColumn == -1)
        cachedColumn = visualColumn (p);
    else
        p.y = cachedColumn;

    if (! down && p.x > 0 && rowCount (p.x - 1) > 1)
    {
        const auto r = boundsAt (p, 2);
        p = pointNearest ({ (float) cachedColumn * charWidth + leftMargin, r.getY() - rowHeight + r.getHeight() });
        return true;
    }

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
    result << getLineText (s.head.x).substring (s.head.y) << "\n";

    for (int i = s.head.x + 1; i < s.tail.x; ++i)
        result << getLineText (i) << "\n";

    result << getLineText (s.tail.x).substring (0, s.tail.y);
    return result;
}

//==============================================================================
juce::juce_wchar TextDocument::current (Point p, Direction direction)
{
    if (direction == down || direction == forwards)
        return characterAt (p);

    cachedColumn = -1;

    if (p.y > 0)
        return characterAt ({ p.x, p.y - 1 });

    if (p.x > 0)
        return characterAt ({ p.x - 1, lineLength (p.x - 1) });

    return characterAt (p);
}

bool TextDocument::stepBack (Point& p)
{
    return stepCharacter (p, false);
}

bool TextDocument::advance (Point& p, Direction direction)
{
    switch (direction)
    {
        case down:
        {
            const auto line = p.x;
            bool moved = stepRow (p, true);

            if (p.x == line && ! moved)
                return false;

            while (moved && foldRanges.isHidden (p.x))
                moved = stepRow (p, true);

            return true;
        }
        case up:
        {
            const auto before = p;

            if (! stepRow (p, false) || p == before)
                return false;

            auto last = p;

            while (foldRanges.isHidden (p.x) && stepRow (p, false) && p != last)
                last = p;

            return true;
        }
        case forwards:
            return stepCharacter (p, true);
        case backwards:
            return stepBack (p);
    }

    return false;
}

void TextDocument::moveToLineStart (Point& p, Direction direction)
{
    if (direction == forwards)
    {
        while (CharacterClasses::isWhitespace (current (p, direction)) && stepCharacter (p, true))
        {
        }

        return;
    }

    if (p.y != 0 && current (p, direction) == '\n' && direction == backwards)
        stepBack (p);

    bool seen = false;

    for (;;)
    {
        if (current (p, direction) == '\n')
            break;

        if (! stepBack (p))
            break;

        seen = seen || ! CharacterClasses::isWhitespace (current (p, direction));
    }

    if (! seen)
        return;

    while (CharacterClasses::isWhitespace (current (p, direction)) && stepCharacter (p, true))
    {
    }

    stepBack (p);
}

void TextDocument::movePoint (Point& p, Target target, Direction direction)
{
    if (direction < down || direction > backwards)
        return;

    switch (target)
    {
        case character:
            advance (p, direction);
            break;
        case lineStart:
            moveToLineStart (p, direction);
            break;
        default:
            // The word, expression, row and document moves are not part of
            // this model yet.
            break;
    }
}

//==============================================================================
void TextDocument::setDisplayedLineRange (juce::Range<int> range)
{
    if (range == displayedLines)
        return;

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
    const auto firstLine = juce::CodeDocument::Position (doc, startIndex).getLineNumber();
    const auto numLines = doc.getNumLines();
    const auto numEntries = lines.size();

    if (wasInserted)
    {
        const auto added = numLines - numEntries;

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

    if (selections.size() == 1)
    {
        const juce::CodeDocument::Position pos (doc, wasInserted ? endIndex : startIndex);
        selections.set (0, Selection (pos));
        cachedColumn = -1;
        notifySelectionListeners();
    }
}

void TextDocument::linesChanged (juce::Range<int> changed, bool wasInserted)
{
    auto& doc = CoallescatedCodeDocumentListener::document;
    const auto a = changed.getStart();
    const auto b = changed.getEnd();
    const auto numLines = doc.getNumLines();
    cachedBounds = {};

    if (! wasInserted && b > a)
    {
        // Lines a .. b became line a: entries a + 1 .. b go, entry a is set
        // anew (fresh layout and tokens).
        const auto entriesBefore = lines.size();
        lines.removeLines ({ a + 1, b + 1 });
        const bool lineRemains = a < numLines;

        if (lineRemains)
            lines.setLine (a, doc.getLine (a));
        else
            lines.removeLines ({ a, a + 1 });

        updateLinePositions (a, juce::jmin (b + 1, entriesBefore) - a, lineRemains ? 1 : 0);
        return;
    }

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

void TextDocument::invalidateLines (juce::Range<int> lineRange)
{
    lines.invalidate (lineRange);
    cachedBounds = {};

    if (lineRange.isEmpty())
    {
        rebuildLinePositions();
        return;
    }

    const auto first = juce::jlimit (0, lines.size(), lineRange.getStart());
    // The end is inclusive; clamped before the step past it, so that the
    // largest end does not overflow.
    const auto last = juce::jmax (first, juce::jmin (lineRange.getEnd(), lines.size() - 1) + 1);
    updateLinePositions (first, last - first, last - first);
}

void TextDocument::setMaxLineWidth (int maxWidth)
{
    if (maxWidth == lines.maxLineWidth)
        return;

    lines.maxLineWidth = maxWidth;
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

        if (bytesLeft >= 4 && juce::CharacterFunctions::compareUpTo (start, juce::CharPointer_ASCII ("//!"), 3) == 0)
            result.add ({ juce::String (start + 3).trim(), i });
    }

    return result;
}

//==============================================================================
float TextDocument::gap() const
{
    return (lineSpacing - 1.0f) * font.getHeight() * 0.5f;
}

bool TextDocument::isLineHidden (int line) const
{
    return foldRanges.isHidden (line);
}

float TextDocument::lineContribution (int line) const
{
    if (isLineHidden (line))
        return 0.0f;

    const auto* e = lines.getEntry (line);
    return (lineSpacing - 1.0f) * lines.characterRectangle.getHeight() * 0.5f + (e != nullptr ? e->height : 0.0f);
}

void TextDocument::rebuildLinePositions()
{
    linePositions.clearQuick();
    linePositions.ensureStorageAllocated (lines.size() + 1);
    float sum = 0.0f;

    for (int i = 0; i < lines.size(); ++i)
    {
        linePositions.add (sum);
        lines.layoutLine (i);
        sum += lineContribution (i);
    }

    linePositions.add (sum);
}

void TextDocument::updateLinePositions (int first, int oldCount, int newCount)
{
    const auto entries = lines.size();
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
    rebuildLinePositions();
}

float TextDocument::lineY (int line, int anchor) const
{
    const auto numEntries = lines.size();
    const auto i = juce::jmin (line, numEntries);
    const auto index = juce::jmin (i, linePositions.size() - 1);
    const auto top = index >= 0 ? linePositions.getUnchecked (index) : 0.0f;

    switch (anchor)
    {
        case 0:
            return top;
        case 1:
            return top + gap();
        case 2:
            return top + gap() + font.getAscent();
        case 3:
        {
            const auto* e = i >= 0 ? lines.getEntry (i) : nullptr;
            return top + gap() + (e != nullptr ? e->height : lines.characterRectangle.getHeight());
        }
        default:
            return 0.0f;
    }
}

int TextDocument::rowCount (int line) const
{
    const auto* e = lines.getEntry (line);
    const auto h = font.getHeight();

    if (e == nullptr || h <= 0.0f)
        return 1;

    return juce::roundToInt (e->height / h);
}

juce::RectangleList<float> TextDocument::characterBounds (int line, juce::Range<int> columns, int mode) const
{
    juce::RectangleList<float> result;
    const auto y = lineY (line, 0);
    const auto rowHeight = getRowHeight();

    if (line >= getNumLines() || lines.getEntry (line) == nullptr)
    {
        result.add ({ leftMargin, y, lines.characterRectangle.getWidth(), rowHeight });
        return result;
    }

    const auto* e = lines.getEntry (line);
    auto w = e->cellBounds.getWidth();
    auto h = e->cellBounds.getHeight();
    auto origin = e->cellBounds.getPosition();

    if (! (w > 0.0f) || ! (h > 0.0f))
    {
        w = font.getStringWidthFloat (" ");
        h = font.getHeight();
        origin = {};
    }

    const auto a = juce::jmax (0, columns.getStart());
    const auto b = juce::jmax (a, columns.getEnd());
    const auto rows = e->rowWidths.size();

    if (rows <= 1)
    {
        const auto va = GlyphArrangementArray::visualLength (e->text, a);
        const auto vb = GlyphArrangementArray::visualLength (e->text, b);
        auto width = (float) (vb - va) * w;

        if (width == 0.0f)
            width = w;

        result.add ({ (float) va * w + leftMargin, y, width, rowHeight });
        return result;
    }

    if (a < 1 && b == juce::jmax (0, e->characters.size()) && mode == 2)
    {
        for (int r = 0; r < rows; ++r)
            result.add ({ leftMargin, y + (float) r * rowHeight, (float) e->rowWidths[r] * w, rowHeight });

        return result;
    }

    for (int k = a; k < b; ++k)
    {
        const auto pos = e->positionOf (k, mode);
        auto height = h;

        if (pos.x == rows - 1)
            height = juce::jmax (0.0f, h + rowHeight - font.getHeight());

        auto width = w;

        if (e->characters[k] == '\t')
            width = (float) (4 - pos.y % 4) * w;

        if (width > 0.0f && height > 0.0f)
            result.add ({ (float) pos.y * w + leftMargin + origin.x, (float) pos.x * h + y + origin.y, width, height });
    }

    result.consolidate();
    return result;
}

juce::Rectangle<float> TextDocument::boundsAt (Point p, int mode) const
{
    const auto line = juce::jlimit (0, juce::jmax (0, lines.size() - 1), p.x);
    const auto column = juce::jlimit (0, lineLength (line), p.y);
    const auto bounds = characterBounds (line, { column, column + 1 }, mode);

    if (bounds.isEmpty())
        return {};

    return bounds.getRectangle (0);
}

Point TextDocument::pointNearest (juce::Point<float> position)
{
    if (! std::isfinite (position.x) || ! std::isfinite (position.y))
        return {};

    const auto y = position.y;
    const auto x = juce::jmax (leftMargin, position.x + lines.characterRectangle.getWidth() * 0.5f);
    const auto lastTop = linePositions.isEmpty() ? 0.0f : linePositions.getLast();

    if (y > lastTop && lines.size() > 0)
        return { lines.size() - 1, lineLength (lines.size() - 1) };

    const auto g0 = gap();
    auto f = g0;
    int found = -1;

    for (int i = 0; i < getNumLines(); ++i)
    {
        if (isLineHidden (i))
            continue;

        const auto* e = lines.getEntry (i);
        const auto h = e != nullptr ? e->height : 0.0f;
        const auto g = juce::jmax (f + h + g0, f - g0);

        if (f - g0 <= y && y < g)
        {
            found = i;
            break;
        }

        f = g;
    }

    if (found < 0)
        return {};

    auto glyphs = glyphsOfLine (found, {}, -1, true);

    for (int j = 0; j < glyphs.getNumGlyphs(); ++j)
    {
        const auto b = glyphs.getGlyph (j).getBounds();

        if (b.getX() <= x && x < b.getX() + juce::jmax (b.getWidth(), 0.0f) && b.getY() - g0 <= y
            && y < b.getY() - g0 + juce::jmax (b.getHeight() + 2.0f * g0, 0.0f))
            return { found, j };
    }

    return { found, glyphs.getNumGlyphs() };
}

juce::GlyphArrangement TextDocument::glyphsOfLine (int line, juce::Range<float> xRange, int tokenType, bool withSpace)
{
    if (auto* e = lines.getEntry (line))
    {
        lines.layoutLine (line);
        e->buildGlyphs (lines.font);
    }

    return lines.glyphsOfLine (line, lineY (line, 2), tokenType, xRange, withSpace);
}

} // namespace mcl
