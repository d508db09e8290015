#pragma once

// Helpers for the tests of the script thread pool: a controller whose
// engine runs (audio blocks pass through the thread guard on a host audio
// thread), a scripted module, a gate that holds the script thread inside a
// task until the test opens it, a record of the tasks that ran, a thread
// that sleeps in a sleep scope, and a ledger of what became of every task
// of a stress test.

#include "frontend/threads/KillStateHandler.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/frontend/threads/EngineThreadsSupport.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/scripting/processors/ScriptTestModule.h"
#include "tests/support/ThreadTestHelpers.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vantor::test
{

using Pool = JavascriptThreadPool;
using TaskType = JavascriptThreadPool::Task::Type;

// Waits without the message loop (for threads other than the message
// thread); true when the condition held within the time.
template <typename Condition>
bool waitUntil (Condition&& condition, int timeoutMs = 10000)
{
    return sleepUntil (std::forward<Condition> (condition), timeoutMs);
}

// Holds whoever waits on it until it is opened (at most 20 s, so that a
// fault never hangs the run).
struct Gate
{
    void wait()
    {
        entered.store (true);
        waitUntil ([this] { return open.load(); }, 20000);
    }

    std::atomic<bool> entered { false };
    std::atomic<bool> open { false };
};

// The names of the tasks that ran, in order, and the threads they ran on.
struct RunLog
{
    void add (const std::string& name)
    {
        const std::lock_guard<std::mutex> sl (lock);
        names.push_back (name);
        threads.push_back (juce::Thread::getCurrentThreadId());
    }

    std::vector<std::string> get() const
    {
        const std::lock_guard<std::mutex> sl (lock);
        return names;
    }

    juce::Thread::ThreadID threadOf (const std::string& name) const
    {
        const std::lock_guard<std::mutex> sl (lock);

        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return threads[i];

        return nullptr;
    }

    bool contains (const std::string& name) const { return threadOf (name) != nullptr; }

    mutable std::mutex lock;
    std::vector<std::string> names;
    std::vector<juce::Thread::ThreadID> threads;
};

// A task that logs its name and answers the given result.
inline Pool::TaskFunction logging (RunLog& log, const std::string& name, juce::Result result = juce::Result::ok())
{
    return [&log, name, result] (JavascriptProcessor&)
    {
        log.add (name);
        return result;
    };
}

// What became of every task of a stress test: how often it ran, whether
// it ran on an audio thread, and whether it was dropped (its function went
// without having run).
struct TaskLedger
{
    explicit TaskLedger (int n) : runs ((size_t) n), dropped ((size_t) n) {}

    struct Token
    {
        Token (TaskLedger& l, int i) : ledger (l), index (i) {}

        ~Token()
        {
            if (ledger.runs[(size_t) index].load() == 0)
                ledger.dropped[(size_t) index].store (1);

            ++ledger.numGone;
        }

        TaskLedger& ledger;
        const int index;
    };

    // A task that counts its run and does a little script work on the
    // module's current engine (which the compilations replace meanwhile).
    Pool::TaskFunction makeTask (int index, MainController::KillStateHandler& guard)
    {
        auto token = std::make_shared<Token> (*this, index);

        return [this, token, &guard] (JavascriptProcessor& p)
        {
            ++runs[(size_t) token->index];

            if (guard.isAudioThread())
                ranOnAudioThread.store (true);

            if (auto* engine = p.getEngine())
                engine->evaluate ("counter = counter + 1");

            return juce::Result::ok();
        };
    }

    std::vector<std::atomic<int>> runs;
    std::vector<std::atomic<int>> dropped;
    std::atomic<int> numGone { 0 };
    std::atomic<bool> ranOnAudioThread { false };
};

// A job of the sample-loading thread that runs a function once.
struct LoadingThreadJob : public SampleThreadPool::Job
{
    explicit LoadingThreadJob (std::function<void()> f) : Job ("Producer"), function (std::move (f)) {}

    JobStatus runJob() override
    {
        function();
        done.store (true);
        return jobHasFinished;
    }

    std::function<void()> function;
    std::atomic<bool> done { false };
};

// A juce::Thread that sleeps in a scope of the pool.
struct Sleeper : public juce::Thread
{
    explicit Sleeper (JavascriptThreadPool& p) : juce::Thread ("Sleeper"), pool (p) {}
    ~Sleeper() override { stopThread (5000); }

    void run() override
    {
        {
            JavascriptThreadPool::SleepScope scope (pool, "sleep", 1);
            deactivatedInside.store (pool.areCallbacksDeactivated());
        }

        done.store (true);
    }

    JavascriptThreadPool& pool;
    std::atomic<bool> deactivatedInside { false };
    std::atomic<bool> done { false };
};

// A controller with a scripted module; the engine runs once startEngine
// passed a block through the guard, and keeps running (blocks every
// millisecond) while the audio thread goes on.
struct PoolFixture
{
    PoolFixture()
    {
        guard.setRootVoices (&voices);
    }

    ~PoolFixture()
    {
        audio.stopContinuous();

        // Whatever is still queued goes before the module.
        pool.stopThreadAndDiscardTasks();
        guard.setRootVoices (nullptr);
    }

    void startEngine()
    {
        audio.runBlocks (1);
        audio.startContinuous();
    }

    // Runs f on a thread of no particular kind and waits for it.
    template <typename F>
    static void onOtherThread (F&& f)
    {
        std::thread t (std::forward<F> (f));
        t.join();
    }

    TestMainController mc;
    MainController::KillStateHandler& guard { mc.getKillStateHandler() };
    Pool& pool { mc.getJavascriptThreadPool() };
    FadingVoices voices { 2 };
    HostAudioThread audio { guard, &voices };
    ScriptTestModule module { &mc, "Script" };
};

} // namespace vantor::test
