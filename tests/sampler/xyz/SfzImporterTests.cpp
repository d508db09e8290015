// The SFZ importer: small texts against the sample properties they give, the
// shipped fixture with every understood opcode (tools/data/sfz/opcodes.sfz)
// and the one written after the format's conventions (conventions.sfz, with
// its includes), the files of tests/sampler/data/sfz with the structures the
// format defines (levels, round robins, shared files, loops, roots and names
// from the sample files) against a table of zones, the import log, one
// shipped file per error text with its line, defines and includes,
// malformed texts imported in child processes (a crash there fails the case
// instead of the test run), and a bound sampler that receives pool
// references and keeps its map after a failed import.

#include "sampler/module/SampleMapChecks.h"
#include "sampler/xyz/SfzImporter.h"
#include "tests/sampler/module/SamplerTestSupport.h"
#include "tests/sampler/xyz/SfzFixtureSamples.h"
#include "tests/sampler/xyz/XYZTestSupport.h"
#include "tests/support/ChildRun.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>

#include <sys/stat.h>

namespace vantor::test
{
namespace
{
struct SfzText
{
    juce::ValueTree import (const juce::String& text)
    {
        auto f = folder.getChildFile ("test.sfz");
        f.replaceWithText (text);
        SfzImporter importer (f, nullptr);
        return importer.createSampleMapTree();
    }

