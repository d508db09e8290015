// The script object "Broadcaster": its metadata, construction from the
// default values, delivery against its flags, the targets, named arguments,
// the broadcaster as a component's control callback, and the initial
// messages of a source.

#include "core/tree/synth/ModulatorSynthChain.h"
#include "scripting/objects/broadcasters/ScriptBroadcaster.h"
#include "scripting/objects/broadcasters/ScriptBroadcasterTargets.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <limits>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptBroadcaster;
using Metadata = ScriptBroadcaster::Metadata;

// The one-argument parse reports a syntax error by returning a void var, so a typo in a test's
// JSON text surfaces as an unexpected metadata value or message, not as a parse failure.
juce::var json (const char* text)
{
    return juce::JSON::parse (text);
}

// Each target records its calls in "log" as the JSON text of its arguments.
const char* const recorder = "var log = [];\n"
                             "function rec(a) { log.push(trace([a])); }\n"
                             "function rec2(a, b) { log.push(trace([a, b])); }\n";

// Puts the recorder script in front of the test's own, because the listeners registered during
// compilation refer to log, rec and rec2, which must exist by then.
struct BroadcasterFixture : public CompiledContentFixture
{
    explicit BroadcasterFixture (const juce::String& onInit) : CompiledContentFixture (juce::String (recorder) + onInit) {}

    // Resolves a script global by its variable name, not by the id in its metadata; the two differ
    // in some tests. The reference is borrowed from the script, so it holds only while something
    // there still refers to the object. A wrong name or type throws, which ends the test instead
    // of dereferencing null.
    ScriptBroadcaster& bc (const char* name = "bc")
    {
        auto* b = dynamic_cast<ScriptBroadcaster*> (module.global (name).getObject());

        if (b == nullptr)
            throw std::runtime_error ("no broadcaster");

        return *b;
    }

    // The calls recorded so far, joined with " ".
    juce::String log()
    {
        // Whitespace is stripped from each entry, so expectations don't depend on how trace lays
        // out its JSON: a call with 1 and 2 reads "[1,2]". Spaces inside a recorded text would be
        // lost too. If the global is no array, the result is empty, the same as for no calls.
        juce::StringArray entries;

        if (auto* a = module.global ("log").getArray())
            for (const auto& v : *a)
                entries.add (v.toString().removeCharacters (" \r\n\t"));

        return entries.joinIntoString (" ");
    }

    // Assigns a new array instead of emptying the old one. The recorders look up the global by
    // name at each call, so they push into the new array from then on.
    void clearLog() { run ("log = [];"); }

    // The channel's value is a pair of the target concerned and the message; this takes the
    // message. It is the last one posted, so a test has to provoke its error just before reading
    // it.
    juce::String lastError (const char* name = "bc") { return std::get<1> (bc (name).getErrorChannel().getLastValue()); }
};

//==============================================================================
TEST (ScriptBroadcasterMetadata, TextsAndObjectsAreReadAsTheRulesSay)
{
    struct Case
    {
        // Passed on as a plain text if isText is set, otherwise parsed first. That is how
        // "MyTarget" reaches the constructor unquoted while the objects arrive as parsed values.
        const char* json;
        bool isText;
        const char* id;
        juce::uint32 colour;
        const char* error;
        bool visible;
    };

    // The two forms have different default colours: 0xFF808080 for a text, 0xFFD3D3D3 for an
    // object. A colour text is read as hex with or without the "0x", a number is used as ARGB
    // directly (255 gives 0x000000FF, with zero alpha), and true gives 0. Error texts are compared
    // whole, so any change of wording in the class has to be repeated here.
    const Case cases[] = {
        { "MyTarget", true, "MyTarget", 0xFF808080, "", true },
        { R"({"id": "MyTarget"})", false, "MyTarget", 0xFFD3D3D3, "", true },
        { R"({"id": "a", "colour": "0xFF112233"})", false, "a", 0xFF112233, "", true },
        { R"({"id": "a", "colour": "FF112233"})", false, "a", 0xFF112233, "", true },
        { R"({"id": "a", "colour": 255})", false, "a", 0x000000FF, "", true },
        { R"({"id": "a", "colour": true})", false, "a", 0, "", true },
        { R"({"id": "a", "visible": false})", false, "a", 0xFFD3D3D3, "", false },
        { R"({"comment": "x"})", false, "", 0xFFD3D3D3, "metadata must have at least a id property", true },
        { "5", false, "", 0xFFD3D3D3, "metadata must be a JSON object with `id`, [`commment` and `colour`]", true },
        { "", true, "", 0xFF808080, "metadata string must not be empty", true },
    };

    for (const auto& c : cases)
    {
        const auto value = c.isText ? juce::var (c.json) : json (c.json);
        // The second argument is the must-be-valid flag; with it, an empty text or an object
        // without id ends up with a message in error. The constructor still fills in id, colour
        // and hash, which is why the failing rows check them as well.
        const Metadata m (value, true);
        EXPECT_EQ (m.id.toString(), c.id) << c.json;
        EXPECT_EQ (m.colour, c.colour) << c.json;
        EXPECT_EQ (m.error.getErrorMessage(), c.error) << c.json;
        EXPECT_EQ (m.visible, c.visible) << c.json;
        // The hash depends on the id alone, whatever the colour or visibility, and holds for the
        // empty id of the failing rows too.
        EXPECT_EQ (m.hash, juce::String (c.id).hashCode64()) << c.json;
    }

    // A text and an object of the same id are the same metadata.
    EXPECT_TRUE (Metadata ("MyTarget", true) == Metadata (json (R"({"id": "MyTarget"})"), true));

    // Without the must-be-valid flag an empty text is no failure.
    EXPECT_TRUE (Metadata ("", false).error.wasOk());

    // -1 derives the colour from the id: equal ids, equal colours.
    const Metadata derived (json (R"({"id": "MyTarget", "colour": -1})"), true);
    // The low 32 bits of the id's hash are read as an ARGB colour, then brightness and saturation
    // are set to fixed values. So the hue varies from id to id while the strength stays even. The
    // expectation repeats the steps in the same order, since rounding could differ otherwise.
    const auto hash = juce::String ("MyTarget").hashCode64();
    EXPECT_EQ (derived.colour, juce::Colour ((juce::uint32) (hash & 0xFFFFFFFF)).withBrightness (0.7f).withSaturation (0.6f).getARGB());
    EXPECT_EQ (derived.colour, Metadata (json (R"({"id": "MyTarget", "colour": -1})"), true).colour);
    EXPECT_NE (derived.colour, Metadata (json (R"({"id": "Other", "colour": -1})"), true).colour);

    // The priority, comment and tags; toJSON writes the colour as a
    // positive 64-bit number.
    const Metadata full (json (R"({"id": "t", "priority": 7, "comment": "c", "tags": ["x", "y"]})"), true);
    EXPECT_EQ (full.priority, 7);
    EXPECT_EQ (full.comment, "c");
    ASSERT_EQ (full.tags.size(), 2);
    EXPECT_EQ (full.tags[1].toString(), "y");

    // The default colour 0xFFD3D3D3 is 4292072403 as an unsigned number, but would be -2894893 in
    // a signed 32-bit int. Writing it as int64 keeps it positive, and so keeps it apart from the
    // special value -1.
    const auto written = full.toJSON();
    EXPECT_TRUE (written["colour"].isInt64());
    EXPECT_EQ ((juce::int64) written["colour"], (juce::int64) 4292072403);
    EXPECT_EQ (written["id"].toString(), "t");
    EXPECT_EQ (written["tags"].size(), 2);
}

