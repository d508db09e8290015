/*
 * Checks which notes a choke processor lets through, which it remembers and when it forgets them,
 * and that a transposer changes only the transpose of note-ons. The first fixture feeds single
 * events straight into processors that share one controller, and reads the outcome from the
 * event's ignored flag and the counts of remembered notes. The second puts one processor into the
 * MIDI chain of each of two generators under a root, renders whole blocks and looks at the voices.
 * Remembered notes carry over from call to call, so the order of events within a test matters.
 */
#include "core/tree/midi/MidiProcessorChain.h"
#include "modules/midi/ChokeGroupProcessor.h"
#include "modules/midi/Transposer.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

// Number and value are narrowed to a byte, so callers keep to 0 ... 127. Number 64 with 127 or 0
// is the sustain pedal down or up.
VantorEvent controller (int number, int value)
{
    return VantorEvent (VantorEvent::Type::Controller, (std::uint8_t) number, (std::uint8_t) value, 1);
}

// A processor on its own: what it lets through and what it remembers.
struct ChokeEvents : public ::testing::Test
{
    // Whether the processor lets a note-on of that note (and transpose) pass.
    bool passes (ChokeGroupProcessor& p, int note, int transpose = 0)
    {
        // A new id per call, starting at 1, so that two note-ons of one key are never the same
        // event.
        auto e = noteOnAt (note, ++nextId, 0);
        e.setTransposeAmount (transpose);
        // The processor works on the caller's event: a refused note is not removed but gets its
        // ignored flag set, and that flag is the answer.
        p.processEvent (e);
        return ! e.isIgnored();
    }

    void set (ChokeGroupProcessor& p, int index, float value) { p.setAttribute (index, value, dispatch::dontSendNotification); }

    // Declared before the processor that takes its address; members are destroyed in reverse, so
    // the controller outlives it.
    TreeTestController mc;
    ChokeGroupProcessor choke { &mc, "Choke" };
    std::uint16_t nextId = 0;
};

TEST_F (ChokeEvents, TheKeyRangeIncludesBothEndsAndCountsTheTranspose)
{
    // A new processor plays every key.
    EXPECT_EQ (choke.getAttribute (ChokeGroupProcessor::HiKey), 127.0f);
    EXPECT_TRUE (passes (choke, 0));
    EXPECT_TRUE (passes (choke, 127));

    struct Case
    {
        // The range, the note-on's number and its transpose. The sum decides: 47 + 2 = 49 lies
        // above 48 and is refused, while 30 + 6 = 36 lies on the lower end and passes although key
        // 30 alone would not.
        int lo, hi, note, transpose;
        bool passes;
    };

    const Case cases[] = {
        { 36, 48, 36, 0, true }, { 36, 48, 47, 0, true }, { 36, 48, 48, 0, true }, { 36, 48, 49, 0, false },
        { 36, 48, 35, 0, false }, { 36, 48, 47, 2, false }, { 36, 48, 46, 2, true }, { 36, 48, 30, 6, true },
        { 60, 60, 60, 0, true }, { 60, 60, 59, 0, false }, { 60, 60, 61, 0, false },
    };

    // Group 0 remembers nothing but still keeps to its keys; so does a group.
    for (int group : { 0, 3 })
    {
        set (choke, ChokeGroupProcessor::ChokeGroup, (float) group);

        for (const auto& c : cases)
        {
            // LoKey goes to 0 first, because a bound set past the other one drags that one along.
            // With LoKey at 0 the new HiKey moves nothing, and the new LoKey is never above the
            // HiKey just set.
            set (choke, ChokeGroupProcessor::LoKey, 0.0f);
            set (choke, ChokeGroupProcessor::HiKey, (float) c.hi);
            set (choke, ChokeGroupProcessor::LoKey, (float) c.lo);
            EXPECT_EQ (passes (choke, c.note, c.transpose), c.passes) << c.lo << ".." << c.hi << " note " << c.note << " + " << c.transpose << " group " << group;
        }

        // Six of the eleven cases pass, and only those are remembered. Moving the key range
        // between the cases does not empty the list.
        EXPECT_EQ (choke.getNumRememberedNotes(), group == 0 ? 0 : 6) << group;
    }
}

