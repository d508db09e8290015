// The milestone interface (tools/data/test-interface.json) as a library of
// the built Corvane.vst3: the library builder makes it in a fresh home's
// "Expansions", the harness's --library makes it current, and the product's
// editor then matches the stored image of the same interface that the test
// bundle shows (tests/e2e/data/interface.png; a pixel differs when a channel
// differs by more than 16, at most 0.2 % may), with the panel's 0xff336699,
// the interface's background and the button off (red).

#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{

juce::File productBundle()
{
    return juce::File (CORVANE_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

} // namespace

TEST (InterfaceLibrary, TheProductShowsTheInterfaceOfTheCurrentLibrary)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    vantor::test::FreshMachine machine;
    const auto preset = vantor::test::bundle::dataFile ("test-interface.json");
    const auto expansions = machine.appData().getChildFile ("Expansions");
    const auto build = vantor::test::runChild ({ CORVANE_LIBRARY_TOOL, "--quiet", "--preset", preset.getFullPathName(), "--name",
                                                 "Interface Library", "--out", expansions.getFullPathName() });
    ASSERT_EQ (build.exitCode, 0) << build.output;
    ASSERT_TRUE (expansions.getChildFile ("Interface Library/info.vxi").existsAsFile());

    // The harness runs in the fresh home (the environment is the process's).
    const auto png = vantor::test::testHome().getChildFile ("interface-library.png");
    vantor::test::ChildRun shot;
    {
        const vantor::test::SnapshotLock displayLock;
        shot = vantor::test::runChild ({ CORVANE_HOST_PATH, "snapshot", "--plugin", productBundle().getFullPathName(), "--library",
                                         "Interface Library", "--out", png.getFullPathName(), "--settle", "500" });
    }
    ASSERT_EQ (shot.exitCode, 0) << shot.output;

    EXPECT_EQ (vantor::test::checkSnapshot (png, juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data"),
                                            vantor::test::testHome().getChildFile ("snapshots"), "interface"),
               juce::String());

    const auto image = juce::ImageFileFormat::loadFrom (png).convertedToFormat (juce::Image::ARGB);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 600);
    EXPECT_EQ (image.getHeight(), 300);
    EXPECT_TRUE (near (image.getPixelAt (150, 200), juce::Colour (0xff336699), 2)) << image.getPixelAt (150, 200).toString();
    EXPECT_EQ (image.getPixelAt (590, 290), juce::Colour (0xff252525));
    EXPECT_EQ (image.getPixelAt (330, 90), juce::Colour (0xffff0000));
}
