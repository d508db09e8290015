// Every node id of the built-in libraries, created from a "FactoryPath" in a
// monophonic and in a polyphonic network of the real libraries: one row per
// id, in each library's registration order. A row whose node family has not
// been built yet says so in its "exists" column (and a comment); its id must
// then be missing from both lists, so that a family that lands flips the
// row instead of slipping in unchecked.

#include "frontend/events/VantorEventBuffer.h"
#include "nodes/convolution/ConvolutionNode.h"
#include "nodes/analyse/AnalyserNodes.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/containers/OversamplingContainers.h"
#include "nodes/control/ClockNodes.h"
#include "nodes/control/CloneNodes.h"
#include "nodes/control/PackNodes.h"
#include "nodes/control/Faders.h"
#include "nodes/control/MultiParameter.h"
#include "nodes/control/SmoothedParameter.h"
#include "nodes/control/TimerNode.h"
#include "nodes/control/ValueForwarders.h"
#include "nodes/dynamics/DynamicsNodes.h"
#include "nodes/fx/FxNodes.h"
#include "nodes/generators/FilePlayer.h"
#include "nodes/generators/Oscillators.h"
#include "nodes/generators/RampNodes.h"
#include "nodes/generators/Recorder.h"
#include "nodes/generators/StretchPlayer.h"
#include "nodes/generators/UtilityNodes.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/graph/IllegalPoly.h"
#include "nodes/graph/InterpretedNode.h"
#include "nodes/graph/NodeFactory.h"
#include "nodes/math/LookupNodes.h"
#include "nodes/math/MathOperators.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NodeContainer.h"
#include "nodes/routing/ChannelRouting.h"
#include "nodes/routing/DynamicCable.h"
#include "nodes/routing/EventDataNodes.h"
#include "tests/nodes/network/NetworkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
// The lists a row is registered in: mono only; a 256-voice and a 1-voice
// build; the same with the polyphonic item inside wrap::illegal_poly; one
// creation function in both lists.
enum class Lists { Mono, Pair, PairIp, Both };

// The wrapper node: the three interpreted kinds, a node class of its own,
// a container, or not checked here (the node's own tests check it).
enum class Kind { Node, Mod, Cable, Own, Container, Any };

using TypeCheck = bool (*) (NodeBase*);

// Tries the three interpreted wrapper classes in turn, because they are cast to separately and
// each one holds its own opaque node. The result points into the node, so it must not outlive it.
// Containers and node classes of their own give nullptr; is() and kindMatches() both read that as
// "no wrapped object", so a further wrapper class has to be added here as well.
const OpaqueNode* opaqueOf (NodeBase* n)
{
    // A null node falls through the three casts, since dynamic_cast of a null pointer gives null,
    // and ends at the final nullptr.
    if (auto* a = dynamic_cast<InterpretedNode*> (n))
        return &a->getOpaqueNode();

    if (auto* b = dynamic_cast<InterpretedModNode*> (n))
        return &b->getOpaqueNode();

    if (auto* c = dynamic_cast<InterpretedCableNode*> (n))
        return &c->getOpaqueNode();

    return nullptr;
}

// The node holds an object of type T (its opaque node's destroy entry is
// T's) or is a T.
template <typename T>
bool is (NodeBase* n)
{
    // The wrapped object's C++ type is gone once it sits in an opaque node, but its destroy entry
    // is an instance of a template on that type. Comparing the address therefore tells
    // core::gain<1> from core::gain<256>, which a cast of the wrapper node could not do.
    if (auto* o = opaqueOf (n))
        return o->destructFunc == &callbacks::destroy<T>;

    // Reached by nodes without an opaque object, such as OversampleNode<2> or analyse::SpecNode,
    // where the node itself is the type to look for.
    return dynamic_cast<T*> (n) != nullptr;
}

// One line of the table. The rows are filled by position, so a new field belongs at the end with a
// default value, or each row and the ROW_ macros must change with it. The texts are string
// literals, so the plain pointers stay valid for the whole run.
struct Row
{
    // Has to be an id that libraryFor() knows; with another one the creation test stops at its
    // first assertion for the row.
    const char* library;
    // Looked up literally in the library's lists, and also the part of the factory path behind the
    // dot.
    const char* id;
    // Decides which lists must hold the id, which of the two type checks applies, and which half
    // of the all-node preset the row belongs to.
    Lists lists;
    Kind kind;

    // The editor key (nullptr: none).
    const char* editor;

    // The exact description (nullptr: not checked here).
    const char* description;

    // With false, the creation test expects the id in neither list and a failed creation, while
    // the listing, preset and parameter tests leave the row out.
    bool exists;

    // The 1-voice and the 256-voice node type (null: not checked here; for
    // Mono and Both rows only the first).
    TypeCheck mono = nullptr;
    // Read only for Pair and PairIp rows in a polyphonic network. Mono and Both rows are checked
    // against the first type in either network.
    TypeCheck poly = nullptr;

    // Joins the two parts to the form a stored "FactoryPath" has: "core" and "gain" give
    // "core.gain".
    juce::String path() const { return juce::String (library) + "." + id; }
};

// The editor keys whose component exists; the others install a factory
// that gives no component.
// "pack1" is the slider-pack editor shown without its modulation handle
// until the graph editor's drag source exists.
const std::set<std::string> editorsWithComponent { "waveform", "audiofile", "table0", "pack0", "pack1", "fftdisplay", "oscdisplay", "gondisplay",
                                                   "ringbuffer", "reverb", "sampleandhold", "bitcrush", "phase_delay", "map", "updown",
                                                   "pma", "pma_unscaled", "tempo", "transport", "slot", "resetter",
                                                   "input_toggle", "xy", "ahdsr", "env_display", "voice_manager", "cable", "dupli",
                                                   "smoother", "bipolar", "intensity", "minmax", "logic_op", "xfader", "midi",
                                                   "blend", "sliderbank", "converter", "midi_cc", "file_analyser", "modsource" };

namespace dyn = nodalis::data::dynamic;
using holder = parameter::dynamic_base_holder;
// Fixes the output holder, so that a row names just the voice count and the logic class. The
// holder is part of the type, and is() compares whole types, so another holder would make the
// check fail.
template <int NV, typename L>
using multi = control::multi_parameter<NV, holder, L>;
template <typename Op, int NV>
using op = math::OpNode<Op, NV>;
namespace ops = math::Operations;
namespace ml = control::multilogic;
// What the library registers is the data wrapper around the node class. The row has to name the
// wrapper too: the destroy entry of display<core::peak> is a different function from that of
// core::peak.
template <typename T>
using display = wrap::data<T, dyn::displaybuffer>;
template <typename T>
using audio = wrap::data<T, dyn::audiofile>;
template <typename T>
using slider = wrap::data<T, dyn::sliderpack>;

// Short names that keep a table row on one line. M and P have a second use as the form argument of
// ROW_OP, where the letter itself is pasted into a macro name.
constexpr auto M = Lists::Mono;
constexpr auto P = Lists::Pair;
constexpr auto PI = Lists::PairIp;
constexpr auto B = Lists::Both;
constexpr auto N = Kind::Node;
constexpr auto Md = Kind::Mod;
constexpr auto C = Kind::Cable;
constexpr auto Own = Kind::Own;
constexpr auto Ct = Kind::Container;
constexpr auto A = Kind::Any;

// Picks the macro by the form letter: ROW_OP ("add", P, ...) becomes ROW_OP_P ("add", ...). An
// operand of ## is pasted as it is spelled, so the constant P is not looked at here; it appears
// only in the macro that results.
#define ROW_OP(id, form, description, Op) ROW_OP_##form (id, description, Op)
// An operator with a 1-voice and a 256-voice build. Op is the bare name inside math::Operations,
// so add gives the checks for op<ops::add, 1> and op<ops::add, 256>.
#define ROW_OP_P(id, description, Op) \
    Row { "math", id, P, N, nullptr, description, true, &is<op<ops::Op, 1>>, &is<op<ops::Op, 256>> }
// An operator registered for one voice. The second check stays null, which is enough because a
// Mono row is never tested as a 256-voice build.
#define ROW_OP_M(id, description, Op) Row { "math", id, M, N, nullptr, description, true, &is<op<ops::Op, 1>> }

// A control node made from a logic class: it has both builds and sits in the cable wrapper. L is
// the bare name inside control::multilogic, so bipolar gives multi<1, ml::bipolar> and multi<256,
// ml::bipolar>.
#define ROW_MULTI(id, editor, description, L) \
    Row { "control", id, P, C, editor, description, true, &is<multi<1, ml::L>>, &is<multi<256, ml::L>> }

