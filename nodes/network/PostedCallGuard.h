#pragma once

// PostedCallGuard: the part of an object deleted on any thread that a call
// posted to the message thread holds (a reference-counted part outlives the
// object). The call does its work under `lock` only while `alive` holds;
// the object's destructor, on whichever thread, clears `alive` under the
// lock before anything of the object goes, so that it waits for a call that
// runs at that moment and every later call does nothing.
//
// Threads: any; the lock is held for the posted work only.

#include <juce_core/juce_core.h>

namespace nodalis
{

struct PostedCallGuard : public juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<PostedCallGuard>;

    // Called by the owner's destructor first.
    void clear()
    {
        const juce::ScopedLock sl (lock);
        alive = false;
    }

    juce::CriticalSection lock;
    bool alive = true;
};

} // namespace nodalis
