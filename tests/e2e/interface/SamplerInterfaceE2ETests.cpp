// tools/data/test-interface-sampler.json through the test bundle: the
// sampler of tools/data/test-sampler.json (its monolith written into a
// library the sample link names) and a front interface of 600 x 300 whose
// audio waveform "AW" (50, 50, 500 x 200) shows the sampler's first sound,
// its play range draggable. The editor's snapshot matches the stored image
// of tests/e2e/data (ImageComparison.h's snapshot tolerance: 16 per channel
// on all but 0.2 % of the pixels; CORVANE_UPDATE_SNAPSHOTS=1 rewrites it,
// to be looked at), and the interface changes nothing of what the sampler
// plays.

#include "tests/e2e/SnapshotLock.h"
#include "tests/e2e/TestBundleSupport.h"
#include "tests/frontend/presets/SamplerHarnessSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/display/ImageComparison.h"

#include <gtest/gtest.h>

using namespace vantor::test::bundle;

namespace
{

juce::File interfacePreset()
{
    return dataFile ("test-interface-sampler.json");
}

juce::MidiMessageSequence heldNote (int note)
{
    juce::MidiMessageSequence seq;
    seq.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0.0);
    seq.addEvent (juce::MidiMessage::noteOff (1, note), 48000.0);
    seq.updateMatchedPairs();
    return seq;
}

} // namespace

TEST (SamplerInterfaceBundle, TheWaveformShowsTheSamplersSoundWithItsPlayRange)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    vantor::test::HarnessSampler::installLibrary ("Interface Sampler Library");
    const ScopedTestPreset preset (interfacePreset().getFullPathName());

    const auto png = vantor::test::testHome().getChildFile ("shots").getChildFile ("interface-sampler.png");
    png.getParentDirectory().createDirectory();

    vantor::test::ChildRun run;
    {
        const vantor::test::SnapshotLock displayLock;
        run = vantor::test::runChild ({ CORVANE_HOST_PATH, "snapshot", "--plugin", testBundle().getFullPathName(), "--out",
                                        png.getFullPathName(), "--settle", "3000" });
    }

    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_FALSE (run.output.contains ("overlay: ")) << run.output;

    const auto reference = juce::File (CORVANE_SOURCE_DIR).getChildFile ("tests/e2e/data");
    EXPECT_EQ (vantor::test::checkSnapshot (png, reference, vantor::test::testHome().getChildFile ("snapshots"), "interface-sampler"),
               juce::String());

    // The waveform's own background (0xFF383838 until the component's
    // colour replaces it) differs from the interface's around it.
    const auto shown = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (shown.isValid());
    EXPECT_NE (shown.getPixelAt (300, 150), shown.getPixelAt (20, 20));
}

TEST (SamplerInterfaceBundle, TheInterfacePlaysTheSamplerSampleForSample)
{
    vantor::test::HarnessSampler::installLibrary ("Interface Sampler Render Library");

    const auto plain = renderPreset (vantor::test::HarnessSampler::presetFile(), heldNote (69));
    const auto withInterface = renderPreset (interfacePreset(), heldNote (69));

    ASSERT_GT (plain.getNumSamples(), 0);
    ASSERT_EQ (withInterface.getNumSamples(), plain.getNumSamples());
    ASSERT_GT (plain.getMagnitude (0, plain.getNumSamples()), 0.01f) << "note 69 plays";

    for (int c = 0; c < plain.getNumChannels(); ++c)
        for (int i = 0; i < plain.getNumSamples(); ++i)
            ASSERT_EQ (withInterface.getSample (c, i), plain.getSample (c, i)) << "channel " << c << ", sample " << i;
}
