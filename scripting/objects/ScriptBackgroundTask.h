#pragma once

// ScriptingObjects::ScriptBackgroundTask: the script object
// "BackgroundTask" (Engine.createBackgroundTask(name)), a worker thread of
// that name on which a script does heavy work away from its own thread.
//
// A run is either a script function (callOnBackgroundThread(f), called with
// the task as argument and this-object) or an outside program
// (runProcess(command, args, logFunction), see ProcessRunner below). Every
// run is reported to the finish callback twice, as a queued low-priority
// job of the script thread pool with the task as this: (false, false) when
// it is asked for (queued before a previous run is stopped), (true,
// wasCancelled) when it has ended, wasCancelled telling whether it was asked
// to stop (delivered in the order in which they were made). A new run
// stops the previous one first, so at most one runs.
// killVoicesAndCall(f) runs f on the sample-loading thread once the voices
// are silent (at once when no audio runs; true then), without the worker and
// without the finish callback.
//
// The running function polls shouldAbort: true once the script asked
// (sendAbortSignal), the script was recompiled or its module went away.
// Each call also moves the worker's execution deadline (the engine's
// maximum execution time) later by timeOut + 10 ms. The engine's abort
// (VantorJavascriptEngine::abortExecution, the first step of its deletion)
// reaches the task synchronously and waits until the run has returned; a
// function that never asks shouldAbort ends at its next loop or call check
// then ("Execution timed out").
//
// No thread is ever killed: a stop signals the worker, waits up to timeOut
// and then goes on waiting until the run returns (a function that ignores
// the signal ends at its execution deadline, a program is killed); a wait
// past the time-out is written to the console once per task.
//
// Shared with the script: progress (0 ... 1, atomic), the status message and
// the property store (setProperty / getProperty, guarded by a reader-writer
// lock). With setForwardStatusToLoadingThread(true) progress and status go
// to the sample manager's preload progress and status text as well, and a
// run raises its preloading state (when nobody else has) and clears it at
// its end.
//
// Threads: the script methods on the thread that runs the script (the
// script thread, or the worker inside the running function, where
// sendAbortSignal only signals; on an audio thread the starts do nothing
// and sendAbortSignal only signals, as neither may wait); the run on the
// worker. The worker runs its script code holding the script lock in slices
// (ScriptLockSlices): the lock is taken for the function (for a program,
// for each call of the log function only, never while the runner waits for
// output), handed over at the interpreter's check points once it has been
// held for a few milliseconds, and given up for the waits the script's
// calls make; so the run's code and the script thread's callbacks never
// run at once. A thread that stops the run while it holds the script lock
// (a recompilation, the module's removal, a new run started in a callback)
// lends it to the run until the run has ended, so the stop never deadlocks.
// The audio thread's script callbacks never take the script lock: values
// they share with the run's code are not serialised by it. A task kept
// beyond the compilation that made it (in the global storage) listens to
// the engine of each new run. The finish
// callback is replaced under a small lock while the worker may copy it at
// the end of a run. The object is released on the message thread when the
// worker held its last reference, so it is never deleted on its own thread.

#include "scripting/objects/ScriptingBaseObjects.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <memory>
#include <string>

namespace vantor
{

class ScriptLockSlices;
class VantorJavascriptEngine;

namespace ScriptingObjects
{

class ScriptBackgroundTask : public ConstScriptingObject,
                             public juce::Thread
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptBackgroundTask>;

    class ProcessRunner;

    // The task's debug popup (ScriptBackgroundTaskViewer.h).
    struct TaskViewer;

    ScriptBackgroundTask (ProcessorWithScriptingContent* owner, const juce::String& name);
    ~ScriptBackgroundTask() override;

    juce::Identifier getObjectName() const override { return "BackgroundTask"; }

    //==========================================================================
    // Script methods.
    void sendAbortSignal (bool blockUntilStopped);
    bool shouldAbort();
    void setProperty (const juce::String& id, const juce::var& value);
    juce::var getProperty (const juce::String& id) const;
    void runProcess (const juce::var& command, const juce::var& args, const juce::var& logFunction);
    void setFinishCallback (const juce::var& newFinishCallback);
    void callOnBackgroundThread (const juce::var& backgroundTaskFunction);
    bool killVoicesAndCall (const juce::var& loadingFunction);
    double getProgress() const noexcept { return progress.load(); }
    void setProgress (double p);
    void setTimeOut (int ms) noexcept { timeOut.store (ms); }
    int getTimeOut() const noexcept { return timeOut.load(); }
    void setStatusMessage (const juce::String& m);
    juce::String getStatusMessage() const;
    void setForwardStatusToLoadingThread (bool shouldForward) noexcept { forwardStatus.store (shouldForward); }

