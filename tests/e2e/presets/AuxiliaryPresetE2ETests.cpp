// The send, slot, choke and transposer presets of tools/data through the
// built test bundle: the send adds the container's level-shifted copy of
// the sine (a block late when the container renders first), the slot's gain
// lowers the sine by its level while the empty slot leaves it bit for bit,
// the choke group ends the closed hi-hat's note when the open one plays on
// channel 10 (a fade within the kill time, or the release) and the range
// keeps to its keys, and the transposer plays its note an octave up.

#include "tests/e2e/TestBundleSupport.h"
#include "tests/support/SignalTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantor::harness;
using namespace vantor::test::bundle;

namespace
{

constexpr int blockSize = 512;

juce::AudioBuffer<float> render (const juce::File& presetFile, const juce::MidiMessageSequence& events, int minimumSamples = 0)
{
    return renderPreset (presetFile, events, minimumSamples, blockSize);
}

juce::MidiMessageSequence notes (std::initializer_list<std::pair<int, double>> ons, double length, int channel = 1)
{
    juce::MidiMessageSequence seq;

    for (const auto& [note, time] : ons)
    {
        seq.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100), time);
        seq.addEvent (juce::MidiMessage::noteOff (channel, note), length);
    }

    seq.updateMatchedPairs();
    return seq;
}

// The root's generators (after its four chains) of a preset tree.
juce::var generator (juce::var& preset, int index)
{
    return rootChildren (preset)[4 + index];
}

// A generator's effect chain (its child 3).
juce::var effectChainOf (juce::var node)
{
    return node["children"][1]["children"][3];
}

//==============================================================================
TEST (AuxiliaryPresets, TheSendAddsTheContainersGainedCopyInTheSameBlockOrOneLater)
{
    const auto note = notes ({ { 69, 0.0 } }, rate);
    const auto direct = render (editedPreset ("test-send.json", "send-direct.json", [] (juce::var& preset)
    {
        effectChainOf (generator (preset, 0)).getDynamicObject()->removeProperty ("children");
    }), note);

    const auto sent = render (dataFile ("test-send.json"), note);
    const auto lagging = render (editedPreset ("test-send.json", "send-container-first.json", [] (juce::var& preset)
    {
        auto& kids = rootChildren (preset);
        const auto container = kids[5];
        kids.remove (5);
        kids.insert (4, container);
    }), note);

    ASSERT_GT (direct.getMagnitude (0, 0, direct.getNumSamples()), 0.1f);
    ASSERT_EQ (sent.getNumSamples(), direct.getNumSamples());
    ASSERT_EQ (lagging.getNumSamples(), direct.getNumSamples());

    const auto g = std::pow (10.0f, -6.0f / 20.0f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < direct.getNumSamples(); ++i)
        {
            const auto d = direct.getSample (ch, i);
            ASSERT_NEAR (sent.getSample (ch, i), (1.0f + g) * d, 1.0e-5f) << "channel " << ch << ", sample " << i;

            const auto late = i >= blockSize ? direct.getSample (ch, i - blockSize) : 0.0f;
            ASSERT_NEAR (lagging.getSample (ch, i), d + g * late, 1.0e-5f) << "channel " << ch << ", sample " << i;
        }
}

TEST (AuxiliaryPresets, TheSlotsGainLowersTheSineAndTheEmptySlotChangesNothing)
{
    const auto note = notes ({ { 69, 0.0 } }, rate);
    const auto gained = render (dataFile ("test-slot.json"), note);

    const auto emptySlot = render (editedPreset ("test-slot.json", "slot-empty.json", [] (juce::var& preset)
    {
        effectChainOf (generator (preset, 0))["children"][1]["children"][0]["children"][1].getDynamicObject()->removeProperty ("children");
    }), note);

    const auto noSlot = render (editedPreset ("test-slot.json", "slot-none.json", [] (juce::var& preset)
    {
        effectChainOf (generator (preset, 0)).getDynamicObject()->removeProperty ("children");
    }), note);

    ASSERT_EQ (emptySlot.getNumSamples(), noSlot.getNumSamples());
    ASSERT_GT (noSlot.getMagnitude (0, 0, noSlot.getNumSamples()), 0.1f);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < noSlot.getNumSamples(); ++i)
            ASSERT_EQ (emptySlot.getSample (ch, i), noSlot.getSample (ch, i)) << "channel " << ch << ", sample " << i;

        const auto from = (int) (0.2 * rate), length = (int) (0.5 * rate);
        const auto db = juce::Decibels::gainToDecibels (gained.getRMSLevel (ch, from, length) / emptySlot.getRMSLevel (ch, from, length));
        EXPECT_NEAR (db, -6.0f, 0.05f) << ch;
    }
}

