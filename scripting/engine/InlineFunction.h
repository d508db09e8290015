#pragma once

// Inline functions: named functions of a namespace with a fixed parameter
// list, declared with "inline function", bound by the parser at every call
// site. They run without scope objects, so that they are cheap enough for
// the audio thread: the arguments live in the call node, the locals and the
// last return value in per-thread storage of the function.
//
// InlineFunction::Object: the function: its name, parameter names, body,
// documentation comment and declaration location; its debug face (class
// "InlineFunction", type "function", named by its signature "name(a, b)",
// value the calling thread's last returned value, described by its comment
// and parameters); its callable face (realtime-safe, no captures); and its
// part in the cyclic-reference check (the calling thread's locals).
//
// InlineFunction::FunctionCall: a call from script code. The arguments are
// evaluated first, left to right, into argument values that this call owns;
// only then are they bound, as the call becomes the thread's current call
// (so the arguments read the parameters of the call that makes the new one,
// also when a call of the same function runs among them). The values are
// the node's own while the node is not in use already; a call of a node
// that is (a function that calls itself through the same call site, or one
// reached again while its arguments are evaluated) keeps them in a frame
// on the native stack of that call, sized for the function's parameters, so
// no call allocates; a frame that would take the stack past the limit of
// nested calls (CallDepth.h) raises "Maximum call depth exceeded" instead. The body runs with the call's
// return slot; then the thread's locals are reset to void (their names
// stay) and the call that was current before becomes current again; the
// returned value is kept as the thread's last one, and the return slot and
// argument values are reset to void (the node keeps no value between
// calls). The result is the returned value, or void without a return. The
// same clean-up runs when an error leaves the body (the thread's last
// returned value becomes void unless a return statement ran); an error of
// an argument leaves every argument value void. A call read as a number
// (getNumber) whose body is one return statement writes the number straight
// into the thread's last returned value; the return slot stays void. Where
// that statement and its expression store, declare and call nothing and
// read only the function's own parameters, names, constants, registers and
// literals (findFrameReturn), such a call
// runs on a frame: the arguments are read as numbers into an array on the
// native stack of the call, which the parameter nodes read through the
// thread's current call; no argument value is made or released and the
// slot's arguments stay as they were (nothing in such a body can show
// them). The record, depth and slot are held as for any call and the
// returned value is kept the same way. An argument that is no number hands
// the call to the way above from that argument on; so does a body declared
// again by an argument (the new body runs with the numbers read).
//
// ParameterReference reads an argument of the thread's current call of its
// function (void past the arguments); outside a call it raises "Accessing
// parameter reference outside the function call".
//
// ValueReference: the function's name without a call, the function itself as
// a value (for an array method or a stored callback). It holds the function
// weakly, as the other nodes that name it hold it by pointer, so that a
// body never owns its own function (nor two bodies each other's). It reads
// undefined once the function is gone. LocalVarStatement and
// LocalReference read and write the thread's locals (void when absent; a
// write outside any call of the function, or to a name never declared, has
// nowhere to go and is dropped).
//
// callExternally: a call from outside the interpreter (a stored callback,
// an array method): the given values (surplus ones dropped, missing ones
// void) become the arguments of the function's own external call node (or,
// while that node is in use on the thread, of a frame on the native stack);
// the result is the returned value, or undefined without a return.
//
// Both kinds of call count towards the thread's nesting of script calls
// (CallDepth.h): nested deeper than ScopedCallDepth::maxDepth, a call from
// script raises "Maximum call depth exceeded" at the call
// and callExternally throws that text; neither runs the body.
//
// Per-thread storage: a fixed table of numThreadSlots slots, made with the
// function. A thread holds a slot for the length of its outermost call of
// the function and releases it at the end; the slot remembers its last
// owner, and that thread takes it again next time while nobody else needed
// it (so its last returned value stays to be read). A slot is claimed with
// an atomic exchange: a call never allocates or waits for it. The names of
// the locals are kept once for the function, and their values in one block
// of a row per slot (a column per name), sized when the parser has read a
// body (addLocalName, shareLocalNames), so declaring and assigning a local
// allocates nothing either, and a function keeps two blocks for its locals
// whatever the number of slots. A name the block has no column for yet
// reads void and takes no value. When more threads than slots are inside
// one function at once, the call raises "Too many threads call the inline function <name> at once".
// When its namespace goes, the function lets go of its body and of every
// slot's values (releaseKeptState): a kept value that holds the function,
// or what a loop or case label of the body keeps, would else hold it alive;
// the arrays and plain objects among those values that nothing else holds
// are emptied first, so that one that holds itself goes as well.
//
// Threads: made and filled on the compiling thread. Different threads may
// call one function at once, each with its own locals and return value; but
// a call node keeps its argument values in itself, so one call site (and the
// external call node, which every external call shares) must not run on two
// threads at once. That holds for the nodes of the function's own body too:
// a call of another inline function, a switch (its labels), a for-in loop
// and a block modifier in the body keep their state in themselves, so only
// a body free of them may run on two threads at once. The debug and
// cycle-check faces read the calling thread's own slot.

