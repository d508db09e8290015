// Custom automation slots declared by the interface script, through the test
// bundle: tools/data/test-custom-automation.json holds the engine's sine "Sine"
// (gain 1) and an interface script that switches to a persistent custom data
// model ({"level": slot value}) and declares the slot "Level" (0 ... 1, on
// the sine's "Gain"; a synchronous script callback attached) and the slot "Hidden" that allows no host automation.
// The host sees "Level" as its first parameter and no "Hidden"; setting it
// to 0.25 plays note 69 12.04 dB (within 0.1 dB) below the preset's level;
// the state chunk carries "CustomJSON" with that level, and a second
// instance restored from it plays at the same level. 500 instances of the
// preset come and go (every close read freed memory: the slots' release
// asked the thread guard after it had gone); the address sanitizer's build
// of the bundle checks each close.

#include "tests/e2e/HostStateSupport.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantor::test::bundle;

namespace
{

TEST (CustomAutomationBundle, TheScriptsSlotIsAHostParameterThatTravelsInTheChunk)
{
    const ScopedTestPreset preset (dataFile ("test-custom-automation.json").getFullPathName());

    // The host tool: "Level" first, no "Hidden", settled at the value set.
    {
        juce::StringArray command { CORVANE_HOST_PATH, "parameters", "--plugin", testBundle().getFullPathName(), "--set", "Level=0.25" };
        const auto run = vantor::test::runChild (command);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        // The parameter lines (a plug-in built with the sanitizers prints
        // JUCE's banner on the same output before them).
        juce::StringArray listed;

        for (const auto& line : juce::StringArray::fromLines (run.output))
            if (line.isNotEmpty() && juce::CharacterFunctions::isDigit (line[0]))
                listed.add (line);

        EXPECT_TRUE (listed[0].startsWith ("0: \"Level\" 0.25")) << run.output;
        EXPECT_FALSE (run.output.contains ("Hidden")) << run.output;
    }

    std::array<float, 2> atPreset {};

    {
        auto plugin = load (testBundle());
        ASSERT_NE (plugin, nullptr);
        atPreset = steadyLevels (renderNote (*plugin));
    }

    ASSERT_GT (atPreset[0], 0.1f);

    auto plugin = load (testBundle());
    ASSERT_NE (plugin, nullptr);

    juce::String error;
    ASSERT_TRUE (plugin->applySettings ({ { "Level", 0.25f } }, error)) << error;

    const auto quarter = steadyLevels (renderNote (*plugin));
    const auto expected = 20.0 * std::log10 (0.25);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (20.0 * std::log10 (quarter[(size_t) ch] / atPreset[(size_t) ch]), expected, 0.1) << ch;

    // The persistent custom state: the save callback's object in the chunk.
    const auto state = plugin->getState();
    const auto chunk = vantor::test::controlDataOf (state);
    ASSERT_TRUE (chunk.isValid());
    const auto custom = chunk.getChildWithName ("CustomJSON");
    ASSERT_TRUE (custom.isValid()) << chunk.toXmlString();
    EXPECT_NEAR ((double) custom["level"], 0.25, 1.0e-6);

    auto second = load (testBundle());
    ASSERT_NE (second, nullptr);
    second->setState (state);

    // A restored state ends every note in the engine's next block.
    auto settle = options (512);
    settle.tailSeconds = 0.0;
    settle.minimumSamples = 512;
    second->render ({}, settle);

    const auto restored = steadyLevels (renderNote (*second));

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (20.0 * std::log10 (restored[(size_t) ch] / atPreset[(size_t) ch]), expected, 0.1) << ch;
}

TEST (CustomAutomationBundle, FiveHundredInstancesWithTheSlotsComeAndGo)
{
    const ScopedTestPreset preset (dataFile ("test-custom-automation.json").getFullPathName());
    const juce::StringArray command { CORVANE_HOST_PATH, "cycles", "--plugin", testBundle().getFullPathName(), "--count", "500" };
    const auto run = vantor::test::runChild (command, 600000);
    ASSERT_EQ (run.exitCode, 0) << run.output;
}

} // namespace
