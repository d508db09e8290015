#pragma once

// The editors that the smoother, intensity, bipolar, min/max, logic-operator,
// fader and MIDI-logic nodes show inside their node component, and the
// value dial drawing. Each is a NodalisExtraComponent over the node's data
// object (held weakly: a node that goes leaves the last state painted and
// the ticks read nothing more) and, but for the fader editor, owns the drag
// handle of the node's modulation output.
//
//   editor                               size       children                     timer
//   smoothers::dynamic_base::editor      200 x 58   mode box, drag handle        runs
//   control::intensity_editor            256 x 256  drag handle                  runs
//   control::bipolar_editor              256 x 256  drag handle                  runs
//   control::minmax_editor               256 x 128  preset box, drag handle      runs
//   control::logic_op_editor             256 x 60   drag handle                  runs
//   faders::dynamic::editor              256 x 184  mode box, graph, outputs     stopped
//   faders::dynamic::editor::FaderGraph  its parent's                            runs
//   midi_logic::dynamic::editor          256 x 58   meter, mode box, handle      runs
//
// Plot frame: the plot rectangle filled with 0xff262626 and outlined 1 px
// in 0xff060609; the intensity and bipolar plots add, in white at alpha
// 0x1a and snapped to physical pixels, a horizontal and a vertical centre
// line 5 px inside the edges and a rectangle inset 5 px.
//
// Curves (intensity, bipolar, min/max): two paths in a unit square (the
// full mapping and the part up to the input value) mapped onto the plot
// inset 10 px; the full path dashed (4 on, 4 off, 2 wide), the value path
// 4 wide, in physical pixels. Colour: the enclosing node component's colour
// when it is not transparent, else white at alpha 0xcc (intensity,
// bipolar) or white (min/max; transparent black without a node component).
//
// - smoother: a dot (0xff90ffb1 while the output moved since the last
//   tick, 0xff808080 otherwise, drawn at alpha 0x66) right below the mode
//   box; every tick repaints.
// - intensity: the full path (0, 1) - (0, i) - (1, 0), the value path
//   (0, 1) - (0, i) - (v, (1 - v) i), y downwards.
// - bipolar: the node's mapping 0.5 + scale x d over 0 ... 1.
// - min/max: the range's outputs over the width in steps of 3 px, the range
//   text "[start - end]" at the top for a skew below 1, at the bottom
//   otherwise; nothing for a zero width or a range whose start is its end.
//   The preset box lists the range presets (RangePresets) under id
//   index + 1; a choice applies the presets of that name to the node
//   (applyPreset).
// - logic operator: the two input circles in a pill, the operator text
//   ("AND", "OR", "XOR"; nothing for another index), a dot in an input that
//   is on and in the output while the result is above 0.5.
// - fader: the mode box, the graph (at most 70 px high) and the output-list
//   editor (OutputListEditor.h: its buttons and a drag source per output). The graph draws one curve per output (at most
//   8), hue 0.2 + 0.6 i / n, filled at alpha 71 and stroked at 0x66, the
//   input line and a dot where it crosses each curve; its paths follow the
//   node tree's "NumParameters" and "Value" (so the node's "Mode" too),
//   delivered asynchronously on the message thread.
// - MIDI logic: the level meter (VuMeterWithModValue: its LED colour, the
//   colour the value is drawn in, is the node colour, white for ARGB 0) of
//   the last normalised value, the mode box and the drag handle.
//
// Threads: the message thread. The node data objects are written on the
// audio thread and by setters on any thread: the editors copy them through
// their relaxed atomics (getUIData, the change flags' exchanges) and take
// no lock.

