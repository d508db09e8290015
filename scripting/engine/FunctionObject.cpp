#include "scripting/engine/FunctionObject.h"
#include "scripting/engine/nodes/ScriptValues.h"

#include "scripting/engine/CallDepth.h"
#include "scripting/engine/nodes/ControlFlowNodes.h"
#include "scripting/engine/nodes/ReleaseCheck.h"
#include "scripting/engine/debug/CycleCheckState.h"
#include "scripting/engine/debug/DebugInformationObjects.h"
#include "scripting/engine/parser/Parser.h"

#include <cstring>
#include <cxxabi.h>
#include <new>
#include <utility>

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

// The calling thread's id, asked of the system once per thread. Kept in the
// thread's static block (initial-exec, as every value of the engine's calls
// on the audio thread): the general model's look-up in a loaded plug-in may
// allocate on a thread's first use.
juce::Thread::ThreadID currentThreadId() noexcept
{
    static thread_local juce::Thread::ThreadID id __attribute__ ((tls_model ("initial-exec"))) = nullptr;

    if (id == nullptr)
        id = juce::Thread::getCurrentThreadId();

    return id;
}

const juce::var& undefinedValue()
{
    static const juce::var undefined = juce::var::undefined();
    return undefined;
}

// Places "this" and the arguments into a new call's void values (the first
// value is "this", the parameters follow): the given object, or else the
// calling level's. The root (a call from a callback or the top level),
// which the engine and the levels of the run hold while the call runs, is
// referred to without counting: a store over the value before the end of
// the call leaves it held still. Gives the root when it was placed so.
// With a null arguments list the first numArguments parameters' values
// were written in place already, and the rest become undefined.
template <typename Value, typename CallScope>
[[gnu::always_inline]] inline juce::ReferenceCountedObject* placeThisAndArguments (Value* slot, int numParameters,
                                                                                   const CallScope& scope, juce::var* thisObject,
                                                                                   const juce::var* arguments, int numArguments)
{
    auto& thisSlot = (slot++)->value;
    juce::ReferenceCountedObject* uncounted = nullptr;

    if (thisObject != nullptr)
    {
        ScriptValues::moveIntoEmpty (thisSlot, *thisObject);
    }
    else
    {
        auto* callerObject = static_cast<juce::ReferenceCountedObject*> (scope.scope.get());

        if (callerObject != nullptr && scope.scope.get() == scope.root.get() && callerObject->getReferenceCount() > 1
            && ScriptValues::placeUncounted (thisSlot, callerObject))
            uncounted = callerObject;
        else
            thisSlot = juce::var (callerObject);
    }

    if (arguments == nullptr)
    {
        // The first numArguments were written in place
        // (FunctionObject::callWithArguments): a parameter left without an
        // argument is undefined.
        for (int i = 0; i < numParameters; ++i, ++slot)
            if (i >= numArguments)
                ScriptValues::copyIntoEmpty (slot->value, undefinedValue());

        return uncounted;
    }

    for (int i = 0; i < numParameters; ++i, ++slot)
        ScriptValues::copyIntoEmpty (slot->value, i < numArguments ? arguments[i] : undefinedValue());

    return uncounted;
}

} // namespace

// Complete here, where the destructor deletes it (so that each spare
// object is let go).
struct FunctionObject::SpareScopes
{
    // With the function's two, one for each call of a nesting as deep as
    // calls may go.
    static constexpr int count = ScopedCallDepth::maxDepth;

    OwnScope scopes[count];
};

FunctionObject::FunctionObject() = default;

FunctionObject::~FunctionObject()
{
    masterReference.clear();
    delete spareScopes.load (std::memory_order_acquire);
}

void FunctionObject::prepareCallLayout()
{
    callLayout.clear();
    callLayout.push_back (thisName());

    for (const auto& p : parameters)
        if (std::find (callLayout.begin(), callLayout.end(), p) == callLayout.end())
            callLayout.push_back (p);

    // A call's own scope object with these names is made now (on the
    // compiling thread), so that no call makes it.
    reusesScope = captureExpressions.empty() && (int) callLayout.size() == parameters.size() + 1;
    ownerScope.object = reusesScope ? makeCallLayoutObject() : nullptr;
    sharedScope.object = reusesScope ? makeCallLayoutObject() : nullptr;
}

