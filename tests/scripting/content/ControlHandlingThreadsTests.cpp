// Control changes from an audio thread, the message thread and the script
// thread at once, while the script compiles again and again: nothing races
// (the thread sanitizer runs this suite), and every change is delivered to
// onControl or superseded by a later one: once everything is quiet, a last
// change of every component from each kind of thread reaches onControl with
// its value.

#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/processors/ScriptThreadPoolSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor::test
{
namespace
{

constexpr int numComponents = 50;

const char* const interfaceScript = "var seen = {};\nvar count = 0;\n"
                                    "for (var i = 0; i < 50; i++)\n"
                                    "    TestContent.addKnob(\"K\" + i, i, 0);\n";

const char* const recordingOnControl = "seen[number.getId()] = value;\ncount = count + 1;";

} // namespace

TEST (ControlHandlingThreads, ChangesFromEveryThreadWhileTheScriptRecompilesAreDeliveredOrSuperseded)
{
    // Stops the engine and the pool before the module goes, also when an
    // assertion ends the test early.
    struct Engine
    {
        Engine() { guard.setRootVoices (&voices); }

        ~Engine()
        {
            host.stopContinuous();
            pool.stopThreadAndDiscardTasks();
            guard.setRootVoices (nullptr);
        }

        TestMainController mc;
        MainController::KillStateHandler& guard { mc.getKillStateHandler() };
        Pool& pool { mc.getJavascriptThreadPool() };
        FadingVoices voices { 2 };
        HostAudioThread host { guard, &voices };
    };

    struct ModuleWithEngine
    {
        Engine engine;
        ContentTestModule module { &engine.mc };

        ~ModuleWithEngine() { engine.pool.stopThreadAndDiscardTasks(); }
    } setup;

    auto& guard = setup.engine.guard;
    auto& pool = setup.engine.pool;
    auto& host = setup.engine.host;
    auto& module = setup.module;
    module.doc ("onInit").setTextNow (interfaceScript);
    module.doc ("onControl").setTextNow (onControlWith (recordingOnControl));
    ASSERT_TRUE (compileAndWait (module).r.wasOk());
    ASSERT_EQ (module.content().getNumComponents(), numComponents);

    host.runBlocks (1);
    host.startContinuous();

    std::atomic<bool> stop { false };
    std::atomic<int> compilations { 0 }, audioWrites { 0 }, scriptWrites { 0 };

    // A thread registered as audio: host automation.
    std::thread audio ([&]
    {
        guard.registerAudioThread();
        juce::Random r (1);

        while (! stop.load())
        {
            module.setAttribute (r.nextInt (numComponents), r.nextFloat(), dispatch::dontSendNotification);
            audioWrites.fetch_add (1);

            // About one block's automation per millisecond or two.
            if (audioWrites.load() % 4 == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // Batches of changes made on the script thread (a script's own changes).
    std::thread scripter ([&]
    {
        juce::Random r (2);

        while (! stop.load())
        {
            const auto seed = r.nextInt();

            pool.addJob (Pool::Task::HighPriorityCallback, &module, [&, seed] (JavascriptProcessor&)
            {
                juce::Random inner (seed);

                for (int i = 0; i < 10; ++i)
                    module.writeControlValue (inner.nextInt (numComponents), inner.nextFloat());

                scriptWrites.fetch_add (10);
                return juce::Result::ok();
            });

            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    });

    // Recompilations, each queued for the script thread once the one before
    // has finished (a compilation discards the callbacks waiting then, so
    // some script batches get through between them).
    std::thread compiler ([&]
    {
        while (! stop.load())
        {
            const auto before = compilations.load();
            module.compileScript ([&] (const JavascriptProcessor::SnippetResult&) { compilations.fetch_add (1); });
            waitUntil ([&] { return stop.load() || compilations.load() > before; }, 20000);
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    });

    // The message thread: the interface, a change every few milliseconds.
    juce::Random r (3);
    // At least 1.5 s and four compilations (a slow build compiles slowly),
    // at most 30 s.
    const auto start = juce::Time::getMillisecondCounter();
    auto elapsed = [start] { return juce::Time::getMillisecondCounter() - start; };

    while ((elapsed() < 1500 || compilations.load() < 4) && elapsed() < 30000)
    {
        module.writeControlValue (r.nextInt (numComponents), r.nextFloat());
        pumpFor (4);
    }

    stop.store (true);
    audio.join();
    scripter.join();
    compiler.join();

    // Let what is queued run out: compilations, tasks, changes waiting in
    // the components' slots.
    auto allPending = [&]
    {
        for (int i = 0; i < numComponents; ++i)
            if (module.content().getComponent (i)->isPending())
                return true;

        return false;
    };

    ASSERT_TRUE (pumpUntil ([&] { return ! pool.isBusy() && pool.getNumPendingTasks (Pool::Task::Compilation) == 0
                                         && pool.getNumPendingTasks (Pool::Task::HighPriorityCallback) == 0 && ! allPending(); },
                            20000))
        << "busy " << pool.isBusy() << ", compilations " << pool.getNumPendingTasks (Pool::Task::Compilation)
        << ", callbacks " << pool.getNumPendingTasks (Pool::Task::HighPriorityCallback) << ", pending slots " << allPending();
    pumpFor (200);

    EXPECT_GE (compilations.load(), 4);
    EXPECT_GT (audioWrites.load(), 50);
    EXPECT_GT (scriptWrites.load(), 0);
    EXPECT_TRUE (module.wasLastCompileOK());
    EXPECT_EQ (module.content().getNumComponents(), numComponents);

    // The last change of every component, a third of them from each kind of
    // thread, with values no earlier change had.
    auto finalValue = [] (int i) { return 2.0f + (float) i; };

    ExecutorThread lastAudio;
    lastAudio.call ([&]
    {
        guard.registerAudioThread();

        for (int i = 0; i < numComponents; i += 3)
            module.setAttribute (i, finalValue (i), dispatch::dontSendNotification);
    });

    for (int i = 1; i < numComponents; i += 3)
        module.writeControlValue (i, finalValue (i));

    std::atomic<bool> scriptDone { false };
    pool.addJob (Pool::Task::HighPriorityCallback, &module, [&] (JavascriptProcessor&)
    {
        for (int i = 2; i < numComponents; i += 3)
            module.writeControlValue (i, finalValue (i));

        scriptDone.store (true);
        return juce::Result::ok();
    });

    auto delivered = [&] (int i)
    {
        const auto seen = module.global ("seen");
        const auto* value = seen.getDynamicObject() != nullptr ? seen.getDynamicObject()->getProperties().getVarPointer ("K" + juce::String (i))
                                                               : nullptr;
        return value != nullptr && (float) (double) *value == finalValue (i);
    };

    auto allDelivered = [&]
    {
        for (int i = 0; i < numComponents; ++i)
            if (! delivered (i))
                return false;

        return true;
    };

    EXPECT_TRUE (pumpUntil ([&] { return scriptDone.load() && allDelivered(); }, 20000));

    for (int i = 0; i < numComponents; ++i)
    {
        EXPECT_TRUE (delivered (i)) << "K" << i;
        EXPECT_FLOAT_EQ (module.getAttribute (i), finalValue (i)) << "K" << i;
    }
}

// A thread that holds a lock which comes after the script lock (here the
// sample lock) is refused the script lock: a control change made there
// sets the value but runs no script code (it would run beside a
// compilation that replaces the engine) and leaves the refusal as the
// control error. Without that lock the same thread runs both callbacks.
TEST (ControlHandlingThreads, AChangeOnAThreadThatIsRefusedTheScriptLockRunsNoScriptCode)
{
    ScriptTestController mc;
    mc.getKillStateHandler();
    ContentTestModule module (&mc);
    module.doc ("onInit").setTextNow ("var calls = 0;\nvar cbCalls = 0;\n"
                                      "const var a = TestContent.addKnob(\"A\", 0, 0);\n"
                                      "const var b = TestContent.addKnob(\"B\", 0, 0);\n"
                                      "inline function cb(c, v) { cbCalls = cbCalls + 1; }\n"
                                      "b.setControlCallback(cb);");
    module.doc ("onControl").setTextNow (onControlWith ("calls = calls + 1;"));
    ASSERT_TRUE (compileAndWait (module).r.wasOk());
    pumpFor (50);

    const auto calls = (int) module.global ("calls");
    const auto cbCalls = (int) module.global ("cbCalls");

    auto changeBoth = [&] (float value, bool holdSampleLock)
    {
        juce::StringArray errors;

        std::thread t ([&]
        {
            std::optional<LockHelpers::ScopedCheckedLock> sample;

            if (holdSampleLock)
                sample.emplace (&mc, LockHelpers::Type::SampleLock);

            for (int i = 0; i < 2; ++i)
            {
                module.writeControlValue (i, value);
                errors.add (module.getLastControlError());
            }
        });

        t.join();
        return errors;
    };

    for (const auto& e : changeBoth (0.5f, true))
        EXPECT_EQ (e, juce::String ("The script lock could not be taken"));

    EXPECT_EQ ((int) module.global ("calls"), calls);
    EXPECT_EQ ((int) module.global ("cbCalls"), cbCalls);
    EXPECT_FLOAT_EQ (module.getAttribute (0), 0.5f);
    EXPECT_FLOAT_EQ (module.getAttribute (1), 0.5f);

    for (const auto& e : changeBoth (0.25f, false))
        EXPECT_TRUE (e.isEmpty()) << e;

    EXPECT_EQ ((int) module.global ("calls"), calls + 1);
    EXPECT_EQ ((int) module.global ("cbCalls"), cbCalls + 1);
}

} // namespace vantor::test
