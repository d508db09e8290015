#include "scripting/engine/VantorJavascriptEngine.h"
#include "ui/data/RelaxedFloat.h"

#include "scripting/engine/classes/ArrayClass.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/engine/debug/CycleCheckState.h"
#include "scripting/engine/classes/ObjectClass.h"
#include "scripting/engine/parser/Parser.h"
#include "scripting/engine/nodes/ScriptValues.h"
#include "scripting/engine/classes/StringClass.h"
#include "scripting/engine/VantorSpecialData.h"
#include "scripting/engine/GlobalStorage.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"
#include "scripting/engine/InlineFunction.h"
#include "scripting/engine/FunctionObject.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "scripting/engine/JavascriptNamespace.h"
#include "scripting/engine/classes/MathClass.h"
#include "scripting/engine/nodes/Statement.h"

#include <array>
#include <cxxabi.h>
#include <exception>
#include <optional>
#include <typeinfo>

namespace vantor
{

using RootObject = VantorJavascriptEngine::RootObject;

namespace
{

juce::String firstArgumentText (const juce::var::NativeFunctionArgs& a)
{
    return a.numArguments > 0 ? ValueTreeReader::toText (a.arguments[0]) : juce::String();
}

const juce::var& firstArgument (const juce::var::NativeFunctionArgs& a)
{
    static const juce::var none;
    return a.numArguments > 0 ? a.arguments[0] : none;
}

thread_local bool lastRunStopped __attribute__ ((tls_model ("initial-exec"))) = false;

} // namespace

const juce::Array<juce::Identifier>& RootObject::getReservedNames()
{
    static const juce::Array<juce::Identifier> names = []
    {
        juce::Array<juce::Identifier> n;

        for (const auto* name : { "exec", "eval", "trace", "charToInt", "parseInt", "parseFloat", "typeof", "Object", "Math",
                                  "JSON", "Integer", "Content", "SynthParameters", "Engine", "Synth", "Sampler", "Globals",
                                  "include" })
            n.addIfNotAlreadyThere (juce::Identifier (name));

        return n;
    }();

    return names;
}

juce::String RootObject::getTypeName (const juce::var& v)
{
    if (v.isVoid())
        return "void";

    if (v.isString())
        return "string";

    if (v.isInt() || v.isInt64() || v.isBool() || v.isDouble())
        return "number";

    if (v.isMethod() || dynamic_cast<FunctionObject*> (v.getObject()) != nullptr)
        return "function";

    if (v.isObject() || v.isArray())
        return "object";

    return "undefined";
}

//==============================================================================
struct RootObject::CallStack
{
    struct Record
    {
        juce::Identifier functionName;
        CodeLocation location;
    };

    // The records of one thread. A thread claims a free stack with its
    // first push and gives it back once its stack is empty again.
    struct OfThread
    {
        std::atomic<juce::Thread::ThreadID> owner { nullptr };
        std::array<Record, ScopedCallDepth::maxDepth + 8> records;
        int size = 0;

        void clear() noexcept
        {
            while (size > 0)
                records[(size_t) --size] = {};

            owner.store (nullptr, std::memory_order_release);
        }
    };

    // The calling thread's stack; with claim, a free one when it has none
    // (null: every stack is taken by another thread).
    OfThread* find (bool claim) noexcept
    {
        const auto me = juce::Thread::getCurrentThreadId();

        for (auto& t : threads)
            if (t.owner.load (std::memory_order_acquire) == me)
                return &t;

        if (claim)
        {
            for (auto& t : threads)
            {
                juce::Thread::ThreadID expected = nullptr;

                if (t.owner.compare_exchange_strong (expected, me, std::memory_order_acq_rel))
                    return &t;
            }
        }

        return nullptr;
    }

