// The test bundle (tests/bundle/TestBundle.h) as a host sees it: its own
// plug-in beside the product's; the test sine preset played from a MIDI file
// at the pitch and gain the preset names, at block sizes from 1 to 4096, and
// the same again in a second instance that got the first one's state chunk;
// a preset's learned controller and MPE switch in force from creation on;
// bad presets that start an empty instrument with a message, never a crash;
// the first instrument (generator, envelope, filter and gain) against its
// filter response and gain, with a controller learned on its gain that
// moves with the host state; the sampler streaming a monolith of a library
// found through the sample link, equal to its material at several block
// sizes and silent without it; the sustain pedal lifted at its sample at
// every block size, in the sine and the sampler, and the phrase rendered
// the same in small and large blocks; and the product's binary without any
// trace of the route.

#include "frontend/BalanceCalculator.h"
#include "tests/e2e/HostStateSupport.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/frontend/presets/SamplerHarnessSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/SignalTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/host/PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>

using namespace vantor::harness;
using namespace vantor::test::bundle;
using vantor::test::testPresetVariable;

namespace
{

// tools/data/midi/a4.mid: note 69 from the start, for one second.
juce::MidiMessageSequence a4()
{
    return midiFile ("midi/a4.mid");
}

//==============================================================================
TEST (TestBundle, IsAPlugInOfItsOwnBesideTheProduct)
{
    auto product = load (productBundle());
    auto test = load (testBundle());
    ASSERT_TRUE (product != nullptr && test != nullptr);

    const auto p = product->report();
    const auto t = test->report();
    EXPECT_EQ (t.name, "CorvaneTest");
    EXPECT_EQ (t.manufacturer, p.manufacturer);
    EXPECT_EQ (t.version, p.version);
    EXPECT_NE (test->getDescription().uniqueId, product->getDescription().uniqueId);
    EXPECT_TRUE (t.isInstrument && t.acceptsMidi && ! t.producesMidi);
    EXPECT_EQ (t.totalOutputChannels(), p.totalOutputChannels());

    // Without a test preset it plays the product's preset, which holds no
    // generator.
    RenderStats st;
    test->render (a4(), options (512), &st);
    EXPECT_TRUE (st.isSilent());
}

class TestSineTest : public ::testing::TestWithParam<int> {};

// The preset's sine: 440 Hz at note 69 and the generator's gain of 0.5 on
// both channels while the note is held, nothing once it ended.
void expectTheSinesNote (const juce::AudioBuffer<float>& out, int noteOff, int blockSize)
{
    ASSERT_GT (out.getNumSamples(), noteOff + (int) rate / 10);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (vantor::test::measureFrequency (out.getReadPointer (ch), noteOff, rate), 440.0, 0.5)
            << "channel " << ch << ", blocks of " << blockSize;
        EXPECT_NEAR (out.getMagnitude (ch, 0, noteOff), 0.5f, 0.01f) << "channel " << ch << ", blocks of " << blockSize;

        const auto tail = (int) rate / 10;
        EXPECT_EQ (out.getMagnitude (ch, out.getNumSamples() - tail, tail), 0.0f) << "blocks of " << blockSize;
    }
}

TEST_P (TestSineTest, PlaysTheNoteAtThePresetsPitchAndGainAlsoAfterItsStateMoved)
{
    const int blockSize = GetParam();
    const ScopedTestPreset preset (dataFile ("test-sine.json").getFullPathName());
    const auto note = a4();
    ASSERT_EQ (note.getNumEvents(), 2);
    const auto noteOff = (int) note.getEventPointer (1)->message.getTimeStamp();
    ASSERT_EQ (noteOff, (int) rate);

    auto first = load (testBundle(), blockSize);
    ASSERT_NE (first, nullptr);
    const auto out = first->render (note, options (blockSize));
    expectTheSinesNote (out, noteOff, blockSize);

    auto second = load (testBundle(), blockSize);
    ASSERT_NE (second, nullptr);
    second->setState (first->getState());

    // A restored state ends every note in the engine's next block, which a
    // host plays before its song starts again.
    auto settle = options (blockSize);
    settle.tailSeconds = 0.0;
    settle.minimumSamples = 512;
    second->render ({}, settle);

    const auto again = second->render (note, options (blockSize));

    ASSERT_EQ (again.getNumSamples(), out.getNumSamples());
    expectTheSinesNote (again, noteOff, blockSize);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ (again.getSample (ch, i), out.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

INSTANTIATE_TEST_SUITE_P (TestBundle, TestSineTest, ::testing::Values (1, 7, 64, 512, 4096));

//==============================================================================
// tools/data/test-wave-ahdsr.json: the engine's waveform generator (gain 1,
// two sawtooths) with an AHDSR envelope (attack 100 ms, release 50 ms) in its
// gain chain. Note 57 sounds at 220 Hz, rises through the attack and is
// silent after the release.
TEST (TestBundle, PlaysTheWaveformGeneratorThroughItsAhdsrEnvelope)
{
    const ScopedTestPreset preset (dataFile ("test-wave-ahdsr.json").getFullPathName());
    const auto noteOff = (int) rate;

    juce::MidiMessageSequence note;
    note.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0.0);
    note.addEvent (juce::MidiMessage::noteOff (1, 57), (double) noteOff);
    note.updateMatchedPairs();

    auto plugin = load (testBundle());
    ASSERT_NE (plugin, nullptr);
    const auto out = plugin->render (note, options (512));
    ASSERT_GT (out.getNumSamples(), noteOff + (int) rate / 10);

    const auto ms = [] (double t) { return (int) (t * rate / 1000.0); };

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (vantor::test::measureFrequency (out.getReadPointer (ch), noteOff, rate), 220.0, 0.5) << ch;

        // The attack in the level: rising over its 100 ms, then held.
        const auto level = [&] (double from) { return out.getMagnitude (ch, ms (from), ms (5.0)); };
        const auto held = level (500.0);
        EXPECT_GT (held, 0.8f) << ch;
        EXPECT_LT (level (0.0), 0.2f * held) << ch;
        EXPECT_LT (level (20.0), level (60.0)) << ch;
        EXPECT_LT (level (60.0), level (95.0)) << ch;
        EXPECT_NEAR (level (150.0), held, 0.02f) << ch;

        const auto tail = (int) rate / 10;
        EXPECT_EQ (out.getMagnitude (ch, out.getNumSamples() - tail, tail), 0.0f) << ch;
    }
}

//==============================================================================
// tools/data/test-global-mods.json: a global modulator container with a
// 3 Hz sine LFO and a sine generator whose gain follows it through a global
// time-variant modulator. The note's level rises and falls once every
// 14700 samples: the container ran inside the plug-in and the generator
// read it.
TEST (TestBundle, TheGlobalLfoMovesTheSinesLevelAtThreeHertz)
{
    const ScopedTestPreset preset (dataFile ("test-global-mods.json").getFullPathName());

    juce::MidiMessageSequence note;
    note.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0.0);
    note.addEvent (juce::MidiMessage::noteOff (1, 69), rate);
    note.updateMatchedPairs();

    auto plugin = load (testBundle());
    ASSERT_NE (plugin, nullptr);
    const auto out = plugin->render (note, options (512));
    ASSERT_GT (out.getNumSamples(), (int) rate / 2);

    // The level in windows of 10 ms over one LFO cycle after the first 50 ms.
    const auto cycle = (int) (rate / 3.0);
    const auto from = (int) rate / 20;
    float lowest = 1.0e9f, highest = 0.0f;
    int highestAt = 0, lowestAt = 0;

    for (int pos = from; pos < from + cycle; pos += (int) rate / 100)
    {
        const auto level = out.getMagnitude (0, pos, (int) rate / 100);

        if (level > highest)
            highest = level, highestAt = pos;

        if (level < lowest)
            lowest = level, lowestAt = pos;
    }

    EXPECT_GT (highest, 0.1f);
    EXPECT_LT (lowest, 0.5f * highest);

    // Peak and trough half a cycle apart (within two windows).
    EXPECT_NEAR (std::abs (highestAt - lowestAt), cycle / 2, (int) rate / 50);
}

