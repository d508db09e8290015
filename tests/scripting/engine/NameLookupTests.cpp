// How a name in a function's body finds its value: the function's own
// parameters and variables first, then the levels of its callers outwards
// (a callee reads and writes its caller's parameters by name), then the
// root; what the body's nodes were bound to when the script was read must
// give the same in every shape of call.

#include "scripting/engine/CallDepth.h"
#include "scripting/engine/VantorJavascriptEngine.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vantor;

namespace
{

struct Engine
{
    Engine() : engine (nullptr, nullptr)
    {
        engine.registerCallbackName ("onNoteOn", 0, 5.0);
        engine.registerCallbackName ("onControl", 2, 5.0);
    }

    juce::Result compile (const juce::String& code) { return engine.executeCode (code, true); }

    VantorJavascriptEngine engine;
};

struct LookupCase
{
    const char* code;
    const char* call;
    const char* expected;
};

juce::String resultOf (const LookupCase& c)
{
    Engine e;
    const auto compiled = e.compile (juce::String (c.code) + "\nvar result = " + c.call + ";");

    if (! compiled.wasOk())
        return "error: " + compiled.getErrorMessage();

    return e.engine.evaluate ("result").toString();
}

// Runs the callback count times: the number of runs that failed or gave
// another value than expected.
int wrongRuns (Engine& e, int callback, int expected, int count)
{
    int wrong = 0;

    for (int i = 0; i < count; ++i)
    {
        auto result = juce::Result::ok();
        const auto v = e.engine.executeCallback (callback, &result);

        if (! result.wasOk() || (int) v != expected)
            ++wrong;
    }

    return wrong;
}

} // namespace

