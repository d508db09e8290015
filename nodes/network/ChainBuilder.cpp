/*
 * Turns the connections stored under one modulation source into a single callback object that
 * drives their targets. createChain resolves the stored node and parameter IDs against the live
 * network, then either hands back the lone target's own parameter or collects the targets in a
 * dynamic chain. Its result is null as soon as one connection can't be resolved, so a caller gets
 * a complete chain or nothing. Besides that result it changes the network's error list.
 */
#include "nodes/network/DynamicParameter.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeContainer.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/instances/ParameterHolder.h"

#include <cmath>

namespace nodalis
{

namespace ids = PropertyIds;

namespace
{
// Equal, or with the same inversion within 0.001 in start, upper bound, skew
// and interval.
bool rangesMatch (const ParameterRange& a, const ParameterRange& b)
{
    if (a.inverted != b.inverted)
        return false;

    if (a == b)
        return true;

    // The upper bound is the larger of start and end, so 0 to 1 and 1 to 0 differ by 1 in start
    // but by 0 here.
    const auto diffs = { std::abs (a.rng.start - b.rng.start),
                         std::abs (juce::jmax (a.rng.start, a.rng.end) - juce::jmax (b.rng.start, b.rng.end)),
                         std::abs (a.rng.skew - b.rng.skew),
                         std::abs (a.rng.interval - b.rng.interval) };

    return std::max (diffs) < 0.001;
}

bool isSoftBypassContainer (NodeBase* node)
{
    return dynamic_cast<NodeContainer*> (node) != nullptr
           && node->getValueTree()[ids::FactoryPath].toString() == "container.soft_bypass";
}
} // namespace

parameter::dynamic_base::Ptr createChain (NodeBase* node, const juce::ValueTree& connectionsTree, bool scaled)
{
    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;

    if (network == nullptr || ! connectionsTree.isValid() || connectionsTree.getNumChildren() == 0)
        return nullptr;

    const auto sourceRange = ParameterRange::fromValueTree (connectionsTree.getParent(), ParameterRange::RangeIdentifier::nodalis);
    juce::ReferenceCountedObjectPtr<parameter::dynamic_chain_base> chain;

    for (auto c : connectionsTree)
    {
        const auto nodeId = c[ids::NodeId].toString();
        const auto parameterId = c[ids::ParameterId].toString();

        auto* target = dynamic_cast<NodeBase*> (network->get (nodeId).getObject());

        if (target == nullptr)
            return nullptr;

        network->getErrorList().removeError (target, 24);

        parameter::dynamic_base::Ptr t;
        bool unscaled = false;

        if (parameterId != ids::Bypassed.toString())
        {
            auto* p = target->getParameterFromName (parameterId);

            // A parameter without a callback has nothing to drive yet.
            if (p == nullptr || p->getDynamicParameter() == nullptr)
                return nullptr;

            t = p->getDynamicParameter();
            unscaled = NodeTypeRegistry::isUnscaledParameter (p->getTreeWithValue());
        }
        else
        {
            if (! isSoftBypassContainer (target))
            {
                network->getErrorList().addError (target, { 17, 0, 0 }, "Can't add a bypass here");
                return nullptr;
            }

            t = new NodeBase::DynamicBypassParameter (target);
        }

        // A lone target needs no chain when its value may pass through as it is: scaling is off,
        // the parameter takes unscaled values, or source and target share a range, such as 0 to 1
        // on both sides. A 0 to 1 source with a 0 to 100 target falls through to a chain of one.
        if (connectionsTree.getNumChildren() == 1)
        {
            if (! scaled || unscaled || rangesMatch (t->getRange(), sourceRange))
                return t;
        }

        if (chain == nullptr)
        {
            if (scaled)
                chain = new parameter::dynamic_chain<1>();
            else
                chain = new parameter::dynamic_chain<0>();

            chain->updateRange (connectionsTree.getParent());
        }

        chain->addTarget (t, unscaled);
    }

    // The returned pointer takes its own reference before the local one is released.
    return chain.get();
}

} // namespace nodalis
