#include "modules/effects/filters/CurveEq.h"

#include "frontend/threads/LockHelpers.h"

#include "tests/modules/effects/MasterEffectRig.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

namespace vantor::test
{
namespace
{

using Rig = MasterEffectRig<CurveEq>;

struct Message
{
    juce::String type;
    juce::var value;
};

// Records the equaliser's messages with the thread they arrived on.
struct Recorder
{
    explicit Recorder (CurveEq& eq)
    {
        eq.getBroadcaster().addListener (*this, [] (Recorder& r, juce::String type, juce::var value)
        {
            r.messages.push_back ({ type, value });
            r.onCallingThread = r.onCallingThread && std::this_thread::get_id() == r.thread;
        }, false);
    }

    std::vector<Message> messages;
    std::thread::id thread = std::this_thread::get_id();
    bool onCallingThread = true;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Recorder)
};

float db (double gain) { return (float) (20.0 * std::log10 (gain)); }

TEST (CurveEq, BandParametersSitFivePerBandAndAnIndexOutsideTheListSetsNothing)
{
    Rig rig;
    auto& eq = *rig.effect;
    EXPECT_EQ (eq.getNumFilterBands(), 0);
    EXPECT_EQ (eq.getNumParameters(), 0);
    EXPECT_EQ (eq.getAttribute (0), 0.0f);

    for (const auto f : { 100.0, 1000.0, 5000.0 })
        eq.addFilterBand (f, 1.0);

    EXPECT_EQ (eq.getNumParameters(), 15);
    EXPECT_EQ (eq.getIdentifierForParameterIndex (CurveEq::BandOffset).toString(), "BandOffset");

    // An added band: a Peak, enabled, smoothed over 0.28 s.
    auto* band = eq.getFilterBand (1);
    ASSERT_NE (band, nullptr);
    EXPECT_EQ (band->getType(), (int) StaticBiquadSubType::Peak);
    EXPECT_EQ (band->getSmoothingTime(), 0.28);
    EXPECT_TRUE (eq.isBandEnabled (1));
    EXPECT_EQ (eq.getAttribute (1 * 5 + CurveEq::Type), 4.0f);
    EXPECT_EQ (eq.getAttribute (1 * 5 + CurveEq::Freq), 1000.0f);

    // Index 7 is band 1's Q.
    rig.set (7, 2.5f);
    EXPECT_EQ (band->getTargetQ(), 2.5);
    EXPECT_EQ (eq.getAttribute (7), 2.5f);
    EXPECT_EQ (eq.getFilterBand (0)->getTargetQ(), eq.getFilterBand (2)->getTargetQ());
    EXPECT_NE (eq.getFilterBand (0)->getTargetQ(), 2.5);

    // 15 lies past the list: nothing changes, and it reads 0.
    std::vector<float> before;

    for (int i = 0; i < 15; ++i)
        before.push_back (eq.getAttribute (i));

    for (const auto index : { 15, 16, 1000, -1, -7 })
        rig.set (index, 3.0f);

    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (eq.getAttribute (i), before[(size_t) i]) << i;

    EXPECT_EQ (eq.getAttribute (15), 0.0f);
    EXPECT_EQ (eq.getAttribute (-3), 0.0f);
}

// Told of the equaliser's change messages (other slot 4).
struct ChangeCounter : public Processor::OtherListener
{
    explicit ChangeCounter (Processor* p) : OtherListener (p, 4) {}
    void otherChange (Processor*) override { ++count; }
    int count = 0;
};

TEST (CurveEq, EverySetButThatOfMinusOneAndEveryListChangePostTheChangeMessage)
{
    Rig rig;
    auto& eq = *rig.effect;
    ChangeCounter changes (&eq);

    // A set outside the list posts it too; -1 does not.
    rig.set (15, 1.0f);
    ASSERT_TRUE (pumpUntil ([&] { return changes.count == 1; })) << changes.count;
    rig.set (-1, 1.0f);
    pumpFor (60);
    EXPECT_EQ (changes.count, 1);

    // Adding and removing (also outside the list) post it.
    eq.addFilterBand (1000.0, 1.0);
    ASSERT_TRUE (pumpUntil ([&] { return changes.count == 2; })) << changes.count;

    eq.removeFilterBand (7);
    ASSERT_TRUE (pumpUntil ([&] { return changes.count == 3; })) << changes.count;
}

// The module's attribute slots (the senders that announce parameter
// changes) cover every band parameter once the list has grown: by adding
// (past the first sender's 32 slots), by a removal outside the list (the
// same count) and by a restore.
TEST (CurveEq, TheAttributeSlotsCoverEveryBandParameter)
{
    Rig rig;
    auto& eq = *rig.effect;
    auto& slots = eq.getDispatcher();
    EXPECT_EQ (slots.getNumAttributeSlots(), 0);

    for (int n = 1; n <= 7; ++n)
    {
        eq.addFilterBand (100.0 * n, 1.0);
        EXPECT_EQ (slots.getNumAttributeSlots(), 5 * n) << n;
        EXPECT_NE (slots.getSenderForAttribute ((uint16_t) (5 * n - 1)), nullptr) << n;
    }

    eq.removeFilterBand (7);
    EXPECT_EQ (slots.getNumAttributeSlots(), 35);

    auto tree = eq.exportAsValueTree();
    tree.setProperty ("NumFilters", 10, nullptr);

    Rig target;
    target.effect->restoreFromValueTree (tree);
    ASSERT_EQ (target.effect->getNumFilterBands(), 10);
    EXPECT_EQ (target.effect->getDispatcher().getNumAttributeSlots(), 50);
    EXPECT_NE (target.effect->getDispatcher().getSenderForAttribute (49), nullptr);
}

TEST (CurveEq, GainAndFrequencyAreLimitedByTheFilterAndGainReadsInDecibels)
{
    Rig rig;
    auto& eq = *rig.effect;

    // +30 dB at 100000 Hz: 20000 Hz and the factor 18 (about 25.1 dB).
    eq.addFilterBand (100000.0, std::pow (10.0, 30.0 / 20.0));
    EXPECT_EQ (eq.getAttribute (CurveEq::Freq), 20000.0f);
    EXPECT_EQ (eq.getFilterBand (0)->getTargetGain(), 18.0);
    EXPECT_NEAR (eq.getAttribute (CurveEq::Gain), 25.105f, 0.001f);

    struct Case
    {
        float set, factor, reads;
    };

    for (const auto& c : { Case { 6.0f, std::pow (10.0f, 0.3f), 6.0f }, Case { 0.0f, 1.0f, 0.0f }, Case { 30.0f, 18.0f, db (18.0) },
                           Case { -100.0f, 0.0f, -100.0f }, Case { -500.0f, 0.0f, -100.0f }, Case { -99.0f, std::pow (10.0f, -99.0f / 20.0f), -99.0f } })
    {
        rig.set (CurveEq::Gain, c.set);
        EXPECT_NEAR (eq.getFilterBand (0)->getTargetGain(), c.factor, c.factor * 1.0e-5f) << c.set;
        EXPECT_NEAR (eq.getAttribute (CurveEq::Gain), c.reads, 1.0e-3f) << c.set;
    }

    // A band at the factor 0 (a Peak and every other type) gives no NaN.
    rig.set (CurveEq::Gain, -100.0f);
    rig.set (CurveEq::Freq, 1000.0f);

    for (int type = 0; type < 6; ++type)
    {
        rig.set (CurveEq::Type, (float) type);
        EXPECT_TRUE (allFinite (rig.render (noiseSignal (2, 4096)))) << type;
    }

    // Enabled is on from 0.5.
    for (const auto& [value, on] : { std::pair { 0.49f, false }, std::pair { 0.5f, true }, std::pair { 0.0f, false }, std::pair { 1.0f, true } })
    {
        rig.set (CurveEq::Enabled, value);
        EXPECT_EQ (eq.isBandEnabled (0), on) << value;
        EXPECT_EQ (eq.getAttribute (CurveEq::Enabled), on ? 1.0f : 0.0f) << value;
    }
}

TEST (CurveEq, ADisabledBandPassesTheSignalAndKeepsItsState)
{
    const auto setup = [] (Rig& rig)
    {
        rig.effect->addFilterBand (800.0, 4.0);
        rig.set (CurveEq::Q, 4.0f);
    };

    Rig paused, straight;
    setup (paused);
    setup (straight);

    const auto first = noiseSignal (2, 1000, 1), middle = noiseSignal (2, 700, 2), last = noiseSignal (2, 1000, 3);

    EXPECT_TRUE (sameSamples (paused.render (first), straight.render (first)));
    EXPECT_FALSE (sameSamples (paused.render (last), last));

    Rig again, reference;
    setup (again);
    setup (reference);
    again.render (first);
    reference.render (first);

    again.set (CurveEq::Enabled, 0.0f);
    EXPECT_TRUE (sameSamples (again.render (middle), middle));
    again.set (CurveEq::Enabled, 1.0f);

    // The band goes on from where it stopped, as if the middle was never
    // played.
    EXPECT_TRUE (sameSamples (again.render (last), reference.render (last)));
}

TEST (CurveEq, BandAndAnalyserMessagesArriveSynchronouslyAndARemovalNamesTheIndexAskedFor)
{
    Rig rig;
    auto& eq = *rig.effect;
    Recorder recorder (eq);

    for (const auto f : { 100.0, 1000.0, 5000.0 })
        eq.addFilterBand (f, 1.0);

    ASSERT_EQ (recorder.messages.size(), 3u);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (recorder.messages[(size_t) i].type, "BandAdded");
        EXPECT_EQ ((int) recorder.messages[(size_t) i].value, i);
    }

