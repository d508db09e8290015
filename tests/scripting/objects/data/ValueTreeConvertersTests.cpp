// The value-tree converters: arrays and objects both ways, the array shape,
// numeric texts, the compact text form and its bounds (a text that inflates
// to gigabytes, damaged trees), and values that hold themselves.

#include "scripting/objects/data/ValueTreeConverters.h"
#include "tests/sampler/module/MemoryBudget.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <vector>

namespace vantor::test
{
namespace
{

namespace C = ValueTreeConverters;

juce::var json (const char* text) { return juce::JSON::parse (text); }

} // namespace

TEST (ValueTreeConverters, ArraysAndObjectsBothWays)
{
    // [1, 2] as "List": two "List" children holding "value".
    const auto list = C::convertVarToValueTree (json ("[1, 2]"), "List");
    EXPECT_EQ (list.getType().toString(), "List");
    ASSERT_EQ (list.getNumChildren(), 2);
    EXPECT_EQ (list.getChild (1).getType().toString(), "List");
    EXPECT_EQ ((int) list.getChild (1)["value"], 2);
    EXPECT_EQ (juce::JSON::toString (C::convertValueTreeToDynamicObject (list), true), "[1, 2]");

    // One element keeps the array shape.
    EXPECT_EQ (juce::JSON::toString (C::convertValueTreeToDynamicObject (C::convertVarToValueTree (json ("[5]"), "List")), true), "[5]");

    // "Items" with one "Item" child is an object, not an array.
    juce::ValueTree items ("Items");
    items.appendChild (juce::ValueTree ("Item"), nullptr);
    const auto itemsValue = C::convertValueTreeToDynamicObject (items);
    EXPECT_FALSE (itemsValue.isArray());
    EXPECT_TRUE (itemsValue["Item"].isObject());

    // Two children of one type and a property: the last child wins.
    juce::ValueTree twice ("T");
    twice.setProperty ("p", "x", nullptr);
    twice.appendChild (juce::ValueTree ("X").setProperty ("n", 1, nullptr), nullptr);
    twice.appendChild (juce::ValueTree ("X").setProperty ("n", 2, nullptr), nullptr);
    const auto twiceValue = C::convertValueTreeToDynamicObject (twice);
    EXPECT_EQ ((int) twiceValue["X"]["n"], 2);
    EXPECT_EQ (twiceValue["p"].toString(), "x");

    // Nested objects and arrays of objects round trip.
    const auto nested = json (R"({ "a": 1, "o": { "b": "t" }, "l": [ { "c": 1 }, { "c": 2 } ], "s": ["x", "y"] })");
    const auto back = C::convertValueTreeToDynamicObject (C::convertVarToValueTree (nested, "Root"));
    EXPECT_EQ (juce::JSON::toString (back, true), juce::JSON::toString (nested, true));

    // A plain value gives an empty tree of the type; an object named like
    // the type reads back as a one-element array.
    const auto plain = C::convertVarToValueTree (42, "T");
    EXPECT_EQ (plain.getNumChildren() + plain.getNumProperties(), 0);
    EXPECT_TRUE (C::convertValueTreeToDynamicObject (C::convertVarToValueTree (json (R"({ "T": { "x": 1 } })"), "T")).isArray());

    // A value that holds itself ends at the nesting bound.
    auto* loop = new juce::DynamicObject();
    juce::var loopValue (loop);
    loop->setProperty ("self", loopValue);
    const auto cut = C::convertVarToValueTree (loopValue, "L");
    EXPECT_TRUE (cut.isValid());
    loop->removeProperty ("self");
}

TEST (ValueTreeConverters, NumericTexts)
{
    const std::pair<const char*, juce::var> cases[] = {
        { "12", 12 }, { "1.5", 1.5 }, { "1.2.3", "1.2.3" }, { "-", 0 }, { "-7", -7 },
        { "2147483647", 2147483647 }, { "3000000000", (juce::int64) 3000000000 }, { "abc", "abc" }, { "", "" },
        { "99999999999999999999999", std::numeric_limits<juce::int64>::max() },
    };

    for (const auto& [text, expected] : cases)
    {
        const auto v = C::convertNumericString (juce::var (text));
        EXPECT_TRUE (v == expected && v.isString() == expected.isString() && v.isInt64() == expected.isInt64()
                     && v.isDouble() == expected.isDouble())
            << text << " gave " << v.toString();
    }

    EXPECT_TRUE (C::convertNumericString (juce::var ("-2147483648")).isInt64());

    juce::ValueTree v ("T");
    v.setProperty ("a", "12", nullptr).setProperty ("b", "1.5", nullptr).setProperty ("c", "1.2.3", nullptr).setProperty ("d", "-", nullptr);
    const auto o = C::convertValueTreeToDynamicObject (v);
    EXPECT_TRUE (o["a"].isInt());
    EXPECT_TRUE (o["b"].isDouble());
    EXPECT_TRUE (o["c"].isString());
    EXPECT_EQ ((int) o["d"], 0);

    // Without the conversion texts stay texts.
    EXPECT_TRUE (C::convertValueTreeToDynamicObject (v, false)["a"].isString());
}

TEST (ValueTreeConverters, CompactTextRoundTripsAndRefusesWhatDoesNotFit)
{
    const auto value = json (R"({ "name": "preset", "list": [1, 2, 3], "inner": { "x": 0.25 } })");
    const auto text = C::convertVarToBase64 (value, "Data");
    EXPECT_TRUE (text.containsChar ('.'));

    const auto tree = C::convertBase64ToValueTree (text);
    EXPECT_TRUE (tree.isEquivalentTo (C::convertVarToValueTree (value, "Data")));
    EXPECT_EQ (juce::JSON::toString (C::convertBase64ToDynamicObject (text), true), juce::JSON::toString (value, true));

    // Texts that do not decode, that inflate to no tree, or a damaged one.
    EXPECT_FALSE (C::convertBase64ToValueTree ("not base 64").isValid());
    EXPECT_FALSE (C::convertBase64ToValueTree ("").isValid());
    EXPECT_TRUE (C::convertBase64ToDynamicObject ("nonsense").isObject());

    juce::MemoryBlock compressed;
    compressed.fromBase64Encoding (text);
    juce::MemoryBlock damaged (compressed);
    damaged[damaged.getSize() / 2] = (char) (damaged[damaged.getSize() / 2] ^ 0x5a);
    const auto fromDamaged = C::convertBase64ToValueTree (damaged.toBase64Encoding());
    EXPECT_FALSE (fromDamaged.isValid() && ! fromDamaged.isEquivalentTo (tree)) << "a damaged text reads as its tree or none";

    // A tree that claims a 4 GB property, compressed as a real one.
    juce::MemoryOutputStream claim;
    {
        juce::GZIPCompressorOutputStream zipper (claim, 9);
        zipper.writeString ("T");
        zipper.writeCompressedInt (1);
        zipper.writeString ("p");
        zipper.writeCompressedInt ((int) 0xffffffffu);
        zipper.writeByte (5);
    }
    EXPECT_FALSE (C::convertBase64ToValueTree (claim.getMemoryBlock().toBase64Encoding()).isValid());

    // A text whose stream inflates to 4 GB: refused within a small budget.
    // 64 MiB of zeros deflated and flushed (no final block) may follow
    // itself any number of times after the zlib header.
    std::vector<unsigned char> chunk (1 << 20);
    std::vector<unsigned char> zeros ((size_t) 64 << 20, 0);
    z_stream z {};
    ASSERT_EQ (deflateInit (&z, 9), Z_OK);
    z.next_in = zeros.data();
    z.avail_in = (uInt) zeros.size();
    z.next_out = chunk.data();
    z.avail_out = (uInt) chunk.size();
    ASSERT_EQ (deflate (&z, Z_SYNC_FLUSH), Z_OK);
    ASSERT_EQ (z.avail_in, 0u);
    const auto produced = chunk.size() - z.avail_out;
    deflateEnd (&z);

    juce::MemoryBlock bomb (chunk.data(), 2);

    for (int i = 0; i < 64; ++i)
        bomb.append (chunk.data() + 2, produced - 2);

    const auto bombText = bomb.toBase64Encoding();

    expectWithinMemoryBudget (256 << 20, [bombText]() -> juce::String
    {
        return C::convertBase64ToValueTree (bombText).isValid() ? "the bomb gave a tree" : "";
    });
}

TEST (ValueTreeConverters, ObjectListsContentAndComplexData)
{
    const auto samples = C::convertObjectArrayToValueTree (json (R"([ { "a": 1 }, { "a": 2, "b": [1] } ])"), "samplemap", "sample");
    ASSERT_EQ (samples.getNumChildren(), 2);
    EXPECT_EQ (samples.getChild (0).getType().toString(), "sample");
    EXPECT_EQ ((int) samples.getChild (1)["a"], 2);
    EXPECT_EQ ((int) C::convertValueTreeToObjectArray (samples)[1]["a"], 2);
    EXPECT_TRUE (C::convertObjectArrayToValueTree (5, "a", "b").getNumChildren() == 0);

    const auto content = C::convertContentPropertiesToValueTree (json (R"({ "id": "Panel", "list": [1], "childComponents": [ { "id": "Knob" } ] })"));
    EXPECT_EQ (content.getType().toString(), "Component");
    EXPECT_FALSE (content.hasProperty ("list"));
    EXPECT_EQ (content.getChild (0)["id"].toString(), "Knob");
    EXPECT_FALSE (C::convertContentPropertiesToValueTree (3).isValid());

    juce::ValueTree pack ("Component");
    pack.setProperty ("type", "ScriptSliderPack", nullptr);
    const auto packText = C::convertComplexDataToText (json ("[0.5, 1.0]"), pack);
    const auto values = C::convertTextToComplexData (packText, pack);
    ASSERT_EQ (values.size(), 2);
    EXPECT_DOUBLE_EQ ((double) values[0], 0.5);
    EXPECT_TRUE (C::convertTextToComplexData ("", pack).isVoid());

    juce::MemoryBlock tenBytes (10, true);
    EXPECT_EQ (C::convertTextToComplexData (tenBytes.toBase64Encoding(), pack).size(), 2);
}

} // namespace vantor::test
