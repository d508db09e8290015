// The Threads script object: its constants and the two mappings between
// constants and the thread guard's kinds, the answers on the message, script
// and audio threads, the lock questions, the audio and export states, and
// killVoicesAndCall, which runs a function on the sample-loading thread with
// the voices killed and the script lock held.

#include "tests/scripting/api/GlobalObjectsTestSupport.h"
#include "tests/scripting/api/engine/EngineAudioSupport.h"
#include "tests/scripting/processors/ScriptProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

using KillState = MainController::KillStateHandler::KillState;

TEST (ThreadsObjectThreads, ConstantsNamesAndMappingsAnswerFromTheirArgumentOnly)
{
    GlobalObjectsFixture f;

    struct Case
    {
        const char* code;
        juce::var expected;
    };

    const Case cases[] = {
        { "Threads.Audio", 4 }, { "Threads.Scripting", 1 }, { "Threads.Loading", 2 },
        { "Threads.UI", 0 }, { "Threads.Unknown", 5 }, { "Threads.Free", 6 },
        { "Threads.toString(0)", "Message Thread" }, { "Threads.toString(1)", "Scripting Thread" },
        { "Threads.toString(2)", "Sample Thread" }, { "Threads.toString(3)", "Iterator Thread (never used)" },
        { "Threads.toString(4)", "Audio Thread" }, { "Threads.toString(5)", "Unknown Thread" },
        { "Threads.toString(6)", "Free (unlocked)" }, { "Threads.toString(42)", "Unknown Thread" },
        { "Threads.toString(-1)", "Unknown Thread" },
        { "Threads.getLockerThread(3)", 5 }, { "Threads.getLockerThread(0)", 0 },
        { "Threads.getLockerThread(1)", 1 }, { "Threads.getLockerThread(2)", 2 },
        { "Threads.getLockerThread(4)", 4 }, { "Threads.getLockerThread(6)", 6 },
        { "Threads.getLockerThread(99)", 5 },
        { "Threads.isLocked(6)", false }, { "Threads.isLocked(4)", true }, { "Threads.isLocked(3)", true },
        // Outside the five owner records: no lock.
        { "Threads.isLockedByCurrentThread(-1)", false }, { "Threads.isLockedByCurrentThread(9)", false },
        { "Threads.isLockedByCurrentThread(5)", false },
        { "Threads.getCurrentThread()", 0 }, { "Threads.getCurrentThreadName()", "Message Thread" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (f.eval (c.code), c.expected) << c.code;

    // "isLocked" does not look at the locks.
    {
        const LockHelpers::ScopedCheckedLock audioLock (&f.mc, LockHelpers::Type::AudioLock);
        ASSERT_TRUE (audioLock.holdsLock());
        EXPECT_EQ (f.eval ("Threads.isLocked(4)"), juce::var (true));
        EXPECT_EQ (f.eval ("Threads.isLocked(6)"), juce::var (false));
    }

    // Kinds to constants: the thread guard's kind 3 counts as audio.
    using Kind = ScriptingApi::Threads::ThreadKind;
    EXPECT_EQ (ScriptingApi::Threads::toConstant ((Kind) 3), 4);
    EXPECT_EQ (ScriptingApi::Threads::toConstant (Kind::Other), 5);
    EXPECT_EQ (ScriptingApi::Threads::toConstant (Kind::None), 6);
    EXPECT_EQ (ScriptingApi::Threads::toThreadKind (6), Kind::None);
    EXPECT_EQ (ScriptingApi::Threads::toThreadKind (3), Kind::Other);
}

TEST (ThreadsObjectThreads, TheScriptAndAudioThreadsKnowThemselves)
{
    GlobalObjectsFixture f;
    f.startEngine();

    EXPECT_EQ (f.evalOnScriptThread ("Threads.getCurrentThread()"), juce::var (1));
    EXPECT_EQ (f.evalOnScriptThread ("Threads.getCurrentThreadName()"), juce::var ("Scripting Thread"));

    // The pool's task holds the script lock; the message thread holds none.
    EXPECT_EQ (f.evalOnScriptThread ("Threads.isLockedByCurrentThread(Threads.Scripting)"), juce::var (true));
    EXPECT_EQ (f.evalOnScriptThread ("Threads.isLockedByCurrentThread(Threads.Audio)"), juce::var (false));
    EXPECT_EQ (f.eval ("Threads.isLockedByCurrentThread(1)"), juce::var (false));

    // A thread the guard counts as an audio thread (a MIDI callback runs
    // there).
    ExecutorThread audio;
    juce::var kind, name;
    ASSERT_TRUE (audio.call ([&]
    {
        f.guard.registerAudioThread();
        kind = f.eval ("Threads.getCurrentThread()");
        name = f.eval ("Threads.getCurrentThreadName()");
        f.guard.unregisterAudioThread();
    })) << "the audio thread's call";

    EXPECT_EQ (kind, juce::var (4));
    EXPECT_EQ (name, juce::var ("Audio Thread"));
}

TEST (ThreadsObjectThreads, AudioRunsUntilTheVoicesAreKilled)
{
    GlobalObjectsFixture f;
    EXPECT_EQ (f.eval ("Threads.isAudioRunning()"), juce::var (false)) << "before the first block";

    f.startEngine();
    EXPECT_EQ (f.eval ("Threads.isAudioRunning()"), juce::var (true));

    const auto ticket = f.guard.requestTicket();
    ASSERT_NE (ticket, 0);
    ASSERT_TRUE (pumpUntil ([&] { return f.guard.getState() == KillState::Suspended; }, 20000)) << "the killed voices";
    EXPECT_EQ (f.eval ("Threads.isAudioRunning()"), juce::var (false));

    f.guard.removeTicket (ticket);
    ASSERT_TRUE (pumpUntil ([&] { return f.guard.getState() == KillState::Running; }, 20000)) << "the running engine";
    EXPECT_EQ (f.eval ("Threads.isAudioRunning()"), juce::var (true));
}

TEST (ThreadsObjectThreads, KillVoicesAndCallRunsOnTheLoadingThreadWithTheScriptLock)
{
    GlobalObjectsFixture f;
    f.startEngine();

    const auto defined = f.run ("function whileKilled() {"
                                "  Probe.note('thread', Threads.getCurrentThread());"
                                "  Probe.note('scriptLock', Threads.isLockedByCurrentThread(Threads.Scripting));"
                                "  Probe.note('audio', Threads.isAudioRunning());"
                                "}");
    ASSERT_TRUE (defined.wasOk()) << defined.getErrorMessage();

    EXPECT_EQ (f.evalOnScriptThread ("Threads.killVoicesAndCall(whileKilled)"), juce::var (false)) << "queued";
    ASSERT_TRUE (pumpUntil ([] { return ProbeRecord::get().has ("audio"); }, 20000)) << "the function's run";

    auto& record = ProbeRecord::get();
    EXPECT_EQ (record.value ("thread"), juce::var (2));
    EXPECT_EQ (record.thread ("thread"), f.guard.getSampleLoadingThread());
    EXPECT_EQ (record.value ("scriptLock"), juce::var (true));
    EXPECT_EQ (record.value ("audio"), juce::var (false));
    EXPECT_EQ (record.count ("thread"), 1);

    EXPECT_TRUE (pumpUntil ([&] { return f.guard.getState() == KillState::Running; }, 20000)) << "the engine's resumption";
}

TEST (ThreadsObjectThreads, AFunctionOfAnEarlierCompilationIsNotCalled)
{
    GlobalObjectsFixture f;
    f.startEngine();
    ASSERT_TRUE (f.run ("function old() { Probe.note('old', 1); }").wasOk());

    {
        // The script lock held here keeps the queued call from running
        // until the recompilation has deleted the engine of its function.
        const juce::ScopedLock sl (f.pool.getLock());
        EXPECT_EQ (f.eval ("Threads.killVoicesAndCall(old)"), juce::var (false)) << "queued";
        f.recompile();
    }

    // The queued call holds its ticket until it has run.
    ASSERT_TRUE (pumpUntil ([&] { return f.guard.getNumTickets() == 0 && f.guard.getState() == KillState::Running; }, 20000))
        << "the queued call's end";
    EXPECT_FALSE (ProbeRecord::get().has ("old"));

    // A function of the current compilation is called.
    ASSERT_TRUE (f.run ("function current() { Probe.note('current', 1); }").wasOk());
    EXPECT_EQ (f.evalOnScriptThread ("Threads.killVoicesAndCall(current)"), juce::var (false));
    EXPECT_TRUE (pumpUntil ([] { return ProbeRecord::get().has ("current"); }, 20000)) << "the current function's run";
    EXPECT_FALSE (ProbeRecord::get().has ("old"));
}

TEST (ThreadsObjectThreads, ACallThatFindsTheScriptLockTakenRunsOnceItIsFree)
{
    GlobalObjectsFixture f;
    f.startEngine();
    ASSERT_TRUE (f.run ("function later() { Probe.note('later', Threads.getCurrentThread()); }").wasOk());

    {
        // The loading thread only tries the script lock (it runs the call
        // inside its pool's job lock): it keeps the call and tries again.
        const juce::ScopedLock sl (f.pool.getLock());
        EXPECT_EQ (f.eval ("Threads.killVoicesAndCall(later)"), juce::var (false)) << "queued";
        EXPECT_FALSE (pumpUntil ([] { return ProbeRecord::get().has ("later"); }, 300)) << "ran without the script lock";
    }

    ASSERT_TRUE (pumpUntil ([] { return ProbeRecord::get().has ("later"); }, 20000)) << "the call once the lock is free";
    EXPECT_EQ (ProbeRecord::get().value ("later"), juce::var (2));
    EXPECT_EQ (ProbeRecord::get().count ("later"), 1);
    EXPECT_TRUE (pumpUntil ([&] { return f.guard.getNumTickets() == 0 && f.guard.getState() == KillState::Running; }, 20000))
        << "the engine's resumption";
}

TEST (ThreadsObjectThreads, AnOfflineRenderIsAnExportForEveryThread)
{
    EngineAudioFixture f;
    auto& recorder = addGenerator<ExportRecordingSynth> (f.processor(), "Recorder");

    // The render's first block waits until the test has asked.
    Gate gate;
    recorder.atRenderBlock = [&gate]
    {
        if (! gate.entered.load())
            gate.wait();
    };

    ASSERT_TRUE (f.compile (noteListCode ("notes", 2, 4410, 60) + "var finished = false;\n"
                            "function onRender(update) { if (update.finished) finished = true; }\n"));
    EXPECT_EQ (f.eval ("Threads.isCurrentlyExporting()"), juce::var (false));

    ASSERT_TRUE (f.run ("Engine.renderAudio(notes, onRender);").wasOk());
    ASSERT_TRUE (pumpUntil ([&] { return gate.entered.load(); }, 20000)) << "the render's first block";

    EXPECT_EQ (f.eval ("Threads.isCurrentlyExporting()"), juce::var (true));
    gate.open.store (true);

    ASSERT_TRUE (pumpUntil ([&] { return f.eval ("finished") == juce::var (true); }, 60000)) << "the final report";
    EXPECT_TRUE (pumpUntil ([&] { return f.eval ("Threads.isCurrentlyExporting()") == juce::var (false); }, 20000))
        << "the render's end";
}

} // namespace
} // namespace vantor::test
