/*
 * Checks what a script object's base classes promise: numbered method slots, fixed-size constants,
 * argument and existence checks, and a weak link to the owner. Methods registered on a small test
 * class are called back by slot and argument count, and they either record the call on the object
 * or answer a fixed tag, so a test sees that a call ran and where it landed. Slots are numbered in
 * registration order, separately for each argument count, and most expected indexes below follow
 * from that. Further tests build equal and differing registrations, one of them on several
 * threads, to see which objects share a method table. The misuse tests collect their texts in one
 * file-wide list, and the last test asks for an identifier while its thread ends.
 */
#include "scripting/objects/ScriptingBaseObjects.h"
#include "scripting/objects/LiteralIdentifier.h"

#include "editor/debug/DebugInformation.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace vantor
{
namespace
{

// The using lines open the registration functions to the tests, which act here as the constructor
// of a real script class would. The two members are the trace that the recording wrappers leave on
// the object they were called for.
class TestApi : public ConstScriptingObject
{
public:
    // Without arguments the object has no room for constants and no owner. The order is the
    // reverse of the base class's, because the tests choose the constants far more often than the
    // owner.
    explicit TestApi (int numConstants = 0, ProcessorWithScriptingContent* owner = nullptr)
        : ConstScriptingObject (owner, numConstants)
    {
    }

    juce::Identifier getObjectName() const override { return "TestApi"; }

    using ApiClass::addConstant;
    using ApiClass::addFunction0;
    using ApiClass::addFunction1;
    using ApiClass::addFunction2;
    using ApiClass::addFunction5;
    using ApiClass::constantFunctions;

    // Raised by the recording wrappers before they answer it, so the first recorded call on an
    // object returns 1. The tagged and throwing functions leave it alone.
    int calls = 0;
    // Replaced by each recorded call, never appended to, so it shows the latest call alone.
    juce::Array<juce::var> lastArguments;
};

// The cast is unchecked: the functions that use it may be registered on a TestApi or a class
// derived from it, and on nothing else.
TestApi& asTest (ApiClass* o) { return *static_cast<TestApi*> (o); }

// Clears the arguments rather than leaving them, so that those of an earlier call can't be taken
// for this one's.
void record0 (juce::var& result, ApiClass* o)
{
    auto& t = asTest (o);
    t.lastArguments.clear();
    result = ++t.calls;
}

void record1 (juce::var& result, ApiClass* o, juce::var a)
{
    auto& t = asTest (o);
    t.lastArguments = { a };
    result = ++t.calls;
}

void record2 (juce::var& result, ApiClass* o, juce::var a, juce::var b)
{
    auto& t = asTest (o);
    t.lastArguments = { a, b };
    result = ++t.calls;
}

void record5 (juce::var& result, ApiClass* o, juce::var a, juce::var b, juce::var c, juce::var d, juce::var e)
{
    auto& t = asTest (o);
    t.lastArguments = { a, b, c, d, e };
    result = ++t.calls;
}

// Throws a juce::String by value and never sets the result. Called with 1 it throws "refused: 1".
void throwing1 (juce::var&, ApiClass*, juce::var a)
{
    throw juce::String ("refused: " + a.toString());
}

// The prefix followed by the number: "m" and 3 give "m3".
juce::Identifier nameOf (const char* prefix, int i)
{
    return juce::Identifier (prefix + juce::String (i));
}

// Methods that answer their tag, so that a call shows which slot it reached.
template <int Tag>
void tagged0 (juce::var& result, ApiClass*) { result = Tag; }

// Each tag makes a function of its own, so two registrations can agree in name and argument count
// and still differ in the function: tagged1<1> and tagged1<6> are used that way below.
template <int Tag>
void tagged1 (juce::var& result, ApiClass*, juce::var) { result = Tag; }

template <int Tag>
void tagged2 (juce::var& result, ApiClass*, juce::var, juce::var) { result = Tag; }

template <int Tag>
void tagged5 (juce::var& result, ApiClass*, juce::var, juce::var, juce::var, juce::var, juce::var) { result = Tag; }

TEST (ApiClass, EachArgumentCountHoldsSixtyFourMethods)
{
    juce::ReferenceCountedObjectPtr<TestApi> api (new TestApi());

    // Registers m0 to m64, one more than a count has room for. The surplus registration must pass
    // without an error and without disturbing the 64 before it.
    for (int i = 0; i < 65; ++i)
        api->addFunction2 (nameOf ("m", i), record2);

    const juce::var args[] = { 1, "two" };
    int index = 0, numArgs = 0;

    for (int i = 0; i < 64; ++i)
    {
        ASSERT_TRUE (api->getIndexAndNumArgsForFunction (nameOf ("m", i), index, numArgs));
        EXPECT_EQ (index, i);
        EXPECT_EQ (numArgs, 2);
    }

    // The 65th is not callable.
    EXPECT_FALSE (api->getIndexAndNumArgsForFunction (nameOf ("m", 64), index, numArgs));
    // A failed lookup overwrites both outputs: they still held 63 and 2 from the last name found.
    EXPECT_EQ (index, -1);
    EXPECT_EQ (numArgs, -1);

    // Slot 63 is the last one filled, and this is the object's first recorded call, hence the
    // answer 1.
    EXPECT_EQ ((int) api->callFunction (63, args, 2), 1);
    EXPECT_EQ (api->lastArguments, juce::Array<juce::var> (args, 2));

    // Out-of-range indexes and counts, and free slots, run nothing.
    EXPECT_TRUE (api->callFunction (64, args, 2).isVoid());
    EXPECT_TRUE (api->callFunction (-1, args, 2).isVoid());
    EXPECT_TRUE (api->callFunction (0, args, 6).isVoid());
    EXPECT_TRUE (api->callFunction (0, args, -1).isVoid());
    // The same index 0 that holds a two-argument method is free for the count 0, since each count
    // has its own slots. With no method to run, the null argument pointer is never read by a
    // wrapper.
    EXPECT_TRUE (api->callFunction (0, nullptr, 0).isVoid());
    // Still 1 from the call of slot 63: a void answer alone would not prove that no wrapper ran.
    EXPECT_EQ (api->calls, 1);
}

TEST (ApiClass, CallsReachTheirSlotWhateverTheOrderOfRegistration)
{
    // The argument counts registered in turns, a slot without a name among
    // them: a call by slot and count runs the method registered there.
    juce::ReferenceCountedObjectPtr<TestApi> api (new TestApi());

    api->addFunction1 ("a", tagged1<100>);
    api->addFunction0 ("b", tagged0<0>);
    api->addFunction5 ("c", tagged5<500>);
    // An empty name still takes a slot, here number 1 of the one-argument methods, and so moves
    // "f" on to slot 2. The method is reached by its index.
    api->addFunction1 (juce::Identifier(), tagged1<101>);
    api->addFunction2 ("d", tagged2<200>);
    api->addFunction0 ("e", tagged0<1>);
    api->addFunction1 ("f", tagged1<102>);
    api->addFunction5 ("g", tagged5<501>);
    api->addFunction0 ("h", tagged0<2>);
    // The cast picks the one-argument function type for the null pointer. Had it taken a slot, "i"
    // would be found by name at the end of the test.
    api->addFunction1 ("i", static_cast<ApiClass::call1> (nullptr)); // takes no slot

    // Five values serve each call below; a call with a smaller count passes on just the first of
    // them.
    const juce::var args[] = { 1, 2, 3, 4, 5 };
    const struct { int index, numArgs; int expected; } calls[] = {
        { 0, 0, 0 }, { 1, 0, 1 }, { 2, 0, 2 },
        { 0, 1, 100 }, { 1, 1, 101 }, { 2, 1, 102 },
        { 0, 2, 200 },
        { 0, 5, 500 }, { 1, 5, 501 },
    };

    for (const auto& c : calls)
        EXPECT_EQ ((int) api->callFunction (c.index, args, c.numArgs), c.expected) << c.index << " of " << c.numArgs;

    // Past the filled slots of a count, and counts without slots: nothing.
    for (const auto [index, numArgs] : { std::pair { 3, 0 }, { 3, 1 }, { 1, 2 }, { 0, 3 }, { 0, 4 }, { 2, 5 } })
        EXPECT_TRUE (api->callFunction (index, args, numArgs).isVoid()) << index << " of " << numArgs;

    int index = -1, numArgs = -1;
    ASSERT_TRUE (api->getIndexAndNumArgsForFunction ("f", index, numArgs));
    // Feeds the lookup's answer straight into the call: "f" gives slot 2 with one argument, which
    // holds the tag 102.
    EXPECT_EQ ((int) api->callFunction (index, args, numArgs), 102);
    EXPECT_FALSE (api->getIndexAndNumArgsForFunction ("i", index, numArgs));
}

TEST (ApiClass, LookupFindsTheLowestSlotThenTheFewestArguments)
{
    juce::ReferenceCountedObjectPtr<TestApi> api (new TestApi());

    for (int i = 0; i < 3; ++i)
        api->addFunction1 (nameOf ("one", i), record1);

    for (int i = 0; i < 5; ++i)
        api->addFunction0 (nameOf ("none", i), record0);

    api->addFunction1 ("x", record1); // slot 3, one argument
    api->addFunction0 ("x", record0); // slot 5, no argument
    api->addFunction2 ("z", record2); // slot 0, two arguments
    api->addFunction0 ("z", record0); // slot 6, no argument

    int index = 0, numArgs = 0;
    // "x" sits in slot 3 with one argument and in slot 5 with none. The slot is compared first, so
    // the one-argument method wins although it takes more arguments.
    ASSERT_TRUE (api->getIndexAndNumArgsForFunction ("x", index, numArgs));
    EXPECT_EQ (index, 3);
    EXPECT_EQ (numArgs, 1);

    ASSERT_TRUE (api->getIndexAndNumArgsForFunction ("z", index, numArgs));
    EXPECT_EQ (index, 0);
    EXPECT_EQ (numArgs, 2);

    EXPECT_FALSE (api->getIndexAndNumArgsForFunction ("unknown", index, numArgs));
    EXPECT_FALSE (api->getIndexAndNumArgsForFunction ({}, index, numArgs));
}

TEST (ApiClass, LookupAgreesWithEverySlotOfAMixedRegistration)
{
    // Names of a small pool registered many times, in random argument
    // counts and order, past the 64 slots of a count: each lookup must give
    // the lowest slot that holds the name and, within it, the fewest
    // arguments, as a scan of all slots would.
    juce::Random random (312);
    juce::ReferenceCountedObjectPtr<TestApi> api (new TestApi());
    const int counts[] = { 0, 1, 2, 5 };
    // Indexed by the argument count itself, so the entries 3 and 4 stay unused.
    int filled[6] = {};
    std::map<juce::String, std::pair<int, int>> expected;
    juce::StringArray registered;

    for (int n = 0; n < 300; ++n)
    {
        const auto numArgs = counts[random.nextInt (4)];
        const auto name = "n" + juce::String (random.nextInt (12));

        switch (numArgs)
        {
            case 0: api->addFunction0 (juce::Identifier (name), record0); break;
            case 1: api->addFunction1 (juce::Identifier (name), record1); break;
            case 2: api->addFunction2 (juce::Identifier (name), record2); break;
            default: api->addFunction5 (juce::Identifier (name), record5); break;
        }

        // The slot this registration should receive: the number of methods already accepted for
        // the same count.
        const auto slot = filled[numArgs];

        // A registration beyond the limit is expected to leave no trace, so it enters neither the
        // name list nor the expected lookups, and the counter stays at 64.
        if (slot >= 64)
            continue;

        ++filled[numArgs];
        registered.add (name);
        // Pairs compare by their first member and then by the second, which is exactly the
        // lookup's rule: {3, 1} comes before {5, 0}, and {3, 0} before {3, 1}.
        const std::pair<int, int> here { slot, numArgs };
        const auto found = expected.find (name);

        if (found == expected.end() || here < found->second)
            expected[name] = here;
    }

    // Guards the test itself: the fixed seed must yield enough five-argument registrations to fill
    // that count, or the case past the limit would go untested.
    ASSERT_EQ (filled[5], 64) << "the registration reaches the limit of a count";

    for (const auto& [name, slotAndCount] : expected)
    {
        // Starts from -2, which is neither a slot nor the -1 of a failed lookup, so outputs left
        // unwritten would show.
        int index = -2, numArgs = -2;
        ASSERT_TRUE (api->getIndexAndNumArgsForFunction (juce::Identifier (name), index, numArgs)) << name;
        EXPECT_EQ (index, slotAndCount.first) << name;
        EXPECT_EQ (numArgs, slotAndCount.second) << name;
    }

    juce::Array<juce::Identifier> names;
    api->getAllFunctionNames (names);
    // Sorted with regard to case, and with duplicates kept: a name is listed once for each slot it
    // holds, not once for each distinct name.
    registered.sort (false);
    juce::StringArray listed;

    for (const auto& n : names)
        listed.add (n.toString());

    EXPECT_EQ (listed, registered);
}

// Objects of a kind nobody made before, made on several threads at once (the
// first of the kind among them): all end on one table, whose every method is
// where it was registered.
TEST (ApiClassThreads, ObjectsOfANewKindMadeOnSeveralThreadsAtOnceShareOneTable)
{
    constexpr int numThreads = 4, numObjects = 25, numMethods = 70;

    // Every object replays the same 70 registrations in the same order, which is the condition for
    // sharing a table. Even numbers take one argument and odd ones none, so each count receives 35
    // methods.
    auto make = []
    {
        juce::ReferenceCountedObjectPtr<TestApi> api (new TestApi());

        for (int i = 0; i < numMethods; ++i)
        {
            if (i % 2 == 0)
                api->addFunction1 (nameOf ("threaded", i), record1);
            else
                api->addFunction0 (nameOf ("threaded", i), record0);
        }

        return api;
    };

    test::StartGate gate;
    // The outer vector has its full size before a thread starts, and each thread appends to its
    // own inner vector, so the threads need no lock here.
    std::vector<std::vector<juce::ReferenceCountedObjectPtr<TestApi>>> made ((size_t) numThreads);
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t]
                              {
                                  // Holds the threads back until all have arrived, so that the
                                  // first objects of the new kind are made at nearly the same
                                  // moment.
                                  gate.arriveAndWait();

                                  for (int i = 0; i < numObjects; ++i)
                                      made[(size_t) t].push_back (make());
                              });

    EXPECT_TRUE (gate.openWhenArrived (numThreads)) << "the threads reached the gate";

    for (auto& t : threads)
        t.join();

    // One object stands for the shared table: if each of the others shares with it, they all share
    // with one another.
    const auto& reference = *made[0][0];

    for (const auto& list : made)
    {
        ASSERT_EQ ((int) list.size(), numObjects);

        for (const auto& api : list)
            EXPECT_TRUE (api->sharesMethodTableWith (reference));
    }

    for (int i = 0; i < numMethods; ++i)
    {
        int index = -2, numArgs = -2;
        ASSERT_TRUE (reference.getIndexAndNumArgsForFunction (nameOf ("threaded", i), index, numArgs)) << i;
        // Names alternate between the two counts, so number 68 is slot 34 with one argument and
        // number 69 is slot 34 with none.
        EXPECT_EQ (index, i / 2) << i;
        EXPECT_EQ (numArgs, i % 2 == 0 ? 1 : 0) << i;
    }

    const juce::var args[] = { "a" };
    // Another object than the reference. The table is shared but the call must act on the object
    // it was made through, whose own counter therefore goes from 0 to 1.
    auto& last = *made.back().back();
    EXPECT_EQ ((int) last.callFunction (34, args, 1), 1);
    EXPECT_EQ (last.lastArguments, juce::Array<juce::var> (args, 1));
    EXPECT_TRUE (last.callFunction (35, args, 1).isVoid()) << "35 one-argument methods";
}

