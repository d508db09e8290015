// The script processor's token provider: include files of the Scripts
// folder, templates, API tokens, keywords and the clean-up, and the
// rebuilds that compilations ask for.

#include "tests/scripting/engine/tokens/TokenProviderSupport.h"

namespace vantor::test
{
namespace
{

using TokenProvider = VantorJavascriptEngine::TokenProvider;

// Runs the provider directly on the calling thread, with no collection and no rebuild thread.
// Members are built in declaration order and destroyed in reverse: the module keeps the
// controller's address and the provider the module's, so neither may move up.
struct ProviderFixture
{
    ProviderFixture()
    {
        // One child per API class, with its methods below. The provider joins class, name and
        // arguments: "Content", "addKnob" and "(String name, int x, int y)" give
        // "Content.addKnob(String name, int x, int y)", while Graphics methods come out under "g".
        juce::ValueTree graphics ("Graphics");
        graphics.appendChild (apiMethod ("fillAll", "(var colour)"), nullptr);
        // Methods of this class are offered under a template object's name, as
        // "knob.setValue(double value)"; without templates the tests expect no token for it.
        juce::ValueTree slider ("ScriptSlider");
        slider.appendChild (apiMethod ("setValue", "(double value)"), nullptr);
        juce::ValueTree content ("Content");
        content.appendChild (apiMethod ("addKnob", "(String name, int x, int y)"), nullptr);
        content.appendChild (apiMethod ("getComponent", "(var name)"), nullptr);

        module.apiTree.appendChild (graphics, nullptr);
        module.apiTree.appendChild (slider, nullptr);
        module.apiTree.appendChild (content, nullptr);
    }

    mcl::TokenCollection::List collect()
    {
        mcl::TokenCollection::List tokens;
        provider.collectTokens (tokens);
        return tokens;
    }

    ScriptTestController mc;
    CompletionModule module { &mc, "Script1" };
    TokenProvider provider { &module };
};

TEST (ScriptTokenProvider, IncludeFilesAreEveryScriptBelowTheFolderButHiddenIncludedAndProcessorScripts)
{
    ProviderFixture f;

    // Files whose path has an excluded folder name are left out at any depth, and part of a name
    // is enough: "lib/MyScriptProcessors/d.js" goes because it contains "ScriptProcessors".
    const struct
    {
        const char* path;
        bool offered;
    } files[] = {
        { "top.js", true },
        { "lib/Tools.js", true },
        { "sub/deep/x.js", true },
        { ".hidden.js", false },
        { "included.js", false },
        { "ScriptProcessors/a.js", false },
        { "ConnectedScripts/b.js", false },
        { "lib/ConnectedScripts/c.js", false },
        { "lib/MyScriptProcessors/d.js", false },
        { "notes.txt", false },
        { "arr[1].js", false }, // a bracket never survives the clean-up
    };

    juce::StringArray expected;

    for (const auto& file : files)
    {
        f.mc.writeScript (file.path, "var x = 1;");

        if (file.offered)
            expected.add ("include(\"" + juce::String (file.path) + "\");");
    }

    // A file counts as included once a compiled script pulls it in, so the compilation must come
    // before collect(). The watched file count proves that the include took effect; otherwise the
    // missing "included.js" below would show nothing.
    f.mc.addEmbeddedScript ("included.js", "var included = 1;");
    f.module.doc ("onInit").setTextNow ("include(\"included.js\");");
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());
    ASSERT_EQ (f.module.getWatchedFiles().size(), 1);

    juce::StringArray includes;

    for (auto* t : f.collect())
        if (dynamic_cast<IncludeFileToken*> (t) != nullptr)
            includes.add (t->text);