    juce::File folder = makeTemporaryFolder ("sfztext");
};

SfzImporter::SfzParsingError importError (const juce::File& f, ModulatorSampler* sampler = nullptr)
{
    try
    {
        SfzImporter (f, sampler).createSampleMapTree();
    }
    catch (const SfzImporter::SfzParsingError& e)
    {
        return e;
    }

    return { -1, "no error", {} };
}
} // namespace

TEST (SfzImporter, ALoneRegionGetsAnImplicitGlobalAndGroup)
{
    SfzText t;
    const auto map = t.import ("<region> sample=a.wav\n");

    EXPECT_EQ ((int) map["RelativePath"], 0);
    EXPECT_EQ (map["FileName"].toString(), t.folder.getChildFile ("test.sfz").getFullPathName());
    EXPECT_EQ ((int) map["SaveMode"], 1);
    EXPECT_EQ ((int) map["RRGroupAmount"], 1);
    ASSERT_EQ (map.getNumChildren(), 1);

    const auto s = map.getChild (0);
    EXPECT_EQ ((int) s["ID"], 1);
    EXPECT_EQ ((int) s["LoVel"], 0);
    EXPECT_EQ ((int) s["HiVel"], 127);
    EXPECT_EQ (s["FileName"].toString(), t.folder.getChildFile ("a.wav").getFullPathName());
    EXPECT_EQ ((int) s["Volume"], 0);
    EXPECT_EQ ((int) s["RRGroup"], 1);
}

TEST (SfzImporter, OpcodeValuesBecomeSampleProperties)
{
    struct Case
    {
        const char* text;
        const char* property;
        juce::var expected;
    };

    const Case cases[] = {
        { "<region> sample=Piano Samples\\C4 loud.wav lokey=c4", "LoKey", 60 },
        { "<region> sample=a.wav lokey=60", "LoKey", 60 },
        { "<region> sample=a.wav hikey=g8", "HiKey", 115 },
        { "<region> sample=a.wav hikey=g9", "HiKey", 127 },
        { "<region> sample=a.wav hikey=C#-1", "HiKey", 1 },
        { "<region> sample=a.wav key=c4", "Root", 60 },
        { "<region> sample=a.wav key=c4", "LoKey", 60 },
        { "<region> sample=a.wav key=c4", "HiKey", 60 },
        { "<region> sample=a.wav pitch_keycenter=64 key=50", "Root", 50 },
        { "<group> group_volume=2\n<region> sample=a.wav volume=-6.5", "Volume", -4.5 },
        { "<region> sample=a.wav loop_mode=one_shot", "LoopEnabled", 0 },
        { "<region> sample=a.wav loop_mode=loop_continuous loop_start=10 loop_end=20", "LoopEnabled", 1 },
        { "<region> sample=a.wav loop_mode=loop_continuous loop_start=10 loop_end=20", "LoopEnd", 20 },
        { "<region> sample=a.wav offset=100 end=99999999999", "SampleEnd", std::numeric_limits<int>::max() },
        { "<region> sample=a.wav tune=-12 pan=+30", "Pitch", -12 },
        { "<region> sample=a.wav tune=-12 pan=+30", "Pan", 30 },
        { "<region> sample=a.wav lorand=0.5 hirand=0.75", "RRGroup", 3 },
        { "<region> sample=a.wav lorand=0 hirand=0.25", "RRGroup", 1 },
        { "<region> sample=a.wav seq_length=4 seq_position=3", "RRGroup", 3 },
        { "<region> sample=a.wav lokey=60 // lokey=10", "LoKey", 60 },
        // The region's own value wins over the group's, the group's over the
        // global's.
        { "<global> lovel=5 hivel=90\n<group> lovel=10\n<region> sample=a.wav lovel=20", "LoVel", 20 },
        { "<global> lovel=5 hivel=90\n<group> lovel=10\n<region> sample=a.wav", "LoVel", 10 },
        { "<global> lovel=5 hivel=90\n<group> lovel=10\n<region> sample=a.wav", "HiVel", 90 },
        // A control section opens the file and a control's defaults reach
        // the regions; a group right below it gets a global of its own.
        { "<control> hivel=80\n<global>\n<group>\n<region> sample=a.wav", "HiVel", 80 },
        { "<control> default_path=x\\\n<group>\n<region> sample=a.wav", "HiVel", 127 },
        // Without lokey, hikey or key a region spans all keys (the format's
        // defaults), one of the two keeps the other's default, and a
        // region or ancestor without pitch_keycenter is rooted at 60.
        { "<region> sample=a.wav", "LoKey", 0 },
        { "<region> sample=a.wav", "HiKey", 127 },
        { "<region> sample=a.wav", "Root", 60 },
        { "<region> sample=a.wav lokey=40", "HiKey", 127 },
        { "<region> sample=a.wav hikey=40", "LoKey", 0 },
        { "<group> hikey=50\n<region> sample=a.wav", "HiKey", 50 },
        { "<region> sample=a.wav key=40", "HiKey", 40 },
    };

    for (const auto& c : cases)
    {
        SfzText t;
        const auto map = t.import (c.text);
        ASSERT_EQ (map.getNumChildren(), 1) << c.text;
        EXPECT_EQ (map.getChild (0)[c.property], c.expected) << c.text << ": " << c.property;
    }

    SfzText t;
    EXPECT_EQ (t.import ("<region> sample=Piano Samples\\C4 loud.wav lokey=c4").getChild (0)["FileName"].toString(),
               t.folder.getChildFile ("Piano Samples/C4 loud.wav").getFullPathName());
    EXPECT_EQ (t.import ("<control> default_path=x\\\n<group>\n<region> sample=\\a.wav").getChild (0)["FileName"].toString(),
               t.folder.getChildFile ("x/a.wav").getFullPathName());
}

TEST (SfzImporter, GroupsShareOpcodesAndRoundRobinsComeOnlyFromTheFile)
{
    SfzText t;

    // Two groups are no round robins: both regions play on every hit.
    auto map = t.import ("<group>\n<region> sample=a.wav\n<group>\n<region> sample=b.wav\n");
    ASSERT_EQ (map.getNumChildren(), 2);
    EXPECT_EQ ((int) map.getChild (0)["RRGroup"], 1);
    EXPECT_EQ ((int) map.getChild (1)["RRGroup"], 1);
    EXPECT_EQ ((int) map.getChild (1)["ID"], 2);
    EXPECT_EQ ((int) map["RRGroupAmount"], 1);

    // A random range gives its place, also in a group (hirand is 1 when
    // absent: lorand .5 alone is the upper half).
    map = t.import ("<group>\n<region> sample=a.wav\n<group>\n<region> sample=b.wav lorand=.5 hirand=.75\n");
    EXPECT_EQ ((int) map.getChild (0)["RRGroup"], 1);
    EXPECT_EQ ((int) map.getChild (1)["RRGroup"], 3);
    EXPECT_EQ ((int) map["RRGroupAmount"], 3);
    EXPECT_EQ ((int) t.import ("<region> sample=a.wav lorand=.5").getChild (0)["RRGroup"], 2);

    // A second global ends the first one's opcodes, never its regions.
    map = t.import ("<global> lovel=9\n<group>\n<region> sample=a.wav\n<global>\n<group>\n<region> sample=b.wav\n");
    ASSERT_EQ (map.getNumChildren(), 2);
    EXPECT_TRUE (map.getChild (0)["FileName"].toString().endsWith ("a.wav"));
    EXPECT_EQ ((int) map.getChild (0)["LoVel"], 9);
    EXPECT_EQ ((int) map.getChild (1)["LoVel"], 0);
}

TEST (SfzImporter, TheFixtureCoversEveryOpcode)
{
    const auto file = sfzData().getChildFile ("opcodes.sfz");
    SfzImporter importer (file, nullptr);
    const auto map = importer.createSampleMapTree();

    EXPECT_EQ (importer.getUnsupportedOpcodes(),
               juce::StringArray ({ "line 7: amp_veltrack is not supported", "line 14: ampeg_release is not supported" }));
    EXPECT_EQ ((int) map["RRGroupAmount"], 2);
    ASSERT_EQ (map.getNumChildren(), 5);

    const auto tones = sfzData().getChildFile ("tones");

    struct Expected
    {
        const char* file;
        int loKey, hiKey, root, loVel, hiVel, volume, rrGroup;
    };

    const Expected expected[] = {
        { "tone_220.wav", 48, 59, 57, 0, 63, -5, 1 },
        { "tone_330.wav", 48, 59, 57, 64, 127, -5, 1 },
        { "Chord Samples/tone 440.wav", 72, 72, 72, 0, 127, -8, 1 },
        { "tone_247.wav", 48, 59, 57, 0, 127, -1, 2 },
        { "tone_294.wav", 72, 72, 72, 0, 127, -1, 2 },
    };

    for (int i = 0; i < map.getNumChildren(); ++i)
    {
        const auto s = map.getChild (i);
        const auto& e = expected[i];
        EXPECT_EQ (s["FileName"].toString(), tones.getChildFile (e.file).getFullPathName()) << i;
        EXPECT_TRUE (juce::File (s["FileName"].toString()).existsAsFile()) << i;
        EXPECT_EQ ((int) s["ID"], i + 1);
        EXPECT_EQ ((int) s["LoKey"], e.loKey) << i;
        EXPECT_EQ ((int) s["HiKey"], e.hiKey) << i;
        EXPECT_EQ ((int) s["Root"], e.root) << i;
        EXPECT_EQ ((int) s["LoVel"], e.loVel) << i;
        EXPECT_EQ ((int) s["HiVel"], e.hiVel) << i;
        EXPECT_EQ ((int) s["Volume"], e.volume) << i;
        EXPECT_EQ ((int) s["RRGroup"], e.rrGroup) << i;
    }

    EXPECT_EQ ((int) map.getChild (0)["Pitch"], 10);
    EXPECT_EQ ((int) map.getChild (4)["Pitch"], -20);
    EXPECT_EQ ((int) map.getChild (1)["Pan"], 0);
    EXPECT_EQ ((int) map.getChild (2)["SampleStart"], 100);
    EXPECT_EQ ((int) map.getChild (2)["SampleEnd"], 20000);
    EXPECT_EQ ((int) map.getChild (0)["LoopEnabled"], 0);
    EXPECT_EQ ((int) map.getChild (3)["LoopEnabled"], 1);
    EXPECT_EQ ((int) map.getChild (3)["LoopStart"], 12000);
    EXPECT_EQ ((int) map.getChild (3)["LoopEnd"], 20000);
}

TEST (SfzImporter, NoteNamesFollowTheFormat)
{
    struct Case
    {
        const char* text;
        int key; // -2: no note
    };

    const Case cases[] = {
        { "c4", 60 }, { "C4", 60 }, { "c#4", 61 }, { "db4", 61 }, { "DB3", 49 }, { "eb3", 51 }, { "gb3", 54 },
        { "ab3", 56 }, { "bb3", 58 }, { "Bb3", 58 }, { "b3", 59 }, { "cb4", 59 }, { "b#3", 60 }, { "a4", 69 },
        { "c-1", 0 }, { "c#-1", 1 }, { "g9", 127 }, { "f#9", 126 }, { " e2 ", 40 }, { "60", 60 }, { "-1", -1 },
        { "127", 127 }, { "+5", 5 },
        // Keys outside 0 ... 127 and texts that are no note.
        { "g#9", -2 }, { "cb-1", -2 }, { "c-2", -2 }, { "128", -2 }, { "-2", -2 }, { "h3", -2 }, { "c4x", -2 },
        { "c", -2 }, { "", -2 }, { "#4", -2 }, { "c##4", -2 }, { "b#9", -2 },
        // A number is digits after an optional sign and nothing else.
        { "+", -2 }, { "-", -2 }, { "60abc", -2 }, { "6 0", -2 }, { "1e2", -2 }, { "-1x", -2 }, { "+-3", -2 },
    };

    for (const auto& c : cases)
    {
        const auto key = SfzImporter::parseNote (c.text);
        EXPECT_EQ (key.has_value() ? *key : -2, c.key) << "\"" << c.text << "\"";
    }

    // A value that names no key leaves the opcode unset, and says so once.
    SfzText t;
    const auto file = t.folder.getChildFile ("notes.sfz");
    file.replaceWithText ("<region> sample=a.wav lokey=h4 hikey=c9\n<region> sample=b.wav lokey=x\n");
    SfzImporter importer (file, nullptr);
    const auto map = importer.createSampleMapTree();
    EXPECT_EQ ((int) map.getChild (0)["LoKey"], 0);
    EXPECT_EQ ((int) map.getChild (0)["HiKey"], 120);
    EXPECT_EQ (importer.getUnsupportedOpcodes(), juce::StringArray ({ "line 1: lokey=h4 is not a note" }));
}

TEST (SfzImporter, TheConventionsFixtureImportsToItsZones)
{
    const auto file = sfzData().getChildFile ("conventions.sfz");
    SfzImporter importer (file, nullptr);
    const auto map = importer.createSampleMapTree();

    EXPECT_EQ (importer.getUnsupportedOpcodes(), juce::StringArray ({ "global.sfz line 2: amp_veltrack is not supported" }));
    EXPECT_EQ ((int) map["RRGroupAmount"], 1);
    ASSERT_EQ (map.getNumChildren(), 5);

    const auto tones = sfzData().getChildFile ("tones");

    struct Expected
    {
        const char* file;
        int loKey, hiKey, root, loVel, hiVel;
        double pitch, volume, pan;
        int loopEnabled, loopStart, loopEnd;
    };

    const Expected expected[] = {
        { "tone_220.wav", 48, 51, 57, 0, 63, 12.5, -6.5, 0.0, -1, 0, 0 },
        { "tone_330.wav", 48, 51, 57, 64, 127, 0.0, -1.5, -50.5, 1, 1000, 20000 },
        { "tone_247.wav", 52, 56, 58, 0, 127, -7.25, -1.5, 0.0, 1, 2000, 22000 },
        { "tone_294.wav", 61, 61, 61, 0, 127, -33.3, 2.25, 0.0, 0, 0, 0 },
        { "Chord Samples/tone 440.wav", 126, 127, 127, 0, 127, 0.5, -1.5, 0.0, -1, 0, 0 },
    };

    for (int i = 0; i < map.getNumChildren(); ++i)
    {
        const auto s = map.getChild (i);
        const auto& e = expected[i];
        EXPECT_EQ (s["FileName"].toString(), tones.getChildFile (e.file).getFullPathName()) << i;
        EXPECT_EQ ((int) s["LoKey"], e.loKey) << i;
        EXPECT_EQ ((int) s["HiKey"], e.hiKey) << i;
        EXPECT_EQ ((int) s["Root"], e.root) << i;
        EXPECT_EQ ((int) s["LoVel"], e.loVel) << i;
        EXPECT_EQ ((int) s["HiVel"], e.hiVel) << i;
        EXPECT_DOUBLE_EQ ((double) s.getProperty ("Pitch", 0.0), e.pitch) << i;
        EXPECT_DOUBLE_EQ ((double) s["Volume"], e.volume) << i;
        EXPECT_DOUBLE_EQ ((double) s.getProperty ("Pan", 0.0), e.pan) << i;
        EXPECT_EQ ((int) s["RRGroup"], 1) << i;

        if (e.loopEnabled < 0)
        {
            EXPECT_FALSE (s.hasProperty ("LoopEnabled")) << i;
        }
        else
        {
            EXPECT_EQ ((int) s["LoopEnabled"], e.loopEnabled) << i;
            EXPECT_EQ ((int) s.getProperty ("LoopStart", 0), e.loopStart) << i;
            EXPECT_EQ ((int) s.getProperty ("LoopEnd", 0), e.loopEnd) << i;
        }
    }
}

// The fixtures of tests/sampler/data/sfz with the structures SFZ files have
// as the format defines them, each region's zone against a table.
TEST (SfzImporter, FilesAsTheFormatDefinesThemImportToTheirZones)
{
    const auto folder = makeTemporaryFolder ("sfzformat");
    ASSERT_TRUE (installSfzFixtures (folder));

    constexpr int none = -1; // an absent property

    struct Zone
    {
        const char* file; // relative to the fixture folder
        int loKey, hiKey, root, loVel, hiVel;
        int start, end;
        int loop, loopStart, loopEnd;
        int group;
        double volume = 0.0, pan = 0.0;
    };

    struct Case
    {
        const char* sfz;
        int groups;
        std::vector<Zone> zones;
    };

    const Case cases[] = {
        // Each control's default_path serves the regions after it; the
        // global stays in force across a control.
        { "control_after_regions.sfz", 1,
          { { "kit/kick.wav", 36, 36, 36, 0, 127, none, none, none, none, none, 1, -2.0 },
            { "tones/long.wav", 60, 60, 60, 0, 127, none, none, none, none, none, 1, -2.0 },
            { "tones/long.wav", 62, 62, 62, 0, 127, none, none, none, none, none, 1, -4.0 } } },
        // Three groups on distinct keys share round robin 1.
        { "three_groups.sfz", 1,
          { { "kit/kick.wav", 36, 36, 36, 1, 127, none, none, 0, none, none, 1 },
            { "kit/snare.wav", 38, 38, 38, 0, 100, none, none, 0, none, none, 1 },
            { "kit/hat.wav", 42, 46, 44, 0, 127, none, none, 0, none, none, 1 } } },
        // One file, each region with its own range; end=-1 is left out.
        { "shared_file.sfz", 1,
          { { "tones/long.wav", 60, 60, 60, 0, 127, none, 4800, none, none, none, 1 },
            { "tones/long.wav", 62, 62, 62, 0, 127, none, 24000, none, none, none, 1 },
            { "tones/long.wav", 65, 65, 65, 0, 127, 12000, none, 1, 12000, 24000, 1 } } },
        // A region right after the global.
        { "after_global.sfz", 1,
          { { "tones/long.wav", 60, 60, 60, 10, 127, none, none, none, none, none, 1, -3.0 },
            { "tones/long.wav", 61, 61, 61, 10, 90, none, none, none, none, none, 1, -3.0 } } },
        // A master's pan and velocity reach the regions below it, a new
        // master ends them, a new global ends the master.
        { "master.sfz", 1,
          { { "tones/long.wav", 60, 60, 60, 5, 110, none, none, none, none, none, 1, 0.0, -40.0 },
            { "tones/long.wav", 61, 61, 61, 5, 110, none, none, none, none, none, 1, 0.0, 20.0 },
            { "tones/long.wav", 65, 70, 60, 5, 127, none, none, none, none, none, 1 },
            { "tones/long.wav", 72, 72, 72, 0, 127, none, none, none, none, none, 1 } } },
        // The file's loop without loop_mode; its points where the region
        // names none of its own.
        { "looped.sfz", 1,
          { { "looped.wav", 60, 60, 60, 0, 127, none, none, 1, 12000, 36000, 1 },
            { "looped.wav", 62, 62, 62, 0, 127, none, none, 0, none, none, 1 },
            { "looped.wav", 64, 64, 64, 0, 127, none, none, 1, 24000, 36000, 1 },
            { "looped.wav", 65, 65, 65, 0, 127, none, none, 1, 12000, 36000, 1 },
            { "tones/long.wav", 67, 67, 67, 0, 127, none, none, none, none, none, 1 } } },
        // The exact name first, else the one entry that matches without
        // case; two such entries leave the name as written.
        { "case_mismatch.sfz", 1,
          { { "mixed/tone_a.wav", 60, 60, 60, 0, 127, none, none, none, none, none, 1 },
            { "mixed/Exact.wav", 61, 61, 61, 0, 127, none, none, none, none, none, 1 },
            { "Mixed/DUP.wav", 62, 62, 62, 0, 127, none, none, none, none, none, 1 },
            { "kit/kick.wav", 63, 63, 63, 0, 127, none, none, none, none, none, 1 } } },
        // The root of the file's sampler chunk, else 60.
        { "keycenter_sample.sfz", 1,
          { { "rooted.wav", 60, 75, 67, 0, 127, none, none, none, none, none, 1 },
            { "tones/long.wav", 76, 80, 60, 0, 127, none, none, none, none, none, 1 } } },
        // Sequence positions and random ranges; a full range plays always.
        { "round_robins.sfz", 3,
          { { "kit/kick.wav", 36, 36, 36, 0, 127, none, none, none, none, none, 1 },
            { "kit/snare.wav", 36, 36, 36, 0, 127, none, none, none, none, none, 2 },
            { "tones/long.wav", 60, 60, 60, 0, 127, none, none, none, none, none, 1 },
            { "kit/hat.wav", 60, 60, 60, 0, 127, none, none, none, none, none, 2 },
            { "kit/kick.wav", 60, 60, 60, 0, 127, none, none, none, none, none, 3 },
            { "kit/snare.wav", 70, 70, 70, 0, 127, none, none, none, none, none, 1 } } },
    };

    const auto property = [] (const juce::ValueTree& s, const char* id) { return s.hasProperty (id) ? (int) s[id] : none; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sfz);
        const auto map = SfzImporter (folder.getChildFile (c.sfz), nullptr).createSampleMapTree();
        EXPECT_EQ ((int) map["RRGroupAmount"], c.groups);
        ASSERT_EQ (map.getNumChildren(), (int) c.zones.size());

        for (int i = 0; i < map.getNumChildren(); ++i)
        {
            SCOPED_TRACE ("region " + std::to_string (i));
            const auto s = map.getChild (i);
            const auto& z = c.zones[(size_t) i];
            EXPECT_EQ (s["FileName"].toString(), folder.getChildFile (z.file).getFullPathName());
            EXPECT_EQ ((int) s["ID"], i + 1);
            EXPECT_EQ ((int) s["LoKey"], z.loKey);
            EXPECT_EQ ((int) s["HiKey"], z.hiKey);
            EXPECT_EQ ((int) s["Root"], z.root);
            EXPECT_EQ ((int) s["LoVel"], z.loVel);
            EXPECT_EQ ((int) s["HiVel"], z.hiVel);
            EXPECT_EQ (property (s, "SampleStart"), z.start);
            EXPECT_EQ (property (s, "SampleEnd"), z.end);
            EXPECT_EQ (property (s, "LoopEnabled"), z.loop);
            EXPECT_EQ (property (s, "LoopStart"), z.loopStart);
            EXPECT_EQ (property (s, "LoopEnd"), z.loopEnd);
            EXPECT_EQ ((int) s["RRGroup"], z.group);
            EXPECT_DOUBLE_EQ ((double) s["Volume"], z.volume);
            EXPECT_DOUBLE_EQ ((double) s.getProperty ("Pan", 0.0), z.pan);
        }
    }
}

