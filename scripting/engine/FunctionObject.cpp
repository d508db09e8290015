#include "scripting/engine/FunctionObject.h"
#include "scripting/engine/nodes/ScriptValues.h"

#include "scripting/engine/CallDepth.h"
#include "scripting/engine/nodes/ControlFlowNodes.h"
#include "scripting/engine/debug/CycleCheckState.h"
#include "scripting/engine/debug/DebugInformationObjects.h"
#include "scripting/engine/parser/Parser.h"

namespace vantor
{

using RootObject = VantorJavascriptEngine::RootObject;
using FunctionObject = RootObject::FunctionObject;

namespace
{

const juce::Identifier& thisName()
{
    static const juce::Identifier id ("this");
    return id;
}

} // namespace

FunctionObject::FunctionObject() = default;

FunctionObject::~FunctionObject()
{
    if (auto* spare = spareScope.exchange (nullptr))
        spare->decReferenceCount();

    masterReference.clear();
}

void FunctionObject::prepareCallLayout()
{
    callLayout.clear();
    callLayout.push_back (thisName());

    for (const auto& p : parameters)
        if (std::find (callLayout.begin(), callLayout.end(), p) == callLayout.end())
            callLayout.push_back (p);
}

juce::DynamicObject::Ptr FunctionObject::takeScopeObject() const
{
    if (auto* spare = spareScope.exchange (nullptr, std::memory_order_acquire))
    {
        juce::DynamicObject::Ptr scopeObject (spare);
        spare->decReferenceCount();
        return scopeObject;
    }

    return new juce::DynamicObject();
}

bool FunctionObject::holdsCallLayout (juce::DynamicObject& scopeObject) const noexcept
{
    const auto& properties = scopeObject.getProperties();

    if (callLayout.empty() || properties.size() != (int) callLayout.size())
        return false;

    const auto* p = properties.begin();

    for (const auto& name : callLayout)
        if ((p++)->name != name)
            return false;

    return true;
}

void FunctionObject::giveBackScopeObject (juce::DynamicObject::Ptr& scopeObject) const noexcept
{
    if (! captureExpressions.empty() || ! holdsCallLayout (*scopeObject))
        return;

    // The call's reference goes over to the spare before the object is
    // published: a call on another thread that takes it at once holds its
    // only reference, and its own test for other holders stays true.
    auto* object = scopeObject.get();
    object->incReferenceCount();
    scopeObject.reset();

    juce::DynamicObject* none = nullptr;

    if (! spareScope.compare_exchange_strong (none, object, std::memory_order_release))
        object->decReferenceCount();
}

juce::var FunctionObject::invoke (const Scope& scope, const juce::var::NativeFunctionArgs& args) const
{
    auto functionScope = takeScopeObject();

    // The call's locals go without recursing into what they hold, also when
    // an error leaves the call (unless something kept the scope).
    struct ReleaseLocals
    {
        ~ReleaseLocals()
        {
            if (scopeObject->getReferenceCount() != 1)
                return;

            auto& locals = scopeObject->getProperties();

            for (int i = 0; i < locals.size(); ++i)
                ScriptValues::release (*locals.getVarPointerAt (i));

            function.giveBackScopeObject (scopeObject);
        }

        juce::DynamicObject::Ptr& scopeObject;
        const FunctionObject& function;
    } releaseLocals { functionScope, *this };

    juce::var result;

    // A kept scope object holds the names already, each once, in the order
    // a new one gets them: the values go to their places.
    if (captureExpressions.empty() && (int) callLayout.size() == parameters.size() + 1 && holdsCallLayout (*functionScope))
    {
        auto& values = functionScope->getProperties();
        *values.getVarPointerAt (0) = args.thisObject;

        for (int i = 0; i < parameters.size(); ++i)
            *values.getVarPointerAt (i + 1) = i < args.numArguments ? args.arguments[i] : juce::var::undefined();

        result = runBody (scope, functionScope);
    }
    else
    {
        functionScope->setProperty (thisName(), args.thisObject);
        result = invokeWithScopeObject (scope, args, functionScope);
    }

    // Kept by something else: it goes on without "this".
    if (functionScope->getReferenceCount() != 1)
        functionScope->removeProperty (thisName());

    return result;
}

juce::var FunctionObject::invokeWithScopeObject (const Scope& scope, const juce::var::NativeFunctionArgs& args,
                                                 const juce::DynamicObject::Ptr& scopeObject) const
{
    RootObject::checkAlive (ownerLife);

    for (int i = 0; i < parameters.size(); ++i)
        scopeObject->setProperty (parameters[i], i < args.numArguments ? args.arguments[i] : juce::var::undefined());

    if (! captureExpressions.empty())
        for (const auto& captured : capturedValues)
            scopeObject->setProperty (captured.name, captured.value);

    return runBody (scope, scopeObject);
}

juce::var FunctionObject::runBody (const Scope& scope, const juce::DynamicObject::Ptr& scopeObject) const
{
    RootObject::checkAlive (ownerLife);

    const ScopedCallDepth callDepth;

    if (callDepth.exceeded())
        throw callDepth.getErrorMessage();

    juce::var returnValue;

    if (body != nullptr)
    {
        const Scope functionScope (scope, *scopeObject);
        body->perform (functionScope, &returnValue);
    }

    return returnValue;
}

void FunctionObject::buildDescription (const juce::Identifier& functionName)
{
    juce::StringArray names;

    for (const auto& p : parameters)
        names.add (p.toString());

    description = functionName.toString() + "(" + names.joinIntoString (", ") + ")";
}

void FunctionObject::storeCapturedLocals (juce::NamedValueSet& values, bool swap)
{
    if (captureExpressions.empty())
        return;

    // The function keeps its own values: it may still be called directly.
    if (swap)
    {
        values = capturedValues;
        return;
    }

    for (const auto& v : values)
        capturedValues.set (v.name, v.value);
}

//==============================================================================
juce::Identifier FunctionObject::getObjectClassName() const
{
    static const juce::Identifier className ("Function");
    return className;
}

juce::AttributedString FunctionObject::getDescription() const
{
    juce::StringArray names;

    for (const auto& p : parameters)
        names.add (p.toString());

    return createDescriptionText (commentText, names);
}

int FunctionObject::getNumChildren() const
{
    if (auto* scope = capturedScope.getDynamicObject())
        return scope->getProperties().size();

    return 0;
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> FunctionObject::getChild (int index)
{
    auto* scope = capturedScope.getDynamicObject();

    if (scope == nullptr || ! juce::isPositiveAndBelow (index, scope->getProperties().size()))
        return nullptr;

    const auto propertyName = scope->getProperties().getName (index);
    const juce::WeakReference<FunctionObject> self (this);

    return new LambdaValueInformation ([self, propertyName]() -> juce::var
                                       {
                                           if (propertyName == thisName())
                                               return {};

                                           if (auto* f = self.get())
                                               if (auto* s = f->capturedScope.getDynamicObject())
                                                   if (auto* v = s->getProperties().getVarPointer (propertyName))
                                                       return *v;

                                           return {};
                                       },
                                       juce::Identifier ("%PARENT%." + propertyName.toString()), {},
                                       DebugInformation::Variables, location);
}

juce::DynamicObject::Ptr FunctionObject::makeLocalScope()
{
    juce::DynamicObject::Ptr scope (new juce::DynamicObject());

    if (auto* captured = capturedScope.getDynamicObject())
        for (const auto& p : captured->getProperties())
            scope->setProperty (p.name, p.value);

    return scope;
}

void FunctionObject::writeAsJSON (juce::OutputStream& out, int, bool, int)
{
    out << "function " << functionCode;
}

//==============================================================================
void FunctionObject::armCycleCheck()
{
    armed.store (true);
}

bool FunctionObject::walkReferences (CycleCheckState& state, const juce::Identifier& id)
{
    auto* scope = capturedScope.getDynamicObject();

    if (scope == nullptr)
        return true;

    if (! state.recordLink (juce::var (this), id, capturedScope, "scope"))
        return false;

    scope->removeProperty (thisName());
    return state.checkValue (capturedScope, id) && ! state.shouldStop();
}

//==============================================================================
RootObject::AnonymousFunctionWithCapture::AnonymousFunctionWithCapture (const CodeLocation& l, const juce::var& function) noexcept
    : Expression (l), functionValue (function)
{
}

juce::var RootObject::AnonymousFunctionWithCapture::getResult (const Scope& scope) const
{
    if (auto* f = dynamic_cast<FunctionObject*> (functionValue.getObject()))
        for (const auto& e : f->captureExpressions)
            f->capturedValues.set (e->getVariableName(), e->getResult (scope));

    return functionValue;
}

juce::DynamicObject::Ptr FunctionObject::clone()
{
    Ptr copy (new FunctionObject());
    copy->ownerRoot = ownerRoot;
    copy->ownerLife = ownerLife;
    copy->name = name;
    copy->functionCode = functionCode;
    copy->commentText = commentText;
    copy->location = location;

    try
    {
        copy->copyRoot = new RootObject();
        Parser parser (functionCode, {}, *copy->copyRoot);

        if (parser.currentType == TokenTypes::identifier)
            parser.readIdentifier();

        parser.readFunctionParametersAndBody (*copy);
    }
    catch (const Error&)
    {
        copy->captureExpressions.clear();
        copy->parameters = parameters;
        copy->body = std::make_unique<BlockStatement> (CodeLocation());
        copy->prepareCallLayout();
    }

    copy->buildDescription (name);
    return copy.get();
}

} // namespace vantor
