#pragma once

// FilterModeObject ("FilterModes"): a constant-only script object that names
// the filter modes of the engine's filter effects by their mode numbers:
// "LowPass" 0 ... "RingMod" 17, in that order (FilterBank's mode table).
// Engine.getFilterModeList answers a new one each call.
//
// Threads: made and read on the thread that runs the calling script.

#include "scripting/objects/ScriptingBaseObjects.h"

namespace vantor::ScriptingObjects
{

class FilterModeObject : public ConstScriptingObject
{
public:
    explicit FilterModeObject (ProcessorWithScriptingContent* owner);

    juce::Identifier getObjectName() const override { return "FilterModes"; }
};

} // namespace vantor::ScriptingObjects
