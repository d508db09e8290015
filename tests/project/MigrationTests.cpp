// Moving instruments and settings to another computer, in a processor made
// as the plug-in makes it, in temporary homes: the settings page's export
// and import buttons, the export's refusals, question and copy (the names
// left out only at the top of the application-data folder), its manifest,
// the import's refusals, backup, copy and sample links, failures that a full
// disk causes, and a whole round trip into a second home whose new instance
// lists and plays the same libraries.

#include "tests/project/LibraryBrowserSupport.h"
#include "tests/support/files/FileSizeLimit.h"
#include "tests/support/display/RecordingDialogs.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

// The tests compare message() with title and text as one string, so the " / " between the two is
// part of these constants. A changed separator would fail every comparison that starts with a
// title.
const juce::String exportTitle ("Export Instruments and Settings / ");
const juce::String importTitle ("Import Instruments and Settings / ");
const juce::String cantWrite ("Corvane can't write to your Default Library Folder. Please choose a writable folder and try again.");
// The import gives this same answer for every manifest it can't accept: format 2, another product,
// a list in place of an object, or no format at all.
const juce::String newerVersion ("This export was made by a newer version of Corvane. Please update Corvane on this computer and try again.");
// Expected when either half of an export is absent, the manifest or the "Corvane Data" folder.
const juce::String noExport ("No Corvane export was found in your Default Library Folder. On your old computer, use 'Export Instruments and Settings', "
                             "then copy the entire contents of its Default Library Folder here.");

// Used in two ways: writeUserFiles creates files from it, and the export test takes the same names
// out of what it expects. A name added here is therefore both planted and expected to stay behind.
const juce::StringArray notCopied { "Log.txt", "LinkWindows", "LinkOSX", "CallRequest.json", "expansionManifest.json", "updateManifest.json",
                                    "Update.Vsiexp", "GeneralSettings.xml" };

// Bytes that do not compress, of the size.
juce::MemoryBlock noiseBlock (int size)
{
    juce::MemoryBlock block ((size_t) size);
    // The fixed seed gives the same bytes on each run.
    juce::Random random (5);

    for (int i = 0; i < size; ++i)
        static_cast<juce::uint8*> (block.getData())[i] = (juce::uint8) random.nextInt (256);

    return block;
}

struct MigrationHome : LibraryHome
{
    // The body of this destructor runs before dialogScope and dialogs are destroyed, so the
    // processor goes while the recording dialog handler is still installed. Without it the
    // processor would outlive both, since it belongs to the base.
    ~MigrationHome() { processor.reset(); }

    // Built from libraryFolder at each call, so these three paths follow when a test assigns
    // another library folder, as the round trip does.
    juce::File migration() const { return libraryFolder.getChildFile ("Corvane Migration"); }
    juce::File exportedData() const { return migration().getChildFile ("Corvane Data"); }
    juce::File manifestFile() const { return migration().getChildFile ("migration.json"); }

    // Files that the processor should find at its start must be written before this call. Tests
    // that prepare something between the start and the page call start() and press the button
    // themselves.
    void startOnPage()
    {
        start();
        press ("KeySwitchSettingsButton");
    }

    // Every file below the folder by its "/" path, with its text.
    static std::map<juce::String, juce::String> contentsOf (const juce::File& folder)
    {
        // The map is sorted by path, so two folders compare equal whatever order the file system
        // lists them in. Only files count: an empty folder leaves no trace here, and a missing
        // folder gives an empty map.
        std::map<juce::String, juce::String> contents;

        // With "/" on every system the keys can be compared with literals such as
        // "Expansions/Velvet/Log.txt".
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
            contents[f.getRelativePathFrom (folder).replace ("\\", "/")] = f.loadFileAsString();

        return contents;
    }

