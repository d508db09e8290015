#include "scripting/engine/nodes/NodeArena.h"
#include "scripting/engine/nodes/ControlFlowNodes.h"
#include "scripting/engine/VantorJavascriptEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace vantor;
using RootObject = VantorJavascriptEngine::RootObject;

namespace
{

// A script with every kind of tree an engine keeps: top-level code that
// runs once, a function, an inline function, a callback and a namespace.
constexpr const char* treesOfEveryKind =
    "var kept = [1, 2, 3];\n"
    "function twice(x) { return x * 2; }\n"
    "inline function plusOne(x) { local y = x + 1; return y; }\n"
    "namespace N { const var k = 4; inline function get() { return k; } }\n"
    "function onNoteOn() { local s = 0; local i = 0; while (i < 4) { s += twice(i); i++; } return s + plusOne(N.get()); }\n"
    "kept.push(twice(5));\n";

std::unique_ptr<VantorJavascriptEngine> compiled (const char* code)
{
    auto engine = std::make_unique<VantorJavascriptEngine> (nullptr, nullptr);
    engine->registerCallbackName ("onNoteOn", 0, 5.0);
    const auto result = engine->executeCode (code, true);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return engine;
}

// A node that needs a wider alignment than the arena's steps give.
struct alignas (64) WideNode : RootObject::Statement
{
    using Statement::Statement;
    unsigned char payload[64] = {};
};

// A node whose constructor fails after its memory was taken.
struct FailingNode : RootObject::Statement
{
    explicit FailingNode (const RootObject::CodeLocation& l) : Statement (l) { throw std::runtime_error ("made badly"); }
};

int runNoteOn (VantorJavascriptEngine& engine)
{
    auto result = juce::Result::ok();
    const auto v = engine.executeCallback (0, &result);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return (int) v;
}

} // namespace

TEST (NodeArena, ACompiledScriptsTreesGoWithTheirEngine)
{
    const auto before = NodeArena::getNumLiveArenas();

    {
        auto engine = compiled (treesOfEveryKind);
        EXPECT_EQ (NodeArena::getNumLiveArenas(), before + 1) << "one arena for the compilation";
        EXPECT_EQ (runNoteOn (*engine), 2 * (0 + 1 + 2 + 3) + 5);

        // A second compilation of the same engine has an arena of its own.
        ASSERT_TRUE (engine->executeCode ("var later = twice(3);", false).wasOk());
        EXPECT_EQ ((int) engine->evaluate ("later + kept[3]"), 16);
        EXPECT_EQ (runNoteOn (*engine), 17);
    }

    EXPECT_EQ (NodeArena::getNumLiveArenas(), before) << "every tree went with the engine";

    // A script with a syntax error leaves no arena behind.
    {
        auto engine = std::make_unique<VantorJavascriptEngine> (nullptr, nullptr);
        EXPECT_FALSE (engine->executeCode ("function f() { return (1 + ; }", true).wasOk());
    }

    EXPECT_EQ (NodeArena::getNumLiveArenas(), before);
}

TEST (NodeArena, AFunctionKeptAfterItsEngineKeepsItsNodes)
{
    const auto before = NodeArena::getNumLiveArenas();
    juce::var kept;

    {
        auto engine = compiled ("var f = function(a) { var t = [a, a * 2]; return t[1] + 1; };");
        kept = engine->getRootObject()->getProperty ("f");
        ASSERT_TRUE (kept.isObject());
    }

    // The engine is gone; the function's body still lives in the arena.
    EXPECT_EQ (NodeArena::getNumLiveArenas(), before + 1);

    // Its copy is read again outside any compilation: from the heap.
    auto copy = juce::var (kept.getDynamicObject()->clone().get());
    EXPECT_EQ (NodeArena::getNumLiveArenas(), before + 1);

    kept = juce::var();
    EXPECT_EQ (NodeArena::getNumLiveArenas(), before) << "the last node freed the arena";
    copy = juce::var();
}

