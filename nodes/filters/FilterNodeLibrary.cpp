#include "nodes/filters/FilterNode.h"
#include "nodes/convolution/ConvolutionNode.h"
#include "nodes/graph/NodeEditorKeys.h"
#include "nodes/graph/NodeCreation.h"
#include "nodes/graph/DataWrapper.h"

namespace nodalis
{
namespace filters
{

#define CORVANE_FILTER_NODE_INSTANCES(SubType)                                      \
    template class FilterNodeBase<vantor::MultiChannelFilter<vantor::SubType>, 1>; \
    template class FilterNodeBase<vantor::MultiChannelFilter<vantor::SubType>, 256>;

CORVANE_FILTER_NODE_SUBTYPES (CORVANE_FILTER_NODE_INSTANCES)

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
#define CORVANE_REGISTER_FILTER_NODE(SubType) registerFilter<vantor::SubType> (*this);
    CORVANE_FILTER_NODE_SUBTYPES (CORVANE_REGISTER_FILTER_NODE)
#undef CORVANE_REGISTER_FILTER_NODE

    // One build for both lists' lookups (a polyphonic network falls back to
    // it); the impulse is the file of its audio-file slot, shown by the
    // slot's editor.
    registerNode<wrap::data<convolution, data::dynamic::audiofile>, InterpretedNode, editors::AudioFileEditor, true>();
}

} // namespace filters
} // namespace nodalis
