#include "nodes/graph/DataWrapper.h"
#include "nodes/graph/IllegalPoly.h"
#include "nodes/graph/NodeCreation.h"
#include "nodes/jdsp/DelayNodes.h"
#include "nodes/jdsp/JdspNodes.h"

namespace nodalis
{
namespace jdsp
{

namespace
{
using LinkwitzRileyNode = wrap::data<jlinkwitzriley, data::dynamic::filter>;
using CompressorNode = wrap::data<jcompressor, data::dynamic::displaybuffer>;

template <template <int> class Delay>
void registerDelay (NodeFactory& f)
{
    f.registerPolyPair<Delay<256>, Delay<1>, InterpretedNode>();
}
} // namespace

// The in-graph editors (filter graph, ring-buffer display) come with the
// graph's editors; until then the nodes show no component, but the data
// slot's offset is recorded for them.
Factory::Factory (DspNetwork* network) : NodeFactory (network)
{
    registerPolyPair<wrap::illegal_poly<jchorus>, jchorus, InterpretedNode>();
    registerNode<LinkwitzRileyNode, InterpretedNode, NoExtraComponent, true>();
    registerDelay<jdelay> (*this);
    registerDelay<jdelay_thiran> (*this);
    registerDelay<jdelay_cubic> (*this);
    registerPolyPair<wrap::illegal_poly<CompressorNode>, CompressorNode, InterpretedModNode, NoExtraComponent, true>();
    registerPolyPair<jpanner<256>, jpanner<1>, InterpretedNode>();
}

} // namespace jdsp
} // namespace nodalis
