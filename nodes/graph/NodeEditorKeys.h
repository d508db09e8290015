#pragma once

// The in-graph editors that the built-in node libraries install, one alias
// per editor kind whose component exists (each a data editor inside the
// node, nodes/graph/editors/InNodeDataEditor.h, on the node's data slot: register
// with EditorOnDataSlot = true):
//   AudioFileEditor       the audio-file players and the recorder
//   TableEditor0          the math table (no modulation handle)
//   SliderPackEditor0     the math slider-pack lookup
//   FftDisplayEditor, OscDisplayEditor, GonDisplayEditor
//                         the analyser displays
//   RingBufferEditor      the display buffer of the modulation nodes (the
//                         modulation plotter its property object makes; the
//                         drag handle below it comes with the graph editor)
// The core table's and the pack resizer's editors (with a modulation
// handle), the modulation-source displays are not built yet:
// their rows register NoExtraComponent, so the node shows no extra display.
// The send and receive editor (nodes/routing/DynamicCableEditor.h), the
// clone cable's (nodes/control/editors/DupliEditor.h), the smoother, intensity,
// bipolar, min/max, logic-operator, fader and MIDI-logic editors
// (nodes/control/editors/LogicEditors.h), the pma gauges and the clock displays (nodes/control/
// ControlEditors.h), the resetter, input toggle and xy editors
// (nodes/control/editors/ValueNodeEditors.h), the envelope displays and the
// voice-manager panel (nodes/envelope/EnvelopeEditors.h) and the global
// routing slot editors (nodes/routing/GlobalRoutingEditors.h) are installed by
// their registrations; the specs node makes its own component
// (nodes/analyse/SpecNodeComponent.h).
//
// Threads: the aliases' createExtraComponent on the message thread.

#include "nodes/analyse/AnalyserDisplays.h"
#include "nodes/graph/DynamicData.h"
#include "nodes/graph/editors/InNodeDataEditor.h"
#include "ui/editors/MultiChannelAudioBufferDisplay.h"
#include "ui/editors/SliderPack.h"
#include "ui/editors/TableEditor.h"

namespace nodalis::editors
{

template <class Slot, class Data, class Editor>
using inNode = data::ui::pimpl::editorT<Slot, Data, Editor, 0>;

using AudioFileEditor = inNode<data::dynamic::audiofile, vantor::MultiChannelAudioBuffer, vantor::XYZMultiChannelAudioBufferEditor>;
using TableEditor0 = inNode<data::dynamic::table, vantor::Table, vantor::TableEditor>;
using SliderPackEditor0 = inNode<data::dynamic::sliderpack, vantor::SliderPackData, vantor::SliderPack>;

using FftDisplayEditor = inNode<data::dynamic::displaybuffer, vantor::SimpleRingBuffer, analyse::ui::simple_fft_display>;
using OscDisplayEditor = inNode<data::dynamic::displaybuffer, vantor::SimpleRingBuffer, analyse::ui::simple_osc_display>;
using GonDisplayEditor = inNode<data::dynamic::displaybuffer, vantor::SimpleRingBuffer, analyse::ui::simple_gon_display>;
using RingBufferEditor = inNode<data::dynamic::displaybuffer, vantor::SimpleRingBuffer, vantor::RingBufferComponentBase>;

} // namespace nodalis::editors
