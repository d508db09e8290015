#pragma once

// CalloutList<T, ownsEntries>: a list whose entries any thread may call out
// to (the audio thread included) while any thread changes it, a callback
// too: an entry that adds, removes or clears entries of the list that is
// calling it, itself included. Every list of the engine that calls out
// where such a callback runs uses it (broadcaster targets and sources,
// cable targets, the MIDI player's listeners).
//
// The rule: a change takes effect for the walks that begin after it. A walk
// in progress keeps the entries it began with; it skips an entry removed
// meanwhile (from the moment of the removal on) and does not see one added
// meanwhile. Nothing a walk holds is freed under it, and no change waits for
// a walk on its own thread.
//
// How: the entries are published as a snapshot (an array of entry pointers)
// that a change replaces whole. A walk counts itself in, reads the current
// snapshot and calls its entries; it never waits, never allocates and is
// never skipped (but see the weakly held form). A replaced snapshot and a
// removed entry are retired and freed by the first change, or by the end of
// the outermost walk of a thread whose callbacks made a change, that finds
// no walk running; else by the list's destructor. So a thread frees only for
// changes its own calls made, never because another thread changed the list.
// Changes are serialised by a spin lock that nothing holds while it calls
// out or frees; they allocate (a new snapshot).
//
// Two forms:
//  - ownsEntries true: the list owns its entries (add and insertSorted take
//    a std::unique_ptr). A removed entry lives until no walk can reach it;
//    remove never waits. An entry that another thread is calling when it is
//    removed finishes that call.
//  - ownsEntries false: the entries are weak references to listeners owned
//    elsewhere; an entry whose listener has gone is skipped (and dropped at
//    the next change). remove waits until no walk of another thread is
//    calling the listener, so that the owner may delete it once remove has
//    returned (a listener removing itself in its own callback: the call in
//    progress is its own, which is not waited for). The wait spins (it
//    tells the wait probe), on the audio thread too. Two walks that each
//    remove the listener the other one is calling do not wait for each
//    other: both return, and each listener may still be running on the
//    other thread. Two threads each inside a walk of one list that remove
//    from the other's list can still wait for each other for ever.
//    The walking threads are kept in a fixed table of maxWalkingThreads
//    entries, with maxNestedWalks levels of nested walks of one list each; a
//    walk that finds no room cannot be waited for and is skipped (forEach
//    answers false).
//
// Threads: every call from any thread. The list must outlive its walks and
// changes; its owner destroys it with no walk running.

