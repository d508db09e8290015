#pragma once

// The script interpreter. VantorJavascriptEngine is the interpreter object
// of a script-running module; everything a script declares lives under its
// root object, VantorJavascriptEngine::RootObject, the script's global scope:
// a dynamic object whose properties are the script's global variables, with
// the interpreter's shared state (the special data: the root namespace, the
// other namespaces, the callbacks, the global storage and the debug
// information list) beside it.
//
// The interpreter's own types are nested in RootObject and declared in their
// own headers:
//   CodeLocation, Error       CodeLocation.h    where a construct stands in a
//                                               script; the located error
//   TokenIterator, TokenTypes TokenIterator.h   the tokenizer
//   Statement, Expression,    Statement.h       the syntax-tree node model and
//   Scope                                       the scope record of a run
//   JavascriptNamespace,      JavascriptNamespace.h  namespaces with their
//   LocalScopeCreator                           constants, registers and
//                                               inline functions
//   InlineFunction            InlineFunction.h
//   Callback                  Callback.h        a registered script callback
//   VantorSpecialData         VantorSpecialData.h  the root namespace
//   the value nodes           StorageNodes.h    variable storage of every kind
//                             LiteralNodes.h    literals, object and array
//                                               literals
//                             MemberNodes.h     member access and subscripts
//                             OperatorNodes.h   assignments and operators
//   the nodes that run code   CallNodes.h       calls of values, of API
//                                               methods, isDefined
//                             FunctionObject.h  script functions and
//                                               capturing function literals
//                             InlineFunction.h  inline functions, their calls,
//                                               parameters and locals
//                             ControlFlowNodes.h  blocks, if, switch, loops,
//                                               return, break, continue
//                             ScopedStatements.h  the block modifiers (.set,
//                                               .lock, .defer, .bypass, ...)
// CyclicReferenceCheckBase (below) is the interface of every interpreter
// object that can hold references to other script values; the check state
// that walks them is in CycleCheckState.h.
//
// Threads: an engine runs on whatever thread calls it and takes no lock of
// its own; its callers keep calls into one engine apart (compilation on the
// script thread, callbacks on the audio thread under the audio lock or as
// script thread-pool jobs under the script lock).

#include "scripting/engine/debug/ApiProviderBase.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

namespace vantor
{

class ProcessorWithScriptingContent;
class GlobalScriptCompileBroadcaster;

class MainController;
class ApiClass;

template <typename... Args>
class LambdaBroadcaster;

// The preprocessor every parser of one main controller shares (held by the
// main controller, reference-counted; it carries no behaviour of its own
// yet).
class VantorJavascriptPreprocessor : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VantorJavascriptPreprocessor>;
};

// The interpreter object of a script-running module (one per module and
// compile). The module registers its callbacks and API objects, runs the
// top-level code once with executeCode and then single callbacks by index.
//
// Entry points (executeCode, executeCallback, callFunctionObject,
// callExternalFunction) turn whatever a run throws into a failed
// juce::Result with a located text: "Line 3, column 5: <msg> " in the
// top-level code, "onNoteOn() - Line 3, column 5: <msg> " in a callback,
// "a.js (12): <msg> " in an included file. Nothing leaves them: a failed
// allocation ends the run with "out of memory" at the statement it came
// through, any other exception of the system (a standard one, a refused
// lock, a value of any other type) with its text there (or, thrown outside
// every statement, without a location); such a run, and one
// that ran out of time, counts as stopped (wasLastRunStopped). A run in
// which memory ran out lets go of the script's own data (texts, arrays and
// plain objects in its variables, which read void afterwards): a script
// that keeps what exhausted the memory would leave none to the rest of the
// plug-in. evaluate lets its errors reach the caller.
//
// Time limit: every entry point runs under a deadline of the calling thread
// (ScriptDeadline in CallDepth.h; a nested entry keeps the earlier one): the
// maximum execution time, or, on a thread the main controller registered as
// audio, the callback's budget (one block, in milliseconds; the script's
// own Engine.extendTimeOut does not lift it there). Loops, calls and the
// built-ins whose work grows with their input count their steps on one
// counter per thread and past the deadline stop with "Execution timed out";
// calls nest at most 200 deep.
//
// Allocation: once compiled, callbacks made of numbers, register, local and
// constant variables, reads and writes of existing array elements, the
// array methods that only read (length, isArray, and contains and indexOf
// while the value and the elements are both numbers or both texts), inline
// calls and API calls with up to five arguments allocate nothing. Strings,
// object literals, growing arrays, calls of plain script functions and the
// array methods that take a callback (they make a scope object) and a
// raised error may allocate.
//
// Threads: an engine runs on whatever thread calls it and takes no lock of
// its own while it runs code (a breakpoint hit takes the listener lock);
// its callers keep calls into one engine apart (compilation on the script
// thread, callbacks on the audio thread under the audio lock or as script
// thread-pool jobs under the script lock). The this-object, the inline-call
// slots, the deadline, the call depth and the call stack are per thread.
class VantorJavascriptEngine : public ApiProviderBase
{
public:
    class CyclicReferenceCheckBase;
    class RootObject;

