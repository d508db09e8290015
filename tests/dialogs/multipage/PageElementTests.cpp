// The page element base, built on the message thread with no window: class
// and inline style (applied again only when changed), the visibility
// records and the flex layout's rule for them, value writes (undo steps,
// log lines, removal), the preset value, checks, and the value-change
// notification (bound host callbacks, script code, errors).

#include "dialogs/css/drawing/CSSRootComponent.h"
#include "tests/dialogs/css/StyleSheetSupport.h"
#include "tests/dialogs/multipage/ElementTestSupport.h"

#include <thread>

namespace vantor::multipage::test
{
namespace
{

// Reads the classes back from the component in selector form, leading dot included and in order,
// so tests compare ".a .b .c" and look for ".error", not "error".
juce::StringArray classNames (const juce::Component& c)
{
    juce::StringArray names;

    for (const auto& s : simple_css::FlexboxComponent::getClassSelectors (c))
        names.add (s.toString());

    return names;
}

TEST (MultipagePageBase, ClassAndStyleApplyOnceUnlessChangedOrForced)
{
    ElementFixture f;
    auto description = json (R"({"ID": "e", "Class": "a  .b   c", "Style": "width: 10px;"})");
    // Construction alone applies class and style: the expectations below hold before any update or
    // refresh is called. The irregular spacing and the stray dot in "a  .b   c" come out as three
    // plain class selectors.
    TestElement e (f.dialog, description);

    EXPECT_EQ (classNames (e).joinIntoString (" "), ".a .b .c");
    EXPECT_EQ (simple_css::FlexboxComponent::getInlineStyle (e), "width: 10px;");
    // The first application asks for no style refresh.
    EXPECT_EQ (f.dialog.getNumStyleSheetApplications(), 0);

    // Marks in both channels show whether a later call writes them.
    const auto mark = [&e]
    {
        // Writes straight into the component properties behind the element's back. The description
        // stays as it was, so "marked" survives exactly when a later call leaves that channel
        // alone.
        e.getProperties().set ("class", "marked");
        e.getProperties().set ("inline-style", "marked");
    };

    mark();
    // Unforced, the element compares the description with what it last applied, not with the
    // properties. If it looked at the properties, "marked" would count as a difference and be
    // overwritten here.
    e.updateStyleSheetInfo (false);
    e.refreshFromState();
    EXPECT_EQ (e.getProperties()["class"].toString(), "marked");
    EXPECT_EQ (e.getProperties()["inline-style"].toString(), "marked");
    EXPECT_EQ (f.dialog.getNumStyleSheetApplications(), 0);

    // Force writes both channels although the description is unchanged, and asks for one style
    // refresh, not one per channel.
    e.updateStyleSheetInfo (true);
    EXPECT_EQ (classNames (e).joinIntoString (" "), ".a .b .c");
    EXPECT_EQ (simple_css::FlexboxComponent::getInlineStyle (e), "width: 10px;");
    EXPECT_EQ (f.dialog.getNumStyleSheetApplications(), 1);

    // A changed class is applied and refreshes; only the changed channel is written.
    mark();
    // The element and the test share one DynamicObject, so an edit in place is visible to the
    // element without handing it a new description.
    description.getDynamicObject()->setProperty ("Class", "d");
    e.updateStyleSheetInfo (false);
    EXPECT_EQ (classNames (e).joinIntoString (" "), ".d");
    EXPECT_EQ (e.getProperties()["inline-style"].toString(), "marked");
    EXPECT_EQ (f.dialog.getNumStyleSheetApplications(), 2);

    // While a container rebuilds, the change applies without a refresh.
    f.dialog.suppressStyleRefresh = true;
    // The inline style still reads "marked" from the step before, so the new width proves a write.
    // The refresh count staying at 2 proves that only the refresh was held back.
    description.getDynamicObject()->setProperty ("Style", "width: 20px;");
    e.updateStyleSheetInfo (false);
    EXPECT_EQ (simple_css::FlexboxComponent::getInlineStyle (e), "width: 20px;");
    EXPECT_EQ (f.dialog.getNumStyleSheetApplications(), 2);
}

TEST (MultipagePageBase, ChangedClassesReachTheSheetsOfTheSubtree)
{
    // The element looks for its rules through a parent that is both a component and the owner of
    // the sheet collection, so the test needs a class that is both.
    struct Root : public juce::Component, public simple_css::CSSRootComponent {};

    ElementFixture f;
    Root root;
    auto description = json (R"({"ID": "e", "Class": "small"})");
    TestElement e (f.dialog, description);
    root.addAndMakeVisible (e);

    root.getCollection() = simple_css::test::buildSheets (".small { width: 10px; } .big { width: 90px; }");
    e.setCSS (root.getCollection());
    EXPECT_NE (e.getOwnSheet(), nullptr);
    const auto before = e.getOwnSheet();

    description.getDynamicObject()->setProperty ("Class", "big");
    // setCSS is not called again, so the update itself has to match the subtree anew. A different
    // sheet alone would not show that .big was found; the width of 90px does.
    e.updateStyleSheetInfo (false);
    EXPECT_NE (e.getOwnSheet(), before);
    EXPECT_EQ (simple_css::test::valueOf (e.getOwnSheet(), "width"), "90px");
}

TEST (MultipagePageBase, VisibilityRecordsAndTheLayoutRule)
{
    // The first three flags are the expected record; the last two say whether a flex parent lays
    // the element out while the component is visible and while it is hidden.
    struct Row { const char* description; bool forceVisible, hidden, placeholder, takesPartVisible, takesPartHidden; };

    // With "Default" the layout follows the component's own visibility. "Placeholder" counts as
    // hidden yet keeps its place in both cases. The match is case-sensitive: "hidden" in lower
    // case is no known choice and gives the same record as a missing Visibility, which forces the
    // element into the layout.
    const Row rows[] = {
        { R"({"Visibility": "Default"})", false, false, false, true, false },
        { R"({"Visibility": "Hidden"})", false, true, false, false, false },
        { R"({"Visibility": "Placeholder"})", false, true, true, true, true },
        { R"({})", true, false, false, true, true },
        { R"({"Visibility": "hidden"})", true, false, false, true, true },
    };

    ElementFixture f;

    for (const auto& row : rows)
    {
        TestElement e (f.dialog, json (row.description));
        const auto v = e.getVisibility();
        EXPECT_EQ (v.forceVisible, row.forceVisible) << row.description;
        EXPECT_EQ (v.hidden, row.hidden) << row.description;
        EXPECT_EQ (v.placeholder, row.placeholder) << row.description;

        // The record in a flex parent decides whether the element is laid out.
        for (const bool visible : { true, false })
        {
            simple_css::FlexboxComponent parent (simple_css::Selector ("#p"));
            parent.setSize (100, 100);
            parent.addFlexItem (e);
            // Set after the element is added, so that the row's value is the one in force when the
            // parent is asked, whatever adding does to visibility.
            e.setVisible (visible);
            parent.getChildVisibility (&e) = v.toChildVisibility();
            // The element is the parent's only child, so being the first laid-out child is the
            // same as taking part in the layout.
            const bool takesPart = parent.getFirstLastChild().first == &e;
            EXPECT_EQ (takesPart, visible ? row.takesPartVisible : row.takesPartHidden) << row.description << " visible " << (int) visible;
            parent.removeChildComponent (&e);
        }
    }
}

TEST (MultipagePageBase, WriteStateStoresLogsAndUndoes)
{
    ElementFixture f;
    LogCollector log (*f.state);
    auto& undo = f.dialog.getUndoManager();

    // No ID, or no object to store into: nothing.
    {
        // Without an ID there is no property name to write to. The second element has an ID, but
        // its state object is a plain number, which can hold no properties. Both writes must leave
        // store, undo history and log untouched.
        TestElement noId (f.dialog, json (R"({"Value": 1})"));
        noId.writeState (3);
        TestElement noObject (f.dialog, json (R"({"ID": "x"})"));
        noObject.setStateObject (juce::var (5));
        noObject.writeState (3);
        EXPECT_EQ (juce::JSON::toString (f.global(), true), "{}");
        EXPECT_FALSE (undo.canUndo());
        EXPECT_TRUE (log.texts.isEmpty());
    }

    TestElement e (f.dialog, json (R"({"ID": "volume"})"));
    e.writeState (0.5);
    EXPECT_EQ (f.state->getValue ("volume"), juce::var (0.5));
    // The line is expected right after the write, with no message loop run in between, so delivery
    // to the listener is immediate here.
    EXPECT_EQ (log.texts.joinIntoString ("|"), "state.volume = 0.5");
    EXPECT_EQ (log.types, juce::Array<int> ({ 1 }));
    EXPECT_TRUE (undo.canUndo());

    // The same value again: no step, no line.
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 1);
    e.writeState (0.5);
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 1);
    EXPECT_EQ (log.texts.size(), 1);

