/*
 * Connects nodes of one network to named slots that a shared manager hands out, so that audio and
 * control values can travel between places with no direct wiring. A signal slot takes blocks from
 * a sending node and gives them to receiving nodes, while a cable slot passes single values to
 * registered targets. Changing a node's connection id makes it leave the old slot, join the new
 * one under a write lock, then ask the manager to drop slots nobody uses. Audio processing takes
 * the same lock with a try, so it skips a block instead of waiting. Cable values refused that way
 * are flagged and sent later.
 */
#include "nodes/routing/GlobalRoutingNodes.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "frontend/events/VantorEvent.h"

#include <cmath>

namespace nodalis::routing
{

using Signal = GlobalRoutingManager::Signal;
using Cable = GlobalRoutingManager::Cable;
using SlotType = GlobalRoutingManager::SlotType;

namespace
{
// Null when there is no network or no main controller. The nodes can still be built then, and each
// use of the manager checks for null.
GlobalRoutingManager::Ptr managerOf (DspNetwork* network)
{
    if (network != nullptr)
        if (auto* mc = network->getMainController())
            return GlobalRoutingManager::getOrCreate (mc);

    return nullptr;
}

// The callback is a plain function pointer plus an object, so the lambdas passed in capture
// nothing and cast the object back to their own node type. The object must outlive the parameter.
ParameterDataList valueDeclaration (void* object, ParameterData::Callback::Function f)
{
    ParameterDataList list;
    ParameterData p ("Value", { 0.0, 1.0, 0.0 });
    p.defaultValue = 1.0f;
    p.callback = { object, f };
    list.add (p);
    return list;
}

// A finite value in 0 ... 1 (NaN counts as 0).
double toGain (double v) noexcept
{
    // Infinity also gives 0 rather than full gain, since the finite test comes before the limit:
    // 1.7 becomes 1, -0.2 becomes 0, +inf becomes 0.
    return std::isfinite (v) ? juce::jlimit (0.0, 1.0, v) : 0.0;
}

// Node "send1" in network "net" gives "net.send1 (Node)". Without a network the part before the
// dot stays empty.
juce::String targetIdOf (const NodeBase& n)
{
    auto* network = n.getRootNetwork();
    return (network != nullptr ? network->getId() : juce::String()) + "." + n.getId() + " (Node)";
}

void writeColour (NodeBase& n, const juce::String& id)
{
    // The unsigned 32-bit colour is widened to 64 bits, because an opaque one would turn negative
    // in a signed 32-bit integer.
    n.setNodeProperty (PropertyIds::NodeColour, (juce::int64) getColourForConnection (id).getARGB());
}
} // namespace

juce::Colour getColourForConnection (const juce::String& id)
{
    if (id.isEmpty())
        return juce::Colour (0x00000000);

    juce::uint32 h = 0;

    // Unsigned arithmetic wraps on long ids, which is well defined. "AB" gives 65 * 31 + 66 =
    // 2081, and the same id gives the same colour on each run.
    for (auto p = id.getCharPointer(); ! p.isEmpty();)
        h = h * 31u + (juce::uint32) p.getAndAdvance();

    // Saturation, brightness and alpha are overwritten, so the hash in effect picks only the hue.
    return juce::Colour (h).withSaturation (0.6f).withAlpha (1.0f).withBrightness (0.7f);
}

//==============================================================================
GlobalRoutingNodeBase::GlobalRoutingNodeBase (DspNetwork* network, juce::ValueTree tree)
    : WrapperNode (network, tree),
      globalRoutingManager (managerOf (network))
{
}

GlobalRoutingNodeBase::~GlobalRoutingNodeBase()
{
    {
        // Waits until a running process call has released its read lock, so the slot isn't left
        // while a block is passing through it.
        const vantor::SpinReadWriteLock::ScopedWrite sl (lock);

        if (currentSlot != nullptr)
        {
            // A sender leaves too: its weak reference would read it as
            // alive until the node base's destructor.
            currentSlot->removeReceiver (this);
            currentSlot->releaseSendNode (this);
        }

        currentSlot = nullptr;
    }

    if (globalRoutingManager != nullptr)
        globalRoutingManager->removeUnconnectedSlots (SlotType::Signal);
}

// Called last in the derived constructors, so a connection change triggered from here finds their
// members already set up. The callback is attached before the property is initialised for the same
// reason.
void GlobalRoutingNodeBase::finishSetUp (const ParameterDataList& declarations)
{
    connection.setAdditionalCallback ([this] (juce::Identifier, juce::var v) { connectionChanged (v.toString()); });
    connection.initialise (this);
    initParameterData (declarations);
}

juce::String GlobalRoutingNodeBase::getTargetId() const
{
    return targetIdOf (*this);
}

juce::String GlobalRoutingNodeBase::getLastResult() const
{
    const vantor::BusySpinLock::ScopedLockType sl (resultLock);
    return lastResult;
}

void GlobalRoutingNodeBase::setLastResult (const juce::String& text)
{
    // The copy is made before locking and the old text is freed after unlocking, so the spin lock
    // covers just a swap of pointers.
    juce::String s (text);

    {
        const vantor::BusySpinLock::ScopedLockType sl (resultLock);
        s.swapWith (lastResult);
    }
}

juce::Result GlobalRoutingNodeBase::joinSlot (Signal& s, PrepareSpecs specs)
{
    return isSource() ? s.setSendNode (this, specs) : s.addReceiver (this, specs);
}

void GlobalRoutingNodeBase::connectionChanged (const juce::String& newId)
{
    writeColour (*this, newId);

    {
        const vantor::SpinReadWriteLock::ScopedWrite sl (lock);

        if (currentSlot != nullptr)
        {
            if (isSource())
                currentSlot->setSendNode (this, {});
            else
                currentSlot->removeReceiver (this);
        }

        if (newId.isNotEmpty() && globalRoutingManager != nullptr)
        {
            currentSlot = dynamic_cast<Signal*> (globalRoutingManager->getOrCreateSlot (newId, SlotType::Signal).get());
            // A successful join has an empty error message, so an empty last result means
            // connected.
            setLastResult (currentSlot != nullptr ? joinSlot (*currentSlot, lastSpecs).getErrorMessage() : juce::String ("Unconnected"));
        }
        else
        {
            currentSlot = nullptr;
            setLastResult (newId.isEmpty() || globalRoutingManager != nullptr ? "Unconnected" : "No global routing manager");
        }
    }

    // Runs after the lock is released and after this node has left its old slot, which may now
    // have no users.
    if (globalRoutingManager != nullptr)
        globalRoutingManager->removeUnconnectedSlots (SlotType::Signal);
}

void GlobalRoutingNodeBase::prepare (PrepareSpecs specs)
{
    // Checked first, ahead of storing the specs and joining the slot with them.
    if (specs.blockSize == 1)
        Error::throwError (5, 0, 0);

    WrapperNode::prepare (specs);
    lastSpecs = specs;

    // A read lock is enough because the slot pointer isn't changed here. It waits rather than
    // tries, since a skipped join would leave the slot with outdated specs.
    const vantor::SpinReadWriteLock::ScopedRead sl (lock);

    if (currentSlot != nullptr)
        setLastResult (joinSlot (*currentSlot, specs).getErrorMessage());
}

//==============================================================================
GlobalSendNode::GlobalSendNode (DspNetwork* network, juce::ValueTree tree)
    : GlobalRoutingNodeBase (network, tree)
{
    NodeTypeRegistry::addNodeId ("global_send", "UncompileableNode");
    finishSetUp (valueDeclaration (this, [] (void* o, double v) { static_cast<GlobalSendNode*> (o)->setValue (v); }));
}

GlobalSendNode::~GlobalSendNode() = default;

void GlobalSendNode::setValue (double v)
{
    // Relaxed order suffices: the gain stands alone and no other data is published through it.
    value.store ((float) toGain (v), std::memory_order_relaxed);
}

void GlobalSendNode::process (ProcessData& d)
{
    const vantor::SpinReadWriteLock::ScopedTryRead sl (lock);

    if (! sl.holdsLock())
        return;

    if (currentSlot != nullptr && ! isBypassed())
        currentSlot->push (d, value.load (std::memory_order_relaxed), this);
}

void GlobalSendNode::reset()
{
    const vantor::SpinReadWriteLock::ScopedTryRead sl (lock);

    if (sl.holdsLock() && currentSlot != nullptr)
        currentSlot->clear();
}

//==============================================================================
template <int NV>
GlobalReceiveNode<NV>::GlobalReceiveNode (DspNetwork* network, juce::ValueTree tree)
    : GlobalRoutingNodeBase (network, tree)
{
    for (int i = 0; i < NV; ++i)
    {
        gain[i] = 1.0f;
        readOffset[i] = 0;
    }

    NodeTypeRegistry::addNodeId ("global_receive", "UncompileableNode");
    finishSetUp (valueDeclaration (this, [] (void* o, double v) { static_cast<GlobalReceiveNode*> (o)->setValue (v); }));
}

template <int NV>
GlobalReceiveNode<NV>::~GlobalReceiveNode() = default;

template <int NV>
void GlobalReceiveNode<NV>::setValue (double v)
{
    const auto g = (float) toGain (v);

    for (auto& e : gain)
        e = g;
}

template <int NV>
void GlobalReceiveNode<NV>::prepare (PrepareSpecs specs)
{
    GlobalRoutingNodeBase::prepare (specs);
    gain.prepare (specs);
    readOffset.prepare (specs);

    auto* network = getRootNetwork();
    // The network's own rate is kept beside the node's, as the two can differ. The node's rate
    // steps in when there is no network or its rate isn't set yet.
    rootSampleRate = network != nullptr ? network->getPreparedSampleRate() : specs.sampleRate;

    if (rootSampleRate <= 0.0)
        rootSampleRate = specs.sampleRate;

    reset();
}

template <int NV>
void GlobalReceiveNode<NV>::reset()
{
    for (auto& o : readOffset)
        o = 0;
}

template <int NV>
void GlobalReceiveNode<NV>::handleEvent (vantor::VantorEvent& e)
{
    if constexpr (NV > 1)
    {
        if (e.getType() == vantor::VantorEvent::Type::NoteOn && rootSampleRate > 0.0)
        {
            // Converts the timestamp from the root rate to this node's rate: at 96000 inside a
            // 48000 network, timestamp 100 becomes offset 200.
            const auto offset = lastSpecs.sampleRate / rootSampleRate * (double) e.getTimestamp();
            // Limited before the cast, as converting a double beyond the int range is undefined;
            // 1.0e9 still fits.
            readOffset.get() = (int) std::nearbyint (juce::jlimit (0.0, 1.0e9, offset));
        }
    }
    else
    {
        juce::ignoreUnused (e);
    }
}

template <int NV>
void GlobalReceiveNode<NV>::process (ProcessData& d)
{
    const vantor::SpinReadWriteLock::ScopedTryRead sl (lock);

    if (! sl.holdsLock() || currentSlot == nullptr || isBypassed())
        return;

    auto& offset = readOffset.get();
    // The slot returns the position for the next block, so the offset set at note-on moves forward
    // from call to call. On an early return above it stays where it was.
    offset = currentSlot->pull (d, gain.get(), offset, lastSpecs);
}

// The template bodies live in this source file, so other files can link only against the voice
// counts instantiated here.
template class GlobalReceiveNode<256>;
template class GlobalReceiveNode<1>;

//==============================================================================
GlobalCableNode::GlobalCableNode (DspNetwork* network, juce::ValueTree tree)
    : ModulationSourceNode (network, tree),
      globalRoutingManager (managerOf (network))
{
    NodeTypeRegistry::addNodeId ("global_cable", "IsControlNode");
    NodeTypeRegistry::addNodeId ("global_cable", "IsFixRuntimeTarget");

    connection.setAdditionalCallback ([this] (juce::Identifier, juce::var v) { connectionChanged (v.toString()); });
    connection.initialise (this);
    initParameterData (valueDeclaration (this, [] (void* o, double v) { static_cast<GlobalCableNode*> (o)->setValue (v); }));
}

GlobalCableNode::~GlobalCableNode()
{
    {
        const vantor::SpinReadWriteLock::ScopedWrite sl (lock);

        if (currentCable != nullptr)
            currentCable->unregisterTarget (this);

        currentCable = nullptr;
    }

    if (globalRoutingManager != nullptr)
        globalRoutingManager->removeUnconnectedSlots (SlotType::Cable);

    // Out of every list now: a target list copied before reads it as gone
    // from here on, not once the parts below have been destroyed.
    CableTargetBase::masterReference.clear();
    SelectableTargetBase::masterReference.clear();
}

void GlobalCableNode::sendValue (double v)
{
    output->call (v);
}

juce::Path GlobalCableNode::getTargetIcon() const
{
    // The cable picture of the manager's own targets.
    return GlobalRoutingManager::Cable::RuntimeTarget::createPlugIcon();
}

juce::String GlobalCableNode::getTargetId() const
{
    return targetIdOf (*this);
}

void GlobalCableNode::setValue (double v)
{
    // Stored before trying the lock, so whoever holds it can pick up this value if the try is
    // refused. Unlike the gains above, it isn't limited to 0 ... 1.
    lastValue.store (v);

    {
        const vantor::SpinReadWriteLock::ScopedTryRead sl (lock);

        if (sl.holdsLock())
        {
            sendLatestValueLocked (v);

            // A setter refused meanwhile (registering beside this one) left
            // its value to this reader.
            sendPendingValueLocked();
            return;
        }
    }

    // Refused: a connection change holds the lock (or another setter is
    // registering as a reader at this moment). The holder sends the latest
    // value once it lets go; try once more in case it has let go already.
    valuePending.store (true);
    // Pairs with the fences ahead of the flag checks below. Either the lock holder sees the flag
    // after unlocking, or the second try here finds the lock free; without them both could miss
    // and the value would stay unsent.
    std::atomic_thread_fence (std::memory_order_seq_cst);

    const vantor::SpinReadWriteLock::ScopedTryRead sl (lock);

    if (sl.holdsLock())
        sendPendingValueLocked();
}

void GlobalCableNode::sendLatestValueLocked (double v)
{
    if (currentCable == nullptr)
        return;

    // A setter that stored a newer value after v was read may have reached
    // the cable first (a second reader, or the same thread once this one had
    // refused it): v would overwrite it there, so go again until the value
    // stays.
    for (;;)
    {
        // Example: one setter stores 0.2, another stores 0.7 and sends it, then the first sends
        // 0.2. Reading back 0.7, the first goes round again and the cable ends at 0.7.
        currentCable->setValue (this, v);

        const auto latest = lastValue.load();

        // NaN is unequal to itself, so without the second test a NaN value would loop forever.
        if (latest == v || (std::isnan (latest) && std::isnan (v)))
            return;

        v = latest;
    }
}

void GlobalCableNode::sendPendingValueLocked()
{
    std::atomic_thread_fence (std::memory_order_seq_cst);

    // The exchange lets one reader claim the flag. It is cleared before the value is read, so a
    // setter refused after that raises it again and isn't lost.
    if (valuePending.exchange (false))
        sendLatestValueLocked (lastValue.load());
}

void GlobalCableNode::sendPendingValue()
{
    // Repeats because another setter can be refused while this call is registering as a reader.
    // Must be called without the write lock held, or the read lock would wait on it.
    for (;;)
    {
        std::atomic_thread_fence (std::memory_order_seq_cst);

        if (! valuePending.load())
            return;

        const vantor::SpinReadWriteLock::ScopedRead sl (lock);
        sendPendingValueLocked();
    }
}

void GlobalCableNode::connectionChanged (const juce::String& newId)
{
    writeColour (*this, newId);

    {
        const vantor::SpinReadWriteLock::ScopedWrite sl (lock);

        if (currentCable != nullptr)
            currentCable->unregisterTarget (this);

        currentCable = nullptr;

        if (newId.isNotEmpty() && globalRoutingManager != nullptr)
        {
            currentCable = dynamic_cast<Cable*> (globalRoutingManager->getOrCreateSlot (newId, SlotType::Cable).get());

            if (currentCable != nullptr)
            {
                // A new cable starts at this node's value.
                if (currentCable->getNumTargets() == 0)
                    currentCable->setValue (this, lastValue.load (std::memory_order_relaxed));

                // Registering comes after the target count is checked, as this node would
                // otherwise count itself and a new cable would not get its starting value. A cable
                // that already has targets keeps its own value.
                currentCable->registerTarget (this);
            }
        }
    }

    // A value set while the connection changed goes to the cable now.
    sendPendingValue();

    if (globalRoutingManager != nullptr)
        globalRoutingManager->removeUnconnectedSlots (SlotType::Cable);
}

} // namespace nodalis::routing