// tools/data/test-sine-cc.json: the test sine with controller 7 learned on
// the sine's gain (0 ... 1) and MPE on, as an embedded preset holds them.
// Both hold from creation on, without a user preset or a host state: the
// chunk stores them, and controller 7 at 0 before the note silences it,
// where the note without it plays at the preset's gain.
TEST (TestBundle, ThePresetsLearnedControllerAndMpeSwitchHoldRightAfterCreation)
{
    const ScopedTestPreset preset (dataFile ("test-sine-cc.json").getFullPathName());

    auto created = load (testBundle());
    ASSERT_NE (created, nullptr);

    const auto chunk = vantor::test::controlDataOf (created->getState());
    ASSERT_TRUE (chunk.hasType ("ControlData"));

    const auto mappings = chunk.getChildWithName ("MidiAutomation");
    ASSERT_EQ (mappings.getNumChildren(), 1);
    const auto mapping = mappings.getChild (0);
    EXPECT_TRUE (mapping.hasType ("Controller"));
    EXPECT_EQ ((int) mapping["Controller"], 7);
    EXPECT_EQ (mapping["Processor"].toString(), "Sine");
    EXPECT_EQ (mapping["Attribute"].toString(), "Gain");
    EXPECT_EQ ((int) mapping["MacroIndex"], -1);
    EXPECT_EQ ((double) mapping["Start"], 0.0);
    EXPECT_EQ ((double) mapping["End"], 1.0);
    EXPECT_TRUE ((bool) chunk.getChildWithName ("MPEData")["Enabled"]);

    const auto note = a4();
    const auto noteOff = (int) note.getEventPointer (1)->message.getTimeStamp();

    // Controller 7 at 0 at sample 0, ahead of the note.
    juce::MidiMessageSequence silenced;
    silenced.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 0.0);
    silenced.addSequence (note, 0.0);
    ASSERT_TRUE (silenced.getEventPointer (0)->message.isController());

    RenderStats st;
    created->render (silenced, options (512), &st);
    EXPECT_TRUE (st.isSilent()) << st.toText();

    // A second instance, without the controller: the preset's gain.
    auto untouched = load (testBundle());
    ASSERT_NE (untouched, nullptr);
    expectTheSinesNote (untouched->render (note, options (512)), noteOff, 512);
}

//==============================================================================
juce::File editedSinePreset (const juce::String& name, const std::function<void (juce::var&)>& edit)
{
    return editedPreset ("test-sine.json", name, edit);
}

void setType (juce::var node, const char* type)
{
    node["properties"].getDynamicObject()->setProperty ("Type", type);
}

// A stored generator gain of 1e308 (linear) played at +770 dBFS, a balance
// of 1e9 far beyond its range: both come within their ranges on restore
// (0 ... 1, -1 ... 1), so the sine plays exactly as at gain 1 and balance 1.
TEST (TestBundle, AGeneratorsStoredGainAndBalancePlayWithinTheirRanges)
{
    const auto withSine = [] (const juce::String& name, juce::var gain, juce::var balance)
    {
        return editedSinePreset (name, [=] (juce::var& preset)
        {
            auto* sine = rootChildren (preset)[4]["properties"].getDynamicObject();
            sine->setProperty ("Gain", gain);
            sine->setProperty ("Balance", balance);
        });
    };

    const auto events = midiFile ("midi/a4.mid");
    const auto damaged = renderPreset (withSine ("huge-gain.json", 1.0e308, 1.0e9), events);
    const auto reference = renderPreset (withSine ("unit-gain.json", 1.0, 1.0), events);

    ASSERT_EQ (damaged.getNumSamples(), reference.getNumSamples());
    ASSERT_GT (reference.getMagnitude (1, 0, reference.getNumSamples()), 0.5f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < damaged.getNumSamples(); ++i)
            ASSERT_EQ (damaged.getSample (c, i), reference.getSample (c, i)) << "channel " << c << ", sample " << i;
}

// The harness renders the note through the test bundle with the preset; the
// bundle starts without a module tree (silence, also where the preset's
// sine could have been built) and says why.
TEST (TestBundle, ABadPresetStartsAnEmptyInstrumentWithAMessage)
{
    const auto home = vantor::test::testHome();
    home.getChildFile ("not-json.json").replaceWithText ("this is no preset");
    home.getChildFile ("wrong-root.json").replaceWithText (R"({ "type": "Preset" })");

    // A copy of the sine after it, with another id.
    const auto addSecondSine = [] (juce::var& preset, const char* id)
    {
        auto copy = rootChildren (preset).getLast().clone();
        copy["properties"].getDynamicObject()->setProperty ("ID", id);
        rootChildren (preset).add (copy);
        return copy;
    };

    const auto unknownGenerator = editedSinePreset ("unknown-generator.json", [&] (juce::var& preset)
    {
        setType (addSecondSine (preset, "Missing"), "NoSuchSynth");
    });

    // The first sine is whole before the second one's envelope fails: kept,
    // it would play the note.
    const auto unknownEnvelope = editedSinePreset ("unknown-envelope.json", [&] (juce::var& preset)
    {
        auto gainChain = addSecondSine (preset, "Sine 2")["children"][1]["children"][1];
        setType (gainChain["children"][1]["children"][0], "NoSuchEnvelope");
    });

    const auto unavailableType = editedSinePreset ("unavailable.json", [] (juce::var& preset)
    {
        setType (rootChildren (preset).getLast(), "CC2Note");
    });

    struct Case
    {
        juce::String preset;
        const char* message;
    };

    const Case cases[] = {
        { home.getChildFile ("missing.json").getFullPathName(), "missing.json: missing" },
        { "tools/data/test-sine.json", "tools/data/test-sine.json: not a full path" },
        { home.getChildFile ("not-json.json").getFullPathName(), "not-json.json: 1:1: error" },
        { home.getChildFile ("wrong-root.json").getFullPathName(), "the root must be \"Processor\"" },
        { unknownGenerator.getFullPathName(), "names the module \"Missing\" of the type \"NoSuchSynth\"" },
        { unknownEnvelope.getFullPathName(), "names the module \"Hold\" of the type \"NoSuchEnvelope\"" },
        { unavailableType.getFullPathName(), "names the module \"Sine\" of the type \"CC2Note\"" },
    };

    for (const auto& c : cases)
    {
        const ScopedTestPreset preset (c.preset);
        const auto run = vantor::test::runChild ({ CORVANE_HOST_PATH, "render", "--plugin", testBundle().getFullPathName(),
                                                   "--midi", dataFile ("midi/a4.mid").getFullPathName(),
                                                   "--out", home.getChildFile ("bad.wav").getFullPathName(), "--rate", "48000" });
        const auto& output = run.output;

        EXPECT_EQ (run.exitCode, 0) << c.preset << "\n" << output;
        EXPECT_TRUE (output.contains (juce::String (vantor::test::testBundleReportPrefix) + "The test preset"))
            << c.preset << "\n" << output;
        EXPECT_TRUE (output.contains (c.message)) << c.preset << "\n" << output;
        EXPECT_TRUE (output.contains ("\nsilent")) << c.preset << "\n" << output;
    }
}

