#pragma once

// WalkedListenerList<T>: weakly held listeners that any thread may walk (the
// audio thread included) and that a listener may change from inside a walk
// on its own thread: a listener that registers another one, or removes
// itself or another one, in its callback.
//
// A walk (forEach) takes a tried read entry of the list's lock: it never
// waits and never allocates; while a change holds the lock the walk is
// skipped and forEach answers false.
//
// add and remove outside a walk of the calling thread take the write side:
// they wait for the walks on other threads to end, so that a removed listener
// is called by no thread once remove has returned.
//
// Inside a walk of the calling thread the write side cannot be taken (the
// thread would wait for its own read entry and never return). There
//  - add queues the listener. The queue is applied when the outermost walk
//    of the thread ends and no other thread walks the list then (else see
//    below); walks see the new listener from then on;
//  - remove marks the listener's entries, which no walk calls from then on,
//    and waits for the walks that other threads began before the mark. A
//    walk that waits in remove itself is waited for only while it is inside
//    a call of the removed listener, so that two removing walks do not wait
//    for each other. Only when each of two walks removes a listener that the
//    other one is calling would they wait for each other for ever; both then
//    return, and each listener may still be running on the other thread.
//    The wait spins (and tells the wait probe), on the audio thread too.
//    The entries leave the list as the queue is applied.
// Applying the queue frees and may allocate: a walk end applies it only when
// that walk made a change from inside, so a thread frees and allocates only
// for changes its own listeners made. When the list is not free then, the
// queue waits for the next change outside a walk or the next walk end after
// a change from inside.
//
// The walking threads are kept in a fixed table of maxWalkingThreads entries;
// a walk that finds no free entry is skipped (forEach answers false), since a
// change could neither see it nor wait for it. So is a walk nested more than
// maxNestedWalks deep in walks of the same list on its thread.
//
// Threads: every call may come from any thread. The list must outlive its
// walks and changes; its owner destroys it with no walk running.

