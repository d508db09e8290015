// SFZ instruments played through the test bundle: tools/data/sfz/
// opcodes.sfz imported in this process into the sampler of a copy of
// tools/data/test-sampler-sfz.json, whose notes each play their region's
// tone at tone x 2^((note - root) / 12 + tune / 1200) and at the region's
// volume, with the velocity layers split where the file splits them and the
// two round robins taking turns; and conventions.sfz (note names with
// flats, the top key, decimals, defines and includes), whose every note
// plays within a cent of its pitch. Then the files of tests/sampler/data/sfz
// with the structures SFZ files have as the format defines them: a kit of
// three groups plays every key on every hit, regions of one file play their
// own lengths (and end=-1 silences only its region), a sample whose file
// defines a loop still sounds after 5 s, and notes played from a file's own
// root (pitch_keycenter=sample) sound at their pitch, as corvane-host's
// --notes hears them.

#include "sampler/xyz/SfzImporter.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/sampler/xyz/SfzFixtureSamples.h"
#include "tests/support/ChildRun.h"
#include "tests/support/SignalTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vantor::test::bundle;

namespace
{
constexpr int noteLength = 12000;
constexpr int noteDistance = 16800;

struct PlayedNote
{
    int note, velocity;
    double tone;  // Hz of the region's file
    double root;  // the region's root note
    double tune;  // cents
    double volume; // dB
};

juce::String describe (const PlayedNote& n, int index)
{
    return "note " + juce::String (index) + " (" + juce::String (n.note) + ", velocity " + juce::String (n.velocity) + ")";
}

// The imported SFZ file as the sample map of a copy of the SFZ test preset.
juce::File presetWithSfz (const juce::File& sfz, const juce::String& presetName)
{
    vantor::SfzImporter importer (sfz, nullptr);
    const auto map = importer.createSampleMapTree();

    return vantor::test::bundle::editedPreset ("test-sampler-sfz.json", presetName, [&] (juce::var& preset)
    {
        auto sampler = rootChildren (preset)[4];
        ASSERT_EQ (sampler["properties"]["Type"].toString(), "StreamingSampler");

        // The sampler and its map take the import's round-robin count.
        const auto groups = map["RRGroupAmount"];
        sampler["properties"].getDynamicObject()->setProperty ("RRGroupAmount", groups);

        for (auto& child : *sampler["children"].getArray())
        {
            if (child["type"].toString() != "samplemap")
                continue;

            child["properties"].getDynamicObject()->setProperty ("RRGroupAmount", groups);

            juce::Array<juce::var> samples;

            for (const auto& s : map)
            {
                auto* properties = new juce::DynamicObject();

                for (int i = 0; i < s.getNumProperties(); ++i)
                    properties->setProperty (s.getPropertyName (i), s[s.getPropertyName (i)]);

                auto* sample = new juce::DynamicObject();
                sample->setProperty ("type", "sample");
                sample->setProperty ("properties", juce::var (properties));
                samples.add (juce::var (sample));
            }

            child.getDynamicObject()->setProperty ("children", samples);
        }
    });
}

juce::File presetWithSfz (const char* sfzName, const juce::String& presetName)
{
    return presetWithSfz (juce::File (CORVANE_SOURCE_DIR "/tools/data/sfz").getChildFile (sfzName), presetName);
}

// The fixtures of tests/sampler/data/sfz with their samples, in the test's
// home.
juce::File formatFixtures()
{
    const auto folder = vantor::test::testHome().getChildFile ("sfz-format");
    EXPECT_TRUE (vantor::test::installSfzFixtures (folder));
    return folder;
}

juce::MidiMessageSequence notesOf (const PlayedNote* notes, int numNotes)
{
    juce::MidiMessageSequence events;

    for (int i = 0; i < numNotes; ++i)
    {
        const auto start = i * noteDistance;
        events.addEvent (juce::MidiMessage::noteOn (1, notes[i].note, (juce::uint8) notes[i].velocity), (double) start);
        events.addEvent (juce::MidiMessage::noteOff (1, notes[i].note), (double) (start + noteLength));
    }

    events.updateMatchedPairs();
    return events;
}

// The frequency from the first to the last upward zero crossing, each
// placed between its two samples.
double preciseFrequency (const float* data, int numSamples, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int i = 1; i < numSamples; ++i)
    {
        if (data[i - 1] < 0.0f && data[i] >= 0.0f)
        {
            const auto at = (double) (i - 1) + (double) -data[i - 1] / (double) (data[i] - data[i - 1]);

            if (first < 0.0)
                first = at;

            last = at;
            ++crossings;
        }
    }

