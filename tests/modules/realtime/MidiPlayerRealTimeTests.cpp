// Real-time cases: the MIDI player playing, overdubbing and recording loops,
// and its learned attributes. Each renders on a thread that counts its heap
// calls, blocking waits and sleeps (tests/support/counting/RealTimeCounting.h).

#include "tests/support/counting/RealTimeCases.h"

namespace vantor
{
namespace
{

// A sine generator whose MIDI chain holds a MIDI player, prepared for
// blocks of 512 samples at 44.1 kHz.
struct SineWithPlayer
{
    SineWithPlayer()
    {
        auto& sine = mc.addSine ("Sine");
        player = new MidiPlayer (&mc, "Player");
        // The owner is set before the player joins the chain, so the chain never holds a player
        // that does not know its synth.
        player->setOwnerSynth (&sine);
        sine.getMidiProcessorChain()->getHandler()->add (player, nullptr);
    }

    // Separate from the constructor, so a test can register its audio thread before the engine
    // starts, as the overdub test does.
    void start()
    {
        test::startEngine (mc);
        mc.getRoot().prepareToPlay (44100.0, 512);
    }

    test::RootTestController mc;
    // A plain pointer to the player handed to the sine's MIDI chain; the struct never deletes it.
    MidiPlayer* player = nullptr;
};

// Builds numBars bars of four quarters, 960 ticks each, with a note-on, a note-off 700 ticks later
// and a sustain pedal change per quarter. One bar gives keys 60 to 63 at ticks 0, 960, 1920 and
// 2880, 12 events in all. A fraction of a quarter is cut off.
vantor::VantorMidiSequence::Ptr loopSequence (double numBars)
{
    vantor::VantorMidiSequence::Ptr s (new vantor::VantorMidiSequence());
    auto track = std::make_unique<juce::MidiMessageSequence>();

    for (int q = 0; q < (int) (numBars * 4.0); ++q)
    {
        track->addEvent (juce::MidiMessage::noteOn (1, 60 + q % 4, (std::uint8_t) 100), q * 960.0);
        track->addEvent (juce::MidiMessage::noteOff (1, 60 + q % 4), q * 960.0 + 700.0);
        track->addEvent (juce::MidiMessage::controllerEvent (1, 64, q % 2 == 0 ? 127 : 0), q * 960.0 + 10.0);
    }

    // Pairs note-ons with their note-offs, so it has to follow the last addEvent.
    track->updateMatchedPairs();
    s->createEmptyTrack();
    s->swapCurrentSequence (std::move (track));
    s->getTimeSignaturePtr()->numBars = numBars;
    return s;
}

// A player that plays and overdubs a looping sequence at speed 1.5: the
// blocks neither allocate nor wait (the merges run between them, as the
// message thread's timer makes them).
TEST (RealTimeSafety, AMidiPlayerPlayingAndOverdubbingALoopNeitherAllocatesNorWaits)
{
    using Type = VantorEvent::Type;

    SineWithPlayer rig;
    auto& mc = rig.mc;
    auto* player = rig.player;
    // This test renders on its own thread, so that thread is registered here; the threaded tests
    // register theirs from inside the thread.
    mc.getKillStateHandler().registerAudioThread();
    rig.start();

    player->addSequence (loopSequence (1.0));
    player->setAttribute (MidiPlayer::PlaybackSpeed, 1.5f, dispatch::dontSendNotification);
    player->play (0);
    player->record (0);

    juce::AudioSampleBuffer out (2, 512);
    VantorEventBuffer events;
    float peak = 0.0f;

    // Block k starts one note and ends the one from block k - 1, matched by event id: k = 4 starts
    // key 74 with id 1004 and ends key 73 with id 1003. For k = 0 the note-off carries id 999,
    // which no note-on had.
    const auto play = [&] (int k)
    {
        events.clear();
        auto on = VantorEvent (Type::NoteOn, (std::uint8_t) (70 + k % 8), 90, 1);
        on.setEventId ((std::uint16_t) (1000 + k));
        auto off = VantorEvent (Type::NoteOff, (std::uint8_t) (70 + (k + 7) % 8), 0, 1);
        off.setEventId ((std::uint16_t) (1000 + k - 1));
        off.setTimestamp (100);
        events.addEvent (on);
        events.addEvent (off);
        events.addEvent (VantorEvent (Type::Controller, 1, (std::uint8_t) (k % 128), 1));
        out.clear();
        mc.getRoot().renderNextBlockWithModulators (out, events);
    };

    // Four blocks run before the counters are read, so whatever the first blocks set up is not
    // held against the player.
    for (int k = 0; k < 4; ++k)
        play (k);

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();
    const auto waits = spinLockWaits.load();

    for (int k = 4; k < 204; ++k)
    {
        {
            ScopedCounting counting;
            play (k);
        }

        peak = juce::jmax (peak, out.getMagnitude (0, 0, out.getNumSamples()));

        // Merges follow blocks 10, 20 and so on to 200, outside the counted scope, so their own
        // allocations do not count.
        if (k % 10 == 0)
            player->flushOverdub (-1.0);
    }

    EXPECT_GT (peak, 0.01f);
    EXPECT_EQ (player->getPlayState(), MidiPlayer::Record);
    // 12 is what loopSequence (1.0) put in: four quarters of three events. Anything above it came
    // from the overdub.
    EXPECT_GT (player->getCurrentSequence()->getNumEvents(), 12) << "the overdubbed notes joined the track";
    // Checked before the skip below, which leaves the test: spin lock waits are counted even
    // without the hooks.
    EXPECT_EQ (spinLockWaits.load() - waits, 0) << "spin lock waits while the player plays and records";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0) << "heap operations while the player plays and records";
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls while the player plays and records";
}

// Learned controllers set the player's attributes inside the block: while
// an edit on another thread holds the sequence, none of them waits for it.
TEST (RealTimeSafetyThreads, LearnedPlayerAttributesNeverWaitForAnEdit)
{
    SineWithPlayer rig;
    rig.start();
    auto s = loopSequence (1.0);
    rig.player->addSequence (s);

    std::atomic<bool> held { false }, release { false }, set { false };
    // Starts at -1, so the check for 0 cannot pass unless the audio thread stored its count.
    int waits = -1;

    std::thread editor ([&]
    {
        const SpinReadWriteLock::ScopedWrite sl (s->getLock());
        held = true;
        // The lock is held until this returns. The 10 s limit outlasts the 2 s the attributes get,
        // so a setter that waits shows up as late.
        test::waitFor ([&] { return release.load(); }, 10000);
    });

    ASSERT_TRUE (test::waitFor ([&] { return held.load(); }, 5000)) << "the editor holding the sequence";

    std::thread audio ([&]
    {
        rig.mc.getKillStateHandler().registerAudioThread();
        const auto before = spinLockWaits.load();

        {
            ScopedCounting counting;

            for (const auto& [attribute, value] : { std::pair { (int) MidiPlayer::CurrentPosition, 0.5f },
                                                    std::pair { (int) MidiPlayer::CurrentTrack, 1.0f },
                                                    std::pair { (int) MidiPlayer::LoopStart, 0.25f },
                                                    std::pair { (int) MidiPlayer::LoopEnd, 0.75f },
                                                    std::pair { (int) MidiPlayer::CurrentSequence, 1.0f } })
                rig.player->setAttribute (attribute, value, dispatch::dontSendNotification);
        }

        waits = spinLockWaits.load() - before;
        set = true;
        rig.mc.getKillStateHandler().unregisterAudioThread();
    });

    // A setter that waits for the editor returns only once it lets go.
    const auto setInTime = test::waitFor ([&] { return set.load(); }, 2000);
    // Let go before joining: a setter stuck on the lock could not finish otherwise until the
    // editor's time ran out.
    release = true;
    audio.join();
    editor.join();

    EXPECT_TRUE (setInTime) << "the attributes set while the edit held the sequence";
    EXPECT_EQ (waits, 0) << "spin lock waits of the audio thread's attribute changes";
    // The change took effect and was not merely dropped because the sequence was locked.
    EXPECT_EQ (rig.player->getAttribute (MidiPlayer::CurrentSequence), 1.0f);
}

// The audio thread records 200 notes into a long sequence while another
// thread merges every 30 ms, as the message thread's overdub timer does:
// every note reaches the track, and no audio-thread call waits.
TEST (MidiPlayerRecordingThreads, TwoHundredNotesReachTheTrackWhileMergesRun)
{
    using Type = VantorEvent::Type;

    SineWithPlayer rig;
    auto& mc = rig.mc;
    auto* player = rig.player;
    rig.start();

    vantor::VantorMidiSequence::Ptr s (new vantor::VantorMidiSequence());
    s->createEmptyTrack();
    // The 400 blocks of 512 samples last about 4.6 s, little more than two 4/4 bars at 120 bpm, so
    // the recording stays far from the end of the loop.
    s->getTimeSignaturePtr()->numBars = 100.0;
    player->addSequence (s);
    player->record (0);

    constexpr int numNotes = 200;
    std::atomic<bool> done { false };
    std::atomic<int> merges { 0 };
    long long waits = 0;

    std::thread render ([&]
    {
        mc.getKillStateHandler().registerAudioThread();
        juce::AudioSampleBuffer out (2, 512);
        VantorEventBuffer events;
        const auto waitsBefore = spinLockWaits.load();

        // Two blocks per note: k = 6 starts key 43 with id 4, and k = 7 ends it at sample 256. Ids
        // run from 1 to 200, while keys repeat after 40 notes.
        for (int k = 0; k < 2 * numNotes; ++k)
        {
            events.clear();
            const auto id = (std::uint16_t) (1 + k / 2);
            auto e = VantorEvent (k % 2 == 0 ? Type::NoteOn : Type::NoteOff, (std::uint8_t) (40 + (k / 2) % 40), k % 2 == 0 ? 100 : 0, 1);
            e.setEventId (id);
            e.setTimestamp (k % 2 == 0 ? 0 : 256);
            events.addEvent (e);
            out.clear();

            {
                ScopedCounting counting;
                mc.getRoot().renderNextBlockWithModulators (out, events);
            }

            // Some merges run while the notes come in.
            if (k % 50 == 0)
            {
                const auto m = merges.load();
                EXPECT_TRUE (test::waitFor ([&] { return merges.load() > m; }, 2000)) << "a merge within 2 s";
            }
        }

        waits = (long long) (spinLockWaits.load() - waitsBefore);
        done = true;
    });

    while (! done.load())
    {
        player->flushOverdub (-1.0);
        ++merges;
        std::this_thread::sleep_for (std::chrono::milliseconds (30));
    }

    render.join();
    // Takes in the notes recorded after the loop's last merge; with the render thread joined,
    // nothing can be added behind it.
    player->flushOverdub (-1.0);

    int numRecorded = 0;

    for (const auto& e : s->getEventList (44100.0, 120.0, vantor::VantorMidiSequence::Ticks))
        numRecorded += e.getType() == Type::NoteOn ? 1 : 0;

    // An exact match catches both a note lost between merges and one merged twice.
    EXPECT_EQ (numRecorded, numNotes) << "recorded notes in the track";
    EXPECT_EQ (player->getNumPendingNotes(), 0);
    EXPECT_GT (merges.load(), 1);
    EXPECT_EQ (waits, 0) << "spin lock waits on the audio thread while merges ran";
}

} // namespace
} // namespace vantor
