// The script object "UnorderedStack": numbers without duplicates in fixed
// storage and their buffer views, the full stack's last slot, removal by
// moving the last element, event mode with each comparison (and without
// one), copies into arrays, buffers and other stacks, and the index
// operator. Script-function comparisons run through a compiled script.

#include "scripting/objects/data/ScriptUnorderedStack.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "tests/support/counting/HeapCounting.h"

#include <gtest/gtest.h>

#include <utility>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptUnorderedStack;
using ScriptingObjects::ScriptingMessageHolder;
using Type = VantorEvent::Type;

// Holds one stack per test and reaches it through the script method names. The stack starts in
// number mode, and a test switches it with setIsEventStack.
struct StackFixture
{
    juce::var call (const char* name, std::initializer_list<juce::var> args = {}) { return callApiMethod (*stack, name, args); }
    bool callBool (const char* name, std::initializer_list<juce::var> args = {}) { return (bool) call (name, args); }
    int size() { return (int) call ("size"); }

    // With false the view spans the used elements only, with true all 128 slots, including those
    // past the used ones.
    VariantBuffer* view (bool all) { return VariantBuffer::getBuffer (call ("asBuffer", { all })); }

    // Wraps the event in a message holder, the form in which scripts pass events. The returned var
    // keeps the holder alive after the local pointer is gone. An argument of {} gives a default
    // event.
    juce::var holder (const VantorEvent& e)
    {
        ScriptingMessageHolder::Ptr h (new ScriptingMessageHolder (nullptr));
        h->setMessage (e);
        return juce::var (h.get());
    }

    ScriptUnorderedStack::Ptr stack { new ScriptUnorderedStack (nullptr) };
};

// The int parameters are narrowed to the event's field widths: 8 bits for number, velocity and
// channel, 16 bits for the id.
VantorEvent note (Type type, int number, int velocity, int channel, int id)
{
    VantorEvent e (type, (std::uint8_t) number, (std::uint8_t) velocity, (std::uint8_t) channel);
    e.setEventId ((std::uint16_t) id);
    return e;
}

TEST (ScriptUnorderedStack, NumbersWithoutDuplicatesAndTheirViews)
{
    StackFixture f;
    EXPECT_TRUE (f.callBool ("isEmpty"));
    EXPECT_EQ (f.view (false)->getNumSamples(), 0);
    EXPECT_EQ (f.view (true)->getNumSamples(), 128);

    EXPECT_TRUE (f.callBool ("insert", { 1 }));
    EXPECT_TRUE (f.callBool ("insert", { 2 }));
    EXPECT_FALSE (f.callBool ("insert", { 1 }));
    EXPECT_EQ (f.size(), 2);
    // The 2 was inserted as an integer and is found as a double, since the comparison is one of
    // numbers and not of var types.
    EXPECT_TRUE (f.callBool ("contains", { 2.0 }));
    EXPECT_FALSE (f.callBool ("contains", { 3 }));
    EXPECT_EQ (f.view (false)->getNumSamples(), 2);

    // A NaN equals nothing, so it is never found again.
    EXPECT_TRUE (f.callBool ("insert", { std::nan ("") }));
    EXPECT_FALSE (f.callBool ("contains", { std::nan ("") }));
    EXPECT_FALSE (f.callBool ("remove", { std::nan ("") }));
    EXPECT_EQ (f.size(), 3);

    // The answer tells whether there was anything to clear: true with three elements, false for
    // the second call on the empty stack.
    EXPECT_TRUE (f.callBool ("clear"));
    EXPECT_FALSE (f.callBool ("clear"));
    EXPECT_EQ (f.view (false)->getNumSamples(), 0);

    // Event methods answer false in number mode.
    EXPECT_FALSE (f.callBool ("storeEvent", { 0, f.holder ({}) }));
    EXPECT_FALSE (f.callBool ("removeIfEqual", { f.holder ({}) }));
}

