#pragma once

// The "clone" container: a row of structurally equal children (the clones,
// each a container) of which the first "NumClones" run, in the mode of
// "SplitSignal": 0 "Serial" (one after another on the block), 1 "Parallel"
// (each on silence, every output added to the input) or 2 "Copy" (each on
// a copy of the input, the output their sum). Parallel and copy mode run
// blocks of 1, 2, 3, 4, 6, 8 or 16 channels; other counts pass unchanged.
// Bypassed, only the first clone runs (in place). Frames are not
// processed; events and resets reach the active clones.
//
// wrap::clone_manager: what control nodes that address single clones
// listen to: the number of active clones (listeners held weakly, listed
// once, told the current count when they register and every change after).
// wrap::clone_base: the clone bookkeeping of the container: its lock, the
// stored specs, the mode and the two work buffers (C channels of n samples
// for a block of C channels and n samples, sized channel count x block
// size at preparation and at a mode change, under the write side of the
// lock), and the block processing of the three modes.
//
// "NumClones" (1 ... 16, "MaxValue" following the number of clones):
// clones at and above the value are bypassed; the active count is the
// value truncated, at most the number of clones, 1 for a value below 1.
// A clone added while the value equalled the count before raises it (a
// value that followed the count keeps following it), and so does a clone
// removed. Stored values reach the callbacks limited to the range (no
// number: the default), so only the modes 0, 1 and 2 are ever stored.
//
// Keeping the clones equal: a change of a parameter property ("MinValue",
// "MaxValue", "StepSize", "SkewFactor", "Value", "Automated", "Bypassed")
// or display property ("NodeColour", "Folded", "ShowParameters",
// "IsVertical", "Comment", "Frozen", "Index", "EmbeddedData") of a tree in
// one clone is written, through the undo manager, to the tree at the same
// position of every other clone (a clone root's "Bypassed" is not: the
// count drives it); a connection added inside a clone is added to every
// other clone, pointing at the node in the same position of that clone
// (one whose target is no node of this container is not), and a removed
// one is removed there too. Every change of the structure checks it: a
// first clone that is no container, and every clone that differs from the
// first, record error 22 ("clone root element must be a container",
// "clone doesn't match").
//
// "ShowClones" (default true) and "DisplayedClones" say which clones the
// graph shows: all, or those of the text ("1;3-4", numbers from 1; entries
// beyond the number of clones are dropped), clone 1 for an empty set.
//
// The graph's three actions: setShowClones, duplicateFirstClone (asks for
// the number through the engine's name prompt, limited to 1 ... 128, and
// appends that many less one copies of the first clone with fresh ids)
// and removeAllButFirstClone (the removed nodes are deleted later on the
// message thread when nothing uses them).
//
// A new clone container holds one "container.chain" named "<ID>_child",
// coloured 0xff949494.
//
// Threads: construction, the listeners, the graph actions on the thread
// that edits the network. The parameter callbacks on any thread; the
// active count is an atomic. A "SplitSignal" change on a thread that
// processes the network (an audio thread, or a connection inside the
// network) only stores the requested mode: the message thread writes
// "IsVertical" and rebuilds the buffers at its next tick, and blocks keep
// the old mode until then (the rebuild waits for the block's read side,
// which the audio thread holds while the clones run). Blocks, events and
// resets only try the read side of the clone lock and pass while another
// thread holds its write side.

#include "nodes/containers/SerialNode.h"
#include "nodes/network/NodeProfiler.h"
#include "nodes/containers/MessageThreadCall.h"
#include "ui/infrastructure/messaging/LambdaBroadcaster.h"

#include <atomic>
#include <functional>
#include <vector>

namespace nodalis
{

namespace wrap
{

class clone_manager
{
public:
    class Listener
    {
    public:
        virtual ~Listener() { masterReference.clear(); }
        virtual void numClonesChanged (int newNumClones) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    clone_manager();
    virtual ~clone_manager();

    // Appended unless listed already; told the current count either way.
    virtual void addListener (Listener* l);

    // Every entry of the listener.
    void removeListener (Listener* l);

    virtual int getNumClones() const = 0;

