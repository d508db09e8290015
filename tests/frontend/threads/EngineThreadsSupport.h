#pragma once

// Helpers for the tests of the engine's threads: real threads of each kind
// that run test code on request, a host audio thread that runs blocks through
// the thread guard, a generator whose voices fade out slowly, and a small
// module to hand to deferred calls.

#include "core/tree/Processor.h"
#include "frontend/controller/CodeHandler.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/SampleManager.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vantor::test
{

using ThreadKind = MainController::KillStateHandler::ThreadKind;
using KillState = MainController::KillStateHandler::KillState;

// A thread that runs the functions handed to it, one at a time. call() waits
// for the function while it keeps the message loop going, so the function
// may need the message thread (and the message thread's timers may fire
// meanwhile); callWithoutMessageLoop waits without running them.
class ExecutorThread
{
public:
    ExecutorThread()
        : thread ([this] { loop(); })
    {
        call ([this] { id.store (juce::Thread::getCurrentThreadId()); });
    }

    ~ExecutorThread()
    {
        {
            std::lock_guard<std::mutex> sl (mutex);
            quit = true;
        }

        cv.notify_all();
        thread.join();
    }

    // Runs f on the thread; returns whether it finished within the timeout.
    bool call (std::function<void()> f, int timeoutMs = 10000)
    {
        auto done = std::make_shared<std::atomic<bool>> (false);
        post ([f = std::move (f), done] { f(); done->store (true); });
        return pumpUntil ([done] { return done->load(); }, timeoutMs);
    }

    // Runs f on the thread and waits for it without running the message
    // loop, so that no timer of the message thread (a dispatcher's drain)
    // meets what f leaves before the test looks; f must not need the message
    // thread. Returns whether f finished within the timeout.
    bool callWithoutMessageLoop (std::function<void()> f, int timeoutMs = 10000)
    {
        auto done = std::make_shared<std::atomic<bool>> (false);
        post ([f = std::move (f), done] { f(); done->store (true); });
        return waitFor ([done] { return done->load(); }, timeoutMs);
    }

    // Runs f on the thread without waiting.
    void post (std::function<void()> f)
    {
        {
            std::lock_guard<std::mutex> sl (mutex);
            jobs.push_back (std::move (f));
        }

        cv.notify_all();
    }

    juce::Thread::ThreadID getId() const { return id.load(); }

private:
    void loop()
    {
        for (;;)
        {
            std::function<void()> f;

            {
                std::unique_lock<std::mutex> sl (mutex);
                cv.wait (sl, [this] { return quit || ! jobs.empty(); });

                if (jobs.empty())
                    return;

                f = std::move (jobs.front());
                jobs.pop_front();
            }

            f();
        }
    }

    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> jobs;
    bool quit = false;
    std::atomic<juce::Thread::ThreadID> id { nullptr };
    std::thread thread;
};

// The engine's script thread (the guard knows it as such).
struct ScriptThread : public ExecutorThread
{
    explicit ScriptThread (MainController::KillStateHandler& guard) { guard.setScriptThread (getId()); }
};

// Runs f on the sample manager's sample-loading thread as a job of its pool;
// returns whether it ended (also by an exception) within the timeout.
inline bool callOnSampleLoadingThread (MainController& mc, std::function<void()> f, int timeoutMs = 10000)
{
    struct FunctionJob : public SampleThreadPool::Job
    {
        explicit FunctionJob (std::function<void()> fn) : Job ("Test"), function (std::move (fn)) {}

        JobStatus runJob() override
        {
            // Marked done also when the function throws.
            struct Finally
            {
                ~Finally() { flag.store (true); }
                std::atomic<bool>& flag;
            } finally { done };

            function();
            return jobHasFinished;
        }

        std::function<void()> function;
        std::atomic<bool> done { false };
    };

    auto job = std::make_shared<FunctionJob> (std::move (f));
    mc.getSampleManager().getGlobalSampleThreadPool()->addJob (job.get());
    const auto ok = pumpUntil ([job] { return job->done.load(); }, timeoutMs);

    // The pool is done with a job once it no longer counts as queued; only
    // then may it be deleted.
    pumpUntil ([job] { return ! job->isQueued(); }, 60000);
    return ok;
}

//==============================================================================
// A generator whose voices fade out over `fadeBlocks` blocks once they are
// killed (0: they never fade).
class FadingVoices : public RootVoiceControl
{
public:
    explicit FadingVoices (int blocksToFade) : fadeBlocks (blocksToFade) {}

    void startVoices (int n)
    {
        voices.store (n);
        fadeLeft.store (fadeBlocks);
        killed.store (false);
    }

    // The block rendered after the guard allowed it.
    void render()
    {
        ++numRenderedBlocks;

        if (killed.load() && fadeBlocks > 0 && voices.load() > 0 && fadeLeft.fetch_sub (1) <= 1)
            voices.store (0);
    }

    void killAllVoices() override
    {
        killed.store (true);
        ++numKills;
    }

    void resetAllVoices() override
    {
        voices.store (0);
        killed.store (false);
        ++numResets;
    }

    bool hasActiveVoices() const override { return voices.load() > 0; }
    bool isActive() const override { return true; }

    const int fadeBlocks;
    std::atomic<int> voices { 0 };
    std::atomic<int> fadeLeft { 0 };
    std::atomic<bool> killed { false };
    std::atomic<int> numKills { 0 };
    std::atomic<int> numResets { 0 };
    std::atomic<int> numRenderedBlocks { 0 };
};

// A host audio thread: runs blocks through the guard, either on request
// (runBlocks) or continuously, one block per millisecond, like a host.
class HostAudioThread
{
public:
    HostAudioThread (MainController::KillStateHandler& g, FadingVoices* v) : guard (g), voices (v) {}
    ~HostAudioThread() { stopContinuous(); }

    // Runs n blocks on the audio thread; the guard's answer for each.
    std::vector<bool> runBlocks (int n)
    {
        std::vector<bool> results;
        executor.call ([&]
        {
            for (int i = 0; i < n; ++i)
                results.push_back (runOneBlock());
        });
        return results;
    }

    void startContinuous()
    {
        running.store (true);
        executor.post ([this]
        {
            while (running.load())
            {
                runOneBlock();
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    }

    void stopContinuous()
    {
        running.store (false);
        executor.call ([] {});
    }

    juce::Thread::ThreadID getId() const { return executor.getId(); }

    std::atomic<int> numSilentBlocks { 0 };

private:
    bool runOneBlock()
    {
        const auto render = guard.checkBeforeBlock();

        if (render && voices != nullptr)
            voices->render();

        if (! render)
            ++numSilentBlocks;

        return render;
    }

    MainController::KillStateHandler& guard;
    FadingVoices* voices;
    std::atomic<bool> running { false };
    ExecutorThread executor;
};

//==============================================================================
// A module without parameters or children, for deferred calls.
class SimpleModule : public Processor
{
public:
    SimpleModule (MainController* mc, const juce::String& id) : Processor (mc, id, 1) {}

    juce::Component* createEditor() override { return nullptr; }
    juce::Identifier getType() const override { return "SimpleModule"; }
    juce::String getDescription() const override { return "A module for tests."; }
    float getAttribute (int) const override { return 0.0f; }
    void setInternalAttribute (int, float) override {}
    Processor* getChildProcessor (int) override { return nullptr; }
    const Processor* getChildProcessor (int) const override { return nullptr; }
    int getNumChildProcessors() const override { return 0; }
};

// The console's text after moving the waiting messages into it.
inline juce::String flushConsole (MainController& mc)
{
    mc.getConsoleHandler().handleAsyncUpdate();
    return mc.getConsoleHandler().getConsoleData().getAllContent();
}

} // namespace vantor::test
