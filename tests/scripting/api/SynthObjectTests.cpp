// The Synth script object: its method table, and its note and event methods
// on the audio thread (they change the chain's delayed events at once) and
// from other threads (they are queued and reach the next block). Calls go
// through the object's method table as script calls do, inside the MIDI
// callback of a test processor when a current event matters.

#include "scripting/objects/data/ScriptingMessageHolder.h"
#include "tests/scripting/api/SynthTestSupport.h"
#include "tests/support/counting/HeapCounting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>

namespace vantor::test
{
namespace
{

using ScriptingApi::Synth;
using Type = VantorEvent::Type;

// Refers to the list that ScopedMisuseTexts hands out, so the tests can read and clear it
// directly. Tests that check it first make a ReportSink. Texts add up over a test, so one that
// checks step by step clears the list in between.
juce::StringArray& reports = ScopedMisuseTexts::texts();
using ReportSink = ScopedMisuseTexts;

// The events of that type, in order.
std::vector<VantorEvent> ofType (const std::vector<VantorEvent>& events, Type type)
{
    // The events are copied, because callers also pass a temporary list that is gone once the
    // call's statement ends.
    std::vector<VantorEvent> v;

    for (const auto& e : events)
        if (e.getType() == type)
            v.push_back (e);

    return v;
}

//==============================================================================
TEST (SynthObject, RegistersItsSixtyMethodsInOrder)
{
    SynthRig rig;
    auto& synth = *rig.module->synth;

    const char* const expected[] = {
        "getNumChildSynths", "addToFront", "deferCallbacks", "noteOff", "noteOffByEventId", "noteOffDelayedByEventId",
        "playNote", "playNoteWithStartOffset", "playNoteFromUI", "attachNote", "noteOffFromUI",
        "setFixNoteOnAfterNoteOff", "setAttribute", "getAttribute", "addNoteOn", "addNoteOff", "addVolumeFade",
        "addPitchFade", "addController", "addMessageFromHolder", "setVoiceGainValue", "setVoicePitchValue",
        "startTimer", "stopTimer", "isTimerRunning", "getTimerInterval", "setMacroControl", "sendController",
        "sendControllerToChildSynths", "setModulatorAttribute", "setUseUniformVoiceHandler", "addModulator",
        "addEffect", "getMidiPlayer", "removeEffect", "removeModulator", "getModulator", "getAudioSampleProcessor",
        "getDisplayBufferSource", "getTableProcessor", "getSliderPackProcessor", "getSampler", "getSlotFX",
        "getEffect", "getAllEffects", "getRoutingMatrix", "getMidiProcessor", "getChildSynth",
        "getChildSynthByIndex", "getIdList", "getModulatorIndex", "getAllModulators", "getNumPressedKeys",
        "isLegatoInterval", "isSustainPedalDown", "isKeyDown", "isArtificialEventActive", "setClockSpeed",
        "setShouldKillRetriggeredNote", "createBuilder"
    };

    const auto& list = Synth::getMethodList();
    // Asserted and not just expected, because the loop below indexes the names above with the
    // list's own count and a longer list would read past their end.
    ASSERT_EQ (list.size(), 60);

    // A method's index counts among the methods with the same number of arguments, so there is one
    // counter per argument count. For example, noteOffDelayedByEventId and playNote both take two
    // arguments and get neighbouring indices, while the one-argument noteOff before them counts in
    // another row.
    int nextSlot[ApiClass::maxArguments + 1] = {};

    for (int i = 0; i < list.size(); ++i)
    {
        EXPECT_STREQ (list[i].name, expected[i]);
        int index = -1, numArgs = -1;
        ASSERT_TRUE (synth.getIndexAndNumArgsForFunction (list[i].name, index, numArgs)) << list[i].name;
        EXPECT_EQ (numArgs, list[i].numArgs) << list[i].name;
        EXPECT_EQ (index, nextSlot[numArgs]++) << list[i].name;
    }

    // The five counts add up to the whole table: 8 + 30 + 12 + 5 + 5 = 60. A method whose argument
    // count changes moves from one sum to another and shifts the indices of others.
    EXPECT_EQ (nextSlot[0], 8);
    EXPECT_EQ (nextSlot[1], 30);
    EXPECT_EQ (nextSlot[2], 12);
    EXPECT_EQ (nextSlot[3], 5);
    EXPECT_EQ (nextSlot[4], 5);
    EXPECT_EQ (synth.getNumConstants(), 0);
    EXPECT_EQ (synth.getObjectName().toString(), "Synth");
    EXPECT_EQ (rig.chain().getFutureEventBuffer().getNumUsed(), 0);
}

TEST (SynthObject, NoteOnsAreCheckedAndGetConsecutiveIdsThatWrap)
{
    SynthRig rig;
    ReportSink sink;

    struct Case
    {
        const char* method;
        std::vector<juce::var> args;
        const char* report; // null: accepted
    };

    // A refused row has one value out of range, so its report can be put down to that value.
    // Velocity 0 is refused by the two play methods but accepted by addNoteOn, and 65535 is the
    // largest start offset that fits in 16 bits.
    const Case cases[] = {
        { "playNote", { 60, 0 }, "A velocity of 0 is not valid!" },
        { "playNoteWithStartOffset", { 1, 60, 0, 0 }, "A velocity of 0 is not valid!" },
        { "addNoteOn", { 1, 60, 0, 0 }, nullptr },
        { "addNoteOn", { 1, 127, 100, 0 }, nullptr },
        { "addNoteOn", { 1, 128, 100, 0 }, "Note number must be between 0 and 127" },
        { "addNoteOn", { 0, 60, 100, 0 }, "Channel must be between 1 and 16." },
        { "addNoteOn", { 17, 60, 100, 0 }, "Channel must be between 1 and 16." },
        { "addNoteOn", { 1, 60, 128, 0 }, "Velocity must be between 0 and 127" },
        { "addNoteOn", { 1, 60, 100, -1 }, "Timestamp must be >= 0" },
        { "playNoteWithStartOffset", { 1, 60, 100, 70000 }, "Max start offset is 65536 (2^16)" },
        { "playNoteWithStartOffset", { 1, 60, 100, 65535 }, nullptr },
    };

    for (const auto& c : cases)
    {
        // Cleared for each row, so the list compared below holds the texts of this call alone.
        reports.clear();
        // Accepted rows leave their note-ons waiting in the chain, so the list grows from row to
        // row and the size is compared with what it was before the call.
        const auto before = rig.delayed().size();
        juce::var result;

        // On the audio thread the call changes the delayed events at once. From this thread it
        // would be queued, and the sizes below would not change before the next block.
        rig.onAudioThread ([&]
        {
            // The row's values are in a vector, so the lookup and the call are written out here.
            // Just the looked-up count is passed along, so a row must hold as many values as its
            // method takes.
            int index = -1, numArgs = -1;
            rig.module->synth->getIndexAndNumArgsForFunction (c.method, index, numArgs);
            result = rig.module->synth->callFunction (index, c.args.data(), numArgs);
        });

        if (c.report != nullptr)
        {
            // A refused note-on answers -1, which cannot be mistaken for an id, since ids run from
            // 0 to 65535.
            EXPECT_EQ ((int) result, -1) << c.method;
            EXPECT_EQ (reports, juce::StringArray (c.report)) << c.method;
            EXPECT_EQ (rig.delayed().size(), before) << c.method;
        }
        else
        {
            EXPECT_GE ((int) result, 0) << c.method;
            EXPECT_TRUE (reports.isEmpty()) << c.method << ": " << reports.joinIntoString ("|");
            ASSERT_EQ (rig.delayed().size(), before + 1) << c.method;

            // Added in timestamp order: the newest note-on with its id.
            bool found = false;

            for (const auto& e : rig.delayed())
            {
                // The script gets the id as an int while the event stores 16 bits, hence the cast
                // before they are compared.
                if (e.getEventId() == (std::uint16_t) (int) result)
                {
                    found = true;
                    EXPECT_EQ (e.getType(), Type::NoteOn);
                    EXPECT_TRUE (e.isArtificial());
                    EXPECT_EQ (e.getNoteNumber(), (int) c.args[1]);
                    EXPECT_EQ (e.getVelocity(), (int) c.args[2]);

                    if (juce::String (c.method) == "playNoteWithStartOffset")
                        EXPECT_EQ (e.getStartOffset(), 65535);
                }
            }

            EXPECT_TRUE (found) << c.method;
            // The note-on is stored under its id and no note-off has taken it yet, so the id
            // counts as active.
            EXPECT_TRUE ((bool) rig.call ("isArtificialEventActive", { result }));
        }
    }

    // Consecutive ids; after 65535 comes 0.
    const auto first = (int) rig.call ("addNoteOn", { 1, 60, 100, 0 });
    // These calls come from outside the audio thread, yet the ids are answered at once: an id is
    // taken when the call is made, not when the block picks it up.
    EXPECT_EQ ((int) rig.call ("addNoteOn", { 1, 61, 100, 0 }), first + 1);

    // Uses up ids until 65534 has been handed out, so the next three calls meet the wrap: 65535, 0
    // and 1. The loop ends because the 16-bit ids come round to that value from wherever they
    // stand.
    while (rig.ids().takeNextEventId() != 65534)
    {
    }

    EXPECT_EQ ((int) rig.call ("addNoteOn", { 1, 60, 100, 0 }), 65535);
    EXPECT_EQ ((int) rig.call ("addNoteOn", { 1, 60, 100, 0 }), 0);
    EXPECT_EQ ((int) rig.call ("addNoteOn", { 1, 60, 100, 0 }), 1);
}

TEST (SynthObject, TimestampsCountFromTheCurrentEventAndLoseTheBlockOnTheAudioThread)
{
    SynthRig rig;
    std::vector<int> ids;

    rig.module->onEvent = [&] (VantorEvent& e)
    {
        // Artificial events can reach this handler too. Without the return, one that did would
        // make further notes in turn.
        if (e.isArtificial())
            return;

        for (int t : { 0, 600, 100 })
            ids.push_back ((int) rig.call ("addNoteOn", { 1, 60, 100, t }));

        ids.push_back ((int) rig.call ("addController", { 2, 7, 90, 10 }));
    };

    const auto block = SynthRig::eventsOf (rig.renderBlock ({ playedNoteOn (60, 64) }));
    ASSERT_EQ (ids.size(), 4u);

    // The note-ons are looked up by id and not by position, because the block is ordered by time
    // and not by call. The -1 for a missing id matches none of the expected times.
    auto timestampOf = [&] (int id) -> int
    {
        for (const auto& e : block)
            if (e.getType() == Type::NoteOn && e.isArtificial() && e.getEventId() == (std::uint16_t) id)
                return e.getTimestamp();

        return -1;
    };

    // A note-on's time loses the block's 512 samples, stops at 0 and is then added to the current
    // event's 64. So 0 gives 64, 600 gives 88 + 64 = 152, and 100 falls to 0 and gives 64.
    EXPECT_EQ (timestampOf (ids[0]), 64);
    EXPECT_EQ (timestampOf (ids[1]), 152);
    EXPECT_EQ (timestampOf (ids[2]), 64);

    // A controller's timestamp is not shortened by the block.
    const auto controllers = ofType (block, Type::Controller);
    ASSERT_EQ (controllers.size(), 1u);
    // The full 10 samples are added to the event's 64, which gives 74. Shortened by the block as a
    // note-on's time is, it would have been 64.
    EXPECT_EQ (controllers[0].getTimestamp(), 74);
    EXPECT_TRUE (controllers[0].isArtificial());
    EXPECT_EQ (controllers[0].getChannel(), 2);
    EXPECT_EQ (controllers[0].getControllerNumber(), 7);
    EXPECT_EQ (controllers[0].getControllerValue(), 90);
}

TEST (SynthObject, NoteOffsTakeTheLastArtificialNoteOnOfTheKey)
{
    SynthRig rig;
    ReportSink sink;
    int first = -1, second = -1;

    rig.module->onEvent = [&] (VantorEvent& e)
    {
        if (e.isArtificial())
            return;

        // Two note-ons of the same key, so that the id found in the note-offs shows which of them
        // was paired.
        first = (int) rig.call ("addNoteOn", { 1, 60, 100, 0 });
        second = (int) rig.call ("addNoteOn", { 1, 60, 100, 0 });
        // The three accepted note-offs, one of them through noteOff, pair with the same second
        // note-on. A note-off added by key does not use that note-on up for the next one.
        rig.call ("addNoteOff", { 1, 60, 0 });
        rig.call ("noteOff", { 60 });
        rig.call ("addNoteOff", { 1, 60, 10 });

        // Refused, nothing added.
        rig.call ("addNoteOff", { 17, 60, 0 });
        rig.call ("addNoteOff", { 1, 128, 0 });
        rig.call ("addNoteOff", { 1, 60, -1 });
    };

    const auto noteOffs = ofType (SynthRig::eventsOf (rig.renderBlock ({ playedNoteOn (61, 64) })), Type::NoteOff);

    // The count also shows that the three refused calls added nothing. It is asserted because the
    // times are read by index below.
    ASSERT_EQ (noteOffs.size(), 3u);

    for (const auto& off : noteOffs)
    {
        EXPECT_EQ (off.getEventId(), (std::uint16_t) second);
        EXPECT_TRUE (off.isArtificial());
        EXPECT_EQ (off.getVelocity(), 127);
    }

    // A note-off comes at least one sample after the current event: time 0 becomes 64 + 1 = 65,
    // and noteOff lands there too. A time of 10 is used as it is and gives 74.
    EXPECT_EQ (noteOffs[0].getTimestamp(), 65);
    EXPECT_EQ (noteOffs[1].getTimestamp(), 65);
    EXPECT_EQ (noteOffs[2].getTimestamp(), 74);
    EXPECT_NE (first, second);

    EXPECT_EQ (reports, juce::StringArray ({ "Channel must be between 1 and 16.", "Note number must be between 0 and 127",
                                             "Timestamp must be > 0" }));
}

// A holder's note-on gets a new id; its note-off with id 0 pairs with the
// last artificial note-on of the key and answers its timestamp; an empty
// holder and a value that is none are refused.
TEST (SynthObject, MessageHoldersAddTheirEventsMadeArtificial)
{
    SynthRig rig;
    ReportSink sink;
    // None of the expected answers is -1, so a value left at its start shows that the handler
    // never got as far as that call.
    int onId = -1, offAnswer = -1, controllerAnswer = -1, emptyAnswer = -1;

    rig.module->onEvent = [&] (VantorEvent& e)
    {
        if (e.isArtificial())
            return;

        auto* on = new ScriptingObjects::ScriptingMessageHolder (rig.module);
        auto* off = new ScriptingObjects::ScriptingMessageHolder (rig.module);
        auto* cc = new ScriptingObjects::ScriptingMessageHolder (rig.module);
        // Wrapping the holders in vars keeps these counted objects alive until the handler
        // returns, while the plain pointers above serve to fill them. The fourth holder gets no
        // message and is the empty one.
        const juce::var held[] = { juce::var (on), juce::var (off), juce::var (cc),
                                   juce::var (new ScriptingObjects::ScriptingMessageHolder (rig.module)) };

        on->setMessage (noteOnAt (62, 0, 30));
        off->setMessage (noteOffAt (62, 0, 90));
        cc->setMessage (VantorEvent (Type::Controller, 7, 99, 1));

        // The note-on has to be added first, because the note-off with id 0 looks for the last
        // artificial note-on of its key.
        onId = (int) rig.call ("addMessageFromHolder", { held[0] });
        offAnswer = (int) rig.call ("addMessageFromHolder", { held[1] });
        controllerAnswer = (int) rig.call ("addMessageFromHolder", { held[2] });
        emptyAnswer = (int) rig.call ("addMessageFromHolder", { held[3] });
    };

    const auto events = SynthRig::eventsOf (rig.renderBlock ({ playedNoteOn (61, 64) }));
    const auto ons = ofType (events, Type::NoteOn), offs = ofType (events, Type::NoteOff);

    ASSERT_GT (onId, 0);
    ASSERT_EQ (offs.size(), 1u);
    EXPECT_EQ (offs[0].getEventId(), (std::uint16_t) onId);
    EXPECT_TRUE (offs[0].isArtificial());
    EXPECT_EQ (offAnswer, 90);
    // A holder's event keeps the timestamp it was given: 90 and not 64 + 90, although the current
    // event is at 64. The note-on's 30 below is likewise left alone.
    EXPECT_EQ (offs[0].getTimestamp(), 90);
    EXPECT_EQ (controllerAnswer, 0);
    EXPECT_EQ (emptyAnswer, 0);
    EXPECT_EQ (ofType (events, Type::Controller).size(), 1u);

    // The block also holds the host's note 61, so the holder's note is found by its key.
    const auto made = std::find_if (ons.begin(), ons.end(), [] (const VantorEvent& e) { return e.getNoteNumber() == 62; });
    ASSERT_NE (made, ons.end());
    EXPECT_TRUE (made->isArtificial());
    EXPECT_EQ (made->getEventId(), (std::uint16_t) onId);
    EXPECT_EQ (made->getTimestamp(), 30);

    // The empty holder answers 0 just as the accepted controller does, so the report is what tells
    // the two apart.
    EXPECT_EQ (reports, juce::StringArray ("Event is empty"));
}

TEST (SynthObject, NoteOffByIdEndsTheStoredNoteOrMovesItsWaitingEvent)
{
    SynthRig rig;
    int id = -1;

    // Both calls run in one go on the audio thread and outside a block. There is no current event,
    // so the times count from 0.
    rig.onAudioThread ([&]
    {
        id = (int) rig.call ("addNoteOn", { 2, 64, 100, 0 });
        rig.call ("noteOffDelayedByEventId", { id, 30 });
    });

    auto events = rig.delayed();
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[1].getType(), Type::NoteOff);
    EXPECT_EQ (events[1].getEventId(), (std::uint16_t) id);
    // The call named just an id and a time. Channel 2 and key 64 come from the stored note-on,
    // which the note-off takes out of the store as it is made.
    EXPECT_EQ (events[1].getChannel(), 2);
    EXPECT_EQ (events[1].getNoteNumber(), 64);
    EXPECT_EQ (events[1].getVelocity(), 1);
    EXPECT_EQ (events[1].getTimestamp(), 30);
    EXPECT_TRUE (events[1].isArtificial());
    EXPECT_FALSE ((bool) rig.call ("isArtificialEventActive", { id }));

