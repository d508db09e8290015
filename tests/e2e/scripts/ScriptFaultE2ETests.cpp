// The misbehaving scripts of tests/frontend/presets/ScriptFaultSupport.h in the
// test bundle, rendered by the harness from tools/data/midi/velocities.mid in a
// process of its own (corvane-host render): the process ends well, the
// bundle's console (on standard error) holds the located error and the notes
// after the first one are heard. The harness's address space is limited:
// to 1.5 GB for the cases that exhaust memory (the harness needs less than
// 1 GB itself), to 4 GB for the others; the sanitizer builds reserve address space of their own, so
// there the limit is not set and those cases are left out.
//
// And an onNoteOn that never ends, played in real time (each block on an
// audio thread at its deadline) in both of a host's orders: the preset
// loaded with the instance and then prepared by the render (a host's normal
// order), and an instance prepared by a render before the preset's state is
// restored into it.

#include "frontend/controller/StandardErrorEcho.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/frontend/presets/ScriptFaultSupport.h"
#include "tests/frontend/presets/ScriptTransposeSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/CapturedStandardError.h"
#include "tests/support/ChildRun.h"
#include "tests/support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool memoryBudgets = false;
#else
constexpr bool memoryBudgets = true;
#endif

// The largest magnitude of the file from sample `from` on.
float magnitudeFrom (const juce::File& wav, int from)
{
    juce::WavAudioFormat format;
    auto stream = wav.createInputStream();

    if (stream == nullptr)
        return 0.0f;

    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));

    if (reader == nullptr || reader->lengthInSamples <= from || reader->lengthInSamples > 60 * (juce::int64) rate)
        return 0.0f;

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples - from);
    reader->read (&audio, 0, audio.getNumSamples(), from, true, true);
    return audio.getMagnitude (0, audio.getNumSamples());
}

class TestBundleScriptFaults : public ::testing::TestWithParam<vantor::test::ScriptFaultCase> {};

TEST_P (TestBundleScriptFaults, ThePlugInPlaysOnWithTheErrorOnItsConsole)
{
    const auto& c = GetParam();

    if (c.exhaustsMemory && ! memoryBudgets)
        GTEST_SKIP() << "no address-space limit in a sanitizer build: the case would exhaust the machine's memory";

    const auto home = vantor::test::testHome();
    const auto notes = vantor::test::noteOnsOf (midiFile (vantor::test::velocitiesMidiFile));
    ASSERT_EQ (notes.size(), 4u);

    const auto preset = home.getChildFile ("fault.json");
    const auto json = vantor::test::transposePresetWithScript (dataFile (vantor::test::scriptTransposePresets[0].file),
                                                               vantor::test::scriptOf (c));
    ASSERT_TRUE (preset.replaceWithText (juce::JSON::toString (json)));
    const ScopedTestPreset scoped (preset.getFullPathName());

    const auto wav = home.getChildFile ("fault.wav");
    juce::StringArray command { CORVANE_HOST_PATH, "render", "--plugin", testBundle().getFullPathName(),
                                "--midi", dataFile (vantor::test::velocitiesMidiFile).getFullPathName(),
                                "--out", wav.getFullPathName(), "--rate", "48000", "--block", "512" };

    // ulimit counts in KB. The limit counts address space, and glibc
    // reserves 64 MB of it for each malloc arena it opens for a thread that
    // meets a busy one (more of them the more the machine is loaded): two
    // arenas keep the budget one of memory used.
    juce::String budget;

    if (memoryBudgets)
        budget << "ulimit -v " << (c.exhaustsMemory ? 1572864 : 4194304) << " && export MALLOC_ARENA_MAX=2 &&";

    const auto run = vantor::test::runChild (command, 120000, budget);
    const auto& output = run.output;
    ASSERT_EQ (run.exitCode, 0) << output;
    EXPECT_TRUE (vantor::test::holdsLocatedError (output, c)) << output;
    EXPECT_GT (magnitudeFrom (wav, notes[1].sample), 0.01f) << output;
}

