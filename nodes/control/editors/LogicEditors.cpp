/*
 * Implements the small editors that nodes show for smoothing, mapping, range, logic, fader and
 * MIDI modes. The factories hand each editor its node and a typed pointer to the node object,
 * which may be null; the editor then keeps its default picture. Ticks copy the object's state on
 * the message thread, and the mapping, range and logic editors rebuild or repaint just when that
 * copy differs from what they last showed. Mapping and range curves are built in the coordinates
 * of their values and fitted to the plot at paint time by the shared helpers at the top, while the
 * fader graph fits its paths when it rebuilds them.
 */
#include "nodes/control/editors/LogicEditors.h"

#include "nodes/control/editors/OutputListEditor.h"

#include "nodes/control/SmoothedParameter.h"
#include "nodes/editor/NodeComponent.h"
#include "nodes/network/NodeBase.h"
#include "nodes/network/NodeParameter.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <cmath>

namespace nodalis
{

namespace control::editor_detail
{

// Gives a fully transparent colour when there is no enclosing node component or it has no node.
// Callers test for that and put their own fallback in its place.
juce::Colour findNodeColour (const juce::Component& c)
{
    if (auto* nc = c.findParentComponentOfClass<NodeComponent>())
        if (auto* n = nc->getNode())
            return n->getColour();

    return juce::Colour (0x00000000);
}

// The size of one physical pixel in the component's units: a scale of 2 gives 0.5. A scale that is
// zero, negative or not finite gives 1, so callers can divide by the result.
float getPixelSize (const juce::Component& c)
{
    const auto scale = juce::Component::getApproximateScaleFactorForComponent (const_cast<juce::Component*> (&c));
    return scale > 0.0f && std::isfinite (scale) ? 1.0f / scale : 1.0f;
}

// Keeps the cast to float in range: an infinite input becomes plus or minus 1e30, well inside what
// a float holds. NaN needs its own test because it fails both comparisons of the limit and would
// pass through it.
float toPathCoordinate (double v) noexcept
{
    constexpr double limit = 1.0e30;
    return std::isnan (v) ? 0.0f : (float) juce::jlimit (-limit, limit, v);
}

void drawPlotFrame (juce::Graphics& g, juce::Rectangle<float> plot)
{
    g.setColour (juce::Colour (0xff262626));
    g.fillRect (plot);
    g.setColour (juce::Colour (0xff060609));
    g.drawRect (plot, 1.0f);
}

void drawPlotGrid (juce::Graphics& g, const juce::Component& c, juce::Rectangle<float> plot)
{
    const auto px = getPixelSize (c);
    // Rounds to whole physical pixels so that the thin lines stay sharp: with px = 0.5, 10.3
    // becomes round (20.6) x 0.5 = 10.5.
    const auto snap = [px] (float v) { return std::round (v / px) * px; };

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));

    const auto cy = snap (plot.getCentreY());
    const auto cx = snap (plot.getCentreX());
    g.fillRect (juce::Rectangle<float> (snap (plot.getX() + 5.0f), cy, snap (plot.getWidth() - 10.0f), px));
    g.fillRect (juce::Rectangle<float> (cx, snap (plot.getY() + 5.0f), px, snap (plot.getHeight() - 10.0f)));

    const auto inner = plot.reduced (5.0f);
    g.drawRect (juce::Rectangle<float> (snap (inner.getX()), snap (inner.getY()), snap (inner.getWidth()), snap (inner.getHeight())), px);
}

// Moves the path's bounds to the origin, scales them, then moves them to the plot less 10 on every
// side; the order matters, as scaling first would also scale the offset. For unit bounds and a 100
// x 100 plot at the origin, (0.5, 0.25) lands on (50, 30). A path without width or height gets a
// scale of 0 on that axis in place of a division by zero.
juce::AffineTransform getCurveTransform (juce::Rectangle<float> pathBounds, juce::Rectangle<float> plot)
{
    const auto target = plot.reduced (10.0f);
    const auto sx = pathBounds.getWidth() > 0.0f ? juce::jmax (0.0f, target.getWidth() / pathBounds.getWidth()) : 0.0f;
    const auto sy = pathBounds.getHeight() > 0.0f ? juce::jmax (0.0f, target.getHeight() / pathBounds.getHeight()) : 0.0f;

    return juce::AffineTransform::translation (-pathBounds.getX(), -pathBounds.getY())
        .scaled (sx, sy)
        .translated (target.getX(), target.getY());
}

void drawCurves (juce::Graphics& g, const juce::Component& c, const juce::Path& full, const juce::Path& value,
                 juce::Rectangle<float> plot, juce::Colour colour)
{
    if (full.isEmpty())
        return;

    const auto px = getPixelSize (c);
    // Both paths go through the transform of the full path. The value path is usually shorter, so
    // fitting it to its own bounds would stretch it away from the curve it is meant to trace.
    const auto t = getCurveTransform (full.getBounds(), plot);

    auto mappedFull = full;
    mappedFull.applyTransform (t);
    auto mappedValue = value;
    mappedValue.applyTransform (t);

    g.setColour (colour);

    juce::Path dashed;
    // Dash lengths and stroke widths are multiples of the physical pixel, so the pattern looks the
    // same at different zoom levels.
    const float dashes[] = { 4.0f * px, 4.0f * px };
    juce::PathStrokeType (2.0f * px).createDashedStroke (dashed, mappedFull, dashes, 2);
    g.fillPath (dashed);

    g.strokePath (mappedValue, juce::PathStrokeType (4.0f * px));
}

