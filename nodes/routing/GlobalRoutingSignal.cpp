/*
 * Moves audio from one sending node to many receivers through a buffer that the slot owns.
 * Joining, leaving and cleanup hold the lock for writing; push, pull and clear only try to
 * read-lock it and skip their work when refused. The specs of the last accepted setSendNode call
 * fix the buffer's layout, so the audio paths test them with isValid before they use the channel
 * pointers. The functions ending in "Locked", checkSpecs and clearChannels take no lock and rely
 * on their caller holding it.
 */
#include "nodes/routing/GlobalRoutingManager.h"

#include "nodes/network/DspNetwork.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace nodalis::routing
{

using vantor::SpinReadWriteLock;

GlobalRoutingManager::Signal::Signal (const juce::String& id_)
    : SlotBase (id_, SlotType::Signal)
{
}

GlobalRoutingManager::Signal::~Signal() = default;

// Both refusals return before anything is stored, so a refused node leaves the sender, specs and
// audio untouched. The present sender may call again with new specs.
juce::Result GlobalRoutingManager::Signal::setSendNode (NodeBase* node, PrepareSpecs newSpecs)
{
    {
        SpinReadWriteLock::ScopedWrite sl (lock);

        if (auto* current = sendNode.get(); current != nullptr && node != nullptr && current != node)
            return juce::Result::fail ("Slot already has a send node");

        // channels and peaks are indexed up to specs.numChannels, so no larger count may reach
        // specs.
        if (newSpecs.numChannels > MaxChannels)
            return juce::Result::fail (DspNetwork::NodeErrorList::getErrorMessage ({ 3, newSpecs.numChannels, MaxChannels }));

        sendNode = node;
        specs = newSpecs;

        // With invalid specs the old buffer and views stay allocated, but push, pull and clear no
        // longer touch them.
        if (isValid (specs))
        {
            const auto needed = specs.blockSize * specs.numChannels;

            // The buffer only grows: after 512 samples x 2 channels (1024 elements), a change to
            // 256 x 2 needs 512 and keeps the 1024.
            if (needed > numElements)
            {
                buffer.free();
                buffer.calloc ((size_t) needed);
                numElements = needed;
            }

            // Taken from the whole buffer, not the block size: 1024 elements for 2 channels put
            // the second at 512 even with blocks of 256. As numElements is at least blockSize *
            // numChannels, the channels never overlap.
            const auto stride = numElements / specs.numChannels;

            for (int i = 0; i < MaxChannels; ++i)
                channels[(size_t) i] = i < specs.numChannels ? buffer.get() + i * stride : nullptr;

            // Still under the write side: a reader (the audio thread's push)
            // must not meet the clearing.
            clearChannels();
        }
    }

    return juce::Result::ok();
}

// Later tests overwrite earlier ones, so one error is reported: a slot block that is too small
// wins over the channel count, and that over the sample rate. A slot block larger than the
// reader's is accepted.
Error GlobalRoutingManager::Signal::checkSpecs (PrepareSpecs r) const
{
    Error e;

    // Converting NaN or a huge double to int is undefined, hence the 0 for NaN and the limits.
    if (specs.sampleRate != r.sampleRate || std::isnan (specs.sampleRate) || std::isnan (r.sampleRate))
        e = { 7, (int) juce::jlimit (-1.0e9, 1.0e9, std::isnan (r.sampleRate) ? 0.0 : r.sampleRate),
              (int) juce::jlimit (-1.0e9, 1.0e9, std::isnan (specs.sampleRate) ? 0.0 : specs.sampleRate) };

    if (specs.numChannels != r.numChannels)
        e = { 3, r.numChannels, specs.numChannels };

    if (specs.blockSize < r.blockSize)
        e = { 4, r.blockSize, specs.blockSize };

    return e;
}

// The node stays listed even when the result is a failure; the result only describes the present
// state. A receiver can therefore join before its sender.
juce::Result GlobalRoutingManager::Signal::addReceiver (NodeBase* node, PrepareSpecs readerSpecs)
{
    SpinReadWriteLock::ScopedWrite sl (lock);

    bool found = false;

    for (const auto& r : receivers)
        found = found || r.get() == node;

    // A node that prepares again must not be listed twice, or the receiver count would grow.
    if (! found)
        receivers.add (node);

    if (sendNode.get() == nullptr || receivers.isEmpty())
        return juce::Result::fail ("Unconnected");

    const auto e = checkSpecs (readerSpecs);

    if (e.code == 0)
        return juce::Result::ok();

    return juce::Result::fail (DspNetwork::NodeErrorList::getErrorMessage (e));
}

void GlobalRoutingManager::Signal::removeReceiver (NodeBase* node)
{
    SpinReadWriteLock::ScopedWrite sl (lock);

    // Runs backwards so that a removal does not shift entries still to be visited.
    for (int i = receivers.size(); --i >= 0;)
        if (receivers.getReference (i).get() == node)
            receivers.remove (i);
}

// asSender takes precedence over asReceiver. With neither set the node leaves as a receiver only;
// a sender leaves through releaseSendNode.
juce::Result GlobalRoutingManager::Signal::connect (NodeBase* node, bool asReceiver, PrepareSpecs s, bool asSender)
{
    if (asSender)
        return setSendNode (node, s);

    if (asReceiver)
        return addReceiver (node, s);

    removeReceiver (node);
    return juce::Result::ok();
}

void GlobalRoutingManager::Signal::push (ProcessData& block, float gain) noexcept
{
    SpinReadWriteLock::ScopedTryRead sl (lock);

    if (sl.holdsLock() && isValid (specs))
        pushLocked (block, gain);
}

void GlobalRoutingManager::Signal::push (ProcessData& block, float gain, const NodeBase* writer) noexcept
{
    SpinReadWriteLock::ScopedTryRead sl (lock);

    // The writer is compared under the same read lock as the copy, so a node that is no longer the
    // sender cannot overwrite the slot.
    if (sl.holdsLock() && isValid (specs) && writer != nullptr && sendNode.get() == writer)
        pushLocked (block, gain);
}

// Writes from the slot's start and drops what does not fit: a 512-sample block in a 256-sample
// slot stores its first 256. After a shorter block the rest keeps its earlier content.
void GlobalRoutingManager::Signal::pushLocked (ProcessData& block, float gain) noexcept
{
    const auto numSamples = juce::jmin (block.numSamples, specs.blockSize);
    const auto numChannels = juce::jmin (block.numChannels, specs.numChannels);

    if (numSamples <= 0)
        return;

    for (int i = 0; i < numChannels; ++i)
    {
        auto* dst = channels[(size_t) i];
        juce::FloatVectorOperations::copyWithMultiply (dst, block.channels[i], gain, numSamples);
        // The largest magnitude: a block below zero has its level too.
        const auto range = juce::FloatVectorOperations::findMinAndMax (dst, numSamples);
        peaks[(size_t) i].store (juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd())), std::memory_order_relaxed);
    }
}

