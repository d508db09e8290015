/*
 * Draws a strip that maps a document's characters to tiny coloured cells, previews the lines under
 * the mouse, and scrolls the editor on clicks and drags. rebuild() lays out cells for the whole
 * document, and paint() draws those whose lines lie in displayedLines, a window that
 * setVisibleLines() derives from the editor's visible range. Mouse input goes the other way:
 * centreEditorOn() writes a new displayed range to the shared document, and the map and the editor
 * both follow it as listeners. Edits and selection changes start a timer rather than rebuild at
 * once. A rebuild requested while the map is not showing just sets dirty, and visibilityChanged()
 * makes up for it.
 */
#include "editor/mcl/panels/CodeMap.h"

#include "editor/mcl/editor/FullEditor.h"
#include "platform/dialogs/DialogSeam.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <algorithm>

namespace mcl
{
namespace
{
// ARGB values with a low alpha: paint() fills these over the finished cells, which have to stay
// readable underneath.
constexpr juce::uint32 selectionColour = 0x660000ff;
constexpr juce::uint32 visibleLinesColour = 0x33808080;
constexpr juce::uint32 hoverBandColour = 0x1affffff;

// A line from a float that may lie anywhere: bounded before the cast.
int toLine (float v)
{
    // Casting a float outside the int range is undefined, and a NaN would pass through jlimit,
    // hence the separate finite test. Both limits fit an int, with room left for small sums.
    return std::isfinite (v) ? (int) juce::jlimit (-1.0e9f, 1.0e9f, v) : 0;
}
} // namespace

//==============================================================================
CodeMap::HoverPreview::HoverPreview (CodeMap& o, int line) : owner (o)
{
    // The component has no height yet, so this covers a single line. mouseMove() calls
    // setCentreLine() again once the bounds are set.
    setCentreLine (line);
}

void CodeMap::HoverPreview::setCentreLine (int line)
{
    centreLine = line;
    const auto fontHeight = owner.document.getFontHeight();
    const auto half = fontHeight > 0.0f ? ((float) getHeight() / fontHeight) * 0.5f : 0.0f;
    const auto start = toLine ((float) line - half);
    rows = { start, juce::jmax (start, toLine ((float) line + half)) };

    if (rows.getStart() < 0)
        rows = rows.movedToStartAt (0);

    repaint();
}

// Tokenises the previewed lines on the spot, writes the tokens into the shared document, then
// draws the glyphs once per token type in that type's colour.
void CodeMap::HoverPreview::paint (juce::Graphics& g)
{
    auto& doc = owner.document;
    auto& code = doc.getCodeDocument();
    // Reading starts at the fold range that holds the first row, not at the row itself, so the
    // tokeniser sees the code leading up to it.
    const auto first = doc.getFoldRanges().innermostStartContaining (rows.getStart());
    const auto last = juce::jmax (first, rows.getEnd() + 1);
    auto* host = owner.findHost();
    auto* tokeniser = host != nullptr ? host->editor.tokeniser.get() : nullptr;

    if (tokeniser != nullptr)
    {
        juce::Array<Selection> tokens;
        juce::CodeDocument::Iterator it (juce::CodeDocument::Position (code, juce::jmax (first, 0), 0));

        while (! it.isEOF() && it.getLine() <= rows.getEnd())
        {
            const auto from = it.toPosition();
            const auto position = it.getPosition();
            const auto type = tokeniser->readNextToken (it);

            // A tokeniser that consumed nothing would repeat the same read for ever.
            if (it.getPosition() == position)
                break;

            const auto to = it.toPosition();
            tokens.add (Selection (from.getLineNumber(), from.getIndexInLine(), to.getLineNumber(), to.getIndexInLine())
                            .withToken (type));
        }

        // Old tokens go first, so that no stale colouring survives in lines that now yield fewer
        // tokens.
        doc.clearTokens ({ first, last });
        doc.applyTokens ({ first, last }, tokens);
    }

    juce::Rectangle<float> bounds;

    for (int line = rows.getStart(); line <= rows.getEnd() + 1; ++line)
    {
        const auto b = doc.characterBounds (line, { 0, doc.lineLength (line) + 1 }, 0).getBounds();
        bounds = bounds.isEmpty() ? b : bounds.getUnion (b);
    }

    const auto area = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xee333333));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (juce::Colour (0x99ffffff));
    g.drawRoundedRectangle (area.reduced (1.0f), 4.0f, 1.0f);

    // The shift puts the text's top left corner at (10, 10) and the scale is applied afterwards,
    // so that margin grows and shrinks with the zoom too.
    const auto transform = juce::AffineTransform::translation (-(bounds.getX() - 10.0f), -(bounds.getY() - 10.0f))
                               .scaled (zoom / 1.5f);

    // The colours belong to the editor in the frame. Without one, the box drawn above stays empty.
    if (host == nullptr)
        return;

    const auto& types = host->editor.colourScheme.types;

    for (int k = 0; k < types.size(); ++k)
    {
        g.setColour (types.getReference (k).colour);
        doc.glyphsInArea (bounds, k).draw (g, transform);
    }
}

