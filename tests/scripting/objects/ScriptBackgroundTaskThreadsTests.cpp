// The background task's shared state under concurrent use: progress, status
// and properties written on the worker while other threads read them, the
// finish callback replaced while runs end, and a background function that
// reads a shared constant array while script code runs on another thread;
// the script lock that the worker holds in slices, handed over while its
// function loops (also to a thread that only tries it), lent to it by a stop
// made under the lock, and never held while a program is waited for. Each
// wait has a deadline; nothing here
// measures time.

#include "frontend/threads/LockHelpers.h"
#include "scripting/objects/ScriptBackgroundTask.h"
#include "tests/scripting/objects/BackgroundTaskTestSupport.h"
#include "tests/scripting/content/ContentTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptBackgroundTask;

struct ThreadsFixture : public RunningContentFixture
{
    explicit ThreadsFixture (const juce::String& onInit) : RunningContentFixture (onInit)
    {
        task = dynamic_cast<ScriptBackgroundTask*> (module.global ("t").getObject());
        EXPECT_NE (task, nullptr);
    }

    void run (const juce::String& code)
    {
        const auto r = module.run (code);
        ASSERT_TRUE (r.wasOk()) << code << ": " << r.getErrorMessage();
    }

    ScriptBackgroundTask::Ptr task;
};

// A wait with a deadline for a helper thread (which runs no message loop).
bool waitOnHelper (std::function<bool()> condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return condition();

        juce::Thread::sleep (1);
    }

    return true;
}

TEST (ScriptBackgroundTaskThreads, SharedStateIsReadWhileTheWorkerWritesIt)
{
    ThreadsFixture f ("var t = Engine.createBackgroundTask(\"Worker\");\n"
                      "var done = false;\n"
                      "var seen = 0;\n"
                      "var i = 0;\n"
                      "t.setFinishCallback(function(a, b) { if (a) done = true; });\n");
    ASSERT_NE (f.task, nullptr);

    f.run ("t.callOnBackgroundThread(function(task)\n"
           "{\n"
           "    for (i = 0; i < 3000; i++)\n"
           "    {\n"
           "        task.setProgress(i / 3000);\n"
           "        task.setStatusMessage(\"step \" + i);\n"
           "        task.setProperty(\"count\", i);\n"
           "        if (task.shouldAbort()) break;\n"
           "    }\n"
           "});");

    // Another thread reads through the script, this one directly.
    std::atomic<bool> stop { false };
    std::atomic<int> scriptReads { 0 };
    std::thread reader ([&] {
        while (! stop.load())
        {
            const auto r = f.module.run ("seen = t.getStatusMessage() + t.getProperty(\"count\") + t.getProgress();");
            EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
            ++scriptReads;
        }
    });

    auto consistent = true;

    const auto ended = pumpUntil ([&] {
        const auto p = f.task->getProgress();
        const auto s = f.task->getStatusMessage();
        consistent = consistent && p >= 0.0 && p <= 1.0 && (s.isEmpty() || s.startsWith ("step "));
        return (bool) f.module.global ("done");
    }, 60000);

    stop = true;
    reader.join();

    EXPECT_TRUE (ended) << "the run never reported its end";
    EXPECT_TRUE (consistent);
    EXPECT_EQ (f.task->getStatusMessage(), "step 2999");
    EXPECT_EQ ((int) f.task->getProperty ("count"), 2999);
}

TEST (ScriptBackgroundTaskThreads, TheFinishCallbackIsReplacedWhileRunsEnd)
{
    ThreadsFixture f ("var t = Engine.createBackgroundTask(\"Worker\");\n"
                      "var ends = 0;\n"
                      "var j = 0;\n");
    ASSERT_NE (f.task, nullptr);

    for (int i = 0; i < 40; ++i)
    {
        f.run ("t.callOnBackgroundThread(function(task) { for (j = 0; j < 50; j++) {} });");
        f.run ("t.setFinishCallback(function(a, b) { if (a) ends++; });");
    }

    EXPECT_TRUE (pumpUntil ([&] { return ! f.task->isThreadRunning() && (int) f.module.global ("ends") >= 1; }, 60000))
        << "no run reported its end";
}