// Higher priorities are called first and equal ones keep the order in which they were added. The
// listeners push their own names, so the log shows the call order directly. The argument has no
// default here, so adding the listeners calls none of them and the log starts empty.
TEST (ScriptBroadcasterMetadata, TargetsAreOrderedByPriorityAndRemovedByEitherForm)
{
    BroadcasterFixture f ("var bc = Engine.createBroadcaster({\"id\": \"b\", \"args\": [\"v\"]});\n"
                          "bc.addListener(0, {\"id\": \"p0\", \"priority\": 0}, function(v) { log.push(\"p0\"); });\n"
                          "bc.addListener(0, {\"id\": \"p5a\", \"priority\": 5}, function(v) { log.push(\"p5a\"); });\n"
                          "bc.addListener(0, {\"id\": \"p5b\", \"priority\": 5}, function(v) { log.push(\"p5b\"); });\n"
                          "bc.addListener(0, {\"id\": \"p10\", \"priority\": 10}, function(v) { log.push(\"p10\"); });\n");

    f.run ("bc.sendSyncMessage(1);");
    EXPECT_EQ (f.log(), "p10 p5a p5b p0");

    // Added by an object, removed by its id as a text, and the other way.
    EXPECT_TRUE ((bool) f.eval ("bc.removeListener(\"p5a\")"));
    // Removal compares metadata, so the form doesn't matter. The second attempt on p0 returns
    // false because the first already took it out; asking for something that isn't there is an
    // answer, not a script error.
    EXPECT_TRUE ((bool) f.eval ("bc.removeListener({\"id\": \"p0\"})"));
    EXPECT_FALSE ((bool) f.eval ("bc.removeListener(\"p0\")"));
    EXPECT_FALSE ((bool) f.eval ("bc.removeSource(\"nothing\")"));
    f.clearLog();
    f.run ("bc.sendSyncMessage(2);");
    EXPECT_EQ (f.log(), "p10 p5b");

    // A metadata without id is posted and the target is added all the same.
    f.run ("bc.addListener(0, {\"comment\": \"x\"}, function(v) { log.push(\"anon\"); });");
    EXPECT_EQ (f.lastError(), "metadata must have at least a id property");
    // The three are p10, p5b and the one just added without an id: the metadata error is reported
    // but doesn't block the listener.
    EXPECT_EQ (f.bc().getNumTargets(), 3);

    f.run ("bc.removeAllListeners();");
    EXPECT_EQ (f.bc().getNumTargets(), 0);
}

//==============================================================================
TEST (ScriptBroadcasterConstruction, TheDefaultValuesGiveTheArguments)
{
    // Covers the forms the default values can take: an id with an args list, a plain object of
    // names and values, a single value, an object with nothing but an id, a list of names, and an
    // id with an args object.
    BroadcasterFixture f ("var a = Engine.createBroadcaster({\"id\": \"a\", \"args\": [\"x\", \"y\"]});\n"
                          "var b = Engine.createBroadcaster({x: 1, y: 2});\n"
                          "var c = Engine.createBroadcaster(5);\n"
                          "var d = Engine.createBroadcaster({\"id\": \"a\"});\n"
                          "var e = Engine.createBroadcaster([\"p\", \"q\", \"r\"]);\n"
                          "var g = Engine.createBroadcaster({\"id\": \"g\", \"args\": {m: 3}});\n");

    struct Case
    {
        const char* name;
        const char* ids;
        const char* defaults;
        const char* metadataId;
    };

    // An object counts as metadata only if it has args beside the id. So "d", which has an id and
    // nothing else, becomes a broadcaster with one argument called id whose default is "a", and
    // its metadata id stays empty. "c" has one value but no argument name. Names given as a list
    // start out void.
    const Case cases[] = {
        { "a", "x y", "void void", "a" },
        { "b", "x y", "1 2", "" },
        { "c", "", "5", "" },
        { "d", "id", "a", "" },
        { "e", "p q r", "void void void", "" },
        { "g", "m", "3", "g" },
    };

    for (const auto& c : cases)
    {
        auto& b = f.bc (c.name);
        juce::StringArray ids, defaults;

        for (const auto& id : b.getArgumentIds())
            ids.add (id.toString());

        // A void var converts to an empty text, so it is spelled out here; otherwise an argument
        // without a default would look like one whose default is an empty text.
        for (const auto& v : b.getLastValues())
            defaults.add (v.isVoid() ? juce::String ("void") : v.toString());

        EXPECT_EQ (ids.joinIntoString (" "), c.ids) << c.name;
        EXPECT_EQ (defaults.joinIntoString (" "), c.defaults) << c.name;
        EXPECT_EQ (b.getMetadata().id.toString(), c.metadataId) << c.name;
        EXPECT_EQ (b.getObjectName().toString(), "Broadcaster");
    }

    // Registered with its module as a callable object.
    EXPECT_GE (f.module.getNumCallableObjects(), 6);

    // Every method is registered, in the table's order of argument counts.
    juce::Array<juce::Identifier> names;
    f.bc ("a").getAllFunctionNames (names);
    // The same 40 names are listed in the interface test at the end; a method added to the class
    // changes both places.
    EXPECT_EQ (names.size(), 40);
}

