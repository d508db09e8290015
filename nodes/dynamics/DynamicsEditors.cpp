/*
 * Draws an editor for a dynamics node: a static transfer curve, a held level bar and a modulation
 * drag row. Two independent ticks feed it: the curve view rereads the node's parameters and
 * rebuilds its paths, while the outer editor reads the display buffer and updates the held level.
 * Both ticks end in a repaint, and painting uses just the stored paths and level, so it touches
 * neither the node nor the buffer. Paths are kept in their own units and scaled to the component
 * when painted.
 */
#include "nodes/dynamics/DynamicsEditors.h"

#include "nodes/network/NodeBase.h"
#include "nodes/network/NodeParameter.h"

#include <cmath>

namespace nodalis
{
namespace dynamics
{

//==============================================================================
updown_editor::viz::viz (NodeBase* node, vantor::PooledUIUpdater* updater)
    : NodalisExtraComponent<NodeBase> (node, updater)
{
    // Built here as well, so that a paint before the first tick already has a curve.
    rebuildPaths();
}

updown_editor::viz::Paths updown_editor::viz::createPaths (const double* values, int numValues)
{
    // The order must match the parameter indices of updown_comp, which pick the values out below.
    double v[updown_comp::numParameters] = { -100.0, 1.0, 0.0, 1.0, 0.15, 50.0, 50.0, 1.0 };

    for (int i = 0; i < juce::jmin (numValues, (int) updown_comp::numParameters); ++i)
        v[i] = values[i];

    // A local instance computes the curve, so drawing leaves the state of the node itself alone.
    updown_comp scratch;
    scratch.setLowThreshold (v[updown_comp::LowThreshold]);
    scratch.setLowRatio (juce::jlimit (0.2, 100.0, v[updown_comp::LowRatio]));
    scratch.setHighThreshold (v[updown_comp::HighThreshold]);
    scratch.setHighRatio (juce::jlimit (0.2, 100.0, v[updown_comp::HighRatio]));
    scratch.setKnee (juce::jlimit (0.0, 0.5, v[updown_comp::Knee]));
    scratch.setRMS (v[updown_comp::RMS]);

    double levels[NumPoints];

    for (int i = 0; i < NumPoints; ++i)
        levels[i] = (double) i * 0.01;

    // Works in place: the input levels are replaced by the curve's output levels.
    scratch.evaluateCurve (levels, NumPoints);

    const auto y = [&levels] (int j)
    {
        // Tested before the limit, because a NaN fails both comparisons of jlimit and would pass
        // through it.
        const auto l = std::isfinite (levels[j]) ? levels[j] : 0.0;
        return (float) (1.0 - juce::jlimit (0.0, 1.0, l));
    };

    Paths p;
    // Painting stretches a path's bounds over the whole area. Without these two points, a curve
    // that only spans 0.2 to 0.8 would fill the full height.
    p.curve.startNewSubPath (0.0f, 0.0f);
    p.curve.startNewSubPath (1.0f, 1.0f);
    p.curve.startNewSubPath (0.0f, y (0));

    for (int j = 1; j < NumPoints; ++j)
        p.curve.lineTo ((float) j, y (j));

    for (auto f : { 0.25f, 0.5f, 0.75f })
    {
        p.grid.startNewSubPath (f, 0.0f);
        p.grid.lineTo (f, 1.0f);
        p.grid.startNewSubPath (0.0f, f);
        p.grid.lineTo (1.0f, f);
    }

    p.diagonal.startNewSubPath (0.0f, 1.0f);
    p.diagonal.lineTo (1.0f, 0.0f);
    return p;
}

void updown_editor::viz::rebuildPaths()
{
    auto* node = getObject();

    if (node == nullptr)
        return;

    // Left uninitialised beyond the first n entries, so n has to go along to createPaths.
    double values[updown_comp::numParameters];
    const auto n = juce::jmin (node->getNumParameters(), (int) updown_comp::numParameters);

    for (int i = 0; i < n; ++i)
        values[i] = node->getParameterFromIndex (i)->getValue();

    paths = createPaths (values, n);
    repaint();
}

void updown_editor::viz::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (4.0f);

    if (area.isEmpty())
        return;

