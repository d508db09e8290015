#pragma once

// The dispatch system: carries change notifications of engine objects from
// the thread where the change happens to the objects that follow them.
//
// A notifying object owns a Source, split into numbered SlotSenders of up to
// 32 slots each (one slot per notifiable property). Marking a slot makes it
// pending on three queues: synchronous, high-priority and asynchronous.
// Synchronous sends deliver at once on the calling thread; the asynchronous
// queues are flushed on the message thread at every tick of the pooled UI
// updater (high-priority first), one event per slot sender and queue carrying
// the bitmap of every slot that changed since the last delivery.
//
// All dispatch objects of one plug-in instance hang below one RootObject.
// Sources are grouped by SourceManagers; the root can switch whole groups of
// queues between running, suspended and shut down through a HashedPath
// (manager.source.sender.slot, "*" for any). While suspended, changes
// accumulate and are delivered on resumption; after shut-down nothing is
// delivered any more.
//
// Listeners connect to slot senders of a source: to a whole sender, to one
// slot or to a set of slots, on one of the three queues. Their slotChanged
// runs on the emitting thread (the sender's for synchronous delivery, the
// message thread for ticks). Destroying a listener waits for a call into it
// running on another thread and disconnects it, so it is never called after
// its destruction; a class derived from Listener calls removeAllConnections()
// at the start of its own destructor.
//
// Threads:
// - SlotSender::sendChangeMessage: any thread, the audio thread included
//   (lock- and allocation-free for dontSendNotification and the asynchronous
//   types; the synchronous types take the queue's signal mutex briefly).
// - Sources and source managers may be created and destroyed on any thread
//   that builds or changes the module tree (their lists are guarded by
//   read-write locks; a manager's destruction first waits for a tick that is
//   flushing it, so that thread must not hold a lock a flush takes); the root
//   must outlive every dispatch object.
// - Listener connections and RootObject::setState: the message thread (or the
//   thread that owns the listener); slot counts are raised while the source
//   is set up, before other threads send through it. A thread that builds a
//   module tree while the message thread runs holds a ScopedTreeBuild: the
//   walks of other threads (flushes, state changes) wait for its end.

#include "platform/signals/Signal.h"
#include "ui/infrastructure/dispatch/DispatchIds.h"
#include "ui/infrastructure/dispatch/DispatchSourceOwner.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"
#include "ui/infrastructure/dispatch/VoiceBitMap.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace vantor::dispatch
{

using SlotBitmap = VoiceBitMap<32, uint8_t, true>;

class RootObject;
class SourceManager;
class Source;
class SlotSender;
class Listener;

// The kinds an event carries.
enum EventKind : uint8_t
{
    flushEvent = 6,       // emitted by a flush
    wholeSenderEvent = 8, // connection to every slot of a sender
    singleValueEvent = 9, // connection of a single-value source
    singleSlotEvent = 10, // connection to one slot
    slotMaskEvent = 11    // connection to a set of slots
};

class RootObject
{
public:
    // The base of every dispatch object; counts itself in its root.
    class Child
    {
    public:
        explicit Child (RootObject& r);
        virtual ~Child();

        virtual HashedId getDispatchId() const = 0;
        virtual bool matchesPath (const HashedPath&) const { return false; }

        RootObject& getRootObject() const noexcept { return root; }

    private:
        RootObject& root;

        JUCE_DECLARE_NON_COPYABLE (Child)
    };

    // Suspends every queue of the root while it lives, unless the root is
    // suspended already (nested suspenders act only at the outermost level).
    class ScopedGlobalSuspender
    {
    public:
        ScopedGlobalSuspender (RootObject& r, const IdText& reason);
        ~ScopedGlobalSuspender();

    private:
        RootObject& root;
        State previous;
        bool didSuspend = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedGlobalSuspender)
    };

    // Held by a thread that builds a module tree while the message thread
    // runs (a preset load on the sample-loading thread): sources are being
    // made and extended, so no other thread walks them meanwhile. Flushes
    // skip their ticks (what changed is delivered at the next tick after
    // the build) and state changes from other threads are applied, in their
    // order, when the build ends; the building thread's own state changes
    // apply at once. The root's pooled updater holds its ticks for as long
    // (PooledUIUpdater::ScopedTickHold), and so does the updater the root
    // was given to hold with it. Builds nest on one thread.
    class ScopedTreeBuild
    {
    public:
        explicit ScopedTreeBuild (RootObject& r);
        ~ScopedTreeBuild();

    private:
        PooledUIUpdater::ScopedTickHold tickHold, heldTickHold;
        RootObject& root;

        JUCE_DECLARE_NON_COPYABLE (ScopedTreeBuild)
    };

    // heldWithBuilds: a further updater (or null) whose ticks a
    // ScopedTreeBuild holds as well, because its callbacks reach into the
    // module tree; it outlives the root.
    explicit RootObject (PooledUIUpdater* updater, PooledUIUpdater* heldWithBuilds = nullptr);

    // Shuts down and forgets the managers. Every child must be gone first.
    ~RootObject();

    // Applies the state to every queue the path addresses (in registration
    // order of the managers). Shut-down also shuts the root down.
    void setState (const HashedPath& path, State newState);

    State getState() const noexcept { return state.load(); }

    // Registers or unregisters a child; only source managers are kept.
    void addChild (Child* c);
    void removeChild (Child* c);

    int getNumChildren() const noexcept { return numChildren.load(); }
    int getNumSourceManagers() const;

    PooledUIUpdater* getUpdater() const noexcept { return updater; }

    // A walk over the sources (a flush) may start when this gives true;
    // exitWalk follows. False while another thread builds a tree.
    bool tryEnterWalk() const noexcept { return buildLock.tryEnterRead(); }
    void exitWalk() const noexcept { buildLock.exitRead(); }

private:
    // A state change that waits for a build: the path's four ids (texts and
    // kinds, paths hold no copies) and the state.
    struct DeferredState
    {
        juce::String texts[4];
        int kinds[4] = {};
        State state = State::running;
    };

    void applyState (const HashedPath& path, State newState);
    void applyDeferredState (const DeferredState& d);

    std::atomic<State> state { State::running };
    PooledUIUpdater* const updater;
    PooledUIUpdater* const heldWithBuilds;
    std::atomic<int> numChildren { 0 };
    juce::Array<SourceManager*> managers;
    juce::ReadWriteLock managerLock;

    // The write side is held by a tree build; walks take the read side.
    mutable juce::ReadWriteLock buildLock;
    juce::CriticalSection deferredStateLock;
    juce::Array<DeferredState> deferredStates;

    JUCE_DECLARE_NON_COPYABLE (RootObject)
};

