#pragma once

// ScriptParameterHandler: what a script's parameters look like from outside
// (host automation of a scripted module, a network that takes the module's
// parameters): a count, an id per index, the index of an id, and the value
// of an index to read and write. An index outside the parameters reads 0
// (or what the handler says) and is ignored when written.
//
// Threads: as the implementation says; the script content's handler
// (ProcessorWithScriptingContent::ContentParameterHandler) may be used from
// any thread.

#include <juce_core/juce_core.h>

namespace vantor
{

class ScriptParameterHandler
{
public:
    virtual ~ScriptParameterHandler() = default;

    virtual juce::Identifier getParameterId (int index) const = 0;
    virtual int getParameterIndexForIdentifier (const juce::Identifier& id) const = 0;
    virtual int getNumParameters() const = 0;
    virtual void setParameter (int index, float newValue) = 0;
    virtual float getParameter (int index) const = 0;
};

} // namespace vantor
