// The misbehaving scripts of tests/frontend/presets/ScriptFaultSupport.h loaded with
// the transposing preset into the processor built as the plug-in builds it,
// and played from tools/data/midi/velocities.mid through
// FrontendProcessor::processBlock: the process lives, the console holds the
// located error, every block ends within 100 ms at the 10.7 ms budget of a
// block of 512 samples at 48 kHz (a correctness bound, measured here; the
// speed is bench/scripting/ScriptFaultBench.cpp's), the notes after the first one
// still sound, and the script compiled again lets go of what the case made
// (values nested 300,000 deep, memory it exhausted) and plays. Each case runs in a child process (a death test of the
// "threadsafe" style: the test binary runs again for that one test) whose
// address space may grow by 1 GB only; the sanitizer builds reserve
// address space of their own, so there the budget is not set and the cases
// that exhaust memory are skipped.
//
// And a load made before the host's first block, still running while the
// host's first blocks come: they are silent until it ends, and then the
// script's notes play (transposed). And the host's own order: a preset
// loaded before the first prepare keeps the block budget once prepared. And
// the errors of direct callbacks that are the script's own (they stop no
// callback): each reaches the console once, located, and its repeats as a
// count.

#include "tests/frontend/presets/PresetLoadingSupport.h"
#include "tests/frontend/presets/ScriptFaultSupport.h"
#include "tests/frontend/presets/ScriptTransposeSupport.h"

#include "frontend/controller/CodeHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/ScriptErrorReporter.h"
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/support/ThreadTestHelpers.h"
#include "tools/host/PluginHost.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace vantor
{
namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool memoryBudgets = false;
#else
constexpr bool memoryBudgets = true;
#endif

juce::File dataFolder()
{
    return juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data");
}

juce::ValueTree presetWithScript (const juce::String& script)
{
    const auto json = test::transposePresetWithScript (dataFolder().getChildFile (test::scriptTransposePresets[0].file), script);
    juce::ValueTree preset;
    const auto result = JsonTree::parse (juce::JSON::toString (json), "the fault preset", preset);
    jassert (result.wasOk());
    juce::ignoreUnused (result);
    return preset;
}

size_t currentAddressSpace()
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind ("VmSize:", 0) == 0)
            return (size_t) std::stoull (line.substr (7)) * 1024;

    return 0;
}

void limitAddressSpaceGrowth (size_t bytes)
{
    rlimit limit {};
    limit.rlim_cur = currentAddressSpace() + bytes;
    limit.rlim_max = RLIM_INFINITY;
    setrlimit (RLIMIT_AS, &limit);
}

JavascriptMidiProcessor* findScript (FrontendProcessor& p)
{
    auto* root = p.getRootChain();

    if (root->getNumChildSynths() != 1)
        return nullptr;

    auto* chain = root->getChildSynth (0)->getMidiProcessorChain()->getHandler();
    return chain->getNumProcessors() == 1 ? dynamic_cast<JavascriptMidiProcessor*> (chain->getProcessor (0)) : nullptr;
}

// Plays the MIDI file through the processor on a thread of its own (the
// host's audio thread) in blocks of the size and at the rate it was prepared
// for; what went wrong, one line each.
void playFile (FrontendProcessor& processor, test::ExecutorThread& audio, juce::StringArray& failures,
               int blockSize = vantor::blockSize, double sampleRate = rate)
{
    juce::MidiMessageSequence file;
    double bpm = 0.0;
    juce::String error;

    if (! harness::readMidiFile (dataFolder().getChildFile (test::velocitiesMidiFile), sampleRate, file, bpm, error))
    {
        failures.add ("the MIDI file: " + error);
        return;
    }

    const auto notes = test::noteOnsOf (file);
    const auto secondNote = notes.size() > 1 ? notes[1].sample : 0;
    const auto length = (int) file.getEndTime() + (int) sampleRate / 4;
    auto slowestBlockMs = 0.0;
    auto laterNotesSound = false;

    const auto played = audio.callWithoutMessageLoop ([&]
    {
        for (int start = -blockSize; start < length; start += blockSize)
        {
            test::HostBlock block (blockSize, 0.0f);

            for (const auto* e : file)
                if (const auto t = (int) e->message.getTimeStamp(); t >= start && t < start + blockSize)
                    block.midi.addEvent (e->message, t - start);

            const auto began = std::chrono::steady_clock::now();
            processor.processBlock (block.audio, block.midi);
            const auto took = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - began).count();
            slowestBlockMs = juce::jmax (slowestBlockMs, took);

            if (start >= secondNote && block.audio.getMagnitude (0, blockSize) > 0.01f)
                laterNotesSound = true;
        }
    }, 60000);

    if (! played)
        failures.add ("the file was not played within a minute");

    // A stall, not a slow block: the engine itself ends a callback at the
    // block's duration.
    if (slowestBlockMs >= juce::jmax (100.0, 2000.0 * blockSize / sampleRate))
        failures.add ("the slowest block took " + juce::String (slowestBlockMs) + " ms");

    if (! laterNotesSound)
        failures.add ("the notes after the first are not heard");
}

