#pragma once

// SafeChangeBroadcaster / SafeChangeListener: the engine's change broadcaster.
// A data object tells its listeners that it changed; listeners are held by
// weak reference, so a listener destroyed without unregistering is skipped
// and dropped. Three ways of sending, all ending in changeListenerCallback on
// the message thread:
// - sendSynchronousChangeMessage: at once on the message thread (or on a
//   thread holding the message-manager lock); from any other thread it turns
//   into an asynchronous send;
// - sendChangeMessage: one coalesced JUCE asynchronous update;
// - sendPooledChangeMessage (inherited): allocation- and lock-free, callable
//   from the audio thread, delivered at the next tick of the pooled updater
//   given to enablePooledUpdate.
//
// Threads: adding and removing listeners from any thread; sends as above;
// callbacks on the message thread. A synchronous delivery holds the
// broadcaster's (re-entrant) lock while it calls the listeners: a callback may
// add or remove listeners of the same broadcaster but must not wait for
// another thread that is trying to do so.

#include "ui/infrastructure/messaging/PooledUIUpdater.h"

namespace vantor
{

class SafeChangeBroadcaster;

class SafeChangeListener : public PooledUIUpdater::Listener
{
public:
    ~SafeChangeListener() override;

    // Forwards a pooled message to changeListenerCallback (with null when the
    // broadcaster is no SafeChangeBroadcaster).
    void handlePooledMessage (PooledUIUpdater::Broadcaster* b) override;

    virtual void changeListenerCallback (SafeChangeBroadcaster* b) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (SafeChangeListener)
};

class SafeChangeBroadcaster : public PooledUIUpdater::Broadcaster
{
public:
    explicit SafeChangeBroadcaster (const juce::String& name = {});
    ~SafeChangeBroadcaster() override;

    const juce::String& getBroadcasterName() const noexcept { return name; }

    // Registers the listener (once) for all three ways of sending.
    void addChangeListener (SafeChangeListener* listener);

    // Unregisters the listener from all three ways of sending.
    void removeChangeListener (SafeChangeListener* listener);

    // Cancels a pending asynchronous delivery and unregisters every listener
    // from all three ways of sending.
    void removeAllChangeListeners();

    int getNumChangeListeners() const;

    // One asynchronous delivery (coalesced); any thread.
    void sendChangeMessage();

    // Calls the listeners now on the message thread; elsewhere posts an
    // asynchronous delivery.
    void sendSynchronousChangeMessage();

    // Lets sendPooledChangeMessage reach the listeners through the updater.
    void enablePooledUpdate (PooledUIUpdater* updater);

private:
    struct AsyncBroadcaster : public juce::AsyncUpdater
    {
        explicit AsyncBroadcaster (SafeChangeBroadcaster& o) : owner (o) {}
        void handleAsyncUpdate() override { owner.sendSynchronousChangeMessage(); }
        SafeChangeBroadcaster& owner;
    };

    juce::String name;
    AsyncBroadcaster dispatcher;
    juce::CriticalSection lock;
    juce::Array<juce::WeakReference<SafeChangeListener>> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SafeChangeBroadcaster)
};

} // namespace vantor
