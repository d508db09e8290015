#include "scripting/objects/ScriptBackgroundTask.h"

#include "frontend/controller/MainController.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/SampleManager.h"
#include "platform/process/PipedProcess.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/ScriptLockSlices.h"
#include "scripting/objects/UnlockedScriptThreadScope.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantor
{
namespace ScriptingObjects
{

namespace
{
using juce::var;

ScriptBackgroundTask& self (ApiClass* o) noexcept { return *static_cast<ScriptBackgroundTask*> (o); }

bool isCallable (const juce::var& v) noexcept
{
    return dynamic_cast<WeakCallbackHolder::CallableObject*> (v.getObject()) != nullptr;
}

std::atomic<int> numWaitsPastTimeOut { 0 };

// The time a stop grants a run: the time-out (none when negative) and
// 10 ms, without overflowing for the largest time-outs.
int graceMs (int timeOutMs) noexcept
{
    return (int) juce::jmin ((juce::int64) juce::jmax (0, timeOutMs) + 10, (juce::int64) std::numeric_limits<int>::max());
}

// Starting and waiting stop the calling thread, which the audio thread
// never does.
bool onAudioThread (const ScriptingObject& o) noexcept
{
    auto* owner = o.getScriptProcessor();
    return MainController::KillStateHandler::isAudioThread (owner != nullptr ? owner->getScriptMainController() : nullptr);
}

MainController::SampleManager* sampleManagerOf (const ScriptingObject& o)
{
    auto* owner = o.getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
    return mc != nullptr ? mc->getSampleManagerIfBuilt() : nullptr;
}

// The bytes of one output line as text: UTF-8 when they are valid UTF-8,
// else every byte above 127 becomes a question mark.
juce::String lineToText (const std::string& bytes)
{
    const auto size = (int) juce::jmin (bytes.size(), (size_t) std::numeric_limits<int>::max());

    if (juce::CharPointer_UTF8::isValidString (bytes.data(), size))
        return juce::String::fromUTF8 (bytes.data(), size);

    std::string ascii (bytes, 0, (size_t) size);

    for (auto& c : ascii)
        if ((unsigned char) c > 127)
            c = '?';

    return juce::String::fromUTF8 (ascii.data(), (int) ascii.size());
}

bool isBlank (const std::string& bytes) noexcept
{
    for (auto c : bytes)
        if (! juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (unsigned char) c))
            return false;

    return true;
}
} // namespace

//==============================================================================
// The link the engine's abort listener holds: the task clears it under its
// lock as it goes, so a notice that races with the task's deletion finds
// either a live task (which cannot go while the notice is in it) or none.
struct ScriptBackgroundTask::AbortLink
{
    void stop()
    {
        const std::lock_guard<std::mutex> g (lock);

        if (task != nullptr)
            task->stopWorker (true);
    }

    std::mutex lock;
    ScriptBackgroundTask* task = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AbortLink)
};

//==============================================================================
ScriptBackgroundTask::ScriptBackgroundTask (ProcessorWithScriptingContent* owner, const juce::String& name)
    : ConstScriptingObject (owner, 0),
      juce::Thread (name),
      taskFunction (owner, this, {}, 1),
      finishReports (std::make_shared<FinishReports> (owner, this)),
      abortLink (std::make_shared<AbortLink>())
{
    abortLink->task = this;
    listenToCurrentEngine();

    addFunction1 ("sendAbortSignal", [] (var& r, ApiClass* o, var a) { self (o).sendAbortSignal ((bool) a); r = var::undefined(); });
    addFunction0 ("shouldAbort", [] (var& r, ApiClass* o) { r = self (o).shouldAbort(); });
    addFunction2 ("setProperty", [] (var& r, ApiClass* o, var id, var v) { self (o).setProperty (id.toString(), v); r = var::undefined(); });
    addFunction1 ("getProperty", [] (var& r, ApiClass* o, var id) { r = self (o).getProperty (id.toString()); });
    addFunction3 ("runProcess", [] (var& r, ApiClass* o, var c, var a, var f) { self (o).runProcess (c, a, f); r = var::undefined(); });
    addFunction1 ("setFinishCallback", [] (var& r, ApiClass* o, var f) { self (o).setFinishCallback (f); r = var::undefined(); });
    addFunction1 ("callOnBackgroundThread", [] (var& r, ApiClass* o, var f) { self (o).callOnBackgroundThread (f); r = var::undefined(); });
    addFunction1 ("killVoicesAndCall", [] (var& r, ApiClass* o, var f) { r = self (o).killVoicesAndCall (f); });
    addFunction0 ("getProgress", [] (var& r, ApiClass* o) { r = self (o).getProgress(); });
    addFunction1 ("setProgress", [] (var& r, ApiClass* o, var p) { self (o).setProgress (ApiHelpers::toDoubleArgument (p)); r = var::undefined(); });
    addFunction1 ("setTimeOut", [] (var& r, ApiClass* o, var ms) { self (o).setTimeOut (ApiHelpers::toIntArgument (ms)); r = var::undefined(); });
    addFunction1 ("setStatusMessage", [] (var& r, ApiClass* o, var m) { self (o).setStatusMessage (m.toString()); r = var::undefined(); });
    addFunction0 ("getStatusMessage", [] (var& r, ApiClass* o) { r = self (o).getStatusMessage(); });
    addFunction1 ("setForwardStatusToLoadingThread", [] (var& r, ApiClass* o, var b) { self (o).setForwardStatusToLoadingThread ((bool) b); r = var::undefined(); });
}

