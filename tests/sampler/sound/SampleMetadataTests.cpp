/*
 * Writes small audio files into a temporary folder, reads their metadata back as a value tree and
 * compares that tree, flattened to one line of text, with the expected properties. Most checks go
 * through a file and the format manager. Those on foreign sources and odd numbers hand a metadata
 * array or a text straight to the parser, so they need no file. The flattened text lists
 * properties in stored order, so such a comparison fixes their order and the absence of others as
 * well as their values.
 */
#include "sampler/sound/SampleMetadata.h"
#include "tests/core/pools/PoolTestData.h"
#include "tests/sampler/streaming/StreamingTestSupport.h"

namespace vantor
{
namespace
{

struct MetadataFixture : public ::testing::Test
{
    // The formats must be registered before the first read: a manager that knows none can open no
    // file, and every file would then look unreadable.
    MetadataFixture() { formats.registerBasicFormats(); }

    juce::ValueTree read (const juce::String& name) { return SampleMetadata::createFromFile (folder.getChildFile (name), formats); }

    // An AIFF file with five cues (identifiers 1 ... 5 at 100 ... 500) and
    // a loop between two of them.
    bool writeAiffWithCues (const juce::String& name, int startCue, int endCue)
    {
        juce::StringPairArray meta;
        meta.set ("MidiUnityNote", "48");
        meta.set ("LowNote", "40");
        meta.set ("HighNote", "52");
        meta.set ("LowVelocity", "10");
        meta.set ("HighVelocity", "90");
        meta.set ("Loop0Type", "2");
        // The loop names its cues by identifier, not by position or offset: a startCue of 3 means
        // the cue whose identifier is 3, at offset 300.
        meta.set ("Loop0StartIdentifier", juce::String (startCue));
        meta.set ("Loop0EndIdentifier", juce::String (endCue));
        meta.set ("NumCuePoints", "5");
        meta.set ("NumCueLabels", "5");

        // Indices run from 0 but identifiers from 1, so a lookup that mixed them up would show:
        // identifier 3 lies at 300, index 3 at 400.
        for (int i = 0; i < 5; ++i)
        {
            meta.set ("Cue" + juce::String (i) + "Identifier", juce::String (i + 1));
            meta.set ("Cue" + juce::String (i) + "Offset", juce::String (100 * (i + 1)));
            meta.set ("CueLabel" + juce::String (i) + "Identifier", juce::String (i + 1));
            meta.set ("CueLabel" + juce::String (i) + "Text", "cue" + juce::String (i + 1));
        }

        juce::AiffAudioFormat aiff;
        return test::writeAudio (aiff, folder.getChildFile (name), test::makeAudio (1, 1000), 44100.0, meta);
    }

