// The script object "MessageHolder": its setters' cuts and clamps, the
// controller and pitch-bend readings, the dump text, clones, and Message.store
// filling a holder in a MIDI callback. Calls go through the method table as
// script calls do.

#include "scripting/api/ScriptingApiMessage.h"
#include "scripting/objects/data/ScriptingMessageHolder.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptingMessageHolder;
using Type = VantorEvent::Type;

// The members are built from top to bottom and destroyed in reverse, so the holder lets go before
// the module it was given, and the module before its controller. Keep that order when adding
// members.
struct HolderFixture
{
    juce::var call (const char* name, std::initializer_list<juce::var> args = {}) { return callApiMethod (*holder, name, args); }
    // Also used for numeric getters whose result is compared as an int, so an unsigned byte of 255
    // shows as 255 and a signed one as -1.
    int callInt (const char* name, std::initializer_list<juce::var> args = {}) { return (int) call (name, args); }

    ScriptTestController mc;
    ContentTestModule module { &mc };
    ScriptingMessageHolder::Ptr holder { new ScriptingMessageHolder (&module) };
};

TEST (ScriptingMessageHolder, SettersCutAndClampAsTheirFieldsNeed)
{
    HolderFixture f;

    struct Case
    {
        const char* setter;
        juce::var argument;
        const char* getter;
        int expected;
    };

    // The order of cutting and limiting shows in the numbers. A note number is first cut to eight
    // bits, then limited to 127: 300 becomes 44, while -1 becomes 255 and then 127. Velocity 300
    // is cut to 44 too. Gain is limited to -100..36, even for infinity. The channel is not limited
    // to 16, and the transpose amount is read back as a signed byte, so 255 gives -1.
    const Case cases[] = {
        { "setNoteNumber", 200, "getNoteNumber", 127 },
        { "setNoteNumber", -1, "getNoteNumber", 127 },
        { "setNoteNumber", 300, "getNoteNumber", 44 },
        { "setNoteNumber", 64.9, "getNoteNumber", 64 },
        { "setVelocity", 300, "getVelocity", 44 },
        { "setGain", 50, "getGain", 36 },
        { "setGain", -120, "getGain", -100 },
        { "setGain", std::numeric_limits<double>::infinity(), "getGain", 36 },
        { "setChannel", 17, "getChannel", 17 },
        { "setChannel", 0, "getChannel", 0 },
        { "setTransposeAmount", -12, "getTransposeAmount", -12 },
        { "setTransposeAmount", 255, "getTransposeAmount", -1 },
        { "setCoarseDetune", -3, "getCoarseDetune", -3 },
        { "setFineDetune", -50, "getFineDetune", -50 },
        { "setTimestamp", -5, "getTimestamp", 0 },
        { "setTimestamp", 1073741824, "getTimestamp", 268435455 },
        { "setMonophonicAfterTouchPressure", 90, "getMonophonicAftertouchPressure", 90 },
    };

    for (const auto& c : cases)
    {
        f.call (c.setter, { c.argument });
        EXPECT_EQ (f.callInt (c.getter), c.expected) << c.setter << " " << c.argument.toString().toStdString();
    }

    // The stored timestamp is the clamped 30-bit value; only 28 bits read.
    f.call ("setTimestamp", { 1073741824 });
    // 1073741824 is 2^30, one more than 30 bits hold. Limited to 2^30 - 1 and then read through 28
    // bits it gives 2^28 - 1 = 268435455; without the limit the low 28 bits would be 0.
    EXPECT_EQ (f.holder->getMessageCopy().getTimestamp(), 268435455);
    // A timestamp that is too large must not spill over into the ignored flag.
    EXPECT_FALSE (f.holder->getMessageCopy().isIgnored());

    // The ignored flag survives a new timestamp.
    f.call ("ignoreEvent", { true });
    f.call ("setTimestamp", { 10 });
    EXPECT_TRUE (f.holder->getMessageCopy().isIgnored());
    // The set flag must not show up in the timestamp that is read back either.
    EXPECT_EQ (f.callInt ("getTimestamp"), 10);
    f.call ("ignoreEvent", { false });
    EXPECT_FALSE (f.holder->getMessageCopy().isIgnored());

    f.call ("setStartOffset", { 70000 });
    // The start offset keeps its low 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ (f.holder->getMessageCopy().getStartOffset(), 70000 & 0xFFFF);

    // No getter of an unsigned field goes negative.
    f.call ("setChannel", { -1 });
    EXPECT_EQ (f.callInt ("getChannel"), 255);
}

