// The sources of the script broadcaster: component references resolved, the
// interface sources (properties, visibility, values, mouse entries, context
// menus, radio groups, the interface size), call sites, objects that use a
// broadcaster as their callback, other broadcasters (cycles dropped), complex
// data of modules, the non-realtime state and the processing specs.

#include "core/tree/synth/ModulatorSynthChain.h"
#include "scripting/objects/broadcasters/ScriptBroadcaster.h"
#include "scripting/objects/broadcasters/ScriptBroadcasterSources.h"
#include "scripting/objects/broadcasters/ScriptBroadcasterTargets.h"
#include "scripting/processors/JavascriptSynthesiser.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "ui/data/Table.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptBroadcaster;

// note(x) records x as its JSON text in "log".
const char* const recorder = "var log = [];\n"
                             "function note(x) { log.push(trace(x)); }\n";

// Whitespace is stripped from inside each entry as well as around it, so expected strings are
// written compactly: [ "A", 1 ] compares as ["A",1]. Entries are parted by one space, and a value
// that is no array gives an empty string.
juce::String joined (const juce::var& list)
{
    juce::StringArray entries;

    if (auto* a = list.getArray())
        for (const auto& v : *a)
            entries.add (v.toString().removeCharacters (" \r\n\t"));

    return entries.joinIntoString (" ");
}

// Adds the same helpers on top of either content fixture. The recorder script is put in front of
// the test's own script, so log and note() already exist when its listeners are defined.
template <typename Fixture>
struct SourceFixture : public Fixture
{
    explicit SourceFixture (const juce::String& onInit) : Fixture (juce::String (recorder) + onInit) {}

    // Looks the broadcaster up by the name of its script variable, not by the "id" it was created
    // with. It throws when the global is missing or of another class, since a reference has no
    // null state to return.
    ScriptBroadcaster& bc (const char* name = "bc")
    {
        auto* b = dynamic_cast<ScriptBroadcaster*> (this->module.global (name).getObject());

        if (b == nullptr)
            throw std::runtime_error ("no broadcaster");

        return *b;
    }

    // A failing script is reported with its code but does not stop the test, so the lines after a
    // run() still execute.
    void run (const juce::String& code)
    {
        const auto r = this->module.run (code);
        EXPECT_TRUE (r.wasOk()) << code << ": " << r.getErrorMessage();
    }

    juce::var eval (const juce::String& expression) { return this->module.evaluate (expression); }

    juce::String log (const char* name = "log") { return joined (this->module.global (name)); }
    int logSize (const char* name = "log") { return this->module.globalSize (name); }
    void clearLog() { run ("log = [];"); }

    // Waits for at least n entries (the script thread delivers them).
    bool waitForLog (int n, const char* name = "log")
    {
        // The condition is "at least n", so a surplus message also ends the wait. Tests that need
        // an exact count pump a little longer and then compare the whole log.
        return pumpUntil ([&] { return logSize (name) >= n; }, 5000);
    }

    juce::String lastError (const char* name = "bc") { return std::get<1> (bc (name).getErrorChannel().getLastValue()); }

    // The cast gives null when the source at that index is of another class, so callers check the
    // pointer before they use it. Indexes follow the order in which the sources were attached.
    template <typename T>
    T* source (const char* name, int index)
    {
        return dynamic_cast<T*> (bc (name).getSource (index));
    }
};

using Running = SourceFixture<RunningContentFixture>;
using Compiled = SourceFixture<CompiledContentFixture>;

// Anything that is not a component shows up as "-", so a stray entry in a result makes the
// comparison fail instead of vanishing from it.
juce::String nameOf (const juce::var& component)
{
    auto* sc = dynamic_cast<ScriptComponent*> (component.getObject());
    return sc != nullptr ? sc->getName().toString() : juce::String ("-");
}

//==============================================================================
TEST (ScriptBroadcasterSources, ComponentReferencesResolveInTheirOrder)
{
    Compiled f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"component\", \"value\"]});\n"
                "var A = TestContent.addKnob(\"A\", 0, 0);\n"
                "var B = TestContent.addKnob(\"B\", 0, 0);\n");

    // ids is what a script may pass: a name, a component, or an array mixing both. expected lists
    // the names of the resolved components, parted by spaces.
    struct Case
    {
        juce::var ids;
        const char* expected;
    };

    // The result follows the order of the argument, not the order of creation: B then "A" gives "B
    // A". Entries that resolve to nothing are dropped without ending the list, so "A", B, "nope"
    // still gives two components.
    const Case cases[] = {
        { juce::var (juce::Array<juce::var> { "A", f.module.global ("B"), "nope" }), "A B" },
        { juce::var (juce::Array<juce::var> { f.module.global ("B"), "A" }), "B A" },
        { "A", "A" },
        { f.module.global ("B"), "B" },
        { "nope", "" },
        { 3, "" },
        { juce::var (juce::Array<juce::var> { 1, juce::var(), "" }), "" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray names;

        for (const auto& v : f.bc().getComponentsFromVar (c.ids))
            names.add (nameOf (v));

        EXPECT_EQ (names.joinIntoString (" "), c.expected) << juce::JSON::toString (c.ids, true);
    }
}

