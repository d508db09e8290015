/*
 * Holds the values one script callback works on and presents them to the debugger. Parameter
 * values are written in place, so the addresses findParameterSlot hands out stay good, and
 * resetScopeValues empties the slots without removing names. A nested run is bracketed by
 * copyScopeValues and restoreScopeValues, which match locals by position. The scope builders take
 * a snapshot, while the entries from getChild read the current value each time they are asked.
 */
#include "scripting/engine/Callback.h"

#include "scripting/engine/nodes/ControlFlowNodes.h"
#include "scripting/engine/debug/DebugInformationObjects.h"
#include "scripting/engine/nodes/ScriptValues.h"

namespace vantor
{

using Callback = VantorJavascriptEngine::RootObject::Callback;

// The clamp keeps loops up to numParameters inside the fixed arrays: 6 announced parameters become
// 4, and -1 becomes 0.
Callback::Callback (const juce::Identifier& callbackName, int numArgs, double budget)
    : name (callbackName), numParameters (juce::jlimit (0, maxParameters, numArgs)), bufferTime (budget)
{
    for (auto& v : parameterValues)
        v = juce::var::undefined();
}

Callback::~Callback()
{
    // Cleared before the members go, so that a debug entry outliving the callback finds null
    // instead of a half-destroyed object.
    masterReference.clear();
}

void Callback::setStatements (std::unique_ptr<BlockStatement> newBody)
{
    // Destroys the previous body, so a pointer obtained from getStatements earlier dangles from
    // here on. A null body leaves the callback undefined.
    body = std::move (newBody);
    defined = body != nullptr && ! body->statements.empty();
}

juce::var* Callback::findParameterSlot (const juce::Identifier& parameterName) noexcept
{
    // Searches unnamed slots as well, so parameterName has to be a real name. With duplicate names
    // the first slot wins.
    for (int i = 0; i < maxParameters; ++i)
        if (parameters[i] == parameterName)
            return parameterValues + i;

    return nullptr;
}

void Callback::setParameterValue (int index, const juce::var& newValue)
{
    jassert (juce::isPositiveAndBelow (index, maxParameters));
    ScriptValues::assign (parameterValues[index], newValue);
}

void Callback::resetScopeValues()
{
    // The set's own walk: its size and element calls are library calls.
    for (const auto& local : localProperties)
        ScriptValues::release (const_cast<juce::var&> (local.value));

    for (auto& v : parameterValues)
        ScriptValues::release (v);
}

// Copying a juce::var shares the object or array it refers to: restoring brings back which object
// a slot held, not changes made inside that object meanwhile.
Callback::ScopeValues Callback::copyScopeValues() const
{
    ScopeValues values;

    for (int i = 0; i < maxParameters; ++i)
        values.parameters[i] = parameterValues[i];

    values.locals.ensureStorageAllocated (localProperties.size());

    for (const auto& local : localProperties)
        values.locals.add (local.value);

    return values;
}

void Callback::restoreScopeValues (const ScopeValues& values)
{
    for (int i = 0; i < maxParameters; ++i)
        ScriptValues::assign (parameterValues[i], values.parameters[i]);

    // The parser adds no local to a running callback: the list is the one
    // that was copied.
    for (int i = 0; i < juce::jmin (values.locals.size(), localProperties.size()); ++i)
        ScriptValues::assign (*localProperties.getVarPointerAt (i), values.locals.getReference (i));
}

juce::DynamicObject::Ptr Callback::createScopeObject() const
{
    juce::DynamicObject::Ptr scope (new juce::DynamicObject());

    for (int i = 0; i < numParameters; ++i)
        if (! parameters[i].isNull())
            scope->setProperty (parameters[i], parameterValues[i]);

    for (const auto& local : localProperties)
        scope->setProperty (local.name, local.value);

    return scope;
}

// Keeping two objects lets a local and a parameter of the same name both show, where
// createScopeObject would keep just the local.
juce::DynamicObject::Ptr Callback::createBreakpointScope() const
{
    juce::DynamicObject::Ptr args (new juce::DynamicObject());
    juce::DynamicObject::Ptr locals (new juce::DynamicObject());

    for (int i = 0; i < numParameters; ++i)
        if (! parameters[i].isNull())
            args->setProperty (parameters[i], parameterValues[i]);

    for (const auto& local : localProperties)
        locals->setProperty (local.name, local.value);

    juce::DynamicObject::Ptr scope (new juce::DynamicObject());
    scope->setProperty ("args", args.get());
    scope->setProperty ("locals", locals.get());
    return scope;
}

juce::String Callback::getValueText() const
{
    // Read once, so the zero test and the division see the same budget. A run of 1.25 ms against
    // 10 ms gives "12.50%", one of 15 ms "150.00%", and a budget of 0 gives "0.00%".
    const auto budget = getBudget();
    const auto share = budget > 0.0 ? runTime.load (std::memory_order_relaxed) / budget * 100.0 : 0.0;
    return juce::String (share, 2) + "%";
}

int Callback::getNumChildren() const
{
    return numParameters + localProperties.size();
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> Callback::getChild (int index)
{
    if (index < 0)
        return nullptr;

    const juce::WeakReference<Callback> self (this);

    if (index < numParameters)
    {
        return new LambdaValueInformation ([self, index]() -> juce::var
                                           {
                                               if (auto* c = self.get())
                                                   return c->parameterValues[index];

                                               return {};
                                           },
                                           juce::Identifier ("%PARENT%." + parameters[index].toString()), {},
                                           DebugInformation::Callback, location);
    }

    // With two parameters, index 3 means local 1. An index past the last local gets an entry with
    // an empty local name, which reads as void.
    const auto localIndex = index - numParameters;
    const auto localName = localIndex < localProperties.size() ? localProperties.getName (localIndex) : juce::Identifier();

    // Looks the local up by name at each read instead of keeping a pointer, since the set may move
    // its values when it grows.
    return new LambdaValueInformation ([self, localName]() -> juce::var
                                       {
                                           if (auto* c = self.get())
                                               if (auto* value = c->localProperties.getVarPointer (localName))
                                                   return *value;

                                           return {};
                                       },
                                       juce::Identifier ("%PARENT%." + localName.toString()), {},
                                       DebugInformation::Callback, location);
}

} // namespace vantor
