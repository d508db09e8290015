/*
 * Checks OpaqueNode, which keeps an object of some type in raw storage and reaches it through
 * plain function pointers. The tests either set single entries by hand or let fillOpaqueNode set
 * up the whole node, then look at storage, parameters and results. Hand-set entries are lambdas
 * without captures, so what they record or return goes through variables of static storage
 * duration. Such variables outlive a test, so each test that counts or records through them sets
 * them to a known start first.
 */
#include "tests/nodes/graph/InterpretedTestSupport.h"

#include <cstring>
#include <string>

using namespace nodalis;
using namespace nodalis::test;

namespace
{
// The address taken as a number must have its low four bits clear: 0x1010 passes, 0x1018 leaves 8
// and fails.
bool isAligned (const void* p)
{
    return reinterpret_cast<std::uintptr_t> (p) % 16 == 0;
}

// The index is set by hand because createParameters sorts by it. Without names the declaration has
// an empty name list.
ParameterData declaration (const char* id, int index, juce::StringArray names = {})
{
    ParameterData d (id);
    d.index = index;
    d.valueNames = names;
    return d;
}

// What the table's callbacks were called with, in order.
std::string calls;
} // namespace

TEST (OpaqueNode, ANewNodeIsEmptyAndDestructObjectDoesNothing)
{
    OpaqueNode o;

    EXPECT_TRUE (o.description.isEmpty());
    EXPECT_EQ (o.getObjectPtr(), nullptr);
    EXPECT_EQ (o.objectOverride, nullptr);
    EXPECT_EQ (o.motherNode, nullptr);
    EXPECT_EQ (o.getHeapBlock(), nullptr);
    EXPECT_EQ (o.getObjectSize(), 0u);
    EXPECT_EQ (o.getFlags(), 0x10000u);
    EXPECT_FALSE (o.isPolyphonic());
    EXPECT_EQ (o.nodeIndex, -1);
    EXPECT_EQ (o.getNumParameters(), 0);
    EXPECT_FALSE (o.processesEvents);
    EXPECT_FALSE (o.hasModOutput);
    EXPECT_FALSE (o.normalisedModulation);

    // The entries have different signatures, so each is cast to void* to let one loop compare them
    // all with null.
    for (auto* f : { (void*) o.eventFunc, (void*) o.destructFunc, (void*) o.prepareFunc, (void*) o.resetFunc,
                     (void*) o.processFunc, (void*) o.monoFrame, (void*) o.stereoFrame, (void*) o.initFunc,
                     (void*) o.externalDataFunc, (void*) o.runtimeTargetFunc, (void*) o.modFunc })
        EXPECT_EQ (f, nullptr);

    // With no destruct entry set this must return without calling through the null pointer, and
    // leave the flags at their starting value.
    o.destructObject();
    EXPECT_EQ (o.getObjectPtr(), nullptr);
    EXPECT_EQ (o.getFlags(), 0x10000u);

    // The wrappers call nothing that is not set.
    double v = 3.0;
    EXPECT_FALSE (o.handleModulation (v));
    // Nothing is compared after these two calls. They pass by returning, since a call through a
    // null entry would end the test run.
    o.prepare ({ 44100.0, 512, 2, nullptr });
    o.reset();
}