    // The note-on was taken: a second stop moves the first waiting event with
    // the id instead of adding anything; the flags stay.
    rig.onAudioThread ([&] { rig.call ("noteOffDelayedByEventId", { id + 65536, 2000 }); });
    // The id was passed with 65536 added, which is 0 in 16 bits, so it still names the same note.
    // There are still two events: the waiting note-on was moved to 2000, and it keeps its place at
    // the front of the list.
    events = rig.delayed();
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].getType(), Type::NoteOn);
    EXPECT_EQ (events[0].getTimestamp(), 2000);
    EXPECT_TRUE (events[0].isArtificial());
}

TEST (SynthObject, TheNoteOffFixIgnoresALaterNoteOnAndAddsNoNoteOff)
{
    SynthRig rig;
    // Switched on before the block, because the handler below relies on it: the note-off by id is
    // treated differently while the fix is on.
    rig.call ("setFixNoteOnAfterNoteOff", { true });
    int id = -1;

    rig.module->onEvent = [&] (VantorEvent& e)
    {
        if (e.isArtificial())
            return;

        // 812 less the 512 of the block: 300.
        id = (int) rig.call ("addNoteOn", { 1, 60, 100, 812 });
        // The note-off is due before the note-on at 300 would start. With the fix on, the waiting
        // note-on is marked as ignored and no note-off is made for it.
        rig.call ("noteOffByEventId", { id });
    };

    const auto block = SynthRig::eventsOf (rig.renderBlock ({ playedNoteOn (61, 0) }));
    EXPECT_TRUE (ofType (block, Type::NoteOff).empty());

    // An ignored note-on stays in its list with a flag instead of being removed. The block and the
    // delayed events are both searched, so the test does not depend on which of them holds it.
    bool ignoredNoteOn = false;

    for (const auto& e : block)
        ignoredNoteOn = ignoredNoteOn || (e.getEventId() == (std::uint16_t) id && e.getType() == Type::NoteOn && e.isIgnored());

    for (const auto& e : rig.delayed())
        ignoredNoteOn = ignoredNoteOn || (e.getEventId() == (std::uint16_t) id && e.getType() == Type::NoteOn && e.isIgnored());

    EXPECT_TRUE (ignoredNoteOn);
}

