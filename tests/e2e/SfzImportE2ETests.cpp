// An SFZ instrument played through the test bundle: tools/data/sfz/
// opcodes.sfz imported in this process into the sampler of a copy of
// tools/data/test-sampler-sfz.json, whose notes each play their region's
// tone at tone x 2^((note - root) / 12 + tune / 1200) and at the region's
// volume, with the velocity layers split where the file splits them and the
// two round robins taking turns.

#include "sampler/xyz/SfzImporter.h"
#include "tests/e2e/TestBundleSupport.h"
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
} // namespace

TEST (SfzImport, AnImportedInstrumentPlaysEachRegionsToneAtItsPitchAndVolume)
{
    const auto sfz = juce::File (CORVANE_SOURCE_DIR "/tools/data/sfz/opcodes.sfz");
    vantor::SfzImporter importer (sfz, nullptr);
    const auto map = importer.createSampleMapTree();
    ASSERT_EQ (map.getNumChildren(), 5);
    const auto json = vantor::test::bundle::editedPreset ("test-sampler-sfz.json", "sfz-import.json", [&] (juce::var& preset)
    {
        auto sampler = rootChildren (preset)[4];
        ASSERT_EQ (sampler["properties"]["Type"].toString(), "StreamingSampler");

        for (auto& child : *sampler["children"].getArray())
        {
            if (child["type"].toString() != "samplemap")
                continue;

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

    // The sampler starts in round robin 1 and steps on at every note: the
    // first note plays round robin 2, the next 1, and so on.
    const PlayedNote notes[] = {
        { 57, 40, 247.0, 57.0, 0.0, -1.0 },    // round robin 2: one layer
        { 57, 40, 220.0, 57.0, 10.0, -5.0 },   // round robin 1: the soft layer
        { 59, 100, 247.0, 57.0, 0.0, -1.0 },    // hikey=b2 is 59
        { 57, 100, 330.0, 57.0, 0.0, -5.0 },   // the loud layer
        { 72, 100, 294.0, 72.0, -20.0, -1.0 }, // key=72
        { 72, 100, 440.0, 72.0, 0.0, -8.0 },   // key=72 with its own volume
        { 50, 63, 247.0, 57.0, 0.0, -1.0 },
        { 50, 64, 330.0, 57.0, 0.0, -5.0 },    // lovel=64 is loud
        { 50, 100, 247.0, 57.0, 0.0, -1.0 },
        { 50, 63, 220.0, 57.0, 10.0, -5.0 },   // hivel=63 is soft
    };

    juce::MidiMessageSequence events;
    int start = 0;

    for (const auto& n : notes)
    {
        events.addEvent (juce::MidiMessage::noteOn (1, n.note, (juce::uint8) n.velocity), (double) start);
        events.addEvent (juce::MidiMessage::noteOff (1, n.note), (double) (start + noteLength));
        start += noteDistance;
    }

    events.updateMatchedPairs();
    const auto out = renderPreset (json, events, start);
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
