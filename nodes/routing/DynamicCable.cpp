/*
 * Carries audio from one send to any number of receives through a ring of channel blocks, or
 * through a single-frame buffer when the block size is 1, and keeps those links in step with the
 * stored ID list. Links change in two ways: connect starts from a receive and rewrites the text,
 * while a changed text comes back through connectionChanged and applyConnectionText. Both end in
 * link, which alters the receive's source pointer and the cable's receiver list together under the
 * network's write lock. The audio side then only follows that pointer, with writeBlock fixing the
 * position that addBlockTo reads from.
 */
#include "nodes/routing/DynamicCable.h"
#include "nodes/network/DspNetwork.h"
#include "nodes/network/NetworkIds.h"
#include "nodes/network/WrapperNode.h"

namespace nodalis::cable
{

namespace
{
// The IDs of a "Connection" text: split at ";", blank entries and
// duplicates dropped (case-sensitive), in text order.
juce::StringArray parseIds (const juce::String& text)
{
    // Entries are tested trimmed but kept untrimmed, so "a; ;b;a" gives "a" and "b", while " b"
    // would count as a different ID from "b".
    juce::StringArray list;

    for (auto& s : juce::StringArray::fromTokens (text, ";", ""))
        if (s.trim().isNotEmpty() && ! list.contains (s))
            list.add (s);

    return list;
}

// Calls f (block offset, ring position, count) for the pieces of a run of
// numSamples that starts at start in a ring of size samples.
template <typename F>
void forEachRingPiece (int start, int numSamples, int size, F&& f)
{
    // With start 384, 256 samples and size 512, f gets (0, 384, 128) and then (128, 0, 128). The
    // caller must pass a positive size and a start inside the ring; otherwise the modulo fails or
    // f gets a negative count.
    int pos = start, done = 0;

    while (done < numSamples)
    {
        const auto n = juce::jmin (numSamples - done, size - pos);
        f (done, pos, n);
        done += n;
        pos = (pos + n) % size;
    }
}

const QualifiedId& receivePath()
{
    static const QualifiedId path ("routing::receive");
    return path;
}

const QualifiedId& sendPath()
{
    static const QualifiedId path ("routing::send");
    return path;
}
} // namespace

dynamic::dynamic() = default;

dynamic::~dynamic()
{
    // Receives reading this cable go back to their own empty cables before
    // it goes.
    if (! receivers.isEmpty())
    {
        withProcessingStopped ([this]
        {
            for (auto* r : receivers)
                r->source.store (&r->nullCable, std::memory_order_relaxed);

            receivers.clear();
        });
    }

    // Functions still queued by validate or connectionChanged hold only weak references; from here
    // on they get null and finish without touching the cable.
    masterReference.clear();
}

// A receive's own empty cable is never initialised with a node, so this returns null for it: its
// preparation queues no check and its changes need no lock.
DspNetwork* dynamic::getNetwork() const
{
    if (auto* n = parentNode.get())
        return n->getRootNetwork();

    return nullptr;
}

// f has finished when this returns, so callers may capture locals by reference. f must not take
// the processing lock again.
template <typename F>
void dynamic::withProcessingStopped (F&& f)
{
    if (auto* network = getNetwork())
    {
        const vantor::SpinReadWriteLock::ScopedWrite sl (network->getProcessLock());
        f();
    }
    else
    {
        f();
    }
}

void dynamic::initialise (NodeBase* n)
{
    // The node comes first because the callback finds the network through it, and the callback is
    // set before the property is bound so that a text reported while binding is not missed.
    parentNode = n;
    connection.setAdditionalCallback ([this] (juce::Identifier id, juce::var v) { connectionChanged (id, v); });
    connection.initialise (n);
}

void dynamic::prepare (PrepareSpecs specs)
{
    // The limit is tested before any member changes, so a refused preparation leaves the earlier
    // settings and buffers in force, and sendSpecs never holds more than MaxChannels channels.
    if (specs.numChannels > MaxChannels)
        Error::throwError (3, specs.numChannels, MaxChannels);

    sendSpecs = specs;
    validate();

    numChannels = juce::jmax (0, specs.numChannels);
    frameChannels = numChannels;
    meterValues.clear();
    meterValues.setNumChannels (numChannels);
    writePosition = 0;
    readPosition = 0;

    if (specs.blockSize == 1)
    {
        frameMode = true;
        // The channel views are emptied along with the buffer, since they would otherwise still
        // point into the freed memory.
        blockBuffer.free();
        numAllocated = 0;

        for (auto& c : channels)
            c = {};

        return;
    }

    frameMode = false;
    const auto blockSize = juce::jmax (0, specs.blockSize);
    const auto n = blockSize * numChannels;

    // The buffer only grows: 2 channels of 512 allocate 1024 floats, and a later 2 by 256 reuses
    // them. The clear below is what silences old samples in the reused case.
    if (numAllocated < n)
    {
        blockBuffer.calloc ((size_t) n);
        numAllocated = n;
    }

    if (n > 0)
        juce::FloatVectorOperations::clear (blockBuffer.get(), n);

    // Channels lie one after another, blockSize floats apart, so with blocks of 512 channel 1
    // starts at float 512. Views of unused channels are emptied so that none keeps an earlier
    // layout.
    for (int i = 0; i < MaxChannels; ++i)
        channels[(size_t) i] = i < numChannels ? ChannelView { blockBuffer.get() + i * blockSize, blockSize } : ChannelView {};
}

void dynamic::setReceiveSpecs (PrepareSpecs specs)
{
    receiveSpecs = specs;
    validate();
}

void dynamic::reset() noexcept
{
    std::fill (frameBuffer.begin(), frameBuffer.end(), 0.0f);
    meterValues.clear();

    if (numAllocated > 0)
        juce::FloatVectorOperations::clear (blockBuffer.get(), numAllocated);
}

// Does nothing until both sides have been prepared. The pending flag folds repeated calls into one
// queued check, which reads the settings when it runs and so sees the latest ones.
void dynamic::validate()
{
    if (! isValid (sendSpecs) || ! isValid (receiveSpecs) || checkPending)
        return;

    auto* network = getNetwork();

    if (network == nullptr)
        return;

    if (sendSpecs.numChannels == receiveSpecs.numChannels && sendSpecs.sampleRate == receiveSpecs.sampleRate
        && sendSpecs.blockSize == receiveSpecs.blockSize)
        return;

    checkPending = true;
    juce::WeakReference<dynamic> weak (this);

    network->addPostInitFunction ([weak]
    {
        auto* c = weak.get();

        // True tells the queue that the function is done; false would keep it queued.
        if (c == nullptr)
            return true;

        auto* node = c->parentNode.get();
        auto* n = c->getNetwork();

        if (node != nullptr && n != nullptr)
        {
            auto& errors = n->getErrorList();
            errors.removeError (node, 27);

            const auto& s = c->sendSpecs;
            const auto& r = c->receiveSpecs;

            if (! s.isEmpty() && ! r.isEmpty())
            {
                Error e;

                // Only the first difference is recorded, in this order: a send with 2 channels and
                // blocks of 512 against a receive with 1 channel and blocks of 256 gives error 3
                // with 2 and 1, and no word of the block size.
                if (s.numChannels != r.numChannels)
                    e = { 3, s.numChannels, r.numChannels };
                else if (s.sampleRate != r.sampleRate)
                    e = { 7, (int) s.sampleRate, (int) r.sampleRate };
                else if (s.blockSize != r.blockSize)
                    e = { 4, s.blockSize, r.blockSize };

                if (e.code != 0)
                    errors.addError (node, e);
            }
        }

        c->checkPending = false;
        return true;
    });
}

NodeBase* dynamic::findReceiveNode (const routing::receive_base& r) const
{
    auto* network = getNetwork();

    if (network == nullptr)
        return nullptr;

    // The receive is recognised by its address. This works because receive_base is the sole base
    // of the wrapped receive, so both pointers name the same place.
    for (auto& w : network->getListOfNodesWithPath (receivePath(), true))
        if (auto* wrapper = dynamic_cast<WrapperNode*> (w.get()))
            if (wrapper->getWrappedObject() == static_cast<const void*> (&r))
                return wrapper;

    return nullptr;
}

void dynamic::link (routing::receive_base& r, bool add)
{
    withProcessingStopped ([&]
    {
        if (add)
        {
            r.source.store (this, std::memory_order_relaxed);
            receivers.addIfNotAlreadyThere (&r);
        }
        else if (r.getSource() == this)
        {
            r.source.store (&r.nullCable, std::memory_order_relaxed);
            receivers.removeAllInstancesOf (&r);
        }

        // Preparing again zeroes the buffers and ring positions, so a new receive starts from
        // silence, and it queues the settings check for the new pair. Before the send's first
        // preparation there is nothing to repeat.
        if (isValid (sendSpecs))
            prepare (sendSpecs);
    });
}

void dynamic::connect (routing::receive_base& r, bool add)
{
    auto* old = r.getSource();

    // A receive moving here leaves its previous send (and its list) first.
    if (add && old != &r.nullCable && old != this)
        old->connect (r, false);

    link (r, add);

    if (parentNode == nullptr)
        return;

    if (auto* node = findReceiveNode (r))
    {
        auto list = parseIds (connection.getValue());
        list.sort (false);
        const auto id = node->getId();

        if (add)
            list.addIfNotAlreadyThere (id);
        else
            list.removeString (id);

        const auto text = list.joinIntoString (";");

        // The comparison also ends the round trip: if this store leads to a queued
        // applyConnectionText, connect runs again, finds the same text and stores nothing.
        if (text != connection.getValue())
            connection.storeValue (text, node->getUndoManager());
    }
}

// With "r1;r2" stored, r1 reading another send and r3 reading this one, r1 is moved here, r3 is
// let go and the result is true. A single match is enough for true, which also takes the queued
// function out of the queue.
bool dynamic::applyConnectionText (bool mayStore)
{
    auto* n = getNetwork();

    if (n == nullptr)
        return false;

    const auto list = parseIds (connection.getValue());
    bool found = false;

    for (auto& w : n->getListOfNodesWithPath (receivePath(), false))
    {
        auto* wrapper = dynamic_cast<WrapperNode*> (w.get());

        if (wrapper == nullptr)
            continue;

        // The cast is unchecked and relies on the path filter above, which lets only receive nodes
        // through.
        auto* r = static_cast<routing::receive<dynamic>*> (wrapper->getWrappedObject());

        if (list.contains (wrapper->getId()))
        {
            if (mayStore)
            {
                connect (*r, true);
            }
            else if (auto* old = r->getSource(); old != this)
            {
                // An undo or redo restores the previous send's text itself.
                if (old != &r->nullCable)
                    old->link (*r, false);

                link (*r, true);
            }

            found = true;
        }
        else if (r->getSource() == this)
        {
            // Taken out of the text (an undo, or the text set anew).
            link (*r, false);
            found = true;
        }
    }

    return found;
}

void dynamic::connectionChanged (const juce::Identifier& id, const juce::var&)
{
    auto* network = getNetwork();

    if (network == nullptr || id != PropertyIds::Value)
        return;

    // An undo or redo puts the receives back at once (nothing else would run
    // the queue) and writes no text: the undo manager restores every text of
    // the transaction itself and takes no new action meanwhile.
    if (auto* um = network->getUndoManager (true); um != nullptr && um->isPerformingUndoRedo())
    {
        // When no receive matches yet, for instance because the undo has not brought its node
        // back, control falls through and the text is resolved from the queue.
        if (applyConnectionText (false))
            return;
    }

    juce::WeakReference<dynamic> weak (this);

    // Resolved once the receives exist; the text is read when the function
    // runs, so that a later change is not undone by an earlier one queued.
    network->addPostInitFunction ([weak]
    {
        auto* c = weak.get();

        if (c == nullptr)
            return true;

        return c->applyConnectionText (true);
    });
}

juce::String dynamic::renameInConnectionText (const juce::String& text, const juce::String& oldId, const juce::String& newId)
{
    auto list = juce::StringArray::fromTokens (text, ";", "");

    // Returning the text itself lets the caller see by comparison that nothing needs storing.
    if (oldId.isEmpty() || ! list.contains (oldId))
        return text;

    juce::StringArray renamed;

    // Renaming "b" to "a" in "a;b;c" gives "a;c", since an entry that becomes a duplicate is
    // dropped.
    for (auto& s : list)
        if (s.trim().isNotEmpty())
            renamed.addIfNotAlreadyThere (s == oldId ? newId : s);

    return renamed.joinIntoString (";");
}

void dynamic::receiveRenamed (DspNetwork& network, const juce::String& oldId, const juce::String& newId)
{
    auto* um = network.getUndoManager (true);
    const auto undoing = um != nullptr && um->isPerformingUndoRedo();

    for (auto& w : network.getListOfNodesWithPath (sendPath(), true))
    {
        auto* wrapper = dynamic_cast<WrapperNode*> (w.get());

        if (wrapper == nullptr)
            continue;

        auto& c = static_cast<routing::send<dynamic>*> (wrapper->getWrappedObject())->cable;
        const auto text = c.getConnectionText();

        if (undoing)
        {
            // connectionChanged sees the running undo and links at once; it reads the stored text
            // itself and ignores the value passed.
            if (parseIds (text).contains (newId))
                c.connectionChanged (PropertyIds::Value, text);
        }
        else if (const auto renamed = renameInConnectionText (text, oldId, newId); renamed != text)
        {
            c.connection.storeValue (renamed, um);
        }
    }
}

void dynamic::writeBlock (const ProcessData& d) noexcept
{
    if (frameMode || numChannels <= 0)
        return;

    // All views have the same size, so channel 0 speaks for every channel.
    const auto size = channels[0].size;

    if (size <= 0)
        return;

    if (writePosition >= size)
        writePosition = 0;

    // Receives processed after this send read the block written now. With a ring of 512 and blocks
    // of 128, the second call moves this from 0 to 128, while a receive processed before that call
    // still read at 0.
    readPosition = writePosition;
    const auto c = juce::jmin (d.numChannels, numChannels);

    for (int ch = 0; ch < c; ++ch)
    {
        auto* dst = channels[(size_t) ch].data;
        const auto* src = d.channels[ch];
        forEachRingPiece (writePosition, d.numSamples, size,
                          [&] (int offset, int pos, int n) { juce::FloatVectorOperations::copy (dst + pos, src + offset, n); });
    }

    // The meters' values: the peak of the written block of channel 0 and
    // of channel 1 (channel 0's again for a mono cable).
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto source = ch < c ? ch : 0;
        const auto range = c > 0 && d.numSamples > 0 ? juce::FloatVectorOperations::findMinAndMax (d.channels[source], d.numSamples)
                                                     : juce::Range<float>();
        meterValues.set (ch, juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd())));
    }

    // The 64-bit sum cannot overflow before the modulo brings it back into the ring: 448 + 128 =
    // 576 becomes 64.
    writePosition = (int) ((writePosition + (juce::int64) d.numSamples) % size);
}

