// Fixed-layout arrays and stacks through their script methods: sizes, the
// Base64 texts, sorting (views, not bytes), filling, searching, the index
// operator, copies of one member into buffers and arrays, the counts that
// give no array; the stack's inserts up to its uncounted last slot, removal
// by moving the last record, set, the two clears, and stacks of one and of
// no element.

#include "scripting/objects/fixobj/FixFactory.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "ui/data/VariantBuffer.h"

#include <gtest/gtest.h>

#include <set>

namespace vantor::test
{
namespace
{

using namespace fixobj;

const char* const summaryPrototype = R"({"note": 0, "gain": 1.0, "active": false, "steps": [0, 0, 0, 0]})";

struct ArrayFixture
{
    explicit ArrayFixture (const char* prototype = summaryPrototype) : factory (new Factory (nullptr, juce::JSON::parse (prototype))) {}

    juce::var call (const juce::var& object, const char* name, std::initializer_list<juce::var> args = {})
    {
        auto* api = dynamic_cast<ApiClass*> (object.getObject());
        EXPECT_NE (api, nullptr) << name;
        return api != nullptr ? callApiMethod (*api, name, args) : juce::var();
    }

    juce::var record (int note, double gain = 1.0)
    {
        auto v = factory->create();
        auto* r = ObjectReference::fromVar (v);
        r->assign ("note", note);
        r->assign ("gain", gain);
        return v;
    }

    static int noteOf (const juce::var& v)
    {
        auto* r = ObjectReference::fromVar (v);
        return r != nullptr ? (int) r->getDotProperty ("note") : -1000;
    }

    static AssignableObject& indexed (const juce::var& v) { return *dynamic_cast<AssignableObject*> (v.getObject()); }

