// The three complex-data component kinds: the table (curve value, raw
// connection writes, snap values, reset, damaged texts), the slider pack
// (value buffer, set-all and single-slider writes, callbacks of content
// changes, widths, range, slider count, undo) and the audio waveform
// (playback position, restored file and range, reset, samplers, default
// folder).

#include "frontend/controller/MainController.h"
#include "modules/generators/BasicGenerators.h"
#include "sampler/module/ModulatorSampler.h"
#include "scripting/content/components/displays/ScriptAudioWaveform.h"
#include "scripting/content/components/controls/ScriptSliderPack.h"
#include "scripting/content/components/controls/ScriptTable.h"
#include "core/tree/midi/MidiProcessorChain.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "ui/data/MultiChannelAudioBuffer.h"
#include "ui/data/SliderPackData.h"
#include "ui/data/Table.h"
#include "ui/data/VariantBuffer.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantor::test
{
namespace
{

using Table_ = ScriptingApi::Content::ScriptTable;
using Pack = ScriptingApi::Content::ScriptSliderPack;
using Waveform = ScriptingApi::Content::ScriptAudioWaveform;
using EventType = ComplexDataUIUpdaterBase::EventType;

// The "Control" entry of a component with extra properties.
juce::ValueTree controlEntry (const char* type, const char* id, std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    // Imitates one entry of a saved control state. The given properties are written last, so one
    // called "type", "id" or "value" would replace the default set here. No undo manager takes
    // part.
    juce::ValueTree v ("Control");
    v.setProperty ("type", type, nullptr);
    v.setProperty ("id", id, nullptr);
    v.setProperty ("value", 0, nullptr);

    for (const auto& p : properties)
        v.setProperty (p.first, p.second, nullptr);

    return v;
}

// A 16-bit mono WAV of numSamples samples in the test home.
juce::File writeWave (const juce::String& name, int numSamples)
{
    auto file = testHome().getChildFile ("DataComponents").getChildFile (name);
    file.getParentDirectory().createDirectory();
    // A file output stream opens an existing file at its end, so without this a second run would
    // append another WAV behind the old one.
    file.deleteFile();
    juce::AudioSampleBuffer buffer (1, numSamples);

    // The amplitude of 0.5 stays well inside full scale, so nothing clips at 16 bits. A step of
    // 0.05 radians gives one period in about 126 samples.
    for (int i = 0; i < numSamples; ++i)
        buffer.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
    // A function that returns a value cannot use an ASSERT macro, so the failure is only recorded
    // here and the write below has its own null check.
    EXPECT_NE (writer, nullptr);

    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);

    // The writer is destroyed on leaving the function, which completes the header and closes the
    // stream, so callers get a finished file.
    return file;
}

juce::AudioSampleBuffer silence (int numSamples)
{
    juce::AudioSampleBuffer b (1, numSamples);
    // A new sample buffer holds undefined values until it is cleared.
    b.clear();
    return b;
}

} // namespace

//==============================================================================
TEST (TableComponent, DefaultsCurveValueAndConnectionWrites)
{
    CompiledContentFixture f ("const var T = Content.addTable(\"T\", 3, 4);\n");
    auto& t = f.component<Table_> ("T");
    // The cast gives null for a data object of another kind, and the assertion then ends the test
    // before the pointer is used.
    auto* own = dynamic_cast<SampleLookupTable*> (t.getOwnData());
    ASSERT_NE (own, nullptr);

    EXPECT_EQ (t.getPosition(), juce::Rectangle<int> (3, 4, 100, 50));

    for (const auto* id : { "macroControl", "parameterId", "linkedTo", "isMetaParameter", "isPluginParameter", "pluginParameterName",
                            "automationID", "max", "min", "defaultValue", "textColour" })
        EXPECT_TRUE (t.isDeactivated (id)) << id;

    // This evaluation also has an effect that the next check reads: looking up 0.25 leaves 0.25 as
    // the last display index. The two lines must stay in this order.
    EXPECT_NEAR ((double) f.eval ("T.getTableValue(0.25)"), 0.25, 0.002) << "the identity curve";
    EXPECT_EQ (own->getUpdater().getLastDisplayIndex(), 0.25f) << "posted as display position";

    // Raw writes only: the connection waits for "set".
    f.run ("T.connectToOtherTable(\"Nowhere\", 2);");
    EXPECT_EQ (t.getPropertyByName ("processorId").toString(), "Nowhere");
    EXPECT_EQ ((int) t.getPropertyByName ("tableIndex"), 2);
    // Compares addresses, not contents: a new table with the same curve would fail here.
    EXPECT_EQ (t.getCurrentData(), own) << "the old table stays";

    ScopedMisuseTexts misuse;
    f.run ("T.setSnapValues(3);");
    // The wrong argument is reported and stored all the same, so code that reads the snap values
    // can meet something that is not an array.
    EXPECT_EQ ((int) t.getSnapValues(), 3);
    EXPECT_TRUE (misuse.texts().contains ("You must call setSnapValues with an array"));
    f.run ("T.setSnapValues([0.25, 0.5]);");
    EXPECT_EQ (t.getSnapValues().size(), 2);
}

