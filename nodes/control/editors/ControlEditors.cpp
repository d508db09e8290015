/*
 * Draws and refreshes the modulation gauge of the two pma nodes, the tempo display and the
 * transport display. The gauge gathers a fresh State from the node's record and display range at
 * each paint, with outputOf supplying the formula that differs between the two pma variants. The
 * tempo and transport displays instead keep the last value their ticks saw and repaint when it
 * changes. The tempo display also toggles a light from a replaceable millisecond clock.
 */
#include "nodes/control/editors/ControlEditors.h"

#include "frontend/controller/ControlledObject.h"
#include "frontend/controller/MainController.h"
#include "modules/midi/MidiPlayerBaseType.h"
#include "nodes/control/ClockNodes.h"
#include "nodes/control/MultiLogic.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NodeBase.h"
#include "nodes/network/NodeParameter.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/infrastructure/InterfaceFonts.h"
#include "ui/lookandfeel/PathFactory.h"

#include <cmath>

namespace nodalis::control
{

namespace
{
double finiteOr (double v, double fallback) noexcept
{
    return std::isfinite (v) ? v : fallback;
}

// R's position of a value, within 0 ... 1; 0 for what gives no number.
double positionOf (const ParameterRange& r, double v) noexcept
{
    const auto n = r.convertTo0to1 (v, false);
    // juce::jlimit would pass a NaN on, so the finite test must come first; an infinite position
    // becomes 0 as well, not 1.
    return std::isfinite (n) ? juce::jlimit (0.0, 1.0, n) : 0.0;
}

// Returns a reference into a static table, which stays valid after the call. Widths 2 to 5 map to
// entries 0 to 3; fractions are cut off and other widths take the nearest end.
const juce::PathStrokeType& strokeOf (float width)
{
    static const juce::PathStrokeType strokes[] = {
        { 2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt },
        { 3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt },
        { 4.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt },
        { 5.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt },
    };

    return strokes[juce::jlimit (0, 3, (int) width - 2)];
}

// Both are ARGB with alpha 0xcc (80 %). One marks the added offset, the other the multiplied
// value, on arcs and dots alike.
constexpr juce::uint32 offsetColour = 0xccf0ffb2, scaledColour = 0xccb2ffff;
} // namespace

//==============================================================================
ModulationGaugeBase::ModulationGaugeBase (NodeBase* n, vantor::PooledUIUpdater* updater)
    : ModulationSourceBaseComponent (updater), node (n)
{
    setSourceNode (n);
}

ModulationGaugeBase::~ModulationGaugeBase() = default;

// Derives the decimals from the magnitude of the step: 0.01 gives 2, while 1 gives 0 and is raised
// to 1. A step of 0 has no logarithm and also gives 1.
int ModulationGaugeBase::getNumDecimals (double interval) noexcept
{
    if (! (std::isfinite (interval) && interval > 0.0))
        return 1;

    const auto d = -std::round (std::log10 (interval));
    return juce::jlimit (1, 16, std::isfinite (d) ? (int) juce::jlimit (-1000.0, 1000.0, d) : 1);
}

float ModulationGaugeBase::angleOf (double normalised) noexcept
{
    return (float) juce::jlimit (-2.5, 2.5, finiteOr (normalised, 0.0) * 5.0 - 2.5);
}

// Takes the two positions in either order: with a negative offset the output lies below the scaled
// value, and the arc must still run clockwise.
juce::Path ModulationGaugeBase::createArc (juce::Point<float> centre, float radius, double from, double to)
{
    juce::Path p;
    p.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, angleOf (juce::jmin (from, to)), angleOf (juce::jmax (from, to)),
                     true);
    return p;
}

juce::Colour ModulationGaugeBase::getBackgroundColour (bool mouseOver, bool mouseDown)
{
    auto c = juce::Colour (0xff4f4f4f);

    if (mouseOver)
        c = c.withMultipliedBrightness (1.1f);

    // A press counts only while the mouse is over the gauge, and then multiplies the brightness a
    // second time, 1.21 in all.
    if (mouseOver && mouseDown)
        c = c.withMultipliedBrightness (1.1f);

    return c;
}

juce::Rectangle<float> ModulationGaugeBase::getMultiplyDotArea() const noexcept
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Half the dot's height above the bottom edge, so that the dot just touches it.
    return juce::Rectangle<float> (5.0f, 5.0f).withCentre ({ w / 2.0f, h - 2.5f });
}

