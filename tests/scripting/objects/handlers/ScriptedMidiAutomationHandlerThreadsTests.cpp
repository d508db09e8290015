// The MIDI automation handler's table replaced from a script 500 times while
// a host thread renders blocks whose controller 74 the mappings take: the
// new table is built aside and swapped in under the audio lock, so every
// controller lands on the old or the new mapping, whole (a block that finds
// the lock taken renders nothing). And a change message delivered while a
// compilation holds the script lock and adds a listener.

#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "scripting/objects/handlers/ScriptedMidiAutomationHandler.h"
#include "tests/scripting/objects/handlers/ScriptHandlerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace vantor::test
{
namespace
{

TEST (ScriptedMidiAutomationHandlerThreads, MappingsReplacedWhileTheAudioThreadSendsMappedControllers)
{
    ScriptHandlerInstance f ("var mh = Engine.createMidiAutomationHandler();\n"
                             "var toSine = [{\"Controller\": 74, \"Processor\": \"Sine\", \"Attribute\": \"Gain\", \"MacroIndex\": -1, \"Start\": 0, \"End\": 1}];\n"
                             "var toSecond = [{\"Controller\": 74, \"Processor\": \"Sine2\", \"Attribute\": \"Gain\", \"MacroIndex\": -1, \"Start\": 0, \"End\": 1}];\n"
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
    pumpFor (200);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, landed { 0 }, landedOnSine { 0 }, torn { 0 };
    juce::String firstTorn;

    std::thread audio ([&]
    {
        HostBlock block (512, 0.0f);

        for (int i = 0; ! stop.load(); ++i)
        {
            // Values 1 ... 127 in turn: every block's differs from the last.
            const auto value = 1 + i % 127;
            const auto expected = (float) value / 127.0f;
            const auto sineBefore = sine->getAttribute (gain);
            const auto secondBefore = second->getAttribute (gain);

            block.midi.clear();
            block.midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, value), 0);
            f.processor->processBlock (block.audio, block.midi);

            const auto sineAfter = sine->getAttribute (gain);
            const auto secondAfter = second->getAttribute (gain);
            const auto onSine = std::abs (sineAfter - expected) < 1.0e-5f;
            const auto onSecond = std::abs (secondAfter - expected) < 1.0e-5f;

            // A block that met the audio lock taken (a swap) renders nothing
            // and leaves both as they were; any other outcome is one mapping
            // followed whole.
            const auto skipped = sineAfter == sineBefore && secondAfter == secondBefore;

            if (onSine || onSecond)
            {
                ++landed;
                landedOnSine += onSine ? 1 : 0;
            }
            else if (! skipped && torn++ == 0)
            {
                firstTorn = juce::String (value) + ": " + juce::String (sineAfter) + " / " + juce::String (secondAfter);
            }

            ++blocks;
        }
    });

    for (int i = 0; i < 500; ++i)
    {
        object->setAutomationDataFromObject (i % 2 == 0 ? toSecond : toSine);

        if (i % 50 == 0)
            pumpFor (1);
    }

    // The last table maps the sine: blocks after it land there.
    const auto onSineBefore = landedOnSine.load();
    const auto ranOn = pumpUntil ([&] { return landedOnSine.load() >= onSineBefore + 3; }, 60000);
    stop.store (true);
    audio.join();

    EXPECT_TRUE (ranOn) << "no controller reached the last mapping; blocks " << blocks.load() << ", landed " << landed.load();
    EXPECT_EQ (torn.load(), 0) << "controllers that reached neither mapping, the first " << firstTorn;
    EXPECT_EQ (f.processor->getMidiControlAutomationHandler().getNumMappings(), 1);
    EXPECT_EQ (f.processor->getMidiControlAutomationHandler().getMappingAt (0).processor.get(), sine);
}

} // namespace
} // namespace vantor::test

namespace vantor::test
{
namespace
{

struct SilentChangeListener : public SafeChangeListener
{
    void changeListenerCallback (SafeChangeBroadcaster*) override {}
};

// The handler's synchronous change message holds its listener lock while a
// compilation on another thread holds the script lock and adds a listener
// (making a MIDI automation handler): the update callback's call is posted
// out of the delivery, so the delivery never waits for the script lock.
TEST (ScriptedMidiAutomationHandlerThreads, AChangeMessageNeverWaitsForTheScriptLockOfACompilationThatAddsAListener)
{
    ScriptHandlerInstance f ("var updates = 0;\n"
                             "var mh = Engine.createMidiAutomationHandler();\n"
                             "mh.setUpdateCallback(function(data) { updates += 1; });\n");
    ASSERT_TRUE (f.waitFor ([&] { return (int) f.global ("updates") == 1; })) << "the call at once";

    auto& handler = f.processor->getMidiControlAutomationHandler();
    SilentChangeListener listener;

    EXPECT_TRUE (addsAListenerWhileADeliveryRuns (f, [&] { handler.addChangeListener (&listener); },
                                                  [&] { handler.sendSynchronousChangeMessage(); }))
        << "the delivery waited for the script lock while holding the listener lock";
    EXPECT_TRUE (f.waitFor ([&] { return (int) f.global ("updates") >= 2; })) << "the posted update";

    handler.removeChangeListener (&listener);
}

} // namespace
} // namespace vantor::test

namespace vantor::test
{
namespace
{

// The popup setters build lists: a note callback's call on the rendering
// thread ends as a script error located in onNoteOn, and the handler's
// popup numbers and names stay as they were.
TEST (ScriptedMidiAutomationHandlerThreads, ThePopupSettersAreRefusedOnTheAudioThread)
{
    struct Case
    {
        const char* method;
        const char* call;
    };

    const Case cases[] = {
        { "setControllerNumbersInPopup", "mh.setControllerNumbersInPopup(numbers);" },
        { "setControllerNumberNames", "mh.setControllerNumberNames(\"Knob\", names);" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.method);
        ScriptHandlerInstance f ("var mh = Engine.createMidiAutomationHandler();\n"
                                 "const var numbers = [1, 7];\n"
                                 "const var names = [\"A\", \"B\"];\n"
                                 "reg reached = 0;\n",
                                 "function onNoteOn()\n{\n\t" + juce::String (c.call) + "\n\treached = 1;\n}\n");

        f.processor->prepareToPlay (44100.0, 512);
        pumpFor (100);

        std::atomic<bool> rendered { false };
        std::thread audio ([&]
        {
            HostBlock block (512, 0.0f);
            block.noteOn (0, 60);
            f.processor->processBlock (block.audio, block.midi);
            rendered.store (true);
        });

        EXPECT_TRUE (pumpUntil ([&] { return rendered.load(); }, 20000)) << "the block with the note";
        audio.join();

        const auto error = f.script->getLastResult().getErrorMessage();
        EXPECT_TRUE (error.contains (juce::String (c.method) + " can't be called on the audio thread")) << error;
        EXPECT_TRUE (error.contains ("onNoteOn() - Line 3")) << error;
        EXPECT_EQ ((int) f.global ("reached"), 0);

        auto& h = f.processor->getMidiControlAutomationHandler();
        EXPECT_FALSE (h.hasControllerFilter());
        EXPECT_EQ (h.getControllerNamePrefix(), "MIDI CC");
        EXPECT_EQ (h.getControllerName (0), "CC#0");
    }
}

} // namespace
} // namespace vantor::test
