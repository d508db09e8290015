#include "nodes/instances/DynamicList.h"
#include "nodes/core/PerVoiceData.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"

#include <optional>

namespace nodalis::parameter
{

namespace ids = PropertyIds;

namespace
{
juce::ValueTree connectionsOf (NodeBase* node, juce::ValueTree switchTarget)
{
    return switchTarget.getOrCreateChildWithName (ids::Connections, node != nullptr ? node->getUndoManager() : nullptr);
}

DspNetwork* networkOf (NodeBase* node)
{
    return node != nullptr ? node->getRootNetwork() : nullptr;
}
} // namespace

//==============================================================================
dynamic_list::MultiOutputSlot::MultiOutputSlot (NodeBase* node, const juce::ValueTree& switchTargetTree)
    : ConnectionSourceManager (networkOf (node), connectionsOf (node, switchTargetTree)),
      switchTarget (switchTargetTree),
      parentNode (node),
      holder (new dynamic_base_holder())
{
    initConnectionSourceListener();
}

dynamic_list::MultiOutputSlot::~MultiOutputSlot() = default;

void dynamic_list::MultiOutputSlot::rebuildCallback()
{
    if (auto* node = parentNode.get())
        holder->setConnection (nullptr, createChain (node, getConnectionsTree(), true));
}

bool dynamic_list::MultiOutputSlot::isResolved() const
{
    return holder->getConnectedTarget() != nullptr || getConnectionsTree().getNumChildren() == 0;
}

//==============================================================================
dynamic_list::dynamic_list() : numOutputs ("NumParameters", 0)
{
}

dynamic_list::~dynamic_list()
{
    masterReference.clear();
}

void dynamic_list::initialise (NodeBase* node)
{
    if (node == nullptr)
        return;

    parentNode = node;
    auto* um = node->getUndoManager();
    auto nodeTree = node->getValueTree();

    switchTargets = nodeTree.getOrCreateChildWithName (ids::SwitchTargets, um);

    if (auto old = nodeTree.getChildWithName (ids::ModulationTargets); old.isValid())
        nodeTree.removeChild (old, um);

    {
        // The listener reports the children it finds; one build follows.
        const juce::ScopedValueSetter<bool> svs (rebuilding, true);
        switchTargetsListener.setCallback (switchTargets, vantor::valuetree::NotificationMode::Synchronous,
                                           [this] (juce::ValueTree, bool) { onSwitchTargetsChanged(); });
    }

    numOutputs.initialise (node);
    numOutputs.setAdditionalCallback ([this] (juce::Identifier id, juce::var v) { updateNumOutputs (id, v); });

    if (! rebuildOutputs())
    {
        if (auto* network = node->getRootNetwork())
        {
            juce::WeakReference<dynamic_list> self (this);

            network->addPostInitFunction ([self]
            {
                if (auto* l = self.get())
                    return l->rebuildOutputs();

                return true;
            });
        }
    }
}

dynamic_base_holder* dynamic_list::storeLastValue (int index, double value) noexcept
{
    if (! juce::isPositiveAndBelow (index, juce::jmin (outputs.size(), numLastValues)))
        return nullptr;

    lastValues[(size_t) index].store (value, std::memory_order_relaxed);
    return &outputs.getObjectPointerUnchecked (index)->getHolder();
}

void dynamic_list::call (int index, double value)
{
    auto* network = networkOf (parentNode.get());

    if (network != nullptr && network->isRealtimeCaller())
    {
        // Neither a wait nor a release here: a swap on another thread drops
        // the value (never one under the processing lock, see the header).
        const vantor::SpinReadWriteLock::ScopedTryRead sl (listLock);

        if (sl.holdsLock() || listLock.isWriteLockedByCurrentThread())
            if (auto* holder = storeLastValue (index, value))
                holder->call (value);

        return;
    }

    dynamic_base_holder::Ptr holder;

    {
        const vantor::SpinReadWriteLock::ScopedRead sl (listLock);
        holder = storeLastValue (index, value);
    }

    if (holder != nullptr)
        holder->call (value);
}

void dynamic_list::onSwitchTargetsChanged()
{
    if (! rebuilding)
        rebuildOutputs();
}

void dynamic_list::updateNumOutputs (const juce::Identifier&, const juce::var&)
{
    auto* node = parentNode.get();

    if (node == nullptr || ! switchTargets.isValid())
        return;

    const auto n = juce::jlimit (0, maxOutputs, numOutputs.getValue());

    if (switchTargets.getNumChildren() == n)
        return;

    // An undo or redo of the count brings back the children itself (their
    // changes were recorded beside it): adding or removing more here would
    // leave both.
    if (auto* network = node->getRootNetwork())
    {
        if (auto* pending = network->getUndoManager (true); pending != nullptr && pending->isPerformingUndoRedo())
        {
            rebuildOutputs();
            return;
        }
    }

    auto* um = node->getUndoManager();

    const juce::ScopedValueSetter<bool> svs (rebuilding, true);

    while (switchTargets.getNumChildren() > n)
        switchTargets.removeChild (switchTargets.getNumChildren() - 1, um);

    while (switchTargets.getNumChildren() < n)
    {
        juce::ValueTree st (ids::SwitchTarget);
        st.appendChild (juce::ValueTree (ids::Connections), nullptr);
        switchTargets.appendChild (st, um);
    }

    rebuildOutputs();
}

void dynamic_list::setNumOutputs (int n)
{
    auto* node = parentNode.get();

    numOutputs.storeValue (juce::jlimit (0, maxOutputs, n), node != nullptr ? node->getUndoManager() : nullptr);
    updateNumOutputs (numOutputs.getId(), numOutputs.getValue());
}

bool dynamic_list::rebuildOutputs()
{
    auto* node = parentNode.get();

    if (node == nullptr || ! switchTargets.isValid())
        return true;

    // The new list, built aside: slots whose tree stays are kept.
    juce::ReferenceCountedArray<MultiOutputSlot> newOutputs;
    juce::ReferenceCountedArray<MultiOutputSlot> keptOutputs;
    const auto count = juce::jmin (switchTargets.getNumChildren(), maxOutputs);
    newOutputs.ensureStorageAllocated (count);

    for (int i = 0; i < count; ++i)
    {
        const auto tree = switchTargets.getChild (i);
        MultiOutputSlot::Ptr slot;

        for (auto* existing : outputs)
            if (existing->getSwitchTargetTree() == tree)
                slot = existing;

        if (slot != nullptr)
            keptOutputs.add (slot);
        else
            slot = new MultiOutputSlot (node, tree);

        newOutputs.add (slot);
    }

    // Targets created since the slot was built are found now.
    for (auto* slot : keptOutputs)
        slot->rebuildCallback();

    std::unique_ptr<std::atomic<double>[]> newValues (new std::atomic<double>[(size_t) juce::jmax (1, count)]);

    for (int i = 0; i < juce::jmax (1, count); ++i)
        newValues[(size_t) i].store (0.0, std::memory_order_relaxed);

    {
        auto* network = node->getRootNetwork();
        std::optional<vantor::SpinReadWriteLock::ScopedWrite> sl;

        if (network != nullptr && network->isInitialised())
            sl.emplace (network->getProcessLock());

        // Second: a thread under the read side of the processing lock never
        // finds it taken (this thread waited for that one above), so a call
        // from there neither drops its value nor waits.
        const vantor::SpinReadWriteLock::ScopedWrite listWrite (listLock);

        for (int i = 0; i < juce::jmin (count, numLastValues); ++i)
            newValues[(size_t) i].store (lastValues[(size_t) i].load (std::memory_order_relaxed), std::memory_order_relaxed);

        outputs.swapWith (newOutputs);
        lastValues.swap (newValues);
        numLastValues = count;
        numOutputsNow.store (outputs.size(), std::memory_order_relaxed);
    }

    // The previous list goes here, outside the locks: slots that left are
    // deleted on this thread.
    newOutputs.clear();
    newValues.reset();

    for (auto* slot : outputs)
        if (! slot->isResolved())
            return false;

    // Values for every voice, as a parameter set from outside the voice
    // rendering: the audio thread may be rendering a voice right now, and
    // this thread must neither write into that voice alone nor end it
    // (a voice manager on a gate output that last sent 0).
    const VoiceHandler::ScopedAllVoices allVoices;

    for (int i = 0; i < outputs.size(); ++i)
    {
        auto& holder = outputs.getObjectPointerUnchecked (i)->getHolder();
        const auto v = getLastValue (i);
        holder.setDisplayValue (v);

        if (holder.getConnectedTarget() != nullptr)
            holder.call (v);
    }

    return true;
}

} // namespace nodalis::parameter
