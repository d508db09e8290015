#include "modules/effects/filters/HarmonicFilter.h"

#include "frontend/threads/LockHelpers.h"
#include "frontend/events/VantorEvent.h"
#include "tests/modules/effects/MasterEffectRig.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <memory>

namespace vantor::test
{
namespace
{

constexpr double rate = 44100.0;

VantorEvent noteOn (int note)
{
    return VantorEvent (VantorEvent::Type::NoteOn, (std::uint8_t) note, 100, 1);
}

// A voice effect of 256 voices, prepared at 44.1 kHz, fed directly.
struct Rig
{
    Rig() { effect->prepareToPlay (rate, 512); }

    void set (int index, float v) { effect->setAttribute (index, v, dispatch::dontSendNotification); }

    // Renders the input through the voice in pieces of 64, as the voice
    // effects are rendered.
    juce::AudioSampleBuffer render (int voice, juce::AudioSampleBuffer in)
    {
        for (int pos = 0; pos < in.getNumSamples(); pos += 64)
            effect->applyEffect (voice, in, pos, juce::jmin (64, in.getNumSamples() - pos));

        return in;
    }

    void setPacks (float a, float b)
    {
        for (int i = 0; i < effect->getSliderPack (BaseHarmonicFilter::PackA)->getNumSliders(); ++i)
        {
            effect->getSliderPack (BaseHarmonicFilter::PackA)->setValue (i, a, juce::dontSendNotification);
            effect->getSliderPack (BaseHarmonicFilter::PackB)->setValue (i, b, juce::dontSendNotification);
        }
    }

