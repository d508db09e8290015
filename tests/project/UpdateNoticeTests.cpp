// The update notices of the home screen and the instrument updates, in a
// processor made as the plug-in makes it, in a temporary home: the update
// information answered by a loopback server (the product asks the maker's
// address at start; the tests point it at their server and ask again), the
// notice lines and their places, the update list, updates run one after the
// other through the downloader and the installer with their record, and the
// failures that stop the queue.

#include "tests/project/LibraryDownloadSupport.h"
#include "platform/shell/DesktopShell.h"

#include <gtest/gtest.h>

#include <mutex>

namespace vantor::test
{
namespace
{

const juce::String restartText ("\n\nPlease restart your DAW to use the new version. Corvane only reads instruments when it loads, "
                                "so closing the plugin window is not enough.");

juce::String couldNotDownload (const juce::String& name)
{
    return "Update / The update for " + name + " couldn't be downloaded. Please check your internet connection and try again.\n\n"
           "If it keeps happening, contact support@localhost.";
}

struct UpdateHome : DownloadHome
{
    // Installs the libraries, starts the product pointed at the server and
    // answers its question for the update information with the text.
    void startWithUpdateInfo (const juce::StringArray& installed, const juce::String& info)
    {
        for (const auto& name : installed)
            installLibrary (name);

        http.setRoute ("/updates.json", LoopbackHttpServer::text (info, 200, "application/json"));
        startPointed();
        eval ("UpdateNotice.setInfoAddress(" + (http.getBaseUrl() + "updates.json").quoted() + ")");
        eval ("UpdateNotice.requestUpdateInfo()");
        EXPECT_TRUE (pumpUntil ([&] { return (int) eval ("UpdateNotice.infoAnswered") == (int) eval ("UpdateNotice.infoRequest"); }, 20000))
            << "the answer to the update information";
    }

    // The update information with the version and one manifest address on
    // the server for each name.
    juce::String infoFor (const juce::String& version, const juce::StringArray& names) const
    {
        auto* instruments = new juce::DynamicObject();

        for (const auto& name : names)
            instruments->setProperty (name, http.getBaseUrl() + "manifests/" + name + ".Vsiexp");

        auto* root = new juce::DynamicObject();
        root->setProperty ("version", version);
        root->setProperty ("instruments", juce::var (instruments));
        return juce::JSON::toString (juce::var (root));
    }

    // An update of the instrument: one archive with a new file for its
    // folder and a replacement of its package's neighbour "notes.txt".
    juce::var updateManifestOf (const juce::String& name) const
    {
        auto* step = new juce::DynamicObject();
        step->setProperty ("downloadFileName", "localhost/lib/" + name + "_Update.vdx");
        step->setProperty ("downloadFileDestination", name + "_Update.vdx");
        step->setProperty ("downloadFileContents", name + " update");
        step->setProperty ("installDestination", 5);
        step->setProperty ("ExpansionFolder", name);

        auto* root = new juce::DynamicObject();
        root->setProperty ("Type", "Expansion");
        root->setProperty ("setupSteps", juce::Array<juce::var> { juce::var (step) });
        return juce::var (root);
    }

    // Serves the update of the instrument: its manifest and its archive.
    void serveUpdate (const juce::String& name, int manifestDelayMs = 0)
    {
        auto manifest = LoopbackHttpServer::text (juce::JSON::toString (updateManifestOf (name)), 200, "application/json");
        manifest.delayMsBeforeAnswer = manifestDelayMs;
        http.setRoute ("/manifests/" + name + ".Vsiexp", manifest);
        http.setRoute ("/lib/" + name + "_Update.vdx", LoopbackHttpServer::bytes (zipOf ({ { "notes.txt", bytesOf ("updated " + name) } })));
    }

    juce::File notesOf (const juce::String& name) const { return expansions().getChildFile (name).getChildFile ("notes.txt"); }

    juce::var lines() const { return eval ("Content.getComponent(\"UpdateNoticePanel\").data.lines"); }
    juce::String lineText (int i) const { return lines()[i]["text"].toString(); }

    // The text width as the notice measures it, rounded up.
    int textWidth (const juce::String& text) const
    {
        return (int) std::ceil ((double) eval ("Engine.getStringWidth(" + text.quoted() + ", \"Barlow\", 22, 0)"));
    }