TEST (SfzImporter, TheLogNamesEachIgnoredOpcodeAndHeaderOnce)
{
    const auto folder = makeTemporaryFolder ("sfzlog");
    ASSERT_TRUE (installSfzFixtures (folder));

    SfzImporter importer (folder.getChildFile ("ignored.sfz"), nullptr);
    const auto map = importer.createSampleMapTree();

    // Every opcode once, at its first line, also where it comes again;
    // the opcodes of an ignored header reach no region and are not listed.
    EXPECT_EQ (importer.getUnsupportedOpcodes(),
               juce::StringArray ({ "line 3: set_cc1 is not supported", "line 3: label_cc1 is not supported",
                                    "line 4: ampeg_release is not supported", "line 4: amp_veltrack is not supported",
                                    "line 5: <curve> is not supported", "line 6: sw_last is not supported",
                                    "line 7: cutoff is not supported", "line 8: <effect> is not supported" }));
    ASSERT_EQ (map.getNumChildren(), 2);

    for (const auto& s : map)
    {
        EXPECT_DOUBLE_EQ ((double) s["Volume"], -1.0);
        EXPECT_FALSE (s.hasProperty ("Pan"));
    }

    // A region left out because it plays nothing is named as well.
    SfzImporter shared (folder.getChildFile ("shared_file.sfz"), nullptr);
    shared.createSampleMapTree();
    EXPECT_EQ (shared.getUnsupportedOpcodes(), juce::StringArray ({ "line 6: end=-1 plays nothing, the region is left out" }));
}

