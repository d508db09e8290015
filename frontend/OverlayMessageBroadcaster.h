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
// Threads: sendOverlayMessage from any thread (it takes only a short spin
// lock around the text); listener registration on any thread except the audio
// thread; overlayMessageSent is called on the message thread.

#include <juce_events/juce_events.h>

#include <atomic>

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
    // stored before (then nothing happens).
    void sendOverlayMessage (int newState, const juce::String& newMessage);

    // Adds the listener once (a second add changes nothing).
    void addOverlayListener (Listener* l);

    // Removes every entry of the listener.
    void removeOverlayListener (Listener* l);

    // The fixed text of states 0, 9, 10 and 11; empty for every other number.
    static juce::String getDefaultTextForState (int state);

    int getCurrentOverlayState() const noexcept { return currentState.load(); }
    juce::String getCurrentOverlayMessage() const;

    // Whether the editor makes its built-in overlay. Cleared for good when a
    // script takes over the overlay messages.
    bool isDefaultOverlayEnabled() const noexcept { return defaultOverlayEnabled.load(); }
    void disableDefaultOverlay() noexcept { defaultOverlayEnabled.store (false); }

    int getNumOverlayListeners() const;

private:
    struct InternalAsyncUpdater : public juce::AsyncUpdater
    {
        explicit InternalAsyncUpdater (OverlayMessageBroadcaster& b) : parent (b) {}
        void handleAsyncUpdate() override { parent.deliver(); }

        OverlayMessageBroadcaster& parent;
    };

    void deliver();

    std::atomic<bool> defaultOverlayEnabled { true };
    std::atomic<int> currentState { 0 };
    juce::String currentMessage;
    mutable juce::SpinLock messageLock;
    InternalAsyncUpdater internalUpdater;
    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;

    JUCE_DECLARE_NON_COPYABLE (OverlayMessageBroadcaster)
};

} // namespace vantor