    // Both sides are sorted because the order in which the folder is listed is not part of what is
    // tested.
    includes.sort (false);
    expected.sort (false);
    EXPECT_EQ (includes, expected);
}

TEST (ScriptTokenProvider, AStopRequestEndsTheListingOfTheScriptsFolder)
{
    ProviderFixture f;

    for (int i = 0; i < 20; ++i)
        f.mc.writeScript ("lib/f" + juce::String (i) + ".js", "");

    {
        // A compilation that waits for the script lock.
        const JavascriptProcessor::ScopedTokenRebuildStop stop (f.module);
        // Under the stop the list stays entirely empty, without even the keywords, which need no
        // folder. The guard has to go out of scope before the second collect() below, or that
        // would be empty too.
        EXPECT_TRUE (f.collect().isEmpty());
        EXPECT_TRUE (f.provider.shouldAbortRebuild (nullptr));
    }

    int numIncludes = 0;
    const auto tokens = f.collect();

    for (auto* t : tokens)
        numIncludes += dynamic_cast<IncludeFileToken*> (t) != nullptr ? 1 : 0;

    EXPECT_EQ (numIncludes, 20);
    // "isDefined" is the last keyword and keywords are added last, so finding it at the end shows
    // that this run was not cut short.
    EXPECT_EQ (tokens.getLast()->text, "isDefined");
    EXPECT_FALSE (f.provider.shouldAbortRebuild (nullptr));
}

TEST (ScriptTokenProvider, WithoutDebugEntriesTheListIsIncludesTemplatesApiTokensAndTheKeywordsInOrder)
{
    ProviderFixture f;
    f.mc.writeScript ("top.js", "");
    // The second template has no name and must yield nothing: two templates go in, one "knob."
    // token comes out.
    f.module.templates = { { "knob", "ScriptSlider" }, { "", "ScriptSlider" } };

    // Before any compilation (no engine): no API tokens.
    auto expected = juce::StringArray ({ "include(\"top.js\");", "knob.setValue(double value)", "g.fillAll(var colour)" });
    expected.addArray (ScriptTokenTexts::getKeywords());
    EXPECT_EQ (textsOf (f.collect()), expected);

    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());
    // Drops the entries that the compilation made but keeps the engine, so the "Content." tokens
    // appear and the exact list can still be compared.
    f.module.getEngine()->clearDebugInformation();

    const auto tokens = f.collect();
    expected = juce::StringArray ({ "include(\"top.js\");", "knob.setValue(double value)", "g.fillAll(var colour)",
                                    "Content.addKnob(String name, int x, int y)", "Content.getComponent(var name)" });
    expected.addArray (ScriptTokenTexts::getKeywords());
    ASSERT_EQ (textsOf (tokens), expected);

    // Index 1 is the template's token and index 2 the "g." token. The template ranks higher, 110
    // against 100.
    EXPECT_EQ (tokens[1]->priority, 110);
    EXPECT_EQ (tokens[2]->priority, 100);
    EXPECT_EQ (tokens[1]->colour.getARGB(), 0xFFAAAA66u);
    EXPECT_EQ (tokens[1]->description, "Does setValue.");
    EXPECT_NE (dynamic_cast<TokenProvider::ApiToken*> (tokens[3].get()), nullptr);
    // Pins the number of keywords; adding or removing one means changing this line as well.
    EXPECT_EQ (ScriptTokenTexts::getKeywords().size(), 31);
    EXPECT_EQ (tokens.getLast()->text, "isDefined");
}

TEST (ScriptTokenProvider, ElementsPlaceholdersAndCallbackScopesNeverSurvive)
{
    ProviderFixture f;
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());
    auto& engine = *f.module.getEngine();
    engine.clearDebugInformation();

    juce::ReferenceCountedArray<DebugInformationBase> entries;

    // The first four must go: a bracket, a placeholder, and names ending in ".args" or ".locals".
    // "kept.argsList" contains ".args" but does not end with it, so it stays.
    for (auto* name : { "notes[3]", "%PARENT%.x", "onNoteOn.args", "onNoteOn.locals", "kept", "kept.argsList" })
        entries.add (new HookedEntry (name));

    addDebugEntries (engine, entries);

    // Tokens of another provider before these stay as they are.
    mcl::TokenCollection::List tokens;
    // Has a bracket as well, yet survives, because the clean-up covers just the tokens added by
    // this provider's own call.
    tokens.add (new mcl::TokenCollection::Token ("other[0]"));
    f.provider.collectTokens (tokens);

    auto expected = juce::StringArray ({ "other[0]", "Content.addKnob(String name, int x, int y)", "Content.getComponent(var name)",
                                         "g.fillAll(var colour)", "kept", "kept.argsList" });
    auto texts = textsOf (tokens);

    // The keywords are checked elsewhere; without them the remaining texts can be compared with a
    // short list.
    for (const auto& k : ScriptTokenTexts::getKeywords())
        texts.removeString (k);

    texts.sort (false);
    juce::StringArray sortedExpected (expected);
    sortedExpected.sort (false);
    EXPECT_EQ (texts, sortedExpected);
    EXPECT_EQ (tokens[0]->text, "other[0]");
}

