// The script object "BackgroundTask": what the script shares with the worker
// (progress, status, properties, the sample manager's loading display), the
// order of the finish reports, every way a run is stopped (the script, a
// recompilation, the module's deletion, the execution deadline) without a
// thread being killed, killVoicesAndCall, and the outside-program runner as
// a table of shell scripts.

#include "frontend/threads/SampleManager.h"
#include "scripting/objects/ScriptBackgroundTask.h"
#include "tests/scripting/objects/BackgroundTaskTestSupport.h"
#include "tests/scripting/content/ContentTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptBackgroundTask;

// Every finish report of t lands in the global "reports" as "FF", "TT" or
// "TF" (finished, cancelled).
const char* const taskScript = "var t = Engine.createBackgroundTask(\"Worker\");\n"
                               "var reports = [];\n"
                               "t.setFinishCallback(function(done, cancelled)\n"
                               "{\n"
                               "    reports.push((done ? \"T\" : \"F\") + (cancelled ? \"T\" : \"F\"));\n"
                               "});\n"
                               "var looping = function(task) { while (!task.shouldAbort()) {} };\n";

struct TaskFixture : public RunningContentFixture
{
    explicit TaskFixture (const juce::String& extra = {}) : RunningContentFixture (taskScript + extra)
    {
        task = dynamic_cast<ScriptBackgroundTask*> (module.global ("t").getObject());
        EXPECT_NE (task, nullptr);
    }

    void run (const juce::String& code)
    {
        const auto r = module.run (code);
        ASSERT_TRUE (r.wasOk()) << code << ": " << r.getErrorMessage();
    }

    juce::StringArray reports()
    {
        const LockHelpers::ScopedCheckedLock sl (&mc, LockHelpers::Type::ScriptLock);
        juce::StringArray result;

        if (auto* e = module.getEngine())
            if (auto* a = e->getRootObject()->getProperty ("reports").getArray())
                for (auto& v : *a)
                    result.add (v.toString());

        return result;
    }

    bool waitForReports (int count, int timeoutMs = 20000)
    {
        return pumpUntil ([&] { return reports().size() >= count; }, timeoutMs);
    }

    bool waitUntilRunning()
    {
        return pumpUntil ([&] { return task->isThreadRunning(); }, 10000);
    }

    bool waitUntilStopped()
    {
        return pumpUntil ([&] { return ! task->isThreadRunning(); }, 20000);
    }

    ScriptBackgroundTask::Ptr task;
};

TEST (ScriptBackgroundTask, SharesProgressStatusAndPropertiesWithTheScript)
{
    TaskFixture f ("t.setProgress(-0.5); var low = t.getProgress();\n"
                   "t.setProgress(3); var high = t.getProgress();\n"
                   "var unset = t.getProperty(\"never\");\n"
                   "t.callOnBackgroundThread(5);\n"
                   "t.runProcess(\"sh\", [], 5);\n"
                   "t.setFinishCallback(5);\n");

    ASSERT_NE (f.task, nullptr);
    EXPECT_EQ (f.task->getObjectName().toString(), "BackgroundTask");
    EXPECT_EQ (f.task->getThreadName(), "Worker");
    EXPECT_EQ ((double) f.module.global ("low"), 0.0);
    EXPECT_EQ ((double) f.module.global ("high"), 1.0);
    EXPECT_TRUE (f.module.global ("unset").isUndefined());

    // The calls with no function started nothing and reported nothing; the
    // first finish callback stayed.
    EXPECT_FALSE (f.task->isThreadRunning());
    pumpFor (50);
    EXPECT_EQ (f.reports().size(), 0);

    // A property set on the script thread reads back on the worker.
    f.run ("t.setProperty(\"a\", 17);\n"
           "t.callOnBackgroundThread(function(task) { task.setProperty(\"seen\", task.getProperty(\"a\")); });");
    ASSERT_TRUE (f.waitForReports (2)) << "the run never ended";
    EXPECT_EQ (f.reports().joinIntoString (","), "FF,TF");
    EXPECT_EQ ((int) f.task->getProperty ("seen"), 17);
}

