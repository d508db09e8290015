// Real-time case: the node editors' network (tools/data/test-network-editors.json:
// the two pma gauges, the tempo and transport displays, global send,
// receive and cable with their slot editors, the resetter, input toggle,
// xy pad and cross-fader, the AHDSR and attack/release envelopes, the voice
// manager and silent killer, the specs node and the up/down compressor)
// renders the test sine for over 2 s while every node's editor ticks on
// the message thread: the rendering makes no heap call and takes no
// blocking lock, and the editors show what the audio thread published.

#include "nodes/analyse/SpecNodeComponent.h"
#include "nodes/control/editors/ControlEditors.h"
#include "nodes/dynamics/DynamicsEditors.h"
#include "nodes/network/WrapperNode.h"
#include "tests/nodes/realtime/EditorRealTimeSupport.h"

namespace vantor
{
namespace
{

TEST (RealTimeSafetyThreads, TheEditorNetworkRendersWithoutHeapOrWaitsWhileItsEditorsTick)
{
    auto processor = processorWithDataPreset ("test-network-editors.json");
    auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "Editors FX"));
    ASSERT_NE (fx, nullptr);
    auto* network = fx->getActiveNetwork();
    ASSERT_NE (network, nullptr) << fx->getLastError();

    // Every node's editor, as the graph would show them.
    juce::Component panel;
    std::vector<std::unique_ptr<juce::Component>> editors;

    for (const auto* id : { "gauge", "gauge_unscaled", "tempo", "transport", "ppq", "send", "receive", "cable", "updown", "resetter",
                            "toggle", "xy", "ahdsr", "simple_ar", "voices", "killer" })
    {
        auto* node = dynamic_cast<nodalis::WrapperNode*> (network->getNodeForId (id));
        ASSERT_NE (node, nullptr) << id;
        editors.emplace_back (node->createExtraComponent());
        ASSERT_NE (editors.back(), nullptr) << id;
        panel.addAndMakeVisible (*editors.back());
    }

    // The specs node's own component (it paints at each repaint; the timer
    // repaints it here).
    auto* specs = dynamic_cast<nodalis::analyse::SpecNode*> (network->getNodeForId ("specs"));
    ASSERT_NE (specs, nullptr);
    std::unique_ptr<juce::Component> specsComponent (specs->createComponent());
    panel.addAndMakeVisible (*specsComponent);
    panel.setSize (600, 600);

    // Off screen nothing repaints: a timer paints the specs text and the
    // panels while the audio thread writes what they read.
    test::OffScreenPainter painter (panel);

    // 1000 blocks with 2 ms between them: over 2 s of ticks.
    auto blocks = test::raggedBlocksWithANoteEvery200();

    bool finished = false;
    const auto result = playCountedWhileTheDisplaysRefresh (*processor, blocks, finished);
    EXPECT_TRUE (finished) << "waited 60 s for the blocks to be played";
    EXPECT_GT (result.peak, 0.01f);

    // What the editors read on their ticks.
    auto& tempo = dynamic_cast<nodalis::control::TempoDisplay&> (*editors[2]);
    EXPECT_EQ (tempo.getText(), "500 ms");
    auto& updown = dynamic_cast<nodalis::dynamics::updown_editor&> (*editors[8]);
    EXPECT_GT (updown.getHeldLevel(), 0.0f) << "the display buffer the compressor wrote";
    const auto specsText = nodalis::analyse::SpecNode::Comp::createText (
        dynamic_cast<nodalis::analyse::SpecNode::Comp&> (*specsComponent).readInput()).getText();
    EXPECT_TRUE (specsText.startsWith ("Channel Amount: 2\n")) << specsText;
    painter.stopTimer();
    EXPECT_GT (painter.numPaints, 0) << "the editors painted while the network rendered";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (result.heap, 0) << "heap operations while the network renders";
    EXPECT_EQ (result.locks, 0) << "blocking lock calls while the network renders";
}

} // namespace
} // namespace vantor