juce::Colour getPlotCurveColour (const juce::Component& c)
{
    // The test is on alpha, so a node whose colour is fully transparent is treated like no node at
    // all.
    const auto colour = findNodeColour (c);
    return colour.getAlpha() != 0 ? colour : juce::Colours::white.withAlpha ((juce::uint8) 0xcc);
}

} // namespace control::editor_detail

namespace
{
using namespace control::editor_detail;

// The handle's node: the editor's own node when the factory gave one.
void bindHandle (ModulationSourceBaseComponent& handle, NodeBase* n)
{
    if (n != nullptr)
        handle.setSourceNode (n);
}

// The record of the node object, found by a run-time type test (none when
// the object is of another type).
template <class Logic>
control::pimpl::combined_parameter_base<Logic>* recordOf (mothernode* object)
{
    return dynamic_cast<control::pimpl::combined_parameter_base<Logic>*> (object);
}

} // namespace

//==============================================================================
juce::Component* smoothers::dynamic_base::editor::createExtraComponentForObject (NodeBase& n, mothernode* object,
                                                                                  vantor::PooledUIUpdater* updater)
{
    // Two tests in a row: the object must be a smoothed parameter, and the smoother inside it must
    // be the dynamic kind. If either fails the editor gets null, and its ticks return before they
    // touch the dot or the mode box.
    smoothers::dynamic_base* smoother = nullptr;

    if (auto* s = dynamic_cast<control::smoothed_parameter_base*> (object))
        smoother = dynamic_cast<smoothers::dynamic_base*> (s->getSmootherObject());

    return new editor (&n, smoother, updater);
}

smoothers::dynamic_base::editor::editor (NodeBase* n, smoothers::dynamic_base* smoother, vantor::PooledUIUpdater* updater)
    : NodalisExtraComponent<smoothers::dynamic_base> (smoother, updater),
      node (n),
      dragHandle (updater),
      modeBox ("Mode", "Linear Ramp")
{
    bindHandle (dragHandle, n);
    addAndMakeVisible (modeBox);
    addAndMakeVisible (dragHandle);
    setSize (DefaultWidth, DefaultHeight);
}

smoothers::dynamic_base::editor::~editor()
{
    // Detaching here, while the members still exist, keeps ticks from reaching an editor that is
    // partly destroyed.
    detachFromUpdater();
}

// The dot sits in a square at the bottom right, under the 24 px mode box and a 10 px gap. For 200
// x 60 the square is 60 - 24 - 10 = 26 wide, and the dot is (179, 39, 16, 16). The 24 and 10 must
// match those in resized, or the dot and the handle drift apart.
juce::Rectangle<float> smoothers::dynamic_base::editor::getDotArea() const
{
    const float h = (float) getHeight(), w = (float) getWidth();
    const float b = juce::jmin (h, juce::jmin (24.0f, h));
    const float gap = juce::jmin (10.0f, h - b);
    const float r = h - b - gap;
    const float s = juce::jmin (w, r);

    return { w - s + 5.0f, b + gap + 5.0f, juce::jmax (s - 10.0f, 0.0f), juce::jmax (r - 10.0f, 0.0f) };
}

void smoothers::dynamic_base::editor::resized()
{
    auto b = getLocalBounds();
    modeBox.setBounds (b.removeFromTop (juce::jmin (24, b.getHeight())));
    b.removeFromTop (juce::jmin (10, b.getHeight()));

    // The handle takes the bottom left, beside the dot.
    const auto dot = getDotArea().toNearestInt();
    // Subtracting 5 undoes the dot's inset, so the handle ends where the dot's square begins: at
    // 174 in a 200 x 60 editor.
    dragHandle.setBounds (b.withWidth (juce::jmax (0, dot.getX() - 5)));
}

void smoothers::dynamic_base::editor::paint (juce::Graphics& g)
{
    g.setColour (dotColour.withAlpha ((juce::uint8) 0x66));
    g.fillEllipse (getDotArea());
}

void smoothers::dynamic_base::editor::timerCallback()
{
    auto* s = getObject();

    if (s == nullptr)
        return;

    // Asked once per tick, so the moving colour lasts just as long as ticks keep reporting a
    // change.
    dotColour = juce::Colour (s->takeValueChanged() ? movingColour : quietColour);
    repaint();

    // The weak reference turns null once the node is gone, and the mode box is then left as it is.
    if (auto* n = node.get())
        modeBox.initModes (smoothers::dynamic_base::getModeNames(), n);
}