class Queueable : public RootObject::Child
{
public:
    using Child::Child;
};

class Suspendable : public Queueable
{
public:
    Suspendable (RootObject& r, Suspendable* parent);

    virtual void setState (const HashedPath& path, State newState) = 0;

    // The parent's state, or running without a parent.
    virtual State getState() const;

    Suspendable* getParent() const noexcept { return parent; }

private:
    Suspendable* const parent;
};

// A group of sources ("modules", "automation"), flushed on every tick of the
// root's pooled updater.
class SourceManager : public Suspendable,
                      public PooledUIUpdater::SimpleTimer
{
public:
    SourceManager (RootObject& r, const HashedId& id);
    ~SourceManager() override;

    HashedId getDispatchId() const override { return id; }
    bool matchesPath (const HashedPath& path) const override { return path.manager.matches (id); }
    void setState (const HashedPath& path, State newState) override;

    // Flushes every source in order while the manager runs.
    void flush (DispatchType n);

    // The tick: high-priority slots first, then the asynchronous ones.
    void timerCallback() override;

    void addSource (Source* s);
    void removeSource (Source* s);
    int getNumSources() const;

    // Guards the source list (read: setState, flush; write: add, remove and
    // growing a source's senders).
    juce::ReadWriteLock& getSourceLock() noexcept { return sourceLock; }

private:
    const HashedId id;
    juce::ReadWriteLock sourceLock;
    juce::Array<Source*> sources;
};

// One queue of a slot sender: its state and the signal its listeners hang on.
class ListenerQueue
{
public:
    struct EventData
    {
        Source* source = nullptr;
        uint8_t kind = 0;
        uint8_t senderIndex = 0;
        uint8_t slotIndex = 0;
        SlotBitmap bits;
    };

    using SignalType = platform::signals::Signal<EventData>;

    State getState() const noexcept { return state.load(); }

    // Changes the state; the signal is blocked unless the queue runs.
    void setState (State newState);

    SignalType& getSignal() noexcept { return signal; }
    int getNumListeners() const { return signal.getNumSlots(); }

private:
    std::atomic<State> state { State::running };
    SignalType signal;
};

class Source : public Suspendable
{
public:
    Source (SourceManager& manager, SourceOwner* owner, const HashedId& id);
    ~Source() override;

    HashedId getDispatchId() const override { return id; }
    bool matchesPath (const HashedPath& path) const override;
    void setState (const HashedPath& path, State newState) override;

    // The source's own state.
    State getState() const override { return state.load(); }

    virtual int getNumSlotSenders() const = 0;
    virtual SlotSender* getSlotSender (uint8_t index) = 0;

    // Flushes every slot sender in index order while the source runs.
    void flush (DispatchType n);

    // Calls f with every slot sender's queue of type n; for sendNotification
    // with all three (synchronous, asynchronous, high-priority).
    void forEachListenerQueue (DispatchType n, const std::function<void (uint8_t, DispatchType, ListenerQueue&)>& f);

    SourceManager& getManager() const noexcept { return manager; }
    SourceOwner* getOwner() const noexcept { return owner; }