ScriptBackgroundTask::~ScriptBackgroundTask()
{
    {
        // The engine's listener stays until the engine goes; it does
        // nothing from now on.
        const std::lock_guard<std::mutex> g (abortLink->lock);
        abortLink->task = nullptr;
    }

    stopWorker (true);

    {
        const juce::ScopedLock sl (finishReports->lock);
        finishReports->function.clear();
        finishReports->pending.clear();
    }

    taskFunction.clear();
    runner.reset();
}

int ScriptBackgroundTask::getNumWaitsPastTimeOut() noexcept
{
    return numWaitsPastTimeOut.load();
}

//==============================================================================
void ScriptBackgroundTask::sendAbortSignal (bool blockUntilStopped)
{
    stopWorker (blockUntilStopped && ! onAudioThread (*this));
}

bool ScriptBackgroundTask::shouldAbort()
{
    // The engine waits for the run before it goes, so it lives while the
    // worker asks.
    if (engine.get() != nullptr)
        VantorJavascriptEngine::extendDeadline (graceMs (timeOut.load()));
    else
        signalThreadShouldExit();

    return threadShouldExit();
}

void ScriptBackgroundTask::setProperty (const juce::String& id, const juce::var& value)
{
    if (id.isEmpty())
        return;

    const SpinReadWriteLock::ScopedWrite sw (dataLock);
    properties.set (juce::Identifier (id), value);
}

juce::var ScriptBackgroundTask::getProperty (const juce::String& id) const
{
    if (id.isEmpty())
        return juce::var::undefined();

    const SpinReadWriteLock::ScopedRead sr (dataLock);

    if (auto* v = properties.getVarPointer (juce::Identifier (id)))
        return *v;

    return juce::var::undefined();
}

void ScriptBackgroundTask::setProgress (double p)
{
    progress.store (std::isfinite (p) ? (p < 0.0 ? 0.0 : juce::jmin (p, 1.0)) : 0.0);

    if (forwardStatus.load())
        if (auto* sm = sampleManagerOf (*this))
            sm->setPreloadProgress (std::isfinite (p) ? p : 0.0);
}

void ScriptBackgroundTask::setStatusMessage (const juce::String& m)
{
    {
        const SpinReadWriteLock::ScopedWrite sw (dataLock);
        statusMessage = m;
    }

    if (forwardStatus.load())
        if (auto* sm = sampleManagerOf (*this))
            sm->setStatusText (m);
}

juce::String ScriptBackgroundTask::getStatusMessage() const
{
    const SpinReadWriteLock::ScopedRead sr (dataLock);
    return statusMessage;
}

//==============================================================================
void ScriptBackgroundTask::setFinishCallback (const juce::var& newFinishCallback)
{
    if (! isCallable (newFinishCallback))
        return;

    WeakCallbackHolder h (getScriptProcessor(), this, newFinishCallback, 2);
    h.incRefCount();
    h.setThisObjectRefCounted (this);
    h.setSourceName (this, "onTaskFinished");

    const juce::ScopedLock sl (finishReports->lock);
    finishReports->function = std::move (h);
}

