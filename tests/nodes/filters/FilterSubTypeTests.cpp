// The nine filter subtypes: their coefficients and responses, each driven
// through the filter engine as owners drive it.

#include "tests/nodes/filters/FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace vantor
{
namespace
{

constexpr double pi = juce::MathConstants<double>::pi;

template <class SubType>
struct Prepared
{
    explicit Prepared (double frequency, double q = 1.0, double gain = 1.0, int type = 0, int numChannels = 2, double sampleRate = 44100.0)
    {
        filter.setNumChannels (numChannels);
        filter.setSampleRate (sampleRate);
        filter.setType (type);
        filter.setFrequency (frequency);
        filter.setQ (q);
        filter.setGain (gain);

        // One empty block takes the settings over and computes the
        // coefficients; the state is cleared again afterwards.
        juce::AudioBuffer<float> b (numChannels, 1);
        b.clear();
        FilterBlockData d (b);
        filter.process (d);
        filter.reset();
    }

    SubType& sub() { return filter.getSubType(); }

    // The last output of a constant input held for n samples.
    float settle (float value, int n = 44100)
    {
        auto b = test::constantBuffer (filter.getNumChannels(), n, value);
        test::processInBlocks (filter, b);
        return b.getSample (0, n - 1);
    }

    MultiChannelFilter<SubType> filter;
};

//==============================================================================
TEST (FilterSubTypes, OnePoleCoefficientsResponsesAndCurve)
{
    Prepared<SimpleOnePoleSubType> lp (1000.0);
    const double x = std::exp (-2.0 * pi * 1000.0 / 44100.0);

    EXPECT_NEAR (x, 0.8672, 1.0e-4);
    EXPECT_FLOAT_EQ (lp.sub().a0, (float) (1.0 - x));
    EXPECT_NEAR (lp.sub().a0, 0.1328, 1.0e-4);
    EXPECT_FLOAT_EQ (lp.sub().b1, (float) -x);

    EXPECT_NEAR (lp.settle (0.7f), 0.7f, 1.0e-4);

    Prepared<SimpleOnePoleSubType> hp (1000.0, 1.0, 1.0, SimpleOnePoleSubType::HP);
    EXPECT_NEAR (hp.settle (0.7f), 0.0f, 1.0e-4);

    // An unknown mode passes the signal.
    Prepared<SimpleOnePoleSubType> other (1000.0, 1.0, 1.0, 2);
    auto noise = test::noiseBuffer (2, 512);
    const auto copy = noise;
    test::processInBlocks (other.filter, noise);
    EXPECT_EQ (std::memcmp (noise.getReadPointer (1), copy.getReadPointer (1), 512 * sizeof (float)), 0);

    // The curve is the filter's own response: at the cut-off, |(1 - x) /
    // (1 - x e^-jw)| for the low-pass and |x (1 - e^-jw) / (1 - x e^-jw)|
    // for the high-pass (w = 2 pi f / rate), about 0.7077 and 0.6579.
    const double w = 2.0 * pi * 1000.0 / 44100.0;
    const double denominator = std::sqrt (1.0 - 2.0 * x * std::cos (w) + x * x);
    const double expectedAtCutoff[] = { (1.0 - x) / denominator, x * 2.0 * std::sin (0.5 * w) / denominator };

    for (int type : { 0, 1 })
    {
        lp.filter.setType (type);
        const auto curve = lp.filter.getCurveCoefficients();
        const float b = curve.coefficients[0];

        EXPECT_FLOAT_EQ (b, (float) (1000.0 / 44100.0));
        EXPECT_EQ (curve.coefficients[1], (float) type);
        ASSERT_NE (curve.customFunction, nullptr);

        const double m = test::curveMagnitude (curve, b);
        EXPECT_NEAR (m, expectedAtCutoff[type], 1.0e-5) << type;
        EXPECT_NEAR (m, type == 0 ? 0.7077 : 0.6579, 1.0e-4) << type;
    }
}

//==============================================================================
TEST (FilterSubTypes, BiquadModesUseTheirDesigns)
{
    using C = juce::IIRCoefficients;
    const double sr = 44100.0, fr = 1500.0, q = 3.0;
    const float g = 4.0f;

    struct Case
    {
        int type;
        C expected;
    };

    const Case cases[] = {
        { StaticBiquadSubType::LowPass, C::makeLowPass (sr, fr) },
        { StaticBiquadSubType::HighPass, C::makeHighPass (sr, fr) },
        { StaticBiquadSubType::LowShelf, C::makeLowShelf (sr, fr, q, g) },
        { StaticBiquadSubType::HighShelf, C::makeHighShelf (sr, fr, q, g) },
        { StaticBiquadSubType::Peak, C::makePeakFilter (sr, fr, q, g) },
        { StaticBiquadSubType::ResoLow, C::makeLowPass (sr, fr, q) },
    };

    for (const auto& c : cases)
    {
        Prepared<StaticBiquadSubType> f (fr, q, g, c.type);

        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (f.sub().coefficients.coefficients[i], c.expected.coefficients[i]) << c.type;
    }

    // "LowPass" is the same for every Q, and "Reso Low" at 1/sqrt(2) matches it.
    Prepared<StaticBiquadSubType> a (fr, 0.3), b (fr, 9.0), reso (fr, 1.0 / std::sqrt (2.0), 1.0, StaticBiquadSubType::ResoLow);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (a.sub().coefficients.coefficients[i], b.sub().coefficients.coefficients[i]);
        EXPECT_NEAR (a.sub().coefficients.coefficients[i], reso.sub().coefficients.coefficients[i], 1.0e-6);
    }

    // An unknown mode keeps the previous coefficients.
    Prepared<StaticBiquadSubType> keep (fr, q, g, StaticBiquadSubType::Peak);
    const auto before = keep.sub().coefficients;
    keep.sub().setType (9);
    keep.sub().updateCoefficients (sr, 5000.0, 1.0, 1.0);

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (keep.sub().coefficients.coefficients[i], before.coefficients[i]);
}

TEST (FilterSubTypes, BiquadModeChangeClearsTheStateParameterChangesDoNot)
{
    Prepared<StaticBiquadSubType> f (500.0);
    auto noise = test::noiseBuffer (2, 256);
    test::processInBlocks (f.filter, noise);

    // A frequency change keeps the history ...
    f.filter.setFrequency (800.0);
    auto silence = test::constantBuffer (2, 64, 0.0f);
    test::processInBlocks (f.filter, silence);
    EXPECT_NE (silence.getSample (0, 0), 0.0f);

    // ... a mode change clears it.
    f.filter.setType (StaticBiquadSubType::ResoLow);
    silence.clear();
    test::processInBlocks (f.filter, silence);
    EXPECT_EQ (silence.getMagnitude (0, 64), 0.0f);
}

TEST (FilterSubTypes, BiquadPeakAtUnityIsFlatAndAtZeroGainIsMinus100Decibels)
{
    Prepared<StaticBiquadSubType> unity (1000.0, 2.0, 1.0, StaticBiquadSubType::Peak);

    for (double x : { 0.001, 0.02, 0.2, 0.45 })
        EXPECT_NEAR (test::biquadMagnitude (unity.sub().coefficients.coefficients, x), 1.0, 1.0e-5) << x;

    // A gain factor of 0 or below is designed as -100 dB.
    const auto floor = juce::IIRCoefficients::makePeakFilter (44100.0, 1000.0, 2.0, 1.0e-5f);

    for (double g : { 0.0, -3.0 })
    {
        Prepared<StaticBiquadSubType> zero (1000.0, 2.0, g, StaticBiquadSubType::Peak);

        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (zero.sub().coefficients.coefficients[i], floor.coefficients[i]) << g;
    }
}

//==============================================================================
TEST (FilterSubTypes, StateVariableFilterDampingAndOutputs)
{
    Prepared<StateVariableFilterSubType> low (1000.0, 0.3), high (1000.0, 9.999);
    EXPECT_FLOAT_EQ (low.sub().k, 0.9703f);
    EXPECT_NEAR (high.sub().k, 0.0101f, 1.0e-5);

    // Notch and high-pass are formed from the same band and low outputs:
    // the low-pass plus the high-pass plus k times the band is the input.
    auto x = test::noiseBuffer (1, 256);
    juce::AudioBuffer<float> outputs[4];

    for (int type = 0; type < 4; ++type)
    {
        Prepared<StateVariableFilterSubType> f (2000.0, 4.0, 1.0, type, 1);
        outputs[type] = x;
        test::processInBlocks (f.filter, outputs[type]);
    }

    const float k = Prepared<StateVariableFilterSubType> (2000.0, 4.0).sub().k;

    for (int i = 0; i < 256; ++i)
    {
        const float in = x.getSample (0, i), lp = outputs[0].getSample (0, i);
        const float hp = outputs[1].getSample (0, i), bp = outputs[2].getSample (0, i);
        EXPECT_NEAR (hp, in - k * bp - lp, 1.0e-5) << i;
        EXPECT_NEAR (outputs[3].getSample (0, i), in - k * bp, 1.0e-5) << i;
    }

    // The all-pass takes Q as it is (R = 1 / (2 Q)) and passes a constant.
    Prepared<StateVariableFilterSubType> ap (1000.0, 2.0, 1.0, StateVariableFilterSubType::Allpass);
    EXPECT_FLOAT_EQ (ap.sub().apR, 0.25f);
    EXPECT_NEAR (ap.settle (0.4f), 0.4f, 1.0e-4);
    EXPECT_NEAR (ap.sub().bandStates[0], 0.0f, 1.0e-4);
}

// The block loop (states in registers, the mode fixed per block, channels in
// pairs) gives the per-sample recursion's output bit for bit: a block against
// the same samples frame by frame, for every mode, odd and even channel
// counts and a range inside the buffer; the states end equal too.
TEST (FilterSubTypes, StateVariableFilterBlocksEqualItsFramesBitForBit)
{
    for (int type = 0; type <= StateVariableFilterSubType::Allpass; ++type)
    {
        for (int numChannels : { 1, 2, 3, 5 })
        {
            StateVariableFilterSubType block;
            block.setType (type);
            block.updateCoefficients (44100.0, 1500.0, 6.0, 1.0);
            auto frames = block;

            auto x = test::noiseBuffer (numChannels, 400, 3 + type);
            auto y = x;
            constexpr int start = 7, count = 300;
            block.processSamples (y, start, count);

            for (int i = start; i < start + count; ++i)
            {
                float frame[5];

                for (int c = 0; c < numChannels; ++c)
                    frame[c] = x.getSample (c, i);

                frames.processFrame (frame, numChannels);

                for (int c = 0; c < numChannels; ++c)
                    x.setSample (c, i, frame[c]);
            }

            for (int c = 0; c < numChannels; ++c)
            {
                EXPECT_EQ (std::memcmp (x.getReadPointer (c), y.getReadPointer (c), sizeof (float) * 400), 0)
                    << "mode " << type << ", " << numChannels << " channels, channel " << c;
                EXPECT_EQ (block.bandStates[c], frames.bandStates[c]);
                EXPECT_EQ (block.lowStates[c], frames.lowStates[c]);
                EXPECT_EQ (block.previousInputs[c], frames.previousInputs[c]);
            }
        }
    }
}

// The same over a voice's life: blocks of changing lengths (one sample
// included), the mode and the coefficients changed between blocks (to and
// from the all-pass, whose recursion leaves the previous input alone), and
// at the end a NaN and an infinity in one channel's input, a denormal in
// another's.
TEST (FilterSubTypes, StateVariableFilterBlocksEqualItsFramesAcrossModeAndCoefficientChanges)
{
    using F = StateVariableFilterSubType;

    struct Step
    {
        int mode, numSamples;
        double frequency, q;
    };

    const Step steps[] = { { F::LP, 64, 800.0, 1.0 },       { F::Allpass, 1, 2000.0, 0.7 }, { F::LP, 7, 2000.0, 8.0 },
                           { F::HP, 33, 150.0, 0.3 },        { F::Allpass, 20, 9000.0, 4.0 }, { F::BP, 1, 9000.0, 4.0 },
                           { F::Notch, 50, 19000.0, 99.0 }, { F::LP, 40, 5.0, 1.0 } };

    constexpr int numChannels = 3;
    F block, frames;
    auto x = test::noiseBuffer (numChannels, 216, 17);

    // A NaN in the notch block (samples 126 .. 175), an infinity and a
    // denormal in the last one, all on channel 1.
    x.setSample (1, 170, std::numeric_limits<float>::quiet_NaN());
    x.setSample (1, 180, std::numeric_limits<float>::infinity());
    x.setSample (0, 200, std::numeric_limits<float>::denorm_min());
    auto y = x;
    int pos = 0;

    for (const auto& step : steps)
    {
        for (auto* f : { &block, &frames })
        {
            f->setType (step.mode);
            f->updateCoefficients (44100.0, step.frequency, step.q, 1.0);
        }

        block.processSamples (y, pos, step.numSamples);

        for (int i = pos; i < pos + step.numSamples; ++i)
        {
            float frame[numChannels];

            for (int c = 0; c < numChannels; ++c)
                frame[c] = x.getSample (c, i);

            frames.processFrame (frame, numChannels);

            for (int c = 0; c < numChannels; ++c)
                x.setSample (c, i, frame[c]);
        }

        pos += step.numSamples;

        for (int c = 0; c < numChannels; ++c)
            ASSERT_EQ (std::memcmp (x.getReadPointer (c), y.getReadPointer (c), sizeof (float) * (size_t) pos), 0)
                << "mode " << step.mode << " up to sample " << pos << ", channel " << c;
    }

    ASSERT_EQ (pos, 216) << "the steps cover the injected samples";
    EXPECT_TRUE (std::isnan (y.getSample (1, pos - 1)));
    EXPECT_TRUE (std::isfinite (y.getSample (0, pos - 1)));
}

TEST (FilterSubTypes, StateVariableEqGainsAndGlide)
{
    // A gain factor of 0 counts as -100 dB.
    Prepared<StateVariableEqSubType> zero (1000.0, 1.0, 0.0, StateVariableEqSubType::Peak);
    EXPECT_NEAR (zero.sub().A, std::pow (10.0, -2.5), 1.0e-12);

    // At 0 dB the bell is flat once the glide has settled.
    Prepared<StateVariableEqSubType> flat (1000.0, 1.0, 1.0, StateVariableEqSubType::Peak);
    EXPECT_EQ (flat.sub().A, 1.0);
    EXPECT_EQ (flat.sub().target.m1, 0.0);
    flat.settle (0.0f, 4096);
    auto noise = test::noiseBuffer (2, 512);
    const auto copy = noise;
    test::processInBlocks (flat.filter, noise);

    for (int i = 0; i < 512; ++i)
        EXPECT_NEAR (noise.getSample (0, i), copy.getSample (0, i), 1.0e-5);

    // A low shelf of factor 4: A = 2, m2 = 3, and the response below the
    // shelf approaches 4.
    Prepared<StateVariableEqSubType> shelf (1000.0, 1.0, 4.0, StateVariableEqSubType::LowShelf);
    EXPECT_NEAR (shelf.sub().A, 2.0, 1.0e-12);
    EXPECT_NEAR (shelf.sub().target.m2, 3.0, 1.0e-12);
    EXPECT_NEAR (shelf.settle (0.1f), 0.4f, 1.0e-4);

    // The coefficients in use reach 99 % of a jump after about 459 samples.
    Prepared<StateVariableEqSubType> glide (1000.0, 1.0, 1.0, StateVariableEqSubType::LowPass);
    glide.settle (0.0f, 10000);
    const double from = glide.sub().current.a2;
    glide.filter.setSmoothing (0.0);
    glide.filter.setFrequency (8000.0);

    auto run = [&glide] (int n) { auto b = test::constantBuffer (2, n, 0.0f); test::processInBlocks (glide.filter, b, n); };
    run (1); // takes the new target and glides once
    const double to = glide.sub().target.a2;
    run (457);
    EXPECT_LT ((glide.sub().current.a2 - from) / (to - from), 0.99);
    run (1); // 459 glide steps

    EXPECT_GE ((glide.sub().current.a2 - from) / (to - from), 0.99);
}

//==============================================================================
TEST (FilterSubTypes, LadderCutoffResonanceAndLevel)
{
    EXPECT_NEAR (Prepared<LadderSubType> (1000.0).sub().cutoff, 0.1425f, 1.0e-4);
    EXPECT_EQ (Prepared<LadderSubType> (5620.0).sub().cutoff, 0.8f);
    EXPECT_LT (Prepared<LadderSubType> (5610.0).sub().cutoff, 0.8f);
    EXPECT_EQ (Prepared<LadderSubType> (19000.0).sub().cutoff, 0.8f);

    EXPECT_FLOAT_EQ (Prepared<LadderSubType> (1000.0, 0.3).sub().resonance, 0.3f);
    EXPECT_FLOAT_EQ (Prepared<LadderSubType> (1000.0, 9.999).sub().resonance, 4.0f);

    // A constant c settles at 2c / (1 + r).
    Prepared<LadderSubType> f (1000.0, 3.0);
    EXPECT_NEAR (f.settle (0.5f), 2.0f * 0.5f / (1.0f + 1.5f), 1.0e-4);
}

TEST (FilterSubTypes, MoogResonanceModesAndPartialReset)
{
    EXPECT_EQ (Prepared<MoogFilterSubType> (1000.0, 9.999).sub().resonance, 4.0);
    EXPECT_NEAR (Prepared<MoogFilterSubType> (1000.0, 0.3).sub().resonance, 0.15, 1.0e-12);

    // A new subtype is ready at 20 kHz / 44.1 kHz with Q 1.
    MoogFilterSubType fresh;
    EXPECT_NEAR (fresh.cutoff, 20000.0 / 22050.0, 1.0e-12);
    EXPECT_EQ (fresh.resonance, 0.5);

    // The mode changes the curve, not the sound, and keeps the state.
    Prepared<MoogFilterSubType> a (2000.0, 4.0, 1.0, 0), b (2000.0, 4.0, 1.0, 0);
    auto x = test::noiseBuffer (2, 1024), y = x;
    test::processInBlocks (a.filter, x, 256);

    for (int start = 0; start < 1024; start += 256)
    {
        b.filter.setType (start / 256 % 3);
        FilterBlockData d (y);
        d.startSample = start;
        d.numSamples = 256;
        b.filter.process (d);
    }

    EXPECT_EQ (std::memcmp (x.getReadPointer (1), y.getReadPointer (1), 1024 * sizeof (float)), 0);

    b.filter.setType (2);
    EXPECT_EQ (b.filter.getCurveCoefficients().numStages, 2);
    b.filter.setType (0);
    EXPECT_EQ (b.filter.getCurveCoefficients().numStages, 1);

    // reset with 2 channels clears channels 0 and 1 only.
    Prepared<MoogFilterSubType> wide (2000.0, 4.0, 1.0, 0, 4);
    auto noise = test::noiseBuffer (4, 256);
    test::processInBlocks (wide.filter, noise);
    wide.sub().reset (2);

    for (auto* state : { wide.sub().in1, wide.sub().out4 })
    {
        EXPECT_EQ (state[0], 0.0);
        EXPECT_EQ (state[1], 0.0);
        EXPECT_NE (state[2], 0.0);
        EXPECT_NE (state[3], 0.0);
    }
}

//==============================================================================
TEST (FilterSubTypes, RingModulatorMixAndSharedPhase)
{
    // Q 0.3: the signal passes.
    Prepared<RingmodFilterSubType> dry (441.0, 0.3);
    EXPECT_EQ (dry.sub().mix, 0.0f);
    auto x = test::noiseBuffer (2, 256), y = x;
    test::processInBlocks (dry.filter, y);
    EXPECT_EQ (std::memcmp (x.getReadPointer (0), y.getReadPointer (0), 256 * sizeof (float)), 0);

    // Q 9.999: x * sin(phase), the phase advancing 2 pi / 100 per sample at
    // 441 Hz, the same for both channels.
    Prepared<RingmodFilterSubType> wet (441.0, 9.999);
    EXPECT_EQ (wet.sub().mix, 1.0f);
    EXPECT_NEAR (wet.sub().uptimeDelta, 2.0 * pi / 100.0, 1.0e-15);

    auto ones = test::constantBuffer (2, 200, 1.0f);
    test::processInBlocks (wet.filter, ones, 64);

    for (int i = 0; i < 200; ++i)
    {
        EXPECT_NEAR (ones.getSample (0, i), std::sin (2.0 * pi * i / 100.0), 1.0e-5) << i;
        EXPECT_EQ (ones.getSample (1, i), ones.getSample (0, i)) << i;
    }

    // reset starts the phase at 0 again.
    wet.filter.reset();
    EXPECT_EQ (wet.sub().uptime, 0.0);
}

TEST (FilterSubTypes, PhaseAllpassCoefficients)
{
    Prepared<PhaseAllpassSubType> f (11025.0, 0.3);
    EXPECT_EQ (f.sub().channels[0].delay, 0.5f);
    EXPECT_EQ (f.sub().channels[0].feedback, 0.0f);

    auto one = test::constantBuffer (2, 1, 0.25f);
    test::processInBlocks (f.filter, one);

    for (const auto& st : f.sub().channels[1].stages)
        EXPECT_FLOAT_EQ (st.a, 1.0f / 3.0f);

    // Its stage states survive reset.
    const float state = f.sub().channels[0].stages[0].state;
    ASSERT_NE (state, 0.0f);
    f.filter.reset();
    EXPECT_EQ (f.sub().channels[0].stages[0].state, state);
}

TEST (FilterSubTypes, LinkwitzRileyBandsSumFlat)
{
    const double crossover = 1000.0;
    const int n = 16384;
    juce::AudioBuffer<float> impulse (1, n);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);

    juce::AudioBuffer<float> responses[3];

    for (int type = 0; type < 3; ++type)
    {
        Prepared<LinkwitzRiley> f (crossover, 1.0, 1.0, type, 1);
        responses[type] = impulse;
        test::processInBlocks (f.filter, responses[type]);
    }

    const double atCrossover = crossover / 44100.0;
    EXPECT_NEAR (juce::Decibels::gainToDecibels (test::responseMagnitude (responses[0].getReadPointer (0), n, atCrossover)), -6.02, 0.05);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (test::responseMagnitude (responses[1].getReadPointer (0), n, atCrossover)), -6.02, 0.05);

    for (double fr : { 50.0, 300.0, 1000.0, 3000.0, 12000.0 })
        EXPECT_NEAR (test::responseMagnitude (responses[2].getReadPointer (0), n, fr / 44100.0), 1.0, 1.0e-3) << fr;

    // Mode 3 is silent while both bands keep running.
    Prepared<LinkwitzRiley> silent (crossover, 1.0, 1.0, 3, 1);
    auto noise = test::noiseBuffer (1, 256);
    test::processInBlocks (silent.filter, noise);
    EXPECT_EQ (noise.getMagnitude (0, 256), 0.0f);
    EXPECT_NE (silent.sub().lowPassStates[0].ym1, 0.0);
    EXPECT_NE (silent.sub().highPassStates[0].ym1, 0.0);

    // A block from sample 64 touches only its range.
    Prepared<LinkwitzRiley> ranged (crossover, 1.0, 1.0, LinkwitzRiley::LP, 2);
    auto x = test::noiseBuffer (2, 256), y = x;
    FilterBlockData d (y);
    d.startSample = 64;
    d.numSamples = 100;
    ranged.filter.process (d);

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 256; ++i)
        {
            if (i < 64 || i >= 164)
                EXPECT_EQ (y.getSample (c, i), x.getSample (c, i)) << c << " " << i;
            else
                EXPECT_NE (y.getSample (c, i), x.getSample (c, i)) << c << " " << i;
        }
    }
}

