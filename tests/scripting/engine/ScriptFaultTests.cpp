// What stops a script's run, and how it ends then: an exception of the
// system (a failed allocation, a standard exception, a refused lock, any
// other thrown value) becomes a located error at every entry point and
// counts as a stopped run; texts and arrays stop at their bounds with a
// located error and a stopped run; values nested however deep go without recursion, whatever
// lets go of them; and on an audio thread every shape of endless run ends
// within its block budget.

#include "frontend/threads/LockHelpers.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/engine/FunctionObject.h"
#include "scripting/engine/InlineFunction.h"
#include "scripting/engine/nodes/ScriptValues.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/engine/VantorSpecialData.h"
#include "scripting/objects/ScriptingBaseObjects.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/scripting/engine/EndlessRunShapes.h"
#include "tests/support/counting/HeapCounting.h"
#include "tests/support/ThreadTestHelpers.h"
#include "frontend/threads/KillStateHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <new>
#include <stdexcept>
#include <thread>

namespace vantor
{
namespace
{

using RootObject = VantorJavascriptEngine::RootObject;

// "X": each method throws what its name says.
class FaultApi : public ConstScriptingObject
{
public:
    FaultApi() : ConstScriptingObject (nullptr, 0)
    {
        addFunction0 ("noMemory", [] (juce::var&, ApiClass*) { throw std::bad_alloc(); });
        addFunction0 ("standard", [] (juce::var&, ApiClass*) { throw std::runtime_error ("the disk went away"); });
        addFunction0 ("refusedLock", [] (juce::var&, ApiClass*)
                      { throw LockHelpers::BadLockException (LockHelpers::Type::ScriptLock,
                                                             LockHelpers::BadLockException::Reason::PossibleDeadlock); });
        addFunction0 ("other", [] (juce::var&, ApiClass*) { throw 42; });
        // Memory runs out for good: nothing more can be had until the
        // script's 16 MB array goes.
        addFunction0 ("memoryGone", [] (juce::var&, ApiClass*)
                      {
                          test::starveHeapUntilFree (16u << 20);
                          throw std::bad_alloc();
                      });
    }

    juce::Identifier getObjectName() const override { return "X"; }
};

struct Engine
{
    explicit Engine (MainController* mc = nullptr, double budgetMs = 5.0) : engine (nullptr, mc)
    {
        engine.registerApiObject (new FaultApi());

        for (auto* name : { "onNoteOn", "onTimer" })
            engine.registerCallbackName (name, 0, budgetMs);
    }

    juce::Result compile (const juce::String& code) { return engine.executeCode (code, true); }

    juce::Result run (int index)
    {
        auto result = juce::Result::fail ("untouched");
        engine.executeCallback (index, &result);
        return result;
    }

    juce::var global (const char* name) { return engine.getRootObject()->getProperty (name); }

