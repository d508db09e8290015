#pragma once

// The graph nodes that hold a built-in node type: each wraps an OpaqueNode
// (nodes/core/OpaqueNode.h) and forwards the network's operations to the
// object through its callback table.
//
// - InterpretedNode: audio and event processing types.
// - InterpretedModNode: types that also produce a modulation value; after
//   every processed block, frame, event and reset it asks the type for a
//   new value and sends it to the connected parameters at once.
// - InterpretedCableNode: control types that send values through dynamic
//   outputs (their own parameter holders) and process no audio; never
//   polyphonic, no bypass flag, its reset does nothing.
//
// Creation (createWrappedNode, nodes/graph/NodeCreation.h, for every
// built-in type): construct the node with the network and the tree; for a
// cable node set the output accessor; installType: fill the opaque node for
// the type, run initialise (the type's initialise callback gets the node;
// it has no parameters yet), postInit (the parameters from the
// declarations, WrapperNode.h); set the extra component function; hand the
// node to the network.
//
// Bypass: a bypassed InterpretedNode or InterpretedModNode skips process,
// frames and reset but still receives events; its flag is set by a value
// above 0.5.
//
// Preparation first removes the node's recorded errors (all codes but 14
// and 17). InterpretedNode: the type's prepare and reset (an Error they
// throw is recorded for the node), then the node base's prepare, which
// sends every parameter that no connection drives its value again.
// InterpretedModNode: the node base's prepare and the output's rebuild,
// then the type's prepare and reset. InterpretedCableNode: the type's
// prepare and reset, then the node base's prepare and the rebuild. In both
// of these an Error ends the preparation where it was thrown and is
// recorded.
//
// Profiling: while the network's CPU profiling is on, process measures the
// block (NodeProfiler.h).
//
// Threads: process, the frame calls, handleEvent and reset on the audio
// thread (no allocation, no lock; the modulation holder's spin read side);
// prepare, setBypassed, connectToRuntimeTargets, construction and
// destruction on the thread that edits or prepares the network.

#include "nodes/graph/editors/OpaqueNodeDataEditor.h"
#include "nodes/instances/InterpretedNodeBase.h"
#include "nodes/network/WrapperNode.h"

namespace nodalis
{

template <typename T>
void InterpretedNodeBase<T>::postInit()
{
    ParameterDataList declarations;
    getOpaqueNode().fillParameterList (declarations);
    wrapperNode.initParameterData (declarations);
}

template <typename T>
ostrin::ExternalDataHolderWithForcedUpdate* InterpretedNodeBase<T>::setOpaqueDataEditor (bool withDragHandle)
{
    auto& on = getOpaqueNode();
    int numSlots = 0;

    for (int kind = 0; kind < (int) ostrin::ExternalData::DataType::numDataTypes; ++kind)
        numSlots += on.getNumDataObjects (kind);

    if (numSlots > 0)
    {
        // The new holder binds its slots before the old one lets go.
        std::unique_ptr<OpaqueNodeDataHolder> newHolder (new OpaqueNodeDataHolder (on, &wrapperNode));
        std::swap (opaqueDataHolder, newHolder);
        newHolder = nullptr;

        // The holder's editor: one in-node editor per slot, of the holder
        // the node has when the component is made.
        wrapperNode.setExtraComponentFunction ([this, withDragHandle] (void*, vantor::PooledUIUpdater* updater) -> juce::Component*
                                               {
                                                   if (auto* h = opaqueDataHolder.get())
                                                       return new OpaqueNodeDataHolder::Editor (h, updater, withDragHandle);

                                                   return nullptr;
                                               });
        return opaqueDataHolder.get();
    }

    // The modulation drag handle, 256 x 32, comes with the graph editor.
    if (withDragHandle)
        wrapperNode.setExtraComponentFunction ([] (void*, vantor::PooledUIUpdater*) -> juce::Component* { return nullptr; });

    return nullptr;
}

class InterpretedNode : public WrapperNode,
                        public InterpretedNodeBase<bypass::simple<OpaqueNode>>
{
public:
    InterpretedNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~InterpretedNode() override;

    // The type's initialise callback with this node.
    void initialise() { obj.initialise (this); }

    void process (ProcessData& data) override;
    void prepare (PrepareSpecs specs) override;
    void processFrame (FrameData& frame) override;
    void processMonoFrame (std::array<float, 1>& frame) override;
    void processStereoFrame (std::array<float, 2>& frame) override;
    void handleEvent (vantor::VantorEvent& e) override;
    void reset() override;
    void setBypassed (bool shouldBeBypassed) override;

    // Hands every run-time target of the main controller to the type (true
    // connects, false disconnects); nothing without a controller.
    void connectToRuntimeTargets (bool shouldAdd) override;

    bool isProcessingEvents() const override { return getOpaqueNode().processesEvents; }
    juce::String getNodeDescription() const override { return getOpaqueNode().description; }
    ParameterDataList getDeclaredParameters() const override;
    bool isPolyphonic() const override { return getOpaqueNode().isPolyphonic(); }
    void* getWrappedObject() const override;
};

class InterpretedModNode : public ModulationSourceNode,
                           public InterpretedNodeBase<bypass::simple<wrap::mod<parameter::dynamic_base_holder, OpaqueNode>>>
{
public:
    InterpretedModNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~InterpretedModNode() override;

    void initialise() { obj.initialise (this); }

    void process (ProcessData& data) override;
    void prepare (PrepareSpecs specs) override;
    void processFrame (FrameData& frame) override;
    void processMonoFrame (std::array<float, 1>& frame) override;
    void processStereoFrame (std::array<float, 2>& frame) override;
    void handleEvent (vantor::VantorEvent& e) override;
    void reset() override;
    void setBypassed (bool shouldBeBypassed) override;

    bool isProcessingEvents() const override { return getOpaqueNode().processesEvents; }
    juce::String getNodeDescription() const override { return getOpaqueNode().description; }
    ParameterDataList getDeclaredParameters() const override;
    bool isPolyphonic() const override { return getOpaqueNode().isPolyphonic(); }
    void* getWrappedObject() const override;

    bool hasNormalisedOutput() const override { return getOpaqueNode().normalisedModulation; }
    parameter::dynamic_base_holder* getModulationOutput() override { return getWrapperType().getParameter(); }
};

class InterpretedCableNode : public ModulationSourceNode,
                             public InterpretedNodeBase<OpaqueNode>
{
public:
    // The type's own output holder, from the object's address (or null).
    using OutputAccessor = parameter::dynamic_base_holder* (*) (void* object);

    InterpretedCableNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~InterpretedCableNode() override;

    void initialise() { getOpaqueNode().initialise (this); }

    void process (ProcessData& data) override;
    void prepare (PrepareSpecs specs) override;

    // The mono frame callback, whatever the channel count.
    void processFrame (FrameData& frame) override;
    void handleEvent (vantor::VantorEvent& e) override;
    void reset() override {}

    // Its outputs pass on what drives its first parameter.
    bool isCableNode() const override { return true; }

    bool isProcessingEvents() const override { return getOpaqueNode().processesEvents; }
    juce::String getNodeDescription() const override { return getOpaqueNode().description; }
    ParameterDataList getDeclaredParameters() const override;
    void* getWrappedObject() const override;

    bool hasNormalisedOutput() const override { return getOpaqueNode().normalisedModulation; }
    parameter::dynamic_base_holder* getModulationOutput() override;

    // Set by the creation callback before the fill.
    OutputAccessor outputAccessor = nullptr;
};

} // namespace nodalis