// The script compiled again as a plain transposer (its old engine, with all
// the values the case made, goes first): a note then reaches the generator
// 12 semitones up.
void compileAndPlayTheTransposer (FrontendProcessor& processor, JavascriptMidiProcessor& script, test::ExecutorThread& audio,
                                  juce::StringArray& failures)
{
    script.getCallbackDocument (JavascriptMidiProcessor::onInit)->setTextNow ({});
    script.getCallbackDocument (JavascriptMidiProcessor::onNoteOn)
        ->setTextNow ("function onNoteOn()\n{\n\tMessage.setNoteNumber(Message.getNoteNumber() + 12);\n}\n");

    std::atomic<int> compiled { 0 };
    script.compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { compiled = r.r.wasOk() ? 1 : 2; });

    if (! test::pumpUntil ([&] { return compiled.load() != 0; }, 60000) || compiled.load() != 1)
    {
        failures.add ("the transposer did not compile: " + script.getLastError());
        return;
    }

    std::vector<int> reached;

    audio.callWithoutMessageLoop ([&]
    {
        for (int i = 0; i < 8 && reached.empty(); ++i)
        {
            test::HostBlock block (blockSize, 0.0f);
            block.noteOn (0, 60);
            processor.processBlock (block.audio, block.midi);

            auto& events = processor.getRootChain()->getChildSynth (0)->getEventBuffer();

            for (int n = 0; n < events.getNumUsed(); ++n)
                if (const auto e = events.getEvent (n); ! e.isIgnored() && e.getType() == VantorEvent::Type::NoteOn)
                    reached.push_back (e.getNoteNumber());

            events.clear();
        }
    });

    if (reached.empty() || reached[0] != 72)
        failures.add ("the transposer's note did not reach the generator 12 semitones up");
}

// One case in full: loaded, played, checked; the failures as text (empty:
// none).
juce::String renderCase (const test::ScriptFaultCase& c)
{
    juce::StringArray failures;
    auto processor = test::createProcessor();
    processor->prepareToPlay (rate, blockSize);

    // The host's audio thread, made while there is memory for it.
    test::ExecutorThread audio;

    if (memoryBudgets)
        limitAddressSpaceGrowth ((size_t) 1 << 30);

    processor->loadPresetFromTree (presetWithScript (test::scriptOf (c)));
    auto* script = findScript (*processor);

    if (script == nullptr)
        return "the preset has no script processor";

    playFile (*processor, audio, failures);

    if (! test::pumpUntil ([&] { return test::holdsLocatedError (test::flushConsole (*processor), c); }))
        failures.add ("the console lacks the located error:\n" + test::flushConsole (*processor));

    compileAndPlayTheTransposer (*processor, *script, audio, failures);
    return failures.joinIntoString ("\n");
}

[[noreturn]] void renderInChild (const test::ScriptFaultCase& c)
{
    juce::String failures;

    try
    {
        failures = renderCase (c);
    }
    catch (...)
    {
        failures = "an exception left the processor: " + LockHelpers::getCurrentExceptionText();
    }

    if (failures.isNotEmpty())
        std::fprintf (stderr, "%s: %s\n", c.name, failures.toRawUTF8());

    std::fflush (stderr);
    std::_Exit (failures.isEmpty() ? 0 : 3);
}

class ScriptFaultPresetDeathTest : public ::testing::TestWithParam<test::ScriptFaultCase> {};