#include "nodes/control/Faders.h"
#include "nodes/control/MidiNodes.h"
#include "nodes/control/MultiLogic.h"
#include "nodes/control/ParameterNodeBase.h"
#include "nodes/control/Smoothers.h"
#include "nodes/editor/knobs/RangePresets.h"
#include "nodes/graph/ModulationSourceBaseComponent.h"
#include "nodes/graph/editors/MultiConnectionEditor.h"
#include "nodes/graph/NodalisExtraComponent.h"
#include "nodes/graph/VuMeterWithModValue.h"
#include "nodes/network/NodeProperty.h"
#include "ui/infrastructure/ValueTreeHelpers.h"
#include "ui/lookandfeel/SpecialisedLookAndFeels.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace nodalis
{
struct mothernode;

namespace control::editor_detail
{
// The first enclosing node component's colour (transparent black without
// one).
juce::Colour findNodeColour (const juce::Component& c);

// The size of one physical pixel in the component's units.
float getPixelSize (const juce::Component& c);

void drawPlotFrame (juce::Graphics& g, juce::Rectangle<float> plot);

// A path coordinate of a double the records may hold: NaN gives 0, values
// beyond +-1e30 are held there, so the path's extent stays a finite float
// (a double outside the float range has no float to convert to).
float toPathCoordinate (double v) noexcept;

// The centre lines and the inner rectangle of the intensity and bipolar
// plots.
void drawPlotGrid (juce::Graphics& g, const juce::Component& c, juce::Rectangle<float> plot);

// The transform of paths spanning the bounds onto the plot inset 10 px.
juce::AffineTransform getCurveTransform (juce::Rectangle<float> pathBounds, juce::Rectangle<float> plot);

// The full path dashed and the value path, both mapped onto the plot.
void drawCurves (juce::Graphics& g, const juce::Component& c, const juce::Path& full, const juce::Path& value,
                 juce::Rectangle<float> plot, juce::Colour colour);

// The curve colour of the intensity and bipolar plots.
juce::Colour getPlotCurveColour (const juce::Component& c);
} // namespace control::editor_detail

//==============================================================================
class smoothers::dynamic_base::editor : public NodalisExtraComponent<smoothers::dynamic_base>
{
public:
    static constexpr int DefaultWidth = 200;
    static constexpr int DefaultHeight = 58;

    static constexpr juce::uint32 movingColour = 0xff90ffb1;
    static constexpr juce::uint32 quietColour = 0xff808080;

    static juce::Component* createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater);

    editor (NodeBase* n, smoothers::dynamic_base* smoother, vantor::PooledUIUpdater* updater);
    ~editor() override;

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    juce::Colour getDotColour() const noexcept { return dotColour; }
    juce::Rectangle<float> getDotArea() const;
    ComboBoxWithModeProperty& getModeBox() noexcept { return modeBox; }
    ModulationSourceBaseComponent& getDragHandle() noexcept { return dragHandle; }

private:
    juce::WeakReference<NodeBase> node;
    ModulationSourceBaseComponent dragHandle;
    ComboBoxWithModeProperty modeBox;
    juce::Colour dotColour { quietColour };
};

namespace control
{

//==============================================================================
// The intensity and bipolar editors: a square plot above the drag handle.
template <class Logic>
class mapping_editor_base : public NodalisExtraComponent<pimpl::combined_parameter_base<Logic>>
{
public:
    using SourceBase = pimpl::combined_parameter_base<Logic>;

    static constexpr int DefaultWidth = 256;
    static constexpr int DefaultHeight = 256;

    mapping_editor_base (NodeBase* n, SourceBase* source, vantor::PooledUIUpdater* updater);
    ~mapping_editor_base() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    const juce::Path& getFullPath() const noexcept { return fullPath; }
    const juce::Path& getValuePath() const noexcept { return valuePath; }
    juce::Rectangle<float> getPlotArea() const noexcept { return plot; }
    ModulationSourceBaseComponent& getDragHandle() noexcept { return dragHandle; }

protected:
    virtual void rebuildPaths() = 0;

    ModulationSourceBaseComponent dragHandle;
    juce::Path fullPath, valuePath;
    juce::Rectangle<float> plot;
};

class intensity_editor : public mapping_editor_base<multilogic::intensity>
{
public:
    static juce::Component* createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater);

