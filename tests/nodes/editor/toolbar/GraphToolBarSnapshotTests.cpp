// Pictures of the graph editor with its tool bar, compared with the stored
// PNGs of tests/ui/images (per channel within 8, at most 0.5 % of the
// pixels outside): the network synthesiser's preset
// (tools/data/test-network-synth.json, loaded in this process) in a
// 1000 x 480 editor with its filter "lp" selected (the selection's buttons
// lit), and again after a node error was recorded ("error" lit in red).

#include "nodes/editor/toolbar/GraphToolBar.h"
#include "nodes/editor/ContainerComponent.h"
#include "scripting/processors/JavascriptSynthesiser.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/nodes/editor/KnobTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tools/embedded_project/JsonTree.h"

namespace nodalis::test
{
namespace
{

struct SynthEditor
{
    SynthEditor()
    {
        juce::ValueTree preset;
        const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-network-synth.json");
        EXPECT_TRUE (vantor::JsonTree::readFile (file, "Processor", preset).wasOk());
        processor = vantor::test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });

        auto* synth = dynamic_cast<vantor::JavascriptSynthesiser*> (
            vantor::Processor::findProcessorWithId (processor->getRootChain(), "Network Synth"));
        network = synth != nullptr ? synth->getActiveNetwork() : nullptr;

        if (network == nullptr)
            return;

        editor = createEditorForNetwork (network);
        editor->setSize (1000, 480);
    }

    ~SynthEditor() { editor.reset(); }

    juce::String matchesReference (const juce::String& name)
    {
        pumpFor (50);

        if (auto* c = dynamic_cast<ContainerComponent*> (editor->getGraph()->getRootComponent()))
            c->setFixedFlowTime (0.25f);

        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
        }

        return vantor::test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/images"),
                                                    vantor::test::testHome().getChildFile ("graph-editor-renders"), name);
    }

    std::unique_ptr<vantor::FrontendProcessor> processor;
    DspNetwork* network = nullptr;
    std::unique_ptr<DspNetworkGraph::WrapperWithMenuBar> editor;
};

} // namespace

TEST (GraphToolBarSnapshots, TheSynthEditorWithOneNodeSelectedAndThenWithANodeError)
{
    SynthEditor s;
    ASSERT_NE (s.network, nullptr);
    ASSERT_NE (s.editor->getGraph(), nullptr);
    auto* lp = s.network->getNodeForId ("lp");
    ASSERT_NE (lp, nullptr);

    s.network->addToSelection (lp, {});
    ASSERT_TRUE (s.network->getSelection().isSelected (lp));
    EXPECT_TRUE (s.editor->getButton ("colour")->evaluateEnabled());

    auto error = s.matchesReference ("graph-editor-synth-one-selected");
    EXPECT_TRUE (error.isEmpty()) << error;

    s.network->getErrorList().addError (lp, Error { 3, 2, 1 });
    EXPECT_TRUE (s.editor->getButton ("error")->evaluateState());

    error = s.matchesReference ("graph-editor-synth-node-error");
    EXPECT_TRUE (error.isEmpty()) << error;
}

} // namespace nodalis::test