TEST_F (ChokeEvents, ParametersKeepTheRangeOrderedAndTheGroupWithinSixteen)
{
    struct Case
    {
        // One write (index and value), then what all three parameters must read afterwards.
        // Fractions are cut, not rounded (2.9 gives 2), NaN counts as 0, and a bound that crosses
        // the other takes it along: LoKey 60 over 30 ... 50 gives 60 ... 60.
        int index;
        float value;
        float group, lo, hi;
    };

    // Each case starts from group 0, keys 30 ... 50.
    const Case cases[] = {
        { ChokeGroupProcessor::ChokeGroup, 20.0f, 16.0f, 30.0f, 50.0f },
        { ChokeGroupProcessor::ChokeGroup, -3.0f, 0.0f, 30.0f, 50.0f },
        { ChokeGroupProcessor::ChokeGroup, 2.9f, 2.0f, 30.0f, 50.0f },
        { ChokeGroupProcessor::LoKey, 60.0f, 0.0f, 60.0f, 60.0f },
        { ChokeGroupProcessor::HiKey, 20.0f, 0.0f, 20.0f, 20.0f },
        { ChokeGroupProcessor::LoKey, 40.7f, 0.0f, 40.0f, 50.0f },
        { ChokeGroupProcessor::HiKey, 1000.0f, 0.0f, 30.0f, 127.0f },
        { ChokeGroupProcessor::LoKey, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 50.0f },
    };

    for (const auto& c : cases)
    {
        // This order reaches 30 ... 50 from whatever the case before left. After 20 ... 20, LoKey
        // 30 first pushes HiKey up to 30, then HiKey opens the range to 50.
        set (choke, ChokeGroupProcessor::ChokeGroup, 0.0f);
        set (choke, ChokeGroupProcessor::LoKey, 30.0f);
        set (choke, ChokeGroupProcessor::HiKey, 50.0f);
        set (choke, c.index, c.value);

        EXPECT_EQ (choke.getAttribute (ChokeGroupProcessor::ChokeGroup), c.group) << c.index << " " << c.value;
        EXPECT_EQ (choke.getAttribute (ChokeGroupProcessor::LoKey), c.lo) << c.index << " " << c.value;
        EXPECT_EQ (choke.getAttribute (ChokeGroupProcessor::HiKey), c.hi) << c.index << " " << c.value;
    }
}

TEST_F (ChokeEvents, TheStateRestoresAndATreeWithoutHiKeyPlaysKeyZeroOnly)
{
    set (choke, ChokeGroupProcessor::ChokeGroup, 5.0f);
    set (choke, ChokeGroupProcessor::LoKey, 42.0f);
    set (choke, ChokeGroupProcessor::HiKey, 46.0f);
    set (choke, ChokeGroupProcessor::KillVoice, 0.0f);

    const auto tree = choke.exportAsValueTree();
    EXPECT_EQ (tree.getProperty ("Type").toString(), "ChokeGroupProcessor");

    ChokeGroupProcessor copy (&mc, "Copy");
    copy.restoreFromValueTree (tree);

    for (int i = 0; i < ChokeGroupProcessor::numParameters; ++i)
        EXPECT_EQ (copy.getAttribute (i), choke.getAttribute (i)) << i;

    // A ValueTree is a handle to shared data, so the properties are removed from a deep copy and
    // the full state stays as it was.
    auto partial = tree.createCopy();
    partial.removeProperty ("HiKey", nullptr);
    partial.removeProperty ("LoKey", nullptr);
    partial.removeProperty ("KillVoice", nullptr);
    partial.setProperty ("ChokeGroup", "not a number", nullptr);
    copy.restoreFromValueTree (partial);

    // Text that is no number reads as 0, which replaces the group 5 restored before.
    EXPECT_EQ (copy.getAttribute (ChokeGroupProcessor::ChokeGroup), 0.0f);
    EXPECT_EQ (copy.getAttribute (ChokeGroupProcessor::KillVoice), 0.0f);
    // Missing bounds become 0 each, not the 127 a new processor has for HiKey and not the 42 ...
    // 46 the copy held: the range is 0 ... 0.
    EXPECT_TRUE (passes (copy, 0));
    EXPECT_FALSE (passes (copy, 1));
}

