#pragma once

// LocalScopeCreator: objects that create a local variable scope when they
// are called (callbacks, function objects, inline functions); makeLocalScope
// gives a new object holding the current locals (for the debugger). Weak
// references to one read null once it is destroyed.
//
// Threads: makeLocalScope reads the values of the calling thread's run.

#include "scripting/engine/VantorJavascriptEngine.h"

namespace vantor
{

class VantorJavascriptEngine::RootObject::LocalScopeCreator
{
public:
    virtual ~LocalScopeCreator();

    // A new object holding the creator's current local values.
    virtual juce::DynamicObject::Ptr makeLocalScope() = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LocalScopeCreator)
};

} // namespace vantor
