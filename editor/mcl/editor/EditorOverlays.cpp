/*
 * Turns the document's selections into caret bars and rounded selection shapes. Both layers work
 * out their geometry in document coordinates and map it through a view transform that each keeps
 * as its own copy, so a scroll or zoom has to reach both. Carets are computed afresh on each tick
 * and paint, whereas the selection outline is cached and stays as it was until updateSelections
 * runs.
 */
#include "editor/mcl/editor/EditorOverlays.h"

#include <cmath>

namespace mcl
{

namespace
{
// Averages the two diagonal entries, so a stretch of 2 by 1 counts as 1.5. Shear and rotation
// terms are ignored.
float scaleOf (const juce::AffineTransform& t)
{
    return (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;
}
} // namespace

//==============================================================================
CaretComponent::CaretComponent (TextDocument& doc) : document (doc)
{
    setInterceptsMouseClicks (false, false);
}

void CaretComponent::setViewTransform (const juce::AffineTransform& t)
{
    transform = t;
    repaint();
}

void CaretComponent::resetBlinkPhase()
{
    // Phase 0 gives an alpha of 0.5, which is above the 0.3 cut-off, so the caret is visible
    // straight away.
    blinkPhase = 0.0f;
    repaint();
}

juce::Array<juce::Rectangle<float>> CaretComponent::getCaretRectangles() const
{
    juce::Array<juce::Rectangle<float>> result;
    const auto rowHeight = document.getRowHeight();

    for (const auto& s : document.getSelections())
    {
        // Skipped carets leave no gap in the result, so its indices need not match those of the
        // selections.
        if (document.getFoldRanges().isHidden (s.head.x))
            continue;

        const auto g = document.boundsAt (s.head, 2);
        // Over a box at least 1.5 wide the first offset is 0; over a zero-width box it is -0.75.
        // Past column 0 the bar moves another 0.75 left.
        auto x = g.getX() + (juce::jmin (g.getWidth(), 1.5f) - 1.5f) * 0.5f;

        if (s.head.y != 0)
            x -= 0.75f;

        // Centres a full row height on the character box: a box 14 high in a row of 20 starts the
        // caret 3 above the box.
        const auto y = g.getY() + (g.getHeight() - rowHeight) * 0.5f;
        const auto box = juce::Rectangle<float> (x, y, 1.5f, rowHeight).transformedBy (transform);
        result.add ({ box.getX(), box.getY() - 1.0f, juce::jmax (0.0f, box.getWidth()),
                      juce::jmax (0.0f, box.getHeight() + 2.0f) });
    }

    return result;
}

float CaretComponent::getCaretAlpha() const
{
    if (! isTimerRunning())
        return 0.6f;

    // A phase of 4 gives about 0.12 and is hidden; a quarter turn gives 1.
    const auto s = std::sin (blinkPhase) * 0.5f + 0.5f;
    return s > 0.3f ? s : 0.0f;
}

void CaretComponent::timerCallback()
{
    // Kept within one turn: a phase that only grows would, after days of
    // focus, be too large for the step to change it.
    blinkPhase = std::fmod (blinkPhase + 0.32f, juce::MathConstants<float>::twoPi);

    // The margin of 3 leaves room for paint, which shifts the bar to the pixel grid and uses a
    // width of its own.
    for (const auto& r : getCaretRectangles())
        repaint (r.getSmallestIntegerContainer().expanded (3));
}

void CaretComponent::paint (juce::Graphics& g)
{
    const auto colour = getParentComponent() != nullptr
                            ? getParentComponent()->findColour (juce::CaretComponent::caretColourId)
                            : juce::Colours::white;
    g.setColour (colour.withAlpha (getCaretAlpha()));

    // The width is twice the whole part of the pixel scale, counted in physical pixels: at 1.5 it
    // is 2 x 1 / 1.5 = 1.33 units, or 2 pixels. Below a scale of 1 the whole part is 0, so a plain
    // 2 units is used.
    const auto physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto wholePixels = std::floor (physical);
    const auto caretWidth = wholePixels == 0.0f ? 2.0f : 2.0f * wholePixels / physical;

    // The grid of physical pixels, seen from the top-level component.
    float combinedScale = 1.0f;

    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        combinedScale *= scaleOf (c->getTransform());

    // One physical pixel measured in top-level units: a component scale of 1.5 on a display of 2
    // gives 1.5 / 3 = 0.5.
    const auto step = physical > 0.0f ? combinedScale / physical : 1.0f;
    auto* top = getTopLevelComponent();
    const auto rectangles = getCaretRectangles();

    for (const auto& r : rectangles)
    {
        auto x = r.getX();

        if (top != nullptr && top != this && step > 0.0f)
        {
            // Rounding happens in top-level coordinates because this component may itself start
            // between two pixels. With a step of 0.5, 10.3 becomes 10.5; y is left alone.
            const auto onTop = top->getLocalPoint (this, juce::Point<float> (x, r.getY()));
            const auto snapped = std::round (onTop.x / step) * step;
            x = getLocalPoint (top, juce::Point<float> (snapped, onTop.y)).x;
        }

        g.fillRect (x, r.getY(), caretWidth, r.getHeight());
    }

    const auto& selections = document.getSelections();

    if (selections.size() == 1 && selections.getFirst().isSingular())
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0a));

        for (const auto& r : rectangles)
            g.fillRect (0.0f, r.getY(), (float) getWidth(), r.getHeight());
    }
}

