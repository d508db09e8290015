/*
 * Drives a metronome effect from a player whose position, play state and sequence the tests set by
 * hand. The rig turns a beat into a position, renders one block, and the tests then compare the
 * samples and the effect's last beat, phase increment and click gain with what that beat should
 * give. The last beat and the click gain carry over from block to block, so the order of calls
 * within one rig matters, and checks that need a fresh start build a new rig. The last test
 * renders on a second thread while the player is removed.
 */
#include "modules/effects/MidiMetronome.h"

#include "tests/core/tree/midi/MidiTestSupport.h"
#include "tests/modules/effects/MasterEffectRig.h"

#include <gtest/gtest.h>

#include "frontend/threads/LockHelpers.h"
#include "tests/support/ThreadTestHelpers.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace vantor::test
{
namespace
{

// A MIDI processor that is a player: the test sets what it plays.
class TestPlayer : public TestMidiProcessor,
                   public MidiPlayerView
{
public:
    using TestMidiProcessor::TestMidiProcessor;

    // Called in this destructor, not left to a base class: here the overrides below and the fields
    // they read still exist.
    ~TestPlayer() override { stopBeingFollowed (getMainController()); }

    bool getCurrentSequenceInfo (SequenceInfo& info) const override
    {
        // Without a sequence, info stays as the caller passed it, so only the return value tells
        // whether it can be used.
        if (! hasSequence)
            return false;

        info = sequence;
        return true;
    }

    // A fraction of the whole sequence, not a beat or a time; it stands still during a block
    // because only the tests move it.
    double getPlaybackPosition() const override { return position; }
    int getPlayState() const override { return playState; }

    bool hasSequence = true;
    SequenceInfo sequence;
    double position = 0.0;
    int playState = 1;
};

// A metronome following a test player in the root chain, playing an
// eight-bar sequence in the given signature.
struct MetronomeRig : MasterEffectRig<MidiMetronome>
{
    MetronomeRig (double numerator = 4.0, double denominator = 4.0)
    {
        // The chain takes the player over. The rig keeps a plain pointer, which must not be
        // followed once a test has removed the player.
        player = new TestPlayer (&mc, "Player");
        mc.getRoot().getHandler()->add (player, nullptr);
        player->sequence.numerator = numerator;
        player->sequence.denominator = denominator;
        // Eight bars in quarter notes: 6/8 gives 8 x 6 x 4 / 8 = 24. A numerator of 0 counts as 1,
        // which keeps the length above zero, as playAt divides by it.
        player->sequence.lengthInQuarters = 8.0 * juce::jmax (1.0, numerator) * 4.0 / denominator;
        effect->connectToPlayer (player);
        set (MidiMetronome::Enabled, 1.0f);
    }

    // The player at the beat (in the signature's note value); one block.
    juce::AudioSampleBuffer playAt (double beat, int numSamples = 64)
    {
        // The length is converted from quarters to the signature's beats: in 6/8, 24 quarters x 8
        // x 0.25 = 48 eighths, so beat 12 lies at 0.25.
        player->position = beat / (player->sequence.lengthInQuarters * player->sequence.denominator * 0.25);
        juce::AudioSampleBuffer b (2, numSamples);
        // A new buffer's samples are undefined; cleared, it holds nothing but the click after
        // rendering.
        b.clear();
        // The length is also passed as the block size, so even 4096 samples are one block and not
        // eight of 512.
        return render (b, numSamples);
    }

    TestPlayer* player = nullptr;
};

TEST (MidiMetronome, ClicksHigherOnTheFirstBeatOfEachBar)
{
    // The beat counts run past a bar line: three bars of 3/4, and two bars of 6/8 plus the first
    // beat of the third.
    struct Case { double numerator, denominator; int numBeats; };

    for (const auto& c : { Case { 3.0, 4.0, 9 }, Case { 6.0, 8.0, 13 }, Case { 0.0, 4.0, 3 } })
    {
        MetronomeRig rig (c.numerator, c.denominator);
        // With a numerator of 0 each beat is the first of its bar, so all three beats expect the
        // higher click.
        const auto beatsPerBar = c.numerator != 0.0 ? (int) c.numerator : 1;

        for (int beat = 0; beat < c.numBeats; ++beat)
        {
            // The middle of the beat keeps rounding in the position from tipping it into a
            // neighbouring beat.
            const auto out = rig.playAt (beat + 0.5);
            EXPECT_EQ (rig.effect->getLastBeat(), beat);
            EXPECT_EQ (rig.effect->getPhaseIncrement(), beat % beatsPerBar == 0 ? 0.2 : 0.1)
                << c.numerator << "/" << c.denominator << ", beat " << beat;
            EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.0f);
        }
    }
}

TEST (MidiMetronome, AStoppedPlayerForgetsTheBeatSoARestartClicksAgain)
{
    MetronomeRig rig;
    rig.playAt (2.25);
    EXPECT_EQ (rig.effect->getLastBeat(), 2);

    // Within the same beat no new click starts: the gain decays.
    rig.playAt (2.5);
    const auto decayed = rig.effect->getClickGain();
    EXPECT_LT (decayed, 1.0f);

    rig.player->playState = 0;
    rig.playAt (2.5);
    EXPECT_EQ (rig.effect->getLastBeat(), -1);
    EXPECT_EQ (rig.effect->getPhaseIncrement(), 0.0);

    rig.player->playState = 1;
    // The position is the same as before the stop, so only the forgotten beat can start this
    // click.
    rig.playAt (2.5);
    EXPECT_EQ (rig.effect->getLastBeat(), 2);
    // At the decay of 0.9988 per sample that the sine test expects, the two earlier blocks of 64
    // samples leave about 0.86, while a new click after one block stands at about 0.93.
    EXPECT_GT (rig.effect->getClickGain(), decayed);

    // No sequence: as stopped.
    rig.player->hasSequence = false;
    // This would be beat 3 if the player were still followed.
    rig.playAt (3.5);
    EXPECT_EQ (rig.effect->getLastBeat(), -1);
}

TEST (MidiMetronome, TheClickIsADecayingSineOrNegativeNoiseAtItsVolume)
{
    MetronomeRig rig;
    rig.set (MidiMetronome::Volume, 0.0f);
    rig.set (MidiMetronome::NoiseAmount, 0.0f);
    const auto tone = rig.playAt (0.0, 256);

    // Beat 0 starts a bar: 0.2 radians per sample.
    auto g = 1.0f;

    for (int i = 0; i < 256; ++i)
    {
        // The decay comes before the sample, so sample i carries 0.9988 to the power i + 1: sample
        // 1 is sin (0.2) x 0.9976, about 0.198.
        g *= 0.9988f;
        ASSERT_NEAR (tone.getSample (0, i), std::sin (0.2 * i) * g, 1.0e-5) << i;
        ASSERT_EQ (tone.getSample (1, i), tone.getSample (0, i));
    }

    MetronomeRig noisy;
    noisy.set (MidiMetronome::Volume, 0.0f);
    noisy.set (MidiMetronome::NoiseAmount, 1.0f);
    const auto noise = noisy.playAt (0.0, 256);

    for (int i = 0; i < 256; ++i)
    {
        ASSERT_LE (noise.getSample (0, i), 0.0f) << i;
        ASSERT_GE (noise.getSample (0, i), -0.5f) << i;
    }

    // Noise, not a tone: neighbouring samples jump.
    auto jumps = 0;

    for (int i = 1; i < 256; ++i)
        jumps += std::abs (noise.getSample (0, i) - noise.getSample (0, i - 1)) > 0.05f ? 1 : 0;

    EXPECT_GT (jumps, 100);

    // Off, or at -100 dB: silent.
    MetronomeRig quiet;
    // -100 dB has to be a true zero: the plain conversion gives a factor of 0.00001, which the
    // exact comparison below would reject.
    quiet.set (MidiMetronome::Volume, -100.0f);
    EXPECT_EQ (quiet.effect->getAttribute (MidiMetronome::Volume), -100.0f);
    EXPECT_EQ (quiet.playAt (0.0).getMagnitude (0, 0, 64), 0.0f);

    MetronomeRig off;
    off.set (MidiMetronome::Enabled, 0.0f);
    EXPECT_EQ (off.playAt (0.0).getMagnitude (0, 0, 64), 0.0f);
}

// Stored or set values beyond their ranges (Volume at most +6 dB,
// NoiseAmount 0 ... 1) click no louder than an end of the range does (the
// noise is random: its clicks are bounded by the pure tone's).
TEST (MidiMetronome, ValuesBeyondTheirRangesClickNoLouderThanTheirEnds)
{
    // Returns the peak of one click. Each call builds its own rig, so no beat or decay is left
    // from the call before. Noise is set to 0 first, which makes the Volume cases pure, repeatable
    // tones; a NoiseAmount case then overwrites it.
    const auto clickPeak = [] (int index, float value, bool restore)
    {
        MetronomeRig rig;
        rig.set (MidiMetronome::NoiseAmount, 0.0f);

        if (restore)
        {
            // The second way in: one property of an exported state is replaced, so the value
            // arrives through restoring and not through setAttribute.
            auto v = rig.effect->exportAsValueTree();
            v.setProperty (index == MidiMetronome::Volume ? "Volume" : "NoiseAmount", (double) value, nullptr);
            rig.effect->restoreFromValueTree (v);
            // Connected directly, so the click does not depend on the id in the restored tree.
            rig.effect->connectToPlayer (rig.player);
        }
        else
        {
            rig.set (index, value);
        }

        // Beat 1 is not the first of its bar, so the tone moves 0.1 radians per sample and peaks
        // near sample 16, well inside the block.
        const auto out = rig.playAt (1.0, 4096);
        EXPECT_TRUE (allFinite (out));
        return out.getMagnitude (0, 0, out.getNumSamples());
    };

    struct Case { int index; float lowest, highest; };

    for (const auto& c : { Case { MidiMetronome::Volume, -100.0f, 6.0f }, Case { MidiMetronome::NoiseAmount, 0.0f, 1.0f } })
    {
        const auto atLowest = clickPeak (c.index, c.lowest, false);
        const auto atHighest = clickPeak (c.index, c.highest, false);
        EXPECT_GT (atHighest, 0.0f);

        for (const auto restore : { false, true })
        {
            const auto loudest = juce::jmax (atLowest, atHighest);
            const auto noise = c.index == MidiMetronome::NoiseAmount;

            // 10006 dB as a plain factor would be about 10 to the power 500, which no float or
            // double holds, so the finite check matters here too. Below the lowest Volume the
            // limit is 0, and only the 1.0e-6 allowance remains.
            for (const auto& [value, limit] : { std::pair { c.highest + 1.0e4f, noise ? loudest : atHighest },
                                                std::pair { 1.0e30f, noise ? loudest : atHighest },
                                                std::pair { c.lowest - 1.0e4f, noise ? loudest : atLowest },
                                                std::pair { -1.0e30f, noise ? loudest : atLowest } })
                EXPECT_LE (clickPeak (c.index, value, restore), limit * 1.0001f + 1.0e-6f) << c.index << " " << value << (restore ? " restored" : " set");
        }
    }
}

TEST (MidiMetronome, AOneChannelBlockGetsTheClickOnItsOnlyChannel)
{
    MetronomeRig rig;
    rig.player->position = 0.0;
    juce::AudioSampleBuffer mono (1, 64);
    mono.clear();
    // Called directly, without the chains and the routing that render goes through.
    rig.effect->applyEffect (mono, 0, 64);
    EXPECT_GT (mono.getMagnitude (0, 0, 64), 0.0f);
}

TEST (MidiMetronome, ParametersAndStateNameThePlayerById)
{
    MetronomeRig rig;
    auto& m = *rig.effect;

    // The initial gain is 0.25, about -12.04 dB, so it is close to the default value of -12 but
    // not equal to it.
    EXPECT_FLOAT_EQ (m.getAttribute (MidiMetronome::Volume), 20.0f * std::log10 (0.25f));
    EXPECT_EQ (m.getDefaultValue (MidiMetronome::Volume), -12.0f);
    EXPECT_EQ (m.getDefaultValue (MidiMetronome::NoiseAmount), 0.5f);
    EXPECT_EQ (m.getAttribute (7), 0.0f);
    EXPECT_FALSE (m.hasTail());

    rig.set (MidiMetronome::Volume, -6.0f);
    const auto v = m.exportAsValueTree();
    EXPECT_EQ (v["PlayerID"].toString(), "Player");
    EXPECT_EQ ((double) v["Enabled"], 1.0);
    EXPECT_NEAR ((double) v["Volume"], -6.0, 1.0e-5);

    MidiMetronome restored (&rig.mc, "Other");
    restored.restoreFromValueTree (v);
    // The player has two base classes, and the effect holds it as the view, so the pointer is
    // converted to that base before comparing.
    EXPECT_EQ (restored.getPlayer(), static_cast<MidiPlayerView*> (rig.player));
    EXPECT_EQ (restored.getAttribute (MidiMetronome::Enabled), 1.0f);
    EXPECT_NEAR (restored.getAttribute (MidiMetronome::Volume), -6.0f, 1.0e-5f);

    // A module that is no player connects nothing; neither does a missing
    // id. A tree without "Volume" gives a gain of 1.
    auto other = v.createCopy();
    other.setProperty ("PlayerID", "Master Chain", nullptr);
    other.removeProperty ("Volume", nullptr);
    restored.restoreFromValueTree (other);
    EXPECT_EQ (restored.getPlayer(), nullptr);
    EXPECT_EQ (restored.exportAsValueTree()["PlayerID"].toString(), "");
    EXPECT_EQ (restored.getAttribute (MidiMetronome::Volume), 0.0f);

    // The player gone: nothing held, silence.
    restored.restoreFromValueTree (v);
    // Both metronomes follow the player at this point, the rig's own and the restored one, and
    // both have to let go of it.
    rig.mc.getRoot().getHandler()->remove (rig.player);
    EXPECT_EQ (restored.getPlayer(), nullptr);
    EXPECT_EQ (rig.effect->exportAsValueTree()["PlayerID"].toString(), "");
}

// The player deleted on another thread while blocks render, each under the
// audio lock as the engine's callback takes it: a block finds the player
// whole or finds none, never one that is going.
TEST (MidiMetronomeThreads, APlayerDeletedWhileBlocksRenderIsNeverReadWhileItGoes)
{
    MetronomeRig rig;
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        auto& lock = LockHelpers::getLock (&rig.mc, LockHelpers::Type::AudioLock);
        juce::AudioSampleBuffer b (2, 64);

        while (! done.load())
        {
            // Trying, not waiting: while another thread holds the lock this round is skipped, and
            // only rendered blocks are counted.
            if (lock.tryEnter())
            {
                b.clear();
                rig.effect->applyEffect (b, 0, 64);
                lock.exit();
                ++blocks;
            }

            std::this_thread::yield();
        }
    });

    // Makes sure the removal meets a loop that is already rendering.
    ASSERT_TRUE (waitFor ([&] { return blocks.load() > 20; })) << "blocks rendered before the removal";
    rig.mc.getRoot().getHandler()->remove (rig.player);
    // Counted after the removal has returned, so the next 20 blocks show that rendering goes on
    // without a player.
    const auto after = blocks.load();
    EXPECT_TRUE (waitFor ([&] { return blocks.load() > after + 20; })) << "blocks rendered after the removal";

    done = true;
    // The thread uses the rig, the flag and the counter by reference, so it has to end before they
    // go out of scope.
    audio.join();
    EXPECT_EQ (rig.effect->getPlayer(), nullptr);
}

} // namespace
} // namespace vantor::test
