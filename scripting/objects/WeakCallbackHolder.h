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
// The holder itself (keeping a callable with its engine, calling it on the
// calling thread or as a job of the script thread pool) arrives with the
// script engine object, which runs the calls.
//
// WeakCallbackHolder::CallableObjectManager: a base of every script module.
// Callable objects that a script made (broadcasters) register with their
// module; every compilation empties the list and sends true through the
// manager's broadcaster, so whoever follows the module's callables learns
// that the old ones are gone.
//
// Threads: the queries take no lock and may come from any thread; the
// captured values belong to the thread that runs the script. The manager's
// list is changed by the thread that compiles or runs the module's script
// (the script thread, or the message thread where a compilation runs at
// once) under its own lock; the broadcaster delivers on the message thread.

#include "editor/debug/DebugableObject.h"
#include "ui/infrastructure/LambdaBroadcaster.h"

namespace vantor
{

class WeakCallbackHolder
{
public:
    class CallableObject;
    class CallableObjectManager;
};

class WeakCallbackHolder::CallableObject
{
public:
    virtual ~CallableObject();

    virtual bool isRealtimeSafe() const = 0;
    virtual bool allowsStrongReference() const { return true; }

    // With swap set the callable exchanges its captured values with the
    // given set; otherwise every pair of the set is written into them.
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
