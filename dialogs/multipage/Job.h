#pragma once

// Job: one unit of work of a dialog state's job thread ("Tasks"), reached as
// State::Job. The background task element makes the jobs (one kind per
// task); the state runs them one after another (State.h).
//
// A job reports its progress (0 to 1) and a message that its progress bar
// shows; while reportsProgress is false (a composite task running a child's
// work) progress goes to a scratch value and messages are ignored.
//
// The cancel hook: every job kind that may block (a web request, a child
// process, a wait for another thread) sets a function that ends the wait (it
// closes its stream or ends its child process). The state calls it when it
// stops its job thread, after it raised the thread's exit flag; the thread is
// never killed, so a job must end soon after its hook ran.
//
// Threads: run on the job thread; getProgress, setMessage on the job thread
// (progress and message are read on the message thread); setCancelHook from
// the job thread (and its creator); cancel from any thread (the hook runs
// under the job's hook lock, so a job that clears its hook before it closes
// what the hook touches never meets a running hook).

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace vantor::multipage
{

class State;

class Job : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Job>;

    // The description of the element that made the job is copied.
    Job (State& owner, const juce::var& elementInfo);
    ~Job() override;

    // The job's work; a failure is a failed result or a thrown juce::Result.
    virtual juce::Result run() = 0;

    // Runs run() and asks the dialogs to repaint. A thrown juce::Result (or
    // any other exception) is logged as "ERROR: " + its message (type 16)
    // and returned.
    juce::Result runJob();

    // Stores the text and logs it (type 16), repaints the dialogs; nothing
    // while reportsProgress is false.
    virtual void setMessage (const juce::String& text);
    juce::String getMessage() const;

    // The progress that tasks write: the shown one while reportsProgress is
    // true, else the scratch value.
    std::atomic<double>& getProgress() noexcept { return reportsProgress.load() ? progress : scratchProgress; }

    // Writes getProgress() (file writes and the other tasks report through
    // it).
    virtual void setProgress (double p) { getProgress().store (p); }

    // The shown progress (progress bars).
    double getShownProgress() const noexcept { return progress.load(); }

    void setCancelHook (std::function<void()> hook);
    void cancel();

    State& getState() const noexcept { return state; }
    const juce::var& getInfo() const noexcept { return info; }

    std::atomic<bool> reportsProgress { true };

private:
    juce::String message;
    State& state;
    std::atomic<double> progress { 0.0 };
    std::atomic<double> scratchProgress { 0.0 };
    const juce::var info;

    mutable juce::CriticalSection messageLock;
    juce::CriticalSection hookLock;
    std::function<void()> cancelHook;

    JUCE_DECLARE_NON_COPYABLE (Job)
};

} // namespace vantor::multipage