    intensity_editor (NodeBase* n, SourceBase* source, vantor::PooledUIUpdater* updater);

    void timerCallback() override;

    // The paths of an intensity and an input value.
    static void createPaths (double intensity, double value, juce::Path& full, juce::Path& valuePath);

private:
    void rebuildPaths() override;

    double lastIntensity = 1.0, lastValue = 1.0;
};

class bipolar_editor : public mapping_editor_base<multilogic::bipolar>
{
public:
    static juce::Component* createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater);

    bipolar_editor (NodeBase* n, SourceBase* source, vantor::PooledUIUpdater* updater);

    void timerCallback() override;

    static void createPaths (double value, double scale, double gamma, juce::Path& full, juce::Path& valuePath);

private:
    void rebuildPaths() override;

    double lastValue = 0.5, lastScale = 0.0, lastGamma = 1.0;
};

//==============================================================================
class minmax_editor : public NodalisExtraComponent<pimpl::combined_parameter_base<multilogic::minmax>>,
                      public juce::ComboBox::Listener
{
public:
    using SourceBase = pimpl::combined_parameter_base<multilogic::minmax>;

    static constexpr int DefaultWidth = 256;
    static constexpr int DefaultHeight = 128;

    static juce::Component* createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater);

    minmax_editor (NodeBase* n, SourceBase* source, vantor::PooledUIUpdater* updater);
    ~minmax_editor() override;

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    // Writes the preset into the node's parameters that exist: the range
    // into the trees of "Minimum" and "Maximum", "Minimum" = the range end
    // when inverted else its start, "Maximum" the other end, "Skew",
    // "Step", "Polarity" (1 when inverted).
    static void applyPreset (NodeBase& node, const RangePresets::Preset& preset);

    // Applies every preset named as the box's text to the node.
    void applyPresetsNamed (const juce::String& name);

    // The paths of a range for an input value over a plot of that width.
    static void createPaths (const ParameterRange& range, double value, int width, juce::Path& full, juce::Path& valuePath);

    static juce::String getRangeText (const ParameterRange& range);

    // The text sits at the top for a skew below 1.
    bool isRangeTextAtTop() const noexcept { return range.rng.skew < 1.0; }

    juce::Colour getCurveColour() const;

    const juce::Path& getFullPath() const noexcept { return fullPath; }
    const juce::Path& getValuePath() const noexcept { return valuePath; }
    juce::Rectangle<float> getPlotArea() const noexcept { return plot; }
    const ParameterRange& getShownRange() const noexcept { return range; }
    juce::ComboBox& getPresetBox() noexcept { return presetBox; }
    const RangePresets& getPresets() const noexcept { return presets; }
    ModulationSourceBaseComponent& getDragHandle() noexcept { return dragHandle; }

private:
    void rebuildPaths();

    juce::WeakReference<NodeBase> node;
    ParameterRange range;
    double lastValue = 0.0;
    juce::Path fullPath, valuePath;
    vantor::NodalisComboBoxLookAndFeel laf;
    juce::ComboBox presetBox;
    ModulationSourceBaseComponent dragHandle;
    RangePresets presets;
    juce::Rectangle<float> plot;
};

//==============================================================================
class logic_op_editor : public NodalisExtraComponent<pimpl::combined_parameter_base<multilogic::logic_op>>
{
public:
    using SourceBase = pimpl::combined_parameter_base<multilogic::logic_op>;

    static constexpr int DefaultWidth = 256;
    static constexpr int DefaultHeight = 60;

    static juce::Component* createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater);

    logic_op_editor (NodeBase* n, SourceBase* source, vantor::PooledUIUpdater* updater);
    ~logic_op_editor() override;

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    // "AND", "OR", "XOR" for 0, 1, 2; nothing for any other index.
    static juce::String getOperatorText (int op);

    // The operator's result of the two states (On = 2).
    static double getResult (int left, int right, int op) noexcept;

    std::array<juce::Rectangle<float>, 3> getCircles() const;
    int getShownLeft() const noexcept { return left; }
    int getShownRight() const noexcept { return right; }
    int getShownOperator() const noexcept { return op; }
    ModulationSourceBaseComponent& getDragHandle() noexcept { return dragHandle; }