//==============================================================================
TEST (ScriptBroadcasterDelivery, MessagesOfTheWrongLengthAndVoidValuesDeliverNothing)
{
    // With the defaults 0 and 0 a listener is called as soon as it is added, hence the "[0,0]"
    // below. The second broadcaster has a void default, so its listener isn't called until a value
    // arrives.
    BroadcasterFixture f ("var bc = Engine.createBroadcaster({x: 0, y: 0});\n"
                          "bc.addListener(0, \"t\", rec2);\n"
                          "var one = Engine.createBroadcaster({\"id\": \"one\", \"args\": [\"v\"]});\n"
                          "one.addListener(0, \"t\", rec);\n");

    // The first target got the defaults when it was added.
    EXPECT_EQ (f.log(), "[0,0]");
    f.clearLog();

    {
        // Collects the misuse messages raised while it is in scope, so both wrong sends have to
        // happen inside this block.
        const ScopedMisuseTexts texts;
        f.run ("bc.sendSyncMessage([1]);");
        // A single value counts as a message of one argument, so 7 is refused by a two-argument
        // broadcaster just as [1] is.
        f.run ("bc.sendSyncMessage(7);");
        EXPECT_TRUE (texts.texts().contains ("argument amount mismatch. Expected: 2"));
    }

    EXPECT_EQ (f.log(), "");
    // The length is checked before anything is stored: after the two refused sends the last values
    // are still 0 and 0.
    EXPECT_EQ (juce::var (f.bc().getLastValues()).toString(), juce::var (juce::Array<juce::var> { 0, 0 }).toString());

    // Void defaults: nothing until the argument is defined.
    f.run ("one.sendSyncMessage(undefined);");
    EXPECT_EQ (f.log(), "");
    f.run ("one.sendSyncMessage(7);");
    EXPECT_EQ (f.log(), "[7]");
}

// One broadcaster serves all rows, so they depend on their order: each row starts with the last
// value and the queue flag the previous one left behind.
TEST (ScriptBroadcasterDelivery, EqualMessagesAreDroppedUnlessQueuedOrResent)
{
    BroadcasterFixture f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n"
                          "bc.addListener(0, \"t\", rec);\n");

    struct Case
    {
        const char* setup;
        const char* sends;
        const char* expected;
    };

    // Traced: 1 is sent twice and the second is dropped as equal. With the queue on, both 2s
    // arrive. With it off again, 3 is sent and then resent, because resending skips the
    // comparison. The fourth row sends nothing new and gets the 3 left by the third. The last row
    // shows that sendMessage drops equal values as well.
    const Case cases[] = {
        { "", "bc.sendSyncMessage(1); bc.sendSyncMessage(1);", "[1]" },
        { "bc.setEnableQueue(true);", "bc.sendSyncMessage(2); bc.sendSyncMessage(2);", "[2] [2]" },
        { "bc.setEnableQueue(false);", "bc.sendSyncMessage(3); bc.resendLastMessage(true);", "[3] [3]" },
        { "", "bc.resendLastMessage(SyncNotification);", "[3]" },
        { "", "bc.sendMessage(4, true); bc.sendMessage(4, true);", "[4]" },
    };

    for (const auto& c : cases)
    {
        // The setup runs before the log is cleared, so anything it might trigger doesn't count
        // towards the row's expectation.
        f.run (c.setup);
        f.clearLog();
        f.run (c.sends);
        EXPECT_EQ (f.log(), c.expected) << c.sends;
    }
}

TEST (ScriptBroadcasterDelivery, AFailingTargetStopsTheDeliveryAndIsPosted)
{
    // The startTimer call is what makes the first listener fail. Its priority of 1 puts it ahead
    // of "good", so the empty log below proves that the delivery ended there and not merely that
    // the failure was noted.
    BroadcasterFixture f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n"
                          "var t = Engine.createTimerObject();\n"
                          "bc.addListener(0, {\"id\": \"bad\", \"priority\": 1}, function(v) { if (v > 0) t.startTimer(5); });\n"
                          "bc.addListener(0, \"good\", rec);\n");

    f.clearLog();
    f.run ("bc.sendSyncMessage(1);");
    EXPECT_EQ (f.log(), "");
    // The message carries the broadcaster's id as a prefix, and the other half of the pair is the
    // failing target itself, which stands at index 0 because of its priority.
    EXPECT_TRUE (f.lastError().startsWith ("bc: ")) << f.lastError();
    EXPECT_TRUE (std::get<0> (f.bc().getErrorChannel().getLastValue()) == f.bc().getTarget (0));
    EXPECT_TRUE (f.bc().getLastResult().failed());
}