    int getNumActiveClones() const noexcept { return numActiveClones.load (std::memory_order_acquire); }
    int getNumListeners() const;

    vantor::SpinReadWriteLock& getCloneLock() noexcept { return lock; }

    // Stores the count and, when it changed, tells every listener. mayWait:
    // whether the calling thread may wait for an editing thread that changes
    // the list; when it may not and the list is busy, nobody is told and the
    // result is false (the caller tells them later, tellListeners).
    bool setNumActiveClones (int newCount, bool mayWait);

    // Tells every listener the current count; false as above.
    bool tellListeners (bool mayWait);

protected:
    vantor::SpinReadWriteLock lock;

private:
    std::atomic<int> numActiveClones { 1 };
    mutable vantor::BusySpinLock listenerLock;
    std::vector<juce::WeakReference<Listener>> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (clone_manager)
    JUCE_DECLARE_NON_COPYABLE (clone_manager)
};

// DataType: getClones() (the clone nodes in order) and getNumClones().
template <typename DataType, int NumModes>
class clone_base : public clone_manager
{
public:
    explicit clone_base (DataType d) : cloneData (d) {}

    ~clone_base() override
    {
        const vantor::SpinReadWriteLock::ScopedWrite sl (lock);
        workBuffer.free();
        inputCopy.free();
        bufferSize = 0;
    }

    int getNumClones() const override { return cloneData.getNumClones(); }

    // Stores the prepared specs and rebuilds the buffers for them, under
    // the write side of the lock.
    void prepare (double sampleRate, int blockSize, int numChannels)
    {
        const vantor::SpinReadWriteLock::ScopedWrite sl (lock);
        preparedSampleRate = sampleRate;
        preparedBlockSize = juce::jmax (0, blockSize);
        preparedChannels = juce::jlimit (0, NodeContainer::maxChannels, numChannels);
        rebuildWithWriteLockHeld();
    }

    int getMode() const noexcept { return mode.load (std::memory_order_acquire); }

    // Stores the mode (limited to 0 ... NumModes - 1) and, when it changed,
    // rebuilds the buffers for it; both under the write side of the lock, so
    // a block never sees the new mode with the old buffers. True when the
    // mode changed.
    bool setMode (int newMode)
    {
        newMode = juce::jlimit (0, NumModes - 1, newMode);

        if (getMode() == newMode)
            return false;

        const vantor::SpinReadWriteLock::ScopedWrite sl (lock);

        if (mode.exchange (newMode, std::memory_order_acq_rel) == newMode)
            return false;

        rebuildWithWriteLockHeld();
        return true;
    }

    int getBufferSize() const noexcept { return bufferSize; }
    int getNumRebuilds() const noexcept { return numRebuilds; }
    bool hasInputCopy() const noexcept { return inputCopy != nullptr; }

    // The two buffers (null while not allocated), read by checks on the
    // thread that rebuilds them.
    const float* getWorkBuffer() const noexcept { return workBuffer.get(); }
    const float* getInputCopy() const noexcept { return inputCopy.get(); }

    // The thread inside process, events or reset (0: none): it holds the
    // read side.
    const std::atomic<int32_t>& getReaderMark() const noexcept { return readerThread; }

    // The block through the first active clones in the current mode; passes
    // while another thread holds the write side of the lock.
    void process (ProcessData& data)
    {
        withActiveClones ([&] (const kernels::ChildList& clones, int numToRun)
        {
            const auto m = (kernels::CloneMode) getMode();

            if (m == kernels::CloneMode::serial)
            {
                for (int i = 0; i < numToRun; ++i)
                    if (NodeBase::Ptr clone { clones.getReference (i).get() })
                        clone->process (data);

                return;
            }

            const kernels::CloneBuffers buffers { inputCopy.get(), workBuffer.get(), bufferSize };

            switch (data.numChannels)
            {
                case 1: kernels::processClonesInParallel<1> (clones, data, m, numToRun, buffers); break;
                case 2: kernels::processClonesInParallel<2> (clones, data, m, numToRun, buffers); break;
                case 3: kernels::processClonesInParallel<3> (clones, data, m, numToRun, buffers); break;
                case 4: kernels::processClonesInParallel<4> (clones, data, m, numToRun, buffers); break;
                case 6: kernels::processClonesInParallel<6> (clones, data, m, numToRun, buffers); break;
                case 8: kernels::processClonesInParallel<8> (clones, data, m, numToRun, buffers); break;
                case 16: kernels::processClonesInParallel<16> (clones, data, m, numToRun, buffers); break;
                default: break;
            }
        });
    }

