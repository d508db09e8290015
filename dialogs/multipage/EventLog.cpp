#include "dialogs/multipage/EventLog.h"

namespace vantor::multipage
{

EventLog::EventLog (size_t capacity)
    : queue (capacity)
{
    // Listeners may change the list from their callbacks.
    broadcaster.setCopyBeforeSending (true);
}

EventLog::~EventLog()
{
    cancelPendingUpdate();
}

void EventLog::log (MessageType type, const juce::String& text)
{
    {
        // A dropped message too is the last one a new listener receives.
        const juce::SpinLock::ScopedLockType sl (lastLock);
        last = { type, text };
    }

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    const bool onMessageThread = mm != nullptr && mm->isThisTheMessageThread();

    if (! queue.push ({ type, text }))
    {
        // The message thread empties a full queue first (outside a delivery)
        // and keeps its own message; elsewhere the message is dropped.
        if (! onMessageThread || delivering)
            return;

        deliverPending();

        if (! queue.push ({ type, text }))
            return;
    }

    if (onMessageThread)
        deliverPending();
    else
        triggerAsyncUpdate();
}

EventLog::Message EventLog::getLast() const
{
    const juce::SpinLock::ScopedLockType sl (lastLock);
    return last;
}

void EventLog::deliverPending()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A listener that logs lands here again: the outer loop delivers its
    // message after the current one has reached everyone.
    if (delivering)
        return;

    delivering = true;
    const juce::ScopedValueSetter<bool> reset (delivering, true, false);

    Message m;

    while (queue.pop (m))
        broadcaster.sendMessage (juce::sendNotificationSync, m.type, m.text);
}

} // namespace vantor::multipage
