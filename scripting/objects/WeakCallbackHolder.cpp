/*
 * Runs a script function for a script object, at once on the calling thread or later as a job of
 * the script thread pool. The queued calls meet in queue, which packs a copy of the holder and the
 * arguments into a job; the job's operator() goes through callSync, which takes the script lock,
 * and on to callNow. Engine and function can vanish between these steps, so callNow looks both up
 * just before it runs the function. What is set on a holder after queueing does not reach the job,
 * which works on its own copy.
 */
#include "scripting/objects/WeakCallbackHolder.h"

#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/engine/debug/DebugInformationObjects.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/objects/UnlockedScriptThreadScope.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <atomic>
#include <optional>

namespace vantor
{

namespace
{

// Numbers the holders that queued a call (for diagnostics only).
std::atomic<juce::uint64> callCounter { 0 };

// Null for a null owner as well, because dynamic_cast passes null through; the constructor then
// leaves engine unset.
VantorJavascriptEngine* getEngineOf (ProcessorWithScriptingContent* owner)
{
    if (auto* jp = dynamic_cast<JavascriptProcessor*> (owner))
        return jp->getEngine();

    return nullptr;
}

} // namespace

//==============================================================================
WeakCallbackHolder::CallableObject::~CallableObject()
{
    // From here on the weak references to this object answer null, so a holder finds no function
    // instead of a dangling pointer.
    masterReference.clear();
}

// An object that is not reference counted cannot be wrapped in a var, so it is not run: the answer
// is ok and returnValue stays untouched, as it does without an engine.
juce::Result WeakCallbackHolder::CallableObject::call (VantorJavascriptEngine* engine, const juce::var::NativeFunctionArgs& args,
                                                       juce::var* returnValue)
{
    auto* self = dynamic_cast<juce::ReferenceCountedObject*> (this);

    if (engine == nullptr || self == nullptr)
        return juce::Result::ok();

    // The result of this call only: calls may come from several threads.
    auto result = juce::Result::ok();
    // The temporary var counts a reference to the function, so a script that drops its last other
    // reference during the call does not delete the function while it runs.
    auto value = engine->callExternalFunction (juce::var (self), args, &result);

    // Written whether or not result reports a failure, so a caller has to look at the result
    // first.
    if (returnValue != nullptr)
        *returnValue = value;

    return result;
}

// Base version for callables that capture nothing: the holder's set stays empty, and callNow then
// skips its second use of this method.
void WeakCallbackHolder::CallableObject::storeCapturedLocals (juce::NamedValueSet&, bool) {}

void WeakCallbackHolder::CallableObject::setCallOwner (DebugableObjectBase*, const juce::Identifier&) {}

//==============================================================================
WeakCallbackHolder::CallableObjectManager::~CallableObjectManager() = default;

void WeakCallbackHolder::CallableObjectManager::registerCallableObject (CallableObject* object)
{
    if (object == nullptr)
        return;

    const juce::ScopedLock sl (callableLock);

    // Registering an object twice leaves one entry. An entry that answers null cannot match, since
    // object is not null here.
    for (const auto& entry : callableObjects)
        if (entry.get() == object)
            return;

    callableObjects.add (object);
}

void WeakCallbackHolder::CallableObjectManager::deregisterCallableObject (CallableObject* object)
{
    const juce::ScopedLock sl (callableLock);

    // Runs backwards so that a removal does not shift the indexes still to be visited.
    for (int i = callableObjects.size(); --i >= 0;)
        if (callableObjects.getReference (i).get() == object)
            callableObjects.remove (i);
}

void WeakCallbackHolder::CallableObjectManager::clearCallableObjects()
{
    const juce::ScopedLock sl (callableLock);
    callableObjects.clear();
}

int WeakCallbackHolder::CallableObjectManager::getNumCallableObjects() const
{
    const juce::ScopedLock sl (callableLock);
    return callableObjects.size();
}

//==============================================================================
WeakCallbackHolder::WeakCallbackHolder (ProcessorWithScriptingContent* owner, ApiClass* parentObject,
                                        const juce::var& callback, int numExpected)
    : ScriptingObject (owner),
      numExpectedArgs (numExpected)
{
    // Takes the parent's list lock and may grow its list, so a holder with a parent is not to be
    // made on the audio thread.
    if (parentObject != nullptr)
        parentObject->addDebugChild (callback);

    if (auto* e = getEngineOf (owner))
        engine = e;

    // Any other value, such as a number or void, leaves function null: hasFunction answers false
    // and queue drops each call.
    if (auto* callable = dynamic_cast<CallableObject*> (callback.getObject()))
    {
        function = callable;
        callable->storeCapturedLocals (capturedLocals, true);

        // A literal written in the call has no other owner: keep it alive.
        if (callback.getObject()->getReferenceCount() == 1)
            anonymousFunctionRef = callback;
    }
}

// storedResult and name are not taken over. The copied anonymousFunctionRef lets a queued copy
// keep a function literal alive after the original holder is gone.
WeakCallbackHolder::WeakCallbackHolder (const WeakCallbackHolder& other)
    : ScriptingObject (other.getScriptProcessor()),
      callNumber (other.callNumber),
      highPriority (other.highPriority),
      numExpectedArgs (other.numExpectedArgs),
      storedArguments (other.storedArguments),
      anonymousFunctionRef (other.anonymousFunctionRef),
      capturedLocals (other.capturedLocals),
      function (other.function),
      fallbackThisObject (other.fallbackThisObject),
      explicitThisObject (other.explicitThisObject),
      engine (other.engine)
{
}

// Only the stored arguments are really moved; the source keeps its function, engine and this
// objects and can still be called.
WeakCallbackHolder::WeakCallbackHolder (WeakCallbackHolder&& other) noexcept
    : ScriptingObject (other.getScriptProcessor()),
      callNumber (other.callNumber),
      highPriority (other.highPriority),
      numExpectedArgs (other.numExpectedArgs),
      storedResult (other.storedResult),
      storedArguments (std::move (other.storedArguments)),
      anonymousFunctionRef (other.anonymousFunctionRef),
      capturedLocals (other.capturedLocals),
      function (other.function),
      fallbackThisObject (other.fallbackThisObject),
      explicitThisObject (other.explicitThisObject),
      engine (other.engine)
{
}

// The owner in the ScriptingObject base is not assigned: this holder keeps the one it was made
// with, so both sides should belong to the same module, as in TimerObject::setTimerCallback.
WeakCallbackHolder& WeakCallbackHolder::operator= (WeakCallbackHolder&& other) noexcept
{
    if (this == &other)
        return *this;

    storedResult = other.storedResult;
    function = other.function;
    numExpectedArgs = other.numExpectedArgs;
    highPriority = other.highPriority;
    anonymousFunctionRef = other.anonymousFunctionRef;
    engine = other.engine;
    explicitThisObject = other.explicitThisObject;
    fallbackThisObject = other.fallbackThisObject;
    capturedLocals = other.capturedLocals;
    callNumber = other.callNumber;
    // The old arguments go to other and are released with it, not here.
    storedArguments.swapWith (other.storedArguments);
    return *this;
}

WeakCallbackHolder::~WeakCallbackHolder()
{
    // clear leaves the captured locals and the explicit this object alone, because callNow also
    // uses it on a holder that lives on; here they go too.
    clear();
    capturedLocals.clear();
    explicitThisObject = juce::var();
}

//==============================================================================
bool WeakCallbackHolder::hasFunction() const noexcept
{
    return function.get() != nullptr;
}

void WeakCallbackHolder::call (const juce::var::NativeFunctionArgs& args)
{
    queue (args, false);
}

void WeakCallbackHolder::callQueued (const juce::var* args, int numArgs)
{
    queue (juce::var::NativeFunctionArgs (juce::var(), args, numArgs), true);
}

// Gives no answer to the caller: without a function, an owner or a built pool, and on the audio
// thread, the call is dropped silently.
void WeakCallbackHolder::queue (const juce::var::NativeFunctionArgs& args, bool onlyQueued)
{
    auto* owner = getScriptProcessor();

    if (function.get() == nullptr || owner == nullptr)
        return;

    auto* mc = owner->getScriptMainController();
    auto* pool = mc != nullptr ? mc->getJavascriptThreadPoolIfBuilt() : nullptr;

    if (pool == nullptr)
        return;

    // The pool drops what the audio thread hands it: nothing is made there
    // (the checks' texts and the copies would allocate).
    if (auto* guard = mc->getKillStateHandlerIfBuilt(); guard != nullptr && guard->isAudioThread())
        return;

    // Asked for the misuse texts only: the call goes on with any number and
    // kind of arguments.
    checkArgumentCount ("external call", args.numArguments, numExpectedArgs);
    checkArguments (args);

    try
    {
        // The arguments are added to the copy only, so calls do not pile up: calling one holder
        // with 1 and then with 2 queues the lists [1] and [2], not [1] and [1, 2].
        WeakCallbackHolder copy (*this);

        for (int i = 0; i < args.numArguments; ++i)
            copy.storedArguments.add (args.arguments[i]);

        // 0 means not numbered yet. The number belongs to the holder, not the call: the first
        // holder to queue gets 1 and keeps it for later calls, the next holder gets 2.
        if (callNumber == 0)
            callNumber = ++callCounter;

        // Set again because the copy was made before a first call received its number.
        copy.callNumber = callNumber;

        const auto type = highPriority ? JavascriptThreadPool::Task::HighPriorityCallback
                                       : JavascriptThreadPool::Task::LowPriorityCallback;

        // Mutable because operator() is not const: it may clear the job's own holder, which leaves
        // the one that queued it intact.
        const JavascriptThreadPool::TaskFunction job = [copy] (JavascriptProcessor& p) mutable { return copy (&p); };

        if (onlyQueued)
            pool->enqueueTask (type, dynamic_cast<JavascriptProcessor*> (owner), job);
        else
            pool->addJob (type, dynamic_cast<JavascriptProcessor*> (owner), job);
    }
    catch (const juce::String&)
    {
    }
}

void WeakCallbackHolder::callAsync (const juce::var* args, int numArgs)
{
    call (juce::var::NativeFunctionArgs (juce::var(), args, numArgs));
}

void WeakCallbackHolder::callWithValue (const juce::var& value)
{
    callAsync (&value, 1);
}

// An ok result does not prove that the function ran: callNow also answers ok when the engine is
// gone. A failure may come from the lock, before any script code, or from the function itself.
juce::Result WeakCallbackHolder::callSync (const juce::var* args, int numArgs, juce::var* returnValue)
{
    auto* owner = getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;

    // The audio thread runs script code as its MIDI callbacks do: under the
    // audio lock, never waiting for the script lock.
    const auto onAudioThread = guard != nullptr && guard->isAudioThread();
    const auto lockIt = mc != nullptr && ! onAudioThread;
    // Declared outside the branches so that a lock taken in either one is held until callNow has
    // returned.
    std::optional<LockHelpers::ScopedCheckedLock> sl;

    if (lockIt && UnlockedScriptThreadScope::isActive())
    {
        // A worker that runs script code without the lock never waits for
        // it while it is to stop: the holder may be waiting for the worker.
        for (;;)
        {
            sl.emplace (mc, LockHelpers::Type::ScriptLock, true, LockHelpers::ScopedCheckedLock::onlyTry);

            if (! sl->wasBusy())
                break;

            sl.reset();

            // Asked only after a busy try: a worker that gets the lock at once still runs the
            // call, even when it was already told to stop.
            if (juce::Thread::currentThreadShouldExit() || ScriptDeadline::passed())
                return juce::Result::fail ("The script lock could not be taken: the background task is stopping");

            juce::Thread::sleep (1);
        }
    }
    else
    {
        sl.emplace (mc, LockHelpers::Type::ScriptLock, lockIt);
    }

    if (sl->wasRefused())
        return juce::Result::fail ("The script lock could not be taken");

    // Engine, function and this-object are looked up under the lock: a
    // compilation, which holds it, deletes the old ones.
    return callNow (args, numArgs, returnValue);
}

// For callers that already hold the script lock; without it a compilation could delete the
// function between callNow's look-up and the call.
juce::Result WeakCallbackHolder::callSyncWithoutLock (const juce::var* args, int numArgs, juce::var* returnValue)
{
    return callNow (args, numArgs, returnValue);
}

juce::Result WeakCallbackHolder::callNow (const juce::var* args, int numArgs, juce::var* returnValue)
{
    auto* e = engine.get();

    if (e == nullptr || e->getRootObject() == nullptr)
    {
        // Final for this holder: later calls find no function. It also empties storedArguments,
        // into which args points when operator() made the call, so args must not be read
        // afterwards.
        clear();
        return juce::Result::ok();
    }

    auto* callable = function.get();

    if (callable == nullptr)
        return storedResult;

    // The local var holds a strong reference, so the this object outlives the call even if the
    // script lets go of it meanwhile.
    const auto thisObject = getThisObject();

    if (! capturedLocals.isEmpty())
        callable->storeCapturedLocals (capturedLocals, false);

    const juce::var::NativeFunctionArgs callArgs (thisObject, args, numArgs);
    return callable->call (e, callArgs, returnValue);
}

juce::Result WeakCallbackHolder::operator() (JavascriptProcessor*)
{
    // Held for the whole job, taken only while the object's count is above
    // zero (the job's thread holds none).
    const auto keepAlive = fallbackThisObject != nullptr ? fallbackThisObject->retain() : nullptr;

    // A this object that is already gone does not stop the job: the function then runs with a void
    // this. A caller that wants silence instead checks first, as the timer's job does.
    return callSync (storedArguments.getRawDataPointer(), storedArguments.size(), nullptr);
}

// The strong reference goes last: releasing it may delete the function, which function no longer
// refers to by then.
void WeakCallbackHolder::clear()
{
    engine = nullptr;
    function = nullptr;
    fallbackThisObject = nullptr;
    storedArguments.clear();
    anonymousFunctionRef = juce::var();
}

//==============================================================================
void WeakCallbackHolder::setSourceName (DebugableObjectBase* owner, const juce::Identifier& callbackId)
{
    auto* callable = function.get();

    if (callable == nullptr || owner == nullptr)
        return;

    // For a timer this gives "Timer.onTimerCallback". Without a function nothing is recorded, so
    // the call belongs after the holder has received one.
    name = owner->getDisplayName() + "." + callbackId.toString();
    callable->setCallOwner (owner, callbackId);
}

// Never null: a missing function, or one without a debug face, gives a plain constant entry as
// placeholder.
DebugInformationBase::Ptr WeakCallbackHolder::createDebugObject (const juce::String& entryName) const
{
    if (auto* d = dynamic_cast<DebugableObjectBase*> (function.get()))
        return new ObjectDebugInformationWithCustomName (d, DebugInformation::Callback, "%PARENT%." + entryName);

    return new DebugInformation (DebugInformation::Constant);
}

bool WeakCallbackHolder::matches (const juce::var& value) const
{
    auto* callable = dynamic_cast<CallableObject*> (value.getObject());
    // Compares identity, not content. The null test keeps a value that is no function from
    // matching an empty holder.
    return callable != nullptr && callable == function.get();
}

void WeakCallbackHolder::setThisObject (const juce::var& thisObject)
{
    // A strong reference: an object that owns this holder would keep itself alive through it and
    // belongs in setThisObjectRefCounted instead.
    explicitThisObject = thisObject;
}

void WeakCallbackHolder::setThisObjectRefCounted (juce::ReferenceCountedObject* object)
{
    // An object that is no DebugableObjectBase has no liveness block and leaves the fallback
    // empty, as null does.
    auto* debuggable = dynamic_cast<DebugableObjectBase*> (object);
    fallbackThisObject = debuggable != nullptr ? debuggable->getLivenessBlock (*object) : nullptr;
}

juce::var WeakCallbackHolder::getThisObject() const
{
    // The explicit object wins over the fallback; an explicit value that is no object, such as 5,
    // is ignored.
    if (explicitThisObject.isObject())
        return explicitThisObject;

    if (fallbackThisObject != nullptr)
        if (const auto object = fallbackThisObject->retain())
            return juce::var (object.get());

    return {};
}

// Makes the holder keep its function alive. Repeated calls still hold a single reference, and a
// function that refuses strong references stays weakly held.
void WeakCallbackHolder::incRefCount()
{
    auto* callable = function.get();

    if (callable == nullptr || ! callable->allowsStrongReference())
        return;

    if (auto* object = dynamic_cast<juce::ReferenceCountedObject*> (callable))
        anonymousFunctionRef = juce::var (object);
}

} // namespace vantor
