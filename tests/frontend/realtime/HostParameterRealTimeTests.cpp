// Real-time cases: host parameters, custom automation and macro slots
// changed on an audio thread. Each renders on a thread that counts its heap
// calls, blocking waits and sleeps (tests/support/counting/RealTimeCounting.h).

#include "tests/support/counting/RealTimeCases.h"

namespace vantor
{
namespace
{

// A published control changed on the audio thread: the pair is stored and
// the parameter marked for the message thread, which tells the host later;
// nothing is allocated or locked on the audio thread.
TEST (RealTimeSafetyThreads, AHostParameterChangeOnTheAudioThreadNeitherAllocatesNorLocks)
{
    auto processor = test::createScriptedParameterProcessor();
    processor->prepareToPlay (44100.0, 512);
    ASSERT_GT (processor->getParameters().size(), 0);

    HostBlock block (512, 0.0f);
    std::atomic<int> heap { 0 }, locks { 0 };

    std::thread host ([&]
    {
        // The first block makes this thread the engine's audio thread.
        processor->processBlock (block.audio, block.midi);

        // (As the control handler passes them: the components' names.)
        const juce::Identifier knobId ("Knob"), unknownId ("Unknown");
        const auto heapBefore = test::getHeapOperationCount();
        const auto locksBefore = blockingLockCalls.load();

        {
            ScopedCounting counting;
            processor->setScriptedPluginParameter (knobId, 0.3f);
            processor->setScriptedPluginParameter (knobId, 0.7f);
            processor->setScriptedPluginParameter (unknownId, 0.7f);
        }

        heap = (int) (test::getHeapOperationCount() - heapBefore);
        locks = blockingLockCalls.load() - locksBefore;
    });

    host.join();

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (heap.load(), 0) << "heap operations on the audio thread";
    EXPECT_EQ (locks.load(), 0) << "blocking lock calls on the audio thread";
}

// The host's automation on its audio thread as JUCE's VST3 wrapper makes it
// (getValue, then setValue when the value differs), while no editor is open
// and the interface's timers rest: the control takes each value there
// without a heap or a blocking lock call, and onControl runs later on the
// script thread once per value, in the host's order. Both on a thread that
// rendered before and on one whose first block these changes come ahead of
// (a VST3 host hands them over before the block that makes its thread an
// audio thread of the engine): the host's call keeps to the audio thread's
// rules there too.
TEST (RealTimeSafetyThreads, TheHostsSetValueOnTheAudioThreadNeitherAllocatesNorLocks)
{
    auto processor = test::createScriptedParameterProcessor();
    processor->prepareToPlay (44100.0, 512);
    auto* knob = processor->getParameters()[0];
    auto* front = processor->findInterfaceScriptProcessor();
    ASSERT_TRUE (knob != nullptr && front != nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return processor->areInterfaceTimersSuspended(); })) << "the suspension without an editor";

    const auto global = [&] (const char* name)
    {
        const LockHelpers::ScopedCheckedLock sl (processor.get(), LockHelpers::Type::ScriptLock);
        return front->getEngine()->getRootObject()->getProperty (name);
    };

    const struct
    {
        const char* name;
        bool renderedBefore;
        float values[3];
        const char* heard;
    } cases[] = { { "changes ahead of the thread's first block", false, { 0.3f, 0.5f, 0.7f }, "Knob=30 Knob=50 Knob=70 " },
                  { "a thread that rendered before", true, { 0.2f, 0.4f, 0.6f }, "Knob=20 Knob=40 Knob=60 " } };

    // First: a thread that ends may hand its id to the next one, which the
    // engine then knows as an audio thread already.

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::pumpFor (100);

        {
            const LockHelpers::ScopedCheckedLock sl (processor.get(), LockHelpers::Type::ScriptLock);
            front->getEngine()->getRootObject()->setProperty ("order", "");
        }

        HostBlock block (512, 0.0f);
        std::atomic<int> heap { 0 }, locks { 0 };
        std::atomic<bool> knownBefore { false };

        std::thread host ([&]
        {
            if (c.renderedBefore)
                processor->processBlock (block.audio, block.midi);

            knownBefore = processor->getKillStateHandler().isAudioThread();

            const auto heapBefore = test::getHeapOperationCount();
            const auto locksBefore = blockingLockCalls.load();

            {
                ScopedCounting counting;

                for (const auto v : c.values)
                    if (knob->getValue() != v)
                        knob->setValue (v);
            }

            heap = (int) (test::getHeapOperationCount() - heapBefore);
            locks = blockingLockCalls.load() - locksBefore;
            processor->processBlock (block.audio, block.midi);
        });

        host.join();
        EXPECT_EQ (knownBefore.load(), c.renderedBefore) << "whether the engine knew the host's thread as an audio thread";
        EXPECT_FLOAT_EQ (knob->getValue(), c.values[2]);

