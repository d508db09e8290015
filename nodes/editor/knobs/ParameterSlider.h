#pragma once

// ParameterSlider: the knob of one node parameter in the graph editor, a
// thin view over the parameter's "Parameter" tree. It follows "Value", the
// range ("MinValue", "MaxValue", "StepSize", "SkewFactor"), "DefaultValue"
// and "Automated" through listeners that deliver on the message thread
// (the range coalesced), and writes the user's turns back into "Value"
// through the network's undo manager (each turn one undo step of its own). A "Value" written by anyone else
// moves the knob without sending a change.
//
// - Text: value names by index (truncated), else 2 decimals for a range
//   length up to 4, 1 beyond; "Empty" once the parameter object is gone.
//   Reading a text takes a value name only as written (case-sensitive).
// - Double-click returns to "DefaultValue" while it lies inside the range;
//   a missing "DefaultValue" is set to "Value" at construction.
// - Connected ("Automated" true): the knob is disabled, its tooltip names
//   the source ("<node>.<param> - connected to: <outer>.<inner>"), the
//   pooled timer runs and a driven value that moves by more than 1 % of the
//   range flashes a ring that fades out over 13 ticks. A double click shows
//   the source (unfolds its containers, or shows its container's
//   parameters) and, once it is visible, removes the connection; inside a
//   clone other than the first it tells the user to use the first clone.
// - A right click opens "Edit Parameter", the parameter's properties and
//   connections (MacroPropertyEditor), as the floating panel of the
//   enclosing zoomable viewport.
// - A press hands a learn record to the interface edit selection while a
//   script component waits to learn (root parameters only); shift opens the
//   label's editor; in the graph's probe-selection mode it toggles the
//   probe mark.
// - Dropping a modulation drag handle's drag on a free knob connects the
//   handle's output to the parameter (one undo step); other drags, and
//   handles of other networks, are refused.
// - Alt-hover opens a temporary range editor (RangeComponent.h), the
//   corner button (RangeButton) a pinned one; opening a temporary one closes
//   the other temporary ones of the graph.
//
// A parameter object that is gone (its weak reference cleared) leaves the
// slider following the tree it holds: it writes nothing, shows "Empty" and
// counts as not connected.
//
// ParameterIcons: the "range" and "unscaled" glyphs.
//
// Threads: the message thread only; nothing here is called from the audio
// thread.

#include "nodes/editor/knobs/ParameterKnobLookAndFeel.h"
#include "nodes/network/NodeBase.h"
#include "ui/infrastructure/ValueTreeHelpers.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"
#include "ui/lookandfeel/PathFactory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace nodalis
{

class DspNetwork;

class ParameterSlider : public juce::Slider,
                        public juce::Slider::Listener,
                        public juce::DragAndDropTarget,
                        public vantor::PooledUIUpdater::SimpleTimer
{
public:
    struct ParameterIcons : public vantor::PathFactory
    {
        juce::Path createPath (const juce::String& name) const override;
    };

    // The corner button that opens a pinned range editor.
    class RangeButton : public juce::Component
    {
    public:
        RangeButton();

        void paint (juce::Graphics& g) override;
        void mouseEnter (const juce::MouseEvent&) override { repaint(); }
        void mouseExit (const juce::MouseEvent&) override { repaint(); }
        void mouseDown (const juce::MouseEvent&) override { repaint(); }
        void mouseUp (const juce::MouseEvent& e) override;
    };

    class RangeComponent;

    // The ring flash: one tick's fade and the alpha of a new flash.
    static constexpr float flashFadePerTick = 0.08f;

    // index: inside the node's parameter list.
    ParameterSlider (NodeBase* node, int parameterIndex);
    ~ParameterSlider() override;

    //==========================================================================
    juce::String getTextFromValue (double value) override;
    double getValueFromText (const juce::String& text) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    // A right click: "Edit Parameter" (MacroPropertyEditor) as the floating
    // panel of the enclosing zoomable viewport, nothing outside one.
    void showParameterEditor();

    void mouseDoubleClick (const juce::MouseEvent& e) override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    // A drop target for a modulation drag handle's own drag (the
    // description {"ID": source id, "Automated": true}, the handle as source
    // component, its live source the node of that ID in the knob's network)
    // while the parameter lives in that network and nothing drives it yet;
    // the drop connects that output (Parameter::addConnectionFrom) as one
    // undo step. Other drags are refused.
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    void timerCallback() override;

    //==========================================================================
    // Opens a range editor over the knob, in the slider's parent.
    void showRangeComponent (bool temporary);

    // The editor now open (null when none).
    RangeComponent* getRangeComponent() const noexcept { return rangeComponent.get(); }

    // Deletes the editor, puts the slider's opacity back and lays it out.
    void closeRangeComponent();

    // The parameter's live value; the slider's own without a parameter or
    // while the network runs its frozen version.
    double getValueToDisplay() const;

    bool isControllingFrozenNode() const;

    void repaintParentGraph();

    void updateOnConnectionChange();
    void onConnectionTreeChange (const juce::ValueTree& tree, bool wasAdded);
    void updateRange();

    // The source whose range "Copy range to source" writes: a container
    // parameter's "Parameter" tree, or the "Value" parameter of a source
    // node; an invalid tree otherwise.
    static juce::Array<juce::ValueTree> getSourceParameterTrees (const juce::ValueTree& connectionTree);

    //==========================================================================
    Parameter* getParameter() const { return parameter.get(); }
    NodeBase* getNode() const { return node.get(); }
    juce::ValueTree getParameterTree() const { return parameterTree; }
    int getParameterIndex() const noexcept { return parameterIndex; }
    DspNetwork* getNetwork() const;
    juce::UndoManager* getUndoManager() const;

    bool isParameterConnected() const noexcept { return isConnected; }
    bool isLearnable() const noexcept { return learnable; }
    float getModulationAlpha() const noexcept { return modulationAlpha; }
    ParameterKnobLookAndFeel& getKnobLookAndFeel() noexcept { return laf; }
    RangeButton& getRangeButton() noexcept { return rangeButton; }

    // The text box (null before the look-and-feel made it).
    ParameterKnobLookAndFeel::SliderLabel* getSliderLabel() const;

    // Refreshes the text box's text.
    void updateLabel();

private:
    void learnIfWaiting();
    void handleConnectedDoubleClick();

    // The learnable flag: set for the root node's parameters.
    bool learnable = true;

    RangeButton rangeButton;
    vantor::valuetree::RecursiveTypedChildListener connectionListener;
    vantor::valuetree::PropertyListener valueListener, defaultValueListener, rangeListener, automationListener;
    bool isConnected = false;
    juce::WeakReference<Parameter> parameter;
    juce::ValueTree parameterTree;
    ParameterKnobLookAndFeel laf;
    juce::WeakReference<NodeBase> node;
    std::unique_ptr<RangeComponent> rangeComponent;
    int parameterIndex;
    double lastDisplayValue = -1.0;
    bool suppressLabelUpdate = false;
    float modulationAlpha = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (ParameterSlider)
};

} // namespace nodalis