TEST (ScriptBackgroundTask, ForwardsItsStatusToTheLoadingDisplay)
{
    TaskFixture f;
    auto* sm = f.mc.getSampleManagerIfBuilt();
    ASSERT_NE (sm, nullptr);

    f.run ("t.setForwardStatusToLoadingThread(true); t.setProgress(-0.5);");
    EXPECT_EQ (sm->getPreloadProgress(), -0.5);
    f.run ("t.setProgress(3); t.setStatusMessage(\"Busy\");");
    EXPECT_EQ (sm->getPreloadProgress(), 3.0);
    EXPECT_EQ (sm->getStatusText(), "Busy");
    EXPECT_EQ (f.task->getStatusMessage(), "Busy");

    // The loading state rises for the run and falls at its end.
    ASSERT_FALSE (sm->isPreloading());
    f.run ("t.callOnBackgroundThread(looping);");
    ASSERT_TRUE (pumpUntil ([&] { return sm->isPreloading(); }, 10000)) << "the loading state never rose";
    f.run ("t.sendAbortSignal(true);");
    EXPECT_FALSE (sm->isPreloading());
    EXPECT_EQ (sm->getPreloadProgress(), 0.0);

    // Raised by someone else, it is cleared all the same.
    sm->setPreloading (true);
    f.run ("t.callOnBackgroundThread(function(task) {});");
    ASSERT_TRUE (f.waitUntilStopped());
    ASSERT_TRUE (f.waitForReports (4));
    EXPECT_FALSE (sm->isPreloading());
}

TEST (ScriptBackgroundTask, ReportsEveryRunInOrder)
{
    TaskFixture f;
    f.run ("t.setTimeOut(5000); t.callOnBackgroundThread(looping);");
    ASSERT_TRUE (f.waitUntilRunning());

    // The second run stops the first: its start is reported before the
    // first run's cancelled end, its own end last.
    f.run ("t.callOnBackgroundThread(function(task) { task.setProperty(\"second\", 1); });");
    ASSERT_TRUE (f.waitForReports (4));
    EXPECT_EQ (f.reports().joinIntoString (","), "FF,FF,TT,TF");
    EXPECT_EQ ((int) f.task->getProperty ("second"), 1);

    // Not blocking: returns at once, the run ends at its next check.
    f.run ("t.callOnBackgroundThread(looping);");
    ASSERT_TRUE (f.waitUntilRunning());
    f.run ("t.sendAbortSignal(false);");
    ASSERT_TRUE (f.waitForReports (6));
    EXPECT_EQ (f.reports()[5], "TT");

    // Blocking from inside the function only signals.
    f.run ("t.callOnBackgroundThread(function(task) { task.sendAbortSignal(true); task.setProperty(\"after\", task.shouldAbort()); });");
    ASSERT_TRUE (f.waitForReports (8));
    EXPECT_EQ (f.reports()[7], "TT");
    EXPECT_TRUE ((bool) f.task->getProperty ("after"));
    EXPECT_EQ (ScriptBackgroundTask::getNumWaitsPastTimeOut(), 0);
}

// A finish callback that fails makes the pool discard the reports queued
// behind it in its pass; they come with the next report, and no later run
// is reported one behind.
TEST (ScriptBackgroundTask, AReportWhoseJobWasDiscardedPutsNoLaterReportBehind)
{
    TaskFixture f ("var failOnce = true;\n"
                   "t.setFinishCallback(function(done, cancelled)\n"
                   "{\n"
                   "    reports.push((done ? \"T\" : \"F\") + (cancelled ? \"T\" : \"F\"));\n"
                   "    if (failOnce) { failOnce = false; undefinedFunction(); }\n"
                   "});\n"
                   "var quick = function(task) {};\n");

    {
        // Both reports of the quick run are queued before the pool gets the
        // lock: the first fails, the second is discarded with the rest. The
        // run needs the script lock, which the stop made under it lends.
        const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
        f.task->callOnBackgroundThread (f.module.getEngine()->getRootObject()->getProperty ("quick"));
        f.task->stopWorker (true);
        ASSERT_TRUE (f.waitUntilStopped());
    }

    ASSERT_TRUE (f.waitForReports (1));
    pumpFor (100);

    f.run ("t.setTimeOut(5000); t.callOnBackgroundThread(looping);");
    ASSERT_TRUE (f.waitUntilRunning());
    f.run ("t.sendAbortSignal(true);");

    EXPECT_TRUE (f.waitForReports (4)) << "a report stayed behind";
    EXPECT_EQ (f.reports().joinIntoString (","), "FF,TT,FF,TT");
}