//==============================================================================
TEST (ScriptBroadcasterSources, PropertySourceSendsEachPairAndWatchesEveryGivenId)
{
    Running f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"component\", \"property\", \"value\"]});\n"
               "bc.setEnableQueue(true);\n"
               "bc.addListener(0, \"t\", function(c, p, v) { note([c.getId(), p, v]); });\n"
               "var A = TestContent.addLabel(\"A\", 0, 0);\n"
               "var B = TestContent.addLabel(\"B\", 0, 0);\n"
               "A.set(\"text\", \"a\");\n"
               "B.set(\"text\", \"b\");\n");

    // One asynchronous message per (component, property), components
    // outer; the id the labels lack has no value, and a void value is not
    // delivered.
    f.run ("bc.attachToComponentProperties([A, B], [\"text\", \"nosuch\"], \"props\");");
    // Two components times two ids make four messages, but the two for "nosuch" carry void values
    // and are not delivered. Two entries are therefore all that may arrive.
    ASSERT_TRUE (f.waitForLog (2)) << "the construction's messages never came: " << f.log();
    EXPECT_EQ (f.log(), "[\"A\",\"text\",\"a\"] [\"B\",\"text\",\"b\"]");
    // The unknown id is reported as an error, yet the attach still goes through, as the source
    // checked next shows.
    EXPECT_EQ (f.lastError(), "Illegal property id: nosuch");

    auto* source = f.source<ScriptBroadcaster::ComponentPropertyListener> ("bc", 0);
    ASSERT_NE (source, nullptr);
    // The count covers every pair, 2 components x 2 ids, including the pairs whose value is void
    // and whose message is later dropped.
    EXPECT_EQ (source->getNumInitialMessages(), 4);
    EXPECT_EQ (source->getTypeId().toString(), "ComponentProperties");

    // The missing id is watched all the same.
    auto& a = f.module.component ("A");
    // A ValueTree is a handle to shared data, so writing to this copy changes the component's own
    // tree and reaches its listeners without going through the script's set().
    auto tree = a.getPropertyValueTree();
    tree.setProperty ("nosuch", 5, nullptr);
    ASSERT_TRUE (f.waitForLog (3)) << f.log();
    EXPECT_TRUE (f.log().endsWith ("[\"A\",\"nosuch\",5]")) << f.log();

    // A property taken out of the tree reports its default.
    tree.removeProperty ("text", nullptr);
    // The fourth entry: two from the attach, one for "nosuch" and one for the removed "text".
    ASSERT_TRUE (f.waitForLog (4)) << f.log();
    const auto defaultText = a.getPropertyByName ("text");
    // A void default would not be delivered at all, so this check gives the comparison below its
    // meaning.
    EXPECT_FALSE (defaultText.isVoid());
    EXPECT_TRUE (f.log().endsWith ("[\"A\",\"text\"," + juce::JSON::toString (defaultText, true) + "]")) << f.log();

    // A later target hears (component, id, value) of every pair.
    f.run ("var late = []; bc.addListener(0, \"late\", function(c, p, v) { late.push(trace([c.getId(), p, v])); });");
    // Read without waiting, because a new target is served during addListener itself. It hears the
    // state of now: A's text is the default since the removal, A's "nosuch" is 5, and B's missing
    // value arrives as null here instead of being skipped.
    EXPECT_EQ (f.log ("late"), "[\"A\",\"text\"," + juce::JSON::toString (defaultText, true) + "] [\"A\",\"nosuch\",5] "
                               "[\"B\",\"text\",\"b\"] [\"B\",\"nosuch\",null]");
}

TEST (ScriptBroadcasterSources, VisibilitySendsForEveryChildBelowAChangedAncestor)
{
    Running f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"id\", \"visible\"]});\n"
               "bc.setEnableQueue(true);\n"
               "bc.addListener(0, \"t\", function(id, v) { note([id, v]); });\n"
               "var P = TestContent.add(\"ScriptPanel\", \"P\", 0, 0);\n"
               "var Q = TestContent.add(\"ScriptPanel\", \"Q\", 0, 0);\n"
               "var A = TestContent.addKnob(\"A\", 0, 0);\n"
               "var B = TestContent.addKnob(\"B\", 0, 0);\n"
               "var C = TestContent.addKnob(\"C\", 0, 0);\n"
               "A.set(\"parentComponent\", \"P\");\n"
               "B.set(\"parentComponent\", \"P\");\n"
               "C.set(\"parentComponent\", \"Q\");\n");

    // The visibility source depends on the nesting of the property trees, so the test first makes
    // sure that setting parentComponent really moved A's tree below P's.
    ASSERT_TRUE (f.module.component ("A").getPropertyValueTree().getParent() == f.module.component ("P").getPropertyValueTree());

    // The initial messages: the state now.
    f.run ("bc.attachToComponentVisibility([A, B], \"vis\");");
    // No wait is needed: the initial messages arrive while the attach runs, one for each attached
    // component.
    EXPECT_EQ (f.log(), "[\"A\",true] [\"B\",true]");

    // Another branch sends nothing; the parent sends for each child.
    f.clearLog();
    // Q is changed first, so a message wrongly caused by it would land in the same log. C sits
    // below Q but was not attached, which leaves only P's change to report A and B.
    f.run ("Q.set(\"visible\", false); P.set(\"visible\", false);");
    ASSERT_TRUE (f.waitForLog (2)) << f.log();
    // Extra time after the second entry, so that a surplus third message would still arrive and
    // break the exact comparison.
    pumpFor (50);
    // (The tree tells its listeners in no fixed order.)
    EXPECT_TRUE (f.log() == "[\"A\",false] [\"B\",false]" || f.log() == "[\"B\",false] [\"A\",false]") << f.log();

    // Showing it again: each change of the parent's "visible" sends (the
    // value written and then dropped as the default are two changes).
    f.clearLog();
    f.run ("P.set(\"visible\", true);");
    ASSERT_TRUE (f.waitForLog (2)) << f.log();
    pumpFor (50);
    // Only the presence of both entries is checked, since more than two may arrive. The check
    // after it makes sure that no intermediate state is reported as hidden.
    EXPECT_TRUE (f.log().contains ("[\"A\",true]") && f.log().contains ("[\"B\",true]")) << f.log();
    EXPECT_FALSE (f.log().contains ("false")) << f.log();
}