TEST (SynthObject, FadesCarryTheirTimeAndTargetAndAFadeToSilenceEndsTheNote)
{
    SynthRig rig;
    ReportSink sink;
    int id = -1, other = -1;

    rig.module->onEvent = [&] (VantorEvent& e)
    {
        if (e.isArtificial())
            return;

        id = (int) rig.call ("playNote", { 60, 100 });
        other = (int) rig.call ("playNote", { 62, 100 });
        // A target of -100 is silence, so this call also makes a note-off for the end of the fade.
        // The targets of the two fades after it do not end their note.
        rig.call ("addVolumeFade", { id, 500, -100 });
        rig.call ("addVolumeFade", { other, 500, 200 });
        rig.call ("addVolumeFade", { other, 16384, 0 });
        rig.call ("addPitchFade", { other, 300, 200, -30 });

        // Refused.
        rig.call ("addVolumeFade", { 0, 500, 0 });
        // A negative fade time is refused, as the id 0 was above. Both leave a report and add no
        // fade event.
        rig.call ("addPitchFade", { other, -1, 0, 0 });

        // Ends nothing: that note-on is gone.
        rig.call ("addVolumeFade", { id, 100, -100 });
    };

    const auto block = SynthRig::eventsOf (rig.renderBlock ({ playedNoteOn (61, 8) }));

    const auto fades = ofType (block, Type::VolumeFade);
    // Three of the fades come from the first calls and the fourth from the last one. That last
    // fade is added although its note-on could no longer be found to end.
    ASSERT_EQ (fades.size(), 4u);
    EXPECT_EQ (fades[0].getEventId(), (std::uint16_t) id);
    EXPECT_EQ (fades[0].getGain(), -100);
    EXPECT_EQ (fades[0].getFadeTime(), 500);
    EXPECT_EQ (fades[0].getTimestamp(), 8);
    EXPECT_TRUE (fades[0].isArtificial());
    // The target is kept in a signed byte, so 200 becomes 200 - 256 = -56. The coarse detune of
    // 200 further down comes out the same way.
    EXPECT_EQ (fades[1].getGain(), -56);
    // A fade time of 16384, which is 2 to the power of 14, comes back as 0. Times have to stay
    // below that to be kept.
    EXPECT_EQ (fades[2].getFadeTime(), 0);

    const auto pitchFades = ofType (block, Type::PitchFade);
    ASSERT_EQ (pitchFades.size(), 1u);
    EXPECT_EQ (pitchFades[0].getCoarseDetune(), -56);
    EXPECT_EQ (pitchFades[0].getFineDetune(), -30);
    EXPECT_EQ (pitchFades[0].getFadeTime(), 300);

    // The note-off waits 500 ms and one sample after the current event.
    const auto later = ofType (rig.delayed(), Type::NoteOff);
    ASSERT_EQ (later.size(), 1u);
    EXPECT_EQ (later[0].getEventId(), (std::uint16_t) id);
    EXPECT_EQ (later[0].getVelocity(), 1);
    // At 48000 samples a second 500 ms are 24000 samples, one more is added, and the current event
    // was at 8: 24009. Rendering the block moved the waiting event 512 samples closer, so the
    // block size is added back before the comparison.
    EXPECT_EQ (later[0].getTimestamp() + SynthRig::blockSize, 24001 + 8);
    EXPECT_TRUE (later[0].isArtificial());
    EXPECT_TRUE (ofType (block, Type::NoteOff).empty());

    juce::StringArray expected ({ "Event ID must be positive", "Fade time must be positive" });
    // The text carries the id, which is known only after the block has run, so it is put together
    // here.
    expected.add ("NoteOn with ID" + juce::String (id) + " wasn't found");
    EXPECT_EQ (reports, expected);
}

