#pragma once

// Inline functions: named functions of a namespace with a fixed parameter
// list, declared with "inline function", bound by the parser at every call
// site. InlineFunction::Object is the function itself: its name, parameter
// names, body, documentation comment and declaration location, and its face
// to the debugger (class "InlineFunction", type "function", named by its
// signature "name(a, b)", described by its comment and parameters).
//
// Threads: made and filled on the compiling thread; read by the threads that
// run or inspect the script.

#include "editor/debug/DebugableObject.h"
#include "scripting/engine/Statement.h"

namespace vantor
{

struct VantorJavascriptEngine::RootObject::InlineFunction
{
    class Object;
};

class VantorJavascriptEngine::RootObject::InlineFunction::Object : public juce::DynamicObject,
                                                                     public DebugableObjectBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Object>;

    Object (const juce::Identifier& functionName, const juce::Array<juce::Identifier>& parameterNames,
            const juce::String& comment, const Location& location);
    ~Object() override;

    juce::Identifier getObjectClassName() const override;
    juce::String getDisplayName() const override { return description; }
    juce::String getTypeText() const override { return "function"; }
    juce::AttributedString getDescription() const override;
    Location getLocation() const override { return declarationLocation; }

    const juce::Identifier name;
    const juce::Array<juce::Identifier> parameters;
    Statement::Ptr body;

    // The signature: the name and the parameter list, "name(a, b)".
    const juce::String description;

    juce::String commentText;
    Location declarationLocation;

    JUCE_DECLARE_NON_COPYABLE (Object)
};

} // namespace vantor
