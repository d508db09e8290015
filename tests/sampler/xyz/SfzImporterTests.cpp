// The SFZ importer: small texts against the sample properties they give, the
// shipped fixture with every understood opcode (tools/data/sfz/opcodes.sfz),
// one shipped file per error text with its line, and a bound sampler that
// receives pool references and keeps its map after a failed import.

#include "sampler/module/SampleMapChecks.h"
#include "sampler/xyz/SfzImporter.h"
#include "tests/sampler/module/SamplerTestSupport.h"
#include "tests/sampler/xyz/XYZTestSupport.h"

#include <gtest/gtest.h>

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

    return { -1, "no error" };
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
        { "<region> sample=Piano Samples\\C4 loud.wav lokey=c4", "LoKey", 72 },
        { "<region> sample=a.wav lokey=60", "LoKey", 60 },
        { "<region> sample=a.wav lokey=g8", "LoKey", -1 },
        { "<region> sample=a.wav hikey=C#-2", "HiKey", 1 },
        { "<region> sample=a.wav key=c4", "Root", 0 },
        { "<region> sample=a.wav key=c4", "LoKey", 0 },
        { "<region> sample=a.wav key=c4", "HiKey", 0 },
        { "<region> sample=a.wav pitch_keycenter=64 key=50", "Root", 50 },
        { "<group> group_volume=2\n<region> sample=a.wav volume=-6.5", "Volume", -4 },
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

TEST (SfzImporter, GroupsAreRoundRobinsUnlessARegionNamesItsOwn)
{
    SfzText t;
    auto map = t.import ("<group>\n<region> sample=a.wav\n<group>\n<region> sample=b.wav\n");
    ASSERT_EQ (map.getNumChildren(), 2);
    EXPECT_EQ ((int) map.getChild (0)["RRGroup"], 1);
    EXPECT_EQ ((int) map.getChild (1)["RRGroup"], 2);
    EXPECT_EQ ((int) map.getChild (1)["ID"], 2);
    EXPECT_EQ ((int) map["RRGroupAmount"], 2);

    map = t.import ("<group>\n<region> sample=a.wav\n<group>\n<region> sample=b.wav lorand=.5 hirand=.75\n");
    EXPECT_EQ ((int) map.getChild (1)["RRGroup"], 3);
    EXPECT_EQ ((int) map["RRGroupAmount"], 3);

    // A second global without a control section starts a new root: only
    // its regions are imported.
    map = t.import ("<global>\n<group>\n<region> sample=a.wav\n<global>\n<group>\n<region> sample=b.wav\n");
    ASSERT_EQ (map.getNumChildren(), 1);
    EXPECT_TRUE (map.getChild (0)["FileName"].toString().endsWith ("b.wav"));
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
        { "no_valid_parent.sfz", 2, "no valid parent for group" },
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

    SfzText t;
    t.folder.getChildFile ("empty.sfz").replaceWithText ("");
    EXPECT_EQ (importError (t.folder.getChildFile ("empty.sfz")).message, "No sections found");
    EXPECT_EQ (importError (t.folder.getChildFile ("missing.sfz")).message, "missing.sfz can't be read");
}

TEST (SfzImporter, HostileTextsEndQuicklyInAMapOrAnError)
{
    SfzText t;

    // Controls nest below the current section: the depth is bounded.
    const auto file = t.folder.getChildFile ("nested.sfz");
    file.replaceWithText (juce::String::repeatedString ("<control>\n", 300000));
    const auto e = importError (file);
    EXPECT_EQ (e.message, "Too many nested sections");
    EXPECT_EQ (e.line, SfzImporter::maxSectionDepth + 1);

    // A million blank-split pieces join into one value in one pass.
    const auto map = t.import ("<region> sample=a" + juce::String::repeatedString (" b", 1000000));
    ASSERT_EQ (map.getNumChildren(), 1);
    EXPECT_EQ (map.getChild (0)["FileName"].toString().length(), t.folder.getFullPathName().length() + 2 + 2000000);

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

TEST (SfzImporter, BytesThatAreNoUtf8TextAreRefusedBeforeTheyAreRead)
{
    SfzText t;
    const auto file = t.folder.getChildFile ("bytes.sfz");

    // A lone continuation byte, a lead byte without its continuation at the
    // end, and an opcode line whose pieces held malformed bytes (the walk
    // that splits it ran past the line's end).
    const std::string texts[] = {
        "<region> sample=a\xba.wav\n",
        "<region> sample=a.wav lokey=\xc3",
        "<global> volume=-3\n<group> hirand=0.5 _continuou\x8d\xdf\x93\x90\x90\x8f\xa0\x8ctart=10\n<region> sampl\xba" "e=e4.wav\n",
        // A UTF-16 byte-order mark before malformed bytes (the file is read
        // as UTF-8; taking the mark for UTF-16 text let the bytes through).
        std::string (
                     "\xfe\xff\xfe\x3c\x63\x4f\x6e\x74\x72\x6f\x94\xff\xff\xff\xff\xff"
                     "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
                     "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x82"
                     "\x3e\x71\xec\xb3\xff\x30\x82\x3e\x71\xec\x03\x00\xb3\xff\x30\x52"
                     "\xff\x5f\x6c\x65\x6e\x67\x74\x68\xec\xa2\x3d\x6f\x69\x6f\x6e\x3e"
                     "\x20\x6d\x70\x65\x6e\x6d\xca\x65\x6e\x74\x0b",
                     91),
    };

    for (const auto& text : texts)
    {
        file.replaceWithData (text.data(), text.size());
        const auto e = importError (file);
        EXPECT_EQ (e.message, "bytes.sfz is not UTF-8 text") << text;
        EXPECT_EQ (e.line, 0) << text;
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
