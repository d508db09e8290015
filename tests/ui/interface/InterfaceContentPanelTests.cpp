// The interface panel of the floating tiles, in a tile of a controller with
// a root chain: the content of the front interface script filling the tile,
// the message and the "Refresh" button without one, preset loads and the
// deletion of the interface processor.

#include "core/tree/midi/MidiProcessorChain.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/interface/InterfaceTestSupport.h"
#include "tests/ui/support/PeerEvents.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/panels/InterfaceContentPanel.h"
#include "ui/interface/displays/FloatingTileWrapper.h"
#include "ui/interface/ScriptContentComponent.h"

#include <gtest/gtest.h>

namespace vantor::test
{

namespace
{
juce::var panelLayout()
{
    return juce::JSON::parse (R"({"Type": "InterfacePanel"})");
}

TestScriptProcessor* addScript (RootTestController& p, const char* id, bool front)
{
    auto* s = new TestScriptProcessor (&p, id, front);
    p.getRootChain()->getMidiProcessorChain()->getHandler()->add (s, nullptr);
    return s;
}

// What the engine does on the message thread when it deletes a module: its
// delete listeners are told, then it goes (here it leaves the interface role
// and stays in the tree, as no engine runs that would delete it).
void deleteModule (Processor* m)
{
    if (auto* script = dynamic_cast<JavascriptMidiProcessor*> (m))
        script->setFrontInterface (false);

    m->sendDeleteMessage();
}

InterfaceContentPanel* panelOf (FloatingTile& tile)
{
    return dynamic_cast<InterfaceContentPanel*> (tile.getCurrentFloatingPanel());
}
} // namespace

TEST (InterfaceContentPanel, WithAnInterfaceTheContentFillsTheTile)
{
    auto p = std::make_unique<RootTestController>();
    auto* front = addScript (*p, "Interface", true);
    ASSERT_EQ (p->findInterfaceScriptProcessor(), front);
    const auto compileListeners = p->getNumScriptCompileListeners (false);
    const auto presetListeners = p->getLockFreeDispatcher().getNumPresetLoadListeners();

    {
        FloatingTile tile (p.get(), nullptr, panelLayout());
        tile.setSize (500, 300);
        auto* panel = panelOf (tile);
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getTypeId(), juce::Identifier ("InterfacePanel"));

        ASSERT_NE (panel->getContent(), nullptr);
        EXPECT_EQ (panel->getRefreshButton(), nullptr);
        EXPECT_EQ (panel->getConnectedProcessor(), front);
        EXPECT_EQ (panel->getContent()->getBounds(), panel->getLocalBounds());
        EXPECT_FALSE (panel->getLocalBounds().isEmpty());
        EXPECT_EQ (panel->getContent()->getContent(), front->getScriptingContent());

        EXPECT_EQ (p->getNumScriptCompileListeners (false), compileListeners + 1);
        EXPECT_EQ (p->getLockFreeDispatcher().getNumPresetLoadListeners(), presetListeners + 1);

        // A preset load builds the content anew.
        juce::Component::SafePointer<juce::Component> old (panel->getContent());
        panel->onPresetLoaded();
        EXPECT_EQ (old.getComponent(), nullptr);
        ASSERT_NE (panel->getContent(), nullptr);
        EXPECT_EQ (panel->getContent()->getBounds(), panel->getLocalBounds());

        // Deleting another module changes nothing (as if the panel listened
        // to it too).
        auto* other = addScript (*p, "Other", false);
        old = panel->getContent();
        other->addDeleteListener (panel);
        deleteModule (other);
        pumpFor (100);
        EXPECT_EQ (old.getComponent(), panel->getContent());

        // Deleting the interface processor (the engine deletes it on the
        // message thread) drops the content at once; it comes back on the
        // message thread for the next interface.
        auto* next = addScript (*p, "Next", true);
        deleteModule (front);
        EXPECT_EQ (old.getComponent(), nullptr);
        EXPECT_EQ (panel->getContent(), nullptr); // not rebuilt in the same call
        ASSERT_TRUE (pumpUntil ([&] { return panel->getContent() != nullptr; }));
        EXPECT_EQ (panel->getConnectedProcessor(), next);
        EXPECT_EQ (panel->getContent()->getBounds(), panel->getLocalBounds());
    }

    // Destruction undoes the registrations.
    EXPECT_EQ (p->getNumScriptCompileListeners (false), compileListeners);
    EXPECT_EQ (p->getLockFreeDispatcher().getNumPresetLoadListeners(), presetListeners);
}

