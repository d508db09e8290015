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
// Threads: the queries take no lock and may come from any thread; the
// captured values belong to the thread that runs the script.

#include "editor/debug/DebugableObject.h"

namespace vantor
{

class WeakCallbackHolder
{
public:
    class CallableObject;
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

} // namespace vantor
