#include "tests/sampler/module/SamplerTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{

namespace
{
// Alternating +1 / -1 on both channels: all energy at half the rate.
juce::AudioBuffer<float> nyquistBuffer (int numSamples)
{
    juce::AudioBuffer<float> b (2, numSamples);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, (i % 2) == 0 ? 1.0f : -1.0f);

    return b;
}

float lastQuarterMagnitude (const juce::AudioBuffer<float>& b, int channel)
{
    const int n = b.getNumSamples();
    return b.getMagnitude (channel, n - n / 4, n / 4);
}

// A low-pass curve flat at v = 0.02: a cut-off of about 80 Hz.
juce::String lowCurveText()
{
    SampleLookupTable shape;
    shape.setTablePoint (0, 0.0f, 0.02f, 0.5f);
    shape.setTablePoint (1, 1.0f, 0.02f, 0.5f);
    return shape.toBase64String();
}
} // namespace

struct SamplerVoiceState : public SamplerFixture
{
    void loadOne()
    {
        sampler->getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 0, 127) }));
        startEngine (mc);
    }
};

TEST (SamplerEnvelopeFilter, ActiveStagesOfTheCurrentVoiceFilterTheRangeAndOtherVoicesKeepTheirState)
{
    SamplerEnvelopeFilter bank;
    bank.prepare (44100.0, 512);
    EXPECT_EQ (bank.getNumActiveStages(), 1);

    // Stage count is clamped to 1 ... 5.
    for (auto [asked, expected] : std::vector<std::pair<int, int>> { { 0, 1 }, { 2, 2 }, { 5, 5 }, { 9, 5 }, { -3, 1 } })
    {
        bank.setNumActiveStages (asked);
        EXPECT_EQ (bank.getNumActiveStages(), expected) << asked;
    }

    // At 20000 Hz a signal at half the rate loses little; at 100 Hz it is
    // all but gone, more so through more stages.
    auto magnitudeThrough = [&] (int stages, double frequency)
    {
        bank.setNumActiveStages (stages);
        bank.setVoiceIndex (3);
        bank.resetVoice();
        auto b = nyquistBuffer (2048);
        bank.process (frequency, b, 0, 2048);
        EXPECT_NEAR (lastQuarterMagnitude (b, 0), lastQuarterMagnitude (b, 1), 1.0e-6f);
        return lastQuarterMagnitude (b, 0);
    };

    const auto open = magnitudeThrough (1, 20000.0);
    const auto oneStage = magnitudeThrough (1, 100.0);
    const auto threeStages = magnitudeThrough (3, 100.0);
    EXPECT_GT (open, 0.1f);
    EXPECT_LT (oneStage, 0.05f * open);
    EXPECT_LT (threeStages, oneStage);

    // Only the given range is touched.
    bank.setNumActiveStages (1);
    auto b = nyquistBuffer (512);
    bank.process (100.0, b, 256, 256);
    EXPECT_EQ (b.getSample (0, 255), -1.0f);

    // Voice 7 never ran: its filters still start from silence, while
    // voice 3's state carries on.
    EXPECT_EQ (bank.getFilter (0, 7).getSubType().lastValues[0], 0.0f);
    EXPECT_NE (bank.getFilter (0, 3).getSubType().lastValues[0], 0.0f);

    // A frequency that is no number keeps the previous one; a mono buffer
    // is filtered on its one channel.
    juce::AudioBuffer<float> mono (1, 256);
    mono.clear();
    mono.setSample (0, 0, 1.0f);
    bank.process (std::numeric_limits<double>::quiet_NaN(), mono, 0, 256);
    EXPECT_LT (mono.getSample (0, 0), 1.0f);
}

TEST_F (SamplerVoiceState, ALowPassCurveMakesTheBankWhichFollowsTheOrderAndFiltersTheVoice)
{
    loadOne();
    const auto unfiltered = renderBlock (*sampler, 512, { noteOnAt (60, 1, 0) });
    renderBlock (*sampler, 512, { noteOffAt (60, 1, 0) });
    renderBlock (*sampler, 512);
    EXPECT_EQ (sampler->getEnvelopeFilter(), nullptr);

    sampler->setAttribute (ModulatorSampler::LowPassEnvelopeOrder, 13.0f, dispatch::dontSendNotification);
    auto* sound = sampler->getSamplerSound (0);
    ASSERT_NE (sound, nullptr);
    sound->setSampleProperty ("LowPassTable", lowCurveText(), false);

    // A bank made later starts with one stage whatever the order says; a
    // new order then sets the stage count.
    auto* bank = sampler->getEnvelopeFilter();
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (bank->getNumActiveStages(), 1);
    EXPECT_EQ (sampler->getAttribute (ModulatorSampler::LowPassEnvelopeOrder), 12.0f);
    sampler->setAttribute (ModulatorSampler::LowPassEnvelopeOrder, 13.0f, dispatch::dontSendNotification);
    EXPECT_EQ (bank->getNumActiveStages(), 2);

    // The ramp sample played through an 80 Hz cut-off comes out changed.
    const auto filtered = renderBlock (*sampler, 512, { noteOnAt (60, 2, 0) });
    ASSERT_GT (unfiltered.getMagnitude (0, 0, 512), 0.0f);
    float difference = 0.0f;

    for (int i = 0; i < 512; ++i)
        difference = juce::jmax (difference, std::abs (filtered.getSample (0, i) - unfiltered.getSample (0, i)));

    EXPECT_GT (difference, 1.0e-3f);
    renderBlock (*sampler, 512, { noteOffAt (60, 2, 0) });
    renderBlock (*sampler, 512);

    // A new block size makes a new bank; deleting the sounds drops it.
    sampler->prepareToPlay (44100.0, 256);
    EXPECT_NE (sampler->getEnvelopeFilter(), nullptr);
    EXPECT_EQ (sampler->getEnvelopeFilter()->getNumActiveStages(), 1);
    sampler->deleteAllSounds();
    EXPECT_EQ (sampler->getEnvelopeFilter(), nullptr);
}

