#pragma once

// LambdaBroadcaster<Args...>: the engine's typed broadcaster. An object
// publishes a tuple of values; listeners receive it through functions bound
// to a target object that is held by weak reference (SafeLambda), so a
// listener whose target was deleted is skipped and removed later; nobody has
// to unregister before deletion.
//
// The broadcaster keeps the last published tuple and delivers it
// - synchronously on the sender's thread (sendNotification,
//   sendNotificationSync),
// - asynchronously on the message thread (sendNotificationAsync) through its
//   own asynchronous updater, or, after enableLockFreeUpdate, through a pooled
//   timer whose flag the send raises (allocation- and lock-free: usable from
//   the audio thread; the timer is made by the first addListener, so a
//   broadcaster nobody listens to costs the updater nothing),
// - optionally queued (enableQueuedDelivery): every published tuple is kept
//   until the next delivery, which hands them on in order.
//
// The listener list is guarded by a SpinReadWriteLock. A delivery never
// waits: when a writer on another thread is busy with the list, the delivery
// is posted to the message thread instead.
// - Direct mode (default): listeners are called while the delivery holds its
//   read registration, so after removeListener returns on another thread the
//   removed listener is not called any more. A listener must not add or remove
//   listeners of the same broadcaster from inside its callback in this mode
//   (the writer would wait for its own thread's delivery).
// - Copy-before-sending mode (setCopyBeforeSending): the delivery calls a
//   snapshot of the list, so callbacks may change the list; listeners removed
//   while a delivery runs are deleted once no delivery runs any more.
//
// The last value is guarded: tuples of trivially copyable values in ticketed
// slots (no sender waits for a reader or another sender while fewer than
// eight send at once), others through a small spin lock held only while the
// tuple is copied or swapped.
//
// Threads: sendMessage from any thread (from the audio thread only with
// dontSendNotification or sendNotificationAsync after enableLockFreeUpdate);
// listener changes from any thread (not from the audio thread); callbacks on
// the sender's thread (synchronous) or on the message thread (asynchronous).
// enableLockFreeUpdate, enableQueuedDelivery and setCopyBeforeSending belong
// to the owner and are called before the broadcaster is shared. A queued
// broadcaster has one sending thread at a time and delivers either always
// synchronously or always asynchronously (its queue has one producer and one
// consumer).

#include "ui/infrastructure/lockfree/LockfreeQueue.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>

namespace juce
{
class Component;
}

namespace vantor
{

template <typename R, typename... Args>
class SafeLambdaBase
{
public:
    virtual ~SafeLambdaBase() = default;

    virtual R call (Args... args) = 0;

    // Whether the target still exists.
    virtual bool isValid() const = 0;

    // Whether the target is the object at p (a listener whose target is gone
    // matches only null).
    virtual bool matchesTarget (const void* p) const = 0;
};

namespace detail
{
// The weak link to a listener's target: JUCE's weak reference of the target's
// class, or, for components, the component's own weak reference.
template <typename T, bool IsComponent = std::is_base_of<juce::Component, T>::value>
struct WeakTarget
{
    explicit WeakTarget (T* t) : ref (t) {}
    T* get() const { return ref.get(); }

    juce::WeakReference<T> ref;
};

template <typename T>
struct WeakTarget<T, true>
{
    using ComponentType = std::conditional_t<std::is_same<T, void>::value, void, juce::Component>;

    explicit WeakTarget (T* t) : ref (static_cast<ComponentType*> (t)) {}
    T* get() const { return dynamic_cast<T*> (ref.get()); }

    juce::WeakReference<ComponentType> ref;
};

// Holds the last value of a broadcaster. Plain data: a few slots, each
// under its own sequence number. A writer draws a ticket, copies its value
// into a free slot and publishes it unless a later ticket was published
// meanwhile; the slot it replaced, or its own when it gives up, is free
// again after that. The published slot is never written, so a writer never
// waits for another, nor a reader for a writer, even one stopped halfway
// through its copy (an audio thread storing while a preempted thread stores
// too; fewer than eight at once), and the value of the latest ticket is the
// one that stays. Readers
// copy word by word with atomic accesses and retry only when the published
// slot changed meanwhile.
// Other types: a spin lock around copying and swapping.
template <bool Trivial, typename... Args>
class LastValue;

struct LastValueTestAccess;

template <typename... Args>
class LastValue<true, Args...>
{
public:
    using Tuple = std::tuple<Args...>;

