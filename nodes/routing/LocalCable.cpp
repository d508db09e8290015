#include "nodes/routing/LocalCable.h"
#include "frontend/controller/ControlUndoManager.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/routing/GlobalRoutingNodes.h"
#include "nodes/network/WrapperNode.h"
#include "ui/dialogs/MessageWindows.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace nodalis::routing
{

namespace
{
// The wire (manager and slot) whose value a cable of this thread hands to
// the others of that wire: the cables reached take the value without
// forwarding it again, so that each cable of a wire runs once per change.
// A wire they drive through their outputs forwards as usual.
struct ForwardedWire
{
    const void* manager = nullptr;
    int slot = -1;

    bool operator== (const ForwardedWire& o) const noexcept { return manager == o.manager && slot == o.slot; }
};

thread_local ForwardedWire wireForwardedOnThisThread __attribute__ ((tls_model ("initial-exec")));

// The cables whose setValue runs on this thread, innermost first (each frame
// lives on the stack of its setValue). A value that comes back into one of
// them on this thread (through its own output or the wire) is dropped
// there; other threads set the same cable meanwhile as usual.
struct SettingCable
{
    const local_cable_base* cable;
    const SettingCable* outer;
};

thread_local const SettingCable* cablesSettingOnThisThread __attribute__ ((tls_model ("initial-exec"))) = nullptr;

bool isSettingOnThisThread (const local_cable_base* c) noexcept
{
    for (auto* s = cablesSettingOnThisThread; s != nullptr; s = s->outer)
        if (s->cable == c)
            return true;

    return false;
}
} // namespace

LocalCableManager::LocalCableManager()
{
    for (auto& v : values)
        v.store (0.0, std::memory_order_relaxed);
}

LocalCableManager::~LocalCableManager() = default;

void LocalCableManager::registerCable (local_cable_base* c)
{
    const juce::ScopedLock sl (lock);

    for (auto& i : items)
        if (i.cable.get() == c)
            return;

    items.add ({ c, c->getName() });
    refreshLocked (c->getName());
}

void LocalCableManager::deregisterCable (local_cable_base* c)
{
    const juce::ScopedLock sl (lock);
    juce::String name;

    for (int i = items.size(); --i >= 0;)
    {
        if (items.getReference (i).cable.get() == c)
        {
            name = items.getReference (i).name;
            items.remove (i);
        }
    }

    refreshLocked (name);
}

void LocalCableManager::refreshSlots (const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    refreshLocked (name);
}

void LocalCableManager::nameChanged (local_cable_base* c)
{
    const juce::ScopedLock sl (lock);

    for (auto& i : items)
    {
        if (i.cable.get() == c)
        {
            const auto oldName = i.name;
            i.name = c->getName();

            if (oldName != i.name)
            {
                refreshLocked (oldName);
                refreshLocked (i.name);
            }

            return;
        }
    }
}

void LocalCableManager::refreshLocked (const juce::String& name)
{
    // The name list; every value stays with its name.
    juce::StringArray newIds;

    for (auto& i : items)
        if (i.cable != nullptr && i.name.isNotEmpty())
            newIds.addIfNotAlreadyThere (i.name);

    if (newIds != ids)
    {
        std::array<double, NumValues> moved {};

        for (int i = 0; i < juce::jmin (NumValues, newIds.size()); ++i)
        {
            const auto old = ids.indexOf (newIds[i]);
            moved[(size_t) i] = juce::isPositiveAndBelow (old, NumValues) ? values[(size_t) old].load() : 0.0;
        }

        for (int i = 0; i < NumValues; ++i)
            values[(size_t) i].store (moved[(size_t) i]);

        ids = newIds;

        // Every cable's slot follows its name before any value moves, so
        // that no cable stores into the slot of another name.
        for (auto& i : items)
            if (auto* c = i.cable.get())
                c->slotIndex.store (ids.indexOf (i.name), std::memory_order_relaxed);
    }

    for (auto& i : items)
    {
        auto* c = i.cable.get();

        if (c == nullptr || (name.isNotEmpty() && i.name != name))
            continue;

        juce::Array<juce::WeakReference<local_cable_base>> others;

        if (i.name.isNotEmpty())
            for (auto& o : items)
                if (o.cable != nullptr && o.cable.get() != c && o.name == i.name)
                    others.addIfNotAlreadyThere (o.cable);

        c->setSlotIndex (ids.indexOf (i.name), std::move (others));
    }
}

void LocalCableManager::rangeChanged (local_cable_base* c, const juce::Identifier& id, const juce::var& value)
{
    const auto name = c->getName();

    if (name.isEmpty())
        return;

    juce::Array<juce::WeakReference<local_cable_base>> others;

    {
        const juce::ScopedLock sl (lock);

        for (auto& i : items)
            if (i.cable != nullptr && i.cable.get() != c && i.name == name)
                others.add (i.cable);
    }

    for (auto& o : others)
    {
        if (auto* other = o.get())
        {
            if (auto* n = other->getNode())
            {
                auto parameter = n->getParameterTree().getChild (0);

                if (parameter.isValid() && parameter[id] != value)
                    parameter.setProperty (id, value, n->getUndoManager());
            }
        }
    }
}

juce::StringArray LocalCableManager::getIds() const
{
    const juce::ScopedLock sl (lock);
    return ids;
}

int LocalCableManager::getNumCables() const
{
    const juce::ScopedLock sl (lock);
    return items.size();
}

double LocalCableManager::getValue (const juce::String& name) const
{
    const juce::ScopedLock sl (lock);
    const auto index = ids.indexOf (name);
    return juce::isPositiveAndBelow (index, NumValues) ? values[(size_t) index].load() : 0.0;
}

void LocalCableManager::storeValue (int slot, double v) noexcept
{
    if (juce::isPositiveAndBelow (slot, NumValues))
        values[(size_t) slot].store (v);
}

double LocalCableManager::loadValue (int slot) const noexcept
{
    return juce::isPositiveAndBelow (slot, NumValues) ? values[(size_t) slot].load() : 0.0;
}

//==============================================================================
local_cable_base::local_cable_base (const juce::Identifier& nodeId)
    : control::pimpl::parameter_node_base<parameter::dynamic_base_holder> (nodeId)
{
}

local_cable_base::~local_cable_base()
{
    // Out of the manager (and so out of every other cable's list) while
    // the others can still tell this one apart.
    if (manager != nullptr)
        manager->deregisterCable (this);

    masterReference.clear();
}

void local_cable_base::createParameters (ParameterDataList& list)
{
    ParameterData p ("Value", { 0.0, 1.0, 0.0 });
    p.defaultValue = 0.0f;
    p.callback = { this, parameter::forwardTo<local_cable_base, &local_cable_base::setValue> };
    list.add (p);
}

void local_cable_base::initialise (NodeBase* n)
{
    parentNode = n;

    if (auto* network = n->getRootNetwork())
        manager = &network->getLocalCableManager();

    localId.setAdditionalCallback ([this] (juce::Identifier, juce::var)
    {
        if (manager != nullptr)
            manager->nameChanged (this);
    });

    localId.initialise (n);

    // The "Value" tree exists before the node builds its parameter on it.
    auto parameters = n->getParameterTree();

    if (parameters.getNumChildren() == 0)
    {
        ParameterDataList list;
        createParameters (list);
        parameters.appendChild (list.getReference (0).createValueTree(), n->getUndoManager());
    }

    rangeListener.setCallback (parameters.getChild (0), { "MinValue", "MaxValue", "StepSize", "SkewFactor" },
                               vantor::valuetree::NotificationMode::Synchronous,
                               [this] (juce::Identifier id, juce::var v)
                               {
                                   if (manager != nullptr)
                                       manager->rangeChanged (this, id, v);
                               });

    if (manager != nullptr)
        manager->registerCable (this);
}

namespace
{
// Calls f with every "LocalId" property tree below (and in) the tree.
void forEachLocalId (const juce::ValueTree& t, const std::function<void (const juce::ValueTree&)>& f)
{
    if (t.hasType (PropertyIds::Property) && t[PropertyIds::ID].toString() == "LocalId")
        f (t);

    for (const auto& c : t)
        forEachLocalId (c, f);
}
} // namespace

juce::Array<juce::ValueTree> local_cable_base::findNodeTreesWithId (const juce::ValueTree& networkTree, const juce::String& name)
{
    juce::Array<juce::ValueTree> list;

    if (name.isNotEmpty())
    {
        forEachLocalId (networkTree, [&] (const juce::ValueTree& p)
        {
            const auto nodeTree = p.getParent().getParent();

            if (p[PropertyIds::Value].toString() == name && nodeTree.hasType (PropertyIds::Node))
                list.addIfNotAlreadyThere (nodeTree);
        });
    }

    return list;
}

juce::StringArray local_cable_base::getAllLocalIds (const juce::ValueTree& networkTree)
{
    juce::StringArray list;

    forEachLocalId (networkTree, [&] (const juce::ValueTree& p)
    {
        const auto v = p[PropertyIds::Value].toString();

        if (v.trim().isNotEmpty())
            list.addIfNotAlreadyThere (v);
    });

    std::sort (list.begin(), list.end(), [] (const juce::String& x, const juce::String& y)
    {
        const auto c = x.compareNatural (y, true);
        return c != 0 ? c < 0 : x < y;
    });

    return list;
}

void local_cable_base::convertConnection (DspNetwork* network, juce::ValueTree c, NameQuestion ask)
{
    namespace P = PropertyIds;

    if (network == nullptr || ! c.isValid())
        return;

    if (! ask)
    {
        auto* mc = network->getMainController();
        ask = [mc] (const juce::String& proposal, const juce::String& message) { return vantor::askForUniqueName (mc, proposal, message); };
    }

    network->clear (false, true);

    const auto g = c.getParent().getParent();
    const auto kind = g.hasType (P::Parameter) ? 0 : g.hasType (P::Node) ? 1 : g.hasType (P::SwitchTarget) ? 2 : -1;
    const auto outputIndex = g.getParent().indexOf (g);
    const auto targetNodeId = c[P::NodeId].toString();
    const auto targetParameterId = c[P::ParameterId].toString();

    auto ancestorOfType = [] (juce::ValueTree t, const juce::Identifier& type)
    {
        for (t = t.getParent(); t.isValid(); t = t.getParent())
            if (t.hasType (type))
                return t;

        return juce::ValueTree();
    };

    const auto networkTree = ancestorOfType (c, P::Network);
    auto sourceTree = ancestorOfType (c, P::Node);

    if (! networkTree.isValid() || ! sourceTree.isValid())
        return;

    auto proposal = sourceTree[P::ID].toString();

    if (kind == 0)
        proposal << "_" << g[P::ID].toString() << "_v";
    else if (kind == 1)
        proposal << "_mod_v";
    else if (kind == 2)
        proposal << "multi_" << outputIndex << "_v";

    const auto name = ask (proposal, "Please enter the name of the local cable you want to create from this connection");

    if (name.isEmpty())
        return;

    // The target "Parameter" tree, depth-first from the network tree.
    juce::ValueTree target;
    std::function<void (const juce::ValueTree&)> find = [&] (const juce::ValueTree& t)
    {
        if (target.isValid())
            return;

        if (t.hasType (P::Parameter) && t.getParent().getParent()[P::ID].toString() == targetNodeId
            && t[P::ID].toString() == targetParameterId)
        {
            target = t;
            return;
        }

        for (const auto& child : t)
            find (child);
    };

    find (networkTree);

    if (! target.isValid())
        return;

    bool scaled = true;

    if (kind == 0)
    {
        const auto s = ParameterRange::fromValueTree (g);
        scaled = s.isIdentity() || s != ParameterRange::fromValueTree (target);
    }
    else if (auto* m = dynamic_cast<ModulationSourceNode*> (network->getNodeForValueTree (sourceTree, false)))
    {
        scaled = m->hasNormalisedOutput();
    }

    const auto existing = findNodeTreesWithId (networkTree, name).size();
    auto* um = network->getUndoManager();

    if (um != nullptr)
        vantor::ControlUndoManager::beginNewTransaction (um);

    auto makeNode = [&] (const juce::String& suffix, bool keepAutomated)
    {
        juce::ValueTree n (P::Node);
        n.setProperty (P::ID, name + suffix, nullptr);
        n.setProperty (P::FactoryPath, juce::String ("routing.") + (scaled ? "local_cable" : "local_cable_unscaled"), nullptr);

        juce::ValueTree properties (P::Properties);
        juce::ValueTree id (P::Property);
        id.setProperty (P::ID, "LocalId", nullptr);
        id.setProperty (P::Value, name, nullptr);
        properties.appendChild (id, nullptr);
        n.appendChild (properties, nullptr);

        auto parameter = target.createCopy();
        parameter.setProperty (P::ID, "Value", nullptr);

        if (scaled)
            ParameterRange::storeInValueTree (parameter, ParameterRange (0.0, 1.0, 0.0, 1.0));

        if (! keepAutomated)
            parameter.removeProperty (P::Automated, nullptr);

        juce::ValueTree parameters (P::Parameters);
        parameters.appendChild (parameter, nullptr);
        n.appendChild (parameters, nullptr);
        n.appendChild (juce::ValueTree (P::ModulationTargets), nullptr);
        return n;
    };

    auto a = makeNode ("_source", true);
    auto b = makeNode ("_target", false);
    auto connectionList = c.getParent();
    connectionList.removeChild (c, um);

    if (existing == 0)
    {
        network->createFromValueTree (false, a);

        if (kind == 0)
            sourceTree.getOrCreateChildWithName (P::Nodes, um).addChild (a, 0, um);
        else
            sourceTree.getParent().addChild (a, sourceTree.getParent().indexOf (sourceTree) + 1, um);
    }

    // The target side goes directly before the target node.
    auto targetNode = target.getParent().getParent();
    network->createFromValueTree (false, b);
    targetNode.getParent().addChild (b, targetNode.getParent().indexOf (targetNode), um);

    if (existing == 0 && kind >= 0)
    {
        juce::ValueTree link (P::Connection);
        link.setProperty (P::NodeId, a[P::ID], nullptr);
        link.setProperty (P::ParameterId, "Value", nullptr);
        connectionList.appendChild (link, um);
    }

    b.getChildWithName (P::ModulationTargets).appendChild (c.createCopy(), um);
}

juce::Colour local_cable_base::getColourFor (const juce::String& name)
{
    return getColourForConnection (name);
}

void local_cable_base::setSlotIndex (int index, juce::Array<juce::WeakReference<local_cable_base>> others)
{
    slotIndex.store (index, std::memory_order_relaxed);

    if (auto* n = parentNode.get())
    {
        const auto colour = (juce::int64) getColourFor (getName()).getARGB();

        if (n->getValueTree()[PropertyIds::NodeColour] != juce::var (colour))
            n->setNodeProperty (PropertyIds::NodeColour, colour);
    }

    {
        const vantor::SpinReadWriteLock::ScopedWrite sl (connectionLock);
        connectedNodes.swapWith (others);
        numConnected.store (connectedNodes.size());
    }

    // The wire's value as it is now (a setter that the swap refused, or one
    // that set the wire after the manager read it, is not overwritten by an
    // older value).
    const ForwardedWireKey wire { manager.get(), index };

    if (wireForwardedOnThisThread == ForwardedWire { wire.manager, wire.slot })
        return;

    const vantor::SpinReadWriteLock::ScopedRead sl (connectionLock);
    forwardPending.store (false);
    std::atomic_thread_fence (std::memory_order_seq_cst);
    forwardLatestLocked (wire);
}

int local_cable_base::getNumConnected() const
{
    return numConnected.load();
}

void local_cable_base::forwardValue (double v)
{
    const ForwardedWireKey wire { manager.get(), getSlotIndex() };

    if (wireForwardedOnThisThread == ForwardedWire { wire.manager, wire.slot })
        return;

    {
        const vantor::SpinReadWriteLock::ScopedTryRead sl (connectionLock);

        if (sl.holdsLock())
        {
            forwardLocked (wire, v);

            // A setter refused meanwhile (registering beside this one) left
            // the wire's value to this reader.
            forwardPendingLocked (wire);
            return;
        }
    }

    // Refused: a relink swaps the list (it hands the wire's value round once
    // done) or another thread registers as a reader at this moment (it
    // forwards the pending value once registered). Try once more in case it
    // has let go already.
    forwardPending.store (true);
    std::atomic_thread_fence (std::memory_order_seq_cst);

    const vantor::SpinReadWriteLock::ScopedTryRead sl (connectionLock);

    if (sl.holdsLock())
        forwardPendingLocked (wire);
}

void local_cable_base::forwardPendingLocked (const ForwardedWireKey& wire)
{
    std::atomic_thread_fence (std::memory_order_seq_cst);

    if (forwardPending.exchange (false))
        forwardLatestLocked (wire);
}

void local_cable_base::forwardLatestLocked (const ForwardedWireKey& wire)
{
    if (manager == nullptr)
        return;

    // A setter that stored a newer value after it was read may have reached
    // the other cables first: go again until the value stays.
    for (;;)
    {
        const auto v = manager->loadValue (wire.slot);
        forwardLocked (wire, v);

        const auto latest = manager->loadValue (wire.slot);

        if (latest == v || (std::isnan (latest) && std::isnan (v)))
            return;
    }
}

void local_cable_base::forwardLocked (const ForwardedWireKey& key, double v)
{
    const ForwardedWire wire { key.manager, key.slot };
    const juce::ScopedValueSetter<ForwardedWire> svs (wireForwardedOnThisThread, wire);

    for (auto& w : connectedNodes)
    {
        auto* other = w.get();

        if (other == nullptr)
            continue;

        auto* node = other->parentNode.get();

        if (node != nullptr && node->getNumParameters() > 0)
            node->getParameterFromIndex (0)->setValueAsync (v);
        else
            other->setValue (v);
    }
}

void local_cable_base::setValue (double v)
{
    if (isSettingOnThisThread (this))
        return;

    const SettingCable frame { this, cablesSettingOnThisThread };
    const juce::ScopedValueSetter<const SettingCable*> svs (cablesSettingOnThisThread, &frame);

    // The wire's value is stored before it is handed on (a forward that is
    // refused or overtaken hands on the stored value), by the cable that was
    // set: the cables the wire hands it to on this thread store nothing, so
    // that a hand-round running late cannot put back an older value.
    const auto slot = getSlotIndex();

    if (manager != nullptr && ! (wireForwardedOnThisThread == ForwardedWire { manager.get(), slot }))
        manager->storeValue (slot, v);

    forwardValue (v);
    getParameter().call (v);
}

local_cable_unscaled::local_cable_unscaled() : local_cable_base (typeId())
{
    NodeTypeRegistry::addNodeId ("local_cable_unscaled", "UseUnnormalisedModulation");
    NodeTypeRegistry::addUnscaledParameter ("local_cable_unscaled", "Value");
}

} // namespace nodalis::routing
