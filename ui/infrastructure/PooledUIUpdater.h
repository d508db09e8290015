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
// on.
//
// Threads:
// - PooledUIUpdater: construction, destruction and the tick on the message
//   thread. It must outlive every thread that still sends to it.
// - Broadcaster::sendPooledChangeMessage: any thread. setHandler: the message
//   thread, before other threads send. Listener registration: any thread.
// - SimpleTimer::start / stop: any thread (off the message thread the request
//   is posted there and takes effect when it runs).
// - Listener and timer callbacks: the message thread.

#include "ui/infrastructure/SpinReadWriteLock.h"
#include "ui/infrastructure/SuspendableTimer.h"

#include <concurrentqueue/concurrentqueue.h>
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
        // allocation (the queue's storage is allocated with the updater; the
        // queue registers a sending thread once, at that thread's first send,
        // which is the only allocation a send can ever make). A mark while
        // one is pending is absorbed. When the updater's queue is full the
        // mark is dropped and the next send queues normally.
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
        // updater exists and shouldStart is true.
        explicit SimpleTimer (PooledUIUpdater* updater, bool shouldStart = true);
        virtual ~SimpleTimer();

        // Called on every tick while the timer is started.
        virtual void timerCallback() = 0;

        void start() { startOrStop (true); }
        void stop() { startOrStop (false); }

        // On the message thread (or under the message-manager lock) the timer
        // is added to or removed from the updater's list at once; elsewhere the
        // request is posted to the message thread. Nothing happens without a
        // live updater.
        void startOrStop (bool shouldStart);

        // The running flag (lags behind a request posted from another thread).
        bool isTimerRunning() const noexcept { return running.load (std::memory_order_acquire); }

        PooledUIUpdater* getUpdater() const { return updater.get(); }

    private:
        void applyStartOrStop (PooledUIUpdater& u, bool shouldStart);

        std::atomic<bool> running { false };
        juce::WeakReference<PooledUIUpdater> updater;

        JUCE_DECLARE_WEAK_REFERENCEABLE (SimpleTimer)
        JUCE_DECLARE_NON_COPYABLE (SimpleTimer)
    };

    // The queue of pending broadcasters holds at least this many entries.
    static constexpr int MinimumQueueCapacity = 8192;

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

private:
    struct PendingQueueTraits : public moodycamel::ConcurrentQueueDefaultTraits
    {
        // One thread may hold the whole capacity in the queue.
        static const size_t IMPLICIT_INITIAL_INDEX_SIZE = 512;
    };

    using PendingQueue = moodycamel::ConcurrentQueue<juce::WeakReference<Broadcaster>, PendingQueueTraits>;

    bool enqueue (Broadcaster& b);
    void deliverPending (size_t maxEntries);

    juce::CriticalSection timerLock;
    juce::Array<juce::WeakReference<SimpleTimer>> timers;
    juce::Array<juce::WeakReference<SimpleTimer>> tickSnapshot;
    juce::Array<juce::WeakReference<Listener>> deliverySnapshot;
    PendingQueue pendingQueue;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PooledUIUpdater)
    JUCE_DECLARE_NON_COPYABLE (PooledUIUpdater)
};

} // namespace vantor