// The table that the tests below walk. Within a library the order of the rows is itself checked:
// the listing test expects the network to give the ids in this order, so a new row goes where the
// library registers it. Only the math rows are exempt, as their listing is compared with a sorted
// list written out in that test.
const std::vector<Row>& rows()
{
    // Built at the first call and kept until the program ends, so references to rows stay valid
    // across tests.
    static const std::vector<Row> table {
        // container
        { "container", "chain", M, Ct, nullptr, "A container for serial processing of nodes", true },
        { "container", "split", M, Ct, nullptr, "Processes each node independently and sums up the output.", true },
        { "container", "multi", M, Ct, nullptr, "Process every channel with a different child node", true },
        { "container", "modchain", M, Ct, nullptr, "a serial chain optimized for modulation sources", true },
        { "container", "midichain", M, Ct, nullptr, "Sends MIDI events to child nodes", true },
        { "container", "frame1_block", M, Ct, nullptr, "Per sample processing for 1 audio channels", true, &is<SingleSampleBlock<1>> },
        { "container", "frame2_block", M, Ct, nullptr, "Per sample processing for 2 audio channels", true, &is<SingleSampleBlock<2>> },
        { "container", "framex_block", M, Ct, nullptr, "Enables per sample processing for the child nodes.", true },
        { "container", "oversample2x", M, Ct, nullptr, "Processes the child nodes with a higher samplerate", true, &is<OversampleNode<2>> },
        { "container", "oversample4x", M, Ct, nullptr, "Processes the child nodes with a higher samplerate", true, &is<OversampleNode<4>> },
        { "container", "oversample8x", M, Ct, nullptr, "Processes the child nodes with a higher samplerate", true, &is<OversampleNode<8>> },
        { "container", "oversample16x", M, Ct, nullptr, "Processes the child nodes with a higher samplerate", true, &is<OversampleNode<16>> },
        { "container", "oversample", M, Ct, nullptr, "Processes the child nodes with a higher samplerate", true, &is<OversampleNode<-1>> },
        { "container", "fix8_block", M, Ct, nullptr, nullptr, true },
        { "container", "fix16_block", M, Ct, nullptr, nullptr, true },
        { "container", "fix32_block", M, Ct, nullptr, nullptr, true },
        { "container", "fix64_block", M, Ct, nullptr, nullptr, true },
        { "container", "fix128_block", M, Ct, nullptr, nullptr, true },
        { "container", "fix256_block", M, Ct, nullptr, nullptr, true },
        { "container", "fix_blockx", M, Ct, nullptr, nullptr, true },
        { "container", "dynamic_blocksize", M, Ct, nullptr, nullptr, true },
        { "container", "offline", M, Ct, nullptr, nullptr, true },
        { "container", "repitch", M, Ct, nullptr, nullptr, true },
        { "container", "clone", M, Ct, nullptr, nullptr, true },
        { "container", "no_midi", M, Ct, nullptr, nullptr, true },
        { "container", "soft_bypass", M, Ct, nullptr, nullptr, true },
        { "container", "sidechain", M, Ct, nullptr, nullptr, true },
        { "container", "branch", M, Ct, nullptr, nullptr, true },

        // core
        { "core", "fix_delay", M, N, nullptr, "a non-interpolating delay line", true, &is<core::fix_delay> },
        { "core", "fm", M, N, nullptr, "A FM oscillator that uses the signal input as FM source", true, &is<core::fm> },
        { "core", "table", M, Md, "table1", "a (symmetrical) lookup table based waveshaper", true, &is<wrap::data<core::table, dyn::table>> },
        { "core", "file_player", P, N, "audiofile", "A simple file player with multiple playback modes", true,
          &is<audio<core::file_player<1>>>, &is<audio<core::file_player<256>>> },
        { "core", "stretch_player", B, N, "audiofile", "A buffer player with timestretching", true, &is<audio<core::stretch_player<1>>> },
        { "core", "recorder", M, N, "audiofile", "Record the signal input into a audio file slot", true, &is<audio<core::recorder>> },
        { "core", "gain", P, N, nullptr, "A gain module with decibel range and parameter smoothing", true, &is<core::gain<1>>, &is<core::gain<256>> },
        { "core", "smoother", P, N, nullptr, "Smoothes the input signal using a low pass filter", true, &is<core::smoother<1>>,
          &is<core::smoother<256>> },
        { "core", "faust", M, N, nullptr, "", true, &is<core::faust> },
        { "core", "extra_mod", M, Md, nullptr, "", true },
        { "core", "pitch_mod", M, Md, nullptr, "", true },
        { "core", "global_mod", M, Md, nullptr, "", true },
        { "core", "peak", M, Md, "ringbuffer", "", true, &is<display<core::peak>> },
        { "core", "peak_unscaled", M, Md, "ringbuffer", "", true, &is<display<core::peak_unscaled>> },
        { "core", "ramp", P, Md, "ringbuffer", "Creates a ramp signal that can be used as modulation source", true, &is<display<core::ramp<1>>>,
          &is<display<core::ramp<256>>> },
        { "core", "clock_ramp", P, Md, "ringbuffer", "Creates a ramp signal that is synced to the Vantor clock", true,
          &is<display<core::clock_ramp<1>>>, &is<display<core::clock_ramp<256>>> },
        { "core", "mono2stereo", M, N, nullptr, nullptr, true },
        { "core", "oscillator", P, N, "waveform", nullptr, true },
        { "core", "phasor", P, N, nullptr, nullptr, true },
        { "core", "phasor_fm", P, N, nullptr, nullptr, true },
        { "core", "granulator", M, N, nullptr, nullptr, true },

        // math, in registration order (its lists are sorted afterwards)
        ROW_OP ("add", P, "Adds a scalar value to the signal", add),
        ROW_OP ("fill1", M, "Fills the signal with a constant 1.0", fill1),
        ROW_OP ("tanh", P, "Applies the tanh function on the signal.", tanh),
        ROW_OP ("fmod", P, "Calculates the floating point modulo from the signal.", fmod),
        ROW_OP ("mul", P, "Multiplies the signal with a scalar value", mul),
        ROW_OP ("sub", P, "Subtracts a scalar value from the signal", sub),
        ROW_OP ("div", P, "Divides the signal by scalar value != 0.0", div),
        ROW_OP ("clip", P, "Truncates the signal range (on both ends) using the Value as limit", clip),
        ROW_OP ("clear", M, "Clears the signal (sets it to zero).", clear),
        ROW_OP ("sin", M, "Applies the sin function on the signal.", sin),
        ROW_OP ("pi", M, "Multiplies the signal with PI (3.13)", pi),
        ROW_OP ("sig2mod", M, "Converts a -1...1 signal to a 0...1 signal.", sig2mod),
        ROW_OP ("mod2sig", M, "Converts a 0...1 signal to a -1...1 signal.", mod2sig),
        ROW_OP ("rect", M, "Rectifies a normalised signal to 0 or 1", rect),
        ROW_OP ("mod_inv", M, "Inverts a modulation signal from 0-1 to 1-0", mod_inv),
        ROW_OP ("inv", M, "Inverts the phase of a signal", inv),
        ROW_OP ("abs", M, "Calculates the absolute signal (folds negative values).", abs),
        ROW_OP ("square", P, "Multiplies the signal with itself.", square),
        ROW_OP ("sqrt", P, "Applies the sqrt function on the signal.", sqrt),
        ROW_OP ("pow", P, "Calculates the pow function of the signal with the Value as exponent.", pow),
        ROW_OP ("intensity", P, "Applies the Vantor intensity formula to the input signal", intensity),
        { "math", "map", M, N, "map", "A math operator that maps a signal from one range to another", true, &is<math::map> },
        { "math", "table", M, N, "table0", "Processes the signal with the table as LUT function", true,
          &is<wrap::data<math::complex_data_lut<512>, dyn::table>> },
        { "math", "pack", M, N, "pack0", "Processes the signal with the slider pack as LUT function", true,
          &is<wrap::data<math::complex_data_lut<0>, dyn::sliderpack>> },
        { "math", "neural", P, Own, nullptr, nullptr, true },

        // envelope
        { "envelope", "simple_ar", P, Md, "env_display", nullptr, true },
        { "envelope", "ahdsr", P, Md, "ahdsr", nullptr, true },
        { "envelope", "voice_manager", M, N, "voice_manager", nullptr, true },
        { "envelope", "silent_killer", P, N, "voice_manager", nullptr, true },

        // routing
        { "routing", "matrix", M, N, nullptr, "A dynamic routing matrix for any arbitrary channel routing", true, &is<routing::dynamic_matrix> },
        { "routing", "send", M, N, "cable", "", true, &is<routing::send<cable::dynamic>> },
        { "routing", "receive", M, N, "cable", "A signal target for a send node with adjustable feedback", true,
          &is<routing::receive<cable::dynamic>> },
        { "routing", "ms_encode", M, N, nullptr, "A MS encoder (`L-R -> M-S`)", true, &is<routing::ms_encode> },
        { "routing", "ms_decode", M, N, nullptr, "A MS decoder (`M-S -> L-R`)", true, &is<routing::ms_decode> },
        { "routing", "public_mod", M, N, nullptr, "Creates a modulation signal slot in the compiled node / nested network", true,
          &is<routing::public_mod> },
        { "routing", "selector", P, N, nullptr, "A dynamic router of the first channel (pair)", true, &is<routing::selector<1>>,
          &is<routing::selector<256>> },
        { "routing", "global_send", M, Own, "slot", nullptr, true },
        { "routing", "global_receive", P, Own, "slot", nullptr, true },
        { "routing", "global_cable", M, Own, "slot", nullptr, true },
        { "routing", "local_cable", M, C, nullptr, nullptr, true },
        { "routing", "local_cable_unscaled", M, C, nullptr, nullptr, true },
        { "routing", "event_data_reader", P, Md, "modsource", "reads data that was written to the event ID storage of the global routing manager",
          true, &is<routing::event_data_reader<1, routing::ProcessingCheck>>, &is<routing::event_data_reader<256, routing::ProcessingCheck>> },
        { "routing", "event_data_writer", P, N, nullptr, "writes data to the event ID storage of the global routing manager", true,
          &is<routing::event_data_writer<1, routing::ProcessingCheck>>, &is<routing::event_data_writer<256, routing::ProcessingCheck>> },

        // analyse
        { "analyse", "fft", M, N, "fftdisplay", "A FFT analyser", true, &is<display<analyse::analyse_base<analyse::Helpers::FFT>>> },
        { "analyse", "oscilloscope", M, N, "oscdisplay", "an oscilloscope with optional MIDI input sync", true,
          &is<display<analyse::analyse_base<analyse::Helpers::Oscilloscope>>> },
        { "analyse", "goniometer", M, N, "gondisplay", "A goniometer (stereo correlation display).", true,
          &is<display<analyse::analyse_base<analyse::Helpers::GonioMeter>>> },
        { "analyse", "specs", B, Own, nullptr, nullptr, true, &is<analyse::SpecNode> },

        // fx
        { "fx", "reverb", PI, N, "reverb", "The default JUCE reverb implementation", true, &is<fx::reverb>, &is<wrap::illegal_poly<fx::reverb>> },
        { "fx", "sampleandhold", P, N, "sampleandhold", "A sample and hold effect node", true, &is<fx::sampleandhold<1>>,
          &is<fx::sampleandhold<256>> },
        { "fx", "bitcrush", P, N, "bitcrush", "A bitcrusher effect node", true, &is<fx::bitcrush<1>>, &is<fx::bitcrush<256>> },
        { "fx", "haas", P, N, nullptr, "A Haas effect (simulate stereo position using delay)", true, &is<fx::haas<1>>, &is<fx::haas<256>> },
        { "fx", "phase_delay", P, N, "phase_delay", "A phase delay for comb filtering", true, &is<fx::phase_delay<1>>,
          &is<fx::phase_delay<256>> },

        // control
        ROW_MULTI ("bipolar", "bipolar", "Creates a bipolar mod signal from a 0...1 range", bipolar),
        ROW_MULTI ("blend", "blend", "Blends the two input values based on the Alpha parameter.", blend),
        ROW_MULTI ("intensity", "intensity", "applies the Vantor modulation intensity to the value", intensity),
        ROW_MULTI ("pma", "pma", "Scales and offsets a modulation signal", pma),
        ROW_MULTI ("pma_unscaled", "pma_unscaled", "multiplies and adds an offset to an unscaled modulation signal", pma_unscaled),
        ROW_MULTI ("minmax", "minmax", "Scales the input value to a modifyable range", minmax),
        ROW_MULTI ("logic_op", "logic_op", "Combines the (binary) input signals using a logic operator", logic_op),
        ROW_MULTI ("bang", "modsource", "send the value when the bang input changes", bang),
        ROW_MULTI ("change", "modsource", "Filters out repetitions of the same value", change),
        ROW_MULTI ("delay_cable", "modsource", "Delays the message by a given amount", delay_cable),
        // A plain node: it sends nothing, so it has no output holder for
        // a cable wrapper.
        { "control", "pack_resizer", M, N, "pack1", "Dynamically resizes a slider pack", true, &is<slider<control::pack_resizer>> },
        { "control", "pack2_writer", M, N, "pack0", "Writes the values from the parameter sliders into a slider pack", true,
          &is<slider<control::pack_writer<2>>> },
        { "control", "pack3_writer", M, N, "pack0", "Writes the values from the parameter sliders into a slider pack", true,
          &is<slider<control::pack_writer<3>>> },
        { "control", "pack4_writer", M, N, "pack0", "Writes the values from the parameter sliders into a slider pack", true,
          &is<slider<control::pack_writer<4>>> },
        { "control", "pack5_writer", M, N, "pack0", "Writes the values from the parameter sliders into a slider pack", true,
          &is<slider<control::pack_writer<5>>> },
        { "control", "pack6_writer", M, N, "pack0", "Writes the values from the parameter sliders into a slider pack", true,
          &is<slider<control::pack_writer<6>>> },
        { "control", "pack7_writer", M, N, "pack0", "Writes the values from the parameter sliders into a slider pack", true,
          &is<slider<control::pack_writer<7>>> },
        { "control", "pack8_writer", M, N, "pack0", "Writes the values from the parameter sliders into a slider pack", true,
          &is<slider<control::pack_writer<8>>> },
        { "control", "sliderbank", M, Md, "sliderbank", "Scale a value with a slider pack and send it to multiple targets", true,
          &is<wrap::data<control::sliderbank<parameter::dynamic_list>, control::sliderbank_pack>> },
        { "control", "cable_pack", M, C, "pack0", "Uses a slider pack to modify a modulation signal", true, &is<slider<control::cable_pack<holder>>> },
        { "control", "cable_table", M, C, "table0", "Modify a modulation signal using a lookup table", true,
          &is<wrap::data<control::cable_table<holder>, dyn::table>> },
        { "control", "normaliser", M, C, "modsource", "normalises the input value", true, &is<control::normaliser<holder>> },
        { "control", "unscaler", M, C, "modsource", "forwards the raw parameter value", true, &is<control::unscaler<holder>> },
        { "control", "locked_mod", M, C, nullptr, "Adds a scaled modulation dragger to its immediate locked node container parent", true,
          &is<control::locked_mod<holder>> },
        { "control", "locked_mod_unscaled", M, C, nullptr, "Adds a unscaled modulation dragger to its immediate locked node container parent",
          true, &is<control::locked_mod_unscaled<holder>> },
        { "control", "random", M, C, "modsource", nullptr, true },
        { "control", "input_toggle", M, C, "input_toggle", nullptr, true },
        { "control", "converter", M, C, "converter", nullptr, true },
        { "control", "clone_forward", M, C, nullptr, "forwards the unscaled input parameter to all clones", true,
          &is<control::clone_forward<parameter::clone_holder>> },
        { "control", "clone_cable", M, C, "dupli", "Send different values to cloned nodes", true,
          &is<control::clone_cable<parameter::clone_holder, duplilogic::dynamic>> },
        { "control", "clone_pack", M, C, "pack0", "control cloned parameters with a slider pack", true, &is<control::dynamic_dupli_pack> },
        { "control", "xfader", M, C, "xfader", "Apply a crossfade to multiple outputs", true,
          &is<control::xfader<parameter::dynamic_list, faders::dynamic>> },
        { "control", "xy", M, Md, "xy", nullptr, true },
        { "control", "resetter", M, C, "resetter", nullptr, true },
        { "control", "smoothed_parameter", P, Md, "smoother", "Smoothes an incoming modulation signal", true,
          &is<control::smoothed_parameter_pimpl<1, smoothers::dynamic<1>, 1>>, &is<control::smoothed_parameter_pimpl<256, smoothers::dynamic<256>, 1>> },
        { "control", "smoothed_parameter_unscaled", P, Md, "smoother", "Smoothes an incoming modulation signal", true,
          &is<control::smoothed_parameter_pimpl<1, smoothers::dynamic<1>, 0>>, &is<control::smoothed_parameter_pimpl<256, smoothers::dynamic<256>, 0>> },
        { "control", "midi", M, Md, "midi", nullptr, true },
        { "control", "timer", P, Md, "modsource", "Create a periodic modulation signal if active", true, &is<control::timer<1, control::ostrin_timer>>,
          &is<control::timer<256, control::ostrin_timer>> },
        { "control", "midi_cc", M, C, "midi_cc", nullptr, true },
        { "control", "voice_bang", M, C, "modsource", nullptr, true },
        { "control", "file_analyser", M, C, "file_analyser", nullptr, true },
        { "control", "tempo_sync", P, Md, "tempo", "Sends the tempo duration as modulation signal", true, &is<control::tempo_sync<1>>,
          &is<control::tempo_sync<256>> },
        { "control", "transport", P, Md, "transport", "Sends a modulation signal when the transport state changes", true,
          &is<control::transport<1>>, &is<control::transport<256>> },
        { "control", "ppq", P, Md, "transport", "Sends a modulation signal with the playback position in quarters when the clock starts.", true,
          &is<control::ppq<1>>, &is<control::ppq<256>> },

        // dynamics
        { "dynamics", "gate", PI, Md, "ringbuffer", "A gate effect with the ducking amount as modulation signal", true,
          &is<display<dynamics::dynamics_wrapper<dynamics::kit::SimpleGate>>>,
          &is<wrap::illegal_poly<display<dynamics::dynamics_wrapper<dynamics::kit::SimpleGate>>>> },
        { "dynamics", "comp", PI, Md, "ringbuffer", "A compressor with the ducking amount as modulation signal", true,
          &is<display<dynamics::dynamics_wrapper<dynamics::kit::SimpleComp>>>,
          &is<wrap::illegal_poly<display<dynamics::dynamics_wrapper<dynamics::kit::SimpleComp>>>> },
        { "dynamics", "limiter", PI, Md, "ringbuffer", "A limiter with the ducking amount as modulation signal", true,
          &is<display<dynamics::dynamics_wrapper<dynamics::kit::SimpleLimit>>>,
          &is<wrap::illegal_poly<display<dynamics::dynamics_wrapper<dynamics::kit::SimpleLimit>>>> },
        { "dynamics", "updown_comp", PI, Md, "updown", "A compressor with adjustable knee, RMS detection and upwards compression", true,
          &is<display<dynamics::updown_comp>>, &is<wrap::illegal_poly<display<dynamics::updown_comp>>> },
        { "dynamics", "envelope_follower", P, Md, "ringbuffer", "", true, &is<display<dynamics::envelope_follower<1>>>,
          &is<display<dynamics::envelope_follower<256>>> },

        // filters
        { "filters", "one_pole", P, N, nullptr, nullptr, true },
        { "filters", "svf", P, N, nullptr, nullptr, true },
        { "filters", "svf_eq", P, N, nullptr, nullptr, true },
        { "filters", "biquad", P, N, nullptr, nullptr, true },
        { "filters", "ladder", P, N, nullptr, nullptr, true },
        { "filters", "ring_mod", P, N, nullptr, nullptr, true },
        { "filters", "moog", P, N, nullptr, nullptr, true },
        { "filters", "allpass", P, N, nullptr, nullptr, true },
        { "filters", "linkwitzriley", P, N, nullptr, nullptr, true },
        { "filters", "convolution", M, N, "audiofile", "A convolution reverb node", true, &is<audio<filters::convolution>> },

        // jdsp
        { "jdsp", "jchorus", PI, N, nullptr, nullptr, true },
        { "jdsp", "jlinkwitzriley", M, N, nullptr, nullptr, true },
        { "jdsp", "jdelay", P, N, nullptr, nullptr, true },
        { "jdsp", "jdelay_thiran", P, N, nullptr, nullptr, true },
        { "jdsp", "jdelay_cubic", P, N, nullptr, nullptr, true },
        { "jdsp", "jcompressor", PI, Md, nullptr, nullptr, true },
        { "jdsp", "jpanner", P, N, nullptr, nullptr, true },
    };

    return table;
}