namespace control
{

//==============================================================================
template <class Logic>
mapping_editor_base<Logic>::mapping_editor_base (NodeBase* n, SourceBase* source, vantor::PooledUIUpdater* updater)
    : NodalisExtraComponent<SourceBase> (source, updater), dragHandle (updater)
{
    // No size is set here: setSize leads to resized and from there to the virtual rebuildPaths,
    // which can't reach a derived class while its base is being built. The derived constructors
    // set the size instead.
    bindHandle (dragHandle, n);
    this->addAndMakeVisible (dragHandle);
}

template <class Logic>
mapping_editor_base<Logic>::~mapping_editor_base()
{
    this->detachFromUpdater();
}

template <class Logic>
void mapping_editor_base<Logic>::resized()
{
    const int w = this->getWidth(), h = this->getHeight();
    const int hb = juce::jmin (h, 28);
    dragHandle.setBounds (0, h - hb, w, hb);

    const float side = (float) juce::jmax (h - hb - 20, 0);
    // The plot is a square centred above the handle, with a margin of 10. For 200 x 128 the handle
    // takes 28, the side is 80 and the left edge (200 - 100) / 2 + 10 = 60.
    plot = { (float) (w - (h - hb)) / 2.0f + 10.0f, 10.0f, side, side };
    rebuildPaths();
}

template <class Logic>
void mapping_editor_base<Logic>::paint (juce::Graphics& g)
{
    drawPlotFrame (g, plot);
    drawPlotGrid (g, *this, plot);
    drawCurves (g, *this, fullPath, valuePath, plot, getPlotCurveColour (*this));
}

// The member definitions live in this source file, so a mapping editor for another logic type
// needs its own instantiation here to link.
template class mapping_editor_base<multilogic::intensity>;
template class mapping_editor_base<multilogic::bipolar>;

//==============================================================================
juce::Component* intensity_editor::createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater)
{
    return new intensity_editor (&n, recordOf<multilogic::intensity> (object), updater);
}

intensity_editor::intensity_editor (NodeBase* n, SourceBase* source, vantor::PooledUIUpdater* updater)
    : mapping_editor_base<multilogic::intensity> (n, source, updater)
{
    setSize (DefaultWidth, DefaultHeight);
}

void intensity_editor::createPaths (double i, double v, juce::Path& full, juce::Path& value)
{
    full.clear();
    value.clear();

    for (auto* p : { &full, &value })
    {
        // The empty sub-paths at (1, 0) and (0, 1) draw nothing but stretch the bounds to the unit
        // square. Without them a low intensity would be scaled up to fill the plot. y grows
        // downwards, so 0 is the top.
        p->startNewSubPath (1.0f, 0.0f);
        p->startNewSubPath (0.0f, 1.0f);
        p->startNewSubPath (0.0f, 1.0f);
        p->lineTo (0.0f, toPathCoordinate (i));
    }

    full.lineTo (1.0f, 0.0f);
    // The end point lies on the full line from (0, i) to (1, 0). With i = 0.25 and v = 0.5 it is
    // (0.5, 0.125).
    value.lineTo (toPathCoordinate (v), toPathCoordinate ((1.0 - v) * i));
}

void intensity_editor::rebuildPaths()
{
    createPaths (lastIntensity, lastValue, fullPath, valuePath);
}

void intensity_editor::timerCallback()
{
    auto* s = getObject();

    if (s == nullptr)
        return;

    const auto r = s->getUIData();
    const double i = r.intensityValue, v = r.value;

    // The kept values are what rebuildPaths reads, also when a resize calls it, so they have to be
    // stored before the rebuild.
    if (i != lastIntensity || v != lastValue)
    {
        lastIntensity = i;
        lastValue = v;
        rebuildPaths();
        repaint();
    }
}

//==============================================================================
juce::Component* bipolar_editor::createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater)
{
    return new bipolar_editor (&n, recordOf<multilogic::bipolar> (object), updater);
}

bipolar_editor::bipolar_editor (NodeBase* n, SourceBase* source, vantor::PooledUIUpdater* updater)
    : mapping_editor_base<multilogic::bipolar> (n, source, updater)
{
    setSize (DefaultWidth, DefaultHeight);
}

void bipolar_editor::createPaths (double value, double scale, double gamma, juce::Path& full, juce::Path& valuePath)
{
    full.clear();
    valuePath.clear();

    const auto out = [scale, gamma] (double x)
    {
        auto d = x - 0.5;

        // Bends both halves alike around the centre. The sign is taken off first because a
        // negative base with a fractional exponent gives NaN. For x = 0.75, gamma 2 and scale 1, d
        // goes from 0.25 to 0.5 x 0.25 = 0.125.
        if (gamma != 1.0)
            d = (d >= 0.0 ? 1.0 : -1.0) * 0.5 * std::pow (std::abs (2.0 * d), gamma);

        const auto y = 0.5 + scale * d;
        // Flipped because y grows downwards: an output of 0.625 is drawn at 0.375. A result that
        // is not finite goes to the middle.
        return std::isfinite (y) ? toPathCoordinate (1.0 - y) : 0.5f;
    };

    for (auto* p : { &full, &valuePath })
    {
        // The corners set the smallest bounds. A scale above 1 pushes the curve past them: scale 2
        // with gamma 1 runs from 1.5 to -0.5, and the whole of it is then fitted to the plot.
        p->startNewSubPath (1.0f, 0.0f);
        p->startNewSubPath (0.0f, 1.0f);
        p->startNewSubPath (0.0f, out (0.0));
    }

    constexpr int steps = 64;

    for (int k = 1; k <= steps; ++k)
    {
        const double x = (double) k / steps;
        full.lineTo ((float) x, out (x));

        // The value path stops at the last step not above the value, so it moves in steps of 1 /
        // 64: a value of 0.51 ends at 32 / 64 = 0.5.
        if (x <= value)
            valuePath.lineTo ((float) x, out (x));
    }
}

