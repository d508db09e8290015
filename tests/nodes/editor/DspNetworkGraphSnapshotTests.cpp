// Pictures of the network graph view, compared with the stored PNGs of
// tests/ui/images (per channel within 8, at most 0.5 % of the pixels
// outside): the network synthesiser's preset (tools/data/test-network-synth.json,
// loaded in this process) shown in a 1200 x 800 zoomable viewport, with its
// network root and with its filter as the shown root under its
// breadcrumbs. Nothing renders meanwhile, so the flow arrows and the
// displays stand still.

#include "nodes/editor/ContainerComponent.h"
#include "nodes/editor/DspNetworkGraph.h"
#include "scripting/processors/JavascriptSynthesiser.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/nodes/editor/KnobTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tools/embedded_project/JsonTree.h"
#include "ui/views/viewports/ZoomableViewport.h"

namespace nodalis::test
{
namespace
{

struct SynthGraph
{
    SynthGraph()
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

        auto g = std::make_unique<DspNetworkGraph> (network);
        graph = g.get();
        viewport = std::make_unique<vantor::ZoomableViewport> (std::move (g));
        viewport->setSize (1200, 800);
    }

    ~SynthGraph() { viewport.reset(); }

    juce::String matchesReference (const juce::String& name)
    {
        pumpFor (50);

        if (auto* c = dynamic_cast<ContainerComponent*> (graph->getRootComponent()))
            c->setFixedFlowTime (0.25f);

        juce::Image image (juce::Image::ARGB, graph->getWidth(), graph->getHeight(), true);
        {
            juce::Graphics g (image);
            graph->paintEntireComponent (g, true);
        }

        return vantor::test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/images"),
                                                    vantor::test::testHome().getChildFile ("network-graph-renders"), name);
    }

    std::unique_ptr<vantor::FrontendProcessor> processor;
    DspNetwork* network = nullptr;
    DspNetworkGraph* graph = nullptr;
    std::unique_ptr<vantor::ZoomableViewport> viewport;
};

} // namespace

TEST (DspNetworkGraphSnapshots, TheNetworkSynthWithItsRootAndWithItsFilterShownAsRoot)
{
    SynthGraph s;
    ASSERT_NE (s.network, nullptr);
    ASSERT_NE (s.graph->getRootComponent(), nullptr);
    EXPECT_EQ (s.network->getRootNode()->getChildNodes (false).size(), 4);

    auto error = s.matchesReference ("network-graph-synth");
    EXPECT_TRUE (error.isEmpty()) << error;

    // Through the root undo step, animated: the graph shows it after the
    // zoom's delay.
    s.graph->setRootNode (s.network->getNodeForId ("lp"), true, false);
    ASSERT_TRUE (pumpUntilTrue ([&] { return s.graph->getBreadcrumbs().size() == 2; }, 5000))
        << "waited 5 s for the root change";
    EXPECT_GE (s.viewport->getZoomFactor(), 0.25f);

    error = s.matchesReference ("network-graph-synth-filter-as-root");
    EXPECT_TRUE (error.isEmpty()) << error;
}

} // namespace nodalis::test
