// The background task's debug popup: its layout (button strip, outline and
// the progress bar at 0, 0.5 and 1, at lower heights), the name and worker
// lines, "Cancel" with and without a running worker (also one that finds
// the script lock busy), and a task the script released.

#include "frontend/threads/LockHelpers.h"
#include "scripting/objects/ScriptBackgroundTaskViewer.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ObjectViewerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptBackgroundTask;
using TaskViewer = ScriptBackgroundTask::TaskViewer;

const char* const taskScript = "var t = Engine.createBackgroundTask(\"Worker\");\n"
                               "var reports = [];\n"
                               "t.setFinishCallback(function(done, cancelled) { reports.push((done ? \"T\" : \"F\") + (cancelled ? \"T\" : \"F\")); });\n"
                               "var looping = function(task) { while (!task.shouldAbort()) {} };\n";

struct TaskViewerFixture : public RunningContentFixture
{
    TaskViewerFixture() : RunningContentFixture (taskScript)
    {
        task = dynamic_cast<ScriptBackgroundTask*> (module.global ("t").getObject());

        if (task != nullptr)
        {
            EXPECT_TRUE (stampLookupName (module, task.get()));
            viewer = std::make_unique<TaskViewer> (*task);
        }
    }

    ~TaskViewerFixture()
    {
        viewer = nullptr;

        if (task != nullptr)
            task->stopWorker (true);
    }

    ScriptBackgroundTask::Ptr task;
    std::unique_ptr<TaskViewer> viewer;
};

TEST (BackgroundTaskViewer, ButtonOutlineAndBarFollowTheSizeAndTheProgress)
{
    TaskViewerFixture f;
    ASSERT_NE (f.viewer, nullptr);
    auto& v = *f.viewer;

    EXPECT_EQ (v.getName(), "Task Viewer");
    EXPECT_NE (dynamic_cast<TaskViewer*> (popupOf (*f.task).get()), nullptr) << "the task's debug popup";
    EXPECT_EQ (v.getBounds(), juce::Rectangle<int> (0, 0, 500, 200));
    EXPECT_EQ (v.cancelButton.getBounds(), juce::Rectangle<int> (0, 176, 500, 24));
    EXPECT_EQ (v.cancelButton.getButtonText(), "Cancel");
    EXPECT_EQ (v.getOutlineArea(), juce::Rectangle<float> (4, 4, 492, 16));

    // The bar is never narrower than it is high: a circle at 0.
    struct Case
    {
        int height;
        double progress;
        juce::Rectangle<float> bar;
    };

    const Case cases[] = {
        { 200, 0.0, { 8, 8, 8, 8 } },
        { 200, 0.5, { 8, 8, 242, 8 } },
        { 200, 1.0, { 8, 8, 484, 8 } },
        { 200, 7.0, { 8, 8, 484, 8 } },
        { 200, std::nan (""), { 8, 8, 8, 8 } },
        { 20, 0.5, { 8, 8, 242, 4 } },
        { 16, 0.5, { 8, 8, 242, 0 } },
        { 10, 1.0, { 8, 8, 484, 0 } },
    };

    for (const auto& c : cases)
    {
        v.setSize (500, c.height);
        EXPECT_EQ (v.getBarArea (c.progress), c.bar) << c.height << " " << c.progress;
        EXPECT_EQ (v.cancelButton.getHeight(), juce::jmin (24, c.height));
    }

    v.setSize (500, 20);
    EXPECT_EQ (v.getTopStripHeight(), 20);
    EXPECT_EQ (v.getOutlineArea(), juce::Rectangle<float> (4, 4, 492, 12));

    v.setSize (500, 200);
    EXPECT_EQ (v.getTextArea(), juce::Rectangle<float> (10, 44, 480, 122));
}

