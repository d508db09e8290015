#include "nodes/envelope/EnvelopeNodes.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/graph/NodeCreation.h"

namespace nodalis::envelope
{

// "simple_ar" and "ahdsr" as pairs of modulation-node builds with a display
// buffer each; "voice_manager" only for one voice (a polyphonic network
// finds it there); "silent_killer" as a pair.
Factory::Factory (DspNetwork* network) : NodeFactory (network)
{
    using list = parameter::dynamic_list;
    using display = data::dynamic::displaybuffer;

    registerPolyPair<wrap::data<simple_ar<256, list>, display>, wrap::data<simple_ar<1, list>, display>, InterpretedModNode>();
    registerPolyPair<wrap::data<ahdsr<256, list>, display>, wrap::data<ahdsr<1, list>, display>, InterpretedModNode>();
    registerNode<voice_manager, InterpretedNode>();
    registerPolyPair<silent_killer<256>, silent_killer<1>, InterpretedNode>();
}

} // namespace nodalis::envelope
