// Compiler messages as markers under their text, the editor's area
// tooltips (placeholders, markers, the owner's hover text) and its
// documentation link.

#include "editor/mcl/editor/TextEditor.h"

#include <cmath>
#include <limits>

namespace mcl
{

namespace
{
// The whole number at the start of a text (after blanks, with an optional
// sign), 0 when there is none, clamped to the int range however many
// digits follow.
int leadingWholeNumber (const juce::String& text)
{
    auto t = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;

    if (*t == '-' || *t == '+')
    {
        negative = *t == '-';
        ++t;
    }

    juce::int64 value = 0;
    // One more than the largest int, so that after negation the smallest int can still be reached.
    constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;

    while (juce::CharacterFunctions::isDigit (*t))
    {
        // Clamping at every digit keeps value small enough that the next multiplication by 10
        // cannot overflow 64 bits.
        value = juce::jmin (limit, value * 10 + (juce::int64) (*t - '0'));
        ++t;
    }

    const auto signedValue = negative ? -value : value;
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), signedValue);
}
} // namespace

//==============================================================================
TextEditor::ErrorMarker::ErrorMarker (TextDocument& doc, const juce::String& m, int k) : document (&doc), kind (k)
{
    const auto rest = m.fromFirstOccurrenceOf ("Line ", false, false);
    const auto line = leadingWholeNumber (rest);

    const auto columnText = (rest.contains (", column ") ? rest.fromFirstOccurrenceOf ("column ", false, false)
                                                         : rest.fromFirstOccurrenceOf ("(", false, false))
                                .upToFirstOccurrenceOf (")", false, false);
    const auto column = leadingWholeNumber (columnText);

    message = rest.fromFirstOccurrenceOf (": ", false, false);

    // A line past the end marks the last one; a row before the first (no
    // "Line ", line 0 or below) is clamped into the document by the moves.
    const auto numLines = doc.getNumLines();
    // Worked out in 64 bits, because subtracting 1 from the smallest int would overflow.
    const auto row = (int) juce::jlimit ((juce::int64) -1, (juce::int64) juce::jmax (0, numLines - 1),
                                         (juce::int64) line - 1);

    const auto lineText = row >= 0 && row < numLines ? doc.getLineText (row).trimCharactersAtEnd (" \t\n\r")
                                                     : juce::String();
    const auto n = lineText.length();

    Point s, e;

    // A column at or beyond the last visible character marks the whole line. For "a = b;" n is 6,
    // so column 5 marks the line and column 4 only the name there. An empty line always qualifies,
    // since n - 1 is -1.
    if (column >= n - 1 || column == -1)
    {
        wholeLine = true;
        e = { row, 0 };
        doc.movePoint (e, TextDocument::lineEnd, TextDocument::forwards);
        s = e;
        doc.movePoint (s, TextDocument::lineStart, TextDocument::backwards);
    }
    else
    {
        // Both ends start at the reported column and walk outwards, so the marker covers the name
        // around it.
        s = { row, column };
        doc.movePoint (s, TextDocument::dottedIdentifier, TextDocument::backwards);
        e = { row, column };
        doc.movePoint (e, TextDocument::dottedIdentifier, TextDocument::forwards);

        // Where no name is found the range would be empty and show nothing, so it is widened to
        // one character.
        if (s == e)
            e.y += 1;
    }

    // Needed before the positions are made: the row may be -1 and the widening above may have
    // passed the line's end.
    s = doc.clamped (s);
    e = doc.clamped (e);

    auto& code = doc.getCodeDocument();
    start = juce::CodeDocument::Position (code, s.x, s.y);
    end = juce::CodeDocument::Position (code, e.x, e.y);
    // The ends move along with edits, so the marker stays on its text; update works out the
    // geometry from them again.
    start.setPositionMaintained (true);
    end.setPositionMaintained (true);
    update();
}

// Caches the underlines and the hover area in untransformed coordinates. draw and getTooltip apply
// the view transform themselves, so a change of transform alone needs no update.
void TextEditor::ErrorMarker::update()
{
    if (document == nullptr)
        return;

    const auto s = getSelection();
    underlines = document->selectionUnderlines (s, 2);
    const auto rects = document->selectionArea (s, {});
    const auto r = rects.isEmpty() ? juce::Rectangle<float>() : rects.getRectangle (0);

    // The width follows the first underline, so the hover area covers only the first row.
    if (wholeLine)
    {
        const auto length = underlines.isEmpty() ? 0.0f : underlines.getReference (0).getLength();
        area = { r.getX(), r.getY(), juce::jmax (length, 0.0f), r.getHeight() };
    }
    else
    {
        area = r;
    }
}

