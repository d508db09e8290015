// The checked reader of binary value trees: whole, well-formed trees come
// back as JUCE reads them; data whose counts or nesting would make JUCE's
// reader reserve or loop without bound is refused.

#include "core/compression/ValueTreeReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace vantor
{
namespace
{

// Writes a stream by hand, field by field, for the malformed data that a juce::ValueTree would not
// produce itself.
juce::MemoryBlock formBytesOf (const std::function<void (juce::MemoryOutputStream&)>& write)
{
    juce::MemoryOutputStream out;
    write (out);
    return out.getMemoryBlock();
}

// Lets JUCE write the reference bytes, so that the reader is held to JUCE's own format and not to
// a second description of it in the tests.
juce::MemoryBlock binaryOf (const juce::ValueTree& v)
{
    juce::MemoryOutputStream out;
    v.writeToStream (out);
    return out.getMemoryBlock();
}

// A tree with every kind of value JUCE writes.
juce::ValueTree richTree()
{
    juce::ValueTree v ("ControlData");
    v.setProperty ("Int", 7, nullptr);
    // The cast binds before the shift. Shifting a plain int by 40 would be undefined, and the
    // value needs more than 32 bits, so it stays an int64 in the stream.
    v.setProperty ("Int64", (juce::int64) 1 << 40, nullptr);
    v.setProperty ("Double", 133.5, nullptr);
    v.setProperty ("True", true, nullptr);
    v.setProperty ("False", false, nullptr);
    // The literal is split before the "e" because a hex escape takes every hex digit that follows:
    // "\x9fe" would be read as one escape.
    v.setProperty ("Text", juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e"), nullptr);
    v.setProperty ("Binary", juce::var (juce::MemoryBlock ("abc", 3)), nullptr);

    // Mixes types and holds an array within the array, so that reading an element has to handle a
    // list again.
    juce::Array<juce::var> list { 1, "two", juce::var (juce::Array<juce::var> { 3.0 }) };
    v.setProperty ("List", list, nullptr);

    // Gives the tree a grandchild, and a last child with neither properties nor children, so that
    // recursion and zero counts are both covered.
    juce::ValueTree child ("MidiAutomation");
    child.appendChild (juce::ValueTree ("Controller").setProperty ("Controller", 7, nullptr), nullptr);
    v.appendChild (child, nullptr);
    v.appendChild (juce::ValueTree ("MPEData"), nullptr);
    return v;
}

} // namespace

TEST (ValueTreeReader, WellFormedTreesReadAsJuceWritesThem)
{
    const auto v = richTree();
    const auto data = binaryOf (v);

    EXPECT_TRUE (ValueTreeReader::isSafeToRead (data.getData(), data.getSize()));
    EXPECT_TRUE (ValueTreeReader::read (data.getData(), data.getSize()).isEquivalentTo (v));

    // Bytes after the tree are ignored, as JUCE ignores them.
    auto padded = data;
    padded.append ("\x01\x02\x03", 3);
    EXPECT_TRUE (ValueTreeReader::read (padded.getData(), padded.getSize()).isEquivalentTo (v));
}

TEST (ValueTreeReader, DataThatIsNotOneWholeTreeGivesAnInvalidTree)
{
    // The cuts below are taken from these bytes at lengths 1, 8, 15 and so on. Each must be
    // refused, since even the last byte of a whole tree is needed: it is the child count of its
    // last child.
    const auto good = binaryOf (richTree());

    struct Case
    {
        std::string name;
        juce::MemoryBlock data;
    };

    // A tree is stored as its zero-terminated type, a property count, each name with its value, a
    // child count and the children. A value is a size, a marker byte and its payload. Counts and
    // sizes start with a byte that tells how many bytes follow, its top bit being the sign: 0x84
    // announces four bytes of a negative number, here one whose magnitude does not fit an int.
    std::vector<Case> cases {
        { "empty", {} },
        { "an empty type", formBytesOf ([] (auto& o) { o.writeByte (0); o.writeCompressedInt (0); o.writeCompressedInt (0); }) },
        { "an unterminated type", juce::MemoryBlock ("ControlData", 11) },
        { "a negative property count", formBytesOf ([] (auto& o) { o.writeString ("T"); o.writeCompressedInt (-1); o.writeCompressedInt (0); }) },
        { "two billion properties", formBytesOf ([] (auto& o) { o.writeString ("T"); o.writeCompressedInt (0x7fffffff); }) },
        { "two billion children", formBytesOf ([] (auto& o) { o.writeString ("T"); o.writeCompressedInt (0); o.writeCompressedInt (0x7fffffff); }) },
        { "a count of the most negative value",
          formBytesOf ([] (auto& o) { o.writeString ("T"); o.writeByte ((char) 0x84); o.writeInt ((int) 0x80000000u); o.writeCompressedInt (0); }) },
        { "a count wider than four bytes", formBytesOf ([] (auto& o) { o.writeString ("T"); o.writeByte (5); o.writeInt (1); o.writeByte (0); }) },
        { "a binary value claiming two gigabytes",
          formBytesOf ([] (auto& o) { o.writeString ("T"); o.writeCompressedInt (1); o.writeString ("B"); o.writeCompressedInt (0x7fffffff); o.writeByte (8); o.writeCompressedInt (0); }) },
        { "an array of two billion elements",
          formBytesOf ([] (auto& o) { o.writeString ("T"); o.writeCompressedInt (1); o.writeString ("A"); o.writeCompressedInt (6); o.writeByte (7); o.writeCompressedInt (0x7fffffff); }) },
        { "a text value whose last UTF-8 sequence is cut short",
          formBytesOf ([] (auto& o) { o.writeString ("T"); o.writeCompressedInt (1); o.writeString ("A"); o.writeCompressedInt (4); o.writeByte (5);
                                  // 0xe3 opens a three-byte sequence, but the terminator follows
                                  // it. The size of 4 is right (marker, two text bytes,
                                  // terminator), so the text itself is what is wrong.
                                  o.writeByte ('a'); o.writeByte ((char) 0xe3); o.writeByte (0); o.writeCompressedInt (0); }) },
        { "a property name with a broken UTF-8 sequence",
          formBytesOf ([] (auto& o) { o.writeString ("T"); o.writeCompressedInt (1); o.writeByte ((char) 0xe3); o.writeByte ('e'); o.writeByte (0);
                                  // Here 0xe3 is followed by a plain "e" instead of a continuation
                                  // byte. The value and child count after the name are well
                                  // formed.
                                  o.writeCompressedInt (1); o.writeByte (2); o.writeCompressedInt (0); }) },
        { "an empty property name",
          formBytesOf ([] (auto& o) { o.writeString ("T"); o.writeCompressedInt (1); o.writeByte (0); o.writeCompressedInt (1); o.writeByte (2); o.writeCompressedInt (0); }) },
    };

    // Every cut of a good tree.
    for (size_t n = 1; n < good.getSize(); n += 7)
        cases.push_back ({ "cut after " + std::to_string (n) + " bytes", juce::MemoryBlock (good.getData(), n) });

    for (const auto& c : cases)
    {
        // The check and the read are tested apart, because a caller may use either one alone; they
        // have to agree on every case.
        EXPECT_FALSE (ValueTreeReader::isSafeToRead (c.data.getData(), c.data.getSize())) << c.name;
        EXPECT_FALSE (ValueTreeReader::read (c.data.getData(), c.data.getSize()).isValid()) << c.name;
    }

    // A size without data must be refused before the first byte is touched.
    EXPECT_FALSE (ValueTreeReader::read (nullptr, 16).isValid());
}

TEST (ValueTreeReader, NestingIsBoundedForTreesAndArrays)
{
    // The depth counts the levels below the root: 0 gives the root alone, 2 gives three trees in a
    // chain.
    auto nestedTrees = [] (int depth)
    {
        juce::ValueTree root ("T");
        auto v = root;

        for (int i = 0; i < depth; ++i)
        {
            juce::ValueTree c ("T");
            v.appendChild (c, nullptr);
            // Moves the handle down one level. A ValueTree refers to a shared node, so the next
            // child is appended inside the chain that root holds.
            v = c;
        }

        return binaryOf (root);
    };

    // The two sides of the limit: maxDepth levels below the root are still read, one more is
    // refused.
    const auto shallow = nestedTrees (ValueTreeReader::maxDepth);
    const auto deep = nestedTrees (ValueTreeReader::maxDepth + 1);

    EXPECT_TRUE (ValueTreeReader::read (shallow.getData(), shallow.getSize()).isValid());
    EXPECT_FALSE (ValueTreeReader::read (deep.getData(), deep.getSize()).isValid());

    // A hundred thousand nested arrays, as a crafted chunk could carry.
    juce::MemoryOutputStream out;
    out.writeString ("T");
    out.writeCompressedInt (1);
    out.writeString ("A");

    for (int i = 0; i < 100000; ++i)
    {
        // Each level takes five bytes: the size (two), the array marker and a count of one (two).
        // The size of 3 covers the marker and count but not the nested element, and the whole
        // chunk stays near 500 kB.
        out.writeCompressedInt (3);
        out.writeByte (7);
        out.writeCompressedInt (1);
    }

    // Ends the chunk properly, with a void innermost value and then no children, so that it is not
    // refused for being cut short.
    out.writeCompressedInt (0);
    out.writeCompressedInt (0);

    EXPECT_FALSE (ValueTreeReader::read (out.getData(), out.getDataSize()).isValid());
}

TEST (ValueTreeReader, StoredWholeNumbersOutsideTheIntRangeGiveTheFallback)
{
    const double inf = std::numeric_limits<double>::infinity();

    // This form does not clamp: a number outside int gives the fallback, as 2^40 does. Fractions
    // are cut toward zero (3.9 gives 3), and text is read up to its unit, so " +12.7e1 Hz" gives
    // 127. No case expects -99 as a real value, so a fallback cannot pass for a result.
    const std::pair<juce::var, int> cases[] = {
        { juce::var (7), 7 },
        { juce::var (-7), -7 },
        { juce::var (true), 1 },
        { juce::var ((juce::int64) 1 << 40), -99 },
        { juce::var ((juce::int64) -5), -5 },
        { juce::var (3.9), 3 },
        { juce::var (3.3e178), -99 },
        { juce::var (-inf), -99 },
        { juce::var (std::numeric_limits<double>::quiet_NaN()), -99 },
        { juce::var ("1026"), 1026 },
        { juce::var ("-2147483648"), std::numeric_limits<int>::min() },
        { juce::var ("99999999999"), -99 },
        { juce::var (" +12.7e1 Hz"), 127 },
        { juce::var ("1e99999999999"), -99 },
        { juce::var ("no number"), -99 },
        { juce::var(), -99 },
        { juce::var (juce::Array<juce::var> { 1 }), -99 },
    };

    for (const auto& [value, expected] : cases)
        EXPECT_EQ (ValueTreeReader::toInt (value, -99), expected) << value.toString();
}

TEST (ValueTreeReader, StoredLargeWholeNumbersAndRealNumbersStayFiniteAndInRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // The largest int64 is about 9.223e18, so 9.2e18 still fits while 9.3e18 falls back. The text
    // 5000000000 is too large for an int but not for this form.
    const std::pair<juce::var, juce::int64> wholeCases[] = {
        { juce::var ((juce::int64) 1 << 40), (juce::int64) 1 << 40 },
        { juce::var (-7), -7 },
        { juce::var ("5000000000"), 5000000000 },
        { juce::var (9.2e18), 9200000000000000000 },
        { juce::var (9.3e18), -99 },
        { juce::var (-9.3e18), -99 },
        { juce::var (inf), -99 },
        { juce::var (nan), -99 },
        { juce::var ("offset"), -99 },
        { juce::var(), -99 },
    };

    for (const auto& [value, expected] : wholeCases)
        EXPECT_EQ (ValueTreeReader::toInt64 (value, -99), expected) << value.toString();

    // false gives 0.0 and not the fallback: zero is a valid stored number.
    const std::pair<juce::var, double> realCases[] = {
        { juce::var (22050), 22050.0 },
        { juce::var ("44100.5"), 44100.5 },
        { juce::var (false), 0.0 },
        { juce::var (-inf), -1.0 },
        { juce::var (nan), -1.0 },
        { juce::var ("1e99999"), -1.0 },
        { juce::var ("rate"), -1.0 },
    };

    for (const auto& [value, expected] : realCases)
        EXPECT_EQ (ValueTreeReader::toDouble (value, -1.0), expected) << value.toString();
}

TEST (ValueTreeReader, StoredNumbersThatAreNotFiniteGiveTheFallback)
{
    const double inf = std::numeric_limits<double>::infinity();

    // Only values that are not finite numbers fall back here; 3.3e178 passes unchanged because no
    // range is given. The words "nan" and "inf" count as text without a number, although common
    // parsers accept them.
    const std::pair<juce::var, double> cases[] = {
        { juce::var (7), 7.0 },
        { juce::var (false), 0.0 },
        { juce::var ((juce::int64) 1 << 40), 1099511627776.0 },
        { juce::var (3.3e178), 3.3e178 },
        { juce::var (-2.5), -2.5 },
        { juce::var (inf), -99.0 },
        { juce::var (-inf), -99.0 },
        { juce::var (std::numeric_limits<double>::quiet_NaN()), -99.0 },
        { juce::var (" +12.75 dB"), 12.75 },
        { juce::var ("1e99999999999"), -99.0 },
        { juce::var ("nan"), -99.0 },
        { juce::var ("inf"), -99.0 },
        { juce::var ("no number"), -99.0 },
        { juce::var(), -99.0 },
    };

    for (const auto& [value, expected] : cases)
        EXPECT_EQ (ValueTreeReader::toDouble (value, -99.0), expected) << value.toString();
}

TEST (ValueTreeReader, StoredNumbersAreFiniteAndClampedToTheirTarget)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();
    // The largest finite float: finite numbers beyond it are expected to stop here instead of
    // becoming infinite.
    constexpr auto maxFloat = std::numeric_limits<float>::max();
    // -2^63 is exactly the smallest int64, so it is kept. The literal 9223372036854775807.0 rounds
    // up to 2^63 as a double, one above the largest int64, and gives the fallback.
    constexpr auto minInt64 = std::numeric_limits<juce::int64>::min();

    // (Named by hand: JUCE prints a NaN with an undefined conversion.)
    const struct
    {
        const char* name;
        juce::var value;
        int clampedInt;          // within -10 ... 10, fallback 7
        juce::int64 wholeInt64;  // fallback 7, also beyond the range of int64
        double clampedDouble;    // within -10 ... 10, fallback 7
        float anyFloat;          // fallback 7
    } cases[] = {
        { "NaN", nan, 7, 7, 7.0, 7.0f },
        { "infinity", inf, 7, 7, 7.0, 7.0f },
        { "-infinity", -inf, 7, 7, 7.0, 7.0f },
        { "1e300", 1.0e300, 10, 7, 10.0, maxFloat },
        { "-1e300", -1.0e300, -10, 7, -10.0, -maxFloat },
        { "2^63", 9223372036854775807.0, 10, 7, 10.0, 9223372036854775807.0f },
        { "-2^63", -9223372036854775808.0, -10, minInt64, -10.0, -9223372036854775808.0f },
        { "3.75", 3.75, 3, 3, 3.75, 3.75f },
        { "-3.75", -3.75, -3, -3, -3.75, -3.75f },
        { "int64 2^40", (juce::int64) 1 << 40, 10, (juce::int64) 1 << 40, 10.0, 1099511627776.0f },
        { "int 12", 12, 10, 12, 10.0, 12.0f },
        { "true", true, 1, 1, 1.0, 1.0f },
        { "text -2.5", "-2.5", -2, -2, -2.5, -2.5f },
        { "text 1e400", "1e400", 7, 7, 7.0, 7.0f },
        { "text nan", "nan", 7, 7, 7.0, 7.0f },
        { "empty text", "", 7, 7, 7.0, 7.0f },
        { "void", juce::var(), 7, 7, 7.0, 7.0f },
    };

    for (const auto& c : cases)
    {
        // A finite number out of range goes to the nearer limit, anything else to the fallback:
        // 1e300 gives 10, infinity gives 7. The text 1e400 overflows a double and so counts with
        // infinity.
        EXPECT_EQ (ValueTreeReader::toInt (c.value, -10, 10, 7), c.clampedInt) << c.name;
        EXPECT_EQ (ValueTreeReader::toInt64 (c.value, 7), c.wholeInt64) << c.name;
        EXPECT_EQ (ValueTreeReader::toDouble (c.value, -10.0, 10.0, 7.0), c.clampedDouble) << c.name;
        EXPECT_EQ (ValueTreeReader::toFloat (c.value, 7.0f), c.anyFloat) << c.name;
    }

    // The forms for numbers that arrive as doubles follow the same rules.
    EXPECT_EQ (ValueTreeReader::clampToInt (nan, 0, 100, -1), -1);
    // The limit has to be applied while the number is still a double, as converting 1.0e18 to int
    // first would be undefined.
    EXPECT_EQ (ValueTreeReader::clampToInt (1.0e18, 0, 100, -1), 100);
    EXPECT_EQ (ValueTreeReader::clampToInt64 (-1.0e300, -5, 5, 0), -5);
    // Infinity is not clamped to the lowest float; it gives the fallback, unlike the finite 1.0e39
    // in the next check, which lies above the float maximum of about 3.4e38.
    EXPECT_EQ (ValueTreeReader::clampToFloat (-inf, 2.0f), 2.0f);
    EXPECT_EQ (ValueTreeReader::clampToFloat (1.0e39, 2.0f), maxFloat);
    // With a range given, the upper limit 1.0 replaces the float maximum, and the fallback 0.5
    // stays unused because 1.0e300 is finite.
    EXPECT_EQ (ValueTreeReader::toFloat (juce::var (1.0e300), 0.0f, 1.0f, 0.5f), 1.0f);
}

} // namespace vantor