//==============================================================================
CodeMap::CodeMap (TextDocument& doc) : document (doc)
{
    document.getCodeDocument().addListener (this);
    document.addSelectionListener (this);
    // Later changes arrive through displayedLineRangeChanged(). This picks up the range that was
    // published before the map existed.
    visibleLines = document.getDisplayedLineRange();
}

// Leaves both listener lists before anything else goes, so the document cannot call into a
// half-destroyed map. The preview refers back to this object and must not outlive it.
CodeMap::~CodeMap()
{
    document.getCodeDocument().removeListener (this);
    document.removeSelectionListener (this);
    cells.clear();
    preview.reset();
    rebuildTimer.stopTimer();
    stopTimer();
}

FullEditor* CodeMap::findHost()
{
    return FullEditor::findFrame (*this);
}

// Documents with maxLines lines or more get no map: rebuild(), setVisibleLines() and paint() all
// stop on this test.
bool CodeMap::isActive() const
{
    return document.getNumLines() < maxLines;
}

// Gives each line at least two pixels: a height of 600 shows at most 300 lines, and a document of
// 100 lines shows all 100. A result above 0 also proves that the height is not 0, which
// getPreviewBounds() relies on.
int CodeMap::getNumLinesToShow() const
{
    return juce::jmax (0, juce::jmin (getHeight() / 2, document.getNumLines()));
}

float CodeMap::getYForLine (int line) const
{
    const auto height = (float) getHeight();

    if (line < displayedLines.getStart())
        return 0.0f;

    // Together with the test above, this also catches every line when the window is empty, so the
    // division below never sees a length of 0.
    if (line >= displayedLines.getEnd())
        return height;

    return (float) (line - displayedLines.getStart()) / (float) displayedLines.getLength() * height;
}

// The inverse of getYForLine(), but without its limits: a y above or below the strip, as in a
// drag, gives a line outside the window.
float CodeMap::getLineForY (float y) const
{
    if (getHeight() <= 0)
        return (float) displayedLines.getStart();

    return y / (float) getHeight() * (float) displayedLines.getLength() + (float) displayedLines.getStart();
}

// Gives each character a fixed strength, so that text has a texture at this size. The remainder of
// 0 to 312 becomes 0.4 to about 1.4: 0 gives 102, 187 gives 254, and 188 or more gives 255. The
// result is never 0, because paint() takes an alpha of 0 to mean whitespace.
juce::uint8 CodeMap::getCharacterAlpha (juce::juce_wchar c)
{
    // The product wraps around in unsigned arithmetic, which is well defined. A signed type could
    // overflow.
    const auto hash = (juce::uint32) c * 120954801u;
    const auto a = (float) (hash % 313u) / 313.0f + 0.4f;
    return a >= 1.0f ? (juce::uint8) 255 : (juce::uint8) juce::roundToInt (a * 255.0f);
}

