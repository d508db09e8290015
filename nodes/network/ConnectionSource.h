#pragma once

// Connections between node outputs and parameters, as the network's tree
// holds them. Every output that can drive parameters (a modulation output:
// "ModulationTargets" of its node; one output of a multi-output node:
// "SwitchTargets" > output > "Connections"; a container's macro parameter:
// its "Parameter" > "Connections") owns a connections tree whose
// "Connection" children name a target by "NodeId" and "ParameterId" (or
// "Bypassed" for the target node's bypass state).
//
// ConnectionSourceManager watches such a tree and keeps the live side in
// step: for every connection a CableRemoveListener finds the target in the
// network (a connection made before its target exists is retried through
// the network's deferred functions until it resolves), marks the target
// parameter "Automated" (never for "Bypassed"), strips the range and
// "Enabled" that older trees stored on the connection, asks for a rebuild
// when the target's range changes, and deletes the connection (through the
// undo manager, so that undo brings it back with the node) when the source
// or the target node, or a container that holds either, leaves the
// network; a node that is only being moved by setParent keeps it. Every
// added or removed connection calls the owner's rebuildCallback. Destroying
// the manager clears "Automated" on every resolved target.
//
// ConnectionBase: the script object of one connection (a snapshot of its
// source, signal source, common container and target at construction).
//
// Connection descriptors (what "connectTo", "addConnectionFrom" and
// "connectToBypass" take): a text "node.parameter", or an object with
// "ID", "ParameterId", "Automated" and "SwitchTarget".
//
// Threads: the thread that edits the network tree (message or script
// thread); all listeners are synchronous and no lock is taken. The swap of
// a rebuilt callback against the audio thread is the receiver's (holders,
// ParameterHolder.h).

#include "nodes/network/NodeBase.h"

#include <memory>

namespace nodalis
{

class ConnectionSourceManager
{
public:
    class CableRemoveListener;

    ConnectionSourceManager (DspNetwork* network, const juce::ValueTree& connectionsTree);

    // Destroys every cable listener first (clearing "Automated").
    virtual ~ConnectionSourceManager();

    // Rebuilds the owner's callback from the connections tree.
    virtual void rebuildCallback() = 0;

    // Starts watching the connections tree; the stored connections get their
    // listeners now. Owners call it last in their constructor.
    void initConnectionSourceListener();

    // Sets the target's "Automated", adds a "Connection" to it (once) and
    // returns a connection object for it.
    juce::var addTarget (Parameter* target);

    // Some connection of the tree drives the parameter.
    bool isConnectedTo (const Parameter* p) const;

    bool isInitialised() const noexcept { return initialised; }
    juce::ValueTree getConnectionsTree() const { return connectionsTree; }
    DspNetwork* getNetwork() const;

    int getNumCableListeners() const noexcept { return connections.size(); }

private:
    void connectionChanged (juce::ValueTree child, bool wasAdded);

    juce::WeakReference<DspNetwork> network;
    juce::ValueTree connectionsTree;
    juce::OwnedArray<CableRemoveListener> connections;
    vantor::valuetree::ChildListener connectionListener;
    bool initialised = false;

    JUCE_DECLARE_NON_COPYABLE (ConnectionSourceManager)
};

class ConnectionSourceManager::CableRemoveListener
{
public:
    CableRemoveListener (ConnectionSourceManager& parent, const juce::ValueTree& connection, const juce::ValueTree& sourceNodeTree);

    // Clears "Automated" of the resolved target parameter.
    ~CableRemoveListener();

    // Finds the target; true when found (see the header comment).
    bool initialise();

    // Removes the connection when the removed tree belongs to a node that is
    // not being re-parented.
    void removeCable (const juce::ValueTree& removedTree);

    juce::ValueTree getConnectionTree() const { return data; }
    juce::ValueTree getTargetNodeTree() const { return targetNodeTree; }
    juce::ValueTree getTargetParameterTree() const { return targetParameterTree; }

private:
    juce::ValueTree findTarget (const juce::ValueTree& tree) const;

