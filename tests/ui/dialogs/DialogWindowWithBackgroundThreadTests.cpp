// The dialog that runs its task on a worker behind "OK"/"Cancel": its parts
// and colours, one worker however often "OK" is pressed, the finish on the
// message thread, "Cancel" with a status text sent after it, cancel() from
// code, the synchronous run, a refusing condition, a task that ignores the
// stop past its time-out (the dialog hidden, deleted once the run returned,
// the thread never killed), the column layout of an additional row, and the
// dialog drawn against a stored PNG (per channel within 8, at most 0.5 % of
// the pixels outside).

#include "ui/dialogs/DialogWindowWithBackgroundThread.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace vantor
{
namespace
{

// A task that works until it is asked to exit or released; it can be told
// to ignore the exit request until released.
class TestDialog : public DialogWindowWithBackgroundThread
{
public:
    // Belongs to the test rather than the dialog, because the dialog deletes itself when it closes
    // and the counts are read after that. The flags are atomic since the worker and the message
    // thread both use them.
    struct Record
    {
        std::atomic<int> runs { 0 };
        std::atomic<int> finished { 0 };
        std::atomic<bool> release { false };
        std::atomic<bool> ignoreStop { false };
        std::atomic<bool> ranOnMessageThread { false };
        std::atomic<bool> running { false };
        std::atomic<bool> sendAfterExit { false };
        std::atomic<bool> statusAfterExitSent { false };
        // Plain bool: a test sets it before pressing "OK", while no worker exists.
        bool conditions = true;
        // Not atomic. The worker writes it before it sets running, and it is read only after the
        // dialog has closed. It stays empty when run() is not called on a juce::Thread.
        juce::String threadName;

        // Guards shown, which the status callback fills. Tests take it too when they read the
        // list.
        std::mutex shownLock;
        juce::StringArray shown;
    };

    explicit TestDialog (Record& r) : DialogWindowWithBackgroundThread ("Test Task"), record (r)
    {
        addBasicComponents (true);
        setStatusCallback ([this] (const juce::String& text)
        {
            const std::lock_guard<std::mutex> sl (record.shownLock);
            record.shown.add (text);
        });
    }

    // Counts the call and notes its thread, then blocks in a polling loop so that a test decides
    // when the task ends. runs, ranOnMessageThread and threadName are written before running is
    // set, so whoever has seen running can rely on them.
    void run() override
    {
        record.runs.fetch_add (1);
        record.ranOnMessageThread.store (juce::MessageManager::getInstance()->isThisTheMessageThread());

        if (auto* t = juce::Thread::getCurrentThread())
            record.threadName = t->getThreadName();

        // A synchronous run has to return here: the loop below would block the message thread,
        // which is the one that sets release.
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            return;

        // Set before the status text is sent, so that waiting for the start does not depend on the
        // text being delivered.
        record.running.store (true);
        showStatusMessage ("working");

        // release ends the loop in every case, an exit request only while ignoreStop is false.
        // With ignoreStop true, a stop requested and release false, the condition is true && (true
        // || ...), so the task keeps running.
        while (! record.release.load() && (record.ignoreStop.load() || ! threadShouldExit()))
            juce::Thread::sleep (1);

        if (record.sendAfterExit.load())
        {
            showStatusMessage ("after the stop");
            // Stored after showStatusMessage() has returned, so it also proves that sending a text
            // after the stop does not block the worker.
            record.statusAfterExitSent.store (true);
        }

        record.running.store (false);
    }

    void threadFinished() override { record.finished.fetch_add (1); }
    bool checkConditionsBeforeStartingThread() override { return record.conditions; }

    // Calls the handler directly instead of posting a click, so its work is done when this
    // returns. The dialog may have been deleted by then; check the SafePointer before using it
    // again. The name must be that of an existing button, as getButton() gives null for others.
    void click (const juce::String& name) { buttonClicked (getButton (name)); }

private:
    Record& record;
};

// Holds the dialog through a SafePointer, which turns null once the dialog is deleted. The tests
// therefore read "dialog == nullptr" as "closed".
struct DialogWithBackgroundThread : public ::testing::Test
{
    // Declared before the dialog, whose constructor takes a reference to it.
    TestDialog::Record record;
    juce::Component::SafePointer<TestDialog> dialog { new TestDialog (record) };

    void TearDown() override
    {
        // Release comes before the delete, so that a worker still in its loop, even one ignoring
        // the stop, can return. If the dialog has already closed itself, the pointer is null and
        // the delete does nothing.
        record.release.store (true);
        delete dialog.getComponent();
    }

    bool waitUntilRunning() { return test::waitFor ([this] { return record.running.load(); }, 10000); }
};

TEST_F (DialogWithBackgroundThread, TheDialogHasItsStatusLineProgressBarButtonsAndColours)
{
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->findColour (juce::AlertWindow::backgroundColourId), juce::Colour (0xff222222));
    EXPECT_EQ (dialog->findColour (juce::AlertWindow::textColourId), juce::Colours::white);

    auto* state = dialog->getTextEditor ("state");
    ASSERT_NE (state, nullptr);
    EXPECT_TRUE (state->isReadOnly());

    // Counted by type over all children, so a second bar would fail the test as well as a missing
    // one.
    int bars = 0;

    for (auto* c : dialog->getChildren())
        bars += dynamic_cast<juce::ProgressBar*> (c) != nullptr ? 1 : 0;

    EXPECT_EQ (bars, 1);
    ASSERT_NE (dialog->getButton ("OK"), nullptr);
    ASSERT_NE (dialog->getButton ("Cancel"), nullptr);
    EXPECT_EQ (dialog->getButton ("Other"), nullptr);

    // Every child carries the engine's colours.
    EXPECT_EQ (dialog->getButton ("OK")->findColour (componentFillTopColourId), juce::Colour (0x66333333));
    EXPECT_EQ (state->findColour (componentTextColourId), juce::Colours::white);
    EXPECT_EQ (dialog->getProgressCounter(), 0.0);
}

TEST_F (DialogWithBackgroundThread, OkTwiceStartsOneWorkerAndTheFinishClosesTheDialogOnTheMessageThread)
{
    dialog->click ("OK");
    ASSERT_TRUE (waitUntilRunning()) << "the task's start";
    auto* first = dialog->getCurrentThread();
    // Pressed again while the first worker is held in its loop. The unchanged thread pointer and
    // the final run count of 1 together show that no second worker was started.
    dialog->click ("OK");
    EXPECT_EQ (dialog->getCurrentThread(), first);

    EXPECT_TRUE (test::pumpUntil ([this] { return dialog->getTextEditor ("state")->getText() == "working"; }))
        << "the status text from the worker";

    record.release.store (true);
    EXPECT_TRUE (test::pumpUntil ([this] { return dialog == nullptr; })) << "the dialog's close after the task";
    EXPECT_EQ (record.runs.load(), 1);
    EXPECT_EQ (record.finished.load(), 1);
    EXPECT_FALSE (record.ranOnMessageThread.load());
    EXPECT_EQ (record.threadName, "Test Task");
}

TEST_F (DialogWithBackgroundThread, CancelStopsTheWorkerAndATextSentAfterItIsNotShown)
{
    record.sendAfterExit.store (true);
    dialog->click ("OK");
    ASSERT_TRUE (waitUntilRunning()) << "the task's start";
    // Waits until "working" has been shown before cancelling. Otherwise that text could still be
    // on its way, and the exact comparison at the end would depend on timing.
    ASSERT_TRUE (test::pumpUntil ([this] { const std::lock_guard<std::mutex> sl (record.shownLock); return record.shown.contains ("working"); }));

    dialog->click ("Cancel");

    // The worker had ended when "Cancel" returned: the dialog is gone.
    EXPECT_TRUE (record.statusAfterExitSent.load());
    EXPECT_EQ (dialog, nullptr);
    EXPECT_EQ (record.finished.load(), 0);

    const std::lock_guard<std::mutex> sl (record.shownLock);
    EXPECT_EQ (record.shown, juce::StringArray ({ "working" }));
}

TEST_F (DialogWithBackgroundThread, CancelFromCodeKeepsTheDialogOpenWithoutFinishing)
{
    dialog->click ("OK");
    ASSERT_TRUE (waitUntilRunning()) << "the task's start";

    dialog->cancel();
    EXPECT_TRUE (dialog->threadShouldExit());
    // Checks for null first, because the dialog is used inside the condition; a wrongly closed
    // dialog then fails the wait instead of crashing it.
    EXPECT_TRUE (test::pumpUntil ([this] { return dialog != nullptr && dialog->getCurrentThread() == nullptr; }))
        << "the end of the cancelled run";

    // The condition is never true, so this just handles messages for 50 ms, giving a late close or
    // finish the chance to show up.
    test::pumpUntil ([] { return false; }, 50);
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (record.finished.load(), 0);

    // It runs again afterwards, and finishes then.
    record.release.store (true);
    dialog->click ("OK");
    EXPECT_TRUE (test::pumpUntil ([this] { return dialog == nullptr; }));
    EXPECT_EQ (record.runs.load(), 2);
    EXPECT_EQ (record.finished.load(), 1);
}

// A new run started while the cancelled run's end is still pending: that
// end neither waits for the new run (whose status message needs the message
// thread) nor reports it. A watchdog ends the wait after 3 s so that the
// fault fails the test instead of hanging it.
TEST_F (DialogWithBackgroundThread, ARunStartedBeforeTheCancelledRunsEndArrivedIsReportedOnceWithoutAWait)
{
    dialog->click ("OK");
    ASSERT_TRUE (waitUntilRunning()) << "the task's start";
    ASSERT_TRUE (test::pumpUntil ([this] { return dialog->getTextEditor ("state")->getText() == "working"; }));
    // Cleared so that "working" can appear again only through the new run's message, as both runs
    // send the same text.
    dialog->getTextEditor ("state")->setText ({}, juce::dontSendNotification);

    auto* cancelledRun = dialog->getCurrentThread();
    dialog->cancel();
    // Waits for the thread itself with waitFor, not pumpUntil, because the message reporting its
    // end must still be undelivered when the new run starts.
    ASSERT_TRUE (test::waitFor ([cancelledRun] { return ! cancelledRun->isThreadRunning(); })) << "the cancelled run's end";

    dialog->runThread();
    auto* newRun = dialog->getCurrentThread();
    ASSERT_NE (newRun, nullptr);

    std::atomic<bool> seen { false };
    std::atomic<bool> watchdogFired { false };
    // Needs a thread of its own, since the message thread is the one that could be stuck. On
    // time-out it asks the new run to exit; ignoreStop is false, so the run leaves its loop and
    // the wait ends.
    std::thread watchdog ([&]
    {
        if (! test::sleepUntil ([&] { return seen.load(); }, 3000))
        {
            watchdogFired.store (true);
            newRun->signalThreadShouldExit();
        }
    });

    const auto shown = test::pumpUntil ([this] { return dialog == nullptr || dialog->getTextEditor ("state")->getText() == "working"; });
    // Set before the join, or the watchdog would sleep its full 3 s. The join comes before the
    // next ASSERT, which may leave the function: destroying a std::thread that is still joinable
    // terminates the program.
    seen.store (true);
    watchdog.join();

    EXPECT_FALSE (watchdogFired.load()) << "the message thread waited for the new run";
    EXPECT_TRUE (shown);
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getCurrentThread(), newRun);
    EXPECT_EQ (record.finished.load(), 0);

    record.release.store (true);
    EXPECT_TRUE (test::pumpUntil ([this] { return dialog == nullptr; })) << "the dialog's close after the new run";
    EXPECT_EQ (record.runs.load(), 2);
    EXPECT_EQ (record.finished.load(), 1);
}