// Five paced renders of the test sine: the harness names the plug-in
// without asking for its editor, which JUCE's VST3 wrapper would build on
// this thread under its message thread's lock. The editor's module walks
// were refused there ("Error at acquiring IteratorLock:
// MessageThreadIsLocked", told whenever the console moved its lines before
// the instance went) and its sample check sent overlays.
TEST (TestBundleInRealTime, RendersTellNoLockErrorAndNoOverlay)
{
    const ScopedTestPreset preset (dataFile ("test-sine.json").getFullPathName());
    const auto out = vantor::test::testHome().getChildFile ("paced.wav").getFullPathName();

    for (int i = 0; i < 5; ++i)
    {
        const auto run = vantor::test::runChild ({ CORVANE_HOST_PATH, "render", "--plugin", testBundle().getFullPathName(),
                                                   "--events", "0:on:1:69:100,2400:off:1:69", "--tail", "0.05",
                                                   "--rate", "48000", "--out", out, "--realtime" });
        SCOPED_TRACE ("render " + juce::String (i + 1) + "\n" + run.output);

        ASSERT_EQ (run.exitCode, 0);
        EXPECT_TRUE (run.output.contains ("paced to real time: "));
        EXPECT_FALSE (run.output.contains ("\nsilent"));
        EXPECT_FALSE (run.output.contains ("Error at acquiring"));
        EXPECT_FALSE (run.output.contains ("overlay: "));
    }
}

//==============================================================================
// What a tool prints about a binary.
juce::String run (const juce::StringArray& cmd)
{
    juce::ChildProcess proc;

    if (! proc.start (cmd, juce::ChildProcess::wantStdOut))
        return {};

    const auto output = proc.readAllProcessOutput();
    proc.waitForProcessToFinish (60000);
    return output;
}

//==============================================================================
// tools/data/test-wave-filter-gain.json: the waveform generator (gain 1, one
// sawtooth) with the AHDSR in its gain chain, then a polyphonic filter (mode
// 0, the biquad low-pass at 1 kHz) and a simple gain at -6 dB in its effect
// chain. Note 57 is rendered three times: as the preset is, with the filter
// bypassed and with the simple gain at 0 dB.
juce::var& waveEffect (juce::var& preset, int index)
{
    auto& fx = rootChildren (preset)[4]["children"][1]["children"][3];
    return (*fx["children"][1]["children"].getArray()).getReference (index);
}

TEST (TestBundle, PlaysTheFirstInstrumentThroughItsFilterAndGain)
{
    const auto noteOff = (int) rate;

    juce::MidiMessageSequence note;
    note.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0.0);
    note.addEvent (juce::MidiMessage::noteOff (1, 57), (double) noteOff);
    note.updateMatchedPairs();

    const auto renderWith = [&] (const juce::File& presetFile)
    {
        const ScopedTestPreset preset (presetFile.getFullPathName());
        auto plugin = load (testBundle());
        return plugin != nullptr ? plugin->render (note, options (512)) : juce::AudioBuffer<float>();
    };

    const auto out = renderWith (dataFile ("test-wave-filter-gain.json"));
    const auto unfiltered = renderWith (editedPreset ("test-wave-filter-gain.json", "no-filter.json", [] (juce::var& preset)
    {
        waveEffect (preset, 0)["properties"].getDynamicObject()->setProperty ("Bypassed", true);
    }));
    const auto atZeroDecibels = renderWith (editedPreset ("test-wave-filter-gain.json", "zero-db.json", [] (juce::var& preset)
    {
        waveEffect (preset, 1)["properties"].getDynamicObject()->setProperty ("Gain", 0.0);
    }));

    for (const auto* b : { &out, &unfiltered, &atZeroDecibels })
        ASSERT_GT (b->getNumSamples(), noteOff + (int) rate / 10);

    const auto ms = [] (double t) { return (int) (t * rate / 1000.0); };
    const auto window = 1 << 15;
    const auto from = ms (250.0);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (vantor::test::measureFrequency (out.getReadPointer (ch), noteOff, rate), 220.0, 0.5) << ch;

        // The partials up to 5 kHz: filtered against unfiltered as the
        // low-pass's response says.
        for (int k = 1; k * 220 <= 5000; ++k)
        {
            const auto f = 220.0 * k;
            const auto filtered = vantor::test::amplitudeAt (out.getReadPointer (ch, from), window, f, rate);
            const auto plain = vantor::test::amplitudeAt (unfiltered.getReadPointer (ch, from), window, f, rate);
            ASSERT_GT (plain, 1.0e-4) << "partial " << k;
            EXPECT_NEAR (20.0 * std::log10 (filtered / plain), vantor::test::lowPassDecibels (f, 1000.0, rate), 1.0) << "channel " << ch << ", partial " << k;
        }

        // -6 dB against the same render at 0 dB.
        const auto rms = [&] (const juce::AudioBuffer<float>& b) { return b.getRMSLevel (ch, from, window); };
        EXPECT_NEAR (20.0 * std::log10 (rms (out) / rms (atZeroDecibels)), -6.0, 0.1) << ch;

        // The attack in the level: rising over its 100 ms, then held.
        const auto level = [&] (double t) { return out.getMagnitude (ch, ms (t), ms (5.0)); };
        const auto held = level (500.0);
        EXPECT_GT (held, 0.05f) << ch;
        EXPECT_LT (level (0.0), 0.2f * held) << ch;
        EXPECT_LT (level (20.0), level (60.0)) << ch;
        EXPECT_LT (level (60.0), level (95.0)) << ch;
        EXPECT_NEAR (level (150.0), held, 0.05f * held) << ch;

        // Silence after the release.
        const auto tail = (int) rate / 10;
        EXPECT_EQ (out.getMagnitude (ch, out.getNumSamples() - tail, tail), 0.0f) << ch;
    }
}

