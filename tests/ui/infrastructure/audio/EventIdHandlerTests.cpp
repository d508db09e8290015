#include "ui/infrastructure/audio/EventIdHandler.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace vantor
{
namespace
{

using Type = VantorEvent::Type;

VantorEvent noteOn (int note, int channel = 1)
{
    return VantorEvent (Type::NoteOn, (std::uint8_t) note, 100, (std::uint8_t) channel);
}

VantorEvent noteOff (int note, int channel = 1)
{
    return VantorEvent (Type::NoteOff, (std::uint8_t) note, 0, (std::uint8_t) channel);
}

VantorEvent allNotesOff()
{
    return VantorEvent (Type::AllNotesOff, 123, 0, 1);
}

// Owns the engine buffer and the handler, and runs blocks of events through
// them as the block processing does.
struct IdFixture
{
    VantorEventBuffer buffer;
    std::unique_ptr<EventIdHandler> handler = std::make_unique<EventIdHandler> (buffer);

    std::vector<VantorEvent> runBlock (const std::vector<VantorEvent>& events)
    {
        buffer.clear();
        int t = 0;
        for (auto e : events)
        {
            e.setTimestamp (t++);
            buffer.addEvent (e);
        }

        handler->handleEventIds();

        std::vector<VantorEvent> out;
        for (int i = 0; i < buffer.getNumUsed(); ++i)
            out.push_back (buffer.getEvent (i));
        return out;
    }
};

TEST (EventIdHandler, NoteOffTakesTheIdAndPitchBytesOfItsNoteOn)
{
    IdFixture f;

    auto on = noteOn (48);
    on.setTransposeAmount (-3);
    on.setGain (-6);
    on.setCoarseDetune (2);
    on.setFineDetune (-25);

    const auto first = f.runBlock ({ on });
    ASSERT_NE (first[0].getEventId(), 0);

    const auto second = f.runBlock ({ noteOff (48) });
    EXPECT_EQ (second[0].getEventId(), first[0].getEventId());
    EXPECT_EQ (second[0].getTransposeAmount(), -3);
    EXPECT_EQ (second[0].getGain(), -6);
    EXPECT_EQ (second[0].getCoarseDetune(), 2);
    EXPECT_EQ (second[0].getFineDetune(), -25);
    EXPECT_FALSE (second[0].isIgnored());

    // The note was forgotten: a second note-off ends nothing.
    const auto third = f.runBlock ({ noteOff (48) });
    EXPECT_TRUE (third[0].isIgnored());
}

TEST (EventIdHandler, EveryNoteOnGetsAFreshIdAndRepeatedNotesPairInOrder)
{
    IdFixture f;

    const auto ons = f.runBlock ({ noteOn (60), noteOn (60), noteOn (62) });
    EXPECT_EQ (ons[0].getEventId(), 1);
    EXPECT_EQ (ons[1].getEventId(), 2);
    EXPECT_EQ (ons[2].getEventId(), 3);

    const auto offs = f.runBlock ({ noteOff (60), noteOff (60), noteOff (62) });
    EXPECT_EQ (offs[0].getEventId(), 1);
    EXPECT_EQ (offs[1].getEventId(), 2);
    EXPECT_EQ (offs[2].getEventId(), 3);

    for (const auto& e : offs)
        EXPECT_FALSE (e.isIgnored());
}

TEST (EventIdHandler, StrayNoteOffGetsAFreshIdAndIsIgnored)
{
    IdFixture f;
    f.runBlock ({ noteOn (60) }); // id 1

    const auto out = f.runBlock ({ noteOff (61), noteOff (60, 2) });
    EXPECT_EQ (out[0].getEventId(), 2);
    EXPECT_EQ (out[1].getEventId(), 3);
    EXPECT_TRUE (out[0].isIgnored());
    EXPECT_TRUE (out[1].isIgnored());

    // Voices never see them.
    VantorEventBuffer::Iterator it (f.buffer);
    EXPECT_EQ (it.getNextEventPointer (true), nullptr);

    // Other event types pass untouched.
    const VantorEvent cc (Type::Controller, 1, 64, 1);
    EXPECT_EQ (f.runBlock ({ cc })[0], cc);
}

TEST (EventIdHandler, AllNotesOffEmptiesTheKeyTableButHeldNotesStillPair)
{
    IdFixture f;
    const auto ons = f.runBlock ({ noteOn (60), noteOn (64, 3) });

    const auto panic = f.runBlock ({ allNotesOff() });
    EXPECT_EQ (panic[0], allNotesOff()); // keeps its values

    // A new note on a key that was held goes to the (now empty) key table.
    const auto again = f.runBlock ({ noteOn (60) });
    EXPECT_EQ (again[0].getEventId(), 3);

    const auto offs = f.runBlock ({ noteOff (60), noteOff (60), noteOff (64, 3) });
    EXPECT_EQ (offs[0].getEventId(), 3);                    // the new note first
    EXPECT_EQ (offs[1].getEventId(), ons[0].getEventId());  // then the one held before
    EXPECT_EQ (offs[2].getEventId(), ons[1].getEventId());
    for (const auto& e : offs)
        EXPECT_FALSE (e.isIgnored());

    // Nothing is left to pair.
    EXPECT_TRUE (f.runBlock ({ noteOff (60) })[0].isIgnored());
    EXPECT_TRUE (f.runBlock ({ noteOff (64, 3) })[0].isIgnored());
}

// Notes of a key struck again after an all-notes-off end before the notes
// that the all-notes-off ended: no newer note is left sounding.
TEST (EventIdHandler, NoteOffsAfterAnAllNotesOffEndTheSoundingNotesFirst)
{
    struct Case
    {
        const char* name;
        int heldBefore;                 // strikes of key 60 before the all-notes-off
        int struckAfter;                // strikes after it
        std::vector<int> expectedOffIds; // the ids of the note-offs that follow, in order
    };

    const std::vector<Case> cases = {
        // Note-ons 1 (held), 2 and 3 (after): 2 from the key table, then 3.
        { "one held, two struck", 1, 2, { 2, 3, 1 } },
        // The second held note sat in the overflow list before the
        // all-notes-off: it ended with the first (ended notes pair in list
        // order, and the first held note joined the list after it).
        { "two held, two struck", 2, 2, { 3, 4, 2, 1 } },
        { "one held, one struck", 1, 1, { 2, 1 } },
        { "one held, none struck", 1, 0, { 1 } },
    };

    for (const auto& c : cases)
    {
        IdFixture f;

        f.runBlock (std::vector<VantorEvent> ((size_t) c.heldBefore, noteOn (60)));
        f.runBlock ({ allNotesOff() });

        if (c.struckAfter > 0)
            f.runBlock (std::vector<VantorEvent> ((size_t) c.struckAfter, noteOn (60)));

        std::vector<int> offIds;

        for (const auto& e : f.runBlock (std::vector<VantorEvent> (c.expectedOffIds.size(), noteOff (60))))
        {
            EXPECT_FALSE (e.isIgnored()) << c.name;
            offIds.push_back (e.getEventId());
        }

        EXPECT_EQ (offIds, c.expectedOffIds) << c.name;
        EXPECT_TRUE (f.runBlock ({ noteOff (60) })[0].isIgnored()) << c.name << ": nothing is left to pair";
    }
}

TEST (EventIdHandler, ChannelsShareKeyRowsAtTheEdges)
{
    struct Case
    {
        int onChannel, offChannel;
        bool paired;
    };

    const std::vector<Case> cases = {
        { 1, 1, true },
        { 0, 1, true },   // channel 0 counts as 1
        { 1, 0, true },
        { 16, 17, true }, // channels above 16 share the row of 16
        { 17, 200, true },
        { 1, 2, false },
        { 16, 15, false },
    };

    for (const auto& c : cases)
    {
        IdFixture f;
        const auto on = f.runBlock ({ noteOn (60, c.onChannel) })[0];
        const auto off = f.runBlock ({ noteOff (60, c.offChannel) })[0];

        EXPECT_EQ (! off.isIgnored(), c.paired) << c.onChannel << " -> " << c.offChannel;
        if (c.paired)
        {
            EXPECT_EQ (off.getEventId(), on.getEventId()) << c.onChannel << " -> " << c.offChannel;
        }
    }
}

TEST (EventIdHandler, NotesAbove127GetIdsWithoutAKeySlot)
{
    IdFixture f;

    const auto ons = f.runBlock ({ noteOn (200, 16), noteOn (128), noteOn (255, 17) });
    EXPECT_EQ (ons[0].getEventId(), 1);
    EXPECT_EQ (ons[1].getEventId(), 2);
    EXPECT_EQ (ons[2].getEventId(), 3);

    EXPECT_EQ (f.handler->getEventIdForNoteOff (noteOff (128)), 2);

    const auto offs = f.runBlock ({ noteOff (128), noteOff (255, 17), noteOff (200, 16), noteOff (201, 16) });
    EXPECT_EQ (offs[0].getEventId(), 2);
    EXPECT_EQ (offs[1].getEventId(), 3);
    EXPECT_EQ (offs[2].getEventId(), 1);
    EXPECT_TRUE (offs[3].isIgnored());

    // Artificial notes above 127 are stored under their id but have no
    // last-note entry.
    auto high = noteOn (130, 1);
    high.setArtificial();
    f.handler->storeArtificialNoteOn (high);
    EXPECT_TRUE (f.handler->isArtificialEventId (high.getEventId()));

    auto offWithoutId = noteOff (130, 1);
    offWithoutId.setArtificial();
    EXPECT_EQ (f.handler->getEventIdForNoteOff (offWithoutId), 0);
}

TEST (EventIdHandler, OverflowListHoldsAtMost255NotesPerHandler)
{
    IdFixture f;
    std::set<int> onIds;

    // 300 note-ons of one key: one in the key table, 255 in the overflow list,
    // the rest overwrite the spare slot.
    for (int block = 0; block < 3; ++block)
    {
        std::vector<VantorEvent> ons (100, noteOn (60));
        for (const auto& e : f.runBlock (ons))
            onIds.insert (e.getEventId());
    }

    ASSERT_EQ (onIds.size(), 300u);

    int paired = 0, ignored = 0;
    for (int block = 0; block < 3; ++block)
    {
        std::vector<VantorEvent> offs (100, noteOff (60));
        for (const auto& e : f.runBlock (offs))
        {
            if (e.isIgnored())
                ++ignored;
            else
            {
                ++paired;
                EXPECT_EQ (onIds.count (e.getEventId()), 1u);
            }
        }
    }

    EXPECT_EQ (paired, 1 + 255);
    EXPECT_EQ (ignored, 300 - 256);
}

TEST (EventIdHandler, ArtificialNotes)
{
    IdFixture f;
    f.runBlock ({ noteOn (60) }); // the counter is shared: id 1

    auto a = noteOn (64, 2);
    a.setArtificial();
    f.handler->storeArtificialNoteOn (a);
    EXPECT_EQ (a.getEventId(), 2);
    EXPECT_TRUE (f.handler->isArtificialEventId (2));
    EXPECT_FALSE (f.handler->isArtificialEventId (1));

    // The id of an artificial note-off is its own, else the last artificial
    // note of its channel (modulo 16) and key.
    auto off = noteOff (64, 2);
    off.setArtificial();
    EXPECT_EQ (f.handler->getEventIdForNoteOff (off), 2);
    off.setEventId (77);
    EXPECT_EQ (f.handler->getEventIdForNoteOff (off), 77);

    auto b = noteOn (64, 18); // 18 modulo 16: the row of channel 2
    b.setArtificial();
    f.handler->storeArtificialNoteOn (b);
    off.setEventId (0);
    EXPECT_EQ (f.handler->getEventIdForNoteOff (off), b.getEventId());

    // A note that already carries its id keeps it, and the counter stays.
    auto withId = noteOn (70, 1);
    withId.setEventId (500);
    f.handler->storeArtificialNoteOnWithId (withId);
    EXPECT_TRUE (f.handler->isArtificialEventId (500));
    auto next = noteOn (71);
    f.handler->storeArtificialNoteOn (next);
    EXPECT_EQ (next.getEventId(), b.getEventId() + 1);

    // Popping empties the slot.
    EXPECT_EQ (f.handler->popNoteOnFromEventId (2), a);
    EXPECT_EQ (f.handler->popNoteOnFromEventId (2), VantorEvent());
    EXPECT_FALSE (f.handler->isArtificialEventId (2));

    // Slots are shared modulo 16384.
    EXPECT_TRUE (f.handler->isArtificialEventId (500 + 16384));
}

TEST (EventIdHandler, RealNoteOffIdLookup)
{
    IdFixture f;
    const auto ons = f.runBlock ({ noteOn (60), noteOn (60), noteOn (61, 4) });

    EXPECT_EQ (f.handler->getEventIdForNoteOff (noteOff (60)), ons[0].getEventId());
    EXPECT_EQ (f.handler->getEventIdForNoteOff (noteOff (61, 4)), ons[2].getEventId());
    EXPECT_EQ (f.handler->getEventIdForNoteOff (noteOff (61, 5)), 0);

    f.runBlock ({ noteOff (60) });
    EXPECT_EQ (f.handler->getEventIdForNoteOff (noteOff (60)), ons[1].getEventId()); // from the overflow list
}

TEST (EventIdHandler, CounterWrapsAfter65535)
{
    IdFixture f;

    VantorEvent e = noteOn (60);
    for (int i = 1; i < 65535; ++i)
        f.handler->storeArtificialNoteOn (e);

    ASSERT_EQ (e.getEventId(), 65534);
    f.handler->storeArtificialNoteOn (e);
    EXPECT_EQ (e.getEventId(), 65535);
    f.handler->storeArtificialNoteOn (e);
    EXPECT_EQ (e.getEventId(), 0);
    f.handler->storeArtificialNoteOn (e);
    EXPECT_EQ (e.getEventId(), 1);
}

struct CountingChokeListener : EventIdHandler::ChokeListener
{
    void chokeMessageSent() override { ++calls; }
    int calls = 0;
};

TEST (EventIdHandler, ChokeListenersAreHeldWeaklyAndOnce)
{
    IdFixture f;
    CountingChokeListener a, b;
    auto c = std::make_unique<CountingChokeListener>();

    f.handler->addChokeListener (&a);
    f.handler->addChokeListener (&b);
    f.handler->addChokeListener (&a);
    f.handler->addChokeListener (c.get());
    f.handler->addChokeListener (nullptr);

    const auto& list = f.handler->getChokeListeners();
    ASSERT_EQ (list.size(), 3);
    EXPECT_EQ (list[0].get(), &a);
    EXPECT_EQ (list[1].get(), &b);

    c.reset();
    EXPECT_EQ (list[2].get(), nullptr);

    f.handler->removeChokeListener (&a);
    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (list[0].get(), &b);
}

TEST (EventIdHandler, ASlotNeverWrittenReadsAsEmptyWhateverItsMemoryHeld)
{
    // The table's storage is not cleared when a handler is made: a handler
    // made where a full one lay (the allocator hands the same block back)
    // must still answer "nothing stored" for every slot it did not fill.
    {
        IdFixture full;

        for (int id = 1; id <= EventIdHandler::numArtificialSlots; ++id)
        {
            auto on = noteOn (60 + id % 8, 1 + id % 16);
            on.setArtificial();
            on.setEventId ((std::uint16_t) id);
            full.handler->storeArtificialNoteOnWithId (on);
        }
    }

    IdFixture f;
    auto kept = noteOn (62, 3);
    kept.setArtificial();
    kept.setEventId (9);
    f.handler->storeArtificialNoteOnWithId (kept);

    // An event of type Empty stored under an id is given back as stored, but
    // the id is no artificial note.
    VantorEvent emptyWithFields (VantorEvent::Type::Empty, 5, 6, 7);
    emptyWithFields.setEventId (11);
    f.handler->storeArtificialNoteOnWithId (emptyWithFields);

    for (int id : { 1, 2, 8, 10, 12, 4000, EventIdHandler::numArtificialSlots - 1, EventIdHandler::numArtificialSlots })
    {
        EXPECT_FALSE (f.handler->isArtificialEventId ((std::uint16_t) id)) << id;
        EXPECT_EQ (f.handler->popNoteOnFromEventId ((std::uint16_t) id), VantorEvent()) << id;
    }

    EXPECT_FALSE (f.handler->isArtificialEventId (11));
    EXPECT_EQ (f.handler->popNoteOnFromEventId (11), emptyWithFields);
    EXPECT_EQ (f.handler->popNoteOnFromEventId (11), VantorEvent());

    EXPECT_TRUE (f.handler->isArtificialEventId (9));
    EXPECT_EQ (f.handler->popNoteOnFromEventId (9), kept);
    EXPECT_EQ (f.handler->popNoteOnFromEventId (9), VantorEvent());
}

} // namespace
} // namespace vantor