    // Removing band 1 moves band 2 down.
    eq.removeFilterBand (1);
    ASSERT_EQ (recorder.messages.size(), 4u);
    EXPECT_EQ (recorder.messages[3].type, "BandRemoved");
    EXPECT_EQ ((int) recorder.messages[3].value, 1);
    ASSERT_EQ (eq.getNumFilterBands(), 2);
    EXPECT_EQ (eq.getNumParameters(), 10);
    EXPECT_EQ (eq.getAttribute (0 * 5 + CurveEq::Freq), 100.0f);
    EXPECT_EQ (eq.getAttribute (1 * 5 + CurveEq::Freq), 5000.0f);

    // Indexes outside the list, -1 among them, remove nothing, and the
    // message names the index asked for (never the last band's).
    for (const auto index : { 7, -1, 2 })
    {
        eq.removeFilterBand (index);
        EXPECT_EQ (recorder.messages.back().type, "BandRemoved");
        EXPECT_EQ ((int) recorder.messages.back().value, index);
        EXPECT_EQ (eq.getNumFilterBands(), 2) << index;
        EXPECT_EQ (eq.getAttribute (1 * 5 + CurveEq::Freq), 5000.0f) << index;
    }

    EXPECT_FALSE (eq.isSpectrumAnalyserEnabled());
    eq.enableSpectrumAnalyser (true);
    EXPECT_EQ (recorder.messages.back().type, "FFTEnabled");
    EXPECT_EQ (recorder.messages.back().value, juce::var (true));
    eq.enableSpectrumAnalyser (false);
    EXPECT_EQ (recorder.messages.back().value, juce::var (false));

