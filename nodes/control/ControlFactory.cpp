// The registrations of the "control" library, in the library's order: the
// multi-parameter nodes as pairs of a 256- and a 1-voice build, then for one
// voice the slider-pack and table nodes (pack_resizer, pack2_writer ...
// pack8_writer, sliderbank, cable_pack, cable_table, each with its data
// slot; all but sliderbank show their data's editor, sliderbank its pack
// over its output list), the value forwarders
// normaliser, unscaler, locked_mod and locked_mod_unscaled, random,
// input_toggle, converter, the clone nodes (clone_forward, clone_cable,
// clone_pack with its pack's editor), xfader, xy and resetter, the two
// smoothed-parameter pairs (modulation nodes), midi (1 voice), the timer
// pair, midi_cc, voice_bang and file_analyser (with its audio-file slot) for
// one voice, then the clock nodes tempo_sync, transport and ppq as pairs of
// modulation nodes. The multi-parameter nodes, the forwarders, random,
// converter, xfader, cable_pack, cable_table, the clone nodes, voice_bang,
// midi_cc, resetter, input_toggle and file_analyser are cable nodes (xfader
// sends through a list of outputs); xy and sliderbank send through a list
// of outputs, as the envelopes do. pack_resizer, the pack writers,
// cable_pack and clone_pack show their slider pack's editor, cable_table its
// table's; pma and pma_unscaled show the modulation gauge, tempo_sync the
// tempo display, transport and ppq the transport display
// (ControlEditors.h), resetter, input_toggle and xy their value editors
// (ValueNodeEditors.h, which also builds xfader's graph curves); bipolar,
// intensity, minmax, logic_op, xfader, midi and the smoothed parameters
// their editors of LogicEditors.h; blend, midi_cc, converter, file_analyser
// and sliderbank theirs of CableNodeEditors.h; bang, change, delay_cable,
// normaliser, unscaler, random, timer and voice_bang (one modulation output,
// no editor of their own) the plain drag handle of that output; the others
// have no editor inside the graph yet.

#include "nodes/control/ClockNodes.h"
#include "nodes/control/CloneNodes.h"
#include "nodes/control/editors/CableNodeEditors.h"
#include "nodes/control/editors/ControlEditors.h"
#include "nodes/control/Converter.h"
#include "nodes/control/editors/DupliEditor.h"
#include "nodes/control/Faders.h"
#include "nodes/control/FileAnalyser.h"
#include "nodes/control/editors/LogicEditors.h"
#include "nodes/control/MidiNodes.h"
#include "nodes/control/MultiParameter.h"
#include "nodes/control/SmoothedParameter.h"
#include "nodes/control/TimerNode.h"
#include "nodes/control/TriggerNodes.h"
#include "nodes/control/editors/ValueNodeEditors.h"
#include "nodes/control/ValueForwarders.h"
#include "nodes/control/VoiceBang.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/graph/editors/InNodeDataEditor.h"
#include "nodes/graph/ModulationSourceBaseComponent.h"
#include "ui/editors/SliderPack.h"
#include "ui/editors/TableEditor.h"
#include "nodes/graph/NodeCreation.h"

