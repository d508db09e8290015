#pragma once

// The node components every node type shares (the node classes'
// createComponent builds them):
//
// - DefaultParameterNodeComponent: a node component with one parameter
//   knob per parameter (100-pixel cells of up to 76 pixels with a 10-pixel
//   gap below each row that has room under it, centred; in a two-row layout
//   with an uneven count the second row sits half a cell to the right), the
//   node type's inline editor or display above them (setExtraComponent)
//   and room for the embedded-network bar. The display keeps the height it
//   came with (a layout while the component is smaller squeezes it only for
//   that layout). The knobs are made again
//   whenever a "Parameter" tree is added to or removed from the node's
//   "Parameters" (delivered on the message thread).
// - DeactivatedComponent: a grey placeholder with the header disabled; it
//   lays nothing out when resized.
// - getNetworkWrapKind: 1 for a chain, 2 for a node that runs Ostrin code
//   ("FactoryPath" containing "ostrin" or ending in "expr", or an optional
//   Ostrin node type in its "Custom" mode), else (and for null) 0.
//
// Threads: the message thread.

#include "nodes/editor/NodeComponent.h"
#include "nodes/editor/knobs/ParameterSlider.h"

namespace nodalis
{

class DefaultParameterNodeComponent : public NodeComponent
{
public:
    explicit DefaultParameterNodeComponent (NodeBase* node);
    ~DefaultParameterNodeComponent() override;

    // Takes the component (null: none), deleting the previous one.
    void setExtraComponent (juce::Component* newExtraComponent);
    juce::Component* getExtraDisplay() const noexcept { return extraDisplay.get(); }

    // Deletes the knobs and makes one per parameter, then lays out.
    void updateSliders();

    const juce::OwnedArray<ParameterSlider>& getSliders() const noexcept { return sliders; }

    void resized() override;

private:
    std::unique_ptr<juce::Component> extraDisplay;

    // The display's own height as it was handed over: a layout at a smaller
    // size (the first one, at 0 x 0) must not shrink it for good.
    int extraDisplayHeight = 0;
    juce::OwnedArray<ParameterSlider> sliders;
    vantor::valuetree::ChildListener parameterListener;

    JUCE_DECLARE_NON_COPYABLE (DefaultParameterNodeComponent)
};

class DeactivatedComponent : public NodeComponent
{
public:
    explicit DeactivatedComponent (NodeBase* node);

    void paint (juce::Graphics& g) override;
    void resized() override {}
};

int getNetworkWrapKind (const NodeBase* node);

} // namespace nodalis
