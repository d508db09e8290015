#pragma once

// The editors that the dynamics nodes show inside their node component.
//
// - display_editor ("gate", "comp", "limiter", "envelope_follower" and the
//   placeholders of the first three): the in-node data editor on the
//   node's display-buffer slot, hosting the display that the ring buffer's
//   property object makes (the modulation plotter of class 1000), with the
//   slot menu. The modulation drag handle in a row below it comes with the
//   graph editor's drag source.
//
// - updown_editor ("updown_comp" and its placeholder), 358 x 330: the
//   static transfer curve (viz), a level bar beside it and the row of the
//   modulation drag handle (ModulationSourceBaseComponent) of the node's
//   output.
//   Tick: the largest |x| of the first 1323 samples of the display buffer's
//   first channel, within 0 ... 1, becomes the held level when larger,
//   otherwise the held level decays to held x 0.97; a repaint follows.
//   Nothing happens without the slot or its ring buffer.
//   Layout (W x H): m = min (H, 28); the handle row (0, H - m, W, m); the
//   curve view a square of side max (0, H - m - 20) at
//   ((W - H + m) / 2 + 10, 10).
//   Paint: with the curve view's bounds (x, y, w, h) and b = min (w, 18):
//   black (x + w - b + 20, y, b, h), over it white
//   (x + w - b + 20, y, b, min (h, h x held)), growing from the top.
//
// - updown_editor::viz: the curve view, rebuilt from the node's current
//   parameter values on every tick: a scratch updown_comp takes "LowThreshold",
//   "LowRatio", "HighThreshold", "HighRatio", "Knee" and "RMS" through its
//   own setters (so the same limits apply), its curve runs over the levels
//   0.00, 0.01 ... 0.99 (a value that is no finite number is 0), and three
//   paths result: the curve (empty sub-paths at (0, 0) and (1, 1) fix the
//   vertical extent, then (j, 1 - y_j) for j = 0 ... 99, y within 0 ... 1),
//   the grid (quarter lines of the unit square) and the unity diagonal from
//   (0, 1) to (1, 0). Each path is drawn scaled into the bounds less 4 px
//   on each side, the curve 2 px wide.
//
// Threads: the message thread (creation, ticks, painting); the display
// buffer is read under its writer lock, the parameters through the node's
// parameter objects.

#include "nodes/dynamics/DynamicsNodes.h"
#include "nodes/graph/editors/InNodeDataEditor.h"
#include "nodes/graph/ModulationSourceBaseComponent.h"
#include "nodes/graph/NodalisExtraComponent.h"
#include "ui/data/SimpleRingBuffer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodalis
{
class NodeBase;

namespace dynamics
{

using display_editor = data::ui::pimpl::editorT<data::dynamic::displaybuffer, vantor::SimpleRingBuffer,
                                                vantor::RingBufferComponentBase, 0>;

class updown_editor : public NodalisExtraComponent<data::pimpl::dynamic_base>
{
public:
    static constexpr int DefaultWidth = 358;
    static constexpr int DefaultHeight = 330;
    static constexpr int NumLevelSamples = 1323;

    class viz : public NodalisExtraComponent<NodeBase>
    {
    public:
        static constexpr int NumPoints = 100;
        static constexpr float LineThickness = 2.0f;

        struct Paths
        {
            juce::Path curve, grid, diagonal;
        };

        viz (NodeBase* node, vantor::PooledUIUpdater* updater);

        // The paths for parameter values in the node's order (missing
        // values keep the node's defaults).
        static Paths createPaths (const double* values, int numValues);

        // Rebuilds the paths from the node's parameters (nothing once the
        // node is gone) and repaints.
        void rebuildPaths();

        void timerCallback() override { rebuildPaths(); }
        void paint (juce::Graphics& g) override;

        const Paths& getPaths() const noexcept { return paths; }

    private:
        Paths paths;

        JUCE_DECLARE_NON_COPYABLE (viz)
    };

    // The editor factory: data is the node's display-buffer slot.
    static juce::Component* createExtraComponentForNode (NodeBase& node, void* data, vantor::PooledUIUpdater* updater);

    updown_editor (data::pimpl::dynamic_base* slot, NodeBase* node, vantor::PooledUIUpdater* updater);
    ~updown_editor() override;

    // The held level after a tick that read the level (see above).
    static float nextHeldLevel (float held, float level) noexcept;

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    float getHeldLevel() const noexcept { return heldLevel; }
    viz& getCurveView() noexcept { return curveView; }

    // The drag handle's row.
    juce::Rectangle<int> getHandleBounds() const;
    ModulationSourceBaseComponent& getDragHandle() noexcept { return dragHandle; }

private:
    float heldLevel = 0.0f;
    viz curveView;
    ModulationSourceBaseComponent dragHandle;

    JUCE_DECLARE_NON_COPYABLE (updown_editor)
};

} // namespace dynamics
} // namespace nodalis
