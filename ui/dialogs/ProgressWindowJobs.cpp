#include "ui/dialogs/ProgressWindowJobs.h"

#include "platform/threads/ThreadStop.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/dialogs/ThreadWithQuasiModalProgressWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vantor
{

ThreadWithQuasiModalProgressWindow::ThreadWithQuasiModalProgressWindow (const juce::String& title, MainController* mc)
    : juce::Thread (title),
      lookAndFeel (createAlertLookAndFeel (mc))
{
    window = std::make_unique<juce::AlertWindow> (title, juce::String(), juce::MessageBoxIconType::NoIcon);
    window->setLookAndFeel (lookAndFeel.get());
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
}

ThreadWithQuasiModalProgressWindow::~ThreadWithQuasiModalProgressWindow()
{
    stopTimer();
    stopJobThread();

    // The window lets go of the look-and-feel before either goes.
    window->setLookAndFeel (nullptr);
    window.reset();
}

void ThreadWithQuasiModalProgressWindow::setStatusText (const juce::String& text)
{
    const juce::ScopedLock sl (statusLock);
    statusText = text;
}

juce::String ThreadWithQuasiModalProgressWindow::getStatusText() const
{
    const juce::ScopedLock sl (statusLock);
    return statusText;
}

bool ThreadWithQuasiModalProgressWindow::runJob()
{
    if (aborted.load())
        return false;

    startThread (juce::Thread::Priority::normal);
    startTimer (windowUpdateMs);
    updateWindowMessage();
    return true;
}

void ThreadWithQuasiModalProgressWindow::abortJob()
{
    aborted.store (true);
    signalThreadShouldExit();
    notify();
}

void ThreadWithQuasiModalProgressWindow::threadComplete()
{
    if (holder != nullptr)
        holder->jobFinished (*this);
}

void ThreadWithQuasiModalProgressWindow::updateWindowMessage()
{
    const auto text = getStatusText();

    if (windowMessage != text)
    {
        windowMessage = text;
        window->setMessage (text);
    }
}

void ThreadWithQuasiModalProgressWindow::timerCallback()
{
    if (isThreadRunning())
    {
        updateWindowMessage();
        return;
    }

    stopTimer();
    stopJobThread();
    updateWindowMessage();
    aborted.store (false);

    // The holder deletes this job: nothing of it is touched afterwards.
    threadComplete();
}

void ThreadWithQuasiModalProgressWindow::stopJobThread()
{
    platform::stopWithoutKilling (*this, timeoutMs, [this]
    {
        DBG ("The job \"" + getThreadName() + "\" did not stop within " + juce::String (timeoutMs) + " ms: waiting for its run to end.");
    });
}

//==============================================================================

struct ThreadWithQuasiModalProgressWindow::Holder::Pimpl : public juce::Button::Listener
{
    explicit Pimpl (Holder& h) : holder (h) {}

    // The window's button of the job shown.
    void buttonClicked (juce::Button*) override { holder.cancelAll(); }

    // Every listener that still exists, told in the order they were added;
    // one that a call removes is not told afterwards.
    using ProgressListener = ThreadWithQuasiModalProgressWindow::Holder::Listener;

    template <class F>
    void forEachListener (F&& f)
    {
        auto copy = listeners;

        for (auto& l : copy)
            if (auto* listener = l.get(); listener != nullptr && listeners.contains (l))
                f (*listener);
    }

    // Hides the window and returns the counters and progress to 0.
    void resetOverlay()
    {
        if (auto* o = overlay.getComponent())
        {
            o->setDialog (nullptr);
            o->setJobCounters (0, 0);
            o->setProgress (0.0);
        }
    }

    // Stops the jobs' threads, then deletes the jobs: all are asked at once,
    // then each is waited for as its own stop does. (The job's destructor
    // would stop its thread only after the subclass's part, the members its
    // run() uses, had gone.)
    static void stopAndDelete (std::vector<std::unique_ptr<ThreadWithQuasiModalProgressWindow>>& toDelete)
    {
        for (auto& j : toDelete)
            j->abortJob();

        for (auto& j : toDelete)
            j->stopJobThread();

        toDelete.clear();
    }

    Holder& holder;
    std::vector<std::unique_ptr<ThreadWithQuasiModalProgressWindow>> jobs;
    juce::Component::SafePointer<Overlay> overlay;
    juce::Array<juce::WeakReference<ProgressListener>> listeners;
};

ThreadWithQuasiModalProgressWindow::Holder::Holder()
    : pimpl (std::make_unique<Pimpl> (*this))
{
}

ThreadWithQuasiModalProgressWindow::Holder::~Holder()
{
    cancelPendingUpdate();

    // Each job's thread has ended before the job goes (Pimpl::stopAndDelete).
    auto jobs = std::move (pimpl->jobs);
    pimpl->jobs.clear();
    Pimpl::stopAndDelete (jobs);
}



void ThreadWithQuasiModalProgressWindow::Holder::addJob (std::unique_ptr<ThreadWithQuasiModalProgressWindow> job)
{
    if (job == nullptr)
        return;

    job->holder = this;
    pimpl->jobs.push_back (std::move (job));
    triggerAsyncUpdate();
}

int ThreadWithQuasiModalProgressWindow::Holder::getNumJobs() const noexcept
{
    return (int) pimpl->jobs.size();
}

ThreadWithQuasiModalProgressWindow* ThreadWithQuasiModalProgressWindow::Holder::getCurrentJob() const noexcept
{
    return pimpl->jobs.empty() ? nullptr : pimpl->jobs.front().get();
}

void ThreadWithQuasiModalProgressWindow::Holder::setProgressOverlay (Overlay* overlay)
{
    pimpl->overlay = overlay;

    // A job that runs already shows its window on an overlay that came
    // later (an editor opened while it runs).
    if (auto* job = getCurrentJob(); overlay != nullptr && job != nullptr && (job->isThreadRunning() || job->isTimerRunning()))
        showOverlay();
}

ThreadWithQuasiModalProgressWindow::Overlay* ThreadWithQuasiModalProgressWindow::Holder::getProgressOverlay() const noexcept
{
    return pimpl->overlay.getComponent();
}

void ThreadWithQuasiModalProgressWindow::Holder::addProgressListener (Listener* listener)
{
    if (listener != nullptr)
        pimpl->listeners.addIfNotAlreadyThere (listener);
}

void ThreadWithQuasiModalProgressWindow::Holder::removeProgressListener (Listener* listener)
{
    pimpl->listeners.removeAllInstancesOf (listener);
}

void ThreadWithQuasiModalProgressWindow::Holder::handleAsyncUpdate()
{
    auto* job = getCurrentJob();

    if (job == nullptr || job->isThreadRunning() || job->isTimerRunning())
        return;

    showOverlay();

    if (! job->runJob())
        jobFinished (*job);
}

void ThreadWithQuasiModalProgressWindow::Holder::showOverlay()
{
    auto* o = pimpl->overlay.getComponent();
    auto* job = getCurrentJob();

    if (o == nullptr || job == nullptr)
        return;

    const auto largest = juce::jmax (o->getLargestQueueLength(), getNumJobs());
    const auto shownBefore = o->getNumJobsShown();

    o->setJobCounters (shownBefore + 1, largest);
    o->setProgress (largest > 0 ? (double) shownBefore / (double) largest : 0.0);

    auto& window = job->getWindow();

    for (auto* child : window.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            button->removeListener (pimpl.get());
            button->addListener (pimpl.get());
            break;
        }
    }

    o->setDialog (&window);
}

void ThreadWithQuasiModalProgressWindow::Holder::jobFinished (ThreadWithQuasiModalProgressWindow& job)
{
    auto& jobs = pimpl->jobs;

    if (jobs.empty() || jobs.front().get() != &job)
        return;

    // Out of the queue before it goes, so that nothing its deletion calls
    // finds it there.
    auto finished = std::move (jobs.front());
    jobs.erase (jobs.begin());

    if (! jobs.empty())
    {
        pimpl->forEachListener ([&] (Holder::Listener& l) { l.jobDone (*finished); });
        finished.reset();
        triggerAsyncUpdate();
        return;
    }

    pimpl->forEachListener ([] (Holder::Listener& l) { l.allJobsDone(); });
    pimpl->resetOverlay();
    finished.reset();
}

void ThreadWithQuasiModalProgressWindow::Holder::cancelAll()
{
    cancelPendingUpdate();

    pimpl->forEachListener ([] (Holder::Listener& l) { l.allJobsDone(); });
    pimpl->resetOverlay();

    auto jobs = std::move (pimpl->jobs);
    pimpl->jobs.clear();
    Pimpl::stopAndDelete (jobs);
}

} // namespace vantor
