// A host deletes the plug-in while a panel's paint routine runs on the
// script thread (tools/data/limits/test-limits-paint-loop.json, its loop
// made endless): the routine ends at its next step and the script thread
// stops before the modules and their engines go (the routine went on in a
// freed engine). Twenty rounds, so that the sanitizer builds meet the
// deletion at different points of the routine.
//
// Without the stop each deletion waits for the routine's own time limit
// (5 s from its start, an endless loop never ends earlier): twenty of them
// take at least 99 s. With it they end at once; half of that sum is a bound
// that a loaded one-core sanitizer run keeps by far.
//
// The same while the interface's panel also runs a script timer and a
// download is half way: the content lets go of the script's objects once
// (when the engine goes), and neither the timer nor the transfer reaches
// the deleted instance afterwards.

#include "scripting/content/components/displays/ScriptPanel.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"
#include "tools/embedded_project/JsonTree.h"
#include "ui/infrastructure/messaging/SafeChangeBroadcaster.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace vantor::test
{

TEST (PluginDeletionThreads, DeletingThePlugInWhileAPaintRoutineRunsEndsTheRoutineFirst)
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/limits/test-limits-paint-loop.json");
    const auto read = JsonTree::readFile (file, "Processor", preset);
    ASSERT_TRUE (read.wasOk()) << read.getErrorMessage();

    // The paint routine's loop, made endless.
    int numLoops = 0;
    std::function<void (juce::ValueTree)> endless = [&] (juce::ValueTree t)
    {
        if (const auto script = t["Script"].toString(); script.contains ("i < 300000000"))
        {
            t.setProperty ("Script", script.replace ("i < 300000000", "i < 1e300"), nullptr);
            ++numLoops;
        }

        for (auto child : t)
            endless (child);
    };
    endless (preset);
    ASSERT_EQ (numLoops, 1) << "the paint routine's loop in the preset";

    constexpr int numRounds = 20;
    constexpr double paintTimeLimitMs = 5000.0; // a paint routine's own limit
    double deletingMs = 0.0;

    for (int round = 0; round < numRounds; ++round)
    {
        auto p = createProcessorWithPreset ([&] (juce::ValueTree& tree) { tree = preset.createCopy(); });
        ASSERT_NE (p, nullptr);

        // A block on a host audio thread: from now on the engine runs and
        // the message thread hands paints to the script thread.
        p->prepareToPlay (44100.0, 512);
        HostBlock block (512, 0.0f);
        std::thread audio ([&] { p->processBlock (block.audio, block.midi); });
        audio.join();

        auto* front = p->findInterfaceScriptProcessor();
        ASSERT_NE (front, nullptr);
        auto* panel = dynamic_cast<ScriptingApi::Content::ScriptPanel*> (front->getScriptingContent()->getComponentWithName ("P"));
        ASSERT_NE (panel, nullptr);

        auto& pool = p->getJavascriptThreadPool();
        panel->repaintOrDefer();
        ASSERT_TRUE (pumpUntil ([&] { return pool.isBusy() && pool.getRunningTaskType() == JavascriptThreadPool::Task::LowPriorityCallback; },
                                10000))
            << "the paint routine running on the script thread, round " << round;

        // Deleted at different points of the routine.
        juce::Thread::sleep (round % 5);

        // As a host deletes it: on its own thread, holding the message
        // manager's lock (which has the script lock refused).
        const auto started = juce::Time::getMillisecondCounterHiRes();
        std::atomic<bool> deleted { false };
        std::thread host ([&]
        {
            const juce::MessageManagerLock lock;
            p.reset();
            deleted = true;
        });

        const auto done = pumpUntil ([&] { return deleted.load(); }, 30000);
        host.join();
        ASSERT_TRUE (done) << "the deletion, which waits for the endless paint routine to end, round " << round;
        deletingMs += juce::Time::getMillisecondCounterHiRes() - started;
        ASSERT_LT (deletingMs, 0.5 * numRounds * paintTimeLimitMs)
            << "the deletions waited for the paint routine's time limit instead of stopping it, round " << round;
    }
}