TEST (ApiClass, ArgumentsReachTheWrapperInOrderAndItsErrorsPass)
{
    juce::ReferenceCountedObjectPtr<TestApi> api (new TestApi());
    api->addFunction5 ("five", record5);
    api->addFunction1 ("refuse", throwing1);

    // A void and an undefined value are among the arguments, since the two must arrive as
    // different things.
    const juce::var args[] = { 1, 2.5, "three", juce::var(), juce::var::undefined() };
    EXPECT_EQ ((int) api->callFunction (0, args, 5), 1);
    ASSERT_EQ (api->lastArguments.size(), 5);

    // The type is compared as well because juce::var's equality converts between types, so that a
    // number can equal its text.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (api->lastArguments[i].hasSameTypeAs (args[i]) && api->lastArguments[i] == args[i]) << i;

    // The thrown value is a juce::String, not a std::exception, and it is caught here so that its
    // text can be compared.
    try
    {
        // Slot 0 again, but of the one-argument methods, which is "refuse" and not "five".
        api->callFunction (0, args, 1);
        FAIL() << "no error";
    }
    catch (const juce::String& message)
    {
        EXPECT_EQ (message, "refused: 1");
    }
}

TEST (ApiClass, ConstantsHaveTheNumberOfRecordsChosenAtConstruction)
{
    // Room for three records, fixed for the object's life; the loop offers four names to see the
    // last one dropped.
    juce::ReferenceCountedObjectPtr<TestApi> three (new TestApi (3));

    for (auto* name : { "a", "b", "c", "d" })
        three->addConstant (name, juce::String (name).toUpperCase());

    // A fourth is ignored although there is inline room for eight.
    EXPECT_EQ (three->getNumConstants(), 3);
    EXPECT_EQ (three->getConstantIndex ("c"), 2);
    EXPECT_EQ (three->getConstantIndex ("d"), -1);
    EXPECT_EQ (three->getConstantValue (2).toString(), "C");
    EXPECT_TRUE (three->getConstantValue (3).isVoid());
    EXPECT_TRUE (three->getConstantValue (-1).isVoid());
    // An index out of range gives an empty name, as it gives a void value.
    EXPECT_TRUE (three->getConstantName (3).isNull());

    // More than eight live on the heap, all in registration order.
    juce::ReferenceCountedObjectPtr<TestApi> ten (new TestApi (10));
    juce::Array<juce::Identifier> expected;

    for (int i = 0; i < 10; ++i)
    {
        // The values are ten times the index, so a record in the wrong place shows: index 9 must
        // hold 90.
        ten->addConstant ("k" + juce::String (i), i * 10);
        expected.add (nameOf ("k", i));
    }

    juce::Array<juce::Identifier> names;
    ten->getAllConstants (names);
    EXPECT_EQ (names, expected);
    EXPECT_EQ ((int) ten->getConstantValue (9), 90);
    EXPECT_EQ (ten->getConstantIndex ("k7"), 7);

    // A negative count acts as zero, so even the first constant is ignored.
    juce::ReferenceCountedObjectPtr<TestApi> none (new TestApi (-4));
    none->addConstant ("a", 1);
    EXPECT_EQ (none->getNumConstants(), 0);
    EXPECT_EQ (none->getConstantIndex ("a"), -1);
}

