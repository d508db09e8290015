// The script object "MidiPlayer" on a player that holds a two-bar 4/4
// sequence: its methods as a table of cases, the neutral answers without a
// player, event lists, note rectangles, the sequence and playback callbacks
// and the record callback.

#include "tests/scripting/objects/data/ScriptedMidiPlayerSupport.h"

#include "frontend/controller/MainController.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/data/ScriptingMessageHolder.h"

#include <cmath>
#include <limits>
#include <thread>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace vantor::test
{
namespace
{

using juce::var;
using Type = VantorEvent::Type;

// Both are passed as arguments from several tests. NaN needs a case of its own because every
// ordered comparison with it is false, so a plain range check can let it through.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The holders' events of a script array.
std::vector<VantorEvent> eventsOf (const var& list)
{
    std::vector<VantorEvent> result;

    // A value that is no array gives an empty list, and entries that are no holders are skipped.
    // Tests therefore check the size first, so that missing events do not go unnoticed.
    if (auto* a = list.getArray())
        for (const auto& v : *a)
            if (auto* h = ScriptingObjects::ScriptingMessageHolder::fromVar (v))
                result.push_back (h->getMessageCopy());

    return result;
}

// Used for failure messages only: turns each rectangle into bracketed numbers, and anything that
// is no array into an empty text.
juce::String rectanglesText (const var& list)
{
    juce::StringArray parts;

    if (auto* a = list.getArray())
        for (const auto& r : *a)
            parts.add ("[" + joinedValues (r) + "]");

    return parts.joinIntoString (",");
}

// Two bars of 4/4: C4 on the first quarter, E4 on the second.
struct TwoBarRig : public PlayerScriptRig
{
    explicit TwoBarRig (const juce::String& onInit = "var mp = Synth.getMidiPlayer(\"Player\");\n")
    {
        // The sequence is added before the script compiles, so onInit already finds a player with
        // content. Two bars of 4/4 are eight quarters, or 7680 ticks at 960 per quarter. C4 ends
        // on the tick where E4 starts.
        player->addSequence (makePlayerSequence (2.0, { { 0.0, 960.0, 60 }, { 960.0, 1920.0, 64 } }), true);
        // The result is not returned from here: compile records a failure itself, and the tests
        // check that the object exists before they use it.
        compile (onInit);
    }
};

TEST (MidiPlayerScriptObject, AnswersAsATableOfCasesOnATwoBarSequence)
{
    TwoBarRig rig;
    auto* o = rig.object();
    ASSERT_NE (o, nullptr);
    EXPECT_EQ (o->getObjectName().toString(), "MidiPlayer");

    juce::Array<juce::Identifier> names;
    o->getAllFunctionNames (names);
    // The number of methods the object registers. It changes with each method added or removed,
    // and the test without a player checks the same number.
    EXPECT_EQ (names.size(), 44);
    EXPECT_TRUE (rig.call ("getTicksPerQuarter").isInt());
    EXPECT_EQ ((int) rig.call ("getTicksPerQuarter"), 960);

    // setPlaybackPosition: clamped to 0 ... 1, NaN to 0 (the player keeps
    // it as a tick of the eight quarters).
    struct { double in; double tick; } positions[] = { { 1.5, 7680.0 }, { -3.0, 0.0 }, { 0.25, 1920.0 }, { nan, 0.0 }, { inf, 7680.0 }, { -inf, 0.0 } };

    for (const auto& c : positions)
    {
        // Starts each case from a tick that none of them expects, so a call that does nothing
        // cannot pass. As an example, 0.25 of 7680 ticks is 1920, and 1.5 is clamped to 1 and
        // gives 7680.
        rig.player->setPositionInTicks (960.0);
        rig.call ("setPlaybackPosition", { c.in });
        EXPECT_EQ (rig.player->getPositionInTicks(), c.tick) << c.in;
    }

    // Sequence indices count from 1. With one sequence, 0 and 2 lie outside and answer as empty,
    // while 1 is the sequence with the two notes.
    EXPECT_TRUE ((bool) rig.call ("isSequenceEmpty", { 0 }));
    EXPECT_FALSE ((bool) rig.call ("isSequenceEmpty", { 1 }));
    EXPECT_TRUE ((bool) rig.call ("isSequenceEmpty", { 2 }));

    // create: a valid metre adds a current sequence of one empty track;
    // a metre of 0 or endless bars adds nothing.
    EXPECT_EQ ((int) rig.call ("getNumSequences"), 1);

    // The values are numerator, denominator and number of bars, in the order create takes them.
    // The count must stay at 1 after each call.
    for (auto refused : { std::make_tuple (4.0, 0.0, 2.0), std::make_tuple (4.0, 4.0, inf), std::make_tuple (0.0, 4.0, 2.0),
                          std::make_tuple (nan, 4.0, 2.0), std::make_tuple (4.0, -4.0, 2.0) })
    {
        rig.call ("create", { std::get<0> (refused), std::get<1> (refused), std::get<2> (refused) });
        EXPECT_EQ (rig.player->getNumSequences(), 1) << std::get<0> (refused) << "/" << std::get<1> (refused) << " x " << std::get<2> (refused);
    }

    rig.call ("create", { 4, 4, 2 });
    ASSERT_EQ (rig.player->getNumSequences(), 2);
    auto created = rig.player->getCurrentSequence();
    ASSERT_NE (created, nullptr);
    // The new sequence is appended as number 2 and is also made the current one. Its length is 2
    // bars of 4 quarters, so 8.
    EXPECT_EQ (created, rig.player->getSequenceWithIndex (2));
    EXPECT_DOUBLE_EQ (created->getLengthInQuarters(), 8.0);
    EXPECT_EQ ((int) rig.call ("getNumTracks"), 1);
    EXPECT_EQ (created->getNumEvents(), 0);

    // setTimeSignature: Tempo is not read, LoopEnd is raised to LoopStart.
    auto* ts = new juce::DynamicObject();
    // Two bars of 3/4 give 6 quarters, which differs from the 8 before, so the length shows that
    // the values were taken over.
    ts->setProperty ("NumBars", 2);
    ts->setProperty ("Nominator", 3);
    ts->setProperty ("Denominator", 4);
    ts->setProperty ("Tempo", 90);
    ts->setProperty ("LoopStart", 0.5);
    ts->setProperty ("LoopEnd", 0.25);
    EXPECT_TRUE ((bool) rig.call ("setTimeSignature", { var (ts) }));
    EXPECT_DOUBLE_EQ (created->getLengthInQuarters(), 6.0);
    const auto read = rig.call ("getTimeSignature");
    // The 90 passed as Tempo is not taken over: reading gives 120. LoopEnd was 0.25, below
    // LoopStart, and comes back as 0.5.
    EXPECT_DOUBLE_EQ ((double) read["Tempo"], 120.0);
    EXPECT_DOUBLE_EQ ((double) read["LoopEnd"], 0.5);
    EXPECT_DOUBLE_EQ ((double) read["Nominator"], 3.0);

    for (const auto& refused : { std::make_tuple (0.0, 4.0, 4.0), std::make_tuple (2.0, 4.0, inf), std::make_tuple (2.0, 0.0, 4.0),
                                 std::make_tuple (nan, 4.0, 4.0) })
    {
        // Here the tuple holds bars, numerator and denominator, another order than in the create
        // cases above.
        auto* bad = new juce::DynamicObject();
        bad->setProperty ("NumBars", std::get<0> (refused));
        bad->setProperty ("Nominator", std::get<1> (refused));
        bad->setProperty ("Denominator", std::get<2> (refused));
        EXPECT_FALSE ((bool) rig.call ("setTimeSignature", { var (bad) })) << std::get<0> (refused);
        // A refused signature must leave the sequence as it was, with its 6 quarters. A partly
        // applied one, such as zero bars or an endless denominator, would show in the length.
        EXPECT_DOUBLE_EQ (created->getLengthInQuarters(), 6.0);
        EXPECT_TRUE (std::isfinite (created->getLengthInTicks()));
    }

    // A value that is no object is refused. The line below asks for sequence 3 of two, which gives
    // undefined and not an empty object.
    EXPECT_FALSE ((bool) rig.call ("setTimeSignature", { 5 }));
    EXPECT_TRUE (rig.call ("getTimeSignatureFromSequence", { 3 }).isUndefined());

    // getLastPlayedNotePosition: int -1 stopped, 0.0 playing before the
    // first note, int 0 without a sequence.
    rig.call ("setSequence", { 1 });
    pumpFor (50);
    EXPECT_TRUE (rig.call ("getLastPlayedNotePosition").isInt());
    EXPECT_EQ ((int) rig.call ("getLastPlayedNotePosition"), -1);
    ASSERT_TRUE ((bool) rig.call ("play", { 0 }));
    // No block has been rendered since play, so not even the note on tick 0 has been played. The
    // type matters as well: a double here, an integer for the stopped player.
    const auto beforeFirst = rig.call ("getLastPlayedNotePosition");
    EXPECT_TRUE (beforeFirst.isDouble());
    EXPECT_EQ ((double) beforeFirst, 0.0);

    // setSyncToMasterClock (false) stops a player that was not synchronised.
    rig.call ("setSyncToMasterClock", { false });
    EXPECT_EQ ((int) rig.call ("getPlayState"), 0);

    // setGlobalPlaybackRatio: only finite ratios above 0.
    for (auto refused : { 0.0, nan, -1.0, inf })
    {
        rig.call ("setGlobalPlaybackRatio", { refused });
        // The ratio is read from the controller because it is global and not a property of this
        // player. It must still be 1 after each refused value.
        EXPECT_EQ (rig.mc.getGlobalMidiPlaybackRatio(), 1.0) << refused;
    }

    rig.call ("setGlobalPlaybackRatio", { 2.0 });
    EXPECT_EQ (rig.mc.getGlobalMidiPlaybackRatio(), 2.0);
    rig.mc.setGlobalMidiPlaybackRatio (1.0);

    // setRepaintOnPositionChange (true) twice starts one timer.
    rig.call ("setRepaintOnPositionChange", { true });
    rig.call ("setRepaintOnPositionChange", { true });
    EXPECT_EQ (o->getNumRepaintTimerStarts(), 1);
    EXPECT_TRUE (o->isRepaintTimerRunning());
    rig.call ("setRepaintOnPositionChange", { false });
    EXPECT_FALSE (o->isRepaintTimerRunning());

    // getLastPlayedNotePosition without a sequence (the player still plays).
    ASSERT_TRUE ((bool) rig.call ("play", { 0 }));
    // The sequences go while the player is playing, so the next answer is the 0 for a missing
    // sequence and not the -1 for a stopped player.
    rig.player->clearSequences (false);
    const auto none = rig.call ("getLastPlayedNotePosition");
    EXPECT_TRUE (none.isInt());
    EXPECT_EQ ((int) none, 0);
    EXPECT_TRUE ((bool) rig.call ("isEmpty"));
    // With nothing to play, play answers false instead of starting.
    EXPECT_FALSE ((bool) rig.call ("play", { 0 }));
}

TEST (MidiPlayerScriptObject, AGlobalRatioOfTwoHalvesARenderedNote)
{
    // The first quarter note (22050 samples at 120 BPM) lasts half as long.
    for (auto ratio : { 1.0, 2.0 })
    {
        TwoBarRig rig;
        rig.call ("setGlobalPlaybackRatio", { ratio });
        ASSERT_TRUE ((bool) rig.call ("play", { 0 }));
        // -1 means not seen yet. Only the first note-on and the first note-off are taken, so E4,
        // which starts as C4 ends, does not disturb the measurement.
        std::int64_t on = -1, off = -1, position = 0;

        startEngine (rig.mc);

        // 44100 samples are one second, twice the length of the longest expected note, so a
        // missing note-off ends the loop and fails below.
        while (position < 44100 && off < 0)
        {
            VantorEventBuffer b;
            // Only the MIDI chain is rendered, into a buffer that is new for each block.
            // Timestamps in it count from the start of the block, which is why the block's
            // position is added.
            rig.synth->getMidiProcessorChain()->renderNextEventBuffer (b, 512);

            for (int i = 0; i < b.getNumUsed(); ++i)
            {
                const auto& e = b.getEvent (i);

                if (e.getType() == Type::NoteOn && on < 0)
                    on = position + e.getTimestamp();
                else if (e.getType() == Type::NoteOff && off < 0)
                    off = position + e.getTimestamp();
            }

            position += 512;
        }

        ASSERT_GE (on, 0) << ratio;
        ASSERT_GT (off, on) << ratio;
        // A quarter at 120 BPM is half a second, 22050 samples at 44.1 kHz. Ratio 2 gives 11025.
        // The difference of the two positions is measured, so a shift common to both does not
        // matter.
        EXPECT_NEAR ((double) (off - on), 22050.0 / ratio, 16.0) << ratio;
        rig.mc.setGlobalMidiPlaybackRatio (1.0);
    }
}

TEST (MidiPlayerScriptObject, SetFileAnswersTheReferenceAndAddsOnlyWhatLoads)
{
    TwoBarRig rig;

    // An empty name only notifies; a missing project file is a valid
    // reference that adds nothing.
    EXPECT_TRUE ((bool) rig.call ("setFile", { "", false, true }));
    // The count shows that the file was not added. The answer of setFile alone cannot tell,
    // because it judges the reference and not the loading.
    EXPECT_EQ (rig.player->getNumSequences(), 1);
    EXPECT_TRUE ((bool) rig.call ("setFile", { "{PROJECT_FOLDER}missing.mid", false, true }));
    EXPECT_EQ (rig.player->getNumSequences(), 1);

    // Clearing first leaves none.
    EXPECT_TRUE ((bool) rig.call ("setFile", { "{PROJECT_FOLDER}missing.mid", true, false }));
    EXPECT_EQ (rig.player->getNumSequences(), 0);
    // No sequence is left and the name is empty, so there is nothing to save and the call answers
    // false.
    EXPECT_FALSE ((bool) rig.call ("saveAsMidiFile", { "", 0 }));
}

TEST (MidiPlayerScriptObject, WithoutAPlayerEveryMethodGivesItsNeutralResult)
{
    // Each method called with arguments of every kind; none may act or
    // crash, and each answers false, 0, [] or undefined.
    auto checkAllNeutral = [] (ScriptingObjects::ScriptedMidiPlayer& o)
    {
        juce::Array<juce::Identifier> names;
        o.getAllFunctionNames (names);
        EXPECT_EQ (names.size(), 44);

        // A plain object without any function, passed like a callback to see that methods
        // expecting one cope with it. The var takes a reference, so it lives as long as the
        // lambda's call.
        auto* f = new juce::DynamicObject();
        const var callable = var (f);

        for (const auto& name : names)
        {
            int index = -1, numArgs = -1;
            // The index and the argument count come from the object itself, so a newly registered
            // method is checked without being listed here. The assertion only leaves the lambda,
            // not the test.
            ASSERT_TRUE (o.getIndexAndNumArgsForFunction (name, index, numArgs));

            for (const var& arg : { var(), var (1), var ("Player"), var (juce::Array<var> { 1, 2, 3, 4 }), callable })
            {
                // The same value fills all five places, and numArgs says how many of them the
                // method takes. A method with more than five parameters would need a longer array.
                const var args[5] = { arg, arg, arg, arg, arg };
                const auto r = o.callFunction (index, args, numArgs);
                const auto n = name.toString();

                // The named methods have answers that differ from the general rule at the end of
                // the chain. A new method whose answer without a player is neither empty, false,
                // zero nor undefined needs a branch of its own here.
                if (n == "getTicksPerQuarter")
                    EXPECT_EQ ((int) r, 960);
                else if (n == "getMidiFileList")
                    EXPECT_TRUE (r.isArray());
                else if (n == "isEmpty" || n == "isSequenceEmpty")
                    EXPECT_TRUE ((bool) r) << n;
                else if (n == "getLastPlayedNotePosition")
                    EXPECT_EQ ((int) r, -1);
                else if (n == "convertEventListToNoteRectangles")
                    EXPECT_TRUE (r.isUndefined() || (r.isArray() && r.size() == 0)) << n;
                else if (r.isArray())
                    EXPECT_EQ (r.size(), 0) << n;
                else
                    EXPECT_TRUE (r.isUndefined() || r.isVoid() || (r.isBool() && ! (bool) r) || ((r.isInt() || r.isDouble()) && (double) r == 0.0))
                        << n << " answered " << r.toString();
            }
        }
    };

    {
        // Two ways to have no player: no module is called "Nobody", and "Sine" exists but is a
        // synth. Both calls still give an object, whose player is null.
        TwoBarRig rig ("var mp = Synth.getMidiPlayer(\"Nobody\");\nvar sine = Synth.getMidiPlayer(\"Sine\");\n");
        auto* o = rig.object();
        ASSERT_NE (o, nullptr);
        checkAllNeutral (*o);
        ASSERT_NE (rig.object ("sine"), nullptr);
        EXPECT_EQ (rig.object ("sine")->getPlayer(), nullptr);
        // The rig's real player and the controller's global ratio must not have been reached by
        // any of the calls above.
        EXPECT_EQ (rig.player->getNumSequences(), 1);
        EXPECT_EQ (rig.mc.getGlobalMidiPlaybackRatio(), 1.0);
    }

    {
        // The module deleted while the object lives.
        TwoBarRig rig;
        auto* o = rig.object();
        ASSERT_NE (o, nullptr);
        ASSERT_EQ (o->getPlayer(), rig.player);
        // Becomes null when the module is really deleted, and so tells when that has happened
        // without touching a dangling pointer.
        juce::WeakReference<Processor> gone (rig.player);
        rig.synth->getMidiProcessorChain()->getHandler()->remove (rig.player, true);
        // The removed module need not be gone when remove returns, so messages are handled until
        // the weak reference is empty. Checking the object earlier could still find the player.
        ASSERT_TRUE (pumpUntil ([&] { return gone.get() == nullptr; })) << "the player was not deleted";
        // The object outlives its module, so it must notice the deletion by itself. After that it
        // behaves like one that never had a player.
        EXPECT_EQ (o->getPlayer(), nullptr);
        checkAllNeutral (*o);
    }
}

TEST (MidiPlayerScriptObject, ModuleReferencesAndTheBuilderMakeTheObject)
{
    TwoBarRig rig ("var ref = Synth.getMidiProcessor(\"Player\");\n"
                   "var mp = ref.asMidiPlayer();\n"
                   "var back = mp.asMidiProcessor();\n");
    ASSERT_NE (rig.object(), nullptr);
    // The object made by way of the module reference is bound to the same player as one fetched by
    // name.
    EXPECT_EQ (rig.object()->getPlayer(), rig.player);
    EXPECT_EQ (rig.global ("back").getObject() != nullptr, true);
    EXPECT_EQ ((int) rig.call ("getNumSequences"), 1);
}

//==============================================================================
TEST (MidiPlayerScriptObject, EventListsInTicksAndSamplesShareIdsPerNote)
{
    TwoBarRig rig;
    // The sample positions checked below hold for this tempo only.
    ASSERT_EQ (rig.mc.getBpm(), 120.0);

    rig.call ("setUseTimestampInTicks", { true });
    auto events = eventsOf (rig.call ("getEventList"));
    ASSERT_EQ (events.size(), 4u);
    EXPECT_EQ (events[0].getType(), Type::NoteOn);
    EXPECT_EQ (events[0].getTimestamp(), 0);

    // Looks the note-off up by id and not by its place in the list, since C4's note-off and E4's
    // note-on share tick 960. The list is captured by reference, so the function also works on the
    // lists assigned later. -1 means there is no such note-off.
    const auto offOf = [&] (int id)
    {
        for (const auto& e : events)
            if (e.getType() == Type::NoteOff && e.getEventId() == id)
                return (int) e.getTimestamp();

        return -1;
    };

    EXPECT_EQ (offOf (events[0].getEventId()), 960);
    EXPECT_EQ (events[0].getEventId(), 0);

    for (const auto& e : events)
    {
        if (e.getType() == Type::NoteOn && e.getNoteNumber() == 64)
        {
            // Ids count the notes from 0 in the order they start, and a note-on shares its id with
            // its note-off.
            EXPECT_EQ (e.getEventId(), 1);
        }
    }

    rig.call ("setUseTimestampInTicks", { false });
    events = eventsOf (rig.call ("getEventList"));
    ASSERT_EQ (events.size(), 4u);
    // The same note-off that stood at tick 960: one quarter at 120 BPM and 44.1 kHz is 22050
    // samples.
    EXPECT_EQ (offOf (0), 22050);

    // Sequence 0 lies outside, as indices count from 1. The answer is still an array, so a script
    // can loop over it without a check.
    EXPECT_EQ (rig.call ("getEventListFromSequence", { 0 }).size(), 0);
    EXPECT_TRUE (rig.call ("getEventListFromSequence", { 0 }).isArray());

    // A note-off at the end of the sequence comes back one tick before it.
    rig.player->addSequence (makePlayerSequence (1.0, { { 0.0, 3840.0, 60 } }), true);
    rig.call ("setUseTimestampInTicks", { true });
    events = eventsOf (rig.call ("getEventList"));
    ASSERT_EQ (events.size(), 2u);
    // One bar of 4/4 is 3840 ticks, and the note ends exactly there. Its note-off is moved to
    // 3839, which is still inside the sequence.
    EXPECT_EQ (offOf (events[0].getEventId()), 3839);
}

TEST (MidiPlayerScriptObject, FlushedListsAreOneEditThatTheGlobalUndoManagerUndoes)
{
    TwoBarRig rig;
    rig.call ("setUseTimestampInTicks", { true });
    // Edits made from here on are recorded for undo. The setting belongs to the object and is
    // switched off again further down.
    rig.call ("setUseGlobalUndoManager", { true });

    // Holders and numbers: the holders are written.
    auto list = rig.call ("getEventList");
    ASSERT_EQ (list.size(), 4);
    // The four holders with a number and a text between them. Four events afterwards show that the
    // two strangers were skipped and did not end the writing early.
    juce::Array<var> mixed;
    mixed.add (list[0]);
    mixed.add (7);
    mixed.add (list[1]);
    mixed.add ("text");
    mixed.add (list[2]);
    mixed.add (list[3]);
    rig.call ("flushMessageList", { var (mixed) });
    EXPECT_EQ (rig.player->getCurrentSequence()->getNumEvents(), 4);

    // A non-array empties the track; undo brings it back, redo empties it.
    rig.call ("flushMessageList", { 5 });
    EXPECT_EQ (rig.player->getCurrentSequence()->getNumEvents(), 0);
    rig.call ("undo");
    // The edit is undone in one step: a single undo brings all four events back at once.
    EXPECT_EQ (rig.player->getCurrentSequence()->getNumEvents(), 4);
    rig.call ("redo");
    EXPECT_EQ (rig.player->getCurrentSequence()->getNumEvents(), 0);

    // Without an undo manager an edit is done at once and undo does nothing.
    rig.call ("undo");
    // Ensures that there is something to delete, so the next edit and the undo after it can be
    // told apart from calls without effect.
    ASSERT_EQ (rig.player->getCurrentSequence()->getNumEvents(), 4);
    rig.call ("setUseGlobalUndoManager", { false });
    // With -1 as index the edit goes to the current sequence, which is why its events are counted
    // below.
    rig.call ("flushMessageListToSequence", { var (juce::Array<var>()), -1 });
    EXPECT_EQ (rig.player->getCurrentSequence()->getNumEvents(), 0);
    rig.call ("undo");
    EXPECT_EQ (rig.player->getCurrentSequence()->getNumEvents(), 0);
}

TEST (MidiPlayerScriptObject, NoteRectanglesFillTheBoundsWithoutOverlaps)
{
    TwoBarRig rig;

    // One note over the whole sequence: the bounds' x and y are not added.
    rig.player->addSequence (makePlayerSequence (1.0, { { 0.0, 3840.0, 60 } }), true);
    const auto whole = rig.call ("getNoteRectangleList", { var (juce::Array<var> { 10, 20, 200, 128 }) });
    ASSERT_EQ (whole.size(), 1) << rectanglesText (whole);
    // With a height of 128 each note number takes one unit, counted from the top: note 60 lies at
    // 127 - 60 = 67. The note fills the sequence, so it is 200 wide and starts at 0, not at the 10
    // of the bounds.
    EXPECT_EQ (ApiHelpers::getRectangleFromVar (whole[0]), juce::Rectangle<float> (0.0f, 67.0f, 200.0f, 1.0f)) << rectanglesText (whole);

    // Bounds without a size give values from 0 to 1: the width of the full note is 1, and its y is
    // 67 / 128.
    const auto normalised = rig.call ("getNoteRectangleList", { var (juce::Array<var> { 0, 0, 0, 0 }) });
    ASSERT_EQ (normalised.size(), 1);
    EXPECT_DOUBLE_EQ ((double) normalised[0][2], 1.0);
    EXPECT_NEAR ((double) normalised[0][1], 67.0 / 128.0, 1e-6);

    // Two overlapping notes of one pitch: no overlapping areas.
    rig.player->addSequence (makePlayerSequence (1.0, { { 0.0, 1920.0, 60 }, { 960.0, 2880.0, 60 } }), true);
    const auto overlapping = rig.call ("getNoteRectangleList", { var (juce::Array<var> { 0, 0, 400, 128 }) });
    // The notes cover ticks 0 to 1920 and 960 to 2880. Both must still be there, so dropping one
    // is no way to avoid the overlap.
    ASSERT_GE (overlapping.size(), 2);

    for (int i = 0; i < overlapping.size(); ++i)
        for (int j = i + 1; j < overlapping.size(); ++j)
        {
            const auto a = ApiHelpers::getRectangleFromVar (overlapping[i]);
            const auto b = ApiHelpers::getRectangleFromVar (overlapping[j]);
            // Areas that only touch do not count as intersecting, so one note may end exactly
            // where the next begins.
            EXPECT_FALSE (a.intersects (b)) << rectanglesText (overlapping);
        }

    // An event list in ticks ending at 1920 spans the bounds.
    rig.call ("setUseTimestampInTicks", { true });
    rig.player->addSequence (makePlayerSequence (2.0, { { 0.0, 960.0, 60 }, { 960.0, 1920.0, 62 } }), true);
    const auto list = rig.call ("getEventList");
    // The list was made with ticks as timestamps. The sequence is set to the same unit so that the
    // conversion does not take them for samples.
    rig.player->getCurrentSequence()->setTimestampFormat (VantorMidiSequence::Ticks);
    const auto fromList = rig.call ("convertEventListToNoteRectangles", { list, var (juce::Array<var> { 0, 0, 100, 128 }) });
    ASSERT_EQ (fromList.size(), 2);
    double right = 0.0;

    for (const auto& r : *fromList.getArray())
        right = juce::jmax (right, (double) r[0] + (double) r[2]);

    // The scale comes from the end of the list and not from the sequence. The last note-off is at
    // 1920 and reaches 100, where the sequence's 7680 ticks would put it at 25.
    EXPECT_DOUBLE_EQ (right, 100.0);
    EXPECT_TRUE (rig.call ("convertEventListToNoteRectangles", { 5, var (juce::Array<var> { 0, 0, 100, 100 }) }).isUndefined());

    // No current sequence: samples, no crash.
    rig.player->clearSequences (false);
    // The script array keeps its holders after the sequences are gone, so the list can still be
    // converted.
    EXPECT_TRUE (rig.call ("convertEventListToNoteRectangles", { list, var (juce::Array<var> { 0, 0, 100, 100 }) }).isArray());
}

//==============================================================================
TEST (MidiPlayerScriptObject, TheSequenceCallbackRunsWithTheObjectAndOnClears)
{
    TwoBarRig rig ("var mp = Synth.getMidiPlayer(\"Player\");\n"
                   "var calls = 0;\nvar sameObject = false;\n"
                   "function onSequence(p) { calls++; sameObject = (p == mp); }\n");

    // Installing the function already causes a first call without any change to the sequences. It
    // arrives later, which is why messages are handled until the counter moves.
    rig.call ("setSequenceCallback", { rig.global ("onSequence") });
    ASSERT_TRUE (pumpUntil ([&] { return (int) rig.global ("calls") == 1; })) << "the first call did not come";
    EXPECT_TRUE ((bool) rig.global ("sameObject"));

    // A value that is no function keeps it.
    rig.call ("setSequenceCallback", { 0 });
    rig.call ("clearAllSequences");
    ASSERT_TRUE (pumpUntil ([&] { return (int) rig.global ("calls") == 2; })) << "the clear was not told";
    // Waits a little longer so that a surplus call, from the refused 0 or a second one for the
    // clear, would still be counted.
    pumpFor (100);
    EXPECT_EQ ((int) rig.global ("calls"), 2);
    EXPECT_EQ (rig.player->getNumSequences(), 0);
}

TEST (MidiPlayerScriptObject, ThePlaybackCallbackRunsAtOnceOrOncePerTick)
{
    // The plain rig is used because the note callback must be set before the script is compiled,
    // and TwoBarRig compiles in its constructor.
    PlayerScriptRig rig;
    rig.player->addSequence (makePlayerSequence (2.0, { { 0.0, 960.0, 60 } }), true);
    // The incoming note is ignored and only starts the player. The counter is copied straight
    // after play, which shows whether the playback function had already run by then.
    rig.setCallback (JavascriptMidiProcessor::onNoteOn, "Message.ignoreEvent(true);\n"
                                                        "mp.play(Message.getTimestamp());\n"
                                                        "seenInNoteOn = seen;\n");
    ASSERT_TRUE (rig.compile ("var mp = Synth.getMidiPlayer(\"Player\");\n"
                              "var seen = 0;\nvar seenInNoteOn = -1;\nvar lastState = -1;\nvar lastTime = -1;\n"
                              "inline function onPlayback(timestamp, state) { seen++; lastTime = timestamp; lastState = state; }\n"
                              "mp.setPlaybackCallback(onPlayback, true);\n"));

    // Synchronous: f (0, 1) before play returns in onNoteOn.
    rig.render ({ noteOnAt (60, 1, 0) });
    EXPECT_EQ ((int) rig.global ("seenInNoteOn"), 1);
    EXPECT_EQ ((int) rig.global ("lastState"), 1);
    EXPECT_EQ ((int) rig.global ("lastTime"), 0);

    // Asynchronous: play and stop within one tick reach the script once,
    // with the latest values.
    rig.call ("stop", { 0 });
    // Compiling again runs onInit anew, so the counters start over and the function is now
    // installed as asynchronous. The stop comes before it and is not counted.
    ASSERT_TRUE (rig.compile ("var mp = Synth.getMidiPlayer(\"Player\");\n"
                              "var seen = 0;\nvar lastState = -1;\nvar lastTime = -1;\n"
                              "function onPlayback(timestamp, state) { seen++; lastTime = timestamp; lastState = state; }\n"
                              "mp.setPlaybackCallback(onPlayback, false);\n"));
    rig.call ("play", { 0 });
    // No messages are handled between play and stop, so both changes wait for the same delivery.
    // Only the later state, 0, reaches the script.
    rig.call ("stop", { 0 });
    ASSERT_TRUE (pumpUntil ([&] { return (int) rig.global ("seen") >= 1; })) << "the asynchronous call did not come";
    // Gives a second delivery time to arrive. Without the wait the count of 1 could merely be too
    // early.
    pumpFor (100);
    EXPECT_EQ ((int) rig.global ("seen"), 1);
    EXPECT_EQ ((int) rig.global ("lastState"), 0);
    EXPECT_EQ ((int) rig.global ("lastTime"), 0);

    // A non-callable removes it.
    rig.call ("setPlaybackCallback", { 0, true });
    rig.call ("play", { 0 });
    pumpFor (100);
    // The counter keeps the value from before: play went ahead, but no function was left to tell.
    EXPECT_EQ ((int) rig.global ("seen"), 1);
}

//==============================================================================
// Records four notes through the chain while the player records and
// answers the notes of the current track.
std::vector<VantorEvent> recordFourNotes (PlayerScriptRig& rig)
{
    // Starts from an empty current sequence, so what it holds afterwards was recorded. The script
    // must already have made the global "mp", as record is called on it.
    rig.player->addSequence (makePlayerSequence (2.0, {}), true);
    rig.call ("record", { 0 });
    EXPECT_EQ (rig.player->getPlayState(), MidiPlayer::Record);

    for (int i = 0; i < 4; ++i)
    {
        auto on = noteOnAt (60 + i, (std::uint16_t) (10 + i), 0);
        // 40 differs from the 127 that a test's record function sets, so a changed velocity can be
        // told from a played one.
        on.setVelocity (40);
        // One block per note, with the note-off at sample 256 of the same block. The notes 60 to
        // 63 use the ids 10 to 13, so each pair can be matched.
        rig.render ({ on, noteOffAt (60 + i, (std::uint16_t) (10 + i), 256) });
    }

    // Brings the recorded notes into the sequence before it is read in the next line.
    rig.player->flushOverdub (-1.0);
    auto list = rig.player->getCurrentSequence()->getEventList (44100.0, 120.0, VantorMidiSequence::Ticks);
    return { list.begin(), list.end() };
}

TEST (MidiPlayerScriptObject, TheRecordCallbackChangesOrVetoesEachEvent)
{
    {
        PlayerScriptRig rig;
        // The second call passes a number, which must not remove the function: the velocities of
        // 127 below can only come from it.
        ASSERT_TRUE (rig.compile ("var mp = Synth.getMidiPlayer(\"Player\");\n"
                                  "inline function loud(e) { e.setVelocity(127); }\n"
                                  "mp.setRecordEventCallback(loud);\n"
                                  "mp.setRecordEventCallback(5);\n"));
        const auto notes = recordFourNotes (rig);
        int numOn = 0;

        for (const auto& e : notes)
            if (e.getType() == Type::NoteOn)
            {
                ++numOn;
                EXPECT_EQ (e.getVelocity(), 127);
            }

        // Guards the loop above, which would also pass if nothing had been recorded.
        EXPECT_EQ (numOn, 4);
    }

    {
        PlayerScriptRig rig;
        ASSERT_TRUE (rig.compile ("var mp = Synth.getMidiPlayer(\"Player\");\n"
                                  "var offs = 0;\n"
                                  "inline function veto(e) { if (e.isNoteOn()) e.ignoreEvent(true); else offs++; }\n"
                                  "mp.setRecordEventCallback(veto);\n"));
        // Only the note-ons are vetoed. Their note-offs still reach the function, four of them,
        // but have no note to end, so nothing is recorded and no note stays pending.
        EXPECT_TRUE (recordFourNotes (rig).empty());
        EXPECT_EQ ((int) rig.global ("offs"), 4);
        EXPECT_EQ (rig.player->getNumPendingNotes(), 0);
    }

    {
        // A plain function is accepted; doing nothing records as played.
        PlayerScriptRig rig;
        ASSERT_TRUE (rig.compile ("var mp = Synth.getMidiPlayer(\"Player\");\n"
                                  "function nothing(e) {}\n"
                                  "mp.setRecordEventCallback(nothing);\n"));
        const auto notes = recordFourNotes (rig);
        // Four note-ons and four note-offs.
        ASSERT_EQ (notes.size(), 8u);

        for (const auto& e : notes)
        {
            if (e.getType() == Type::NoteOn)
            {
                EXPECT_EQ (e.getVelocity(), 40);
            }
        }
    }
}

} // namespace
} // namespace vantor::test

