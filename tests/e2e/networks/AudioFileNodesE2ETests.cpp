// Networks that play audio files, through the test bundle at 44.1 kHz:
// tools/data/test-node-fileplayer.json (a scripted synthesiser whose
// network's file player plays "{AUDIO_FILES}tone48k.wav", a 440 Hz sine at
// 48 kHz written here, in "MIDI" mode) plays a4.mid at 440 Hz, and with its
// slot on an SFZ file of one region rooted at 69 (the tone at 44.1 kHz)
// note 81 at 880 Hz; tools/data/test-node-granulator.json (a master
// effect's network whose granulator plays a 1 kHz sine, GrainSize 80,
// Density 0.5) holds note 64 at 1000 Hz and note 76 at 2000 Hz at a steady
// level, both at once in a chord, and is silent soon after the note-offs.
// The state chunk carries both networks into a second instance.

#include "tests/e2e/NetworkRenderSupport.h"
#include "tests/modules/generators/LooperTestSupport.h"

#include <cmath>

using namespace vantor::test::bundle;

namespace
{

#define SKIP_WITHOUT_FILE_NODES()                                                                           \
    {                                                                                                       \
        const auto missing = missingNodeTypes ({ "core.file_player", "core.granulator", "envelope.ahdsr",    \
                                                 "envelope.voice_manager" });                               \
        if (missing.isNotEmpty())                                                                           \
            GTEST_SKIP() << "node types not built into this engine: " << missing;                           \
    }

juce::AudioSampleBuffer sine (double hz, double rate, double seconds)
{
    juce::AudioSampleBuffer b (2, (int) (rate * seconds));

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));

    return b;
}

bool writeTones()
{
    return vantor::test::writeAudioFile ("tone48k.wav", sine (440.0, 48000.0, 3.0), 48000.0, 32).isNotEmpty()
           && vantor::test::writeAudioFile ("tone44k.wav", sine (440.0, 44100.0, 3.0), 44100.0, 32).isNotEmpty()
           && vantor::test::writeAudioFile ("tone1k.wav", sine (1000.0, 44100.0, 3.0), 44100.0, 32).isNotEmpty();
}

juce::MidiMessageSequence heldNotes (std::initializer_list<int> notes, double seconds)
{
    juce::MidiMessageSequence s;

    for (auto note : notes)
    {
        s.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0.0);
        s.addEvent (juce::MidiMessage::noteOff (1, note), std::round (seconds * networkRate));
    }

    s.updateMatchedPairs();
    return s;
}

juce::MidiMessageSequence heldNote (int note, double seconds) { return heldNotes ({ note }, seconds); }

// The preset with its script's file reference replaced.
juce::File withFileReference (const char* preset, const juce::String& name, const juce::String& from, const juce::String& to)
{
    return editedPreset (preset, name, [&] (juce::var& p)
    {
        auto* props = rootChildren (p)[4]["properties"].getDynamicObject();
        props->setProperty ("Script", props->getProperty ("Script").toString().replace (from, to));
    });
}

double rms (const juce::AudioBuffer<float>& b, int from, int to)
{
    return b.getRMSLevel (0, from, to - from);
}

// The power spectrum of channel 0 over [from, to) (Hann window) in 0.5 Hz
// steps within 25 Hz of hz: its total and its centroid. Grains overlap in
// random phases, which spreads a tone over the width of a grain's spectrum.
struct Band { double power = 0.0, centroid = 0.0; };

Band bandAround (const juce::AudioBuffer<float>& b, double hz, int from, int to)
{
    double weighted = 0.0, total = 0.0;

    for (double f = hz - 25.0; f <= hz + 25.0; f += 0.5)
    {
        const auto w = juce::MathConstants<double>::twoPi * f / networkRate;
        double re = 0.0, im = 0.0;

        for (int i = from; i < to; ++i)
        {
            const auto window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (i - from) / (to - from));
            re += window * b.getSample (0, i) * std::cos (w * i);
            im += window * b.getSample (0, i) * std::sin (w * i);
        }

        weighted += f * (re * re + im * im);
        total += re * re + im * im;
    }

    return { total, total > 0.0 ? weighted / total : 0.0 };
}

void expectSteadyAndSilentAfter (const juce::AudioBuffer<float>& out, int from, int to, int off)
{
    // The level of each half of that second within 3 dB of the other (the
    // random phases of overlapping grains make shorter pieces vary more).
    const auto first = rms (out, from, from + (to - from) / 2), second = rms (out, from + (to - from) / 2, to);
    ASSERT_GT (juce::jmin (first, second), 0.01);
    EXPECT_LT (std::abs (juce::Decibels::gainToDecibels (first / second)), 3.0);

    // Silent within 100 ms of the note-off.
    const auto quiet = off + (int) (0.1 * networkRate);
    ASSERT_GT (out.getNumSamples(), quiet + (int) (0.1 * networkRate));
    EXPECT_LT (out.getMagnitude (0, quiet, out.getNumSamples() - quiet), 1.0e-4f);
}

} // namespace

