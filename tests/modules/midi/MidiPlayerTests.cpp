/*
 * Drives MidiPlayer with short sequences and checks what it emits, records, saves and restores.
 * For playback, a player sits in a sine generator's MIDI chain, blocks of events run through it,
 * and the output is kept with running sample positions so that lengths can be measured across
 * block borders. Most recording tests push events straight into a player, set the song position by
 * hand, flush, and read the track back. File tests work in a temporary folder. Expected numbers
 * rest on 960 ticks or 22050 samples a quarter (120 bpm at 44100 Hz), so a 4/4 bar is 3840 ticks
 * or 88200 samples.
 */
#include "modules/midi/MidiPlayer.h"

#include "core/tree/chains/ModuleTypeLists.h"
#include "modules/effects/MidiMetronome.h"
#include "tests/core/tree/midi/MidiTestSupport.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tests/modules/effects/MasterEffectRig.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <cmath>
#include <vector>

namespace vantor::test
{
namespace
{

using Type = VantorEvent::Type;

// A sequence of one track (numBars bars of 4/4) with these events.
VantorMidiSequence::Ptr makeSequence (double numBars, const std::vector<std::pair<double, juce::MidiMessage>>& events)
{
    VantorMidiSequence::Ptr s (new VantorMidiSequence());
    auto track = std::make_unique<juce::MidiMessageSequence>();

    // JUCE's addEvent inserts by timestamp, so the pairs may come in arbitrary order. The pedal
    // test relies on this when it appends a controller at tick 10 behind a note-off at tick 3000.
    for (const auto& e : events)
        track->addEvent (e.second, e.first);

    // Links note-ons to their note-offs. It has to run after the last event is in and before the
    // track is moved away, as the pointer is empty afterwards.
    track->updateMatchedPairs();
    s->createEmptyTrack();
    s->swapCurrentSequence (std::move (track));
    // The length is set apart from the events: loops and the end of playback follow the bar count,
    // not the last note-off.
    s->getTimeSignaturePtr()->numBars = numBars;
    return s;
}

// Times are in ticks, so the usual 0 to 960 is one quarter note. The result is a list so that join
// can splice several notes into one track.
std::vector<std::pair<double, juce::MidiMessage>> note (double on, double off, int number = 60)
{
    return { { on, juce::MidiMessage::noteOn (1, number, (std::uint8_t) 100) }, { off, juce::MidiMessage::noteOff (1, number) } };
}

template <typename... Lists>
std::vector<std::pair<double, juce::MidiMessage>> join (const Lists&... lists)
{
    std::vector<std::pair<double, juce::MidiMessage>> result;
    (result.insert (result.end(), lists.begin(), lists.end()), ...);
    return result;
}

// What reached the voices, with its absolute sample position.
struct Heard
{
    VantorEvent event;
    // Block start plus timestamp: an event at 392 in the second block of 512 is heard at 904.
    std::int64_t sample;
};

// A sine generator whose MIDI chain holds a player. Each block runs the
// chain over a buffer of the test's events and keeps what comes out (the
// chain's delayed events joined in), with absolute sample positions.
// Events the player puts into a block are aligned to the chain's 8-sample
// raster; delayed ones keep their exact position.
struct PlayerRig
{
    // The chain is complete before the engine starts, and the root is prepared last. The rig holds
    // the sine and the player as plain pointers and does not delete them.
    explicit PlayerRig (int blockSize = 512) : block (blockSize)
    {
        sine = &mc.addSine ("Sine");
        player = new MidiPlayer (&mc, "Player");
        player->setOwnerSynth (sine);
        sine->getMidiProcessorChain()->getHandler()->add (player, nullptr);

        test::startEngine (mc);
        mc.getRoot().prepareToPlay (44100.0, block);
    }

    // The events' timestamps count from the start of this block, so a key at absolute sample 904
    // goes in as 392 when the block begins at 512.
    void renderBlock (std::initializer_list<VantorEvent> events = {})
    {
        VantorEventBuffer buffer;

        for (const auto& e : events)
            buffer.addEvent (e);

        sine->getMidiProcessorChain()->renderNextEventBuffer (buffer, block);

        // Read after the chain has run, so the buffer can hold the test's own events next to the
        // player's. Tests that feed notes tell them apart by isArtificial.
        for (const auto& e : eventsOf (buffer))
            heard.push_back ({ e, position + e.getTimestamp() });

        // Moves on after the events are stored, because their timestamps count from the start of
        // the block just rendered.
        position += block;
    }

    // Renders whole blocks and so may overshoot: 88200 with blocks of 512 ends at 88576, after 173
    // blocks. A target already reached renders nothing.
    void renderUntil (std::int64_t sample)
    {
        while (position < sample)
            renderBlock();
    }

    // Returns copies in order of arrival, so a result stays valid when the test clears heard
    // afterwards.
    std::vector<Heard> heardOf (Type type) const
    {
        std::vector<Heard> result;

        for (const auto& h : heard)
            if (h.event.getType() == type)
                result.push_back (h);

        return result;
    }

