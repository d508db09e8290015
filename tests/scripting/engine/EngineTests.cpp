#include "scripting/engine/CallDepth.h"
#include "scripting/engine/FunctionObject.h"
#include "scripting/engine/InlineFunction.h"
#include "scripting/engine/nodes/ScriptValues.h"
#include "scripting/engine/parser/Parser.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/engine/VantorSpecialData.h"
#include "ui/data/VariantBuffer.h"
#include "scripting/objects/data/MidiList.h"
#include "scripting/objects/data/ScriptUnorderedStack.h"
#include "frontend/threads/KillStateHandler.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/counting/HeapCounting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

using namespace vantor;
using RootObject = VantorJavascriptEngine::RootObject;

namespace
{

// The test API object "T": f(x) doubles x, fail() throws, stop(i) throws a breakpoint with
// that index.
class TestApi : public ConstScriptingObject
{
public:
    TestApi() : ConstScriptingObject (nullptr, 0)
    {
        addFunction1 ("f", [] (juce::var& result, ApiClass*, juce::var x) { result = (double) x * 2.0; });
        addFunction0 ("fail", [] (juce::var&, ApiClass*) { throw juce::String ("bad input"); });
        addFunction5 ("sum5", [] (juce::var& result, ApiClass*, juce::var a, juce::var b, juce::var c, juce::var d, juce::var x)
                      { result = (double) a + (double) b + (double) c + (double) d + (double) x; });
        addFunction1 ("stop", [] (juce::var&, ApiClass*, juce::var index)
                      {
                          VantorJavascriptEngine::Breakpoint bp;
                          bp.index = (int) index;
                          bp.lineNumber = 2;
                          bp.colNumber = 7;
                          bp.localScope = new juce::DynamicObject();
                          bp.localScope->setProperty ("seen", 42);
                          throw bp;
                      });
    }

    juce::Identifier getObjectName() const override { return "T"; }
};

struct Engine
{
    explicit Engine (MainController* mc = nullptr) : engine (nullptr, mc)
    {
        engine.registerApiObject (new TestApi());
        engine.registerCallbackName ("onNoteOn", 0, 5.0);
        engine.registerCallbackName ("onControl", 2, 5.0);
        engine.registerCallbackName ("onTimer", 0, 5.0);
    }

    juce::Result compile (const juce::String& code) { return engine.executeCode (code, true); }

    juce::Result run (int index, juce::var* returned = nullptr)
    {
        auto result = juce::Result::fail ("untouched");
        auto v = engine.executeCallback (index, &result);

        if (returned != nullptr)
            *returned = v;

        return result;
    }

    VantorJavascriptEngine engine;
};

// A script, a call written in it and the text of what the call gives.
struct CallCase
{
    const char* code;
    const char* call;
    const char* expected;
};

} // namespace

TEST (Engine, TopLevelCodeKeepsItsVariablesForEvaluate)
{
    Engine e;
    ASSERT_TRUE (e.compile ("var x = 1 + 2;").wasOk());
    EXPECT_EQ ((int) e.engine.evaluate ("x * 2"), 6);
    EXPECT_EQ ((double) e.engine.evaluate ("T.f(4)"), 8.0);
}

TEST (Engine, CallbacksRunByIndexAndForgetTheirValues)
{
    Engine e;
    ASSERT_TRUE (e.compile ("var calls = 0;\n"
                            "function onNoteOn() {}\n"
                            "function onControl(c, v) { local sum = c + v; calls++; return sum; }")
                    .wasOk());

    // The callback binds the registered one and makes no root variable.
    EXPECT_FALSE (e.engine.getRootObject()->hasProperty ("onControl"));

    juce::var returned;
    EXPECT_EQ (e.run (0, &returned).getErrorMessage(), "untouched");
    EXPECT_TRUE (returned.isVoid());
    EXPECT_TRUE (e.run (2, &returned).getErrorMessage() == "untouched") << "an undefined callback runs nothing";

    e.engine.setCallbackParameter (1, 0, 3);
    e.engine.setCallbackParameter (1, 1, 4);
    EXPECT_TRUE (e.run (1, &returned).wasOk());
    EXPECT_EQ ((int) returned, 7);
    EXPECT_EQ ((int) e.engine.evaluate ("calls"), 1);

    auto* callback = e.engine.getRootObject()->getSpecialData().callbacks[1].get();
    EXPECT_TRUE (callback->parameterValues[0].isVoid());
    EXPECT_TRUE (callback->parameterValues[1].isVoid());
    EXPECT_TRUE (callback->localProperties["sum"].isVoid());
}

TEST (Engine, ErrorsCarryTheirPlace)
{
    {
        Engine e;
        EXPECT_EQ (e.compile ("var a = 1;\nvar b = 2;\nvar c = T.f();").getErrorMessage(),
                   "Line 3, column 13: Call to T.f(): argument number mismatch : 0 (Expected : 1) ");
    }
    {
        Engine e;
        ASSERT_TRUE (e.compile ("function onNoteOn()\n{\n    var q = T.fail();\n}").wasOk());
        EXPECT_EQ (e.run (0).getErrorMessage(), "onNoteOn() - Line 3, column 13: bad input ");
    }

    RootObject::Error inFile;
    inFile.lineNumber = 12;
    inFile.columnNumber = 4;
    inFile.errorMessage = "bad";
    inFile.externalLocation = "a.js";
    Engine e;
    EXPECT_EQ (e.engine.getRootObject()->getErrorMessage (inFile, "onNoteOn"), "a.js (12): bad ");
}

TEST (Engine, WithTheCallStackAnErrorListsTheCallsThatLedToIt)
{
    Engine e;
    e.engine.setCallStackEnabled (true);
    ASSERT_TRUE (e.compile ("function inner() { return T.fail(); }\n"
                            "function outer() { return inner(); }\n"
                            "inline function fine() { return 1; }\n"
                            "function onNoteOn() { var a = fine(); return outer(); }")
                    .wasOk());

    const juce::String expected = "bad input \n"
                                  ":\t\t\tinner() - Line 1, column 27\t\n"
                                  ":\t\t\touter() - Line 2, column 27\t\n"
                                  ":\t\t\tonNoteOn() - Line 4, column 46\t\n";
    EXPECT_EQ (e.run (0).getErrorMessage(), expected);
    EXPECT_EQ (e.run (0).getErrorMessage(), expected) << "the stack was cleared, the returned call popped";

    e.engine.setCallStackEnabled (false);
    EXPECT_EQ (e.run (0).getErrorMessage(), "onNoteOn() - Line 1, column 27: bad input ");
}

TEST (Engine, CompileErrorsOfCallsAndDeclarations)
{
    const struct
    {
        const char* code;
        const char* message;
    } cases[] = {
        { "var a = T.f(1, 2);", "Too many arguments in API call T.f(). Expected: 1" },
        { "var a = T.g(1);", "Function / constant not found: T.g" },
        { "var f = function [1 + 2](x) { return x; };", "Can't capture anonymous expressions" },
        { "function (x) { return x; }", "Functions defined at statement-level must have a name" },
    };

    for (const auto& c : cases)
    {
        Engine e;
        const auto text = e.compile (c.code).getErrorMessage();
        EXPECT_TRUE (text.startsWith ("Line 1, column ")) << c.code << ": " << text;
        EXPECT_TRUE (text.endsWith (juce::String (": ") + c.message + " ")) << c.code << ": " << text;
    }
}

TEST (Engine, BreakpointsAndBadFunctionValues)
{
    struct Listener : VantorJavascriptEngine::Breakpoint::Listener
    {
        void breakpointWasHit (int index) override { hits.add (index); }
        juce::Array<int> hits;
    } listener;

    Engine e;
    e.engine.addBreakpointListener (&listener);
    ASSERT_TRUE (e.compile ("function onNoteOn() { T.stop(0); }").wasOk());
    EXPECT_EQ (e.run (0).getErrorMessage(), "onNoteOn() - Line 2, column 7: Breakpoint 1 was hit ");
    EXPECT_EQ (listener.hits, juce::Array<int> { 0 });
    EXPECT_EQ ((int) e.engine.getRootObject()->getProperty ("seen"), 42) << "the locals show on the root";

    auto result = juce::Result::ok();
    EXPECT_TRUE (e.engine.callFunctionObject (juce::var (5), nullptr, 0, &result).isVoid());
    EXPECT_EQ (result.getErrorMessage(), "No valid function");
}

