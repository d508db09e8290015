#pragma once

// parameter::clone_holder: the output of the clone control nodes. A
// connection from the node's output to a parameter inside the first clone
// of a clone container becomes one target per clone (the parameter at the
// same position of every clone), addressed by clone index; each clone gets
// its own value (setCloneValue).
//
// setConnection (node, target) (the holder's setParameter): stores the
// target and leaves the container it was bound to (its clone-change
// callback and the owner's clone-count listener); a chain of one entry
// counts as that entry. With a node and a target:
// - the node inside a clone container: the container is kept (weakly), the
//   targets are collected (rebuild), the holder follows the container's
//   clone changes (rebuild again) and the owner's listener is registered
//   with the container's clone manager (which tells it the count at once);
// - otherwise error 22 "Can't connect clone source to uncloned node" is
//   recorded for the node and the holder is cleared.
// A connection that works removes the error 22 recorded for the node of an
// earlier failed one.
//
// rebuild (container): finds the parameter whose callback is the target
// (each target of a chain in turn) below the container; one inside a
// clone other than the first records error 22 "You need to connect the
// first clone" for the container and leaves the holder without targets
// (the error 22 this holder recorded for the container is removed first;
// the container's own error 22, clones that don't match, stays). Otherwise each clone's
// target is the parameter at the same index path, or, for a chain, a chain
// per clone (the first connection's entry first, then the others', each
// with its own unscaled flag). The targets are swapped in under the write
// side of the holder's lock, then every clone value stored so far is sent
// again (read, not stored again: a value another thread sets meanwhile is
// kept and sent after the older one).
//
// setCloneValue (i, x): stores x as clone i's value (indexes 0 ... 127; any
// other, and a value that is not a finite number, is ignored) and, when clone i has a target, calls it with x, mapped
// from 0 ... 1 into the target's range when the holder converts (a
// normalised output and a target that takes scaled values).
//
// Threads: setConnection, rebuild on the thread that edits the network
// (they allocate; rebuild takes the write side of the lock). setCloneValue
// on any thread, the audio thread included: it stores, then tries the read
// side without waiting; while a rebuild swaps the targets it only stores
// (the rebuild sends the stored values once the new targets are in).

#include "nodes/instances/ParameterHolder.h"
#include "nodes/containers/CloneNode.h"

#include <array>
#include <atomic>

namespace nodalis::parameter
{

class clone_holder : public dynamic_base_holder
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<clone_holder>;

    static constexpr int maxClones = CloneNode::maxDuplicates;

    clone_holder();
    ~clone_holder() override;

    // The owner's clone-count listener (registered with the container the
    // targets live in) and whether its values are normalised.
    void setOwner (wrap::clone_manager::Listener* owner, bool normalisedOutput);

    // The holder's last value only (the clone values go through
    // setCloneValue).
    void call (double value) override;

    // See the header comment.
    void setConnection (NodeBase* node, dynamic_base::Ptr newTarget) override;
    void setParameter (NodeBase* node, dynamic_base::Ptr newTarget) { setConnection (node, newTarget); }

    void rebuild (CloneNode* container);

    void setCloneValue (int index, double value) noexcept;

    // The stored value of the clone (0 for one never set or outside).
    double getCloneValue (int index) const noexcept;

    // Inspection (editing thread): the number of per-clone targets, the
    // container the holder is bound to.
    int getNumCloneTargets() const;
    CloneNode* getCloneContainer() const { return dynamic_cast<CloneNode*> (cloneContainer.get()); }
    bool isConvertingRange() const noexcept { return rangeConversion; }

    // The holder of a node object that hands one out (null otherwise).
    template <typename T>
    static clone_holder* getFromNode (void* object)
    {
        return object != nullptr ? &static_cast<T*> (object)->getParameter() : nullptr;
    }

private:
    struct Collected
    {
        juce::ReferenceCountedArray<dynamic_base> targets;
        bool unscaled = false;
        bool ok = false;
    };

    Collected collectCloneTargets (CloneNode& container, dynamic_base* t);
    void unbind();

    // Calls clone i's target (if any) with the value, without storing it.
    void sendToTarget (int index, double value) noexcept;

    dynamic_base::Ptr target;
    juce::ReferenceCountedArray<dynamic_base> cloneTargets;
    std::array<std::atomic<double>, maxClones> cloneValues {};
    std::atomic<int> numCloneValues { 0 };
    mutable vantor::SpinReadWriteLock cloneLock;
    std::atomic<bool> rangeConversion { false };
    bool normalised = false;
    NodeBase::WeakPtr cloneContainer;
    juce::WeakReference<wrap::clone_manager::Listener> ownerListener;
    NodeBase::WeakPtr failedNode;
    NodeBase::WeakPtr errorContainer;

    JUCE_DECLARE_WEAK_REFERENCEABLE (clone_holder)
    JUCE_DECLARE_NON_COPYABLE (clone_holder)
};

} // namespace nodalis::parameter