void ScriptBackgroundTask::notifyFinish (bool isFinished, bool wasCancelled)
{
    auto* owner = getScriptProcessor();
    auto* processor = dynamic_cast<JavascriptProcessor*> (owner);
    auto* pool = owner != nullptr && owner->getScriptMainController() != nullptr
                     ? owner->getScriptMainController()->getJavascriptThreadPoolIfBuilt()
                     : nullptr;

    if (processor == nullptr || pool == nullptr)
        return;

    auto reports = finishReports;
    juce::uint64 number;

    {
        const juce::ScopedLock sl (reports->lock);

        if (! reports->function.hasFunction() || ! reports->function.hasEngine())
            return;

        number = ++reports->numMade;
        reports->pending.push_back ({ number, isFinished, wasCancelled, reports->function });
    }

    const auto queued = pool->addJob (JavascriptThreadPool::Task::LowPriorityCallback, processor, [reports, number] (JavascriptProcessor&)
    {
        std::vector<FinishReports::Report> due;

        {
            const juce::ScopedLock sl (reports->lock);

            while (! reports->pending.empty() && reports->pending.front().number <= number)
            {
                due.push_back (std::move (reports->pending.front()));
                reports->pending.pop_front();
            }
        }

        auto result = juce::Result::ok();

        for (auto& r : due)
        {
            juce::var args[2] = { r.isFinished, r.wasCancelled };
            const auto callResult = r.function.callSync (args, 2);

            if (callResult.failed() && result.wasOk())
                result = callResult;
        }

        return result;
    });

    if (! queued)
    {
        // Dropped (the callbacks are off): its report goes with it.
        const juce::ScopedLock sl (reports->lock);

        for (auto it = reports->pending.begin(); it != reports->pending.end(); ++it)
        {
            if (it->number == number)
            {
                reports->pending.erase (it);
                break;
            }
        }
    }
}

bool ScriptBackgroundTask::stopForNewRun (const juce::var& function)
{
    // A run cannot start its own worker again.
    if (! isCallable (function) || getCurrentThreadId() == getThreadId() || onAudioThread (*this))
        return false;

    notifyFinish (false, false);
    stopWorker (true);
    listenToCurrentEngine();
    return true;
}

void ScriptBackgroundTask::callOnBackgroundThread (const juce::var& backgroundTaskFunction)
{
    if (! stopForNewRun (backgroundTaskFunction))
        return;

    runner.reset();

    WeakCallbackHolder h (getScriptProcessor(), this, backgroundTaskFunction, 1);
    h.incRefCount();
    h.setThisObjectRefCounted (this);
    h.setSourceName (this, "backgroundFunction");
    taskFunction = std::move (h);

    startWorker();
}

void ScriptBackgroundTask::runProcess (const juce::var& command, const juce::var& args, const juce::var& logFunction)
{
    if (! stopForNewRun (logFunction))
        return;

    taskFunction.clear();
    runner = std::make_unique<ProcessRunner> (*this, command.toString(), args, logFunction);

    startWorker();
}

bool ScriptBackgroundTask::killVoicesAndCall (const juce::var& loadingFunction)
{
    if (! isCallable (loadingFunction) || getCurrentThreadId() == getThreadId() || onAudioThread (*this))
        return false;

    stopWorker (true);

    WeakCallbackHolder h (getScriptProcessor(), this, loadingFunction, 0);
    h.incRefCount();
    h.setThisObjectRefCounted (this);
    h.setSourceName (this, "backgroundFunction");
    taskFunction = WeakCallbackHolder (h);

    auto* owner = getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;

    if (mc == nullptr)
        return false;

    // The job keeps its own copy of the function and the task alive: the
    // script may start another run (replacing taskFunction) before the
    // sample-loading thread gets to it.
    auto job = std::make_shared<WeakCallbackHolder> (std::move (h));
    Ptr keepAlive (this);

    return mc->getKillStateHandler().killVoicesAndCall (getOwnerAsProcessor(), [job, keepAlive] (Processor*)
    {
        const auto r = job->callSync (nullptr, 0);

        if (r.failed())
            if (auto* p = keepAlive->getScriptProcessor())
                if (auto* c = p->getScriptMainController())
                    c->writeToConsole (r.getErrorMessage(), 1, keepAlive->getOwnerAsProcessor());

        return SafeFunctionCall::Status::Done;
    }, MainController::KillStateHandler::ThreadKind::SampleLoading);
}

