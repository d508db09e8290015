// Real-time case: the network synthesiser's preset
// (tools/data/test-network-synth.json) extended by a blend, a converter and
// a cross-fader that the envelope's output drives on the audio thread
// renders for over 2 s while their editors (and an output-list editor of
// the cross-fader) tick and paint on the message thread: the rendering
// makes no heap call and takes no blocking lock, and the editors show what
// the audio thread published.

#include "nodes/control/editors/CableNodeEditors.h"
#include "nodes/control/editors/LogicEditors.h"
#include "nodes/network/NodeParameter.h"
#include "nodes/network/WrapperNode.h"
#include "tests/nodes/realtime/EditorRealTimeSupport.h"

namespace vantor
{
namespace
{

TEST (RealTimeSafetyThreads, TheBlendConverterAndFaderEditorsTickWhileTheirNodesRenderWithoutHeapOrWaits)
{
    auto processor = processorWithDataPreset ("test-network-synth.json");
    auto* synth = dynamic_cast<JavascriptSynthesiser*> (Processor::findProcessorWithId (processor->getRootChain(), "Network Synth"));
    ASSERT_NE (synth, nullptr);
    auto* network = synth->getActiveNetwork();
    ASSERT_NE (network, nullptr) << synth->getLastError();

    juce::Component panel;
    std::vector<std::unique_ptr<juce::Component>> editors;
    ASSERT_TRUE (test::addNodesDrivenByTheEnvelope (*network, panel, editors, {
        { "control.blend", "bl", "Alpha" }, { "control.converter", "cv", "Value" }, { "control.xfader", "fade", "Value" } }));

    network->getNodeForId ("bl")->getParameterFromName ("Value2")->setValueSync (1.0);

    using Fader = nodalis::control::xfader<nodalis::parameter::dynamic_list, nodalis::faders::dynamic>;
    auto* fader = dynamic_cast<nodalis::faders::dynamic::editor&> (*editors[2]).getObject();
    ASSERT_NE (fader, nullptr);
    nodalis::parameter::ui::dynamic_list_editor outputs (&static_cast<Fader*> (fader)->getParameter(), nullptr);
    panel.addAndMakeVisible (outputs);
    outputs.setSize (256, 60);
    panel.setSize (800, 600);

    auto& blend = dynamic_cast<nodalis::control::blend_editor&> (*editors[0]);
    auto& converter = dynamic_cast<nodalis::conversion_logic::dynamic::editor&> (*editors[1]);

    // Paints the panel and ticks the editors after each paint (the next paint
    // shows what they took), keeping the largest alpha the blend showed and
    // the converter's last text.
    double largestAlpha = 0.0;
    juce::String converterText;
    test::OffScreenPainter painter (panel, [&]
    {
        blend.timerCallback();
        converter.timerCallback();
        outputs.timerCallback();
        largestAlpha = juce::jmax (largestAlpha, blend.getShownAlpha());
        converterText = converter.getText();
    });

    // 1000 blocks with 2 ms between them: over 2 s of ticks.
    auto blocks = test::raggedBlocksWithANoteEvery200();

    bool finished = false;
    const auto result = playCountedWhileTheDisplaysRefresh (*processor, blocks, finished);
    EXPECT_TRUE (finished) << "waited 60 s for the blocks to be played";
    EXPECT_GT (result.peak, 0.01f);
    painter.stopTimer();
    EXPECT_GT (painter.numPaints, 0) << "the editors painted while the network rendered";

    EXPECT_GT (largestAlpha, 0.0) << "the envelope's value reached the blend editor";
    EXPECT_TRUE (converterText.contains (" -> ")) << converterText;
    EXPECT_EQ (outputs.getNumDragComponents(), 2) << "a fresh cross-fader has two outputs";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (result.heap, 0) << "heap operations while the network renders";
    EXPECT_EQ (result.locks, 0) << "blocking lock calls while the network renders";
}

} // namespace
} // namespace vantor