TEST_F (DialogWithBackgroundThread, ASynchronousRunHappensOnTheMessageThreadAndClosesTheDialog)
{
    dialog->runSynchronous();
    dialog->click ("OK");

    // No messages are pumped after the click, so the run, the finish and the close all happened
    // inside it.
    EXPECT_EQ (dialog, nullptr);
    EXPECT_EQ (record.runs.load(), 1);
    EXPECT_TRUE (record.ranOnMessageThread.load());
    EXPECT_EQ (record.finished.load(), 1);
}

TEST_F (DialogWithBackgroundThread, ARefusingConditionKeepsTheDialogOpenWithoutAWorker)
{
    record.conditions = false;
    dialog->click ("OK");
    test::pumpUntil ([] { return false; }, 30);

    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getCurrentThread(), nullptr);
    EXPECT_EQ (record.runs.load(), 0);
}

TEST_F (DialogWithBackgroundThread, ATaskIgnoringTheStopLeavesTheDialogHiddenUntilItReturns)
{
    record.ignoreStop.store (true);
    // Short, so that "Cancel" gives up on the stubborn task after about 100 ms.
    dialog->setTimeoutMs (100);
    // Shown first, so that the later isVisible() check proves the dialog was hidden and not just
    // never shown.
    dialog->setVisible (true);
    dialog->click ("OK");
    ASSERT_TRUE (waitUntilRunning()) << "the task's start";

    dialog->click ("Cancel");

    // Not killed, not deleted: hidden while the run goes on.
    ASSERT_NE (dialog, nullptr);
    EXPECT_FALSE (dialog->isVisible());
    EXPECT_EQ (dialog->getNumLateStops(), 1);
    ASSERT_NE (dialog->getCurrentThread(), nullptr);
    EXPECT_TRUE (dialog->getCurrentThread()->isThreadRunning());
    EXPECT_TRUE (record.running.load());

    record.release.store (true);
    EXPECT_TRUE (test::pumpUntil ([this] { return dialog == nullptr; })) << "the dialog's deletion after the run";
    EXPECT_FALSE (record.running.load());
    // The run ended through release, yet it still counts as cancelled and reports no finish.
    EXPECT_EQ (record.finished.load(), 0);
}

