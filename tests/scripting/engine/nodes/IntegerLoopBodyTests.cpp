// A counting loop whose body is integer assignments runs it as compiled
// register steps (IntegerLoopBody.h). Each body shape, from starts of every
// kind, must leave what the same body leaves run through its nodes (a loop
// the compiler does not take: a while loop with the same statements); a
// site that sees integers, doubles and texts in turn stores what each
// gives; places found before a check point are found again after it (the
// thread that had the lock may have grown the root's list or changed a
// value's kind, replaced, shrunk or changed an array); a loop that never
// ends still times out in its budget.

#include "scripting/engine/CallDepth.h"
#include "scripting/engine/VantorSpecialData.h"
#include "scripting/engine/nodes/ControlFlowNodes.h"
#include "scripting/engine/nodes/IntegerLoopBody.h"
#include "scripting/engine/nodes/StorageNodes.h"
#include "scripting/engine/FunctionObject.h"
#include "scripting/engine/parser/Parser.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantor
{

namespace
{

using RootObject = VantorJavascriptEngine::RootObject;

juce::String kindAndValue (const juce::var& v)
{
    const char* kind = v.isInt() ? "int" : v.isInt64() ? "int64" : v.isDouble() ? "double" : v.isBool() ? "bool"
                     : v.isString() ? "string" : v.isArray() ? "array" : v.isUndefined() ? "undefined" : v.isVoid() ? "void" : "other";
    return juce::String (kind) + " " + v.toString();
}

// The first statement of kind T in the tree under s (its children in order,
// depth first, an assignment's target and value among them), or null.
template <typename T>
T* findStatement (RootObject::Statement* s)
{
    if (s == nullptr)
        return nullptr;

    if (auto* t = dynamic_cast<T*> (s))
        return t;

    if (auto* a = dynamic_cast<RootObject::Assignment*> (s))
    {
        if (auto* t = findStatement<T> (a->target.get()))
            return t;

        return findStatement<T> (a->newValue.get());
    }

    for (int i = 0; auto* child = s->getChildStatement (i); ++i)
        if (auto* t = findStatement<T> (child))
            return t;

    return nullptr;
}

// What running code leaves: the kinds and values of the names, or the
// error it raised (without its location).
juce::String outcomeOf (const juce::String& code, const juce::StringArray& names)
{
    RootObject::Ptr root (new RootObject());
    root->getSpecialData().globals = new juce::DynamicObject();

    try
    {
        root->execute (code, true);
    }
    catch (const RootObject::Error& e)
    {
        return "error " + e.errorMessage.upToFirstOccurrenceOf (" in ", false, false);
    }

    juce::StringArray values;

    for (const auto& n : names)
        values.add (n + ": " + kindAndValue (root->evaluate (n)));

    return values.joinIntoString (", ");
}

// What evaluating code gives: its value's kind and text, or its error.
juce::String outcomeOfEvaluating (RootObject& root, const juce::String& code)
{
    try
    {
        return kindAndValue (root.evaluate (code));
    }
    catch (const RootObject::Error& e)
    {
        return "error " + e.errorMessage.upToFirstOccurrenceOf (" in ", false, false);
    }
}

TEST (IntegerLoopBody, CompilesIntegerAssignmentsOnlyAndLeavesOtherBodiesToTheNodes)
{
    struct Case
    {
        const char* loop;
        bool compiled;
    };

    const Case cases[] = {
        { "for (i = 0; i < 4; i++) s = (s + t[(n + i) % 16] * v + i) % 65536;", true },
        { "for (i = 0; i < 4; i++) { s += t[i]; r = r * 3 - s; q %= 7; }", true },
        { "for (i = 4; i > 0; i--) s -= i * 2;", true },
        { "for (var q = 0; q < 300; q++) s = (s * 31 + q * v) % 100003;", true },
        { "for (i = 0; i < n; i++) s += i;", false },        // a bound that is no literal
        { "for (i = 0; i < 4; i += 1) s += i;", false },     // a step that is no ++ or --
        { "for (i = 0; i < 4; i++) s = i;", false },         // no operator: the general way stores an int
        { "for (i = 0; i < 4; i++) s = s / 2;", false },
        { "for (i = 0; i < 4; i++) s = s & 3;", false },
        { "for (i = 0; i < 4; i++) s = s + 0.5;", false },
        { "for (i = 0; i < 4; i++) s = s + f();", false },
        { "for (i = 0; i < 4; i++) t[0] = s + 1;", false },
        { "for (i = 0; i < 4; i++) { s += i; if (s > 3) break; }", false },
        { "for (i = 0; i < 4; i++) s++;", false },
        { "for (i = 0; i < 4; i++) {}", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.loop);
        RootObject::Ptr root (new RootObject());
        root->execute ("var s = 0; var n = 1; var v = 2; reg r = 0; var q = 5; const var t = [1, 2, 3, 4];"
                       "function f() { return 1; }",
                       true);
        RootObject::Parser parser (c.loop, {}, *root);
        parser.preprocessDeclarations (c.loop, {});
        const auto statement = parser.readStatement();
        auto* loop = dynamic_cast<RootObject::LoopStatement*> (statement.get());
        ASSERT_NE (loop, nullptr);
        EXPECT_EQ (loop->hasIntegerBody(), c.compiled);
    }
}

TEST (IntegerLoopBody, EveryBodyShapeLeavesWhatItsNodesLeave)
{
    // Each body runs in a for loop the compiler takes and in a while loop
    // of the same statements, from the same start of s (and of the other
    // variables' kinds), and must leave the same values of the same kinds
    // or raise the same error. The starts and operands cross into doubles,
    // texts, arrays, undefined, the 64-bit limits and elements outside the
    // array; a statement that refuses at some step (i reaching a value)
    // hands that step and the rest of the run to the nodes.
    const char* bodies[] = {
        "s = (s + t[(x + i) % 16] * v + i) % 65536;",
        "s += t[(x + i) % 16];",
        "s = s * v + i; s %= 1000;",
        "s -= i * x; w = s + w * 3;",
        "s = (s + i) % x;",
        "s = s % (i - 3);",
        "s = t[i - 2] + s;",
        "s = t[i * 5] - i;",
        "s *= x; s = s - 1;",
        "w += i; s = w * w + s;",
        "s = (s + t[i % 4]) % -4; r += s;",
        "r = r * 31 + t[(i + r) % 16]; r %= 100003;",
        "s = g[i % 3] + s;",
        "s = s + i % 4 - i * -3;",
        "s = 1 + s; s = 2 * s; s = s % 8; s = s - x; s = -9223372036854775807 + s;",
        "s %= x;", "s %= -1; s = s - 1;", "s = s % -16;", "s = s - x - 9223372036854775807;", "s = x - s * i;",
        "r = r + t[i]; s = r % x;", "s = t[x] + s;", "s = s + true;", "s = (s * false) % 3 + i;", "s = g[x] * 2;",
        "s = (i * 4294967296) * (i * 4294967296) * x + s;", "s = s % 4294967296;", "s = s % 1;",
        "s = (s * 4294967296) % 4294967296 + i * 4294967296;", "w = w * w + x; w %= 1; s += w;", "s = s * v * v * v * v * v * v * v * v * v * v * v;",
        "s = s - -9223372036854775807 - 1; s = s % 3;", "x = x + 1; s = s % x;", "i = i + 1; s += i;", "i = i * 2; s += i;",
    };

    const char* starts[] = { "0", "-7", "2.5", "\"7\"", "true", "[1]", "undefined", "9223372036854775807", "-9223372036854775807 - 1" };
    const char* xs[] = { "3", "0", "-2", "2.5", "\"2\"", "4294967296" };

    for (const auto* body : bodies)
    {
        {
            // The for loop takes its compiled body (else both sides would
            // run the nodes).
            SCOPED_TRACE (body);
            RootObject::Ptr root (new RootObject());
            root->execute ("const var t = [3, 1]; var g = [1]; var v = 1; var w = 1; reg r = 2; var x = 1; var s = 0;", true);
            const auto loop = juce::String ("for (i = 0; i < 12; i++) { ") + body + " }";
            RootObject::Parser parser (loop, {}, *root);
            parser.preprocessDeclarations (loop, {});
            const auto statement = parser.readStatement();
            auto* parsed = dynamic_cast<RootObject::LoopStatement*> (statement.get());
            ASSERT_NE (parsed, nullptr);
            EXPECT_TRUE (parsed->hasIntegerBody());
        }

        for (const auto* start : starts)
        {
            for (const auto* x : xs)
            {
                const auto setup = juce::String ("const var t = [3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3];\n"
                                                 "var g = [1, 2.5, \"z\"]; var v = 100; var w = 1; reg r = 2;\n"
                                                 "var x = ")
                                   + x + "; var s = " + start + ";\n";
                const auto compiled = setup + "for (i = 0; i < 12; i++) { " + body + " }";
                const auto general = setup + "var i = 0; while ((i < 12) && true) { " + body + " i++; }";
                SCOPED_TRACE (compiled);
                const juce::StringArray names { "s", "w", "r", "i" };
                EXPECT_EQ (outcomeOf (compiled, names), outcomeOf (general, names));
            }
        }
    }
}

TEST (IntegerLoopBody, CallbackLocalsParametersAndFunctionVariablesCountAsTheNodesCount)
{
    // The note loop and the typical note of the benchmarks, over callback
    // locals and parameters, and a function's own variables; against the
    // same arithmetic in C++ and the same script through the nodes.
    VantorJavascriptEngine engine (nullptr, nullptr);
    engine.registerCallbackName ("onNote", 2, 5.0);
    engine.registerCallbackName ("typical", 2, 5.0);
    const auto r = engine.executeCode ("const var table = [3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3];\n"
                                       "function onNote(note, velocity) { local s = 0;\n"
                                       "  for (i = 0; i < 64; i++) s = (s + table[(note + i) % 16] * velocity + i) % 65536; return s; }\n"
                                       "function typical(note, velocity) { local n = note + 12; local s = 0;\n"
                                       "  for (k = 0; k < 8; k++) s += table[(n + k) % 16]; return s * velocity + n; }\n",
                                       true);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    const int table[] = { 3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3 };

    for (const int note : { 0, 5, 60, 127, -3 })
    {
        for (const auto& velocity : std::initializer_list<juce::var> { 100, -7, 2.5 })
        {
            SCOPED_TRACE (juce::String (note) + ", " + velocity.toString());
            const juce::var arguments[] = { note, velocity };
            juce::Result result = juce::Result::ok();
            const auto noteLoop = engine.executeCallbackWith (0, arguments, 2, &result);
            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
            const auto typical = engine.executeCallbackWith (1, arguments, 2, &result);
            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

            if (velocity.isInt() && note >= 0)
            {
                juce::int64 s = 0, t = 0;

                for (int i = 0; i < 64; ++i)
                    s = (s + table[(note + i) % 16] * (int) velocity + i) % 65536;

                for (int k = 0; k < 8; ++k)
                    t += table[(note + 12 + k) % 16];

                EXPECT_EQ ((juce::int64) noteLoop, s);
                EXPECT_EQ ((juce::int64) typical, t * (int) velocity + note + 12);
            }

            // The same code through the nodes (a while loop).
            const auto general = outcomeOf ("const var table = [3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3];\n"
                                            "var note = " + juce::String (note) + "; var velocity = " + velocity.toString()
                                            + "; var s = 0; var i = 0;\n"
                                              "while ((i < 64) && true) { s = (s + table[(note + i) % 16] * velocity + i) % 65536; i++; }",
                                            { "s" });
            EXPECT_EQ ("s: " + kindAndValue (noteLoop), general);
        }
    }

    // A function's variables (its scope object) and a for loop's var; a
    // function's parameters, read and stored by the loop (read through
    // parameter nodes, stored through plain names: the same storage). Each
    // against the same function with the loop written as a while loop.
    struct InFunction
    {
        const char* function;
        const char* calls;
    };

    const InFunction inFunctions[] = {
        { "function f(a) { var s = 1; for (var j = 0; j < 20; j++) { s = s * a + j; s %= 997; } return s; }",
          "var x = [f(3), f(-5), f(2.5), f(\"4\")];" },
        { "function g(a, s) { for (var j = 0; j < 20; j++) { s = s * a + j; s %= 997; a += 1; } return s * 1000 + a; }",
          "var x = [g(3, 1), g(-5, 2), g(2.5, 1), g(\"4\", 1), g(7)];" },
    };

    for (const auto& c : inFunctions)
    {
        SCOPED_TRACE (c.function);
        const auto asWhile = juce::String (c.function)
                                 .replace ("for (var j = 0; j < 20; j++) {", "var j = 0; while ((j < 20) && true) {")
                                 .replace ("} return", "j++; } return");
        ASSERT_NE (asWhile, juce::String (c.function));
        EXPECT_EQ (outcomeOf (juce::String (c.function) + "\n" + c.calls, { "x" }), outcomeOf (asWhile + "\n" + c.calls, { "x" }));
    }

    // The loop in g is the compiled one, and it reads a parameter through
    // its parameter node (else both sides above ran the nodes).
    {
        RootObject::Ptr root (new RootObject());
        root->execute ("function g(a, s) { for (var j = 0; j < 20; j++) { s = s * a + j; s %= 997; a += 1; } return s * 1000 + a; }", true);
        RootObject::FunctionObject::Ptr g (dynamic_cast<RootObject::FunctionObject*> (root->getProperty ("g").getObject()));
        ASSERT_NE (g, nullptr);
        auto* loop = findStatement<RootObject::LoopStatement> (g->body.get());
        ASSERT_NE (loop, nullptr);
        EXPECT_TRUE (loop->hasIntegerBody());
        EXPECT_NE (findStatement<RootObject::ParameterName> (loop), nullptr);
    }
}

TEST (IntegerLoopBody, ASiteSeeingIntegersDoublesAndTextsInTurnStoresWhatEachGives)
{
    // One loop node, its operands' kinds changing between runs, past the
    // point where it stops trying its compiled body.
    RootObject::Ptr compiled (new RootObject()), general (new RootObject());
    compiled->execute ("function f(x) { var s = 1; for (i = 0; i < 10; i++) { s = (s * 3 + x) % 1000; s += i; } return s; }", true);
    general->execute ("function f(x) { var s = 1; var i = 0; while ((i < 10) && true) { s = (s * 3 + x) % 1000; s += i; i++; } return s; }", true);

    const juce::var arguments[] = { 3, 2.5, "ab", 7, -4, juce::var(), 11, 1.5, 6, 8, 9, 10, 12, 13, "1", 14, 15, 16 };

    for (int round = 0; round < 2; ++round)
    {
        for (const auto& x : arguments)
        {
            compiled->setProperty ("x", x);
            general->setProperty ("x", x);
            EXPECT_EQ (outcomeOfEvaluating (*compiled, "f(x)"), outcomeOfEvaluating (*general, "f(x)"))
                << "x = " << x.toString() << ", round " << round;
        }
    }
}

TEST (IntegerLoopBody, PlacesAreFoundAgainAfterACheckPointThatHandedTheLockOver)
{
    // The thread that has the lock at a hand-over grows the root's list of
    // names (its values move), removes s and makes it again (at another
    // place), or turns s into a text; the loop must read and store where the values
    // are now and as they are now. The holder notes the counter at its last
    // hand-over, from where the outcome is known.
    struct ChangingHolder : ScriptSlices::Holder
    {
        ChangingHolder (RootObject& r, int m) : root (r), mode (m) {}

        void handOver() override
        {
            lastCounter = (juce::int64) root.getProperty ("i");
            ++handOvers;

            if (mode == 0)
            {
                for (int k = 0; k < 40; ++k)
                    root.setProperty ("grown" + juce::String (handOvers) + "_" + juce::String (k), k);
            }
            else if (mode == 1)
            {
                // s moves to the end of the list, w to its place (the list
                // keeps its storage: a loop that kept their addresses would
                // read and store the wrong variables).
                root.removeProperty ("s");
                root.setProperty ("s", 0);
                root.setProperty ("w", 0);
            }
            else if (handOvers == 2)
            {
                root.setProperty ("s", "t");
            }
        }

        RootObject& root;
        const int mode;
        int handOvers = 0;
        juce::int64 lastCounter = 0;
    };

    const auto expected = [] (juce::int64 from, juce::int64 s, juce::int64 w)
    {
        for (auto i = from; i < 3000; ++i)
        {
            s = (s + i) % 1000;
            w += s;
        }

        return juce::String (s) + " / " + juce::String (w) + " / 3000";
    };

    for (const int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE ("mode " + juce::String (mode));
        RootObject::Ptr root (new RootObject());
        root->execute ("var i = 0; var s = 0; var w = 0; var a = 0; var b = 0; var c = 0;", true);
        ChangingHolder holder (*root, mode);
        const std::atomic<int> askers { 1 };
        juce::String error;

        try
        {
            const ScriptSlices::Scope slices (holder, &askers);
            root->execute ("for (i = 0; i < 3000; i++) { s = (s + i) % 1000; w += s; }", true);
        }
        catch (const RootObject::Error& e)
        {
            error = e.errorMessage.upToFirstOccurrenceOf (" in ", false, false);
        }

        ASSERT_GE (holder.handOvers, 2);
        // The values (a hand-over at the last check leaves the holder's
        // own 32-bit ones).
        const auto outcome = root->evaluate ("s").toString() + " / " + root->evaluate ("w").toString() + " / "
                             + root->evaluate ("i").toString();

        if (mode == 0)
        {
            EXPECT_EQ (error, "");
            EXPECT_EQ (outcome, expected (0, 0, 0));
        }
        else if (mode == 1)
        {
            EXPECT_EQ (error, "");
            EXPECT_EQ (outcome, expected (holder.lastCounter, 0, 0));
        }
        else
        {
            EXPECT_EQ (error, "'%' is not allowed on the String type");
            EXPECT_EQ (kindAndValue (root->evaluate ("s")), "string t");
            EXPECT_EQ ((juce::int64) root->evaluate ("i"), holder.lastCounter);
        }
    }
}

TEST (IntegerLoopBody, ArraysChangedAtAHandOverAreReadAsTheyAreNow)
{
    // At its first hand-over the thread that has the lock replaces the
    // array a variable holds, shrinks it, turns an element into a text or a
    // double, or changes a constant array's elements. The loop must go on
    // as the nodes do from that step: the same loop run through its nodes
    // (a while loop) up to the counter of the hand-over, the same change,
    // and the rest through the nodes.
    using Change = void (*) (RootObject&);
    static const Change changes[] = {
        [] (RootObject& r) { r.setProperty ("t", juce::Array<juce::var> { 10, 20, 30, 40 }); },
        [] (RootObject& r) { r.getProperty ("t").getArray()->resize (2); },
        [] (RootObject& r) { r.getProperty ("t").getArray()->set (1, "x"); },
        [] (RootObject& r) { r.getProperty ("t").getArray()->set (3, 2.5); },
        [] (RootObject& r) { r.evaluate ("c").getArray()->set (2, (juce::int64) 9223372036854775807LL); },
        [] (RootObject& r) { r.evaluate ("c").getArray()->clear(); },
        [] (RootObject& r) { r.setProperty ("t", "abcd"); },
    };

    struct ChangingHolder : ScriptSlices::Holder
    {
        ChangingHolder (RootObject& r, Change c) : root (r), change (c) {}

        void handOver() override
        {
            if (handOvers++ == 0)
            {
                counter = (juce::int64) root.getProperty ("i");
                change (root);
            }
        }

        RootObject& root;
        const Change change;
        int handOvers = 0;
        juce::int64 counter = -1;
    };

    const juce::String setup = "var i = 0; var s = 0; var w = 0; var t = [1, 2, 3, 4]; const var c = [5, 6, 7, 8];";
    const juce::String body = "s = (s + t[i % 4]) % 100000; w = w * 3 + c[(i + s) % 4];";

    for (size_t k = 0; k < std::size (changes); ++k)
    {
        SCOPED_TRACE ("change " + juce::String ((int) k));
        RootObject::Ptr compiled (new RootObject());
        compiled->execute (setup, true);
        ChangingHolder holder (*compiled, changes[k]);
        const std::atomic<int> askers { 1 };
        juce::String error;

        try
        {
            const ScriptSlices::Scope slices (holder, &askers);
            compiled->execute ("for (i = 0; i < 3000; i++) { " + body + " }", true);
        }
        catch (const RootObject::Error& e)
        {
            error = e.errorMessage.upToFirstOccurrenceOf (" in ", false, false);
        }

        ASSERT_GE (holder.handOvers, 1);
        ASSERT_GE (holder.counter, 0);

        RootObject::Ptr general (new RootObject());
        general->execute (setup, true);
        juce::String generalError;

        try
        {
            general->execute ("while ((i < " + juce::String (holder.counter) + ") && true) { " + body + " i++; }", true);
            changes[k] (*general);
            general->execute ("while ((i < 3000) && true) { " + body + " i++; }", true);
        }
        catch (const RootObject::Error& e)
        {
            generalError = e.errorMessage.upToFirstOccurrenceOf (" in ", false, false);
        }

        EXPECT_EQ (error, generalError);

        for (const auto* name : { "s", "w", "i" })
            EXPECT_EQ (kindAndValue (compiled->evaluate (name)), kindAndValue (general->evaluate (name))) << name;
    }
}

TEST (IntegerLoopBody, ALoopThatRunsTooLongStillTimesOut)
{
    VantorJavascriptEngine engine (nullptr, nullptr);
    engine.maximumExecutionTime = 0.2;
    engine.registerCallbackName ("endless", 0, 5.0);
    const auto r = engine.executeCode ("function endless() { local s = 0;\n"
                                       "  for (i = 0; i < 9000000000000; i++) s = (s + i * 3) % 65536; return s; }",
                                       true);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    const auto start = juce::Time::getMillisecondCounterHiRes();
    juce::Result result = juce::Result::ok();
    engine.executeCallback (0, &result);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) * 0.001;

    EXPECT_TRUE (result.getErrorMessage().contains ("Execution timed out")) << result.getErrorMessage();
    EXPECT_LT (seconds, 5.0);
}

TEST (IntegerLoopBodyThreads, ThreadsRunningOneCompiledLoopAtOnceEachUseTheirOwnVariables)
{
    // One compiled loop, four threads, each call with its own scope object
    // (the function's variables) and its own factor: the places each run
    // reads and stores are that run's own.
    RootObject::Ptr root (new RootObject());
    root->execute ("function mix(a) { var t = 1; for (var q = 0; q < 300; q++) t = (t * 31 + q * a) % 100003; return t; }", true);
    RootObject::FunctionObject::Ptr f (dynamic_cast<RootObject::FunctionObject*> (root->getProperty ("mix").getObject()));
    ASSERT_NE (f, nullptr);

    const auto expected = [] (juce::int64 a)
    {
        juce::int64 t = 1;

        for (juce::int64 q = 0; q < 300; ++q)
            t = (t * 31 + q * a) % 100003;

        return t;
    };

    constexpr int numThreads = 4, numCalls = 500;
    test::StartGate gate;
    std::atomic<int> wrong { 0 }, done { 0 };

    auto run = [&] (int thread)
    {
        const RootObject::Scope scope (nullptr, root, root.get());
        gate.arriveAndWait();

        for (int i = 0; i < numCalls; ++i)
        {
            const int a = thread * 1000 + i;
            const juce::var arguments[] = { a };
            const auto r = f->invoke (scope, juce::var::NativeFunctionArgs (juce::var(), arguments, 1));

            if ((juce::int64) r != expected (a))
                wrong.fetch_add (1);
        }

        done.fetch_add (1);
    };

    std::thread threads[numThreads] = { std::thread (run, 0), std::thread (run, 1), std::thread (run, 2), std::thread (run, 3) };
    EXPECT_TRUE (gate.openWhenArrived (numThreads));
    EXPECT_TRUE (test::waitFor ([&] { return done.load() == numThreads; }, 60000)) << "the calling threads did not finish";

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (wrong.load(), 0);
}

} // namespace

} // namespace vantor
