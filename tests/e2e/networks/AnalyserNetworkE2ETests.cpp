// The analyser nodes through the test bundle at 44.1 kHz:
// tools/data/test-node-analyse.json puts a scripted master effect behind
// the test sine whose network holds "analyse.fft", "analyse.oscilloscope",
// "analyse.goniometer" and "analyse.specs" in series. They only look at the
// audio: note 69 renders sample for sample as the same preset whose network
// holds none of them.

#include "tests/e2e/NetworkRenderSupport.h"

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* analysePreset = "test-node-analyse.json";

// The preset whose script builds an empty network.
juce::File presetWithoutAnalysers()
{
    return editedPreset (analysePreset, "node-analyse-none.json", [] (juce::var& p)
    {
        auto fx = rootChildren (p)[3]["children"][1]["children"][0];
        auto* props = fx["properties"].getDynamicObject();
        juce::StringArray lines;
        lines.addLines (props->getProperty ("Script").toString());
        juce::StringArray kept;

        for (const auto& line : lines)
            if (! line.contains ("dsp.createAndAdd(\"analyse."))
                kept.add (line);

        EXPECT_EQ (lines.size() - kept.size(), 4) << "the four analysers are built by the script";
        props->setProperty ("Script", kept.joinIntoString ("\n"));
    });
}

} // namespace

TEST (AnalyserNetworkE2E, TheAnalysersLeaveTheRenderedNoteSampleForSampleAsItWas)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("analyse.fft", "analyse.oscilloscope", "analyse.goniometer", "analyse.specs");

    const auto events = a4At44k();
    const auto with = renderPresetFile (dataFile (analysePreset), events);
    const auto without = renderPresetFile (presetWithoutAnalysers(), events);

    ASSERT_EQ (with.getNumChannels(), 2);
    ASSERT_EQ (with.getNumSamples(), without.getNumSamples());
    ASSERT_GT (with.getNumSamples(), (int) networkRate / 2);

    const auto noteOn = firstEvent (events, true);
    EXPECT_GT (with.getMagnitude (0, noteOn, (int) (0.25 * networkRate)), 0.1f) << "the note sounds";
    EXPECT_NEAR (frequencyOf (with, noteOn + 4410, noteOn + 15000), 440.0, 1.0);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < with.getNumSamples(); ++i)
            ASSERT_EQ (with.getSample (c, i), without.getSample (c, i)) << "channel " << c << " sample " << i;
}