TEST (SynthObject, SendControllerMakesControllersPitchBendsAndAftertouch)
{
    SynthRig rig;
    ReportSink sink;

    rig.module->onEvent = [&] (VantorEvent& e)
    {
        // The events sendController makes are not artificial, so that flag alone would not keep
        // them out. The type is checked too, so that just the host's note-on leads to the calls
        // below.
        if (e.isArtificial() || e.getType() != Type::NoteOn)
            return;

        // Numbers 128 and 129 lie above the 128 real controllers and choose a pitch bend and an
        // aftertouch. Number 1 stays a controller, and the last two calls are refused.
        rig.call ("sendController", { 128, 8192 });
        rig.call ("sendControllerToChildSynths", { 129, 300 });
        rig.call ("sendController", { 1, 64 });
        rig.call ("sendController", { 0, 64 });
        rig.call ("sendController", { 1, -1 });
    };

    const auto block = SynthRig::eventsOf (rig.renderBlock ({ playedNoteOn (61, 16) }));

    const auto bends = ofType (block, Type::PitchBend);
    ASSERT_EQ (bends.size(), 1u);
    EXPECT_EQ (bends[0].getNumber(), 0);
    // The bend of 8192 is split into two 7-bit halves: 8192 / 128 = 64 goes into the value and the
    // remainder 0 into the number. Put together again they give 8192.
    EXPECT_EQ (bends[0].getValue(), 64);
    EXPECT_EQ (bends[0].getPitchWheelValue(), 8192);

    const auto touches = ofType (block, Type::Aftertouch);
    ASSERT_EQ (touches.size(), 1u);
    // The value is kept in one byte: 300 - 256 = 44.
    EXPECT_EQ (touches[0].getValue(), 44);

    const auto controllers = ofType (block, Type::Controller);
    ASSERT_EQ (controllers.size(), 1u);

    // The three kinds share the same handling: they take the current event's time, go out on
    // channel 1 and are not marked as artificial, unlike the event addController makes.
    for (const auto& e : { bends[0], touches[0], controllers[0] })
    {
        EXPECT_EQ (e.getTimestamp(), 16);
        EXPECT_FALSE (e.isArtificial());
        EXPECT_EQ (e.getChannel(), 1);
    }

    EXPECT_EQ (reports, juce::StringArray ({ "CC number must be positive", "CC value must be positive" }));
}

