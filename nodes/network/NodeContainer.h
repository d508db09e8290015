#pragma once

// NodeContainer: the mix-in of every container node (chain, split and the
// other container types): its ordered list of child nodes, kept equal to
// the "Nodes" child of the container's tree by a synchronous listener. The
// network creates and owns every node; a child is also in the network's
// node list, and the container keeps counted references to its children
// while they belong to it.
//
// A child tree added to "Nodes" makes its node (the network's node for that
// tree, created when missing) a child at the tree's index, with the
// container as its parent; a removed tree takes the node out of the list and
// clears its parent (and so its recorded errors). Registration reports the
// children that exist already, so a container built from a loaded tree
// attaches them at once. After every change the network's deferred
// functions run (connections waiting for their targets resolve).
//
// Threads: the thread that edits the network tree (message or script
// thread); the listener runs synchronously on it.

#include "nodes/network/NodeBase.h"

namespace nodalis
{

class NodeContainer
{
public:
    NodeContainer() = default;
    virtual ~NodeContainer();

    // The container's "Nodes" child, created through the network's undo
    // manager when missing.
    juce::ValueTree getNodeTree();

    // The children in the order of the "Nodes" tree.
    const juce::Array<NodeBase::WeakPtr>& getNodeList() const noexcept { return nodes; }

    // Every descendant, depth first: each child, then its own descendants.
    NodeBase::List getChildNodesRecursive() const;

    // The container seen as its node.
    NodeBase* asNode() const;

protected:
    // Called once from every container's constructor, after the node base
    // is built.
    void initListeners();

private:
    void nodeAddedOrRemoved (juce::ValueTree child, bool wasAdded);

    NodeBase::List nodeReferences;
    juce::Array<NodeBase::WeakPtr> nodes;
    vantor::valuetree::ChildListener nodeListener;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NodeContainer)
};

} // namespace nodalis
