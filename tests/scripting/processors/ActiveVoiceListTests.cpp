// The active voice list of the network voices: a voice start resets the
// network for that voice and hands it the start event, later events reach
// the voices they concern by type, removal keeps the used slots packed; and
// the two scopes of the voice handler (the rendered voice, the starting
// voice of the resetter) with the reset requests they guard.

#include "tests/scripting/processors/NetworkVoiceTestSupport.h"
#include "scripting/processors/ActiveVoiceList.h"
#include "tests/nodes/envelope/EnvelopeTestSupport.h"
#include "nodes/core/NodeCallbacks.h"
#include "nodes/core/OpaqueNode.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor::test
{
namespace
{

using Type = VantorEvent::Type;

// Records the voice resets it is asked for.
using Resetter = nodalis::test::RecordingResetter;

struct ListFixture
{
    ListFixture() : network (voiceProbeNetwork()), handler (*network->getRootVoiceHandler()) {}

    void start (int voice, int note, int channel, std::uint16_t id)
    {
        list.startVoice (*network, handler, voice, eventOf (Type::NoteOn, note, 100, channel, id));
    }

    // The (voice, event) of every event step since the last call.
    std::vector<std::pair<int, VantorEvent>> sent (const VantorEvent& e)
    {
        voiceSteps().clear();
        list.sendEvent (*network, handler, e);

        std::vector<std::pair<int, VantorEvent>> r;

        for (const auto& s : voiceSteps())
            if (s.kind == 'e')
                r.push_back ({ s.voice, s.event });

        return r;
    }

    std::vector<int> voices() const
    {
        std::vector<int> v;

        for (int i = 0; i < list.getNumActiveVoices(); ++i)
            v.push_back (list.getEntry (i).voiceIndex);

        return v;
    }

    nodalis::DspNetwork::Ptr network;
    nodalis::VoiceHandler& handler;
    ActiveVoiceList list;
};

bool isZeroEntry (const ActiveVoiceList::Entry& e)
{
    return e.voiceIndex == 0 && e.event == VantorEvent();
}

} // namespace

TEST (ActiveVoiceList, AVoiceStartResetsThatVoiceThenHandsItTheStartEvent)
{
    ListFixture f;
    Resetter resetter;
    f.network->setVoiceKillerToUse (&resetter);

    voiceSteps().clear();
    f.start (4, 60, 1, 7);

    ASSERT_EQ (voiceSteps().size(), 2u);
    EXPECT_EQ (voiceSteps()[0].kind, 'r');
    EXPECT_EQ (voiceSteps()[0].voice, 4);
    EXPECT_EQ (voiceSteps()[0].startingVoice, 4) << "the resetter knows the starting voice while the network resets";
    EXPECT_EQ (voiceSteps()[1].kind, 'e');
    EXPECT_EQ (voiceSteps()[1].voice, 4);
    EXPECT_EQ (voiceSteps()[1].startingVoice, -1) << "the starting mark ends with the reset";
    EXPECT_EQ (voiceSteps()[1].event.getEventId(), 7);
    EXPECT_EQ (f.handler.voiceIndex.load(), -1);
    EXPECT_EQ (f.voices(), (std::vector<int> { 4 }));
}

// The caller holds the read side of the network lock; a writer that came
// just after it takes the lock's spin word and waits for that reader to
// leave. A second try of the lock inside the list fails then: the start
// event and later events must reach the network all the same (a dropped
// note-off would leave the voice held by its envelope for ever). The spin
// word is taken here by a writer's entry that found no reader.
TEST (ActiveVoiceList, EventsReachTheNetworkWhileAWriterWaitsForTheCaller)
{
    ListFixture f;
    auto& lock = f.network->getProcessLock();
    voiceSteps().clear();

    lock.enterWrite();
    ASSERT_TRUE (lock.isSpinWordTaken());
    f.start (2, 60, 1, 5);
    const auto startSteps = voiceSteps();
    const auto offs = f.sent (eventOf (Type::NoteOff, 60, 0, 1, 5));
    lock.exitWrite();

    EXPECT_EQ (f.voices(), (std::vector<int> { 2 }));
    ASSERT_EQ (startSteps.size(), 2u) << "the reset and the note-on";
    EXPECT_EQ (startSteps[1].kind, 'e');
    EXPECT_EQ (startSteps[1].event.getType(), Type::NoteOn);
    ASSERT_EQ (offs.size(), 1u) << "the note-off reached the voice";
    EXPECT_EQ (offs[0].first, 2);
}

TEST (ActiveVoiceList, EventsReachTheVoicesTheyConcern)
{
    ListFixture f;

    // Nothing listed: controllers, bend and aftertouch go once without a
    // voice, timers and program changes are dropped, note-offs find nothing.
    for (auto type : { Type::Controller, Type::PitchBend, Type::Aftertouch })
    {
        const auto r = f.sent (eventOf (type, 1, 64, 1, 0));
        ASSERT_EQ (r.size(), 1u) << (int) type;
        EXPECT_EQ (r[0].first, -1);
    }

    for (auto type : { Type::TimerEvent, Type::ProgramChange, Type::NoteOff, Type::AllNotesOff })
        EXPECT_TRUE (f.sent (eventOf (type, 1, 64, 1, 0)).empty()) << (int) type;

    f.start (1, 60, 1, 10);
    f.start (2, 64, 2, 11);
    f.start (3, 67, 1, 12);

    struct Case
    {
        const char* what;
        VantorEvent event;
        std::vector<int> voices;
    };

    const Case cases[] = {
        { "a note-off by its event id", eventOf (Type::NoteOff, 64, 0, 2, 11), { 2 } },
        { "a note-off of no listed id", eventOf (Type::NoteOff, 64, 0, 2, 99), {} },
        { "a note-on (only voice starts hand them on)", eventOf (Type::NoteOn, 70, 100, 1, 13), {} },
        { "a controller on channel 1", eventOf (Type::Controller, 1, 64, 1, 0), { 1, 3 } },
        { "a pitch bend on channel 2", eventOf (Type::PitchBend, 0, 64, 2, 0), { 2 } },
        { "aftertouch on an empty channel", eventOf (Type::Aftertouch, 0, 64, 5, 0), {} },
        { "a timer event", eventOf (Type::TimerEvent, 0, 0, 1, 0), { 1, 2, 3 } },
        { "a program change", eventOf (Type::ProgramChange, 3, 0, 1, 0), { 1, 2, 3 } },
    };

    for (const auto& c : cases)
    {
        std::vector<int> reached;

        for (const auto& [voice, e] : f.sent (c.event))
        {
            reached.push_back (voice);
            EXPECT_EQ (e, c.event) << c.what;
        }

        EXPECT_EQ (reached, c.voices) << c.what;
    }

    // All-notes-off: one note-off per voice, value 0, with its note and id.
    const auto offs = f.sent (eventOf (Type::AllNotesOff, 0, 0, 1, 0));
    ASSERT_EQ (offs.size(), 3u);
    const int notes[] = { 60, 64, 67 };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (offs[(size_t) i].first, i + 1);
        EXPECT_EQ (offs[(size_t) i].second.getType(), Type::NoteOff);
        EXPECT_EQ (offs[(size_t) i].second.getVelocity(), 0);
        EXPECT_EQ (offs[(size_t) i].second.getNoteNumber(), notes[i]);
        EXPECT_EQ (offs[(size_t) i].second.getEventId(), 10 + i);
    }

    EXPECT_EQ (f.handler.voiceIndex.load(), -1);
}