    //==========================================================================
    // Stops the worker: without blocking (or on the worker itself) it only
    // signals; otherwise it waits until the run has returned (see above).
    void stopWorker (bool blocking);

    // How often a stop of any task waited past its time-out (tests).
    static int getNumWaitsPastTimeOut() noexcept;

    // A TaskViewer of this task.
    std::unique_ptr<juce::Component> createPopupComponent (const juce::MouseEvent& event, juce::Component* requestingComponent) override;

private:
    struct AbortLink;

    void run() override;
    void notifyFinish (bool isFinished, bool wasCancelled);
    void startWorker();

    // The first steps of a new run: false (nothing done) for a value that is
    // not a function or on the worker or an audio thread; otherwise the
    // start is reported and the previous run stopped.
    bool stopForNewRun (const juce::var& function);

    // Adds the abort listener to the owner's engine when it is not the one
    // listened to (at construction, and at a start by a task that outlived
    // the compilation that made it). Script thread, while no run is active.
    void listenToCurrentEngine();

    std::atomic<bool> forwardStatus { false };
    std::atomic<double> progress { 0.0 };
    juce::String statusMessage;
    std::atomic<int> timeOut { 500 };
    mutable SpinReadWriteLock dataLock;
    juce::NamedValueSet properties;
    WeakCallbackHolder taskFunction;
    // The finish callback and the reports not delivered yet, shared with
    // the queued jobs. A report keeps the callback that was set when it was
    // made; each job delivers, oldest first, every report up to its own, so
    // the reports arrive in the order in which they were made, whichever
    // thread queued them, and the report of a job the pool discarded (a
    // failed callback, a compilation) comes with the next job instead of
    // putting every later report one behind.
    struct FinishReports
    {
        FinishReports (ProcessorWithScriptingContent* owner, ApiClass* task) : function (owner, task, {}, 2) {}

        struct Report
        {
            juce::uint64 number;
            bool isFinished, wasCancelled;
            WeakCallbackHolder function;
        };

        juce::CriticalSection lock;
        WeakCallbackHolder function;
        juce::uint64 numMade = 0;
        std::deque<Report> pending;
    };

    std::shared_ptr<FinishReports> finishReports;
    std::unique_ptr<ProcessRunner> runner;
    juce::WeakReference<VantorJavascriptEngine> engine;
    std::shared_ptr<AbortLink> abortLink;
    std::atomic<bool> waitPastTimeOutLogged { false };

    // Threads that lend the script lock to the run while they wait for it
    // (ScriptLockSlices::Loan).
    std::atomic<int> loans { 0 };

    // Held from the start of a run until the worker hands it on at its end.
    Ptr runKeepAlive;

    JUCE_DECLARE_NON_COPYABLE (ScriptBackgroundTask)
};

// ScriptBackgroundTask::ProcessRunner: the outside program of runProcess.
// The command line is the command, then the args: an array's elements as
// texts, or a text split at blanks (a stretch in double or single quotes
// stays one argument and keeps its quotes); blank entries are dropped, the
// others trimmed. The program is started directly (no shell), its standard
// output and error merged, and whatever it writes is read as it comes; each
// line that is not blank is handed to the log function with its line-ending
// byte (a carriage return or a line feed ends a line; NUL bytes are
// dropped) as (task, false, line); a line that grows to maxLineBytes
// without a line ending is delivered in pieces of that size; what is left
// when the program ends is delivered as it is; then (task, true, exitCode). The exit code is the
// program's own, -1 when it could not be started or was killed by a stop.
// While it waits for output, the runner asks the task's shouldAbort at
// least every 10 ms and kills the program at a stop. An empty command line
// calls nothing.
//
// Threads: made on the script thread inside runProcess, run once on the
// task's worker, which calls the log function (without the script lock).
class ScriptBackgroundTask::ProcessRunner
{
public:
    ProcessRunner (ScriptBackgroundTask& task, const juce::String& command, const juce::var& args,
                   const juce::var& logFunction);

    // On the worker; each call of the log function takes the script lock
    // through the run's slices.
    void run (ScriptLockSlices& slices);

    const juce::StringArray& getArguments() const noexcept { return arguments; }

    // The longest piece of output held before it is delivered.
    static constexpr size_t maxLineBytes = 1 << 20;

private:
    void log (bool isFinished, const juce::var& value);
    void deliverLongLine (std::string& line);

    ScriptBackgroundTask& task;
    WeakCallbackHolder logFunction;
    juce::StringArray arguments;
    ScriptLockSlices* slices = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ProcessRunner)
};

} // namespace ScriptingObjects
} // namespace vantor
