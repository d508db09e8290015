// The value texts of ParameterTextHelpers and the converter that selects
// them: texts at the edges of each range, reading typed text back, item
// lists, the step-size format, the stored form (its tree decoded by hand)
// and values that are not finite.

#include "core/compression/ValueTreeReader.h"
#include "core/compression/ZCompressor.h"
#include "ui/controls/ValueToTextConverter.h"

#include <gtest/gtest.h>

#include <limits>

using vantor::ParameterTextHelpers;
using vantor::ValueToTextConverter;

namespace
{

// NaN compares unequal to everything, itself included, so it serves here only as an input; the
// checks look at the text it gives.
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The tree of a stored form, decoded as a reader outside the class would.
juce::ValueTree decode (const juce::String& stored)
{
    // Two layers are undone in turn: JUCE's own Base64 form, which puts the byte count and a dot
    // before the data, then the zstd frame inside it. The checks are EXPECT because ASSERT returns
    // without a value and does not compile in a function that returns one, so a caller goes on
    // with whatever tree came out.
    juce::MemoryBlock block;
    EXPECT_TRUE (block.fromBase64Encoding (stored)) << stored;

    juce::ValueTree v;
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
    EXPECT_TRUE (compressor.expand (block, v).wasOk());
    return v;
}

juce::StringArray propertyNames (const juce::ValueTree& v)
{
    // A ValueTree keeps its properties in the order they were first set, so comparing this list
    // checks their order as well as their presence.
    juce::StringArray names;

    for (int i = 0; i < v.getNumProperties(); ++i)
        names.add (v.getPropertyName (i).toString());

    return names;
}

// A stored form of any tree (for readers given foreign data).
juce::String encode (const juce::ValueTree& v)
{
    // The inverse of decode: the tree is compressed first and then written as text, so a test can
    // hand the converter properties that its own toString would not write.
    juce::MemoryBlock block;
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
    EXPECT_TRUE (compressor.compress (v, block).wasOk());
    return block.toBase64Encoding();
}

} // namespace

TEST (ParameterTexts, ValuesBecomeTheirTexts)
{
    struct Case
    {
        juce::String (*function) (double);
        double value;
        const char* text;
    };

    // The unit and the number of decimals are chosen from the value before it is rounded. 29.96
    // lies below 30 and keeps its decimal, giving "30.0 Hz"; 999.6 lies below 1000 and stays in Hz
    // although it prints as 1000. Times switch only above 1000, so 1000.0 is still in ms while
    // 1000.4 becomes "1.0s". Tempo values are indices, with 23 the last that has a name. A pan of
    // zero counts as left.
    const Case cases[] = {
        { ParameterTextHelpers::frequencyToText, 29.96, "30.0 Hz" },
        { ParameterTextHelpers::frequencyToText, 30.0, "30 Hz" },
        { ParameterTextHelpers::frequencyToText, 999.6, "1000 Hz" },
        { ParameterTextHelpers::frequencyToText, 1000.0, "1.0 kHz" },
        { ParameterTextHelpers::frequencyToText, 15500.0, "15.5 kHz" },
        { ParameterTextHelpers::timeToText, 1000.0, "1000ms" },
        { ParameterTextHelpers::timeToText, 1000.4, "1.0s" },
        { ParameterTextHelpers::timeToText, 2.5, "2ms" },       // a half to the even neighbour
        { ParameterTextHelpers::timeToText, 3.5, "4ms" },
        { ParameterTextHelpers::tempoToText, 5.0, "1/1" },
        { ParameterTextHelpers::tempoToText, 10.4, "1/4" },
        { ParameterTextHelpers::tempoToText, 23.0, "1/64T" },
        { ParameterTextHelpers::tempoToText, 24.0, "Invalid" },
        { ParameterTextHelpers::tempoToText, -1.0, "Invalid" },
        { ParameterTextHelpers::tempoToText, notANumber, "Invalid" },
        { ParameterTextHelpers::tempoToText, inf, "Invalid" },
        { ParameterTextHelpers::tempoToText, -inf, "Invalid" },
        { ParameterTextHelpers::tempoToText, 1.0e300, "Invalid" },
        { ParameterTextHelpers::panToText, -0.5, "50L" },
        { ParameterTextHelpers::panToText, 0.25, "25R" },
        { ParameterTextHelpers::panToText, 0.0, "0L" },
        // The script slider's "Pan" mode holds -100 ... 100.
        { ParameterTextHelpers::panPercentToText, -100.0, "100L" },
        { ParameterTextHelpers::panPercentToText, -50.0, "50L" },
        { ParameterTextHelpers::panPercentToText, 0.0, "0L" },
        { ParameterTextHelpers::panPercentToText, 50.0, "50R" },
        { ParameterTextHelpers::panPercentToText, 100.0, "100R" },
        { ParameterTextHelpers::normalizedPercentageToText, 0.5, "50%" },
        { ParameterTextHelpers::normalizedPercentageToText, 0.125, "12%" },
    };

    // The loop reports the same source line for each row, so the input is streamed to tell which
    // one failed.
    for (const auto& c : cases)
        EXPECT_EQ (c.function (c.value), c.text) << c.value;
}