TEST (SfzImporter, DefinesAndIncludesAreReadWhereTheyStand)
{
    SfzText t;
    const auto inner = t.folder.getChildFile ("inner");
    inner.createDirectory();

    // A define stands for its value from its line on; one used before it
    // and an undefined name stay as written.
    auto map = t.import ("<region> sample=$A.wav\n#define $A alpha\n#define $AB $A-beta\n<region> sample=$AB.wav lokey=$B\n");
    ASSERT_EQ (map.getNumChildren(), 2);
    EXPECT_EQ (map.getChild (0)["FileName"].toString(), t.folder.getChildFile ("$A.wav").getFullPathName());
    EXPECT_EQ (map.getChild (1)["FileName"].toString(), t.folder.getChildFile ("alpha-beta.wav").getFullPathName());
    EXPECT_EQ ((int) map.getChild (1)["LoKey"], 0);

    // Includes: relative to the including file, else to the imported one;
    // a path may use a define and backslashes.
    inner.getChildFile ("a.sfz").replaceWithText ("<region> sample=a.wav key=60\n#include \"b.sfz\"\n#include \"top.sfz\"\n");
    inner.getChildFile ("b.sfz").replaceWithText ("<region> sample=b.wav key=61\n");
    t.folder.getChildFile ("top.sfz").replaceWithText ("<region> sample=c.wav key=62\n");
    map = t.import ("#define $DIR inner\n<group>\n#include \"$DIR\\\\a.sfz\"\n<region> sample=d.wav key=63\n");
    ASSERT_EQ (map.getNumChildren(), 4);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ ((int) map.getChild (i)["Root"], 60 + i) << i;

    // Samples stay relative to the imported file.
    EXPECT_EQ (map.getChild (0)["FileName"].toString(), t.folder.getChildFile ("a.wav").getFullPathName());

    // Errors of an included file carry its line and name; an include that
    // fails points at its own line.
    struct Case
    {
        const char* text;
        int line;
        const char* file;
        const char* message;
    };

    inner.getChildFile ("bad.sfz").replaceWithText ("// a comment\n<region> sample=a.wav\nlokey\n");
    inner.getChildFile ("self.sfz").replaceWithText ("<region> sample=a.wav\n#include \"self.sfz\"\n");
    inner.getChildFile ("ping.sfz").replaceWithText ("#include \"pong.sfz\"\n");
    inner.getChildFile ("pong.sfz").replaceWithText ("\n#include \"ping.sfz\"\n");

    const Case cases[] = {
        { "<region> sample=a.wav\n#include \"inner/bad.sfz\"\n", 3, "bad.sfz", "Invalid token!" },
        { "<region> sample=a.wav\n\n#include \"missing.sfz\"\n", 3, "", "missing.sfz can't be read" },
        { "<region> sample=a.wav\n#include \"inner/self.sfz\"\n", 2, "self.sfz", "Include cycle" },
        { "#include \"inner/ping.sfz\"\n", 2, "pong.sfz", "Include cycle" },
        { "<region> sample=a.wav\n#include inner/b.sfz\n", 2, "", "Invalid #include" },
        { "#define A 1\n", 1, "", "Invalid #define" },
        { "#define $ 1\n", 1, "", "Invalid #define" },
    };

    for (const auto& c : cases)
    {
        const auto f = t.folder.getChildFile ("case.sfz");
        f.replaceWithText (c.text);
        const auto e = importError (f);
        EXPECT_EQ (e.message, juce::String (c.message)) << c.text;
        EXPECT_EQ (e.line, c.line) << c.text;
        EXPECT_EQ (e.file, juce::String (c.file)) << c.text;
    }

    // A directive the importer does not know is listed.
    const auto f = t.folder.getChildFile ("directive.sfz");
    f.replaceWithText ("#pragma once\n<region> sample=a.wav\n");
    SfzImporter importer (f, nullptr);
    EXPECT_EQ (importer.createSampleMapTree().getNumChildren(), 1);
    EXPECT_EQ (importer.getUnsupportedOpcodes(), juce::StringArray ({ "line 1: #pragma is not supported" }));
}

