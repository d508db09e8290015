#pragma once

// WeakCallbackHolder::CallableObject: the interface of script values that
// can be called back from outside the interpreter: the script function
// objects and the inline functions of a namespace. A value counts as a
// callback when its object implements it. Holders refer to callables weakly
// (the destructor clears the weak-reference master), so a recompiled script
// never leaves a dangling callback behind.
//
// What a callable tells about itself:
//   isRealtimeSafe         whether a call allocates nothing (inline
//                          functions) and may therefore come from the audio
//                          thread; objects that call back on the audio
//                          thread refuse callables that answer false
//   allowsStrongReference  whether a holder may keep the callable alive
//   storeCapturedLocals    hands the values a function captured to a holder
//                          and back (nothing for callables without captures)
//   setCallOwner           who calls it under which name (no effect here)
//   getComment, getCallableName  the documentation comment and the name
//
// WeakCallbackHolder: how engine objects that call back into a script
// (timers, broadcasters, panels, data listeners, ...) keep the script
// function they were given. The function, the script engine and the owning
// module are referred to weakly, so recompiling or deleting a script never
// leaves a dangling callback: a holder whose function or engine is gone does
// nothing when called. A function literal written directly in the call (the
// holder gets the only reference) is kept alive by the holder.
//
//   empty  no function (made from anything that is not a callable, or
//          cleared): every call does nothing
//   live   function and engine exist
//   stale  the function or the engine was deleted (a recompilation deletes
//          both): call queues nothing once the function is gone; callSync
//          empties the holder when the engine is gone and answers the stored
//          result when only the function is
//
// call queues a job of the script thread pool (high priority when the holder
// is marked so, else low priority; the pool decides by the calling thread
// whether it runs at once, later on the script thread or not at all: the
// audio thread's are dropped, without a heap call). The job owns a copy of
// the holder, with the
// call's arguments appended to the stored ones. callSync runs the function
// on the calling thread: off the audio thread under the script lock (taken
// unless the thread holds it already); on the audio thread without it, as
// the MIDI callbacks run there. The this-object of a call is the explicit
// one when it holds an object, else the fallback object while it lives,
// else void.
//
// WeakCallbackHolder::CallableObjectManager: a base of every script module.
// Callable objects that a script made (broadcasters) register with their
// module; every compilation empties the list and sends true through the
// manager's broadcaster, so whoever follows the module's callables learns
// that the old ones are gone.
//
// Threads: call from any thread (no lock; it copies the holder) for a holder
// that keeps its function (incRefCount; every caller off the script thread
// does so): call tests the function's weak reference, which the function's
// deletion clears on the script thread, and a kept function is not deleted
// while a copy of the holder lives. A holder that refers to its function
// only weakly is called on the script thread. callSync on
// the thread that should run the function; the setters on the thread that
// owns the holder. The manager's list is changed by the thread that compiles
// or runs the module's script under the manager's own lock; its broadcaster
// delivers on the message thread.

#include "editor/debug/DebugableObject.h"
#include "editor/debug/DebugInformation.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "ui/infrastructure/messaging/LambdaBroadcaster.h"

namespace vantor
{

class ApiClass;
class JavascriptProcessor;
class VantorJavascriptEngine;

class WeakCallbackHolder : public ScriptingObject
{
public:
    class CallableObject;
    class CallableObjectManager;

    // owner and parentObject may be null. A callback value whose object is a
    // callable becomes the holder's function; anything else leaves it empty.
    WeakCallbackHolder (ProcessorWithScriptingContent* owner, ApiClass* parentObject, const juce::var& callback,
                        int numExpectedArgs);

    // Copies take the owner (while it lives), the priority, the expected
    // count, the stored arguments, the kept function, the captured values,
    // the references and the explicit this-object; not the name, and the
    // stored result is success. A move also takes the stored result.
    WeakCallbackHolder (const WeakCallbackHolder& other);
    WeakCallbackHolder (WeakCallbackHolder&& other) noexcept;

    // Takes everything but the owner and the name; the stored arguments are
    // swapped with the source's.
    WeakCallbackHolder& operator= (WeakCallbackHolder&& other) noexcept;

    ~WeakCallbackHolder() override;

    //==========================================================================
    // Queues one call with the args (after the stored arguments) as a task
    // of the owner's script thread pool; nothing when the function or the
    // owner is gone.
    void call (const juce::var::NativeFunctionArgs& args);

    // call with a void this-object.
    void callAsync (const juce::var* args, int numArgs);

    // call with the value as the only argument.
    void callWithValue (const juce::var& value);

    // call, only ever queued for the script thread (never run at once on the
    // calling thread, so it takes no script lock): for a caller that holds a
    // lock of its own that a thread holding the script lock may wait for.
    // Not on the audio thread (nothing is queued there).
    void callQueued (const juce::var* args, int numArgs);

