// The task element on a dialog under the pumped message loop: its four
// looks across page rebuilds, the jobs it queues, "OnSubmit" holding the
// navigation, retry, deactivation, shared jobs, a job whose page was left,
// and the three ways a task fails. On the real "Tasks" thread.

#include "dialogs/multipage/tasks/GeneralTasks.h"
#include "tests/dialogs/multipage/tasks/TaskTestSupport.h"

namespace vantor::multipage::test
{
namespace
{

using vantor::test::pumpFor;
using vantor::test::pumpUntil;

// Both helpers ask about the element passed in, so after a rebuild they need the one freshly
// returned by t.task(), not a pointer taken earlier.
bool stopShown (BackgroundTask& t) { return isShown (t, t.getStopButton()); }
bool retryShown (BackgroundTask& t) { return isShown (t, t.getRetryButton()); }

// Goes to the page again (back and forth through a second page).
void rebuild (TaskDialog& t)
{
    t.dialog->refreshCurrentPage();
    t.dialog->resized();
}

// The hold flag freezes the job mid-run, so the first rebuild meets a running job and the second,
// after settle(), a finished one. The run counter then shows that neither rebuild started the task
// again.
TEST (MultipageTaskThreads, RebuiltPagesShowTheJobInsteadOfStartingAnother)
{
    TaskDialog t;
    t.probe (t.addPage(), R"({"ID": "probe"})");
    // Set before show(), because the task starts with its page; set later, the job could be over
    // before the stop button is ever seen.
    ProbeTask::hold = true;
    t.show();

    ASSERT_TRUE (pumpUntil ([&] { return ProbeTask::runs.load() == 1; }, 20000)) << "waited for the probe to start";
    // The run counter goes up on the "Tasks" thread, while the button changes on the message
    // thread. A count of 1 therefore does not yet mean the button is shown, and it needs a wait of
    // its own.
    ASSERT_TRUE (pumpUntil ([&] { return stopShown (*t.task()); }, 20000)) << "waited for the stop button";

    rebuild (t);
    EXPECT_TRUE (stopShown (*t.task())) << "the rebuilt element shows the running job at once";
    EXPECT_FALSE (retryShown (*t.task()));
    // The running job still counts as queued, so 1 is that job alone and a second one would make
    // it 2.
    EXPECT_EQ (t.state->getNumQueuedJobs(), 1) << "no second job";

    ProbeTask::hold = false;
    ASSERT_TRUE (t.settle());
    EXPECT_TRUE (t.task()->isFinished());

    rebuild (t);
    auto* done = t.task();
    EXPECT_FALSE (stopShown (*done));
    EXPECT_FALSE (retryShown (*done));
    EXPECT_TRUE (done->isFinished());

    done->perform();
    // Gives a job queued by mistake the chance to run before the counter is read; without it the
    // check could pass too early.
    ASSERT_TRUE (t.settle());
    EXPECT_EQ (ProbeTask::runs.load(), 1) << "a finished task is not run again";
}

TEST (MultipageTaskThreads, RebuiltAfterAFailureShowsRetryAndTheErrorMark)
{
    TaskDialog t;
    t.probe (t.addPage(), R"({"ID": "probe", "Outcome": "fail"})");
    t.show();
    ASSERT_TRUE (t.settle());
    // The failure is read from the job here, while the checks below look at an element fetched
    // after the rebuild. Its look has to come from state that outlasted the page.
    ASSERT_TRUE (t.task()->getJob().hasFailed);

    rebuild (t);
    auto* failed = t.task();
    EXPECT_TRUE (retryShown (*failed));
    EXPECT_FALSE (stopShown (*failed));
    EXPECT_TRUE (hasClass (*failed, "error"));
    EXPECT_EQ (t.dialog->getCurrentErrorElement(), failed);
}

TEST (MultipageTaskThreads, LabelAndEmptyText)
{
    TaskDialog t;
    auto& page = t.addPage();
    t.probe (page, R"({"ID": "a", "EmptyText": "Waiting for the server", "Message": "", "Hold": true})");
    t.probe (page, R"({"ID": "b", "Text": "Library", "Message": "Step one"})");
    // One flag holds every probe, so "b" cannot show its message while "a" is still running ahead
    // of it.
    ProbeTask::hold = true;
    t.show();

    auto* plain = t.task (0);
    auto* labelled = t.task (1);
    EXPECT_FALSE (isShown (*plain, *plain->getLabel())) << "an empty Text shows no label";
    EXPECT_TRUE (isShown (*labelled, *labelled->getLabel()));
    EXPECT_EQ (labelled->getLabel()->getText(), "Library");
    EXPECT_EQ (plain->getBarText(), "Waiting for the server");

    ASSERT_TRUE (pumpUntil ([&] { return ProbeTask::runs.load() == 1; }, 20000));
    // Leaves time for the bar to be refreshed during the run; checked at once, the old text would
    // prove nothing.
    pumpFor (100);
    EXPECT_EQ (plain->getBarText(), "Waiting for the server") << "until the job sets a message";

    ProbeTask::hold = false;
    ASSERT_TRUE (pumpUntil ([&] { return labelled->getBarText() == "Step one"; }, 20000)) << "waited for the message in the bar";
    ASSERT_TRUE (t.settle());
}

TEST (MultipageTaskThreads, OnSubmitHoldsNextUntilItsJobRan)
{
    // Both passes expect a run count of 0 after loading, so the second relies on the probe's
    // counters starting afresh with each dialog.
    for (const bool fails : { false, true })
    {
        SCOPED_TRACE (fails ? "failing" : "succeeding");
        TaskDialog t;
        t.probe (t.addPage(), fails ? R"({"ID": "s", "EventTrigger": "OnSubmit", "Outcome": "fail"})"
                                    : R"({"ID": "s", "EventTrigger": "OnSubmit"})");
        t.addPage();
        t.show();
        ASSERT_TRUE (t.settle());
        EXPECT_EQ (ProbeTask::runs.load(), 0) << "not run when the page loads";

        // Held only now, after the page has loaded, so that navigate() returns while its job is
        // unfinished and the waiting state can be checked.
        ProbeTask::hold = true;
        EXPECT_FALSE (t.dialog->navigate (true)) << "Next waits for the job";
        EXPECT_EQ (t.state->currentPageIndex.load(), 0);
        EXPECT_FALSE (t.dialog->isNextEnabled());
        ProbeTask::hold = false;

        if (! fails)
        {
            // Nobody calls navigate() again: the false returned above means "not yet", and the end
            // of the job turns the page.
            ASSERT_TRUE (pumpUntil ([&] { return t.state->currentPageIndex.load() == 1; }, 20000)) << "waited to move on by itself";
        }
        else
        {
            ASSERT_TRUE (t.settle());
            EXPECT_EQ (t.state->currentPageIndex.load(), 0) << "stays after the failure";
            EXPECT_TRUE (retryShown (*t.task()));
            EXPECT_TRUE (hasClass (*t.task(), "error"));
            EXPECT_EQ (t.helpText(), "probe failed");
        }
    }
}

TEST (MultipageTaskThreads, RetryPutsTheJobFirst)
{
    TaskDialog t;
    auto& page = t.addPage();
    t.probe (page, R"({"ID": "a", "Name": "a", "Outcome": "fail"})");
    t.show();
    ASSERT_TRUE (t.settle());
    auto* failed = t.task();
    ASSERT_TRUE (retryShown (*failed));

    // A held job runs; two are queued behind it; the retry goes in front of them.
    ProbeTask::hold = true;
    auto blocker = new BackgroundTask::WaitJob (*t.state, json (R"({"ID": "blocker", "Name": "blocker"})"));
    // The work is set before addJob(), since the thread may take the job as soon as it is queued.
    blocker->task = ProbeTask::work;
    auto later = new BackgroundTask::WaitJob (*t.state, json (R"({"ID": "later", "Name": "later"})"));
    later->task = ProbeTask::work;
    t.state->addJob (blocker);
    // The blocker must have begun before "later" is queued. From then on the retry can only change
    // the order of the waiting jobs.
    ASSERT_TRUE (pumpUntil ([&] { return ProbeTask::runOrder.joined() == "a,blocker"; }, 20000));
    t.state->addJob (later);

    // Clears the outcome in the job's own description, so the second run of "a" succeeds. The
    // object is shared by reference, so the job sees the change.
    const_cast<juce::var&> (failed->getJob().getInfo()).getDynamicObject()->setProperty ("Outcome", "");
    // triggerClick() only posts a message, so nothing has happened until the loop is pumped.
    failed->getRetryButton().triggerClick();
    pumpFor (50);
    EXPECT_TRUE (stopShown (*failed));
    EXPECT_FALSE (retryShown (*failed));
    // The error mark goes when the retry is queued, not when it succeeds: "a" is still waiting
    // behind the held blocker here.
    EXPECT_EQ (t.dialog->getCurrentErrorElement(), nullptr);

    ProbeTask::hold = false;
    ASSERT_TRUE (t.settle());
    // "a" fails first and the blocker runs next. The retried "a" then overtakes "later", although
    // "later" was queued before the click.
    EXPECT_EQ (ProbeTask::runOrder.joined(), "a,blocker,a,later");
}

TEST (MultipageTaskThreads, AFalseValueSkipsTheTaskUnlessItIsCalled)
{
    for (const char* trigger : { "OnPageLoad", "OnCall" })
    {
        SCOPED_TRACE (trigger);
        // The state value has the same name as the probe's ID, and that link is what switches the
        // task off.
        TaskDialog t (R"({"GlobalState": {"install": false}})");
        auto& info = t.probe (t.addPage(), R"({"ID": "install"})");
        info[mpid::EventTrigger] = trigger;
        t.show();
        ASSERT_TRUE (t.settle());
        // Nothing runs for either trigger, but for different reasons: the value is false for
        // "OnPageLoad", and nobody has called the "OnCall" task.
        EXPECT_EQ (ProbeTask::runs.load(), 0);

        // Queued while its value is false (a script queued it, or turned the
        // step off after it was queued).
        auto* task = t.task();
        // Queues the job directly, past the element, so the decision to skip has to be made when
        // the job's turn comes.
        t.state->addJob (&task->getJob());
        ASSERT_TRUE (t.settle());

        if (juce::String (trigger) == "OnCall")
        {
            EXPECT_EQ (ProbeTask::runs.load(), 1) << "a called task runs whatever its value";
        }
        else
        {
            EXPECT_EQ (ProbeTask::runs.load(), 0);
            EXPECT_EQ (linesStartingWith (t.log, "skip deactivated background task: ").joinIntoString ("|"),
                       "skip deactivated background task: probe task (install == false)");
        }

        EXPECT_TRUE (task->isFinished()) << "counts as done";
    }
}

TEST (MultipageTaskThreads, EqualIdsShareAJobAndTasksWithoutIdEachRun)
{
    TaskDialog t;
    auto& page = t.addPage();
    t.probe (page, R"({"ID": "same", "Progress": 0.25})");
    t.probe (page, R"({"ID": "same"})");
    t.probe (page, R"({})");
    t.probe (page, R"({})");
    ProbeTask::hold = true;
    t.show();

    // Compared by address: equal IDs must give one job object, not two that look alike.
    EXPECT_EQ (&t.task (0)->getJob(), &t.task (1)->getJob());
    EXPECT_NE (&t.task (2)->getJob(), &t.task (3)->getJob());

    // Only the first description has a progress of 0.25, yet it is read through the second
    // element, which shows that both look at the same job. The value is exact in binary, so == is
    // reliable.
    ASSERT_TRUE (pumpUntil ([&] { return t.task (1)->getJob().getShownProgress() == 0.25; }, 20000));
    ASSERT_TRUE (pumpUntil ([&] { return stopShown (*t.task (0)) && stopShown (*t.task (1)); }, 20000)) << "both show the running job";

    ProbeTask::hold = false;
    ASSERT_TRUE (t.settle());
    EXPECT_EQ (ProbeTask::runs.load(), 3) << "the shared job once, each ID-less one";
    EXPECT_TRUE (t.task (0)->isFinished() && t.task (1)->isFinished());
}

TEST (MultipageTaskThreads, AJobWhosePageWasLeftRunsWithoutItsElement)
{
    TaskDialog t;
    auto& first = t.addPage();
    t.probe (first, R"({"ID": "blocker"})");
    t.probe (first, R"({"ID": "left"})");
    t.addTask (first, json (R"({"Type": "CoallascatedTask", "ID": "composite", "Children": []})"));
    t.addPage();
    ProbeTask::hold = true;
    t.show();
    ASSERT_TRUE (pumpUntil ([&] { return ProbeTask::runs.load() == 1; }, 20000));

    // The page goes while the first job holds the others in the queue.
    auto* composite = t.task (2);
    // The counted pointer keeps the job alive for the checks below, after navigate() has removed
    // the page with its element.
    auto compositeJob = BackgroundTask::WaitJob::Ptr (&composite->getJob());
    // Tasks started by loading the page do not hold Next, unlike "OnSubmit" ones, so the page can
    // go while they are queued.
    ASSERT_TRUE (t.dialog->navigate (true));
    EXPECT_EQ (t.state->currentPageIndex.load(), 1);

    ProbeTask::hold = false;
    ASSERT_TRUE (t.settle());
    EXPECT_EQ (ProbeTask::runs.load(), 2) << "the plain task ran without its element";
    EXPECT_EQ (linesStartingWith (t.log, "Background task: ").size(), 1) << "only the first one's element was there";
    // Unlike the plain probe, the composite needs its element to run, so it fails once the page is
    // gone.
    EXPECT_TRUE (compositeJob->hasFailed);
    EXPECT_EQ (t.lastError(), "Task element not found");

    // Shown again, its retry finds it.
    ASSERT_TRUE (t.dialog->navigate (false));
    // Fetched again, because the element found before belonged to the page that was left.
    composite = t.task (2);
    ASSERT_TRUE (retryShown (*composite));
    composite->getRetryButton().triggerClick();
    ASSERT_TRUE (t.settle());
    EXPECT_TRUE (composite->isFinished());
}

TEST (MultipageTaskThreads, ThrownReturnedAndAbortedFailuresEndAlike)
{
    const std::pair<const char*, const char*> cases[] = { { "fail", "probe failed" }, { "throw", "probe threw" }, { "abort", "probe aborted" } };

    for (auto [outcome, text] : cases)
    {
        SCOPED_TRACE (outcome);
        TaskDialog t;
        auto& info = t.probe (t.addPage(), R"({"ID": "p"})");
        info["Outcome"] = outcome;
        t.show();
        ASSERT_TRUE (t.settle());

        auto* task = t.task();
        EXPECT_TRUE (task->getJob().hasFailed);
        EXPECT_TRUE (retryShown (*task));
        EXPECT_FALSE (stopShown (*task));
        EXPECT_TRUE (hasClass (*task, "error"));
        EXPECT_EQ (t.helpText(), text);
        // The lines are joined with "|", so a second error line would lengthen the text and fail
        // the comparison.
        EXPECT_EQ (linesStartingWith (t.log, "ERROR: ").joinIntoString ("|"), juce::String ("ERROR: ") + text) << "logged once";
    }
}

TEST (MultipageTaskThreads, AnInactiveStepSaysSo)
{
    // The false value under the task's ID makes the step inactive before the dialog is shown.
    TaskDialog t ("{\"GlobalState\": {\"off\": false}}");
    t.probe (t.addPage(), R"({"ID": "off"})");
    t.show();
    ASSERT_TRUE (t.settle());
    auto* task = t.task();
    EXPECT_FALSE (task->isActive());
    EXPECT_EQ (task->getBarText(), "This step is inactive");
    EXPECT_FALSE (task->getProgressBar().isEnabled());
    EXPECT_EQ (ProbeTask::runs.load(), 0);
}

} // namespace
} // namespace vantor::multipage::test
