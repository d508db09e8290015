// The registrations of the "control" library, in the library's order: the
// multi-parameter nodes as pairs of a 256- and a 1-voice build, then for one
// voice the value forwarders normaliser, unscaler, locked_mod and
// locked_mod_unscaled, random, input_toggle, converter, xfader, xy and
// resetter, the two smoothed-parameter pairs (modulation nodes), midi (1
// voice), the timer pair, midi_cc, voice_bang and file_analyser (with its
// audio-file slot) for one voice, then the clock nodes tempo_sync, transport
// and ppq as pairs of modulation nodes. The multi-parameter nodes, the
// forwarders, random, converter, xfader, voice_bang, midi_cc, resetter,
// input_toggle and file_analyser are cable nodes (xfader sends through a list
// of outputs); xy sends through a list of outputs, as the envelopes do. None
// has an editor inside the graph yet (the tempo and transport displays give
// no component).

#include "nodes/control/ClockNodes.h"
#include "nodes/control/Converter.h"
#include "nodes/control/Faders.h"
#include "nodes/control/FileAnalyser.h"
#include "nodes/control/MidiNodes.h"
#include "nodes/control/MultiParameter.h"
#include "nodes/control/SmoothedParameter.h"
#include "nodes/control/TimerNode.h"
#include "nodes/control/TriggerNodes.h"
#include "nodes/control/ValueForwarders.h"
#include "nodes/control/VoiceBang.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/graph/NodeCreation.h"

namespace nodalis::control
{

namespace
{
using holder = parameter::dynamic_base_holder;

template <typename T>
void registerMultiParameter (NodeFactory& f)
{
    f.registerPolyPair<multi_parameter<256, holder, T>, multi_parameter<1, holder, T>, InterpretedCableNode>();
}

template <int S>
void registerSmoothedParameter (NodeFactory& f)
{
    f.registerPolyPair<smoothed_parameter_pimpl<256, smoothers::dynamic<256>, S>,
                       smoothed_parameter_pimpl<1, smoothers::dynamic<1>, S>, InterpretedModNode>();
}
} // namespace

Factory::Factory (DspNetwork* network) : NodeFactory (network)
{
    using namespace multilogic;

    registerMultiParameter<bipolar> (*this);
    registerMultiParameter<blend> (*this);
    registerMultiParameter<intensity> (*this);
    registerMultiParameter<pma> (*this);
    registerMultiParameter<pma_unscaled> (*this);
    registerMultiParameter<minmax> (*this);
    registerMultiParameter<logic_op> (*this);
    registerMultiParameter<bang> (*this);
    registerMultiParameter<change> (*this);
    registerMultiParameter<delay_cable> (*this);
    registerNode<normaliser<holder>, InterpretedCableNode>();
    registerNode<unscaler<holder>, InterpretedCableNode>();
    registerNode<locked_mod<holder>, InterpretedCableNode>();
    registerNode<locked_mod_unscaled<holder>, InterpretedCableNode>();
    registerNode<random<holder>, InterpretedCableNode>();
    registerNode<input_toggle<holder>, InterpretedCableNode>();
    registerNode<converter<holder, conversion_logic::dynamic>, InterpretedCableNode>();
    registerNode<xfader<parameter::dynamic_list, faders::dynamic>, InterpretedCableNode>();
    registerNode<xy<parameter::dynamic_list>, InterpretedModNode>();
    registerNode<resetter<holder>, InterpretedCableNode>();
    registerSmoothedParameter<1> (*this);
    registerSmoothedParameter<0> (*this);
    registerNode<midi<midi_logic::dynamic>, InterpretedModNode>();
    registerPolyPair<timer<256, ostrin_timer>, timer<1, ostrin_timer>, InterpretedModNode>();
    registerNode<midi_cc<holder>, InterpretedCableNode>();
    registerNode<voice_bang<holder>, InterpretedCableNode>();
    registerNode<wrap::data<file_analyser<holder, file_analysers::dynamic>, data::dynamic::audiofile>, InterpretedCableNode>();
    registerPolyPair<tempo_sync<256>, tempo_sync<1>, InterpretedModNode>();
    registerPolyPair<transport<256>, transport<1>, InterpretedModNode>();
    registerPolyPair<ppq<256>, ppq<1>, InterpretedModNode>();
}

} // namespace nodalis::control
