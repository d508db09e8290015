/*
 * Registers the routing nodes with the node factory when a Factory is constructed for a network.
 * Most types go through the registration templates with an interpreted wrapper class and, where
 * one is given, an editor. The global nodes are added straight to the mono and poly lists, as a
 * creation function paired with a type id; that function makes the node first and then hands it a
 * closure that builds its slot editor.
 */
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/graph/ModulationSourceBaseComponent.h"
#include "nodes/graph/NodeCreation.h"
#include "nodes/routing/ChannelRouting.h"
#include "nodes/routing/DynamicCable.h"
#include "nodes/routing/DynamicCableEditor.h"
#include "nodes/routing/EventDataNodes.h"
#include "nodes/routing/GlobalRoutingNodes.h"
#include "nodes/routing/LocalCable.h"
#include "nodes/routing/GlobalRoutingEditors.h"

namespace nodalis::routing
{

namespace
{
// A global routing node with the editor of its kind (Base: the node class
// whose editor it shows).
template <class Node, class Base>
NodeBase* createWithSlotEditor (DspNetwork* network, juce::ValueTree tree)
{
    auto* node = Node::createNode (network, tree);

    // The closure needs the concrete node type. If the cast fails, the node is still returned,
    // only without a slot editor. The editor itself is made later, when the stored function is
    // called with an updater.
    if (auto* n = dynamic_cast<Node*> (node))
        n->setExtraComponentFunction ([n] (void*, vantor::PooledUIUpdater* updater)
                                      { return new typename Base::Editor (n, updater); });

    return node;
}
} // namespace

Factory::Factory (DspNetwork* network) : NodeFactory (network)
{
    NodeTypeRegistry::addNodeId ("public_mod", "IsPublicMod");

    registerNode<dynamic_matrix, InterpretedNode>();
    registerNode<send<cable::dynamic>, InterpretedNode, cable::dynamic::editor>();
    registerNode<receive<cable::dynamic>, InterpretedNode, cable::dynamic::editor>();
    registerNode<ms_encode, InterpretedNode>();
    registerNode<ms_decode, InterpretedNode>();
    registerNode<public_mod, InterpretedNode>();
    registerPolyPair<selector<256>, selector<1>, InterpretedNode>();

    // The global nodes are node classes of their own, each showing the
    // slot editor of its kind.
    monoNodes.add ({ &createWithSlotEditor<GlobalSendNode, GlobalRoutingNodeBase>, GlobalSendNode::typeId() });
    // The 256 form goes into the poly list and the 1 form into the mono list, the same two sizes
    // the registerPolyPair calls pass together.
    polyNodes.add ({ &createWithSlotEditor<GlobalReceiveNode<256>, GlobalRoutingNodeBase>, GlobalReceiveNode<256>::typeId() });
    monoNodes.add ({ &createWithSlotEditor<GlobalReceiveNode<1>, GlobalRoutingNodeBase>, GlobalReceiveNode<1>::typeId() });
    monoNodes.add ({ &createWithSlotEditor<GlobalCableNode, GlobalCableNode>, GlobalCableNode::typeId() });

    registerNode<local_cable, InterpretedCableNode>();
    registerNode<local_cable_unscaled, InterpretedCableNode>();
    registerPolyPair<event_data_reader<256>, event_data_reader<1>, InterpretedModNode, ModulationHandleEditor>();
    registerPolyPair<event_data_writer<256>, event_data_writer<1>, InterpretedNode>();
}

} // namespace nodalis::routing
