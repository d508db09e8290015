#pragma once

// Local cables: control nodes that carry one value between places of one
// network without a drawn connection. All cables of a network that share a
// name (their "LocalId" property) form one wire: a value set on any of them
// is set once on each of the others, and each drives its own output with
// it. "local_cable" sends the value as normalised (0 ... 1, scaled into each
// target's range), "local_cable_unscaled" as it is.
//
// LocalCableManager (one per network, DspNetwork::getLocalCableManager):
// the registered cables, the distinct non-empty names in order of first
// appearance (a cable's slot is its name's position) and the last value of
// each name (up to 64). A value belongs to its name: when the name list is
// rebuilt the values move with their names, and a name that left the list
// takes its value with it; every cable's slot follows its name. Renaming a
// cable refreshes the cables of the old and of the new name; a cable joining
// a name receives the name's value.
// An empty name is no wire and is not listed.
//
// Threads: registration, renames and refreshes on the thread that edits
// the network (under the manager's critical section). setValue (the "Value"
// callback) on any thread, the audio thread included: it takes no
// blocking lock and never allocates: the set cable stores the value, then
// reads the wire's list under a non-blocking read scope; a forward refused
// there (a refresh writing the list, or another thread registering beside
// it) is left pending, and the holder hands the stored value round once it
// lets go. A refresh hands round the value stored at that moment, and again
// until it stays, so that it never puts back a value older than one set
// meanwhile; the value store is atomic. A cable
// leaves the manager (and every other cable's list, whose write scope waits
// for running forwards) before it is destroyed.

#include "nodes/control/ParameterNodeBase.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/network/NodeProperty.h"
#include "ui/infrastructure/ValueTreeHelpers.h"

#include <array>
#include <atomic>
#include <functional>

namespace nodalis
{
class DspNetwork;
}

namespace nodalis::routing
{

struct local_cable_base;

class LocalCableManager : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LocalCableManager>;

    static constexpr int NumValues = 64;

    LocalCableManager();
    ~LocalCableManager() override;

    void registerCable (local_cable_base* c);
    void deregisterCable (local_cable_base* c);

    // Rebuilds the name list and re-links every cable of that name (every
    // cable for an empty name).
    void refreshSlots (const juce::String& name);

    // A cable's "LocalId" changed: both names are refreshed.
    void nameChanged (local_cable_base* c);

    // A range property of a cable's "Value" changed: the other cables of
    // its name take it (through the undo manager), so that every cable of a
    // name has the same range.
    void rangeChanged (local_cable_base* c, const juce::Identifier& id, const juce::var& value);

    juce::StringArray getIds() const;
    int getNumCables() const;

    // The name's last value (0 for none); any thread.
    double getValue (const juce::String& name) const;

    // Any thread; slots outside 0 ... 63 are not stored (and load as 0).
    void storeValue (int slot, double v) noexcept;
    double loadValue (int slot) const noexcept;

private:
    struct Item
    {
        juce::WeakReference<local_cable_base> cable;
        juce::String name;
    };

    void refreshLocked (const juce::String& name);

    mutable juce::CriticalSection lock;
    juce::StringArray ids;
    std::array<std::atomic<double>, NumValues> values;
    juce::Array<Item> items;
};

//==============================================================================
struct local_cable_base : public mothernode,
                          public control::pimpl::parameter_node_base<parameter::dynamic_base_holder>,
                          public control::pimpl::no_processing
{
    explicit local_cable_base (const juce::Identifier& nodeId);
    ~local_cable_base() override;

    // Binds the cable to its node and its "LocalId" and registers it with
    // the network's manager.
    void initialise (NodeBase* n) override;

    void createParameters (ParameterDataList& list);

    // The "Value" callback (see the header comment). A value that comes
    // back into a cable whose setValue runs on the same thread (from the
    // wire or its own output) ends there; setters on other threads are
    // independent of each other.
    void setValue (double v);

    // Sends the value to the other cables of the wire. Refused for a moment
    // by the list's lock (a relink, or another thread registering beside
    // this one), it leaves the wire's stored value pending for the holder.
    void forwardValue (double v);

    // Called by the manager (under its lock): the slot, the colour and the
    // other cables of the name, which then take the wire's stored value.
    void setSlotIndex (int index, juce::Array<juce::WeakReference<local_cable_base>> others);

    juce::String getName() const { return localId.getValue(); }

    // The "Node" trees of the network tree that carry the name as "LocalId",
    // each once (none for an empty name).
    static juce::Array<juce::ValueTree> findNodeTreesWithId (const juce::ValueTree& networkTree, const juce::String& name);

    // Every distinct non-blank "LocalId" of the network tree, in natural
    // order (x2 before x10).
    static juce::StringArray getAllLocalIds (const juce::ValueTree& networkTree);

    // Asks for a name (proposal, message); "" cancels.
    using NameQuestion = std::function<juce::String (const juce::String& proposal, const juce::String& message)>;

    // Replaces the modulation connection tree by a pair of local cables of
    // the name the question gives: the source side (unless the name has a
    // cable already, which the new target side then joins) takes the
    // connection's place, the target side drives the target parameter.
    // "local_cable_unscaled" when a container's macro parameter has the
    // target's own non-identity range, or the source sends unnormalised
    // values; else "local_cable" with the 0 ... 1 range. Within one undo
    // transaction when the network keeps undo. The message thread; without
    // a question the engine's name prompt asks.
    static void convertConnection (DspNetwork* network, juce::ValueTree connection, NameQuestion ask = {});
    int getSlotIndex() const noexcept { return slotIndex.load (std::memory_order_relaxed); }
    int getNumConnected() const;
    NodeBase* getNode() const { return parentNode.get(); }

    // The colour of a name: transparent for none, else from its hash.
    static juce::Colour getColourFor (const juce::String& name);

private:
    // The manager and slot of a wire.
    struct ForwardedWireKey
    {
        const void* manager;
        int slot;
    };

    // Under a read of connectionLock: hands v to the other cables; hands
    // the wire's stored value round when a forward left it pending; hands
    // it round until it stays.
    void forwardLocked (const ForwardedWireKey& wire, double v);
    void forwardPendingLocked (const ForwardedWireKey& wire);
    void forwardLatestLocked (const ForwardedWireKey& wire);

    std::atomic<int> slotIndex { -1 };
    NodePropertyT<juce::String> localId { "LocalId", juce::String() };
    NodeBase::WeakPtr parentNode;
    LocalCableManager::Ptr manager;
    mutable vantor::SpinReadWriteLock connectionLock;
    juce::Array<juce::WeakReference<local_cable_base>> connectedNodes;
    std::atomic<int> numConnected { 0 };
    std::atomic<bool> forwardPending { false };
    vantor::valuetree::PropertyListener rangeListener;

    friend class LocalCableManager;

    JUCE_DECLARE_WEAK_REFERENCEABLE (local_cable_base)
};

struct local_cable : public local_cable_base
{
    NODALIS_TYPE_ID ("local_cable")
    static constexpr bool normalisedModulation = true;

    local_cable() : local_cable_base (typeId()) {}
};

struct local_cable_unscaled : public local_cable_base
{
    NODALIS_TYPE_ID ("local_cable_unscaled")
    static constexpr bool normalisedModulation = false;

    local_cable_unscaled();
};

} // namespace nodalis::routing
