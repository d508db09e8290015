// The oversampling containers through the test bundle:
// tools/data/test-network-oversample.json plays a silent generator under a
// scripted master effect whose network is chain > oversample4x > a 440 Hz
// sine oscillator at gain 0.5, rendered at four times the host rate and
// brought back: 440 Hz at a peak of 0.5. A sine of 30 kHz (15 kHz at a
// "Freq Ratio" of 2), above the host's Nyquist frequency but below the
// oversampled one, is filtered away on the way down; the state chunk
// carries the network into a second instance.

#include "tests/e2e/NetworkRenderSupport.h"
#include "tests/support/TestSupport.h"

#include <cmath>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* presetName = "test-network-oversample.json";

// The preset with its script's text edited.
juce::File withScript (const juce::String& name, const std::function<juce::String (juce::String)>& edit)
{
    return presetWithEditedScript (presetName, name, edit);
}

double decibels (double gain)
{
    return 20.0 * std::log10 (gain);
}

} // namespace

TEST (OversampleNetworkE2E, TheOversampledSinePlaysAtItsPitchAndLevel)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("container.oversample4x", "core.oscillator");

    const auto events = a4At44k();
    const auto noteOff = firstEvent (events, false);
    ASSERT_GT (noteOff, (int) (0.4 * networkRate)) << "a4.mid lasts long enough to measure";

    const auto out = renderPresetFile (dataFile (presetName), events);
    ASSERT_GT (out.getNumSamples(), noteOff);

    const auto from = (int) (0.1 * networkRate), to = noteOff;
    EXPECT_NEAR (frequencyOf (out, from, to), 440.0, 0.5);
    EXPECT_NEAR (decibels (out.getMagnitude (0, from, to - from)), decibels (0.5), 0.1);
}

TEST (OversampleNetworkE2E, ASineAboveTheHostsNyquistFrequencyIsFilteredAway)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("container.oversample4x", "core.oscillator");

    const auto events = a4At44k();
    const auto high = withScript ("thirty-kilohertz.json", [] (juce::String s)
    {
        return s.replace ("\"osc.Frequency\": 440.0, \"osc.Freq Ratio\": 1", "\"osc.Frequency\": 15000.0, \"osc.Freq Ratio\": 2");
    });

    const auto out = renderPresetFile (high, events);
    ASSERT_GT (out.getNumSamples(), (int) (0.5 * networkRate));

    // The level of the 440 Hz render is 0.5. The sine's abrupt start at the
    // render's first sample is a click of all frequencies that the filter
    // lets through: measured from 0.1 s on, as the other renders are.
    const auto from = (int) (0.1 * networkRate);

    for (int c = 0; c < out.getNumChannels(); ++c)
        EXPECT_LE (decibels (out.getMagnitude (c, from, out.getNumSamples() - from) + 1.0e-12), decibels (0.5) - 55.0)
            << "channel " << c;

    // Below the oversampled Nyquist frequency the oscillator did play it:
    // what is left is its image folded down to 44100 - 30000 Hz.
    EXPECT_GT (out.getMagnitude (0, from, out.getNumSamples() - from), 1.0e-6f);
    EXPECT_NEAR (frequencyOf (out, from, out.getNumSamples()), 14100.0, 50.0);
}

TEST (OversampleNetworkE2E, TheStateChunkCarriesTheNetworkIntoASecondInstance)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("container.oversample4x", "core.oscillator");
    expectStateCarriesTheNetworks (dataFile (presetName), "Script FX");
}
