// The filter nodes called directly, as the network calls them: their
// declarations, the parameter callbacks and the voices they reach, blocks
// and frames against the engine driven directly, the curve.

#include "nodes/filters/FilterNode.h"
#include "tests/nodes/filters/FilterTestSupport.h"
#include "tests/support/counting/HeapCounting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace nodalis
{
namespace
{

using namespace vantor;
using vantor::test::curveMagnitude;
using vantor::test::noiseBuffer;
using vantor::test::responseMagnitude;

template <class SubType>
using Mono = filters::MonoFilterNode<SubType>;

template <class SubType>
using Poly = filters::PolyFilterNode<SubType>;

// A node with its declarations, set through the callbacks as a network
// sets them.
template <class Node>
struct Fixture
{
    Fixture() { node->createParameters (parameters); }

    void set (int index, double value) { parameters.getReference (index).callback.call (value); }

    void prepare (double rate, int channels, VoiceHandler* voices = nullptr)
    {
        PrepareSpecs specs;
        specs.sampleRate = rate;
        specs.blockSize = 512;
        specs.numChannels = channels;
        specs.voiceHandler = voices;
        node->prepare (specs);
    }

    // Runs the buffer through the node's block callback, in blocks.
    void process (juce::AudioBuffer<float>& b, int blockSize = 256)
    {
        for (int start = 0; start < b.getNumSamples(); start += blockSize)
        {
            float* channels[32];

            for (int c = 0; c < b.getNumChannels(); ++c)
                channels[c] = b.getWritePointer (c, start);

            ProcessData d;
            d.channels = channels;
            d.numChannels = b.getNumChannels();
            d.numSamples = juce::jmin (blockSize, b.getNumSamples() - start);
            node->process (d);
        }
    }

    // The 256-voice builds are large: the node lives on the heap.
    std::unique_ptr<Node> node = std::make_unique<Node>();
    ParameterDataList parameters;
};

// A rising sine from 20 Hz to 20 kHz.
juce::AudioBuffer<float> sweep (int numChannels, int numSamples, double rate = 44100.0)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);
    double phase = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const double f = 20.0 * std::pow (1000.0, (double) i / numSamples);
        phase += juce::MathConstants<double>::twoPi * f / rate;

        for (int c = 0; c < numChannels; ++c)
            b.setSample (c, i, (float) (0.5 * std::sin (phase + c)));
    }

    return b;
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

//==============================================================================
template <class SubType>
class EveryFilterNode : public ::testing::Test
{
};

struct SubTypeNames
{
    template <class SubType>
    static std::string GetName (int) { return SubType::getTypeId().toString().toStdString(); }
};

using AllSubTypes = ::testing::Types<SimpleOnePoleSubType, StateVariableFilterSubType, StateVariableEqSubType,
                                     StaticBiquadSubType, LadderSubType, RingmodFilterSubType, MoogFilterSubType,
                                     PhaseAllpassSubType, LinkwitzRiley>;

TYPED_TEST_SUITE (EveryFilterNode, AllSubTypes, SubTypeNames);

TYPED_TEST (EveryFilterNode, DeclaresTheSixParametersWithTheSubtypesModes)
{
    Fixture<Mono<TypeParam>> f;
    const auto modes = TypeParam::getModeNames();

    EXPECT_EQ (Mono<TypeParam>::typeId(), TypeParam::getTypeId());
    EXPECT_EQ (Poly<TypeParam>::typeId(), TypeParam::getTypeId());
    EXPECT_EQ (Mono<TypeParam>::getDescription(), "A filter node");
    EXPECT_EQ (Poly<TypeParam>::NumVoices, 256);
    EXPECT_EQ (Mono<TypeParam>::NumVoices, 1);

    struct Row { const char* name; float min, max, interval, skew, defaultValue; };
    const bool multiMode = modes.size() > 1;
    const Row rows[] = { { "Frequency", 20, 20000, 0, 0.22990f, 1000 },
                         { "Q", 0.3f, 9.9f, 0, 0.26472f, 1 },
                         { "Gain", -18, 18, 0, 1, 0 },
                         { "Smoothing", 0, 1, 0, 0.30103f, 0.01f },
                         { "Mode", 0, multiMode ? (float) (modes.size() - 1) : 1.0f, multiMode ? 1.0f : 0.0f, 1, 0 },
                         { "Enabled", 0, 1, 1, 1, 1 } };

    ASSERT_EQ (f.parameters.size(), 6);

    for (int i = 0; i < 6; ++i)
    {
        const auto& p = f.parameters.getReference (i);
        const auto& r = rows[i];
        SCOPED_TRACE (r.name);
        EXPECT_EQ (p.getId(), r.name);
        EXPECT_FLOAT_EQ (p.min, r.min);
        EXPECT_FLOAT_EQ (p.max, r.max);
        EXPECT_FLOAT_EQ (p.interval, r.interval);
        EXPECT_NEAR (p.skew, r.skew, 1.0e-5);
        EXPECT_FLOAT_EQ (p.defaultValue, r.defaultValue);
        EXPECT_FALSE (p.inverted);
        EXPECT_TRUE (p.callback.isValid());
    }

    EXPECT_EQ (f.parameters.getReference (4).valueNames, modes);
    EXPECT_EQ (f.parameters.getReference (5).valueNames, juce::StringArray ({ "Off", "On" }));
}