TEST (SynthObject, AttachNoteNeedsTheFixAndTakesFifteenNotesPerOriginal)
{
    SynthRig rig;
    ReportSink sink;

    std::vector<bool> answers;
    // Makes the call on the audio thread and also keeps the answer, so that a whole run of answers
    // can be counted afterwards.
    auto attach = [&] (int original, int artificial)
    {
        rig.onAudioThread ([&] { answers.push_back ((bool) rig.call ("attachNote", { original, artificial })); });
        return (bool) answers.back();
    };

    EXPECT_FALSE (attach (100, 200));
    EXPECT_EQ (reports, juce::StringArray ("You must call setFixNoteOnAfterNoteOff() before calling this method"));

    // As onInit would, off the audio thread.
    rig.call ("setFixNoteOnAfterNoteOff", { true });
    EXPECT_TRUE (rig.chain().isCancellingDelayedNotes());

    // Drops the refusal from before the fix was on, so the list holds the answers of the sixteen
    // calls below and no others.
    answers.clear();

    // Sixteen ids, 201 to 216, are attached to the one original 100. The first fifteen are taken,
    // and 216 finds no room.
    for (int i = 0; i < 16; ++i)
        attach (100, 201 + i);

    EXPECT_EQ (std::count (answers.begin(), answers.end(), true), 15);
    EXPECT_FALSE (answers.back());

    // A note-off of the original ends the attached notes with it.
    std::set<int> endedIds;

    // The host's note-off names id 100 alone, and the chain adds one for each attached id. A set
    // is used because their order does not matter here.
    for (const auto& e : ofType (SynthRig::eventsOf (rig.renderBlock ({ noteOffAt (60, 100, 32) })), Type::NoteOff))
        endedIds.insert (e.getEventId());

    std::set<int> expectedIds { 100 };

    // Stops at 215, so a note-off for the refused id 216 would make the two sets differ.
    for (int i = 0; i < 15; ++i)
        expectedIds.insert (201 + i);

    EXPECT_EQ (endedIds, expectedIds);

    // Switched off: no table to attach to.
    rig.call ("setFixNoteOnAfterNoteOff", { false });
    // Clears what the earlier refusals left, so the single text counted below belongs to the call
    // after the fix was switched off.
    reports.clear();
    EXPECT_FALSE (attach (300, 301));
    EXPECT_EQ (reports.size(), 1);
}