TEST (ScriptingMessageHolder, TypesControllersAndPitchBends)
{
    HolderFixture f;

    f.call ("setType", { (int) Type::Controller });
    f.call ("setControllerNumber", { 7 });
    EXPECT_EQ (f.callInt ("getControllerNumber"), 7);
    EXPECT_TRUE ((bool) f.call ("isController"));

    // 128 makes a pitch bend and keeps the number.
    f.call ("setControllerNumber", { 128 });
    // Controller number 128 acts through the event's type rather than its number, so the getter
    // below answers 128 although the stored number is still 7.
    EXPECT_EQ (f.holder->getMessageCopy().getType(), Type::PitchBend);
    EXPECT_EQ (f.holder->getMessageCopy().getNumber(), 7);
    EXPECT_EQ (f.callInt ("getControllerNumber"), 128);
    EXPECT_TRUE ((bool) f.call ("isController"));

    f.call ("setControllerValue", { 16383 });
    // A pitch bend is split into two 7-bit halves, the low one in the number and the high one in
    // the value: 16383 = 127 * 128 + 127. This overwrites the 7 kept above.
    EXPECT_EQ (f.holder->getMessageCopy().getNumber(), 127);
    EXPECT_EQ (f.holder->getMessageCopy().getValue(), 127);
    EXPECT_EQ (f.callInt ("getControllerValue"), 16383);

    f.call ("setControllerValue", { 8192 });
    // The centre value splits into 64 * 128 + 0, which tells the two halves apart; with 16383 both
    // were 127.
    EXPECT_EQ (f.holder->getMessageCopy().getNumber(), 0);
    EXPECT_EQ (f.holder->getMessageCopy().getValue(), 64);
    EXPECT_EQ (f.callInt ("getControllerValue"), 8192);

    // Types outside the table change nothing.
    for (auto t : { 14, -1, 255 })
    {
        // Valid types run from 0 to 13, so 14 is the first one past the end. The pitch bend set
        // earlier has to stay.
        f.call ("setType", { t });
        EXPECT_EQ (f.holder->getMessageCopy().getType(), Type::PitchBend) << t;
    }

    // Both aftertouch questions answer alike for every type.
    for (int t = 0; t <= 13; ++t)
    {
        f.call ("setType", { t });
        const bool isAftertouch = t == (int) Type::Aftertouch;
        EXPECT_EQ ((bool) f.call ("isPolyAftertouch"), isAftertouch) << t;
        EXPECT_EQ ((bool) f.call ("isMonophonicAfterTouch"), isAftertouch) << t;
        EXPECT_EQ ((bool) f.call ("isNoteOn"), t == 1) << t;
        EXPECT_EQ ((bool) f.call ("isNoteOff"), t == 2) << t;
    }

    f.call ("setType", { (int) Type::NoteOn });
    f.call ("setControllerNumber", { 129 });
    // 129 selects aftertouch the way 128 selects a pitch bend, here starting from a note-on.
    EXPECT_EQ (f.holder->getMessageCopy().getType(), Type::Aftertouch);
    f.call ("setPolyAfterTouchNoteNumberAndPressureValue", { 300, 70 });
    // The note number is cut to eight bits as in setNoteNumber: 300 - 256 = 44.
    EXPECT_EQ (f.callInt ("getPolyAfterTouchNoteNumber"), 44);
    EXPECT_EQ (f.callInt ("getPolyAfterTouchPressureValue"), 70);

    // The constants name the types in order.
    EXPECT_EQ (f.holder->getNumConstants(), 14);
    EXPECT_EQ (f.holder->getConstantName (0).toString(), "Empty");
    // Looks the constant up by name first, so the check ties the name to its value; 13 is the last
    // of the 14 types.
    EXPECT_EQ ((int) f.holder->getConstantValue (f.holder->getConstantIndex ("ProgramChange")), 13);
}

TEST (ScriptingMessageHolder, DumpTexts)
{
    HolderFixture f;
    EXPECT_EQ (f.call ("dump").toString(), "Type: Empty, Channel: 0, Number: 0, Value: 0, EventId: 0, Timestamp: 0, ");

    VantorEvent bend (Type::PitchBend, 0, 64, 1);
    bend.setTimestamp (10);
    // An event ID other than zero, so that the expected text proves a pitch bend's dump leaves the
    // ID out. Its value is the joined one: 64 * 128 + 0 = 8192.
    bend.setEventId (99);
    f.holder->setMessage (bend);
    EXPECT_EQ (f.call ("dump").toString(), "Type: PitchBend, Channel: 1, Value: 8192, Timestamp: 10, ");
    EXPECT_EQ (f.holder->getValueText(), f.call ("dump").toString());

    VantorEvent note (Type::NoteOn, 60, 100, 2);
    note.setEventId (7);
    f.holder->setMessage (note);
    EXPECT_EQ (f.call ("dump").toString(), "Type: NoteOn, Channel: 2, Number: 60, Value: 100, EventId: 7, Timestamp: 0, ");
}