TEST (PluginDeletionThreads, DeletingThePlugInWhileATimerAPaintAndADownloadRunEndsThemAll)
{
    LoopbackHttpServer http;
    ASSERT_TRUE (http.isListening());

    // A body in small pieces with pauses: the transfer lasts some minutes.
    auto route = LoopbackHttpServer::bytes (LoopbackHttpServer::makeBytes (8 * 1024 * 1024, 3));
    route.pieceSize = 1024;
    route.pauseMsBetweenPieces = 20;
    http.setRoute ("slow.bin", route);

    struct Folder
    {
        Folder() = default;
        ~Folder() { file.deleteRecursively(); }
        const juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("corvane-deletion", "");
    } folder;

    const auto target = folder.file.getChildFile ("slow.bin");

    const juce::String script = juce::String (
        "Content.makeFrontInterface(600, 400);\n"
        "const var P = Content.addPanel(\"P\", 0, 0);\n"
        "P.set(\"width\", 600);\n"
        "P.set(\"height\", 400);\n"
        "P.setTimerCallback(function() { this.setValue(this.getValue() + 1); this.repaint(); });\n"
        "P.startTimer(5);\n"
        "P.setPaintRoutine(function(g) { g.fillAll(0xff336699); var x = 0; for (var i = 0; i < 1e300; i++) x += i; });\n"
        "Server.setBaseURL(\"BASE\");\n"
        "const var d = Server.downloadFile(\"slow.bin\", {}, FileSystem.fromAbsolutePath(\"TARGET\"), function() {});\n"
        "function onNoteOn() {}\nfunction onNoteOff() {}\nfunction onController() {}\nfunction onTimer() {}\n"
        "function onControl(number, value) {}\n")
        .replace ("BASE", http.getBaseUrl()).replace ("TARGET", target.getFullPathName());

    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/limits/test-limits-paint-loop.json");
    const auto read = JsonTree::readFile (file, "Processor", preset);
    ASSERT_TRUE (read.wasOk()) << read.getErrorMessage();

    int numScripts = 0;
    std::function<void (juce::ValueTree)> replaceScript = [&] (juce::ValueTree t)
    {
        if (t["Script"].toString().contains ("setPaintRoutine"))
        {
            t.setProperty ("Script", script, nullptr);
            ++numScripts;
        }

        for (auto child : t)
            replaceScript (child);
    };
    replaceScript (preset);
    ASSERT_EQ (numScripts, 1) << "the interface script in the preset";

    constexpr int numRounds = 5;

    for (int round = 0; round < numRounds; ++round)
    {
        // Each round's download starts in an empty folder.
        folder.file.deleteRecursively();
        ASSERT_TRUE (folder.file.createDirectory());

        const auto requestsBefore = http.getNumRequests();
        auto p = createProcessorWithPreset ([&] (juce::ValueTree& tree) { tree = preset.createCopy(); });
        ASSERT_NE (p, nullptr);

        p->prepareToPlay (44100.0, 512);
        HostBlock block (512, 0.0f);
        std::thread audio ([&] { p->processBlock (block.audio, block.midi); });
        audio.join();

        auto* front = p->findInterfaceScriptProcessor();
        ASSERT_NE (front, nullptr);
        auto* panel = dynamic_cast<ScriptingApi::Content::ScriptPanel*> (front->getScriptingContent()->getComponentWithName ("P"));
        ASSERT_NE (panel, nullptr);

        // The panel goes with the instance: nothing of the script (its
        // routines name the panel) keeps it alive.
        const juce::WeakReference<SafeChangeBroadcaster> panelLeft (panel);

        // The timer's first tick (its callback asks for the paint, which
        // then holds the script thread), the endless paint, the transfer.
        ASSERT_TRUE (pumpUntil ([&] { return (double) panel->getValue() > 0.0; }, 10000))
            << "the panel's timer ticking, round " << round;

        auto& pool = p->getJavascriptThreadPool();
        panel->repaintOrDefer();
        ASSERT_TRUE (pumpUntil ([&] { return pool.isBusy() && pool.getRunningTaskType() == JavascriptThreadPool::Task::LowPriorityCallback; },
                                10000))
            << "the paint routine running on the script thread, round " << round;
        ASSERT_TRUE (pumpUntil ([&] { return http.getNumRequests() > requestsBefore; }, 10000))
            << "the download's request reaching the server, round " << round;
        ASSERT_TRUE (pumpUntil ([&] { return folder.file.getNumberOfChildFiles (juce::File::findFiles) > 0; }, 10000))
            << "the download writing its first bytes, round " << round;

        juce::Thread::sleep (round % 3);

        std::atomic<bool> deleted { false };
        std::thread host ([&]
        {
            const juce::MessageManagerLock lock;
            p.reset();
            deleted = true;
        });

        const auto done = pumpUntil ([&] { return deleted.load(); }, 30000);
        host.join();
        ASSERT_TRUE (done) << "the deletion with a timer, a paint and a download running, round " << round;

        // What the message thread still had queued for the instance finds
        // nothing of it (a timer tick or a transfer's report into freed
        // objects would end the test here).
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        EXPECT_TRUE (pumpUntil ([&] { return panelLeft == nullptr; }, 10000))
            << "the panel deleted with the instance, round " << round;
    }
}

} // namespace vantor::test
