#pragma once

// Calls.
//
// ApiCall: a call of an engine API method that the parser bound to a slot of
// an API object ("Engine.getSampleRate()"). Its filled argument slots (up to
// five) are evaluated in order, exactly as many as were written; the API
// object's call operation then runs the method of that slot and arity. A
// missing API object raises "API class does not exist"; a message text the
// method throws becomes a located error at the call (errors of the arguments
// pass unchanged). Constant when the API object declares the method (the
// functionName the parser stores) free of side effects and every argument is
// constant.
//
// FunctionCall: a call written in a script ("f(x)", "obj.m(x)"). The
// callee is the object expression; for a method call it is a DotOperator
// whose parent yields the object, which the method sees as its this-object.
// What it calls, first match wins:
//   - obj.m(...) where obj is a constant holding an engine object: the
//     method is looked up once, at the first evaluation, and the node keeps
//     the object (a reference to it) and the method's slot; later
//     evaluations call the slot straight away without evaluating the
//     constant again (a constant declared again leaves them on that object);
//   - obj.m(...) on any other engine object: the method looked up by name
//     at every call;
//   - obj.m(...) where the property m of a plain object holds an inline
//     function, and f(...) where f yields one: the inline function as called
//     from outside (InlineFunction::Object::callExternally);
//   - arr.m(...) where arr is an array and m one of the methods that take
//     a callback (ArrayClass::getCallbackMethod): its handler, with every
//     argument and this call's scope;
//   - otherwise the function findFunctionCall finds for the name: the
//     object's own property, else one of the objects its "prototype" chain
//     reaches, else (for a text, an array, any value) the method of that
//     name of the root's "String", "Array" or "Object" class object. A native
//     method is called with the this-object and the arguments, a
//     FunctionObject (told by its exact class) is invoked (this-object: the object of a method call,
//     else the scope's object); a plain object's method found through its
//     method-invocation operation last. Up to sixteen arguments are
//     evaluated and passed; an unknown name gives void.
// Engine methods and inline functions take their (at most five) arguments
// in a fixed buffer: a method name the engine object does not know raises
// "function not found", and a call written with more arguments than the
// method takes (for an inline function: more than five) raises "argument
// amount mismatch: <n>, Expected: <m>"; neither calls anything. Fewer
// arguments pass void for the missing ones; an inline function drops
// arguments beyond its parameters.
// A message text thrown while the call runs (by an argument, the method or
// the function) becomes a located error at the call.
//
// IsDefinedTest: "isDefined(x)": false when x is undefined or void, true for
// every other value (0, false and "" included).
//
// Threads: the nodes keep no state while they run (the argument values live
// on the calling thread's stack); a FunctionCall's cache of a constant
// engine object's method is written once, with atomics, by whichever thread
// evaluates it first. An ApiCall with numeric arguments, and a call of a
// constant engine object's method once its cache is filled, allocate
// nothing beyond what the method does; so does a call of a native method
// that an object holds itself or that the "Array" class object holds for
// an array (the method is called without copying its value).

#include "scripting/engine/classes/ArrayClass.h"
#include "scripting/engine/FunctionObject.h"
#include "scripting/engine/InlineFunction.h"
#include "scripting/engine/nodes/Statement.h"
#include "scripting/objects/ScriptingBaseObjects.h"

#include <atomic>
#include <vector>

namespace vantor
{

struct VantorJavascriptEngine::RootObject::FunctionCall : public Expression
{
    static constexpr int maxArguments = 16;

    FunctionCall (const CodeLocation& l, Expression::Ptr callee) noexcept;
    ~FunctionCall() override;

    juce::var getResult (const Scope& scope) const override;

    // A call of a script function stored under a name ("f(x)") reads the
    // returned value as a number where the body is one return statement
    // (FunctionObject::NumberResult); every other call as getResult.
    bool getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const override;

    // 0 the callee, then the arguments (1 is the first).
    Statement* getChildStatement (int index) override;
    bool replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild) override;

    Expression::Ptr object;
    std::vector<Expression::Ptr> arguments;