TEST (ParameterTexts, TypedTextsBecomeValues)
{
    struct Case
    {
        double (*function) (const juce::String&);
        const char* text;
        double value;
    };

    // "20ms" also ends in "s", so the longer unit has to be told apart from seconds; a bare number
    // counts as milliseconds. An unknown tempo name falls back to 10, the index shown as "1/4".
    // textToPercentage ignores the L or R and gives 0.5 for "50L", while textToPanPercent turns
    // the letter into the sign, in either case and with spaces around it.
    const Case cases[] = {
        { ParameterTextHelpers::textToTime, "2s", 2000.0 },
        { ParameterTextHelpers::textToTime, "20ms", 20.0 },
        { ParameterTextHelpers::textToTime, "20", 20.0 },
        { ParameterTextHelpers::textToFrequency, "1.5 kHz", 1500.0 },
        { ParameterTextHelpers::textToFrequency, "440 Hz", 440.0 },
        { ParameterTextHelpers::textToTempo, "1/8T", 14.0 },
        { ParameterTextHelpers::textToTempo, "1/8t", 10.0 },     // exact names only
        { ParameterTextHelpers::textToPercentage, "50L", 0.5 },
        { ParameterTextHelpers::textToPercentage, "25R", 0.25 },
        { ParameterTextHelpers::textToPercentage, "-20%", -0.2 },
        { ParameterTextHelpers::textToPercentage, "loud", 0.0 },
        { ParameterTextHelpers::textToPanPercent, "50L", -50.0 },
        { ParameterTextHelpers::textToPanPercent, "100R", 100.0 },
        { ParameterTextHelpers::textToPanPercent, " 25l ", -25.0 },
        { ParameterTextHelpers::textToPanPercent, "0L", 0.0 },
        { ParameterTextHelpers::textToPanPercent, "-30", -30.0 },
        { ParameterTextHelpers::textToPanPercent, "far", 0.0 },
        // An exponent past int's range (JUCE's reader adds its digits up unchecked).
        { ParameterTextHelpers::textToFrequency, "1e99999999999 Hz", 0.0 },
    };

    // EXPECT_DOUBLE_EQ allows a few units in the last place, so results such as -0.2 need not
    // match the literal bit for bit.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (c.function (c.text), c.value) << c.text;
}

