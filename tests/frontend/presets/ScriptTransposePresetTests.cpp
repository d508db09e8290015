// The transposing script presets (tests/frontend/presets/ScriptTransposeSupport.h)
// loaded at run time into the processor built as the plug-in builds it and
// played from tools/data/midi/velocities.mid, as the test bundle's end-to-end test
// plays them: the script compiles with the preset, in the mode its onInit
// asks for, and the sine's events after its MIDI chain hold the script's
// note-ons at the file's samples (direct: none below velocity 20, the others
// 12 semitones up; deferred: the file's notes unchanged). The blocks are
// multiples of the engine's 8-sample raster, which then keeps the file's
// samples, also inside a block.

#include "tests/frontend/presets/PresetLoadingSupport.h"
#include "tests/frontend/presets/ScriptTransposeSupport.h"

#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tools/host/PluginHost.h"

#include <functional>
#include <tuple>

namespace vantor
{
namespace
{

constexpr double rate = 48000.0;

using test::PlayedNote;
using test::ScriptTransposePreset;

class ScriptTransposePresetTest : public ::testing::TestWithParam<std::tuple<ScriptTransposePreset, int>> {};

TEST_P (ScriptTransposePresetTest, TheSineGetsTheScriptsNotesAtTheFilesSamples)
{
    const auto [presetInfo, blockSize] = GetParam();
    const auto data = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data");

    juce::ValueTree preset;
    const auto read = JsonTree::readFile (data.getChildFile (presetInfo.file), "Processor", preset);
    ASSERT_TRUE (read.wasOk()) << read.getErrorMessage();

    juce::MidiMessageSequence file;
    double bpm = 0.0;
    juce::String error;
    ASSERT_TRUE (harness::readMidiFile (data.getChildFile (test::velocitiesMidiFile), rate, file, bpm, error)) << error;

    auto processor = test::createProcessor();
    processor->prepareToPlay (rate, blockSize);
    processor->loadPresetFromTree (preset);

    auto* root = processor->getRootChain();
    ASSERT_EQ (root->getNumChildSynths(), 1);
    auto* sine = root->getChildSynth (0);
    ASSERT_EQ (sine->getId(), "Sine");

    auto* midiChain = sine->getMidiProcessorChain()->getHandler();
    ASSERT_EQ (midiChain->getNumProcessors(), 1);
    auto* script = dynamic_cast<JavascriptMidiProcessor*> (midiChain->getProcessor (0));
    ASSERT_NE (script, nullptr);
    auto* scriptSide = dynamic_cast<JavascriptProcessor*> (script);
    ASSERT_NE (scriptSide, nullptr);
    ASSERT_TRUE (scriptSide->wasLastCompileOK()) << scriptSide->getLastError() << "\n" << test::flushConsole (*processor);
    EXPECT_EQ (script->isDeferredMode(), presetInfo.deferred);

    // The first block after a load ends every note: the host plays on for a
    // block before the file starts.
    {
        test::HostBlock first (blockSize, 0.0f);
        processor->processBlock (first.audio, first.midi);
        sine->getEventBuffer().clear();
    }

    const auto length = (int) file.getEndTime() + (int) rate / 4;
    std::vector<PlayedNote> reached;

    for (int start = 0; start < length; start += blockSize)
    {
        test::HostBlock block (blockSize, 0.0f);

        for (const auto* e : file)
            if (const auto t = (int) e->message.getTimeStamp(); t >= start && t < start + blockSize)
                block.midi.addEvent (e->message, t - start);

        processor->processBlock (block.audio, block.midi);

        // What the sine handled of this block (cleared, so that a block the
        // root does not hand it cannot show the last one's events again).
        auto& events = sine->getEventBuffer();

        for (int i = 0; i < events.getNumUsed(); ++i)
            if (const auto e = events.getEvent (i); ! e.isIgnored() && e.getType() == VantorEvent::Type::NoteOn)
                reached.push_back ({ e.getNoteNumber(), e.getVelocity(), start + e.getTimestamp() });

        events.clear();
    }

    const auto input = test::noteOnsOf (file);
    ASSERT_EQ (input.size(), 4u);
    EXPECT_EQ (reached, test::scriptedNoteOns (input, presetInfo.deferred)) << "blocks of " << blockSize;

    for (const auto& n : reached)
        EXPECT_TRUE (presetInfo.deferred || n.velocity >= 20) << n;
}

// A preset whose script fails in onInit: the preset loads all the same, the
// console holds the script's error, and the notes reach the sine as they
// came (the failed compilation defines no callback to run on them).
TEST (ScriptTransposePresetFailure, AFailingScriptLeavesThePresetPlayingItsNotesUnchanged)
{
    const auto data = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data");

    juce::ValueTree preset;
    const auto read = JsonTree::readFile (data.getChildFile (test::scriptTransposePresets[0].file), "Processor", preset);
    ASSERT_TRUE (read.wasOk()) << read.getErrorMessage();

    std::function<juce::ValueTree (juce::ValueTree)> find = [&] (juce::ValueTree v)
    {
        if (v.getProperty ("ID").toString() == "Transpose")
            return v;

        for (auto child : v)
            if (auto found = find (child); found.isValid())
                return found;

        return juce::ValueTree();
    };

    auto scriptTree = find (preset);
    ASSERT_TRUE (scriptTree.isValid());
    scriptTree.setProperty ("Script", "var broken = ;\n" + scriptTree.getProperty ("Script").toString(), nullptr);

    auto processor = test::createProcessor();
    processor->prepareToPlay (rate, 512);
    processor->loadPresetFromTree (preset);

    auto* root = processor->getRootChain();
    ASSERT_EQ (root->getNumChildSynths(), 1);
    auto* sine = root->getChildSynth (0);
    auto* script = dynamic_cast<JavascriptProcessor*> (sine->getMidiProcessorChain()->getHandler()->getProcessor (0));
    ASSERT_NE (script, nullptr);
    EXPECT_FALSE (script->wasLastCompileOK());
    const auto error = script->getLastError();
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_TRUE (test::pumpUntil ([&] { return error.isNotEmpty() && test::flushConsole (*processor).contains (error); }))
        << error << "\n" << test::flushConsole (*processor);

    {
        test::HostBlock first (512, 0.0f);
        processor->processBlock (first.audio, first.midi);
        sine->getEventBuffer().clear();
    }

    test::HostBlock block (512, 0.0f);
    block.noteOn (64, 60);
    processor->processBlock (block.audio, block.midi);

    std::vector<int> notes;
    auto& events = sine->getEventBuffer();

    for (int i = 0; i < events.getNumUsed(); ++i)
        if (const auto e = events.getEvent (i); ! e.isIgnored() && e.getType() == VantorEvent::Type::NoteOn)
            notes.push_back (e.getNoteNumber());

    EXPECT_EQ (notes, std::vector<int> ({ 60 }));
}

INSTANTIATE_TEST_SUITE_P (ScriptTransposePreset, ScriptTransposePresetTest,
                          ::testing::Combine (::testing::ValuesIn (test::scriptTransposePresets), ::testing::Values (136, 512)));

} // namespace
} // namespace vantor