TEST (DialogAdditionalRow, FlexibleColumnsShareWhatTheFixedOnesAndTheGapsLeave)
{
    TestDialog::Record record;
    TestDialog dialog (record);

    struct Case
    {
        // 0 marks a flexible column, any other value a fixed width in pixels.
        std::vector<int> widths;
        std::vector<juce::Rectangle<int>> expected;
    };

    // The row is 320 wide with gaps of 10. Three flexible columns get (320 - 20) / 3 = 100 each.
    // With 120 fixed in the middle, 320 - 20 - 120 = 180 leaves 90 for each of the others,
    // starting at 0 and 230. The fixed pair fills the row exactly: 150 + 10 + 160 = 320.
    const Case cases[] = {
        { { 0, 0, 0 }, { { 0, 0, 100, 30 }, { 110, 0, 100, 30 }, { 220, 0, 100, 30 } } },
        { { 0, 120, 0 }, { { 0, 0, 90, 30 }, { 100, 0, 120, 30 }, { 230, 0, 90, 30 } } },
        { { 150, 160 }, { { 0, 0, 150, 30 }, { 160, 0, 160, 30 } } },
    };

    for (const auto& c : cases)
    {
        DialogWindowWithBackgroundThread::AdditionalRow row (dialog);
        // Sized before the columns are added, so each addColumn() has to lead to a layout without
        // a further resize.
        row.setSize (320, 30);

        for (auto w : c.widths)
            row.addColumn (std::make_unique<juce::ComboBox>(), "Column", w);

        // Asserted, not just expected, because the loop below indexes expected by column number.
        ASSERT_EQ (row.getNumColumns(), (int) c.expected.size());

        for (int i = 0; i < row.getNumColumns(); ++i)
            EXPECT_EQ (row.getColumn (i).getBounds(), c.expected[(size_t) i]) << "column " << i << " of " << c.widths.size();

        // The control lies below the name.
        EXPECT_EQ (row.getColumn (0).getControl().getBounds().getY(), 16);
    }
}