    LastValue()
    {
        slots[0].taken.store (true, std::memory_order_relaxed);
        store (Tuple());
    }

    void store (const Tuple& t) noexcept
    {
        Words local {};
        pack (t, local, std::index_sequence_for<Args...>());

        const auto ticket = tickets.fetch_add (1, std::memory_order_relaxed) + 1;
        const auto index = claim (ticket);
        write (index, local);
        publish (ticket, index);
    }

    Tuple load() const noexcept
    {
        Words local {};

        for (;;)
        {
            const auto published = latest.load (std::memory_order_acquire);
            const auto& slot = slots[indexOf (published)];
            const auto s1 = slot.sequence.load (std::memory_order_acquire);

            // Being written: it was replaced and taken again since, so the
            // published slot has moved on.
            if ((s1 & 1u) != 0)
                continue;

            // Acquire loads keep the second read of the sequence after them.
            for (size_t i = 0; i < NumWords; ++i)
                local[i] = __atomic_load_n (&slot.words[i], __ATOMIC_ACQUIRE);

            // Still the published slot: one given up and reused by a writer
            // in between (its words seen here) would have moved the
            // published word on before that writer took the slot.
            if (slot.sequence.load (std::memory_order_relaxed) == s1
                && latest.load (std::memory_order_relaxed) == published)
                break;
        }

        Tuple t;
        unpack (t, local, std::index_sequence_for<Args...>());
        return t;
    }

private:
    friend struct vantor::detail::LastValueTestAccess;

    static constexpr size_t PackedSize = (size_t (0) + ... + sizeof (Args));
    static constexpr size_t NumWords = PackedSize == 0 ? 1 : (PackedSize + 7) / 8;
    static constexpr uint64_t NumSlots = 8;
    using Words = std::array<uint64_t, NumWords>;

    struct Slot
    {
        std::atomic<bool> taken { false };
        std::atomic<uint32_t> sequence { 0 };
        uint64_t words[NumWords] {};
    };

    // Takes a free slot and marks it as being written. Each writer holds one
    // slot besides the published one, so a slot is free while fewer than
    // NumSlots writers store at once; an eighth would go round until one of
    // them is done.
    uint32_t claim (uint64_t ticket) noexcept
    {
        for (uint64_t k = 0;; ++k)
        {
            const auto index = (uint32_t) ((ticket + k) % NumSlots);
            bool expected = false;

            if (slots[index].taken.compare_exchange_strong (expected, true, std::memory_order_acquire, std::memory_order_relaxed))
            {
                // Acquire: the word stores stay after the odd number.
                slots[index].sequence.fetch_add (1, std::memory_order_acquire);
                return index;
            }
        }
    }

    void write (uint32_t index, const Words& local) noexcept
    {
        auto& slot = slots[index];

        // Release stores: a reader that sees a new word also sees the odd
        // sequence number stored before it.
        for (size_t i = 0; i < NumWords; ++i)
            __atomic_store_n (&slot.words[i], local[i], __ATOMIC_RELEASE);

        slot.sequence.fetch_add (1, std::memory_order_release);
    }

    // The published word: the ticket times the slot count plus the slot.
    static uint32_t indexOf (uint64_t published) noexcept { return (uint32_t) (published % NumSlots); }

    void publish (uint64_t ticket, uint32_t index) noexcept
    {
        const auto mine = ticket * NumSlots + index;
        auto current = latest.load (std::memory_order_relaxed);

        // Fails only when another writer published in between (lock-free:
        // someone made progress).
        for (;;)
        {
            if (current / NumSlots > ticket)
            {
                // A later value is out: this one is dropped.
                slots[index].taken.store (false, std::memory_order_release);
                return;
            }

            if (latest.compare_exchange_weak (current, mine, std::memory_order_acq_rel, std::memory_order_relaxed))
            {
                slots[indexOf (current)].taken.store (false, std::memory_order_release);
                return;
            }
        }
    }