INSTANTIATE_TEST_SUITE_P (ScriptFaults, TestBundleScriptFaults, ::testing::ValuesIn (vantor::test::scriptFaultCases),
                          [] (const auto& param) { return vantor::test::scriptFaultTestName (param.param); });

// At most one held block per note, and the time-out on the console (the
// bundle's console errors go to standard error: CORVANE_CONSOLE_STDERR).
// The budget is the block's (10.7 ms at 512 samples and 48 kHz): a script
// compiled before the host's first prepare got the engine's 5 s instead,
// and held its note's block for all of them. The harness counts the blocks
// whose own call outlasted their samples (a block that only came late
// behind another one, or after the loaded machine kept the thread waiting,
// is not held) and the longest call: no block is held for half of the
// engine's 5 s, a bound that a block's budget misses by a factor of 200
// and the wrong budget cannot keep. Both scripts keep their module in
// the host's state (Engine.addModuleStateToUserPreset), so that restoring
// the endless one's state into a prepared instance of the plain transposer
// compiles the endless script after the prepare, as a host restoring its
// project does.
TEST (TestBundleScriptBudget, AnEndlessNoteCallbackHoldsAtMostOneBlockPerNoteInEitherOrder)
{
    const auto* keepsItsModule = "Engine.addModuleStateToUserPreset(\"Transpose\");";
    const vantor::test::ScriptFaultCase endless { "an endless note callback", keepsItsModule, "while (true) {}", "onNoteOn() - Line ",
                                                  { vantor::test::timedOut } };
    const vantor::test::ScriptFaultCase transposer { "the plain transposer", keepsItsModule,
                                                     "Message.setNoteNumber(Message.getNoteNumber() + 12);", "", {} };
    const auto home = vantor::test::testHome();
    const auto events = midiFile (vantor::test::velocitiesMidiFile);
    const auto numNotes = (int) vantor::test::noteOnsOf (events).size();
    ASSERT_EQ (numNotes, 4);

    const auto writePreset = [&] (const vantor::test::ScriptFaultCase& c, const char* name)
    {
        const auto file = home.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (juce::JSON::toString (
            vantor::test::transposePresetWithScript (dataFile (vantor::test::scriptTransposePresets[0].file), vantor::test::scriptOf (c)))));
        return file;
    };

    const auto endlessPreset = writePreset (endless, "endless.json");
    const auto transposerPreset = writePreset (transposer, "transposer.json");

    vantor::test::ScopedEnvironment environment;
    environment.set (vantor::StandardErrorEcho::variable, "1");

    auto realTime = options (512);
    realTime.nonRealtime = false;

    // The real-time render of an instance: its held blocks and its console.
    // A loaded machine can still keep the audio thread from running inside
    // a block now and then, so a render with more held blocks than notes is
    // tried again, up to three times; a script that held every block it met
    // would fail all three.
    const auto check = [&] (HostedPlugin& plugin, const char* order)
    {
        SCOPED_TRACE (order);
        juce::String held, text;
        auto heldToTheBudget = false;

        for (int attempt = 0; attempt < 3 && ! heldToTheBudget; ++attempt)
        {
            vantor::test::CapturedStandardError console;
            RenderStats stats;
            plugin.render (events, realTime, &stats);
            pumpMessages (300);
            text = console.text();
            held << "attempt " << (attempt + 1) << ": " << stats.heldBlocks << " of " << stats.numBlocks << " blocks held ("
                 << stats.lateBlocks << " late), the longest " << juce::String (stats.longestBlockMs, 1) << " ms\n";

            ASSERT_GE (stats.heldBlocks, 0) << "the render was not paced";
            EXPECT_TRUE (vantor::test::holdsLocatedError (text, endless)) << held << text;
            EXPECT_LT (stats.longestBlockMs, 2500.0) << "a note held its block for the engine's time limit\n" << held;
            heldToTheBudget = stats.heldBlocks <= numNotes;
        }

        EXPECT_TRUE (heldToTheBudget) << held << text;
        std::cout << order << ":\n" << held;
    };

    juce::MemoryBlock endlessState;

    {
        // Loaded with the instance, then prepared by the render.
        const ScopedTestPreset preset (endlessPreset.getFullPathName());
        auto plugin = load (testBundle());
        ASSERT_NE (plugin, nullptr);
        endlessState = plugin->getState();
        check (*plugin, "loaded, then prepared");
    }

    {
        // Prepared by a render of the plain transposer, then the endless
        // script's module restored from the state.
        const ScopedTestPreset preset (transposerPreset.getFullPathName());
        auto plugin = load (testBundle());
        ASSERT_NE (plugin, nullptr);
        plugin->render (events, options (512));
        plugin->setState (endlessState);
        pumpMessages (300);
        check (*plugin, "prepared, then loaded");
    }
}

} // namespace