TEST (FilterNodes, ModeNamesOfTheSubtypes)
{
    // Spot checks of the names the nodes show: the blank in the biquad's
    // "High Pass" and the ladder's single mode.
    EXPECT_EQ (StaticBiquadSubType::getModeNames()[1], "High Pass");
    EXPECT_EQ (LadderSubType::getModeNames(), juce::StringArray ({ "LP24" }));
    EXPECT_EQ (MoogFilterSubType::getModeNames().size(), 3);
}

// Each node renders what its engine filter renders when driven directly
// with the same values, mode by mode, also across changes between blocks.
TYPED_TEST (EveryFilterNode, RendersTheSameSamplesAsTheEngine)
{
    const int numModes = juce::jmax (1, TypeParam::getModeNames().size());

    for (int mode = 0; mode < numModes; ++mode)
    {
        SCOPED_TRACE ("mode " + std::to_string (mode));
        Fixture<Mono<TypeParam>> f;
        MultiChannelFilter<TypeParam> engine;

        f.prepare (44100.0, 2);
        engine.setNumChannels (2);
        engine.setSampleRate (44100.0);

        auto apply = [&] (double frequency, double q, double gainDb)
        {
            f.set (0, frequency);
            f.set (1, q);
            f.set (2, gainDb);
            engine.setFrequency (frequency);
            engine.setQ (q);
            engine.setGain (std::pow (10.0, gainDb / 20.0));
        };

        f.set (3, 0.05);
        engine.setSmoothing (0.05);
        f.set (4, mode);
        engine.setType (mode);
        apply (800.0, 2.0, 6.0);

        auto viaNode = sweep (2, 8192);
        auto direct = viaNode;

        // Halfway the values move: the ramps run in both.
        auto first = [&] (juce::AudioBuffer<float>& b, int from, int to, bool node)
        {
            juce::AudioBuffer<float> part (b.getArrayOfWritePointers(), 2, from, to - from);

            if (node)
                f.process (part);
            else
                vantor::test::processInBlocks (engine, part, 256);
        };

        first (viaNode, 0, 4096, true);
        first (direct, 0, 4096, false);
        apply (3000.0, 0.7, -3.0);
        first (viaNode, 4096, 8192, true);
        first (direct, 4096, 8192, false);

        EXPECT_TRUE (sameSamples (viaNode, direct));
        EXPECT_TRUE (vantor::test::allFinite (viaNode));
    }
}

//==============================================================================
TEST (FilterNodes, EnabledOffPassesAudioShowsNoCurveAndKeepsTheState)
{
    Fixture<Mono<StateVariableFilterSubType>> f;
    MultiChannelFilter<StateVariableFilterSubType> reference;
    f.prepare (44100.0, 2);
    reference.setNumChannels (2);
    reference.setSampleRate (44100.0);
    f.set (4, 0.0);
    reference.setType (0);
    f.set (0, 500.0);
    reference.setFrequency (500.0);

    auto viaNode = noiseBuffer (2, 1024, 3);
    auto direct = viaNode;
    f.process (viaNode);
    vantor::test::processInBlocks (reference, direct, 256);
    ASSERT_FALSE (f.node->getCurveCoefficients().isEmpty());

    // Off: bit for bit the input, an all-zero curve, frames that leave the
    // frame counter where it was.
    f.set (5, 0.0);
    EXPECT_FALSE (f.node->isEnabled());
    auto passed = noiseBuffer (2, 512, 4);
    const auto input = passed;
    f.process (passed);
    EXPECT_TRUE (sameSamples (passed, input));

    const auto curve = f.node->getCurveCoefficients();
    EXPECT_TRUE (curve.isEmpty());
    EXPECT_EQ (curve.numStages, 0);
    EXPECT_EQ (curve.customFunction, nullptr);

    const int counter = f.node->getFilters()[0].getFrameCounter();
    std::array<float, 2> frame { 0.25f, -0.5f };

    for (int i = 0; i < 10; ++i)
        f.node->processFrame (frame);

    EXPECT_EQ (frame[0], 0.25f);
    EXPECT_EQ (frame[1], -0.5f);
    EXPECT_EQ (f.node->getFilters()[0].getFrameCounter(), counter);

    // On again: filtering carries on from the state the last block left.
    f.set (5, 1.0);
    auto resumed = noiseBuffer (2, 1024, 5);
    auto directResumed = resumed;
    f.process (resumed);
    vantor::test::processInBlocks (reference, directResumed, 256);
    EXPECT_TRUE (sameSamples (resumed, directResumed));
    EXPECT_FALSE (f.node->getCurveCoefficients().isEmpty());

    // A NaN is not 0: on.
    f.set (5, std::nan (""));
    EXPECT_TRUE (f.node->isEnabled());
}