// A restored control state without the table resets it to the straight
// line; a damaged "data" text leaves the table as it was; a good one is
// taken.
TEST (TableComponent, RestoreResetsAndRefusesDamagedTexts)
{
    CompiledContentFixture f ("const var T = Content.addTable(\"T\", 0, 0);\n"
                              "T.getTableValue(0.5);\n");
    auto& t = f.component<Table_> ("T");
    auto* table = dynamic_cast<Table*> (t.getOwnData());
    ASSERT_NE (table, nullptr);

    table->addTablePoint (0.5f, 0.25f);
    const auto shaped = table->exportAsString();
    // The straight line has two end points, so the added one makes three. The rest of the test
    // tells the shaped table from a reset one by this count.
    ASSERT_EQ (table->getNumPoints(), 3);
    EXPECT_EQ (t.exportAsValueTree().getProperty ("data").toString(), shaped);

    // The tree has no entry for the table, which is the case that resets it. The same table object
    // is changed in place, so the pointer taken above stays usable.
    f.module.content().restoreFromValueTree (juce::ValueTree ("Content"));
    // Has to end the test on failure, because the two points are read by index below.
    ASSERT_EQ (table->getNumPoints(), 2);
    const auto points = table->getPointsCopy();
    EXPECT_EQ (points[0].x, 0.0f);
    EXPECT_EQ (points[0].y, 0.0f);
    EXPECT_EQ (points[1].x, 1.0f);
    EXPECT_EQ (points[1].y, 1.0f);
    EXPECT_EQ (points[0].curve, 0.5f);

    // The table has two points after the reset, so three prove that the text was taken. This also
    // puts the shaped curve back, which the loop below needs as its starting state.
    t.restoreFromValueTree (controlEntry ("ScriptTable", "T", { { "data", shaped } }));
    EXPECT_EQ (table->getNumPoints(), 3);

    // The first text has spaces and exclamation marks, which base 64 does not use. The other two
    // consist of valid characters only, so a check of the alphabet alone would let them through.
    // Each pass relies on the one before having left the shaped curve in place.
    for (const auto* damaged : { "not base 64 at all !!", "AAAA", "////////////////////////" })
    {
        SCOPED_TRACE (damaged);
        t.restoreFromValueTree (controlEntry ("ScriptTable", "T", { { "data", damaged } }));
        EXPECT_EQ (table->exportAsString(), shaped);
    }
}