TEST (ScriptBackgroundTaskThreads, ABackgroundFunctionReadsAConstantArrayBesideOtherScriptCode)
{
    ThreadsFixture f ("var t = Engine.createBackgroundTask(\"Worker\");\n"
                      "const var table = [1, 2, 3, 4, 5, 6, 7, 8];\n"
                      "var backgroundSum = 0;\n"
                      "var controlSum = 0;\n"
                      "var finished = false;\n"
                      "var k = 0; var i = 0; var round = 0; var sum = 0;\n"
                      "t.setFinishCallback(function(a, b) { if (a) finished = true; });\n");
    ASSERT_NE (f.task, nullptr);

    f.run ("t.callOnBackgroundThread(function(task)\n"
           "{\n"
           "    sum = 0;\n"
           "    for (round = 0; round < 2000; round++)\n"
           "        for (i = 0; i < table.length; i++)\n"
           "            sum += table[i];\n"
           "    backgroundSum = sum;\n"
           "});");

    // Script code on this thread (as the control callbacks run: under the
    // script lock) meanwhile, writing only its own variable.
    for (int i = 0; i < 200; ++i)
        f.run ("for (k = 0; k < table.length; k++) controlSum += table[k];");

    ASSERT_TRUE (pumpUntil ([&] { return (bool) f.module.global ("finished"); }, 60000)) << "the run never ended";
    EXPECT_EQ ((int) f.module.global ("backgroundSum"), 2000 * 36);
    EXPECT_EQ ((int) f.module.global ("controlSum"), 200 * 36);
}

// Both sides write the same script variable and the same array: the values
// race (that is the script's business), the interpreter's own structures
// (scopes, lists, reference counts) must not.
TEST (ScriptBackgroundTaskThreads, ABackgroundFunctionAndScriptCodeWriteTheSameVariableAndArray)
{
    ThreadsFixture f ("var t = Engine.createBackgroundTask(\"Worker\");\n"
                      "var shared = 0;\n"
                      "var list = [0, 0, 0, 0, 0, 0, 0, 0];\n"
                      "var finished = false;\n"
                      "var n = 0; var m = 0;\n"
                      "t.setFinishCallback(function(a, b) { if (a) finished = true; });\n");
    ASSERT_NE (f.task, nullptr);

    f.run ("t.callOnBackgroundThread(function(task)\n"
           "{\n"
           "    for (n = 0; n < 20000; n++)\n"
           "    {\n"
           "        shared = n;\n"
           "        list[n % 8] = n;\n"
           "        if (task.shouldAbort()) break;\n"
           "    }\n"
           "});");

    auto rounds = 0;

    while (f.task->isThreadRunning() && rounds < 5000)
    {
        f.run ("for (m = 0; m < 8; m++) { shared = m; list[m] = m; }");
        ++rounds;
    }

    ASSERT_TRUE (pumpUntil ([&] { return (bool) f.module.global ("finished"); }, 60000)) << "the run never ended";
    EXPECT_GT (rounds, 0);
    EXPECT_EQ (f.module.global ("list").size(), 8);
}

TEST (ScriptBackgroundTaskThreads, TheScriptLockIsHandedOverWhileAFunctionLoops)
{
    ThreadsFixture f ("var t = Engine.createBackgroundTask(\"Worker\");\n"
                      "var n = 0;\n"
                      "var mark = 0;\n"
                      "var finished = false;\n"
                      "t.setFinishCallback(function(a, b) { if (a) finished = true; });\n");
    ASSERT_NE (f.task, nullptr);

    // The function never ends by itself and never waits.
    f.run ("t.callOnBackgroundThread(function(task) { while (!task.shouldAbort()) { n++; mark = n; } });");
    ASSERT_TRUE (pumpUntil ([&] { return (int) f.module.global ("n") > 0; }, 20000)) << "the function never ran";

    // Each run takes the script lock: it gets it while the function loops,
    // and the function gets it back after each.
    withinDeadline ([&]
    {
        for (int i = 0; i < 20; ++i)
        {
            const auto before = (int) f.module.global ("n");
            f.run ("mark = -1;");
            ASSERT_TRUE (waitOnHelper ([&] { return (int) f.module.global ("n") > before; }, 20000))
                << "the function did not get the lock back";
        }
    }, "script code while the function loops");

    // A blocking stop under the script lock lends it to the run.
    withinDeadline ([&] { f.run ("t.sendAbortSignal(true);"); }, "a stop under the script lock");
    EXPECT_FALSE (f.task->isThreadRunning());
    ASSERT_TRUE (pumpUntil ([&] { return (bool) f.module.global ("finished"); }, 20000)) << "no end report";
}

// A message-thread timer that only tries the script lock on each tick (as a
// deferred script's timer, scripted drawing or a cable's value do).
struct TryingTimer : private juce::Timer
{
    TryingTimer (MainController& c, int ticks) : mc (c), wanted (ticks) { startTimer (2); }
    ~TryingTimer() override { stopTimer(); }

    bool done() const noexcept { return tries >= wanted; }

    MainController& mc;
    const int wanted;
    int tries = 0, successes = 0;

private:
    void timerCallback() override
    {
        if (done())
            return;

        const LockHelpers::ScopedCheckedLock sl (&mc, LockHelpers::Type::ScriptLock, true, LockHelpers::ScopedCheckedLock::onlyTry);
        ++tries;
        successes += sl.holdsLock() ? 1 : 0;
    }
};

