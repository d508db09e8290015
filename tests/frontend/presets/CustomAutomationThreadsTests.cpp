// The custom automation list replaced on the message thread while an
// audio-like thread sets slots through host parameters and MIDI and another
// thread sets their cable: no slot is read after its release (the sanitizer
// builds see it), no thread waits for the audio thread's calls, and every
// slot the audio thread let go of is deleted on the message thread.

#include "frontend/controller/CustomAutomationSourceManager.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "frontend/processor/CustomAutomationParameter.h"
#include "tests/frontend/presets/CustomAutomationTestSupport.h"
#include "tests/support/StubAudioProcessor.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace vantor::test
{
namespace
{

const char* const slotList = R"([{"ID": "Level", "min": 0, "max": 10, "stepSize": 1,
                                   "connections": [{"processorId": "Sine", "parameterId": "Gain"}, {"cableId": "C"}]},
                                  {"ID": "Pan", "connections": [{"processorId": "Sine", "parameterId": "Pan"}, {"automationId": "Level"},
                                                                {"cableId": "C"}]}])";

juce::ValueTree assignmentOf (const char* slotId, int controller)
{
    juce::ValueTree a ("Controller");

    for (const auto& p : { std::pair<const char*, juce::var> { "Controller", controller }, { "Processor", "Sine" }, { "MacroIndex", -1 },
                           { "Start", 0.0 }, { "End", 10.0 }, { "Attribute", slotId } })
        a.setProperty (p.first, p.second, nullptr);

    return a;
}

} // namespace

TEST (CustomAutomationThreads, TheListIsReplacedWhileAudioAndCableThreadsSetSlots)
{
    AutomationFixture f;
    auto first = f.makeSlots (slotList);
    ASSERT_TRUE (f.presets().setCustomAutomationList (first));

    // Host parameters hold the first list's slots.
    PooledUIUpdater updater;
    StubAudioProcessor plugin;

    for (auto* s : first)
        plugin.addParameter (new CustomAutomationParameter (s, &updater));

    juce::ValueTree midiState ("MidiAutomation");
    midiState.appendChild (assignmentOf ("Level", 20), nullptr);
    midiState.appendChild (assignmentOf ("Pan", 21), nullptr);
    auto& midi = f.mc.getMidiControlAutomationHandler();
    midi.restoreFromValueTree (midiState);

    auto cable = f.cable ("C");
    CountingCableTarget cableSender;
    cable->registerTarget (&cableSender);

    std::atomic<bool> stop { false };
    std::atomic<int> audioRounds { 0 }, cableRounds { 0 };

    std::thread audio ([&]
    {
        f.mc.getKillStateHandler().registerAudioThread();
        juce::MidiBuffer buffer;
        int i = 0;

        while (! stop.load())
        {
            const auto v = (float) (i % 11) / 10.0f;
            plugin.getParameters()[0]->setValue (v);
            plugin.getParameters()[1]->setValue (1.0f - v);

            buffer.clear();
            buffer.addEvent (juce::MidiMessage::controllerEvent (1, 20, i % 128), 0);
            buffer.addEvent (juce::MidiMessage::controllerEvent (1, 21, (i * 7) % 128), 1);

            // The controllers are applied while the block holds the audio
            // lock (a new list re-resolves the mappings under it); a block
            // that finds it taken renders nothing.
            if (auto& audioLock = f.mc.getAudioLockUnchecked(); audioLock.tryEnter())
            {
                midi.applyToMidiBuffer (buffer);
                audioLock.exit();
            }

            f.presets().callCustomAutomation (i % 2, (float) (i % 10), dispatch::sendNotificationSync);

            ++i;
            audioRounds.fetch_add (1);

            // (On one core the other threads get their turns.)
            std::this_thread::yield();
        }
    });

    std::thread cableThread ([&]
    {
        int i = 0;

        while (! stop.load())
        {
            cable->setValue (&cableSender, (double) (i++ % 100) / 100.0);
            cableRounds.fetch_add (1);
            std::this_thread::yield();
        }
    });

    ASSERT_TRUE (waitFor ([&] { return audioRounds.load() > 0 && cableRounds.load() > 0; })) << "both threads running";

    for (int round = 0; round < 200; ++round)
    {
        const auto roundsBefore = audioRounds.load();
        ASSERT_TRUE (f.presets().setCustomAutomationList (f.makeSlots (slotList)));

        // The slots the audio thread released go at the updater's tick.
        if (round % 8 == 0)
            f.mc.getControlChangeUpdater()->timerCallback();

        // The audio thread goes on meanwhile (every fourth round waits for
        // it, so that the two meet often).
        if (round % 4 == 0)
        {
            ASSERT_TRUE (waitFor ([&] { return audioRounds.load() > roundsBefore; })) << "the audio thread's next round";
        }
    }

    stop.store (true);
    audio.join();
    cableThread.join();
    cable->unregisterTarget (&cableSender);

    // The values stay within their slots' ranges.
    auto current = f.presets().getCustomAutomationList();
    ASSERT_EQ (current.size(), 2);

    for (auto* s : current)
    {
        EXPECT_GE (s->getLastValue(), s->getRange().start);
        EXPECT_LE (s->getLastValue(), s->getRange().end);
    }

    for (auto* s : first)
    {
        EXPECT_TRUE (std::isfinite (s->getLastValue()));
    }

    // Only the slots still held are left: the parameters' two and the
    // current list's two.
    current.clear();
    f.mc.getControlChangeUpdater()->timerCallback();
    EXPECT_EQ (f.mc.getCustomAutomationSourceManager().getNumSources(), 4);

    ASSERT_TRUE (f.presets().setCustomAutomationList ({}));
    EXPECT_EQ (f.mc.getCustomAutomationSourceManager().getNumSources(), 2);
}

} // namespace vantor::test