TEST (ValueToTextConverterTexts, ItemsStockFunctionsAndTheStepFormat)
{
    auto items = ValueToTextConverter::createForItems ({ "Saw", "Square" });
    EXPECT_EQ (items (1.0), "Square");
    // The value becomes a whole index that is clamped at both ends: 0.4 gives 0 and -3.0 is raised
    // to 0, so both show "Saw". The upper clamp is the item count, not the last index: 5.0 becomes
    // 2, one past "Square", and shows nothing.
    EXPECT_EQ (items (0.4), "Saw");
    EXPECT_EQ (items (-3.0), "Saw");
    EXPECT_EQ (items (5.0), "");
    EXPECT_EQ (items (2.0), "");
    EXPECT_EQ (items (notANumber), "");
    EXPECT_EQ (items (inf), "");
    EXPECT_DOUBLE_EQ (items ("Square"), 1.0);
    // Names are matched exactly, and -1 stands for no match. Fed back in as a value, -1 would be
    // clamped to the first item, so callers have to test for it.
    EXPECT_DOUBLE_EQ (items ("square"), -1.0);
    EXPECT_DOUBLE_EQ (items ("Sine"), -1.0);

    // With no items and no function set, an active converter formats by its step size and appends
    // the suffix.
    ValueToTextConverter stepped;
    stepped.active = true;
    stepped.stepSize = 0.001;
    stepped.suffix = " dB";
    EXPECT_EQ (stepped (-3.0), "-3.000 dB");
    EXPECT_DOUBLE_EQ (stepped ("-3.000 dB"), -3.0);

    stepped.stepSize = 5.0;
    // The step size only sets the number of decimals and does not snap the value: -3 is no
    // multiple of 5 and is still shown as -3, and 2.7 is rounded to 3.
    EXPECT_EQ (stepped (-3.0), "-3 dB");
    EXPECT_EQ (stepped (2.7), "3 dB");

    stepped.stepSize = 1.0e-9;
    // The decimals stop at four however small the step is.
    EXPECT_EQ (stepped (0.5), "0.5000 dB");

    // Step sizes that are no step count as 0.01.
    for (auto step : { 0.0, -1.0, notANumber, inf })
    {
        stepped.stepSize = step;
        EXPECT_EQ (stepped (0.5), "0.50 dB") << step;
    }

    ValueToTextConverter frequency;
    frequency.active = true;
    EXPECT_TRUE (frequency.setFunctionsFromName ("Frequency"));
    EXPECT_EQ (frequency (1000.0), "1.0 kHz");
    EXPECT_DOUBLE_EQ (frequency ("2 kHz"), 2000.0);

    // An unknown name returns false and also clears the pair set before, so the converter does not
    // go on using the Frequency functions.
    EXPECT_FALSE (frequency.setFunctionsFromName ("Decibel"));
    EXPECT_EQ (frequency.valueToTextFunction, nullptr);
    EXPECT_EQ (frequency.textToValueFunction, nullptr);

    // Inactive: plain numbers whatever else it holds.
    ValueToTextConverter plain = ValueToTextConverter::createForItems ({ "A" });
    plain.active = false;
    EXPECT_EQ (plain (0.25), "0.25");
    // The reader takes the leading number and ignores the rest; the item "A" plays no part while
    // the converter is inactive.
    EXPECT_DOUBLE_EQ (plain ("0.25 A"), 0.25);
}