void TextEditor::ErrorMarker::drawZigZag (juce::Line<float> l, juce::Graphics& g, const juce::AffineTransform& transform,
                                          juce::Colour colour)
{
    // Transformed first, so the teeth keep their pixel size at any zoom.
    l.applyTransform (transform);

    const auto x1 = l.getStartX(), y1 = l.getStartY();
    const auto left = juce::jmin (x1, l.getEndX());
    const auto right = juce::jmax (x1, l.getEndX());

    // Casting a NaN or infinite width to int below would be undefined.
    if (! std::isfinite (left) || ! std::isfinite (right) || ! std::isfinite (y1))
        return;

    juce::Path p;
    p.startNewSubPath (x1, y1);

    // One point per 2 pixels, counted (a float step would stall far from
    // the origin) and bounded by a screen's width many times over.
    const auto steps = (int) juce::jmin (100000.0f, std::ceil ((right - left) / 2.0f));

    // From x 10 to 17 at y 50 there are 4 steps: (12, 47), (14, 49), (16, 47), then 18 is past the
    // end and stops the loop. The closing line goes to (17, 50).
    for (int k = 1; k <= steps; ++k)
    {
        const auto x = left + 2.0f * (float) k;

        if (! (x < right))
            break;

        p.lineTo (x, (k % 2) == 1 ? y1 - 3.0f : y1 - 1.0f);
    }

    p.lineTo (l.getEndX(), l.getEndY());
    g.setColour (colour);
    g.strokePath (p, juce::PathStrokeType (1.0f));
}

void TextEditor::ErrorMarker::draw (juce::Graphics& g, const juce::AffineTransform& transform, juce::Colour colour) const
{
    for (const auto& l : underlines)
        drawZigZag (l, g, transform, colour);
}

TooltipWithArea::Data TextEditor::ErrorMarker::getTooltip (const juce::AffineTransform& transform,
                                                           juce::Point<float> position) const
{
    const auto a = area.transformedBy (transform);

    // Empty data has an invalid id, which is how TextEditor::getTooltip knows to try the next
    // source.
    if (! a.contains (position))
        return {};

    TooltipWithArea::Data d;
    d.text = message;
    d.relativePosition = { a.getX(), a.getBottom() + 5.0f };
    // The id is made from the position, so it stays the same while the marker does not move on
    // screen.
    const auto where = juce::String (d.relativePosition.x) + ", " + juce::String (d.relativePosition.y);
    d.id = juce::Identifier (juce::String (where.hashCode64()));
    return d;
}

Selection TextEditor::ErrorMarker::getSelection() const
{
    return { start.getLineNumber(), start.getIndexInLine(), end.getLineNumber(), end.getIndexInLine() };
}

//==============================================================================
void TextEditor::setError (const juce::String& message)
{
    // An empty message removes the error. Warnings are not touched here; they pile up until
    // clearWarningsAndErrors.
    if (message.isEmpty())
        currentError.reset();
    else
        currentError = std::make_unique<ErrorMarker> (document, message, ErrorMarker::error);

    repaint();
}

void TextEditor::addWarning (const juce::String& message)
{
    warnings.add (new ErrorMarker (document, message, ErrorMarker::warning));
    repaint();
}

void TextEditor::clearWarningsAndErrors()
{
    currentError.reset();
    warnings.clear();
    repaint();
}

//==============================================================================
TooltipWithArea::Data TextEditor::getTooltip (juce::Point<float> position)
{
    // Sources are asked in order of priority: placeholders, the error, warnings, then the hover
    // function. The first hit wins.
    for (int i = 0; i < parameterSelections.size(); ++i)
    {
        auto p = parameterSelections.getUnchecked (i);
        // Brings the outline up to date with the current view before it is compared with the
        // position.
        p->update (document, viewTransform);
        const auto bounds = p->outline.getBounds();

        if (! p->outline.isEmpty() && bounds.contains (position))
        {
            TooltipWithArea::Data d;
            d.id = juce::Identifier ("ps" + juce::String (i));
            d.relativePosition = bounds.getBottomLeft();
            d.text = document.textOf (p->getSelection());
            return d;
        }
    }

    if (currentError != nullptr)
    {
        auto d = currentError->getTooltip (viewTransform, position);

        if (d.id.isValid())
            return d;
    }

    for (auto* w : warnings)
    {
        auto d = w->getTooltip (viewTransform, position);

        if (d.id.isValid())
            return d;
    }

    if (hoverTooltipFunction)
    {
        // The position is in view coordinates, so the transform is undone before looking up the
        // text.
        const auto q = document.pointNearest (position.transformedBy (viewTransform.inverted()));
        auto s = q, e = q;
        document.movePoint (s, TextDocument::identifier, TextDocument::backwards);
        document.movePoint (e, TextDocument::identifier, TextDocument::forwards);
        const auto word = document.textOf (Selection (s.x, s.y, e.x, e.y));

        if (word.isNotEmpty())
        {
            const auto text = hoverTooltipFunction (word, q.x);

            if (text.isNotEmpty())
            {
                TooltipWithArea::Data d;
                // The word serves as the id, which must not be empty; the test above ensures that.
                d.id = juce::Identifier (word);
                d.text = text;
                const auto boxes = document.characterBounds (q.x, { s.y, juce::jmax (s.y, e.y) }, 1);

                if (! boxes.isEmpty())
                    d.relativePosition = boxes.getRectangle (0).getBottomLeft().transformedBy (viewTransform);

                return d;
            }
        }
    }

    return {};
}

vantor::MarkdownLink TextEditor::getLink() const
{
    // There is a link only while the completion list is open with an item selected.
    if (currentAutocomplete != nullptr)
        if (auto* item = currentAutocomplete->getSelectedItem())
            return item->token->getDocumentationLink();

    return {};
}

} // namespace mcl
