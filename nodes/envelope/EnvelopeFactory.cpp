#include "nodes/envelope/EnvelopeEditors.h"
#include "nodes/envelope/EnvelopeNodes.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/graph/NodeCreation.h"

namespace nodalis::envelope
{

// "simple_ar" and "ahdsr" as pairs of modulation-node builds with a display
// buffer each; "voice_manager" only for one voice (a polyphonic network
// finds it there); "silent_killer" as a pair. Each shows its editor
// (EnvelopeEditors.h): simple_ar the envelope display, ahdsr the AHDSR
// display on its slot, voice_manager and silent_killer the voice-manager
// panel.
Factory::Factory (DspNetwork* network) : NodeFactory (network)
{
    using list = parameter::dynamic_list;
    using display = data::dynamic::displaybuffer;
    using panel = voice_manager_base::editor;

    registerPolyPair<wrap::data<simple_ar<256, list>, display>, wrap::data<simple_ar<1, list>, display>, InterpretedModNode,
                     dynamic::env_display>();
    registerPolyPair<wrap::data<ahdsr<256, list>, display>, wrap::data<ahdsr<1, list>, display>, InterpretedModNode,
                     dynamic::ahdsr_display>();
    registerNode<voice_manager, InterpretedNode, panel>();
    registerPolyPair<silent_killer<256>, silent_killer<1>, InterpretedNode, panel>();
}

} // namespace nodalis::envelope
