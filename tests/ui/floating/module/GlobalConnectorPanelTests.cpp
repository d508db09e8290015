// The global connector: choosing a sampler connects every panel of its
// branch that shows samplers (each keeping its index), leaves other panels
// alone, follows preset loads to the first sampler; and the animation
// workbench panel.

#include "core/tree/synth/ModulatorSynthChain.h"
#include "modules/generators/BasicGenerators.h"
#include "sampler/module/ModulatorSampler.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/floating/module/GlobalConnectorPanel.h"
#include "ui/floating/panels/RLottieFloatingTile.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/tiles/FloatingTileContainer.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace vantor::test
{
namespace
{

using Connector = GlobalConnectorPanel<ModulatorSampler>;

// A panel that shows samplers.
class SamplerPanel : public PanelWithProcessorConnection
{
public:
    using PanelWithProcessorConnection::PanelWithProcessorConnection;

    juce::Identifier getTypeId() const override { return "TestSamplerPanel"; }
    juce::Identifier getModuleTypeId() const override { return ConnectedModuleType<ModulatorSampler>::get(); }
    std::unique_ptr<juce::Component> createContentFor (int) override { return std::make_unique<juce::Component>(); }
    void listModules (juce::StringArray& ids) override { ProcessorHelpers::fillModuleList<ModulatorSampler> (ids, getRootModule()); }
};

class GlobalConnectorTest : public ::testing::Test
{
protected:
    GlobalConnectorTest()
    {
        processor = createProcessorWithoutInterface();
        first = &addGenerator<ModulatorSampler> (*processor, "Sampler1", 4);
        second = &addGenerator<ModulatorSampler> (*processor, "Sampler2", 4);
        sine = &addGenerator<SineSynth> (*processor, "Sine", 4);

        // A column: the connector, two sampler panels (one at index 3, one
        // disconnected), a stock plotter; a sampler panel beside the column.
        root = std::make_unique<FloatingTile> (processor.get(), nullptr, juce::JSON::parse (R"({"Type": "VerticalTile", "Content": [
            {"Type": "HorizontalTile", "Content": [
                {"Type": "GlobalConnectorStreamingSampler"}, {"Type": "Spacer"}, {"Type": "Spacer"}, {"Type": "Plotter"}]},
            {"Type": "Spacer"}]})"));
        root->setSize (600, 400);

        auto* row = dynamic_cast<FloatingTileContainer*> (root->getCurrentFloatingPanel());
        column = dynamic_cast<FloatingTileContainer*> (row->getComponent (0)->getCurrentFloatingPanel());
        connector = dynamic_cast<Connector*> (column->getComponent (0)->getCurrentFloatingPanel());
        plotter = dynamic_cast<PanelWithProcessorConnection*> (column->getComponent (3)->getCurrentFloatingPanel());

        for (auto* t : { column->getComponent (1), column->getComponent (2), row->getComponent (1) })
        {
            t->setContent (std::make_unique<SamplerPanel> (t));
            samplerPanels.push_back (dynamic_cast<SamplerPanel*> (t->getCurrentFloatingPanel()));
        }

        samplerPanels[0]->connectPanelTo (second, 3);
    }

    ~GlobalConnectorTest() override
    {
        root = nullptr;
        processor->getControlUndoManager()->clearUndoHistory();
    }

    void choose (const juce::String& id)
    {
        connector->refreshModuleList();
        connector->getModuleSelector().setText (id, juce::sendNotificationSync);
    }

    std::unique_ptr<FrontendProcessor> processor;
    ModulatorSampler* first = nullptr;
    ModulatorSampler* second = nullptr;
    SineSynth* sine = nullptr;
    std::unique_ptr<FloatingTile> root;
    FloatingTileContainer* column = nullptr;
    Connector* connector = nullptr;
    PanelWithProcessorConnection* plotter = nullptr;
    std::vector<SamplerPanel*> samplerPanels;
};

TEST_F (GlobalConnectorTest, ChoosingASamplerConnectsTheSamplerPanelsOfItsBranch)
{
    ASSERT_NE (connector, nullptr);
    ASSERT_NE (plotter, nullptr);
    ASSERT_EQ (samplerPanels.size(), 3u);

    EXPECT_EQ (Connector::getPanelId(), juce::Identifier ("GlobalConnectorStreamingSampler"));
    EXPECT_EQ (connector->getTypeId(), juce::Identifier ("GlobalConnectorStreamingSampler"));
    EXPECT_EQ (connector->getModuleTypeId(), juce::Identifier ("Skip"));
    EXPECT_FALSE (connector->wantsTitleBar());
    EXPECT_EQ (column->getComponent (0)->getHeight(), 18);

    juce::StringArray listed;
    connector->listModules (listed);
    EXPECT_EQ (listed, juce::StringArray ({ "Sampler1", "Sampler2" }));

    // Registered for preset loads, the connector took the first sampler at
    // once (before it had a layout to pass it on to).
    EXPECT_EQ (connector->getConnectedProcessor(), first);
    EXPECT_EQ (samplerPanels[1]->getConnectedProcessor(), nullptr);

    // Chosen: the column's sampler panels keep their own index (-1 raised
    // to 0); the plotter and the sampler panel outside the column stay.
    choose ("Sampler2");
    EXPECT_EQ (connector->getConnectedProcessor(), second);
    EXPECT_EQ (samplerPanels[0]->getConnectedProcessor(), second);
    EXPECT_EQ (samplerPanels[0]->getCurrentIndex(), 3);
    EXPECT_EQ (samplerPanels[1]->getConnectedProcessor(), second);
    EXPECT_EQ (samplerPanels[1]->getCurrentIndex(), 0);
    EXPECT_EQ (samplerPanels[2]->getConnectedProcessor(), nullptr);
    EXPECT_EQ (plotter->getConnectedProcessor(), nullptr);

    choose ("Sampler1");
    EXPECT_EQ (samplerPanels[0]->getConnectedProcessor(), first);
    EXPECT_EQ (samplerPanels[0]->getCurrentIndex(), 3);
    EXPECT_EQ (samplerPanels[1]->getConnectedProcessor(), first);

    connector->getModuleSelector().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (connector->getConnectedProcessor(), nullptr);
    EXPECT_EQ (samplerPanels[0]->getConnectedProcessor(), nullptr);
    EXPECT_EQ (samplerPanels[1]->getConnectedProcessor(), nullptr);

    // It follows the workspace of samplers only.
    EXPECT_FALSE (connector->followsWorkspaceOf (ConnectedModuleType<ModulatorSampler>::get()));
    connector->getFollowWorkspaceButton().setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (connector->followsWorkspaceOf (ConnectedModuleType<ModulatorSampler>::get()));
    EXPECT_FALSE (connector->followsWorkspaceOf ("SineSynth"));
    EXPECT_FALSE (connector->followsWorkspaceOf ("Skip"));
}

TEST_F (GlobalConnectorTest, ADeletedSamplerEmptiesEveryPanelWithoutAStep)
{
    choose ("Sampler2");
    ASSERT_EQ (samplerPanels[1]->getConnectedProcessor(), second);

    auto& undo = *processor->getControlUndoManager();
    undo.beginNewTransaction();
    const auto stepsBefore = undo.getUndoDescriptions().size();

    juce::WeakReference<Processor> ref (second);
    // Let go of by its chain and handed to the controller, which tells the
    // panels and deletes it on the message thread.
    processor->getRootChain()->getHandler()->remove (second, false);
    processor->notifyModuleTreeChange (second, false);
    ASSERT_TRUE (pumpUntil ([&ref] { return ref.get() == nullptr; }, 5000)) << "waited for the sampler's deletion";

    for (auto* p : { static_cast<PanelWithProcessorConnection*> (connector), static_cast<PanelWithProcessorConnection*> (samplerPanels[0]),
                     static_cast<PanelWithProcessorConnection*> (samplerPanels[1]) })
    {
        EXPECT_EQ (p->getConnectedProcessor(), nullptr) << p->getTypeId().toString();
        EXPECT_EQ (p->getContentComponent(), nullptr) << p->getTypeId().toString();
    }

    EXPECT_EQ (samplerPanels[0]->getCurrentIndex(), 3);
    EXPECT_EQ (undo.getUndoDescriptions().size(), stepsBefore) << "no step towards the deleted sampler";

    // The connector still passes a new choice on.
    choose ("Sampler1");
    EXPECT_EQ (samplerPanels[0]->getConnectedProcessor(), first);
    EXPECT_EQ (samplerPanels[1]->getConnectedProcessor(), first);
}

TEST_F (GlobalConnectorTest, PresetLoadsConnectToTheFirstSampler)
{
    // A preset with two samplers: the current tree, exported.
    auto preset = processor->getRootChain()->exportAsValueTree();
    choose ("Sampler2");
    ASSERT_EQ (samplerPanels[1]->getConnectedProcessor(), second);

    processor->loadPresetFromTree (preset);
    ASSERT_TRUE (pumpUntil ([this] { return connector->getConnectedProcessor() != nullptr
                                            && connector->getConnectedProcessor()->getId() == "Sampler1"; }, 10000))
        << "waited for the connector to follow the preset load";

    auto* loadedFirst = connector->getConnectedProcessor();
    EXPECT_EQ (samplerPanels[0]->getConnectedProcessor(), loadedFirst);
    EXPECT_EQ (samplerPanels[1]->getConnectedProcessor(), loadedFirst);
    EXPECT_EQ (samplerPanels[0]->getCurrentIndex(), 3);

    // A preset without samplers: nothing changes (the panels were emptied by
    // the removal of their module, and stay so; the connector too).
    auto noSamplers = preset.createCopy();
    auto children = noSamplers.getChildWithName ("ChildProcessors");

    for (int i = children.getNumChildren(); --i >= 0;)
        if (children.getChild (i)["Type"].toString() == "StreamingSampler")
            children.removeChild (i, nullptr);

    const auto before = std::make_tuple (connector->getShownProcessor(), samplerPanels[0]->getCurrentIndex(),
                                         samplerPanels[1]->getCurrentIndex());
    processor->loadPresetFromTree (noSamplers);
    pumpUntil ([] { return false; }, 500);

    EXPECT_EQ (ProcessorHelpers::getFirstProcessorWithType<ModulatorSampler> (processor->getRootChain()), nullptr);
    EXPECT_EQ (connector->getConnectedProcessor(), nullptr);
    EXPECT_EQ (samplerPanels[0]->getCurrentIndex(), std::get<1> (before));
    EXPECT_EQ (samplerPanels[1]->getCurrentIndex(), std::get<2> (before));
    EXPECT_EQ (samplerPanels[2]->getConnectedProcessor(), nullptr);
}

template <class T, class = void>
struct IsDefined : std::false_type {};

template <class T>
struct IsDefined<T, std::void_t<decltype (sizeof (T))>> : std::true_type {};

TEST (GlobalConnector, OnlyModuleClassesGivenAnIdHaveAConnector)
{
    EXPECT_TRUE ((IsDefined<ConnectedModuleType<ModulatorSampler>>::value));

    // Another class has no id to bind: its connector must not compile
    // (rather than ask itself for the id for ever).
    EXPECT_FALSE ((IsDefined<ConnectedModuleType<SineSynth>>::value));
}

TEST (RLottieFloatingTile, HostsTheWorkbenchOverTheWholePanel)
{
    auto processor = createProcessorWithoutInterface();
    FloatingTile tile (processor.get(), nullptr, juce::JSON::parse (R"({"Type": "RLottieDevPanel"})"));
    tile.setSize (500, 400);

    auto* p = dynamic_cast<RLottieFloatingTile*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (p, nullptr);
    ASSERT_NE (p->getDevComponent(), nullptr);
    EXPECT_EQ (p->getDevComponent()->getBounds(), p->getLocalBounds());
    EXPECT_TRUE (p->getDevComponent()->isVisible());
    EXPECT_TRUE (p->wantsTitleBar());
    EXPECT_EQ (p->getFixedHeight(), 0);
}

} // namespace
} // namespace vantor::test