int GlobalRoutingManager::Signal::pull (ProcessData& block, float gain, int offset) noexcept
{
    SpinReadWriteLock::ScopedTryRead sl (lock);

    if (! sl.holdsLock() || ! isValid (specs))
        return 0;

    return pullLocked (block, gain, offset);
}

// Returns the offset unchanged when nothing is read, where the overload above returns 0.
int GlobalRoutingManager::Signal::pull (ProcessData& block, float gain, int offset, const PrepareSpecs& reader) noexcept
{
    SpinReadWriteLock::ScopedTryRead sl (lock);

    if (! sl.holdsLock() || ! isValid (specs))
        return offset;

    // The rules of checkSpecs again, since the slot's specs can change after the receiver joined.
    // A NaN rate compares unequal and is refused.
    if (specs.sampleRate != reader.sampleRate || specs.numChannels != reader.numChannels || specs.blockSize < reader.blockSize)
        return offset;

    return pullLocked (block, gain, offset);
}

int GlobalRoutingManager::Signal::pullLocked (ProcessData& block, float gain, int offset) noexcept
{
    const auto slotSize = specs.blockSize;
    // A block of the slot's size starts at 0 whatever the offset. Smaller blocks walk through the
    // slot: with 512 in the slot, 128 in the block and offset 384, the last quarter is read and 0
    // returned.
    auto start = block.numSamples != slotSize ? offset % slotSize : 0;

    // The remainder keeps the sign of the offset: -100 in a slot of 512 becomes 412.
    if (start < 0)
        start += slotSize;

    // What lies past the slot's block adds nothing.
    const auto numToRead = juce::jlimit (0, slotSize - start, block.numSamples);
    const auto numChannels = juce::jmin (block.numChannels, specs.numChannels);

    if (numToRead > 0)
        for (int i = 0; i < numChannels; ++i)
            juce::FloatVectorOperations::addWithMultiply (block.channels[i], channels[(size_t) i] + start, gain, numToRead);

    // Advances by the block's full length, not by what was read: block 200 at start 400 of 512
    // reads 112 and returns 88. The 64-bit sum cannot overflow.
    return (int) (((juce::int64) juce::jmax (0, block.numSamples) + start) % slotSize);
}

