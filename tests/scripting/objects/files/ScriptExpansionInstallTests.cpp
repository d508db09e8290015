// A script installs a library from its sample archive through the
// ExpansionHandler object: the sample folder choices and the link they
// leave, the states its install callback receives and in which order,
// calls that install nothing, the package lookup, an archive without its
// package, a second object's state, and a library installed again over the
// loaded one. The Threads case installs on the sample-loading thread while
// a host renders and the state ticks on the message thread.

#include "core/files/FrontendHandler.h"
#include "tests/frontend/ExpansionInstallSupport.h"
#include "tests/frontend/presets/PresetLoadingSupport.h"
#include "tests/scripting/objects/files/ScriptExpansionTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace vantor::test
{
namespace
{

// The script's handler "h" records every state it receives in "states" and
// every message in "errors".
const char* const recordingScript = R"(
const var h = Engine.createExpansionHandler();
var states = [];
var errors = [];
h.setErrorFunction(function(message, critical) { errors.push(message); });
h.setInstallCallback(function(s)
{
    states.push({ "status": s.Status, "progress": s.Progress, "total": s.TotalProgress,
                  "source": s.SourceFile.toString(0), "target": s.TargetFolder.toString(0),
                  "samples": s.SampleFolder.toString(0),
                  "name": isDefined(s.Expansion) ? s.Expansion.getProperties().Name : "none" });
});
)";

struct InstallFixture : public ExpansionScriptFixture
{
    InstallFixture()
    {
        chosen.createDirectory();
        garbage.replaceWithText ("no archive at all");
        addFile ("Package", package);
        addFile ("Chosen", chosen);
        addFile ("Garbage", garbage);
    }

    std::vector<int> statuses()
    {
        std::vector<int> s;

        const auto states = copyOf ("states");

        if (auto* a = states.getArray())
            for (const auto& state : *a)
                s.push_back ((int) state["status"]);

        return s;
    }

    // Waits for the script's state with status 2 after the first `from`.
    bool waitForFinish (int from = 0)
    {
        return pumpUntil ([&]
        {
            const auto s = statuses();

            for (size_t i = (size_t) from; i < s.size(); ++i)
                if (s[i] == 2)
                    return true;

            return false;
        }, 20000);
    }

    // Checks the order 0, 1 ..., 2 of the states from `from`, the progress
    // values and the files of each; the last state's Expansion name.
    juce::String checkStates (int from, const juce::File& archive, const juce::File& samples)
    {
        const auto states = copyOf ("states");
        auto* a = states.getArray();

        if (a == nullptr || a->size() <= from)
            return "no states";

        juce::String name;

        for (int i = from; i < a->size(); ++i)
        {
            const auto& s = a->getReference (i);
            const int status = s["status"];
            const int expected = i == from ? 0 : (i == a->size() - 1 ? 2 : 1);
            EXPECT_EQ (status, expected) << "state " << i;
            EXPECT_GE ((double) s["progress"], 0.0);
            EXPECT_LE ((double) s["progress"], 1.0);
            EXPECT_GE ((double) s["total"], 0.0);
            EXPECT_LE ((double) s["total"], 1.0);
            EXPECT_EQ (s["source"].toString(), archive.getFullPathName());
            EXPECT_EQ (s["target"].toString(), m.expansions().getChildFile ("Lib").getFullPathName());
            EXPECT_EQ (s["samples"].toString(), samples.getFullPathName());
            name = s["name"].toString();

            if (status != 2)
                EXPECT_EQ (name, "none");
        }

        return name;
    }

    const LibraryArchiveSource archives;
    const juce::File package = archives.write (m.machine.home.getChildFile ("Downloads"));
    const juce::File chosen = m.machine.home.getChildFile ("Chosen Samples");
    const juce::File garbage = m.machine.home.getChildFile ("garbage.vpk1");
};

} // namespace