// The simple gain's "Gain" of the first instrument learned on controller 7
// over -30 ... 0 dB, as a user leaves it in a first instance's host state:
// the mapping moves with that instance's state into a second one, and
// controller values sent through the plug-in set the rendered level where
// the range puts them.
TEST (TestBundle, AControllerOnTheSimpleGainMovesWithTheStateAndSetsTheLevel)
{
    const ScopedTestPreset preset (dataFile ("test-wave-filter-gain.json").getFullPathName());

    auto first = load (testBundle());
    auto second = load (testBundle());
    ASSERT_TRUE (first != nullptr && second != nullptr);

    const auto hostState = first->getState();
    auto v = vantor::test::controlDataOf (hostState);
    ASSERT_TRUE (v.getChildWithName ("MidiAutomation").isValid());

    juce::ValueTree mapping ("Controller");
    mapping.setProperty ("Controller", 7, nullptr);
    mapping.setProperty ("Processor", "Out Gain", nullptr);
    mapping.setProperty ("MacroIndex", -1, nullptr);
    mapping.setProperty ("Start", -30.0, nullptr);
    mapping.setProperty ("End", 0.0, nullptr);
    mapping.setProperty ("FullStart", -100.0, nullptr);
    mapping.setProperty ("FullEnd", 0.0, nullptr);
    mapping.setProperty ("Attribute", "Gain", nullptr);
    v.getChildWithName ("MidiAutomation").appendChild (mapping, nullptr);

    juce::MemoryOutputStream chunk;
    v.writeToStream (chunk);
    first->setState (vantor::test::withComponentState (hostState, chunk.getMemoryBlock()));

    // Saved by the first instance, restored into the second.
    second->setState (first->getState());

    const auto mappings = vantor::test::controlDataOf (second->getState()).getChildWithName ("MidiAutomation");
    ASSERT_EQ (mappings.getNumChildren(), 1);
    const auto restored = mappings.getChild (0);
    EXPECT_EQ ((int) restored["Controller"], 7);
    EXPECT_EQ (restored["Processor"].toString(), "Out Gain");
    EXPECT_EQ (restored["Attribute"].toString(), "Gain");
    EXPECT_EQ ((double) restored["Start"], -30.0);
    EXPECT_EQ ((double) restored["End"], 0.0);

    // A restored state ends every note in the engine's next block.
    auto settle = options (512);
    settle.tailSeconds = 0.0;
    settle.minimumSamples = 512;
    second->render ({}, settle);

    // Note 57 for a second, with the controller at a value ahead of it.
    const auto renderAt = [&] (int value)
    {
        juce::MidiMessageSequence seq;
        seq.addEvent (juce::MidiMessage::controllerEvent (1, 7, value), 0.0);
        seq.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0.0);
        seq.addEvent (juce::MidiMessage::noteOff (1, 57), rate);
        seq.updateMatchedPairs();
        return second->render (seq, options (512));
    };

    const auto top = renderAt (127);
    const auto from = (int) (0.25 * rate);
    const auto window = 1 << 15;
    ASSERT_GT (top.getNumSamples(), from + window);

    for (const auto value : { 0, 32, 64, 100 })
    {
        const auto out = renderAt (value);
        ASSERT_GT (out.getNumSamples(), from + window);

        // 0 is the range's start, 127 its end, in between in proportion.
        const auto expected = -30.0 + 30.0 * value / 127.0;

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto level = 20.0 * std::log10 (out.getRMSLevel (ch, from, window) / top.getRMSLevel (ch, from, window));
            EXPECT_NEAR (level, expected, 0.1) << "value " << value << ", channel " << ch;
        }
    }
}

// The route lives in the test bundle alone: the product's binary has no
// symbol of the test code and no text of the route (the variable, the
// report, the test module types), where the test bundle's binary has them.
TEST (TestBundle, TheProductsBinaryCarriesNoTraceOfTheRoute)
{
    const auto productBinary = juce::File (CORVANE_VST3_BINARY_DIR).getChildFile ("Corvane.so");
    const auto testBinary = juce::File (CORVANE_TEST_VST3_BINARY_DIR).getChildFile ("CorvaneTest.so");
    ASSERT_TRUE (productBinary.existsAsFile() && testBinary.existsAsFile());

    const char* const texts[] = { testPresetVariable, vantor::test::testWebViewPageVariable, vantor::test::testServerVariable,
                                  "Corvane Test: ", "TestSineSynth", "TestEnvelope", "test preset" };

    for (const auto& [binary, isTestBundle] : { std::pair { productBinary, false }, std::pair { testBinary, true } })
    {
        const auto symbols = run ({ "nm", "-C", binary.getFullPathName() });
        ASSERT_TRUE (symbols.contains ("vantor::FrontendProcessor")) << "nm found no symbols in " << binary.getFullPathName();
        EXPECT_EQ (symbols.contains ("vantor::test::"), isTestBundle) << binary.getFullPathName();

        const auto strings = run ({ "strings", "-a", binary.getFullPathName() });
        ASSERT_TRUE (strings.contains ("ControlData")) << binary.getFullPathName();

        for (const auto* text : texts)
            EXPECT_EQ (strings.contains (text), isTestBundle) << text << " in " << binary.getFullPathName();
    }
}

//==============================================================================
// tools/data/test-sampler.json (tests/frontend/presets/SamplerHarnessSupport.h): the
// sampler streams its monolith, which the test writes into a library that
// the sample link names, and the held root note comes out as the material
// went in, at every block size; without the monolith the bundle is silent.
class TestSamplerTest : public ::testing::TestWithParam<int> {};

juce::MidiMessageSequence heldRootNote()
{
    using vantor::test::HarnessSampler;
    juce::MidiMessageSequence note;
    note.addEvent (juce::MidiMessage::noteOn (1, HarnessSampler::rootNote, (juce::uint8) 100), 0.0);
    note.addEvent (juce::MidiMessage::noteOff (1, HarnessSampler::rootNote), (double) (HarnessSampler::length + 4800));
    note.updateMatchedPairs();
    return note;
}

TEST_P (TestSamplerTest, TheHeldRootNoteIsTheMonolithsMaterial)
{
    using vantor::test::HarnessSampler;
    static_assert (HarnessSampler::sampleRate == rate, "the material plays at the host's rate");

    const int blockSize = GetParam();
    HarnessSampler::installLibrary ("Bundle Library");
    const ScopedTestPreset preset (HarnessSampler::presetFile().getFullPathName());

    auto plugin = load (testBundle(), blockSize);
    ASSERT_NE (plugin, nullptr);
    const auto out = plugin->render (heldRootNote(), options (blockSize));
    HarnessSampler::expectSource (out, "blocks of " + juce::String (blockSize));
}

INSTANTIATE_TEST_SUITE_P (TestBundle, TestSamplerTest, ::testing::Values (37, 512, 4096));

// tools/data/test-sampler-script.json: the same sampler with a script MIDI
// processor whose onInit selects every sound through the "Sampler" object
// and moves its root from 60 to 53, so the held note 60 plays the material
// a fifth higher: it lasts 2^(-7/12) as long. The pitch is read from the
// sounding lengths of the two renders (within 10 cents).
int soundingLength (const juce::AudioBuffer<float>& b)
{
    int first = -1, last = -1;

    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
        {
            if (std::abs (b.getSample (c, i)) > 1.0e-4f)
            {
                if (first < 0)
                    first = i;

                last = i;
            }
        }
    }

    return first < 0 ? 0 : last - first + 1;
}

TEST (TestBundle, TheScriptedSamplerPlaysTheRootNoteAFifthHigher)
{
    using vantor::test::HarnessSampler;
    HarnessSampler::installLibrary ("Scripted Library");

    const auto plain = renderPreset (HarnessSampler::presetFile(), heldRootNote());
    const auto scripted = renderPreset (juce::File (CORVANE_SOURCE_DIR "/tools/data/test-sampler-script.json"), heldRootNote());

    const auto plainLength = soundingLength (plain);
    const auto scriptedLength = soundingLength (scripted);
    ASSERT_GT (plainLength, HarnessSampler::length / 2);
    ASSERT_GT (scriptedLength, 0);

    const auto cents = 1200.0 * std::log2 ((double) plainLength / (double) scriptedLength);
    EXPECT_NEAR (cents, 700.0, 10.0) << plainLength << " and " << scriptedLength << " samples";
}

TEST (TestBundle, TheSamplerWithoutItsMonolithIsSilent)
{
    using vantor::test::HarnessSampler;
    HarnessSampler::installLibrary ("Library Without Monolith", false);
    const ScopedTestPreset preset (HarnessSampler::presetFile().getFullPathName());

    auto plugin = load (testBundle());
    ASSERT_NE (plugin, nullptr);
    RenderStats st;
    plugin->render (heldRootNote(), options (512), &st);
    EXPECT_TRUE (st.isSilent()) << st.toText();
}