    // The application-data folder's files of a user: the names left out at
    // its top, the same names deeper down, settings and an instrument
    // without a "Samples" folder.
    void writeUserFiles() const
    {
        // These two are not written here, so what the home or the running processor puts there
        // stays as it is.
        for (const auto& name : notCopied)
            if (name != "Log.txt" && name != "LinkWindows")
                write (name, "top " + name);

        // This file and the next carry left-out names, but below the top. Their keys are whole
        // relative paths, so erasing "Log.txt" from a map does not touch
        // "Expansions/Velvet/Log.txt", and the copy has to contain it.
        writeFile (expansions().getChildFile ("Velvet/Log.txt"), bytesOfText ("an instrument's log"));
        writeFile (expansions().getChildFile ("Velvet/Samples/LinkWindows"), bytesOfText ("/old/library"));
        writeFile (appData().getChildFile ("User Presets/Velvet/Warm.preset"), bytesOfText ("preset"));
        writeFile (images().getChildFile ("velvet.png"), bytesOfText ("banner"));
        write ("A_Strings.cvl", R"({ "Name": "Strings" })");
    }

    // The size leaves out the terminating zero, so a file written from this block reads back as
    // exactly the text.
    static juce::MemoryBlock bytesOfText (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

    // The pop-up's question answered.
    void answerPopup (bool yes) { press (yes ? "VSDialogYes" : "VSDialogNo"); }

    // Declared before dialogScope, which refers to it: members are destroyed in reverse order, so
    // the handler is removed before the recorder it points to.
    RecordingDialogs dialogs;
    platform::ScopedDialogHandler dialogScope { dialogs };
};

} // namespace

//==============================================================================
// Export

TEST (Migration, ExportIsRefusedWithoutAWritableLibraryFolder)
{
    {
        SCOPED_TRACE ("no library folder");
        MigrationHome home;
        // The link is set but names a folder that is not there, which must be refused like a
        // missing setting and not as a write error.
        home.linkTo (home.machine.home.getChildFile ("gone").getFullPathName());
        home.startOnPage();
        home.press ("ExportSettingsButton");
        EXPECT_EQ (home.message(), exportTitle + "Please set your Default Library Folder in Configure Settings first.");
    }

    {
        SCOPED_TRACE ("a folder that refuses writing");
        MigrationHome home;
        home.startOnPage();

        // The probe cannot be written: a folder stands in its place.
        ASSERT_TRUE (home.libraryFolder.getChildFile ("MigrationFolder.txt").createDirectory().wasOk());
        home.press ("ExportSettingsButton");
        EXPECT_EQ (home.message(), exportTitle + cantWrite);
        // The refusal comes before anything of the export is created.
        EXPECT_FALSE (home.migration().exists());
    }
}