TEST (ScriptUnorderedStack, AFullStackWritesItsLastSlotOnly)
{
    StackFixture f;

    // Fills 127 of the 128 slots, the largest count that size() reports. The values 1 to 127 land
    // in slots 0 to 126.
    for (int i = 0; i < 127; ++i)
        ASSERT_TRUE (f.callBool ("insert", { i + 1 }));

    EXPECT_EQ (f.size(), 127);
    // The insert answers true and writes 500 into slot 127, but the count stays at 127. The value
    // therefore shows in the full view only, and contains, which looks at the used elements, does
    // not find it.
    EXPECT_TRUE (f.callBool ("insert", { 500 }));
    EXPECT_EQ (f.size(), 127);
    EXPECT_FLOAT_EQ (f.view (true)->getReadPointer()[127], 500.0f);
    EXPECT_EQ (f.view (false)->getNumSamples(), 127);
    EXPECT_FALSE (f.callBool ("contains", { 500 }));
}

TEST (ScriptUnorderedStack, RemovingMovesTheLastElementIntoTheGap)
{
    StackFixture f;

    for (auto v : { 1, 2, 3 })
        f.call ("insert", { v });

    // With 1, 2, 3 stored, the last value 3 moves into slot 0 and the freed slot 2 is zeroed,
    // which leaves 3, 2. Order is not kept, so an index is not a lasting handle to an element.
    EXPECT_TRUE (f.callBool ("remove", { 1 }));
    auto* view = f.view (false);
    ASSERT_EQ (view->getNumSamples(), 2);
    EXPECT_FLOAT_EQ (view->getReadPointer()[0], 3.0f);
    EXPECT_FLOAT_EQ (view->getReadPointer()[1], 2.0f);
    EXPECT_FLOAT_EQ (f.view (true)->getReadPointer()[2], 0.0f);

    // Valid indices run from 0 to size - 1. With two elements both -1 and 2 are refused and change
    // nothing, while 1 removes the last element, so no other has to move.
    EXPECT_FALSE (f.callBool ("removeElement", { -1 }));
    EXPECT_FALSE (f.callBool ("removeElement", { 2 }));
    EXPECT_TRUE (f.callBool ("removeElement", { 1 }));
    EXPECT_EQ (f.size(), 1);
    EXPECT_FALSE (f.callBool ("remove", { 9 }));

    // The index operator reads the float slots, clamped; assignments do
    // nothing.
    f.call ("insert", { 7 });
    f.call ("insert", { 11 });
    AssignableObject& a = *f.stack;
    // The slots now hold 3, 7, 11. Index -3 is clamped to 0 and reads 3.
    EXPECT_DOUBLE_EQ ((double) a.getValueAt (a.getIndexFor (-3)), 3.0);
    EXPECT_DOUBLE_EQ ((double) a.getValueAt (1), 7.0);
    a.assign (0, 5);
    EXPECT_DOUBLE_EQ ((double) a.getValueAt (0), 3.0);

    f.call ("clear");

    // The first 127 values fill the used slots and the 128th goes to the last slot without being
    // counted.
    for (int i = 0; i < 128; ++i)
        f.call ("insert", { i + 1 });

    // Index 200 is clamped to 127, the last of all slots and not the last used one, so it reads
    // the 128 written there.
    EXPECT_DOUBLE_EQ ((double) a.getValueAt (200), 128.0);
}

TEST (ScriptUnorderedStack, TheViewsOutliveTheStack)
{
    juce::var view;

    {
        StackFixture f;
        f.call ("insert", { 4 });
        // The var keeps the view's buffer alive past the end of this scope, where the fixture lets
        // go of its stack. The samples must still be readable then, so they may not depend on the
        // stack's lifetime.
        view = f.call ("asBuffer", { true });
    }

    auto* b = VariantBuffer::getBuffer (view);
    ASSERT_NE (b, nullptr);
    EXPECT_FLOAT_EQ (b->getReadPointer()[0], 4.0f);
}