// Objects that register the same methods in the same order share one table;
// one that goes on differently after a common start gets its own, and
// neither sees the other's methods: the one that goes on further, the one
// that takes another method after the common start, the one that registers
// the same methods in another order.
TEST (ApiClass, ObjectsThatRegisterAlikeShareOneTableAndOthersKeepTheirOwn)
{
    using Step = void (*) (TestApi&);
    // These lambdas capture nothing and so convert to plain function pointers. Objects made from
    // the same step register the very same function, which matters because the function is part of
    // what must match for sharing.
    const Step f = [] (TestApi& t) { t.addFunction1 ("sharedF", tagged1<1>); };
    const Step g = [] (TestApi& t) { t.addFunction0 ("sharedG", tagged0<2>); };
    const Step h = [] (TestApi& t) { t.addFunction2 ("sharedH", tagged2<3>); };
    const Step k = [] (TestApi& t) { t.addFunction2 ("sharedK", tagged2<4>); };
    const Step m = [] (TestApi& t) { t.addFunction0 ("sharedM", tagged0<5>); };
    // The same name and argument count as f, with another function behind them.
    const Step otherF = [] (TestApi& t) { t.addFunction1 ("sharedF", tagged1<6>); };

    auto make = [] (std::initializer_list<Step> steps)
    {
        juce::ReferenceCountedObjectPtr<TestApi> api (new TestApi());

        for (auto s : steps)
            s (*api);

        return api;
    };

    // The order of making matters: the longer and the branched object go on from the start they
    // have in common with the first two, and "again" is made after them to show that the earlier
    // table was not changed by it.
    const auto first = make ({ f, g, h });
    const auto second = make ({ f, g, h });
    const auto longer = make ({ f, g, h, m });
    const auto branched = make ({ f, g, k });
    const auto reordered = make ({ g, f, h });
    const auto again = make ({ f, g, h });
    const auto otherCall = make ({ otherF, g, h });

    EXPECT_TRUE (first->sharesMethodTableWith (*second));
    EXPECT_TRUE (first->sharesMethodTableWith (*again)) << "after the others went on from its table";
    EXPECT_FALSE (first->sharesMethodTableWith (*longer));
    EXPECT_FALSE (first->sharesMethodTableWith (*branched));
    EXPECT_FALSE (first->sharesMethodTableWith (*reordered));
    EXPECT_FALSE (first->sharesMethodTableWith (*otherCall)) << "same names and counts, another function";

    const juce::var args[] = { 1, 2 };

    // For each object and name: whether the lookup finds it, and which
    // method the slot (index, argument count) runs for that object (the tag,
    // 0: the slot is free).
    const struct
    {
        const char* object;
        TestApi* api;
        const char* name;
        bool found;
        int index, numArgs;
        int slotTag;
    } cases[] = {
        { "first", first.get(), "sharedF", true, 0, 1, 1 },
        { "first", first.get(), "sharedG", true, 0, 0, 2 },
        { "first", first.get(), "sharedH", true, 0, 2, 3 },
        { "first", first.get(), "sharedK", false, 0, 2, 3 },
        { "first", first.get(), "sharedM", false, 1, 0, 0 },
        { "again", again.get(), "sharedH", true, 0, 2, 3 },
        { "again", again.get(), "sharedM", false, 1, 0, 0 },
        { "longer", longer.get(), "sharedH", true, 0, 2, 3 },
        { "longer", longer.get(), "sharedM", true, 1, 0, 5 },
        { "branched", branched.get(), "sharedK", true, 0, 2, 4 },
        { "branched", branched.get(), "sharedH", false, 0, 2, 4 },
        { "branched", branched.get(), "sharedM", false, 1, 0, 0 },
        { "reordered", reordered.get(), "sharedF", true, 0, 1, 1 },
        { "reordered", reordered.get(), "sharedG", true, 0, 0, 2 },
        { "reordered", reordered.get(), "sharedH", true, 0, 2, 3 },
        { "otherCall", otherCall.get(), "sharedF", true, 0, 1, 6 },
        { "otherCall", otherCall.get(), "sharedH", true, 0, 2, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.object) + " " + c.name);
        int index = -2, numArgs = -2;
        EXPECT_EQ (c.api->getIndexAndNumArgsForFunction (c.name, index, numArgs), c.found);

        // A row with a name that isn't found still carries an index and a count, but they describe
        // the slot called below, not an expected lookup result.
        if (c.found)
        {
            EXPECT_EQ (index, c.index);
            EXPECT_EQ (numArgs, c.numArgs);
        }

        // Runs for names that weren't found too. For "first", slot 1 without arguments must be
        // free although "longer" has sharedM there, which would answer 5.
        const auto called = c.api->callFunction (c.index, args, c.numArgs);

        if (c.slotTag == 0)
            EXPECT_TRUE (called.isVoid()) << "the slot is free for this object";
        else
            EXPECT_EQ ((int) called, c.slotTag);
    }

    // Asked after all the other objects were made and called, so a method of theirs that leaked
    // into this table would appear in the list.
    juce::Array<juce::Identifier> names;
    first->getAllFunctionNames (names);
    EXPECT_EQ (names, (juce::Array<juce::Identifier> { "sharedF", "sharedG", "sharedH" }));
}

