// Script callbacks that change the list delivering to them
// (tests/frontend/presets/SelfEditingCallbackSupport.h) through the test
// bundle: each case's preset is rendered by the harness in a process of its
// own (corvane-host render, in real time, so that the asynchronous
// deliveries come well before the last note), within a time limit. The
// process ends well with no script error on its console, and the last note
// sounds an octave up: the case's deliveries ran to their end in the order
// the rule gives. A build with the address sanitizer runs the bundle with
// it.

#include "frontend/controller/StandardErrorEcho.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/frontend/presets/ScriptTransposeSupport.h"
#include "tests/frontend/presets/SelfEditingCallbackSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/TestSupport.h"

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

// The processor "Script" of the MIDI player preset gets the case's script.
bool setScriptOf (juce::var& node, const juce::String& script)
{
    if (auto* properties = node["properties"].getDynamicObject(); properties != nullptr && properties->getProperty ("ID") == "Script")
    {
        properties->setProperty ("Script", script);
        return true;
    }

    if (auto* children = node["children"].getArray())
        for (auto& child : *children)
            if (setScriptOf (child, script))
                return true;

    return false;
}

class TestBundleSelfEditingCallbacks : public ::testing::TestWithParam<vantor::test::SelfEditingCase> {};

TEST_P (TestBundleSelfEditingCallbacks, RendersToItsEndWithTheChangeTakingEffectAfterTheDelivery)
{
    const auto& c = GetParam();
    const auto preset = editedPreset ("test-midi-player.json", "self-editing.json", [&c] (juce::var& json)
                                      { EXPECT_TRUE (setScriptOf (json, vantor::test::selfEditingScript (c))); });
    const ScopedTestPreset scoped (preset.getFullPathName());

    const auto midi = dataFile (vantor::test::velocitiesMidiFile);
    const auto wav = vantor::test::testHome().getChildFile ("self-editing.wav");
    const juce::StringArray command { CORVANE_HOST_PATH, "render", "--plugin", testBundle().getFullPathName(), "--midi",
                                      midi.getFullPathName(), "--out", wav.getFullPathName(), "--rate", "48000", "--block", "512",
                                      "--realtime" };

    // The console's errors on standard error.
    const auto run = vantor::test::runChild (command, 120000, juce::String ("export ") + vantor::StandardErrorEcho::variable + "=1 &&");
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_FALSE (run.output.containsIgnoreCase ("error")) << run.output;

    const auto events = midiFile (vantor::test::velocitiesMidiFile);
    const auto audio = readWav (wav, 10 * (juce::int64) rate);
    ASSERT_GT (audio.getNumSamples(), 0) << run.output;

    const auto notes = analyseNotes (audio, events, rate, 12);
    ASSERT_EQ (notes.size(), 4u);
    const auto& last = notes.back();
    EXPECT_GT (last.levelDecibels, -40.0) << notesToText (notes) << run.output;
    EXPECT_LT (std::abs (last.centsOff()), 30.0) << "the last note is not an octave up: the case's deliveries were not as the rule gives\n"
                                                 << notesToText (notes) << run.output;
}

INSTANTIATE_TEST_SUITE_P (SelfEditingCallbacks, TestBundleSelfEditingCallbacks, ::testing::ValuesIn (vantor::test::selfEditingCases),
                          [] (const auto& param) { return vantor::test::selfEditingTestName (param.param); });

} // namespace
