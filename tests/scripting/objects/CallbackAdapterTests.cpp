// The callables the scripting code hands to other parts of the engine,
// each called after the object it refers to went (or changed): a gone
// object gives the neutral result (void, false, nothing called) and never
// touches freed memory. Listener entries on broadcasters, the function
// object's debug getter, the queued call of a callback holder, the live
// element getters of lists and stacks, and the multipage dialog's value
// callbacks and modal page finish function.

#include "scripting/api/TransportHandler.h"
#include "scripting/content/components/MultipageDialogCallbacks.h"
#include "scripting/engine/FunctionObject.h"
#include "scripting/engine/debug/CycleCheckState.h"
#include "scripting/objects/data/IndexedValue.h"
#include "scripting/objects/data/MidiList.h"
#include "scripting/objects/data/ScriptUnorderedStack.h"
#include "tests/scripting/objects/CallbackHolderSupport.h"
#include "tests/support/ListenerEntryChecks.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vantor::test
{
namespace
{
using Task = JavascriptThreadPool::Task;
using FunctionObject = VantorJavascriptEngine::RootObject::FunctionObject;
using Callbacks = MultipageDialogCallbacks;

// Functions of the holder fixture's script added after its compilation:
// "answer" counts and returns 42, "both" keeps its two arguments, "failing"
// throws a script error, "refsOfThis" notes how many references hold its
// this-object while it runs.
struct AdapterFixture : public HolderFixture
{
    AdapterFixture()
    {
        juce::DynamicObject::Ptr probe (new juce::DynamicObject());
        probe->setMethod ("refs", [] (const juce::var::NativeFunctionArgs& a)
                          {
                              auto* o = a.numArguments > 0 ? a.arguments[0].getObject() : nullptr;
                              return juce::var (o != nullptr ? o->getReferenceCount() : -1);
                          });
        module.getEngine()->getRootObject()->setProperty ("Refs", juce::var (probe.get()));

        EXPECT_TRUE (module.getEngine()->executeCode (
                         "var second = 0; var refs = -1;\n"
                         "function answer() { calls = calls + 1; return 42; }\n"
                         "function both(a, b) { seen = [a, b]; seenType = Probe.taskType(); calls = calls + 1; }\n"
                         "function other(a, b) { second = second + 1; }\n"
                         "function failing(a, b) { calls = calls + 1; Probe.fail(); }\n"
                         "function refsOfThis() { refs = Refs.refs(this); }\n")
                         .wasOk());
    }

    WeakCallbackHolder holder (const char* functionName, int numArgs = 2)
    {
        return WeakCallbackHolder (&module, nullptr, function (functionName), numArgs);
    }

    juce::String seenText() { return juce::JSON::toString (global ("seen"), true); }
};

} // namespace

//==============================================================================
// The entries the scripting objects register, by target type: a deleted
// target's entries are skipped and dropped before the next delivery (the
// interface's targets are in the interface tests).
TEST (CallbackAdapters, ListenerEntriesOfDeletedScriptTargetsAreDropped)
{
    AdapterFixture f;

    struct Case
    {
        const char* name;
        std::function<void()> check;
    };

    // Counted objects go with their last reference.
    ScriptingApi::TransportHandler::Ptr transport (new ScriptingApi::TransportHandler (&f.module));
    auto plain = std::make_unique<ListenerKeeper>();

    const Case cases[] = {
        { "transport handler, bool", [&] { expectEntriesOfAGoneTargetDropped (*transport, [&] { transport = nullptr; }, true); } },
        { "plain object, int, int", [&] { expectEntriesOfAGoneTargetDropped (*plain, [&] { plain.reset(); }, 1, 2); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.check();
    }
}

//==============================================================================
// The getter of a function's debug child reads the slot of the scope held
// now: the stored value, void for "this", for a slot past a newer smaller
// scope, without a scope and once the function went.
TEST (CallbackAdapters, TheFunctionObjectsChildGetterReadsTheHeldScopeOrVoid)
{
    FunctionObject::Ptr f (new FunctionObject());
    f->name = "f";

    juce::DynamicObject::Ptr scope (new juce::DynamicObject());
    scope->setProperty ("this", 1);
    scope->setProperty ("a", 2);
    scope->setProperty ("b", 3);
    f->setCapturedScope (scope.get());

    auto thisEntry = f->getChild (0);
    auto a = f->getChild (1);
    auto b = f->getChild (2);
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (f->getChild (3), nullptr);

    struct Case
    {
        const char* name;
        std::function<void()> change;
        const char* thisText;
        const char* aText;
        const char* bText;
    };

    juce::DynamicObject::Ptr smaller (new juce::DynamicObject());
    smaller->setProperty ("this", 1);
    smaller->setProperty ("a", 20);

    const Case cases[] = {
        { "stored values", [] {}, "", "2", "3" },
        { "a later value", [&] { scope->setProperty ("b", 30); }, "", "2", "30" },
        // The check drops "this": "a" moves to the first slot, "b" into the
        // second, which "a"'s entry no longer shows as its own.
        { "the cycle check dropped this", [&] {
              VantorJavascriptEngine::CyclicReferenceCheckBase::CycleCheckState state;
              ASSERT_TRUE (f->walkReferences (state, "f"));
          }, "", "", "" },
        { "a smaller scope", [&] { f->setCapturedScope (smaller.get()); }, "", "20", "" },
        { "no scope", [&] { f->setCapturedScope ({}); }, "", "", "" },
        { "the function gone", [&] { f->setCapturedScope (scope.get()); f = nullptr; }, "", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.change();
        EXPECT_EQ (thisEntry->getValueText(), c.thisText);
        EXPECT_EQ (a->getValueText(), c.aText);
        EXPECT_EQ (b->getValueText(), c.bText);
    }
}

// While another thread stores a scope (holds the writer side), the getter
// gives void at once instead of waiting; afterwards it reads again.
TEST (CallbackAdaptersThreads, TheFunctionObjectsChildGetterGivesVoidWhileAWriterHoldsTheScope)
{
    FunctionObject::Ptr f (new FunctionObject());
    juce::DynamicObject::Ptr scope (new juce::DynamicObject());
    scope->setProperty ("x", 7);
    f->setCapturedScope (scope.get());
    auto x = f->getChild (0);
    ASSERT_EQ (x->getValueText(), "7");

    std::atomic<bool> holding { false }, release { false };
    std::thread writer ([&]
    {
        const SpinReadWriteLock::ScopedWrite sl (f->getCapturedScopeLock());
        holding.store (true);
        sleepUntil ([&] { return release.load(); }, 20000);
    });

    const auto held = sleepUntil ([&] { return holding.load(); }, 10000);
    EXPECT_TRUE (held) << "the writer thread never took the scope lock";
    const auto whileHeld = x->getValueText();
    release.store (true);
    writer.join();

    if (held)
    {
        EXPECT_EQ (whileHeld, "");
    }

    EXPECT_EQ (x->getValueText(), "7");
}

// The cycle check drops "this" from the held scope on its worker thread
// while the thread that shows the debug entries reads them: it changes the
// scope under the writer side (the ThreadSanitizer build checks that the
// two never touch the scope unguarded).
TEST (CallbackAdaptersThreads, TheCycleChecksChangeOfTheHeldScopeIsGuardedFromTheGetters)
{
    FunctionObject::Ptr f (new FunctionObject());
    juce::DynamicObject::Ptr scope (new juce::DynamicObject());
    scope->setProperty ("this", 1);
    scope->setProperty ("x", 7);
    f->setCapturedScope (scope.get());
    auto x = f->getChild (1);
    ASSERT_EQ (x->getValueText(), "7");

    std::atomic<int> reads { 0 };
    std::atomic<bool> stop { false };
    std::thread shower ([&]
    {
        while (! stop.load (std::memory_order_relaxed))
        {
            x->getValueText();
            reads.fetch_add (1, std::memory_order_relaxed);
            std::this_thread::yield();
        }
    });

    const auto started = sleepUntil ([&] { return reads.load (std::memory_order_relaxed) >= 50; }, 20000);
    VantorJavascriptEngine::CyclicReferenceCheckBase::CycleCheckState state;
    const auto passed = f->walkReferences (state, "f");
    const auto before = reads.load (std::memory_order_relaxed);
    const auto readAfter = sleepUntil ([&] { return reads.load (std::memory_order_relaxed) >= before + 50; }, 20000);
    stop.store (true);
    shower.join();

    EXPECT_TRUE (started) << "the showing thread never read the entry";
    EXPECT_TRUE (readAfter) << "the showing thread stopped reading after the check";
    EXPECT_TRUE (passed);
    EXPECT_FALSE (scope->hasProperty ("this"));
    EXPECT_EQ (x->getValueText(), "") << "the slot of x holds no value of x's entry now";
}

//==============================================================================
// The queued job of a holder: it returns the holder's result, holds the
// this-object alive while the function runs (one reference more than a
// synchronous call holds) and runs nothing of an earlier compilation.
TEST (CallbackAdapters, TheHoldersJobKeepsItsThisObjectAndRunsNothingStale)
{
    AdapterFixture f;
    juce::ReferenceCountedObjectPtr<OwnerObject> owner (new OwnerObject());

    auto refs = f.holder ("refsOfThis", 0);
    refs.setThisObjectRefCounted (owner.get());
    ASSERT_TRUE (refs.callSync (nullptr, 0).wasOk());
    const auto syncRefs = (int) f.global ("refs");
    ASSERT_TRUE (refs (nullptr).wasOk());
    EXPECT_EQ ((int) f.global ("refs"), syncRefs + 1);
    EXPECT_EQ (owner->getReferenceCount(), 1) << "the job kept its reference";

    auto failing = f.holder ("failing");
    const auto failed = failing (nullptr);
    EXPECT_TRUE (failed.failed());
    EXPECT_TRUE (failed.getErrorMessage().contains ("bad input")) << failed.getErrorMessage();

    auto stale = f.holder ("answer", 0);
    ASSERT_TRUE (f.compile().wasOk());
    EXPECT_TRUE (stale (nullptr).wasOk());
    EXPECT_EQ (f.numCalls(), 0);
}

//==============================================================================
// The live element getter of lists and stacks: it follows later writes,
// gives void once the object went and for an index past the object's
// current size; the debug entries show the live value.
TEST (CallbackAdapters, TheIndexedValueReadsTheLiveElementOrVoid)
{
    AdapterFixture f;
    ScriptingObjects::MidiList::Ptr list (new ScriptingObjects::MidiList (&f.module));
    ScriptingObjects::ScriptUnorderedStack::Ptr stack (new ScriptingObjects::ScriptUnorderedStack (&f.module));
    stack->insert (1.5);
    stack->insert (2.5);

    const IndexedValue listEntry (5, list.get());
    const IndexedValue listPast (200, list.get());
    const IndexedValue stackSecond (1, stack.get());
    auto listDebug = list->getChild (5);
    auto stackDebug = stack->getChild (1);
    ASSERT_NE (listDebug, nullptr);
    ASSERT_NE (stackDebug, nullptr);

    struct Case
    {
        const char* name;
        std::function<void()> change;
        juce::var list5, list200, stack1;
    };

    const Case cases[] = {
        { "as made", [] {}, -1, {}, 2.5 },
        { "after setValue", [&] { list->setValue (5, 64); }, 64, {}, 2.5 },
        { "list cleared, stack shrunk", [&] { list->clear(); stack->removeElement (1); }, -1, {}, {} },
        { "both gone", [&] { list = nullptr; stack = nullptr; }, {}, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.change();
        EXPECT_EQ (listEntry(), c.list5);
        EXPECT_TRUE (listPast().isVoid());
        EXPECT_EQ (stackSecond(), c.stack1);
        EXPECT_EQ (listDebug->getValueText(), c.list5.toString());
        EXPECT_EQ (stackDebug->getValueText(), c.stack1.toString());
    }
}

//==============================================================================
// A value callback bound with any type but 3 runs the function at once and
// drops its result; a failing function is dropped too.
TEST (CallbackAdapters, ASynchronousValueCallbackRunsAtOnceAndAnswersVoid)
{
    AdapterFixture f;

    for (const auto type : { 0, 1, 2, 4 })
    {
        SCOPED_TRACE (type);
        const auto before = f.numCalls();
        Callbacks::ValueCallback answer ("answer", 1, 2, f.holder ("answer", 0), type);
        EXPECT_TRUE (answer (juce::var::NativeFunctionArgs ({}, nullptr, 0)).isVoid());
        EXPECT_EQ (f.numCalls(), before + 1);

        Callbacks::ValueCallback failing ("failing", {}, {}, f.holder ("failing"), type);
        EXPECT_TRUE (failing (juce::var::NativeFunctionArgs ({}, nullptr, 0)).isVoid());
        EXPECT_EQ (f.numCalls(), before + 2);
    }
}

// The finish function hands the page index and state it was made with,
// whatever the page passes; it answers ok when the function fails, when
// nothing is bound and, calling nothing, once the dialog went.
TEST (CallbackAdapters, TheModalPageFinishCallsTheBoundFunctionAndAlwaysAnswersOk)
{
    AdapterFixture f;
    auto dialog = std::make_unique<Callbacks>();
    juce::DynamicObject::Ptr state (new juce::DynamicObject());
    state->setProperty ("step", 2);

    auto finish = dialog->createModalPageFinish (3, juce::var (state.get()));
    EXPECT_TRUE (finish (nullptr, "nothing bound").wasOk());

    dialog->bindValueCallback ({ Callbacks::modalFinishId, {}, {}, f.holder ("both"), 0 });
    const int page = 0;
    EXPECT_TRUE (finish (&page, "the page's own value").wasOk());
    EXPECT_EQ (f.seenText(), "[3, {\"step\": 2}]");
    EXPECT_EQ (f.numCalls(), 1);

    dialog->bindValueCallback ({ Callbacks::modalFinishId, {}, {}, f.holder ("failing"), 0 });
    EXPECT_TRUE (finish (nullptr, {}).wasOk());
    EXPECT_EQ (f.numCalls(), 2);

    dialog->bindValueCallback ({ Callbacks::modalFinishId, {}, {}, f.holder ("answer", 0), 0 });
    dialog.reset();
    EXPECT_TRUE (finish (nullptr, {}).wasOk());
    EXPECT_EQ (f.numCalls(), 2);
}

//==============================================================================
// With dispatch type 3 the function is queued: it runs on the script
// thread pool after the call returned, and the call answers void.
TEST (CallbackAdaptersThreads, AnAsynchronousValueCallbackQueuesTheFunction)
{
    AdapterFixture f;
    f.startEngine();
    Callbacks::ValueCallback both ("both", {}, {}, f.holder ("both"), Callbacks::asynchronousDispatch);
    const juce::var args[] = { 4, 5 };

    {
        // The queued call needs the script lock: holding it, the test sees
        // that nothing ran before the call returned.
        const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
        EXPECT_TRUE (both (juce::var::NativeFunctionArgs ({}, args, 2)).isVoid());
        EXPECT_EQ ((int) f.module.getEngine()->getRootObject()->getProperty ("calls"), 0);
    }

    ASSERT_TRUE (pumpUntil ([&] { return f.numCalls() == 1; })) << "the queued value callback";
    EXPECT_EQ (f.seenText(), "[4, 5]");
    EXPECT_EQ ((int) f.global ("seenType"), (int) Task::LowPriorityCallback);
}

// Showing the page again with another function before the page finished:
// the finish function of the first showing calls the later function, on
// the script thread pool.
TEST (CallbackAdaptersThreads, TheModalPageFinishCallsTheFunctionOfTheLatestShowing)
{
    AdapterFixture f;
    f.startEngine();
    Callbacks dialog;

    auto first = dialog.prepareModalPage (1, "first", f.holder ("other"));
    dialog.prepareModalPage (2, "second", f.holder ("both"));
    EXPECT_TRUE (first (nullptr, {}).wasOk());

    ASSERT_TRUE (pumpUntil ([&] { return f.numCalls() == 1; })) << "the later function";
    EXPECT_EQ (f.seenText(), "[1, \"first\"]");
    EXPECT_EQ ((int) f.global ("seenType"), (int) Task::LowPriorityCallback);
    EXPECT_EQ ((int) f.global ("second"), 0);
}

} // namespace vantor::test