TEST (FilterNodes, GainAndModeConversions)
{
    Fixture<Mono<StaticBiquadSubType>> f;

    struct GainCase { double decibels, factor, tolerance; };
    const GainCase gains[] = { { 0.0, 1.0, 1.0e-12 }, { 6.0, 1.9952623, 1.0e-6 }, { -100.0, 0.0, 0.0 },
                               { -400.0, 0.0, 0.0 }, { -99.9, 1.0116e-5, 1.0e-8 } };

    for (const auto& g : gains)
    {
        f.set (2, g.decibels);
        EXPECT_NEAR (f.node->getFilters()[0].getTargetGain(), g.factor, g.tolerance) << g.decibels;
    }

    // A value that is no number keeps the gain.
    f.set (2, std::nan (""));
    EXPECT_NEAR (f.node->getFilters()[0].getTargetGain(), 1.0116e-5, 1.0e-8);

    struct ModeCase { double value; int type; };
    const ModeCase modes[] = { { 2.9, 2 }, { 0.99, 0 }, { 5.0, 5 }, { -0.5, 0 }, { 1.0e30, 1000000 } };

    for (const auto& m : modes)
    {
        f.set (4, m.value);
        EXPECT_EQ (f.node->getFilters()[0].getType(), m.type) << m.value;
    }

    f.set (4, std::nan (""));
    EXPECT_EQ (f.node->getFilters()[0].getType(), 1000000);

    // A single-mode subtype truncates everything below 1 to its one type.
    Fixture<Mono<RingmodFilterSubType>> ring;
    ring.set (4, 0.99);
    EXPECT_EQ (ring.node->getFilters()[0].getType(), 0);
}

TEST (FilterNodes, UserChangesReachEveryVoiceModulationOnlyTheRenderedOne)
{
    Fixture<Poly<SimpleOnePoleSubType>> f;
    VoiceHandler voices (true);

    // Before preparing: no voice handler, every voice.
    f.set (0, 300.0);

    for (int v : { 0, 100, 255 })
        EXPECT_EQ (f.node->getFilters()[v].getTargetFrequency(), 300.0) << v;

    f.prepare (48000.0, 2, &voices);

    for (int v = 0; v < 256; ++v)
    {
        ASSERT_EQ (f.node->getFilters()[v].getSampleRate(), 48000.0) << v;
        ASSERT_EQ (f.node->getFilters()[v].getNumChannels(), 2) << v;
    }

    // Outside the voice rendering: all 256.
    f.set (0, 2000.0);

    for (int v = 0; v < 256; ++v)
        ASSERT_EQ (f.node->getFilters()[v].getTargetFrequency(), 2000.0) << v;

    // During voice 7's rendering: voice 7 alone.
    voices.voiceIndex.store (7);
    f.set (0, 5000.0);

    for (int v = 0; v < 256; ++v)
        ASSERT_EQ (f.node->getFilters()[v].getTargetFrequency(), v == 7 ? 5000.0 : 2000.0) << v;

    // A block renders voice 7's filter; the others keep their state.
    juce::AudioBuffer<float> b = noiseBuffer (2, 256, 9);
    f.process (b);
    EXPECT_EQ (f.node->getFilters()[7].getFrequency(), 5000.0);
    EXPECT_EQ (f.node->getFilters()[8].getFrequency(), 1000.0); // never processed

    // The all-voices thread of a parameter change reaches every voice even
    // while a voice renders.
    {
        const VoiceHandler::ScopedAllVoices all;
        f.set (1, 3.0);
    }

    for (int v : { 0, 7, 255 })
        EXPECT_EQ (f.node->getFilters()[v].getTargetQ(), 3.0) << v;

    // The curve is voice 0's, whatever voice renders.
    const auto curve = f.node->getCurveCoefficients();
    const auto voice0 = f.node->getFilters()[0].getCurveCoefficients();
    const auto voice7 = f.node->getFilters()[7].getCurveCoefficients();
    EXPECT_EQ (std::memcmp (curve.coefficients, voice0.coefficients, sizeof (curve.coefficients)), 0);
    EXPECT_NE (std::memcmp (curve.coefficients, voice7.coefficients, sizeof (curve.coefficients)), 0);

    // Reset inside a voice: that voice only.
    voices.voiceIndex.store (9);
    auto other = noiseBuffer (2, 256, 10);
    f.process (other);
    ASSERT_NE (f.node->getFilters()[9].getSubType().lastValues[0], 0.0f);
    ASSERT_NE (f.node->getFilters()[7].getSubType().lastValues[0], 0.0f);

    voices.voiceIndex.store (7);
    f.node->reset();
    EXPECT_EQ (f.node->getFilters()[7].getSubType().lastValues[0], 0.0f);
    EXPECT_NE (f.node->getFilters()[9].getSubType().lastValues[0], 0.0f);
}

