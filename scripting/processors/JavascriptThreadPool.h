#pragma once

// JavascriptThreadPool: the engine's single script thread ("Javascript
// Thread") and the tasks it runs. One pool belongs to each main controller,
// which starts its thread with a high priority and registers it with the
// thread guard as the script thread. Every script compilation and every
// script callback that must not run on the calling thread is handed to the
// pool as a task; the pool decides from the kind of the calling thread
// whether the task runs at once, is queued for the script thread or is
// dropped (addJob below).
//
// Tasks: a type, a weak reference to the module (JavascriptProcessor) the
// task belongs to and a function of that module returning a juce::Result.
// A task runs under the main controller's script lock (lock type 1, which
// the pool owns), so two tasks never run script code at the same time; a
// task whose module is gone fails with "Processor deleted" without taking
// the lock, one that starts after the thread was asked to exit fails with
// "Aborted", one without a function with "invalid function" ("Invalid
// function call" when it came through a queue). A module ends its script
// life under the script lock before its members go (JavascriptProcessor::
// releaseEngine), and a task looks for its module again once it holds the
// lock: a task never runs while its module is being deleted, and one whose
// module went while it waited for the lock fails with "Processor deleted".
//
// Queues (lock-free, MultithreadedLockfreeQueue):
//   Compilation           128   each entry holds a ticket of the thread guard
//                               from the moment it is queued until it has
//                               run, so audio stays suspended meanwhile
//   HighPriorityCallback  2048
//   LowPriorityCallback   8192
//   deferred repaints     1024  weak references to script panels
// DirectCall, DeferredRepaint and Empty tasks are never queued: handing one
// to the queues does nothing (no push, no wake-up).
//
// One cycle of the thread, then a wait of up to 500 ms (every push wakes it):
//   1. compilations: for each, discard every pending callback, wait for the
//      voices to be killed while the engine runs, run it under the write
//      side of the compilation lock; the pass reports the last result;
//   2. high-priority callbacks (not after a failed compilation: they wait
//      for the next cycle) until one fails; after a failure so far the
//      low-priority queue is discarded;
//   3. low-priority callbacks while everything succeeded; the first failure
//      discards the rest;
//   4. deferred repaints, or after a failure their discard.
//
// addJob by the kind of the calling thread (after: while callbacks are
// deactivated, every task but a compilation is dropped):
//   message thread   queued while the engine runs (the thread guard is
//                    initialised and not shutting down), else run at once
//                    (result dropped); from within a tick of the pooled UI
//                    updater (which holds its timer lock, which a thread
//                    holding the script lock may wait for) a queueable task
//                    whose lock another thread holds is queued instead of
//                    waited for
//   sample loading   low priority queued; anything else run at once, a
//                    failure written to the console as an error
//   audio thread     dropped
//   script thread    run at once when the type is the type of the running
//                    task; else low priority queued; else run at once
//   any other        queued
//
// SleepScope lets a script pause (the console's stop) while compilations go
// on; on the audio thread it does nothing at all.
//
// The compilation lock orders compilations (writers) against drawing code
// of scripted look-and-feels, which tries the read side without blocking
// and skips its script drawing when it cannot enter.
//
// The pool is the BackgroundWorker of the work it runs: a long task polls
// shouldStop (the thread was asked to exit); the pool shows no status line.
//
// Threads: addJob, queuePanelRepaint, enqueueTask and the flag setters from
// any thread (enqueueTask never from the audio thread; addJob drops what the
// audio thread hands it without allocating); runTaskNow on the thread that
// runs the task; waitForKilledVoices on the script or sample-loading thread
// (elsewhere it returns at once); stopThreadAndDiscardTasks by the owner.
// getRunningTaskType and isBusy from any thread.

