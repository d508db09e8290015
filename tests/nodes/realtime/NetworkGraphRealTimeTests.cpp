// Real-time case: the network synthesiser's preset
// (tools/data/test-network-synth.json) renders block by block on a thread
// of its own while its network's graph view, with profiling and the signal
// display switched on through the graph's actions (the profiling repainter
// running), paints 100 times and rebuilds 10 times from tree changes on
// the message thread: the rendering makes no heap call and takes no
// blocking lock, and the graph's reads of peaks, load shares and values
// race with nothing (the suite runs under the thread sanitizer).

#include "nodes/editor/DspNetworkGraph.h"
#include "tests/nodes/realtime/EditorRealTimeSupport.h"
#include "ui/views/viewports/ZoomableViewport.h"

namespace vantor
{
namespace
{

TEST (RealTimeSafetyThreads, TheNetworkGraphPaintsAndRebuildsWhileItsNetworkRendersWithoutHeapOrWaits)
{
    auto processor = processorWithDataPreset ("test-network-synth.json");
    auto* synth = dynamic_cast<JavascriptSynthesiser*> (Processor::findProcessorWithId (processor->getRootChain(), "Network Synth"));
    ASSERT_NE (synth, nullptr);
    auto* network = synth->getActiveNetwork();
    ASSERT_NE (network, nullptr) << synth->getLastError();

    auto owned = std::make_unique<nodalis::DspNetworkGraph> (network);
    auto* graph = owned.get();
    ZoomableViewport viewport (std::move (owned));
    viewport.setSize (1200, 800);

    // Switched on as the tool bar's buttons do: the flags the network reads.
    nodalis::DspNetworkGraph::Actions::toggleCpuProfiling (*graph);
    nodalis::DspNetworkGraph::Actions::toggleSignalDisplay (*graph);
    ASSERT_TRUE (network->isCpuProfilingEnabled());
    ASSERT_TRUE (network->isSignalDisplayEnabled());
    EXPECT_TRUE (graph->hasPeriodicRepainter());

    auto blocks = hostBlocksOfManySizes (1500, addOverlappingNotes);

    // The last block waits (outside the counted processing) until the graph
    // has painted and rebuilt, so that all of it overlaps the rendering
    // however slowly a build paints.
    test::HeldCountedPlay play (*processor, blocks);

    juce::Image canvas (juce::Image::ARGB, 1, 1, true);
    int paints = 0, rebuilds = 0, rebuildsWhilePlaying = 0, paintsWhilePlaying = 0;
    auto* lastRoot = graph->getRootComponent();
    const test::Deadline deadline (60000);
    auto rootTree = network->getRootNode()->getValueTree();

    while ((paints < 100 || rebuilds < 10) && ! deadline.hasPassed())
    {
        if (paints < 100)
        {
            if (canvas.getWidth() != graph->getWidth() || canvas.getHeight() != graph->getHeight())
                canvas = juce::Image (juce::Image::ARGB, juce::jmax (1, graph->getWidth()), juce::jmax (1, graph->getHeight()), true);

            juce::Graphics g (canvas);
            graph->paintEntireComponent (g, true);
            ++paints;
            paintsWhilePlaying += play.isPlaying() ? 1 : 0;
        }

        // Every tenth paint the clone display flag flips: the graph rebuilds
        // its components once the change is delivered.
        if (paints % 10 == 0 && rebuilds < paints / 10)
            rootTree.setProperty (nodalis::PropertyIds::ShowClones, rebuilds % 2 == 0, nullptr);

        juce::MessageManager::getInstance()->runDispatchLoopUntil (3);

        if (graph->getRootComponent() != lastRoot)
        {
            lastRoot = graph->getRootComponent();
            ++rebuilds;
            rebuildsWhilePlaying += play.isPlaying() ? 1 : 0;
        }
    }

    bool finished = false;
    const auto played = play.finish (finished);
    ASSERT_TRUE (finished) << "waited 60 s for the blocks to be played";

    EXPECT_EQ (paints, 100);
    EXPECT_EQ (rebuilds, 10);
    EXPECT_EQ (paintsWhilePlaying, 100) << "the paints overlap the rendering";
    EXPECT_EQ (rebuildsWhilePlaying, 10) << "the rebuilds overlap the rendering";
    EXPECT_GT (played.peak, 0.01f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the graph paints and rebuilds";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the graph paints and rebuilds";
}

} // namespace
} // namespace vantor