    // f (clone) for the first active clones under a try of the read side.
    template <typename F>
    void forEachActiveClone (F&& f)
    {
        withActiveClones ([&] (const kernels::ChildList& clones, int numToRun)
        {
            for (int i = 0; i < numToRun; ++i)
                if (NodeBase::Ptr clone { clones.getReference (i).get() })
                    f (*clone);
        });
    }

private:
    // Both buffers freed, the work buffer allocated (zeroed, channel count x
    // block size) for parallel and copy mode, the input copy for copy mode.
    void rebuildWithWriteLockHeld()
    {
        workBuffer.free();
        inputCopy.free();
        bufferSize = 0;

        const auto size = preparedChannels * preparedBlockSize;
        const auto m = getMode();

        if (m > 0 && size > 0)
        {
            workBuffer.calloc ((size_t) size);

            if (m == (int) kernels::CloneMode::copy)
                inputCopy.calloc ((size_t) size);

            bufferSize = size;
        }

        ++numRebuilds;
    }

    // f (clones, number to run) under a try of the read side (or on the
    // writer's thread), the calling thread marked as the reader.
    template <typename F>
    void withActiveClones (F&& f)
    {
        const vantor::SpinReadWriteLock::ScopedTryRead sl (lock);

        if (! sl.holdsLock() && ! lock.isWriteLockedByCurrentThread())
            return;

        const ScopedThreadMark reader (readerThread);
        const auto& clones = cloneData.getClones();
        f (clones, juce::jmin (getNumActiveClones(), clones.size()));
    }

    DataType cloneData;
    double preparedSampleRate = 0.0;
    int preparedBlockSize = 0, preparedChannels = 0;
    juce::HeapBlock<float> workBuffer, inputCopy;
    int bufferSize = 0, numRebuilds = 0;
    std::atomic<int> mode { 0 };
    std::atomic<int32_t> readerThread { 0 };
};

} // namespace wrap

class CloneNode : public SerialNode
{
public:
    struct DynamicCloneData
    {
        const kernels::ChildList& getClones() const noexcept { return parent->getNodeList(); }
        int getNumClones() const noexcept { return parent->getNodeList().size(); }

        CloneNode* parent = nullptr;
    };

    using CloneData = wrap::clone_base<DynamicCloneData, 3>;

    // The trees at the same position of every other clone.
    class EquivalentTreeList
    {
    public:
        // tree: a tree inside one clone of the container whose "Nodes" tree
        // is cloneNodes (none for any other tree).
        EquivalentTreeList (const juce::ValueTree& cloneNodes, const juce::ValueTree& tree);

        const juce::Array<juce::ValueTree>& getTrees() const noexcept { return trees; }

        // The parameter whose tree is parameterTree: the node's parameters,
        // then its children's, depth first; null when none.
        static Parameter* getParameterForTree (NodeBase* node, const juce::ValueTree& parameterTree);

    private:
        juce::Array<juce::ValueTree> trees;
    };

    static constexpr juce::uint32 cloneColour = 0xff949494;
    static constexpr int maxDuplicates = 128;

    CloneNode (DspNetwork* network, juce::ValueTree data);
    ~CloneNode() override;

    static juce::Identifier getStaticId() { return "clone"; }
    juce::String getNodeDescription() const override { return "An array of equal nodes with dynamic resizing"; }
    juce::uint32 getContainerColour() const override { return cloneColour; }

    bool hasFixedParameters() const override { return true; }
    ParameterDataList createInternalParameterList() override;

    // The count applied to the clones the list holds now.
    void childListChanged() override;

    // The number of clone trees (the "Nodes" children; any thread).
    int getNumCloneTrees() const noexcept { return numCloneTrees.load (std::memory_order_acquire); }