    VantorJavascriptEngine engine;
};

//==============================================================================
struct Fault
{
    const char* call;
    const char* message;
    bool located;
};

const Fault faults[] = {
    { "X.noMemory()", "out of memory", true },
    { "X.standard()", "the disk went away", true },
    { "X.refusedLock()", "Error at acquiring ScriptLock: PossibleDeadlock", true },
    { "X.other()", "unknown exception", true },
};

TEST (ScriptFaults, WhatTheSystemThrowsBecomesALocatedErrorAtEveryEntryPoint)
{
    for (const auto& f : faults)
    {
        SCOPED_TRACE (f.call);
        const juce::String call (f.call);

        // Top-level code: the statement of the call.
        {
            Engine e;
            const auto text = e.compile ("var a = 1;\n" + call + ";").getErrorMessage();
            EXPECT_EQ (text, f.located ? "Line 2, column 1: " + juce::String (f.message) + " " : juce::String (f.message) + " ");
            EXPECT_TRUE (VantorJavascriptEngine::wasLastRunStopped());
        }

        Engine e;
        ASSERT_TRUE (e.compile ("var after = 0;\n"
                                "function onNoteOn()\n{\n  after = 0;\n  " + call + ";\n}\n"
                                "function onTimer() { after = after + 1; }\n"
                                "inline function f(a)\n{\n  " + call + ";\n}\n"
                                "function g(a)\n{\n  " + call + ";\n}")
                         .wasOk());

        // A callback: its name, then the location inside its own text.
        const auto callbackText = e.run (0).getErrorMessage();
        EXPECT_EQ (callbackText, "onNoteOn() - " + juce::String (f.located ? "Line 5, column 3: " : "") + f.message + " ");
        EXPECT_TRUE (VantorJavascriptEngine::wasLastRunStopped());

        // A function object and a function called from outside.
        const juce::var args[] = { 1 };
        auto result = juce::Result::ok();
        e.engine.callFunctionObject (e.engine.evaluate ("f"), args, 1, &result);
        EXPECT_EQ (result.getErrorMessage(), (f.located ? "Line 10, column 3: " : "") + juce::String (f.message) + " ");
        EXPECT_TRUE (VantorJavascriptEngine::wasLastRunStopped());

        result = juce::Result::ok();
        e.engine.callExternalFunction (e.engine.evaluate ("g"), juce::var::NativeFunctionArgs ({}, args, 1), &result);
        EXPECT_EQ (result.getErrorMessage(), (f.located ? "Line 14, column 3: " : "") + juce::String (f.message) + " ");
        EXPECT_TRUE (VantorJavascriptEngine::wasLastRunStopped());

        // The engine goes on; a run that ends well is not stopped.
        EXPECT_TRUE (e.run (1).wasOk());
        EXPECT_EQ ((int) e.global ("after"), 1);
        EXPECT_FALSE (VantorJavascriptEngine::wasLastRunStopped());
    }
}

TEST (ScriptFaults, MemoryRunningOutInAOneReturnBodyOnAFrameIsLocatedAtTheReturn)
{
    // A body of one return statement run on a frame evaluates the
    // expression at once: the error is still located at the return (not at
    // the caller's statement), as an operand and as a value.
    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the heap cannot be starved with a sanitizer's allocator";

    for (int index : { 0, 1 })
    {
        Engine e;
        ASSERT_TRUE (e.compile ("var big = [];\nbig.reserve(1048576);\nbig[0] = 1;\n"
                                "function h(a)\n{\n  return a + \"a text long enough to be made on the heap\";\n}\n"
                                "var warm = h(1);\n"
                                "function onNoteOn()\n{\n  var r = h(1) + 1;\n}\n"
                                "function onTimer()\n{\n  var r = h(1);\n}")
                         .wasOk());

        auto* h = dynamic_cast<VantorJavascriptEngine::RootObject::FunctionObject*> (e.global ("h").getObject());
        ASSERT_NE (h, nullptr);
        ASSERT_TRUE (h->bodyRunsOnFrame()) << "the case no longer tests a body on a frame";

        auto result = juce::Result::fail ("untouched");
        test::starveHeapUntilFree (1u << 20);
        e.engine.executeCallback (index, &result);
        test::endHeapStarvation();
        const auto text = result.getErrorMessage();

        EXPECT_EQ (text, juce::String (index == 0 ? "onNoteOn() - " : "onTimer() - ") + "Line 6, column 3: out of memory ");
        EXPECT_TRUE (VantorJavascriptEngine::wasLastRunStopped());
    }
}

// A run in which memory ran out lets go of the script's own data, so that
// the rest of the plug-in has memory again; the engine's own objects stay.
TEST (ScriptFaults, WhenMemoryRanOutTheScriptsDataIsLetGo)
{
    Engine e;
    ASSERT_TRUE (e.compile ("var keep = [1, [2]];\nvar t = \"text\";\nvar o = { a: 1 };\nconst var k = [3];\nreg r = [4];\n"
                            "var n = 5;\nfunction onNoteOn() { X.noMemory(); }\nfunction onTimer() { X.standard(); }")
                     .wasOk());

    // Another fault of the system keeps it.
    EXPECT_TRUE (e.run (1).failed());
    EXPECT_TRUE (e.global ("keep").isArray());

    EXPECT_TRUE (e.run (0).failed());

    for (const auto* name : { "keep", "t", "o" })
        EXPECT_TRUE (e.global (name).isVoid()) << name;

    EXPECT_TRUE (e.engine.evaluate ("k").isVoid());
    EXPECT_TRUE (e.engine.evaluate ("r").isVoid());
    EXPECT_EQ ((int) e.global ("n"), 5);
    EXPECT_EQ ((int) e.engine.evaluate ("Math.abs(-7) + parseInt(\"2\") + JSON.stringify(1).length"), 10);
}

TEST (ScriptFaults, AScriptsOwnErrorFailsTheRunWithoutStoppingIt)
{
    Engine e;
    ASSERT_TRUE (e.compile ("var o = {};\nfunction onNoteOn() { o.missing.x = 1; }\nfunction onTimer() { X.noMemory(); }").wasOk());
    EXPECT_TRUE (e.run (1).failed());
    EXPECT_TRUE (VantorJavascriptEngine::wasLastRunStopped());
    EXPECT_TRUE (e.run (0).failed());
    EXPECT_FALSE (VantorJavascriptEngine::wasLastRunStopped());
}

//==============================================================================
// The text and array bounds: a located error, and what was made before
// stays.
TEST (ScriptFaults, TextsAndArraysStopAtTheirBounds)
{
    struct Case
    {
        const char* code;
        int line; // of the callback's body
        const char* error;
    };

    const char* const textBound = "Text is too large: a text holds at most 16777216 bytes ";
    const char* const arrayBound = "Array is too large: an array holds at most 4194304 elements ";

    const Case cases[] = {
        { "s = \"x\";\nwhile (true)\n  s = s + s;", 3, textBound },
        { "s = t.concat(t, t);", 1, textBound },
        { "s = [t, t, \"\"].join(\"x\");", 1, textBound },
        { "s = (t + t.substring(0, 5000000)).encrypt(\"key\");", 1, textBound },
        { "s = JSON.stringify([t, t]);", 1, "The value is too large or nests too deeply to be written as JSON " },
        { "a = [];\na[16000000] = 1;", 2, "Array index 16000000 is too large: an array holds at most 4194304 elements " },
        { "a = [];\na[4194303] = 1;\na.push(2);", 3, arrayBound },
        { "a = [];\na[4194303] = 1;\na.concat([1]);", 3, arrayBound },
    };

    // The callback's body starts on line 7.
    const juce::String head = "var s = \"\";\nvar a = [];\nvar t = \"0123456789abcdef\";\n"
                              "while (t.length < 8388608) t = t + t;\nfunction onNoteOn()\n{\n";

    for (const auto& c : cases)
    {
        Engine e;
        e.engine.maximumExecutionTime = 60.0;
        ASSERT_TRUE (e.compile (head + c.code + "\n}").wasOk());

        const auto text = e.run (0).getErrorMessage();
        EXPECT_TRUE (text.startsWith ("onNoteOn() - Line " + juce::String (6 + c.line) + ", column ")) << c.code << ": " << text;
        EXPECT_TRUE (text.endsWith (c.error)) << c.code << ": " << text;
        EXPECT_TRUE (VantorJavascriptEngine::wasLastRunStopped()) << c.code;
        EXPECT_LE (e.global ("s").toString().getNumBytesAsUTF8(), (size_t) ScriptValues::maxTextBytes) << c.code;
    }

    // Within the bounds everything grows as asked.
    Engine e;
    e.engine.maximumExecutionTime = 60.0;
    ASSERT_TRUE (e.compile ("var s = \"x\";\nwhile (s.length < 8388608) s = s + s;\nvar a = [];\na[4194303] = 1;").wasOk());
    EXPECT_EQ (e.global ("s").toString().length(), 8388608);
    EXPECT_EQ (e.global ("a").getArray()->size(), ScriptValues::maxArrayLength);
}

// A run that took all the memory there was: telling where it stopped needs
// memory too, which the script's data gives back (the run ended because of
// it): the error is still located, and the data is gone.
TEST (ScriptFaults, AnErrorForLackOfMemoryIsLocatedWhenNoMemoryIsLeft)
{
    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the heap cannot be starved with a sanitizer's allocator";

    const char* const entries[] = { "X.memoryGone();", "var r = X.memoryGone();" };

    for (const auto* entry : entries)
    {
        Engine e;
        ASSERT_TRUE (e.compile ("var big = [];\nbig.reserve(1048576);\nbig[0] = 1;\nfunction onNoteOn()\n{\n\t" + juce::String (entry) + "\n}")
                         .wasOk());
        ASSERT_TRUE (e.engine.getRootObject()->getProperty ("big").isArray());

        auto text = e.run (0).getErrorMessage();
        const auto starvedStill = test::isHeapStarved();
        test::endHeapStarvation();

        EXPECT_FALSE (starvedStill) << entry << ": the script's data was not let go";
        EXPECT_TRUE (text.startsWith ("onNoteOn() - Line 6, column ")) << entry << ": " << text;
        EXPECT_TRUE (text.contains ("out of memory")) << entry << ": " << text;
        EXPECT_TRUE (VantorJavascriptEngine::wasLastRunStopped()) << entry;
    }
}

//==============================================================================
// Values nested 300,000 deep, built in the ways a script can, and let go of
// in the ways a script can: none of them recurses through its levels (which
// ends the thread's stack long before).
TEST (ScriptFaults, ValuesNestedHoweverDeepGoWithoutRecursion)
{
    ASSERT_TRUE (ScriptValues::knowsContainerLayouts());

    const char* const arrays = "var arrays = [];\nfor (i = 0; i < 300000; i++) arrays = [arrays];\n";
    const char* const objects = "var objects = {};\nfor (i = 0; i < 300000; i++) objects = { next: objects };\n";
    const char* const mixed = "var mixed = [];\nfor (i = 0; i < 150000; i++) mixed = { list: [mixed] };\n";
    const char* const chain = "var chain = [];\nvar bottom = chain;\n"
                              "for (i = 0; i < 300000; i++) { var n = []; bottom.push(n); bottom = n; }\nbottom = 0;\n";
    const char* const function = "function deep() { var d = []; for (j = 0; j < 300000; j++) d = [d]; return d; }\n";
    const char* const dropped = "function deep() { var d = []; for (j = 0; j < 300000; j++) d = [d]; return d; }\n"
                                "function drop(x) { return 1; }\n";
    const char* const inlineFunction = "inline function inlineDeep() { local d = []; for (j = 0; j < 300000; j++) d = [d]; return 1; }\n";

    struct Case
    {
        const char* build;
        const char* lettingGo; // empty: the engine goes
    };

    const Case cases[] = {
        { arrays, "" },
        { objects, "" },
        { mixed, "" },
        { chain, "" },
        { arrays, "arrays = 0;" },
        { objects, "objects = 0;" },
        { function, "deep();" },
        { function, "var kept = deep();\nkept = 1;" },
        { dropped, "drop(deep());" },
        { inlineFunction, "inlineDeep();" },
        { arrays, "var holder = [arrays];\narrays = 0;\nholder.clear();" },
        { chain, "var holder = [chain];\nchain = 0;\nholder.remove(holder[0]);" },
        { objects, "var holder = [objects];\nobjects = 0;\nholder.removeElement(0);" },
        { mixed, "var o = { a: mixed };\nmixed = 0;\no.a = 0;" },
        { arrays, "var o = { a: arrays };\narrays = 0;\no[\"a\"] = 0;" },
        { objects, "var holder = [objects];\nobjects = 0;\nholder[0] = 0;" },
    };

    for (const auto& c : cases)
    {
        Engine e;
        e.engine.maximumExecutionTime = 60.0;
        const auto result = e.compile (juce::String ("var i = 0;\nvar j = 0;\n") + c.build + c.lettingGo);
        EXPECT_TRUE (result.wasOk()) << c.build << c.lettingGo << ": " << result.getErrorMessage();
    }

    // A call that its time-out ends while a local declared in its body
    // nests deeper and deeper: the call's locals go without recursion on
    // the way out as well.
    for (const auto* unwound : { "function f() { var a = []; while (true) a = [a]; }\nf();",
                                 "function f() { var a = []; for (var n = 0; n < 1e9; n++) a = [a]; }\nf();" })
    {
        Engine e;
        e.engine.maximumExecutionTime = 0.5;
        const auto result = e.compile (unwound);
        EXPECT_TRUE (result.getErrorMessage().contains ("Execution timed out")) << unwound << ": " << result.getErrorMessage();
    }

    // The watch table's entries keep the values they show: once the script
    // has let go of its own, an entry is the last to hold one, whether the
    // entries go with the engine or when they are made anew.
    for (const auto rebuiltAfterwards : { false, true })
    {
        Engine e;
        e.engine.maximumExecutionTime = 60.0;
        ASSERT_TRUE (e.compile (juce::String ("var i = 0;\n") + objects).wasOk());
        e.engine.rebuildDebugInformation();
        ASSERT_TRUE (e.compile ("objects = 0;").wasOk());

        if (rebuiltAfterwards)
            e.engine.rebuildDebugInformation();
    }
}

// Taking a value apart touches only what it alone holds: what is kept
// elsewhere stays whole.
TEST (ScriptFaults, ReleasingKeepsWhatIsHeldElsewhere)
{
    Engine e;
    ASSERT_TRUE (e.compile ("var inner = [1, [2, 3]];\nvar o = { a: [4], b: inner };\n"
                            "var outer = [inner, { x: inner, y: o }, o];\nouter = 0;\n"
                            "var again = [[inner]];\nagain.clear();\nvar last = [o];\nlast.remove(o);")
                     .wasOk());

    EXPECT_EQ ((int) e.engine.evaluate ("inner[1][1]"), 3);
    EXPECT_EQ ((int) e.engine.evaluate ("o.a[0]"), 4);
    EXPECT_EQ ((int) e.engine.evaluate ("o.b[1][0]"), 2);
}

//==============================================================================
// On a thread registered as audio, callbacks with the budget of a block of
// 512 samples at 48 kHz: every shape of endless run (EndlessRunShapes.h)
// ends with a located time-out within 100 ms (a correctness bound, the
// time the thread waited for a processor left out: the speed is
// bench/scripting/ScriptFaultBench.cpp's), and the next callback runs.
TEST (ScriptFaultThreads, EveryShapeOfEndlessRunEndsWithinItsBlockBudget)
{
    test::TestMainController mc;
    const auto budgetMs = 512.0 / 48000.0 * 1000.0;

    for (const auto& shape : test::endlessRunShapes)
    {
        Engine e (&mc, budgetMs);
        e.engine.maximumExecutionTime = 60.0;
        ASSERT_TRUE (e.compile (juce::String (test::endlessRunSetup) + "function onNoteOn()\n{\n" + shape.body + "\n}\n"
                                "function onTimer() { return 1; }")
                         .wasOk()) << shape.name;

        juce::String text;
        double milliseconds = -1.0;
        juce::var next;

        std::thread audio ([&]
        {
            mc.getKillStateHandler().registerAudioThread();
            milliseconds = test::millisecondsWithoutRunQueueWait ([&] { text = e.run (0).getErrorMessage(); });
            next = e.engine.executeCallback (1, nullptr);
        });

        audio.join();

        EXPECT_TRUE (text.startsWith ("onNoteOn() - Line ")) << shape.name << ": " << text;
        EXPECT_TRUE (text.endsWith ("Execution timed out ")) << shape.name << ": " << text;
        EXPECT_LT (milliseconds, 100.0) << shape.name;
        EXPECT_EQ ((int) next, 1) << shape.name;

        // A gap that was not filled in time never holds the stored element
        // (the undefined elements it got to stay).
        EXPECT_LE (e.global ("g").getArray()->size(), 4000000) << shape.name;
    }
}

// A remove stopped part way by its block budget leaves an array without
// emptied slots: the matches it got to are gone, the rest are as they were
// (every element still undefined or the 1 at the end).
TEST (ScriptFaultThreads, ARemoveStoppedByItsDeadlineLeavesNoEmptiedSlots)
{
    test::TestMainController mc;
    Engine e (&mc, 1.0);
    e.engine.maximumExecutionTime = 60.0;
    ASSERT_TRUE (e.compile ("var a = [];\na[4000000] = 1;\nfunction onNoteOn()\n{\n\ta.remove(undefined);\n}\n").wasOk());

    juce::String text;

    std::thread audio ([&]
    {
        mc.getKillStateHandler().registerAudioThread();
        text = e.run (0).getErrorMessage();
    });

    audio.join();
    ASSERT_TRUE (text.endsWith ("Execution timed out ")) << text;

    const auto* a = e.global ("a").getArray();
    ASSERT_NE (a, nullptr);
    EXPECT_LT (a->size(), 4000001);
    EXPECT_EQ ((int) a->getLast(), 1);
    EXPECT_TRUE (std::none_of (a->begin(), a->end(), [] (const juce::var& v) { return v.isVoid(); }));
}

} // namespace
} // namespace vantor

namespace vantor
{

// The time limit of a callback: the block's budget on the audio thread,
// never longer than the engine's limit, which also stands in for a budget
// that is no positive finite number (a host's rate near 0 gives a budget of
// minutes or infinity: an endless callback would hold the block that long,
// or for ever).
TEST (ScriptFaults, ACallbackOnTheAudioThreadRunsNoLongerThanTheEngineAllows)
{
    const auto infinity = std::numeric_limits<double>::infinity();
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        double budgetMs;
        bool onAudioThread;
        double expected;
    };

    const Case cases[] = {
        { 10.7, true, 0.0107 },          // 512 samples at 48 kHz
        { 512000.0, true, 5.0 },         // 512 samples at 1 Hz
        { infinity, true, 5.0 },         // 512 samples at 1e-300 Hz
        { nan, true, 5.0 },
        { 0.0, true, 5.0 },              // not prepared
        { -1.0, true, 5.0 },
        { 10.7, false, 5.0 },            // another thread: the engine's limit
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (VantorJavascriptEngine::timeLimitFor (c.budgetMs, c.onAudioThread, 5.0), c.expected)
            << c.budgetMs << (c.onAudioThread ? " on the audio thread" : " elsewhere");
}

} // namespace vantor