TEST (Engine, ExternalCallsRunFunctionsAndRestoreThis)
{
    Engine e;
    ASSERT_TRUE (e.compile ("inline function add(a, b) { return a + b; }\n"
                            "function twice(x) { return 2 * x; }\n"
                            "inline function fail() { return T.fail(); }")
                    .wasOk());
    auto* root = e.engine.getRootObject();
    const auto add = e.engine.evaluate ("add");
    const juce::var args[] = { 1, 2 };

    auto result = juce::Result::fail ("x");
    EXPECT_EQ ((int) e.engine.callFunctionObject (add, args, 2, &result), 3);
    EXPECT_TRUE (result.wasOk());

    const juce::var callerThis (new juce::DynamicObject());
    EXPECT_EQ ((int) e.engine.callExternalFunction (e.engine.evaluate ("twice"), { callerThis, args, 1 }, &result), 2);

    // The this-object of a call is the caller's only while it runs, also
    // when the thread had none before and when the function fails.
    root->setThisObject ({});
    EXPECT_EQ ((int) e.engine.callExternalFunction (add, { callerThis, args, 2 }, &result), 3);
    EXPECT_TRUE (root->getThisObject().isVoid());

    e.engine.callExternalFunction (e.engine.evaluate ("fail"), { callerThis, args, 0 }, &result);
    EXPECT_EQ (result.getErrorMessage(), "Line 3, column 33: bad input ");
    EXPECT_TRUE (root->getThisObject().isVoid());
    EXPECT_FALSE (e.engine.isExternalCallActive());
}

TEST (Engine, ACallbackCannotBeDeclaredAgainWhileItRuns)
{
    Engine e;
    ASSERT_TRUE (e.compile ("function onNoteOn() { exec(\"function onNoteOn() { var z = 1; }\"); }").wasOk());
    const auto text = e.run (0).getErrorMessage();
    EXPECT_TRUE (text.contains ("Can't declare the callback onNoteOn again while it runs")) << text;
    EXPECT_TRUE (e.run (0).getErrorMessage().contains ("again while it runs")) << "the body stayed";
}

TEST (Engine, FunctionsInTheGlobalStorageGoWithTheirEngine)
{
    juce::DynamicObject::Ptr globals (new juce::DynamicObject());
    juce::var kept;
    {
        Engine e;
        e.engine.registerGlobalStorage (globals.get());
        ASSERT_TRUE (e.compile ("reg r = 3;\n"
                                "inline function g() { return r; }\n"
                                "Globals.f = function() { return r; };\n"
                                "Globals.g = g;\n"
                                "Globals.list = [function() { return 1; }, 2];\n"
                                "Globals.n = 5;")
                        .wasOk());
        kept = globals->getProperty ("f");
        EXPECT_EQ ((int) e.engine.callExternalFunction (kept, { juce::var(), nullptr, 0 }, nullptr), 3);
    }

    EXPECT_TRUE (globals->getProperty ("f").isUndefined());
    EXPECT_TRUE (globals->getProperty ("g").isUndefined());
    EXPECT_TRUE (globals->getProperty ("list")[0].isUndefined());
    EXPECT_EQ ((int) globals->getProperty ("list")[1], 2);
    EXPECT_EQ ((int) globals->getProperty ("n"), 5);

    // A newer engine reading the storage finds no function of the old one.
    Engine next;
    next.engine.registerGlobalStorage (globals.get());
    ASSERT_TRUE (next.compile ("var t = typeof(Globals.f);").wasOk());
    EXPECT_EQ (next.engine.evaluate ("t").toString(), "undefined");

    // One kept elsewhere refuses the call instead of running freed code.
    auto result = juce::Result::ok();
    EXPECT_TRUE (next.engine.callExternalFunction (kept, { juce::var(), nullptr, 0 }, &result).isVoid());
    EXPECT_EQ (result.getErrorMessage(), "Function of a script that was compiled again or removed");
}

TEST (Engine, FunctionsOutOfTheStorageSweepsReachAlsoRefuseCalls)
{
    // Nested deeper than the sweep goes, an inline and a plain function stay
    // in the storage; calling them from the next script is a located error.
    juce::DynamicObject::Ptr globals (new juce::DynamicObject());
    {
        Engine e;
        e.engine.registerGlobalStorage (globals.get());
        ASSERT_TRUE (e.compile ("reg r = 3;\n"
                                "inline function g() { return r; }\n"
                                "var o = Globals;\n"
                                "for (i = 0; i < 12; i++) { o.d = {}; o = o.d; }\n"
                                "o.f = function() { return r; };\n"
                                "o.g = g;")
                        .wasOk());
    }

    Engine next;
    next.engine.registerGlobalStorage (globals.get());
    ASSERT_TRUE (next.compile ("var o = Globals;\n"
                               "for (i = 0; i < 12; i++) { o = o.d; }\n"
                               "function onNoteOn() { return o.f(); }\n"
                               "function onTimer() { return o.g(); }")
                    .wasOk());

    for (const int index : { 0, 2 })
    {
        const auto text = next.run (index).getErrorMessage();
        EXPECT_TRUE (text.contains ("Line 3, column") || text.contains ("Line 4, column")) << text;
        EXPECT_TRUE (text.endsWith ("Function of a script that was compiled again or removed ")) << text;
    }
}

TEST (Engine, AStrayInExpressionLeavesLoopVariablesAlone)
{
    // "a in list" outside a loop header names no loop variable, so the next
    // for-in loop binds its own.
    Engine e;
    ASSERT_TRUE (e.compile ("var list = [1, 2, 3];\n"
                            "var a = 0;\n"
                            "var q = a in list;\n"
                            "var s = 0;\n"
                            "for (x in list) { s += x; }\n"
                            "var t = 0;\n"
                            "for (y in list) { t += y * 10; }")
                    .wasOk());
    EXPECT_EQ ((int) e.engine.evaluate ("s"), 6);
    EXPECT_EQ ((int) e.engine.evaluate ("t"), 60);
    EXPECT_EQ ((int) e.engine.evaluate ("a"), 0);
}

TEST (Engine, AForInLoopRunAgainInsideItsBodyLeavesTheOuterRunItsPlace)
{
    // The loop keeps its element and place in the node: a run of the same
    // loop inside the body (here a recursive call; another thread's callback
    // while a background task handed the script lock over) puts them back.
    Engine e;
    ASSERT_TRUE (e.compile ("function walk(list, depth)\n"
                            "{\n"
                            "    var s = '';\n"
                            "    for (x in list)\n"
                            "    {\n"
                            "        s += x;\n"
                            "        if (depth == 0) s += '(' + walk([7, 8], 1) + ')';\n"
                            "        s += x;\n"
                            "    }\n"
                            "    return s;\n"
                            "}\n"
                            "var r = walk([1, 2, 3], 0);")
                    .wasOk());
    EXPECT_EQ (e.engine.evaluate ("r").toString(), "1(7788)12(7788)23(7788)3");
}

TEST (Engine, SubscriptsAndNumberStoresKeepTheOrderAndTheKindOfValues)
{
    // A subscript whose index calls a function reads the array the object
    // held before the call; stores of numbers over numbers, texts, arrays and
    // void give what a store of the value gives.
    Engine e;
    ASSERT_TRUE (e.compile ("var a = [1, 2, 3];\n"
                            "function swap() { a = [10, 20, 30]; return 1; }\n"
                            "var x = a[swap()];\n"
                            "const var t = [4, 5, 6];\n"
                            "var y = t[(a[0] + 1) % 3] + t[1.9] + t[-1] + t[7];\n"
                            "var i = 0; var j = i++;\n"
                            "var k = 1.5; k++; k += 1;\n"
                            "var s = 'n'; s += 1; var u = 'n'; u++;\n"
                            "var w = [1]; w = 2; w += 0.5;\n"
                            "var b = true; b += 1;\n"
                            "function onControl(c, v) { local n = 'x'; n += c; local m = [v]; m = v * 2; "
                            "for (q = 0; q < 3; q++) m += t[q]; return n + m; }")
                    .wasOk());
    EXPECT_EQ ((int) e.engine.evaluate ("x"), 2);
    EXPECT_EQ ((int) e.engine.evaluate ("y"), 6 + 5);
    EXPECT_EQ ((int) e.engine.evaluate ("i"), 1);
    EXPECT_EQ ((int) e.engine.evaluate ("j"), 0);
    EXPECT_EQ ((double) e.engine.evaluate ("k"), 3.5);
    EXPECT_EQ (e.engine.evaluate ("s").toString(), "n1");
    EXPECT_TRUE (e.engine.evaluate ("s").isString());
    EXPECT_EQ (e.engine.evaluate ("u").toString(), "n1");
    EXPECT_EQ ((double) e.engine.evaluate ("w"), 2.5);
    EXPECT_TRUE (e.engine.evaluate ("b").isInt64());
    EXPECT_EQ ((int) e.engine.evaluate ("b"), 2);

    e.engine.setCallbackParameter (1, 0, 3);
    e.engine.setCallbackParameter (1, 1, 4);
    juce::var returned;
    ASSERT_TRUE (e.run (1, &returned).wasOk());
    EXPECT_EQ (returned.toString(), "x323");
    EXPECT_EQ ((int) e.engine.evaluate ("q"), 3);
}