TEST (SynthObject, VoiceValuesRetriggeringAndMessageHolders)
{
    SynthRig rig;
    ReportSink sink;

    // The two ends of the voice range are treated differently: -3 is limited to voice 0, while an
    // index equal to the number of voices changes no voice, not even the last one.
    rig.call ("setVoiceGainValue", { -3, 0.5 });
    rig.call ("setVoicePitchValue", { 2, 1.5 });
    rig.call ("setVoiceGainValue", { rig.sine->getNumVoices(), 0.25 });

    EXPECT_EQ (rig.sine->voice (0)->getScriptGainValue(), 0.5f);
    EXPECT_EQ (rig.sine->voice (2)->getScriptPitchValue(), 1.5f);

    // A number beyond the float range is limited to it.
    rig.call ("setVoicePitchValue", { 3, 1.0e300 });
    // Converting a double beyond the float range has no defined result in C++, so the value has to
    // be limited before it is stored.
    EXPECT_EQ (rig.sine->voice (3)->getScriptPitchValue(), std::numeric_limits<float>::max());

    // Starts at 1 because voice 0 was given 0.5 on purpose. The last voice still has to be at 1,
    // which shows that the index past the end was dropped.
    for (int i = 1; i < rig.sine->getNumVoices(); ++i)
        EXPECT_EQ (rig.sine->voice (i)->getScriptGainValue(), 1.0f) << i;

    rig.call ("setShouldKillRetriggeredNote", { false });
    EXPECT_FALSE (rig.sine->isKillingRetriggeredNotes());
    rig.call ("setShouldKillRetriggeredNote", { true });
    EXPECT_TRUE (rig.sine->isKillingRetriggeredNotes());

    // A plain number in place of a holder answers 0 and leaves a report, and the call adds no
    // event.
    EXPECT_EQ ((int) rig.call ("addMessageFromHolder", { 5 }), 0);
    EXPECT_EQ (reports, juce::StringArray ("Not a message holder"));

    rig.call ("deferCallbacks", { true });
    EXPECT_TRUE (rig.module->isDeferredMode());
    rig.call ("deferCallbacks", { false });
    EXPECT_FALSE (rig.module->isDeferredMode());
}

