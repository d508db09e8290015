// The product's start-up in the test home, with the processor made as the
// plug-in makes it: the product log (kept, trimmed, its entries), the
// destinations and the four folders, the link file, the open request; and
// the shared helpers of the product scripts (free space, records, archives,
// the manifest check), called in the interface script as the other product
// scripts call them. The tests' project carries the loopback maker settings.

#include "core/files/ExpansionHandler.h"
#include "core/files/FrontendHandler.h"
#include "core/pools/DecodedImageCache.h"
#include "frontend/processor/FrontendProcessor.h"
#include "project/EmbeddedProject.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/engine/parser/TokenIterator.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/support/ChildRun.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <regex>
#include <unistd.h>

namespace vantor
{
namespace
{

juce::File appData()
{
    return FrontendHandler::getAppDataDirectory();
}

juce::File logFile()
{
    return appData().getChildFile ("Log.txt");
}

juce::File requestFile()
{
    return appData().getChildFile ("CallRequest.json");
}

// Each test starts without the product's files.
class ProductStartup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto* name : { "Log.txt", "CallRequest.json", "LinkWindows", "records.json", "Factory_Settings.vss" })
            appData().getChildFile (name).deleteFile();

        for (const auto* name : { "AudioFiles", "Expansions", "Images" })
            appData().getChildFile (name).deleteRecursively();
    }

    void TearDown() override { SetUp(); }

    void start() { processor.reset (FrontendProcessor::create (EmbeddedProject::open())); }

    JavascriptMidiProcessor& interface()
    {
        auto* script = processor->findInterfaceScriptProcessor();
        EXPECT_NE (script, nullptr);
        return *script;
    }

    // The value of an expression in the interface script ("error: ..." when
    // it throws).
    juce::var eval (const juce::String& expression)
    {
        try
        {
            return interface().getEngine()->evaluate (expression);
        }
        catch (const juce::String& s)
        {
            return "error: " + s;
        }
    }

    juce::String label (const char* id)
    {
        auto* c = interface().getScriptingContent()->getComponentWithName (id);
        return c != nullptr ? c->getPropertyByName ("text").toString() : juce::String ("(none)");
    }

    std::unique_ptr<FrontendProcessor> processor;
};

// The messages of the log's entries, in order; every entry must be a line
// break, "corvane - ", an ISO 8601 time and "::".
juce::StringArray entriesOf (const juce::String& log, juce::String& before)
{
    static const std::regex head ("\ncorvane - [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]+)?(Z|[+-][0-9]{2}:?[0-9]{2})::");

    const auto text = log.toStdString();
    juce::StringArray messages;
    std::vector<std::pair<size_t, size_t>> heads;

    for (auto it = std::sregex_iterator (text.begin(), text.end(), head); it != std::sregex_iterator(); ++it)
        heads.push_back ({ (size_t) it->position(), (size_t) it->length() });

    before = juce::String (text.substr (0, heads.empty() ? text.size() : heads.front().first));

    for (size_t i = 0; i < heads.size(); ++i)
    {
        const auto start = heads[i].first + heads[i].second;
        const auto end = i + 1 < heads.size() ? heads[i + 1].first : text.size();
        messages.add (juce::String (text.substr (start, end - start)));
    }

    return messages;
}

} // namespace

TEST_F (ProductStartup, TheInterfaceIsTheFrontInterfaceInInter)
{
    start();
    auto& content = *interface().getScriptingContent();
    EXPECT_EQ (content.getContentWidth(), 1145);
    EXPECT_EQ (content.getContentHeight(), 594);
    EXPECT_EQ (processor->getGlobalFont().getTypefaceName(), processor->getCustomTypeface ("Inter")->getName());

    EXPECT_EQ (eval ("APP_WIDTH + \"x\" + APP_HEIGHT + \" \" + MAX_KEY_SWITCHES + \" \" + PRODUCT_NAME + \" \" + PRODUCT_DISPLAY_NAME").toString(),
               "1145x594 16 corvane Corvane");
}