TEST (BackgroundTaskViewer, ShowsTheNameAndWhetherTheWorkerRunsAndCancelsIt)
{
    TaskViewerFixture f;
    ASSERT_NE (f.viewer, nullptr);
    auto& v = *f.viewer;

    EXPECT_EQ (TaskViewer::createText ("Worker", true), "**Name: ** Worker  \n**Active: ** Yes  \n");

    double progress = -1.0;
    juce::String text;
    // A read finds the script lock busy while another thread holds it (the
    // script thread, on a loaded machine): it is tried again.
    ASSERT_TRUE (pumpUntil ([&] { return v.readTask (progress, text); }, 20000)) << "waited 20 s for a first read";
    EXPECT_EQ (text, TaskViewer::createText ("Worker", false));
    EXPECT_EQ (progress, 0.0);

    // Without a worker "Cancel" changes nothing.
    v.cancel();
    EXPECT_FALSE (f.task->threadShouldExit());

    // A running function stops once "Cancel" reaches it, and only then.
    ASSERT_TRUE (f.module.run ("t.setProgress(0.3); t.callOnBackgroundThread(looping);").wasOk());
    ASSERT_TRUE (pumpUntil ([&] { return f.task->isThreadRunning(); }, 10000)) << "waited for the worker to start";

    // The worker holds the script lock in slices: a read may find it busy
    // and keep the last values until the worker hands it over.
    EXPECT_TRUE (pumpUntil ([&] { return v.readTask (progress, text) && text == TaskViewer::createText ("Worker", true); }, 20000))
        << "waited 20 s for a read while the worker runs";
    EXPECT_DOUBLE_EQ (progress, 0.3);

    v.cancelButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! f.task->isThreadRunning(); }, 20000)) << "waited for the cancelled run to end";
    EXPECT_TRUE (pumpUntil ([&] { return v.readTask (progress, text) && text == TaskViewer::createText ("Worker", false); }, 20000))
        << "waited 20 s for a read after the run";

    // Drawn: the background, the bar colour in the top strip, text below.
    const auto image = renderComponent (v);
    EXPECT_EQ (image.getPixelAt (250, 100).getAlpha() > 0, true);
    EXPECT_EQ (image.getPixelAt (10, 12).getARGB(), 0xffddddddu) << "inside the bar";
}

// A click while another thread holds the script lock (the worker lets it go
// only at its check points) is not lost: the next tick delivers it.
TEST (BackgroundTaskViewer, ACancelThatFindsTheScriptLockBusyComesAtTheNextTick)
{
    TaskViewerFixture f;
    ASSERT_NE (f.viewer, nullptr);
    auto& v = *f.viewer;

    ASSERT_TRUE (f.module.run ("t.callOnBackgroundThread(looping);").wasOk());
    ASSERT_TRUE (pumpUntil ([&] { return f.task->isThreadRunning(); }, 10000)) << "waited for the worker to start";

    std::atomic<bool> locked { false }, clicked { false }, released { false };

    std::thread holder ([&]
    {
        {
            const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
            locked.store (true);

            const auto deadline = juce::Time::getMillisecondCounter() + 20000;

            while (! clicked.load() && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep (1);
        }

        released.store (true);
    });

    const auto wasLocked = pumpUntil ([&] { return locked.load(); }, 20000);

    v.cancelButton.triggerClick();
    pumpFor (50); // the click is delivered through the message loop
    const auto pendingWhileHeld = v.isCancelPending();
    const auto signalledWhileHeld = f.task->threadShouldExit();

    clicked.store (true);
    const auto wasReleased = pumpUntil ([&] { return released.load(); }, 20000);
    holder.join();

    ASSERT_TRUE (wasLocked) << "waited 20 s for the other thread to take the script lock";
    ASSERT_TRUE (wasReleased) << "waited 20 s for the other thread to let it go";
    EXPECT_TRUE (pendingWhileHeld);
    EXPECT_FALSE (signalledWhileHeld);

    EXPECT_TRUE (pumpUntil ([&] { v.timerCallback(); return ! f.task->isThreadRunning(); }, 20000))
        << "waited 20 s for the cancel to reach the worker at a tick";
    EXPECT_FALSE (v.isCancelPending());
}

TEST (BackgroundTaskViewer, ATaskTheScriptReleasedLeavesOnlyTheBackground)
{
    TaskViewerFixture f;
    ASSERT_NE (f.viewer, nullptr);
    f.task = nullptr;

    f.module.doc ("onInit").setTextNow ("var other = 1;");
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());

    double progress = 0.0;
    juce::String text;
    EXPECT_FALSE (f.viewer->readTask (progress, text));

    f.viewer->cancel();
    f.viewer->cancelButton.setVisible (false);
    const auto image = renderComponent (*f.viewer);
    EXPECT_TRUE (isFilledWith (image, image.getBounds(), juce::Colour (0x33000000)));

    // A new task of the same name is followed.
    f.module.doc ("onInit").setTextNow ("var t = Engine.createBackgroundTask(\"Worker\");");
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());
    EXPECT_TRUE (f.viewer->readTask (progress, text));
}

} // namespace
} // namespace vantor::test
