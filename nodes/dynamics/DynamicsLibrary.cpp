#include "nodes/dynamics/DynamicsEditors.h"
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
// monophonic ones, both showing the editor on the display slot.
template <typename T, typename Editor>
void registerMonophonic (NodeFactory& f)
{
    f.registerPolyPair<wrap::illegal_poly<withDisplay<T>>, withDisplay<T>, InterpretedModNode, Editor, true>();
}
} // namespace

// The kit nodes and the follower show their display buffer, the up/down
// compressor its transfer curve (DynamicsEditors.h).
Factory::Factory (DspNetwork* network) : NodeFactory (network)
{
    registerMonophonic<dynamics_wrapper<kit::SimpleGate>, display_editor> (*this);
    registerMonophonic<dynamics_wrapper<kit::SimpleComp>, display_editor> (*this);
    registerMonophonic<dynamics_wrapper<kit::SimpleLimit>, display_editor> (*this);
    registerMonophonic<updown_comp, updown_editor> (*this);
    registerPolyPair<withDisplay<envelope_follower<256>>, withDisplay<envelope_follower<1>>, InterpretedModNode, display_editor, true>();
}

} // namespace dynamics
} // namespace nodalis
