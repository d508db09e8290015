// The named colours through the test bundle: tools/data/test-interface-
// colours.json holds a front interface of 300 x 100 with a panel "Panel"
// (150 x 100 at the top left) painted in Colours.withAlpha
// (Colours.dodgerblue, 0.5) over Colours.black, and a knob "Knob" whose
// "itemColour" is Colours.mix (Colours.red, Colours.white, 0.5). The
// editor's snapshot matches the stored image of tests/e2e/data (within
// ImageComparison.h's snapshot tolerance: 16 per channel on all but 0.2 %
// of the pixels; CORVANE_UPDATE_SNAPSHOTS=1 rewrites it, to be looked at),
// and the panel's centre is dodger blue at half its strength.

#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vantor::test::bundle;

TEST (InterfaceColoursBundle, TheNamedColoursPaintThePanelAndTheKnob)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const auto shot = snapshotTestPreset ("test-interface-colours.json", "interface-colours");
    const auto& run = shot.run;
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_FALSE (run.output.contains ("error")) << run.output;

    const auto& image = shot.image;
    ASSERT_TRUE (image.isValid()) << run.output;
    EXPECT_EQ (image.getWidth(), 300);
    EXPECT_EQ (image.getHeight(), 100);

    // 0x1E90FF at alpha 0.5 over black.
    const auto centre = image.getPixelAt (75, 50);
    EXPECT_LE (std::abs (centre.getRed() - 0x0F), 2) << centre.toDisplayString (true);
    EXPECT_LE (std::abs (centre.getGreen() - 0x48), 2) << centre.toDisplayString (true);
    EXPECT_LE (std::abs (centre.getBlue() - 0x7F), 2) << centre.toDisplayString (true);

    EXPECT_EQ (vantor::test::checkSnapshot (shot.png, juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data"),
                                            vantor::test::testHome().getChildFile ("snapshots"), "interface-colours"),
               juce::String());
}