TEST (NodeArena, NodesOutsideAScopeComeFromTheHeapAndScopesNest)
{
    const auto before = NodeArena::getNumLiveArenas();

    auto heapNode = std::make_unique<RootObject::BlockStatement> (RootObject::CodeLocation());
    EXPECT_EQ (NodeArena::getNumLiveArenas(), before);

    std::unique_ptr<RootObject::BlockStatement> a, b;

    {
        const NodeArena::Scope outer;
        EXPECT_EQ (NodeArena::getNumLiveArenas(), before + 1);

        {
            const NodeArena::Scope inner;
            EXPECT_EQ (NodeArena::getNumLiveArenas(), before + 1) << "an inner scope uses the outer arena";
            a = std::make_unique<RootObject::BlockStatement> (RootObject::CodeLocation());
        }

        // Enough nodes to need more blocks than the first.
        std::vector<std::unique_ptr<RootObject::BlockStatement>> many;

        for (int i = 0; i < 5000; ++i)
            many.push_back (std::make_unique<RootObject::BlockStatement> (RootObject::CodeLocation()));

        b = std::make_unique<RootObject::BlockStatement> (RootObject::CodeLocation());
    }

    // The scope has closed: its nodes keep the arena.
    EXPECT_EQ (NodeArena::getNumLiveArenas(), before + 1);
    a.reset();
    EXPECT_EQ (NodeArena::getNumLiveArenas(), before + 1);
    b.reset();
    EXPECT_EQ (NodeArena::getNumLiveArenas(), before);
    heapNode.reset();
}

TEST (NodeArena, NodesOfAWiderAlignmentAndNodesThatFailToBeMadeGiveTheirMemoryBackRight)
{
    const auto before = NodeArena::getNumLiveArenas();

    for (const bool inScope : { true, false })
    {
        std::vector<std::unique_ptr<WideNode>> nodes;

        {
            std::optional<NodeArena::Scope> scope;

            if (inScope)
                scope.emplace();

            // Consecutive nodes: at most one of them would fall on a 64-byte
            // boundary by chance if they were placed in 16-byte steps.
            for (int i = 0; i < 8; ++i)
            {
                nodes.push_back (std::make_unique<WideNode> (RootObject::CodeLocation()));
                EXPECT_EQ (reinterpret_cast<std::uintptr_t> (nodes.back().get()) % alignof (WideNode), 0u)
                    << "node " << i << (inScope ? " in a scope" : " outside a scope");
            }

            // A failed construction hands its memory back: its arena does
            // not wait for a node that never was.
            EXPECT_THROW ((void) new FailingNode (RootObject::CodeLocation()), std::runtime_error);
        }

        EXPECT_EQ (NodeArena::getNumLiveArenas(), before) << (inScope ? "in a scope" : "outside a scope");
    }
}

TEST (NodeArenaThreads, EnginesCompiledAndDeletedOnManyThreadsFreeEveryArena)
{
    // Each thread compiles, runs and deletes engines; every second engine's
    // function is handed to the main thread, which lets it go later (its
    // arena's last node goes on another thread than the one that made it).
    const auto before = NodeArena::getNumLiveArenas();
    constexpr int numThreads = 4, perThread = 20;
    std::atomic<int> done { 0 }, wrong { 0 };
    std::mutex handedLock;
    std::vector<juce::var> handed;
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&]
                              {
                                  for (int i = 0; i < perThread; ++i)
                                  {
                                      auto engine = compiled (treesOfEveryKind);

                                      if (runNoteOn (*engine) != 17)
                                          ++wrong;

                                      if (i % 2 == 0)
                                      {
                                          const std::lock_guard<std::mutex> sl (handedLock);
                                          handed.push_back (engine->getRootObject()->getProperty ("twice"));
                                      }
                                  }

                                  ++done;
                              });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while (done.load() < numThreads && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    ASSERT_EQ (done.load(), numThreads) << "the compiling threads did not finish within 60 s";

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (wrong.load(), 0);
    EXPECT_EQ ((int) handed.size(), numThreads * perThread / 2);
    EXPECT_EQ (NodeArena::getNumLiveArenas(), before + (int) handed.size()) << "each handed function keeps its arena";

    handed.clear();
    EXPECT_EQ (NodeArena::getNumLiveArenas(), before);
}
