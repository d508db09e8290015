// Long jobs queued on a holder with the progress overlay: two jobs run one
// after the other at the normal priority, the overlay shows each job's
// window with the progress across the queue (0, then 0.5) and the job's
// status text reaches its window; the listeners hear jobDone after the
// first and allJobsDone after the last, and the overlay's counters return
// to 0; the window's button cancels all (each listener told once, the queue
// empty); a job that ignores the stop is waited for, never killed; a
// cancelled job's thread has ended before the job is deleted.

#include "ui/dialogs/ThreadWithQuasiModalProgressWindow.h"

#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace vantor
{
namespace
{

struct JobLog
{
    std::atomic<int> running { 0 };
    std::atomic<int> overlapping { 0 };
    std::atomic<int> started { 0 };
    std::atomic<int> ended { 0 };
    std::atomic<int> normalPriority { 0 };
};

class TestJob : public ThreadWithQuasiModalProgressWindow
{
public:
    TestJob (const juce::String& name, JobLog& l) : ThreadWithQuasiModalProgressWindow (name), log (l) {}

    void run() override
    {
        if (log.running.fetch_add (1) != 0)
            log.overlapping.fetch_add (1);

        log.started.fetch_add (1);
        log.normalPriority.fetch_add (getPriority() == juce::Thread::Priority::normal ? 1 : 0);
        started.store (true);

        while (! release.load() && (ignoreStop.load() || ! threadShouldExit()))
            juce::Thread::sleep (1);

        log.running.fetch_sub (1);
        log.ended.fetch_add (1);
    }

    std::atomic<bool> started { false };
    std::atomic<bool> release { false };
    std::atomic<bool> ignoreStop { false };

private:
    JobLog& log;
};

struct CountingListener : public ThreadWithQuasiModalProgressWindow::Holder::Listener
{
    void jobDone (ThreadWithQuasiModalProgressWindow& job) override { done.add (job.getThreadName()); }
    void allJobsDone() override { ++allDone; }

    juce::StringArray done;
    int allDone = 0;
};

struct ProgressWindowJobs : public ::testing::Test
{
    void SetUp() override
    {
        overlay.setSize (800, 600);
        holder.setProgressOverlay (&overlay);
        holder.addProgressListener (&first);
        holder.addProgressListener (&second);
    }

    // Two jobs queued; returns them (the holder owns them).
    std::pair<TestJob*, TestJob*> queueTwo()
    {
        auto a = std::make_unique<TestJob> ("First Job", log);
        auto b = std::make_unique<TestJob> ("Second Job", log);
        auto pair = std::make_pair (a.get(), b.get());
        holder.addJob (std::move (a));
        holder.addJob (std::move (b));
        return pair;
    }

    JobLog log;
    ThreadWithQuasiModalProgressWindow::Overlay overlay;
    ThreadWithQuasiModalProgressWindow::Holder holder;
    CountingListener first, second;
};

TEST_F (ProgressWindowJobs, QueuedJobsRunOneAfterTheOtherWithTheirWindowsAndTheProgressAcrossTheQueue)
{
    auto [a, b] = queueTwo();
    ASSERT_TRUE (test::pumpUntil ([a = a] { return a->started.load(); })) << "the first job's start";

    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getDialog(), &a->getWindow());
    EXPECT_EQ (overlay.getProgress(), 0.0);
    EXPECT_EQ (overlay.getNumJobsShown(), 1);
    EXPECT_EQ (overlay.getLargestQueueLength(), 2);
    EXPECT_FALSE (b->started.load());

    // The job's status text reaches its window at the window's next update.
    a->setStatusText ("Half way");
    EXPECT_TRUE (test::pumpUntil ([a = a] { return a->getWindowMessage() == "Half way"; }, 2000))
        << "the status text in the job's window";

    a->release.store (true);
    ASSERT_TRUE (test::pumpUntil ([b = b] { return b->started.load(); })) << "the second job's start";

    EXPECT_EQ (first.done, juce::StringArray ({ "First Job" }));
    EXPECT_EQ (second.done, juce::StringArray ({ "First Job" }));
    EXPECT_EQ (first.allDone, 0);
    EXPECT_EQ (overlay.getDialog(), &b->getWindow());
    EXPECT_EQ (overlay.getProgress(), 0.5);
    EXPECT_EQ (holder.getNumJobs(), 1);

    b->release.store (true);
    ASSERT_TRUE (test::pumpUntil ([this] { return holder.getNumJobs() == 0; })) << "the end of the queue";

    EXPECT_EQ (first.allDone, 1);
    EXPECT_EQ (second.allDone, 1);
    EXPECT_EQ (first.done.size(), 1);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (overlay.getNumJobsShown(), 0);
    EXPECT_EQ (overlay.getLargestQueueLength(), 0);
    EXPECT_EQ (overlay.getProgress(), 0.0);

    EXPECT_EQ (log.started.load(), 2);
    EXPECT_EQ (log.overlapping.load(), 0);
    EXPECT_EQ (log.normalPriority.load(), 2);
}

TEST_F (ProgressWindowJobs, TheWindowsButtonCancelsAllJobs)
{
    auto [a, b] = queueTwo();
    ASSERT_TRUE (test::pumpUntil ([a = a] { return a->started.load(); })) << "the first job's start";
    juce::ignoreUnused (b);

    juce::TextButton* button = nullptr;

    for (auto* c : a->getWindow().getChildren())
        if (auto* t = dynamic_cast<juce::TextButton*> (c); t != nullptr && button == nullptr)
            button = t;

    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getButtonText(), "Cancel");
    button->triggerClick();

    ASSERT_TRUE (test::pumpUntil ([this] { return holder.getNumJobs() == 0; })) << "the cancel of all jobs";
    test::pumpUntil ([] { return false; }, 30);

    EXPECT_EQ (first.allDone, 1);
    EXPECT_EQ (second.allDone, 1);
    EXPECT_TRUE (first.done.isEmpty());
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (overlay.getNumJobsShown(), 0);
    EXPECT_EQ (log.started.load(), 1);
    EXPECT_EQ (log.ended.load(), 1);
}