    // A name as the notices show it: a blank before a capital that follows
    // a lower-case letter.
    static juce::String displayNameOf (const juce::String& name)
    {
        juce::String shown;

        for (int i = 0; i < name.length(); ++i)
        {
            if (i > 0 && juce::CharacterFunctions::isUpperCase (name[i]) && juce::CharacterFunctions::isLowerCase (name[i - 1]))
                shown << " ";

            shown << juce::String::charToString (name[i]);
        }

        return shown;
    }

    bool waitForMessage (const juce::String& startingWith, int timeoutMs = 60000) const
    {
        return pumpUntil ([&] { return message().startsWith (startingWith); }, timeoutMs);
    }

    int number (const juce::String& name, const char* id) const { return (int) property (name, id); }
};

// Records the addresses the shell is asked to open.
struct ShellRecorder
{
    ShellRecorder()
    {
        platform::shell::setRecorder ([this] (platform::shell::Action action, const juce::StringArray& arguments) {
            const std::lock_guard<std::mutex> sl (lock);

            if (action == platform::shell::Action::browse)
                opened.add (arguments.joinIntoString (" "));

            return true;
        });
    }

    ~ShellRecorder() { platform::shell::setRecorder ({}); }

    juce::String all() const
    {
        const std::lock_guard<std::mutex> sl (lock);
        return opened.joinIntoString ("|");
    }

