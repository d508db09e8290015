/*
 * Fans one connection out to the same parameter in each clone of a container and keeps the value
 * stored for each clone apart from the targets. Connecting resolves the container and calls
 * rebuild, which asks collectCloneTargets for the per-clone targets, swaps them in and replays the
 * stored values. setCloneValue stores first and then sends through the same sendToTarget that the
 * replay uses. The lock covers the target array and the conversion flag, while the values are
 * atomics outside it, so a value whose send is skipped during a swap is still there for the
 * replay.
 */
#include "nodes/instances/CloneHolder.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/NodeParameter.h"

#include <cmath>

namespace nodalis::parameter
{

namespace
{
constexpr int cloneErrorCode = 22;

// The first parameter below the node (its own, then its children's, depth
// first) whose callback is the target.
Parameter* findParameter (NodeBase* node, const dynamic_base* t)
{
    // A null target must stop here: it would otherwise match the first parameter that has no
    // callback.
    if (node == nullptr || t == nullptr)
        return nullptr;

    for (auto* p : *node)
        if (p->getDynamicParameter().get() == t)
            return p;

    for (auto* child : node->getChildNodes (false))
        if (auto* p = findParameter (child, t))
            return p;

    return nullptr;
}

void recordError (NodeBase* node, const juce::String& message)
{
    if (auto* n = node != nullptr ? node->getRootNetwork() : nullptr)
        n->getErrorList().addError (node, { cloneErrorCode, 0, 0 }, message);
}

void removeError (NodeBase* node)
{
    if (auto* n = node != nullptr ? node->getRootNetwork() : nullptr)
        n->getErrorList().removeError (node, cloneErrorCode);
}
} // namespace

clone_holder::clone_holder() : dynamic_base_holder (false, false)
{
    for (auto& v : cloneValues)
        v.store (0.0, std::memory_order_relaxed);
}

clone_holder::~clone_holder()
{
    // Weak references to this holder turn null before the unbinding starts, so nothing reaches it
    // through one while it is being destroyed.
    masterReference.clear();
    unbind();
}

// Belongs before setConnection, which registers the listener and builds with the flag. Replacing
// the owner while bound would make unbind remove the new listener and leave the old one
// registered.
void clone_holder::setOwner (wrap::clone_manager::Listener* owner, bool normalisedOutput)
{
    ownerListener = owner;
    normalised = normalisedOutput;
}

void clone_holder::call (double value)
{
    setDisplayValue (value);
}

void clone_holder::unbind()
{
    if (auto* c = getCloneContainer())
    {
        c->getCloneChangeBroadcaster().removeListener (*this);

        if (auto* l = ownerListener.get())
            c->getCloneManager().removeListener (l);
    }

    cloneContainer = nullptr;
}

void clone_holder::setConnection (NodeBase* node, dynamic_base::Ptr newTarget)
{
    // Has to come before cloneContainer is replaced, since unbind finds the container to leave
    // through it.
    unbind();

    if (auto* chain = dynamic_cast<dynamic_chain_base*> (newTarget.get()); chain != nullptr && chain->getNumTargets() == 1)
        newTarget = chain->getTarget (0);

    target = newTarget;

    if (node == nullptr || target == nullptr)
    {
        // Declared outside the lock's scope so that the old targets are released after the lock is
        // left. The stored clone values are kept, and a later connection sends them.
        juce::ReferenceCountedArray<dynamic_base> old;

        {
            const vantor::SpinReadWriteLock::ScopedWrite sl (cloneLock);
            old.swapWith (cloneTargets);
        }

        return;
    }

    auto* container = (node != nullptr ? node->findParentCloneNode() : nullptr);

    if (container == nullptr)
    {
        recordError (node, "Can't connect clone source to uncloned node");
        failedNode = node;
        // Goes one level deep only: the null arguments take the early return above, which also
        // drops the target just stored.
        setConnection (nullptr, nullptr);
        return;
    }

    if (auto* previous = failedNode.get())
        removeError (previous);

    failedNode = nullptr;
    cloneContainer = container;
    rebuild (container);

    container->getCloneChangeBroadcaster().addListener (*this, [] (clone_holder& h, CloneNode* c)
    {
        if (c != nullptr)
            h.rebuild (c);
    }, false);

    // Comes after rebuild because the manager reports its count at once: values the owner sends in
    // answer then find the new targets.
    if (auto* l = ownerListener.get())
        container->getCloneManager().addListener (l);
}

clone_holder::Collected clone_holder::collectCloneTargets (CloneNode& container, dynamic_base* t)
{
    Collected result;
    auto* p = findParameter (&container, t);

    // Only the error this holder recorded: the container keeps its own
    // error 22 (clones that don't match) under the same code.
    if (errorContainer.get() == &container)
    {
        removeError (&container);
        errorContainer = nullptr;
    }

    if (p == nullptr)
        return result;

    const auto cloneNodes = container.getValueTree().getChildWithName (PropertyIds::Nodes);
    const auto parameterTree = p->getTreeWithValue();
    const auto path = CloneNode::getIndexPath (cloneNodes, parameterTree);

    // An empty path names no clone, so the result stays not ok, without an error.
    if (path.isEmpty())
        return result;

    if (path.getFirst() != 0)
    {
        recordError (&container, "You need to connect the first clone");
        errorContainer = &container;
        return result;
    }

    result.unscaled = NodeTypeRegistry::isUnscaledParameter (parameterTree);

    // Entry 0 of the path is the clone index and the rest is the position inside the clone. With
    // path 0, 2, 1 each clone is followed along 2, 1.
    for (int i = 0; i < cloneNodes.getNumChildren() && i < maxClones; ++i)
    {
        auto tree = CloneNode::followIndexPath (cloneNodes.getChild (i), path, 1);
        auto* cp = tree.isValid() ? CloneNode::EquivalentTreeList::getParameterForTree (&container, tree) : nullptr;
        // A clone without a counterpart gets a null entry so that array index and clone index stay
        // equal: with targets a, null, c, clone 2 still reaches c.
        result.targets.add (cp != nullptr ? cp->getDynamicParameter().get() : nullptr);
    }

    result.ok = true;
    return result;
}

void clone_holder::rebuild (CloneNode* container)
{
    if (container == nullptr)
        return;

    juce::ReferenceCountedArray<dynamic_base> newTargets;
    bool convert = false;

    if (auto* chain = dynamic_cast<dynamic_chain_base*> (target.get()))
    {
        // One chain per clone: the chains convert into each target's range
        // themselves.
        for (int k = 0; k < chain->getNumTargets(); ++k)
        {
            auto c = collectCloneTargets (*container, chain->getTarget (k));

            if (! c.ok)
            {
                // One target that can't be collected discards the chains built so far, so a partly
                // working connection is never swapped in.
                newTargets.clear();
                break;
            }

            for (int i = 0; i < c.targets.size(); ++i)
            {
                // The first pass creates the chains and later passes only add to them: 2 targets
                // and 3 clones give 3 chains of 2 entries.
                if (k == 0)
                {
                    dynamic_chain_base* perClone = normalised ? static_cast<dynamic_chain_base*> (new dynamic_chain<1>())
                                                              : static_cast<dynamic_chain_base*> (new dynamic_chain<0>());
                    newTargets.add (perClone);
                }

                if (i < newTargets.size() && c.targets[i] != nullptr)
                    static_cast<dynamic_chain_base*> (newTargets.getObjectPointerUnchecked (i))->addTarget (c.targets[i], c.unscaled);
            }
        }
    }
    else if (target != nullptr)
    {
        auto c = collectCloneTargets (*container, target.get());

        if (c.ok)
        {
            newTargets = c.targets;
            // Stays false for chains, whose values would otherwise be converted twice.
            convert = normalised && ! c.unscaled;
        }
    }

    {
        // Targets and flag change together, so a sender can't pair a new target with the old
        // conversion.
        const vantor::SpinReadWriteLock::ScopedWrite sl (cloneLock);
        newTargets.swapWith (cloneTargets);
        rangeConversion.store (convert);
    }

    newTargets.clear();

    // Sends what is stored without storing it again: a value set meanwhile
    // on another thread stays, and is sent once more when it came in while
    // this sent the older one.
    const auto n = numCloneValues.load (std::memory_order_acquire);

    // The count is the highest index set plus one, so if only clone 5 was set, clones 0 to 4 are
    // sent 0.
    for (int i = 0; i < n; ++i)
    {
        auto v = cloneValues[(size_t) i].load (std::memory_order_acquire);

        // If 0.2 is sent while another thread stores 0.7, the second pass sends 0.7. The limit
        // keeps a constantly changing value from holding this loop.
        for (int attempt = 0; attempt < 4; ++attempt)
        {
            sendToTarget (i, v);
            const auto now = cloneValues[(size_t) i].load (std::memory_order_acquire);

            if (now == v)
                break;

            v = now;
        }
    }
}

void clone_holder::setCloneValue (int index, double value) noexcept
{
    // A NaN never equals itself, so it would defeat the comparison in rebuild's replay.
    if (! juce::isPositiveAndBelow (index, maxClones) || ! std::isfinite (value))
        return;

    cloneValues[(size_t) index].store (value, std::memory_order_release);

    // Raises the count but never lowers it. A failed exchange reloads n, so the loop ends if
    // another thread has already gone past this index.
    for (auto n = numCloneValues.load (std::memory_order_relaxed); n <= index;)
        if (numCloneValues.compare_exchange_weak (n, index + 1, std::memory_order_acq_rel))
            break;

    sendToTarget (index, value);
}

void clone_holder::sendToTarget (int index, double value) noexcept
{
    const vantor::SpinReadWriteLock::ScopedTryRead sl (cloneLock);

    // The try may also fail because this thread holds the write side itself, in which case reading
    // is still allowed.
    if (! sl.holdsLock() && ! cloneLock.isWriteLockedByCurrentThread())
        return;

    if (auto* t = index < cloneTargets.size() ? cloneTargets.getObjectPointerUnchecked (index) : nullptr)
    {
        auto v = value;

        if (rangeConversion.load (std::memory_order_relaxed))
            v = t->getRange().convertFrom0to1 (value, true);

        // Runs with the lock held, so a rebuild can't swap out and release the target during the
        // call.
        t->call (v);
    }
}

double clone_holder::getCloneValue (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, maxClones) ? cloneValues[(size_t) index].load (std::memory_order_relaxed) : 0.0;
}

int clone_holder::getNumCloneTargets() const
{
    const vantor::SpinReadWriteLock::ScopedRead sl (cloneLock);
    return cloneTargets.size();
}

} // namespace nodalis::parameter
