// The sample archive installation dialog, driven through the dialog seam
// over a small two-part archive: the prompts and the first status, "OK"
// refused without an archive file or a target folder, a good installation
// (samples written, the link file naming the folder, the engine running
// again, the first part deleted only when asked), an extraction that fails
// or reports a critical error (the link file and the archive as they were),
// "Cancel" during the extraction, and the default folder under the
// platform's program-files location.

#include "core/files/FrontendHandler.h"
#include "frontend/threads/SampleManager.h"
#include "platform/dialogs/DialogSeam.h"
#include "tests/frontend/presets/SamplerHarnessInstrument.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/sampler/vlac/ArchiveTestSupport.h"
#include "tests/sampler/vlac/VlacTestSupport.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/support/TestSupport.h"
#include "ui/dialogs/ModalBaseWindow.h"
#include "ui/dialogs/SampleDataImporter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>

namespace vantor::test
{
namespace
{

// A parent for the dialog: its constructor takes this window as its one argument, and
// getMainControllerOfWindow hands back the pointer given here. The controller is not owned, so it
// has to outlive the window.
struct TestWindow : public juce::Component,
                    public ModalBaseWindow
{
    explicit TestWindow (MainController* m) : mc (m) {}
    MainController* getMainControllerOfWindow() const override { return mc; }
    MainController* mc;
};

// An importer whose extraction a test may replace.
struct ScriptedImporter : public SampleDataImporter
{
    using SampleDataImporter::SampleDataImporter;

    // An empty function falls through to the real extraction, so a test that sets nothing unpacks
    // the archive on disk. The check is needed because calling an empty std::function throws.
    bool extractArchive (const vlac::VlacArchiver::ExtractionOptions& options) override
    {
        return extract ? extract (*this, options) : SampleDataImporter::extractArchive (options);
    }

    // The replacement is given the importer itself so that it can report errors or poll
    // threadShouldExit as a real extraction would. Set it after open and before "OK" is pressed,
    // as the press starts the extraction.
    std::function<bool (ScriptedImporter&, const vlac::VlacArchiver::ExtractionOptions&)> extract;
};

// Member order matters here: the folders are built from machine.home, dialogScope refers to
// dialogs, and the window holds a raw pointer to the processor. Destruction runs backwards, so the
// window goes before the processor and the dialog handler before the recorder it points to.
class SampleDataImporterTest : public ::testing::Test
{
protected:
    SampleDataImporterTest()
    {
        processor = createProcessorWithoutInterface();
        window = std::make_unique<TestWindow> (processor.get());

        // A monolith split over two parts.
        const auto flac = vlac::test::makeFlac (vlac::test::toFloat ({ vlac::test::structuredValues (20000, 31),
                                                                        vlac::test::structuredValues (20000, 32) }),
                                                48000.0);
        vlac::test::TestArchive a;
        // The list holds the cut positions within the FLAC data. One cut at half its size gives
        // two parts, the returned first one and Lib.vpk2 beside it.
        a.metadata ("{}").monolith ("Lib.ch1", juce::Time (2020, 0, 1, 12, 0), flac, { flac.getSize() / 2 }).end();
        // The folder has to exist before the archive is written into it.
        downloads.createDirectory();
        archive = a.write (downloads, "Lib");
        target.createDirectory();

        // A link file that names another folder, so that a change shows.
        FrontendHandler::writeSampleFolderLinkFile (machine.home.getChildFile ("Old Samples"));
        // The text is read back instead of being assumed, so later checks compare the file's
        // content before and after, whatever form the path is written in.
        linkBefore = FrontendHandler::getSampleLinkFile().loadFileAsString();
    }

    // A dialog made with the chooser answers (an empty list: cancelled).
    juce::Component::SafePointer<ScriptedImporter> open (juce::Array<juce::File> archiveAnswer, juce::Array<juce::File> folderAnswer)
    {
        // The dialog's constructor runs both choosers itself, so the answers are queued before it
        // is made, in the order it asks: archive first, then folder.
        dialogs.fileAnswers.push_back (archiveAnswer);
        dialogs.fileAnswers.push_back (folderAnswer);
        // An installation that ends deletes its dialog, which turns this pointer null. A dialog
        // that never runs one stays alive, and the test has to delete it.
        return juce::Component::SafePointer<ScriptedImporter> (new ScriptedImporter (window.get()));
    }