#include "editor/debug/DebugableObject.h"
#include "scripting/engine/LocalScopeCreator.h"
#include "scripting/engine/nodes/Statement.h"
#include "scripting/objects/WeakCallbackHolder.h"

#include <atomic>
#include <memory>
#include <vector>

namespace vantor
{

struct VantorJavascriptEngine::RootObject::InlineFunction
{
    class Object;
    struct FunctionCall;
    struct ParameterReference;
    struct ValueReference;
};

class VantorJavascriptEngine::RootObject::InlineFunction::Object final : public juce::DynamicObject,
                                                                     public DebugableObjectBase,
                                                                     public WeakCallbackHolder::CallableObject,
                                                                     public VantorJavascriptEngine::CyclicReferenceCheckBase,
                                                                     public LocalScopeCreator
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Object>;

    static constexpr int numThreadSlots = 16;

    Object (const juce::Identifier& functionName, const juce::Array<juce::Identifier>& parameterNames,
            const juce::String& comment, const Location& location);
    ~Object() override;

    // Lets go of what the function keeps for its calls: its body and every
    // thread's locals and last returned value. Its namespace calls this when
    // it goes (with the root, whose script can no longer call the function);
    // a call afterwards runs no body. Does nothing while a thread is inside
    // a call.
    void releaseKeptState() noexcept;

    // Takes every slot for the calling thread, so that no call starts (one
    // would find the table full) until letGoOfSlots. False, holding none,
    // when a thread is inside a call (the calling thread included).
    bool holdAllSlots() noexcept;

    // Frees the slots that holdAllSlots took (only after it returned true).
    void letGoOfSlots() noexcept;

    // Appends the values the function keeps for its calls (every thread's
    // last returned value and locals), so that the engine's release empties
    // the arrays and objects that hold one another among them and the
    // script's own values (ScriptValues::emptyUnheldContainers). Only while
    // the calling thread holds all slots (holdAllSlots), until the values
    // are emptied; throws std::bad_alloc when the list cannot grow.
    void addKeptValues (std::vector<juce::var*>& values) const;

    // A local declared in the body (the parser, before the script runs):
    // every thread gets a void value of that name.
    void addLocalName (const juce::Identifier& localName);

    // Whether a local of that name was declared (addLocalName).
    bool hasLocalName (const juce::Identifier& localName) const;

    // The parser's way, which stays linear in the number of locals: a name
    // it knows to be new (its own index of getLocalNames) joins the list of
    // names only, and once the body is read shareLocalNames gives every
    // slot a void value for each name added, keeping the values it holds.
    void appendLocalName (const juce::Identifier& localName);
    void shareLocalNames();
    const juce::Array<juce::Identifier>& getLocalNames() const noexcept { return localNames; }

    // Whether a thread is inside a call of the function (the parser gives
    // a running function no new body: exec in the body may declare it).
    bool isRunning() const noexcept;

