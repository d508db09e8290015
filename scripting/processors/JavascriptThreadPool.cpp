#include "scripting/processors/JavascriptThreadPool.h"
#include "ui/data/RelaxedFloat.h"

#include "core/tree/Processor.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "scripting/api/server/GlobalServer.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

namespace vantor
{

using KSH = MainController::KillStateHandler;

namespace
{

constexpr int stopTimeoutMs = 1000;
constexpr int voiceKillTimeoutMs = 1000;

} // namespace

//==============================================================================
JavascriptThreadPool::Task::Task (Type t, JavascriptProcessor* p, TaskFunction f)
    : type (t),
      processor (p),
      moduleAlive (p != nullptr ? p->getLifeFlag() : nullptr),
      function (std::move (f))
{
}

juce::Result JavascriptThreadPool::Task::run (JavascriptThreadPool& pool, bool onlyIfFree, bool* wasBusy)
{
    if (moduleAlive == nullptr || ! moduleAlive->load())
        return juce::Result::fail ("Processor deleted");

    if (pool.threadShouldExit())
        return juce::Result::fail ("Aborted");

    if (! function)
        return juce::Result::fail ("invalid function");

    const LockHelpers::ScopedCheckedLock sl (pool.getMainController(), LockHelpers::Type::ScriptLock, true,
                                             onlyIfFree ? LockHelpers::ScopedCheckedLock::onlyTry
                                                        : LockHelpers::ScopedCheckedLock::wait);

    if (sl.wasBusy())
    {
        if (wasBusy != nullptr)
            *wasBusy = true;

        return juce::Result::fail ("The script lock is taken");
    }

    // A refused lock (the calling thread holds a later lock of the order)
    // was reported on the console; the script does not run unguarded.
    if (sl.wasRefused())
        return juce::Result::fail ("The script lock could not be taken");

    // The module ends its script life under this lock: it may have done so
    // while this task waited for it.
    auto* p = processor.get();

    if (p == nullptr)
        return juce::Result::fail ("Processor deleted");

    struct RestoreState
    {
        ~RestoreState()
        {
            pool.currentTaskType.store (previousType);
            pool.busy.store (previousBusy);
        }

        JavascriptThreadPool& pool;
        const int previousType;
        const bool previousBusy;
    };

    const RestoreState restore { pool, pool.currentTaskType.exchange ((int) type), pool.busy.exchange (true) };
    return function (*p);
}

//==============================================================================
JavascriptThreadPool::PanelRepaintTarget::~PanelRepaintTarget()
{
    masterReference.clear();
}

//==============================================================================
JavascriptThreadPool::SleepScope::SleepScope (JavascriptThreadPool& p, const juce::String& n, int v)
    : pool (p), name (n), value (v)
{
    auto* guard = pool.getMainController() != nullptr ? pool.getMainController()->getKillStateHandlerIfBuilt() : nullptr;

    // An audio thread never waits for a compilation, and may not take the
    // locks and free the tasks that the scope's passes and its end would.
    if (guard != nullptr && guard->getCurrentThreadKind() == KSH::ThreadKind::Audio)
        return;

    active = true;
    previouslyDeactivated = pool.areCallbacksDeactivated();

    if (pool.isSleepAllowed())
        pool.setCallbacksDeactivated (true);

    auto* thread = juce::Thread::getCurrentThread();

    // Other threads have nothing that would ever end the wait.
    if (thread == nullptr)
        return;

    while (pool.isSleepAllowed())
    {
        if (thread->threadShouldExit())
            break;

        pool.runCompilationPass();
        juce::Thread::sleep (sleepStepMs);

        if (! pool.isSleepAllowed())
            break;
    }
}

JavascriptThreadPool::SleepScope::~SleepScope()
{
    if (! active)
        return;

    pool.setCallbacksDeactivated (previouslyDeactivated);
    pool.discardCallbacks();
}

//==============================================================================
JavascriptThreadPool::JavascriptThreadPool (MainController* mc)
    : juce::Thread ("Javascript Thread"),
      ControlledObject (mc),
      globalServer (std::make_unique<GlobalServer> (mc, *this))
{
}

JavascriptThreadPool::~JavascriptThreadPool()
{
    stopThreadAndDiscardTasks();
    globalServer.reset();
}

void JavascriptThreadPool::stopThreadAndDiscardTasks()
{
    // The server's thread and transfers queue callbacks here: they end
    // first.
    globalServer->shutDown();

    // The thread is stopped before the lock is taken: it may be waiting for
    // the lock itself, and every task it starts from now on ends at once.
    // The script it runs now stops at its next step (the stop flag ends it
    // as its deadline would).
    stopRequested.store (true);
    signalThreadShouldExit();
    notify();

    // juce::Thread::stopThread would kill a thread that outlives its time.
    if (! threadExit.waitForExit (*this, stopTimeoutMs))
    {
        if (auto* mc = getMainController())
            mc->writeToConsole ("The script thread is still running a task: waiting for it to end.", 1);

        threadExit.waitForExit (*this, -1);
    }

    const LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::ScriptLock);
    compilationQueue.clear();
    discardCallbacks();
    repaintQueue.clear();
}

