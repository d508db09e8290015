// Script background tasks through the test bundle. tools/data/
// test-background-task.json is tools/data/test-interface-sine.json (a front
// interface whose knob "K", stored at 1.0, is connected to the test sine's
// "Gain") with an onInit that starts a task: its function works for 200 ms
// and sets the property "gain" to 0.5; the finish callback sets K from it
// and calls changed(). tools/data/test-background-process.json does the same
// with the line that `sh -c "printf 0.25"` prints. Rendered in real time,
// note 69 at 1.0 s plays at -6.02 and -12.04 dB against the sine preset
// with K at 1.0 (within 0.1 dB). An instance whose task loops on shouldAbort
// (with a time-out of 5 s) goes at once when it is deleted: the abort reaches
// the loop, the deletion does not wait out the time-out.

#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace vantor::test::bundle;

namespace
{

juce::MidiMessageSequence noteAtOneSecond()
{
    juce::MidiMessageSequence note;
    note.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), rate);
    note.addEvent (juce::MidiMessage::noteOff (1, 69), 2.0 * rate);
    note.updateMatchedPairs();
    return note;
}

// The first channel's level of the note's steady part (1.25 ... 1.75 s).
double steadyLevel (const juce::AudioBuffer<float>& b)
{
    const auto from = (int) (1.25 * rate);
    const auto length = (int) (0.5 * rate);

    if (b.getNumSamples() < from + length)
        return 0.0;

    return b.getRMSLevel (0, from, length);
}

TEST (BackgroundTaskBundle, ATasksFinishCallbackSetsTheKnobFromWhatItsRunLeft)
{
    const auto reference = steadyLevel (renderPreset (dataFile ("test-interface-sine.json"), noteAtOneSecond()));
    ASSERT_GT (reference, 0.05);

    struct Case
    {
        const char* preset;
        double decibels;
    };

    const Case cases[] = { { "test-background-task.json", -6.02 }, { "test-background-process.json", -12.04 } };

    for (const auto& c : cases)
    {
        const auto level = steadyLevel (renderPreset (dataFile (c.preset), noteAtOneSecond(), 0, 512, false));
        ASSERT_GT (level, 0.0) << c.preset;
        EXPECT_NEAR (20.0 * std::log10 (level / reference), c.decibels, 0.1) << c.preset;
    }
}

TEST (BackgroundTaskBundle, AnInstanceWhoseTaskLoopsOnShouldAbortGoesWithoutWaitingOutTheTimeOut)
{
    const auto looping = editedPreset ("test-background-task.json", "background-loop.json", [] (juce::var& preset)
    {
        auto* script = rootChildren (preset)[0]["children"][1]["children"][0]["properties"].getDynamicObject();
        auto text = script->getProperty ("Script").toString();
        const auto from = text.indexOf ("task.callOnBackgroundThread");
        const auto to = text.indexOf ("function onNoteOn");
        ASSERT_GT (from, 0);
        ASSERT_GT (to, from);
        text = text.substring (0, from)
               + "task.setTimeOut(5000);\n"
                 "task.callOnBackgroundThread(function(t)\n{\n\twhile (!t.shouldAbort())\n\t{\n\t}\n});\n"
               + text.substring (to);
        script->setProperty ("Script", text);
    });

    const ScopedTestPreset preset (looping.getFullPathName());
    auto plugin = load (testBundle());
    ASSERT_NE (plugin, nullptr);

    // The task starts from onInit; it loops meanwhile.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    const auto start = std::chrono::steady_clock::now();
    plugin.reset();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();

    // Far below the task's 5 s time-out (a stop that waited it out, or a
    // killed thread's left locks, would show here).
    EXPECT_LT (took, 3000);
}

} // namespace
