// The dialog state without its job thread: reset and clear, undo, the
// script bridge and the event listeners.

#include "dialogs/multipage/UndoableVarAction.h"
#include "tests/dialogs/multipage/MultipageTestSupport.h"

namespace vantor::multipage::test
{

namespace
{

juce::var parse (const juce::String& json)
{
    return juce::JSON::parse (json);
}

struct CountingDialog : public DialogStub
{
    explicit CountingDialog (State& s) : DialogStub (s)
    {
        finishCallback = [this] { ++finishes; };
    }

    int finishes = 0;
};

} // namespace

TEST (MultipageState, ResetBuildsTheValueStore)
{
    auto state = makeState();
    ASSERT_TRUE (state->getGlobalState().isObject()) << "no GlobalState gives an empty object, never void";
    EXPECT_EQ (state->getGlobalState().getDynamicObject()->getProperties().size(), 0);

    for (const auto* description : { "{\"GlobalState\": 5}", "{\"GlobalState\": [1, 2]}", "{}" })
    {
        state->reset (parse (description));
        EXPECT_TRUE (state->getGlobalState().isObject()) << description;
    }

    auto description = parse ("{\"GlobalState\": {\"a\": 1, \"nested\": {\"b\": 2}}}");
    state->currentPageIndex = 3;
    state->reset (description);
    EXPECT_EQ (state->currentPageIndex.load(), 0);

    // Changing the description afterwards changes nothing in the store.
    auto globalState = description["GlobalState"];
    globalState.getDynamicObject()->setProperty ("a", 100);
    globalState["nested"].getDynamicObject()->setProperty ("b", 200);
    EXPECT_EQ ((int) state->getValue ("a"), 1);
    EXPECT_EQ ((int) state->getValue ("nested")["b"], 2);
}

TEST (MultipageState, ResetFinishesEveryDialogOnce)
{
    auto state = makeState();
    int finishCalls = 0;
    juce::var finishArgs;

    CountingDialog first (*state), second (*state);
    state->setCustomCallback ("onFinish", [&] (const juce::var::NativeFunctionArgs& a)
    {
        ++finishCalls;
        finishArgs = a.numArguments == 2 ? juce::var (juce::Array<juce::var> (a.arguments, 2)) : juce::var();
        return juce::var();
    });

    state->reset (parse ("{}"));
    EXPECT_EQ (finishCalls, 1);
    ASSERT_TRUE (finishArgs.isArray());
    EXPECT_FALSE ((bool) finishArgs[0]);
    EXPECT_TRUE (finishArgs[1].isObject());
    EXPECT_EQ (first.finishes, 1);
    EXPECT_EQ (second.finishes, 1);
    EXPECT_EQ (state->getNumDialogs(), 0);

    first.finishCallback = [&] { ++first.finishes; };
    state->reset (parse ("{}"));
    EXPECT_EQ (finishCalls, 1) << "the callbacks went with the first clear";
    EXPECT_EQ (first.finishes, 1) << "the dialog list went with the first clear";
}

TEST (MultipageState, ADialogMayOutliveItsState)
{
    auto state = makeState();
    auto dialog = std::make_unique<CountingDialog> (*state);
    EXPECT_EQ (state->getNumDialogs(), 1);
    state = nullptr;
    EXPECT_EQ (dialog->finishes, 1) << "the state's clear finished the dialog";
    EXPECT_EQ (dialog->getState(), nullptr);
    dialog = nullptr;
}

TEST (MultipageState, CustomCallbacks)
{
    auto state = makeState();
    LogCollector log (*state);

    int calls = 0;
    state->setCustomCallback ("onPageLoad", [&] (const juce::var::NativeFunctionArgs&) { calls += 1; return juce::var(); });
    state->setCustomCallback ("onPageLoad", [&] (const juce::var::NativeFunctionArgs& a)
    {
        calls += 10;
        return juce::var ((int) a.arguments[0] * 2);
    });

    juce::var args[] = { 21 };
    juce::var result;
    EXPECT_TRUE (state->callCustomCallback ("onPageLoad", juce::var::NativeFunctionArgs ({}, args, 1), &result));
    EXPECT_EQ (calls, 10) << "the second registration replaced the first";
    EXPECT_EQ ((int) result, 42);
    EXPECT_EQ (log.texts.size(), 0);

    state->setCustomCallback ("onPageLoad", {});
    EXPECT_FALSE (state->hasCustomCallback ("onPageLoad"));
    result = "untouched";
    EXPECT_FALSE (state->callCustomCallback ("onPageLoad", juce::var::NativeFunctionArgs ({}, args, 1), &result));
    EXPECT_EQ (result.toString(), "untouched");
    ASSERT_EQ (log.texts.size(), 1);
    EXPECT_EQ (log.texts[0], "Firing custom callback: onPageLoad - args: 21");

    // The unbound "onFinish" with (true, {a: 1}).
    juce::var finishArgs[] = { true, parse ("{\"a\": 1}") };
    EXPECT_FALSE (state->callCustomCallback ("onFinish", juce::var::NativeFunctionArgs ({}, finishArgs, 2)));
    ASSERT_EQ (log.texts.size(), 2);
    EXPECT_EQ (log.texts[1], "Firing custom callback: onFinish - args: true, {\"a\": 1}");
    EXPECT_EQ (log.types[1], 4);
}

TEST (MultipageState, ClearDeletesTemporaryFilesAndKeepsListeners)
{
    auto state = makeState();
    auto temp = std::make_unique<juce::TemporaryFile> (".bin");
    const auto file = temp->getFile();
    ASSERT_TRUE (file.replaceWithText ("x"));
    state->addTempFile (std::move (temp));

    juce::var f1 (new juce::DynamicObject()), f2 (new juce::DynamicObject());
    state->addEventListener ("click", f1);

    state->clear();
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (state->getNumTempFiles(), 0);

    state->reset (parse ("{}"));
    EXPECT_EQ (state->getEventListeners ({}).size(), 1) << "global listeners survive clears and resets";
}

TEST (MultipageState, EventListenerGroups)
{
    auto state = makeState();
    juce::var f (new juce::DynamicObject()), g (new juce::DynamicObject());

    state->addEventListener ("click", f);
    state->addEventListener ("click", f);
    state->addEventListener ("click", g);
    EXPECT_EQ (state->getEventListeners ({}).size(), 2) << "an equal pair is kept once";

    state->clearEventListeners ("page2");
    state->addEventListener ("click", f);
    EXPECT_EQ (state->getEventListeners ("page2").size(), 1) << "the same pair joins the new group too";
    EXPECT_EQ (state->getEventListeners ({}).size(), 2);

    state->removeEventListener ("click", f);
    EXPECT_EQ (state->getEventListeners ("page2").size(), 0);
    ASSERT_EQ (state->getEventListeners ({}).size(), 1);
    EXPECT_EQ (state->getEventListeners ({})[0].second, g);

    state->addEventListener ("key", g);
    state->clearEventListeners ("page2");
    EXPECT_EQ (state->getEventListeners ("page2").size(), 0) << "clearing a group removes exactly its listeners";
    EXPECT_EQ (state->getEventListeners ({}).size(), 1);
}

TEST (MultipageState, UndoableWrites)
{
    auto store = parse ("{\"old\": 7}");

    // A new property written, then undone: present and void.
    auto add = UndoableVarAction::create (store, "fresh", 1);
    ASSERT_NE (add, nullptr);
    EXPECT_EQ (add->kind, UndoableVarAction::SetProperty);
    add->perform();
    EXPECT_EQ ((int) store["fresh"], 1);
    add->undo();
    EXPECT_TRUE (store.getDynamicObject()->hasProperty ("fresh"));
    EXPECT_TRUE (store["fresh"].isVoid());

    // Set to void (kind 1), then undone: the old value is back.
    auto remove = UndoableVarAction::create (store, "old", {});
    ASSERT_NE (remove, nullptr);
    EXPECT_EQ (remove->kind, UndoableVarAction::RemoveProperty);
    remove->perform();
    EXPECT_FALSE (store.getDynamicObject()->hasProperty ("old"));
    remove->undo();
    EXPECT_EQ ((int) store["old"], 7);

    // Through an undo manager, as a dialog does.
    juce::UndoManager undo;
    undo.perform (UndoableVarAction::create (store, "old", 8).release());
    EXPECT_EQ ((int) store["old"], 8);
    undo.undo();
    EXPECT_EQ ((int) store["old"], 7);

    for (const auto& parent : { juce::var(), juce::var (5), parse ("[1]") })
        EXPECT_EQ (UndoableVarAction::create (parent, "x", 1), nullptr) << parent.toString();
}

TEST (MultipageState, ScriptEngine)
{
    auto state = makeState (parse ("{\"GlobalState\": {\"a\": 1}}"));
    LogCollector log (*state);

    auto& engine = state->createJavascriptEngine();
    ASSERT_EQ (log.texts.size(), 1);
    EXPECT_EQ (log.texts[0], "Prepare Javascript execution...");
    EXPECT_EQ (log.types[0], 64);
    EXPECT_EQ (&state->createJavascriptEngine(), &engine);
    EXPECT_EQ (log.texts.size(), 1) << "the second call logs nothing";

    for (const auto* name : { "Console", "document", "state" })
        EXPECT_TRUE (engine.getRootObjectProperties().contains (name)) << name;

    ASSERT_TRUE (engine.execute ("state.x = 5 + state.a;").wasOk());
    EXPECT_EQ ((int) state->getValue ("x"), 6);
    EXPECT_EQ ((int) state->getGlobalState()["x"], 6);

    // After a reset the engine stays and "state" names the new store.
    state->reset (parse ("{\"GlobalState\": {\"a\": 10}}"));
    EXPECT_EQ (&state->createJavascriptEngine(), &engine);
    ASSERT_TRUE (engine.execute ("state.x = 5 + state.a;").wasOk());
    EXPECT_EQ ((int) state->getValue ("x"), 15);

    // Also when the engine is taken up again only later.
    state->reset (parse ("{\"GlobalState\": {\"a\": 20}}"));
    juce::Result r = juce::Result::ok();
    const auto value = state->createJavascriptEngine().evaluate ("state.a", &r);
    EXPECT_TRUE (r.wasOk());
    EXPECT_EQ ((int) value, 20);
}

TEST (MultipageState, ArchiveReportsGoToTheLog)
{
    auto state = makeState();
    LogCollector log (*state);
    vlac::VlacArchiver::Listener& listener = *state;
    listener.reportStatus ("status");
    listener.reportDetail ("detail");
    listener.reportError ("error");
    EXPECT_EQ (log.texts.joinIntoString (","), "status,detail,error");
    EXPECT_EQ (log.types, juce::Array<int> ({ 15, 15, 15 }));
}

} // namespace vantor::multipage::test
