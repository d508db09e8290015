#pragma once

// PooledUIUpdater: moves work from any thread to the message thread without
// one system timer or one posted message per object. One per main controller;
// it ticks every 30 ms on the message thread and offers:
//
// - pooled timers (SimpleTimer): every started timer's timerCallback runs once
//   per tick, so many interface timers share one system timer;
// - pooled change messages (Broadcaster / Listener): a broadcaster can be
//   marked as changed from any thread, the audio thread included, without
//   taking a lock and without allocating; at the next tick its listeners hear
//   of it once, however often it was marked.
//
// The updater is a SuspendableTimer: suspending it holds back all pooled
// timers and deliveries (marks keep being absorbed) until it is resumed.
//
// Every link between these classes is a weak reference, so any of them may be
// destroyed at any time on the message thread; the others skip it from then
// on. A timer may also be destroyed on another thread: its destruction waits
// for a tick that is calling timers at that moment (see detachFromUpdater).
//
// A callback may run a modal loop, and the loop a nested tick: the nested
// tick works on lists of its own and the outer one goes on with its lists.
//
// Threads:
// - PooledUIUpdater: construction, destruction and the tick on the message
//   thread. It must outlive every thread that still sends to it.
// - Broadcaster::sendPooledChangeMessage: any thread, the audio thread
//   included (it never locks and never allocates). setHandler: the message
//   thread, before other threads send. Listener registration: any thread.
// - SimpleTimer::start / stop: any thread (off the message thread the request
//   is posted there, which allocates, and takes effect when it runs; not from
//   the audio thread). Destruction: any thread that holds no lock a timer
//   callback takes.
// - Listener and timer callbacks: the message thread.
// - ScopedTickHold: the thread that builds a module tree (holding no lock a
//   tick takes).