//==============================================================================
// A new pack: 16 sliders at 1.0, and its value is the pack's own buffer.
TEST (SliderPackComponent, NewPackAndItsSharedValueBuffer)
{
    CompiledContentFixture f ("const var P = Content.addSliderPack(\"P\", 0, 0);\n"
                              "const var before = P.getValue();\n");
    auto& p = f.component<Pack> ("P");
    auto* pack = dynamic_cast<SliderPackData*> (p.getOwnData());
    ASSERT_NE (pack, nullptr);

    EXPECT_EQ (p.getPosition().getWidth(), 200);
    EXPECT_EQ (p.getPosition().getHeight(), 100);
    EXPECT_EQ ((int) f.eval ("P.getNumSliders()"), 16);
    EXPECT_EQ ((int) f.eval ("before.length"), 16);

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (pack->getValue (i), 1.0f);

    // Written without a notification, so the script can see 0.25 only through shared memory. The
    // script variable was filled during onInit, before this write, so a copy would still show 1.0.
    pack->setValue (3, 0.25f, juce::dontSendNotification);
    EXPECT_EQ ((double) f.eval ("before[3]"), 0.25) << "the buffer shares the pack's storage";
    EXPECT_EQ ((double) f.eval ("P.getDataAsBuffer()[3]"), 0.25);

    // Valid indices run from 0 to 15. Reading index 16 quietly gives the default, while a negative
    // index is a script error.
    EXPECT_EQ ((double) f.eval ("P.getSliderValueAt(16)"), 1.0) << "the default value past the end";
    const auto r = f.module.run ("P.getSliderValueAt(-1);");
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("Invalid get sample index")) << r.getErrorMessage();

    // An array of 4 on 16 sliders changes four; setValue takes its length.
    f.run ("P.setAllValues([0.1, 0.2, 0.3, 0.4]);");
    // Four values go to sliders 0 to 3, slider 4 keeps its 1.0 and the count stays at 16. The
    // setValue call below, given the same array, shrinks the pack to 4.
    EXPECT_EQ (pack->getNumSliders(), 16);
    EXPECT_NEAR (pack->getValue (3), 0.4f, 1.0e-6f);
    EXPECT_EQ (pack->getValue (4), 1.0f);
    f.run ("P.setValue([0.1, 0.2, 0.3, 0.4]);");
    EXPECT_EQ (pack->getNumSliders(), 4);
}

// Property writes: "parameterId" is ignored, "min" above "max" lifts the
// end, counts below 1 leave the pack, a preallocated pack keeps its storage,
// the width array is stored either way.
TEST (SliderPackComponent, PropertiesActOnThePack)
{
    CompiledContentFixture f ("const var P = Content.addSliderPack(\"P\", 0, 0);\n");
    auto& p = f.component<Pack> ("P");
    auto* pack = dynamic_cast<SliderPackData*> (p.getOwnData());
    ASSERT_NE (pack, nullptr);

    f.run ("P.set(\"parameterId\", \"Gain\");");
    EXPECT_NE (p.getPropertyByName ("parameterId").toString(), "Gain");

    // With the end at 1, a start of 2 would turn the range round, so the end follows to 2 and the
    // range is empty.
    f.run ("P.set(\"max\", 1);\nP.set(\"min\", 2);");
    EXPECT_EQ (pack->getRange(), juce::Range<double> (2.0, 2.0));
    // The start goes down first: 2..2 becomes 0..2, then 0..4, so the end is not lifted again on
    // the way.
    f.run ("P.set(\"min\", 0);\nP.set(\"max\", 4);\nP.set(\"stepSize\", 0.5);");
    EXPECT_EQ (pack->getRange(), juce::Range<double> (0.0, 4.0));
    EXPECT_EQ (pack->getStepSize(), 0.5);

    // A plain zero, a negative count, a number that compares false with everything, and a text
    // that converts to zero. They are passed from C++, so each keeps its own type.
    const std::pair<const char*, juce::var> amounts[] = { { "0", 0 }, { "-5", -5 }, { "NaN", std::numeric_limits<double>::quiet_NaN() },
                                                          { "the text 0", "0" } };

    for (const auto& [what, amount] : amounts)
    {
        SCOPED_TRACE (what);
        p.setComponentProperty ("sliderAmount", amount, false);
        EXPECT_EQ (pack->getNumSliders(), 16);
    }

    // The last case left the text "0" in the property while the pack still has 16 sliders, so the
    // property is no reliable source for the real count.
    EXPECT_EQ ((int) p.getPropertyByName ("sliderAmount"), 0) << "the text is still stored";

    f.run ("P.setUsePreallocatedLength(64);");
    // The address is read after the preallocation, which may itself change the storage. Going from
    // 16 to 40 sliders fits into the 64 reserved, so the address must not move.
    const auto* storage = pack->getCachedData();
    f.run ("P.set(\"sliderAmount\", 40);");
    EXPECT_EQ (pack->getNumSliders(), 40);
    EXPECT_EQ (pack->getCachedData(), storage) << "no new buffer";

    ScopedMisuseTexts misuse;
    // Widths need one entry more than there are sliders: the loop counts from 0 to 16 and pushes
    // 17 entries for 16 sliders.
    f.run ("P.set(\"sliderAmount\", 16);\nvar w = [];\nfor (i = 0; i < 17; i++) w.push(1);\nP.setWidthArray(w);");
    EXPECT_TRUE (misuse.texts().isEmpty()) << misuse.texts().joinIntoString ("|");
    EXPECT_EQ (p.getWidths().size(), 17);
    // One entry less makes 16, equal to the number of sliders, which is reported as misuse. The
    // size check after it shows that the short array was stored nevertheless.
    f.run ("w.pop();\nP.setWidthArray(w);");
    EXPECT_TRUE (misuse.texts().contains ("Width array length must be numSliders + 1"));
    EXPECT_EQ (p.getWidths().size(), 16);
}