void bipolar_editor::rebuildPaths()
{
    createPaths (lastValue, lastScale, lastGamma, fullPath, valuePath);
}

void bipolar_editor::timerCallback()
{
    auto* s = getObject();

    if (s == nullptr)
        return;

    const auto r = s->getUIData();
    const double v = r.value, sc = r.scale, ga = r.gamma;

    if (v != lastValue || sc != lastScale || ga != lastGamma)
    {
        lastValue = v;
        lastScale = sc;
        lastGamma = ga;
        rebuildPaths();
        repaint();
    }
}

//==============================================================================
juce::Component* minmax_editor::createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater)
{
    return new minmax_editor (&n, recordOf<multilogic::minmax> (object), updater);
}

minmax_editor::minmax_editor (NodeBase* n, SourceBase* source, vantor::PooledUIUpdater* updater)
    : NodalisExtraComponent<SourceBase> (source, updater), node (n), dragHandle (updater)
{
    bindHandle (dragHandle, n);

    // The box points at a look-and-feel owned by this editor; the destructor takes it away again
    // before that member is destroyed.
    presetBox.setLookAndFeel (&laf);
    presetBox.setColour (juce::ComboBox::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0xcc));

    for (const auto& p : presets.getPresets())
        if (p.name.isNotEmpty() && p.index >= 0)
            presetBox.addItem (p.name, p.index + 1);

    presetBox.setTextWhenNothingSelected ("Load Range Preset");
    presetBox.addListener (this);

    // Read before setSize below, whose call to resized builds the first paths from range and
    // lastValue. The editor thus shows the right curve without waiting for a tick.
    if (source != nullptr)
    {
        const auto r = source->getUIData();
        range = r.getRange();
        lastValue = r.value;
    }

    addAndMakeVisible (presetBox);
    addAndMakeVisible (dragHandle);
    setSize (DefaultWidth, DefaultHeight);
}

minmax_editor::~minmax_editor()
{
    presetBox.removeListener (this);
    presetBox.setLookAndFeel (nullptr);
    detachFromUpdater();
}

void minmax_editor::resized()
{
    auto b = getLocalBounds();
    auto strip = b.removeFromBottom (juce::jmin (28, b.getHeight()));
    dragHandle.setBounds (strip.removeFromRight (juce::jmin (28, strip.getWidth())));
    // The handle is a square of up to 28 at the right end of the strip, and the preset box gets
    // what remains after the gap.
    strip.removeFromRight (juce::jmin (10, strip.getWidth()));
    presetBox.setBounds (strip);

    b.removeFromBottom (juce::jmin (10, b.getHeight()));
    plot = b.toFloat();
    rebuildPaths();
}

juce::String minmax_editor::getRangeText (const ParameterRange& r)
{
    return "[" + juce::String (r.rng.start) + " - " + juce::String (r.rng.end) + "]";
}

// Outside a node component the result is transparent, so the curves can't be seen; inside one, a
// node without a visible colour gets white.
juce::Colour minmax_editor::getCurveColour() const
{
    if (findParentComponentOfClass<NodeComponent>() == nullptr)
        return juce::Colour (0x00000000);

    const auto c = findNodeColour (*this);
    return c.getAlpha() != 0 ? c : juce::Colours::white;
}

void minmax_editor::paint (juce::Graphics& g)
{
    drawPlotFrame (g, plot);

    g.setColour (juce::Colours::white);
    g.setFont (vantor::getLatoBold (14.0f));
    g.drawText (getRangeText (range), plot.reduced (10.0f),
                isRangeTextAtTop() ? juce::Justification::centredTop : juce::Justification::centredBottom);

    drawCurves (g, *this, fullPath, valuePath, plot, getCurveColour());
}