TEST (ScriptBroadcasterSources, ValueSourcesTakeTheSlotOverAndMouseSourcesSendEveryEvent)
{
    // Collects the texts of misuse reports. It is declared before the fixture, so it exists while
    // the fixture's script is set up and outlives the fixture.
    ScopedMisuseTexts texts;
    Running f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"component\", \"value\"]});\n"
               "bc.addListener(0, \"t\", function(c, v) { note([c.getId(), v]); });\n"
               "var other = [];\n"
               "var bc2 = Engine.createBroadcaster({\"id\": \"bc2\", \"args\": [\"component\", \"value\"]});\n"
               "bc2.addListener(0, \"t\", function(c, v) { other.push(trace([c.getId(), v])); });\n"
               "var clicks = [];\n"
               "var mouse = Engine.createBroadcaster({\"id\": \"mouse\", \"args\": [\"component\", \"event\"]});\n"
               "mouse.addListener(0, \"t\", function(c, e) { clicks.push(e.n); });\n"
               "var A = TestContent.addKnob(\"A\", 0, 0);\n"
               "var B = TestContent.addKnob(\"B\", 0, 0);\n");

    // Attaching sends (component, value) of each component, in order.
    f.run ("A.setValue(0.25); B.setValue(0.5); bc.attachToComponentValue([A, B], \"values\");");
    // This check and the next pin the end and the start of the log while allowing repeated entries
    // in between. A log of exactly A then B passes both.
    EXPECT_TRUE (f.log().endsWith ("[\"A\",0.25] [\"B\",0.5]")) << f.log();
    EXPECT_TRUE (f.log().startsWith ("[\"A\",0.25]")) << f.log();

    // A second broadcaster on A takes its slot over.
    f.run ("bc2.attachToComponentValue(A, \"values\");");
    // Cleared after bc2 attached, so only messages caused by the value changes below are compared.
    f.clearLog();
    f.run ("other = []; A.setValue(0.75); B.setValue(0.125);");
    ASSERT_TRUE (f.waitForLog (1, "other")) << "the new listener heard nothing";
    ASSERT_TRUE (f.waitForLog (1)) << "B's value never came";
    // Both broadcasters have delivered by now. The pause gives a wrong second delivery, such as
    // A's value still reaching bc, time to appear in the logs.
    pumpFor (50);
    EXPECT_EQ (f.log ("other"), "[\"A\",0.75]");
    EXPECT_EQ (f.log(), "[\"B\",0.125]");

    // Mouse entries by level name; two equal events both deliver.
    f.run ("mouse.attachToComponentMouseEvents(A, \"Clicks Only\", \"m\");"
           "mouse.attachToComponentMouseEvents(B, \"clicks only\", \"lower\");");
    // Level names are matched with their case. "Clicks Only" becomes level 2, while "clicks only"
    // is reported and still leaves an entry on B, with level -1.
    EXPECT_TRUE (texts.texts().contains ("illegal callback level: clicks only")) << texts.texts().joinIntoString ("|");

    const auto entries = f.module.component ("A").getMouseListeners();
    ASSERT_EQ (entries.size(), 1);
    EXPECT_EQ (entries[0].callbackLevel, 2);
    EXPECT_EQ (entries[0].popupModifier, 32);
    EXPECT_EQ (entries[0].listener.get(), &f.bc ("mouse"));
    ASSERT_EQ (f.module.component ("B").getMouseListeners().size(), 1);
    EXPECT_EQ (f.module.component ("B").getMouseListeners()[0].callbackLevel, -1);

    // The raw pointer is not deleted here: the var made from it below takes a reference, and the
    // object goes away with its last reference.
    auto* event = new juce::DynamicObject();
    event->setProperty ("n", 1);
    juce::var args[2] = { juce::var (&f.module.component ("A")), juce::var (event) };

    // i is also the number of clicks expected so far. The same arguments are sent in both passes,
    // so a source that skipped unchanged values would time out in the second one.
    for (int i = 1; i <= 2; ++i)
    {
        {
            // The lock is held for the call only. The inner block ends before the wait, so the
            // script thread is not held up by this lock while it has a message to deliver.
            const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
            entries[0].listener->call (nullptr, juce::var::NativeFunctionArgs (juce::var(), args, 2), nullptr);
        }

        ASSERT_TRUE (f.waitForLog (i, "clicks")) << "mouse event " << i << " never came";
    }

    EXPECT_EQ (f.log ("clicks"), "1 1");
}

