/*
 * Keeps live parameter connections in step with the connection trees stored in the network, and
 * gives scripts an object for one of them. A manager watches its connections tree: an added child
 * gets a CableRemoveListener, a removed child loses its one, and both end in rebuildCallback. The
 * listener resolves the target, marks its parameter as automated and deletes the connection once a
 * node around either end leaves. Edits thus go through the tree, and the live side follows from
 * synchronous callbacks. The free functions answer lookups, such as the signal source behind cable
 * nodes or the node a descriptor names.
 */
#include "nodes/network/ConnectionSource.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeContainer.h"
#include "core/compression/ValueTreeReader.h"

namespace nodalis
{

namespace ids = PropertyIds;

namespace
{
// The nearest "Node" tree from the tree upwards (the tree itself included).
juce::ValueTree findNodeTree (juce::ValueTree t)
{
    while (t.isValid() && t.getType() != ids::Node)
        t = t.getParent();

    return t;
}

bool isBypassConnection (const juce::ValueTree& c)
{
    return c[ids::ParameterId].toString() == ids::Bypassed.toString();
}
} // namespace

//==============================================================================
ConnectionSourceManager::ConnectionSourceManager (DspNetwork* n, const juce::ValueTree& tree)
    : network (n), connectionsTree (tree)
{
}

ConnectionSourceManager::~ConnectionSourceManager()
{
    // The listeners hold a reference to this manager and ask it for the network in their
    // destructors, so they go here, while its members still exist.
    connections.clear();
}

DspNetwork* ConnectionSourceManager::getNetwork() const
{
    return network.get();
}

void ConnectionSourceManager::initConnectionSourceListener()
{
    // Registering the callback reports the stored connections at once, and each report ends in the
    // pure virtual rebuildCallback; the owner must therefore be fully constructed by now. The flag
    // below is set afterwards, so isInitialised() is still false during those first rebuilds.
    connectionListener.setCallback (connectionsTree, vantor::valuetree::NotificationMode::Synchronous,
                                    [this] (juce::ValueTree child, bool wasAdded) { connectionChanged (child, wasAdded); });
    initialised = true;
}

void ConnectionSourceManager::connectionChanged (juce::ValueTree child, bool wasAdded)
{
    if (wasAdded)
    {
        connections.add (new CableRemoveListener (*this, child, findNodeTree (connectionsTree)));
    }
    else
    {
        for (int i = connections.size(); --i >= 0;)
        {
            // ValueTree equality means the same underlying tree, so another connection with equal
            // IDs isn't mistaken for this one.
            if (connections[i]->getConnectionTree() == child)
            {
                // Taken out of the list before it goes: its destructor writes
                // "Automated", which may reach this manager again.
                std::unique_ptr<CableRemoveListener> removed (connections.removeAndReturn (i));
                removed.reset();
                break;
            }
        }
    }

    rebuildCallback();
}

juce::var ConnectionSourceManager::addTarget (Parameter* target)
{
    if (target == nullptr || target->getNode() == nullptr)
        return {};

    auto* n = network.get();
    auto* um = n != nullptr ? n->getUndoManager() : nullptr;

    auto parameterTree = target->getTreeWithValue();
    // Written before the connection is added, because appending it below runs connectionChanged
    // and with it the owner's rebuild synchronously. Flag and connection go to the same undo
    // manager; without a network both are written without undo.
    parameterTree.setProperty (ids::Automated, true, um);

    const auto nodeId = target->getNode()->getValueTree()[ids::ID].toString();
    const auto parameterId = parameterTree[ids::ID].toString();
    auto c = getOrCreateConnection (connectionsTree, nodeId, parameterId, um);

    return juce::var (new ConnectionBase (n, c));
}

bool ConnectionSourceManager::isConnectedTo (const Parameter* p) const
{
    if (p == nullptr)
        return false;

    for (auto c : connectionsTree)
        if (p->matchesConnection (c))
            return true;

    return false;
}

//==============================================================================
ConnectionSourceManager::CableRemoveListener::CableRemoveListener (ConnectionSourceManager& p, const juce::ValueTree& connection,
                                                                   const juce::ValueTree& source)
    : data (connection), sourceNodeTree (source), parent (p)
{
    if (auto* n = parent.getNetwork())
        targetNodeTree = findTarget (n->getValueTree().getChildWithName (ids::Node));

    if (! sourceNodeTree.isValid() || ! targetNodeTree.isValid())
    {
        if (auto* n = parent.getNetwork())
        {
            juce::WeakReference<CableRemoveListener> self (this);

            // The queued function outlives this call, so it holds a weak reference: a listener
            // deleted in the meantime counts as done (true) and leaves the queue. While it returns
            // false the network keeps the function for its next run.
            n->addPostInitFunction ([self]
            {
                if (auto* l = self.get())
                    return l->initialise();

                return true;
            });
        }
    }

    // Tried at once in either case; with an unresolved end it returns false before any listener is
    // set.
    initialise();
}

ConnectionSourceManager::CableRemoveListener::~CableRemoveListener()
{
    // Weak references are cut first, so neither a queued retry nor anything set off by the write
    // below can reach a listener that is half gone.
    masterReference.clear();

    if (targetParameterTree.isValid())
    {
        auto* n = parent.getNetwork();
        targetParameterTree.setProperty (ids::Automated, false, n != nullptr ? n->getUndoManager() : nullptr);
    }
}

juce::ValueTree ConnectionSourceManager::CableRemoveListener::findTarget (const juce::ValueTree& tree) const
{
    if (! tree.isValid())
        return {};

    // A node matches by ID, and for a parameter connection it must also hold that parameter. A
    // node with the ID but without the parameter doesn't end the search, which goes on into its
    // children.
    if (tree.getType() == ids::Node && tree[ids::ID].toString() == data[ids::NodeId].toString())
    {
        if (isBypassConnection (data))
            return tree;

        if (tree.getChildWithName (ids::Parameters).getChildWithProperty (ids::ID, data[ids::ParameterId]).isValid())
            return tree;
    }

    for (auto child : tree.getChildWithName (ids::Nodes))
        if (auto found = findTarget (child); found.isValid())
            return found;

    return {};
}

bool ConnectionSourceManager::CableRemoveListener::initialise()
{
    auto* n = parent.getNetwork();

    if (n == nullptr)
        return true;

    targetNodeTree = findTarget (n->getValueTree().getChildWithName (ids::Node));

    if (! targetNodeTree.isValid() || ! sourceNodeTree.isValid())
        return false;

    ParameterRange::removeRangeProperties (data, n->getUndoManager());

    using vantor::valuetree::NotificationMode;
    auto remove = [this] (juce::ValueTree removed) { removeCable (removed); };
    targetRemoveListener.setCallback (targetNodeTree, NotificationMode::Synchronous, true, remove);
    sourceRemoveListener.setCallback (sourceNodeTree, NotificationMode::Synchronous, true, remove);

    // A bypass connection has no parameter tree: it gets no Automated flag and no range listener,
    // and the destructor finds targetParameterTree invalid and writes nothing.
    if (! isBypassConnection (data))
    {
        targetParameterTree = targetNodeTree.getChildWithName (ids::Parameters).getChildWithProperty (ids::ID, data[ids::ParameterId]);

        if (targetParameterTree.isValid())
        {
            targetParameterTree.setProperty (ids::Automated, true, n->getUndoManager());

            // The result of createChain depends on the target's range, so a new limit, step or
            // skew asks the owner to rebuild.
            rangeListener.setCallback (targetParameterTree, { ids::MinValue, ids::MaxValue, ids::StepSize, ids::SkewFactor },
                                       NotificationMode::Synchronous,
                                       [this] (juce::Identifier, juce::var) { parent.rebuildCallback(); });
        }
    }

    return true;
}

void ConnectionSourceManager::CableRemoveListener::removeCable (const juce::ValueTree& removedTree)
{
    auto* n = parent.getNetwork();

    if (n == nullptr)
        return;

    // An unknown node, or one that is being moved, leaves the connection in place. Passing true
    // creates a missing node only while another holder is set to receive new nodes.
    auto* node = n->getNodeForValueTree (removedTree, true);

    if (node == nullptr || node->isReparenting())
        return;

    // Removing the tree reaches the manager, which deletes this listener:
    // nothing of it is touched afterwards.
    auto connection = data;
    auto connectionParent = connection.getParent();

    if (connectionParent.isValid())
        connectionParent.removeChild (connection, n->getUndoManager());
}

//==============================================================================
juce::ValueTree getOrCreateConnection (juce::ValueTree connectionsTree, const juce::String& nodeId,
                                       const juce::String& parameterId, juce::UndoManager* um)
{
    // A second request for the same target returns the existing child, so asking twice appends
    // once.
    for (auto c : connectionsTree)
        if (c[ids::NodeId].toString() == nodeId && c[ids::ParameterId].toString() == parameterId)
            return c;

    juce::ValueTree c (ids::Connection);
    // The IDs are set without undo while the tree is still detached. The append is then the one
    // undoable step, and listeners on the parent see a complete connection.
    c.setProperty (ids::NodeId, nodeId, nullptr);
    c.setProperty (ids::ParameterId, parameterId, nullptr);
    connectionsTree.appendChild (c, um);
    return c;
}

//==============================================================================
ConnectionBase::ConnectionBase (DspNetwork* n, const juce::ValueTree& connectionTree)
    : ConstScriptingObject (n != nullptr ? n->getScriptProcessor() : nullptr, 0),
      network (n),
      data (connectionTree)
{
    // Done before the early return, so an object without a network has its methods too.
    registerScriptMethods();

    if (n == nullptr)
        return;

    sourceNode = n->getNodeForValueTree (findNodeTree (data.getParent()), false);

    if (auto* target = n->getNodeForId (data[ids::NodeId].toString()))
        targetParameter = target->getParameterFromName (data[ids::ParameterId].toString());

    signalSource = getSignalSource (sourceNode.get());

    if (signalSource != nullptr && targetParameter != nullptr)
    {
        // For two siblings A and B in container C the common tree is C's list of nodes, and its
        // parent is C. A node that drives its own parameter yields its own tree, whose parent is a
        // list and no node, so commonContainer stays null.
        const auto common = findCommonParent (signalSource->getValueTree(), targetParameter->getTreeWithValue());
        commonContainer = n->getNodeForValueTree (common.getParent(), false);
    }
}

ConnectionBase::~ConnectionBase() = default;

void ConnectionBase::disconnect()
{
    auto parent = data.getParent();

    if (! parent.isValid())
        return;

    auto* n = network.get();
    parent.removeChild (parent.indexOf (data), n != nullptr ? n->getUndoManager() : nullptr);
}

bool ConnectionBase::isConnected() const
{
    return data.getParent().isValid();
}

juce::var ConnectionBase::getSourceNode (bool getTheSignalSource) const
{
    if (! isConnected())
        return {};

    auto* n = getTheSignalSource ? signalSource.get() : sourceNode.get();
    return n != nullptr ? juce::var (n) : juce::var();
}

juce::var ConnectionBase::getTarget() const
{
    // Not tied to isConnected(): after disconnect() the parameter is still returned while it
    // exists.
    if (auto* p = targetParameter.get())
        return juce::var (p);

    return {};
}

int ConnectionBase::getUpdateRate() const
{
    if (auto* c = commonContainer.get())
        return c->getProfiledBlockLength();

    return 0;
}

//==============================================================================
namespace
{
// depthLeft bounds the walk: cable nodes that drive each other's first
// parameters form a cycle without a source.
NodeBase* findSignalSource (NodeBase* node, int depthLeft)
{
    if (node == nullptr || ! node->isCableNode())
        return node;

    auto* first = node->getParameterFromIndex (0);
    auto* n = node->getRootNetwork();

    if (first == nullptr || n == nullptr || depthLeft <= 0 || ! (bool) first->getTreeWithValue()[ids::Automated])
        return nullptr;

    for (auto* candidate : n->getNodeList())
    {
        if (! n->isInSignalPath (candidate))
            continue;

        if (auto* source = dynamic_cast<ConnectionSourceManager*> (candidate); source != nullptr && source->isConnectedTo (first))
            return findSignalSource (candidate, depthLeft - 1);
    }

    return nullptr;
}
} // namespace

NodeBase* getSignalSource (NodeBase* node)
{
    auto* n = node != nullptr ? node->getRootNetwork() : nullptr;
    // One step per node is enough for a chain without a cycle. With 3 nodes, two of them cables
    // that drive each other, the depth runs 3, 2, 1, 0 and the result is null.
    return findSignalSource (node, n != nullptr ? n->getNodeList().size() : 0);
}

juce::ValueTree findCommonParent (juce::ValueTree a, const juce::ValueTree& b)
{
    // isAChildOf is strict, so a tree equal to b isn't accepted and the walk goes on to its
    // parent.
    while (a.isValid() && ! b.isAChildOf (a))
        a = a.getParent();

    return a;
}

//==============================================================================
namespace connection
{
juce::String getNodeId (const juce::var& descriptor)
{
    if (descriptor.isObject())
        return descriptor.getProperty (ids::ID, juce::String()).toString();

    // "gain1.Value" gives "gain1" here and "Value" in getParameterId; "a.b.c" splits into "a" and
    // "b.c".
    return descriptor.toString().upToFirstOccurrenceOf (".", false, false);
}

juce::String getParameterId (const juce::var& descriptor)
{
    if (descriptor.isObject())
        return descriptor.getProperty (ids::ParameterId, juce::String()).toString();

    return descriptor.toString().fromFirstOccurrenceOf (".", false, false);
}

NodeBase* findSourceNode (NodeBase* node, const juce::var& descriptor)
{
    auto* n = node != nullptr ? node->getRootNetwork() : nullptr;

    if (n == nullptr)
        return nullptr;

    auto isSource = [] (NodeBase* candidate) { return dynamic_cast<ConnectionSourceManager*> (candidate) != nullptr; };

    if (descriptor.isString())
    {
        auto* candidate = n->getNodeForId (descriptor.toString());
        return isSource (candidate) ? candidate : nullptr;
    }

    if (descriptor.isObject() && (bool) descriptor.getProperty ("Automated", false))
    {
        const auto id = getNodeId (descriptor);

        for (auto* candidate : n->getNodeList())
            if (n->isInSignalPath (candidate) && candidate->getId() == id && isSource (candidate))
                return candidate;
    }

    return nullptr;
}

juce::ValueTree getTargetTree (NodeBase* node, const juce::var& descriptor)
{
    auto* n = node != nullptr ? node->getRootNetwork() : nullptr;

    if (n == nullptr)
        return {};

    const auto nodeId = getNodeId (descriptor);
    const auto switchTarget = descriptor.isObject() && (bool) descriptor.getProperty ("SwitchTarget", false);

    if (switchTarget)
    {
        auto* source = n->getNodeForId (nodeId);

        if (source == nullptr)
            return {};

        // An ID that gives no number falls back to -1, and getChild with an index out of range
        // returns an invalid tree.
        const auto slot = vantor::ValueTreeReader::toInt (juce::var (getParameterId (descriptor)), -1);
        return source->getValueTree().getChildWithName (ids::SwitchTargets).getChild (slot);
    }

    auto* container = dynamic_cast<NodeContainer*> (dynamic_cast<NodeBase*> (n->get (nodeId).getObject()));

    if (container == nullptr)
        return {};

    auto* containerNode = container->asNode();
    return containerNode->getParameterTree().getChildWithProperty (ids::ID, getParameterId (descriptor));
}
} // namespace connection

} // namespace nodalis
