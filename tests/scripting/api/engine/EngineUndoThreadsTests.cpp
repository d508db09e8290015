// The Engine object's undo methods and ScriptUndoableAction over the
// controller's control undo history: where an action's function runs (at
// once on the script thread, queued from the message thread), undo and redo
// through the message thread and a script transaction at once, the history
// that an undo inside an action keeps, actions of a recompiled script, the
// audio thread (nothing made, nothing recorded) and errors of the function,
// which never pass through the undo manager.

#include "scripting/api/engine/ScriptUndoableAction.h"
#include "tests/scripting/api/GlobalObjectsTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

// The action "act" notes every call as "d" (do) or "u" (undo), the calling
// thread's constant and this.name, in the probe's "log".
const char* const actions = "var obj = { name: \"o\" };\n"
                            "var log = \"\";\n"
                            "function act(isUndo) {\n"
                            "  log = log + (isUndo ? \"u\" : \"d\") + Threads.getCurrentThread() + this.name + \" \";\n"
                            "  Probe.note(\"log\", log);\n"
                            "}\n";

struct UndoFixture : public GlobalObjectsFixture
{
    UndoFixture()
    {
        undo().clearUndoHistory();
        startEngine();
        define();
    }

    ~UndoFixture() { undo().clearUndoHistory(); }

    void define()
    {
        const auto r = run (actions);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    }

    juce::UndoManager& undo() { return *mc.getControlUndoManager(); }

    static juce::String log() { return ProbeRecord::get().value ("log").toString(); }

    static bool logIs (const juce::String& expected)
    {
        return pumpUntil ([&] { return log() == expected; }, 20000);
    }
};

TEST (EngineUndoThreads, OnTheScriptThreadTheActionRunsAtOnceAndUndoRedoComeBackThroughTheMessageThread)
{
    UndoFixture f;

    EXPECT_EQ (f.evalOnScriptThread ("Engine.performUndoAction(obj, act)"), juce::var (true));
    EXPECT_EQ (UndoFixture::log(), "d1o ");
    EXPECT_TRUE (f.undo().canUndo());

    // The undo is posted: it has not run when the call returns.
    EXPECT_TRUE (f.runOnScriptThread ("Engine.undo(); Probe.note(\"atReturn\", log);").wasOk());
    EXPECT_EQ (ProbeRecord::get().value ("atReturn"), juce::var ("d1o "));
    EXPECT_TRUE (UndoFixture::logIs ("d1o u1o ")) << UndoFixture::log();

    EXPECT_TRUE (f.runOnScriptThread ("Engine.redo();").wasOk());
    EXPECT_TRUE (UndoFixture::logIs ("d1o u1o d1o ")) << UndoFixture::log();
    EXPECT_EQ (ProbeRecord::get().count ("log"), 3);
}

TEST (EngineUndoThreads, FromTheMessageThreadTheFunctionRunsLaterOnTheScriptThread)
{
    UndoFixture f;

    {
        // The script thread cannot run the queued call while this holds the
        // script lock.
        const juce::ScopedLock sl (f.pool.getLock());
        EXPECT_EQ (f.eval ("Engine.performUndoAction(obj, act)"), juce::var (true));
        EXPECT_FALSE (ProbeRecord::get().has ("log"));
        EXPECT_TRUE (f.undo().canUndo());
    }

    EXPECT_TRUE (UndoFixture::logIs ("d1o ")) << UndoFixture::log();

    // An undo from the message thread is posted too; its call is queued.
    EXPECT_TRUE (f.run ("Engine.undo();").wasOk());
    EXPECT_EQ (UndoFixture::log(), "d1o ");
    EXPECT_TRUE (UndoFixture::logIs ("d1o u1o ")) << UndoFixture::log();
    EXPECT_TRUE (f.undo().canRedo());
}

TEST (EngineUndoThreads, AnEmptyHistoryAndAScriptTransaction)
{
    UndoFixture f;

    // Nothing to undo or redo: nothing happens.
    EXPECT_TRUE (f.runOnScriptThread ("Engine.undo(); Engine.redo();").wasOk());
    pumpUntil ([] { return false; }, 100); // lets a posted undo run
    EXPECT_FALSE (ProbeRecord::get().has ("log"));
    EXPECT_FALSE (f.undo().canUndo());

    // A script transaction is undone and redone at once where it is asked.
    f.undo().beginNewTransaction (ScriptUndoableAction::scriptTransactionName);
    EXPECT_TRUE (f.runOnScriptThread ("Engine.performUndoAction(obj, act); Engine.undo(); Probe.note(\"atReturn\", log);").wasOk());
    EXPECT_EQ (ProbeRecord::get().value ("atReturn"), juce::var ("d1o u1o "));
    EXPECT_TRUE (f.runOnScriptThread ("Engine.redo(); Probe.note(\"atReturn\", log);").wasOk());
    EXPECT_EQ (ProbeRecord::get().value ("atReturn"), juce::var ("d1o u1o d1o "));
}

