// The registrations of the "math" library, made in the library's order and
// then sorted by id in natural order (naturallyBefore): the operators with
// a per-voice operand as pairs (256 and 1 voices), the others as 1-voice
// builds only; "neural" (NeuralNode.h), a node class of its own, as a pair;
// the transfer functions "map", "pack" and "table" (LookupNodes.h), 1-voice
// builds, the lookups with their data slot, "map" with its curve view
// (MapEditor.h).

#include "nodes/graph/DataWrapper.h"
#include "nodes/graph/NodeCreation.h"
#include "nodes/graph/NodeEditorKeys.h"
#include "nodes/math/LookupNodes.h"
#include "nodes/math/MapEditor.h"
#include "nodes/math/MathOperators.h"
#include "nodes/math/NeuralNode.h"

#include <algorithm>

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

// Natural order of ids, case-insensitive: where both have a digit the runs
// of digits compare as numbers; otherwise the first differing characters
// decide, upper-cased, one that is no letter or digit before one that is;
// an id that ends first sorts first.
bool naturallyBefore (const juce::String& a, const juce::String& b)
{
    auto pa = a.getCharPointer();
    auto pb = b.getCharPointer();

    while (! pa.isEmpty() && ! pb.isEmpty())
    {
        if (juce::CharacterFunctions::isDigit (*pa) && juce::CharacterFunctions::isDigit (*pb))
        {
            // Compare the runs by length once leading zeros are gone, then
            // digit by digit.
            while (*pa == '0' && juce::CharacterFunctions::isDigit (pa[1]))
                ++pa;

            while (*pb == '0' && juce::CharacterFunctions::isDigit (pb[1]))
                ++pb;

            auto ea = pa;
            auto eb = pb;
            int la = 0, lb = 0;

            while (juce::CharacterFunctions::isDigit (*ea)) { ++ea; ++la; }
            while (juce::CharacterFunctions::isDigit (*eb)) { ++eb; ++lb; }

            if (la != lb)
                return la < lb;

            for (; pa != ea; ++pa, ++pb)
                if (*pa != *pb)
                    return *pa < *pb;

            continue;
        }

        const auto ca = juce::CharacterFunctions::toUpperCase (*pa);
        const auto cb = juce::CharacterFunctions::toUpperCase (*pb);

        if (ca != cb)
        {
            // A character that is no letter or digit sorts first.
            const auto aa = juce::CharacterFunctions::isLetterOrDigit (ca);
            const auto ab = juce::CharacterFunctions::isLetterOrDigit (cb);
            return aa != ab ? ab : ca < cb;
        }

        ++pa;
        ++pb;
    }

    return pa.isEmpty() && ! pb.isEmpty();
}

void sortNaturally (NodeFactory::ItemList& list)
{
    std::stable_sort (list.items.begin(), list.items.end(),
                      [] (const NodeFactory::Item& x, const NodeFactory::Item& y)
                      { return naturallyBefore (x.id.toString(), y.id.toString()); });
}
} // namespace

Factory::Factory (DspNetwork* network) : NodeFactory (network)
{
    using namespace Operations;

    registerPair<add> (*this);
    registerMono<fill1> (*this);
    registerPair<tanh> (*this);
    registerPair<fmod> (*this);
    registerPair<mul> (*this);
    registerPair<sub> (*this);
    registerPair<div> (*this);
    registerPair<clip> (*this);
    registerMono<clear> (*this);
    registerMono<sin> (*this);
    registerMono<pi> (*this);
    registerMono<sig2mod> (*this);
    registerMono<mod2sig> (*this);
    registerMono<rect> (*this);
    registerMono<mod_inv> (*this);
    registerMono<inv> (*this);
    registerMono<abs> (*this);
    registerPair<square> (*this);
    registerPair<sqrt> (*this);
    registerPair<pow> (*this);
    registerPair<intensity> (*this);
    registerNode<map, InterpretedNode, map_editor>();
    registerNode<wrap::data<complex_data_lut<512>, nodalis::data::dynamic::table>, InterpretedNode, editors::TableEditor0, true>();
    registerNode<wrap::data<complex_data_lut<0>, nodalis::data::dynamic::sliderpack>, InterpretedNode, editors::SliderPackEditor0, true>();
    registerNodeClassPair<NeuralNode<256>, NeuralNode<1>>();

    // Both lists are kept in natural id order.
    sortNaturally (monoNodes);
    sortNaturally (polyNodes);
}

} // namespace math
} // namespace nodalis
