#include "nodes/dynamics/DynamicsNodes.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/graph/IllegalPoly.h"
#include "nodes/graph/NodeCreation.h"

namespace nodalis
{
namespace dynamics
{

namespace
{
using display = data::dynamic::displaybuffer;

template <typename T>
using withDisplay = wrap::data<T, display>;

// A monophonic type: its placeholder for polyphonic networks, itself for
// monophonic ones, both with the display slot handed to the editor.
template <typename T>
void registerMonophonic (NodeFactory& f)
{
    f.registerPolyPair<wrap::illegal_poly<withDisplay<T>>, withDisplay<T>, InterpretedModNode, NoExtraComponent, true>();
}
} // namespace

// The in-graph editors (ring-buffer display, the up/down curve) come with
// the graph's editors; until then the nodes show no component, but the
// data slot's offset is recorded for them.
Factory::Factory (DspNetwork* network) : NodeFactory (network)
{
    registerMonophonic<dynamics_wrapper<kit::SimpleGate>> (*this);
    registerMonophonic<dynamics_wrapper<kit::SimpleComp>> (*this);
    registerMonophonic<dynamics_wrapper<kit::SimpleLimit>> (*this);
    registerMonophonic<updown_comp> (*this);
    registerPolyPair<withDisplay<envelope_follower<256>>, withDisplay<envelope_follower<1>>, InterpretedModNode, NoExtraComponent, true>();
}

} // namespace dynamics
} // namespace nodalis
