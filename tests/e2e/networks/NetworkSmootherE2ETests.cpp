// Smoothed and converted control values through the test bundle at 44.1 kHz:
//
// - tools/data/test-network-smoother.json: a scripted synthesiser (voice
//   killer in its gain chain) whose network is chain > oscillator > mul >
//   ahdsr (attack 0, sustain 1); the AHDSR's gate output drives a
//   voice_manager and a smoothed_parameter (linear ramp, 100 ms) that drives
//   the mul's "Value". The level rises from silence to the oscillator's in
//   one step per block: 9 steps in blocks of 512, 69 in blocks of 64; with
//   "NoSmoothing" the first sounding block is at full level.
// - tools/data/test-network-converter.json: a silent generator under a
//   scripted master effect whose converter (Midi2Freq, "Value" 69 / 127)
//   drives the oscillator's "Frequency": 440 Hz; with "Ms2Freq" and 0.5 ms,
//   2000 Hz.
//
// The state chunks carry both networks into a second instance.

#include "tests/e2e/NetworkRenderSupport.h"

#include <cmath>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr const char* smootherPreset = "test-network-smoother.json";
constexpr const char* converterPreset = "test-network-converter.json";
constexpr double oscillatorGain = 0.5;

#define SKIP_WITHOUT_SMOOTHER_TYPES()                                                                   \
    SKIP_UNLESS_NODE_TYPES_BUILT ("core.oscillator", "math.mul", "envelope.ahdsr", "envelope.voice_manager", \
                                  "control.smoothed_parameter", "control.converter")

juce::AudioBuffer<float> renderAt (const juce::File& preset, int blockSize)
{
    const ScopedTestPreset scoped (preset.getFullPathName());
    juce::String error;
    auto plugin = HostedPlugin::load (testBundle(), networkRate, blockSize, error);

    if (plugin == nullptr)
    {
        ADD_FAILURE() << error;
        return {};
    }

    auto o = options (blockSize);
    o.sampleRate = networkRate;
    o.tailSeconds = 0.25;
    return plugin->render (a4At44k(), o);
}

// The peak of channel 0 in each rendered block.
std::vector<float> blockPeaks (const juce::AudioBuffer<float>& b, int blockSize)
{
    std::vector<float> peaks;

    for (int i = 0; i + blockSize <= b.getNumSamples(); i += blockSize)
        peaks.push_back (b.getMagnitude (0, i, blockSize));

    return peaks;
}

struct Rise
{
    int firstSounding = -1; // the first block above silence
    int steps = 0;          // blocks from there to the first one at full level, counted inclusively
};

Rise riseOf (const std::vector<float>& peaks, float full)
{
    Rise r;

    for (int i = 0; i < (int) peaks.size(); ++i)
    {
        if (r.firstSounding < 0 && peaks[(size_t) i] > 0.001f)
            r.firstSounding = i;

        if (r.firstSounding >= 0 && peaks[(size_t) i] >= 0.999f * full)
        {
            r.steps = i - r.firstSounding + 1;
            return r;
        }
    }

    return r;
}

} // namespace

TEST (NetworkSmootherE2E, TheLevelRisesInOneStepPerBlockOverTheSmoothingTime)
{
    SKIP_WITHOUT_SMOOTHER_TYPES();

    const auto noteOn = firstEvent (a4At44k(), true);
    ASSERT_GE (noteOn, 0);

    struct Case
    {
        int blockSize;
        int steps;
    };

    for (const auto& c : { Case { 512, 9 }, Case { 64, 69 } })
    {
        SCOPED_TRACE (c.blockSize);
        const auto out = renderAt (dataFile (smootherPreset), c.blockSize);
        ASSERT_GT (out.getNumSamples(), noteOn + (int) (0.5 * networkRate));

        EXPECT_NEAR (frequencyOf (out, noteOn + (int) (0.2 * networkRate), noteOn + (int) (0.5 * networkRate)), 440.0, 0.5);
        EXPECT_EQ (out.getMagnitude (0, 0, noteOn), 0.0f) << "silence before the note";

        const auto peaks = blockPeaks (out, c.blockSize);
        const auto rise = riseOf (peaks, (float) oscillatorGain);
        ASSERT_GE (rise.firstSounding, 0);
        EXPECT_NEAR (rise.firstSounding, noteOn / c.blockSize, 2) << "the ramp starts at the note";
        EXPECT_NEAR (rise.steps, c.steps, 1);

        // Each step holds for a block: the level within a block is one
        // value of the ramp (here: a multiple of the level / steps).
        const auto step = oscillatorGain / c.steps;

        for (int i = rise.firstSounding; i < rise.firstSounding + rise.steps - 1; ++i)
        {
            const auto k = peaks[(size_t) i] / step;
            EXPECT_NEAR (k, std::round (k), 0.05) << "block " << i;
            EXPECT_GT (peaks[(size_t) i + 1], peaks[(size_t) i]) << "block " << i;
        }
    }
}

TEST (NetworkSmootherE2E, WithoutSmoothingTheFirstSoundingBlockIsAtFullLevel)
{
    SKIP_WITHOUT_SMOOTHER_TYPES();

    const auto preset = presetWithEdit (smootherPreset, "network-smoother-none.json", 4,
                                        { { "sp.set(\"Mode\", \"Linear Ramp\");", "sp.set(\"Mode\", \"NoSmoothing\");" } });
    const auto noteOn = firstEvent (a4At44k(), true);
    const auto out = renderAt (preset, 512);
    const auto rise = riseOf (blockPeaks (out, 512), (float) oscillatorGain);
    ASSERT_GE (rise.firstSounding, 0);
    EXPECT_NEAR (rise.firstSounding, noteOn / 512, 2);
    EXPECT_EQ (rise.steps, 1);
}

TEST (NetworkSmootherE2E, TheConverterTurnsItsValueIntoTheOscillatorsFrequency)
{
    SKIP_WITHOUT_SMOOTHER_TYPES();

    const auto ms2Freq = presetWithEdit (converterPreset, "network-converter-ms.json", 3,
                                         { { "conv.set(\"Mode\", \"Midi2Freq\");", "conv.set(\"Mode\", \"Ms2Freq\");" },
                                           { "\"conv.Value\": 0.5433070866141733", "\"conv.Value\": 0.5" } });

    struct Case
    {
        juce::File preset;
        double hz, tolerance;
    };

    for (const auto& c : { Case { dataFile (converterPreset), 440.0, 0.5 }, Case { ms2Freq, 2000.0, 2.0 } })
    {
        SCOPED_TRACE (c.hz);
        const auto out = renderAt (c.preset, 512);
        ASSERT_GT (out.getNumSamples(), (int) networkRate);
        EXPECT_NEAR (frequencyOf (out, (int) (0.1 * networkRate), (int) networkRate), c.hz, c.tolerance);
        EXPECT_NEAR (out.getMagnitude (0, (int) (0.1 * networkRate), (int) (0.5 * networkRate)), oscillatorGain, 0.01);
    }
}

TEST (NetworkSmootherE2E, TheStateChunksCarryBothNetworksIntoASecondInstance)
{
    SKIP_WITHOUT_SMOOTHER_TYPES();
    expectStateCarriesTheNetworks (dataFile (smootherPreset), "Smoother Synth");
    expectStateCarriesTheNetworks (dataFile (converterPreset), "Converter FX");
}
