#include "scripting/engine/VantorJavascriptEngine.h"

#include "scripting/engine/CycleCheckState.h"
#include "scripting/engine/VantorSpecialData.h"

namespace vantor
{

using RootObject = VantorJavascriptEngine::RootObject;

RootObject::RootObject() : specialData (std::make_unique<VantorSpecialData> (this)) {}

RootObject::~RootObject() = default;

void RootObject::armCycleCheck() {}

bool RootObject::walkReferences (CycleCheckState& state, const juce::Identifier&)
{
    const auto properties = getProperties();

    for (const auto& p : properties)
        if (! state.checkValue (p.value, p.name))
            return false;

    return specialData->walkReferences (state, "rootNamespace");
}

juce::var RootObject::getThisObject() const
{
    return thisObject.get();
}

void RootObject::setThisObject (const juce::var& newThisObject)
{
    thisObject.get() = newThisObject;
}

} // namespace vantor