TEST (ScriptUnorderedStack, CopiesIntoArraysBuffersAndStacks)
{
    StackFixture f;

    for (auto v : { 1, 2, 3 })
        f.call ("insert", { v });

    juce::var array (juce::Array<juce::var> { "old" });
    // The var refers to the caller's array, so the copy is visible here. Its old content is
    // replaced and not appended to: "old" is gone and the size is 3.
    EXPECT_TRUE (f.callBool ("copyTo", { array }));
    ASSERT_EQ (array.size(), 3);
    EXPECT_DOUBLE_EQ ((double) array[2], 3.0);

    // For three elements a buffer of three samples is refused and one of four is accepted. The 9
    // set in its last sample must become 0, because the copy clears what lies behind the elements.
    VariantBuffer::Ptr three (new VariantBuffer (3)), four (new VariantBuffer (4));
    four->getWritePointer()[3] = 9.0f;
    EXPECT_FALSE (f.callBool ("copyTo", { juce::var (three.get()) }));
    EXPECT_TRUE (f.callBool ("copyTo", { juce::var (four.get()) }));
    EXPECT_FLOAT_EQ (four->getReadPointer()[2], 3.0f);
    EXPECT_FLOAT_EQ (four->getReadPointer()[3], 0.0f);

    StackFixture other;
    other.call ("insert", { 42 });
    // The target's own content is replaced: 42 is gone, and both its size and its view of the used
    // elements follow the new count of 3.
    EXPECT_TRUE (f.callBool ("copyTo", { juce::var (other.stack.get()) }));
    EXPECT_EQ (other.size(), 3);
    EXPECT_EQ (other.view (false)->getNumSamples(), 3);
    EXPECT_FALSE (other.callBool ("contains", { 42 }));

    // A stack in the other mode, or anything else, is no target.
    StackFixture events;
    events.call ("setIsEventStack", { true, 0 });
    EXPECT_FALSE (f.callBool ("copyTo", { juce::var (events.stack.get()) }));
    EXPECT_FALSE (f.callBool ("copyTo", { 5 }));
    // An event stack has no numbers to give, so a buffer that was accepted from the number stack
    // is refused here.
    EXPECT_FALSE (events.callBool ("copyTo", { juce::var (four.get()) }));
}