juce::Rectangle<float> ModulationGaugeBase::getAddDotArea() const noexcept
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    return juce::Rectangle<float> (5.0f, 5.0f).withCentre ({ 5.0f * w / 6.0f, h - 2.5f });
}

// The range of the node's "Value" parameter has priority, so the gauge follows changes made to it.
// Without a node or such a parameter the object's own range serves, with each field that is not
// finite replaced by that of a linear 0 ... 1 range.
ParameterRange ModulationGaugeBase::getDisplayRange() const
{
    if (auto* n = node.get())
        if (auto* p = n->getParameterFromName ("Value"))
            return ParameterRange::fromValueTree (p->getTreeWithValue());

    const auto r = getObjectRange();
    return { finiteOr (r.start, 0.0), finiteOr (r.end, 1.0), finiteOr (r.interval, 0.0), finiteOr (r.skew, 1.0) };
}

// With v = 0.5, m = 0.5 and a = 0.25 on a linear 0 ... 1 range, input is 0.5, scaled 0.25 and
// output 0.5, so the offset arc spans 0.25 to 0.5.
ModulationGaugeBase::State ModulationGaugeBase::getState() const
{
    State s;
    double v = 0.0, m = 1.0, a = 0.0;
    s.hasSource = readRecord (v, m, a);

    // Returns with hasSource false, on which paint stops after the background rings and the icon.
    if (! s.hasSource)
        return s;

    s.value = v;
    s.multiply = m;
    s.add = a;

    const auto r = getDisplayRange();
    s.scaled = positionOf (r, m * v);
    s.output = positionOf (r, outputOf (v, m, a));
    s.input = positionOf (r, v);

    s.addDot = juce::Colour (offsetColour);
    s.multiplyDot = juce::Colour (scaledColour);

    // An offset of 0 and a factor of 1 change nothing, so their dots are dimmed to a fifth of
    // their alpha.
    if (a == 0.0)
        s.addDot = s.addDot.withMultipliedAlpha (0.2f);

    if (m == 1.0)
        s.multiplyDot = s.multiplyDot.withMultipliedAlpha (0.2f);

    const auto decimals = getNumDecimals (r.rng.interval);
    // The middle label is the value at position 0.5, which for a skewed range is not the mean of
    // start and end.
    s.labels = { juce::String (r.rng.start, decimals), juce::String (r.convertFrom0to1 (0.5, false), decimals),
                 juce::String (r.rng.end, decimals) };
    return s;
}

void ModulationGaugeBase::resized()
{
    // paint picks the ring colour from the mouse state, so entering, leaving and pressing must
    // cause a repaint.
    setRepaintsOnMouseActivity (true);

    const auto c = getCentre();
    dragIcon = createDragIconPath();
    vantor::PathHelpers::scalePathIntoArea (dragIcon, { c.x - 14.0f, c.y - 14.0f, 28.0f, 28.0f });

    getProperties().set ("circleOffsetY", 2.0 - getHeight() / 2.0);
    getProperties().remove ("circleOffsetX");
}

void ModulationGaugeBase::paint (juce::Graphics& g)
{
    g.setFont (vantor::getLatoBold (14.0f));

    const auto c = getCentre();
    // Read once, so that all arcs, dots and labels of one paint come from the same values.
    const auto s = getState();

    g.setColour (getBackgroundColour (isMouseOver (true), isMouseButtonDown (true)));
    g.strokePath (createArc (c, 42.5f, 0.0, 1.0), strokeOf (3.0f));
    g.strokePath (createArc (c, 37.5f, 0.0, 1.0), strokeOf (5.0f));
    g.strokePath (createArc (c, 32.5f, 0.0, 1.0), strokeOf (3.0f));
    g.fillPath (dragIcon);

    if (! s.hasSource)
        return;

    g.setColour (juce::Colour (offsetColour));
    // The outer ring shows what the offset adds: the stretch between the scaled value and the
    // output.
    g.strokePath (createArc (c, 42.5f, s.scaled, s.output), strokeOf (2.0f));

    g.setColour (s.addDot);
    g.fillEllipse (getAddDotArea());

    g.setColour (juce::Colour (0xffd7d7d7));
    g.strokePath (createArc (c, 37.5f, 0.0, s.output), strokeOf (4.0f));

    g.setColour (juce::Colour (scaledColour).withMultipliedAlpha (0.4f));
    // Input and scaled value share the inner ring. The faint, thinner input arc is drawn first, so
    // the scaled arc lies on top of it.
    g.strokePath (createArc (c, 32.5f, 0.0, s.input), strokeOf (2.0f));

    g.setColour (s.multiplyDot);
    g.fillEllipse (getMultiplyDotArea());

    g.setColour (juce::Colour (scaledColour));
    g.strokePath (createArc (c, 32.5f, 0.0, s.scaled), strokeOf (3.0f));

    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.drawText (s.labels[0], juce::Rectangle<float> (c.x - 105.0f, 80.0f, 70.0f, 15.0f), juce::Justification::centred, true);
    g.drawText (s.labels[1], juce::Rectangle<float> (c.x - 35.0f, 0.0f, 70.0f, 15.0f), juce::Justification::centred, true);
    g.drawText (s.labels[2], juce::Rectangle<float> (c.x + 35.0f, 80.0f, 70.0f, 15.0f), juce::Justification::centred, true);
}

