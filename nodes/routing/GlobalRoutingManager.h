#pragma once

// GlobalRoutingManager: the instrument-wide registry through which values
// and audio travel between modules, scripts and node networks. One per main
// controller (kept in its second object slot, getOrCreate), reference
// counted. It holds
// - named value cables (Cable): a value 0 ... 1 that every registered target
//   receives, in registration order, except the target that sent it;
// - named signal slots (Signal): one block of audio written by one send
//   node and added into any number of receive nodes;
// - the event-data table: 16 values for each of 1024 event ids;
// - the OSC bridge (VantorOSC.h): messages under a domain set "/"-cables,
//   and cable changes go out as messages;
// - broadcasters of the id lists, the OSC settings and event-data writes;
// - the cable targets that scripts attached to cables (keepTarget): the
//   manager owns them until a script removes them (removeKeptTargets) or
//   the manager goes; the cable refers to them weakly as to every target;
// - the script listeners of incoming OSC messages (addOSCScriptListener).
// Its interface (the Global Routing Viewer, the icons and the base of the
// routing editors) is declared here and built in GlobalRoutingViewer.h.
//
// Threads:
// - Cable::setValue: any thread, the audio thread included. It stores the
//   value, then walks the targets (a CalloutList: no lock, no wait, no
//   heap call). A setter whose walk ends after the value changed walks again
//   with the latest, so concurrent setters leave every target at the latest
//   value (a resend skips no sender). It never waits, allocates or posts a
//   message (targets' sendValue runs on the calling thread and must not
//   either).
// - Cable::registerTarget / unregisterTarget / cleanup: any thread but the
//   audio thread, also a target's own sendValue (a script callback that
//   deregisters itself, registers another one or sets the cable again): a
//   change takes effect for the walks that begin after it (a target
//   unregistered during a walk is not called by it any more, one registered
//   is called from the next value on). unregisterTarget returns once no walk
//   of another thread calls the target; a target unregisters before it is
//   destroyed. A registered target receives the current value at once.
// - The run-time targets of compiled networks (RuntimeTarget) change under
//   the cable's write lock; the walk only tries its read side and leaves a
//   value that found it taken to the writer, which sends the latest when
//   its scope ends. Signal::setSendNode, addReceiver, removeReceiver,
//   cleanup: message or script threads, under the slot's write lock.
// - Signal::push / pull / clear: the audio thread, under a non-blocking read
//   (a busy lock skips the block).
// - Manager: slot lists, OSC settings, sender and receiver sit under one
//   manager lock (never taken on the audio thread); getOrCreate is
//   serialised process-wide, so two threads get the same manager.
// - keepTarget / removeKeptTargets, add/removeOSCScriptListener: script
//   threads, under the manager lock (targets register and go outside it).
//   The receive thread calls the script listeners under the manager lock,
//   so a listener that removed itself is never called afterwards.
// - Event data: written and read on any thread without a lock; the writer
//   marks the entry empty, stores the value, then the id (release); a reader
//   accepts only an id-value-id read that stays on its event.

#include "frontend/controller/RuntimeTargets.h"
#include "nodes/core/PerVoiceData.h"
#include "nodes/network/NodeBase.h"
#include "nodes/routing/OSCConnectionData.h"
#include "scripting/objects/handlers/WeakErrorHandler.h"
#include "ui/infrastructure/messaging/LambdaBroadcaster.h"
#include "ui/infrastructure/lockfree/CalloutList.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_osc/juce_osc.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace juce
{
class Component;
} // namespace juce

namespace vantor
{
class MainController;
class PooledUIUpdater;
} // namespace vantor

namespace nodalis::routing
{

class VantorOSCSender;
class VantorOSCReceiver;

class GlobalRoutingManager : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<GlobalRoutingManager>;

    //==========================================================================
    // Everything a slot lists as a target (nodes and cable targets).
    struct SelectableTargetBase
    {
        virtual ~SelectableTargetBase() = default;

        // Has no effect in every target of the system.
        virtual void selectTarget() {}