TEST (ScriptExpansionInstall, InstallsIntoTheChosenSampleFolderAndReportsEveryState)
{
    InstallFixture f;
    ASSERT_TRUE (f.compile (recordingScript));
    const auto root = f.m.expansions().getChildFile ("Lib");
    const auto link = root.getChildFile ("Samples/LinkWindows");

    // Calls that install nothing and call nothing back: no File, metadata
    // that cannot be read, a sample folder that names no folder.
    for (const auto* call : { "h.installExpansionFromPackage(\"Package\", 2)", "h.installExpansionFromPackage(Garbage, 2)",
                              "h.installExpansionFromPackage(Package, 3)", "h.installExpansionFromPackage(Package, \"Chosen\")" })
        EXPECT_FALSE ((bool) f.eval (call)) << call;

    EXPECT_FALSE (root.exists());

    // Not installed: undefined, no message; no File or unreadable metadata:
    // undefined, the latter with the message.
    EXPECT_TRUE ((bool) f.eval ("h.getExpansionForInstallPackage(Package) === undefined"));
    EXPECT_TRUE ((bool) f.eval ("h.getExpansionForInstallPackage(\"Package\") === undefined"));
    EXPECT_EQ (f.sizeOf ("errors"), 0);
    EXPECT_TRUE ((bool) f.eval ("h.getExpansionForInstallPackage(Garbage) === undefined"));
    ASSERT_TRUE (f.waitForEntries ("errors", 1));
    EXPECT_EQ (f.eval ("errors[0]").toString(), "Can't read metadata of package");
    EXPECT_EQ (f.sizeOf ("states"), 0);

    // The product's sample folder: no link.
    ASSERT_TRUE ((bool) f.eval ("h.installExpansionFromPackage(Package, 2)"));
    ASSERT_TRUE (f.waitForFinish());
    EXPECT_EQ (f.checkStates (0, f.package, FrontendHandler::findSampleLocation()), "Lib");
    EXPECT_TRUE (root.getChildFile ("info.vxi").existsAsFile());
    EXPECT_FALSE (link.exists());
    EXPECT_EQ (f.eval ("h.getExpansionForInstallPackage(Package).getProperties().Name").toString(), "Lib");

    // A tick that comes after the end (one already dispatched) sends nothing.
    auto* scriptHandler = dynamic_cast<ScriptingObjects::ScriptExpansionHandler*> (f.eval ("h").getObject());
    ASSERT_NE (scriptHandler, nullptr);
    ASSERT_NE (scriptHandler->getCurrentInstall(), nullptr);
    const int numStates = f.sizeOf ("states");
    scriptHandler->getCurrentInstall()->tick();
    EXPECT_EQ (scriptHandler->getCurrentInstall()->getStatus(), 2);
    EXPECT_EQ (f.sizeOf ("states"), numStates);

    // Another folder: the link names it, the monolith goes there.
    int from = f.sizeOf ("states");
    ASSERT_TRUE ((bool) f.eval ("h.installExpansionFromPackage(Package, Chosen)"));
    ASSERT_TRUE (f.waitForFinish (from));
    EXPECT_EQ (f.checkStates (from, f.package, f.chosen), "Lib");
    EXPECT_EQ (link.loadFileAsString(), f.chosen.getFullPathName());
    EXPECT_TRUE (f.chosen.getChildFile ("Lib.ch1").existsAsFile());

    // The next version over the loaded library: the same expansion,
    // initialised again from the new package, its content decoded anew at
    // its next activation.
    auto* installed = dynamic_cast<FullInstrumentExpansion*> (f.m.handler().getExpansionFromName ("Lib"));
    ASSERT_NE (installed, nullptr);
    const auto next = f.archives.write (f.m.machine.home.getChildFile ("Next"), "{\"VxiName\": \"Lib\"}", true, "2.0.0");
    ASSERT_TRUE (f.run ("const var next = h.getExpansion(\"Lib\");").wasOk());
    from = f.sizeOf ("states");
    ASSERT_TRUE (f.m.handler().installFromArchive (next, f.chosen));
    ASSERT_TRUE (f.waitForFinish (from));
    EXPECT_EQ (f.checkStates (from, next, f.chosen), "Lib");
    EXPECT_EQ (f.m.handler().getExpansionFromName ("Lib"), installed);
    EXPECT_FALSE (installed->isContentLoaded());
    EXPECT_EQ (f.eval ("next.getProperties().Version").toString(), "2.0.0");

    // An archive without its package over the installed library: the
    // message, and the install still ends.
    const auto headless = f.archives.write (f.m.machine.home.getChildFile ("Headless"), "{\"VxiName\": \"Lib\"}", false);
    from = f.sizeOf ("states");
    ASSERT_TRUE (f.m.handler().installFromArchive (headless, f.chosen));
    ASSERT_TRUE (f.waitForFinish (from));
    f.checkStates (from, headless, f.chosen);
    EXPECT_TRUE ((bool) f.eval ("errors.indexOf(\"Can't override expansion metadata file\") != -1"));
}

