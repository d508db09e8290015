// The event side of the sound generators: timers, transport events, volume
// and pitch fades, note-ons and their sounds, the pedals and all-notes-off.

#include "tests/core/tree/synth/RootChainTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vantor::test
{
namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

std::vector<VantorEvent> eventsOfType (ModulatorSynth& s, VantorEvent::Type t)
{
    std::vector<VantorEvent> found;
    auto& buffer = s.getEventBuffer();

    for (int i = 0; i < buffer.getNumUsed(); ++i)
        if (buffer.getEvent (i).getType() == t)
            found.push_back (buffer.getEvent (i));

    return found;
}

std::vector<int> timestampsOf (const std::vector<VantorEvent>& events)
{
    std::vector<int> t;

    for (const auto& e : events)
        t.push_back (e.getTimestamp());

    return t;
}

struct Events : public ::testing::Test
{
    Events()
    {
        startEngine (mc);
        synth.addHoldEnvelope();
        synth.prepareToPlay (rate, blockSize);
    }

    // Starts timer `index` so that its first call falls `samplesAhead`
    // samples after the start of the next block.
    void startTimerAt (int index, double interval, int samplesAhead)
    {
        synth.setTimerInterval (index, interval, samplesAhead - (int) std::lround (interval * rate));
    }

    RootTestController mc;
    SineSynth synth { &mc, "Sine", 8 };
};

//==============================================================================
TEST_F (Events, TimersProduceEventsAtTheirSamplesOnTheRaster)
{
    struct Case
    {
        double interval;
        int firstCall;
        std::vector<int> expected;
    };

    const Case cases[] = {
        { 0.1, 1000, {} },             // beyond the block
        { 0.1, 300, { 296 } },         // rounded down to the raster; the next call lies 4800 samples later
        { 0.1, 4, { 0 } },             // rounded down, never up
        { 0.1, -100, { 0 } },          // overdue: at once
        { 0.004, 2, { 0, 192, 384 } }, // several calls in one block
    };

    for (const auto& c : cases)
    {
        startTimerAt (0, c.interval, c.firstCall);
        renderBlock (synth, blockSize);

        const auto timers = eventsOfType (synth, VantorEvent::Type::TimerEvent);
        EXPECT_EQ (timestampsOf (timers), c.expected) << "first call at " << c.firstCall;

        for (const auto& e : timers)
        {
            EXPECT_EQ (e.getChannel(), 0) << "the channel is the timer index";
            EXPECT_TRUE (e.isArtificial());
        }

        synth.stopSynthTimer (0);
    }

    // After the call at 300 the timer waits one interval from that call.
    startTimerAt (2, 0.1, 300);
    renderBlock (synth, blockSize);
    EXPECT_NEAR ((synth.getNextTimerCallTime (2) - mc.getUptime()) * rate, 300.0 + 4800.0, 1.0e-6);
    EXPECT_EQ (eventsOfType (synth, VantorEvent::Type::TimerEvent).front().getChannel(), 2);
}

TEST_F (Events, TimerSlotsAreFreeUntilStartedAndTakenUntilStopped)
{
    EXPECT_EQ (synth.getFreeTimerSlot(), 0);

    synth.setTimerInterval (0, 0.5, 0);
    EXPECT_EQ (synth.getFreeTimerSlot(), 1);
    EXPECT_EQ (synth.getTimerInterval (0), 0.5);

    // Too short: the calls stop, the slot stays taken with its interval.
    synth.setTimerInterval (0, 0.003, 0);
    EXPECT_EQ (synth.getTimerInterval (0), 0.5);
    EXPECT_EQ (synth.getNextTimerCallTime (0), 0.0);
    EXPECT_EQ (synth.getFreeTimerSlot(), 1);
    EXPECT_FALSE (synth.isTimerDue (0, blockSize));

    synth.stopSynthTimer (0);
    EXPECT_EQ (synth.getFreeTimerSlot(), 0);

    for (int i = 0; i < ModulatorSynth::numTimers; ++i)
        synth.setTimerInterval (i, 1.0, 0);

    EXPECT_EQ (synth.getFreeTimerSlot(), -1);

    // Indexes outside 0 ... 3 change and report nothing.
    for (int index : { -1, 4 })
    {
        synth.setTimerInterval (index, 1.0, 0);
        synth.stopSynthTimer (index);
        EXPECT_EQ (synth.getTimerInterval (index), 0.0);
    }

    EXPECT_EQ (synth.getFreeTimerSlot(), -1);
}

TEST_F (Events, AnAllNotesOffStopsEveryTimerBeforeTheChainsSeeIt)
{
    std::vector<double> intervalsSeenByTheChain;

    synth.getGainChain()->setEventCallback ([&] (Modulator*, const VantorEvent& e)
    {
        if (e.getType() == VantorEvent::Type::AllNotesOff)
            for (int i = 0; i < ModulatorSynth::numTimers; ++i)
                intervalsSeenByTheChain.push_back (synth.getTimerInterval (i));
    });

    for (int i = 0; i < ModulatorSynth::numTimers; ++i)
        synth.setTimerInterval (i, 0.25, 0);

    renderBlock (synth, blockSize, { noteOnAt (60, 1, 0), noteOnAt (62, 2, 0) });
    ASSERT_EQ (synth.getNumActiveVoices(), 2);

    renderBlock (synth, blockSize, { VantorEvent (VantorEvent::Type::AllNotesOff, 0, 0, 1) });

    EXPECT_EQ (intervalsSeenByTheChain, (std::vector<double> { 0.0, 0.0, 0.0, 0.0 }));
    EXPECT_EQ (synth.getFreeTimerSlot(), 0);
    EXPECT_EQ (synth.getNumActiveVoices(), 0) << "the envelopes and the voices stop";

    // While the engine does not run only an all-notes-off is handled.
    RootTestController idle;
    SineSynth quiet (&idle, "Quiet", 2);
    quiet.addHoldEnvelope();
    quiet.prepareToPlay (rate, blockSize);
    quiet.setTimerInterval (0, 1.0, 0);
    renderBlock (quiet, blockSize, { noteOnAt (60, 1, 0), VantorEvent (VantorEvent::Type::AllNotesOff, 0, 0, 1) });
    EXPECT_EQ (quiet.getNumActiveVoices(), 0);
    EXPECT_EQ (quiet.getFreeTimerSlot(), 0);
}

//==============================================================================
struct Transport : public ::testing::Test
{
    Transport()
    {
        root.prepareToPlay (rate, blockSize);
    }

    void setPlayHead (bool playing, double ppq)
    {
        auto* playHead = mc.getScriptDataObject (1);
        playHead->setProperty ("isPlaying", playing);
        playHead->setProperty ("ppqPosition", ppq);
    }

    RootTestController mc;
    ModulatorSynthChain& root = mc.getRoot();
};

TEST_F (Transport, AGridBoundaryInsideTheBlockGivesASongPositionEvent)
{
    // 120 bpm at 48 kHz: a quarter note is 24000 samples; grid index 2 has a
    // boundary every quarter of a quarter note.
    ASSERT_EQ (mc.getBpm(), 120.0);
    root.setClockGrid (2);

    struct Case
    {
        double samplesToBoundary;
        int number, value, timestamp;
    };

    // The offset rides in number and value; the timestamp goes on the raster.
    const Case cases[] = {
        { 100.5, 100, 0, 96 },
        { 300.5, 300 & 0x7F, 300 >> 7, 296 },
    };

    for (const auto& c : cases)
    {
        setPlayHead (true, 1.25 - c.samplesToBoundary / 24000.0);
        mc.renderRoot (blockSize);

        const auto positions = eventsOfType (root, VantorEvent::Type::SongPosition);
        ASSERT_EQ (positions.size(), 1u) << c.samplesToBoundary;
        EXPECT_EQ (positions[0].getNumber(), c.number);
        EXPECT_EQ (positions[0].getValue(), c.value);
        EXPECT_EQ (positions[0].getTimestamp(), c.timestamp);
        EXPECT_EQ (positions[0].getChannel(), 1);
        EXPECT_EQ (root.getLastClockGridIndex(), 4) << "the step before the boundary";
    }

    // No boundary inside the block, a stopped transport and no grid give
    // nothing.
    setPlayHead (true, 1.01);
    mc.renderRoot (blockSize);
    EXPECT_TRUE (eventsOfType (root, VantorEvent::Type::SongPosition).empty());

    setPlayHead (false, 1.25 - 100.5 / 24000.0);
    mc.renderRoot (blockSize);
    EXPECT_TRUE (eventsOfType (root, VantorEvent::Type::SongPosition).empty());

    setPlayHead (true, 1.25 - 100.5 / 24000.0);
    root.setClockGrid (ModulatorSynth::noClockGrid);
    mc.renderRoot (blockSize);
    EXPECT_TRUE (eventsOfType (root, VantorEvent::Type::SongPosition).empty());

    // Grid indexes and positions that a script may set far beyond any
    // musical use make no step count beyond a whole number's reach.
    for (const auto grid : { 62, 63, 1023, 4000 })
    {
        root.setClockGrid (grid);
        setPlayHead (true, 1.0e6);
        mc.renderRoot (blockSize);
        EXPECT_LE (eventsOfType (root, VantorEvent::Type::SongPosition).size(), 1u) << grid;
    }
}

TEST_F (Transport, StartAndStopAreSentOncePerChange)
{
    // Nothing set: not playing, nothing sent.
    mc.renderRoot (blockSize);
    EXPECT_TRUE (eventsOfType (root, VantorEvent::Type::MidiStart).empty());
    EXPECT_TRUE (eventsOfType (root, VantorEvent::Type::MidiStop).empty());

    setPlayHead (true, 0.0);
    mc.renderRoot (blockSize);
    const auto starts = eventsOfType (root, VantorEvent::Type::MidiStart);
    ASSERT_EQ (starts.size(), 1u);
    EXPECT_EQ (starts[0].getTimestamp(), 0);
    EXPECT_EQ (starts[0].getChannel(), 1);
    EXPECT_TRUE (root.isTransportPlaying());

    for (int i = 0; i < 3; ++i)
    {
        mc.renderRoot (blockSize);
        EXPECT_TRUE (eventsOfType (root, VantorEvent::Type::MidiStart).empty()) << "block " << i;
    }

    setPlayHead (false, 0.0);
    mc.renderRoot (blockSize);
    EXPECT_EQ (eventsOfType (root, VantorEvent::Type::MidiStop).size(), 1u);
    mc.renderRoot (blockSize);
    EXPECT_TRUE (eventsOfType (root, VantorEvent::Type::MidiStop).empty());
}

TEST_F (Transport, OnlyTheRootChainMakesTransportEvents)
{
    startEngine (mc);
    auto& sine = mc.addSine ("Sine");
    setPlayHead (true, 0.0);

    // The child sees the root's start; a generator outside the root makes
    // none of its own.
    mc.renderRoot (blockSize);
    EXPECT_EQ (eventsOfType (sine, VantorEvent::Type::MidiStart).size(), 1u);

    SineSynth loose (&mc, "Loose", 2);
    loose.prepareToPlay (rate, blockSize);
    renderBlock (loose, blockSize);
    EXPECT_TRUE (eventsOfType (loose, VantorEvent::Type::MidiStart).empty());
}

//==============================================================================
TEST_F (Events, VolumeFadesMoveOnlyTheVoicesOfTheirNote)
{
    renderBlock (synth, blockSize, { noteOnAt (60, 1, 0), noteOnAt (64, 2, 0) });
    auto* faded = synth.voice (0);
    auto* other = synth.voice (1);

    // 100 ms at 48 kHz: a ramp over 4800 samples to -100 dB (gain 0).
    renderBlock (synth, blockSize, { VantorEvent::createVolumeFade (1, 100, -100) });
    EXPECT_TRUE (faded->isVolumeFadeActive());
    EXPECT_NEAR (faded->getEventGain(), 1.0f - 512.0f / 4800.0f, 1.0e-4f);
    EXPECT_EQ (other->getEventGain(), 1.0f);

    // The same fade again does not restart the ramp.
    renderBlock (synth, blockSize, { VantorEvent::createVolumeFade (1, 100, -100) });
    EXPECT_NEAR (faded->getEventGain(), 1.0f - 1024.0f / 4800.0f, 1.0e-4f);

    // A fade of 0 ms jumps; a gain of exactly 0 kills the voice at its next
    // render and the kill fade-out ends it.
    renderBlock (synth, blockSize, { VantorEvent::createVolumeFade (1, 0, -100) });
    EXPECT_EQ (faded->getEventGain(), 0.0f);
    EXPECT_TRUE (faded->isBeingKilled() || ! faded->isActive());

    renderBlock (synth, blockSize);
    renderBlock (synth, blockSize);
    EXPECT_FALSE (faded->isActive());
    EXPECT_TRUE (other->isActive());
    EXPECT_FALSE (other->isBeingKilled());

    // +6 dB at once.
    renderBlock (synth, blockSize, { VantorEvent::createVolumeFade (2, 0, 6) });
    EXPECT_NEAR (other->getEventGain(), std::pow (10.0f, 0.3f), 1.0e-5f);
}

TEST_F (Events, PitchFadesMoveTheVoicePitch)
{
    renderBlock (synth, blockSize, { noteOnAt (69, 1, 0), noteOnAt (57, 2, 0) });
    auto* fast = synth.voice (0);
    auto* slow = synth.voice (1);
    const auto startDelta = fast->getStartUptimeDelta();
    ASSERT_NEAR (startDelta, 440.0 / rate, 1.0e-12);

    // +12 semitones in 0 ms: twice the pitch at once.
    renderBlock (synth, blockSize, { VantorEvent::createPitchFade (1, 0, 12, 0) });
    EXPECT_EQ (fast->getEventPitchFactor(), 2.0);
    EXPECT_NEAR (fast->getUptimeDelta(), 2.0 * startDelta, 1.0e-12);
    EXPECT_EQ (slow->getEventPitchFactor(), 1.0) << "another note's voice";

    // 100 ms at 48 kHz: a ramp over 4800 samples carried by per-sample
    // pitch values.
    const auto uptimeBefore = slow->getUptime();
    renderBlock (synth, blockSize, { VantorEvent::createPitchFade (2, 100, 12, 0) });

    EXPECT_TRUE (slow->isPitchFadeActive());
    EXPECT_NEAR (slow->getEventPitchFactor(), 1.0 + 512.0 / 4800.0, 1.0e-9);

    // The voice moved by the sum of the ramp's factors: 512 samples between
    // 1 + 1/4800 and 1 + 512/4800.
    const auto expected = slow->getStartUptimeDelta() * (512.0 + (512.0 * 513.0 / 2.0) / 4800.0);
    EXPECT_NEAR (slow->getUptime() - uptimeBefore, expected, 1.0e-6);

    for (int i = 0; i < 9; ++i)
        renderBlock (synth, blockSize);

    EXPECT_FALSE (slow->isPitchFadeActive());
    EXPECT_EQ (slow->getEventPitchFactor(), 2.0);
    EXPECT_NEAR (slow->updateUptimeDelta(), 2.0 * slow->getStartUptimeDelta(), 1.0e-12);

    // Fine detune: -100 cents and +1 semitone cancel out.
    renderBlock (synth, blockSize, { VantorEvent::createPitchFade (1, 0, 1, -100) });
    EXPECT_EQ (fast->getEventPitchFactor(), 1.0);
}

TEST_F (Events, TheStartEventSetsGainAndPitchOfTheNote)
{
    auto e = noteOnAt (60, 1, 0);
    e.setGain (-100);
    e.setCoarseDetune (-12);
    e.setTransposeAmount (2);

    renderBlock (synth, blockSize, { e });
    auto* v = synth.voice (0);
    EXPECT_EQ (v->getEventGain(), 0.0f);
    EXPECT_EQ (v->getEventPitchFactor(), 0.5);
    EXPECT_EQ (v->getTransposeAmount(), 2);
    EXPECT_NEAR (v->getStartUptimeDelta(), SineVoice::frequencyOf (62) / rate, 1.0e-12) << "the transposed note";

    // The start offset is part of the start event.
    v->addToStartOffset (100);
    EXPECT_EQ (v->getStartEvent().getStartOffset(), 100);
}

//==============================================================================
// Notes and pedals.

VantorEvent controllerAt (int number, int value, int channel, int timestamp = 0)
{
    VantorEvent e (VantorEvent::Type::Controller, (std::uint8_t) number, (std::uint8_t) value, (std::uint8_t) channel);
    e.setTimestamp (timestamp);
    return e;
}

// The active voice that plays this note (null when none does).
SineVoice* voiceOn (SineSynth& s, int note)
{
    for (int i = 0; i < s.getNumVoices(); ++i)
        if (auto* v = s.voice (i); v->isActive() && v->getCurrentlyPlayingNote() == note)
            return v;

    return nullptr;
}

TEST_F (Events, TheSustainPedalHoldsReleasedNotesOfItsOwnChannel)
{
    // Controller values above 63 press the pedal, 63 and below lift it.
    renderBlock (synth, blockSize, { noteOnAt (60, 1, 0, 1), noteOnAt (62, 2, 0, 2), noteOnAt (67, 3, 0, 1),
                                     controllerAt (64, 64, 1, 8) });
    auto* held = voiceOn (synth, 60);
    auto* otherChannel = voiceOn (synth, 62);
    auto* keyStillDown = voiceOn (synth, 67);
    ASSERT_NE (held, nullptr);
    ASSERT_NE (otherChannel, nullptr);
    ASSERT_NE (keyStillDown, nullptr);

    EXPECT_TRUE (held->isSustainPedalDown());
    EXPECT_FALSE (otherChannel->isSustainPedalDown()) << "channel 1's pedal";

    // The note-offs: channel 1's voice stays, channel 2's ends; a note
    // started while the pedal is down is sustained as well.
    renderBlock (synth, blockSize, { noteOffAt (60, 1, 0, 1), noteOffAt (62, 2, 0, 2), noteOnAt (64, 4, 8, 1) });
    EXPECT_TRUE (held->isActive());
    EXPECT_FALSE (held->isKeyDown());
    EXPECT_FALSE (held->isReleased());
    EXPECT_EQ (voiceOn (synth, 62), nullptr);

    auto* lateNote = voiceOn (synth, 64);
    ASSERT_NE (lateNote, nullptr);
    EXPECT_TRUE (lateNote->isSustainPedalDown()) << "started while the pedal was down";

    renderBlock (synth, blockSize, { noteOffAt (64, 4, 0, 1) });
    EXPECT_TRUE (lateNote->isActive());

    // Lifting the pedal releases every voice of the channel whose key is up;
    // a key that is still down keeps its voice.
    renderBlock (synth, blockSize, { controllerAt (64, 63, 1) });
    EXPECT_EQ (voiceOn (synth, 60), nullptr);
    EXPECT_EQ (voiceOn (synth, 64), nullptr);
    EXPECT_EQ (voiceOn (synth, 67), keyStillDown);
    EXPECT_FALSE (keyStillDown->isSustainPedalDown());
    EXPECT_EQ (synth.getNumActiveVoices(), 1);

    // Without the pedal a new note ends at its note-off.
    renderBlock (synth, blockSize, { noteOnAt (72, 5, 0, 1) });
    ASSERT_NE (voiceOn (synth, 72), nullptr);
    EXPECT_FALSE (voiceOn (synth, 72)->isSustainPedalDown());
    renderBlock (synth, blockSize, { noteOffAt (72, 5, 0, 1) });
    EXPECT_EQ (voiceOn (synth, 72), nullptr);
}

TEST_F (Events, TheSostenutoPedalHoldsOnlyTheNotesSoundingWhenItWasPressed)
{
    renderBlock (synth, blockSize, { noteOnAt (60, 1, 0), controllerAt (66, 127, 1, 8), noteOnAt (64, 2, 16) });
    auto* before = voiceOn (synth, 60);
    auto* after = voiceOn (synth, 64);
    ASSERT_NE (before, nullptr);
    ASSERT_NE (after, nullptr);
    EXPECT_TRUE (before->isSostenutoPedalDown());
    EXPECT_FALSE (after->isSostenutoPedalDown());

    renderBlock (synth, blockSize, { noteOffAt (60, 1, 0), noteOffAt (64, 2, 0) });
    EXPECT_EQ (voiceOn (synth, 60), before) << "held by the pedal";
    EXPECT_EQ (voiceOn (synth, 64), nullptr) << "pressed after the pedal: ends at its note-off";

    // The soft pedal changes nothing here.
    renderBlock (synth, blockSize, { controllerAt (67, 127, 1) });
    EXPECT_EQ (voiceOn (synth, 60), before);

    renderBlock (synth, blockSize, { controllerAt (66, 0, 1) });
    EXPECT_EQ (voiceOn (synth, 60), nullptr);
    EXPECT_EQ (synth.getNumActiveVoices(), 0);
}

TEST_F (Events, AnAllNotesOffStopsTheVoicesOfItsChannelAndLiftsEveryPedal)
{
    renderBlock (synth, blockSize, { noteOnAt (60, 1, 0, 1), noteOnAt (62, 2, 0, 2), noteOnAt (64, 3, 0, 3),
                                     controllerAt (64, 127, 1, 8), controllerAt (64, 127, 2, 8) });
    auto* first = voiceOn (synth, 60);
    auto* second = voiceOn (synth, 62);
    auto* third = voiceOn (synth, 64);
    ASSERT_TRUE (first != nullptr && second != nullptr && third != nullptr);

    // Handled on its own, between two sub-blocks: the voices of channel 2
    // are stopped although their pedal is down; the others are not released
    // (their envelopes see the event themselves and end them in the next
    // sub-block).
    synth.handleVantorEvent (VantorEvent (VantorEvent::Type::AllNotesOff, 0, 0, 2));
    EXPECT_FALSE (second->isActive());
    EXPECT_TRUE (first->isActive());
    EXPECT_FALSE (first->isReleased());
    EXPECT_TRUE (third->isActive());
    EXPECT_FALSE (third->isReleased());

    renderBlock (synth, blockSize);
    EXPECT_EQ (synth.getNumActiveVoices(), 0);

    // Every channel's pedal was lifted: a new note on channel 1 is not
    // sustained and ends at its note-off.
    renderBlock (synth, blockSize, { noteOnAt (67, 4, 0, 1), noteOnAt (69, 5, 0, 4) });
    auto* fresh = voiceOn (synth, 67);
    ASSERT_NE (fresh, nullptr);
    EXPECT_FALSE (fresh->isSustainPedalDown());

    // Channel 0 stops the voices of every channel.
    synth.handleVantorEvent (VantorEvent (VantorEvent::Type::AllNotesOff, 0, 0, 0));
    EXPECT_EQ (voiceOn (synth, 67), nullptr);
    EXPECT_EQ (voiceOn (synth, 69), nullptr);
    EXPECT_EQ (synth.getNumActiveVoices(), 0);
}

// A sound for a range of notes and velocities.
class RangeSound : public ModulatorSynthSound
{
public:
    RangeSound (int low, int high, int minVelocity) : lowNote (low), highNote (high), lowVelocity (minVelocity) {}

    bool appliesToNote (int note) override { return note >= lowNote && note <= highNote; }
    bool appliesToChannel (int channel) override { return channel == 1; }
    bool appliesToVelocity (int velocity) override { return velocity >= lowVelocity; }

private:
    const int lowNote, highNote, lowVelocity;
};

TEST_F (Events, ANoteOnStartsTheSoundsOfItsTransposedNoteVelocityAndChannel)
{
    synth.clearSounds();
    synth.addSound (new RangeSound (60, 64, 30));
    synth.addSound (new RangeSound (64, 70, 0));

    struct Case
    {
        int note, transpose, velocity, channel, numSounds;
    };

    const Case cases[] = {
        { 58, 2, 100, 1, 1 },  // plays 60
        { 63, 1, 100, 1, 2 },  // plays 64, which both sounds cover
        { 63, 2, 100, 1, 1 },  // plays 65
        { 62, -3, 100, 1, 0 }, // plays 59
        { 62, 0, 29, 1, 0 },   // too soft for the first sound
        { 62, 0, 30, 1, 1 },
        { 62, 0, 100, 2, 0 },  // another channel
    };

    for (const auto& c : cases)
    {
        auto e = noteOnAt (c.note, 1, 0, c.channel);
        e.setTransposeAmount ((std::int8_t) c.transpose);
        e.setVelocity ((std::uint8_t) c.velocity);
        EXPECT_EQ (synth.collectSoundsToBeStarted (e), c.numSounds) << c.note << " + " << c.transpose << " at " << c.velocity;
    }

    // A note-on without a sound starts nothing; with two sounds it starts
    // two voices.
    auto silent = noteOnAt (50, 7, 0);
    renderBlock (synth, blockSize, { silent });
    EXPECT_EQ (synth.getNumActiveVoices(), 0);

    renderBlock (synth, blockSize, { noteOnAt (64, 8, 0) });
    EXPECT_EQ (synth.getNumActiveVoices(), 2);

    // The library's note-on: the velocity 0 ... 1 becomes 0 ... 127
    // (truncated) in the start event.
    synth.noteOn (1, 61, 0.5f);
    auto* v = voiceOn (synth, 61);
    ASSERT_NE (v, nullptr);
    EXPECT_EQ (v->getStartEvent().getType(), VantorEvent::Type::NoteOn);
    EXPECT_EQ (v->getStartEvent().getVelocity(), 63);
    EXPECT_EQ (v->getStartEvent().getChannel(), 1);
}

} // namespace
} // namespace vantor::test