    EXPECT_EQ (recorder.messages.size(), 9u);
    EXPECT_TRUE (recorder.onCallingThread);
}

TEST (CurveEq, TheAnalyserWritesTheEqualisedBlockOnlyWhileItIsOn)
{
    Rig rig;
    auto& eq = *rig.effect;
    auto* ring = eq.getDisplayBuffer (0);
    ASSERT_NE (ring, nullptr);
    EXPECT_EQ (ring->getPropertyIndex(), CurveEq::spectrumPropertyClass);
    ASSERT_NE (ring->getPropertyObject(), nullptr);
    EXPECT_EQ (ring->getPropertyObject()->getClassIndex(), CurveEq::spectrumPropertyClass);

    // The spectrum object keeps one channel of 8192 samples.
    EXPECT_EQ (ring->getWriteBuffer().getNumChannels(), 1);
    EXPECT_EQ (ring->getWriteBuffer().getNumSamples(), CurveEq::spectrumBufferSize);
    EXPECT_FALSE (ring->isActive());

    eq.addFilterBand (1000.0, 4.0);
    const auto input = noiseSignal (2, 512);

    rig.render (input);
    EXPECT_EQ (ring->getWriteIndex(), 0);

    eq.enableSpectrumAnalyser (true);
    const auto out = rig.render (input);
    EXPECT_EQ (ring->getWriteIndex(), 512);

    for (int i = 0; i < 512; i += 31)
        EXPECT_EQ (ring->getWriteBuffer().getSample (0, i), out.getSample (0, i));

    // Off: the next block writes nothing.
    eq.enableSpectrumAnalyser (false);
    rig.render (input);
    EXPECT_EQ (ring->getWriteIndex(), 512);
}