TEST (Engine, ASubscriptReadAsANumberEvaluatesItsIndexAsAPlainReadDoes)
{
    // b + 1 adds 1 to the buffer in place, so b[0] counts how often the
    // index ran: read as a number (an assignment, 0 + ..., +=) a subscript
    // runs it as often as a read of its value (a var initialiser) does,
    // whatever value is subscripted.
    const auto indexRuns = [] (const juce::String& object, const juce::String& form)
    {
        Engine e;
        e.engine.registerNativeObject ("Buffer", juce::var (new VariantBuffer::Factory()));
        const auto result = e.compile ("var b = Buffer.create(2); var c = Buffer.create(2);\n"
                                       "var o = {}; var a = [1, 2]; var s = 'abc'; var u; var x = 0;\n"
                                       + form.replace ("#", object + "[b + 1]") + ";");
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        return (double) e.engine.evaluate ("b[0]");
    };

    for (const auto* object : { "o", "a", "c", "s", "u" })
    {
        SCOPED_TRACE (object);
        const auto plain = indexRuns (object, "var y = #");
        EXPECT_EQ (indexRuns (object, "x = #"), plain);
        EXPECT_EQ (indexRuns (object, "x = 0 + #"), plain);
        EXPECT_EQ (indexRuns (object, "x += #"), plain);
    }
}

TEST (Engine, NumberOperatorsGiveTheSameWhenTheirOperandsChangeKind)
{
    // Number operators over integers take a way of their own; the same
    // expressions over parameters, a local, a root variable, a register and
    // a constant array run with operands that change kind from run to run
    // (integers, a divisor of 0, a double, void, the 64-bit edge, integers
    // again after all that), and give what the general rule gives.
    Engine e;
    ASSERT_TRUE (e.compile ("const var t = [3, 1.5, 'x', 7];\n"
                            "reg r = 0;\n"
                            "var g = 0;\n"
                            "function onControl(c, v)\n"
                            "{\n"
                            "    local l = v; g = c; r = v;\n"
                            "    return [(c + l) * 2 % 7, c - r < g * v, (c < v) + 1, t[(c + v) % 4] + 1, c % v, t[c - 2] + 1];\n"
                            "}")
                    .wasOk());

    // Kinds: i a 64-bit integer, n a 32-bit one, b a boolean, d a double,
    // s a text.
    struct Expected
    {
        char kind;
        juce::var value;
    };

    const auto inf = std::numeric_limits<double>::infinity();
    const auto int64Max = std::numeric_limits<juce::int64>::max();
    const std::vector<Expected> first { { 'i', 2 }, { 'b', true }, { 'i', 1 }, { 'i', 4 }, { 'i', 2 }, { 'i', 8 } };
    const struct
    {
        juce::var c, v;
        std::vector<Expected> expected;
    } runs[] = {
        { 5, 3, first },
        { 5, 0, { { 'i', 3 }, { 'b', false }, { 'i', 1 }, { 'd', 2.5 }, { 'd', inf }, { 'i', 8 } } },
        { 4.3, 3, { { 'n', 1 }, { 'b', true }, { 'i', 1 }, { 'i', 8 }, { 'n', 1 }, { 's', "x1" } } },
        { 5, juce::var(), { { 'i', 3 }, { 'b', false }, { 'i', 1 }, { 'd', 2.5 }, { 'd', inf }, { 'i', 8 } } },
        { int64Max, 1, { { 'i', 0 }, { 'b', true }, { 'i', 1 }, { 'i', 4 }, { 'i', 0 }, { 'i', 1 } } },
        { 5, 3, first },
    };

    for (size_t run = 0; run < std::size (runs); ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run));
        e.engine.setCallbackParameter (1, 0, runs[run].c);
        e.engine.setCallbackParameter (1, 1, runs[run].v);
        juce::var returned;
        const auto result = e.run (1, &returned);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        ASSERT_TRUE (returned.isArray());
        ASSERT_EQ (returned.size(), (int) runs[run].expected.size());

        for (int i = 0; i < returned.size(); ++i)
        {
            SCOPED_TRACE ("element " + std::to_string (i));
            const auto& got = returned[i];
            const auto& want = runs[run].expected[(size_t) i];

            switch (want.kind)
            {
                case 'i': EXPECT_TRUE (got.isInt64()); EXPECT_EQ ((juce::int64) got, (juce::int64) want.value); break;
                case 'n': EXPECT_TRUE (got.isInt()); EXPECT_EQ ((int) got, (int) want.value); break;
                case 'b': EXPECT_TRUE (got.isBool()); EXPECT_EQ ((bool) got, (bool) want.value); break;
                case 'd': EXPECT_TRUE (got.isDouble()); EXPECT_EQ ((double) got, (double) want.value); break;
                default:  EXPECT_TRUE (got.isString()); EXPECT_EQ (got.toString(), want.value.toString()); break;
            }
        }
    }
}

TEST (Engine, NumberOperatorsOverIntegersAtTheirLimitsGiveWhatTheGeneralWayGives)
{
    // Each expression is written twice: over reads that give their integers
    // to the operators' integer way (callback parameters, callback locals, a
    // root variable and a register, elements of a stored array) and over the
    // same values passed through a call, which the integer way never takes.
    // Both must give the same kind and value (a double to the bit: -0, not
    // a number) for operands at the edges of the 32-, 53- and 64-bit ranges
    // (sums, products and remainders that wrap or whose division is
    // undefined in C++), mixed with doubles, booleans and void.
    const char* templates[] = {
        "A + B", "A - B", "A * B", "A % B", "A == B", "A != B", "A < B", "A <= B", "A > B", "A >= B",
        "A * B + A", "(A - B) * (A + B)", "A + 9007199254740993", "A * 3037000500", "A % B < B",
        "(A < B) + (A >= B) * 2", "A % 2147483648", "9223372036854775807 + A - B",
    };
    const char* integerOperands[][2] = { { "c", "v" }, { "l", "m" }, { "g", "r" }, { "t[0]", "t[1]" } };

    juce::String integerWay, generalWay;
    juce::StringArray expressions;

    for (const auto* t : templates)
    {
        for (const auto& o : integerOperands)
        {
            expressions.add (juce::String (t).replace ("A", o[0]).replace ("B", o[1]));
            integerWay << expressions.strings.getLast() << ", ";
            generalWay << juce::String (t).replace ("A", "id(" + juce::String (o[0]) + ")").replace ("B", "id(" + juce::String (o[1]) + ")")
                       << ", ";
        }
    }

    // The postfix steps of integers, written where they are.
    integerWay << "l++, l, m--, m";
    expressions.addArray ({ "l++", "l", "m--", "m" });
    generalWay << "id(c), id(c) + 1, id(v), id(v) - 1";

    const auto code = "function id(x) { return x; }\n"
                      "var g = 0;\n"
                      "reg r = 0;\n"
                      "var t = [0, 0];\n"
                      "function onControl(c, v)\n"
                      "{\n"
                      "    local l = c; local m = v; g = c; r = v; t[0] = c; t[1] = v;\n"
                      "    return [[" + generalWay + "], [" + integerWay + "]];\n"
                      "}";

    using I = juce::int64;
    const auto i64Max = std::numeric_limits<I>::max(), i64Min = std::numeric_limits<I>::min();
    const I p53 = (I) 1 << 53;
    const std::vector<juce::var> integers {
        0, 1, -1, 2, -4, 7, -7, std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), (I) 5, (I) -1, (I) 2147483648LL,
        (I) -2147483649LL, p53, p53 + 1, -p53 - 1, (I) 3037000500LL, (I) -3037000500LL, i64Max, i64Min, i64Max - 1, i64Min + 1,
    };
    const std::vector<juce::var> others { -0.0, 0.5, -7.5, 9007199254740992.0, 9223372036854775808.0, std::nan (""),
                                          std::numeric_limits<double>::infinity(), true, false, juce::var() };

    const auto sameValue = [] (const juce::var& a, const juce::var& b)
    {
        if (a.isDouble() && b.isDouble())
        {
            const double x = a, y = b;
            return std::memcmp (&x, &y, sizeof (x)) == 0 || (std::isnan (x) && std::isnan (y));
        }

        return a.isInt() == b.isInt() && a.isInt64() == b.isInt64() && a.isBool() == b.isBool() && a.isVoid() == b.isVoid()
               && a.isUndefined() == b.isUndefined() && a.isDouble() == b.isDouble() && (I) a == (I) b;
    };

    // (juce::var's text of a double that is not a number converts it to an
    // int.)
    const auto describe = [] (const juce::var& v) -> std::string
    {
        if (! v.isDouble())
            return v.toString().toStdString();

        char text[40];
        std::snprintf (text, sizeof (text), "%.17g", (double) v);
        return text;
    };

    // A row of runs per left operand in an engine of its own, so that the
    // integer way is still taken for the integer pairs (it keeps to the
    // general way after failing eight times); the rows with other kinds run
    // last.
    std::vector<juce::var> lefts (integers);
    lefts.insert (lefts.end(), others.begin(), others.end());

    for (const auto& a : lefts)
    {
        Engine e;
        ASSERT_TRUE (e.compile (code).wasOk());

        std::vector<juce::var> rights (integers);

        if (! a.isInt() && ! a.isInt64())
            rights.insert (rights.end(), others.begin(), others.end());

        for (const auto& b : rights)
        {
            SCOPED_TRACE ("c = " + describe (a) + ", v = " + describe (b));
            e.engine.setCallbackParameter (1, 0, a);
            e.engine.setCallbackParameter (1, 1, b);
            juce::var returned;
            const auto result = e.run (1, &returned);
            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
            const auto& general = returned[0];
            const auto& integer = returned[1];
            ASSERT_EQ (general.size(), integer.size());

            for (int i = 0; i < general.size(); ++i)
                EXPECT_TRUE (sameValue (general[i], integer[i]))
                    << expressions[i] << ": " << describe (general[i]) << " against " << describe (integer[i]);
        }
    }
}