TEST (SfzImporter, EachErrorHasItsTextAndLine)
{
    struct Case
    {
        const char* file;
        int line;
        const char* message;
    };

    const Case cases[] = {
        { "invalid_token.sfz", 2, "Invalid token!" },
        { "no_opcode_found.sfz", 3, "No opcode found" },
        { "no_region_for_opcode.sfz", 2, "No Region for opcode" },
        { "empty_group.sfz", 3, "Empty Group" },
        { "type_mismatch.sfz", 0, "type mismatch" },
        { "no_sections.sfz", 0, "No sections found" },
    };

    for (const auto& c : cases)
    {
        const auto e = importError (sfzData().getChildFile ("errors").getChildFile (c.file));
        EXPECT_EQ (e.message, juce::String (c.message)) << c.file;
        EXPECT_EQ (e.line, c.line) << c.file;
    }

    // Embedded sample data is refused by its header, whatever its bytes.
    const auto sampleHeader = importError (sfzFixtureSource().getChildFile ("sample_header.sfz"));
    EXPECT_EQ (sampleHeader.message, "Unsupported header <sample> (embedded sample data)");
    EXPECT_EQ (sampleHeader.line, 2);

    SfzText t;
    t.folder.getChildFile ("empty.sfz").replaceWithText ("");
    EXPECT_EQ (importError (t.folder.getChildFile ("empty.sfz")).message, "No sections found");
    EXPECT_EQ (importError (t.folder.getChildFile ("missing.sfz")).message, "missing.sfz can't be read");
}

