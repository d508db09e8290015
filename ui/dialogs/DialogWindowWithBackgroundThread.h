#pragma once

// DialogWindowWithBackgroundThread: a quasi-modal alert window (background
// 0xff222222, white text, the engine's alert look-and-feel) with a read-only
// "Status" line ("state"), a progress bar and "OK"/"Cancel", which runs its
// subclass's task on a worker (LoadingThread, named after the dialog) when
// "OK" is pressed:
//
// - "OK": when checkConditionsBeforeStartingThread agrees, starts the worker
//   unless one exists (so a second "OK" while it runs does nothing); with
//   runSynchronous set, runs the task on the message thread instead, then
//   threadFinished, and closes the dialog.
// - The worker runs run(), then the dialog's asynchronous update calls
//   threadFinished, the finish callback and closes the dialog (unless
//   destroy-when-finished was cleared) on the message thread.
// - "Cancel": stops the worker and closes the dialog. A stop asks the worker
//   to exit and waits up to the stop time-out (6000 ms; setTimeoutMs, -1
//   without limit). A worker is never killed (that would leave whatever lock
//   or allocation it held behind): one that still runs past the time-out
//   keeps running, the dialog is hidden and deleted once the run has
//   returned. The destructor waits for a running worker until it returns.
// - cancel(): asks the worker to exit and keeps the dialog open; the end of
//   that run calls no threadFinished.
// - Buttons of additional rows and any other button: resultButtonClicked.
// - showStatusMessage (any thread): shows the text in the status line under
//   the message manager's lock, which gives up as soon as the worker is
//   asked to exit, so a cancelled worker never waits for the message thread
//   and a text sent after "Cancel" is not shown.
// - setProgress (any thread): the bar shows it (a value set on another
//   thread reaches the bar through one pending message-thread call).
//
// AdditionalRow: a row of columns for extra controls; each column has a
// control, a name painted above it (Lato Bold 14, white) and a fixed width
// (0 or less: flexible). The flexible columns share what the fixed ones and
// the 10-pixel gaps leave. A button in a column is handled as the dialog's
// own buttons are.
//
// A subclass whose task uses members of its own stops the worker in its own
// destructor (the base's destructor runs after the subclass's members
// went).
//
// Threads: the message thread, but showStatusMessage, setProgress and
// threadShouldExit (any thread) and run() (the worker).

#include "ui/dialogs/ModalBaseWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vantor
{

class MainController;

class DialogWindowWithBackgroundThread : public juce::AlertWindow,
                                         public juce::Button::Listener,
                                         public QuasiModalComponent,
                                         public juce::AsyncUpdater
{
public:
    class LoadingThread;
    class AdditionalRow;

    static constexpr juce::uint32 backgroundColour = 0xff222222;
    static constexpr int defaultTimeoutMs = 6000;

    // In the look of the controller's instance (the engine's without one).
    explicit DialogWindowWithBackgroundThread (const juce::String& title, MainController* mc = nullptr);
    ~DialogWindowWithBackgroundThread() override;

    // The task (the worker thread, or the message thread when run
    // synchronously).
    virtual void run() = 0;

    // After the task, on the message thread.
    virtual void threadFinished() = 0;

    // Any button but "OK" and "Cancel".
    virtual void resultButtonClicked (const juce::String& name) { juce::ignoreUnused (name); }

    // False keeps "OK" from starting the task (the subclass says why).
    virtual bool checkConditionsBeforeStartingThread() { return true; }

    // The status line, the progress bar, "OK" (when asked) and "Cancel".
    void addBasicComponents (bool addOkButton = true);

    // Stops a worker as "Cancel" does (but never returns before it ended),
    // then starts a new one; an end of the old run not yet handled is
    // dropped (only the new run's end is reported).
    void runThread();

    // Stops the worker; true when none runs any more, false when it still
    // runs past the time-out (it is kept and deleted once it has ended).
    bool stopThread();

    void cancel();
    bool threadShouldExit() const;
    juce::Thread* getCurrentThread() const noexcept;

    void showStatusMessage (const juce::String& text);

    void setProgress (double newProgress);
    double& getProgressCounter() noexcept { return shownProgress; }

    void setTimeoutMs (int milliseconds) noexcept { timeoutMs = milliseconds; }
    void setDestroyWhenFinished (bool shouldDestroy) noexcept { destroyWhenFinished = shouldDestroy; }
    void setFinishCallback (std::function<void()> f) { finishCallback = std::move (f); }
    void runSynchronous (bool shouldRunSynchronously = true) noexcept { synchronous = shouldRunSynchronously; }

    // The first child button of the name, or null.
    juce::Button* getButton (const juce::String& name) const;

    void buttonClicked (juce::Button* b) override;
    void handleAsyncUpdate() override;

    // How often a stop has waited past its time-out (for tests).
    int getNumLateStops() const noexcept { return numLateStops; }

protected:
    // Called with each status text shown (the default does nothing more).
    void setStatusCallback (std::function<void (const juce::String&)> f) { statusCallback = std::move (f); }

private:
    void close();

    std::function<void (const juce::String&)> statusCallback;
    std::atomic<double> progress { 0.0 };
    double shownProgress = 0.0;
    std::atomic<bool> progressPosted { false };
    bool destroyWhenFinished = true;
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;
    std::function<void()> finishCallback;
    bool inStatusCallback = false;
    std::atomic<bool> cancelled { false };
    bool synchronous = false;
    bool closeWhenThreadEnds = false;
    int timeoutMs = defaultTimeoutMs;
    int numLateStops = 0;
    std::unique_ptr<LoadingThread> thread;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DialogWindowWithBackgroundThread)
    JUCE_DECLARE_NON_COPYABLE (DialogWindowWithBackgroundThread)
};

class DialogWindowWithBackgroundThread::LoadingThread : public juce::Thread
{
public:
    explicit LoadingThread (DialogWindowWithBackgroundThread& d);

    // The dialog's run(), then its asynchronous update.
    void run() override;

private:
    DialogWindowWithBackgroundThread& dialog;
};

class DialogWindowWithBackgroundThread::AdditionalRow : public juce::Component,
                                                        public juce::Button::Listener
{
public:
    class Column : public juce::Component
    {
    public:
        Column (std::unique_ptr<juce::Component> control, const juce::String& name, int width);

        juce::Component& getControl() const noexcept { return *control; }
        int getFixedWidth() const noexcept { return fixedWidth; }

        void paint (juce::Graphics& g) override;
        void resized() override;

    private:
        std::unique_ptr<juce::Component> control;
        int fixedWidth;
    };

    static constexpr int gap = 10;

    explicit AdditionalRow (DialogWindowWithBackgroundThread& parent);
    ~AdditionalRow() override;

    // Adds a column (width 0 or less: flexible) and returns its control.
    juce::Component& addColumn (std::unique_ptr<juce::Component> control, const juce::String& name = {}, int width = 0);

    int getNumColumns() const noexcept { return columns.size(); }
    Column& getColumn (int index) const noexcept { return *columns[index]; }

    void buttonClicked (juce::Button* b) override;
    void resized() override;

private:
    DialogWindowWithBackgroundThread& dialog;
    juce::OwnedArray<Column> columns;
};

} // namespace vantor
