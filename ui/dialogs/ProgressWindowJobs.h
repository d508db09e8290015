#pragma once

// Long jobs of the engine, each on a thread of its own, queued on a holder
// (the main controller is one) while the editor's progress overlay shows the
// running job's window and the progress across the queue.
//
// - ThreadWithQuasiModalProgressWindow: one job. Its subclass fills run()
//   (the worker thread), asks threadShouldExit() regularly and tells what it
//   does through setStatusText. The job owns its window, an alert window with
//   the title, the status text as its message and one "Cancel" button. While
//   the job runs, a timer of 100 ms (message thread) puts the current status
//   text into the window; once the thread has ended it tells the holder
//   (threadComplete, then Holder::jobFinished, which deletes the job).
//   A stop (the destructor) asks the thread to exit, waits up to the stop
//   time-out (6000 ms unless setTimeoutMs changed it; -1 without limit) and
//   then on until run() has returned: never killed (a killed thread leaves
//   its locks and allocations behind). The holder stops a job's thread
//   before it deletes the job (the subclass's members go first otherwise).
// - Holder: the queue (the first job is the running one). addJob takes the
//   job and starts the queue's next job from its asynchronous update: the
//   overlay shows the job's window (showOverlay), the thread starts at the
//   normal priority and the job's timer at 100 ms. When a job ends, the next
//   starts after each listener was told jobDone; after the last, each is told
//   allJobsDone, the overlay hides the window and its counters and progress
//   return to 0. The window's button cancels all: every listener is told
//   allJobsDone once, the overlay is cleared and the queue emptied (all asked
//   to stop, then each waited for). The overlay is held weakly (none: no
//   window); one set while a job runs shows that job's window.
//
// Threads: setStatusText, getStatusText and threadShouldExit any thread
// (run() is the job's own thread); everything else the message thread.

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace juce
{
class AlertWindow;
class LookAndFeel;
} // namespace juce

namespace vantor
{

class MainController;

class ThreadWithQuasiModalProgressWindow : public juce::Thread,
                                           private juce::Timer
{
public:
    class Holder;
    class Overlay;

    static constexpr int defaultTimeoutMs = 6000;
    static constexpr int windowUpdateMs = 100;

    // Makes the job's window; the job is queued with Holder::addJob.
    // The window in the look of the controller's instance (the engine's
    // without one).
    explicit ThreadWithQuasiModalProgressWindow (const juce::String& title, MainController* mc = nullptr);

    // Stops the thread (see the header comment) and deletes the window.
    ~ThreadWithQuasiModalProgressWindow() override;

    void setStatusText (const juce::String& text);
    juce::String getStatusText() const;

    // The stop time-out; -1 waits without limit.
    void setTimeoutMs (int milliseconds) noexcept { timeoutMs = milliseconds; }
    int getTimeoutMs() const noexcept { return timeoutMs; }

    juce::AlertWindow& getWindow() const noexcept { return *window; }

    // The status text the window shows (message thread).
    const juce::String& getWindowMessage() const noexcept { return windowMessage; }
    Holder* getHolder() const noexcept { return holder; }

    // Starts the thread at the normal priority and the window's timer; false
    // when the job was aborted (the thread does not start then).
    bool runJob();

    // Marks the job aborted and asks its thread to exit.
    void abortJob();
    bool wasAborted() const noexcept { return aborted.load(); }

    // Called once the thread has ended (message thread): tells the holder,
    // which deletes the job.
    virtual void threadComplete();

private:
    friend class Holder;

    void timerCallback() override;
    void updateWindowMessage();

    // Asks to exit and waits as the header comment says.
    void stopJobThread();

    std::unique_ptr<juce::LookAndFeel> lookAndFeel;
    std::unique_ptr<juce::AlertWindow> window;

    juce::CriticalSection statusLock;
    juce::String statusText;
    juce::String windowMessage;

    int timeoutMs = defaultTimeoutMs;
    std::atomic<bool> aborted { false };
    Holder* holder = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ThreadWithQuasiModalProgressWindow)
};

// The queue of jobs. The window's "Cancel" button is heard by a listener
// object of the holder (the holder's own header stays free of the interface
// classes, since the main controller, which nearly every engine file sees,
// derives from it).
class ThreadWithQuasiModalProgressWindow::Holder : public juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        // A job ended and the next one starts.
        virtual void jobDone (ThreadWithQuasiModalProgressWindow& finishedJob) { juce::ignoreUnused (finishedJob); }

        // The last job ended, or all were cancelled.
        virtual void allJobsDone() {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    Holder();
    ~Holder() override;

    // Takes the job and queues it; the queue's asynchronous update starts it
    // when it is first.
    void addJob (std::unique_ptr<ThreadWithQuasiModalProgressWindow> job);

    int getNumJobs() const noexcept;
    ThreadWithQuasiModalProgressWindow* getCurrentJob() const noexcept;

    // Held weakly (null: none).
    void setProgressOverlay (Overlay* overlay);
    Overlay* getProgressOverlay() const noexcept;

    void addProgressListener (Listener* listener);
    void removeProgressListener (Listener* listener);

    // See the header comment.
    void jobFinished (ThreadWithQuasiModalProgressWindow& job);
    void showOverlay();
    void cancelAll();

    // Starts the first job when it does not run yet.
    void handleAsyncUpdate() override;

private:
    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl;

    JUCE_DECLARE_NON_COPYABLE (Holder)
};

} // namespace vantor
