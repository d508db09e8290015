#pragma once

// Script functions. A FunctionObject is a value: the parser makes one for
// every function declaration and function literal; variables hold it, engine
// objects keep it as a callback, FunctionCall (CallNodes.h) calls it.
//
// invoke: a scope object holds "this" (the given this-object), each
// parameter (the argument at its position, undefined when fewer were given;
// surplus arguments are dropped) and, for a function with a capture list,
// the values it captured last (after the parameters, so a captured name
// hides a parameter of the same name). The body runs in a scope below the
// caller's with that object; the result is the value a return statement
// stored, void without one. A scope object that something else still holds
// after the call goes on without "this" (its other values stay); otherwise
// its values are released. A function without a capture list keeps two
// scope objects of its own for its calls, and spare ones for calls nested
// in its calls (recursion), filled in place, so that a call needs no heap
// after a first run as deep (see OwnScope below); a call written in the
// script evaluates its arguments straight into such an object's parameter
// values (callWithArguments). invokeWithScopeObject does
// the same in a scope object the caller keeps (no "this"), for callers that
// call one function many times.
// A call nested deeper than ScopedCallDepth::maxDepth (CallDepth.h) throws
// its message as a text without running the body (FunctionCall locates it).
//
// AnonymousFunctionWithCapture: a function literal with a capture list
// ("function [a, b](x) { ... }"). Each evaluation stores the current value of
// every captured name in the function's captured values and answers the
// function itself: one object, whatever the number of evaluations, holding
// the values of the last one.
//
// Faces: as a callable (WeakCallbackHolder.h) not realtime-safe (a call
// may make a scope object); storeCapturedLocals hands a copy of the captured
// values out (the function keeps them) or writes them back. Its debug face: class "Function", type
// "function", value and display name the description "name(a, b)", its
// comment and parameters as the description, the declaration as the
// location; children: the properties of the scope the function holds for
// the debugger (setCapturedScope; none unless the engine stored one), named
// "%PARENT%.<name>" and read live: a child's getter reads the slot of the
// scope held at the time of the read under the scope's reader lock and
// never waits for it: "this", a slot past the scope's end, a slot that now
// holds another name, a missing scope and a scope being stored or changed
// by another thread (which holds the writer side) read void. Whoever
// changes the held scope's values does so under the writer side
// (getCapturedScopeLock). Its JSON form is
// "function " followed by its code. In the cyclic-reference check it walks
// that scope and drops its "this" (under the writer side).
//
// Copies (juce::DynamicObject::clone) are made by the parser reading
// functionCode again (names in it are bound as in a script of its own): a
// new function with the same parameters and body and a fresh state (no
// captured values, no held scope), holding the root its code was read in. A function without code (an arrow
// function) or whose code does not read copies to one with its parameters
// and an empty body.
//
// Threads: built on the compiling thread. Every call has its own scope
// object (the function's own goes to one call at a time, taken with an
// exchange) or its own frame on the calling thread's stack
// (bodyRunsOnFrame), so calls on different threads share no variables; the captured
// values are one set, written by the capturing expression and by
// storeCapturedLocals without a lock, read by every call.

#include "editor/debug/DebugableObject.h"
#include "scripting/engine/LocalScopeCreator.h"
#include "scripting/engine/nodes/Statement.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <atomic>
#include <typeinfo>
#include <vector>

namespace vantor
{

// The object of a value as an object of a final class T, or null: a test of
// its exact type, where a dynamic_cast walks the class hierarchy (a call
// asks it of its callee every time).
template <typename T>
T* exactObjectCast (const juce::var& v) noexcept
{
    static_assert (std::is_final_v<T>, "only a final class is matched by its exact type");
    auto* o = v.getObject();

    if (o == nullptr || typeid (*o) != typeid (T))
        return nullptr;

    return static_cast<T*> (static_cast<juce::DynamicObject*> (o));
}

class VantorJavascriptEngine::RootObject::FunctionObject final : public juce::DynamicObject,
                                                           public DebugableObject,
                                                           public WeakCallbackHolder::CallableObject,
                                                           public VantorJavascriptEngine::CyclicReferenceCheckBase,
                                                           public LocalScopeCreator
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FunctionObject>;

    FunctionObject();
    ~FunctionObject() override;

    // args.thisObject is the this-object.
    juce::var invoke (const Scope& scope, const juce::var::NativeFunctionArgs& args) const;

    // The same with a this-object the call may take over.
    juce::var invoke (const Scope& scope, juce::var&& thisObject, const juce::var* arguments, int numArguments) const;