TEST (ScriptTokenProvider, TheMembersOfACompiledObjectInsertOnlyWhatFollowsTheDot)
{
    ProviderFixture f;
    f.module.doc ("onInit").setTextNow ("const var Knob = { \"gain\": 0.5, \"mode\": \"soft\" };");
    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());

    const auto tokens = f.collect();
    juce::StringArray matching;

    for (auto* t : tokens)
    {
        if (! t->isMatch ("Knob.", {}, 0))
            continue;

        matching.add (t->text);
        // Once the dot is typed, "Knob.gain" inserts "gain". For "Kno", which has no dot, the
        // whole text "Knob.gain" is inserted.
        EXPECT_EQ (t->getTextToInsert ("Knob."), t->text.fromFirstOccurrenceOf ("Knob.", false, false)) << t->text;
        EXPECT_EQ (t->getTextToInsert ("Kno"), t->text);
    }

    // The loop would also pass if nothing matched, so these lines make sure that it saw the
    // object's members.
    EXPECT_TRUE (matching.contains ("Knob.gain"));
    EXPECT_TRUE (matching.contains ("Knob.mode"));
    EXPECT_TRUE (textsOf (tokens).contains ("Knob"));
}

TEST (ScriptTokenProvider, ACompilationOfItsOwnProcessorRebuildsOnceAndOfAnotherNone)
{
    ProviderFixture f;
    CompletionModule other (&f.mc, "Script2");

    mcl::TokenCollection::Ptr collection (new mcl::TokenCollection ("js"));
    auto* provider = new TokenProvider (&f.module);
    collection->addProvider (provider);

    // Both parts are needed: a rebuild that has been asked for may be pending while its thread is
    // not running yet.
    const auto idle = [&] { return ! collection->isRebuildPending() && ! collection->isThreadRunning(); };
    ASSERT_TRUE (pumpUntil ([&] { return collection->getNumPublishedLists() == 1 && idle(); })) << "waited for the first list";

    // The other module shares the controller, so this shows that the provider tells modules apart
    // and does not react to any compilation under the same controller.
    ASSERT_TRUE (compileAndWait (other).r.wasOk());
    ASSERT_TRUE (pumpUntil (idle)) << "waited for the collection to be idle";
    EXPECT_EQ (collection->getNumPublishedLists(), 1);

    ASSERT_TRUE (compileAndWait (f.module).r.wasOk());
    // Waits for at least two lists and then for idleness, so that a surplus third list would be
    // caught by the equality check that follows.
    ASSERT_TRUE (pumpUntil ([&] { return collection->getNumPublishedLists() >= 2 && idle(); })) << "waited for the rebuild";
    EXPECT_EQ (collection->getNumPublishedLists(), 2);

    // The new list holds the compiled script's entries.
    EXPECT_TRUE (textsOf (collection->getTokens()).contains ("Engine"));

    // A message of the engine's token broadcaster empties the list on the
    // message thread.
    f.module.getEngine()->getTokenBroadcaster().sendMessage (juce::sendNotificationSync, provider, false);
    ASSERT_TRUE (pumpUntil ([&] { return collection->getTokens().isEmpty(); })) << "waited for the list to be emptied";

    // A gone collection is not touched.
    f.module.getEngine()->getTokenBroadcaster().sendMessage (juce::sendNotificationSync, provider, false);
    // Released right after the message was sent and before messages are pumped again, so whatever
    // the message left pending finds no collection.
    collection = nullptr;
    // The condition is never true, so this simply pumps messages for 50 ms. The result is ignored:
    // the test passes if nothing touches the deleted collection.
    pumpUntil ([] { return false; }, 50);
}

} // namespace
} // namespace vantor::test
