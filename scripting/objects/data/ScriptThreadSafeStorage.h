#pragma once

// ScriptingObjects::ScriptThreadSafeStorage: the script object
// "ThreadSafeStorage", one script value that the script thread, the message
// thread and the audio thread (MIDI callbacks) hand to each other. Writers
// replace the whole value inside the write scope of a SpinReadWriteLock;
// readers copy it as registered readers, so several read at once.
//
// Methods, in this order: clear () writes the empty value; store (value)
// writes the value as passed (an array or object stays shared with the
// script); storeWithCopy (value) writes a deep copy (a text as a new text;
// a value that holds itself, or nests too deeply to copy, raises a script
// error and stores nothing); load () copies the value, spinning while a
// writer is inside; tryLoad (returnValueIfLocked) copies it when the lock
// is free at this moment, else answers its argument. A thread that is inside
// the write scope reads without locking.
//
// Writes prepare the new value before the lock and release the old one
// after it, so the locked part only swaps one value; reads only copy one
// (a copy of an array, object or text takes a reference, no allocation).
//
// Threads: every method from any thread. load and the writes spin (never
// sleep); tryLoad never waits.

#include "scripting/objects/ScriptingBaseObjects.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

namespace vantor
{
namespace ScriptingObjects
{

class ScriptThreadSafeStorage : public ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptThreadSafeStorage>;

    explicit ScriptThreadSafeStorage (ProcessorWithScriptingContent* owner);
    ~ScriptThreadSafeStorage() override;

    juce::Identifier getObjectName() const override { return "ThreadSafeStorage"; }

    void clear() { write ({}); }
    void store (const juce::var& dataToStore) { write (dataToStore); }

    // Throws the script error text when the value cannot be copied.
    void storeWithCopy (const juce::var& dataToStore);

    juce::var load() const;
    juce::var tryLoad (const juce::var& returnValueIfLocked) const;

    // For tests: the lock, to hold a write scope open from another thread.
    SpinReadWriteLock& getLock() noexcept { return lock; }

private:
    void write (juce::var newValue);

    mutable SpinReadWriteLock lock;
    juce::var data;

    JUCE_DECLARE_NON_COPYABLE (ScriptThreadSafeStorage)
};

} // namespace ScriptingObjects
} // namespace vantor