TEST (ScriptBackgroundTask, ARecompilationStopsTheRunBeforeTheOldEngineGoes)
{
    struct Case
    {
        const char* name;
        const char* function;
    };

    // One asks to stop, the other never does: it ends at its next loop
    // check once the engine aborts.
    for (auto c : { Case { "polling", "looping" }, Case { "ignoring", "function(task) { var i = 0; while (true) { i++; } }" } })
    {
        TaskFixture f;
        const auto waitsBefore = ScriptBackgroundTask::getNumWaitsPastTimeOut();
        f.run (juce::String ("t.setTimeOut(5000); t.callOnBackgroundThread(") + c.function + ");");
        ASSERT_TRUE (f.waitUntilRunning()) << c.name;

        f.module.doc ("onInit").setTextNow ("var x = 1;");
        EXPECT_TRUE (compileAndWait (f.module, 20000).r.wasOk()) << c.name;
        EXPECT_FALSE (f.task->isThreadRunning()) << c.name << ": the worker outlived its engine";
        EXPECT_EQ (ScriptBackgroundTask::getNumWaitsPastTimeOut(), waitsBefore) << c.name;

        // The old task asks its gone engine: it is told to stop.
        EXPECT_TRUE (f.task->shouldAbort()) << c.name;
    }
}

TEST (ScriptBackgroundTask, AFunctionThatNeverAsksEndsAtItsDeadline)
{
    TaskFixture f;
    f.module.getEngine()->maximumExecutionTime = 0.2;
    f.run ("t.callOnBackgroundThread(function(task) { var i = 0; while (true) { i++; } });");
    ASSERT_TRUE (f.waitForReports (2)) << "the run never timed out";
    EXPECT_EQ (f.reports().joinIntoString (","), "FF,TF");
    EXPECT_EQ (ScriptBackgroundTask::getNumWaitsPastTimeOut(), 0);
}

// Each shouldAbort moves the deadline by the time-out and 10 ms, also for
// the largest time-out a script can set (no overflow into the past).
TEST (ScriptBackgroundTask, TheLargestTimeOutStillMovesTheDeadlineLater)
{
    TaskFixture f;
    f.module.getEngine()->maximumExecutionTime = 0.2;
    f.run ("t.setTimeOut(2147483647); t.callOnBackgroundThread(looping);");
    ASSERT_TRUE (f.waitUntilRunning());

    pumpFor (600);
    EXPECT_TRUE (f.task->isThreadRunning()) << "the polling run ended at its first deadline";

    f.run ("t.sendAbortSignal(false);");
    ASSERT_TRUE (f.waitForReports (2)) << "the run never ended";
    EXPECT_EQ (f.reports().joinIntoString (","), "FF,TT");
}

TEST (ScriptBackgroundTask, ARecompilationReachesTheTaskWhileAnotherThreadAddsAListener)
{
    TaskFixture f;
    f.run ("t.setTimeOut(5000); t.callOnBackgroundThread(looping);");
    ASSERT_TRUE (f.waitUntilRunning());

    auto* engine = f.module.getEngine();
    ASSERT_NE (engine, nullptr);

    // The list is held by "another thread" while the recompilation starts;
    // it lets go a little later, and the abort still reaches the task.
    std::atomic<bool> held { false };
    juce::WaitableEvent release;
    std::thread holder ([&] {
        const SpinReadWriteLock::ScopedWrite sw (engine->getAbortBroadcaster().getListenerLock());
        held = true;
        release.wait (20000);
    });

    ASSERT_TRUE (pumpUntil ([&] { return held.load(); }, 10000));
    std::thread releaser ([&] { juce::Thread::sleep (100); release.signal(); });

    f.module.doc ("onInit").setTextNow ("var x = 1;");
    EXPECT_TRUE (compileAndWait (f.module, 20000).r.wasOk());
    EXPECT_FALSE (f.task->isThreadRunning());

    holder.join();
    releaser.join();
}