//==============================================================================
void CodeMap::rebuild()
{
    cells.clearQuick();

    // The cells are already gone at this point, so a map that is hidden holds no outdated
    // character positions.
    if (! isActive() || ! isShowing())
    {
        dirty = true;
        return;
    }

    dirty = false;

    auto& code = document.getCodeDocument();
    const auto numLines = document.getNumLines();
    const auto shown = getNumLinesToShow();
    auto* host = findHost();
    auto* tokeniser = host != nullptr ? host->editor.tokeniser.get() : nullptr;

    // A strip or a document without any line to show, or a strip without
    // room for a column (inside its 3-pixel margins), gets no cells.
    if (shown > 0 && getWidth() > 6 && tokeniser != nullptr)
    {
        const auto& types = host->editor.colourScheme.types;

        if (types.isEmpty())
            return;

        // The longest line sets the column width, between 1 and 80 characters. The scan stops as
        // soon as a line reaches 80, since nothing can raise it further.
        int longest = 1;

        for (int i = 0; i < numLines && longest < 80; ++i)
            longest = juce::jmax (longest, juce::jmin (80, document.lineLength (i)));

        // A strip 150 wide with a longest line of 80 gives columns of 144 / 80 = 1.8 pixels. In a
        // longer line, the columns from 82 on start beyond the right edge and get no cell.
        const auto xs = (float) (getWidth() - 6) / (float) longest;
        const auto ys = (float) getHeight() / (float) shown;
        const auto width = (float) getWidth();

        // Two iterators walk the same text: tokens runs ahead to the end of the next token, then
        // chars catches up one character at a time and gives each the colour of that token.
        juce::CodeDocument::Iterator tokens (code);
        juce::CodeDocument::Iterator chars (code);
        int lineStart = 0;
        int currentLine = 0;

        while (! tokens.isEOF())
        {
            const auto start = tokens.getPosition();
            const auto type = tokeniser->readNextToken (tokens);

            // Forces progress when the tokeniser consumes nothing. The character skipped this way
            // still gets a cell, because chars walks up to the new position.
            if (tokens.getPosition() == start)
                tokens.skip();

            const auto end = tokens.getPosition();
            const auto colour = juce::isPositiveAndBelow (type, types.size()) ? types.getReference (type).colour
                                                                              : juce::Colours::white;

            while (chars.getPosition() < end && ! chars.isEOF())
            {
                // Positions count from the start of the document, so a line's columns need the
                // position of its first character. This has to run before nextChar() moves on.
                if (chars.getLine() != currentLine)
                {
                    currentLine = chars.getLine();
                    lineStart = chars.getPosition();
                }

                const auto position = chars.getPosition();
                const auto column = position - lineStart;
                const auto c = chars.nextChar();

                // A character right of the strip would draw nothing: a long
                // line keeps only the cells that reach into the strip (paint
                // marks a selected tail as it would its cells).
                if ((float) column * xs + 3.0f >= width)
                    continue;

                Cell cell;
                cell.line = currentLine;
                cell.characterPosition = position;

                // Whitespace gets a cell as well, though a transparent one: it draws nothing
                // itself, but paint() needs its position to mark a selection across it.
                if (juce::CharacterFunctions::isWhitespace (c))
                {
                    cell.colour = juce::Colour (0x00000000u);
                }
                else
                {
                    cell.isUpper = juce::CharacterFunctions::isUpperCase (c);
                    cell.colour = colour.withAlpha (getCharacterAlpha (c));
                }

                // The y is measured from the document's first line, not from the window, so
                // scrolling needs no rebuild. paint() subtracts the offset.
                cell.area = { (float) column * xs + 3.0f, (float) currentLine * ys, xs, ys };
                cells.add (cell);
            }
        }
    }

    // The line count or the height may have changed, and the window depends on both.
    setVisibleLines (visibleLines);
    repaint();
}

