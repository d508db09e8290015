#pragma once

// ProcessorWithScriptingContent: the base of every module that owns script
// content (the script processors). Script objects are bound to the module
// they belong to through a weak reference to this base (ScriptingObject in
// scripting/objects/ScriptingBaseObjects.h), so an object outliving its
// module sees no owner from then on. What a module with script content
// offers besides (its content object, control callbacks, script parameters)
// arrives with the script processors.
//
// Threads: the base has no state of its own; weak references to it read
// null once the module's destructor has run.

#include <juce_core/juce_core.h>

namespace vantor
{

class ProcessorWithScriptingContent
{
public:
    virtual ~ProcessorWithScriptingContent();

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProcessorWithScriptingContent)
};

} // namespace vantor
