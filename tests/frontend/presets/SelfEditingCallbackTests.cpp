// Script callbacks that change the list delivering to them
// (SelfEditingCallbackSupport.h) in the product's processor: the preset
// loads (its onInit sends on the script thread), blocks are rendered, and
// the script's own check answers true within its time limit; on a failure
// the test shows what the script heard. The test bundle runs the same
// cases (tests/e2e/scripts/SelfEditingCallbackE2ETests.cpp).

#include "frontend/controller/CodeHandler.h"
#include "frontend/processor/FrontendProcessor.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "tests/frontend/presets/SelfEditingCallbackSupport.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/embedded_project/JsonTree.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantor::test
{
namespace
{

class SelfEditingCallbacks : public ::testing::TestWithParam<SelfEditingCase> {};

// What the script answers for the expression, as JSON text, under the
// script lock.
juce::String answerOf (FrontendProcessor& p, JavascriptProcessor& script, const juce::String& expression)
{
    const LockHelpers::ScopedCheckedLock sl (&p, LockHelpers::Type::ScriptLock);
    auto* engine = script.getEngine();

    if (engine == nullptr || engine->executeCode ("var testAnswer = " + expression + ";", false).failed())
        return "<not compiled>";

    return juce::JSON::toString (engine->getRootObject()->getProperty ("testAnswer"), true);
}

TEST_P (SelfEditingCallbacks, TheScriptHearsItsDeliveriesInTheOrderTheRuleGives)
{
    juce::ValueTree preset;
    ASSERT_TRUE (JsonTree::readFile (juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-midi-player.json"),
                                     "Processor", preset)
                     .wasOk());

    const std::function<bool (juce::ValueTree)> setScript = [&] (juce::ValueTree node)
    {
        if (node.getProperty ("ID").toString() == "Script")
        {
            node.setProperty ("Script", selfEditingScript (GetParam()), nullptr);
            return true;
        }

        for (auto child : node)
            if (setScript (child))
                return true;

        return false;
    };

    ASSERT_TRUE (setScript (preset));

    auto processor = createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
    auto* script = dynamic_cast<JavascriptProcessor*> (Processor::findProcessorWithId (processor->getRootChain(), "Script"));
    ASSERT_NE (script, nullptr);

    processor->prepareToPlay (48000.0, 512);
    HostBlock block (512);

    const auto ok = [&]
    {
        processor->processBlock (block.audio, block.midi);
        return answerOf (*processor, *script, "ok()") == "true";
    };

    EXPECT_TRUE (pumpUntil (ok, 10000)) << "what the script heard: log " << answerOf (*processor, *script, "log")
                                        << ", console: " << processor->getConsoleHandler().getConsoleData().getAllContent();
}

INSTANTIATE_TEST_SUITE_P (SelfEditingScripts, SelfEditingCallbacks, ::testing::ValuesIn (selfEditingCases),
                          [] (const auto& param) { return selfEditingTestName (param.param); });

} // namespace
} // namespace vantor::test