//==============================================================================
TEST (ScriptBroadcasterSources, ContextMenusAskTheirStateFunctionAndRegisterOnce)
{
    Running f ("var asked = [];\n"
               "function state(kind, i) { asked.push(kind + i); if (kind == \"text\") return \"T\" + i; return i == 1; }\n"
               "var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"component\", \"index\"]});\n"
               "bc.addListener(0, \"t\", function(c, i) { note([c.getId(), i]); });\n"
               "var left = Engine.createBroadcaster({\"id\": \"left\", \"args\": [\"component\", \"index\"]});\n"
               "var empty = Engine.createBroadcaster({\"id\": \"empty\", \"args\": [\"component\", \"index\"]});\n"
               "var A = TestContent.addKnob(\"A\", 0, 0);\n"
               "var B = TestContent.addKnob(\"B\", 0, 0);\n"
               "var C = TestContent.addKnob(\"C\", 0, 0);\n");

    f.run ("bc.attachToContextMenu(A, state, [\"One\", \"Two\", \"Three\"], \"menu\", false);");
    // Three items times three kinds give nine questions. They are asked item by item, and for each
    // item in the order active, enabled, text.
    EXPECT_EQ (f.log ("asked"), "active0 enabled0 text0 active1 enabled1 text1 active2 enabled2 text2");
    // The script never enabled the queue for bc; attaching to a context menu did it.
    EXPECT_TRUE (f.bc().isQueueEnabled());

    // Fetches the only mouse entry of a component. EXPECT is used because the fatal ASSERT macros
    // need a function that returns void.
    const auto entryOf = [&f] (const char* name)
    {
        const auto entries = f.module.component (name).getMouseListeners();
        EXPECT_EQ (entries.size(), 1) << name;
        return entries.getFirst();
    };

    auto a = entryOf ("A");
    EXPECT_EQ (a.callbackLevel, 1);
    EXPECT_EQ (a.popupModifier, 32);
    EXPECT_EQ (a.delay, 60);
    EXPECT_EQ (a.getItems().joinIntoString (","), "One,Two,Three");
    // state() returns i == 1 for both "active" and "enabled", so item 1 is the only one ticked and
    // enabled.
    EXPECT_FALSE (a.isItemTicked (0));
    EXPECT_TRUE (a.isItemTicked (1));
    EXPECT_TRUE (a.isItemEnabled (1));
    // Indexes past the three items are valid questions: they answer false here and an empty text
    // for item 3 below.
    EXPECT_FALSE (a.isItemTicked (7));
    // The shown text comes from the state function ("T2"), not from the list given to the attach,
    // whose third entry is "Three".
    EXPECT_EQ (a.getItemText (2), "T2");
    EXPECT_EQ (a.getItemText (3), "");

    // The left button with the flag; a listener without items.
    f.run ("left.attachToContextMenu(B, state, \"Only\", \"menu\", true);"
           "empty.attachToContextMenu(C, state, [], \"menu\", false);");
    // The last argument of the attach, true here and false for A, changes the modifier from 32 to
    // 16.
    EXPECT_EQ (entryOf ("B").popupModifier, 16);
    const auto c = entryOf ("C");
    EXPECT_TRUE (c.getItems().isEmpty());
    EXPECT_FALSE (c.isItemTicked (0));
    EXPECT_FALSE (c.isItemEnabled (0));
    EXPECT_EQ (c.getItemText (0), "");

    // A second listener of the broadcaster answers from the first; attaching
    // to A again leaves one registration.
    f.run ("asked = []; bc.attachToContextMenu([A, B], state, [\"X\"], \"second\", false);");
    // Only the new listener's single item is asked about, 1 x 3 questions. The three items of the
    // first listener are not refreshed by this attach.
    EXPECT_EQ (f.log ("asked"), "active0 enabled0 text0");
    a = entryOf ("A");
    EXPECT_EQ (a.getItems().joinIntoString (","), "One,Two,Three");
    EXPECT_EQ (f.module.component ("B").getMouseListeners().size(), 2); // left's and bc's

    f.run ("asked = []; bc.refreshContextMenuState();");
    // A refresh covers both listeners of bc: (3 + 1) items x 3 questions = 12.
    EXPECT_EQ (f.logSize ("asked"), 12);

    // Choosing item 2 (the component's menu callback, called as the menu
    // does) delivers (A, 2); the states are asked again after it.
    f.run ("asked = [];");
    // The arguments of a menu choice are the component and the index of the chosen item.
    juce::var args[2] = { juce::var (&f.module.component ("A")), 2 };

    {
        const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
        a.listener->call (nullptr, juce::var::NativeFunctionArgs (juce::var(), args, 2), nullptr);
    }

    ASSERT_TRUE (f.waitForLog (1)) << "the choice never came";
    EXPECT_EQ (f.log(), "[\"A\",2]");
    // Twelve questions again, the same full refresh as above. They may come after the choice
    // itself was logged, hence the separate wait.
    EXPECT_TRUE (f.waitForLog (12, "asked")) << f.log ("asked");

    // Removing the sources removes the registrations.
    f.run ("bc.removeAllSources();");
    // Only A is checked, because B keeps the entry that belongs to the other broadcaster, left.
    EXPECT_TRUE (f.module.component ("A").getMouseListeners().isEmpty());
}