TEST (ScriptUnorderedStack, EventModeComparisons)
{
    StackFixture f;
    f.call ("setIsEventStack", { true, (int) ScriptUnorderedStack::EventId });

    const auto on = note (Type::NoteOn, 60, 100, 1, 17);
    EXPECT_TRUE (f.callBool ("insert", { f.holder (on) }));
    // The same id is already stored, so the active comparison makes this a duplicate. The 5 after
    // it is refused because it is no message holder.
    EXPECT_FALSE (f.callBool ("insert", { f.holder (on) }));
    EXPECT_FALSE (f.callBool ("insert", { 5 }));
    EXPECT_EQ (f.size(), 1);

    // Mode 1: a note-off with the note-on's id.
    EXPECT_TRUE (f.callBool ("contains", { f.holder (note (Type::NoteOff, 60, 0, 1, 17)) }));
    EXPECT_FALSE (f.callBool ("contains", { f.holder (note (Type::NoteOff, 60, 0, 1, 18)) }));

    // One probe against the single stored event, which is a note-on with number 60, velocity 100,
    // channel 1 and id 17.
    struct Case
    {
        int mode;
        VantorEvent probe;
        bool found;
    };

    // Each row differs from the stored event in the fields its mode ignores, or in one that it
    // needs. NoteNumberAndVelocity accepts channel 2 and id 99 but not a note-off.
    // NoteNumberAndChannel finds the stored 60 with a probe of 64 on channel 1, yet not on channel
    // 2 and not with number 0.
    const Case cases[] = {
        { ScriptUnorderedStack::BitwiseEqual, on, true },
        { ScriptUnorderedStack::BitwiseEqual, note (Type::NoteOn, 60, 100, 1, 18), false },
        { ScriptUnorderedStack::NoteNumberAndVelocity, note (Type::NoteOn, 60, 100, 2, 99), true },
        { ScriptUnorderedStack::NoteNumberAndVelocity, note (Type::NoteOff, 60, 100, 1, 17), false },
        { ScriptUnorderedStack::NoteNumberAndChannel, note (Type::NoteOn, 64, 1, 1, 3), true },
        { ScriptUnorderedStack::NoteNumberAndChannel, note (Type::NoteOn, 64, 1, 2, 3), false },
        { ScriptUnorderedStack::NoteNumberAndChannel, note (Type::NoteOn, 0, 1, 1, 3), false },
        { ScriptUnorderedStack::EqualData, note (Type::NoteOn, 60, 100, 1, 999), true },
        { ScriptUnorderedStack::EqualData, note (Type::NoteOn, 60, 101, 1, 17), false },
    };

    for (const auto& c : cases)
    {
        // Setting the mode again keeps the stored events: the one inserted before the loop is
        // still there to be found in each case.
        f.call ("setIsEventStack", { true, c.mode });
        EXPECT_EQ (f.callBool ("contains", { f.holder (c.probe) }), c.found) << c.mode << " " << c.probe.getNumber();
    }

    // EqualData compares the data, not the timestamp or id; a transposed one
    // differs.
    auto shifted = on;
    shifted.setTimestamp (400);
    f.call ("setIsEventStack", { true, (int) ScriptUnorderedStack::EqualData });
    EXPECT_TRUE (f.callBool ("contains", { f.holder (shifted) }));
    shifted.setTransposeAmount (2);
    EXPECT_FALSE (f.callBool ("contains", { f.holder (shifted) }));

    // A stored note 0 never matches in mode 3.
    f.call ("setIsEventStack", { true, (int) ScriptUnorderedStack::NoteNumberAndChannel });
    f.call ("clear");
    f.call ("insert", { f.holder (note (Type::NoteOn, 0, 50, 1, 1)) });
    EXPECT_FALSE (f.callBool ("contains", { f.holder (note (Type::NoteOn, 64, 50, 1, 1)) }));

    // storeEvent and removeIfEqual copy into the holder.
    f.call ("clear");
    f.call ("insert", { f.holder (note (Type::NoteOn, 60, 10, 1, 5)) });
    f.call ("insert", { f.holder (note (Type::NoteOn, 64, 20, 1, 6)) });
    // An empty holder to be overwritten. Index 1 gives the second event, number 64. Index 2 equals
    // the size and is refused, and so is a target that is no holder.
    auto target = f.holder ({});
    EXPECT_TRUE (f.callBool ("storeEvent", { 1, target }));
    EXPECT_EQ (ScriptingMessageHolder::fromVar (target)->getMessageCopy().getNumber(), 64);
    EXPECT_FALSE (f.callBool ("storeEvent", { 2, target }));
    EXPECT_FALSE (f.callBool ("storeEvent", { 0, 5 }));

    f.call ("setIsEventStack", { true, (int) ScriptUnorderedStack::EventId });
    // The probe shares only id 5 with the stored note-on. After the call it holds the removed
    // event, so its number changes from 1 to 60.
    auto probe = f.holder (note (Type::NoteOff, 1, 0, 1, 5));
    EXPECT_TRUE (f.callBool ("removeIfEqual", { probe }));
    EXPECT_EQ (ScriptingMessageHolder::fromVar (probe)->getMessageCopy().getNumber(), 60);
    EXPECT_EQ (f.size(), 1);
    // The probe now carries the event that was just removed. Nothing with id 5 is left, so the
    // stack keeps its one event with id 6.
    EXPECT_FALSE (f.callBool ("removeIfEqual", { probe }));
    EXPECT_FALSE (f.callBool ("removeIfEqual", { 3 }));

    // Array copies carry new holders; the float stack kept its contents.
    juce::var array (juce::Array<juce::var> {});
    EXPECT_TRUE (f.callBool ("copyTo", { array }));
    ASSERT_EQ (array.size(), 1);
    EXPECT_EQ (ScriptingMessageHolder::fromVar (array[0])->getMessageCopy().getEventId(), 6);

    StackFixture events;
    events.call ("setIsEventStack", { true, 1 });
    EXPECT_TRUE (f.callBool ("copyTo", { juce::var (events.stack.get()) }));
    EXPECT_EQ (events.size(), 1);
    EXPECT_EQ (f.stack->getValueText(), "Used: 1");
}