//==============================================================================
// The sustain pedal holds a note released at 12,000 until the pedal is
// lifted at 48,000, at every block size, in the sine and the sampler alike:
// the host sends the pedal as a parameter change at its sample offset and
// the generators handle it at that position, so the render is the one of
// the same note released by a note-off at 48,000 (note-offs act at their
// sample). The only difference allowed is the rounding of the sampler's
// interpolation across the extra sub-block that the held note-off makes
// (below -80 dB); a release one 8-sample step early or late differs by
// about 100 times that.
TEST (TestBundle, TheSustainPedalReleasesTheNoteAtItsSampleAtEveryBlockSize)
{
    using vantor::test::HarnessSampler;
    static_assert (HarnessSampler::length > 60000 * 1.7, "the sampler's note lasts the render");

    struct Instrument
    {
        const char* name;
        std::function<juce::File()> preset;
    };

    // Note 69 reads the sampler's material 1.68 times as fast: at 48,000
    // it plays a saw, not one of the material's silent sections.
    const Instrument instruments[] = {
        { "the test sine", [] { return dataFile ("test-sine.json"); } },
        { "the sampler", [] { HarnessSampler::installLibrary ("Pedal Library"); return HarnessSampler::presetFile(); } },
    };

    constexpr int pedalUp = 48000, length = 60000;

    juce::MidiMessageSequence pedal, noteOff;
    juce::String error;
    ASSERT_TRUE (parseEventList ("0:cc:1:64:127,0:on:1:69:100,12000:off:1:69,48000:cc:1:64:0", pedal, error)) << error;
    ASSERT_TRUE (parseEventList ("0:on:1:69:100,48000:off:1:69", noteOff, error)) << error;

    for (const auto& instrument : instruments)
    {
        const ScopedTestPreset preset (instrument.preset().getFullPathName());

        for (const auto blockSize : { 1, 7, 512, 8192 })
        {
            SCOPED_TRACE (juce::String (instrument.name) + ", blocks of " + juce::String (blockSize));

            auto o = options (blockSize);
            o.tailSeconds = 0.0;
            o.minimumSamples = length;

            const auto render = [&] (const juce::MidiMessageSequence& events)
            {
                auto plugin = load (testBundle(), blockSize);
                return plugin != nullptr ? plugin->render (events, o) : juce::AudioBuffer<float>();
            };

            const auto released = render (pedal);
            const auto reference = render (noteOff);
            ASSERT_EQ (released.getNumSamples(), length);
            ASSERT_EQ (reference.getNumSamples(), length);

            for (int ch = 0; ch < 2; ++ch)
            {
                EXPECT_GT (released.getMagnitude (ch, pedalUp - 4800, 4800), 0.1f) << "held by the pedal";
                EXPECT_LT (released.getMagnitude (ch, pedalUp + 4800, length - pedalUp - 4800), 1.0e-3f) << "released";

                auto largest = 0.0f;
                int at = -1;

                for (int i = 0; i < length; ++i)
                {
                    const auto d = std::abs (released.getSample (ch, i) - reference.getSample (ch, i));

                    if (d > largest)
                    {
                        largest = d;
                        at = i;
                    }
                }

                EXPECT_LT (largest, 1.0e-4f) << "channel " << ch << ", sample " << at;
            }
        }
    }
}

// tools/data/midi/phrase.mid (notes, the pedal down and up, a pitch bend) through
// the test sine and the first instrument: in blocks of 8,192 samples the
// same as in blocks of 512, to within -90 dB of its peak.
TEST (TestBundle, ThePhraseRendersTheSameInSmallAndLargeBlocks)
{
    const auto phrase = midiFile ("midi/phrase.mid");

    for (const auto* file : { "test-sine.json", "test-wave-filter-gain.json" })
    {
        SCOPED_TRACE (file);
        const ScopedTestPreset preset (dataFile (file).getFullPathName());

        const auto render = [&] (int blockSize)
        {
            auto plugin = load (testBundle(), blockSize);
            return plugin != nullptr ? plugin->render (phrase, options (blockSize)) : juce::AudioBuffer<float>();
        };

        const auto small = render (512);
        const auto large = render (8192);
        ASSERT_EQ (small.getNumSamples(), large.getNumSamples());
        ASSERT_EQ (small.getNumChannels(), 2);

        auto peak = 0.0f, difference = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
        {
            peak = juce::jmax (peak, small.getMagnitude (ch, 0, small.getNumSamples()));

            for (int i = 0; i < small.getNumSamples(); ++i)
                difference = juce::jmax (difference, std::abs (small.getSample (ch, i) - large.getSample (ch, i)));
        }

        ASSERT_GT (peak, 0.1f);
        EXPECT_LT (difference, peak * std::pow (10.0f, -90.0f / 20.0f)) << "largest difference " << difference << " of a peak of " << peak;
    }
}

//==============================================================================
// tools/data/effects/test-fx-dynamics.json: the waveform generator's rectangle wave
// (pulse width 0.5) brought to -10 dBFS by a simple gain, then through the
// dynamics effect's compressor (-30 dB, 4:1); the variant with only the
// limiter at -6 dB plays the wave at 0 dBFS.
juce::var& dynamicsEffect (juce::var& preset, int index = 1)
{
    auto& fx = rootChildren (preset)[4]["children"][1]["children"][3];
    return (*fx["children"][1]["children"].getArray()).getReference (index);
}

TEST (TestBundle, TheDynamicsEffectCompressesAndLimitsTheRectangleWave)
{
    juce::MidiMessageSequence note;
    note.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0.0);
    note.addEvent (juce::MidiMessage::noteOff (1, 57), rate);
    note.updateMatchedPairs();

    const auto renderWith = [&] (const juce::File& presetFile)
    {
        const ScopedTestPreset preset (presetFile.getFullPathName());
        auto plugin = load (testBundle());
        return plugin != nullptr ? plugin->render (note, options (512)) : juce::AudioBuffer<float>();
    };

    const auto set = [] (const juce::var& node, const char* id, juce::var value) { node["properties"].getDynamicObject()->setProperty (id, value); };

    const auto compressed = renderWith (dataFile ("effects/test-fx-dynamics.json"));
    const auto dry = renderWith (editedPreset ("effects/test-fx-dynamics.json", "dynamics-dry.json", [&] (juce::var& preset)
    {
        set (dynamicsEffect (preset), "Bypassed", true);
    }));

    const auto limiterPreset = [&] (const juce::String& name, bool bypassed)
    {
        return editedPreset ("effects/test-fx-dynamics.json", name, [&] (juce::var& preset)
        {
            set (dynamicsEffect (preset, 0), "Gain", 0.0);
            auto& d = dynamicsEffect (preset);
            set (d, "CompressorEnabled", 0.0);
            set (d, "LimiterEnabled", 1.0);
            set (d, "Bypassed", bypassed);
        });
    };

    const auto limited = renderWith (limiterPreset ("dynamics-limiter.json", false));
    const auto loud = renderWith (limiterPreset ("dynamics-loud.json", true));

    const auto ms = [] (double t) { return (int) (t * rate / 1000.0); };

    for (const auto* b : { &compressed, &dry, &limited, &loud })
        ASSERT_GT (b->getNumSamples(), ms (900.0));

    const auto db = [] (double g) { return 20.0 * std::log10 (g); };

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto from = ms (200.0), length = ms (700.0);

        // The dry wave sits at -10 dBFS; the compressor takes 15 dB off.
        EXPECT_NEAR (db (dry.getMagnitude (ch, from, length)), -10.0, 0.5) << ch;
        EXPECT_NEAR (db (compressed.getRMSLevel (ch, from, length) / dry.getRMSLevel (ch, from, length)), -15.0, 0.5) << ch;

        // The limiter holds the 0 dBFS wave's peaks at -6 dB.
        EXPECT_GT (db (loud.getMagnitude (ch, from, length)), -0.5) << ch;
        EXPECT_LE (db (limited.getMagnitude (ch, ms (100.0), ms (800.0))), -6.0 + 0.1) << ch;
        EXPECT_GT (db (limited.getMagnitude (ch, ms (100.0), ms (800.0))), -7.0) << ch;
    }
}

