// The content's key-press callbacks (one entry per equal key press, removal
// by a non-callable, rejected descriptions, the list emptied by onInit) and
// the drag queries relayed to its rebuild listeners.

#include "tests/scripting/content/ContentTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

// A module whose onInit defines two functions.
struct KeyFixture
{
    KeyFixture()
    {
        module.doc ("onInit").setTextNow ("function first() {}\nfunction second() {}");
        EXPECT_TRUE (compileAndWait (module).r.wasOk());
    }

    // Returned by value, so a list fetched before a later run() is a snapshot and has to be
    // fetched again.
    juce::Array<ScriptingApi::Content::KeyPressCallback> callbacks() { return module.content().getKeyPressCallbacks(); }

    void run (const juce::String& code)
    {
        const auto r = module.run (code);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    }

    // Declared before the module, which takes its address: members are destroyed in reverse order,
    // so the controller outlives the module.
    ScriptTestController mc;
    ContentTestModule module { &mc };
};

// A rebuild listener that records the drag actions it is asked and answers
// them as told.
struct DragListener : public ScriptingApi::Content::RebuildListener
{
    DragListener (bool shouldAnswer, const juce::String& name) : answers (shouldAnswer), componentName (name) {}

    void componentsRebuilt() override {}

    // Each call is recorded before it is answered, so a listener that refuses still shows that it
    // was asked.
    bool onDragAction (ScriptingApi::Content::DragAction action, ScriptComponent* source, juce::var& data) override
    {
        actions.add ((int) action);
        sources.add (source);
        // Copied before a Query writes the answer into data below, so this holds what the caller
        // passed in.
        received.add (data);

        // A listener that refuses leaves data untouched, and for other actions the return value
        // alone is the answer.
        if (answers && action == ScriptingApi::Content::DragAction::Query)
            data = componentName;

        return answers;
    }

    bool answers;
    juce::String componentName;
    juce::Array<int> actions;
    // Not owned: kept for comparing addresses.
    juce::Array<ScriptComponent*> sources;
    juce::Array<juce::var> received;
};

} // namespace

TEST (ContentKeyPresses, OneEntryPerEqualKeyPressWithTheLatestCallback)
{
    KeyFixture f;
    f.run ("Content.setKeyPressCallback(\"a\", first);\n"
           "Content.setKeyPressCallback({ \"keyCode\": 66, \"ctrl\": true }, first);\n"
           "Content.setKeyPressCallback(\"a\", second);");

    auto list = f.callbacks();
    // Three calls give two entries: the third has the key of the first and replaces its callback
    // in place, so "a" stays at index 0.
    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (list[0].key.getKeyCode(), 'A');
    // Compares the addresses of the function objects, so it tells the two functions apart although
    // both have empty bodies.
    EXPECT_EQ (list[0].callback.getObject(), f.module.global ("second").getObject());
    EXPECT_EQ (list[1].key, juce::KeyPress ('B', juce::ModifierKeys::ctrlModifier, 0));
    // The lookup ignores case as well: the entry is stored under 'A' (65) and is found with 'a'
    // (97).
    EXPECT_EQ (f.module.content().getKeyPressCallback (juce::KeyPress ('a')).getObject(), f.module.global ("second").getObject());

    // A key code that differs in case only is the same key: it replaces.
    f.run ("Content.setKeyPressCallback({ \"keyCode\": 97 }, first);");
    // Code 97 is 'a' and the entry holds 65: the size stays 2 and the callback goes from second
    // back to first.
    list = f.callbacks();
    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (list[0].callback.getObject(), f.module.global ("first").getObject());

    // Other modifiers are another key.
    f.run ("Content.setKeyPressCallback(\"shift + a\", second);");
    EXPECT_EQ (f.callbacks().size(), 3);
}

TEST (ContentKeyPresses, ANonCallableRemovesAndARejectedDescriptionChangesNothing)
{
    KeyFixture f;
    f.run ("Content.setKeyPressCallback(\"a\", first);\n"
           "Content.setKeyPressCallback(\"F5\", second);");
    ASSERT_EQ (f.callbacks().size(), 2);

    // Rejected by the reader: neither registered nor removed.
    f.run ("Content.setKeyPressCallback({ \"keyCode\": 0 }, first);\n"
           "Content.setKeyPressCallback(\"\", first);\n"
           "Content.setKeyPressCallback(12, first);\n"
           "Content.setKeyPressCallback({ \"keyCode\": 0 }, undefined);");
    // The last call pairs a rejected description with a non-callable: the description decides
    // first, so no removal is tried. The script itself still runs without an error.
    EXPECT_EQ (f.callbacks().size(), 2);

    // A non-callable removes the entry (the others keep their order); for a
    // key without one it changes nothing.
    f.run ("Content.setKeyPressCallback(\"a\", undefined);\n"
           "Content.setKeyPressCallback(\"z\", 5);");
    const auto list = f.callbacks();
    ASSERT_EQ (list.size(), 1);
    EXPECT_EQ (list[0].key.getKeyCode(), juce::KeyPress::F5Key);
    EXPECT_TRUE (f.module.content().getKeyPressCallback (juce::KeyPress ('A')).isVoid());
}

