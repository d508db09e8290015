// The milestone interface (tools/data/test-interface.json) as a library of
// the built Corvane.vst3: the library builder makes it in a fresh home's
// "Expansions", a state chunk makes it current, and the product's editor then
// shows what the test bundle shows for the same preset (a pixel differs when
// a channel differs by more than 16; at most 0.2 % may), with the panel's
// 0xff336699, the interface's background and the button off (red).

#include "tests/e2e/HostStateSupport.h"
#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "tools/host/PluginHost.h"

#include <gtest/gtest.h>

using namespace vantor::harness;

namespace
{

juce::File productBundle()
{
    return juce::File (CORVANE_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

juce::Image snapshotOf (HostedPlugin& plugin, const juce::File& png)
{
    juce::String error;
    const vantor::test::SnapshotLock displayLock;
    EXPECT_TRUE (plugin.snapshotEditor (png, 300, error)) << error;
    return juce::ImageFileFormat::loadFrom (png).convertedToFormat (juce::Image::ARGB);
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

    juce::String error;
    auto product = HostedPlugin::load (productBundle(), 48000.0, 512, error);
    ASSERT_NE (product, nullptr) << error;

    // The chunk that names the library builds its module tree; a few blocks
    // let the restore settle.
    product->setState (vantor::test::withCurrentLibrary (product->getState(), "Interface Library"));
    RenderOptions settle;
    settle.sampleRate = 48000.0;
    settle.tailSeconds = 0.0;
    settle.minimumSamples = 2048;
    product->render ({}, settle);

    const auto home = vantor::test::testHome();
    const auto fromLibrary = snapshotOf (*product, home.getChildFile ("interface-library.png"));
    ASSERT_TRUE (fromLibrary.isValid());
    EXPECT_EQ (fromLibrary.getWidth(), 600);
    EXPECT_EQ (fromLibrary.getHeight(), 300);

    EXPECT_TRUE (near (fromLibrary.getPixelAt (150, 200), juce::Colour (0xff336699), 2)) << fromLibrary.getPixelAt (150, 200).toString();
    EXPECT_EQ (fromLibrary.getPixelAt (590, 290), juce::Colour (0xff252525));
    EXPECT_EQ (fromLibrary.getPixelAt (330, 90), juce::Colour (0xffff0000));

    // The same preset through the test bundle.
    const vantor::test::bundle::ScopedTestPreset testPreset (preset.getFullPathName());
    auto bundle = HostedPlugin::load (vantor::test::bundle::testBundle(), 48000.0, 512, error);
    ASSERT_NE (bundle, nullptr) << error;
    bundle->render ({}, settle);
    const auto fromBundle = snapshotOf (*bundle, home.getChildFile ("interface-bundle.png"));

    const auto d = vantor::test::compareImages (fromLibrary, fromBundle, 16);
    ASSERT_TRUE (d.sizeMatches);
    EXPECT_LE ((double) d.pixelsOutside, 0.002 * d.totalPixels)
        << d.pixelsOutside << " pixels differ (largest " << d.largestChannelDifference << ")";
}