TEST (Migration, ExportCopiesTheDataFolderBarTheEightTopLevelNames)
{
    MigrationHome home;
    // Written before the start, so the files already belong to the data folder when the processor
    // comes up.
    home.writeUserFiles();
    home.startOnPage();

    // Taken before the export only to show further down that a left-out file was really there to
    // be left out.
    const auto before = MigrationHome::contentsOf (home.appData());
    home.press ("ExportSettingsButton");
    EXPECT_TRUE (home.message().startsWith (exportTitle + "Export completed. To migrate Corvane:\n\n- copy the entire contents")) << home.message();

    // Everything but the eight names at the top; the log of an instrument
    // goes with it. (The log and the settings file are written at start,
    // so the copy is compared with the folder as it was when it was made.)
    auto expected = MigrationHome::contentsOf (home.appData());

    for (const auto& name : notCopied)
        expected.erase (name);

    // Equality works both ways: a file that was missed, a file too many and a changed text each
    // fail.
    EXPECT_EQ (MigrationHome::contentsOf (home.exportedData()), expected);
    // Guards the comparison above, which would also pass if the nested log were missing on both
    // sides.
    EXPECT_EQ (expected.count ("Expansions/Velvet/Log.txt"), 1u);
    EXPECT_EQ (expected.count ("Factory_Settings.vss"), 1u);
    EXPECT_TRUE (before.count ("CallRequest.json") == 1);
    EXPECT_FALSE (home.libraryFolder.getChildFile ("MigrationFolder.txt").exists());

    // A key missing from the manifest reads as 0 or as an empty text, so each of the following
    // checks also proves that its key is present.
    const auto manifest = juce::JSON::parse (home.manifestFile());
    EXPECT_EQ ((int) manifest["format"], 1);
    EXPECT_EQ (manifest["product"].toString(), "Corvane");
    EXPECT_EQ (manifest["corvaneVersion"].toString(), "1.0.1");
    // The system the export was made on (it said "WIN" everywhere).
   #if JUCE_LINUX
    EXPECT_EQ (manifest["exportedFrom"].toString(), "LINUX");
   #endif
    // Holds on any system, while the literal above is checked on Linux alone.
    EXPECT_EQ (manifest["exportedFrom"].toString(), home.eval ("Engine.getOS()").toString());
    // The first ten characters are the date: "2026-12-24T10:00:00.000Z" gives "2026-12-24". The
    // time is left out because the clock moves on between the export and this call.
    EXPECT_EQ (manifest["exported"].toString().substring (0, 10), home.eval ("Engine.getSystemTime(true)").toString().substring (0, 10));
    // Counts the copied data files alone. The manifest lies beside "Corvane Data", not in it, and
    // is not part of the number.
    EXPECT_EQ ((int) manifest["files"], (int) expected.size());
    EXPECT_TRUE (home.log().contains ("Migration: exported " + juce::String ((int) expected.size()) + " file(s), 0 failed, to "
                                      + home.migration().getFullPathName()));
}

TEST (Migration, AnExistingExportIsReplacedOnlyWhenTheUserSaysYes)
{
    MigrationHome home;
    home.startOnPage();
    // A folder with one stray file and no migration.json is enough to bring up the question.
    writeFile (home.migration().getChildFile ("mine.txt"), MigrationHome::bytesOfText ("earlier"));

    home.press ("ExportSettingsButton");
    EXPECT_EQ (home.message(), exportTitle + "There is already a Corvane export in your Default Library Folder. Replace it with a new one?");
    home.answerPopup (false);
    EXPECT_TRUE (home.migration().getChildFile ("mine.txt").existsAsFile());
    EXPECT_FALSE (home.manifestFile().exists());

    home.press ("ExportSettingsButton");
    home.answerPopup (true);
    // A yes clears the old folder first; the new export is not merged into it.
    EXPECT_FALSE (home.migration().getChildFile ("mine.txt").exists());
    EXPECT_TRUE (home.manifestFile().existsAsFile());
    EXPECT_TRUE (home.message().contains ("Export completed.")) << home.message();
}

TEST (Migration, AnExportThatAFullDiskStopsSaysHowManyFilesFailed)
{
    MigrationHome home;
    home.writeUserFiles();
    // 400000 bytes is above the limit of 256 * 1024 = 262144 set below, and the files from
    // writeUserFiles are far under it, so exactly one copy is expected to fail.
    writeFile (home.appData().getChildFile ("AudioFiles/big.wav"), noiseBlock (400000));
    home.startOnPage();

    // The limit surrounds the button press alone, so writing big.wav and starting the processor
    // are not affected by it.
    withFileSizeLimit (256 * 1024, [&] { home.press ("ExportSettingsButton"); return 0; });
    EXPECT_EQ (home.message(), exportTitle + "1 file(s) could not be copied to your Default Library Folder. Please check there is enough free space and try again.");
    EXPECT_TRUE (home.log().contains ("Migration: could not copy " + home.appData().getChildFile ("AudioFiles/big.wav").getFullPathName()));
    // The part written before the limit struck must not stay behind as if it were a copy.
    EXPECT_FALSE (home.exportedData().getChildFile ("AudioFiles/big.wav").exists());
}

//==============================================================================
// Import