#include "frontend/controller/ControlledObject.h"
#include "frontend/threads/Dispatchable.h"
#include "scripting/MultithreadedLockfreeQueue.h"
#include "scripting/engine/debug/BackgroundWorker.h"
#include "platform/threads/ThreadExit.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vantor
{

class GlobalServer;
class JavascriptProcessor;
class MainController;

class JavascriptThreadPool : public juce::Thread,
                             public ControlledObject,
                             public BackgroundWorker
{
public:
    using TaskFunction = std::function<juce::Result (JavascriptProcessor&)>;

    //==========================================================================
    class Task
    {
    public:
        enum Type : int
        {
            Compilation = 0,
            DirectCall,
            HighPriorityCallback,
            LowPriorityCallback,
            DeferredRepaint,
            Empty
        };

        Task() = default;
        Task (Type t, JavascriptProcessor* p, TaskFunction f);

        Task (Task&&) noexcept = default;
        Task& operator= (Task&&) noexcept = default;

        // Runs the function on the calling thread under the script lock (see
        // the class comment for the failures); the pool's running type is
        // the task's type meanwhile. What the function throws passes, after
        // the lock and the running type were restored.
        // With onlyIfFree the script lock is only tried: a lock that
        // another thread holds runs nothing and sets wasBusy.
        juce::Result run (JavascriptThreadPool& pool, bool onlyIfFree = false, bool* wasBusy = nullptr);

        Type getType() const noexcept { return type; }

        // The module while it lives. Under the script lock only: a module
        // ends its script life under that lock (JavascriptProcessor::
        // releaseEngine), which clears the reference.
        JavascriptProcessor* getProcessor() const noexcept { return processor.get(); }

        bool hasFunction() const noexcept { return function != nullptr; }

    private:
        Type type = Empty;
        juce::WeakReference<JavascriptProcessor> processor;

        // The module's life flag, read without a lock (the weak reference
        // is not safe to read while another thread clears it).
        std::shared_ptr<const std::atomic<bool>> moduleAlive;

        TaskFunction function;

        JUCE_DECLARE_NON_COPYABLE (Task)
    };

    using CompilationTask = SuspendHelpers::Suspended<Task, SuspendHelpers::ScopedTicket>;
    using CallbackTask = SuspendHelpers::Suspended<Task, SuspendHelpers::FreeTicket>;

    //==========================================================================
    // What the deferred repaint queue holds: a panel of a script's interface
    // whose paint routine waits for the script thread. repaintPanel runs it
    // (on the script thread, under the script lock).
    class PanelRepaintTarget
    {
    public:
        virtual ~PanelRepaintTarget();
        virtual void repaintPanel() = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (PanelRepaintTarget)
    };

    //==========================================================================
    // Lets a script pause while compilations go on. Made with a pool, a name
    // and a value (what paused, for whoever reads them):
    // - while sleeping is allowed, callbacks are deactivated for the scope's
    //   life (the previous state comes back at its end);
    // - on a thread that is a juce::Thread the scope runs compilation passes,
    //   200 ms apart, until that thread is asked to exit or sleeping is no
    //   longer allowed (a recompilation and the engine's shut-down clear it;
    //   every compilation pass allows it again); on any other thread it
    //   returns at once;
    // - at its end both callback queues are discarded.
    // On the audio thread the scope does nothing at all: it neither waits
    // nor compiles there, nor touches a flag or a queue.
    class SleepScope
    {
    public:
        SleepScope (JavascriptThreadPool& pool, const juce::String& name, int value);
        ~SleepScope();

        const juce::String& getName() const noexcept { return name; }
        int getValue() const noexcept { return value; }

    private:
        JavascriptThreadPool& pool;
        const juce::String name;
        const int value;
        bool active = false;
        bool previouslyDeactivated = false;

        JUCE_DECLARE_NON_COPYABLE (SleepScope)
    };

    static constexpr int compilationQueueSize = 128;
    static constexpr int highPriorityQueueSize = 2048;
    static constexpr int lowPriorityQueueSize = 8192;
    static constexpr int repaintQueueSize = 1024;

    // The longest wait of an idle cycle and the time a sleep scope sleeps
    // between its compilation passes.
    static constexpr int idleWaitMs = 500;
    static constexpr int sleepStepMs = 200;

    // The thread is not started here (the owner starts it).
    explicit JavascriptThreadPool (MainController* mc);

    // Stops the thread and discards what is queued.
    ~JavascriptThreadPool() override;

    //==========================================================================
    // Hands a task to the pool (see the class comment for the rules);
    // whether the pool took it (ran it or queued it): false when it was
    // dropped (the audio thread's, callbacks deactivated, a full queue).
    bool addJob (Task::Type type, JavascriptProcessor* processor, const TaskFunction& f);

    // Whether the high-priority queue holds fewer tasks than the room it
    // reserved (an estimate while other threads push or pop). Any thread.
    bool hasRoomForHighPriorityCallbacks() const { return highPriorityQueue.size() < (size_t) highPriorityQueueSize; }

    // Builds the task and runs it on the calling thread.
    juce::Result runTaskNow (Task::Type type, JavascriptProcessor* processor, const TaskFunction& f);

    // Queues the task by its type and wakes the thread; other types than
    // Compilation, HighPriorityCallback and LowPriorityCallback do nothing.
    // A compilation takes its ticket here while the engine runs. Whether
    // the task went into its queue (a full one keeps nothing).
    bool enqueueTask (Task::Type type, JavascriptProcessor* processor, const TaskFunction& f);

    // While the engine runs, waits up to 1000 ms for the thread guard to
    // have the voices killed; the milliseconds waited when they were killed,
    // else 0. The script or sample-loading thread.
    int waitForKilledVoices (JavascriptProcessor* processor);

    // Queues a panel's repaint for the next repaint pass and wakes the
    // thread.
    void queuePanelRepaint (PanelRepaintTarget* panel);

    //==========================================================================
    // The type of the task being run (restored when it ends; Compilation
    // while none ever ran).
    Task::Type getRunningTaskType() const noexcept { return (Task::Type) currentTaskType.load(); }

    // Whether a task is running.
    bool isBusy() const noexcept { return busy.load(); }

    void setSleepAllowed (bool shouldBeAllowed) noexcept { sleepAllowed.store (shouldBeAllowed); }
    bool isSleepAllowed() const noexcept { return sleepAllowed.load(); }

    void setCallbacksDeactivated (bool shouldBeDeactivated) noexcept { callbacksDeactivated.store (shouldBeDeactivated); }
    bool areCallbacksDeactivated() const noexcept { return callbacksDeactivated.load(); }

    // The controller's web requests and downloads (made and deleted with
    // the pool).
    GlobalServer& getGlobalServer() noexcept { return *globalServer; }

    // The script lock (the main controller hands it out as lock type 1).
    juce::CriticalSection& getLock() noexcept { return scriptLock; }

    SpinReadWriteLock& getCompilationLock() noexcept { return compilationLock; }

    // An estimate of the tasks waiting in the queue of that type (0 for the
    // types that are never queued).
    int getNumPendingTasks (Task::Type type) const noexcept;

    // The owner's stop: the global server is shut down (its thread and
    // transfers end), the thread is asked to exit and stopped, then every
    // queued task and repaint is discarded under the script lock. A task
    // that runs is never ended by force (that would leave the script lock
    // and the engine as the task had them): the script it runs stops at its
    // next step as at its time limit, with "Execution timed out", and the
    // task ends by itself; after 1000 ms the wait goes on, with a note on
    // the console, until it did (a long built-in ends at its next count of
    // work). Every task started from now on ends at once. Calling it again
    // does nothing more. The message thread.
    void stopThreadAndDiscardTasks();

    //==========================================================================
    // BackgroundWorker
    void showStatusMessage (const juce::String&) override {}
    bool shouldStop() const override { return threadShouldExit(); }

private:
    friend class Task;

    void run() override;

    juce::Result runCompilationPass();
    juce::Result runHighPriorityPass (juce::Result resultSoFar);
    juce::Result runLowPriorityPass (juce::Result resultSoFar);
    void runRepaintPass (const juce::Result& resultSoFar);

    // A queued task: without a function "Invalid function call", else run;
    // what it throws becomes its failure.
    juce::Result runQueuedTask (Task& task);

    void discardCallbacks();

    // The thread guard is initialised and neither shutting down nor shut
    // down.
    bool isEngineRunning() const noexcept;

    juce::CriticalSection scriptLock;

    // The stop waits for the end of run() on an event, not in JUCE's polls.
    platform::ThreadExit threadExit;

    std::unique_ptr<GlobalServer> globalServer;

    MultithreadedLockfreeQueue<CompilationTask> compilationQueue { compilationQueueSize };
    MultithreadedLockfreeQueue<CallbackTask> lowPriorityQueue { lowPriorityQueueSize };
    MultithreadedLockfreeQueue<CallbackTask> highPriorityQueue { highPriorityQueueSize };
    MultithreadedLockfreeQueue<juce::WeakReference<PanelRepaintTarget>> repaintQueue { repaintQueueSize };

    SpinReadWriteLock compilationLock;

    // Set by the owner's stop: ends the script the thread runs (ScriptDeadline::StopScope).
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> callbacksDeactivated { false };
    std::atomic<bool> sleepAllowed { true };
    std::atomic<bool> busy { false };
    std::atomic<int> currentTaskType { (int) Task::Compilation };

    JUCE_DECLARE_NON_COPYABLE (JavascriptThreadPool)
};

} // namespace vantor