int FunctionObject::getCallSlot (const juce::Identifier& parameterName) const noexcept
{
    if (parameterName == thisName())
        return -1;

    for (size_t i = 0; i < callLayout.size(); ++i)
        if (callLayout[i] == parameterName)
            return (int) i;

    return -1;
}

bool FunctionObject::bodyReleasesNothing() const noexcept
{
    auto answer = releaseFreeBody.load (std::memory_order_relaxed);

    if (answer < 0)
    {
        answer = body != nullptr && ReleaseCheck::releasesNothing (*body) ? 1 : 0;
        releaseFreeBody.store (answer, std::memory_order_relaxed);
    }

    return answer != 0;
}

bool FunctionObject::askBodyRunsOnFrame() const noexcept
{
    const signed char answer = reusesScope && parameters.size() <= maxFrameParameters && bodyReleasesNothing()
                                       && ! ReleaseCheck::readsNamesOf (*body, callLayout)
                                   ? 1
                                   : 0;

    if (answer != 0 && body->statements.size() == 1 && body->scopedStatements.empty())
    {
        const auto* statement = body->statements.front().get();

        if (const auto* returned = statement->getReturnedExpression())
        {
            frameReturnStatement.store (statement, std::memory_order_relaxed);
            frameReturnExpression.store (returned, std::memory_order_release);
        }
    }

    frameBody.store (answer, std::memory_order_release);
    return answer != 0;
}

juce::DynamicObject::Ptr FunctionObject::makeCallLayoutObject() const
{
    juce::DynamicObject::Ptr object (new juce::DynamicObject());

    for (const auto& name : callLayout)
        object->setProperty (name, juce::var());

    return object;
}

FunctionObject::ValueList FunctionObject::valuesOf (juce::DynamicObject& scopeObject) noexcept
{
    // (The object is the function's own: its list may be written.)
    const auto& properties = scopeObject.getProperties();
    auto* first = const_cast<juce::NamedValueSet::NamedValue*> (properties.begin());
    return { first, const_cast<juce::NamedValueSet::NamedValue*> (properties.end()) };
}

bool FunctionObject::holdsCallLayout (juce::DynamicObject& scopeObject) const noexcept
{
    const auto& properties = scopeObject.getProperties();
    const auto* p = properties.begin();

    if (callLayout.empty() || (size_t) (properties.end() - p) != callLayout.size())
        return false;

    for (const auto& name : callLayout)
        if ((p++)->name != name)
            return false;

    return true;
}

// Before a body runs: the engine that made the function still lives, the
// call depth (counted by the caller's callDepth) is within its limit, and
// the slice's check point is passed.
[[gnu::always_inline]] static inline void enterBody (const RootObject::LifeFlag& ownerLife, const ScopedCallDepth& callDepth)
{
    if (ownerLife != nullptr && ! ownerLife->load (std::memory_order_acquire)) [[unlikely]]
        RootObject::checkAlive (ownerLife);

    if (callDepth.exceeded())
        throw callDepth.getErrorMessage();

    ScriptSlices::checkPoint();
}

// Inlined into each way of a call (the hot path of every script call).
[[gnu::always_inline]] inline juce::var FunctionObject::runBody (const Scope& scope, juce::DynamicObject& scopeObject,
                                                                 NumberResult* numberResult) const
{
    const ScopedCallDepth callDepth;
    enterBody (ownerLife, callDepth);

    juce::var returnValue;

    if (body != nullptr)
    {
        const Scope functionScope (scope, scopeObject);

        if (numberResult != nullptr
            && body->evaluateSingleReturnNumber (functionScope, numberResult->n, numberResult->value, numberResult->isNumber))
            return {};

        if (! body->evaluateSingleReturn (functionScope, returnValue))
            body->perform (functionScope, &returnValue);
    }

    if (numberResult != nullptr)
    {
        numberResult->take (std::move (returnValue));
        return {};
    }

    return returnValue;
}

