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
// FunctionCall: a call of a value. The callee is the object expression; for
// a method call ("obj.m(x)") it is a DotOperator whose parent yields the
// object, which the method sees as its this-object. This is the call's first
// form; the resolution of methods grows with the root object's built-in
// classes. What it calls, in this order:
//   - obj.m(...) on an engine object with an API class: its method m, looked
//     up by name, with up to five arguments (surplus ones are not evaluated;
//     an unknown name gives void without a call);
//   - obj.m(...) where the property m of a plain object holds an inline
//     function, and f(...) where f yields one: the inline function as called
//     from outside (InlineFunction::Object::callExternally);
//   - otherwise the callee value (for obj.m(...) the object's property m):
//     a native method is called with the this-object and the arguments, a
//     FunctionObject is invoked (this-object: the object of a method call,
//     else the scope's object); a plain object's method found through its
//     method-invocation operation last. Up to sixteen arguments are
//     evaluated and passed; anything else gives void.
// A message text thrown while the call runs (by an argument, the method or
// the function) becomes a located error at the call.
//
// IsDefinedTest: "isDefined(x)": false when x is undefined or void, true for
// every other value (0, false and "" included).
//
// Threads: the nodes keep no state while they run (the argument values live
// on the calling thread's stack). An ApiCall with numeric arguments
// allocates nothing beyond what the method does.

#include "scripting/engine/Statement.h"
#include "scripting/objects/ScriptingBaseObjects.h"

#include <vector>

namespace vantor
{

struct VantorJavascriptEngine::RootObject::FunctionCall : public Expression
{
    static constexpr int maxArguments = 16;

    FunctionCall (const CodeLocation& l, Expression::Ptr callee) noexcept;

    juce::var getResult (const Scope& scope) const override;

    // 0 the callee, then the arguments (1 is the first).
    Statement* getChildStatement (int index) override;
    bool replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild) override;

    Expression::Ptr object;
    std::vector<Expression::Ptr> arguments;

private:
    juce::var callValue (const Scope& scope, const juce::var& function, const juce::var& thisObject) const;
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