    RootTestController mc;
    SineSynth* sine = nullptr;
    MidiPlayer* player = nullptr;
    std::vector<Heard> heard;
    std::int64_t position = 0;
    // Fixed for the rig's life, since the root is prepared with this size and position advances by
    // it.
    const int block;
};

// The names are compared by index, so the order of the attributes is pinned along with their
// spelling: inserting one in the middle fails here.
TEST (MidiPlayerModule, IsListedWithItsSevenAttributes)
{
    RootTestController mc;
    MidiPlayer player (&mc, "Player");

    EXPECT_EQ (player.getType().toString(), "MidiPlayer");
    EXPECT_EQ (player.getName(), "MIDI Player");
    EXPECT_EQ (player.getDescription(), "A player for MIDI sequences.");

    const char* names[] = { "CurrentPosition", "CurrentSequence", "CurrentTrack", "LoopEnabled", "LoopStart", "LoopEnd", "PlaybackSpeed" };
    ASSERT_EQ (player.getNumParameters(), 7);

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (player.getIdentifierForParameterIndex (i).toString(), names[i]);

    // Defaults of a player that holds no sequence yet: looping on, normal speed, and the loop end
    // at the full length, as loop points are fractions of the sequence.
    EXPECT_EQ (player.getAttribute (MidiPlayer::LoopEnabled), 1.0f);
    EXPECT_EQ (player.getAttribute (MidiPlayer::PlaybackSpeed), 1.0f);
    EXPECT_EQ (player.getAttribute (MidiPlayer::LoopEnd), 1.0f);
}

// A note of 960 ticks has to last 44100, 22050 and 11025 samples at half, normal and double speed,
// whatever the block size.
TEST (MidiPlayerPlayback, NotesLastAQuarterAtEverySpeedAndBlockSize)
{
    for (const double speed : { 0.5, 1.0, 2.0 })
    {
        for (const int blockSize : { 512, 72 })
        {
            SCOPED_TRACE (juce::String (speed) + " x, blocks of " + juce::String (blockSize));
            PlayerRig rig (blockSize);
            rig.player->addSequence (makeSequence (4.0, note (0.0, 960.0)));
            rig.player->setAttribute (MidiPlayer::PlaybackSpeed, (float) speed, dispatch::dontSendNotification);
            rig.player->setAttribute (MidiPlayer::LoopEnabled, 0.0f, dispatch::dontSendNotification);
            // The offset 16 lies on the 8-sample raster, so the onset is expected there exactly.
            ASSERT_TRUE (rig.player->play (16));

            // The two extra blocks cover the start offset, so the note-off lies inside the
            // rendered range.
            rig.renderUntil ((std::int64_t) (22050 / speed) + 2 * blockSize);

            const auto ons = rig.heardOf (Type::NoteOn);
            const auto offs = rig.heardOf (Type::NoteOff);
            ASSERT_EQ (ons.size(), 1u);
            ASSERT_EQ (offs.size(), 1u);
            EXPECT_EQ (ons[0].sample, 16);
            EXPECT_TRUE (ons[0].event.isArtificial());
            EXPECT_EQ (ons[0].event.getChannel(), 1);
            // The shared event id shows that the two events belong to one note; without that the
            // length measured next would mean nothing.
            EXPECT_EQ (offs[0].event.getEventId(), ons[0].event.getEventId());
            // 22050 samples and more lie beyond the block: the note-off came
            // through the chain's future buffer.
            EXPECT_NEAR ((double) (offs[0].sample - ons[0].sample), 22050.0 / speed, 1.0);
        }
    }
}

// A processor behind the player starts it from a key's note-on at the key's
// timestamp, as a script's onNoteOn does: the player's first note sounds at
// that sample in the key's own block, passes the processors behind the
// player like every note the player adds, and its note-off follows a
// quarter later. The blocks run on a thread that counts as an audio thread.
TEST (MidiPlayerPlayback, AStartFromANoteCallbackPlaysAtTheEventsSample)
{
    struct Case
    {
        int blockSize;
        // Absolute sample of the key, split below into whole blocks before it and an offset inside
        // its own block.
        std::int64_t key;
    };

    // The keys fall inside the first block, inside a later one (904 is sample 392 of the second
    // block of 512, 96 is sample 24 of the second block of 72) and on the very first sample. The
    // offsets 200, 392, 24 and 0 are multiples of 8, so the raster leaves them where they are.
    for (const auto& c : { Case { 512, 200 }, Case { 512, 904 }, Case { 72, 96 }, Case { 512, 0 } })
    {
        SCOPED_TRACE ("blocks of " + juce::String (c.blockSize) + ", key at " + juce::String (c.key));
        PlayerRig rig (c.blockSize);
        rig.player->addSequence (makeSequence (4.0, note (0.0, 960.0)));
        rig.player->setAttribute (MidiPlayer::LoopEnabled, 0.0f, dispatch::dontSendNotification);

        auto* starter = new TestMidiProcessor (&rig.mc, "Starter");
        starter->setOwnerSynth (rig.sine);
        int playerNotesSeen = 0;
        // Runs on the audio thread and captures by reference. The rig and the counter outlive that
        // thread, and the plain int needs no atomic because it is read after the join.
        starter->onEvent = [&] (VantorEvent& e, TestMidiProcessor&)
        {
            if (e.getType() != Type::NoteOn)
                return;

            // Separates the player's note from the key. Without this branch the player's own
            // note-on would start the player again.
            if (e.isArtificial())
                ++playerNotesSeen;
            else
            {
                // Marks the key as ignored, so the note to be heard at this sample is the
                // player's. The timestamp passed to play is the one inside the block, not the
                // absolute position.
                e.ignoreEvent (true);
                rig.player->play ((int) e.getTimestamp());
            }
        };
        // Added after the player and so behind it in the chain. The note that play causes during
        // this processor's own callback must still come past it to be counted.
        rig.sine->getMidiProcessorChain()->getHandler()->add (starter, nullptr);

        std::atomic<bool> done { false };
        std::thread audio ([&]
                           {
                               rig.mc.getKillStateHandler().registerAudioThread();
                               // Renders the whole blocks before the key's own: one block for 904
                               // with blocks of 512, none for 200 or 0.
                               rig.renderUntil (c.key - c.key % c.blockSize);
                               VantorEvent key (Type::NoteOn, 60, 100, 1);
                               key.setTimestamp (c.key % c.blockSize);
                               rig.renderBlock ({ key });
                               rig.renderUntil (c.key + 22050 + 2 * c.blockSize);
                               rig.mc.getKillStateHandler().unregisterAudioThread();
                               done.store (true);
                           });
        const auto finished = waitFor ([&] { return done.load(); }, 60000);
        // Joined before the assertion, because a failing ASSERT returns from the test and
        // destroying a joinable std::thread terminates the process.
        audio.join();
        ASSERT_TRUE (finished) << "the audio thread's blocks did not end";

        const auto ons = rig.heardOf (Type::NoteOn);
        const auto offs = rig.heardOf (Type::NoteOff);
        std::vector<std::int64_t> played;

        for (const auto& h : ons)
            if (h.event.isArtificial() && ! h.event.isIgnored())
                played.push_back (h.sample);

        ASSERT_EQ (played.size(), 1u);
        EXPECT_EQ (played[0], c.key) << "the player's first note";
        EXPECT_EQ (playerNotesSeen, 1) << "the processor behind the player saw its note";
        ASSERT_EQ (offs.size(), 1u);
        // The tolerance is one step of the 8-sample raster.
        EXPECT_NEAR ((double) (offs[0].sample - played[0]), 22050.0, 8.0);
    }
}

// A note callback that switches a recording player to playing keeps the
// position this block's playback already reached: the block is not played a
// second time from there (the position moves on by the blocks rendered,
// exactly as when the player stays recording).
TEST (MidiPlayerPlayback, ASwitchFromRecordingInANoteCallbackMovesOnOnce)
{
    // Renders the same four blocks with and without the switch, so the recording run supplies the
    // reference. They cover 2048 samples, about 89 ticks (2048 / 22050 * 960); playing part of a
    // block twice would add up to 22 more, far beyond the tolerance.
    auto ticksAfter = [] (bool switchToPlay)
    {
        PlayerRig rig (512);
        rig.player->addSequence (makeSequence (4.0, note (0.0, 960.0)));
        rig.player->record (0);

        auto* starter = new TestMidiProcessor (&rig.mc, "Starter");
        starter->setOwnerSynth (rig.sine);
        starter->onEvent = [&] (VantorEvent& e, TestMidiProcessor&)
        {
            // Reacts to the key alone: the sequence has a note at tick 0 too, and that one must
            // not trigger the switch.
            if (e.getType() == Type::NoteOn && ! e.isArtificial() && switchToPlay)
                rig.player->play ((int) e.getTimestamp());
        };
        rig.sine->getMidiProcessorChain()->getHandler()->add (starter, nullptr);

        std::atomic<bool> done { false };
        std::thread audio ([&]
                           {
                               rig.mc.getKillStateHandler().registerAudioThread();
                               rig.renderUntil (1024);
                               VantorEvent key (Type::NoteOn, 60, 100, 1);
                               key.setTimestamp (64);
                               rig.renderBlock ({ key });
                               rig.renderBlock();
                               rig.mc.getKillStateHandler().unregisterAudioThread();
                               done.store (true);
                           });
        const auto finished = waitFor ([&] { return done.load(); }, 60000);
        audio.join();
        // EXPECT and not ASSERT, since a failing ASSERT is a plain return, which a lambda with a
        // result cannot have.
        EXPECT_TRUE (finished) << "the audio thread's blocks did not end";
        EXPECT_EQ (rig.player->getPlayState() == MidiPlayer::Play, switchToPlay);
        return rig.player->getPositionInTicks();
    };

    // Checked first because two runs that both stayed at zero would agree without showing
    // anything.
    const auto recording = ticksAfter (false);
    ASSERT_GT (recording, 0.0);
    EXPECT_NEAR (ticksAfter (true), recording, 1e-6);
}

TEST (MidiPlayerPlayback, ANoteOffTooFarToCountStaysInTheFuture)
{
    // At a vanishing global ratio the note-off's distance in samples is far
    // beyond any timestamp: it waits at the latest one instead of
    // overflowing into the past.
    PlayerRig rig;
    // A quarter becomes about 2.2e204 samples at this ratio, far past the range of a 64-bit
    // integer.
    rig.mc.setGlobalMidiPlaybackRatio (1e-200);
    rig.player->addSequence (makeSequence (4.0, note (0.0, 960.0)));
    ASSERT_TRUE (rig.player->play (16));

    rig.renderUntil (8 * 512);

    // The note at tick 0 has no distance to scale, so it still sounds. A note-off that had wrapped
    // to an early time would turn up within these 4096 samples.
    EXPECT_EQ (rig.heardOf (Type::NoteOn).size(), 1u);
    EXPECT_TRUE (rig.heardOf (Type::NoteOff).empty());
}

// The loop covers 1920 of the bar's 3840 ticks, so a pass is two quarters, 44100 samples at normal
// speed. Note 62 sounds for 120 ticks before the wrap and 480 after it, and has to keep its full
// 600 ticks, about 13781 samples.
TEST (MidiPlayerPlayback, LoopingRepeatsWithoutGapsAndHeldNotesEndAfterTheWrap)
{
    for (const double speed : { 0.5, 1.0, 2.0 })
    {
        for (const int blockSize : { 512, 72 })
        {
            SCOPED_TRACE (juce::String (speed) + " x, blocks of " + juce::String (blockSize));
            PlayerRig rig (blockSize);

            // One bar; the loop ends at half of it, inside the second note.
            auto s = makeSequence (1.0, join (note (0.0, 480.0, 60), note (1800.0, 2400.0, 62)));
            s->getTimeSignaturePtr()->setLoopEnd (0.5);
            rig.player->addSequence (s);
            rig.player->setAttribute (MidiPlayer::PlaybackSpeed, (float) speed, dispatch::dontSendNotification);
            ASSERT_TRUE (rig.player->play (0));

            const auto pass = 44100.0 / speed; // two quarters
            // Two and a half passes contain three starts of note 60, at 0, 1 and 2 passes, and at
            // normal speed the held note's end some 11025 samples after the first wrap.
            rig.renderUntil ((std::int64_t) (2.5 * pass));

            std::vector<std::int64_t> onsetsOf60, onsetsOf62, offsOf62;

            for (const auto& h : rig.heard)
            {
                if (h.event.getType() == Type::NoteOn)
                    (h.event.getNoteNumber() == 60 ? onsetsOf60 : onsetsOf62).push_back (h.sample);
                else if (h.event.getType() == Type::NoteOff && h.event.getNoteNumber() == 62)
                    offsOf62.push_back (h.sample);
            }

            ASSERT_EQ (onsetsOf60.size(), 3u) << ::testing::PrintToString (onsetsOf60);

            // Measured against i * pass and not against the previous onset, so small errors at the
            // wraps cannot add up unnoticed.
            for (size_t i = 0; i < onsetsOf60.size(); ++i)
                EXPECT_NEAR ((double) onsetsOf60[i], (double) i * pass, 4.0) << "pass " << i;

            ASSERT_GE (onsetsOf62.size(), 2u);
            ASSERT_GE (offsOf62.size(), 1u);
            EXPECT_GT (offsOf62[0], (std::int64_t) pass) << "the held note ends after the wrap";
            EXPECT_GT (offsOf62[0], onsetsOf62[0]);
            EXPECT_NEAR ((double) (offsOf62[0] - onsetsOf62[0]), 600.0 / 960.0 * 22050.0 / speed, 5.0);
        }
    }

    // Looping off: the block after the loop end stops the player.
    PlayerRig rig;
    rig.player->addSequence (makeSequence (1.0, note (0.0, 480.0)));
    rig.player->setAttribute (MidiPlayer::LoopEnabled, 0.0f, dispatch::dontSendNotification);
    rig.player->play (0);
    // Ends at sample 88576, in the block that passes the end of the bar. The player still reports
    // Play there, and the blocks after it bring the stop.
    rig.renderUntil (88200);
    EXPECT_EQ (rig.player->getPlayState(), MidiPlayer::Play);
    rig.renderBlock();
    rig.renderBlock();
    EXPECT_EQ (rig.player->getPlayState(), MidiPlayer::Stop);
    // Goes on for two more bar lengths, in which a player that had wrapped would sound its note
    // again.
    rig.renderUntil (3 * 88200);
    EXPECT_EQ (rig.heardOf (Type::NoteOn).size(), 1u);
}

//==============================================================================
TEST (MidiPlayerState, SequenceSelectionAndSilenceWithoutSequences)
{
    PlayerRig rig;
    auto& p = *rig.player;

    // Without sequences: silent in every state.
    EXPECT_FALSE (p.play (0));
    EXPECT_FALSE (p.record (0));
    EXPECT_FALSE (p.stop (0));
    rig.renderUntil (4096);
    EXPECT_TRUE (rig.heard.empty());

    p.addSequence (makeSequence (1.0, note (0.0, 100.0)), false);
    p.addSequence (makeSequence (2.0, note (0.0, 100.0)), false);

    struct Case
    {
        float value;
        float expected;
    };

    // Selection counts from 1 and 0 means none, so with two sequences 7 becomes 2 and -5 becomes
    // 0. The order matters: the case before the not-finite values selects 2, and they have to
    // leave it. Minus infinity giving 2 and not 0 shows that it is skipped, not clamped.
    const Case cases[] = {
        { 1.0f, 1.0f }, { 0.0f, 0.0f }, { 7.0f, 2.0f }, { -5.0f, 0.0f }, { 2.0f, 2.0f },
        { std::nanf (""), 2.0f }, { std::numeric_limits<float>::infinity(), 2.0f }, { -std::numeric_limits<float>::infinity(), 2.0f },
    };

    for (const auto& c : cases)
    {
        p.setAttribute (MidiPlayer::CurrentSequence, c.value, dispatch::dontSendNotification);
        EXPECT_EQ (p.getAttribute (MidiPlayer::CurrentSequence), c.expected) << c.value;
    }

    // Tracks read not-finite values as nothing too.
    p.setAttribute (MidiPlayer::CurrentTrack, std::nanf (""), dispatch::dontSendNotification);
    EXPECT_EQ (p.getAttribute (MidiPlayer::CurrentTrack), 1.0f);
    // Speeds above 16 are cut to 16.
    p.setAttribute (MidiPlayer::PlaybackSpeed, 100.0f, dispatch::dontSendNotification);
    EXPECT_EQ (p.getAttribute (MidiPlayer::PlaybackSpeed), 16.0f);
}

// The stop comes after 4096 samples, about tick 178. That is past the pedal at tick 10 and well
// before the note-off at tick 3000, so the note is still held and, in the first case, the pedal is
// down.
TEST (MidiPlayerState, StopReleasesOnlyThePedalsThePlayerLeftDown)
{
    for (const bool pedal : { true, false })
    {
        PlayerRig rig;
        auto events = note (0.0, 3000.0);

        if (pedal)
            events.push_back ({ 10.0, juce::MidiMessage::controllerEvent (1, 64, 127) });

        rig.player->addSequence (makeSequence (4.0, events));
        rig.player->play (0);
        rig.renderUntil (4096);
        // Drops what playback has sent so far, so that a pedal event found below comes from the
        // stop.
        rig.heard.clear();

        EXPECT_TRUE (rig.player->stop (0));
        // The release is seen in the output of the next block, so one has to be rendered after the
        // stop.
        rig.renderBlock();

        std::vector<int> releasedChannels;

        // Controller 64 is the sustain pedal, and value 0 lifts it.
        for (const auto& h : rig.heardOf (Type::Controller))
            if (h.event.getControllerNumber() == 64 && h.event.getControllerValue() == 0)
                releasedChannels.push_back (h.event.getChannel());

        // The whole channel list is compared, so a release sent to further channels fails too, as
        // does one sent when no pedal was pressed.
        EXPECT_EQ (releasedChannels, pedal ? std::vector<int> { 1 } : std::vector<int> {}) << pedal;

        // Only once.
        rig.heard.clear();
        rig.renderBlock();
        EXPECT_TRUE (rig.heardOf (Type::Controller).empty());
    }
}

// Covers both modes of the transport: free running, where play and an all-notes-off take effect
// directly, and synchronised, where a requested start waits for the master clock.
TEST (MidiPlayerState, AllNotesOffAndTheMasterClockDriveTheTransport)
{
    PlayerRig rig;
    auto& p = *rig.player;
    p.addSequence (makeSequence (4.0, note (0.0, 960.0)));

    p.play (0);
    rig.renderBlock();
    EXPECT_EQ (p.getPlayState(), MidiPlayer::Play);
    rig.renderBlock ({ VantorEvent (Type::AllNotesOff, 0, 0, 1) });
    EXPECT_EQ (p.getPlayState(), MidiPlayer::Stop);

    p.setSyncToMasterClock (true);
    // The request answers false and leaves the player stopped; the start itself is left to a later
    // grid event.
    EXPECT_FALSE (p.playWithMasterClock (0));
    EXPECT_EQ (p.getPlayState(), MidiPlayer::Stop);

    // Only the first grid event of the host's playback starts it.
    p.onGridChange (3, 0, false);
    EXPECT_EQ (p.getPlayState(), MidiPlayer::Stop);
    p.onGridChange (0, 0, true);
    EXPECT_EQ (p.getPlayState(), MidiPlayer::Play);

    p.onTransportChange (false, 0.0);
    EXPECT_EQ (p.getPlayState(), MidiPlayer::Stop);

    // The kind of request is remembered, so the same grid event that started playback above now
    // starts recording.
    EXPECT_FALSE (p.recordWithMasterClock (0));
    EXPECT_EQ (p.getPlayState(), MidiPlayer::Stop);
    p.onGridChange (0, 0, true);
    EXPECT_EQ (p.getPlayState(), MidiPlayer::Record);

    p.onTransportChange (false, 0.0);
    EXPECT_EQ (p.getPlayState(), MidiPlayer::Stop);

    // Synchronised, an all-notes-off only clears a pending record start.
    EXPECT_FALSE (p.recordWithMasterClock (0));
    // With the pending record gone, the next first grid event starts plain playback, which is how
    // the test sees that the request was cleared.
    rig.renderBlock ({ VantorEvent (Type::AllNotesOff, 0, 0, 1) });
    p.onGridChange (0, 0, true);
    EXPECT_EQ (p.getPlayState(), MidiPlayer::Play);
    p.setSyncToMasterClock (false);
}

TEST (MidiPlayerState, ListenersHearOfPlaybackAndSequences)
{
    struct Listener : public MidiPlayer::PlaybackListener,
                      public MidiPlayer::SequenceListener
    {
        void playbackChanged (int timestamp, int state) override { changes.push_back ({ timestamp, state }); }
        void sequenceLoaded (VantorMidiSequence::Ptr s) override { loaded.push_back (s.get()); }
        void sequencesCleared() override { ++cleared; }

        std::vector<std::pair<int, int>> changes;
        // Plain pointers, kept to compare identity; the test's own s holds the sequence alive
        // meanwhile.
        std::vector<VantorMidiSequence*> loaded;
        int cleared = 0;
    };

    RootTestController mc;
    MidiPlayer p (&mc, "Player");
    Listener l;
    p.addPlaybackListener (&l);
    // Adding the same listener again must have no effect: the changes below list each call once,
    // not twice.
    p.addPlaybackListener (&l);
    p.addSequenceListener (&l);

    auto s = makeSequence (1.0, note (0.0, 100.0));
    p.addSequence (s);
    p.sendSequenceUpdateMessage (dispatch::sendNotificationSync);
    // Exactly one entry, so the earlier addSequence must not lead to a second delivery here.
    EXPECT_EQ (l.loaded, std::vector<VantorMidiSequence*> { s.get() });

    p.play (8);
    p.stop (16);
    EXPECT_EQ (l.changes, (std::vector<std::pair<int, int>> { { 8, MidiPlayer::Play }, { 16, MidiPlayer::Stop } }));

    p.clearSequences (true);
    EXPECT_EQ (l.cleared, 1);
    EXPECT_EQ (p.getNumSequences(), 0);
    EXPECT_EQ (p.getAttribute (MidiPlayer::CurrentSequence), 0.0f);

    // The listener is declared after the player and destroyed before it, so it has to be removed
    // first. The clear that follows proves the removal, as the count stays at 1.
    p.removeSequenceListener (&l);
    p.removePlaybackListener (&l);
    p.clearSequences (true);
    EXPECT_EQ (l.cleared, 1);
}

TEST (MidiPlayerState, APlaybackListenerMayChangeTheSequences)
{
    // A listener that adds a sequence when playback starts and clears them
    // when it stops (the list's write side, from inside the notification).
    struct Changer : public MidiPlayer::PlaybackListener
    {
        // Called from inside play and stop, on their thread. The player therefore must not hold
        // its sequence list while it notifies, or the change made here would wait for its own
        // caller.
        void playbackChanged (int, int state) override
        {
            if (state == MidiPlayer::Play)
                player->addSequence (makeSequence (1.0, note (0.0, 100.0)), false);
            else
                player->clearSequences();
        }

        MidiPlayer* player = nullptr;
    };

    RootTestController mc;
    MidiPlayer p (&mc, "Player");
    Changer c;
    c.player = &p;
    p.addPlaybackListener (&c);
    p.addSequence (makeSequence (1.0, note (0.0, 100.0)));

    std::atomic<bool> done { false };
    // Runs on its own thread so that a hang shows up as a timeout instead of blocking the whole
    // test run.
    std::thread caller ([&] { p.play (0); p.stop (0); done = true; });

    if (! test::waitFor ([&] { return done.load(); }, 5000))
    {
        // The caller spins for ever on the list it holds itself.
        ADD_FAILURE() << "play and stop returned within 5 s";
        // A hung thread cannot be joined, and destroying it unjoined would terminate the process
        // anyway. _Exit ends the process without running destructors on objects the thread still
        // uses.
        std::_Exit (1);
    }

    caller.join();
    // Playing added a second sequence and stopping cleared both.
    EXPECT_EQ (p.getNumSequences(), 0);
    p.removePlaybackListener (&c);
}

TEST (MidiPlayerState, ExportAndRestore)
{
    RootTestController mc;
    MidiPlayer p (&mc, "Player");
    auto s = makeSequence (2.0, note (0.0, 960.0));
    // The id is part of what is exported, so finding it in the restored player shows that this
    // very sequence came back.
    s->setId ("Made");
    p.addSequence (s);
    p.setAttribute (MidiPlayer::PlaybackSpeed, 2.0f, dispatch::dontSendNotification);
    p.setAttribute (MidiPlayer::LoopEnabled, 0.0f, dispatch::dontSendNotification);

    auto v = p.exportAsValueTree();

    for (auto* name : { "CurrentSequence", "CurrentTrack", "LoopEnabled", "PlaybackSpeed" })
        EXPECT_TRUE (v.hasProperty (name)) << name;

    const auto files = v.getChildWithName ("MidiFiles");
    ASSERT_EQ (files.getNumChildren(), 1);
    EXPECT_EQ (files.getChild (0).getType().toString(), "MidiFile");
    EXPECT_TRUE (files.getChild (0).hasProperty ("FileName"));
    EXPECT_EQ (files.getChild (0).getProperty ("FileName").toString(), "");

    // A new player has looping on and speed 1, so the values 0 and 2 expected below must come from
    // the tree.
    MidiPlayer restored (&mc, "Player2");
    restored.restoreFromValueTree (v);
    EXPECT_EQ (restored.getNumSequences(), 1);
    EXPECT_EQ (restored.getAttribute (MidiPlayer::CurrentSequence), 1.0f);
    EXPECT_EQ (restored.getAttribute (MidiPlayer::LoopEnabled), 0.0f);
    EXPECT_EQ (restored.getAttribute (MidiPlayer::PlaybackSpeed), 2.0f);
    EXPECT_EQ (restored.getCurrentSequence()->getId(), "Made");

    // The first restore left the speed at 2, so reading 1 after the second means that a missing
    // property resets to the default instead of keeping the old value.
    v.removeProperty ("PlaybackSpeed", nullptr);
    restored.restoreFromValueTree (v);
    EXPECT_EQ (restored.getAttribute (MidiPlayer::PlaybackSpeed), 1.0f);
}

TEST (MidiPlayerState, TheMetronomeFollowsAPlayingPlayer)
{
    MasterEffectRig<MidiMetronome> rig;
    auto* player = new MidiPlayer (&rig.mc, "Player");
    rig.mc.getRoot().getHandler()->add (player, nullptr);

    auto s = makeSequence (4.0, note (0.0, 100.0));
    // With three beats to the bar the accents fall on quarters 0, 3 and 6. In 4/4 they would fall
    // on 0, 4 and 8, so the metronome has to use the sequence's own signature.
    s->getTimeSignaturePtr()->nominator = 3.0;
    player->addSequence (s);
    rig.effect->connectToPlayer (player);
    rig.set (MidiMetronome::Enabled, 1.0f);
    ASSERT_TRUE (player->play (0));

    for (int quarter = 0; quarter < 9; ++quarter)
    {
        // The middle of a quarter keeps clear of the beat borders, where rounding could give the
        // neighbouring beat: quarter 4 is read at tick 4320, and a block of 64 samples spans less
        // than 3 ticks.
        player->setPositionInTicks ((quarter + 0.5) * 960.0);
        juce::AudioSampleBuffer b (2, 64);
        b.clear();
        rig.render (b, 64);
        EXPECT_EQ (rig.effect->getLastBeat(), quarter);
        // The first beat of a bar clicks at twice the phase increment of the others, an octave
        // higher.
        EXPECT_EQ (rig.effect->getPhaseIncrement(), quarter % 3 == 0 ? 0.2 : 0.1) << quarter;
    }
}

//==============================================================================
// A player recording into a one-bar sequence, fed directly.
struct RecordingRig
{
    // Recording starts at tick 0 into an empty track. The rig renders no blocks, so the song
    // position stays where a test puts it.
    RecordingRig()
    {
        player.prepareToPlay (44100.0, 512);
        auto s = makeSequence (1.0, {});
        player.addSequence (s);
        player.record (0);
    }