    return crossings > 1 ? (double) (crossings - 1) * sampleRate / (last - first) : 0.0;
}
} // namespace

TEST (SfzImport, AnImportedInstrumentPlaysEachRegionsToneAtItsPitchAndVolume)
{
    const auto json = presetWithSfz ("opcodes.sfz", "sfz-import.json");

    // The sampler starts in round robin 1 and steps on at every note: the
    // first note plays round robin 2, the next 1, and so on.
    const PlayedNote notes[] = {
        { 57, 40, 247.0, 57.0, 0.0, -1.0 },    // round robin 2: one layer
        { 57, 40, 220.0, 57.0, 10.0, -5.0 },   // round robin 1: the soft layer
        { 59, 100, 247.0, 57.0, 0.0, -1.0 },    // hikey=b3 is 59
        { 57, 100, 330.0, 57.0, 0.0, -5.0 },   // the loud layer
        { 72, 100, 294.0, 72.0, -20.0, -1.0 }, // key=72
        { 72, 100, 440.0, 72.0, 0.0, -8.0 },   // key=72 with its own volume
        { 50, 63, 247.0, 57.0, 0.0, -1.0 },
        { 50, 64, 330.0, 57.0, 0.0, -5.0 },    // lovel=64 is loud
        { 50, 100, 247.0, 57.0, 0.0, -1.0 },
        { 50, 63, 220.0, 57.0, 10.0, -5.0 },   // hivel=63 is soft
    };

    const auto start = (int) std::size (notes) * noteDistance;
    const auto out = renderPreset (json, notesOf (notes, (int) std::size (notes)), start);
    ASSERT_GE (out.getNumSamples(), start);

    for (int i = 0; i < (int) std::size (notes); ++i)
    {
        const auto& n = notes[i];
        const auto from = i * noteDistance + 2400;
        const auto length = 7200;
        const auto expectedPitch = n.tone * std::pow (2.0, (n.note - n.root) / 12.0 + n.tune / 1200.0);

        for (int c = 0; c < 2; ++c)
        {
            const auto* data = out.getReadPointer (c, from);
            EXPECT_NEAR (vantor::test::measureFrequency (data, length, rate), expectedPitch, 0.5) << describe (n, i) << ", channel " << c;

            const auto peak = out.getMagnitude (c, from, length);
            EXPECT_NEAR (juce::Decibels::gainToDecibels ((double) peak / 0.5, -200.0), n.volume, 0.1) << describe (n, i) << ", channel " << c;
        }
    }
}