    // For a body that is one return statement (as the block's
    // evaluateSingleReturn takes it) of at most maxFrameParameters
    // parameters, and that stores, declares and calls nothing but reads its
    // own parameters (ReleaseCheck.h, with this function's ParameterReference
    // nodes): the returned expression, with its statement in statement;
    // null otherwise. A call read as a number runs such a body on a frame.
    // Told on the first ask for the body the function has, and kept until
    // bodyChanged. Any thread that calls.
    const Expression* findFrameReturn (const Statement*& statement) const noexcept
    {
        if (frameAnswer.load (std::memory_order_acquire) < 0 || frameBody.load (std::memory_order_relaxed) != body.get())
            return askFrameReturn (statement);

        statement = frameStatement.load (std::memory_order_relaxed);
        return frameExpression.load (std::memory_order_relaxed);
    }

    static constexpr int maxFrameParameters = 8;

    // The body was replaced or an optimisation pass rewrote it:
    // findFrameReturn asks again. On the compiling thread, while no call runs.
    void bodyChanged() noexcept;

    // A call from outside the interpreter.
    juce::var callExternally (const Scope& scope, const juce::var* arguments, int numArguments);

    // The debug face.
    juce::Identifier getObjectClassName() const override;
    juce::String getDisplayName() const override { return description; }
    juce::String getTypeText() const override { return "function"; }
    juce::String getValueText() const override;
    juce::AttributedString getDescription() const override;
    Location getLocation() const override { return declarationLocation; }

    // The callable face.
    bool isRealtimeSafe() const override { return true; }
    juce::String getComment() const override { return commentText; }
    juce::Identifier getCallableName() const override { return name; }

    // A new object holding the calling thread's locals and, for each
    // parameter, the value of its current call (void outside a call, also
    // while another thread is inside one).
    juce::DynamicObject::Ptr makeLocalScope() override;

    // The cyclic-reference check: arming sets the armed flag; the walk
    // checks the calling thread's locals under "<id>.<local>", then clears
    // the flag and resets those locals to void.
    void armCycleCheck() override;
    bool walkReferences (CycleCheckState& state, const juce::Identifier& id) override;
    bool isArmedForCycleCheck() const noexcept { return armed.load(); }

    const juce::Identifier name;
    const juce::Array<juce::Identifier> parameters;
    Statement::Ptr body;

    // The life flag of the root whose parser declared it: a call from
    // outside once it is false throws (see RootObject::getLifeFlag).
    RootObject::LifeFlag ownerLife;

    // The signature: the name and the parameter list, "name(a, b)".
    const juce::String description;

    juce::String commentText;
    Location declarationLocation;

    // Serves the calls from outside the interpreter.
    const std::unique_ptr<FunctionCall> externalCall;

private:
    friend struct FunctionCall;
    friend struct ParameterReference;
    friend struct VantorJavascriptEngine::RootObject::LocalVarStatement;
    friend struct VantorJavascriptEngine::RootObject::LocalReference;

    struct ThreadSlot
    {
        // The thread inside a call with this slot (null: free to take).
        std::atomic<juce::Thread::ThreadID> holder { nullptr };

        // The thread the values belong to.
        std::atomic<juce::Thread::ThreadID> lastOwner { nullptr };

        // The rest belongs to the holder.
        int depth = 0;

        // The argument values of the current call (one per parameter), or
        // null outside a call.
        const juce::var* currentArguments = nullptr;
        juce::var returnValue;
    };

    // The locals of the slot: one value per name the block has a column for
    // (numLocalColumns), in the order of localNames.
    juce::var* localsOf (const ThreadSlot& slot) const noexcept
    {
        return localValues.get() + (size_t) (&slot - slots) * (size_t) numLocalColumns;
    }

    // The slot's value of a local, or null (a name without a column).
    juce::var* findLocal (const ThreadSlot& slot, const juce::Identifier& localName) const noexcept;

    // Sets every local of the slot to void.
    void resetLocals (const ThreadSlot& slot) const noexcept;

    // Holds a slot for the calling thread while it lives (a slot the thread
    // holds already is entered once more); slot is null when the table is
    // full. With onlyOwnValues it takes no slot but the one that holds this
    // thread's values (null when another thread took it over or it never
    // had one): readers of a thread's values never take another's.
    struct ScopedSlot
    {
        explicit ScopedSlot (const Object& f, bool onlyOwnValues = false) noexcept;
        ~ScopedSlot();

        const Object& function;
        ThreadSlot* const slot;

        JUCE_DECLARE_NON_COPYABLE (ScopedSlot)
    };