        EXPECT_TRUE (test::pumpUntil ([&] { return global ("order").toString() == c.heard; }))
            << "onControl heard " << global ("order").toString();
        test::pumpFor (100);
        EXPECT_EQ (global ("order").toString(), c.heard);
        EXPECT_EQ (global ("controlThread").toString(), "Scripting Thread");

        if (CORVANE_COUNTING_HOOKS)
        {
            EXPECT_EQ (heap.load(), 0) << "heap operations of the host's setValue on the audio thread";
            EXPECT_EQ (locks.load(), 0) << "blocking lock calls of the host's setValue on the audio thread";
        }
    }

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";
}

// Restores one MIDI assignment of controller 64 with the properties and
// returns a buffer (with room for more) that moves the controller to 127.
static juce::MidiBuffer mapController64 (MainController& mc, std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree assignment ("Controller");
    assignment.setProperty ("Controller", 64, nullptr);

    for (const auto& p : properties)
        assignment.setProperty (p.first, p.second, nullptr);

    juce::ValueTree midiState ("MidiAutomation");
    midiState.appendChild (assignment, nullptr);
    mc.getMidiControlAutomationHandler().restoreFromValueTree (midiState);

    juce::MidiBuffer midi;
    midi.ensureSize (256);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    return midi;
}

// Custom automation slots set on an audio thread, by a host parameter, a
// MIDI controller and a slot call of their own: the module attributes, the
// cable and the meta slot take the values there, the host's report waits
// for the updater, and nothing is allocated or locked on the audio thread.
TEST (RealTimeSafetyThreads, CustomAutomationOnAnAudioThreadNeitherAllocatesNorWaits)
{
    test::AutomationFixture f;
    auto slots = f.makeSlots (R"([{"ID": "Base", "connections": [{"processorId": "Sine", "parameterId": "Pan"}]},
                                  {"ID": "Level", "min": 0, "max": 100, "stepSize": 1,
                                   "connections": [{"processorId": "Sine", "parameterId": "Gain"}, {"cableId": "C"},
                                                   {"automationId": "Base"}]}])");
    ASSERT_TRUE (f.presets().setCustomAutomationList (slots));

    PooledUIUpdater updater;
    test::StubAudioProcessor plugin;
    auto* parameter = new CustomAutomationParameter (slots[1].get(), &updater);
    plugin.addParameter (parameter);

    auto midi = mapController64 (f.mc, { { "Processor", "Sine" }, { "MacroIndex", -1 }, { "Start", 0.0 }, { "End", 100.0 },
                                         { "Interval", 1.0 }, { "Attribute", "Level" } });

    auto cable = f.cable ("C");
    std::atomic<int> heap { 0 }, locks { 0 };
    std::atomic<float> afterHost { 0.0f }, afterMidi { 0.0f };

    std::thread audio ([&]
    {
        f.mc.getKillStateHandler().registerAudioThread();

        const auto heapBefore = test::getHeapOperationCount();
        const auto locksBefore = blockingLockCalls.load();

        {
            ScopedCounting counting;
            parameter->setValue (0.25f);
            afterHost = f.sine->getAttribute (test::AutomatedModule::Gain);
            f.mc.getMidiControlAutomationHandler().applyToMidiBuffer (midi);
            afterMidi = f.sine->getAttribute (test::AutomatedModule::Gain);
            f.presets().callCustomAutomation (1, 40.0f, dispatch::sendNotificationSync);
        }

        heap = (int) (test::getHeapOperationCount() - heapBefore);
        locks = blockingLockCalls.load() - locksBefore;
    });

    audio.join();

    EXPECT_EQ (afterHost.load(), 25.0f);
    EXPECT_EQ (afterMidi.load(), 100.0f);
    EXPECT_EQ (f.sine->getAttribute (test::AutomatedModule::Gain), 40.0f);
    EXPECT_EQ (cable->getValue(), 1.0);
    EXPECT_EQ (f.sine->getAttribute (test::AutomatedModule::Pan), 1.0f);
    EXPECT_TRUE (parameter->hasPendingValue()) << "the slot call's report to the host";

    updater.timerCallback();
    EXPECT_FALSE (parameter->hasPendingValue());
    EXPECT_FLOAT_EQ (parameter->getValue(), 0.4f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (heap.load(), 0) << "heap operations of the slots on the audio thread";
    EXPECT_EQ (locks.load(), 0) << "blocking lock calls of the slots on the audio thread";
}