void minmax_editor::createPaths (const ParameterRange& r, double value, int width, juce::Path& full, juce::Path& valuePath)
{
    full.clear();
    valuePath.clear();

    // Both paths stay empty here, and drawCurves then draws nothing. This also covers an editor
    // that has no width yet.
    if (width <= 0 || r.rng.start == r.rng.end)
        return;

    const auto out = [&r] (double x)
    {
        // Snapping makes the range's interval visible as steps. The sign is turned so that larger
        // values lie higher: a plain range of 0 to 10 spans 0 to -10, and the transform puts -10
        // at the top.
        const auto y = r.rng.snapToLegalValue (r.convertFrom0to1 (x, true));
        return std::isfinite (y) ? toPathCoordinate (-y) : 0.0f;
    };

    const auto lo = out (0.0), hi = out (1.0);

    for (auto* p : { &full, &valuePath })
    {
        // Four sub-paths pin the bounds to the full width and to the span between both ends, so
        // the two paths share one frame. The last one, at (0, lo), is also where the drawn line
        // starts.
        p->startNewSubPath (1.0f, hi);
        p->startNewSubPath (1.0f, lo);
        p->startNewSubPath (0.0f, hi);
        p->startNewSubPath (0.0f, lo);
    }

    // One sample per three pixels. At a width of 100 the last is x = 0.99, so the end point is
    // added after the loop; a value of 0.5 takes the value path up to 0.48.
    for (int k = 0; k < width; k += 3)
    {
        const double x = (double) k / width;
        full.lineTo ((float) x, out (x));

        if (x < value)
            valuePath.lineTo ((float) x, out (x));
    }

    full.lineTo (1.0f, hi);

    // The loop never reaches x = 1, so a value of exactly 1 needs this to complete its line.
    if (value == 1.0)
        valuePath.lineTo (1.0f, hi);
}

void minmax_editor::rebuildPaths()
{
    // The plot's width sets the number of samples, which is why resized has to rebuild as well.
    createPaths (range, lastValue, (int) plot.getWidth(), fullPath, valuePath);
}

void minmax_editor::timerCallback()
{
    auto* s = getObject();

    if (s == nullptr)
        return;

    const auto r = s->getUIData();
    const auto newRange = r.getRange();
    const double v = r.value;

    // Compares the parts of the range one by one, so a change of step, skew or direction redraws
    // the curve even when both ends stay put.
    if (v != lastValue || newRange.rng.start != range.rng.start || newRange.rng.end != range.rng.end
        || newRange.rng.interval != range.rng.interval || newRange.rng.skew != range.rng.skew || newRange.inverted != range.inverted)
    {
        range = newRange;
        lastValue = v;
        rebuildPaths();
        repaint();
    }
}

void minmax_editor::applyPreset (NodeBase& n, const RangePresets::Preset& preset)
{
    const auto& r = preset.range;
    const int numParameters = n.getNumParameters();
    auto* um = n.getUndoManager();

    // Parameters by their place: 1 "Minimum", 2 "Maximum", 3 "Skew",
    // 4 "Step", 5 "Polarity".
    for (int i : { 1, 2 })
    {
        // The range is stored in both parameters' trees before the values are set, so the values
        // arrive when the new range is already in place. Indices the node doesn't have are
        // skipped.
        if (i < numParameters)
        {
            if (auto* p = n.getParameterFromIndex (i))
            {
                auto tree = p->getTreeWithValue();
                ParameterRange::storeInValueTree (tree, r, um);
            }
        }
    }

    const auto set = [&n, numParameters] (int index, double v)
    {
        if (index < numParameters)
            if (auto* p = n.getParameterFromIndex (index))
                p->setValueSync (v);
    };

    // An inverted preset swaps its ends and sets the polarity. An inverted 20 to 20000 gives 20000
    // for parameter 1, 20 for parameter 2 and 1 for parameter 5.
    set (1, r.inverted ? r.rng.end : r.rng.start);
    set (2, r.inverted ? r.rng.start : r.rng.end);
    set (3, r.rng.skew);
    set (4, r.rng.interval);
    set (5, r.inverted ? 1.0 : 0.0);
}

void minmax_editor::applyPresetsNamed (const juce::String& name)
{
    auto* n = node.get();

    if (n == nullptr)
        return;

    // Presets that share a name are applied one after the other, so the last one decides. A name
    // that matches none leaves the node unchanged.
    for (const auto& p : presets.getPresets())
        if (p.name == name)
            applyPreset (*n, p);

    // Reads the range back from the node object and not from the preset, so the editor shows what
    // the node really holds. The next tick then finds no difference unless the node has changed
    // since.
    if (auto* s = getObject())
    {
        const auto r = s->getUIData();
        range = r.getRange();
        lastValue = r.value;
    }

    rebuildPaths();
    repaint();
}

void minmax_editor::comboBoxChanged (juce::ComboBox* box)
{
    applyPresetsNamed (box->getText());
}

//==============================================================================
juce::Component* logic_op_editor::createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater)
{
    return new logic_op_editor (&n, recordOf<multilogic::logic_op> (object), updater);
}

logic_op_editor::logic_op_editor (NodeBase* n, SourceBase* source, vantor::PooledUIUpdater* updater)
    : NodalisExtraComponent<SourceBase> (source, updater), dragHandle (updater)
{
    bindHandle (dragHandle, n);
    addAndMakeVisible (dragHandle);
    setSize (DefaultWidth, DefaultHeight);
}

logic_op_editor::~logic_op_editor()
{
    detachFromUpdater();
}

juce::String logic_op_editor::getOperatorText (int o)
{
    switch (o)
    {
        case multilogic::logic_op::AND: return "AND";
        case multilogic::logic_op::OR:  return "OR";
        case multilogic::logic_op::XOR: return "XOR";
        default: return {};
    }
}

