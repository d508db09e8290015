// Which voice a note takes: retriggered notes, the library's stealing, the
// choke-group kill and the uniform voice handler shared by the generators of
// a container.

#include "tests/core/tree/synth/RootChainTestSupport.h"

#include "core/tree/synth/UniformVoiceHandler.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

struct Voices : public ::testing::Test
{
    Voices()
    {
        startEngine (mc);
        synth.addHoldEnvelope();
        synth.prepareToPlay (rate, blockSize);
    }

    RootTestController mc;
    SineSynth synth { &mc, "Sine", 8 };
};

TEST_F (Voices, ARetriggeredNoteKillsTheVoiceOfAnotherEventOnItsChannel)
{
    struct Case
    {
        const char* what;
        int note, channel;
        std::uint16_t eventId;
        bool mpe, killsTheFirstVoice;
    };

    const Case cases[] = {
        { "same key and channel, another event", 60, 1, 2, false, true },
        { "same key, another channel", 60, 2, 2, false, false },
        { "same key, another channel, MPE on", 60, 2, 2, true, true },
        { "another key", 61, 1, 2, false, false },
        { "another key, MPE on", 61, 3, 2, true, false },
    };

    auto& mpe = mc.getMidiControlAutomationHandler().getMPEData();

    for (const auto& c : cases)
    {
        mpe.setEnabled (c.mpe);
        synth.resetAllVoices();
        renderBlock (synth, blockSize, { noteOnAt (60, 1, 0) });
        renderBlock (synth, blockSize, { noteOnAt (c.note, c.eventId, 0, c.channel) });

        EXPECT_EQ (synth.voice (0)->isBeingKilled(), c.killsTheFirstVoice) << c.what;
        EXPECT_TRUE (synth.voice (1)->isActive()) << c.what;
    }

    mpe.setEnabled (false);

    // The very same note-on again leaves its own voice alone.
    synth.resetAllVoices();
    renderBlock (synth, blockSize, { noteOnAt (60, 1, 0) });
    synth.noteOnForEvent (synth.voice (0)->getStartEvent());
    EXPECT_FALSE (synth.voice (0)->isBeingKilled());
    EXPECT_TRUE (synth.voice (1)->isActive());

    // With kill-retriggered-notes off nothing is killed.
    synth.resetAllVoices();
    synth.setKillRetriggeredNote (false);
    renderBlock (synth, blockSize, { noteOnAt (60, 1, 0) });
    renderBlock (synth, blockSize, { noteOnAt (60, 2, 0) });
    EXPECT_FALSE (synth.voice (0)->isBeingKilled());
}

TEST_F (Voices, StealingSparesTheLowestAndHighestHeldNotes)
{
    // Stealing is asked for when every voice sounds: three voices, three
    // notes.
    SineSynth full (&mc, "Full", 3);
    full.setVoiceLimit (8); // no room is made before the notes start
    full.addHoldEnvelope();
    full.prepareToPlay (rate, blockSize);
    renderBlock (full, blockSize, { noteOnAt (40, 1, 0), noteOnAt (60, 2, 0), noteOnAt (72, 3, 0) });
    ASSERT_EQ (full.getNumActiveVoices(), 3);

    auto& synth = full;
    auto* sound = synth.getSound (0).get();
    auto* on40 = synth.voice (0);
    auto* on60 = synth.voice (1);
    auto* on72 = synth.voice (2);

    // All three held: 40 and 72 are protected, 60 is the oldest of the rest.
    EXPECT_EQ (synth.findVoiceToSteal (sound, 1, 50), on60);

    // The voice of the requested note goes first, protected or not.
    EXPECT_EQ (synth.findVoiceToSteal (sound, 1, 72), on72);

    // The key of 60 is up (no pedal): a releasing voice.
    on60->setKeyDown (false);
    EXPECT_EQ (synth.findVoiceToSteal (sound, 1, 50), on60);

    // A voice that is being killed already is taken before anything else.
    on40->killVoice();
    EXPECT_EQ (synth.findVoiceToSteal (sound, 1, 72), on40);
}