    // Each write is one step of its own.
    e.writeState (0.7);
    // The first undo goes from 0.7 back to 0.5, the second from 0.5 to no value. Had both writes
    // shared a transaction, one undo would have removed both.
    EXPECT_TRUE (undo.undo());
    EXPECT_EQ (f.state->getValue ("volume"), juce::var (0.5));
    EXPECT_TRUE (undo.undo());
    EXPECT_TRUE (f.state->getValue ("volume").isVoid());
    // Redo puts 0.5 back, which gives the void write below something to remove. The log still has
    // two lines, since undo and redo add none.
    EXPECT_TRUE (undo.redo());
    EXPECT_EQ (log.texts.size(), 2);

    // Void removes the property.
    e.writeState ({});
    // Asks for the property itself: a stored void value would read the same as a missing one
    // through getValue.
    EXPECT_FALSE (f.state->getValueStore()->hasProperty ("volume"));
    EXPECT_EQ (log.texts.joinIntoString ("|"), "state.volume = 0.5|state.volume = 0.7|state.volume = null");

    // A child store is written without a log line.
    juce::var child (new juce::DynamicObject());
    // From here the element writes into the child object instead of the global state. The var
    // shares that object, so the test can read the result through its own copy.
    e.setStateObject (child);
    e.writeState ("a");
    EXPECT_EQ (child["volume"], juce::var ("a"));
    EXPECT_EQ (log.texts.size(), 3);
}

