#pragma once

// The class object of plain script objects, the root property "Object"
// (getClassName). A method called on a value that neither holds it itself,
// nor is a text or an array with a method of that name, is looked up here
// (CallNodes.h): dump() and clone(), a copy of the value the method is
// called on (juce::var::clone: every array and object it reaches, at any
// depth, a script function read again from its code).
//
// Threads: made with the engine and only read afterwards; the methods run
// on the thread of the calling script.

#include "scripting/engine/VantorJavascriptEngine.h"

namespace vantor
{

class VantorJavascriptEngine::RootObject::ObjectClass : public juce::DynamicObject
{
public:
    ObjectClass();

    // "Object", made once per process on first use.
    static const juce::Identifier& getClassName();

    JUCE_DECLARE_NON_COPYABLE (ObjectClass)
};

} // namespace vantor