#undef ROW_OP
#undef ROW_OP_P
#undef ROW_OP_M
#undef ROW_MULTI

// Used twice by the listing test: as the exact answer expected of getLibraryIds(), and as the
// order in which the rows of the table are strung together. A new library needs its place here and
// a line in libraryFor().
const juce::StringArray libraryOrder { "container", "core", "math", "envelope", "routing", "analyse",
                                       "fx", "control", "dynamics", "filters", "jdsp" };

// A network of the built-in libraries only (no test libraries).
struct LibraryRig
{
    // The network starts with an empty chain "net" as its root. The flag decides which build of a
    // two-build node create() gives.
    explicit LibraryRig (bool polyphonic)
        : network (new DspNetwork (&owner, networkTree ("net", node ("net", "container.chain")), polyphonic))
    {
    }

    // Builds a node from a tree holding just an id and a factory path, which is the way a stored
    // network names its nodes. Gives nullptr when the path cannot be resolved; the creation test
    // relies on that for rows that do not exist. The caller does not delete the result.
    NodeBase* create (const juce::String& path, const juce::String& id)
    {
        // Passes the network's own mode on, so that a rig made polyphonic asks for the 256-voice
        // build.
        return network->createFromValueTree (network->isPolyphonic(), node (id, path), true);
    }

