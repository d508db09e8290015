/*
 * Writes value trees with JUCE's own stream format or lays their bytes out by hand, then checks
 * what the reader makes of them. Well-formed trees must come back equivalent, except that
 * not-a-number values turn into void ones. Bytes whose counts, lengths or nesting don't hold up
 * must give an invalid tree. The later tests do the same for JUCE's base64 texts, a decimal byte
 * count, a point and then the characters, where a refusal must also leave the target block empty.
 * The tests share no state.
 */
#include "core/compression/ValueTreeReader.h"

#include <gtest/gtest.h>

#include <limits>

using vantor::ValueTreeReader;

namespace
{

// Runs the callback on a fresh stream and returns the bytes it wrote, so that a table entry can
// spell out a broken tree field by field, which writing a real ValueTree could not produce.
juce::MemoryBlock bytesOf (const std::function<void (juce::MemoryOutputStream&)>& write)
{
    juce::MemoryOutputStream out;
    write (out);
    return out.getMemoryBlock();
}

} // namespace

TEST (ValueTreeReader, ReadsEveryKindOfValue)
{
    juce::ValueTree tree ("samplemap");
    tree.setProperty ("Int", 42, nullptr);
    // The cast comes before the shift because 1 << 42 would overflow a plain int; the result needs
    // more than 32 bits, so it covers the wide integer form.
    tree.setProperty ("Int64", (juce::int64) 1 << 42, nullptr);
    tree.setProperty ("Double", 0.125, nullptr);
    tree.setProperty ("True", true, nullptr);
    tree.setProperty ("False", false, nullptr);
    tree.setProperty ("Text", juce::String (L"Caf\u00e9"), nullptr);
    tree.setProperty ("Binary", juce::var (juce::MemoryBlock ("\x01\x02\x03", 3)), nullptr);
    tree.setProperty ("Array", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.0 } }, nullptr);
    tree.setProperty ("Void", juce::var(), nullptr);

    juce::ValueTree child ("sample");
    child.setProperty ("FileName", "{PROJECT_FOLDER}a.wav", nullptr);
    // A child within a child, the inner one with no properties and no children, so both counts are
    // also read as zero.
    child.appendChild (juce::ValueTree ("file"), nullptr);
    tree.appendChild (child, nullptr);

    juce::MemoryOutputStream out;
    tree.writeToStream (out);

    const auto back = ValueTreeReader::read (out.getData(), out.getDataSize());
    ASSERT_TRUE (back.isValid());
    EXPECT_TRUE (back.isEquivalentTo (tree));
}

TEST (ValueTreeReader, RefusesCountsThatTheBytesCannotHold)
{
    // A tree's bytes are its type as a zero-terminated string, a property count, the properties as
    // name and value, then a child count and the children. A compressed int starts with a byte
    // telling how many bytes follow, so the 6 in the oversized case is more than the four an int
    // has.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "huge child count", bytesOf ([] (auto& o) { o.writeString ("T"); o.writeCompressedInt (0); o.writeCompressedInt (0x7fffffff); }) },
        { "huge property count", bytesOf ([] (auto& o) { o.writeString ("T"); o.writeCompressedInt (100000); o.writeString ("a"); }) },
        { "negative child count", bytesOf ([] (auto& o) { o.writeString ("T"); o.writeCompressedInt (0); o.writeCompressedInt (-5); }) },
        { "huge binary value", bytesOf ([] (auto& o) { o.writeString ("T"); o.writeCompressedInt (1); o.writeString ("b");
                                                        // The stated length covers the marker byte 8 and the
                                                        // data, yet a single data byte follows.
                                                        o.writeCompressedInt (0x7ffffff0); o.writeByte (8); o.writeByte (1); }) },
        { "huge array", bytesOf ([] (auto& o) { o.writeString ("T"); o.writeCompressedInt (1); o.writeString ("a");
                                                 o.writeCompressedInt (2); o.writeByte (7); o.writeCompressedInt (0x7fffffff); }) },
        { "value cut short", bytesOf ([] (auto& o) { o.writeString ("T"); o.writeCompressedInt (1); o.writeString ("i");
                                                      // The length 5 stands for the marker byte and the
                                                      // four bytes of an int, of which only one is there.
                                                      o.writeCompressedInt (5); o.writeByte (1); o.writeByte (0); }) },
        { "type without end", juce::MemoryBlock ("Processor", 9) },
        { "empty property name", bytesOf ([] (auto& o) { o.writeString ("T"); o.writeCompressedInt (1); o.writeString (""); o.writeCompressedInt (0); o.writeCompressedInt (0); }) },
        // JUCE compares the two empty values with a null pointer (a fuzzing find).
        { "property name twice", bytesOf ([] (auto& o) { o.writeString ("T"); o.writeCompressedInt (2);
                                                          for (int i = 0; i < 2; ++i) { o.writeString ("b"); o.writeCompressedInt (1); o.writeByte (8); }
                                                          o.writeCompressedInt (0); }) },
        { "oversized count field", bytesOf ([] (auto& o) { o.writeString ("T"); o.writeByte (6); o.writeInt64 (1); }) },
        { "nothing", juce::MemoryBlock() },
    };

    for (const auto& tc : cases)
    {
        // The check and the read are asked separately, so that neither can accept bytes the other
        // refuses.
        EXPECT_FALSE (ValueTreeReader::isSafeToRead (tc.bytes.getData(), tc.bytes.getSize())) << tc.name;
        EXPECT_FALSE (ValueTreeReader::read (tc.bytes).isValid()) << tc.name;
    }
}

