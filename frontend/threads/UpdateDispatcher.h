#pragma once

// Small engine-wide helpers that move work to the message thread or to a
// later moment.
//
// UpdateDispatcher: a 30 ms message-thread timer that delivers the deferred
// update requests of many listeners. A listener asks with requestUpdate from
// any thread; however often it asks before the next tick, the tick calls its
// handleAsyncUpdate once. The requests travel through a fixed lock-free ring
// of weak references (room for 8192), so asking never locks and never
// allocates. A request can be withdrawn (cancelPendingUpdate) until the tick;
// a listener deleted while its request waits is skipped. A listener that
// may die on another thread than the message thread (a reference-counted
// one) keeps itself alive while its request waits (retainWhileQueued and
// releaseAfterQueue), so that the tick never meets it half destroyed. Every
// script interface and script processor owns one, bound to the main
// controller.
//
// AsyncValueTreePropertyListener: listens to a value tree and hands its
// property changes over later, through an update dispatcher, in the order in
// which they arrived and each (tree, property) pair once however often it
// changed meanwhile. Children added, removed or moved are not changes it
// delivers. Its list has room for 1024 changes from the start (more grow
// it).
//
// DelayedFunctionCaller: a one-shot timer that calls a function once after a
// delay (at least 1 ms) and then deletes itself. Made with new, never on the
// stack. The callers that are still waiting when JUCE shuts down (its
// DeletedAtShutdown objects go) are deleted there with their functions,
// uncalled, so that none outlives the message manager or keeps what its
// function holds.
//
// Threads:
// - UpdateDispatcher: the tick on the message thread; construction and
//   suspend from any thread (JUCE starts and stops timers from any thread; a
//   tick that runs meanwhile on the message thread goes on); destruction on
//   the message thread (the script content, made and deleted on any thread,
//   hands its dispatcher there). It must outlive every thread that still
//   asks through it.
// - Listener::requestUpdate, cancelPendingUpdate, isUpdatePending: any
//   thread, the audio thread included. handleAsyncUpdate runs on the message
//   thread. A listener is destroyed on the message thread (or while nobody
//   asks for it and no tick runs), unless it keeps itself alive while
//   queued; then its release comes from the tick (or from the dispatcher's
//   destruction) on the message thread.
// - AsyncValueTreePropertyListener: the property callback on the thread that
//   changes the tree (its list is locked); delivery on the message thread,
//   without the lock.
// - DelayedFunctionCaller: made on any thread but the audio thread (it is
//   allocated, and it starts its timer under the lock of the pending
//   callers, which the message thread holds briefly); the call and the
//   deletion on the message thread, deleteAllPending too.

#include "ui/infrastructure/lockfree/FixedMultiProducerQueue.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace vantor
{

class MainController;

class UpdateDispatcher : public juce::Timer
{
public:
    static constexpr int queueCapacity = 8192;
    static constexpr int intervalMs = 30;

    class Listener
    {
    public:
        // Keeps a weak reference to the dispatcher (which may be null: the
        // requests then go nowhere).
        explicit Listener (UpdateDispatcher* dispatcher);
        virtual ~Listener();

        // Called on the message thread at the first tick after a request.
        virtual void handleAsyncUpdate() = 0;

        // Asks for one call at the next tick. A request while one is pending
        // costs nothing more, and withdraws a cancel made meanwhile. Never
        // locks or allocates.
        void requestUpdate() noexcept;

        // Withdraws a pending request: its entry stays queued but calls
        // nobody. A later request works as usual.
        void cancelPendingUpdate() noexcept;

        // From a request until the tick takes it.
        bool isUpdatePending() const noexcept { return pending.load(); }

    protected:
        // A request that enters the queue first asks the listener to keep
        // itself alive until its entry has left the queue again; false
        // withdraws the request (the listener is going). Every retain that
        // answered true is followed by one releaseAfterQueue: after the
        // delivery (or the skipped one of a cancelled request), when the
        // queue was full, or when the dispatcher goes with the entry still
        // queued. The default keeps nothing.
        virtual bool retainWhileQueued() noexcept { return true; }
        virtual void releaseAfterQueue() noexcept {}

    private:
        friend class UpdateDispatcher;

        std::atomic<bool> cancelled { false };
        std::atomic<bool> pending { false };
        juce::WeakReference<UpdateDispatcher> dispatcher;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
        JUCE_DECLARE_NON_COPYABLE (Listener)
    };

    // Starts the 30 ms timer at once.
    explicit UpdateDispatcher (MainController* mc);

    // Drops the waiting requests without calling anybody (releasing what
    // they kept alive).
    ~UpdateDispatcher() override;

    // True stops the ticks (requests keep being queued), false starts them
    // again.
    void suspend (bool shouldBeSuspended);

    MainController* getMainController() const noexcept { return mainController; }

    // The tick: takes the requests queued when it began, in their order, and
    // calls every listener that still lives and was not cancelled. Requests
    // made during the calls wait for the next tick.
    void timerCallback() override;

private:
    FixedMultiProducerQueue<juce::WeakReference<Listener>> queue { (size_t) queueCapacity };
    MainController* const mainController;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateDispatcher)
    JUCE_DECLARE_NON_COPYABLE (UpdateDispatcher)
};

//==============================================================================
class AsyncValueTreePropertyListener : public juce::ValueTree::Listener
{
public:
    // Listens to the tree from now on; the changes are delivered through the
    // dispatcher.
    static constexpr int initialCapacity = 1024;

    AsyncValueTreePropertyListener (juce::ValueTree tree, UpdateDispatcher* dispatcher);
    ~AsyncValueTreePropertyListener() override;

    // Queues the pair unless the same tree object with the same property is
    // already waiting, then asks the dispatcher for a delivery.
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    // One delivered change, on the message thread. Changes that arrive while
    // a delivery runs are delivered in the same pass.
    virtual void asyncValueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) = 0;

    const juce::ValueTree& getObservedTree() const noexcept { return observedTree; }

private:
    struct PropertyChange
    {
        juce::ValueTree tree;
        juce::Identifier property;
    };

    struct AsyncHandler : public UpdateDispatcher::Listener
    {
        AsyncHandler (AsyncValueTreePropertyListener& o, UpdateDispatcher* d) : Listener (d), owner (o) {}
        void handleAsyncUpdate() override { owner.deliverPendingChanges(); }
        AsyncValueTreePropertyListener& owner;
    };

    void deliverPendingChanges();

    juce::ValueTree observedTree;
    juce::CriticalSection pendingLock;
    juce::Array<PropertyChange> pendingChanges;
    AsyncHandler handler;

    JUCE_DECLARE_NON_COPYABLE (AsyncValueTreePropertyListener)
};

//==============================================================================
class DelayedFunctionCaller final : public juce::Timer
{
public:
    // Starts the timer with max (milliseconds, 1).
    DelayedFunctionCaller (std::function<void()> functionToCall, int milliseconds);

    // Stops, calls the function (when one is set) and deletes this object.
    void timerCallback() override;

    // Deletes every caller that has not called yet, without calling, also
    // those that the deleted functions' captures make as they go (JUCE's
    // shutdown runs this).
    static void deleteAllPending();

private:
    // Only the object itself (or deleteAllPending) deletes it.
    ~DelayedFunctionCaller() override = default;

    std::function<void()> function;

    JUCE_DECLARE_NON_COPYABLE (DelayedFunctionCaller)
};

} // namespace vantor