    juce::AudioFormatManager formats;
    juce::File folder = test::makeTemporaryFolder ("metadata");
};

// Gives the type, a colon and name=value pairs, so a tree without properties reads "Metadata:"
// with nothing behind the colon.
juce::String describe (const juce::ValueTree& t)
{
    juce::StringArray parts;

    for (int i = 0; i < t.getNumProperties(); ++i)
        parts.add (t.getPropertyName (i).toString() + "=" + t[t.getPropertyName (i)].toString());

    return t.getType().toString() + ":" + parts.joinIntoString (",");
}

} // namespace

TEST_F (MetadataFixture, WavLoopsGiveTheirRangeAndAreOnlyEnabledAwayFromZero)
{
    ASSERT_TRUE (test::writeWav (folder.getChildFile ("zero.wav"), 50000, 0, 44100));
    ASSERT_TRUE (test::writeWav (folder.getChildFile ("loop.wav"), 50000, 100, 2000));

    // A loop that starts at 0 still reports both of its ends, but LoopEnabled is left out
    // altogether rather than stored as 0.
    EXPECT_EQ (describe (read ("zero.wav")), "Metadata:LoopStart=0,LoopEnd=44100");
    EXPECT_EQ (describe (read ("loop.wav")), "Metadata:LoopEnabled=1,LoopStart=100,LoopEnd=2000");

    // A WAV file without a sampler chunk.
    test::writeAudioFile (folder.getChildFile ("plain.wav"), test::makeRampAudio (1, 100));
    EXPECT_EQ (describe (read ("plain.wav")), "Metadata:");
}

TEST_F (MetadataFixture, AiffMarkersGiveTheOffsetsOfTheLoopCues)
{
    ASSERT_TRUE (writeAiffWithCues ("cues.aiff", 3, 5));
    // Cues 3 and 5 resolve to 300 and 500, and LoopEnabled carries the loop type 2 itself, not a
    // plain on or off.
    EXPECT_EQ (describe (read ("cues.aiff")), "Metadata:LoVel=10,HiVel=90,LoKey=40,HiKey=52,Root=48,LoopEnabled=2,LoopStart=300,LoopEnd=500");

    // Without markers: no loop properties.
    juce::StringPairArray meta;
    meta.set ("MidiUnityNote", "61");
    juce::AiffAudioFormat aiff;
    ASSERT_TRUE (test::writeAudio (aiff, folder.getChildFile ("bare.aiff"), test::makeAudio (1, 100), 44100.0, meta));
    const auto bare = read ("bare.aiff");
    EXPECT_EQ ((int) bare["Root"], 61);
    EXPECT_FALSE (bare.hasProperty ("LoopStart"));
    EXPECT_FALSE (bare.hasProperty ("LoopEnd"));
}

TEST_F (MetadataFixture, OtherFormatsAndUnreadableFilesGiveAnEmptyTree)
{
    test::writeAudioFile (folder.getChildFile ("a.flac"), test::makeRampAudio (1, 100));
    folder.getChildFile ("noise.wav").replaceWithText ("not audio");

    // The FLAC file holds real audio, noise.wav has only the name of a WAV file, and absent.wav is
    // never written; the three must give the same empty tree.
    for (const auto* name : { "a.flac", "noise.wav", "absent.wav" })
        EXPECT_EQ (describe (read (name)), "Metadata:") << name;

    juce::StringPairArray foreign;
    // The source decides how the keys are read: under this one the loop keys are present and still
    // ignored.
    foreign.set ("MetaDataSource", "CAF");
    foreign.set ("Loop0Start", "5");
    foreign.set ("Loop0End", "9");
    EXPECT_EQ (describe (SampleMetadata::createFromReaderMetadata (foreign)), "Metadata:");
}

// Reading stops at the first character that is no digit, so "3.9" gives 3. Text without leading
// digits gives 0, and a number too large for int stops at INT_MAX or INT_MIN instead of wrapping.
TEST (SampleMetadata, NumbersAreASignAndLeadingDigits)
{
    const std::vector<std::pair<const char*, int>> cases = {
        { "42", 42 }, { "-7", -7 }, { "+3", 3 }, { "12abc", 12 }, { "abc", 0 }, { "", 0 }, { "-", 0 },
        { "3.9", 3 }, { "99999999999999999999", INT_MAX }, { "-99999999999999999999", INT_MIN },
    };

    for (const auto& [text, value] : cases)
        EXPECT_EQ (SampleMetadata::parseInteger (text), value) << text;

    // Cue labels that name the loop cues with texts of their own.
    juce::StringPairArray aiff;
    aiff.set ("MetaDataSource", "AIFF");
    // "7x" parses to 7, the identifier of label 0, so the start is Cue0Offset, 64. "junk" parses
    // to 0, the identifier of label 1, so the end is 128.
    aiff.set ("Loop0StartIdentifier", "7x");
    aiff.set ("Loop0EndIdentifier", "junk");
    aiff.set ("NumCuePoints", "2");
    aiff.set ("CueLabel0Identifier", "7");
    aiff.set ("Cue0Offset", "64");
    aiff.set ("CueLabel1Identifier", "0");
    aiff.set ("Cue1Offset", "128");
    EXPECT_EQ (describe (SampleMetadata::createFromReaderMetadata (aiff)), "Metadata:LoopStart=64,LoopEnd=128");
}

} // namespace vantor