TEST (Migration, ImportIsRefusedForAnotherFolderAMissingExportOrANewerOne)
{
    struct Case
    {
        const char* what;
        // Runs after the page is open and before the button is pressed, so it may change
        // components as well as files.
        std::function<void (MigrationHome&)> prepare;
        juce::String text;
    };

    // Also creates the data folder, so the manifest alone decides the outcome. The inner function
    // holds json by value because it runs after the outer call has returned.
    const auto withManifest = [] (const juce::String& json) {
        return [json] (MigrationHome& h) {
            h.exportedData().createDirectory();
            writeFile (h.manifestFile(), MigrationHome::bytesOfText (json));
        };
    };

    const juce::String notSet ("Please set your Default Library Folder to where you placed the contents copied from your old computer first.");

    const std::vector<Case> cases {
        { "a folder chosen but not applied", [&] (MigrationHome& h) {
              // The export itself is complete and acceptable here, which leaves the unapplied
              // folder as the only reason to refuse.
              withManifest (R"({ "format": 1, "product": "Corvane", "exported": "2026-12-24T10:00:00.000Z" })") (h);
              // Changes the text in the field without applying it, so the field and the linked
              // folder disagree.
              h.eval ("Content.getComponent(\"FilePathValue\").set(\"text\", \"/somewhere/else\")");
          }, notSet },
        { "no migration.json", [] (MigrationHome& h) { h.exportedData().createDirectory(); }, noExport },
        { "no data folder", [] (MigrationHome& h) { writeFile (h.manifestFile(), MigrationHome::bytesOfText (R"({ "format": 1, "product": "Corvane" })")); }, noExport },
        { "format 2", withManifest (R"({ "format": 2, "product": "Corvane", "exported": "2026-12-24" })"), newerVersion },
        { "another product", withManifest (R"({ "format": 1, "product": "Other", "exported": "2026-12-24" })"), newerVersion },
        { "no object", withManifest ("[1]"), newerVersion },
        { "no format", withManifest (R"({ "product": "Corvane" })"), newerVersion },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MigrationHome home;
        home.startOnPage();
        // No name is taken out of these maps, so a refusal that changed any file of the data
        // folder would fail, Log.txt included.
        const auto before = MigrationHome::contentsOf (home.appData());
        c.prepare (home);

        home.press ("ImportSettingsButton");
        EXPECT_EQ (home.message(), importTitle + c.text);
        EXPECT_EQ (MigrationHome::contentsOf (home.appData()), before);
    }

    // Without a library folder at all.
    MigrationHome home;
    home.linkTo ("");
    home.startOnPage();
    home.press ("ImportSettingsButton");
    EXPECT_EQ (home.message(), importTitle + notSet);
}