    // Runs the function now with the holder's this-object (see above); the
    // function's result, success when the holder is empty or its engine is
    // gone (the holder is cleared then), the stored result when only the
    // function is gone. A script lock refused by the lock order fails the
    // call without running it.
    juce::Result callSync (const juce::var* args, int numArgs, juce::var* returnValue = nullptr);

    // callSync without taking the script lock, for a caller that holds it
    // in slices (or on loan, ScriptLockSlices) and keeps the engine alive
    // by other means while the call runs: the background task's worker,
    // whose engine waits for its run (abortExecution) before it goes.
    juce::Result callSyncWithoutLock (const juce::var* args, int numArgs, juce::var* returnValue = nullptr);

    // The body of a queued job: callSync with the stored arguments, holding
    // the fallback this-object alive meanwhile (while it lives).
    juce::Result operator() (JavascriptProcessor* processor);

    // Lets go of engine, function, fallback object, stored arguments and the
    // kept function: every later call does nothing.
    void clear();

    //==========================================================================
    // Names the holder after the owner and the callback id (for the
    // debugger); nothing while the function is gone.
    void setSourceName (DebugableObjectBase* owner, const juce::Identifier& callbackId);

    // The debugger's entry for the function ("%PARENT%." + name, a callback
    // entry), or an empty constant entry when the function is gone.
    DebugInformationBase::Ptr createDebugObject (const juce::String& name) const;

    // Whether the value's object is the holder's function.
    bool matches (const juce::var& value) const;

    void setThisObject (const juce::var& thisObject);
    void setThisObjectRefCounted (juce::ReferenceCountedObject* object);
    juce::var getThisObject() const;

    // Keeps the function alive from now on (when it still exists and allows
    // it), releasing what was kept before.
    void incRefCount();

    void setHighPriority (bool shouldBeHighPriority) noexcept { highPriority = shouldBeHighPriority; }
    bool isHighPriority() const noexcept { return highPriority; }

    // The arguments every queued call passes before its own.
    void setStoredArguments (const juce::Array<juce::var>& arguments) { storedArguments = arguments; }
    const juce::Array<juce::var>& getStoredArguments() const noexcept { return storedArguments; }

    int getNumExpectedArgs() const noexcept { return numExpectedArgs; }

    // Whether the function still exists.
    bool hasFunction() const noexcept;

    // Whether the script engine the function belongs to still exists.
    bool hasEngine() const noexcept { return engine.get() != nullptr; }

private:
    juce::Result callNow (const juce::var* args, int numArgs, juce::var* returnValue);
    void queue (const juce::var::NativeFunctionArgs& args, bool onlyQueued);

    juce::Identifier name;
    juce::uint64 callNumber = 0;
    bool highPriority = false;
    int numExpectedArgs = 0;
    juce::Result storedResult = juce::Result::ok();
    juce::Array<juce::var> storedArguments;
    juce::var anonymousFunctionRef;
    juce::NamedValueSet capturedLocals;
    juce::WeakReference<CallableObject> function;
    // The fallback this-object's liveness block (LivenessBlock.h): a call
    // takes a counted reference only while the object's count is above
    // zero, never reviving one another thread is deleting, never keeping
    // one from being deleted, and never waiting.
    LivenessBlock::Ptr fallbackThisObject;
    juce::var explicitThisObject;
    juce::WeakReference<VantorJavascriptEngine> engine;
};

class WeakCallbackHolder::CallableObject
{
public:
    virtual ~CallableObject();

    // Runs the callable through the engine's external-call entry (errors
    // come back as a failed result with the script's located text); the
    // return value goes to returnValue when one is given.
    virtual juce::Result call (VantorJavascriptEngine* engine, const juce::var::NativeFunctionArgs& args,
                               juce::var* returnValue);

    virtual bool isRealtimeSafe() const = 0;
    virtual bool allowsStrongReference() const { return true; }

    // With swap set the given set becomes a copy of the callable's captured
    // values; otherwise every pair of the set is written into them.
    virtual void storeCapturedLocals (juce::NamedValueSet& capturedLocals, bool swap);

    virtual void setCallOwner (DebugableObjectBase* owner, const juce::Identifier& callbackId);

    virtual juce::String getComment() const { return {}; }
    virtual juce::Identifier getCallableName() const = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CallableObject)
};

class WeakCallbackHolder::CallableObjectManager
{
public:
    virtual ~CallableObjectManager();

    // Adds the object unless an entry refers to it already.
    void registerCallableObject (CallableObject* object);

    // Removes every entry that refers to the object.
    void deregisterCallableObject (CallableObject* object);

    // Empties the list (entries whose object is gone count as well).
    void clearCallableObjects();

    int getNumCallableObjects() const;

    // Carries true after every compilation emptied the list.
    LambdaBroadcaster<bool>& getCallableObjectBroadcaster() noexcept { return callableObjectBroadcaster; }

private:
    juce::CriticalSection callableLock;
    juce::Array<juce::WeakReference<CallableObject>> callableObjects;
    LambdaBroadcaster<bool> callableObjectBroadcaster;
};

} // namespace vantor
