#pragma once

// MessageThreadCall<Owner>: what a container leaves for the message thread
// when a change reaches it on a thread that processes the network (where
// it may neither wait for the network's locks nor allocate): trigger() only
// sets a flag; the next 30 ms tick of the updater calls the owner's handler
// on the message thread while the owner lives. The owner holds it by a
// counted pointer and lets go of it with detachOnMessageThread first thing
// in its most derived destructor (a base's destructor would run after the
// derived members are gone): the handler is never called after that, and the
// updater (whose timer belongs to the message thread) is released there.
//
// Threads: trigger from any thread; construction where the owner is built;
// the handler on the message thread.

#include "ui/infrastructure/lockfree/LockfreeAsyncUpdater.h"

#include <juce_events/juce_events.h>

namespace nodalis
{

template <typename Owner>
class MessageThreadCall : public juce::ReferenceCountedObject,
                          public vantor::LockfreeAsyncUpdater
{
public:
    using Handler = void (Owner::*)();

    MessageThreadCall (Owner& o, Handler h) : owner (&o), handler (h) {}

    void trigger() noexcept { triggerAsyncUpdate(); }

    void handleAsyncUpdate() override
    {
        const juce::ScopedLock sl (lock);

        if (owner != nullptr)
            (owner->*handler)();
    }

    // No handler call after this returns (one in progress is waited for).
    void detach()
    {
        const juce::ScopedLock sl (lock);
        owner = nullptr;
    }

private:
    juce::CriticalSection lock;
    Owner* owner;
    const Handler handler;
};

// Detaches the call and, off the message thread, hands the last reference
// to the message thread.
template <typename CallType>
void detachOnMessageThread (juce::ReferenceCountedObjectPtr<CallType>& call)
{
    if (call == nullptr)
        return;

    call->detach();

    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
    {
        juce::MessageManager::callAsync ([c = call] {});
        call = nullptr;
    }
}

} // namespace nodalis