TEST (SfzImporter, HostileTextsEndQuicklyInAMapOrAnError)
{
    SfzText t;

    // Headers never nest: 300,000 controls in a row are a file without
    // regions.
    EXPECT_EQ (t.import (juce::String::repeatedString ("<control>\n", 300000)).getNumChildren(), 0);

    // A million blank-split pieces join into one value in one pass; as a
    // sample name it is too long for a path.
    const auto pieces = t.folder.getChildFile ("pieces.sfz");
    pieces.replaceWithText ("// pieces\n<region> sample=a" + juce::String::repeatedString (" b", 1000000));
    const auto tooLong = importError (pieces);
    EXPECT_EQ (tooLong.message, "Sample path too long");
    EXPECT_EQ (tooLong.line, 2);

    // A long default path that 20,000 regions inherit is measured once, and
    // regions whose samples are missing look for them a few folders up at
    // most (each region's path costs its length, not its length times its
    // depth).
    const auto longPath = juce::String::repeatedString ("d/", SfzImporter::maxSamplePathLength / 2 - 8);
    juce::String many ("<control> default_path=" + longPath + "\n");

    for (int i = 0; i < 20000; ++i)
        many << "<region> sample=x" << i << ".wav\n";

    const auto map = t.import (many);
    ASSERT_EQ (map.getNumChildren(), 20000);
    EXPECT_EQ (map.getChild (19999)["FileName"].toString(), t.folder.getChildFile (longPath + "x19999.wav").getFullPathName());

    const auto inherited = t.folder.getChildFile ("inherited.sfz");
    inherited.replaceWithText ("<control> default_path=" + longPath + juce::String::repeatedString ("e", 20) + "/\n" + juce::String::repeatedString ("<region> sample=a.wav\n", 100000));
    EXPECT_EQ (importError (inherited).message, "Sample path too long");

    // Files that include the next one twice, 30 deep (1 kB in all): read
    // depth-first they would open about 2^30 files; the count of reads is
    // bounded.
    for (int i = 0; i < 30; ++i)
        t.folder.getChildFile ("twice" + juce::String (i) + ".sfz")
            .replaceWithText (juce::String::repeatedString ("#include \"twice" + juce::String (i + 1) + ".sfz\"\n", 2));

    t.folder.getChildFile ("twice30.sfz").replaceWithText ("");
    const auto twice = t.folder.getChildFile ("twice.sfz");
    twice.replaceWithText ("<region> sample=a.wav\n#include \"twice0.sfz\"\n");
    EXPECT_EQ (importError (twice).message, "Too many includes");

    // Each of many unsupported opcodes is listed once.
    std::string unknown ("<region> sample=a.wav");

    for (int i = 0; i < 200000; ++i)
        unknown += " x" + std::to_string (i) + "=1 x" + std::to_string (i) + "=2";

    const auto unknownFile = t.folder.getChildFile ("unknown.sfz");
    unknownFile.replaceWithText (juce::String (unknown));
    SfzImporter importer (unknownFile, nullptr);
    importer.createSampleMapTree();
    ASSERT_EQ (importer.getUnsupportedOpcodes().size(), 200000);
    EXPECT_EQ (importer.getUnsupportedOpcodes()[199999], "line 1: x199999 is not supported");
}

