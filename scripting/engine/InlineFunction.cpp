#include "scripting/engine/InlineFunction.h"
#include "scripting/engine/nodes/ScriptValues.h"

#include "core/compression/ValueTreeReader.h"
#include "editor/debug/DebugInformation.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/engine/debug/CycleCheckState.h"
#include "scripting/engine/nodes/ControlFlowNodes.h"
#include "scripting/engine/nodes/NodeChildren.h"
#include "scripting/engine/nodes/ReleaseCheck.h"

#include <cxxabi.h>
#include <new>
#include <typeinfo>

#if JUCE_MSVC
 #include <malloc.h>
 #define VANTOR_STACK_ALLOC _alloca
#else
 #include <alloca.h>
 #define VANTOR_STACK_ALLOC alloca
#endif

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

// The argument values of a call whose node is in use already, in stack
// memory of that call (alloca) sized for the function's parameters.
class StackFrame
{
public:
    StackFrame (void* memory, size_t numValues) noexcept : storage (static_cast<juce::var*> (memory)), size (numValues)
    {
        for (size_t i = 0; i < size; ++i)
            new (storage + i) juce::var();
    }

    ~StackFrame()
    {
        for (size_t i = 0; i < size; ++i)
            storage[i].~var();
    }

    juce::var* values() noexcept { return std::launder (storage); }

    // The stack a frame of numValues takes.
    static size_t bytesFor (size_t numValues) noexcept { return juce::jmax ((size_t) 1, numValues) * sizeof (juce::var); }

private:
    juce::var* const storage;
    const size_t size;

    JUCE_DECLARE_NON_COPYABLE (StackFrame)
};

// The slots of inline functions the calling thread holds (of all functions).
thread_local int slotsHeld __attribute__ ((tls_model ("initial-exec"))) = 0;

// The thread's id, asked of the system once per thread (initial-exec, as in
// FunctionObject.cpp).
thread_local juce::Thread::ThreadID cachedThreadId __attribute__ ((tls_model ("initial-exec"))) = nullptr;

inline juce::Thread::ThreadID currentThreadId() noexcept
{
    if (cachedThreadId == nullptr)
        cachedThreadId = juce::Thread::getCurrentThreadId();

    return cachedThreadId;
}

// Counts a call of a node for as long as it lives.
struct ScopedUse
{
    explicit ScopedUse (int& c) noexcept : count (c) { ++count; }
    ~ScopedUse() { --count; }

    int& count;

    JUCE_DECLARE_NON_COPYABLE (ScopedUse)
};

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

bool Object::holdAllSlots() noexcept
{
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
        return true;

    for (int i = 0; i < numTaken; ++i)
        slots[i].holder.store (nullptr, std::memory_order_release);

    return false;
}

void Object::letGoOfSlots() noexcept
{
    for (auto& s : slots)
        s.holder.store (nullptr, std::memory_order_release);
}

void Object::releaseKeptState() noexcept
{
    // Holding every slot keeps calls out meanwhile; with a thread inside a
    // call nothing is touched.
    if (! holdAllSlots())
        return;

    // A returned value that holds itself would outlive its release.
    try
    {
        std::vector<juce::var*> kept;
        addKeptValues (kept);
        ScriptValues::emptyUnheldContainers (kept);
    }
    catch (...)
    {
        // Without room for the list the values go as they are.
    }

    // A slot no thread ever took holds nothing but void values.
    for (auto& s : slots)
    {
        if (s.lastOwner.load (std::memory_order_relaxed) == nullptr)
            continue;

        resetLocals (s);
        ScriptValues::release (s.returnValue);
        s.currentArguments = nullptr;
    }

    body = nullptr;
    bodyChanged();

    letGoOfSlots();
}

void Object::addKeptValues (std::vector<juce::var*>& values) const
{
    for (auto& s : slots)
    {
        // A slot no thread ever took holds nothing but void values.
        if (s.lastOwner.load (std::memory_order_relaxed) == nullptr)
            continue;

        values.push_back (&s.returnValue);

        auto* locals = localsOf (s);

        for (int i = 0; i < numLocalColumns; ++i)
            values.push_back (locals + i);
    }
}

void Object::addLocalName (const juce::Identifier& localName)
{
    if (! hasLocalName (localName))
        localNames.add (localName);

    shareLocalNames();
}

