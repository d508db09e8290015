// The status panels while a note plays, in the built test bundle:
// tools/data/test-status-panels.json shows a MIDI activity LED (100 x 20 at
// 10, 10: its circle at 90, 10 to 110, 30 in 0xff00ff00 while lit, 0xff400000
// otherwise), the performance label (380 x 30 at 10, 40) and a note with its
// stored text (380 x 110 at 10, 80) over the test sine. The harness plays A4
// with aftertouch every 50 ms for two seconds while the editor is open: a
// second in, the LED is lit and the label counts one voice; a second after
// the note ended the LED is off and no voice plays. The pictures match the
// stored ones (ImageComparison.h's snapshot tolerance: 16 per channel on
// all but 0.2 % of the pixels; CORVANE_UPDATE_SNAPSHOTS=1 rewrites them, to
// be looked at) outside the label's line, whose CPU figure is the machine's;
// the line itself differs between the two (its voice count).

#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vantor::test::bundle;

namespace
{

juce::File referenceFolder()
{
    return juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data");
}

bool near (juce::Colour actual, juce::Colour expected, int tolerance)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
           && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
}

const juce::Rectangle<int> performanceLine (10, 40, 380, 30);

// The picture with the performance label's line blanked, as a PNG of its own.
juce::File withoutPerformanceLine (const juce::File& png)
{
    auto image = juce::ImageFileFormat::loadFrom (png).convertedToFormat (juce::Image::ARGB);
    image.clear (performanceLine, juce::Colours::black);
    const auto file = png.getSiblingFile (png.getFileNameWithoutExtension() + "-masked.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out));
    return file;
}

} // namespace

TEST (StatusPanelsBundle, TheLedAndTheVoiceCountFollowAPlayingNote)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    const ScopedTestPreset preset (dataFile ("test-status-panels.json").getFullPathName());
    const auto folder = vantor::test::testHome().getChildFile ("status-panels");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto playing = folder.getChildFile ("status-panels-playing.png"), after = folder.getChildFile ("status-panels-after.png");

    juce::String events = "0:on:1:69:100";

    for (int i = 1; i <= 40; ++i)
        events << "," << i * 2205 << ":at:1:69:" << 40 + i;

    events << ",88200:off:1:69";

    vantor::test::ChildRun run;
    {
        const vantor::test::SnapshotLock displayLock;
        run = vantor::test::runChild ({ CORVANE_HOST_PATH, "snapshot", "--plugin", testBundle().getFullPathName(), "--settle", "500",
                                        "--events", events, "--tail", "1", "--shot", "1000:" + playing.getFullPathName(),
                                        "--shot", "2900:" + after.getFullPathName() });
    }
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("played 42 MIDI events while the editor was open")) << run.output;
    EXPECT_TRUE (run.output.contains ("peak 0.500000 (-6.0 dBFS)")) << run.output;

    const auto lit = juce::ImageFileFormat::loadFrom (playing), dark = juce::ImageFileFormat::loadFrom (after);
    ASSERT_TRUE (lit.isValid() && dark.isValid()) << run.output;
    EXPECT_TRUE (near (lit.getPixelAt (100, 20), juce::Colour (0xff00ff00), 8)) << lit.getPixelAt (100, 20).toString();
    EXPECT_TRUE (near (dark.getPixelAt (100, 20), juce::Colour (0xff400000), 8)) << dark.getPixelAt (100, 20).toString();

    const auto snapshots = vantor::test::testHome().getChildFile ("snapshots");
    EXPECT_EQ (vantor::test::checkSnapshot (withoutPerformanceLine (playing), referenceFolder(), snapshots, "status-panels-playing"),
               juce::String());
    EXPECT_EQ (vantor::test::checkSnapshot (withoutPerformanceLine (after), referenceFolder(), snapshots, "status-panels-after"),
               juce::String());

    // The label's line: "Voices: 1" while the note plays, "Voices: 0" after.
    const auto d = vantor::test::compareImages (lit.getClippedImage (performanceLine).convertedToFormat (juce::Image::ARGB),
                                                dark.getClippedImage (performanceLine).convertedToFormat (juce::Image::ARGB),
                                                vantor::test::snapshotTolerance.channel);
    EXPECT_GT (d.pixelsOutside, 0) << "the performance label did not change when the note ended";
}
