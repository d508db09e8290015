#pragma once

// The editors of three value nodes of the control library, shown inside
// their node component, and the curves of the cross-fader's graph.
//
// - resetter_editor ("resetter"), 100 x 30: a drag handle over the whole
//   editor and a light, the square (W - m + 3, 3, max (m - 6, 0),
//   max (H - 6, 0)) with m = min (W, H). Tick: a trigger count that differs
//   from the last one seen sets the light's alpha to 0.7 (resets within one
//   tick flash once), else the alpha falls by a fifth, not below 0.1; a
//   changed alpha repaints. Paint in the node's colour (white without one):
//   the light less 2 px outlined 1 px at alpha 0x33, the light less 6 px
//   filled at the light's alpha.
// - input_toggle_editor ("input_toggle"), 300 x 59: a drag handle at
//   (0, min (H, 10), W, min (H - min (H, 10), 24)) and two markers under the
//   second and third thirds (where "Value1" and "Value2" sit): height
//   max (min (H, 25) - 20, 0), at y = H - min (H, 25) + 10, x = W / 3 + 3
//   and 2W / 3 + 3, max (W / 3 - 6, 0) wide, rounded by half their height.
//   The selected value's marker is opaque, the other at alpha 51, in the
//   node's colour (0xffadadad without one). Every tick repaints.
// - xy_editor ("xy"), 200 x 210: the pad pw x ph = (W - min (W, 28) - 2) x
//   (H - min (H, 38) - 2) at (1, 1), the "Y" handle at the right edge
//   (W - c + 2, 2, c - 4, H - min (H, 10) - r - 4) and the "X" handle at the
//   bottom (2, H - min (H, 10) - r + 2, W - c - 4, r - 4), c = min (W, 28),
//   r = min (H - min (H, 10), 28) (no size below 0). The position starts at
//   the node's outputs (so the trail starts there). Tick: the current
//   position goes to the front of the trail (at most 19 kept), then the
//   position becomes (x, 1 - y) of the last values sent through outputs 0
//   and 1, each limited to 0 ... 1; repaint. A drag at (px, py) sets "X" to
//   (px - 13) / (pw - 24) and "Y" to 1 - (py - 13) / (ph - 24), unclamped
//   (the parameters' ranges limit them); on a pad of 24 pixels or less
//   across either way a drag changes nothing (the divisions would give no
//   number). A press alone changes nothing. Paint: the pad (radius 12,
//   black at 0x4c, outlined), its centre lines, the marker mx x my
//   (min (max (pw - 2, 0), 24) each way) at ((pw - mx) x + 1,
//   (ph - my) y + 1), outlined 2 px and filled 4 px in, in the node's
//   colour (0xffaaaaaa without one), and the trail from the marker's centre
//   through the trail's points, rounded by 24, stroked 3 px with a radial
//   gradient from the colour at alpha 0x80 to transparent at the farthest
//   point.
// - Fader curves: getFaderCurveBuilders()[k] builds the path the fader graph
//   of an "xfader" draws for its output k (0 ... 7): from (0, 0) through
//   (i, -fade (mode, k, n, i / 256)) for i = 0 ... 255 to (255, 0), closed,
//   with the node's current output count n and mode (faders::dynamic's
//   curve, the function the node's gains come from).
//
// Each editor holds only weak references to its node and node object: a
// node that goes leaves the last state painted and its ticks read nothing.
//
// Threads: the message thread. The nodes' trigger count, selected value and
// last sent values are relaxed atomics written by the setters.

#include "nodes/control/Faders.h"
#include "nodes/control/TriggerNodes.h"
#include "nodes/graph/NodalisExtraComponent.h"
#include "nodes/graph/OutputDragHandle.h"

#include <array>
#include <vector>

namespace nodalis
{
class NodeBase;
}

namespace nodalis::control
{

//==============================================================================
class resetter_editor : public NodalisExtraComponent<resetter<parameter::dynamic_base_holder>>
{
public:
    using ObjectType = resetter<parameter::dynamic_base_holder>;