void CodeMap::setVisibleLines (juce::Range<int> lines)
{
    if (! isActive())
        return;

    const auto n = document.getNumLines();
    const auto shown = getNumLinesToShow();
    visibleLines = lines;

    // Nothing to show: no window (and no division by the line count).
    if (shown <= 0 || n <= 0)
    {
        displayedLines = {};
        repaint();
        return;
    }

    const auto extra = (double) (shown - lines.getLength());
    const auto ratio = (double) lines.getStart() / (double) n;
    const auto start = (int) juce::jlimit (-1.0e9, 1.0e9, (double) lines.getStart() - std::round (extra * ratio));
    const auto end = (int) juce::jlimit (-1.0e9, 1.0e9, (double) lines.getEnd() + std::round ((1.0 - ratio) * extra));
    displayedLines = { start, juce::jmax (start, end) };

    if (displayedLines.getStart() < 0)
        displayedLines = displayedLines.movedToStartAt (0);

    // Both parts are rounded, and the visible range has a length of its own, so the window can
    // pass the end: 960 to 1000 in the example above gives 710 to 1010, moved back to 700 to 1000.
    if (displayedLines.getEnd() > n)
        displayedLines = displayedLines.movedToEndAt (n);

    if (visibleLines.getEnd() > n)
        visibleLines = visibleLines.movedToEndAt (n);

    repaint();
}

