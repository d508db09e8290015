/*
 * Draws three small node editors, for a trigger light, a two-way switch and an XY pad, and
 * supplies the curve builders for fader graphs. The editors read their state from the node's
 * object, which may be null, and pair it with handles for dragging. The XY pad works in a loop: a
 * mouse drag writes the X and Y parameters, and a later timer tick reads the values back and moves
 * the marker. Its trail is the history of those ticks.
 */
#include "nodes/control/editors/ValueNodeEditors.h"

#include "nodes/network/NodeBase.h"
#include "nodes/network/NodeParameter.h"

#include <cmath>

namespace nodalis::control
{

namespace
{
// NaN and negative values give 0 through the negated test, and values from 1 up give 255, so the
// rounded product always fits a byte.
juce::uint8 toAlphaByte (float a) noexcept
{
    if (! (a > 0.0f))
        return 0;

    if (a >= 1.0f)
        return 255;

    return (juce::uint8) juce::roundToInt (a * 255.0f);
}

// The finite check comes first because jlimit would let NaN through, and NaN would then end up in
// the marker's coordinates.
float limit01 (double v) noexcept
{
    return std::isfinite (v) ? (float) juce::jlimit (0.0, 1.0, v) : 0.0f;
}
} // namespace

//==============================================================================
juce::Component* resetter_editor::createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater)
{
    // The cast gives null if the object is of another type; the editor is still created and its
    // timer then does nothing.
    return new resetter_editor (&n, dynamic_cast<ObjectType*> (object), updater);
}

resetter_editor::resetter_editor (NodeBase* n, ObjectType* object, vantor::PooledUIUpdater* updater)
    : NodalisExtraComponent<ObjectType> (object, updater), node (n), dragHandle (updater)
{
    // Takes over the current count so that triggers from before the editor opened do not flash the
    // light on the first tick.
    if (object != nullptr)
        lastCount = object->getTriggerCount();

    dragHandle.setSourceNode (n);
    addAndMakeVisible (dragHandle);
    setSize (DefaultWidth, DefaultHeight);
}

resetter_editor::~resetter_editor() = default;

void resetter_editor::timerCallback()
{
    auto* r = getObject();

    if (r == nullptr)
        return;

    const auto count = r->getTriggerCount();
    // A changed count sets the light to 0.7, however many triggers fell between two ticks. After
    // that it fades by a fifth per tick, 0.56, 0.448 and so on, and reaches the floor of 0.1 on
    // the ninth.
    const auto newAlpha = count != lastCount ? 0.7f : juce::jmax (alpha * 0.8f, 0.1f);
    lastCount = count;

    // At the floor the new alpha equals the old one exactly, so an idle light causes no repaints.
    if (newAlpha != alpha)
    {
        alpha = newAlpha;
        repaint();
    }
}

void resetter_editor::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto m = juce::jmin (w, h);
    // Right-aligned, with its width taken from the shorter side: at 100 x 30 the light is 24 x 24
    // at (73, 3). In a tall editor it keeps the full height less 6.
    lightArea = { w - m + 3.0f, 3.0f, juce::jmax (m - 6.0f, 0.0f), juce::jmax (h - 6.0f, 0.0f) };
    dragHandle.setBounds (getLocalBounds());
}

juce::Colour resetter_editor::getColour() const
{
    return ModulationSourceBaseComponent::getNodeColour (node.get(), juce::Colours::white);
}

void resetter_editor::paint (juce::Graphics& g)
{
    const auto c = getColour();
    g.setColour (c.withAlpha ((juce::uint8) 0x33));
    // Each inset is capped at half the side, so a tiny light shrinks to nothing instead of getting
    // a negative size.
    g.drawRect (lightArea.reduced (juce::jmin (2.0f, lightArea.getWidth() / 2.0f), juce::jmin (2.0f, lightArea.getHeight() / 2.0f)), 1.0f);
    g.setColour (c.withAlpha (toAlphaByte (alpha)));
    g.fillRect (lightArea.reduced (juce::jmin (6.0f, lightArea.getWidth() / 2.0f), juce::jmin (6.0f, lightArea.getHeight() / 2.0f)));
}