        virtual juce::String getTargetId() const = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (SelectableTargetBase)
    };

    // What a cable delivers its value to.
    struct CableTargetBase : public SelectableTargetBase
    {
        // A cable value in 0 ... 1, on the thread that set the cable.
        virtual void sendValue (double v) = 0;

        virtual juce::Path getTargetIcon() const = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (CableTargetBase)
    };

    //==========================================================================
    struct SlotBase : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<SlotBase>;

        enum class SlotType : int
        {
            Cable = 0,
            Signal = 1
        };

        SlotBase (const juce::String& id, SlotType type);
        ~SlotBase() override;

        // Drops targets whose objects are gone; true when nothing is
        // connected any more.
        virtual bool cleanup() = 0;

        virtual bool isConnected() const = 0;

        // For display: one entry per target (null for one that is gone).
        // The references are taken while the slot holds its targets, so a
        // target destroyed on another thread meanwhile is never read; the
        // list itself may go stale at once. Not the audio thread: while
        // every place of the cable's walkers' table is taken by a walk of
        // another thread, it yields until one ends.
        virtual juce::Array<juce::WeakReference<SelectableTargetBase>> getTargetList() const = 0;

        const juce::String id;
        const SlotType type;
        mutable vantor::SpinReadWriteLock lock;

        JUCE_DECLARE_NON_COPYABLE (SlotBase)
    };

    using SlotType = SlotBase::SlotType;

    //==========================================================================
    struct Cable : public SlotBase,
                   public vantor::runtime_target::source_base
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Cable>;

        // Passes the cable's value on to the run-time targets of compiled
        // networks, in list order.
        struct RuntimeTarget : public CableTargetBase
        {
            void sendValue (double v) override;
            juce::Path getTargetIcon() const override;
            juce::String getTargetId() const override;

            explicit RuntimeTarget (Cable& c) : cable (c) {}

            // Its icon: a plug with two prongs.
            static juce::Path createPlugIcon();

            Cable& cable;

            // Changed only under the cable's write lock.
            juce::Array<vantor::runtime_target::target_base*> targets;
        };

        explicit Cable (const juce::String& id);
        ~Cable() override;

        // Clamps the value to 0 ... 1 (NaN counts as 0), stores it and sends
        // it to every live target but the sender. Any thread; see the header.
        void setValue (CableTargetBase* sender, double newValue) noexcept;

        double getValue() const noexcept { return value.load (std::memory_order_acquire); }

        // Appends the target unless it is registered and sends it the current
        // value (on both calls).
        void registerTarget (CableTargetBase* target);

        // Removes every entry of the target; it receives no call. Once this
        // returns no walk calls the target any more.
        void unregisterTarget (CableTargetBase* target);

        bool hasTarget (CableTargetBase* target) const;

        int getNumTargets() const;

        RuntimeTarget* getOrCreateRuntimeTarget();

        bool cleanup() override;
        bool isConnected() const override;
        juce::Array<juce::WeakReference<SelectableTargetBase>> getTargetList() const override;

        // The run-time source: h = 31 h + c over the id's code points, type
        // GlobalCable (2).
        int getRuntimeHash() const override;
        int getType() const override { return (int) vantor::runtime_target::RuntimeTarget::GlobalCable; }
        vantor::runtime_target::connection createConnection() override;

        // Runs f under the write lock (the run-time target's list changes
        // there), then sends the current value again when a value found the
        // lock taken meanwhile.
        template <typename F>
        void withRuntimeTargetsLocked (F&& f)
        {
            {
                vantor::SpinReadWriteLock::ScopedWrite sl (lock);
                f();
            }

            resendIfPending();
        }

    private:
        // Calls sendValue of every live target but the sender; a walk that
        // could not run leaves the value to the next one.
        void sendToTargets (CableTargetBase* sender, double v) noexcept;

        void resendIfPending() noexcept;

        // Sends the current value to every target, again while the value
        // changes under the walk.
        void sendLatestToTargets() noexcept;

        std::atomic<double> value { 0.0 };
        std::atomic<bool> resendPending { false };
        vantor::CalloutList<CableTargetBase> targets;
        std::unique_ptr<RuntimeTarget> runtimeTarget;

        JUCE_DECLARE_NON_COPYABLE (Cable)
    };

    //==========================================================================
    struct Signal : public SlotBase
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Signal>;

        static constexpr int MaxChannels = 16;

        explicit Signal (const juce::String& id);
        ~Signal() override;

        // Registers the writer and (re)prepares the buffer (which never
        // shrinks). A different live sender fails with "Slot already has a
        // send node"; more than 16 channels fail with error 3 and change
        // nothing.
        juce::Result setSendNode (NodeBase* node, PrepareSpecs newSpecs);

        // Registers a reader (once) and checks its specifications.
        juce::Result addReceiver (NodeBase* node, PrepareSpecs readerSpecs);

        void removeReceiver (NodeBase* node);

        juce::Result connect (NodeBase* node, bool asReceiver, PrepareSpecs s, bool asSender);

        // Code 0 when the reader fits; else 7 (sample rate), 3 (channels) or
        // 4 (the reader's block is larger), the later check winning.
        Error checkSpecs (PrepareSpecs readerSpecs) const;

        // Writer: overwrites the slot's channels with the block times gain
        // and stores each channel's largest magnitude (the meters' peak).
        void push (ProcessData& block, float gain) noexcept;

        // push, only while the writer is the slot's sender.
        void push (ProcessData& block, float gain, const NodeBase* writer) noexcept;

        // Reader: adds the slot from the read start (offset modulo the
        // slot's block size when the block's size differs from the slot's,
        // else 0) times gain, never past the slot's block; returns the next
        // offset.
        int pull (ProcessData& block, float gain, int offset) noexcept;

        // pull, only while the slot fits a reader of these specifications
        // (equal rate and channel count, a slot block at least as long);
        // otherwise nothing is added and the offset comes back unchanged.
        int pull (ProcessData& block, float gain, int offset, const PrepareSpecs& reader) noexcept;

        // Zeroes each channel's block (the audio thread, under a
        // non-blocking read; setSendNode clears under its write side).
        void clear() noexcept;

        bool cleanup() override;
        bool isConnected() const override;
        juce::Array<juce::WeakReference<SelectableTargetBase>> getTargetList() const override;

        PrepareSpecs getSpecs() const;

        // Who uses the slot: whether a live sender exists, its node id and
        // the live receivers' node ids in registration order (read under
        // the slot's lock; not the audio thread).
        struct Users
        {
            bool hasSender = false;
            juce::String senderId;
            juce::StringArray receiverIds;
        };

        Users getUsers() const;

        // A node on its way out stops being the sender (when it is): under
        // the write lock, so that a reader under the lock never meets a node
        // whose destruction has begun. The buffer and specs stay.
        void releaseSendNode (const NodeBase* node);

        int getBufferSize() const;
        float getPeak (int channel) const noexcept;
        int getNumReceivers() const;

    private:
        static bool isValid (const PrepareSpecs& s) noexcept { return s.numChannels > 0 && s.sampleRate > 0.0 && s.blockSize > 0; }

        // The caller holds the lock (either side) and the specs are valid.
        void clearChannels() noexcept;
        void pushLocked (ProcessData& block, float gain) noexcept;
        int pullLocked (ProcessData& block, float gain, int offset) noexcept;

        PrepareSpecs specs;
        std::array<float*, MaxChannels> channels {};
        std::array<std::atomic<float>, MaxChannels> peaks {};
        juce::HeapBlock<float> buffer;
        int numElements = 0;
        NodeBase::WeakPtr sendNode;
        juce::Array<NodeBase::WeakPtr> receivers;

        JUCE_DECLARE_NON_COPYABLE (Signal)
    };

    //==========================================================================
    // The per-event values. Entry = (event & 1023) * 16 + (slot & 15).
    struct EventData
    {
        static constexpr int NumEvents = 1024;
        static constexpr int NumSlots = 16;

        void write (juce::uint16 eventId, int slotIndex, double v, juce::NotificationType n);

        // The value written for this event in this slot; none for event 0
        // or when another event has written the entry since.
        std::optional<double> read (juce::uint16 eventId, int slotIndex) const noexcept;

        static int getIndex (juce::uint16 eventId, int slotIndex) noexcept
        {
            return (int) (((unsigned) eventId & 1023u) * 16u + ((unsigned) slotIndex & 15u));
        }

        vantor::LambdaBroadcaster<juce::uint16, juce::uint8, double> broadcaster;

    private:
        struct Entry
        {
            std::atomic<juce::uint32> eventId { 0 };
            std::atomic<double> value { 0.0 };
        };

        std::array<Entry, NumEvents * NumSlots> table;
    };

    //==========================================================================
    // The shared part of the OSC sender and receiver.
    struct OSCBase : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<OSCBase>;

        explicit OSCBase (GlobalRoutingManager* m) : manager (m) {}
        ~OSCBase() override = default;

        virtual bool matches (const juce::String& address, int port) const = 0;

        // Read by the receive thread.
        std::atomic<bool> connected { false };
        juce::WeakReference<GlobalRoutingManager> manager;
    };

    //==========================================================================
    // A script object that hears every OSC message the receiver gets (bundles
    // arrive as their messages, in order), on the receive thread.
    using OSCScriptListener = juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>;

    //==========================================================================
    // The interface of the global routing (GlobalRoutingViewer.h): the icon
    // set, the base of the routing editors and the Global Routing Viewer.
    class RoutingIcons;
    class EditorBase;
    class DebugComponent;

    // A new Global Routing Viewer of the controller's manager (made first
    // when there is none), owned by the caller. The message thread.
    static std::unique_ptr<juce::Component> createDebugComponent (vantor::MainController* mc);

    //==========================================================================
    // The controller's manager, made and stored in its second object slot
    // when there is none.
    static Ptr getOrCreate (vantor::MainController* mc);

    // The controller's manager, or null when none was made (makes none).
    static Ptr getExisting (vantor::MainController* mc);

    // A manager of its own (tests, tools): the updater ticks the OSC output.
    explicit GlobalRoutingManager (vantor::PooledUIUpdater* updater);
    ~GlobalRoutingManager() override;

    // The slot of that kind with that id (exact comparison), made when
    // missing; a new slot broadcasts the kind's id list.
    SlotBase::Ptr getOrCreateSlot (const juce::String& id, SlotType type);

    juce::StringArray getIdList (SlotType type) const;

    // The slots of that kind in list order (a copy taken under the manager
    // lock).
    juce::ReferenceCountedArray<SlotBase> getSlots (SlotType type) const;

    // The cables in list order (a copy taken under the manager lock).
    juce::ReferenceCountedArray<Cable> getCables() const;

    // Drops every slot of the kind whose cleanup reports nothing connected;
    // broadcasts the new id list when one was dropped.
    void removeUnconnectedSlots (SlotType type);

    void setErrorHandler (vantor::WeakErrorHandler* handler);

    // Clears the error handler when it is this one. Once it returns no error
    // reaches the handler any more (errors go out under the manager lock).
    void removeErrorHandler (vantor::WeakErrorHandler* handler);

    // Passes the text to the error handler (dropped when there is none).
    void sendOSCError (const juce::String& text);

    //==========================================================================
    // Registers the target with the cable (which sends it the current value)
    // and keeps it until removeKeptTargets removes it or the manager goes.
    void keepTarget (Cable& cable, std::unique_ptr<CableTargetBase> target);

    // Unregisters and deletes every kept target of the cable for which the
    // predicate answers true; returns how many went.
    int removeKeptTargets (Cable& cable, const std::function<bool (CableTargetBase&)>& predicate);

    // The kept targets of the cable, in the order they were kept.
    juce::Array<CableTargetBase*> getKeptTargets (const Cable& cable) const;

    //==========================================================================
    // Adds the listener once / removes it (under the manager lock).
    void addOSCScriptListener (OSCScriptListener* listener);
    void removeOSCScriptListener (OSCScriptListener* listener);

    // The receive thread: passes the message to every script listener.
    void sendToOSCScriptListeners (const juce::OSCMessage& message);

    //==========================================================================
    // OSC (VantorOSC.cpp). connectToOSC: script threads; true when the
    // receiver is bound and the sender (if any) connected, or when the
    // settings equal the current ones.
    bool connectToOSC (OSCConnectionData::Ptr newData);

    // Sends domain + sub-address with the value (an array: one argument per
    // element). False without a sender or when sending failed; throws the
    // error text for a malformed address or an unsupported value.
    bool sendOSCMessage (const juce::String& subAddress, const juce::var& value);

    OSCConnectionData::Ptr getOSCConnectionData() const;

    // The port the receiver is bound to (the system's choice for port 0);
    // -1 when none is bound.
    int getOSCReceiverPort() const;

    // Gives a "/"-cable its OSC output target while a sender exists.
    void addOSCTarget (Cable& cable);

    // Reports an undecodable packet.
    void handleOSCFormatError (const char* data, int dataSize);

    // The sub-addresses of the message's arguments under the root address.
    static juce::StringArray getOSCAddressList (const juce::OSCMessage& message, const juce::String& rootAddress);

    // Appends the value as one argument; throws "illegal var type for OSC data".
    static void addVarToOSCMessage (juce::OSCMessage& message, const juce::var& value);

    // The receive thread's handling of one message.
    void handleOSCMessage (const juce::OSCMessage& message, const juce::String& domain);

    //==========================================================================
    // The slot lists (kind, ids), delivered from a copy: a listener may
    // remove listeners, itself included.
    vantor::LambdaBroadcaster<SlotType, juce::StringArray> listUpdater;
    vantor::LambdaBroadcaster<OSCConnectionData::Ptr> oscBroadcaster;
    EventData eventData;

    // Address patterns of script callbacks; the script objects add and
    // remove them under getManagerLock().
    juce::OwnedArray<juce::OSCAddressPattern> scriptCallbackPatterns;

    juce::CriticalSection& getManagerLock() const noexcept { return managerLock; }