TEST (ApiClass, FunctionNamesAreListedSorted)
{
    juce::ReferenceCountedObjectPtr<TestApi> api (new TestApi());
    api->addFunction1 ("b", record1);
    api->addFunction0 ("a", record0);
    api->addFunction0 ("B", record0);

    // The array already holds a name: the listing adds to it and sorts the whole, so "c" ends up
    // last. Capitals sort before small letters, which puts "B" ahead of "a".
    juce::Array<juce::Identifier> names { juce::Identifier ("c") };
    api->getAllFunctionNames (names);

    EXPECT_EQ (names, (juce::Array<juce::Identifier> { "B", "a", "b", "c" }));
}

TEST (ApiClass, DebugFaceShowsTheConstants)
{
    juce::ReferenceCountedObjectPtr<TestApi> api (new TestApi (2));
    api->addConstant ("Answer", 42);
    api->addFunction0 ("get", record0);

    EXPECT_EQ (api->getDisplayName(), "TestApi");
    EXPECT_EQ (api->getObjectClassName(), juce::Identifier ("TestApi"));
    EXPECT_EQ (api->getNumChildren(), 2);

    auto child = api->getChild (0);
    ASSERT_NE (child, nullptr);
    // The child refers to its parent by a placeholder, not by the parent's name.
    EXPECT_EQ (child->getLookupName(), "%PARENT%.Answer");
    EXPECT_EQ (child->getValueText(), "42");
    EXPECT_EQ (api->getChild (2), nullptr);

    juce::Array<juce::Identifier> methods;
    api->addMethodNames (methods);
    EXPECT_EQ (methods, (juce::Array<juce::Identifier> { "get" }));

    EXPECT_EQ (api->getInstanceName(), "TestApi");
    // The instance name falls back on the object's name until a custom one is set.
    api->customName = "myApi";
    EXPECT_EQ (api->getInstanceName(), "myApi");
}

