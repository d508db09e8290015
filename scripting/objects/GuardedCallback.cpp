/*
 * Keeps one script callback that set() replaces and copy() hands out, both under a spin lock, so
 * callers work with their own copy outside it.
 */
#include "scripting/objects/GuardedCallback.h"

namespace vantor
{
namespace ScriptingObjects
{

GuardedCallback::GuardedCallback (ConstScriptingObject& o, int numArgs)
    : owner (o),
      numExpectedArgs (numArgs),
      holder (o.getScriptProcessor(), &o, {}, numArgs)
{
}

std::unique_ptr<WeakCallbackHolder> GuardedCallback::set (const juce::var& function, const juce::Identifier& callbackId, bool highPriority)
{
    WeakCallbackHolder replacement (owner.getScriptProcessor(), &owner, function, numExpectedArgs);

    // A value that yields no function leaves the previous callback in place and returns null.
    if (! replacement.hasFunction())
        return {};

    replacement.incRefCount();
    replacement.setSourceName (&owner, callbackId);
    replacement.setThisObjectRefCounted (&owner);
    replacement.setHighPriority (highPriority);

    // Copied before the swap, because afterwards replacement contains the old callback.
    auto now = std::make_unique<WeakCallbackHolder> (replacement);

    {
        // The replaced holder is released after the lock.
        const SpinLock::ScopedLockType sl (lock);
        std::swap (holder, replacement);
    }

    return now;
}

std::unique_ptr<WeakCallbackHolder> GuardedCallback::copy()
{
    const SpinLock::ScopedLockType sl (lock);

    // Null until set() has succeeded once.
    if (! holder.hasFunction())
        return {};

    return std::make_unique<WeakCallbackHolder> (holder);
}

} // namespace ScriptingObjects
} // namespace vantor
