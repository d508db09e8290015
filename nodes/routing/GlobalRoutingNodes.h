#pragma once

// The nodes that join a network to the instrument's global routing manager
// (GlobalRoutingManager.h), each choosing its slot by name through its
// "Connection" property:
// - GlobalSendNode ("global_send"): writes its input, times "Value", into a
//   signal slot; the block passes unchanged. A second sender on a slot is
//   refused ("Slot already has a send node"). Renaming a sender's
//   connection leaves it as the old slot's sender with empty
//   specifications (its receivers stop reading it) until it is destroyed.
// - GlobalReceiveNode<NV> ("global_receive"): adds the slot, times its
//   per-voice "Value", to its signal. A slot whose sample rate or channel
//   count differ, or whose block is smaller than the node's, is not read.
//   A receive processed before the send reads the send's previous block.
// - GlobalCableNode ("global_cable"): a control node that sends its
//   "Value" into a cable and every value arriving on the cable out of its
//   modulation output (never its own value back).
// Nodes on one name share a colour (its hash: saturation 0.6, brightness
// 0.7). Send and receive refuse frame processing (error 5). The target id
// of a node is the network's "ID" + "." + the node's "ID" + " (Node)".
// Their editors in the graph: GlobalRoutingEditors.h.
//
// Threads: construction, "Connection" changes and prepare on the thread
// that edits or prepares the network, under the node's lock (write for
// changes, read for prepare) and then the slot's. process and reset on the
// audio thread under non-blocking reads: a busy lock skips the block.
// Cable values arrive on the thread that set them. A cable node's "Value"
// set while its connection changes (or beside another setter) is not lost:
// the lock's holder sends the latest value to the cable once it lets go.

#include "nodes/network/NodeProperty.h"
#include "nodes/network/WrapperNode.h"
#include "nodes/routing/GlobalRoutingManager.h"

#include <atomic>

namespace nodalis::routing
{

// The colour of a connection name (transparent for none).
juce::Colour getColourForConnection (const juce::String& id);

class GlobalRoutingNodeBase : public WrapperNode,
                              public GlobalRoutingManager::SelectableTargetBase
{
public:
    // The node's slot editor (GlobalRoutingEditors.h).
    class Editor;

    static juce::String getDescriptionText() { return "Send the signal anywhere in Vantor!"; }

    GlobalRoutingNodeBase (DspNetwork* network, juce::ValueTree tree);
    ~GlobalRoutingNodeBase() override;

    void* getWrappedObject() const override { return const_cast<GlobalRoutingNodeBase*> (this); }
    juce::String getTargetId() const override;
    juce::String getNodeDescription() const override { return getDescriptionText(); }

    // Throws error 5 for frame processing; then (re)joins the slot.
    void prepare (PrepareSpecs specs) override;
    void processFrame (FrameData&) override {}

    virtual float getGain() const = 0;
    virtual bool isSource() const = 0;

    juce::String getLastResult() const;
    GlobalRoutingManager::Signal* getCurrentSlot() const noexcept { return currentSlot.get(); }
    GlobalRoutingManager* getManager() const noexcept { return globalRoutingManager.get(); }

protected:
    // The construction's last steps: the connection (when stored) and the
    // parameters.
    void finishSetUp (const ParameterDataList& declarations);

    void connectionChanged (const juce::String& newId);

    mutable vantor::SpinReadWriteLock lock;
    GlobalRoutingManager::Signal::Ptr currentSlot;
    GlobalRoutingManager::Ptr globalRoutingManager;
    NodePropertyT<juce::String> connection { "Connection", juce::String() };
    PrepareSpecs lastSpecs;

private:
    juce::Result joinSlot (GlobalRoutingManager::Signal& s, PrepareSpecs specs);
    void setLastResult (const juce::String& text);

    mutable vantor::BusySpinLock resultLock;
    juce::String lastResult;
};

//==============================================================================
class GlobalSendNode : public GlobalRoutingNodeBase
{
public:
    static juce::Identifier typeId() { return "global_send"; }