TEST (ActiveVoiceList, RemovalMovesTheLastEntryIntoTheGapAndZeroesTheFreedSlot)
{
    ListFixture f;
    EXPECT_EQ (f.list.removeVoice (0), 0) << "voice 0 is not found in an empty list, although free slots read 0";

    f.start (1, 60, 1, 1);
    f.start (3, 61, 1, 2);
    f.start (5, 62, 1, 3);

    EXPECT_EQ (f.list.removeVoice (9), 3) << "an absent voice changes nothing";
    EXPECT_EQ (f.voices(), (std::vector<int> { 1, 3, 5 }));

    EXPECT_EQ (f.list.removeVoice (3), 2);
    EXPECT_EQ (f.voices(), (std::vector<int> { 1, 5 }));
    EXPECT_EQ (f.list.getEntry (1).event.getEventId(), 3) << "the moved entry keeps its event";
    EXPECT_TRUE (isZeroEntry (f.list.getEntry (2)));

    EXPECT_EQ (f.list.removeVoice (5), 1) << "the last used entry";
    EXPECT_TRUE (isZeroEntry (f.list.getEntry (1)));
    EXPECT_EQ (f.list.removeVoice (1), 0);
    EXPECT_TRUE (isZeroEntry (f.list.getEntry (0)));

    // Two entries of one voice: a removal takes the lower one only.
    f.start (2, 60, 1, 4);
    f.start (2, 60, 1, 5);
    EXPECT_EQ (f.list.removeVoice (2), 1);
    EXPECT_EQ (f.list.getEntry (0).event.getEventId(), 5);
}

