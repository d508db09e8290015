#pragma once

// GuardedCallback: the script callback of an object whose script replaces it
// on the script's thread while engine events call it from the message
// thread (the error, MIDI automation and macro handlers). The holder is
// swapped in and copied under a small spin lock that no call runs under.
//
// set makes the holder of a function (kept alive, named after the object
// with the callback id, the object as its this) and answers a copy for a
// call at once; a value that is no function changes nothing and answers
// nothing. copy answers a copy to call, or nothing while there is no live
// function.
//
// Threads: set from the script's thread, copy from any thread but an audio
// thread (the copy allocates).

#include "scripting/objects/ScriptingBaseObjects.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "ui/infrastructure/lockfree/SpinLock.h"

#include <memory>

namespace vantor
{
namespace ScriptingObjects
{

class GuardedCallback
{
public:
    GuardedCallback (ConstScriptingObject& owner, int numExpectedArgs);

    std::unique_ptr<WeakCallbackHolder> set (const juce::var& function, const juce::Identifier& callbackId, bool highPriority);

    std::unique_ptr<WeakCallbackHolder> copy();

private:
    ConstScriptingObject& owner;
    const int numExpectedArgs;
    WeakCallbackHolder holder;
    SpinLock lock;

    JUCE_DECLARE_NON_COPYABLE (GuardedCallback)
};

} // namespace ScriptingObjects
} // namespace vantor
