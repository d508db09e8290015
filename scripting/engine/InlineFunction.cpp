#include "scripting/engine/InlineFunction.h"

#include "editor/debug/DebugInformation.h"

namespace vantor
{

using Object = VantorJavascriptEngine::RootObject::InlineFunction::Object;

namespace
{

juce::StringArray toStrings (const juce::Array<juce::Identifier>& identifiers)
{
    juce::StringArray names;

    for (const auto& i : identifiers)
        names.add (i.toString());

    return names;
}

juce::String makeSignature (const juce::Identifier& name, const juce::Array<juce::Identifier>& parameters)
{
    return name.toString() + "(" + toStrings (parameters).joinIntoString (", ") + ")";
}

} // namespace

Object::Object (const juce::Identifier& functionName, const juce::Array<juce::Identifier>& parameterNames,
                const juce::String& comment, const Location& location)
    : name (functionName), parameters (parameterNames), description (makeSignature (functionName, parameterNames)),
      commentText (comment), declarationLocation (location)
{
}

Object::~Object() = default;

juce::Identifier Object::getObjectClassName() const
{
    static const juce::Identifier className ("InlineFunction");
    return className;
}

juce::AttributedString Object::getDescription() const
{
    return createDescriptionText (commentText, toStrings (parameters));
}

} // namespace vantor