TEST (ScriptUnorderedStack, AnEventStackWithoutAComparisonFindsNothing)
{
    // An unknown number, alone or after a known comparison (which it
    // replaces by none): mode, and the mode set before it (-1 none).
    const std::pair<int, int> cases[] = { { -1, -1 }, { 9, -1 }, { -1, 1 }, { 9, 1 } };

    for (const auto& [mode, earlierMode] : cases)
    {
        StackFixture f;

        if (earlierMode >= 0)
            f.call ("setIsEventStack", { true, earlierMode });

        // This call must drop the comparison set just before it. If the earlier one stayed active,
        // the pairs with 1 as earlier mode would find the event.
        f.call ("setIsEventStack", { true, mode });
        const auto on = note (Type::NoteOn, 60, 100, 1, 1);
        // Without a comparison no stored event counts as equal, so inserting still works, while
        // contains, remove and removeIfEqual have nothing to match and the size stays 1.
        EXPECT_TRUE (f.callBool ("insert", { f.holder (on) })) << mode << " after " << earlierMode;
        EXPECT_FALSE (f.callBool ("contains", { f.holder (on) })) << mode << " after " << earlierMode;
        EXPECT_FALSE (f.callBool ("remove", { f.holder (on) })) << mode << " after " << earlierMode;
        EXPECT_FALSE (f.callBool ("removeIfEqual", { f.holder (on) })) << mode << " after " << earlierMode;
        EXPECT_EQ (f.size(), 1) << mode << " after " << earlierMode;
    }

    // Mode 5 set as a number, with no function: nothing either.
    StackFixture f;
    f.call ("setIsEventStack", { true, 5 });
    f.call ("insert", { f.holder ({}) });
    EXPECT_FALSE (f.callBool ("contains", { f.holder ({}) }));
}

TEST (ScriptUnorderedStack, InsertingRemovingAndTestingAllocateNothing)
{
    StackFixture f;
    f.call ("setIsEventStack", { true, 1 });
    // The holder is created before counting starts, since making one allocates. Inside the scope
    // the methods are called directly, without the lookup by name.
    const auto probe = f.holder (note (Type::NoteOn, 60, 100, 1, 1));
    StackFixture numbers;

    const auto before = getHeapOperationCount();

    {
        const ScopedCounting counting;
        f.stack->insert (probe);
        (void) f.stack->contains (probe);
        f.stack->remove (probe);
        numbers.stack->insert (3);
        (void) numbers.stack->contains (3);
        numbers.stack->removeElement (0);
        numbers.stack->clear();
    }

    // Where the counting hooks are not built in, the numbers would say nothing, so only the calls
    // themselves are exercised.
    if (CORVANE_COUNTING_HOOKS)
    {
        EXPECT_EQ (getHeapOperationCount() - before, 0);
    }
}

//==============================================================================
TEST (ScriptUnorderedStack, AScriptFunctionComparesHolders)
{
    // The function gets the stored holder first and the probe second. The stored note 72 equals 60
    // + 12, so the probe 60 is found, while 61 would need 73. With the two arguments swapped, 60
    // would not be found.
    ScriptTestController mc;
    ContentTestModule module (&mc);
    module.doc ("onInit").setTextNow (
        "const var s = Engine.createUnorderedStack();\n"
        "s.setIsEventStack(true, function(stored, probe) { return stored.getNoteNumber() == probe.getNoteNumber() + 12; });\n"
        "const var a = Engine.createMessageHolder();\n"
        "a.setType(a.NoteOn); a.setNoteNumber(72);\n"
        "s.insert(a);\n"
        "const var b = Engine.createMessageHolder();\n"
        "b.setNoteNumber(60);\n"
        "var found = s.contains(b);\n"
        "b.setNoteNumber(61);\n"
        "var notFound = s.contains(b);\n"
        "const var failing = Engine.createUnorderedStack();\n"
        "failing.setIsEventStack(true, function(x, y) { return x.noSuchMethod(); });\n"
        "failing.insert(a);\n");

    const auto result = compileAndWait (module).r;
    // onInit also inserts into the stack whose function fails. That must not raise an error, since
    // there is no stored event to compare with yet.
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_TRUE ((bool) module.global ("found"));
    EXPECT_FALSE ((bool) module.global ("notFound"));

    // An error of the comparison is the caller's located error.
    const auto r = module.run ("failing.contains(b);");
    // Now one event is stored, so contains runs the function, and its unknown method ends the
    // calling script with an error.
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("Line")) << r.getErrorMessage();
}

} // namespace
} // namespace vantor::test