// The front interface's own floating tile showing the interface panel: that
// panel shows no interface (building it would build the tile, and so the
// panel, inside itself again without end), also after a refresh or a preset
// load; the outer panel shows the interface as ever.
TEST (InterfaceContentPanel, ATileOfTheInterfaceItselfShowsNoInterfaceInside)
{
    auto p = std::make_unique<RootTestController>();
    auto* front = addScript (*p, "Interface", true);
    front->getCallbackDocument (0)->setTextNow ("const var T = Content.addFloatingTile(\"T\", 0, 0);\n"
                                                "T.set(\"ContentType\", \"InterfacePanel\");\n");
    ASSERT_TRUE (compileAndWait (*front).r.wasOk());

    FloatingTile tile (p.get(), nullptr, panelLayout());
    tile.setSize (500, 300);
    auto* outer = panelOf (tile);
    ASSERT_NE (outer, nullptr);
    ASSERT_NE (outer->getContent(), nullptr);
    EXPECT_EQ (outer->getConnectedProcessor(), front);

    auto* wrapper = dynamic_cast<ScriptCreatedComponentWrappers::FloatingTileWrapper*> (outer->getContent()->getWrapper (0));
    ASSERT_NE (wrapper, nullptr);
    auto* inner = panelOf (*wrapper->getFloatingTile());
    ASSERT_NE (inner, nullptr);
    EXPECT_EQ (inner->getContent(), nullptr);
    EXPECT_EQ (inner->getConnectedProcessor(), nullptr);
    ASSERT_NE (inner->getRefreshButton(), nullptr);

    inner->buttonClicked (inner->getRefreshButton());
    inner->onPresetLoaded();
    EXPECT_EQ (inner->getContent(), nullptr);

    // The outer panel builds its content anew with the same inner refusal.
    outer->onPresetLoaded();
    ASSERT_NE (outer->getContent(), nullptr);
    auto* rebuilt = dynamic_cast<ScriptCreatedComponentWrappers::FloatingTileWrapper*> (outer->getContent()->getWrapper (0));
    ASSERT_NE (rebuilt, nullptr);
    ASSERT_NE (panelOf (*rebuilt->getFloatingTile()), nullptr);
    EXPECT_EQ (panelOf (*rebuilt->getFloatingTile())->getContent(), nullptr);
}

TEST (InterfaceContentPanel, WithoutAnInterfaceAMessageAndARefreshButton)
{
    auto p = std::make_unique<RootTestController>();
    ASSERT_EQ (p->findInterfaceScriptProcessor(), nullptr);

    FloatingTile tile (p.get(), nullptr, panelLayout());
    tile.setSize (500, 300);
    auto* panel = panelOf (tile);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getContent(), nullptr);

    auto* button = panel->getRefreshButton();
    ASSERT_NE (button, nullptr);
    EXPECT_TRUE (button->isVisible());
    EXPECT_EQ (button->getButtonText(), "Refresh");
    EXPECT_EQ (button->getBounds(), panel->getLocalBounds().withSizeKeepingCentre (200, 30));
    EXPECT_EQ (button->findColour (juce::TextButton::textColourOffId), juce::Colours::white);

    // The message: white, 14 pixels, centred in (0, 0, w, min (h, 40)); the
    // panel fills no background (drawn here over a dark one).
    juce::Image image (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xFF202020));
        g.drawImageAt (panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f), 0, 0);
    }
    int textTop = image.getHeight(), textBottom = 0;

    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.8f)
            {
                textTop = juce::jmin (textTop, y);
                textBottom = juce::jmax (textBottom, y);
            }

    EXPECT_GT (textTop, 5);
    EXPECT_LT (textBottom, 35);
    EXPECT_EQ (checkAgainstReference (image, interfaceImageFolder(), renderFolder(), "interface-panel-empty"),
               juce::String());

    // A click while there is still none changes nothing.
    tile.addToDesktop (0);
    tile.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return button->isShowing(); }));
    clickCentre (*button);
    pumpFor (50);
    EXPECT_EQ (panel->getContent(), nullptr);
    EXPECT_TRUE (button->isVisible());

    // After one connection the button stays hidden, also when the interface
    // goes again.
    auto* front = addScript (*p, "Interface", true);
    clickCentre (*button);
    ASSERT_TRUE (pumpUntil ([&] { return panel->getContent() != nullptr; }));
    EXPECT_FALSE (button->isVisible());
    EXPECT_EQ (panel->getContent()->getBounds(), panel->getLocalBounds());

    juce::Component::SafePointer<juce::Component> connected (panel->getContent());
    deleteModule (front);
    EXPECT_EQ (connected.getComponent(), nullptr);
    pumpFor (100);
    EXPECT_EQ (panel->getContent(), nullptr);
    EXPECT_FALSE (button->isVisible());
    tile.removeFromDesktop();
}

TEST (InterfaceContentPanel, ALowPanelDrawsTheMessageAsHighAsItself)
{
    auto p = std::make_unique<RootTestController>();
    FloatingTile tile (p.get(), nullptr, panelLayout());
    auto* panel = panelOf (tile);
    ASSERT_NE (panel, nullptr);
    panel->setSize (300, 20);

    const auto image = panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f);
    int lit = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            lit += image.getPixelAt (x, y).getBrightness() > 0.8f && image.getPixelAt (x, y).getAlpha() > 200 ? 1 : 0;

    EXPECT_GT (lit, 10);
}

} // namespace vantor::test