TEST_F (ProgressWindowJobs, AJobIgnoringTheStopIsWaitedForNeverKilled)
{
    auto job = std::make_unique<TestJob> ("Stubborn Job", log);
    auto* j = job.get();
    j->ignoreStop.store (true);
    j->setTimeoutMs (50);
    holder.addJob (std::move (job));
    ASSERT_TRUE (test::pumpUntil ([j] { return j->started.load(); })) << "the job's start";

    // Released from another thread well after the time-out: the cancel
    // returns only once the run has.
    std::atomic<bool> released { false };
    std::thread releaser ([&]
    {
        juce::Thread::sleep (300);
        released.store (true);
        j->release.store (true);
    });

    holder.cancelAll();
    EXPECT_TRUE (released.load());
    EXPECT_EQ (log.ended.load(), 1);
    EXPECT_EQ (holder.getNumJobs(), 0);
    releaser.join();
}

// An overlay registered while a job runs (an editor opened meanwhile) shows
// that job's window, whose button cancels it.
TEST (ProgressWindowJobsOverlay, AnOverlayRegisteredWhileAJobRunsShowsItsWindow)
{
    JobLog log;
    ThreadWithQuasiModalProgressWindow::Holder holder;
    auto job = std::make_unique<TestJob> ("Running Job", log);
    auto* j = job.get();
    holder.addJob (std::move (job));
    ASSERT_TRUE (test::pumpUntil ([j] { return j->started.load(); })) << "the job's start";

    ThreadWithQuasiModalProgressWindow::Overlay overlay;
    overlay.setSize (800, 600);
    holder.setProgressOverlay (&overlay);

    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getDialog(), &j->getWindow());
    EXPECT_EQ (overlay.getNumJobsShown(), 1);
    EXPECT_EQ (overlay.getLargestQueueLength(), 1);

    juce::Button* button = nullptr;

    for (auto* c : j->getWindow().getChildren())
        if (auto* t = dynamic_cast<juce::TextButton*> (c); t != nullptr && button == nullptr)
            button = t;

    ASSERT_NE (button, nullptr);
    button->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return holder.getNumJobs() == 0; })) << "the cancel through the window's button";
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (log.ended.load(), 1);
}

// A job whose run goes on using a member of its own for 50 ms after the stop
// was asked: its destructor notes whether the thread still ran when the
// subclass's part went.
class MemberUsingJob : public ThreadWithQuasiModalProgressWindow
{
public:
    MemberUsingJob (std::atomic<int>& runningAtDestruction, std::atomic<bool>& hasStarted)
        : ThreadWithQuasiModalProgressWindow ("Member Job"), runningWhenDestroyed (runningAtDestruction), started (hasStarted)
    {
    }

    ~MemberUsingJob() override { runningWhenDestroyed.store (isThreadRunning() ? 1 : 0); }

    void run() override
    {
        started.store (true);

        while (! threadShouldExit())
            juce::Thread::sleep (1);

        for (int i = 0; i < 50; ++i)
        {
            steps.fetch_add (1);
            juce::Thread::sleep (1);
        }
    }

private:
    std::atomic<int> steps { 0 };
    std::atomic<int>& runningWhenDestroyed;
    std::atomic<bool>& started;
};

// Cancelled or dropped with the holder, a job's thread has ended before the
// job's own destructor runs (its base's stop would come after the members
// went).
TEST (ProgressWindowJobsDeletion, AJobsThreadHasEndedBeforeItsSubclassGoes)
{
    for (const bool byCancel : { true, false })
    {
        SCOPED_TRACE (byCancel ? "cancelAll" : "the holder's deletion");
        std::atomic<int> runningWhenDestroyed { -1 };
        std::atomic<bool> started { false };

        {
            ThreadWithQuasiModalProgressWindow::Holder holder;
            holder.addJob (std::make_unique<MemberUsingJob> (runningWhenDestroyed, started));
            ASSERT_TRUE (test::pumpUntil ([&] { return started.load(); })) << "the job's start";

            if (byCancel)
            {
                holder.cancelAll();
                EXPECT_EQ (holder.getNumJobs(), 0);
            }
        }

        EXPECT_EQ (runningWhenDestroyed.load(), 0);
    }
}

TEST_F (ProgressWindowJobs, AnAbortedJobDoesNotStart)
{
    TestJob job ("Aborted", log);
    job.abortJob();
    EXPECT_TRUE (job.wasAborted());
    EXPECT_FALSE (job.runJob());
    EXPECT_FALSE (job.isThreadRunning());
    EXPECT_EQ (log.started.load(), 0);
}

} // namespace
} // namespace vantor