//==============================================================================
void CodeMap::paint (juce::Graphics& g)
{
    if (! isActive() || getNumLinesToShow() <= 0 || getWidth() <= 6)
        return;

    const auto W = (float) getWidth();

    // The selected character ranges, ordered and merged where they touch.
    juce::Array<juce::Range<int>> selected;
    auto& code = document.getCodeDocument();

    for (const auto& s : document.getSelections())
    {
        // A plain caret selects nothing and gets no mark.
        if (s.isSingular())
            continue;

        // Head and tail may come in either order, so the positions are sorted here. The end is
        // exclusive and takes in the character at the later position: 10 and 14 become 10 to 15.
        const auto a = Selection::toPosition (code, s.head).getPosition();
        const auto b = Selection::toPosition (code, s.tail).getPosition();
        const auto first = juce::jmin (a, b);
        const auto second = juce::jmax (a, b);
        selected.add ({ first, juce::jmax (first, second + 1) });
    }

    std::sort (selected.begin(), selected.end(),
               [] (juce::Range<int> x, juce::Range<int> y) { return x.getStart() < y.getStart(); });

    juce::Array<juce::Range<int>> merged;

    for (const auto& r : selected)
    {
        // Touching ranges count as one: 10 to 15 and 15 to 20 become 10 to 20. The list ends up
        // ascending and without overlaps, which the walk below needs.
        if (! merged.isEmpty() && r.getStart() <= merged.getReference (merged.size() - 1).getEnd())
            merged.getReference (merged.size() - 1) = merged.getLast().getUnionWith (r);
        else
            merged.add (r);
    }

    // Cells and ranges both go up the document: one walk of each.
    int nextRange = 0;
    // nextRange never goes back, so calls must come with ascending positions. A call out of order
    // would miss ranges that were already passed.
    const auto overlapsSelection = [&] (juce::Range<int> positions)
    {
        while (nextRange < merged.size() && merged.getReference (nextRange).getEnd() <= positions.getStart())
            ++nextRange;

        return nextRange < merged.size() && merged.getReference (nextRange).intersects (positions);
    };

    // One selection rectangle per row: from the left edge to the right edge
    // of the row's last selected character.
    juce::RectangleList<float> selectionRects;
    juce::Rectangle<float> rowSelection;
    bool rowSelected = false;

    // A row whose tail lies right of the strip (no cells kept for it) is
    // marked up to the strip's edge when that tail is selected.
    const auto finishRow = [&] (const Cell& last, float y)
    {
        // Runs from the character after the row's last cell to the start of the next line. It is
        // empty when every character of the row has a cell.
        const auto tail = juce::Range<int> (last.characterPosition + 1,
                                            juce::CodeDocument::Position (code, last.line + 1, 0).getPosition());

        if (! tail.isEmpty() && overlapsSelection (tail))
        {
            const juce::Rectangle<float> r (0.0f, y, W, last.area.getHeight());
            rowSelection = rowSelected ? rowSelection.getUnion (r) : r;
            rowSelected = true;
        }

        if (rowSelected)
            selectionRects.addWithoutMerging (rowSelection);

        rowSelected = false;
    };

    const auto& folds = document.getFoldRanges();
    bool first = true;
    float y0 = 0.0f;

    // Cells are in line order: start at the window's first line.
    const auto* cell = std::lower_bound (cells.begin(), cells.end(), displayedLines.getStart(),
                                         [] (const Cell& c, int line) { return c.line < line; });
    const Cell* lastOfRow = nullptr;
    float lastRowY = 0.0f;
    int rowLine = -1;
    bool rowHidden = false;

    for (; cell != cells.end() && cell->line < displayedLines.getEnd(); ++cell)
    {
        if (cell->line != rowLine)
        {
            // The row has to be closed before its successor's cells are tested, since its tail
            // comes first in the document.
            if (lastOfRow != nullptr)
                finishRow (*lastOfRow, lastRowY);

            lastOfRow = nullptr;
            rowLine = cell->line;
            // Asked once per row rather than once per cell.
            rowHidden = folds.isHidden (rowLine);
        }

        if (rowHidden)
            continue;

        // The first row drawn defines the top of the strip. Its y is cut to a whole pixel, and all
        // later rows are placed relative to it.
        if (first)
        {
            y0 = (float) (int) cell->area.getY();
            first = false;
        }

        const auto x = cell->area.getX();
        const auto y = cell->area.getY() - y0;
        const auto w = cell->area.getWidth();
        const auto h = cell->area.getHeight();

        if (overlapsSelection ({ cell->characterPosition, cell->characterPosition + 1 }))
        {
            const juce::Rectangle<float> r (0.0f, y, juce::jmax (0.0f, x + w), h);
            rowSelection = rowSelected ? rowSelection.getUnion (r) : r;
            rowSelected = true;
        }

        lastOfRow = cell;
        lastRowY = y;

        if (cell->colour.getAlpha() != 0)
        {
            // Text outside the editor's view is dimmed to 40 percent: an alpha of 255 becomes 102.
            const auto factor = visibleLines.contains (cell->line) ? 1.0f : 0.4f;
            const auto alpha = juce::jmin (255, juce::roundToInt ((float) cell->colour.getAlpha() * factor));
            auto top = y;
            // Marks are three quarters of the row high, and those that are not upper case lose the
            // top third of that. In a row 2 pixels high, an upper-case mark is 1.5 high, another
            // about 1.0 and starts about 0.5 lower.
            auto hh = h - juce::jmin (h, 0.25f * h);

            if (! cell->isUpper)
            {
                const auto d = juce::jmin (hh, 0.33f * hh);
                top += d;
                hh -= d;
            }

            g.setColour (cell->colour.withAlpha ((juce::uint8) alpha));
            g.fillRect (x, top, w - juce::jmin (w, 0.2f * w), hh);
        }
    }

    // The loop closes a row when the next one begins, so the last row is still open here.
    if (lastOfRow != nullptr)
        finishRow (*lastOfRow, lastRowY);

    g.setColour (juce::Colour (selectionColour));
    g.fillRectList (selectionRects);

    const auto y1 = getYForLine (visibleLines.getStart());
    const auto y2 = getYForLine (visibleLines.getEnd());
    g.setColour (juce::Colour (visibleLinesColour));
    g.fillRoundedRectangle (0.0f, y1, W, y2 - y1, 1.0f);
    g.drawRoundedRectangle (0.0f, y1, W, y2 - y1, 1.0f, 1.0f);

    if (hoverLine != -1 && ! dragging)
    {
        const auto half = visibleLines.getLength() / 2;
        const auto b1 = getYForLine (hoverLine - half);
        const auto b2 = getYForLine (hoverLine + half);
        g.setColour (juce::Colour (hoverBandColour));
        g.fillRect (0.0f, b1, W, b2 - b1);
    }
}

