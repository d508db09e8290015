#pragma once

// parameter::dynamic_list: the outputs of a control node that has a
// variable number of them (the envelopes, later the cross-fader, the xy pad
// and the slider bank). The node property "NumParameters" gives the count;
// the node tree keeps one "SwitchTarget" per output below "SwitchTargets",
// each with the "Connections" of that output; every output forwards the
// values sent to it to its connected parameters (scaled into each target's
// range), through a holder of its own (MultiOutputSlot).
//
//   "SwitchTargets" > "SwitchTarget" (one per output, in output order)
//                       > "Connections" > "Connection" {"NodeId", "ParameterId"}
//
// A node connects an output with the descriptor {"ID", "ParameterId" = the
// output index, "SwitchTarget": true} (connection::getTargetTree).
//
// initialise (node): keeps the node, gets or creates "SwitchTargets",
// removes a "ModulationTargets" child left from older trees, follows the
// child list of "SwitchTargets" and binds "NumParameters" (a change runs
// updateNumOutputs), then builds the outputs. When an output has
// connections whose target does not exist yet, a deferred function of the
// network builds them again until that succeeds (or the list is gone).
//
// updateNumOutputs: the count, limited to 0 ... maxOutputs, becomes the
// number of "SwitchTarget" children (the last ones removed, new ones with
// an empty "Connections" appended, through the network's undo manager), and
// the outputs are built again once. While the undo manager undoes or redoes,
// the children are left to the undo (it restores them with the count) and
// only the outputs are built again.
//
// rebuildOutputs: builds the new output list aside, from the "SwitchTarget"
// children (at most maxOutputs): an output whose tree stays keeps its slot
// (and its connections are resolved again), a new tree gets a new slot. The
// new list and a value array of its size (the last values of the outputs
// that stay by index, 0 for the others) are swapped in under the write side
// of the network's processing lock (taken once the network was prepared),
// so that a block that sends meanwhile finishes with the old list, and
// within it under the write side of the list's own lock, so that a call
// from a thread that holds no side of the processing lock finishes with the
// old list too (or waits for the new one); slots that left are released
// after the locks, on this thread. Then, when every
// output with connections found its target, each output's holder gets its
// last value and sends it to its target as a value for every voice
// (VoiceHandler::ScopedAllVoices, like a parameter set from outside the
// voice rendering); true then, else false. These sends run outside the lock:
// a target's setter may run on any thread.
//
// call (index, value): stores the value as the output's last value and
// sends it through the output's holder; an index outside the outputs is
// ignored. It reads the list under the read side of the list's own lock:
// - on a thread that must not wait (inside the network's processing, or an
//   audio thread of its controller: DspNetwork::isRealtimeCaller), through a
//   try of that read side, held while the holder passes the value on; a try
//   that fails (only while another thread swaps the list and this one holds
//   no side of the processing lock) drops the value. Under the read side of
//   the processing lock the try always succeeds: the swap needs its write
//   side first.
// - on any other thread (message, script, a thread that holds either side
//   of the processing lock), through the blocking read side, held only
//   while the value is stored and the holder is taken (a reference): the
//   holder passes the value on after the lock is left, so that a target's
//   setter may wait for the processing lock while the editing thread, under
//   that lock's write side, waits to swap the list. The reference may be the
//   last one of an output that left meanwhile: it is released on this
//   thread.
//
// Threads:
// - initialise, updateNumOutputs, rebuildOutputs and the tree listeners run
//   on the thread that edits the network (message or script thread); they
//   allocate.
// - call from any thread (the audio thread while the network processes, a
//   thread that holds the write side of its processing lock (prepare,
//   reset), the message or script thread when a value is set from outside,
//   a connection on the audio thread): it never allocates; it waits (a spin
//   wait for one swap) only on the threads that may. The list and the value
//   array change only under the write sides of both locks, so every caller
//   sees a whole list.
// - getNumOutputs from any thread (the count of the list last swapped in; a
//   call with an index the list no longer has is ignored).
// - getLastValue and getOutput: under the processing lock or on the editing
//   thread.

