// The script object "Timer" on a controller whose script thread runs: the
// shortest interval, the running state, a timer without a function, a
// function replaced while the timer runs (and the timer as its this), the
// stopwatch, the Engine's factory making independent timers, and timers
// whose last holder goes while their ticks are delivered.

#include "scripting/objects/TimerObject.h"
#include "tests/scripting/content/ContentTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

using ScriptingObjects::TimerObject;

struct TimerFixture : public RunningContentFixture
{
    explicit TimerFixture (const juce::String& onInit) : RunningContentFixture (onInit) {}

    TimerObject* timer (const char* name) { return dynamic_cast<TimerObject*> (module.global (name).getObject()); }
    int number (const char* name) { return (int) module.global (name); }
};

TEST (TimerObject, TheShortestIntervalIsElevenMilliseconds)
{
    TimerFixture f ("var t = Engine.createTimerObject();\n"
                    "var u = Engine.createTimerObject();\n"
                    "var fresh = t.isTimerRunning();\n");

    auto* t = f.timer ("t");
    ASSERT_NE (t, nullptr);
    EXPECT_NE (t, f.timer ("u"));
    EXPECT_EQ (t->getObjectName().toString(), "Timer");
    EXPECT_FALSE ((bool) f.module.global ("fresh"));

    for (auto* refused : { "t.startTimer(10);", "t.startTimer(0);", "t.startTimer(-5);" })
    {
        const auto r = f.module.run (refused);
        EXPECT_TRUE (r.getErrorMessage().contains ("Go easy on the timer")) << refused << ": " << r.getErrorMessage();
        EXPECT_FALSE (t->isTimerRunning()) << refused;
    }

    ASSERT_TRUE (f.module.run ("t.startTimer(500);").wasOk());
    EXPECT_TRUE ((bool) f.module.evaluate ("t.isTimerRunning()"));
    EXPECT_FALSE ((bool) f.module.evaluate ("u.isTimerRunning()"));

    // A refused start leaves the running timer as it was.
    EXPECT_TRUE (f.module.run ("t.startTimer(10);").failed());
    EXPECT_EQ (t->getTimerInterval(), 500);

    ASSERT_TRUE (f.module.run ("t.startTimer(11);").wasOk());
    EXPECT_EQ (t->getTimerInterval(), 11);

    ASSERT_TRUE (f.module.run ("t.stopTimer();").wasOk());
    EXPECT_FALSE ((bool) f.module.evaluate ("t.isTimerRunning()"));
}

TEST (TimerObject, WithoutAFunctionATimerStopsAtItsFirstTick)
{
    // Started after the compilation, whose message-thread step could
    // already see the first tick on a loaded machine.
    TimerFixture f ("var t = Engine.createTimerObject();\n");
    auto* t = f.timer ("t");
    ASSERT_NE (t, nullptr);
    ASSERT_TRUE (f.module.run ("t.startTimer(20);").wasOk());
    EXPECT_TRUE (t->isTimerRunning());
    EXPECT_TRUE (pumpUntil ([&] { return ! t->isTimerRunning(); }, 5000)) << "the timer kept running";

    // So does a timer whose callback is no function.
    ASSERT_TRUE (f.module.run ("t.setTimerCallback(5); t.startTimer(20);").wasOk());
    EXPECT_TRUE (pumpUntil ([&] { return ! t->isTimerRunning(); }, 5000)) << "the timer kept running";
}

TEST (TimerObject, AReplacedFunctionRunsAtTheNextTickWithTheTimerAsThis)
{
    TimerFixture f ("var t = Engine.createTimerObject();\n"
                    "var first = 0;\nvar second = 0;\nvar sameThis = false;\n"
                    "t.setTimerCallback(function() { first++; sameThis = (this == t); });\n"
                    "t.startTimer(15);\n");

    auto* t = f.timer ("t");
    ASSERT_NE (t, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return f.number ("first") >= 2; }, 5000)) << "the first function never ran twice";
    EXPECT_TRUE ((bool) f.module.global ("sameThis"));

    // Replacing the function leaves the timer running.
    ASSERT_TRUE (f.module.run ("t.setTimerCallback(function() { second++; });").wasOk());
    EXPECT_TRUE (t->isTimerRunning());
    const auto firstCount = f.number ("first");

    ASSERT_TRUE (pumpUntil ([&] { return f.number ("second") >= 2; }, 5000)) << "the new function never ran";

    // At most a tick already queued before the swap still ran the old one.
    EXPECT_LE (f.number ("first"), firstCount + 1);

    // A recompilation deletes the function: the timer of the old script
    // stops at its next tick.
    const TimerObject::Ptr kept (t);
    f.module.doc ("onInit").setTextNow ("var x = 1;");
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());
    EXPECT_TRUE (pumpUntil ([&] { return ! kept->isTimerRunning(); }, 5000)) << "the old timer kept running";
}