// These two specialisations must stay ahead of the explicit instantiations below. For v = 0.8, m =
// 1 and a = 0.5 this one gives 1.0 and the unscaled one 1.3.
template <>
double pma_editor<multilogic::pma>::outputOf (double v, double m, double a) const
{
    return juce::jlimit (0.0, 1.0, m * v + a);
}

template <>
double pma_editor<multilogic::pma_unscaled>::outputOf (double v, double m, double a) const
{
    return m * v + a;
}

template <class Logic>
juce::Component* pma_editor<Logic>::createExtraComponentForObject (NodeBase& n, mothernode* object,
                                                                   vantor::PooledUIUpdater* updater)
{
    return new pma_editor (&n, object, updater);
}

// The factory template is defined in this source file, so each logic used elsewhere needs an
// instantiation here, and its own outputOf.
template class pma_editor<multilogic::pma>;
template class pma_editor<multilogic::pma_unscaled>;

//==============================================================================
juce::Component* TempoDisplay::createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater)
{
    return new TempoDisplay (&n, object, updater);
}

// An object that is no tempo_sync_base is stored as null, which makes hasSource false and the tick
// return early.
TempoDisplay::TempoDisplay (NodeBase* n, mothernode* object, vantor::PooledUIUpdater* updater)
    : ModulationSourceBaseComponent (updater),
      source (dynamic_cast<tempo_sync_base*> (object) != nullptr ? object : nullptr),
      node (n),
      clock ([] { return juce::Time::getMillisecondCounter(); })
{
    setSourceNode (n);
    lastBlinkTime = clock();
    setSize (DefaultWidth, DefaultHeight);
}

TempoDisplay::~TempoDisplay() = default;

void TempoDisplay::setClock (Clock newClock)
{
    clock = std::move (newClock);
    // Times of two clocks cannot be compared, so the blink interval starts anew with the new one.
    // The clock is called at once and must therefore be callable.
    lastBlinkTime = clock();
}

bool TempoDisplay::hasSource() const
{
    return source.get() != nullptr;
}

void TempoDisplay::timerCallback()
{
    auto* s = dynamic_cast<tempo_sync_base*> (source.get());

    if (s == nullptr)
        return;

    const auto d = s->getUIData().currentTempoMilliseconds.load();

    // A NaN differs from itself, so without the second test a NaN duration would repaint on each
    // tick.
    if (d != duration && ! (std::isnan (d) && std::isnan (duration)))
    {
        duration = d;
        repaint();
    }

    // Without a positive finite duration there is no beat to follow, and the light keeps its last
    // state.
    if (! (std::isfinite (duration) && duration > 0.0))
        return;

    const auto now = clock();

    // The difference is taken as unsigned 32 bits, so it survives the counter's wrap: from
    // 4294967290 to 10 it is 16 ms. The light toggles once per duration, so a full on and off
    // cycle takes two.
    if (duration < (double) (juce::uint32) (now - lastBlinkTime))
    {
        blink = ! blink;
        // Restarts from the current time, so ticks that come late are not made up for by quick
        // toggles.
        lastBlinkTime = now;
        repaint();
    }
}

juce::String TempoDisplay::getText() const
{
    if (! (std::isfinite (duration) && duration > 0.0))
        return "0 ms";

    // Within an int: no duration the node sends comes near it.
    return juce::String ((juce::int64) std::trunc (juce::jmin (duration, 1.0e15))) + " ms";
}

juce::Colour TempoDisplay::getColour() const
{
    return getNodeColour (node.get(), juce::Colour (0xffaaaaaa));
}

// Leaves a square of side s for the icon on the left and one for the light on the right. At 200 x
// 40, s is 28 and the text runs from x = 34 to 166; the light starts at 172.
juce::Rectangle<float> TempoDisplay::getTextArea() const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto s = juce::jmin (w - 12.0f, h - 12.0f);
    return { s + 6.0f, 6.0f, w - 12.0f - 2.0f * s, h - 12.0f };
}