TEST (NameLookup, AFunctionsNamesFindTheirValuesAsTheLevelsOfItsCallsHoldThem)
{
    const LookupCase cases[] = {
        // A callee reads its caller's parameter by name, and its own
        // parameter of that name hides the caller's.
        { "function g() { return a; }\nfunction f(a) { return g(); }", "f(5)", "5" },
        { "function g(a) { return a; }\nfunction f(a) { return g(a + 1) + \",\" + a; }", "f(5)", "6,5" },
        { "function h() { return a + b; }\nfunction g(b) { return h(); }\nfunction f(a) { return g(a * 2); }", "f(3)", "9" },
        // A callee writes its caller's parameter.
        { "function g() { a = 9; }\nfunction f(a) { g(); return a; }", "f(1)", "9" },
        // A parameter named like a root variable: the parameter, and the root's stays.
        { "var a = 1;\nfunction f(a) { a = a + 10; return a; }", "f(2) + \",\" + a", "12,1" },
        { "var a = 1;\nfunction f(a) { return a; }\nfunction g() { return a; }", "f(2) + \",\" + g()", "2,1" },
        // Missing arguments are undefined; the root's value does not show through.
        { "var b = 4;\nfunction f(a, b) { return typeof b; }", "f(1)", "undefined" },
        // A variable of the body joins the level's names; a var of a parameter's name is that parameter.
        { "function f(a) { var c = a * 2; return c + a; }", "f(3)", "9" },
        { "function f(a) { var a = 7; return a; }", "f(3)", "7" },
        { "function g() { return c; }\nfunction f(a) { var c = a + 1; return g(); }", "f(3)", "4" },
        // "this" is the caller's level: a parameter is a property of it.
        { "function g() { return this.a; }\nfunction f(a) { return g(); }", "f(8)", "8" },
        { "function g() { this.a = 2; }\nfunction f(a) { g(); return a; }", "f(8)", "2" },
        // A function literal in the body reads the caller's (the enclosing
        // call's) parameter when called within it; called later, the name is
        // looked up from where it is called.
        { "function f(a) { var g = function() { return a; }; return g(); }", "f(6)", "6" },
        { "function f(a) { return function() { return a; }; }\nvar a = 10;\nvar h = f(3);", "h()", "10" },
        { "function f(a) { return function(x) { return x + a; }; }\nfunction k(a) { return f(1)(100); }", "k(20)", "120" },
        // A captured name holds its value from when the literal was evaluated.
        { "function f(a) { return function [a] () { return a; }; }\nvar a = 10;\nvar h = f(3);", "h()", "3" },
        { "function f(a) { return function [a] (a) { return a; }; }\nvar h = f(3);", "h(4)", "3" },
        // Recursion: each call its own parameters, also read after the inner call.
        { "function r(n, acc) { if (n == 0) return acc; var v = r(n - 1, acc + n); return v + \"/\" + n; }", "r(3, 0)", "6/1/2/3" },
        // A callee that adds a name to each level of a recursion, run twice;
        // a recursion whose function is stored over while its levels run
        // (they hold the old one, the next calls take the new one).
        { "function mark() { this.seen = 1; }\nfunction r(n) { if (n == 0) return 0; mark(); return r(n - 1) + n + seen; }", "r(3) + r(3)", "18" },
        { "function r(n) { if (n == 3) r = function(x) { return 100; }; return n == 0 ? 0 : r(n - 1) + n; }", "r(5) + \",\" + r(5)", "112,100" },
        // A function passed as a callback sees its caller's level too.
        { "function f(a) { return [1, 2].map(function(x) { return x * a; })[1]; }", "f(5)", "10" },
        { "function f(a) { return [1, 2, 3].map(function(a) { return a * 2; })[2] + a; }", "f(5)", "11" },
        // eval runs only where the calling level is the root: in a body it
        // gives undefined and reads none of the call's names.
        { "var a = 1;\nfunction f(a) { return eval(\"a\"); }", "f(5)", "undefined" },
        { "var a = 1;\nfunction f(a) { return a; }", "eval(\"f(4) + a\")", "5" },
        // A parameter named like the function itself.
        { "function f(f) { return f * 2; }", "f(4)", "8" },
        // Duplicate parameter names: the last argument.
        { "function f(a, a) { return a; }", "f(1, 2)", "2" },
        // A parameter whose name an inline function, a constant or a register also has.
        { "const var k = 3;\nfunction f(k) { return k; }", "f(9)", "3" },
        { "reg q = 2;\nfunction f(q) { return q; }", "f(9)", "2" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (resultOf (c), c.expected) << c.code << "\n  " << c.call;
}

// Two threads in recursions of the same functions at once (their calls
// take the functions' spare scope objects): each level of each thread reads
// its own parameters and, through a callee, its caller's.
TEST (NameLookupThreads, RecursionsOnTwoThreadsReadTheirOwnLevels)
{
    Engine e;
    ASSERT_TRUE (e.compile ("function peek() { return n; }\n"
                            "function walk(n, step) { if (n <= 0) return 0; var inner = walk(n - step, step); return inner + peek() * step; }\n"
                            "function onNoteOn() { return walk(30, 1); }\n"
                            "function onControl(number, value) { return walk(60, 2); }")
                    .wasOk());

    // 30 + 29 + ... + 1, and 2 * (60 + 58 + ... + 2).
    int otherWrong = -1;
    std::thread other ([&] { otherWrong = wrongRuns (e, 1, 2 * 930, 500); });
    const auto wrong = wrongRuns (e, 0, 465, 500);
    other.join();

    EXPECT_EQ (wrong, 0);
    EXPECT_EQ (otherWrong, 0);
}

// Two threads calling a function inside its own arguments at once: each
// call writes its arguments into a frame on its own thread's stack (the
// body reads only its parameters; the threads' first calls tell that at
// once), so no thread reads the other's values or its own outer call's.
TEST (NameLookupThreads, CallsInsideTheArgumentsOfTheSameFunctionKeepTheirValues)
{
    Engine e;
    ASSERT_TRUE (e.compile ("function pair(a, b) { return a * 10 + b; }\n"
                            "function onNoteOn() { return pair(pair(1, 2), pair(3, pair(4, 5))) % 100000; }\n"
                            "function onControl(number, value) { return pair(pair(6, 1), pair(7, 2)) + pair(9, 0); }")
                    .wasOk());

    // pair(12, pair(3, 45)) = 195; pair(61, 72) + 90 = 772.
    int otherWrong = -1;
    std::thread other ([&] { otherWrong = wrongRuns (e, 1, 772, 2000); });
    const auto wrong = wrongRuns (e, 0, 195, 2000);
    other.join();

    EXPECT_EQ (wrong, 0);
    EXPECT_EQ (otherWrong, 0);
}

// A recursion that never ends stops at the deepest nesting with the located
// error of the call that went too deep; the levels it left free their scope
// objects, so that the next run recurses as deep as before and reads its
// own parameters.
TEST (NameLookup, AnEndlessRecursionEndsInTheLocatedErrorAndTheNextRunRecursesAgain)
{
    Engine e;
    ASSERT_TRUE (e.compile ("var deep = 0;\n"
                            "function down(n) { return down(n + 1); }\n"
                            "function count(n) { if (n == 0) return 0; return 1 + count(n - 1); }\n"
                            "function onNoteOn() { down(0); }\n"
                            "function onControl(number, value) { return count(150) + \",\" + count(150); }")
                    .wasOk());

    for (int run = 0; run < 3; ++run)
    {
        auto result = juce::Result::ok();
        e.engine.executeCallback (0, &result);
        EXPECT_TRUE (result.getErrorMessage().startsWith ("onNoteOn() - Line 2, column ")) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains ("Maximum call depth exceeded")) << result.getErrorMessage();

        result = juce::Result::ok();
        EXPECT_EQ (e.engine.executeCallback (1, &result).toString(), "150,150") << result.getErrorMessage();
    }
}

// A level's scope object that a callee kept (its "this") stays that level's:
// the later calls of the recursion, and of the next runs, take other objects
// and never write into the kept ones; levels kept by nobody are taken again.
TEST (NameLookup, ALevelKeptByACalleeKeepsItsValuesThroughLaterRecursions)
{
    Engine e;
    ASSERT_TRUE (e.compile ("var kept = [];\n"
                            "var keepAt = 0;\n"
                            "function keep() { if (this.n == keepAt) kept.push(this); }\n"
                            "function r(n) { if (n == 0) return 0; keep(); return r(n - 1) + n; }\n"
                            "function onNoteOn() { r(5); keepAt = keepAt == 0 ? 3 : keepAt - 1; return r(5); }\n"
                            "function levels() { var s = \"\"; for (var i = 0; i < kept.length; i++) s += kept[i].n; return s; }")
                    .wasOk());

    for (int run = 0; run < 5; ++run)
    {
        auto result = juce::Result::ok();
        EXPECT_EQ ((int) e.engine.executeCallback (0, &result), 15) << result.getErrorMessage();
    }

    // Each run keeps the level named before and after its middle: none and
    // 3, then 3 and 2, 2 and 1, 1 and none, none and 3.
    EXPECT_EQ (e.engine.evaluate ("levels()").toString(), "3322113");
}

// A call evaluates its arguments straight into the callee's scope object and
// a call inside arithmetic reads the returned value as a number: every shape
// of argument and of returned value gives what a list of argument values
// and a returned value would.
TEST (NameLookup, ArgumentsAndReturnedValuesGiveTheSameInEveryShapeOfCall)
{
    const LookupCase cases[] = {
        // Calls of the function inside its own arguments, nested.
        { "function f(a, b) { return a * 10 + b; }", "f(f(1, 2), f(3, f(4, 5)))", "195" },
        // Arguments past the parameters run, in order, and are dropped;
        // missing ones are undefined also after a call that gave them.
        { "var n = 0;\nfunction bump() { n = n + 1; return n; }\nfunction f(a) { return a; }", "f(bump(), bump(), bump()) + \",\" + n", "1,3" },
        { "function f(a, b) { return typeof b; }", "f(1, 2) + \",\" + f(1) + \",\" + f(1, \"x\")", "number,undefined,string" },
        // An argument that reads the caller's name the callee's parameter also has.
        { "function f(a, b) { return a - b; }\nfunction k(a) { return f(a + 1, a * 4); }", "k(2)", "-5" },
        // An argument that stores over the callee's name: the call runs the old function.
        { "function f(a) { f = function(x) { return 0; }; return a + 1; }", "f((f = function(y) { return y * 100; })(2)) + \",\" + f(5)", "201,0" },
        // Returned values read inside arithmetic: text, truth value, array,
        // a body of several statements, a recursion, no return.
        { "function g(a) { return a + \"x\"; }", "1 + g(2)", "12x" },
        { "function t(a) { return a > 2; }", "(t(3) + 1) + \",\" + (t(1) * 5)", "2,0" },
        { "function g() { return [4, 5]; }", "g().length + g()[1]", "7" },
        { "function h(a) { var t = a * 3; return t; }", "h(5) % 4", "3" },
        { "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }", "fib(15) % 1000", "610" },
        { "function v(a) { a = a + 1; }", "typeof (v(1) + 1)", "number" },
        // The same of inline functions.
        { "inline function f(a, b) { return a * 10 + b; }", "f(f(1, 2), f(3, f(4, 5))) % 1000", "195" },
        { "inline function g(a) { return a + \"x\"; }", "1 + g(2)", "12x" },
        { "inline function h(a) { local t = a * 3; return t; }", "h(5) % 4 + h(1)", "6" },
        { "inline function e(a) { local t = a; }", "typeof (e(1) + 1)", "number" },
        // A callee that returns its caller's level, kept by the caller (its
        // object then goes on its own): later calls read their own values.
        // (The level lets go of itself before the end: a level that holds
        // itself is a cycle, which nothing frees.)
        { "function g() { return this; }\nfunction f(a) { var s = g(); var r = s.a * 1; s = 0; return r; }", "f(7) + \",\" + f(8) + \",\" + (f(9) + 1)", "7,8,10" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (resultOf (c), c.expected) << c.code << "\n  " << c.call;
}

// An argument that throws (a recursion that goes too deep) after the ones
// before it were written into the callee's scope object: the located error,
// and the next calls (as a value and inside arithmetic) start from a clean
// object.
TEST (NameLookup, AnArgumentThatThrowsLeavesTheCalleesNextCallClean)
{
    Engine e;
    const auto compiled = e.compile ("function down(n) { return down(n + 1); }\n"
                                     "var t = down;\n"
                                     "function f(a, b) { return typeof a + typeof b; }\n"
                                     "function onNoteOn() { return f([1, 2], t(0)); }\n"
                                     "function onControl(number, value) { return f() + (1 + f(number, down(value))); }");
    ASSERT_TRUE (compiled.wasOk()) << compiled.getErrorMessage();

    for (int run = 0; run < 3; ++run)
    {
        auto result = juce::Result::ok();
        e.engine.executeCallback (0, &result);
        EXPECT_TRUE (result.getErrorMessage().startsWith ("onNoteOn() - Line 1, column ")) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains ("Maximum call depth exceeded")) << result.getErrorMessage();

        result = juce::Result::ok();
        e.engine.setCallbackParameter (1, 0, 4);
        e.engine.setCallbackParameter (1, 1, 5);
        e.engine.executeCallback (1, &result);
        EXPECT_TRUE (result.getErrorMessage().contains ("Maximum call depth exceeded")) << result.getErrorMessage();

        EXPECT_EQ (e.engine.evaluate ("f()").toString(), "undefinedundefined");
        EXPECT_EQ (e.engine.evaluate ("1 + f(2)").toString(), "1numberundefined");
    }
}

// A recursion through the arguments of another call (the outer calls wait
// with their callee's scope object taken) goes as deep as a recursion
// through plain calls before the located error: the frames a call keeps
// while its arguments run stay small.
TEST (NameLookup, ARecursionThroughArgumentsGoesAsDeepAsOneThroughCalls)
{
    const char* recursions[] = {
        "function down(n) { d = n; return down(n + 1); }",
        "function down(n) { d = n; return 1 + down(n + 1); }",
        "function id(x) { return x; }\nfunction down(n) { d = n; return id(down(n + 1)); }",
        "function id(x, y) { return x; }\nfunction down(n) { d = n; return id(down(n + 1), 2); }",
        "inline function down(n) { d = n; return 1 + down(n + 1); }",
    };

    for (const auto* recursion : recursions)
    {
        Engine e;
        ASSERT_TRUE (e.compile (juce::String ("var d = 0;\n") + recursion + "\nfunction onNoteOn() { down(0); }").wasOk()) << recursion;

        auto result = juce::Result::ok();
        e.engine.executeCallback (0, &result);
        EXPECT_TRUE (result.getErrorMessage().contains ("Maximum call depth exceeded")) << recursion << "\n  " << result.getErrorMessage();
        EXPECT_EQ ((int) e.engine.evaluate ("d"), ScopedCallDepth::maxDepth - 1) << recursion;
    }
}

// A body that stores, declares and calls nothing and reads "this" and its
// parameters only through its parameter nodes runs without a scope object,
// its arguments in a frame: what it reads is what a scope object would
// give, the names it does not hold included (the caller's levels, the
// root), with arguments of every kind, missing and surplus ones, and in
// every way it is called (by name, as a method, as a callback).
TEST (NameLookup, ACallWithoutAScopeObjectReadsWhatOneWouldHold)
{
    const LookupCase cases[] = {
        // Missing arguments are undefined, also where the root or the
        // caller holds the name; surplus ones run and are dropped.
        { "var b = 4;\nfunction f(a, b) { return b; }", "typeof f(1)", "undefined" },
        { "function f(a, b) { return b; }\nfunction k(b) { return typeof f(1) + f(1, 2); }", "k(7)", "undefined2" },
        { "var n = 0;\nfunction f(a, b) { return a * 10 + b; }", "f(1, 2, n = 5) + \",\" + n", "12,5" },
        // Names it does not hold: the root's, the caller's level's (a
        // parameter of the caller named like none of its own).
        { "var g = 5;\nfunction f(a) { return a + g; }", "f(1)", "6" },
        { "function g(x) { return x + a; }\nfunction f(a) { return g(1); }", "f(5)", "6" },
        { "function g(a) { return a * 2; }\nfunction f(a) { return g(a + 1) + \",\" + a; }", "f(5)", "12,5" },
        // Values of every kind in and out, a body of several statements,
        // none returned.
        { "function f(a, b) { return a + b; }", "f(\"x\", \"y\") + f(1, 2) + f(0.5, 0.25)", "xy30.75" },
        { "function first(a) { return a; }", "first([4, 5])[1] + first({ k: 3 }).k", "8" },
        { "function pick(c, a, b) { if (c) return a; return b; }", "pick(true, 1, 2) * 10 + pick(false, 1, 2)", "12" },
        { "function f(a) { a; }", "typeof f(1)", "void" },
        // Read inside arithmetic, nested in its own arguments.
        { "function f(a, b) { return a * 10 + b; }", "f(f(1, 2), f(3, f(4, 5))) % 1000 + 1", "196" },
        // As a method (the object is no parameter), as a callback.
        { "var o = { m: function(a) { return a + 1; } };", "o.m(4)", "5" },
        { "function twice(x) { return x * 2; }", "[1, 2, 3].map(twice)[2]", "6" },
        // "this" read by name, and a body that calls: with a scope object.
        { "function g() { return this.a; }\nfunction f(a) { return g(); }", "f(8)", "8" },
        { "function g(a) { return this; }\nfunction f(a) { var s = g(1); var r = s.a; s = 0; return r; }", "f(3)", "3" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (resultOf (c), c.expected) << c.code << "\n  " << c.call;
}

// The same call site across runs whose callee was stored over in between:
// each run calls what the name holds then, with and without a frame, and
// an argument that throws leaves the next call clean.
TEST (NameLookup, ACallSiteCallsWhatItsNameHoldsInEachRun)
{
    Engine e;
    ASSERT_TRUE (e.compile ("function down(n) { return down(n + 1); }\n"
                            "function f(a, b) { return a * 10 + b; }\n"
                            "function onNoteOn() { return f(1, 2) + 0; }\n"
                            "function onControl(number, value) { return f(number, down(value)); }")
                    .wasOk());

    const char* const stores[] = {
        "f = function(a, b) { var t = a + b; return t; };", // with a scope object
        "f = function(a, b) { return a - b; };",            // on a frame
        "f = function(a, b) { return this ? a + 100 : b; };", // reads "this": with one
        "f = function(a, b) { return a * 10 + b; };",
    };
    const int expected[] = { 3, -1, 101, 12 };

    EXPECT_EQ (wrongRuns (e, 0, 12, 3), 0);

    for (size_t i = 0; i < std::size (stores); ++i)
    {
        e.engine.evaluate (stores[i]);
        EXPECT_EQ (wrongRuns (e, 0, expected[i], 3), 0) << stores[i];

        auto result = juce::Result::ok();
        e.engine.setCallbackParameter (1, 0, 4);
        e.engine.setCallbackParameter (1, 1, 5);
        e.engine.executeCallback (1, &result);
        EXPECT_TRUE (result.getErrorMessage().startsWith ("onControl() - Line 1, column ")) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains ("Maximum call depth exceeded")) << result.getErrorMessage();
        EXPECT_EQ (wrongRuns (e, 0, expected[i], 1), 0) << stores[i];
    }
}

// An arrow function written inside a function is read while that function's
// parameters are the ones being bound: its body's names of them belong to
// the outer function, and must find what the levels hold when it runs (its
// own parameter of the same name first, else the outer call's), whether or
// not its own call makes a scope object.
TEST (NameLookup, AnArrowFunctionInsideAFunctionReadsItsOwnParametersAndTheOuterOnes)
{
    const LookupCase cases[] = {
        // The outer parameter, by a body that reads nothing else.
        { "function f(a) { var h = (x) => a; return h(7); }", "f(1)", "1" },
        { "function f(a) { var h = (x) => a * 10; return h(7) + a; }", "f(2)", "22" },
        // Its own parameter named like an outer one at another place.
        { "function f(a, b) { var h = (b) => b; return h(7); }", "f(1, 2)", "7" },
        { "function f(a, b) { var h = (b, a) => a * 10 + b; return h(7, 8); }", "f(1, 2)", "87" },
        // Past the frame's places: the outer function's ninth parameter.
        { "function f(a, b, c, d, e, g, k, m, n) { var h = (n) => n; return h(5); }", "f(1, 2, 3, 4, 5, 6, 7, 8, 9)", "5" },
        { "function f(a, b, c, d, e, g, k, m, n) { var h = (x) => n; return h(5); }", "f(1, 2, 3, 4, 5, 6, 7, 8, 9)", "9" },
        // The same place and name: its own.
        { "function f(a) { var h = (a) => a + 1; return h(7) + a; }", "f(1)", "9" },
        // A function literal's body, read as a function of its own, finds
        // the outer parameter through the levels.
        { "function f(a) { var h = function(x) { return a; }; return h(7); }", "f(1)", "1" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (resultOf (c), c.expected) << c.code << "\n  " << c.call;
}