TEST (AudioFileNodesE2E, TheFilePlayerPlaysTheFilesToneAtTheNotesOwnPitchOrAtTheZonesRoot)
{
    SKIP_WITHOUT_FILE_NODES();
    ASSERT_TRUE (writeTones());

    const auto events = a4At44k();
    const auto on = firstEvent (events, true), off = firstEvent (events, false);
    ASSERT_GE (on, 0);
    ASSERT_GT (off, on + (int) (0.3 * networkRate));

    const auto out = renderPresetFile (dataFile ("test-node-fileplayer.json"), events);
    ASSERT_GT (out.getNumSamples(), off);
    EXPECT_NEAR (frequencyOf (out, on + 2000, off - 1000), 440.0, 0.5);
    EXPECT_GT (out.getMagnitude (0, on, off - on), 0.3f);
    EXPECT_LT (out.getMagnitude (0, 0, juce::jmax (1, on)), 1.0e-4f);

    // One SFZ region rooted at 69 over the 44.1 kHz tone: note 81 plays it an
    // octave up.
    const auto folder = vantor::FrontendHandler::getAudioFilesFolder();
    const auto sfz = folder.getChildFile ("tone.sfz");
    ASSERT_TRUE (sfz.replaceWithText ("<region> sample=tone44k.wav pitch_keycenter=69\n"));

    const auto preset = withFileReference ("test-node-fileplayer.json", "test-node-fileplayer-sfz.json", "{AUDIO_FILES}tone48k.wav",
                                           "{XYZ::SFZ}" + sfz.getFullPathName());
    const auto octave = renderPresetFile (preset, heldNote (81, 1.0));
    EXPECT_NEAR (frequencyOf (octave, 2000, (int) (0.9 * networkRate)), 880.0, 1.0);
}

TEST (AudioFileNodesE2E, TheGranulatorHoldsTheNotesPitchAtASteadyLevelAndEndsWithTheNote)
{
    SKIP_WITHOUT_FILE_NODES();
    ASSERT_TRUE (writeTones());

    struct Case { int note; double hz, tolerance; };

    for (const auto& c : { Case { 64, 1000.0, 2.0 }, Case { 76, 2000.0, 4.0 } })
    {
        SCOPED_TRACE (c.note);
        const auto seconds = 1.5;
        const auto off = (int) std::round (seconds * networkRate);
        const auto out = renderPresetFile (dataFile ("test-node-granulator.json"), heldNote (c.note, seconds));
        ASSERT_GT (out.getNumSamples(), off + (int) (0.2 * networkRate));

        // The tone's frequency is the centroid of the power spectrum over one
        // second within 25 Hz of the expected one.
        const int from = (int) (0.25 * networkRate), to = from + (int) networkRate;
        const auto band = bandAround (out, c.hz, from, to);
        ASSERT_GT (band.power, 0.0);
        EXPECT_NEAR (band.centroid, c.hz, c.tolerance);
        expectSteadyAndSilentAfter (out, from, to, off);

        // The level of the cloud the grain timing asks for, within 2 dB:
        // one grain per 883 samples (spacing 882 plus the due sample), each
        // a window of 3528 file samples read at the note's ratio with a
        // quarter rising and a quarter falling, its squared envelope over
        // the tone's mean square of 0.125, and the output gain (882 /
        // 3528)^0.3. Grains that fade, stop early or are skipped fall short
        // of it; steady halves alone would not show that.
        const double length = 3528.0, ramp = 882.0, ratio = c.hz / 1000.0;
        const auto energyPerGrain = (2.0 * ramp / 5.0 + (length - 2.0 * ramp)) / ratio * 0.125;
        const auto outputGain = std::pow (882.0 / length, 0.3);
        const auto expected = std::sqrt (energyPerGrain / 883.0) * outputGain;
        const auto measured = rms (out, from, to);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (measured / expected), 0.0, 2.0) << measured << " against " << expected;
    }
}

TEST (AudioFileNodesE2E, TheGranulatorSharesItsGrainsBetweenBothNotesOfAChord)
{
    SKIP_WITHOUT_FILE_NODES();
    ASSERT_TRUE (writeTones());

    // One granulator holds both notes and picks one of them for each grain
    // at random, so each note gets about half the grains it gets alone: its
    // band holds about half (-3 dB) of its power alone, within 2 dB either
    // way. A granulator that kept only the later note, or ran twice per
    // block, would leave the 1 kHz band empty or double a band's power.
    const auto seconds = 1.5;
    const auto off = (int) std::round (seconds * networkRate);
    const int from = (int) (0.25 * networkRate), to = from + (int) networkRate;
    const auto preset = dataFile ("test-node-granulator.json");

    const auto low = renderPresetFile (preset, heldNote (64, seconds));
    const auto high = renderPresetFile (preset, heldNote (76, seconds));
    const auto chord = renderPresetFile (preset, heldNotes ({ 64, 76 }, seconds));
    ASSERT_GT (chord.getNumSamples(), off);

    struct Case { const char* name; const juce::AudioBuffer<float>& alone; double hz; };

    for (const auto& c : { Case { "1 kHz", low, 1000.0 }, Case { "2 kHz", high, 2000.0 } })
    {
        SCOPED_TRACE (c.name);
        const auto alone = bandAround (c.alone, c.hz, from, to).power;
        const auto inChord = bandAround (chord, c.hz, from, to).power;
        ASSERT_GT (alone, 0.0);
        EXPECT_NEAR (10.0 * std::log10 (inChord / alone), -3.0, 2.0) << inChord << " against " << alone;
    }

    expectSteadyAndSilentAfter (chord, from, to, off);
}

TEST (AudioFileNodesE2E, TheStateChunkCarriesBothNetworksIntoASecondInstance)
{
    SKIP_WITHOUT_FILE_NODES();
    ASSERT_TRUE (writeTones());
    expectStateCarriesTheNetworks (dataFile ("test-node-fileplayer.json"), "File Synth");
    expectStateCarriesTheNetworks (dataFile ("test-node-granulator.json"), "Grain FX");
}