TEST (ActiveVoiceList, HoldsAtMost255Voices)
{
    ListFixture f;

    for (int i = 0; i < 300; ++i)
        f.start (i, 60, 1, (std::uint16_t) i);

    EXPECT_EQ (f.list.getNumActiveVoices(), 255);
    EXPECT_EQ (f.list.getEntry (255).voiceIndex, 299) << "the later starts all wrote the scratch slot";
    EXPECT_FALSE (f.list.contains (299));
    EXPECT_EQ (f.list.removeVoice (299), 255) << "an unlisted voice is not found";
    EXPECT_TRUE (f.sent (eventOf (Type::NoteOff, 60, 0, 1, 299)).empty());

    f.list.removeAll();
    EXPECT_EQ (f.list.getNumActiveVoices(), 0);
    EXPECT_TRUE (isZeroEntry (f.list.getEntry (0)));
}

//==============================================================================
// A compiled network: a node type behind an opaque node that records its
// resets and events with the voice its handler names at that moment and
// the starting voice of the handler's resetter.
namespace
{
struct CompiledVoiceProbe
{
    void reset() { note ('r', {}); }
    void handleEvent (VantorEvent& e) { note ('e', e); }

    void note (char kind, const VantorEvent& e)
    {
        auto* r = handler->voiceResetter.get();
        steps.push_back ({ kind, handler->voiceIndex.load(), r != nullptr ? r->startingVoiceIndex : -1, e });
    }

    nodalis::VoiceHandler* handler = nullptr;
    std::vector<VoiceStep> steps;
};

struct CompiledFixture
{
    CompiledFixture()
    {
        node.bindType<CompiledVoiceProbe>();
        probe().handler = &handler;
        handler.voiceResetter = &resetter;
    }

    CompiledVoiceProbe& probe() { return *static_cast<CompiledVoiceProbe*> (node.getObjectPtr()); }

    void start (int voice, int note, int channel, std::uint16_t id)
    {
        list.startVoice (node, handler, voice, eventOf (Type::NoteOn, note, 100, channel, id));
    }

    std::vector<VoiceStep> sent (const VantorEvent& e)
    {
        probe().steps.clear();
        list.sendEvent (node, handler, e);
        return probe().steps;
    }

    nodalis::OpaqueNode node;
    nodalis::VoiceHandler handler { true };
    Resetter resetter;
    ActiveVoiceList list;
};

std::vector<int> voicesOf (const std::vector<VoiceStep>& steps)
{
    std::vector<int> v;

    for (const auto& s : steps)
        v.push_back (s.voice);

    return v;
}
} // namespace