    ThreadSlot* enterSlot (bool onlyOwnValues) const noexcept;

    // enterSlot's way past its usual case (the slot taken last is the
    // thread's own and free, or held by it already).
    ThreadSlot* enterSlotSlowly (bool onlyOwnValues) const noexcept;
    void leaveSlot (ThreadSlot& slot) const noexcept;

    // The slot the calling thread holds, or null (outside any call).
    ThreadSlot* findHeldSlot() const noexcept;

    // The same, first through the thread's innermost running call.
    ThreadSlot* findCallingSlot() const noexcept
    {
        const auto& current = currentCall;
        return current.function == this ? current.slot : findHeldSlot();
    }

    // The innermost call of an inline function running on the thread: its
    // function and the slot it holds (a call sets it once its arguments are
    // bound and puts the previous one back at its end), so that the nodes
    // of a body find their call's slot without a search.
    struct CurrentCall
    {
        const Object* function;
        ThreadSlot* slot;

        // A call on a frame (FunctionCall::callOnFrame): its arguments as
        // numbers, one per parameter (the slot's currentArguments are not
        // this call's); null for every other call.
        const ScriptValues::Number* numbers;
    };

    static inline thread_local CurrentCall currentCall __attribute__ ((tls_model ("initial-exec"))) {};

    // Makes the call on the slot the thread's current one while it lives.
    struct ScopedCurrentCall
    {
        ScopedCurrentCall (const Object& f, ThreadSlot& slot) noexcept : previous (currentCall) { currentCall = { &f, &slot, nullptr }; }
        ~ScopedCurrentCall() { currentCall = previous; }

        const CurrentCall previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedCurrentCall)
    };

    // Ends a call on the holder's slot: resets the locals and makes the
    // arguments of the call that was current before current again.
    void finishCall (ThreadSlot& slot, const juce::var* previousArguments) const noexcept;

    // Raises the error of a full slot table at the location.
    [[noreturn]] void raiseTableFull (const CodeLocation& location) const;

    mutable ThreadSlot slots[numThreadSlots];

    // The locals' names, and their values: numThreadSlots rows of
    // numLocalColumns (a column for each of the first numLocalColumns names).
    juce::Array<juce::Identifier> localNames;
    std::unique_ptr<juce::var[]> localValues;
    int numLocalColumns = 0;

    // findFrameReturn's answer: -1 until asked, then 0 or 1, for the body
    // in frameBody (threads that ask at once store the same; the answer is
    // stored with release after the others).
    mutable std::atomic<signed char> frameAnswer { -1 };
    mutable std::atomic<const Statement*> frameBody { nullptr };
    mutable std::atomic<const Statement*> frameStatement { nullptr };
    mutable std::atomic<const Expression*> frameExpression { nullptr };

    const Expression* askFrameReturn (const Statement*& statement) const noexcept;

    // The index of the slot a call took last (a hint, checked before use).
    mutable std::atomic<int> lastTaken { 0 };

    std::atomic<bool> armed { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (Object)
    JUCE_DECLARE_NON_COPYABLE (Object)
};

struct VantorJavascriptEngine::RootObject::InlineFunction::FunctionCall : public Expression
{
    // Room for one argument value per parameter of the function; the parser
    // adds one argument expression per parameter.
    FunctionCall (const CodeLocation& l, Object* f);

    juce::var getResult (const Scope& scope) const override;

    // The same call with the returned value read as a number where the body
    // is one return statement (no juce::var on the way); the returned value
    // the function keeps is the same as getResult's.
    bool getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const override;

    // The argument expressions by index.
    Statement* getChildStatement (int index) override;
    bool replaceChildStatement (Statement::Ptr& newChild, Statement* oldChild) override;

    Object* const function;
    std::vector<Expression::Ptr> argumentExpressions;

    // The argument values and return slot of the call that uses the node
    // while it is not in use already.
    mutable std::vector<juce::var> argumentValues;
    mutable juce::var callReturnValue;

private:
    friend class Object;

    // A call of the node while it is in use: with a frame on the stack.
    juce::var callWithStackFrame (const Scope& scope) const;

    // Where a call's value goes as a number (getNumber): isNumber tells
    // whether n (true) or value (false) holds it.
    struct NumberResult
    {
        ScriptValues::Number& n;
        std::optional<juce::var>& value;
        bool isNumber = false;
    };