// A side counts as true just in its On state; other states count as false. XOR with both sides on
// gives 0, and an unknown operator gives 0 for all inputs.
double logic_op_editor::getResult (int l, int r, int o) noexcept
{
    const bool a = l == multilogic::logic_op::On, b = r == multilogic::logic_op::On;

    switch (o)
    {
        case multilogic::logic_op::AND: return (a && b) ? 1.0 : 0.0;
        case multilogic::logic_op::OR:  return (a || b) ? 1.0 : 0.0;
        case multilogic::logic_op::XOR: return (a != b) ? 1.0 : 0.0;
        default: return 0.0;
    }
}

void logic_op_editor::resized()
{
    const int w = getWidth(), h = getHeight();
    const int t = w / 3;
    // Centres the 56 x 28 handle in the right third: at a width of 300 its x is 200 + (100 - 56) /
    // 2 = 222.
    dragHandle.setBounds ((w - t) + (t - 56) / 2, (h - 28) / 2, 56, 28);
}

std::array<juce::Rectangle<float>, 3> logic_op_editor::getCircles() const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float t = (float) (getWidth() / 3);
    const float y = (h - 16.0f) / 2.0f;
    // The result circle is placed from the handle's bounds, so resized must have run. With the
    // handle at 222 it is centred in the right half: 222 + 28 + (28 - 16) / 2 = 256.
    const auto hb = dragHandle.getBounds().toFloat();

    return { juce::Rectangle<float> ((t - 16.0f) / 2.0f, y, 16.0f, 16.0f),
             juce::Rectangle<float> (t + (juce::jmin (w - t, t) - 16.0f) / 2.0f, y, 16.0f, 16.0f),
             juce::Rectangle<float> (hb.getX() + hb.getWidth() / 2.0f + (hb.getWidth() / 2.0f - 16.0f) / 2.0f,
                                     hb.getCentreY() - 8.0f, 16.0f, 16.0f) };
}

void logic_op_editor::paint (juce::Graphics& g)
{
    const auto c = getCircles();

    auto pill = c[0].getUnion (c[1]).expanded (6.0f);
    g.setColour (juce::Colour (0xff262626));
    g.fillRoundedRectangle (pill, pill.getHeight() / 2.0f);
    g.setColour (juce::Colour (0xff060609));
    const auto outline = pill.reduced (0.5f);
    g.drawRoundedRectangle (outline, outline.getHeight() / 2.0f, 1.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xe6));

    for (const auto& r : c)
        g.drawEllipse (r, 2.0f);

    g.setFont (juce::Font ("Consolas", 15.0f, juce::Font::plain));
    // The text area spans both input circles, which centres the operator's name between them.
    g.drawText (getOperatorText (op), juce::Rectangle<float> (c[0].getX(), c[0].getY(), c[1].getRight() - c[0].getX(), 16.0f),
                juce::Justification::centred);

    if (left == multilogic::logic_op::On)
        g.fillEllipse (c[0].reduced (4.0f));

    if (right == multilogic::logic_op::On)
        g.fillEllipse (c[1].reduced (4.0f));

    if (getResult (left, right, op) > 0.5)
        g.fillEllipse (c[2].reduced (4.0f));
}

void logic_op_editor::timerCallback()
{
    auto* s = getObject();

    if (s == nullptr)
        return;

    const auto r = s->getUIData();
    const int l = r.leftState, ri = r.rightState, o = r.operatorIndex;

    if (l != left || ri != right || o != op)
    {
        left = l;
        right = ri;
        op = o;
        repaint();
    }
}

//==============================================================================
void drawValueDial (juce::Graphics& g, juce::Rectangle<float> area, float value, bool active)
{
    // Leaves 1 px on each side of the largest square that fits; an area of 2 px or less draws
    // nothing.
    const float d = juce::jmin (area.getWidth(), area.getHeight()) - 2.0f;

    if (d <= 0.0f)
        return;

    const auto square = juce::Rectangle<float> (d, d).withCentre (area.getCentre());
    const float v = std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;

    juce::Path ring, arc;
    ring.addPieSegment (square.reduced (0.02f * d), -2.4f, 2.4f, 0.93f);
    // Angles are in radians clockwise from 12 o'clock. A value of 0.5 ends at 0.5 x 4.8 - 2.4 = 0,
    // straight up, and 0 gives an arc without length.
    arc.addPieSegment (square, -2.4f, v * 4.8f - 2.4f, 0.85f);

    g.setColour (juce::Colour (0xffdadada));
    g.fillPath (ring);
    g.fillPath (arc);

    g.drawEllipse (square.reduced (0.2f * d), 1.0f);

    if (active)
        g.fillEllipse (square.reduced (0.25f * d));
}

} // namespace control

//==============================================================================
faders::dynamic::editor::FaderGraph::FaderGraph (NodeBase* n, FaderNode* fader, vantor::PooledUIUpdater* updater)
    : NodalisExtraComponent<FaderNode> (fader, updater), node (n)
{
    // Delivered on the message thread, whichever thread edits the tree.
    if (n != nullptr)
    {
        // The tick moves just the input line. After construction, new curves come from edits of
        // these two properties or from a resize.
        treeListener.setCallback (n->getValueTree(), { juce::Identifier ("NumParameters"), juce::Identifier ("Value") },
                                  vantor::valuetree::NotificationMode::Asynchronous,
                                  [this] (juce::ValueTree, juce::Identifier) { rebuildPaths(); });
    }

    rebuildPaths();
}