TEST (ApiClass, ConstantFunctionsAreDeclaredByTheClass)
{
    juce::ReferenceCountedObjectPtr<TestApi> api (new TestApi());
    // The name is declared without a method being registered under it: the answer comes from this
    // list alone.
    api->constantFunctions.add ("pure");

    EXPECT_TRUE (api->isConstantFunction ("pure"));
    EXPECT_FALSE (api->isConstantFunction ("other"));
    EXPECT_FALSE (api->isConstantFunction ({}));
}

//==============================================================================
struct ExistingObject : public TestApi
{
    bool objectExists() const override { return true; }
    bool objectDeleted() const override { return deleted; }

    // Flipped by the test while objectExists() goes on answering true, which shows that the
    // deletion alone is enough to make the check fail.
    bool deleted = false;
};

TEST (ScriptingObject, ChecksAnswerWithoutReporting)
{
    juce::ReferenceCountedObjectPtr<TestApi> api (new TestApi());

    // Two undefined values, so that the check must report the first of them, index 1. An answer of
    // -1 means that none was found.
    const juce::var undefinedPair[] = { 1, juce::var::undefined(), juce::var::undefined() };
    const juce::var voidOnly[] = { juce::var() };

    EXPECT_EQ (api->checkArguments (juce::var::NativeFunctionArgs ({}, undefinedPair, 3)), 1);
    EXPECT_EQ (api->checkArguments (juce::var::NativeFunctionArgs ({}, voidOnly, 1)), -1);
    // With a count of 0 the undefined values in the array lie outside the call and don't matter.
    EXPECT_EQ (api->checkArguments (juce::var::NativeFunctionArgs ({}, undefinedPair, 0)), -1);

    EXPECT_FALSE (api->checkArgumentCount ("x", 2, 3));
    EXPECT_TRUE (api->checkArgumentCount ("x", 3, 3));

    // A class that overrides neither existence question never passes.
    EXPECT_FALSE (api->checkValidObject());

    juce::ReferenceCountedObjectPtr<ExistingObject> existing (new ExistingObject());
    EXPECT_TRUE (existing->checkValidObject());
    existing->deleted = true;
    EXPECT_FALSE (existing->checkValidObject());
}