// A task kept in the global storage outlives the compilation that made it;
// a run started by a later compilation is that engine's, which stops it
// before it goes.
TEST (ScriptBackgroundTask, ATaskKeptAcrossACompilationIsStoppedByTheEngineOfItsRun)
{
    RunningContentFixture f ("Globals.kept = Engine.createBackgroundTask(\"Kept\");\n"
                             "var k = Globals.kept;\n");
    ScriptBackgroundTask::Ptr task (dynamic_cast<ScriptBackgroundTask*> (f.module.global ("k").getObject()));
    ASSERT_NE (task, nullptr);

    f.module.doc ("onInit").setTextNow ("Globals.kept.setTimeOut(5000);\n"
                                        "Globals.kept.callOnBackgroundThread(function(task) { while (!task.shouldAbort()) {} });\n");
    ASSERT_TRUE (compileAndWait (f.module, 20000).r.wasOk());

    // It runs on: its engine is alive and nobody asked it to stop.
    pumpFor (200);
    EXPECT_TRUE (task->isThreadRunning()) << "the run was told to stop by the engine that went before it";

    const auto waitsBefore = ScriptBackgroundTask::getNumWaitsPastTimeOut();
    f.module.doc ("onInit").setTextNow ("var x = 1;");
    EXPECT_TRUE (compileAndWait (f.module, 20000).r.wasOk());
    EXPECT_FALSE (task->isThreadRunning()) << "the worker outlived the engine whose code it ran";
    EXPECT_EQ (ScriptBackgroundTask::getNumWaitsPastTimeOut(), waitsBefore);
}

// The engine's abort reaches its listeners (the tasks, whose workers run
// the script's code without the script lock) before a recompilation
// releases the script's components or the module's removal takes the
// module apart.
TEST (ScriptBackgroundTask, TheAbortComesBeforeTheScriptsObjectsAreReleased)
{
    struct Probe
    {
        bool told = false;
        bool callbackKept = false;
        bool moduleKept = false;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Probe)
    };

    const char* const onInit = "const var K = Content.addKnob(\"K\", 0, 0);\n"
                               "inline function onK(c, v) {}\n"
                               "K.setControlCallback(onK);\n";

    auto listen = [] (ContentTestModule& m, Probe& probe)
    {
        auto& k = m.component ("K");
        juce::WeakReference<JavascriptProcessor> module (&m);
        ASSERT_TRUE (k.hasControlCallback());

        m.getEngine()->getAbortBroadcaster().addListener (probe, [&k, module] (Probe& p, bool)
        {
            if (p.told)
                return;

            p.told = true;
            p.callbackKept = k.hasControlCallback();
            p.moduleKept = module.get() != nullptr;
        }, false);
    };

    {
        RunningContentFixture f (onInit);
        Probe probe;
        listen (f.module, probe);

        f.module.doc ("onInit").setTextNow ("var x = 1;");
        EXPECT_TRUE (compileAndWait (f.module, 20000).r.wasOk());
        EXPECT_TRUE (probe.told);
        EXPECT_TRUE (probe.callbackKept) << "a recompilation released the components before the abort";
    }

    {
        RunningContentFixture f ("");
        auto other = std::make_unique<ContentTestModule> (&f.mc, "Other");
        other->doc ("onInit").setTextNow (onInit);
        ASSERT_TRUE (compileAndWait (*other).r.wasOk());

        Probe probe;
        listen (*other, probe);

        other.reset();
        EXPECT_TRUE (probe.told);
        EXPECT_TRUE (probe.moduleKept) << "the module's removal took it apart before the abort";
    }
}

// The background function calls a script function through the script lock
// (the comparison of Engine.sortWithFunction) while the script thread,
// holding that lock, stops the run: a new run and a recompilation.
TEST (ScriptBackgroundTask, AStopUnderTheScriptLockEndsARunThatCallsThroughTheLock)
{
    TaskFixture f ("var numbers = [5, 3, 9, 1, 7, 2, 8, 6, 4, 0];\n"
                   "var sorting = function(task)\n"
                   "{\n"
                   "    while (!task.shouldAbort())\n"
                   "        Engine.sortWithFunction(numbers, function(a, b) { return a - b; });\n"
                   "};\n");

    f.run ("t.setTimeOut(100); t.callOnBackgroundThread(sorting);");
    ASSERT_TRUE (f.waitUntilRunning());
    pumpFor (50);

    withinDeadline ([&] { f.run ("t.callOnBackgroundThread(sorting);"); }, "a new run under the script lock");
    ASSERT_TRUE (f.waitForReports (3));
    EXPECT_EQ (f.reports().joinIntoString (","), "FF,FF,TT");
    ASSERT_TRUE (f.waitUntilRunning());
    pumpFor (50);

    f.module.doc ("onInit").setTextNow ("var x = 1;");
    EXPECT_TRUE (compileAndWait (f.module, 20000).r.wasOk()) << "the recompilation never finished";
    EXPECT_FALSE (f.task->isThreadRunning());
}