// The worker holds the script lock in slices; a thread that only tries it
// asks for it, and the worker hands it over at its next check point. Without
// that, a try lands in the worker's short gap between two slices only now
// and then.
TEST (ScriptBackgroundTaskThreads, ATryOfTheScriptLockGetsItFromALoopingFunction)
{
    ThreadsFixture f ("var t = Engine.createBackgroundTask(\"Worker\");\n"
                      "var n = 0;\n"
                      "var finished = false;\n"
                      "t.setFinishCallback(function(a, b) { if (a) finished = true; });\n");
    ASSERT_NE (f.task, nullptr);

    f.run ("t.callOnBackgroundThread(function(task) { Engine.extendTimeOut(60000); while (!task.shouldAbort()) { n++; } });");
    ASSERT_TRUE (pumpUntil ([&] { return (int) f.module.global ("n") > 0; }, 20000)) << "the function never ran";

    const auto before = (int) f.module.global ("n");
    TryingTimer timer (f.mc, 100);
    ASSERT_TRUE (pumpUntil ([&] { return timer.done(); }, 60000)) << "the timer's 100 ticks never came";

    // Without the hand-over a try succeeds only now and then; with it, most
    // do (a worker that a loaded machine deschedules misses some).
    EXPECT_GE (timer.successes, 60) << "of " << timer.tries << " tries";
    EXPECT_GT ((int) f.module.global ("n"), before) << "the function made no progress";

    withinDeadline ([&] { f.run ("t.sendAbortSignal(true);"); }, "a stop under the script lock");
    EXPECT_FALSE (f.task->isThreadRunning());
    ASSERT_TRUE (pumpUntil ([&] { return (bool) f.module.global ("finished"); }, 20000)) << "no end report";
}

TEST (ScriptBackgroundTaskThreads, AProgramIsWaitedForWithoutTheScriptLock)
{
    ThreadsFixture f ("var t = Engine.createBackgroundTask(\"Worker\");\n"
                      "var lines = 0;\n"
                      "var code = 0;\n"
                      "t.setFinishCallback(function(a, b) {});\n");
    ASSERT_NE (f.task, nullptr);

    f.run ("t.runProcess(\"sh\", [\"-c\", \"printf 'a\\\\n'; sleep 30\"], function(task, finished, value)\n"
           "{\n"
           "    if (finished) code = value; else lines++;\n"
           "});");

    ASSERT_TRUE (pumpUntil ([&] { return (int) f.module.global ("lines") == 1; }, 20000)) << "the line never came";

    // The program still runs: script code goes on meanwhile.
    withinDeadline ([&]
    {
        for (int i = 0; i < 20; ++i)
            f.run ("lines = lines + 0;");
    }, "script code while a program is waited for");
    EXPECT_TRUE (f.task->isThreadRunning());

    withinDeadline ([&] { f.run ("t.sendAbortSignal(true);"); }, "a stop under the script lock");
    EXPECT_FALSE (f.task->isThreadRunning());
    EXPECT_EQ ((int) f.module.global ("code"), -1);
}

// Two tasks hold the script lock in slices and run the same for-in loop: a
// hand-over inside it lets the other task's run take the loop's element and
// place, which each run puts back when it has the lock again.
TEST (ScriptBackgroundTaskThreads, TwoTasksInOneForInLoopEachWalkTheirOwnList)
{
    ThreadsFixture f ("var t = Engine.createBackgroundTask(\"A\");\n"
                      "var b = Engine.createBackgroundTask(\"B\");\n"
                      "var doneA = false; var doneB = false; var sumA = -1; var sumB = -1;\n"
                      "t.setFinishCallback(function(x, y) { if (x) doneA = true; });\n"
                      "b.setFinishCallback(function(x, y) { if (x) doneB = true; });\n"
                      "function walk(list)\n"
                      "{\n"
                      "    var s = 0;\n"
                      "    for (x in list) { for (var k = 0; k < 2000; k++) {} s += x; }\n"
                      "    return s;\n"
                      "}\n");
    ASSERT_NE (f.task, nullptr);

    // Each run asks for more than the default time limit: in a sanitizer
    // build on a loaded machine the two runs may take longer than it.
    f.run ("t.callOnBackgroundThread(function(task) { Engine.extendTimeOut(60000); var s = 0; for (var i = 0; i < 20; i++) s += walk([1, 1, 1, 1, 1, 1, 1, 1, 1, 1]); sumA = s; });\n"
           "b.callOnBackgroundThread(function(task) { Engine.extendTimeOut(60000); var s = 0; for (var i = 0; i < 20; i++) s += walk([100, 100, 100, 100, 100, 100, 100, 100, 100, 100]); sumB = s; });");

    ASSERT_TRUE (pumpUntil ([&] { return (bool) f.module.global ("doneA") && (bool) f.module.global ("doneB"); }, 60000))
        << "the runs never ended";
    EXPECT_EQ ((int) f.module.global ("sumA"), 200);
    EXPECT_EQ ((int) f.module.global ("sumB"), 20000);
}

} // namespace
} // namespace vantor::test