TEST (TimerObject, TheCounterGrowsWithTheElapsedTime)
{
    TimerFixture f ("var t = Engine.createTimerObject();\n");
    auto* t = f.timer ("t");
    ASSERT_NE (t, nullptr);

    // The counts are bracketed by the test's own readings of the same clock,
    // one taken before the reset and one after each count, so that a busy
    // machine that holds the thread between two lines moves both sides.
    const auto beforeReset = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (f.module.run ("t.resetCounter();").wasOk());
    const auto sinceReset = [beforeReset] { return (juce::int64) (juce::Time::getMillisecondCounter() - beforeReset); };

    const auto atOnce = (juce::int64) f.module.evaluate ("t.getMilliSecondsSinceCounterReset()");
    EXPECT_LE (atOnce, sinceReset());

    pumpUntil ([] { return false; }, 60);
    const auto counted = (juce::int64) f.module.evaluate ("t.getMilliSecondsSinceCounterReset()");
    EXPECT_GE (counted, 60);
    EXPECT_LE (counted, sinceReset());

    // startTimer resets it too.
    ASSERT_TRUE (f.module.run ("t.setTimerCallback(function() {}); t.startTimer(1000);").wasOk());
    EXPECT_LT (t->getMilliSecondsSinceCounterReset(), counted);

    // The debugger's two entries.
    EXPECT_EQ (t->getNumChildren(), 2);
    auto entry = t->getChild (0);
    ASSERT_NE (entry, nullptr);
    EXPECT_TRUE (entry->getNameText().contains ("durationSinceReset")) << entry->getNameText();
    EXPECT_NE (t->getChild (1), nullptr);
}


// A timer made here, its function the script's global of that name, held
// only by the returned pointer (an object a script makes is kept by the
// compiled script itself until it is compiled again).
TimerObject::Ptr makeTimer (TimerFixture& f, const char* functionName)
{
    TimerObject::Ptr made (new TimerObject (&f.module));
    made->setTimerCallback (f.module.global (functionName));
    return made;
}

// The callback drops the only reference to its timer while it is delivered
// (the delivery holds the timer as its this) and goes on for several
// intervals, so that ticks are queued meanwhile: once the delivery ended the
// timer goes, and the queued ticks deliver nothing.
TEST (TimerObjectThreads, ATimerWhoseLastHolderGoesDuringItsDeliveryStopsFiring)
{
    TimerFixture f ("var count = 0;\n"
                    "var t = 0;\n"
                    "function tick()\n"
                    "{\n"
                    "    count++;\n"
                    "    t = undefined;\n"
                    "    var x = 0;\n"
                    "    for (var i = 0; i < 1000000; i++) x += i;\n"
                    "}\n");

    auto made = makeTimer (f, "tick");
    const auto block = made->getLivenessBlock (*made);

    {
        const LockHelpers::ScopedCheckedLock sl (f.module.getMainController(), LockHelpers::Type::ScriptLock);
        f.module.getEngine()->getRootObject()->setProperty ("t", juce::var (made.get()));
    }

    made->startTimer (11);
    made = nullptr;

    ASSERT_TRUE (pumpUntil ([&] { return block->isGone(); }, 10000)) << "the timer outlived the delivery that dropped its last holder";
    EXPECT_EQ (f.number ("count"), 1);

    // Ten intervals and more: nothing fires any more.
    pumpUntil ([] { return false; }, 150);
    EXPECT_EQ (f.number ("count"), 1) << "a deleted timer kept firing";
}

// The last holders of running timers go on another thread while their ticks
// are being delivered (each delivery takes its timer as its this without
// holding it before): every timer is deleted, at the release or at the end
// of the delivery that held it last, and none fires afterwards.
TEST (TimerObjectThreads, TimersWhoseLastHoldersGoOnAnotherThreadWhileTheyDeliverStopFiring)
{
    constexpr int numTimers = 16;
    TimerFixture f ("var total = 0;\n"
                    "function tick() { total++; }\n");

    std::vector<TimerObject::Ptr> held;
    std::vector<LivenessBlock::Ptr> blocks;

    for (int i = 0; i < numTimers; ++i)
    {
        held.push_back (makeTimer (f, "tick"));
        blocks.push_back (held.back()->getLivenessBlock (*held.back()));
        held.back()->startTimer (11);
    }

    ASSERT_TRUE (pumpUntil ([&] { return f.number ("total") >= numTimers; }, 10000)) << "the timers never delivered";

    // Let go one by one while the message thread queues ticks and the
    // script thread delivers them.
    std::atomic<bool> dropped { false };
    std::thread dropping ([&]
    {
        for (auto& t : held)
        {
            t = nullptr;
            std::this_thread::yield();
        }

        dropped.store (true);
    });

    const auto allDropped = pumpUntil ([&] { return dropped.load(); }, 10000);
    dropping.join();
    ASSERT_TRUE (allDropped) << "the releasing thread never finished";

    int alive = 0;
    ASSERT_TRUE (pumpUntil ([&]
    {
        alive = 0;

        for (auto& b : blocks)
            alive += b->isGone() ? 0 : 1;

        return alive == 0;
    }, 10000)) << alive << " timers outlived their last holder";

    const auto afterDeletion = f.number ("total");
    pumpUntil ([] { return false; }, 150);
    EXPECT_EQ (f.number ("total"), afterDeletion) << "a deleted timer kept firing";
}

} // namespace
} // namespace vantor::test