    TreeTestController mc;
    std::unique_ptr<HarmonicFilter> effect = std::make_unique<HarmonicFilter> (&mc, "Harmonics", 256);
};

float maxDifference (const juce::AudioSampleBuffer& a, const juce::AudioSampleBuffer& b)
{
    float d = 0.0f;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            d = juce::jmax (d, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return d;
}

TEST (HarmonicBandBank, TheActiveBandsStayBelowFourTenthsOfTheRate)
{
    struct Case
    {
        double base;
        int limit, active;
    };

    // 1000 Hz: round(17.64) clamped to 16; 5000 Hz: round(3.528); 2000 Hz:
    // round(8.82); 35280 Hz: 0.5, rounded to even 0 and made 1.
    for (const auto& c : { Case { 1000.0, 16, 16 }, Case { 5000.0, 16, 4 }, Case { 2000.0, 16, 9 }, Case { 2000.0, 4, 4 }, Case { 35280.0, 16, 1 }, Case { 1.0e-300, 16, 16 } })
    {
        HarmonicBandBank bank;
        bank.setSampleRate (rate);
        bank.setNumBands (c.limit);
        bank.setFrequency (c.base);
        EXPECT_EQ (bank.getNumActiveBands(), c.active) << c.base;
    }

    // A base that is not positive leaves the bank as it was.
    HarmonicBandBank bank;
    bank.setSampleRate (rate);
    bank.setFrequency (5000.0);

    for (const auto base : { 0.0, -100.0, std::nan (""), std::numeric_limits<double>::infinity() })
    {
        bank.setFrequency (base);
        EXPECT_EQ (bank.getNumActiveBands(), 4) << base;
        EXPECT_EQ (bank.getBaseFrequency(), 5000.0) << base;
        EXPECT_TRUE (std::isfinite (bank.getBand (0).g)) << base;
    }
}

TEST (HarmonicBandBank, ZeroDecibelsPassAndTheOutputIsChannelZerosOnBothChannels)
{
    HarmonicBandBank bank;
    bank.setSampleRate (rate);
    bank.setQ (12.0);
    bank.setFrequency (220.0);

    // Different channels in: at 0 dB channel 0 comes out on both.
    auto in = noiseSignal (2, 1024);
    auto out = in;
    bank.process (out, 0, out.getNumSamples());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < in.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (c, i), in.getSample (0, i)) << c << " " << i;

    // The same gain again clears the changed flag and keeps the
    // coefficients.
    bank.setGain (0, -12.0f);
    EXPECT_TRUE (bank.getBand (0).changed);
    const auto before = bank.getBand (0);
    bank.setGain (0, -12.0f);
    EXPECT_FALSE (bank.getBand (0).changed);
    EXPECT_EQ (bank.getBand (0).m1, before.m1);
    EXPECT_EQ (bank.getBand (0).a1, before.a1);

    // Cut: both channels still carry one signal.
    out = in;
    bank.process (out, 0, out.getNumSamples());

    for (int i = 0; i < in.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << i;

    EXPECT_GT (maxDifference (out, in), 0.01f);
}

TEST (HarmonicBandBank, AQOfZeroStillGivesNumbers)
{
    // What a tree without "QFactor" restores: the coefficients use 0.1.
    HarmonicBandBank bank;
    bank.setSampleRate (rate);
    bank.setQ (0.0);
    bank.setFrequency (440.0);
    bank.setGain (0, 12.0f);
    EXPECT_EQ (bank.getQ(), 0.0);

    auto b = noiseSignal (2, 4096);
    bank.process (b, 0, b.getNumSamples());
    EXPECT_TRUE (allFinite (b));
}

// A fundamental at or above half the rate (note 127 an octave up at 44.1
// kHz, a high transpose) keeps its one band: its tuning stays below half
// the rate, where the bell is stable, so boosts and cuts give bounded
// audio. Below 0.49 x the rate the tuning is the band's own frequency.
TEST (HarmonicBandBank, AFundamentalPastHalfTheRateStillGivesBoundedAudio)
{
    for (const auto base : { 22050.0, 23000.0, 25087.7, 30000.0, 40000.0, 2.0e7 })
        for (const auto gain : { -24.0f, 24.0f })
            for (const auto q : { 0.0, 12.0 })
            {
                HarmonicBandBank bank;
                bank.setSampleRate (rate);
                bank.setQ (q);
                bank.setFrequency (base);
                bank.setGain (0, gain);
                ASSERT_EQ (bank.getNumActiveBands(), 1);
                EXPECT_EQ (bank.getBand (0).g, std::tan ((float) 0.49 * juce::MathConstants<float>::pi)) << base;

                auto b = noiseSignal (2, 44100);
                bank.process (b, 0, b.getNumSamples());
                EXPECT_LT (b.getMagnitude (0, 0, b.getNumSamples()), 20.0f) << base << " Hz, " << gain << " dB, Q " << q;
            }

    HarmonicBandBank bank;
    bank.setSampleRate (rate);
    bank.setFrequency (0.45 * rate);
    EXPECT_EQ (bank.getBand (0).g, std::tan ((float) 0.45 * juce::MathConstants<float>::pi));
}

TEST (HarmonicFilter, TheBandCountSizesThePacksAndBanks)
{
    Rig rig;
    auto& fx = *rig.effect;
    EXPECT_EQ (fx.getAttribute (BaseHarmonicFilter::NumFilterBands), 1.0f);
    EXPECT_EQ (fx.getAttribute (BaseHarmonicFilter::QFactor), 12.0f);
    EXPECT_EQ (fx.getAttribute (BaseHarmonicFilter::Crossfade), 0.5f);
    EXPECT_EQ (fx.getAttribute (7), 1.0f);
    EXPECT_EQ (fx.getNumVoiceBanks(), 256);
    EXPECT_EQ (fx.getSliderPack (BaseHarmonicFilter::PackA)->getRange(), juce::Range<double> (-24.0, 24.0));

    rig.set (BaseHarmonicFilter::NumFilterBands, 3.0f);
    EXPECT_EQ (fx.getBandCount(), 4);

    for (int p = 0; p < BaseHarmonicFilter::numPacks; ++p)
        EXPECT_EQ (fx.getSliderPack (p)->getNumSliders(), 4) << p;

    EXPECT_EQ (fx.getBank (0).getMaxBands(), 4);
    EXPECT_EQ (fx.getBank (255).getMaxBands(), 4);

    // 7 is no band-count index: a count of 0, the packs keep their size and
    // every bank keeps one band.
    rig.set (BaseHarmonicFilter::NumFilterBands, 7.0f);
    EXPECT_EQ (fx.getAttribute (BaseHarmonicFilter::NumFilterBands), 7.0f);
    EXPECT_EQ (fx.getBandCount(), 0);

    for (int p = 0; p < BaseHarmonicFilter::numPacks; ++p)
        EXPECT_EQ (fx.getSliderPack (p)->getNumSliders(), 4) << p;

    EXPECT_EQ (fx.getBank (10).getMaxBands(), 1);

    // No gain is updated any more: the band stays at 0 dB and passes.
    rig.setPacks (-24.0f, -24.0f);
    fx.startVoice (3, noteOn (57));
    const auto in = noiseSignal (2, 512);
    const auto out = rig.render (3, in);

    for (int i = 0; i < in.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (1, i), in.getSample (0, i)) << i;

    EXPECT_EQ (fx.getBank (3).getBand (0).gainDb, 0.0f);
}

TEST (HarmonicFilter, TheCrossfadeBlendsThePacksAndNotesTuneTheirOwnBank)
{
    Rig rig;
    auto& fx = *rig.effect;
    rig.set (BaseHarmonicFilter::NumFilterBands, 5.0f);
    rig.setPacks (-24.0f, 24.0f);
    rig.set (BaseHarmonicFilter::Crossfade, 0.25f);

    // The display pack shows the blend at once.
    EXPECT_FLOAT_EQ (fx.getSliderPack (BaseHarmonicFilter::MixPack)->getValue (0), -12.0f);

    // A 1000 Hz note (MIDI 83 is 987.8 Hz): 16 bands, band 0 at -12 dB.
    fx.startVoice (2, noteOn (83));
    rig.render (2, noiseSignal (2, 128));
    EXPECT_EQ (fx.getBank (2).getNumActiveBands(), 16);
    EXPECT_FLOAT_EQ (fx.getBank (2).getBand (0).gainDb, -12.0f);
    EXPECT_NEAR (fx.getBank (2).getBaseFrequency(), 987.77, 0.01);

    // Another voice's bank stays untuned; a voice past the banks tunes the
    // spare one.
    EXPECT_EQ (fx.getBank (3).getBaseFrequency(), 0.0);
    EXPECT_EQ (&fx.getBank (300), &fx.getBank (256));
    EXPECT_NE (&fx.getBank (300), &fx.getBank (255));
    fx.startVoice (300, noteOn (69));
    EXPECT_EQ (fx.getBank (256).getBaseFrequency(), 440.0);
    EXPECT_EQ (fx.getBank (255).getBaseFrequency(), 0.0);
    EXPECT_TRUE (allFinite (rig.render (300, noiseSignal (2, 256))));

    // The semitone transpose is added before tuning.
    rig.set (BaseHarmonicFilter::SemiToneTranspose, 12.0f);
    fx.startVoice (4, noteOn (57));
    EXPECT_NEAR (fx.getBank (4).getBaseFrequency(), 440.0, 1.0e-9);
}

TEST (HarmonicFilter, AQChangeIsHeardFromTheNextNoteOn)
{
    const auto play = [] (bool changeQ)
    {
        Rig rig;
        rig.set (BaseHarmonicFilter::NumFilterBands, 5.0f);
        rig.setPacks (-24.0f, -24.0f);
        rig.effect->startVoice (0, noteOn (57));
        auto out = rig.render (0, noiseSignal (2, 1024, 1));

        if (changeQ)
            rig.set (BaseHarmonicFilter::QFactor, 2.0f);

        const auto sameNote = rig.render (0, noiseSignal (2, 1024, 2));
        rig.effect->startVoice (0, noteOn (57));
        const auto nextNote = rig.render (0, noiseSignal (2, 1024, 3));
        return std::pair { sameNote, nextNote };
    };

    const auto [steadySame, steadyNext] = play (false);
    const auto [changedSame, changedNext] = play (true);
    EXPECT_EQ (maxDifference (steadySame, changedSame), 0.0f);
    EXPECT_GT (maxDifference (steadyNext, changedNext), 0.01f);
}

TEST (HarmonicFilter, TheStateRoundTripsUnderItsOwnKeysAndAMissingQStaysFinite)
{
    Rig source;
    source.set (BaseHarmonicFilter::NumFilterBands, 3.0f);
    source.set (BaseHarmonicFilter::QFactor, 7.5f);
    source.set (BaseHarmonicFilter::SemiToneTranspose, -5.0f);

    for (int i = 0; i < 4; ++i)
    {
        source.effect->getSliderPack (BaseHarmonicFilter::PackA)->setValue (i, -3.0f * (float) i, juce::dontSendNotification);
        source.effect->getSliderPack (BaseHarmonicFilter::PackB)->setValue (i, 2.0f * (float) i, juce::dontSendNotification);
    }

    source.set (BaseHarmonicFilter::Crossfade, 0.75f);
    const auto tree = source.effect->exportAsValueTree();

    for (const auto* key : { "NumFilterBands", "QFactor", "SemitoneTranspose", "LeftSliderPackData", "RightSliderPackData", "CrossfadeValue" })
        EXPECT_TRUE (tree.hasProperty (key)) << key;

    EXPECT_FALSE (tree.hasProperty ("Crossfade"));
    EXPECT_FALSE (tree.hasProperty ("SemiToneTranspose"));

    Rig target;
    target.effect->restoreFromValueTree (tree);

    for (int i = 0; i < BaseHarmonicFilter::numParameters; ++i)
        EXPECT_EQ (target.effect->getAttribute (i), source.effect->getAttribute (i)) << i;

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (target.effect->getSliderPack (BaseHarmonicFilter::PackA)->getValue (i), -3.0f * (float) i);
        EXPECT_EQ (target.effect->getSliderPack (BaseHarmonicFilter::PackB)->getValue (i), 2.0f * (float) i);
    }

    // Without its properties: a band count of 0, Q 0 (the coefficients
    // use 0.1 and stay numbers); empty pack texts leave the packs.
    juce::ValueTree bare (tree.getType());
    bare.setProperty ("Type", "HarmonicFilter", nullptr);
    bare.setProperty ("ID", "Harmonics", nullptr);
    bare.setProperty ("LeftSliderPackData", "", nullptr);
    target.effect->restoreFromValueTree (bare);
    EXPECT_EQ (target.effect->getBandCount(), 0);
    EXPECT_EQ (target.effect->getAttribute (BaseHarmonicFilter::QFactor), 0.0f);
    EXPECT_EQ (target.effect->getSliderPack (BaseHarmonicFilter::PackA)->getNumSliders(), 4);

    target.set (BaseHarmonicFilter::NumFilterBands, 5.0f);
    target.setPacks (18.0f, 18.0f);
    target.effect->startVoice (0, noteOn (45));
    EXPECT_TRUE (allFinite (target.render (0, noiseSignal (2, 4096))));
}

TEST (HarmonicMonophonicFilter, EveryVoiceStartTunesItsOneBank)
{
    TreeTestController mc;
    HarmonicMonophonicFilter fx (&mc, "Mono");
    fx.prepareToPlay (rate, 512);
    fx.setAttribute (BaseHarmonicFilter::NumFilterBands, 5.0f, dispatch::dontSendNotification);

    // Before any note the bank passes channel 0.
    const auto in = noiseSignal (2, 256);
    auto out = in;
    fx.applyEffect (out, 0, 64);

    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (out.getSample (0, i), in.getSample (0, i));

    fx.startMonophonicVoice (noteOn (81));
    EXPECT_EQ (fx.getBank().getBaseFrequency(), 880.0);
    fx.startMonophonicVoice (noteOn (69));
    EXPECT_EQ (fx.getBank().getBaseFrequency(), 440.0);
    EXPECT_EQ (fx.getBank().getNumActiveBands(), 16);
}

// While the module plays, a band count set on another thread reaches a
// voice's bank at its next piece, tuned again to the voice's note: a note
// high enough for only some of the bands keeps just those.
TEST (HarmonicFilter, ABandCountSetWhileLiveReachesTheBankTunedToItsNote)
{
    Rig rig;
    auto& fx = *rig.effect;
    fx.setLiveRecursive (true);
    fx.startVoice (1, noteOn (105));
    rig.render (1, noiseSignal (2, 64));
    ASSERT_EQ (fx.getBank (1).getMaxBands(), 1);

    rig.set (BaseHarmonicFilter::NumFilterBands, 5.0f);
    EXPECT_EQ (fx.getBank (1).getMaxBands(), 1) << "changed before the audio thread's next piece";

    EXPECT_TRUE (allFinite (rig.render (1, noiseSignal (2, 64))));
    const auto& bank = fx.getBank (1);
    const auto fundamental = 440.0 * std::pow (2.0, 36.0 / 12.0);
    const auto expected = juce::jmin (16, (int) std::nearbyint (rate * 0.4 / fundamental));
    EXPECT_EQ (bank.getMaxBands(), 16);
    EXPECT_EQ (bank.getNumActiveBands(), expected);
    EXPECT_LT (expected, 16);

    for (int i = 0; i < expected; ++i)
        EXPECT_NEAR (bank.getBand (i).g, std::tan ((float) ((i + 1) * fundamental / rate) * juce::MathConstants<float>::pi), 1.0e-5) << i;
}

// Voices start and render on another thread, each block under the audio
// lock as the engine's callback takes it, while this thread changes the
// band count, the Q, the crossfade, the transpose and the packs: no race
// (run under the thread sanitizer), every block stays finite, and no block
// finds the audio lock taken (the engine would drop it with its notes): the
// band count reaches each bank at its next piece.
TEST (HarmonicFilterThreads, ParametersChangeWhileVoicesRender)
{
    Rig rig;
    rig.set (BaseHarmonicFilter::NumFilterBands, 5.0f);
    rig.setPacks (-12.0f, 12.0f);
    rig.effect->setLiveRecursive (true);

    std::atomic<bool> done { false }, finite { true };
    std::atomic<int> blocks { 0 }, busy { 0 };

    std::thread audio ([&]
    {
        auto& lock = LockHelpers::getLock (&rig.mc, LockHelpers::Type::AudioLock);
        const auto input = noiseSignal (2, 128);

        while (! done.load())
        {
            if (lock.tryEnter())
            {
                const auto n = blocks.load();
                const auto voice = n % 4;

                if (n % 3 == 0)
                    rig.effect->startVoice (voice, noteOn (40 + n % 48));

                const auto out = rig.render (voice, input);
                lock.exit();

                if (! allFinite (out))
                    finite = false;

                ++blocks;
            }
            else
            {
                ++busy;
            }

            std::this_thread::yield();
        }
    });

    ASSERT_TRUE (waitFor ([&] { return blocks.load() > 5; })) << "blocks rendered before the changes";

    const float counts[] = { 1.0f, 5.0f, 3.0f, 7.0f, 4.0f, 2.0f };

    for (int round = 0; round < 120; ++round)
    {
        rig.set (BaseHarmonicFilter::NumFilterBands, counts[round % 6]);
        rig.set (BaseHarmonicFilter::QFactor, 1.0f + (float) (round % 30));
        rig.set (BaseHarmonicFilter::Crossfade, 0.01f * (float) (round % 100));
        rig.set (BaseHarmonicFilter::SemiToneTranspose, (float) (round % 25 - 12));
        rig.setPacks (-0.2f * (float) (round % 100), 0.2f * (float) (round % 100));
        std::this_thread::yield();
    }

    const auto after = blocks.load();
    EXPECT_TRUE (waitFor ([&] { return blocks.load() > after + 5; })) << "blocks rendered after the changes";
    done = true;
    audio.join();
    EXPECT_TRUE (finite.load());
    EXPECT_EQ (busy.load(), 0) << "blocks that found the audio lock taken by a parameter change";

    // The last count was index 1: two bands, in every bank that rendered.
    for (int voice = 0; voice < 4; ++voice)
        EXPECT_EQ (rig.effect->getBank (voice).getMaxBands(), 2) << voice;
}

} // namespace
} // namespace vantor::test
