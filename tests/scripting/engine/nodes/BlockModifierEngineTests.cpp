/*
 * Performs script blocks that carry a lock or defer modifier, and compares what holds while their
 * statements run with what holds afterwards. A test puts the modifier into the block's
 * scopedStatements and a ProbeStatement into its statements; the probe copies the state it sees
 * into variables that are checked once the block has ended. The modifier finds the locks and
 * sources through the root's script processor, so that is set before the block is performed.
 * Whether a lock is really held is asked from a second thread.
 */
#include "tests/scripting/engine/nodes/ValueNodeCases.h"

#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "scripting/engine/nodes/LiteralNodes.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/ThreadTestHelpers.h"
#include "ui/infrastructure/dispatch/DispatchSystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace vantor
{
namespace
{

using namespace test;
using Statement = RootObject::Statement;
using Type = LockHelpers::Type;

// The location is a function-local static, so the reference outlives the nodes that the tests
// build from it.
const RootObject::CodeLocation& here()
{
    static const RootObject::CodeLocation l ("{ .lock(Threads.SampleLock) ... }", {});
    return l;
}

struct ScriptModule : public ProcessorWithScriptingContent
{
    using ProcessorWithScriptingContent::ProcessorWithScriptingContent;
};


// A script of the module whose block holds one lock modifier and a probe.
struct LockedBlock
{
    // The probe captures this, so a LockedBlock must stay where it was built. What inside captures
    // by reference has to outlive the last run.
    LockedBlock (MainController& mc, Type type, std::function<void()> inside) : module (&mc)
    {
        context.root->setScriptProcessor (&module);
        // The null argument is the modifier's condition: without one it applies at each run. The
        // recursion test below passes an expression here instead.
        block.scopedStatements.push_back (std::make_unique<RootObject::ScopedLocker> (here(), nullptr, (int) type));
        block.statements.push_back (std::make_unique<ProbeStatement> (here(), [this, inside]
        {
            // Both values are noted before inside is called, so they are also there when inside
            // throws.
            ++runs;
            lockTakenInside = locker().holdsLock();

            if (inside)
                inside();
        }));
    }

    // The list holds base pointers, hence the cast. Index 0 is the one modifier that the
    // constructor pushed.
    const RootObject::ScopedLocker& locker() const
    {
        return *dynamic_cast<RootObject::ScopedLocker*> (block.scopedStatements[0].get());
    }

    // The error text, or "" when the block ran.
    juce::String run()
    {
        // Only script errors become text. Anything else that a statement throws passes through to
        // the caller, which the test of the failing block relies on.
        try
        {
            block.perform (context.rootScope, nullptr);
        }
        catch (const RootObject::Error& e)
        {
            return e.errorMessage;
        }

        return {};
    }

    // Members are destroyed in reverse order: the block, then the context with its root, and last
    // the module that the root was given.
    ScriptModule module;
    NodeCaseContext context;
    RootObject::BlockStatement block { here() };
    int runs = 0;
    bool lockTakenInside = false;
};

// Whether another thread could take the lock right now.
bool isFreeForOtherThreads (juce::CriticalSection& lock)
{
    bool entered = false;

    // A juce::CriticalSection is re-entrant, so tryEnter on the thread that holds it would succeed
    // and tell nothing. The lock is left again at once, and the join ensures that entered is
    // written before it is read.
    std::thread ([&]
    {
        entered = lock.tryEnter();

        if (entered)
            lock.exit();
    }).join();

    return entered;
}

//==============================================================================
TEST (LockModifier, ALockTheThreadHoldsIsNeitherTakenNorLeft)
{
    TestMainController mc;
    // This takes the lock and records the current thread as its owner, which is how the modifier
    // knows that it has nothing to take.
    LockHelpers::ScopedCheckedLock held (&mc, Type::ScriptLock);
    ASSERT_TRUE (held.holdsLock());

    LockedBlock script (mc, Type::ScriptLock, nullptr);
    EXPECT_EQ (script.run(), "");
    EXPECT_EQ (script.runs, 1);
    EXPECT_FALSE (script.lockTakenInside);

    // The outer scope still holds the lock and its record.
    EXPECT_TRUE (mc.getKillStateHandler().isLockOwnedByCurrentThread (Type::ScriptLock));
    EXPECT_FALSE (isFreeForOtherThreads (mc.getScriptLock()));
}

TEST (LockModifierThreads, AFreeLockIsHeldForTheBlockAndLeftAfterItAlsoOnAnError)
{
    TestMainController mc;
    bool freeInside = true;
    bool recordedInside = true;

    LockedBlock script (mc, Type::SampleLock, [&]
    {
        // The probe runs on the test's own thread, which holds the lock here, so the question has
        // to go to another one.
        freeInside = isFreeForOtherThreads (mc.getSampleLock());
        recordedInside = mc.getKillStateHandler().getLockOwnerKind (Type::SampleLock) != ThreadKind::None;
    });

    EXPECT_EQ (script.run(), "");
    EXPECT_TRUE (script.lockTakenInside);
    EXPECT_FALSE (freeInside);
    EXPECT_FALSE (recordedInside); // the modifier does not record itself as the owner
    EXPECT_TRUE (isFreeForOtherThreads (mc.getSampleLock()));

    // A juce::String is no script error, so it leaves run() as an exception and the lock has to be
    // given back by the unwinding.
    LockedBlock failing (mc, Type::SampleLock, [] { throw juce::String ("stop"); });
    EXPECT_THROW (failing.run(), juce::String);
    EXPECT_TRUE (isFreeForOtherThreads (mc.getSampleLock()));
}

// A recursive call runs the block again inside itself before the outer run
// exits. The inner run takes the lock once more (the modifier does not
// record itself as the owner) or, when its condition fails, not at all;
// either way the outer run still holds the lock afterwards and leaves it at
// its own end.
TEST (LockModifierThreads, ABlockRunAgainInsideItselfLeavesTheLockAsOftenAsItTookIt)
{
    struct Flag : public RootObject::Expression
    {
        explicit Flag (const bool& f) : Expression (here()), flag (f) {}
        juce::var getResult (const RootObject::Scope&) const override { return flag; }
        // A reference, so that each evaluation reads the condition's current value: the probe
        // changes it between the outer and the inner run.
        const bool& flag;
    };

    for (const bool conditionHoldsInside : { true, false })
    {
        TestMainController mc;
        ScriptModule module (&mc);
        NodeCaseContext context;
        context.root->setScriptProcessor (&module);

        bool condition = true;
        int runs = 0;
        bool heldAfterInnerRun = false;

        RootObject::BlockStatement block (here());
        block.scopedStatements.push_back (
            std::make_unique<RootObject::ScopedLocker> (here(), std::make_unique<Flag> (condition), (int) Type::SampleLock));
        block.statements.push_back (std::make_unique<ProbeStatement> (here(), [&]
        {
            // The outer run counts 1 and goes on to perform the block again; the inner run counts
            // 2 and returns, which ends the recursion.
            if (++runs > 1)
                return;

            // Changed only now, when the outer run has already locked, so it decides about the
            // inner run alone.
            condition = conditionHoldsInside;
            block.perform (context.rootScope, nullptr);
            // With true the lock's depth goes 1, 2, 1; with false it stays 1. An inner run that
            // left once too often would make it 0, and the other thread could enter.
            heldAfterInnerRun = ! isFreeForOtherThreads (mc.getSampleLock());
        }));

        block.perform (context.rootScope, nullptr);

        SCOPED_TRACE (conditionHoldsInside ? "inner run locks" : "inner run skips the modifier");
        EXPECT_EQ (runs, 2);
        EXPECT_TRUE (heldAfterInnerRun);
        EXPECT_TRUE (isFreeForOtherThreads (mc.getSampleLock()));
    }
}

TEST (LockModifier, ARefusedLockRaisesItsMessageAndRunsNoStatement)
{
    struct Case
    {
        Type held, requested;
        const char* expected;
    };

    // Three orders of held and requested lock are refused. The last, AudioLock inside ScriptLock,
    // is allowed: its empty text means that the block runs once.
    for (auto c : { Case { Type::AudioLock, Type::SampleLock, "Error at acquiring SampleLock: PossibleDeadlock" },
                    Case { Type::SampleLock, Type::IteratorLock, "Error at acquiring IteratorLock: SampleLockWhileIterating" },
                    Case { Type::IteratorLock, Type::ScriptLock, "Error at acquiring ScriptLock: PossibleDeadlock" },
                    Case { Type::ScriptLock, Type::AudioLock, "" } })
    {
        TestMainController mc;
        LockHelpers::ScopedCheckedLock held (&mc, c.held);
        ASSERT_TRUE (held.holdsLock());

        LockedBlock script (mc, c.requested, nullptr);
        EXPECT_EQ (script.run(), juce::String (c.expected)) << LockHelpers::getLockName (c.requested);
        EXPECT_EQ (script.runs, juce::String (c.expected).isEmpty() ? 1 : 0);
        // Holds for both outcomes: a refused request leaves nothing locked, and a granted one is
        // given back when the block ends.
        EXPECT_TRUE (isFreeForOtherThreads (LockHelpers::getLock (&mc, c.requested)));
    }
}

TEST (LockModifier, WithoutAMainControllerNothingIsLocked)
{
    // The root gets no script processor here, so the modifier has no way to a MainController. The
    // statements run all the same.
    NodeCaseContext context;
    RootObject::BlockStatement block (here());
    block.scopedStatements.push_back (std::make_unique<RootObject::ScopedLocker> (here(), nullptr, (int) Type::SampleLock));
    int runs = 0;
    block.statements.push_back (std::make_unique<ProbeStatement> (here(), [&] { ++runs; }));

    block.perform (context.rootScope, nullptr);
    EXPECT_EQ (runs, 1);
}

// On a thread registered as audio the modifier neither waits nor asks the
// lock layer: every lock it would need is held by another thread here, so a
// modifier that waited would never return.
TEST (LockModifierThreads, OnAnAudioThreadALockModifierNeverWaits)
{
    TestMainController mc;
    ExecutorThread holder, audio;
    std::atomic<bool> holding { false }, release { false };

    holder.post ([&]
    {
        const juce::ScopedLock audioLock (mc.getAudioLock());
        const juce::ScopedLock sampleLock (mc.getSampleLock());
        // Set only after both locks are taken, so the blocks below cannot start while one is still
        // free.
        holding.store (true);
        waitFor ([&] { return release.load(); }, 60000);
    });

    ASSERT_TRUE (waitFor ([&] { return holding.load(); }));

    LockedBlock sample (mc, Type::SampleLock, nullptr);
    LockedBlock audioBlock (mc, Type::AudioLock, nullptr);
    juce::String sampleResult, audioResult;

    const bool returned = audio.call ([&]
    {
        // Registered inside the task, as it is the executor's thread that has to count as audio,
        // not the test's.
        mc.getKillStateHandler().registerAudioThread();
        sampleResult = sample.run();
        audioResult = audioBlock.run();
    });

    // Comes before the assertion, which would leave the test on failure with the holder still
    // waiting.
    release.store (true);

    ASSERT_TRUE (returned);
    EXPECT_EQ (sampleResult, "Error at acquiring SampleLock: PossibleDeadlock");
    EXPECT_EQ (sample.runs, 0);
    // The two types differ on an audio thread: the SampleLock block is refused, while the
    // AudioLock block runs without the modifier taking the lock, although another thread holds it.
    EXPECT_EQ (audioResult, "");
    EXPECT_EQ (audioBlock.runs, 1);
    EXPECT_FALSE (audioBlock.lockTakenInside);
}

//==============================================================================
struct TestSource : public dispatch::Source
{
    // The source's id under its manager's, "modules", gives the path "modules.Sampler1" that the
    // defer modifier names.
    TestSource (dispatch::SourceManager& m, dispatch::SourceOwner& o)
        : Source (m, &o, dispatch::HashedId ("Sampler1")), attribute (*this, 0, dispatch::HashedId ("attribute"))
    {
        attribute.raiseNumSlots (4);
    }

    // Unregisters in the derived destructor, while attribute still exists; members are destroyed
    // after this body.
    ~TestSource() override { unregisterFromManager(); }

    int getNumSlotSenders() const override { return 1; }
    dispatch::SlotSender* getSlotSender (uint8_t i) override { return i == 0 ? &attribute : nullptr; }

    dispatch::SlotSender attribute;
};

TEST (DeferModifier, SuspendsTheSourcesOfItsPathForTheBlock)
{
    TestMainController mc;
    dispatch::SourceManager modules (mc.getRootDispatcher(), dispatch::HashedId ("modules"));
    dispatch::SourceOwner owner;
    // Declared after the manager and the owner, so it is destroyed, and unregistered, before
    // either of them.
    TestSource source (modules, owner);

    ScriptModule module (&mc);
    NodeCaseContext context;
    context.root->setScriptProcessor (&module);

    // Asks the queue anew at each call, so the same lambda serves inside the block and after it.
    auto queueState = [&] { return source.attribute.getListenerQueue (dispatch::sendNotificationAsync).getState(); };
    dispatch::State sourceInside {}, queueInside {};

    RootObject::BlockStatement block (here());
    block.scopedStatements.push_back (std::make_unique<RootObject::ScopedSuspender> (here(), nullptr, "modules.Sampler1"));
    block.statements.push_back (std::make_unique<ProbeStatement> (here(), [&]
    {
        sourceInside = source.getState();
        queueInside = queueState();
    }));

    block.perform (context.rootScope, nullptr);

    // Suspending reaches from the source down to its sender's async queue, and the end of the
    // block sets both running again.
    EXPECT_EQ (sourceInside, dispatch::State::suspended);
    EXPECT_EQ (queueInside, dispatch::State::suspended);
    EXPECT_EQ (source.getState(), dispatch::State::running);
    EXPECT_EQ (queueState(), dispatch::State::running);
}

} // namespace
} // namespace vantor