juce::var FunctionObject::invokeWithOwnScope (OwnScope& own, const Scope& scope, juce::var* thisObject,
                                              const juce::var* arguments, int numArguments, NumberResult* numberResult) const
{
    // The call holds own (its flag is raised).
    struct Finish
    {
        ~Finish()
        {
            auto& object = *own.object;

            if (uncountedThis != nullptr)
            {
                // "this" refers to the calling level's object without a
                // count of its own (the caller holds it). Whatever stored
                // over that value or removed it let go of one reference it
                // never had: that one comes back.
                const auto values = valuesOf (object);
                auto* first = values.begin();

                if (first != values.end() && first->name == thisName() && ScriptValues::holdsUncounted (first->value, uncountedThis))
                    ScriptValues::forgetUncounted (first->value);
                else
                    uncountedThis->incReferenceCount();
            }

            if (object.getReferenceCount() == 1 && function.holdsCallLayout (object))
            {
                // Nothing else holds it: the values go (without recursing
                // into what they hold, also when an error leaves the call)
                // and the names stay for the next call.
                for (auto& value : valuesOf (object))
                    ScriptValues::release (value.value);
            }
            else
            {
                // Kept by something else (it goes on without "this"), or
                // given other names (a local declared in the body): the next
                // call makes a new one. Held by nothing else, its values go
                // first, without recursing into what they hold.
                if (object.getReferenceCount() != 1)
                    object.removeProperty (thisName());
                else
                    for (auto& value : valuesOf (object))
                        ScriptValues::release (value.value);

                own.object = nullptr;
            }

            own.inUse.store (false, std::memory_order_release);
        }

        const FunctionObject& function;
        OwnScope& own;
        juce::ReferenceCountedObject* uncountedThis = nullptr;
    };

    if (own.object != nullptr && bodyReleasesNothing())
        return invokeReleaseFree (own, scope, thisObject, arguments, numArguments, numberResult);

    // Only after something else kept the last one.
    if (own.object == nullptr)
    {
        try
        {
            own.object = makeCallLayoutObject();
        }
        catch (...)
        {
            own.inUse.store (false, std::memory_order_release);
            throw;
        }
    }

    Finish finish { *this, own };

    // Every value is void here (released after the last call).
    if (auto* uncounted = placeThisAndArguments (valuesOf (*own.object).begin(), parameters.size(), scope, thisObject, arguments,
                                                 numArguments))
        finish.uncountedThis = uncounted;

    return runBody (scope, *own.object, numberResult);
}

juce::var FunctionObject::invokeReleaseFree (OwnScope& own, const Scope& scope, juce::var* thisObject,
                                             const juce::var* arguments, int numArguments, NumberResult* numberResult) const
{
    // The body stores, declares and calls nothing: the scope object keeps
    // its names, and "this" holds what is placed here until the end, so the
    // end lets go of the values without comparing names or looking at what
    // "this" holds now.
    struct Finish
    {
        ~Finish()
        {
            if (uncounted)
                ScriptValues::forgetUncounted (values.begin()->value);

            if (own.object->getReferenceCount() == 1)
            {
                for (auto& value : values)
                    ScriptValues::release (value.value);
            }
            else
            {
                // Held by something else after all: it goes on without
                // "this", and the next call makes a new one.
                own.object->removeProperty (thisName());
                own.object = nullptr;
            }

            own.inUse.store (false, std::memory_order_release);
        }

        OwnScope& own;
        const ValueList values;
        bool uncounted = false;
    };

    Finish finish { own, valuesOf (*own.object) };
    finish.uncounted = placeThisAndArguments (finish.values.begin(), parameters.size(), scope, thisObject, arguments, numArguments)
                       != nullptr;

    return runBody (scope, *own.object, numberResult);
}