TEST (Engine, ObjectSubscriptsGoThroughTheObjectsOwnIndexAndStayInRange)
{
    // Each object turns the subscript into its position: numbers, fractions,
    // number texts, negative, huge and not-a-number subscripts never reach
    // outside the list.
    Engine e;
    ScriptingObjects::MidiList::Ptr list (new ScriptingObjects::MidiList (nullptr));
    e.engine.registerNativeObject ("L", juce::var (list.get()));
    e.engine.registerNativeObject ("S", juce::var (new ScriptingObjects::ScriptUnorderedStack (nullptr)));

    const auto result = e.compile ("L[3] = 7; L[5.4] = 8; L['6'] = 9;\n"
                                   "L[-1] = 1; L[128] = 1; L[1e300] = 1; L[-1e300] = 1; L[1099511627776] = 1;\n"
                                   "var a = L[3] + L[5] + L['6'];\n"
                                   "var b = [L[-1], L[128], L[1e300], L[-1e300], L[0 / 0 + 200]];\n"
                                   "var c = [S[-5], S[1e300], S[0 / 0]];");
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    EXPECT_EQ ((int) e.engine.evaluate ("a"), 7 + 8 + 9);
    EXPECT_EQ (list->getNumSetValues(), 3);

    for (const auto& v : *e.engine.evaluate ("b").getArray())
        EXPECT_EQ ((int) v, -1);

    for (const auto& v : *e.engine.evaluate ("c").getArray())
        EXPECT_EQ ((double) v, 0.0);
}

TEST (Engine, AnInlineFunctionCannotBeDeclaredAgainWhileItRuns)
{
    Engine e;
    ASSERT_TRUE (e.compile ("inline function f() { exec(\"inline function f() { return 2; }\"); return 1; }\n"
                            "function onNoteOn() { return f(); }")
                    .wasOk());
    const auto text = e.run (0).getErrorMessage();
    EXPECT_TRUE (text.contains ("Can't declare the inline function f again while it runs")) << text;
    EXPECT_TRUE (e.run (0).getErrorMessage().contains ("again while it runs")) << "the body stayed";
}

// A body read again (exec) may declare more locals than the first, or other
// ones: the function runs the new body with all of them, each starting void
// in every call, and a local of the old body that the new one only reads
// reads void.
TEST (Engine, AnInlineFunctionDeclaredAgainWithOtherLocalsRunsWithThem)
{
    struct Case
    {
        const char* again;
        int expected;
    };

    const Case cases[] = {
        { "inline function f(x) { local b = x * 2; local c = b + 1; local a = c + b; return a; }", 2 * 10 + 1 + 2 * 10 },
        { "inline function f(x) { local z = x; for (i = 0; i < 3; i++) z += i; return z + i; }", 10 + 3 + 3 },
        { "inline function f(x) { local d = x; return isDefined (a) ? -1 : d; }", 10 },
        { "inline function f(x) { return x - 1; }", 9 },
    };

    for (const auto& t : cases)
    {
        Engine e;
        const auto code = juce::String ("inline function f(x) { local a = x + 1; return a; }\n"
                                        "const var first = [f(10), f(10)];\n"
                                        "exec(\"") + juce::String (t.again).replace ("\"", "\\\"") + "\");\n"
                                        "const var again = [f(10), f(10)];\n";
        const auto result = e.compile (code);
        ASSERT_TRUE (result.wasOk()) << t.again << ": " << result.getErrorMessage();

        EXPECT_EQ ((int) e.engine.evaluate ("first[0]"), 11) << t.again;
        EXPECT_EQ ((int) e.engine.evaluate ("first[1]"), 11) << t.again;
        EXPECT_EQ ((int) e.engine.evaluate ("again[0]"), t.expected) << t.again;
        EXPECT_EQ ((int) e.engine.evaluate ("again[1]"), t.expected) << t.again;
    }
}

// What calls leave behind (a thread's last returned value, the value a call
// node received, what a case label or a loop keeps in a body) holds no
// function alive once its engine is gone, also when it is the function
// itself or holds it.
TEST (Engine, WhatCallsLeaveBehindKeepsNoFunctionAliveAfterTheEngine)
{
    const char* scripts[] = {
        "inline function f() { return f; }\nf();",
        "inline function f() { return [f]; }\nf();",
        "inline function f(n) { if (n > 0) return f(n - 1); return f; }\nf(1);",
        "namespace N\n{\n inline function f() { return g(); }\n inline function g() { return f; }\n}\nN.f();",
        "inline function f(x) { switch (x) { case f: return 1; } return 0; }\nf(0);",
        "inline function f() { for (x in [f]) { } }\nf();",
        "const var g = function() { return h(); };\ninline function h() { return g; }\ng();",
    };

    for (const auto* code : scripts)
    {
        std::vector<juce::WeakReference<RootObject::InlineFunction::Object>> inlineFunctions;
        std::vector<juce::WeakReference<RootObject::FunctionObject>> functions;

        {
            Engine e;
            ASSERT_TRUE (e.compile (code).wasOk()) << code;
            auto& data = e.engine.getRootObject()->getSpecialData();

            juce::Array<RootObject::JavascriptNamespace*> spaces { &data };

            for (auto* ns : data.namespaces)
                spaces.add (ns);

            for (auto* ns : spaces)
            {
                for (auto* f : ns->inlineFunctionList)
                    inlineFunctions.emplace_back (f);

                for (const auto& c : ns->constTable)
                    if (auto* f = dynamic_cast<RootObject::FunctionObject*> (c.value.getObject()))
                        functions.emplace_back (f);
            }

            ASSERT_FALSE (inlineFunctions.empty()) << code;
        }

        for (const auto& f : inlineFunctions)
            EXPECT_EQ (f.get(), nullptr) << code;

        for (const auto& f : functions)
            EXPECT_EQ (f.get(), nullptr) << code;
    }
}

// Each script, compiled with a marker object in the root, leaves values
// that hold the marker and themselves: the engine holds the marker's second
// reference until it goes, then none is left. The value that `keptCode`
// makes and `keptExpression` hands out, held from outside, stays whole
// when the engine goes (the marker with it) until it is let go of.
static void expectSelfHoldingValuesGoWithTheirEngine (std::initializer_list<const char*> scripts, const char* keptCode,
                                                      const char* keptExpression)
{
    const auto withMarker = [] (Engine& e, const juce::DynamicObject::Ptr& marker, const char* code)
    {
        e.engine.getRootObject()->setProperty ("marker", juce::var (marker.get()));
        return e.compile (code);
    };

    for (const auto* code : scripts)
    {
        const juce::DynamicObject::Ptr marker (new juce::DynamicObject());

        {
            Engine e;
            ASSERT_TRUE (withMarker (e, marker, code).wasOk()) << code;
            e.engine.getRootObject()->removeProperty ("marker");
            EXPECT_EQ (marker->getReferenceCount(), 2) << code;
        }

        EXPECT_EQ (marker->getReferenceCount(), 1) << code;
    }

    const juce::DynamicObject::Ptr marker (new juce::DynamicObject());
    juce::var kept;

    {
        Engine e;
        ASSERT_TRUE (withMarker (e, marker, keptCode).wasOk());
        kept = e.engine.evaluate (keptExpression);
        ASSERT_TRUE (kept.isArray());
    }

    EXPECT_EQ (kept.size(), 2);
    EXPECT_EQ (marker->getReferenceCount(), 2);

    // Let the array go.
    kept.getArray()->clear();
    EXPECT_EQ (marker->getReferenceCount(), 1);
}