// File-wide because recordText is a plain function with no object of its own to write to.
juce::StringArray recordedTexts;

void recordText (const juce::String& text)
{
    recordedTexts.add (text);
}

// Installs the recording sink for a scope and removes it at the end, also when a failed assertion
// leaves the test early. Scopes must not be nested: the end of the inner one would remove the sink
// for the outer one too.
struct ScopedMisuseSink
{
    ScopedMisuseSink()
    {
        recordedTexts.clear();
        ScriptingObject::setMisuseTextSink (recordText);
    }

    ~ScopedMisuseSink() { ScriptingObject::setMisuseTextSink (nullptr); }
};

TEST (ScriptingObject, MisuseTextsAreComposedAndDropped)
{
    juce::ReferenceCountedObjectPtr<TestApi> api (new TestApi());
    const juce::var args[] = { 1, juce::var::undefined() };

    {
        ScopedMisuseSink sink;

        api->reportIllegalCall ("setValue()", "onInit");
        EXPECT_EQ (api->checkArguments (juce::var::NativeFunctionArgs ({}, args, 2)), 1);
        EXPECT_FALSE (api->checkArgumentCount ("play", 1, 2));
        EXPECT_TRUE (api->checkArgumentCount ("play", 2, 2));
        EXPECT_FALSE (api->checkValidObject());

        // Five calls give four texts, as the argument count that suffices reports nothing. The
        // text counts arguments from 1, so index 1 reads "Argument 2".
        EXPECT_EQ (recordedTexts, (juce::StringArray { "Call of setValue() outside of onInit callback",
                                                       "Argument 2 is undefined",
                                                       "play: too few arguments (1, expected 2)",
                                                       "TestApi: the object does not exist" }));
    }

    // Without a sink the same calls answer the same and compose nothing.
    recordedTexts.clear();
    api->reportIllegalCall ("setValue()", "onInit");
    EXPECT_FALSE (api->checkValidObject());
    EXPECT_TRUE (recordedTexts.isEmpty());
}

