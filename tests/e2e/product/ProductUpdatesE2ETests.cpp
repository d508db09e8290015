// Instrument updates through the built plug-in: the test bundle plays the
// product's preset, pointed at a loopback server by the test switch
// (CORVANE_TEST_SERVER, tests/bundle/TestBundle.h) that its downloads and
// its update information use. With two instruments that have an update, a
// user clicks VIEW UPDATES and DOWNLOAD on the first (its update file
// answers after 1.5 s), then VIEW UPDATES and DOWNLOAD on the second before
// that: the second waits for the first, and each update installs into its
// own instrument's folder, with its own lines in the log; the pop-up of the
// end shows over the interface.

#include "tests/e2e/TestBundleSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/scripting/expansions/PackageTestSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

using vantor::test::LoopbackHttpServer;

juce::MemoryBlock zipOf (const juce::String& entry, const juce::String& text)
{
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 0, entry,
                      juce::Time (2026, 0, 1, 12, 0));
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

// The instrument's update file: one archive with a new "notes.txt" for its
// folder, on the download host of the tests' maker settings.
juce::String updateManifestOf (const juce::String& name)
{
    return R"({ "Type": "Expansion", "setupSteps": [ { "downloadFileName": "localhost/lib/)" + name
           + R"(_Update.vdx", "downloadFileDestination": ")" + name + R"(_Update.vdx", "downloadFileContents": ")" + name
           + R"( update", "installDestination": 5, "ExpansionFolder": ")" + name + R"(" } ] })";
}

struct ScopedTestServer
{
    explicit ScopedTestServer (const juce::String& base) { setenv (vantor::test::testServerVariable, base.toRawUTF8(), 1); }
    ~ScopedTestServer() { unsetenv (vantor::test::testServerVariable); }
};

} // namespace

TEST (ProductUpdates, ASecondUpdateAskedForWhileTheFirstRunsWaitsAndEachInstallsInItsOwnFolder)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    vantor::test::FreshMachine machine;
    const auto libraryFolder = machine.home.getChildFile ("Library Folder");
    ASSERT_TRUE (libraryFolder.createDirectory().wasOk());
    ASSERT_TRUE (machine.appData().createDirectory().wasOk());
    ASSERT_TRUE (machine.appData().getChildFile ("LinkWindows").replaceWithText (libraryFolder.getFullPathName()));

    const juce::StringArray names { "AltoKeys", "BassKeys" };
    const auto expansions = machine.appData().getChildFile ("Expansions");

    for (const auto& name : names)
        vantor::test::writePackageFile (expansions.getChildFile (name),
                                        vantor::test::packageWithPreset (name, vantor::test::sinePreset ("Lib " + name, "Sine " + name)));

    LoopbackHttpServer http;
    ASSERT_TRUE (http.isListening());
    http.setRoute ("/online", LoopbackHttpServer::text ("online"));
    http.setRoute ("/updates.json",
                   LoopbackHttpServer::text (R"({ "version": "1.0.1", "instruments": { "AltoKeys": ")" + http.getBaseUrl()
                                                 + R"(manifests/AltoKeys.Vsiexp", "BassKeys": ")" + http.getBaseUrl()
                                                 + R"(manifests/BassKeys.Vsiexp" } })",
                                             200, "application/json"));

    for (const auto& name : names)
    {
        auto manifest = LoopbackHttpServer::text (updateManifestOf (name), 200, "application/json");
        manifest.delayMsBeforeAnswer = name == "AltoKeys" ? 1500 : 0;
        http.setRoute ("/manifests/" + name + ".Vsiexp", manifest);
        http.setRoute ("/lib/" + name + "_Update.vdx", LoopbackHttpServer::bytes (zipOf ("notes.txt", "updated " + name)));
    }

    // Where a user clicks: VIEW UPDATES of the line "Updates are available
    // for 2 instruments" (centred on CONFIGURE SETTINGS: its text 292 pixels
    // wide in the embedded Barlow 22, the button 14 further, 130 x 30 at
    // y 378), then DOWNLOAD of the list's first and second rows (a list of
    // two: the box at 222, 144; rows at 752, 284 and 752, 324, 110 x 32).
    // The second click on VIEW UPDATES comes before the first update file.
    const auto viewUpdates = "605,393@600";
    const auto firstRow = "807,300@200";
    const auto secondRow = "807,340@20000";

    const auto png = vantor::test::testHome().getChildFile ("product-updates.png");
    vantor::test::ChildRun run;
    {
        const ScopedTestServer server (http.getBaseUrl());
        // The clicks go through the X server: a display of its own.
        run = vantor::test::runChild (vantor::test::onOwnDisplay ({ CORVANE_HOST_PATH, "snapshot", "--plugin", vantor::test::bundle::testBundle().getFullPathName(),
                                                                    "--out", png.getFullPathName(), "--settle", "4000", "--click", viewUpdates, "--click", firstRow,
                                                                    "--click", viewUpdates, "--click", secondRow }),
                                      120000);
    }

    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("Corvane Test: downloads and update information from " + http.getBaseUrl())) << run.output;
    EXPECT_FALSE (run.output.contains ("console error")) << run.output;

    // Each update in its own folder, the second after the first.
    for (const auto& name : names)
        EXPECT_EQ (expansions.getChildFile (name + "/notes.txt").loadFileAsString(), "updated " + name) << name;

    const auto log = machine.appData().getChildFile ("Log.txt").loadFileAsString();
    const auto altoInstalled = log.indexOf ("Update: Alto Keys installed");
    EXPECT_TRUE (log.contains ("Update: Bass Keys waits for Alto Keys")) << log;
    EXPECT_GE (log.indexOf ("Update: installing Alto Keys (1 file(s))"), 0) << log;
    EXPECT_GT (altoInstalled, 0) << log;
    EXPECT_GT (log.indexOf ("Update: installing Bass Keys (1 file(s))"), altoInstalled) << log;
    EXPECT_GT (log.indexOf ("Update: Bass Keys installed"), altoInstalled) << log;
    EXPECT_FALSE (libraryFolder.getChildFile ("Corvane Downloads").exists()) << "the downloads removed";

    // The pop-up of the end over the interface.
    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    EXPECT_LE (std::abs (image.getPixelAt (240, 110).getRed() - 0x1D), 3) << "the pop-up's box";
}