namespace vantor::test
{
namespace
{

// Renders one block on a thread of its own; a render that spins for ever
// (a write scope opened under the thread's own read scope) ends the run
// with a message, since the thread can no longer be joined.
void renderWithDeadline (PlayerScriptRig& rig, std::initializer_list<VantorEvent> events, const char* what)
{
    std::atomic<bool> done { false };
    std::vector<VantorEvent> list (events);

    std::thread t ([&]
    {
        VantorEventBuffer b;

        for (const auto& e : list)
            b.addEvent (e);

        rig.synth->getMidiProcessorChain()->renderNextEventBuffer (b, 512);
        // Set as the last step, so the flag is seen only when the render has returned and join
        // cannot block for long.
        done.store (true);
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (! done.load() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);

    if (! done.load())
    {
        std::fprintf (stderr, "FAILED: the render did not end within 10 s (%s)\n", what);
        std::fflush (stderr);
        // Returning is no way out here: join would wait for ever, and destroying the joinable
        // thread terminates the process without naming the case. _Exit runs no destructors, so
        // nothing waits for the stuck thread.
        std::_Exit (1);
    }

    t.join();
}

// The player calls the record callback under its sequence lock, and a
// callback that replaced itself would delete what runs it: those changes
// from inside the callback are refused with a script error instead of
// waiting for the calling thread itself.
TEST (MidiPlayerScriptObject, CallbacksCannotChangeTheListsThePlayerWalksForThem)
{
    struct Case
    {
        const char* what;
        const char* call;
    };

    // Each call would change either the installed function or the sequences, both of which are in
    // use while the player runs the function.
    const Case recordCases[] = {
        { "a record function replacing itself", "mp.setRecordEventCallback(other);" },
        { "a record function adding a sequence", "mp.create(4, 4, 1);" },
        { "a record function clearing the sequences", "mp.clearAllSequences();" },
        { "a record function flushing a list", "mp.flushMessageList([]);" },
    };

    for (const auto& c : recordCases)
    {
        SCOPED_TRACE (c.what);
        PlayerScriptRig rig;
        // The counter goes up before the refused call, so it also counts runs that end in the
        // script error.
        ASSERT_TRUE (rig.compile (juce::String ("var mp = Synth.getMidiPlayer(\"Player\");\n"
                                                "var calls = 0;\n"
                                                "inline function other(e) { e.setVelocity(1); }\n"
                                                "inline function f(e) { calls++; ")
                                  + c.call + " }\n"
                                             "mp.setRecordEventCallback(f);\n"));
        rig.player->addSequence (makePlayerSequence (2.0, {}), true);
        rig.call ("record", { 0 });

        auto on = noteOnAt (60, 10, 0);
        on.setVelocity (40);
        renderWithDeadline (rig, { on, noteOffAt (60, 10, 256) }, c.what);

        // The function ran (and its call was refused); the player keeps its
        // one sequence and the function stays installed.
        EXPECT_GE ((int) rig.global ("calls"), 1);
        // create would have made it two sequences, and clearAllSequences none.
        EXPECT_EQ (rig.player->getNumSequences(), 1);
        renderWithDeadline (rig, { noteOnAt (62, 11, 0), noteOffAt (62, 11, 256) }, c.what);
        // A block has two events, so with one call for each the first render gives at most two.
        // The third must come from the second block, which shows that f was not replaced by a
        // function that does not count.
        EXPECT_GE ((int) rig.global ("calls"), 3);
    }

    {
        SCOPED_TRACE ("a synchronous playback callback replacing itself");
        PlayerScriptRig rig;
        rig.player->addSequence (makePlayerSequence (2.0, { { 0.0, 960.0, 60 } }), true);
        rig.setCallback (JavascriptMidiProcessor::onNoteOn, "Message.ignoreEvent(true);\n"
                                                            "mp.play(Message.getTimestamp());\n");
        // f counts first and then tries to put g in its place. As g does nothing, a replacement
        // would show as a counter that stands still.
        ASSERT_TRUE (rig.compile ("var mp = Synth.getMidiPlayer(\"Player\");\n"
                                  "var seen = 0;\n"
                                  "inline function g(t, s) { }\n"
                                  "inline function f(t, s) { seen++; mp.setPlaybackCallback(g, true); }\n"
                                  "mp.setPlaybackCallback(f, true);\n"));
        renderWithDeadline (rig, { noteOnAt (60, 1, 0) }, "a synchronous playback callback replacing itself");
        EXPECT_EQ ((int) rig.global ("seen"), 1);

        // f is still the callback.
        rig.call ("stop", { 0 });
        // stop is a change of state like play and runs the function before it returns, so no
        // messages need to be handled. With g installed the value would still be 1.
        EXPECT_EQ ((int) rig.global ("seen"), 2);
    }
}

// A synchronous playback callback that makes and drops player objects of
// its own player: each joins and leaves the player's listeners from inside
// the player's walk of them, which must neither wait for that walk nor call
// a dropped object.
TEST (MidiPlayerScriptObject, ASynchronousPlaybackCallbackMayMakeAndDropPlayerObjects)
{
    PlayerScriptRig rig;
    rig.player->addSequence (makePlayerSequence (2.0, { { 0.0, 960.0, 60 } }), true);
    rig.setCallback (JavascriptMidiProcessor::onNoteOn, "Message.ignoreEvent(true);\n"
                                                        "mp.play(Message.getTimestamp());\n");
    // Each run makes a second object for the same player, uses it once and drops its only
    // reference by assigning 0. The object therefore comes and goes within the one call that the
    // player is making.
    ASSERT_TRUE (rig.compile ("var mp = Synth.getMidiPlayer(\"Player\");\n"
                              "var seen = 0;\nvar kept = 0;\nvar other = 0;\n"
                              "inline function f(t, s)\n"
                              "{\n"
                              "    seen++;\n"
                              "    other = Synth.getMidiPlayer(\"Player\");\n"
                              "    kept = other.getPlayState();\n"
                              "    other = 0;\n"
                              "}\n"
                              "mp.setPlaybackCallback(f, true);\n"));

    renderWithDeadline (rig, { noteOnAt (60, 1, 0) }, "a playback callback making and dropping player objects");
    EXPECT_EQ ((int) rig.global ("seen"), 1);
    // The new object already reads the new state, so the player had changed it before it told its
    // listeners.
    EXPECT_EQ ((int) rig.global ("kept"), MidiPlayer::Play);

    // Once more from the next state change, with the dropped objects gone.
    rig.call ("stop", { 0 });
    // This second walk is the one that would reach an object dropped in the first if it had stayed
    // among the listeners.
    EXPECT_EQ ((int) rig.global ("seen"), 2);
    EXPECT_EQ ((int) rig.global ("kept"), MidiPlayer::Stop);
}

} // namespace
} // namespace vantor::test
