// Real-time case: the network synthesiser's preset
// (tools/data/test-network-synth.json) extended by a min/max node, a
// smoother and a cross-fader that the envelope's output drives on the audio
// thread, renders for over 2 s while their editors tick on the pooled
// updater (every 30 ms) and paint on the message thread: the rendering
// makes no heap call and takes no blocking lock, and the editors show what
// the audio thread published.

#include "nodes/control/editors/LogicEditors.h"
#include "nodes/network/NodeParameter.h"
#include "nodes/network/WrapperNode.h"
#include "tests/nodes/realtime/EditorRealTimeSupport.h"

namespace vantor
{
namespace
{

TEST (RealTimeSafetyThreads, TheLogicEditorsTickWhileTheirNodesRenderWithoutHeapOrWaits)
{
    auto processor = processorWithDataPreset ("test-network-synth.json");
    auto* synth = dynamic_cast<JavascriptSynthesiser*> (Processor::findProcessorWithId (processor->getRootChain(), "Network Synth"));
    ASSERT_NE (synth, nullptr);
    auto* network = synth->getActiveNetwork();
    ASSERT_NE (network, nullptr) << synth->getLastError();

    // The added nodes, each driven by the envelope's first output.
    juce::Component panel;
    std::vector<std::unique_ptr<juce::Component>> editors;
    ASSERT_TRUE (test::addNodesDrivenByTheEnvelope (*network, panel, editors, {
        { "control.minmax", "mm", "Value" }, { "control.smoothed_parameter", "smooth", "Value" }, { "control.xfader", "fade", "Value" } }));

    network->getNodeForId ("mm")->getParameterFromName ("Maximum")->setValueSync (0.5);
    panel.setSize (600, 600);

    // Paints the panel and keeps the largest input the fader graph showed.
    auto& fader = dynamic_cast<nodalis::faders::dynamic::editor&> (*editors[2]);
    float largestFaderInput = 0.0f;
    test::OffScreenPainter painter (panel, [&] { largestFaderInput = juce::jmax (largestFaderInput, fader.getGraph().getShownInput()); });

    // 1000 blocks with 2 ms between them: over 2 s of ticks.
    auto blocks = test::raggedBlocksWithANoteEvery200();

    bool finished = false;
    const auto result = playCountedWhileTheDisplaysRefresh (*processor, blocks, finished);
    EXPECT_TRUE (finished) << "waited 60 s for the blocks to be played";
    EXPECT_GT (result.peak, 0.01f);
    painter.stopTimer();
    EXPECT_GT (painter.numPaints, 0) << "the editors painted while the network rendered";

    // What the editors took from the audio thread's records on their ticks.
    auto& minmax = dynamic_cast<nodalis::control::minmax_editor&> (*editors[0]);
    EXPECT_EQ (minmax.getShownRange().rng.end, 0.5);
    EXPECT_FALSE (minmax.getFullPath().isEmpty());
    EXPECT_GT (largestFaderInput, 0.0f) << "the envelope's value reached the fader graph";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (result.heap, 0) << "heap operations while the network renders";
    EXPECT_EQ (result.locks, 0) << "blocking lock calls while the network renders";
}

} // namespace
} // namespace vantor
