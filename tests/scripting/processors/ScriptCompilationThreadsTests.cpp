// Compilations while audio runs: each one becomes a compilation task of the
// script thread pool and runs on the script thread with audio suspended;
// the result reaches the completion callback on the message thread.

#include "frontend/controller/CodeHandler.h"
#include "frontend/threads/KillStateHandler.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/scripting/processors/ScriptModuleTestSupport.h"
#include "tests/scripting/processors/ScriptThreadPoolSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace vantor::test
{
namespace
{

using SnippetResult = JavascriptProcessor::SnippetResult;

struct RunningFixture
{
    RunningFixture()
    {
        guard.setRootVoices (&voices);
        audio.runBlocks (1);
        audio.startContinuous();
    }

    ~RunningFixture()
    {
        audio.stopContinuous();
        mc.getJavascriptThreadPool().stopThreadAndDiscardTasks();
        guard.setRootVoices (nullptr);
    }

    ScriptTestController mc;
    MainController::KillStateHandler& guard { mc.getKillStateHandler() };
    FadingVoices voices { 2 };
    HostAudioThread audio { guard, &voices };
    TestScriptModule module { &mc, "Script1" };
};

TEST (ScriptCompilationThreads, WhileAudioRunsCompilationsRunOnTheScriptThreadWithAudioSuspended)
{
    RunningFixture f;
    f.voices.startVoices (2);
    f.module.doc ("onInit").setTextNow ("var x = 1;");
    f.module.doc ("onNoteOn").setTextNow ("function onNoteOn()\n{\n\tx = 2;\n}\n");

    std::vector<SnippetResult> results;
    std::vector<juce::Thread::ThreadID> callbackThreads;

    for (int i = 0; i < 5; ++i)
        f.module.compileScript ([&] (const SnippetResult& r)
        {
            results.push_back (r);
            callbackThreads.push_back (juce::Thread::getCurrentThreadId());
        });

    ASSERT_TRUE (pumpUntil ([&] { return results.size() == 5; }, 20000));

    for (const auto& r : results)
    {
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        EXPECT_EQ (r.c, 6);
    }

    for (auto t : callbackThreads)
        EXPECT_EQ (t, juce::MessageManager::getInstance()->getCurrentMessageThread());

    EXPECT_EQ (f.module.numCompilations.load(), 5);
    EXPECT_EQ (f.module.compileThread.load(), f.guard.getScriptThread());
    EXPECT_GE (f.module.ticketsDuringCompile.load(), 1);
    EXPECT_FALSE (f.module.audioRunningDuringCompile.load());
    EXPECT_FALSE (f.voices.hasActiveVoices());
    EXPECT_TRUE (f.module.isCompiled (1));

    // Audio resumes once the last compilation gave its ticket back.
    EXPECT_TRUE (pumpUntil ([&] { return f.guard.getNumTickets() == 0 && f.guard.isAudioRunning(); }, 5000));
}

TEST (ScriptCompilationThreads, AFailedCompilationOnTheScriptThreadReachesTheConsole)
{
    RunningFixture f;
    f.module.doc ("onInit").setTextNow ("var x = ;");

    std::optional<SnippetResult> result;
    f.module.compileScript ([&] (const SnippetResult& r) { result.emplace (r); });

    ASSERT_TRUE (pumpUntil ([&] { return result.has_value(); }, 20000));
    EXPECT_EQ (result->c, 0);
    EXPECT_TRUE (result->r.getErrorMessage().startsWith ("Line 1, column "));
    EXPECT_TRUE (pumpUntil ([&] { return f.mc.getConsoleHandler().getConsoleData().getAllContent()
                                             .contains ("Script1: " + result->r.getErrorMessage()); }, 5000));
}

// A compilation queued on the script thread reports its result to the
// pool's cycle: after a failed one the high-priority callbacks queued
// meanwhile wait for the next cycle and the low-priority ones are
// discarded; after a good one both run.
TEST (ScriptCompilationThreads, TheResultOfAQueuedCompilationDecidesTheCallbacksOfItsCycle)
{
    for (const bool fails : { true, false })
    {
        SCOPED_TRACE (fails ? "failing" : "good");
        RunningFixture f;
        auto& pool = f.mc.getJavascriptThreadPool();
        RunLog log;

        f.module.doc ("onInit").setTextNow (fails ? "var x = ;" : "var x = 1;");

        // Queued from another thread while the compilation runs.
        bool queued = false;
        f.module.addPreprocessor ([&] (const juce::Identifier&, juce::String&)
        {
            if (std::exchange (queued, true))
                return;

            std::thread t ([&]
            {
                pool.addJob (TaskType::HighPriorityCallback, &f.module, logging (log, "high"));
                pool.addJob (TaskType::LowPriorityCallback, &f.module, logging (log, "low"));
            });
            t.join();
        });

        std::optional<SnippetResult> result;
        f.module.compileScript ([&] (const SnippetResult& r) { result.emplace (r); });

        ASSERT_TRUE (pumpUntil ([&] { return result.has_value() && log.contains ("high"); }, 20000));
        EXPECT_EQ (result->r.failed(), fails);
        EXPECT_EQ (f.module.compileThread.load(), f.guard.getScriptThread());

        pumpFor (Pool::idleWaitMs + 100);
        const std::vector<std::string> expected = fails ? std::vector<std::string> { "high" }
                                                        : std::vector<std::string> { "high", "low" };
        EXPECT_EQ (log.get(), expected);
    }
}

// A script sleeping in the pool gives way when the module compiles again
// (each compilation pass of the sleep allows sleeping anew, so a
// recompilation may need another try while one runs).
TEST (ScriptCompilationThreads, ARecompilationEndsTheSleepOfAScript)
{
    ScriptTestController mc;
    TestScriptModule m (&mc, "Script1");
    auto& pool = mc.getJavascriptThreadPool();

    Sleeper sleeper (pool);
    sleeper.startThread();
    ASSERT_TRUE (pumpUntil ([&] { return pool.areCallbacksDeactivated(); }));

    pumpFor (600);
    ASSERT_FALSE (sleeper.done.load());

    int numCompiles = 0;

    for (; numCompiles < 20 && ! sleeper.done.load(); ++numCompiles)
    {
        m.compileScript();
        pumpUntil ([&] { return sleeper.done.load(); }, 300);
    }

    EXPECT_TRUE (sleeper.done.load()) << numCompiles;
    EXPECT_TRUE (sleeper.deactivatedInside.load());
    EXPECT_FALSE (pool.areCallbacksDeactivated());
}

// A module that asks for cycle checks has every good compilation checked
// on the script thread (the outcome on the console); a failed one is not.
TEST (ScriptCompilationThreads, AGoodCompilationStartsARequestedCycleCheck)
{
    struct Case
    {
        const char* code;
        bool requested;
        bool checked;
    };

    const Case cases[] = {
        { "var a = {}; a.self = a;", true, true },
        { "var a = {}; a.self = a;", false, false },
        { "var a = {}; a.self = a; var b = ;", true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.code) + (c.requested ? " requested" : ""));
        ScriptTestController mc;
        TestScriptModule m (&mc, "Script1");
        m.cycleCheckRequested.store (c.requested);
        m.doc ("onInit").setTextNow (c.code);

        std::optional<SnippetResult> result;
        m.compileScript ([&] (const SnippetResult& r) { result.emplace (r); });
        ASSERT_TRUE (pumpUntil ([&] { return result.has_value(); }));
        EXPECT_EQ (result->r.wasOk(), c.checked || ! c.requested);

        juce::String console;
        const auto found = pumpUntil ([&]
        {
            console = flushConsole (mc);
            return console.contains ("Reference: a -> a.self.self");
        }, c.checked ? 5000 : 600);

        EXPECT_EQ (found, c.checked) << console;
        EXPECT_TRUE (pumpUntil ([&] { return ! mc.getJavascriptThreadPool().isBusy(); }));

        // The cycle built on purpose is broken, so its objects go with the
        // engine (a script that did not compile has none to break).
        if (auto* engine = m.getEngine())
            engine->executeCode ("if (typeof a == \"object\") a.self = 0;", false);
    }
}

// Four threads of every kind queue callbacks of the module while other
// threads recompile it (the compilations replace the engine and read the
// documents while a thread sets their text for later): every compilation
// reports back once, every callback runs once or is dropped, none runs on
// the audio thread, and audio resumes at the end.
TEST (ScriptCompilationThreads, CallbacksFromFourThreadsDuringRepeatedRealCompilations)
{
    constexpr int numPerProducer = 200;
    constexpr int numProducers = 4;
    constexpr int numCompilations = 12;

    RunningFixture f;
    f.module.doc ("onInit").setTextNow ("var counter = 0;");
    f.module.doc ("onNoteOn").setTextNow ("function onNoteOn()\n{\n\tcounter = counter + 1;\n}\n");
    ASSERT_TRUE (f.module.runCompilation().r.wasOk());

    TaskLedger ledger (numPerProducer * numProducers);

    auto produce = [&] (int producer, int i)
    {
        const auto index = producer * numPerProducer + i;
        const auto type = (i % 2 == 0) ? TaskType::HighPriorityCallback : TaskType::LowPriorityCallback;
        f.mc.getJavascriptThreadPool().addJob (type, &f.module, ledger.makeTask (index, f.guard));
    };

    std::atomic<int> numResults { 0 };
    std::atomic<int> numFailedResults { 0 };

    auto onResult = [&] (const SnippetResult& r)
    {
        if (r.r.failed() || r.c != 6)
            ++numFailedResults;

        ++numResults;
    };

    std::thread compiler ([&]
    {
        for (int i = 0; i < numCompilations; ++i)
        {
            f.module.doc ("onInit").setTextLater ("var counter = " + juce::String (i) + ";");
            f.module.compileScript (onResult);
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    });

    std::thread other ([&]
    {
        for (int i = 0; i < numPerProducer; ++i)
            produce (0, i);
    });

    ExecutorThread audioThread;
    audioThread.post ([&]
    {
        f.guard.registerAudioThread();

        for (int i = 0; i < numPerProducer; ++i)
            produce (1, i);
    });

    LoadingThreadJob loading ([&]
    {
        for (int i = 0; i < numPerProducer; ++i)
            produce (2, i);
    });
    f.mc.getSampleManager().getGlobalSampleThreadPool()->addJob (&loading);

    for (int i = 0; i < numPerProducer; ++i)
    {
        produce (3, i);

        if (i % 50 == 0)
            f.module.compileScript (onResult);

        if (i % 16 == 0)
            pumpFor (1);
    }

    other.join();
    compiler.join();
    audioThread.call ([] {});
    ASSERT_TRUE (pumpUntil ([&] { return loading.done.load() && ! loading.isQueued(); }, 30000));

    const auto numCompileCalls = numCompilations + (numPerProducer + 49) / 50;
    ASSERT_TRUE (pumpUntil ([&] { return numResults.load() == numCompileCalls; }, 30000)) << numResults.load();
    EXPECT_EQ (numFailedResults.load(), 0);
    ASSERT_TRUE (pumpUntil ([&] { return ledger.numGone.load() == numPerProducer * numProducers; }, 30000));

    for (size_t i = 0; i < ledger.runs.size(); ++i)
    {
        EXPECT_LE (ledger.runs[i].load(), 1) << i;
        EXPECT_EQ (ledger.runs[i].load() == 0, ledger.dropped[i].load() == 1) << i;
    }

    EXPECT_FALSE (ledger.ranOnAudioThread.load());

    for (int i = 0; i < numPerProducer; ++i)
        EXPECT_EQ (ledger.runs[(size_t) (numPerProducer + i)].load(), 0);

    // The last text set is the one compiled last.
    EXPECT_EQ (f.module.doc ("onInit").getCurrentText(), "var counter = " + juce::String (numCompilations - 1) + ";");
    EXPECT_TRUE (f.module.isCompiled (1));
    EXPECT_TRUE (pumpUntil ([&] { return f.guard.getNumTickets() == 0 && f.guard.isAudioRunning(); }, 5000));
}

} // namespace
} // namespace vantor::test