TEST (SfzImport, AnInstrumentWrittenAfterTheFormatsConventionsPlaysEveryNoteWithinACent)
{
    const auto json = presetWithSfz ("conventions.sfz", "sfz-conventions.json");

    // Each note with its region's tone, root, tune (with its decimals) and
    // volume (the region's own, else the included global's -1.5 dB); one
    // region is panned to -50.5.
    const PlayedNote notes[] = {
        { 48, 40, 220.0, 57.0, 12.5, -6.5 },    // lokey=c3, the soft layer (hivel=$SOFT)
        { 51, 40, 220.0, 57.0, 12.5, -6.5 },    // hikey=eb3
        { 51, 100, 330.0, 57.0, 0.0, -1.5 },    // the loud layer, panned
        { 52, 100, 247.0, 58.0, -7.25, -1.5 },  // lokey=e3, pitch_keycenter=bb3
        { 56, 100, 247.0, 58.0, -7.25, -1.5 },  // hikey=ab3
        { 61, 100, 294.0, 61.0, -33.3, 2.25 },  // key=db4
        { 126, 100, 440.0, 127.0, 0.5, -1.5 },  // lokey=f#9, from the nested include
        { 127, 100, 440.0, 127.0, 0.5, -1.5 },  // hikey=g9: the top key plays
    };

    const auto numNotes = (int) std::size (notes);
    const auto out = renderPreset (json, notesOf (notes, numNotes), numNotes * noteDistance);
    ASSERT_GE (out.getNumSamples(), numNotes * noteDistance);

    for (int i = 0; i < numNotes; ++i)
    {
        const auto& n = notes[i];
        const auto from = i * noteDistance + 2400;
        const auto length = 7200;
        const auto expectedPitch = n.tone * std::pow (2.0, (n.note - n.root) / 12.0 + n.tune / 1200.0);

        // The balance law of the sampler's pan: both sides 1 at the centre.
        const auto panned = n.note == 51 && n.velocity > 63;
        const auto angle = (-0.505 + 1.0) * juce::MathConstants<double>::pi / 4.0;
        const double balance[] = { panned ? std::sqrt (2.0) * std::cos (angle) : 1.0, panned ? std::sqrt (2.0) * std::sin (angle) : 1.0 };

        for (int c = 0; c < 2; ++c)
        {
            const auto* data = out.getReadPointer (c, from);
            const auto cents = 1200.0 * std::log2 (preciseFrequency (data, length, rate) / expectedPitch);
            EXPECT_NEAR (cents, 0.0, 1.0) << describe (n, i) << ", channel " << c;

            const auto peak = out.getMagnitude (c, from, length);
            EXPECT_NEAR (juce::Decibels::gainToDecibels ((double) peak / (0.5 * balance[c]), -200.0), n.volume, 0.1)
                << describe (n, i) << ", channel " << c;
        }
    }
}

TEST (SfzImport, AKitOfThreeGroupsPlaysEveryKeyOnEveryHit)
{
    const auto json = presetWithSfz (formatFixtures().getChildFile ("three_groups.sfz"), "sfz-kit.json");

    // Kick, snare and hat in turn, three rounds: every hit sounds at its
    // drum's tone (the hat's 330 Hz played two keys below its root).
    struct Drum
    {
        int note;
        double hz;
    };

    const Drum drums[] = { { 36, 110.0 }, { 38, 220.0 }, { 42, 330.0 * std::pow (2.0, -2.0 / 12.0) } };
    constexpr int hitDistance = 9600, hitLength = 7200;
    juce::MidiMessageSequence events;

    for (int hit = 0; hit < 9; ++hit)
    {
        const auto& d = drums[hit % 3];
        events.addEvent (juce::MidiMessage::noteOn (1, d.note, (juce::uint8) 90), (double) (hit * hitDistance));
        events.addEvent (juce::MidiMessage::noteOff (1, d.note), (double) (hit * hitDistance + hitLength));
    }

    events.updateMatchedPairs();
    const auto out = renderPreset (json, events, 9 * hitDistance);
    ASSERT_GE (out.getNumSamples(), 9 * hitDistance);

    for (int hit = 0; hit < 9; ++hit)
    {
        const auto& d = drums[hit % 3];
        const auto from = hit * hitDistance + 1200;
        const auto length = 4800;
        const auto* data = out.getReadPointer (0, from);
        EXPECT_GT (out.getMagnitude (0, from, length), 0.4f) << "hit " << hit << " (note " << d.note << ")";
        EXPECT_NEAR (vantor::test::measureFrequency (data, length, rate), d.hz, 2.0) << "hit " << hit << " (note " << d.note << ")";
    }
}

