// Snapshots of a page with a waiting task in the "Dark" sheet, while it
// runs (step 3 of 7: half the bar, the stop button) and after it failed
// (the retry button, the error mark and the help popup with the failure),
// compared with tests/ui/data at the in-process tolerance (8 per channel,
// 0.5 % of the pixels).

#include "dialogs/multipage/tasks/GeneralTasks.h"
#include "tests/dialogs/multipage/tasks/TaskTestSupport.h"
#include "tests/support/display/ImageComparison.h"

namespace vantor::multipage::test
{
namespace
{

juce::File references() { return juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/data"); }
juce::File output() { return vantor::test::testHome().getChildFile ("multipage-tasks"); }

juce::String compare (Dialog& d, const juce::String& name)
{
    return vantor::test::checkAgainstReference (d.createComponentSnapshot (d.getLocalBounds(), true, 1.0f), references(), output(), name);
}

TEST (MultipageTaskSnapshotThreads, AWaitingTaskRunningAndFailedInDark)
{
    TaskDialog t (R"({"Properties": {"Header": "Install the library", "Subtitle": "Downloading the samples"},
                      "LayoutData": {"DialogWidth": 640, "DialogHeight": 420, "StyleSheet": "Dark"}})");

    // Seven steps of 1.5 s: step 3 (half the bar) holds long enough for a
    // picture; the failure comes after its pause.
    t.addTask (t.addPage(), json (R"({"Type": "DummyWait", "ID": "wait", "Text": "Samples", "NumTodo": 7, "WaitTime": 1500, "FailIndex": 3})"));
    t.show();

    auto* task = t.task();
    ASSERT_NE (task, nullptr);
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return task->getJob().getShownProgress() == 0.5; }, 30000)) << "waited for step 3";

    // JUCE's bar moves to a new value over a few timer ticks.
    vantor::test::pumpFor (500);
    ASSERT_EQ (task->getJob().getShownProgress(), 0.5) << "still at step 3";
    EXPECT_TRUE (isShown (*task, task->getStopButton()));
    t.dialog->resized();
    EXPECT_EQ (compare (*t.dialog, "multipage-task-dark-running"), juce::String());

    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return task->getJob().hasFailed.load() && ! t.state->isThreadRunning(); }, 30000));

    // The popup fades in over 200 ms.
    vantor::test::pumpFor (600);
    EXPECT_TRUE (isShown (*task, task->getRetryButton()));
    EXPECT_TRUE (hasClass (*task, "error"));
    EXPECT_EQ (t.helpText(), factory::DummyWait::getLostConnectionText());
    EXPECT_EQ (compare (*t.dialog, "multipage-task-dark-failed"), juce::String());
}

} // namespace
} // namespace vantor::multipage::test