TEST (ValueToTextConverterStoredForm, WritesItsTreeInOrder)
{
    struct Case
    {
        const char* name;
        ValueToTextConverter converter;
        juce::StringArray properties;
    };

    auto toggle = ValueToTextConverter::createForItems ({ "Off", "On" });

    ValueToTextConverter everything = ValueToTextConverter::createForItems ({ "A", "B" });
    everything.suffix = " Hz";
    everything.setFunctionsFromName ("Frequency");

    // The list holds one item whose text is empty, so it is not an empty list and "items" still
    // has to be written.
    ValueToTextConverter oneEmptyItem = ValueToTextConverter::createForItems ({ "" });

    ValueToTextConverter foreignFunction;
    foreignFunction.active = true;
    // A function that belongs to no known name cannot be stored, so the tree leaves out "function"
    // and keeps the rest.
    foreignFunction.valueToTextFunction = [] (double) { return juce::String ("x"); };

    // "active" is written in each case, the other properties only when they hold something. The
    // lists give the exact order, with "items" ahead of "active".
    const Case cases[] = {
        { "bare", ValueToTextConverter(), { "active" } },
        { "toggle", toggle, { "items", "active" } },
        { "everything", everything, { "items", "active", "suffix", "function" } },
        { "one empty item", oneEmptyItem, { "items", "active" } },
        { "a function of its own", foreignFunction, { "active" } },
    };

    for (const auto& c : cases)
    {
        const auto v = decode (c.converter.toString());
        EXPECT_TRUE (v.hasType ("ValueConverter")) << c.name;
        EXPECT_EQ (propertyNames (v), c.properties) << c.name;
        EXPECT_EQ ((bool) v["active"], c.converter.active) << c.name;
    }

    const auto t = decode (toggle.toString());
    EXPECT_EQ (t["items"].toString(), "Off\nOn");
    // The items are one string with a line per item, not an array in a var; the reader splits that
    // string again.
    EXPECT_TRUE (t["items"].isString());
    // A missing property would also read as empty text here; it is the name list checked above
    // that shows the property exists.
    EXPECT_EQ (decode (oneEmptyItem.toString())["items"].toString(), "");

    const auto e = decode (everything.toString());
    EXPECT_EQ (e["suffix"].toString(), " Hz");
    EXPECT_EQ (e["function"].toString(), "Frequency");
}

TEST (ValueToTextConverterStoredForm, ReadsBackItemsSuffixAndFunction)
{
    ValueToTextConverter original = ValueToTextConverter::createForItems ({ "A", "B" });
    original.suffix = " ms";

    const ValueToTextConverter items (original.toString());
    EXPECT_TRUE (items.active);
    EXPECT_EQ (items.items, juce::StringArray ({ "A", "B" }));
    EXPECT_EQ (items.suffix, " ms");
    EXPECT_DOUBLE_EQ (items.stepSize, 0.01);

    ValueToTextConverter time;
    time.active = true;
    time.suffix = "ms";
    // This differs from the default of 0.01, so the check below can show that the step size is
    // lost. Whoever restores a converter has to set it again.
    time.stepSize = 1.0;
    time.setFunctionsFromName ("Time");

    const ValueToTextConverter restored (time.toString());
    EXPECT_TRUE (restored.active);
    EXPECT_EQ (restored.suffix, "ms");
    EXPECT_EQ (restored.getFunctionName(), "Time");
    EXPECT_EQ (restored.textToValueFunction, &ParameterTextHelpers::textToTime);
    EXPECT_DOUBLE_EQ (restored.stepSize, 0.01); // not stored
    // The function makes the whole text: 1500 is above 1000 and becomes "1.5s", without the stored
    // suffix "ms" behind it.
    EXPECT_EQ (restored (1500.0), "1.5s");

    // Each name restores its pair; the two percentages read with one.
    for (auto* name : { "Frequency", "Time", "TempoSync", "Pan", "NormalizedPercentage" })
    {
        ValueToTextConverter c;
        c.active = true;
        // Since two of these names share their text reader, the name can only be told from the
        // function that makes the text.
        c.setFunctionsFromName (name);
        EXPECT_EQ (ValueToTextConverter (c.toString()).getFunctionName(), name);
    }

    // Empty lines are dropped, an unknown function sets none.
    juce::ValueTree foreign ("ValueConverter");
    // Both kinds of line end are split. Dropping the empty line moves "B" up from index 2 to 1, so
    // values that refer to items by index follow the shortened list.
    foreign.setProperty ("items", "A\n\nB\r\n", nullptr);
    foreign.setProperty ("active", 1, nullptr);
    foreign.setProperty ("function", "Decibel", nullptr);

    const ValueToTextConverter fromForeign (encode (foreign));
    EXPECT_TRUE (fromForeign.active);
    EXPECT_EQ (fromForeign.items, juce::StringArray ({ "A", "B" }));
    EXPECT_EQ (fromForeign.valueToTextFunction, nullptr);
}