TEST (ActiveVoiceList, ACompiledNetworkIsResetForTheStartingVoiceAndGetsEachEventWithItsVoiceSet)
{
    CompiledFixture f;
    f.start (1, 60, 1, 10);
    f.start (2, 64, 2, 10); // a second voice of the same event id (unison, layers)
    f.start (3, 67, 1, 12);

    ASSERT_EQ (f.probe().steps.size(), 6u);

    for (int i = 0; i < 3; ++i)
    {
        const auto& reset = f.probe().steps[(size_t) (2 * i)];
        const auto& on = f.probe().steps[(size_t) (2 * i + 1)];
        EXPECT_EQ (reset.kind, 'r');
        EXPECT_EQ (reset.voice, i + 1);
        EXPECT_EQ (reset.startingVoice, i + 1);
        EXPECT_EQ (on.kind, 'e');
        EXPECT_EQ (on.voice, i + 1);
        EXPECT_EQ (on.startingVoice, -1);
        EXPECT_EQ (on.event.getType(), Type::NoteOn);
    }

    struct Case
    {
        const char* what;
        VantorEvent event;
        std::vector<int> voices;
    };

    const Case cases[] = {
        { "a note-off of the shared event id", eventOf (Type::NoteOff, 60, 0, 1, 10), { 1, 2 } },
        { "a note-off of the third voice", eventOf (Type::NoteOff, 67, 0, 1, 12), { 3 } },
        { "a note-off of no listed id", eventOf (Type::NoteOff, 60, 0, 1, 77), {} },
        { "a note-on", eventOf (Type::NoteOn, 72, 100, 1, 13), {} },
        { "a controller on channel 1", eventOf (Type::Controller, 1, 64, 1, 0), { 1, 3 } },
        { "aftertouch on channel 2", eventOf (Type::Aftertouch, 0, 30, 2, 0), { 2 } },
        { "a timer event", eventOf (Type::TimerEvent, 0, 0, 1, 0), { 1, 2, 3 } },
    };

    for (const auto& c : cases)
    {
        const auto steps = f.sent (c.event);
        EXPECT_EQ (voicesOf (steps), c.voices) << c.what;

        for (const auto& step : steps)
            EXPECT_EQ (step.event, c.event) << c.what;

        EXPECT_EQ (f.handler.voiceIndex.load(), -1) << c.what;
    }

    // All-notes-off: one note-off at velocity 0 per entry, from its note-on.
    const auto offs = f.sent (eventOf (Type::AllNotesOff, 0, 0, 1, 0));
    EXPECT_EQ (voicesOf (offs), (std::vector<int> { 1, 2, 3 }));
    const int notes[] = { 60, 64, 67 }, channels[] = { 1, 2, 1 };

    for (size_t i = 0; i < offs.size() && i < 3; ++i)
    {
        EXPECT_EQ (offs[i].event.getType(), Type::NoteOff);
        EXPECT_EQ (offs[i].event.getVelocity(), 0);
        EXPECT_EQ (offs[i].event.getNoteNumber(), notes[i]);
        EXPECT_EQ (offs[i].event.getChannel(), channels[i]);
    }
}

TEST (ActiveVoiceList, WithNoVoicesAControllerReachesACompiledNetworkOnceAndTheHandlerIsLeftAlone)
{
    struct Case
    {
        bool enabled;
        int voiceBefore;
    };

    for (const auto& c : { Case { true, -1 }, Case { true, 7 }, Case { false, 5 } })
    {
        CompiledFixture f;
        f.handler.enabled = c.enabled ? 1 : 0;
        f.handler.voiceIndex = c.voiceBefore;

        for (auto type : { Type::Controller, Type::PitchBend, Type::Aftertouch })
        {
            const auto steps = f.sent (eventOf (type, 1, 64, 1, 0));
            EXPECT_EQ (voicesOf (steps), (std::vector<int> { c.voiceBefore })) << (int) type << " before " << c.voiceBefore;
            EXPECT_EQ (f.handler.voiceIndex.load(), c.voiceBefore);
        }

        // A disabled handler is not touched by voice starts either.
        if (! c.enabled)
        {
            f.start (3, 60, 1, 1);
            EXPECT_EQ (voicesOf (f.sent (eventOf (Type::NoteOff, 60, 0, 1, 1))), (std::vector<int> { 5 }));
            EXPECT_EQ (f.handler.voiceIndex.load(), 5);
        }
    }
}