TEST_F (ProductStartup, AFreshStartWritesTheLogWithTheDestinationsAndMakesTheFourFolders)
{
    start();

    juce::String before;
    const auto entries = entriesOf (logFile().loadFileAsString(), before);
    const auto folder = appData().getFullPathName();

    // A new log: the appended line break, then one entry per line.
    EXPECT_EQ (before, "\n");
    juce::StringArray expected;
    for (const auto& line : { juce::String ("Starting"), juce::String ("======== BEGIN DESTINATIONS ================"),
                              "APP DATA FOLDER:" + folder, "AUDIO FILES FOLDER:" + folder + "/AudioFiles",
                              "USER PRESETS FOLDER:" + folder + "/User Presets", "EXPANSIONS FOLDER:" + folder + "/Expansions",
                              "IMAGES FOLDER:" + folder + "/Images", juce::String ("Link file not found."),
                              juce::String ("========== END DESTINATIONS ================"),
                              juce::String ("corvane:factory default keyswitch settings file not found on disk") })
        expected.add (line);
    EXPECT_EQ (entries, expected);

    for (const auto* name : { "AudioFiles", "User Presets", "Expansions", "Images" })
        EXPECT_TRUE (appData().getChildFile (name).isDirectory()) << name;

    // Without a link file the library folder is undefined.
    EXPECT_EQ (label ("FilePathValue"), "Path undefined");
    EXPECT_EQ (eval ("destinations.USER_SAMPLES_FOLDER").toString(), "");
    EXPECT_EQ (eval ("destinations.LINK_FILE_NAME").toString(), "LinkWindows");
}

TEST_F (ProductStartup, ALogUpTo50KilobytesIsKeptAndGrowsALargerOneStartsAgain)
{
    struct Case
    {
        int size;
        bool kept;
    };

    for (const auto& c : { Case { 51200, true }, Case { 51201, false } })
    {
        const auto old = juce::String::repeatedString ("x", c.size - 1) + "\n";
        ASSERT_TRUE (logFile().replaceWithText (old, false, false, nullptr));
        ASSERT_EQ (logFile().getSize(), c.size);

        start();
        const auto log = logFile().loadFileAsString();
        juce::String before;
        const auto entries = entriesOf (log, before);

        EXPECT_EQ (before, c.kept ? old + "\n" : juce::String ("Velmora Sounds Product Log\n\n")) << c.size;
        ASSERT_FALSE (entries.isEmpty());
        EXPECT_EQ (entries[0], "Starting") << c.size;
        EXPECT_EQ (entries.size(), 10) << c.size;
        EXPECT_EQ (logFile().getSize() > c.size, c.kept) << c.size;

        processor.reset();
    }
}

// The instance of a host that is killed right after the start-up (a child
// process of this test binary, which kills itself): its log holds every
// entry that a start-up closed normally writes.
TEST (ProductLogChild, StartsAndEnds)
{
    const auto mode = juce::SystemStats::getEnvironmentVariable ("CORVANE_PRODUCT_LOG_CHILD", {});

    if (mode.isEmpty())
        GTEST_SKIP() << "runs only as the child process of ProductStartup.TheLogHoldsEveryEntryAfterTheHostIsKilled";

    std::unique_ptr<FrontendProcessor> processor (FrontendProcessor::create (EmbeddedProject::open()));
    std::printf ("LOG:%s\n", logFile().getFullPathName().toRawUTF8());
    std::fflush (stdout);

    if (mode == "kill")
        ::kill (::getpid(), SIGKILL);

    processor.reset();
}

