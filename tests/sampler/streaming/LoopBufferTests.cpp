/*
 * Checks the buffers a streaming sound derives from its loop and release settings against the
 * samples of the file they come from. The tests change settings on a loaded sound and read its
 * crossfade, preload, small loop or release start buffer right afterwards, so each setter has to
 * leave these buffers up to date when it returns. Expected blends are computed here from the file,
 * and where one buffer should carry a copy of another, the two are compared for exact equality.
 */
#include "sampler/streaming/StreamingSamplerSound.h"
#include "tests/sampler/streaming/StreamingTestSupport.h"

#include <cmath>
#include <limits>

namespace vantor
{
namespace
{

struct LoopBufferFixture : public test::RampFileFixture
{
    // The preload is loaded and the loop switched on before its points and crossfade are set, so
    // each later setter acts on a sound that already loops. The crossfade comes last, when both
    // loop points are known.
    StreamingSamplerSound::Ptr makeLoopedSound (int preload, int loopStart, int loopEnd, int crossfade, float gamma = 1.0f)
    {
        auto s = makeSound (preload);
        s->setCrossfadeGamma (gamma);
        s->setLoopEnabled (true);
        s->setLoopStart (loopStart);
        s->setLoopEnd (loopEnd);
        s->setLoopCrossfade (crossfade);
        return s;
    }

    // (i / len)^g x the samples before the loop start + (1 - i / len)^g x the
    // samples before the loop end.
    float blend (int channel, int i, int len, int fadeInStart, int fadeOutStart, float gamma) const
    {
        // At i = 250 of 1000, a gamma of 1 weighs the two sides 0.25 and 0.75, while a gamma of 2
        // gives 0.0625 and 0.5625. The weights add up to 1 throughout only for a gamma of 1.
        const auto fadeIn = std::pow ((float) i / (float) len, gamma);
        const auto fadeOut = std::pow (1.0f - (float) i / (float) len, gamma);
        return reference.getSample (channel, fadeInStart + i) * fadeIn + reference.getSample (channel, fadeOutStart + i) * fadeOut;
    }

    // Counts unequal samples over both channels without any tolerance, so 0 means an exact copy
    // and the largest result is 2 * num.
    int countDifferences (const vlac::VlacSampleBuffer& a, int aStart, const vlac::VlacSampleBuffer& b, int bStart, int num) const
    {
        auto n = 0;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < num; ++i)
                n += a.getFloatReadPointer (c)[aStart + i] != b.getFloatReadPointer (c)[bStart + i];

        return n;
    }

};

} // namespace

TEST_F (LoopBufferFixture, CrossfadeAreaNeverReachesBeforeTheFile)
{
    struct Case
    {
        int loopStart, loopEnd, crossfade;
        bool reversed;
        juce::Range<int> area;
    };

    // A loop start of 500 has only 500 samples before it to fade in, so the crossfade of 1000
    // shrinks to 500 and the area starts at 19500. Reversed, the loop 10000 to 20000 of the 100000
    // samples becomes 80000 to 90000, and the area is the last 1000 before 90000. Without a
    // crossfade the area is empty at the loop end and there is no buffer.
    for (const auto& c : { Case { 10000, 20000, 1000, false, { 19000, 20000 } }, Case { 500, 20000, 1000, false, { 19500, 20000 } },
                           Case { 10000, 20000, 1000, true, { 89000, 90000 } }, Case { 10000, 20000, 0, false, { 20000, 20000 } } })
    {
        auto s = makeLoopedSound (2048, c.loopStart, c.loopEnd, c.crossfade);
        // Reversing comes after the loop is set, so the crossfade already built for the forward
        // direction has to be replaced.
        s->setReversed (c.reversed);

        EXPECT_EQ (s->getCrossfadeArea(), c.area) << c.loopStart << (c.reversed ? " reversed" : "");
        EXPECT_EQ (s->getCrossfadeBuffer() != nullptr, c.crossfade > 0);

        if (auto* xf = s->getCrossfadeBuffer())
        {
            EXPECT_EQ (xf->getNumSamples(), c.area.getLength());
        }
    }
}

