// The script object "MidiList": its count of set values through fills,
// ranges and single writes, the questions it answers without a scan, the
// index operator, and the Base64 text it saves and restores.

#include "scripting/objects/data/MidiList.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

using ScriptingObjects::MidiList;

struct ListFixture
{
    juce::var call (const char* name, std::initializer_list<juce::var> args = {}) { return callApiMethod (*list, name, args); }
    int callInt (const char* name, std::initializer_list<juce::var> args = {}) { return (int) call (name, args); }

    // The entries whose value is other than -1, as the count must see them.
    int countSet() const
    {
        int n = 0;

        for (int i = 0; i < MidiList::numEntries; ++i)
            n += list->getValue (i) != -1 ? 1 : 0;

        return n;
    }

    MidiList::Ptr list { new MidiList (nullptr) };
};

TEST (MidiList, ANewListAndSingleValues)
{
    ListFixture f;
    EXPECT_TRUE ((bool) f.call ("isEmpty"));
    EXPECT_EQ (f.callInt ("getNumSetValues"), 0);
    EXPECT_EQ (f.callInt ("getValue", { 5 }), -1);
    EXPECT_EQ (f.callInt ("getValueAmount", { -1 }), 128);
    EXPECT_EQ (f.callInt ("getValueAmount", { 3 }), 0);
    EXPECT_EQ (f.callInt ("getIndex", { -1 }), -1);

    f.call ("setValue", { 5, 0 });
    EXPECT_EQ (f.callInt ("getNumSetValues"), 1);
    EXPECT_FALSE ((bool) f.call ("isEmpty"));
    EXPECT_EQ (f.callInt ("getIndex", { -1 }), 0);
    EXPECT_EQ (f.callInt ("getIndex", { 0 }), 5);
    EXPECT_EQ (f.callInt ("getValueAmount", { -1 }), 127);

    // Out of range: nothing written, -1 read.
    for (auto index : { 128, -1, 1000 })
    {
        f.call ("setValue", { index, 9 });
        EXPECT_EQ (f.callInt ("getValue", { index }), -1) << index;
    }

    EXPECT_EQ (f.callInt ("getNumSetValues"), 1);

    // Writing -1 over a value and a value over a value keep the count.
    f.call ("setValue", { 5, 3 });
    EXPECT_EQ (f.callInt ("getNumSetValues"), 1);
    f.call ("setValue", { 5, -1 });
    EXPECT_EQ (f.callInt ("getNumSetValues"), 0);
    f.call ("setValue", { 5, -1 });
    EXPECT_EQ (f.callInt ("getNumSetValues"), 0);

    // Values are stored without a range check.
    f.call ("setValue", { 0, 100000 });
    EXPECT_EQ (f.callInt ("getValue", { 0 }), 100000);
}

TEST (MidiList, FillsAndRanges)
{
    ListFixture f;

    f.call ("fill", { 3 });
    EXPECT_EQ (f.callInt ("getNumSetValues"), 128);
    EXPECT_EQ (f.callInt ("getIndex", { 3 }), 0);
    EXPECT_EQ (f.callInt ("getValueAmount", { 3 }), 128);

    f.call ("fill", { -1 });
    EXPECT_EQ (f.callInt ("getNumSetValues"), 0);
    EXPECT_TRUE ((bool) f.call ("isEmpty"));

    f.call ("fill", { 5 });
    f.call ("clear");
    EXPECT_TRUE ((bool) f.call ("isEmpty"));
    EXPECT_EQ (f.callInt ("getValueAmount", { -1 }), 128);
    EXPECT_EQ (f.callInt ("getIndex", { -1 }), -1);

    struct Case
    {
        int start, count, firstSet, lastSet;
    };

    // setRange never reaches index 127.
    const Case cases[] = { { 10, 5, 10, 14 }, { 0, 200, 0, 126 }, { 127, 5, -1, -1 }, { -20, 3, 0, 2 },
                           { 50, 0, -1, -1 }, { 50, -4, -1, -1 } };

    for (const auto& c : cases)
    {
        f.call ("clear");
        f.call ("setRange", { c.start, c.count, 7 });

        for (int i = 0; i < MidiList::numEntries; ++i)
        {
            const bool inside = c.firstSet >= 0 && i >= c.firstSet && i <= c.lastSet;
            ASSERT_EQ (f.list->getValue (i), inside ? 7 : -1) << c.start << "/" << c.count << " at " << i;
        }

        EXPECT_EQ (f.callInt ("getNumSetValues"), f.countSet()) << c.start << "/" << c.count;
    }

    // A range over set entries counts each entry once.
    f.call ("fill", { 1 });
    f.call ("setRange", { 0, 10, -1 });
    EXPECT_EQ (f.callInt ("getNumSetValues"), 118);
}