TEST (MultipagePageBase, ThePresetValueIsWrittenAtTheFirstRefreshOfEachCreation)
{
    ElementFixture f;
    const auto description = json (R"({"ID": "name", "Value": "preset"})");

    // The second pass reuses the same description, which shows that the "already written" mark
    // belongs to the element and not to the description.
    for (int creation = 0; creation < 2; ++creation)
    {
        // Set before construction to show that the constructor leaves the state alone: "typed"
        // lasts until the first refresh replaces it with "preset". The second refresh must keep
        // "typed again", or user input would be lost at every refresh.
        f.state->setValue ("name", "typed");
        TestElement e (f.dialog, description);
        EXPECT_EQ (f.state->getValue ("name"), juce::var ("typed"));
        e.refreshFromState();
        EXPECT_EQ (f.state->getValue ("name"), juce::var ("preset")) << creation;

        f.state->setValue ("name", "typed again");
        e.refreshFromState();
        EXPECT_EQ (f.state->getValue ("name"), juce::var ("typed again")) << creation;
    }
}

TEST (MultipagePageBase, ACheckThatFailsStoresNothingAndMarksTheElement)
{
    ElementFixture f;
    // Stands in for the window: the help popup is placed in the top-level component, not inside
    // the element, so the element needs a parent with room for it.
    juce::Component top;
    top.setSize (800, 600);
    TestElement e (f.dialog, json (R"({"ID": "mail"})"));
    top.addAndMakeVisible (e);
    e.setBounds (10, 10, 200, 30);
    e.value = "x";

    int checks = 0;
    e.setCustomCheckFunction ([&checks] (Dialog::PageBase*, juce::var) { ++checks; return juce::Result::fail ("Not a mail address"); });

    const auto r = e.check (f.global());
    EXPECT_EQ (r.getErrorMessage(), "Not a mail address");
    EXPECT_EQ (e.stores, 0);
    EXPECT_FALSE (f.state->getValueStore()->hasProperty ("mail"));
    EXPECT_EQ (f.dialog.getCurrentErrorElement(), &e);
    EXPECT_TRUE (classNames (e).contains (".error"));

    // The live check of a value change shows the text in the help popup.
    int stateChanges = 0;
    f.dialog.stateChangeCallback = [&stateChanges] { ++stateChanges; };
    // Runs the custom check a second time, hence two checks, and reports the change to the
    // dialog's callback once. Like the failed check above, it stores nothing.
    e.callOnValueChange ("change");
    EXPECT_EQ (checks, 2);
    EXPECT_EQ (stateChanges, 1);
    ASSERT_NE (e.getHelpPopup(), nullptr);
    EXPECT_EQ (e.getHelpPopup()->getText(), "Not a mail address");
    EXPECT_EQ (e.getHelpPopup()->getParentComponent(), &top);
    EXPECT_EQ (e.stores, 0);

    // Passing, the check clears the mark and the element stores.
    e.setCustomCheckFunction ({});
    e.showHelp ({});
    EXPECT_TRUE (e.check (f.global()).wasOk());
    EXPECT_EQ (f.state->getValue ("mail"), juce::var ("x"));
    // A null element takes the error mark off the one that had it. The cast gives nullptr the
    // element pointer type, which settles the overload.
    f.dialog.showErrorOnPage (static_cast<Dialog::PageBase*> (nullptr));
    EXPECT_FALSE (classNames (e).contains (".error"));
}

