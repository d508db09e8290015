// The MIDI learn and macro tables edit ranges on the message thread while an
// audio-like thread applies controller messages and moves a macro slot: each
// edit reaches the audio thread whole (the sanitizer builds see any torn
// range), and every value the audio thread applies lies in the old or the
// new range.

#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/frontend/processor/ScriptedParameterSupport.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/panels/FrontendMacroPanel.h"
#include "ui/floating/midi/MidiLearnPanel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor::test
{
namespace
{

TEST (TablePanelThreads, RangeEditsWhileControllersAndMacrosApply)
{
    RootTestController mc;
    mc.setMacroControlsInFrontEnd (true);
    auto& learned = mc.addSine ("Learned");
    auto& macroTarget = mc.addSine ("MacroTarget");

    // Apart from each other, so that a torn range (the start of one with the
    // end of the other) gives values that lie in neither.
    const juce::NormalisableRange<double> ranges[] = { { 0.1, 0.3 }, { 0.6, 0.9 } };

    auto& handler = mc.getMidiControlAutomationHandler();
    handler.beginLearning (&learned, ModulatorSynth::Gain, { 0.0, 1.0 });
    handler.completeLearning (7);
    handler.setMappingRange (0, ranges[0]);

    auto* slot = mc.getRoot().getMacroControlData (0);
    slot->addParameter (&macroTarget, ModulatorSynth::Gain, "Gain", { 0.0, 1.0 }, false);
    slot->setEntryRange (slot->getParameter (0)->getSerial(), ranges[0].start, ranges[0].end);
    slot->setValue (64.0f);

    FloatingTile learnTile (&mc, nullptr, juce::JSON::parse (R"({"Type": "MidiLearnPanel"})"));
    FloatingTile macroTile (&mc, nullptr, juce::JSON::parse (R"({"Type": "FrontendMacroPanel"})"));
    auto* learnPanel = dynamic_cast<MidiLearnPanel*> (learnTile.getCurrentFloatingPanel());
    auto* macroPanel = dynamic_cast<FrontendMacroPanel*> (macroTile.getCurrentFloatingPanel());
    ASSERT_NE (learnPanel, nullptr);
    ASSERT_NE (macroPanel, nullptr);
    ASSERT_EQ (learnPanel->getNumRows(), 1);
    ASSERT_EQ (macroPanel->getNumRows(), 1);

    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 }, outside { 0 };

    const auto within = [&ranges] (float v)
    {
        for (const auto& r : ranges)
            if (v >= (float) r.start - 1.0e-5f && v <= (float) r.end + 1.0e-5f)
                return true;

        return false;
    };

    std::thread audio ([&]
    {
        mc.getKillStateHandler().registerAudioThread();
        juce::MidiBuffer buffer;

        for (int i = 0; ! stop.load(); ++i)
        {
            buffer.clear();
            buffer.addEvent (juce::MidiMessage::controllerEvent (1, 7, i % 128), 0);

            if (auto& audioLock = mc.getAudioLockUnchecked(); audioLock.tryEnter())
            {
                handler.applyToMidiBuffer (buffer);

                if (! within (learned.getAttribute (ModulatorSynth::Gain)))
                    outside.fetch_add (1);

                audioLock.exit();
            }

            slot->setValue ((float) ((i * 5) % 128));

            if (! within (macroTarget.getAttribute (ModulatorSynth::Gain)))
                outside.fetch_add (1);

            rounds.fetch_add (1);
            std::this_thread::yield();
        }
    });

    // The audio thread is joined before any failure ends the test.
    const auto edits = [&]() -> juce::String
    {
        if (! waitFor ([&] { return rounds.load() > 0; }))
            return "the audio thread's first round did not come";

        for (int edit = 0; edit < 10000; ++edit)
        {
            const auto& r = ranges[(edit + 1) % 2];

            if (! learnPanel->setRowRange (0, r) || ! macroPanel->setRowRange (0, r))
                return "edit " + juce::String (edit) + " was refused";

            if (edit % 500 == 0)
            {
                const auto before = rounds.load();

                if (! waitFor ([&] { return rounds.load() > before; }))
                    return "the audio thread's next round did not come";
            }
        }

        return {};
    }();

    stop.store (true);
    audio.join();

    EXPECT_EQ (edits, juce::String());

    EXPECT_EQ (outside.load(), 0);
    EXPECT_EQ (handler.getMappingAt (0).range.start, ranges[0].start);
    EXPECT_EQ (slot->getParameter (0)->getMacroRange().end, ranges[0].end);
}


// The learn list names a script's parameter after its component while the
// interface script compiles again on another thread, which replaces the
// component list and releases the old components.
TEST (TablePanelThreads, ParameterNamesWhileTheInterfaceScriptRecompiles)
{
    auto processor = createScriptedParameterProcessor();
    auto* front = processor->findInterfaceScriptProcessor();
    ASSERT_NE (front, nullptr);

    const auto index = front->getScriptingContent()->getComponentIndex ("Skewed");
    ASSERT_GE (index, 0);
    ASSERT_EQ (Processor::getAttributeDisplayName (front, index), "Skewed Knob");

    int unexpected = 0;

    for (int round = 0; round < 20; ++round)
    {
        std::atomic<bool> compiled { false }, returned { false };

        // With no audio running the compilation runs at once on the thread
        // that asks for it; this thread asks for the name all the while.
        std::thread compiler ([&]
        {
            front->compileScript ([&compiled] (const JavascriptProcessor::SnippetResult&) { compiled.store (true); });
            returned.store (true);
        });

        const Deadline deadline (10000);

        while (! returned.load() && ! deadline.hasPassed())
        {
            const auto name = Processor::getAttributeDisplayName (front, index);

            // Between the list's clearing and its rebuild the attribute has
            // no component, and the module's own identifier names it.
            if (name != "Skewed Knob" && name != front->getIdentifierForParameterIndex (index).toString())
                ++unexpected;
        }

        compiler.join();
        ASSERT_TRUE (pumpUntil ([&] { return compiled.load(); }, 10000)) << "the compilation of round " << round;
    }

    EXPECT_EQ (unexpected, 0);
    EXPECT_EQ (Processor::getAttributeDisplayName (front, index), "Skewed Knob");
}

} // namespace
} // namespace vantor::test