    // Declared before the network, which is given its address. Members are built in this order and
    // destroyed in reverse, so the owner is there for the network's whole life in the rig.
    TestOwner owner;
    DspNetwork::Ptr network;
};

// Builds a library's factory on its own, so that a test can read its mono and poly lists directly
// and not just through the network. The caller owns the factory.
std::unique_ptr<NodeFactory> libraryFor (const juce::String& id, DspNetwork* n)
{
    if (id == "container") return std::make_unique<NodeContainerFactory> (n);
    if (id == "core") return std::make_unique<core::Factory> (n);
    if (id == "math") return std::make_unique<math::Factory> (n);
    if (id == "envelope") return std::make_unique<envelope::Factory> (n);
    if (id == "routing") return std::make_unique<routing::Factory> (n);
    if (id == "analyse") return std::make_unique<analyse::Factory> (n);
    if (id == "fx") return std::make_unique<fx::Factory> (n);
    if (id == "control") return std::make_unique<control::Factory> (n);
    if (id == "dynamics") return std::make_unique<dynamics::Factory> (n);
    if (id == "filters") return std::make_unique<filters::Factory> (n);
    if (id == "jdsp") return std::make_unique<jdsp::Factory> (n);
    // An unknown id gives an empty pointer, which the creation test turns into a failure naming
    // the row.
    return nullptr;
}

// Finds the first entry with this id and gives nullptr when there is none. The result points into
// the list and is good only as long as the list is neither changed nor destroyed. A second entry
// with the same id goes unnoticed here.
const NodeFactory::Item* itemIn (const NodeFactory::ItemList& list, const char* id)
{
    for (const auto& item : list)
        if (item.id.toString() == id)
            return &item;

    return nullptr;
}

using CreateFunction = NodeBase* (*) (DspNetwork*, juce::ValueTree);

// Takes the plain creation function out of an item's callback so that two items can be compared;
// std::function objects cannot be compared with each other.
CreateFunction functionOf (const NodeFactory::Item& item)
{
    // target() gives a pointer only when the stored callable has exactly the type asked for. A
    // lambda or another functor yields null, so a caller has to rule out null before it takes two
    // equal results as one function.
    auto* f = item.cb.target<CreateFunction>();
    return f != nullptr ? *f : nullptr;
}

// Checks a row's wrapper column against the node's run-time class.
bool kindMatches (Kind k, NodeBase* n)
{
    switch (k)
    {
        case Kind::Node: return dynamic_cast<InterpretedNode*> (n) != nullptr;
        case Kind::Mod: return dynamic_cast<InterpretedModNode*> (n) != nullptr;
        case Kind::Cable: return dynamic_cast<InterpretedCableNode*> (n) != nullptr;
        // A class of its own is recognised by exclusion: neither one of the three interpreted
        // wrappers nor a container. The exact class is checked by the row's type check where it
        // has one.
        case Kind::Own: return opaqueOf (n) == nullptr && dynamic_cast<NodeContainer*> (n) == nullptr;
        case Kind::Container: return dynamic_cast<NodeContainer*> (n) != nullptr;
        case Kind::Any: return true;
    }

    // The switch handles every value of the enum, so this is reached only with a value outside it.
    return false;
}

// Whether the node's editor factory gives a component (which is deleted).
bool showsEditor (NodeBase* n)
{
    // The editor component comes from WrapperNode. A node that is none counts as showing no
    // editor, which is not an error.
    auto* w = dynamic_cast<WrapperNode*> (n);

    if (w == nullptr)
        return false;

    // Takes ownership at once, so the component is gone when the function returns and the node
    // outlives its editor.
    std::unique_ptr<juce::Component> c (w->createExtraComponent());
    return c != nullptr;
}

// What preparing the node alone records for it (the node's error text, or
// the code of the error it throws).
juce::String errorAfterPrepare (DspNetwork& network, NodeBase* n)
{
    // A refusal can arrive in two ways: as a thrown Error, or as an entry in the network's error
    // list with prepare() returning normally. Both are turned into text here so that the caller
    // can compare one string.
    try
    {
        // The node is prepared directly and not through the network, so errors of other nodes in
        // the rig do not get in the way. The values are the ones the tests below prepare with:
        // 44.1 kHz, 512 samples, two channels.
        n->prepare ({ 44100.0, 512, 2, &network.getVoiceHandler() });
    }
    catch (const Error& e)
    {
        // Gives for example "error 15", a form the caller compares literally.
        return "error " + juce::String (e.code);
    }

    // Reached when nothing was thrown; the text is looked up for this node alone.
    return network.getErrorList().getErrorMessageForNode (n);
}
} // namespace

//==============================================================================
TEST (NodeRegistrationTable, EveryRowIsCreatedInBothNetworksWithItsListsTypeWrapperEditorAndDescription)
{
    // Each network kind gets one rig, and the nodes of the whole table are created in it one after
    // another. An ASSERT that fails ends the whole test, so later rows are then not looked at; the
    // EXPECT lines let the walk go on.
    for (const bool polyphonic : { false, true })
    {
        LibraryRig rig (polyphonic);
        // One factory per library, built when its first row comes up and reused for the following
        // rows. Declared after the rig, so the factories are destroyed before the network they
        // were given.
        std::map<juce::String, std::unique_ptr<NodeFactory>> libraries;
        // Numbers the nodes "n0", "n1" and so on, so that the ids in the shared network stay
        // distinct.
        int index = 0;

        for (const auto& row : rows())
        {
            // Puts the row and the network kind into each failure message below, which would
            // otherwise show only the loop's source position.
            SCOPED_TRACE (row.path() + (polyphonic ? " (polyphonic network)" : " (monophonic network)"));

            // Indexing the map inserts an empty pointer for a new library. Taking it by reference
            // lets the line below fill that very slot.
            auto& library = libraries[row.library];

            if (library == nullptr)
                library = libraryFor (row.library, rig.network.get());

            ASSERT_NE (library, nullptr);

            const auto* monoItem = itemIn (library->monoNodes, row.id);
            const auto* polyItem = itemIn (library->polyNodes, row.id);
            // Created before the exists column is looked at, because a row marked as missing must
            // also fail to be created.
            auto* n = rig.create (row.path(), "n" + juce::String (index++));

            if (! row.exists)
            {
                // A family still to come: not registered, not creatable.
                EXPECT_EQ (monoItem, nullptr);
                EXPECT_EQ (polyItem, nullptr);
                EXPECT_EQ (n, nullptr);
                continue;
            }

            // Ids with a polyphonic build are required in the mono list too. Has to be an ASSERT:
            // the item and the node are dereferenced further down.
            ASSERT_NE (monoItem, nullptr) << "the row exists but its id is not in the mono list";
            ASSERT_NE (n, nullptr);
            // Works in both directions: a Mono row that turns up in the poly list fails just like
            // a Pair row that is missing from it.
            EXPECT_EQ (polyItem != nullptr, row.lists != Lists::Mono);

            if (row.lists == Lists::Both && polyItem != nullptr)
            {
                // Without this check two callbacks that are not plain functions would both give
                // null and pass the comparison below as equal.
                EXPECT_NE (functionOf (*monoItem), nullptr);
                EXPECT_EQ (functionOf (*monoItem), functionOf (*polyItem)) << "one creation function in both lists";
            }

            // The wrapper column holds for both networks: the row has one value, whichever build
            // was created.
            EXPECT_TRUE (kindMatches (row.kind, n));

            // True when the node must be the 256-voice type. In a polyphonic network core.gain
            // (Pair) must be core::gain<256>, while core.stretch_player (Both) and core.fix_delay
            // (Mono) are still checked against their first type.
            const bool polyBuild = polyphonic && (row.lists == Lists::Pair || row.lists == Lists::PairIp);

            if (row.lists == Lists::PairIp && polyphonic)
            {
                // The illegal_poly wrapper replaces the description, so the text of the row is
                // compared for these rows in the monophonic network alone.
                EXPECT_EQ (n->getNodeDescription(), "(not available in a poly network)");
                const auto error = errorAfterPrepare (*rig.network, n);
                // Accepts either way of refusing, the thrown code or the recorded message. The
                // message is compared by its ending because other text can stand in front of it.
                EXPECT_TRUE (error == "error 15" || error.endsWith ("Can't use this node in a polyphonic network")) << error;
            }
            else if (row.description != nullptr)
            {
                // An empty description in a row is a real expectation, unlike nullptr: core.peak
                // must have no text at all.
                EXPECT_EQ (n->getNodeDescription(), juce::String (row.description));
            }

            // The envelope follower's 256-voice build keeps the monophonic
            // flag (one record per voice, no voice count of its own).
            if (row.lists == Lists::Pair && row.path() != "dynamics.envelope_follower")
            {
                // A cable node never reports itself polyphonic; its object does.
                const auto* o = opaqueOf (n);
                // Asks the opaque node where there is one and the node itself otherwise. The
                // expected value is polyBuild and not the network's mode, so the 1-voice build
                // must say that it is monophonic.
                EXPECT_EQ (o != nullptr ? o->isPolyphonic() : n->isPolyphonic(), polyBuild) << "the 256-voice build only in a polyphonic network";
            }

            // The two branches leave out rows without a type check for the build at hand, such as
            // core.oscillator, whose type is not named in the table.
            if (polyBuild && row.poly != nullptr)
            {
                EXPECT_TRUE (row.poly (n)) << "not the 256-voice type of the row";
            }
            else if (! polyBuild && row.mono != nullptr)
            {
                EXPECT_TRUE (row.mono (n)) << "not the 1-voice type of the row";
            }

            // Having a key is not enough. core.table has the key "table1", which is not in the
            // set, so no component is expected there, while math.table with "table0" must show
            // one.
            const bool editorExpected = row.editor != nullptr && editorsWithComponent.count (row.editor) > 0;
            EXPECT_EQ (showsEditor (n), editorExpected) << "editor key " << (row.editor != nullptr ? row.editor : "none");
        }
    }
}

