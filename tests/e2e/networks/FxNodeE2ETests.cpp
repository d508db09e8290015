// The effect nodes through the test bundle:
// - tools/data/test-node-haas.json: a scripted master effect with "fx.haas"
//   at position 1 behind the test sine: note 69 sounds 20 ms later on the
//   left than on the right (882 samples at 44.1 kHz, 1920 at 96 kHz), found
//   by cross-correlating the channels;
// - tools/data/test-node-haas-poly.json: the same node in the polyphonic
//   scripted effect of the sine: two held notes, started apart, are each
//   placed so (the left channel is the right one 882 samples later);
// - tools/data/test-node-crush.json: "fx.sampleandhold" at "Counter" 3,
//   then "fx.bitcrush" at 4 bits "Bipolar": every rendered sample is a
//   multiple of 1/16 and they come in runs of four equal samples;
// - the state chunks of the master-effect presets carry their networks.

#include "tests/e2e/NetworkRenderSupport.h"

#include <set>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

// The lag 0 ... maxLag by which channel 0 follows channel 1 best (the
// largest cross-correlation sum over the zero-padded channels).
int lagOfLeftBehindRight (const juce::AudioBuffer<float>& b, int maxLag)
{
    const auto* l = b.getReadPointer (0);
    const auto* r = b.getReadPointer (1);
    const auto n = b.getNumSamples();
    int best = -1;
    double bestSum = 0.0;

    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;

        for (int i = lag; i < n; ++i)
            sum += (double) l[i] * (double) r[i - lag];

        if (best < 0 || sum > bestSum)
        {
            best = lag;
            bestSum = sum;
        }
    }

    return best;
}

} // namespace

TEST (FxNodeE2E, TheHaasNodeDelaysTheLeftChannelByTwentyMilliseconds)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("fx.haas");

    for (auto [sampleRate, expected] : { std::pair<double, int> { 44100.0, 882 }, { 96000.0, 1920 } })
    {
        SCOPED_TRACE (sampleRate);
        const auto out = renderPresetAt (dataFile ("test-node-haas.json"), a4At (sampleRate), sampleRate);
        ASSERT_EQ (out.getNumChannels(), 2);
        ASSERT_GT (out.getNumSamples(), (int) (sampleRate / 2));
        ASSERT_GT (out.getMagnitude (1, 0, out.getNumSamples()), 0.1f) << "the sine sounds on the right";

        EXPECT_NEAR (lagOfLeftBehindRight (out, 2 * expected), expected, 1);
        EXPECT_NEAR (onsetOf (out, 0) - onsetOf (out, 1), expected, 1);
    }
}

TEST (FxNodeE2E, APolyphonicHaasPlacesEveryHeldNoteTheSameWay)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("fx.haas");

    // A4 from 0.1 s, E5 from 0.35 s, both held until 1 s; and A4 alone.
    const int noteOff = (int) std::round (1.0 * networkRate);

    auto notes = [noteOff] (bool both)
    {
        juce::MidiMessageSequence events;

        for (auto [note, start] : { std::pair<int, double> { 69, 0.1 }, { 76, 0.35 } })
        {
            if (note == 76 && ! both)
                continue;

            events.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), std::round (start * networkRate));
            events.addEvent (juce::MidiMessage::noteOff (1, note), noteOff);
        }

        events.updateMatchedPairs();
        return events;
    };

    const auto preset = dataFile ("test-node-haas-poly.json");
    const auto out = renderPresetAt (preset, notes (true), networkRate);
    const auto first = renderPresetAt (preset, notes (false), networkRate);
    ASSERT_EQ (out.getNumChannels(), 2);
    ASSERT_EQ (first.getNumSamples(), out.getNumSamples());
    ASSERT_GT (out.getNumSamples(), noteOff);

    const auto second = (int) std::round (0.35 * networkRate);
    ASSERT_GT (out.getMagnitude (1, second + 2000, 2000), 0.6f) << "both notes sound on the right";
    EXPECT_NEAR (onsetOf (out, 0) - onsetOf (out, 1), 882, 1);

    // Up to the block of the note-off (where the voices end) the left
    // channel is the right one 882 samples later: the sum of both voices
    // would differ if the second one were not delayed in lines of its own.
    const auto held = noteOff / networkBlockSize * networkBlockSize;

    for (int i = 0; i < held; ++i)
        ASSERT_NEAR (out.getSample (0, i), i >= 882 ? out.getSample (1, i - 882) : 0.0f, 1.0e-5f) << i;

    // Each note on its own (the second one is what the first alone lacks),
    // its left channel up to `held` against its right one up to 882
    // samples before: the cross-correlation peaks at the delay.
    juce::AudioBuffer<float> alone[2] = { juce::AudioBuffer<float> (2, held), juce::AudioBuffer<float> (2, held) };

    for (int c = 0; c < 2; ++c)
    {
        alone[0].copyFrom (c, 0, first, c, 0, held);
        alone[1].copyFrom (c, 0, out, c, 0, held);
        alone[1].addFrom (c, 0, first, c, 0, held, -1.0f);
    }

    for (int n = 0; n < 2; ++n)
    {
        SCOPED_TRACE (n == 0 ? "A4" : "E5");
        EXPECT_GT (alone[n].getMagnitude (1, 0, held), 0.3f);
        alone[n].clear (1, held - 882, 882);
        EXPECT_EQ (lagOfLeftBehindRight (alone[n], 2000), 882);
    }
}

TEST (FxNodeE2E, SampleAndHoldThenFourBitsGiveRunsOfFourSixteenths)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("fx.sampleandhold", "fx.bitcrush");

    const auto out = renderPresetAt (dataFile ("test-node-crush.json"), a4At (networkRate), networkRate);
    ASSERT_EQ (out.getNumChannels(), 2);
    ASSERT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.25f) << "the sine sounds";

    for (int c = 0; c < 2; ++c)
    {
        const auto* x = out.getReadPointer (c);
        std::set<float> levels;

        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const auto scaled = x[i] * 16.0f;
            ASSERT_EQ (scaled, std::round (scaled)) << "channel " << c << ", sample " << i << ": " << x[i];
            levels.insert (x[i]);
        }

        EXPECT_GE (levels.size(), 10u) << "the sine passes through many sixteenths";

        // The samples come in runs of four equal ones (from wherever the
        // network's first block fell).
        int phase = -1;

        for (int p = 0; p < 4 && phase < 0; ++p)
        {
            bool runs = true;

            for (int i = p; i < out.getNumSamples() && runs; ++i)
                runs = x[i] == x[i - (i - p) % 4];

            if (runs)
                phase = p;
        }

        EXPECT_GE (phase, 0) << "channel " << c;
    }
}

TEST (FxNodeE2E, TheStateChunksCarryTheNetworks)
{
    SKIP_UNLESS_NODE_TYPES_BUILT ("fx.haas", "fx.sampleandhold", "fx.bitcrush");

    {
        SCOPED_TRACE ("haas");
        expectStateCarriesTheNetworks (dataFile ("test-node-haas.json"), "Haas FX");
    }

    {
        SCOPED_TRACE ("crush");
        expectStateCarriesTheNetworks (dataFile ("test-node-crush.json"), "Crush FX");
    }
}
