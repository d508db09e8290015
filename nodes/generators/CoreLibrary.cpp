// The registrations of the "core" library: the rows of the creation table
// (CoreNodeTable.h), in table order (the library's registration order).

#include "nodes/generators/FilePlayer.h"
#include "nodes/generators/Granulator.h"
#include "nodes/generators/Oscillators.h"
#include "nodes/generators/RampNodes.h"
#include "nodes/generators/Recorder.h"
#include "nodes/generators/StretchPlayer.h"
#include "nodes/generators/UtilityNodes.h"
#include "nodes/generators/VantorModNodes.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/graph/editors/InNodeDataEditor.h"
#include "nodes/graph/NodeCreation.h"
#include "nodes/graph/NodeEditorKeys.h"

namespace nodalis
{
namespace core
{

// Binds each node type that needs external data to its slot type through an alias, then registers
// all nodes in one run of calls. The calls follow the rows of coreNodeTable one for one, so a call
// added or moved here needs the same change in the table. Types wrapped in wrap::data pass true as
// the last template argument; types without a slot leave it at its default.
Factory::Factory (DspNetwork* network) : NodeFactory (network)
{
    namespace dyn = nodalis::data::dynamic;

    using Table = wrap::data<table, dyn::table>;
    using FilePlayerPoly = wrap::data<file_player<256>, dyn::audiofile>;
    using FilePlayerMono = wrap::data<file_player<1>, dyn::audiofile>;
    using StretchPlayer = wrap::data<stretch_player<1>, dyn::audiofile>;
    using Recorder = wrap::data<recorder, dyn::audiofile>;
    using ExtraMod = wrap::data<extra_mod, dyn::displaybuffer>;
    using PitchMod = wrap::data<pitch_mod, dyn::displaybuffer>;
    using GlobalMod = wrap::data<global_mod, dyn::displaybuffer>;
    using Peak = wrap::data<peak, dyn::displaybuffer>;
    using PeakUnscaled = wrap::data<peak_unscaled, dyn::displaybuffer>;
    using RampPoly = wrap::data<ramp<256>, dyn::displaybuffer>;
    using RampMono = wrap::data<ramp<1>, dyn::displaybuffer>;
    using ClockRampPoly = wrap::data<clock_ramp<256>, dyn::displaybuffer>;
    using ClockRampMono = wrap::data<clock_ramp<1>, dyn::displaybuffer>;
    using OscillatorPoly = wrap::data<oscillator<256>, dyn::displaybuffer>;
    using OscillatorMono = wrap::data<oscillator<1>, dyn::displaybuffer>;
    using Granulator = wrap::data<granulator, dyn::audiofile>;

    // The waveform display inside the node, on the display-buffer slot.
    using OscillatorEditor = nodalis::data::ui::pimpl::editorT<dyn::displaybuffer, vantor::SimpleRingBuffer,
                                                               vantor::OscillatorDisplayProvider::osc_display, 0>;
    using editors::AudioFileEditor;

    registerNode<fix_delay, InterpretedNode>();
    // A single registration although its row lists 256 voices: { 256, 0 } means one build, not a
    // polyphonic and mono pair.
    registerNode<fm, InterpretedNode>();

    // The table's editor has a modulation handle (not built yet).
    registerNode<Table, InterpretedModNode, NoExtraComponent, true>();
    // The 256-voice build comes first and the mono build second, as in the row's { 256, 1 }. NV
    // sizes the per-voice records and counters, so the mono build carries one of each.
    registerPolyPair<FilePlayerPoly, FilePlayerMono, InterpretedNode, AudioFileEditor, true>();

    // One 1-voice build, the same creation function in both lists.
    registerPolyPair<StretchPlayer, StretchPlayer, InterpretedNode, AudioFileEditor, true>();
    registerNode<Recorder, InterpretedNode, AudioFileEditor, true>();

    // No slot in the row, hence bare types without wrap::data or an editor.
    registerPolyPair<gain<256>, gain<1>, InterpretedNode>();
    registerPolyPair<smoother<256>, smoother<1>, InterpretedNode>();
    registerNode<faust, InterpretedNode>();

    // Template arguments are positional, so NoExtraComponent has to be spelled out to reach the
    // final true.
    registerNode<ExtraMod, InterpretedModNode, NoExtraComponent, true>();
    registerNode<PitchMod, InterpretedModNode, NoExtraComponent, true>();
    registerNode<GlobalMod, InterpretedModNode, NoExtraComponent, true>();

    using editors::RingBufferEditor;
    // Differs from peak_unscaled in its row's normalisedModulation, 1 here and 0 there.
    registerNode<Peak, InterpretedModNode, RingBufferEditor, true>();
    registerNode<PeakUnscaled, InterpretedModNode, RingBufferEditor, true>();
    registerPolyPair<RampPoly, RampMono, InterpretedModNode, RingBufferEditor, true>();
    registerPolyPair<ClockRampPoly, ClockRampMono, InterpretedModNode, RingBufferEditor, true>();

    // The one call that leaves the wrapper to registerNode's default.
    registerNode<mono2stereo>();
    // A display-buffer slot does not imply a modulation node: this row is Plain, so it takes
    // InterpretedNode, unlike the ramps.
    registerPolyPair<OscillatorPoly, OscillatorMono, InterpretedNode, OscillatorEditor, true>();
    registerPolyPair<phasor<256>, phasor<1>, InterpretedNode>();
    registerPolyPair<phasor_fm<256>, phasor_fm<1>, InterpretedNode>();
    // Has an audio-file slot like the players, but shows no AudioFileEditor.
    registerNode<Granulator, InterpretedNode, NoExtraComponent, true>();
}

} // namespace core
} // namespace nodalis
