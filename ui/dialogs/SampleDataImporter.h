#pragma once

// SampleDataImporter ("Install Sample Archive"): picks a downloaded
// multi-part sample archive (its first part, "*.vpk1") and a target folder,
// extracts the archive there on the dialog's worker (vlac::VlacArchiver),
// then records the folder as the plug-in's sample folder (the link file) and
// lets the engine run again with its samples: the maps that were built
// while their monoliths were missing are built again from the installed
// files, so the instrument plays without a relaunch.
//
// Construction asks for the archive and the folder through the dialog seam
// (a cancelled chooser leaves the archive empty, the folder at its default:
// getDefaultTargetFolder). The rows: the archive and folder fields, the
// "overwrite" mode (handed to the extractor as it is) and "deleteArchive"
// (after a successful installation only the first part is deleted), the
// total progress bar, then the status line, progress bar, "OK" and
// "Cancel". "OK" starts nothing until the archive field names an existing
// file and the folder field an existing folder.
//
// Only an extraction that answered true, was not cancelled and reported no
// critical error writes the link file; the end message says what happened. "Cancel" during
// the extraction stops it (the folder is left as it was) and closes the
// dialog without an end message.
//
// The progress values are written by the worker as atomics; a timer on the
// message thread copies them to the values the bars show.
//
// Nothing in the plug-in opens the dialog; a front end that offers it shows
// it quasi-modally over its editor, which then owns it.
//
// Threads: the message thread, except run() and the listener calls (the
// worker).

#include "sampler/vlac/VlacArchiver.h"
#include "ui/dialogs/DialogWindowWithBackgroundThread.h"

#include <atomic>
#include <memory>

namespace vantor
{

class ModalBaseWindow;

class SampleDataImporter : public DialogWindowWithBackgroundThread,
                           public vlac::VlacArchiver::Listener,
                           private juce::Timer
{
public:
    explicit SampleDataImporter (ModalBaseWindow* mainWindow);
    ~SampleDataImporter() override;

    // "Please select the Corvane Resources 1.0.0.vpk1 file that you've
    // downloaded".
    static juce::String getArchivePrompt();

    // The fields' files; a text that is no absolute path gives none (JUCE
    // would resolve it against the host's working folder).
    juce::File getArchiveFile() const;
    juce::File getTargetFolder() const;

    // The program-files folder's "VelmoraSounds/Corvane/Samples", created
    // when missing (a failure is ignored).
    static juce::File getDefaultTargetFolder();

    juce::FilenameComponent& getArchiveField() noexcept { return *archiveField; }
    juce::FilenameComponent& getFolderField() noexcept { return *folderField; }

    void run() override;
    void threadFinished() override;
    bool checkConditionsBeforeStartingThread() override;

    void reportStatus (const juce::String& text) override;
    void reportDetail (const juce::String&) override {}
    void reportError (const juce::String& text) override;

protected:
    // The extraction itself (the worker); a test may stand in for the
    // archiver.
    virtual bool extractArchive (const vlac::VlacArchiver::ExtractionOptions& options);

private:
    void timerCallback() override;

    juce::Result result { juce::Result::ok() };
    juce::String criticalError;
    juce::CriticalSection errorLock;
    juce::File chosenArchive;
    juce::File extractedArchive;
    std::unique_ptr<juce::FilenameComponent> archiveField;
    std::unique_ptr<juce::FilenameComponent> folderField;
    std::unique_ptr<juce::ProgressBar> totalProgressBar;
    std::unique_ptr<juce::ProgressBar> partProgressBar;
    std::atomic<double> fileProgress { 0.0 };
    std::atomic<double> partProgress { 0.0 };
    std::atomic<double> totalProgress { 0.0 };
    double shownPartProgress = 0.0;
    double shownTotalProgress = 0.0;
    int overwriteMode = 0;
    bool deleteArchive = false;
    juce::File taskFolder;
    ModalBaseWindow* modalBaseWindow;
};

} // namespace vantor