    // Thrown when execution reaches an armed breakpoint (the script
    // editor's breakpoint machinery throws it).
    struct Breakpoint
    {
        class Listener
        {
        public:
            virtual ~Listener() { masterReference.clear(); }
            virtual void breakpointWasHit (int breakpointIndex) = 0;

            JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
        };

        int lineNumber = -1, colNumber = -1, charIndex = -1, index = -1;
        juce::String snippetId;
        juce::DynamicObject::Ptr localScope;
    };

    // Creates the root (and stores the processor in it) and takes the main
    // controller's preprocessor, creating it there first when it has none.
    // Both may be null (tests).
    VantorJavascriptEngine (ProcessorWithScriptingContent* processor, MainController* mainController);
    ~VantorJavascriptEngine() override;

    //==========================================================================
    // Registration (the compiling thread, before executeCode).

    // Appends a callback; its index is its registration order from 0.
    // bufferTime is its time budget in milliseconds.
    bool registerCallbackName (const juce::Identifier& name, int numArgs, double bufferTime);

    // Where the callbacks' budget comes from while the engine lives: asked
    // before every executeCallback (on the thread that runs it: it must
    // neither allocate nor wait), so that a script compiled before its
    // processor knew its rate and block size keeps the block budget once
    // it does. Without one the budget given at registration stays.
    void setCallbackBudgetSource (std::function<double()> millisecondsOfOneBlock);
    void registerApiObject (ApiClass* apiObject);
    void registerNativeObject (const juce::Identifier& name, const juce::var& object);
    void registerGlobalStorage (juce::DynamicObject* globalObject);

    //==========================================================================
    // Running code.

    // Runs the code at the top level (with the declaration pre-pass when
    // allowConstDeclarations, the onInit code). An empty callbackId means
    // "onInit".
    juce::Result executeCode (const juce::String& code, bool allowConstDeclarations = true,
                              const juce::Identifier& callbackId = {});

    // Runs a registered callback (the index must be one registered). An
    // undefined callback runs nothing, returns void and leaves result alone.
    // Parameters and locals are void after every run.
    juce::var executeCallback (int callbackIndex, juce::Result* result);

    // Whether the registered callback has a body that executeCallback runs.
    bool isCallbackDefined (int callbackIndex) const noexcept;

    // Stores the value of a parameter for the next executeCallback
    // (parameterIndex below the callback's parameter count).
    void setCallbackParameter (int callbackIndex, int parameterIndex, const juce::var& newValue);

    // Runs a registered callback with these values as its first parameters
    // (setCallbackParameter for each, then executeCallback). A run that
    // begins while the same callback runs (a control's changed() inside
    // onControl, on the thread that holds the script lock) leaves the outer
    // run its parameters and locals: they are back when it ends.
    juce::var executeCallbackWith (int callbackIndex, const juce::var* args, int numArgs, juce::Result* result);

    // Runs an inline function held in a value; without an object "No valid
    // function". args holds at least as many values as it has parameters.
    juce::var callFunctionObject (const juce::var& functionValue, const juce::var* args, int numArgs, juce::Result* result);

    // Calls a script function or inline function from outside the
    // interpreter (errors are reported as in the callback "function").
    juce::var callExternalFunction (const juce::var& function, const juce::var::NativeFunctionArgs& args,
                                    juce::Result* result);

    // The call itself (errors reach the caller); the calling thread's
    // this-object is the args' one while an inline function runs and is
    // restored afterwards on every path.
    juce::var invokeFunction (const juce::var& function, const juce::var::NativeFunctionArgs& args);

