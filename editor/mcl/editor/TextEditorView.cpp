// The text editor's view: transform, scrolling, zoom, layout of the child
// layers, and its reactions to edits, selections and scroll bars.

#include "editor/mcl/editor/TextEditor.h"

#include "editor/mcl/editor/FullEditor.h"

#include <cmath>
#include <limits>

namespace mcl
{

namespace
{
// The opening counterpart of a closing character (0 for none).
juce::juce_wchar openingFor (juce::juce_wchar c) noexcept
{
    switch (c)
    {
        case ')': return '(';
        case ']': return '[';
        case '}': return '{';
        case '>': return '<';
        case '"': return '"';
        default: return 0;
    }
}
} // namespace

juce::Rectangle<float> TextEditor::visibleArea() const
{
    // The scale is always finite and positive, so the transform inverts.
    return getLocalBounds().toFloat().transformedBy (viewTransform.inverted());
}

void TextEditor::updateViewTransform()
{
    const auto w = gutter.getGutterWidth();

    if (translation.x > 0.0f)
        translation.x = w;

    juce::Array<juce::Range<int>> none;
    closeAutocomplete (true, {}, none);

    viewTransform = juce::AffineTransform (scaleFactor, 0.0f, translation.x, 0.0f, scaleFactor, translation.y);

    highlight.setViewTransform (viewTransform);
    caret.setViewTransform (viewTransform);
    gutter.setViewTransform (viewTransform);
    lineBreakDisplay.setViewTransform (viewTransform);

    const auto visible = visibleArea();

    {
        const juce::ScopedValueSetter<bool> guard (updatingScrollBars, true);
        const auto total = document.totalBounds();

        verticalScrollBar.setRangeLimits (total.getY(), juce::jmax (total.getY(), total.getBottom()),
                                          juce::dontSendNotification);
        verticalScrollBar.setCurrentRange (visible.getY(), visible.getHeight(), juce::sendNotificationSync);

        if (! lineBreaksEnabled)
        {
            horizontalScrollBar.setRangeLimits (total.getX(), juce::jmax (total.getX(), total.getRight()),
                                                juce::dontSendNotification);
            horizontalScrollBar.setCurrentRange (visible.getX(), visible.getWidth(), juce::sendNotificationSync);
        }
    }

    // An editor without a size shows no rows: it publishes none, so that a
    // view of the document that is being made does not move the others
    // (nor does one that joins them, see resized).
    if (getWidth() > 0 && getHeight() > 0 && ! joiningOtherViews)
    {
        const juce::ScopedValueSetter<bool> guard (publishingDisplayedRange, true);
        document.setDisplayedLineRange (document.visibleLines (visible));
    }

    // Sticky lines come from the fold map of the frame the editor lives in
    // (the starts of the ranges holding the first row below the top one);
    // without a frame the list keeps what it holds.
    if (auto* frame = dynamic_cast<FullEditor*> (getParentComponent()))
    {
        stickyLines.clearQuick();

        if (showStickyLines)
        {
            const auto line = document.visibleLines (visible).getStart() + 1;

            for (auto* item : frame->foldMap.getItems())
                item->collectRangeStarts (stickyLines, line);
        }
    }

    repaint();
}

void TextEditor::translateView (float dy)
{
    if (! std::isfinite (dy))
        dy = 0.0f;

    const auto h = document.totalBounds().getHeight();
    gutter.setViewTransform (juce::AffineTransform::scale (scaleFactor));
    horizontalOffset = juce::jmin (0.0f, horizontalOffset);
    translation.x = gutter.getGutterWidth() + horizontalOffset;
    const auto lowest = juce::jmin ((float) getHeight() - scaleFactor * h, 0.0f);
    translation.y = juce::jlimit (lowest, 0.0f, translation.y + dy);
    updateViewTransform();
}

void TextEditor::scaleBy (float factor)
{
    juce::Array<juce::Range<int>> none;
    closeAutocomplete (true, {}, none);

    if (! std::isfinite (factor) || factor <= 0.0f)
        return;

    setScaleFactor (juce::jlimit (0.5f, 4.0f, scaleFactor * factor));
}

void TextEditor::setScaleFactor (float newScale)
{
    // A scale of 0, below 0 or no number would make the view transform
    // singular (every inverse mapping infinite or NaN): it changes nothing.
    if (! std::isfinite (newScale) || newScale <= 0.0f)
        return;

    auto anchor = document.getNumSelections() > 0 ? document.getSelection (0).head : Point();
    const auto first = getFirstLineOnScreen();
    const auto rows = getNumDisplayedRows();

    if (anchor.x < first || anchor.x >= juce::jmax (first, first + rows))
        anchor.x = first;

    const auto oldY = document.lineY (anchor.x, 2) * scaleFactor + translation.y;

    scaleFactor = newScale;
    updateLineBreakWidth();
    updateViewTransform();

    // Read again: wrapping may have moved the anchor's line.
    const auto newY = document.lineY (anchor.x, 2) * scaleFactor + translation.y;
    translateView (-(newY - oldY));
}

void TextEditor::scrollToCaret()
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto head = document.getNumSelections() > 0 ? document.getSelections().getLast().head : Point();
    const auto row = head.x;