    static constexpr int DefaultWidth = 100;
    static constexpr int DefaultHeight = 30;

    static juce::Component* createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater);

    resetter_editor (NodeBase* n, ObjectType* object, vantor::PooledUIUpdater* updater);
    ~resetter_editor() override;

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    float getAlpha() const noexcept { return alpha; }
    juce::Rectangle<float> getLightArea() const noexcept { return lightArea; }
    juce::Colour getColour() const;
    ModulationSourceBaseComponent& getDragHandle() noexcept { return dragHandle; }

private:
    float alpha = 0.0f;
    int lastCount = 0;
    juce::Rectangle<float> lightArea;
    juce::WeakReference<NodeBase> node;
    ModulationSourceBaseComponent dragHandle;
};

//==============================================================================
class input_toggle_editor : public NodalisExtraComponent<input_toggle<parameter::dynamic_base_holder>>
{
public:
    using ObjectType = input_toggle<parameter::dynamic_base_holder>;

    static constexpr int DefaultWidth = 300;
    static constexpr int DefaultHeight = 59;

    static juce::Component* createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater);

    input_toggle_editor (NodeBase* n, ObjectType* object, vantor::PooledUIUpdater* updater);
    ~input_toggle_editor() override;

    void timerCallback() override { repaint(); }
    void resized() override;
    void paint (juce::Graphics& g) override;

    // The marker of the first (0) or second (1) value.
    juce::Rectangle<float> getMarkerArea (int index) const noexcept;

    // The colour of the marker (the selected one opaque).
    juce::Colour getMarkerColour (int index) const;

    // Without the node object the second value counts as selected.
    bool firstValueSelected() const;

    ModulationSourceBaseComponent& getDragHandle() noexcept { return dragHandle; }

private:
    juce::WeakReference<NodeBase> node;
    ModulationSourceBaseComponent dragHandle;
};

//==============================================================================
class xy_editor : public NodalisExtraComponent<xy<parameter::dynamic_list>>
{
public:
    using ObjectType = xy<parameter::dynamic_list>;

    static constexpr int DefaultWidth = 200;
    static constexpr int DefaultHeight = 210;
    static constexpr int MaxTrailLength = 19;

    static juce::Component* createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater);

    xy_editor (NodeBase* n, ObjectType* object, vantor::PooledUIUpdater* updater);
    ~xy_editor() override;

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDrag (const juce::MouseEvent& e) override;

    // The drag's step: sets "X" and "Y" for a pad position (nothing on a
    // pad too small, see the header comment).
    void dragTo (juce::Point<float> position);

    int getPadWidth() const noexcept;
    int getPadHeight() const noexcept;
    juce::Rectangle<float> getPadArea() const noexcept;
    juce::Rectangle<float> getMarkerArea() const noexcept;

    // The pad's point of a position (0 ... 1 each way, y downwards): the
    // marker's centre there.
    juce::Point<float> toPad (juce::Point<float> position) const noexcept;

    juce::Point<float> getPosition() const noexcept { return position; }
    const std::vector<juce::Point<float>>& getTrail() const noexcept { return trail; }
    juce::Colour getColour() const;

    OutputDragHandle& getXHandle() noexcept { return xHandle; }
    OutputDragHandle& getYHandle() noexcept { return yHandle; }

private:
    std::vector<juce::Point<float>> trail;
    juce::Point<float> position;
    juce::WeakReference<NodeBase> node;
    OutputDragHandle xHandle, yHandle;
};

//==============================================================================
// The cross-fader's curves (see the header comment).
using xfader_node = xfader<parameter::dynamic_list, faders::dynamic>;
using FaderCurveBuilder = juce::Path (*) (const xfader_node&);

// The curve of output K for the node's current output count and mode.
template <int K>
juce::Path createFaderCurve (const xfader_node& node);

const std::array<FaderCurveBuilder, faders::dynamic::maxOutputs>& getFaderCurveBuilders();

} // namespace nodalis::control
