// The built Corvane.vst3 with a library list of eight banners of 8192 x 8192
// pixels (a few hundred kilobytes each as PNGs, each 256 MB decoded whole),
// in a real window under Xvfb, each run a process of its own: the product
// starts completely (no script's onInit runs past its time limit: the
// console, echoed on standard error, stays without errors), the banners are
// drawn in the list, reduced to their rows, and a click on CONFIGURE
// SETTINGS opens the settings page; the process's peak memory stays below
// 300 MB (ChildRun's upper bound; not measured in the sanitizer builds,
// whose shadow memory counts as the process's). The banners used to be
// decoded whole inside onInit: it timed out, every product script after
// the library list was dead, and the peak was 2.4 GB.

#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/files/BannerLibraries.h"
#include "tests/support/ChildRun.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool measuresMemory = false;
#else
constexpr bool measuresMemory = true;
#endif

constexpr long maxResidentKb = 300 * 1024;
constexpr juce::uint32 bannerColour = 0x20C040;

bool near (juce::Colour actual, juce::uint32 rgb)
{
    const auto d = [] (int a, int b) { return std::abs (a - b); };
    return d (actual.getRed(), (int) (rgb >> 16) & 0xff) <= 24 && d (actual.getGreen(), (int) (rgb >> 8) & 0xff) <= 24
           && d (actual.getBlue(), (int) rgb & 0xff) <= 24;
}

} // namespace

TEST (ProductBanners, EightBannersOf8192PixelsASideStartCompletelyAndTheSettingsPageOpens)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    vantor::test::FreshMachine machine;
    const auto libraryFolder = machine.home.getChildFile ("Library Folder");
    ASSERT_TRUE (libraryFolder.createDirectory().wasOk());
    ASSERT_TRUE (machine.appData().createDirectory().wasOk());
    ASSERT_TRUE (machine.appData().getChildFile ("LinkWindows").replaceWithText (libraryFolder.getFullPathName()));
    ASSERT_TRUE (vantor::test::writeBannerLibraries (machine.appData(), 8192, 8192, 8, bannerColour));

    const auto run = [&] (const juce::File& png, const juce::StringArray& extra)
    {
        juce::StringArray command { CORVANE_HOST_PATH, "snapshot", "--plugin", vantor::test::bundle::productBundle().getFullPathName(),
                                    "--out", png.getFullPathName() };
        command.addArray (extra);

        // A run that clicks has a display of its own.
        if (extra.contains ("--click"))
            return vantor::test::runChild (vantor::test::onOwnDisplay (command), 180000);

        const vantor::test::SnapshotLock displayLock;
        return vantor::test::runChild (command, 180000);
    };

    const auto checkRun = [] (const vantor::test::ChildRun& r)
    {
        EXPECT_EQ (r.exitCode, 0) << r.output;
        EXPECT_FALSE (r.output.contains ("console error")) << r.output;
        EXPECT_FALSE (r.output.contains ("timed out")) << r.output;

        if (measuresMemory)
        {
            EXPECT_GT (r.maxResidentKb, 0) << r.output;
            EXPECT_LT (r.maxResidentKb, maxResidentKb) << r.output;
        }
    };

    // The home screen, once the banners had time to come: the first
    // library's banner (its top third) in its row.
    const auto home = vantor::test::testHome().getChildFile ("banners-home.png");
    const auto homeRun = run (home, { "--settle", "20000" });
    checkRun (homeRun);
    const auto homeImage = juce::ImageFileFormat::loadFrom (home);
    ASSERT_TRUE (homeImage.isValid()) << homeRun.output;
    EXPECT_TRUE (near (homeImage.getPixelAt (1000, 60), bannerColour)) << homeImage.getPixelAt (1000, 60).toDisplayString (true);

    // CONFIGURE SETTINGS (336, 319, 233 x 39) clicked: the page covers the
    // list.
    const auto page = vantor::test::testHome().getChildFile ("banners-settings.png");
    const auto pageRun = run (page, { "--settle", "3000", "--click", "452,338@3000" });
    checkRun (pageRun);
    const auto pageImage = juce::ImageFileFormat::loadFrom (page);
    ASSERT_TRUE (pageImage.isValid()) << pageRun.output;
    EXPECT_FALSE (near (pageImage.getPixelAt (1000, 60), bannerColour)) << "the list under the page";
    EXPECT_FALSE (pageImage.getPixelAt (452, 338) == homeImage.getPixelAt (452, 338)) << "CONFIGURE SETTINGS under the page";

    const auto log = machine.appData().getChildFile ("Log.txt").loadFileAsString();
    EXPECT_FALSE (log.contains ("Image missing:")) << log;
}