TEST (ValueTreeReader, RefusesNestingDeeperThanTheLimit)
{
    auto nested = [] (int depth)
    {
        // Each round opens a tree with no properties and one child, and the leaf closes the chain:
        // depth 2 gives N, N, Leaf, three levels in all.
        juce::MemoryOutputStream o;
        for (int i = 0; i < depth; ++i)
        {
            o.writeString ("N");
            o.writeCompressedInt (0);
            o.writeCompressedInt (1);
        }
        o.writeString ("Leaf");
        o.writeCompressedInt (0);
        o.writeCompressedInt (0);
        return o.getMemoryBlock();
    };

    // The leaf adds a level, so maxDepth - 1 wrappers make exactly maxDepth levels, the deepest
    // shape tested as readable.
    EXPECT_TRUE (ValueTreeReader::read (nested (ValueTreeReader::maxDepth - 1)).isValid());
    EXPECT_FALSE (ValueTreeReader::read (nested (100000)).isValid());
}

TEST (ValueTreeReader, NotANumberIsReadAsVoid)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();

    juce::ValueTree tree ("Processor");
    tree.setProperty ("IconColour", nan, nullptr);
    tree.setProperty ("Gain", 0.5, nullptr);
    tree.setProperty ("Values", juce::Array<juce::var> { 1.0, nan, juce::Array<juce::var> { nan } }, nullptr);
    juce::ValueTree child ("ChildProcessors");
    child.setProperty ("ID", nan, nullptr);
    tree.appendChild (child, nullptr);

    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    const auto back = ValueTreeReader::read (out.getData(), out.getDataSize());

    ASSERT_TRUE (back.isValid());
    // The property itself stays; only its value becomes void.
    EXPECT_TRUE (back.hasProperty ("IconColour"));
    EXPECT_TRUE (back["IconColour"].isVoid());
    EXPECT_EQ ((double) back["Gain"], 0.5);
    EXPECT_TRUE (back.getChild (0)["ID"].isVoid());

    // The assertion has to stop the test on null, since the lines after it dereference the
    // pointer.
    const auto* values = back["Values"].getArray();
    ASSERT_NE (values, nullptr);
    EXPECT_EQ ((double) (*values)[0], 1.0);
    EXPECT_TRUE ((*values)[1].isVoid());
    EXPECT_TRUE ((*values)[2][0].isVoid());

    // Such a tree can be printed and searched by text.
    EXPECT_TRUE (back.toXmlString().contains ("IconColour=\"\""));
    EXPECT_FALSE (back.getChildWithProperty ("ID", "Sine").isValid());
}