void FunctionObject::callOnFrame (const Scope& scope, const Expression::Ptr* arguments, int numArguments,
                                  const CodeLocation& callLocation, juce::var* result, NumberResult* numberResult) const
{
    // Only the values written are made, and each goes as a scope object's
    // value goes (without recursing into what it holds). The body stores
    // nothing, so a value is at the end what was written: a number or an
    // empty value, written without the value's calls, needs nothing then
    // (its bit in needsRelease stays clear).
    struct Frame
    {
        ~Frame()
        {
            for (int i = 0; needsRelease != 0; ++i, needsRelease >>= 1)
            {
                if ((needsRelease & 1) != 0)
                {
                    ScriptValues::release (get()[i]);
                    ScriptValues::destroyValue (get()[i]);
                }
            }
        }

        juce::var* get() noexcept { return std::launder (reinterpret_cast<juce::var*> (storage)); }
        void* slot (int i) noexcept { return storage + (size_t) i * sizeof (juce::var); }

        // A copy of value into the next slot.
        void copy (const juce::var& value)
        {
            if (ScriptValues::Detail::isKnownNumber (value))
            {
                std::memcpy (slot (count++), static_cast<const void*> (&value), sizeof (juce::var));
                return;
            }

            new (slot (count)) juce::var (value);
            needsRelease |= 1u << count++;
        }

        alignas (juce::var) unsigned char storage[maxFrameParameters * sizeof (juce::var)];
        int count = 0;
        unsigned needsRelease = 0;
    } frame;

    static_assert (maxFrameParameters <= 32, "one bit of needsRelease per parameter");

    const auto numParameters = parameters.size();

    for (int i = 0; i < numArguments; ++i)
    {
        const auto& argument = *arguments[i];

        if (i >= numParameters)
        {
            const auto dropped = argument.getResult (scope);
            continue;
        }

        // A value kept in storage (a name, a local, a slot) is copied from
        // there, a number without the value's calls.
        if (auto* stored = argument.findStoredValue (scope))
        {
            frame.copy (*stored);
            continue;
        }

        ScriptValues::Number number;
        std::optional<juce::var> value;

        if (argument.getNumber (scope, number, value) && ! value.has_value()
            && ScriptValues::constructNumber (frame.slot (frame.count), number))
        {
            ++frame.count;
            continue;
        }

        auto* slot = frame.slot (frame.count);

        if (value.has_value())
            new (slot) juce::var (std::move (*value));
        else
            new (slot) juce::var (ScriptValues::toVar (number));

        frame.needsRelease |= 1u << frame.count++;
    }

    while (frame.count < numParameters)
        frame.copy (undefinedValue());

    const ScopedCallRecord record (scope.root.get(), name, callLocation);

    // What runBody does, in a level without a scope object.
    const ScopedCallDepth callDepth;
    enterBody (ownerLife, callDepth);

    const Scope functionScope (scope, frame.get());

    // A body of one return statement: its expression at once, what the
    // system throws located at that statement as the block locates it (its
    // runLocated written out: the shared form measured slower here).
    if (const auto* returned = frameReturnExpression.load (std::memory_order_acquire))
    {
        const auto* statement = frameReturnStatement.load (std::memory_order_relaxed);

        try
        {
            if (numberResult != nullptr)
                numberResult->isNumber = returned->getNumber (functionScope, numberResult->n, numberResult->value);
            else
                *result = returned->getResult (functionScope);
        }
        catch (const RootObject::Error&)
        {
            throw;
        }
        catch (const juce::String&)
        {
            throw; // a native function's message: the node of the call locates it
        }
        catch (VantorJavascriptEngine::Breakpoint&)
        {
            throw;
        }
        catch (abi::__forced_unwind&)
        {
            throw;
        }
        catch (...)
        {
            statement->location.raiseSystemError();
        }

        return;
    }

    if (numberResult != nullptr
        && body->evaluateSingleReturnNumber (functionScope, numberResult->n, numberResult->value, numberResult->isNumber))
        return;

    juce::var returnValue;

    if (! body->evaluateSingleReturn (functionScope, returnValue))
        body->perform (functionScope, &returnValue);

    if (numberResult != nullptr)
        numberResult->take (std::move (returnValue));
    else
        *result = std::move (returnValue);
}