TEST (MultipagePageBase, BoundCodeCallsTheHostAndRunsNoScript)
{
    // The closing brace is optional: both spellings must find the callback named "save".
    for (const auto* code : { "{BIND::save}", "{BIND::save" })
    {
        ElementFixture f;
        juce::StringArray calls;
        juce::var thisObject;

        f.state->setCustomCallback ("save", [&] (const juce::var::NativeFunctionArgs& a)
        {
            // The callback gets the element's ID first and its value second, so a write of 42 is
            // recorded as "myId=42". Its this object is the global state object.
            calls.add (a.arguments[0].toString() + "=" + juce::JSON::toString (a.arguments[1], true));
            thisObject = a.thisObject;
            return juce::var();
        });

        auto description = json (R"({"ID": "myId"})");
        description.getDynamicObject()->setProperty ("Code", code);
        TestElement e (f.dialog, description);
        e.writeState (42);
        e.callOnValueChange ("change");

        EXPECT_EQ (calls.joinIntoString ("|"), "myId=42") << code;
        EXPECT_EQ (thisObject.getDynamicObject(), f.global().getDynamicObject()) << code;
        // A bound call goes directly to the native function, so no script engine is created for
        // it.
        EXPECT_FALSE (f.state->hasJavascriptEngine()) << code;
    }
}