TEST (ContentKeyPresses, OnInitStartsWithAnEmptyList)
{
    KeyFixture f;
    f.run ("Content.setKeyPressCallback(\"a\", first);");
    ASSERT_EQ (f.callbacks().size(), 1);

    // The callback came from run() and not from onInit, so compiling again does not register it
    // anew.
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());
    EXPECT_TRUE (f.callbacks().isEmpty());
}

//==============================================================================
TEST (ContentDragQueries, NoListenerAnswersNothing)
{
    KeyFixture f;
    auto& content = f.module.content();

    EXPECT_TRUE (content.getComponentUnderDrag().isVoid());
    EXPECT_FALSE (content.refreshDragImage());
    EXPECT_FALSE (content.startInternalDrag (nullptr, "data"));

    // The script sees an empty text.
    f.run ("var under = Content.getComponentUnderDrag();\nvar refreshed = Content.refreshDragImage();");
    // An undefined value would also look empty as text, so the type is checked as well.
    EXPECT_TRUE (f.module.global ("under").isString());
    EXPECT_EQ (f.module.global ("under").toString(), "");
    EXPECT_FALSE ((bool) f.module.global ("refreshed"));
}

TEST (ContentDragQueries, TheFirstListenerThatAnswersGivesTheAnswer)
{
    KeyFixture f;
    auto& content = f.module.content();

    struct Case
    {
        const char* what;
        bool firstAnswers, secondAnswers;
        const char* under;
        // How often the second listener is asked per query: 0 when the first one answers,
        // otherwise 1.
        int secondAsked;
    };

    const Case cases[] = {
        { "one listener answers", true, false, "first", 0 },
        { "the second answers", false, true, "second", 1 },
        { "both answer", true, true, "first", 0 },
        { "nobody answers", false, false, nullptr, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // New listeners for each case, so the recorded actions start empty.
        DragListener first (c.firstAnswers, "first"), second (c.secondAnswers, "second");
        content.addRebuildListener (&first);
        content.addRebuildListener (&second);

        const auto under = content.getComponentUnderDrag();
        EXPECT_EQ (under.isVoid(), c.under == nullptr);

        if (c.under != nullptr)
        {
            EXPECT_EQ (under.toString(), c.under);
        }

        EXPECT_EQ (content.refreshDragImage(), c.firstAnswers || c.secondAnswers);
        // The array holds the two elements 3 and 2: the Query from getComponentUnderDrag(), then
        // the action of refreshDragImage(). The first listener is asked both times in every case.
        EXPECT_EQ (first.actions, juce::Array<int> (3, 2));
        // Two queries were made, so a second listener that is reached has two actions, otherwise
        // none.
        EXPECT_EQ (second.actions.size(), 2 * c.secondAsked);

        content.removeRebuildListener (&first);
        content.removeRebuildListener (&second);
    }

    // A listener that went is skipped.
    {
        // Destroyed at the end of this block while still registered. It would have answered "gone"
        // ahead of the next listener.
        DragListener gone (true, "gone");
        content.addRebuildListener (&gone);
    }

    DragListener last (true, "last");
    content.addRebuildListener (&last);
    EXPECT_EQ (content.getComponentUnderDrag().toString(), "last");
    content.removeRebuildListener (&last);
}

TEST (ContentDragQueries, AnInternalDragOffersTheSourceAndItsData)
{
    KeyFixture f;
    auto& content = f.module.content();
    content.openInitWindow();
    auto* source = content.addButton ("dragged", 0, 0);

    // Registered in this order: the first is asked and refuses, the second accepts, and the third
    // must not be reached. The names are empty because no Query is made here.
    DragListener refusing (false, {}), taking (true, {}), never (true, {});

    for (auto* l : { &refusing, &taking, &never })
        content.addRebuildListener (l);

    EXPECT_TRUE (content.startInternalDrag (source, "payload"));

    for (auto* l : { &refusing, &taking })
    {
        // One element with the value 0, not an empty array. The assertion also guards the [0]
        // accesses below.
        ASSERT_EQ (l->actions, juce::Array<int> (0));
        EXPECT_EQ (l->sources[0], source);
        EXPECT_EQ (l->received[0].toString(), "payload");
    }

    // It would have accepted too, so its empty list shows that the relay ends at the first
    // listener that accepts.
    EXPECT_TRUE (never.actions.isEmpty());

    for (auto* l : { &refusing, &taking, &never })
        content.removeRebuildListener (l);
}

} // namespace vantor::test
