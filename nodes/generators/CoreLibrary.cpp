// The registrations of the "core" library: the rows of the creation table
// (CoreNodeTable.h) whose types exist, in table order.

#include "nodes/generators/FilePlayer.h"
#include "nodes/generators/Granulator.h"
#include "nodes/generators/Oscillators.h"
#include "nodes/generators/RampNodes.h"
#include "nodes/generators/Recorder.h"
#include "nodes/generators/StretchPlayer.h"
#include "nodes/generators/UtilityNodes.h"
#include "nodes/generators/VantorModNodes.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/graph/InNodeDataEditor.h"
#include "nodes/graph/NodeCreation.h"

namespace nodalis
{
namespace core
{

Factory::Factory (DspNetwork* network) : NodeFactory (network)
{
    using OscillatorPoly = wrap::data<oscillator<256>, nodalis::data::dynamic::displaybuffer>;
    using OscillatorMono = wrap::data<oscillator<1>, nodalis::data::dynamic::displaybuffer>;

    registerNode<mono2stereo>();
    registerNode<fix_delay, InterpretedNode>();

    // The waveform display inside the node, on the display-buffer slot.
    using OscillatorEditor = nodalis::data::ui::pimpl::editorT<nodalis::data::dynamic::displaybuffer, vantor::SimpleRingBuffer,
                                                               vantor::OscillatorDisplayProvider::osc_display, 0>;

    registerPolyPair<OscillatorPoly, OscillatorMono, InterpretedNode, OscillatorEditor, true>();
    registerPolyPair<phasor<256>, phasor<1>, InterpretedNode>();
    registerPolyPair<phasor_fm<256>, phasor_fm<1>, InterpretedNode>();
    registerNode<fm, InterpretedNode>();

    using Granulator = wrap::data<granulator, nodalis::data::dynamic::audiofile>;
    using FilePlayerPoly = wrap::data<file_player<256>, nodalis::data::dynamic::audiofile>;
    using FilePlayerMono = wrap::data<file_player<1>, nodalis::data::dynamic::audiofile>;

    registerNode<Granulator, InterpretedNode, NoExtraComponent, true>();
    registerPolyPair<FilePlayerPoly, FilePlayerMono, InterpretedNode, NoExtraComponent, true>();

    // One 1-voice build, the same creation function in both lists.
    using StretchPlayer = wrap::data<stretch_player<1>, nodalis::data::dynamic::audiofile>;
    using Recorder = wrap::data<recorder, nodalis::data::dynamic::audiofile>;

    registerPolyPair<StretchPlayer, StretchPlayer, InterpretedNode, NoExtraComponent, true>();
    registerNode<Recorder, InterpretedNode, NoExtraComponent, true>();

    registerPolyPair<gain<256>, gain<1>, InterpretedNode>();
    registerPolyPair<smoother<256>, smoother<1>, InterpretedNode>();

    using Table = wrap::data<table, nodalis::data::dynamic::table>;
    using Peak = wrap::data<peak, nodalis::data::dynamic::displaybuffer>;
    using PeakUnscaled = wrap::data<peak_unscaled, nodalis::data::dynamic::displaybuffer>;

    registerNode<Table, InterpretedModNode, NoExtraComponent, true>();
    registerNode<Peak, InterpretedModNode, NoExtraComponent, true>();
    registerNode<PeakUnscaled, InterpretedModNode, NoExtraComponent, true>();

    using RampPoly = wrap::data<ramp<256>, nodalis::data::dynamic::displaybuffer>;
    using RampMono = wrap::data<ramp<1>, nodalis::data::dynamic::displaybuffer>;
    using ClockRampPoly = wrap::data<clock_ramp<256>, nodalis::data::dynamic::displaybuffer>;
    using ClockRampMono = wrap::data<clock_ramp<1>, nodalis::data::dynamic::displaybuffer>;

    registerPolyPair<RampPoly, RampMono, InterpretedModNode, NoExtraComponent, true>();
    registerPolyPair<ClockRampPoly, ClockRampMono, InterpretedModNode, NoExtraComponent, true>();

    using ExtraMod = wrap::data<extra_mod, nodalis::data::dynamic::displaybuffer>;
    using PitchMod = wrap::data<pitch_mod, nodalis::data::dynamic::displaybuffer>;
    using GlobalMod = wrap::data<global_mod, nodalis::data::dynamic::displaybuffer>;

    registerNode<ExtraMod, InterpretedModNode, NoExtraComponent, true>();
    registerNode<PitchMod, InterpretedModNode, NoExtraComponent, true>();
    registerNode<GlobalMod, InterpretedModNode, NoExtraComponent, true>();

    registerNode<faust, InterpretedNode>();
}

} // namespace core
} // namespace nodalis
