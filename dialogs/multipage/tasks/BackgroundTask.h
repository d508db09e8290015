#pragma once

// BackgroundTask (namespace multipage::factory): the action element whose
// work runs on the dialog state's job thread ("Tasks"), the base of every
// task type (FileTasks.h, WebTasks.h, GeneralTasks.h). It shows a row of an
// optional label ("Text", class ".label"), a progress bar ("EmptyText" in
// it until the job sets a message, then the job's latest message), a retry
// button (".retry-button") and a stop button (".stop-button").
//
// The element turns its work into a job, BackgroundTask::WaitJob, found
// again by "ID" when the page is built anew (State::getJob: an element
// without an ID always makes a new job), so a rebuilt page shows the job
// that is queued, running, failed or done instead of starting another. The
// element shows one of four states: idle (no button), running (stop),
// failed (retry, the element marked ".error", the message in its help
// popup) and finished (no button; performing it again does nothing until a
// retry). An "OnSubmit" task holds "Next" until its job has run.
//
// A task type supplies a description and a task function (a plain function
// of the job: the job outlives the element). The job runs it on the job
// thread: a failed result, a thrown juce::Result or exception and the
// job's own abort all end in abort: "ERROR: " + text logged (type 16),
// retry button, error mark and the text in the help popup. A job whose
// element is on no shown page (its page was left) runs without it: no
// deactivation check, no start message.
//
// Stopping (the stop button) raises the job thread's exit flag and calls the
// job's cancel hook (each task type that blocks sets one: it closes its
// stream, ends its child process); the button waits until the thread has
// left the task by itself (it is never killed) and then shows "This action
// was cancelled by the user" in the help popup, replacing the task's own
// failure text.
//
// Threads: the element on the message thread; the job's run, the task
// functions and the WaitJob helpers on the job thread (the look-ups of the
// element hold the message-manager lock, with the job thread's exit flag as
// its check); abort from any thread (its changes of the element are posted
// to the message thread and dropped when the element is gone).

#include "dialogs/multipage/actions/Action.h"
#include "dialogs/multipage/State.h"

#include <functional>
#include <memory>

namespace vantor::multipage::factory
{

class BackgroundTask : public Action,
                       private juce::Timer
{
public:
    class WaitJob : public Job
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<WaitJob>;
        using TaskFunction = std::function<juce::Result (WaitJob&)>;

        WaitJob (State& state, const juce::var& elementInfo);

        juce::Result run() override;

        // Marks the job failed, logs "ERROR: " + message (type 16), posts
        // the failed look to every element that shows the job and returns
        // the failure.
        juce::Result abort (const juce::String& message);

        // The element that shows this job in the state's first dialog (null
        // without one). Message thread, or a thread holding the message-
        // manager lock.
        BackgroundTask* findTask() const;

        // The job thread's look-up of findTask under the message-manager
        // lock; "Aborted" when the thread is stopped while it waits.
        juce::Result findTaskLocked (BackgroundTask*& element);

        // The properties of the description the job works with (its own
        // copy, or a composite child's while that one runs).
        juce::var getProperty (const juce::Identifier& id) const;

        // The property as text with its "$name" references expanded.
        juce::String getPropertyText (const juce::Identifier& id) const;

        // The expanded text as a file when it is a non-empty absolute path.
        juce::File getFileProperty (const juce::Identifier& id) const;

        // The expanded "Source" as a URL when it looks like a web address.
        juce::URL getURL() const;

        // Sets the state's value under "ID" (nothing without one).
        void writeValueToState (const juce::var& value);

        // Whether the thread that runs the job is asked to exit.
        bool shouldExit() const;

        // Waits on the running thread; false (at once) when it is asked to
        // exit.
        bool waitOnThread (int milliseconds) const;

        // Runs a task function with another description (a composite's
        // child): while it runs, progress goes to the scratch value and
        // messages are dropped.
        juce::Result runWithDescription (const juce::var& description, const TaskFunction& f);

        std::atomic<bool> hasFailed { false };
        TaskFunction task;

    private:
        juce::var currentInfo;
        juce::CriticalSection infoLock;
    };

    BackgroundTask (Dialog& dialog, int width, const juce::var& description);
    ~BackgroundTask() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void refreshFromState() override;
    bool mustWaitForJob() const override;
    void setActive (bool shouldBeActive) override;

    WaitJob& getJob() const noexcept { return *job; }
    bool isFinished() const;
    bool isActive() const noexcept { return active; }

    juce::ProgressBar& getProgressBar() noexcept { return *progressBar; }
    VantorShapeButton& getRetryButton() noexcept { return retryButton; }
    VantorShapeButton& getStopButton() noexcept { return stopButton; }
    SimpleTextDisplay* getLabel() const noexcept { return label; }

    // The text the bar shows (empty: the percentage).
    juce::String getBarText() const { return barText; }

    // The button clicks.
    void retry();
    void stop();

    // The action: queues the job unless it is finished or running.
    juce::Result startJob();

    // The element tree below the component that shows the job.
    static juce::Array<BackgroundTask*> findElementsOf (juce::Component& root, const Job* j);

protected:
    // Stores the task function in a job that has none yet (a job found by
    // ID keeps the one it was made with).
    void setTask (WaitJob::TaskFunction f);

    // Weak references end first thing in the destructors that add members.
    JUCE_DECLARE_WEAK_REFERENCEABLE (BackgroundTask)

private:
    enum class Look
    {
        idle,
        running,
        failed
    };

    void showLook (Look look);
    void adoptSharedJob();
    void setChildShown (juce::Component& c, bool shown);
    void timerCallback() override;
    void updateBar();

    WaitJob::Ptr job;
    bool active = true;
    juce::String text;
    SimpleTextDisplay* label = nullptr;
    double barValue = 0.0;
    juce::String barText;
    std::unique_ptr<juce::ProgressBar> progressBar;
    VantorShapeButton retryButton;
    VantorShapeButton stopButton;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE (BackgroundTask)
};

} // namespace vantor::multipage::factory
