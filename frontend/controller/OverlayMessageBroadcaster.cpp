#include "frontend/controller/OverlayMessageBroadcaster.h"
#include "frontend/controller/StandardErrorEcho.h"
#include "ui/infrastructure/messaging/WeakListenerList.h"

namespace vantor
{

OverlayMessageBroadcaster::OverlayMessageBroadcaster()
    : internalUpdater (*this),
      pooledDelivery (*this),
      echoToStandardError (StandardErrorEcho::isRequested())
{
    pooledDelivery.addPooledChangeListener (&pooledDelivery);
    getDefaultTextForState (AppDataDirectoryNotFound);
}

OverlayMessageBroadcaster::~OverlayMessageBroadcaster()
{
    internalUpdater.cancelPendingUpdate();
}

void OverlayMessageBroadcaster::enablePooledDelivery (PooledUIUpdater* updater)
{
    pooledDelivery.setHandler (updater);
}

bool OverlayMessageBroadcaster::storeState (int newState) noexcept
{
    // The first critical error stays for the rest of the controller's life.
    auto state = currentState.load();

    do
    {
        if (state == CriticalCustomErrorMessage)
            return false;
    }
    while (! currentState.compare_exchange_weak (state, newState));

    return true;
}

void OverlayMessageBroadcaster::sendOverlayMessage (int newState, const juce::String& newMessage)
{
    if (isCallerOnAudioThread())
    {
        if (storeState (newState))
            pooledDelivery.sendPooledChangeMessage();

        return;
    }

    juce::String previous;

    {
        const SpinLock::ScopedLockType sl (messageLock);

        if (! storeState (newState))
            return;

        previous = std::move (currentMessage);
        currentMessage = newMessage;
    }

    if (echoToStandardError && isShownByOverlay (newState))
        StandardErrorEcho::write ("overlay", newMessage.isNotEmpty() ? newMessage : getDefaultTextForState (newState));

    internalUpdater.triggerAsyncUpdate();
}

juce::String OverlayMessageBroadcaster::getCurrentOverlayMessage() const
{
    const SpinLock::ScopedLockType sl (messageLock);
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

std::pair<int, juce::String> OverlayMessageBroadcaster::readCurrent() const
{
    const SpinLock::ScopedLockType ml (messageLock);
    return { currentState.load(), currentMessage };
}

void OverlayMessageBroadcaster::deliver (bool sentFromAudioThread)
{
    // Held for the whole delivery; a listener may add or remove listeners
    // from its callback (the lock is re-entrant and the size is read again
    // on every pass).
    const juce::ScopedLock sl (listenerLock);

    if (sentFromAudioThread && echoToStandardError)
    {
        const auto [state, message] = readCurrent();

        if (isShownByOverlay (state))
            StandardErrorEcho::write ("overlay", message.isNotEmpty() ? message : getDefaultTextForState (state));
    }

    callWeakListeners (listeners, [this] (Listener& l)
    {
        const auto [state, message] = readCurrent();
        l.overlayMessageSent (state, message);
    });
}

juce::String OverlayMessageBroadcaster::getDefaultTextForState (int state)
{
    // Built once (the constructor asks first), so that a script reading the
    // text on an audio thread copies a shared text and allocates nothing.
    static const juce::String appData ("The application directory is not found. (The installation seems to be broken. Please reinstall this software.)");
    static const juce::String notInstalled ("This should never show :)");
    static const juce::String notFound ("The sample directory could not be located. \nClick below to choose the sample folder.");
    static const juce::String bufferSize ("The audio buffer size should be a multiple of " + juce::String (8) + ". Please adjust your audio settings");

    switch (state)
    {
        case AppDataDirectoryNotFound: return appData;
        case SamplesNotInstalled: return notInstalled;
        case SamplesNotFound: return notFound;
        case IllegalBufferSize: return bufferSize;
        default: return {};
    }
}

} // namespace vantor
