#pragma once

// The message manager's lock as the element kinds take it before they make
// or size a component: held already on the message thread (or by a thread
// that locked it), else taken with the calling thread's exit check, so a
// thread asked to stop gives up. A thread that can never be asked (no
// juce::Thread object, such as a host's audio thread), or any thread while
// no message manager exists, does not wait at all (JUCE's lock would spin
// for ever): the lock is then not gained and the element makes nothing.
//
// Threads: any; the object lives on the stack of the thread that took it.

#include "docs/elements/MarkdownCodeComponent.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace vantor
{

class ElementComponentLock
{
public:
    ElementComponentLock()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();

        if (mm != nullptr && mm->currentThreadHasLockedMessageManager())
        {
            gained = true;
            return;
        }

        if (! MarkdownCodeComponentBase::canWaitForMessageThread())
            return;

        lock = std::make_unique<juce::MessageManagerLock> (juce::Thread::getCurrentThread());
        gained = lock->lockWasGained();
    }

    bool wasGained() const noexcept { return gained; }

private:
    std::unique_ptr<juce::MessageManagerLock> lock;
    bool gained = false;

    JUCE_DECLARE_NON_COPYABLE (ElementComponentLock)
};

} // namespace vantor