void GlobalRoutingManager::Signal::clear() noexcept
{
    SpinReadWriteLock::ScopedTryRead sl (lock);

    // Each channel's block (the views of a buffer kept from a larger block
    // lie further apart than the block size).
    if (sl.holdsLock() && isValid (specs))
        clearChannels();
}

void GlobalRoutingManager::Signal::clearChannels() noexcept
{
    for (int i = 0; i < specs.numChannels; ++i)
        juce::FloatVectorOperations::clear (channels[(size_t) i], specs.blockSize);
}

// Drops receivers whose node is gone and returns true when neither a receiver nor a sender is
// left.
bool GlobalRoutingManager::Signal::cleanup()
{
    SpinReadWriteLock::ScopedWrite sl (lock);

    for (int i = receivers.size(); --i >= 0;)
        if (receivers.getReference (i).get() == nullptr)
            receivers.remove (i);

    return receivers.isEmpty() && sendNode.get() == nullptr;
}

bool GlobalRoutingManager::Signal::isConnected() const
{
    SpinReadWriteLock::ScopedRead sl (lock);
    return sendNode.get() != nullptr && ! receivers.isEmpty();
}

// Receivers come first and the sender last. A node that is no SelectableTargetBase gives a null
// entry, which still counts in the list's size.
juce::Array<juce::WeakReference<GlobalRoutingManager::SelectableTargetBase>> GlobalRoutingManager::Signal::getTargetList() const
{
    juce::Array<juce::WeakReference<SelectableTargetBase>> list;
    SpinReadWriteLock::ScopedRead sl (lock);

    for (const auto& r : receivers)
        if (auto* n = r.get())
            list.add (dynamic_cast<SelectableTargetBase*> (n));

    if (auto* n = sendNode.get())
        list.add (dynamic_cast<SelectableTargetBase*> (n));

    return list;
}

GlobalRoutingManager::Signal::Users GlobalRoutingManager::Signal::getUsers() const
{
    Users u;
    SpinReadWriteLock::ScopedRead sl (lock);

    if (auto* n = sendNode.get())
    {
        u.hasSender = true;
        u.senderId = n->getId();
    }

    for (const auto& r : receivers)
        if (auto* n = r.get())
            u.receiverIds.add (n->getId());

    return u;
}

// Only the current sender is released, so a late call from a former one cannot disconnect its
// successor.
void GlobalRoutingManager::Signal::releaseSendNode (const NodeBase* node)
{
    SpinReadWriteLock::ScopedWrite sl (lock);

    if (node != nullptr && sendNode.get() == node)
        sendNode = nullptr;
}

PrepareSpecs GlobalRoutingManager::Signal::getSpecs() const
{
    SpinReadWriteLock::ScopedRead sl (lock);
    return specs;
}

// The allocated element count over all channels, which can exceed what the current specs need.
int GlobalRoutingManager::Signal::getBufferSize() const
{
    SpinReadWriteLock::ScopedRead sl (lock);
    return numElements;
}

float GlobalRoutingManager::Signal::getPeak (int channel) const noexcept
{
    return juce::isPositiveAndBelow (channel, MaxChannels) ? peaks[(size_t) channel].load (std::memory_order_relaxed) : 0.0f;
}

// Counts entries whose node is gone until cleanup removes them; getUsers and getTargetList skip
// those.
int GlobalRoutingManager::Signal::getNumReceivers() const
{
    SpinReadWriteLock::ScopedRead sl (lock);
    return receivers.size();
}

} // namespace nodalis::routing
