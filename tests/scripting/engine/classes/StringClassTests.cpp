// The string methods as scripts call them on text values: a table of script
// texts and the value (kind and content) each must give, then encryption
// (the cipher's block layout pinned against an independent computation, the
// text form, round trips and damaged texts) and the bounds on what a single
// call may make.

#include "scripting/engine/parser/ScriptCharacters.h"
#include "scripting/engine/classes/StringClass.h"
#include "tests/scripting/engine/nodes/ValueNodeCases.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

namespace vantor::test
{

namespace
{

// Script texts are written here in UTF-8 (non-ASCII characters as escaped
// bytes).
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

struct StringScripts : public ::testing::Test
{
    juce::var run (const juce::String& code) { return engine.evaluate (code); }

    // The error text of a statement list run at the top level ("" when it
    // runs without one).
    juce::String errorOf (const juce::String& code)
    {
        const auto result = engine.executeCode (code);
        return result.failed() ? result.getErrorMessage() : juce::String();
    }

    VantorJavascriptEngine engine { nullptr, nullptr };
};

struct Case
{
    const char* code;
    juce::var expected;
};

juce::var texts (std::initializer_list<const char*> parts)
{
    juce::Array<juce::var> a;

    for (auto* p : parts)
        a.add (utf8 (p));

    return a;
}

TEST_F (StringScripts, MethodsGiveTheirValues)
{
    const Case cases[] = {
        // Positions count characters; numbers that select one saturate.
        { "\"hello\".substring(1, 3)", "el" },
        { "\"hello\".substring(1)", "" },
        { "\"hello\".substring(-2, 2)", "he" },
        { "\"hello\".substring(3, 100)", "lo" },
        { "\"hello\".substring(3, 1)", "" },
        { "\"hello\".substring(1e12, 3e12)", "" },
        { "\"h\xc3\xa9llo\".substring(1, 3)", utf8 ("\xc3\xa9l") },

        { "\"\".indexOf(\"\")", 0 },
        { "\"abc\".indexOf(\"\")", 0 },
        { "\"abcabc\".indexOf(\"ca\")", 2 },
        { "\"abc\".indexOf(\"x\")", -1 },
        { "\"h\xc3\xa9llo\".indexOf(\"l\")", 2 },
        { "\"\".lastIndexOf(\"\")", -1 },
        { "\"abc\".lastIndexOf(\"\")", -1 },
        { "\"abcabc\".lastIndexOf(\"bc\")", 4 },
        { "\"abc\".contains(\"\")", true },
        { "\"abc\".contains(\"bd\")", false },
        { "\"abc\".contains(\"bc\")", true },

        { "\"abc\".charAt(5)", "" },
        { "\"abc\".charAt(-1)", "" },
        { "\"abc\".charAt(3)", "" },
        { "\"abc\".charAt(1)", "b" },
        { "\"h\xc3\xa9llo\".charAt(1)", utf8 ("\xc3\xa9") },
        { "\"abc\".charCodeAt(0)", 97 },
        { "\"abc\".charCodeAt(3)", 0 },
        { "\"abc\".charCodeAt(-1)", 0 },
        { "\"abc\".charCodeAt(1e15)", 0 },
        { "\"\xf0\x9f\x8e\xb5!\".charCodeAt(0)", 0x1f3b5 },
        { "\"\xf0\x9f\x8e\xb5!\".charCodeAt(1)", 33 },
        { "String.fromCharCode(65)", "A" },
        { "\"ignored\".fromCharCode(233)", utf8 ("\xc3\xa9") },
        { "String.fromCharCode(127925)", utf8 ("\xf0\x9f\x8e\xb5") },
        { "String.fromCharCode(0)", "" },
        { "String.fromCharCode(-65)", "" },
        { "String.fromCharCode(55296)", "" },   // a surrogate
        { "String.fromCharCode(1114112)", "" }, // past U+10FFFF
        { "String.fromCharCode(1e20)", "" },

        { "\"a-b-c\".replace(\"-\", \"+\")", "a+b+c" },
        { "\"aaa\".replace(\"aa\", \"b\")", "ba" },
        { "\"ab\".replace(\"b\", \"bb\")", "abb" },
        { "\"abc\".replace(\"\", \"x\")", "abc" },
        { "\"abc\".replace(\"b\")", "ac" },
        { "\"abc\".replace(\"x\", \"y\")", "abc" },
        { "\"\xc3\xa9t\xc3\xa9\".replace(\"\xc3\xa9\", \"e\")", "ete" },

        { "\"a,,b\".split(\",\")", texts ({ "a", "", "b" }) },
        { "\"a,b,\".split(\",\")", texts ({ "a", "b", "" }) },
        { "\",\".split(\",\")", texts ({ "", "" }) },
        { "\"abc\".split(\"\")", texts ({ "a", "b", "c" }) },
        { "\"abc\".split()", texts ({ "a", "b", "c" }) },
        { "\"abc\".split(\",\")", texts ({ "abc" }) },
        { "\"a-b\".split(\"-x\")", texts ({ "a", "b" }) },
        { "\"a-xb\".split(\"-x\")", texts ({ "a", "xb" }) },
        { "\"h\xc3\xa9!\".split(\"\")", texts ({ "h", "\xc3\xa9", "!" }) },
        { "\"a\xc3\xa9" "b\".split(\"\xc3\xa9\")", texts ({ "a", "b" }) },
        { "\"\".split(\",\")", juce::var() },
        { "\"\".split(\"\")", juce::var() },

        { "\"value2Go\".splitCamelCase()", texts ({ "value", "2", "Go" }) },
        { "\"MIDIChannel\".splitCamelCase()", texts ({ "MIDIChannel" }) },
        { "\"ABC123def\".splitCamelCase()", texts ({ "ABC", "123def" }) },
        { "\"my Value\\tx\\r\\ny\".splitCamelCase()", texts ({ "my", "Valuexy" }) },
        { "\"12ab34\".splitCamelCase()", texts ({ "12ab", "34" }) },
        { "\"\xc3\xa9t\xc3\xa9\xc3\x89t\xc3\xa9\".splitCamelCase()", texts ({ "\xc3\xa9t\xc3\xa9", "\xc3\x89t\xc3\xa9" }) },
        { "\"\".splitCamelCase()", arrayOf ({}) },
        { "\" \\t\".splitCamelCase()", arrayOf ({}) },

        // Case mappings do not depend on the process locale.
        { "\"AbC\".toLowerCase()", "abc" },
        { "\"\xc3\xa9t\xc3\xa9\".toUpperCase()", utf8 ("\xc3\x89T\xc3\x89") },
        { "\"\xce\xa9MEGA\".toLowerCase()", utf8 ("\xcf\x89mega") },
        { "\"stra\xc3\x9f" "e\".toUpperCase()", utf8 ("STRA\xc3\x9f" "E") },
        { "\"hello  big world \".capitalize()", "Hello  Big World " },
        { "\" \xc3\xa9lan vital\".capitalize()", utf8 (" \xc3\x89lan Vital") },
        { "\"a\\tb\".capitalize()", "A\tb" },
        { "\"\".capitalize()", "" },
        { "\"  a b \\n\".trim()", "a b" },
        { "\"a\".concat(1, \"b\", 2.5)", "a1b2.5" },
        { "\"a\".concat()", "a" },

        { "\"{\\\"a\\\": [1, 'x']}\".parseAsJSON()", objectOf ({ { "a", arrayOf ({ 1, "x" }) } }) },
        { "\"[1, \".parseAsJSON()", juce::var() },
        { "\"nothing\".parseAsJSON()", juce::var() },

        { "\"track-12\".getTrailingIntValue()", -12 },
        { "\"track12\".getTrailingIntValue()", 12 },
        { "\"track\".getTrailingIntValue()", 0 },
        { "\"track-\".getTrailingIntValue()", 0 },
        { "\"-7\".getTrailingIntValue()", -7 },
        { "\"x99999999999\".getTrailingIntValue()", 1215752191 }, // wraps in 32 bits
        { "\"  42abc\".getIntValue()", i64 (42) },
        { "\"abc\".getIntValue()", i64 (0) },
        { "\"-7x\".getIntValue()", i64 (-7) },
        { "\"+7x\".getIntValue()", i64 (7) },
        { "\"+\".getIntValue()", i64 (0) },
        { "\"9223372036854775807\".getIntValue()", i64 (std::numeric_limits<juce::int64>::max()) },
        { "\"-9223372036854775808\".getIntValue()", i64 (std::numeric_limits<juce::int64>::min()) },
        { "\"abc\".hash()", i64 (999494) },
        { "\"\".hash()", i64 (0) },
        { "\"\xc3\xa9\".hash()", i64 (233) },
        { "\"abcdefghijklmnopqrstuvwxyz\".hash()", i64 ((juce::int64) 0xa11f526b2d124493ull) }, // wraps in 64 bits

        { "\"a.b.c\".fromFirstOccurrenceOf(\".\")", "b.c" },
        { "\"a.b.c\".fromLastOccurrenceOf(\".\")", "c" },
        { "\"a.b.c\".upToFirstOccurrenceOf(\".\")", "a" },
        { "\"a.b.c\".upToLastOccurrenceOf(\".\")", "a.b" },
        { "\"abc\".fromFirstOccurrenceOf(\"x\")", "" },
        { "\"abc\".fromLastOccurrenceOf(\"x\")", "abc" },
        { "\"abc\".upToFirstOccurrenceOf(\"x\")", "abc" },
        { "\"abc\".upToLastOccurrenceOf(\"x\")", "abc" },
        { "\"abc\".fromFirstOccurrenceOf(\"\")", "abc" },
        { "\"abc\".fromLastOccurrenceOf(\"\")", "abc" },
        { "\"abc\".upToFirstOccurrenceOf(\"\")", "" },
        { "\"abc\".upToLastOccurrenceOf(\"\")", "abc" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describeValue (run (utf8 (c.code))), describeValue (c.expected)) << c.code;
}

TEST_F (StringScripts, MethodsWorkOnTextsInVariablesAndLeaveThemAlone)
{
    ASSERT_TRUE (engine.executeCode ("var t = \"a,b\";\nvar parts = t.split(\",\");\nvar upper = t.toUpperCase();").wasOk());
    EXPECT_EQ (describeValue (run ("parts")), describeValue (texts ({ "a", "b" })));
    EXPECT_EQ (describeValue (run ("upper")), describeValue ("A,B"));
    EXPECT_EQ (describeValue (run ("t")), describeValue ("a,b"));

    // Every method of the class is there, in its order.
    auto* stringClass = run ("String").getDynamicObject();
    ASSERT_NE (stringClass, nullptr);
    juce::StringArray names;

    for (const auto& p : stringClass->getProperties())
        if (p.value.isMethod())
            names.add (p.name.toString());

    EXPECT_EQ (names.joinIntoString (" "),
               "substring indexOf charAt charCodeAt fromCharCode replace split splitCamelCase lastIndexOf toLowerCase "
               "toUpperCase capitalize parseAsJSON trim concat encrypt decrypt contains getTrailingIntValue getIntValue "
               "hash fromFirstOccurrenceOf fromLastOccurrenceOf upToFirstOccurrenceOf upToLastOccurrenceOf");
    EXPECT_EQ (RootObject::StringClass::getClassName().toString(), "String");

    // One identifier for the life of the process: a method call looks the
    // class up under it without making a new one (which would take the
    // string pool's lock on whatever thread runs the script).
    const auto& first = RootObject::StringClass::getClassName();
    const auto& second = RootObject::StringClass::getClassName();
    EXPECT_EQ (&first, &second);
}

//==============================================================================
// The byte count of the text form: the UTF-8 bytes, a zero byte and 1 to 8
// bytes of padding.
size_t encryptedSize (const juce::String& text)
{
    return (text.getNumBytesAsUTF8() + 1) / 8 * 8 + 8;
}

// Blowfish over the padded bytes, computed here from JUCE's cipher on single
// word pairs: each block's halves as little-endian words (or, to show that
// the layouts differ, big-endian ones).
juce::MemoryBlock expectedCipherBytes (const juce::String& text, const void* key, int keyBytes, bool littleEndian)
{
    juce::MemoryBlock bytes (encryptedSize (text), true);
    bytes.copyFrom (text.toRawUTF8(), 0, text.getNumBytesAsUTF8());
    const auto padding = (juce::uint8) (bytes.getSize() - text.getNumBytesAsUTF8() - 1);

    for (auto i = text.getNumBytesAsUTF8() + 1; i < bytes.getSize(); ++i)
        bytes[i] = (char) padding;

    const juce::BlowFish cipher (key, keyBytes);
    auto* b = static_cast<juce::uint8*> (bytes.getData());

    auto word = [littleEndian] (const juce::uint8* p)
    {
        return littleEndian ? (juce::uint32) p[0] | (juce::uint32) p[1] << 8 | (juce::uint32) p[2] << 16 | (juce::uint32) p[3] << 24
                            : (juce::uint32) p[3] | (juce::uint32) p[2] << 8 | (juce::uint32) p[1] << 16 | (juce::uint32) p[0] << 24;
    };

    auto store = [littleEndian] (juce::uint32 w, juce::uint8* p)
    {
        for (int i = 0; i < 4; ++i)
            p[littleEndian ? i : 3 - i] = (juce::uint8) (w >> (8 * i));
    };

    for (size_t i = 0; i < bytes.getSize(); i += 8)
    {
        auto l = word (b + i), r = word (b + i + 4);
        cipher.encrypt (l, r);
        store (l, b + i);
        store (r, b + i + 4);
    }

    return bytes;
}

TEST (StringEncryption, JucesCipherIsStandardBlowfish)
{
    // Published Blowfish test vectors (key, plain text, cipher text as
    // big-endian words of the standard's block layout).
    struct Vector
    {
        juce::uint8 key[8];
        juce::uint32 plain[2], cipher[2];
    };

    const Vector vectors[] = {
        { { 0, 0, 0, 0, 0, 0, 0, 0 }, { 0, 0 }, { 0x4ef99745, 0x6198dd78 } },
        { { 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff }, { 0xffffffff, 0xffffffff }, { 0x51866fd5, 0xb85ecb8a } },
        { { 0x30, 0, 0, 0, 0, 0, 0, 0 }, { 0x10000000, 0x00000001 }, { 0x7d856f9a, 0x613063f2 } },
        { { 0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10 }, { 0x01234567, 0x89abcdef }, { 0x0aceab0f, 0xc6a0a28d } },
    };

    for (const auto& v : vectors)
    {
        const juce::BlowFish cipher (v.key, 8);
        auto l = v.plain[0], r = v.plain[1];
        cipher.encrypt (l, r);
        EXPECT_EQ (l, v.cipher[0]) << std::hex << v.cipher[0];
        EXPECT_EQ (r, v.cipher[1]) << std::hex << v.cipher[1];
        cipher.decrypt (l, r);
        EXPECT_EQ (l, v.plain[0]);
        EXPECT_EQ (r, v.plain[1]);
    }
}

TEST_F (StringScripts, EncryptionReadsEachBlockAsLittleEndianHalves)
{
    const char zero = 0;

    struct Input
    {
        const char* text;
        const char* key;
    };

    for (const auto& input : { Input { "abcdefg", "key" }, Input { "Corvane \xc3\xa9t\xc3\xa9 2024", "k" }, Input { "", "" },
                               Input { "x", "a key much longer than seventy-two bytes, whose tail beyond that is never read" } })
    {
        const auto text = utf8 (input.text);
        const juce::String key (input.key);
        const auto keyBytes = juce::jmin ((int) key.getNumBytesAsUTF8(), RootObject::StringClass::maxKeyBytes);
        const auto expected = key.isEmpty() ? expectedCipherBytes (text, &zero, 1, true)
                                            : expectedCipherBytes (text, key.toRawUTF8(), keyBytes, true);

        ASSERT_NE (expected, key.isEmpty() ? expectedCipherBytes (text, &zero, 1, false)
                                           : expectedCipherBytes (text, key.toRawUTF8(), keyBytes, false));

        engine.getRootObject()->setProperty ("t", text);
        engine.getRootObject()->setProperty ("k", key);
        const auto encrypted = run ("t.encrypt(k)").toString();

        // JUCE's memory-block text form: the byte count, a dot, six-bit
        // characters.
        EXPECT_TRUE (encrypted.startsWith (juce::String ((int) expected.getSize()) + ".")) << encrypted;
        EXPECT_EQ (expected.getSize() % 8, 0u);
        juce::MemoryBlock decoded;
        ASSERT_TRUE (decoded.fromBase64Encoding (encrypted));
        EXPECT_EQ (decoded, expected) << input.text;
    }

    // JUCE's alphabet starts at "." and takes the bits of each byte from the
    // least significant one.
    const unsigned char bytes[] = { 1, 0x40 };
    EXPECT_EQ (juce::MemoryBlock (bytes, 2).toBase64Encoding(), "2.A.D");
}

TEST_F (StringScripts, DecryptionWithTheKeyGivesTheTextBack)
{
    const juce::String longText = juce::String::repeatedString (utf8 ("\xc3\xa9t\xc3\xa9 and 7 "), 100);

    for (const auto* text : { "", "a", "1234567", "12345678", "hello world", "gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x8e\xb5" })
        for (const auto* key : { "", "k", "secret key", "\xc3\xa9" })
        {
            engine.getRootObject()->setProperty ("t", utf8 (text));
            engine.getRootObject()->setProperty ("k", utf8 (key));
            const auto encrypted = run ("t.encrypt(k)").toString();
            EXPECT_TRUE (encrypted.startsWith (juce::String ((int) encryptedSize (utf8 (text))) + ".")) << encrypted;
            EXPECT_EQ (describeValue (run ("t.encrypt(k).decrypt(k)")), describeValue (utf8 (text))) << text << " / " << key;
        }

    engine.getRootObject()->setProperty ("t", longText);
    EXPECT_EQ (run ("t.encrypt(\"k\").decrypt(\"k\")").toString(), longText);

    // Keys agree in their first 72 bytes only.
    const auto key72 = juce::String::repeatedString ("0123456789", 8).substring (0, 72);
    engine.getRootObject()->setProperty ("k", key72);
    EXPECT_EQ (run ("t.encrypt(k + \"tail\")"), run ("t.encrypt(k)"));
    EXPECT_NE (run ("t.encrypt(k.substring(0, 71))"), run ("t.encrypt(k)"));
}

TEST_F (StringScripts, WrongKeysAndDamagedTextsGiveMeaninglessTextNeverAnError)
{
    engine.getRootObject()->setProperty ("secret", run ("\"the quiet melody\".encrypt(\"right\")"));

    // A wrong key: a text, well-formed, not the original.
    for (const auto* key : { "wrong", "", "righ", "right!", "Right" })
    {
        engine.getRootObject()->setProperty ("k", juce::String (key));
        const auto v = run ("secret.decrypt(k)");
        ASSERT_TRUE (v.isString()) << key;
        EXPECT_NE (v.toString(), "the quiet melody") << key;
        EXPECT_EQ (ScriptCharacters::makeWellFormed (v.toString()).toRawUTF8(), v.toString().toRawUTF8()) << key;
    }

    // Bytes that are no multiple of 8 are not deciphered: they are read as
    // they are, up to a zero byte.
    engine.getRootObject()->setProperty ("plain", juce::MemoryBlock ("hello\0junk", 10).toBase64Encoding());
    EXPECT_EQ (describeValue (run ("plain.decrypt(\"k\")")), describeValue ("hello"));

    const Case damaged[] = {
        { "\"\".decrypt(\"k\")", "" },
        { "\"no dot\".decrypt(\"k\")", "" },
        { "\"8.\".decrypt(\"k\")", "" },                               // more bytes than the characters hold
        { "\"-8.AAAAAAAAAAAA\".decrypt(\"k\")", "" },                  // a negative count
        { "\"4000000000.AAAA\".decrypt(\"k\")", "" },                  // a count that would reserve gigabytes
        { "\"99999999999999999999999.AA\".decrypt(\"k\")", "" },
        { "\"8.AAAA!AAAAAA\".decrypt(\"k\")", "" },                    // a character outside the alphabet
        { "\"0.\".decrypt(\"k\")", "" },
    };

    for (const auto& c : damaged)
        EXPECT_EQ (describeValue (run (c.code)), describeValue (c.expected)) << c.code;

    // A changed character gives some well-formed text.
    const auto text = run ("secret").toString();
    const auto dot = text.indexOfChar ('.');
    engine.getRootObject()->setProperty ("tampered", text.substring (0, dot + 2) + (text[dot + 2] == 'A' ? "B" : "A")
                                                         + text.substring (dot + 3));
    const auto v = run ("tampered.decrypt(\"right\")").toString();
    EXPECT_NE (v, "the quiet melody");
    EXPECT_EQ (ScriptCharacters::makeWellFormed (v).toRawUTF8(), v.toRawUTF8());
}

//==============================================================================
TEST_F (StringScripts, ASingleCallCannotMakeAnEndlessResult)
{
    // 2^16 characters, each replaced by 2^13: 512 MiB.
    const auto message = errorOf ("var t = \"a\";\nfor (i = 0; i < 16; i++) t = t + t;\nvar r = \"b\";\n"
                                  "for (i = 0; i < 13; i++) r = r + r;\nvar big = t.replace(\"a\", r);");
    EXPECT_EQ (message, "Line 5, column 11: replace: the result would be longer than 16777216 bytes ");

    // Within the bound it grows as asked.
    EXPECT_EQ ((int) run ("t.substring(0, 1024).replace(\"a\", r.substring(0, 16)).length"), 16384);

    // 2^22 separators make one part more than an array may hold; the text
    // is refused before any part is made.
    EXPECT_EQ (errorOf ("var s = \",\";\nfor (i = 0; i < 22; i++) s = s + s;\nvar parts = s.split(\",\");"),
               "Line 3, column 13: split: the text has more than 4194304 parts ");

    // "a1" 2^22 times: "a", then "1a" again and again, then "1", one part
    // more than an array may hold.
    EXPECT_EQ (errorOf ("var c = \"a1\";\nfor (i = 0; i < 22; i++) c = c + c;\nvar words = c.splitCamelCase();"),
               "Line 3, column 13: splitCamelCase: the text has more than 4194304 parts ");
}

} // namespace

} // namespace vantor::test