// Values that hold themselves (an array pushed into itself, an object that
// is its own property, two that hold each other), in each kind of variable
// of a script, go with their engine: the marker they hold is let go of. One
// that something outside holds as well stays whole.
TEST (Engine, ValuesThatHoldThemselvesGoWithTheirEngine)
{
    expectSelfHoldingValuesGoWithTheirEngine ({
                                                  "var a = [];\na.push(a);\na.push(marker);",
                                                  "var o = {};\no.self = o;\no.m = marker;",
                                                  "var a = [];\nvar o = { list: a };\na.push(o);\na.push([{ m: marker }]);",
                                                  "const var a = [marker];\na.push(a);",
                                                  "reg a = [marker];\na.push(a);",
                                                  "namespace N\n{\n const var a = [marker];\n}\nN.a.push(N.a);",
                                                  "var a = [marker];\nvar b = [a];\na.push(b);",
                                              },
                                              "var a = [];\na.push(a);\na.push(marker);", "a");
}

// The value an inline function returned last, which the function keeps for
// the debugger, goes with the engine also when it holds itself (an array
// pushed into itself, an object that is its own property, one that a
// script's value holding itself holds as well), in any namespace: the
// marker it holds is let go of. One that something outside holds as well
// stays whole.
TEST (Engine, ReturnedValuesThatHoldThemselvesGoWithTheirEngine)
{
    expectSelfHoldingValuesGoWithTheirEngine ({
                                                  "inline function f()\n{\n local a = [marker];\n a.push(a);\n return a;\n}\nf();",
                                                  "inline function f()\n{\n local o = { m: marker };\n o.self = o;\n return o;\n}\nf();",
                                                  "inline function f()\n{\n local o = { m: marker };\n o.self = o;\n return o;\n}\nvar x = f();",
                                                  "namespace N\n{\n inline function f()\n {\n  local a = [marker];\n  a.push(a);\n  return a;\n }\n}\nN.f();",
                                                  "inline function f(v)\n{\n return { m: v };\n}\nvar a = [f(marker)];\na.push(a);\na[0].back = a;",
                                                  "inline function f()\n{\n local a = [marker];\n a.push(a);\n return a;\n}\ninline function g()\n{\n return f();\n}\ng();",
                                              },
                                              "inline function f()\n{\n local a = [marker];\n a.push(a);\n return a;\n}", "f()");
}

TEST (Engine, IncludedFilesAreReadOnceAndLocateTheirErrors)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("engine-includes");
    folder.createDirectory();
    const auto counter = folder.getChildFile ("counter.js");
    ASSERT_TRUE (counter.replaceWithText ("count = count + 1;\n"));
    const auto path = counter.getFullPathName();

    {
        Engine e;
        ASSERT_TRUE (e.compile ("var count = 0;\ninclude(\"" + path + "\");\ninclude(\"" + path + "\");").wasOk());
        EXPECT_EQ ((int) e.engine.evaluate ("count"), 1);
        EXPECT_EQ (e.engine.getNumIncludedFiles(), 1);
    }

    // A project script file: the error names the file and its line.
    test::TestMainController mc;
    juce::ValueTree files ("ExternalScripts");
    juce::ValueTree file ("Script");
    file.setProperty ("FileName", "a.js", nullptr);
    juce::String content;

    for (int i = 1; i < 12; ++i)
        content << "var v" << i << " = " << i << ";\n";

    content << "var bad = T.f();\n";
    file.setProperty ("Content", content, nullptr);
    files.appendChild (file, nullptr);
    mc.setExternalScriptData (files);

    Engine e (&mc);
    EXPECT_EQ (e.compile ("var x = 1;\ninclude(\"a.js\");").getErrorMessage(),
               "a.js (12): Call to T.f(): argument number mismatch : 0 (Expected : 1) ");

    folder.deleteRecursively();
}

TEST (Engine, NamespaceAndInlineFunctionErrors)
{
    const struct
    {
        const char* code;
        bool declarationsAllowed;
        const char* message;
    } cases[] = {
        { "namespace Engine { const var a = 1; }", true, "Illegal namespace ID" },
        { "namespace Q { const var a = 1; }", false, "Error at parsing namespace" },
        { "namespace N { include(\"x.js\"); }", true, "Including files inside namespaces is not supported" },
        { "inline function add(a, b) { return a + b; }\nvar x = add(1);",
          true, "Inline function call add: parameter amount mismatch: 1 (Expected: 2)" },
        { "inline function outer() { inline function inner() { return 1; } return 2; }", true,
          "No nested inline functions allowed." },
    };

    for (const auto& c : cases)
    {
        Engine e;
        const auto text = e.engine.executeCode (c.code, c.declarationsAllowed).getErrorMessage();
        EXPECT_TRUE (text.startsWith ("Line ")) << c.code << ": " << text;
        EXPECT_TRUE (text.endsWith (juce::String (": ") + c.message + " ")) << c.code << ": " << text;
    }
}

TEST (Engine, InlineCallsEvaluateAllTheirArgumentsBeforeBindingThem)
{
    // Functions that call themselves through one call site, or each other,
    // with arguments that read the parameters of the call making them, and
    // parameters read again after such a call returned: the results
    // JavaScript gives.
    const CallCase cases[] = {
        { "inline function f(a, b) { if (a > 0) return f(a - 1, a); return b; }", "f(3, 0)", "1" },
        { "inline function g(n) { if (n == 0) return 0; return g(n - 1) + n; }", "g(4)", "10" },
        { "inline function swap(a, b, n) { if (n == 0) return a * 10 + b; return swap(b, a, n - 1); }", "swap(1, 2, 2)", "12" },
        { "inline function h(a, b, c) { if (c == 0) return a + \",\" + b; return h(b, h(a, b, 0), c - 1); }", "h(1, 2, 2)",
          "1,2,2,1,2" },
        { "inline function p(a, b) { if (a <= 0) return b; return q(a, b + a); }\n"
          "inline function q(x, y) { return p(x - 1, y * 2 + x) + x; }",
          "p(3, 0)", "57" },
        { "inline function r(v) { if (v <= 0) return 0; return [v - 1].map(r)[0] + v; }", "r(3)", "6" },
    };

    for (const auto& c : cases)
    {
        Engine e;
        const auto compiled = e.compile (juce::String (c.code) + "\nvar result = " + c.call + ";");
        EXPECT_TRUE (compiled.wasOk()) << c.code << ": " << compiled.getErrorMessage();
        EXPECT_EQ (e.engine.evaluate ("result").toString(), c.expected) << c.code;
    }

    // A function of many parameters that calls itself through one site,
    // rotating them: its frames are sized for it. One whose frame would take
    // more stack than nested calls may take ends as a call nested too deeply.
    auto rotating = [] (int numParameters, int numRotated)
    {
        juce::String parameters, rotated, arguments;

        for (int i = 0; i < numParameters; ++i)
        {
            parameters << ", a" << i;
            rotated << ", " << (i < numRotated ? "a" + juce::String ((i + 1) % numRotated) : juce::String (i));
            arguments << ", " << i;
        }

        return "inline function w(n" + parameters + ") { if (n > 0) return w(n - 1" + rotated + "); return a0 * 100 + a"
               + juce::String (numRotated - 1) + "; }\nvar result = w(3" + arguments + ");";
    };

    {
        Engine e;
        const auto compiled = e.compile (rotating (40, 40));
        EXPECT_TRUE (compiled.wasOk()) << compiled.getErrorMessage();
        EXPECT_EQ (e.engine.evaluate ("result").toString(), "302");
    }

    // Run where such a frame would overflow the thread's stack; not in a
    // sanitizer build, where the parser takes minutes over the declaration
    // of so many parameters.
#if ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)
    struct SmallStack : juce::Thread
    {
        explicit SmallStack (const juce::String& c) : juce::Thread ("small stack", 2 * ScopedCallDepth::maxStackBytes), code (c) {}

        void run() override
        {
            Engine e;
            text = e.compile (code).getErrorMessage();
        }

        const juce::String code;
        juce::String text;
    };

    SmallStack thread (rotating ((int) (2 * ScopedCallDepth::maxStackBytes / sizeof (juce::var)), 2));
    ASSERT_TRUE (thread.startThread());
    ASSERT_TRUE (thread.waitForThreadToExit (60000)) << "the compilation on the small-stack thread";
    EXPECT_TRUE (thread.text.contains ("Maximum call depth exceeded")) << thread.text;
#endif
}