TEST (OpaqueNode, ObjectsUnder128BytesLiveInlineLargerOnesInAZeroFilledHeapBlock)
{
    struct Row
    {
        std::size_t size;
        bool inlineStorage;
    };

    // 127 and 128 sit on either side of the limit. Size 0 is a row of its own because it must
    // still give a usable, aligned pointer.
    for (const auto row : { Row { 0, true }, Row { 40, true }, Row { 127, true }, Row { 128, false }, Row { 200, false } })
    {
        SCOPED_TRACE ("size " + std::to_string (row.size));
        OpaqueNode o;
        o.allocateObjectSize (row.size);

        // An ASSERT, because the range checks below calculate with this pointer.
        ASSERT_NE (o.getObjectPtr(), nullptr);
        EXPECT_TRUE (isAligned (o.getObjectPtr()));
        EXPECT_EQ (o.getObjectSize(), row.size);
        EXPECT_EQ (o.isInline(), row.inlineStorage);

        if (row.inlineStorage)
        {
            // Inside the node itself.
            const auto* begin = reinterpret_cast<const char*> (&o);
            const auto* object = static_cast<const char*> (o.getObjectPtr());
            EXPECT_TRUE (object >= begin && object + row.size <= begin + sizeof (OpaqueNode));
        }
        else
        {
            // size + 16 zero bytes (AddressSanitizer sees a shorter block);
            // the object lies inside them.
            const auto* block = static_cast<const unsigned char*> (o.getHeapBlock());
            const auto* object = static_cast<const unsigned char*> (o.getObjectPtr());

            // For 128 bytes this reads 144. Moving a start address up to the next multiple of 16
            // takes at most 15 bytes, so the 16 extra ones leave room for an aligned object.
            for (std::size_t i = 0; i < row.size + 16; ++i)
                ASSERT_EQ (block[i], 0) << "byte " << i;

            EXPECT_TRUE (object >= block && object + row.size <= block + row.size + 16);
        }
    }
}

TEST (OpaqueNode, ASmallerRefillFreesTheHeapBlockAnEqualOneKeepsTheStorage)
{
    OpaqueNode o;
    o.allocateObjectSize (200);
    // A pattern other than zero, so that a refill which cleared or replaced the storage would show
    // in the last byte, 199.
    std::memset (o.getObjectPtr(), 0x5a, 200);
    auto* heapObject = o.getObjectPtr();

    o.allocateObjectSize (200);
    EXPECT_EQ (o.getObjectPtr(), heapObject);
    EXPECT_EQ (static_cast<unsigned char*> (o.getObjectPtr())[199], 0x5a);

    // The freed block would be reported as a leak otherwise.
    o.allocateObjectSize (40);
    EXPECT_EQ (o.getHeapBlock(), nullptr);
    EXPECT_TRUE (o.isInline());

    // The same check for inline storage: neither the address nor the contents may change when the
    // size is equal.
    std::memset (o.getObjectPtr(), 0x33, 40);
    auto* inlineObject = o.getObjectPtr();
    o.allocateObjectSize (40);
    EXPECT_EQ (o.getObjectPtr(), inlineObject);
    EXPECT_EQ (static_cast<unsigned char*> (o.getObjectPtr())[39], 0x33);
}

TEST (OpaqueNode, ParametersAreSortedByIndexThenByIdAndCopiedDeeply)
{
    OpaqueNode o;
    ParameterDataList list { declaration ("two", 2), declaration ("zero", 0, { "Off", "On" }), declaration ("one", 1) };
    o.createParameters (list);

    ASSERT_EQ (o.getNumParameters(), 3);
    EXPECT_EQ (o.getParameters()[0].getId(), "zero");
    EXPECT_EQ (o.getParameters()[1].getId(), "one");
    EXPECT_EQ (o.getParameters()[2].getId(), "two");

    // The caller's list is its own.
    list.getReference (1).valueNames.set (0, "changed");
    EXPECT_EQ (o.getParameters()[0].valueNames, juce::StringArray ({ "Off", "On" }));

    // "a" and "b" share index 0, so the id decides and "a" comes first although it was given last.
    // The count is 3 and not 6: a second call replaces the parameters of the first.
    o.createParameters ({ declaration ("b", 0), declaration ("c", 1), declaration ("a", 0) });
    ASSERT_EQ (o.getNumParameters(), 3);
    EXPECT_EQ (o.getParameters()[0].getId(), "a");
    EXPECT_EQ (o.getParameters()[1].getId(), "b");
    EXPECT_EQ (o.getParameters()[2].getId(), "c");

    ParameterDataList filled { declaration ("first", 5) };
    // The node's parameters are appended behind what is there. "first" has index 5 and still stays
    // in front, so the joined list is not sorted again.
    o.fillParameterList (filled);
    ASSERT_EQ (filled.size(), 4);
    EXPECT_EQ (filled[0].getId(), "first");
    EXPECT_EQ (filled[1].getId(), "a");
}