    template <size_t... I>
    static void pack (const Tuple& t, Words& w, std::index_sequence<I...>) noexcept
    {
        auto* bytes = reinterpret_cast<unsigned char*> (w.data());
        size_t offset = 0;
        ((std::memcpy (bytes + offset, &std::get<I> (t), sizeof (std::get<I> (t))), offset += sizeof (std::get<I> (t))), ...);
        juce::ignoreUnused (bytes, offset);
    }

    template <size_t... I>
    static void unpack (Tuple& t, const Words& w, std::index_sequence<I...>) noexcept
    {
        auto* bytes = reinterpret_cast<const unsigned char*> (w.data());
        size_t offset = 0;
        ((std::memcpy (&std::get<I> (t), bytes + offset, sizeof (std::get<I> (t))), offset += sizeof (std::get<I> (t))), ...);
        juce::ignoreUnused (bytes, offset);
    }

    std::atomic<uint64_t> tickets { 0 };
    std::atomic<uint64_t> latest { 0 };
    Slot slots[NumSlots];
};

template <typename... Args>
class LastValue<false, Args...>
{
public:
    using Tuple = std::tuple<Args...>;

    void store (const Tuple& t)
    {
        Tuple incoming (t);

        {
            const BusySpinLock::ScopedLockType sl (lock);
            std::swap (value, incoming);
        }
        // The old value is released here, outside the lock.
    }

    Tuple load() const
    {
        const BusySpinLock::ScopedLockType sl (lock);
        return value;
    }

private:
    BusySpinLock lock;
    Tuple value;
};
} // namespace detail

template <typename T, typename R, typename... Args>
class SafeLambda : public SafeLambdaBase<R, Args...>
{
public:
    using Function = std::function<R (T&, Args...)>;

    SafeLambda (T* target_, Function f_)
        : target (target_), f (std::move (f_))
    {
    }

    R call (Args... args) override
    {
        if (auto* t = target.get())
            return f (*t, args...);

        return R();
    }

    bool isValid() const override { return target.get() != nullptr; }

    bool matchesTarget (const void* p) const override { return static_cast<const void*> (target.get()) == p; }

private:
    detail::WeakTarget<T> target;
    Function f;
};

template <typename... Args>
class LambdaBroadcaster final
{
public:
    using Tuple = std::tuple<Args...>;
    using ListenerType = SafeLambdaBase<void, Args...>;

    LambdaBroadcaster()
        : updater (*this)
    {
    }

    ~LambdaBroadcaster()
    {
        updater.cancelPendingUpdate();
        lockFreeTimer.store (nullptr, std::memory_order_release);
        lockFreeUpdater.reset();
        removeAllListeners();

        const SpinReadWriteLock::ScopedWrite sw (listenerLock);
        graveyard.clear();
        queue.reset();
    }

    // Adds a listener bound to target. With sendWithInitialValue the new
    // listener is called at once (on this thread, after the list was updated)
    // with the last value.
    template <typename T>
    void addListener (T& target, const typename SafeLambda<T, void, Args...>::Function& f, bool sendWithInitialValue = true)
    {
        removeDanglingObjects();

        auto* newListener = new SafeLambda<T, void, Args...> (&target, f);

        {
            const SpinReadWriteLock::ScopedWrite sw (listenerLock);

            // The pooled timer of a broadcaster nobody listened to yet: made
            // before the count shows a listener, so a sender that sees one
            // sees the timer too.
            if (lockFreeUpdater == nullptr)
                if (auto* pooled = pendingPooledUpdater.get())
                    makeLockFreeUpdater (pooled);

            listeners.add (newListener);
            numListeners.store (listeners.size(), std::memory_order_release);

            // The request, not the running flag: a stop posted from another
            // thread may still be on its way.
            if (lockFreeUpdater != nullptr && ! lockFreeUpdater->isStartRequested())
                lockFreeUpdater->start();
        }

        if (sendWithInitialValue)
        {
            const auto v = lastValue.load();
            std::apply ([newListener] (const auto&... a) { newListener->call (a...); }, v);
        }
    }