TEST (ScriptBroadcasterSources, RadioGroupsFollowTheirButtonsAndTheLastValue)
{
    ScopedMisuseTexts texts;
    Running f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"index\"]});\n"
               "bc.addListener(0, \"t\", function(i) { TestContent.noteThread(); note(i); });\n"
               "var kept = Engine.createBroadcaster({\"id\": \"kept\", \"args\": {\"index\": 2}});\n"
               "var zero = Engine.createBroadcaster({\"id\": \"zero\", \"args\": [\"index\"]});\n"
               "var R = [];\n"
               "for (i = 0; i < 3; i++) { R.push(TestContent.addButton(\"R\" + i, 0, 0)); R[i].set(\"radioGroup\", 5); }\n"
               "var S = TestContent.addButton(\"S\", 0, 0); S.set(\"radioGroup\", 7);\n"
               "var Z = TestContent.addButton(\"Z\", 0, 0);\n");

    // Button 1 is switched on before the attach, so the initial message carries its index in the
    // group, 1.
    f.run ("R[1].setValue(1); bc.attachToRadioGroup(5, \"radio\");");
    EXPECT_EQ (f.log(), "1");

    // A click on the third: delivered on the script thread, then the others
    // are switched off.
    f.module.scriptThread.store (nullptr);
    f.run ("R[2].setValue(1);");
    ASSERT_TRUE (f.waitForLog (2)) << f.log();
    EXPECT_EQ (f.log(), "1 2");
    // noteThread() runs inside the listener. The stored id was cleared before the click, so the id
    // noted during the attach does not count here.
    EXPECT_NE (f.module.scriptThread.load(), juce::Thread::getCurrentThreadId());
    // Switching the other buttons off follows the delivery of the index, so R1 may still be on
    // when the log already holds the 2. Hence the pumped wait.
    EXPECT_TRUE (pumpUntil ([&] { return ! (bool) f.module.component ("R1").getValue(); }, 5000)) << "R1 stayed on";
    EXPECT_FALSE ((bool) f.module.component ("R0").getValue());
    EXPECT_TRUE ((bool) f.module.component ("R2").getValue());

    // All off: the index of the broadcaster's first last value.
    f.run ("kept.attachToRadioGroup(7, \"radio\");");
    // S, the only button of group 7, is off, so no button gives an index. The source keeps the 2
    // from the broadcaster's default arguments, although the group has just one button.
    auto* keptSource = f.source<ScriptBroadcaster::RadioGroupListener> ("kept", 0);
    ASSERT_NE (keptSource, nullptr);
    EXPECT_EQ (keptSource->currentIndex.load(), 2);

    // Group 0 takes no buttons.
    f.run ("zero.attachToRadioGroup(0, \"radio\");");
    // Z never had its radioGroup set. Attaching to group 0 must not pick it up, so no value
    // listener may be installed on it.
    EXPECT_FALSE (f.module.component ("Z").hasValueListener());
    EXPECT_TRUE (texts.texts().contains ("illegal radio group index 0"));
}

TEST (ScriptBroadcasterSources, TheInterfaceSizeSendsWidthThenHeight)
{
    Running f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"width\", \"height\"]});\n"
               "bc.addListener(0, \"t\", function(w, h) { note([w, h]); });\n");

    f.run ("bc.attachToInterfaceSize(\"size\");");
    // The expected text is built from the content's current size, so the test does not depend on
    // the fixture's default dimensions.
    const auto initial = "[" + juce::String (f.module.content().getContentWidth()) + "," + juce::String (f.module.content().getContentHeight()) + "]";
    EXPECT_EQ (f.log(), initial);

    // A resize is one message, heard once (the attach queues nothing that
    // could come after it).
    f.clearLog();
    f.module.content().makeFrontInterface (700, 400);
    ASSERT_TRUE (f.waitForLog (1)) << "the size never came";
    // The condition is never true, so this pumps for the whole time and lets an unwanted second
    // size message show up.
    pumpUntil ([] { return false; }, 100);
    EXPECT_EQ (f.log(), "[700,400]");
}