    // Hands the event to the player without a chain, so the caller supplies the event id. A
    // note-on and its note-off need the same one to be paired.
    void send (Type type, int noteNumber, std::uint16_t id)
    {
        VantorEvent e (type, (std::uint8_t) noteNumber, type == Type::NoteOn ? 100 : 0, 1);
        e.setEventId (id);
        player.processEvent (e);
    }

    // Gives start and end ticks, matched by event id. A note-on that has no note-off in the track
    // is left out.
    std::vector<std::pair<int, int>> notesInTrack() const
    {
        std::vector<std::pair<int, int>> result;
        const auto list = player.getCurrentSequence()->getEventList (44100.0, 120.0, VantorMidiSequence::Ticks);

        for (const auto& e : list)
            if (e.getType() == Type::NoteOn)
                for (const auto& o : list)
                    if (o.getType() == Type::NoteOff && o.getEventId() == e.getEventId())
                        result.push_back ({ e.getTimestamp(), o.getTimestamp() });

        // Sorted by start and then by end, so the expected lists do not depend on the order of
        // events in the track.
        std::sort (result.begin(), result.end());
        return result;
    }

    RootTestController mc;
    // Declared after the controller it is built with, and therefore destroyed before it.
    MidiPlayer player { &mc, "Player" };
};

// A held note takes the closing tick as its end, here 0 to 3000. One begun at 2900 would be a stub
// of 100 ticks, so it is carried to tick 0 and stays pending until its own note-off at 500.
TEST (MidiPlayerRecording, AClosingTickEndsHeldNotesOrMovesLateOnesToTheStart)
{
    RecordingRig rig;
    rig.send (Type::NoteOn, 60, 1);
    rig.player.flushOverdub (3000.0);
    EXPECT_EQ (rig.notesInTrack(), (std::vector<std::pair<int, int>> { { 0, 3000 } }));
    EXPECT_EQ (rig.player.getNumPendingNotes(), 0);

    // Begun 100 ticks before the closing tick: moved to the start, pending.
    rig.player.setPositionInTicks (2900.0);
    rig.send (Type::NoteOn, 62, 2);
    rig.player.flushOverdub (3000.0);
    EXPECT_EQ (rig.player.getNumPendingNotes(), 1);
    EXPECT_EQ (rig.notesInTrack().size(), 1u);

    rig.player.setPositionInTicks (500.0);
    rig.send (Type::NoteOff, 62, 2);
    // The note has its note-off by now, so no closing tick is given and it keeps its own end at
    // 500.
    rig.player.flushOverdub (-1.0);
    EXPECT_EQ (rig.notesInTrack(), (std::vector<std::pair<int, int>> { { 0, 500 }, { 0, 3000 } }));
}

TEST (MidiPlayerRecording, UnmatchedNoteOffsAreDroppedAndIgnoredOnesStillEnd)
{
    struct IgnoreNoteOffs : public MidiPlayer::EventRecordProcessor
    {
        // Ignores the note-off while it is being recorded; the held note must end at tick 700 all
        // the same.
        void processRecordedEvent (VantorEvent& e) override
        {
            if (e.getType() == Type::NoteOff)
                e.ignoreEvent (true);
        }
    };

    RecordingRig rig;
    IgnoreNoteOffs processor;
    rig.player.addEventRecordProcessor (&processor);

    // No note-on with id 9 came before, so nothing may reach the track.
    rig.send (Type::NoteOff, 64, 9);
    rig.player.flushOverdub (-1.0);
    EXPECT_TRUE (rig.notesInTrack().empty());

    rig.send (Type::NoteOn, 60, 1);
    rig.player.setPositionInTicks (700.0);
    rig.send (Type::NoteOff, 60, 1);
    rig.player.flushOverdub (-1.0);
    EXPECT_EQ (rig.notesInTrack(), (std::vector<std::pair<int, int>> { { 0, 700 } }));
    // The processor is destroyed before the rig, so the player must let go of it first.
    rig.player.removeEventRecordProcessor (&processor);
}

TEST (MidiPlayerRecording, ANoteHeldAcrossTwoPassesEndsAtTheFirstPassEnd)
{
    PlayerRig rig;
    rig.player->addSequence (makeSequence (1.0, {}));
    rig.player->record (0);

    auto on = makeNote (true, 60, 77, 0);
    rig.renderBlock ({ on });

    // Two passes of one bar (88200 samples each).
    rig.renderUntil (2 * 88200 + 1024);
    rig.player->flushOverdub (-1.0);

    const auto list = rig.player->getCurrentSequence()->getEventList (44100.0, 120.0, VantorMidiSequence::Ticks);
    // Two events and no more: the second pass must not write the held note again.
    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (list[0].getType(), Type::NoteOn);
    EXPECT_EQ (list[1].getType(), Type::NoteOff);
    // The bar's ticks run from 0 to 3839, so the note ends on the last one inside it; 3840 would
    // already be the start of the next pass.
    EXPECT_EQ (list[1].getTimestamp(), 3839);
    EXPECT_EQ (rig.player->getNumPendingNotes(), 0);

    // Its late note-off finds nothing to end.
    rig.renderBlock ({ makeNote (false, 60, 77, 0) });
    rig.player->flushOverdub (-1.0);
    EXPECT_EQ (rig.player->getCurrentSequence()->getEventList (44100.0, 120.0, VantorMidiSequence::Ticks).size(), 2);
}

//==============================================================================
TEST (MidiPlayerEdits, EditsUndoAndRedoTrackAndSignature)
{
    RootTestController mc;
    MidiPlayer p (&mc, "Player");
    p.prepareToPlay (44100.0, 512);
    p.addSequence (makeSequence (1.0, note (0.0, 960.0, 60)));

    // One note from tick 100 to 400 as the complete new content: applyEdit replaces the track's
    // events, so the note that was there before is gone afterwards.
    auto noteList = [] (int number)
    {
        juce::Array<VantorEvent> list;
        list.add (makeNote (true, number, 1, 100));
        list.add (makeNote (false, number, 1, 400));
        return list;
    };

    auto numbers = [&]
    {
        std::vector<int> result;

        for (const auto& e : p.getCurrentSequence()->getEventList (44100.0, 120.0, VantorMidiSequence::Ticks))
            if (e.getType() == Type::NoteOn)
                result.push_back (e.getNoteNumber());

        return result;
    };

    // Without an undo manager: applied once.
    EXPECT_TRUE (p.applyEdit (noteList (62), VantorMidiSequence::Ticks));
    EXPECT_EQ (numbers(), std::vector<int> { 62 });
    EXPECT_EQ (p.getUndoManager(), nullptr);

    juce::UndoManager um;
    p.setExternalUndoManager (&um);
    // The edit made before the manager was set is not in its history.
    EXPECT_FALSE (um.canUndo());

    EXPECT_TRUE (p.applyEdit (noteList (64), VantorMidiSequence::Ticks));
    EXPECT_EQ (numbers(), std::vector<int> { 64 });

    // Changed directly and not through applyEdit, so it is no undo step of its own. Undoing the
    // edit still brings back 4, because the signature is restored together with the events.
    p.getCurrentSequence()->getTimeSignaturePtr()->nominator = 3.0;
    ASSERT_TRUE (um.undo());
    EXPECT_EQ (numbers(), std::vector<int> { 62 });
    EXPECT_EQ (p.getCurrentSequence()->getTimeSignature().nominator.get(), 4.0);
    ASSERT_TRUE (um.redo());
    EXPECT_EQ (numbers(), std::vector<int> { 64 });

    // The sequence is gone.
    EXPECT_FALSE (p.applyEdit (noteList (65), VantorMidiSequence::Ticks, 5));
    // The manager is destroyed before the player, so it has to be detached here.
    p.setExternalUndoManager (nullptr);
}

struct FileRig
{
    FileRig()
    {
        // createTempFile picks an unused name without creating anything, which leaves the name
        // free for a folder.
        folder = juce::File::createTempFile ("midi-player-test");
        folder.createDirectory();
        player.prepareToPlay (44100.0, 512);
    }

