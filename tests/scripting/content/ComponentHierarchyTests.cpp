// Components inside components: "parentComponent" moves the node, the
// children and global positions follow from the tree, showing follows the
// parents; the z level and focus go to the z-level listeners; child panels
// reach the sub-component listeners on the message thread; key presses
// reach the key-press callback as the consumed keys say.

#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor::test
{
namespace
{

// Panels P1 (x 5) and P2 (x 100), knobs K (x 10) and L: P2 inside P1, K
// inside P2.
struct Fixture
{
    explicit Fixture (const juce::String& extraInit = "p2.set(\"parentComponent\", \"P1\");\nk.set(\"parentComponent\", \"P2\");")
    {
        module.doc ("onInit").setTextNow ("const var p1 = TestContent.add(\"ScriptPanel\", \"P1\", 5, 1);\n"
                                          "const var p2 = TestContent.add(\"ScriptPanel\", \"P2\", 100, 20);\n"
                                          "const var k = TestContent.addKnob(\"K\", 10, 300);\n"
                                          "const var l = TestContent.addKnob(\"L\", 0, 0);\n" + extraInit);
        const auto r = compileAndWait (module);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    void run (const juce::String& code) { EXPECT_TRUE (module.run (code).wasOk()) << code; }

    juce::ValueTree node (const char* name) { return module.content().findDesignNode (name); }

    juce::StringArray childIds (const char* name)
    {
        juce::StringArray ids;

        for (auto child : node (name))
            ids.add (child["id"].toString());

        return ids;
    }

    ScriptTestController mc;
    ContentTestModule module { &mc };
};

struct RecordingZLevelListener : public ScriptComponent::ZLevelListener
{
    void zLevelChanged (int level) override { levels.add (level); }
    void grabFocusRequested() override { ++grabs; }
    void loseFocusRequested() override { ++losses; }

    juce::Array<int> levels;
    int grabs = 0, losses = 0;
};

} // namespace

//==============================================================================
TEST (ComponentHierarchy, ParentsHoldTheirChildrensNodesAndPositionsAddUp)
{
    Fixture f;
    EXPECT_EQ (f.childIds ("P1"), juce::StringArray ("P2"));
    EXPECT_EQ (f.childIds ("P2"), juce::StringArray ("K"));
    EXPECT_EQ (f.module.component ("K").getParentComponent(), &f.module.component ("P2"));
    EXPECT_EQ (f.module.component ("P1").getParentComponent(), nullptr);

    // 10 inside 100 inside 5.
    EXPECT_EQ ((int) f.module.evaluate ("k.getGlobalPositionX()"), 115);
    EXPECT_EQ ((int) f.module.evaluate ("k.getGlobalPositionY()"), 321);

    // Every component below, in the content's order, without itself.
    const auto children = f.module.evaluate ("p1.getChildComponents()");
    ASSERT_EQ (children.size(), 2);
    EXPECT_EQ (children[0].getObject(), &f.module.component ("P2"));
    EXPECT_EQ (children[1].getObject(), &f.module.component ("K"));
    EXPECT_EQ (f.module.evaluate ("l.getChildComponents()").size(), 0);

    // Panels only, itself included.
    const auto panels = f.module.component ("P1").getSelfAndChildComponents ("ScriptPanel");
    ASSERT_EQ (panels.size(), 2);
    EXPECT_EQ (panels[0], &f.module.component ("P1"));

    // A new parent takes the node last; the empty text puts it back at the
    // root, last.
    f.run ("l.set(\"parentComponent\", \"P1\");");
    EXPECT_EQ (f.childIds ("P1"), juce::StringArray ({ "P2", "L" }));
    f.run ("p2.set(\"parentComponent\", \"\");");
    EXPECT_EQ (f.childIds ("P1"), juce::StringArray ("L"));
    EXPECT_EQ (f.module.content().getDesignTree().getChild (f.module.content().getDesignTree().getNumChildren() - 1)["id"].toString(), "P2");
    EXPECT_EQ ((int) f.module.evaluate ("k.getGlobalPositionX()"), 110);
}

// A parent that is the component itself, one of its children or no
// component is refused with its text: neither the tree nor the property
// changes.
TEST (ComponentHierarchy, ImpossibleParentsChangeNothing)
{
    struct Case
    {
        const char* parent;
        const char* text;
    };

    const Case cases[] = {
        { "K", "K is a child component of P1" },
        { "P2", "P2 is a child component of P1" },
        { "P1", "P1 is a child component of P1" },
        { "Nobody", "parentComponent Nobody can't be found" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parent);
        Fixture f;
        const auto before = f.module.content().copyDesignTree();
        const ScopedMisuseTexts texts;

        f.run ("p1.set(\"parentComponent\", \"" + juce::String (c.parent) + "\");");
        EXPECT_TRUE (ScopedMisuseTexts::texts().contains (c.text)) << ScopedMisuseTexts::texts().joinIntoString ("|");
        EXPECT_TRUE (f.module.content().getDesignTree().isEquivalentTo (before));
        EXPECT_EQ (f.module.evaluate ("p1.get(\"parentComponent\")").toString(), "");
    }
}

// A design that holds an id twice (a node "K" before K's own): naming
// itself stays refused, and a chain of parents that goes round (K's node
// under the other "K") still ends.
TEST (ComponentHierarchy, AnIdHeldTwiceNeitherMovesNorLoops)
{
    Fixture f;
    auto& k = f.module.component ("K");
    juce::ValueTree twin ("Component");
    twin.setProperty ("id", "K", nullptr);
    f.node ("P1").addChild (twin, 0, nullptr);
    ASSERT_EQ (f.node ("K"), twin);

    {
        const ScopedMisuseTexts texts;
        f.run ("k.set(\"parentComponent\", \"K\");");
        EXPECT_TRUE (ScopedMisuseTexts::texts().contains ("K is a child component of K")) << ScopedMisuseTexts::texts().joinIntoString ("|");
        EXPECT_EQ (f.childIds ("P2"), juce::StringArray ("K"));
    }

    // As a stored design could leave it.
    auto own = f.module.content().getDesignTree().getChild (0).getChild (1).getChild (0);
    ASSERT_EQ (own["id"].toString(), "K");
    own.getParent().removeChild (own, nullptr);
    twin.appendChild (own, nullptr);
    ASSERT_EQ (k.getParentComponent(), &k);

    EXPECT_TRUE (f.module.evaluate ("k.getGlobalPositionX()").isInt());
    EXPECT_TRUE (k.isShowing (true));
    f.run ("k.showControl(false);");
    EXPECT_FALSE (k.isShowing (true));
}

TEST (ComponentHierarchy, AHiddenAncestorHidesItsChildren)
{
    Fixture f;
    auto& k = f.module.component ("K");
    EXPECT_TRUE (k.isShowing (true));

    f.run ("p1.showControl(false);");
    EXPECT_FALSE (k.isShowing (true));
    EXPECT_TRUE (k.isShowing (false));
    EXPECT_FALSE (f.module.component ("P1").isShowing (false));

    f.run ("p1.showControl(true);\nk.showControl(false);");
    EXPECT_FALSE (k.isShowing (true));
    EXPECT_TRUE (f.module.component ("P2").isShowing (true));
}

//==============================================================================
// A level that changes is sent once; an unknown name (also the lower-case
// one) is reported and sent as -1; focus goes to the first live listener,
// its loss to all of them.
TEST (ComponentHierarchy, ZLevelsAndFocusReachTheZLevelListeners)
{
    Fixture f;
    auto& k = f.module.component ("K");
    EXPECT_EQ (k.getZLevel(), ScriptComponent::ZLevel::defaultLevel);

    RecordingZLevelListener first, second;
    auto gone = std::make_unique<RecordingZLevelListener>();
    k.addZLevelListener (gone.get());
    k.addZLevelListener (&first);
    k.addZLevelListener (&second);
    k.addZLevelListener (&first);
    gone.reset();

    const ScopedMisuseTexts texts;
    f.run ("k.setZLevel(\"Front\");\nk.setZLevel(\"Front\");");
    EXPECT_EQ (first.levels, juce::Array<int> { ScriptComponent::ZLevel::front });
    EXPECT_EQ (second.levels, juce::Array<int> { ScriptComponent::ZLevel::front });

    f.run ("k.setZLevel(\"front\");");
    EXPECT_TRUE (ScopedMisuseTexts::texts().contains ("Invalid z-Index: front"));
    EXPECT_EQ (k.getZLevel(), -1);
    EXPECT_EQ (first.levels, juce::Array<int> ({ ScriptComponent::ZLevel::front, -1 }));

    f.run ("k.setZLevel(\"AlwaysOnTop\");\nk.setZLevel(\"Back\");");
    EXPECT_EQ (second.levels.getLast(), ScriptComponent::ZLevel::back);
    EXPECT_EQ (second.levels.size(), 4);

    f.run ("k.grabFocus();");
    EXPECT_EQ (first.grabs, 1);
    EXPECT_EQ (second.grabs, 0);

    f.run ("k.loseFocus();");
    EXPECT_EQ (first.losses, 1);
    EXPECT_EQ (second.losses, 1);

    k.removeZLevelListener (&first);
    k.removeZLevelListener (&second);
    f.run ("k.grabFocus();\nk.setZLevel(\"Default\");");
    EXPECT_EQ (first.grabs, 1);
    EXPECT_EQ (first.levels.size(), 4);
}

// Child panels added or removed on any thread reach the sub-component
// listeners on the message thread, in order; a component gone meanwhile is
// skipped.
TEST (ComponentHierarchyThreads, SubComponentChangesArriveOnTheMessageThread)
{
    Fixture f;

    struct Recording : public ScriptComponent::SubComponentListener
    {
        void subComponentAdded (ScriptComponent* c) override { record ("+" + c->getName().toString()); }
        void subComponentRemoved (ScriptComponent* c) override { record ("-" + c->getName().toString()); }

        void record (const juce::String& change)
        {
            EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
            changes.add (change);
        }

        juce::StringArray changes;
    } listener;

    auto& p1 = f.module.component ("P1");
    p1.addSubComponentListener (&listener);
    p1.addSubComponentListener (&listener);

    ScriptComponent::Ptr loose (new ScriptComponent (&f.module, &f.module.content(), "Loose", "ScriptPanel"));

    std::thread other ([&]
    {
        p1.addSubComponentChange (&f.module.component ("K"), true);
        p1.addSubComponentChange (loose.get(), true);
        p1.addSubComponentChange (&f.module.component ("L"), false);
    });

    other.join();
    loose = nullptr;
    EXPECT_TRUE (listener.changes.isEmpty());

    ASSERT_TRUE (pumpUntil ([&] { return listener.changes.size() == 2; }));
    EXPECT_EQ (listener.changes, juce::StringArray ({ "+K", "-L" }));

    p1.removeSubComponentListener (&listener);
}

//==============================================================================
// Which keys reach the key-press callback, and whether they count as
// consumed.
TEST (ComponentHierarchy, TheConsumedKeysDecideWhichKeysReachTheCallback)
{
    struct Case
    {
        const char* consumed;
        const char* key;
        bool consumedResult;
        bool called;
    };

    const Case cases[] = {
        { "\"all\"",              "A", true,  true },
        { "\"all_nonexclusive\"", "A", false, true },
        { "[\"A\", \"shift + B\"]", "A", true,  true },
        { "[\"A\", \"shift + B\"]", "shift + B", true,  true },
        { "[\"A\", \"shift + B\"]", "C", false, false },
        { "\"C\"",                "C", true,  true },
        { "\"C\"",                "D", false, false },
        { "[]",                   "A", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.consumed) + " " + c.key);
        Fixture f ("var keys = [];\ninline function onKey(event) { keys.push(event); }\n");
        f.run ("k.setConsumedKeyPresses(" + juce::String (c.consumed) + ");\nk.setKeyPressCallback(onKey);");

        const auto key = juce::KeyPress::createFromDescription (c.key);
        EXPECT_EQ (f.module.component ("K").handleKeyPress (key, juce::var (c.key)), c.consumedResult);

        const auto keys = f.module.global ("keys");
        ASSERT_EQ (keys.size(), c.called ? 1 : 0);

        if (c.called)
        {
            EXPECT_EQ (keys[0].toString(), c.key);
        }
    }

    // An invalid single key keeps the mode.
    Fixture f;
    f.run ("k.setConsumedKeyPresses(\"all\");\nk.setConsumedKeyPresses(\"\");");
    EXPECT_EQ (f.module.component ("K").getConsumeMode(), ScriptComponent::allKeys);
    EXPECT_TRUE (f.module.component ("K").getConsumedKeys().isEmpty());
}

// A callback set before any keys is told of focus changes only.
TEST (ComponentHierarchy, ACallbackSetBeforeTheKeysGetsOnlyFocusChanges)
{
    const ScopedMisuseTexts texts;
    Fixture f ("var events = [];\ninline function onKey(event) { events.push(event); }\nk.setKeyPressCallback(onKey);\n"
               "inline function throwing(event) { event.noSuchMethod(); }");
    EXPECT_TRUE (ScopedMisuseTexts::texts().contains ("You need to call setConsumedKeyPresses() before calling this method."));

    auto& k = f.module.component ("K");
    EXPECT_FALSE (k.handleKeyPress (juce::KeyPress ('a'), "a"));
    EXPECT_EQ (f.module.global ("events").size(), 0);

    k.handleFocusChange (true);
    k.handleFocusChange (false);
    const auto events = f.module.global ("events");
    ASSERT_EQ (events.size(), 2);
    EXPECT_EQ (juce::JSON::toString (events[0], true), "{\"isFocusChange\": true, \"hasFocus\": true}");
    EXPECT_FALSE ((bool) events[1]["hasFocus"]);

    // A callback that throws leaves the call quietly.
    f.run ("k.setKeyPressCallback(throwing);");
    k.handleFocusChange (true);
}

// Mouse listeners: a record whose callable went is dropped when the next
// one comes; removing a callable removes all its records.
TEST (ComponentHierarchy, MouseListenerRecordsOfGoneCallablesAreDropped)
{
    Fixture f;
    auto& k = f.module.component ("K");
    RecordingCallable kept;
    auto gone = std::make_unique<RecordingCallable>();

    ScriptComponent::MouseListenerData data;
    data.listener = gone.get();
    k.addMouseListener (data);
    data.listener = &kept;
    data.callbackLevel = 3;
    k.addMouseListener (data);
    k.addMouseListener (data);
    gone.reset();
    EXPECT_EQ (k.getMouseListeners().size(), 3);

    data.callbackLevel = 5;
    k.addMouseListener (data);
    EXPECT_EQ (k.getMouseListeners().size(), 3);
    EXPECT_EQ (k.getMouseListeners().getLast().callbackLevel, 5);

    k.removeMouseListener (&kept);
    EXPECT_TRUE (k.getMouseListeners().isEmpty());
}

} // namespace vantor::test