// Names plain nodes outright, independent of the editor column. The creation test works out its
// expectation from the table and the set of keys; here a wrong entry in either cannot hide an
// editor that appeared.
TEST (NodeRegistrationTable, ShowsNoEditorWhereTheTypeHasNone)
{
    LibraryRig rig (false);

    for (const auto* path : { "core.gain", "core.smoother", "math.add", "math.tanh", "math.abs", "routing.matrix",
                              "routing.ms_encode", "routing.ms_decode", "routing.public_mod", "routing.selector",
                              "routing.event_data_writer", "core.fix_delay", "core.fm", "core.faust" })
    {
        auto* n = rig.create (path, "x");
        ASSERT_NE (n, nullptr) << path;
        EXPECT_FALSE (showsEditor (n)) << path;
    }
}

// An id is unique only within its library. The test makes sure that the library part of the path
// takes part in the lookup, so that neither "table" nor "intensity" resolves to the other
// library's node.
TEST (NodeRegistrationTable, OneIdInTwoLibrariesBuildsTwoTypes)
{
    for (const bool polyphonic : { false, true })
    {
        LibraryRig rig (polyphonic);
        auto* mathTable = rig.create ("math.table", "a");
        auto* coreTable = rig.create ("core.table", "b");
        auto* mathIntensity = rig.create ("math.intensity", "c");
        auto* controlIntensity = rig.create ("control.intensity", "d");
        // All four in one assertion, because each pointer is used below.
        ASSERT_TRUE (mathTable != nullptr && coreTable != nullptr && mathIntensity != nullptr && controlIntensity != nullptr);

        // The wrappers already differ: the math table processes a signal, the core one sends a
        // modulation value as well.
        EXPECT_TRUE (dynamic_cast<InterpretedNode*> (mathTable) != nullptr && dynamic_cast<InterpretedModNode*> (coreTable) != nullptr);
        // Different destroy entries mean different wrapped types, by the same comparison that is()
        // makes.
        EXPECT_NE (opaqueOf (mathTable)->destructFunc, opaqueOf (coreTable)->destructFunc);
        EXPECT_TRUE (dynamic_cast<InterpretedNode*> (mathIntensity) != nullptr);
        EXPECT_TRUE (dynamic_cast<InterpretedCableNode*> (controlIntensity) != nullptr);
        // The wording differs too, so a description taken from the wrong library would show up
        // here.
        EXPECT_NE (mathIntensity->getNodeDescription(), controlIntensity->getNodeDescription());
    }
}

TEST (NodeRegistrationTable, ListsFollowTheLibraryOrderAndEachLibrarysRegistrationOrder)
{
    // The math lists, sorted by id in natural order: "mod_inv" before
    // "mod2sig", "sqrt" before "square".
    const juce::StringArray mathMono { "abs", "add", "clear", "clip", "div", "fill1", "fmod", "intensity", "inv", "map", "mod_inv",
                                       "mod2sig", "mul", "neural", "pack", "pi", "pow", "rect", "sig2mod", "sin", "sqrt", "square",
                                       "sub", "table", "tanh" };
    // The twelve math rows with a 256-voice build: the eleven ROW_OP lines of form P and "neural".
    // A math row that changes its form has to move in or out of this list.
    const juce::StringArray mathPoly { "add", "clip", "div", "fmod", "intensity", "mul", "neural", "pow", "sqrt", "square", "sub", "tanh" };

    for (const bool polyphonic : { false, true })
    {
        SCOPED_TRACE (polyphonic ? "polyphonic" : "monophonic");
        LibraryRig rig (polyphonic);

        // Compares the order as well as the names, since a StringArray is equal only when its
        // entries match one by one.
        EXPECT_EQ (rig.network->getLibraryIds(), libraryOrder) << "a plain network has no project library";

        // The complete listing, put together from libraryOrder and the table. It does not depend
        // on the network kind: a polyphonic network must list the mono-only ids as well.
        juce::StringArray expected;

        for (const auto& library : libraryOrder)
        {
            // The math rows stand in registration order in the table but are listed sorted, so
            // they come from the array above.
            if (library == "math")
            {
                for (const auto& id : mathMono)
                    expected.add ("math." + id);

                continue;
            }

            // Keeps the table's order within the library, which makes the comparison below a check
            // of the registration order too.
            for (const auto& row : rows())
                if (row.exists && library == row.library)
                    expected.add (row.path());
        }

        // One exact comparison covers a missing id, an additional one, a doubled one and a wrong
        // position.
        EXPECT_EQ (rig.network->getListOfAllAvailableModuleIds(), expected);

        // A factory of its own, because the network's listing says nothing about which ids have a
        // polyphonic build.
        math::Factory maths (rig.network.get());
        juce::StringArray poly;

        for (const auto& item : maths.polyNodes)
            poly.add (item.id.toString());

        // Compared in sorted order as well, so the poly list has to be sorted separately from the
        // mono list.
        EXPECT_EQ (poly, mathPoly);

        // Every existing math row sits in the sorted list.
        for (const auto& row : rows())
            if (juce::String (row.library) == "math")
                EXPECT_TRUE (mathMono.contains (row.id)) << row.id;
    }
}

// The "IsPublicMod" mark belongs to the node type and not to a node: it has to be there as soon as
// the library is built, before a public_mod node is created.
TEST (NodeRegistrationTable, TheRoutingLibraryRecordsPublicModWhenItIsBuilt)
{
    // A registry of its own (no network holds one here).
    NodeTypeRegistry::Holder registry;
    // Checked first, so that the expectation further down shows the effect of building the library
    // and not something already recorded.
    EXPECT_FALSE (NodeTypeRegistry::hasProperty ("public_mod", "IsPublicMod"));

    // Built without a network, so filling the lists and recording the property must both work with
    // a null one.
    routing::Factory library (nullptr);
    EXPECT_TRUE (NodeTypeRegistry::hasProperty ("public_mod", "IsPublicMod"));
    // Makes sure that the library without a network is filled too and did not just record the
    // mark.
    EXPECT_GT (library.monoNodes.size(), 0);
}

//==============================================================================
namespace
{
// A stored network: chain "net" > core.gain "a", the node under test "bad",
// math.add "b".
juce::ValueTree storedNetwork (juce::ValueTree bad)
{
    // The node under test stands between two ordinary ones. That shows that loading goes on behind
    // a node that fails, and it puts the node at child index 1, which the test below uses to find
    // its tree again.
    return networkTree ("net", node ("net", "container.chain", { node ("a", "core.gain"), bad, node ("b", "math.add") }));
}
} // namespace

// Loads a network whose middle node has an unusable path and checks four things for each case:
// what is reported, which nodes come alive, what the saved tree holds, and that the remaining
// network still prepares.
TEST (NodeRegistrationTable, ABadFactoryPathIsReportedForItsNodeAndTheOthersAndTheTreeStay)
{
    // The edit is applied to a valid core.gain tree before it is loaded. The path shown is the
    // text expected in the message, which for a stored number is its text form.
    struct Case
    {
        const char* name;
        std::function<void (juce::ValueTree&)> edit;
        const char* shownPath;
    };

    // Makes an edit that overwrites the factory path. It takes a var and not a string so that a
    // number can be stored as such: path (5) must be reported as "5". The inner function keeps its
    // own copy of the value, since it runs after this call has returned.
    const auto path = [] (juce::var v) { return [v] (juce::ValueTree& t) { t.setProperty (PropertyIds::FactoryPath, v, nullptr); }; };

    // Covers the ways a path can fail to split or resolve: no library part, an unknown library, an
    // unknown id, nothing behind the dot. Empty text and a missing property lead to the same
    // message with an empty path.
    for (const auto& c : { Case { "no dot", path ("coregain"), "coregain" },
                           Case { "unknown library", path ("nolibrary.gain"), "nolibrary.gain" },
                           Case { "unknown id", path ("core.no_such_node"), "core.no_such_node" },
                           Case { "library only", path ("core."), "core." },
                           Case { "empty", path (""), "" },
                           Case { "a number", path (5), "5" },
                           Case { "no FactoryPath", [] (juce::ValueTree& t) { t.removeProperty (PropertyIds::FactoryPath, nullptr); }, "" } })
    {
        SCOPED_TRACE (c.name);
        auto bad = node ("bad", "core.gain");
        c.edit (bad);
        // A deep copy and not another handle. A ValueTree refers to shared data, so a plain
        // assignment would follow whatever loading does to the tree and the comparison at the end
        // would prove nothing.
        const auto badBefore = bad.createCopy();

        // Has to exist before the network, because the message comes up while the network is being
        // built.
        MessageWindowRecorder recorder;
        TestOwner owner;
        auto tree = storedNetwork (bad);
        DspNetwork::Ptr network (new DspNetwork (&owner, tree, false));

        // The whole list is compared, so a second message fails as well. The error names the
        // parent "net", as the node that could not be made is not there to carry it.
        EXPECT_EQ (recorder.messages,
                   juce::StringArray ("Error: Error at node `net`:  \n> Can't create node with factory path `" + juce::String (c.shownPath) + "`"));
        EXPECT_EQ (network->getNodeForId ("bad"), nullptr);
        ASSERT_NE (network->getNodeForId ("a"), nullptr);
        ASSERT_NE (network->getNodeForId ("b"), nullptr);
        // Two live nodes here against three stored trees below: the failed node is missing from
        // the signal path but not from the data.
        EXPECT_EQ (network->getNodeForId ("net")->getChildNodes (false).size(), 2);

        // Saved back: the node's tree is where it was, unchanged.
        const auto children = network->getValueTree().getChildWithName (PropertyIds::Node).getChildWithName (PropertyIds::Nodes);
        // An ASSERT, because the next line reads the child at index 1.
        ASSERT_EQ (children.getNumChildren(), 3);
        // Compares properties and children in depth, so a default written into the failed node's
        // tree during loading would show up.
        EXPECT_TRUE (children.getChild (1).isEquivalentTo (badBefore));

        // The rest still prepares and plays.
        network->setNumChannels (2);
        network->prepareToPlay (44100.0, 512);
        // Code 0 stands for no error. The failed node was reported once while loading and must not
        // keep the network from running.
        EXPECT_EQ (network->getErrorList().getCurrentErrorCode(), 0);
    }
}