    // Evaluates the arguments into `values` (one per parameter); an error
    // of one leaves them all void.
    // Those before firstArgument hold their values already.
    void evaluateArguments (const Scope& scope, juce::var* values, size_t firstArgument = 0) const;

    // From the end of the arguments' evaluation to the end of the call: the
    // call record, depth and slot held, the arguments bound and the call the
    // thread's current one; at its end the locals reset, the previous call
    // current again, the returned value kept as the thread's last (unless
    // the call kept it itself) and the argument values released.
    struct Activation;

    // Evaluates the arguments into `values` (one per parameter), binds them
    // and runs the body with `returned` as the return slot.
    juce::var call (const Scope& scope, juce::var* values, juce::var& returned) const;

    // The same with the value going to numberResult; a body of one return
    // statement hands its number straight to the thread's last returned
    // value (no return slot on the way).
    void callForNumber (const Scope& scope, juce::var* values, juce::var& returned, NumberResult& numberResult,
                        size_t firstArgument = 0) const;

    // A call read as a number of a function whose body runs on a frame
    // (Object::findFrameReturn): the arguments evaluated as numbers into an
    // array on the stack, which the body's parameter nodes read, no argument
    // value made or released and the slot's arguments left alone; the
    // returned value kept as the other ways keep it. An argument that is no
    // number hands it and the rest of the call to callForNumber (from that
    // argument on).
    bool callOnFrame (const Scope& scope, const Expression& returned, const Statement& returnStatement,
                      ScriptValues::Number& n, std::optional<juce::var>& value) const;

    // callOnFrame's way once the argument at index is no number (the
    // numbers before it read already), or with argument null once the
    // numbers up to index were read for a body that is no longer there.
    bool continueWithValues (const Scope& scope, const ScriptValues::Number* numbers, size_t index, juce::var* argument,
                             ScriptValues::Number& n, std::optional<juce::var>& value) const;

    // The calls of the node that have begun and not ended on its thread.
    mutable int useCount = 0;
};

struct VantorJavascriptEngine::RootObject::InlineFunction::ParameterReference : public Expression
{
    ParameterReference (const CodeLocation& l, Object* f, int parameterIndex) noexcept;

    juce::var getResult (const Scope& scope) const override;
    bool getNumber (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const override;
    juce::Identifier getVariableName() const override;

    Object* const function;
    const int index;

private:
    // Whether index names one of the function's parameters.
    const bool isParameter;

    // The argument's value in the running call (null past the arguments);
    // raises outside a call.
    const juce::var* findValue (const Scope& scope) const;

    // getNumber where the thread's innermost call is not one of this
    // function's or the argument is no number (kept out of getNumber's usual
    // way).
    bool readOutsideCurrentCall (const Scope& scope, ScriptValues::Number& n, std::optional<juce::var>& value) const;
};

struct VantorJavascriptEngine::RootObject::InlineFunction::ValueReference : public Expression
{
    ValueReference (const CodeLocation& l, Object& f);

    juce::var getResult (const Scope& scope) const override;

    const juce::WeakReference<Object> function;
};

// "local name = initialiser" in an inline function.
struct VantorJavascriptEngine::RootObject::LocalVarStatement : public Statement
{
    LocalVarStatement (const CodeLocation& l, InlineFunction::Object* f, const juce::Identifier& n, Expression::Ptr init) noexcept;

    ResultCode perform (const Scope& scope, juce::var* returnedValue) const override;
    Statement* getChildStatement (int index) override;

    InlineFunction::Object* const function;
    const juce::Identifier name;
    Expression::Ptr initialiser;
};

// A local of an inline function.
struct VantorJavascriptEngine::RootObject::LocalReference : public Expression
{
    LocalReference (const CodeLocation& l, InlineFunction::Object* f, const juce::Identifier& n) noexcept;

    juce::var getResult (const Scope& scope) const override;
    void assign (const Scope& scope, const juce::var& newValue) const override;
    juce::Identifier getVariableName() const override { return name; }

    InlineFunction::Object* const function;
    const juce::Identifier name;
};

} // namespace vantor