// The other mix effects' test presets: the waveform generator through a
// simple gain (index 0) and the effect (index 1). Each renders note 57 as it
// is and with the effect bypassed (the dry render).
struct EffectRenders
{
    juce::AudioBuffer<float> wet, dry;
};

// With an edit, both renders play the edited preset.
EffectRenders renderWetAndDry (const char* presetName, const juce::MidiMessageSequence& notes,
                               const std::function<void (juce::var&)>& edit = {})
{
    const auto renderWith = [&] (const juce::File& presetFile)
    {
        const ScopedTestPreset preset (presetFile.getFullPathName());
        auto plugin = load (testBundle());
        return plugin != nullptr ? plugin->render (notes, options (512)) : juce::AudioBuffer<float>();
    };

    EffectRenders r;
    r.wet = renderWith (edit ? editedPreset (presetName, juce::String ("wet-") + dataFile (presetName).getFileName(), edit) : dataFile (presetName));
    r.dry = renderWith (editedPreset (presetName, juce::String ("dry-") + dataFile (presetName).getFileName(), [&] (juce::var& preset)
    {
        if (edit)
            edit (preset);

        dynamicsEffect (preset)["properties"].getDynamicObject()->setProperty ("Bypassed", true);
    }));
    return r;
}

juce::MidiMessageSequence oneNote (int note, int velocity = 100)
{
    juce::MidiMessageSequence seq;
    seq.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0.0);
    seq.addEvent (juce::MidiMessage::noteOff (1, note), rate);
    seq.updateMatchedPairs();
    return seq;
}

TEST (TestBundle, TheSaturatorShapesASineOfHalfScaleToThreeQuarters)
{
    const auto r = renderWetAndDry ("effects/test-fx-saturator.json", oneNote (57));
    const auto from = (int) (0.2 * rate), length = (int) (0.6 * rate);
    ASSERT_GT (r.wet.getNumSamples(), from + length);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (r.dry.getMagnitude (ch, from, length), 0.5f, 0.002f) << ch;
        EXPECT_NEAR (r.wet.getMagnitude (ch, from, length), 0.75f, 0.002f) << ch;
    }
}

// tools/data/effects/test-fx-shape.json: a -20 dBFS sine into the shape effect
// (filters bypassed, limiter off, Gain 30 dB, autogain on). Linear: the
// autogain undoes the gain. Saturate: the curve of a = 0.99 x 30 / 60 on
// gain x input, times the autogain factor 64 / sum |curve (i / 127 x gain)|.
TEST (TestBundle, TheShapeEffectKeepsItsLevelInLinearAndSaturatesWithItsAutogain)
{
    const auto from = (int) (0.2 * rate), length = (int) (0.6 * rate);
    const auto linear = renderWetAndDry ("effects/test-fx-shape.json", oneNote (57));
    ASSERT_GT (linear.wet.getNumSamples(), from + length);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (linear.dry.getMagnitude (ch, from, length), 0.1f, 0.002f) << ch;
        EXPECT_NEAR (20.0 * std::log10 (linear.wet.getMagnitude (ch, from, length) / linear.dry.getMagnitude (ch, from, length)), 0.0, 0.1) << ch;
    }

    const auto saturated = renderWetAndDry ("effects/test-fx-shape.json", oneNote (57), [] (juce::var& preset)
    {
        dynamicsEffect (preset)["properties"].getDynamicObject()->setProperty ("Mode", 6.0);
    });

    const auto gain = std::pow (10.0f, 30.0f / 20.0f);
    const auto a = 0.99f * 30.0f / 60.0f;
    const auto k = 2.0f * a / (1.0f - a);
    const auto curve = [k] (float x) { return (1.0f + k) * x / (1.0f + k * std::abs (x)); };
    auto sum = 0.0f;

    for (int i = 0; i < 128; ++i)
        sum += std::abs (curve ((float) i / 127.0f * gain));

    const auto factor = 64.0f / sum;
    ASSERT_EQ (saturated.wet.getNumSamples(), saturated.dry.getNumSamples());

    for (int ch = 0; ch < 2; ++ch)
        for (int i = from; i < from + length; ++i)
            ASSERT_NEAR (saturated.wet.getSample (ch, i), factor * curve (gain * saturated.dry.getSample (ch, i)), 1.0e-4f) << ch << " " << i;
}

// tools/data/effects/test-fx-polyshape.json: the sine's voices through the
// polyshape effect at Drive 0 dB, Linear: twice the voice over 1.03162.
TEST (TestBundle, ThePolyshapeEffectAtZeroDecibelsLinearScalesTheVoiceByTwoOver1_03162)
{
    const auto r = renderWetAndDry ("effects/test-fx-polyshape.json", oneNote (57));
    ASSERT_EQ (r.wet.getNumSamples(), r.dry.getNumSamples());
    ASSERT_GT (r.dry.getMagnitude (0, 0, r.dry.getNumSamples()), 0.05f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < r.wet.getNumSamples(); ++i)
            ASSERT_NEAR (r.wet.getSample (ch, i), 2.0f / 1.03162f * r.dry.getSample (ch, i), 1.0e-4f) << ch << " " << i;
}

TEST (TestBundle, TheFrozenChorusSubtractsTheDryRenderFiveHundredSamplesLater)
{
    const auto r = renderWetAndDry ("effects/test-fx-chorus.json", oneNote (57));
    ASSERT_GT (r.wet.getNumSamples(), (int) rate);
    ASSERT_EQ (r.wet.getNumSamples(), r.dry.getNumSamples());

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < r.wet.getNumSamples(); ++i)
        {
            const auto delayed = i >= 500 ? r.dry.getSample (ch, i - 500) : 0.0f;
            ASSERT_NEAR (r.wet.getSample (ch, i), 0.53f * r.dry.getSample (ch, i) - 0.47f * delayed, 1.0e-5f) << ch << " " << i;
        }
}