TEST_F (ProductStartup, TheLogHoldsEveryEntryAfterTheHostIsKilled)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    auto runOnce = [&] (const char* mode, juce::File& log)
    {
        // The child's own home is kept for the look at its log.
        const auto run = test::runChild ({ self, "--gtest_filter=ProductLogChild.StartsAndEnds" }, 120000,
                                         juce::String ("export CORVANE_KEEP_TEST_HOME=1 CORVANE_PRODUCT_LOG_CHILD=") + mode + ";");
        const auto line = run.output.fromFirstOccurrenceOf ("LOG:", false, false).upToFirstOccurrenceOf ("\n", false, false);
        log = juce::File (line.trim());
        return run;
    };

    juce::File closedLog, killedLog;
    const auto closed = runOnce ("close", closedLog);
    const auto killed = runOnce ("kill", killedLog);

    EXPECT_EQ (closed.exitCode, 0) << closed.output;
    EXPECT_EQ (killed.exitCode, 128 + SIGKILL) << killed.output;
    ASSERT_TRUE (closedLog.existsAsFile()) << closed.output;
    ASSERT_TRUE (killedLog.existsAsFile()) << killed.output;

    // Each child has its own home: the paths of the destinations name it.
    auto entriesIn = [] (const juce::File& log)
    {
        const auto home = log.getFullPathName().upToFirstOccurrenceOf ("/.config/", false, false);
        juce::String before;
        return entriesOf (log.loadFileAsString().replace (home, "HOME"), before).joinIntoString ("\n");
    };

    const auto expected = entriesIn (closedLog);
    EXPECT_GE (juce::StringArray::fromLines (expected).size(), 10) << expected;
    EXPECT_EQ (entriesIn (killedLog), expected);

    // The children's homes: the folder above ".config".
    for (auto log : { closedLog, killedLog })
    {
        auto home = log;

        while (home.getParentDirectory() != home && home.getFileName() != ".config")
            home = home.getParentDirectory();

        if (home.getFileName() == ".config" && home.getParentDirectory().getFileName().startsWith ("corvane-test"))
            home.getParentDirectory().deleteRecursively();
    }
}

// Two instances of the product in one process, as a host makes them: the
// second decodes no image anew and reads none of the product scripts' texts
// again (they come from the process's tables), but
// what one instance changes stays its own, and the second lives on after the
// first is deleted.
TEST_F (ProductStartup, TwoInstancesShareTheirDecodedWorkAndNothingTheyChange)
{
    using Tokens = VantorJavascriptEngine::RootObject::TokenIterator;

    // The embedded external files are one tree for the process, which the
    // instances only read: it is whole and unchanged after both have run.
    const auto sharedFiles = EmbeddedProject::open().externalFiles;
    ASSERT_TRUE (sharedFiles.isValid());
    const auto filesBefore = sharedFiles.createCopy();

    start();
    const auto imagesBefore = DecodedImageCache::getFigures();
    const auto tokensBefore = Tokens::getSharingFigures();

    std::unique_ptr<FrontendProcessor> second (FrontendProcessor::create (EmbeddedProject::open()));
    auto* secondInterface = second->findInterfaceScriptProcessor();
    ASSERT_NE (secondInterface, nullptr);
    ASSERT_TRUE (secondInterface->wasLastCompileOK());

    const auto imagesAfter = DecodedImageCache::getFigures();
    const auto tokensAfter = Tokens::getSharingFigures();
    EXPECT_EQ (imagesAfter.decodes, imagesBefore.decodes) << "the second instance decoded an image again";
    EXPECT_EQ (tokensAfter.listsMade, tokensBefore.listsMade) << "the second instance read a script text again";
    EXPECT_GT (tokensAfter.replays, tokensBefore.replays);

    auto labelOf = [] (JavascriptMidiProcessor& p, const char* id)
    {
        auto* c = p.getScriptingContent()->getComponentWithName (id);
        return c != nullptr ? c->getPropertyByName ("text").toString() : juce::String ("(none)");
    };

    auto evalIn = [] (JavascriptMidiProcessor& p, const juce::String& expression) -> juce::var
    {
        try
        {
            return p.getEngine()->evaluate (expression);
        }
        catch (const juce::String& e)
        {
            return "error: " + e;
        }
    };

    // A component's text and a script value, changed in the first only.
    EXPECT_EQ (labelOf (*secondInterface, "FilePathValue"), "Path undefined");
    evalIn (interface(), "Content.getComponent(\"FilePathValue\").set(\"text\", \"first only\")");
    evalIn (interface(), "destinations.USER_SAMPLES_FOLDER = \"first only\"");
    ASSERT_EQ (label ("FilePathValue"), "first only");
    EXPECT_EQ (labelOf (*secondInterface, "FilePathValue"), "Path undefined");
    ASSERT_EQ (eval ("destinations.USER_SAMPLES_FOLDER").toString(), "first only");
    EXPECT_EQ (evalIn (*secondInterface, "destinations.USER_SAMPLES_FOLDER").toString(), "");

    // The first goes; the second compiles its interface again and is as it
    // was.
    processor.reset();

    std::optional<JavascriptProcessor::SnippetResult> result;
    secondInterface->compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { result.emplace (r); });
    ASSERT_TRUE (test::pumpUntil ([&] { return result.has_value(); })) << "the second instance's compilation";
    EXPECT_TRUE (result->r.wasOk()) << result->r.getErrorMessage();
    EXPECT_EQ (labelOf (*secondInterface, "FilePathValue"), "Path undefined");
    EXPECT_EQ (evalIn (*secondInterface, "APP_WIDTH + \"x\" + APP_HEIGHT").toString(), "1145x594");

    second.reset();
    EXPECT_EQ (EmbeddedProject::open().externalFiles, sharedFiles);
    EXPECT_TRUE (sharedFiles.isEquivalentTo (filesBefore)) << "an instance changed the shared external files";
}

