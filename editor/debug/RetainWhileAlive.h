#pragma once

// retainWhileAlive: a counted reference to the object a weak reference to
// its debuggable base points to, taken only while the object's count is
// above zero (a try-retain). JUCE's reference count has no conditional
// increment: a reference taken from a weak one with an ordinary increment,
// on a thread that holds none, revives an object whose last reference
// another thread has just dropped (its destructor runs; it is deleted
// twice). Here the count is raised by a compare-and-swap from a value above
// zero only, and the weak reference is read under the lock under which
// every DebugableObjectBase clears it as it is destroyed, so the object's
// memory is not freed while its count is read.
//
// counted must be the object's reference-counted base, found while the
// object was alive (no dynamic_cast here: the object may be in its
// destructor).
//
// Threads: any thread. The lock is a spin lock held for a few instructions
// (no allocation); the destructors of debuggable objects take it too.

#include "editor/debug/DebugableObject.h"

#include <juce_core/juce_core.h>

namespace vantor
{

juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> retainWhileAlive (const juce::WeakReference<DebugableObjectBase>& object,
                                                                               juce::ReferenceCountedObject* counted) noexcept;

} // namespace vantor