#include "ui/infrastructure/lockfree/SpinLock.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace vantor
{

template <typename T>
class WalkedListenerList
{
public:
    static constexpr int maxWalkingThreads = 16;
    static constexpr int maxNestedWalks = 8;

    WalkedListenerList() noexcept { lock.setEnabled (true); }

    // Registers the listener once (a second add of a registered listener
    // changes nothing). Allocates.
    void add (T* listener)
    {
        if (listener == nullptr)
            return;

        auto entry = std::make_unique<Entry> (listener);

        if (const auto ownWalk = findWalkOfThisThread(); ownWalk >= 0)
        {
            {
                const BusySpinLock::ScopedLockType ql (queueLock);
                queued.add (entry.get());
                entry.release();
            }

            walkers[(size_t) ownWalk].changed = true;
            pending.store (true);
            return;
        }

        const SpinReadWriteLock::ScopedWrite sl (lock);
        applyQueue();

        if (! contains (listener))
            entries.add (entry.release());
    }

    // Unregisters every entry of the listener (and drops the entries of
    // listeners that have gone). When it returns, no thread calls the
    // listener any more, except the calling thread's own walk that is calling
    // it right now.
    void remove (T* listener)
    {
        const auto ownWalk = findWalkOfThisThread();

        if (ownWalk < 0)
        {
            const SpinReadWriteLock::ScopedWrite sl (lock);
            applyQueue();
            removeEntriesOf (listener);
            return;
        }

        // The list cannot change under this thread's own read entry: the
        // entries are marked instead, the queued ones too.
        for (auto* e : entries)
            if (e->listener == listener)
                e->removed.store (true);

        {
            const BusySpinLock::ScopedLockType ql (queueLock);

            for (auto* e : queued)
                if (e->listener == listener)
                    e->removed.store (true);
        }

        walkers[(size_t) ownWalk].changed = true;
        pending.store (true);
        waitForOtherWalks (ownWalk, listener);
    }

    // Calls f (T&) for every registered listener that is still there, under
    // the tried read entry; false (and nothing called) while a change holds
    // the list or no walk entry is free. No allocation, no waiting; the end
    // of a walk that made a change from inside applies the queue (see above).
    template <typename Function>
    bool forEach (Function&& f)
    {
        bool madeChange = false;

        {
            const SpinReadWriteLock::ScopedTryRead sl (lock);

            if (! sl.holdsLock())
                return false;

            const WalkScope walk (*this);

            if (! walk.isTracked())
                return false;

            for (auto* e : entries)
            {
                // Published before the mark is read: a remover that waits
                // sees the call (see waitForOtherWalks).
                const CallMark mark (walk, e->listener);

                if (e->removed.load())
                    continue;

                if (auto* l = e->reference.get())
                    f (*l);
            }

            if (! walk.isOutermost())
                return true;

            madeChange = walk.madeChange();
        }

        if (madeChange && pending.load())
        {
            const SpinReadWriteLock::ScopedTryWrite sl (lock);

            if (sl.canWrite())
                applyQueue();
        }

        return true;
    }

    // Inspection (tests): the listeners a walk would call now.
    int getNumListeners()
    {
        int n = 0;
        forEach ([&n] (T&) { ++n; });
        return n;
    }

private:
    struct Entry
    {
        explicit Entry (T* l) : reference (l), listener (l) {}

        juce::WeakReference<T> reference;
        T* const listener; // compared only, never called
        std::atomic<bool> removed { false };
    };

    // One walking thread: its id while it walks, a counter that is odd while
    // it walks (a remover waits for it to move on), the listener it calls at
    // each depth of nested walks, and whether (and for which listener) it
    // waits in remove itself. depth and changed are touched only by the
    // thread that holds the entry.
    struct Walker
    {
        std::atomic<int32_t> thread { 0 };
        std::atomic<uint32_t> epoch { 0 };
        std::array<std::atomic<T*>, maxNestedWalks> calling {};
        std::atomic<T*> removing { nullptr };
        std::atomic<bool> waitingInRemove { false };
        int depth = 0;
        bool changed = false;

        bool isCalling (T* listener) const noexcept
        {
            if (listener == nullptr)
                return false;

            for (auto& c : calling)
                if (c.load() == listener)
                    return true;

            return false;
        }
    };

    class WalkScope
    {
    public:
        explicit WalkScope (WalkedListenerList& l) noexcept : list (l)
        {
            index = list.findWalkOfThisThread();

            if (index < 0)
            {
                const auto me = SpinReadWriteLock::getCurrentThreadId();

                for (int i = 0; i < maxWalkingThreads && index < 0; ++i)
                {
                    int32_t expected = 0;

                    if (list.walkers[(size_t) i].thread.compare_exchange_strong (expected, me))
                    {
                        index = i;
                        list.walkers[(size_t) i].epoch.fetch_add (1); // now odd
                    }
                }
            }

            if (index >= 0 && list.walkers[(size_t) index].depth >= maxNestedWalks)
                index = -1; // too deep: the outer walks keep the entry

            if (index >= 0)
                ++list.walkers[(size_t) index].depth;
        }

        ~WalkScope()
        {
            if (index < 0)
                return;

            auto& w = list.walkers[(size_t) index];

            if (--w.depth == 0)
            {
                w.changed = false;
                w.epoch.fetch_add (1); // even again
                w.thread.store (0);
            }
        }

        bool isTracked() const noexcept { return index >= 0; }
        bool isOutermost() const noexcept { return index >= 0 && list.walkers[(size_t) index].depth == 1; }
        bool madeChange() const noexcept { return index >= 0 && list.walkers[(size_t) index].changed; }

        std::atomic<T*>& callingSlot() const noexcept
        {
            auto& w = list.walkers[(size_t) index];
            return w.calling[(size_t) (w.depth - 1)];
        }

    private:
        WalkedListenerList& list;
        int index = -1;

        JUCE_DECLARE_NON_COPYABLE (WalkScope)
    };

    // The listener a tracked walk is about to call (or calls) at its depth;
    // cleared when the call ends, also by an exception.
    struct CallMark
    {
        CallMark (const WalkScope& walk, T* listener) noexcept : slot (walk.callingSlot()) { slot.store (listener); }
        ~CallMark() { slot.store (nullptr); }

        std::atomic<T*>& slot;

        JUCE_DECLARE_NON_COPYABLE (CallMark)
    };

    int findWalkOfThisThread() const noexcept
    {
        const auto me = SpinReadWriteLock::getCurrentThreadId();

        for (int i = 0; i < maxWalkingThreads; ++i)
            if (walkers[(size_t) i].thread.load() == me)
                return i;

        return -1;
    }

    // Waits for the walks other threads are in now to end, or to wait in
    // remove themselves outside a call of the removed listener (or in the
    // one of a pair of removals that would wait for each other, see above).
    // The marks were set before: a walk whose odd epoch was not seen here, or
    // whose call of the listener was not published, reads its mark.
    void waitForOtherWalks (int ownWalk, T* listener) noexcept
    {
        std::array<uint32_t, maxWalkingThreads> started {};

        for (size_t i = 0; i < (size_t) maxWalkingThreads; ++i)
            started[i] = walkers[i].epoch.load();

        auto& own = walkers[(size_t) ownWalk];
        own.removing.store (listener);
        own.waitingInRemove.store (true);

        const auto mayPass = [&] (const Walker& w)
        {
            if (! w.waitingInRemove.load())
                return false;

            return ! w.isCalling (listener) || own.isCalling (w.removing.load());
        };

        for (size_t i = 0; i < (size_t) maxWalkingThreads; ++i)
        {
            if ((int) i == ownWalk || (started[i] & 1u) == 0)
                continue;

            bool noted = false;

            while (walkers[i].epoch.load() == started[i] && ! mayPass (walkers[i]))
            {
                if (! noted)
                {
                    spin::noteWait();
                    noted = true;
                }

                spin::pause();
            }
        }

        own.waitingInRemove.store (false);
        own.removing.store (nullptr);
    }

    bool contains (T* listener) const noexcept
    {
        for (auto* e : entries)
            if (e->listener == listener && ! e->removed.load() && e->reference.get() != nullptr)
                return true;

        return false;
    }

    void removeEntriesOf (T* listener)
    {
        for (int i = entries.size(); --i >= 0;)
        {
            auto* e = entries.getUnchecked (i);

            if (e->listener == listener || e->removed.load() || e->reference.get() == nullptr)
                entries.remove (i);
        }
    }

    // Under the write side: drops the marked and gone entries, then takes the
    // queued listeners in their order.
    void applyQueue()
    {
        if (! pending.exchange (false))
            return;

        removeEntriesOf (nullptr);

        juce::OwnedArray<Entry> taken;

        {
            const BusySpinLock::ScopedLockType ql (queueLock);
            taken.swapWith (queued);
        }

        for (int i = 0; i < taken.size(); ++i)
        {
            auto* e = taken.getUnchecked (i);

            if (! e->removed.load() && e->reference.get() != nullptr && ! contains (e->listener))
                entries.add (taken.removeAndReturn (i--));
        }
    }

    SpinReadWriteLock lock;
    juce::OwnedArray<Entry> entries;

    BusySpinLock queueLock;
    juce::OwnedArray<Entry> queued;
    std::atomic<bool> pending { false };

    std::array<Walker, maxWalkingThreads> walkers;

    JUCE_DECLARE_NON_COPYABLE (WalkedListenerList)
};

} // namespace vantor