//==============================================================================
HighlightComponent::HighlightComponent (TextDocument& doc) : document (doc)
{
    setInterceptsMouseClicks (false, false);
    document.addFoldListener (this);
}

HighlightComponent::~HighlightComponent()
{
    // The document is held by reference and called here, so it must outlive this layer.
    document.removeFoldListener (this);
}

void HighlightComponent::setViewTransform (const juce::AffineTransform& t)
{
    transform = t;
    updateSelections();
}

juce::Rectangle<int> HighlightComponent::transformedBounds() const
{
    if (outline.isEmpty())
        return {};

    // The extra unit covers the half of the outline's stroke that falls outside the path.
    return outline.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (1);
}

juce::Path HighlightComponent::createSelectionOutline (const Selection& s) const
{
    return createSelectionOutline (document, s);
}

juce::Path HighlightComponent::createSelectionOutline (const TextDocument& document, const Selection& s)
{
    juce::Path p;

    if (s.isSingular())
        return p;

    const auto top = document.selectionUnderlines (s, 0);
    const auto lower = document.selectionUnderlines (s, 2);
    // Both lists are read with the same index, so the shorter one sets the limit.
    const auto rows = juce::jmin (top.size(), lower.size());

    if (rows == 0)
        return p;

    // The ends are compared, so a line may run in either direction.
    const auto right = [] (const juce::Line<float>& l) { return juce::jmax (l.getStartX(), l.getEndX()); };
    const auto left = [] (const juce::Line<float>& l) { return juce::jmin (l.getStartX(), l.getEndX()); };

    float y = juce::jmax (0.0f, top.getReference (0).getStartY() - 1.0f);
    p.startNewSubPath (right (top.getReference (0)), y);

    // Down the right edge: a point never above the one before.
    for (int i = 0; i < rows; ++i)
    {
        // Rows may overlap: after a lower line at 20 (y = 19), a next top line at 18 would give
        // 17, and the maximum holds y at 19 so the edge does not double back.
        y = juce::jmax (y, top.getReference (i).getStartY() - 1.0f);
        p.lineTo (right (top.getReference (i)), y);
        y = juce::jmax (y, lower.getReference (i).getStartY() - 1.0f);
        p.lineTo (right (lower.getReference (i)), y);
    }

    // Up the left edge: a point never below the one before.
    for (int i = rows; --i >= 0;)
    {
        y = juce::jmin (y, lower.getReference (i).getStartY() - 1.0f);
        p.lineTo (left (lower.getReference (i)), y);
        y = juce::jmin (y, top.getReference (i).getStartY() - 1.0f);
        p.lineTo (left (top.getReference (i)), y);
    }

    p.closeSubPath();
    return p.createPathWithRoundedCorners (2.0f);
}

void HighlightComponent::updateSelections()
{
    // Taken before the outline is cleared; otherwise the area of a selection that has gone would
    // not be repainted.
    const auto oldArea = transformedBounds();
    outline.clear();

    // Sorts a copy, so the document's own selection order does not change.
    auto selections = document.getSelections();
    selections.sort();

    for (const auto& s : selections)
        outline.addPath (createSelectionOutline (s));

    const auto area = oldArea.getUnion (transformedBounds());

    if (! area.isEmpty())
        repaint (area);
}

void HighlightComponent::drawHighlight (juce::Graphics& g) const
{
    if (! outline.isEmpty())
    {
        const auto c = getParentComponent() != nullptr
                           ? getParentComponent()->findColour (juce::CodeEditorComponent::highlightColourId)
                           : juce::Colours::blue;
        const auto from = c.withAlpha ((juce::uint8) 0x99);
        // A channel of 200 becomes 190, which makes the bottom of the gradient slightly darker.
        const auto darker = [] (juce::uint8 v) { return (juce::uint8) ((float) v * 0.952381f); };
        const auto to = juce::Colour (darker (c.getRed()), darker (c.getGreen()), darker (c.getBlue()), (juce::uint8) 0x99);
        const auto b = outline.getBounds();

        g.setGradientFill (juce::ColourGradient (from, 0.0f, b.getY(), to, 0.0f, b.getBottom(), false));
        g.fillPath (outline);

        // The stroke is scaled along with the view, so its width is divided by the zoom: 0.5 at a
        // zoom of 2 is drawn 1 wide.
        const auto scale = scaleOf (transform);
        g.setColour (juce::Colour (0x33959595));
        g.strokePath (outline, juce::PathStrokeType (scale > 0.0f ? 1.0f / scale : 1.0f));
    }

    for (const auto& match : document.getSearchResults())
    {
        for (const auto& r : document.selectionArea (match, {}))
        {
            // Keeps 85 percent of the height: a row area 20 high gives h = 17, and the padded box
            // runs from 1.15 above its top to 19.85 below it.
            const auto h = r.getHeight() - juce::jmin (r.getHeight(), 0.15f * r.getHeight());
            const juce::Rectangle<float> box (r.getX() - 2.0f, r.getY() + 0.05f * h - 2.0f,
                                              juce::jmax (0.0f, r.getWidth() + 4.0f), juce::jmax (0.0f, h + 4.0f));

            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
            g.fillRoundedRectangle (box, 2.0f);

            juce::Path p;
            p.addRoundedRectangle (box.getX(), box.getY(), box.getWidth(), box.getHeight(), 2.0f, 2.0f,
                                   true, true, true, true);
            g.setColour (juce::Colours::red.withAlpha ((juce::uint8) 0x66));
            g.strokePath (p, juce::PathStrokeType (1.0f));
        }
    }
}

} // namespace mcl
