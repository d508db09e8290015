// The registrations of the "fx" library, in this order: reverb (the
// placeholder wrap::illegal_poly for polyphonic networks, the reverb for
// monophonic ones), then sampleandhold, bitcrush, haas and phase_delay as
// 256- and 1-voice builds. All but haas show their curve view.

#include "nodes/fx/FxEditors.h"
#include "nodes/fx/FxNodes.h"
#include "nodes/graph/IllegalPoly.h"
#include "nodes/graph/NodeCreation.h"

namespace nodalis
{
namespace fx
{

Factory::Factory (DspNetwork* network) : NodeFactory (network)
{
    registerPolyPair<wrap::illegal_poly<reverb>, reverb, InterpretedNode, reverb_editor>();
    registerPolyPair<sampleandhold<256>, sampleandhold<1>, InterpretedNode, sampleandhold_editor>();
    registerPolyPair<bitcrush<256>, bitcrush<1>, InterpretedNode, bitcrush_editor>();
    registerPolyPair<haas<256>, haas<1>, InterpretedNode>();
    registerPolyPair<phase_delay<256>, phase_delay<1>, InterpretedNode, phase_delay_editor>();
}

} // namespace fx
} // namespace nodalis