    const auto draw = [&g, area] (const juce::Path& p, juce::Colour c, float thickness)
    {
        const auto b = p.getBounds();

        // A path without width or height has no invertible mapping onto the area; this also skips
        // paths that are still empty.
        if (b.getWidth() <= 0.0f || b.getHeight() <= 0.0f)
            return;

        auto scaled = p;
        scaled.applyTransform (juce::AffineTransform::fromTargetPoints (b.getTopLeft(), area.getTopLeft(), b.getTopRight(),
                                                                        area.getTopRight(), b.getBottomLeft(), area.getBottomLeft()));
        g.setColour (c);
        // Stroked after the transform, so the thickness is in pixels and not stretched with the
        // path.
        g.strokePath (scaled, juce::PathStrokeType (thickness));
    };

    draw (paths.grid, juce::Colours::white.withAlpha (0.1f), 1.0f);
    draw (paths.diagonal, juce::Colours::white.withAlpha (0.2f), 1.0f);
    draw (paths.curve, juce::Colours::white.withAlpha (0.8f), LineThickness);
}

//==============================================================================
juce::Component* updown_editor::createExtraComponentForNode (NodeBase& node, void* data, vantor::PooledUIUpdater* updater)
{
    return new updown_editor (static_cast<data::pimpl::dynamic_base*> (data), &node, updater);
}

updown_editor::updown_editor (data::pimpl::dynamic_base* slot, NodeBase* node, vantor::PooledUIUpdater* updater)
    : NodalisExtraComponent<data::pimpl::dynamic_base> (slot, updater),
      curveView (node, updater),
      dragHandle (updater)
{
    dragHandle.setSourceNode (node);
    addAndMakeVisible (curveView);
    addAndMakeVisible (dragHandle);
    // Comes last because it triggers resized, which lays out both children.
    setSize (DefaultWidth, DefaultHeight);
}

updown_editor::~updown_editor()
{
    detachFromUpdater();
    removeChildComponent (&dragHandle);
    removeChildComponent (&curveView);
}

float updown_editor::nextHeldLevel (float held, float level) noexcept
{
    // NaN counts as silence and infinity as 1. With 0.5 held, a level of 0.3 gives 0.485.
    level = juce::jlimit (0.0f, 1.0f, std::isnan (level) ? 0.0f : level);
    return level > std::abs (held) ? level : held * 0.97f;
}

void updown_editor::timerCallback()
{
    auto* slot = getObject();

    if (slot == nullptr)
        return;

    auto* rb = dynamic_cast<vantor::SimpleRingBuffer*> (slot->getCurrentData());

    if (rb == nullptr)
        return;

    float level = 0.0f;
    {
        // The lock covers just the read, so the buffer's writer does not wait for the repaint.
        const juce::ScopedLock sl (rb->getWriterLock());
        const auto& b = rb->getReadBuffer();

        if (b.getNumChannels() > 0)
            level = b.getMagnitude (0, 0, juce::jmin (NumLevelSamples, b.getNumSamples()));
    }

    heldLevel = nextHeldLevel (heldLevel, level);
    repaint();
}

juce::Rectangle<int> updown_editor::getHandleBounds() const
{
    const auto m = juce::jmin (getHeight(), 28);
    return { 0, getHeight() - m, getWidth(), m };
}

void updown_editor::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto m = juce::jmin (h, 28);
    // At 358 x 330, m is 28 and c is 282: the curve spans x 38 to 320, and the level bar is
    // painted from 322 to 340. Heights of 48 or less leave no curve.
    const auto c = juce::jmax (0, h - m - 20);
    curveView.setBounds ((w - h + m) / 2 + 10, 10, c, c);
    dragHandle.setBounds (getHandleBounds());
}

void updown_editor::paint (juce::Graphics& g)
{
    const auto v = curveView.getBounds().toFloat();
    const auto b = juce::jmin (v.getWidth(), 18.0f);
    const auto x = v.getRight() - b + 20.0f;

    g.setColour (juce::Colour (0xff000000));
    g.fillRect (x, v.getY(), b, v.getHeight());
    g.setColour (juce::Colour (0xffffffff));
    g.fillRect (x, v.getY(), b, juce::jmin (v.getHeight(), v.getHeight() * heldLevel));
}

} // namespace dynamics
} // namespace nodalis