// "setAllValuesWithUndo" is one undoable step of the control undo manager.
TEST (SliderPackComponent, SetAllValuesWithUndoIsOneStep)
{
    CompiledContentFixture f ("const var P = Content.addSliderPack(\"P\", 0, 0);\n");
    auto* pack = dynamic_cast<SliderPackData*> (f.component<Pack> ("P").getOwnData());
    auto* um = f.mc.getControlUndoManager();
    ASSERT_NE (pack, nullptr);
    ASSERT_NE (um, nullptr);
    // The undo below goes through the controller's manager, so it can only reach the pack if both
    // use the same one.
    EXPECT_EQ (pack->getUndoManager(), um);

    // Clearing drops whatever the setup recorded, and the new transaction keeps the script's
    // change apart. Only then does the final canUndo check prove that one undo took back both
    // sliders and left nothing behind.
    um->clearUndoHistory();
    um->beginNewTransaction();
    f.run ("P.setAllValuesWithUndo([0.5, 0.25]);");
    EXPECT_EQ (pack->getValue (0), 0.5f);
    EXPECT_EQ (pack->getValue (1), 0.25f);
    ASSERT_TRUE (um->canUndo());
    um->undo();
    EXPECT_EQ (pack->getValue (0), 1.0f);
    EXPECT_EQ (pack->getValue (1), 1.0f);
    EXPECT_FALSE (um->canUndo());
}

// Content changes reach onControl with the slider index (-1 for all);
// without the flag set-all posts only a display index; a single slider
// write never calls back. (onControl keeps the numbers: the restore after
// the compilation also calls it, with the value buffer.)
TEST (SliderPackComponent, ContentChangesReachOnControl)
{
    RunningContentFixture f ("const var P = Content.addSliderPack(\"P\", 0, 0);\nvar calls = [];\n",
                             onControlWith ("if (typeof value == \"number\") calls.push(value);"));
    auto& p = dynamic_cast<Pack&> (f.module.component ("P"));
    auto* pack = dynamic_cast<SliderPackData*> (p.getOwnData());
    ASSERT_NE (pack, nullptr);

    // Used only for the failure messages, to show which numbers did arrive.
    const auto calls = [&] { return juce::JSON::toString (f.module.global ("calls"), true); };
    const auto contains = [&] (int index) { return f.module.global ("calls").indexOf (index) >= 0; };
    const auto idle = [&] { return pack->getUpdater().getPendingEventType() == EventType::Idle; };

    ASSERT_TRUE (f.module.run ("P.setAllValues(0.5);").wasOk());
    // Read before any messages are pumped: after delivery the updater goes back to idle and the
    // event type is gone.
    EXPECT_EQ (pack->getUpdater().getPendingEventType(), EventType::ContentChange);
    ASSERT_TRUE (pumpUntil ([&] { return contains (-1); })) << "the callback of the content change " << calls();
    // An undelivered content change would still be the pending type in the next step, where a
    // display index is expected, so the updater has to be idle first.
    ASSERT_TRUE (pumpUntil (idle)) << "the delivery of every pending change";

    ASSERT_TRUE (f.module.run ("P.setAllValueChangeCausesCallback(false);\nP.setAllValues(0.25);").wasOk());
    EXPECT_EQ (pack->getUpdater().getPendingEventType(), EventType::DisplayIndex) << "no content change";
    // The display index uses -1 for a change of all sliders as well. The values themselves are
    // written whether or not the callback is wanted.
    EXPECT_EQ (pack->getUpdater().getLastDisplayIndex(), -1.0f);
    EXPECT_EQ (pack->getValue (7), 0.25f);
    ASSERT_TRUE (pumpUntil (idle)) << "the delivery of the display index";

    ASSERT_TRUE (f.module.run ("P.setAllValueChangeCausesCallback(true);\nP.setSliderAtIndex(3, 0.2);").wasOk());
    EXPECT_NEAR (pack->getValue (3), 0.2f, 1.0e-6f);
    // The component's value becomes the index of the slider that was written, 3, not the 0.2 it
    // was set to.
    EXPECT_EQ ((int) p.getSavedValue(), 3);
    EXPECT_EQ (pack->getUpdater().getLastDisplayIndex(), 3.0f);
    EXPECT_NE (pack->getUpdater().getPendingEventType(), EventType::ContentChange);

    // An edit in the editor's data object: the slider's index.
    pack->setValue (5, 0.75f, juce::sendNotificationAsync);
    ASSERT_TRUE (pumpUntil ([&] { return contains (5); })) << "the callback of the editor's edit " << calls();
    // Checked only after the callback for slider 5 has come. Slider 3 was written earlier, so a
    // callback of it would have had its time to arrive.
    EXPECT_FALSE (contains (3)) << "a callback of setSliderAtIndex " << calls();
}

