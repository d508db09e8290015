// Compilations while audio runs: each one becomes a compilation task of the
// script thread pool and runs on the script thread with audio suspended;
// the result reaches the completion callback on the message thread.

#include "frontend/CodeHandler.h"
#include "frontend/KillStateHandler.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/frontend/EngineThreadsSupport.h"
#include "tests/scripting/processors/ScriptModuleTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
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

} // namespace
} // namespace vantor::test