// Each character carries six bits, so four hold three bytes: "7.AAAA" claims too much. 4294967297
// is 2^32 + 1, which would shrink to a plausible 1 if cut to 32 bits. Signs, blanks, a missing
// point and foreign characters are refused even where the count would fit.
TEST (ValueTreeReader, Base64TextsStateNoMoreBytesThanTheyHold)
{
    const juce::MemoryBlock bytes ("\x01\x02\x03\x04\x05", 5);
    const auto text = bytes.toBase64Encoding();

    juce::MemoryBlock back;
    ASSERT_TRUE (ValueTreeReader::fromBase64 (text, back));
    EXPECT_EQ (back, bytes);

    juce::MemoryBlock empty;
    EXPECT_TRUE (ValueTreeReader::fromBase64 ("0.", empty));
    EXPECT_TRUE (empty.isEmpty());

    // Counts that JUCE would allocate as they stand.
    for (const auto* bad : { "-346.3ociR0sSBCYsXbus9H3af18CtQznzj.", "99999999.AAAA", "7.AAAA", "4294967297.AAAA",
                             " 3.AAAA", "+3.AAAA", "AAAA", "", "-5.AAAA", "3.AA AA", "3.AA=A", "3.AA\nAA", "3.AA-A" })
    {
        juce::MemoryBlock result;
        EXPECT_FALSE (ValueTreeReader::fromBase64 (bad, result)) << bad;
        EXPECT_TRUE (result.isEmpty()) << bad;
        EXPECT_EQ (ValueTreeReader::getBase64Size (bad), -1) << bad;
    }

    // Every character of JUCE's alphabet is read ('.' is one of them), and
    // a count within the characters but above the caller's limit is refused.
    const auto all = juce::String ("48.") + ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    // The 64 characters after the first point carry 64 * 6 / 8 = 48 bytes, so the count is exactly
    // the most they can hold.
    EXPECT_EQ (ValueTreeReader::getBase64Size (all), 48);
    juce::MemoryBlock decoded;
    EXPECT_TRUE (ValueTreeReader::fromBase64 (all, decoded));
    EXPECT_EQ (decoded.getSize(), 48u);
    // The block still holds the 48 bytes decoded above, so finding it empty afterwards shows that
    // a refusal clears old contents.
    EXPECT_FALSE (ValueTreeReader::fromBase64 (all, decoded, 47));
    EXPECT_TRUE (decoded.isEmpty());
}

// A format whose writers leave trailing zero bytes out lets the count run a
// few bytes past the characters, never further: the bytes beyond them read
// as zeros.
TEST (ValueTreeReader, Base64SlackLetsACountExceedItsTextByThatMuchOnly)
{
    struct Case
    {
        const char* text;
        size_t slack;
        juce::int64 size; // -1: refused
    };

    const Case cases[] = {
        { "5.", 8, 5 },
        { "8.", 8, 8 },
        { "9.", 8, -1 },
        { "5.", 0, -1 },
        { "11.AAAA", 8, 11 },     // four characters carry three bytes
        { "12.AAAA", 8, -1 },
        { "2147483647.", 8, -1 },
        { "-1.", 8, -1 },
        { "5.AA-A", 8, -1 },      // the slack never admits a foreign character
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (ValueTreeReader::getBase64Size (c.text, c.slack), c.size);

        juce::MemoryBlock decoded;
        EXPECT_EQ (ValueTreeReader::fromBase64 (c.text, decoded, std::numeric_limits<size_t>::max(), c.slack), c.size >= 0);
        // A refused text has size -1, which jmax turns into the 0 bytes expected in the block.
        EXPECT_EQ ((juce::int64) decoded.getSize(), juce::jmax ((juce::int64) 0, c.size));
    }

    juce::MemoryBlock zeros;
    ASSERT_TRUE (ValueTreeReader::fromBase64 ("5.", zeros, 100, 8));
    // No characters follow the point, so all five bytes come from the slack; the second argument
    // makes the expected block zero-filled.
    EXPECT_EQ (zeros, juce::MemoryBlock (5, true));
}