//==============================================================================
TEST (AudioWaveformComponent, DefaultsAndPlaybackPosition)
{
    CompiledContentFixture f ("const var W = Content.addAudioWaveform(\"W\", 0, 0);\n");
    auto& w = f.component<Waveform> ("W");
    auto* buffer = dynamic_cast<MultiChannelAudioBuffer*> (w.getOwnData());
    ASSERT_NE (buffer, nullptr);

    EXPECT_EQ (w.getPosition().getWidth(), 200);
    EXPECT_EQ (w.getPosition().getHeight(), 100);
    // Colours with a high alpha byte do not fit into a signed 32-bit integer, so both sides are
    // compared as 64-bit numbers.
    EXPECT_EQ ((juce::int64) w.getPropertyByName ("bgColour"), (juce::int64) 0xff555555);
    EXPECT_EQ ((juce::int64) w.getPropertyByName ("itemColour"), (juce::int64) 0xa2181818);
    EXPECT_EQ ((juce::int64) w.getPropertyByName ("itemColour2"), (juce::int64) 0xffcccccc);
    EXPECT_EQ ((juce::int64) w.getPropertyByName ("itemColour3"), (juce::int64) 0x22ffffff);
    EXPECT_EQ ((int) f.eval ("W.getRangeStart() + W.getRangeEnd()"), 0);

    // 4000 samples leave room for a range that starts above 0 and ends before the last sample, so
    // offsets and lengths can be told apart in the checks below.
    buffer->loadFromEmbeddedData (silence (4000), 44100.0);
    buffer->setRange ({ 1000, 3000 });
    f.run ("W.setPlaybackPosition(0.5);");
    // The position is scaled by the length of the range and its start is not added: 0.5 * (3000 -
    // 1000) = 1000. There is no clamping either, so 1.5 gives 1.5 * 2000 = 3000.
    EXPECT_EQ (buffer->getUpdater().getLastDisplayIndex(), 1000.0f);
    f.run ("W.setPlaybackPosition(1.5);");
    EXPECT_EQ (buffer->getUpdater().getLastDisplayIndex(), 3000.0f);
    EXPECT_EQ ((int) f.eval ("W.getRangeStart()"), 1000);
    EXPECT_EQ ((int) f.eval ("W.getRangeEnd()"), 3000);

    ScopedMisuseTexts misuse;
    const auto provider = buffer->getProvider();
    // The folder is remembered before the wrong call, so the last check can show that it did not
    // change. Without a provider both sides are an empty file and compare equal.
    const auto root = provider != nullptr ? provider->getRootDirectory() : juce::File();
    f.run ("W.setDefaultFolder(5);");
    EXPECT_TRUE (misuse.texts().contains ("newDefaultFolder must be a File object"));
    EXPECT_EQ (provider != nullptr ? provider->getRootDirectory() : juce::File(), root);
}