private:
    void broadcastIdList (SlotType type);
    juce::ReferenceCountedArray<SlotBase>& getList (SlotType type) noexcept { return type == SlotType::Cable ? cableSlots : signalSlots; }
    const juce::ReferenceCountedArray<SlotBase>& getList (SlotType type) const noexcept { return type == SlotType::Cable ? cableSlots : signalSlots; }
    juce::StringArray getIdListLocked (SlotType type) const;

    // Takes the sender out of every cable's targets (manager lock held).
    void detachSender (VantorOSCSender& sender);

    // Takes the receiver and the sender out (the sender off every cable),
    // stops the receive thread and lets both go. Not under the manager lock.
    void closeOSCConnection();

    vantor::PooledUIUpdater* const updater;

    mutable juce::CriticalSection managerLock;
    juce::CriticalSection connectLock;

    juce::ReferenceCountedArray<SlotBase> signalSlots;
    juce::ReferenceCountedArray<SlotBase> cableSlots;
    juce::WeakReference<vantor::WeakErrorHandler> errorHandler;

    struct KeptTarget
    {
        Cable::Ptr cable;
        std::unique_ptr<CableTargetBase> target;
    };

    std::vector<KeptTarget> keptTargets;
    juce::Array<OSCScriptListener*> oscScriptListeners;

    OSCConnectionData::Ptr lastData;
    juce::ReferenceCountedObjectPtr<VantorOSCSender> sender;
    juce::ReferenceCountedObjectPtr<VantorOSCReceiver> receiver;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GlobalRoutingManager)
    JUCE_DECLARE_NON_COPYABLE (GlobalRoutingManager)
};

} // namespace nodalis::routing
