// The macro slots through the test bundle: tools/data/test-macro-slots.json
// holds the test sine "Sine" (gain 1) whose "Gain" is the entry of macro
// slot 0 (macro range 0 ... 1, read-only, the slot stored at 127), and an
// interface knob "M" (0 ... 127) that drives slot 0 and is a plug-in
// parameter. The host setting M to 0.5 sets the slot to 63.5, which plays
// note 69 at 63.5 / 127 of the level the preset plays at (-6.02 dB, within
// 0.1 dB); the state chunk (the interface offers no front-end macros) holds
// no "macro_controls", and a second instance restored from it plays at the
// same level.

#include "tests/e2e/HostStateSupport.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantor::test::bundle;

namespace
{

TEST (MacroSlotsBundle, AHostParameterDrivesTheMacroSlotAndItsEntry)
{
    const ScopedTestPreset preset (dataFile ("test-macro-slots.json").getFullPathName());

    // The harness: the knob settles at the value the host set.
    {
        juce::StringArray command { CORVANE_HOST_PATH, "parameters", "--plugin", testBundle().getFullPathName(), "--set", "M=0.5" };
        const auto run = vantor::test::runChild (command);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("\"M\" 0.5")) << run.output;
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
    ASSERT_TRUE (plugin->applySettings ({ { "M", 0.5f } }, error)) << error;

    const auto halfway = steadyLevels (renderNote (*plugin));
    const auto expected = 20.0 * std::log10 (63.5 / 127.0);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (20.0 * std::log10 (halfway[(size_t) ch] / atPreset[(size_t) ch]), expected, 0.1) << ch;

    // Without front-end macros the chunk carries no slots; the knob's value
    // brings the slot back in a second instance.
    const auto state = plugin->getState();
    const auto chunk = vantor::test::controlDataOf (state);
    ASSERT_TRUE (chunk.isValid());
    EXPECT_FALSE (chunk.getChildWithName ("macro_controls").isValid());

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

} // namespace
