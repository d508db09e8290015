// A script multi-page dialog exported as a dialog data file and loaded back
// in a fresh instance of the built test bundle. Two edited copies of
// tools/data/test-multipage.json play: in the first, the callback name of
// the "Set K" button of the dialog's first page ("setK") is bound again,
// synchronously (it runs on the message thread, where the export must
// run), to a function that exports
// the dialog with exportAsMonolith into a file of the test's home; in the
// second, the dialog builds no pages of its own and loads that file with
// loadFromDataFile before it shows. A click on "Set K" in the first one's
// editor writes the file (a dialog data file: it starts with the header
// 9133 and reads back as a description); the second one's editor snapshot
// matches the first one's (taken before the click) within ImageComparison.h's
// snapshot tolerance.

#include "dialogs/multipage/DataFile.h"
#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vantor::test::bundle;

namespace
{

// The test preset with its interface script's "D.show(false);" preceded by
// the given lines (and the pages it adds dropped when asked).
juce::File presetWithScript (const juce::String& name, const juce::String& beforeShow, bool withoutPages)
{
    return editedPreset ("test-multipage.json", name, [&] (juce::var& preset)
    {
        auto midiChain = rootChildren (preset)[0];
        auto interface = midiChain["children"][1]["children"][0];
        auto* properties = interface["properties"].getDynamicObject();
        ASSERT_NE (properties, nullptr);

        auto script = properties->getProperty ("Script").toString();
        ASSERT_TRUE (script.contains ("D.show(false);"));

        if (withoutPages)
        {
            const auto start = script.indexOf ("const var first = D.addPage();");
            const auto end = script.indexOf ("D.show(false);");
            ASSERT_TRUE (start > 0 && end > start);
            script = script.substring (0, start) + script.substring (end);
        }

        properties->setProperty ("Script", script.replace ("D.show(false);", beforeShow + "\nD.show(false);"));
    });
}

juce::Image snapshot (const juce::File& presetFile, const juce::String& shot)
{
    const ScopedTestPreset preset { presetFile.getFullPathName() };
    const auto png = vantor::test::testHome().getChildFile ("shots").getChildFile (shot + ".png");
    png.getParentDirectory().createDirectory();

    vantor::test::ChildRun run;
    {
        const vantor::test::SnapshotLock displayLock;
        run = runHost ({ "snapshot", "--plugin", testBundle().getFullPathName(), "--out", png.getFullPathName(), "--settle",
                         "500", "--still", "3000" });
    }

    EXPECT_EQ (run.exitCode, 0) << run.output;
    return run.exitCode == 0 ? juce::ImageFileFormat::loadFrom (png) : juce::Image();
}

} // namespace

TEST (MultipageDataFileBundle, AnExportedDialogLoadsBackInAFreshInstanceWithTheSameFirstPage)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const auto home = vantor::test::testHome();
    const auto dataFile = home.getChildFile ("exported-dialog.dat");
    dataFile.deleteFile();
    const auto path = dataFile.getFullPathName();

    const auto exporter = presetWithScript ("multipage-export.json",
        "D.bindCallback(\"setK\", function(id, value) { FileSystem.fromAbsolutePath(\"" + path + ".txt\").writeString("
            "\"result: \" + D.exportAsMonolith(FileSystem.fromAbsolutePath(\"" + path + "\"))); }, SyncNotification);", false);
    const auto importer = presetWithScript ("multipage-import.json",
        "D.loadFromDataFile(FileSystem.fromAbsolutePath(\"" + path + "\"));", true);

    const auto before = snapshot (exporter, "multipage-before-export");
    ASSERT_TRUE (before.isValid());

    // "Set K" on the first page exports the dialog.
    {
        const ScopedTestPreset preset { exporter.getFullPathName() };
        auto plugin = load (testBundle());
        ASSERT_NE (plugin, nullptr);

        vantor::harness::EditorSession session;
        session.settleMs = 800;

        vantor::harness::EditorAction click;
        click.kind = vantor::harness::EditorAction::Kind::click;
        click.position = { 340, 193 };
        click.waitMs = 800;
        session.actions.push_back (click);

        const vantor::test::SnapshotLock displayLock;
        juce::String error;
        ASSERT_TRUE (plugin->runEditorSession (session, error)) << error;
    }

    // The script wrote what the export answered ("" for success).
    EXPECT_EQ (juce::File (path + ".txt").loadFileAsString(), "result: ");
    ASSERT_TRUE (dataFile.existsAsFile()) << "the export wrote no file";

    {
        juce::FileInputStream in (dataFile);
        ASSERT_TRUE (in.openedOk());
        EXPECT_EQ (in.readInt(), 9133);
        in.setPosition (0);
        const auto description = vantor::multipage::readDialogWithAssets (in);
        ASSERT_TRUE (description.isObject());
        EXPECT_EQ (description["Children"].size(), 2) << "both pages";
        EXPECT_TRUE (in.isExhausted());
    }

    // A fresh instance that builds no pages shows the file's first page.
    const auto after = snapshot (importer, "multipage-after-import");
    ASSERT_TRUE (after.isValid());

    const auto d = vantor::test::compareImages (after, before, vantor::test::snapshotTolerance.channel);
    EXPECT_TRUE (vantor::test::isWithin (d, vantor::test::snapshotTolerance))
        << d.pixelsOutside << " of " << d.totalPixels << " pixels differ by more than "
        << vantor::test::snapshotTolerance.channel << " (largest " << d.largestChannelDifference << ")";
}