    // The function a method name gives on a target (see above); void when
    // there is none.
    static juce::var findFunctionCall (const Scope& scope, const juce::var& target, const juce::Identifier& name);

private:
    juce::var callValue (const Scope& scope, const juce::var& function, const juce::var& thisObject) const;

    // The first sixteen arguments, evaluated in order into values; their
    // count.
    int evaluateArguments (const Scope& scope, juce::var (&values)[maxArguments]) const;

    juce::var callNative (const Scope& scope, const juce::var::NativeFunction& function, const juce::var& thisObject) const;

    // One of the array methods that take a callback, with every argument.
    juce::var callArrayMethod (const Scope& scope, ArrayClass::CallbackMethod method, const juce::var& array) const;

    // The slot and arity of the method on the engine object; raises the
    // errors above.
    void lookUpMethod (ApiClass& api, const juce::Identifier& name, int& index, int& numArgs) const;

    // Evaluates the arguments into the five-value buffer and calls the slot.
    juce::var callApiMethod (const Scope& scope, ApiClass& api, int index, int numArgs) const;

    juce::var callInline (const Scope& scope, InlineFunction::Object& f) const;

    // A script function, with the first sixteen arguments; a null
    // thisObject stands for the calling level's object (scope.scope). With
    // numberResult the returned value goes there (void answered). Where the
    // callee has a scope object free, the arguments are evaluated straight
    // into its parameters' values (FunctionObject::callWithArguments).
    juce::var callFunction (const Scope& scope, const FunctionObject& f, juce::var* thisObject,
                            FunctionObject::NumberResult* numberResult = nullptr) const;

    // callFunction where the callee has no scope object free: the arguments
    // into a list of values first.
    juce::var callFunctionWithValues (const Scope& scope, const FunctionObject& f, juce::var* thisObject,
                                      FunctionObject::NumberResult* numberResult) const;

    // The callee as a member operator (obj.m), or null; kept with the callee.
    DotOperator* dotCallee = nullptr;

    // The callee as a scope variable (f), or null; kept with the callee.
    UnqualifiedName* nameCallee = nullptr;

    // nameCallee is an UnqualifiedName itself (its look-up read inline).
    bool plainNameCallee = false;

    // The cache of a constant engine object's method: written once by the
    // first evaluation (published by constObjectApiFunction). The cache
    // refers to the object weakly: an object that holds a function calling
    // one of its own methods (a timer's callback stopping the timer, a
    // broadcaster's listener adding a listener) would otherwise hold itself
    // through this node and never go. Once the object has gone (the
    // constant declared again), the call looks the object up as an uncached
    // one does. constObject only elects the evaluation that fills the cache.
    mutable std::atomic<bool> initialised { false };
    mutable std::atomic<bool> constObjectApiFunction { false };
    mutable std::atomic<ConstScriptingObject*> constObject { nullptr };
    mutable juce::WeakReference<ConstScriptingObject> cachedObject;
    mutable std::atomic<int> functionIndex { -1 };
    mutable std::atomic<int> numArgs { 0 };
};

struct VantorJavascriptEngine::RootObject::ApiCall : public Expression
{
    static constexpr int maxArguments = ApiClass::maxArguments;

    // numArgs (0 to 5) argument slots are filled afterwards.
    ApiCall (const CodeLocation& l, ApiClass* object, int slotIndex, int numArgs,
             const juce::Identifier& methodName = {}) noexcept;

    juce::var getResult (const Scope& scope) const override;
    bool isConstant() const override;

    // The filled argument slots by index.
    Statement* getChildStatement (int index) override;
    bool replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild) override;

    ApiClass::Ptr apiObject;
    const int functionIndex;
    const juce::Identifier functionName;
    const int numArguments;
    Expression::Ptr arguments[maxArguments];
};

struct VantorJavascriptEngine::RootObject::IsDefinedTest : public Expression
{
    IsDefinedTest (const CodeLocation& l, Expression::Ptr value) noexcept;

    juce::var getResult (const Scope& scope) const override;
    bool isConstant() const override { return operand->isConstant(); }
    Statement* getChildStatement (int index) override;

    Expression::Ptr operand;
};

} // namespace vantor
