// The MIDI automation handler's table replaced from a script 500 times while
// a host thread renders blocks whose controller 74 the mappings take: the
// new table is built aside and swapped in between blocks, so every
// controller lands on the old or the new mapping, whole.

#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "scripting/objects/ScriptedMidiAutomationHandler.h"
#include "tests/scripting/objects/ScriptHandlerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace vantor::test
{
namespace
{

TEST (ScriptedMidiAutomationHandlerThreads, MappingsReplacedWhileTheAudioThreadSendsMappedControllers)
{
    ScriptHandlerInstance f ("var mh = Engine.createMidiAutomationHandler();\n"
                             "var toSine = [{\"Controller\": 74, \"Processor\": \"Sine\", \"Attribute\": \"Gain\", \"MacroIndex\": -1}];\n"
                             "var toSecond = [{\"Controller\": 74, \"Processor\": \"Sine2\", \"Attribute\": \"Gain\", \"MacroIndex\": -1}];\n"
                             "mh.setAutomationDataFromObject(toSine);\n");

    juce::var handle;

    {
        const LockHelpers::ScopedCheckedLock sl (f.processor.get(), LockHelpers::Type::ScriptLock);
        handle = f.script->getEngine()->getRootObject()->getProperty ("mh");
    }

    auto* object = dynamic_cast<ScriptingObjects::ScriptedMidiAutomationHandler*> (handle.getObject());
    ASSERT_NE (object, nullptr);

    const auto toSine = f.global ("toSine");
    const auto toSecond = f.global ("toSecond");

    auto* sine = Processor::findProcessorWithId (f.processor->getRootChain(), "Sine");
    auto* second = f.second;
    const auto gain = sine->getParameterIndexForIdentifier ("Gain");
    ASSERT_GE (gain, 0);

    f.processor->prepareToPlay (44100.0, 512);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, misses { 0 };

    std::thread audio ([&]
    {
        HostBlock block (512, 0.0f);

        for (int i = 0; ! stop.load(); ++i)
        {
            // Values 1 ... 127 in turn: every block's differs from the last.
            const auto value = 1 + i % 127;
            block.midi.clear();
            block.midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, value), 0);
            f.processor->processBlock (block.audio, block.midi);

            const auto expected = (float) value / 127.0f;
            const auto onSine = std::abs (sine->getAttribute (gain) - expected) < 1.0e-5f;
            const auto onSecond = std::abs (second->getAttribute (gain) - expected) < 1.0e-5f;

            if (! onSine && ! onSecond)
                ++misses;

            ++blocks;
        }
    });

    for (int i = 0; i < 500; ++i)
    {
        object->setAutomationDataFromObject (i % 2 == 0 ? toSecond : toSine);

        if (i % 50 == 0)
            pumpFor (1);
    }

    // At least a few blocks ran after the last replacement.
    const auto seen = blocks.load();
    const auto ranOn = pumpUntil ([&] { return blocks.load() >= seen + 3; }, 60000);
    stop.store (true);
    audio.join();

    EXPECT_TRUE (ranOn) << "the audio thread rendered no block after the replacements";
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (misses.load(), 0) << "controllers that reached neither mapping";
    EXPECT_EQ (f.processor->getMidiControlAutomationHandler().getNumMappings(), 1);
    EXPECT_EQ (f.processor->getMidiControlAutomationHandler().getMappingAt (0).processor.get(), sine);
}

} // namespace
} // namespace vantor::test