    // A caret hidden by a fold shows it first, so that the scroll below
    // goes to where the caret is drawn.
    if (document.getFoldRanges().isHidden (row))
        document.getFoldRanges().unfoldContaining (row);

    const auto top = document.lineY (row, 0);
    const auto bottom = document.lineY (row, 3);
    const auto bounds = document.characterBounds (row, { head.y, head.y + 1 }, 2);
    const auto box = bounds.isEmpty() ? juce::Rectangle<float>() : bounds.getRectangle (0).transformedBy (viewTransform);
    const auto g = gutter.getGutterWidth();

    if (box.getRight() > (float) getWidth())
    {
        horizontalOffset -= box.getRight() - (float) getWidth();
        translateView (0.0f);
    }
    else if (g > 0.0f && box.getX() < g)
    {
        horizontalOffset -= box.getX() - g;
        translateView (0.0f);
    }

    auto visibleHeight = (float) getHeight();

    if (searchBox != nullptr)
        visibleHeight -= 2.0f * (float) searchBox->getHeight();

    const auto screenTop = top * scaleFactor + translation.y;
    const auto screenBottom = bottom * scaleFactor + translation.y;

    if (screenTop < 0.0f)
        translateView (-screenTop);
    else if (screenBottom > visibleHeight)
        translateView (visibleHeight - screenBottom);
}

void TextEditor::setFirstLineOnScreen (int row)
{
    translation.y = -document.lineY (row, 0) * scaleFactor;
    translateView (0.0f);
}

void TextEditor::scrollToLineCentred (float row)
{
    if (! std::isfinite (row))
        return;

    const auto centred = (double) row - (double) getNumDisplayedRows() * 0.5;
    const auto target = (int) juce::jlimit (-1.0e9, 1.0e9, centred);
    const auto bounds = document.characterBounds (target, { 0, 1 }, 1);
    const auto y = bounds.isEmpty() ? 0.0f : bounds.getRectangle (0).getY();
    const auto t = -(float) juce::roundToInt (y);

    if (t != translation.y)
    {
        const auto h = document.totalBounds().getHeight();
        translation.y = scaleFactor * juce::jlimit (juce::jmin ((float) getHeight() / scaleFactor - h, 0.0f), 0.0f, t);
        updateViewTransform();
    }
}

int TextEditor::getFirstLineOnScreen() const
{
    return document.visibleLines (visibleArea()).getStart();
}

int TextEditor::getNumDisplayedRows() const
{
    const auto rowHeight = document.getRowHeight();

    if (! (rowHeight > 0.0f))
        return 0;

    // Counted in double and bounded: a tiny scale shows more rows than an
    // int holds (and the sums of a first line and this count must not
    // overflow).
    const auto rows = (double) getHeight() / (double) scaleFactor / (double) rowHeight;
    return juce::roundToInt (juce::jlimit (0.0, (double) (std::numeric_limits<int>::max() / 4), rows));
}