// The path alone, as every reader of the link file takes it (a text editor
// ends the file with a line break; read whole, the path named no folder).
TEST_F (ProductStartup, TheLinkFileIsReadTrimmed)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName();
    const juce::String path ("  " + folder + " \n");
    ASSERT_TRUE (appData().getChildFile ("LinkWindows").replaceWithText (path, false, false, nullptr));
    ASSERT_EQ (appData().getChildFile ("LinkWindows").loadFileAsString(), path);

    start();
    EXPECT_EQ (eval ("destinations.LINK_FOLDER_VALUE").toString(), folder);
    EXPECT_EQ (eval ("destinations.USER_SAMPLES_FOLDER").toString(), folder);
    EXPECT_TRUE (logFile().loadFileAsString().contains ("::USER SAMPLES FOLDER:" + folder + "\ncorvane - "));
    EXPECT_FALSE (logFile().loadFileAsString().contains ("Link file not found."));
    EXPECT_NE (label ("FilePathValue"), "Path undefined");
}

TEST_F (ProductStartup, ARequestThatNamesNoInstalledInstrumentOpensNothingAndIsAnsweredWithNone)
{
    struct Case
    {
        const char* content; // null: no file
        const char* logged;  // the open entry, or null
    };

    const Case cases[] = {
        { nullptr, nullptr },
        { "{\"Request\": \"NONE\"}", nullptr },
        { "{\"Request\": \"NONE\", \"Opening\": \"Brass\"}", nullptr },
        { "[\"Strings\"]", nullptr },
        { "not a request", nullptr },
        { "{\"Request\": 7}", nullptr },
        { "{\"Request\": \"Strings\", \"Opening\": \"Brass\"}", "open Strings: not installed" },
    };

    for (const auto& c : cases)
    {
        SetUp();

        if (c.content != nullptr)
        {
            ASSERT_TRUE (requestFile().replaceWithText (c.content));
        }

        start();

        const auto log = logFile().loadFileAsString();
        EXPECT_EQ (log.contains ("::open "), c.logged != nullptr) << c.content;
        if (c.logged != nullptr)
        {
            EXPECT_TRUE (log.contains (juce::String ("::") + c.logged)) << c.content;
        }

        const auto answer = juce::JSON::parse (requestFile().loadFileAsString());
        ASSERT_NE (answer.getDynamicObject(), nullptr) << c.content;
        EXPECT_EQ (answer.getDynamicObject()->getProperties().size(), 1) << c.content;
        EXPECT_EQ (answer["Request"].toString(), "NONE") << c.content;
        EXPECT_EQ (processor->getExpansionHandler().getCurrentExpansion(), nullptr);
        processor.reset();
    }
}