TEST (EngineUndoThreads, ClearingTheHistoryInsideAnUndoKeepsIt)
{
    UndoFixture f;
    ASSERT_TRUE (f.run ("function clearing(isUndo) { if (isUndo) Engine.clearUndoHistory(); Probe.note(\"cleared\", isUndo); }").wasOk());

    f.undo().beginNewTransaction (ScriptUndoableAction::scriptTransactionName);
    EXPECT_TRUE (f.runOnScriptThread ("Engine.performUndoAction(obj, clearing); Engine.undo();").wasOk());
    EXPECT_EQ (ProbeRecord::get().value ("cleared"), juce::var (true));

    // The undone transaction is still there to be redone.
    EXPECT_TRUE (f.undo().canRedo());

    // Outside an undo the history goes.
    EXPECT_TRUE (f.runOnScriptThread ("Engine.clearUndoHistory();").wasOk());
    EXPECT_FALSE (f.undo().canRedo());
}

TEST (EngineUndoThreads, AnActionOfARecompiledScriptIsNotRunAndItsUndoClearsTheHistory)
{
    UndoFixture f;
    EXPECT_EQ (f.evalOnScriptThread ("Engine.performUndoAction(obj, act)"), juce::var (true));
    ASSERT_EQ (UndoFixture::log(), "d1o ");

    f.recompile();

    // The undo manager's own undo, on the message thread.
    EXPECT_TRUE (f.undo().undo());
    EXPECT_FALSE (f.undo().canUndo());
    EXPECT_FALSE (f.undo().canRedo());
    EXPECT_FALSE (pumpUntil ([] { return ProbeRecord::get().count ("log") > 1; }, 200));
}

TEST (EngineUndoThreads, OnAnAudioThreadNothingIsMadeOrRecorded)
{
    UndoFixture f;

    auto* engine = [&]() -> ScriptingApi::Engine*
    {
        for (auto* api : f.module.getEngine()->getRootObject()->getSpecialData().apiObjects)
            if (auto* e = dynamic_cast<ScriptingApi::Engine*> (api))
                return e;

        return nullptr;
    }();

    ASSERT_NE (engine, nullptr);
    const auto obj = f.module.getEngine()->getRootObject()->getProperty ("obj");
    const auto act = f.module.getEngine()->getRootObject()->getProperty ("act");

    ExecutorThread audio;
    juce::var result;
    ASSERT_TRUE (audio.call ([&]
    {
        f.guard.registerAudioThread();
        result = callApiMethod (*engine, "performUndoAction", { obj, act });
        callApiMethod (*engine, "undo");
        f.guard.unregisterAudioThread();
    })) << "the audio thread's call";

    EXPECT_EQ (result, juce::var (false));
    EXPECT_FALSE (f.undo().canUndo());
    EXPECT_FALSE (ProbeRecord::get().has ("log"));
}

TEST (EngineUndoThreads, AnErrorInTheFunctionNeverPassesThroughTheUndoManager)
{
    UndoFixture f;
    ASSERT_TRUE (f.run ("function failing(isUndo) { if (isUndo) Probe.fail(\"undo failed\"); Probe.note(\"done\", isUndo); }").wasOk());

    // An undo that C++ code runs on the sample-loading thread: no script
    // takes the error, the module keeps it, the history goes.
    EXPECT_EQ (f.evalOnScriptThread ("Engine.performUndoAction(obj, failing)"), juce::var (true));
    ASSERT_TRUE (f.undo().canUndo());

    std::atomic<bool> threw { false }, undone { false };
    LoadingThreadJob job ([&]
    {
        try
        {
            undone.store (f.undo().undo());
        }
        catch (...)
        {
            threw.store (true);
        }
    });

    f.mc.getSampleManager().getGlobalSampleThreadPool()->addJob (&job);
    ASSERT_TRUE (pumpUntil ([&] { return job.done.load(); }, 20000)) << "the loading thread's undo";
    ASSERT_TRUE (pumpUntil ([&] { return ! job.isQueued(); }, 20000));

    EXPECT_FALSE (threw.load());
    EXPECT_TRUE (undone.load());
    EXPECT_FALSE (f.undo().canUndo());
    EXPECT_FALSE (f.undo().canRedo());
    EXPECT_TRUE (f.module.getLastUndoActionResult().getErrorMessage().contains ("undo failed"))
        << f.module.getLastUndoActionResult().getErrorMessage();

    // Engine.undo on the script thread (a script transaction, undone at
    // once) stops the script at the call with the function's error.
    f.undo().beginNewTransaction (ScriptUndoableAction::scriptTransactionName);
    EXPECT_EQ (f.evalOnScriptThread ("Engine.performUndoAction(obj, failing)"), juce::var (true));

    const auto r = f.runOnScriptThread ("var after = 0;\nEngine.undo();\nafter = 1;");
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("undo failed")) << r.getErrorMessage();
    EXPECT_TRUE (r.getErrorMessage().contains ("Line 2")) << "located at the call: " << r.getErrorMessage();
    EXPECT_EQ (f.evalOnScriptThread ("after"), juce::var (0));
    EXPECT_FALSE (f.undo().canUndo());
}

} // namespace
} // namespace vantor::test
