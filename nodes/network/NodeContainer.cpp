#include "nodes/network/NodeContainer.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"

namespace nodalis
{

NodeContainer::~NodeContainer()
{
    masterReference.clear();
}

NodeBase* NodeContainer::asNode() const
{
    return dynamic_cast<NodeBase*> (const_cast<NodeContainer*> (this));
}

juce::ValueTree NodeContainer::getNodeTree()
{
    auto* n = asNode();
    jassert (n != nullptr);
    auto tree = n->getValueTree();
    return tree.getOrCreateChildWithName (PropertyIds::Nodes, n->getUndoManager());
}

NodeBase::List NodeContainer::getChildNodesRecursive() const
{
    NodeBase::List result;

    for (auto& child : nodes)
    {
        if (auto* c = child.get())
        {
            result.add (c);

            if (auto* container = dynamic_cast<NodeContainer*> (c))
                result.addArray (container->getChildNodesRecursive());
        }
    }

    return result;
}

void NodeContainer::initListeners()
{
    nodeListener.setCallback (getNodeTree(), vantor::valuetree::NotificationMode::Synchronous,
                              [this] (juce::ValueTree child, bool wasAdded) { nodeAddedOrRemoved (child, wasAdded); });
}

void NodeContainer::nodeAddedOrRemoved (juce::ValueTree child, bool wasAdded)
{
    auto* self = asNode();
    auto* network = self != nullptr ? self->getRootNetwork() : nullptr;

    if (network == nullptr)
        return;

    if (auto* node = network->getNodeForValueTree (child, true))
    {
        if (wasAdded)
        {
            for (auto& existing : nodes)
                if (existing.get() == node)
                    return;

            node->setParentNode (self);
            const auto index = child.getParent().indexOf (child);

            if (juce::isPositiveAndBelow (index, nodes.size()))
                nodes.insert (index, node);
            else
                nodes.add (node);
        }
        else
        {
            node->setParentNode (nullptr);

            for (int i = nodes.size(); --i >= 0;)
                if (nodes.getReference (i).get() == node)
                    nodes.remove (i);
        }

        network->runDeferredInitFunctions();
    }

    nodeReferences.clear();

    for (auto& n : nodes)
        if (auto* c = n.get())
            nodeReferences.add (c);
}

} // namespace nodalis