    juce::ValueTree data;
    juce::ValueTree sourceNodeTree;
    juce::ValueTree targetNodeTree;
    juce::ValueTree targetParameterTree;
    ConnectionSourceManager& parent;
    vantor::valuetree::RemoveListener targetRemoveListener, sourceRemoveListener;
    vantor::valuetree::PropertyListener rangeListener;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CableRemoveListener)
    JUCE_DECLARE_NON_COPYABLE (CableRemoveListener)
};

// The child of the connections tree with that "NodeId" and "ParameterId",
// else a new one appended through the undo manager.
juce::ValueTree getOrCreateConnection (juce::ValueTree connectionsTree, const juce::String& nodeId,
                                       const juce::String& parameterId, juce::UndoManager* um);

class ConnectionBase : public vantor::ConstScriptingObject
{
public:
    ConnectionBase (DspNetwork* network, const juce::ValueTree& connectionTree);
    ~ConnectionBase() override;

    juce::Identifier getObjectName() const override { return "Connection"; }

    // Removes the connection tree from its parent through the undo manager.
    void disconnect();

    // The connection tree still has a parent.
    bool isConnected() const;

    // The signal source (getSignalSource) or the node that owns the
    // connections tree; void when not connected or gone.
    juce::var getSourceNode (bool getSignalSource) const;

    // The target parameter; void when gone.
    juce::var getTarget() const;

    int getConnectionType() const noexcept { return connectionType; }

    // The profiled block length of the container holding both the signal
    // source and the target; 0 without one (a node driving its own
    // parameter).
    int getUpdateRate() const;

    juce::ValueTree getConnectionTree() const { return data; }

    // A connection whose tree left its parent counts as deleted for the
    // script engine.
    bool objectExists() const override { return true; }
    bool objectDeleted() const override { return ! isConnected(); }

private:
    // The "Connection" object's methods (NetworkScriptMethods.cpp).
    void registerScriptMethods();

    juce::WeakReference<DspNetwork> network;
    NodeBase::WeakPtr sourceNode;
    NodeBase::WeakPtr signalSource;
    NodeBase::WeakPtr commonContainer;
    int connectionType = 0;
    juce::ValueTree data;
    juce::WeakReference<Parameter> targetParameter;
};

// The node whose output carries the signal of a connection that starts at
// node: the node itself, or for a cable node the source of the modulation
// that drives its first parameter (followed further up); null for a cable
// node that nothing drives.
NodeBase* getSignalSource (NodeBase* node);

// The nearest ancestor of a (a itself included) that lies strictly above b;
// an invalid tree when none.
juce::ValueTree findCommonParent (juce::ValueTree a, const juce::ValueTree& b);

// Descriptor lookups.
namespace connection
{
// Text: before the first "." (all of it without one); object: "ID".
juce::String getNodeId (const juce::var& descriptor);

// Text: after the first "." (empty without one); object: "ParameterId".
juce::String getParameterId (const juce::var& descriptor);

// The node with an output that the descriptor names: for a text, the node
// of that whole id; for an object with "Automated" true, the first node of
// that "ID" in the signal path. Null unless that node has a modulation
// output.
NodeBase* findSourceNode (NodeBase* node, const juce::var& descriptor);

// The tree a connection is added to: with "SwitchTarget" the output child
// of the named node's "SwitchTargets" at the index "ParameterId"; otherwise
// the macro "Parameter" of the named container. Invalid when there is none.
juce::ValueTree getTargetTree (NodeBase* node, const juce::var& descriptor);

// A new object {"Automated", "ID", "ParameterId"} (in that order).
juce::var createConnectionInfo (const juce::String& nodeId, const juce::String& parameterId, bool automated);

// The macro parameters of the containers around the parameter's node
// (innermost first) that have a connection to the parameter.
juce::Array<juce::WeakReference<Parameter>> getConnectedMacroParameters (Parameter* p);
} // namespace connection

} // namespace nodalis
