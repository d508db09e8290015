/*
 * Evaluates the calls in a script's expression tree and tests whether a value is defined. A
 * FunctionCall evaluates its callee first, then tries the kinds of target in turn: an engine
 * object, an inline function, and last callValue, which deals with native methods and script
 * functions. An ApiCall needs no such search, because its object and slot are fixed at
 * construction. The child access methods let a walk over the tree visit and swap operands.
 */
#include "scripting/engine/CallNodes.h"

#include "scripting/engine/FunctionObject.h"
#include "scripting/engine/InlineFunction.h"
#include "scripting/engine/MemberNodes.h"
#include "scripting/engine/NodeChildren.h"

namespace vantor
{

using RootObject = VantorJavascriptEngine::RootObject;

namespace
{

// Gives null for a value that holds no object as well as for an object of another class, so
// callers can pass whatever the callee yielded.
RootObject::InlineFunction::Object* getInlineFunction (const juce::var& v) noexcept
{
    return dynamic_cast<RootObject::InlineFunction::Object*> (v.getObject());
}

} // namespace

//==============================================================================
RootObject::FunctionCall::FunctionCall (const CodeLocation& l, Expression::Ptr callee) noexcept
    : Expression (l), object (std::move (callee))
{
}

juce::var RootObject::FunctionCall::getResult (const Scope& scope) const
{
    try
    {
        // Up to five values for API methods and inline functions, evaluated
        // in order.
        juce::var values[ApiClass::maxArguments];

        auto evaluateUpToFive = [&]
        {
            const auto n = juce::jmin ((int) arguments.size(), (int) ApiClass::maxArguments);

            for (int i = 0; i < n; ++i)
                values[i] = arguments[(size_t) i]->getResult (scope);

            return n;
        };

        if (auto* dot = dynamic_cast<DotOperator*> (object.get()))
        {
            const auto parentValue = dot->parent->getResult (scope);

            if (auto* apiObject = dynamic_cast<ConstScriptingObject*> (parentValue.getObject()))
            {
                int index = -1, numArgs = -1;
                // The count is dropped: callFunction gets the arity the lookup reports, and a
                // value without a written argument is void. Since the arguments run before the
                // lookup, their side effects happen even when the name is unknown.
                evaluateUpToFive();

                if (! apiObject->getIndexAndNumArgsForFunction (dot->child, index, numArgs))
                    return {};

                return apiObject->callFunction (index, values, numArgs);
            }

            // Stays void when the parent is no plain object or lacks the property; callValue then
            // still evaluates the arguments and tries the object's own method call.
            juce::var function;

            if (auto* dynamicObject = parentValue.getDynamicObject())
            {
                if (auto* property = dynamicObject->getProperties().getVarPointer (dot->child))
                    function = *property;

                if (auto* inlineFunction = getInlineFunction (function))
                {
                    const auto n = evaluateUpToFive();
                    return inlineFunction->callExternally (scope, values, n);
                }
            }

            return callValue (scope, function, parentValue);
        }

        const auto callee = object->getResult (scope);

        if (auto* inlineFunction = getInlineFunction (callee))
        {
            const auto n = evaluateUpToFive();
            return inlineFunction->callExternally (scope, values, n);
        }

        return callValue (scope, callee, scope.scope.get());
    }
    catch (const juce::String& message)
    {
        // Only a juce::String becomes a located error here; an exception of another type passes
        // through. raiseError has to throw, since no value is returned after it.
        location.raiseError (message);
    }
}

juce::var RootObject::FunctionCall::callValue (const Scope& scope, const juce::var& function, const juce::var& thisObject) const
{
    juce::var values[maxArguments];
    const auto n = juce::jmin ((int) arguments.size(), maxArguments);

    for (int i = 0; i < n; ++i)
        values[i] = arguments[(size_t) i]->getResult (scope);

    // args refers to thisObject and values instead of copying them, so both have to outlive the
    // call.
    const juce::var::NativeFunctionArgs args (thisObject, values, n);

    if (function.isMethod())
        return function.getNativeFunction() (args);

    if (auto* f = dynamic_cast<FunctionObject*> (function.getObject()))
        return f->invoke (scope, args);

    // Reached when the property value itself was not callable. hasMethod and invokeMethod are
    // virtual, so an object's class can offer methods that its property set does not hold.
    if (auto* dot = dynamic_cast<DotOperator*> (object.get()))
        if (auto* dynamicObject = thisObject.getDynamicObject())
            if (dynamicObject->hasMethod (dot->child))
                return dynamicObject->invokeMethod (dot->child, args);

    return {};
}

RootObject::Statement* RootObject::FunctionCall::getChildStatement (int index)
{
    if (index == 0)
        return object.get();

    return NodeChildren::at (arguments, index - 1);
}

bool RootObject::FunctionCall::replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild)
{
    return NodeChildren::replace (object, newChild, oldChild) || NodeChildren::replace (arguments, newChild, oldChild);
}

//==============================================================================
RootObject::ApiCall::ApiCall (const CodeLocation& l, ApiClass* o, int slotIndex, int numArgs, const juce::Identifier& methodName) noexcept
    : Expression (l), apiObject (o), functionIndex (slotIndex), functionName (methodName),
      numArguments (juce::jlimit (0, (int) maxArguments, numArgs))
{
}

juce::var RootObject::ApiCall::getResult (const Scope& scope) const
{
    juce::var values[maxArguments];

    for (int i = 0; i < numArguments; ++i)
        if (arguments[i] != nullptr)
            values[i] = arguments[i]->getResult (scope);

    // Checked after the arguments, whose side effects therefore happen even without an object. The
    // error also keeps the null pointer from the call below.
    if (apiObject == nullptr)
        location.raiseError ("API class does not exist");

    try
    {
        return apiObject->callFunction (functionIndex, values, numArguments);
    }
    catch (const juce::String& message)
    {
        location.raiseError (message);
    }
}

bool RootObject::ApiCall::isConstant() const
{
    if (apiObject == nullptr || ! apiObject->isConstantFunction (functionName))
        return false;

    // An empty slot counts as not constant, which also keeps it from being dereferenced.
    for (int i = 0; i < numArguments; ++i)
        if (arguments[i] == nullptr || ! arguments[i]->isConstant())
            return false;

    return true;
}

RootObject::Statement* RootObject::ApiCall::getChildStatement (int index)
{
    return juce::isPositiveAndBelow (index, numArguments) ? arguments[index].get() : nullptr;
}

bool RootObject::ApiCall::replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild)
{
    // Goes over the whole array, not just the first numArguments slots, and stops at the first one
    // replaced.
    for (auto& slot : arguments)
        if (NodeChildren::replace (slot, newChild, oldChild))
            return true;

    return false;
}

//==============================================================================
RootObject::IsDefinedTest::IsDefinedTest (const CodeLocation& l, Expression::Ptr value) noexcept
    : Expression (l), operand (std::move (value))
{
}

juce::var RootObject::IsDefinedTest::getResult (const Scope& scope) const
{
    const auto v = operand->getResult (scope);
    // juce::var keeps undefined and void as separate states, so each needs its own test.
    return ! (v.isUndefined() || v.isVoid());
}

RootObject::Statement* RootObject::IsDefinedTest::getChildStatement (int index)
{
    return index == 0 ? operand.get() : nullptr;
}

} // namespace vantor