TEST (ScriptBackgroundTask, DeletingTheModuleWaitsForTheRun)
{
    TaskFixture f;
    auto other = std::make_unique<ContentTestModule> (&f.mc, "Other");
    other->doc ("onInit").setTextNow ("var t = Engine.createBackgroundTask(\"Other\");\n"
                                      "t.callOnBackgroundThread(function(task) { while (!task.shouldAbort()) {} });\n");
    ASSERT_TRUE (compileAndWait (*other).r.wasOk());

    ScriptBackgroundTask::Ptr task (dynamic_cast<ScriptBackgroundTask*> (other->global ("t").getObject()));
    ASSERT_NE (task, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return task->isThreadRunning(); }, 10000));

    other.reset();
    EXPECT_FALSE (task->isThreadRunning());
    EXPECT_EQ (ScriptBackgroundTask::getNumWaitsPastTimeOut(), 0);
}

TEST (ScriptBackgroundTask, KillVoicesAndCallWithoutAudioRunsAtOnce)
{
    CompiledContentFixture f ("var t = Engine.createBackgroundTask(\"Worker\");\n"
                              "var ran = 0;\n"
                              "var refused = t.killVoicesAndCall(5);\n"
                              "var atOnce = t.killVoicesAndCall(function() { ran = 1; });\n");

    EXPECT_FALSE ((bool) f.eval ("refused"));
    EXPECT_TRUE ((bool) f.eval ("atOnce"));
    EXPECT_EQ ((int) f.eval ("ran"), 1);
}

TEST (ScriptBackgroundTask, KillVoicesAndCallWhileAudioRunsDefersToTheLoadingThread)
{
    TaskFixture f ("var ran = 0;\n");
    f.run ("var deferred = t.killVoicesAndCall(function() { ran = 1; });");
    EXPECT_FALSE ((bool) f.module.global ("deferred"));
    EXPECT_TRUE (pumpUntil ([&] { return (int) f.module.global ("ran") == 1; }, 20000)) << "the function never ran";
}

//==============================================================================
// The runner: each case is a program with its arguments; the log function
// keeps the lines in "lines" and the end reports in "ends".
struct RunnerFixture : public TaskFixture
{
    RunnerFixture()
        : TaskFixture ("var lines = []; var ends = [];\n"
                       "var logger = function(task, done, value) { if (done) ends.push(value); else lines.push(value); };\n")
    {
    }

    void start (const juce::String& command, const juce::var& args)
    {
        run ("lines = []; ends = []; t.runProcess(" + juce::JSON::toString (command) + ", "
             + juce::JSON::toString (args, true) + ", logger);");
    }

    juce::Array<juce::var> list (const char* name)
    {
        const LockHelpers::ScopedCheckedLock sl (&mc, LockHelpers::Type::ScriptLock);
        auto v = module.getEngine()->getRootObject()->getProperty (name);
        return v.getArray() != nullptr ? *v.getArray() : juce::Array<juce::var>();
    }

    bool waitForEnd (int timeoutMs = 20000)
    {
        return pumpUntil ([&] { return list ("ends").size() >= 1 && ! task->isThreadRunning(); }, timeoutMs);
    }
};

juce::var shell (const char* script)
{
    juce::Array<juce::var> a { "-c", script };
    return a;
}

TEST (ScriptBackgroundTaskProcess, DeliversLinesAndTheExitCode)
{
    struct Case
    {
        const char* name;
        juce::String command;
        juce::var args;
        juce::StringArray lines;
        int exitCode;
    };

    const Case cases[] = {
        { "two lines and a code", "sh", shell ("printf 'x\\r\\ny\\n'; exit 3"), { "x\r", "y\n" }, 3 },
        { "a last line without a break", "sh", shell ("printf 'a\\nb'"), { "a\n", "b" }, 0 },
        { "a blank line", "sh", shell ("printf '   \\n'"), {}, 0 },
        { "blanks left at the end", "sh", shell ("printf '  '"), { "  " }, 0 },
        { "NUL bytes", "sh", shell ("printf 'a\\000b\\n'"), { "ab\n" }, 0 },
        { "an unknown program", "/nonexistent/corvane-no-program", juce::Array<juce::var>(), {}, -1 },
    };

    RunnerFixture f;

    for (auto& c : cases)
    {
        f.start (c.command, c.args);
        ASSERT_TRUE (f.waitForEnd()) << c.name;

        juce::StringArray got;

        for (auto& v : f.list ("lines"))
            got.add (v.toString());

        EXPECT_EQ (got, c.lines) << c.name;
        ASSERT_EQ (f.list ("ends").size(), 1) << c.name;
        EXPECT_EQ ((int) f.list ("ends")[0], c.exitCode) << c.name;
    }
}

