// Fixed-layout factories: prototypes read into packed layouts (offsets,
// sizes, types and the failures that leave a factory without products), the
// type hash, the allocator's blocks, the element conversions (among them the
// values whose integer cast C++ leaves undefined) and the comparisons a
// factory installs for its products.

#include "scripting/objects/fixobj/FixFactory.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace vantor::test
{
namespace
{

using namespace fixobj;

juce::var parse (const char* json)
{
    return juce::JSON::parse (json);
}

// The raw pointer goes straight into a Factory::Ptr, so the returned pointer owns the factory. In
// a one-line use such as factoryOf (...)->typeHash the temporary keeps it alive until the end of
// the statement.
Factory::Ptr factoryOf (const juce::var& prototype)
{
    return new Factory (nullptr, prototype);
}

const char* const summaryPrototype = R"({"note": 0, "gain": 1.0, "active": false, "steps": [0, 0, 0, 0]})";

// Unwraps a record for tests that need one. If the value holds no record the test is marked as
// failed, but a shared default-constructed reference is returned, so the caller goes on without
// dereferencing null. EXPECT is used because the ASSERT macros only work in functions returning
// void.
ObjectReference& recordOf (const juce::var& v)
{
    auto* r = ObjectReference::fromVar (v);
    EXPECT_NE (r, nullptr);
    static ObjectReference none;
    return r != nullptr ? *r : none;
}

// One expected layout entry. The offset counts bytes from the start of the record and numElements
// counts values, so "steps" with offset 12 and 4 elements covers bytes 12 to 27.
struct Member
{
    const char* name;
    MemberType type;
    int offset;
    int numElements;
};

struct LayoutCase
{
    const char* prototype;
    std::vector<Member> members;
    size_t elementSize;
};

// Each int, float and bool takes four bytes, and members follow one another without gaps. For
// summaryPrototype that gives 0, 4, 8 and 12, and the four steps end the record at 12 + 4 * 4 =
// 28. A nested array counts only its outer entries: "m" has 2 elements and 8 bytes, so "k" starts
// at 8.
TEST (FixLayout, PrototypesBecomePackedMembers)
{
    const LayoutCase cases[] = {
        { R"({"a": 1, "b": 2.5, "c": true})", { { "a", MemberType::Int, 0, 1 }, { "b", MemberType::Float, 4, 1 }, { "c", MemberType::Bool, 8, 1 } }, 12 },
        { R"({"v": [1.0, 2.0, 3.0]})", { { "v", MemberType::Float, 0, 3 } }, 12 },
        { summaryPrototype, { { "note", MemberType::Int, 0, 1 }, { "gain", MemberType::Float, 4, 1 }, { "active", MemberType::Bool, 8, 1 },
                              { "steps", MemberType::Int, 12, 4 } }, 28 },
        // Nested arrays take their type from the innermost first element.
        { R"({"m": [[true, false], [true, false]], "k": 3})", { { "m", MemberType::Bool, 0, 2 }, { "k", MemberType::Int, 8, 1 } }, 12 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.prototype);
        auto f = factoryOf (parse (c.prototype));
        ASSERT_TRUE (f->initResult.wasOk()) << f->initResult.getErrorMessage();
        // The sizes must agree before the loop below indexes the layout by the expected members.
        ASSERT_EQ (f->layout.size(), (int) c.members.size());

        for (size_t i = 0; i < c.members.size(); ++i)
        {
            const auto* item = f->layout[(int) i].get();
            EXPECT_EQ (item->id.toString(), c.members[i].name);
            EXPECT_EQ (item->type, c.members[i].type);
            EXPECT_EQ (item->offset, c.members[i].offset);
            EXPECT_EQ (item->numElements, c.members[i].numElements);
        }

        EXPECT_EQ (f->getElementSize(), c.elementSize);
        EXPECT_TRUE (ObjectReference::fromVar (f->create()) != nullptr);
    }
}

// The literal pins the hash itself, so a change to the hashing, to the type codes or to the order
// in which members are fed in shows up here. Prototype values play no part in the title's rule,
// only names and types.
TEST (FixLayout, TheTypeHashIsTheNamesAndTypeCodesHashed)
{
    EXPECT_EQ (factoryOf (parse (R"({"x": 1, "y": 1.5, "on": true})"))->typeHash, 613804289);

    // The same names in another order, or another type, hash otherwise.
    EXPECT_NE (factoryOf (parse (R"({"y": 1.5, "x": 1, "on": true})"))->typeHash, 613804289);
    EXPECT_NE (factoryOf (parse (R"({"x": 1.5, "y": 1.5, "on": true})"))->typeHash, 613804289);

    // Products keep the hash of their copy of the layout.
    auto f = factoryOf (parse (R"({"x": 1, "y": 1.5, "on": true})"));
    EXPECT_EQ (recordOf (f->create()).typeHash, 613804289);
    EXPECT_EQ (dynamic_cast<Array*> (f->createArray (2).getObject())->typeHash, 613804289);
}

// A failed layout must be refused by create, createArray and createStack alike, each returning a
// void value. The block count of 0 shows that the refusal comes before any memory is taken.
TEST (FixLayout, FailedLayoutsGiveNoProducts)
{
    auto* nested = new juce::DynamicObject();
    nested->setProperty ("a", 1);
    // Both DynamicObjects are reference counted: the nested one belongs to the var set as property
    // "o", the outer one to the var in the case table.
    auto* withObject = new juce::DynamicObject();
    withObject->setProperty ("o", juce::var (nested));

    struct Case
    {
        juce::var prototype;
        juce::String error;
    };

    const Case cases[] = {
        { parse (R"({"a": 1, "s": "text"})"), "illegal type" },
        { juce::var (withObject), "illegal type" },
        { parse ("{}"), "No data" },
        { juce::var (5), "No data" },
        { juce::var(), "No data" },
        // An empty array has no element to type it.
        { parse (R"({"a": 1, "e": []})"), "illegal data type: \"[]\"" },
        { parse (R"({"e": [[]]})"), "illegal data type: \"[]\"" },
        // A later failure replaces an earlier one.
        { parse (R"({"s": "text", "e": []})"), "illegal data type: \"[]\"" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::JSON::toString (c.prototype, true));
        auto f = factoryOf (c.prototype);
        EXPECT_TRUE (f->initResult.failed());
        EXPECT_EQ (f->initResult.getErrorMessage(), c.error);
        EXPECT_TRUE (f->create().isVoid());
        EXPECT_TRUE (f->createArray (4).isVoid());
        EXPECT_TRUE (f->createStack (4).isVoid());
        EXPECT_EQ (f->allocator->getNumBlocks(), 0);
    }

    // A failed member stays in the layout and takes no bytes.
    auto f = factoryOf (parse (R"({"a": 1, "e": [], "b": 2})"));
    // "a" fills bytes 0 to 3 and the failed "e" adds nothing, so "b" starts at 4. The failed
    // member still keeps its index, which is why "b" is layout[2].
    ASSERT_EQ (f->layout.size(), 3);
    EXPECT_EQ (f->layout[1]->type, MemberType::Invalid);
    EXPECT_EQ (f->layout[2]->offset, 4);
}

// Offsets are kept in an int: members of one shared array of 2^21 ints
// (2^23 bytes each) reach 2^31 bytes with the 256th of them. That member
// fails and takes no bytes, so no offset wraps and no block is sized from
// it; a later member that fits still follows.
TEST (FixLayout, AMemberEndingPastTwoGigabytesFailsAndTakesNoBytes)
{
    juce::Array<juce::var> ints;
    ints.insertMultiple (0, 0, 1 << 21);
    // Copying a var that holds an array shares the array, so the 256 properties below refer to one
    // list of ints instead of 256 copies.
    const juce::var shared (ints);

    auto* proto = new juce::DynamicObject();

    for (int i = 0; i < 256; ++i)
        proto->setProperty ("m" + juce::String (i), shared);

    proto->setProperty ("last", 1);

    // The result is an output argument of createLayout. The layout is built directly and no record
    // is made from it, so the test never asks for a block of about two gigabytes.
    juce::Result result = juce::Result::ok();
    const auto layout = LayoutBase::createLayout (new Allocator(), juce::var (proto), result);

    ASSERT_EQ (layout.size(), 257);
    // The error set by m255 survives although "last" is laid out successfully after it.
    EXPECT_EQ (result.getErrorMessage(), "layout too large");
    EXPECT_EQ (layout[254]->type, MemberType::Int);
    EXPECT_EQ (layout[254]->offset, 254 << 23);
    EXPECT_EQ (layout[255]->type, MemberType::Invalid);
    EXPECT_EQ (layout[255]->getByteSize(), 0);
    EXPECT_EQ (layout[256]->type, MemberType::Int);
    // m0 to m254 fill 255 * 2^23 = 2139095040 bytes, which still fits an int. m255 would end at
    // 2147483648, one past the largest int, so "last" takes the place where m255 would have
    // started.
    EXPECT_EQ (layout[256]->offset, 255 << 23);

    for (auto* item : layout)
        EXPECT_GE (item->offset, 0) << item->id.toString();

    EXPECT_EQ (LayoutBase::getElementSize (layout), ((size_t) 255 << 23) + 4);
}

// The entry 5 of a one-entry array is not used as its start value: a new record reads 0 for "n",
// while the plain member "m" starts at its prototype value 7.
TEST (FixLayout, AOneEntryArrayIsASingleMemberThatStartsAtZero)
{
    auto f = factoryOf (parse (R"({"n": [5], "m": 7})"));
    ASSERT_TRUE (f->initResult.wasOk());
    EXPECT_EQ (f->layout[0]->numElements, 1);
    EXPECT_EQ (f->layout[0]->type, MemberType::Int);

    auto& r = recordOf (f->create());
    EXPECT_EQ ((int) r.getDotProperty ("n"), 0);
    EXPECT_EQ ((int) r.getDotProperty ("m"), 7);

    r.assign ("n", 9);
    r.assign ("m", 1);
    // Resetting brings "m" back from 1 to 7 but leaves "n" at the 9 just assigned, so the reset
    // does not write one-entry array members.
    r.resetToDefault();
    EXPECT_EQ ((int) r.getDotProperty ("n"), 9);
    EXPECT_EQ ((int) r.getDotProperty ("m"), 7);
}

TEST (FixLayout, TheAllocatorHandsOutAlignedZeroedBlocksAndRefusesImpossibleOnes)
{
    Allocator::Ptr a (new Allocator());

    for (size_t n : { 1u, 4u, 12u, 28u, 100u, 4096u })
    {
        auto* block = a->allocate (n);
        ASSERT_NE (block, nullptr);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (block) % 16, 0u) << n;

        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ (block[i], 0) << n;

        // Dirtying every byte makes overlaps visible: if a later block shared memory with this
        // one, its zero check would meet 0xff.
        std::memset (block, 0xff, n);
    }

    EXPECT_EQ (a->getNumBlocks(), 6);
    // Rounding this size up to a multiple of 16 would wrap round to 0. The request must give null,
    // and the count below must stay at 6.
    EXPECT_EQ (a->allocate (std::numeric_limits<size_t>::max() - 8), nullptr);
    EXPECT_EQ (a->getNumBlocks(), 6);
}

//==============================================================================
TEST (FixLayout, ElementConversions)
{
    struct Case
    {
        const char* what;
        MemberType type;
        juce::var value;
        // The four stored bytes read as one integer, checked apart from the value that readElement
        // makes of them.
        std::int32_t word;
        juce::var readBack;
    };

    const auto inf = std::numeric_limits<double>::infinity();

    // For ints, fractions are cut towards zero and finite values outside the range are clamped, so
    // 1e12 is stored as 2147483647. NaN and both infinities become 0 instead of a limit. A bool is
    // decided by being non-zero before any cut to an integer, so 0.5 gives 1.
    const Case cases[] = {
        { "int 3", MemberType::Int, 3, 3, 3 },
        { "2.7 cut", MemberType::Int, 2.7, 2, 2 },
        { "-2.7 cut", MemberType::Int, -2.7, -2, -2 },
        { "a text", MemberType::Int, "42", 42, 42 },
        { "a text with a fraction", MemberType::Int, "61.9", 61, 61 },
        { "a text without a number", MemberType::Int, "abc", 0, 0 },
        { "NaN", MemberType::Int, std::nan (""), 0, 0 },
        { "-infinity", MemberType::Int, -inf, 0, 0 },
        { "infinity", MemberType::Int, inf, 0, 0 },
        { "1e12", MemberType::Int, 1.0e12, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<int>::max() },
        { "-1e12", MemberType::Int, -1.0e12, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<int>::min() },
        { "a large 64-bit integer", MemberType::Int, (juce::int64) 1 << 40, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<int>::max() },
        { "true on an int", MemberType::Int, true, 1, 1 },
        { "bool 2", MemberType::Bool, 2, 1, true },
        { "bool 0", MemberType::Bool, 0, 0, false },
        { "bool 0.5", MemberType::Bool, 0.5, 1, true },
        { "bool text", MemberType::Bool, "true", 1, true },
        { "bool false", MemberType::Bool, false, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The filler proves that all four bytes are written. A bool that stored just one byte
        // would leave 0xaa in the other three and the word would not be 1.
        std::uint8_t bytes[4] = { 0xaa, 0xaa, 0xaa, 0xaa };
        writeElement (c.type, bytes, c.value);
        std::int32_t word;
        std::memcpy (&word, bytes, 4);
        EXPECT_EQ (word, c.word);
        const auto back = readElement (c.type, bytes);
        EXPECT_TRUE (back == c.readBack) << back.toString();
        // juce::var treats 1 and true as equal, so the comparison above would accept an int read
        // back for a bool member. The type is checked separately.
        EXPECT_EQ (back.isBool(), c.type == MemberType::Bool);
    }

    // A float reads back as the float widened, not as the double given.
    std::uint8_t bytes[4];
    writeElement (MemberType::Float, bytes, 0.1);
    EXPECT_EQ ((double) readElement (MemberType::Float, bytes), (double) 0.1f);
    EXPECT_NE ((double) readElement (MemberType::Float, bytes), 0.1);
    // Unlike ints, floats are not clamped: a double beyond the float range is stored as infinity.
    writeElement (MemberType::Float, bytes, 1.0e300);
    EXPECT_TRUE (std::isinf ((double) readElement (MemberType::Float, bytes)));

    // An invalid member writes nothing and reads undefined.
    std::memset (bytes, 0x11, 4);
    writeElement (MemberType::Invalid, bytes, 5);
    EXPECT_EQ (bytes[0], 0x11);
    EXPECT_TRUE (readElement (MemberType::Invalid, bytes).isUndefined());
}

//==============================================================================
struct CompareFixture
{
    explicit CompareFixture (const char* prototype = summaryPrototype) : f (factoryOf (parse (prototype))) {}

    // "steps" is left at its prototype zeros, so two records made with the same arguments hold the
    // same bytes.
    juce::var make (int note, double gain, bool active = false)
    {
        auto v = f->create();
        auto& r = recordOf (v);
        r.assign ("note", note);
        r.assign ("gain", gain);
        r.assign ("active", active);
        return v;
    }

    // Looks up the factory's compareFunction on each call, so a setCompareFunction in between
    // takes effect at once, even for records made earlier.
    int compare (const juce::var& a, const juce::var& b)
    {
        return f->compareFunction (&recordOf (a), &recordOf (b));
    }

    Factory::Ptr f;
};

TEST (FixCompare, MemberComparatorsCompareTheirMembersOnly)
{
    CompareFixture c;
    const auto a = c.make (60, 0.5, true), b = c.make (72, 0.5, false), d = c.make (60, 0.75);

    // The default: bytes.
    EXPECT_NE (c.compare (a, b), 0);
    EXPECT_EQ (c.compare (a, c.make (60, 0.5, true)), 0);

    c.f->setCompareFunction ("gain");
    EXPECT_EQ (c.compare (a, b), 0);
    EXPECT_LT (c.compare (a, d), 0);
    EXPECT_GT (c.compare (d, a), 0);

    // Names are compared in the order given. Note decides a against b (60 < 72); a and d tie on
    // 60, so gain decides (0.5 < 0.75). The last check differs only in "active", which is not
    // named and so does not count.
    c.f->setCompareFunction ("note,gain");
    EXPECT_LT (c.compare (a, b), 0);
    EXPECT_LT (c.compare (a, d), 0);
    EXPECT_EQ (c.compare (a, c.make (60, 0.5)), 0);

    // An array member compares element by element.
    c.f->setCompareFunction ("steps");
    // Only the var is const. The record behind it is a shared object, so this write is seen by the
    // next comparison.
    auto& r = recordOf (a);
    r.getMember ("steps")->assign (3, 1);
    EXPECT_GT (c.compare (a, b), 0);
    // The first differing element decides: b now has 1 at index 0 where a has 0, so a comes first
    // although its last step is larger.
    recordOf (b).getMember ("steps")->assign (0, 1);
    EXPECT_LT (c.compare (a, b), 0);

    c.f->setCompareFunction ("active");
    EXPECT_GT (c.compare (a, b), 0);
}

TEST (FixCompare, UnusableArgumentsKeepThePreviousComparison)
{
    CompareFixture c;
    const auto a = c.make (60, 0.5), sameNote = c.make (60, 0.25);

    c.f->setCompareFunction ("note");
    ASSERT_EQ (c.compare (a, sameNote), 0);

    // The two records share a note but differ in gain, so the result stays 0 only while neither
    // bytes nor gain are compared. That covers the list of five names, and also "note, gain",
    // where the name after the space must not be taken as gain.
    for (const auto* kept : { "note,gain,active,steps,note", "unknown", "note,", "note, gain", ",", "" })
    {
        SCOPED_TRACE (kept);
        c.f->setCompareFunction (kept);
        EXPECT_EQ (c.compare (a, sameNote), 0);
    }

    // Unknown parts are skipped before counting: two usable names remain.
    c.f->setCompareFunction ("note,nothing,gain");
    EXPECT_GT (c.compare (a, sameNote), 0);

    // Anything that is neither a text nor a function restores the default.
    for (const auto& v : { juce::var (5), juce::var(), juce::var::undefined(), parse (R"({"a": 1})") })
    {
        // Set again in each round, because otherwise the default restored by the round before
        // would hide a value that changes nothing.
        c.f->setCompareFunction ("note");
        c.f->setCompareFunction (v);
        EXPECT_NE (c.compare (a, sameNote), 0);
    }
}

TEST (FixCompare, TheDefaultComparesBytesOfTheSameLayoutAndNeverReadsAMissingBlock)
{
    CompareFixture c;
    const auto a = c.make (1, 0.5), b = c.make (1, 0.5), other = c.make (2, 0.5);
    EXPECT_EQ (c.compare (a, b), 0);
    EXPECT_EQ (c.compare (a, a), 0);
    EXPECT_NE (c.compare (a, other), 0);
    EXPECT_EQ (c.compare (a, other), -c.compare (other, a));

    // Equal bytes of another factory's layout are not the same record kind.
    CompareFixture second;
    // Both factories parse the same prototype, so even the type hashes agree. Matching hashes and
    // bytes are therefore not enough for equality.
    EXPECT_NE (c.compare (a, second.make (1, 0.5)), 0);

    // Records without a block equal only each other, under every
    // comparison.
    const auto blockless = c.make (1, 0.5), alsoBlockless = c.make (1, 0.5);
    recordOf (blockless).invalidate();
    recordOf (alsoBlockless).invalidate();

    for (const auto* how : { "", "note", "note,gain", "steps" })
    {
        SCOPED_TRACE (how);
        // An empty text would keep the previous comparison, so the default is asked for with a
        // void var.
        c.f->setCompareFunction (juce::String (how).isEmpty() ? juce::var() : juce::var (how));
        EXPECT_EQ (c.compare (blockless, alsoBlockless), 0);
        // Both records were made with the same values, so the non-zero result can come only from
        // the missing block. The next check requires swapped arguments to flip the sign, which
        // keeps the ordering consistent for sorting.
        EXPECT_NE (c.compare (blockless, a), 0);
        EXPECT_EQ (c.compare (blockless, a), -c.compare (a, blockless));
    }
}

// The array member takes 20000 * 4 = 80000 bytes, so the offset of "key" does not fit 16 bits. Cut
// to 16 bits it would be 14464, inside "big", where every record holds zeros; the search would
// then stop at index 0 instead of 2.
TEST (FixCompare, AMemberAfterALargeArrayMemberIsComparedAtItsWholeOffset)
{
    juce::Array<juce::var> zeros;
    zeros.insertMultiple (0, 0, 20000);
    auto* p = new juce::DynamicObject();
    p->setProperty ("big", zeros);
    p->setProperty ("key", 0);
    auto f = factoryOf (juce::var (p));
    ASSERT_EQ (f->layout[1]->offset, 80000);

    auto arrayValue = f->createArray (3);
    auto* array = dynamic_cast<Array*> (arrayValue.getObject());
    ASSERT_NE (array, nullptr);

    for (int i = 0; i < 3; ++i)
        array->getElement (i)->assign ("key", 5 + i);

    auto probe = f->create();
    recordOf (probe).assign ("key", 7);

    for (const auto* how : { "key", "big,key", "key,big" })
    {
        SCOPED_TRACE (how);
        f->setCompareFunction (how);
        EXPECT_EQ (array->indexOf (probe), 2);
    }
}

TEST (FixCompare, AnArrayKeptAfterItsFactoryStillSortsAndSearches)
{
    auto f = factoryOf (parse (summaryPrototype));
    // The Ptr takes its own reference before the temporary var from createArray goes away, so the
    // array outlives both that var and, later, the factory.
    Array::Ptr byBytes (dynamic_cast<Array*> (f->createArray (4).getObject()));
    f->setCompareFunction ("note");
    Array::Ptr byNote (dynamic_cast<Array*> (f->createArray (4).getObject()));
    auto probe = f->create();

    for (auto* a : { byBytes.get(), byNote.get() })
        for (int i = 0; i < 4; ++i)
            a->getElement (i)->assign ("note", 40 - i);

    recordOf (probe).assign ("note", 38);
    // Drops the test's reference to the factory. The arrays and the probe must work from here on
    // with what they hold themselves.
    f = nullptr;

    // Both still find and order their records: the default by bytes, the
    // member comparison without any factory.
    EXPECT_EQ (byBytes->indexOf (probe), 2);
    byBytes->sort();
    const auto found = byBytes->indexOf (probe);
    // The position after this sort is not pinned, only that the record is still found. Stopping on
    // -1 keeps it from being used as an index below.
    ASSERT_NE (found, -1);
    EXPECT_EQ ((int) byBytes->getElement (found)->getDotProperty ("note"), 38);

    // The notes were written as 40, 39, 38, 37. Sorted ascending, 37 comes first and the probe's
    // 38 moves from index 2 to index 1.
    byNote->sort();
    EXPECT_EQ ((int) byNote->getElement (0)->getDotProperty ("note"), 37);
    EXPECT_EQ (byNote->indexOf (probe), 1);
}

} // namespace
} // namespace vantor::test