#include "nodes/instances/ParameterHolder.h"
#include "nodes/network/ConnectionSource.h"
#include "nodes/network/NodeProperty.h"

#include <atomic>
#include <memory>

namespace nodalis::parameter
{

class dynamic_list
{
public:
    // The most outputs a list builds: far more than a node shows, few enough
    // that a damaged "NumParameters" cannot fill memory with outputs.
    static constexpr int maxOutputs = 64;

    // One output: the connections of one "SwitchTarget" and the holder that
    // passes the output's values on to them.
    class MultiOutputSlot : public ConnectionSourceManager,
                            public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<MultiOutputSlot>;

        // Gets or creates the "Connections" child (undoable) and follows it.
        MultiOutputSlot (NodeBase* node, const juce::ValueTree& switchTargetTree);
        ~MultiOutputSlot() override;

        // The callback of the connections (scaled into each target's range)
        // becomes the holder's target.
        void rebuildCallback() override;

        juce::ValueTree getSwitchTargetTree() const { return switchTarget; }
        dynamic_base_holder& getHolder() const noexcept { return *holder; }

        // The holder has a target, or the connections tree is empty.
        bool isResolved() const;

    private:
        juce::ValueTree switchTarget;
        juce::WeakReference<NodeBase> parentNode;
        const dynamic_base_holder::Ptr holder;

        JUCE_DECLARE_NON_COPYABLE (MultiOutputSlot)
    };

    dynamic_list();
    ~dynamic_list();

    void initialise (NodeBase* node);

    // The change callback of "NumParameters" (see the header comment).
    void updateNumOutputs (const juce::Identifier& id, const juce::var& newValue);

    // Writes "NumParameters" (through the undo manager) and brings the
    // outputs to that count, also when the stored value was that already.
    void setNumOutputs (int numOutputs);

    bool rebuildOutputs();

    int getNumOutputs() const noexcept { return numOutputsNow.load (std::memory_order_relaxed); }

    // The last value sent to the output (0 for one that none reached and
    // outside the outputs).
    double getLastValue (int index) const noexcept
    {
        return juce::isPositiveAndBelow (index, numLastValues) ? lastValues[(size_t) index].load (std::memory_order_relaxed) : 0.0;
    }

    // The output at the index (null outside).
    MultiOutputSlot* getOutput (int index) const noexcept
    {
        return juce::isPositiveAndBelow (index, outputs.size()) ? outputs.getObjectPointerUnchecked (index) : nullptr;
    }

    // See the header comment (threads included).
    void call (int index, double value);

    NodeBase* getParentNode() const { return parentNode.get(); }
    const NodePropertyT<int>& getNumOutputsProperty() const noexcept { return numOutputs; }

private:
    void onSwitchTargetsChanged();

    // Stores the value as the output's last value and gives its holder (null
    // for an index outside the list). Under a read side of listLock.
    dynamic_base_holder* storeLastValue (int index, double value) noexcept;

    vantor::valuetree::ChildListener switchTargetsListener;
    NodePropertyT<int> numOutputs;
    juce::ValueTree switchTargets;
    std::unique_ptr<std::atomic<double>[]> lastValues;
    int numLastValues = 0;
    juce::ReferenceCountedArray<MultiOutputSlot> outputs;
    // The size of outputs, for readers on any thread.
    std::atomic<int> numOutputsNow { 0 };
    // Guards outputs, lastValues and numLastValues for call (see the header
    // comment); written only inside the write side of the processing lock
    // once the network was prepared.
    vantor::SpinReadWriteLock listLock;
    juce::WeakReference<NodeBase> parentNode;
    bool rebuilding = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic_list)
    JUCE_DECLARE_NON_COPYABLE (dynamic_list)
};

} // namespace nodalis::parameter