//==============================================================================
bool JavascriptThreadPool::isEngineRunning() const noexcept
{
    auto* mc = getMainController();
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;

    return guard != nullptr && guard->isEngineRunning();
}

bool JavascriptThreadPool::addJob (Task::Type type, JavascriptProcessor* processor, const TaskFunction& f)
{
    if (type != Task::Compilation && callbacksDeactivated.load())
        return false;

    auto* mc = getMainController();
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;
    const auto kind = guard != nullptr ? guard->getCurrentThreadKind() : KSH::ThreadKind::Other;

    switch (kind)
    {
        case KSH::ThreadKind::Message:
        {
            if (isEngineRunning())
                return enqueueTask (type, processor, f);

            // Called from a tick of the pooled UI updater (which holds its
            // timer lock meanwhile), the message thread never waits for a
            // script lock that another thread holds (a compilation, a preset
            // load): that thread may be waiting for the timer lock to drop a
            // timer. What the queues take goes to the script thread instead.
            // Elsewhere it waits for the lock, so that its calls run in order.
            const bool queueable = type == Task::Compilation || type == Task::HighPriorityCallback
                                   || type == Task::LowPriorityCallback;

            if (! queueable || ! PooledUIUpdater::isCallingOutFromATick())
            {
                runTaskNow (type, processor, f);
                return true;
            }

            Task task (type, processor, f);
            bool busy = false;
            task.run (*this, true, &busy);

            return busy ? enqueueTask (type, processor, f) : true;
        }

        case KSH::ThreadKind::SampleLoading:
        {
            if (type == Task::LowPriorityCallback)
                return enqueueTask (type, processor, f);

            // The module is named in the console only while it lives.
            const juce::WeakReference<JavascriptProcessor> source (processor);
            const auto result = runTaskNow (type, processor, f);

            if (result.failed() && mc != nullptr)
                mc->writeToConsole (result.getErrorMessage(), 1, dynamic_cast<const Processor*> (source.get()));

            return true;
        }

        case KSH::ThreadKind::Audio:
            return false;

        case KSH::ThreadKind::Script:
            if (type == Task::LowPriorityCallback && (int) type != currentTaskType.load())
                return enqueueTask (type, processor, f);

            runTaskNow (type, processor, f);
            return true;

        case KSH::ThreadKind::Other:
        case KSH::ThreadKind::None:
        default:
            return enqueueTask (type, processor, f);
    }
}

juce::Result JavascriptThreadPool::runTaskNow (Task::Type type, JavascriptProcessor* processor, const TaskFunction& f)
{
    Task task (type, processor, f);
    return task.run (*this);
}

bool JavascriptThreadPool::enqueueTask (Task::Type type, JavascriptProcessor* processor, const TaskFunction& f)
{
    bool pushed = false;

    switch (type)
    {
        case Task::Compilation:
        {
            // The ticket keeps audio suspended until the compilation ran.
            auto ticket = isEngineRunning() ? SuspendHelpers::ScopedTicket (getMainController())
                                            : SuspendHelpers::ScopedTicket();
            pushed = compilationQueue.push (CompilationTask (Task (type, processor, f), std::move (ticket)));
            break;
        }

        case Task::HighPriorityCallback:
            pushed = highPriorityQueue.push (CallbackTask (Task (type, processor, f), {}));
            break;

        case Task::LowPriorityCallback:
            pushed = lowPriorityQueue.push (CallbackTask (Task (type, processor, f), {}));
            break;

        case Task::DirectCall:
        case Task::DeferredRepaint:
        case Task::Empty:
        default:
            return false;
    }

    notify();
    return pushed;
}

int JavascriptThreadPool::waitForKilledVoices (JavascriptProcessor*)
{
    if (! isEngineRunning())
        return 0;

    auto* guard = getMainController()->getKillStateHandlerIfBuilt();
    int waited = voiceKillTimeoutMs;

    if (guard != nullptr && guard->waitForVoicesKilled (&waited))
        return waited;

    return 0;
}

