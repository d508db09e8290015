#pragma once

// LivenessBlock: a small counted block that a reference-counted object owns
// and that outlives it, for threads that hold no reference to the object but
// want one while it lives (a callback holder's fallback this-object, called
// from a job, a worker, the message or the audio thread). It points to the
// object until the object's destructor clears it, and counts the threads
// inside retain.
//
// retain: the thread counts itself in, reads the pointer and the object's
// reference count, and only while the count is above zero raises it. JUCE's
// count has no conditional increment, so the raised count is kept only when
// it proves that a holder other than the threads inside retain existed
// (count above the number of those threads): then the object is alive and
// not being deleted. Otherwise nothing is returned and the increment is
// undone without deleting: the count may have reached zero just before the
// increment, with a destructor on its way, and both would run. So an object
// is never revived or deleted twice for retain; the price is that an object
// whose other holders all let go while a thread is inside retain (a window
// of a few instructions) is not deleted at all. A compare-and-swap on
// JUCE's count would avoid both; the count is private.
//
// objectGone (the owner's destructor): clears the pointer, then waits until
// the threads inside retain have left (a few instructions each: no lock, no
// call is made inside), so none reads the object's memory after it is
// freed. The audio thread never waits in retain; it waits in objectGone
// only when it deletes such an object itself, for as long as another
// thread takes to finish those instructions.
//
// Threads: any.

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace vantor
{

class LivenessBlock : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LivenessBlock>;

    explicit LivenessBlock (juce::ReferenceCountedObject* o) noexcept : object (o) {}

    // A counted reference to the object while it lives and another holder
    // keeps it (see above), else null.
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> retain() const noexcept;

    // Whether the object's destructor has begun to clear it.
    bool isGone() const noexcept { return object.load() == nullptr; }

    // The owner's destructor.
    void objectGone() noexcept;

private:
    std::atomic<juce::ReferenceCountedObject*> object;
    mutable std::atomic<uint32_t> entered { 0 }, left { 0 };

    JUCE_DECLARE_NON_COPYABLE (LivenessBlock)
};

} // namespace vantor
