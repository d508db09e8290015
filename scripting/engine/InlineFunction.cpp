#include "scripting/engine/InlineFunction.h"
#include "scripting/engine/ScriptValues.h"

#include "core/compression/ValueTreeReader.h"
#include "editor/debug/DebugInformation.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/engine/CycleCheckState.h"
#include "scripting/engine/NodeChildren.h"

namespace vantor
{

using RootObject = VantorJavascriptEngine::RootObject;
using Object = RootObject::InlineFunction::Object;
using InlineCall = RootObject::InlineFunction::FunctionCall;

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

void resetLocals (juce::NamedValueSet& locals) noexcept
{
    for (int i = 0; i < locals.size(); ++i)
        ScriptValues::release (*locals.getVarPointerAt (i));
}

} // namespace

//==============================================================================
Object::Object (const juce::Identifier& functionName, const juce::Array<juce::Identifier>& parameterNames,
                const juce::String& comment, const Location& location)
    : name (functionName), parameters (parameterNames), description (makeSignature (functionName, parameterNames)),
      commentText (comment), declarationLocation (location),
      externalCall (std::make_unique<FunctionCall> (CodeLocation(), this))
{
}

Object::~Object()
{
    masterReference.clear();
}

void Object::releaseKeptState() noexcept
{
    // Holding every slot keeps calls out meanwhile (one would find the table
    // full); with a thread inside a call nothing is touched.
    const auto me = juce::Thread::getCurrentThreadId();
    int numTaken = 0;

    for (auto& s : slots)
    {
        juce::Thread::ThreadID expected = nullptr;

        if (! s.holder.compare_exchange_strong (expected, me, std::memory_order_acquire, std::memory_order_relaxed))
            break;

        ++numTaken;
    }

    if (numTaken == numThreadSlots)
    {
        for (auto& s : slots)
        {
            resetLocals (s.localValues);
            s.returnValue = juce::var();
            s.currentCall = nullptr;
        }

        body = nullptr;
    }

    for (int i = 0; i < numTaken; ++i)
        slots[i].holder.store (nullptr, std::memory_order_release);
}

void Object::addLocalName (const juce::Identifier& localName)
{
    for (auto& s : slots)
        if (! s.localValues.contains (localName))
            s.localValues.set (localName, juce::var());
}

bool Object::hasLocalName (const juce::Identifier& localName) const
{
    return slots[0].localValues.contains (localName);
}

//==============================================================================
bool Object::isRunning() const noexcept
{
    for (auto& s : slots)
        if (s.holder.load (std::memory_order_acquire) != nullptr)
            return true;

    return false;
}

Object::ThreadSlot* Object::findHeldSlot() const noexcept
{
    const auto me = juce::Thread::getCurrentThreadId();

    for (auto& s : slots)
        if (s.holder.load (std::memory_order_acquire) == me)
            return &s;

    return nullptr;
}

Object::ThreadSlot* Object::enterSlot (bool onlyOwnValues) const noexcept
{
    const auto me = juce::Thread::getCurrentThreadId();

    if (auto* held = findHeldSlot())
    {
        ++held->depth;
        return held;
    }

    auto tryTake = [me] (ThreadSlot& s) noexcept
    {
        juce::Thread::ThreadID expected = nullptr;
        return s.holder.compare_exchange_strong (expected, me, std::memory_order_acquire, std::memory_order_relaxed);
    };

    // The slot with this thread's values first, then one nobody used yet,
    // then any other free one.
    ThreadSlot* taken = nullptr;

    for (auto& s : slots)
    {
        if (s.lastOwner.load (std::memory_order_relaxed) == me && tryTake (s))
        {
            // Taken over by another thread between the two reads: not ours.
            if (s.lastOwner.load (std::memory_order_relaxed) == me)
            {
                taken = &s;
                break;
            }

            s.holder.store (nullptr, std::memory_order_release);
        }
    }

    if (onlyOwnValues)
    {
        if (taken != nullptr)
            taken->depth = 1;

        return taken;
    }

    for (int pass = 0; taken == nullptr && pass < 2; ++pass)
    {
        for (auto& s : slots)
        {
            if (pass == 0 && s.lastOwner.load (std::memory_order_relaxed) != nullptr)
                continue;

            if (tryTake (s))
            {
                taken = &s;
                break;
            }
        }
    }

    if (taken == nullptr)
        return nullptr;

    // Values of another thread are not this thread's.
    if (taken->lastOwner.load (std::memory_order_relaxed) != me)
    {
        resetLocals (taken->localValues);
        taken->returnValue = juce::var();
        taken->currentCall = nullptr;
        taken->lastOwner.store (me, std::memory_order_relaxed);
    }

    taken->depth = 1;
    return taken;
}

void Object::leaveSlot (ThreadSlot& slot) const noexcept
{
    if (--slot.depth == 0)
        slot.holder.store (nullptr, std::memory_order_release);
}

