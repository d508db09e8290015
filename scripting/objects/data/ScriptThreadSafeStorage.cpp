/*
 * Holds one script value that threads pass to each other under a read/write lock. Storing,
 * clearing and destruction end in one swap inside the write scope; slow work, such as a deep copy
 * or freeing the old value, stays outside it. Loading copies the value under the read lock, and
 * the trying form gives up at once if refused.
 */
#include "scripting/objects/data/ScriptThreadSafeStorage.h"

#include "scripting/engine/nodes/ScriptValues.h"

namespace vantor
{
namespace ScriptingObjects
{

namespace
{
using juce::var;

ScriptThreadSafeStorage& self (ApiClass* o) noexcept { return *static_cast<ScriptThreadSafeStorage*> (o); }
} // namespace

ScriptThreadSafeStorage::ScriptThreadSafeStorage (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 0)
{
    addFunction0 ("clear", [] (var& r, ApiClass* o) { self (o).clear(); r = var::undefined(); });
    addFunction1 ("store", [] (var& r, ApiClass* o, var a) { self (o).store (a); r = var::undefined(); });
    addFunction1 ("storeWithCopy", [] (var& r, ApiClass* o, var a) { self (o).storeWithCopy (a); r = var::undefined(); });
    addFunction0 ("load", [] (var& r, ApiClass* o) { r = self (o).load(); });
    addFunction1 ("tryLoad", [] (var& r, ApiClass* o, var a) { r = self (o).tryLoad (a); });
}

ScriptThreadSafeStorage::~ScriptThreadSafeStorage()
{
    write ({});
}

void ScriptThreadSafeStorage::storeWithCopy (const juce::var& dataToStore)
{
    if (dataToStore.isString())
    {
        // A juce::String copy shares its text; building from the raw characters makes a new one.
        write (juce::String (dataToStore.toString().toRawUTF8()));
        return;
    }

    // juce::var::clone follows every array and object without a bound.
    ScriptValues::checkContainerWalk (dataToStore, "The value holds itself and cannot be copied",
                                      "The value is too large or nests too deeply to be copied");
    write (dataToStore.clone());
}

void ScriptThreadSafeStorage::write (juce::var newValue)
{
    {
        const SpinReadWriteLock::ScopedWrite sl (lock);
        std::swap (data, newValue);
    }

    // newValue (the old value) is released here, outside the lock.
}

juce::var ScriptThreadSafeStorage::load() const
{
    const SpinReadWriteLock::ScopedRead sl (lock);
    return data;
}

juce::var ScriptThreadSafeStorage::tryLoad (const juce::var& returnValueIfLocked) const
{
    // Entering as a reader could not succeed inside this thread's own write scope, so the value is
    // read directly.
    if (lock.isWriteLockedByCurrentThread())
        return data;

    if (! lock.tryEnterRead())
        return returnValueIfLocked;

    // Copied before leaving: after exitRead a writer may swap the value.
    juce::var copy (data);
    lock.exitRead();
    return copy;
}

} // namespace ScriptingObjects
} // namespace vantor
