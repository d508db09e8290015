// A script DSP module library file through the test bundle at 44.1 kHz:
// tools/data/test-script-dsplib.json puts a scripted master effect behind
// the test sine whose onInit loads the library "fixture" (the file built
// from tests/support/dsplibrary, placed into the "dll" folder of the test
// home's application-data folder) and runs its "gain" module at 0.5 on both
// channels. Note 69 then renders 6.02 dB below the same preset without the
// folder, which plays the tone unchanged with the script's error on the
// console; the state chunk carries the effect into a second instance.

#include "tests/e2e/NetworkRenderSupport.h"

#include "frontend/controller/StandardErrorEcho.h"
#include "scripting/dsp/DspFactory.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/CapturedStandardError.h"

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* presetName = "test-script-dsplib.json";

void placeFixture (bool present)
{
    auto folder = vantor::DynamicDspFactory::getLibraryFolder();
    folder.deleteRecursively();

    if (present)
    {
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (juce::File (CORVANE_FIXTURE_DSP_LIBRARY).copyFileTo (folder.getChildFile ("fixture_x64.so")));
    }
}

double rmsOf (const juce::AudioBuffer<float>& b, int channel, int from, int length)
{
    return from + length <= b.getNumSamples() ? (double) b.getRMSLevel (channel, from, length) : 0.0;
}

} // namespace

TEST (ScriptDspLibraryE2E, TheFixturesGainModuleHalvesTheToneAndWithoutItsFolderTheToneStays)
{
    const auto events = a4At44k();
    const auto noteOn = firstEvent (events, true);
    const auto length = (int) (0.25 * networkRate);

    // The bundle's console errors go to standard error (asked for before
    // the first instance).
    vantor::test::ScopedEnvironment environment;
    environment.set (vantor::StandardErrorEcho::variable, "1");

    placeFixture (true);
    const auto with = renderPresetFile (dataFile (presetName), events);

    placeFixture (false);

    juce::AudioBuffer<float> without;
    juce::String console;

    {
        // The console's lines reach standard error on its message-thread
        // update, while the instance lives.
        vantor::test::CapturedStandardError captured;
        const ScopedTestPreset scoped (dataFile (presetName).getFullPathName());
        auto plugin = loadAt44k();
        ASSERT_NE (plugin, nullptr);
        without = renderWith (*plugin, events);
        pumpMessages (500);
        console = captured.text();
    }

    ASSERT_EQ (with.getNumChannels(), 2);
    ASSERT_EQ (with.getNumSamples(), without.getNumSamples());
    ASSERT_GT (rmsOf (without, 0, noteOn, length), 0.05) << "the note sounds";

    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR (juce::Decibels::gainToDecibels (rmsOf (with, c, noteOn, length) / rmsOf (without, c, noteOn, length)), -6.02, 0.05)
            << "channel " << c;

    EXPECT_TRUE (console.contains ("Library is not correctly loaded. Error code: 2")) << console;
}

TEST (ScriptDspLibraryE2E, TheStateChunkCarriesTheEffectIntoASecondInstance)
{
    placeFixture (true);
    const auto events = a4At44k();
    const ScopedTestPreset scoped (dataFile (presetName).getFullPathName());

    auto a = loadAt44k();
    auto b = loadAt44k();
    ASSERT_TRUE (a != nullptr && b != nullptr);

    const auto first = renderWith (*a, events);
    const auto state = a->getState();
    const auto modules = controlDataOf (state).getChildWithName ("Modules");
    EXPECT_TRUE (modules.getChildWithProperty ("ID", "DSP FX").isValid()) << controlDataOf (state).toXmlString();

    b->setState (state);
    const auto second = renderWith (*b, events);
    ASSERT_EQ (second.getNumSamples(), first.getNumSamples());
    ASSERT_GT (first.getMagnitude (0, 0, first.getNumSamples()), 0.1f);

    for (int c = 0; c < first.getNumChannels(); ++c)
        for (int i = 0; i < first.getNumSamples(); ++i)
            ASSERT_NEAR (second.getSample (c, i), first.getSample (c, i), 1.0e-5f) << "channel " << c << ", sample " << i;
}