//==============================================================================
// The manifest check: the first problem of a manifest, or "" when it may be
// downloaded and installed. The tests' download host is "localhost/".
TEST_F (ProductStartup, TheManifestCheckRefusesWhatCouldLeaveTheServerOrTheProductFolders)
{
    start();
    ASSERT_EQ (eval ("utilities.DOWNLOAD_HOST_PREFIX").toString(), "localhost/");

    const auto check = [this] (const juce::String& manifest) { return eval ("utilities.manifestProblem(" + manifest + ")").toString(); };

    // One step, made from the parts that the cases change.
    const auto withStep = [&] (const juce::String& address, const juce::String& file, const juce::String& location,
                               const juce::String& extra = {}, const juce::String& manifestExtra = ", \"ExpansionName\": \"Strings\"")
    {
        return check ("{ \"Type\": \"Expansion\"" + manifestExtra + ", \"setupSteps\": [ { \"downloadFileName\": " + address
                      + ", \"downloadFileDestination\": " + file + ", \"installDestination\": " + location + extra + " } ] }");
    };

    struct Case
    {
        juce::String address, file, location, extra, problem;
    };

    const juce::String good ("\"localhost/lib/strings_1.vdx\""), goodFile ("\"Strings_1.vdx\"");

    // 124 characters (with ".vdx" the longest name, 128), and an address
    // of 1,024 characters with "localhost/".
    const auto longName = juce::String::repeatedString ("n", 124);
    const auto longAddress = juce::String::repeatedString ("a/", 504) + "ab.vdx";

    const Case cases[] = {
        { good, goodFile, "0", "", "" },
        { "\"LOCALHOST/Lib/Strings_1.vdx\"", goodFile, "0", "", "" },
        { "\"localhost/\"", goodFile, "0", "", "download address not allowed: localhost/" },
        { "\"localhost/lib/a b.vdx\"", goodFile, "0", "", "download address not allowed: localhost/lib/a b.vdx" },
        { "\"localhost/lib/a?.vdx\"", goodFile, "0", "", "download address not allowed: localhost/lib/a?.vdx" },
        { "\"localhost/lib/a%2e.vdx\"", goodFile, "0", "", "download address not allowed: localhost/lib/a%2e.vdx" },
        { "\"localhost/../a.vdx\"", goodFile, "0", "", "download address not allowed: localhost/../a.vdx" },
        { "\"elsewhere.example/localhost/a.vdx\"", goodFile, "0", "", "download address not allowed: elsewhere.example/localhost/a.vdx" },
        { "7", goodFile, "0", "", "download address not allowed: 7" },
        { good, "\".VDX\"", "0", "", "" },
        { good, "\"a.vdx.zip\"", "0", "", "file name not allowed: a.vdx.zip" },
        { good, "\"..vdx\"", "0", "", "file name not allowed: ..vdx" },
        { good, "\"a b.vdx\"", "0", "", "file name not allowed: a b.vdx" },
        { good, "\"sub/a.vdx\"", "0", "", "file name not allowed: sub/a.vdx" },
        { good, "\"\"", "0", "", "file name not allowed: " },
        { good, goodFile, "8", "", "" },
        { good, goodFile, "2", "", "" },
        { good, goodFile, "6", "", "" },
        { good, goodFile, "2.5", "", "install location not allowed: 2.5" },
        { good, goodFile, "10", "", "install location not allowed: 10" },
        { good, goodFile, "-1", "", "install location not allowed: -1" },
        { good, goodFile, "\"3\"", "", "install location not allowed: 3" },
        // No target for these: the installer would unpack into another
        // step's folder.
        { good, goodFile, "1", "", "install location not allowed: 1" },
        { good, goodFile, "7", "", "install location not allowed: 7" },
        { good, goodFile, "9", "", "install location not allowed: 9" },
        { good, goodFile, "5", ", \"ExpansionFolder\": \"Strings_Extra\"", "" },
        { good, goodFile, "5", ", \"ExpansionFolder\": \"\"", "expansion folder not allowed: " },
        { good, goodFile, "5", ", \"ExpansionFolder\": \"../Up\"", "expansion folder not allowed: ../Up" },
        { good, goodFile, "6", ", \"ExpansionFolder\": \"a/b\"", "expansion folder not allowed: a/b" },
        // "." names the expansion folder itself, where every library lies.
        { good, goodFile, "5", ", \"ExpansionFolder\": \".\"", "expansion folder not allowed: ." },
        { good, goodFile, "5", ", \"ExpansionFolder\": \".Strings\"", "" },
        // Overlong names and addresses fail at the file system or the
        // server only after a request: refused before.
        { good, "\"" + longName + ".vdx\"", "0", "", "" },
        { good, "\"x" + longName + ".vdx\"", "0", "", "file name not allowed: x" + longName + ".vdx" },
        { good, goodFile, "5", ", \"ExpansionFolder\": \"" + longName + "abcd\"", "" },
        { good, goodFile, "5", ", \"ExpansionFolder\": \"" + longName + "abcde\"", "expansion folder not allowed: " + longName + "abcde" },
        { "\"localhost/" + longAddress + "\"", goodFile, "0", "", "" },
        { "\"localhost/" + longAddress + "x\"", goodFile, "0", "", "download address not allowed: localhost/" + longAddress + "x" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (withStep (c.address, c.file, c.location, c.extra), c.problem) << c.address << " " << c.file << " " << c.location << c.extra;

    // No steps at all.
    for (const auto* manifest : { "undefined", "5", "\"text\"", "[]", "{}", "{ \"setupSteps\": [] }", "{ \"setupSteps\": {} }" })
        EXPECT_EQ (check (manifest), "no download steps") << manifest;

    // The manifest's names that the installer joins below "Expansions": the
    // folder of locations 5 and 6 without their own, and the instruments
    // whose sample links it writes.
    struct NameCase
    {
        juce::String location, manifestExtra, problem;
    };

    const NameCase names[] = {
        { "5", ", \"ExpansionName\": \"Strings\"", "" },
        { "5", ", \"ExpansionName\": \"../Strings\"", "expansion folder not allowed: ../Strings" },
        { "6", ", \"ExpansionName\": \"/tmp\"", "expansion folder not allowed: /tmp" },
        { "5", "", "expansion folder not allowed: " },
        { "0", ", \"ExpansionName\": \"a\\\\b\"", "expansion folder not allowed: a\\b" },
        { "5", ", \"ExpansionName\": \".\"", "expansion folder not allowed: ." },
        { "0", ", \"ExpansionName\": \"Strings\", \"InstrumentSet\": [\"Strings\", \".\"]", "expansion folder not allowed: ." },
        { "0", ", \"ExpansionName\": \"Strings\", \"InstrumentSet\": [\"Strings\", \"Brass_2\"]", "" },
        { "0", ", \"ExpansionName\": \"Strings\", \"InstrumentSet\": [\"Strings\", \"..\"]", "expansion folder not allowed: .." },
        { "0", ", \"ExpansionName\": \"Strings\", \"InstrumentSet\": [\"../../Other\"]", "expansion folder not allowed: ../../Other" },
        { "0", ", \"ExpansionName\": \"Strings\", \"InstrumentSet\": [\"Sub/Dir\"]", "expansion folder not allowed: Sub/Dir" },
        { "0", ", \"ExpansionName\": \"Strings\", \"InstrumentSet\": \"Strings\"", "expansion folder not allowed: Strings" },
    };

    // (A missing name is reported with the text of the missing value.)
    for (const auto& n : names)
    {
        const auto problem = withStep (good, goodFile, n.location, {}, n.manifestExtra);
        EXPECT_TRUE (n.problem.isEmpty() ? problem.isEmpty() : problem.startsWith (n.problem)) << n.location << n.manifestExtra << ": " << problem;
    }

    // The first problem in step order is the one reported.
    EXPECT_EQ (check ("{ \"setupSteps\": [ { \"downloadFileName\": " + good + ", \"downloadFileDestination\": " + goodFile
                      + ", \"installDestination\": 0 }, { \"downloadFileName\": " + good
                      + ", \"downloadFileDestination\": \"b.zip\", \"installDestination\": 10 } ] }"),
               "file name not allowed: b.zip");
}

TEST_F (ProductStartup, TheHelpersCheckSpaceWriteRecordsAndListMissingArchives)
{
    start();
    const auto folder = appData().getFullPathName().quoted();

    // Free space in whole megabytes, and "available" only above the request
    // (the figure moves with the other writers of this disk: the requests
    // keep well away from it).
    ASSERT_TRUE ((bool) eval ("utilities.IsSpaceAvailable(" + folder + ", 0)"));
    const auto free = (juce::int64) eval ("utilities.freeMegabytes");
    EXPECT_NEAR ((double) free, (double) appData().getBytesFreeOnVolume() / 1024.0 / 1024.0, 2000.0);
    EXPECT_FALSE ((bool) eval ("utilities.IsSpaceAvailable(" + folder + ", " + juce::String (free + 4000) + ")"));

    const auto log = logFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("::Checking disk space for location: " + appData().getFullPathName() + "\n"));
    EXPECT_TRUE (log.contains ("::Enough space found."));
    EXPECT_TRUE (log.contains ("::Insufficient space found."));

    // A record in the application-data folder.
    eval ("utilities.saveAppDataFile(\"records.json\", { \"status\": 3, \"name\": \"Strings\" })");
    const auto record = juce::JSON::parse (appData().getChildFile ("records.json"));
    EXPECT_EQ ((int) record["status"], 3);
    EXPECT_EQ (record["name"].toString(), "Strings");

    // The archives of the steps that the folder lacks, in step order; a
    // folder of that name is no archive, nor is another pattern's file; the
    // pattern's ending matches in any case (".VDX" passes the manifest
    // check).
    const auto downloads = appData().getChildFile ("Images/downloads");
    ASSERT_TRUE (downloads.createDirectory());
    ASSERT_TRUE (downloads.getChildFile ("a.vdx").replaceWithText ("a"));
    ASSERT_TRUE (downloads.getChildFile ("c.vdx").replaceWithText ("c"));
    ASSERT_TRUE (downloads.getChildFile ("b.txt").replaceWithText ("b"));
    ASSERT_TRUE (downloads.getChildFile ("d.vdx").createDirectory());
    ASSERT_TRUE (downloads.getChildFile ("E.VDX").replaceWithText ("e"));

    const auto steps = juce::String ("{ \"setupSteps\": [ { \"downloadFileDestination\": \"a.vdx\" }, { \"downloadFileDestination\": \"b.vdx\" }, "
                                     "{ \"downloadFileDestination\": \"d.vdx\" }, { \"downloadFileDestination\": \"c.vdx\" }, "
                                     "{ \"downloadFileDestination\": \"E.VDX\" } ] }");
    const auto missing = eval ("utilities.checkArchivesInFolder(" + downloads.getFullPathName().quoted() + ", " + steps + ", \"*.vdx\")");
    ASSERT_TRUE (missing.isArray());
    EXPECT_EQ (missing[0].toString(), "b.vdx - MISSING");
    EXPECT_EQ (missing[1].toString(), "d.vdx - MISSING");
    EXPECT_EQ (missing.size(), 2);
    EXPECT_TRUE (logFile().loadFileAsString().contains ("::Checking Archive Files are all present...\ncorvane - "));
    EXPECT_TRUE (logFile().loadFileAsString().contains ("::Missing Files:\ncorvane - "));
    EXPECT_TRUE (logFile().loadFileAsString().contains ("::b.vdx - MISSING\ncorvane - "));

    const auto none = eval ("utilities.checkArchivesInFolder(" + downloads.getFullPathName().quoted()
                            + ", { \"setupSteps\": [ { \"downloadFileDestination\": \"c.vdx\" } ] }, \"*.vdx\")");
    ASSERT_TRUE (none.isArray());
    EXPECT_EQ (none.size(), 0);
    EXPECT_TRUE (logFile().loadFileAsString().endsWith ("::All archives present"));
}

} // namespace vantor