TEST (MultipagePageBase, CodeRunsWithTheElementAsThisAndItsErrorsMarkTheElement)
{
    ElementFixture f;
    juce::Component top;
    top.setSize (800, 600);

    TestElement ok (f.dialog, json (R"({"ID": "level", "Code": "state.seen = this.id + ':' + this.value;"})"));
    top.addAndMakeVisible (ok);
    ok.writeState (3);
    ok.callOnValueChange ("change");
    EXPECT_EQ (f.state->getValue ("seen"), juce::var ("level:3"));
    EXPECT_EQ (f.dialog.getCurrentErrorElement(), nullptr);

    // The first statement succeeds and the second calls an undefined function, so the error arises
    // while the script is running, not while it is parsed.
    const juce::String failing = "state.before = 1; missingFunction();";
    auto description = json (R"({"ID": "broken"})");
    description.getDynamicObject()->setProperty ("Code", failing);
    TestElement bad (f.dialog, description);
    top.addAndMakeVisible (bad);
    bad.writeState ("stored");
    bad.callOnValueChange ("change");

    // The expected text comes from running the same code in a plain engine, so the test does not
    // depend on JUCE's wording. That engine needs its own "state" object, or the first statement
    // would fail with a different error.
    juce::JavascriptEngine reference;
    reference.registerNativeObject ("state", new juce::DynamicObject());
    const auto expected = reference.execute (failing).getErrorMessage();
    ASSERT_TRUE (expected.isNotEmpty());

    EXPECT_EQ (f.state->getValue ("broken"), juce::var ("stored"));
    EXPECT_EQ (f.dialog.getCurrentErrorElement(), &bad);
    EXPECT_TRUE (classNames (bad).contains (".error"));
    ASSERT_NE (bad.getHelpPopup(), nullptr);
    EXPECT_EQ (bad.getHelpPopup()->getText(), expected);
}

TEST (MultipagePageBase, RefreshListenersMayResubscribeOrDeleteElementsDuringTheBroadcast)
{
    // An element that does something when the dialog asks for a refresh.
    struct Reacting : public TestElement
    {
        using TestElement::TestElement;

        // The callback comes last because it may delete this element; no member may be used after
        // it.
        void onRefreshBroadcast (bool v) override
        {
            TestElement::onRefreshBroadcast (v);
            ++calls;

            if (v && onBroadcast)
                onBroadcast();
        }

        std::function<void()> onBroadcast;
        int calls = 0;
    };

    ElementFixture f;
    auto a = std::make_unique<Reacting> (f.dialog, json (R"({"ID": "a"})"));
    auto b = std::make_unique<Reacting> (f.dialog, json (R"({"ID": "b"})"));
    auto c = std::make_unique<Reacting> (f.dialog, json (R"({"ID": "c"})"));

    for (auto* e : { a.get(), b.get(), c.get() })
        e->refreshFromState();

    // Subscribing delivers the last value at once.
    EXPECT_EQ (c->calls, 1);

    // a refreshes itself (subscribing again), b deletes c, which has not
    // been called yet, and then itself.
    int refreshes = 0;
    // The guard ends a recursion: refreshing subscribes again, which delivers the value at once
    // and re-enters this callback. The count goes from 0 to 1 on the broadcast and to 2 on that
    // delivery, where no further refresh follows.
    a->onBroadcast = [&] { if (refreshes++ == 0) a->refreshFromState(); };
    b->onBroadcast = [&] { c.reset(); b.reset(); };

    f.dialog.refreshBroadcaster.sendMessage (juce::sendNotificationSync, true);

    EXPECT_EQ (b, nullptr);
    EXPECT_EQ (c, nullptr);
    // The broadcast, then the value the new subscription delivers at once.
    EXPECT_EQ (refreshes, 2);
    // Only a is left, and it is listed once although it subscribed twice. The next broadcast
    // therefore raises the count by one, from 2 to 3.
    EXPECT_EQ (f.dialog.refreshBroadcaster.getNumListeners(), 1);

    f.dialog.refreshBroadcaster.sendMessage (juce::sendNotificationSync, true);
    EXPECT_EQ (refreshes, 3);
}