//==============================================================================
TEST (ScriptBroadcasterSources, CallSitesAndCallbackOwnersAreRecorded)
{
    // cbc and bc are the same object. The calls below go through the constant, while the variable
    // is what the fixture looks up by default.
    Compiled f ("const var cbc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"component\", \"value\"]});\n"
                "var bc = cbc;\n"
                "var loose = Engine.createBroadcaster({\"id\": \"loose\", \"args\": [\"x\"]});\n"
                "var K = TestContent.addKnob(\"K\", 0, 0);\n"
                "function first() { cbc.sendMessage([K, 1], true); }\n"
                "function second() { cbc.sendMessage([K, 2], true); }\n"
                "function third() { loose.sendMessage(1, true); loose.x = 2; }\n");

    // Counts the call sites recorded for a broadcaster. The source holding them need not exist, as
    // it is not created by an explicit attach; without one the count is 0.
    const auto callItems = [&f] (const char* name)
    {
        for (int i = 0; i < f.bc (name).getNumSources(); ++i)
            if (auto* calls = dynamic_cast<ScriptBroadcaster::ScriptCallListener*> (f.bc (name).getSource (i)))
                return calls->items.size();

        return 0;
    };

    f.run ("first(); second(); first(); cbc.sendSyncMessage([K, 3]);");
    // One item for first() and one for second(). Calling first() again adds none, and neither does
    // the sendSyncMessage in the run code itself.
    EXPECT_EQ (callItems ("bc"), 2);
    // Both call sites share one source, so recording calls does not grow the list of sources with
    // each new place.
    EXPECT_EQ (f.bc().getNumSources(), 1);

    // Through a variable as well, and the assignment of a named argument.
    f.run ("third(); third();");
    // third() holds two sites, the sendMessage and the assignment to loose.x. Running it twice
    // still leaves two.
    EXPECT_EQ (callItems ("loose"), 2);

    // A component using the broadcaster as its callback: a new target gets
    // the last values only when all are defined.
    Compiled g ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"component\", \"value\"]});\n"
                "var K = TestContent.addKnob(\"K\", 0, 0);\n"
                "var got = [];\n");
    // No attach is called: handing the broadcaster over as a control callback is enough to
    // register the component as a source.
    g.run ("K.setControlCallback(bc);");
    ASSERT_EQ (g.bc().getNumSources(), 1);
    auto* owner = dynamic_cast<ScriptBroadcaster::DebugableObjectListener*> (g.bc().getSource (0));
    ASSERT_NE (owner, nullptr);
    EXPECT_EQ (owner->getChildObjects().size(), 1);

    g.run ("bc.addListener(0, \"early\", function(c, v) { got.push(v); });");
    // Nothing was sent yet, so component and value are undefined and the new target is not called.
    EXPECT_EQ (g.log ("got"), "");
    // The message also reaches "early", so got is emptied before "late" is added. The one 0.5 left
    // then comes from the last values given to the new target.
    g.run ("bc.sendSyncMessage([K, 0.5]); got = []; bc.addListener(0, \"late\", function(c, v) { got.push(v); });");
    EXPECT_EQ (g.log ("got"), "0.5");
}

TEST (ScriptBroadcasterSources, OtherBroadcastersForwardOnceAndCyclesStop)
{
    ScopedMisuseTexts texts;
    Running f ("var la = []; var lb = []; var rx = [];\n"
               "var a = Engine.createBroadcaster({\"id\": \"a\", \"args\": [\"v\"]});\n"
               "var b = Engine.createBroadcaster({\"id\": \"b\", \"args\": [\"v\"]});\n"
               "a.setEnableQueue(true); b.setEnableQueue(true);\n"
               "a.addListener(0, \"t\", function(v) { la.push(v); });\n"
               "b.addListener(0, \"t\", function(v) { lb.push(v); });\n"
               "var tx = Engine.createBroadcaster({\"id\": \"tx\", \"args\": {\"v\": 1}});\n"
               "var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"v\"]});\n"
               "bc.addListener(0, \"t\", function(v) { rx.push(v); });\n");

    // A transform's array is forwarded; the initial message is tx's value.
    f.run ("bc.attachToOtherBroadcaster(tx, function(v) { return [v * 2]; }, true, \"fromTx\");");
    // The initial message does not pass through the transform: 1 arrives as 1, not as 2. The
    // message sent next does, so 5 arrives as 10.
    EXPECT_EQ (f.log ("rx"), "1");
    f.run ("tx.sendSyncMessage(5);");
    EXPECT_EQ (f.log ("rx"), "1 10");

    // A source broadcaster that went gives an empty initial message.
    {
        // gone is the only lasting reference, so the broadcaster dies at the end of this block.
        // The lock is declared after it and is therefore released first.
        ScriptBroadcaster::Ptr gone (new ScriptBroadcaster (&f.module, 0));
        const LockHelpers::ScopedCheckedLock sl (&f.mc, LockHelpers::Type::ScriptLock);
        f.bc().attachToOtherBroadcaster (juce::var (gone.get()), juce::var(), true, "gone");
    }

    // Index 1, since the source for tx was attached first. It outlives the broadcaster it listened
    // to and must not keep that one alive.
    auto* forwarded = f.source<ScriptBroadcaster::OtherBroadcasterListener> ("bc", 1);
    ASSERT_NE (forwarded, nullptr);
    EXPECT_TRUE (forwarded->getInitialMessage (0).isEmpty());
    EXPECT_TRUE (forwarded->getChildObjects()[0].isVoid());

    // Itself: refused, nothing added.
    const auto sourcesBefore = f.bc ("a").getNumSources();
    // Attaching touches both sides, a source on the receiver and a target on the sender. Here both
    // are the same object, so a refused attach must leave both counts as they were.
    const auto targetsBefore = f.bc ("a").getNumTargets();
    f.run ("a.attachToOtherBroadcaster(a, 0, true, \"self\");");
    EXPECT_EQ (f.bc ("a").getNumSources(), sourcesBefore);
    EXPECT_EQ (f.bc ("a").getNumTargets(), targetsBefore);
    EXPECT_TRUE (texts.texts().contains ("not a broadcaster"));

    // Both ways, queue on and forced sends: each message once to each, the
    // one that came back round dropped.
    f.run ("a.attachToOtherBroadcaster(b, 0, true, \"fromB\"); b.attachToOtherBroadcaster(a, 0, true, \"fromA\");"
           "la = []; lb = [];");
    // The path of the message: a delivers 1 to la and forwards it to b, b delivers it to lb and
    // forwards it back, and a drops it with an error instead of sending it again.
    f.run ("a.sendMessage(1, false);");
    ASSERT_TRUE (f.waitForLog (1, "la") && f.waitForLog (1, "lb")) << f.log ("la") << " / " << f.log ("lb");
    pumpFor (100);
    EXPECT_EQ (f.log ("la"), "1");
    EXPECT_EQ (f.log ("lb"), "1");
    EXPECT_EQ (f.lastError ("a"), "recursive message");

    // Both sends are synchronous, so the logs can be read at once. The resend adds a second 1 to
    // both, then b's message adds the 2 to both.
    f.run ("a.resendLastMessage(true); b.sendMessage(2, true);");
    EXPECT_EQ (f.log ("la"), "1 1 2");
    EXPECT_EQ (f.log ("lb"), "1 1 2");
    // The round now began at b, so b drops the returning message: the error is kept by the
    // broadcaster where the circle closes.
    EXPECT_EQ (f.lastError ("b"), "recursive message");
}