TEST (Migration, ImportBacksUpCopiesLinksEveryInstrumentAndRemovesTheExport)
{
    // Format 0 is accepted, while a manifest without a format is refused in the test above. A
    // missing key also converts to 0, so the number alone can't tell the two apart.
    for (const auto format : { 0, 1 })
    {
        SCOPED_TRACE (format);
        MigrationHome home;
        // An instrument that exists on this computer only. It is not in the export, and its sample
        // link is checked at the end with the imported ones.
        home.installLibrary ("Here");
        home.start();

        // The export: an instrument with a "Samples" link of the old
        // computer, one without "Samples", settings and the names left out.
        const auto data = home.exportedData();
        writeFile (data.getChildFile ("Expansions/Velvet/Samples/LinkWindows"), MigrationHome::bytesOfText ("/old/library"));
        writeFile (data.getChildFile ("Expansions/Velvet/info.vxi"), MigrationHome::bytesOfText ("velvet"));
        writeFile (data.getChildFile ("Expansions/Glass/info.vxi"), MigrationHome::bytesOfText ("glass"));
        writeFile (data.getChildFile ("Factory_Settings.vss"), MigrationHome::bytesOfText (R"({ "KeySwitchMode": 2 })"));
        // The old computer's own link at the top, which must not replace the one here. It is also
        // not counted: five files lie in the data folder, and the log reports four imported.
        writeFile (data.getChildFile ("LinkWindows"), MigrationHome::bytesOfText ("/old/library"));
        writeFile (home.manifestFile(), MigrationHome::bytesOfText (juce::String (R"({ "format": )") + juce::String (format)
                                                                          + R"(, "product": "Corvane", "exported": "2026-12-24T10:00:00.000Z", "files": 4 })"));

        home.press ("KeySwitchSettingsButton");
        // Nothing is pressed between this and the import button, so the backup has to match it.
        const auto before = MigrationHome::contentsOf (home.appData());
        home.press ("ImportSettingsButton");
        EXPECT_EQ (home.message(), importTitle + "Import the instruments and settings exported on 2026-12-24? This replaces Corvane's instruments and "
                                                 "settings on this computer (they are backed up first).");
        home.answerPopup (true);

        EXPECT_EQ (home.message(), importTitle + "Import completed. Please restart your DAW (or remove Corvane from the track and add it again) to load "
                                                 "your instruments and settings - closing and reopening the Corvane window isn't enough.");

        // The backup beside the application-data folder, named by the time
        // without ":" or ".", holds the folder as it was.
        const auto backups = home.appData().getParentDirectory().findChildFiles (juce::File::findDirectories, false, "Corvane Backup *");
        // Stops the test here on a wrong count, because backups[0] is read next.
        ASSERT_EQ (backups.size(), 1);
        const auto stamp = backups[0].getFileName().fromFirstOccurrenceOf ("Corvane Backup ", false, false);
        EXPECT_TRUE (stamp.isNotEmpty());
        EXPECT_FALSE (stamp.containsAnyOf (":."));
        auto backedUp = MigrationHome::contentsOf (backups[0]);
        // The log may grow between the snapshot and the backup, so it is left out on both sides.
        backedUp.erase ("Log.txt");
        auto expectedBackup = before;
        expectedBackup.erase ("Log.txt");
        EXPECT_EQ (backedUp, expectedBackup);

        // Copied in; this computer's link file kept; every instrument
        // points at this library folder, also the one without "Samples".
        EXPECT_EQ (home.expansions().getChildFile ("Velvet/info.vxi").loadFileAsString(), "velvet");
        EXPECT_EQ (home.appData().getChildFile ("Factory_Settings.vss").loadFileAsString(), R"({ "KeySwitchMode": 2 })");
        EXPECT_EQ (home.linkFile().loadFileAsString(), home.libraryFolder.getFullPathName());

        // One instrument for each case: Velvet arrives with an old link to overwrite, Glass
        // arrives without "Samples", and Here was not part of the import.
        for (const auto* name : { "Velvet", "Glass", "Here" })
            EXPECT_EQ (home.expansions().getChildFile (juce::String (name) + "/Samples/LinkWindows").loadFileAsString(), home.libraryFolder.getFullPathName())
                << name;

        EXPECT_FALSE (home.migration().exists());
        EXPECT_TRUE (home.log().contains ("Migration: imported 4 file(s), 0 failed; backup in " + backups[0].getFullPathName())) << home.log();
    }
}

TEST (Migration, ABackupThatFailsImportsNothing)
{
    MigrationHome home;
    writeFile (home.appData().getChildFile ("AudioFiles/big.wav"), noiseBlock (400000));
    home.start();
    // The export is tiny and would fit under the limit, so only the backup of big.wav can fail.
    writeFile (home.exportedData().getChildFile ("Expansions/Velvet/info.vxi"), MigrationHome::bytesOfText ("velvet"));
    writeFile (home.manifestFile(), MigrationHome::bytesOfText (R"({ "format": 1, "product": "Corvane", "exported": "2026-12-24" })"));

    home.press ("KeySwitchSettingsButton");
    home.press ("ImportSettingsButton");
    // Copying starts with the yes, so the limit is needed around the answer and not around the
    // import button.
    withFileSizeLimit (256 * 1024, [&] { home.answerPopup (true); return 0; });

    EXPECT_EQ (home.message(), importTitle + "Corvane couldn't back up its current data, so nothing was imported. Please check there is enough free space and try again.");
    EXPECT_FALSE (home.expansions().getChildFile ("Velvet").exists());
    // The export stays in place, so the import can be tried again once there is space.
    EXPECT_TRUE (home.manifestFile().existsAsFile());
}

