// The node editors as their nodes' creation makes them, from the nodes of
// tools/data/test-network-editors.json, painted at their default sizes in
// two states each and compared with the stored pictures of
// tests/nodes/data (within 16 per channel on all but 0.2 % of the pixels).

#include "nodes/control/ControlEditors.h"
#include "nodes/control/MultiLogic.h"
#include "nodes/dynamics/DynamicsEditors.h"
#include "nodes/network/NodeParameter.h"
#include "nodes/routing/SlotBaseEditor.h"
#include "tests/nodes/graph/EditorNetworkFixture.h"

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

} // namespace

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