faders::dynamic::editor::FaderGraph::~FaderGraph()
{
    detachFromUpdater();
}

void faders::dynamic::editor::FaderGraph::rebuildPaths()
{
    paths.clear();

    if (auto* f = getObject())
    {
        const int n = f->getParameter().getNumOutputs();
        const int numPaths = juce::jmin (n, faders::dynamic::maxOutputs);

        // The number of paths is capped, but the curve shape is asked for with the full output
        // count n, so the curves shown keep the form they have among all outputs.
        for (int i = 0; i < numPaths; ++i)
            paths.push_back (faders::dynamic::createCurvePath (f->fader.getModeIndex(), i, n));
    }

    fitPaths();
    repaint();
}

void faders::dynamic::editor::FaderGraph::fitPaths()
{
    const float w = (float) getWidth() - 4.0f, h = (float) getHeight() - 4.0f;

    // The constructor gets here before the graph has a size. The paths then stay unscaled until
    // resized builds them again.
    if (w <= 0.0f || h <= 0.0f)
        return;

    float tallest = 0.0f;

    for (const auto& p : paths)
        tallest = juce::jmax (tallest, p.getBounds().getHeight());

    for (auto& p : paths)
    {
        const auto b = p.getBounds();

        if (b.getWidth() > 0.0f && b.getHeight() > 0.0f && tallest > 0.0f)
        {
            // Paths share one vertical scale, so their heights stay comparable. In a graph 100
            // high, h is 96: a path half as tall as the tallest gets 48 and stands on the bottom
            // line at 98. Paths without width or height are left alone, as they would cause a
            // division by zero.
            const float targetHeight = h * (b.getHeight() / tallest);
            p.applyTransform (juce::AffineTransform::translation (-b.getX(), -b.getBottom())
                                  .scaled (w / b.getWidth(), targetHeight / b.getHeight())
                                  .translated (2.0f, h + 2.0f));
        }
    }
}

void faders::dynamic::editor::FaderGraph::resized()
{
    rebuildPaths();
}

juce::Colour faders::dynamic::editor::FaderGraph::getCurveColour (int index, int numPaths)
{
    // Spreads the hues from 0.2 upwards: four paths get 0.2, 0.35, 0.5 and 0.65.
    const float hue = 0.2f + 0.6f * (float) index / (float) juce::jmax (1, numPaths);
    return juce::Colour::fromHSV (hue, 0.3f, 1.0f, 1.0f).withAlpha ((juce::uint8) 0x66);
}

std::vector<juce::Point<float>> faders::dynamic::editor::FaderGraph::getCrossings (const juce::Path& p, float x) const
{
    std::vector<juce::Point<float>> crossings;
    const juce::Line<float> probe (x, 5.0f, x, (float) getHeight() - 5.0f);

    for (juce::PathFlatteningIterator it (p, {}, 0.36f); it.next();)
    {
        const juce::Line<float> segment (it.x1, it.y1, it.x2, it.y2);
        juce::Point<float> hit;

        // The probe starts at y = 5, so in a graph higher than that a hit at exactly (0, 0) is no
        // crossing and is dropped. A path that meets the probe more than once gives one point per
        // meeting.
        if (segment.intersects (probe, hit) && ! (hit.x == 0.0f && hit.y == 0.0f))
            crossings.push_back (hit);
    }

    return crossings;
}

void faders::dynamic::editor::FaderGraph::paint (juce::Graphics& g)
{
    control::editor_detail::drawPlotFrame (g, getLocalBounds().toFloat());

    const float x = (float) getWidth() * inputValue;
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
    g.drawVerticalLine (juce::roundToInt (x), 2.0f, (float) getHeight() - 2.0f);

    const int n = getNumPaths();

    for (int i = 0; i < n; ++i)
    {
        const auto c = getCurveColour (i, n);
        g.setColour (c.withAlpha ((juce::uint8) juce::roundToInt (0x66 * 0.7)));
        g.fillPath (paths[(size_t) i]);
        g.setColour (c);
        g.strokePath (paths[(size_t) i], juce::PathStrokeType (1.0f));
    }

    // A second pass, so that the fill of a later curve can't cover the dots of an earlier one.
    for (int i = 0; i < n; ++i)
    {
        g.setColour (getCurveColour (i, n).withAlpha ((juce::uint8) 0xff));

        for (auto p : getCrossings (paths[(size_t) i], x))
            g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (p));
    }
}

void faders::dynamic::editor::FaderGraph::timerCallback()
{
    auto* f = getObject();

    if (f == nullptr)
        return;

    if (f->takeChanged())
    {
        // An input that is not finite is shown as 0, since it becomes an x position in paint.
        const auto v = f->getLastInput();
        inputValue = std::isfinite (v) ? v : 0.0f;
        repaint();
    }
}

