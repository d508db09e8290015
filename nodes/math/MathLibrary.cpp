// The registrations of the "math" library, sorted by id: the operators with
// a per-voice operand as pairs (256 and 1 voices), the others as 1-voice
// builds only; "neural" (NeuralNode.h), a node class of its own, as a pair;
// the transfer functions "map", "pack" and "table" (LookupNodes.h), 1-voice
// builds, the lookups with their data slot, "map" with its curve view
// (MapEditor.h).

#include "nodes/graph/DataWrapper.h"
#include "nodes/graph/NodeCreation.h"
#include "nodes/math/LookupNodes.h"
#include "nodes/math/MapEditor.h"
#include "nodes/math/MathOperators.h"
#include "nodes/math/NeuralNode.h"

namespace nodalis
{
namespace math
{

namespace
{
template <typename Op>
void registerPair (NodeFactory& f)
{
    f.registerPolyPair<OpNode<Op, 256>, OpNode<Op, 1>, InterpretedNode>();
}

template <typename Op>
void registerMono (NodeFactory& f)
{
    f.registerNode<OpNode<Op, 1>, InterpretedNode>();
}
} // namespace

Factory::Factory (DspNetwork* network) : NodeFactory (network)
{
    using namespace Operations;

    registerMono<abs> (*this);
    registerPair<add> (*this);
    registerMono<clear> (*this);
    registerPair<clip> (*this);
    registerPair<div> (*this);
    registerMono<fill1> (*this);
    registerPair<fmod> (*this);
    registerPair<intensity> (*this);
    registerMono<inv> (*this);
    registerNode<map, InterpretedNode, map_editor>();
    registerMono<mod2sig> (*this);
    registerMono<mod_inv> (*this);
    registerPair<mul> (*this);
    registerNodeClassPair<NeuralNode<256>, NeuralNode<1>>();
    registerNode<wrap::data<complex_data_lut<0>, nodalis::data::dynamic::sliderpack>, InterpretedNode, NoExtraComponent, true>();
    registerMono<pi> (*this);
    registerPair<pow> (*this);
    registerMono<rect> (*this);
    registerMono<sig2mod> (*this);
    registerMono<sin> (*this);
    registerPair<sqrt> (*this);
    registerPair<square> (*this);
    registerPair<sub> (*this);
    registerNode<wrap::data<complex_data_lut<512>, nodalis::data::dynamic::table>, InterpretedNode, NoExtraComponent, true>();
    registerPair<tanh> (*this);
}

} // namespace math
} // namespace nodalis