    // The same with the calling level's object (scope.scope) as the
    // this-object: a call written as "f(x)".
    juce::var invokeFromLevel (const Scope& scope, const juce::var* arguments, int numArguments) const;
    juce::var invokeWithScopeObject (const Scope& scope, const juce::var::NativeFunctionArgs& args,
                                     const juce::DynamicObject::Ptr& scopeObject) const;

private:
    struct OwnScope;

public:
    // The returned value read as Expression::getNumber reads it, for a call
    // whose caller wants a number (a call inside arithmetic): a body that is
    // one return statement reads its value so, without a juce::var on the
    // way; isNumber tells whether n (true) or value (false) holds it.
    struct NumberResult
    {
        ScriptValues::Number& n;
        std::optional<juce::var>& value;
        bool isNumber = false;

        // Any returned value into the two.
        void take (juce::var&& returned);
    };

    // A call written in the script (FunctionCall): where the function has
    // one of its scope objects free, the numArguments arguments are
    // evaluated in order straight into its parameters' values (those past
    // the parameters for their effects only; parameters without one are
    // undefined), so that no list of argument values is made, copied and
    // released (a body that runs on a frame, bodyRunsOnFrame, takes no scope
    // object: the arguments go into the frame the same way, and the
    // this-object is not used); the call is recorded at callLocation (ScopedCallRecord) and
    // the body runs as invoke runs it (a null thisObject: the calling
    // level's object, as invokeFromLevel). The value goes to result, or to
    // numberResult when given; answers true. Answers false, with nothing
    // evaluated, when no scope object is free (the caller calls invoke). An
    // argument that throws leaves the object released and free again.
    bool callWithArguments (const Scope& scope, juce::var* thisObject, const Expression::Ptr* arguments, int numArguments,
                            const CodeLocation& callLocation, juce::var& result, NumberResult* numberResult) const;

    // description = functionName + "(" + the parameters, ", " between them + ")".
    void buildDescription (const juce::Identifier& functionName);

    // The callable face.
    bool isRealtimeSafe() const override { return false; }
    void storeCapturedLocals (juce::NamedValueSet& values, bool swap) override;
    juce::String getComment() const override { return commentText; }
    juce::Identifier getCallableName() const override { return name; }

    // The debug face.
    juce::Identifier getObjectClassName() const override;
    juce::String getDisplayName() const override { return description; }
    juce::String getTypeText() const override { return "function"; }
    juce::String getValueText() const override { return description; }
    juce::AttributedString getDescription() const override;
    int getNumChildren() const override;
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getChild (int index) override;

    // A new object with the properties of capturedScope (empty without one).
    juce::DynamicObject::Ptr makeLocalScope() override;

    // Notes the names a call's scope object starts with ("this", then each
    // parameter once); the parser calls it once the parameters are read.
    void prepareCallLayout();

    // The place of a parameter's value in a call's scope object ("this" is
    // at 0), or -1 for any other name. Valid once prepareCallLayout ran.
    int getCallSlot (const juce::Identifier& parameterName) const noexcept;

    // Whether the body stores, declares and calls nothing
    // (nodes/ReleaseCheck.h), so that a call of it ends without comparing
    // its scope's names (invokeReleaseFree). Told on the first ask and kept
    // until bodyChanged.
    bool bodyReleasesNothing() const noexcept;

    // Whether a call written in the script runs the body on a frame
    // (callWithArguments): a function without a capture list, with at most
    // maxFrameParameters parameters that differ in name, whose body stores,
    // declares and calls nothing (bodyReleasesNothing) and reads neither
    // "this" nor a parameter but through ParameterName nodes of its own
    // parameters' places (an arrow function's body holds the enclosing
    // function's, which read by name). Such a
    // body cannot see its call's scope object (a name it does not hold is
    // searched from the caller's level outwards, as it would be past that
    // object), so the call makes none. Told on the first ask and kept until
    // bodyChanged.
    bool bodyRunsOnFrame() const noexcept
    {
        const auto answer = frameBody.load (std::memory_order_acquire);
        return answer >= 0 ? answer != 0 : askBodyRunsOnFrame();
    }

    // callWithArguments for a body that runs on a frame (bodyRunsOnFrame):
    // the arguments are evaluated into an array on the stack, undefined for
    // the parameters without one, and the body runs in a level without a
    // scope object (Scope::frame); the values are released after the call,
    // also when an argument or the body throws. The value goes to
    // numberResult when given, else to result (which must then be given).
    void callOnFrame (const Scope& scope, const Expression::Ptr* arguments, int numArguments, const CodeLocation& callLocation,
                      juce::var* result, NumberResult* numberResult) const;

    static constexpr int maxFrameParameters = 8;