TEST (ActiveVoiceList, PastTheVoiceLimitACompiledNetworkStillStartsVoicesThatAreNotKept)
{
    CompiledFixture f;

    for (int i = 0; i < ActiveVoiceList::maxVoices; ++i)
        f.start (i, 60, 1, (std::uint16_t) i);

    for (int extra : { 400, 401 })
    {
        f.probe().steps.clear();
        f.start (extra, 62, 1, (std::uint16_t) extra);

        ASSERT_EQ (f.probe().steps.size(), 2u) << extra;
        EXPECT_EQ (f.probe().steps[0].kind, 'r');
        EXPECT_EQ (f.probe().steps[0].voice, extra);
        EXPECT_EQ (f.probe().steps[1].event.getEventId(), extra) << "its note-on is delivered";
        EXPECT_EQ (f.probe().steps[1].voice, extra);
        EXPECT_FALSE (f.list.contains (extra));
        EXPECT_TRUE (f.sent (eventOf (Type::NoteOff, 62, 0, 1, (std::uint16_t) extra)).empty()) << extra;
    }

    EXPECT_EQ (f.list.getNumActiveVoices(), 255);
    EXPECT_EQ (f.sent (eventOf (Type::AllNotesOff, 0, 0, 1, 0)).size(), 255u);
}

//==============================================================================
TEST (VoiceHandlerScopes, TheVoiceSetterTouchesOnlyAnEnabledHandlerAndEndsAtNone)
{
    nodalis::VoiceHandler disabled (false), enabled (true);
    disabled.voiceIndex = 5;

    {
        const nodalis::VoiceHandler::ScopedVoiceSetter s (disabled, 2);
        EXPECT_EQ (disabled.voiceIndex.load(), 5);
    }

    EXPECT_EQ (disabled.voiceIndex.load(), 5);

    {
        const nodalis::VoiceHandler::ScopedVoiceSetter outer (enabled, 2);
        EXPECT_EQ (enabled.voiceIndex.load(), 2);

        {
            const nodalis::VoiceHandler::ScopedVoiceSetter inner (enabled, 7);
            EXPECT_EQ (enabled.voiceIndex.load(), 7);
        }

        EXPECT_EQ (enabled.voiceIndex.load(), -1) << "the inner exit does not put the outer voice back";
    }

    EXPECT_EQ (enabled.voiceIndex.load(), -1);
}

TEST (VoiceHandlerScopes, TheStartingVoiceComesBackAndAGoneResetterIsLeftAlone)
{
    nodalis::VoiceHandler h (true);
    auto resetter = std::make_unique<Resetter>();
    resetter->startingVoiceIndex = 3;
    h.voiceResetter = resetter.get();

    {
        const nodalis::VoiceHandler::ScopedStartingVoice s (h, 9);
        EXPECT_EQ (resetter->startingVoiceIndex, 9);
    }

    EXPECT_EQ (resetter->startingVoiceIndex, 3);

    // No resetter at entry, one at exit: it gets the saved -1.
    h.voiceResetter = nullptr;

    {
        const nodalis::VoiceHandler::ScopedStartingVoice s (h, 9);
        h.voiceResetter = resetter.get();
    }

    EXPECT_EQ (resetter->startingVoiceIndex, -1);

    // Gone at exit: nothing is written (the weak reference reads null).
    {
        const nodalis::VoiceHandler::ScopedStartingVoice s (h, 4);
        EXPECT_EQ (resetter->startingVoiceIndex, 4);
        resetter.reset();
    }

    EXPECT_EQ (h.voiceResetter.get(), nullptr);
}

TEST (VoiceHandlerScopes, AResetRequestDuringTheVoicesOwnStartDoesNothingALaterOneResetsIt)
{
    nodalis::VoiceHandler h (true);
    Resetter resetter;
    h.voiceResetter = &resetter;

    {
        const nodalis::VoiceHandler::ScopedVoiceSetter voice (h, 6);

        {
            const nodalis::VoiceHandler::ScopedStartingVoice starting (h, 6);
            h.sendVoiceResetMessage();
        }

        EXPECT_TRUE (resetter.calls.empty());
        h.sendVoiceResetMessage();
    }

    EXPECT_EQ (resetter.calls, (std::vector<std::pair<bool, int>> { { false, 6 } }));

    // Outside a voice nothing is asked.
    h.sendVoiceResetMessage();
    EXPECT_EQ (resetter.calls.size(), 1u);
}

} // namespace vantor::test