TEST_P (ScriptFaultPresetDeathTest, TheProcessLivesTheConsoleHoldsTheErrorAndLaterNotesPlay)
{
    const auto& c = GetParam();

    if (c.exhaustsMemory && ! memoryBudgets)
        GTEST_SKIP() << "no address-space budget in a sanitizer build: the case would exhaust the machine's memory";

    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (renderInChild (c), ::testing::ExitedWithCode (0), "");
}

INSTANTIATE_TEST_SUITE_P (ScriptFaults, ScriptFaultPresetDeathTest, ::testing::ValuesIn (test::scriptFaultCases),
                          [] (const auto& param) { return test::scriptFaultTestName (param.param); });

//==============================================================================
// A load begun before the host's first block holds audio as later loads
// do: the host's blocks that come while it runs (it waits at its compile
// step until several have come) are silent and no note reaches a generator;
// once it ends the script's notes play, 12 semitones up.
TEST (ScriptFaultPresetThreads, BlocksBeforeALoadBegunAheadOfThemEndsAreSilentThenTheScriptPlays)
{
    juce::ValueTree preset;
    const auto read = JsonTree::readFile (dataFolder().getChildFile (test::scriptTransposePresets[0].file), "Processor", preset);
    ASSERT_TRUE (read.wasOk()) << read.getErrorMessage();

    auto processor = test::createProcessor();
    processor->prepareToPlay (rate, blockSize);
    ASSERT_FALSE (processor->getKillStateHandler().isInitialised());

    std::atomic<int> blocks { 0 };
    std::atomic<bool> insideLoad { false }, loaded { false }, stop { false };

    const test::LoadObserver observer (*processor, [&] (test::Step s)
    {
        insideLoad = true;

        if (s == test::Step::compileScripts)
            test::waitFor ([&] { return blocks.load() >= 8; }, 20000);
    });

    std::thread loader ([&]
    {
        processor->loadPresetFromTree (preset);
        loaded = true;
    });

    // The host comes once the load runs.
    EXPECT_TRUE (test::waitFor ([&] { return insideLoad.load(); }, 20000));

    int blocksDuringLoad = 0, loudDuringLoad = 0;
    std::vector<int> reached;
    std::atomic<int> numReached { 0 };

    // The host plays until three notes came through or the time is up (not
    // a count of blocks: on a loaded machine the load's last steps may take
    // longer than any count of the fast silent blocks before them).
    const test::Deadline playing (25000);

    std::thread audio ([&]
    {
        for (int i = 0; ! stop.load() && ! playing.hasPassed(); ++i)
        {
            const auto afterLoad = loaded.load();
            test::HostBlock block (blockSize, 0.0f);

            if (i % 4 == 0)
                block.noteOn (0, 60);

            if (i % 4 == 2)
                block.midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

            processor->processBlock (block.audio, block.midi);
            ++blocks;

            if (! afterLoad)
            {
                ++blocksDuringLoad;
                loudDuringLoad += block.audio.getMagnitude (0, blockSize) != 0.0f ? 1 : 0;
                continue;
            }

            auto& events = processor->getRootChain()->getChildSynth (0)->getEventBuffer();

            for (int n = 0; n < events.getNumUsed(); ++n)
                if (const auto e = events.getEvent (n); ! e.isIgnored() && e.getType() == VantorEvent::Type::NoteOn)
                    reached.push_back (e.getNoteNumber());

            events.clear();
            numReached = (int) reached.size();

            if (reached.size() >= 3)
                return;
        }
    });

    loader.join();
    EXPECT_TRUE (test::waitFor ([&] { return numReached.load() >= 3; }, 20000));
    stop = true;
    audio.join();

    EXPECT_GE (blocksDuringLoad, 8);
    EXPECT_EQ (loudDuringLoad, 0);
    EXPECT_EQ (reached, std::vector<int> ({ 72, 72, 72 }));
}

