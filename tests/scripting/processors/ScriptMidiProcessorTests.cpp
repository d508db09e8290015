// The script MIDI processor on its direct path: what reaches the generator
// before and after a compilation, the key state and the sustain pedal, which
// event types run onController, timer events of its slot, the silenced
// timer after an error, the module's texts, documents and state, and the
// factory's "ScriptProcessor".

#include "tests/scripting/processors/ScriptProcessorTestSupport.h"

#include "core/tree/chains/ModuleFactoryTypes.h"

namespace vantor::test
{
namespace
{

using Type = VantorEvent::Type;
using P = JavascriptMidiProcessor;

TEST (ScriptMidiProcessor, BeforeTheFirstCompilationEventsPassAndNothingRuns)
{
    ScriptProcessorFixture f;
    // The text is set but never compiled here, so the ignoreEvent in it must not take effect and
    // both notes are expected to pass.
    f.setCallback (P::onNoteOn, "Message.ignoreEvent(true);");
    startEngine (f.mc);

    const auto reached = f.render ({ noteOnAt (60, 1, 16), noteOffAt (60, 1, 100) });

    // An assert, since the lines below index the vector and would read past its end if fewer
    // events arrived.
    ASSERT_EQ (reached.size(), 2u);
    EXPECT_EQ (reached[0].getType(), Type::NoteOn);
    EXPECT_EQ (reached[0].getNoteNumber(), 60);
    EXPECT_EQ (reached[0].getTimestamp(), 16);
    EXPECT_EQ (reached[1].getType(), Type::NoteOff);
    // Both pointers stay null until a script has compiled, so code that asks for them this early
    // has to expect null.
    EXPECT_EQ (f.script->getMessageObject(), nullptr);
    EXPECT_EQ (f.script->getEngine(), nullptr);
}

TEST (ScriptMidiProcessor, ACompiledOnNoteOnChangesAndIgnoresTheEventsOfTheBlock)
{
    ScriptProcessorFixture f;
    f.setCallback (P::onInit, "var seen = 0;");
    // The counter goes up before the velocity is looked at, so seen also counts the note that gets
    // ignored. The first note leaves as 60 + 12 = 72; the second, with velocity 10, is below 20
    // and is ignored.
    f.setCallback (P::onNoteOn, "seen++;\nif (Message.getVelocity() < 20)\n  Message.ignoreEvent(true);\nelse\n  Message.setNoteNumber(Message.getNoteNumber() + 12);");
    ASSERT_TRUE (f.compile().r.wasOk());
    startEngine (f.mc);

    auto a = noteOnAt (60, 1, 16);
    auto quiet = noteOnAt (62, 2, 40);
    quiet.setVelocity (10);

    const auto reached = f.render ({ a, quiet });

    // An ignored event is missing from what render returns. One event here together with seen at 2
    // shows that the quiet note did run the script and was dropped by it.
    ASSERT_EQ (reached.size(), 1u);
    EXPECT_EQ (reached[0].getNoteNumber(), 72);
    EXPECT_EQ (reached[0].getTimestamp(), 16);
    EXPECT_EQ (f.global ("seen"), 2);

    // The Message object is unbound between the callbacks.
    EXPECT_EQ (f.script->getMessageObject()->getReadEvent(), nullptr);
    // Only the event is unbound: the Message object lives on after the block, which is why the
    // line above can dereference it.
    EXPECT_EQ (f.script->getCurrentEvent(), nullptr);
}

TEST (ScriptMidiProcessor, KeyStateCountsNotesThatAreNotArtificial)
{
    ScriptProcessorFixture f;
    // The function is registered from onInit and only counts its calls, so allOff shows whether it
    // ran independently of what happens to the key state.
    f.setCallback (P::onInit, "var allOff = 0;\nMessage.setAllNotesOffCallback(function() { allOff = allOff + 1; });");
    ASSERT_TRUE (f.compile().r.wasOk());

    auto* synth = f.script->getSynthObject();
    ASSERT_NE (synth, nullptr);

    // The event is taken by value because processEvent wants an object it may change, and the
    // calls below pass temporaries. What the script does to the event is lost here; only the state
    // of the synth object is checked.
    auto run = [&] (VantorEvent e) { f.script->processEvent (e); };

    // onNoteOn is empty: the keys are counted all the same.
    run (noteOnAt (60, 1, 0));
    run (noteOnAt (62, 2, 0));
    run (artificial (noteOnAt (64, 3, 0)));
    // Notes 60 and 62 count and the artificial 64 does not, so the result is 2 and not 3.
    EXPECT_EQ (synth->getNumPressedKeysValue(), 2);
    EXPECT_TRUE (synth->isKeyHeld (60));
    EXPECT_FALSE (synth->isKeyHeld (64));

    // Key 62 is really held, yet an artificial note-off for it must not release it: the count
    // stays at 2 until the note-off from outside arrives and takes it to 1.
    run (artificial (noteOffAt (62, 2, 0)));
    EXPECT_EQ (synth->getNumPressedKeysValue(), 2);
    run (noteOffAt (62, 2, 0));
    EXPECT_EQ (synth->getNumPressedKeysValue(), 1);

    // An artificial all-notes-off keeps the keys but calls the function;
    // one from outside clears them as well.
    run (artificial (VantorEvent (Type::AllNotesOff, 0, 0, 1)));
    // Key 60 is the one still held. The count proves that the artificial event left it alone, the
    // next line that the function ran all the same.
    EXPECT_EQ (synth->getNumPressedKeysValue(), 1);
    EXPECT_EQ (f.global ("allOff"), 1);

    run (VantorEvent (Type::AllNotesOff, 0, 0, 1));
    EXPECT_EQ (synth->getNumPressedKeysValue(), 0);
    EXPECT_FALSE (synth->isKeyHeld (60));
    EXPECT_EQ (f.global ("allOff"), 2);

    // A note-off with no key down leaves the count at 0.
    run (noteOffAt (60, 1, 0));
    // The all-notes-off already cleared key 60, so this is the late release of a key no longer
    // counted. Without a floor the count would go to -1 and every later count would be one too
    // low.
    EXPECT_EQ (synth->getNumPressedKeysValue(), 0);
}

// One compiled script serves all the rows, and each row states by how much the three counters may
// move.
TEST (ScriptMidiProcessor, EventTypesRunTheirCallbacks)
{
    ScriptProcessorFixture f;
    f.setCallback (P::onInit, "var notes = 0;\nvar offs = 0;\nvar controls = 0;");
    f.setCallback (P::onNoteOn, "notes++;");
    f.setCallback (P::onNoteOff, "offs++;");
    f.setCallback (P::onController, "controls++;");
    ASSERT_TRUE (f.compile().r.wasOk());

    struct Case
    {
        const char* name;
        VantorEvent event;
        // Expected increments for this one event, not totals.
        int notes, offs, controls;
    };

    // Program change, pitch bend and aftertouch share onController with real controllers. The song
    // position, the transport events, the fades and an empty event run no callback.
    const Case cases[] = {
        { "note-on", noteOnAt (60, 1, 0), 1, 0, 0 },
        { "note-off", noteOffAt (60, 1, 0), 0, 1, 0 },
        { "controller", VantorEvent (Type::Controller, 1, 20, 1), 0, 0, 1 },
        { "program change", VantorEvent (Type::ProgramChange, 5, 0, 1), 0, 0, 1 },
        { "pitch bend", VantorEvent (Type::PitchBend, 0, 64, 1), 0, 0, 1 },
        { "aftertouch", VantorEvent (Type::Aftertouch, 60, 30, 1), 0, 0, 1 },
        { "song position", VantorEvent (Type::SongPosition, 0, 0, 1), 0, 0, 0 },
        { "MIDI start", VantorEvent (Type::MidiStart, 0, 0, 1), 0, 0, 0 },
        { "MIDI stop", VantorEvent (Type::MidiStop, 0, 0, 1), 0, 0, 0 },
        { "volume fade", VantorEvent::createVolumeFade (1, 100, -12), 0, 0, 0 },
        { "pitch fade", VantorEvent::createPitchFade (1, 100, 2, 0), 0, 0, 0 },
        { "empty", VantorEvent(), 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The counters keep growing from row to row, so they are read before the event and only
        // the differences are compared. That keeps a row's result independent of the rows above
        // it.
        const auto notes = f.global ("notes"), offs = f.global ("offs"), controls = f.global ("controls");
        // A copy, as the table is const and processEvent takes an event it may change.
        auto e = c.event;
        f.script->processEvent (e);

        EXPECT_EQ (f.global ("notes") - notes, c.notes);
        EXPECT_EQ (f.global ("offs") - offs, c.offs);
        EXPECT_EQ (f.global ("controls") - controls, c.controls);
        // None of the callbacks ignores its event, so no type may come out ignored, including
        // those that run nothing.
        EXPECT_FALSE (e.isIgnored());
    }
}

TEST (ScriptMidiProcessor, TheSustainPedalIsDownAbove64AndOnControllerRunsEitherWay)
{
    ScriptProcessorFixture f;
    f.setCallback (P::onInit, "var controls = 0;");
    f.setCallback (P::onController, "controls++;");
    ASSERT_TRUE (f.compile().r.wasOk());
    auto* synth = f.script->getSynthObject();

    // 64 is the edge: 65 is down and 64 is already up. The expected state alternates, so each step
    // has to change the pedal and a value that was not handled would show.
    const std::pair<int, bool> cases[] = { { 65, true }, { 64, false }, { 127, true }, { 0, false } };
    int expectedCalls = 0;

    for (const auto& [value, down] : cases)
    {
        // The first number is the controller, 64 for the sustain pedal, and the second its value.
        VantorEvent e (Type::Controller, 64, (std::uint8_t) value, 1);
        f.script->processEvent (e);
        EXPECT_EQ (synth->getSustainState(), down) << value;
        // Incremented before the comparison, so the four rows expect 1, 2, 3 and 4: a pedal event
        // is not swallowed but reaches onController as well.
        EXPECT_EQ (f.global ("controls"), ++expectedCalls) << value;
    }

    // Another controller leaves the pedal alone.
    VantorEvent other (Type::Controller, 65, 127, 1);
    // The pedal is up after the last row, so a value of 127 would put it down if the controller
    // number were not checked.
    f.script->processEvent (other);
    EXPECT_FALSE (synth->getSustainState());
}

TEST (ScriptMidiProcessor, ATimerEventOfItsSlotRunsOnTimerOnceAndIsIgnored)
{
    ScriptProcessorFixture f;
    f.setCallback (P::onInit, "var ticks = 0;");
    f.setCallback (P::onTimer, "ticks++;");
    ASSERT_TRUE (f.compile().r.wasOk());
    // The slot decides which timer events belong to this processor: slot 1 matches the first event
    // below and slot 2 does not.
    f.script->setTimerIndex (1);

    auto own = VantorEvent::createTimerEvent (1, 64);
    f.script->processEvent (own);
    EXPECT_EQ (f.global ("ticks"), 1);
    // The processor itself marks the event as ignored, as the script never does. The same object
    // can therefore be sent again below as an event that was ignored beforehand.
    EXPECT_TRUE (own.isIgnored());

    // An event that is ignored already runs nothing.
    f.script->processEvent (own);
    EXPECT_EQ (f.global ("ticks"), 1);

    auto other = VantorEvent::createTimerEvent (2, 64);
    f.script->processEvent (other);
    EXPECT_EQ (f.global ("ticks"), 1);
    // An event of another slot is left as it was, so whoever owns that slot can still take it.
    EXPECT_FALSE (other.isIgnored());

    // While bypassed onTimer is silent.
    f.script->setBypassed (true, dispatch::dontSendNotification);
    auto whileBypassed = VantorEvent::createTimerEvent (1, 64);
    f.script->processEvent (whileBypassed);
    EXPECT_EQ (f.global ("ticks"), 1);
}

TEST (ScriptMidiProcessor, AfterAFailedCallbackOnTimerIsSilentButItsEventsAreStillIgnored)
{
    ScriptProcessorFixture f;
    // broken is an empty object, so broken.part is undefined and assigning to its x fails when the
    // callback runs, not when the script is compiled.
    f.setCallback (P::onInit, "var ticks = 0;\nvar fail = 1;\nvar notes = 0;\nvar broken = {};");
    // notes goes up before the failing line, so a failed run is counted too.
    f.setCallback (P::onNoteOn, "notes++;\nif (fail == 1)\n  broken.part.x = 1;");
    f.setCallback (P::onTimer, "ticks++;");
    ASSERT_TRUE (f.compile().r.wasOk());
    f.script->setTimerIndex (0);

    auto note = noteOnAt (60, 1, 0);
    f.script->processEvent (note);
    // The premise of the rest: without a failed result standing, the silent timer below would
    // prove nothing.
    ASSERT_TRUE (f.script->getLastResult().failed());

    auto tick = VantorEvent::createTimerEvent (0, 0);
    f.script->processEvent (tick);
    EXPECT_EQ (f.global ("ticks"), 0);
    // The event is used up although onTimer did not run, so it does not travel on while the error
    // stands.
    EXPECT_TRUE (tick.isIgnored());

    // Note handling goes on regardless; a callback that succeeds lets the
    // timer run again.
    f.script->getEngine()->getRootObject()->setProperty ("fail", 0);
    auto next = noteOnAt (61, 2, 0);
    f.script->processEvent (next);
    // 2 is the failed run plus this one: a standing error silences the timer, not onNoteOn.
    EXPECT_EQ (f.global ("notes"), 2);
    EXPECT_TRUE (f.script->getLastResult().wasOk());

    auto again = VantorEvent::createTimerEvent (0, 0);
    f.script->processEvent (again);
    EXPECT_EQ (f.global ("ticks"), 1);
}

TEST (ScriptMidiProcessor, InactiveCallbacksAreNotRun)
{
    ScriptProcessorFixture f;
    f.setCallback (P::onInit, "var x = 0;");
    ASSERT_TRUE (f.compile().r.wasOk());

    // The loop relies on the enum order from onNoteOn to onTimer. onInit has code and is left out
    // on purpose.
    for (int i = P::onNoteOn; i <= P::onTimer; ++i)
        EXPECT_FALSE (f.script->getCallbackDocument (i)->isActive()) << i;

    auto e = noteOnAt (60, 1, 0);
    f.script->processEvent (e);
    EXPECT_TRUE (f.script->getLastResult().wasOk());
    EXPECT_FALSE (e.isIgnored());
}

TEST (ScriptMidiProcessor, TheModuleHasItsTextsDocumentsAndEditorStates)
{
    ScriptProcessorFixture f;
    auto* s = f.script;

    EXPECT_EQ (s->getType().toString(), "ScriptProcessor");
    EXPECT_EQ (s->getName(), "Script Processor");
    EXPECT_EQ (s->getDescription(), "MIDI Processor that allows scripting.");
    EXPECT_FALSE (s->getSymbol().isEmpty());
    EXPECT_EQ (s->createEditor(), nullptr);

    // The order is that of the callback indexes, so a callback inserted in the middle moves the
    // ones behind it and has to be entered here as well.
    const char* const callbacks[] = { "onInit", "onNoteOn", "onNoteOff", "onController", "onTimer", "onControl" };
    ASSERT_EQ (s->getNumCallbackDocuments(), 6);

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (s->getCallbackDocument (i)->getCallbackId().toString(), callbacks[i]);
        // onControl is the only callback with parameters; the others get their data through
        // objects such as Message.
        EXPECT_EQ (s->getCallbackDocument (i)->getNumParameters(), i == P::onControl ? 2 : 0);
    }

    EXPECT_EQ (s->getCallbackDocument (P::onControl)->getParameterNames().joinIntoString (" "), "number value");
    // One past the end and a negative index both give null, so an index out of range can be asked
    // for.
    EXPECT_EQ (s->getCallbackDocument (6), nullptr);
    EXPECT_EQ (s->getCallbackDocument (-1), nullptr);

    const char* const states[] = { "contentShown", "onInitOpen", "onNoteOnOpen", "onNoteOffOpen", "onControllerOpen",
                                   "onTimerOpen", "onControlOpen", "externalPopupShown" };

    // The module's eight states come after those of Processor, so each index below is offset by
    // Processor::numEditorStates.
    ASSERT_EQ (s->getNumEditorStates(), Processor::numEditorStates + 8);

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (s->getEditorStateForIndex (Processor::numEditorStates + i).toString(), states[i]);
        // Only contentShown and onInitOpen are on by default; the other six start off.
        EXPECT_EQ (s->getEditorState (Processor::numEditorStates + i), i < 2) << states[i];
    }
}

TEST (ScriptMidiProcessor, TheStateKeepsTheScriptAndAStateRestoredCompilesTheSame)
{
    ScriptProcessorFixture f;
    f.setCallback (P::onInit, "var seen = 0;");
    f.setCallback (P::onNoteOn, "seen++;");
    // f is never compiled: the export works from the callback texts alone.
    const auto state = f.script->exportAsValueTree();

    EXPECT_EQ (state.getProperty ("Type").toString(), "ScriptProcessor");
    EXPECT_TRUE (state.getProperty ("Script").toString().contains ("seen++;"));

    ScriptProcessorFixture g;
    g.script->restoreFromValueTree (state);
    EXPECT_EQ (g.script->getCallbackDocument (P::onNoteOn)->getCurrentText(),
               f.script->getCallbackDocument (P::onNoteOn)->getCurrentText());
    // The restored text still needs this compilation before the note below can run it.
    ASSERT_TRUE (g.compile().r.wasOk());

    auto e = noteOnAt (60, 1, 0);
    g.script->processEvent (e);
    EXPECT_EQ (g.global ("seen"), 1);
}

TEST (ScriptMidiProcessor, TheFactoryCreatesIt)
{
    ScriptTestController mc;
    SineSynth synth (&mc, "Sine", 8);
    MidiProcessorFactoryType factory (&synth);
    const auto index = factory.findTypeIndex ("ScriptProcessor");
    // The index goes straight into createProcessor, so the test stops here if the type was not
    // found.
    ASSERT_GE (index, 0);

    // The new processor is put into no chain, so the test has to own it.
    std::unique_ptr<Processor> p (factory.createProcessor (index, "New"));
    ASSERT_NE (dynamic_cast<JavascriptMidiProcessor*> (p.get()), nullptr);
    // The id passed in was "New", yet the name is the one that belongs to the type.
    EXPECT_EQ (p->getName(), "Script Processor");
}

TEST (ScriptMidiProcessor, DeferredModeStopsTheTimersAndTheOwnTimer)
{
    ScriptProcessorFixture f;
    // The interval is set in the synth's slot 2, the same slot the script gets on the next line,
    // so that switching to deferred mode has a running timer to stop.
    f.synth.setTimerInterval (2, 0.1);
    f.script->setTimerIndex (2);

    f.script->setDeferredMode (true);
    EXPECT_TRUE (f.script->isDeferredMode());
    EXPECT_EQ (f.synth.getTimerInterval (2), 0.0);
    // Only the interval is cleared; the processor keeps its slot.
    EXPECT_EQ (f.script->getTimerIndex(), 2);

    // In deferred mode the processor runs its own timer instead. Leaving the mode has to stop it,
    // or it would go on ticking beside the synth's.
    f.script->startTimer (1000);
    f.script->setDeferredMode (false);
    EXPECT_FALSE (f.script->isTimerRunning());
}

} // namespace
} // namespace vantor::test