//==============================================================================
juce::Component* input_toggle_editor::createExtraComponentForObject (NodeBase& n, mothernode* object,
                                                                     vantor::PooledUIUpdater* updater)
{
    return new input_toggle_editor (&n, dynamic_cast<ObjectType*> (object), updater);
}

input_toggle_editor::input_toggle_editor (NodeBase* n, ObjectType* object, vantor::PooledUIUpdater* updater)
    : NodalisExtraComponent<ObjectType> (object, updater), node (n), dragHandle (updater)
{
    dragHandle.setSourceNode (n);
    addAndMakeVisible (dragHandle);
    setSize (DefaultWidth, DefaultHeight);
}

input_toggle_editor::~input_toggle_editor() = default;

void input_toggle_editor::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto top = juce::jmin (h, 10);
    dragHandle.setBounds (0, top, w, juce::jmin (h - top, 24));
}

// Without an object the answer is false, which lights the second marker.
bool input_toggle_editor::firstValueSelected() const
{
    auto* t = getObject();
    return t != nullptr && t->usesFirstValue();
}

// The markers fill the middle and right thirds, within a band of up to 25 px at the bottom. At 120
// x 40 they are 34 x 5 at y = 25, with x = 43 and x = 83.
juce::Rectangle<float> input_toggle_editor::getMarkerArea (int index) const noexcept
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto band = juce::jmin (h, 25.0f);
    const auto height = juce::jmax (band - 20.0f, 0.0f);
    const auto x = (index == 0 ? w / 3.0f : 2.0f * w / 3.0f) + 3.0f;
    return { x, h - band + 10.0f, juce::jmax (w / 3.0f - 6.0f, 0.0f), height };
}

juce::Colour input_toggle_editor::getMarkerColour (int index) const
{
    const auto c = ModulationSourceBaseComponent::getNodeColour (node.get(), juce::Colour (0xffadadad));
    // True for index 0 when the first value is in use and for index 1 when it is not, so exactly
    // one of the two markers is opaque.
    const bool selected = (index == 0) == firstValueSelected();
    return selected ? c.withAlpha ((juce::uint8) 0xff) : c.withAlpha ((juce::uint8) 51);
}

void input_toggle_editor::paint (juce::Graphics& g)
{
    for (int i = 0; i < 2; ++i)
    {
        const auto area = getMarkerArea (i);
        g.setColour (getMarkerColour (i));
        g.fillRoundedRectangle (area, area.getHeight() / 2.0f);
    }
}

//==============================================================================
juce::Component* xy_editor::createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater)
{
    return new xy_editor (&n, dynamic_cast<ObjectType*> (object), updater);
}

xy_editor::xy_editor (NodeBase* n, ObjectType* object, vantor::PooledUIUpdater* updater)
    : NodalisExtraComponent<ObjectType> (object, updater),
      node (n),
      xHandle (n, 0, "X", updater),
      yHandle (n, 1, "Y", updater)
{
    // One slot more than the limit, because timerCallback inserts the new point before it drops
    // the oldest; the vector then never reallocates while ticking.
    trail.reserve (MaxTrailLength + 1);

    // The trail starts where the node is, not in a corner.
    if (object != nullptr)
    {
        const auto& list = object->getParameter();
        position = { limit01 (list.getLastValue (0)), 1.0f - limit01 (list.getLastValue (1)) };
    }

    addAndMakeVisible (xHandle);
    addAndMakeVisible (yHandle);
    setSize (DefaultWidth, DefaultHeight);
}

xy_editor::~xy_editor() = default;

// Leaves up to 28 px on the right for the Y handle and 2 px for the border; getPadHeight does the
// same with 38 px at the bottom. These amounts must agree with resized(): a 200 x 140 editor has a
// pad of 170 x 100.
int xy_editor::getPadWidth() const noexcept
{
    return juce::jmax (getWidth() - juce::jmin (getWidth(), 28) - 2, 0);
}