TEST (Engine, APlainCallsScopeObjectGoesToTheNextCallOnlyWhenNothingHoldsIt)
{
    // A plain function keeps its call's scope object for the next call: what
    // a call left holding that object (its "this" in a nested call, stored,
    // returned, or pushed into an array), recursion, a call re-entered from a
    // callback and an error leaving the body must each see their own values.
    const CallCase cases[] = {
        // The callee's "this" is the caller's scope object.
        { "function self() { return this; }\nfunction f(a) { return self(); }\n"
          "var o = f(1);\nvar p = f(2);",
          "o.a + \",\" + p.a", "1,2" },
        { "var kept = [];\nfunction keep() { kept.push(this); }\nfunction f(a, b) { keep(); }\n"
          "f(1, 2);\nf(3, 4);\nf(5, 6);",
          "kept[0].a + \",\" + kept[0].b + \",\" + kept[1].a + \",\" + kept[2].b", "1,2,3,6" },
        { "var g = 0;\nfunction store() { g = this; }\nfunction f(x) { store(); }\nf(7);\nf(8);\nvar first = g;\nf(9);",
          "first.x + \",\" + g.x", "8,9" },
        // Parameters read again after a recursive call returned.
        { "function s(a, b) { if (a > 0) s(a - 1, a * 10); return a + \",\" + b; }", "s(3, 0)", "3,0" },
        { "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }", "fib(12)", "144" },
        { "function r(v) { if (v <= 0) return 0; return [v - 1].map(r)[0] + v; }", "r(4)", "10" },
        { "function w(v, k) { if (k == 0) return v; return [1, 2].map(function(x) { return w(x * 10, k - 1); })[1] + v; }",
          "w(1, 2)", "41" },
        // A callee that added a name to its caller's object: that object is
        // kept by no later call.
        { "function f(a) { if (a > 1) this.extra = a; return this.extra; }\nfunction g(a) { return f(a); }\n"
          "var first = g(2);",
          "first + \"|\" + g(1) + \"|\" + g(1)", "2||" },
    };

    for (const auto& c : cases)
    {
        Engine e;
        const auto compiled = e.compile (juce::String (c.code) + "\nvar result = " + c.call + ";");
        EXPECT_TRUE (compiled.wasOk()) << c.code << ": " << compiled.getErrorMessage();
        EXPECT_EQ (e.engine.evaluate ("result").toString(), c.expected) << c.code;
    }

    // An error leaving the body, then calls with fewer arguments.
    Engine e;
    ASSERT_TRUE (e.compile ("function f(a, b) { if (a == 1) T.fail(); return a + \",\" + b; }\n"
                            "function onNoteOn() { return f(1, 2); }\nfunction onTimer() { return f(5); }")
                    .wasOk());
    EXPECT_FALSE (e.run (0).wasOk());
    juce::var returned;
    EXPECT_TRUE (e.run (2, &returned).wasOk());
    EXPECT_EQ (returned.toString(), "5,undefined");
    EXPECT_EQ (e.engine.evaluate ("f(6, 7) + f(8)").toString(), "6,78,undefined");
}

TEST (Engine, TheThisOfAPlainCallFromTheRootLevelIsTheRootWhateverTheBodyDoesWithIt)
{
    // A call from a callback or the top level has the root as its "this":
    // the body and its callees may read it, store over it (directly or
    // through a callee's this), put it back, keep the scope object or leave
    // by an error; each run sees the same and leaves the root's reference
    // count as it found it.
    const CallCase cases[] = {
        { "function f() { return typeof this; }", "f()", "object" },
        { "function f(a) { var t = this; return (t == this ? \"same\" : \"other\") + a; }", "f(4)", "same4" },
        { "function f() { this = 5; return this; }", "f()", "5" },
        { "function g() { this.this = 7; }\nfunction f() { g(); return this; }", "f()", "7" },
        { "function g() { var t = this.this; this.this = 1; this.this = t; }\nfunction f() { g(); return typeof this; }",
          "f()", "object" },
        { "function g() { this.this = this.this; }\nfunction f(a) { g(); g(); return typeof this + a; }", "f(2)", "object2" },
        { "var kept = 0;\nfunction g() { kept = this; }\nfunction f(a) { g(); return a; }",
          "f(3) + \",\" + kept.a + \",\" + typeof kept.this", "3,3,void" },
        { "function h() { this.this = 9; }\nfunction g(a) { if (a > 0) h(); return typeof this; }\n"
          "function f(a) { return g(a) + g(0); }",
          "f(1)", "numberobject" },
    };

    for (const auto& c : cases)
    {
        Engine e;
        const auto code = juce::String (c.code) + "\nfunction onNoteOn() { return " + c.call + "; }";
        ASSERT_TRUE (e.compile (code).wasOk()) << code;
        auto* root = e.engine.getRootObject();

        juce::var returned;
        ASSERT_TRUE (e.run (0, &returned).wasOk()) << code;
        EXPECT_EQ (returned.toString(), c.expected) << code;
        const auto count = root->getReferenceCount();

        for (int i = 0; i < 5; ++i)
        {
            ASSERT_TRUE (e.run (0, &returned).wasOk()) << code;
            EXPECT_EQ (returned.toString(), c.expected) << code;
            EXPECT_EQ (root->getReferenceCount(), count) << code;
        }

        EXPECT_EQ (e.engine.evaluate (c.call).toString(), c.expected) << code;
        EXPECT_EQ (root->getReferenceCount(), count) << code;
    }

    // An error leaving the body after a callee stored over its "this".
    Engine e;
    ASSERT_TRUE (e.compile ("function g() { this.this = 7; }\nfunction f(a) { g(); if (a) T.fail(); return typeof this; }\n"
                            "function onNoteOn() { return f(1); }\nfunction onTimer() { return f(0); }")
                    .wasOk());
    auto* root = e.engine.getRootObject();
    EXPECT_FALSE (e.run (0).wasOk());
    const auto count = root->getReferenceCount();

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FALSE (e.run (0).wasOk());
        juce::var returned;
        EXPECT_TRUE (e.run (2, &returned).wasOk());
        EXPECT_EQ (returned.toString(), "number");
        EXPECT_EQ (root->getReferenceCount(), count);
    }
}

TEST (Engine, AssertionsAreReadButNeverRun)
{
    Engine e;
    const auto compiled = e.compile ("var calls = 0;\n"
                                     "function f() { calls++; return 2; }\n"
                                     "function onNoteOn() { .before(1, f()) .after(3, f()) calls += 10; return calls; }");
    ASSERT_TRUE (compiled.wasOk()) << compiled.getErrorMessage();
    juce::var returned;
    EXPECT_TRUE (e.run (0, &returned).wasOk());
    EXPECT_EQ ((int) returned, 10) << "f never ran, the differing values stopped nothing";

    Engine alone;
    ASSERT_TRUE (alone.compile ("var calls = 0;\n"
                                "function f() { calls++; return 2; }\n"
                                "function onNoteOn() { .before(1, f()); calls += 10; return calls; }")
                     .wasOk());
    EXPECT_EQ ((int) alone.engine.executeCallback (0, nullptr), 10);

    Engine malformed;
    EXPECT_TRUE (malformed.compile ("function onNoteOn() { .before(1) var x = 1; }").failed())
        << "a malformed assertion is a parse error";
}

TEST (Engine, TheDebugListIsBuiltAgainOnRequest)
{
    juce::DynamicObject::Ptr globals (new juce::DynamicObject());
    Engine e;
    e.engine.registerGlobalStorage (globals.get());
    ASSERT_TRUE (e.compile ("const var k = 4;\n"
                            "reg r = 5;\n"
                            "Globals.shared = 6;\n"
                            "var v = 7;\n"
                            "namespace N { const var c = 1; }\n"
                            "inline function f() { return 1; }\n"
                            "function onNoteOn() { v = 8; }")
                    .wasOk());
    EXPECT_EQ (e.engine.getNumDebugObjects(), 0);

    e.engine.rebuildDebugInformation();

    juce::StringArray entries;

    for (int i = 0; i < e.engine.getNumDebugObjects(); ++i)
    {
        auto entry = e.engine.getDebugInformation (i);
        entries.add (juce::String (entry->getEntryType()) + " " + entry->getNameText());
    }

    // Constants, registers, API objects, globals, root variables (no
    // reserved names), namespaces, inline functions, defined callbacks.
    const auto at = [&] (const juce::String& text) { return entries.indexOf (text); };
    EXPECT_EQ (at ("2 k"), 0) << entries.joinIntoString (", ");
    EXPECT_EQ (at ("0 r"), 1) << entries.joinIntoString (", ");
    EXPECT_LT (at ("0 r"), at ("4 shared"));
    EXPECT_LT (at ("4 shared"), at ("1 v"));
    EXPECT_LT (at ("1 v"), at ("8 N"));
    EXPECT_LT (at ("8 N"), at ("3 f()")) << entries.joinIntoString (", ");
    EXPECT_LT (at ("3 f()"), at ("5 onNoteOn()"));
    EXPECT_EQ (at ("1 Globals"), -1);

    e.engine.clearDebugInformation();
    EXPECT_EQ (e.engine.getNumDebugObjects(), 0);
}