    std::array<OfThread, 4> threads;
};

bool RootObject::pushCallRecord (const juce::Identifier& functionName, const CodeLocation& callLocation) noexcept
{
    auto* stack = callStack->find (true);

    if (stack == nullptr || stack->size >= (int) stack->records.size())
        return false;

    stack->records[(size_t) stack->size++] = { functionName, callLocation };
    return true;
}

void RootObject::popCallRecord() noexcept
{
    if (auto* stack = callStack->find (false); stack != nullptr && stack->size > 0)
    {
        stack->records[(size_t) --stack->size] = {};

        if (stack->size == 0)
            stack->clear();
    }
}

void RootObject::clearCallStack() noexcept
{
    if (auto* stack = callStack->find (false))
        stack->clear();
}

//==============================================================================
RootObject::RootObject() : specialData (std::make_unique<VantorSpecialData> (this)), callStack (std::make_unique<CallStack>())
{
    ScriptValues::prepareMemoryChecks();

    setMethod ("exec", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
               {
                   if (auto* r = dynamic_cast<RootObject*> (a.thisObject.getObject()))
                   {
                       const ScopedCallDepth depth;

                       if (depth.exceeded())
                           throw depth.getErrorMessage();

                       r->execute (firstArgumentText (a), false);
                   }

                   return juce::var::undefined();
               });

    setMethod ("eval", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
               {
                   if (auto* r = dynamic_cast<RootObject*> (a.thisObject.getObject()))
                   {
                       const ScopedCallDepth depth;

                       if (depth.exceeded())
                           throw depth.getErrorMessage();

                       return r->evaluate (firstArgumentText (a));
                   }

                   return juce::var::undefined();
               });

    setMethod ("trace", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
               { return ScriptValues::toJSON (firstArgument (a), false, 15); });

    setMethod ("charToInt", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
               { return (int) firstArgumentText (a)[0]; });

    setMethod ("parseInt", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
               { return ScriptValues::parseIntValue (firstArgument (a)); });

    setMethod ("parseFloat", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
               { return ScriptValues::toDouble (firstArgument (a)); });

    setMethod ("typeof", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
               { return getTypeName (firstArgument (a)); });

    setProperty ("AsyncNotification", 912);
    setProperty ("AsyncHiPriorityNotification", 913);
    setProperty ("SyncNotification", 911);
}

void RootObject::execute (const juce::String& code, bool allowConstDeclarations)
{
    // The initialisation code and its includes read their tokens from the
    // process's shared lists (the same product scripts in every instance).
    Parser parser (code, {}, *this, allowConstDeclarations);
    std::unique_ptr<BlockStatement> block;

    {
        // The nodes read here come from one arena and go at once with its
        // last one (the engine's deletion then frees a few blocks instead
        // of every node); running the block and later passes make theirs
        // from the heap.
        const NodeArena::Scope arena;

        if (allowConstDeclarations && code.isNotEmpty())
            parser.preprocessDeclarations (code, {});

        block = parser.readBlock();

        if (parser.currentType != TokenTypes::eof)
            parser.expect (TokenTypes::eof);
    }

    if (cyclicCheckRequested)
        armCycleCheck();

    const Scope scope (nullptr, this, this);
    block->perform (scope, nullptr);

    if (auto report = specialData->runOptimisationPasses(); report.isNotEmpty())
        if (auto* processor = getScriptProcessor())
            processor->optimisationReport = report;
}

juce::var RootObject::evaluate (const juce::String& code)
{
    Parser parser (code, {}, *this);

    if (code.isNotEmpty())
        parser.preprocessDeclarations (code, {});

    juce::DynamicObject::Ptr scopeObject = this;

    if (auto* creator = localScopeCreators.get().get())
    {
        if (auto locals = creator->makeLocalScope())
        {
            for (const auto& p : getProperties())
                locals->setProperty (p.name, p.value);

            scopeObject = locals;
        }
    }

    auto e = parser.readExpression();
    const Scope scope (nullptr, this, scopeObject);
    return e->getResult (scope);
}

void RootObject::setLocalScopeCreator (LocalScopeCreator* creator)
{
    localScopeCreators.get() = creator;
}

RootObject::~RootObject()
{
    markReleased();
}

void RootObject::checkAlive (const LifeFlag& flag)
{
    if (flag != nullptr && ! flag->load())
        throw juce::String ("Function of a script that was compiled again or removed");
}

void RootObject::armCycleCheck() {}

bool RootObject::walkReferences (CycleCheckState& state, const juce::Identifier&)
{
    state.showStatusMessage ("Checking root variables");
    const auto properties = getProperties();

    for (const auto& p : properties)
        if (! state.checkValue (p.value, p.name) || state.shouldStop())
            return false;

    return specialData->walkReferences (state, "rootNamespace");
}

juce::var RootObject::getThisObject() const
{
    return thisObject.get();
}

void RootObject::setThisObject (const juce::var& newThisObject)
{
    thisObject.get() = newThisObject;
}

void RootObject::setScriptProcessor (ProcessorWithScriptingContent* processor)
{
    scriptProcessor = processor;
}

ProcessorWithScriptingContent* RootObject::getScriptProcessor() const noexcept
{
    return scriptProcessor.get();
}

//==============================================================================
namespace
{

void setFailure (juce::Result* result, const juce::String& text)
{
    if (result != nullptr)
        *result = juce::Result::fail (text);
}

} // namespace

VantorJavascriptEngine::VantorJavascriptEngine (ProcessorWithScriptingContent* processor, MainController* mc)
    : root (new RootObject()), mainController (mc), abortBroadcaster (std::make_unique<LambdaBroadcaster<bool>> ()),
      tokenBroadcaster (std::make_unique<LambdaBroadcaster<TokenProvider*, bool>>())
{
    // Made before any script runs: a run that used up memory needs them.
    RootObject::Error::outOfMemoryText();
    RootObject::getReservedNames();
    root->setScriptProcessor (processor);

    if (mainController != nullptr)
    {
        preprocessor = mainController->getJavascriptPreprocessor();
        root->setExternalFileSource (mainController);
    }

    registerNativeObject (RootObject::ObjectClass::getClassName(), juce::var (new RootObject::ObjectClass()));
    registerNativeObject (RootObject::ArrayClass::getClassName(), juce::var (new RootObject::ArrayClass()));

    registerNativeObject (RootObject::StringClass::getClassName(), juce::var (new RootObject::StringClass()));
    registerApiObject (new RootObject::MathClass());

    juce::DynamicObject::Ptr json (new juce::DynamicObject());
    json->setMethod ("stringify", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
                     { return ScriptValues::toJSON (firstArgument (a), false, 15); });
    registerNativeObject ("JSON", juce::var (json.get()));

    juce::DynamicObject::Ptr integer (new juce::DynamicObject());
    integer->setProperty ("parseInt", root->getProperty ("parseInt"));
    integer->setProperty ("parseFloat", root->getProperty ("parseFloat"));
    registerNativeObject ("Integer", juce::var (integer.get()));
}

namespace
{

// Whether the value is a function whose code was read in that root.
bool belongsTo (const juce::var& v, const RootObject& root)
{
    if (auto* f = dynamic_cast<RootObject::FunctionObject*> (v.getObject()))
        return f->ownerRoot == &root;

    if (auto* f = dynamic_cast<RootObject::InlineFunction::Object*> (v.getObject()))
    {
        auto& data = const_cast<RootObject&> (root).getSpecialData();

        if (data.inlineFunctionList.contains (f))
            return true;

        for (auto* ns : data.namespaces)
            if (ns->inlineFunctionList.contains (f))
                return true;
    }

    return false;
}

// Sets every function of the root found in the value (objects and arrays
// down to a few levels) to undefined.
void dropFunctionsOf (const juce::var& container, const RootObject& root, int depth)
{
    if (depth > 8)
        return;

    if (auto* object = container.getDynamicObject(); object != nullptr && dynamic_cast<RootObject::FunctionObject*> (object) == nullptr)
    {
        auto& properties = object->getProperties();

        for (int i = 0; i < properties.size(); ++i)
        {
            auto* value = properties.getVarPointerAt (i);

            if (belongsTo (*value, root))
                *value = juce::var::undefined();
            else
                dropFunctionsOf (*value, root, depth + 1);
        }
    }
    else if (auto* array = container.getArray())
    {
        for (auto& element : *array)
        {
            if (belongsTo (element, root))
                element = juce::var::undefined();
            else
                dropFunctionsOf (element, root, depth + 1);
        }
    }
}

} // namespace

void VantorJavascriptEngine::abortExecution()
{
    // The flag first: a listener waits for its thread's run, which ends at
    // its next check of the flag even when it never asks to stop.
    aborted.store (true);
    abortBroadcaster->sendMessageWaiting (true);
}

void VantorJavascriptEngine::extendDeadline (int milliseconds) noexcept
{
    ScriptDeadline::extend ((double) milliseconds / 1000.0);
}

VantorJavascriptEngine::~VantorJavascriptEngine()
{
    // No token provider registers from here on, and none is called.
    tokenBroadcasterClosing.store (true);
    tokenBroadcaster->removeAllListeners();

    // Every object that runs this engine's code on a thread of its own has
    // stopped before anything of the engine goes.
    abortExecution();
    abortBroadcaster->removeAllListeners();

    auto& data = root->getSpecialData();

    // The global storage outlives the engine; a function of this script
    // stored there would run code that points into this root.
    if (data.globals != nullptr)
    {
        // The controller's storage is walked by one thread at a time (a
        // preset load may be emptying it on the sample-loading thread).
        // (A storage that is no controller's is a test's own object.)
        auto* storage = dynamic_cast<GlobalStorage*> (data.globals.get());
        std::optional<juce::ScopedLock> sl;

        if (storage != nullptr)
            sl.emplace (storage->walkLock);

        dropFunctionsOf (juce::var (data.globals.get()), *root, 0);
    }

    // Anything else still holding one of its functions gets an error when
    // calling it.
    relaxed::store (maximumExecutionTime, 0.0);
    root->markReleased();

    // The script's values go without recursing into what they hold: a value
    // nested a million levels deep would end the thread's stack otherwise.
    data.clearDebugInformation();

    // A value that holds itself (an array pushed into itself) would outlive
    // the release below: what only the script's own values hold is emptied
    // first.
    try
    {
        std::vector<juce::var*> slots;

        // The functions whose kept values are walked: each holds all its
        // slots until they are emptied, so that no call (from a thread that
        // still holds the function) starts meanwhile.
        std::vector<RootObject::InlineFunction::Object*> held;

        struct LetGo
        {
            ~LetGo()
            {
                for (auto* f : functions)
                    f->letGoOfSlots();
            }

            std::vector<RootObject::InlineFunction::Object*>& functions;
        } letGo { held };

        const auto addSet = [&slots] (juce::NamedValueSet& set)
        {
            for (int i = 0; i < set.size(); ++i)
                slots.push_back (set.getVarPointerAt (i));
        };

        const auto addNamespace = [&] (RootObject::JavascriptNamespace& ns)
        {
            addSet (ns.constTable);

            for (int i = 0; i < RegisterSlots::numSlots; ++i)
                if (auto* v = ns.registerBank.getValuePointer (i))
                    slots.push_back (v);

            // What the inline functions keep of their last calls.
            for (auto* f : ns.inlineFunctionList)
            {
                held.reserve (held.size() + 1);

                if (f->holdAllSlots())
                {
                    held.push_back (f);
                    f->addKeptValues (slots);
                }
            }
        };

        addSet (root->getProperties());
        addNamespace (data);

        for (auto* ns : data.namespaces)
            addNamespace (*ns);

        for (auto* callback : data.callbacks)
        {
            addSet (callback->localProperties);

            for (auto& v : callback->parameterValues)
                slots.push_back (&v);
        }

        ScriptValues::emptyUnheldContainers (slots);
    }
    catch (...)
    {
        // Without room for the list the values go as they are.
    }

    auto& properties = root->getProperties();

    for (int i = 0; i < properties.size(); ++i)
        ScriptValues::release (*properties.getVarPointerAt (i));

    data.releaseValues();

    for (auto* ns : data.namespaces)
        ns->releaseValues();

    for (auto* callback : data.callbacks)
        callback->resetScopeValues();

    data.apiObjects.clear();
    data.apiIds.clear();
    data.callbacks.clear();
    data.globals = nullptr;
    root = nullptr;

    {
        const juce::ScopedLock sl (breakpointListenerLock);
        breakpointListeners.clear();
    }

    masterReference.clear();
    preprocessor = nullptr;
}

bool VantorJavascriptEngine::registerCallbackName (const juce::Identifier& name, int numArgs, double bufferTime)
{
    root->getSpecialData().callbacks.add (new RootObject::Callback (name, numArgs, bufferTime));
    return true;
}

void VantorJavascriptEngine::setCallbackBudgetSource (std::function<double()> millisecondsOfOneBlock)
{
    callbackBudgetSource = std::move (millisecondsOfOneBlock);
}

void VantorJavascriptEngine::registerApiObject (ApiClass* apiObject)
{
    if (apiObject == nullptr)
        return;

    auto& data = root->getSpecialData();
    data.apiObjects.add (apiObject);
    data.apiIds.add (apiObject->getObjectName());
}

void VantorJavascriptEngine::registerNativeObject (const juce::Identifier& name, const juce::var& object)
{
    root->setProperty (name, object);
}

void VantorJavascriptEngine::registerGlobalStorage (juce::DynamicObject* globalObject)
{
    root->setProperty ("Globals", juce::var (globalObject));
    root->getSpecialData().globals = globalObject;
}

double VantorJavascriptEngine::getTimeLimit (double callbackBudgetMs) const
{
    auto onAudioThread = false;

    if (mainController != nullptr && callbackBudgetMs > 0.0)
        if (auto* killState = mainController->getKillStateHandlerIfBuilt(); killState != nullptr && killState->isAudioThread())
            onAudioThread = true;

    // Read by every thread that runs the engine's code (a background task
    // without the script lock) while the script thread may set it.
    return timeLimitFor (callbackBudgetMs, onAudioThread, relaxed::load (maximumExecutionTime));
}

double VantorJavascriptEngine::timeLimitFor (double callbackBudgetMs, bool onAudioThread, double engineLimit) noexcept
{
    // A budget from a rate near 0 (a block of 512 samples at 1 Hz: 512 s;
    // at 1e-300 Hz: infinite, which would set no deadline at all) is no
    // longer than the engine's limit.
    if (onAudioThread && callbackBudgetMs > 0.0 && std::isfinite (callbackBudgetMs))
        return juce::jmin (callbackBudgetMs * 0.001, engineLimit);

    return engineLimit;
}

bool VantorJavascriptEngine::wasLastRunStopped() noexcept
{
    return lastRunStopped;
}

template <typename BreakpointScope>
juce::String VantorJavascriptEngine::describeFailure (const juce::Identifier& callbackName, bool stoppedBySystem,
                                                      BreakpointScope&& makeBreakpointScope)
{
    auto stopped = stoppedBySystem;
    juce::String text;

    // Composing the text needs memory as well; when the script used it all,
    // the first try fails, and the second one runs after the script's data
    // is let go (the run ended because of it anyway).
    const auto failure = std::current_exception();
    auto composed = false;

    for (int attempt = 0; attempt < 2 && ! composed; ++attempt)
    {
        try
        {
            if (attempt > 0)
            {
                ScriptRunFault::note (true);
                releaseScriptData();
            }

            try
            {
                std::rethrow_exception (failure);
            }
            catch (const juce::String& message)
            {
                root->clearCallStack();
                stopped = stopped || message == ScriptDeadline::getErrorMessage();
                text = message;
            }
            catch (const RootObject::Error& e)
            {
                stopped = stopped || e.errorMessage == ScriptDeadline::getErrorMessage();
                text = root->getErrorMessage (e, callbackName);
            }
            catch (Breakpoint& bp)
            {
                if (bp.localScope == nullptr)
                    bp.localScope = makeBreakpointScope();

                text = handleBreakpoint (bp, callbackName);
            }
            catch (abi::__forced_unwind&)
            {
                throw;
            }
            catch (...)
            {
                // Not located: it left the run outside any statement.
                stopped = true;
                ScriptRunFault::note (RootObject::Error::describeCurrentException() == RootObject::Error::outOfMemoryText());
                root->clearCallStack();
                text = root->getUnlocatedErrorMessage (RootObject::Error::describeCurrentException(), callbackName);
            }

            composed = true;
        }
        catch (abi::__forced_unwind&)
        {
            throw;
        }
        catch (...)
        {
            stopped = true;
        }
    }

    if (! composed)
    {
        ScriptRunFault::note (true);
        text = RootObject::Error::outOfMemoryText();
    }

    lastRunStopped = stopped;
    return text;
}

namespace
{

// The values a script makes of its own: texts, arrays and plain objects.
bool isScriptData (const juce::var& v)
{
    if (v.isString() || v.isArray())
        return true;

    auto* object = v.getObject();
    return object != nullptr && typeid (*object) == typeid (juce::DynamicObject);
}

void releaseDataIn (juce::NamedValueSet& values, const juce::Array<juce::Identifier>& kept)
{
    for (int i = 0; i < values.size(); ++i)
        if (auto* v = values.getVarPointerAt (i); isScriptData (*v) && ! kept.contains (values.getName (i)))
            ScriptValues::release (*v);
}

} // namespace

void VantorJavascriptEngine::releaseScriptData()
{
    auto& data = root->getSpecialData();
    releaseDataIn (root->getProperties(), RootObject::getReservedNames());

    const auto releaseNamespace = [] (RootObject::JavascriptNamespace& ns)
    {
        releaseDataIn (ns.constTable, {});

        for (int i = 0; i < RegisterSlots::numSlots; ++i)
            if (auto* v = ns.registerBank.getValuePointer (i); v != nullptr && isScriptData (*v))
                ScriptValues::release (*v);
    };

    releaseNamespace (data);

    for (auto* ns : data.namespaces)
        releaseNamespace (*ns);

    for (auto* callback : data.callbacks)
        callback->resetScopeValues();
}

juce::Result VantorJavascriptEngine::executeCode (const juce::String& code, bool allowConstDeclarations,
                                                  const juce::Identifier& callbackId)
{
    const juce::Identifier callbackName = callbackId.isNull() ? juce::Identifier ("onInit") : callbackId;
    const ScriptRunFault::Scope fault;

    try
    {
        const ScriptDeadline::Scope deadline (getTimeLimit (0.0));
        root->execute (code, allowConstDeclarations);
        lastRunStopped = false;
        return juce::Result::ok();
    }
    catch (...)
    {
        const auto text = describeFailure (callbackName, fault.happened(), [] { return juce::DynamicObject::Ptr(); });

        if (fault.memoryRanOut())
            releaseScriptData();
        return juce::Result::fail (text);
    }
}

juce::var VantorJavascriptEngine::executeCallback (int callbackIndex, juce::Result* result)
{
    // The engine holds its callbacks and its root for as long as it lives:
    // neither is counted again for a run.
    auto* callback = root->getSpecialData().callbacks.getObjectPointer (callbackIndex);
    jassert (callback != nullptr);

    if (callback == nullptr)
        return {};

    if (! callback->isDefined())
    {
        callback->resetScopeValues();
        return {};
    }

    const ScriptRunFault::Scope fault;

    // The callback's parameter slots and locals are the engine's: a thread
    // that holds the script lock in slices keeps it for the whole callback.
    const ScriptSlices::Suspend wholeCallback;

    if (callbackBudgetSource != nullptr)
        callback->setBudget (callbackBudgetSource());

    try
    {
        // One reading of the clock starts both the deadline and the run's
        // time.
        const auto start = std::chrono::steady_clock::now();
        const ScriptDeadline::Scope deadline (getTimeLimit (callback->getBudget()), start);
        const RootObject::Callback::ScopedRun running (*callback, start);
        juce::var returnValue;
        const RootObject::FunctionCallHold::RunScope callHolds;
        const RootObject::Scope scope (*root);
        callback->getStatements()->perform (scope, &returnValue);

        if (result != nullptr)
            *result = juce::Result::ok();

        callback->resetScopeValues();
        lastRunStopped = false;
        return returnValue;
    }
    catch (...)
    {
        setFailure (result, describeFailure (callback->getName(), fault.happened(), [callback] { return callback->createBreakpointScope(); }));

        if (fault.memoryRanOut())
            releaseScriptData();
    }

    callback->resetScopeValues();
    return {};
}

bool VantorJavascriptEngine::isCallbackDefined (int callbackIndex) const noexcept
{
    auto* callback = root->getSpecialData().callbacks.getObjectPointer (callbackIndex);
    return callback != nullptr && callback->isDefined();
}

void VantorJavascriptEngine::setCallbackParameter (int callbackIndex, int parameterIndex, const juce::var& newValue)
{
    if (auto* callback = root->getSpecialData().callbacks[callbackIndex].get())
        if (juce::isPositiveAndBelow (parameterIndex, callback->getNumParameters()))
            callback->setParameterValue (parameterIndex, newValue);
}

juce::var VantorJavascriptEngine::executeCallbackWith (int callbackIndex, const juce::var* args, int numArgs,
                                                      juce::Result* result)
{
    auto* callback = root->getSpecialData().callbacks[callbackIndex].get();
    jassert (callback != nullptr);

    if (callback == nullptr)
        return {};

    // Copied only when nested; a run ends in executeCallback on every path.
    std::optional<RootObject::Callback::ScopeValues> outer;

    if (callback->isRunning())
        outer.emplace (callback->copyScopeValues());

    for (int i = 0; i < numArgs; ++i)
        setCallbackParameter (callbackIndex, i, args[i]);

    auto returnValue = executeCallback (callbackIndex, result);

    if (outer.has_value())
        callback->restoreScopeValues (*outer);

    return returnValue;
}

juce::var VantorJavascriptEngine::callFunctionObject (const juce::var& functionValue, const juce::var* args, int numArgs,
                                                      juce::Result* result)
{
    auto* function = dynamic_cast<RootObject::InlineFunction::Object*> (functionValue.getObject());

    if (function == nullptr)
    {
        setFailure (result, "No valid function");

        return {};
    }

    if (result != nullptr)
        *result = juce::Result::ok();

    const ScriptRunFault::Scope fault;

    try
    {
        const ScriptDeadline::Scope deadline (getTimeLimit (0.0));
        const RootObject::Scope scope (nullptr, root.get(), root.get());
        auto value = function->callExternally (scope, args, numArgs);
        lastRunStopped = false;
        return value;
    }
    catch (...)
    {
        setFailure (result, describeFailure (function->name, fault.happened(), [] { return juce::DynamicObject::Ptr (new juce::DynamicObject()); }));

        if (fault.memoryRanOut())
            releaseScriptData();
    }

    return {};
}

juce::var VantorJavascriptEngine::callExternalFunction (const juce::var& function, const juce::var::NativeFunctionArgs& args,
                                                        juce::Result* result)
{
    if (result != nullptr)
        *result = juce::Result::ok();

    const ScriptRunFault::Scope fault;

    try
    {
        // A callable that is no script function (a broadcaster) runs itself;
        // what it throws (memory running out) fails the call as well.
        if (auto* callable = dynamic_cast<WeakCallbackHolder::CallableObject*> (function.getObject());
            callable != nullptr && dynamic_cast<RootObject::FunctionObject*> (function.getObject()) == nullptr
            && dynamic_cast<RootObject::InlineFunction::Object*> (function.getObject()) == nullptr)
        {
            juce::var value;
            const auto r = callable->call (this, args, &value);

            if (result != nullptr)
                *result = r;

            return value;
        }

        const ScriptDeadline::Scope deadline (getTimeLimit (0.0));
        auto value = invokeFunction (function, args);
        lastRunStopped = false;
        return value;
    }
    catch (...)
    {
        setFailure (result, describeFailure ("function", fault.happened(), [] { return juce::DynamicObject::Ptr(); }));

        if (fault.memoryRanOut())
            releaseScriptData();
    }

    return {};
}

juce::var VantorJavascriptEngine::invokeFunction (const juce::var& function, const juce::var::NativeFunctionArgs& args)
{
    struct Restore
    {
        ~Restore()
        {
            engine.numExternalCalls.fetch_sub (1);

            if (restoreThis)
                engine.root->setThisObject (savedThis);
        }

        VantorJavascriptEngine& engine;
        bool restoreThis = false;
        juce::var savedThis;
    } restore { *this, false, {} };

    // A background task's worker may be in an outside call while the script
    // thread makes one: the calls are counted, not flagged.
    numExternalCalls.fetch_add (1);
    const RootObject::Scope scope (nullptr, root.get(), root.get());

    if (auto* f = dynamic_cast<RootObject::FunctionObject*> (function.getObject()))
        return f->invoke (scope, args);

    if (auto* inlineFunction = dynamic_cast<RootObject::InlineFunction::Object*> (function.getObject()))
    {
        if (! args.thisObject.isVoid() && ! args.thisObject.isUndefined())
        {
            restore.savedThis = root->getThisObject();
            restore.restoreThis = true;
            root->setThisObject (args.thisObject);
        }

        return inlineFunction->callExternally (scope, args.arguments, args.numArguments);
    }

    return {};
}

juce::var VantorJavascriptEngine::evaluate (const juce::String& code)
{
    const ScriptDeadline::Scope deadline (getTimeLimit (0.0));
    return root->evaluate (code);
}

juce::String RootObject::getLocationString (const Error& e)
{
    if (e.externalLocation.isNotEmpty() && ! e.externalLocation.contains ("()"))
        return e.externalLocation + " (" + juce::String (e.lineNumber) + ")";

    return "Line " + juce::String (e.lineNumber) + ", column " + juce::String (e.columnNumber);
}

juce::String RootObject::getErrorMessage (const Error& error, const juce::Identifier& callbackName)
{
    auto e = error;

    if (callStackEnabled)
    {
        auto text = e.errorMessage + " \n";
        auto callbackSeen = false;

        const auto* stack = callStack->find (false);

        for (int i = 0; stack != nullptr && i < stack->size; ++i)
        {
            const auto& record = stack->records[(size_t) (stack->size - 1 - i)];

            if (auto* callback = specialData->getCallback (record.functionName))
            {
                e.externalLocation = callback->getDisplayName();
                callbackSeen = true;
            }

            text << ":\t\t\t" << record.functionName.toString() << "() - " << getLocationString (e) << "\t\n";

            const auto callError = Error::fromLocation (record.location, {});
            e.lineNumber = callError.lineNumber;
            e.columnNumber = callError.columnNumber;
            e.charIndex = callError.charIndex;
            e.externalLocation = record.location.externalFile;
        }

        if (! callbackSeen)
            text << ":\t\t\t" << callbackName.toString() << "() - " << getLocationString (e) << "\t\n";

        clearCallStack();
        return text;
    }

    juce::String prefix;

    if (auto* callback = specialData->getCallback (callbackName);
        callback != nullptr && e.externalLocation.isEmpty() && callbackName != juce::Identifier ("onInit"))
    {
        e.externalLocation = callback->getDisplayName();
        prefix = e.externalLocation + " - ";
    }

    return prefix + getLocationString (e) + ": " + e.errorMessage + " ";
}

juce::String RootObject::getUnlocatedErrorMessage (const juce::String& message, const juce::Identifier& callbackName) const
{
    if (auto* callback = specialData->getCallback (callbackName); callback != nullptr && callbackName != juce::Identifier ("onInit"))
        return callback->getDisplayName() + " - " + message + " ";

    return message + " ";
}

juce::String VantorJavascriptEngine::handleBreakpoint (Breakpoint& bp, const juce::Identifier& callbackName)
{
    if (bp.localScope != nullptr)
    {
        for (const auto& p : bp.localScope->getProperties())
            if (p.name != juce::Identifier ("this"))
                root->setProperty (p.name, p.value);

        bp.localScope = nullptr;
        rebuildDebugInformation();
    }

    sendBreakpointMessage (bp.index);

    RootObject::Error e;
    e.charIndex = bp.charIndex;
    e.lineNumber = bp.lineNumber;
    e.columnNumber = bp.colNumber;
    e.errorMessage = "Breakpoint " + juce::String (bp.index + 1) + " was hit";
    e.externalLocation = bp.snippetId;
    return root->getErrorMessage (e, callbackName);
}

void VantorJavascriptEngine::addBreakpointListener (Breakpoint::Listener* listener)
{
    const juce::ScopedLock sl (breakpointListenerLock);
    breakpointListeners.addIfNotAlreadyThere (listener);
}

void VantorJavascriptEngine::removeBreakpointListener (Breakpoint::Listener* listener)
{
    const juce::ScopedLock sl (breakpointListenerLock);
    breakpointListeners.removeFirstMatchingValue (listener);
}

void VantorJavascriptEngine::sendBreakpointMessage (int breakpointIndex)
{
    const juce::ScopedLock sl (breakpointListenerLock);

    for (auto& l : breakpointListeners)
        if (auto* listener = l.get())
            listener->breakpointWasHit (breakpointIndex);
}

void VantorJavascriptEngine::setCallStackEnabled (bool shouldBeEnabled)
{
    root->callStackEnabled = shouldBeEnabled;
}

int VantorJavascriptEngine::getNumIncludedFiles() const
{
    return root->getSpecialData().includedFiles.size();
}

// The list is rebuilt under the debug lock on the compiling thread: a reader
// indexing it without the lock could meet a freed array.
int VantorJavascriptEngine::getNumDebugObjects() const
{
    const auto& data = root->getSpecialData();
    const juce::ScopedLock sl (data.debugLock);
    return data.debugInformation.size();
}

DebugInformationBase::Ptr VantorJavascriptEngine::getDebugInformation (int index)
{
    auto& data = root->getSpecialData();
    const juce::ScopedLock sl (data.debugLock);
    return data.debugInformation[index];
}

void VantorJavascriptEngine::clearDebugInformation()
{
    root->getSpecialData().clearDebugInformation();
}

void VantorJavascriptEngine::rebuildDebugInformation()
{
    root->getSpecialData().createDebugInformation();
}

juce::String VantorJavascriptEngine::getHoverString (const juce::String& token)
{
    try
    {
        const auto text = ValueTreeReader::toText (evaluate (token));
        return text != token ? token + ": " + text : juce::String();
    }
    catch (...)
    {
        // Whatever the evaluation threw (a script error, a failed
        // allocation): no hover text.
    }

    return {};
}

DebugableObjectBase* VantorJavascriptEngine::getDebugObject (const juce::String& token)
{
    if (token.isEmpty())
        return nullptr;

    if (auto* found = ApiProviderBase::getDebugObject (token))
        return found;

    try
    {
        const auto v = evaluate (token);

        if (v.isArray())
            return ApiProviderBase::getDebugObject ("Array");

        if (v.isString())
            return ApiProviderBase::getDebugObject ("String");

        if (auto* debuggable = dynamic_cast<DebugableObjectBase*> (v.getObject()))
            return debuggable;

        if (auto* object = v.getDynamicObject())
        {
            lastWrappedObject = std::make_unique<DynamicDebugableObjectWrapper> (object, token, token);
            return lastWrappedObject.get();
        }
    }
    catch (...)
    {
    }

    return nullptr;
}

} // namespace vantor