TEST (OpaqueNode, PrepareRunsThePrepareEntryThenResetAndNothingWithoutAPrepareEntry)
{
    OpaqueNode o;
    o.resetFunc = [] (void*) { calls += "reset "; };

    calls.clear();
    // The reset entry is set, yet it must not run either: without a prepare entry the whole call
    // does nothing.
    o.prepare ({ 44100.0, 512, 2, nullptr });
    EXPECT_EQ (calls, "");

    o.prepareFunc = [] (void*, PrepareSpecs* s) { calls += "prepare " + std::to_string (s->blockSize) + " "; };
    o.prepare ({ 44100.0, 64, 2, nullptr });
    EXPECT_EQ (calls, "prepare 64 reset ");
}

TEST (OpaqueNode, HandleModulationIsTrueOnlyForAResultAbove0)
{
    struct Row
    {
        int result;
        bool expected;
    };

    // Static, so that the lambda below can read it without a capture and still convert to a plain
    // function pointer.
    static int nextResult = 0;

    for (const auto row : { Row { -1, false }, Row { 0, false }, Row { 1, true }, Row { 7, true } })
    {
        OpaqueNode o;
        o.modFunc = [] (void*, double& v)
        {
            // The value is written for each row, including those with a result of 0 or less, so
            // only the returned number can decide the outcome.
            v = 0.25;
            return nextResult;
        };
        nextResult = row.result;

        double v = 0.0;
        EXPECT_EQ (o.handleModulation (v), row.expected) << row.result;
    }
}

TEST (OpaqueNode, RefillsConstructAndDestroyEachObjectOnce)
{
    Counting::constructed = 0;
    Counting::destroyed = 0;

    {
        OpaqueNode o;

        for (int i = 0; i < 1000; ++i)
        {
            fillOpaqueNode<Counting> (o);
            // Checked after every fill: the previous object must be gone by the time the new one
            // is in place, or the difference would grow to 2 in the second round.
            ASSERT_EQ (Counting::constructed.load() - Counting::destroyed.load(), 1);
            ASSERT_EQ (o.getNumParameters(), 1);
        }

        // A fill with another type: the counting object goes, the storage
        // moves inline.
        fillOpaqueNode<Gain> (o);
        // 999 objects were destroyed by the refills and the last one by the fill with Gain.
        EXPECT_EQ (Counting::destroyed.load(), 1000);
        EXPECT_TRUE (o.isInline());
    }

    // Leaving the scope destroyed a Gain, so the counts of the other type stay where they were.
    EXPECT_EQ (Counting::constructed.load(), 1000);
    EXPECT_EQ (Counting::destroyed.load(), 1000);

    {
        OpaqueNode o;
        // No refill follows here, so the one further destruction can only come from the node's own
        // destructor.
        fillOpaqueNode<Counting> (o);
    }

    EXPECT_EQ (Counting::destroyed.load(), 1001);
}

TEST (OpaqueNode, FramesReachTheEntryOfTheirChannelCountOnly)
{
    OpaqueNode o;
    fillOpaqueNode<Gain> (o);
    // This is the object the entries work on, so a gain set here takes effect in the frames below.
    // The reference holds only until the node is filled again.
    auto& gain = *static_cast<Gain*> (o.getObjectPtr());
    gain.gain = 0.5f;

    float values[3] = { 1.0f, 1.0f, 1.0f };

    // One channel halves values[0] to 0.5. Two channels halve it again to 0.25 and values[1] to
    // 0.5. Three channels match no entry, so values[2] stays 1.
    for (int channels : { 1, 2, 3 })
    {
        FrameData f { channels, values };
        o.processFrame (f);
    }

    EXPECT_EQ (gain.log.monoFrames, 1);
    EXPECT_EQ (gain.log.stereoFrames, 1);
    EXPECT_FLOAT_EQ (values[0], 0.25f);
    EXPECT_FLOAT_EQ (values[1], 0.5f);
    EXPECT_FLOAT_EQ (values[2], 1.0f);
}