TEST_F (LoopBufferFixture, CrossfadeBlendsTheSamplesBeforeLoopStartAndLoopEnd)
{
    for (auto gamma : { 1.0f, 2.0f, 0.5f })
    {
        auto s = makeLoopedSound (2048, 10000, 20000, 1000, gamma);
        const auto* xf = s->getCrossfadeBuffer();
        ASSERT_NE (xf, nullptr);

        auto worst = 0.0f;

        // The fade-in reads from 9000 and the fade-out from 19000, each 1000 samples before its
        // loop point.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 1000; ++i)
                worst = std::max (worst, std::abs (xf->getFloatReadPointer (c)[i] - blend (c, i, 1000, 9000, 19000, gamma)));

        EXPECT_LT (worst, 1.0e-5f) << "gamma " << gamma;
    }

    // Exponents beyond 1/32 ... 32 act as those bounds.
    for (const auto& pair : { std::pair<float, float> { 0.01f, 0.03125f }, std::pair<float, float> { 100.0f, 32.0f } })
    {
        // Both sounds have to end up with the same exponent, so their buffers are compared exactly
        // and not within a tolerance.
        auto outside = makeLoopedSound (2048, 10000, 20000, 1000, pair.first);
        auto bound = makeLoopedSound (2048, 10000, 20000, 1000, pair.second);
        EXPECT_EQ (countDifferences (*outside->getCrossfadeBuffer(), 0, *bound->getCrossfadeBuffer(), 0, 1000), 0) << pair.first;
    }
}

TEST_F (LoopBufferFixture, StreamedLoopsPlayTheBlend)
{
    auto s = makeLoopedSound (2048, 10000, 20000, 1000);
    s->increaseVoiceCount();

    vlac::VlacSampleBuffer b (true, 2, 2000);
    s->fillSampleBuffer (b, 2000, 18500, 0);
    const auto& xf = *s->getCrossfadeBuffer();

    // The read starts at 18500, so index 500 is file position 19000, where the blend begins, and
    // index 1500 is the loop end at 20000, where reading goes on from 10000. The samples checked
    // here lie just outside the blend on both sides.
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (b.getFloatReadPointer (c)[0], reference.getSample (c, 18500));
        EXPECT_EQ (b.getFloatReadPointer (c)[499], reference.getSample (c, 18999));
        EXPECT_EQ (b.getFloatReadPointer (c)[1500], reference.getSample (c, 10000));
        EXPECT_EQ (b.getFloatReadPointer (c)[1999], reference.getSample (c, 10499));
    }

    EXPECT_EQ (countDifferences (b, 500, xf, 0, 1000), 0);
}