//==============================================================================
// A round trip

TEST (Migration, ARoundTripIntoAnotherHomeListsAndPlaysTheSameLibraries)
{
    // Holds the library folder between the two homes, since the old home and its processor are
    // gone before the fresh one is made.
    const auto carried = testHome().getNonexistentChildFile ("carried", {}, false);
    ASSERT_TRUE (carried.createDirectory().wasOk());

    juce::StringArray listedBefore;

    {
        MigrationHome old;
        writeStandardLibraries (old);
        old.start();
        old.layout();
        listedBefore = juce::StringArray::fromTokens (old.eval ("MetaDataManagement.masterList.map(function(l) { return l.Name; }).join(\"|\")").toString(), "|", "");

        old.press ("KeySwitchSettingsButton");
        old.press ("ExportSettingsButton");
        ASSERT_TRUE (old.message().contains ("Export completed.")) << old.message();

        // The user copies the library folder by hand.
        ASSERT_TRUE (old.libraryFolder.copyDirectoryTo (carried));
    }

    MigrationHome fresh;
    // A path that differs from the old one, so a sample link carried over unchanged would fail the
    // check below. It is set before the copy and the link, which both use it.
    fresh.libraryFolder = fresh.machine.home.getChildFile ("Placed Elsewhere");
    ASSERT_TRUE (carried.copyDirectoryTo (fresh.libraryFolder));
    carried.deleteRecursively();
    fresh.linkTo (fresh.libraryFolder.getFullPathName());
    fresh.startOnPage();

    fresh.press ("ImportSettingsButton");
    fresh.answerPopup (true);
    ASSERT_TRUE (fresh.message().contains ("Import completed.")) << fresh.message() << "\n" << fresh.log();

    // A new instance lists the same libraries and plays one.
    fresh.processor.reset();
    fresh.start();
    fresh.layout();
    EXPECT_EQ (juce::StringArray::fromTokens (fresh.eval ("MetaDataManagement.masterList.map(function(l) { return l.Name; }).join(\"|\")").toString(), "|", ""),
               listedBefore);
    // Two empty lists would be equal too, so this makes sure that there was something to compare.
    EXPECT_GE (listedBefore.size(), 2);

    for (const auto* name : { "Velvet", "Glass", "Ember", "Horns", "Flute" })
        EXPECT_EQ (fresh.expansions().getChildFile (juce::String (name) + "/Samples/LinkWindows").loadFileAsString(), fresh.libraryFolder.getFullPathName())
            << name;

    ASSERT_TRUE (fresh.visible ("iInstPanel2"));
    auto widgets = std::make_unique<LibraryWidgets> (fresh);
    widgets->doubleClick ("iInstPanel2", { 100.0f, 20.0f });
    widgets.reset();

    // The double-click only begins the load, so the module tree is polled until it shows the
    // library's sine.
    EXPECT_TRUE (pumpUntil ([&] { return describeModuleTree (*fresh.processor) == "Lib Velvet: Sine Velvet"; }, 10000))
        << describeModuleTree (*fresh.processor);
    ASSERT_NE (fresh.processor->getExpansionHandler().getCurrentExpansion(), nullptr);
    // The right module tree could still be silent, so a note has to give an audible level.
    EXPECT_GT (playNote (*fresh.processor), 0.1f) << describeModuleTree (*fresh.processor);
}

} // namespace vantor::test