// Stores a broken value where a network file would hold it and checks what the parameter makes of
// it. The exact result is left open: it has to be finite and lie within the node's range.
TEST (NodeRegistrationTable, AStoredParameterValueThatIsNoFiniteNumberRestoresInsideTheRange)
{
    // Named here: JUCE's text of a NaN double casts it to an integer.
    const std::pair<const char*, juce::var> cases[] = { { "abc", juce::var ("abc") }, { "NaN", juce::var (std::nan ("")) },
                                                        { "1e300", juce::var (1e300) }, { "-1e300", juce::var (-1e300) },
                                                        { "inf", juce::var (std::numeric_limits<double>::infinity()) } };

    // A plain text, NaN, two finite numbers far outside and infinity. NaN is a case apart, because
    // its comparisons are false and a simple check against the two bounds can let it through.
    for (const auto& [name, stored] : cases)
    {
        SCOPED_TRACE (name);

        // The parameter tree the node makes, with the stored value in place.
        TestOwner owner;
        // A first network is built just to have the node write its complete parameter tree.
        // Editing that tree keeps the test independent of the properties a parameter is stored
        // with.
        DspNetwork::Ptr first (new DspNetwork (&owner, storedNetwork (node ("bad", "math.add")), false));
        auto* made = first->getNodeForId ("bad");
        ASSERT_NE (made, nullptr);
        // Copied, because the original belongs to the first network, which is still alive. The
        // edits must not reach its node, and the copy can be put under a new parent.
        auto nodeTree = made->getValueTree().createCopy();
        auto parameter = nodeTree.getChildWithName (PropertyIds::Parameters).getChildWithProperty (PropertyIds::ID, "Value");
        ASSERT_TRUE (parameter.isValid());
        // Read before the value is replaced; these are the bounds the second network finds in the
        // same tree.
        const double low = parameter["MinValue"], high = parameter["MaxValue"];
        parameter.setProperty ("Value", stored, nullptr);

        // Loading is the step under test: the broken value comes in through the stored tree and
        // not through a setter.
        DspNetwork::Ptr network (new DspNetwork (&owner, storedNetwork (nodeTree), false));
        network->setNumChannels (2);
        network->prepareToPlay (44100.0, 512);
        auto* n = network->getNodeForId ("bad");
        ASSERT_NE (n, nullptr);
        auto* p = n->getParameterFromName ("Value");
        ASSERT_NE (p, nullptr);
        const auto v = p->getValue();
        // Stated separately so that a NaN is reported as what it is and not as a failed comparison
        // with a bound.
        EXPECT_TRUE (std::isfinite (v)) << v;
        EXPECT_GE (v, low);
        EXPECT_LE (v, high);
    }
}

TEST (NodeRegistrationTable, AStoredValueRestoresInsideItsStoredOrDeclaredRange)
{
    // A stored parameter tree of a node, edited: the value its parameter
    // restores. A bound the tree lacks (or holds as no number) is the
    // declared one (the oscillator's "Frequency": 20 ... 20000 Hz); only the
    // declared default widens the range (math.sin declares 2 outside its
    // range 0 ... 1), a stored "DefaultValue" does not.
    struct Case
    {
        // Appears in the trace of a failure; the cases differ in little else that a message would
        // show.
        const char* name;
        const char* path;
        const char* parameter;
        // Applied to the parameter's own tree and not to the node's.
        std::function<void (juce::ValueTree&)> edit;
        // Compared exactly. The expected numbers are bounds or values passed through unchanged, so
        // no rounding is involved.
        double expected;
    };

    using Values = std::vector<std::pair<const char*, juce::var>>;

    // Makes an edit that first removes properties and then sets others. With that order an id
    // named in both lists ends up set. The lists are copied into the inner function because it
    // runs later, inside the loop.
    const auto set = [] (Values values, std::vector<const char*> removed = {})
    {
        return [values, removed] (juce::ValueTree& t)
        {
            for (const auto* id : removed)
                t.removeProperty (id, nullptr);

            for (const auto& [id, v] : values)
                t.setProperty (id, v, nullptr);
        };
    };

    const auto nan = std::nan ("");
    // Removing both ids leaves a parameter with nothing stored but its value, so the range has to
    // come from the declaration.
    const std::vector<const char*> range { "MinValue", "MaxValue" };

    // Some cases in numbers: without a stored range 1e300 becomes 20000, and -1e300 without a
    // minimum becomes 20. The backwards range 5 ... -5 still holds the value, with -5 as its lower
    // end. For math.sin the declared default 2 is kept, and 1e300 is brought back to 2 and not to
    // 1.
    for (const auto& c : { Case { "no range, a value inside", "core.oscillator", "Frequency", set ({ { "Value", 440.0 } }, range), 440.0 },
                           Case { "no range, a value beyond", "core.oscillator", "Frequency", set ({ { "Value", 1e300 } }, range), 20000.0 },
                           Case { "no minimum", "core.oscillator", "Frequency", set ({ { "Value", -1e300 } }, { "MinValue" }), 20.0 },
                           Case { "a maximum that is no number", "core.oscillator", "Frequency", set ({ { "MaxValue", nan }, { "Value", 1e300 } }),
                                  20000.0 },
                           Case { "a stored default far outside", "math.add", "Value", set ({ { "DefaultValue", 1e300 }, { "Value", 1e300 } }), 1.0 },
                           Case { "a range stored backwards", "math.add", "Value",
                                  set ({ { "MinValue", 5.0 }, { "MaxValue", -5.0 }, { "Value", -1e300 } }), -5.0 },
                           Case { "the declared default outside the range", "math.sin", "Value", set ({ { "Value", 2.0 } }), 2.0 },
                           Case { "beyond the declared default", "math.sin", "Value", set ({ { "Value", 1e300 } }), 2.0 } })
    {
        SCOPED_TRACE (c.name);
        TestOwner owner;
        // As in the test above, this network only supplies a complete parameter tree to edit.
        DspNetwork::Ptr first (new DspNetwork (&owner, storedNetwork (node ("bad", c.path)), false));
        auto* made = first->getNodeForId ("bad");
        ASSERT_NE (made, nullptr);
        auto nodeTree = made->getValueTree().createCopy();
        auto parameter = nodeTree.getChildWithName (PropertyIds::Parameters).getChildWithProperty (PropertyIds::ID, c.parameter);
        ASSERT_TRUE (parameter.isValid());
        // Changes the copy in place: the parameter's tree is a handle into the node's tree, so the
        // network built next sees the edit.
        c.edit (parameter);

        DspNetwork::Ptr network (new DspNetwork (&owner, storedNetwork (nodeTree), false));
        auto* p = network->getNodeForId ("bad")->getParameterFromName (c.parameter);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getValue(), c.expected);
    }
}

// Unlike a node that cannot be created, the faust node exists and blocks the whole network. The
// test follows that state from the error to its end when the node is taken out.
TEST (NodeRegistrationTable, AFaustNodeStopsItsNetworkFromPreparingUntilItIsRemoved)
{
    // An oscillator in front: the network renders nothing while it cannot
    // prepare, the tone once the placeholder is gone.
    TestOwner owner;
    DspNetwork::Ptr network (new DspNetwork (
        &owner, networkTree ("net", node ("net", "container.chain", { node ("osc", "core.oscillator"), node ("f", "core.faust") })), false));
    auto* f = network->getNodeForId ("f");
    ASSERT_NE (f, nullptr);
    EXPECT_EQ (f->getNumParameters(), 0);
    EXPECT_EQ (f->getNodeDescription(), "");

    network->setNumChannels (2);
    network->prepareToPlay (44100.0, 512);
    // Read from the network, so the error of this one node counts for the whole.
    EXPECT_EQ (network->getErrorList().getCurrentErrorCode(), 19);
    // The recorded text starts with the node's id, here "f".
    EXPECT_EQ (network->getErrorList().getErrorMessageForNode (f), "f - Faust is disabled. Enable faust and recompile Vantor.");

    // Starts from a silent buffer, so whatever comes back was made by the network. The result is
    // the largest absolute sample over both channels.
    const auto render = [&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        vantor::VantorEventBuffer events;
        network->process (buffer, events);
        return buffer.getMagnitude (0, 512);
    };

    // Exactly zero although the oscillator stands in front of the failing node: the chain does not
    // run up to the point of the error.
    EXPECT_EQ (render(), 0.0f);

    auto nodes = network->getValueTree().getChildWithName (PropertyIds::Node).getChildWithName (PropertyIds::Nodes);
    // Index 1 is the faust node, behind the oscillator. Removing its tree is the only step taken
    // to remove the node, and its pointer is not used afterwards.
    nodes.removeChild (1, nullptr);
    // The removal alone is not relied on to restart the network; preparing again is what has to
    // clear the error.
    network->prepareToPlay (44100.0, 512);
    EXPECT_EQ (network->getErrorList().getCurrentErrorCode(), 0);
    // The threshold lies far above rounding noise, so it takes the oscillator's tone to pass.
    EXPECT_GT (render(), 0.1f);
}

