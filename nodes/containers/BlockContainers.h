#pragma once

// The serial containers that change how their children see time:
//
//   fix8_block ... fix256_block (FixedBlockNode<N>)
//                 every block cut into pieces of N samples (the last one
//                 shorter), each with the events inside it, their
//                 timestamps relative to the piece while it runs; a block
//                 shorter than N runs whole with all its events. Bypassed,
//                 the children run on the whole block (and are prepared
//                 with the full block size). Frames of 1 or 2 channels.
//   fix_blockx    (FixedBlockXNode) the same with the piece size of its
//                 "BlockSize" property: a text holding a power of two from
//                 8 to 256 (the items its combo box offers); any other text
//                 gives pieces of 64 and stays as it is. Bypassing only
//                 changes the block size the children are prepared with.
//   dynamic_blocksize (DynamicBlockSizeNode)
//                 the piece size of its "BlockSize" parameter (0 ... 7:
//                 1, 8, 16, ... 512); size 1 runs the children sample by
//                 sample on frames of the block's channels (1 to 8; no
//                 events; more channels pass unchanged). Bypass is ignored.
//   framex_block  (SingleSampleBlockX) the children sample by sample on
//                 frames of the block's channels (1 to 8, no events);
//                 bypassed, on the whole block.
//   repitch       (RepitchNode) the block resampled by "RepitchFactor"
//                 (0.5 ... 2) for the children and back, through the
//                 interpolation of "Interpolation" (0 Cubic, 1 Linear, 2
//                 None); the children get n / factor samples a block, the
//                 fraction carried to the next (kernels::RepitchState), so
//                 the pitch does not depend on the host's block sizes. 1-
//                 and 2-channel blocks only (others pass), no frames, no
//                 events into the resampled block; a reset or an
//                 interpolation change starts both ways from silence.
//                 Its children are prepared with twice its block size (the
//                 most a factor of 0.5 hands them).
//
// The block size the children are prepared with follows the container's
// state (the piece size, per-sample processing, bypass); a change of that
// state prepares the children again with the stored specs (a bypass state
// the children were prepared for already prepares nothing: a clone
// container sets every clone's state at each count it gets). A block always
// runs by the state the children were last prepared for, so no child gets
// a block longer than it was prepared for while a re-preparation is on its
// way. Values that are no finite number change nothing.
//
// Threads: construction and the tree on the thread that edits the network;
// prepare where the network is prepared; blocks, frames, events and resets
// on the audio thread. Bypass and the parameters may change on any thread.
// Off the threads that process the network a change re-prepares the
// children at once inside the write side of the network's processing lock
// (and then runs the network's deferred functions); on a processing thread
// (an audio thread, or a connection inside the network) it is only stored
// and the message thread prepares the children at its next tick, the
// blocks keeping the old state until then. The repitch factor is an atomic
// that the next block takes; an interpolation change set on a processing
// thread is taken (and the interpolators reset) at the start of the next
// block, off it under the write side of the container's own lock. A block
// of dynamic_blocksize or repitch only tries the read side of the
// container's own lock and passes unchanged while another thread holds
// the write side. Buffers are allocated in prepare only.

#include "nodes/containers/SerialNode.h"
#include "nodes/network/NodeProfiler.h"
#include "nodes/containers/MessageThreadCall.h"

#include <atomic>

namespace nodalis
{

// What the block-size containers share: the stored specs and the
// re-preparation with them, at once or through the message thread.
class BlockSizeContainer : public SerialNode
{
public:
    BlockSizeContainer (DspNetwork* network, juce::ValueTree data);
    ~BlockSizeContainer() override;

    // Whether a re-preparation waits for the message thread.
    bool isPreparationPending() const noexcept { return preparationPending.load (std::memory_order_acquire); }

    // Runs a pending re-preparation now (the message thread's tick).
    void handlePendingPreparation();

protected:
    // The specs of the last preparation with the current channel count.
    PrepareSpecs getStoredSpecs() const;

    // Prepares the node again with the stored specs: on a processing thread
    // posted to the message thread, elsewhere at once inside the write side
    // of the network's processing lock, then the network's deferred
    // functions. Nothing before the first preparation.
    void prepareAgain();

    // Whether the calling thread processes the network (or this container:
    // the blocks mark it).
    bool isOnProcessingThread() const;

    std::atomic<int32_t> processingThread { 0 };

    // Lets go of the message-thread call: every concrete container does this
    // first thing in its destructor, so a pending re-preparation never meets
    // a half-destroyed node.
    void detachPendingPreparation() { detachOnMessageThread (deferred); }

private:
    void prepareWithStoredSpecs();