TEST_F (LoopBufferFixture, LoopsInMemoryCarryTheBlend)
{
    // Unrolled into a whole-sample preload: every repetition of the loop end.
    auto whole = makeLoopedSound (-1, 10000, 20000, 1000);
    const auto& xf = *whole->getCrossfadeBuffer();
    const auto& preload = whole->getPreloadBuffer();

    // The loop is 10000 samples long, so its end comes round at every further 10000 positions, and
    // the blend fills the 1000 samples before each.
    for (auto repetitionEnd : { 20000, 30000, 40000, 100000 })
        EXPECT_EQ (countDifferences (preload, repetitionEnd - 1000, xf, 0, 1000), 0) << repetitionEnd;

    // Position 25000 lies in the second pass of the loop and holds file sample 25000 - 10000 =
    // 15000. Position 18999 is the last one before the first blend.
    EXPECT_EQ (preload.getFloatReadPointer (0)[25000], reference.getSample (0, 15000));
    EXPECT_EQ (preload.getFloatReadPointer (1)[18999], reference.getSample (1, 18999));

    // A short loop outside the preload: the end of its loop buffer.
    auto shortLoop = makeLoopedSound (2048, 20000, 25000, 1000);
    ASSERT_NE (shortLoop->getSmallLoopBuffer(), nullptr);
    // The loop buffer starts at the loop start, 20000, and holds 5000 samples. Its blend therefore
    // begins at index 4000, and index 3999 is still plain file sample 23999.
    EXPECT_EQ (countDifferences (*shortLoop->getSmallLoopBuffer(), 4000, *shortLoop->getCrossfadeBuffer(), 0, 1000), 0);
    EXPECT_EQ (shortLoop->getSmallLoopBuffer()->getFloatReadPointer (0)[3999], reference.getSample (0, 23999));

    // The crossfade buffer counts as memory.
    EXPECT_EQ (shortLoop->getMemoryUsage(), ((juce::int64) 2048 * 2 + 1000 * 2) * 4);

    // Without the loop the preload is the file again.
    whole->setLoopEnabled (false);
    // The buffer that xf refers to is gone from here on, so xf must not be read any more. Position
    // 19500 held a blend and 29500 a repeated one; both have to be the file's own samples again.
    EXPECT_EQ (whole->getCrossfadeBuffer(), nullptr);
    EXPECT_EQ (whole->getPreloadBuffer().getFloatReadPointer (0)[19500], reference.getSample (0, 19500));
    EXPECT_EQ (whole->getPreloadBuffer().getFloatReadPointer (0)[29500], reference.getSample (0, 29500));
}

TEST_F (LoopBufferFixture, AChangedCrossfadeLeavesNoOldBlendBehind)
{
    // The loop ends just past the preload, so the blend reaches into it.
    auto s = makeLoopedSound (4096, 1000, 4500, 1000);
    const auto& preload = s->getPreloadBuffer();
    ASSERT_EQ (s->getCrossfadeArea(), juce::Range<int> (3500, 4500));
    // Only the part of the area below the preload's end can be in it: 4096 - 3500 = 596 samples.
    EXPECT_EQ (countDifferences (preload, 3500, *s->getCrossfadeBuffer(), 0, 596), 0);

    for (auto crossfade : { 200, 0 })
    {
        // With 200 the area is 4300 to 4500, wholly behind the preload, and with 0 there is none.
        // The three positions below were blended before, so they show whether the preload got its
        // file samples back.
        s->setLoopCrossfade (crossfade);
        EXPECT_EQ (s->getCrossfadeBuffer() != nullptr, crossfade > 0);

        for (auto i : { 3500, 3900, 4095 })
            EXPECT_EQ (s->getPreloadBuffer().getFloatReadPointer (0)[i], reference.getSample (0, i)) << crossfade << " at " << i;
    }

    // The loop buffer holds the new blend at its end, or none.
    ASSERT_NE (s->getSmallLoopBuffer(), nullptr);
    // The last crossfade set was 0, so even the final sample of the loop, 1000 + 3499 = 4499, is
    // the plain one.
    EXPECT_EQ (s->getSmallLoopBuffer()->getFloatReadPointer (1)[3499], reference.getSample (1, 4499));
}

TEST_F (LoopBufferFixture, ReleaseStartBufferIsFadedInFromTheReleaseStart)
{
    struct Case
    {
        int preload;
        int length;
    };

    // The short preload of 2000 does not even cover the fade of 4096 samples, and the buffer is
    // longer than it, 8192. The preload of 20000 is long enough to give the length itself.
    for (const auto& c : { Case { 2000, 8192 }, Case { 20000, 20000 } })
    {
        StreamingSamplerSound::Ptr s (new StreamingSamplerSound (file.getFullPathName(), &pool));
        s->checkFileReference();
        s->setPreloadSize (c.preload);
        EXPECT_EQ (s->getReleaseStartData(), nullptr);

        s->setReleaseStart (30000);
        auto* data = s->getReleaseStartData();
        ASSERT_NE (data, nullptr);
        ASSERT_NE (s->getReleaseStartOptions(), nullptr);
        EXPECT_EQ (s->getReleaseStartOptions()->releaseFadeTime, 4096);
        EXPECT_EQ (data->buffer.getNumSamples(), c.length);
        EXPECT_EQ (data->releasePeak, 0.0f);

        auto worst = 0.0f;

        // The fade is linear: sample 2048 plays at half its level, and from sample 4096 on the
        // file is unchanged.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.length; ++i)
                worst = std::max (worst, std::abs (data->buffer.getFloatReadPointer (ch)[i]
                                                   - reference.getSample (ch, 30000 + i) * (i < 4096 ? (float) i / 4096.0f : 1.0f)));

        EXPECT_LT (worst, 1.0e-6f) << c.preload;

        s->setReleaseStart (0);
        EXPECT_EQ (s->getReleaseStartData(), nullptr);
        s->setReleaseStart (-5);
        EXPECT_EQ (s->getReleaseStart(), 0);
    }
}

