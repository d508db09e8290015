/*
 * Searches variables outwards through the scope levels and gives the node classes the behaviour
 * they have when a subclass overrides nothing. The defaults build on one another: getNumber goes
 * through getResult, assignNumber through assign, getInteger through findStoredValue, and an
 * expression run as a statement goes through getNumber. A node that overrides getResult and assign
 * therefore gets matching number versions, which it may replace with faster ones.
 */
#include "scripting/engine/nodes/Statement.h"

#include "scripting/engine/nodes/ScriptValues.h"

#include <new>

namespace vantor
{

using RootObject = VantorJavascriptEngine::RootObject;

//==============================================================================
RootObject::Scope::Scope (const Scope* parentScope, RootObject::Ptr rootObject, juce::DynamicObject::Ptr scopeObject) noexcept
    : parent (parentScope), heldRoot (std::move (rootObject)), heldScope (std::move (scopeObject)),
      root (heldRoot.get()), scope (heldScope.get())
{
}

// heldRoot and heldScope stay null here, so the caller's reference must outlast the level. The
// root doubles as the scope object, which makes its properties the outermost variables.
RootObject::Scope::Scope (RootObject& heldRootObject) noexcept : root (&heldRootObject), scope (&heldRootObject)
{
}

RootObject::Scope::Scope (const Scope& parentScope, juce::DynamicObject& heldScopeObject) noexcept
    : parent (&parentScope), root (parentScope.root), scope (&heldScopeObject)
{
}

// The innermost holder wins even when its value is undefined: an inner x that is undefined hides
// an outer x of 5. Frame levels have no object and are passed over.
juce::var RootObject::Scope::findSymbolInParentScopes (const juce::Identifier& name) const
{
    for (auto* s = this; s != nullptr; s = s->parent)
        if (s->scope != nullptr)
            if (auto* value = s->scope->getProperties().getVarPointer (name))
                return *value;

    return juce::var::undefined();
}

// The address points into the object's property list, so adding or removing properties there can
// invalidate it.
juce::var* RootObject::Scope::findRootClassProperty (const juce::Identifier& className, const juce::Identifier& propertyName) const
{
    if (root != nullptr)
        if (auto* classObject = root->getProperty (className).getDynamicObject())
            return classObject->getProperties().getVarPointer (propertyName);

    return nullptr;
}

//==============================================================================
RootObject::Statement::~Statement() = default;

RootObject::Statement::ResultCode RootObject::Statement::perform (const Scope&, juce::var*) const
{
    return Normal;
}

RootObject::Statement* RootObject::Statement::getChildStatement (int)
{
    return nullptr;
}

bool RootObject::Statement::replaceChildStatement (Ptr&, Statement*)
{
    return false;
}

//==============================================================================
juce::var RootObject::Expression::getResult (const Scope&) const
{
    return juce::var::undefined();
}

bool RootObject::Expression::getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const
{
    // The result's life is ended by hand: a number needs no destructor call.
    union Result
    {
        Result() noexcept {}
        ~Result() {}

        juce::var v;
    } result;

    // If getResult throws, v was never built, and the union's empty destructor leaves it alone.
    new (&result.v) juce::var (getResult (scope));

    if (ScriptValues::readNumber (result.v, n))
    {
        ScriptValues::destroyValue (result.v);
        return true;
    }

    value.emplace (std::move (result.v));
    // A moved-from var is still a live object, and the union will not destroy it, hence the
    // explicit call.
    result.v.~var();
    return false;
}

void RootObject::Expression::assign (const Scope&, const juce::var&) const
{
    location.raiseError ("Cannot assign to this expression!");
}

void RootObject::Expression::assignNumber (const Scope& scope, const ScriptValues::Number& n) const
{
    assign (scope, ScriptValues::toVar (n));
}

const juce::var* RootObject::Expression::findStoredValue (const Scope&) const
{
    return nullptr;
}

bool RootObject::Expression::getInteger (const Scope& scope, juce::int64& i) const
{
    const auto* v = findStoredValue (scope);
    return v != nullptr && ScriptValues::readInteger (*v, i);
}

juce::Identifier RootObject::Expression::getVariableName() const
{
    return {};
}

RootObject::Statement::ResultCode RootObject::Expression::perform (const Scope& scope, juce::var*) const
{
    // A value nested deeply that nothing else keeps goes without recursion;
    // a number needs no release.
    ScriptValues::Number n;
    std::optional<juce::var> value;

    // A false answer from getNumber means that value is set, so it can be dereferenced here.
    if (! getNumber (scope, n, value))
        ScriptValues::release (*value);

    return Normal;
}

} // namespace vantor