    mutable std::mutex lock;
    juce::StringArray opened;
};

} // namespace

//==============================================================================
// Notice lines

TEST (UpdateNotice, TheLinesFollowTheUpdateInformation)
{
    struct Case
    {
        const char* what;
        const char* version;
        juce::StringArray pending;
        juce::StringArray texts;
        juce::StringArray buttons;
    };

    const std::vector<Case> cases {
        { "the running version", "1.0.1", {}, {}, {} },
        { "a newer version", "1.0.2", {}, { "A new version of Corvane is available" }, { "DOWNLOAD" } },
        { "one instrument", "1.0.1", { "StringEnsemble" }, { "A new version of String Ensemble is available" }, { "DOWNLOAD" } },
        { "two instruments and a newer version", "1.0.2", { "StringEnsemble", "Horns" },
          { "A new version of Corvane is available", "Updates are available for 2 instruments" }, { "DOWNLOAD", "VIEW UPDATES" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        UpdateHome home;
        home.startWithUpdateInfo ({ "StringEnsemble", "Horns", "Velvet" }, home.infoFor (c.version, c.pending));

        EXPECT_EQ (home.visible ("UpdateNoticePanel"), ! c.texts.isEmpty());
        ASSERT_EQ (home.lines().size(), c.texts.size());

        const int rowY[] = { 378, 418 };

        for (int i = 0; i < 2; ++i)
        {
            const auto button = "UpdateNoticeButton" + juce::String (i + 1);

            if (i >= c.texts.size())
            {
                EXPECT_FALSE (home.visible (button)) << i;
                continue;
            }

            const auto tw = home.textWidth (c.texts[i]);
            const auto buttonWidth = c.buttons[i] == "DOWNLOAD" ? 110 : 130;
            const auto x = juce::roundToInt (452.0 - (tw + 14 + buttonWidth) / 2.0);

            EXPECT_EQ (home.lineText (i), c.texts[i]);
            const auto area = home.lines()[i]["area"];
            EXPECT_EQ ((int) area[0], x);
            EXPECT_EQ ((int) area[1], rowY[i] - 370);
            EXPECT_EQ ((int) area[2], tw + 4);
            EXPECT_EQ ((int) area[3], 30);
            EXPECT_TRUE (home.visible (button));
            EXPECT_EQ (home.text (button), c.buttons[i]);
            EXPECT_EQ (home.number (button, "x"), x + tw + 14);
            EXPECT_EQ (home.number (button, "y"), rowY[i]);
            EXPECT_EQ (home.number (button, "width"), buttonWidth);
        }
    }
}

TEST (UpdateNotice, AnAnswerThatTellsNothingUsableGivesNoLine)
{
    struct Case
    {
        const char* what;
        juce::String info;
        int status;
    };

    const std::vector<Case> cases {
        { "no JSON", "this is not json", 200 },
        { "an array", "[1, 2]", 200 },
        { "a failed answer", R"({ "version": "2.0.0", "instruments": { "Horns": "http://127.0.0.1:1/x.Vsiexp" } })", 500 },
        { "a version that is no text, addresses that are empty or of instruments not installed",
          R"({ "version": 2, "instruments": { "Horns": "", "Velvet": "  ", "Tuba": "http://127.0.0.1:1/x.Vsiexp", "Glass": 5 } })", 200 },
        { "instruments that are no object", R"({ "version": "", "instruments": [ "Horns" ] })", 200 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        UpdateHome home;

        for (const auto& name : { "Horns", "Velvet", "Glass" })
            home.installLibrary (name);

        home.http.setRoute ("/updates.json", LoopbackHttpServer::text (c.info, c.status, "application/json"));
        home.startPointed();
        home.eval ("UpdateNotice.setInfoAddress(" + (home.http.getBaseUrl() + "updates.json").quoted() + ")");
        home.eval ("UpdateNotice.requestUpdateInfo()");
        ASSERT_TRUE (pumpUntil ([&] { return (int) home.eval ("UpdateNotice.infoAnswered") == (int) home.eval ("UpdateNotice.infoRequest"); }, 20000));

        EXPECT_FALSE (home.visible ("UpdateNoticePanel"));
        EXPECT_EQ (home.lines().size(), 0);
        EXPECT_EQ ((int) home.eval ("UpdateNotice.pendingUpdates().length"), 0);
    }

    // An address with no host, or of another kind than the web's, asks
    // nothing: the lines follow at once.
    UpdateHome home;
    home.startPointed();
    home.http.setRoute ("/updates.json", LoopbackHttpServer::text (R"({ "version": "2.0.0" })", 200, "application/json"));
    const auto port = juce::String (home.http.getPort());

    for (const auto& address : { juce::String ("not an address"), "ftp://127.0.0.1:" + port + "/updates.json",
                                 "file://" + home.appData().getFullPathName() + "/updates.json", "gopher://127.0.0.1:" + port + "/updates.json" })
    {
        SCOPED_TRACE (address);
        home.eval ("UpdateNotice.setInfoAddress(" + address.quoted() + ")");
        home.eval ("UpdateNotice.requestUpdateInfo()");
        EXPECT_EQ ((int) home.eval ("UpdateNotice.infoAnswered"), (int) home.eval ("UpdateNotice.infoRequest"));
        EXPECT_FALSE (home.visible ("UpdateNoticePanel"));
    }
}

TEST (UpdateNotice, DownloadOfTheProductLineOpensTheWebPage)
{
    ShellRecorder shell;
    UpdateHome home;
    home.startWithUpdateInfo ({}, home.infoFor ("1.0.2", {}));

    home.press ("UpdateNoticeButton1");
    EXPECT_TRUE (pumpUntil ([&] { return shell.all().contains ("http://127.0.0.1:8149/"); })) << shell.all();
    EXPECT_TRUE (home.http.getRequests ("/manifests").empty());
}

//==============================================================================
// The update list and running updates

TEST (UpdateNotice, NineUpdatesListSevenRowsAndUpdateAllRunsThemInOrder)
{
    juce::StringArray names;

    for (const auto* n : { "Alto", "Bass", "Cello", "Drum", "Echo", "Flute", "Gong", "Harp", "Isle" })
        names.add (juce::String (n) + "Keys");

    UpdateHome home;
    home.startWithUpdateInfo (names, home.infoFor ("1.0.1", names));

    EXPECT_EQ (home.lineText (0), "Updates are available for 9 instruments");
    home.press ("UpdateNoticeButton1");
    ASSERT_TRUE (home.visible ("UpdatesListPanel"));

    // Seven rows and the "more" line: h = 136 + 8 x 40 + 90.
    const auto h = 136 + 8 * 40 + 90;
    const auto boxX = (1145 - 700) / 2;
    const auto boxY = (594 - h) / 2;
    const auto box = home.eval ("Content.getComponent(\"UpdatesListPanel\").data.box");
    EXPECT_EQ ((int) box[0], boxX);
    EXPECT_EQ ((int) box[1], boxY);
    EXPECT_EQ ((int) box[2], 700);
    EXPECT_EQ ((int) box[3], h);
    EXPECT_EQ (home.eval ("Content.getComponent(\"UpdatesListPanel\").data.more").toString(), "and 2 more (UPDATE ALL includes them)");
    EXPECT_EQ (home.eval ("Content.getComponent(\"UpdatesListPanel\").data.names.join(\"|\")").toString(),
               "Alto Keys|Bass Keys|Cello Keys|Drum Keys|Echo Keys|Flute Keys|Gong Keys");

    for (int i = 0; i < 7; ++i)
    {
        const auto row = "UpdatesListRow" + juce::String (i + 1);
        EXPECT_TRUE (home.visible (row)) << row;
        EXPECT_EQ (home.number (row, "x"), boxX + 700 - 60 - 110) << row;
        EXPECT_EQ (home.number (row, "y"), boxY + 136 + 40 * i + 4) << row;
    }

    EXPECT_EQ (home.number ("UpdatesListAll", "x"), boxX + 350 - 150);
    EXPECT_EQ (home.number ("UpdatesListAll", "y"), boxY + h - 60);
    EXPECT_EQ (home.number ("UpdatesListClose", "x"), boxX + 350 + 10);
    EXPECT_EQ (home.number ("UpdatesListClose", "y"), boxY + h - 60);

    // Each manifest after the first answers late, so the text between two
    // updates stays long enough to be seen.
    for (int i = 0; i < names.size(); ++i)
        home.serveUpdate (names[i], i == 0 ? 0 : 400);

    home.press ("UpdatesListAll");
    EXPECT_FALSE (home.visible ("UpdatesListPanel"));

    bool sawBetween = false;
    ASSERT_TRUE (pumpUntil ([&] {
        sawBetween = sawBetween || (home.text ("DownloadInstallProgressLabel2") == " Update installed. Starting the next update..."
                                    && home.text ("DownloadInstallProgressLabel3") == " Please keep Corvane open until all updates are finished.");
        return home.message().startsWith ("Update Complete");
    }, 120000)) << home.log();

    EXPECT_TRUE (sawBetween);
    EXPECT_EQ (home.message(), "Update Complete / Alto Keys, Bass Keys, Cello Keys, Drum Keys, Echo Keys, Flute Keys, Gong Keys, Harp Keys, Isle Keys have been updated."
                                   + restartText);

    // In order, each one downloaded and installed.
    const auto log = home.log();
    int previous = -1;

    for (const auto& name : names)
    {
        const auto at = log.indexOf ("Update: installing " + UpdateHome::displayNameOf (name) + " (1 file(s))");
        EXPECT_GT (at, previous) << name;
        previous = at;
        EXPECT_TRUE (log.contains ("Update: " + UpdateHome::displayNameOf (name) + " installed")) << name;
        EXPECT_EQ (home.notesOf (name).loadFileAsString(), "updated " + name);
        EXPECT_EQ (home.expansions().getChildFile (name + "/Samples/LinkWindows").loadFileAsString(), home.libraryFolder.getFullPathName());
    }

    // The record is the last update's, every step installed; the manifest
    // file is gone; the download window hid; the lines went.
    const auto record = home.read ("updateManifest.json");
    EXPECT_EQ (record["setupSteps"][0]["downloadFileDestination"].toString(), "IsleKeys_Update.vdx");
    EXPECT_EQ ((int) record["setupSteps"][0]["status"], 3);
    EXPECT_FALSE (home.appData().getChildFile ("expansionManifest.json").exists());
    EXPECT_FALSE (home.appData().getChildFile ("Update.Vsiexp").exists());
    EXPECT_FALSE (home.visible ("DownLoadInstallPanel"));
    EXPECT_FALSE (home.visible ("UpdateNoticePanel"));
    EXPECT_EQ (home.text ("SetupLabel1"), "Automatic Instrument Downloader and Installer");
    EXPECT_EQ ((int) home.eval ("download.processKind"), 2);
}

// Two updates asked for one after the other while the first one's update
// file is still on its way (it answers after 1.5 s): the second waits for
// the first, each update file is taken as its own instrument's, each one
// installs into its own folder, and the message names both. (The late
// update file of the first was taken as the second's: the log said
// "installing Bass Keys" while AltoKeys' archive went in, and BassKeys'
// folder stayed as it was.)
TEST (UpdateNotice, ASecondUpdateAskedForWhileTheFirstRunsWaitsAndEachInstallsUnderItsOwnName)
{
    UpdateHome home;
    home.startWithUpdateInfo ({ "AltoKeys", "BassKeys" }, home.infoFor ("1.0.1", { "AltoKeys", "BassKeys" }));
    home.serveUpdate ("AltoKeys", 1500);
    home.serveUpdate ("BassKeys");
    EXPECT_EQ (home.lineText (0), "Updates are available for 2 instruments");

    // VIEW UPDATES, DOWNLOAD on the first row (AltoKeys); then again, on
    // the second row (BassKeys), before AltoKeys' update file came.
    home.press ("UpdateNoticeButton1");
    home.press ("UpdatesListRow1");
    ASSERT_TRUE (pumpUntil ([&] { return ! home.http.getRequests ("/manifests/AltoKeys.Vsiexp").empty(); })) << "AltoKeys' update file asked for";
    home.press ("UpdateNoticeButton1");
    ASSERT_TRUE (home.visible ("UpdatesListPanel"));
    home.press ("UpdatesListRow2");

    ASSERT_TRUE (home.waitForMessage ("Update Complete")) << home.log();
    EXPECT_EQ (home.message(), "Update Complete / Alto Keys, Bass Keys have been updated." + restartText);

    const auto log = home.log();
    EXPECT_TRUE (log.contains ("Update: Bass Keys waits for Alto Keys")) << log;
    const auto alto = log.indexOf ("Update: installing Alto Keys (1 file(s))");
    const auto altoDone = log.indexOf ("Update: Alto Keys installed");
    const auto bassFetched = log.indexOf ("Update: fetching " + home.http.getBaseUrl() + "manifests/BassKeys.Vsiexp");
    const auto bass = log.indexOf ("Update: installing Bass Keys (1 file(s))");
    EXPECT_GE (alto, 0) << log;
    EXPECT_GT (altoDone, alto);
    EXPECT_GT (bassFetched, altoDone) << "the second update file asked for once the first update was in";
    EXPECT_GT (bass, bassFetched);
    EXPECT_TRUE (log.contains ("Update: Bass Keys installed"));
    EXPECT_EQ (log.indexOf ("Update: installing Alto Keys"), log.lastIndexOf ("Update: installing Alto Keys")) << "each once";
    EXPECT_EQ (log.indexOf ("Update: installing Bass Keys"), log.lastIndexOf ("Update: installing Bass Keys"));

    // Each update in its own folder.
    EXPECT_EQ (home.notesOf ("AltoKeys").loadFileAsString(), "updated AltoKeys");
    EXPECT_EQ (home.notesOf ("BassKeys").loadFileAsString(), "updated BassKeys");
    EXPECT_FALSE (home.visible ("UpdateNoticePanel"));
}

// While an update runs, "add library" neither opens the library-file
// window nor starts a second download: the running update keeps its kind
// and record and ends as it should.
TEST (UpdateNotice, AddLibraryWhileAnUpdateRunsSaysSoAndLeavesTheUpdate)
{
    UpdateHome home;
    home.startWithUpdateInfo ({ "StringEnsemble" }, home.infoFor ("1.0.1", { "StringEnsemble" }));
    home.serveUpdate ("StringEnsemble");

    // The update's archive comes slowly.
    auto slow = LoopbackHttpServer::bytes (zipOf ({ { "notes.txt", noise (300000, 4) } }));
    slow.pieceSize = 8192;
    slow.pauseMsBetweenPieces = 30;
    home.http.setRoute ("/lib/StringEnsemble_Update.vdx", slow);

    home.press ("UpdateNoticeButton1");
    ASSERT_TRUE (home.waitForLabel2 ("Downloading 1 of 1 Files")) << home.log();
    home.press ("AddLibraryButton");
    EXPECT_EQ (home.message(), "Add Library / A download is still running. Please wait until it has finished, then try again.");
    EXPECT_FALSE (home.visible ("GetExpansionFilePanel"));

    home.press ("VSDialogOK");
    ASSERT_TRUE (home.waitForMessage ("Update Complete")) << home.log();
    EXPECT_EQ ((int) home.read ("updateManifest.json")["setupSteps"][0]["status"], 3);
    EXPECT_FALSE (home.appData().getChildFile ("expansionManifest.json").exists());
}

TEST (UpdateNotice, TheOneInstrumentLineUpdatesItAndLeaves)
{
    UpdateHome home;
    home.startWithUpdateInfo ({ "StringEnsemble", "Horns" }, home.infoFor ("1.0.2", { "StringEnsemble" }));
    home.serveUpdate ("StringEnsemble");
    home.notesOf ("StringEnsemble").replaceWithText ("old");

    home.press ("UpdateNoticeButton2");
    ASSERT_TRUE (home.waitForMessage ("Update Complete")) << home.log();
    EXPECT_EQ (home.message(), "Update Complete / String Ensemble has been updated." + restartText);
    EXPECT_EQ (home.notesOf ("StringEnsemble").loadFileAsString(), "updated StringEnsemble");
    EXPECT_TRUE (home.log().contains ("Update: fetching " + home.http.getBaseUrl() + "manifests/StringEnsemble.Vsiexp"));

    // Only the product's line is left.
    ASSERT_EQ (home.lines().size(), 1);
    EXPECT_EQ (home.lineText (0), "A new version of Corvane is available");
    EXPECT_FALSE (home.visible ("UpdateNoticeButton2"));
}

TEST (UpdateNotice, AnUpdateThatCannotBeHadStopsTheQueue)
{
    struct Case
    {
        const char* what;
        std::function<void (UpdateHome&)> serve;
        const char* reason;
    };

    const auto manifestText = [] (UpdateHome& home, const juce::String& text) {
        home.http.setRoute ("/manifests/StringEnsemble.Vsiexp", LoopbackHttpServer::text (text, 200, "application/json"));
    };

    const std::vector<Case> cases {
        { "not found", [] (UpdateHome&) {}, "couldn't download the update file" },
        { "broken off (what came is removed)", [] (UpdateHome& h) {
              auto broken = LoopbackHttpServer::text (juce::JSON::toString (h.updateManifestOf ("StringEnsemble")), 200, "application/json");
              broken.breakAfterBytes = 20;
              h.http.setRoute ("/manifests/StringEnsemble.Vsiexp", broken);
          }, "couldn't download the update file" },
        { "no JSON", [&] (UpdateHome& h) { manifestText (h, "not a manifest"); }, "the update file is missing or not an instrument file" },
        { "not an expansion", [&] (UpdateHome& h) {
              auto m = h.updateManifestOf ("StringEnsemble");
              m.getDynamicObject()->setProperty ("Type", "Update");
              manifestText (h, juce::JSON::toString (m));
          }, "the update file is missing or not an instrument file" },
        { "no steps", [&] (UpdateHome& h) {
              auto m = h.updateManifestOf ("StringEnsemble");
              m.getDynamicObject()->setProperty ("setupSteps", juce::Array<juce::var>());
              manifestText (h, juce::JSON::toString (m));
          }, "the update file is missing or not an instrument file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        UpdateHome home;
        home.startWithUpdateInfo ({ "StringEnsemble", "Violins" }, home.infoFor ("1.0.1", { "StringEnsemble", "Violins" }));
        c.serve (home);
        ASSERT_EQ (home.eval ("UpdateNotice.pendingUpdates()[0].name").toString(), "StringEnsemble") << "the first in the queue";
        home.serveUpdate ("Violins");

        home.press ("UpdateNoticeButton1");
        home.press ("UpdatesListAll");
        ASSERT_TRUE (home.waitForMessage ("Update /")) << home.log();
        EXPECT_EQ (home.message(), couldNotDownload ("String Ensemble"));
        EXPECT_TRUE (home.log().contains (juce::String ("Update: String Ensemble failed - ") + c.reason)) << home.log();

        // The second update is never asked for; both lines stay.
        pumpFor (300);
        EXPECT_TRUE (home.http.getRequests ("/manifests/Violins.Vsiexp").empty());
        EXPECT_EQ (home.json ("UpdateNotice.queue"), "[]");
        EXPECT_EQ (home.lineText (0), "Updates are available for 2 instruments");
        EXPECT_FALSE (home.appData().getChildFile ("Update.Vsiexp").exists());
    }
}

// An update file larger than a manifest (1 MiB) is aborted while it comes,
// whether its length is announced or not: here 32 MiB in pieces of 32 KiB
// 20 ms apart, which would take some 20 seconds to the end, so only an
// abort brings the failure within the wait. The queue stops and the partial
// file goes.
TEST (UpdateNotice, AnUpdateFileLargerThanAManifestIsAbortedWhileItComes)
{
    for (const bool announced : { true, false })
    {
        SCOPED_TRACE (announced ? "length announced" : "no length");
        UpdateHome home;
        home.startWithUpdateInfo ({ "StringEnsemble", "Violins" }, home.infoFor ("1.0.1", { "StringEnsemble", "Violins" }));
        home.serveUpdate ("Violins");

        auto huge = LoopbackHttpServer::bytes (LoopbackHttpServer::makeBytes (32 * 1024 * 1024));
        huge.pieceSize = 32 * 1024;
        huge.pauseMsBetweenPieces = 20;
        huge.announceLength = announced;
        home.http.setRoute ("/manifests/StringEnsemble.Vsiexp", huge);

        home.press ("UpdateNoticeButton1");
        home.press ("UpdatesListAll");
        ASSERT_TRUE (home.waitForMessage ("Update /", 10000)) << "the failure of the oversized update file; " << home.log();
        EXPECT_EQ (home.message(), couldNotDownload ("String Ensemble"));
        EXPECT_TRUE (home.log().contains ("Update: String Ensemble failed - the update file is missing or not an instrument file")) << home.log();
        EXPECT_TRUE (pumpUntil ([&] { return ! home.appData().getChildFile ("Update.Vsiexp").exists(); }, 10000))
            << "the removal of the aborted update file";
        EXPECT_TRUE (home.http.getRequests ("/manifests/Violins.Vsiexp").empty());
        EXPECT_EQ (home.json ("UpdateNotice.queue"), "[]");
    }
}

TEST (UpdateNotice, WithoutALibraryFolderOrWithAnUnsafeManifestNothingIsDownloaded)
{
    {
        SCOPED_TRACE ("an empty link value");
        UpdateHome home;
        home.linkTo ("");
        home.startWithUpdateInfo ({ "StringEnsemble" }, home.infoFor ("1.0.1", { "StringEnsemble" }));
        home.serveUpdate ("StringEnsemble");

        // The check at start shows its note first; the update's replaces it.
        ASSERT_TRUE (home.waitForMessage ("Default Library Folder /", 20000)) << home.message();
        home.press ("UpdateNoticeButton1");
        EXPECT_EQ (home.message(), "Update / The Default Library Folder is not set. Please choose it in 'Configure Settings' first.");
        pumpFor (300);
        EXPECT_TRUE (home.http.getRequests ("/manifests/StringEnsemble.Vsiexp").empty());
    }

    {
        SCOPED_TRACE ("an archive outside the download host");
        UpdateHome home;
        home.startWithUpdateInfo ({ "StringEnsemble" }, home.infoFor ("1.0.1", { "StringEnsemble" }));
        home.serveUpdate ("StringEnsemble");

        auto m = home.updateManifestOf ("StringEnsemble");
        m["setupSteps"][0].getDynamicObject()->setProperty ("downloadFileName", "127.0.0.1/lib/StringEnsemble_Update.vdx");
        home.http.setRoute ("/manifests/StringEnsemble.Vsiexp", LoopbackHttpServer::text (juce::JSON::toString (m), 200, "application/json"));

        home.press ("UpdateNoticeButton1");
        ASSERT_TRUE (home.waitForMessage ("Can't install")) << home.log();
        EXPECT_TRUE (home.log().contains ("Install refused - download address not allowed: 127.0.0.1/lib/StringEnsemble_Update.vdx"));
        pumpFor (300);
        EXPECT_TRUE (home.http.getRequests ("/lib/StringEnsemble_Update.vdx").empty());
        EXPECT_FALSE (home.downloads().exists());
        EXPECT_FALSE (home.notesOf ("StringEnsemble").exists());
    }
}

} // namespace vantor::test
