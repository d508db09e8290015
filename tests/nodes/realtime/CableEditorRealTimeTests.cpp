// Real-time case: the network synthesiser's preset
// (tools/data/test-network-synth.json) with a send and a receive added
// after its voice manager renders block by block on a thread of its own,
// while on the message thread the graph view's send and receive editors
// tick and paint every 30 ms for two seconds, and every 300 ms the
// receive's editor disconnects it (a right click) and a drop connects it
// again. The rendering makes no heap call and takes no blocking lock, and
// the editors' meters read only the peaks the audio side publishes (the
// suite runs under the thread sanitizer).

#include "nodes/editor/DspNetworkGraph.h"
#include "nodes/routing/DynamicCableEditor.h"
#include "tests/nodes/realtime/EditorRealTimeSupport.h"
#include "ui/views/viewports/ZoomableViewport.h"

namespace vantor
{
namespace
{

using CableEditor = nodalis::cable::dynamic::editor;

// A right-button press in the middle of the editor.
juce::MouseEvent rightPress (juce::Component& c)
{
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const auto at = c.getLocalBounds().toFloat().getCentre();

    return juce::MouseEvent (source, at, juce::ModifierKeys::rightButtonModifier, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now, at, now, 1,
                             false);
}

// The preset with "snd" (routing.send) and "rcv" (routing.receive, feedback
// 0.5) appended to the network.
std::unique_ptr<FrontendProcessor> synthWithSendAndReceive()
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-network-synth.json");
    const auto result = JsonTree::readFile (file, "Processor", preset);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

    std::function<bool (juce::ValueTree)> addNodes = [&] (juce::ValueTree t)
    {
        if (t["ID"].toString() == "Network Synth")
        {
            auto script = t["Script"].toString();
            const juce::String anchor ("dsp.setParameterDataFromJSON({");
            EXPECT_TRUE (script.contains (anchor));
            script = script.replace (anchor, "const var snd = dsp.createAndAdd(\"routing.send\", \"snd\", \"dsp\");\n"
                                             "const var rcv = dsp.createAndAdd(\"routing.receive\", \"rcv\", \"dsp\");\n"
                                             + anchor + " \"rcv.Feedback\": 0.5, ");
            t.setProperty ("Script", script, nullptr);
            return true;
        }

        for (auto c : t)
            if (addNodes (c))
                return true;

        return false;
    };

    EXPECT_TRUE (addNodes (preset));
    auto processor = test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
    processor->prepareToPlay (44100.0, 512);
    return processor;
}

TEST (CableEditorRealTimeThreads, SendAndReceiveEditorsTickWhileTheirNetworkRendersWithoutHeapOrWaits)
{
    auto processor = synthWithSendAndReceive();
    auto* synth = dynamic_cast<JavascriptSynthesiser*> (Processor::findProcessorWithId (processor->getRootChain(), "Network Synth"));
    ASSERT_NE (synth, nullptr);
    auto* network = synth->getActiveNetwork();
    ASSERT_NE (network, nullptr) << synth->getLastError();
    ASSERT_NE (network->getNodeForId ("snd"), nullptr);
    ASSERT_NE (network->getNodeForId ("rcv"), nullptr);

    auto owned = std::make_unique<nodalis::DspNetworkGraph> (network);
    auto* graph = owned.get();
    ZoomableViewport viewport (std::move (owned));
    viewport.setSize (1200, 800);

    juce::Array<CableEditor*> editors;
    nodalis::DspNetworkGraph::fillChildComponentList (editors, graph);
    ASSERT_EQ (editors.size(), 2);
    auto* sendEditor = editors[0]->isSendEditor() ? editors[0] : editors[1];
    auto* receiveEditor = sendEditor == editors[0] ? editors[1] : editors[0];
    ASSERT_TRUE (sendEditor->isSendEditor());
    ASSERT_FALSE (receiveEditor->isSendEditor());

    const juce::DragAndDropTarget::SourceDetails fromSend ({}, sendEditor, {});
    receiveEditor->itemDropped (fromSend);
    ASSERT_TRUE (receiveEditor->isConnected());

    auto blocks = hostBlocksOfManySizes (1500, addOverlappingNotes);

    // The last block waits (outside the counted processing) until the
    // editors have ticked for two seconds, so that all of it overlaps the
    // rendering.
    test::HeldCountedPlay play (*processor, blocks);

    juce::Image canvas (juce::Image::ARGB, CableEditor::DefaultWidth, CableEditor::DefaultHeight, true);
    int ticks = 0, ticksWhilePlaying = 0, reconnects = 0;
    float loudest = -100.0f;
    const auto start = juce::Time::getMillisecondCounterHiRes();

    while (juce::Time::getMillisecondCounterHiRes() - start < 2000.0)
    {
        for (auto* e : { sendEditor, receiveEditor })
        {
            e->timerCallback();
            juce::Graphics g (canvas);
            e->paintEntireComponent (g, false);
        }

        loudest = juce::jmax (loudest, sendEditor->getMeter().getLeft());
        ++ticks;
        ticksWhilePlaying += play.isPlaying() ? 1 : 0;

        if (ticks % 10 == 0)
        {
            receiveEditor->mouseDown (rightPress (*receiveEditor));
            EXPECT_FALSE (receiveEditor->isConnected());
            receiveEditor->itemDropped (fromSend);
            EXPECT_TRUE (receiveEditor->isConnected());
            ++reconnects;
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }

    bool finished = false;
    const auto played = play.finish (finished);
    ASSERT_TRUE (finished) << "waited 60 s for the blocks to be played";

    EXPECT_GE (ticks, 30);
    EXPECT_EQ (ticksWhilePlaying, ticks) << "the ticks overlap the rendering";
    EXPECT_GE (reconnects, 3);
    EXPECT_GT (loudest, -100.0f) << "the send's meter saw the signal";
    EXPECT_GT (played.peak, 0.01f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the cable editors tick";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the cable editors tick";
}

} // namespace
} // namespace vantor