//==============================================================================
namespace
{
// The node paths that a script of tools/data/test-node-all.json creates:
// the entries of its arrays `eventNodes` and `nodes`.
juce::StringArray pathsInPresetScript (const juce::String& moduleId)
{
    // Read from the source tree and not from a built resource, so an edit of the preset counts
    // without a rebuild.
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-node-all.json");
    const auto preset = juce::JSON::parse (file);
    juce::String script;

    // The modules of a preset are nested to any depth, so the search calls itself. A lambda cannot
    // name itself, hence the std::function captured by reference. Nothing stops the walk at a hit:
    // with two modules of the same ID the one visited last would win.
    std::function<void (const juce::var&)> find = [&] (const juce::var& v)
    {
        const auto properties = v["properties"];

        if (properties["ID"].toString() == moduleId)
            script = properties["Script"].toString();

        // getArray() gives null when the value is no array, which ends the recursion at a module
        // without children.
        if (auto* children = v["children"].getArray())
            for (const auto& c : *children)
                find (c);
    };

    find (preset);
    // Also catches a file that is missing or does not parse: the search then finds nothing and the
    // script stays empty.
    EXPECT_TRUE (script.isNotEmpty()) << moduleId;

    juce::StringArray paths;

    for (const auto* name : { "eventNodes", "nodes" })
    {
        // Cuts out the text between the brackets: of const var nodes = ["core.gain", "math.add"];
        // the part "core.gain", "math.add" is left. The words in front of the name keep a search
        // for nodes from hitting eventNodes. The declaration has to be spelled with exactly these
        // spaces, or the result is empty and the next line fails.
        const auto list = script.fromFirstOccurrenceOf ("const var " + juce::String (name) + " = [", false, false).upToFirstOccurrenceOf ("];", false, false);
        EXPECT_TRUE (list.isNotEmpty()) << moduleId << " " << name;

        // The quote character keeps a comma inside quotes from splitting an entry. The quotes stay
        // on the token and come off last, after the line breaks and blanks around it. Blank
        // tokens, as after a trailing comma, are skipped.
        for (auto entry : juce::StringArray::fromTokens (list, ",", "\""))
            if (entry.trim().isNotEmpty())
                paths.add (entry.trim().unquoted());
    }

    return paths;
}

// Compares two lists without regard to order and reports the ids that differ, which says more than
// a failed comparison of two long lists.
void expectSameSet (juce::StringArray actual, juce::StringArray expected)
{
    // Looked for separately because the two searches below use contains(), which does not notice
    // an id that is there twice.
    juce::StringArray doubled;

    // indexOf() gives the first position, so a later copy is the one that differs: in a, b, a the
    // entry at 2 is found at 0 and reported.
    for (int i = 0; i < actual.size(); ++i)
        if (actual.indexOf (actual[i]) != i)
            doubled.addIfNotAlreadyThere (actual[i]);

    EXPECT_TRUE (doubled.isEmpty()) << "more than once: " << doubled.joinIntoString (", ");
    juce::StringArray missing, extra;

    for (const auto& p : expected)
        if (! actual.contains (p))
            missing.add (p);

    for (const auto& p : actual)
        if (! expected.contains (p))
            extra.add (p);

    EXPECT_TRUE (missing.isEmpty()) << "missing: " << missing.joinIntoString (", ");
    EXPECT_TRUE (extra.isEmpty()) << "not expected: " << extra.joinIntoString (", ");
}
} // namespace

// The all-node preset holds every row that exists (one node each) but
// core.faust in its sound generator's polyphonic network, except the rows
// that refuse a polyphonic network (the illegal-poly pairs and the
// oversampling containers, which fail to prepare with voices); its master
// effect holds those and every 1-voice-only row but the readers of a sound
// generator's voices. A row that flips needs its id in the preset's lists.
TEST (NodeRegistrationTable, TheAllNodePresetHoldsEveryExistingRow)
{
    // Mono rows that read a sound generator's voices. They are expected in the synth's network
    // alone, although their list alone would put them into the effect too.
    const juce::StringArray voiceReaders { "control.voice_bang", "core.extra_mod", "core.pitch_mod" };
    // The table lists these as Mono, which says nothing about voices, so they are named here to be
    // treated like the illegal-poly pairs.
    const juce::StringArray monoOnlyContainers { "container.oversample2x", "container.oversample4x", "container.oversample8x",
                                                 "container.oversample16x", "container.oversample" };
    juce::StringArray polyRows, monoRows;

    for (const auto& row : rows())
    {
        if (! row.exists || row.path() == "core.faust")
            continue;

        // Some rows traced through: fx.reverb (PairIp) goes to the effect only, core.gain (Pair)
        // and core.stretch_player (Both) to the synth only, core.fix_delay (Mono) to both,
        // core.extra_mod to the synth only.
        const bool refusesVoices = row.lists == Lists::PairIp || monoOnlyContainers.contains (row.path());

        if (! refusesVoices)
            polyRows.add (row.path());

        // The two conditions overlap for the oversampling containers. They are one expression, so
        // such a row is added once.
        if ((row.lists == Lists::Mono && ! voiceReaders.contains (row.path())) || refusesVoices)
            monoRows.add (row.path());
    }

    // The "project" library exists only where a host factory is installed
    // (a plain network has none, see above): the test bundle's two entries,
    // a stored network and a compiled node, both from the mono list, which
    // a polyphonic network falls back to.
    for (const auto* path : { "project.half", "project.invert" })
    {
        // Added to both expectations by hand, since the table covers the built-in libraries only.
        polyRows.add (path);
        monoRows.add (path);
    }

    // Both lists are checked in both directions, so an id left in the preset after its row is gone
    // fails just like a missing one.
    expectSameSet (pathsInPresetScript ("All Nodes Synth"), polyRows);
    expectSameSet (pathsInPresetScript ("All Nodes FX"), monoRows);
}

//==============================================================================
namespace
{
// Every parameter of every node type driven with values at the limits of a
// number. A network "net" (a chain) holds the node under test "n" (a
// container holds a math.mul) over a 440 Hz sine at 0.5 in both channels,
// in blocks of 440 samples (10 ms) at 44.1 kHz after a note-on.
struct HostileRig
{
    static constexpr double rate = 44100.0;
    static constexpr int blockSize = 440;

    // Builds, prepares and starts the network in the order the node needs: a voice can start only
    // once the network is prepared. If the node cannot be created, n stays null and nothing is
    // prepared, so the caller has to check n before it uses the rig.
    HostileRig (const Row& row, bool polyphonic) : voices (polyphonic)
    {
        // An empty container would pass the signal through whatever its parameters say, so it gets
        // a child to process.
        auto tree = row.kind == Kind::Container ? node ("n", row.path(), { node ("c", "math.mul") }) : node ("n", row.path());
        network = new DspNetwork (&owner, networkTree ("net", node ("net", "container.chain", { tree })), polyphonic);
        n = network->getNodeForId ("n");

        if (n != nullptr)
        {
            network->setNumChannels (2);
            network->prepareToPlay (rate, blockSize);
            noteOn();
        }
    }

    // In a polyphonic network voice 0 starts and renders.
    void noteOn()
    {
        // Selects voice 0 for the duration of the call, or -1 for no voice in a monophonic
        // network. It must be a named object: a temporary would end before the event is handled.
        const VoiceHandler::ScopedVoiceSetter voice (network->getVoiceHandler(), voices ? 0 : -1);
        vantor::VantorEvent e (vantor::VantorEvent::Type::NoteOn, 60, 100, 1);
        network->handleEvent (e);
    }

    // The next block of the sine through the network (channel 0, then 1).
    std::vector<float> block()
    {
        // A fresh buffer for each block; nothing but the network's own state carries over from one
        // block to the next.
        juce::AudioBuffer<float> b (2, blockSize);

        for (int i = 0; i < blockSize; ++i)
        {
            // The phase comes from the running sample position, so the sine goes on without a jump
            // from block to block: the second block starts at sample 440. Two rigs that have
            // rendered equally many blocks get exactly the same input.
            const auto v = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) (position + i) / rate));
            b.setSample (0, i, v);
            b.setSample (1, i, v);
        }

        position += blockSize;
        vantor::VantorEventBuffer events;
        // Selected again for each block, since the setting made for the note-on ended with that
        // call.
        const VoiceHandler::ScopedVoiceSetter voice (network->getVoiceHandler(), voices ? 0 : -1);
        network->process (b, events);

        // Channel 1 is appended to channel 0, giving 880 values. Comparison::add() relies on this
        // layout when it splits the vector in the middle.
        std::vector<float> out (b.getReadPointer (0), b.getReadPointer (0) + blockSize);
        out.insert (out.end(), b.getReadPointer (1), b.getReadPointer (1) + blockSize);
        return out;
    }

    // What the node's modulation output last sent (0 without one).
    double sent() const
    {
        // Both steps can come up empty: the node may be no modulation source, or may have no
        // output. The comparisons of sent values then work on zeros and pass for such nodes.
        if (auto* m = dynamic_cast<ModulationSourceNode*> (n))
            if (auto* h = m->getModulationOutput())
                return h->getDisplayValue();

        return 0.0;
    }

    // Kept because both noteOn() and block() have to choose the voice by it.
    const bool voices;
    // Stands before the network for the same reason as in LibraryRig: the network holds its
    // address and must go first.
    TestOwner owner;
    DspNetwork::Ptr network;
    NodeBase* n = nullptr;
    // Counts the samples handed out so far. A reset of the network does not turn it back, so after
    // a reset the input goes on where it was, in both rigs alike.
    juce::int64 position = 0;
};

bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}

// The largest absolute sample, 0 for an empty block. A NaN is passed over, because jmax keeps its
// first argument when the comparison is false. A block has to be checked with allFinite() as well,
// or a broken one would look quiet.
float peakOf (const std::vector<float>& x)
{
    float p = 0.0f;

    for (auto v : x)
        p = juce::jmax (p, std::abs (v));

    return p;
}

// Ten blocks of both rigs side by side.
struct Comparison
{
    // Adds one block of each rig to the running totals. Both vectors must have the same length and
    // hold channel 0 in the first half and channel 1 in the second.
    void add (const std::vector<float>& a, const std::vector<float>& b)
    {
        // Stays false once a bad sample was seen, however many good blocks follow.
        finite = finite && allFinite (a) && allFinite (b);

        for (size_t i = 0; i < a.size(); ++i)
        {
            // Skips NaN as peakOf() does, which is why sameSamples() asks for finite too.
            difference = juce::jmax (difference, std::abs (a[i] - b[i]));
            energyA += (double) a[i] * a[i];
            energyB += (double) b[i] * b[i];

            // Each channel's crossings (the halves of the block).
            if (i % (a.size() / 2) != 0)
            {
                // A change of sign between neighbours counts as one. The condition above leaves
                // out indices 0 and 440: the first has no neighbour before it, the second would
                // compare the end of channel 0 with the start of channel 1. Changes between two
                // blocks are not counted, in either rig.
                crossingsA += (a[i - 1] < 0.0f) != (a[i] < 0.0f);
                crossingsB += (b[i - 1] < 0.0f) != (b[i] < 0.0f);
            }
        }
    }