TEST_F (ChokeEvents, AReleasedNoteStaysRememberedUntilAChokeAnAllNotesOffOrThePedalGoesUp)
{
    set (choke, ChokeGroupProcessor::ChokeGroup, 1.0f);

    // Nothing in this test links the three processors but the controller they are built with, so a
    // choke needs no common chain.
    ChokeGroupProcessor other (&mc, "Other");
    set (other, ChokeGroupProcessor::ChokeGroup, 1.0f);

    ChokeGroupProcessor elsewhere (&mc, "Elsewhere");
    set (elsewhere, ChokeGroupProcessor::ChokeGroup, 2.0f);

    // Takes the event by value: the processor wants an event it can change, and the calls below
    // pass temporaries.
    const auto play = [&] (ChokeGroupProcessor& p, VantorEvent e) { p.processEvent (e); };

    // A note and its release: the note-off stays.
    play (choke, noteOnAt (60, 1, 0));
    play (choke, noteOnAt (62, 2, 0));
    play (choke, noteOffAt (60, 1, 0));
    // The release moved key 60 from the held notes to the released ones; key 62 is still held.
    EXPECT_EQ (choke.getNumRememberedNotes(), 1);
    EXPECT_EQ (choke.getNumRememberedNoteOffs(), 1);

    // The pedal down keeps it, up forgets it.
    play (choke, controller (64, 127));
    EXPECT_TRUE (choke.isSustainDown());
    EXPECT_EQ (choke.getNumRememberedNoteOffs(), 1);
    play (choke, controller (64, 0));
    EXPECT_FALSE (choke.isSustainDown());
    EXPECT_EQ (choke.getNumRememberedNoteOffs(), 0);
    // The pedal going up clears released notes only, so the held key 62 stays.
    EXPECT_EQ (choke.getNumRememberedNotes(), 1);

    // Another group's note chokes nothing here; this group's does, and the
    // note that chokes is remembered by its own processor.
    play (choke, noteOffAt (62, 2, 0));
    play (elsewhere, noteOnAt (40, 3, 0));
    EXPECT_EQ (choke.getNumRememberedNoteOffs(), 1);
    play (other, noteOnAt (40, 4, 0));
    // Key 62 had been released before, so the held list was already empty here; the choke shows in
    // the list of released notes, which goes from 1 to 0.
    EXPECT_EQ (choke.getNumRememberedNotes(), 0);
    EXPECT_EQ (choke.getNumRememberedNoteOffs(), 0);
    EXPECT_EQ (other.getNumRememberedNotes(), 1);

    // An all-notes-off forgets both lists.
    play (other, noteOffAt (40, 4, 0));
    play (other, noteOnAt (41, 5, 0));
    play (other, VantorEvent (VantorEvent::Type::AllNotesOff, 0, 0, 1));
    EXPECT_EQ (other.getNumRememberedNotes(), 0);
    EXPECT_EQ (other.getNumRememberedNoteOffs(), 0);

    // A full list remembers nothing more.
    for (int i = 0; i < 300; ++i)
        play (choke, noteOnAt (i % 128, (std::uint16_t) (100 + i), 0));

    // The note numbers wrap at 128 to stay valid keys, while the ids 100 ... 399 keep the 300
    // note-ons distinct.
    EXPECT_EQ (choke.getNumRememberedNotes(), ChokeGroupProcessor::maxRemembered);
}

//==============================================================================
// Two sine generators of one root, each with a choke processor in group 1.
TEST_F (ChokeEvents, AMemberWaitingForItsDeletionIsNotChoked)
{
    ChokeGroupProcessor other (&mc, "Other");

    for (auto* p : { &choke, &other })
        set (*p, ChokeGroupProcessor::ChokeGroup, 1.0f);

    // The module removal marks a member (and its generator) and deletes it
    // later on the message thread, maybe while a block runs.
    for (bool pending : { false, true })
    {
        // Unmarked first, then marked: in the second round the member still plays and remembers
        // its own note, but the choke from the other processor passes it by and its count stays 1.
        other.setPendingDeleteRecursive (pending);
        ASSERT_TRUE (passes (other, 40));
        ASSERT_EQ (other.getNumRememberedNotes(), 1);

        ASSERT_TRUE (passes (choke, 41));
        EXPECT_EQ (other.getNumRememberedNotes(), pending ? 1 : 0) << (pending ? "marked" : "in the tree");
        other.chokeMessageSent();
    }
}

struct ChokeGroups : public ::testing::Test
{
    static constexpr int blockSize = 512;

    // Each processor is narrowed to a single key, so one event list sent to the root starts a
    // voice in one generator only. The chains are complete before the root is prepared and the
    // engine starts.
    ChokeGroups()
    {
        for (auto* p : { chokeA, chokeB })
            p->setAttribute (ChokeGroupProcessor::ChokeGroup, 1.0f, dispatch::dontSendNotification);

        chokeA->setAttribute (ChokeGroupProcessor::LoKey, 42.0f, dispatch::dontSendNotification);
        chokeA->setAttribute (ChokeGroupProcessor::HiKey, 42.0f, dispatch::dontSendNotification);
        chokeB->setAttribute (ChokeGroupProcessor::LoKey, 46.0f, dispatch::dontSendNotification);
        chokeB->setAttribute (ChokeGroupProcessor::HiKey, 46.0f, dispatch::dontSendNotification);

        a.getMidiProcessorChain()->getHandler()->add (chokeA, nullptr);
        b.getMidiProcessorChain()->getHandler()->add (chokeB, nullptr);

        mc.getRoot().prepareToPlay (44100.0, blockSize);
        startEngine (mc);
    }

