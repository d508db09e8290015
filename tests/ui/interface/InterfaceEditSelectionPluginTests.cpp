// The interface edit selection in an instance that the test bundle's
// creation function makes (playing tools/data/test-interface-knob.json): a
// listener that watches the interface script's knob sees the selection
// emptied once when the script compiles again, while the instance keeps
// rendering blocks.

#include "core/tree/Processor.h"
#include "frontend/processor/FrontendProcessor.h"
#include "scripting/content/InterfaceEditSelection.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/bundle/TestBundle.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

// Sets the preset path in the environment first and only then creates the plug-in, so that the
// instance starts with the preset in place. One listener's running count, read after the selection
// and again after the compilation, tells a single notification from none or several.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace vantor
{
namespace
{

// Takes over the base's constructors, so it is built from the script processor it watches.
struct CountingEditListener : public ScriptComponentEditListener
{
    using ScriptComponentEditListener::ScriptComponentEditListener;
    void scriptComponentSelectionChanged() override { ++selectionChanges; }
    // Left empty so that property changes do not disturb the count.
    void scriptComponentPropertyChanged (ScriptingApi::Content::ScriptComponent*, const juce::Identifier&, const juce::var&) override {}
    int selectionChanges = 0;
};

TEST (InterfaceEditSelectionPlugin, RecompilingTheInterfaceScriptEmptiesTheSelectionOnce)
{
    test::FreshMachine machine;
    machine.environment.set (test::testPresetVariable,
                             juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-interface-knob.json").getFullPathName());

    std::unique_ptr<juce::AudioProcessor> plugin (createPluginFilter());
    // A second, non-owning view of the instance; `plugin` keeps the ownership.
    auto* p = dynamic_cast<FrontendProcessor*> (plugin.get());
    ASSERT_NE (p, nullptr);
    plugin->prepareToPlay (44100.0, 512);

    auto* script = dynamic_cast<JavascriptMidiProcessor*> (Processor::findProcessorWithId (p->getRootChain(), "Interface"));
    ASSERT_NE (script, nullptr);

    ScriptingApi::Content::ScriptComponent* knob = nullptr;
    // The content or the knob may not exist yet, so each round looks both up afresh and leaves its
    // result in `knob`.
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        auto* content = script->getScriptingContent();
        knob = content != nullptr ? content->getComponentWithName ("K") : nullptr;
        return knob != nullptr;
    })) << "the interface script's knob";

    // Each call renders a new silent block of 512 samples, the size given to prepareToPlay.
    const auto play = [&]
    {
        test::HostBlock block (512, 0.0f);
        plugin->processBlock (block.audio, block.midi);
    };

    auto& selection = p->getInterfaceEditSelection();
    CountingEditListener listener { script };
    selection.addListener (&listener);
    selection.selectOnly (knob);
    ASSERT_EQ (selection.getNumSelected(), 1);
    // Read without pumping messages first: the change has to be reported within selectOnly itself.
    // This 1 is the baseline for the checks below.
    EXPECT_EQ (listener.selectionChanges, 1);
    play();

    bool compiled = false;
    script->compileScript ([&] (const JavascriptProcessor::SnippetResult& r)
    {
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        compiled = true;
    });
    // The condition also renders, so every poll plays one block until the callback sets
    // `compiled`.
    ASSERT_TRUE (test::pumpUntil ([&] { play(); return compiled; })) << "the compilation";

    EXPECT_EQ (selection.getNumSelected(), 0);
    // 1 from selectOnly plus 1 from the compilation; emptying in two notified steps would give 3.
    EXPECT_EQ (listener.selectionChanges, 2) << "one selection change from the compilation";

    // Gives a change still waiting in the message queue time to arrive and raise the count.
    test::pumpFor (100);
    EXPECT_EQ (listener.selectionChanges, 2) << "and no later one";
    // The listener is a local declared after `plugin` and so is destroyed before it; it is
    // unregistered while both still exist.
    selection.removeListener (&listener);
}

} // namespace
} // namespace vantor