void CodeMap::resized()
{
    rebuild();
}

void CodeMap::visibilityChanged()
{
    if (isVisible() && dirty)
        rebuild();
}

//==============================================================================
juce::Rectangle<int> CodeMap::getPreviewBounds (const juce::MouseEvent& e)
{
    auto* host = findHost();
    auto* parent = getParentComponent();

    // No preview for a strip that shows no line.
    if (host == nullptr || parent == nullptr || getNumLinesToShow() <= 0)
        return {};

    // The frame's area where the preview lives: in the map's parent.
    const auto E = host->getParentComponent() != nullptr
                       ? parent->getLocalArea (host->getParentComponent(), host->getBounds())
                       : parent->getLocalArea (nullptr, host->getScreenBounds());

    if (E.getWidth() <= 0 || E.getHeight() <= 0)
        return {};

    const auto M = juce::jmin (getWidth(), E.getWidth());
    // The last term keeps the preview from reaching past the frame's left edge when the frame is
    // hardly wider than the map.
    const auto pw = juce::jmin (maxPreviewWidth, E.getWidth() / 3, E.getWidth() - M);
    const auto ph = (float) pw * (float) E.getHeight() / (float) E.getWidth();
    const auto eh = (float) E.getHeight();
    const auto freeSpace = eh - ph;
    const auto v = e.position.y / (float) getHeight();
    const auto top = juce::jmin (eh, v * freeSpace);
    const auto height = eh - top - juce::jmin (eh - top, (1.0f - v) * freeSpace);

    return { E.getX() + E.getWidth() - M - pw, E.getY() + juce::roundToInt (top), pw, juce::roundToInt (height) };
}

void CodeMap::removePreview()
{
    if (preview == nullptr)
        return;

    // JUCE fades a snapshot of the component, not the component itself, so the preview can be
    // deleted right away.
    if (preview->isShowing())
        juce::Desktop::getInstance().getAnimator().fadeOut (preview.get(), 200);

    preview->setVisible (false);
    preview.reset();
}

void CodeMap::clearHoverPreview()
{
    removePreview();
}

void CodeMap::mouseMove (const juce::MouseEvent& e)
{
    if (getHeight() <= 0)
        return;

    hoverLine = toLine ((float) displayedLines.getStart()
                        + (float) displayedLines.getLength() * e.position.y / (float) getHeight());

    if (hoverPreviewEnabled && preview == nullptr)
    {
        auto* parent = getParentComponent();

        if (parent != nullptr && ! getPreviewBounds (e).isEmpty())
        {
            preview = std::make_unique<HoverPreview> (*this, hoverLine);
            // Added invisible, so that fadeIn() makes it appear gradually instead of at full
            // strength at once.
            parent->addChildComponent (*preview);
            preview->setBounds (getPreviewBounds (e));
            juce::Desktop::getInstance().getAnimator().fadeIn (preview.get(), 600);
        }
    }

    if (preview != nullptr)
    {
        // Runs for a new preview as well as an existing one. The bounds come first because
        // setCentreLine() works out its rows from the height.
        preview->setBounds (getPreviewBounds (e));
        preview->setCentreLine (toLine (getLineForY (e.position.y)));
    }

    repaint();
}

void CodeMap::mouseEnter (const juce::MouseEvent&)
{
}

void CodeMap::mouseExit (const juce::MouseEvent&)
{
    hoverLine = -1;
    removePreview();
    repaint();
}

juce::PopupMenu CodeMap::createMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (smallWidthId, "Small Width", true, getWidth() < 100);
    menu.addItem (normalWidthId, "Normal Width", true, getWidth() > 100);
    menu.addItem (hoverPreviewId, "Enable Hover Preview", true, hoverPreviewEnabled);
    return menu;
}

