// Pictures of the global routing interface, compared with the stored PNGs
// of tests/ui/images (within 16 per channel on all but 0.2 % of the
// pixels): the Global Routing Viewer with two cables (one at 0.5, one with
// a target) and a signal slot, and the node components of a global send
// and receive connected in a test network after a block went through.

#include "nodes/editor/SpecialNodeComponents.h"
#include "nodes/routing/GlobalRoutingEditors.h"
#include "nodes/routing/GlobalRoutingViewer.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/nodes/graph/editors/InNodeDataEditorTestSupport.h"
#include "tests/nodes/routing/RoutingNodeTestSupport.h"
#include "tests/nodes/routing/RoutingTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace nodalis::test
{
namespace
{
using GlobalRoutingManager = routing::GlobalRoutingManager;
using SlotType = GlobalRoutingManager::SlotType;

juce::String matchesReference (juce::Component& c, const juce::String& name)
{
    return matchesEditorReference (c, "tests/ui/images", "global-routing-renders", name);
}
} // namespace

TEST (GlobalRoutingSnapshots, TheViewerWithTwoCablesAndASignalSlot)
{
    vantor::test::TestMainController mc;
    auto manager = GlobalRoutingManager::getOrCreate (&mc);
    manager->getOrCreateSlot ("DrySignal", SlotType::Signal);

    // Shown with the signal list announced last; the cables come after.
    auto c = GlobalRoutingManager::createDebugComponent (&mc);
    auto& viewer = dynamic_cast<GlobalRoutingManager::DebugComponent&> (*c);
    ASSERT_EQ (viewer.getSignalItems().size(), 1);

    auto& half = static_cast<GlobalRoutingManager::Cable&> (*manager->getOrCreateSlot ("Modulation", SlotType::Cable));
    auto& other = static_cast<GlobalRoutingManager::Cable&> (*manager->getOrCreateSlot ("Level", SlotType::Cable));
    half.setValue (nullptr, 0.5);
    routing::test::RecordingTarget target ("knob");
    other.registerTarget (&target);
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return viewer.getCableItems().size() == 2; }, 5000)) << "waited for the cable list";

    EXPECT_EQ (matchesReference (viewer, "global-routing-viewer"), "");

    other.unregisterTarget (&target);
}

TEST (GlobalRoutingSnapshots, ASendAndAReceiveConnectedInANetwork)
{
    vantor::test::TestMainController mc;
    RoutingSettings s;
    s.controller = &mc;
    s.blockSize = 512;
    RoutingNetwork net ({ routingNode ("send1", "global_send", { { "Connection", "Bus" } }),
                          routingNode ("recv1", "global_receive", { { "Connection", "Bus" } }) },
                        s);

    auto b = net.block (0.5f, -0.25f);
    net.process (b);

    juce::Component panel;
    std::vector<std::unique_ptr<juce::Component>> components;
    int x = 0, h = 0;

    for (const auto* id : { "send1", "recv1" })
    {
        SCOPED_TRACE (id);
        components.emplace_back (net[id]->createComponent());
        auto& nc = *components.back();
        const auto bounds = net[id]->getPositionInCanvas ({ x, 0 });
        nc.setBounds (bounds);
        panel.addAndMakeVisible (nc);
        x = bounds.getRight() + 10;
        h = juce::jmax (h, bounds.getBottom());

        auto* extra = dynamic_cast<DefaultParameterNodeComponent&> (nc).getExtraDisplay();
        auto* editor = dynamic_cast<routing::GlobalRoutingNodeBase::Editor*> (extra);
        ASSERT_NE (editor, nullptr);
        runMessageLoopTurn();
        editor->timerCallback();
        EXPECT_TRUE (editor->getMeter().isVisible());
    }

    panel.setSize (x, h);
    EXPECT_EQ (matchesReference (panel, "global-send-receive-pair"), "");
}

} // namespace nodalis::test
