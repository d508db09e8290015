// The shortcuts of the hot paths against the general way they stand for:
// a call of a function whose body stores and calls nothing ends without
// comparing its scope's names (ReleaseCheck.h), while every call holds its
// callee to its end (one that its body, a function it calls, an argument or
// another thread drops); a counting loop reads its comparison and steps its
// counter without their nodes' calls (every shape of counter and bound
// answering what the loop written the general way answers, also where the
// step hands the condition the counter it stored); an arithmetic integer
// assigned to a variable in its slot stores what the general way stores,
// for every kind of value the variable and the operand may hold and at
// the 64-bit limits, run as a statement and as an operand; a
// remainder by a power of two is the remainder of a division, sign
// included; a remainder of doubles rounds both to integers first.

#include "scripting/engine/CallDepth.h"
#include "scripting/engine/FunctionObject.h"
#include "scripting/engine/InlineFunction.h"
#include "scripting/engine/VantorSpecialData.h"
#include "scripting/engine/nodes/ControlFlowNodes.h"
#include "scripting/engine/nodes/LiteralNodes.h"
#include "scripting/engine/nodes/OptimizationPass.h"
#include "scripting/engine/parser/Parser.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace vantor
{

namespace
{

using RootObject = VantorJavascriptEngine::RootObject;
using test::sleepUntil;
using test::StartGate;
using test::waitFor;

struct Script
{
    Script() { root->getSpecialData().globals = new juce::DynamicObject(); }

    void run (const juce::String& code)
    {
        try
        {
            root->execute (code, true);
        }
        catch (const RootObject::Error& e)
        {
            ADD_FAILURE() << e.errorMessage << " at " << e.lineNumber << ":" << e.columnNumber << " of " << code;
        }
    }

    juce::var eval (const juce::String& code)
    {
        try
        {
            return root->evaluate (code);
        }
        catch (const RootObject::Error& e)
        {
            ADD_FAILURE() << e.errorMessage << " in " << code;
            return {};
        }
    }

    RootObject::Ptr root { new RootObject() };
};

// A pass that replaces a return statement's expression by the literal 42:
// as a new return statement, or (inBlock) as a block holding one (no
// longer a body of one return statement).
struct ReturnedToLiteral : OptimizationPass
{
    explicit ReturnedToLiteral (bool b) : inBlock (b) {}

    juce::String getPassName() const override { return "ReturnedToLiteral"; }

    Statement::Ptr getOptimizedStatement (Statement*, Statement* child) override
    {
        auto* r = dynamic_cast<RootObject::ReturnStatement*> (child);

        if (r == nullptr || dynamic_cast<const RootObject::LiteralValue*> (r->getReturnedExpression()) != nullptr)
            return nullptr;

        auto literal = std::make_unique<RootObject::ReturnStatement> (
            child->location, std::make_unique<RootObject::LiteralValue> (child->location, juce::var (42)));

        if (! inBlock)
            return literal;

        auto block = std::make_unique<RootObject::BlockStatement> (child->location);
        block->statements.push_back (std::move (literal));
        return block;
    }

    const bool inBlock;
};

TEST (CallShortcuts, TellsBodiesThatStoreAndCallNothing)
{
    struct Case
    {
        const char* body;
        bool releasesNothing;
    };

    const Case cases[] = {
        { "return a + b;", true },
        { "", true },
        { "return a < b ? a * 2 : b % 4;", true },
        { "if (a > b) return a - b; return (a | b) ^ 3;", true },
        { "if (a) return 1;", true },
        { "return a && b || !a;", true },
        { "return this;", true },
        { "return g(a);", false },
        { "f = 0; return a;", false },
        { "a = 1; return a;", false },
        { "a++; return a;", false },
        { "var c = a; return c;", false },
        { "return a[0];", false },
        { "return a.x;", false },
        { "return [a, b];", false },
        { "for (i = 0; i < 2; i++) {} return a;", false },
        { "if (a) { return 1; } else { g(); }", false },
        { "return a ? b : g();", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        Script s;
        s.run (juce::String ("function g() { return 1; }\nfunction f(a, b) { ") + c.body + " }");

        auto* f = dynamic_cast<RootObject::FunctionObject*> (s.root->getProperty ("f").getObject());
        ASSERT_NE (f, nullptr);
        EXPECT_EQ (f->bodyReleasesNothing(), c.releasesNothing);
    }
}

TEST (CallShortcuts, APassThatRewritesABodyHasItToldAgain)
{
    // The passes run after the initialisation code, which may have called
    // the function already: a body rewritten into one that may store must
    // not keep the earlier answer (its calls would end by the old layout).
    struct OneToArray : OptimizationPass
    {
        juce::String getPassName() const override { return "OneToArray"; }

        Statement::Ptr getOptimizedStatement (Statement*, Statement* child) override
        {
            auto* literal = dynamic_cast<RootObject::LiteralValue*> (child);

            if (literal == nullptr || ! (literal->value.isInt() || literal->value.isInt64()) || (int) literal->value != 1)
                return nullptr;

            return std::make_unique<RootObject::ArrayDeclaration> (child->location);
        }
    };

    Script s;
    s.root->getSpecialData().optimizationPasses.push_back (std::make_unique<OneToArray>());
    s.run ("function f(a) { return a + 1; }\nvar r = f(2);");

    auto* f = dynamic_cast<RootObject::FunctionObject*> (s.root->getProperty ("f").getObject());
    ASSERT_NE (f, nullptr);
    EXPECT_EQ (s.eval ("r").toString(), "3");
    EXPECT_FALSE (f->bodyReleasesNothing()) << "the answer from before the pass was kept";
}

TEST (CallShortcuts, AOneReturnBodyRewrittenByAPassReturnsTheRewrittenValue)
{
    // A call on a frame evaluates a one-return body's expression straight
    // away, noted at its first call; a pass that replaces the return
    // statement after the initialisation code called the function must have
    // the new body run (the old nodes are gone), as an operand and as a
    // value: a new return statement, and a block holding one (no longer a
    // body of one return statement).
    for (const bool inBlock : { false, true })
    {
        SCOPED_TRACE (inBlock ? "a block holding the new return" : "a new return");
        Script s;
        s.root->getSpecialData().optimizationPasses.push_back (std::make_unique<ReturnedToLiteral> (inBlock));
        s.run ("function f(a, b) { return a * 10 + b; }\nvar r = f(1, 2) + 0;\nvar t = [f(3, 4)];");

        auto* f = dynamic_cast<RootObject::FunctionObject*> (s.root->getProperty ("f").getObject());
        ASSERT_NE (f, nullptr);
        EXPECT_EQ (s.eval ("r").toString(), "12");
        EXPECT_EQ (s.eval ("t[0]").toString(), "34");
        EXPECT_TRUE (f->bodyRunsOnFrame());
        EXPECT_EQ (s.eval ("f(5, 6) + 1").toString(), "43");
        EXPECT_EQ (s.eval ("[f(5, 6)][0]").toString(), "42");
    }
}

TEST (CallShortcuts, ACalleeThatTheCallDropsStaysHeldUntilTheCallEnds)
{
    // Each drops the function it calls while that runs (its body, a function
    // it calls, or an argument evaluated before the body); the function must
    // run to its end all the same (a sanitizer build sees a freed one).
    struct Case
    {
        const char* code;
        const char* result;
    };

    const Case cases[] = {
        { "function f(x) { f = 0; return x + 1; }\nvar r = f(1) + 1;", "3" },
        { "function f(x) { return h(x) + x; }\nfunction h(x) { f = 0; return x; }\nvar r = f(2);", "4" },
        { "function f(x) { return x * 2; }\nfunction g() { f = 0; return 3; }\nvar r = f(g());", "6" },
        { "function f(x, y) { return x + y; }\nfunction g() { f = 0; return 3; }\nvar r = f(1, g());", "4" },
        // On a frame (a one-return body), the name stored over by an
        // argument, as an operand and as a value.
        { "function f(x, y) { return x * 10 + y; }\nvar r = f(f = 0, 2) + 1;", "3" },
        { "function f(x, y) { return x * 10 + y; }\nvar r = [f(1, f = 0)][0];", "10" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        Script s;
        s.run (c.code);
        EXPECT_EQ (s.eval ("r").toString(), c.result);
        EXPECT_EQ (s.eval ("f").toString(), "0");
    }
}

TEST (CallShortcuts, PureCallsGiveWhatTheyGaveAndNestAndRecurse)
{
    Script s;
    s.run ("function add(a, b) { return a + b; }\n"
           "function pick(a, b) { if (a > b) return a; return b; }\n"
           "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
           "var sum = 0;\n"
           "for (j = 0; j < 100; j++) sum = add(sum, j) % 1000;\n"
           "var nested = add(add(1, 2), pick(add(3, 4), 5));\n"
           "var texts = add(\"a\", add(1, \"b\"));\n");

    EXPECT_EQ (s.eval ("sum").toString(), "950");
    EXPECT_EQ (s.eval ("nested").toString(), "10");
    EXPECT_EQ (s.eval ("texts").toString(), "a1b");
    EXPECT_EQ (s.eval ("fib(15)").toString(), "610");

    // "this" of a body that reads it: the object a method is called on, and
    // the calling level's object for a plain call, also after an error.
    s.run ("function self() { return this; }\n"
           "var o = { v: 1 };\n"
           "o.self = self;\n"
           "var method = o.self() == o;\n"
           "var plain = typeof self();\n"
           "function bad(a) { return a - {}; }\n");
    EXPECT_TRUE ((bool) s.eval ("method"));
    EXPECT_EQ (s.eval ("plain").toString(), "object");

    try
    {
        s.root->execute ("var x = bad(1);", true);
        ADD_FAILURE() << "no error";
    }
    catch (const RootObject::Error&)
    {
    }

    EXPECT_TRUE ((bool) s.eval ("o.self() == o"));
    EXPECT_EQ (s.eval ("add(2, 3)").toString(), "5");

    // The callee stored again between calls is the one called.
    s.run ("add = function(a, b) { return a * b; };\nvar product = add(6, 7);");
    EXPECT_EQ (s.eval ("product").toString(), "42");
}

// What running code gives: the value's text, or the error's message and
// place.
juce::String locatedOutcomeOf (Script& s, const juce::String& code)
{
    try
    {
        s.root->execute (code, true);
        return s.eval ("r").toString();
    }
    catch (const RootObject::Error& e)
    {
        return "error: " + e.errorMessage + " at " + juce::String (e.lineNumber) + ":" + juce::String (e.columnNumber);
    }
}

RootObject::InlineFunction::Object* inlineFunction (Script& s, const char* name)
{
    return dynamic_cast<RootObject::InlineFunction::Object*> (s.eval (name).getObject());
}

bool runsOnFrame (RootObject::InlineFunction::Object& f)
{
    const RootObject::Statement* statement = nullptr;
    return f.findFrameReturn (statement) != nullptr;
}

TEST (InlineCallShortcuts, TellsOneReturnBodiesThatReadOnlyTheirParameters)
{
    struct Case
    {
        const char* body;
        bool onFrame;
    };

    const Case cases[] = {
        { "return a + b;", true },
        { "return a < b ? a * 2 : b % 4;", true },
        { "return (a | b) ^ x;", true },
        { "return a && b || !a;", true },
        { "", false },
        { "if (a) return 1;", false },
        { "local t = a; return t;", false },
        { "return g(a);", false },
        { "return h(a, b);", false },
        { "return x = a;", false },
        { "return a[0];", false },
        { "return a.x;", false },
        { "return [a, b];", false },
        { "return a; return b;", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        Script s;
        s.run (juce::String ("var x = 3;\nfunction g(v) { return v; }\ninline function h(a, b) { return a; }\n"
                             "inline function f(a, b) { ") + c.body + " }");

        auto* f = inlineFunction (s, "f");
        ASSERT_NE (f, nullptr);
        EXPECT_EQ (runsOnFrame (*f), c.onFrame);
    }
}

TEST (InlineCallShortcuts, AnArgumentThatDeclaresTheFunctionAgainHasTheNewBodyRun)
{
    // The arguments run before the body, as in any call: a new body that an
    // argument declared is the one the call runs (the old one is gone),
    // whether or not it runs on a frame itself.
    struct Case
    {
        const char* newBody;
        const char* expected;
    };

    const Case cases[] = {
        { "return a - b;", "4" },
        { "local t = a; return t + b;", "6" },
        { "return a * 10 + b;", "51" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.newBody);
        Script s;
        s.run (juce::String ("inline function f(a, b) { return a * 10 + b; }\n"
                             "var first = f(2, 3) + 0;\n"
                             "var r = f(typeof (exec(\"inline function f(a, b) { ") + c.newBody + " }\")) == \"undefined\" ? 5 : 0, 1) + 0;");

        EXPECT_EQ (s.eval ("first").toString(), "23");
        EXPECT_EQ (s.eval ("r").toString(), c.expected);
        EXPECT_EQ (s.eval ("f(7, 2) + 0").toString(), juce::String (c.newBody).contains ("-") ? "5" : (juce::String (c.newBody).contains ("local") ? "9" : "72"));
    }
}

TEST (InlineCallShortcuts, AFrameHoldsUpToEightParameters)
{
    // The frame is a fixed array: one more parameter takes the general way,
    // which gives the same sums.
    for (const int numParameters : { 0, 1, 8, 9, 12 })
    {
        SCOPED_TRACE (numParameters);
        juce::StringArray names, arguments;
        juce::String sum ("0");

        for (int i = 0; i < numParameters; ++i)
        {
            names.add ("p" + juce::String (i));
            arguments.add (juce::String (i + 1));
            sum << " + p" << i << " * " << (i + 1);
        }

        Script s;
        s.run ("inline function f(" + names.joinIntoString (", ") + ") { return " + sum + "; }\n"
               "var r = f(" + arguments.joinIntoString (", ") + ") + 0;");

        auto* f = inlineFunction (s, "f");
        ASSERT_NE (f, nullptr);
        EXPECT_EQ (runsOnFrame (*f), numParameters <= RootObject::InlineFunction::Object::maxFrameParameters);

        int expected = 0;

        for (int i = 1; i <= numParameters; ++i)
            expected += i * i;

        EXPECT_EQ (s.eval ("r").toString(), juce::String (expected));
    }
}

TEST (InlineCallShortcuts, CallsOnAFrameGiveWhatTheGeneralWayGives)
{
    // Each body once as it is (one return: on a frame) and once after a
    // local declaration (the general way); the call read as a number
    // (inside arithmetic) and as a value. Both must give the same value or
    // the same located error, and leave the same returned value for the
    // debugger.
    struct Case
    {
        const char* body;
        const char* call;
    };

    const Case cases[] = {
        { "return a + b;", "f(1, 2) + 0" },
        { "return a + b;", "f(2.5, 1) * 2" },
        { "return a + b;", "f(\"x\", 1) + \"\"" },           // the first argument no number
        { "return a + b;", "f(1, \"y\") + \"\"" },           // the second one
        { "return a + b;", "f(true, 2) + 0" },
        { "return a + b;", "f(2147483647, 1) + 0" },
        { "return a + b;", "f(g = 5, g) + 0" },               // an argument stores what the next reads
        { "return a * 10 + b;", "f(g, g = 7) + 0" },          // ... what the one before read
        { "return a + b;", "f(f(1, 2), f(3, 4)) + 0" },       // calls of the function among the arguments
        { "return a + b;", "[f(1, 2)][0]" },
        { "return a < b ? a : \"b\";", "f(2, 1) + \"\"" },    // a value that is no number
        { "return a < b ? a : b;", "f(1, 2) * 3" },
        { "return a / b;", "f(1, 0) + 0" },
        { "return a + nothere;", "f(1, 2) + 0" },             // an error in the body
        { "return a + b;", "f(1, nothere) + 0" },             // an error in an argument
        { "return a + b;", "f(nothere, 1) + 0" },
        { "return a + b;", "f(1) + 0" },                      // fewer arguments than parameters
        { "return a + b;", "f() + \"\"" },
        { "return a + b;", "f(1, 2, g = 9) + g" },            // more (not evaluated either way)
        { "return a * b;", "f(1 / 0, -1) + \"\"" },          // numbers that are not finite
        { "return a - b;", "f(1 / 0, 1 / 0) + \"\"" },
        { "return a < b;", "f(Math.sqrt(-1), 1) + \"\"" },
        { "return a * 10 + b;", "f(g = g + 1, \"y\") + \"\" + g" },   // evaluated once before the fallback
        { "return a * 10 + b;", "f(g = g + 1, [2][0]) + g" },
        { "return a * 10 + b;", "f(f(1, 2), 3) + 0" },        // nested frames read their own numbers
        { "return a * 10 + b;", "f(4, f(1, f(2, 3))) + 0" },
        { "return a * 10 + b;", "f(4, f(\"x\", f(2, 3))) + \"\"" },
        { "return a * 10 + b;", "f(f(\"x\", 1), f(2, 3)) + \"\"" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.body) + " called as " + c.call);
        juce::String outcomes[2], kept[2], after[2];

        for (const bool onFrame : { true, false })
        {
            Script s;
            // The same columns both ways: an error in the body is located alike.
            s.run (juce::String ("var g = 1;\ninline function f(a, b)\n{\n")
                   + (onFrame ? "                  " : "local unused = 0; ") + c.body
                   + "\n}\n");

            auto* f = inlineFunction (s, "f");
            ASSERT_NE (f, nullptr);
            EXPECT_EQ (runsOnFrame (*f), onFrame);

            outcomes[onFrame ? 0 : 1] = locatedOutcomeOf (s, juce::String ("var r = ") + c.call + ";");
            kept[onFrame ? 0 : 1] = f->getValueText();
            EXPECT_FALSE (f->isRunning());

            // A call after the outcome, with what it kept.
            after[onFrame ? 0 : 1] = locatedOutcomeOf (s, "var r = f(20, 22) * 1;") + " kept " + f->getValueText();
        }

        EXPECT_EQ (outcomes[0], outcomes[1]);
        EXPECT_EQ (kept[0], kept[1]);
        EXPECT_EQ (after[0], after[1]);
        EXPECT_FALSE (after[0].startsWith ("error")) << after[0];
    }
}

TEST (InlineCallShortcuts, APassThatRewritesTheReturnOfAFrameBodyHasItToldAgain)
{
    // The passes run after the initialisation code, which called the
    // function on a frame already: the new return statement must be the one
    // a call evaluates (the old nodes are gone), also where the new body no
    // longer runs on a frame (a block holding the return).
    for (const bool inBlock : { false, true })
    {
        SCOPED_TRACE (inBlock ? "a block holding the new return" : "a new return");
        Script s;
        s.root->getSpecialData().optimizationPasses.push_back (std::make_unique<ReturnedToLiteral> (inBlock));
        s.run ("inline function f(a, b) { return a * 10 + b; }\nvar r = f(1, 2) + 0;");

        auto* f = inlineFunction (s, "f");
        ASSERT_NE (f, nullptr);
        EXPECT_EQ (s.eval ("r").toString(), "12");
        EXPECT_EQ (runsOnFrame (*f), ! inBlock);
        EXPECT_EQ (s.eval ("f(5, 6) + 1").toString(), "43");
        EXPECT_EQ (f->getValueText(), "42");
    }
}

TEST (InlineCallShortcuts, ACallOnAFrameCountsTowardsTheCallDepth)
{
    // A recursion of a plain function that ends in a call of the inline
    // function: the deepest nesting that runs is the same both ways.
    for (int depth = ScopedCallDepth::maxDepth - 3; depth <= ScopedCallDepth::maxDepth + 1; ++depth)
    {
        SCOPED_TRACE (depth);
        juce::String outcomes[2];

        for (const bool onFrame : { true, false })
        {
            Script s;
            s.run (juce::String ("inline function f(a, b) { ") + (onFrame ? "" : "local unused = 0; ") + "return a + b; }\n"
                   + "function deep(n) { if (n == 0) return f(1, 2) + 0; return deep(n - 1); }\n");
            outcomes[onFrame ? 0 : 1] = locatedOutcomeOf (s, "var r = deep(" + juce::String (depth) + ");");
        }

        EXPECT_EQ (outcomes[0], outcomes[1]);

        // The range holds the limit: its first nesting runs, its last does not.
        if (depth == ScopedCallDepth::maxDepth - 3)
            EXPECT_EQ (outcomes[0], "3");

        if (depth == ScopedCallDepth::maxDepth + 1)
            EXPECT_TRUE (outcomes[0].startsWith ("error: Maximum call depth exceeded")) << outcomes[0];
    }
}

TEST (CallShortcutsThreads, ThreadsCallingOneStoreFreeFunctionAtOnceEachSeeTheirOwnArguments)
{
    // Four threads (more than the function's two scope objects) call one
    // function from outside at once, as engines on other threads call a
    // stored callback; each must get the sum of its own arguments.
    Script s;
    s.run ("function mix(a, b) { return a * 1000 + b; }");
    RootObject::FunctionObject::Ptr f (dynamic_cast<RootObject::FunctionObject*> (s.root->getProperty ("mix").getObject()));
    ASSERT_NE (f, nullptr);
    ASSERT_TRUE (f->bodyReleasesNothing());

    constexpr int numThreads = 4, numCalls = 2000;
    StartGate gate;
    std::atomic<int> wrong { 0 }, done { 0 };

    auto run = [&] (int t)
    {
        const RootObject::Scope scope (nullptr, s.root, s.root.get());
        gate.arriveAndWait();

        for (int i = 0; i < numCalls; ++i)
        {
            const juce::var arguments[] = { t, i };
            const auto r = f->invoke (scope, juce::var::NativeFunctionArgs (juce::var(), arguments, 2));

            if ((int) r != t * 1000 + i)
                wrong.fetch_add (1);
        }

        done.fetch_add (1);
    };

    std::thread threads[numThreads] = { std::thread (run, 0), std::thread (run, 1), std::thread (run, 2), std::thread (run, 3) };
    EXPECT_TRUE (gate.openWhenArrived (numThreads));
    EXPECT_TRUE (waitFor ([&] { return done.load() == numThreads; }, 60000)) << "the calling threads did not finish";

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (wrong.load(), 0);
}

TEST (CallShortcutsThreads, AScriptCallHoldsItsFunctionWhileItRuns)
{
    // The audio thread's callbacks and the script thread's run one engine at
    // once, and either may store over a name that the other calls: each call
    // holds its function (one more count while it runs), also one whose body
    // and arguments store and call nothing, so that the store frees nothing
    // that runs.
    juce::String body;

    for (int i = 0; i < 4000; ++i)
        body << "a * 2;\n";

    Script s;
    s.run ("function f(a) {\n" + body + "return a; }\n"
           "function run() { var r = 0; for (k = 0; k < 20; k++) r = f(k); return r; }");

    RootObject::FunctionObject::Ptr f (dynamic_cast<RootObject::FunctionObject*> (s.root->getProperty ("f").getObject()));
    ASSERT_NE (f, nullptr);
    ASSERT_TRUE (f->bodyReleasesNothing());

    const int idle = f->getReferenceCount(); // the root's and this test's
    std::atomic<bool> seen { false }, stop { false };

    std::thread caller ([&]
    {
        while (! seen.load() && ! stop.load())
            s.eval ("run()");
    });

    const bool held = sleepUntil ([&]
    {
        if (f->getReferenceCount() > idle)
            seen.store (true);

        return seen.load();
    }, 20000);

    stop.store (true);
    caller.join();
    EXPECT_TRUE (held) << "no call of f held it while it ran (waited 20 s)";
}

TEST (LoopShortcuts, EveryShapeOfCounterAndBoundCountsAsTheGeneralWayDoes)
{
    // header: init; condition; counter (stepped by ++ or --); body. Each runs
    // as a for loop (the shortcut) and as the same loop whose condition is
    // no plain comparison and whose step is a statement of the body (the
    // general way); both must leave the same s and counter.
    struct Case
    {
        const char* init;
        const char* condition;
        const char* step;
        const char* body;
    };

    const Case cases[] = {
        { "i = 0", "i < 5", "i++", "s += i;" },
        { "i = 5", "i > 0", "i--", "s += i;" },
        { "i = 0", "i <= 4", "i++", "s += i;" },
        { "i = 10", "i >= 8", "i--", "s += i;" },
        { "i = 0", "i != 3", "i++", "s += i;" },
        { "i = 0.5", "i < 3", "i++", "s += i;" },
        { "i = false", "i < 3", "i++", "s += i;" },
        { "i = 0", "i < 3.5", "i++", "s += i;" },
        { "i = 0", "i < undefined", "i++", "s += i;" },
        { "i = 0", "i < 10", "i++", "if (i == 2) i = 7; s += i;" },
        { "i = 0", "i < 6", "i++", "if (i == 2) i = 2.5; s += i;" },
        { "i = 0", "i < n", "i++", "n = 3; s += i;" },
        { "i = 2147483645", "i < 2147483649", "i++", "s += 1;" },
        { "i = -2147483647", "i > -2147483650", "i--", "s += i;" },
        { "i = 0", "i < 5", "i++", "if (i % 2 == 0) continue; s += i;" },
        { "i = 0", "i < 5", "i++", "if (i == 3) break; s += i;" },
        { "i = 0", "s < 20", "i++", "s += i;" },
        { "r = 0", "r < 4", "r++", "s += r * 2;" },
        { "i = 0", "i < 3", "i++", "for (k = 0; k < i; k++) s += k;" },
        // The step hands the condition the counter it stored: a bound the
        // body changes, a counter the body turns into a double or a text,
        // a condition on another variable than the one stepped.
        { "i = 0", "i < n", "i++", "if (i == 1) n = 8; s += i;" },
        { "i = 0", "i < 6", "i++", "if (i == 3) i = 3.25; s += i;" },
        { "i = 0", "i < 6", "i++", "if (i == 3) i = \"x\"; s += 1; if (s > 20) break;" },
        { "i = 0", "j < 4", "i++", "j = i + 2; s += i;" },
        { "i = 4", "i != 0", "i--", "s += i * 10;" },
        { "r = 0", "r < n", "r++", "if (r == 2) n = 3; s += r;" },
        // A bound or counter that a callee moves, a counter the body makes
        // undefined or a boolean, counters that wrap at the 64-bit limits.
        { "i = 0", "i < n", "i++", "if (i == 1) bump(); s += i;" },
        { "i = 0", "i < 50", "i++", "if (i == 2) jump(); s += i;" },
        { "i = 0", "i < 6", "i++", "if (i == 2) i = undefined; s += 1; if (s > 20) break;" },
        { "i = 0", "i < 6", "i++", "if (i == 2) i = true; s += 1; if (s > 20) break;" },
        { "i = 9223372036854775805", "i != -9223372036854775807", "i++", "s += 1; if (s > 10) break;" },
        { "i = -9223372036854775807", "i >= -9223372036854775807 - 1", "i--", "s += 1; if (s > 10) break;" },
        { "i = 9223372036854775806", "i <= 9223372036854775807", "i++", "s += 1; if (s > 10) break;" },
    };

    for (const auto& c : cases)
    {
        const auto counter = juce::String (c.step).removeCharacters ("+-");
        const juce::String setup ("var s = 0; var n = 5; var j = 0; reg r = 0;\n"
                                  "function bump() { n = n + 2; }\nfunction jump() { i = 40; }\n");

        const auto shortcut = setup + "for (" + c.init + "; " + c.condition + "; " + c.step + ") { " + c.body + " }";

        // A continue of the body must still step the counter.
        const auto general = setup + (counter == "r" ? "" : "var ") + c.init + ";\nwhile ((" + c.condition + ") && true) { if (true) { "
                             + juce::String (c.body).replace ("continue;", "{ " + juce::String (c.step) + "; continue; }")
                             + " } " + c.step + "; }";

        SCOPED_TRACE (shortcut);
        Script a, b;
        a.run (shortcut);
        b.run (general);

        EXPECT_EQ (a.eval ("s").toString(), b.eval ("s").toString());
        EXPECT_EQ (a.eval (counter).toString(), b.eval (counter).toString());
        EXPECT_EQ (a.eval ("typeof " + counter).toString(), b.eval ("typeof " + counter).toString());
    }
}

TEST (LoopShortcuts, CountersOfInlineFunctionsAndCallbacksCount)
{
    Script s;
    s.run ("inline function sumTo(n) { local t = 0; local k = 0; for (k = 0; k < n; k++) t += k; return t; }\n"
           "function down(n) { var t = 0; for (m = n; m > 0; m--) t += m; return t; }\n"
           "var a = sumTo(5); var b = down(4); var c = sumTo(0);");

    EXPECT_EQ (s.eval ("a").toString(), "10");
    EXPECT_EQ (s.eval ("b").toString(), "10");
    EXPECT_EQ (s.eval ("c").toString(), "0");
}

TEST (LoopShortcuts, ACounterChangedWhileTheLockWasHandedOverIsReadAgain)
{
    // A thread that holds the script lock in slices hands it over at a
    // check point; the thread that has it then may change the counter. Here
    // the holder's hand-over stands for that thread: it moves the counter
    // past the bound, so the loop must end at the next check, with the
    // counter the other thread left (not one stepped from a counter read
    // before the hand-over).
    Script s;
    s.run ("var i = 0; var s = 0;");

    struct MovingHolder : ScriptSlices::Holder
    {
        explicit MovingHolder (RootObject& r) : root (r) {}
        void handOver() override { root.setProperty ("i", 1000000); ++handOvers; }
        RootObject& root;
        int handOvers = 0;
    };

    MovingHolder holder (*s.root);
    const std::atomic<int> askers { 1 };

    {
        const ScriptSlices::Scope slices (holder, &askers);
        s.run ("for (i = 0; i < 5000; i++) s += 1;");
    }

    ASSERT_GE (holder.handOvers, 1);
    EXPECT_EQ (s.eval ("i").toString(), "1000000");
    EXPECT_LT ((int) s.eval ("s"), 5000);
}

TEST (LoopShortcuts, ACallbackLocalCounterCountsInEveryRun)
{
    // The loop's shape is found in the first run; later runs with other
    // bounds, and a counter the body moves, count as the first one does.
    VantorJavascriptEngine engine (nullptr, nullptr);
    engine.registerCallbackName ("count", 1, 5.0);
    const auto r = engine.executeCode ("function count(n) { local t = 0; local k = 0;\n"
                                       "  for (k = 0; k < n; k++) { if (k == 5) k = 7; t = t * 3 + k; }\n"
                                       "  return t * 100 + k; }",
                                       true);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    const auto expected = [] (int n)
    {
        juce::int64 t = 0, k = 0;

        for (k = 0; k < n; k++)
        {
            if (k == 5)
                k = 7;

            t = t * 3 + k;
        }

        return t * 100 + k;
    };

    for (int n : { 3, 0, 6, 12, 1, 9 })
    {
        engine.setCallbackParameter (0, 0, n);
        EXPECT_EQ ((juce::int64) engine.executeCallback (0, nullptr), expected (n)) << "n = " << n;
    }
}

TEST (LoopShortcutsThreads, ThreadsRunningOneCountingLoopAtOnceEachCountTheirOwnBound)
{
    // One loop node, four threads: the counter each run hands its condition
    // is that run's own.
    Script s;
    s.run ("function sumBelow(n) { var t = 0; for (var q = 0; q < n; q++) t += q; return t; }");
    RootObject::FunctionObject::Ptr f (dynamic_cast<RootObject::FunctionObject*> (s.root->getProperty ("sumBelow").getObject()));
    ASSERT_NE (f, nullptr);

    constexpr int numThreads = 4, numCalls = 2000;
    StartGate gate;
    std::atomic<int> wrong { 0 }, done { 0 };

    auto run = [&] (int t)
    {
        const RootObject::Scope scope (nullptr, s.root, s.root.get());
        gate.arriveAndWait();

        for (int i = 0; i < numCalls; ++i)
        {
            const int n = t * 13 + i % 17;
            const juce::var arguments[] = { n };
            const auto r = f->invoke (scope, juce::var::NativeFunctionArgs (juce::var(), arguments, 1));

            if ((int) r != n * (n - 1) / 2)
                wrong.fetch_add (1);
        }

        done.fetch_add (1);
    };

    std::thread threads[numThreads] = { std::thread (run, 0), std::thread (run, 1), std::thread (run, 2), std::thread (run, 3) };
    EXPECT_TRUE (gate.openWhenArrived (numThreads));
    EXPECT_TRUE (waitFor ([&] { return done.load() == numThreads; }, 60000)) << "the calling threads did not finish";

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (wrong.load(), 0);
}

// The kind of a value as a script may tell it apart (an integer of 32 or
// 64 bits, a double, a boolean, a text, an array, undefined, void).
juce::String kindAndValue (const juce::var& v)
{
    const char* kind = v.isInt() ? "int" : v.isInt64() ? "int64" : v.isDouble() ? "double" : v.isBool() ? "bool"
                     : v.isString() ? "string" : v.isArray() ? "array" : v.isUndefined() ? "undefined" : v.isVoid() ? "void" : "other";
    return juce::String (kind) + " " + v.toString();
}

// What evaluating code gives: its value's kind and text, or the error it
// raises (without the location, which differs between two texts).
juce::String outcomeOf (Script& s, const juce::String& code)
{
    try
    {
        return kindAndValue (s.root->evaluate (code));
    }
    catch (const RootObject::Error& e)
    {
        return "error " + e.errorMessage.upToFirstOccurrenceOf (" in ", false, false);
    }
}

// What running code as statements gives: the value of the variable named
// then, its kind and text, or the error the code raised (without the
// location).
juce::String outcomeOfRun (Script& s, const juce::String& code, const char* variable)
{
    try
    {
        s.root->execute (code, true);
        return kindAndValue (s.root->evaluate (variable));
    }
    catch (const RootObject::Error& e)
    {
        return "error " + e.errorMessage.upToFirstOccurrenceOf (" in ", false, false);
    }
}

TEST (AssignmentShortcuts, IntegersStoredInPlaceAreWhatTheGeneralWayStores)
{
    // Each statement runs over a variable (a name or a register: stored in
    // its slot without the number's way through the operator and the
    // target) and over an array's element (the general way) from the same
    // start; value, kind and the statement's own result must agree.
    const char* starts[] = { "5", "-7", "2.5", "\"7\"", "true", "[1]", "undefined", "9223372036854775807" };
    const char* statements[] = { "@ = @ + x", "@ = x * 3 - @", "@ = @ % x", "@ = (@ + x) % 4", "@ += x", "@ -= x",
                                 "@ *= x", "@ %= x", "@ += x * x", "@ = n + x", "@ = @ < x", "@ = x != @" };
    const char* operands[] = { "3", "0", "-2", "2.5", "\"2\"", "4294967296" };

    for (const auto* start : starts)
    {
        for (const auto* statement : statements)
        {
            for (const auto* x : operands)
            {
                const auto setup = juce::String ("var x = ") + x + "; var n = 40; var s = " + start + "; reg r = " + start
                                   + "; var t = [" + start + "]; var res = 0;\n";
                const auto general = juce::String (statement).replace ("@", "t[0]");
                SCOPED_TRACE (setup + juce::String (statement));

                // As a statement, and as an operand (which asks the
                // assignment's number); an expression that is evaluated for
                // its value alone takes neither way.
                for (const char* form : { "@;", "res = (@) - 0;" })
                {
                    Script a;
                    a.run (setup);
                    const auto expected = outcomeOfRun (a, juce::String (form).replace ("@", general), "res") + " / "
                                          + kindAndValue (a.eval ("t[0]"));

                    for (const char* name : { "s", "r" })
                    {
                        Script b;
                        b.run (setup);
                        const auto shortcut = juce::String (form).replace ("@", juce::String (statement).replace ("@", name));
                        EXPECT_EQ (outcomeOfRun (b, shortcut, "res") + " / " + kindAndValue (b.eval (name)), expected) << shortcut;
                    }
                }
            }
        }
    }
}

TEST (AssignmentShortcuts, ASiteSeeingIntegersAndOtherValuesInTurnStoresWhatEachGives)
{
    // One function's assignments see integers, doubles and texts in turn,
    // past the point where the integer way gives up on the site; a callback's
    // local is stored in place as a name is.
    Script s;
    s.run ("function f(x) { var q = x; q = q * 2 + 1; q += x; q %= 1000; return q; }");
    const juce::var arguments[] = { 3, 2.5, "ab", "4", 7, -4, 1.25, juce::var(), 11, 6, 8, 9, 10, 12, 13, 0.5, 14 };
    const auto expected = [] (const juce::var& x)
    {
        Script general;
        general.root->setProperty ("x", x);
        return outcomeOf (general, "(function() { var q = [x]; q[0] = q[0] * 2 + 1; q[0] += x; q[0] %= 1000; return q[0]; })()");
    };

    for (int round = 0; round < 3; ++round)
    {
        for (const auto& x : arguments)
        {
            s.root->setProperty ("x", x);
            EXPECT_EQ (outcomeOf (s, "f(x)"), expected (x)) << "x = " << x.toString() << ", round " << round;
        }
    }

    VantorJavascriptEngine engine (nullptr, nullptr);
    engine.registerCallbackName ("step", 1, 5.0);
    const auto r = engine.executeCode ("function step(n) { local t = 1; t = t * 5 + n; t += n * n; t %= 64; t -= 3; return t; }", true);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    for (int n : { 0, 1, 7, -9, 100, 3 })
    {
        engine.setCallbackParameter (0, 0, n);
        juce::int64 t = 1 * 5 + n;
        t += (juce::int64) n * n;
        t = t % 64;
        t -= 3;
        EXPECT_EQ ((juce::int64) engine.executeCallback (0, nullptr), t) << "n = " << n;
    }
}

TEST (AssignmentShortcuts, StatementsAtTheIntegerLimitsStoreWhatTheGeneralWayStores)
{
    // Run as statements (and inside another operator, which asks the
    // assignment's number), with integers at the limits: a wrapping sum or
    // product, a remainder by 0, by -1 and by literals that are powers of
    // two up to the largest that fits, whole doubles beyond 2^53. A name, a
    // register and a function's variable against an array's element, which
    // takes the general way.
    const char* starts[] = { "9223372036854775807", "-9223372036854775807 - 1", "-5", "4", "1152921504606846976.0",
                             "-9007199254740993.0", "0" };
    const char* operands[] = { "1", "-1", "0", "2", "-9223372036854775807 - 1", "4611686018427387904", "3.0" };
    const char* statements[] = { "@ = @ + x", "@ = @ - x", "@ = @ * x", "@ = @ % x", "@ += x", "@ -= x", "@ *= x",
                                 "@ %= x", "@ = @ % 1", "@ = @ % 2", "@ = @ % 4", "@ = @ % -4",
                                 "@ = @ % 4611686018427387904", "@ = @ % 9223372036854775807", "@ = @ % 9223372036854775808",
                                 "@ = @ % 2.0", "@ %= 4611686018427387904", "@ = x * @ + @" };

    for (const auto* start : starts)
    {
        for (const auto* x : operands)
        {
            const auto setup = juce::String ("var x = ") + x + "; var s = " + start + "; reg r = " + start + "; var t = [" + start
                               + "]; var res = 0;\n";

            for (const auto* statement : statements)
            {
                SCOPED_TRACE (setup + statement);
                const juce::String general (juce::String (statement).replace ("@", "t[0]"));

                for (const bool inOperator : { false, true })
                {
                    const auto wrap = [inOperator] (const juce::String& st)
                    { return inOperator ? "res = (" + st + ") - 0; res = [res, " + st.upToFirstOccurrenceOf (" ", false, false) + "];" : st + ";"; };

                    Script a;
                    a.run (setup);
                    const auto expected = outcomeOfRun (a, wrap (general), inOperator ? "res" : "t[0]");

                    for (const char* name : { "s", "r" })
                    {
                        Script b;
                        b.run (setup);
                        const auto code = wrap (juce::String (statement).replace ("@", name));
                        EXPECT_EQ (outcomeOfRun (b, code, inOperator ? "res" : name), expected) << code;
                    }

                    // A function's own variable, and its result.
                    Script c;
                    c.run (setup);
                    const auto body = wrap (juce::String (statement).replace ("@", "v"));
                    const auto inFunction = "function f() { var v = " + juce::String (start) + "; var res = 0; " + body + " return "
                                            + (inOperator ? "res" : "v") + "; }\nres = f();";
                    EXPECT_EQ (outcomeOfRun (c, inFunction, "res"), expected) << inFunction;
                }
            }
        }
    }
}

TEST (RemainderShortcut, APowerOfTwoDivisorGivesTheDivisionsRemainder)
{
    const juce::int64 dividends[] = { 0, 1, -1, 5, -5, 4, -4, 65535, 65536, -65536, 65537, -65537, 1234567,
                                      -1234567, (juce::int64) 0x7fffffffLL, -(juce::int64) 0x80000000LL,
                                      (juce::int64) 0x123456789abLL, -(juce::int64) 0x123456789abLL,
                                      std::numeric_limits<juce::int64>::max(), std::numeric_limits<juce::int64>::min() };
    const juce::int64 divisors[] = { 1, 2, 4, 16, 1024, 65536, (juce::int64) 1 << 40, (juce::int64) 1 << 62, 3, 12, -4 };

    Script s;

    for (auto a : dividends)
    {
        for (auto b : divisors)
        {
            // Both as stored integers, so that no literal is read as a double.
            s.root->setProperty ("a", a);
            s.root->setProperty ("b", b);
            SCOPED_TRACE (juce::String (a) + " % " + juce::String (b));
            const auto r = s.eval ("a % b");
            ASSERT_TRUE (r.isInt() || r.isInt64());
            EXPECT_EQ ((juce::int64) r, a % b);
        }
    }

    // Literal divisors, whose power of two the node tells when it is made.
    for (auto a : dividends)
    {
        for (auto b : divisors)
        {
            s.root->setProperty ("a", a);
            const auto code = "a % " + juce::String (b);
            SCOPED_TRACE (juce::String (a) + " % " + juce::String (b));
            const auto r = s.eval (code);
            ASSERT_TRUE (r.isInt() || r.isInt64());
            EXPECT_EQ ((juce::int64) r, a % b);
            EXPECT_EQ (s.eval ("(" + code + ") - 0").toString(), juce::String (a % b));
        }
    }

    EXPECT_EQ ((int) s.eval ("-5 % 4"), -1);
    EXPECT_EQ ((int) s.eval ("-4 % 4"), 0);
    EXPECT_EQ ((int) s.eval ("70000 % 65536"), 4464);
}

TEST (RemainderShortcut, DoublesRoundToTheNearestIntegerAndGiveA32BitRemainder)
{
    // A remainder where either operand is a double, told by the operator
    // itself (no hook): both rounded to the nearest integer, ties to even,
    // saturated at the 32-bit range, a 32-bit integer; by 0 +infinity.
    struct Case
    {
        const char* code;
        const char* outcome;
    };

    const Case cases[] = {
        { "7.5 % 2", "int 0" },
        { "6.5 % 4", "int 2" },
        { "-7.5 % 3", "int -2" },
        { "10 % 2.5", "int 0" },
        { "10 % 3.5", "int 2" },
        { "5 % 0.4", "double inf" },
        { "-2147483648.0 % -1.0", "int 0" },
        { "1e300 % 7", "int 1" },
        { "big % 2.0", "int 1" },
        { "(function() { var s = 7.5; s %= 2; return s; })()", "int 0" },
        { "(function() { var s = 9.5; for (var i = 0; i < 2; i++) s = s % 7; return s; })()", "int64 3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        Script s;
        s.root->setProperty ("big", std::numeric_limits<juce::int64>::max());
        EXPECT_EQ (outcomeOf (s, c.code), c.outcome);
    }
}

} // namespace

} // namespace vantor
