// The Console script object as the interpreter binds it (name and argument
// count): its thirteen methods, the failure texts of the assertions (through
// the misuse sink), the type names, the two checks of assertLegalNumber,
// "stop" off the script threads and "clear"; and scripts that call it, which
// the parser's rule for Console expressions lets run on.

#include "frontend/controller/CodeHandler.h"
#include "tests/scripting/api/GlobalObjectsTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "tests/scripting/processors/ScriptProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vantor::test
{
namespace
{

using ScriptingApi::Console;

// A call bound by name and argument count, as the interpreter makes it.
juce::var call (ApiClass& object, const char* name, const std::vector<juce::var>& args)
{
    // Both are filled in by the lookup; the count is compared only once the lookup has succeeded.
    int index = -1, numArgs = -1;

    // The count must match the vector's size, because callFunction gets a bare pointer and would
    // read past the end if the method took more arguments than were given.
    if (! object.getIndexAndNumArgsForFunction (name, index, numArgs) || numArgs != (int) args.size())
    {
        ADD_FAILURE() << name << " with " << args.size() << " arguments is not registered";
        // A void value, which is not undefined, so a caller that expects undefined fails as well.
        return {};
    }

    return object.callFunction (index, args.data(), numArgs);
}

TEST (ConsoleObject, RegistersThirteenMethodsInOrderThatAllAnswerUndefined)
{
    const char* const expected[] = { "print 1", "startBenchmark 0", "stopBenchmark 0", "stop 1", "clear 0", "blink 0",
                                     "assertTrue 1", "assertEqual 2", "assertIsDefined 1", "assertIsObjectOrArray 1",
                                     "assertLegalNumber 1", "breakInDebugger 0", "assertNoString 1" };

    // Made without a processor, so the calls below also show that each method gets by without one.
    Console console (nullptr);
    EXPECT_EQ (console.getObjectName().toString(), "Console");
    EXPECT_EQ (console.getNumConstants(), 0);

    const auto& list = Console::getMethodList();
    ASSERT_EQ (list.size(), 13);

    // One counter per argument count, from 0 up to and including maxArguments. A method's index
    // counts only the methods with the same number of arguments: print/1 gets 0, startBenchmark/0
    // gets 0, stopBenchmark/0 gets 1, stop/1 gets 1, and assertEqual/2 starts at 0 again.
    int nextSlot[ApiClass::maxArguments + 1] = {};

    for (int i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ (juce::String (list[i].name) + " " + juce::String (list[i].numArgs), expected[i]);

        int index = -1, numArgs = -1;
        ASSERT_TRUE (console.getIndexAndNumArgsForFunction (list[i].name, index, numArgs)) << list[i].name;
        EXPECT_EQ (numArgs, list[i].numArgs) << list[i].name;
        EXPECT_EQ (index, nextSlot[numArgs]++) << list[i].name << ": registered out of order";

        // Two values are enough for the longest argument list registered, and each call reads the
        // first numArgs of them. A method with three arguments would need a third here. The text
        // "x" makes some assertions fail, and those must answer undefined too.
        const juce::var args[] = { juce::var ("x"), juce::var (2) };
        EXPECT_TRUE (console.callFunction (index, args, numArgs).isUndefined()) << list[i].name;
    }

    // Counts what is registered rather than what the list says, so a method missing from the list
    // would show.
    juce::Array<juce::Identifier> names;
    console.getAllFunctionNames (names);
    EXPECT_EQ (names.size(), 13);
}

TEST (ConsoleObject, FailingAssertionsFormTheirTextsAndThrowNothing)
{
    Console console (nullptr);
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* method;
        std::vector<juce::var> args;
        // The failure texts in the order they are reported; empty where the assertion holds.
        juce::StringArray texts;
    };

    // The legal numbers are judged as floats, though the text shows the double. 1e300 overflows to
    // infinity; 1e-40 lies below the smallest normal float, about 1.18e-38, and is refused as a
    // denormal; 1e-50 becomes a plain 0 and passes. A text such as "12" fails for its type alone,
    // even though it reads as a legal number.
    const Case cases[] = {
        { "assertTrue", { false }, { "Assertion failure: condition is false" } },
        { "assertTrue", { 1 }, {} },
        { "assertEqual", { 1, 2 }, { "Assertion failure: values are unequal" } },
        { "assertEqual", { 2, 2 }, {} },
        { "assertNoString", { "x" }, { "Assertion failure: x" } },
        { "assertNoString", { 5 }, {} },
        { "assertIsDefined", { juce::var::undefined() }, { "Assertion failure: value is undefined" } },
        { "assertIsDefined", { juce::var() }, { "Assertion failure: value is undefined" } },
        { "assertIsDefined", { 0 }, {} },
        { "assertIsObjectOrArray", { 5 }, { "Assertion failure: value is not object or array. Type: number" } },
        { "assertIsObjectOrArray", { juce::Array<juce::var> { 1 } }, {} },
        { "assertLegalNumber", { inf }, { "Assertion failure: value is not a legal number. Value: " + juce::var (inf).toString() } },
        { "assertLegalNumber", { std::nan ("") }, { "Assertion failure: value is not a legal number. Value: " + juce::String ("nan") } },
        { "assertLegalNumber", { 1e-40 }, { "Assertion failure: value is not a legal number. Value: " + juce::var (1e-40).toString() } },
        { "assertLegalNumber", { "12" }, { "Assertion failure: value is not a number. Type: string Value: 12" } },
        { "assertLegalNumber", { 1e300 }, { "Assertion failure: value is not a legal number. Value: " + juce::var (1e300).toString() } },
        // Only the first check: a text reads as 0, which is legal.
        { "assertLegalNumber", { "abc" }, { "Assertion failure: value is not a number. Type: string Value: abc" } },
        { "assertLegalNumber", { 0 }, {} },
        { "assertLegalNumber", { 1.5 }, {} },
        // Below the smallest float: 0.
        { "assertLegalNumber", { 1e-50 }, {} },
        { "assertLegalNumber", { (double) std::numeric_limits<float>::max() }, {} },
        { "assertLegalNumber", { true }, {} },
    };

    for (const auto& c : cases)
    {
        // Made anew for each row, as the comparison below expects the texts of this row alone.
        const ScopedMisuseTexts texts;
        // Starts as void, so if the call throws and assigns nothing, the check for undefined fails
        // too.
        juce::var result;

        EXPECT_NO_THROW (result = call (console, c.method, c.args)) << c.method;
        EXPECT_TRUE (result.isUndefined()) << c.method;
        EXPECT_EQ (ScopedMisuseTexts::texts(), c.texts) << c.method << " " << c.args[0].toString();
    }

    // Without a sink nothing is formed at all.
    EXPECT_TRUE (callApiMethod (console, "assertTrue", { false }).isUndefined());
}

TEST (ConsoleObject, TypeNamesOfScriptValues)
{
    GlobalObjectsFixture f;
    ASSERT_TRUE (f.run ("var scriptFunction = function(a) { return a; };").wasOk());
    // Taken from a script that has run, so that the value is a function object of the interpreter
    // itself; the native method below is the other kind of function a var can hold.
    const auto scriptFunction = f.module.getEngine()->getRootObject()->getProperty ("scriptFunction");
    const juce::var nativeMethod (juce::var::NativeFunction ([] (const juce::var::NativeFunctionArgs&) { return juce::var(); }));

    struct Case
    {
        juce::var value;
        const char* name;
    };

    // Bools and 64-bit integers count as numbers, and an array is an object. Void and undefined
    // have different names here, although assertIsDefined reports both as undefined. The var keeps
    // a reference to the new DynamicObject and frees it with the table.
    const Case cases[] = {
        { 1, "number" }, { 1.5, "number" }, { true, "number" }, { (juce::int64) 1 << 40, "number" },
        { "a", "string" }, { juce::Array<juce::var> { 1 }, "object" }, { new juce::DynamicObject(), "object" },
        { scriptFunction, "function" }, { nativeMethod, "function" }, { juce::var(), "void" },
        { juce::var::undefined(), "undefined" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Console::getTypeName (c.value), c.name) << c.value.toString();

    // The failure text names the type.
    Console console (&f.module);
    const ScopedMisuseTexts texts;
    call (console, "assertIsObjectOrArray", { juce::var() });
    EXPECT_EQ (ScopedMisuseTexts::texts(), juce::StringArray ("Assertion failure: value is not object or array. Type: void"));
}

TEST (ConsoleObject, StopOnTheMessageThreadAndClearReturnAtOnce)
{
    GlobalObjectsFixture f;
    Console console (&f.module);

    {
        const ScopedMisuseTexts texts;
        // Taken before both calls, so the limit covers them together. The counter is an unsigned
        // 32-bit value, and the subtraction stays right when it wraps: from 4294967290 to 10 is
        // 16.
        const auto start = juce::Time::getMillisecondCounter();
        callApiMethod (console, "stop", { false });
        EXPECT_TRUE (ScopedMisuseTexts::texts().isEmpty());

        callApiMethod (console, "stop", { true });
        EXPECT_EQ (ScopedMisuseTexts::texts(), juce::StringArray ("Breakpoint in UI Thread"));

        // Generous: the calls never sleep.
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 5000u);
    }

    // The controller's handler, not a second script object: "clear" only leaves a request there,
    // and taking the request lowers it. The check before the call shows that the request is not
    // left over from the setup.
    auto& console2 = f.mc.getConsoleHandler();
    EXPECT_FALSE (console2.takeClearRequest());
    callApiMethod (console, "clear");
    EXPECT_TRUE (console2.takeClearRequest());
    EXPECT_FALSE (console2.takeClearRequest()) << "raised once";

    callApiMethod (console, "startBenchmark");
    EXPECT_GT (console.getBenchmarkStart(), 0.0);
}

TEST (ConsoleObject, ScriptsThatCallItRunTheirNextStatements)
{
    ScriptProcessorFixture f;
    f.setCallback (JavascriptMidiProcessor::onInit, "var after = 0;\nvar x = 3;\n");
    // The failing assertion and the breakpoint stand before the increment, so "after" can reach 1
    // only if neither ends the callback. A value of 0 would mean it was cut short, 2 that it ran
    // twice.
    f.setCallback (JavascriptMidiProcessor::onNoteOn, "Console.print(x);\nConsole.assertTrue(false);\nConsole.stop(true);\nafter = after + 1;");
    const auto r = f.compile();
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    f.render ({ noteOnAt (60, 1, 16) });
    EXPECT_EQ (f.global ("after"), 1);
}

} // namespace
} // namespace vantor::test
