// A script reference to a modulator, through the test bundle:
// tools/data/test-script-modulator.json holds the test sine with its pitch
// chain on and a constant modulator "Pitch Up" in it at intensity 0, and a
// script processor whose onInit sets that modulator's intensity to 7
// semitones through Synth.getModulator ("Pitch Up").setIntensity (7). Note
// 69 then sounds a fifth higher, at 659.26 Hz. corvane-host's state command
// saves and restores the instance, and the restored one plays the same
// pitch.

#include "tests/e2e/NetworkRenderSupport.h"

#include "tests/support/ChildRun.h"

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* presetName = "test-script-modulator.json";

// The frequency of the "heard ... Hz" part of the note line of --notes, or
// -1 when the output has none.
double heardFrequency (const juce::String& output)
{
    const auto line = output.fromFirstOccurrenceOf ("note A4 (69)", false, false).upToFirstOccurrenceOf ("\n", false, false);

    if (! line.contains ("heard "))
        return -1.0;

    return line.fromFirstOccurrenceOf ("heard ", false, false).upToFirstOccurrenceOf (" Hz", false, false).getDoubleValue();
}

juce::StringArray renderNote (const juce::String& out, const juce::StringArray& extra = {})
{
    juce::StringArray command { CORVANE_HOST_PATH, "render", "--plugin", testBundle().getFullPathName(), "--events",
                                "0:on:1:69:100,22050:off:1:69", "--out", out, "--notes", "--transpose", "7" };
    command.addArray (extra);
    return command;
}

} // namespace

TEST (ScriptModulatorE2E, TheScriptsIntensityRaisesTheNoteByAFifthAlsoAfterAStateRoundTrip)
{
    const ScopedTestPreset scoped (dataFile (presetName).getFullPathName());
    const auto home = vantor::test::testHome();

    const auto first = vantor::test::runChild (renderNote (home.getChildFile ("fifth.wav").getFullPathName()), 120000);
    ASSERT_EQ (first.exitCode, 0) << first.output;
    EXPECT_NEAR (heardFrequency (first.output), 659.3, 0.5) << first.output;

    const auto saved = home.getChildFile ("modulator.state");
    const auto again = home.getChildFile ("modulator-again.state");
    ASSERT_EQ (saveAndRestoreWithHostTool (saved, again), juce::String());

    const auto restored = vantor::test::runChild (renderNote (home.getChildFile ("fifth-again.wav").getFullPathName(),
                                                              { "--state-in", again.getFullPathName() }),
                                                  120000);
    ASSERT_EQ (restored.exitCode, 0) << restored.output;
    EXPECT_NEAR (heardFrequency (restored.output), 659.3, 0.5) << restored.output;
}
