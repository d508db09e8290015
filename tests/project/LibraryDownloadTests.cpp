// Adding a library from within the product: "add library", the manifest
// picked through the chooser, its archives downloaded from a loopback
// server into "Corvane Downloads" inside the library folder (progress,
// pause, resume, abort), unpacked into the product's folders, the new
// instrument pointed at the library folder and the downloads removed; then
// a new instance lists the library and plays its instrument. Also every
// refusal before anything is fetched.

#include "tests/project/LibraryDownloadSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

namespace vantor::test
{
namespace
{

// Compared whole with home.message(), so the line break between the two sentences counts as well.
// The cases of the manifest refusal test share this one text; what tells them apart is the log
// line.
const juce::String cantInstall ("Can't install / This file isn't a valid Velmora Sounds instrument file, so nothing was downloaded.\n"
                                "Please use the .Vsiexp file from your Velmora Sounds purchase, or contact support@localhost.");

// The result of the load is not looked at: a file that is missing or unreadable gives an empty
// block, so a comparison with noise() fails as a plain mismatch instead of stopping the test. The
// snapshot of the failed install also calls it on folders and ignores the bytes there.
juce::MemoryBlock fileBytes (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block;
}

} // namespace

//==============================================================================
// Refusals

TEST (LibraryDownload, WithoutALibraryFolderAddLibraryOnlySaysSo)
{
    DownloadHome home;
    // The link is emptied before the start, so the product comes up without a library folder. The
    // other tests keep the link that the home sets up.
    home.linkTo ("");
    home.startPointed();

    home.press ("AddLibraryButton");
    EXPECT_EQ (home.message(), "Add Library / The default library folder is not set, please complete this in Configure Settings before downloading Libraries or Instruments");
    EXPECT_FALSE (home.visible ("GetExpansionFilePanel"));
}

TEST (LibraryDownload, AFileThatIsNoLibraryKeepsTheWindowOpen)
{
    DownloadHome home;
    home.startPointed();

    // A manifest that is valid except for its type, so the refusal can only come from "Type". The
    // archives are not served, since no request is expected.
    auto manifest = DownloadHome::manifestOf (home.libraryArchives());
    manifest.getDynamicObject()->setProperty ("Type", "Update");
    home.addLibrary (home.writeManifest (manifest));

    EXPECT_EQ (home.message(), "Download / This file does not seem to be a library or instrument file");
    // The window stays open here so that another file can be picked. A manifest of the right type
    // with unsafe contents closes it instead, as the next test checks.
    EXPECT_TRUE (home.visible ("GetExpansionFilePanel"));
    EXPECT_FALSE (home.visible ("DownLoadInstallPanel"));
    // Asked for without a path, so the list covers the online page too: the type is checked before
    // the product contacts the server at all.
    EXPECT_TRUE (home.http.getRequests().empty());
}

TEST (LibraryDownload, AnUnsafeManifestIsRefusedBeforeAnythingIsFetched)
{
    // One unsafe change to a manifest that is otherwise valid: its name for the failure trace, the
    // change itself, and the end of the log line that names the refused value.
    struct Case
    {
        const char* what;
        std::function<void (juce::var&)> change;
        const char* logged;
    };

    // Gives the step object that the manifest itself holds, not a copy: a juce::var refers to its
    // DynamicObject by reference count. A property set through the pointer therefore changes the
    // manifest, and the pointer stays good as long as the manifest keeps the step.
    const auto step0 = [] (juce::var& m) { return m["setupSteps"][0].getDynamicObject(); };

    // Each case breaks one rule and leaves the rest valid, so one check alone has to catch it.
    // manifestOf() writes the address as "localhost/lib/Demo_Instrument.vdx", for instance, and
    // the first case changes just the host. The instrument set belongs to the manifest's root, not
    // to a step, so that case does without step0.
    const std::vector<Case> cases {
        { "an address outside the host", [&] (juce::var& m) { step0 (m)->setProperty ("downloadFileName", "elsewhere.com/lib/Demo_Instrument.vdx"); },
          "download address not allowed: elsewhere.com/lib/Demo_Instrument.vdx" },
        { "a name not ending .vdx", [&] (juce::var& m) { step0 (m)->setProperty ("downloadFileDestination", "Demo_Instrument.zip"); },
          "file name not allowed: Demo_Instrument.zip" },
        { "a folder with ..", [&] (juce::var& m) { step0 (m)->setProperty ("ExpansionFolder", ".."); }, "expansion folder not allowed: .." },
        { "an instrument ../x", [] (juce::var& m) { m.getDynamicObject()->setProperty ("InstrumentSet", juce::Array<juce::var> { "../x" }); },
          "expansion folder not allowed: ../x" },
        { "location 10", [&] (juce::var& m) { step0 (m)->setProperty ("installDestination", 10); }, "install location not allowed: 10" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new home for each case, so that the log, the request list and the download folder hold
        // nothing from the case before.
        DownloadHome home;
        // The archives are really served: a manifest that got through would go on to fetch them,
        // and the request check below would see it.
        const auto archives = home.startServingTheLibrary();

        auto manifest = DownloadHome::manifestOf (archives);
        // The change comes before writeManifest(), because the product reads the JSON text of the
        // file and not this object.
        c.change (manifest);
        home.addLibrary (home.writeManifest (manifest));

        EXPECT_EQ (home.message(), cantInstall);
        EXPECT_FALSE (home.visible ("DownLoadInstallPanel"));
        EXPECT_FALSE (home.visible ("GetExpansionFilePanel"));
        EXPECT_TRUE (home.log().contains (juce::String ("Install refused - ") + c.logged)) << home.log();
        // A download begun by mistake would start a moment after the message. The pump gives it
        // that moment, since the two checks that follow look for something that did not happen.
        pumpFor (300);
        EXPECT_TRUE (home.http.getRequests ("/lib/Demo_Instrument.vdx").empty());
        EXPECT_FALSE (home.downloads().exists());
    }
}

TEST (LibraryDownload, AFolderThatCannotBeWrittenOrHasTooLittleSpaceSaysWhy)
{
    // probeRefused blocks the write test in the download folder, downloadSpace is the manifest's
    // demand in megabytes, and text is the body of the message expected under the "Add Library"
    // title.
    struct Case
    {
        const char* what;
        bool probeRefused;
        double downloadSpace;
        const char* text;
    };

    // Each case fails for one reason. The first asks for only 10 MB, so space cannot be what stops
    // it. The second asks for 1.0e12 MB, about 1.05e18 bytes, which is beyond an ordinary volume
    // but still fits a signed 64-bit byte count.
    for (const auto& c : { Case { "the probe refused", true, 10, "Corvane can't write to your Default Library Folder. Please choose a writable folder in 'Configure Settings' and try again." },
                           Case { "more space than the volume has", false, 1.0e12, "There isn't enough free space in your Default Library Folder for this download. Please free up some space, or choose another folder in 'Configure Settings', and try again." } })
    {
        SCOPED_TRACE (c.what);
        DownloadHome home;
        const auto archives = home.startServingTheLibrary();

        // A probe that cannot be written: a folder stands in its place.
        if (c.probeRefused)
            home.downloads().getChildFile ("DownloadFolder.txt").createDirectory();

        home.addLibrary (home.writeManifest (DownloadHome::manifestOf (archives, c.downloadSpace)));
        EXPECT_EQ (home.message(), juce::String ("Add Library / ") + c.text);
        EXPECT_FALSE (home.visible ("DownLoadInstallPanel"));
        pumpFor (300);
        EXPECT_TRUE (home.http.getRequests ("/lib/Demo_Instrument.vdx").empty());
    }
}

//==============================================================================
// Download and install

TEST (LibraryDownload, TheLibraryIsDownloadedInstalledListedAndPlays)
{
    juce::File appData;
    {
        DownloadHome home;
        const auto archives = home.startServingTheLibrary();
        const auto manifestFile = home.writeManifest (DownloadHome::manifestOf (archives));

        // The record follows every step: all 0 at the start, 2 as each
        // archive arrives, 3 as each one is unpacked.
        juce::StringArray seenStates;
        juce::StringArray seenLabels;
        home.addLibrary (manifestFile);

        // The condition also serves as the recorder: each poll notes the current states and label,
        // and a value already seen is not added again. That is why the wait is written out here
        // instead of using waitForCompletion(), which ends on the same two signs but keeps nothing
        // of what it passed.
        ASSERT_TRUE (pumpUntil ([&] {
            seenStates.addIfNotAlreadyThere (home.statesOfRecord());
            seenLabels.addIfNotAlreadyThere (home.text ("DownloadInstallProgressLabel2"));
            return home.text ("DownloadInstallProgressLabel2") == DownloadHome::completeText() && home.log().contains ("Install completed......");
        }, 30000)) << home.text ("DownloadInstallProgressLabel2") << "\n" << home.log();

        // (The states between, 2 after a download and 3 after an unpack,
        // last only moments here; the tests that stop part way read them.)
        EXPECT_TRUE (seenStates.contains ("0,0,0")) << seenStates.joinIntoString ("|");
        // One status for each setup step, in the manifest's order and joined by commas, read from
        // the record on disk and not from the running script.
        EXPECT_EQ (home.statesOfRecord(), "3,3,3");
        EXPECT_TRUE (seenLabels.contains ("Downloading 1 of 3 Files")) << seenLabels.joinIntoString ("|");
        EXPECT_EQ (home.text ("DownloadInstallProgressLabel3"), " Please restart the plugin to begin using it.");
        // manifestOf() does not set this property, so its presence shows that the product added
        // the folder to the record. The tests that call the installer directly have to supply it
        // themselves.
        EXPECT_EQ (home.record()["DownloadTargetFolder"].toString(), home.downloads().getFullPathName());

        // Each archive asked for under the server's path.
        for (const auto& a : archives)
            EXPECT_FALSE (home.http.getRequests ("/lib/" + a.name).empty()) << a.name;

        // The files in their folders, the link, the downloads gone.
        EXPECT_TRUE (home.expansions().getChildFile ("CorvaneDemo/info.vxi").existsAsFile());
        // noise() gives the same bytes for the same size and seed, so the expected content is made
        // again here from 300000 and 1, the values libraryArchives() used, instead of being
        // carried over from the archive.
        EXPECT_EQ (fileBytes (home.libraryFolder.getChildFile ("DemoTones.ch1")), noise (300000, 1));
        EXPECT_TRUE (home.appData().getChildFile ("CorvaneDemo.cvl").existsAsFile());
        EXPECT_TRUE (home.images().getChildFile ("demo_banner.png").existsAsFile());
        EXPECT_EQ (home.expansions().getChildFile ("CorvaneDemo/Samples/LinkWindows").loadFileAsString(), home.libraryFolder.getFullPathName());
        // The folder goes as a whole because nothing but the archives was in it. A foreign file
        // inside would keep it, which a later test covers.
        EXPECT_FALSE (home.downloads().exists());
        EXPECT_TRUE (home.log().contains ("Install completed......"));

        // The instrument shows only after a new start.
        home.processor.reset();
        // The old processor is gone before this second start, while the files on disk stay. What
        // the new instance lists therefore comes from the installed files and not from the memory
        // of the one that installed them. Nothing is downloaded any more, so the downloads need
        // not be pointed at the server again.
        home.start();
        home.layout();
        EXPECT_EQ (home.eval ("MetaDataManagement.masterList[0].Name").toString(), "Corvane Demo");
        EXPECT_TRUE (home.visible ("iInstPanel1"));

        auto widgets = std::make_unique<LibraryWidgets> (home);
        widgets->doubleClick ("iInstPanel1", { 100.0f, 20.0f });
        widgets.reset();

        // The instrument loads some time after the double-click, so the module tree is polled. The
        // expected text joins the two names that libraryArchives() gave the preset, "Lib Demo" and
        // "Sine Demo", which shows that the preset in the downloaded package is the one loaded.
        EXPECT_TRUE (pumpUntil ([&] { return describeModuleTree (*home.processor) == "Lib Demo: Sine Demo"; }))
            << describeModuleTree (*home.processor);
        // The preset has to be loaded as part of its expansion and not on its own, so an expansion
        // must be current before the note is played.
        ASSERT_NE (home.processor->getExpansionHandler().getCurrentExpansion(), nullptr);
        EXPECT_GT (playNote (*home.processor), 0.1f) << "the library's instrument";
        appData = home.appData();
    }
}

// A link file as text editors save it: the start-up check and "add
// library" read the same folder from it (the download folder was looked for
// in a path ending in the line break, and "add library" said the folder
// could not be written), and the installed instrument's link names it.
TEST (LibraryDownload, ALinkFileWithALineBreakOrBlanksServesTheStartAndAddLibraryAlike)
{
    // The "%" stands for the folder's path. The forms are a line feed, a carriage return with line
    // feed, and blanks with a tab around the path, so both ends of the text have to be trimmed.
    for (const juce::String form : { "%\n", "%\r\n", "  %\t \n" })
    {
        SCOPED_TRACE (form.quoted().toStdString());
        DownloadHome home;
        const auto path = home.libraryFolder.getFullPathName();
        // Written byte for byte (the home's own writer turns line ends into
        // "\n").
        ASSERT_TRUE (home.linkFile().replaceWithText (form.replace ("%", path), false, false, nullptr));
        // Started only after the link file was rewritten, so that the start-up check already meets
        // the odd form.
        const auto archives = home.startServingTheLibrary();

        // The check at start (750 ms after it) finds the folder: no page,
        // no note.
        pumpFor (1500);
        EXPECT_FALSE (home.log().contains ("Default Library Folder missing")) << home.log();
        EXPECT_FALSE (home.visible ("KeySwitchSettingsPanel"));
        // The expected text puts the line end directly after the path. In the third form, for
        // example, blanks and a tab left over would stand between the two and the text would not
        // be found.
        EXPECT_TRUE (home.log().contains ("USER SAMPLES FOLDER:" + path + "\n")) << "the path alone";

        home.addLibrary (home.writeManifest (DownloadHome::manifestOf (archives)));
        ASSERT_TRUE (home.waitForCompletion()) << home.message() << "\n" << home.log();
        // An empty message means that no dialog came up on the way, neither about a missing folder
        // nor about one that cannot be written.
        EXPECT_EQ (home.message(), "");
        EXPECT_TRUE (home.log().contains ("Downloading to: " + home.downloads().getFullPathName() + "\n"));
        // The instrument's own link gets the bare path, not a copy of the link file's text, so
        // later readers of it do not meet the blanks again.
        EXPECT_EQ (home.expansions().getChildFile ("CorvaneDemo/Samples/LinkWindows").loadFileAsString(), path);
        EXPECT_TRUE (home.libraryFolder.getChildFile ("DemoTones.ch1").existsAsFile());
    }
}

// The file name rule asks for ".vdx"; this shows that it ignores case, and that the download and
// the unpacking work with the name as written.
TEST (LibraryDownload, ArchiveNamesEndingInCapitalsInstallToo)
{
    DownloadHome home;
    home.startPointed();
    auto archives = home.libraryArchives();

    for (auto& a : archives)
        a.name = a.name.replace (".vdx", ".VDX");

    // Served only after the renaming, which is why the test does not use startServingTheLibrary().
    // The route, the address in the manifest and the name in the download folder all come from
    // a.name and have to agree in case.
    home.serve (archives);
    home.addLibrary (home.writeManifest (DownloadHome::manifestOf (archives)));
    ASSERT_TRUE (home.waitForCompletion()) << home.log();
    EXPECT_TRUE (home.expansions().getChildFile ("CorvaneDemo/info.vxi").existsAsFile());
}

TEST (LibraryDownload, TheDownloadFolderStaysWhenItHoldsAnotherFile)
{
    DownloadHome home;
    const auto archives = home.startServingTheLibrary();
    // The folder exists with a file of the user's before the library is added, so the product has
    // to work in a folder it did not create and leave what is not its own.
    home.downloads().createDirectory();
    home.downloads().getChildFile ("mine.txt").replaceWithText ("keep");

    home.addLibrary (home.writeManifest (DownloadHome::manifestOf (archives)));
    ASSERT_TRUE (home.waitForCompletion()) << home.log();

    EXPECT_TRUE (home.downloads().getChildFile ("mine.txt").existsAsFile());

    // The archives are removed one by one even though the folder stays, so the clean-up does not
    // depend on deleting the folder as a whole.
    for (const auto& a : archives)
        EXPECT_FALSE (home.downloads().getChildFile (a.name).exists()) << a.name;
}

// An instrument whose sample link cannot be written would find no samples:
// the install says so and keeps its archives, instead of reporting that
// all is complete (the link's failure went unnoticed before).
TEST (LibraryDownload, ASampleLinkThatCannotBeWrittenIsNoCompleteInstall)
{
    DownloadHome home;
    const auto archives = home.startServingTheLibrary();

    // A folder stands where the link file goes.
    ASSERT_TRUE (home.expansions().getChildFile ("CorvaneDemo/Samples/LinkWindows").createDirectory());

    // The downloads and all three archives go through as usual here. The blocked link comes up
    // only in the install, when there are already unpacked files to undo.
    home.addLibrary (home.writeManifest (DownloadHome::manifestOf (archives)));
    // The install's failure sets both error labels' texts, then shows them
    // one after the other: the state is read once both show.
    ASSERT_TRUE (pumpUntil ([&] { return home.visible ("DownloadInstallErrorLabel1") && home.text ("DownloadInstallErrorLabel1").startsWith ("ERROR:")
                                         && home.visible ("DownloadInstallErrorLabel2"); },
                            30000))
        << "both error labels shown\n" << home.log();

    EXPECT_EQ (home.text ("DownloadInstallErrorLabel1"), "ERROR: The sample location of this instrument could not be written:CorvaneDemo");
    EXPECT_TRUE (home.text ("DownloadInstallErrorLabel2").startsWith ("Please check that the Corvane folder")) << home.text ("DownloadInstallErrorLabel2");
    // Time for a completion that would wrongly follow the error. Without it, the checks that
    // nothing was reported as complete could pass merely by being early.
    pumpFor (300);
    EXPECT_NE (home.text ("DownloadInstallProgressLabel2"), DownloadHome::completeText());
    EXPECT_FALSE (home.log().contains ("Install completed......"));
    EXPECT_TRUE (home.log().contains ("Link file ERROR - not written for CorvaneDemo"));

    // Only the unpacked files are undone. The archives stay in the download folder, so the failure
    // does not cost the user the downloads.
    for (const auto& a : archives)
        EXPECT_TRUE (home.downloads().getChildFile (a.name).existsAsFile()) << a.name;

    // The unpacked archives are undone with it.
    EXPECT_FALSE (home.expansions().getChildFile ("CorvaneDemo/info.vxi").exists());
    // With the package above and the library file below, this covers the three folders the
    // archives unpack into: expansion, library and application data.
    EXPECT_FALSE (home.libraryFolder.getChildFile ("DemoTones.ch1").exists());
    EXPECT_FALSE (home.appData().getChildFile ("CorvaneDemo.cvl").exists());
}

TEST (LibraryDownload, ProgressTextsAndTheOnlineAndSizeNotes)
{
    // downloadSpace is in megabytes and goes into the manifest, online says whether the server's
    // page can be reached, and error1 is the note expected in the first error label.
    struct Case
    {
        const char* what;
        double downloadSpace;
        bool online;
        const char* error1;
    };

    // The first two cases stand on either side of the limit: 5001 MB adds "(an hour or more)",
    // 5000 MB does not. When the product finds itself offline, that note takes the label instead.
    // It is only a note: all three cases go on to download from the server.
    for (const auto& c : { Case { "5001 MB", 5001, true, "Depending on your internet speed this may take a little while (an hour or more)" },
                           Case { "5000 MB", 5000, true, "Depending on your internet speed this may take a little while" },
                           Case { "offline", 10, false, "The Server is reporting **NOT ONLINE**, please check your internet connection and firewall" } })
    {
        SCOPED_TRACE (c.what);
        DownloadHome home;
        home.startPointed();

        if (! c.online)
        {
            // Port 0 lets the system pick a free port. Once the socket is closed nobody listens
            // there, so a connection fails at once instead of waiting for a time-out.
            juce::StreamingSocket unused;
            unused.createListener (0, "127.0.0.1");
            const auto closed = "http://127.0.0.1:" + juce::String (unused.getBoundPort()) + "/";
            unused.close();
            // Set after startPointed(), which had pointed the check at the server's page. Both
            // entries are dead, so a second try cannot make the product count as online.
            home.globalServer().setOnlineCheckAddresses ({ closed, closed });
        }

        // The first archive streams slowly, so its progress shows.
        auto archives = home.libraryArchives();
        // zipOf() stores without compression, so the archive is a little over 200000 bytes. In
        // pieces of 4096 bytes that makes about 49 pieces, and with 20 ms between them roughly one
        // second of download in which the progress text can be read.
        archives[0].bytes = zipOf ({ { "info.vxi", noise (200000, 7) } });
        auto slow = LoopbackHttpServer::bytes (archives[0].bytes);
        slow.pieceSize = 4096;
        slow.pauseMsBetweenPieces = 20;
        home.serve (archives);
        // Has to follow serve(), which gives every archive its plain route. Set earlier, the slow
        // route would be replaced by the fast one.
        home.http.setRoute ("/lib/" + archives[0].name, slow);

        // Not enough space would stop it before: the download space only
        // chooses the note when the volume has it.
        if (c.downloadSpace > 1000 && juce::File (home.libraryFolder).getBytesFreeOnVolume() / (1024 * 1024) <= (juce::int64) c.downloadSpace)
            GTEST_SKIP() << "the test volume has less than " << c.downloadSpace << " MB free";

        home.addLibrary (home.writeManifest (DownloadHome::manifestOf (archives, c.downloadSpace)));
        ASSERT_TRUE (home.waitForLabel2 ("Downloading 1 of 3 Files")) << home.log();

        // The buttons show once the download is asked for, after the note.
        ASSERT_TRUE (pumpUntil ([&] { return home.visible ("AbortDownloadBtn"); }));
        EXPECT_EQ (home.text ("DownloadInstallErrorLabel1"), c.error1);
        EXPECT_TRUE (home.visible ("DownloadInstallErrorLabel1"));
        EXPECT_TRUE (home.visible ("PauseDownloadBtn"));

        // The whole text has to match: the percentage, three spaces, then the speed in one to four
        // digits or dots. "Complete:12%   (1.53Mb/s)" fits, for example, while "12.34" would be
        // one character too many.
        const juce::String form ("Complete:([0-9]+)%   \\(([0-9.]{1,4})Mb/s\\)");
        juce::StringArray seen;
        EXPECT_TRUE (pumpUntil ([&] {
            seen.addIfNotAlreadyThere (home.text ("DownloadInstallProgressLabel3"));
            // The last entry is the newest distinct text. When a poll reads a text seen before,
            // nothing is added and the same entry is simply tested again.
            return std::regex_match (seen[seen.size() - 1].toStdString(), std::regex (form.toStdString()));
        }, 10000)) << seen.joinIntoString ("|");

        // The case ends with the progress seen. Its first archive holds noise in place of a
        // package, so the download is stopped here and no install is awaited.
        home.press ("AbortDownloadBtn");
    }
}

TEST (LibraryDownload, PauseStopsTheDownloadAndResumeFetchesTheRest)
{
    DownloadHome home;
    home.startPointed();
    auto archives = home.libraryArchives();
    // The content differs in size and seed from the library's usual monolith, so the final
    // comparison cannot be met by the bytes of the standard archive.
    archives[1].bytes = zipOf ({ { "DemoTones.ch1", noise (600000, 3) } });
    home.serve (archives);

    // The second archive streams slowly.
    auto slow = LoopbackHttpServer::bytes (archives[1].bytes);
    // About 600000 bytes in pieces of 8192 are 74 pieces, a little over two seconds with 30 ms
    // between them. That leaves time to press PAUSE after the first 10 percent and well before the
    // end.
    slow.pieceSize = 8192;
    slow.pauseMsBetweenPieces = 30;
    home.http.setRoute ("/lib/" + archives[1].name, slow);

    home.addLibrary (home.writeManifest (DownloadHome::manifestOf (archives)));
    ASSERT_TRUE (home.waitForLabel2 ("Downloading 2 of 3 Files")) << home.log();
    // PAUSE must come after some data has arrived. With nothing on disk there would be no rest to
    // ask for, and the Range check at the end would have no meaning.
    ASSERT_TRUE (home.waitForPercent (10)) << "part of the second archive";

    // The second argument is the toggle's new value: 1 pauses the download, 0 lets it go on.
    home.press ("PauseDownloadBtn", 1);
    EXPECT_EQ (home.text ("PauseDownloadBtn"), "RESUME");
    EXPECT_EQ (home.text ("DownloadInstallProgressLabel3"), "Paused - press RESUME to continue");
    pumpFor (700);
    EXPECT_EQ (home.text ("DownloadInstallProgressLabel2"), "Downloading 2 of 3 Files") << "nothing goes on while paused";

    home.press ("PauseDownloadBtn", 0);
    EXPECT_EQ (home.text ("PauseDownloadBtn"), "PAUSE");
    ASSERT_TRUE (home.waitForCompletion()) << home.log();

    // The resume asked for the rest; the archive arrived whole (it is
    // unpacked byte for byte).
    bool ranged = false;

    // The archive is asked for more than once, the first time from its beginning. One request with
    // a byte range is enough to show that the resume continued the file.
    for (const auto& r : home.http.getRequests ("/lib/" + archives[1].name))
        ranged = ranged || r.header ("Range").startsWith ("bytes=");

    EXPECT_TRUE (ranged) << "a Range request after RESUME";
    EXPECT_EQ (fileBytes (home.libraryFolder.getChildFile ("DemoTones.ch1")), noise (600000, 3));
}

TEST (LibraryDownload, AbortDeletesThePartialArchiveAndKeepsEarlierOnes)
{
    DownloadHome home;
    auto archives = home.startServingTheLibrary();
    // Changed after the standard archives were served, so only this archive's route is replaced
    // below. The manifest is not affected, since it takes names and codes from the list but no
    // sizes or checksums. Serving the list again later offers these new bytes at full speed.
    archives[1].bytes = zipOf ({ { "DemoTones.ch1", noise (600000, 3) } });
    auto slow = LoopbackHttpServer::bytes (archives[1].bytes);
    slow.pieceSize = 8192;
    slow.pauseMsBetweenPieces = 30;
    home.http.setRoute ("/lib/" + archives[1].name, slow);

    home.addLibrary (home.writeManifest (DownloadHome::manifestOf (archives)));
    ASSERT_TRUE (home.waitForLabel2 ("Downloading 2 of 3 Files")) << home.log();
    ASSERT_TRUE (home.waitForPercent (10)) << "part of the second archive";
    const auto partial = home.downloads().getChildFile (archives[1].name);

    home.press ("AbortDownloadBtn");
    EXPECT_FALSE (home.visible ("DownLoadInstallPanel"));
    EXPECT_FALSE (home.visible ("PauseDownloadBtn"));
    // The panel closes with the button press, but the file may go a little later, when the
    // download has let go of it. The deletion is therefore waited for, while the panel is checked
    // at once.
    EXPECT_TRUE (pumpUntil ([&] { return ! partial.exists(); }, 5000)) << "the partial archive deleted";
    EXPECT_TRUE (home.downloads().getChildFile (archives[0].name).existsAsFile()) << "the earlier archive kept";
    EXPECT_TRUE (home.log().contains ("Downloads aborted by user"));

    pumpFor (800);
    // The finished first archive keeps its 2. The aborted step stays at 0 and not at some state in
    // between, so a later run treats it as not downloaded.
    EXPECT_EQ (home.statesOfRecord(), "2,0,0");
    EXPECT_TRUE (home.http.getRequests ("/lib/" + archives[2].name).empty()) << "nothing after ABORT";

    // A new start from the manifest file fetches everything again, into
    // the archive kept and in place of the aborted one.
    home.serve (archives);
    // manifestOf() writes no status, so the new manifest claims nothing as downloaded and each
    // step is fetched, whatever the record of the aborted run says.
    home.addLibrary (home.writeManifest (DownloadHome::manifestOf (archives)));
    ASSERT_TRUE (home.waitForCompletion()) << home.log();
    EXPECT_EQ (fileBytes (home.libraryFolder.getChildFile ("DemoTones.ch1")), noise (600000, 3));
}

TEST (LibraryDownload, AFinishArrivingWithAbortIsDiscarded)
{
    DownloadHome home;
    const auto archives = home.startServingTheLibrary();
    home.addLibrary (home.writeManifest (DownloadHome::manifestOf (archives)));
    // The label appears as the first download begins, so the flag set next is in place before that
    // download's end is handled.
    ASSERT_TRUE (home.waitForLabel2 ("Downloading 1 of 3 Files"));

    // The first archive's end reaches the script after ABORT was set: the
    // flag is set as the callback runs, from the script's own thread.
    home.eval ("download.aborted = true");
    // Only the script's flag was set and the button was not pressed, so the download itself runs
    // to its end. The code that handles the finish has to look at the flag and drop the result.
    EXPECT_TRUE (pumpUntil ([&] { return home.log().contains ("finished after ABORT - discarded, stopping"); }, 10000)) << home.log();
    pumpFor (800);
    EXPECT_FALSE (home.downloads().getChildFile (archives[0].name).exists());
    EXPECT_TRUE (home.http.getRequests ("/lib/" + archives[1].name).empty());
    // The archive had arrived whole, yet its step is not raised to 2. Together with the deleted
    // file this keeps the record and the folder in agreement.
    EXPECT_EQ (home.statesOfRecord(), "0,0,0");
}

TEST (LibraryDownload, PausePressedBeforeASmallArchiveArrivesGoesOnWhenReleased)
{
    DownloadHome home;
    auto archives = home.startServingTheLibrary();

    // The first archive's answer waits, so PAUSE comes before its data;
    // released later, the step is counted (finished or resumed) and the
    // next one starts.
    auto late = LoopbackHttpServer::bytes (archives[0].bytes);
    // The wait for the label and the press of PAUSE fit into these 600 ms, so the download is
    // paused before the first byte of the archive has come.
    late.delayMsBeforeAnswer = 600;
    home.http.setRoute ("/lib/" + archives[0].name, late);

    home.addLibrary (home.writeManifest (DownloadHome::manifestOf (archives)));
    ASSERT_TRUE (home.waitForLabel2 ("Downloading 1 of 3 Files"));
    home.press ("PauseDownloadBtn", 1);

    // Longer than the 600 ms the answer is held back, so the archive's data would have come during
    // the pause. The next step must still not begin.
    pumpFor (1500);
    EXPECT_EQ (home.text ("DownloadInstallProgressLabel2"), "Downloading 1 of 3 Files") << "nothing goes on while paused";
    EXPECT_TRUE (home.http.getRequests ("/lib/" + archives[1].name).empty());

    home.press ("PauseDownloadBtn", 0);
    ASSERT_TRUE (home.waitForCompletion()) << home.log();
    EXPECT_EQ (home.statesOfRecord(), "3,3,3");
    EXPECT_TRUE (home.log().contains ("Download resumed by user"));
}

TEST (LibraryDownload, AStepMarkedDownloadedIsSkippedUnlessItsArchiveIsMissing)
{
    DownloadHome home;
    const auto archives = home.startServingTheLibrary();

    // Step 0 marked downloaded without its archive, step 1 marked
    // downloaded with it, step 2 marked installed without (the installer
    // needs it all the same).
    home.placeDownloaded (archives[1]);
    // The status values follow the record's meaning: 2 is downloaded, 3 is installed. A status is
    // only a claim, and the product has to compare it with the files in the download folder.
    auto manifest = DownloadHome::manifestOf (archives);
    manifest["setupSteps"][0].getDynamicObject()->setProperty ("status", 2);
    manifest["setupSteps"][1].getDynamicObject()->setProperty ("status", 2);
    manifest["setupSteps"][2].getDynamicObject()->setProperty ("status", 3);

    home.addLibrary (home.writeManifest (manifest));
    ASSERT_TRUE (home.waitForCompletion()) << home.log();

    // Steps 0 and 2 are fetched because their files are missing. Step 1 is not asked for at all,
    // since both its mark and its file are there.
    EXPECT_FALSE (home.http.getRequests ("/lib/" + archives[0].name).empty());
    EXPECT_TRUE (home.http.getRequests ("/lib/" + archives[1].name).empty());
    EXPECT_FALSE (home.http.getRequests ("/lib/" + archives[2].name).empty());

    // The installed step 2 gets the same log text as the downloaded step 0: any mark without its
    // archive is handled in one way.
    for (const size_t i : { 0u, 2u })
        EXPECT_TRUE (home.log().contains (archives[i].name + " is marked downloaded but is missing - downloading it again")) << i;

    EXPECT_EQ (home.statesOfRecord(), "3,3,3");
}

//==============================================================================
// Installing

TEST (LibraryDownload, EachLocationCodeUnpacksIntoItsFolder)
{
    // expected is the full path where the entry must end up. Its last part also names the entry
    // inside the archive and, in part, the archive itself.
    struct Case
    {
        int code;
        const char* folder;
        juce::String expected;
    };

    DownloadHome home;
    home.startPointed();
    // Code 5 comes twice: with a folder given it unpacks into that expansion, and without one into
    // the expansion named by the library. manifestOf() leaves "ExpansionFolder" out when the
    // folder is empty, so the second case tests a missing property and not an empty one.
    const std::vector<Case> cases {
        { 2, "", home.appData().getChildFile ("two.txt").getFullPathName() },
        { 0, "", home.libraryFolder.getChildFile ("zero.txt").getFullPathName() },
        { 4, "", home.appData().getChildFile ("User Presets/four.txt").getFullPathName() },
        { 3, "", home.appData().getChildFile ("AudioFiles/three.txt").getFullPathName() },
        { 5, "Other", home.expansions().getChildFile ("Other/five.txt").getFullPathName() },
        { 5, "", home.expansions().getChildFile ("CorvaneDemo/fivename.txt").getFullPathName() },
        { 6, "", home.expansions().getChildFile ("CorvaneDemo/SampleMaps/six.txt").getFullPathName() },
        { 8, "", home.images().getChildFile ("eight.txt").getFullPathName() },
    };

    std::vector<DownloadHome::Archive> archives;

    for (const auto& c : cases)
    {
        // For code 5 and "fivename.txt" the archive becomes "Code5fivename.vdx". The code alone
        // would give both archives of code 5 the same name, and one would replace the other on the
        // server and in the download folder.
        const auto entry = juce::File (c.expected).getFileName();
        archives.push_back ({ "Code" + juce::String (c.code) + entry.upToFirstOccurrenceOf (".", false, false) + ".vdx",
                              zipOf ({ { entry, bytesOf ("code " + juce::String (c.code)) } }), c.code, c.folder });
    }

    home.serve (archives);
    auto manifest = DownloadHome::manifestOf (archives);
    // manifestOf() lists only the library itself. "Other" is added because the sample links are
    // checked for the instruments of this set, and both are expected to get one.
    manifest.getDynamicObject()->setProperty ("InstrumentSet", juce::Array<juce::var> { "CorvaneDemo", "Other" });
    home.addLibrary (home.writeManifest (manifest));
    ASSERT_TRUE (home.waitForCompletion()) << home.log();

    // Each file holds its own code, so an archive unpacked into the wrong folder shows up as wrong
    // content or as an empty text.
    for (const auto& c : cases)
        EXPECT_EQ (juce::File (c.expected).loadFileAsString(), "code " + juce::String (c.code)) << c.expected;

    for (const auto* name : { "CorvaneDemo", "Other" })
        EXPECT_EQ (home.expansions().getChildFile (name).getChildFile ("Samples/LinkWindows").loadFileAsString(),
                   home.libraryFolder.getFullPathName()) << name;
}

TEST (LibraryDownload, AMissingArchiveShowsThePanelAndRestartDownloadsItAgain)
{
    DownloadHome home;
    const auto archives = home.startServingTheLibrary();

    // An install of downloaded steps whose last archive is not there.
    home.placeDownloaded (archives[0]);
    home.placeDownloaded (archives[1]);
    auto manifest = DownloadHome::manifestOf (archives);
    // The downloader normally records this folder before it hands over. The test enters at the
    // installer, so it has to supply the folder along with the status 2 of each step.
    manifest.getDynamicObject()->setProperty ("DownloadTargetFolder", home.downloads().getFullPathName());

    for (int i = 0; i < 3; ++i)
        manifest["setupSteps"][i].getDynamicObject()->setProperty ("status", 2);

    // The manifest is written as JSON on one line, which the script reads as an object literal, so
    // it can stand directly as the call's argument.
    home.eval ("install.startInstall(" + juce::JSON::toString (manifest, true) + ")");

    // Checked without a wait: the installer looks for all the archives within this call, before it
    // starts to unpack. One missing archive is thus found while nothing has been changed yet.
    EXPECT_TRUE (home.visible ("ShowMissingArchivesPanel"));
    EXPECT_FALSE (home.visible ("DownloadInstallProgressPanel"));
    EXPECT_EQ (home.text ("ListMissingArchivesLabel1"), archives[2].name + " - MISSING");
    EXPECT_TRUE (home.log().contains ("Missing File:" + archives[2].name + " - MISSING"));
    EXPECT_FALSE (home.expansions().getChildFile ("CorvaneDemo/info.vxi").exists()) << "nothing unpacked";

    // RESTART downloads what is missing and installs.
    home.press ("ReselectAchiveFolderButton");
    ASSERT_TRUE (home.waitForCompletion()) << home.log();
    // The restart fetches only what is missing. The archives that are present keep their status
    // and are not asked for again.
    EXPECT_TRUE (home.http.getRequests ("/lib/" + archives[0].name).empty());
    EXPECT_FALSE (home.http.getRequests ("/lib/" + archives[2].name).empty());
    EXPECT_TRUE (home.expansions().getChildFile ("CorvaneDemo/info.vxi").existsAsFile());
}

TEST (LibraryDownload, AnArchiveThatDoesNotUnpackShowsTheExtractorsText)
{
    DownloadHome home;
    home.startPointed();
    auto archives = home.libraryArchives();
    // The text is served whole, so the download succeeds and the step is marked as downloaded.
    // Only the extractor can notice that it is no archive.
    archives[1].bytes = bytesOf ("this is no zip archive");
    home.serve (archives);

    home.addLibrary (home.writeManifest (DownloadHome::manifestOf (archives)));
    ASSERT_TRUE (pumpUntil ([&] { return home.text ("DownloadInstallErrorLabel1").startsWith ("ERROR:"); }, 30000)) << home.log();
    EXPECT_EQ (home.text ("DownloadInstallErrorLabel1"), "ERROR: There is a problem with the file extraction for file:" + archives[1].name);
    EXPECT_TRUE (home.visible ("DownloadInstallErrorLabel2"));
    EXPECT_NE (home.text ("DownloadInstallErrorLabel2").trim(), "");
    // The first step had been unpacked and is set back from 3 to 2 along with its files. The
    // archives are still there, so 2 remains true for all three steps.
    EXPECT_EQ (home.statesOfRecord(), "2,2,2") << "the first step is undone with the rest";
    EXPECT_FALSE (home.expansions().getChildFile ("CorvaneDemo/info.vxi").exists());
    EXPECT_TRUE (home.log().contains ("unzip Error:"));
}

// An install is whole or nothing: the second archive is damaged after an
// entry that unpacked, so the first archive's files (one of them replacing
// a file that was there, one in a new folder) and that entry are undone;
// every folder the install writes to is as before, the archives stay.
TEST (LibraryDownload, AnInstallThatFailsPartWayLeavesEveryFileAsItWas)
{
    DownloadHome home;
    home.startPointed();

    const auto second = bytesOf ("the second entry, whose stored bytes are damaged");
    // The good entry comes first, so the failure strikes after this archive has already written a
    // file. That file has to be undone too, not just the ones from the archive before.
    auto damaged = zipOf ({ { "DemoTones.ch1", noise (3000, 1) }, { "Second.ch1", second } });
    {
        // Stored uncompressed: one byte of the entry's data flipped fails its checksum.
        auto* data = static_cast<char*> (damaged.getData());
        // The entry's text can be found in the archive because it is stored as it is. With
        // compression the search would end without a match.
        const auto at = std::search (data, data + damaged.getSize(), static_cast<const char*> (second.getData()),
                                     static_cast<const char*> (second.getData()) + second.getSize());
        // Without a match the pointer is one past the block's end, and the change below would
        // write outside it. The test has to stop here.
        ASSERT_NE (at, data + damaged.getSize());
        // Index 5 is the "e" of "second", and flipping the bit 0x20 makes it "E". The length and
        // the zip structure stay the same, so only the checksum can show the damage.
        at[5] ^= 0x20;
    }

    // The first archive replaces a file that is already there and adds another in a new folder, so
    // undoing it means restoring, deleting and removing a folder. The third stands after the
    // damaged one and must not leave anything either.
    const std::vector<DownloadHome::Archive> archives {
        { "Demo_Instrument.vdx", zipOf ({ { "info.vxi", bytesOf ("new package") }, { "Extra/notes.txt", bytesOf ("new") } }), 5, "" },
        { "Demo_Samples.vdx", damaged, 0, "" },
        { "Demo_Library.vdx", zipOf ({ { "CorvaneDemo.cvl", bytesOf ("{}") } }), 2, "" },
    };

    for (const auto& a : archives)
        home.placeDownloaded (a);

    ASSERT_TRUE (home.expansions().getChildFile ("CorvaneDemo").createDirectory());
    writeFile (home.expansions().getChildFile ("CorvaneDemo/info.vxi"), bytesOf ("the package that was there"));
    writeFile (home.libraryFolder.getChildFile ("Kept.ch1"), bytesOf ("kept"));

    // Every file and folder (hidden ones too) with its bytes; the log aside.
    const auto snapshot = [&]
    {
        // Full path to content, with the bytes as hex text so that a difference can be read in the
        // failure output. A folder gets a mark that hex text cannot equal, so a file in place of a
        // folder counts as a change as well.
        std::map<juce::String, juce::String> entries;

        for (const auto& root : { home.appData(), home.libraryFolder })
            for (const auto& e : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
                if (e.getFile() != home.logFile())
                {
                    const auto bytes = fileBytes (e.getFile());
                    entries[e.getFile().getFullPathName()] = e.isDirectory() ? juce::String ("<folder>")
                                                                              : juce::String::toHexString (bytes.getData(), (int) bytes.getSize());
                }

        return entries;
    };

    // Taken after every archive and earlier file is in place and before the installer runs, so any
    // difference comes from the install alone.
    const auto before = snapshot();
    // Shows that the snapshot reaches into the download folder. Without this, the comparison could
    // not tell whether the archives stayed.
    ASSERT_TRUE (before.count (home.downloads().getChildFile ("Demo_Samples.vdx").getFullPathName()) > 0);

    auto manifest = DownloadHome::manifestOf (archives);
    manifest.getDynamicObject()->setProperty ("DownloadTargetFolder", home.downloads().getFullPathName());

    for (auto& step : *manifest["setupSteps"].getArray())
        step.getDynamicObject()->setProperty ("status", 2);

    home.eval ("install.startInstall(" + juce::JSON::toString (manifest, true) + ")");
    ASSERT_TRUE (pumpUntil ([&] { return home.text ("DownloadInstallErrorLabel1").startsWith ("ERROR:"); }, 30000)) << home.log();
    // The error text may show before the undoing has ended, so the second snapshot waits a little.
    pumpFor (300);

    EXPECT_EQ (home.text ("DownloadInstallErrorLabel1"), "ERROR: There is a problem with the file extraction for file:Demo_Samples.vdx");
    EXPECT_EQ (home.text ("DownloadInstallErrorLabel2"), "Zip entry is damaged, its checksum doesn't match: Second.ch1");
    EXPECT_NE (home.text ("DownloadInstallProgressLabel2"), DownloadHome::completeText());

    const auto after = snapshot();

    // Two passes are needed: this one finds files and folders left over, the next finds those that
    // are gone or changed. Either alone would miss what the other sees.
    for (const auto& [path, bytes] : after)
        EXPECT_TRUE (before.count (path) > 0) << "left by the failed install: " << path;

    for (const auto& [path, bytes] : before)
        EXPECT_EQ (after.count (path) > 0 ? after.at (path) : juce::String ("<gone>"), bytes) << path;

    EXPECT_EQ (home.expansions().getChildFile ("CorvaneDemo/info.vxi").loadFileAsString(), "the package that was there");
}

// An archive that went after the install's check (while an earlier one
// unpacked): the extraction would take it for an empty archive and the
// step as installed, and the install would end as complete.
TEST (LibraryDownload, AnArchiveGoneBeforeItsStepUnpacksIsAnError)
{
    DownloadHome home;
    home.startPointed();
    const auto archives = home.libraryArchives();

    for (const auto& a : archives)
        home.placeDownloaded (a);

    auto manifest = DownloadHome::manifestOf (archives);
    manifest.getDynamicObject()->setProperty ("DownloadTargetFolder", home.downloads().getFullPathName());

    for (auto& step : *manifest["setupSteps"].getArray())
        step.getDynamicObject()->setProperty ("status", 2);

    // The installer at its second step, as the first one has unpacked.
    ASSERT_TRUE (home.downloads().getChildFile (archives[1].name).deleteFile());
    // startInstall() would find the missing archive in its own check, so it is passed by. The
    // manifest and the folder it would have set are set by hand, and the installer is entered at
    // index 1, its second step. Each statement is evaluated on its own, so a script error names
    // the one that failed.
    for (const auto& statement : { "install.manifest = " + juce::JSON::toString (manifest, true),
                                   "install.downloadFolder = FileSystem.fromAbsolutePath(" + home.downloads().getFullPathName().quoted() + ")",
                                   juce::String ("install.executeInstallStep(1)") })
        ASSERT_FALSE (home.eval (statement).toString().startsWith ("error:")) << statement << ": " << home.eval (statement).toString();

    ASSERT_TRUE (pumpUntil ([&] { return home.text ("DownloadInstallErrorLabel1").startsWith ("ERROR:"); }, 10000)) << home.log();
    EXPECT_EQ (home.text ("DownloadInstallErrorLabel1"), "ERROR: There is a problem with the file extraction for file:" + archives[1].name);
    EXPECT_TRUE (home.text ("DownloadInstallErrorLabel2").startsWith ("The archive is missing: ")) << home.text ("DownloadInstallErrorLabel2");
    pumpFor (300);
    EXPECT_NE (home.text ("DownloadInstallProgressLabel2"), DownloadHome::completeText());
    // The third archive is present and would unpack. That its file is absent shows that the
    // installer stopped at the failed step.
    EXPECT_FALSE (home.appData().getChildFile ("CorvaneDemo.cvl").exists()) << "the step after it";
}

} // namespace vantor::test

namespace vantor::test
{

TEST (LibraryDownload, ADownloadThatFailsSaysSoAndStopsThere)
{
    DownloadHome home;
    const auto archives = home.startServingTheLibrary();
    // Set after the library was served, so it replaces the second archive's route alone: the first
    // download succeeds and the failure comes in the middle of the run.
    home.http.setRoute ("/lib/" + archives[1].name, LoopbackHttpServer::text ("gone", 404));

    home.addLibrary (home.writeManifest (DownloadHome::manifestOf (archives)));
    ASSERT_TRUE (home.waitForLabel2 ("Download problem..." + archives[1].name + " Failed to download correctly")) << home.log();
    EXPECT_EQ (home.text ("DownloadInstallProgressLabel3"),
               "Ensure your internet connection is working. If this problem persists please contact support@localhost");
    EXPECT_TRUE (pumpUntil ([&] { return home.log().contains ("Download error..."); }));
    // A failed download is told in the progress labels. The error label is not shown for it,
    // unlike for a failed install.
    EXPECT_FALSE (home.visible ("DownloadInstallErrorLabel1"));

    pumpFor (800);
    // The first archive keeps its 2, and the failed step stays at 0 like the one that was not
    // reached, so none of them is taken for downloaded by mistake.
    EXPECT_EQ (home.statesOfRecord(), "2,0,0");
    EXPECT_TRUE (home.http.getRequests ("/lib/" + archives[2].name).empty());

    // Tried again once the server has it: the failed download does not
    // stand in the way.
    home.serve (archives);
    home.addLibrary (home.writeManifest (DownloadHome::manifestOf (archives)));
    ASSERT_TRUE (home.waitForCompletion()) << home.log();
    EXPECT_EQ (home.statesOfRecord(), "3,3,3");
}

// A server that goes quiet part way through an archive: the download ends
// as failed with the download-problem texts once it brought less than 100
// bytes a second for the download time-out (30 s; shortened here), keeps
// what arrived as PAUSE does, and RESUME asks for the rest and completes the
// install. (It used to keep "Complete:8%" on screen with nothing to press.)
TEST (LibraryDownload, ADownloadFromAServerGoneQuietFailsAndResumeCompletesIt)
{
    DownloadHome home;
    home.startPointed();
    // Checked before it is shortened, so the test still holds the product to its real value
    // although it does not wait that long.
    EXPECT_EQ (home.globalServer().getDownloadTimeoutMs(), 30000) << "the product's time-out";
    home.globalServer().setDownloadTimeout (1500);

    auto archives = home.libraryArchives();
    archives[1].bytes = zipOf ({ { "DemoTones.ch1", noise (600000, 3) } });
    home.serve (archives);

    auto quiet = LoopbackHttpServer::bytes (archives[1].bytes);
    // The server stops after a third of the roughly 600000 bytes. The connection neither ends nor
    // reports an error, so only the time-out can end the download.
    quiet.stallAfterBytes = 200000;
    home.http.setRoute ("/lib/" + archives[1].name, quiet);

    home.addLibrary (home.writeManifest (DownloadHome::manifestOf (archives)));
    ASSERT_TRUE (home.waitForLabel2 ("Download problem..." + archives[1].name + " Failed to download correctly", 60000)) << home.log();
    EXPECT_EQ (home.text ("DownloadInstallProgressLabel3"),
               "Ensure your internet connection is working. If this problem persists please contact support@localhost");
    // (The script goes on with the log and the toggle after the texts.)
    ASSERT_TRUE (pumpUntil ([&] { return home.log().contains ("Download can be resumed: "); })) << home.log();
    EXPECT_TRUE (home.log().contains ("Download error... The transfer stalled")) << home.log();

    // What arrived is kept, and the toggle offers RESUME.
    const auto partial = home.downloads().getChildFile (archives[1].name);
    // The server sent this many bytes before it went quiet, so the part on disk must not be
    // smaller: nothing is cut off or deleted when the transfer is given up.
    EXPECT_GE (partial.getSize(), 200000);
    EXPECT_EQ (home.text ("PauseDownloadBtn"), "RESUME");
    EXPECT_TRUE (home.visible ("PauseDownloadBtn"));
    EXPECT_EQ (home.statesOfRecord(), "2,0,0");

    // The server answers again: RESUME fetches the rest.
    home.serve (archives);
    // The test did not press PAUSE before. The failure itself had switched the toggle to RESUME,
    // and setting it to 0 takes the same way on as after a pause.
    home.press ("PauseDownloadBtn", 0);
    EXPECT_EQ (home.text ("PauseDownloadBtn"), "PAUSE");
    ASSERT_TRUE (home.waitForCompletion()) << home.log();
    EXPECT_EQ (home.statesOfRecord(), "3,3,3");

    bool ranged = false;

    for (const auto& r : home.http.getRequests ("/lib/" + archives[1].name))
        ranged = ranged || r.header ("Range").startsWith ("bytes=");

    EXPECT_TRUE (ranged) << "the rest asked for with a Range request";
    EXPECT_EQ (fileBytes (home.libraryFolder.getChildFile ("DemoTones.ch1")), noise (600000, 3));
}

// An archive whose address redirects to a host other than the download
// server's is refused as a foreign address in the manifest is: the other
// host is never asked, nothing is written into the download folder.
TEST (LibraryDownload, ARedirectToAnotherHostIsRefusedBeforeAnythingIsWritten)
{
    DownloadHome home;
    const auto archives = home.startServingTheLibrary();
    LoopbackHttpServer::Route away;
    // The target is the same server under the name "localhost", which counts as another host. A
    // request that followed the redirect would therefore land in this server's own list, where its
    // absence can be checked.
    away.redirectTo = "http://localhost:" + juce::String (home.http.getPort()) + "/elsewhere/" + archives[1].name;
    home.http.setRoute ("/lib/" + archives[1].name, away);
    // The target would answer with the right bytes. If the redirect were followed the download
    // would succeed, so the failure can only come from the refusal.
    home.http.setRoute ("/elsewhere/" + archives[1].name, LoopbackHttpServer::bytes (archives[1].bytes));

    home.addLibrary (home.writeManifest (DownloadHome::manifestOf (archives)));
    ASSERT_TRUE (home.waitForLabel2 ("Download problem..." + archives[1].name + " Failed to download correctly")) << home.log();
    ASSERT_TRUE (pumpUntil ([&] { return home.log().contains ("Download error..."); })) << home.log();
    EXPECT_TRUE (home.log().contains ("Download error... The server redirected to another host (localhost): refused")) << home.log();
    EXPECT_TRUE (home.http.getRequests ("/elsewhere/" + archives[1].name).empty()) << "the other host never asked";
    EXPECT_FALSE (home.downloads().getChildFile (archives[1].name).exists()) << "nothing written";
    // Unlike after a stalled transfer, no part of the archive is on disk, so the toggle does not
    // offer RESUME.
    EXPECT_EQ (home.text ("PauseDownloadBtn"), "PAUSE") << "nothing to resume";
    EXPECT_EQ (home.statesOfRecord(), "2,0,0");
    EXPECT_FALSE (home.expansions().getChildFile ("CorvaneDemo").exists());
}

// An install started with the archives in place (as the downloader hands
// over), the manifest changed first.
struct InstallCase
{
    const char* what;
    // Applied last, after the folder and the statuses are set, so the manifest is complete but for
    // this one change.
    std::function<void (juce::var&)> change;
    juce::String message;
};

TEST (LibraryDownload, TheInstallChecksTheManifestAndTheRoomAgain)
{
    // The second case asks for 1024 * 1024 * 1024 MB, and divided by 1024 that is the 1048576.00
    // Gb in the message. The first text says that nothing was installed, where the same fault
    // found before the download says that nothing was downloaded.
    const std::vector<InstallCase> cases {
        { "location 10", [] (juce::var& m) { m["setupSteps"][0].getDynamicObject()->setProperty ("installDestination", 10); },
          "Can't install / This file isn't a valid Velmora Sounds instrument file, so nothing was installed.\nPlease contact support@localhost." },
        { "more room than the volume has", [] (juce::var& m) { m.getDynamicObject()->setProperty ("samplerSpace", 1024.0 * 1024.0 * 1024.0); },
          "Install / There isnt enough room in the current samples folder for this install(1048576.00 Gb). Please relocate the samples folder, "
          "from the settings window, and restart this process)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DownloadHome home;
        const auto archives = home.startServingTheLibrary();

        for (const auto& a : archives)
            home.placeDownloaded (a);

        auto manifest = DownloadHome::manifestOf (archives);
        manifest.getDynamicObject()->setProperty ("DownloadTargetFolder", home.downloads().getFullPathName());

        for (int i = 0; i < 3; ++i)
            manifest["setupSteps"][i].getDynamicObject()->setProperty ("status", 2);

        c.change (manifest);
        home.eval ("install.startInstall(" + juce::JSON::toString (manifest, true) + ")");

        // Read right after the call: both checks run before the first archive is touched, so there
        // is nothing to wait for.
        EXPECT_EQ (home.message(), c.message);
        EXPECT_FALSE (home.visible ("DownLoadInstallPanel"));
        EXPECT_FALSE (home.expansions().getChildFile ("CorvaneDemo/info.vxi").exists()) << "nothing unpacked";
        EXPECT_TRUE (home.downloads().getChildFile (archives[0].name).existsAsFile()) << "the archives kept";
    }
}

TEST (LibraryDownload, WithoutASampleFolderTheInstallAsksForOne)
{
    DownloadHome home;
    const auto archives = home.startServingTheLibrary();

    for (const auto& a : archives)
        home.placeDownloaded (a);

    // The two demands differ on purpose: 10 MB for the downloads, 20 MB for the samples. The
    // sample demand is what the folder choice below is measured against.
    auto manifest = DownloadHome::manifestOf (archives, 10, 20);
    manifest.getDynamicObject()->setProperty ("DownloadTargetFolder", home.downloads().getFullPathName());

    for (int i = 0; i < 3; ++i)
        manifest["setupSteps"][i].getDynamicObject()->setProperty ("status", 2);

    // Only the running script loses its folder. The link file on disk still names the library
    // folder, which lets the test see below exactly when the product rewrites it.
    home.eval ("destinations.USER_SAMPLES_FOLDER = \"\"");
    home.eval ("install.startInstall(" + juce::JSON::toString (manifest, true) + ")");

    ASSERT_TRUE (home.visible ("GetLinkPanel"));
    EXPECT_FALSE (home.visible ("DownloadInstallProgressPanel"));
    EXPECT_EQ (home.text ("GetLinkDirectoryLabel1"), "Corvane installs samples in a user defined location. Please select a folder.");
    EXPECT_EQ (home.text ("GetLinkDirectoryLabel2"), "Please select the fastest drive you have available(SSD etc.)");

    const auto samples = home.machine.home.getChildFile ("Fast Drive");
    ASSERT_TRUE (samples.createDirectory().wasOk());

    // A path put into the result field and the text that ACCEPT must answer with. In both cases
    // the panel's second label carries the reason.
    struct Step
    {
        juce::String path;
        juce::String label2;
    };

    // ACCEPT without a path, with a folder that is not there; then with a
    // real one (BROWSE answered through the chooser).
    for (const auto& s : { Step { "", "You must select a folder to install data. Please select a folder." },
                           Step { samples.getChildFile ("missing").getFullPathName(),
                                  "Selected folder is not an existing location. Please select an existing location." } })
    {
        // The field is set directly because the chooser would not give an empty path or a folder
        // that does not exist.
        home.eval ("install.linkResult.set(\"text\", " + s.path.quoted() + ")");
        home.press ("AcceptLinkDirectoryButton");
        EXPECT_EQ (home.text ("GetLinkDirectoryLabel2"), s.label2);
    }

    // The answer is queued before the button is pressed, since the chooser takes it from the queue
    // when it opens.
    home.dialogs.fileAnswers.push_back ({ samples });
    home.press ("BrowseForLinkDirectoryButton");
    ASSERT_TRUE (pumpUntil ([&] { return home.text ("LinkDirectoryResult") == samples.getFullPathName(); }));

    // Too little room for the install's samples first.
    home.eval ("install.manifest.samplerSpace = 1.0e12");
    home.press ("AcceptLinkDirectoryButton");
    EXPECT_TRUE (home.text ("GetLinkDirectoryLabel2").startsWith ("Insufficient space. Reports:")) << home.text ("GetLinkDirectoryLabel2");
    EXPECT_TRUE (home.text ("GetLinkDirectoryLabel2").endsWith ("MB. Please select an alternate folder."));
    // The refused folder must not be stored: the link keeps the library folder until a choice
    // passes all the checks.
    EXPECT_EQ (home.appData().getChildFile ("LinkWindows").loadFileAsString(), home.libraryFolder.getFullPathName());

    // Back to the manifest's first value, so the same folder is now accepted and the install goes
    // on from the panel without a new start.
    home.eval ("install.manifest.samplerSpace = 20");
    home.press ("AcceptLinkDirectoryButton");
    ASSERT_TRUE (home.waitForCompletion()) << home.log();
    EXPECT_EQ (home.appData().getChildFile ("LinkWindows").loadFileAsString(), samples.getFullPathName());
    EXPECT_TRUE (samples.getChildFile ("DemoTones.ch1").existsAsFile()) << "the samples in the chosen folder";
    // The instrument's link follows the newly chosen folder and not the library folder the test
    // began with, so it points to where the monolith was just unpacked.
    EXPECT_EQ (home.expansions().getChildFile ("CorvaneDemo/Samples/LinkWindows").loadFileAsString(), samples.getFullPathName());
    EXPECT_TRUE (home.log().contains ("User accepted Samples location dir:" + samples.getFullPathName()));
}

} // namespace vantor::test

namespace vantor::test
{

TEST (LibraryDownload, EveryInstalledInstrumentButFileBasedOnesCanBePointedAtAFolder)
{
    // The plain library home is enough, since nothing is downloaded here. The libraries and the
    // file-based one must be in place before the start, when the product lists them.
    LibraryHome home;
    home.installLibrary ("Velvet");
    home.installLibrary ("Glass");

    // A file-based library keeps its own samples.
    const auto fileBased = home.expansions().getChildFile ("Plain");
    ASSERT_TRUE (fileBased.createDirectory().wasOk());
    ASSERT_TRUE (fileBased.getChildFile ("expansion_info.xml").replaceWithText ("<ExpansionInfo Name=\"Plain\"/>"));
    home.start();

    // All three are known to the script, sorted by name although "Velvet" was installed first. The
    // file-based one is thus left out below because of its kind and not because it was not found.
    EXPECT_EQ (home.json ("expansionList.map(function(e) { return e.getProperties().Name; })").removeCharacters (" \n"), "[\"Glass\",\"Plain\",\"Velvet\"]");
    // The folder is not created by the test: the path is written into the links as given, without
    // a check that it exists.
    home.eval ("LinkFileManagement.changeAllExpansionLinks(\"/elsewhere/Samples\")");

    for (const auto* name : { "Velvet", "Glass" })
        EXPECT_EQ (home.expansions().getChildFile (name).getChildFile ("Samples/LinkWindows").loadFileAsString(), "/elsewhere/Samples") << name;

    EXPECT_FALSE (fileBased.getChildFile ("Samples/LinkWindows").exists());
    EXPECT_TRUE (home.log().contains ("Changing link:" + home.expansions().getChildFile ("Glass/Samples/LinkWindows").getFullPathName()));
}

} // namespace vantor::test
