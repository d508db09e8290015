// What holds for every subtype (bounded output at the top of the frequency
// range, channels beyond 16, rates that are not positive, frames against
// blocks) and the measured responses of the biquad modes.

#include "tests/nodes/filters/FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace vantor
{
namespace
{

// Runs each filter subtype through the same MultiChannelFilter calls and compares the rendered
// samples with a bound, a second filter or a computed curve. The typed tests set up their filters
// through the fixture's prepare and loop over mode indices up to numModes; the untyped ones below
// drive the biquad and the equaliser subtype by hand. Many checks compare bytes, so both sides
// need the same noise seed, the same settings and the same block borders.
template <class SubType>
class EveryFilterSubType : public ::testing::Test
{
public:
    using Filter = MultiChannelFilter<SubType>;

    // Gain is a linear factor, not decibels: 2.0 is about +6 dB. Smoothing is not set here, so the
    // filter's default applies.
    static void prepare (Filter& f, double sampleRate, int type, double frequency, double q, double gain, int numChannels)
    {
        f.setNumChannels (numChannels);
        f.setSampleRate (sampleRate);
        f.setType (type);
        f.setFrequency (frequency);
        f.setQ (q);
        f.setGain (gain);
    }

    // Mode indices are positions in the name list, so the loops run from 0 to size - 1. The ladder
    // lists one name and gets mode 0 alone.
    static int numModes() { return MultiChannelFilter<SubType>::getModeNames().size(); }
};

struct SubTypeNames
{
    // GoogleTest passes the type's index in the list; the subtype's own id makes a more readable
    // test name, so the index is ignored.
    template <class SubType>
    static std::string GetName (int) { return SubType::getTypeId().toString().toStdString(); }
};

using AllSubTypes = ::testing::Types<StaticBiquadSubType, SimpleOnePoleSubType, StateVariableFilterSubType,
                                     StateVariableEqSubType, LadderSubType, MoogFilterSubType,
                                     RingmodFilterSubType, PhaseAllpassSubType, LinkwitzRiley>;

TYPED_TEST_SUITE (EveryFilterSubType, AllSubTypes, SubTypeNames);

TYPED_TEST (EveryFilterSubType, NoiseAtTwentyKilohertzStaysBoundedAtLowRates)
{
    // The 20 kHz set below lies above half of either rate (11025 and 16000 Hz), so the filter has
    // to cope with a frequency it cannot represent.
    for (double sr : { 22050.0, 32000.0 })
    {
        // The cast binds before the product: 22050 * 10 gives 220500 samples, ten seconds in which
        // a slowly growing instability can show.
        const auto input = test::noiseBuffer (2, (int) sr * 10, 7);
        const float peak = input.getMagnitude (0, input.getNumSamples());

        for (int mode = 0; mode < TestFixture::numModes(); ++mode)
        {
            // A new filter for each mode, so no state left by the previous mode colours the
            // result.
            typename TestFixture::Filter f;
            TestFixture::prepare (f, sr, mode, 20000.0, 1.0, 1.0, 2);

            auto b = input;
            test::processInBlocks (f, b);

            // Checked apart from the peak, because a magnitude found by comparisons can miss a
            // NaN.
            EXPECT_TRUE (test::allFinite (b)) << sr << " mode " << mode;
            EXPECT_LE (b.getMagnitude (0, b.getNumSamples()), 10.0f * peak) << sr << " mode " << mode; // both channels
        }
    }
}

TYPED_TEST (EveryFilterSubType, ChannelsBeyondSixteenPassUnfiltered)
{
    typename TestFixture::Filter f;
    TestFixture::prepare (f, 44100.0, 0, 1000.0, 2.0, 2.0, 17);

    const auto input = test::noiseBuffer (17, 512);
    auto b = input;
    test::processInBlocks (f, b, 128);

    // Index 16 is the 17th channel and must match bit for bit. Index 15, the last one filtered,
    // must differ, or a filter that did nothing would pass as well.
    EXPECT_EQ (std::memcmp (b.getReadPointer (16), input.getReadPointer (16), 512 * sizeof (float)), 0);
    EXPECT_NE (std::memcmp (b.getReadPointer (15), input.getReadPointer (15), 512 * sizeof (float)), 0);

    // The first 16 channels carry their state from block to block as a
    // filter of 16 channels does: the extra channel is no change of the
    // channel count that would clear them before every block.
    typename TestFixture::Filter sixteen;
    TestFixture::prepare (sixteen, 44100.0, 0, 1000.0, 2.0, 2.0, 16);
    juce::AudioBuffer<float> reference (16, 512);
    for (int c = 0; c < 16; ++c)
        reference.copyFrom (c, 0, input, c, 0, 512);
    // The same 128-sample blocks as above: 512 samples give three inner borders at which lost
    // state would show.
    test::processInBlocks (sixteen, reference, 128);
    EXPECT_EQ (f.getNumChannels(), 16);

    for (int c = 0; c < 16; ++c)
        EXPECT_EQ (std::memcmp (b.getReadPointer (c), reference.getReadPointer (c), 512 * sizeof (float)), 0) << c;

    // Frames beyond 16 channels are not read past the state either.
    float frame[17] = {};
    frame[16] = 0.5f;
    f.processFrame (frame, 17);
    EXPECT_EQ (frame[16], 0.5f);
}

TYPED_TEST (EveryFilterSubType, RatesThatAreNotPositiveKeepTheCoefficients)
{
    // Both filters get the same settings and warm-up, so they hold equal coefficients and state; b
    // stays untouched as the control for a.
    typename TestFixture::Filter a, b;

    for (auto* f : { &a, &b })
    {
        TestFixture::prepare (*f, 44100.0, 0, 1000.0, 2.0, 2.0, 2);
        auto warmUp = test::noiseBuffer (2, 256, 3);
        test::processInBlocks (*f, warmUp);
    }

    // Infinity is positive but has to be refused too. The other arguments differ from the prepared
    // 1000, 2 and 2, so an update that was accepted would change the output.
    for (double sr : { 0.0, -44100.0, std::nan (""), std::numeric_limits<double>::infinity() })
        a.getSubType().updateCoefficients (sr, 5000.0, 5.0, 4.0);

    auto x = test::noiseBuffer (2, 256, 4), y = x;
    // Calling the subtype directly leaves out MultiChannelFilter::process, so the samples are
    // rendered with the coefficients exactly as the calls above left them.
    a.getSubType().processSamples (x, 0, 256);
    b.getSubType().processSamples (y, 0, 256);

    EXPECT_EQ (std::memcmp (x.getReadPointer (0), y.getReadPointer (0), 256 * sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (x.getReadPointer (1), y.getReadPointer (1), 256 * sizeof (float)), 0);
}

TYPED_TEST (EveryFilterSubType, ModulationValuesThatAreNoNumbersAreIgnored)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* name;
        double frequencyMod, bipolarMod, gainMod, qMod;
    };

    // A NaN passed the clamps into the coefficients and stayed in the state
    // (for good in the phase all-pass, whose state survives reset).
    const Case cases[] = { { "NaN", nan, nan, nan, nan }, { "infinite", inf, -inf, inf, inf } };

    // Renders four blocks of 512 samples; a null case gives the unmodulated reference.
    auto render = [] (int mode, const Case* c)
    {
        typename TestFixture::Filter f;
        TestFixture::prepare (f, 44100.0, mode, 1000.0, 2.0, 2.0, 2);

        auto b = test::noiseBuffer (2, 2048, 8);

        for (int start = 0; start < b.getNumSamples(); start += 512)
        {
            // Built anew for each block, so modulation values set for one block do not carry over
            // to the next.
            FilterBlockData d (b);
            d.startSample = start;
            d.numSamples = 512;

            // Only the second block is modulated: the first gives the filter a running state, and
            // the last two show whether a bad value stayed behind in it.
            if (c != nullptr && start == 512)
            {
                d.frequencyModValue = c->frequencyMod;
                d.bipolarFrequencyModValue = c->bipolarMod;
                d.gainModValue = c->gainMod;
                d.qModValue = c->qMod;
            }

            f.process (d);
        }

        return b;
    };

    for (int mode = 0; mode < TestFixture::numModes(); ++mode)
    {
        const auto unmodulated = render (mode, nullptr);

        for (const auto& c : cases)
        {
            const auto b = render (mode, &c);

            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (std::memcmp (b.getReadPointer (ch), unmodulated.getReadPointer (ch), 2048 * sizeof (float)), 0)
                    << c.name << ", mode " << mode << ", channel " << ch;
        }

        // A finite gain modulation far beyond 1 is designed at +100 dB at
        // most (no float overflow in the designs).
        const Case huge { "huge gain", 1.0, 0.0, 1.0e300, 1.0 };
        // Only finiteness is checked, as this modulation may change the sound. 1e300 fits a double
        // but is far beyond a float's range of about 3.4e38.
        EXPECT_TRUE (test::allFinite (render (mode, &huge))) << "mode " << mode;
    }
}

TYPED_TEST (EveryFilterSubType, FramesMatchBlocks)
{
    for (int mode = 0; mode < TestFixture::numModes(); ++mode)
    {
        typename TestFixture::Filter blocks, frames;
        TestFixture::prepare (blocks, 48000.0, mode, 3000.0, 3.0, 2.0, 2);
        TestFixture::prepare (frames, 48000.0, mode, 3000.0, 3.0, 2.0, 2);

        // 64 samples: one coefficient update in either form.
        const auto input = test::noiseBuffer (2, 64, 5);
        auto b = input;
        test::processInBlocks (blocks, b, 64);

        // The first frame refreshes the coefficients and a 65th would do so again, so the loop
        // ends just before the second refresh.
        for (int i = 0; i < 64; ++i)
        {
            float frame[2] = { input.getSample (0, i), input.getSample (1, i) };
            frames.processFrame (frame, 2);

            // A small tolerance instead of a byte comparison leaves room for different rounding in
            // the two paths.
            EXPECT_NEAR (frame[0], b.getSample (0, i), 1.0e-6) << "mode " << mode << " sample " << i;
            EXPECT_NEAR (frame[1], b.getSample (1, i), 1.0e-6) << "mode " << mode << " sample " << i;
        }
    }
}

//==============================================================================
TEST (FilterResponses, BiquadModesMatchTheirCoefficients)
{
    const int n = 16384;
    juce::AudioBuffer<float> impulse (1, n);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);

    for (int mode = 0; mode < 6; ++mode)
    {
        MultiChannelFilter<StaticBiquadSubType> f;
        f.setNumChannels (1);
        f.setSampleRate (44100.0);
        f.setType (mode);
        f.setFrequency (1000.0);
        f.setQ (2.0);
        f.setGain (4.0);

        auto h = impulse;
        test::processInBlocks (f, h);

        // Read after the render, which computes them. The expected curve thus comes from the
        // filter's own coefficients: the test checks the recursion against them, not the design
        // formulas.
        const float* c = f.getSubType().coefficients.coefficients;

        for (int i = 0; i < 40; ++i)
        {
            // Forty log-spaced points in cycles per sample: i = 0 is 20 Hz, i = 13 is 200 Hz and i
            // = 39 is 20 kHz, about 0.4535 and still below the limit of 0.5.
            const double x = 20.0 * std::pow (1000.0, i / 39.0) / 44100.0;
            // The -200 dB floor keeps a magnitude of zero from becoming minus infinity; the
            // measured value uses the same floor.
            const double expected = juce::Decibels::gainToDecibels (test::biquadMagnitude (c, x), -200.0);

            // Below -60 dB the rounding of the float recursion shows (the
            // high-pass is about 0.1 dB off at 20 Hz, -68 dB, where the same
            // recursion in double precision matches), so the bound is wider
            // there; no point goes unchecked.
            const double tolerance = expected < -60.0 ? 0.3 : 0.1;

            const double measured = juce::Decibels::gainToDecibels (test::responseMagnitude (h.getReadPointer (0), n, x), -200.0);
            EXPECT_NEAR (measured, expected, tolerance) << "mode " << mode << " at " << x * 44100.0 << " Hz";
        }
    }
}