//==============================================================================
void ScriptBackgroundTask::listenToCurrentEngine()
{
    auto* jp = dynamic_cast<JavascriptProcessor*> (getScriptProcessor());
    auto* e = jp != nullptr ? jp->getEngine() : nullptr;

    if (e == nullptr || e == engine.get())
        return;

    // The engine that made the task went (the task was kept in the global
    // storage): the functions of a new run are the current engine's, whose
    // deletion must wait for the run as well.
    engine = e;
    auto link = abortLink;
    e->getAbortBroadcaster().addListener (*link, [link] (AbortLink& l, bool) { l.stop(); }, false);
}

void ScriptBackgroundTask::startWorker()
{
    // The run holds the task: a script that lets go of it meanwhile does not
    // delete it under the worker. The worker hands this reference to the
    // message thread at its end (never deleting the task on its own thread).
    runKeepAlive = this;

    if (! startThread (juce::Thread::Priority::high))
        runKeepAlive = nullptr;
}

void ScriptBackgroundTask::stopWorker (bool blocking)
{
    if (! isThreadRunning())
        return;

    signalThreadShouldExit();
    notify();

    // A thread cannot wait for itself.
    if (! blocking || getCurrentThreadId() == getThreadId())
        return;

    const auto limit = timeOut.load();

    // The stopping thread's own run (a script method) gets the time.
    VantorJavascriptEngine::extendDeadline (graceMs (limit));

    // A thread that holds the script lock lends it to the run for the wait
    // (the run cannot take it, and this thread does nothing else meanwhile).
    auto* owner = getScriptProcessor();
    auto* controller = owner != nullptr ? owner->getScriptMainController() : nullptr;
    std::optional<ScriptLockSlices::Loan> loan;

    if (ScriptLockSlices::runsOnLentLock() || LockHelpers::isLockedBySameThread (controller, LockHelpers::Type::ScriptLock))
        loan.emplace (loans);

    if (waitForThreadToExit (juce::jmax (0, limit)))
        return;

    // Never killed: a function that ignores the signal ends at its
    // execution deadline, a program is killed by the runner.
    numWaitsPastTimeOut.fetch_add (1);

    if (! waitPastTimeOutLogged.exchange (true))
    {
        if (auto* mc = controller)
            mc->writeToConsole ("The background task \"" + getThreadName() + "\" did not stop within "
                                    + juce::String (limit) + " ms: waiting for its run to end.",
                                1, getOwnerAsProcessor());
    }

    waitForThreadToExit (-1);
}

void ScriptBackgroundTask::run()
{
    const bool hasTask = runner != nullptr || (taskFunction.hasFunction() && taskFunction.hasEngine());

    if (hasTask)
    {
        auto* sm = forwardStatus.load() ? sampleManagerOf (*this) : nullptr;

        if (sm != nullptr && ! sm->isPreloading())
            sm->setPreloading (true);

        {
            // The engine's abort ends a function that never asks to stop.
            auto* e = engine.get();
            std::optional<ScriptDeadline::StopScope> stopScope;
            auto* owner = getScriptProcessor();
            auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;

            // The script code of the run holds the script lock in slices, so
            // it never runs beside the script thread's; a thread that stops
            // the run under the lock lends it.
            ScriptLockSlices slices (mc, loans);
            const UnlockedScriptThreadScope unlocked;

            if (e != nullptr)
                stopScope.emplace (e->getAbortFlag());

            if (runner != nullptr)
            {
                runner->run (slices);
                runner.reset();
            }
            else if (slices.take())
            {
                juce::var arg (static_cast<juce::ReferenceCountedObject*> (this));
                const auto r = taskFunction.callSyncWithoutLock (&arg, 1);
                slices.letGo();

                if (r.failed() && mc != nullptr)
                    mc->writeToConsole (r.getErrorMessage(), 1, getOwnerAsProcessor());
            }
        }

        if (forwardStatus.load())
        {
            if (auto* m = sampleManagerOf (*this))
            {
                m->setPreloadProgress (0.0);
                m->setPreloading (false);
            }
        }
    }

    notifyFinish (true, threadShouldExit());

    // The reference of startWorker is let go on the message thread (or
    // where the message thread drops undelivered messages): the copies of
    // the message that this thread makes hold only the box. Without a
    // message thread the reference is kept: deleting the task here would
    // delete a thread on itself.
    auto box = std::make_shared<Ptr> (std::move (runKeepAlive));

    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        box->get()->incReferenceCount();
        return;
    }

    juce::MessageManager::callAsync ([box] { *box = nullptr; });
}

