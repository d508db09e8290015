#include "scripting/engine/CycleCheckState.h"
#include "scripting/engine/VantorSpecialData.h"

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

struct Check
{
    Check() : state (&progress) {}

    bool run()
    {
        root->armCycleCheck();
        return root->walkReferences (state, "root");
    }

    RootObject::Ptr root { new RootObject() };
    double progress = -1.0;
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
    EXPECT_EQ (check.progress, -1.0);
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
    EXPECT_EQ (check.progress, 0.5);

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
