#include "modules/effects/filters/FilterBank.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace vantor::test
{
namespace
{

using SvfPolyBank = FilterBank::InternalPolyBank<StateVariableFilterSubType>;
using SvfMonoBank = FilterBank::InternalMonoBank<StateVariableFilterSubType>;

void expectCoefficients (const CurveCoefficients& actual, const juce::IIRCoefficients& expected, const char* what)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (actual.coefficients[i], expected.coefficients[i]) << what << " coefficient " << i;

    EXPECT_EQ (actual.numStages, 1) << what;
}

juce::AudioSampleBuffer impulse (int numChannels, int numSamples)
{
    juce::AudioSampleBuffer b (numChannels, numSamples);
    b.clear();

    for (int c = 0; c < numChannels; ++c)
        b.setSample (c, 0, 1.0f);

    return b;
}

FilterRenderData renderData (juce::AudioSampleBuffer& b, int voiceIndex)
{
    FilterRenderData d (b);
    d.voiceIndex = voiceIndex;
    return d;
}

TEST (FilterBank, BuildsABankOnlyWhenKindOrSubModeChange)
{
    FilterBank bank (1);
    EXPECT_EQ (bank.getMode(), FilterBank::StateVariableLP);
    EXPECT_EQ (bank.getCurrentKind(), StateVariableFilterSubType::bankIndex);
    EXPECT_EQ (bank.getNumBanksBuilt(), 1);

    bank.setMode (FilterBank::StateVariableLP);
    EXPECT_EQ (bank.getNumBanksBuilt(), 1);

    // Shelves and peak share the biquad kind but differ in sub-mode.
    int built = 1;

    for (int mode : { 2, 3, 4 })
    {
        bank.setMode (mode);
        EXPECT_EQ (bank.getNumBanksBuilt(), ++built) << mode;
        EXPECT_EQ (bank.getCurrentKind(), StaticBiquadSubType::bankIndex);
        EXPECT_EQ (bank.getCurrentSubMode(), mode);

        bank.setMode (mode);
        EXPECT_EQ (bank.getNumBanksBuilt(), built) << mode << " again";
    }

    // Notch and band pass swap the state-variable sub-modes.
    bank.setMode (FilterBank::StateVariableNotch);
    EXPECT_EQ (bank.getCurrentSubMode(), StateVariableFilterSubType::Notch);
    bank.setMode (FilterBank::StateVariableBandPass);
    EXPECT_EQ (bank.getCurrentSubMode(), StateVariableFilterSubType::BP);
    EXPECT_EQ (bank.getNumBanksBuilt(), built + 2);
}

TEST (FilterBank, ModesWithoutAFilterKeepThePreviousOneRunning)
{
    FilterBank bank (1);
    auto* before = bank.getCurrentBank();

    for (int mode : { 20, (int) FilterBank::StateVariablePeak, (int) FilterBank::LadderFourPoleHP, -1 })
    {
        bank.setMode (mode);
        EXPECT_EQ (bank.getMode(), mode);
        EXPECT_EQ (bank.getCurrentBank(), before) << mode;
        EXPECT_EQ (bank.getCurrentKind(), StateVariableFilterSubType::bankIndex);
        EXPECT_EQ (bank.getCurrentSubMode(), StateVariableFilterSubType::LP);
    }

    EXPECT_EQ (bank.getNumBanksBuilt(), 1);

    bank.setMode (20);
    EXPECT_TRUE (bank.getApproximateCoefficients().isEmpty());

    // Mode 16 still draws its curve: a high pass with twice the Q.
    bank.setMode (FilterBank::LadderFourPoleHP);
    bank.setDisplayValues (1000.0f, 1.0f);
    bank.setQ (2.0);
    expectCoefficients (bank.getApproximateCoefficients(), juce::IIRCoefficients::makeHighPass (44100.0, 1000.0, 4.0), "mode 16");
}

TEST (FilterBank, ANewBankStartsFromTheStoredValuesAndRate)
{
    FilterBank bank (1);
    bank.setFrequency (500.0);
    bank.setQ (2.0);
    bank.setGain (0.5);

    auto* mono = dynamic_cast<SvfMonoBank*> (bank.getCurrentBank());
    ASSERT_NE (mono, nullptr);
    EXPECT_EQ (mono->getFilter().getSampleRate(), 44100.0);
    EXPECT_EQ (bank.getApproximateCoefficients().isEmpty(), false);

    bank.setDisplayValues (500.0f, 1.0f);
    expectCoefficients (bank.getApproximateCoefficients(), juce::IIRCoefficients::makeLowPass (44100.0, 500.0, 2.0), "44.1 kHz");

    bank.setSampleRate (48000.0);
    bank.setMode (FilterBank::LowPass);

    auto* biquad = dynamic_cast<FilterBank::InternalMonoBank<StaticBiquadSubType>*> (bank.getCurrentBank());
    ASSERT_NE (biquad, nullptr);
    auto& f = biquad->getFilter();
    EXPECT_EQ (f.getSampleRate(), 48000.0);
    EXPECT_EQ (f.getType(), 0);
    EXPECT_EQ (f.getTargetFrequency(), 500.0);
    EXPECT_EQ (f.getTargetQ(), 2.0);
    EXPECT_EQ (f.getTargetGain(), 0.5);

    expectCoefficients (bank.getApproximateCoefficients(),
                        juce::IIRCoefficients::makeLowPass (48000.0, 500.0, 1.0 / std::sqrt (2.0)), "48 kHz");
}

TEST (FilterBank, TheGainIsALinearFactorLimitedByTheFilter)
{
    FilterBank bank (1);
    bank.setMode (FilterBank::Peak);

    // The bank takes the values set since its last render when it is
    // inspected.
    const auto targetGain = [&bank]
    {
        auto* biquad = dynamic_cast<FilterBank::InternalMonoBank<StaticBiquadSubType>*> (bank.getCurrentBank());
        return biquad != nullptr ? biquad->getFilter().getTargetGain() : -1.0;
    };

    bank.setGain (2.0);
    EXPECT_EQ (targetGain(), 2.0);
    bank.setGain (24.0);
    EXPECT_EQ (targetGain(), 18.0);
    EXPECT_EQ (bank.getGain(), 24.0);
}

TEST (FilterBank, TheDisplayClampsFrequencyQAndGain)
{
    struct Case
    {
        int mode;
        float displayFrequency;
        double q, gain;
        juce::IIRCoefficients expected;
        const char* what;
    };

    using C = juce::IIRCoefficients;
    const auto r = 44100.0;

    for (const auto& c : { Case { FilterBank::ResoLow, 30000.0f, 1.0, 1.0, C::makeLowPass (r, 22050.0, 1.0), "30 kHz at 22050" },
                           Case { FilterBank::ResoLow, 5.0f, 1.0, 1.0, C::makeLowPass (r, 20.0, 1.0), "5 Hz at 20" },
                           Case { FilterBank::StateVariableLP, 1000.0f, 20.0, 1.0, C::makeLowPass (r, 1000.0, 8.0), "Q 20 as 8" },
                           Case { FilterBank::Peak, 1000.0f, 1.0, 0.0, C::makePeakFilter (r, 1000.0, 1.0, 0.01f), "gain 0 as 0.01" },
                           Case { FilterBank::HighShelf, 1000.0f, 1.0, 100.0, C::makeHighShelf (r, 1000.0, 1.0, 32.0f), "gain 100 as 32" },
                           Case { FilterBank::StateVariableBandPass, 800.0f, 3.0, 1.0, C::makeBandPass (r, 800.0, 3.0), "band pass" },
                           Case { FilterBank::LadderFourPoleLP, 800.0f, 3.0, 1.0, C::makeLowPass (r, 800.0, 6.0), "ladder doubles Q" } })
    {
        FilterBank bank (1);
        bank.setMode (c.mode);
        bank.setDisplayValues (c.displayFrequency, 1.0f);
        bank.setQ (c.q);
        bank.setGain (c.gain);
        expectCoefficients (bank.getApproximateCoefficients(), c.expected, c.what);
    }

    // The display gain factor multiplies the gain.
    FilterBank bank (1);
    bank.setMode (FilterBank::Peak);
    bank.setGain (2.0);
    bank.setDisplayValues (1000.0f, 0.5f);
    expectCoefficients (bank.getApproximateCoefficients(), C::makePeakFilter (r, 1000.0, 1.0, 1.0f), "gain x display gain");
}

TEST (FilterBank, PolyBankVoicesPastTheCountAndMinusOneUseTheConfiguredSpare)
{
    FilterBank bank (FilterBank::maxVoices);
    bank.setFrequency (300.0);
    auto* poly = dynamic_cast<SvfPolyBank*> (bank.getCurrentBank());
    ASSERT_NE (poly, nullptr);
    EXPECT_EQ (poly->getNumVoices(), 256);

    // The spare follows the parameters like every voice.
    EXPECT_EQ (poly->getSpareFilter().getTargetFrequency(), 300.0);

    for (int voice : { 300, -1 })
    {
        SCOPED_TRACE (voice);
        auto b = impulse (1, 64);
        auto d = renderData (b, voice);
        bank.renderPoly (d);

        // A one-channel block changed the spare's channel count only.
        EXPECT_EQ (poly->getSpareFilter().getNumChannels(), 1);
        EXPECT_GT (std::abs (b.getSample (0, 10)), 0.0f);

        for (int i = 0; i < FilterBank::maxVoices; ++i)
            ASSERT_EQ (poly->getVoiceFilter (i).getNumChannels(), 2) << i;

        // After a reset of that index silence stays silent.
        bank.resetVoice (voice);
        juce::AudioSampleBuffer silence (1, 64);
        silence.clear();
        auto s = renderData (silence, voice);
        bank.renderPoly (s);
        EXPECT_EQ (silence.getMagnitude (0, 0, 64), 0.0f);

        poly->getSpareFilter().setNumChannels (2);
    }

    // Without the reset the filter's state rings on.
    auto b = impulse (1, 64);
    auto d = renderData (b, 300);
    bank.renderPoly (d);
    juce::AudioSampleBuffer tail (1, 64);
    tail.clear();
    auto t = renderData (tail, -1);
    bank.renderPoly (t);
    EXPECT_GT (tail.getMagnitude (0, 0, 64), 0.0f);
}

TEST (FilterBank, APolyBankConfiguresOnlyItsVoicesAndTheSpare)
{
    FilterBank bank (4);
    bank.setFrequency (700.0);
    bank.setQ (3.0);
    auto* poly = dynamic_cast<SvfPolyBank*> (bank.getCurrentBank());
    ASSERT_NE (poly, nullptr);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (poly->getVoiceFilter (i).getTargetFrequency(), 700.0) << i;

    EXPECT_EQ (poly->getSpareFilter().getTargetQ(), 3.0);
    EXPECT_EQ (poly->getVoiceFilter (4).getTargetFrequency(), 1000.0);
    EXPECT_EQ (poly->getVoiceFilter (4).getSampleRate(), 44100.0); // never prepared: the engine's default

    // Voice 4 is past the count: it renders through the spare.
    EXPECT_EQ (&poly->getFilterForVoice (4), &poly->getSpareFilter());
    EXPECT_EQ (&poly->getFilterForVoice (3), &poly->getVoiceFilter (3));

    // A bank without voices accepts everything and renders through the spare.
    FilterBank none (0);
    none.setFrequency (100.0);
    auto* empty = dynamic_cast<SvfPolyBank*> (none.getCurrentBank());
    ASSERT_NE (empty, nullptr);
    EXPECT_EQ (empty->getNumVoices(), 0);
    EXPECT_EQ (empty->getVoiceFilter (0).getTargetFrequency(), 1000.0);
    auto b = impulse (2, 32);
    auto d = renderData (b, 0);
    none.renderPoly (d);
    EXPECT_EQ (empty->getSpareFilter().getFrequency(), 100.0);
}

// A bank grown to 12 voices: the new voices filter with states of their own
// (as in a bank made for 12), a playing voice's state rings on, for banks
// made for 4, 1 (a mono bank then: replaced by a poly bank) and 0 voices,
// also when the mode or the values change between the two steps.
TEST (FilterBank, AGrownBankGivesTheNewVoicesTheirOwnConfiguredStates)
{
    struct Case
    {
        int madeFor;
        bool modeChangedBetween;
        bool valuesChangedBetween = false;
    };

    const auto configure = [] (FilterBank& b)
    {
        b.setSampleRate (48000.0);
        b.setFrequency (900.0);
        b.setQ (4.0);
    };

    // An impulse on voice 2, then (after the grow) impulses on voices 10 and
    // 11, started as a voice start does, and silence on voice 2.
    struct Output
    {
        juce::AudioSampleBuffer voice10 { 2, 64 }, voice11 { 2, 64 }, voice2 { 2, 64 };
    };

    const auto render = [] (FilterBank& b, int voice, juce::AudioSampleBuffer& buffer)
    {
        auto d = renderData (buffer, voice);
        b.renderPoly (d);
    };

    for (const auto& c : { Case { 4, false }, Case { 1, false }, Case { 0, false }, Case { 4, true }, Case { 1, true },
                          Case { 1, false, true }, Case { 4, false, true } })
    {
        SCOPED_TRACE (juce::String (c.madeFor) + (c.modeChangedBetween ? ", mode changed between" : "")
                      + (c.valuesChangedBetween ? ", values changed between" : ""));

        FilterBank reference (12), grown (c.madeFor);
        configure (reference);
        configure (grown);

        if (c.modeChangedBetween)
            reference.setMode (FilterBank::MoogLP);

        auto first = impulse (2, 64), firstReference = impulse (2, 64);
        render (grown, 2, first);
        render (reference, 2, firstReference);

        ASSERT_TRUE (grown.prepareGrowth (12));
        EXPECT_EQ (grown.getNumVoices(), c.madeFor) << "nothing changes before the commit";

        if (c.modeChangedBetween)
            grown.setMode (FilterBank::MoogLP);

        if (c.valuesChangedBetween)
            for (auto* b : { &grown, &reference })
            {
                b->setSampleRate (44100.0);
                b->setFrequency (2500.0);
                b->setQ (1.5);
            }

        grown.commitGrowth();
        EXPECT_EQ (grown.getNumVoices(), 12);
        EXPECT_TRUE (grown.isPolyphonic());

        Output out, expected;

        for (auto* o : { &out, &expected })
        {
            auto& bank = o == &out ? grown : reference;
            o->voice10 = impulse (2, 64);
            o->voice11 = impulse (2, 64);
            o->voice2.clear();
            // As a voice start does.
            bank.resetVoice (10);
            bank.resetVoice (11);
            render (bank, 10, o->voice10);
            render (bank, 11, o->voice11);
            render (bank, 2, o->voice2);
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
            {
                ASSERT_NEAR (out.voice10.getSample (ch, i), expected.voice10.getSample (ch, i), 1.0e-6f) << ch << ", " << i;
                ASSERT_NEAR (out.voice11.getSample (ch, i), expected.voice11.getSample (ch, i), 1.0e-6f) << ch << ", " << i;
            }

        EXPECT_GT (expected.voice10.getMagnitude (0, 64), 0.0f);

        // A poly bank kept voice 2's state: it rings on as in the reference
        // (a new sample rate clears the states).
        if (c.madeFor > 2 && ! c.modeChangedBetween && ! c.valuesChangedBetween)
        {
            EXPECT_GT (out.voice2.getMagnitude (0, 64), 0.0f);

            for (int i = 0; i < 64; ++i)
                ASSERT_NEAR (out.voice2.getSample (0, i), expected.voice2.getSample (0, i), 1.0e-6f) << i;
        }

        // A smaller count keeps the larger bank.
        ASSERT_TRUE (grown.prepareGrowth (6));
        grown.commitGrowth();
        EXPECT_EQ (grown.getNumVoices(), 12);
    }
}

TEST (FilterBank, MonoRenderFiltersTheRange)
{
    FilterBank bank (1);
    bank.setMode (FilterBank::LowPass);
    bank.setFrequency (200.0);

    // A 10 kHz tone loses most of its level through a 200 Hz low pass.
    juce::AudioSampleBuffer b (2, 2048);

    for (int i = 0; i < 2048; ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, (float) std::sin (juce::MathConstants<double>::twoPi * 10000.0 * i / 44100.0));

    FilterRenderData d (b);
    d.startSample = 1024;
    d.numSamples = 1024;
    bank.renderMono (d);

    EXPECT_NEAR (b.getMagnitude (0, 0, 1024), 1.0f, 0.01f); // outside the range
    EXPECT_LT (b.getMagnitude (0, 1536, 512), 0.01f);
    EXPECT_LT (b.getMagnitude (1, 1536, 512), 0.01f);
}

// The sample rate of the current bank's spare filter (the kinds used here).
double spareSampleRate (FilterBank& bank)
{
    if (auto* svf = dynamic_cast<SvfPolyBank*> (bank.getCurrentBank()))
        return svf->getSpareFilter().getSampleRate();

    if (auto* biquad = dynamic_cast<FilterBank::InternalPolyBank<StaticBiquadSubType>*> (bank.getCurrentBank()))
        return biquad->getSpareFilter().getSampleRate();

    return -1.0;
}

// A rate that another thread sets while a mode change builds the new bank
// reaches the bank that is swapped in, as frequency, gain and Q do.
TEST (FilterBankThreads, ASampleRateSetWhileABankIsBuiltReachesTheNewBank)
{
    FilterBank bank (FilterBank::maxVoices);

    for (int round = 0; round < 40; ++round)
    {
        const auto oldKind = bank.getCurrentKind();
        std::atomic<bool> started { false };

        std::thread rates ([&]
        {
            auto rate = 44100.0 + round * 1000.0;
            started.store (true);

            // Until the swap, each rate goes to the old bank. A bounded
            // number of them, handing the processor on after each, so that
            // on a single core the swap comes before the rates are through.
            for (int n = 0; n < 20000 && bank.getCurrentKind() == oldKind; ++n)
            {
                bank.setSampleRate (rate += 1.0);
                std::this_thread::yield();
            }
        });

        EXPECT_TRUE (waitFor ([&] { return started.load(); })) << "the rate thread never started";

        bank.setMode (round % 2 == 0 ? FilterBank::LowPass : FilterBank::StateVariableLP);
        rates.join();

        ASSERT_EQ (spareSampleRate (bank), bank.getSampleRate()) << "round " << round;
    }
}

// Mode changes, parameters and rates from one thread while another renders
// voices and resets them: the renders take the new banks and values as they
// come, and a replaced bank is freed only once no render uses it.
TEST (FilterBankThreads, ModeChangesAndParametersWhileVoicesRender)
{
    FilterBank bank (8);
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer b (2, 64);

        for (int block = 0; ! done.load() || block < 10; ++block)
        {
            for (int voice : { 0, 7, 8, -1 })
            {
                b.clear();
                b.setSample (0, 0, 1.0f);
                auto d = renderData (b, voice);
                bank.renderPoly (d);
            }

            bank.resetVoice (block % 8);
        }
    });

    for (int i = 0; i < 60; ++i)
    {
        bank.setMode (i % FilterBank::numFilterModes);
        bank.setFrequency (200.0 + i * 10.0);
        bank.setQ (1.0 + (i % 4));
        bank.setGain (0.5 + (i % 3));

        if (i % 10 == 0)
            bank.setSampleRate (i % 20 == 0 ? 48000.0 : 44100.0);
    }

    done.store (true);
    audio.join();
    EXPECT_EQ (bank.getMode(), 59 % FilterBank::numFilterModes);
}

} // namespace
} // namespace vantor::test