//==============================================================================
struct DataFixture : public Compiled
{
    // Sets up two broadcasters with separate logs. bc notes only the type of the value, as a
    // table's content is a long text, while display notes the value itself.
    DataFixture()
        : Compiled ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"id\", \"index\", \"value\"]});\n"
                    "bc.setForceSynchronousExecution(true);\n"
                    "bc.addListener(0, \"t\", function(id, i, v) { note([id, i, typeof(v)]); });\n"
                    "var shown = [];\n"
                    "var display = Engine.createBroadcaster({\"id\": \"display\", \"args\": [\"id\", \"index\", \"value\"]});\n"
                    "display.setForceSynchronousExecution(true);\n"
                    "display.addListener(0, \"t\", function(id, i, v) { shown.push(trace([id, i, v])); });\n")
    {
        // m3 gets a single table, which makes it the module for the tests of illegal indexes.
        for (const auto& [id, numTables] : { std::pair<const char*, int> { "m1", 2 }, { "m2", 2 }, { "m3", 1 } })
        {
            auto* m = new JavascriptSynthesiser (&mc, id, 2);

            // Asking for a table creates it, so this loop decides how many data objects each
            // module has.
            for (int i = 0; i < numTables; ++i)
                m->getTable (i);

            mc.getMainSynthChain()->getHandler()->add (m, nullptr);
            modules.add (m);
        }
    }

    // Plain pointers which the array does not delete. They are in creation order, so modules[0] is
    // "m1" and modules[2] is "m3".
    juce::Array<JavascriptSynthesiser*> modules;
};

