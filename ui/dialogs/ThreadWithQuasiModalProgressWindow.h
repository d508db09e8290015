#pragma once

// The cover that the editor lays over the interface while a background task
// shows its dialog: ThreadWithQuasiModalProgressWindow::Overlay. It is made
// once with the editor and stays hidden while it holds no dialog. setDialog
// brings it to the front (without the keyboard focus) and shows it exactly
// when a dialog is given; the dialog (an alert window) and the progress bar
// then become its only children, the dialog centred, the bar below it. The
// dialog is held weakly: one deleted elsewhere leaves a null reference and
// the overlay keeps its progress bar until the next setDialog. Clicks go to
// the overlay and its children, never through it to the interface. The
// queue of jobs (ProgressWindowJobs.h) keeps two counters here: the jobs
// shown so far and the largest queue length seen, from which it sets the
// progress across the queue.
//
// Threads: the message thread.

#include "ui/dialogs/ProgressWindowJobs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{

class MainController;

class ThreadWithQuasiModalProgressWindow::Overlay : public juce::Component
{
public:
    // In the look of the controller's instance (the engine's without one).
    explicit Overlay (MainController* mc = nullptr);
    ~Overlay() override;

    // See the header comment; null hides the overlay and keeps its children.
    void setDialog (juce::Component* dialog);

    juce::Component* getDialog() const noexcept { return dialog.getComponent(); }
    juce::ProgressBar& getProgressBar() noexcept { return *progressBar; }

    // The value the progress bar shows (0 ... 1).
    void setProgress (double newProgress) noexcept { progress = newProgress; }
    double getProgress() const noexcept { return progress; }

    // The queue's counters (see the header comment).
    int getNumJobsShown() const noexcept { return numJobsShown; }
    int getLargestQueueLength() const noexcept { return largestQueueLength; }
    void setJobCounters (int shown, int largest) noexcept
    {
        numJobsShown = shown;
        largestQueueLength = largest;
    }

    static constexpr juce::uint32 coverColour = 0xaa161616;
    static constexpr int progressBarHeight = 24;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;
    juce::Component::SafePointer<juce::Component> dialog;
    double progress = 0.0;
    int numJobsShown = 0;
    int largestQueueLength = 0;
    std::unique_ptr<juce::ProgressBar> progressBar;

    JUCE_DECLARE_NON_COPYABLE (Overlay)
};

} // namespace vantor