// At Rate 2/3 (a 1 Hz sweep) the chorus's tap runs from the total delay
// D = 500 down to 0 and back once per second. The generator plays noise
// (waveform 5), so that the delay is unambiguous; Feedback 0.5 feeds
// nothing back, so the delayed signal is (0.53 x - wet) / 0.47 of the dry
// render x. Its delay is measured in 20 ms windows as the peak of the
// cross-correlation of both, low-passed alike (noise correlated over a few
// samples follows a tap that moves up to 40 samples in a window), and the
// model B + A (1 - p^2), with p running from -1 to 1 over a period T at
// some start, is fitted to the measured delays: A + B is 500, B is 0 and T
// is 1 s, each within 2 %.
TEST (TestBundle, TheSweepingChorusDelaysFromZeroToFiveHundredSamplesOncePerSecond)
{
    juce::MidiMessageSequence note;
    note.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0.0);
    note.addEvent (juce::MidiMessage::noteOff (1, 57), 3.2 * rate);
    note.updateMatchedPairs();

    const auto r = renderWetAndDry ("effects/test-fx-chorus.json", note, [] (juce::var& preset)
    {
        rootChildren (preset)[4]["properties"].getDynamicObject()->setProperty ("WaveForm1", 5.0);
        dynamicsEffect (preset)["properties"].getDynamicObject()->setProperty ("Rate", 2.0 / 3.0);
    });

    const auto window = (int) (0.02 * rate);
    const auto from = (int) (0.15 * rate), to = (int) (3.15 * rate);
    ASSERT_GT (r.wet.getNumSamples(), to);
    ASSERT_EQ (r.wet.getNumSamples(), r.dry.getNumSamples());

    for (int ch = 0; ch < 2; ++ch)
    {
        // The dry render and the delayed signal, low-passed.
        std::vector<double> x ((size_t) to), y ((size_t) to);
        double lx = 0.0, ly = 0.0;

        for (int i = 0; i < to; ++i)
        {
            const auto dry = (double) r.dry.getSample (ch, i);
            lx = 0.9 * lx + 0.1 * dry;
            ly = 0.9 * ly + 0.1 * (0.53 * dry - (double) r.wet.getSample (ch, i)) / 0.47;
            x[(size_t) i] = lx;
            y[(size_t) i] = ly;
        }

        // Each window's delay (refined between the neighbouring lags) at the
        // window's middle in seconds.
        std::vector<double> times, delays;

        for (int start = from; start + window <= to; start += window)
        {
            std::vector<double> score (560, 0.0);

            for (int lag = 0; lag < (int) score.size(); ++lag)
                for (int i = start; i < start + window; ++i)
                    score[(size_t) lag] += y[(size_t) i] * x[(size_t) (i - lag)];

            const auto best = (int) (std::max_element (score.begin(), score.end()) - score.begin());
            auto delay = (double) best;

            if (best > 0 && best + 1 < (int) score.size())
            {
                const auto a = score[(size_t) best - 1], b = score[(size_t) best], c = score[(size_t) best + 1];
                const auto curvature = a - 2.0 * b + c;
                delay += curvature < 0.0 ? 0.5 * (a - c) / curvature : 0.0;
            }

            times.push_back ((start + 0.5 * window) / rate);
            delays.push_back (delay);
        }

        ASSERT_GE (times.size(), (size_t) 140);

        // The sweep's shape averaged over a window, for a period and start.
        const auto shapes = [&] (double period, double start)
        {
            std::vector<double> s;

            for (const auto t : times)
            {
                double sum = 0.0;

                for (int k = -4; k <= 4; ++k)
                {
                    const auto cycles = (t + k * 0.125 * window / rate - start) / period;
                    const auto p = 2.0 * (cycles - std::floor (cycles)) - 1.0;
                    sum += 1.0 - p * p;
                }

                s.push_back (sum / 9.0);
            }

            return s;
        };

        // The best least-squares fit of B + A shape: over periods of 0.9 to
        // 1.1 s and every start in steps of 5 ms, then in steps of 0.2 ms
        // around the best of those.
        struct Fit
        {
            double period = 1.0, start = 0.0, a = 0.0, b = 0.0, error = std::numeric_limits<double>::max();
        } fit;

        const auto search = [&] (double firstPeriod, double lastPeriod, double firstStart, double lastStart, double step)
        {
            for (auto period = firstPeriod; period <= lastPeriod + 1.0e-9; period += step)
                for (auto start = firstStart; start <= lastStart + 1.0e-9; start += step)
                {
                    const auto sh = shapes (period, start);
                    const auto n = (double) sh.size();
                    double ss = 0.0, sd = 0.0, sss = 0.0, ssd = 0.0, sdd = 0.0;

                    for (size_t i = 0; i < sh.size(); ++i)
                    {
                        ss += sh[i];
                        sd += delays[i];
                        sss += sh[i] * sh[i];
                        ssd += sh[i] * delays[i];
                        sdd += delays[i] * delays[i];
                    }

                    const auto det = n * sss - ss * ss;

                    if (det <= 0.0)
                        continue;

                    const auto a = (n * ssd - ss * sd) / det;
                    const auto b = (sd - a * ss) / n;
                    const auto error = sdd - 2.0 * a * ssd - 2.0 * b * sd + a * a * sss + 2.0 * a * b * ss + b * b * n;

                    if (error < fit.error)
                        fit = { period, start, a, b, error };
                }
        };

        search (0.9, 1.1, 0.0, 1.1, 0.005);
        search (fit.period - 0.005, fit.period + 0.005, fit.start - 0.005, fit.start + 0.005, 0.0002);

        const auto rms = std::sqrt (std::max (0.0, fit.error) / (double) delays.size());
        EXPECT_NEAR (fit.period, 1.0, 0.02) << "channel " << ch;
        EXPECT_NEAR (fit.a + fit.b, 500.0, 10.0) << "channel " << ch;
        EXPECT_NEAR (fit.b, 0.0, 10.0) << "channel " << ch;
        EXPECT_LT (rms, 10.0) << "channel " << ch << ": the delays do not follow the sweep";
        EXPECT_NEAR (*std::max_element (delays.begin(), delays.end()), 500.0, 10.0) << "channel " << ch;
        EXPECT_LT (*std::min_element (delays.begin(), delays.end()), 20.0) << "channel " << ch;
    }
}

// tools/data/effects/test-fx-eq.json: the waveform generator's sine through the
// parametric equaliser with one Peak band at 440 Hz, +6 dB, Q 1: note 69
// comes out 6 dB louder once the band's glide (0.28 s) is over.
TEST (TestBundle, TheEqualisersPeakBandLiftsItsNoteBySixDecibels)
{
    const auto r = renderWetAndDry ("effects/test-fx-eq.json", oneNote (69));
    const auto from = (int) (0.35 * rate), length = (int) (0.5 * rate);
    ASSERT_GT (r.wet.getNumSamples(), from + length);

    for (int ch = 0; ch < 2; ++ch)
    {
        ASSERT_GT (r.dry.getRMSLevel (ch, from, length), 0.1f) << ch;
        EXPECT_NEAR (20.0 * std::log10 (r.wet.getRMSLevel (ch, from, length) / r.dry.getRMSLevel (ch, from, length)), 6.0, 0.1) << ch;
    }
}