    // Removes (and deletes) every listener bound to target.
    template <typename T>
    bool removeListener (T& target)
    {
        const void* p = static_cast<const void*> (&target);
        juce::OwnedArray<ListenerType> removed;

        {
            const SpinReadWriteLock::ScopedWrite sw (listenerLock);

            for (int i = 0; i < listeners.size();)
            {
                if (listeners[i]->matchesTarget (p))
                    removed.add (listeners.removeAndReturn (i));
                else
                    ++i;
            }

            numListeners.store (listeners.size(), std::memory_order_release);

            if (listeners.isEmpty() && lockFreeUpdater != nullptr)
                lockFreeUpdater->stop();

            retire (removed);
        }

        removeDanglingObjects();
        return true;
    }

    // Removes the listeners whose target is gone. Skipped while a delivery
    // holds a read registration (the dangling ones are skipped by it and
    // removed next time), so a re-entrant send never waits for itself.
    void removeDanglingObjects()
    {
        if (listenerLock.getNumReaders() > 0)
            return;

        for (int i = 0; i < numListeners.load (std::memory_order_acquire);)
        {
            juce::OwnedArray<ListenerType> removed;

            {
                const SpinReadWriteLock::ScopedWrite sw (listenerLock);

                if (i >= listeners.size())
                    break;

                if (listeners[i]->isValid())
                {
                    ++i;
                    continue;
                }

                removed.add (listeners.removeAndReturn (i));
                numListeners.store (listeners.size(), std::memory_order_release);
                retire (removed);
            }
        }
    }

    // The delivery's form of removeDanglingObjects: only when the list can
    // be taken at once (no writer on another thread, no running delivery);
    // otherwise the dangling listeners are skipped and removed later.
    void removeDanglingObjectsWithoutWaiting()
    {
        juce::OwnedArray<ListenerType> removed;

        const SpinReadWriteLock::ScopedTryWrite sw (listenerLock);

        if (! sw.holdsLock())
            return;

        for (int i = listeners.size(); --i >= 0;)
            if (! listeners[i]->isValid())
                removed.add (listeners.removeAndReturn (i));

        numListeners.store (listeners.size(), std::memory_order_release);
        retire (removed);
    }

    // Removes and deletes every listener (the last added first).
    void removeAllListeners()
    {
        juce::OwnedArray<ListenerType> removed;

        {
            const SpinReadWriteLock::ScopedWrite sw (listenerLock);

            // Taken in list order: the owned array deletes from its end, so
            // the last added listener goes first.
            while (! listeners.isEmpty())
                removed.add (listeners.removeAndReturn (0));

            numListeners.store (0, std::memory_order_release);

            if (lockFreeUpdater != nullptr)
                lockFreeUpdater->stop();

            retire (removed);
        }
    }

    void sendMessage (juce::NotificationType n, Args... values)
    {
        lastValue.store (Tuple (values...));

        if (numListeners.load (std::memory_order_acquire) == 0 || n == juce::dontSendNotification)
            return;

        if (queue != nullptr)
            queue->push (Tuple (values...));

        if (n == juce::sendNotificationAsync)
        {
            // After enableLockFreeUpdate a send never posts a message, not
            // even when no timer could be made (its updater went before the
            // first listener): the audio thread may be the sender.
            if (auto* timer = lockFreeTimer.load (std::memory_order_acquire))
                timer->pending.store (true, std::memory_order_release);
            else if (! lockFreeRequested)
                updater.triggerAsyncUpdate();
        }
        else
        {
            sendPendingMessage();
        }
    }

    // Delivers the values to every listener on the calling thread before it
    // returns: while another thread changes the list, it waits (yielding)
    // for the list instead of posting the delivery. The listeners are called
    // from a snapshot, so they may change the list (as in copy mode); a queue
    // is left alone. For a notice that must have reached everyone before the
    // sender goes on (an engine that is about to be deleted). Not from the
    // audio thread.
    void sendMessageWaiting (Args... values)
    {
        const Tuple t (values...);
        lastValue.store (t);

        if (numListeners.load (std::memory_order_acquire) == 0)
            return;

        // A sender that is changing the list itself calls it as it stands.
        if (listenerLock.isWriteLockedByCurrentThread())
        {
            callAll (listeners.begin(), listeners.size(), t);
            return;
        }

        while (! listenerLock.tryEnterRead())
            juce::Thread::yield();

        struct Delivery
        {
            Delivery (LambdaBroadcaster& o, bool r) : owner (o), reading (r)
            {
                owner.activeCopyDeliveries.fetch_add (1, std::memory_order_acq_rel);
            }

            ~Delivery()
            {
                release();
                owner.endCopyDelivery();
            }

            void release()
            {
                if (reading)
                    owner.listenerLock.exitRead();

                reading = false;
            }

            LambdaBroadcaster& owner;
            bool reading;
        };

        Delivery delivery (*this, true);

        Snapshot snapshot;
        snapshot.fill (listeners);
        delivery.release();

        callAll (snapshot.data(), snapshot.size(), t);
    }