//==============================================================================
// The host's order: the instance loads its preset (and compiles the
// script) before the host's first prepareToPlay. An onNoteOn that never
// ends is then stopped within the block's budget, as when the preset is
// loaded into a prepared instance (ScriptFaultPresetDeathTest): the
// budget is read when the callback runs, not when the script was compiled
// and the rate unknown (the engine's 5 s limit stood in for it).
TEST (ScriptFaultPresetThreads, AnEndlessNoteCallbackLoadedBeforeTheFirstPrepareEndsWithinTheBlockBudget)
{
    const test::ScriptFaultCase endless { "an endless note callback", "", "while (true) {}", "onNoteOn() - Line ", { test::timedOut } };

    auto processor = test::createProcessor();
    test::ExecutorThread audio;
    processor->loadPresetFromTree (presetWithScript (test::scriptOf (endless)));
    ASSERT_NE (findScript (*processor), nullptr);

    processor->prepareToPlay (rate, blockSize);

    juce::StringArray failures;
    playFile (*processor, audio, failures);
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");

    EXPECT_TRUE (test::pumpUntil ([&] { return test::holdsLocatedError (test::flushConsole (*processor), endless); }))
        << test::flushConsole (*processor);
}

// Errors of the script itself in direct callbacks, raised on every note of
// the file: each goes to the console once as a located line of its
// callback (as the same code in onInit would), and the three repeats after
// it as one count line; the callbacks go on running (the notes after the
// first still sound).
TEST (ScriptFaultPresetThreads, DirectCallbackErrorsReachTheConsoleOnceEachWithTheirRepeatsCounted)
{
    struct Case
    {
        test::ScriptFaultCase fault;
        const char* message;
    };

    const Case cases[] = {
        { { "an operator on the wrong type", "var d = 1.5;", "d = d | 1;", "onNoteOn() - Line ", {} },
          "'|' is not allowed on the Double type" },
        { { "endless recursion past the call depth", "function down(n) { return down(n + 1); }", "down(0);", "onNoteOn() - Line ", {} },
          "Maximum call depth exceeded" },
        { { "a cyclic value stringified", "var a = [];\na.push(a);\nvar text = \"\";", "text = JSON.stringify(a);", "onNoteOn() - Line ", {} },
          "The value holds itself and cannot be written as JSON" },
        { { "a character of a text assigned", "var s = \"abc\";", "s[0] = \"x\";", "onNoteOn() - Line ", {} },
          "Cannot assign to this expression!" },
    };

    // The recursion to the call depth takes about 5 ms of the 10.7 ms
    // budget of a block of 512 samples in the sanitizer builds (their code
    // is many times slower), and well under one in the release build; but
    // the budget is counted in wall time, and with every test of the run on
    // one core the audio thread waits for the others' time slices: a
    // recursion ran past a 512-sample block's budget there (a time-out,
    // which stops the direct callbacks, in place of the depth's error).
    // Blocks of 4096 samples (85 ms) at 48 kHz were not enough either on a
    // loaded machine in the ThreadSanitizer build: blocks of 4096 samples
    // at 8 kHz (512 ms) in every build.
    constexpr int directBlockSize = 8 * blockSize;
    constexpr double directRate = 8000.0;

    std::vector<std::unique_ptr<FrontendProcessor>> processors;
    test::ExecutorThread audio;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fault.name);
        auto& processor = *processors.emplace_back (test::createProcessor());
        processor.prepareToPlay (directRate, directBlockSize);
        processor.loadPresetFromTree (presetWithScript (test::scriptOf (c.fault)));
        ASSERT_NE (findScript (processor), nullptr);

        juce::StringArray failures;
        playFile (processor, audio, failures, directBlockSize, directRate);
        EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
    }

    // The count follows its error by a second at most.
    const auto countLine = ScriptErrorReporter::describeNotShown (3);

    for (size_t i = 0; i < processors.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.fault.name);
        auto& processor = *processors[i];
        EXPECT_TRUE (test::pumpUntil ([&] { return test::flushConsole (processor).contains (countLine); }, 5000))
            << test::flushConsole (processor);

        const auto console = test::flushConsole (processor);
        juce::StringArray located;

        for (const auto& line : juce::StringArray::fromLines (console))
            if (line.contains (c.fault.location) && line.contains (", column "))
                located.add (line);

        ASSERT_EQ (located.size(), 1) << console;
        EXPECT_TRUE (located[0].contains (c.message)) << located[0];
        EXPECT_GT (console.indexOf (countLine), console.indexOf (located[0])) << console;
        EXPECT_EQ (console.indexOf (countLine), console.lastIndexOf (countLine)) << console;
        EXPECT_FALSE (findScript (processor)->areDirectCallbacksStopped()) << console;
    }
}

} // namespace
} // namespace vantor
