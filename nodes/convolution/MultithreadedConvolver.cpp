#include "nodes/convolution/MultithreadedConvolver.h"

#include "platform/threads/ThreadStop.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vantor
{

//==============================================================================
MultithreadedConvolver::~MultithreadedConvolver()
{
    if (auto* t = backgroundThread.load (std::memory_order_acquire))
        --t->numConvolvers;
}

void MultithreadedConvolver::setBackgroundThread (BackgroundThread* thread)
{
    auto* old = backgroundThread.load (std::memory_order_acquire);

    if (thread == old)
        return;

    if (thread != nullptr)
    {
        if (! thread->isThreadRunning())
            thread->startThread (juce::Thread::Priority::highest);

        // A worker that does not run would never take the jobs.
        if (! thread->isThreadRunning())
        {
            thread = nullptr;

            if (old == nullptr)
                return;
        }
    }

    if (old != nullptr)
        --old->numConvolvers;

    backgroundThread.store (thread, std::memory_order_release);

    if (thread != nullptr)
        ++thread->numConvolvers;
}

void MultithreadedConvolver::startBackgroundProcessing()
{
    if (auto* t = backgroundThread.load (std::memory_order_acquire))
    {
        if (t->jobs.push (Ptr (this)))
        {
            t->wakeSignal.wake();
            return;
        }
    }

    // No worker, or a full queue: the jobs run here.
    doBackgroundProcessing();
}

//==============================================================================
MultithreadedConvolver::BackgroundThread::BackgroundThread()
    : juce::Thread ("Convolution Background Thread")
{
    pendingDeletion.ensureStorageAllocated (pendingRoom);
    beingFreed.ensureStorageAllocated (freedRoom);

    // stopThread wakes the sleeping worker.
    addListener (&exitWaker);
}

MultithreadedConvolver::BackgroundThread::~BackgroundThread()
{
    freePendingDeletions();
    // Never killed (a killed thread leaves its locks and allocations
    // behind): a job under way is waited for until it ends.
    platform::stopWithoutKilling (*this, 1000);
    removeListener (&exitWaker);

    // Queued jobs are released without running.
    jobs.clear();

    freePendingDeletions();
    jassert (numConvolvers.load() == 0); // convolvers are detached or released first
}

void MultithreadedConvolver::BackgroundThread::addToDeletionList (Ptr convolver)
{
    if (convolver == nullptr)
        return;

    const SpinLock::ScopedLockType sl (deletionLock);
    pendingDeletion.add (std::move (convolver));
}

void MultithreadedConvolver::BackgroundThread::reserveDeletionRoom (int numEntries)
{
    int wanted = 0;

    {
        const SpinLock::ScopedLockType sl (deletionLock);
        wanted = pendingDeletion.size() + numEntries;

        if (wanted <= pendingRoom)
            return;
    }

    // Room for what the audio thread may add meanwhile too.
    const int room = 2 * wanted + 8;
    juce::Array<Ptr> larger;
    larger.ensureStorageAllocated (room);

    {
        const SpinLock::ScopedLockType sl (deletionLock);

        if (pendingDeletion.size() + numEntries <= pendingRoom)
            return;

        for (auto& c : pendingDeletion)
            larger.add (std::move (c));

        pendingDeletion.swapWith (larger);
        pendingRoom = room;
    }

    // larger now holds the old storage (emptied references), freed here.
}

int MultithreadedConvolver::BackgroundThread::getNumPendingDeletions() const
{
    const SpinLock::ScopedLockType sl (deletionLock);
    return pendingDeletion.size();
}

void MultithreadedConvolver::BackgroundThread::freePendingDeletions()
{
    const juce::ScopedLock fl (freeingLock);

    {
        const SpinLock::ScopedLockType sl (deletionLock);

        if (pendingDeletion.isEmpty())
            return;

        // Both lists keep their storage, so the next hand-over finds room.
        pendingDeletion.swapWith (beingFreed);
        std::swap (pendingRoom, freedRoom);
    }

    beingFreed.clearQuick();
}

void MultithreadedConvolver::BackgroundThread::freePendingDeletionsIfStopped()
{
    if (! isThreadRunning())
        freePendingDeletions();
}

void MultithreadedConvolver::BackgroundThread::run()
{
    // As the audio thread that starts the jobs, so that a job gives the same
    // samples wherever it runs.
    const juce::ScopedNoDenormals noDenormals;

    while (! threadShouldExit())
    {
        busy.store (true, std::memory_order_release);

        jobs.callForEveryElementInQueue ([this] (Ptr& convolver)
        {
            // Left unrun: the audio thread takes the jobs over.
            if (threadShouldExit())
                return false;

            if (convolver != nullptr)
                convolver->doBackgroundProcessing();

            return true;
        });

        busy.store (false, std::memory_order_release);

        freePendingDeletions();
        wakeSignal.sleep (500);
    }
}

} // namespace vantor
