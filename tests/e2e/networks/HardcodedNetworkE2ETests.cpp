// The compiled-network hosts in the built test bundle, which (like the
// product) has no networks compiled in: tools/data/test-hardcoded.json
// holds the master effect in the root's effect chain, the polyphonic effect
// in the sine's and the modulator in the sine's gain chain, each naming a
// network with parameter values. The preset renders bit for bit as the same
// preset without the three modules, in blocks of two sizes, with a silence
// long enough for the master effect to suspend itself.

#include "tests/e2e/TestBundleSupport.h"

#include <gtest/gtest.h>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

// The sine generator (the root's child 4) and its chains.
juce::var sineOf (juce::var& preset)
{
    return rootChildren (preset)[4];
}

juce::var sineChain (juce::var& preset, int index)
{
    return sineOf (preset)["children"][1]["children"][index];
}

TEST (HardcodedNetworks, ThePresetRendersAsTheSamePresetWithoutItsNetworkHosts)
{
    juce::MidiMessageSequence notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    notes.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 80), 0.3 * rate);
    notes.addEvent (juce::MidiMessage::noteOff (1, 60), 0.6 * rate);
    notes.addEvent (juce::MidiMessage::noteOff (1, 67), 0.7 * rate);
    notes.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 1.8 * rate);
    notes.addEvent (juce::MidiMessage::noteOff (1, 64), 2.1 * rate);
    notes.updateMatchedPairs();

    const auto without = editedPreset ("test-hardcoded.json", "hardcoded-none.json", [] (juce::var& preset)
    {
        rootChildren (preset)[3]["children"][1].getDynamicObject()->removeProperty ("children");
        sineChain (preset, 3)["children"][1].getDynamicObject()->removeProperty ("children");
        sineChain (preset, 1)["children"][1]["children"].getArray()->remove (1);
    });

    for (int blockSize : { 512, 100 })
    {
        SCOPED_TRACE (blockSize);

        const auto withHosts = renderPreset (dataFile ("test-hardcoded.json"), notes, (int) (2.5 * rate), blockSize);
        const auto plain = renderPreset (without, notes, (int) (2.5 * rate), blockSize);

        ASSERT_EQ (withHosts.getNumChannels(), plain.getNumChannels());
        ASSERT_EQ (withHosts.getNumSamples(), plain.getNumSamples());
        ASSERT_GT (plain.getMagnitude (0, 0, plain.getNumSamples()), 0.1f);

        // The third note comes after more than half a second of silence.
        ASSERT_GT (plain.getMagnitude (0, (int) (1.8 * rate), (int) (0.3 * rate)), 0.1f);

        for (int ch = 0; ch < plain.getNumChannels(); ++ch)
            for (int i = 0; i < plain.getNumSamples(); ++i)
                ASSERT_EQ (withHosts.getSample (ch, i), plain.getSample (ch, i)) << "channel " << ch << ", sample " << i;
    }
}

} // namespace
