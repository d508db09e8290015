#pragma once

// Two panels of the graph editor that show a network's settings.
//
// - ParameterPopup: one parameter knob (128 wide) per parameter of the
//   network's root node, in parameter order, in a popup named
//   "<network id> Parameters", max(2, knobs) x 128 wide and 96 high; it
//   rebuilds when the root's "Parameters" tree gains or loses a child (on
//   a later message) and shows "No parameters available" without knobs.
//   Once the network is gone its next tick (the main controller's UI
//   updater) empties it and stops the timer.
// - NodePropertyContent: a scrolling stack of the property editors of the
//   network's selected nodes, in selection order (without the "ID",
//   "FactoryPath" and "Bypassed" rows, with the node's own properties); it
//   rebuilds on every selection change and is empty (height 0) without a
//   selection.
//
// Threads: the message thread.

#include "nodes/editor/knobs/ParameterSlider.h"
#include "nodes/editor/properties/PropertyEditor.h"
#include "nodes/network/NetworkSelection.h"
#include "ui/infrastructure/ValueTreeHelpers.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodalis
{

class DspNetwork;

class ParameterPopup : public juce::Component,
                       public vantor::PooledUIUpdater::SimpleTimer
{
public:
    explicit ParameterPopup (DspNetwork* network);
    ~ParameterPopup() override;

    // Builds the knobs anew (the arguments are not used).
    void rebuild (juce::ValueTree child = {}, bool wasAdded = false);

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    int getNumKnobs() const noexcept { return knobs.size(); }
    ParameterSlider* getKnob (int index) const noexcept { return knobs[index]; }

private:
    juce::OwnedArray<ParameterSlider> knobs;
    juce::WeakReference<DspNetwork> network;
    vantor::valuetree::ChildListener parameterWatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterPopup)
};

class NodePropertyContent : public juce::Component,
                            public DspNetwork::SelectionListener
{
public:
    explicit NodePropertyContent (DspNetwork* network);
    ~NodePropertyContent() override;

    void selectionChanged (const juce::Array<NodeBase::WeakPtr>& selectedNodes) override;
    void rebuild (const juce::Array<NodeBase::WeakPtr>& selectedNodes);

    void resized() override;

    int getNumEditors() const noexcept { return editors.size(); }
    PropertyEditor* getEditor (int index) const noexcept { return editors[index]; }
    juce::Component& getContent() noexcept { return content; }
    juce::Viewport& getViewport() noexcept { return viewport; }

private:
    juce::WeakReference<DspNetwork> network;
    juce::Component content;
    juce::Viewport viewport;
    juce::OwnedArray<PropertyEditor> editors;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodePropertyContent)
};

} // namespace nodalis