    // Delivers the last value (or every queued tuple) to the listeners.
    // Never waits: while another thread changes the list, the delivery is
    // posted to the message thread and happens there, once.
    void sendPendingMessage()
    {
        removeDanglingObjectsWithoutWaiting();

        // Released on every way out, also when a listener throws.
        struct Registration
        {
            explicit Registration (SpinReadWriteLock& l) : lock (l), held (l.tryEnterRead()) {}
            ~Registration() { release(); }

            void release()
            {
                if (held)
                    lock.exitRead();

                held = false;
            }

            SpinReadWriteLock& lock;
            bool held;
        };

        Registration registration (listenerLock);

        if (! registration.held && ! listenerLock.isWriteLockedByCurrentThread())
        {
            // A writer (or a reader registering) is busy: try again later on
            // the message thread.
            updater.triggerAsyncUpdate();
            return;
        }

        if (copyBeforeSending)
        {
            struct CopyDelivery
            {
                CopyDelivery (LambdaBroadcaster& o, Registration& r) : owner (o), registration (r)
                {
                    owner.activeCopyDeliveries.fetch_add (1, std::memory_order_acq_rel);
                }

                ~CopyDelivery()
                {
                    registration.release();
                    owner.endCopyDelivery();
                }

                LambdaBroadcaster& owner;
                Registration& registration;
            };

            CopyDelivery delivery (*this, registration);

            Snapshot snapshot;
            snapshot.fill (listeners);
            registration.release();

            deliver (snapshot.data(), snapshot.size());
        }
        else
        {
            deliver (listeners.begin(), listeners.size());
        }
    }

    // Asynchronous sends raise the flag of a pooled timer of this updater
    // instead of posting a message (allocation- and lock-free). The timer is
    // made with the first listener (a broadcaster that nobody ever listens
    // to, such as that of a widget never shown, costs the updater nothing):
    // until then a send has nobody to deliver to.
    void enableLockFreeUpdate (PooledUIUpdater* pooledUpdater)
    {
        if (pooledUpdater == nullptr)
            return;

        lockFreeRequested = true;

        if (numListeners.load() > 0 || lockFreeUpdater != nullptr)
            makeLockFreeUpdater (pooledUpdater);
        else
            pendingPooledUpdater = pooledUpdater;
    }

    // Whether the pooled timer exists (inspection and tests).
    bool hasLockFreeTimer() const noexcept { return lockFreeTimer.load (std::memory_order_acquire) != nullptr; }

    // Keeps every sent tuple (up to the capacity) until the next delivery,
    // which hands them on in order. Replaces a previous queue.
    void enableQueuedDelivery (int capacity = 1024)
    {
        queue = std::make_unique<LockfreeQueue<Tuple>> ((size_t) juce::jmax (1, capacity));
    }

    void setCopyBeforeSending (bool shouldCopy) noexcept { copyBeforeSending = shouldCopy; }

    Tuple getLastValue() const { return lastValue.load(); }

    int getNumListeners() const noexcept { return numListeners.load (std::memory_order_acquire); }

    // The lock that guards the listener list (inspection and tests: a thread
    // holding its write side makes deliveries repost themselves).
    SpinReadWriteLock& getListenerLock() noexcept { return listenerLock; }

private:
    struct Updater : public juce::AsyncUpdater
    {
        explicit Updater (LambdaBroadcaster& p) : parent (p) {}
        void handleAsyncUpdate() override { parent.sendPendingMessage(); }
        LambdaBroadcaster& parent;
    };