TEST (MultipagePageBase, CodeMayDeleteItsElementAndReleaseTheState)
{
    ElementFixture f;
    auto description = json (R"({"ID": "closer", "Code": "host.close(); host.done();"})");
    auto element = std::make_unique<TestElement> (f.dialog, description);
    // A weak reference watches the state without keeping it alive, so the last expectation can
    // tell whether it was freed.
    juce::WeakReference<State> weakState (f.state.get());

    // The host closes the page and lets go of the state while the code runs.
    auto* host = new juce::DynamicObject();
    host->setMethod ("close", [&] (const juce::var::NativeFunctionArgs&)
    {
        // This runs inside the element's own callOnValueChange. That call must hold the state
        // itself and must check that the element still exists before it goes on to the listeners.
        element.reset();
        f.state = nullptr;
        return juce::var();
    });
    int done = 0;
    host->setMethod ("done", [&done] (const juce::var::NativeFunctionArgs&) { ++done; return juce::var(); });
    f.state->createJavascriptEngine().registerNativeObject ("host", host);

    int listenerCalls = 0;
    element->addEventListener ("change", juce::var (juce::var::NativeFunction ([&] (const juce::var::NativeFunctionArgs&)
    {
        ++listenerCalls;
        return juce::var();
    })));

    element->callOnValueChange ("change");

    EXPECT_EQ (element, nullptr);
    // The code ran to its end; the listeners of the deleted element did not.
    EXPECT_EQ (done, 1);
    EXPECT_EQ (listenerCalls, 0);
    // The state lived until the call was over.
    EXPECT_EQ (weakState.get(), nullptr);
}

// A script whose allocation fails (a native call that runs out of memory,
// in the element's code or in a listener) ends with "out of memory" on the
// element, not with an exception past the dialog; the engine runs the next
// code as before.
TEST (MultipagePageBase, AnAllocationFailureInCodeOrAListenerIsTheElementsError)
{
    ElementFixture f;
    juce::Component top;
    top.setSize (800, 600);

    auto* memory = new juce::DynamicObject();
    // Throws the exception directly, so the failure is certain and no memory is really used up.
    memory->setMethod ("exhaust", [] (const juce::var::NativeFunctionArgs&) -> juce::var { throw std::bad_alloc(); });
    auto& engine = f.state->createJavascriptEngine();
    engine.registerNativeObject ("memory", memory);
    ASSERT_TRUE (engine.execute ("var hungryListener = function() { memory.exhaust(); };").wasOk());
    // Fetches the script function as a value, so that it can be added as a listener the same way
    // as a native one.
    const auto throwing = engine.getRootObjectProperties()["hungryListener"];

    for (const bool inListener : { false, true })
    {
        SCOPED_TRACE (inListener ? "a listener" : "the element's code");
        auto description = json (R"({"ID": "hungry"})");
        // Both variants set state.ran first, so the error is known to come after the code has
        // started. In the listener pass the code itself succeeds and only the listener throws.
        description.getDynamicObject()->setProperty ("Code", inListener ? "state.ran = 1;" : "state.ran = 1; memory.exhaust();");
        TestElement e (f.dialog, description);
        top.addAndMakeVisible (e);

        if (inListener)
            e.addEventListener ("change", throwing);

        EXPECT_NO_THROW (e.callOnValueChange ("change"));
        EXPECT_EQ ((int) f.state->getValue ("ran"), 1);
        EXPECT_EQ (f.dialog.getCurrentErrorElement(), &e);
        ASSERT_NE (e.getHelpPopup(), nullptr);
        EXPECT_EQ (e.getHelpPopup()->getText(), "out of memory");
    }

    // Uses the same state, and so the same engine, after two failures.
    TestElement next (f.dialog, json (R"({"ID": "next", "Code": "state.after = 6 * 7;"})"));
    top.addAndMakeVisible (next);
    next.callOnValueChange ("change");
    EXPECT_EQ ((int) f.state->getValue ("after"), 42);
}