    // The value of one expression; errors reach the caller.
    juce::var evaluate (const juce::String& code);

    // Whether the last of the entry points above (but evaluate) that
    // returned on the calling thread was stopped rather than failed by the
    // script: its time limit passed ("Execution timed out"), the system
    // threw (memory ran out, a standard or any other exception) or a value
    // would have passed its bounds (a text's size, an array's length). A script
    // module stops running such a script where a stall would hurt (the
    // direct callbacks of a script MIDI processor).
    static bool wasLastRunStopped() noexcept;

    // Listeners come and go on any thread (the editor's on the message
    // thread) while a callback may hit a breakpoint on another: the list is
    // kept under a lock of its own, which a callback takes only when it hits
    // a breakpoint (the listeners are called under it).
    void addBreakpointListener (Breakpoint::Listener* listener);
    void removeBreakpointListener (Breakpoint::Listener* listener);
    void sendBreakpointMessage (int breakpointIndex);

    RootObject* getRootObject() noexcept { return root.get(); }
    VantorJavascriptPreprocessor* getPreprocessor() const noexcept { return preprocessor.get(); }
    void setCallStackEnabled (bool shouldBeEnabled);
    int getNumIncludedFiles() const;

    // The time limit of a run in seconds (15.0 at construction).
    double maximumExecutionTime = 15.0;

    // The time limit of a callback run in seconds: on the audio thread the
    // callback's budget (in milliseconds) when it is a positive finite
    // number, but never more than engineLimit; elsewhere engineLimit.
    static double timeLimitFor (double callbackBudgetMs, bool onAudioThread, double engineLimit) noexcept;
    bool isCompiling = false;

    // Whether an outside call (callExternalFunction, invokeFunction) runs
    // on any thread: a background task's worker and the script thread may
    // both be in one, so the calls are counted.
    bool isExternalCallActive() const noexcept { return numExternalCalls.load() > 0; }
    std::atomic<int> numExternalCalls { 0 };

    // The debug-object provider. The count and the entry at an index are
    // read under the special data's debug lock (any thread but the audio
    // thread; held only while the list is indexed), so they may be asked
    // while the compiling thread rebuilds the list: an index past a list
    // that shrank meanwhile gives null.
    int getNumDebugObjects() const override;
    DebugInformationBase::Ptr getDebugInformation (int index) override;

    // The letters and colours of getEntryTypeColourAndLetter.
    void getColourAndLetterForType (int type, juce::Colour& colour, char& letter) override
    {
        getEntryTypeColourAndLetter (type, colour, letter);
    }
    juce::String getHoverString (const juce::String& token) override;

    DebugableObjectBase* getDebugObject (const juce::String& token) override;
    void clearDebugInformation();

    // Builds the debug list again (VantorSpecialData::createDebugInformation);
    // the compiling thread, after a compilation.
    void rebuildDebugInformation();

    //==========================================================================
    // Objects that run this engine's code on threads of their own (the
    // script's background tasks) listen here. abortExecution ends every run
    // of the engine's code on a thread that named the abort flag (a
    // ScriptDeadline::StopScope of getAbortFlag: the tasks' workers) at its
    // next loop or call check ("Execution timed out"), then tells every
    // listener true on the calling thread and returns once all of them have
    // been told (it waits for the list while another thread changes it,
    // never posts the notice). The script processor calls it before a
    // compilation or its release tears anything down, and it is the first
    // step of the destructor, so a recompilation and the module's removal
    // reach every such object before the engine goes; those threads run no
    // more of its code afterwards. Listeners come and go on any thread but
    // the audio thread.
    LambdaBroadcaster<bool>& getAbortBroadcaster() noexcept { return *abortBroadcaster; }

    //==========================================================================
    // Code completion: the code editor's token provider for a script
    // processor (TokenProvider.h). Providers register on the token
    // broadcaster (without an initial call) while they gather the engine's
    // tokens; a message empties their collections. The destructor marks the
    // broadcaster closing and drops its listeners first; a provider does not
    // register with a closing one. Listener changes and sends from any
    // thread but the audio thread.
    class TokenProvider;
    LambdaBroadcaster<TokenProvider*, bool>& getTokenBroadcaster() noexcept { return *tokenBroadcaster; }
    bool isTokenBroadcasterClosing() const noexcept { return tokenBroadcasterClosing.load(); }
    void abortExecution();
    bool isAborted() const noexcept { return aborted.load(); }

