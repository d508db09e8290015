// The script object "Timer" on a controller whose script thread runs: the
// shortest interval, the running state, a timer without a function, a
// function replaced while the timer runs (and the timer as its this), the
// stopwatch, and the Engine's factory making independent timers.

#include "scripting/objects/TimerObject.h"
#include "tests/scripting/content/ContentTestSupport.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace vantor::test