TEST_F (SamplerVoiceState, ClearingTheLastStartedVoiceForgetsItsNoteAndHidesThePosition)
{
    loadOne();
    renderBlock (*sampler, 512, { noteOnAt (64, 1, 0) });
    ASSERT_NE (sampler->getLastStartedVoice(), nullptr);
    ASSERT_EQ (sampler->getVelocityOfNote (64), 100);
    sampler->setCurrentSamplePosition (0.5);

    sampler->clearLastStartedVoice (64);
    EXPECT_EQ (sampler->getLastStartedVoice(), nullptr);
    EXPECT_EQ (sampler->getVelocityOfNote (64), 0);
    EXPECT_EQ (sampler->getCurrentSamplePosition(), -1.0);

    // A note outside 0 ... 127 is clamped, not written out of range.
    sampler->clearLastStartedVoice (400);
    EXPECT_EQ (sampler->getVelocityOfNote (127), 0);
}

TEST_F (SamplerFixture, ReplacedEnvelopeBanksAreFreedOnceTheVoicesWereKilledAndARateChangeMakesANewBank)
{
    // Not started: the thread guard runs the freeing step at once.
    sampler->prepareToPlay (44100.0, 512);
    sampler->getSampleMap()->load (mapOf ({ sampleTree (path ("long.wav"), 0, 127) }));
    auto* sound = sampler->getSamplerSound (0);
    ASSERT_NE (sound, nullptr);
    sound->setSampleProperty ("LowPassTable", lowCurveText(), false);
    ASSERT_NE (sampler->getEnvelopeFilter(), nullptr);

    // A host that changes its block size again and again keeps one bank.
    for (int i = 0; i < 20; ++i)
        sampler->prepareToPlay (44100.0, 128 + 32 * i);

    EXPECT_EQ (sampler->getNumKeptEnvelopeFilters(), 1);
    EXPECT_EQ (sampler->getEnvelopeFilter()->getFilter (0, 0).getSampleRate(), 44100.0);

    // A new rate with the same block size prepares a bank for that rate.
    sampler->prepareToPlay (96000.0, 128 + 32 * 19);
    EXPECT_EQ (sampler->getEnvelopeFilter()->getFilter (4, 255).getSampleRate(), 96000.0);
    EXPECT_EQ (sampler->getNumKeptEnvelopeFilters(), 1);

    sampler->deleteAllSounds();
    EXPECT_EQ (sampler->getNumKeptEnvelopeFilters(), 0);
}

TEST (SamplerEnvelopeFilter, EachStageIsAOnePoleNodeThatRendersAsTheEngineAndKeepsItsVoices)
{
    SamplerEnvelopeFilter bank;
    bank.prepare (48000.0, 256);
    bank.setNumActiveStages (2);

    // Two stages in series against two engine low-passes without ramps,
    // driven directly with the same frequencies.
    MultiChannelFilter<SimpleOnePoleSubType> direct[2];

    for (auto& f : direct)
    {
        f.setType (SimpleOnePoleSubType::LP);
        f.setSmoothing (0.0);
        f.setFrequency (SamplerEnvelopeFilter::startFrequency);
        f.setNumChannels (2);
        f.setSampleRate (48000.0);
    }

    juce::Random r (5);
    juce::AudioBuffer<float> viaBank (2, 1024);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1024; ++i)
            viaBank.setSample (c, i, r.nextFloat() * 2.0f - 1.0f);

    auto viaEngine = viaBank;
    bank.setVoiceIndex (11);

    for (int block = 0; block < 8; ++block)
    {
        const double frequency = 200.0 + 700.0 * block;
        bank.process (frequency, viaBank, block * 128, 128);

        for (auto& f : direct)
        {
            f.setFrequency (frequency);
            FilterBlockData d (viaEngine);
            d.startSample = block * 128;
            d.numSamples = 128;
            f.process (d);
        }
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (viaBank.getSample (c, i), viaEngine.getSample (c, i)) << c << " " << i;

    // The frequency reached voice 11 of the active stages only.
    EXPECT_EQ (bank.getFilter (0, 11).getTargetFrequency(), 200.0 + 700.0 * 7);
    EXPECT_EQ (bank.getFilter (1, 11).getTargetFrequency(), 200.0 + 700.0 * 7);
    EXPECT_EQ (bank.getFilter (2, 11).getTargetFrequency(), SamplerEnvelopeFilter::startFrequency);
    EXPECT_EQ (bank.getFilter (0, 10).getTargetFrequency(), SamplerEnvelopeFilter::startFrequency);
    EXPECT_EQ (bank.getStage (0).getFilters()[200].getSampleRate(), 48000.0);
    EXPECT_EQ (bank.getStage (4).getFilters()[255].getNumChannels(), 2);
    EXPECT_EQ (bank.getFilter (0, 0).getSmoothingTime(), 0.0);

    // Preparing again reaches every voice, whichever voice was given last.
    bank.prepare (96000.0, 256);

    for (int v : { 0, 11, 255 })
        EXPECT_EQ (bank.getFilter (3, v).getSampleRate(), 96000.0) << v;
}

} // namespace vantor::test
