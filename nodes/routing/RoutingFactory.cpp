#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/graph/NodeCreation.h"
#include "nodes/routing/ChannelRouting.h"
#include "nodes/routing/DynamicCable.h"
#include "nodes/routing/EventDataNodes.h"
#include "nodes/routing/GlobalRoutingNodes.h"
#include "nodes/routing/LocalCable.h"

namespace nodalis::routing
{

Factory::Factory (DspNetwork* network) : NodeFactory (network)
{
    NodeTypeRegistry::addNodeId ("public_mod", "IsPublicMod");

    registerNode<dynamic_matrix, InterpretedNode>();
    registerNode<send<cable::dynamic>, InterpretedNode>();
    registerNode<receive<cable::dynamic>, InterpretedNode>();
    registerNode<ms_encode, InterpretedNode>();
    registerNode<ms_decode, InterpretedNode>();
    registerNode<public_mod, InterpretedNode>();
    registerPolyPair<selector<256>, selector<1>, InterpretedNode>();

    // The global nodes are node classes of their own.
    registerNodeClass<GlobalSendNode> (false);
    polyNodes.add ({ &GlobalReceiveNode<256>::createNode, GlobalReceiveNode<256>::typeId() });
    monoNodes.add ({ &GlobalReceiveNode<1>::createNode, GlobalReceiveNode<1>::typeId() });
    registerNodeClass<GlobalCableNode> (false);

    registerNode<local_cable, InterpretedCableNode>();
    registerNode<local_cable_unscaled, InterpretedCableNode>();
    registerPolyPair<event_data_reader<256>, event_data_reader<1>, InterpretedModNode>();
    registerPolyPair<event_data_writer<256>, event_data_writer<1>, InterpretedNode>();
}

} // namespace nodalis::routing