TEST (ScriptBroadcasterSources, ComplexDataSendsContentOrDisplayEventsOfEachItem)
{
    ScopedMisuseTexts texts;
    DataFixture f;
    auto* table = f.modules[0]->getTable (0);
    ASSERT_NE (table, nullptr);

    f.run ("display.attachToComplexData(\"Table.Display\", \"m1\", 0, \"d\");"
           "bc.attachToComplexData(\"Table.Content\", \"m1\", 0, \"c\");");
    // Each attach sends the current state at once: the display position 1.0 for one broadcaster,
    // the content as a string for the other.
    EXPECT_EQ (f.log ("shown"), "[\"m1\",0,1.0]") << texts.texts().joinIntoString ("|");
    EXPECT_EQ (f.log(), "[\"m1\",0,\"string\"]");

    // A display move reaches the display source only, a point edit the
    // content source only. (Forced synchronous delivery goes through the
    // message thread's queue: the data object calls its listeners under a
    // lock of its own.)
    table->getUpdater().sendDisplayIndexMessage (0.5f, juce::sendNotificationSync, true);
    EXPECT_TRUE (pumpUntil ([&] { return f.logSize ("shown") >= 2; }, 5000)) << "the display move never came";
    EXPECT_EQ (f.log ("shown"), "[\"m1\",0,1.0] [\"m1\",0,0.5]");

    table->addTablePoint (0.5f, 0.25f);
    // The edit and this message together must lead to one delivery; the log is checked to hold two
    // entries below, the initial one and this.
    table->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, -1);
    EXPECT_TRUE (pumpUntil ([&] { return f.logSize() >= 2; }, 5000)) << "the point edit never came";
    pumpFor (50);
    EXPECT_EQ (f.logSize ("shown"), 2);
    EXPECT_EQ (f.logSize(), 2);
    // Index 2 is the "value" argument. It must match the table as it is after the edit, so the
    // content is read when the change is reported and not kept from the attach.
    EXPECT_EQ (f.bc().getLastValues()[2].toString(), table->toBase64String());

    // Two modules and two indexes: four items, modules outer, the queue on.
    f.run ("log = []; bc.removeAllSources(); bc.attachToComplexData(\"Table.Content\", [\"m1\", \"m2\"], [0, 1], \"four\");");
    EXPECT_EQ (f.log(), "[\"m1\",0,\"string\"] [\"m1\",1,\"string\"] [\"m2\",0,\"string\"] [\"m2\",1,\"string\"]");
    EXPECT_TRUE (f.bc().isQueueEnabled());
    auto* four = f.source<ScriptBroadcaster::ComplexDataListener> ("bc", 0);
    ASSERT_NE (four, nullptr);
    ASSERT_EQ (four->items.size(), 4);
    EXPECT_EQ (four->getTypeId().toString(), "Table.Content");
    // The children follow the order of the messages: index 3 is the last of the four, module "m2"
    // with table 1.
    EXPECT_EQ (four->getChildObjects()[3]["processorId"].toString(), "m2");

    // No data object at the index, or no such type: no item, nothing made.
    f.run ("log = []; bc.removeAllSources(); bc.attachToComplexData(\"Table.Content\", \"m3\", 5, \"bad\");"
           "bc.attachToComplexData(\"AudioFile\", \"m3\", 0, \"unformatted\");"
           "bc.attachToComplexData(\"Nothing.Content\", \"m3\", 0, \"unknown\");");
    EXPECT_TRUE (texts.texts().contains ("illegal index: 5"));
    EXPECT_TRUE (texts.texts().contains ("dataTypeAndEvent must be formatted like `AudioFile.Content`"));
    // m3 still has its one table and no audio file, so looking up a wrong index or type did not
    // create a data object on the way.
    EXPECT_EQ (f.modules[2]->getNumDataObjects (ostrin::ExternalData::DataType::Table), 1);
    EXPECT_EQ (f.modules[2]->getNumDataObjects (ostrin::ExternalData::DataType::AudioFile), 0);

    // The sources left by the refused attaches may stay in the list, but each has to be without
    // items.
    for (int i = 0; i < f.bc().getNumSources(); ++i)
        EXPECT_TRUE (dynamic_cast<ScriptBroadcaster::ComplexDataListener*> (f.bc().getSource (i))->items.isEmpty()) << i;

    EXPECT_EQ (f.logSize(), 0);
}

TEST (ScriptBroadcasterSources, ProcessingSpecsAndTheNonRealtimeState)
{
    Running f ("var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"sampleRate\", \"blockSize\"]});\n"
               "bc.setEnableQueue(true);\n"
               "bc.addListener(0, \"t\", function(r, s) { note([r, s]); });\n"
               "var offline = [];\n"
               "var nr = Engine.createBroadcaster({\"id\": \"nr\", \"args\": [\"isNonRealtime\"]});\n"
               "nr.addListener(0, \"t\", function(v) { offline.push(v); });\n");

    // Sent before the attach, so that there are known specs for the source to report.
    f.mc.getProcessingSettingsBroadcaster().sendMessage (juce::sendNotificationSync, 44100.0, 512);

    f.run ("bc.attachToProcessingSpecs(\"specs\");");
    // The specs are waited for here, while the non-realtime state further down is read directly
    // after its attach.
    ASSERT_TRUE (f.waitForLog (1)) << "the specs never came";
    EXPECT_EQ (f.log(), "[44100.0,512]");
    // The script switched the queue on; attaching to the processing specs switches it off again.
    EXPECT_FALSE (f.bc().isQueueEnabled());

    f.run ("var late = []; bc.addListener(0, \"late\", function(r, s) { late.push(trace([r, s])); });");
    EXPECT_EQ (f.log ("late"), "[44100.0,512]");

    // The current state at once, synchronously; then each change.
    f.run ("nr.attachToNonRealtimeChange(\"offline\");");
    // offline takes the plain values without trace(), and a bool turned into text by juce::var
    // reads 0 or 1.
    EXPECT_EQ (f.log ("offline"), "0");
    EXPECT_TRUE (f.bc ("nr").isRealtimeMode());

    f.mc.getNonRealtimeBroadcaster().sendMessage (juce::sendNotificationSync, true);
    f.mc.getNonRealtimeBroadcaster().sendMessage (juce::sendNotificationSync, false);
    // No waits are needed: the attach put the broadcaster into realtime mode and the changes are
    // sent synchronously, so true and false are already logged as 1 and 0.
    EXPECT_EQ (f.log ("offline"), "0 1 0");
}

} // namespace
} // namespace vantor::test
