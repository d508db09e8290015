#pragma once

// The "send" and "receive" nodes of the "routing" library: a send writes
// every block (or frame) it processes into the cable it owns
// (cable::dynamic); a receive reads one cable, scaled by its "Feedback", and
// adds it to its own signal. A receive processed before its send hears the
// send's previous block (a one-block feedback path), one processed after it
// the current block. An unconnected receive reads its own empty cable.
//
// The send's "Connection" property lists the IDs of its receive nodes,
// joined by ";". A change is resolved by the network's deferred functions:
// every listed receive in the signal path is connected (a text naming no
// existing receive stays queued until one is found). connect keeps the
// list sorted, without duplicates; moving a receive to another send takes
// its ID out of the old send's list in the same undo transaction. A
// receive renamed (its node's "ID" changed) is renamed in every send's list
// that names it, in the rename's undo transaction; an undo or redo of the
// rename restores the texts itself, and the sends that list the restored ID
// connect that receive again at once.
//
// Specifications: a send prepared with block size 1 works on its frame
// buffer, otherwise on one zeroed block per channel (at most 16 channels:
// more are refused with node error 3). When the send and a connected
// receive differ in channel count, sample rate or block size, a deferred
// check records error 3, 7 or 4 for the send node.
//
// Threads: initialise, prepare, connect and the deferred functions on the
// thread that builds, prepares or edits the network; a receive's cable
// pointer and the buffers change only under the write side of the
// network's processing lock, so that blocks (under its read side) never
// read a cable while it changes, and a cable about to be destroyed points
// its receives back at their own empty cables first. process, the frames
// and reset on the audio thread: no heap, no lock.
//
// Meter values: every block a send writes publishes the peak of its first
// two channels (in frame mode the first two frame values), and every block
// or frame a receive reads copies its cable's values into its own; all are
// relaxed atomic floats, so the editors' timers read them (a block old at
// most) without touching the buffers or following a receive's cable
// pointer.

#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/core/ParameterForwarders.h"
#include "nodes/network/NodeProperty.h"
#include "ui/infrastructure/ValueTreeHelpers.h"

#include <array>
#include <atomic>
#include <cmath>

namespace nodalis
{
class DspNetwork;
}

namespace nodalis::routing
{

struct receive_base;

// The base of send and receive objects.
struct base : public mothernode
{
    ~base() override = default;

    virtual juce::Colour getColour() const = 0;

protected:
    // The derived destructors clear it first, so that no weak reference
    // sees a half-destroyed object.
    JUCE_DECLARE_WEAK_REFERENCEABLE (base)
};

} // namespace nodalis::routing

namespace nodalis::cable
{

// The two values a meter shows of a cable: the peak of channel 0 and 1 of
// the last block (or the first two values of the last frame).
struct meter_values
{
    float get (int channel) const noexcept { return values[(size_t) (channel & 1)].load (std::memory_order_relaxed); }
    void set (int channel, float v) noexcept { values[(size_t) (channel & 1)].store (v, std::memory_order_relaxed); }
    int getNumChannels() const noexcept { return numChannels.load (std::memory_order_relaxed); }
    void setNumChannels (int n) noexcept { numChannels.store (n, std::memory_order_relaxed); }

    void copyFrom (const meter_values& other) noexcept
    {
        set (0, other.get (0));
        set (1, other.get (1));
        setNumChannels (other.getNumChannels());
    }

    void clear() noexcept
    {
        set (0, 0.0f);
        set (1, 0.0f);
    }

private:
    std::array<std::atomic<float>, 2> values { { 0.0f, 0.0f } };
    std::atomic<int> numChannels { 0 };
};

struct dynamic
{
    static constexpr int MaxChannels = 16;

    // The in-graph editor of send and receive nodes (DynamicCableEditor.h).
    class editor;

    struct ChannelView
    {
        float* data = nullptr;
        int size = 0;
    };

    dynamic();
    ~dynamic();

    // The send node: binds "Connection" and resolves its text.
    void initialise (NodeBase* n);

