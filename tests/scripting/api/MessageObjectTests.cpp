// The Message script object: its method and constant tables, the field
// setters and getters on a bound event, artificial events and their pairing,
// the MIDI output, and what happens without an event (or with a read-only
// one). Calls go through the object's method table as script calls do.

#include "scripting/api/ScriptingApiMessage.h"
#include "frontend/controller/MainController.h"
#include "ui/infrastructure/audio/EventIdHandler.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "tests/support/counting/HeapCounting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

namespace vantor::test
{
namespace
{

using ScriptingApi::Message;
using Type = VantorEvent::Type;

// The list that reported texts are read from. The tests here read it while a MisuseSink is in
// scope.
juce::StringArray& misuseTexts = ScopedMisuseTexts::texts();
using MisuseSink = ScopedMisuseTexts;

struct MessageFixture
{
    MessageFixture() { message = new Message (&module); }

    // A script call of the method (bound by name and argument count).
    juce::var call (const char* name, std::initializer_list<juce::var> args = {}) { return callApiMethod (*message, name, args); }

    // The order matters: the module is built on the controller and the message on the module, and
    // they are destroyed in reverse, so neither loses what it was built on.
    ScriptTestController mc;
    ContentTestModule module { &mc };
    Message::Ptr message;
};

// The numbers are cut to 8 bits by the casts, not limited, so callers pass values that fit.
VantorEvent noteOn (int number, int velocity = 100, int channel = 1)
{
    return VantorEvent (Type::NoteOn, (std::uint8_t) number, (std::uint8_t) velocity, (std::uint8_t) channel);
}

VantorEvent noteOff (int number, int channel = 1)
{
    return VantorEvent (Type::NoteOff, (std::uint8_t) number, 0, (std::uint8_t) channel);
}

//==============================================================================
TEST (MessageObject, RegistersItsMethodsAndConstantsInOrder)
{
    MessageFixture f;

    // The order is checked as well as the names, because a method's slot follows from it.
    const char* const expected[] = {
        "setNoteNumber", "setVelocity", "setControllerNumber", "setControllerValue", "delayEvent", "setChannel",
        "setGain", "setTransposeAmount", "setCoarseDetune", "setFineDetune", "setStartOffset", "store",
        "setAllNotesOffCallback", "getControllerNumber", "getControllerValue", "isProgramChange",
        "getProgramChangeNumber", "getNoteNumber", "getVelocity", "ignoreEvent", "getEventId", "getChannel",
        "isMonophonicAfterTouch", "getMonophonicAftertouchPressure", "setMonophonicAfterTouchPressure",
        "isPolyAftertouch", "getPolyAfterTouchNoteNumber", "getPolyAfterTouchPressureValue",
        "setPolyAfterTouchNoteNumberAndPressureValue", "getGain", "getTransposeAmount", "getCoarseDetune",
        "getFineDetune", "getTimestamp", "getStartOffset", "makeArtificial", "makeArtificialOrLocal",
        "isArtificial", "sendToMidiOut"
    };

    const auto& list = Message::getMethodList();
    // Keeps the loop below inside the expected table, which has 39 entries.
    ASSERT_EQ (list.size(), 39);

    // Slots are filled in registration order within each argument count.
    int nextSlot[ApiClass::maxArguments + 1] = {};

    // The list position and the slot are different numbers. setNoteNumber and setVelocity take
    // slots 0 and 1 among the one-argument methods, while getControllerNumber, at list position
    // 13, takes slot 0 among those without arguments.
    for (int i = 0; i < list.size(); ++i)
    {
        EXPECT_STREQ (list[i].name, expected[i]);
        int index = -1, numArgs = -1;
        ASSERT_TRUE (f.message->getIndexAndNumArgsForFunction (list[i].name, index, numArgs)) << list[i].name;
        EXPECT_EQ (numArgs, list[i].numArgs) << list[i].name;
        EXPECT_EQ (index, nextSlot[numArgs]++) << list[i].name;
    }

    // After the loop the counters hold the totals per argument count. The one method with two
    // arguments is setPolyAfterTouchNoteNumberAndPressureValue.
    EXPECT_EQ (nextSlot[1], 15);
    EXPECT_EQ (nextSlot[2], 1);

    // Scripts reach constants by these exact names, so the spelling counts, down to the space at
    // the end of "Empty ". The values are not consecutive either: they go from 6 to 10.
    const std::pair<const char*, int> constants[] = {
        { "PITCH_BEND_CC", 128 }, { "AFTERTOUC_CC", 129 }, { "Empty ", 0 }, { "NoteOn", 1 }, { "NoteOff", 2 },
        { "Controller", 3 }, { "PitchBend", 4 }, { "Aftertouch", 5 }, { "AllNotesOff", 6 }, { "VolumeFade", 10 },
        { "PitchFade", 11 }
    };

    ASSERT_EQ (f.message->getNumConstants(), 11);

    for (int i = 0; i < 11; ++i)
    {
        EXPECT_EQ (f.message->getConstantName (i).toString(), constants[i].first);
        EXPECT_EQ ((int) f.message->getConstantValue (i), constants[i].second);
    }

    // The lookup does not trim: without its trailing space the name is not found.
    EXPECT_EQ (f.message->getConstantIndex ("Empty"), -1);
}

TEST (MessageObject, SettersCutOrClampTheirValuesAndGettersReadThemBack)
{
    // One round trip: the setter is called with the argument, and the getter then has to give the
    // expected number.
    struct Case
    {
        const char* setter;
        juce::var argument;
        const char* getter;
        int expected;
    };

    // Note numbers are cut to 8 bits first and then limited to 127: 200 becomes 127, -1 becomes
    // 255 and then 127, but 300 becomes 300 - 256 = 44. Velocity is only cut, so 200 stays. Gain
    // is limited to the range from -100 to 36. Transposing and detuning wrap as signed bytes, 200
    // - 256 = -56 and 255 - 256 = -1, and the start offset wraps at 16 bits, 70000 - 65536 = 4464.
    const Case cases[] = {
        { "setNoteNumber", 60, "getNoteNumber", 60 },
        { "setNoteNumber", 200, "getNoteNumber", 127 },
        { "setNoteNumber", -1, "getNoteNumber", 127 },
        { "setNoteNumber", 300, "getNoteNumber", 44 },
        { "setNoteNumber", 61.9, "getNoteNumber", 61 },
        { "setVelocity", 200, "getVelocity", 200 },
        { "setVelocity", 300, "getVelocity", 44 },
        { "setGain", 50, "getGain", 36 },
        { "setGain", -200, "getGain", -100 },
        { "setGain", -12, "getGain", -12 },
        { "setTransposeAmount", 200, "getTransposeAmount", -56 },
        { "setTransposeAmount", -12, "getTransposeAmount", -12 },
        { "setCoarseDetune", -3, "getCoarseDetune", -3 },
        { "setFineDetune", 255, "getFineDetune", -1 },
        { "setStartOffset", 70000, "getStartOffset", 4464 },
        { "setChannel", 300, "getChannel", 44 },
        { "setMonophonicAfterTouchPressure", 257, "getMonophonicAftertouchPressure", 1 },
        { "setNoteNumber", juce::var (std::numeric_limits<double>::infinity()), "getNoteNumber", 127 },
        { "setVelocity", juce::var (std::nan ("")), "getVelocity", 0 },
    };

    for (const auto& c : cases)
    {
        // A new fixture and event for each case, so no value is left over from the one before.
        MessageFixture f;
        auto e = noteOn (64, 90);
        // The event is bound, not copied: later tests see the setters' changes in their own
        // variable, so it has to live as long as it is bound.
        f.message->setCurrentEvent (e);

        EXPECT_TRUE (f.call (c.setter, { c.argument }).isUndefined()) << c.setter;
        EXPECT_EQ ((int) f.call (c.getter), c.expected) << c.setter << " (" << c.argument.toString() << ")";
    }
}

TEST (MessageObject, DelayEventClampsTheTimestampAndKeepsTheFlags)
{
    struct Case
    {
        int start;
        int delay;
        int expected;
    };

    // A delay reaching back before the start stops at 0. Adding the largest int to 100 would
    // overflow an int; the answer is the upper limit instead, and the masks in the expected value
    // work out to 0x0FFFFFFF, or 268435455.
    const Case cases[] = {
        { 100, -1000, 0 },
        { 100, 50, 150 },
        { 100, std::numeric_limits<int>::max(), 0x3FFFFFFF & 0x0FFFFFFF },
    };

    for (const auto& c : cases)
    {
        MessageFixture f;
        auto e = noteOn (60);
        e.setTimestamp (c.start);
        // Both flags are set before the delay, so that a timestamp running into them, or a rewrite
        // that dropped them, would show in the checks afterwards.
        e.setArtificial();
        e.ignoreEvent (true);
        f.message->setCurrentEvent (e);

        f.call ("delayEvent", { c.delay });

        EXPECT_EQ ((int) f.call ("getTimestamp"), c.expected) << c.delay;
        EXPECT_TRUE (e.isArtificial());
        EXPECT_TRUE (e.isIgnored());
    }
}

TEST (MessageObject, ControllerReadsDependOnTheEventType)
{
    MessageFixture f;

    // The value is put together from both data bytes, 0 + 64 * 128 = 8192, the middle of the
    // 14-bit MIDI range. The controller number is the PITCH_BEND_CC constant.
    VantorEvent bend (Type::PitchBend, 0, 64, 1);
    f.message->setCurrentEvent (bend);
    EXPECT_EQ ((int) f.call ("getControllerValue"), 8192);
    EXPECT_EQ ((int) f.call ("getControllerNumber"), 128);

    // Aftertouch answers to its own pseudo controller number, 129, and the same event counts as
    // both monophonic and polyphonic.
    VantorEvent touch (Type::Aftertouch, 60, 33, 1);
    f.message->setCurrentEvent (touch);
    EXPECT_EQ ((int) f.call ("getControllerNumber"), 129);
    EXPECT_EQ ((int) f.call ("getControllerValue"), 33);
    EXPECT_TRUE ((bool) f.call ("isMonophonicAfterTouch"));
    EXPECT_TRUE ((bool) f.call ("isPolyAftertouch"));
    EXPECT_EQ ((int) f.call ("getPolyAfterTouchNoteNumber"), 60);
    // The pressure is cut to 8 bits, 300 - 256 = 44, and both values land in the bound event.
    f.call ("setPolyAfterTouchNoteNumberAndPressureValue", { 62, 300 });
    EXPECT_EQ (touch.getNumber(), 62);
    EXPECT_EQ (touch.getValue(), 44);

    VantorEvent program (Type::ProgramChange, 5, 0, 1);
    f.message->setCurrentEvent (program);
    EXPECT_TRUE ((bool) f.call ("isProgramChange"));
    EXPECT_EQ ((int) f.call ("getProgramChangeNumber"), 5);

    // A note-on shows three ways of answering for an unfitting type: undefined for the controller
    // value, -1 for the program number, and the plain number field, here the note 60, for the
    // controller number.
    auto note = noteOn (60);
    f.message->setCurrentEvent (note);
    EXPECT_TRUE (f.call ("getControllerValue").isUndefined());
    EXPECT_EQ ((int) f.call ("getProgramChangeNumber"), -1);
    EXPECT_FALSE ((bool) f.call ("isPolyAftertouch"));
    EXPECT_EQ ((int) f.call ("getControllerNumber"), 60);
}

TEST (MessageObject, WrongEventTypesAreReportedWhereTheMethodsCheckThem)
{
    MessageFixture f;
    const MisuseSink sink;

    // setNoteNumber reports and writes all the same.
    VantorEvent cc (Type::Controller, 1, 10, 1);
    // A controller event has a number field too, and that is where the note number 7 ends up.
    f.message->setCurrentEvent (cc);
    f.call ("setNoteNumber", { 7 });
    EXPECT_EQ (cc.getNumber(), 7);
    // An assertion, as the next line reads the first entry.
    ASSERT_EQ (misuseTexts.size(), 1);
    EXPECT_TRUE (misuseTexts[0].contains ("setNoteNumber()") && misuseTexts[0].contains ("noteOn / noteOff")) << misuseTexts[0];

    // The poly-aftertouch setter reports and writes nothing.
    auto note = noteOn (60, 90);
    // A copy to compare with, since the bound event is the one a write would change.
    const auto before = note;
    f.message->setCurrentEvent (note);
    f.call ("setPolyAfterTouchNoteNumberAndPressureValue", { 10, 20 });
    EXPECT_EQ (note, before);
    // The list is not cleared in between, so the second report is at index 1.
    ASSERT_EQ (misuseTexts.size(), 2);
    EXPECT_TRUE (misuseTexts[1].contains ("setPolyAfterTouchNoteNumberAndPressureValue()")) << misuseTexts[1];
}

TEST (MessageObject, MakeArtificialGivesNoteOnsIdsAndPairsNoteOffsByNumber)
{
    MessageFixture f;
    // The controller's own handler, which lets the test see which note-ons still wait for a
    // note-off.
    auto& handler = f.mc.getEventIdHandler();

    auto on = noteOn (60);
    f.message->setCurrentEvent (on);
    const int id = (int) f.call ("makeArtificial");
    EXPECT_TRUE (on.isArtificial());
    EXPECT_EQ (on.getEventId(), id);
    EXPECT_TRUE (handler.isArtificialEventId ((std::uint16_t) id));
    EXPECT_EQ ((int) f.call ("makeArtificial"), id) << "an artificial note-on keeps its id";

    // Unlike makeArtificial, this gives a new id at each call, even to a note-on that is
    // artificial already. Ids have 16 bits, hence the mask: 65535 is followed by 0.
    const int local1 = (int) f.call ("makeArtificialOrLocal");
    const int local2 = (int) f.call ("makeArtificialOrLocal");
    EXPECT_EQ (local1, (id + 1) & 0xFFFF);
    EXPECT_EQ (local2, (local1 + 1) & 0xFFFF);

    // The note-off pairs with the last note-on made artificial for its number,
    // on any channel.
    auto off = noteOff (60, 3);
    f.message->setCurrentEvent (off);
    // The same note-on has been given three ids by now, and only the last of them is paired.
    EXPECT_EQ ((int) f.call ("makeArtificial"), local2);
    EXPECT_TRUE (off.isArtificial());
    EXPECT_FALSE (off.isIgnored());
    EXPECT_FALSE (handler.isArtificialEventId ((std::uint16_t) local2)) << "the note-on was taken out";

    // Ignoring it right away gives the note-on back to a later note-off.
    f.call ("ignoreEvent", { true });
    EXPECT_TRUE (off.isIgnored());
    EXPECT_TRUE (handler.isArtificialEventId ((std::uint16_t) local2));

    // Takes the same id a second time, which works only because the ignored note-off returned it.
    auto secondOff = noteOff (60);
    f.message->setCurrentEvent (secondOff);
    EXPECT_EQ ((int) f.call ("makeArtificial"), local2);
    EXPECT_FALSE (secondOff.isIgnored());

    // Nothing waiting for that number: artificial, ignored, id 0.
    auto lonelyOff = noteOff (60);
    f.message->setCurrentEvent (lonelyOff);
    EXPECT_EQ ((int) f.call ("makeArtificial"), 0);
    EXPECT_TRUE (lonelyOff.isArtificial());
    EXPECT_TRUE (lonelyOff.isIgnored());

    // Other types keep their ids.
    VantorEvent cc (Type::Controller, 1, 10, 1);
    // An id set by hand, so that keeping it can be told from being given a new one.
    cc.setEventId (77);
    f.message->setCurrentEvent (cc);
    EXPECT_EQ ((int) f.call ("makeArtificial"), 77);
    EXPECT_TRUE (cc.isArtificial());
    EXPECT_TRUE ((bool) f.call ("isArtificial"));

    f.call ("ignoreEvent", { false });
    EXPECT_FALSE (cc.isIgnored());
}

TEST (MessageObject, SendToMidiOutHandsAnArtificialCopyToTheOutput)
{
    MessageFixture f;

    auto on = noteOn (64, 80);
    // A timestamp other than 0 lets the comparison below show that the copy carries it along.
    on.setTimestamp (12);
    f.message->setCurrentEvent (on);
    f.call ("sendToMidiOut");

    EXPECT_TRUE (on.isArtificial());
    auto& out = f.mc.getOutputMidiBuffer();
    ASSERT_EQ (out.getNumUsed(), 1);
    // The bound event was made artificial itself, so it equals the copy with that flag included.
    EXPECT_EQ (out.getEvent (0), on);
}

TEST (MessageObject, WithoutTheEventItNeedsAMethodReportsAnswersUndefinedAndTouchesNothing)
{
    // Each of these takes one argument, so the loops can call them alike; the setter with two
    // arguments is called separately.
    const char* const setters[] = {
        "setNoteNumber", "setVelocity", "setControllerNumber", "setControllerValue", "delayEvent", "setChannel",
        "setGain", "setTransposeAmount", "setCoarseDetune", "setFineDetune", "setStartOffset",
        "setMonophonicAfterTouchPressure", "ignoreEvent"
    };

    const char* const getters[] = {
        "getControllerNumber", "getControllerValue", "isProgramChange", "getProgramChangeNumber", "getNoteNumber",
        "getVelocity", "getEventId", "getChannel", "isMonophonicAfterTouch", "getMonophonicAftertouchPressure",
        "isPolyAftertouch", "getGain", "getTransposeAmount", "getCoarseDetune", "getFineDetune", "getTimestamp",
        "getStartOffset"
    };

    // Nothing bound (onInit): every call reports and answers undefined.
    {
        MessageFixture f;
        const MisuseSink sink;

        for (auto* name : setters)
        {
            // Cleared before each call, so the single text that follows belongs to the method just
            // called.
            misuseTexts.clear();
            EXPECT_TRUE (f.call (name, { 3 }).isUndefined()) << name;
            ASSERT_EQ (misuseTexts.size(), 1) << name;
            EXPECT_TRUE (misuseTexts[0].contains (juce::String (name) + "()") && misuseTexts[0].contains ("midi event")) << misuseTexts[0];
        }

        for (auto* name : getters)
        {
            misuseTexts.clear();
            EXPECT_TRUE (f.call (name).isUndefined()) << name;
            EXPECT_EQ (misuseTexts.size(), 1) << name;
        }

        // These answer false or 0 without an event, not undefined, and so stand outside the getter
        // loop.
        EXPECT_FALSE ((bool) f.call ("isArtificial"));
        EXPECT_EQ ((int) f.call ("makeArtificial"), 0);
        EXPECT_EQ ((int) f.call ("makeArtificialOrLocal"), 0);
        // What this and store answer is not looked at; what counts is that nothing reaches the
        // output.
        f.call ("sendToMidiOut");
        f.call ("store", { 1 });
        EXPECT_TRUE (f.mc.getOutputMidiBuffer().isEmpty());
    }

    // Read-only (deferred callbacks, modulators): reads work, writes change
    // nothing.
    {
        MessageFixture f;
        const MisuseSink sink;
        auto e = noteOn (60, 90);
        e.setTimestamp (100);
        // The copy is compared after the whole series of writes, so one check covers them all.
        const auto before = e;
        f.message->setCurrentEventReadOnly (e);

        for (auto* name : setters)
            f.call (name, { 1 });

        f.call ("setPolyAfterTouchNoteNumberAndPressureValue", { 1, 2 });
        // Making an event artificial is a write too: it is refused with the id 0, and sending to
        // the output, which would mark the event, is refused along with it.
        EXPECT_EQ ((int) f.call ("makeArtificial"), 0);
        EXPECT_EQ ((int) f.call ("makeArtificialOrLocal"), 0);
        f.call ("sendToMidiOut");

        EXPECT_EQ (e, before);
        EXPECT_EQ ((int) f.call ("getNoteNumber"), 60);
        EXPECT_EQ ((int) f.call ("getTimestamp"), 100);
        // A read can still give undefined here, because the bound event is a note-on and not an
        // aftertouch. The binding is not the cause.
        EXPECT_TRUE (f.call ("getPolyAfterTouchNoteNumber").isUndefined());
        EXPECT_TRUE (f.mc.getOutputMidiBuffer().isEmpty());
        // The refused calls must not have left a note-on waiting in the handler either.
        EXPECT_FALSE (f.mc.getEventIdHandler().isArtificialEventId (1));
    }

    // Unbound again after the callback.
    {
        MessageFixture f;
        auto e = noteOn (60);
        f.message->setCurrentEvent (e);
        // The event is still alive, so the checks below show that the object has let go of it: a
        // write no longer reaches it and a read finds nothing.
        f.message->clearCurrentEvent();
        f.call ("setNoteNumber", { 10 });
        EXPECT_EQ (e.getNoteNumber(), 60);
        EXPECT_TRUE (f.call ("getNoteNumber").isUndefined());
    }
}

TEST (MessageObject, TheEventMethodsAllocateNothing)
{
    MessageFixture f;
    auto e = noteOn (60);
    f.message->setCurrentEvent (e);

    // Warm the lookups, then count.
    f.call ("setNoteNumber", { 62 });

    // Taken after the first call, so whatever that one set up is not counted.
    const auto before = getHeapOperationCount();

    {
        const ScopedCounting counting;
        // The methods are called directly from here on, because the lookup by name and the
        // argument list of a script-like call could allocate on their own.
        f.message->setNoteNumber (64);
        f.message->setGain (-6);
        f.message->delayEvent (10);
        (void) f.message->getNoteNumber();
        (void) f.message->getControllerValue();
        (void) f.message->makeArtificialEvent (true);
        f.message->ignoreEvent (true);
        // The bound event is a note-on, so this takes the path of the wrong event type. No
        // MisuseSink is in scope here.
        f.message->setPolyAfterTouchNoteNumberAndPressureValue (1, 2); // reports, composing nothing
    }

    // Without the counting hooks the calls above still run, but there is no count to judge.
    if (CORVANE_COUNTING_HOOKS)
    {
        EXPECT_EQ (getHeapOperationCount() - before, 0);
    }
}

} // namespace

//==============================================================================
// Through scripts: a scripted MIDI processor that binds its Message object to
// each note-on it handles (writable) and runs onNoteOn.
namespace
{

// Compiling makes a Message and hands it to the engine; processEvent then binds each note-on to
// it, runs the script's callback and unbinds it again.
class MessageScriptModule : public ScriptBaseMidiProcessor,
                            public JavascriptProcessor
{
public:
    explicit MessageScriptModule (MainController* mc)
        : ScriptBaseMidiProcessor (mc, "MessageScript"),
          JavascriptProcessor (mc)
    {
        addScriptMidiCallbackDocuments (documents);
    }

    // The body of a destructor runs before the members are destroyed, so the engine goes while the
    // documents and the message still exist.
    ~MessageScriptModule() override { releaseEngine(); }

    juce::Identifier getType() const override { return "MessageScriptModule"; }
    juce::String getDescription() const override { return "A script MIDI processor for tests."; }

    void processEvent (VantorEvent& e) override
    {
        // There is no message object until an engine has been set up, and other event types never
        // reach the script.
        if (message == nullptr || e.getType() != VantorEvent::Type::NoteOn)
            return;

        const ScopedCurrentEvent current (*this, e);
        message->setCurrentEvent (e);
        // Reset for each event, so that an error from an earlier callback is not taken for this
        // one's.
        lastCallback = juce::Result::ok();
        // Index 1 is onNoteOn; index 0 is onInit, as the order of the documents has it.
        getEngine()->executeCallback (1, &lastCallback);
        // The event belongs to the caller and may be gone after the return, so the binding must
        // not outlast this call.
        message->clearCurrentEvent();
    }

    void registerApiObjects() override
    {
        // The module keeps the very object the engine gets. If it kept an older one, processEvent
        // would bind events to an object the script does not see.
        message = new Message (this);
        getEngine()->registerApiObject (message.get());
    }

    const SnippetDocument* getCallbackDocument (int index) const override { return documents[index]; }
    SnippetDocument* getCallbackDocument (int index) override { return documents[index]; }
    int getNumCallbackDocuments() const override { return documents.size(); }
    SnippetDocument& doc (int index) { return *documents[index]; }

    // Reads a variable of the script from the engine's root object, which is how the test sees
    // what a callback stored.
    juce::var global (const char* name) { return getEngine()->getRootObject()->getProperty (name); }

    Message::Ptr message;
    juce::Result lastCallback = juce::Result::ok();

private:
    juce::OwnedArray<SnippetDocument> documents;
};

} // namespace

TEST (MessageObject, ScriptsChangeTheBoundEventAndTouchNothingInOnInit)
{
    ScriptTestController mc;
    MessageScriptModule module (&mc);
    const MisuseSink sink;

    // This part runs during compilation, when no event is bound: the setter is reported and the
    // getter leaves undefined in initNote.
    module.doc (0).setTextNow ("Message.setNoteNumber(10);\n"
                               "var initNote = Message.getNoteNumber();\n"
                               "var seen = 0;\n");
    // Reads the note before changing anything, transposes each note by 12, and ignores only those
    // with a velocity below 20.
    module.doc (1).setTextNow ("function onNoteOn()\n{\n"
                               "\tseen = Message.getNoteNumber();\n"
                               "\tMessage.setTransposeAmount(12);\n"
                               "\tif (Message.getVelocity() < 20)\n\t\tMessage.ignoreEvent(true);\n}\n");

    const auto result = compileAndWait (module).r;
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    EXPECT_TRUE (module.global ("initNote").isUndefined()) << module.global ("initNote").toString();
    // Both calls in onInit can leave a text, so the joined list is searched instead of one
    // position.
    EXPECT_TRUE (misuseTexts.joinIntoString ("|").contains ("setNoteNumber()")) << misuseTexts.joinIntoString ("|");

    auto loud = noteOn (60, 100);
    module.processEvent (loud);
    ASSERT_TRUE (module.lastCallback.wasOk()) << module.lastCallback.getErrorMessage();
    // The transposition is a field of its own: the note number stays 60, and the 12 semitones are
    // in the event beside it.
    EXPECT_EQ ((int) module.global ("seen"), 60);
    EXPECT_EQ (loud.getTransposeAmount(), 12);
    EXPECT_FALSE (loud.isIgnored());

    // A velocity of 10 is below the script's limit of 20, so this note is both transposed and
    // ignored, while the first with 100 was only transposed.
    auto quiet = noteOn (62, 10);
    module.processEvent (quiet);
    EXPECT_EQ (quiet.getTransposeAmount(), 12);
    EXPECT_TRUE (quiet.isIgnored());
    // Nothing stays bound once processEvent has returned.
    EXPECT_EQ (module.message->getReadEvent(), nullptr);
}

} // namespace vantor::test