    // The flag a thread that runs this engine's code names with a
    // ScriptDeadline::StopScope, so abortExecution reaches its run.
    const std::atomic<bool>& getAbortFlag() const noexcept { return aborted; }

    // Moves the running deadline of the calling thread later by the
    // milliseconds (nothing outside a run).
    static void extendDeadline (int milliseconds) noexcept;

private:
    // The time limit of a callback run on the calling thread, in seconds.
    double getTimeLimit (double callbackBudgetMs) const;
    juce::String handleBreakpoint (Breakpoint& bp, const juce::Identifier& callbackName);

    // Inside an entry point's catch-all: the failure text of what was
    // thrown, for the callback of that name (a breakpoint without a local
    // scope gets makeBreakpointScope's), noting whether it stopped the run.
    template <typename BreakpointScope>
    juce::String describeFailure (const juce::Identifier& callbackName, bool stoppedBySystem, BreakpointScope&& makeBreakpointScope);

    // After a failed run in which memory ran out: lets go of the script's
    // own data (the texts, arrays and plain objects in its root variables,
    // constants and registers, and the callbacks' locals), which read void
    // from then on, so that the rest of the plug-in has memory again.
    void releaseScriptData();

    juce::ReferenceCountedObjectPtr<RootObject> root;
    std::function<double()> callbackBudgetSource;
    VantorJavascriptPreprocessor::Ptr preprocessor;
    MainController* mainController = nullptr;
    juce::CriticalSection breakpointListenerLock;
    juce::Array<juce::WeakReference<Breakpoint::Listener>> breakpointListeners;
    std::unique_ptr<DebugableObjectBase> lastWrappedObject;
    std::atomic<bool> aborted { false };
    std::unique_ptr<LambdaBroadcaster<bool>> abortBroadcaster;
    std::unique_ptr<LambdaBroadcaster<TokenProvider*, bool>> tokenBroadcaster;
    std::atomic<bool> tokenBroadcasterClosing { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (VantorJavascriptEngine)
    JUCE_DECLARE_NON_COPYABLE (VantorJavascriptEngine)
};

// Objects that can hold references to script values: the cyclic-reference
// check arms them and then walks what they hold (arming is also called
// preparing the check, walking running it).
class VantorJavascriptEngine::CyclicReferenceCheckBase
{
public:
    class CycleCheckState;

    virtual ~CyclicReferenceCheckBase() = default;

    // Prepares the object, and what it holds, for a check.
    virtual void armCycleCheck() = 0;