TEST (Engine, TwoEnginesShareOnePreprocessor)
{
    test::TestMainController mc;
    VantorJavascriptEngine a (nullptr, &mc), b (nullptr, &mc);
    EXPECT_NE (a.getPreprocessor(), nullptr);
    EXPECT_EQ (a.getPreprocessor(), b.getPreprocessor());
}

//==============================================================================
namespace
{

const juce::String endlessLoops[] = { "while (true) {}", "for (;;) {}", "do {} while (1);",
                                      "var n = 0; while (true) { n = (n + 1) % 7; }" };

void expectTimedOut (Engine& e, const juce::String& body, int index)
{
    const auto text = e.run (index).getErrorMessage();
    EXPECT_TRUE (text.startsWith ("onNoteOn() - Line 1, column ")) << body << ": " << text;
    EXPECT_TRUE (text.endsWith ("Execution timed out ")) << body << ": " << text;
}

} // namespace

TEST (EngineTimeOut, EndlessLoopsStopAndTheNextCallbackRuns)
{
    for (const auto& loop : endlessLoops)
    {
        Engine e;
        e.engine.maximumExecutionTime = 0.05;
        ASSERT_TRUE (e.compile ("function onNoteOn() { " + loop + " }\nfunction onTimer() { return 5; }").wasOk());
        expectTimedOut (e, loop, 0);

        juce::var returned;
        EXPECT_TRUE (e.run (2, &returned).wasOk()) << loop;
        EXPECT_EQ ((int) returned, 5);
    }

    Engine e;
    e.engine.maximumExecutionTime = 0.05;
    const auto text = e.compile ("var i = 0;\nwhile (true) { i++; }").getErrorMessage();
    EXPECT_EQ (text, "Line 2, column 1: Execution timed out ");
}

TEST (EngineTimeOut, EndlessRecursionEndsWithItsError)
{
    Engine e;
    ASSERT_TRUE (e.compile ("function down(n) { return down(n + 1); }\n"
                            "inline function idown(n) { return idown(n + 1); }\n"
                            "function onNoteOn() { down(0); }\n"
                            "function onTimer() { idown(0); }")
                    .wasOk());
    EXPECT_TRUE (e.run (0).getErrorMessage().contains ("Maximum call depth exceeded"));
    EXPECT_TRUE (e.run (2).getErrorMessage().contains ("Maximum call depth exceeded"));
}

TEST (EngineTimeOutThreads, AnAudioThreadStopsAfterTheCallbackBudget)
{
    test::TestMainController mc;
    Engine e (&mc);

    // A generous limit: the audio thread's budget (5 ms) decides there.
    e.engine.maximumExecutionTime = 30.0;
    ASSERT_TRUE (e.compile ("function onNoteOn() { while (true) {} }\nfunction onTimer() { return 1; }").wasOk());

    juce::String text;
    juce::var next;
    std::thread audio ([&]
                       {
                           mc.getKillStateHandler().registerAudioThread();
                           text = e.run (0).getErrorMessage();
                           e.engine.executeCallback (2, nullptr);
                           next = e.engine.executeCallback (2, nullptr);
                       });
    audio.join();

    EXPECT_TRUE (text.endsWith ("Execution timed out ")) << text;
    EXPECT_EQ ((int) next, 1);
}

TEST (EngineTimeOut, ExtensionsAddUpWithoutWrappingRound)
{
    const ScriptDeadline::Scope outer (30.0);

    for (int i = 0; i < 10000; ++i)
        ScriptDeadline::extend (1.0e6);

    EXPECT_FALSE (ScriptDeadline::passed());

    for (const double bad : { -1.0, 0.0, std::nan (""), HUGE_VAL })
        ScriptDeadline::extend (bad);

    EXPECT_FALSE (ScriptDeadline::passed());

    {
        // A nested entry with a shorter limit ends first; the outer
        // deadline comes back after it.
        const ScriptDeadline::Scope nested (1.0e-9);
        juce::Thread::sleep (2);
        EXPECT_TRUE (ScriptDeadline::passed());
    }

    EXPECT_FALSE (ScriptDeadline::passed());
}

TEST (EngineTimeOut, WorkInsideTheLimitIsNeverCut)
{
    Engine e;
    e.engine.maximumExecutionTime = 30.0;
    ASSERT_TRUE (e.compile ("function onNoteOn() { var s = 0; for (var i = 0; i < 20000; i++) s += i; return s; }").wasOk());
    juce::var returned;
    EXPECT_TRUE (e.run (0, &returned).wasOk());
    EXPECT_EQ ((double) returned, 19999.0 * 20000.0 / 2.0);
}

namespace
{

// The API object "H": hold() signals that a thread is inside it and waits
// until the test lets it go.
class HoldApi : public ConstScriptingObject
{
public:
    HoldApi() : ConstScriptingObject (nullptr, 0)
    {
        addFunction0 ("hold", [] (juce::var&, ApiClass* self)
                      {
                          auto* h = static_cast<HoldApi*> (self);
                          h->entered.signal();
                          h->release.wait (10000);
                      });
    }

    juce::Identifier getObjectName() const override { return "H"; }

    juce::WaitableEvent entered, release;
};

} // namespace

TEST (EngineThreads, EachThreadListsOnlyItsOwnCallsInAnError)
{
    Engine e;
    auto* hold = new HoldApi();
    e.engine.registerApiObject (hold);
    e.engine.setCallStackEnabled (true);
    ASSERT_TRUE (e.compile ("function waiting() { return H.hold(); }\n"
                            "function inner() { return T.fail(); }\n"
                            "function onNoteOn() { return waiting(); }\n"
                            "function onTimer() { return inner(); }")
                    .wasOk());

    juce::String otherText;
    std::thread other ([&] { otherText = e.run (0).getErrorMessage(); });
    ASSERT_TRUE (hold->entered.wait (10000));

    // The other thread is inside waiting() meanwhile.
    const auto text = e.run (2).getErrorMessage();
    hold->release.signal();
    other.join();

    EXPECT_EQ (text, "bad input \n"
                     ":\t\t\tinner() - Line 2, column 27\t\n"
                     ":\t\t\tonTimer() - Line 4, column 29\t\n");
    EXPECT_TRUE (otherText.isEmpty()) << otherText;
}

TEST (EngineThreads, BreakpointListenersComeAndGoWhileCallbacksRun)
{
    struct Listener : VantorJavascriptEngine::Breakpoint::Listener
    {
        void breakpointWasHit (int) override { hits.fetch_add (1); }
        std::atomic<int> hits { 0 };
    };

    Engine e;
    ASSERT_TRUE (e.compile ("function onNoteOn() { T.stop(0); }").wasOk());
    Listener first;
    e.engine.addBreakpointListener (&first);

    std::atomic<bool> done { false };
    std::thread audio ([&]
                       {
                           for (int i = 0; i < 200; ++i)
                               e.engine.executeCallback (0, nullptr);

                           done = true;
                       });

    while (! done)
    {
        std::vector<std::unique_ptr<Listener>> more;

        for (int i = 0; i < 20; ++i)
            e.engine.addBreakpointListener (more.emplace_back (std::make_unique<Listener>()).get());

        for (auto& l : more)
            e.engine.removeBreakpointListener (l.get());
    }

    audio.join();
    EXPECT_EQ (first.hits.load(), 200);
}

// Two threads call one plain function at once, each through its own
// callback and with its own arguments: each of the function's two kept scope
// objects goes to one call at a time (a call finding both in use makes its
// own), so neither sees the other's values.
TEST (EngineThreads, TwoThreadsCallingOnePlainFunctionKeepTheirOwnParameters)
{
    Engine e;
    ASSERT_TRUE (e.compile ("function inner(x) { return x; }\n"
                            "function mix(a, b) { inner(a); inner(b); return a * 10 + inner(b); }\n"
                            "function onNoteOn() { return mix(1, 2) + mix(3, 4) * 100; }\n"
                            "function onTimer() { return mix(5, 6) + mix(7, 8) * 100; }")
                    .wasOk());

    std::atomic<int> otherWrong { 0 }, otherRuns { 0 };
    std::thread other ([&]
                       {
                           juce::var v;

                           for (int i = 0; i < 3000; ++i, ++otherRuns)
                               if (! e.run (2, &v).wasOk() || (int) v != 7856)
                                   ++otherWrong;
                       });

    int wrong = 0;
    juce::var v;

    for (int i = 0; i < 3000; ++i)
        if (! e.run (0, &v).wasOk() || (int) v != 3412)
            ++wrong;

    other.join();
    EXPECT_EQ (wrong, 0);
    EXPECT_EQ (otherWrong.load(), 0);
    EXPECT_EQ (otherRuns.load(), 3000);
}

// Runs the engine's first callback once (that run may allocate), then n
// times more, and returns the heap calls of those later runs; every run must
// succeed.
auto heapCallsOfLaterRuns (Engine& e, int n)
{
    auto result = juce::Result::ok();
    e.engine.executeCallback (0, &result);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

    const auto before = test::getHeapOperationCount();
    {
        const test::ScopedCounting counting;

        for (int i = 0; i < n; ++i)
            e.engine.executeCallback (0, &result);
    }
    const auto calls = test::getHeapOperationCount() - before;
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return calls;
}