bool Object::hasLocalName (const juce::Identifier& localName) const
{
    return localNames.contains (localName);
}

void Object::appendLocalName (const juce::Identifier& localName)
{
    localNames.add (localName);
}

void Object::shareLocalNames()
{
    const auto numNames = localNames.size();

    if (numNames == numLocalColumns)
        return;

    // A new block with a column for every name, each slot's values moved to
    // its row (the new columns void).
    std::unique_ptr<juce::var[]> values (new juce::var[(size_t) numThreadSlots * (size_t) numNames]);

    for (int k = 0; k < numThreadSlots; ++k)
        for (int i = 0; i < numLocalColumns; ++i)
            values[(size_t) k * (size_t) numNames + (size_t) i] = std::move (localValues[(size_t) k * (size_t) numLocalColumns + (size_t) i]);

    localValues = std::move (values);
    numLocalColumns = numNames;
}

juce::var* Object::findLocal (const ThreadSlot& slot, const juce::Identifier& localName) const noexcept
{
    const auto* names = localNames.begin();

    for (int i = 0; i < numLocalColumns; ++i)
        if (names[i] == localName)
            return localsOf (slot) + i;

    return nullptr;
}

void Object::resetLocals (const ThreadSlot& slot) const noexcept
{
    auto* values = localsOf (slot);

    for (int i = 0; i < numLocalColumns; ++i)
        ScriptValues::release (values[i]);
}

void Object::bodyChanged() noexcept
{
    frameAnswer.store (-1, std::memory_order_relaxed);
    frameBody.store (nullptr, std::memory_order_relaxed);
    frameStatement.store (nullptr, std::memory_order_relaxed);
    frameExpression.store (nullptr, std::memory_order_relaxed);
}

const RootObject::Expression* Object::askFrameReturn (const Statement*& statement) const noexcept
{
    const auto* block = dynamic_cast<const BlockStatement*> (body.get());
    const Statement* returnStatement = nullptr;
    const Expression* returned = nullptr;

    auto ownParameter = [] (const Statement& node, const void* context) noexcept
    {
        const auto* p = dynamic_cast<const ParameterReference*> (&node);
        return p != nullptr && typeid (node) == typeid (ParameterReference) && p->function == context;
    };

    if (block != nullptr && parameters.size() <= maxFrameParameters && block->statements.size() == 1
        && block->scopedStatements.empty()
        && ReleaseCheck::releasesNothing (*body, ownParameter, this))
    {
        returnStatement = block->statements.front().get();
        returned = returnStatement->getReturnedExpression();
    }

    frameBody.store (body.get(), std::memory_order_relaxed);
    frameStatement.store (returned != nullptr ? returnStatement : nullptr, std::memory_order_relaxed);
    frameExpression.store (returned, std::memory_order_relaxed);
    frameAnswer.store (returned != nullptr ? 1 : 0, std::memory_order_release);

    statement = returned != nullptr ? returnStatement : nullptr;
    return returned;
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

    // A thread holds at most one slot of a function: the one it took last
    // is the first to look at.
    auto& last = slots[lastTaken.load (std::memory_order_relaxed)];

    if (last.holder.load (std::memory_order_acquire) == me)
        return &last;

    for (auto& s : slots)
        if (s.holder.load (std::memory_order_acquire) == me)
            return &s;

    return nullptr;
}

forcedinline Object::ThreadSlot* Object::enterSlot (bool onlyOwnValues) const noexcept
{
    const auto me = currentThreadId();

    // The usual case: the slot taken last holds this thread's values, and
    // the thread holds no slot of any inline function (so none of this one
    // elsewhere in the table), or the thread holds that slot already.
    auto& last = slots[lastTaken.load (std::memory_order_relaxed)];
    const auto holder = last.holder.load (std::memory_order_acquire);

    if (holder == me)
    {
        ++last.depth;
        return &last;
    }

    if (holder == nullptr && slotsHeld == 0 && last.lastOwner.load (std::memory_order_relaxed) == me)
    {
        juce::Thread::ThreadID expected = nullptr;

        if (last.holder.compare_exchange_strong (expected, me, std::memory_order_acquire, std::memory_order_relaxed))
        {
            // Taken over by another thread between the two reads: not ours.
            if (last.lastOwner.load (std::memory_order_relaxed) == me)
            {
                last.depth = 1;
                ++slotsHeld;
                return &last;
            }

            last.holder.store (nullptr, std::memory_order_release);
        }
    }

    return enterSlotSlowly (onlyOwnValues);
}