TEST (CurveEq, ABlockIsFilteredInPiecesOfSixtyFourSamples)
{
    // A band that glides (its ramp steps once per piece) from 300 to
    // 3000 Hz: one block of 150 samples is three pieces, 64, 64 and 22.
    Rig rig;
    rig.effect->addFilterBand (300.0, 4.0);
    rig.render (noiseSignal (2, 64, 9), 64);
    rig.set (CurveEq::Freq, 3000.0f);

    CurveEq::BandFilter reference;
    reference.setSmoothing (0.28);
    reference.setNumChannels (2);
    reference.setSampleRate (Rig::rate);
    reference.setType (StaticBiquadSubType::Peak);
    reference.setGain (4.0);
    reference.setFrequency (300.0);
    reference.reset();

    auto warmUp = noiseSignal (2, 64, 9);
    FilterBlockData w (warmUp);
    reference.process (w);
    reference.setFrequency (3000.0);

    auto expected = noiseSignal (2, 150, 4);
    const auto out = rig.render (expected, 150);

    for (const auto& [start, n] : { std::pair { 0, 64 }, std::pair { 64, 64 }, std::pair { 128, 22 } })
    {
        juce::AudioSampleBuffer piece (expected.getArrayOfWritePointers(), 2, start, n);
        FilterBlockData d (piece);
        reference.process (d);
    }

    EXPECT_TRUE (sameSamples (out, expected));
    EXPECT_EQ (rig.effect->getFilterBand (0)->getFrequency(), reference.getFrequency());
}

TEST (CurveEq, TheTreeRoundTripsAndAStoredBandCountIsLimited)
{
    Rig source;
    auto& eq = *source.effect;
    eq.addFilterBand (250.0, 2.0);
    eq.addFilterBand (4000.0, 0.5);
    source.set (1 * 5 + CurveEq::Type, 3.0f);
    source.set (0 * 5 + CurveEq::Q, 3.0f);
    source.set (1 * 5 + CurveEq::Enabled, 0.0f);
    eq.enableSpectrumAnalyser (true);

    const auto tree = eq.exportAsValueTree();
    EXPECT_EQ ((int) tree.getProperty ("NumFilters"), 2);
    EXPECT_TRUE (tree.hasProperty ("Band9"));
    EXPECT_FALSE (tree.hasProperty ("Band10"));
    EXPECT_EQ (tree.getProperty ("FFTEnabled"), juce::var (true));

    Rig target;
    Recorder recorder (*target.effect);
    target.effect->restoreFromValueTree (tree);
    ASSERT_EQ (target.effect->getNumFilterBands(), 2);

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (target.effect->getAttribute (i), eq.getAttribute (i)) << i;

    EXPECT_TRUE (target.effect->isSpectrumAnalyserEnabled());
    EXPECT_EQ (target.effect->getFilterBand (1)->getSmoothingTime(), 0.28);
    EXPECT_EQ (target.effect->exportAsValueTree().toXmlString(), tree.toXmlString());

    // Two bands without their properties: type 0, 20 Hz, 0 dB, Q 0.3, off.
    auto bare = tree.createCopy();

    for (int i = 0; i < 10; ++i)
        bare.removeProperty (juce::Identifier ("Band" + juce::String (i)), nullptr);

    bare.removeProperty ("FFTEnabled", nullptr);
    target.effect->restoreFromValueTree (bare);
    ASSERT_EQ (target.effect->getNumFilterBands(), 2);

    for (int b = 0; b < 2; ++b)
    {
        EXPECT_EQ (target.effect->getAttribute (b * 5 + CurveEq::Type), 0.0f);
        EXPECT_EQ (target.effect->getAttribute (b * 5 + CurveEq::Freq), 20.0f);
        EXPECT_EQ (target.effect->getAttribute (b * 5 + CurveEq::Gain), 0.0f);
        EXPECT_NEAR (target.effect->getAttribute (b * 5 + CurveEq::Q), 0.3f, 1.0e-6f);
        EXPECT_EQ (target.effect->getAttribute (b * 5 + CurveEq::Enabled), 0.0f);
    }

    EXPECT_FALSE (target.effect->isSpectrumAnalyserEnabled());

    // A damaged count reads within 0 ... 256 bands.
    struct Case
    {
        juce::var stored;
        int bands;
    };

    for (const auto& c : { Case { 2000000000, 256 }, Case { 1.0e300, 256 }, Case { 257, 256 }, Case { -5, 0 }, Case { "lots", 0 }, Case { juce::var(), 0 } })
    {
        auto damaged = bare.createCopy();
        damaged.setProperty ("NumFilters", c.stored, nullptr);
        target.effect->restoreFromValueTree (damaged);
        EXPECT_EQ (target.effect->getNumFilterBands(), c.bands) << c.stored.toString();
        EXPECT_EQ (target.effect->getNumParameters(), c.bands * 5);
    }

    EXPECT_TRUE (allFinite (target.render (noiseSignal (2, 1024))));
}

