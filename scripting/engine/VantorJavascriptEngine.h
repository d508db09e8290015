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

#include <juce_core/juce_core.h>

#include <memory>

namespace vantor
{

class ProcessorWithScriptingContent;
class GlobalScriptCompileBroadcaster;

class VantorJavascriptEngine
{
public:
    class CyclicReferenceCheckBase;
    class RootObject;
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
    // false ends the whole check (a cycle was found or the values nest too
    // deep).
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

    // The value nodes.
    struct UnqualifiedName;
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
    bool callStackEnabled = false;

    // The value-kind text of the built-in "typeof": "void", "string",
    // "number", "function", "object" or "undefined".
    static juce::String getTypeName (const juce::var& v);

    // The names of the built-ins and the global objects, in their fixed
    // order, each once (shared by every root, filled once).
    static const juce::Array<juce::Identifier>& getReservedNames();

private:
    std::unique_ptr<VantorSpecialData> specialData;
    juce::ThreadLocalValue<juce::WeakReference<LocalScopeCreator>> localScopeCreators;
    GlobalScriptCompileBroadcaster* externalFileSource = nullptr;
    juce::ThreadLocalValue<juce::var> thisObject;
    juce::WeakReference<ProcessorWithScriptingContent> scriptProcessor;

    JUCE_DECLARE_NON_COPYABLE (RootObject)
};

} // namespace vantor