TEST (ScriptingMessageHolder, AClonesIsIndependentBothWays)
{
    HolderFixture f;
    f.holder->setMessage (VantorEvent (Type::NoteOn, 60, 100, 1));

    // Keep this var in scope: it holds a reference to the clone, while the pointer taken from it
    // below is a plain one.
    const auto copyValue = f.call ("clone");
    auto* copy = ScriptingMessageHolder::fromVar (copyValue);
    ASSERT_NE (copy, nullptr);
    ASSERT_NE (copy, f.holder.get());
    EXPECT_TRUE (copy->getMessageCopy() == f.holder->getMessageCopy());
    EXPECT_EQ (copy->getScriptProcessor(), f.holder->getScriptProcessor());

    // Each direction changes a different field, so the second check doesn't depend on the first.
    callApiMethod (*copy, "setNoteNumber", { 61 });
    EXPECT_EQ (f.callInt ("getNoteNumber"), 60);

    f.call ("setVelocity", { 1 });
    EXPECT_EQ ((int) callApiMethod (*copy, "getVelocity"), 100);
}

//==============================================================================
// Message.store in a note callback, with a holder the Engine made.
class StoringModule : public ScriptBaseMidiProcessor,
                      public JavascriptProcessor
{
public:
    explicit StoringModule (MainController* mc)
        : ScriptBaseMidiProcessor (mc, "StoringScript"),
          JavascriptProcessor (mc)
    {
        // Fills the documents that getCallbackDocument() hands out by index; the test below writes
        // onInit into 0 and onNoteOn into 1.
        addScriptMidiCallbackDocuments (documents);
    }

    // The engine is released in the destructor body, while the message object registered with it
    // and the documents still exist; members are destroyed only after the body.
    ~StoringModule() override { releaseEngine(); }

    juce::Identifier getType() const override { return "StoringModule"; }
    juce::String getDescription() const override { return "A script MIDI processor for tests."; }

    // Runs callback 1 for whatever event comes in, without looking at its type. It needs a
    // successful compile first, because the message object is created in registerApiObjects().
    void processEvent (VantorEvent& e) override
    {
        const ScopedCurrentEvent current (*this, e);
        message->setCurrentEvent (e);
        // Reset before each run, so that an error from an earlier event can't be taken for this
        // one's.
        lastCallback = juce::Result::ok();
        getEngine()->executeCallback (1, &lastCallback);
        // Ends the message object's use of the event before returning, as the event belongs to the
        // caller.
        message->clearCurrentEvent();
    }

    void registerApiObjects() override
    {
        // Kept in a member as well as registered, because processEvent() has to hand it the
        // current event.
        message = new ScriptingApi::Message (this);
        getEngine()->registerApiObject (message.get());
    }

    const SnippetDocument* getCallbackDocument (int index) const override { return documents[index]; }
    SnippetDocument* getCallbackDocument (int index) override { return documents[index]; }
    int getNumCallbackDocuments() const override { return documents.size(); }
    SnippetDocument& doc (int index) { return *documents[index]; }

    // Reads a script variable from the engine's root object, which is how the test gets at the
    // holders the script made.
    juce::var global (const char* name) { return getEngine()->getRootObject()->getProperty (name); }

    ScriptingApi::Message::Ptr message;
    juce::Result lastCallback = juce::Result::ok();

private:
    juce::OwnedArray<SnippetDocument> documents;
};

} // namespace

TEST (ScriptingMessageHolder, MessageStoreInANoteCallbackHoldsTheNote)
{
    ScriptTestController mc;
    StoringModule module (&mc);

    module.doc (0).setTextNow ("var h = Engine.createMessageHolder();\n"
                               "var other = Engine.createMessageHolder();\n"
                               "Message.store(h);\n" // no event in onInit: nothing happens
                               "var initDump = h.dump();\n");
    // The second store passes a number instead of a holder. The callback must still finish without
    // an error and leave h as the first store filled it.
    module.doc (1).setTextNow ("function onNoteOn()\n{\n\tMessage.store(h);\n\tMessage.store(5);\n}\n");

    const auto result = compileAndWait (module).r;
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_TRUE (module.global ("initDump").toString().startsWith ("Type: Empty"));

    VantorEvent note (VantorEvent::Type::NoteOn, 64, 90, 3);
    note.setEventId (12);
    module.processEvent (note);
    // Covers the store of 5 too, since a script error there would end up in lastCallback.
    ASSERT_TRUE (module.lastCallback.wasOk()) << module.lastCallback.getErrorMessage();

    auto* h = ScriptingMessageHolder::fromVar (module.global ("h"));
    ASSERT_NE (h, nullptr);
    // Compares whole events, so the channel and the event ID set above have to arrive as well as
    // note and velocity.
    EXPECT_TRUE (h->getMessageCopy() == note);
    // Only the holder passed to store is filled; the second one made by the same script stays
    // empty.
    EXPECT_EQ (ScriptingMessageHolder::fromVar (module.global ("other"))->getMessageCopy().getType(), VantorEvent::Type::Empty);
}

} // namespace vantor::test