    ~FileRig()
    {
        // Write permission comes back first, for subfolders too: a failed assertion or the
        // continue for root can leave a folder locked, and its contents could then not be deleted.
        folder.setReadOnly (false, true);
        folder.deleteRecursively();
    }

    // Track t holds a single quarter with note number 40 + t, so a track can be recognised by its
    // note: track 1 has 41.
    juce::File writeFile (const juce::String& name, int numTracks, int division = 960)
    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote (division);

        for (int t = 0; t < numTracks; ++t)
        {
            juce::MidiMessageSequence track;
            track.addEvent (juce::MidiMessage::noteOn (1, 40 + t, (std::uint8_t) 90), 0.0);
            track.addEvent (juce::MidiMessage::noteOff (1, 40 + t), (double) division);
            track.updateMatchedPairs();
            file.addTrack (track);
        }

        const auto f = folder.getChildFile (name);
        juce::FileOutputStream out (f);
        // JUCE opens an existing file for appending, so without the rewind and truncation a second
        // write under the same name would land behind the old content.
        out.setPosition (0);
        out.truncate();
        file.writeTo (out, 1);
        return f;
    }

    static juce::MidiFile read (const juce::File& f)
    {
        juce::MidiFile file;
        juce::FileInputStream in (f);
        EXPECT_TRUE (file.readFrom (in));
        return file;
    }