// Records the names that reach resultButtonClicked(), to show where a click on a row's button ends
// up.
class RowDialog : public TestDialog
{
public:
    using TestDialog::TestDialog;
    void resultButtonClicked (const juce::String& name) override { clicked.add (name); }
    juce::StringArray clicked;
};

TEST (DialogAdditionalRow, AButtonInAColumnIsHandledAsTheDialogsOwn)
{
    TestDialog::Record record;
    RowDialog dialog (record);
    DialogWindowWithBackgroundThread::AdditionalRow row (dialog);
    // addColumn() takes over the control and hands back a reference to it. The cast to a reference
    // throws if the control is not a TextButton.
    auto& button = dynamic_cast<juce::TextButton&> (row.addColumn (std::make_unique<juce::TextButton> ("Browse"), "", 80));

    row.buttonClicked (&button);
    EXPECT_EQ (dialog.clicked, juce::StringArray ({ "Browse" }));
    // The button reached the dialog by its name without being taken for "OK".
    EXPECT_EQ (record.runs.load(), 0);
}

TEST (DialogWindowWithBackgroundThreadImage, TheDialogMatchesItsReference)
{
    TestDialog::Record record;
    TestDialog dialog (record);
    dialog.showStatusMessage ("Loading samples");

    // A scale of 1.0 gives one image pixel per component pixel, so the size matches the stored
    // picture whatever the display's scaling.
    const auto image = dialog.createComponentSnapshot (dialog.getLocalBounds(), true, 1.0f);
    // Returns a description of the mismatch, empty when the image is within tolerance, which then
    // serves as the failure message.
    const auto problem = test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/dialogs/images"),
                                                      test::testHome().getChildFile ("dialog-renders"), "dialog-with-background-thread");
    EXPECT_TRUE (problem.isEmpty()) << problem;
}

} // namespace
} // namespace vantor