    // Replaces the id (its text must outlive the source). Message thread.
    void setDispatchId (const HashedId& newId) { id = newId; }

protected:
    // Leaves the manager (waiting for a running flush). A derived source calls
    // it first in its destructor, before its senders go; calling it again
    // does nothing.
    void unregisterFromManager();

private:
    std::atomic<State> state { State::running };
    SourceManager& manager;
    HashedId id;
    SourceOwner* const owner;
    bool registered = false;
};

class SlotSender
{
public:
    static constexpr int MaxSlots = 32;

    SlotSender (Source& owner, uint8_t index, const HashedId& id);
    ~SlotSender();

    // Marks the slot pending on all three queues (also for
    // dontSendNotification); the synchronous types then flush the synchronous
    // queue on this thread. False (nothing marked) for a slot at or above the
    // slot count.
    bool sendChangeMessage (uint8_t slotIndex, DispatchType n);

    // Delivers the pending slots of the queue of type n (the asynchronous
    // types first deliver the synchronous and, for sendNotificationAsync, the
    // high-priority backlog). True when a queue with listeners had pending
    // slots. A running queue's pending slots are taken (marks made meanwhile
    // wait for the next flush); other queues keep them.
    bool flush (DispatchType n);

    // Empties the three bitmaps and disconnects every listener.
    void clear();

    int getNumSlots() const noexcept { return numSlots.load(); }

    // Raises the slot count (never lowers it; at most 32).
    void raiseNumSlots (int n);

    ListenerQueue& getListenerQueue (DispatchType n) noexcept;
    SlotBitmap getPendingSlots (DispatchType n) const noexcept;

    uint8_t getIndex() const noexcept { return index; }
    const HashedId& getDispatchId() const noexcept { return id; }
    Source& getOwner() const noexcept { return owner; }

private:
    std::atomic<uint32_t>& pendingFor (DispatchType n) noexcept;

    Source& owner;
    const uint8_t index;
    const HashedId id;
    std::atomic<uint32_t> pendingSync { 0 }, pendingHighPriority { 0 }, pendingAsync { 0 };
    ListenerQueue syncQueue, highPriorityQueue, asyncQueue;
    std::atomic<int> numSlots { 0 };

    JUCE_DECLARE_NON_COPYABLE (SlotSender)
};

class Listener : public Queueable,
                 public platform::signals::Observer
{
public:
    // One connection: which queue of which source, how events are matched.
    struct Record
    {
        ListenerQueue* queue = nullptr;
        Listener* listener = nullptr;
        Source* source = nullptr;
        uint8_t kind = 0;
        uint8_t senderIndex = 0;
        uint8_t slotIndex = 0;
        int dispatchType = 0;
        SlotBitmap bits;
        platform::signals::Connection connection;
    };

    static constexpr int MaxConnections = 31;

    Listener (RootObject& r, ListenerOwner* owner);
    ~Listener() override;

    HashedId getDispatchId() const override { return HashedId ("listener"); }

    // Called on the emitting thread for every matching event.
    virtual void slotChanged (const ListenerQueue::EventData& e) = 0;

    // Every event of that sender's queue of type n (the event carries an
    // empty bitmap). False when the sender does not exist or the table is full.
    bool connectToSlotSender (Source& source, uint8_t senderIndex, DispatchType n);

    // Events of that sender's queue whose bitmap has the slot set.
    bool connectToSingleSlot (Source& source, uint8_t senderIndex, uint8_t slotIndex, DispatchType n);

    // Events of that sender's queue with any of the slots set (the event
    // carries the whole bitmap). A slot above 31 throws std::out_of_range.
    bool connectToSlots (Source& source, uint8_t senderIndex, const uint8_t* slots, int numSlots, DispatchType n);

    // Removes every connection to the queues of type n of the source (all
    // three queues for sendNotification).
    void removeFromSource (Source& source, DispatchType n);

    // Removes every connection, waiting for calls running on other threads.
    void removeAllConnections();

    int getNumConnections() const;
    ListenerOwner* getOwner() const noexcept { return owner; }

protected:
    // Every event of that sender's queue of type n, as a listener of a
    // source that carries one value (the event kind singleValueEvent).
    bool connectToSingleValueSender (Source& source, uint8_t senderIndex, DispatchType n);

private:
    bool addRecord (Record r);
    bool connectToSender (Source& source, uint8_t senderIndex, DispatchType n, uint8_t kind, uint8_t slotIndex, SlotBitmap bits);
    void filterEvent (ListenerQueue* queue, const ListenerQueue::EventData& e);

    ListenerOwner* const owner;

    // Cleared when the listener is destroyed: a callback may destroy its
    // listener while further matches of the same event are still to come.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    BusySpinLock recordLock;
    std::array<Record, 32> records;
    int numRecords = 0;
};

} // namespace vantor::dispatch