struct TestOwner : public ProcessorWithScriptingContent
{
};

TEST (ScriptingObject, TheOwnerIsHeldByWeakReference)
{
    // Held by a unique_ptr so that the test can delete the owner while the script object lives on.
    auto owner = std::make_unique<TestOwner>();
    juce::ReferenceCountedObjectPtr<TestApi> api (new TestApi (0, owner.get()));
    juce::ReferenceCountedObjectPtr<TestApi> orphan (new TestApi());

    EXPECT_EQ (api->getScriptProcessor(), owner.get());
    EXPECT_EQ (api->getOwnerAsProcessor(), nullptr); // the owner is no module
    EXPECT_EQ (orphan->getScriptProcessor(), nullptr);

    owner.reset();
    EXPECT_EQ (api->getScriptProcessor(), nullptr);

    // Weak references to the script object read null once it is gone.
    juce::WeakReference<ConstScriptingObject> weak (api.get());
    EXPECT_EQ (weak.get(), api.get());
    // This was the one counted reference, so the object is deleted here; the weak reference didn't
    // keep it alive.
    api = nullptr;
    EXPECT_EQ (weak.get(), nullptr);
}

} // namespace
} // namespace vantor

// A literal's Identifier asked for while a thread's thread-local objects go
// (an object made before the table, destroyed after it, as statics are at
// the process's end) comes from the text, never from the table that went.
namespace
{
struct AskedAtThreadEnd
{
    // Runs when the thread's own objects are destroyed. It writes through the pointer without a
    // check, so the pointer must be set, and the string must outlive the thread.
    ~AskedAtThreadEnd() { *answer = vantor::literalIdentifier ("askedWhileTheThreadEnds").toString(); }
    juce::String* answer = nullptr;
};
}

TEST (LiteralIdentifier, AnIdentifierAskedForAfterTheThreadsTableWentComesFromItsText)
{
    juce::String answer;

    std::thread thread ([&answer]
    {
        // Must stand before the first identifier is asked for: thread-local objects are destroyed
        // in the reverse order of their making, so this one goes after whatever the calls below
        // create for the thread.
        thread_local AskedAtThreadEnd asked;
        asked.answer = &answer;
        EXPECT_EQ (vantor::literalIdentifier ("madeFirst").toString(), "madeFirst");
        EXPECT_EQ (vantor::literalIdentifier ("madeFirst").toString(), "madeFirst");
    });

    // The thread's local objects are destroyed before the join returns, so the answer is complete
    // when it is read, and the string on this stack outlives the write.
    thread.join();
    EXPECT_EQ (answer, "askedWhileTheThreadEnds");
}
