#include "dialogs/multipage/tasks/BackgroundTask.h"

#include "dialogs/multipage/TextEvaluation.h"
#include "ui/infrastructure/messaging/SafeAsyncCall.h"

namespace vantor::multipage::factory
{

namespace
{
using ChildVisibility = simple_css::FlexboxComponent::ChildVisibility;
using SafeTask = juce::Component::SafePointer<BackgroundTask>;

const juce::String cancelledText ("This action was cancelled by the user");
const juce::String inactiveText ("This step is inactive");
} // namespace

//==============================================================================
BackgroundTask::WaitJob::WaitJob (State& s, const juce::var& elementInfo)
    : Job (s, elementInfo),
      currentInfo (getInfo())
{
}

juce::Result BackgroundTask::WaitJob::run()
{
    hasFailed = false;
    auto& state = getState();
    bool skip = false;

    // The element is looked up (and its value read) while the tree cannot
    // change.
    const auto lookup = state.callWithMessageManagerLock ([&]
    {
        if (auto* element = findTask())
        {
            const auto id = getInfo()[mpid::ID].toString();

            if (element->getTriggerType() != TriggerType::OnCall && ! (bool) element->getStoredValue (true))
            {
                state.logMessage (MessageType::ActionLog, "skip deactivated background task: " + element->getDescription()
                                                              + " (" + id + " == false)");
                skip = true;
                return juce::Result::ok();
            }

            state.logMessage (MessageType::ActionLog, "Background task: " + element->getDescription());

            // Every element that shows the job (one ID on several pages or
            // dialogs) shows it running.
            juce::Array<SafeTask> shown;

            for (auto* d : state.getDialogs())
                for (auto* e : findElementsOf (*d, this))
                    shown.add (SafeTask (e));

            juce::MessageManager::callAsync ([shown]
            {
                for (auto& self : shown)
                    if (auto* e = self.getComponent(); e != nullptr && ! e->getJob().hasFailed)
                        e->showLook (Look::running);
            });
        }

        return juce::Result::ok();
    });

    if (lookup.failed())
        return abort (lookup.getErrorMessage());

    if (skip)
        return juce::Result::ok();

    auto result = juce::Result::ok();

    try
    {
        result = task ? task (*this) : juce::Result::fail ("The task has no work");
    }
    catch (const juce::Result& thrown)
    {
        result = thrown;
    }
    catch (const std::exception& e)
    {
        result = juce::Result::fail (e.what());
    }

    setCancelHook (nullptr);

    if (result.failed() && ! hasFailed)
        return abort (result.getErrorMessage());

    return result;
}

juce::Result BackgroundTask::WaitJob::abort (const juce::String& message)
{
    hasFailed = true;
    auto& state = getState();
    state.logMessage (MessageType::ErrorAndProgress, "ERROR: " + message);

    juce::ReferenceCountedObjectPtr<WaitJob> self (this);

    juce::MessageManager::callAsync ([self, message, weakState = juce::WeakReference<State> (&state)]
    {
        auto* s = weakState.get();

        if (s == nullptr)
            return;

        for (auto* dialog : s->getDialogs())
        {
            juce::Component::SafePointer<Dialog> d (dialog);

            for (auto* e : findElementsOf (*dialog, self.get()))
            {
                SafeTask element (e);

                if (d != nullptr)
                    d->showErrorOnPage (e);

                // Replaces an open popup (the task's own failure before a
                // stop's cancellation) instead of closing it.
                if (element != nullptr)
                    element->showHelp (message);

                if (element != nullptr)
                    element->showLook (Look::failed);
            }
        }
    });

    return juce::Result::fail (message);
}

BackgroundTask* BackgroundTask::WaitJob::findTask() const
{
    const auto dialogs = getState().getDialogs();

    if (dialogs.isEmpty())
        return nullptr;

    return findElementsOf (*dialogs.getFirst(), this).getFirst();
}

juce::Result BackgroundTask::WaitJob::findTaskLocked (BackgroundTask*& element)
{
    element = nullptr;
    return getState().callWithMessageManagerLock ([&]
    {
        element = findTask();
        return juce::Result::ok();
    });
}

juce::var BackgroundTask::WaitJob::getProperty (const juce::Identifier& id) const
{
    const juce::ScopedLock sl (infoLock);
    return currentInfo[id];
}

juce::String BackgroundTask::WaitJob::getPropertyText (const juce::Identifier& id) const
{
    return evaluateText (getProperty (id).toString(), getState());
}

juce::File BackgroundTask::WaitJob::getFileProperty (const juce::Identifier& id) const
{
    const auto path = getPropertyText (id);

    if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
        return juce::File (path);

    return {};
}

juce::URL BackgroundTask::WaitJob::getURL() const
{
    const auto source = getPropertyText (mpid::Source);

    if (source.isNotEmpty() && juce::URL::isProbablyAWebsiteURL (source))
        return juce::URL (source);

    return {};
}

void BackgroundTask::WaitJob::writeValueToState (const juce::var& value)
{
    const auto id = getProperty (mpid::ID).toString();

    if (id.isNotEmpty())
        getState().setValue (id, value);
}

bool BackgroundTask::WaitJob::shouldExit() const
{
    auto* t = juce::Thread::getCurrentThread();
    return t != nullptr && t->threadShouldExit();
}

bool BackgroundTask::WaitJob::waitOnThread (int milliseconds) const
{
    // The exit flag does not wake a thread's wait: it is looked at every
    // few milliseconds.
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    for (;;)
    {
        if (shouldExit())
            return false;

        const auto left = end - juce::Time::getMillisecondCounterHiRes();

        if (left <= 0)
            return true;

        juce::Thread::sleep (juce::jlimit (1, 10, (int) left));
    }
}

juce::Result BackgroundTask::WaitJob::runWithDescription (const juce::var& description, const TaskFunction& f)
{
    juce::var own;

    {
        const juce::ScopedLock sl (infoLock);
        own = currentInfo;
        currentInfo = description;
    }

    reportsProgress = false;

    struct Restore
    {
        WaitJob& j;
        juce::var own;

        ~Restore()
        {
            j.reportsProgress = true;
            const juce::ScopedLock sl (j.infoLock);
            j.currentInfo = own;
        }
    } restore { *this, own };

    if (! f)
        return juce::Result::fail ("The task has no work");

    return f (*this);
}

//==============================================================================
BackgroundTask::BackgroundTask (Dialog& dialog, int width, const juce::var& description)
    : Action (dialog, width, description),
      retryButton ("retry", nullptr, dialog),
      stopButton ("stop", nullptr, dialog)
{
    auto* state = dialog.getState();
    jassert (state != nullptr);

    if (state != nullptr)
    {
        if (auto existing = state->getJob (description))
        {
            if (auto* w = dynamic_cast<WaitJob*> (existing.get()))
            {
                job = w;
                finished = state->isFinished (w);
            }
        }

        if (job == nullptr)
            job = new WaitJob (*state, description);
    }

    barValue = job != nullptr ? job->getShownProgress() : 0.0;
    progressBar = std::make_unique<juce::ProgressBar> (barValue);

    const auto emptyText = description[mpid::EmptyText].toString();

    if (emptyText.isNotEmpty())
    {
        barText = emptyText;
        progressBar->setTextToDisplay (emptyText);
    }

    retryButton.onClick = [this] { retry(); };
    stopButton.onClick = [this] { stop(); };

    setTextElementType ((int) simple_css::ElementType::Label);
    text = description[mpid::Text].toString();
    label = addTextElement ({ ".label" }, text);

    if (text.isEmpty())
        getChildVisibility (label) = ChildVisibility { false, true, false };

    addFlexItem (*progressBar);
    addFlexItem (retryButton);
    addFlexItem (stopButton);

    if (job != nullptr && job->hasFailed)
    {
        showLook (Look::failed);
    }
    else
    {
        const bool running = job != nullptr && state != nullptr && state->getCurrentJob().get() == job.get();
        showLook (running ? Look::running : Look::idle);
    }

    setInlineStyle (*this, "display: flex; width: 100%; height: auto; gap: 10px;");
    setInlineStyle (*progressBar, "flex-grow: 1; height: 32px;");
    setCSSClass (retryButton, { ".retry-button" });
    setCSSClass (stopButton, { ".stop-button" });

    setSize (width, 0);
    startTimerHz (30);
}

BackgroundTask::~BackgroundTask()
{
    masterReference.clear();
    stopTimer();

    // The flex bookkeeping of the base refers to the children that go here.
    for (auto* c : { (juce::Component*) progressBar.get(), (juce::Component*) &retryButton, (juce::Component*) &stopButton })
    {
        removeChildVisibility (c);
        removeChildComponent (c);
    }
}

void BackgroundTask::setTask (WaitJob::TaskFunction f)
{
    if (job != nullptr && ! job->task)
        job->task = std::move (f);
}

bool BackgroundTask::isFinished() const
{
    if (finished)
        return true;

    auto* s = getState();
    return s != nullptr && job != nullptr && s->isFinished (job.get());
}

juce::Array<BackgroundTask*> BackgroundTask::findElementsOf (juce::Component& root, const Job* j)
{
    juce::Array<BackgroundTask*> found;

    std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
    {
        if (auto* t = dynamic_cast<BackgroundTask*> (&c); t != nullptr && t->job.get() == j)
            found.add (t);

        for (auto* child : c.getChildren())
            walk (*child);
    };

    walk (root);
    return found;
}

void BackgroundTask::setChildShown (juce::Component& c, bool shown)
{
    getChildVisibility (&c) = shown ? ChildVisibility { true, false, false } : ChildVisibility { false, true, false };
}

void BackgroundTask::showLook (Look look)
{
    setChildShown (retryButton, look == Look::failed);
    setChildShown (stopButton, look == Look::running);
    rebuildLayout();
    repaint();
}

void BackgroundTask::updateBar()
{
    if (job == nullptr)
        return;

    const auto p = job->getShownProgress();

    if (p != barValue)
        barValue = p;

    if (! active)
        return;

    const auto message = job->getMessage();

    if (message.isNotEmpty() && message != barText)
    {
        barText = message;
        progressBar->setTextToDisplay (message);
        progressBar->repaint();
    }
}

void BackgroundTask::timerCallback()
{
    updateBar();
}

void BackgroundTask::paint (juce::Graphics& g)
{
    FlexboxComponent::paint (g);
    updateBar();
}

void BackgroundTask::resized()
{
    applyChildBackgroundColours (retryButton, retryButton);
    applyChildBackgroundColours (stopButton, stopButton);
    FlexboxComponent::resized();
}

void BackgroundTask::refreshFromState()
{
    actionCallback = [this] (Dialog::PageBase*, juce::var) { return startJob(); };
    applyChildBackgroundColours (stopButton, stopButton);

    // The steps of the action's refresh, but a page built again after a
    // failure shows it (the retry button runs the job again).
    updateTriggerType();
    SafeTask self (this);
    refreshCommon();

    if (self == nullptr)
        return;

    if (job != nullptr && job->hasFailed)
    {
        rootDialog.showErrorOnPage (this);
        showLook (Look::failed);
        return;
    }

    if (triggerType == TriggerType::OnPageLoad)
    {
        perform();
    }
    else if (triggerType == TriggerType::OnPageLoadAsync)
    {
        juce::MessageManager::callAsync ([self]
        {
            if (auto* t = self.getComponent())
                t->perform();
        });
    }
}

bool BackgroundTask::mustWaitForJob() const
{
    return triggerType == TriggerType::OnSubmit && active && ! isFinished();
}

void BackgroundTask::setActive (bool shouldBeActive)
{
    active = shouldBeActive;

    if (! active)
    {
        barText = inactiveText;
        progressBar->setTextToDisplay (inactiveText);
    }

    if (label != nullptr)
        label->setEnabled (active);

    progressBar->setEnabled (active);
}

void BackgroundTask::adoptSharedJob()
{
    auto* s = getState();

    if (s == nullptr || job == nullptr || infoObject[mpid::ID].toString().isEmpty())
        return;

    // Another element of the same ID queued its job first (elements of one
    // page are all made before any of them performs).
    if (auto existing = s->getJob (infoObject))
    {
        if (auto* w = dynamic_cast<WaitJob*> (existing.get()); w != nullptr && w != job.get())
        {
            job = w;
            finished = s->isFinished (w);
            showLook (w->hasFailed ? Look::failed : s->getCurrentJob().get() == w ? Look::running : Look::idle);
        }
    }
}

juce::Result BackgroundTask::startJob()
{
    adoptSharedJob();
    auto* s = getState();

    if (s == nullptr || job == nullptr || isFinished())
        return juce::Result::ok();

    if (s->getCurrentJob().get() == job.get())
        return juce::Result::ok();

    s->addJob (job.get());
    return juce::Result::ok();
}

void BackgroundTask::retry()
{
    auto* s = getState();

    if (s == nullptr || job == nullptr)
        return;

    finished = false;
    job->hasFailed = false;
    s->addJob (job.get(), true);
    rootDialog.showErrorOnPage (nullptr);
    showLook (Look::running);
}

void BackgroundTask::stop()
{
    auto* s = getState();

    if (s == nullptr || job == nullptr)
        return;

    SafeTask self (this);
    s->navigateWhenJobsDone = false;

    // Ends when the task has left its run by itself.
    s->stopJobs();

    // A job that finished just before the click was not cancelled.
    if (self == nullptr || s->isFinished (job.get()))
        return;

    job->abort (cancelledText);

    // The pass ended from outside: the buttons come back after the failure
    // marked its element.
    SafeAsyncCall::call<State> (s, [] (State& st) { st.onAllJobsFinished(); });
}

} // namespace vantor::multipage::factory
