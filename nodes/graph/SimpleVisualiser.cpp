/*
 * Turns a subclass's curve, given in any coordinate space, into pixels and paints it. Each timer
 * tick runs refresh, which rebuilds both paths from scratch, fits them to the component and leaves
 * them for paint to draw. The getters for node, range and value serve the subclass while it
 * rebuilds, and fall back to defaults when there is no node to read.
 */
#include "nodes/graph/SimpleVisualiser.h"
#include "nodes/editor/NodeComponent.h"


namespace nodalis
{

simple_visualiser::simple_visualiser (NodeBase* node, vantor::PooledUIUpdater* updater)
    : NodalisExtraComponent<NodeBase> (node, updater)
{
    setSize (DefaultWidth, DefaultHeight);
}

NodeBase* simple_visualiser::getNode() const
{
    if (auto* n = getObject())
        return n;

    if (auto* nc = findParentComponentOfClass<NodeComponent>())
        return nc->getNode();

    return nullptr;
}

juce::Colour simple_visualiser::getNodeColour() const
{
    // An ARGB value of 0 counts as no colour set and falls through to the grey.
    if (auto* nc = findParentComponentOfClass<NodeComponent>())
        if (const auto c = nc->getHeader().getColour(); c.getARGB() != 0)
            return c;

    return juce::Colour (0xffaaaaaa);
}

ParameterRange simple_visualiser::getParameterRange (int index) const
{
    if (auto* n = getNode())
        if (auto* p = n->getParameterFromIndex (index))
            return ParameterRange::fromValueTree (p->getTreeWithValue());

    return {};
}

double simple_visualiser::getParameterValue (int index) const
{
    if (auto* n = getNode())
        if (auto* p = n->getParameterFromIndex (index))
            return p->getValue();

    return 0.0;
}

// The markers draw nothing but count towards the bounds. A flat curve alone has height 0 and
// refresh would leave it unscaled; with them it spans at least 1 x 1.
void simple_visualiser::addExtentMarker (juce::Path& p)
{
    p.startNewSubPath (0.0f, 0.0f);
    p.startNewSubPath (1.0f, 1.0f);
}

void simple_visualiser::addCurve (juce::Path& p, const float* values, int numValues)
{
    if (numValues <= 0)
        return;

    // Screen y grows downwards, so values are flipped: 0, 0.5, 1 become (0, 1), (1, 0.5), (2, 0).
    p.startNewSubPath (0.0f, 1.0f - values[0]);

    for (int j = 1; j < numValues; ++j)
        p.lineTo ((float) j, 1.0f - values[j]);
}

void simple_visualiser::buildPaths()
{
    mainPath.clear();
    secondPath.clear();
    rebuildPath (mainPath);
}

void simple_visualiser::refresh()
{
    buildPaths();

    const auto area = juce::Rectangle<float> (4.0f, 4.0f, (float) juce::jmax (0, getWidth() - 8),
                                              (float) juce::jmax (0, getHeight() - 8));

    for (auto* p : { &mainPath, &secondPath })
    {
        const auto b = p->getBounds();

        // The size test prevents a division by zero. At 100 x 60 the area is 92 x 52, so bounds of
        // 2 x 1 from the origin scale by 46 and 52, and (1, 0.5) lands on (50, 30).
        if (! p->isEmpty() && b.getWidth() > 0.0f && b.getHeight() > 0.0f)
            p->applyTransform (juce::AffineTransform::translation (-b.getX(), -b.getY())
                                   .scaled (area.getWidth() / b.getWidth(), area.getHeight() / b.getHeight())
                                   .translated (area.getX(), area.getY()));
    }

    // Dashing follows the scaling so that dash lengths and thickness are in pixels. The result is
    // an outline, which is why paint fills it.
    if (! secondPath.isEmpty())
    {
        const float dashes[] = { 2.0f, 2.0f };
        juce::Path dashed;
        juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createDashedStroke (dashed, secondPath, dashes, 2);
        secondPath.swapWithPath (dashed);
    }

    repaint();
}

void simple_visualiser::paint (juce::Graphics& g)
{
    if (showBackground)
    {
        g.fillAll (juce::Colour (0xff262626));
        g.setColour (juce::Colour (0xff060609));
        g.drawRect (getLocalBounds().toFloat(), 1.0f);
    }

    g.setColour (getNodeColour());

    if (! secondPath.isEmpty())
        g.fillPath (secondPath);

    g.strokePath (mainPath, juce::PathStrokeType (lineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

} // namespace nodalis
