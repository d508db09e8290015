#include "frontend/threads/LockHelpers.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "tests/support/counting/HeapCounting.h"
#include "tests/scripting/objects/CallbackHolderSupport.h"
#include "tests/scripting/processors/ScriptThreadPoolSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace vantor
{
namespace
{

using namespace test;
using Task = JavascriptThreadPool::Task;

} // namespace

//==============================================================================
// A holder made from anything that is not a script function is empty: it
// queues nothing and a synchronous call succeeds without running anything.
TEST (WeakCallbackHolderThreads, AHolderMadeFromATextIsEmpty)
{
    HolderFixture f;
    f.startEngine();
    WeakCallbackHolder holder (&f.module, nullptr, juce::var ("record"), 3);

    EXPECT_FALSE (holder.hasFunction());
    holder.callAsync (nullptr, 0);
    EXPECT_EQ (f.pool.getNumPendingTasks (Task::LowPriorityCallback), 0);
    EXPECT_TRUE (holder.callSync (nullptr, 0).wasOk());

    pumpFor (50);
    EXPECT_EQ (f.numCalls(), 0);
}

// A function literal handed over directly (the holder gets the only
// reference) lives as long as the holder; a named function that the script
// keeps goes when the script lets go of it, and the holder becomes stale.
TEST (WeakCallbackHolder, ALiteralStaysAliveANamedFunctionGoesStale)
{
    HolderFixture f;
    auto* engine = f.module.getEngine();

    auto literal = engine->evaluate ("function(a) { calls = calls + 10; }");
    ASSERT_TRUE (literal.isObject());
    ASSERT_EQ (literal.getObject()->getReferenceCount(), 1);

    WeakCallbackHolder keeping (&f.module, nullptr, literal, 1);
    literal = juce::var();
    ASSERT_TRUE (keeping.hasFunction());
    EXPECT_TRUE (keeping.callSync (nullptr, 0).wasOk());
    EXPECT_EQ (f.numCalls(), 10);

    WeakCallbackHolder weak (&f.module, nullptr, f.function ("kept"), 1);
    ASSERT_TRUE (weak.hasFunction());
    ASSERT_TRUE (engine->executeCode ("kept = 0;").wasOk());

    EXPECT_FALSE (weak.hasFunction());
    EXPECT_TRUE (weak.callSync (nullptr, 0).wasOk());
    EXPECT_EQ (f.numCalls(), 10);

    // A stale holder queues nothing.
    weak.callAsync (nullptr, 0);
    EXPECT_EQ (f.pool.getNumPendingTasks (Task::LowPriorityCallback), 0);
}

// A queued call passes the stored arguments first, then its own; an
// argument count below the expected one does not stop it. The holder's
// priority decides the task type.
TEST (WeakCallbackHolderThreads, QueuedCallsPassTheStoredArgumentsFirstAtTheHoldersPriority)
{
    struct Case
    {
        bool highPriority;
        int expectedType;
    };

    for (const auto c : { Case { true, (int) Task::HighPriorityCallback }, Case { false, (int) Task::LowPriorityCallback } })
    {
        SCOPED_TRACE (c.highPriority ? "high priority" : "low priority");
        HolderFixture f;
        f.startEngine();

        WeakCallbackHolder holder (&f.module, nullptr, f.function ("record"), 4);
        holder.setHighPriority (c.highPriority);
        holder.setStoredArguments ({ 1, 2 });

        const juce::var three (3);
        holder.callAsync (&three, 1);

        ASSERT_TRUE (pumpUntil ([&] { return f.numCalls() == 1; }));
        EXPECT_EQ (juce::JSON::toString (f.global ("seen"), true), juce::String ("[1, 2, 3]"));
        EXPECT_EQ ((int) f.global ("seenType"), c.expectedType);

        // The holder's own arguments stay as they were.
        EXPECT_EQ (holder.getStoredArguments().size(), 2);
    }
}

// The audio thread's calls are dropped by the pool: the function never runs.
TEST (WeakCallbackHolderThreads, ACallOnTheAudioThreadNeverRuns)
{
    HolderFixture f;
    f.startEngine();
    WeakCallbackHolder holder (&f.module, nullptr, f.function ("record"), 3);

    const juce::var argument (1);
    const Pool::TaskFunction prepared = [] (JavascriptProcessor&) { return juce::Result::ok(); };
    int heapCalls = -1;

    ExecutorThread audio;
    audio.call ([&]
    {
        f.guard.registerAudioThread();
        const auto before = getHeapOperationCount();
        {
            const ScopedCounting counting;
            holder.callAsync (&argument, 1);
            f.pool.addJob (Task::HighPriorityCallback, &f.module, prepared);
        }
        heapCalls = getHeapOperationCount() - before;
    });

    pumpFor (100);
    EXPECT_EQ (f.numCalls(), 0);

    // Dropping costs the audio thread no heap call.
    if (CORVANE_COUNTING_HOOKS)
    {
        EXPECT_EQ (heapCalls, 0);
    }
}

// A recompilation deletes the engine: a synchronous call succeeds without
// running anything and empties the holder, also one that keeps its
// function alive.
TEST (WeakCallbackHolder, ACallAfterARecompilationSucceedsAndEmptiesTheHolder)
{
    HolderFixture f;

    auto literal = f.module.getEngine()->evaluate ("function() { calls = calls + 1; }");
    WeakCallbackHolder holder (&f.module, nullptr, literal, 0);
    literal = juce::var();

    ASSERT_TRUE (f.compile().wasOk());
    EXPECT_TRUE (holder.hasFunction());

    EXPECT_TRUE (holder.callSync (nullptr, 0).wasOk());
    EXPECT_FALSE (holder.hasFunction());
    EXPECT_EQ (f.numCalls(), 0);

    f.module.releaseEngine();
    EXPECT_TRUE (holder.callSync (nullptr, 0).wasOk());
}

// A synchronous call from another thread that waits for the script lock
// while a compilation holding it replaces the engine finds the engine gone
// once it has the lock: it runs nothing of the old script (whose function
// and engine are deleted) and empties the holder.
TEST (WeakCallbackHolderThreads, ASyncCallWaitingForTheLockOfARecompilationRunsNothingOld)
{
    HolderFixture f;
    WeakCallbackHolder holder (&f.module, nullptr, f.function ("record"), 3);
    ASSERT_TRUE (holder.hasFunction());

    std::atomic<bool> holding { false };
    std::atomic<bool> callStarted { false };
    juce::Result compiled = juce::Result::fail ("not compiled");

    std::thread compiler ([&]
    {
        const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
        holding.store (true);
        waitUntil ([&] { return callStarted.load(); });

        // The caller is waiting for the lock now.
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        compiled = f.compile();
    });

    ASSERT_TRUE (waitUntil ([&] { return holding.load(); }));

    auto result = std::async (std::launch::async, [&]
    {
        callStarted.store (true);
        const juce::var args[] = { 1, 2, 3 };
        return holder.callSync (args, 3);
    });

    compiler.join();
    ASSERT_EQ (result.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    EXPECT_TRUE (compiled.wasOk());
    EXPECT_TRUE (result.get().wasOk());
    EXPECT_FALSE (holder.hasFunction());
    EXPECT_EQ (f.numCalls(), 0);
}

// A function with a capture list keeps its captured values when a holder
// takes it, and the holder's calls see the values of the moment it was made.
TEST (WeakCallbackHolder, CapturedValuesStayWithTheFunctionAndTheHolder)
{
    HolderFixture f;
    auto* engine = f.module.getEngine();
    // The global x changes after the capture: a function that lost its
    // captured value would read 8.
    ASSERT_TRUE (engine->executeCode ("var x = 7;\nvar g = function[x]() { return x; };\nx = 8;").wasOk());

    WeakCallbackHolder holder (&f.module, nullptr, f.function ("g"), 0);
    EXPECT_EQ ((int) engine->evaluate ("g()"), 7);

    juce::var returned;
    EXPECT_TRUE (holder.callSync (nullptr, 0, &returned).wasOk());
    EXPECT_EQ ((int) returned, 7);
    EXPECT_EQ ((int) engine->evaluate ("g()"), 7);
}

// The this-object: an explicit one that holds an object, else the fallback
// object while it lives, else void.
TEST (WeakCallbackHolder, AThisObjectThatIsNoObjectFallsBack)
{
    HolderFixture f;
    juce::ReferenceCountedObjectPtr<OwnerObject> fallback (new OwnerObject());
    juce::ReferenceCountedObjectPtr<OwnerObject> explicitObject (new OwnerObject());

    struct Case
    {
        const char* name;
        juce::var explicitThis;
        bool withFallback;
        juce::ReferenceCountedObject* expected;
    };

    const Case cases[] = {
        { "number with fallback", juce::var (5), true, fallback.get() },
        { "number without fallback", juce::var (5), false, nullptr },
        { "text with fallback", juce::var ("this"), true, fallback.get() },
        { "object", juce::var (explicitObject.get()), true, explicitObject.get() },
        { "nothing", juce::var(), true, fallback.get() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WeakCallbackHolder holder (&f.module, nullptr, f.function ("record"), 3);
        holder.setThisObject (c.explicitThis);

        if (c.withFallback)
            holder.setThisObjectRefCounted (fallback.get());

        EXPECT_EQ (holder.getThisObject().getObject(), c.expected);
    }

    // A fallback object that went reads void.
    WeakCallbackHolder holder (&f.module, nullptr, f.function ("record"), 3);
    holder.setThisObjectRefCounted (fallback.get());
    fallback = nullptr;
    EXPECT_TRUE (holder.getThisObject().isVoid());
}

// An object whose destructor holds its thread until it is let go: its last
// reference has gone, its weak references are not cleared yet.
struct SlowlyDeletedObject : public OwnerObject
{
    struct State
    {
        std::atomic<bool> deleting { false }, release { false };
        std::atomic<int> deletions { 0 };
    };

    explicit SlowlyDeletedObject (std::shared_ptr<State> s) : state (std::move (s)) {}

    ~SlowlyDeletedObject() override
    {
        ++state->deletions;
        state->deleting.store (true);
        waitUntil ([this] { return state->release.load(); }, 10000);
    }

    std::shared_ptr<State> state;
};

// Another thread drops the last reference to a holder's fallback object
// while the holder's job runs: the object is being deleted (count 0, weak
// references still set). The job and the this-object take no counted
// reference to it (an ordinary increment revived it, and it was deleted a
// second time): the call runs with a void this-object, and the object is
// deleted once.
TEST (WeakCallbackHolderThreads, AFallbackObjectAnotherThreadIsDeletingIsNotRevived)
{
    HolderFixture f;
    auto state = std::make_shared<SlowlyDeletedObject::State>();
    juce::ReferenceCountedObjectPtr<SlowlyDeletedObject> object (new SlowlyDeletedObject (state));

    WeakCallbackHolder holder (&f.module, nullptr, f.function ("record"), 3);
    holder.setThisObjectRefCounted (object.get());
    EXPECT_EQ (holder.getThisObject().getObject(), object.get());

    std::thread deleting ([&] { object = nullptr; });
    const auto inDestructor = waitUntil ([&] { return state->deleting.load(); });

    juce::var thisObject;
    auto called = juce::Result::fail ("not called");

    if (inDestructor)
    {
        thisObject = holder.getThisObject();
        called = holder (&f.module);
    }

    const auto revived = ! thisObject.isVoid();
    thisObject = juce::var();
    state->release.store (true);
    deleting.join();

    ASSERT_TRUE (inDestructor) << "the object's destructor never began";
    EXPECT_FALSE (revived) << "the this-object of an object being deleted";
    EXPECT_TRUE (called.wasOk()) << called.getErrorMessage();
    EXPECT_EQ (f.numCalls(), 1);
    EXPECT_EQ (state->deletions.load(), 1);
}

// Off the audio thread a synchronous call waits for the script lock while
// another thread holds it; on the audio thread it runs without it.
TEST (WeakCallbackHolderThreads, SynchronousCallsTakeTheScriptLockExceptOnTheAudioThread)
{
    HolderFixture f;
    f.startEngine();
    WeakCallbackHolder holder (&f.module, nullptr, f.function ("kept"), 1);

    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> holding { false };
    std::thread lockHolder ([&]
    {
        const juce::ScopedLock sl (f.mc.getScriptLock());
        holding.store (true);
        released.wait_for (std::chrono::seconds (20));
    });

    ASSERT_TRUE (waitUntil ([&] { return holding.load(); }));

    std::atomic<bool> audioDone { false };
    ExecutorThread audio;
    audio.post ([&]
    {
        f.guard.registerAudioThread();
        holder.callSync (nullptr, 0);
        audioDone.store (true);
    });

    EXPECT_TRUE (waitUntil ([&] { return audioDone.load(); }, 5000));

    auto other = std::async (std::launch::async, [&] { return holder.callSync (nullptr, 0); });
    EXPECT_EQ (other.wait_for (std::chrono::milliseconds (100)), std::future_status::timeout);

    release.set_value();
    lockHolder.join();
    ASSERT_EQ (other.wait_for (std::chrono::seconds (5)), std::future_status::ready);
    EXPECT_TRUE (other.get().wasOk());
    EXPECT_EQ (f.numCalls(), 2);
}

// A script error comes back from a synchronous call with its located text.
TEST (WeakCallbackHolder, AScriptErrorComesBackFromASynchronousCall)
{
    HolderFixture f;
    ASSERT_TRUE (f.module.getEngine()->executeCode ("function broken()\n{\n    Probe.fail();\n}").wasOk());

    WeakCallbackHolder holder (&f.module, nullptr, f.function ("broken"), 0);
    const auto result = holder.callSync (nullptr, 0);
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("Line 3")) << result.getErrorMessage();
    EXPECT_TRUE (result.getErrorMessage().contains ("bad input")) << result.getErrorMessage();
}

// The owning API object lists the held function among its debug children;
// the holder's debug entry names the callback while the function lives.
TEST (WeakCallbackHolder, TheFunctionIsADebugChildOfItsOwnerAndHasADebugEntry)
{
    HolderFixture f;
    juce::ReferenceCountedObjectPtr<OwnerObject> owner (new OwnerObject());

    WeakCallbackHolder holder (&f.module, owner.get(), f.function ("kept"), 1);
    {
        const auto children = owner->getDebugChildren();
        ASSERT_EQ (children.size(), 1);
        EXPECT_EQ (children[0].getObject(), f.function ("kept").getObject());
    }

    EXPECT_TRUE (holder.matches (f.function ("kept")));
    EXPECT_FALSE (holder.matches (f.function ("record")));

    auto entry = holder.createDebugObject ("onClick");
    EXPECT_EQ (entry->getEntryType(), (int) DebugInformation::Callback);
    EXPECT_EQ (entry->getNameText(), juce::String ("%PARENT%.onClick"));

    ASSERT_TRUE (f.module.getEngine()->executeCode ("kept = 0;").wasOk());
    EXPECT_EQ (owner->getDebugChildren().size(), 0);
    EXPECT_EQ (holder.createDebugObject ("onClick")->getEntryType(), (int) DebugInformation::Constant);
}

} // namespace vantor