    // An optimisation pass rewrote the body: bodyReleasesNothing and
    // bodyRunsOnFrame ask again. On the compiling thread, while no call runs.
    void bodyChanged() noexcept
    {
        releaseFreeBody.store (-1, std::memory_order_relaxed);
        frameBody.store (-1, std::memory_order_relaxed);
        frameReturnStatement.store (nullptr, std::memory_order_relaxed);
        frameReturnExpression.store (nullptr, std::memory_order_relaxed);
    }

    void writeAsJSON (juce::OutputStream& out, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces) override;

    juce::DynamicObject::Ptr clone() override;

    // The cyclic-reference check: arming sets the armed flag; the walk links
    // capturedScope to the function under "scope", removes its "this" and
    // walks it.
    void armCycleCheck() override;
    bool walkReferences (CycleCheckState& state, const juce::Identifier& id) override;
    bool isArmedForCycleCheck() const noexcept { return armed.load(); }

    juce::Identifier name;
    juce::String functionCode;
    juce::Array<juce::Identifier> parameters;
    std::vector<Expression::Ptr> captureExpressions;
    juce::NamedValueSet capturedValues;

    // For a copy, the root its code was read in: nodes of the body may point
    // into that root's storage (a register declaration at its register
    // bank), so it lives as long as the body (declared before it).
    RootObject::Ptr copyRoot;

    // The root whose parser made the function (not owned; compared only):
    // the engine of that root drops the function from the global storage
    // when it goes, since its body may point into that root's storage.
    const RootObject* ownerRoot = nullptr;

    // That root's life flag: a call once it is false throws (see
    // RootObject::getLifeFlag).
    RootObject::LifeFlag ownerLife;

    std::unique_ptr<BlockStatement> body;
    juce::String commentText;
    juce::String description;

    // The scope the engine keeps for the debugger (void when none): stored
    // under the writer side of the scope lock, read under its reader side.
    void setCapturedScope (const juce::var& scope);
    juce::var getCapturedScope() const;
    SpinReadWriteLock& getCapturedScopeLock() const noexcept { return capturedScopeLock; }

    // The declaration is the stored location (DebugableObject::location):
    // the name of the code that holds it and its character index.

private:
    juce::var capturedScope;
    mutable SpinReadWriteLock capturedScopeLock;

    std::atomic<bool> armed { false };

    // bodyReleasesNothing's answer: -1 until asked, then 0 or 1 (threads
    // that ask at once store the same).
    mutable std::atomic<signed char> releaseFreeBody { -1 };

    // bodyRunsOnFrame's answer, kept the same way (stored with release
    // after the two below).
    mutable std::atomic<signed char> frameBody { -1 };

    // For a body that runs on a frame and is one return statement (as
    // BlockStatement::evaluateSingleReturn takes it): that statement and
    // its returned expression, which callOnFrame evaluates straight away;
    // null otherwise. Written by bodyRunsOnFrame's first ask (threads that
    // ask at once store the same).
    mutable std::atomic<const Statement*> frameReturnStatement { nullptr };
    mutable std::atomic<const Expression*> frameReturnExpression { nullptr };

    // bodyRunsOnFrame's first ask.
    bool askBodyRunsOnFrame() const noexcept;

    // Whether the object holds exactly the names of callLayout, in order.
    bool holdsCallLayout (juce::DynamicObject& scopeObject) const noexcept;

    // The name and value list of the function's own scope object.
    struct ValueList
    {
        juce::NamedValueSet::NamedValue* first;
        juce::NamedValueSet::NamedValue* last;

        juce::NamedValueSet::NamedValue* begin() const noexcept { return first; }
        juce::NamedValueSet::NamedValue* end() const noexcept { return last; }
    };

    static ValueList valuesOf (juce::DynamicObject& scopeObject) noexcept;

    // A new object holding the names of callLayout, each void.
    juce::DynamicObject::Ptr makeCallLayoutObject() const;

    // The body in a scope below the caller's with that object (the call
    // depth checked first); the returned value.
    // With numberResult the value goes there (and void is answered).
    juce::var runBody (const Scope& scope, juce::DynamicObject& scopeObject, NumberResult* numberResult = nullptr) const;

    std::vector<juce::Identifier> callLayout;

    // A function without a capture list (and whose parameters differ in
    // name) has two scope objects of its own, each serving one call at a
    // time: the call that raises an object's flag fills its values in place
    // and runs the body with it, so that it needs no heap and no reference
    // counting. The first thread that calls the function owns the first
    // object (only that thread reads and writes its flag, so it is taken
    // without an atomic exchange); every other thread, and the owner while
    // its own is in use, take the second one with an exchange; a call that
    // finds both in use (recursion, threads at once) takes a spare one
    // (SpareScopes below), and only one that finds every spare in use too
    // makes its own. After
    // the call the values are released (the names stay), unless something
    // else holds the object now or its names changed (a var statement of
    // the body added one): then the function lets go of it and the next
    // call makes a new one. An object is read and written only by the call
    // that raised its flag (and by the parser before any call).
    struct OwnScope
    {
        juce::DynamicObject::Ptr object;
        std::atomic<bool> inUse { false };
    };