// A macro slot moved on an audio thread, by a MIDI-learned macro and by a
// call of its own (as a cable's macro target makes it): its read-only and
// writable attribute entries and its custom-automation entry take the
// values there, and nothing is allocated or locked on the audio thread.
TEST (RealTimeSafetyThreads, MacroSlotsOnAnAudioThreadNeitherAllocateNorWait)
{
    test::AutomationFixture f;
    ASSERT_TRUE (f.presets().setCustomAutomationList (f.makeSlots (R"([{"ID": "Base"},
        {"ID": "Level", "min": 0, "max": 100, "connections": [{"processorId": "Sine", "parameterId": "Pan"}]}])")));

    auto& slot = *f.mc.getMacroChain()->getMacroControlData (0);
    slot.addParameter (f.sine, test::AutomatedModule::Gain, "Gain", { 0.0, 1.0 }, true, {}, false, dispatch::dontSendNotification);
    slot.addParameter (f.sine, test::AutomatedModule::Pan, "Pan", { 0.0, 1.0 }, false, {}, false, dispatch::dontSendNotification);
    slot.addParameter (f.sine, 1, "Level", { 0.0, 100.0 }, false, {}, true, dispatch::dontSendNotification);

    auto midi = mapController64 (f.mc, { { "Processor", "Sine" }, { "MacroIndex", 0 }, { "Start", 0.0 }, { "End", 1.0 }, { "Attribute", 0 } });

    std::atomic<int> heap { 0 }, locks { 0 };
    std::atomic<float> gainAfterMidi { -1.0f };

    std::thread audio ([&]
    {
        f.mc.getKillStateHandler().registerAudioThread();

        const auto heapBefore = test::getHeapOperationCount();
        const auto locksBefore = blockingLockCalls.load();

        {
            ScopedCounting counting;
            f.mc.getMidiControlAutomationHandler().applyToMidiBuffer (midi);
            gainAfterMidi = f.sine->getAttribute (test::AutomatedModule::Gain);
            slot.setValue (31.75f);
        }

        heap = (int) (test::getHeapOperationCount() - heapBefore);
        locks = blockingLockCalls.load() - locksBefore;
    });

    audio.join();

    EXPECT_EQ (gainAfterMidi.load(), 1.0f);
    EXPECT_EQ (slot.getCurrentValue(), 31.75f);
    EXPECT_EQ (f.sine->getAttribute (test::AutomatedModule::Gain), 0.25f);
    EXPECT_EQ (f.presets().findCustomAutomation (1)->getLastValue(), 25.0f);
    EXPECT_EQ (f.sine->getAttribute (test::AutomatedModule::Pan), 25.0f) << "the slot's connection after the writable entry";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (heap.load(), 0) << "heap operations of the macro slot on the audio thread";
    EXPECT_EQ (locks.load(), 0) << "blocking lock calls of the macro slot on the audio thread";
}

// The interface script's custom automation (tools/data/test-custom-automation.json:
// the slot "Level" on the test sine's gain, a synchronous script callback
// attached to it): the host automates "Level" before every block while a
// note plays. No heap call and no blocking lock on the audio thread; the
// script callback hears the last value later, on the script thread.
TEST (RealTimeSafetyThreads, ScriptedCustomAutomationFromTheHostStaysOffTheHeap)
{
    auto processor = processorWithDataPreset ("test-custom-automation.json");
    auto* front = processor->findInterfaceScriptProcessor();
    ASSERT_NE (front, nullptr);
    ASSERT_GT (processor->getParameters().size(), 0);
    auto* level = processor->getParameters()[0];
    ASSERT_EQ (level->getName (64), "Level");
    ASSERT_TRUE (test::pumpUntil ([&] { return processor->areInterfaceTimersSuspended(); })) << "the suspension without an editor";

    const auto global = [&] (const char* name)
    {
        const LockHelpers::ScopedCheckedLock sl (processor.get(), LockHelpers::Type::ScriptLock);
        return front->getEngine()->getRootObject()->getProperty (name);
    };

    HostBlock first (512, 0.0f);
    first.midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    HostBlock block (512, 0.0f);
    std::atomic<int> heap { 0 }, locks { 0 };

    std::thread host ([&]
    {
        processor->processBlock (first.audio, first.midi);

        const auto heapBefore = test::getHeapOperationCount();
        const auto locksBefore = blockingLockCalls.load();

        {
            ScopedCounting counting;

            for (int i = 0; i < 16; ++i)
            {
                level->setValue ((float) (i + 1) / 16.0f * 0.5f);
                processor->processBlock (block.audio, block.midi);
            }
        }

        heap = (int) (test::getHeapOperationCount() - heapBefore);
        locks = blockingLockCalls.load() - locksBefore;
    });

    host.join();
    EXPECT_FLOAT_EQ (level->getValue(), 0.5f);

    EXPECT_TRUE (test::pumpUntil ([&] { return std::abs ((double) global ("lastLevel") - 0.5) < 1.0e-6; }))
        << "the attached callback: " << global ("levelCalls").toString() << " calls, the last with " << global ("lastLevel").toString();

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (heap.load(), 0) << "heap operations of the automated blocks";
    EXPECT_EQ (locks.load(), 0) << "blocking lock calls of the automated blocks";
}

} // namespace
} // namespace vantor
