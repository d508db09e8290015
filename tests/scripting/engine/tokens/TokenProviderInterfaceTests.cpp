// The token provider over the interface test preset
// (tools/data/test-interface.json), loaded into the plug-in's processor as
// the test bundle loads it: its components, its look-and-feel object and
// the keywords, and the member part inserted after "Knob.".

#include "scripting/engine/tokens/TokenProvider.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/scripting/engine/tokens/TokenProviderSupport.h"
#include "tools/embedded_project/JsonTree.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

using TokenProvider = VantorJavascriptEngine::TokenProvider;

TEST (ScriptTokenProviderInterface, TheTestInterfaceGivesItsComponentsItsLookAndFeelAndTheKeywordsLast)
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-interface.json");
    const auto read = JsonTree::readFile (file, "Processor", preset);
    ASSERT_TRUE (read.wasOk()) << read.getErrorMessage();

    auto processor = createProcessorWithPreset ([&] (juce::ValueTree& tree) { tree = preset; });
    auto* front = processor->findInterfaceScriptProcessor();
    ASSERT_NE (front, nullptr);
    ASSERT_TRUE (compileAndWait (*front).r.wasOk());

    // The provider's own order: the keywords come last.
    {
        TokenProvider provider (front);
        mcl::TokenCollection::List collected;
        provider.collectTokens (collected);

        const auto texts = textsOf (collected);
        const auto& keywords = ScriptTokenTexts::getKeywords();
        ASSERT_GT (texts.size(), keywords.size());

        for (int i = 0; i < keywords.size(); ++i)
            EXPECT_EQ (texts[texts.size() - keywords.size() + i], keywords[i]);
    }

    mcl::TokenCollection::Ptr collection (new mcl::TokenCollection ("js"));
    collection->addProvider (new TokenProvider (front));
    ASSERT_TRUE (pumpUntil ([&] { return collection->getNumPublishedLists() >= 1 && ! collection->isThreadRunning(); }))
        << "waited for the collection's first list";

    const auto tokens = collection->getTokens();

    const auto find = [&] (const juce::String& text) -> mcl::TokenCollection::Token*
    {
        for (auto* t : tokens)
            if (t->text == text)
                return t;

        return nullptr;
    };

    for (auto* name : { "Knob", "Echo", "Combo" })
    {
        SCOPED_TRACE (name);
        auto* t = find (name);
        ASSERT_NE (t, nullptr);
        EXPECT_NE (dynamic_cast<TokenProvider::DebugInformationToken*> (t), nullptr);
        EXPECT_EQ (t->priority, 110);
    }

    auto* laf = find ("laf.registerFunction(\"drawToggleButton\", function(g, obj)\n{\n\t \n});");
    ASSERT_NE (laf, nullptr);
    EXPECT_NE (dynamic_cast<LookAndFeelToken*> (laf), nullptr);

    // Sorted by priority: every keyword after the entries, the look-and-feel
    // templates (priority 0) after the keywords.
    int firstKeyword = -1, lastEntry = -1;

    for (int i = 0; i < tokens.size(); ++i)
    {
        if (dynamic_cast<TokenProvider::KeywordToken*> (tokens[i].get()) != nullptr && firstKeyword < 0)
            firstKeyword = i;

        if (dynamic_cast<TokenProvider::DebugInformationToken*> (tokens[i].get()) != nullptr)
            lastEntry = i;
    }

    EXPECT_GT (firstKeyword, lastEntry);

    // After "laf." the look-and-feel's templates insert their member part
    // only. (The interface's components offer no members here: they hold no
    // constants, and the processor's API tree is empty.)
    int numLafMembers = 0;

    for (auto* t : tokens)
    {
        if (dynamic_cast<LookAndFeelToken*> (t) == nullptr || ! t->isMatch ("laf.", {}, 0))
            continue;

        ++numLafMembers;
        SCOPED_TRACE (t->text);
        EXPECT_TRUE (t->text.startsWith ("laf."));
        EXPECT_EQ (t->getTextToInsert ("laf."), t->text.fromFirstOccurrenceOf ("laf.", false, false));
    }

    EXPECT_EQ (numLafMembers, ScriptingObjects::ScriptedLookAndFeel::getAllFunctionNames().size());

    for (auto* t : tokens)
        if (t->isMatch ("Knob.", {}, 0))
            EXPECT_FALSE (t->getTextToInsert ("Knob.").startsWith ("Knob")) << t->text;
}

} // namespace
} // namespace vantor::test