#include "ui/infrastructure/lockfree/FixedMultiProducerQueue.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"
#include "ui/infrastructure/messaging/SuspendableTimer.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace vantor
{

class PooledUIUpdater : public SuspendableTimer
{
public:
    class Broadcaster;

    class Listener
    {
    public:
        virtual ~Listener() = default;

        // Called on the message thread once per tick in which the broadcaster
        // was marked.
        virtual void handlePooledMessage (Broadcaster* b) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    class Broadcaster
    {
    public:
        Broadcaster();
        virtual ~Broadcaster();

        // The updater that delivers this broadcaster's messages (null removes
        // it; sends then do nothing).
        void setHandler (PooledUIUpdater* updater);

        // Appends the listener unless it is already registered.
        void addPooledChangeListener (Listener* l);

        // Removes every entry of the listener.
        void removePooledChangeListener (Listener* l);

        void removeAllPooledChangeListeners();

        int getNumPooledChangeListeners() const;

        // Marks the broadcaster as changed; any thread, no lock, no
        // allocation (the updater's queue is a fixed ring allocated with the
        // updater, which sending threads use without registering). A mark
        // while one is pending is absorbed. When the updater's queue is full
        // the mark is dropped and the next send queues normally.
        void sendPooledChangeMessage();

        // True from a successful send until the tick takes the entry.
        bool isPooledMessagePending() const noexcept { return pending.load (std::memory_order_acquire); }

    private:
        friend class PooledUIUpdater;

        std::atomic<bool> pending { false };
        BusySpinLock listenerLock;
        juce::Array<juce::WeakReference<Listener>> listeners;
        juce::WeakReference<PooledUIUpdater> handler;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Broadcaster)
        JUCE_DECLARE_NON_COPYABLE (Broadcaster)
    };

    class SimpleTimer
    {
    public:
        // Keeps a weak reference to the updater and starts at once when the
        // updater exists and shouldStart is true. A timer that may be built
        // off the message thread passes false and starts once its owner is
        // built whole: a start request from another thread may reach the
        // tick before the derived parts exist.
        explicit SimpleTimer (PooledUIUpdater* updater, bool shouldStart = true);
        virtual ~SimpleTimer();

        // Called on every tick while the timer is started.
        virtual void timerCallback() = 0;

        void start() { startOrStop (true); }
        void stop() { startOrStop (false); }

        // On the message thread (or under the message-manager lock) the timer
        // is added to or removed from the updater's list at once; elsewhere the
        // request is posted to the message thread. The latest request holds,
        // whichever thread made it. Nothing happens without a live updater.
        void startOrStop (bool shouldStart);

        // The running flag (lags behind a request posted from another thread).
        bool isTimerRunning() const noexcept { return running.load (std::memory_order_acquire); }

        // The latest request, whether or not it has taken effect yet.
        bool isStartRequested() const noexcept { return wanted.load (std::memory_order_acquire); }

        PooledUIUpdater* getUpdater() const { return updater.get(); }

    protected:
        // Stops the timer for good: a tick that is calling timers on another
        // thread is waited for, and no callback (and no later start) comes
        // afterwards. A derived timer that may be destroyed off the message
        // thread calls it first in its destructor, before its own members go;
        // the base destructor calls it in any case.
        void detachFromUpdater();

    private:
        // Under the updater's timer lock.
        void applyStartOrStop (PooledUIUpdater& u, bool shouldStart);

        // The latest request: a posted one applies it when it runs, so a
        // later request made meanwhile (on the message thread) is not undone.
        std::atomic<bool> running { false }, detached { false }, wanted { false };
        juce::WeakReference<PooledUIUpdater> updater;

        // Emptied once, by the destructor under the timer lock (JUCE's
        // declaration helper would empty it again, without the lock, when
        // this base goes).
        friend class juce::WeakReference<SimpleTimer>;
        juce::WeakReference<SimpleTimer>::Master masterReference;

        JUCE_DECLARE_NON_COPYABLE (SimpleTimer)
    };

    // The queue of pending broadcasters holds at least this many entries.
    static constexpr int MinimumQueueCapacity = 8192;

    // The number of pending broadcasters the queue can hold.
    int getQueueCapacity() const noexcept { return (int) pendingQueue.getCapacity(); }

    PooledUIUpdater();
    ~PooledUIUpdater() override;

    // The tick: runs the started timers (in start order, under the timer-list
    // lock), then delivers the pending broadcasters. One tick delivers what
    // was queued when the delivery started plus one round of what was queued
    // meanwhile (also by the listeners themselves); the rest waits for the
    // next tick, so a listener that always sends again cannot keep the
    // message thread in the tick.
    void timerCallback() override;

    int getNumStartedTimers() const;

    // Whether the calling thread is inside a tick, calling timers or
    // listeners. The tick holds the timer lock while it calls timers, which
    // a timer's destruction on another thread waits for: code reached from
    // a tick must not wait for a lock that such a thread may hold (the
    // script lock), but try it and hand the work on when it is taken.
    static bool isCallingOutFromATick() noexcept;

    // Held by a thread that builds a module tree while the message thread
    // runs: ticks skip meanwhile (marks and timers wait for the first tick
    // afterwards), so no pooled callback meets an object that is being
    // built. The holder waits for a tick that is running; ticks on the
    // holding thread itself pass. A null updater holds nothing.
    class ScopedTickHold
    {
    public:
        explicit ScopedTickHold (PooledUIUpdater* u);
        ~ScopedTickHold();

    private:
        PooledUIUpdater* const updater;

        JUCE_DECLARE_NON_COPYABLE (ScopedTickHold)
    };

private:
    using TimerList = juce::Array<juce::WeakReference<SimpleTimer>>;
    using ListenerList = juce::Array<juce::WeakReference<Listener>>;

    bool enqueue (Broadcaster& b);
    void deliverPending (size_t maxEntries, ListenerList& snapshot);

    juce::CriticalSection timerLock;
    TimerList timers;

    // Ticks take the read side, a ScopedTickHold the write side.
    juce::ReadWriteLock tickHoldLock;

    // The outermost tick's lists (allocated once); nested ticks make their own.
    TimerList tickSnapshot;
    ListenerList deliverySnapshot;
    int tickDepth = 0;

    FixedMultiProducerQueue<juce::WeakReference<Broadcaster>> pendingQueue;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PooledUIUpdater)
    JUCE_DECLARE_NON_COPYABLE (PooledUIUpdater)
};

} // namespace vantor
