/*
 * Turns the values a cloning node hands to its clones into a curve of lines and dots, framed by a
 * mode box above and a drag handle below. The tick drives it: it binds the mode box once, then
 * asks for a repaint, and paint computes the curve afresh from the node object, so no curve is
 * kept between paints. resized stores the display area that computeCurve and paint both build on.
 * Without a node object the curve stays empty and paint draws just the frame.
 */
#include "nodes/control/editors/DupliEditor.h"

#include "nodes/editor/NodeComponent.h"

#include <cmath>

namespace nodalis::duplilogic
{

namespace
{
constexpr int RowHeight = 28;
constexpr int Gap = 10;

// A line of one physical pixel, snapped to the pixel grid.
void drawPixelLine (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to)
{
    // The floor of 0.01 keeps the divisions below finite. At a scale of 2, y = 10.3 becomes round
    // (20.6) / 2 = 10.5 and the line is 0.5 units thick, which is one physical pixel.
    const auto scale = juce::jmax (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto snap = [scale] (float v) { return std::round (v * scale) / scale; };
    const auto thickness = 1.0f / scale;

    // A line with unequal y values is taken as vertical and stands at from.x, so slanted lines
    // cannot be drawn with this.
    if (from.y == to.y)
        g.fillRect (juce::Rectangle<float> (juce::jmin (from.x, to.x), snap (from.y), std::abs (to.x - from.x), thickness));
    else
        g.fillRect (juce::Rectangle<float> (snap (from.x), juce::jmin (from.y, to.y), thickness, std::abs (to.y - from.y)));
}
} // namespace

juce::Component* dynamic::editor::createExtraComponentForObject (NodeBase&, mothernode* object, vantor::PooledUIUpdater* updater)
{
    return new editor (dynamic_cast<ObjectType*> (object), updater);
}

dynamic::editor::editor (ObjectType* object, vantor::PooledUIUpdater* updater)
    : NodalisExtraComponent<ObjectType> (object, updater), dragHandle (updater), modeSelector ("Mode", "Spread")
{
    addAndMakeVisible (dragHandle);
    addAndMakeVisible (modeSelector);
    setSize (DefaultWidth, DefaultHeight);
}

dynamic::editor::~editor() { detachFromUpdater(); }

void dynamic::editor::resized()
{
    auto b = getLocalBounds();
    // Each slice is capped by the height still left, so a small editor gets empty parts, not
    // negative ones. At the default height of 236 the box takes 0 to 28, the display area 38 to
    // 198 and the handle 208 to 236.
    modeSelector.setBounds (b.removeFromTop (juce::jmin (RowHeight, b.getHeight())));
    b.removeFromTop (juce::jmin (Gap, b.getHeight()));
    dragHandle.setBounds (b.removeFromBottom (juce::jmin (RowHeight, b.getHeight())));
    b.removeFromBottom (juce::jmin (Gap, b.getHeight()));
    displayArea = b.toFloat();
}

void dynamic::editor::timerCallback()
{
    // The constructor runs before the editor has a parent, so the node can't be looked up there.
    if (! modesInitialised)
    {
        if (auto* nc = findParentComponentOfClass<NodeComponent>(); nc != nullptr && nc->getNode() != nullptr)
        {
            modeSelector.initModes (dynamic::getModeNames(), nc->getNode());
            modesInitialised = true;
        }
    }

    repaint();
}

juce::Colour dynamic::editor::getDotColour() const
{
    if (auto* nc = findParentComponentOfClass<NodeComponent>())
    {
        const auto c = nc->getHeader().getColour();
        return c == juce::Colours::transparentBlack ? juce::Colour (0xFFDADADA) : c;
    }

    return juce::Colour (0x99FFFFFF);
}

dynamic::editor::Curve dynamic::editor::computeCurve() const
{
    Curve curve;
    auto* object = getObject();

    if (object == nullptr)
        return curve;

    const auto inner = displayArea.reduced (5.0f);
    const auto n = object->getNumClones();
    const auto value = object->getValue();
    const auto gamma = object->getGamma();
    const auto mode = object->logic.getModeIndex();

    if (n <= 0)
        return curve;

    curve.lineY.reserve ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        // The generator is a mutable member because this method is const while drawing from it
        // changes its state.
        const auto g = dynamic::getValue (mode, i, n, value, gamma, random);
        // At the default size the inner area runs from y = 43 to 193, so g = 0.25 lies at 43 +
        // 0.75 x 150 = 155.5.
        curve.lineY.push_back (inner.getY() + (float) (1.0 - g) * inner.getHeight());
    }

    // One point per clone: the last one sits on the inner area's right edge.
    if (n > 1 && inner.getX() < (float) getWidth())
    {
        // The test for n > 1 also keeps this division from being by zero. Five clones on an inner
        // width of 140 stand 35 apart.
        const auto step = inner.getWidth() / (float) (n - 1);
        curve.points.reserve ((size_t) n);

        for (int i = 0; i < n; ++i)
            curve.points.push_back ({ inner.getX() + (float) i * step, curve.lineY[(size_t) i] });
    }

    return curve;
}

void dynamic::editor::paint (juce::Graphics& g)
{
    const auto a = displayArea;
    const auto inner = a.reduced (5.0f);

    g.setColour (juce::Colour (0xFF262626));
    g.fillRect (a);
    g.setColour (juce::Colour (0xFF060609));
    g.drawRect (a, 1.0f);

    // Computed once per paint, so that the lines, the band and the dots agree even when the mode
    // draws random values.
    const auto curve = computeCurve();
    const auto dot = getDotColour();
    // These start values are the wrong way round on purpose: without lines maxY stays below minY,
    // and the band is skipped.
    auto minY = (float) getHeight(), maxY = 0.0f;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x08));

    for (auto y : curve.lineY)
    {
        drawPixelLine (g, { inner.getX(), y }, { inner.getRight(), y });
        minY = juce::jmin (minY, y);
        maxY = juce::jmax (maxY, y);
    }

    if (maxY > minY)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x05));
        g.fillRect (juce::Rectangle<float> (inner.getX(), minY, inner.getWidth(), maxY - minY));
    }

    juce::Path path;

    for (size_t i = 0; i < curve.points.size(); ++i)
    {
        const auto p = curve.points[i];

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x08));
        drawPixelLine (g, { p.x, inner.getY() }, { p.x, inner.getBottom() });

        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);

        g.setColour (dot);
        g.fillRect (juce::Rectangle<float> (4.0f, 4.0f).withCentre (p));
    }

    if (! path.isEmpty())
    {
        g.setColour (dot);
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }
}

} // namespace nodalis::duplilogic