Object::ScopedSlot::ScopedSlot (const Object& f, bool onlyOwnValues) noexcept
    : function (f), slot (f.enterSlot (onlyOwnValues))
{
}

Object::ScopedSlot::~ScopedSlot()
{
    if (slot != nullptr)
        function.leaveSlot (*slot);
}

void Object::finishCall (ThreadSlot& slot, const FunctionCall* call) noexcept
{
    if (slot.currentCall == call)
    {
        resetLocals (slot.localValues);
        slot.currentCall = nullptr;
    }
}

void Object::raiseTableFull (const CodeLocation& location) const
{
    location.raiseError ("Too many threads call the inline function " + name.toString() + " at once (at most "
                         + juce::String (numThreadSlots) + ")");
}

//==============================================================================
juce::var Object::callExternally (const Scope& scope, const juce::var* arguments, int numArguments)
{
    RootObject::checkAlive (ownerLife);

    const ScopedCallDepth callDepth;

    if (callDepth.exceeded())
        throw callDepth.getErrorMessage();

    const ScopedSlot held (*this);

    if (held.slot == nullptr)
        raiseTableFull (body != nullptr ? body->location : externalCall->location);

    auto& slot = *held.slot;
    auto& values = externalCall->argumentValues;
    const auto numCopied = juce::jlimit (0, (int) values.size(), numArguments);

    // Also when the body throws: the arguments and locals do not outlive
    // the call.
    struct CleanUp
    {
        ~CleanUp()
        {
            for (int i = 0; i < numCopied; ++i)
                values[(size_t) i] = juce::var();

            resetLocals (slot.localValues);
            slot.currentCall = nullptr;
        }

        std::vector<juce::var>& values;
        const int numCopied;
        ThreadSlot& slot;
    };

    slot.currentCall = externalCall.get();

    for (int i = 0; i < numCopied; ++i)
        values[(size_t) i] = arguments[i];

    juce::var result = juce::var::undefined();

    {
        const CleanUp cleanUp { values, numCopied, slot };
        const auto code = body != nullptr ? body->perform (scope, &slot.returnValue) : Statement::Normal;

        if (code == Statement::ReturnHit)
            result = slot.returnValue;
    }

    return result;
}

//==============================================================================
juce::Identifier Object::getObjectClassName() const
{
    static const juce::Identifier className ("InlineFunction");
    return className;
}

juce::String Object::getValueText() const
{
    const ScopedSlot held (*this, true);
    return held.slot != nullptr ? ValueTreeReader::toText (held.slot->returnValue) : juce::String();
}

juce::AttributedString Object::getDescription() const
{
    return createDescriptionText (commentText, toStrings (parameters));
}

juce::DynamicObject::Ptr Object::makeLocalScope()
{
    juce::DynamicObject::Ptr scope (new juce::DynamicObject());
    const ScopedSlot held (*this, true);

    // Outside a call the parameters are void: the external call node holds
    // values only while some thread is inside an external call, and those
    // are that thread's (reading them here would race with it).
    const FunctionCall* call = nullptr;

    if (held.slot != nullptr)
    {
        for (const auto& local : held.slot->localValues)
            scope->setProperty (local.name, local.value);

        call = held.slot->currentCall;
    }

    for (int i = 0; i < parameters.size(); ++i)
        scope->setProperty (parameters[i], call != nullptr ? call->argumentValues[(size_t) i] : juce::var());

    return scope;
}

//==============================================================================
void Object::armCycleCheck()
{
    armed.store (true);
}

bool Object::walkReferences (CycleCheckState& state, const juce::Identifier& id)
{
    bool ok = true;

    {
        const ScopedSlot held (*this, true);

        if (held.slot != nullptr)
        {
            const auto prefix = id.toString() + ".";

            for (const auto& local : held.slot->localValues)
            {
                if (! state.checkValue (local.value, prefix + local.name.toString()) || state.shouldStop())
                {
                    ok = false;
                    break;
                }
            }

            resetLocals (held.slot->localValues);
        }
    }

    armed.store (false);
    return ok;
}

//==============================================================================
InlineCall::FunctionCall (const CodeLocation& l, Object* f)
    : Expression (l), function (f), argumentValues ((size_t) f->parameters.size())
{
}