TEST (FilterNodes, SmoothingRecomputesTheRampAtTheFiltersRateAndResets)
{
    Fixture<Mono<SimpleOnePoleSubType>> f;
    auto& filter = f.node->getFilters()[0];

    // Before preparing the engine runs at 44100 Hz.
    f.set (3, 0.5);
    auto b = noiseBuffer (1, 64, 2);
    f.process (b);
    EXPECT_EQ (filter.getRampLength(), (int) std::floor (44100.0 / 64.0 * 0.5));

    f.prepare (48000.0, 1);
    EXPECT_EQ (filter.getRampLength(), (int) std::floor (48000.0 / 64.0 * 0.5));

    // A running filter with memory: the change resets it, so a block of
    // silence comes out silent.
    auto noise = noiseBuffer (1, 512, 3);
    f.process (noise);
    ASSERT_NE (filter.getSubType().lastValues[0], 0.0f);

    f.set (3, 0.2);
    juce::AudioBuffer<float> silence (1, 64);
    silence.clear();
    f.process (silence);
    EXPECT_EQ (filter.getRampLength(), (int) std::floor (48000.0 / 64.0 * 0.2));
    EXPECT_EQ (silence.getMagnitude (0, 0, 64), 0.0f);
}

//==============================================================================
TEST (FilterNodes, FramesRefreshTheCoefficientsEvery64Frames)
{
    Fixture<Mono<StaticBiquadSubType>> f;
    f.prepare (44100.0, 2);
    f.set (3, 0.0); // no ramp: a new value lands at the next refresh
    f.set (4, 0.0);
    f.set (0, 1000.0);

    std::array<float, 2> frame {};
    auto& filter = f.node->getFilters()[0];

    for (int i = 0; i < 10; ++i)
        f.node->processFrame (frame);

    // The first frame refreshed; the next refresh is 64 frames after it.
    ASSERT_EQ (filter.getFrameCounter(), 64 - 9);
    f.set (0, 4000.0);

    for (int i = 10; i < 64; ++i)
    {
        f.node->processFrame (frame);
        ASSERT_EQ (filter.getFrequency(), 1000.0) << "frame " << i;
    }

    f.node->processFrame (frame);
    EXPECT_EQ (filter.getFrequency(), 4000.0);
    EXPECT_EQ (filter.getFrameCounter(), 64);

    // A mono frame goes through the same filter.
    std::array<float, 1> mono { 1.0f };
    f.node->processFrame (mono);
    EXPECT_NE (mono[0], 1.0f);
}

