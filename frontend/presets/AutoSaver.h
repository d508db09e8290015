#pragma once

// AutoSaver: the main controller's autosave timer. Two engine settings drive
// it: "EnableAutosave" (a Yes/No flag) and "AutosaveInterval" (minutes, used
// when it lies in 1 ... 30, else 5). The plug-in saves nothing by itself:
// its tick does nothing; the timer only runs while autosaving is enabled.
//
// The settings come from the global settings manager's settings object
// (VantorSettings.h), which the controller reaches as the front-end
// processor; a controller without one counts as not autosaving, every 5
// minutes.
//
// Threads: the message thread.

#include <juce_events/juce_events.h>

namespace vantor
{

class MainController;

class AutoSaver : public juce::Timer
{
public:
    explicit AutoSaver (MainController* mc);
    ~AutoSaver() override;

    bool isAutoSaving() const;
    int getIntervalInMinutes() const;

    // Starts the timer with the interval (in ms) while autosaving is
    // enabled, else stops it.
    void updateAutoSaving();

    void timerCallback() override {}

private:
    juce::var getSetting (const char* key) const;

    // The files an autosave writes (none in the plug-in).
    juce::Array<juce::File> fileList;
    MainController* const mainController;

    JUCE_DECLARE_NON_COPYABLE (AutoSaver)
};

} // namespace vantor