    // One of the function's scope objects for this call, its flag raised;
    // null when all are in use (or the function keeps none).
    OwnScope* takeOwnScope() const noexcept;

    // The spare scope objects of calls that find both in use (a call nested
    // in a call of the same function, more threads at once): as many as
    // calls may nest (ScopedCallDepth::maxDepth), so that a recursion, once
    // it ran as deep, allocates nothing. The list is made by the first call
    // that needs it (published with an exchange; a thread that lost the race
    // frees its own), each object by the first call that takes its place;
    // both are kept until the function goes.
    struct SpareScopes;
    OwnScope* takeSpareScope() const noexcept;
    mutable std::atomic<SpareScopes*> spareScopes { nullptr };

    // The call in own, whose flag the call raised; with a null thisObject
    // the this-object is the calling level's object. When that is the root
    // (a call from a callback or the top level: the engine and the run's
    // outer level hold it during the call), own refers to it without
    // counting a reference; a store over that value or its removal lets go
    // of one reference it never had, which the end of the call gives back.
    // With a null arguments list the first numArguments parameters' values
    // are in place already (callWithArguments) and the rest are made undefined.
    juce::var invokeWithOwnScope (OwnScope& own, const Scope& scope, juce::var* thisObject, const juce::var* arguments,
                                  int numArguments, NumberResult* numberResult = nullptr) const;

    // invokeWithOwnScope for a body that stores, declares and calls nothing
    // (bodyReleasesNothing, asked before): nothing but the call changes the
    // object's names or its "this", so the end releases the values without
    // comparing them.
    juce::var invokeReleaseFree (OwnScope& own, const Scope& scope, juce::var* thisObject, const juce::var* arguments,
                                 int numArguments, NumberResult* numberResult) const;

    // The call in a scope object of its own.
    juce::var invokeWithNewScope (const Scope& scope, juce::var&& thisObject, const juce::var* arguments, int numArguments) const;

    bool reusesScope = false;
    mutable std::atomic<juce::Thread::ThreadID> scopeOwner { nullptr };
    mutable OwnScope ownerScope, sharedScope;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FunctionObject)
    JUCE_DECLARE_NON_COPYABLE (FunctionObject)
};

// The count a script call holds on the function it calls while the call
// runs: the audio thread's callbacks and the script thread's run one engine
// at once, and either may store over the name that the other calls (or an
// argument over the function's own name). Inside a run of a callback
// (RunScope), the first function the run calls by name is held once, until
// the run ends, and its later calls in that run count nothing (two atomic
// changes fewer per call); every other call holds its function for as long
// as it runs. Either way nothing frees a function while a call of it runs.
//
// Threads: the run's hold is the calling thread's own.
class VantorJavascriptEngine::RootObject::FunctionCallHold
{
public:
    explicit FunctionCallHold (FunctionObject& f) noexcept : counted (&f == runHeld ? nullptr : &f)
    {
        if (counted == nullptr)
            return;

        counted->incReferenceCount();

        // The run's first: released by the run.
        if (runOpen && runHeld == nullptr)
        {
            runHeld = counted;
            counted = nullptr;
        }
    }

    ~FunctionCallHold()
    {
        if (counted != nullptr)
            counted->decReferenceCount();
    }

    // A callback's run on the calling thread (nested runs have their own).
    class RunScope
    {
    public:
        RunScope() noexcept : outerOpen (runOpen), outerHeld (runHeld)
        {
            runOpen = true;
            runHeld = nullptr;
        }

        ~RunScope()
        {
            auto* held = runHeld;
            runOpen = outerOpen;
            runHeld = outerHeld;

            if (held != nullptr)
                held->decReferenceCount();
        }

    private:
        const bool outerOpen;
        FunctionObject* const outerHeld;

        JUCE_DECLARE_NON_COPYABLE (RunScope)
    };

private:
    FunctionObject* counted;

    static inline thread_local bool runOpen __attribute__ ((tls_model ("initial-exec"))) = false;
    static inline thread_local FunctionObject* runHeld __attribute__ ((tls_model ("initial-exec"))) = nullptr;

    JUCE_DECLARE_NON_COPYABLE (FunctionCallHold)
};

struct VantorJavascriptEngine::RootObject::AnonymousFunctionWithCapture : public Expression
{
    AnonymousFunctionWithCapture (const CodeLocation& l, const juce::var& function) noexcept;

    juce::var getResult (const Scope& scope) const override;

    const juce::var functionValue;
};

} // namespace vantor
