#include "ui/dialogs/SampleDataImporter.h"

#include "core/files/FrontendHandler.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/threads/SampleManager.h"
#include "platform/dialogs/DialogSeam.h"
#include "platform/folders/SystemFolders.h"
#include "ui/dialogs/ModalBaseWindow.h"

namespace vantor
{

namespace
{
    const juce::String productName ("Corvane");
    const juce::String resourcesVersion ("1.0.0");
    const juce::String archivePattern ("*.vpk1");
    const juce::String folderPrompt ("Please select the location where you want to install the samples");
    const juce::String errorTitle ("Error during sample installation");

    void showInfo (const juce::String& title, const juce::String& text)
    {
        platform::DialogSeam::showMessageBox (platform::DialogHandler::MessageBoxKind::ok, juce::MessageBoxIconType::InfoIcon, title, text);
    }

    // The field's text as a file. JUCE resolves an empty or relative text
    // against the working folder (of the host!): only an absolute path counts.
    juce::File fileOf (const juce::FilenameComponent& field)
    {
        const auto text = field.getCurrentFileText().trim();
        return juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
    }

    void showWarning (const juce::String& title, const juce::String& text)
    {
        platform::DialogSeam::showMessageBox (platform::DialogHandler::MessageBoxKind::ok, juce::MessageBoxIconType::WarningIcon, title, text);
    }
}

SampleDataImporter::SampleDataImporter (ModalBaseWindow* mainWindow)
    : DialogWindowWithBackgroundThread ("Install Sample Archive", ModalBaseWindow::getControllerForWindow (mainWindow)),
      modalBaseWindow (mainWindow)
{
    showInfo ("Choose the Sample Archive", getArchivePrompt());

    {
        const auto files = platform::DialogSeam::chooseFiles ("Choose the Sample Archive", platform::getUserHomeFolder(), archivePattern,
                                                              juce::FileBrowserComponent::openMode
                                                                  | juce::FileBrowserComponent::canSelectFiles);

        if (files.size() == 1)
            chosenArchive = files.getFirst();
    }

    showInfo ("Choose the Sample location folder", folderPrompt);

    auto targetFolder = getDefaultTargetFolder();

    {
        const auto folders = platform::DialogSeam::chooseFiles ("Choose the Sample location folder", targetFolder, "*",
                                                                juce::FileBrowserComponent::openMode
                                                                    | juce::FileBrowserComponent::canSelectDirectories);

        if (folders.size() == 1)
            targetFolder = folders.getFirst();
    }

    archiveField = std::make_unique<juce::FilenameComponent> ("Sample Archive Location", chosenArchive, true, false, false,
                                                              archivePattern, juce::String(), "Choose the Sample Archive");
    archiveField->setSize (300, 24);
    addCustomComponent (archiveField.get());

    folderField = std::make_unique<juce::FilenameComponent> ("Sample Folder", targetFolder, true, true, true, juce::String(),
                                                             juce::String(), "Choose the Sample location folder");
    folderField->setSize (300, 24);
    addCustomComponent (folderField.get());

    addComboBox ("overwrite", { "Overwrite if newer", "Leave existing files", "Force overwrite" }, "Overwrite existing samples");
    getComboBoxComponent ("overwrite")->setSelectedItemIndex (0, juce::dontSendNotification);

    addComboBox ("deleteArchive", { "No", "Yes" }, "Delete Sample Archive after extraction");
    getComboBoxComponent ("deleteArchive")->setSelectedItemIndex (0, juce::dontSendNotification);

    totalProgressBar = std::make_unique<juce::ProgressBar> (shownTotalProgress);
    totalProgressBar->setTextToDisplay ("Total Progress");
    totalProgressBar->setSize (300, 24);
    addCustomComponent (totalProgressBar.get());

    // Made and written like the total bar, but not shown.
    partProgressBar = std::make_unique<juce::ProgressBar> (shownPartProgress);
    partProgressBar->setTextToDisplay ("Part Progress");
    partProgressBar->setSize (300, 24);

    addBasicComponents (true);

    if (chosenArchive.existsAsFile() && targetFolder.isDirectory())
        showStatusMessage ("Press OK to extract the samples");
    else if (! chosenArchive.existsAsFile())
        showStatusMessage ("Please choose the Sample Archive file");
    else
        showStatusMessage ("Please choose the target directory");
}

SampleDataImporter::~SampleDataImporter()
{
    stopTimer();

    // The task reads this object's members: it ends before they go (asked
    // again after each time-out, never killed).
    while (! stopThread())
    {
    }

    // The window lays its rows out again as it goes: it must not find these.
    while (getNumCustomComponents() > 0)
        removeCustomComponent (0);
}

juce::String SampleDataImporter::getArchivePrompt()
{
    return "Please select the " + productName + " Resources " + resourcesVersion + ".vpk1 file that you've downloaded";
}

juce::File SampleDataImporter::getArchiveFile() const
{
    return fileOf (*archiveField);
}

juce::File SampleDataImporter::getTargetFolder() const
{
    return fileOf (*folderField);
}

juce::File SampleDataImporter::getDefaultTargetFolder()
{
    const auto programFiles = platform::getProgramFilesFolder();

    if (programFiles == juce::File())
        return {};

    auto folder = programFiles.getChildFile ("VelmoraSounds/" + productName + "/Samples");

    if (! folder.isDirectory())
        (void) folder.createDirectory();

    return folder;
}

bool SampleDataImporter::checkConditionsBeforeStartingThread()
{
    if (! getArchiveFile().existsAsFile())
    {
        showWarning ("No Sample Archive selected", getArchivePrompt());
        return false;
    }

    if (! getTargetFolder().isDirectory())
    {
        showWarning ("No Sample Location selected", folderPrompt);
        return false;
    }

    // What the task works with, read here on the message thread.
    extractedArchive = getArchiveFile();
    taskFolder = getTargetFolder();
    overwriteMode = juce::jmax (0, getComboBoxComponent ("overwrite")->getSelectedItemIndex());
    deleteArchive = getComboBoxComponent ("deleteArchive")->getSelectedItemIndex() == 1;
    startTimer (50);
    return true;
}

void SampleDataImporter::run()
{
    if (! taskFolder.isDirectory())
    {
        result = juce::Result::fail ("You haven't specified a valid target directory");
        return;
    }

    showStatusMessage ("Reading metadata");
    showStatusMessage ("Importing Samples");

    vlac::VlacArchiver::ExtractionOptions options;
    options.overwriteMode = overwriteMode;
    options.sourceFile = extractedArchive;
    options.targetDirectory = taskFolder;
    options.progress = &fileProgress;
    options.partProgress = &partProgress;
    options.totalProgress = &totalProgress;

    if (! extractArchive (options))
    {
        result = juce::Result::fail ("Something went wrong during extraction");
        return;
    }

    // Cancelled: the samples are not all there.
    if (threadShouldExit())
    {
        result = juce::Result::fail ("Something went wrong during extraction");
        return;
    }

    bool hadCriticalError = false;

    {
        const juce::ScopedLock sl (errorLock);
        hadCriticalError = criticalError.isNotEmpty();
    }

    // An extraction that reported a critical error did not install the
    // samples, whatever it answered: the sample folder stays where it was.
    if (hadCriticalError)
    {
        result = juce::Result::fail ("Something went wrong during extraction");
        return;
    }

    result = FrontendHandler::writeSampleFolderLinkFile (taskFolder);
}

bool SampleDataImporter::extractArchive (const vlac::VlacArchiver::ExtractionOptions& options)
{
    vlac::VlacArchiver archiver (getCurrentThread());
    archiver.setListener (this);
    return archiver.extractSampleData (options);
}

void SampleDataImporter::threadFinished()
{
    stopTimer();
    timerCallback();

    juce::String error;

    {
        const juce::ScopedLock sl (errorLock);
        error = criticalError;
    }

    if (error.isNotEmpty())
    {
        showInfo (errorTitle, error);
        return;
    }

    if (result.failed())
    {
        showInfo (errorTitle, result.getErrorMessage());
        return;
    }

    showInfo ("Samples imported", "All samples were imported successfully. Please relaunch the instrument.");

    if (auto* processor = dynamic_cast<FrontendProcessor*> (ModalBaseWindow::getControllerForWindow (modalBaseWindow)))
    {
        processor->getSampleManager().getProjectHandler().setSamplesFound (true);
        processor->applySampleAvailability();

        // The maps that were built while their samples were missing are
        // built again from the installed files: the instrument plays now.
        processor->getSampleManager().reloadMapsMissingTheirSamples();
    }

    // Only the first part: the further parts stay where they are.
    if (deleteArchive && extractedArchive.existsAsFile())
        (void) extractedArchive.deleteFile();
}

void SampleDataImporter::reportStatus (const juce::String& text)
{
    showStatusMessage (text);
}

void SampleDataImporter::reportError (const juce::String& text)
{
    showStatusMessage (text);

    const juce::ScopedLock sl (errorLock);
    criticalError = text;
}

void SampleDataImporter::timerCallback()
{
    setProgress (fileProgress.load());
    shownPartProgress = partProgress.load();
    shownTotalProgress = totalProgress.load();
}

} // namespace vantor
