#pragma once

// OverlayMessageBroadcaster: lets any part of the engine put a message in
// front of the user without knowing whether an editor is open. A sender
// raises an overlay state (a small number naming the kind of problem),
// optionally with a text of its own; the broadcaster keeps only the latest
// state and text and hands them, on the message thread, to its listeners (the
// editor's overlay, the script error handler). Sends before a delivery are
// coalesced: listeners see the state and text as they are when the delivery
// runs. A critical error (state 8), once raised, can no longer be replaced.
//
// The main controller derives from it.
//
// Two roads lead to the listeners. Off the audio thread the state and text
// are stored under a short spin lock and a JUCE message is posted (which
// allocates and locks). On the audio thread (as isCallerOnAudioThread tells)
// only the state is stored, atomically, and the pooled updater's flag is
// raised (see enablePooledDelivery): nothing locks or allocates there, and
// the text stays as it was, since replacing it could free the old one.
// Without a pooled updater a state sent from the audio thread is stored but
// reaches the listeners only with the next delivery. When StandardErrorEcho
// is requested, every send off the audio thread also writes its text (the
// sent one, or the state's default text) to standard error at once; a state
// sent on the audio thread is written when its delivery runs. A state the
// overlay never shows (isShownByOverlay) writes nothing.
//
// Threads: sendOverlayMessage from any thread, the audio thread included;
// listener registration on any thread except the audio thread;
// enablePooledDelivery on the message thread before audio runs;
// overlayMessageSent is called on the message thread.

#include "ui/infrastructure/messaging/PooledUIUpdater.h"
#include "ui/infrastructure/lockfree/SpinLock.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <utility>

namespace vantor
{

class OverlayMessageBroadcaster
{
public:
    enum State
    {
        AppDataDirectoryNotFound = 0,
        CriticalCustomErrorMessage = 8,
        SamplesNotInstalled = 9,
        SamplesNotFound = 10,
        IllegalBufferSize = 11,
        CustomErrorMessage = 12,
        CustomInformation = 13
    };

    class Listener
    {
    public:
        virtual ~Listener() { masterReference.clear(); }

        // The current state and text; for states 8, 12 and 13 the text is the
        // one that was sent, for the others see getDefaultTextForState.
        virtual void overlayMessageSent (int state, const juce::String& message) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    OverlayMessageBroadcaster();
    virtual ~OverlayMessageBroadcaster();

    // Stores the state and text and schedules a delivery, unless state 8 was
    // stored before (then nothing happens). On the audio thread only the
    // state is stored (see the header comment).
    void sendOverlayMessage (int newState, const juce::String& newMessage);

    // Lets states sent from the audio thread reach the listeners through the
    // updater's next tick.
    void enablePooledDelivery (PooledUIUpdater* updater);

    // Adds the listener once (a second add changes nothing).
    void addOverlayListener (Listener* l);

    // Removes every entry of the listener.
    void removeOverlayListener (Listener* l);

    // The fixed text of states 0, 9, 10 and 11; empty for every other number.
    // The texts are built once, so a copy allocates nothing (any thread).
    static juce::String getDefaultTextForState (int state);

    // Whether the editor's overlay ever shows the state: all but
    // SamplesNotInstalled, which the product sends at every start without
    // the sample link file and the overlay only ever clears.
    static bool isShownByOverlay (int state) noexcept { return state != SamplesNotInstalled; }

    int getCurrentOverlayState() const noexcept { return currentState.load(); }
    juce::String getCurrentOverlayMessage() const;

    // Whether the editor makes its built-in overlay. Cleared for good when a
    // script takes over the overlay messages.
    bool isDefaultOverlayEnabled() const noexcept { return defaultOverlayEnabled.load(); }
    void disableDefaultOverlay() noexcept { defaultOverlayEnabled.store (false); }

    int getNumOverlayListeners() const;

protected:
    // Whether the calling thread renders audio; nothing knows audio threads
    // here, so false unless a derived class knows better.
    virtual bool isCallerOnAudioThread() const noexcept { return false; }

private:
    struct InternalAsyncUpdater : public juce::AsyncUpdater
    {
        explicit InternalAsyncUpdater (OverlayMessageBroadcaster& b) : parent (b) {}
        void handleAsyncUpdate() override { parent.deliver (false); }

        OverlayMessageBroadcaster& parent;
    };

    // The road of the audio thread: a pooled change message to itself.
    struct PooledDelivery : public PooledUIUpdater::Broadcaster,
                            public PooledUIUpdater::Listener
    {
        explicit PooledDelivery (OverlayMessageBroadcaster& b) : parent (b) {}
        void handlePooledMessage (PooledUIUpdater::Broadcaster*) override { parent.deliver (true); }

        OverlayMessageBroadcaster& parent;
    };

    // Stores the state unless a critical error is stored; false then.
    bool storeState (int newState) noexcept;

    // The state and its text, read together.
    std::pair<int, juce::String> readCurrent() const;

    // sentFromAudioThread: the pooled road, whose state was not echoed yet.
    void deliver (bool sentFromAudioThread);

    std::atomic<bool> defaultOverlayEnabled { true };
    std::atomic<int> currentState { 0 };
    juce::String currentMessage;
    mutable SpinLock messageLock;
    InternalAsyncUpdater internalUpdater;
    PooledDelivery pooledDelivery;
    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;
    const bool echoToStandardError;

    JUCE_DECLARE_NON_COPYABLE (OverlayMessageBroadcaster)
};

} // namespace vantor