    // Allows 0.0001 of difference per sample, so that rounding left over from a different history
    // does not count as a different sound.
    bool sameSamples() const { return finite && difference <= 1.0e-4f; }

    // The same level (1 dB) and pitch (zero crossings within 5 %): what a
    // moved phase leaves of a node's output.
    bool sameSound() const
    {
        // The small constant keeps the logarithm defined for silence: two silent rigs give 0 dB.
        // Against a rig that sounds, a silent one is far outside the one decibel.
        const auto level = std::abs (10.0 * std::log10 ((energyA + 1.0e-12) / (energyB + 1.0e-12)));
        // A 440 Hz sine crosses zero about 88 times per channel in ten blocks, some 170 times in
        // both, so 170 / 20 allows a difference of 8. For slow or silent outputs the division
        // gives 0 or 1, and the floor of 2 takes over.
        return finite && level <= 1.0 && std::abs (crossingsA - crossingsB) <= juce::jmax (2, crossingsB / 20);
    }

    bool finite = true;
    float difference = 0.0f;
    double energyA = 0.0, energyB = 0.0;
    int crossingsA = 0, crossingsB = 0;
};
} // namespace

// Every parameter of every node (the rows above but faust) takes NaN, +inf,
// -inf, +1e30, -1e30 and 1000 (a gain of 1000 dB) for 50 ms each, then its
// default again. Beside it a second rig takes what a user could set: each
// finite value held to the parameter's range. Once with the range the node
// declares (what a script's setValueAsync, a connection or a stored value
// brings), once with the stored range widened to +-1e30 (what a script's
// setRangeProperty allows), so that the node's own setters see the values.
// - The output and the value the node sends stay finite throughout (also
//   the second rig's, which shows a node at the default and in range).
// - With the declared range the node sends no more than the second rig:
//   no louder, no larger modulation value (a parameter the type takes raw,
//   unscaled values for sends them on, finite).
// - 100 ms after the return both rigs render the same samples and send the
//   same value; where the excursion moved a phase (oscillators, clocks,
//   LFO-like nodes), the same level and pitch, and after a reset of both
//   the same samples. (control.random, seeded from the clock in each rig,
//   only keeps its values in 0 ... 1.)
TEST (NodeRegistrationTable, EveryParameterTakesValuesAtTheLimitsAndRecoversItsDefaultSound)
{
    // Unscaled parameters are recorded while a registry is held, as a main
    // controller holds it.
    NodeTypeRegistry::Holder registry;

    // The order matters for the second rig, which skips the first three values and so stays at the
    // default until 1e30 comes. 1000 is last as a number that is valid in itself but outside many
    // ranges.
    const double hostile[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(), 1.0e30, -1.0e30, 1000.0 };

    // Two loops over one body: every row in a monophonic network, and the Pair rows again in a
    // polyphonic one. PairIp rows are left out of the second round because they refuse to prepare
    // there.
    for (const auto& row : rows())
    for (const bool polyphonic : { false, true })
    {
        // The 256-voice builds in a polyphonic network, voice 0 rendering.
        if (! row.exists || row.path() == "core.faust" || (polyphonic && row.lists != Lists::Pair))
            continue;

        // Used for asking only: how many parameters the node has and what they declare. It renders
        // nothing and takes no hostile value, so what is read from it is what the node declares.
        HostileRig probe (row, polyphonic);
        ASSERT_NE (probe.n, nullptr) << row.path();

        for (int pi = 0; pi < probe.n->getNumParameters(); ++pi)
        {
            const auto* declared = probe.n->getParameterFromIndex (pi);
            // Comes from the probe and not from the rigs, so it is still the declared range when
            // the rigs' ranges are widened. The second rig's values are clipped to it in both
            // rounds.
            const auto range = declared->getValueRange();
            // A target that takes raw values may be sent numbers beyond the declared range, so for
            // these parameters the limit on the sent value is lifted below.
            const auto unscaled = NodeTypeRegistry::isUnscaledParameter (declared->getTreeWithValue());

            for (const bool widened : { false, true })
            {
                SCOPED_TRACE (row.path() + " " + declared->getId() + (widened ? " (range widened)" : "")
                              + (polyphonic ? ", 256 voices" : ""));

                // Both are new for each parameter and round, so no case starts from the state an
                // earlier one left behind. They are built alike and differ from here on only in
                // the values they are given.
                HostileRig a (row, polyphonic), sane (row, polyphonic);
                auto* p = a.n->getParameterFromIndex (pi);
                auto* q = sane.n->getParameterFromIndex (pi);

                if (widened)
                {
                    // Widened in both rigs, so that a difference between them comes from the value
                    // and not from the range.
                    for (auto* x : { p, q })
                    {
                        x->setRangeProperty ("MinValue", -1.0e30);
                        x->setRangeProperty ("MaxValue", 1.0e30);
                    }
                }

                // Read before anything was set, so it is the value the new node starts with; after
                // the excursion both rigs go back to it.
                const auto defaultValue = p->getValue();
                Comparison excursion;
                float loudest = 0.0f, saneLoudest = 0.0f;
                double largest = 0.0, saneLargest = 0.0;
                bool sentFinite = true;

                // Renders one block in each rig and keeps them in step, which the comparisons
                // depend on. The peaks, the largest sent values and the finite flag go on growing
                // over all phases, so they are evaluated before the later phases add to them.
                auto both = [&] (Comparison& c)
                {
                    const auto x = a.block();
                    const auto y = sane.block();
                    c.add (x, y);
                    loudest = juce::jmax (loudest, peakOf (x));
                    saneLoudest = juce::jmax (saneLoudest, peakOf (y));
                    sentFinite = sentFinite && std::isfinite (a.sent()) && std::isfinite (sane.sent());
                    largest = juce::jmax (largest, std::abs (a.sent()));
                    saneLargest = juce::jmax (saneLargest, std::abs (sane.sent()));
                };

                // About 100 ms at the default first, so that the excursion starts from a node that
                // is already sounding.
                for (int b = 0; b < 10; ++b)
                    both (excursion);

                for (auto v : hostile)
                {
                    p->setValueAsync (v);

                    // There is no nearest value in the range for NaN or infinity, so the second
                    // rig keeps what it has. For a range of 0 ... 1 the other three values become
                    // 1, 0 and 1.
                    if (std::isfinite (v))
                        q->setValueAsync (range.clipValue (v));

                    for (int b = 0; b < 5; ++b)
                        both (excursion);
                }

                // Set in both rigs, as the second one has been moved to the ends of the range as
                // well.
                p->setValueAsync (defaultValue);
                q->setValueAsync (defaultValue);

                // 100 ms for smoothing and tails to settle. They count towards the excursion, so a
                // number that turns bad only on the way back is still found.
                for (int b = 0; b < 10; ++b)
                    both (excursion);

                EXPECT_TRUE (excursion.finite) << "a sample that is no finite number";
                EXPECT_TRUE (sentFinite) << "a modulation value that is no finite number";

                // A random source (seeded from the clock in each rig) only
                // stays in its range.
                if (row.path() == "control.random")
                {
                    // The two rigs draw different numbers, so a comparison means nothing here. The
                    // last value must not be negative, and the largest absolute value of the whole
                    // run must stay below 1.
                    EXPECT_GE (a.sent(), 0.0);
                    EXPECT_LT (largest, 1.0);
                    continue;
                }

                // With the widened range the setters are meant to see the huge values, so there
                // only finite output is asked for, and no limit on the level.
                if (! widened)
                {
                    // One percent for rounding and timing, plus a small absolute part so that a
                    // node that should be silent may differ by noise.
                    EXPECT_LE (loudest, saneLoudest * 1.01f + 1.0e-6f) << "louder than its range allows";

                    if (! unscaled)
                        EXPECT_LE (largest, saneLargest * 1.01 + 1.0e-9) << "sends more than its range allows";
                }

                // A new comparison, so the blocks in which the rigs were meant to differ do not
                // count.
                Comparison after;
                double sentDifference = 0.0;

                for (int b = 0; b < 10; ++b)
                {
                    both (after);
                    // Taken after each block and not just at the end, so a value that agrees only
                    // now and then does not pass.
                    sentDifference = juce::jmax (sentDifference, std::abs (a.sent() - sane.sent()));
                }

                // Relative to the second rig's value but at least 0.0001: a sent 440 may be off by
                // 0.044, a sent 0.5 by 0.0001.
                const auto sentTolerance = 1.0e-4 * juce::jmax (1.0, std::abs (sane.sent()));

                // The usual end for a node without a free-running phase: samples and sent values
                // agree, and the reset is not needed.
                if (after.sameSamples() && sentDifference <= sentTolerance)
                    continue;

                // Samples that differ are accepted only as the same tone at another phase. A node
                // stuck at a wrong level or frequency fails here.
                EXPECT_TRUE (after.sameSound()) << "100 ms after the return: differs by " << after.difference << ", "
                                                << after.crossingsA << " zero crossings against " << after.crossingsB;

                // Both rigs are reset and get a new note-on, as in the constructor. That removes a
                // moved phase from the comparison, so what still differs afterwards is state that
                // a reset does not reach.
                a.network->reset();
                sane.network->reset();
                a.noteOn();
                sane.noteOn();
                Comparison reset;
                sentDifference = 0.0;

                for (int b = 0; b < 10; ++b)
                {
                    both (reset);
                    sentDifference = juce::jmax (sentDifference, std::abs (a.sent() - sane.sent()));
                }

                // No allowance for phase any more: from the same reset and the same input the
                // samples have to agree.
                EXPECT_TRUE (reset.sameSamples()) << "after a reset: differs by " << reset.difference;
                // Checked on its own, since a node can pass its audio through unchanged and still
                // send another modulation value.
                EXPECT_LE (sentDifference, sentTolerance) << "after a reset the nodes send differently";
            }
        }
    }

}
