#if defined(__SANITIZE_THREAD__) && defined(__GNUC__) && ! defined(__clang__)
 // The lock-free queues order their slots with standalone fences, which the
 // thread sanitizer build warns about; the queues' atomics keep the order.
 #pragma GCC diagnostic ignored "-Wtsan"
#endif

#include "sampler/streaming/SampleThreadPool.h"

#include "frontend/LockHelpers.h"
#include "frontend/MainController.h"

#include <utility>

namespace vantor
{

namespace
{

// How long the idle thread sleeps before it looks at the queue again (a new
// job wakes it at once).
constexpr int idleWaitMs = 500;
constexpr int stopTimeoutMs = 1000;

// Room for this many entries is reserved, so that adding jobs from the audio
// thread does not allocate in normal use.
constexpr int reservedEntries = 8192;

} // namespace

SampleThreadPool::Job::Job (const juce::String& jobName)
    : name (jobName)
{
    // Creates the weak-reference anchor now, so that the first addJob
    // (perhaps on the audio thread) never has to allocate it.
    const juce::WeakReference<Job> anchor (this);
    juce::ignoreUnused (anchor);
}

SampleThreadPool::Job::~Job()
{
    masterReference.clear();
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

SampleThreadPool::~SampleThreadPool()
{
    stopThread (stopTimeoutMs);
    removeListener (&exitWaker);
}

void SampleThreadPool::wakeUp() noexcept
{
    wakeRequested.store (true);

    // A waiter that holds the lock now checks the flag before it sleeps.
    if (wakeLock.try_lock())
    {
        wakeLock.unlock();
        wakeCondition.notify_one();
    }
}

void SampleThreadPool::waitForWork()
{
    std::unique_lock<std::mutex> sl (wakeLock);
    wakeCondition.wait_for (sl, std::chrono::milliseconds (idleWaitMs), [this] { return wakeRequested.load() || threadShouldExit(); });
    wakeRequested.store (false);
}

void SampleThreadPool::addJob (Job* job)
{
    if (job == nullptr)
        return;

    job->queued.store (true);
    jobQueue.push (Entry (job));

    wakeUp();
}

void SampleThreadPool::clearPendingTasks()
{
    // Waits for the running job.
    const juce::ScopedLock sl (lock);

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
    auto* job = entry.get();

    // The job died while it waited. (Entries that clearPendingTasks took are
    // gone: it takes them under the same lock.)
    if (job == nullptr)
        return;

    currentlyExecutingJob.store (job);
    job->currentPool.store (this);
    job->running.store (true);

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

    job->running.store (false);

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

    currentlyExecutingJob.store (nullptr);
}

} // namespace vantor
