#pragma once

// LivenessBlock: a small counted block that a reference-counted object owns
// and that outlives it, for threads that hold no reference to the object but
// want one while it lives (a callback holder's fallback this-object, called
// from a job, a worker, the message or the audio thread). It points to the
// object until the object's destructor clears it, and counts the threads
// inside retain.
//
// retain: the thread counts itself in, reads the pointer and raises the
// object's reference count only from a value above zero (a compare-and-swap
// on the count that juce::var and ReferenceCountedObjectPtr use, which JUCE
// offers no conditional increment for). So a reader either gets a counted
// reference to a live object or learns that the object is going: never one
// whose destructor is on its way (no revival, no second deletion), and a
// last release that lands inside a retain still deletes the object, at the
// release or at the reader's own (no object left undeleted).
//
// objectGone (the owner's destructor): clears the pointer, then waits until
// the threads inside retain have left (a few instructions each: no lock, no
// call is made inside; with the count at zero their compare-and-swap fails
// at once), so none reads the object's memory after it is freed. retain
// never waits; objectGone waits only on the thread that deletes the object,
// for as long as another thread takes to finish those instructions.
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

    // A counted reference to the object while its count is above zero (see
    // above), else null.
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> retain() const noexcept;

    // Raises the count from a value above zero, else leaves it and returns
    // false. o's memory must stay allocated meanwhile (the block's readers
    // are counted for that).
    static bool raiseUnlessZero (juce::ReferenceCountedObject& o) noexcept;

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