//==============================================================================
void TextEditor::setLineBreakEnabled (bool on)
{
    if (on == lineBreaksEnabled)
        return;

    lineBreaksEnabled = on;

    if (on)
        horizontalOffset = 0.0f;

    resized();
    updateLineBreakWidth();
}

void TextEditor::updateLineBreakWidth()
{
    if (! lineBreaksEnabled)
    {
        document.setMaxLineWidth (-1);
        return;
    }

    const auto width = ((float) lineBreakWidth - gutter.getGutterWidth()) / scaleFactor;

    // A text area narrower than one character (an editor not laid out yet)
    // wraps nothing rather than every character onto a row of its own.
    if (! (width >= document.getCharacterRectangle().getWidth()))
    {
        document.setMaxLineWidth (-1);
        return;
    }

    document.setMaxLineWidth ((int) width);
}

void TextEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    caret.setBounds (0, 0, w, h);

    const auto barWidth = juce::jmin (w, 14);
    verticalScrollBar.setBounds (w - barWidth, 0, barWidth, h);
    auto r = w - barWidth;

    if (lineBreaksEnabled)
    {
        const auto strip = juce::jmin (r, 15);
        lineBreakDisplay.setBounds (r - strip, 0, strip, h);
        r -= strip;
    }

    lineBreakDisplay.setVisible (lineBreaksEnabled);

    lineBreakWidth = (int) ((float) r - 6.0f - 10.0f);
    updateLineBreakWidth();

    highlight.setBounds (0, 0, r, h);
    highlight.updateSelections();
    horizontalScrollBar.setVisible (! lineBreaksEnabled);

    const auto x = juce::jmin (w, (int) gutter.getGutterWidth());
    const auto barHeight = juce::jmin (h, 14);
    horizontalScrollBar.setBounds (x, h - barHeight, w - x, barHeight);

    gutter.setBounds (0, 0, r, h);

    if (searchBox != nullptr)
    {
        const auto boxHeight = juce::jmin (h, (int) (scaleFactor * document.getRowHeight() * 1.2f + 5.0f));
        searchBox->setBounds (0, h - boxHeight, w, boxHeight);
    }

    // The size bounds the translation and the visible rows. A new view of a
    // document that others show joins them, centred on their rows, without
    // moving them.
    const auto shown = document.getDisplayedLineRange();

    if (! hasShownRows && w > 0 && h > 0 && ! shown.isEmpty())
    {
        const juce::ScopedValueSetter<bool> joining (joiningOtherViews, true);
        translateView (0.0f);
        scrollToLineCentred ((float) (shown.getStart() + shown.getLength() / 2));
    }
    else
    {
        translateView (0.0f);
    }

    if (w > 0 && h > 0)
        hasShownRows = true;
}

//==============================================================================
bool TextEditor::skipsUpdatesWhileHidden() const
{
    return numCountedListeners (codeDocument) > 10 && codeDocument.getNumLines() > 2000 && ! isShowing();
}

void TextEditor::updateAfterTextChange (juce::Range<int> rows)
{
    if (insertingAutocompleteCode)
        return;

    document.invalidateLines (rows);
    ++numLineRefreshes;
    lastRefreshedRows = rows;

    if (languageManager != nullptr && rows.getLength() > 1)
        updateFoldRanges();

    clearWordHighlights();

    if (! rows.isEmpty() && rows.getEnd() != rows.getStart() + codeDocument.getNumLines())
        autocompleteDelay.startAutocompleteDelay();

    updateViewTransform();

    if (currentError != nullptr)
        currentError->update();

    for (auto* w : warnings)
        w->update();
}

void TextEditor::updateFoldRanges()
{
    if (languageManager != nullptr)
        document.getFoldRanges().setRanges (languageManager->createFoldRanges (codeDocument));
}

void TextEditor::focusAndRefresh()
{
    if (skipsUpdatesWhileHidden())
        updateAfterTextChange ({});

    if (isShowing())
        grabKeyboardFocus();
}