TEST (FilterResponses, GainOfZeroNeverGivesNaN)
{
    struct Case
    {
        const char* name;
        double gain, gainMod;
    };

    const Case cases[] = { { "gain 0", 0.0, 1.0 }, { "negative gain", -2.0, 1.0 }, { "modulated to 0", 1.0, 0.0 } };

    // Generic so that it takes both filter types. It leaves the mode alone, so callers must call
    // setType first.
    auto run = [] (auto& f, const Case& c)
    {
        f.setNumChannels (2);
        f.setSampleRate (44100.0);
        f.setFrequency (1000.0);
        f.setQ (2.0);
        f.setGain (c.gain);

        auto b = test::noiseBuffer (2, 44100, 9);

        for (int start = 0; start < b.getNumSamples(); start += 512)
        {
            FilterBlockData d (b);
            d.startSample = start;
            // 44100 is no multiple of 512: after 86 full blocks the last one holds 68 samples.
            d.numSamples = juce::jmin (512, b.getNumSamples() - start);
            d.gainModValue = c.gainMod;
            f.process (d);
        }

        return test::allFinite (b);
    };

    for (const auto& c : cases)
    {
        for (int mode : { StaticBiquadSubType::LowShelf, StaticBiquadSubType::HighShelf, StaticBiquadSubType::Peak })
        {
            MultiChannelFilter<StaticBiquadSubType> f;
            f.setType (mode);
            EXPECT_TRUE (run (f, c)) << c.name << ", biquad mode " << mode;
        }

        for (int mode = 0; mode < 5; ++mode)
        {
            MultiChannelFilter<StateVariableEqSubType> f;
            f.setType (mode);
            EXPECT_TRUE (run (f, c)) << c.name << ", eq mode " << mode;
        }
    }
}

} // namespace
} // namespace vantor