int xy_editor::getPadHeight() const noexcept
{
    return juce::jmax (getHeight() - juce::jmin (getHeight(), 38) - 2, 0);
}

juce::Rectangle<float> xy_editor::getPadArea() const noexcept
{
    return { 1.0f, 1.0f, (float) getPadWidth(), (float) getPadHeight() };
}

// The marker is 24 px wide, or less on a small pad, and its travel is the pad minus its own size,
// so positions from 0 to 1 keep it within the pad.
juce::Rectangle<float> xy_editor::getMarkerArea() const noexcept
{
    const auto pw = (float) getPadWidth(), ph = (float) getPadHeight();
    const auto mx = juce::jmin (juce::jmax (pw - 2.0f, 0.0f), 24.0f);
    const auto my = juce::jmin (juce::jmax (ph - 2.0f, 0.0f), 24.0f);
    return { (pw - mx) * position.x + 1.0f, (ph - my) * position.y + 1.0f, mx, my };
}

// Gives the centre of the marker for a position, using the same travel as getMarkerArea. The two
// must change together, or the trail would no longer start at the marker's centre.
juce::Point<float> xy_editor::toPad (juce::Point<float> p) const noexcept
{
    const auto pw = (float) getPadWidth(), ph = (float) getPadHeight();
    const auto mx = juce::jmin (juce::jmax (pw - 2.0f, 0.0f), 24.0f);
    const auto my = juce::jmin (juce::jmax (ph - 2.0f, 0.0f), 24.0f);
    return { (pw - mx) * p.x + 1.0f + mx / 2.0f, (ph - my) * p.y + 1.0f + my / 2.0f };
}

juce::Colour xy_editor::getColour() const
{
    return ModulationSourceBaseComponent::getNodeColour (node.get(), juce::Colour (0xffaaaaaa));
}

void xy_editor::timerCallback()
{
    auto* x = getObject();

    if (x == nullptr)
        return;

    // The old position is stored before the new one is read, so the front of the trail is always
    // one tick behind the marker.
    trail.insert (trail.begin(), position);

    while ((int) trail.size() > MaxTrailLength)
        trail.pop_back();

    const auto& list = x->getParameter();
    // Y is flipped because screen coordinates grow downwards: a value of 1 belongs at the top,
    // where position.y is 0.
    position = { limit01 (list.getLastValue (0)), 1.0f - limit01 (list.getLastValue (1)) };
    // Repaints even if the values stand still, since the trail goes on shortening until all its
    // points coincide.
    repaint();
}

void xy_editor::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto c = juce::jmin (w, 28);
    const auto top = juce::jmin (h, 10);
    const auto r = juce::jmin (h - top, 28);

    // At 200 x 140 the Y handle gets 24 x 98 at (174, 2) and the X handle 168 x 24 at (2, 104),
    // just outside the 170 x 100 pad.
    yHandle.setBounds (w - c + 2, 2, juce::jmax (c - 4, 0), juce::jmax (h - top - r - 4, 0));
    xHandle.setBounds (2, h - top - r + 2, juce::jmax (w - c - 4, 0), juce::jmax (r - 4, 0));
}

void xy_editor::mouseDrag (const juce::MouseEvent& e)
{
    dragTo (e.position);
}

// The inverse of toPad for a full-size marker. It leaves position alone, so the marker moves only
// when a tick reads the values back.
void xy_editor::dragTo (juce::Point<float> p)
{
    const auto dx = (double) getPadWidth() - 24.0, dy = (double) getPadHeight() - 24.0;

    // On a pad of 24 px or less the marker has no travel, and the divisions below would have a
    // zero or negative divisor.
    if (! (dx > 0.0 && dy > 0.0))
        return;

    // 13 is the 1 px border plus half the marker. On a pad 170 wide, dx is 146, so a pointer at x
    // = 86 gives 73 / 146 = 0.5.
    const auto x = ((double) p.x - 13.0) / dx;
    const auto y = 1.0 - ((double) p.y - 13.0) / dy;

    if (! (std::isfinite (x) && std::isfinite (y)))
        return;

    if (auto* n = node.get())
    {
        // Each axis is looked up by itself, so a missing parameter leaves the other one working.
        if (auto* px = n->getParameterFromName ("X"))
            px->setValueSync (x);

        if (auto* py = n->getParameterFromName ("Y"))
            py->setValueSync (y);
    }
}

