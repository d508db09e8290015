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
#include "tests/support/counting/RealTimeCases.h"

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

    auto* env = network->getNodeForId ("env");
    ASSERT_NE (env, nullptr);
    juce::Component panel;
    std::vector<std::unique_ptr<juce::Component>> editors;

    for (const auto& [path, id, parameter] : std::vector<std::tuple<const char*, const char*, const char*>> {
             { "control.blend", "bl", "Alpha" }, { "control.converter", "cv", "Value" }, { "control.xfader", "fade", "Value" } })
    {
        network->createAndAdd (path, id, "dsp");
        auto* n = network->getNodeForId (id);
        ASSERT_NE (n, nullptr) << id;
        env->addModulationConnection (0, n->getParameterFromName (parameter));

        auto* wrapper = dynamic_cast<nodalis::WrapperNode*> (n);
        ASSERT_NE (wrapper, nullptr) << id;
        editors.emplace_back (wrapper->createExtraComponent());
        ASSERT_NE (editors.back(), nullptr) << id;
        panel.addAndMakeVisible (*editors.back());
    }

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

    // Ticks and paints the panel, keeping the largest alpha the blend showed.
    struct Painter : public juce::Timer
    {
        Painter (juce::Component& c, nodalis::control::blend_editor& b, nodalis::conversion_logic::dynamic::editor& cv,
                 nodalis::parameter::ui::dynamic_list_editor& o)
            : panel (c), blend (b), converter (cv), outputs (o)
        {
            startTimer (10);
        }

        void timerCallback() override
        {
            blend.timerCallback();
            converter.timerCallback();
            outputs.timerCallback();

            juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
            juce::Graphics g (image);
            panel.paintEntireComponent (g, true);
            ++numPaints;
            largestAlpha = juce::jmax (largestAlpha, blend.getShownAlpha());
            converterText = converter.getText();
        }

        juce::Component& panel;
        nodalis::control::blend_editor& blend;
        nodalis::conversion_logic::dynamic::editor& converter;
        nodalis::parameter::ui::dynamic_list_editor& outputs;
        int numPaints = 0;
        double largestAlpha = 0.0;
        juce::String converterText;
    } painter (panel, blend, converter, outputs);

    // 1000 blocks with 2 ms between them: over 2 s of ticks.
    auto blocks = hostBlocksSized (1000, [] (int i) { return i % 4 == 0 ? 512 : 37 + 9 * (i % 50); }, [] (int i, HostBlock& b)
    {
        if (i % 200 == 0)
            b.noteOn (0, 60);

        if (i % 200 == 150)
            b.noteOff (0, 60);
    });

    bool finished = false;
    const auto result = playCountedWhileTheDisplaysRefresh (*processor, blocks, finished);
    EXPECT_TRUE (finished) << "waited 60 s for the blocks to be played";
    EXPECT_GT (result.peak, 0.01f);
    painter.stopTimer();
    EXPECT_GT (painter.numPaints, 0) << "the editors painted while the network rendered";

    EXPECT_GT (painter.largestAlpha, 0.0) << "the envelope's value reached the blend editor";
    EXPECT_TRUE (painter.converterText.contains (" -> ")) << painter.converterText;
    EXPECT_EQ (outputs.getNumDragComponents(), 2) << "a fresh cross-fader has two outputs";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (result.heap, 0) << "heap operations while the network renders";
    EXPECT_EQ (result.locks, 0) << "blocking lock calls while the network renders";
}

} // namespace
} // namespace vantor
