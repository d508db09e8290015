// A scripted module deleted while the script thread pool runs or holds
// tasks for it: the deletion waits for a running task, and no task runs
// once the module's members are going.

#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/scripting/processors/ScriptModuleTestSupport.h"
#include "tests/scripting/processors/ScriptThreadPoolSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

namespace vantor::test
{
namespace
{

using Task = JavascriptThreadPool::Task;

// A module deleted on another thread while a task of it runs on the
// script thread goes only once the task has ended; the task queued behind
// it for the module never runs.
TEST (ScriptModuleLifeThreads, ADeletionWaitsForTheRunningTaskOfTheModule)
{
    ScriptTestController mc;
    auto& pool = mc.getJavascriptThreadPool();
    auto module = std::make_unique<TestScriptModule> (&mc, "Script1");

    std::atomic<bool> membersGone { false };
    std::atomic<bool> goneWhileRunning { false };
    std::atomic<bool> finished { false };
    std::atomic<bool> laterRan { false };
    module->membersGone.callback = [&] { membersGone.store (true); };

    Gate gate;

    std::thread queuer ([&]
    {
        pool.addJob (Task::HighPriorityCallback, module.get(), [&] (JavascriptProcessor&)
        {
            gate.wait();

            // The deleting thread has had time to delete what it could.
            std::this_thread::sleep_for (std::chrono::milliseconds (150));
            goneWhileRunning.store (membersGone.load());
            finished.store (true);
            return juce::Result::ok();
        });

        pool.addJob (Task::HighPriorityCallback, module.get(), [&] (JavascriptProcessor&)
        {
            laterRan.store (true);
            return juce::Result::ok();
        });
    });

    queuer.join();
    ASSERT_TRUE (waitUntil ([&] { return gate.entered.load(); }));

    std::thread deleter ([&] { module.reset(); });
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    gate.open.store (true);
    deleter.join();

    ASSERT_TRUE (waitUntil ([&] { return finished.load(); }));
    EXPECT_TRUE (membersGone.load());
    EXPECT_FALSE (goneWhileRunning.load());
    EXPECT_TRUE (waitUntil ([&] { return ! pool.isBusy() && pool.getNumPendingTasks (Task::HighPriorityCallback) == 0; }));
    EXPECT_FALSE (laterRan.load());
}

// A task that found its module alive and then waited for the script lock
// while the module was deleted either ran before the deletion took the
// lock or fails with "Processor deleted": it never runs on a module whose
// members are going.
TEST (ScriptModuleLifeThreads, ATaskWaitingForTheLockNeverRunsOnADeletedModule)
{
    ScriptTestController mc;
    auto& pool = mc.getJavascriptThreadPool();
    auto module = std::make_unique<TestScriptModule> (&mc, "Script1");

    std::atomic<bool> membersGone { false };
    std::atomic<int> ranWithMembersGone { -1 };
    module->membersGone.callback = [&] { membersGone.store (true); };

    Task task (Task::HighPriorityCallback, module.get(), [&] (JavascriptProcessor&)
    {
        ranWithMembersGone.store (membersGone.load() ? 1 : 0);
        return juce::Result::ok();
    });

    std::promise<void> released;
    std::atomic<bool> holding { false };
    std::thread holder ([&]
    {
        const juce::ScopedLock sl (mc.getScriptLock());
        holding.store (true);
        released.get_future().wait_for (std::chrono::seconds (20));
    });

    ASSERT_TRUE (waitUntil ([&] { return holding.load(); }));

    auto result = std::async (std::launch::async, [&] { return task.run (pool); });
    std::this_thread::sleep_for (std::chrono::milliseconds (50));

    std::thread deleter ([&] { module.reset(); });
    std::this_thread::sleep_for (std::chrono::milliseconds (100));

    released.set_value();
    holder.join();
    deleter.join();

    ASSERT_EQ (result.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    const auto r = result.get();

    if (ranWithMembersGone.load() < 0)
        EXPECT_EQ (r.getErrorMessage(), juce::String ("Processor deleted"));
    else
        EXPECT_EQ (ranWithMembersGone.load(), 0);
}

} // namespace
} // namespace vantor::test
