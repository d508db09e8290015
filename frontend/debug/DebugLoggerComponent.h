#pragma once

// DebugLoggerComponent: the bar that the editor shows while a logging run of
// the controller's debug logger is active. It shows itself when a run starts
// and hides when it ends (a run that reached its error limit keeps it
// visible), flashes red for 100 ms when a flush wrote failures or warnings,
// and offers "Open log folder", "Stop & show file" (stops the run and shows
// its file in the system's file browser) and the "Warning Level" box, whose
// items Low, Mid and High set the logger's warning level 0, 1 and 2.
//
// Threads: message thread only. The logger must outlive the bar.

#include "frontend/debug/DebugLogger.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class DebugLoggerComponent : public juce::Component,
                             public DebugLogger::Listener,
                             public juce::Button::Listener,
                             public juce::ComboBox::Listener,
                             public juce::Timer
{
public:
    explicit DebugLoggerComponent (DebugLogger& logger);
    ~DebugLoggerComponent() override;

    // DebugLogger::Listener
    void logStarted() override;
    void logEnded() override;
    void errorDetected() override;

    void buttonClicked (juce::Button* b) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    // Clears the red flash.
    void timerCallback() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    // Red while a flush's failures are being flashed.
    bool isShowingError() const noexcept { return showingError; }

    juce::Button& getShowFolderButton() noexcept { return showFolderButton; }
    juce::Button& getStopButton() noexcept { return stopButton; }
    juce::ComboBox& getWarningLevelSelector() noexcept { return warningLevelSelector; }

private:
    DebugLogger& logger;

    juce::TextButton showFolderButton { "Open log folder" };
    juce::TextButton stopButton { "Stop & show file" };
    juce::ComboBox warningLevelSelector { "Warning Level" };

    bool showingError = false;

    JUCE_DECLARE_NON_COPYABLE (DebugLoggerComponent)
};

} // namespace vantor