// A second object installs: the first object's state hears it as well; the
// second object's callback, set only after its call, hears nothing.
TEST (ScriptExpansionInstall, AnEarlierStateHearsEveryInstallAndALateCallbackNothing)
{
    InstallFixture f;
    ASSERT_TRUE (f.compile (juce::String (recordingScript) + R"(
const var late = Engine.createExpansionHandler();
var lateStates = [];
)"));

    ASSERT_TRUE ((bool) f.eval ("h.installExpansionFromPackage(Package, Chosen)"));
    ASSERT_TRUE (f.waitForFinish());
    const int from = f.sizeOf ("states");

    ASSERT_TRUE ((bool) f.eval ("late.installExpansionFromPackage(Package, 2)"));
    ASSERT_TRUE (f.run ("late.setInstallCallback(function(s) { lateStates.push(s.Status); });").wasOk());
    ASSERT_TRUE (f.waitForFinish (from));
    EXPECT_EQ (f.checkStates (from, f.package, FrontendHandler::findSampleLocation()), "Lib");

    // Every state of that install was queued before the callback was set;
    // a message posted now arrives after all of them.
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { delivered->store (true); });
    ASSERT_TRUE (pumpUntil ([&] { return delivered->load(); }, 20000));
    EXPECT_EQ (f.sizeOf ("lateStates"), 0);
}

//==============================================================================
// While a host renders, the job runs on the sample-loading thread; it is
// held after its first status text until the state has ticked on the
// message thread, so the callback hears 0, then 1, then 2 (and no 1 after
// it) on the script thread.
TEST (ScriptExpansionInstallThreads, TheStateTicksWhileTheLoadingThreadInstalls)
{
    InstallFixture f;
    ASSERT_TRUE (f.compile (recordingScript));

    struct Holder : public ExpansionHandler::Listener
    {
        Holder (ScriptingObjects::ScriptExpansionHandler& h, MainController::KillStateHandler& g) : handler (h), guard (g) {}

        // The job's first status text on the loading thread.
        void logMessage (const juce::String&, bool) override
        {
            if (guard.getCurrentThreadKind() != MainController::KillStateHandler::ThreadKind::SampleLoading || held.exchange (true))
                return;

            const auto deadline = juce::Time::getMillisecondCounter() + 10000;

            while (juce::Time::getMillisecondCounter() < deadline)
            {
                auto* state = handler.getCurrentInstall();

                if (state != nullptr && state->getStatus() == 1)
                {
                    ticked.store (true);
                    return;
                }

                juce::Thread::sleep (5);
            }
        }

        ScriptingObjects::ScriptExpansionHandler& handler;
        MainController::KillStateHandler& guard;
        std::atomic<bool> held { false }, ticked { false };
    };

    auto* scriptHandler = dynamic_cast<ScriptingObjects::ScriptExpansionHandler*> (f.eval ("h").getObject());

    ASSERT_NE (scriptHandler, nullptr);
    Holder holder (*scriptHandler, f.m.processor->getKillStateHandler());
    f.m.handler().addListener (&holder);

    f.m.processor->prepareToPlay (48000.0, 512);
    ProcessorHost host (*f.m.processor);
    host.start();
    ASSERT_TRUE (host.waitUntilRunning());

    ASSERT_TRUE ((bool) f.eval ("h.installExpansionFromPackage(Package, Chosen)"));
    ASSERT_TRUE (f.waitForFinish());
    f.m.handler().removeListener (&holder);

    EXPECT_TRUE (holder.held.load());
    EXPECT_TRUE (holder.ticked.load());
    EXPECT_EQ (f.checkStates (0, f.package, f.chosen), "Lib");

    const auto s = f.statuses();
    EXPECT_GE (std::count (s.begin(), s.end(), 1), 1);
    EXPECT_EQ (s.back(), 2);
    host.stop();
}