//==============================================================================
// Malformed texts, imported in a child process: the test binary run again
// for the test below, with CORVANE_SFZ_CASES naming a file that lists one
// .sfz file per line. The child prints one result line per file.
TEST (SfzImportChild, ImportsTheListedFiles)
{
    const auto list = juce::SystemStats::getEnvironmentVariable ("CORVANE_SFZ_CASES", {});

    if (list.isEmpty())
        GTEST_SKIP() << "runs only as the child process of SfzImporter.MalformedTextsEndInALocatedErrorInAChildProcess";

    juce::StringArray files;
    files.addLines (juce::File (list).loadFileAsString());

    for (const auto& path : files)
    {
        if (path.isEmpty())
            continue;

        juce::String result;

        try
        {
            result = "map " + juce::String (SfzImporter (juce::File (path), nullptr).createSampleMapTree().getNumChildren());
        }
        catch (const SfzImporter::SfzParsingError& e)
        {
            result = "error " + juce::String (e.line) + " [" + e.file + "] " + e.message;
        }

        std::cout << "case " << path << ": " << result << std::endl;
    }
}

TEST (SfzImporter, MalformedTextsEndInALocatedErrorInAChildProcess)
{
    const auto folder = makeTemporaryFolder ("sfzmalformed");
    std::map<juce::String, juce::String> expected; // file -> result line
    juce::StringArray listed;

    // A file of the folder; a case is one that the child imports.
    const auto write = [&] (const juce::String& name, const std::string& bytes)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        return file;
    };

    const auto addCase = [&] (const std::string& bytes, const juce::String& result, const juce::String& name = {})
    {
        const auto file = write (name.isNotEmpty() ? name : "case" + juce::String (listed.size()) + ".sfz", bytes);
        expected[file.getFullPathName()] = result;
        listed.add (file.getFullPathName());
    };

    // A malformed sequence (or a NUL) put before every byte of a text: the
    // error names the line the byte starts.
    const std::string base = "<control> default_path=x\r\n<group> lovel=1\n\n<region> sample=a.wav lokey=c4";
    const char* const sequences[] = { "\xbd", "\xff", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\xf0\x9f\x98" };
    const auto lineAt = [&] (size_t at) { return juce::String (1 + (int) std::count (base.begin(), base.begin() + (long) at, '\n')); };

    for (const auto* sequence : sequences)
    {
        for (size_t at = 0; at <= base.size(); ++at)
        {
            // Between \r and \n a sequence is a line of its own.
            if (at > 0 && base[at - 1] == '\r')
                continue;

            addCase (base.substr (0, at) + sequence + base.substr (at), "error " + lineAt (at) + " [] Malformed UTF-8");
        }
    }

    for (size_t at = 0; at <= base.size(); ++at)
    {
        if (at > 0 && base[at - 1] == '\r')
            continue;

        auto t = base;
        t.insert (at, 1, '\0');
        addCase (t, "error " + lineAt (at) + " [] NUL character");
    }

    // The texts the importer met as users brought them.
    addCase ("<region> lokey\xbd", "error 1 [] Malformed UTF-8");
    addCase ("<region> sample=a/\xff\xff\xff//b.wav", "error 1 [] Malformed UTF-8");
    addCase ("<region> sample=a.wav\n<region> sample=b.wav lokey=\xbd\n", "error 2 [] Malformed UTF-8");

    // Lines of a million pieces: with a fault at the end, on the line
    // itself or on the next.
    std::string pieces;

    for (int i = 0; i < 1000000; ++i)
        pieces += " p";

    addCase ("<region> sample=a" + pieces + "\n<region> sample=b.wav lokey=\xff\n", "error 2 [] Malformed UTF-8");
    addCase ("<region> sample=a" + pieces + " x=1=2\n", "error 1 [] No opcode found");
    addCase ("<region>" + pieces + "\n", "error 1 [] Invalid token!");

    // Headers in a row (they never nest), includes 250 deep; include
    // cycles.
    std::string controls;

    for (int i = 0; i < 300; ++i)
        controls += "<control>\n";

    addCase (controls, "map 0");

    // Each deep<n> includes deep<n + 1>: the include beyond the bound fails
    // at its own line.
    for (int i = 1; i < 250; ++i)
        write ("deep" + juce::String (i) + ".sfz", "<region> sample=a.wav\n#include \"deep" + std::to_string (i + 1) + ".sfz\"\n");

    addCase ("<region> sample=a.wav\n#include \"deep1.sfz\"\n",
             "error 2 [deep" + juce::String (SfzImporter::maxIncludeDepth) + ".sfz] Too many nested includes");

    addCase ("<region> sample=a.wav\n#include \"cycle.sfz\"\n", "error 2 [] Include cycle", "cycle.sfz");
    write ("cycle_b.sfz", "<group>\n// b\n#include \"cycle_a.sfz\"\n");
    addCase ("\n#include \"cycle_b.sfz\"\n", "error 3 [cycle_b.sfz] Include cycle", "cycle_a.sfz");

    // Only regular files are read: a device would be read without end, and
    // a pipe would block its opening.
    addCase ("<region> sample=a.wav\n#include \"/dev/zero\"\n", "error 2 [] zero can't be read");
    ASSERT_EQ (::mkfifo (folder.getChildFile ("pipe.sfz").getFullPathName().toRawUTF8(), 0600), 0);
    addCase ("<region> sample=a.wav\n\n#include \"pipe.sfz\"\n", "error 3 [] pipe.sfz can't be read");

    // An included file's bytes are checked as the imported file's are.
    write ("bad_include.sfz", "<region> sample=a.wav\n<region> sample=b.wav\xc3\x28\n");
    addCase ("<group>\n#include \"bad_include.sfz\"\n", "error 2 [bad_include.sfz] Malformed UTF-8");

    const auto listFile = folder.getChildFile ("cases.txt");
    ASSERT_TRUE (listFile.replaceWithText (listed.joinIntoString ("\n")));

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto run = runChild ({ self, "--gtest_filter=SfzImportChild.ImportsTheListedFiles" }, 120000,
                               "export CORVANE_SFZ_CASES='" + listFile.getFullPathName() + "';");
    ASSERT_EQ (run.exitCode, 0) << run.output.getLastCharacters (2000);

    std::map<juce::String, juce::String> got;

    for (const auto& line : juce::StringArray::fromLines (run.output))
        if (line.startsWith ("case "))
            got[line.substring (5).upToFirstOccurrenceOf (": ", false, false)] = line.fromFirstOccurrenceOf (": ", false, false);

    ASSERT_EQ (got.size(), (size_t) listed.size()) << run.output.getLastCharacters (2000);

    for (const auto& path : listed)
        EXPECT_EQ (got[path], expected[path]) << path;
}

