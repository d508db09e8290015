#include "scripting/engine/debug/CycleCheckState.h"
#include "scripting/engine/VantorSpecialData.h"
#include "frontend/controller/CodeHandler.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantor
{
namespace
{

using RootObject = VantorJavascriptEngine::RootObject;
using CycleCheckState = VantorJavascriptEngine::CyclicReferenceCheckBase::CycleCheckState;

juce::DynamicObject::Ptr object()
{
    return new juce::DynamicObject();
}

// A worker that keeps its status lines and asks the check to stop from its
// stopAtPoll-th poll on (never while stopAtPoll is 0).
struct TestWorker : public BackgroundWorker
{
    TestWorker() { setProgress (-1.0); }

    void showStatusMessage (const juce::String& message) override { statusLines.add (message); }

    bool shouldStop() const override
    {
        ++polls;
        return stopAtPoll > 0 && polls >= stopAtPoll;
    }

    juce::StringArray statusLines;
    int stopAtPoll = 0;
    mutable int polls = 0;
};

// The checks below are about what a walk finds, not how long it takes: their
// time limit is far beyond any run, so a loaded machine or a sanitizer build
// never stops a walk early (the time limit has a test of its own).
struct Check
{
    Check() : state (&worker, 600.0) {}

    bool run()
    {
        root->armCycleCheck();
        return root->walkReferences (state, "root");
    }

    RootObject::Ptr root { new RootObject() };
    TestWorker worker;
    CycleCheckState state;
};

TEST (CycleCheck, FindsValuesInsideThemselves)
{
    // Each case stores a reference loop in the root and answers how to break
    // it again afterwards.
    struct Case
    {
        const char* result;
        std::function<std::function<void()> (RootObject&)> store;
    };

    const Case cases[] = {
        { "Reference: a -> a.self.self", [] (RootObject& root)
          {
              auto a = object();
              a->setProperty ("n", 1);
              a->setProperty ("self", a.get());
              root.setProperty ("a", a.get());
              return [a] { a->removeProperty ("self"); };
          } },
        { "Reference: a -> a.b.a", [] (RootObject& root)
          {
              auto a = object();
              auto b = object();
              a->setProperty ("b", b.get());
              b->setProperty ("a", a.get());
              root.setProperty ("a", a.get());
              return [a] { a->removeProperty ("b"); };
          } },
        { "Reference: h -> h.list[2]", [] (RootObject& root)
          {
              juce::var list (juce::Array<juce::var> { 1, 2 });
              auto holder = object();
              holder->setProperty ("list", list);
              list.append (holder.get());
              root.setProperty ("h", holder.get());
              return [holder] { holder->removeProperty ("list"); };
          } },
    };

    for (const auto& c : cases)
    {
        Check check;
        const auto breakLoop = c.store (*check.root);

        EXPECT_FALSE (check.run()) << c.result;
        EXPECT_EQ (check.state.resultText, c.result);
        EXPECT_TRUE (check.state.links.isEmpty());
        EXPECT_FALSE (check.state.overflow);

        breakLoop();
    }
}

TEST (CycleCheck, TreesWithoutCyclesPass)
{
    Check check;
    auto shared = object();
    shared->setProperty ("values", juce::Array<juce::var> { 1, 2, 3 });

    // The same object reached twice is no cycle.
    auto a = object();
    a->setProperty ("x", shared.get());
    a->setProperty ("y", shared.get());
    check.root->setProperty ("a", a.get());
    check.root->setProperty ("number", 5);
    check.root->setProperty ("text", "abc");
    check.root->setProperty ("numbers", juce::Array<juce::var> { 1, 2 });

    EXPECT_TRUE (check.run());
    EXPECT_TRUE (check.state.resultText.isEmpty());
    EXPECT_EQ (check.state.depth, 0);

    // Numbers, texts and arrays of plain values are never walked: only the
    // root properties themselves (the built-in functions and constants among
    // them) and a.x, a.y.
    EXPECT_EQ (check.state.examinedCount, check.root->getProperties().size() + 2);

    // Without other namespaces no progress is reported.
    EXPECT_EQ (check.worker.getProgress(), -1.0);
}

TEST (CycleCheck, NamespacesAreWalked)
{
    Check check;
    auto& data = check.root->getSpecialData();
    data.namespaces.add (new RootObject::JavascriptNamespace ("First"));
    data.namespaces.add (new RootObject::JavascriptNamespace ("Second"));

    auto looped = object();
    looped->setProperty ("me", looped.get());
    data.namespaces[1]->registerBank.setRegister ("r", looped.get());

    EXPECT_FALSE (check.run());
    EXPECT_EQ (check.state.resultText, "Reference: Second.r -> Second.r.me.me");
    EXPECT_EQ (check.worker.getProgress(), 0.5);

    // The root namespace is walked under the name its walk is given.
    EXPECT_EQ (check.worker.statusLines.joinIntoString ("|"),
               "Checking root variables|Checking root namespace|Checking namespace rootNamespace|"
               "Checking namespace First|Checking namespace Second");

    looped->removeProperty ("me");
}

// A chain of n objects, each holding the next: the walk nests n - 1 deep.
juce::var makeChain (int n)
{
    juce::var last (object().get());

    for (int i = 1; i < n; ++i)
    {
        auto o = object();
        o->setProperty ("next", last);
        last = o.get();
    }

    return last;
}

TEST (CycleCheck, NestingIsLimited)
{
    {
        Check check;
        check.root->setProperty ("chain", makeChain (CycleCheckState::maxDepth + 1));
        EXPECT_TRUE (check.run());
        EXPECT_FALSE (check.state.overflow);
    }

    {
        Check check;
        check.root->setProperty ("chain", makeChain (CycleCheckState::maxDepth + 2));
        EXPECT_FALSE (check.run());
        EXPECT_TRUE (check.state.overflow);
        EXPECT_TRUE (check.state.resultText.isEmpty());
        EXPECT_TRUE (check.state.getOutcomeText (false).contains ("deeper than 200")) << check.state.getOutcomeText (false);
    }
}

// What a walk that may be stopped goes through: root variables holding
// nested objects, a namespace whose register holds some, and arrays.
void fillForStopping (RootObject& root)
{
    auto big = object();

    for (int i = 0; i < 20; ++i)
    {
        auto inner = object();
        inner->setProperty ("leaf", object().get());
        inner->setProperty ("list", juce::Array<juce::var> { object().get() });
        big->setProperty ("p" + juce::String (i), inner.get());
    }

    root.setProperty ("big", big.get());

    auto& data = root.getSpecialData();
    data.namespaces.add (new RootObject::JavascriptNamespace ("Later"));
    auto held = object();
    held->setProperty ("child", object().get());
    data.namespaces[0]->registerBank.setRegister ("r", held.get());
    data.registerBank.setRegister ("top", held.get());
}

TEST (CycleCheck, EveryPollHonoursAStopRequest)
{
    Check full;
    fillForStopping (*full.root);
    ASSERT_TRUE (full.run());
    const auto numPolls = full.worker.polls;
    const auto numExamined = full.state.examinedCount;
    ASSERT_GT (numPolls, 40) << "the walk polls between the members of one object too";
    EXPECT_EQ (full.state.getOutcomeText (true), "No cyclic references found (" + juce::String (numExamined) + " values checked)");

    // A stop asked for at any poll ends the walk there, with neither a text
    // nor the overflow flag.
    for (int stopAt = 1; stopAt <= numPolls; ++stopAt)
    {
        Check stopped;
        fillForStopping (*stopped.root);
        stopped.worker.stopAtPoll = stopAt;

        EXPECT_FALSE (stopped.run()) << stopAt;
        EXPECT_EQ (stopped.worker.polls, stopAt) << "nothing is polled after the stop";
        EXPECT_TRUE (stopped.state.resultText.isEmpty()) << stopAt;
        EXPECT_FALSE (stopped.state.overflow) << stopAt;
        EXPECT_LE (stopped.state.examinedCount, numExamined);
        EXPECT_EQ (stopped.state.getOutcomeText (false), "Cyclic reference check cancelled");
    }
}

// A walk that takes longer than its time limit stops there: no cycle text,
// the time-out noted in the outcome, fewer values checked than the whole
// walk has.
TEST (CycleCheck, ALongWalkStopsAtItsTimeLimit)
{
    RootObject::Ptr root (new RootObject());
    juce::Array<juce::var> list;

    for (int i = 0; i < 20000; ++i)
    {
        auto o = object();
        o->setProperty ("child", object().get());
        list.add (o.get());
    }

    root->setProperty ("list", list);

    TestWorker worker;
    CycleCheckState state (&worker, 0.001);
    root->armCycleCheck();

    EXPECT_FALSE (root->walkReferences (state, "root"));
    EXPECT_TRUE (state.timedOut);
    EXPECT_TRUE (state.resultText.isEmpty());
    EXPECT_LT (state.examinedCount, 40001);
    EXPECT_TRUE (state.getOutcomeText (false).startsWith ("Cyclic reference check stopped after 0.001 s")) << state.getOutcomeText (false);
}

struct ScriptModule : public ProcessorWithScriptingContent
{
    using ProcessorWithScriptingContent::ProcessorWithScriptingContent;
};

TEST (CycleCheck, CompiledScriptsAreCheckedAndTheOutcomeGoesToTheConsole)
{
    struct Case
    {
        const char* code;
        const char* outcome;
        const char* breakLoop;
    };

    const Case cases[] = {
        { "var a = {}; a.self = a;", "Cyclic reference found: Reference: a -> a.self.self", "a.self = 0;" },
        { "var a = {}; var b = {}; a.b = b; b.a = a;", "Cyclic reference found: Reference: a -> a.b.a", "a.b = 0;" },
        { "const var k = {}; k.me = k;", "Cyclic reference found: Reference: root.k -> root.k.me.me", "k.me = 0;" },
        { "var list = [1, 2, 3]; var o = { name: \"x\", values: [4, 5], inner: { n: 1 } };", "No cyclic references found", "" },
    };

    test::TestMainController mc;

    for (const auto& c : cases)
    {
        ScriptModule module (&mc);
        VantorJavascriptEngine engine (&module, &mc);
        ASSERT_TRUE (engine.executeCode (c.code).wasOk()) << c.code;

        TestWorker worker;
        const auto text = module.checkCyclicReferences (engine, worker);
        EXPECT_TRUE (text.startsWith (c.outcome)) << c.code << ": " << text;
        EXPECT_TRUE (test::pumpUntil ([&] { return mc.getConsoleHandler().getConsoleData().getAllContent().contains (text); }))
            << c.code;

        // Break the loop again, so the script's objects are freed.
        EXPECT_TRUE (engine.executeCode (c.breakLoop, false).wasOk()) << c.breakLoop;
    }
}

TEST (CycleCheck, ReferencesCompareArraysByTheirStorage)
{
    const juce::var a (juce::Array<juce::var> { 1 });
    const juce::var sameStorage = a;
    const juce::var equalElements (juce::Array<juce::var> { 1 });
    auto o = object();

    EXPECT_TRUE (CycleCheckState::isSameReference (a, sameStorage));
    EXPECT_FALSE (CycleCheckState::isSameReference (a, equalElements));
    EXPECT_FALSE (CycleCheckState::isSameReference (a, o.get()));
    EXPECT_TRUE (CycleCheckState::isSameReference (o.get(), o.get()));
    EXPECT_FALSE (CycleCheckState::isSameReference (o.get(), object().get()));
    EXPECT_TRUE (CycleCheckState::isSameReference (3, 3));

    EXPECT_FALSE (CycleCheckState::mayHoldReferences (5));
    EXPECT_FALSE (CycleCheckState::mayHoldReferences (a));
    EXPECT_FALSE (CycleCheckState::mayHoldReferences (o.get()));
    EXPECT_TRUE (CycleCheckState::mayHoldReferences (juce::Array<juce::var> { a }));

    o->setProperty ("inner", a);
    EXPECT_TRUE (CycleCheckState::mayHoldReferences (o.get()));
}

} // namespace
} // namespace vantor