TEST (MultipagePageBase, ItemsHelpAndCommaLists)
{
    ElementFixture f;
    // A text is split at line breaks, and each line loses its outer spaces and quotes; empty lines
    // are dropped. The array below follows the same rules, with the number 5 turned into text.
    TestElement lines (f.dialog, json (R"({"Items": "  one \n\"two\"\n\n 'three' "})"));
    EXPECT_EQ (lines.getItemsAsStringArray().joinIntoString ("|"), "one|two|three");
    TestElement array (f.dialog, json (R"({"Items": [" a ", "", 5]})"));
    EXPECT_EQ (array.getItemsAsStringArray().joinIntoString ("|"), "a|5");

    EXPECT_EQ (juce::JSON::toString (splitCommaList ("a, b ,c"), true), R"(["a", "b", "c"])");

    TestElement help (f.dialog, json (R"({"Help": "Some **help**"})"));
    ASSERT_NE (help.getHelpButton(), nullptr);
    EXPECT_EQ (classNames (*help.getHelpButton()).joinIntoString (" "), ".help-button");
    EXPECT_FALSE (help.getHelpButton()->getWantsKeyboardFocus());
    EXPECT_EQ (help.getHelpButton()->getParentComponent(), &help);

    // The button toggles the popup in the top-level component.
    juce::Component top;
    top.setSize (800, 600);
    top.addAndMakeVisible (help);
    help.setBounds (100, 100, 50, 20);
    // Calls the handler directly, so the popup opens and closes within the call and no message
    // loop is needed.
    help.getHelpButton()->onClick();
    ASSERT_NE (help.getHelpPopup(), nullptr);
    EXPECT_EQ (help.getHelpPopup()->getText(), "Some **help**");
    EXPECT_EQ (help.getHelpPopup()->getWidth(), 500);
    // The popup is 500 wide against the element's 50 and lands on the left edge of the top
    // component, although the element starts at 100.
    EXPECT_EQ (help.getHelpPopup()->getX(), 0);
    help.getHelpButton()->onClick();
    EXPECT_EQ (help.getHelpPopup(), nullptr);

    // The popup's close button closes it after its click.
    help.getHelpButton()->onClick();
    ASSERT_NE (help.getHelpPopup(), nullptr);
    help.getHelpPopup()->getCloseButton().onClick();
    // The popup owns the button whose handler has just run, so it must outlive that handler. It is
    // deleted later from the message loop, which the loop below keeps running.
    EXPECT_NE (help.getHelpPopup(), nullptr);
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (help.getHelpPopup() != nullptr && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    EXPECT_EQ (help.getHelpPopup(), nullptr) << "waited 10 s for the popup to close";
}

} // namespace
} // namespace vantor::multipage::test

namespace vantor::multipage::test
{
namespace
{

// A store that asks another thread, at each write, whether the state's
// lock is free (the job thread reads stores under it).
struct LockProbe : public juce::DynamicObject
{
    explicit LockProbe (juce::CriticalSection& l) : lock (l) {}

    void setProperty (const juce::Identifier& name, const juce::var& v) override
    {
        // The lock is re-entrant, so tryEnter on the writing thread would succeed even while that
        // thread holds it. Only another thread can see that it is taken, and since tryEnter does
        // not wait, the probe cannot block.
        std::thread other ([this]
        {
            if (lock.tryEnter())
                lock.exit();
            else
                ++writesUnderLock;
        });
        // Joining first ties the answer to this write and lets the plain int counter be read
        // without a lock of its own.
        other.join();
        ++writes;
        DynamicObject::setProperty (name, v);
    }

    juce::CriticalSection& lock;
    int writes = 0;
    int writesUnderLock = 0;
};

TEST (MultipagePageBaseThreads, WritesIntoAChildStoreHoldTheStateLock)
{
    ElementFixture f;
    auto* probe = new LockProbe (f.state->getLock());
    // The var owns the probe by reference count, which keeps the raw pointer valid until the end
    // of the test.
    juce::var store (probe);

    TestElement e (f.dialog, json (R"({"ID": "x"})"));
    e.setStateObject (store);
    e.writeState (1);
    e.writeState (2);
    // Two writes come first so that this undo sets the earlier value 1 again through setProperty.
    // Undoing a first write would remove the property instead, and the probe would not count it.
    EXPECT_TRUE (f.dialog.getUndoManager().undo());

    EXPECT_EQ (probe->writes, 3);
    // Equal to the number of writes, so the lock was held for both writes and for the undo.
    EXPECT_EQ (probe->writesUnderLock, 3);
}

} // namespace
} // namespace vantor::multipage::test