    // Walks the references the object holds, reached under the path id;
    // false ends the whole check (a cycle was found, the values nest too
    // deep or the check's worker asked it to stop).
    virtual bool walkReferences (CycleCheckState& state, const juce::Identifier& id) = 0;
};

class VantorJavascriptEngine::RootObject : public juce::DynamicObject,
                                           public VantorJavascriptEngine::CyclicReferenceCheckBase
{
public:
    struct CodeLocation;
    struct Error;
    struct TokenTypes;
    class TokenIterator;
    class Parser;
    struct Scope;
    struct Statement;
    struct Expression;
    struct LoopStatement;
    class LocalScopeCreator;
    class JavascriptNamespace;
    struct InlineFunction;
    class Callback;
    class VantorSpecialData;
    struct StringClass;

    // The class objects of arrays and plain objects (ArrayClass.h,
    // ObjectClass.h).
    class ArrayClass;
    class ObjectClass;

    // The value nodes.
    class FunctionCallHold;
    struct UnqualifiedName;
    struct ParameterName;
    struct VarStatement;
    struct ConstReference;
    struct ConstVarStatement;
    struct RegisterName;
    struct RegisterVarStatement;
    struct GlobalReference;
    struct GlobalVarStatement;
    struct CallbackLocalReference;
    struct CallbackLocalStatement;
    struct CallbackParameterReference;
    struct LiteralValue;
    struct ApiConstant;
    struct ObjectDeclaration;
    struct ArrayDeclaration;
    struct ExpressionList;
    struct DotOperator;
    struct ArraySubscript;
    struct Assignment;
    struct SelfAssignment;
    struct PostAssignment;
    struct BinaryOperatorBase;
    struct BinaryOperator;
    struct AdditionOp;
    struct SubtractionOp;
    struct MultiplyOp;
    struct DivideOp;
    struct ModuloOp;
    struct BitwiseAndOp;
    struct BitwiseOrOp;
    struct BitwiseXorOp;
    struct LeftShiftOp;
    struct RightShiftOp;
    struct RightShiftUnsignedOp;
    struct EqualsOp;
    struct NotEqualsOp;
    struct LessThanOp;
    struct LessThanOrEqualOp;
    struct GreaterThanOp;
    struct GreaterThanOrEqualOp;
    struct LogicalAndOp;
    struct LogicalOrOp;
    struct TypeEqualsOp;
    struct TypeNotEqualsOp;
    struct OperatorChain;
    struct ConditionalOp;

    // The nodes that run code.
    struct FunctionCall;
    struct ApiCall;
    struct IsDefinedTest;
    class FunctionObject;
    struct AnonymousFunctionWithCapture;
    struct LocalVarStatement;
    struct LocalReference;
    struct BlockStatement;
    struct IfStatement;
    struct SwitchStatement;
    struct CaseStatement;
    struct ReturnStatement;
    struct BreakStatement;
    struct ContinueStatement;
    struct ScopedBlockStatement;
    struct ScopedSetter;
    struct ScopedBypasser;
    struct ScopedLocker;
    struct ScopedSuspender;
    struct ScopedTracer;
    struct ScopedDumper;
    struct ScopedCounter;
    struct ScopedProfiler;
    struct ScopedPrinter;
    struct ScopedNoop;
    struct ScopedBefore;
    struct ScopedAfter;

    // The built-in "Math" object (MathClass.h).
    class MathClass;

    using Ptr = juce::ReferenceCountedObjectPtr<RootObject>;

    RootObject();
    ~RootObject() override;

    VantorSpecialData& getSpecialData() noexcept { return *specialData; }
    const VantorSpecialData& getSpecialData() const noexcept { return *specialData; }

    // The root itself holds nothing to arm.
    void armCycleCheck() override;

    // Walks the root's properties, then the root namespace and every other
    // namespace.
    bool walkReferences (CycleCheckState& state, const juce::Identifier& id) override;

    // The calling thread's this-object: void until that thread sets one (the
    // engine does around calls of script functions from outside the
    // interpreter). The script name "this" reads it where no scope level
    // holds that name. A thread's first access allocates its slot.
    juce::var getThisObject() const;
    void setThisObject (const juce::var& newThisObject);

    // The module whose script this is (held weakly; null without one or once
    // it is gone). Nodes reach the engine's main controller through it.
    // Set on the compiling thread before the script runs.
    void setScriptProcessor (ProcessorWithScriptingContent* processor);
    ProcessorWithScriptingContent* getScriptProcessor() const noexcept;

    //==========================================================================
    // Compiling and running (the script thread; nothing else may use the
    // root meanwhile).

    // Parses the whole code and runs it at the top level (the root is the
    // scope object). With allowConstDeclarations the declaration pre-pass
    // registers namespaces, constants, registers and inline functions first
    // (the initialisation code); without it ("exec") the code may only use
    // what is registered. Located errors (Error) of the parse and the run
    // reach the caller; the first parse error ends the compile, nothing of
    // the code runs then (entries already made in namespaces stay).
    void execute (const juce::String& code, bool allowConstDeclarations);

    // The value of one expression: the pre-pass runs over it, then it is
    // parsed and evaluated with the root as scope object (or, when the
    // calling thread registered a local-scope creator that still lives, an
    // object of its locals with every root property copied onto it).
    juce::var evaluate (const juce::String& code);

    // The calling thread's local-scope creator for evaluate (null: none).
    void setLocalScopeCreator (LocalScopeCreator* creator);

    // Where includes of project script files are read from (the main
    // controller; null: every such include is empty). Set by the engine.
    void setExternalFileSource (GlobalScriptCompileBroadcaster* source) noexcept { externalFileSource = source; }
    GlobalScriptCompileBroadcaster* getExternalFileSource() const noexcept { return externalFileSource; }

    // Set by the owning script processor when it wants cycle checks: execute
    // then arms the root after parsing.
    bool cyclicCheckRequested = false;

    // Set from the owning processor's call-stack setting when it compiles.
    // While set, every call of a script or inline function pushes a record
    // (the function's name and the location of the call) and pops it when
    // the call returns; a call left by an error keeps its record, so
    // getErrorMessage lists the calls that led to the error (and then
    // clears the stack). Records beyond the call depth limit are not kept.
    // Every thread that runs the script has its own stack (a fixed table of
    // four, claimed without waiting; a fifth thread at once keeps no
    // records); pushing and popping allocate nothing and take no lock.
    // Set by the message thread while a script may run (read once per
    // call record and error text).
    std::atomic<bool> callStackEnabled { false };

    // Pushes onto the calling thread's stack; false when the record was not
    // kept (then it must not be popped).
    bool pushCallRecord (const juce::Identifier& functionName, const CodeLocation& callLocation) noexcept;
    void popCallRecord() noexcept;
    void clearCallStack() noexcept;

    // Pushes a record while the call stack is enabled and pops it when the
    // call ends normally (not while an error unwinds it).
    struct ScopedCallRecord
    {
        ScopedCallRecord (RootObject* root, const juce::Identifier& functionName, const CodeLocation& callLocation) noexcept
            : pushedTo (root != nullptr && root->callStackEnabled && root->pushCallRecord (functionName, callLocation) ? root : nullptr),
              exceptionsAtStart (pushedTo != nullptr ? std::uncaught_exceptions() : 0)
        {
        }

        ~ScopedCallRecord()
        {
            if (pushedTo != nullptr && std::uncaught_exceptions() == exceptionsAtStart)
                pushedTo->popCallRecord();
        }

        RootObject* const pushedTo;
        const int exceptionsAtStart;

        JUCE_DECLARE_NON_COPYABLE (ScopedCallRecord)
    };

    // The value-kind text of the built-in "typeof": "void", "string",
    // "number", "function", "object" or "undefined".
    static juce::String getTypeName (const juce::var& v);

    // The error text of an error raised in the callback of that name:
    // "onNoteOn() - Line 3, column 5: <msg> " for a registered callback
    // other than onInit, "Line 3, column 5: <msg> " otherwise, and
    // "a.js (12): <msg> " for an error in an included file.
    // With the call stack enabled: "<msg> \n", then one line per call
    // record from the most recent, ":\t\t\t<function>() - <location>\t\n",
    // the location being where the error stood in that function (the
    // error's own, then each call's), and, unless a record named a
    // callback, a last line for the callback of that name; the call stack
    // is cleared.
    juce::String getErrorMessage (const Error& e, const juce::Identifier& callbackName);

    // "Line 3, column 5", or "a.js (12)" for an error in an included file.
    static juce::String getLocationString (const Error& e);

    // The text of an error that has no location (the system threw outside
    // any statement): "onNoteOn() - <msg> " for a registered callback other
    // than onInit, "<msg> " otherwise.
    juce::String getUnlocatedErrorMessage (const juce::String& message, const juce::Identifier& callbackName) const;

    // The names of the built-ins and the global objects, in their fixed
    // order, each once (shared by every root, filled once).
    static const juce::Array<juce::Identifier>& getReservedNames();

    // Whether the script of this root may still run: true until its engine
    // goes (or the root itself). Every function the root's parser makes
    // holds the flag: its body points into this root's storage and API
    // objects, so once the flag is false a call of it (kept in the global
    // storage or any other object that outlives the script) stops with
    // "Function of a script that was compiled again or removed" instead of
    // running. The flag is read on any thread that calls such a function.
    using LifeFlag = std::shared_ptr<const std::atomic<bool>>;
    LifeFlag getLifeFlag() const noexcept { return life; }
    void markReleased() noexcept { life->store (false); }

    // Throws the message above as a text when the flag says the script is
    // gone (an empty flag: a function made outside a parser, always live).
    static void checkAlive (const LifeFlag& flag);

private:

    std::unique_ptr<VantorSpecialData> specialData;
    juce::ThreadLocalValue<juce::WeakReference<LocalScopeCreator>> localScopeCreators;
    GlobalScriptCompileBroadcaster* externalFileSource = nullptr;
    juce::ThreadLocalValue<juce::var> thisObject;
    juce::WeakReference<ProcessorWithScriptingContent> scriptProcessor;

    struct CallStack;
    std::unique_ptr<CallStack> callStack;
    std::shared_ptr<std::atomic<bool>> life = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE (RootObject)
};

} // namespace vantor