TEST (SfzImport, RegionsOfOneFilePlayTheirOwnLengths)
{
    const auto json = presetWithSfz (formatFixtures().getChildFile ("shared_file.sfz"), "sfz-shared.json");

    // One file (440 Hz, 48000 samples) under four keys, each held 0.8 s:
    // end=4800 sounds 0.1 s, end=24000 0.5 s, end=-1 not at all, and the
    // loop from 12000 to 24000 to the note's end.
    struct Played
    {
        int note;
        int sounding; // samples; -1: to the end of the held note
    };

    const Played played[] = { { 60, 4800 }, { 62, 24000 }, { 64, 0 }, { 65, -1 } };
    constexpr int distance = 48000, held = 38400;
    juce::MidiMessageSequence events;

    for (int i = 0; i < 4; ++i)
    {
        events.addEvent (juce::MidiMessage::noteOn (1, played[i].note, (juce::uint8) 100), (double) (i * distance));
        events.addEvent (juce::MidiMessage::noteOff (1, played[i].note), (double) (i * distance + held));
    }

    events.updateMatchedPairs();
    const auto out = renderPreset (json, events, 4 * distance);
    ASSERT_GE (out.getNumSamples(), 4 * distance);

    for (int i = 0; i < 4; ++i)
    {
        const auto& p = played[i];
        const auto* data = out.getReadPointer (0, i * distance);

        // The last sample of the held note that is not silent.
        int last = -1;

        for (int k = 0; k < held; ++k)
            if (std::abs (data[k]) > 0.01f)
                last = k;

        if (p.sounding == 0)
        {
            EXPECT_EQ (last, -1) << "note " << p.note << " sounds";
        }
        else if (p.sounding < 0)
        {
            EXPECT_GT (out.getMagnitude (0, i * distance + held - 4800, 4800), 0.4f) << "note " << p.note << " stopped looping";
        }
        else
        {
            EXPECT_NEAR (last, p.sounding, 48) << "note " << p.note << " sounds for " << last << " samples";
            EXPECT_GT (out.getMagnitude (0, i * distance + p.sounding - 2400, 2000), 0.4f) << "note " << p.note;
        }
    }
}

TEST (SfzImport, ASampleWhoseFileDefinesALoopStillSoundsAfterFiveSeconds)
{
    // looped.sfz's first region, alone (no other region of the file shares
    // a sample that loops by its own loop_mode): looped.wav (480 Hz, 1 s)
    // loops between the points of its sampler chunk, and a note held 6 s
    // still plays it at 5 s.
    const auto sfz = formatFixtures().getChildFile ("looped_alone.sfz");
    ASSERT_TRUE (sfz.replaceWithText ("<region> sample=looped.wav key=60\n"));
    const auto json = presetWithSfz (sfz, "sfz-looped.json");

    juce::MidiMessageSequence events;
    events.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    events.addEvent (juce::MidiMessage::noteOff (1, 60), 6.0 * rate);
    events.updateMatchedPairs();

    const auto out = renderPreset (json, events, (int) (6.0 * rate));
    ASSERT_GE (out.getNumSamples(), (int) (6.0 * rate));

    const auto from = (int) (5.0 * rate);
    const auto length = (int) (0.5 * rate);
    EXPECT_GT (out.getMagnitude (0, from, length), 0.4f);
    EXPECT_NEAR (vantor::test::measureFrequency (out.getReadPointer (0, from), length, rate), 480.0, 1.0);
}

TEST (SfzImport, NotesFromTheFilesOwnRootSoundAtTheirPitch)
{
    // rooted.wav holds a G4 tone and names 67 as its root; the region maps
    // it from pitch_keycenter=sample. Its root note and one five keys up
    // each sound within a cent of their pitch.
    const vantor::test::bundle::ScopedTestPreset preset (
        presetWithSfz (formatFixtures().getChildFile ("keycenter_sample.sfz"), "sfz-root.json").getFullPathName());
    const auto out = vantor::test::testHome().getChildFile ("sfz-root.wav");
    const auto run = vantor::test::runChild ({ CORVANE_HOST_PATH, "render", "--plugin", testBundle().getFullPathName(), "--events",
                                               "0:on:1:67:100,24000:off:1:67,28800:on:1:72:100,52800:off:1:72", "--out",
                                               out.getFullPathName(), "--notes" },
                                             120000);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto lines = noteLines (run.output);
    ASSERT_EQ (lines.size(), 2) << run.output;
    EXPECT_TRUE (lines[0].startsWith ("note G4 (67)")) << lines[0];
    EXPECT_TRUE (lines[1].startsWith ("note C5 (72)")) << lines[1];

    for (const auto& line : lines)
    {
        EXPECT_TRUE (line.contains ("heard ")) << line;
        EXPECT_NEAR (heardCents (line), 0.0, 1.0) << line;
    }
}