    RootTestController mc;
    SineSynth& a = mc.addSine ("A");
    SineSynth& b = mc.addSine ("B");
    // Created after the controller they need and handed to the chains in the constructor; the
    // fixture never deletes them itself.
    ChokeGroupProcessor* chokeA = new ChokeGroupProcessor (&mc, "ChokeA");
    ChokeGroupProcessor* chokeB = new ChokeGroupProcessor (&mc, "ChokeB");
};

TEST_F (ChokeGroups, ANoteOfOneMemberEndsTheOthersNotesOnChannelTen)
{
    for (bool killVoice : { true, false })
    {
        SCOPED_TRACE (killVoice ? "kill" : "note-off");
        chokeA->setAttribute (ChokeGroupProcessor::KillVoice, killVoice ? 1.0f : 0.0f, dispatch::dontSendNotification);

        // Ids base ... base + 2 are used per round, so 10 and 20 keep the rounds from sharing an
        // id.
        const auto base = (std::uint16_t) (killVoice ? 10 : 20);
        mc.renderRoot (blockSize, { noteOnAt (42, base, 0, 10), noteOnAt (46, (std::uint16_t) (base + 1), 0, 10) });

        // Each generator plays only its own key; B's note does not end
        // its own voice.
        ASSERT_EQ (b.getNumActiveVoices(), 1);
        EXPECT_EQ (b.voice (0)->getCurrentlyPlayingNote(), 46);

        // B's note came after A's within the block: A's note was choked
        // at once (killed, or released, which the hold envelope ends).
        EXPECT_EQ (a.getNumActiveVoices(), killVoice ? 1 : 0);
        // A killed voice is still active at the end of the block and its key still counts as down.
        // With a note-off the key is up and the voice has already gone.
        EXPECT_EQ (a.voice (0)->isBeingKilled(), killVoice);
        EXPECT_EQ (a.voice (0)->isKeyDown(), killVoice) << "a note-off releases the key";
        EXPECT_FALSE (b.voice (0)->isBeingKilled());
        EXPECT_TRUE (b.voice (0)->isKeyDown());

        // A note of A chokes B in turn.
        mc.renderRoot (blockSize, { noteOnAt (42, (std::uint16_t) (base + 2), 0, 10) });
        // KillVoice is never set on B's processor, so its default applies, and that kills in both
        // rounds.
        EXPECT_TRUE (b.voice (0)->isBeingKilled());

        // 40 blocks of 512 samples are about 0.46 s at 44100 Hz, time for killed and released
        // voices to end, so that the next round starts without voices.
        for (int i = 0; i < 40; ++i)
            mc.renderRoot (blockSize, { noteOffAt (42, (std::uint16_t) (base + 2), 0, 10), noteOffAt (46, (std::uint16_t) (base + 1), 0, 10) });

        ASSERT_EQ (a.getNumActiveVoices() + b.getNumActiveVoices(), 0);
    }
}

//==============================================================================
TEST (Transposer, AddsItsAmountToTheNoteOnsTransposeOnly)
{
    TreeTestController mc;
    Transposer t (&mc, "T");

    struct Case
    {
        float amount;
        int startTranspose, expected;
    };

    // The sum is kept as a signed byte: 0 + 200 and 100 + 100 both wrap to 200 - 256 = -56. The
    // amount is cut towards zero, so -12.9 adds -12.
    for (const auto& c : { Case { 12.0f, 0, 12 }, Case { 200.0f, 0, -56 }, Case { 100.0f, 100, -56 }, Case { -12.9f, 0, -12 }, Case { 0.0f, 5, 5 } })
    {
        // Written through index 3 and read through index 0: both reach the one amount. It reads
        // back as 200, so the wrap happens only in the event.
        t.setAttribute (3, c.amount, dispatch::dontSendNotification);
        EXPECT_EQ (t.getAttribute (0), (float) (int) c.amount);

        auto on = noteOnAt (60, 1, 0);
        on.setTransposeAmount (c.startTranspose);
        t.processEvent (on);
        // The note number stays; the shift travels in the event's separate transpose field.
        EXPECT_EQ (on.getNoteNumber(), 60);
        EXPECT_EQ (on.getTransposeAmount(), c.expected) << c.amount;

        auto off = noteOffAt (60, 1, 0);
        const auto before = off;
        t.processEvent (off);
        EXPECT_EQ (off, before);
    }

    t.setAttribute (0, 7.0f, dispatch::dontSendNotification);
    Transposer copy (&mc, "C");
    copy.restoreFromValueTree (t.exportAsValueTree());
    EXPECT_EQ (copy.getAttribute (0), 7.0f);

    auto tree = t.exportAsValueTree();
    // Without the property the amount becomes 0, not the 7 the copy held from the restore before.
    tree.removeProperty ("TransposeAmount", nullptr);
    copy.restoreFromValueTree (tree);
    EXPECT_EQ (copy.getAttribute (0), 0.0f);
}

} // namespace
} // namespace vantor::test