TEST_F (Voices, StealingGoesByAgeNotByThePlaceInTheVoiceArray)
{
    SineSynth full (&mc, "Full", 4);
    full.setVoiceLimit (8);
    full.addHoldEnvelope();
    full.prepareToPlay (rate, blockSize);

    // Voice 1 ends and is taken again by the newest note: the array order
    // is no longer the order of age.
    renderBlock (full, blockSize, { noteOnAt (40, 1, 0), noteOnAt (50, 2, 0), noteOnAt (60, 3, 0), noteOnAt (72, 4, 0) });
    renderBlock (full, blockSize, { noteOffAt (50, 2, 0) });
    renderBlock (full, blockSize, { noteOnAt (55, 5, 0) });
    ASSERT_EQ (full.voice (1)->getCurrentlyPlayingNote(), 55);
    ASSERT_EQ (full.getNumActiveVoices(), 4);

    // 40 and 72 are protected; of 55 and 60 the older (60) goes.
    EXPECT_EQ (full.findVoiceToSteal (full.getSound (0).get(), 1, 45), full.voice (2));
}

TEST_F (Voices, AVoiceBusyOnAnotherThreadIsNeitherTakenNorStolen)
{
    // Free but busy: the next free voice takes the note; every free voice
    // busy: the note is dropped.
    synth.voice (0)->busyOffThread.store (true);
    renderBlock (synth, blockSize, { noteOnAt (60, 1, 0) });
    EXPECT_FALSE (synth.voice (0)->isActive()) << "the busy voice took the note";
    EXPECT_TRUE (synth.voice (1)->isActive());

    synth.resetAllVoices();

    for (int i = 0; i < 8; ++i)
        synth.voice (i)->busyOffThread.store (true);

    renderBlock (synth, blockSize, { noteOnAt (62, 2, 0) });
    EXPECT_EQ (synth.getNumActiveVoices(), 0) << "a note started on a busy voice";

    // Stealing passes over a busy voice, also one being killed or playing
    // the requested note.
    SineSynth full (&mc, "Full", 3);
    full.setVoiceLimit (8);
    full.addHoldEnvelope();
    full.prepareToPlay (rate, blockSize);
    renderBlock (full, blockSize, { noteOnAt (40, 1, 0), noteOnAt (60, 2, 0), noteOnAt (72, 3, 0) });
    ASSERT_EQ (full.getNumActiveVoices(), 3);

    auto* sound = full.getSound (0).get();
    auto* on60 = full.voice (1);
    on60->busyOffThread.store (true);
    EXPECT_NE (full.findVoiceToSteal (sound, 1, 50), on60);
    EXPECT_NE (full.findVoiceToSteal (sound, 1, 60), on60);
    on60->killVoice();
    EXPECT_NE (full.findVoiceToSteal (sound, 1, 50), on60);
    on60->busyOffThread.store (false);
}

TEST_F (Voices, AChokeKillsTheNoteOnEveryChannel)
{
    synth.setKillRetriggeredNote (false);
    renderBlock (synth, blockSize, { noteOnAt (60, 1, 0, 1), noteOnAt (60, 2, 0, 2), noteOnAt (62, 3, 0, 1) });

    synth.killVoicesWithNote (60);

    EXPECT_TRUE (synth.voice (0)->isBeingKilled());
    EXPECT_TRUE (synth.voice (1)->isBeingKilled()) << "channel 2";
    EXPECT_FALSE (synth.voice (2)->isBeingKilled()) << "another note";
}

TEST_F (Voices, ScaleValuesGoToTheVoiceAtTheIndex)
{
    synth.setScaleValueForVoice (3, 0.5f);
    synth.setScaleValueForVoice (3, 0.25);
    EXPECT_EQ (synth.voice (3)->getFloatScaleValue(), 0.5f);
    EXPECT_EQ (synth.voice (3)->getDoubleScaleValue(), 0.25);

    synth.setScaleValueForVoice (-4, 0.75f);
    EXPECT_EQ (synth.voice (0)->getFloatScaleValue(), 0.75f) << "a negative index acts on voice 0";

    synth.setScaleValueForVoice (8, 0.1f); // beyond the voices: nothing
}