juce::Rectangle<float> TempoDisplay::getLightArea() const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    return { w - h + 12.0f, 12.0f, h - 24.0f, h - 24.0f };
}

juce::Path TempoDisplay::createIcon()
{
    // A metronome: the body, its arm and the weight on the arm.
    juce::Path p;
    p.startNewSubPath (0.3f, 0.0f);
    p.lineTo (0.7f, 0.0f);
    p.lineTo (0.95f, 1.0f);
    p.lineTo (0.05f, 1.0f);
    p.closeSubPath();

    juce::Path cut;
    cut.addRectangle (0.47f, 0.12f, 0.06f, 0.7f);
    // Leans the arm by 0.45 radians around its lower end. The ellipse is added afterwards and so
    // is not turned.
    cut.applyTransform (juce::AffineTransform::rotation (0.45f, 0.5f, 0.82f));
    cut.addEllipse (0.4f, 0.75f, 0.2f, 0.14f);
    p.addPath (cut);
    // Even-odd filling turns the arm and the weight into holes where they overlap the body; with
    // non-zero winding the result would depend on the direction of the outlines.
    p.setUsingNonZeroWinding (false);
    return p;
}

void TempoDisplay::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto s = juce::jmin (w - 12.0f, h - 12.0f);
    const juce::Rectangle<float> inner (6.0f, 6.0f, w - 12.0f, h - 12.0f);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1a));
    g.fillRoundedRectangle (inner, inner.getHeight() / 2.0f);

    const auto colour = getColour();
    auto icon = createIcon();
    vantor::PathHelpers::scalePathIntoArea (icon, { 9.0f, 9.0f, s - 6.0f, h - 18.0f });
    g.setColour (colour);
    g.fillPath (icon);

    g.setFont (vantor::getLatoRegular (14.0f));
    g.drawText (getText(), getTextArea(), juce::Justification::centred, true);

    const auto light = getLightArea();
    g.drawRect (light, 2.0f);

    if (blink)
        g.fillRect (light.reduced (4.0f));
}

//==============================================================================
juce::Component* TransportDisplay::createExtraComponentForObject (NodeBase& n, mothernode*, vantor::PooledUIUpdater* updater)
{
    return new TransportDisplay (&n, updater);
}

TransportDisplay::TransportDisplay (NodeBase* n, vantor::PooledUIUpdater* updater)
    : vantor::PooledUIUpdater::SimpleTimer (updater, true), node (n), dragHandle (updater)
{
    dragHandle.setSourceNode (n);
    addAndMakeVisible (dragHandle);
    setSize (DefaultWidth, DefaultHeight);
}

TransportDisplay::~TransportDisplay()
{
    // Detaches before the members that timerCallback uses are destroyed.
    detachFromUpdater();
}

// Asks the controller of the nearest enclosing ControlledObject first, then that of the node's
// network. If neither is found it returns the state already shown, so the tick sees no change.
bool TransportDisplay::readPlaying() const
{
    if (auto* owner = findParentComponentOfClass<vantor::ControlledObject>())
        if (auto* mc = owner->getMainController())
            return mc->isPlaying();

    if (auto* n = node.get())
        if (auto* network = n->getRootNetwork())
            if (auto* mc = network->getMainController())
                return mc->isPlaying();

    return playing;
}

void TransportDisplay::timerCallback()
{
    const auto nowPlaying = readPlaying();

    if (nowPlaying != playing)
    {
        playing = nowPlaying;
        repaint();
    }
}

void TransportDisplay::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto m = juce::jmin (w, h);
    // The icon sits in a square of the smaller side, 4 inside its edges, and the handle takes the
    // rest of the width. At 100 x 28 the icon is 20 x 20 and the handle starts at 28 and is 72
    // wide.
    iconArea = { 4.0f, 4.0f, (float) juce::jmax (m - 8, 0), (float) juce::jmax (h - 8, 0) };
    dragHandle.setBounds (m, 0, w - m, h);
}

void TransportDisplay::paint (juce::Graphics& g)
{
    // The icon shows the current state and not the action a click would cause: "Start" while
    // playing.
    auto p = vantor::MidiPlayerBaseType::TransportPaths().createPath (playing ? "Start" : "Stop");
    vantor::PathHelpers::scalePathIntoArea (p, iconArea);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.fillPath (p);
}

} // namespace nodalis::control
