#include "scripting/engine/classes/ObjectClass.h"

#include "scripting/engine/nodes/ScriptValues.h"

namespace vantor
{

using ObjectClass = VantorJavascriptEngine::RootObject::ObjectClass;

ObjectClass::ObjectClass()
{
    setMethod ("dump", [] (const juce::var::NativeFunctionArgs&) -> juce::var { return juce::var::undefined(); });

    setMethod ("clone", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
               {
                   // juce::var copies every array and object it reaches: one
                   // that holds itself would recurse until the stack ends.
                   ScriptValues::checkContainerWalk (a.thisObject, "The value holds itself and cannot be copied",
                                                     "The value is too large or nests too deeply to be copied");
                   return a.thisObject.clone();
               });
}

const juce::Identifier& ObjectClass::getClassName()
{
    static const juce::Identifier name ("Object");
    return name;
}

} // namespace vantor