//==============================================================================
ScriptBackgroundTask::ProcessRunner::ProcessRunner (ScriptBackgroundTask& t, const juce::String& command,
                                                    const juce::var& args, const juce::var& f)
    : task (t),
      logFunction (t.getScriptProcessor(), &t, f, 3)
{
    logFunction.incRefCount();
    logFunction.setThisObjectRefCounted (&t);

    arguments.add (command);

    if (auto* a = args.getArray())
    {
        for (auto& v : *a)
            arguments.add (v.toString());
    }
    else if (args.isString())
    {
        arguments.addTokens (args.toString(), " ", "\"'");
    }

    arguments.removeEmptyStrings (true);
    arguments.trim();
}

void ScriptBackgroundTask::ProcessRunner::log (bool isFinished, const juce::var& value)
{
    // Only the call holds the script lock: the runner's waits for output
    // never do.
    if (slices == nullptr || ! slices->take())
        return;

    juce::var args[3] = { juce::var (static_cast<juce::ReferenceCountedObject*> (&task)), isFinished, value };
    const auto r = logFunction.callSyncWithoutLock (args, 3);
    slices->letGo();

    if (r.failed())
        if (auto* owner = task.getScriptProcessor())
            if (auto* mc = owner->getScriptMainController())
                mc->writeToConsole (r.getErrorMessage(), 1, task.getOwnerAsProcessor());
}

void ScriptBackgroundTask::ProcessRunner::deliverLongLine (std::string& line)
{
    // Cut before a character that the limit would split (at most three
    // continuation bytes of UTF-8 back).
    auto cut = line.size();

    for (size_t back = 0; back < 3 && cut > 1 && (((unsigned char) line[cut - 1]) & 0xc0) == 0x80; ++back)
        --cut;

    if (cut > 1 && ((unsigned char) line[cut - 1]) >= 0xc0)
        --cut;

    if (cut == 0 || cut < line.size() - 4)
        cut = line.size();

    const std::string head (line, 0, cut);
    line.erase (0, cut);
    log (false, lineToText (head));
}

void ScriptBackgroundTask::ProcessRunner::run (ScriptLockSlices& lockSlices)
{
    slices = &lockSlices;

    if (arguments.isEmpty())
        return;

    platform::PipedProcess process;
    std::string line;
    auto exitCode = -1;

    if (process.start (arguments))
    {
        char buffer[4096];
        auto killed = false;
        auto outputEnded = false;

        for (;;)
        {
            if (task.shouldAbort())
            {
                process.kill();
                killed = true;
                break;
            }

            if (outputEnded)
            {
                // The pipe is closed; the program may still run.
                if (! process.isRunning())
                    break;

                task.wait (10);
                continue;
            }

            const auto n = process.read (buffer, (int) sizeof (buffer), 10);

            if (n < 0)
            {
                outputEnded = true;
                continue;
            }

            if (n == 0)
            {
                // Ended, and a descendant still holds the pipe: what it
                // writes later is not the program's.
                if (! process.isRunning())
                    break;

                continue;
            }

            for (int i = 0; i < n; ++i)
            {
                const auto c = buffer[i];

                if (c == 0)
                    continue;

                line.push_back (c);

                if (c == '\n' || c == '\r')
                {
                    if (! isBlank (line))
                        log (false, lineToText (line));

                    line.clear();
                }
                else if (line.size() >= maxLineBytes)
                {
                    deliverLongLine (line);
                }
            }
        }

        // What is still in the pipe (output written before a kill) is added
        // to the line as it is.
        for (int rounds = 0; rounds < 1024; ++rounds)
        {
            const auto n = process.read (buffer, (int) sizeof (buffer), 0);

            if (n <= 0)
                break;

            for (int i = 0; i < n; ++i)
            {
                if (buffer[i] != 0)
                    line.push_back (buffer[i]);

                if (line.size() >= maxLineBytes)
                    deliverLongLine (line);
            }
        }

        exitCode = killed ? -1 : process.getExitCode();
    }

    if (! line.empty())
        log (false, lineToText (line));

    log (true, exitCode);
}

} // namespace ScriptingObjects
} // namespace vantor