void dynamic::writeFrame (const float* values, int numValues) noexcept
{
    // frameChannels is set in both modes, so frames pass even when the cable was prepared for
    // blocks; before any preparation it is 0 and nothing is written.
    const auto n = juce::jmin (numValues, frameChannels);

    for (int i = 0; i < n; ++i)
        frameBuffer[(size_t) i] = values[i];

    if (n > 0)
    {
        meterValues.set (0, values[0]);
        meterValues.set (1, n > 1 ? values[1] : values[0]);
    }
}

// The read position is not advanced here, so several receives can add the same block. The samples
// are added to the receive's own signal: 0.2 plus a cable value of 0.4 at gain 0.5 gives 0.4.
void dynamic::addBlockTo (ProcessData& d, float gain) const noexcept
{
    if (frameMode || numChannels <= 0 || gain == 0.0f)
        return;

    const auto size = channels[0].size;

    if (size <= 0)
        return;

    if (readPosition >= size)
        readPosition = 0;

    const auto c = juce::jmin (d.numChannels, numChannels);

    for (int ch = 0; ch < c; ++ch)
    {
        const auto* src = channels[(size_t) ch].data;
        auto* dst = d.channels[ch];
        forEachRingPiece (readPosition, d.numSamples, size,
                          [&] (int offset, int pos, int n) { juce::FloatVectorOperations::addWithMultiply (dst + offset, src + pos, gain, n); });
    }
}

