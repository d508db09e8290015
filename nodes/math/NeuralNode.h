#pragma once

// The "neural" node of the "math" library: runs a neural network
// (ui/data/NeuralNetwork.h) sample by sample on the signal, one model
// instance per channel and voice. The network is named by the node's
// "Model" property and lives in the engine's holder (a name that names
// none creates it empty); the node connects to it as a run-time target
// (RuntimeTarget::NeuralNetwork, the name's hash) and takes its own copies
// of the model when it is prepared, so every channel of every voice keeps
// its own state.
//
// neural<NV>: the node's operator. Voice v uses instances v x channels ...
// v x channels + channels - 1 (the 1-voice build: 0 ...). A block runs only
// when the copies number channels x NV and the model takes one value and
// gives one (other models pass the signal); a frame also when its channel
// count is the prepared one. A change of "Model" or of the connection only
// records the network: the next prepare takes the copies (an empty "Model"
// releases them then, and the signal passes). Preparing with no channels,
// rate or block size keeps everything as it was.
//
// NeuralComp: the model selector (128 x 32): a combo box bound to "Model"
// that lists the holder's network names in creation order, refreshed by
// the engine's UI updater.
//
// Threads: construction, "Model" changes, connections and prepare on the
// thread that edits or prepares the network (the network's prepare holds
// its process lock, so the copies are swapped while nothing renders);
// process, processFrame and reset on the audio thread: they only try the
// copies' lock (a refused try skips the block or the reset) and never
// allocate. The selector on the message thread.

#include "nodes/network/NodeBase.h"
#include "nodes/network/NodeProperty.h"
#include "ui/data/NeuralNetwork.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodalis
{
namespace math
{

template <int NV>
class neural
{
public:
    static constexpr int NumVoices = NV;

    // The accepted network's hash (-1: none) and the record of a source.
    void setExpectedHash (int h) noexcept { expectedHash = h; }
    int getExpectedHash() const noexcept { return expectedHash; }

    // Connects (or disconnects) a neural-network source: only one of type
    // 3 whose hash is the expected one and differs from the connected one
    // connects; a disconnect drops the connected network of that hash.
    void handleConnection (bool shouldAdd, const vantor::runtime_target::connection& c);

    // Forgets the connected network (the copies stay until the next
    // prepare).
    void disconnect() { connected = nullptr; }

    vantor::NeuralNetwork* getConnectedNetwork() const noexcept { return connected.get(); }
    vantor::NeuralNetwork* getModelSet() const noexcept { return instances.get(); }

    void prepare (const PrepareSpecs& specs);
    void reset() noexcept;
    void process (ProcessData& data) noexcept;
    void processFrame (FrameData& frame) noexcept;

    int getFirstIndex (int voice) noexcept { return firstIndex[voice]; }

private:
    // Whether the copies fit: channels x NV of them, one value in and out.
    bool fits (int numChannels) const noexcept;

    vantor::NeuralNetwork::Ptr connected, instances;
    int expectedHash = -1;
    PrepareSpecs lastSpecs;
    PerVoiceData<int, NV> firstIndex;
};

template <int NV>
class NeuralNode : public NodeBase
{
public:
    static juce::Identifier typeId() { return "neural"; }
    static NodeBase* createNode (DspNetwork* network, juce::ValueTree tree) { return new NeuralNode (network, tree); }

    NeuralNode (DspNetwork* network, juce::ValueTree tree);
    ~NeuralNode() override;

    void process (ProcessData& data) override { op.process (data); }
    void prepare (PrepareSpecs specs) override;
    void processFrame (FrameData& frame) override { op.processFrame (frame); }
    void reset() override { op.reset(); }

    void connectToRuntimeTargets (bool shouldAdd) override;

    bool isPolyphonic() const override { return NV > 1; }
    juce::String getNodeDescription() const override;
    juce::Rectangle<int> getPositionInCanvas (juce::Point<int> topLeft) const override;
    juce::Rectangle<int> getExtraComponentArea() const override { return { 0, 0, 128, 42 }; }

    // The model selector for the node's editor (the caller owns it).
    juce::Component* createExtraComponent();

    neural<NV>& getOperator() noexcept { return op; }
    juce::String getModelName() const { return model.getValue(); }

private:
    void modelChanged (const juce::String& name);

    neural<NV> op;
    NodePropertyT<juce::String> model;
};

extern template class NeuralNode<1>;
extern template class NeuralNode<256>;

class NeuralComp : public juce::Component,
                   public vantor::PooledUIUpdater::SimpleTimer
{
public:
    // Lists the networks of the node's engine (none without one).
    NeuralComp (NodeBase* node, vantor::PooledUIUpdater* updater);
    ~NeuralComp() override;

    void resized() override;
    void timerCallback() override;

    ComboBoxWithModeProperty& getComboBox() noexcept { return selector; }

    // Fills the box anew when the holder's names changed.
    void refreshList();

private:
    juce::WeakReference<NodeBase> node;
    ComboBoxWithModeProperty selector;
    juce::StringArray shownIds;
};

} // namespace math
} // namespace nodalis