void JavascriptThreadPool::queuePanelRepaint (PanelRepaintTarget* panel)
{
    repaintQueue.push (juce::WeakReference<PanelRepaintTarget> (panel));
    notify();
}

int JavascriptThreadPool::getNumPendingTasks (Task::Type type) const noexcept
{
    switch (type)
    {
        case Task::Compilation: return (int) compilationQueue.size();
        case Task::HighPriorityCallback: return (int) highPriorityQueue.size();
        case Task::LowPriorityCallback: return (int) lowPriorityQueue.size();
        case Task::DeferredRepaint: return (int) repaintQueue.size();
        case Task::DirectCall:
        case Task::Empty:
        default: return 0;
    }
}

//==============================================================================
void JavascriptThreadPool::run()
{
    const platform::ThreadExit::RunScope runScope (threadExit);
    const ScriptDeadline::StopScope stop (stopRequested);

    while (! threadShouldExit())
    {
        auto result = runCompilationPass();
        result = runHighPriorityPass (result);
        result = runLowPriorityPass (result);
        runRepaintPass (result);

        wait (idleWaitMs);
    }
}

juce::Result JavascriptThreadPool::runQueuedTask (Task& task)
{
    if (! task.hasFunction())
        return juce::Result::fail ("Invalid function call");

    try
    {
        return task.run (*this);
    }
    catch (...)
    {
        return juce::Result::fail (LockHelpers::getCurrentExceptionText());
    }
}

void JavascriptThreadPool::discardCallbacks()
{
    highPriorityQueue.clear();
    lowPriorityQueue.clear();
}

juce::Result JavascriptThreadPool::runCompilationPass()
{
    setSleepAllowed (true);

    auto result = juce::Result::ok();

    compilationQueue.callForEveryElementInQueue ([this, &result] (CompilationTask& entry)
    {
        const SpinReadWriteLock::ScopedWrite writer (compilationLock);

        {
            // The discarded tasks let go of the script values they hold
            // while no script runs.
            const LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::ScriptLock);
            discardCallbacks();
        }

        // (The wait does not depend on the module, whose reference is read
        // under the script lock only.)
        const auto waitedMs = isEngineRunning() ? waitForKilledVoices (nullptr) : 0;

        {
            const LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::ScriptLock);

            // The time spent waiting for the voices is not taken from the
            // script's own time limit.
            // (A background task of the engine may read the limit meanwhile:
            // it runs without the script lock.)
            if (waitedMs > 0)
                if (auto* p = entry.call.getProcessor())
                    if (auto* engine = p->getEngine())
                        relaxed::store (engine->maximumExecutionTime, relaxed::load (engine->maximumExecutionTime) + waitedMs * 0.001);

            result = runQueuedTask (entry.call);
        }

        // The compilation ran: audio may resume.
        entry.ticket.release();
        return QueueStatus::Continue;
    });

    return result;
}

juce::Result JavascriptThreadPool::runHighPriorityPass (juce::Result result)
{
    // After a failed compilation the high-priority tasks wait for the next
    // cycle.
    if (result.wasOk())
    {
        highPriorityQueue.callForEveryElementInQueue ([this, &result] (CallbackTask& entry)
        {
            result = runQueuedTask (entry.call);
            return result.wasOk() ? QueueStatus::Continue : QueueStatus::Stop;
        });
    }

    if (result.failed())
        lowPriorityQueue.clear();

    return result;
}

juce::Result JavascriptThreadPool::runLowPriorityPass (juce::Result result)
{
    if (result.failed())
        return result;

    lowPriorityQueue.callForEveryElementInQueue ([this, &result] (CallbackTask& entry)
    {
        result = runQueuedTask (entry.call);
        return result.wasOk() ? QueueStatus::Continue : QueueStatus::DiscardRest;
    });

    return result;
}

void JavascriptThreadPool::runRepaintPass (const juce::Result& result)
{
    if (result.failed())
    {
        repaintQueue.clear();
        return;
    }

    repaintQueue.callForEveryElementInQueue ([this] (juce::WeakReference<PanelRepaintTarget>& panel)
    {
        if (threadShouldExit())
            return QueueStatus::DiscardRest;

        const LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::ScriptLock);

        if (auto* p = panel.get())
            p->repaintPanel();

        return QueueStatus::Continue;
    });
}

} // namespace vantor