//==============================================================================
// A filter running two channels meets a block, or frames, with four: every
// subtype filters the new channels as it filters the old ones (the same
// input in every channel gives the same output in every channel), with the
// coefficients of the current targets for all of them.
template <class SubType>
struct ChannelGrowth : public ::testing::Test
{
};

using AllSubTypes = ::testing::Types<StaticBiquadSubType, SimpleOnePoleSubType, StateVariableFilterSubType,
                                     StateVariableEqSubType, LadderSubType, MoogFilterSubType, RingmodFilterSubType,
                                     PhaseAllpassSubType, LinkwitzRiley>;
TYPED_TEST_SUITE (ChannelGrowth, AllSubTypes);

// The same noise in each of the channels.
juce::AudioBuffer<float> sameNoiseIn (int numChannels, int numSamples)
{
    auto one = test::noiseBuffer (1, numSamples);
    juce::AudioBuffer<float> b (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        b.copyFrom (c, 0, one, 0, 0, numSamples);

    return b;
}

// Every channel equals channel 0 and channel 0 is not its input.
void expectEveryChannelFilteredAlike (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in)
{
    bool changed = false;

    for (int i = 0; i < out.getNumSamples(); ++i)
        changed = changed || out.getSample (0, i) != in.getSample (0, i);

    EXPECT_TRUE (changed);

    for (int c = 1; c < out.getNumChannels(); ++c)
    {
        int differing = 0;

        for (int i = 0; i < out.getNumSamples(); ++i)
            differing += out.getSample (c, i) != out.getSample (0, i) ? 1 : 0;

        EXPECT_EQ (differing, 0) << "channel " << c;
    }
}

TYPED_TEST (ChannelGrowth, ABlockWithMoreChannelsFiltersThemAll)
{
    // Gain 2 and Q 2 so that shelves, peaks and the equaliser change the
    // noise too.
    Prepared<TypeParam> p (1000.0, 2.0, 2.0, 0, 2);
    auto silence = test::constantBuffer (2, 64, 0.0f);
    test::processInBlocks (p.filter, silence);

    p.filter.setFrequency (3000.0);
    const auto in = sameNoiseIn (4, 256);
    auto out = in;
    test::processInBlocks (p.filter, out);

    EXPECT_EQ (p.filter.getNumChannels(), 4);
    EXPECT_EQ (p.filter.getFrequency(), 3000.0) << "the new channel count ends the ramp before the coefficients";
    expectEveryChannelFilteredAlike (out, in);
}

TYPED_TEST (ChannelGrowth, FramesWithMoreChannelsFilterThemAll)
{
    Prepared<TypeParam> p (1000.0, 2.0, 2.0, 0, 2);
    const auto in = sameNoiseIn (4, 256);
    auto out = in;

    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        float frame[4];

        for (int c = 0; c < 4; ++c)
            frame[c] = out.getSample (c, i);

        p.filter.processFrame (frame, 4);

        for (int c = 0; c < 4; ++c)
            out.setSample (c, i, frame[c]);
    }

    EXPECT_EQ (p.filter.getNumChannels(), 4);
    expectEveryChannelFilteredAlike (out, in);
}

// The biquad's block after the change equals that of a fresh filter at the
// new frequency with four channels.
TEST (FilterSubTypes, BiquadBlockAfterAChannelChangeUsesTheTargetCoefficients)
{
    Prepared<StaticBiquadSubType> running (1000.0, 1.0, 1.0, StaticBiquadSubType::LowPass, 2);
    auto silence = test::constantBuffer (2, 64, 0.0f);
    test::processInBlocks (running.filter, silence);
    running.filter.setFrequency (3000.0);

    Prepared<StaticBiquadSubType> fresh (3000.0, 1.0, 1.0, StaticBiquadSubType::LowPass, 4);

    auto a = sameNoiseIn (4, 64), b = a;
    test::processInBlocks (running.filter, a);
    test::processInBlocks (fresh.filter, b);

    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << c << " " << i;
}

} // namespace
} // namespace vantor