void CodeMap::handleMenuResult (int result)
{
    // Choices go to the frame's settings, and no member changes here. A result that matches none
    // of the ids does nothing.
    if (result == smallWidthId)
        FullEditor::saveSetting (*this, FullEditor::Settings::MapWidth, 75);
    else if (result == normalWidthId)
        FullEditor::saveSetting (*this, FullEditor::Settings::MapWidth, 150);
    else if (result == hoverPreviewId)
        FullEditor::saveSetting (*this, FullEditor::Settings::EnableHover, ! hoverPreviewEnabled);
}

void CodeMap::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        auto menu = createMenu();
        vantor::PopupLookAndFeel lookAndFeel;
        menu.setLookAndFeel (&lookAndFeel);
        // The map may be deleted while the menu is open, so it is checked before its members are
        // used again.
        const juce::Component::SafePointer<CodeMap> self (this);
        const auto result = vantor::platform::DialogSeam::showPopupMenu (menu, juce::PopupMenu::Options().withTargetComponent (this));
        // lookAndFeel is declared after the menu and so is destroyed before it. The menu must not
        // keep pointing to it.
        menu.setLookAndFeel (nullptr);

        if (self != nullptr)
            handleMenuResult (result);

        return;
    }

    removePreview();
    // A click starts a glide from the centre of the visible lines to the clicked line, which
    // timerCallback() carries out.
    scrollPosition = (float) (visibleLines.getStart() + visibleLines.getLength() / 2);
    scrollTarget = getLineForY (e.position.y);
    startTimer (scrollStepMs);
}

void CodeMap::timerCallback()
{
    // Halves the remaining distance on each tick: from 100 to 200 it goes through 150, 175 and
    // 187.5.
    scrollPosition = (scrollTarget + scrollPosition) * 0.5f;

    if (scrollPosition == scrollTarget)
        stopTimer();

    const auto line = toLine (scrollPosition);

    if (line >= 0)
        centreEditorOn (line);
}

void CodeMap::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging && e.mouseWasDraggedSinceMouseDown())
    {
        dragging = true;
        // The drag takes over from the glide. With the timer stopped, mouseUp() will not jump back
        // to the line that was first clicked.
        stopTimer();
    }

    if (dragging && getHeight() > 0)
    {
        const auto n = (float) document.getNumLines();
        const auto v = (float) e.getPosition().y / (float) getHeight() * n;
        centreEditorOn (v < 0.0f ? 0 : toLine (juce::jmin (n, v)));
    }

    hoverLine = toLine (getLineForY (e.position.y));
    repaint();
}

void CodeMap::mouseUp (const juce::MouseEvent&)
{
    dragging = false;

    // Releasing the button during the glide cuts it short and goes straight to the clicked line.
    if (isTimerRunning())
    {
        stopTimer();
        const auto line = toLine (scrollTarget);

        if (line >= 0)
            centreEditorOn (line);
    }
}

void CodeMap::centreEditorOn (int line)
{
    const auto r = document.getDisplayedLineRange();
    const auto start = line - r.getLength() / 2;
    document.setDisplayedLineRange ({ start, juce::jmax (start, start + r.getLength()) });
}

//==============================================================================
void CodeMap::codeDocumentTextInserted (const juce::String&, int)
{
    // A rebuild walks the whole document, so edits only start the timer instead of each paying for
    // one.
    rebuildTimer.startTimer (rebuildDelayMs);
}

void CodeMap::codeDocumentTextDeleted (int, int)
{
    rebuildTimer.startTimer (rebuildDelayMs);
}

void CodeMap::selectionChanged()
{
    rebuildTimer.startTimer (rebuildDelayMs);
}

void CodeMap::displayedLineRangeChanged (juce::Range<int> newRange)
{
    // Needs no delay: the cells stay as they are, and just the window is worked out again.
    setVisibleLines (newRange);
}

} // namespace mcl