    struct LockFreeUpdater : public PooledUIUpdater::SimpleTimer
    {
        LockFreeUpdater (LambdaBroadcaster& p, PooledUIUpdater* u)
            : SimpleTimer (u, false), parent (p)
        {
        }

        // The broadcaster may go on any thread: a tick calling timers on the
        // message thread is waited for before this part goes.
        ~LockFreeUpdater() override { detachFromUpdater(); }

        void timerCallback() override
        {
            if (pending.exchange (false, std::memory_order_acq_rel))
                parent.sendPendingMessage();
        }

        LambdaBroadcaster& parent;
        std::atomic<bool> pending { false };
    };

    // Replaces the pooled timer (started when someone listens); the owner's
    // call before sharing, or addListener's under the write scope.
    void makeLockFreeUpdater (PooledUIUpdater* pooledUpdater)
    {
        auto newUpdater = std::make_unique<LockFreeUpdater> (*this, pooledUpdater);

        if (numListeners.load() > 0)
            newUpdater->start();

        pendingPooledUpdater = nullptr;
        lockFreeTimer.store (newUpdater.get(), std::memory_order_release);
        lockFreeUpdater = std::move (newUpdater);
    }

    // The copy of the listener pointers a copy-mode delivery calls: on the
    // stack for up to 32 listeners.
    struct Snapshot
    {
        void fill (const juce::OwnedArray<ListenerType>& source)
        {
            num = source.size();

            if (num > (int) stackItems.size())
            {
                heapItems.reset (new ListenerType*[(size_t) num]);
                items = heapItems.get();
            }

            for (int i = 0; i < num; ++i)
                items[i] = source.getUnchecked (i);
        }

        ListenerType* const* data() const { return items; }
        int size() const { return num; }

        std::array<ListenerType*, 32> stackItems;
        std::unique_ptr<ListenerType*[]> heapItems;
        ListenerType** items = stackItems.data();
        int num = 0;
    };

    void deliver (ListenerType* const* items, int num)
    {
        if (queue != nullptr)
        {
            Tuple t;

            while (queue->pop (t))
                callAll (items, num, t);
        }
        else
        {
            callAll (items, num, lastValue.load());
        }
    }

    static void callAll (ListenerType* const* items, int num, const Tuple& t)
    {
        for (int i = 0; i < num; ++i)
        {
            auto* l = items[i];

            if (l->isValid())
                std::apply ([l] (const auto&... v) { l->call (v...); }, t);
        }
    }

    // Called under the write scope with the listeners just taken out of the
    // list: deleted now, or kept until no copy-mode delivery runs.
    void retire (juce::OwnedArray<ListenerType>& removed)
    {
        if (activeCopyDeliveries.load (std::memory_order_acquire) > 0)
        {
            while (! removed.isEmpty())
                graveyard.add (removed.removeAndReturn (0));
        }
    }

    void endCopyDelivery()
    {
        if (activeCopyDeliveries.fetch_sub (1, std::memory_order_acq_rel) != 1)
            return;

        juce::OwnedArray<ListenerType> toDelete;

        {
            const SpinReadWriteLock::ScopedWrite sw (listenerLock);

            // Under the write scope no new delivery can copy pointers; one
            // that started meanwhile is still counted and frees them later.
            if (activeCopyDeliveries.load (std::memory_order_acquire) == 0)
                toDelete.swapWith (graveyard);
        }
    }

    detail::LastValue<(std::is_trivially_copyable<Args>::value && ...), Args...> lastValue;
    Updater updater;
    std::unique_ptr<LockFreeUpdater> lockFreeUpdater;
    std::atomic<LockFreeUpdater*> lockFreeTimer { nullptr }; // what senders read
    juce::WeakReference<PooledUIUpdater> pendingPooledUpdater; // until the first listener
    bool lockFreeRequested = false; // set by the owner before sharing
    std::unique_ptr<LockfreeQueue<Tuple>> queue;
    bool copyBeforeSending = false;
    SpinReadWriteLock listenerLock;
    juce::OwnedArray<ListenerType> listeners;
    juce::OwnedArray<ListenerType> graveyard;
    std::atomic<int> numListeners { 0 };
    std::atomic<int> activeCopyDeliveries { 0 };

    JUCE_DECLARE_NON_COPYABLE (LambdaBroadcaster)
};

} // namespace vantor
