// A callback's run holds the first function it calls by name once, for the
// rest of the run, instead of counting it at every call: each call still
// calls what the name holds at that moment (the name stored over, shadowed,
// removed, a method redefined, between calls of one run and between runs),
// the hold goes when the run ends (also when it ends in an error), a store
// over the name from another thread while the run is open frees nothing
// that the run may still call, and every thread's runs hold on their own.

#include "scripting/engine/FunctionObject.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>

namespace vantor
{

namespace
{

using RootObject = VantorJavascriptEngine::RootObject;
using test::StartGate;
using test::waitFor;

RootObject::FunctionObject* functionNamed (RootObject& root, const char* name)
{
    return dynamic_cast<RootObject::FunctionObject*> (root.getProperty (name).getObject());
}

// The root's names that hold f.
int namesHolding (RootObject& root, const RootObject::FunctionObject* f)
{
    int n = 0;

    for (const auto& p : root.getProperties())
        if (p.value.getObject() == f)
            ++n;

    return n;
}

TEST (CallbackRunHold, EachCallCallsWhatItsNameHoldsThen)
{
    struct Case
    {
        const char* code;
        const char* firstRun;
        const char* secondRun;
    };

    // f is called first (the run holds it); then the name changes inside the
    // run, or the second run finds what the first one left.
    const Case cases[] = {
        // Stored over between two calls of one run, and again by the second run.
        { "function f(a) { return a + 1; }\n"
          "function run() { local r = f(1); f = function(a) { return a * 10; }; return r * 100 + f(2); }",
          "220", "1020" },
        // Shadowed: a parameter of that name in a function the run calls.
        { "function f(a) { return a + 1; }\nfunction g(f) { return f(3); }\n"
          "function run() { return f(1) * 100 + g(function(a) { return a * 5; }); }",
          "215", "215" },
        // Stored over by the call's own argument (a frame's body).
        { "function f(a, b) { return a * 10 + b; }\nvar keep = f;\n"
          "function run() { local r = f(f = 4, 1) + (f == 4 ? 1000 : 0); f = keep; return r; }",
          "1041", "1041" },
        // A method redefined between calls, beside a call of f by name.
        { "function f(a) { return a + 1; }\nvar o = { m: function(a) { return a + 2; } };\n"
          "function run() { local r = f(1) * 100 + o.m(1); o.m = function(a) { return a + 5; }; return r * 10 + o.m(1); }",
          "2036", "2066" },
        // Two functions by name: the second counted at each call as before.
        { "function f(a) { return a + 1; }\nfunction h(a) { return a + 3; }\n"
          "function run() { local r = f(1) + h(1); h = f; return r * 100 + h(5) + f(6); }",
          "613", "413" },
        // Recursion: the held function calls itself and stores over its own
        // name halfway, its open calls then calling what the name holds.
        { "function g(n) { return -1; }\nvar keep = 0;\n"
          "function f(n) { if (n == 0) { f = g; return 100; } return f(n - 1) + n + f(0); }\n"
          "function run() { keep = f; local r = f(3); f = keep; return r; }",
          "103", "103" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        VantorJavascriptEngine engine (nullptr, nullptr);
        engine.registerCallbackName ("run", 0, 5.0);
        const auto compiled = engine.executeCode (c.code, true);
        ASSERT_TRUE (compiled.wasOk()) << compiled.getErrorMessage();

        auto& root = *engine.getRootObject();
        RootObject::FunctionObject::Ptr f (functionNamed (root, "f"));
        ASSERT_NE (f, nullptr);
        const int others = f->getReferenceCount() - 1 - namesHolding (root, f.get()); // besides this test and the names

        const auto runOnce = [&]
        {
            auto result = juce::Result::ok();
            const auto value = engine.executeCallback (0, &result);
            return result.wasOk() ? value.toString() : juce::String ("error");
        };

        // After each run f is held by this test and the names only.
        EXPECT_EQ (runOnce(), c.firstRun);
        EXPECT_EQ (f->getReferenceCount(), 1 + others + namesHolding (root, f.get())) << "the first run kept its hold";
        EXPECT_EQ (runOnce(), c.secondRun);
        EXPECT_EQ (f->getReferenceCount(), 1 + others + namesHolding (root, f.get())) << "the second run kept its hold";
    }
}

TEST (CallbackRunHold, ANameRemovedOrStoredOverBetweenRunsLetsTheFunctionGo)
{
    VantorJavascriptEngine engine (nullptr, nullptr);
    engine.registerCallbackName ("run", 0, 5.0);
    ASSERT_TRUE (engine.executeCode ("function f(a) { return a + 1; }\nfunction f3(a) { return a * 3; }\n"
                                     "function run() { return isDefined(f) ? f(1) + f(2) : -1; }",
                                     true)
                     .wasOk());

    auto& root = *engine.getRootObject();
    const juce::WeakReference<RootObject::FunctionObject> first (functionNamed (root, "f"));
    ASSERT_NE (first.get(), nullptr);

    EXPECT_EQ ((int) engine.executeCallback (0, nullptr), 5);

    // Removed: nothing holds the old one any more, and the run finds no f.
    root.removeProperty ("f");
    EXPECT_EQ (first.get(), nullptr) << "a run still held the function after it ended";
    EXPECT_EQ ((int) engine.executeCallback (0, nullptr), -1);

    // Stored over: the new one runs, and goes when stored over again.
    root.setProperty ("f", root.getProperty ("f3"));
    root.removeProperty ("f3");
    const juce::WeakReference<RootObject::FunctionObject> second (functionNamed (root, "f"));
    ASSERT_NE (second.get(), nullptr);
    EXPECT_EQ ((int) engine.executeCallback (0, nullptr), 9);
    root.setProperty ("f", 0);
    EXPECT_EQ (second.get(), nullptr);
}

// "Fail": its call throws what a failed allocation throws.
class FailApi : public ConstScriptingObject
{
public:
    FailApi() : ConstScriptingObject (nullptr, 0)
    {
        addFunction0 ("noMemory", [] (juce::var&, ApiClass*) { throw std::bad_alloc(); });
    }

    juce::Identifier getObjectName() const override { return "Fail"; }
};

TEST (CallbackRunHold, ARunThatEndsInAnErrorLetsItsHoldGo)
{
    VantorJavascriptEngine engine (nullptr, nullptr);
    engine.registerApiObject (new FailApi());
    engine.registerCallbackName ("run", 0, 5.0);
    // The run's first function ends in the error itself (an endless
    // recursion), or a later one does; or memory runs out inside the run's
    // first function (the engine then lets the script's data go).
    engine.registerCallbackName ("later", 0, 5.0);
    engine.registerCallbackName ("starved", 0, 5.0);
    ASSERT_TRUE (engine.executeCode ("function f(a) { if (a == 7) Fail.noMemory(); return a + 1; }\n"
                                     "function down(n) { return down(n + 1); }\n"
                                     "function run() { return down(0); }\n"
                                     "function later() { local r = f(1); down(r); return r; }\n"
                                     "function starved() { return f(7); }",
                                     true)
                     .wasOk());

    RootObject::FunctionObject::Ptr f (functionNamed (*engine.getRootObject(), "f"));
    RootObject::FunctionObject::Ptr down (functionNamed (*engine.getRootObject(), "down"));
    ASSERT_NE (f, nullptr);
    ASSERT_NE (down, nullptr);
    const int idleF = f->getReferenceCount(), idleDown = down->getReferenceCount();

    for (int i = 0; i < 6; ++i)
    {
        auto result = juce::Result::ok();
        engine.executeCallback (i % 3, &result);
        EXPECT_TRUE (result.getErrorMessage().contains (i % 3 == 2 ? "out of memory" : "Maximum call depth exceeded"))
            << result.getErrorMessage();
        EXPECT_EQ (f->getReferenceCount(), idleF);
        EXPECT_EQ (down->getReferenceCount(), idleDown);
    }
}

TEST (CallbackRunHoldThreads, AStoreFromAnotherThreadFreesNothingWhileTheRunIsOpen)
{
    // A run on one thread calls f and stays open; the other thread stores
    // over the name meanwhile (no script runs then): f lives until the run
    // ends, and goes with it.
    VantorJavascriptEngine engine (nullptr, nullptr);
    ASSERT_TRUE (engine.executeCode ("function f(a) { return a + 1; }\nfunction caller(k) { var t = f(k); return t + f(k); }", true).wasOk());

    auto& root = *engine.getRootObject();
    RootObject::FunctionObject::Ptr caller (functionNamed (root, "caller"));
    ASSERT_NE (caller, nullptr);
    juce::WeakReference<RootObject::FunctionObject> f (functionNamed (root, "f"));
    ASSERT_NE (f.get(), nullptr);

    std::atomic<int> stage { 0 };
    std::atomic<int> result { 0 };

    std::thread runner ([&]
    {
        const RootObject::FunctionCallHold::RunScope run;
        const RootObject::Scope scope (root);
        const juce::var arguments[] = { 4 };
        result.store ((int) caller->invoke (scope, juce::var::NativeFunctionArgs (juce::var(), arguments, 1)));
        stage.store (1);

        // Open until the other thread stored over the name.
        EXPECT_TRUE (waitFor ([&] { return stage.load() == 2; }, 20000)) << "the store over f did not come (waited 20 s)";
    });

    EXPECT_TRUE (waitFor ([&] { return stage.load() == 1; }, 20000)) << "the run did not call f (waited 20 s)";
    EXPECT_EQ (result.load(), 10);

    root.setProperty ("f", 0);
    EXPECT_NE (f.get(), nullptr) << "the open run's function was freed by the store";
    stage.store (2);
    runner.join();
    EXPECT_EQ (f.get(), nullptr) << "the run's hold outlived the run";
}

TEST (CallbackRunHoldThreads, EachThreadsRunHoldsOnItsOwn)
{
    // Four threads run at once, each in a run of its own calling f by name:
    // while all are open f is held once per run, and once they end it is
    // held as before; every call gets its own arguments' result.
    VantorJavascriptEngine engine (nullptr, nullptr);
    ASSERT_TRUE (engine.executeCode ("function f(a, b) { return a * 1000 + b; }\nfunction caller(t, i) { var r = f(t, i); return r + f(0, 0); }", true).wasOk());

    auto& root = *engine.getRootObject();
    RootObject::FunctionObject::Ptr caller (functionNamed (root, "caller"));
    RootObject::FunctionObject::Ptr f (functionNamed (root, "f"));
    ASSERT_NE (caller, nullptr);
    ASSERT_NE (f, nullptr);
    const int idle = f->getReferenceCount();

    constexpr int numThreads = 4, numCalls = 2000;
    StartGate gate;
    std::atomic<int> wrong { 0 }, called { 0 }, release { 0 };

    auto run = [&] (int t)
    {
        const RootObject::Scope scope (root);
        gate.arriveAndWait();
        const RootObject::FunctionCallHold::RunScope callbackRun;

        for (int i = 0; i < numCalls; ++i)
        {
            const juce::var arguments[] = { t, i };

            if ((int) caller->invoke (scope, juce::var::NativeFunctionArgs (juce::var(), arguments, 2)) != t * 1000 + i)
                wrong.fetch_add (1);
        }

        called.fetch_add (1);
        EXPECT_TRUE (waitFor ([&] { return release.load() != 0; }, 60000)) << "the runs were not let end (waited 60 s)";
    };

    std::thread threads[numThreads] = { std::thread (run, 0), std::thread (run, 1), std::thread (run, 2), std::thread (run, 3) };
    EXPECT_TRUE (gate.openWhenArrived (numThreads));
    EXPECT_TRUE (waitFor ([&] { return called.load() == numThreads; }, 60000)) << "the calling threads did not finish";
    EXPECT_EQ (f->getReferenceCount(), idle + numThreads);
    release.store (1);

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (wrong.load(), 0);
    EXPECT_EQ (f->getReferenceCount(), idle);
}

} // namespace

} // namespace vantor
