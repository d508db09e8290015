#include "frontend/threads/LockHelpers.h"
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/ThreadTestHelpers.h"
#include "tests/support/TestSupport.h"
#include "frontend/controller/CodeHandler.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor
{
namespace
{

using test::TestMainController;
using Type = LockHelpers::Type;

// Whether the console shows the text (its update runs on the message thread;
// waited for at most 2 s).
bool consoleContains (MainController& mc, const juce::String& text)
{
    return test::pumpUntil ([&] { return mc.getConsoleHandler().getConsoleData().getAllContent().contains (text); }, 2000);
}

// What a request for `requested` gives while the same thread holds `held`
// through a scoped lock: the exception's text, or "" when it is granted.
juce::String requestWhileHolding (MainController& mc, Type held, Type requested)
{
    LockHelpers::ScopedCheckedLock outer (&mc, held);

    if (! outer.holdsLock())
        return "outer lock not taken";

    try
    {
        LockHelpers::getLockChecked (&mc, requested);
        return {};
    }
    catch (const LockHelpers::BadLockException& e)
    {
        return e.getErrorMessage();
    }
}

struct OrderCase
{
    Type held;
    Type requested;
    const char* expected;
};

// The order rules as one table: script, sample, iterator, audio; the
// iterator lock never while the sample lock is held.
const OrderCase orderTable[] = {
    { Type::ScriptLock, Type::ScriptLock, "Error at acquiring ScriptLock: LockedBySameThread" },
    { Type::ScriptLock, Type::SampleLock, "" },
    { Type::ScriptLock, Type::IteratorLock, "" },
    { Type::ScriptLock, Type::AudioLock, "" },
    { Type::SampleLock, Type::ScriptLock, "Error at acquiring ScriptLock: PossibleDeadlock" },
    { Type::SampleLock, Type::SampleLock, "Error at acquiring SampleLock: LockedBySameThread" },
    { Type::SampleLock, Type::IteratorLock, "Error at acquiring IteratorLock: SampleLockWhileIterating" },
    { Type::SampleLock, Type::AudioLock, "" },
    { Type::IteratorLock, Type::ScriptLock, "Error at acquiring ScriptLock: PossibleDeadlock" },
    { Type::IteratorLock, Type::SampleLock, "Error at acquiring SampleLock: PossibleDeadlock" },
    { Type::IteratorLock, Type::IteratorLock, "Error at acquiring IteratorLock: LockedBySameThread" },
    { Type::IteratorLock, Type::AudioLock, "" },
    { Type::AudioLock, Type::ScriptLock, "Error at acquiring ScriptLock: PossibleDeadlock" },
    { Type::AudioLock, Type::SampleLock, "Error at acquiring SampleLock: PossibleDeadlock" },
    { Type::AudioLock, Type::IteratorLock, "" },
    { Type::AudioLock, Type::AudioLock, "Error at acquiring AudioLock: LockedBySameThread" },
};

void expectOrderTable (MainController& mc, const char* threadName)
{
    for (const auto& c : orderTable)
        EXPECT_EQ (requestWhileHolding (mc, c.held, c.requested), juce::String (c.expected))
            << threadName << ": holding " << LockHelpers::getLockName (c.held) << ", asking for "
            << LockHelpers::getLockName (c.requested);
}

} // namespace

//==============================================================================
TEST (EngineLockThreads, TheOrderTableHoldsOnEveryKindOfThread)
{
    TestMainController mc;
    auto& guard = mc.getKillStateHandler();

    expectOrderTable (mc, "message thread");

    test::ScriptThread script (guard);
    ASSERT_TRUE (script.call ([&]
    {
        EXPECT_EQ (guard.getCurrentThreadKind(), test::ThreadKind::Script);
        expectOrderTable (mc, "script thread");
    }));

    ASSERT_TRUE (test::callOnSampleLoadingThread (mc, [&]
    {
        EXPECT_EQ (guard.getCurrentThreadKind(), test::ThreadKind::SampleLoading);
        expectOrderTable (mc, "sample-loading thread");
    }));

    test::ExecutorThread worker;
    ASSERT_TRUE (worker.call ([&]
    {
        EXPECT_EQ (guard.getCurrentThreadKind(), test::ThreadKind::Other);
        expectOrderTable (mc, "worker thread");
    }));
}

TEST (EngineLockThreads, TheMessageLockIsNeverTaken)
{
    TestMainController mc;

    const auto request = [&mc]() -> juce::String
    {
        try
        {
            LockHelpers::getLockChecked (&mc, Type::MessageLock);
            return "granted";
        }
        catch (const LockHelpers::BadLockException& e)
        {
            return e.getErrorMessage();
        }
    };

    EXPECT_EQ (request(), "Error at acquiring MessageLock: LockedBySameThread");

    test::ExecutorThread worker;
    juce::String fromWorker;
    ASSERT_TRUE (worker.call ([&] { fromWorker = request(); }));
    EXPECT_EQ (fromWorker, "Error at acquiring MessageLock: WhyULockMessageThread");

    // Without asking for it, nothing is checked and nothing is taken.
    LockHelpers::ScopedCheckedLock notAsked (&mc, Type::MessageLock, false);
    EXPECT_FALSE (notAsked.holdsLock());
    EXPECT_FALSE (notAsked.wasRefused());
}

TEST (EngineLockThreads, AThreadHoldingTheMessageManagerLockIsRefused)
{
    TestMainController mc;
    test::ExecutorThread worker;

    juce::String result;
    bool noLockHeld = true;

    ASSERT_TRUE (worker.call ([&]
    {
        const juce::MessageManagerLock mmLock;

        noLockHeld = LockHelpers::noMessageManagerLockHeld();

        try
        {
            LockHelpers::getLockChecked (&mc, Type::ScriptLock);
        }
        catch (const LockHelpers::BadLockException& e)
        {
            result = e.getErrorMessage();
        }
    }));

    EXPECT_FALSE (noLockHeld);
    EXPECT_EQ (result, "Error at acquiring ScriptLock: MessageThreadIsLocked");
    EXPECT_TRUE (LockHelpers::noMessageManagerLockHeld());
}

// A host's thread that holds the message-manager lock (the Linux VST3
// wrapper builds the editor and releases instances so) takes a free lock with
// one try, is refused one that another thread holds without waiting for it,
// and still keeps the lock order.
TEST (EngineLockThreads, AThreadHoldingTheMessageManagerLockTakesAFreeLockWithOneTry)
{
    TestMainController mc;
    test::ExecutorThread worker;

    struct Seen
    {
        bool holds = false, refused = false;
    };

    const auto requestUnderMessageLock = [&] (Type held, Type requested)
    {
        Seen seen;

        const auto called = worker.call ([&]
        {
            const juce::MessageManagerLock mmLock;
            LockHelpers::ScopedCheckedLock outer (&mc, held, held != requested);
            LockHelpers::ScopedCheckedLock sl (&mc, requested);
            seen = { sl.holdsLock(), sl.wasRefused() };
        });

        EXPECT_TRUE (called) << "the worker's request";
        return seen;
    };

    for (auto type : { Type::ScriptLock, Type::SampleLock, Type::IteratorLock, Type::AudioLock })
    {
        const auto free = requestUnderMessageLock (type, type);
        EXPECT_TRUE (free.holds) << LockHelpers::getLockName (type);
        EXPECT_FALSE (free.refused) << LockHelpers::getLockName (type);
    }

    // A lock held elsewhere is refused at once.
    {
        const juce::ScopedLock held (LockHelpers::getLock (&mc, Type::IteratorLock));
        const auto taken = requestUnderMessageLock (Type::IteratorLock, Type::IteratorLock);
        EXPECT_FALSE (taken.holds);
        EXPECT_TRUE (taken.refused);
    }

    // The order checks still hold: a lower lock after a higher one is refused.
    const auto lower = requestUnderMessageLock (Type::AudioLock, Type::SampleLock);
    EXPECT_FALSE (lower.holds);
    EXPECT_TRUE (lower.refused);

    EXPECT_TRUE (consoleContains (mc, "Error at acquiring IteratorLock: MessageThreadIsLocked"));
    EXPECT_TRUE (consoleContains (mc, "Error at acquiring SampleLock: PossibleDeadlock"));
}

TEST (EngineLocks, NamesAndUnknownNumbers)
{
    EXPECT_EQ (LockHelpers::getLockName (5), "");
    EXPECT_EQ (LockHelpers::getLockName (-1), "");
    EXPECT_EQ (LockHelpers::BadLockException::getReasonName (LockHelpers::BadLockException::Reason::numReasons), "");

    // An unknown lock has no name; an unknown reason adds nothing after ": ".
    using Reason = LockHelpers::BadLockException::Reason;
    EXPECT_EQ (LockHelpers::BadLockException ((Type) 7, Reason::PossibleDeadlock).getErrorMessage(), "Error at acquiring : PossibleDeadlock");
    EXPECT_EQ (LockHelpers::BadLockException (Type::SampleLock, (Reason) 9).getErrorMessage(), "Error at acquiring SampleLock: ");
    EXPECT_EQ (LockHelpers::BadLockException (Type::SampleLock, Reason::SampleLockWhileIterating).getErrorMessage(),
               "Error at acquiring SampleLock: SampleLockWhileIterating");

    TestMainController mc;
    EXPECT_EQ (&LockHelpers::getLock (&mc, Type::MessageLock), &LockHelpers::getLock (&mc, (Type) 9));
    EXPECT_EQ (&LockHelpers::getLock (&mc, Type::AudioLock), &mc.getAudioLock());
    EXPECT_EQ (&LockHelpers::getLock (&mc, Type::IteratorLock), &mc.getIteratorLock());
    EXPECT_EQ (&LockHelpers::getLock (&mc, Type::SampleLock), &mc.getSampleLock());
}

TEST (EngineLocks, NestedScopesTakeTheLockOnceAndTheOuterScopeReleasesIt)
{
    TestMainController mc;
    auto& guard = mc.getKillStateHandler();

    {
        LockHelpers::ScopedCheckedLock outer (&mc, Type::IteratorLock);
        ASSERT_TRUE (outer.holdsLock());
        EXPECT_EQ (guard.getLockOwnerKind (Type::IteratorLock), test::ThreadKind::Message);

        {
            LockHelpers::ScopedCheckedLock inner (&mc, Type::IteratorLock);
            EXPECT_FALSE (inner.holdsLock());
            EXPECT_FALSE (inner.wasRefused());
        }

        // The inner scope left the record alone.
        EXPECT_TRUE (guard.isLockOwnedByCurrentThread (Type::IteratorLock));
    }

    EXPECT_EQ (guard.getLockOwnerKind (Type::IteratorLock), test::ThreadKind::None);
    EXPECT_FALSE (guard.isLockOwnedByCurrentThread (Type::IteratorLock));
}

TEST (EngineLocks, ARefusedScopedLockHoldsNothingAndReportsOnTheConsole)
{
    TestMainController mc;

    {
        LockHelpers::ScopedCheckedLock audio (&mc, Type::AudioLock);
        LockHelpers::ScopedCheckedLock script (&mc, Type::ScriptLock);

        EXPECT_TRUE (audio.holdsLock());
        EXPECT_FALSE (script.holdsLock());
        EXPECT_TRUE (script.wasRefused());

        // The refused request changed no record.
        EXPECT_EQ (mc.getKillStateHandler().getLockOwnerKind (Type::ScriptLock), test::ThreadKind::None);
    }

    EXPECT_TRUE (test::flushConsole (mc).contains ("Error at acquiring ScriptLock: PossibleDeadlock"));
}

// Two threads of the same kind are two owners: the second waits for the
// lock, and holds nothing of the first one's locks for the order checks.
TEST (EngineLockThreads, TwoThreadsOfTheSameKindExcludeEachOther)
{
    TestMainController mc;
    test::ExecutorThread first, second;

    std::atomic<bool> firstHolds { false }, secondTrying { false }, firstReleased { false };
    std::atomic<bool> secondEnteredWhileHeld { false }, secondEntered { false };
    std::atomic<bool> scriptGrantedToSecond { false };

    first.post ([&]
    {
        LockHelpers::ScopedCheckedLock sl (&mc, Type::AudioLock);
        firstHolds.store (true);

        // Give the second thread every chance to break in.
        test::waitFor ([&] { return secondTrying.load(); });
        std::this_thread::sleep_for (std::chrono::milliseconds (50));

        firstReleased.store (true);
    });

    ASSERT_TRUE (test::waitFor ([&] { return firstHolds.load(); }));

    ASSERT_TRUE (second.call ([&]
    {
        // Not an owner of the first thread's AudioLock: the ScriptLock is
        // granted to it.
        try
        {
            LockHelpers::getLockChecked (&mc, Type::ScriptLock);
            scriptGrantedToSecond.store (true);
        }
        catch (const LockHelpers::BadLockException&)
        {
        }

        secondTrying.store (true);
        LockHelpers::ScopedCheckedLock sl (&mc, Type::AudioLock);
        secondEnteredWhileHeld.store (! firstReleased.load());
        secondEntered.store (sl.holdsLock());
    }));

    EXPECT_TRUE (scriptGrantedToSecond.load());
    EXPECT_TRUE (secondEntered.load());
    EXPECT_FALSE (secondEnteredWhileHeld.load());
}

TEST (EngineLockThreads, AnExceptionInASampleLoadingJobIsCaughtAndReported)
{
    TestMainController mc;

    ASSERT_TRUE (test::callOnSampleLoadingThread (mc, [&]
    {
        LockHelpers::ScopedCheckedLock sample (&mc, Type::SampleLock);
        LockHelpers::getLockChecked (&mc, Type::IteratorLock); // throws
    }));

    // The thread lives on and runs the next job.
    std::atomic<bool> ran { false };
    ASSERT_TRUE (test::callOnSampleLoadingThread (mc, [&] { ran.store (true); }));
    EXPECT_TRUE (ran.load());

    EXPECT_TRUE (test::flushConsole (mc).contains ("Error at acquiring IteratorLock: SampleLockWhileIterating"));
}

// A try of the script lock while a thread holds it in slices. An ordinary
// thread asks for it (and waits a little for its hand-over); an audio thread
// never waits, and a single try (a slicing thread's own) never makes another
// slicing thread hand over. The holder here reaches no check point, so an
// ask shows as a waiting asker for the whole of its wait.
TEST (EngineLockThreads, OnlyOrdinaryTriesAskForAScriptLockHeldInSlices)
{
    using Mode = LockHelpers::ScopedCheckedLock::Mode;

    struct Case
    {
        const char* name;
        bool onAudioThread;
        Mode mode;
        bool asks;
    };

    const Case cases[] = {
        { "an ordinary try", false, Mode::onlyTry, true },
        { "an audio thread's try", true, Mode::onlyTry, false },
        { "a single try", false, Mode::onlyTryOnce, false },
    };

    TestMainController mc;
    auto& guard = mc.getKillStateHandler();
    auto& handOver = guard.getScriptLockHandOver();

    for (const auto& c : cases)
    {
        // Outlive the thread, which writes them.
        std::atomic<bool> done { false }, busy { false };
        int mostAskers = 0;

        test::ExecutorThread tryer;

        if (c.onAudioThread)
        {
            ASSERT_TRUE (tryer.callWithoutMessageLoop ([&] { guard.registerAudioThread(); })) << c.name;
        }

        {
            LockHelpers::ScopedCheckedLock held (&mc, Type::ScriptLock);
            ASSERT_TRUE (held.holdsLock()) << c.name;
            handOver.setHeldInSlices (true);

            tryer.post ([&]
            {
                const LockHelpers::ScopedCheckedLock sl (&mc, Type::ScriptLock, true, c.mode);
                busy.store (sl.wasBusy());
                done.store (true);
            });

            const auto finished = test::waitFor ([&]
            {
                mostAskers = juce::jmax (mostAskers, handOver.getAskers().load());
                std::this_thread::yield();
                return done.load();
            }, 10000);

            handOver.setHeldInSlices (false);
            ASSERT_TRUE (finished) << c.name << ": the try never returned";
        }

        if (c.onAudioThread)
        {
            EXPECT_TRUE (tryer.callWithoutMessageLoop ([&] { guard.unregisterAudioThread(); })) << c.name;
        }

        EXPECT_TRUE (busy.load()) << c.name;
        EXPECT_EQ (mostAskers > 0, c.asks) << c.name;
        EXPECT_EQ (handOver.getAskers().load(), 0) << c.name;
    }
}

} // namespace vantor