TEST (ValueToTextConverterStoredForm, DamagedFormsGiveTheDefaults)
{
    // A frame that claims a huge content, Base64 with a hostile count, text
    // that is no Base64, bytes that are no frame, a frame that is no tree.
    juce::MemoryBlock noTree;
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
    // This is a valid frame that expands without error; only the step that reads a tree from its
    // content can reject it.
    ASSERT_TRUE (compressor.compress (juce::String ("no tree at all"), noTree).wasOk());

    juce::MemoryBlock notAFrame ("\x01\x02\x03\x04\x05\x06", 6);

    const juce::String damaged[] = {
        "4000000000.ABCD", "-1.AAAA", "hello world", notAFrame.toBase64Encoding(), noTree.toBase64Encoding(),
        ValueToTextConverter().toString().dropLastCharacters (3),
    };

    for (const auto& text : damaged)
    {
        // A failed read must leave no half-filled converter, so each stored field is checked
        // against its default.
        const ValueToTextConverter c (text);
        EXPECT_FALSE (c.active) << text;
        EXPECT_TRUE (c.items.isEmpty()) << text;
        EXPECT_TRUE (c.suffix.isEmpty()) << text;
        EXPECT_EQ (c.valueToTextFunction, nullptr) << text;
        EXPECT_DOUBLE_EQ (c.stepSize, 0.01) << text;
    }

    // A tree that expands beyond what a converter holds is not read.
    juce::ValueTree big ("ValueConverter");
    big.setProperty ("active", true, nullptr);
    // A run of one character compresses to very little, so the limit has to apply to the expanded
    // size; the length of the stored text would not show it. The items alone exceed the limit by
    // 16 characters, whatever the rest of the tree adds.
    big.setProperty ("items", juce::String::repeatedString ("x", (int) ValueToTextConverter::maxExpandedBytes + 16), nullptr);
    // The tree says active is true, so false here means that it was refused as a whole.
    EXPECT_FALSE (ValueToTextConverter (encode (big)).active);
}

// Values from presets and hosts that are not finite, or far beyond int:
// every text is made without undefined conversions (the sanitizer build
// checks float-to-int casts), tempo names and items have no entry for them.
TEST (ValueToTextConverterTexts, ValuesThatAreNotFiniteGiveDefinedTexts)
{
    ValueToTextConverter stepped;
    stepped.active = true;
    stepped.stepSize = 1.0;
    stepped.suffix = " st";

    ValueToTextConverter fine = stepped;
    // Steps of 1.0 and 0.001 cover the format without decimals and the one with three.
    fine.stepSize = 0.001;

    const auto items = ValueToTextConverter::createForItems ({ "A", "B" });
    const ValueToTextConverter plain;

    for (const auto value : { notANumber, inf, -inf, 1.0e300, -1.0e300 })
    {
        // Making the texts is the main part of the test, since the casts run here. Afterwards they
        // are only required not to be empty, as their wording for such values is left open.
        const juce::String texts[] = {
            ParameterTextHelpers::frequencyToText (value), ParameterTextHelpers::timeToText (value),
            ParameterTextHelpers::panToText (value), ParameterTextHelpers::normalizedPercentageToText (value),
            stepped (value), fine (value), plain (value)
        };

        for (const auto& text : texts)
            EXPECT_TRUE (text.isNotEmpty()) << value;

        EXPECT_EQ (ParameterTextHelpers::tempoToText (value), "Invalid") << value;
    }

    // These are caught before the clamp: minus infinity shows nothing, whereas the finite -1.0e300
    // below is clamped to index 0 and shows "A".
    for (const auto value : { notANumber, inf, -inf })
        EXPECT_EQ (items (value), "") << value;

    // Far beyond the list: clamped to its end, which shows nothing.
    EXPECT_EQ (items (1.0e300), "");
    EXPECT_EQ (items (-1.0e300), "A");
    // 10000000000 is beyond the 2147483647 a 32-bit int can hold, so the format without decimals
    // must not pass through int.
    EXPECT_EQ (stepped (1.0e10), "10000000000 st");
}