// The script thread is busy for the whole install (a job that waits): the
// states pile up, the start and the end from the loading thread, the ticks
// from the message thread. Once the thread is free they arrive in the order
// they happened, the last one last (the pool's queues keep no order between
// threads: "done" came before "installing").
TEST (ScriptExpansionInstallThreads, StatesThatWaitForABusyScriptThreadArriveInTheOrderTheyHappened)
{
    InstallFixture f;
    ASSERT_TRUE (f.compile (recordingScript));

    auto* scriptHandler = dynamic_cast<ScriptingObjects::ScriptExpansionHandler*> (f.eval ("h").getObject());
    ASSERT_NE (scriptHandler, nullptr);

    f.m.processor->prepareToPlay (48000.0, 512);
    ProcessorHost host (*f.m.processor);
    host.start();
    ASSERT_TRUE (host.waitUntilRunning());

    // A first install makes the state that follows the handler's installs.
    ASSERT_TRUE ((bool) f.eval ("h.installExpansionFromPackage(Package, Chosen)"));
    ASSERT_TRUE (f.waitForFinish());
    pumpFor (100);
    const int from = f.sizeOf ("states");

    juce::WaitableEvent entered, release;
    auto& pool = f.m.processor->getJavascriptThreadPool();
    ASSERT_TRUE (pool.addJob (JavascriptThreadPool::Task::HighPriorityCallback, &f.module, [&] (JavascriptProcessor&)
    {
        entered.signal();
        release.wait (30000);
        return juce::Result::ok();
    }));
    ASSERT_TRUE (entered.wait (20000)) << "the script thread never took the waiting job";

    // The install runs while the script thread waits; the message thread
    // ticks the state meanwhile (at least one tick: the loading thread's
    // install takes longer than the tick interval here).
    struct Slow : public ExpansionHandler::Listener
    {
        explicit Slow (MainController::KillStateHandler& g) : guard (g) {}

        void logMessage (const juce::String&, bool) override
        {
            if (guard.getCurrentThreadKind() == MainController::KillStateHandler::ThreadKind::SampleLoading && ! slowed.exchange (true))
                juce::Thread::sleep (3 * ScriptingObjects::ScriptExpansionHandler::InstallState::tickIntervalMs);
        }

        MainController::KillStateHandler& guard;
        std::atomic<bool> slowed { false };
    } slow (f.m.processor->getKillStateHandler());

    f.m.handler().addListener (&slow);
    ASSERT_TRUE (f.m.handler().installFromArchive (f.package, f.chosen));

    const auto ended = pumpUntil ([&]
    {
        auto* state = scriptHandler->getCurrentInstall();
        return slow.slowed.load() && state != nullptr && state->getStatus() == 2;
    }, 20000);

    // (The script's states are read under the script lock, which the
    // waiting job holds: only after it was let go.)
    f.m.handler().removeListener (&slow);
    release.signal();
    ASSERT_TRUE (ended) << "the install never ended";
    ASSERT_TRUE (f.waitForFinish (from)) << "the states never reached the script";
    pumpFor (100);

    EXPECT_EQ (f.checkStates (from, f.package, f.chosen), "Lib");
    const auto s = f.statuses();
    EXPECT_GE (std::count (s.begin() + from, s.end(), 1), 1) << "no tick between the start and the end";
    EXPECT_EQ (s.back(), 2);
    host.stop();
}

} // namespace vantor::test
