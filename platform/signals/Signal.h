#pragma once

// A small thread-safe signal/slot layer.
//
// Signal<Args...> holds slot functions, each optionally bound to a tracked
// Observer. emit() takes a snapshot of the connected slots under the
// signal's mutex, releases it and calls every slot of the snapshot that is
// still connected. Disconnecting (from the signal, or from the observer when
// it is destroyed) waits until calls of that slot that are running on other
// threads have returned, so nothing is called into an observer after its
// disconnection has returned. A slot may disconnect itself (or destroy its
// observer) from inside its own call: the wait then ignores the calling
// thread's own call.
//
// An Observer derived class must call disconnectAll() at the start of its own
// destructor when its slots call virtual functions of the derived class (the
// Observer base destructor runs too late for that).
//
// Threads: every operation from any thread. emit() takes the signal's mutex
// only while it copies the slot list (and allocates only when a signal has
// more than 32 slots); disconnecting may wait for running calls, so it must
// not be called on a thread that a running call is waiting for.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vantor::platform::signals
{

class Observer;

namespace detail
{
struct SlotState
{
    explicit SlotState (const Observer* o) : observer (o) {}
    virtual ~SlotState() = default;

    const Observer* const observer;
    std::atomic<bool> connected { true };
    std::atomic<int> callers { 0 };
};

// Marks the slot as disconnected and waits until no other thread runs it.
void disconnectAndWait (SlotState& s);

// Counts the call of a slot on this thread while it runs (so that a
// disconnection from inside the call does not wait for itself).
class CallScope
{
public:
    explicit CallScope (SlotState& s);
    ~CallScope();

private:
    SlotState& slot;
    bool tracked;
};
} // namespace detail

// A handle on one connection; copies share it. Empty when default-built.
class Connection
{
public:
    Connection() = default;
    explicit Connection (std::shared_ptr<detail::SlotState> s) : state (std::move (s)) {}

    bool isConnected() const noexcept { return state != nullptr && state->connected.load(); }

    // Ends the connection, waiting for its calls running on other threads.
    void disconnect()
    {
        if (state != nullptr)
            detail::disconnectAndWait (*state);
    }

    bool operator== (const Connection& other) const noexcept { return state == other.state; }

private:
    std::shared_ptr<detail::SlotState> state;
};

class Observer
{
public:
    Observer() = default;
    virtual ~Observer();

    // Disconnects every slot bound to this observer (waiting for calls running
    // on other threads). Safe to call more than once.
    void disconnectAll();

    int getNumConnections() const;

private:
    template <typename...>
    friend class Signal;

    void track (std::shared_ptr<detail::SlotState> s);

    mutable std::mutex observerMutex;
    std::vector<std::shared_ptr<detail::SlotState>> slots;

    Observer (const Observer&) = delete;
    Observer& operator= (const Observer&) = delete;
};

template <typename... Args>
class Signal
{
public:
    using SlotFunction = std::function<void (const Args&...)>;

    Signal() = default;
    ~Signal() { disconnectAll(); }

    // Connects f; when an observer is given, the slot ends with it.
    Connection connect (SlotFunction f, Observer* observer = nullptr)
    {
        auto s = std::make_shared<Slot> (observer, std::move (f));

        {
            const std::lock_guard<std::mutex> sl (mutex);
            pruneDisconnected();
            slots.push_back (s);
        }

        if (observer != nullptr)
            observer->track (s);

        return Connection (std::move (s));
    }

    // Disconnects every slot bound to the observer.
    void disconnect (const Observer* observer)
    {
        disconnectWhere ([observer] (const Slot& s) { return s.observer == observer; });
    }

    void disconnectAll()
    {
        disconnectWhere ([] (const Slot&) { return true; });
    }

    int getNumSlots() const
    {
        const std::lock_guard<std::mutex> sl (mutex);
        int n = 0;

        for (auto& s : slots)
            n += s->connected.load() ? 1 : 0;

        return n;
    }

    // While blocked, emit() calls nothing.
    void setBlocked (bool shouldBeBlocked) noexcept { blocked.store (shouldBeBlocked); }
    bool isBlocked() const noexcept { return blocked.load(); }

    void emit (const Args&... args)
    {
        if (blocked.load())
            return;

        Snapshot snapshot;

        {
            const std::lock_guard<std::mutex> sl (mutex);
            snapshot.fill (slots);
        }

        for (size_t i = 0; i < snapshot.size(); ++i)
            call (*snapshot[i], args...);
    }

    void operator() (const Args&... args) { emit (args...); }

private:
    struct Slot : public detail::SlotState
    {
        Slot (const Observer* o, SlotFunction f_) : SlotState (o), f (std::move (f_)) {}
        SlotFunction f;
    };

    // The slots one emission calls: on the stack for up to 32.
    struct Snapshot
    {
        static constexpr size_t StackSize = 32;

        void fill (const std::vector<std::shared_ptr<Slot>>& source)
        {
            num = 0;

            if (source.size() > StackSize)
                heap.reserve (source.size());

            for (auto& s : source)
            {
                if (! s->connected.load())
                    continue;

                if (source.size() > StackSize)
                    heap.push_back (s);
                else
                    stack[num] = s;

                ++num;
            }
        }

        size_t size() const { return num; }
        Slot* operator[] (size_t i) const { return heap.empty() ? stack[i].get() : heap[i].get(); }

        std::shared_ptr<Slot> stack[StackSize];
        std::vector<std::shared_ptr<Slot>> heap;
        size_t num = 0;
    };

    static void call (Slot& s, const Args&... args)
    {
        struct Caller
        {
            explicit Caller (Slot& sl) : slot (sl) { slot.callers.fetch_add (1, std::memory_order_seq_cst); }
            ~Caller() { slot.callers.fetch_sub (1, std::memory_order_seq_cst); }
            Slot& slot;
        };

        const Caller caller (s);

        if (! s.connected.load (std::memory_order_seq_cst))
            return;

        const detail::CallScope scope (s);
        s.f (args...);
    }

    template <typename Predicate>
    void disconnectWhere (Predicate&& shouldRemove)
    {
        std::vector<std::shared_ptr<Slot>> removed;

        {
            const std::lock_guard<std::mutex> sl (mutex);

            for (auto it = slots.begin(); it != slots.end();)
            {
                if (shouldRemove (**it))
                {
                    removed.push_back (*it);
                    it = slots.erase (it);
                }
                else
                {
                    ++it;
                }
            }
        }

        for (auto& s : removed)
            detail::disconnectAndWait (*s);
    }

    void pruneDisconnected()
    {
        for (auto it = slots.begin(); it != slots.end();)
            it = (*it)->connected.load() ? it + 1 : slots.erase (it);
    }

    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Slot>> slots;
    std::atomic<bool> blocked { false };

    Signal (const Signal&) = delete;
    Signal& operator= (const Signal&) = delete;
};

} // namespace vantor::platform::signals