// Tells apart two ways in which a message comes back. Through a forwarding target it is dropped
// and reported while the result stays ok. Through a script function that sends again, it ends in a
// script error.
TEST (ScriptBroadcasterDelivery, ForwardingInACycleIsDroppedAndASenderInItsListenerEndsInAnError)
{
    BroadcasterFixture f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n"
                          "var rx = Engine.createBroadcaster({\"id\": \"rx\", \"args\": [\"v\"]});\n"
                          "var self = Engine.createBroadcaster({\"id\": \"self\", \"args\": [\"v\"]});\n"
                          "self.setEnableQueue(true);\n"
                          "var up = function(v) { return [v + 1]; };\n"
                          "var sender = Engine.createBroadcaster({\"id\": \"sender\", \"args\": [\"v\"]});\n"
                          "sender.addListener(0, \"again\", function(v) { sender.sendSyncMessage(v + 1); });\n"
                          "bc.addListener(0, \"t\", rec); rx.addListener(0, \"t\", rec);\n");

    using ScriptingObjects::OtherBroadcasterTarget;

    // A broadcaster forwarding to itself (the queue lets equal values
    // through): the message that came back is dropped.
    auto& self = f.bc ("self");
    // Added from C++ so that source and receiver can be the same object. Without the queue, the
    // returning 1 would equal the last value and might be dropped for that reason, and the
    // recursion check would go untested.
    self.appendTargetUnsorted (new OtherBroadcasterTarget (self, self, juce::var(), true, "self"));
    f.run ("self.sendSyncMessage(1);");
    EXPECT_TRUE (self.getLastResult().wasOk());
    EXPECT_EQ (f.lastError ("self"), "recursive message");

    // Two broadcasters forwarding to each other, each message a new value:
    // each delivers once.
    auto& bc = f.bc();
    auto& rx = f.bc ("rx");
    // The up function adds one at each hop: bc delivers 1 and forwards 2, rx delivers 2 and
    // forwards 3, and bc drops the 3 because it is still delivering. As each value is new, the
    // comparison with the last values can't be what ends the cycle.
    bc.appendTargetUnsorted (new OtherBroadcasterTarget (bc, rx, f.module.global ("up"), true, "rx"));
    rx.appendTargetUnsorted (new OtherBroadcasterTarget (rx, bc, f.module.global ("up"), true, "bc"));
    f.clearLog();
    f.run ("bc.sendSyncMessage(1);");
    EXPECT_TRUE (bc.getLastResult().wasOk());
    EXPECT_EQ (f.log(), "[1] [2]");
    EXPECT_EQ (f.lastError(), "recursive message");

    // A listener sending to its own broadcaster while it is called: the
    // innermost call fails (the sends around it answer nothing).
    f.run ("sender.sendSyncMessage(1);");
    EXPECT_TRUE (f.lastError ("sender").contains ("Maximum call depth exceeded")) << f.lastError ("sender");
}

// A target whose delivery runs out of memory.
struct ThrowingTarget : public ScriptBroadcaster::TargetBase
{
    ThrowingTarget() : TargetBase ({}, {}, "throws") {}
    juce::Identifier getTypeId() const override { return "Throwing"; }
    // Throws instead of returning a failed result, so the exception has to be caught and turned
    // into a result further up.
    juce::Result deliver (const juce::Array<juce::var>&) override { throw std::bad_alloc(); }
};

// Calling the broadcaster as a function comes from C++ here, where an exception that got through
// would reach the caller. The test demands that none does and that the call's result carries the
// failure.
TEST (ScriptBroadcasterDelivery, ABroadcasterCalledAsAFunctionThatRunsOutOfMemoryFailsTheCall)
{
    BroadcasterFixture f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n");

    f.bc().appendTargetUnsorted (new ThrowingTarget());

    auto* engine = f.module.getEngine();
    ASSERT_NE (engine, nullptr);

    // The call receives a pointer and a count, not a copy, so the array has to outlive it. The
    // void var in front of it is the "this" object.
    const juce::var args[] = { 1 };
    // Starts as ok, so the failure checked below must have been written by the call.
    auto result = juce::Result::ok();
    EXPECT_NO_THROW (engine->callExternalFunction (f.module.global ("bc"), { juce::var(), args, 1 }, &result));
    EXPECT_TRUE (result.failed());
}

TEST (ScriptBroadcasterDelivery, ABypassedBroadcasterKeepsItsValuesAndResendsThemWhenEnabled)
{
    BroadcasterFixture f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n"
                          "bc.addListener(0, \"t\", rec);\n"
                          "bc.setBypassed(true, false, false);\n");

    f.run ("bc.sendSyncMessage(5);");
    EXPECT_EQ (f.log(), "");
    EXPECT_TRUE ((bool) f.eval ("bc.isBypassed()"));
    // Being bypassed stops the delivery but not the storing: the 5 has become the last value
    // though no listener saw it. That is what the later resend relies on.
    EXPECT_EQ ((int) f.bc().getLastValues()[0], 5);

    // Unlike the bypass at the start, both further flags are set here. The stored 5 then reaches
    // the listener before run returns, without a new send.
    f.run ("bc.setBypassed(false, true, true);");
    EXPECT_EQ (f.log(), "[5]");
}

TEST (ScriptBroadcasterDelivery, NamedArgumentsReadAndDeliver)
{
    BroadcasterFixture f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"x\", \"y\"]});\n"
                          "bc.addListener(0, \"t\", rec2);\n"
                          "bc.sendSyncMessage([1, 2]);\n");

    // Argument names work as properties. The last message was [1, 2], so y reads 2; reading a name
    // that isn't an argument gives void and no error.
    EXPECT_EQ ((int) f.eval ("bc.y"), 2);
    EXPECT_TRUE (f.eval ("bc.z").isVoid());

    f.clearLog();
    // Assigning to an argument sends a whole message, with the other arguments taken from the last
    // values. Assigning 2 would repeat [1,2] and is dropped; assigning 3 sends [1,3].
    f.run ("bc.y = 2;");
    EXPECT_EQ (f.log(), "");
    f.run ("bc.y = 3;");
    EXPECT_EQ (f.log(), "[1,3]");

    // Writing is stricter than reading: an unknown name fails the script, so this goes through the
    // module's run to get at the result.
    EXPECT_TRUE (f.module.run ("bc.z = 1;").failed());

    // The debugger's children read the values on request.
    ASSERT_EQ (f.bc().getNumChildren(), 2);
    auto child = f.bc().getChild (1);
    ASSERT_NE (child, nullptr);
    // The child's name contains the literal marker for its parent and not the variable's name. The
    // value below is 3, the one assigned last, not the 2 of the initial script.
    EXPECT_EQ (child->getNameText(), "%PARENT%.y");
    EXPECT_EQ (child->getValueText(), "3");
}

