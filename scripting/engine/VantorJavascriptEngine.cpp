#include "scripting/engine/VantorJavascriptEngine.h"

#include "scripting/engine/CallDepth.h"
#include "scripting/engine/CycleCheckState.h"
#include "scripting/engine/Parser.h"
#include "scripting/engine/ScriptValues.h"
#include "scripting/engine/VantorSpecialData.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace vantor
{

using RootObject = VantorJavascriptEngine::RootObject;

namespace
{

juce::String firstArgumentText (const juce::var::NativeFunctionArgs& a)
{
    return a.numArguments > 0 ? a.arguments[0].toString() : juce::String();
}

const juce::var& firstArgument (const juce::var::NativeFunctionArgs& a)
{
    static const juce::var none;
    return a.numArguments > 0 ? a.arguments[0] : none;
}

} // namespace

const juce::Array<juce::Identifier>& RootObject::getReservedNames()
{
    static const juce::Array<juce::Identifier> names = []
    {
        juce::Array<juce::Identifier> n;

        for (const auto* name : { "exec", "eval", "trace", "charToInt", "parseInt", "parseFloat", "typeof", "Object", "Math",
                                  "JSON", "Integer", "Content", "SynthParameters", "Engine", "Synth", "Sampler", "Globals",
                                  "include" })
            n.addIfNotAlreadyThere (juce::Identifier (name));

        return n;
    }();

    return names;
}

juce::String RootObject::getTypeName (const juce::var& v)
{
    if (v.isVoid())
        return "void";

    if (v.isString())
        return "string";

    if (v.isInt() || v.isInt64() || v.isBool() || v.isDouble())
        return "number";

    if (v.isMethod() || dynamic_cast<FunctionObject*> (v.getObject()) != nullptr)
        return "function";

    if (v.isObject() || v.isArray())
        return "object";

    return "undefined";
}

RootObject::RootObject() : specialData (std::make_unique<VantorSpecialData> (this))
{
    setMethod ("exec", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
               {
                   if (auto* r = dynamic_cast<RootObject*> (a.thisObject.getObject()))
                   {
                       const ScopedCallDepth depth;

                       if (depth.exceeded())
                           throw ScopedCallDepth::getErrorMessage();

                       r->execute (firstArgumentText (a), false);
                   }

                   return juce::var::undefined();
               });

    setMethod ("eval", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
               {
                   if (auto* r = dynamic_cast<RootObject*> (a.thisObject.getObject()))
                   {
                       const ScopedCallDepth depth;

                       if (depth.exceeded())
                           throw ScopedCallDepth::getErrorMessage();

                       return r->evaluate (firstArgumentText (a));
                   }

                   return juce::var::undefined();
               });

    setMethod ("trace", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
               { return ScriptValues::toJSON (firstArgument (a), false, 15); });

    setMethod ("charToInt", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
               { return (int) firstArgumentText (a)[0]; });

    setMethod ("parseInt", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
               {
                   const auto& v = firstArgument (a);
                   return v.isString() ? ScriptValues::parseInt (v.toString()) : ScriptValues::toInt (v);
               });

    setMethod ("parseFloat", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
               { return ScriptValues::toDouble (firstArgument (a)); });

    setMethod ("typeof", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
               { return getTypeName (firstArgument (a)); });

    setProperty ("AsyncNotification", 912);
    setProperty ("AsyncHiPriorityNotification", 913);
    setProperty ("SyncNotification", 911);
}

void RootObject::execute (const juce::String& code, bool allowConstDeclarations)
{
    Parser parser (code, {}, *this);

    if (allowConstDeclarations && code.isNotEmpty())
        parser.preprocessDeclarations (code, {});

    auto block = parser.readBlock();

    if (parser.currentType != TokenTypes::eof)
        parser.expect (TokenTypes::eof);

    if (cyclicCheckRequested)
        armCycleCheck();

    const Scope scope (nullptr, this, this);
    block->perform (scope, nullptr);
}

juce::var RootObject::evaluate (const juce::String& code)
{
    Parser parser (code, {}, *this);

    if (code.isNotEmpty())
        parser.preprocessDeclarations (code, {});

    juce::DynamicObject::Ptr scopeObject = this;

    if (auto* creator = localScopeCreators.get().get())
    {
        if (auto locals = creator->makeLocalScope())
        {
            for (const auto& p : getProperties())
                locals->setProperty (p.name, p.value);

            scopeObject = locals;
        }
    }

    auto e = parser.readExpression();
    const Scope scope (nullptr, this, scopeObject);
    return e->getResult (scope);
}

void RootObject::setLocalScopeCreator (LocalScopeCreator* creator)
{
    localScopeCreators.get() = creator;
}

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

void RootObject::setScriptProcessor (ProcessorWithScriptingContent* processor)
{
    scriptProcessor = processor;
}

ProcessorWithScriptingContent* RootObject::getScriptProcessor() const noexcept
{
    return scriptProcessor.get();
}

} // namespace vantor
