/*
 * Records a network by its hash, clones it on prepare and feeds each sample through the clone of
 * its voice and channel. Model changes and the engine's announcements both end in
 * handleConnection, which touches only the connected pointer. The audio calls read only the clones
 * made from it, so a new choice is heard after the next prepare.
 */
#include "nodes/math/NeuralNode.h"

#include "frontend/controller/MainController.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/network/DspNetwork.h"

namespace nodalis
{
namespace math
{

namespace
{
vantor::MainController* mainControllerOf (const NodeBase* node)
{
    // A null at either step gives null, so callers test only the result.
    auto* n = node != nullptr ? node->getRootNetwork() : nullptr;
    return n != nullptr ? n->getMainController() : nullptr;
}
} // namespace

//==============================================================================
template <int NV>
void neural<NV>::handleConnection (bool shouldAdd, const vantor::runtime_target::connection& c)
{
    if (c.getType() != (int) vantor::runtime_target::RuntimeTarget::NeuralNetwork)
        return;

    auto* network = dynamic_cast<vantor::NeuralNetwork*> (c.source);

    if (network == nullptr)
        return;

    const auto hash = network->getRuntimeHash();

    if (shouldAdd)
    {
        // Announcing the connected hash again keeps the pointer. With 7 connected and 9 expected,
        // an offer of 9 replaces 7 without a disconnect first.
        if (hash == expectedHash && (connected == nullptr || connected->getRuntimeHash() != hash))
            connected = network;
    }
    else if (connected != nullptr && connected->getRuntimeHash() == hash)
    {
        // The match is against the connected network, not the expected hash, so a network can
        // still be dropped after the expectation has moved on.
        connected = nullptr;
    }
}

template <int NV>
bool neural<NV>::fits (int numChannels) const noexcept
{
    auto* set = instances.get();
    return set != nullptr && numChannels > 0 && set->getNumInstances() == numChannels * NV
           && set->getNumInputs() == 1 && set->getNumOutputs() == 1;
}

template <int NV>
void neural<NV>::prepare (const PrepareSpecs& specs)
{
    // Written as a negated comparison so that a NaN sample rate is refused too.
    if (specs.numChannels <= 0 || ! (specs.sampleRate > 0.0) || specs.blockSize <= 0)
        return;

    lastSpecs = specs;

    // The copies of the connected network replace the previous ones (which
    // go here, on the preparing thread); without a network there are none.
    instances = connected != nullptr ? connected->clone (specs.numChannels * NV) : nullptr;

    firstIndex.prepare (specs);

    // With 2 channels and 256 voices there are 512 clones: voice 3 starts at 6 and uses 6 and 7,
    // voice 255 ends at 511.
    for (int v = 0; v < NV; ++v)
        firstIndex[v] = v * specs.numChannels;

    // Comes last because reset reads the clones, the start indices and the stored channel count.
    reset();
}

template <int NV>
void neural<NV>::reset() noexcept
{
    auto* set = instances.get();

    if (set == nullptr)
        return;

    // A loader holding the lock skips the reset: the next prepare resets.
    for (auto& first : firstIndex)
        set->tryReset (first, lastSpecs.numChannels);
}

template <int NV>
void neural<NV>::process (ProcessData& data) noexcept
{
    if (! fits (lastSpecs.numChannels))
        return;

    auto* set = instances.get();
    const vantor::NeuralNetwork::ScopedTryProcess sp (*set);

    // A refused lock leaves the samples as they came in; a granted one is held until sp leaves
    // scope, after the loops.
    if (! sp.holdsLock())
        return;

    const auto first = firstIndex.get();
    // Prepared for 2 channels, a third channel of voice 0 would run on clone 2, which belongs to
    // voice 1. Surplus channels pass unchanged.
    const auto numChannels = juce::jmin (data.numChannels, lastSpecs.numChannels);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = data.channels[c];

        for (int i = 0; i < data.numSamples; ++i)
        {
            const auto x = samples[i];
            // Starting from the input lets the sample pass if the call writes no output.
            auto y = x;
            set->processUnlocked (first + c, &x, &y);
            samples[i] = y;
        }
    }
}

template <int NV>
void neural<NV>::processFrame (FrameData& frame) noexcept
{
    // Unlike a block, a frame with fewer channels than prepared is passed through, not processed
    // in part.
    if (! fits (frame.numChannels))
        return;

    auto* set = instances.get();
    const vantor::NeuralNetwork::ScopedTryProcess sp (*set);

    if (! sp.holdsLock())
        return;

    const auto first = firstIndex.get();

    for (int c = 0; c < frame.numChannels; ++c)
    {
        const auto x = frame.data[c];
        auto y = x;
        set->processUnlocked (first + c, &x, &y);
        frame.data[c] = y;
    }
}

// The member definitions are visible only here, so these two voice counts are the ones other
// sources can link against.
template class neural<1>;
template class neural<256>;

//==============================================================================
template <int NV>
NeuralNode<NV>::NeuralNode (DspNetwork* network, juce::ValueTree tree)
    : NodeBase (network, tree),
      model ("Model", juce::String())
{
    NodeTypeRegistry::addNodeId (typeId().toString(), "IsFixRuntimeTarget");

    if constexpr (NV > 1)
        NodeTypeRegistry::addNodeId (typeId().toString(), "IsPolyphonic");

    model.initialise (this);
    model.setAdditionalCallback ([this] (juce::Identifier, juce::var v) { modelChanged (v.toString()); });
    // Applies the name the property already holds, whether or not the callback has run.
    modelChanged (model.getValue());
}

template <int NV>
NeuralNode<NV>::~NeuralNode() = default;

template <int NV>
void NeuralNode<NV>::modelChanged (const juce::String& name)
{
    if (name.isEmpty())
    {
        // Resetting the expectation keeps a later announcement of the previous network from
        // reconnecting it.
        op.setExpectedHash (-1);
        op.disconnect();
        return;
    }

    auto* mc = mainControllerOf (this);

    if (mc == nullptr)
        return;

    auto network = mc->getNeuralNetworks().getOrCreate (juce::Identifier (name));
    // Must precede handleConnection, which refuses a hash that is not the expected one.
    op.setExpectedHash (network->getRuntimeHash());
    op.handleConnection (true, network->createConnection());
}

template <int NV>
void NeuralNode<NV>::connectToRuntimeTargets (bool shouldAdd)
{
    if (auto* mc = mainControllerOf (this))
    {
        // The object travels as a void pointer, so the cast must name the very type of the pointer
        // passed in.
        mc->connectToRuntimeTargets (
            this, [] (void* object, bool add, const vantor::runtime_target::connection& c)
            { static_cast<NeuralNode*> (object)->op.handleConnection (add, c); },
            shouldAdd);
    }
}

template <int NV>
void NeuralNode<NV>::prepare (PrepareSpecs specs)
{
    NodeBase::prepare (specs);
    op.prepare (specs);
}

template <int NV>
juce::String NeuralNode<NV>::getNodeDescription() const
{
    return "Runs a per-sample inference on the first channel of the signal using a neural network";
}

template <int NV>
juce::Rectangle<int> NeuralNode<NV>::getPositionInCanvas (juce::Point<int> topLeft) const
{
    return computeDisplayBounds ({ topLeft.x, topLeft.y, 128, 100 });
}

template <int NV>
juce::Component* NeuralNode<NV>::createExtraComponent()
{
    auto* mc = mainControllerOf (this);
    return new NeuralComp (this, mc != nullptr ? mc->getGlobalUIUpdater() : nullptr);
}

template class NeuralNode<1>;
template class NeuralNode<256>;

//==============================================================================
NeuralComp::NeuralComp (NodeBase* n, vantor::PooledUIUpdater* updater)
    : SimpleTimer (updater, false),
      node (n),
      selector ("Model", juce::String())
{
    if (auto* mc = mainControllerOf (n))
        shownIds = mc->getNeuralNetworks().getIdList();

    selector.initModes (shownIds, n);
    addAndMakeVisible (selector);
    setSize (128, 32);
    // Started once the selector and shownIds hold what the timer callback compares and edits.
    start();
}

// Stops the timer while the members its callback uses still exist.
NeuralComp::~NeuralComp() { stop(); }

void NeuralComp::resized() { selector.setBounds (getLocalBounds()); }

void NeuralComp::timerCallback() { refreshList(); }

void NeuralComp::refreshList()
{
    // The weak reference turns null when the node is deleted; the box then keeps its last list.
    auto* mc = mainControllerOf (node.get());

    if (mc == nullptr)
        return;

    const auto ids = mc->getNeuralNetworks().getIdList();

    if (ids == shownIds)
        return;

    shownIds = ids;
    // Clearing the box drops its text, so the text is saved and put back, without notifications
    // that would make the refresh look like a user's choice.
    const auto current = selector.getText();
    selector.clear (juce::dontSendNotification);
    // Item ids start at 1 because a combo box reserves 0 for no selection.
    selector.addItemList (shownIds, 1);
    selector.setText (current, juce::dontSendNotification);
}

} // namespace math
} // namespace nodalis
