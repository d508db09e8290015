/*
 * Moves a change from the slot that was marked to the listeners connected to it.
 * SlotSender::sendChangeMessage sets one bit in three pending bitmaps; a flush, run by the sender
 * itself or by the manager's tick through Source::flush, takes a bitmap and emits it as one event.
 * Listener::filterEvent then compares that event with its records and calls slotChanged. State
 * changes run down the same tree, from root to manager, source, sender and queue. Both kinds of
 * walk enter the root's build lock first and the manager's source lock later, and listeners called
 * during a tick run with both held for reading.
 */
#include "ui/infrastructure/dispatch/DispatchSystem.h"

namespace vantor::dispatch
{

//==============================================================================
RootObject::Child::Child (RootObject& r)
    : root (r)
{
    // Counted in the base class, so sources and listeners count too although addChild keeps no
    // list of them. The root's destructor asserts on this number.
    root.numChildren.fetch_add (1);
}

RootObject::Child::~Child()
{
    root.numChildren.fetch_sub (1);
}

RootObject::ScopedGlobalSuspender::ScopedGlobalSuspender (RootObject& r, const IdText& reason)
    : root (r), previous (r.getState())
{
    juce::ignoreUnused (reason);

    if (previous != State::suspended)
    {
        // The queues change first, then the root's own state is stored by hand, because setState
        // writes that state for shutdown alone.
        root.setState (HashedPath::wildcard(), State::suspended);
        root.state.store (State::suspended);
        didSuspend = true;
    }
}

RootObject::ScopedGlobalSuspender::~ScopedGlobalSuspender()
{
    if (didSuspend)
    {
        root.setState (HashedPath::wildcard(), previous);
        root.state.store (previous);
    }
}

RootObject::RootObject (PooledUIUpdater* u, PooledUIUpdater* held)
    : updater (u),
      heldWithBuilds (held)
{
    managers.ensureStorageAllocated (200);
}

RootObject::~RootObject()
{
    // Children hold a reference to the root: they must all be gone.
    jassert (numChildren.load() == 0);

    state.store (State::shutdown);

    const juce::ScopedWriteLock sl (managerLock);
    managers.clear();
}

RootObject::ScopedTreeBuild::ScopedTreeBuild (RootObject& r)
    : tickHold (r.getUpdater()),
      heldTickHold (r.heldWithBuilds),
      root (r)
{
    // Both tick holds are members, so they are in place before this thread waits for running walks
    // to leave. The destructor body gives the lock back before the holds end.
    root.buildLock.enterWrite();
}

RootObject::ScopedTreeBuild::~ScopedTreeBuild()
{
    // The changes that waited are applied while the build still excludes
    // every other walk, and before any later change (which waits for the
    // lock held here).
    const juce::ScopedLock sl (root.deferredStateLock);

    for (const auto& d : root.deferredStates)
        root.applyDeferredState (d);

    root.deferredStates.clearQuick();
    // Released with deferredStateLock still held. Otherwise a setState on another thread could be
    // refused after the loop above and add an entry that stays in the list until some later build
    // ends.
    root.buildLock.exitWrite();
}

void RootObject::setState (const HashedPath& path, State newState)
{
    // Stored before the walk, so getState reports the shutdown at once even when the queues have
    // to wait for a build to end.
    if (newState == State::shutdown)
        state.store (State::shutdown);

    // Held until the method returns. State changes from several threads therefore apply one after
    // the other, and a refused try and its entry in the list form a single step for the destructor
    // of ScopedTreeBuild.
    const juce::ScopedLock sl (deferredStateLock);

    // The building thread itself passes.
    if (! buildLock.tryEnterRead())
    {
        DeferredState d;
        d.state = newState;

        const HashedId* ids[] = { &path.manager, &path.source, &path.slotSender, &path.slot };

        for (int i = 0; i < 4; ++i)
        {
            // The caller's path may be gone when the build ends, so the texts are copied here. The
            // kind goes with each text so that the rebuilt id is of the same kind as this one.
            d.texts[i] = ids[i]->toString();
            d.kinds[i] = ids[i]->getKind();
        }

        deferredStates.add (d);
        return;
    }

    struct WalkEnd
    {
        // Declared after the scoped lock above, so the read side is left before deferredStateLock,
        // and also when a listener called during the walk throws.
        ~WalkEnd() { lock.exitRead(); }
        juce::ReadWriteLock& lock;
    } walkEnd { buildLock };

    applyState (path, newState);
}

void RootObject::applyDeferredState (const DeferredState& d)
{
    // The reverse of the copying in setState. The characters still belong to d, and the texts and
    // ids built here stay in scope until applyState has returned, because the path holds no
    // copies.
    IdText texts[4];

    for (int i = 0; i < 4; ++i)
    {
        texts[i].text = d.texts[i].toRawUTF8();
        texts[i].length = (int) d.texts[i].getNumBytesAsUTF8();
        texts[i].kind = d.kinds[i];
    }

    const HashedId manager (texts[0]), source (texts[1]), slotSender (texts[2]), slot (texts[3]);
    const HashedPath path (manager, source, slotSender, slot);
    applyState (path, d.state);
}

void RootObject::applyState (const HashedPath& path, State newState)
{
    const juce::ScopedReadLock sl (managerLock);

    for (auto* m : managers)
        m->setState (path, newState);
}

void RootObject::addChild (Child* c)
{
    // The cast gives null for a source or a listener, so their calls change nothing. Managers call
    // from their own constructor and destructor bodies, where the object still is a SourceManager;
    // from Child's constructor or destructor the cast would fail.
    if (auto* m = dynamic_cast<SourceManager*> (c))
    {
        const juce::ScopedWriteLock sl (managerLock);
        managers.addIfNotAlreadyThere (m);
    }
}

void RootObject::removeChild (Child* c)
{
    if (auto* m = dynamic_cast<SourceManager*> (c))
    {
        const juce::ScopedWriteLock sl (managerLock);
        managers.removeFirstMatchingValue (m);
    }
}

int RootObject::getNumSourceManagers() const
{
    const juce::ScopedReadLock sl (managerLock);
    return managers.size();
}

//==============================================================================
Suspendable::Suspendable (RootObject& r, Suspendable* p)
    : Queueable (r), parent (p)
{
}

State Suspendable::getState() const
{
    // A source manager is built with a null parent and so answers running here. Suspension takes
    // effect further down, in Source's own state and in the state of each queue.
    return parent != nullptr ? parent->getState() : State::running;
}

//==============================================================================
SourceManager::SourceManager (RootObject& r, const HashedId& id_)
    : Suspendable (r, nullptr),
      SimpleTimer (r.getUpdater(), true),
      id (id_)
{
    r.addChild (this);
}

SourceManager::~SourceManager()
{
    // First of all: a tick running on the message thread ends before this
    // manager starts to go, and none comes afterwards.
    detachFromUpdater();

    getRootObject().removeChild (this);

    const juce::ScopedWriteLock sl (sourceLock);
    sources.clear();
}

void SourceManager::setState (const HashedPath& path, State newState)
{
    if (! matchesPath (path))
        return;

    const juce::ScopedReadLock sl (sourceLock);

    for (auto* s : sources)
        s->setState (path, newState);
}

void SourceManager::flush (DispatchType n)
{
    if (getState() != State::running)
        return;

    // While another thread builds a tree the tick is skipped.
    auto& root = getRootObject();

    // A skipped flush loses nothing: the marks stay in the bitmaps of the slot senders until a
    // later flush takes them.
    if (! root.tryEnterWalk())
        return;

    struct WalkEnd
    {
        ~WalkEnd() { root.exitWalk(); }
        RootObject& root;
    } walkEnd { root };

    const juce::ScopedReadLock sl (sourceLock);

    for (auto* s : sources)
        s->flush (n);
}

void SourceManager::timerCallback()
{
    // Two passes over all sources. With the second alone, each sender would deliver its
    // high-priority slots just before its own asynchronous ones, so asynchronous events of the
    // first source would precede high-priority events of the second.
    flush (sendNotificationAsyncHiPriority);
    flush (sendNotificationAsync);
}

void SourceManager::addSource (Source* s)
{
    const juce::ScopedWriteLock sl (sourceLock);
    sources.addIfNotAlreadyThere (s);
}

void SourceManager::removeSource (Source* s)
{
    // The write lock waits until a flush or state walk on another thread has left the list, so
    // afterwards no such walk still uses this source.
    const juce::ScopedWriteLock sl (sourceLock);
    sources.removeFirstMatchingValue (s);
}

int SourceManager::getNumSources() const
{
    const juce::ScopedReadLock sl (sourceLock);
    return sources.size();
}

//==============================================================================
void ListenerQueue::setState (State newState)
{
    // Signal blocking is touched only when the state really changes. Suspended and shut down both
    // block it.
    if (state.exchange (newState) != newState)
        signal.setBlocked (newState != State::running);
}

//==============================================================================
Source::Source (SourceManager& m, SourceOwner* o, const HashedId& id_)
    : Suspendable (m.getRootObject(), &m),
      manager (m), id (id_), owner (o)
{
    getRootObject().addChild (this);
    manager.addSource (this);
    registered = true;
}

Source::~Source()
{
    getRootObject().removeChild (this);
    // If the derived destructor has made this call already, registered is false and nothing
    // happens. The early call matters because walks use the virtual getNumSlotSenders and
    // getSlotSender, whose derived versions are gone once this body runs.
    unregisterFromManager();
}

void Source::unregisterFromManager()
{
    if (registered)
    {
        manager.removeSource (this);
        registered = false;
    }
}

bool Source::matchesPath (const HashedPath& path) const
{
    return manager.matchesPath (path) && path.source.matches (id);
}

void Source::setState (const HashedPath& path, State newState)
{
    if (! matchesPath (path))
        return;

    // Changes for each path that reaches this source, even one naming a single sender. The sender
    // and slot parts below decide only which queues follow.
    state.exchange (newState);

    const auto& pathSender = path.slotSender;

    for (int i = 0; i < getNumSlotSenders(); ++i)
    {
        auto* sender = getSlotSender ((uint8_t) i);

        if (sender == nullptr)
            continue;

        const auto& senderId = sender->getDispatchId();

        // An empty id on either side matches nothing, and this test comes before the wildcard
        // test, so a wildcard does not reach a sender with an empty id.
        if (pathSender.isEmpty() || senderId.isEmpty())
            continue;

        if (! pathSender.isWildcard() && ! senderId.isWildcard() && pathSender.getHash() != senderId.getHash())
            continue;

        if (! path.slot.isWildcard())
            continue;

        for (auto type : { sendNotificationSync, sendNotificationAsync, sendNotificationAsyncHiPriority })
        {
            sender->getListenerQueue (type).setState (newState);

            // The queue must be running before this flush, or its bits would be read but not
            // taken. Example: slot 3 marked during suspension leaves 8 in each bitmap; resuming
            // delivers the synchronous 8 here, while the other two wait for the next tick.
            if (newState == State::running && type == sendNotificationSync)
                sender->flush (sendNotificationSync);
        }
    }
}

void Source::flush (DispatchType n)
{
    if (getState() != State::running)
        return;

    for (int i = 0; i < getNumSlotSenders(); ++i)
        if (auto* sender = getSlotSender ((uint8_t) i))
            sender->flush (n);
}

void Source::forEachListenerQueue (DispatchType n, const std::function<void (uint8_t, DispatchType, ListenerQueue&)>& f)
{
    for (int i = 0; i < getNumSlotSenders(); ++i)
    {
        auto* sender = getSlotSender ((uint8_t) i);

        if (sender == nullptr)
            continue;

        // sendNotification stands for all three queues here, whereas getListenerQueue would map it
        // to the asynchronous queue alone.
        if (n == sendNotification)
        {
            for (auto type : { sendNotificationSync, sendNotificationAsync, sendNotificationAsyncHiPriority })
                f ((uint8_t) i, type, sender->getListenerQueue (type));
        }
        else
        {
            f ((uint8_t) i, n, sender->getListenerQueue (n));
        }
    }
}

//==============================================================================
SlotSender::SlotSender (Source& o, uint8_t i, const HashedId& id_)
    : owner (o), index (i), id (id_)
{
}

SlotSender::~SlotSender()
{
    clear();
}

std::atomic<uint32_t>& SlotSender::pendingFor (DispatchType n) noexcept
{
    // Must choose in the same way as getListenerQueue, since flush pairs the bitmap from here with
    // the queue from there. A type that is neither synchronous nor high-priority ends at the
    // asynchronous one in both.
    if (n == sendNotificationSync)
        return pendingSync;

    if (n == sendNotificationAsyncHiPriority)
        return pendingHighPriority;

    return pendingAsync;
}

ListenerQueue& SlotSender::getListenerQueue (DispatchType n) noexcept
{
    if (n == sendNotificationSync)
        return syncQueue;

    if (n == sendNotificationAsyncHiPriority)
        return highPriorityQueue;

    return asyncQueue;
}

SlotBitmap SlotSender::getPendingSlots (DispatchType n) const noexcept
{
    // A snapshot that takes no marks. The cast is needed because pendingFor is not const; the
    // bitmap is merely loaded.
    return SlotBitmap::fromRaw (const_cast<SlotSender*> (this)->pendingFor (n).load());
}

void SlotSender::raiseNumSlots (int n)
{
    // Clamped to 0..32, so 40 becomes 32 and a negative count changes nothing.
    n = juce::jlimit (0, MaxSlots, n);
    auto current = numSlots.load();

    // A failed exchange reloads current, so the loop ends once another thread has raised the count
    // far enough. With 4 slots and racing calls for 8 and 6, the result is 8 in either order.
    while (current < n && ! numSlots.compare_exchange_weak (current, n))
    {
    }
}

bool SlotSender::sendChangeMessage (uint8_t slotIndex, DispatchType n)
{
    // The count starts at 0, so a new sender refuses every mark until raiseNumSlots has run. As
    // the count is at most 32, passing this test also keeps the shift below within 32 bits.
    if ((int) slotIndex >= numSlots.load (std::memory_order_acquire))
        return false;

    const uint32_t bit = 1u << slotIndex;

    // Marks may come from any thread at any time: each is one atomic or, and
    // a flush takes the bits with one exchange, so no mark is lost.
    pendingSync.fetch_or (bit, std::memory_order_acq_rel);
    pendingHighPriority.fetch_or (bit, std::memory_order_acq_rel);
    pendingAsync.fetch_or (bit, std::memory_order_acq_rel);

    // This flush empties the synchronous bitmap alone. The other two keep the mark for their own
    // listeners until the tick.
    if (n == sendNotification || n == sendNotificationSync)
        flush (sendNotificationSync);

    return true;
}

bool SlotSender::flush (DispatchType n)
{
    bool result = false;

    if (n == sendNotificationAsync || n == sendNotificationAsyncHiPriority)
    {
        // Brings synchronous listeners the marks that were made without a synchronous send, so
        // these arrive with the next tick if the queue runs.
        result = flush (sendNotificationSync);

        // The call stands left of the or, so it is made even when result is already true.
        if (n == sendNotificationAsync)
            result = flush (sendNotificationAsyncHiPriority) || result;
    }

    auto& pending = pendingFor (n);
    auto& queue = getListenerQueue (n);

    if (pending.load (std::memory_order_acquire) == 0)
        return result;

    // The state is read once, so the choice between taking and reading is made once. A running
    // queue swaps its bits for 0 in one step, and a mark made after that waits for the next flush.
    // In any other state the bits stay for later.
    const bool running = queue.getState() == State::running;
    const uint32_t bits = running ? pending.exchange (0, std::memory_order_acq_rel)
                                  : pending.load (std::memory_order_acquire);

    // Another thread's flush may have taken the bits since the test above.
    if (bits == 0)
        return result;

    // Without listeners, the bits taken from a running queue are dropped, so a listener that
    // connects later does not hear of earlier changes.
    if (queue.getNumListeners() > 0)
    {
        result = true;

        ListenerQueue::EventData e;
        e.source = &owner;
        e.kind = flushEvent;
        e.senderIndex = index;
        e.slotIndex = 0;
        // All changed slots travel in one event: slots 0 and 5 give 1 + 32 = 33. The kind and
        // slotIndex set here are general; filterEvent fills in those of the matching record.
        e.bits = SlotBitmap::fromRaw (bits);

        queue.getSignal().emit (e);
    }

    return result;
}

void SlotSender::clear()
{
    pendingSync.store (0);
    pendingHighPriority.store (0);
    pendingAsync.store (0);

    syncQueue.getSignal().disconnectAll();
    highPriorityQueue.getSignal().disconnectAll();
    asyncQueue.getSignal().disconnectAll();
}

//==============================================================================
Listener::Listener (RootObject& r, ListenerOwner* o)
    : Queueable (r), owner (o)
{
    r.addChild (this);
}

Listener::~Listener()
{
    // Falls before anything else, so that a filterEvent loop further up this thread's stack, whose
    // callback is destroying this listener, stops before its next call.
    alive->store (false);
    removeAllConnections();
    getRootObject().removeChild (this);
}

int Listener::getNumConnections() const
{
    const BusySpinLock::ScopedLockType sl (recordLock);
    return numRecords;
}

bool Listener::addRecord (Record r)
{
    r.listener = this;
    bool attached = false;

    {
        const BusySpinLock::ScopedLockType sl (recordLock);

        if (numRecords >= MaxConnections)
            return false; // the table is full: the connection is refused

        // One filter per queue: it tests every record of that queue.
        for (int i = 0; i < numRecords; ++i)
        {
            // Sharing the connection keeps calls single: with two filters on one queue, two
            // records would give four calls per event, as each filter tests both. isConnected is
            // tested too, since a new queue may lie at the address of one that is gone.
            if (records[(size_t) i].queue == r.queue && records[(size_t) i].connection.isConnected())
            {
                r.connection = records[(size_t) i].connection;
                attached = true;
                break;
            }
        }

        if (attached)
        {
            records[(size_t) numRecords++] = r;
            return true;
        }
    }

    auto* queue = r.queue;
    // Connected without the record lock, which filterEvent takes itself. An event that arrives
    // before the record is stored finds no match and is passed over.
    r.connection = queue->getSignal().connect ([this, queue] (const ListenerQueue::EventData& e) { filterEvent (queue, e); },
                                               this);

    const BusySpinLock::ScopedLockType sl (recordLock);

    // Drop records whose queue went away (its sender was cleared).
    for (int i = numRecords; --i >= 0;)
    {
        if (! records[(size_t) i].connection.isConnected())
        {
            // Moving the later records down keeps their order, which is also the order of the
            // slotChanged calls. The loop runs backwards, so the record that moves into place i
            // has already been tested.
            for (int j = i; j < numRecords - 1; ++j)
                records[(size_t) j] = records[(size_t) j + 1];

            records[(size_t) --numRecords] = {};
        }
    }

    // Tested again because the lock was free during the connect. On refusal the new connection is
    // cut, so no filter stays behind without a record.
    if (numRecords >= MaxConnections)
    {
        r.connection.disconnect();
        return false;
    }

    records[(size_t) numRecords++] = r;
    return true;
}

bool Listener::connectToSender (Source& source, uint8_t senderIndex, DispatchType n, uint8_t kind, uint8_t slotIndex, SlotBitmap bits)
{
    auto* sender = source.getSlotSender (senderIndex);

    if (sender == nullptr)
        return false;

    Record r;
    r.queue = &sender->getListenerQueue (n);
    r.source = &source;
    r.kind = kind;
    r.senderIndex = senderIndex;
    r.slotIndex = slotIndex;
    r.dispatchType = n;
    r.bits = bits;
    return addRecord (r);
}

bool Listener::connectToSlotSender (Source& source, uint8_t senderIndex, DispatchType n)
{
    return connectToSender (source, senderIndex, n, wholeSenderEvent, 0, {});
}

bool Listener::connectToSingleValueSender (Source& source, uint8_t senderIndex, DispatchType n)
{
    return connectToSender (source, senderIndex, n, singleValueEvent, 0, {});
}

bool Listener::connectToSingleSlot (Source& source, uint8_t senderIndex, uint8_t slotIndex, DispatchType n)
{
    // Checked against the fixed limit of 32, not the sender's present count. A slot that is not
    // raised yet can be connected and matches once it can be marked.
    if (slotIndex >= SlotSender::MaxSlots)
        return false;

    return connectToSender (source, senderIndex, n, singleSlotEvent, slotIndex, {});
}

bool Listener::connectToSlots (Source& source, uint8_t senderIndex, const uint8_t* slots, int numSlots, DispatchType n)
{
    // The mask is complete before anything is recorded, so a throw from setBit leaves the
    // connections as they were.
    SlotBitmap bits;

    for (int i = 0; i < numSlots; ++i)
        bits.setBit (slots[i]); // throws for a slot above 31

    return connectToSender (source, senderIndex, n, slotMaskEvent, 0, bits);
}

void Listener::removeFromSource (Source& source, DispatchType n)
{
    std::vector<platform::signals::Connection> toDisconnect;

    {
        const BusySpinLock::ScopedLockType sl (recordLock);

        if (numRecords == 0)
            return;
    }

    source.forEachListenerQueue (n, [&] (uint8_t, DispatchType, ListenerQueue& q)
    {
        const BusySpinLock::ScopedLockType sl (recordLock);

        for (int i = 0; i < numRecords;)
        {
            // Every record of the queue goes, whatever its kind, because they share one connection
            // and would all fall silent with it.
            if (records[(size_t) i].queue == &q)
            {
                toDisconnect.push_back (records[(size_t) i].connection);

                for (int j = i; j < numRecords - 1; ++j)
                    records[(size_t) j] = records[(size_t) j + 1];

                records[(size_t) --numRecords] = {};
            }
            else
            {
                ++i;
            }
        }
    });

    // Outside the record lock: this waits for calls running on other threads.
    for (auto& c : toDisconnect)
        c.disconnect();
}

void Listener::removeAllConnections()
{
    // Called without the record lock, since a filterEvent running on another thread needs that
    // lock to finish. The records are emptied after that.
    disconnectAll();

    const BusySpinLock::ScopedLockType sl (recordLock);

    for (int i = 0; i < numRecords; ++i)
        records[(size_t) i] = {};

    numRecords = 0;
}

void Listener::filterEvent (ListenerQueue* queue, const ListenerQueue::EventData& e)
{
    // Copy the matching records, then call without the lock (a callback may
    // connect or disconnect this listener).
    std::array<ListenerQueue::EventData, 32> matches;
    // Each record gives at most one match and the table holds at most 31, so 32 places are enough.
    int numMatches = 0;

    {
        const BusySpinLock::ScopedLockType sl (recordLock);

        for (int i = 0; i < numRecords; ++i)
        {
            const auto& r = records[(size_t) i];

            // Only the records of the queue that emitted: a record of another
            // sender of the same source must not match this event's bits.
            if (r.queue != queue || r.source != e.source)
                continue;

            auto copy = e;
            copy.kind = r.kind;
            bool matches_ = false;

            switch (r.kind)
            {
                case wholeSenderEvent:
                    copy.bits = r.bits;
                    matches_ = true;
                    break;

                case singleValueEvent:
                    matches_ = true;
                    break;

                case singleSlotEvent:
                    // Example with event bits 33 (slots 0 and 5): a record for slot 5 matches and
                    // gets slotIndex 5, one for slot 1 does not. A mask of slots 5 and 7 matches
                    // below and receives the full 33.
                    matches_ = ! e.bits.isEmpty() && e.bits.isBitSet (r.slotIndex);
                    copy.slotIndex = r.slotIndex;
                    break;

                case slotMaskEvent:
                    matches_ = e.bits.intersects (r.bits);
                    break;

                default:
                    break;
            }

            if (matches_)
                matches[(size_t) numMatches++] = copy;
        }
    }

    if (numMatches == 1)
    {
        // Nothing of this object is used after the call, so the callback may destroy the listener
        // without the flag being needed.
        slotChanged (matches[0]);
        return;
    }

    // A local share of the flag, which stays readable after the listener and its own pointer are
    // gone. It is tested before each call.
    const auto stillAlive = alive;

    for (int i = 0; i < numMatches && stillAlive->load(); ++i)
        slotChanged (matches[(size_t) i]);
}

} // namespace vantor::dispatch