// Uses a fixture other than the rest, one in which the asynchronous jobs really run. The log
// reader is therefore repeated below instead of coming from BroadcasterFixture.
TEST (ScriptBroadcasterDelivery, AsynchronousSendsBeforeTheJobRunsDeliverOnceOrQueued)
{
    RunningContentFixture f (juce::String (recorder)
                             + "var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n"
                               "bc.addListener(0, \"t\", rec);\n");

    const auto logText = [&f]
    {
        juce::StringArray entries;

        if (auto* a = f.module.global ("log").getArray())
            for (const auto& v : *a)
                entries.add (v.toString().removeCharacters (" \r\n\t"));

        return entries.joinIntoString (" ");
    };

    // The script lock of run keeps the job waiting until all three were sent.
    ASSERT_TRUE (f.module.run ("bc.sendAsyncMessage(1); bc.sendAsyncMessage(2); bc.sendAsyncMessage(3);").wasOk());
    ASSERT_TRUE (pumpUntil ([&] { return f.module.globalSize ("log") >= 1; }, 5000)) << "the job never ran";
    // Waiting for the first entry alone couldn't show a surplus delivery, so the loop is pumped a
    // little longer before the count is judged.
    pumpFor (50);
    // The three sends share one delivery, which reads the last values when it runs: it finds 3,
    // and 1 and 2 are never seen by the listener.
    EXPECT_EQ (logText(), "[3]");

    // With the queue on, each send keeps its own values and is delivered separately, in the order
    // of sending. The log is reset in the same run, so the 3 from before isn't counted.
    ASSERT_TRUE (f.module.run ("log = []; bc.setEnableQueue(true);"
                               "bc.sendAsyncMessage(4); bc.sendAsyncMessage(5); bc.sendAsyncMessage(6);").wasOk());
    ASSERT_TRUE (pumpUntil ([&] { return f.module.globalSize ("log") >= 3; }, 5000)) << "the queued jobs never ran";
    EXPECT_EQ (logText(), "[4] [5] [6]");
}

// A second delayed send replaces the first one still waiting. The extra 100 ms after the first
// entry are well beyond the 30 ms delay, so a second delivery would show up in the log.
TEST (ScriptBroadcasterDelivery, ADelayedMessageSendsTheLastOfABurstOnce)
{
    BroadcasterFixture f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n"
                          "bc.addListener(0, \"t\", rec);\n");

    f.clearLog();
    f.run ("bc.sendMessageWithDelay(1, 30); bc.sendMessageWithDelay(2, 30);");
    ASSERT_TRUE (pumpUntil ([&] { return f.log().isNotEmpty(); }, 5000)) << "the delayed message never came";
    pumpFor (100);
    EXPECT_EQ (f.log(), "[2]");
}

TEST (ScriptBroadcasterDelivery, AComponentsBroadcasterCallbackChecksTheArgumentCount)
{
    // The variable bc has the id "three", and that id is what the error message starts with. The
    // second broadcaster has the two arguments a control callback passes: the component and its
    // value.
    BroadcasterFixture f ("var k = TestContent.addKnob(\"K\", 0, 0);\n"
                          "var bc = Engine.createBroadcaster({\"id\": \"three\", \"args\": [\"a\", \"b\", \"c\"]});\n"
                          "var two = Engine.createBroadcaster({\"id\": \"two\", \"args\": [\"component\", \"value\"]});\n"
                          "var seen = -1;\n"
                          "two.addListener(0, \"t\", function(c, v) { seen = v; });\n");

    auto& knob = f.module.component ("K");
    f.run ("k.setControlCallback(bc);");
    auto result = juce::Result::ok();
    // The callback brings two values while the broadcaster expects three. The mismatch comes back
    // through the result, so it is reported like an error in an ordinary control callback.
    f.module.runComponentCallback (&knob, 0.5, result);
    EXPECT_EQ (result.getErrorMessage(), "three - argument amount mismatch for connected callback. Expected: 3");

    // With the right count the call is delivered (synchronously: no source).
    f.run ("k.setControlCallback(two);");
    // Reset because it still holds the failure of the first call, which would otherwise be able to
    // pass for the outcome of this one.
    result = juce::Result::ok();
    f.module.runComponentCallback (&knob, 0.75, result);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ ((double) f.module.global ("seen"), 0.75);
}

//==============================================================================
// A source whose initial messages are given.
struct FixedSource : public ScriptBroadcaster::ListenerBase
{
    // Each element must itself be an array holding one message, as getInitialMessage takes its
    // array without checking for null.
    explicit FixedSource (juce::Array<juce::var> m) : ListenerBase ("fixed"), messages (std::move (m)) {}

    juce::Identifier getTypeId() const override { return "Fixed"; }
    juce::Array<juce::var> getChildObjects() const override { return {}; }
    int getNumInitialMessages() const override { return messages.size(); }
    juce::Array<juce::var> getInitialMessage (int index) const override { return *messages[index].getArray(); }
    // The state is 42 and 43, values that occur in no initial message, so the log shows which of
    // the two ways a target was served.
    juce::Result sendStateTo (ScriptBroadcaster::TargetBase& t) override { return t.deliver ({ 42, 43 }); }

    juce::Array<juce::var> messages;
};

