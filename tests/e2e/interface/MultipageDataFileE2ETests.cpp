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
// snapshot tolerance. Then the same with an image asset: the test writes
// that file again with a magenta image of an asset "logo" below "Set K"
// (writeDialogDataFile), a dialog without pages of its own loads it and
// exports it on the click, and a fresh instance loads the export: both
// snapshots show the image and match within the same tolerance, and the
// export holds the asset's bytes.

#include "dialogs/multipage/DataFile.h"
#include "dialogs/multipage/State.h"
#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vantor::test::bundle;

namespace
{

// Opens the editor of an instance of the preset and clicks "Set K", whose
// callback exports the dialog and writes the answer to resultFile. The
// click goes through the shared test display, where another test's window
// may take it on a loaded machine: a fresh instance tries again (at most
// three times) until the answer is written.
void clickSetK (const juce::File& presetFile, const juce::File& resultFile)
{
    for (int attempt = 0; attempt < 3 && ! resultFile.existsAsFile(); ++attempt)
    {
        const ScopedTestPreset preset { presetFile.getFullPathName() };
        auto plugin = load (testBundle());
        ASSERT_NE (plugin, nullptr);

        vantor::harness::EditorSession session;
        session.settleMs = 1500;

        vantor::harness::EditorAction click;
        click.kind = vantor::harness::EditorAction::Kind::click;
        click.position = { 340, 193 };
        click.waitMs = 800;
        session.actions.push_back (click);

        const vantor::test::SnapshotLock displayLock;
        juce::String error;
        ASSERT_TRUE (plugin->runEditorSession (session, error)) << error;
    }
}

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
    clickSetK (exporter, juce::File (path + ".txt"));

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

    // The same round trip from a data file with an image asset: the file
    // exported above with an image of the asset below "Set K", loaded by a
    // dialog that builds no pages; its export, loaded in a fresh instance,
    // shows the image as well.
    const auto withImage = home.getChildFile ("dialog-with-image.dat");
    const auto imageExport = home.getChildFile ("dialog-with-image-exported.dat");
    imageExport.deleteFile();
    juce::MemoryBlock logoBytes;
    {
        juce::Image logo (juce::Image::ARGB, 40, 30, true);
        logo.clear (logo.getBounds(), juce::Colours::magenta);
        juce::MemoryOutputStream png;
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (logo, png));
        logoBytes = png.getMemoryBlock();
        const auto logoFile = home.getChildFile ("logo.png");
        ASSERT_TRUE (logoFile.replaceWithData (logoBytes.getData(), logoBytes.getSize()));

        juce::FileInputStream in (dataFile);
        ASSERT_TRUE (in.openedOk());
        auto description = vantor::multipage::readDialogDescription (in);
        auto* firstPageChildren = description["Children"][0]["Children"].getArray();
        ASSERT_NE (firstPageChildren, nullptr);
        auto* image = new juce::DynamicObject();
        image->setProperty ("Type", "Image");
        image->setProperty ("ID", "logoImage");
        image->setProperty ("Source", "${logo}");
        firstPageChildren->add (juce::var (image));

        vantor::multipage::State::Ptr source (new vantor::multipage::State (juce::var(), home));
        vantor::multipage::Asset::List assets;
        auto* asset = new vantor::multipage::Asset (logoFile, vantor::multipage::Asset::Type::Image);
        asset->id = "logo";
        assets.add (asset);
        source->replaceAssets (assets);
        const auto r = vantor::multipage::writeDialogDataFile (description, *source, withImage);
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
        source->reset ({});
    }

    const auto imagePath = imageExport.getFullPathName();
    const auto imageExporter = presetWithScript ("multipage-image-export.json",
        "D.loadFromDataFile(FileSystem.fromAbsolutePath(\"" + withImage.getFullPathName() + "\"));\n"
        "D.bindCallback(\"setK\", function(id, value) { FileSystem.fromAbsolutePath(\"" + imagePath + ".txt\").writeString("
            "\"result: \" + D.exportAsMonolith(FileSystem.fromAbsolutePath(\"" + imagePath + "\"))); }, SyncNotification);", true);
    const auto imageImporter = presetWithScript ("multipage-image-import.json",
        "D.loadFromDataFile(FileSystem.fromAbsolutePath(\"" + imagePath + "\"));", true);

    // Pixels of the asset's colour (the image is scaled into its box).
    const auto magentaPixels = [] (const juce::Image& shot)
    {
        int n = 0;

        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
                if (const auto c = shot.getPixelAt (x, y); c.getRed() > 220 && c.getGreen() < 40 && c.getBlue() > 220)
                    ++n;

        return n;
    };

    const auto imageBefore = snapshot (imageExporter, "multipage-image-before-export");
    ASSERT_TRUE (imageBefore.isValid());
    EXPECT_GT (magentaPixels (imageBefore), 400) << "the file's image shows";

    clickSetK (imageExporter, juce::File (imagePath + ".txt"));

    EXPECT_EQ (juce::File (imagePath + ".txt").loadFileAsString(), "result: ");
    ASSERT_TRUE (imageExport.existsAsFile()) << "the export of the dialog with the image wrote no file";

    {
        juce::FileInputStream in (imageExport);
        ASSERT_TRUE (in.openedOk());
        ASSERT_TRUE (vantor::multipage::readDialogDescription (in).isObject());
        const auto assets = vantor::multipage::readDialogAssets (in);
        ASSERT_EQ (assets.size(), 1) << "the export writes the file's asset again";
        EXPECT_EQ (assets[0]->id, "logo");
        EXPECT_TRUE (assets[0]->data == logoBytes);
    }

    const auto imageAfter = snapshot (imageImporter, "multipage-image-after-import");
    ASSERT_TRUE (imageAfter.isValid());
    EXPECT_GT (magentaPixels (imageAfter), 400) << "the exported image shows";

    const auto di = vantor::test::compareImages (imageAfter, imageBefore, vantor::test::snapshotTolerance.channel);
    EXPECT_TRUE (vantor::test::isWithin (di, vantor::test::snapshotTolerance))
        << di.pixelsOutside << " of " << di.totalPixels << " pixels differ by more than "
        << vantor::test::snapshotTolerance.channel << " (largest " << di.largestChannelDifference << ")";
}
