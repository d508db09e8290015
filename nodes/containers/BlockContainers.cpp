/*
 * Runs child nodes on pieces, single samples or a resampled copy of the incoming block. For the
 * containers built on BlockSizeContainer, a setter stores the wanted state, prepareAgain brings
 * prepare about now or on the message thread, and prepare publishes the state that process and
 * getBlockSizeForChildren then read. Wanted and prepared state are kept apart so that blocks do
 * not run ahead of the children's preparation. RepitchNode needs no such step: its children's
 * block size does not depend on its parameters, so changes go straight to the next block.
 */
#include "nodes/containers/BlockContainers.h"
#include "nodes/network/DspNetwork.h"

#include <cmath>
#include <optional>

namespace nodalis
{

namespace
{
// A node without a root network counts as not processing, so its changes are applied at once.
bool isProcessingThreadOf (const NodeBase& node)
{
    if (auto* network = node.getRootNetwork())
        return network->isRealtimeCaller();

    return false;
}

// Children sample by sample on frames of the block's channels (1 to 8;
// other counts pass unchanged).
void processSampleBySample (SerialNode::DynamicSerialProcessor& processor, ProcessData& data)
{
    processFrames (processor, data);
}

// Pieces of a power of two from 8 to 512; other sizes pass the block.
template <typename Processor>
void processInPiecesOf (Processor& processor, int size, ProcessData& data)
{
    switch (size)
    {
        case 8: processor.template processInBlocks<8> (data); break;
        case 16: processor.template processInBlocks<16> (data); break;
        case 32: processor.template processInBlocks<32> (data); break;
        case 64: processor.template processInBlocks<64> (data); break;
        case 128: processor.template processInBlocks<128> (data); break;
        case 256: processor.template processInBlocks<256> (data); break;
        case 512: processor.template processInBlocks<512> (data); break;
        default: break;
    }
}
} // namespace

BlockSizeContainer::BlockSizeContainer (DspNetwork* network, juce::ValueTree data)
    : SerialNode (network, data),
      deferred (new MessageThreadCall<BlockSizeContainer> (*this, &BlockSizeContainer::handlePendingPreparation))
{
}

// The concrete classes have already detached in their own destructors. By now their overrides of
// prepare are gone, so detaching only here would be too late for a call in flight.
BlockSizeContainer::~BlockSizeContainer()
{
    detachOnMessageThread (deferred);
}

// The mark covers the thread that is inside this container's process, the network check covers its
// other realtime callers. Either one forbids preparing on the spot.
bool BlockSizeContainer::isOnProcessingThread() const
{
    return ScopedThreadMark::isCurrentThread (processingThread) || isProcessingThreadOf (*this);
}

PrepareSpecs BlockSizeContainer::getStoredSpecs() const
{
    PrepareSpecs specs;
    specs.sampleRate = getStoredSampleRate();
    specs.blockSize = getStoredBlockSize();
    specs.numChannels = getNumChannelsToProcess();
    specs.voiceHandler = getStoredVoiceHandler();
    return specs;
}

void BlockSizeContainer::prepareAgain()
{
    // No stored block size means no preparation has happened yet; the first one reads the current
    // state by itself.
    if (getStoredBlockSize() <= 0)
        return;

    if (isOnProcessingThread())
    {
        // The flag has to be set before the trigger, since the handler does nothing when it finds
        // the flag clear.
        preparationPending.store (true, std::memory_order_release);
        deferred->trigger();
        return;
    }

    // Clearing the flag first lets this preparation replace one already posted. A change that
    // arrives during the preparation sets the flag again and is not lost.
    preparationPending.store (false, std::memory_order_release);
    prepareWithStoredSpecs();
}

void BlockSizeContainer::handlePendingPreparation()
{
    // The exchange lets one caller claim the request, so several triggers before a tick lead to a
    // single preparation.
    if (preparationPending.exchange (false, std::memory_order_acq_rel))
        prepareWithStoredSpecs();
}

void BlockSizeContainer::prepareWithStoredSpecs()
{
    const auto specs = getStoredSpecs();

    // Written as a negated comparison so that a sample rate that is not a number is refused too.
    if (! (specs.sampleRate > 0.0) || specs.blockSize <= 0 || specs.numChannels <= 0)
        return;

    auto* network = getRootNetwork();

    {
        // The optional takes the lock only for an initialised network, yet releases it at the end
        // of this scope in both cases.
        std::optional<vantor::SpinReadWriteLock::ScopedWrite> sl;

        if (network != nullptr && network->isInitialised())
            sl.emplace (network->getProcessLock());

        try
        {
            // Dispatches to the concrete container. An Error ends up in the network's error list
            // instead of leaving through a setter or the message thread's call.
            prepare (specs);
        }
        catch (const Error& e)
        {
            if (network != nullptr)
                network->getErrorList().addError (this, e);
        }
    }

    // Runs after the scope above has given up the processing lock, so the deferred functions do
    // not execute under it.
    if (network != nullptr)
        network->runDeferredInitFunctions();
}

//==============================================================================
template <int N>
FixedBlockNode<N>::FixedBlockNode (DspNetwork* network, juce::ValueTree data) : BlockSizeContainer (network, data)
{
    initListeners();
}

// With a host block of 512 and N = 32 the children get 32, or 512 while the prepared state is
// bypassed. A host block of 1 stays 1. The prepared flag is read rather than the live one, so the
// answer matches what process does.
template <int N>
int FixedBlockNode<N>::getBlockSizeForChildren() const
{
    const auto blockSize = NodeContainer::getBlockSizeForChildren();
    return blockSize == 1 || preparedBypassed.load (std::memory_order_acquire) ? blockSize : N;
}

template <int N>
void FixedBlockNode<N>::setBypassed (bool shouldBeBypassed)
{
    NodeBase::setBypassed (shouldBeBypassed);

    // Compares with the state the children were prepared for, not with the previous setting, so
    // repeating a setting already in effect costs nothing.
    if (shouldBeBypassed != preparedBypassed.load (std::memory_order_acquire))
        prepareAgain();
}

template <int N>
void FixedBlockNode<N>::prepare (PrepareSpecs specs)
{
    NodeContainer::checkChannelCount (specs.numChannels);
    NodeBase::prepare (specs);
    // Has to precede prepareContainer, because getBlockSizeForChildren reads this flag and must
    // answer for the state being prepared.
    preparedBypassed.store (isBypassed(), std::memory_order_release);
    prepareContainer (specs);
}

template <int N>
void FixedBlockNode<N>::process (ProcessData& data)
{
    // Read once, so the profiler and the branch below agree even if the flag changes during the
    // block.
    const auto bypassedNow = preparedBypassed.load (std::memory_order_acquire);
    const NodeProfiler profiler (this, bypassedNow ? data.numSamples : N);
    // While the mark stands, a bypass or size change made by a child inside this block is
    // recognised and posted. Without it, prepareAgain could try to prepare in the middle of the
    // block.
    const ScopedThreadMark processing (processingThread);

    if (bypassedNow)
        obj.process (data);
    else
        obj.processInBlocks<N> (data);
}

// The member templates are defined in this file only, so each N in use needs an instantiation here
// to match the extern declarations of the header.
template class FixedBlockNode<8>;
template class FixedBlockNode<16>;
template class FixedBlockNode<32>;
template class FixedBlockNode<64>;
template class FixedBlockNode<128>;
template class FixedBlockNode<256>;

//==============================================================================
int FixedBlockXNode::DynamicBlockProperty::getChunkSizeForText (const juce::String& text)
{
    const auto digits = text.trimStart().initialSectionContainingOnly ("0123456789");

    // Longer texts are beyond any piece size anyway.
    if (digits.isEmpty() || digits.length() > 4)
        return defaultChunkSize;

    const auto size = digits.getIntValue();
    return size >= 8 && size <= 256 && juce::isPowerOfTwo (size) ? size : defaultChunkSize;
}

FixedBlockXNode::FixedBlockXNode (DspNetwork* network, juce::ValueTree data)
    : BlockSizeContainer (network, data),
      blockSizeProperty ("BlockSize", juce::String (DynamicBlockProperty::defaultChunkSize))
{
    blockSizeProperty.initialise (this);
    blockSizeProperty.setAdditionalCallback ([this] (juce::Identifier, juce::var v) { blockSizeChanged (v.toString()); });
    // Takes over the property's current text explicitly, whether or not the callback has run by
    // now. The prepareAgain inside does nothing before the first preparation.
    blockSizeChanged (blockSizeProperty.getValue());
    initListeners();
}

void FixedBlockXNode::blockSizeChanged (const juce::String& text)
{
    // Stores only the wanted size; blocks keep using the prepared one until prepare copies it
    // over.
    blockProperty.setChunkSize (DynamicBlockProperty::getChunkSizeForText (text));
    prepareAgain();
}

int FixedBlockXNode::getBlockSizeForChildren() const
{
    const auto blockSize = NodeContainer::getBlockSizeForChildren();
    return blockSize == 1 || preparedBypassed.load (std::memory_order_acquire) ? blockSize : getPreparedChunkSize();
}

void FixedBlockXNode::setBypassed (bool shouldBeBypassed)
{
    NodeBase::setBypassed (shouldBeBypassed);

    if (shouldBeBypassed != preparedBypassed.load (std::memory_order_acquire))
        prepareAgain();
}

void FixedBlockXNode::prepare (PrepareSpecs specs)
{
    NodeContainer::checkChannelCount (specs.numChannels);
    NodeBase::prepare (specs);
    // Both values are published before prepareContainer, since getBlockSizeForChildren combines
    // them: size 64 gives the children 64, or the whole host block when bypassed.
    preparedChunkSize.store (getChunkSize(), std::memory_order_release);
    preparedBypassed.store (isBypassed(), std::memory_order_release);
    prepareContainer (specs);
}

void FixedBlockXNode::process (ProcessData& data)
{
    // Bypass is not consulted here: the block is cut either way. The prepared size is used, so a
    // text edited a moment ago has no effect yet.
    const auto size = getPreparedChunkSize();
    const NodeProfiler profiler (this, juce::jmin (data.numSamples, size));
    const ScopedThreadMark processing (processingThread);
    processInPiecesOf (obj, size, data);
}

juce::Component* FixedBlockXNode::createExtraComponent()
{
    return new FixBlockXComponent (this);
}

FixBlockXComponent::FixBlockXComponent (FixedBlockXNode* node)
    : blockSizeSelector ("BlockSize", juce::String (FixedBlockXNode::DynamicBlockProperty::defaultChunkSize))
{
    addAndMakeVisible (blockSizeSelector);
    blockSizeSelector.initModes (FixedBlockXNode::getBlockSizeItems(), node);
    setSize (148, 32);
}

void FixBlockXComponent::resized()
{
    blockSizeSelector.setBounds (getLocalBounds().withSizeKeepingCentre (128, 32));
}

//==============================================================================
namespace
{
// Indexed by the parameter value, so the order must match the value names in
// createInternalParameterList. Index 4 is 64, which equals defaultBlockSize. Sizes above 1 also
// need a case in processInPiecesOf.
constexpr int dynamicBlockSizes[] = { 1, 8, 16, 32, 64, 128, 256, 512 };

// The cast is valid because the callback is registered with the this pointer of a
// DynamicBlockSizeNode; registering a pointer to a base class would break it.
void forwardBlockSize (void* obj, double value)
{
    static_cast<DynamicBlockSizeNode*> (obj)->setBlockSize (value);
}
} // namespace

DynamicBlockSizeNode::DynamicBlockSizeNode (DspNetwork* network, juce::ValueTree data) : BlockSizeContainer (network, data)
{
    initListeners (false);
    initFixedParameters();
}

ParameterDataList DynamicBlockSizeNode::createInternalParameterList()
{
    ParameterData blockSize ("BlockSize", { 0.0, 7.0, 1.0 });
    blockSize.setParameterValueNames ({ "1", "8", "16", "32", "64", "128", "256", "512" });
    blockSize.defaultValue = 4.0f;
    blockSize.callback = { this, &forwardBlockSize };

    ParameterDataList list;
    list.add (blockSize);
    return list;
}

void DynamicBlockSizeNode::setBlockSize (double value)
{
    if (! std::isfinite (value))
        return;

    // Halves go to the even neighbour: 4.5 picks index 4 (64) and 5.5 picks index 6 (256). Indexes
    // outside 0 to 7 are dropped below, not limited.
    const auto index = roundHalfToEven (value, -1);

    if (! juce::isPositiveAndBelow (index, (int) std::size (dynamicBlockSizes)))
        return;

    const auto size = dynamicBlockSizes[index];
    const auto processing = isOnProcessingThread();

    // Off the processing threads: wait for a block in progress.
    if (chosenBlockSize.exchange (size, std::memory_order_acq_rel) != size && ! processing)
    {
        // Nothing is done under the lock; obtaining it is the wait. A processing thread must skip
        // this, as it may hold the read side itself and would wait for its own block.
        const vantor::SpinReadWriteLock::ScopedWrite sl (blockLock);
    }

    // The preparing flag breaks a cycle: prepare resends the parameter, which lands here and would
    // otherwise start another preparation.
    if (size != getAppliedBlockSize() && ! preparing)
        prepareAgain();
}

int DynamicBlockSizeNode::getBlockSizeForChildren() const
{
    const auto blockSize = NodeContainer::getBlockSizeForChildren();
    return blockSize == 1 ? 1 : getAppliedBlockSize();
}

void DynamicBlockSizeNode::prepare (PrepareSpecs specs)
{
    NodeContainer::checkChannelCount (specs.numChannels);

    {
        // The node base sends the parameter's value again: this preparation
        // applies it.
        const juce::ScopedValueSetter<bool> sv (preparing, true);
        NodeBase::prepare (specs);
    }

    // Read after the node base has resent the parameter, so a value that arrived in that step is
    // included, and stored before the children ask for their block size.
    appliedBlockSize.store (getChosenBlockSize(), std::memory_order_release);
    prepareContainer (specs);
}

void DynamicBlockSizeNode::process (ProcessData& data)
{
    const auto size = getAppliedBlockSize();
    const NodeProfiler profiler (this, size);
    const ScopedThreadMark processing (processingThread);
    const vantor::SpinReadWriteLock::ScopedTryRead sl (blockLock);

    // A failed try is accepted when this very thread holds the write side, so a block it runs
    // itself still gets processed. Otherwise the block passes unchanged rather than making the
    // audio thread wait.
    if (! sl.holdsLock() && ! blockLock.isWriteLockedByCurrentThread())
        return;

    if (size == 1)
        processSampleBySample (obj, data);
    else
        processInPiecesOf (obj, size, data);
}

//==============================================================================
SingleSampleBlockX::SingleSampleBlockX (DspNetwork* network, juce::ValueTree data) : BlockSizeContainer (network, data)
{
    initListeners();
}

// Unlike the fixed-size containers this needs no check for a host block of 1, as both branches
// then give 1.
int SingleSampleBlockX::getBlockSizeForChildren() const
{
    return preparedBypassed.load (std::memory_order_acquire) ? NodeContainer::getBlockSizeForChildren() : 1;
}

void SingleSampleBlockX::setBypassed (bool shouldBeBypassed)
{
    NodeBase::setBypassed (shouldBeBypassed);

    if (shouldBeBypassed != preparedBypassed.load (std::memory_order_acquire))
        prepareAgain();
}

void SingleSampleBlockX::prepare (PrepareSpecs specs)
{
    NodeContainer::checkChannelCount (specs.numChannels);
    NodeBase::prepare (specs);
    // Published before prepareContainer, so the children are prepared for single samples or whole
    // blocks to match the branch process will take.
    preparedBypassed.store (isBypassed(), std::memory_order_release);
    prepareContainer (specs);
}

void SingleSampleBlockX::process (ProcessData& data)
{
    const auto bypassedNow = preparedBypassed.load (std::memory_order_acquire);
    const NodeProfiler profiler (this, bypassedNow ? data.numSamples : 1);
    const ScopedThreadMark processing (processingThread);

    if (bypassedNow)
        obj.process (data);
    else
        processSampleBySample (obj, data);
}

//==============================================================================
namespace
{
void forwardRepitchFactor (void* obj, double value)
{
    static_cast<RepitchNode*> (obj)->setRepitchFactor (value);
}

void forwardInterpolation (void* obj, double value)
{
    static_cast<RepitchNode*> (obj)->setInterpolation (value);
}
} // namespace

RepitchNode::RepitchNode (DspNetwork* network, juce::ValueTree data) : SerialNode (network, data)
{
    initListeners (false);
    initFixedParameters();
}

ParameterDataList RepitchNode::createInternalParameterList()
{
    ParameterData repitchFactor ("RepitchFactor", { 0.5, 2.0 });
    // Puts a factor of 1, which leaves the pitch alone, at the middle of the control although the
    // range runs from 0.5 to 2.
    repitchFactor.setSkewForMidpoint (1.0);
    repitchFactor.defaultValue = 1.0f;
    repitchFactor.callback = { this, &forwardRepitchFactor };

    ParameterData interpolation ("Interpolation", { 0.0, 2.0, 1.0 });
    interpolation.setParameterValueNames ({ "Cubic", "Linear", "None" });
    interpolation.defaultValue = 0.0f;
    interpolation.callback = { this, &forwardInterpolation };

    ParameterDataList list;
    list.add (repitchFactor);
    list.add (interpolation);
    return list;
}

bool RepitchNode::isOnProcessingThread() const
{
    return ScopedThreadMark::isCurrentThread (processingThread) || isProcessingThreadOf (*this);
}

void RepitchNode::setRepitchFactor (double value)
{
    if (! std::isfinite (value))
        return;

    const auto limited = juce::jlimit (0.5, 2.0, value);

    // A thread inside process may hold the read side of the lock, so asking for the write side
    // would block it on itself. Elsewhere the write side waits for the running block.
    if (isOnProcessingThread())
    {
        factor.store (limited, std::memory_order_release);
        return;
    }

    const vantor::SpinReadWriteLock::ScopedWrite sl (lock);
    factor.store (limited, std::memory_order_release);
}

void RepitchNode::setInterpolation (double value)
{
    if (! std::isfinite (value))
        return;

    // Truncates instead of rounding: 1.9 selects 1 (Linear). Limiting keeps the later cast to the
    // enumeration within 0 to 2.
    const auto mode = (int) juce::jlimit (0.0, 2.0, std::trunc (value));

    if (isOnProcessingThread())
    {
        pendingInterpolation.store (mode, std::memory_order_release);
        return;
    }

    const vantor::SpinReadWriteLock::ScopedWrite sl (lock);
    // Drops an older request from a processing thread, which the next block would otherwise apply
    // over this newer one.
    pendingInterpolation.store (-1, std::memory_order_release);
    applyInterpolation (mode);
}

// Updates both states, since the channel count of each block decides which one runs. The reset
// counter goes up even when the mode is the same as before.
void RepitchNode::applyInterpolation (int mode)
{
    const auto interpolation = (kernels::RepitchInterpolation) mode;
    stereo.interpolation = interpolation;
    mono.interpolation = interpolation;
    stereo.reset();
    mono.reset();
    appliedInterpolation.store (mode, std::memory_order_release);
    interpolatorResets.fetch_add (1, std::memory_order_acq_rel);
}

void RepitchNode::takePendingChanges()
{
    // -1 marks no request, because 0 is a valid mode. The exchange takes a request once and leaves
    // a later one for the next block.
    const auto mode = pendingInterpolation.exchange (-1, std::memory_order_acq_rel);

    if (mode >= 0)
        applyInterpolation (mode);

    if (resetPending.exchange (false, std::memory_order_acq_rel))
    {
        stereo.reset();
        mono.reset();
    }

    // The atomic is read once and copied, so both states hold one factor and a change during the
    // block waits for the next.
    const auto f = getRepitchFactor();
    stereo.factor = f;
    mono.factor = f;
}

int RepitchNode::getBlockSizeForChildren() const
{
    const auto blockSize = NodeContainer::getBlockSizeForChildren();
    // A factor of 0.5 turns n samples into 2 * n, so a host block of 512 needs children prepared
    // for 1024. The current factor is left out, so moving it needs no new preparation.
    return blockSize == 1 ? 1 : 2 * blockSize;
}

void RepitchNode::prepare (PrepareSpecs specs)
{
    NodeContainer::checkChannelCount (specs.numChannels);
    NodeBase::prepare (specs);
    prepareContainer (specs);

    // Without real blocks there is nothing to resample. Zero bufferChannels makes process turn
    // blocks away, and the pointers are cleared because their memory has been freed.
    if (specs.blockSize == 1 || specs.blockSize <= 0)
    {
        buffer.free();
        bufferSize = 0;
        bufferChannels = 0;

        for (auto* s : { &stereo.input, &stereo.working, &mono.input, &mono.working })
            *s = nullptr;

        stereo.inputStride = stereo.workingStride = mono.inputStride = mono.workingStride = 0;
        return;
    }

    // Per channel the host block and what a factor of 0.5 hands the
    // children, each behind the history the interpolation reads.
    const auto inputStride = kernels::RepitchState<2>::inputStrideFor (specs.blockSize);
    const auto workingStride = kernels::RepitchState<2>::workingStrideFor (specs.blockSize);
    const auto channels = juce::jlimit (1, 2, specs.numChannels);
    const auto size = (inputStride + workingStride) * channels;

    // The buffer only grows: a smaller layout reuses the memory, and the resets at the end clear
    // the interpolators for it.
    if (size > bufferSize)
    {
        buffer.calloc ((size_t) size);
        bufferSize = size;
    }

    bufferChannels = channels;

    // Both states share the buffer (a block runs one of them); the stereo
    // one only where it holds two channels.
    mono.input = buffer.get();
    // The input areas of all channels come first and the working areas follow, so the offset
    // counts every allocated channel even for the mono state.
    mono.working = buffer.get() + inputStride * channels;
    stereo.input = channels == 2 ? mono.input : nullptr;
    stereo.working = channels == 2 ? mono.working : nullptr;
    stereo.inputStride = mono.inputStride = inputStride;
    stereo.workingStride = mono.workingStride = workingStride;
    stereo.reset();
    mono.reset();
}

void RepitchNode::process (ProcessData& data)
{
    const NodeProfiler profiler (this, data.numSamples);
    const ScopedThreadMark processing (processingThread);
    const vantor::SpinReadWriteLock::ScopedTryRead sl (lock);

    if (! sl.holdsLock() && ! lock.isWriteLockedByCurrentThread())
        return;

    // Comes after the lock, since it changes the states that setInterpolation edits under the
    // write side, and before the channel check, so requests are consumed even when the block is
    // passed on.
    takePendingChanges();

    // Turns away more channels than the buffer was laid out for: a stereo block after a mono
    // preparation would meet null stereo pointers. It also covers a buffer freed by prepare.
    if (data.numChannels > bufferChannels)
        return;

    if (data.numChannels == 1)
        kernels::processRepitched<1> (getNodeList(), data, mono);
    else if (data.numChannels == 2)
        kernels::processRepitched<2> (getNodeList(), data, stereo);
}

void RepitchNode::reset()
{
    // The interpolators are the block's: the next block resets them.
    resetPending.store (true, std::memory_order_release);
    // The children are reset at once; only the interpolators wait for takePendingChanges.
    resetNodes();
}

} // namespace nodalis