TEST (ScriptBroadcasterDelivery, ASourcesInitialMessagesOfAnotherLengthAreNotDelivered)
{
    BroadcasterFixture f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"a\", \"b\"]});\n"
                          "bc.addListener(0, \"t\", rec2);\n");

    f.clearLog();
    // Adding a source delivers its initial messages one by one. [1,2] fits the two arguments and
    // is delivered; [3] is posted as a mismatch and leaves the last values at two entries.
    f.bc().addSource (new FixedSource ({ juce::var (juce::Array<juce::var> { 1, 2 }), juce::var (juce::Array<juce::var> { 3 }) }));
    EXPECT_EQ (f.log(), "[1,2]");
    EXPECT_EQ (f.lastError(), "bc - argument amount mismatch");
    EXPECT_EQ (f.bc().getLastValues().size(), 2);

    // A new target gets the source's state, not the last values.
    f.clearLog();
    // With a source attached, a late target is served by sendStateTo. Without that, it would get
    // the last values, which are 1 and 2 here.
    f.run ("bc.addListener(0, \"u\", rec2);");
    EXPECT_EQ (f.log(), "[42,43]");

    EXPECT_TRUE ((bool) f.eval ("bc.removeSource(\"fixed\")"));
    EXPECT_EQ (f.bc().getNumSources(), 0);
}

//==============================================================================
TEST (ScriptBroadcasterTargets, ADelayedItemCallsOnceWithTheLastValuesUnlessBypassed)
{
    // The listener is called 40 ms after a send. Three sends within that time lead to a single
    // call, and it reads the values when it fires, so it gets 3.
    BroadcasterFixture f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n"
                          "bc.addDelayedListener(40, 0, \"d\", rec);\n");

    f.run ("bc.sendSyncMessage(1); bc.sendSyncMessage(2); bc.sendSyncMessage(3);");
    ASSERT_TRUE (pumpUntil ([&] { return f.log().isNotEmpty(); }, 5000)) << "the delayed call never came";
    pumpFor (100);
    EXPECT_EQ (f.log(), "[3]");

    // Bypassed when it fires: no call.
    f.clearLog();
    // The send comes first, so a call is already pending when the bypass is switched on. The check
    // therefore has to happen when the delay ends and not just when the message is sent; 200 ms
    // leaves the 40 ms delay ample time to run out.
    f.run ("bc.sendSyncMessage(4); bc.setBypassed(true, false, false);");
    pumpFor (200);
    EXPECT_EQ (f.log(), "");

    // A negative delay fires after a millisecond; delay 0 acts as addListener
    // (with the initial message).
    f.run ("bc.setBypassed(false, false, false); var quick = Engine.createBroadcaster({\"id\": \"q\", \"args\": [\"v\"]});"
           "quick.addDelayedListener(-5, 0, \"d\", rec); quick.sendSyncMessage(9);");
    EXPECT_TRUE (pumpUntil ([&] { return f.log() == "[9]"; }, 5000)) << f.log();

    f.clearLog();
    // The log has its "[9]" before run returns: with no delay, the new listener is handed the last
    // value at once.
    f.run ("quick.addDelayedListener(0, 0, \"now\", rec);");
    EXPECT_EQ (f.log(), "[9]");
}

TEST (ScriptBroadcasterTargets, CallWithDelayReplacesOrCancelsThePendingCall)
{
    BroadcasterFixture f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n"
                          "var calls = 0;\n");

    f.run ("bc.callWithDelay(500, [1], function(a) { calls++; });");
    EXPECT_TRUE (f.bc().hasPendingDelayedCall());
    // The argument list must be an array. The plain 3 schedules nothing, but the call made before
    // it is cancelled all the same, so neither function runs. Pumping for 700 ms passes the 500 ms
    // at which the first would have fired.
    f.run ("bc.callWithDelay(500, 3, function(a) { calls++; });");
    EXPECT_FALSE (f.bc().hasPendingDelayedCall());
    pumpFor (700);
    EXPECT_EQ ((int) f.module.global ("calls"), 0);

    // The array's elements become the function's arguments, so a is 1 and calls goes from 0 to 1.
    // This also shows that a cancelled call doesn't keep a new one from being scheduled.
    f.run ("bc.callWithDelay(10, [1], function(a) { calls = calls + a; });");
    EXPECT_TRUE (pumpUntil ([&] { return (int) f.module.global ("calls") == 1; }, 5000)) << "the call never came";
}

TEST (ScriptBroadcasterTargets, PropertyTargetsSetPropertiesAndReportWhatIsWrong)
{
    // The listener gets 0 in place of a function, so it works on the message itself: which
    // component sent it, which property changed and the new value. That is why this broadcaster
    // has these three arguments.
    BroadcasterFixture f ("var a = TestContent.addKnob(\"A\", 0, 0);\n"
                          "var b = TestContent.addKnob(\"B\", 0, 0);\n"
                          "var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"component\", \"property\", \"value\"]});\n"
                          "var indexes = [];\n"
                          "bc.addComponentPropertyListener([\"A\", \"B\"], \"text\", \"plain\", 0);\n");

    // Without a value function the sender itself is never set.
    f.run ("bc.sendSyncMessage([a, \"text\", \"hello\"]);");
    EXPECT_EQ (f.module.component ("B").getPropertyByName ("text").toString(), "hello");
    EXPECT_NE (f.module.component ("A").getPropertyByName ("text").toString(), "hello");

    // One component passes -1; undefined is refused.
    f.run ("var one = Engine.createBroadcaster({\"id\": \"one\", \"args\": [\"v\"]});"
           "one.addComponentPropertyListener(\"A\", \"text\", \"fn\", function(index, v) { indexes.push(index); return v; });"
           "one.sendSyncMessage(\"set\");");
    EXPECT_EQ (f.module.component ("A").getPropertyByName ("text").toString(), "set");
    EXPECT_EQ (f.eval ("indexes[indexes.length - 1]").toString(), "-1");

    f.run ("var none = Engine.createBroadcaster({\"id\": \"none\", \"args\": [\"v\"]});"
           "none.addComponentPropertyListener(\"A\", \"text\", \"fn\", function(index, v) { });"
           "none.sendSyncMessage(1);");
    EXPECT_EQ (f.lastError ("none"), "none: You need to return a value");

    // The second property is missing: the first is set on A, then the walk
    // stops before B.
    f.run ("var two = Engine.createBroadcaster({\"id\": \"two\", \"args\": [\"v\"]});"
           "two.addComponentPropertyListener([\"A\", \"B\"], [\"text\", \"noSuchProperty\"], \"fn\", function(i, v) { return v; });"
           "two.sendSyncMessage(\"partial\");");
    EXPECT_EQ (f.module.component ("A").getPropertyByName ("text").toString(), "partial");
    EXPECT_NE (f.module.component ("B").getPropertyByName ("text").toString(), "partial");
    EXPECT_EQ (f.lastError ("two"), "two: illegal property noSuchProperty");

    // Disabled: nothing set.
    f.bc().getTarget (0)->enabled.store (false);
    f.run ("bc.sendSyncMessage([a, \"text\", \"off\"]);");
    EXPECT_NE (f.module.component ("B").getPropertyByName ("text").toString(), "off");
}