    // The send's preparation (see the header comment); also resets both
    // ring positions. Throws error 3 for more than 16 channels.
    void prepare (PrepareSpecs specs);

    // A connected receive's preparation.
    void setReceiveSpecs (PrepareSpecs specs);

    // Zeroes the frame and block buffers.
    void reset() noexcept;

    // Queues the check of both sides' settings (see the header comment).
    void validate();

    // Connects (add) or disconnects the receive and updates "Connection".
    void connect (routing::receive_base& r, bool add);

    // The change callback of "Connection": the receives follow the text
    // (listed ones connect, others reading this cable disconnect), at once
    // while an undo or redo runs, else once the receives exist (queued).
    void connectionChanged (const juce::Identifier& id, const juce::var& value);

    // A "Connection" text with every entry oldId renamed to newId (the
    // other entries as they are, blank ones dropped); the text as it is
    // when it names no oldId.
    static juce::String renameInConnectionText (const juce::String& text, const juce::String& oldId, const juce::String& newId);

    // The receive once named oldId is now named newId: every send of the
    // network whose text names oldId names newId instead (through the
    // network's undo manager). While an undo or redo runs, the texts are
    // the undo manager's to restore: the sends whose text names newId
    // connect that receive again instead.
    static void receiveRenamed (DspNetwork& network, const juce::String& oldId, const juce::String& newId);

    // Audio thread.
    void writeBlock (const ProcessData& d) noexcept;
    void writeFrame (const float* values, int numValues) noexcept;
    void addBlockTo (ProcessData& d, float gain) const noexcept;
    void addFrameTo (float* values, int numValues, float gain) const noexcept;

    // The meter values the last written block or frame published.
    const meter_values& getMeterValues() const noexcept { return meterValues; }

    // The settings recorded by the send's preparation and by the last
    // connected receive's (editing or message thread).
    PrepareSpecs getSendSpecs() const noexcept { return sendSpecs; }
    PrepareSpecs getReceiveSpecs() const noexcept { return receiveSpecs; }

    bool isFrameMode() const noexcept { return frameMode; }
    int getNumChannels() const noexcept { return numChannels; }
    int getBufferSize() const noexcept { return numChannels > 0 ? channels[0].size : 0; }
    int getNumAllocated() const noexcept { return numAllocated; }
    const ChannelView& getChannel (int i) const noexcept { return channels[(size_t) i]; }
    juce::String getConnectionText() const { return connection.getValue(); }
    int getNumReceivers() const noexcept { return receivers.size(); }

    juce::Colour colour { 0xff0000ff };

private:
    // Under the write side of the network's lock (or without one when
    // there is no network any more).
    template <typename F>
    void withProcessingStopped (F&& f);

    // The network of the send node (null when either is gone).
    DspNetwork* getNetwork() const;

    // Connects (add) or disconnects the receive; no text changes.
    void link (routing::receive_base& r, bool add);

    // Makes the receives follow the stored text; mayStore: connecting
    // writes the texts as connect does (false while an undo or redo runs).
    // True when a receive was listed or read this cable.
    bool applyConnectionText (bool mayStore);

    // The receive node whose object is r (null when none).
    NodeBase* findReceiveNode (const routing::receive_base& r) const;

    static bool isValid (const PrepareSpecs& s) noexcept { return s.numChannels > 0 && s.sampleRate > 0.0 && s.blockSize > 0; }

    std::array<ChannelView, MaxChannels> channels;
    // Both only touched by the audio thread (and reset by prepare).
    mutable int writePosition = 0, readPosition = 0;
    std::array<float, MaxChannels> frameBuffer {};
    int frameChannels = 0;
    juce::HeapBlock<float> blockBuffer;
    int numAllocated = 0;
    int numChannels = 0;
    bool frameMode = false;
    NodeBase::WeakPtr parentNode;
    NodePropertyT<juce::String> connection { "Connection", juce::String() };
    PrepareSpecs sendSpecs, receiveSpecs;
    bool checkPending = false;
    meter_values meterValues;