TEST (SynthObject, AVoiceGainValueScalesWhatTheVoicePlays)
{
    // Each gain is measured on a new rig, so both runs start from the same state and differ in the
    // gain alone.
    auto peakWithGain = [] (double gain)
    {
        SynthRig rig;

        // The value is set on every voice, because the test does not choose which one the note
        // will get. It is set before the note starts and has to last through that start.
        for (int i = 0; i < rig.sine->getNumVoices(); ++i)
            rig.call ("setVoiceGainValue", { i, gain });

        const auto out = renderBlock (*rig.sine, SynthRig::blockSize, { noteOnAt (69, 1, 0) });
        return out.getMagnitude (0, 0, SynthRig::blockSize);
    };

    const auto full = peakWithGain (1.0);
    // Makes sure the voice sounds at all. With silence in both runs the comparison below would
    // hold as 0 against 0.
    ASSERT_GT (full, 0.1f);
    EXPECT_NEAR (peakWithGain (0.5), full * 0.5f, full * 0.01f);
}

TEST (SynthObject, AVoicePitchValueScalesThePitchTheVoicePlays)
{
    // Pitch is measured in two ways: by the step the voice uses to move on, and by the sign
    // changes in the sound it renders. The second shows that the step really reaches the output.
    struct Played
    {
        double delta = 0.0;
        int crossings = 0;
    };

    auto playWithPitch = [] (double pitch)
    {
        SynthRig rig;

        for (int i = 0; i < rig.sine->getNumVoices(); ++i)
            rig.call ("setVoicePitchValue", { i, pitch });

        const auto out = renderBlock (*rig.sine, SynthRig::blockSize, { noteOnAt (69, 1, 0) });

        Played p;

        // The test does not know which voice took the note, so the largest step among the voices
        // is used.
        for (int i = 0; i < rig.sine->getNumVoices(); ++i)
            p.delta = std::max (p.delta, rig.sine->voice (i)->getUptimeDelta());

        const auto* samples = out.getReadPointer (0);

        // Counts changes of sign between neighbouring samples. A sample of exactly 0 counts as
        // positive, so passing through 0 is not counted twice.
        for (int i = 1; i < SynthRig::blockSize; ++i)
            if ((samples[i - 1] < 0.0f) != (samples[i] < 0.0f))
                ++p.crossings;

        return p;
    };

    const auto plain = playWithPitch (1.0);
    ASSERT_GT (plain.delta, 0.0);
    // With 4 crossings, an unscaled run would still be within 2 of the expected half and would
    // pass. From 5 on it is 2.5 away, beyond the tolerance used below.
    ASSERT_GT (plain.crossings, 4);

    for (const double pitch : { 2.0, 0.5 })
    {
        const auto scaled = playWithPitch (pitch);
        EXPECT_NEAR (scaled.delta, plain.delta * pitch, plain.delta * 1.0e-6) << pitch;
        // Crossings are whole numbers and the block cuts the wave at an arbitrary point, so a
        // difference of 2 is allowed here, while the step above must match closely.
        EXPECT_NEAR (scaled.crossings, plain.crossings * pitch, 2.0) << pitch;
    }
}

TEST (SynthObject, WithoutAScriptMidiProcessorNoteMethodsReportAndAddNothing)
{
    SynthRig rig;
    ReportSink sink;
    // Has the sine as its owner but no script processor, which the note methods need for the
    // current event. They are called directly because the rig's helper uses the rig's own Synth.
    Synth::Ptr synth = new Synth (nullptr, nullptr, rig.sine);

    EXPECT_EQ (synth->playNote (60, 100), -1);
    synth->noteOffDelayedByEventId (1, 0);
    synth->addVolumeFade (1, 10, 0);
    synth->sendController (1, 1);
    synth->addNoteOff (1, 60, 0);
    synth->addController (1, 1, 1, 0);
    EXPECT_FALSE (synth->attachNote (1, 2));

    // Seven calls leave four texts, so some of them return without a report. The empty list below
    // shows that the silent ones added nothing either.
    EXPECT_EQ (reports, juce::StringArray ({ "Only valid in MidiProcessors", "Can't call this outside of MIDI script processors",
                                             "Only valid in MidiProcessors", "Only valid in MidiProcessors" }));
    EXPECT_EQ (rig.delayed().size(), 0u);
}

TEST (SynthObject, NotesFromTheInterfaceJoinTheKeyboardQueue)
{
    SynthRig rig;
    auto& keyboard = rig.mc.getKeyboardState();
    // Empties the queue first, so that the bytes compared at the end come from the six calls
    // below.
    keyboard.clearQueuedMessages();

    rig.call ("playNoteFromUI", { 0, 60, 200 });
    rig.call ("playNoteFromUI", { 3, 188, 300 });
    rig.call ("noteOffFromUI", { 20, 61 });

    // The channel is limited before it counts from 0, even at the ends of
    // the int range.
    rig.call ("playNoteFromUI", { std::numeric_limits<int>::min(), 62, -1 });
    rig.call ("noteOffFromUI", { std::numeric_limits<int>::min(), 62 });
    rig.call ("playNoteFromUI", { std::numeric_limits<int>::max(), 63, 1 });

    // The queued messages are merged into an empty buffer, so the result holds nothing but them,
    // in the order of the calls.
    juce::MidiBuffer none;
    std::vector<std::vector<int>> bytes;

    for (const auto meta : keyboard.mergeQueuedMessages (none, 512))
    {
        const auto* data = meta.data;
        // Reading three bytes is enough, since note-ons and note-offs are three bytes long.
        bytes.push_back ({ data[0], data[1], data[2] });
    }

    // Channels are limited to 1 to 16: 0 gives 0x90 and 20 gives 0x8F. Key 188 loses its top bit
    // and becomes 60. Velocities are cut to a byte and then limited to 127: 200 gives 127, 300
    // gives 300 - 256 = 44, and -1 gives 255 and then 127.
    const std::vector<std::vector<int>> expected = { { 0x90, 60, 127 }, { 0x92, 60, 44 }, { 0x8F, 61, 0 },
                                                     { 0x90, 62, 127 }, { 0x80, 62, 0 },   { 0x9F, 63, 1 } };
    EXPECT_EQ (bytes, expected);
}

