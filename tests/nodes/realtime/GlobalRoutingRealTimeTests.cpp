// Real-time case of the global routing interface:
// tools/data/test-global-cable-node.json, loaded as the product loads it
// (an interface script makes the global cable "mod" and sets it to 0.25; a
// scripted master effect's network holds a "global_cable" node on it, whose
// own "Value", 0.25 too, it sends at each prepare). The
// Global Routing Viewer and the node's editor show the cable; then the
// test sine renders for over 2 s while both repaint and tick: the
// rendering makes no heap call and takes no blocking lock.

#include "nodes/routing/GlobalRoutingEditors.h"
#include "nodes/routing/GlobalRoutingViewer.h"
#include "scripting/objects/routing/GlobalRoutingObjects.h"
#include "tests/nodes/realtime/EditorRealTimeSupport.h"

namespace vantor
{
namespace
{
using nodalis::routing::GlobalRoutingManager;

TEST (RealTimeSafetyThreads, TheGlobalRoutingViewerAndTheCableEditorShowTheScriptsCableWhileItRenders)
{
    auto processor = processorWithDataPreset ("test-global-cable-node.json");
    auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "Cable FX"));
    ASSERT_NE (fx, nullptr);
    auto* network = fx->getActiveNetwork();
    ASSERT_NE (network, nullptr) << fx->getLastError();
    auto* node = dynamic_cast<nodalis::routing::GlobalCableNode*> (network->getNodeForId ("mod_cable"));
    ASSERT_NE (node, nullptr);
    ASSERT_NE (node->getCurrentCable(), nullptr);
    auto* script = dynamic_cast<JavascriptMidiProcessor*> (Processor::findProcessorWithId (processor->getRootChain(), "Interface"));
    ASSERT_NE (script, nullptr);
    EXPECT_EQ (script->getLastError(), "");
    EXPECT_NEAR (node->getCurrentCable()->getValue(), 0.25, 1e-6) << "the value the script set";

    // The viewer, as the debug popup of the script's manager object.
    ScriptingObjects::GlobalRoutingManagerReference reference (script);
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  nullptr, nullptr, {}, {}, {}, 1, false);
    auto viewerComponent = reference.createPopupComponent (click, nullptr);
    ASSERT_NE (viewerComponent, nullptr);
    auto& viewer = dynamic_cast<GlobalRoutingManager::DebugComponent&> (*viewerComponent);
    ASSERT_EQ (viewer.getCableItems().size(), 1);
    auto* row = viewer.getCableItems()[0];
    EXPECT_EQ (row->getLabel(), "mod (1 connection)");
    const auto cableValue = static_cast<GlobalRoutingManager::Cable&> (*row->slot).getValue();
    EXPECT_NEAR (cableValue, 0.25, 1e-6);
    const auto outline = GlobalRoutingManager::DebugComponent::CableItem::getBarOutline ((float) row->getWidth(), (float) row->getHeight());
    EXPECT_NEAR (GlobalRoutingManager::DebugComponent::CableItem::getBarFill (outline, cableValue).getWidth(),
                 (outline.getWidth() - 6.0f) * 0.25f, 1e-4);

    // The node's editor.
    std::unique_ptr<juce::Component> editorComponent (node->createExtraComponent());
    auto& editor = dynamic_cast<nodalis::routing::GlobalCableNode::Editor&> (*editorComponent);
    editor.timerCallback();
    EXPECT_NEAR (editor.getMeter().getLeft(), 0.25, 1e-6);

    juce::Component panel;
    panel.addAndMakeVisible (viewer);
    panel.addAndMakeVisible (editor);
    editor.setTopLeftPosition (0, viewer.getBottom());
    panel.setSize (500, editor.getBottom());

    // Off screen nothing repaints: a timer paints both while the audio
    // thread renders (their own ticks run from the controller's updater).
    test::OffScreenPainter painter (panel);

    auto blocks = test::raggedBlocksWithANoteEvery200();

    bool finished = false;
    const auto result = playCountedWhileTheDisplaysRefresh (*processor, blocks, finished);
    EXPECT_TRUE (finished) << "waited 60 s for the blocks to be played";
    EXPECT_GT (result.peak, 0.01f);
    painter.stopTimer();
    EXPECT_GT (painter.numPaints, 0) << "the viewer and the editor painted while the network rendered";
    EXPECT_TRUE (editor.isTimerRunning());
    EXPECT_TRUE (viewer.isTimerRunning());
    EXPECT_NEAR (editor.getMeter().getLeft(), 0.25, 1e-6);
    EXPECT_EQ (row->getLabel(), "mod (1 connection)");

    panel.removeAllChildren();

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (result.heap, 0) << "heap operations while the network renders";
    EXPECT_EQ (result.locks, 0) << "blocking lock calls while the network renders";
}

} // namespace
} // namespace vantor
