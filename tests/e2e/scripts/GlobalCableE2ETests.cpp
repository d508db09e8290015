// A global cable through the test bundle: tools/data/test-global-cable.json
// holds the test sine "Sine" (gain 1; macro slot 0 stored at 127 with the
// sine's "Gain" as its entry) and an interface script that connects the
// cable "level" to the sine's "Gain" (range 0 ... 1) and a knob "K", a
// plug-in parameter, with "processorId" "GlobalCable" and "parameterId"
// "level"; knob and cable start at 1. The host setting K to 0.25 sends 0.25
// down the cable, which plays note 69 12.04 dB (within 0.1 dB) below the
// sine at gain 1; the same preset with the cable on macro slot 0 in place of
// the attribute plays at the same level.

#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantor::test::bundle;

namespace
{

// The level K = 0.25 plays at, relative to the preset's own level.
void expectQuarterLevel (const juce::File& presetFile)
{
    const ScopedTestPreset preset (presetFile.getFullPathName());

    LevelChange change;
    ASSERT_TRUE (measureLevelChange ({ { "K", 0.25f } }, change));
    ASSERT_GT (change.before[0], 0.1f);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (change.decibels (ch), 20.0 * std::log10 (0.25), 0.1) << ch;
}

TEST (GlobalCableBundle, AKnobOnACableDrivesTheAttributeAndTheMacroSlot)
{
    const auto file = dataFile ("test-global-cable.json");

    // The host tool: K settles at the value set.
    {
        const ScopedTestPreset preset (file.getFullPathName());
        juce::StringArray command { CORVANE_HOST_PATH, "parameters", "--plugin", testBundle().getFullPathName(), "--set", "K=0.25" };
        const auto run = vantor::test::runChild (command);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("\"K\" 0.25")) << run.output;
    }

    {
        SCOPED_TRACE ("the attribute target");
        expectQuarterLevel (file);
    }

    // The same preset with the cable on macro slot 0, whose entry drives
    // the sine's "Gain".
    const auto macroFile = vantor::test::testHome().getChildFile ("test-global-cable-macro.json");
    const auto text = file.loadFileAsString();
    const auto connection = juce::String (R"(level.connectToModuleParameter(\"Sine\", \"Gain\", { \"MinValue\": 0, \"MaxValue\": 1 });)");
    ASSERT_TRUE (text.contains (connection));
    ASSERT_TRUE (macroFile.replaceWithText (text.replace (connection, "level.connectToMacroControl(0, true, false);")));

    {
        SCOPED_TRACE ("the macro target");
        expectQuarterLevel (macroFile);
    }
}

} // namespace