// Blocks render on another thread, each under the audio lock as the
// engine's callback takes it, while this thread adds, removes and restores
// bands, sets their parameters and switches the analyser: no block sees a
// band that is being built or going (run under the thread sanitizer), and
// every block stays finite.
TEST (CurveEqThreads, TheBandListChangesWhileBlocksRender)
{
    Rig rig;
    auto& eq = *rig.effect;
    eq.addFilterBand (500.0, 2.0);
    const auto threeBands = [&]
    {
        Rig source;
        for (const auto f : { 200.0, 2000.0, 8000.0 })
            source.effect->addFilterBand (f, 0.5);
        return source.effect->exportAsValueTree();
    }();

    std::atomic<bool> done { false }, finite { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        auto& lock = LockHelpers::getLock (&rig.mc, LockHelpers::Type::AudioLock);
        auto input = noiseSignal (2, 256);

        while (! done.load())
        {
            if (lock.tryEnter())
            {
                auto b = input;
                eq.renderAllChains (b, 0, b.getNumSamples());
                eq.renderWholeBuffer (b);
                lock.exit();

                if (! allFinite (b))
                    finite = false;

                ++blocks;
            }

            std::this_thread::yield();
        }
    });

    ASSERT_TRUE (waitFor ([&] { return blocks.load() > 5; })) << "blocks rendered before the changes";

    for (int round = 0; round < 60; ++round)
    {
        eq.addFilterBand (100.0 + 50.0 * round, round % 2 == 0 ? 4.0 : 0.25);
        const auto last = eq.getNumFilterBands() - 1;
        rig.set (last * 5 + CurveEq::Type, (float) (round % 6));
        rig.set (last * 5 + CurveEq::Q, 0.5f + 0.1f * (float) round);
        rig.set (0 * 5 + CurveEq::Enabled, round % 3 == 0 ? 0.0f : 1.0f);
        rig.set (0 * 5 + CurveEq::Freq, 300.0f + 10.0f * (float) round);
        eq.enableSpectrumAnalyser (round % 2 == 0);

        if (round % 4 == 3)
            eq.removeFilterBand (0);

        if (round % 10 == 9)
            eq.restoreFromValueTree (threeBands);

        std::this_thread::yield();
    }

    const auto after = blocks.load();
    EXPECT_TRUE (waitFor ([&] { return blocks.load() > after + 5; })) << "blocks rendered after the changes";
    done = true;
    audio.join();
    EXPECT_TRUE (finite.load());
}

} // namespace
} // namespace vantor::test