// tools/data/effects/test-fx-harmonic.json: the waveform generator's saw at note 57
// (220 Hz) through the harmonic filter with 16 bands, pack A all at -24 dB,
// Q 120 and crossfade 0. Each band is a state-variable bell, (s^2 + k A^2 s
// + 1) / (s^2 + k s + 1) with k = 1 / (A Q) and A = 10^(-24 / 40), taken to
// the sampled domain by the bilinear transform at its prewarped frequency.
// A cut with k = 1 / (A Q) is A Q times as wide as a boost of the same Q
// (about 30 times its Q here), so the bells need a high Q to leave the
// neighbouring harmonics alone: at Q 120 harmonics 1 to 16 come out 24 dB
// (within 1 dB) below the unfiltered render and harmonic 20, above the
// bands, unchanged (within 0.2 dB); each within 0.05 dB of the product of the
// 16 bands' responses at its frequency. (At Q 12 the skirts overlap: -25.4
// dB at harmonic 2, -50 dB at harmonic 14, -5.3 dB at harmonic 20.) The
// monophonic filter on the one note does the same.
TEST (TestBundle, TheHarmonicFiltersCutTheHarmonicsOfTheirNoteByTwentyFourDecibels)
{
    const auto from = (int) (0.3 * rate), length = (int) (0.5 * rate);
    const auto pi = juce::MathConstants<double>::pi;

    // The level of one frequency over the range, through a Hann window.
    const auto level = [&] (const juce::AudioBuffer<float>& b, int ch, double hz)
    {
        std::complex<double> sum;

        for (int i = 0; i < length; ++i)
        {
            const auto w = 0.5 - 0.5 * std::cos (2.0 * pi * i / length);
            sum += w * (double) b.getSample (ch, from + i) * std::polar (1.0, -2.0 * pi * hz * i / rate);
        }

        return std::abs (sum);
    };

    const auto expectedChange = [&] (double hz)
    {
        const auto a = std::pow (10.0, -24.0 / 40.0);
        const auto k = 1.0 / (a * 120.0);
        std::complex<double> h (1.0, 0.0);

        for (int band = 1; band <= 16; ++band)
        {
            const auto s = std::complex<double> (0.0, std::tan (pi * hz / rate) / std::tan (pi * 220.0 * band / rate));
            h *= (s * s + k * a * a * s + 1.0) / (s * s + k * s + 1.0);
        }

        return 20.0 * std::log10 (std::abs (h));
    };

    for (const auto* type : { "HarmonicFilter", "HarmonicFilterMono" })
    {
        const auto r = renderWetAndDry ("effects/test-fx-harmonic.json", oneNote (57), [&] (juce::var& preset)
        {
            dynamicsEffect (preset)["properties"].getDynamicObject()->setProperty ("Type", type);
        });

        ASSERT_GT (r.wet.getNumSamples(), from + length);

        for (int ch = 0; ch < 2; ++ch)
            for (int harmonic = 1; harmonic <= 20; harmonic += harmonic < 16 ? 1 : 4)
            {
                const auto hz = 220.0 * harmonic;
                const auto dry = level (r.dry, ch, hz);
                ASSERT_GT (dry, 1.0) << type << ", harmonic " << harmonic;

                const auto change = 20.0 * std::log10 (level (r.wet, ch, hz) / dry);
                EXPECT_NEAR (change, harmonic <= 16 ? -24.0 : 0.0, harmonic <= 16 ? 1.0 : 0.2) << type << ", channel " << ch << ", harmonic " << harmonic;
                EXPECT_NEAR (change, expectedChange (hz), 0.05) << type << ", channel " << ch << ", harmonic " << harmonic;
            }
    }
}

TEST (TestBundle, ThePhaserWithoutAModulatorMatchesItsStageLoop)
{
    const auto d = 1600.0 / (rate * 0.5);
    const auto a = (1.0 - d) / (1.0 + d);
    const auto fb = 0.5 * 0.99;

    for (const auto note : { 45, 57, 69, 81, 93 })
    {
        const auto f = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        const auto r = renderWetAndDry ("effects/test-fx-phaser.json", oneNote (note));
        const auto from = (int) (0.3 * rate), length = (int) (0.5 * rate);
        ASSERT_GT (r.wet.getNumSamples(), from + length);

        const auto zi = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / rate);
        const auto all = std::pow ((zi - a) / (1.0 - a * zi), 6);
        const auto expected = 20.0 * std::log10 (std::abs (1.0 + all / (1.0 - fb * zi * all)));

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (20.0 * std::log10 (r.wet.getRMSLevel (ch, from, length) / r.dry.getRMSLevel (ch, from, length)), expected, 0.5) << f << " Hz, channel " << ch;
    }
}

TEST (TestBundle, TheStereoEffectPansLoudAndSoftNotesToOppositeSides)
{
    const auto from = (int) (0.2 * rate), length = (int) (0.6 * rate);

    struct Case
    {
        int velocity;
        float chainValue;
    };

    for (const auto& c : { Case { 127, 1.0f }, Case { 1, 2.0f / 127.0f - 1.0f } })
    {
        const auto r = renderWetAndDry ("effects/test-fx-stereo.json", oneNote (57, c.velocity));
        ASSERT_GT (r.wet.getNumSamples(), from + length);
        const auto t = 100.0f * c.chainValue;

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto expected = vantor::BalanceCalculator::getChannelGain (t, ch == 0);
            EXPECT_NEAR (r.wet.getRMSLevel (ch, from, length) / r.dry.getRMSLevel (ch, from, length), expected, 0.01f)
                << "velocity " << c.velocity << ", channel " << ch;
        }
    }
}

} // namespace

namespace
{

//==============================================================================
// The synthesiser-group presets played from a4.mid. The level of one partial
// is read by a Hann-windowed Fourier sum at its frequency, over a steady
// part of the note.
double partialDecibels (const float* x, int numSamples, double frequency)
{
    std::complex<double> sum;

    for (int n = 0; n < numSamples; ++n)
    {
        const auto w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * n / numSamples);
        sum += w * (double) x[n] * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency * n / rate);
    }

    return 20.0 * std::log10 (std::abs (sum) + 1e-30);
}

// tools/data/test-synthgroup-unison.json: one sine child at two unison
// voices, 0.5 semitones apart at each side and spread fully: the lower one
// alone on the left, the upper one alone on the right.
TEST (TestBundle, TheUnisonGroupPlaysItsDetunedVoicesLeftAndRight)
{
    const ScopedTestPreset preset (dataFile ("test-synthgroup-unison.json").getFullPathName());
    auto plugin = load (testBundle());
    ASSERT_NE (plugin, nullptr);

    const auto out = plugin->render (a4(), options (512));
    ASSERT_GT (out.getNumSamples(), (int) rate);
    const auto from = (int) rate / 10;
    const auto length = (int) rate / 2;

    EXPECT_NEAR (vantor::test::measureFrequency (out.getReadPointer (0, from), length, rate), 427.5, 0.5);
    EXPECT_NEAR (vantor::test::measureFrequency (out.getReadPointer (1, from), length, rate), 452.9, 0.5);
}

// tools/data/test-synthgroup-fm.json: a sine carrier at note 69 and a sine
// modulator seven semitones up at gain 1 (index 440 / 659.3): the sidebands
// at the Bessel ratios of that index relative to the carrier.
TEST (TestBundle, TheFmGroupPutsItsSidebandsAtTheBesselRatios)
{
    const ScopedTestPreset preset (dataFile ("test-synthgroup-fm.json").getFullPathName());
    auto plugin = load (testBundle());
    ASSERT_NE (plugin, nullptr);

    const auto out = plugin->render (a4(), options (512));
    const auto from = (int) rate / 10;
    const auto length = 1 << 15;
    ASSERT_GT (out.getNumSamples(), from + length);

    const auto fc = 440.0, fm = 440.0 * std::pow (2.0, 7.0 / 12.0), beta = fc / fm;
    const auto level = [&] (double f) { return partialDecibels (out.getReadPointer (0, from), length, f); };
    const auto carrier = level (fc);
    const auto first = 20.0 * std::log10 (std::cyl_bessel_j (1.0, beta) / std::cyl_bessel_j (0.0, beta));
    const auto second = 20.0 * std::log10 (std::cyl_bessel_j (2.0, beta) / std::cyl_bessel_j (0.0, beta));

    EXPECT_NEAR (first, -9.0, 0.1);
    EXPECT_NEAR (second, -24.4, 0.1);
    EXPECT_NEAR (level (fc + fm) - carrier, first, 1.0);
    EXPECT_NEAR (level (fm - fc) - carrier, first, 1.0);
    EXPECT_NEAR (level (fc + 2.0 * fm) - carrier, second, 1.0);
    EXPECT_NEAR (level (2.0 * fm - fc) - carrier, second, 1.0);
}

} // namespace