TEST (SfzImporter, BytesThatAreNoUtf8TextEndTheImportAtTheirLine)
{
    SfzText t;
    const auto file = t.folder.getChildFile ("bytes.sfz");

    // A lone continuation byte, a lead byte without its continuation at the
    // end, and an opcode line whose pieces held malformed bytes (the walk
    // that splits it ran past the line's end).
    const std::pair<std::string, int> texts[] = {
        { "<region> sample=a\xba.wav\n", 1 },
        { "<region> sample=a.wav lokey=\xc3", 1 },
        { "<global> volume=-3\n<group> hirand=0.5 _continuou\x8d\xdf\x93\x90\x90\x8f\xa0\x8ctart=10\n<region> sampl\xba" "e=e4.wav\n", 2 },
        // A UTF-16 byte-order mark before malformed bytes (the file is read
        // as UTF-8; taking the mark for UTF-16 text let the bytes through).
        { std::string (
                     "\xfe\xff\xfe\x3c\x63\x4f\x6e\x74\x72\x6f\x94\xff\xff\xff\xff\xff"
                     "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
                     "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x82"
                     "\x3e\x71\xec\xb3\xff\x30\x82\x3e\x71\xec\x03\x00\xb3\xff\x30\x52"
                     "\xff\x5f\x6c\x65\x6e\x67\x74\x68\xec\xa2\x3d\x6f\x69\x6f\x6e\x3e"
                     "\x20\x6d\x70\x65\x6e\x6d\xca\x65\x6e\x74\x0b",
                     91), 1 },
    };

    for (const auto& [text, line] : texts)
    {
        file.replaceWithData (text.data(), text.size());
        const auto e = importError (file);
        EXPECT_EQ (e.message, "Malformed UTF-8") << text;
        EXPECT_EQ (e.line, line) << text;
    }

    // Well-formed text beyond ASCII is read.
    const auto map = t.import (juce::String::fromUTF8 ("<region> sample=Fl\xc3\xbcgel.wav"));
    ASSERT_EQ (map.getNumChildren(), 1);
    EXPECT_EQ (map.getChild (0)["FileName"].toString(), t.folder.getChildFile (juce::String::fromUTF8 ("Fl\xc3\xbcgel.wav")).getFullPathName());
}

struct BoundSfzImport : public SamplerFixture
{
    // The fixture inside the project's sample folder.
    juce::File installFixture()
    {
        const auto samples = mc.getSampleManager().getProjectHandler().getSubDirectory (FileHandlerBase::Samples);
        sfzData().getChildFile ("tones").copyDirectoryTo (samples.getChildFile ("tones"));
        const auto sfz = samples.getChildFile ("opcodes.sfz");
        sfzData().getChildFile ("opcodes.sfz").copyFileTo (sfz);
        return sfz;
    }
};

TEST_F (BoundSfzImport, TheSamplerGetsPoolReferencesAndKeepsItsMapAfterAnError)
{
    const auto sfz = installFixture();
    SfzImporter importer (sfz, sampler.get());
    const auto map = importer.createSampleMapTree();

    ASSERT_EQ (map.getNumChildren(), 5);
    EXPECT_EQ (map.getChild (0)["FileName"].toString(), "{PROJECT_FOLDER}tones/tone_220.wav");
    EXPECT_EQ (map.getChild (2)["FileName"].toString(), "{PROJECT_FOLDER}tones/Chord Samples/tone 440.wav");

    ASSERT_TRUE (pumpUntil ([&] { return sampler->getNumSounds() == 5; })) << "the imported sounds";
    EXPECT_EQ (sampler->getRRGroupAmount(), 2);

    const auto e = importError (sfzData().getChildFile ("errors/empty_group.sfz"), sampler.get());
    EXPECT_EQ (e.message, "Empty Group");

    for (int i = 0; i < 20; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    EXPECT_EQ (sampler->getNumSounds(), 5);
    EXPECT_EQ (sampler->getSampleMap()->getValueTree().getNumChildren(), 5);

    // The missing-file check of an imported map names the missing sample.
    const auto samples = sfz.getParentDirectory();
    const auto gap = samples.getChildFile ("gap.sfz");
    gap.replaceWithText ("<region> sample=tones/tone_220.wav\n<region> sample=tones/missing.wav lokey=70\n");
    const auto gapMap = SfzImporter (gap, sampler.get()).createSampleMapTree();
    EXPECT_EQ (gapMap.getChild (1)["FileName"].toString(), "{PROJECT_FOLDER}tones/missing.wav");

    juce::StringArray existing;

    for (const auto& f : samples.findChildFiles (juce::File::findFiles, true))
        existing.add (f.getFullPathName());

    EXPECT_EQ (checkSampleMapFiles (&mc, gapMap, samples, existing), samples.getChildFile ("tones/missing.wav").getFullPathName());
}

} // namespace vantor::test
