// The demo library added from within the product, as a user meets it: the
// library builder makes it, the maker's side packs it as download archives
// with their manifest (corvane-pack-download, from the library's package
// and the monolith that an install of its sample archive gives), and
// corvane-add-library has the product's own interface scripts download
// them from a server on this machine into a fresh home whose link file
// names a library folder, unpack them and remove the downloads. Then the
// built Corvane.vst3 in that home shows the library in its browser (the
// stored image tests/e2e/data/downloaded-library.png: a pixel differs when
// a channel differs by more than 16, at most 0.2 % may), with
// "CallRequest.json" naming the library, plays every note of phrase.mid at
// its pitch and shows the library's own page (tests/e2e/data/
// demo-library-page.png; its LIBRARIES button's way back is tested in
// process, tests/scripting/objects/files/ScriptExpansionDemoLibraryTests.cpp);
// played as the test bundle's preset, its volume knob is a host parameter.

#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "tools/demo/DemoTones.h"

#include <gtest/gtest.h>

using vantor::harness::DemoTones;

namespace
{

const juce::String libraryName ("CorvaneDemo");

juce::File productBundle()
{
    return juce::File (CORVANE_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

juce::String run (const juce::StringArray& command)
{
    const auto result = vantor::test::runChild (command);
    return result.exitCode == 0 ? juce::String() : command[0] + ": " + result.output;
}

// The product's download host, as its maker settings give it.
juce::String productHostPrefix()
{
    return juce::JSON::parse (juce::File (CORVANE_SOURCE_DIR).getChildFile ("project/MakerSettings.json"))["DOWNLOAD_HOST_PREFIX"].toString();
}

} // namespace

TEST (DownloadedLibrary, AddedFromWithinTheProductItIsListedAndPlaysThePhraseInTune)
{
    vantor::test::FreshMachine machine;
    const auto work = machine.home.getChildFile ("work");
    const auto material = work.getChildFile ("material");
    ASSERT_TRUE (material.createDirectory().wasOk());
    ASSERT_TRUE (DemoTones::writeFlac (material.getChildFile (DemoTones::fileName())));

    // The maker's side: the library, its sample archive installed once for
    // its monolith, the download archives and their manifest.
    ASSERT_EQ (run ({ CORVANE_LIBRARY_TOOL, "--quiet", "--preset", CORVANE_SOURCE_DIR "/tools/data/libraries/demo-library.json", "--name",
                      libraryName, "--out", work.getChildFile ("library").getFullPathName(), "--samples", material.getFullPathName(),
                      "--archive", work.getChildFile ("archive").getFullPathName() }),
               juce::String());
    {
        const vantor::test::FreshMachine maker;
        ASSERT_EQ (run ({ CORVANE_INSTALL_TOOL, "--quiet", "--archive", work.getChildFile ("archive/" + libraryName + ".vpk1").getFullPathName(),
                          "--sample-folder", work.getChildFile ("monoliths").getFullPathName() }),
                   juce::String());
    }

    const auto manifest = work.getChildFile (libraryName + ".Vsiexp");
    ASSERT_EQ (run ({ CORVANE_PACK_DOWNLOAD_TOOL, "--quiet", "--library", work.getChildFile ("library/" + libraryName).getFullPathName(),
                      "--samples", work.getChildFile ("monoliths").getFullPathName(), "--host", productHostPrefix(), "--out",
                      work.getChildFile ("server").getFullPathName(), "--manifest", manifest.getFullPathName() }),
               juce::String());

    // The user's side: a library folder named by the link file.
    const auto libraryFolder = machine.home.getChildFile ("My Libraries");
    ASSERT_TRUE (libraryFolder.createDirectory().wasOk());
    ASSERT_TRUE (machine.appData().createDirectory().wasOk());
    ASSERT_TRUE (machine.appData().getChildFile ("LinkWindows").replaceWithText (libraryFolder.getFullPathName()));

    ASSERT_EQ (run ({ CORVANE_ADD_LIBRARY_TOOL, "--quiet", "--manifest", manifest.getFullPathName(), "--serve",
                      work.getChildFile ("server").getFullPathName() }),
               juce::String());

    const auto expansion = machine.appData().getChildFile ("Expansions/" + libraryName);
    EXPECT_TRUE (expansion.getChildFile ("info.vxi").existsAsFile());
    EXPECT_EQ (expansion.getChildFile ("Samples/LinkWindows").loadFileAsString(), libraryFolder.getFullPathName());
    EXPECT_TRUE (libraryFolder.getChildFile (DemoTones::monolithName()).existsAsFile());
    EXPECT_FALSE (libraryFolder.getChildFile ("Corvane Downloads").exists());
    EXPECT_TRUE (machine.appData().getChildFile (libraryName + ".cvl").existsAsFile());

    // The home screen lists it.
    if (vantor::test::hasDisplay())
    {
        const auto png = vantor::test::testHome().getChildFile ("downloaded-library.png");
        vantor::test::ChildRun shot;
        {
            const vantor::test::SnapshotLock displayLock;
            shot = vantor::test::runChild ({ CORVANE_HOST_PATH, "snapshot", "--plugin", productBundle().getFullPathName(), "--out",
                                             png.getFullPathName(), "--settle", "500" });
        }
        ASSERT_EQ (shot.exitCode, 0) << shot.output;
        EXPECT_EQ (vantor::test::checkSnapshot (png, juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data"),
                                                vantor::test::testHome().getChildFile ("snapshots"), "downloaded-library"),
                   juce::String());
    }

    // Asked for by the request file, it plays the phrase.
    ASSERT_TRUE (machine.appData().getChildFile ("CallRequest.json").replaceWithText ("{\"Request\": \"" + libraryName + "\"}"));
    const auto wav = work.getChildFile ("phrase.wav");
    const auto render = vantor::test::runChild ({ CORVANE_HOST_PATH, "render", "--plugin", productBundle().getFullPathName(), "--midi",
                                                  CORVANE_SOURCE_DIR "/tools/data/midi/phrase.mid", "--out", wav.getFullPathName(),
                                                  "--rate", "48000", "--block", "512", "--await-library", libraryName, "--notes" });
    ASSERT_EQ (render.exitCode, 0) << render.output;

    const auto notes = vantor::test::bundle::noteLines (render.output);

    for (const auto& line : notes)
    {
        EXPECT_TRUE (line.contains (" heard ")) << line;
        EXPECT_LT (std::abs (vantor::test::bundle::heardCents (line)), 10.0) << line;
    }

    EXPECT_EQ (notes.size(), 8) << render.output;

    if (! vantor::test::hasDisplay())
        return;

    // Opened, the library shows its own page (900 x 340: its name, volume
    // knob, LIBRARIES and keyboard; the stored image
    // tests/e2e/data/demo-library-page.png, within the snapshot tolerance).
    ASSERT_TRUE (machine.appData().getChildFile ("CallRequest.json").replaceWithText ("{\"Request\": \"" + libraryName + "\"}"));
    const auto pagePng = vantor::test::testHome().getChildFile ("demo-library-page.png");
    vantor::test::ChildRun page;
    {
        const vantor::test::SnapshotLock displayLock;
        page = vantor::test::runChild ({ CORVANE_HOST_PATH, "snapshot", "--plugin", productBundle().getFullPathName(), "--out",
                                         pagePng.getFullPathName(), "--await-library", libraryName, "--settle", "1500" });
    }
    ASSERT_EQ (page.exitCode, 0) << page.output;
    EXPECT_FALSE (page.output.contains ("console error")) << page.output;
    const auto pageImage = juce::ImageFileFormat::loadFrom (pagePng);
    ASSERT_TRUE (pageImage.isValid());
    EXPECT_EQ (pageImage.getBounds(), juce::Rectangle<int> (0, 0, 900, 340));
    EXPECT_EQ (vantor::test::checkSnapshot (pagePng, juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data"),
                                            vantor::test::testHome().getChildFile ("snapshots"), "demo-library-page"),
               juce::String());
}

// The library's volume knob is a host parameter where the library's preset
// is the plug-in's own (the test bundle playing it): its name and its text.
TEST (DownloadedLibrary, ThePagesVolumeKnobIsAHostParameterOfItsPreset)
{
    const vantor::test::bundle::ScopedTestPreset preset (CORVANE_SOURCE_DIR "/tools/data/libraries/demo-library.json");
    const auto run = vantor::test::runChild ({ CORVANE_HOST_PATH, "parameters", "--plugin",
                                               vantor::test::bundle::testBundle().getFullPathName(), "--set", "Volume=0.5" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("\"Volume\" 0.5 (50%)")) << run.output;
}