    static juce::String statusOf (SampleDataImporter& d) { return d.getTextEditor ("state")->getText(); }

    // triggerClick posts the click instead of running it, so nothing has happened yet when this
    // returns. Callers pump the message loop before they look at the outcome.
    void press (SampleDataImporter& d, const juce::String& button) { d.getButton (button)->triggerClick(); }

    juce::String link() const { return FrontendHandler::getSampleLinkFile().loadFileAsString(); }

    // The SafePointer becomes null when the dialog is deleted, which is the sign that the run is
    // over. A dialog that stays open makes the pump give up and the caller's assertion fail.
    bool waitForClose (juce::Component::SafePointer<ScriptedImporter>& d) { return pumpUntil ([&] { return d == nullptr; }, 20000); }

    FreshMachine machine;
    RecordingDialogs dialogs;
    platform::ScopedDialogHandler dialogScope { dialogs };
    std::unique_ptr<FrontendProcessor> processor;
    std::unique_ptr<TestWindow> window;
    juce::File downloads = machine.home.getChildFile ("Downloads");
    juce::File target = machine.home.getChildFile ("Chosen Samples");
    juce::File archive;
    juce::String linkBefore;
};

TEST_F (SampleDataImporterTest, AskingForTheArchiveAndRefusingOkUntilBothAreThere)
{
    // Without this variable the default folder falls back to .local/share below the home folder,
    // which the expected path further down relies on.
    machine.environment.unset ("XDG_DATA_HOME");
    auto d = open ({}, {});

    EXPECT_EQ (d->getName(), "Install Sample Archive");
    EXPECT_EQ (dialogs.messageBoxes[0], "Choose the Sample Archive: Please select the Corvane Resources 1.0.0.vpk1 file that you've downloaded");
    EXPECT_EQ (dialogs.messageBoxes[1], "Choose the Sample location folder: Please select the location where you want to install the samples");
    EXPECT_EQ (dialogs.fileChooserTitles, (juce::StringArray { "Choose the Sample Archive", "Choose the Sample location folder" }));

    // Both choosers cancelled: no archive, the default folder, which exists.
    const auto defaultFolder = machine.home.getChildFile (".local/share/VelmoraSounds/Corvane/Samples");
    EXPECT_EQ (d->getArchiveFile(), juce::File());
    EXPECT_EQ (d->getTargetFolder(), defaultFolder);
    EXPECT_TRUE (defaultFolder.isDirectory());
    // The default folder was created when it was asked for, so the archive is the one thing
    // missing and the status names it.
    EXPECT_EQ (statusOf (*d), "Please choose the Sample Archive file");

    struct Case
    {
        juce::File archiveRow, folderRow;
        juce::String message;
    };

    // Each case has exactly one wrong row, so the message shows which check refused it. A folder
    // given as the archive and a file given as the target are both refused, so existing on disk is
    // not enough: the kind has to match.
    const Case cases[] = {
        { {}, target, "No Sample Archive selected: " + SampleDataImporter::getArchivePrompt() },
        { downloads, target, "No Sample Archive selected: " + SampleDataImporter::getArchivePrompt() },
        { archive, archive, "No Sample Location selected: Please select the location where you want to install the samples" },
        { archive, machine.home.getChildFile ("nowhere"), "No Sample Location selected: Please select the location where you want to install the samples" },
        // An empty row is no folder (not the working folder).
        { archive, {}, "No Sample Location selected: Please select the location where you want to install the samples" },
    };

    for (const auto& c : cases)
    {
        // The rows change without a notification, so the refusal has to come from reading them
        // when "OK" is clicked. All cases share this one dialog, which is why both rows are set
        // each time.
        d->getArchiveField().setCurrentFile (c.archiveRow, false, juce::dontSendNotification);
        d->getFolderField().setCurrentFile (c.folderRow, false, juce::dontSendNotification);
        // The prompts from opening, or the refusal of the case before, would otherwise be taken
        // for this case's message at index 0.
        dialogs.messageBoxes.clear();
        press (*d, "OK");
        ASSERT_TRUE (pumpUntil ([&] { return ! dialogs.messageBoxes.isEmpty(); }));
        EXPECT_EQ (dialogs.messageBoxes[0], c.message);
        // A refusal leaves the dialog open for another try and starts no thread.
        EXPECT_NE (d.getComponent(), nullptr);
        EXPECT_EQ (d->getCurrentThread(), nullptr);
    }

    EXPECT_EQ (link(), linkBefore);
    // No installation ran, so nothing closes this dialog but the test.
    delete d.getComponent();
}

TEST_F (SampleDataImporterTest, TheFirstStatusSaysWhatIsMissing)
{
    {
        auto d = open ({ archive }, { target });
        EXPECT_EQ (statusOf (*d), "Press OK to extract the samples");
        delete d.getComponent();
    }

    {
        // A folder the user picked that does not exist.
        auto d = open ({ archive }, { machine.home.getChildFile ("gone") });
        // A picked folder that is missing is not created, unlike the default one, so the status
        // asks for the target.
        EXPECT_EQ (statusOf (*d), "Please choose the target directory");
        delete d.getComponent();
    }
}

TEST_F (SampleDataImporterTest, AGoodArchiveInstallsTheSamplesRecordsTheFolderAndResumesTheEngine)
{
    // Both rounds build their own archive, target and link file, so the second does not depend on
    // what the first installed or left behind.
    for (const bool deleteArchive : { false, true })
    {
        SCOPED_TRACE (deleteArchive ? "delete" : "keep");
        archive = [&]
        {
            const auto flac = vlac::test::makeFlac (vlac::test::toFloat ({ vlac::test::structuredValues (20000, 31) }), 48000.0);
            vlac::test::TestArchive a;
            a.metadata ("{}").monolith ("Lib.ch1", juce::Time (2020, 0, 1, 12, 0), flac, { flac.getSize() / 2 }).end();
            return a.write (downloads, "Lib");
        }();
        // Emptied so that the Lib.ch1 found at the end comes from this round's extraction.
        target.deleteRecursively();
        target.createDirectory();

        // The engine waits for its samples.
        processor->getSampleManager().getProjectHandler().setSamplesFound (false);
        // The flag alone does not stop the engine; this call turns it into a suspension. The
        // assertion after it makes sure there is something to resume, or the later check would
        // pass on an engine that never stopped.
        processor->applySampleAvailability();
        ASSERT_TRUE (processor->isSuspended());

        auto d = open ({ archive }, { target });
        // Item 1 deletes the archive after a good installation, item 0 keeps it.
        d->getComboBoxComponent ("deleteArchive")->setSelectedItemIndex (deleteArchive ? 1 : 0, juce::dontSendNotification);
        dialogs.messageBoxes.clear();
        press (*d, "OK");
        ASSERT_TRUE (waitForClose (d));

        EXPECT_TRUE (target.getChildFile ("Lib.ch1").existsAsFile());
        EXPECT_EQ (link(), target.getFullPathName());
        // Comparing the joined list, not its first entry, also proves that no second message was
        // shown.
        EXPECT_EQ (dialogs.messageBoxes.joinIntoString ("\n"),
                   "Samples imported: All samples were imported successfully. Please relaunch the instrument.");
        EXPECT_TRUE (processor->getSampleManager().getProjectHandler().areSamplesFound());
        EXPECT_FALSE (processor->isSuspended());

        // Only the first part goes, and only when asked.
        EXPECT_EQ (archive.existsAsFile(), ! deleteArchive);
        EXPECT_TRUE (downloads.getChildFile ("Lib.vpk2").existsAsFile());

        // The link file now names the target. Naming the old folder again lets the next round show
        // that its own installation rewrote it.
        FrontendHandler::writeSampleFolderLinkFile (machine.home.getChildFile ("Old Samples"));
    }
}

// The cases run in order on one archive, and the first damages Lib.vpk2 for good. The other two
// replace the extraction and read no archive; a further case using the real one would have to
// write the parts anew.
TEST_F (SampleDataImporterTest, AFailedExtractionOrACriticalErrorLeavesTheLinkAndTheArchive)
{
    struct Case
    {
        const char* what;
        std::function<void (ScriptedImporter&)> prepare;
        juce::String message;
    };

    const Case cases[] = {
        { "a damaged second part", [&] (ScriptedImporter&)
          {
              const auto second = downloads.getChildFile ("Lib.vpk2");
              juce::MemoryBlock bytes;
              second.loadFileAsData (bytes);
              // Only the second part is cut short, so the first, which the dialog checks as its
              // archive file, still exists and "OK" is accepted.
              bytes.setSize (bytes.getSize() / 2);
              second.replaceWithData (bytes.getData(), bytes.getSize());
          }, "Error during sample installation: " },
        { "a critical error with a true answer", [] (ScriptedImporter& d)
          {
              d.extract = [] (ScriptedImporter& self, const vlac::VlacArchiver::ExtractionOptions&)
              {
                  // A true return does not count as success once an error has been reported: the
                  // reported text becomes the end message and nothing is recorded.
                  self.reportError ("The disk went away");
                  return true;
              };
          }, "Error during sample installation: The disk went away" },
        { "a false answer without an error", [] (ScriptedImporter& d)
          {
              d.extract = [] (ScriptedImporter&, const vlac::VlacArchiver::ExtractionOptions&) { return false; };
          }, "Error during sample installation: Something went wrong during extraction" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto d = open ({ archive }, { target });
        c.prepare (*d);
        // Deleting is asked for on purpose, so that an archive still there at the end shows the
        // failure overrules the choice.
        d->getComboBoxComponent ("deleteArchive")->setSelectedItemIndex (1, juce::dontSendNotification);
        dialogs.messageBoxes.clear();
        press (*d, "OK");
        ASSERT_TRUE (waitForClose (d));

        ASSERT_EQ (dialogs.messageBoxes.size(), 1);
        // Only the start is compared, because the text the real extraction adds in the first case
        // is not fixed here. The other two cases give their whole message.
        EXPECT_TRUE (dialogs.messageBoxes[0].startsWith (c.message)) << dialogs.messageBoxes[0];
        EXPECT_EQ (link(), linkBefore);
        EXPECT_TRUE (archive.existsAsFile());
        EXPECT_FALSE (target.getChildFile ("Lib.ch1").existsAsFile());
    }
}

TEST_F (SampleDataImporterTest, CancelDuringTheExtractionClosesWithoutAnEndMessage)
{
    auto d = open ({ archive }, { target });
    // Atomic, because the replaced extraction sets them on the importer's thread while the test
    // pumps messages on its own.
    std::atomic<bool> started { false }, sawExit { false };

    d->extract = [&] (ScriptedImporter& self, const vlac::VlacArchiver::ExtractionOptions&)
    {
        started = true;

        // The loop ends only when the thread is told to stop, so the extraction is sure to be
        // still running when "Cancel" arrives.
        while (! self.threadShouldExit())
            juce::Thread::sleep (1);

        sawExit = true;
        // Answering true shows that a cancelled run is not taken for a good one: there is no
        // success message and the link file stays as it was.
        return true;
    };

    dialogs.messageBoxes.clear();
    press (*d, "OK");
    ASSERT_TRUE (pumpUntil ([&] { return started.load(); }, 10000)) << "the extraction did not start";
    press (*d, "Cancel");
    ASSERT_TRUE (waitForClose (d));
    // Pumping a little longer gives a message posted late, after the dialog has gone, the chance
    // to show up before the list is checked.
    pumpFor (50);

    EXPECT_TRUE (sawExit.load());
    EXPECT_TRUE (dialogs.messageBoxes.isEmpty()) << dialogs.messageBoxes.joinIntoString ("\n");
    EXPECT_EQ (link(), linkBefore);
}

TEST_F (SampleDataImporterTest, TheDefaultFolderLiesUnderTheProgramFilesLocationAndItsFailureIsIgnored)
{
    const auto data = machine.home.getChildFile ("data");
    machine.environment.set ("XDG_DATA_HOME", data.getFullPathName());
    // Asking for the folder also creates it, as the next check shows. The variable is read anew on
    // each call, so changing it below changes the answer.
    EXPECT_EQ (SampleDataImporter::getDefaultTargetFolder(), data.getChildFile ("VelmoraSounds/Corvane/Samples"));
    EXPECT_TRUE (data.getChildFile ("VelmoraSounds/Corvane/Samples").isDirectory());

    // A file where a folder should be: the path is answered, nothing made.
    const auto blocker = machine.home.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    machine.environment.set ("XDG_DATA_HOME", blocker.getFullPathName());
    const auto blocked = SampleDataImporter::getDefaultTargetFolder();
    EXPECT_EQ (blocked, blocker.getChildFile ("VelmoraSounds/Corvane/Samples"));
    EXPECT_FALSE (blocked.isDirectory());

    // The archive is chosen and the folder chooser cancelled, so the dialog falls back to the
    // blocked default and its status names the target as missing.
    auto d = open ({ archive }, {});
    EXPECT_EQ (d->getTargetFolder(), blocked);
    EXPECT_EQ (statusOf (*d), "Please choose the target directory");
    delete d.getComponent();
}

// The instrument whose monolith was missing plays its root note at once
// once the archive holding it is installed, and again when relaunched.
TEST_F (SampleDataImporterTest, AnInstrumentMissingItsSamplesPlaysOnceTheyAreInstalled)
{
    HarnessSampler::installLibrary ("Empty Library", false);
    auto instrument = HarnessInstrument::create();
    auto* sampler = HarnessInstrument::samplerOf (*instrument);
    ASSERT_NE (sampler, nullptr);
    // Starting from no sounds makes the one sound found later the work of the installation.
    ASSERT_EQ (sampler->getNumSounds(), 0);

    const auto source = HarnessSampler::material();
    const auto flac = vlac::test::makeFlac (vlac::test::toFloat ({ source.mics[0][0], source.mics[0][1] }), HarnessSampler::sampleRate);
    vlac::test::TestArchive a;
    a.metadata ("{}").monolith ("TestSampler.ch1", juce::Time (2020, 0, 1, 12, 0), flac, { flac.getSize() / 2 }).end();
    const auto first = a.write (downloads, "TestSampler");

    TestWindow instrumentWindow (instrument.get());
    // The answers are queued by hand because open() makes its dialog on the fixture's window,
    // whose processor is not this instrument.
    dialogs.fileAnswers.push_back ({ first });
    dialogs.fileAnswers.push_back ({ target });
    juce::Component::SafePointer<SampleDataImporter> d (new SampleDataImporter (&instrumentWindow));
    press (*d, "OK");
    ASSERT_TRUE (pumpUntil ([&] { return d == nullptr; }, 20000)) << "the installation did not end";

    EXPECT_EQ (link(), target.getFullPathName());
    EXPECT_FALSE (instrument->isSuspended());
    EXPECT_TRUE (instrument->getSampleManager().getProjectHandler().areSamplesFound());

    // The archive's FLAC comes back through the extractor's own encoding,
    // within a step or two of 16 bits: the level of the held note is the
    // source's.
    double sourceSquares = 0.0;

    // The source holds 16-bit integers; dividing by 32768 puts them on the -1 to 1 scale of the
    // rendered audio.
    for (auto v : source.mics[0][0])
        sourceSquares += ((double) v / 32768.0) * ((double) v / 32768.0);

    const auto sourceRms = std::sqrt (sourceSquares / (double) source.mics[0][0].size());
    // A silent source would make the level ratio below meaningless.
    ASSERT_GT (sourceRms, 0.01);

    const auto expectTheSource = [&] (FrontendProcessor& p, const char* what)
    {
        SCOPED_TRACE (what);
        const auto out = HarnessInstrument::renderHeldNote (p);
        ASSERT_GT (out.getNumSamples(), HarnessSampler::length);
        // The render is longer than the sample, and the silence after it lowers the measured
        // level. The factor undoes that: in a render four times the sample's length the RMS is
        // halved, and sqrt (4) = 2 restores it.
        const auto playedRms = (double) out.getRMSLevel (0, 0, out.getNumSamples()) * std::sqrt ((double) out.getNumSamples() / HarnessSampler::length);
        // The small floor keeps a silent render from giving the logarithm of zero. 0.1 dB allows a
        // level error of about 1.2 percent.
        EXPECT_NEAR (juce::Decibels::gainToDecibels (juce::jmax (playedRms, 1.0e-9) / sourceRms), 0.0, 0.1);
    };

    // The running instrument builds its map again from the installed files.
    ASSERT_TRUE (pumpUntil ([&] { return sampler->getNumSounds() == 1 && ! sampler->hasPendingSampleJobs(); }, 20000))
        << "the running instrument did not load the installed samples";
    expectTheSource (*instrument, "the running instrument");

    // Relaunched, it finds and plays them as well.
    instrument = nullptr;
    // The old instrument is destroyed first, so the new one depends on the files and the link
    // alone. From here on sampler and the window's controller pointer must not be used.
    auto relaunched = HarnessInstrument::create();
    auto* relaunchedSampler = HarnessInstrument::samplerOf (*relaunched);
    ASSERT_NE (relaunchedSampler, nullptr);
    ASSERT_EQ (relaunchedSampler->getNumSounds(), 1);
    expectTheSource (*relaunched, "the relaunched instrument");
}

} // namespace
} // namespace vantor::test
