#include "nodes/filters/FilterNode.h"
#include "nodes/graph/NodeCreation.h"
#include "nodes/graph/NodeDataWrapper.h"

namespace nodalis
{
namespace filters
{

#define CORVANE_FILTER_NODE_INSTANCES(SubType)                                        \
    template class FilterNodeBase<vantor::MultiChannelFilter<vantor::SubType>, 1>;   \
    template class FilterNodeBase<vantor::MultiChannelFilter<vantor::SubType>, 256>;

CORVANE_FILTER_NODE_INSTANCES (SimpleOnePoleSubType)
CORVANE_FILTER_NODE_INSTANCES (StateVariableFilterSubType)
CORVANE_FILTER_NODE_INSTANCES (StateVariableEqSubType)
CORVANE_FILTER_NODE_INSTANCES (StaticBiquadSubType)
CORVANE_FILTER_NODE_INSTANCES (LadderSubType)
CORVANE_FILTER_NODE_INSTANCES (RingmodFilterSubType)
CORVANE_FILTER_NODE_INSTANCES (MoogFilterSubType)
CORVANE_FILTER_NODE_INSTANCES (PhaseAllpassSubType)
CORVANE_FILTER_NODE_INSTANCES (LinkwitzRiley)

#undef CORVANE_FILTER_NODE_INSTANCES

namespace
{
// Each build with its own filter object (the slot's embedded one) until the
// slot's "Index" names one of the module's. The filter graph editor comes
// with the in-graph editors; until then no component.
template <class SubType>
void registerFilter (NodeFactory& f)
{
    using Slot = data::dynamic::filter;

    f.registerPolyPair<wrap::data<PolyFilterNode<SubType>, Slot>, wrap::data<MonoFilterNode<SubType>, Slot>,
                       AutoWrapper, NoExtraComponent, true>();
}
} // namespace

Factory::Factory (DspNetwork* network) : NodeFactory (network)
{
    registerFilter<vantor::SimpleOnePoleSubType> (*this);
    registerFilter<vantor::StateVariableFilterSubType> (*this);
    registerFilter<vantor::StateVariableEqSubType> (*this);
    registerFilter<vantor::StaticBiquadSubType> (*this);
    registerFilter<vantor::LadderSubType> (*this);
    registerFilter<vantor::RingmodFilterSubType> (*this);
    registerFilter<vantor::MoogFilterSubType> (*this);
    registerFilter<vantor::PhaseAllpassSubType> (*this);
    registerFilter<vantor::LinkwitzRiley> (*this);
}

} // namespace filters
} // namespace nodalis