TEST (ScriptBackgroundTaskProcess, BuildsTheCommandLineFromATextOrAnArray)
{
    TaskFixture f;
    const juce::StringArray expected { "prog", "-a", "\"b c\"", "'d'" };

    ScriptBackgroundTask::ProcessRunner fromText (*f.task, "prog", "-a \"b c\" 'd'", {});
    EXPECT_EQ (fromText.getArguments(), expected);

    juce::Array<juce::var> array { " -a ", "\"b c\"", "'d'", "   " };
    ScriptBackgroundTask::ProcessRunner fromArray (*f.task, "prog", array, {});
    EXPECT_EQ (fromArray.getArguments(), expected);

    ScriptBackgroundTask::ProcessRunner other (*f.task, "prog", 5, {});
    EXPECT_EQ (other.getArguments(), juce::StringArray { "prog" });
}

TEST (ScriptBackgroundTaskProcess, AnEmptyCommandCallsNothingAndStillEnds)
{
    RunnerFixture f;
    f.start ("  ", juce::Array<juce::var>());
    ASSERT_TRUE (f.waitForReports (2));
    EXPECT_EQ (f.reports().joinIntoString (","), "FF,TF");
    EXPECT_EQ (f.list ("lines").size(), 0);
    EXPECT_EQ (f.list ("ends").size(), 0);
}

TEST (ScriptBackgroundTaskProcess, AStopKillsASilentProgram)
{
    RunnerFixture f;
    f.start ("sh", shell ("sleep 30"));
    ASSERT_TRUE (f.waitUntilRunning());
    pumpFor (100);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    f.run ("t.sendAbortSignal(true);");
    const auto waited = juce::Time::getMillisecondCounterHiRes() - start;

    // Far from the program's 30 s (the runner looks every 10 ms).
    EXPECT_LT (waited, 10000.0);
    ASSERT_TRUE (f.waitForEnd());
    EXPECT_EQ ((int) f.list ("ends")[0], -1);
    EXPECT_EQ (f.list ("lines").size(), 0);
}

TEST (ScriptBackgroundTaskProcess, AMegabyteOfOutputArrivesWholeAndInOrder)
{
    RunnerFixture f ;
    f.run ("var expected = 1; var wrong = 0;\n"
           "logger = function(task, done, value) { if (done) ends.push(value); else { if (value != expected + \"\\n\") wrong++; expected++; } };");
    f.start ("seq", juce::Array<juce::var> { "1", "150000" });
    ASSERT_TRUE (f.waitForEnd (120000));
    EXPECT_EQ ((int) f.module.global ("expected"), 150001);
    EXPECT_EQ ((int) f.module.global ("wrong"), 0);
    EXPECT_EQ ((int) f.list ("ends")[0], 0);
}

// Output without line endings is held only up to the limit, then delivered
// in pieces; nothing is lost.
TEST (ScriptBackgroundTaskProcess, ALineWithoutAnEndIsDeliveredInPiecesOfTheLimit)
{
    RunnerFixture f;
    f.start ("sh", shell ("head -c 2500000 /dev/zero | tr '\\000' a"));
    ASSERT_TRUE (f.waitForEnd (60000));

    std::vector<int> sizes;
    auto total = 0;

    for (auto& v : f.list ("lines"))
    {
        sizes.push_back (v.toString().length());
        total += sizes.back();
    }

    const auto limit = (int) ScriptBackgroundTask::ProcessRunner::maxLineBytes;
    EXPECT_EQ (total, 2500000);
    EXPECT_EQ (sizes, (std::vector<int> { limit, limit, 2500000 - 2 * limit }));
    EXPECT_EQ ((int) f.list ("ends")[0], 0);
}

} // namespace
} // namespace vantor::test