//==============================================================================
TEST (EngineAllocation, ACompiledNoteCallbackAllocatesNothing)
{
#if ! CORVANE_COUNTING_HOOKS
    GTEST_SKIP() << "heap calls are not counted in this build";
#else
    Engine e;
    ASSERT_TRUE (e.compile ("const var table = [0, 1, 2, 3, 4, 5, 6, 7];\n"
                            "const var range = {min: 0, max: 100, middlePosition: 10};\n"
                            "reg total = 0;\n"
                            "inline function scale(a, b) { local t = a * b; return t + 1; }\n"
                            "function onNoteOn()\n"
                            "{\n"
                            "    local sum = 0;\n"
                            "    for (i = 0; i < 8; i++)\n"
                            "    {\n"
                            "        sum += table[i] * 0.5 + scale(i, 2);\n"
                            "        table[i] = (table[i] + 1) % 8;\n"
                            "    }\n"
                            "    total = (total + sum) % 1000;\n"
                            "    local k = 0;\n"
                            "    while (k < 4) { k = k + 1; sum = sum + T.f(k); }\n"
                            "    do { k = k - 1; } while (k > 0);\n"
                            "    total = (total + T.sum5(sum, k, 1, 2, 3)) % 1000;\n"
                            "    total = (total + Math.round(Math.abs(sum)) + Math.randInt(0, 4) + Math.random()\n"
                            "             + Math.from0To1(Math.random(), range) + Math.to0To1(sum, range)\n"
                            "             + Math.wrap(-sum, 7) + Math.range(k, 0, 3) + Math.smoothstep(sum, 0, 10)\n"
                            "             + Math.sanitize(sum) + Math.pow(Math.PI, 2)) % 1000;\n"
                            "}")
                    .wasOk());

    EXPECT_EQ (heapCallsOfLaterRuns (e, 10000), 0);
#endif
}

// A plain function called from the callback again and again, with fewer
// arguments than it takes and with more, as a method, from inside another
// plain function and inside its own arguments: after the first run its
// scope objects are the kept ones.
TEST (EngineAllocation, PlainCallsAfterTheFirstAllocateNothing)
{
#if ! CORVANE_COUNTING_HOOKS
    GTEST_SKIP() << "heap calls are not counted in this build";
#else
    Engine e;
    ASSERT_TRUE (e.compile ("reg total = 0;\n"
                            "const var o = {};\n"
                            "function add(a, b) { return a + b; }\n"
                            "function twice(x) { return add(x, x); }\n"
                            "o.m = function(x) { return x + 1; };\n"
                            "function onNoteOn() { total = (total + add(1, 2) + add(3) + twice(4) + o.m(5)\n"
                            "                                + add(add(1, 2), add(3, twice(4))) + add(1, 2, 3)) % 1000; }")
                    .wasOk());

    EXPECT_EQ (heapCallsOfLaterRuns (e, 1000), 0);
#endif
}

// Recursion takes the function's spare scope objects: once a run went as
// deep, later runs allocate nothing, down to the deepest nesting calls may
// have, and each level still reads its own parameters.
TEST (EngineAllocation, RecursiveCallsAfterTheFirstRunAllocateNothing)
{
#if ! CORVANE_COUNTING_HOOKS
    GTEST_SKIP() << "heap calls are not counted in this build";
#else
    Engine e;
    ASSERT_TRUE (e.compile ("reg total = 0;\n"
                            "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
                            "function down(n, acc) { if (n == 0) return acc; return down(n - 1, acc + n); }\n"
                            "function odd(n) { return n == 0 ? 0 : even(n - 1); }\n"
                            "function even(n) { return n == 0 ? 1 : odd(n - 1); }\n"
                            "function onNoteOn() { total = fib(12) + down(190, 0) + odd(9) * 1000000; }")
                    .wasOk());

    EXPECT_EQ (heapCallsOfLaterRuns (e, 50), 0);
    EXPECT_EQ ((int) e.engine.evaluate ("total"), 144 + 190 * 191 / 2 + 1000000);
#endif
}

// The first thread that calls a function has a scope object of its own; a
// second thread (an audio thread after the script thread ran the
// initialisation) takes the function's other one: its plain calls allocate
// nothing after its first run either, also when the first thread calls
// again in between.
TEST (EngineAllocation, PlainCallsOfASecondThreadAllocateNothing)
{
#if ! CORVANE_COUNTING_HOOKS
    GTEST_SKIP() << "heap calls are not counted in this build";
#else
    Engine e;
    ASSERT_TRUE (e.compile ("reg total = 0;\n"
                            "function add(a, b) { return a + b; }\n"
                            "function twice(x) { return add(x, x); }\n"
                            "var first = twice(1);\n"
                            "function onNoteOn() { total = (total + add(1, 2) + twice(4)) % 1000; }")
                    .wasOk());
    ASSERT_TRUE (e.run (0).wasOk());

    int calls = -1;
    std::thread other ([&] { calls = heapCallsOfLaterRuns (e, 1000); });
    other.join();
    EXPECT_EQ (calls, 0);
    EXPECT_EQ ((int) e.engine.evaluate ("first"), 2);
#endif
}

// Calls inside arithmetic left by each kind of error (a call nested too
// deeply, also one refused at its start below calls of plain functions, the
// time-out, an error located in the body or in an argument, a breakpoint)
// end wholly: the function is no longer running, its parameters raise
// outside a call, the last returned value of each it left is void, and the
// next call runs and keeps its own number.
TEST (EngineTimeOut, CallsInsideArithmeticLeftByAnErrorEndWholly)
{
    const struct
    {
        const char* failing;
        const char* message;
        const char* keptByAdd1; // null: a number that depends on the depth limit
    } cases[] = {
        { "1 + deep(0)", "Maximum call depth exceeded", "" },
        { "1 + spin(1)", "Execution timed out", "" },
        { "1 + bad(1)", "bad input", "" },
        { "1 + add1(T.fail())", "bad input", "" },
        { "1 + add1(2) * brk(1)", "", "3" },
        { "2 * add1(1 + deep(0))", "Maximum call depth exceeded", "" },
        { "down(0)", "Maximum call depth exceeded", nullptr },
    };

    for (const auto& c : cases)
    {
        Engine e;
        e.engine.maximumExecutionTime = 0.05;
        const auto compiled = e.compile ("inline function add1(a) { return a + 1; }\n"
                                         "inline function deep(n) { return 1 + deep(n + 1); }\n"
                                         "inline function spin(a) { while (true) {} return a; }\n"
                                         "inline function bad(a) { return a + T.fail(); }\n"
                                         "inline function brk(a) { return a + T.stop(0); }\n"
                                         "function down(n) { return 1 + add1(n) + down(n + 1); }\n"
                                         "function onNoteOn() { return " + juce::String (c.failing) + "; }\n"
                                         "function onTimer() { return 2 * add1(3); }");
        ASSERT_TRUE (compiled.wasOk()) << compiled.getErrorMessage();

        const auto text = e.run (0).getErrorMessage();
        EXPECT_TRUE (text.isNotEmpty()) << c.failing;
        EXPECT_TRUE (text.contains (c.message)) << c.failing << ": " << text;

        auto& data = e.engine.getRootObject()->getSpecialData();

        for (auto* f : data.inlineFunctionList)
        {
            EXPECT_FALSE (f->isRunning()) << c.failing << ": " << f->name.toString();

            if (f->name != juce::Identifier ("add1"))
                EXPECT_EQ (f->getValueText(), "") << c.failing << ": " << f->name.toString();
            else if (c.keptByAdd1 != nullptr)
                EXPECT_EQ (f->getValueText(), c.keptByAdd1) << c.failing;

            const RootObject::InlineFunction::ParameterReference p (RootObject::CodeLocation(), f, 0);
            ScriptValues::Number n;
            std::optional<juce::var> v;
            const RootObject::Scope scope (nullptr, e.engine.getRootObject(), e.engine.getRootObject());
            juce::String error;

            try
            {
                p.getNumber (scope, n, v);
            }
            catch (const RootObject::Error& err)
            {
                error = err.errorMessage;
            }

            EXPECT_EQ (error, "Accessing parameter reference outside the function call") << c.failing << ": " << f->name.toString();
        }

        juce::var returned;
        EXPECT_TRUE (e.run (2, &returned).wasOk()) << c.failing;
        EXPECT_EQ (returned, juce::var (8)) << c.failing;

        for (auto* f : data.inlineFunctionList)
        {
            if (f->name == juce::Identifier ("add1"))
                EXPECT_EQ (f->getValueText(), "4") << c.failing;
        }
    }
}