//==============================================================================
struct UniformVoices : public ::testing::Test
{
    UniformVoices()
    {
        startEngine (mc);
        root.prepareToPlay (rate, blockSize);
        root.setUniformVoiceHandler (true, nullptr);
        handler = root.getOwnedUniformVoiceHandler();
    }

    RootTestController mc;
    ModulatorSynthChain& root = mc.getRoot();
    SineSynth& a = mc.addSine ("A");
    SineSynth& b = mc.addSine ("B");
    UniformVoiceHandler* handler = nullptr;
};

TEST_F (UniformVoices, EveryGeneratorOfTheContainerSharesTheHandler)
{
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (a.getUniformVoiceHandler(), handler);
    EXPECT_EQ (b.getUniformVoiceHandler(), handler);
    EXPECT_EQ (root.getUniformVoiceHandler(), handler);
    EXPECT_EQ (handler->getNumChildRecords(), 2);
    EXPECT_EQ (handler->getParentContainer(), &root);

    // Generators below a nested container get the same handler and a
    // record; the nested container itself gets none.
    auto* inner = new ModulatorSynthChain (&mc, "Inner", 8);
    root.getHandler()->add (inner, nullptr);
    auto& c = mc.addSine ("C", 8, inner);

    root.setUniformVoiceHandler (true, nullptr);
    auto* second = root.getOwnedUniformVoiceHandler();
    EXPECT_EQ (c.getUniformVoiceHandler(), second);
    EXPECT_EQ (inner->getOwnedUniformVoiceHandler(), nullptr);
    EXPECT_EQ (second->getNumChildRecords(), 3);
    EXPECT_NE (second->findRecord (&c), nullptr);

    // Switching it off drops it everywhere.
    root.setUniformVoiceHandler (false, nullptr);
    EXPECT_EQ (root.getOwnedUniformVoiceHandler(), nullptr);
    EXPECT_EQ (a.getUniformVoiceHandler(), nullptr);
    EXPECT_EQ (c.getUniformVoiceHandler(), nullptr);
}

TEST_F (UniformVoices, VoicesFollowTheTableAndFreeTheirEntries)
{
    // A note-on matching two sounds of one generator starts nothing there.
    a.addSound (new SineSound());
    mc.renderRoot (blockSize, { noteOnAt (60, 1, 0) });
    EXPECT_EQ (a.getNumActiveVoices(), 0);
    EXPECT_EQ (b.getNumActiveVoices(), 1);

    // A note-on the table knows takes the voice at its index.
    const auto noteOn = noteOnAt (64, 2, 0);
    handler->assignEntry (5, noteOn);
    handler->markVoice (&b, 5);

    mc.renderRoot (blockSize, { noteOn });
    EXPECT_TRUE (b.voice (5)->isActive());
    EXPECT_EQ (handler->getEntry (5).useCount, 1);
    EXPECT_EQ (handler->getEntry (5).event, noteOn) << "in use: kept after the block";

    // The voice ends: its bit leaves the record, the count goes down, and
    // the entry is freed after the block.
    mc.renderRoot (blockSize, { noteOffAt (64, 2, 0) });
    EXPECT_FALSE (b.voice (5)->isActive());
    EXPECT_EQ (handler->getEntry (5).useCount, 0);
    EXPECT_EQ (handler->getEntry (5).event.getType(), VantorEvent::Type::Empty);
    EXPECT_TRUE (handler->findRecord (&b)->empty);
}

TEST_F (UniformVoices, AnAllNotesOffEmptiesTheTable)
{
    handler->assignEntry (3, noteOnAt (70, 9, 0));
    handler->incrementUseCount (3);
    handler->markVoice (&a, 3);
    ASSERT_FALSE (handler->findRecord (&a)->empty);

    VantorEventBuffer events;
    events.addEvent (VantorEvent (VantorEvent::Type::AllNotesOff, 0, 0, 1));
    handler->processEventBuffer (events);

    EXPECT_TRUE (handler->findRecord (&a)->empty);
    EXPECT_EQ (handler->getEntry (3).useCount, 0);
    EXPECT_EQ (handler->getEntry (3).event.getType(), VantorEvent::Type::Empty);
    EXPECT_EQ (handler->getVoiceIndex (noteOnAt (70, 9, 0)), -1);
}

} // namespace
} // namespace vantor::test