Object::ThreadSlot* Object::enterSlotSlowly (bool onlyOwnValues) const noexcept
{
    const auto me = currentThreadId();

    auto tryTake = [me] (ThreadSlot& s) noexcept
    {
        juce::Thread::ThreadID expected = nullptr;
        return s.holder.compare_exchange_strong (expected, me, std::memory_order_acquire, std::memory_order_relaxed);
    };

    auto enter = [this] (ThreadSlot& s) noexcept
    {
        s.depth = 1;
        ++slotsHeld;

        const auto index = (int) (&s - slots);

        if (lastTaken.load (std::memory_order_relaxed) != index)
            lastTaken.store (index, std::memory_order_relaxed);

        return &s;
    };

    if (auto* held = findHeldSlot())
    {
        ++held->depth;
        return held;
    }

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
        return taken != nullptr ? enter (*taken) : nullptr;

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
        resetLocals (*taken);
        taken->returnValue = juce::var();
        taken->currentArguments = nullptr;
        taken->lastOwner.store (me, std::memory_order_relaxed);
    }

    return enter (*taken);
}

void Object::leaveSlot (ThreadSlot& slot) const noexcept
{
    if (--slot.depth == 0)
    {
        --slotsHeld;
        slot.holder.store (nullptr, std::memory_order_release);
    }
}

forcedinline Object::ScopedSlot::ScopedSlot (const Object& f, bool onlyOwnValues) noexcept
    : function (f), slot (f.enterSlot (onlyOwnValues))
{
}

Object::ScopedSlot::~ScopedSlot()
{
    if (slot != nullptr)
        function.leaveSlot (*slot);
}