//==============================================================================
// Other threads: the calls are queued and reach the next block.

TEST (SynthObject, CallsOffTheAudioThreadReachTheNextBlockWithTheirIds)
{
    SynthRig rig;

    // This (the message) thread is no audio thread.
    const auto id = (int) rig.call ("addNoteOn", { 1, 60, 100, 40 });
    // The note-on is still in the queue at this point, but the note-off finds it all the same:
    // both come out with the same id in the block below.
    rig.call ("addNoteOff", { 1, 60, 100 });
    rig.call ("sendController", { 7, 100 });
    EXPECT_GE (id, 0);
    EXPECT_EQ (rig.delayed().size(), 0u);
    // The id has been handed out, but the note-on is not stored until a block takes it from the
    // queue, so it does not count as active yet.
    EXPECT_FALSE ((bool) rig.call ("isArtificialEventActive", { id }));

    const auto block = SynthRig::eventsOf (rig.renderBlock());

    const auto ons = ofType (block, Type::NoteOn);
    const auto offs = ofType (block, Type::NoteOff);
    ASSERT_EQ (ons.size(), 1u);
    ASSERT_EQ (offs.size(), 1u);
    EXPECT_EQ (ons[0].getEventId(), (std::uint16_t) id);
    // There was no current event when the calls were made, so the times 40 and 100 count from the
    // start of the block that picks them up.
    EXPECT_EQ (ons[0].getTimestamp(), 40);
    EXPECT_EQ (offs[0].getEventId(), (std::uint16_t) id);
    EXPECT_EQ (offs[0].getTimestamp(), 100);
    EXPECT_EQ (ofType (block, Type::Controller).size(), 1u);

    // The note-on is stored for later stops.
    EXPECT_TRUE ((bool) rig.call ("isArtificialEventActive", { id }));
    // This call is queued too, so the id stays active until the next block has run. That is why a
    // block is rendered before the last check.
    rig.call ("noteOffByEventId", { id });
    rig.renderBlock();
    EXPECT_FALSE ((bool) rig.call ("isArtificialEventActive", { id }));
}

TEST (SynthObject, AFullQueueDropsTheCallButUsesUpTheId)
{
    SynthRig rig;
    int last = -1;

    // Fills the queue to its last place with calls that use no note id.
    for (int i = 0; i < MidiProcessorChain::artificialCallQueueSize; ++i)
        rig.call ("sendController", { 1, i % 128 });

    // The call is dropped because the queue is full, but it still answers an id and no error, so
    // the caller cannot tell from the answer. The next call gets the id after it.
    last = (int) rig.call ("addNoteOn", { 1, 60, 100, 0 });
    EXPECT_GE (last, 0);
    EXPECT_EQ ((int) rig.call ("addNoteOn", { 1, 60, 100, 0 }), last + 1);

    rig.renderBlock();
    // The block has emptied the queue and the dropped note-on was not in it, so its id did not
    // become active.
    EXPECT_FALSE ((bool) rig.call ("isArtificialEventActive", { last }));
}

TEST (SynthObject, DirectCallsOnTheAudioThreadMakeNoHeapCall)
{
#if ! CORVANE_COUNTING_HOOKS
    GTEST_SKIP() << "heap calls are not counted with a sanitizer";
#else
    SynthRig rig;
    rig.call ("setFixNoteOnAfterNoteOff", { true });
    // Starts at -1, so the test fails if the handler is never reached, instead of passing with a
    // count of 0.
    int heapCalls = -1;

    rig.module->onEvent = [&] (VantorEvent& e)
    {
        if (e.isArtificial())
            return;

        // The methods are called directly and not through the rig's helper, so the arguments it
        // would wrap in vars add nothing to the count.
        auto& synth = *rig.module->synth;
        const auto before = getHeapOperationCount();

        {
            // Heap calls are counted while this object lives. The inner braces end it before the
            // difference is taken, which leaves the handler's own work out of the count.
            ScopedCounting counting;
            const auto id = synth.addNoteOn (1, 60, 100, 20);
            // Attaching needs the fix, which was switched on before the block and outside the
            // counted part.
            synth.attachNote (e.getEventId(), id);
            synth.addVolumeFade (id, 100, -6);
            synth.addPitchFade (id, 100, 2, 0);
            synth.sendController (128, 1000);
            synth.addController (1, 1, 1, 0);
            synth.noteOffDelayedByEventId (id, 40);
            synth.noteOff (60);
            // Key 200 is refused, so the path that rejects a call is held to the same rule as
            // those that add events.
            synth.addNoteOn (1, 200, 100, 0);
        }

        heapCalls = getHeapOperationCount() - before;
    };

    rig.renderBlock ({ playedNoteOn (61, 0) });
    EXPECT_EQ (heapCalls, 0);
#endif
}

} // namespace
} // namespace vantor::test
