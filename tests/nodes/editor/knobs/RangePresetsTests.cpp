// The range presets file: the built-in list written when there is no usable
// file, read back as written, the centring step and the files that give
// fewer presets. The application-data folder is the test home's.

#include "nodes/editor/knobs/RangePresets.h"
#include "core/compression/ValueTreeReader.h"
#include "platform/folders/SystemFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace nodalis;

namespace
{
juce::File presetFile()
{
    return RangePresets::getPresetFile();
}

// Replaces the whole preset file, creating its folder first because replaceWithData needs an
// existing one. The text is written as UTF-8 bytes without changes, so the tests can compare the
// file with it afterwards.
void writePresetFile (const juce::String& text)
{
    presetFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (presetFile().replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

juce::StringArray namesOf (const RangePresets& list)
{
    juce::StringArray names;

    for (const auto& p : list.getPresets())
        names.add (p.name);

    return names;
}

struct PresetFileTest : public ::testing::Test
{
    void SetUp() override
    {
        // Never the user's own folder: the test home's configuration folder.
        ASSERT_TRUE (presetFile().getFullPathName().startsWith (vantor::platform::getUserHomeFolder().getFullPathName()));
        ASSERT_TRUE (presetFile().getFullPathName().contains ("/tmp/"));
        // Each test starts without a file, so whatever a list finds was put there by that test
        // itself.
        presetFile().deleteFile();
    }

    void TearDown() override { presetFile().deleteFile(); }
};
} // namespace

TEST_F (PresetFileTest, WithoutAFileTheBuiltInListIsMadeAndWritten)
{
    EXPECT_EQ (presetFile().getFileName(), "RangePresets.xml");
    EXPECT_EQ (presetFile().getParentDirectory().getFileName(), "Vantor");

    // The constructor does all the work: it looks for the file, and when there is none it builds
    // the list and writes it.
    RangePresets list;

    const juce::StringArray expected { "0-1", "Inverted 0-1", "Decibel Gain", "1-16 steps", "Osc LFO", "Osc Freq",
                                       "Linear 0-20k Hz", "Freq Ratio Harmonics", "Freq Ratio Detune Coarse",
                                       "Freq Ratio Detune Fine" };
    EXPECT_EQ (namesOf (list), expected);

    // Indices count from 1 and follow the order of the list.
    for (int i = 0; i < list.getNumPresets(); ++i)
        EXPECT_EQ (list.getPresets()[(size_t) i].index, i + 1);

    const auto& p = list.getPresets();
    EXPECT_TRUE (p[1].range.inverted);
    // A skew of log (0.5) / log (c) puts the centre at the share c of the range. 5.4223 thus means
    // a centre at 0.88 of the width, 0.6309 one at a third and 0.9342 one at about 0.476.
    EXPECT_DOUBLE_EQ (p[2].range.rng.skew, 5.422270979580217);
    EXPECT_DOUBLE_EQ (p[2].range.rng.interval, 0.1);
    EXPECT_DOUBLE_EQ (p[5].range.rng.skew, 0.22990455846863825);
    EXPECT_DOUBLE_EQ (p[8].range.rng.skew, 0.6309297535714574);
    EXPECT_DOUBLE_EQ (p[9].range.rng.skew, 0.9342395088803239);
    EXPECT_EQ (p[9].range.rng.start, 0.9090909090909091);
    EXPECT_EQ (p[0].range.rng.skew, 1.0);

    // The file: "Ranges" with ten "Range" children, the inverted one stored
    // with its limits exchanged, attributes in the written order.
    const auto stored = vantor::ValueTreeReader::readXmlFile (presetFile());
    ASSERT_TRUE (stored.hasType ("Ranges"));
    ASSERT_EQ (stored.getNumChildren(), 10);

    for (const auto& c : stored)
        EXPECT_TRUE (c.hasType ("Range"));

    const auto inverted = stored.getChild (1);
    EXPECT_EQ ((double) inverted["MinValue"], 1.0);
    EXPECT_EQ ((double) inverted["MaxValue"], 0.0);
    // The order of the attributes is part of the format: the name first, then the minimum, with
    // the skew in fifth place.
    EXPECT_EQ (inverted.getPropertyName (0).toString(), "ID");
    EXPECT_EQ (inverted.getPropertyName (1).toString(), "MinValue");
    EXPECT_EQ (inverted.getPropertyName (4).toString(), "SkewFactor");

    const auto text = presetFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")) << text;
    // Line ends are plain line feeds, so the file's bytes do not depend on the platform.
    EXPECT_FALSE (text.containsChar ('\r'));
}

TEST_F (PresetFileTest, ASecondListReadsTheWrittenFile)
{
    RangePresets first;
    const auto written = presetFile().loadFileAsString();

    RangePresets second;
    EXPECT_EQ (presetFile().loadFileAsString(), written) << "an existing file is never rewritten";
    ASSERT_EQ (second.getNumPresets(), first.getNumPresets());

    for (int i = 0; i < first.getNumPresets(); ++i)
    {
        const auto& a = first.getPresets()[(size_t) i];
        const auto& b = second.getPresets()[(size_t) i];
        EXPECT_EQ (a.name, b.name);
        EXPECT_EQ (a.index, b.index);
        EXPECT_EQ (a.range.rng.start, b.range.rng.start) << a.name;
        EXPECT_EQ (a.range.rng.end, b.range.rng.end) << a.name;
        EXPECT_EQ (a.range.rng.interval, b.range.rng.interval) << a.name;
        // The skew is allowed a few units in the last place after its trip through text, while
        // limits and interval must come back exactly.
        EXPECT_DOUBLE_EQ (a.range.rng.skew, b.range.rng.skew) << a.name;
        EXPECT_EQ (a.range.inverted, b.range.inverted) << a.name;
    }
}

TEST_F (PresetFileTest, CentringStepOnlyForACentreStrictlyInsideTheRange)
{
    RangePresets list;

    struct Case
    {
        double start, end, skew, centre, expected;
        const char* what;
    };

    // The centre c gives log (0.5) / log (share of c in the range), so 2 on 0 .. 10 gives 0.4307.
    // At the maximum the divisor is log (1) = 0, below the minimum the logarithm does not exist,
    // and at the minimum the result would be 0. In those cases the given skew stays. The last row,
    // far below the minimum of 2, falls under the same rule.
    const Case cases[] = {
        { 0.0, 1.0, 3.0, 0.5, 1.0, "centre in the middle" },
        { 0.0, 10.0, 3.0, 2.0, std::log (0.5) / std::log (0.2), "centre at a fifth" },
        { 0.0, 1.0, 3.0, 1.0, 3.0, "centre equal to the maximum" },
        { 0.0, 1.0, 3.0, -1.0, 3.0, "centre below the minimum" },
        { 0.0, 1.0, 3.0, 0.0, 3.0, "centre equal to the minimum (would give skew 0)" },
        { 2.0, 8.0, 0.5, -10000000.0, 0.5, "no centre" },
    };

    for (const auto& c : cases)
    {
        const auto& p = list.createPreset (c.what, ParameterRange (c.start, c.end, 0.0, c.skew), c.centre);
        EXPECT_EQ (p.range.rng.skew, c.expected) << c.what;
        EXPECT_GT (p.range.rng.skew, 0.0) << c.what;
    }

    EXPECT_EQ (list.getPresets().back().index, list.getNumPresets());

    // Inverted: the stored minimum and maximum count.
    ParameterRange inverted (0.0, 1.0, 0.0, 2.0);
    inverted.inverted = true;
    EXPECT_EQ (list.createPreset ("inv", inverted, 0.5).range.rng.skew, 1.0);
}

TEST_F (PresetFileTest, StoredFilesThatGiveFewerPresets)
{
    struct Case
    {
        const char* what;
        juce::String text;
        juce::StringArray names;
    };

    const juce::String header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // A readable file is taken as it is, even when it yields no preset at all. The element names
    // do not matter, and a missing ID gives an empty name. A skew of zero, below zero or not a
    // number, or an infinite limit, drops that one child and keeps its neighbours.
    const Case cases[] = {
        { "no children", header + "<Ranges/>", {} },
        { "a child without ID", header + "<Ranges><Range MinValue=\"0\" MaxValue=\"2\"/></Ranges>", { "" } },
        { "other element types", header + "<Other><A ID=\"a\"/><B ID=\"b\"/></Other>", { "a", "b" } },
        { "skew 0", header + "<Ranges><Range ID=\"a\"/><Range ID=\"z\" SkewFactor=\"0\"/><Range ID=\"b\"/></Ranges>", { "a", "b" } },
        { "skew -2", header + "<Ranges><Range ID=\"a\"/><Range ID=\"n\" SkewFactor=\"-2\"/></Ranges>", { "a" } },
        { "skew nan", header + "<Ranges><Range ID=\"n\" SkewFactor=\"nan\"/><Range ID=\"b\"/></Ranges>", { "b" } },
        { "an infinite limit", header + "<Ranges><Range ID=\"i\" MaxValue=\"inf\"/><Range ID=\"b\"/></Ranges>", { "b" } },
    };

    for (const auto& c : cases)
    {
        writePresetFile (c.text);
        RangePresets list;
        EXPECT_EQ (namesOf (list), c.names) << c.what;
        EXPECT_EQ (presetFile().loadFileAsString(), c.text) << c.what << ": the file stays";

        // Indices are given to the presets that were kept, without gaps: in the "skew 0" row, "b"
        // is the third child but gets index 2.
        for (int i = 0; i < list.getNumPresets(); ++i)
            EXPECT_EQ (list.getPresets()[(size_t) i].index, i + 1) << c.what;
    }

    writePresetFile (header + "<Ranges><Range ID=\"x\" MinValue=\"2\" MaxValue=\"4\" StepSize=\"0.5\" SkewFactor=\"2\"/></Ranges>");
    RangePresets read;
    ASSERT_EQ (read.getNumPresets(), 1);
    EXPECT_EQ (read.getPresets()[0].range.rng.start, 2.0);
    EXPECT_EQ (read.getPresets()[0].range.rng.end, 4.0);
    EXPECT_EQ (read.getPresets()[0].range.rng.interval, 0.5);
    EXPECT_EQ (read.getPresets()[0].range.rng.skew, 2.0);
}

TEST_F (PresetFileTest, StoredNumbersAtTheirLimitsGiveRangesTheKnobCanUse)
{
    struct Case
    {
        const char* attributes;
        double start, end, interval, skew;
        bool inverted;
    };

    // Here the numbers are repaired instead of dropped. Limits of 4 and 2 become 2 .. 4 with the
    // flag set, equal limits get a width of 0.01, a negative step becomes 0, and a positive skew
    // is held to 0.001 .. 100. The width of -1e308 .. 1e308 would overflow a double, so each limit
    // is held to half the largest double, which keeps the difference finite.
    const Case cases[] = {
        { "MinValue=\"4\" MaxValue=\"2\"", 2.0, 4.0, 0.0, 1.0, true },
        { "MinValue=\"3\" MaxValue=\"3\"", 3.0, 3.01, 0.0, 1.0, false },
        { "StepSize=\"-1\"", 0.0, 1.0, 0.0, 1.0, false },
        { "SkewFactor=\"1e9\"", 0.0, 1.0, 0.0, 100.0, false },
        { "SkewFactor=\"1e-9\"", 0.0, 1.0, 0.0, 0.001, false },
        { "MinValue=\"-1e308\" MaxValue=\"1e308\"", -std::numeric_limits<double>::max() / 2.0,
          std::numeric_limits<double>::max() / 2.0, 0.0, 1.0, false },
    };

    for (const auto& c : cases)
    {
        writePresetFile (juce::String ("<Ranges><Range ID=\"r\" ") + c.attributes + "/></Ranges>");
        RangePresets list;
        ASSERT_EQ (list.getNumPresets(), 1) << c.attributes;
        const auto& r = list.getPresets()[0].range;
        EXPECT_EQ (r.rng.start, c.start) << c.attributes;
        EXPECT_DOUBLE_EQ (r.rng.end, c.end) << c.attributes;
        EXPECT_EQ (r.rng.interval, c.interval) << c.attributes;
        EXPECT_EQ (r.rng.skew, c.skew) << c.attributes;
        EXPECT_EQ (r.inverted, c.inverted) << c.attributes;
        // The conversion multiplies by end minus start, so an overflowing width would show up here
        // even if both limits were finite.
        EXPECT_TRUE (std::isfinite (r.convertFrom0to1 (0.5, false))) << c.attributes;
    }
}

TEST_F (PresetFileTest, UnreadableFilesAreReplacedByTheBuiltInList)
{
    const juce::String cases[] = {
        "<Ranges><Range ID=\"a\"", // malformed
        juce::String(),            // empty
    };

    for (const auto& text : cases)
    {
        writePresetFile (text);
        RangePresets list;
        EXPECT_EQ (list.getNumPresets(), 10);
        // The file itself has been replaced too, unlike the readable file without children above,
        // which stays as it was.
        EXPECT_EQ (vantor::ValueTreeReader::readXmlFile (presetFile()).getNumChildren(), 10);
    }

    // Bytes that are no UTF-8 text.
    const unsigned char bytes[] = { 0xff, 0xfe, 0x00, 0xc3, 0x28, 0x80 };
    // Written as raw data with an explicit size, because the bytes contain a zero that would end a
    // C string early.
    ASSERT_TRUE (presetFile().replaceWithData (bytes, sizeof (bytes)));
    EXPECT_EQ (RangePresets().getNumPresets(), 10);

    // Beyond the size limit: unreadable too.
    // (Built as bytes: a String measured after every append takes seconds.)
    std::string big = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ranges>";

    // Appends complete elements until the limit is passed. With the closing tag added below, the
    // text is well-formed XML, so its size alone makes it unreadable.
    while (big.size() <= RangePresets::maxFileBytes)
        big += "<Range ID=\"filler filler filler filler filler filler\"/>";

    big += "</Ranges>";
    writePresetFile (juce::String::fromUTF8 (big.data(), (int) big.size()));
    RangePresets list;
    // The first name tells the built-in list from one made of the filler entries.
    EXPECT_EQ (namesOf (list)[0], "0-1");
    EXPECT_EQ (list.getNumPresets(), 10);
}