    PoolReference ref (const juce::File& f) { return PoolReference (&mc, f.getFullPathName(), FileHandlerBase::MidiFiles); }

    RootTestController mc;
    MidiPlayer player { &mc, "Player" };
    juce::File folder;
};

TEST (MidiPlayerFiles, LoadingOneFileTwiceGivesTwoSequences)
{
    FileRig rig;
    const auto f = rig.writeFile ("two.mid", 2);

    ASSERT_TRUE (rig.player.loadMidiFile (rig.ref (f)));
    ASSERT_TRUE (rig.player.loadMidiFile (rig.ref (f)));
    EXPECT_EQ (rig.player.getNumSequences(), 2);
    EXPECT_EQ (rig.player.getLoadedFiles().size(), 2);
    // Two separate objects, so a change to one sequence does not show up in the other.
    EXPECT_NE (rig.player.getSequenceWithIndex (1).get(), rig.player.getSequenceWithIndex (2).get());
    EXPECT_EQ (rig.player.getSequenceWithIndex (1)->getNumTracks(), 2);
    // Loading selects the new sequence, counted from 1.
    EXPECT_EQ (rig.player.getAttribute (MidiPlayer::CurrentSequence), 2.0f);

    // A missing file adds nothing.
    EXPECT_FALSE (rig.player.loadMidiFile (rig.ref (rig.folder.getChildFile ("missing.mid"))));
    EXPECT_EQ (rig.player.getNumSequences(), 2);
}

TEST (MidiPlayerFiles, LoadedFilesStayParallelToTheSequences)
{
    // A created sequence before a loaded one: each exports its own file
    // name, and reloading the loaded one reads its file.
    FileRig rig;
    const auto f = rig.writeFile ("one.mid", 1);
    rig.player.addSequence (makeSequence (1.0, note (0.0, 480.0, 72)));
    ASSERT_TRUE (rig.player.loadMidiFile (rig.ref (f)));
    // The created sequence takes a place in the file list as well; otherwise the loaded file would
    // sit one index too low.
    ASSERT_EQ (rig.player.getLoadedFiles().size(), 2);

    const auto files = rig.player.exportAsValueTree().getChildWithName ("MidiFiles");
    ASSERT_EQ (files.getNumChildren(), 2);
    EXPECT_EQ (files.getChild (0).getProperty ("FileName").toString(), "");
    EXPECT_EQ (files.getChild (1).getProperty ("FileName").toString(), rig.ref (f).getReferenceString());

    rig.player.setAttribute (MidiPlayer::CurrentSequence, 1.0f, dispatch::dontSendNotification);
    // Resets the created sequence, whose note 72 has to survive. With the lists shifted by one, it
    // would read the file and end up with note 40.
    rig.player.resetCurrentSequence();
    const auto created = rig.player.getSequenceWithIndex (1)->getEventList (44100.0, 120.0, VantorMidiSequence::Ticks);
    ASSERT_EQ (created.size(), 2);
    EXPECT_EQ (created[0].getNoteNumber(), 72);
}

TEST (MidiPlayerFiles, TracksAddedToAFileUseItsDivision)
{
    // A one-track file of 480 ticks per quarter; the saved track (a quarter
    // note at the second quarter) and the filler before it are written in
    // the file's ticks.
    FileRig rig;
    rig.player.addSequence (makeSequence (1.0, note (960.0, 1920.0, 72)));
    const auto existing = rig.writeFile ("half.mid", 1, 480);

    // The file has track 0 alone, so saving to index 2 must fill index 1 first, which makes three
    // tracks.
    ASSERT_TRUE (rig.player.saveAsMidiFile (existing.getFullPathName(), 2));
    const auto file = FileRig::read (existing);
    ASSERT_EQ (file.getNumTracks(), 3);
    EXPECT_EQ ((int) file.getTimeFormat(), 480);

    std::vector<double> noteTicks;
    // Stays negative if the filler has no end-of-track event, so the last comparison fails in that
    // case.
    double fillerEnd = -1.0;

    for (const auto* e : *file.getTrack (2))
        if (e->message.isNoteOnOrOff())
            noteTicks.push_back (e->message.getTimeStamp());

    for (const auto* e : *file.getTrack (1))
        if (e->message.isEndOfTrackMetaEvent())
            fillerEnd = e->message.getTimeStamp();

    EXPECT_EQ (noteTicks, (std::vector<double> { 480.0, 960.0 }));
    // The filler is as long as the sequence: one bar of four quarters, 1920 ticks in this file.
    EXPECT_EQ (fillerEnd, 4.0 * 480.0);
}

TEST (MidiPlayerFiles, SavingFillsNewFilesReplacesTracksAndKeepsOldFilesOnFailure)
{
    FileRig rig;
    rig.player.addSequence (makeSequence (1.0, note (0.0, 480.0, 72)));

    // Track 3 of a new file: three fillers, then the track.
    const auto fresh = rig.folder.getChildFile ("new/fresh.mid");
    // The folder "new" does not exist yet, so saving has to create it too.
    ASSERT_TRUE (rig.player.saveAsMidiFile (fresh.getFullPathName(), 3));
    {
        const auto file = FileRig::read (fresh);
        ASSERT_EQ (file.getNumTracks(), 4);

        for (int t = 0; t < 3; ++t)
        {
            const auto* track = file.getTrack (t);
            bool centredBend = false, signature = false;

            for (const auto* e : *track)
            {
                // 8192 is the middle of the 14-bit pitch wheel range, which means no bend.
                centredBend = centredBend || (e->message.isPitchWheel() && e->message.getPitchWheelValue() == 8192);
                signature = signature || e->message.isTimeSignatureMetaEvent();
            }

            EXPECT_TRUE (centredBend && signature) << "filler " << t;
        }

        bool hasNote = false;

        for (const auto* e : *file.getTrack (3))
            hasNote = hasNote || (e->message.isNoteOn() && e->message.getNoteNumber() == 72);

        EXPECT_TRUE (hasNote);
    }

    // Track 0 of a two-track file: replaced, track 1 kept.
    const auto existing = rig.writeFile ("existing.mid", 2);
    ASSERT_TRUE (rig.player.saveAsMidiFile (existing.getFullPathName(), 0));
    {
        const auto file = FileRig::read (existing);
        ASSERT_EQ (file.getNumTracks(), 2);
        std::vector<int> notes0, notes1;

        for (const auto* e : *file.getTrack (0))
            if (e->message.isNoteOn())
                notes0.push_back (e->message.getNoteNumber());

        for (const auto* e : *file.getTrack (1))
            if (e->message.isNoteOn())
                notes1.push_back (e->message.getNoteNumber());

        EXPECT_EQ (notes0, std::vector<int> { 72 });
        EXPECT_EQ (notes1, std::vector<int> { 41 });
    }

    // Writes that fail answer false and leave the old file byte for byte: a
    // read-only folder (not for root, whom it lets write), and a name so long
    // that no temporary sibling can be made beside it (for anyone).
    struct Failure
    {
        const char* what;
        juce::String folderName, fileName;
        bool readOnly;
    };

    // The long name has 244 characters. Common file systems allow 255, so the file itself can
    // exist while a longer name derived from it may not fit.
    const Failure failures[] = {
        { "a read-only folder", "locked", "old.mid", true },
        { "no room for a sibling's name", "long", juce::String::repeatedString ("n", 240) + ".mid", false },
    };

    for (const auto& f : failures)
    {
        const auto folder = rig.folder.getChildFile (f.folderName);
        ASSERT_TRUE (folder.createDirectory().wasOk()) << f.what;
        const auto old = folder.getChildFile (f.fileName);
        // writeFile works in the rig's top folder, so the file is moved to its place afterwards.
        // This has to happen before the lock, which would refuse a new entry.
        ASSERT_TRUE (rig.writeFile ("source.mid", 2).moveFileTo (old)) << f.what;
        juce::MemoryBlock before;
        ASSERT_TRUE (old.loadFileAsData (before)) << f.what;

        if (f.readOnly)
        {
            // Locks the folder and not the file inside it, so what fails is making a new entry
            // beside the old file.
            ASSERT_TRUE (folder.setReadOnly (true, false));

            if (folder.getChildFile ("probe").create().wasOk())
            {
                folder.getChildFile ("probe").deleteFile();
                continue; // root writes into read-only folders
            }
        }

        EXPECT_FALSE (rig.player.saveAsMidiFile (old.getFullPathName(), 0)) << f.what;
        juce::MemoryBlock after;
        ASSERT_TRUE (old.loadFileAsData (after)) << f.what;
        EXPECT_EQ (before, after) << f.what;
        folder.setReadOnly (false, false);
    }
}

} // namespace
} // namespace vantor::test