bool FunctionObject::callWithArguments (const Scope& scope, juce::var* thisObject, const Expression::Ptr* arguments,
                                        int numArguments, const CodeLocation& callLocation, juce::var& result,
                                        NumberResult* numberResult) const
{
    if (bodyRunsOnFrame())
    {
        callOnFrame (scope, arguments, numArguments, callLocation, &result, numberResult);
        return true;
    }

    auto* own = takeOwnScope();

    if (own == nullptr)
        return false;

    if (own->object == nullptr)
    {
        // Only after something else kept the last one.
        try
        {
            own->object = makeCallLayoutObject();
        }
        catch (...)
        {
            own->inUse.store (false, std::memory_order_release);
            throw;
        }
    }

    // Until the call runs: an argument that throws releases what was
    // written (nothing but this call saw the object) and gives it back.
    struct Arguments
    {
        ~Arguments()
        {
            if (own == nullptr)
                return;

            for (int i = 0; i < written; ++i)
                ScriptValues::release (first[i].value);

            own->inUse.store (false, std::memory_order_release);
        }

        OwnScope* own;
        juce::NamedValueSet::NamedValue* first;
        int written = 0;
    };

    const auto values = valuesOf (*own->object);
    const auto numParameters = parameters.size();
    Arguments placed { own, values.begin() + 1 };

    for (int i = 0; i < numArguments; ++i)
    {
        const auto& argument = *arguments[i];

        if (i >= numParameters)
        {
            const auto dropped = argument.getResult (scope);
            continue;
        }

        auto& slot = placed.first[i].value;

        // A value kept in storage (a name, a local, a slot) is copied from
        // there, a number without the value's calls.
        if (auto* stored = argument.findStoredValue (scope))
        {
            ScriptValues::copyIntoEmpty (slot, *stored);
        }
        else
        {
            ScriptValues::Number number;
            std::optional<juce::var> value;

            if (! argument.getNumber (scope, number, value) || value.has_value())
                ScriptValues::moveIntoEmpty (slot, *value);
            else if (! ScriptValues::storeNumber (slot, number))
                slot = ScriptValues::toVar (number);
        }

        ++placed.written;
    }

    const ScopedCallRecord record (scope.root.get(), name, callLocation);
    const auto written = placed.written;

    // From here the call's end gives the object back.
    placed.own = nullptr;
    result = bodyReleasesNothing() ? invokeReleaseFree (*own, scope, thisObject, nullptr, written, numberResult)
                                   : invokeWithOwnScope (*own, scope, thisObject, nullptr, written, numberResult);
    return true;
}

void FunctionObject::NumberResult::take (juce::var&& returned)
{
    isNumber = ScriptValues::readNumber (returned, n);

    if (! isNumber)
        value.emplace (std::move (returned));
}

juce::var FunctionObject::invoke (const Scope& scope, const juce::var::NativeFunctionArgs& args) const
{
    return invoke (scope, juce::var (args.thisObject), args.arguments, args.numArguments);
}

juce::var FunctionObject::invoke (const Scope& scope, juce::var&& thisObject, const juce::var* arguments, int numArguments) const
{
    if (auto* own = takeOwnScope())
        return invokeWithOwnScope (*own, scope, &thisObject, arguments, numArguments);

    return invokeWithNewScope (scope, std::move (thisObject), arguments, numArguments);
}

juce::var FunctionObject::invokeFromLevel (const Scope& scope, const juce::var* arguments, int numArguments) const
{
    if (auto* own = takeOwnScope())
        return invokeWithOwnScope (*own, scope, nullptr, arguments, numArguments);

    return invokeWithNewScope (scope, juce::var (scope.scope.get()), arguments, numArguments);
}

FunctionObject::OwnScope* FunctionObject::takeOwnScope() const noexcept
{
    // The function's own scope objects serve one call at a time each: the
    // first thread that calls the function has one to itself (taken and
    // given back with plain reads and writes), the others share the second
    // (taken with an exchange); a call that finds both in use (recursion,
    // threads at once) takes a spare one, and one that finds every spare in
    // use too makes its own.
    if (! reusesScope)
        return nullptr;

    const auto me = currentThreadId();
    auto owner = scopeOwner.load (std::memory_order_relaxed);

    if (owner == nullptr && scopeOwner.compare_exchange_strong (owner, me, std::memory_order_relaxed))
        owner = me;

    if (owner == me && ! ownerScope.inUse.load (std::memory_order_acquire))
    {
        ownerScope.inUse.store (true, std::memory_order_relaxed);
        return &ownerScope;
    }

    if (! sharedScope.inUse.exchange (true, std::memory_order_acquire))
        return &sharedScope;

    return takeSpareScope();
}

FunctionObject::OwnScope* FunctionObject::takeSpareScope() const noexcept
{
    auto* spares = spareScopes.load (std::memory_order_acquire);

    if (spares == nullptr)
    {
        // The first time calls nest: made once (this call may allocate, as
        // a first run may), or nothing when there is no memory for it.
        auto* made = new (std::nothrow) SpareScopes();

        if (made == nullptr)
            return nullptr;

        if (spareScopes.compare_exchange_strong (spares, made, std::memory_order_acq_rel, std::memory_order_acquire))
            spares = made;
        else
            delete made;
    }

    for (auto& spare : spares->scopes)
        if (! spare.inUse.load (std::memory_order_relaxed) && ! spare.inUse.exchange (true, std::memory_order_acquire))
            return &spare;

    return nullptr;
}