void TextEditor::codeDocumentTextDeleted (int startIndex, int endIndex)
{
    if (skipsUpdatesWhileHidden())
        return;

    const auto first = juce::CodeDocument::Position (codeDocument, startIndex).getLineNumber();
    const auto last = juce::CodeDocument::Position (codeDocument, endIndex).getLineNumber();
    updateAfterTextChange ({ first, juce::jmax (first, last + 1) });
}

void TextEditor::codeDocumentTextInserted (const juce::String& newText, int insertIndex)
{
    if (skipsUpdatesWhileHidden())
        return;

    const juce::CodeDocument::Position start (codeDocument, insertIndex);
    const auto line = start.getLineNumber();
    auto n = newText.length();

    if (n == 1)
    {
        // A character among the line-break characters of its line (between
        // CR and LF) takes the next line with it.
        const auto lineText = codeDocument.getLine (line);
        const auto textLength = lineText.trimCharactersAtEnd ("\r\n").length();
        const auto column = start.getIndexInLine();

        if (column >= textLength && column + 1 < lineText.length())
            n = 2;
    }

    const auto last = juce::CodeDocument::Position (codeDocument, insertIndex + n).getLineNumber();
    updateAfterTextChange ({ line, juce::jmax (line, last + 1) });
}

//==============================================================================
void TextEditor::selectionChanged()
{
    highlight.updateSelections();
    caret.resetBlinkPhase();
    gutter.repaint();
    highlight.setVisible (currentParameter == nullptr);

    updateBracketMatch();
    scrollToCaret();
}

void TextEditor::updateBracketMatch()
{
    const auto head = document.getSelection (0).head;
    auto p = document.clamped (head);

    // The character before the first caret; nothing before the document's
    // start.
    juce::juce_wchar c = 0;

    if (p.y > 0)
        c = document.characterAt ({ p.x, p.y - 1 });

    const auto opening = openingFor (c);

    if (opening == 0)
    {
        bracketMatch = {};
        bracketCaret = {};
        bracketMatchValid = false;
        return;
    }

    bracketCaret = document.getSelection (0);
    bracketMatchValid = true;
    bracketMatch = {};

    // Walks back to the document's start at most (line breaks are never
    // brackets, so each line's text is read without them).
    int depth = 0;
    auto line = p.x;
    auto column = p.y - 1;

    while (line >= 0)
    {
        while (--column >= 0)
        {
            const auto ch = document.characterAt ({ line, column });

            if (c == '"')
            {
                if (ch == '"')
                    depth = -1;
            }
            else if (ch == c)
            {
                ++depth;
            }
            else if (ch == opening)
            {
                --depth;
            }

            if (depth < 0)
            {
                bracketMatch = Selection (line, column + 1, line, column + 1);
                return;
            }
        }

        if (--line >= 0)
            column = document.lineLength (line);
    }
}

void TextEditor::displayedLineRangeChanged (juce::Range<int> newRange)
{
    if (publishingDisplayedRange)
        return;

    scrollToLineCentred ((float) (newRange.getStart() + newRange.getLength() / 2));
}

void TextEditor::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    if (updatingScrollBars || ! std::isfinite (newRangeStart))
        return;

    const auto v = (float) -newRangeStart * scaleFactor;

    if (bar == &verticalScrollBar)
    {
        const auto h = document.totalBounds().getHeight();
        translation.y = juce::jlimit (-h * scaleFactor, 0.0f, v);
    }
    else
    {
        const auto g = gutter.getGutterWidth();
        translation.x = v == 0.0f ? g : v;
        // The offset that the next translateView turns into the same x.
        horizontalOffset = v == 0.0f ? 0.0f : juce::jmin (0.0f, v - g);
    }

    updateViewTransform();
}

void TextEditor::searchItemsChanged()
{
    if (document.getNumSelections() > 0)
    {
        const auto r = document.getSelection (0).head.x;
        const auto visible = document.visibleLines (visibleArea());

        if (! visible.contains (r))
        {
            translation.y = -document.lineY (juce::jmax (r - 4, 0), 0) * scaleFactor;
            translateView (0.0f);
        }
    }

    clearWordHighlights();
    repaint();
}

} // namespace mcl