void xy_editor::paint (juce::Graphics& g)
{
    const auto pad = getPadArea();
    const auto pw = pad.getWidth(), ph = pad.getHeight();

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
    g.fillRoundedRectangle (pad, 12.0f);
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.drawRoundedRectangle (pad, 12.0f, 1.0f);

    // The centre lines reuse the faint white set for the outline. Each is drawn only if its
    // length, the pad's side less 8, is positive.
    if (ph - 3.0f > 5.0f)
        g.fillRect (juce::Rectangle<float> (pw / 2.0f + 1.0f, 5.0f, 1.0f, ph - 8.0f));

    if (pw - 3.0f > 5.0f)
        g.fillRect (juce::Rectangle<float> (5.0f, ph / 2.0f + 1.0f, pw - 8.0f, 1.0f));

    const auto colour = getColour();
    const auto centre = toPad (position);

    if (! trail.empty())
    {
        juce::Path p;
        p.startNewSubPath (centre);
        float farthest = 0.0f;
        auto farPoint = centre;

        // Runs from the newest point to the oldest, and the farthest one found sets the radius of
        // the gradient.
        for (const auto& t : trail)
        {
            const auto q = toPad (t);
            p.lineTo (q);

            if (const auto d = q.getDistanceFrom (centre); d > farthest)
            {
                farthest = d;
                farPoint = q;
            }
        }

        // When all points lie on the marker the gradient would have no radius and the path no
        // length, so the trail is skipped.
        if (farthest > 0.0f)
        {
            g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0x80), centre, colour.withAlpha (0.0f), farPoint, true));
            g.strokePath (p.createPathWithRoundedCorners (24.0f),
                          juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    const auto marker = getMarkerArea();
    g.setColour (colour);
    g.drawRect (marker, 2.0f);
    g.fillRect (marker.reduced (juce::jmin (4.0f, marker.getWidth() / 2.0f), juce::jmin (4.0f, marker.getHeight() / 2.0f)));
}

//==============================================================================
template <int K>
juce::Path createFaderCurve (const xfader_node& node)
{
    // K is a template argument so that every output gets its own function taking just the node,
    // which is what the builder table stores.
    static_assert (K >= 0 && K < faders::dynamic::maxOutputs, "a fader graph draws eight outputs at most");

    // Asks for at least one output, so a node without any still gets a curve computed for a count
    // of 1.
    const auto n = juce::jmax (node.getParameter().getNumOutputs(), 1);
    return faders::dynamic::createCurvePath (node.fader.getModeIndex(), K, n);
}

// The template's body is in this .cpp, so other translation units can link only to the
// instantiations listed here.
template juce::Path createFaderCurve<0> (const xfader_node&);
template juce::Path createFaderCurve<1> (const xfader_node&);
template juce::Path createFaderCurve<2> (const xfader_node&);
template juce::Path createFaderCurve<3> (const xfader_node&);
template juce::Path createFaderCurve<4> (const xfader_node&);
template juce::Path createFaderCurve<5> (const xfader_node&);
template juce::Path createFaderCurve<6> (const xfader_node&);
template juce::Path createFaderCurve<7> (const xfader_node&);

const std::array<FaderCurveBuilder, faders::dynamic::maxOutputs>& getFaderCurveBuilders()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. Entry i draws output i; the order and the number of entries must follow
    // maxOutputs, as an array with too few initialisers would end in empty builders.
    static const std::array<FaderCurveBuilder, faders::dynamic::maxOutputs> builders {
        &createFaderCurve<0>, &createFaderCurve<1>, &createFaderCurve<2>, &createFaderCurve<3>,
        &createFaderCurve<4>, &createFaderCurve<5>, &createFaderCurve<6>, &createFaderCurve<7>,
    };

    return builders;
}

} // namespace nodalis::control