TEST (ScriptBroadcasterTargets, ValueTargetsSetValuesAndPassEveryArgument)
{
    BroadcasterFixture f ("var a = TestContent.addKnob(\"A\", 0, 0);\n"
                          "var b = TestContent.addKnob(\"B\", 0, 0);\n"
                          "var count = -1;\n"
                          "var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n"
                          "bc.addComponentValueListener([\"A\", \"B\"], \"plain\", 0);\n"
                          "var seven = Engine.createBroadcaster([\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\"]);\n"
                          "seven.addComponentValueListener(\"A\", \"fn\", function(i, a, b, c, d, e, f, g) { count = trace([i, a, g]); return g; });\n");

    // Without a function, the first argument becomes the value of each listed component. Unlike
    // the property listener, no component is left out as the sender.
    f.run ("bc.sendSyncMessage(0.25);");
    EXPECT_EQ ((double) f.module.component ("A").getValue(), 0.25);
    EXPECT_EQ ((double) f.module.component ("B").getValue(), 0.25);

    // Seven arguments: the function gets the index and all seven.
    f.run ("seven.sendSyncMessage([1, 2, 3, 4, 5, 6, 0.5]);");
    // The trace holds the index, the first and the last argument: -1 for a single component, 1 and
    // 0.5. A function that got fewer than all seven would have no 0.5 here.
    EXPECT_EQ (f.module.global ("count").toString().removeCharacters (" \r\n\t"), "[-1,1,0.5]");
    EXPECT_EQ ((double) f.module.component ("A").getValue(), 0.5);

    // Without a function and an empty message: void for every component.
    auto empty = std::make_unique<ScriptingObjects::ComponentValueItem> (f.bc(), f.eval ("[a, b]"), juce::var(), "e");
    EXPECT_TRUE (empty->deliver ({}).wasOk());
    EXPECT_TRUE (f.module.component ("A").getValue().isVoid());
    EXPECT_TRUE (f.module.component ("B").getValue().isVoid());
}

TEST (ScriptBroadcasterTargets, RefreshTargetsRunTheirOperationByExactName)
{
    BroadcasterFixture f ("var k = TestContent.addKnob(\"K\", 0, 0);\n"
                          "var calls = 0;\n"
                          "inline function onK(c, v) { calls = calls + 1; }\n"
                          "k.setControlCallback(onK);\n"
                          "var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n"
                          "bc.addComponentRefreshListener(\"K\", \"Repaint\", \"wrong\");\n"
                          "bc.addComponentRefreshListener(\"K\", \"changed\", \"right\");\n");

    // Names are matched with their case: "repaint" gives 0, while "Repaint" gives 5. The listener
    // with the capital letter is still created and its delivery reports success, so a misspelt
    // mode doesn't show up as a script error.
    EXPECT_EQ (ScriptingObjects::ComponentRefreshItem::getRefreshKind ("Repaint"), 5);
    EXPECT_EQ (ScriptingObjects::ComponentRefreshItem::getRefreshKind ("repaint"), 0);

    auto* wrong = dynamic_cast<ScriptingObjects::ComponentRefreshItem*> (f.bc().getTarget (0));
    ASSERT_NE (wrong, nullptr);
    EXPECT_EQ (wrong->refreshKind, 5);
    EXPECT_TRUE (wrong->deliver ({}).wasOk());

    // "changed" runs the control callback (through the update dispatcher).
    f.run ("calls = 0; bc.sendSyncMessage(1);");
    // The change goes through the update dispatcher, so the callback hasn't run when the send
    // returns. The dispatcher needs a tick and the message loop some time after that.
    f.module.tickUpdates();
    EXPECT_TRUE (pumpUntil ([&] { return (int) f.module.global ("calls") >= 1; }, 5000)) << "the control callback never ran";
    EXPECT_EQ (f.bc().getTarget (1)->getChildObjects().size(), 1);
}

TEST (ScriptBroadcasterTargets, OtherBroadcasterTargetsForwardOrFilter)
{
    BroadcasterFixture f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n"
                          "var rx = Engine.createBroadcaster({\"id\": \"rx\", \"args\": [\"v\"]});\n"
                          "rx.addListener(0, \"t\", rec);\n"
                          "var refuse = function(v) { return false; };\n"
                          "var twice = function(v) { return [v * 2]; };\n");

    using ScriptingObjects::OtherBroadcasterTarget;
    auto& tx = f.bc();
    // Holds a reference of its own, so the receiver stays alive for the targets below
    // independently of the script global.
    ScriptBroadcaster::Ptr rx (&f.bc ("rx"));

    f.clearLog();
    // The targets in this test live on the stack and are called directly, which keeps the sender's
    // own checks out of the picture. The receiver's metadata is passed as JSON, and the target
    // takes its id "rx" from there.
    OtherBroadcasterTarget plain (tx, *rx, juce::var(), true, rx->getMetadata().toJSON());
    EXPECT_EQ (plain.metadata.id.toString(), "rx");
    EXPECT_TRUE (plain.deliver ({ 3 }).wasOk());
    EXPECT_EQ (f.log(), "[3]");

    f.clearLog();
    // A function that returns false holds the message back, and that counts as success. The value
    // 4 differs from the 3 delivered before, so the receiver wouldn't have dropped it as equal.
    OtherBroadcasterTarget filtered (tx, *rx, f.module.global ("refuse"), true, rx->getMetadata().toJSON());
    EXPECT_TRUE (filtered.deliver ({ 4 }).wasOk());
    EXPECT_EQ (f.log(), "");

    // A function that returns an array replaces the message: 5 arrives as 10. The log wasn't
    // cleared in between, so the single entry also confirms that the filtered message never
    // arrived.
    OtherBroadcasterTarget doubled (tx, *rx, f.module.global ("twice"), true, rx->getMetadata().toJSON());
    EXPECT_TRUE (doubled.deliver ({ 5 }).wasOk());
    EXPECT_EQ (f.log(), "[10]");

    // The receiver deleted.
    ScriptBroadcaster::Ptr gone (new ScriptBroadcaster (&f.module, 0));
    OtherBroadcasterTarget orphan (tx, *gone, juce::var(), true, "o");
    // Drops the last reference, which deletes the receiver. The target doesn't keep it alive but
    // notices that it is gone and answers with an error.
    gone = nullptr;
    EXPECT_EQ (orphan.deliver ({ 6 }).getErrorMessage(), "no broadcaster");
}