    std::atomic<bool> preparationPending { false };
    juce::ReferenceCountedObjectPtr<MessageThreadCall<BlockSizeContainer>> deferred;
};

//==============================================================================
template <int N>
class FixedBlockNode : public BlockSizeContainer
{
public:
    FixedBlockNode (DspNetwork* network, juce::ValueTree data);
    ~FixedBlockNode() override { detachPendingPreparation(); }

    static juce::Identifier getStaticId() { return "fix" + juce::String (N) + "_block"; }
    juce::String getNodeDescription() const override
    {
        return "Split the audio signal into fixed length chunks of " + juce::String (N) + " samples.";
    }

    int getBlockSizeForChildren() const override;

    void setBypassed (bool shouldBeBypassed) override;
    void prepare (PrepareSpecs specs) override;
    void process (ProcessData& data) override;
    void processFrame (FrameData& frame) override { processAsMonoOrStereoFrame (*this, frame); }
    void processMonoFrame (std::array<float, 1>& frame) override { obj.processFrame (frame); }
    void processStereoFrame (std::array<float, 2>& frame) override { obj.processFrame (frame); }

private:
    // The bypass state the children were prepared for (and the one being
    // prepared while prepare runs).
    std::atomic<bool> preparedBypassed { false };
};

extern template class FixedBlockNode<8>;
extern template class FixedBlockNode<16>;
extern template class FixedBlockNode<32>;
extern template class FixedBlockNode<64>;
extern template class FixedBlockNode<128>;
extern template class FixedBlockNode<256>;

//==============================================================================
class FixedBlockXNode : public BlockSizeContainer
{
public:
    // The piece size of the "BlockSize" property (the specs of the last
    // preparation are the container's stored ones).
    class DynamicBlockProperty
    {
    public:
        static constexpr int defaultChunkSize = 64;

        // The piece size of a text: the integer at its start when that is a
        // power of two from 8 to 256, else 64.
        static int getChunkSizeForText (const juce::String& text);

        int getChunkSize() const noexcept { return chunkSize.load (std::memory_order_acquire); }
        void setChunkSize (int newSize) noexcept { chunkSize.store (newSize, std::memory_order_release); }

    private:
        std::atomic<int> chunkSize { defaultChunkSize };
    };

    FixedBlockXNode (DspNetwork* network, juce::ValueTree data);
    ~FixedBlockXNode() override { detachPendingPreparation(); }

    static juce::Identifier getStaticId() { return "fix_blockx"; }
    juce::String getNodeDescription() const override { return "Split the audio signal into adjustable fixed length chunks"; }

    // The items of the combo box.
    static juce::StringArray getBlockSizeItems() { return { "8", "16", "32", "64", "128", "256" }; }

    int getBlockSizeForChildren() const override;

    void setBypassed (bool shouldBeBypassed) override;
    void prepare (PrepareSpecs specs) override;
    void process (ProcessData& data) override;
    void processFrame (FrameData& frame) override { obj.processFrame (frame); }

    // A FixBlockXComponent on "BlockSize" (message thread; the caller owns
    // it).
    juce::Component* createExtraComponent();

    // The piece size the "BlockSize" text asks for, and the one the
    // children were last prepared for (the blocks' piece size).
    int getChunkSize() const noexcept { return blockProperty.getChunkSize(); }
    int getPreparedChunkSize() const noexcept { return preparedChunkSize.load (std::memory_order_acquire); }

    juce::String getBlockSizeText() const { return blockSizeProperty.getValue(); }

private:
    void blockSizeChanged (const juce::String& text);

    DynamicBlockProperty blockProperty;
    NodePropertyT<juce::String> blockSizeProperty;
    std::atomic<int> preparedChunkSize { DynamicBlockProperty::defaultChunkSize };
    std::atomic<bool> preparedBypassed { false };
};

// fix_blockx's component in the graph: 148 x 32, a centred 128 x 32 combo box on its
// "BlockSize" with the items "8" ... "256". Message thread.
class FixBlockXComponent : public juce::Component
{
public:
    explicit FixBlockXComponent (FixedBlockXNode* node);

    void resized() override;

    ComboBoxWithModeProperty& getComboBox() noexcept { return blockSizeSelector; }

private:
    ComboBoxWithModeProperty blockSizeSelector;
};

//==============================================================================
class DynamicBlockSizeNode : public BlockSizeContainer
{
public:
    static constexpr int defaultBlockSize = 64;

    DynamicBlockSizeNode (DspNetwork* network, juce::ValueTree data);
    ~DynamicBlockSizeNode() override { detachPendingPreparation(); }

    static juce::Identifier getStaticId() { return "dynamic_blocksize"; }
    juce::String getNodeDescription() const override
    {
        return "A container that processes its childnode with a dynamic buffer size";
    }

