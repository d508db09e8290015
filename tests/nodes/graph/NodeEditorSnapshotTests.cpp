// The node editors as their nodes' creation makes them, from the nodes of
// tools/data/test-network-editors.json, painted at their default sizes in
// two states each (as stored, and after blocks and events that moved their
// values) and compared with the stored pictures of tests/nodes/data (within
// 16 per channel on all but 0.2 % of the pixels).

#include "nodes/control/editors/ControlEditors.h"
#include "nodes/control/MultiLogic.h"
#include "nodes/analyse/SpecNodeComponent.h"
#include "nodes/control/editors/ValueNodeEditors.h"
#include "nodes/dynamics/DynamicsEditors.h"
#include "nodes/envelope/EnvelopeEditors.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/network/NodeParameter.h"
#include "nodes/routing/SlotBaseEditor.h"
#include "tests/nodes/graph/EditorNetworkFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace nodalis::test
{
namespace
{

juce::String matchesReference (juce::Component& c, const juce::String& name)
{
    return matchesEditorReference (c, "tests/nodes/data", "node-editor-renders", name);
}

void setParameter (NodeBase* n, const char* name, double v)
{
    n->getParameterFromName (name)->setValueSync (v);
}

void setTransport (vantor::MainController& mc, bool playing)
{
    juce::AudioPlayHead::CurrentPositionInfo info;
    info.isPlaying = playing;
    mc.handleTransportCallbacks (info, {});
}

// A resetter with the count the test sets.
struct TwoVoices : public ostrin::Types::VoiceResetter
{
    void handleVoiceReset (bool, int) override {}
    int countActiveVoices() const override { return 2; }
    bool getStateFlag() const override { return true; }
};

// Blocks of a note through the network: note 69 on, then the blocks, then
// (noteOff) all notes off.
void renderNote (EditorNetwork& net, int numBlocks, bool noteOff = false)
{
    vantor::VantorEvent on (vantor::VantorEvent::Type::NoteOn, 1, 69, 100);
    net.net->handleEvent (on);

    for (int i = 0; i < numBlocks; ++i)
    {
        auto b = net.net.block (0.5f, -0.25f);
        net.net.process (b);
    }

    if (noteOff)
    {
        vantor::VantorEvent off (vantor::VantorEvent::Type::AllNotesOff, 1, 0, 0);
        net.net->handleEvent (off);
    }
}

} // namespace

TEST (NodeEditorSnapshots, TheValueEnvelopeAndSpecsEditorsInTwoStates)
{
    EditorNetwork net;

    // The resetter: dim, then lit by a reset.
    {
        auto editor = net.editorOf ("resetter");
        auto& e = dynamic_cast<control::resetter_editor&> (*editor);
        e.timerCallback();
        EXPECT_EQ (matchesReference (e, "resetter-rest"), "");
        e.getObject()->setValue (1.0);
        e.timerCallback();
        EXPECT_FLOAT_EQ (e.getAlpha(), 0.7f);
        EXPECT_EQ (matchesReference (e, "resetter-flash"), "");
    }

    // The input toggle: the first value, then the second in the node's
    // colour.
    {
        auto editor = net.editorOf ("toggle");
        auto& e = dynamic_cast<control::input_toggle_editor&> (*editor);
        EXPECT_EQ (matchesReference (e, "toggle-first"), "");
        net["toggle"]->getParameterFromName ("Input")->setValueSync (1.0);
        net["toggle"]->getValueTree().setProperty (PropertyIds::NodeColour, (juce::int64) 0xff5599cc, nullptr);
        EXPECT_EQ (matchesReference (e, "toggle-second"), "");
    }

    // The xy pad: as stored, then moved along a line with its trail.
    {
        auto editor = net.editorOf ("xy");
        auto& e = dynamic_cast<control::xy_editor&> (*editor);
        e.timerCallback();
        EXPECT_EQ (matchesReference (e, "xy-rest"), "");

        for (int i = 0; i <= 10; ++i)
        {
            net["xy"]->getParameterFromName ("X")->setValueSync (0.5 + 0.04 * i);
            net["xy"]->getParameterFromName ("Y")->setValueSync (0.06 * i);
            e.timerCallback();
        }

        EXPECT_EQ (matchesReference (e, "xy-moved"), "");
    }

    // The AHDSR display: embedded, then bound to external slot 0 with a new
    // shape.
    {
        auto editor = net.editorOf ("ahdsr");
        auto& e = dynamic_cast<envelope::dynamic::ahdsr_display&> (*editor);
        auto* graph = dynamic_cast<vantor::AhdsrGraph*> (e.getGraphEditor().getHostedEditor());
        ASSERT_NE (graph, nullptr);
        ASSERT_TRUE (vantor::test::pumpUntil ([&] { return graph->getValue (vantor::AhdsrGraph::SustainLevel) != 0.0f; }))
            << "waited 30 s for the graph to read the stored values";
        EXPECT_EQ (matchesReference (e, "ahdsr-rest"), "");

        using AhdsrObject = wrap::data<envelope::ahdsr<1, parameter::dynamic_list>, data::dynamic::displaybuffer>;
        net.net.object<AhdsrObject> ("ahdsr").slot.getSlotTree().setProperty (data::ids::Index, 0, nullptr);
        // A new shape (the ball's position follows the clock of the display
        // messages, so no note plays here).
        const auto sustainBefore = graph->getValue (vantor::AhdsrGraph::SustainLevel);
        net["ahdsr"]->getParameterFromName ("Attack")->setValueSync (3000.0);
        net["ahdsr"]->getParameterFromName ("Decay")->setValueSync (3000.0);
        net["ahdsr"]->getParameterFromName ("Sustain")->setValueSync (0.05);
        net["ahdsr"]->getParameterFromName ("Release")->setValueSync (2000.0);

        for (int i = 0; i < 4; ++i)
        {
            auto b = net.net.block (0.5f);
            net.net.process (b);
        }

        ASSERT_TRUE (vantor::test::pumpUntil ([&] { return graph->getValue (vantor::AhdsrGraph::SustainLevel) != sustainBefore; }))
            << "waited 30 s for the graph to read the new sustain";
        EXPECT_EQ (e.getGraphEditor().getLabel(), "#1");
        EXPECT_EQ (matchesReference (e, "ahdsr-moved"), "");
    }

    // The attack/release display: its preview, then with the gate's marker.
    {
        auto editor = net.editorOf ("simple_ar");
        auto& e = dynamic_cast<envelope::dynamic::env_display&> (*editor);
        net["simple_ar"]->getParameterFromName ("Attack")->setValueSync (200.0);
        net["simple_ar"]->getParameterFromName ("Release")->setValueSync (300.0);

        // The preview of the new times, as the buffer's next display event
        // renders it.
        using ArObject = wrap::data<envelope::simple_ar<1, parameter::dynamic_list>, data::dynamic::displaybuffer>;
        auto* rb = dynamic_cast<vantor::SimpleRingBuffer*> (net.net.object<ArObject> ("simple_ar").slot.getCurrentData());
        ASSERT_NE (rb, nullptr);
        {
            const juce::ScopedLock sl (rb->getWriterLock());
            rb->getPropertyObject()->transformReadBuffer (rb->getReadBuffer());
        }

        e.getVisualiser().refresh();
        EXPECT_EQ (matchesReference (e, "simple-ar-rest"), "");

        // Released: the marker on the release, at the envelope's value.
        renderNote (net, 40, true);

        for (int i = 0; i < 3; ++i)
        {
            auto b = net.net.block (0.5f);
            net.net.process (b);
        }

        runMessageLoopTurn();
        const auto v = net.net.object<ArObject> ("simple_ar").getParameter().getLastValue (0);
        EXPECT_GT (v, 0.05);
        EXPECT_LT (v, 0.95);
        e.getVisualiser().refresh();
        EXPECT_EQ (matchesReference (e, "simple-ar-moved"), "");
    }

    // The voice-manager panel: without a resetter, then two active voices.
    {
        auto editor = net.editorOf ("voices");
        auto& e = dynamic_cast<envelope::voice_manager_base::editor&> (*editor);
        e.timerCallback();
        EXPECT_EQ (matchesReference (e, "voices-none"), "");

        TwoVoices resetter;
        net.net->getVoiceHandler().voiceResetter = &resetter;
        e.timerCallback();
        EXPECT_EQ (e.getText(), "2 active voices");
        EXPECT_EQ (matchesReference (e, "voices-two"), "");
        net.net->getVoiceHandler().voiceResetter = nullptr;
    }

    // The specs text: before a block, then after one.
    {
        auto* node = dynamic_cast<analyse::SpecNode*> (net["specs"]);
        ASSERT_NE (node, nullptr);
        node->reset();
        std::unique_ptr<juce::Component> c (node->createComponent());
        auto& e = dynamic_cast<analyse::SpecNode::Comp&> (*c);
        EXPECT_EQ (matchesReference (e, "specs-rest"), "");
        renderNote (net, 1);
        EXPECT_EQ (matchesReference (e, "specs-moved"), "");
    }
}

TEST (NodeEditorSnapshots, EveryEditorOfTheFixtureNetworkInTwoStates)
{
    EditorNetwork net;

    // The gauges: as stored, then moved.
    {
        auto editor = net.editorOf ("gauge");
        ASSERT_NE (dynamic_cast<control::pma_editor<control::multilogic::pma>*> (editor.get()), nullptr);
        EXPECT_EQ (matchesReference (*editor, "gauge-rest"), "");
        setParameter (net["gauge"], "Value", 1.0);
        setParameter (net["gauge"], "Add", 0.5);
        EXPECT_EQ (matchesReference (*editor, "gauge-moved"), "");
    }

    {
        auto editor = net.editorOf ("gauge_unscaled");
        ASSERT_NE (dynamic_cast<control::pma_editor<control::multilogic::pma_unscaled>*> (editor.get()), nullptr);
        EXPECT_EQ (matchesReference (*editor, "gauge-unscaled-rest"), "");
        setParameter (net["gauge_unscaled"], "Multiply", 1.0);
        setParameter (net["gauge_unscaled"], "Add", 0.8);
        EXPECT_EQ (matchesReference (*editor, "gauge-unscaled-moved"), "");
    }

    // The tempo display: "500 ms" with the light off, then on in the node's
    // colour.
    {
        auto editor = net.editorOf ("tempo");
        auto& display = dynamic_cast<control::TempoDisplay&> (*editor);
        juce::uint32 now = 0;
        display.setClock ([&now] { return now; });
        display.timerCallback();
        EXPECT_EQ (display.getText(), "500 ms");
        EXPECT_EQ (matchesReference (display, "tempo-off"), "");

        net["tempo"]->getValueTree().setProperty (PropertyIds::NodeColour, (juce::int64) 0xff336699, nullptr);
        now += 510;
        display.timerCallback();
        EXPECT_TRUE (display.isLightOn());
        EXPECT_EQ (matchesReference (display, "tempo-on"), "");
    }

    // The transport displays: stopped, then playing.
    for (const auto* id : { "transport", "ppq" })
    {
        SCOPED_TRACE (id);
        auto editor = net.editorOf (id);
        auto& display = dynamic_cast<control::TransportDisplay&> (*editor);
        setTransport (net.controller(), false);
        display.timerCallback();
        EXPECT_EQ (matchesReference (display, juce::String (id) + "-stopped"), "");
        setTransport (net.controller(), true);
        display.timerCallback();
        EXPECT_TRUE (display.isPlaying());
        EXPECT_EQ (matchesReference (display, juce::String (id) + "-playing"), "");
        setTransport (net.controller(), false);
    }

    // The slot editors: connected as stored, then disconnected.
    for (const auto* id : { "send", "receive", "cable" })
    {
        SCOPED_TRACE (id);
        auto editor = net.editorOf (id);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getHeight(), juce::String (id) == "cable" ? 130 : 114);
        EXPECT_EQ (matchesReference (*editor, juce::String (id) + "-connected"), "");
        net[id]->setPropertyValue ("Connection", "");
        runMessageLoopTurn();
        EXPECT_EQ (matchesReference (*editor, juce::String (id) + "-unconnected"), "");
    }

    // The up/down compressor: its handle row at rest, then after a peak.
    {
        auto editor = net.editorOf ("updown");
        auto& e = dynamic_cast<dynamics::updown_editor&> (*editor);
        EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 358, 330));
        EXPECT_EQ (e.getDragHandle().getBounds(), juce::Rectangle<int> (0, 302, 358, 28));
        EXPECT_EQ (e.getDragHandle().getSourceNode(), net["updown"]);
        EXPECT_TRUE (ModulationSourceBaseComponent::textFits (356.0f, ModulationSourceBaseComponent::getDefaultText()));
        e.timerCallback();
        EXPECT_EQ (matchesReference (e, "updown-rest"), "");

        auto& rb = dynamic_cast<vantor::SimpleRingBuffer&> (*e.getObject()->getCurrentData());
        {
            const juce::ScopedLock sl (rb.getWriterLock());
            rb.getReadBuffer().setSample (0, 10, 0.7f);
        }

        e.timerCallback();
        EXPECT_FLOAT_EQ (e.getHeldLevel(), 0.7f);
        EXPECT_EQ (matchesReference (e, "updown-peak"), "");
    }
}

} // namespace nodalis::test