#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace vantor
{

template <typename T, bool ownsEntries = false>
class CalloutList
{
public:
    static constexpr int maxWalkingThreads = 16;
    static constexpr int maxNestedWalks = 8;

    CalloutList() noexcept = default;

    ~CalloutList()
    {
        delete current.exchange (nullptr);
    }

    //==========================================================================
    // The weakly held form.

    // Registers the listener once (a second add of a registered listener
    // changes nothing). Allocates.
    template <bool owns = ownsEntries, std::enable_if_t<! owns, int> = 0>
    void add (T* listener)
    {
        if (listener == nullptr)
            return;

        change ([listener] (Change& c)
        {
            if (! c.contains (listener))
                c.append (std::make_unique<Entry> (listener));
        });
    }

    // Unregisters the listener (and drops the entries of listeners that have
    // gone); returns once no walk of another thread calls it.
    template <bool owns = ownsEntries, std::enable_if_t<! owns, int> = 0>
    void remove (T* listener)
    {
        if (listener == nullptr)
            return;

        change ([listener] (Change& c) { c.removeIf ([listener] (T* l) { return l == listener; }); });

        // Also when no entry was found: one whose listener had gone may have
        // been dropped by another change while a walk was calling it.
        waitForOtherCallsOf (listener);
    }

    //==========================================================================
    // The owning form.

    // Appends the entry; answers it.
    template <bool owns = ownsEntries, std::enable_if_t<owns, int> = 0>
    T* add (std::unique_ptr<T> item)
    {
        auto* raw = item.get();

        if (raw != nullptr)
            change ([&item] (Change& c) { c.append (std::make_unique<Entry> (std::move (item))); });

        return raw;
    }

    // Inserts the entry after every entry that does not go after it
    // (goesBefore (a, b): a goes before b), so equals keep the order in which
    // they came; answers it.
    template <typename GoesBefore, bool owns = ownsEntries, std::enable_if_t<owns, int> = 0>
    T* insertSorted (std::unique_ptr<T> item, GoesBefore&& goesBefore)
    {
        auto* raw = item.get();

        if (raw != nullptr)
            change ([&] (Change& c) { c.insertSorted (std::make_unique<Entry> (std::move (item)), goesBefore); });

        return raw;
    }

    // Removes the first entry for which pred (T&) is true; answers whether
    // there was one.
    template <typename Predicate, bool owns = ownsEntries, std::enable_if_t<owns, int> = 0>
    bool removeFirst (Predicate&& pred)
    {
        return change ([&pred] (Change& c)
        {
            bool done = false;
            return c.removeIf ([&] (T* l) { return ! done && l != nullptr && (done = pred (*l)); }) > 0;
        });
    }

    //==========================================================================
    // Both forms.

    // Removes every entry (in the weakly held form: waits for the calls of
    // other threads, as remove does).
    void clear()
    {
        std::vector<T*> removed;

        change ([&removed] (Change& c)
        {
            c.removeIf ([&removed] (T* l)
            {
                if constexpr (! ownsEntries)
                    removed.push_back (l);

                return true;
            });
        });

        for (auto* l : removed)
            waitForOtherCallsOf (l);
    }

    // Drops the entries whose listener has gone (every change does so too).
    void dropGone()
    {
        change ([] (Change& c) { c.removeIf ([] (T*) { return false; }); });
    }

    // Calls f (T&) for every entry of the snapshot the walk begins with that
    // is not removed (and whose listener is still there); when f answers a
    // bool, false ends the walk. Never waits, never allocates; the end of the
    // outermost walk of a thread that made a change from inside may free
    // (see above). False only when a walk of the weakly held form found no
    // room (nothing called). An exception thrown by f ends the walk and goes
    // on to the caller.
    template <typename Function>
    bool forEach (Function&& f)
    {
        const WalkScope walk (*this);

        if (! ownsEntries && ! walk.isTracked())
            return false;

        if (auto* s = current.load())
        {
            for (auto* e : s->entries)
            {
                // Published before the mark is read: a remover that waits
                // sees the call (see waitForOtherCallsOf).
                const CallMark mark (walk, e->raw);

                if (e->removed.load())
                    continue;

                auto* item = e->get();

                if (item == nullptr)
                    continue;

                if constexpr (std::is_same_v<decltype (f (*item)), bool>)
                {
                    if (! f (*item))
                        break;
                }
                else
                {
                    f (*item);
                }
            }
        }

        return true;
    }

    // Whether a walk beginning now would call the listener.
    bool contains (const T* item) const noexcept
    {
        const CountedRead read (*this);

        if (auto* s = current.load())
            for (auto* e : s->entries)
                if (e->raw == item && ! e->removed.load() && e->get() != nullptr)
                    return true;

        return false;
    }

    // The entries a walk beginning now would call.
    int size() const noexcept
    {
        const CountedRead read (*this);
        int n = 0;

        if (auto* s = current.load())
            for (auto* e : s->entries)
                n += (! e->removed.load() && e->get() != nullptr) ? 1 : 0;

        return n;
    }

    bool isEmpty() const noexcept { return size() == 0; }

    // For display: f (T*) for every entry a walk beginning now would reach,
    // null for one whose listener has gone (not dropped yet). Nothing may
    // be done with the pointer but comparing it: a remove does not wait for
    // this pass, so the listener may be destroyed under it (to keep
    // something of an entry, use forEachEntryHeld).
    template <typename Function>
    void forEachEntry (Function&& f) const
    {
        const CountedRead read (*this);

        if (auto* s = current.load())
            for (auto* e : s->entries)
                if (! e->removed.load())
                    f (e->get());
    }

    // For display, when f keeps something of the entry (a weak reference):
    // f (T*) for every entry a walk beginning now would reach, null for one
    // whose listener has gone, while a remove of another thread waits for f
    // to return (as for a walk's call), so that the listener stays alive
    // during f. Never waits, never allocates. False (nothing called) only
    // when the pass found no room in the walkers' table, as forEach.
    template <typename Function>
    bool forEachEntryHeld (Function&& f) const
    {
        const WalkScope walk (const_cast<CalloutList&> (*this));

        if (! walk.isTracked())
            return false;

        if (auto* s = current.load())
        {
            for (auto* e : s->entries)
            {
                // Published before the mark is read, as in forEach.
                const CallMark mark (walk, e->raw);

                if (! e->removed.load())
                    f (e->get());
            }
        }

        return true;
    }

    // The index-th entry a walk beginning now would call, or null. The entry
    // stays valid until it is removed: ask on the thread that changes the
    // list.
    T* get (int index) const noexcept
    {
        const CountedRead read (*this);

        if (auto* s = current.load())
            for (auto* e : s->entries)
                if (! e->removed.load())
                    if (auto* item = e->get(); item != nullptr && index-- == 0)
                        return item;

        return nullptr;
    }

    // Waits until no walk runs on another thread (spinning; it tells the wait
    // probe). For an owner's destructor whose list other threads walk only
    // briefly and without taking a lock the owner may hold; a walk of the
    // calling thread is not waited for.
    void waitForWalksToEnd() const noexcept
    {
        const auto own = findWalkOfThisThread();
        const auto ownDepth = own >= 0 ? walkers[(size_t) own].depth : 0;
        bool noted = false;

        while (numWalks.load() > ownDepth)
        {
            if (! noted)
            {
                spin::noteWait();
                noted = true;
            }

            spin::pause();
        }
    }

    // Inspection (tests): the snapshots and entries waiting to be freed.
    int getNumRetired() const noexcept
    {
        const BusySpinLock::ScopedLockType sl (changeLock);
        return (int) (retiredSnapshots.size() + retiredEntries.size());
    }

private:
    //==========================================================================
    struct WeakHolding
    {
        explicit WeakHolding (T* l) : reference (l) {}
        T* get() const noexcept { return reference.get(); }
        juce::WeakReference<T> reference;
    };

    struct OwnedHolding
    {
        explicit OwnedHolding (std::unique_ptr<T> p) : item (std::move (p)) {}
        T* get() const noexcept { return item.get(); }
        std::unique_ptr<T> item;
    };

    using Holding = std::conditional_t<ownsEntries, OwnedHolding, WeakHolding>;

    struct Entry
    {
        template <typename Arg>
        explicit Entry (Arg&& a) : raw (rawOf (a)), holding (std::forward<Arg> (a)) {}

        static T* rawOf (T* l) noexcept { return l; }
        static T* rawOf (const std::unique_ptr<T>& p) noexcept { return p.get(); }

        T* get() const noexcept { return holding.get(); }

        T* const raw; // compared only, never called
        Holding holding;
        std::atomic<bool> removed { false };
    };

    struct Snapshot
    {
        std::vector<Entry*> entries;
    };

    // One walking thread: its id while it walks, its nesting depth (touched
    // only by that thread), the entry it calls at each depth, whether (and
    // for which listener) it waits in remove itself, and whether its
    // callbacks changed the list.
    struct Walker
    {
        std::atomic<int32_t> thread { 0 };
        std::array<std::atomic<T*>, maxNestedWalks> calling {};
        std::atomic<T*> removing { nullptr };
        std::atomic<bool> waitingInRemove { false };
        int depth = 0;
        bool changed = false;

        bool isCalling (const T* item) const noexcept
        {
            if (item == nullptr)
                return false;

            for (auto& c : calling)
                if (c.load() == item)
                    return true;

            return false;
        }
    };

    class WalkScope
    {
    public:
        explicit WalkScope (CalloutList& l) noexcept : list (l)
        {
            // Counted in before the snapshot is read (see freeRetiredIfIdle).
            list.numWalks.fetch_add (1);
            index = list.findWalkOfThisThread();

            if (index < 0)
            {
                const auto me = SpinReadWriteLock::getCurrentThreadId();

                for (int i = 0; i < maxWalkingThreads && index < 0; ++i)
                {
                    int32_t expected = 0;

                    if (list.walkers[(size_t) i].thread.compare_exchange_strong (expected, me))
                        index = i;
                }
            }

            if (index >= 0)
                ++list.walkers[(size_t) index].depth;
        }

        ~WalkScope()
        {
            bool freeNow = false;

            if (index >= 0)
            {
                auto& w = list.walkers[(size_t) index];

                if (--w.depth == 0)
                {
                    freeNow = w.changed;
                    w.changed = false;
                    w.thread.store (0);
                }
            }

            list.numWalks.fetch_sub (1);

            if (freeNow)
                list.freeRetiredIfIdle();
        }

        // Whether the walk can mark its calls (a remover can wait for them).
        bool isTracked() const noexcept
        {
            return index >= 0 && list.walkers[(size_t) index].depth <= maxNestedWalks;
        }

        std::atomic<T*>* callingSlot() const noexcept
        {
            if (! isTracked())
                return nullptr;

            auto& w = list.walkers[(size_t) index];
            return &w.calling[(size_t) (w.depth - 1)];
        }

    private:
        CalloutList& list;
        int index = -1;

        JUCE_DECLARE_NON_COPYABLE (WalkScope)
    };

    // The entry a tracked walk is about to call (or calls) at its depth;
    // cleared when the call ends, also by an exception.
    struct CallMark
    {
        CallMark (const WalkScope& walk, T* item) noexcept : slot (walk.callingSlot())
        {
            if (slot != nullptr)
                slot->store (item);
        }

        ~CallMark()
        {
            if (slot != nullptr)
                slot->store (nullptr);
        }

        std::atomic<T*>* slot;

        JUCE_DECLARE_NON_COPYABLE (CallMark)
    };

    // A reader of the snapshot that is no walk: counted in, so that nothing
    // it reads is freed meanwhile.
    struct CountedRead
    {
        explicit CountedRead (const CalloutList& l) noexcept : list (l) { list.numWalks.fetch_add (1); }
        ~CountedRead() { list.numWalks.fetch_sub (1); }

        const CalloutList& list;
    };

    // What a change works on: the entries of the current snapshot, in
    // order, from which it builds the next one.
    class Change
    {
    public:
        explicit Change (CalloutList& l) : list (l)
        {
            if (auto* s = l.current.load())
                next = s->entries;
        }

        bool contains (const T* item) const noexcept
        {
            for (auto* e : next)
                if (e->raw == item && e->get() != nullptr)
                    return true;

            return false;
        }

        void append (std::unique_ptr<Entry> e)
        {
            next.push_back (e.get());
            list.liveEntries.push_back (std::move (e));
            changed = true;
        }

        template <typename GoesBefore>
        void insertSorted (std::unique_ptr<Entry> e, GoesBefore& goesBefore)
        {
            auto position = next.size();

            while (position > 0 && goesBefore (*e->get(), *next[position - 1]->get()))
                --position;

            next.insert (next.begin() + (std::ptrdiff_t) position, e.get());
            list.liveEntries.push_back (std::move (e));
            changed = true;
        }

        // Removes the entries for which pred (T* listener) is true, in list
        // order, and those whose listener has gone; answers how many pred
        // matched.
        template <typename Predicate>
        int removeIf (Predicate&& pred)
        {
            int matched = 0;
            size_t kept = 0;

            // One pass that keeps the survivors in order (clearing n
            // entries costs n steps, not n * n).
            for (size_t i = 0; i < next.size(); ++i)
            {
                auto* e = next[i];
                auto* item = e->get();

                // Matched by the pointer, also when the listener's weak
                // reference was cleared already (it is being destroyed).
                const auto hit = (ownsEntries ? item != nullptr : true) && pred (e->raw);

                if (hit || item == nullptr)
                {
                    matched += hit ? 1 : 0;
                    e->removed.store (true);
                    changed = true;
                }
                else
                {
                    next[kept++] = e;
                }
            }

            next.resize (kept);
            return matched;
        }

        std::vector<Entry*> next;
        bool changed = false;

    private:
        CalloutList& list;
    };

    //==========================================================================
    // What a change or a walk's end frees, after the change lock.
    struct Retired
    {
        std::vector<std::unique_ptr<Snapshot>> snapshots;
        std::vector<std::unique_ptr<Entry>> entries;
    };

    // Runs f (Change&) under the change lock and publishes the next snapshot
    // when it changed anything; answers f's answer. What it frees goes after
    // the lock (toFree is declared first, so it is destroyed last): an owned
    // entry's destructor may change this list again.
    template <typename F>
    auto change (F&& f)
    {
        Retired toFree;
        const BusySpinLock::ScopedLockType sl (changeLock);
        Change c (*this);

        if constexpr (std::is_void_v<decltype (f (c))>)
        {
            f (c);
            publish (c, toFree);
        }
        else
        {
            auto r = f (c);
            publish (c, toFree);
            return r;
        }
    }

    // Under the change lock.
    void publish (Change& c, Retired& toFree)
    {
        if (c.changed)
        {
            // The removed entries (marked) leave the live ones in one pass.
            auto live = liveEntries.begin();

            for (auto& e : liveEntries)
            {
                if (e->removed.load())
                    retiredEntries.push_back (std::move (e));
                else
                    *live++ = std::move (e);
            }

            liveEntries.erase (live, liveEntries.end());

            std::unique_ptr<Snapshot> s;

            if (! c.next.empty())
            {
                s = std::make_unique<Snapshot>();
                s->entries = std::move (c.next);
            }

            if (auto* old = current.exchange (s.release()))
                retiredSnapshots.emplace_back (old);

            markChangeOfOwnWalk();
        }

        // Read after the new snapshot was published: a walk counted in later
        // reads that one, not what was retired.
        if (numWalks.load() == 0)
            takeRetired (toFree);
    }

    void takeRetired (Retired& r) noexcept
    {
        r.snapshots.swap (retiredSnapshots);
        r.entries.swap (retiredEntries);
    }

    // The calling thread's walk (if it is inside one) made a change: its end
    // frees what was retired.
    void markChangeOfOwnWalk() noexcept
    {
        if (const auto index = findWalkOfThisThread(); index >= 0)
            walkers[(size_t) index].changed = true;
    }

    // Frees what was retired when no walk runs; only tries the change lock
    // (a walk's end).
    void freeRetiredIfIdle() noexcept
    {
        Retired toFree;

        if (! changeLock.tryEnter())
            return;

        if (numWalks.load() == 0)
            takeRetired (toFree);

        changeLock.exit();
    }

    int findWalkOfThisThread() const noexcept
    {
        const auto me = SpinReadWriteLock::getCurrentThreadId();

        for (int i = 0; i < maxWalkingThreads; ++i)
            if (walkers[(size_t) i].thread.load() == me)
                return i;

        return -1;
    }

    // The weakly held form: waits while a walk of another thread is calling
    // the listener, unless that walk waits in a removal of a listener that
    // this thread's walk is calling (the two would wait for each other). The
    // entry was marked before: a walk whose call was not seen here reads the
    // mark and skips it.
    void waitForOtherCallsOf (T* listener) noexcept
    {
        if constexpr (ownsEntries)
        {
            juce::ignoreUnused (listener);
        }
        else
        {
            const auto ownIndex = findWalkOfThisThread();
            Walker* own = ownIndex >= 0 ? &walkers[(size_t) ownIndex] : nullptr;

            if (own != nullptr)
            {
                own->removing.store (listener);
                own->waitingInRemove.store (true);
            }

            const auto mayPass = [own] (const Walker& w)
            {
                return own != nullptr && w.waitingInRemove.load() && own->isCalling (w.removing.load());
            };

            for (int i = 0; i < maxWalkingThreads; ++i)
            {
                if (i == ownIndex)
                    continue;

                auto& w = walkers[(size_t) i];
                bool noted = false;

                while (w.isCalling (listener) && ! mayPass (w))
                {
                    if (! noted)
                    {
                        spin::noteWait();
                        noted = true;
                    }

                    spin::pause();
                }
            }

            if (own != nullptr)
            {
                own->waitingInRemove.store (false);
                own->removing.store (nullptr);
            }
        }
    }

    std::atomic<Snapshot*> current { nullptr };
    mutable std::atomic<int> numWalks { 0 };
    std::array<Walker, maxWalkingThreads> walkers;

    // Under the change lock.
    BusySpinLock changeLock;
    std::vector<std::unique_ptr<Entry>> liveEntries;
    std::vector<std::unique_ptr<Snapshot>> retiredSnapshots;
    std::vector<std::unique_ptr<Entry>> retiredEntries;

    JUCE_DECLARE_NON_COPYABLE (CalloutList)
};

} // namespace vantor
