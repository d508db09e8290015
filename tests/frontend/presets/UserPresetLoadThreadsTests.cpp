// A user preset loaded while the host plays: the tree is accepted on the
// message thread, restored on the sample-loading thread once the voices are
// killed, and the listeners hear of it afterwards on the message thread.

#include "frontend/processor/FrontendProcessor.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/presets/UserPresetHandler.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/presets/UserPresetFiles.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/frontend/presets/PresetLoadingSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace vantor
{
namespace
{

// One object sits at both ends of a load: restoreFromValueTree notes the thread, the kill state
// and the notifications so far, presetLoaded notes its own thread and counts. These results are
// atomics, as the callbacks run on different threads while the test body polls.
struct LoadThreadProbe : public UserPresetStateManager,
                         public MainController::UserPresetHandler::Listener
{
    explicit LoadThreadProbe (MainController& controller) : mc (controller) {}

    juce::ValueTree exportAsValueTree() const override { return juce::ValueTree ("Probe").setProperty ("Stored", true, nullptr); }

    void restoreFromValueTree (const juce::ValueTree&) override
    {
        restoreThread.store (juce::Thread::getCurrentThreadId());
        suspendedDuringRestore.store (mc.getKillStateHandler().getState() == MainController::KillStateHandler::KillState::Suspended);
        // A 0 here means the restore came before any notification. The initial -1 stays when no
        // restore ran, so the test's check for 0 fails in that case too.
        heardBeforeRestore.store (numLoaded.load());
        ++restores;
        // The count rises before this sleep, so a restore is counted when it starts, not when it
        // ends.
        juce::Thread::sleep (restoreDelayMs);
    }

    void resetState() override {}
    juce::Identifier getStateId() const override { return "Probe"; }

    void presetLoaded (const juce::File&) override
    {
        // Stored before numLoaded rises: a test that sees the new count can rely on the flag being
        // set.
        loadedOnMessageThread.store (juce::MessageManager::getInstance()->isThisTheMessageThread());
        ++numLoaded;
    }

    void presetListChanged() override {}

    MainController& mc;
    std::atomic<juce::Thread::ThreadID> restoreThread { nullptr };
    std::atomic<bool> suspendedDuringRestore { false };
    std::atomic<int> heardBeforeRestore { -1 };
    std::atomic<int> numLoaded { 0 };
    std::atomic<int> restores { 0 };
    // A plain int read on the loading thread, so it has to be set before the first load is asked
    // for.
    int restoreDelayMs = 0;
    std::atomic<bool> loadedOnMessageThread { false };
};

} // namespace

TEST (UserPresetLoadThreads, APresetIsRestoredOnTheLoadingThreadWhileTheHostPlays)
{
    test::FreshMachine machine;

    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-interface-knob.json");
    ASSERT_TRUE (JsonTree::readFile (file, "Processor", preset).wasOk());
    auto p = test::createProcessorWithPreset ([&] (juce::ValueTree& tree) { tree = preset; });
    p->prepareToPlay (44100.0, 512);

    auto& presets = p->getUserPresetHandler();
    LoadThreadProbe probe (*p);
    // The probe joins before the preset is saved, so that its "Probe" child is in the file.
    // Without that child a load would call resetState, which records nothing.
    presets.addStateManager (&probe);
    presets.addListener (&probe);

    auto* front = p->findInterfaceScriptProcessor();
    ASSERT_NE (front, nullptr);
    auto& knob = *front->getScriptingContent()->getComponentWithName ("K");

    knob.setValue (0.25);
    const auto target = presets.getUserPresetFolder().getChildFile ("Playing.preset");
    ASSERT_TRUE (UserPresetFiles::saveUserPreset (p->getRootChain(), target, false));
    // Moves the knob away from the saved 0.25, so that finding 0.25 again can only come from the
    // load.
    knob.setValue (0.75);

    test::ProcessorHost host (*p);
    host.start();
    ASSERT_TRUE (host.waitUntilRunning());

    presets.loadPresetFile (target);
    // presetLoaded arrives through the message loop, so this thread has to pump it while it waits;
    // a plain sleep would never see the count change.
    ASSERT_TRUE (test::pumpUntil ([&] { return probe.numLoaded.load() == 1; }, 20000)) << "the load's notification";

    const auto restoredOn = probe.restoreThread.load();
    EXPECT_NE (restoredOn, nullptr);
    EXPECT_NE (restoredOn, juce::MessageManager::getInstance()->getCurrentMessageThread());
    // With the message thread and the host's audio thread both ruled out, the restore ran on a
    // third thread.
    EXPECT_NE (restoredOn, host.getThreadId());
    EXPECT_TRUE (probe.suspendedDuringRestore.load()) << "the audio thread renders silence while the states are restored";
    EXPECT_EQ (probe.heardBeforeRestore.load(), 0);
    EXPECT_TRUE (probe.loadedOnMessageThread.load());
    EXPECT_FLOAT_EQ ((float) knob.getValueAsDouble(), 0.25f);
    EXPECT_TRUE (host.waitUntilPlayingAgain());

    host.stop();
    // The probe is a local that dies before the processor, so both registrations end here.
    presets.removeListener (&probe);
    presets.removeStateManager (&probe);
}

// Presets asked for faster than the loading thread applies them: the
// message thread hands over the next tree while the last one is being read.
TEST (UserPresetLoadThreads, LoadsInQuickSuccessionEndAtTheLastPreset)
{
    test::FreshMachine machine;

    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-interface-knob.json");
    ASSERT_TRUE (JsonTree::readFile (file, "Processor", preset).wasOk());
    auto p = test::createProcessorWithPreset ([&] (juce::ValueTree& tree) { tree = preset; });
    p->prepareToPlay (44100.0, 512);

    auto& presets = p->getUserPresetHandler();
    LoadThreadProbe probe (*p);
    probe.restoreDelayMs = 5;
    presets.addStateManager (&probe);
    presets.addListener (&probe);

    auto* front = p->findInterfaceScriptProcessor();
    ASSERT_NE (front, nullptr);
    auto& knob = *front->getScriptingContent()->getComponentWithName ("K");

    const auto folder = presets.getUserPresetFolder();
    juce::Array<juce::File> files;

    for (int i = 0; i < 4; ++i)
    {
        // The files hold 0.1, 0.2, 0.3 and 0.4 in order, so the knob's value tells which preset
        // was applied last.
        knob.setValue (0.1 * (i + 1));
        files.add (folder.getChildFile ("Quick" + juce::String (i) + ".preset"));
        ASSERT_TRUE (UserPresetFiles::saveUserPreset (p->getRootChain(), files.getLast(), false));
    }

    test::ProcessorHost host (*p);
    host.start();
    ASSERT_TRUE (host.waitUntilRunning());

    int numLoads = 0;

    for (int round = 0; round < 6; ++round)
    {
        // Every other round backwards, so that each ends at another preset.
        const bool forwards = round % 2 == 0;

        // Pauses of a few milliseconds let the loading thread start on one
        // preset while the next is handed over.
        for (int i = 0; i < files.size(); ++i)
        {
            // With four files a backwards round loads indices 3, 2, 1, 0 and ends at "Quick0".
            presets.loadPresetFile (files[forwards ? i : files.size() - 1 - i]);
            // The pause grows from 0 to 10 ms over the rounds, against a restore of at least 5 ms:
            // early rounds pile loads up, late ones leave time between them.
            juce::Thread::sleep (2 * round);
        }

        numLoads += files.size();
        // Both counts are totals over the rounds (4, 8, up to 24). A load that was merged with
        // another or dropped would leave them short and time out.
        ASSERT_TRUE (test::pumpUntil ([&] { return probe.restores.load() == numLoads && probe.numLoaded.load() == numLoads; }, 20000))
            << "every load of round " << round << " restored and heard of";

        EXPECT_FLOAT_EQ ((float) knob.getValueAsDouble(), forwards ? 0.4f : 0.1f) << round;
        EXPECT_EQ (presets.getCurrentlyLoadedFile(), forwards ? files.getLast() : files.getFirst());
    }

    host.stop();
    presets.removeListener (&probe);
    presets.removeStateManager (&probe);
}

} // namespace vantor
