#include "editor/mcl/editor/EditorOverlays.h"

#include <cmath>

namespace mcl
{

namespace
{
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
    blinkPhase = 0.0f;
    repaint();
}

juce::Array<juce::Rectangle<float>> CaretComponent::getCaretRectangles() const
{
    juce::Array<juce::Rectangle<float>> result;
    const auto rowHeight = document.getRowHeight();

    for (const auto& s : document.getSelections())
    {
        if (document.getFoldRanges().isHidden (s.head.x))
            continue;

        const auto g = document.boundsAt (s.head, 2);
        auto x = g.getX() + (juce::jmin (g.getWidth(), 1.5f) - 1.5f) * 0.5f;

        if (s.head.y != 0)
            x -= 0.75f;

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

    const auto s = std::sin (blinkPhase) * 0.5f + 0.5f;
    return s > 0.3f ? s : 0.0f;
}

void CaretComponent::timerCallback()
{
    blinkPhase += 0.32f;

    for (const auto& r : getCaretRectangles())
        repaint (r.getSmallestIntegerContainer().expanded (3));
}

void CaretComponent::paint (juce::Graphics& g)
{
    const auto colour = getParentComponent() != nullptr
                            ? getParentComponent()->findColour (juce::CaretComponent::caretColourId)
                            : juce::Colours::white;
    g.setColour (colour.withAlpha (getCaretAlpha()));

    for (const auto& r : getCaretRectangles())
        g.fillRect (r.withWidth (2.0f));
}

//==============================================================================
HighlightComponent::HighlightComponent (TextDocument& doc) : document (doc)
{
    setInterceptsMouseClicks (false, false);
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

    return outline.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (1);
}

void HighlightComponent::updateSelections()
{
    const auto oldArea = transformedBounds();
    outline.clear();

    auto selections = document.getSelections();
    selections.sort();

    for (const auto& s : selections)
    {
        if (s.isSingular())
            continue;

        for (const auto& r : document.selectionArea (s, {}))
            outline.addRectangle (r);
    }

    const auto area = oldArea.getUnion (transformedBounds());

    if (! area.isEmpty())
        repaint (area);
}

void HighlightComponent::drawOutline (juce::Graphics& g) const
{
    if (outline.isEmpty())
        return;

    const auto c = getParentComponent() != nullptr
                       ? getParentComponent()->findColour (juce::CodeEditorComponent::highlightColourId)
                       : juce::Colours::blue;
    g.setColour (c.withAlpha ((juce::uint8) 0x99));
    g.fillPath (outline);
}

//==============================================================================
GutterComponent::GutterComponent (TextDocument& doc) : document (doc)
{
    setInterceptsMouseClicks (false, false);
}

float GutterComponent::getGutterWidth() const
{
    const auto count = document.getNumLines();
    const auto digits = count < 1 ? 1 : (int) std::log10 ((double) count) + 1;
    return (float) (digits + 3) * document.getCharacterRectangle().getWidth() * scaleFactor;
}

void GutterComponent::setViewTransform (const juce::AffineTransform& t)
{
    transform = t;
    scaleFactor = scaleOf (t);
    repaint();
}

void GutterComponent::disableBreakpoints()
{
    breakpointsEnabled = false;
    repaint();
}

void GutterComponent::paint (juce::Graphics& g)
{
    const auto w = getGutterWidth();

    if (! (w > 0.0f) || transform.isSingularity())
        return;

    g.setColour (juce::Colour (0xff2b2b2b));
    g.fillRect (0.0f, 0.0f, w, (float) getHeight());

    const auto area = getLocalBounds().toFloat().transformedBy (transform.inverted());
    auto font = document.getFont();
    g.setFont (font.withHeight (font.getHeight() * scaleFactor));
    g.setColour (juce::Colours::white.withAlpha (0.4f));

    for (const auto& row : document.rowsInArea (area))
    {
        if (row.rects.isEmpty())
            continue;

        const auto r = row.rects.getFirst().transformedBy (transform);
        g.drawText (juce::String (row.row + 1), juce::Rectangle<float> (0.0f, r.getY(), w - 4.0f * scaleFactor, r.getHeight()),
                    juce::Justification::centredRight, false);
    }
}

} // namespace mcl