juce::var InlineCall::getResult (const Scope& scope) const
{
    // The arguments first: an inline call among them (of this function too)
    // has run to its end before this call becomes the current one.
    const auto numArguments = juce::jmin (argumentExpressions.size(), argumentValues.size());

    auto resetArguments = [this]() noexcept
    {
        for (auto& v : argumentValues)
            v = juce::var();
    };

    try
    {
        for (size_t i = 0; i < numArguments; ++i)
        {
            // A number goes into the emptied value without a juce::var on the way.
            ScriptValues::Number n;
            std::optional<juce::var> value;

            if (! argumentExpressions[i]->getNumber (scope, n, value) || value.has_value())
                argumentValues[i] = std::move (*value);
            else if (! ScriptValues::storeNumber (argumentValues[i], n))
                argumentValues[i] = ScriptValues::toVar (n);
        }
    }
    catch (...)
    {
        // The values of the arguments before the one that threw do not
        // outlive the call either.
        resetArguments();
        throw;
    }

    const ScopedCallRecord record (scope.root.get(), function->name, location);
    const ScopedCallDepth callDepth;
    const Object::ScopedSlot held (*function);

    if (held.slot == nullptr || callDepth.exceeded())
    {
        resetArguments();

        if (held.slot == nullptr)
            function->raiseTableFull (location);

        location.raiseError (callDepth.getErrorMessage());
    }

    auto& slot = *held.slot;

    struct CleanUp
    {
        ~CleanUp()
        {
            Object::finishCall (slot, call);

            // The node keeps nothing between calls: a returned value that
            // holds a function whose body has this node would else keep
            // that function alive in a cycle.
            slot.returnValue = call->callReturnValue;
            call->callReturnValue = juce::var();

            for (auto& v : call->argumentValues)
                v = juce::var();
        }

        Object::ThreadSlot& slot;
        const FunctionCall* call;
    };

    slot.currentCall = this;

    const CleanUp cleanUp { slot, this };
    const auto code = function->body != nullptr ? function->body->perform (scope, &callReturnValue) : Statement::Normal;

    return code == Statement::ReturnHit ? callReturnValue : juce::var();
}

RootObject::Statement* InlineCall::getChildStatement (int index)
{
    return NodeChildren::at (argumentExpressions, index);
}

bool InlineCall::replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild)
{
    return NodeChildren::replace (argumentExpressions, newChild, oldChild);
}

//==============================================================================
RootObject::InlineFunction::ParameterReference::ParameterReference (const CodeLocation& l, Object* f, int parameterIndex) noexcept
    : Expression (l), function (f), index (parameterIndex)
{
}

juce::var RootObject::InlineFunction::ParameterReference::getResult (const Scope& scope) const
{
    const auto* v = findValue (scope);
    return v != nullptr ? *v : juce::var();
}

bool RootObject::InlineFunction::ParameterReference::getNumber (const Scope& scope, ScriptValues::Number& n,
                                                                std::optional<juce::var>& value) const
{
    const auto* v = findValue (scope);

    if (v == nullptr)
    {
        n = {};
        return true;
    }

    if (ScriptValues::readNumber (*v, n))
        return true;

    value.emplace (*v);
    return false;
}

const juce::var* RootObject::InlineFunction::ParameterReference::findValue (const Scope&) const
{
    const auto* slot = function->findHeldSlot();

    if (slot == nullptr || slot->currentCall == nullptr)
        location.raiseError ("Accessing parameter reference outside the function call");

    const auto& values = slot->currentCall->argumentValues;
    return juce::isPositiveAndBelow (index, (int) values.size()) ? &values[(size_t) index] : nullptr;
}

juce::Identifier RootObject::InlineFunction::ParameterReference::getVariableName() const
{
    return function->parameters[index];
}

//==============================================================================
RootObject::InlineFunction::ValueReference::ValueReference (const CodeLocation& l, Object& f) : Expression (l), function (&f)
{
}

juce::var RootObject::InlineFunction::ValueReference::getResult (const Scope&) const
{
    if (auto* f = function.get())
        return juce::var (f);

    return juce::var::undefined();
}

//==============================================================================
RootObject::LocalVarStatement::LocalVarStatement (const CodeLocation& l, InlineFunction::Object* f, const juce::Identifier& n,
                                                  Expression::Ptr init) noexcept
    : Statement (l), function (f), name (n), initialiser (std::move (init))
{
}

RootObject::Statement::ResultCode RootObject::LocalVarStatement::perform (const Scope& scope, juce::var*) const
{
    auto value = initialiser->getResult (scope);

    if (auto* slot = function->findHeldSlot())
        ScriptValues::setProperty (slot->localValues, name, value);

    return Normal;
}

RootObject::Statement* RootObject::LocalVarStatement::getChildStatement (int index)
{
    return index == 0 ? initialiser.get() : nullptr;
}

//==============================================================================
RootObject::LocalReference::LocalReference (const CodeLocation& l, InlineFunction::Object* f, const juce::Identifier& n) noexcept
    : Expression (l), function (f), name (n)
{
}

juce::var RootObject::LocalReference::getResult (const Scope&) const
{
    if (const auto* slot = function->findHeldSlot())
        if (auto* value = slot->localValues.getVarPointer (name))
            return *value;

    return {};
}

void RootObject::LocalReference::assign (const Scope&, const juce::var& newValue) const
{
    if (auto* slot = function->findHeldSlot())
        ScriptValues::setProperty (slot->localValues, name, newValue);
}

} // namespace vantor