// The RMS of a channel over a stretch of samples.
float rms (const juce::AudioBuffer<float>& b, double fromSeconds, double lengthSeconds)
{
    return b.getRMSLevel (0, (int) (fromSeconds * rate), (int) (lengthSeconds * rate));
}

TEST (AuxiliaryPresets, TheOpenNoteEndsTheClosedOneWithinItsKillFadeOrItsRelease)
{
    // Note 42 held, note 46 after 0.5 s, both on channel 10.
    const auto hats = notes ({ { 42, 0.0 }, { 46, 0.5 * rate } }, 2.0 * rate, 10);
    const auto closedOnly = notes ({ { 42, 0.0 } }, 2.0 * rate, 10);
    const auto openOnly = notes ({ { 46, 0.5 * rate } }, 2.0 * rate, 10);

    for (bool killVoice : { true, false })
    {
        SCOPED_TRACE (killVoice ? "kill" : "release");

        const auto preset = editedPreset ("test-choke.json", killVoice ? "choke-kill.json" : "choke-release.json", [&] (juce::var& p)
        {
            for (int i : { 0, 1 })
                generator (p, i)["children"][1]["children"][0]["children"][1]["children"][0]["properties"].getDynamicObject()
                    ->setProperty ("KillVoice", killVoice ? 1.0 : 0.0);

            // The closed hat's release: 200 ms, so that it stands apart
            // from the 20 ms kill fade.
            generator (p, 0)["children"][1]["children"][1]["children"][1]["children"][0]["properties"].getDynamicObject()
                ->setProperty ("Release", 200.0);
        });

        const auto both = render (preset, hats, (int) (2.5 * rate));
        const auto open = render (preset, openOnly, (int) (2.5 * rate));
        const auto closed = render (preset, closedOnly, (int) (2.5 * rate));
        ASSERT_EQ (both.getNumSamples(), open.getNumSamples());
        ASSERT_GT (rms (closed, 0.1, 0.3), 0.1f);

        // Before the open note the closed one plays alone.
        EXPECT_NEAR (rms (both, 0.1, 0.3), rms (closed, 0.1, 0.3), 1.0e-4f);

        // What remains of the closed note after the open one started.
        juce::AudioBuffer<float> rest (both);
        rest.addFrom (0, 0, open, 0, 0, open.getNumSamples(), -1.0f);

        const auto atChoke = 0.5 + blockSize / rate;

        if (killVoice)
        {
            EXPECT_LT (rms (rest, atChoke + 0.025, 0.05), 0.001f) << "gone within the 20 ms kill fade";
        }
        else
        {
            EXPECT_GT (rms (rest, atChoke + 0.021, 0.05), 0.01f) << "still releasing after 20 ms";
            EXPECT_LT (rms (rest, atChoke + 0.25, 0.05), 0.01f) << "released after its 200 ms";
        }

        EXPECT_GT (rms (closed, atChoke + 0.1, 0.3), 0.1f) << "without the open note it goes on";
    }

    // The range generator (60 ... 72, group 0) plays 60 and 72 and not 73.
    for (const auto& [note, sounds] : { std::pair<int, bool> { 60, true }, { 72, true }, { 73, false } })
    {
        const auto out = render (dataFile ("test-choke.json"), notes ({ { note, 0.0 } }, 0.5 * rate, 1));
        EXPECT_EQ (rms (out, 0.05, 0.3) > 0.1f, sounds) << note;
    }
}

TEST (AuxiliaryPresets, TheTransposerPlaysNoteFiftySevenAtFourHundredAndFortyHertz)
{
    const auto out = render (dataFile ("test-transposer.json"), notes ({ { 57, 0.0 } }, rate));
    const auto from = (int) (0.1 * rate), length = (int) (0.8 * rate);
    ASSERT_GT (out.getNumSamples(), from + length);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (vantor::test::measureFrequency (out.getReadPointer (ch, from), length, rate), 440.0, 0.5) << ch;
}

} // namespace