void Object::finishCall (ThreadSlot& slot, const juce::var* previousArguments) const noexcept
{
    // (Most functions have no locals: no call on their way.)
    if (numLocalColumns != 0)
        resetLocals (slot);

    slot.currentArguments = previousArguments;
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

    // The external node's values, unless an external call on this thread
    // uses them already.
    const ScopedUse use (externalCall->useCount);
    const auto numParameters = externalCall->argumentValues.size();

    const auto onStack = use.count > 1;
    const auto frameBytes = onStack ? StackFrame::bytesFor (numParameters) : 0;

    if (frameBytes > ScopedCallDepth::getStackLeft())
        throw callDepth.getErrorMessage();

    StackFrame frame (onStack ? VANTOR_STACK_ALLOC (frameBytes) : nullptr, onStack ? numParameters : 0);
    auto* values = onStack ? frame.values() : externalCall->argumentValues.data();
    const auto numCopied = juce::jlimit (0, (int) numParameters, numArguments);

    // Also when the body throws: the arguments and locals do not outlive
    // the call.
    struct CleanUp
    {
        ~CleanUp()
        {
            for (int i = 0; i < numCopied; ++i)
                values[(size_t) i] = juce::var();

            function.finishCall (slot, previousArguments);
        }

        const Object& function;
        juce::var* values;
        const int numCopied;
        ThreadSlot& slot;
        const juce::var* previousArguments;
    };

    for (int i = 0; i < numCopied; ++i)
        values[(size_t) i] = arguments[i];

    const auto* previousArguments = slot.currentArguments;
    slot.currentArguments = values;

    juce::var result = juce::var::undefined();

    {
        const CleanUp cleanUp { *this, values, numCopied, slot, previousArguments };
        const ScopedCurrentCall current (*this, slot);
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
    const juce::var* arguments = nullptr;

    if (held.slot != nullptr)
    {
        const auto* locals = localsOf (*held.slot);

        for (int i = 0; i < numLocalColumns; ++i)
            scope->setProperty (localNames.getReference (i), locals[i]);

        arguments = held.slot->currentArguments;
    }

    for (int i = 0; i < parameters.size(); ++i)
        scope->setProperty (parameters[i], arguments != nullptr ? arguments[i] : juce::var());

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

            const auto* locals = localsOf (*held.slot);

            for (int i = 0; i < numLocalColumns; ++i)
            {
                if (! state.checkValue (locals[i], prefix + localNames.getReference (i).toString()) || state.shouldStop())
                {
                    ok = false;
                    break;
                }
            }

            resetLocals (*held.slot);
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
    if (useCount > 0)
        return callWithStackFrame (scope);

    const ScopedUse use (useCount);
    return call (scope, argumentValues.data(), callReturnValue);
}

bool InlineCall::getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const
{
    if (useCount > 0)
        return Expression::getNumber (scope, n, value);

    const ScopedUse use (useCount);
    const Statement* returnStatement = nullptr;

    if (const auto* returned = function->findFrameReturn (returnStatement))
        return callOnFrame (scope, *returned, *returnStatement, n, value);

    NumberResult result { n, value };
    callForNumber (scope, argumentValues.data(), callReturnValue, result);
    return result.isNumber;
}

// Kept out of getResult, so that only these calls take the frame's stack.
#if JUCE_MSVC
__declspec (noinline)
#else
__attribute__ ((noinline))
#endif
juce::var InlineCall::callWithStackFrame (const Scope& scope) const
{
    // The frame takes stack that the limit of nested calls counts: one that
    // does not fit ends as a call nested too deeply.
    const auto frameBytes = StackFrame::bytesFor (argumentValues.size());

    if (frameBytes > ScopedCallDepth::getStackLeft())
        location.raiseError ("Maximum call depth exceeded");

    const ScopedUse use (useCount);
    StackFrame frame (VANTOR_STACK_ALLOC (frameBytes), argumentValues.size());
    juce::var returned;
    return call (scope, frame.values(), returned);
}

forcedinline void InlineCall::evaluateArguments (const Scope& scope, juce::var* values, size_t firstArgument) const
{
    // All arguments first, read from the parameters of the current call: an
    // inline call among them (of this function too) has run to its end
    // before this call becomes the current one.
    const auto numValues = argumentValues.size();
    const auto numArguments = juce::jmin (argumentExpressions.size(), numValues);

    try
    {
        for (size_t i = firstArgument; i < numArguments; ++i)
        {
            // A value kept in storage (a name, a local, a slot) is copied
            // from there into the emptied value.
            if (auto* stored = argumentExpressions[i]->findStoredValue (scope))
            {
                ScriptValues::copyIntoEmpty (values[i], *stored);
                continue;
            }

            // A number goes into the emptied value without a juce::var on the way.
            ScriptValues::Number n;
            std::optional<juce::var> value;

            if (! argumentExpressions[i]->getNumber (scope, n, value) || value.has_value())
                values[i] = std::move (*value);
            else if (! ScriptValues::storeNumber (values[i], n))
                values[i] = ScriptValues::toVar (n);
        }
    }
    catch (...)
    {
        // The values of the arguments before the one that threw do not
        // outlive the call either.
        for (size_t i = 0; i < numValues; ++i)
            ScriptValues::release (values[i]);

        throw;
    }
}

struct InlineCall::Activation
{
    Activation (const InlineCall& c, const Scope& scope, juce::var* v, juce::var& r)
        : call (c), record (scope.root.get(), c.function->name, c.location), held (*c.function), values (v), returned (r)
    {
        if (held.slot == nullptr || callDepth.exceeded())
        {
            releaseValues();

            if (held.slot == nullptr)
                call.function->raiseTableFull (call.location);

            call.location.raiseError (callDepth.getErrorMessage());
        }

        // Bound: from here on the parameters are this call's.
        auto& slot = *held.slot;
        previousArguments = slot.currentArguments;
        slot.currentArguments = values;
        previousCall = Object::currentCall;
        Object::currentCall = { call.function, &slot, nullptr };
    }

    ~Activation()
    {
        auto& slot = *held.slot;
        Object::currentCall = previousCall;
        call.function->finishCall (slot, previousArguments);

        // The call keeps nothing after its end: a returned value that holds
        // a function whose body has this node would else keep that
        // function alive in a cycle.
        if (! returnKept)
        {
            if (! ScriptValues::copyNumber (slot.returnValue, returned))
                slot.returnValue = returned;

            ScriptValues::release (returned);
        }

        releaseValues();
    }

    void releaseValues() noexcept
    {
        for (size_t i = 0, num = call.argumentValues.size(); i < num; ++i)
            ScriptValues::release (values[i]);
    }

    // The thread's last returned value, set by the call itself (the return
    // slot stays void).
    void keepNumber (const ScriptValues::Number& n)
    {
        auto& kept = held.slot->returnValue;

        if (! ScriptValues::storeNumber (kept, n))
            kept = ScriptValues::toVar (n);

        returnKept = true;
    }

    const InlineCall& call;
    const ScopedCallRecord record;
    const ScopedCallDepth callDepth;
    const Object::ScopedSlot held;
    juce::var* const values;
    juce::var& returned;
    const juce::var* previousArguments = nullptr;
    Object::CurrentCall previousCall {};
    bool returnKept = false;

    JUCE_DECLARE_NON_COPYABLE (Activation)
};

juce::var InlineCall::call (const Scope& scope, juce::var* values, juce::var& returned) const
{
    evaluateArguments (scope, values);
    const Activation active (*this, scope, values, returned);
    auto* body = function->body.get();

    if (body == nullptr)
        return {};

    if (body->evaluateSingleReturn (scope, returned))
        return returned;

    return body->perform (scope, &returned) == Statement::ReturnHit ? returned : juce::var();
}

forcedinline void InlineCall::callForNumber (const Scope& scope, juce::var* values, juce::var& returned, NumberResult& r,
                                             size_t firstArgument) const
{
    evaluateArguments (scope, values, firstArgument);
    Activation active (*this, scope, values, returned);
    auto* body = function->body.get();

    if (body != nullptr && body->evaluateSingleReturnNumber (scope, r.n, r.value, r.isNumber))
    {
        // The returned value the function keeps, as getResult leaves it.
        if (r.isNumber)
            active.keepNumber (r.n);
        else
            returned = *r.value;

        return;
    }

    juce::var result;

    if (body != nullptr && ! body->evaluateSingleReturn (scope, returned))
        result = body->perform (scope, &returned) == Statement::ReturnHit ? returned : juce::var();
    else if (body != nullptr)
        result = returned;

    r.isNumber = ScriptValues::readNumber (result, r.n);

    if (! r.isNumber)
        r.value.emplace (std::move (result));
}

// Kept out of callOnFrame's usual way.
#if JUCE_MSVC
__declspec (noinline)
#else
__attribute__ ((noinline))
#endif
bool InlineCall::continueWithValues (const Scope& scope, const ScriptValues::Number* numbers, size_t index, juce::var* argument,
                                     ScriptValues::Number& n, std::optional<juce::var>& value) const
{
    // The values of the node (void between calls) take the numbers before
    // the argument and the argument itself (if any), and the usual way the
    // rest.
    auto* values = argumentValues.data();

    for (size_t k = 0; k < index; ++k)
        if (! ScriptValues::storeNumber (values[k], numbers[k]))
            values[k] = ScriptValues::toVar (numbers[k]);

    if (argument != nullptr)
        values[index++] = std::move (*argument);

    NumberResult result { n, value };
    callForNumber (scope, values, callReturnValue, result, index);
    return result.isNumber;
}

forcedinline bool InlineCall::callOnFrame (const Scope& scope, const Expression& returned, const Statement& returnStatement,
                                           ScriptValues::Number& n, std::optional<juce::var>& value) const
{
    const auto numValues = argumentValues.size();
    const auto numArguments = juce::jmin (argumentExpressions.size(), numValues);

    // One per parameter (findFrameReturn takes no more than fit), void past
    // the arguments.
    alignas (ScriptValues::Number) unsigned char frame[sizeof (ScriptValues::Number) * Object::maxFrameParameters];
    auto* numbers = reinterpret_cast<ScriptValues::Number*> (frame);

    for (size_t i = 0; i < numValues; ++i)
        new (numbers + i) ScriptValues::Number();

    for (size_t i = 0; i < numArguments; ++i)
    {
        std::optional<juce::var> argument;

        // A value kept in storage is read where it is.
        if (auto* stored = argumentExpressions[i]->findStoredValue (scope))
        {
            if (ScriptValues::readNumber (*stored, numbers[i]))
                continue;

            argument.emplace (*stored);
        }
        else if (argumentExpressions[i]->getNumber (scope, numbers[i], argument) && ! argument.has_value())
        {
            continue;
        }

        return continueWithValues (scope, numbers, i, &*argument, n, value);
    }

    // An argument may have declared the function again (exec): the body
    // asked about before is gone then, and the call runs the new one with
    // the numbers read.
    const Statement* statementNow = nullptr;

    if (function->findFrameReturn (statementNow) != &returned || statementNow != &returnStatement)
        return continueWithValues (scope, numbers, numArguments, nullptr, n, value);

    // The call's record, depth and slot as Activation holds them; nothing
    // to release at the end.
    const ScopedCallRecord record (scope.root.get(), function->name, location);
    const ScopedCallDepth callDepth;
    const Object::ScopedSlot held (*function);

    if (held.slot == nullptr)
        function->raiseTableFull (location);

    if (callDepth.exceeded())
        location.raiseError (callDepth.getErrorMessage());

    auto& slot = *held.slot;

    // The thread's last returned value: void unless the body returns (an
    // error leaves it so).
    struct Call
    {
        Call (const Object::CurrentCall& c, juce::var& kept) noexcept : previous (Object::currentCall), returnValue (kept)
        {
            Object::currentCall = c;
        }

        ~Call()
        {
            Object::currentCall = previous;

            if (! returned)
                ScriptValues::release (returnValue);
        }

        const Object::CurrentCall previous;
        juce::var& returnValue;
        bool returned = false;

        JUCE_DECLARE_NON_COPYABLE (Call)
    };

    Call call ({ function, &slot, numbers }, slot.returnValue);
    bool isNumber = false;

    // What the system throws located at the return statement, as the block
    // locates it (the block's runLocated written out: through its lambda
    // the inline call on a frame measured 3-6 % slower).
    try
    {
        isNumber = returned.getNumber (scope, n, value);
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
        returnStatement.location.raiseSystemError();
    }

    if (isNumber)
    {
        if (! ScriptValues::storeNumber (slot.returnValue, n))
            slot.returnValue = ScriptValues::toVar (n);
    }
    else
    {
        slot.returnValue = *value;
    }

    call.returned = true;
    return isNumber;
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
    : Expression (l), function (f), index (parameterIndex), isParameter (juce::isPositiveAndBelow (parameterIndex, f->parameters.size()))
{
}

juce::var RootObject::InlineFunction::ParameterReference::getResult (const Scope& scope) const
{
    // A call on a frame holds numbers.
    const auto& current = Object::currentCall;

    if (current.function == function && current.numbers != nullptr)
        return isParameter ? ScriptValues::toVar (current.numbers[index]) : juce::var();

    const auto* v = findValue (scope);
    return v != nullptr ? *v : juce::var();
}

bool RootObject::InlineFunction::ParameterReference::getNumber (const Scope& scope, ScriptValues::Number& n,
                                                                std::optional<juce::var>& value) const
{
    // The usual case, read without findValue's call: the thread's innermost
    // running call is one of this function's (findCallingSlot's first way).
    const auto& current = Object::currentCall;

    if (current.function == function && isParameter)
    {
        // A call on a frame.
        if (current.numbers != nullptr)
        {
            n = current.numbers[index];
            return true;
        }

        // A value that is no number takes the other way too (it reads the
        // same argument), which keeps the value's copy out of this one.
        if (current.slot->currentArguments != nullptr && ScriptValues::readNumber (current.slot->currentArguments[index], n))
            return true;
    }

    return readOutsideCurrentCall (scope, n, value);
}

#if JUCE_MSVC
__declspec (noinline)
#else
__attribute__ ((noinline))
#endif
bool RootObject::InlineFunction::ParameterReference::readOutsideCurrentCall (const Scope& scope, ScriptValues::Number& n,
                                                                             std::optional<juce::var>& value) const
{
    const auto& current = Object::currentCall;

    // Past the arguments of a call on a frame: void.
    if (current.function == function && current.numbers != nullptr)
    {
        n = isParameter ? current.numbers[index] : ScriptValues::Number {};
        return true;
    }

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
    const auto* slot = function->findCallingSlot();

    if (slot == nullptr || slot->currentArguments == nullptr)
        location.raiseError ("Accessing parameter reference outside the function call");

    return isParameter ? slot->currentArguments + index : nullptr;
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

    if (auto* slot = function->findCallingSlot())
        if (auto* local = function->findLocal (*slot, name))
            ScriptValues::assign (*local, value);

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
    if (const auto* slot = function->findCallingSlot())
        if (auto* value = function->findLocal (*slot, name))
            return *value;

    return {};
}

void RootObject::LocalReference::assign (const Scope&, const juce::var& newValue) const
{
    if (auto* slot = function->findCallingSlot())
        if (auto* local = function->findLocal (*slot, name))
            ScriptValues::assign (*local, newValue);
}

} // namespace vantor
