// tools/data/test-multipage-script.json as the preset of a processor made
// as the plug-in makes one, in process, with its editor in a window on the
// test display: a front
// interface of 600 x 400 whose script multi-page dialog "D" has two pages.
// The first page's script function runs when Next checks the page
// ("OnSubmit"): it sets the dialog's value "level" to 0.5 and calls the
// interface's function bound as "done", which counts its calls in the
// interface script's "doneCalls". Next is pressed on the shown dialog; the
// second page shows, the script component's getState() holds level 0.5 and
// "done" ran once.

#include "tests/e2e/TestBundleSupport.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"

#include "core/tree/ProcessorHelpers.h"
#include "frontend/controller/CodeHandler.h"
#include "dialogs/multipage/Dialog.h"
#include "dialogs/multipage/PageBase.h"
#include "dialogs/multipage/State.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/threads/LockHelpers.h"
#include "scripting/content/components/ScriptMultipageDialog.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/embedded_project/JsonTree.h"

#include <gtest/gtest.h>

using namespace vantor::test::bundle;

namespace
{

vantor::multipage::Dialog* findDialog (juce::Component& c)
{
    if (auto* d = dynamic_cast<vantor::multipage::Dialog*> (&c))
        return d;

    for (auto* child : c.getChildren())
        if (auto* d = findDialog (*child))
            return d;

    return nullptr;
}

} // namespace

TEST (MultipageScriptBundle, NextRunsThePageScriptThatSetsTheValueAndCallsTheBoundFunction)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display for the editor";

    juce::ValueTree tree;
    ASSERT_TRUE (vantor::JsonTree::readFile (dataFile ("test-multipage-script.json"), "Processor", tree).wasOk());

    // The product's processor made from the preset (the bundle's sine and
    // envelope as the engine's own: their types live in the bundle).
    auto processor = vantor::test::createProcessorWithPreset ([&] (juce::ValueTree& preset)
    {
        preset = tree.createCopy();
        vantor::test::useEngineTypes (preset);
    });
    ASSERT_NE (processor, nullptr);
    processor->prepareToPlay (44100.0, 512);

    auto* script = vantor::ProcessorHelpers::getFirstProcessorWithType<vantor::JavascriptProcessor> (processor->getRootChain());
    ASSERT_NE (script, nullptr);
    auto* withContent = dynamic_cast<vantor::ProcessorWithScriptingContent*> (script);
    ASSERT_NE (withContent, nullptr);

    using ScriptDialog = vantor::ScriptingApi::Content::ScriptMultipageDialog;
    ScriptDialog* component = nullptr;
    juce::AudioBuffer<float> block (2, 512);

    ASSERT_TRUE (vantor::test::pumpUntil ([&]
    {
        juce::MidiBuffer midi;
        block.clear();
        processor->processBlock (block, midi);

        if (auto* content = withContent->getScriptingContent())
            component = dynamic_cast<ScriptDialog*> (content->getComponentWithName ("D"));

        return component != nullptr;
    }, 20000)) << "the interface script made no dialog: " << processor->getConsoleHandler().getConsoleData().getAllContent()
               << (withContent->getScriptingContent() != nullptr ? withContent->getScriptingContent()->getNumComponents() : -1)
               << " " << (script->getEngine() != nullptr ? script->getEngine()->getRootObject()->getProperty ("doneCalls").toString() : juce::String ("no engine"));

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    ASSERT_NE (editor, nullptr);
    juce::Component window;
    window.setSize (editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    window.addToDesktop (0);
    window.setVisible (true);

    // The backdrop builds its dialog again for each message of the script's
    // set-up: the dialog is pressed once the one shown stayed for 300 ms.
    vantor::multipage::Dialog* dialog = nullptr;
    auto since = juce::Time::getMillisecondCounterHiRes();

    ASSERT_TRUE (vantor::test::pumpUntil ([&]
    {
        auto* shown = findDialog (*editor);

        if (shown != dialog)
        {
            dialog = shown;
            since = juce::Time::getMillisecondCounterHiRes();
        }

        return dialog != nullptr && dialog->isShowing() && dialog->getCurrentPage() != nullptr
               && juce::Time::getMillisecondCounterHiRes() - since > 300.0;
    }, 20000)) << "the editor showed the dialog, and kept it";

    auto state = component->getDialogState();
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->currentPageIndex.load(), 0);

    dialog->getNextButton().triggerClick();

    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return state->currentPageIndex.load() == 1; }, 20000))
        << "Next moved to the second page: " << processor->getConsoleHandler().getConsoleData().getAllContent()
        << " index " << state->currentPageIndex.load() << " level " << state->getValue ("level").toString()
        << " dialog " << (findDialog (*editor) != nullptr ? "shown" : "gone");

    double level = -1.0;
    int doneCalls = -1;

    ASSERT_TRUE (vantor::test::pumpUntil ([&]
    {
        const vantor::LockHelpers::ScopedCheckedLock sl (processor.get(), vantor::LockHelpers::Type::ScriptLock);
        level = (double) component->getState()["level"];

        if (auto* engine = script->getEngine())
            doneCalls = (int) engine->getRootObject()->getProperty ("doneCalls");

        return doneCalls > 0;
    }, 20000)) << "done was called";

    // Once: a second call would come a little later.
    vantor::test::pumpFor (200);

    {
        const vantor::LockHelpers::ScopedCheckedLock sl (processor.get(), vantor::LockHelpers::Type::ScriptLock);

        if (auto* engine = script->getEngine())
            doneCalls = (int) engine->getRootObject()->getProperty ("doneCalls");
    }

    EXPECT_DOUBLE_EQ (level, 0.5);
    EXPECT_EQ (doneCalls, 1);

    window.removeChildComponent (editor.get());
    editor.reset();
    processor->releaseResources();
    processor.reset();
}