    // The receives that read this cable (changed with processing stopped).
    juce::Array<routing::receive_base*> receivers;

    friend struct routing::receive_base;

    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic)
    JUCE_DECLARE_NON_COPYABLE (dynamic)
};

} // namespace nodalis::cable

namespace nodalis::routing
{

struct receive_base : public base
{
    receive_base();
    ~receive_base() override;

    // The receive node: its renames follow into the sends' texts.
    void initialise (NodeBase* n);

    juce::Colour getColour() const override;

    cable::dynamic& getNullCable() noexcept { return nullCable; }
    cable::dynamic* getSource() const noexcept { return source.load (std::memory_order_relaxed); }
    bool isConnected() const noexcept { return getSource() != &nullCable; }

    // The meter values of the cable as the last block or frame read them
    // (audio thread writes, any thread reads).
    const cable::meter_values& getMeterValues() const noexcept { return meterValues; }

    std::atomic<float> feedback { 0.0f };
    PrepareSpecs specs;

protected:
    // Audio thread, with the cable that the block reads.
    void publishMeterValues (const cable::dynamic& c) noexcept { meterValues.copyFrom (c.getMeterValues()); }

    cable::dynamic nullCable;
    std::atomic<cable::dynamic*> source { &nullCable };
    cable::meter_values meterValues;

    // The node's "ID" as last seen, and its listener (editing thread).
    NodeBase::WeakPtr receiveNode;
    juce::String lastId;
    vantor::valuetree::PropertyListener idListener;

    friend struct cable::dynamic;
};

template <typename CableType>
struct send : public base
{
    NODALIS_TYPE_ID ("send")

    send() { NodeTypeRegistry::addNodeId ("send", "IsRoutingNode"); }
    ~send() override { masterReference.clear(); }

    juce::Colour getColour() const override { return cable.colour; }

    void initialise (NodeBase* n) { cable.initialise (n); }
    void prepare (PrepareSpecs specs) { cable.prepare (specs); }
    void reset() { cable.reset(); }
    void process (ProcessData& d) { cable.writeBlock (d); }

    template <size_t C>
    void processFrame (std::array<float, C>& frame)
    {
        cable.writeFrame (frame.data(), (int) C);
    }

    CableType cable;
};

template <typename CableType>
struct receive : public receive_base
{
    NODALIS_TYPE_ID ("receive")
    static juce::String getDescription() { return "A signal target for a send node with adjustable feedback"; }

    receive() { NodeTypeRegistry::addNodeId ("receive", "IsRoutingNode"); }
    ~receive() override { masterReference.clear(); }

    void createParameters (ParameterDataList& list)
    {
        ParameterData p ("Feedback", { 0.0, 1.0, 0.0 });
        p.defaultValue = 0.0f;
        p.callback = { this, parameter::forwardTo<receive, &receive::setFeedback> };
        list.add (p);
    }

    void setFeedback (double v)
    {
        feedback.store (std::isfinite (v) ? (float) juce::jlimit (0.0, 1.0, v) : 0.0f, std::memory_order_relaxed);
    }

    // Stores the specs, prepares the own cable and tells the cable read.
    void prepare (PrepareSpecs s);

    void process (ProcessData& d)
    {
        auto* c = getSource();
        c->addBlockTo (d, feedback.load (std::memory_order_relaxed));
        publishMeterValues (*c);
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame)
    {
        auto* c = getSource();
        c->addFrameTo (frame.data(), (int) C, feedback.load (std::memory_order_relaxed));
        publishMeterValues (*c);
    }
};

template <typename CableType>
void receive<CableType>::prepare (PrepareSpecs s)
{
    specs = s;
    PrepareSpecs own = s;
    own.numChannels = juce::jlimit (0, cable::dynamic::MaxChannels, s.numChannels);
    nullCable.prepare (own);

    if (auto* c = getSource(); c != &nullCable)
        c->setReceiveSpecs (s);
}

} // namespace nodalis::routing
