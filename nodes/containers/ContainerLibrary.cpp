/*
 * Fills the factory's monoNodes list with pairs of a creation function and a type's static id. For
 * each container class, add instantiates createContainer, so the list holds plain function
 * pointers and registering builds no node. The entries go in one after the other as
 * registerContainerTypes makes its calls, so moving a call moves that type in the list.
 */
#include "nodes/containers/ContainerLibrary.h"
#include "nodes/containers/BlockContainers.h"
#include "nodes/containers/CloneNode.h"
#include "nodes/containers/OversamplingContainers.h"
#include "nodes/containers/ParallelContainers.h"
#include "nodes/containers/SerialContainers.h"
#include "nodes/graph/NodeFactory.h"

namespace nodalis
{

namespace
{
template <typename T>
NodeBase* createContainer (DspNetwork* network, juce::ValueTree data)
{
    return new T (network, data);
}

template <typename T>
void add (NodeFactory& factory)
{
    // The id is read once, here, from the class itself: OversampleNode<4> enters as oversample4x,
    // OversampleNode<-1> as plain oversample.
    factory.monoNodes.add ({ &createContainer<T>, T::getStaticId() });
}
} // namespace

void registerContainerTypes (NodeFactory& factory)
{
    add<ChainNode> (factory);
    add<SplitNode> (factory);
    add<MultiChannelNode> (factory);
    add<ModulationChainNode> (factory);
    add<MidiChainNode> (factory);
    add<SingleSampleBlock<1>> (factory);
    add<SingleSampleBlock<2>> (factory);
    add<SingleSampleBlockX> (factory);
    add<OversampleNode<2>> (factory);
    add<OversampleNode<4>> (factory);
    add<OversampleNode<8>> (factory);
    add<OversampleNode<16>> (factory);
    add<OversampleNode<-1>> (factory);
    add<FixedBlockNode<8>> (factory);
    add<FixedBlockNode<16>> (factory);
    add<FixedBlockNode<32>> (factory);
    add<FixedBlockNode<64>> (factory);
    add<FixedBlockNode<128>> (factory);
    add<FixedBlockNode<256>> (factory);
    add<FixedBlockXNode> (factory);
    add<DynamicBlockSizeNode> (factory);
    add<OfflineChainNode> (factory);
    add<RepitchNode> (factory);
    add<CloneNode> (factory);
    add<NoMidiChainNode> (factory);
    add<SoftBypassNode> (factory);
    add<SidechainNode> (factory);
    add<BranchNode> (factory);
}

} // namespace nodalis