private:
    ModulationSourceBaseComponent dragHandle;
    int left = multilogic::logic_op::NeverSet, right = multilogic::logic_op::NeverSet, op = multilogic::logic_op::AND;
};

// The value dial: a ring over the square of side min (w, h) - 2 centred in
// the area, the value's arc (from -2.4 rad over 4.8 rad x value) over it,
// both 0xffdadada, an outline circle and, while active, a filled centre.
void drawValueDial (juce::Graphics& g, juce::Rectangle<float> area, float value, bool active);

} // namespace control

//==============================================================================
class faders::dynamic::editor : public NodalisExtraComponent<control::xfader<parameter::dynamic_list, faders::dynamic>>
{
public:
    using FaderNode = control::xfader<parameter::dynamic_list, faders::dynamic>;

    static constexpr int DefaultWidth = 256;
    static constexpr int DefaultHeight = 184;
    static constexpr int MaxGraphHeight = 70;

    class FaderGraph : public NodalisExtraComponent<FaderNode>
    {
    public:
        FaderGraph (NodeBase* n, FaderNode* fader, vantor::PooledUIUpdater* updater);
        ~FaderGraph() override;

        void timerCallback() override;
        void resized() override;
        void paint (juce::Graphics& g) override;

        // One path per output (at most 8) for the node's mode and output
        // count, then fitted.
        void rebuildPaths();

        // Hue 0.2 + 0.6 i / n, saturation 0.3, brightness 1, alpha 0x66.
        static juce::Colour getCurveColour (int index, int numPaths);

        // Where the segment at x from y = 5 to height - 5 crosses the path.
        std::vector<juce::Point<float>> getCrossings (const juce::Path& p, float x) const;

        int getNumPaths() const noexcept { return (int) paths.size(); }
        const juce::Path& getPath (int index) const { return paths[(size_t) index]; }
        float getShownInput() const noexcept { return inputValue; }

    private:
        void fitPaths();

        juce::WeakReference<NodeBase> node;
        vantor::valuetree::RecursivePropertyListener treeListener;
        std::vector<juce::Path> paths;
        float inputValue = 0.0f;
    };

    static juce::Component* createExtraComponentForNode (NodeBase& n, void* data, vantor::PooledUIUpdater* updater);

    editor (NodeBase* n, FaderNode* fader, vantor::PooledUIUpdater* updater);
    ~editor() override;

    void timerCallback() override {}
    void resized() override;

    ComboBoxWithModeProperty& getModeBox() noexcept { return modeBox; }
    FaderGraph& getGraph() noexcept { return graph; }
    juce::Component* getOutputEditor() const noexcept { return outputEditor.get(); }

private:
    ComboBoxWithModeProperty modeBox;
    FaderGraph graph;
    std::unique_ptr<juce::Component> outputEditor;
};

//==============================================================================
class midi_logic::dynamic::editor : public NodalisExtraComponent<midi_logic::dynamic>
{
public:
    static constexpr int DefaultWidth = 256;
    static constexpr int DefaultHeight = 58;

    static juce::Component* createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater);

    editor (NodeBase* n, midi_logic::dynamic* logic, vantor::PooledUIUpdater* updater);
    ~editor() override;

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    VuMeterWithModValue& getMeter() noexcept { return meter; }
    ComboBoxWithModeProperty& getModeBox() noexcept { return modeBox; }
    ModulationSourceBaseComponent& getDragHandle() noexcept { return dragHandle; }

private:
    ModValue modValue;
    ComboBoxWithModeProperty modeBox;
    ModulationSourceBaseComponent dragHandle;
    VuMeterWithModValue meter;
};

} // namespace nodalis