namespace nodalis::control
{

namespace
{
using holder = parameter::dynamic_base_holder;

template <typename T, typename Editor = NoExtraComponent>
void registerMultiParameter (NodeFactory& f)
{
    f.registerPolyPair<multi_parameter<256, holder, T>, multi_parameter<1, holder, T>, InterpretedCableNode, Editor>();
}

template <int S>
void registerSmoothedParameter (NodeFactory& f)
{
    f.registerPolyPair<smoothed_parameter_pimpl<256, smoothers::dynamic<256>, S>,
                       smoothed_parameter_pimpl<1, smoothers::dynamic<1>, S>, InterpretedModNode,
                       smoothers::dynamic_base::editor>();
}

// The data editors inside the nodes, on their slots.
using PackEditor = data::ui::pimpl::editorT<data::dynamic::sliderpack, vantor::SliderPackData, vantor::SliderPack, 0>;
using TableEditor = data::ui::pimpl::editorT<data::dynamic::table, vantor::Table, vantor::TableEditor, 0>;

template <int... N>
void registerPackWriters (NodeFactory& f, std::integer_sequence<int, N...>)
{
    (f.registerNode<wrap::data<pack_writer<N + 2>, data::dynamic::sliderpack>, InterpretedNode, PackEditor, true>(), ...);
}

// The slider-pack and table nodes.
void registerPackNodes (NodeFactory& f)
{
    f.registerNode<wrap::data<pack_resizer, data::dynamic::sliderpack>, InterpretedNode, PackEditor, true>();
    registerPackWriters (f, std::make_integer_sequence<int, 7>());
    f.registerNode<wrap::data<sliderbank<parameter::dynamic_list>, sliderbank_pack>, InterpretedModNode, sliderbank_editor>();
    f.registerNode<wrap::data<cable_pack<holder>, data::dynamic::sliderpack>, InterpretedCableNode, PackEditor, true>();
    f.registerNode<wrap::data<cable_table<holder>, data::dynamic::table>, InterpretedCableNode, TableEditor, true>();
}

// The clone nodes.
void registerCloneNodes (NodeFactory& f)
{
    using clone_holder = parameter::clone_holder;

    f.registerNode<clone_forward<clone_holder>, InterpretedCableNode>();
    f.registerNode<clone_cable<clone_holder, duplilogic::dynamic>, InterpretedCableNode, duplilogic::dynamic::editor>();
    f.registerNode<dynamic_dupli_pack, InterpretedCableNode, PackEditor, true>();
}
} // namespace

Factory::Factory (DspNetwork* network) : NodeFactory (network)
{
    using namespace multilogic;

    registerMultiParameter<bipolar, bipolar_editor> (*this);
    registerMultiParameter<blend, blend_editor> (*this);
    registerMultiParameter<intensity, intensity_editor> (*this);
    registerMultiParameter<pma, pma_editor<pma>> (*this);
    registerMultiParameter<pma_unscaled, pma_editor<pma_unscaled>> (*this);
    registerMultiParameter<minmax, minmax_editor> (*this);
    registerMultiParameter<logic_op, logic_op_editor> (*this);
    registerMultiParameter<bang, ModulationHandleEditor> (*this);
    registerMultiParameter<change, ModulationHandleEditor> (*this);
    registerMultiParameter<delay_cable, ModulationHandleEditor> (*this);
    registerPackNodes (*this);
    registerNode<normaliser<holder>, InterpretedCableNode, ModulationHandleEditor>();
    registerNode<unscaler<holder>, InterpretedCableNode, ModulationHandleEditor>();
    registerNode<locked_mod<holder>, InterpretedCableNode>();
    registerNode<locked_mod_unscaled<holder>, InterpretedCableNode>();
    registerNode<random<holder>, InterpretedCableNode, ModulationHandleEditor>();
    registerNode<input_toggle<holder>, InterpretedCableNode, input_toggle_editor>();
    registerNode<converter<holder, conversion_logic::dynamic>, InterpretedCableNode, conversion_logic::dynamic::editor>();
    registerCloneNodes (*this);
    registerNode<xfader<parameter::dynamic_list, faders::dynamic>, InterpretedCableNode, faders::dynamic::editor>();
    registerNode<xy<parameter::dynamic_list>, InterpretedModNode, xy_editor>();
    registerNode<resetter<holder>, InterpretedCableNode, resetter_editor>();
    registerSmoothedParameter<1> (*this);
    registerSmoothedParameter<0> (*this);
    registerNode<midi<midi_logic::dynamic>, InterpretedModNode, midi_logic::dynamic::editor>();
    registerPolyPair<timer<256, ostrin_timer>, timer<1, ostrin_timer>, InterpretedModNode, ModulationHandleEditor>();
    registerNode<midi_cc<holder>, InterpretedCableNode, midi_cc_editor>();
    registerNode<voice_bang<holder>, InterpretedCableNode, ModulationHandleEditor>();
    registerNode<wrap::data<file_analyser<holder, file_analysers::dynamic>, data::dynamic::audiofile>, InterpretedCableNode,
                 file_analysers::dynamic::editor>();
    registerPolyPair<tempo_sync<256>, tempo_sync<1>, InterpretedModNode, TempoDisplay>();
    registerPolyPair<transport<256>, transport<1>, InterpretedModNode, TransportDisplay>();
    registerPolyPair<ppq<256>, ppq<1>, InterpretedModNode, TransportDisplay>();
}

} // namespace nodalis::control