// Restores: "fileName" without "data" loads it, "data" wins over it; the
// range (start, at least start) clamps into the samples; a preset without
// the component unloads the file.
TEST (AudioWaveformComponent, RestoredFilesAndRanges)
{
    CompiledContentFixture f ("const var W = Content.addAudioWaveform(\"W\", 0, 0);\n");
    auto& w = f.component<Waveform> ("W");
    auto* buffer = dynamic_cast<MultiChannelAudioBuffer*> (w.getOwnData());
    ASSERT_NE (buffer, nullptr);

    // The two files differ in length, 4000 and 2000 samples, so a mix-up also shows in the sample
    // counts and in where a range is clamped.
    const auto first = writeWave ("first.wav", 4000).getFullPathName();
    const auto second = writeWave ("second.wav", 2000).getFullPathName();

    w.restoreFromValueTree (controlEntry ("ScriptAudioWaveform", "W", { { "fileName", first }, { "rangeEnd", 4000 } }));
    // For a buffer loaded from a file this text is the file's path, so it tells which file is
    // loaded.
    EXPECT_EQ (buffer->toBase64String(), first);
    EXPECT_EQ (buffer->getTotalRange().getLength(), 4000);

    w.restoreFromValueTree (controlEntry ("ScriptAudioWaveform", "W", { { "fileName", first }, { "data", second }, { "rangeEnd", 2000 } }));
    EXPECT_EQ (buffer->toBase64String(), second) << "only data";

    const auto nan = std::numeric_limits<double>::quiet_NaN();

    // A void start or end means that the key is left out of the entry, which is a different case
    // from a key with the value 0.
    struct Case
    {
        const char* what;
        juce::var start, end;
        juce::Range<int> expected;
    };

    // All cases use the second file with its 2000 samples. An end of 100 is raised to the start,
    // 500, which gives an empty range; 1.0e30 is cut to 2000; a start of -7 or NaN becomes 0.
    // Missing keys give an empty range, not the whole file.
    const Case cases[] = {
        { "end below start", 500, 100, { 500, 500 } },
        { "no range keys", {}, {}, { 0, 0 } },
        { "a huge end", 0, 1.0e30, { 0, 2000 } },
        { "a negative start", -7, 300, { 0, 300 } },
        { "a NaN start", nan, 1500, { 0, 1500 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Built anew for each case, so no range key of an earlier case is carried over.
        auto entry = controlEntry ("ScriptAudioWaveform", "W", { { "data", second } });

        if (! c.start.isVoid())
            entry.setProperty ("rangeStart", c.start, nullptr);

        if (! c.end.isVoid())
            entry.setProperty ("rangeEnd", c.end, nullptr);

        w.restoreFromValueTree (entry);
        EXPECT_EQ (buffer->getCurrentRange(), c.expected);
    }

    // The export shows what the last case left, the range 0 to 1500. Reordering the cases or
    // adding one at the end changes the number expected below.
    const auto saved = w.exportAsValueTree();
    EXPECT_EQ (saved.getProperty ("data").toString(), second);
    EXPECT_EQ ((int) saved.getProperty ("rangeEnd"), 1500);

    f.module.content().restoreFromValueTree (juce::ValueTree ("Content"));
    EXPECT_TRUE (buffer->toBase64String().isEmpty()) << "a preset without the component unloads the file";
}

// Connected to a sampler: the sampler is offered, no audio file is current,
// the range getters give 0.
TEST (AudioWaveformComponent, ASamplerShowsNoAudioFile)
{
    ScriptTestController mc;
    auto* root = mc.getRootChain();
    // The sampler has to be in the tree before the compilation, because onInit connects the
    // waveform to it by its name.
    root->getHandler()->add (new ModulatorSampler (&mc, "Sampler", 2), nullptr);
    auto* module = new ContentTestModule (&mc);
    module->setOwnerSynth (root);
    root->getMidiProcessorChain()->getHandler()->add (module, nullptr);
    module->doc ("onInit").setTextNow ("const var W = Content.addAudioWaveform(\"W\", 0, 0);\nW.set(\"processorId\", \"Sampler\");\n");
    ASSERT_TRUE (compileAndWait (*module).r.wasOk());

    auto& w = dynamic_cast<Waveform&> (module->component ("W"));
    EXPECT_TRUE (w.getPropertyOptions ("processorId").contains ("Sampler"));
    // A connected sampler leaves the current data null, so the range getters and the export have
    // to cope without a buffer. The export then leaves "data" out altogether.
    EXPECT_EQ (w.getCurrentData(), nullptr);
    EXPECT_NE (w.getSampler(), nullptr);
    EXPECT_EQ ((int) module->evaluate ("W.getRangeStart() + W.getRangeEnd()"), 0);
    EXPECT_FALSE (w.exportAsValueTree().hasProperty ("data"));
}

} // namespace vantor::test
