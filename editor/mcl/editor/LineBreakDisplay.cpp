/*
 * Lays out one box for each wrapped row and fills the arrow outline into it. Boxes start in
 * document coordinates, from the text document's row counts and line tops, and are then mapped
 * through the stored view transform. Painting and the public box list share this calculation;
 * painting limits it to the lines inside the clip.
 */
#include "editor/mcl/editor/LineBreakDisplay.h"

namespace mcl
{

LineBreakDisplay::LineBreakDisplay (TextDocument& doc)
    : listener (doc.getCodeDocument()), document (doc), icon (createIcon())
{
    setInterceptsMouseClicks (false, false);
    listener.callback = [this] (bool, int, int) { repaint(); };
}

void LineBreakDisplay::setViewTransform (const juce::AffineTransform& t)
{
    viewTransform = t;
    repaint();
}

juce::Path LineBreakDisplay::createIcon()
{
    juce::Path p;
    p.setUsingNonZeroWinding (true);
    p.startNewSubPath (576.953f, 1367.720f);
    p.lineTo (576.953f, 1416.250f);
    p.cubicTo (576.953f, 1416.870f, 576.451f, 1417.370f, 575.832f, 1417.370f);
    p.lineTo (567.395f, 1417.370f);
    p.lineTo (567.395f, 1417.400f);
    p.lineTo (548.948f, 1417.400f);
    p.lineTo (548.948f, 1433.720f);
    p.lineTo (525.625f, 1410.400f);
    p.lineTo (548.948f, 1387.080f);
    p.lineTo (548.948f, 1403.400f);
    p.lineTo (564.606f, 1403.400f);
    p.lineTo (564.606f, 1367.720f);
    p.lineTo (576.953f, 1367.720f);
    p.closeSubPath();
    return p;
}

juce::Array<juce::Rectangle<float>> LineBreakDisplay::getIconBoxes() const
{
    return iconBoxes ({ 0, document.getNumLines() });
}

juce::Array<juce::Rectangle<float>> LineBreakDisplay::iconBoxes (juce::Range<int> lines) const
{
    juce::Array<juce::Rectangle<float>> boxes;
    // A strip 20 wide gives a side of 14; at a width of 6 or less the side is 0 and paint skips
    // the empty boxes.
    const auto side = juce::jmax (0.0f, (float) getWidth() - 6.0f);
    const auto fontHeight = document.getFontHeight();

    for (int i = juce::jmax (0, lines.getStart()); i < juce::jmin (lines.getEnd(), document.getNumLines()); ++i)
    {
        const auto rows = document.rowCount (i);

        if (rows < 2)
            continue;

        auto y = document.lineY (i, 0);

        for (int k = 0; k < rows - 1; ++k)
        {
            const auto mapped = juce::Rectangle<float> (3.0f, y + 3.0f, side, side).transformedBy (viewTransform);
            // The mapped x is dropped so that horizontal scrolling cannot push an icon out of the
            // strip; y and size still follow scroll and zoom.
            boxes.add (mapped.withX (0.0f));
            y += fontHeight;
        }
    }

    return boxes;
}

void LineBreakDisplay::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0x1AFFFFFF));

    // A singular transform, such as a zoom of 0, has no inverse to bring the clip into document
    // coordinates.
    if (viewTransform.isSingularity())
        return;

    // Only the lines inside the clip: the strip repaints with every view
    // change of a document of any length.
    const auto area = g.getClipBounds().toFloat().transformedBy (viewTransform.inverted());

    for (const auto& box : iconBoxes (document.visibleLines (area)))
    {
        if (box.isEmpty())
            continue;

        auto p = icon;
        p.applyTransform (p.getTransformToScaleToFit (box, true));
        g.fillPath (p);
    }
}

} // namespace mcl