    Factory::Ptr factory;
};

TEST (FixArray, SizesAndTheBase64TextsOfTheBlock)
{
    ArrayFixture f (R"({"a": 1, "b": 2.5, "c": true})");
    const auto a = f.factory->createArray (4);
    EXPECT_EQ ((int) f.call (a, "size"), 4);
    EXPECT_EQ ((int) dynamic_cast<Array*> (a.getObject())->getConstantValue (0), 4);

    f.indexed (a).assign (1, [&] { auto v = f.factory->create(); ObjectReference::fromVar (v)->assign ("a", 77); return v; }());
    const auto text = f.call (a, "toBase64").toString();
    EXPECT_TRUE (text.startsWith ("48.")) << text;
    EXPECT_EQ (text.length(), 3 + 64);

    // Another array of four takes it exactly.
    const auto b = f.factory->createArray (4);
    EXPECT_TRUE ((bool) f.call (b, "fromBase64", { text }));
    EXPECT_EQ (f.call (b, "toBase64").toString(), text);
    EXPECT_EQ ((int) ObjectReference::fromVar (f.indexed (b).getValueAt (1))->getDotProperty ("a"), 77);

    // Text of another size, or naming a size it does not hold, changes
    // nothing.
    const auto three = f.call (f.factory->createArray (3), "toBase64").toString();
    const auto c = f.factory->createArray (4);
    const auto before = f.call (c, "toBase64").toString();

    for (const auto& wrong : { three, juce::String ("4294967295.AAAA"), juce::String ("-48.") + text.substring (3),
                               juce::String ("48") + text.substring (3), juce::String ("") })
    {
        SCOPED_TRACE (wrong);
        EXPECT_FALSE ((bool) f.call (c, "fromBase64", { wrong }));
        EXPECT_EQ (f.call (c, "toBase64").toString(), before);
    }

    const auto empty = f.factory->createArray (0);
    EXPECT_EQ ((int) f.call (empty, "size"), 0);
    EXPECT_EQ (f.call (empty, "toBase64").toString(), "0.");
    EXPECT_TRUE ((bool) f.call (empty, "fromBase64", { "0." }));
    EXPECT_TRUE (f.indexed (empty).getValueAt (0).isUndefined());
}

TEST (FixArray, CountsThatGiveNoArray)
{
    ArrayFixture f;
    ASSERT_EQ (f.factory->getElementSize(), 28u);

    for (const auto& count : { juce::var (-1), juce::var (2000000000), juce::var (153391690), juce::var (-1.0e12) })
    {
        SCOPED_TRACE (count.toString());
        EXPECT_TRUE (f.call (juce::var (f.factory.get()), "createArray", { count }).isVoid());
        EXPECT_TRUE (f.call (juce::var (f.factory.get()), "createStack", { count }).isVoid());
    }

    EXPECT_EQ (f.factory->allocator->getNumBlocks(), 0);
    EXPECT_EQ (f.factory->createdArrays.size(), 0);

    EXPECT_FALSE (f.call (juce::var (f.factory.get()), "createArray", { 2 }).isVoid());
}

TEST (FixArray, SortingMovesViewsNotBytes)
{
    ArrayFixture f;
    const auto a = f.factory->createArray (4);

    for (int i = 0; i < 4; ++i)
        f.indexed (a).assign (i, f.record (70 - 3 * i + (i == 2 ? 10 : 0)));

    const auto before = f.call (a, "toBase64").toString();
    f.factory->setCompareFunction ("note");
    f.call (a, "sort");
    EXPECT_EQ (f.noteOf (f.indexed (a).getValueAt (0)), 61);
    EXPECT_EQ (f.noteOf (f.indexed (a).getValueAt (3)), 74);

    for (int i = 0; i < 3; ++i)
        EXPECT_LE (f.noteOf (f.indexed (a).getValueAt (i)), f.noteOf (f.indexed (a).getValueAt (i + 1)));

    EXPECT_EQ (f.call (a, "toBase64").toString(), before);

    // copy reads the block in its own order.
    juce::Array<juce::var> notes;
    EXPECT_TRUE ((bool) f.call (a, "copy", { "note", juce::var (notes) }));
}

// A compare function that sorts its own array again (as a script function
// may) must not run a second heap over the views the first one is moving:
// every view stays in the array once and the outer sort still orders them.
TEST (FixArray, ASortStartedByItsOwnCompareFunctionDoesNothing)
{
    ArrayFixture f;
    const auto a = f.factory->createArray (8);
    auto* array = dynamic_cast<Array*> (a.getObject());
    ASSERT_NE (array, nullptr);

    for (int i = 0; i < 8; ++i)
        f.indexed (a).assign (i, f.record ((i * 5) % 8));

    const CompareFunction byNote = [] (ObjectReference* x, ObjectReference* y)
    {
        return (int) x->getDotProperty ("note") - (int) y->getDotProperty ("note");
    };

    int nestedSorts = 0;
    array->compareFunction = [&] (ObjectReference* x, ObjectReference* y)
    {
        ++nestedSorts;
        array->sort();
        return byNote (x, y);
    };

    std::set<ObjectReference*> views;

    for (int i = 0; i < 8; ++i)
        views.insert (array->getElement (i));

    array->sort();
    EXPECT_GT (nestedSorts, 0);

    std::set<ObjectReference*> after;

    for (int i = 0; i < 8; ++i)
    {
        after.insert (array->getElement (i));
        EXPECT_EQ (f.noteOf (f.indexed (a).getValueAt (i)), i) << i;
    }

    EXPECT_EQ (after, views);
}

TEST (FixArray, FillClearSearchAndTheIndexOperator)
{
    ArrayFixture f;
    const auto a = f.factory->createArray (3);
    auto& ix = f.indexed (a);

    f.call (a, "fill", { f.record (64, 0.5) });

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (f.noteOf (ix.getValueAt (i)), 64);

    f.call (a, "clear");

    for (int i = 0; i < 3; ++i)
    {
        auto* e = ObjectReference::fromVar (ix.getValueAt (i));
        EXPECT_EQ ((int) e->getDotProperty ("note"), 0);
        EXPECT_EQ ((double) e->getDotProperty ("gain"), 1.0);
    }

    // A record read by index is the element itself.
    auto element = ix.getValueAt (2);
    ObjectReference::fromVar (element)->assign ("note", 50);
    EXPECT_EQ (f.noteOf (ix.getValueAt (2)), 50);
    EXPECT_EQ (element.getObject(), ix.getValueAt (2).getObject());

    // A copy of element 2 is found at 2; no record is found for other
    // values.
    EXPECT_EQ ((int) f.call (a, "indexOf", { f.record (50) }), 2);
    EXPECT_TRUE ((bool) f.call (a, "contains", { f.record (50) }));
    EXPECT_EQ ((int) f.call (a, "indexOf", { 5 }), -1);
    EXPECT_FALSE ((bool) f.call (a, "contains", { "text" }));

    // Outside the elements: undefined, and assignments change nothing.
    const auto before = f.call (a, "toBase64").toString();

    for (int i : { -1, 3, 1000 })
    {
        EXPECT_TRUE (ix.getValueAt (i).isUndefined()) << i;
        ix.assign (i, f.record (1));
    }

    // Nor do values that are no record of this layout.
    ix.assign (0, 5);
    ArrayFixture other (R"({"note": 0})");
    ix.assign (0, other.record (9));
    f.call (a, "fill", { other.record (9) });
    EXPECT_EQ (f.call (a, "toBase64").toString(), before);

    // Assigning a record copies its bytes into the element.
    ix.assign (0, f.record (33));
    EXPECT_EQ (f.noteOf (ix.getValueAt (0)), 33);
}

TEST (FixArray, CopyingOneMemberIntoBuffersAndArrays)
{
    ArrayFixture f;
    const auto a = f.factory->createArray (3);

    for (int i = 0; i < 3; ++i)
        f.indexed (a).assign (i, f.record (60 + i, 0.25 * i));

    VariantBuffer::Ptr buffer (new VariantBuffer (3));
    EXPECT_TRUE ((bool) f.call (a, "copy", { "gain", juce::var (buffer.get()) }));
    EXPECT_FLOAT_EQ ((*buffer)[2], 0.5f);
    EXPECT_TRUE ((bool) f.call (a, "copy", { "note", juce::var (buffer.get()) }));
    EXPECT_FLOAT_EQ ((*buffer)[0], 60.0f);
    EXPECT_FLOAT_EQ ((*buffer)[2], 62.0f);

    // Into a script array: entries replaced, then appended; entries past
    // the elements stay.
    juce::var target (juce::Array<juce::var> { 1, 2, 3, 4, 5 });
    EXPECT_TRUE ((bool) f.call (a, "copy", { "steps", target }));
    EXPECT_EQ (target.size(), 5);
    EXPECT_EQ ((int) target[0], 0);
    EXPECT_EQ ((int) target[4], 5);

    juce::var unknown (juce::Array<juce::var> { 7 });
    EXPECT_TRUE ((bool) f.call (a, "copy", { "nothing", unknown }));
    ASSERT_EQ (unknown.size(), 3);

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (unknown[i].isUndefined()) << i;

    EXPECT_FALSE ((bool) f.call (a, "copy", { "note", 5 }));

    // A short buffer stops the copy with its own error.
    VariantBuffer::Ptr shortBuffer (new VariantBuffer (2));
    EXPECT_THROW (f.call (a, "copy", { "note", juce::var (shortBuffer.get()) }), juce::String);
    EXPECT_FLOAT_EQ ((*shortBuffer)[1], 61.0f);
}

TEST (FixArray, JsonTextListsTheCountedRecords)
{
    ArrayFixture f (R"({"x": 1})");
    auto a = f.factory->createStack (4);
    auto* stack = dynamic_cast<Stack*> (a.getObject());
    auto r = f.factory->create();
    ObjectReference::fromVar (r)->assign ("x", 2);
    stack->insert (r);

    juce::MemoryOutputStream out;
    stack->writeAsJSON (out, 0, true, 3);
    EXPECT_EQ (out.toString(), "[ { \"x\": 2 } ] ");
}

//==============================================================================
TEST (FixStack, InsertsCountUpToTheLastSlotWhichTheyStillWrite)
{
    ArrayFixture f;
    f.factory->setCompareFunction ("note");
    const auto s = f.factory->createStack (4);
    auto& ix = f.indexed (s);

    EXPECT_TRUE ((bool) f.call (s, "isEmpty"));

    for (int note : { 60, 61, 62 })
        EXPECT_TRUE ((bool) f.call (s, "insert", { f.record (note) }));

    EXPECT_EQ ((int) f.call (s, "size"), 3);
    EXPECT_FALSE ((bool) f.call (s, "isEmpty"));

    // The fourth distinct record lands in the uncounted slot, the fifth
    // overwrites it.
    EXPECT_TRUE ((bool) f.call (s, "insert", { f.record (63) }));
    EXPECT_EQ ((int) f.call (s, "size"), 3);
    EXPECT_EQ (f.noteOf (ix.getValueAt (3)), 63);
    EXPECT_TRUE ((bool) f.call (s, "insert", { f.record (64) }));
    EXPECT_EQ (f.noteOf (ix.getValueAt (3)), 64);
    EXPECT_FALSE ((bool) f.call (s, "contains", { f.record (64) }));

    // An equal record, a value that is no record and a record of another
    // layout are refused.
    EXPECT_FALSE ((bool) f.call (s, "insert", { f.record (61, 0.1) }));
    EXPECT_FALSE ((bool) f.call (s, "insert", { 61 }));
    ArrayFixture other (R"({"note": 0})");
    EXPECT_FALSE ((bool) f.call (s, "insert", { other.record (99) }));
    EXPECT_EQ (f.noteOf (ix.getValueAt (3)), 64);
    EXPECT_EQ ((int) f.call (s, "size"), 3);
}

TEST (FixStack, RemovingMovesTheLastRecordIntoTheGap)
{
    ArrayFixture f;
    f.factory->setCompareFunction ("note");
    const auto s = f.factory->createStack (8);
    auto& ix = f.indexed (s);

    for (int note : { 10, 11, 12 })
        f.call (s, "insert", { f.record (note, 0.5) });

    EXPECT_TRUE ((bool) f.call (s, "removeElement", { 0 }));
    EXPECT_EQ ((int) f.call (s, "size"), 2);
    EXPECT_EQ (f.noteOf (ix.getValueAt (0)), 12);
    EXPECT_EQ (f.noteOf (ix.getValueAt (1)), 11);

    auto* freed = ObjectReference::fromVar (ix.getValueAt (2));
    EXPECT_EQ ((int) freed->getDotProperty ("note"), 0);
    EXPECT_EQ ((double) freed->getDotProperty ("gain"), 1.0);

    for (const auto& index : { juce::var (-1), juce::var (2), juce::var (100) })
        EXPECT_FALSE ((bool) f.call (s, "removeElement", { index })) << index.toString();

    // Removing the last one resets its slot.
    EXPECT_TRUE ((bool) f.call (s, "removeElement", { 1 }));
    EXPECT_EQ ((int) ObjectReference::fromVar (ix.getValueAt (1))->getDotProperty ("note"), 0);

    EXPECT_TRUE ((bool) f.call (s, "remove", { f.record (12) }));
    EXPECT_FALSE ((bool) f.call (s, "remove", { f.record (12) }));
    EXPECT_TRUE ((bool) f.call (s, "isEmpty"));
}

TEST (FixStack, SetReplacesTheEqualRecordOrAppends)
{
    ArrayFixture f;
    f.factory->setCompareFunction ("note");
    const auto s = f.factory->createStack (3);
    auto& ix = f.indexed (s);

    f.call (s, "set", { f.record (60, 0.5) });
    f.call (s, "set", { f.record (61, 0.5) });
    EXPECT_EQ ((int) f.call (s, "size"), 2);

    // The record with the same key takes all of the new one's members.
    auto replacement = f.record (60, 0.75);
    ObjectReference::fromVar (replacement)->getMember ("steps")->assign (3, 4);
    f.call (s, "set", { replacement });
    EXPECT_EQ ((int) f.call (s, "size"), 2);
    auto* stored = ObjectReference::fromVar (ix.getValueAt (0));
    EXPECT_EQ ((double) stored->getDotProperty ("gain"), 0.75);
    EXPECT_EQ ((int) stored->getMember ("steps")->getValueAt (3), 4);

    // Full (capacity - 1): nothing is written.
    f.call (s, "set", { f.record (62) });
    EXPECT_EQ ((int) f.call (s, "size"), 2);
    EXPECT_EQ ((int) ObjectReference::fromVar (ix.getValueAt (2))->getDotProperty ("note"), 0);

    // A value that is no record changes nothing.
    const auto before = f.call (s, "toBase64").toString();
    EXPECT_TRUE (f.call (s, "set", { 5 }).isUndefined());
    EXPECT_EQ ((int) f.call (s, "size"), 2);
    EXPECT_EQ (f.call (s, "toBase64").toString(), before);

    const auto empty = f.factory->createStack (3);
    f.call (empty, "set", { 5 });
    EXPECT_EQ ((int) f.call (empty, "size"), 0);
}

TEST (FixStack, ClearQuickKeepsTheBytesClearResetsThem)
{
    ArrayFixture f;
    const auto s = f.factory->createStack (4);
    const auto fresh = f.call (s, "toBase64").toString();

    for (int note : { 1, 2 })
        f.call (s, "insert", { f.record (note) });

    const auto filled = f.call (s, "toBase64").toString();
    ASSERT_NE (filled, fresh);

    f.call (s, "clearQuick");
    EXPECT_EQ ((int) f.call (s, "size"), 0);
    EXPECT_EQ (f.call (s, "toBase64").toString(), filled);

    f.call (s, "insert", { f.record (3) });
    f.call (s, "clear");
    EXPECT_EQ ((int) f.call (s, "size"), 0);
    EXPECT_EQ (f.call (s, "toBase64").toString(), fresh);
}

TEST (FixStack, StacksOfOneAndOfNoElement)
{
    ArrayFixture f;

    const auto one = f.factory->createStack (1);
    EXPECT_TRUE ((bool) f.call (one, "insert", { f.record (5) }));
    EXPECT_EQ ((int) f.call (one, "size"), 0);
    f.call (one, "set", { f.record (6) });
    EXPECT_EQ ((int) f.call (one, "size"), 1);
    EXPECT_EQ (f.noteOf (f.indexed (one).getValueAt (0)), 6);

    // Its only slot is counted now: there is nowhere left to insert.
    EXPECT_FALSE ((bool) f.call (one, "insert", { f.record (7) }));
    f.call (one, "set", { f.record (8) });
    EXPECT_EQ (f.noteOf (f.indexed (one).getValueAt (0)), 6);

    const auto none = f.factory->createStack (0);
    EXPECT_FALSE ((bool) f.call (none, "insert", { f.record (5) }));
    f.call (none, "set", { f.record (5) });
    EXPECT_EQ ((int) f.call (none, "size"), 0);
    EXPECT_FALSE ((bool) f.call (none, "removeElement", { 0 }));
    f.call (none, "clear");
    f.call (none, "sort");
    EXPECT_EQ (f.call (none, "toBase64").toString(), "0.");
}

} // namespace
} // namespace vantor::test