TEST_F (LoopBufferFixture, ReleaseStartMeasuresPeakAndZeroCrossings)
{
    // One period of a sine that goes negative first, from sample 30000.
    constexpr int period = 6001;
    // The sine falls from 0 at the release start, reaches -0.8 after about 1500 samples, rises
    // through 0 after about 3000 and is back at 0 after 6001. Silence surrounds it.
    juce::AudioSampleBuffer audio (2, 50000);
    audio.clear();

    for (int i = 0; i < period; ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, 30000 + i, -0.8f * (float) std::sin (juce::MathConstants<double>::twoPi * i / period));

    const auto sine = test::writeAudioFile (folder.getChildFile ("sine.wav"), audio);

    StreamingSamplerSound::Ptr s (new StreamingSamplerSound (sine.getFullPathName(), &pool));
    s->checkFileReference();
    s->setPreloadSize (2048);

    StreamingHelpers::ReleaseStartOptions::Ptr options (new StreamingHelpers::ReleaseStartOptions());
    options->useAscendingZeroCrossing = true;
    options->gainMatchingMode = StreamingHelpers::ReleaseStartOptions::Volume;
    options->releaseFadeTime = 2000;
    // The options go in before the release start, so the buffer made for that start is already
    // measured with them.
    s->setReleaseStartOptions (options);
    s->setReleaseStart (30000);

    auto* data = s->getReleaseStartData();
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (data->buffer.getNumSamples(), 6096);

    // The peak of the first 2000 samples (a quarter period and more).
    EXPECT_NEAR (data->releasePeak, 0.8f, 1.0e-4f);

    // The buffer of 6096 samples covers the whole sine, yet only its middle counts: the curve
    // leaves its start downwards and comes down to its end from above.
    ASSERT_EQ (data->zeroCrossings.size(), 1u);
    EXPECT_NEAR (data->zeroCrossings[0].first, period / 2, 1);
    EXPECT_NEAR (data->zeroCrossings[0].second, 0.8f, 1.0e-4f);
}


// Positions and counts come from sample maps: negative ones count as 0
// instead of wrapping the range arithmetic round.
TEST_F (LoopBufferFixture, NegativeStoredValuesCountAsZero)
{
    // Subtracting the smallest int from a loop end of 20000 would not fit an int, so the value has
    // to become 0 before any range is formed from it.
    auto looped = makeLoopedSound (2048, 10000, 20000, std::numeric_limits<int>::min());
    EXPECT_EQ (looped->getLoopCrossfade(), 0);
    EXPECT_TRUE (looped->getCrossfadeArea().isEmpty());
    EXPECT_EQ (looped->getCrossfadeBuffer(), nullptr);

    auto started = makeSound (2048);
    started->setSampleStart (-5000);
    EXPECT_EQ (started->getSampleStart(), 0);
    // The length stays that of the whole file and does not grow by 5000 for the start that was
    // asked for.
    EXPECT_EQ (started->getSampleLength(), 100000);
    EXPECT_EQ (started->getPreloadBuffer().getFloatReadPointer (0)[0], reference.getSample (0, 0));
}

} // namespace vantor