TEST (ScriptBroadcasterTargets, ModuleParameterSyncersSetSanitisedValuesAndForceSynchronousDelivery)
{
    BroadcasterFixture f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n");

    auto* root = f.mc.getMainSynthChain();
    ASSERT_NE (root, nullptr);
    const auto id = root->getId();
    const auto count = root->getNumParameters();
    ASSERT_GT (count, 0);

    // The parameter is pasted into the script as source text, so a name has to bring its own
    // quotes while an index goes in bare.
    const auto add = [&] (const juce::String& parameter)
    {
        return (bool) f.eval ("bc.addModuleParameterSyncer(\"" + id + "\", " + parameter + ", \"s\")");
    };

    EXPECT_FALSE ((bool) f.eval ("bc.addModuleParameterSyncer(\"noSuchModule\", 0, \"s\")"));
    // Indexes run from 0 to count - 1, so count is the first one past the end and -1 the last one
    // before the start. The refused calls must leave no trace: no target is added and the delivery
    // isn't switched to synchronous.
    EXPECT_FALSE (add (juce::String (count)));
    EXPECT_FALSE (add ("-1"));
    EXPECT_FALSE (add ("\"noSuchParameter\""));
    EXPECT_FALSE (f.bc().isForceSynchronous());
    EXPECT_EQ (f.bc().getNumTargets(), 0);

    const auto balance = root->getParameterIndexForIdentifier ("Balance");
    ASSERT_GE (balance, 0);
    EXPECT_TRUE (add ("\"Balance\""));
    // A successful syncer switches the whole broadcaster to synchronous delivery, which also
    // affects its other targets.
    EXPECT_TRUE (f.bc().isForceSynchronous());

    // The test root stores no attributes: the values a syncer sets are
    // checked on a real sine by the test bundle's broadcaster preset. A
    // syncer whose module is gone does nothing and reports success.
    ScriptingObjects::ModuleParameterSyncer syncer (nullptr, balance, "n");
    EXPECT_TRUE (syncer.deliver ({ std::numeric_limits<double>::quiet_NaN() }).wasOk());
    f.run ("bc.sendAsyncMessage(0.5);");
    // Read straight after the asynchronous send, without pumping the message loop in between.
    EXPECT_EQ ((double) f.bc().getLastValues()[0], 0.5);
    EXPECT_TRUE (syncer.getChildObjects().isEmpty());
}

//==============================================================================
TEST (ScriptBroadcasterInterface, TheMethodsAreRegisteredInTheirOrder)
{
    BroadcasterFixture f ("var bc = Engine.createBroadcaster(0);\n");

    const char* const expected[] = {
        "addListener", "addDelayedListener", "addComponentPropertyListener", "addComponentValueListener",
        "addComponentRefreshListener", "addModuleParameterSyncer", "removeListener", "removeSource",
        "removeAllListeners", "removeAllSources", "reset", "sendMessage", "sendMessageWithDelay",
        "sendAsyncMessage", "sendSyncMessage", "attachToComponentProperties", "attachToComponentMouseEvents",
        "attachToComponentValue", "attachToComponentVisibility", "attachToRoutingMatrix", "attachToInterfaceSize",
        "attachToModuleParameter", "attachToNonRealtimeChange", "attachToRadioGroup", "attachToComplexData",
        "attachToEqEvents", "attachToContextMenu", "attachToOtherBroadcaster", "attachToProcessingSpecs",
        "attachToSampleMap", "callWithDelay", "setReplaceThisReference", "setEnableQueue", "setRealtimeMode",
        "resendLastMessage", "setBypassed", "isBypassed", "refreshContextMenuState",
        "setSendMessageForUndefinedArgs", "setForceSynchronousExecution",
    };

    // Within each argument count, slot order follows the table.
    int lastSlot[6] = { -1, -1, -1, -1, -1, -1 };

    for (auto* name : expected)
    {
        int index = -1, numArgs = -1;
        // Has to be an assertion: it leaves the test before numArgs, still -1 for an unknown name,
        // could be used as an index below.
        ASSERT_TRUE (f.bc().getIndexAndNumArgsForFunction (name, index, numArgs)) << name;
        // Slots are numbered separately for each argument count, so a method is compared with the
        // previous one of the same count and not with its neighbour in the table. Moving an entry
        // within its count breaks this check.
        EXPECT_GT (index, lastSlot[numArgs]) << name;
        lastSlot[numArgs] = index;
    }

    // Reset delivers the defaults without changing the last values.
    f.run ("var got = []; bc.addListener(0, \"t\", function(v) { got.push(v); }); bc.sendSyncMessage(3); bc.reset();");
    EXPECT_EQ (juce::JSON::toString (f.module.global ("got"), true), "[0, 3, 0]");
    EXPECT_EQ ((int) f.bc().getLastValues()[0], 3);
}

} // namespace
} // namespace vantor::test