namespace
{

// The count of held blocks (those whose own call outlasted their samples)
// the harness reports for a paced render; -1 without one.
int heldBlocksIn (const juce::String& output)
{
    const auto line = output.fromFirstOccurrenceOf ("paced to real time: ", false, false).upToFirstOccurrenceOf ("\n", false, false);
    const auto held = line.upToFirstOccurrenceOf (" held past their length", false, false);
    return line.isEmpty() || held == line ? -1 : held.fromLastOccurrenceOf (" ", false, false).getIntValue();
}

// A regular expression that takes seconds over its text ("(a|b){1000}c" over
// 131,072 characters, in onNoteOn) through the bundle in real time: the
// search ends at its share of the block with the located time-out, and no
// more blocks are held past their length than with the same preset without
// the call (it held an audio block for 6 s). The machine's own load can
// keep the audio thread waiting inside a block now and then: the pair is
// rendered up to three times.
TEST (TestBundleRealTimeScripts, ARegexOverALongTextKeepsTheBlockDeadline)
{
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    // A deadline measured on the sanitizer's many times slower code says
    // nothing about the product's blocks (the search's stop and clean-up
    // there take more than a block's share).
    GTEST_SKIP() << "block deadlines are measured in the release build";
#endif

    const auto home = vantor::test::testHome();
    const juce::String onInit = "var text = \"a\";\nfor (var i = 0; i < 17; i++) text += text;\nvar found = false;";
    const vantor::test::ScriptFaultCase regex { "regex", onInit.toRawUTF8(), "found = Engine.matchesRegex(text, \"(a|b){1000}c\");",
                                                "onNoteOn() - Line ", { vantor::test::timedOut } };
    const vantor::test::ScriptFaultCase control { "control", onInit.toRawUTF8(), "found = text.length > 0;", "", {} };

    const auto render = [&] (const vantor::test::ScriptFaultCase& c)
    {
        const auto preset = home.getChildFile (juce::String (c.name) + ".json");
        const auto json = vantor::test::transposePresetWithScript (dataFile (vantor::test::scriptTransposePresets[0].file),
                                                                   vantor::test::scriptOf (c));
        EXPECT_TRUE (preset.replaceWithText (juce::JSON::toString (json)));
        const ScopedTestPreset scoped (preset.getFullPathName());

        juce::StringArray command { CORVANE_HOST_PATH, "render", "--plugin", testBundle().getFullPathName(),
                                    "--midi", dataFile (vantor::test::velocitiesMidiFile).getFullPathName(),
                                    "--out", home.getChildFile (juce::String (c.name) + ".wav").getFullPathName(),
                                    "--rate", "48000", "--block", "512", "--realtime" };
        const auto run = vantor::test::runChild (command, 120000, {});
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return run.output;
    };

    juce::String regexOutput, controlOutput;

    for (int attempt = 0; attempt < 3; ++attempt)
    {
        controlOutput = render (control);
        regexOutput = render (regex);
        ASSERT_GE (heldBlocksIn (controlOutput), 0) << controlOutput;
        ASSERT_GE (heldBlocksIn (regexOutput), 0) << regexOutput;

        if (heldBlocksIn (regexOutput) <= heldBlocksIn (controlOutput))
            break;
    }

    EXPECT_LE (heldBlocksIn (regexOutput), heldBlocksIn (controlOutput)) << regexOutput << "\n" << controlOutput;
    EXPECT_TRUE (vantor::test::holdsLocatedError (regexOutput, regex)) << regexOutput;
}

} // namespace
