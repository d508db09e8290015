#include "scripting/engine/nodes/CallNodes.h"

#include "scripting/engine/classes/ArrayClass.h"
#include "scripting/engine/FunctionObject.h"
#include "scripting/engine/InlineFunction.h"
#include "scripting/engine/nodes/MemberNodes.h"
#include "scripting/engine/nodes/NodeChildren.h"
#include "scripting/engine/classes/ObjectClass.h"
#include "scripting/engine/nodes/ScriptValues.h"
#include "scripting/engine/nodes/StorageNodes.h"
#include "scripting/engine/classes/StringClass.h"

#include <new>
#include <typeinfo>

namespace vantor
{

using RootObject = VantorJavascriptEngine::RootObject;

namespace
{

// exactObjectCast, the object read without the value's call (inlined: a
// call asks it of its callee every time).
template <typename T>
[[gnu::always_inline]] inline T* exactObjectOf (const juce::var& v) noexcept
{
    static_assert (std::is_final_v<T>, "only a final class is matched by its exact type");
    auto* o = ScriptValues::objectOf (v);

    if (o == nullptr || typeid (*o) != typeid (T))
        return nullptr;

    return static_cast<T*> (static_cast<juce::DynamicObject*> (o));
}

RootObject::InlineFunction::Object* getInlineFunction (const juce::var& v) noexcept
{
    return exactObjectOf<RootObject::InlineFunction::Object> (v);
}

} // namespace

//==============================================================================
RootObject::FunctionCall::FunctionCall (const CodeLocation& l, Expression::Ptr callee) noexcept
    : Expression (l), object (std::move (callee)), dotCallee (dynamic_cast<DotOperator*> (object.get())),
      nameCallee (dynamic_cast<UnqualifiedName*> (object.get())),
      plainNameCallee (nameCallee != nullptr && typeid (*nameCallee) == typeid (UnqualifiedName))
{
}

RootObject::FunctionCall::~FunctionCall() = default;

void RootObject::FunctionCall::lookUpMethod (ApiClass& api, const juce::Identifier& name, int& index, int& n) const
{
    if (! api.getIndexAndNumArgsForFunction (name, index, n))
        location.raiseError ("function not found");

    if ((int) arguments.size() > n)
        location.raiseError ("argument amount mismatch: " + juce::String ((int) arguments.size()) + ", Expected: " + juce::String (n));
}

juce::var RootObject::FunctionCall::callApiMethod (const Scope& scope, ApiClass& api, int index, int n) const
{
    // lookUpMethod made sure that the arguments fit.
    juce::var values[ApiClass::maxArguments];

    for (size_t i = 0; i < arguments.size() && i < (size_t) ApiClass::maxArguments; ++i)
        values[i] = arguments[i]->getResult (scope);

    return api.callFunction (index, values, n);
}

juce::var RootObject::FunctionCall::callInline (const Scope& scope, InlineFunction::Object& f) const
{
    const auto numParameters = f.parameters.size();

    // Up to five values fit; what the function does not take of them is
    // dropped.
    if ((int) arguments.size() > ApiClass::maxArguments)
        location.raiseError ("argument amount mismatch: " + juce::String ((int) arguments.size()) + ", Expected: " + juce::String (numParameters));

    juce::var values[ApiClass::maxArguments];

    for (size_t i = 0; i < arguments.size(); ++i)
        values[i] = arguments[i]->getResult (scope);

    const ScopedCallRecord record (scope.root.get(), f.name, location);
    return f.callExternally (scope, values, (int) arguments.size());
}

juce::var RootObject::FunctionCall::getResult (const Scope& scope) const
{
    try
    {
        auto* dot = dotCallee;

        if (! initialised.load (std::memory_order_acquire))
        {
            if (dot != nullptr && dynamic_cast<ConstReference*> (dot->parent.get()) != nullptr)
            {
                const auto parentValue = dot->parent->getResult (scope);

                if (auto* api = dynamic_cast<ConstScriptingObject*> (parentValue.getObject()))
                {
                    int index = -1, n = 0;
                    lookUpMethod (*api, dot->child, index, n);

                    // Once per place: the object may note where it is called.
                    api->registerCallLocation (dot->child, location);

                    // Of two threads that get here at once, the first to
                    // store the object fills the cache; the other calls
                    // without it this time.
                    ConstScriptingObject* none = nullptr;

                    if (constObject.compare_exchange_strong (none, api))
                    {
                        cachedObject = api;
                        functionIndex.store (index);
                        numArgs.store (n);
                        constObjectApiFunction.store (true, std::memory_order_release);
                    }
                    else if (! constObjectApiFunction.load (std::memory_order_acquire))
                    {
                        return callApiMethod (scope, *api, index, n);
                    }
                }
            }

            initialised.store (true, std::memory_order_release);
        }

        if (constObjectApiFunction.load (std::memory_order_acquire))
            if (auto* cached = cachedObject.get())
                return callApiMethod (scope, *cached, functionIndex.load(), numArgs.load());

        if (dot != nullptr)
        {
            const auto parentValue = dot->parent->getResult (scope);

            if (auto* api = dynamic_cast<ConstScriptingObject*> (parentValue.getObject()))
            {
                int index = -1, n = 0;
                lookUpMethod (*api, dot->child, index, n);
                api->registerCallLocation (dot->child, location);
                return callApiMethod (scope, *api, index, n);
            }

            // A native method found here is called through a copy of its
            // function, taken before the arguments run: a copy of the
            // method value would allocate.
            if (auto* dynamicObject = parentValue.getDynamicObject())
            {
                if (auto* property = dynamicObject->getProperties().getVarPointer (dot->child))
                {
                    if (auto* inlineFunction = getInlineFunction (*property))
                        return callInline (scope, *inlineFunction);

                    if (property->isMethod())
                        return callNative (scope, property->getNativeFunction(), parentValue);
                }
            }

            if (parentValue.isArray())
            {
                if (auto method = ArrayClass::getCallbackMethod (dot->child))
                    return callArrayMethod (scope, method, parentValue);

                if (auto* v = scope.findRootClassProperty (ArrayClass::getClassName(), dot->child); v != nullptr && v->isMethod())
                    return callNative (scope, v->getNativeFunction(), parentValue);
            }

            return callValue (scope, findFunctionCall (scope, parentValue, dot->child), parentValue);
        }

        // A function stored under a name is held by the call without a copy
        // of its value.
        if (nameCallee != nullptr)
        {
            if (auto* stored = nameCallee->findStoredValue (scope))
            {
                if (auto* f = exactObjectOf<FunctionObject> (*stored))
                {
                    // Held by the call (or the callback's run) also when
                    // nothing of it can let go of the function: the audio
                    // thread's callbacks and the script thread's run one
                    // engine at once, and either may store over the name
                    // while the other calls it.
                    const FunctionCallHold held (*f);
                    return callFunction (scope, *f, nullptr);
                }
            }
        }

        const auto callee = object->getResult (scope);

        if (auto* f = exactObjectOf<FunctionObject> (callee))
            return callFunction (scope, *f, nullptr);

        if (auto* inlineFunction = getInlineFunction (callee))
            return callInline (scope, *inlineFunction);

        return callValue (scope, callee, scope.scope.get());
    }
    catch (const juce::String& message)
    {
        location.raiseError (message);
    }
}

juce::var RootObject::FunctionCall::findFunctionCall (const Scope& scope, const juce::var& target, const juce::Identifier& name)
{
    if (auto* o = target.getDynamicObject())
    {
        if (auto* v = o->getProperties().getVarPointer (name))
            return *v;

        static const juce::Identifier prototypeId ("prototype");

        // A chain that leads back to an object already seen ends the search.
        juce::Array<juce::DynamicObject*> seen { o };
        auto* p = o->getProperties().getVarPointer (prototypeId);

        while (p != nullptr)
        {
            auto* prototype = p->getDynamicObject();

            if (prototype == nullptr || seen.contains (prototype))
                break;

            if (auto* v = prototype->getProperties().getVarPointer (name))
                return *v;

            seen.add (prototype);
            p = prototype->getProperties().getVarPointer (prototypeId);
        }

        if (o->hasMethod (name))
            return {};
    }

    if (target.isString())
        if (auto* v = scope.findRootClassProperty (StringClass::getClassName(), name))
            return *v;

    if (target.isArray())
        if (auto* v = scope.findRootClassProperty (ArrayClass::getClassName(), name))
            return *v;

    if (auto* v = scope.findRootClassProperty (ObjectClass::getClassName(), name))
        return *v;

    return {};
}

int RootObject::FunctionCall::evaluateArguments (const Scope& scope, juce::var (&values)[maxArguments]) const
{
    const auto n = juce::jmin ((int) arguments.size(), maxArguments);

    for (int i = 0; i < n; ++i)
        values[i] = arguments[(size_t) i]->getResult (scope);

    return n;
}

juce::var RootObject::FunctionCall::callNative (const Scope& scope, const juce::var::NativeFunction& function,
                                                const juce::var& thisObject) const
{
    // The arguments may hold the last reference to what the call took out
    // of its object (Array.remove of an element passed in): they go the way
    // stored values go, deeply nested ones without recursion.
    struct ReleasedArguments
    {
        juce::var* values;
        int n = 0;

        ~ReleasedArguments()
        {
            for (int i = 0; i < n; ++i)
                ScriptValues::release (values[i]);
        }
    };

    juce::var values[maxArguments];
    ReleasedArguments released { values };
    released.n = evaluateArguments (scope, values);
    return function (juce::var::NativeFunctionArgs (thisObject, values, released.n));
}

juce::var RootObject::FunctionCall::callArrayMethod (const Scope& scope, ArrayClass::CallbackMethod method,
                                                     const juce::var& array) const
{
    juce::Array<juce::var> values;
    values.ensureStorageAllocated ((int) arguments.size());

    for (const auto& a : arguments)
        values.add (a->getResult (scope));

    return method (juce::var::NativeFunctionArgs (array, values.begin(), values.size()), scope);
}

juce::var RootObject::FunctionCall::callValue (const Scope& scope, const juce::var& function, const juce::var& thisObject) const
{
    if (function.isMethod())
        return callNative (scope, function.getNativeFunction(), thisObject);

    if (auto* f = exactObjectCast<FunctionObject> (function))
    {
        auto thisCopy = thisObject;
        return callFunction (scope, *f, &thisCopy);
    }

    juce::var values[maxArguments];
    const auto n = evaluateArguments (scope, values);
    const juce::var::NativeFunctionArgs args (thisObject, values, n);

    if (auto* dot = dotCallee)
        if (auto* dynamicObject = thisObject.getDynamicObject())
            if (dynamicObject->hasMethod (dot->child))
                return dynamicObject->invokeMethod (dot->child, args);

    return {};
}

bool RootObject::FunctionCall::getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const
{
    // What getResult does for a name's function, the value read on the way.
    if (dotCallee == nullptr && nameCallee != nullptr)
    {
        try
        {
            // A name node of its own class is read inline (an undefined
            // value holds no function either).
            if (auto* stored = plainNameCallee ? nameCallee->find (scope) : nameCallee->findStoredValue (scope))
            {
                if (auto* f = exactObjectOf<FunctionObject> (*stored))
                {
                    const FunctionCallHold held (*f);
                    FunctionObject::NumberResult result { n, value };

                    // callFunction's first way, without its call.
                    if (f->bodyRunsOnFrame())
                        f->callOnFrame (scope, arguments.data(), juce::jmin ((int) arguments.size(), maxArguments), location,
                                        nullptr, &result);
                    else
                        callFunction (scope, *f, nullptr, &result);

                    return result.isNumber;
                }
            }
        }
        catch (const juce::String& message)
        {
            location.raiseError (message);
        }
    }

    return Expression::getNumber (scope, n, value);
}

juce::var RootObject::FunctionCall::callFunction (const Scope& scope, const FunctionObject& f, juce::var* thisObject,
                                                  FunctionObject::NumberResult* numberResult) const
{
    const auto n = juce::jmin ((int) arguments.size(), maxArguments);

    // A body that cannot see its scope object runs on a frame; elsewhere,
    // where the callee has a scope object free, the arguments are evaluated
    // straight into its parameters' values.
    juce::var result;

    if (f.bodyRunsOnFrame())
    {
        f.callOnFrame (scope, arguments.data(), n, location, &result, numberResult);
        return result;
    }

    if (f.callWithArguments (scope, thisObject, arguments.data(), n, location, result, numberResult))
        return result;

    return callFunctionWithValues (scope, f, thisObject, numberResult);
}

// Kept out of callFunction: a call inside an argument nests below
// callFunction and callWithArguments, so that their frames stay small and a
// recursion through arguments reaches the same depth as one through calls.
#if JUCE_MSVC
__declspec (noinline)
#else
__attribute__ ((noinline))
#endif
juce::var RootObject::FunctionCall::callFunctionWithValues (const Scope& scope, const FunctionObject& f, juce::var* thisObject,
                                                            FunctionObject::NumberResult* numberResult) const
{
    const auto n = juce::jmin ((int) arguments.size(), maxArguments);

    // The caller holds the callee's value while the call runs. Only the
    // values written are made (and destroyed, also when an argument throws).
    struct Values
    {
        ~Values()
        {
            for (int i = 0; i < count; ++i)
                ScriptValues::destroyValue (get()[i]);
        }

        juce::var* get() noexcept { return std::launder (reinterpret_cast<juce::var*> (storage)); }

        alignas (juce::var) unsigned char storage[maxArguments * sizeof (juce::var)];
        int count = 0;
    } values;

    while (values.count < n)
    {
        auto* slot = values.storage + (size_t) values.count * sizeof (juce::var);
        const auto& argument = *arguments[(size_t) values.count];

        // A value kept in storage (a name, a local, a slot) is copied from
        // there, a number without the value's calls.
        if (auto* stored = argument.findStoredValue (scope))
        {
            ScriptValues::copyConstruct (slot, *stored);
            ++values.count;
            continue;
        }

        // A number is made without a value on the way.
        ScriptValues::Number number;
        std::optional<juce::var> value;

        if (! argument.getNumber (scope, number, value) || value.has_value())
            new (slot) juce::var (std::move (*value));
        else if (! ScriptValues::constructNumber (slot, number))
            new (slot) juce::var (ScriptValues::toVar (number));

        ++values.count;
    }

    const ScopedCallRecord record (scope.root.get(), f.name, location);

    auto result = thisObject == nullptr ? f.invokeFromLevel (scope, values.get(), n)
                                   : f.invoke (scope, std::move (*thisObject), values.get(), n);

    if (numberResult != nullptr)
        numberResult->take (std::move (result));

    return result;
}

RootObject::Statement* RootObject::FunctionCall::getChildStatement (int index)
{
    if (index == 0)
        return object.get();

    return NodeChildren::at (arguments, index - 1);
}

bool RootObject::FunctionCall::replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild)
{
    if (NodeChildren::replace (object, newChild, oldChild))
    {
        dotCallee = dynamic_cast<DotOperator*> (object.get());
        nameCallee = dynamic_cast<UnqualifiedName*> (object.get());
        plainNameCallee = nameCallee != nullptr && typeid (*nameCallee) == typeid (UnqualifiedName);
        return true;
    }

    return NodeChildren::replace (arguments, newChild, oldChild);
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
    return ! (v.isUndefined() || v.isVoid());
}

RootObject::Statement* RootObject::IsDefinedTest::getChildStatement (int index)
{
    return index == 0 ? operand.get() : nullptr;
}

} // namespace vantor
