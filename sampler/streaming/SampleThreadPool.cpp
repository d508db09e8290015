#if defined(__SANITIZE_THREAD__) && defined(__GNUC__) && ! defined(__clang__)
 // The lock-free queues order their slots with standalone fences, which the
 // thread sanitizer build warns about; the queues' atomics keep the order.
 #pragma GCC diagnostic ignored "-Wtsan"
#endif

#include "sampler/streaming/SampleThreadPool.h"

#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/KillStateHandler.h"

#include <chrono>
#include <utility>

namespace vantor
{

namespace
{

// How long the idle thread sleeps before it looks at the queue again (a new
// job wakes it at once).
constexpr int idleWaitMs = 500;
constexpr int stopTimeoutMs = 1000;

// A job that leaves the pool while it runs logs a message once its run has
// taken this long (and goes on waiting).
constexpr int longRunWaitMs = 5000;

// Room for this many entries is reserved, so that adding jobs from the audio
// thread does not allocate in normal use.
constexpr int reservedEntries = 8192;

} // namespace

SampleThreadPool::Job::Job (const juce::String& jobName)
    : name (jobName),
      // Made now, so that the first addJob (perhaps on the audio thread)
      // never has to allocate it.
      anchor (new Anchor())
{
    anchor->slots[0] = this;
}

SampleThreadPool::Job::Job (const juce::String& jobName, Job& sharesAnchorWith)
    : name (jobName),
      anchor (sharesAnchorWith.anchor),
      anchorSlot (1)
{
    // No entry of this job exists yet: the pool reads the slot only after
    // an addJob, which orders this write before its read.
    jassert (sharesAnchorWith.anchorSlot == 0 && anchor->slots[1] == nullptr);
    anchor->slots[1] = this;
}

SampleThreadPool::Job::~Job()
{
    detachFromPool();
}

void SampleThreadPool::Job::detachFromPool()
{
    // The pool's thread looks a queued entry up and marks its job running
    // under the job lock, so once the anchor is cleared under it no thread
    // reaches this job any more. A run that began before is waited for until
    // it ends, however long its read takes: the owner frees what the run
    // uses as soon as this returns. A job must not be destroyed from inside
    // its own run.
    std::unique_lock<std::mutex> sl (getJobLock());
    const auto runEnded = [this] { return ! running.load(); };

    if (! runEnded() && ! getRunEndSignal().wait_for (sl, std::chrono::milliseconds (longRunWaitMs), runEnded))
    {
        sl.unlock();
        juce::Logger::writeToLog ("The sample-loading job \"" + name + "\" is still running (a slow or blocked read): waiting for it to end");
        sl.lock();
        getRunEndSignal().wait (sl, runEnded);
    }

    anchor->slots[anchorSlot] = nullptr;
}

std::condition_variable& SampleThreadPool::getRunEndSignal()
{
    static std::condition_variable runEnd;
    return runEnd;
}

std::mutex& SampleThreadPool::getJobLock()
{
    static std::mutex jobLock;
    return jobLock;
}

//==============================================================================
SampleThreadPool::SampleThreadPool (MainController* controller)
    : juce::Thread ("Sample Loading Thread"),
      mc (controller),
      jobQueue (reservedEntries)
{
    // stopThread (also called by owners directly) wakes the idle thread.
    addListener (&exitWaker);

    // Priority 9 of the engine's 0..10 scale.
    startThread (juce::Thread::Priority::high);
}

bool SampleThreadPool::stopThread (int timeoutMs)
{
    signalThreadShouldExit();
    notify();

    if (threadExit.waitForExit (*this, timeoutMs))
        return true;

    // Never killed: a thread killed in a blocking read aborts the process (the
    // unwinding it starts may not be caught), and the job it runs would never
    // count as ended. A run under way is waited for until it ends.
    juce::Logger::writeToLog ("The sample-loading thread is still running a job (a slow or blocked read): waiting for it to end");
    threadExit.waitForExit (*this, -1);
    return false;
}

SampleThreadPool::~SampleThreadPool()
{
    stopThread (stopTimeoutMs);
    removeListener (&exitWaker);
}

//==============================================================================
void SampleThreadPool::wakeUp() noexcept
{
    wakeSignal.wake();
}

void SampleThreadPool::waitForWork()
{
    wakeSignal.sleep (idleWaitMs);
}

void SampleThreadPool::addJob (Job* job)
{
    if (job == nullptr)
        return;

    job->queued.store (true);

    if (MainController::KillStateHandler::isAudioThread (mc))
        jobQueue.push (audioThreadProducer, Entry (job));
    else
        jobQueue.push (Entry (job));

    wakeUp();
}

void SampleThreadPool::clearPendingTasks()
{
    // Waits for the running job.
    const juce::ScopedLock sl (lock);
    const std::lock_guard<std::mutex> jl (getJobLock());

    const auto stop = [] (Entry& entry)
    {
        if (auto* job = entry.get())
        {
            job->queued.store (false);
            job->stopRequested.store (true);
        }
    };

    Entry entry;

    while (jobQueue.pop (entry))
        stop (entry);

    for (auto& e : runList)
        stop (e);

    runList.clear();
}

void SampleThreadPool::takeQueuedEntries()
{
    Entry entry;

    while (jobQueue.pop (entry))
        runList.push_back (std::move (entry));
}

void SampleThreadPool::run()
{
    const platform::ThreadExit::RunScope runScope (threadExit);

    while (! threadShouldExit())
    {
        {
            const juce::ScopedLock sl (lock);

            takeQueuedEntries();

            if (! runList.empty())
            {
                auto entry = std::move (runList.front());
                runList.pop_front();
                runEntry (entry);
                continue;
            }
        }

        waitForWork();
    }
}

void SampleThreadPool::runEntry (Entry& entry)
{
    Job* job = nullptr;

    {
        const std::lock_guard<std::mutex> jl (getJobLock());
        job = entry.get();

        // The job died while it waited. (Entries that clearPendingTasks took
        // are gone: it takes them under the same lock.)
        if (job == nullptr)
            return;

        currentlyExecutingJob.store (job);
        job->currentPool.store (this);
        job->running.store (true);
    }

    // Last: from here on the job may be destroyed, and an owner waiting in
    // detachFromPool goes on.
    const auto endRun = [this, job]
    {
        {
            const std::lock_guard<std::mutex> jl (getJobLock());
            currentlyExecutingJob.store (nullptr);
            job->running.store (false);
        }

        getRunEndSignal().notify_all();
    };

    auto status = Job::jobHasFinished;

    try
    {
        status = job->runJob();
    }
    catch (...)
    {
        // Nothing may leave the thread: an exception here would end the
        // host.
        status = Job::jobHasFinished;

        if (mc != nullptr)
            mc->writeToConsole ("The sample-loading job \"" + job->getName() + "\" failed: " + LockHelpers::getCurrentExceptionText(), 1);
    }

    if (status == Job::jobHasFinished)
    {
        job->queued.store (false);
    }
    else if (status == Job::jobNeedsRunningAgain)
    {
        // Behind everything queued so far.
        takeQueuedEntries();
        runList.push_back (entry);
    }

    endRun();
}

} // namespace vantor
