/*
 * Runs a complete network as the wrapped object of a single node in another network. bind places
 * the object in the node's own storage and fills the node's function table, so that audio, events,
 * modulation and data calls reach the inner network through plain function pointers. The builder
 * then creates the inner network, attaches it with setNetwork and derives the node's parameters
 * from the inner root, in that order. While no network is attached, processing calls do nothing
 * and external data is queued. A per-thread list of the paths under construction stops a network
 * from containing itself.
 */
#include "nodes/network/project/EmbeddedNetwork.h"
#include "nodes/graph/InterpretedNode.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/project/ProjectNodeHolder.h"
#include "ui/data/ComplexDataUIBase.h"

#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace nodalis
{

namespace
{
namespace ids = PropertyIds;

EmbeddedNetworkObject& self (void* obj) noexcept { return *static_cast<EmbeddedNetworkObject*> (obj); }

// A parameter callback carries only an object pointer and a value, so the parameter's position is
// compiled into the function: each Index yields a function of its own.
template <int Index>
void forwardParameter (void* obj, double value)
{
    // A stored range may reach beyond what a float holds: such a value
    // arrives as the largest float, not as a conversion out of range.
    constexpr auto largest = (double) std::numeric_limits<float>::max();

    // Both limits apply before the cast: 1e300 arrives as about 3.4e38 and -1e300 as the negative
    // of that.
    if (auto* n = self (obj).network.get())
        n->getCurrentParameterHandler().setParameter (Index, (float) juce::jlimit (-largest, largest, value));
}

template <int... Index>
constexpr std::array<ParameterData::Callback::Function, sizeof...(Index)> makeForwarders (std::integer_sequence<int, Index...>)
{
    // Expands to one entry per index, so entry 3 of the table sets parameter 3 of the inner
    // network.
    return { &forwardParameter<Index>... };
}

constexpr auto forwarders = makeForwarders (std::make_integer_sequence<int, EmbeddedNetworkObject::numForwardedParameters>());

// The factory paths of the nodes whose embedded networks the calling thread
// is building at the moment, outermost first (an inner network builds its
// nodes in its constructor, before it knows its parent).
thread_local std::array<juce::String, EmbeddedNetworkObject::maxNestingDepth> buildPaths;
// The number of valid entries in buildPaths. Entries from this index on are left over from earlier
// builds and must not be read.
thread_local int buildDepth = 0;

// A stored network that holds itself, directly or through others, would
// nest without end (and with several such nodes fan out at every level).
bool isBeingBuilt (const juce::String& path)
{
    for (int i = 0; i < buildDepth; ++i)
        if (buildPaths[(size_t) i] == path)
            return true;

    return false;
}
} // namespace

// The old object is destroyed and its callbacks are cleared before the storage is sized for the
// new one. The object lives in the node's memory through placement new, so destructFunc runs only
// the destructor and frees nothing. The returned reference is good only as long as the node keeps
// this object.
EmbeddedNetworkObject& EmbeddedNetworkObject::bind (OpaqueNode& node)
{
    node.destructObject();
    node.clearCallbacks();
    node.allocateObjectSize (sizeof (EmbeddedNetworkObject), alignof (EmbeddedNetworkObject));
    auto* obj = new (node.getObjectPtr()) EmbeddedNetworkObject();

    node.prepareFunc = [] (void* o, PrepareSpecs* specs) { self (o).prepare (*specs); };
    node.resetFunc = [] (void* o) { self (o).reset(); };
    node.processFunc = [] (void* o, ProcessData* d) { self (o).process (*d); };
    node.monoFrame = [] (void* o, std::array<float, 1>& f) { self (o).processMonoFrame (f); };
    node.stereoFrame = [] (void* o, std::array<float, 2>& f) { self (o).processStereoFrame (f); };
    node.eventFunc = [] (void* o, vantor::VantorEvent& e) { self (o).handleEvent (e); };
    node.externalDataFunc = [] (void* o, const ostrin::ExternalData& d, int index) { self (o).setExternalData (d, index); };
    node.modFunc = [] (void* o, double& v) { return self (o).handleModulation (v); };
    node.destructFunc = [] (void* o) { self (o).~EmbeddedNetworkObject(); };
    node.initFunc = nullptr;
    node.setPolyphonic (false);
    node.description = {};
    node.numDataObjects = {};
    return *obj;
}

void EmbeddedNetworkObject::prepare (PrepareSpecs specs)
{
    auto* n = network.get();

    if (n == nullptr)
        return;

    // A stored network that did not decode stays silent and keeps its
    // node's error.
    if (n->getRootNode() == nullptr)
        Error::throwError (8);

    // The channel count is settled before prepareToPlay, and only touched when it differs from the
    // current one.
    if (specs.numChannels != n->getCurrentSpecs().numChannels)
        n->setNumChannels (specs.numChannels);

    n->prepareToPlay (specs.sampleRate, (double) specs.blockSize);
}

void EmbeddedNetworkObject::process (ProcessData& data)
{
    if (auto* n = network.get())
        n->process (data);
}

void EmbeddedNetworkObject::processMonoFrame (std::array<float, 1>& frame)
{
    // The frame is presented as a block of one sample. The channel pointer refers to the caller's
    // array, so the result is written back in place.
    float* channels[1] = { frame.data() };
    ProcessData d;
    d.channels = channels;
    d.numChannels = 1;
    d.numSamples = 1;
    process (d);
}

void EmbeddedNetworkObject::processStereoFrame (std::array<float, 2>& frame)
{
    // The two values lie next to each other, so each serves as a one-sample channel: frame[0] is
    // the left pointer's target and frame[1] the right one's.
    float* channels[2] = { frame.data(), frame.data() + 1 };
    ProcessData d;
    d.channels = channels;
    d.numChannels = 2;
    d.numSamples = 1;
    process (d);
}

void EmbeddedNetworkObject::reset()
{
    auto* n = network.get();

    if (n == nullptr)
        return;

    // The outer network shares the lock: a reset under its write side (the
    // message thread) resets as usual; one under its read side (a voice
    // start) must not ask for the write side.
    if (n->getProcessLock().isWriteLockedByCurrentThread())
        n->reset();
    else
        n->resetWithReadLockHeld();
}

void EmbeddedNetworkObject::handleEvent (vantor::VantorEvent& e)
{
    // Events arrive inside the outer network's block, under the shared
    // lock's read side.
    if (auto* n = network.get())
        n->handleEventWithReadLockHeld (e);
}

// Returns 1 when value holds a new modulation value and 0 when there is nothing to send.
int EmbeddedNetworkObject::handleModulation (double& value)
{
    auto* n = network.get();

    if (n == nullptr)
        return 0;

    // While a frozen node is active, the modulation value comes from the project node holder and
    // the public slot is not consulted.
    if (n->isFrozenNodeActive())
        return n->getProjectNodeHolder().handleModulation (value) ? 1 : 0;

    auto& slot = n->getPublicModulation();

    // Reading and clearing the flag in one step reports a change once. The acquire keeps the
    // relaxed load of the value below from moving ahead of the flag.
    if (! slot.changed.exchange (false, std::memory_order_acq_rel))
        return 0;

    value = (double) slot.value.load (std::memory_order_relaxed);
    return 1;
}

void EmbeddedNetworkObject::setExternalData (const ostrin::ExternalData& data, int index)
{
    if (auto* n = network.get())
    {
        n->getProjectNodeHolder().setExternalData (data, index);
        return;
    }

    // Data can be assigned before the inner network exists; it is kept here with its index until
    // setNetwork passes it on.
    pendingData.add ({ data, index });
}

void EmbeddedNetworkObject::setNetwork (DspNetwork* newNetwork)
{
    network = newNetwork;

    if (newNetwork == nullptr)
        return;

    // Replayed in the order of arrival, so for an index assigned twice the later data is applied
    // last. A null network returns above and leaves the queue for the next one.
    for (const auto& p : pendingData)
    {
        // Holds the data object's write lock for this one entry and releases it at the end of the
        // pass; an entry without an object has no lock to take.
        std::optional<vantor::SpinReadWriteLock::ScopedWrite> sl;

        if (p.data.obj != nullptr)
            sl.emplace (p.data.obj->getDataLock());

        newNetwork->getProjectNodeHolder().setExternalData (p.data, p.index);
    }

    pendingData.clear();
}

ParameterDataList EmbeddedNetworkObject::createParameters()
{
    ParameterDataList list;
    auto* n = network.get();
    auto* root = n != nullptr ? n->getRootNode() : nullptr;

    if (root == nullptr)
        return list;

    int position = 0;

    for (auto child : root->getValueTree().getChildWithName (ids::Parameters))
    {
        ParameterData d (child);
        // The position among the inner root's parameters selects the forwarder, so the index has
        // to follow the tree order.
        d.index = position;

        // Parameters beyond the table are still listed but get no forwarder. The callback stores
        // this object's address, so the object must stay where bind placed it.
        if (position < numForwardedParameters)
            d.callback = { this, forwarders[(size_t) position] };

        list.add (d);
        ++position;
    }

    return list;
}

//==============================================================================
namespace
{
template <typename NodeType>
NodeBase* buildEmbeddedNode (DspNetwork* network, juce::ValueTree nodeTree, const juce::ValueTree& embeddedTree,
                             bool withModulationOutput)
{
    // The unique_ptr deletes the half-built node if a later step throws; release at the end passes
    // ownership to the caller.
    std::unique_ptr<NodeType> node (new NodeType (network, nodeTree));
    auto& opaque = node->getOpaqueNode();
    auto& obj = EmbeddedNetworkObject::bind (opaque);

    node->initialise();
    node->setExtraComponentFunction ([] (void*, vantor::PooledUIUpdater*) -> juce::Component* { return nullptr; });
    auto* dataHolder = node->setOpaqueDataEditor (withModulationOutput);

    auto* holder = network->getParentHolder();
    DspNetwork* inner = nullptr;

    {
        // The path is written before the depth counts it, and the setter restores the depth on
        // every way out of the block. Building A puts A in slot 0 and sets the depth to 1; a B
        // inside it takes slot 1. Another A inside B is then found in slot 0 and refused.
        buildPaths[(size_t) buildDepth] = nodeTree[ids::FactoryPath].toString();
        const juce::ScopedValueSetter<int> nesting (buildDepth, buildDepth + 1);
        inner = holder->addEmbeddedNetwork (network, embeddedTree,
                                            dataHolder != nullptr ? dataHolder : network->getExternalDataHolder());
    }

    // Must come before createParameters, which reads the parameter list from the attached
    // network's root and returns an empty list without one.
    obj.setNetwork (inner);

    opaque.createParameters (obj.createParameters());
    node->postInit();
    node->setEmbeddedNetwork (inner);
    return node.release();
}
} // namespace

NodeBase* createEmbeddedNetworkNode (DspNetwork* network, juce::ValueTree nodeTree, const juce::ValueTree& embeddedTree,
                                     bool withModulationOutput)
{
    // The depth test also keeps the write to buildPaths inside the array, whose size is the same
    // limit. Null tells the caller that no node was built.
    if (network == nullptr || network->getParentHolder() == nullptr || buildDepth >= EmbeddedNetworkObject::maxNestingDepth
        || isBeingBuilt (nodeTree[ids::FactoryPath].toString()))
        return nullptr;

    if (withModulationOutput)
        return buildEmbeddedNode<InterpretedModNode> (network, nodeTree, embeddedTree, true);

    return buildEmbeddedNode<InterpretedNode> (network, nodeTree, embeddedTree, false);
}

} // namespace nodalis