    bool hasFixedParameters() const override { return true; }
    ParameterDataList createInternalParameterList() override;

    int getBlockSizeForChildren() const override;

    // Bypass does nothing for this container.
    void setBypassed (bool) override {}
    void prepare (PrepareSpecs specs) override;
    void process (ProcessData& data) override;
    void processFrame (FrameData& frame) override { obj.processFrame (frame); }

    // The "BlockSize" callback: the value rounded to the nearest integer
    // (halves to even) picks 1, 8, 16, 32, 64, 128, 256 or 512; other
    // indexes and values that are no finite number change nothing.
    void setBlockSize (double value);

    // The size the parameter chose, and the one the children were last
    // prepared with (the blocks' size).
    int getChosenBlockSize() const noexcept { return chosenBlockSize.load (std::memory_order_acquire); }
    int getAppliedBlockSize() const noexcept { return appliedBlockSize.load (std::memory_order_acquire); }

    // The container's own lock: a block only tries its read side.
    vantor::SpinReadWriteLock& getBlockLock() noexcept { return blockLock; }

private:
    std::atomic<int> chosenBlockSize { defaultBlockSize }, appliedBlockSize { defaultBlockSize };
    vantor::SpinReadWriteLock blockLock;
    // Set while prepare's node-base step sends the parameter's value again
    // (on the thread that prepares): that preparation applies the size.
    bool preparing = false;
};

//==============================================================================
class SingleSampleBlockX : public BlockSizeContainer
{
public:
    SingleSampleBlockX (DspNetwork* network, juce::ValueTree data);
    ~SingleSampleBlockX() override { detachPendingPreparation(); }

    static juce::Identifier getStaticId() { return "framex_block"; }
    juce::String getNodeDescription() const override { return "Enables per sample processing for the child nodes."; }

    int getBlockSizeForChildren() const override;

    void setBypassed (bool shouldBeBypassed) override;
    void prepare (PrepareSpecs specs) override;
    void process (ProcessData& data) override;
    void processFrame (FrameData& frame) override { obj.processFrame (frame); }

private:
    std::atomic<bool> preparedBypassed { false };
};

//==============================================================================
class RepitchNode : public SerialNode
{
public:
    RepitchNode (DspNetwork* network, juce::ValueTree data);

    static juce::Identifier getStaticId() { return "repitch"; }
    juce::String getNodeDescription() const override
    {
        return "Resamples the audio signal and processes its child nodes with a different sample rate";
    }

    bool hasFixedParameters() const override { return true; }
    ParameterDataList createInternalParameterList() override;

    int getBlockSizeForChildren() const override;

    // Bypass does nothing for this container.
    void setBypassed (bool) override {}
    void prepare (PrepareSpecs specs) override;
    void process (ProcessData& data) override;
    void processFrame (FrameData&) override {}
    void processMonoFrame (std::array<float, 1>&) override {}
    void processStereoFrame (std::array<float, 2>&) override {}
    void reset() override;

    // The parameter callbacks (any thread): the factor limited to 0.5 ... 2,
    // the interpolation truncated to 0 ... 2; values that are no finite
    // number change nothing.
    void setRepitchFactor (double value);
    void setInterpolation (double value);

    double getRepitchFactor() const noexcept { return factor.load (std::memory_order_acquire); }
    double getInverseRepitchFactor() const noexcept { return 1.0 / getRepitchFactor(); }

    // The interpolation the blocks use now (changed at a block's start for a
    // change made on a processing thread).
    int getInterpolation() const noexcept { return appliedInterpolation.load (std::memory_order_acquire); }

    // How often the interpolators were reset for an interpolation change.
    int getNumInterpolatorResets() const noexcept { return interpolatorResets.load (std::memory_order_acquire); }

    // The container's own lock: a block only tries its read side.
    vantor::SpinReadWriteLock& getRepitchLock() noexcept { return lock; }

private:
    bool isOnProcessingThread() const;

    // With the read side (or the write side) of the lock held.
    void applyInterpolation (int mode);
    void takePendingChanges();

    vantor::SpinReadWriteLock lock;
    std::atomic<int32_t> processingThread { 0 };
    std::atomic<double> factor { 1.0 };
    std::atomic<int> pendingInterpolation { -1 }, appliedInterpolation { 0 }, interpolatorResets { 0 };
    std::atomic<bool> resetPending { false };
    kernels::RepitchState<2> stereo;
    kernels::RepitchState<1> mono;
    juce::HeapBlock<float> buffer;
    int bufferSize = 0, bufferChannels = 0;
};

} // namespace nodalis