    void prepare (PrepareSpecs specs) override;
    void process (ProcessData& data) override;
    void processFrame (FrameData&) override {}
    void processMonoFrame (std::array<float, 1>&) override {}
    void processStereoFrame (std::array<float, 2>&) override {}
    void handleEvent (vantor::VantorEvent& e) override;
    void reset() override;

    // The parameter callbacks (any thread).
    void setNumClones (double value);
    void setSplitSignal (double value);

    CloneData& getCloneManager() noexcept { return cloneData; }
    int getNumActiveClones() const noexcept { return cloneData.getNumActiveClones(); }
    int getSplitMode() const noexcept { return cloneData.getMode(); }

    // The mode a change on a processing thread asked for (-1: none).
    int getRequestedSplitMode() const noexcept { return requestedMode.load (std::memory_order_acquire); }

    // Runs what a processing thread left for the message thread now.
    void handlePendingSplitSignal();

    // See the header comment.
    bool isShowingClone (int index) const;

    // The graph's measure skips the clones it does not show.
    bool isChildShown (int index) const override { return isShowingClone (index); }

    // The clones stand side by side in the graph whatever the split mode
    // makes of "IsVertical" (the container component is always the
    // side-by-side one), so the measure adds them up side by side too.
    // Message thread.
    juce::Rectangle<int> getPositionInCanvas (juce::Point<int> topLeft) const override
    {
        return getContainerPosition (false, topLeft);
    }

protected:
    bool hasVerticalLayout() const override { return false; }

public:

    // Told (with the container) after every check of the structure.
    vantor::LambdaBroadcaster<CloneNode*>& getCloneChangeBroadcaster() noexcept { return cloneChangeBroadcaster; }

    //==========================================================================
    // The graph's actions (the editing thread).

    void setShowClones (bool shouldShow);

    // The answer to the prompt for the number of clones (message thread).
    using NumberQuestion = std::function<juce::String()>;

    // Appends (answer - 1) copies of the first clone; the number appended.
    int duplicateFirstClone (NumberQuestion ask = {});

    // Removes every clone but the first; their nodes are deleted later on
    // the message thread when unused.
    void removeAllButFirstClone();

    //==========================================================================
    // Index paths from the container's "Nodes" tree (first index: the clone).
    static juce::Array<int> getIndexPath (const juce::ValueTree& cloneNodes, const juce::ValueTree& tree);
    static juce::ValueTree followIndexPath (juce::ValueTree start, const juce::Array<int>& path, int firstStep);

    // Equal "FactoryPath" and, pairwise, matching children of "Nodes".
    static bool treesMatch (const juce::ValueTree& a, const juce::ValueTree& b);

private:
    struct DeferredSplitSignal;

    bool isOnProcessingThread() const;
    void applySplitMode (int newMode);
    void applyBypassStates (double value);

    void propertyChanged (const juce::ValueTree& tree, const juce::Identifier& id);
    void connectionsChanged (const juce::ValueTree& child, bool wasAdded);
    void nodesChanged (const juce::ValueTree& child, bool wasAdded);
    void updateNumClonesRange();
    void updateDisplayedClones();

    Parameter* getFixedParameter (const juce::String& id) const;

    CloneData cloneData;
    juce::CachedValue<bool> showClones;
    juce::BigInteger displayedClones;

    std::atomic<double> lastNumClones { 1.0 };
    std::atomic<int> numCloneTrees { 0 };
    std::atomic<int> requestedMode { -1 };
    juce::ReferenceCountedObjectPtr<DeferredSplitSignal> deferred;

    vantor::LambdaBroadcaster<CloneNode*> cloneChangeBroadcaster;

    vantor::valuetree::ChildListener numClonesListener;
    vantor::valuetree::RecursivePropertyListener parameterPropertyListener, displayPropertyListener, dataPropertyListener;
    vantor::valuetree::RecursiveTypedChildListener structureListener, connectionListener;
    vantor::valuetree::PropertyListener displayedClonesListener;

    juce::Array<juce::Identifier> idsBeingMirrored;
    bool mirroringConnections = false;
    // Set while the listeners register (they report what exists: nothing to
    // mirror or check then).
    bool registering = false;

};

} // namespace nodalis