TEST (FilterNodes, AnotherChannelCountClearsTheMemoryAndChannelsPast16PassUnchanged)
{
    Fixture<Mono<StaticBiquadSubType>> f;
    f.prepare (44100.0, 2);
    f.set (4, 0.0);
    f.set (0, 300.0);
    f.set (1, 8.0);

    // The resonance rings on into silence of the same channel count ...
    auto noise = noiseBuffer (2, 512, 6);
    f.process (noise);
    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();
    f.process (silence);
    EXPECT_GT (silence.getMagnitude (0, 0, 256), 1.0e-4f);

    // ... but not into a block of another channel count: memory cleared.
    f.process (noise);
    juce::AudioBuffer<float> mono (1, 256);
    mono.clear();
    f.process (mono);
    EXPECT_EQ (f.node->getFilters()[0].getNumChannels(), 1);
    EXPECT_EQ (mono.getMagnitude (0, 0, 256), 0.0f);

    // 17 channels: the first 16 filtered, the 17th left as it came.
    auto wide = noiseBuffer (17, 512, 7);
    const auto input = wide;
    f.process (wide, 512);

    for (int c = 0; c < 16; ++c)
        EXPECT_NE (std::memcmp (wide.getReadPointer (c), input.getReadPointer (c), sizeof (float) * 512), 0) << c;

    EXPECT_EQ (std::memcmp (wide.getReadPointer (16), input.getReadPointer (16), sizeof (float) * 512), 0);
    EXPECT_EQ (f.node->getFilters()[0].getNumChannels(), 16);
}

//==============================================================================
// The rendered magnitude (the impulse response's spectrum) against the
// curve record the node reports, at five frequencies.
template <class SubType>
void expectResponseMatchesCurve (int mode, double q, double gainDb)
{
    SCOPED_TRACE (SubType::getTypeId().toString().toStdString() + " mode " + std::to_string (mode));

    const int n = 16384;
    Fixture<Mono<SubType>> f;
    f.prepare (44100.0, 1);
    f.set (4, mode);
    f.set (0, 1000.0);
    f.set (1, q);
    f.set (2, gainDb);

    juce::AudioBuffer<float> h (1, n);
    h.clear();
    h.setSample (0, 0, 1.0f);
    f.process (h, 512);

    const auto curve = f.node->getCurveCoefficients();
    ASSERT_FALSE (curve.isEmpty());

    for (double hz : { 100.0, 500.0, 1000.0, 3000.0, 10000.0 })
    {
        const double x = hz / 44100.0;
        const double expected = juce::Decibels::gainToDecibels (curveMagnitude (curve, x), -200.0);
        const double measured = juce::Decibels::gainToDecibels (responseMagnitude (h.getReadPointer (0), n, x), -200.0);
        EXPECT_NEAR (measured, expected, 0.5) << hz << " Hz";
    }
}

TEST (FilterNodes, RenderedMagnitudeFollowsTheCurveOfBiquadAndOnePoleModes)
{
    for (int mode = 0; mode < 6; ++mode)
        expectResponseMatchesCurve<StaticBiquadSubType> (mode, 1.0 / std::sqrt (2.0), 6.0);

    for (int mode = 0; mode < 2; ++mode)
        expectResponseMatchesCurve<SimpleOnePoleSubType> (mode, 1.0, 0.0);
}

TEST (FilterNodes, TheAudioThreadsCallsMakeNoHeapCall)
{
    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "no heap counting under a sanitizer";

    Fixture<Poly<StaticBiquadSubType>> f;
    VoiceHandler voices (true);
    FilterDataObject::Ptr curve = new FilterDataObject();
    f.node->setExternalData (ostrin::ExternalData (curve.get()), 0);
    f.prepare (44100.0, 2, &voices);

    // 40 channels as well: more than a buffer view keeps without a heap
    // block of its own.
    auto stereo = noiseBuffer (2, 512, 1);
    auto wide = noiseBuffer (40, 512, 2);
    std::array<float, 2> frame { 0.5f, 0.5f };
    float* wideChannels[40];

    for (int c = 0; c < 40; ++c)
        wideChannels[c] = wide.getWritePointer (c);

    ProcessData wideBlock;
    wideBlock.channels = wideChannels;
    wideBlock.numChannels = 40;
    wideBlock.numSamples = 512;

    int count = 0;

    {
        const vantor::test::ScopedCounting counting;
        const int before = vantor::test::getHeapOperationCount();

        voices.voiceIndex.store (3);

        for (int i = 0; i < 4; ++i)
        {
            f.set (0, 500.0 + 100.0 * i);
            f.set (1, 2.0);
            f.set (2, -6.0);
            f.set (4, (double) (i % 6));
            f.process (stereo, 512);
            f.node->process (wideBlock);
            f.node->processFrame (frame);
            f.node->reset();
        }

        voices.voiceIndex.store (-1);
        count = vantor::test::getHeapOperationCount() - before;
    }

    EXPECT_EQ (count, 0);
}

} // namespace
} // namespace nodalis