    GlobalSendNode (DspNetwork* network, juce::ValueTree tree);
    ~GlobalSendNode() override;

    static NodeBase* createNode (DspNetwork* network, juce::ValueTree tree) { return new GlobalSendNode (network, tree); }

    void process (ProcessData& d) override;
    void reset() override;

    float getGain() const override { return 1.0f; }
    bool isSource() const override { return true; }

    void setValue (double v);

private:
    std::atomic<float> value { 1.0f };
};

//==============================================================================
template <int NV>
class GlobalReceiveNode : public GlobalRoutingNodeBase
{
public:
    static juce::Identifier typeId() { return "global_receive"; }

    GlobalReceiveNode (DspNetwork* network, juce::ValueTree tree);
    ~GlobalReceiveNode() override;

    static NodeBase* createNode (DspNetwork* network, juce::ValueTree tree) { return new GlobalReceiveNode (network, tree); }

    void prepare (PrepareSpecs specs) override;
    void process (ProcessData& d) override;
    void reset() override;
    void handleEvent (vantor::VantorEvent& e) override;
    bool isProcessingEvents() const override { return NV > 1; }
    bool isPolyphonic() const override { return NV > 1; }

    float getGain() const override { return gain[0]; }
    bool isSource() const override { return false; }

    void setValue (double v);

    int getReadOffset (int voice) const noexcept { return readOffset[voice]; }

private:
    PerVoiceData<float, NV> gain;
    PerVoiceData<int, NV> readOffset;
    double rootSampleRate = 0.0;
};

extern template class GlobalReceiveNode<256>;
extern template class GlobalReceiveNode<1>;

//==============================================================================
class GlobalCableNode : public ModulationSourceNode,
                        public GlobalRoutingManager::CableTargetBase
{
public:
    // The node's cable editor (GlobalRoutingEditors.h).
    class Editor;

    static juce::Identifier typeId() { return "global_cable"; }

    GlobalCableNode (DspNetwork* network, juce::ValueTree tree);
    ~GlobalCableNode() override;

    static NodeBase* createNode (DspNetwork* network, juce::ValueTree tree) { return new GlobalCableNode (network, tree); }

    void* getWrappedObject() const override { return const_cast<GlobalCableNode*> (this); }
    void process (ProcessData&) override {}
    void processFrame (FrameData&) override {}
    void reset() override {}

    bool hasNormalisedOutput() const override { return true; }
    parameter::dynamic_base_holder* getModulationOutput() override { return output.get(); }

    void sendValue (double v) override;
    juce::Path getTargetIcon() const override;
    juce::String getTargetId() const override;

    void setValue (double v);

    GlobalRoutingManager::Cable* getCurrentCable() const noexcept { return currentCable.get(); }
    GlobalRoutingManager* getManager() const noexcept { return globalRoutingManager.get(); }

private:
    void connectionChanged (const juce::String& newId);

    // A value refused by the lock is left pending (valuePending); the
    // holder sends the latest value: a reader from its scope (Locked), the
    // connection change once its write scope has ended (blocking read).
    void sendPendingValueLocked();
    void sendPendingValue();

    // Sends v to the cable (under a read of the lock), then the latest
    // value again while a newer one was stored meanwhile.
    void sendLatestValueLocked (double v);

    mutable vantor::SpinReadWriteLock lock;
    GlobalRoutingManager::Cable::Ptr currentCable;
    GlobalRoutingManager::Ptr globalRoutingManager;
    NodePropertyT<juce::String> connection { "Connection", juce::String() };
    const parameter::dynamic_base_holder::Ptr output { new parameter::dynamic_base_holder() };
    std::atomic<double> lastValue { 0.0 };
    std::atomic<bool> valuePending { false };
};

} // namespace nodalis::routing
