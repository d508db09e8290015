/*
 * Keeps one state-and-text pair and carries it to weakly held listeners through an async updater.
 * sendOverlayMessage writes the pair and triggers the updater, whose callback runs deliver on the
 * message thread. messageLock covers the pair and listenerLock the list; deliver takes messageLock
 * inside listenerLock, so code holding messageLock must not wait for listenerLock.
 */
#include "frontend/OverlayMessageBroadcaster.h"
#include "ui/infrastructure/WeakListenerList.h"

namespace vantor
{

OverlayMessageBroadcaster::OverlayMessageBroadcaster()
    : internalUpdater (*this)
{
}

OverlayMessageBroadcaster::~OverlayMessageBroadcaster()
{
    // JUCE expects no update to be pending when an AsyncUpdater is destroyed.
    internalUpdater.cancelPendingUpdate();
}

void OverlayMessageBroadcaster::sendOverlayMessage (int newState, const juce::String& newMessage)
{
    juce::String previous;

    {
        const juce::SpinLock::ScopedLockType sl (messageLock);

        // The first critical error stays for the rest of the controller's life.
        if (currentState.load() == CriticalCustomErrorMessage)
            return;

        // Moved out so that the old text's storage, if this was its last reference, is freed after
        // the spin lock is released.
        previous = std::move (currentMessage);
        currentMessage = newMessage;
        currentState.store (newState);
    }

    internalUpdater.triggerAsyncUpdate();
}

juce::String OverlayMessageBroadcaster::getCurrentOverlayMessage() const
{
    const juce::SpinLock::ScopedLockType sl (messageLock);
    return currentMessage;
}

void OverlayMessageBroadcaster::addOverlayListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    addWeakListenerOnce (listeners, l);
}

void OverlayMessageBroadcaster::removeOverlayListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    removeWeakListener (listeners, l);
}

int OverlayMessageBroadcaster::getNumOverlayListeners() const
{
    const juce::ScopedLock sl (listenerLock);
    return listeners.size();
}

void OverlayMessageBroadcaster::deliver()
{
    // Held for the whole delivery; a listener may add or remove listeners
    // from its callback (the lock is re-entrant and the size is read again
    // on every pass).
    const juce::ScopedLock sl (listenerLock);

    callWeakListeners (listeners, [this] (Listener& l)
    {
        int state;
        juce::String message;

        {
            // The pair is read afresh for each listener, so a message sent from one callback can
            // already reach the listeners after it. The lock ends before the callback because
            // SpinLock is not re-entrant and the callback may call sendOverlayMessage.
            const juce::SpinLock::ScopedLockType ml (messageLock);
            state = currentState.load();
            message = currentMessage;
        }

        l.overlayMessageSent (state, message);
    });
}

juce::String OverlayMessageBroadcaster::getDefaultTextForState (int state)
{
    switch (state)
    {
        case AppDataDirectoryNotFound:
            return "The application directory is not found. (The installation seems to be broken. Please reinstall this software.)";
        case SamplesNotInstalled:
            return "This should never show :)";
        case SamplesNotFound:
            return "The sample directory could not be located. \nClick below to choose the sample folder.";
        case IllegalBufferSize:
            return "The audio buffer size should be a multiple of " + juce::String (8) + ". Please adjust your audio settings";
        default:
            return {};
    }
}

} // namespace vantor