juce::var FunctionObject::invokeWithNewScope (const Scope& scope, juce::var&& thisObject, const juce::var* arguments,
                                              int numArguments) const
{
    juce::DynamicObject::Ptr functionScope (new juce::DynamicObject());

    // The call's locals go without recursing into what they hold, also when
    // an error leaves the call (unless something kept the scope).
    struct ReleaseLocals
    {
        ~ReleaseLocals()
        {
            if (scopeObject->getReferenceCount() != 1)
            {
                // Kept by something else: it goes on without "this".
                scopeObject->removeProperty (thisName());
                return;
            }

            auto& locals = scopeObject->getProperties();

            for (int i = 0; i < locals.size(); ++i)
                ScriptValues::release (*locals.getVarPointerAt (i));
        }

        juce::DynamicObject::Ptr& scopeObject;
    } releaseLocals { functionScope };

    functionScope->setProperty (thisName(), std::move (thisObject));
    return invokeWithScopeObject (scope, juce::var::NativeFunctionArgs (juce::var(), arguments, numArguments), functionScope);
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

    return runBody (scope, *scopeObject);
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

void FunctionObject::setCapturedScope (const juce::var& scope)
{
    juce::var old;

    {
        const SpinReadWriteLock::ScopedWrite sl (capturedScopeLock);
        old = std::exchange (capturedScope, scope);
    }

    // The scope that goes is released outside the lock.
}

juce::var FunctionObject::getCapturedScope() const
{
    const SpinReadWriteLock::ScopedRead sl (capturedScopeLock);
    return capturedScope;
}

int FunctionObject::getNumChildren() const
{
    if (auto* scope = getCapturedScope().getDynamicObject())
        return scope->getProperties().size();

    return 0;
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> FunctionObject::getChild (int index)
{
    const auto held = getCapturedScope();
    auto* scope = held.getDynamicObject();

    if (scope == nullptr || ! juce::isPositiveAndBelow (index, scope->getProperties().size()))
        return nullptr;

    const auto propertyName = scope->getProperties().getName (index);
    const juce::WeakReference<FunctionObject> self (this);

    return new LambdaValueInformation ([self, index, propertyName]() -> juce::var
                                       {
                                           auto* f = self.get();

                                           if (f == nullptr)
                                               return {};

                                           // The getter runs on the thread that shows the entry:
                                           // it never waits for the engine storing a scope.
                                           const SpinReadWriteLock::ScopedTryRead sl (f->capturedScopeLock);

                                           if (! sl.holdsLock() && ! f->capturedScopeLock.isWriteLockedByCurrentThread())
                                               return {};

                                           auto* s = f->capturedScope.getDynamicObject();

                                           // A slot that now holds another name (the cycle check
                                           // dropped "this" before it) is not this entry's.
                                           if (s == nullptr || ! juce::isPositiveAndBelow (index, s->getProperties().size())
                                               || s->getProperties().getName (index) == thisName()
                                               || s->getProperties().getName (index) != propertyName)
                                               return {};

                                           return s->getProperties().getValueAt (index);
                                       },
                                       juce::Identifier ("%PARENT%." + propertyName.toString()), {},
                                       DebugInformation::Variables, location);
}

juce::DynamicObject::Ptr FunctionObject::makeLocalScope()
{
    juce::DynamicObject::Ptr scope (new juce::DynamicObject());
    const auto held = getCapturedScope();

    if (auto* captured = held.getDynamicObject())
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
    const auto held = getCapturedScope();
    auto* scope = held.getDynamicObject();

    if (scope == nullptr)
        return true;

    if (! state.recordLink (juce::var (this), id, held, "scope"))
        return false;

    {
        // The held scope changes under the writer side: the debug getters
        // read it under the reader side on the thread that shows them.
        const SpinReadWriteLock::ScopedWrite sl (capturedScopeLock);
        scope->removeProperty (thisName());
    }

    return state.checkValue (held, id) && ! state.shouldStop();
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