void dynamic::addFrameTo (float* values, int numValues, float gain) const noexcept
{
    const auto n = juce::jmin (numValues, frameChannels);

    for (int i = 0; i < n; ++i)
        values[i] += gain * frameBuffer[(size_t) i];
}

} // namespace nodalis::cable

namespace nodalis::routing
{

receive_base::receive_base() = default;

void receive_base::initialise (NodeBase* n)
{
    receiveNode = n;
    // Recorded before the listener is set, so that the first rename already knows the old ID.
    lastId = n != nullptr ? n->getId() : juce::String();

    if (n == nullptr)
        return;

    // The synchronous callback runs inside the rename itself, which puts the text changes in the
    // same undo transaction.
    idListener.setCallback (n->getValueTree(), { PropertyIds::ID }, vantor::valuetree::NotificationMode::Synchronous,
                            [this] (juce::Identifier, juce::var v)
    {
        // lastId moves on even when the function returns early below, so the next rename starts
        // from the right name.
        const auto oldId = lastId;
        lastId = v.toString();
        auto* node = receiveNode.get();
        auto* network = node != nullptr ? node->getRootNetwork() : nullptr;

        // A node renamed because another one has its ID (a node made
        // anew) leaves the texts to that one.
        if (network == nullptr || oldId.isEmpty() || oldId == lastId || network->getNodeForId (oldId) != nullptr)
            return;

        cable::dynamic::receiveRenamed (*network, oldId, lastId);
    });
}

receive_base::~receive_base()
{
    // Whichever of cable and receive is destroyed first unhooks the other, so neither is left with
    // a dangling pointer. The lock is that of the send's network, reached through c, and the
    // send's text keeps this receive's ID.
    if (auto* c = getSource(); c != &nullCable)
    {
        c->withProcessingStopped ([this, c]
        {
            c->receivers.removeAllInstancesOf (this);
            source.store (&nullCable, std::memory_order_relaxed);
        });
    }
}

juce::Colour receive_base::getColour() const
{
    if (auto* c = getSource(); c != &nullCable)
        return c->colour;

    // Fully transparent, for a receive without a send.
    return juce::Colour (0x00000000);
}

} // namespace nodalis::routing