juce::Component* faders::dynamic::editor::createExtraComponentForNode (NodeBase& n, void* data, vantor::PooledUIUpdater* updater)
{
    // The cast from void* does no type test: data must be null or point to exactly a FaderNode, so
    // this factory may be installed for that node type alone.
    return new editor (&n, static_cast<FaderNode*> (data), updater);
}

faders::dynamic::editor::editor (NodeBase* n, FaderNode* fader, vantor::PooledUIUpdater* updater)
    : NodalisExtraComponent<FaderNode> (fader, updater),
      modeBox ("Mode", "Linear"),
      graph (n, fader, updater)
{
    addAndMakeVisible (modeBox);
    addAndMakeVisible (graph);

    if (fader != nullptr)
    {
        auto list = std::make_unique<parameter::ui::dynamic_list_editor> (&fader->getParameter(), updater);
        // Ticked once by hand so that the list takes up its outputs now. Moving the pointer
        // afterwards keeps the component at its address, so the child link stays valid.
        list->timerCallback();
        addAndMakeVisible (*list);
        outputEditor = std::move (list);
    }

    if (n != nullptr)
        modeBox.initModes (faders::dynamic::getModeNames(), n);

    // Comes after the output list exists, because resized gives the list its bounds. The graph and
    // the list were handed the updater themselves and don't depend on this editor's own ticks.
    setSize (DefaultWidth, DefaultHeight);
    stop();
}

faders::dynamic::editor::~editor()
{
    detachFromUpdater();
}

void faders::dynamic::editor::resized()
{
    auto b = getLocalBounds();
    modeBox.setBounds (b.removeFromTop (juce::jmin (b.getHeight(), 24)));
    b.removeFromTop (juce::jmin (b.getHeight(), 10));
    // The graph grows up to its maximum height, and the output list gets the rest, which may be
    // nothing.
    graph.setBounds (b.removeFromTop (juce::jmin (b.getHeight(), MaxGraphHeight)));

    if (outputEditor != nullptr)
        outputEditor->setBounds (b);
}

//==============================================================================
juce::Component* midi_logic::dynamic::editor::createExtraComponentForObject (NodeBase& n, mothernode* object,
                                                                              vantor::PooledUIUpdater* updater)
{
    midi_logic::dynamic* logic = nullptr;

    if (auto* m = dynamic_cast<control::midi<midi_logic::dynamic>*> (object))
        logic = &m->mType;

    return new editor (&n, logic, updater);
}

midi_logic::dynamic::editor::editor (NodeBase* n, midi_logic::dynamic* logic, vantor::PooledUIUpdater* updater)
    : NodalisExtraComponent<midi_logic::dynamic> (logic, updater),
      modeBox ("Mode", "Gate"),
      dragHandle (updater),
      meter (updater)
{
    bindHandle (dragHandle, n);
    // The meter reads this editor's own modValue through a plain pointer, so the destructor clears
    // it before the members go. The value is filled in below so that the meter starts at the
    // current state.
    meter.modValue = &modValue;

    if (logic != nullptr)
        modValue.setModValue (logic->getLastValue());

    if (n != nullptr)
        modeBox.initModes (midi_logic::dynamic::getModeNames(), n);

    addAndMakeVisible (meter);
    addAndMakeVisible (modeBox);
    addAndMakeVisible (dragHandle);
    setSize (DefaultWidth, DefaultHeight);
}

midi_logic::dynamic::editor::~editor()
{
    meter.modValue = nullptr;
    detachFromUpdater();
}

void midi_logic::dynamic::editor::resized()
{
    auto b = getLocalBounds();
    meter.setBounds (b.removeFromTop (juce::jmin (b.getHeight(), 8)));
    b.removeFromTop (juce::jmin (b.getHeight(), 18));
    auto row = b.removeFromTop (juce::jmin (b.getHeight(), 24));
    // At a width of 256 the mode box gets 0 to 100 and the handle 110 to 256.
    modeBox.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), 100)));
    row.removeFromLeft (juce::jmin (row.getWidth(), 10));
    dragHandle.setBounds (row);
}

void midi_logic::dynamic::editor::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
    g.setFont (vantor::getLatoBold (14.0f));

    const int w = getWidth(), h = getHeight();
    const int top = juce::jmin (h, 18);
    g.drawText ("Normalised MIDI Value", juce::Rectangle<int> (0, 0, w, top), juce::Justification::left);

    const int y = top + juce::jmin (meter.getHeight(), h - top);
    g.drawText ("Mode", juce::Rectangle<int> (0, y, juce::jmin (w, 128), juce::jmax (0, juce::jmin (h - y, 18))),
                juce::Justification::left);
}

void midi_logic::dynamic::editor::timerCallback()
{
    auto colour = control::editor_detail::findNodeColour (*this);

    // Looked up on the tick because the editor has no parent while it is built; until a node
    // colour is found the meter is white.
    if (colour.getARGB() == 0)
        colour = juce::Colours::white;

    if (meter.getColour (vantor::VuMeter::ledColour) != colour)
        meter.setColour (vantor::VuMeter::ledColour, colour);

    if (auto* logic = getObject())
        if (logic->takeChanged())
            modValue.setModValue (logic->getLastValue());
}

} // namespace nodalis