TEST (MidiList, TheIndexOperatorReadsAndWritesLikeGetAndSetValue)
{
    ListFixture f;
    AssignableObject& a = *f.list;

    a.assign (a.getIndexFor (4.7), 12);
    EXPECT_EQ (f.list->getValue (4), 12);
    EXPECT_EQ ((int) a.getValueAt (4), 12);
    EXPECT_EQ ((int) a.getValueAt (128), -1);
    a.assign (200, 1);
    EXPECT_EQ (f.list->getNumSetValues(), 1);
}

TEST (MidiList, Base64TextsSaveAndRestoreTheList)
{
    ListFixture f;

    const auto fresh = f.call ("getBase64String").toString();
    EXPECT_EQ (fresh.length(), 684);
    EXPECT_TRUE (fresh.endsWith ("=") && ! fresh.endsWith ("=="));

    // Entry 0 first, each a little-endian 32-bit integer: -1 is all ones.
    EXPECT_TRUE (fresh.startsWith ("/////"));

    f.call ("setValue", { 0, 1 });
    f.call ("setValue", { 1, 0x01020304 });
    f.call ("setValue", { 127, -5 });
    f.call ("setValue", { 64, 0 });
    const auto text = f.call ("getBase64String").toString();
    EXPECT_EQ (text.length(), 684);
    EXPECT_TRUE (text.startsWith ("AQAAAAQDAgH/")) << text; // 01 00 00 00 04 03 02 01 FF

    ListFixture other;
    other.call ("fill", { 9 });
    other.call ("restoreFromBase64String", { text });

    for (int i = 0; i < MidiList::numEntries; ++i)
        ASSERT_EQ (other.list->getValue (i), f.list->getValue (i)) << i;

    EXPECT_EQ (other.callInt ("getNumSetValues"), 4);
    EXPECT_EQ (other.call ("getBase64String").toString(), text);

    // A short text writes only the bytes it holds: "AgAA" and "AAIA" give
    // 02 00 00 and 00 02 00, so entry 0 is 2 and entry 1 keeps its upper
    // two bytes (FF FF); the rest keeps its values.
    ListFixture partial;
    partial.call ("setValue", { 2, 9 });
    partial.call ("restoreFromBase64String", { "AgAAAAIA" });
    EXPECT_EQ (partial.list->getValue (0), 2);
    EXPECT_EQ (partial.list->getValue (1), (int) 0xFFFF0002u);
    EXPECT_EQ (partial.list->getValue (2), 9);
    EXPECT_EQ (partial.list->getValue (3), -1);
    EXPECT_EQ (partial.callInt ("getNumSetValues"), 3);

    // Decoding stops at the first character outside the alphabet; what came
    // before stays written, and a text that is no Base64 changes nothing.
    partial.call ("fill", { 9 });
    partial.call ("restoreFromBase64String", { "AgAAAA!!AAAA" });
    EXPECT_EQ (partial.list->getValue (0), 2);
    EXPECT_EQ (partial.list->getValue (1), 9);

    partial.call ("fill", { -1 });
    partial.call ("restoreFromBase64String", { "not base 64 at all" });
    EXPECT_TRUE ((bool) partial.call ("isEmpty"));

    // A text longer than the list fills it and drops the rest.
    ListFixture longer;
    longer.call ("restoreFromBase64String", { juce::String::repeatedString ("A", 700) });
    EXPECT_EQ (longer.callInt ("getNumSetValues"), 128);
    EXPECT_EQ (longer.callInt ("getValueAmount", { 0 }), 128);
}

} // namespace
} // namespace vantor::test
