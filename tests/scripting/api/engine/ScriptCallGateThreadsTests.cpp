// ScriptCallGate: a call is queued on the script thread pool from every
// thread, also from the script thread itself, where the pool would run a
// high-priority job inside its caller; closing the gate withdraws what is
// queued.

#include "scripting/api/engine/ScriptCallGate.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/scripting/api/engine/EngineAudioSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace vantor::test
{
namespace
{

struct GateFixture : public EngineAudioFixture
{
    GateFixture()
    {
        EXPECT_TRUE (compile ("var calls = [];\nfunction onCall(a) { calls.push(a); }\n"));
        holder = std::make_unique<WeakCallbackHolder> (&module, nullptr, module.global ("onCall"), 1);
        holder->incRefCount();
    }

    // Runs the function as a high-priority job on the script thread and
    // waits for it.
    bool onScriptThread (std::function<void()> f)
    {
        std::atomic<bool> ran { false };

        processor().getJavascriptThreadPoolIfBuilt()->addJob (JavascriptThreadPool::Task::HighPriorityCallback, &module,
                                                              [&] (JavascriptProcessor&)
                                                              {
                                                                  f();
                                                                  ran = true;
                                                                  return juce::Result::ok();
                                                              });

        return pumpUntil ([&] { return ran.load(); }, 10000);
    }

    std::unique_ptr<WeakCallbackHolder> holder;
};

TEST (ScriptCallGateThreads, ACallFromTheScriptThreadIsQueuedNotRunInsideItsCaller)
{
    GateFixture f;
    ASSERT_TRUE (f.holder->hasFunction());
    ScriptCallGate gate;
    std::atomic<int> seenInside { -1 };

    ASSERT_TRUE (f.onScriptThread ([&]
    {
        gate.call (*f.holder, { 1 }, true);
        gate.call (*f.holder, { 2 }, false);
        seenInside = f.sizeOf ("calls");
    })) << "the job on the script thread";

    EXPECT_EQ (seenInside.load(), 0) << "calls made inside their caller";
    ASSERT_TRUE (pumpUntil ([&] { return f.sizeOf ("calls") == 2; }, 10000)) << "the queued calls";
    EXPECT_EQ (f.eval ("calls[0]"), juce::var (1));
    EXPECT_EQ (f.eval ("calls[1]"), juce::var (2));
}

TEST (ScriptCallGateThreads, ClosingTheGateWithdrawsTheQueuedCalls)
{
    GateFixture f;
    ScriptCallGate gate;

    ASSERT_TRUE (f.onScriptThread ([&]
    {
        gate.call (*f.holder, { 1 }, true);
        gate.close();
        gate.call (*f.holder, { 2 }, true);
    })) << "the job on the script thread";

    pumpFor (200);
    EXPECT_EQ (f.sizeOf ("calls"), 0);
}

} // namespace
} // namespace vantor::test
