// The panel and image wrappers in a compiled test interface (the content
// component with its real wrappers): the paint routine's drawing, mouse
// callbacks and when they reach the script, dragging, child panels, the
// value range, modal popups over the overlay, disabled panels, Lottie
// animations, image properties, and modal text input requests.

#include "tests/core/lottie/LottieTestSupport.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/support/PeerEvents.h"
#include "tests/ui/interface/InterfaceTestSupport.h"
#include "scripting/graphics/ScriptShader.h"
#include "ui/interface/displays/ImageWrapper.h"
#include "ui/interface/displays/PanelWrapper.h"
#include "ui/interface/ScriptContentComponent.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{
using Panel = ScriptingApi::Content::ScriptPanel;
using ScriptCreatedComponentWrappers::ImageWrapper;
using ScriptCreatedComponentWrappers::PanelWrapper;

juce::MouseEvent makeEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> down)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down, now, 1, position != down);
}

void click (juce::Component& c, juce::Point<float> p)
{
    c.mouseDown (makeEvent (c, p, p));
    c.mouseUp (makeEvent (c, p, p));
}

// "P" (10, 10, 100, 80) with a paint routine that fills it green and a
// mouse callback that counts presses and keeps the last x; then extraInit.
// Shown in a 400 x 300 content component with the real wrappers.
struct WrapperFixture : public CompiledContentFixture
{
    explicit WrapperFixture (const juce::String& extraInit = {})
        : CompiledContentFixture ("var clicks = 0;\nvar lastX = -1;\n"
                                  "const var P = Content.addPanel(\"P\", 10, 10);\n"
                                  "P.set(\"width\", 100); P.set(\"height\", 80);\n"
                                  "P.set(\"allowCallbacks\", \"Clicks Only\");\n"
                                  "P.setPaintRoutine(function(g) { g.fillAll(0xFF00FF00); });\n"
                                  "P.setMouseCallback(function(e) { if (e.clicked) { clicks++; lastX = e.x; } });\n"
                                  + extraInit)
    {
        cc = std::make_unique<ScriptContentComponent> (module);
        cc->setSize (400, 300);
    }

    ScriptCreatedComponentWrapper* wrapperOf (const juce::String& name) const
    {
        for (int i = 0; i < cc->getNumWrappers(); ++i)
            if (auto* w = cc->getWrapper (i); w != nullptr && w->getScriptComponent()->getName().toString() == name)
                return w;

        return nullptr;
    }

    PanelWrapper& panelWrapper (const juce::String& name = "P") const
    {
        auto* w = dynamic_cast<PanelWrapper*> (wrapperOf (name));
        EXPECT_NE (w, nullptr) << name;
        return *w;
    }

    BorderPanel& widget (const juce::String& name = "P") const { return *panelWrapper (name).getBorderPanel(); }

    Panel& panel (const char* name = "P") { return component<Panel> (name); }

    juce::Image snapshot() { return cc->createComponentSnapshot (cc->getLocalBounds(), true, 1.0f); }

    // Property changes reach the wrappers through the content's dispatcher.
    void deliver()
    {
        module.tickUpdates();
        pumpFor (20);
    }

    std::unique_ptr<ScriptContentComponent> cc;
};
} // namespace

TEST (PanelWrapper, ThePaintRoutinesDrawingAppears)
{
    WrapperFixture f ("const var Q = Content.addPanel(\"Q\", 200, 10);\n"
                      "Q.set(\"width\", 50); Q.set(\"height\", 50); Q.set(\"borderSize\", 0); Q.set(\"borderRadius\", 0);\n"
                      "Q.set(\"itemColour\", 0xFF0000FF); Q.set(\"itemColour2\", 0xFF0000FF);\n");

    ASSERT_NE (dynamic_cast<BorderPanel*> (f.cc->getComponentFor (&f.panel())), nullptr);
    EXPECT_TRUE (f.widget().usePaintRoutine);
    EXPECT_FALSE (f.widget ("Q").usePaintRoutine);

    ASSERT_TRUE (pumpUntil ([&f] { return f.snapshot().getPixelAt (50, 50) == juce::Colour (0xFF00FF00); }))
        << "the paint routine's green in the panel";

    // Q without a routine: its fill.
    EXPECT_EQ (f.snapshot().getPixelAt (225, 35), juce::Colour (0xFF0000FF));
    EXPECT_EQ (f.snapshot().getPixelAt (5, 5), juce::Colour (0xFF252525));
}

TEST (PanelWrapper, AScreenshotShowsTheShadersCachedImageWhereItRuns)
{
    // Without an OpenGL context the shader draws nothing on screen; its last
    // read-back is what a screenshot shows.
    WrapperFixture f ("const var S = Content.createShader(\"\");\n"
                      "S.setEnableCachedBuffer(true);\n"
                      "P.setPaintRoutine(function(g) { g.fillAll(0xFF00FF00); g.applyShader(S, [10, 10, 40, 30]); });\n");

    auto* shader = dynamic_cast<ScriptingObjects::ScriptShader*> (f.eval ("S").getObject());
    ASSERT_NE (shader, nullptr);

    juce::Image blue (juce::Image::ARGB, 40, 30, true);
    blue.clear (blue.getBounds(), juce::Colour (0xFF0000FF));
    shader->storeReadBackImage (blue);

    ASSERT_TRUE (pumpUntil ([&f] { return f.snapshot().getPixelAt (30, 30) == juce::Colour (0xFF00FF00); }))
        << "the paint routine's green in the panel";

    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("shader-shots");
    f.module.content().makeScreenshot (juce::var (&f.panel()), folder, "panel");

    const auto file = folder.getChildFile ("panel.png");
    ASSERT_TRUE (pumpUntil ([&] { return file.existsAsFile() && file.getSize() > 0; })) << "no screenshot written";

    const auto image = juce::ImageFileFormat::loadFrom (file);
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 100, 80));
    EXPECT_EQ (image.getPixelAt (25, 25), juce::Colour (0xFF0000FF));
    EXPECT_EQ (image.getPixelAt (49, 39), juce::Colour (0xFF0000FF));
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xFF00FF00));
    EXPECT_EQ (image.getPixelAt (60, 50), juce::Colour (0xFF00FF00));

    // Outside a screenshot the shader's area shows what lies beneath.
    EXPECT_EQ (f.snapshot().getPixelAt (30, 30), juce::Colour (0xFF00FF00));
}

TEST (PanelWrapper, MouseCallbacksReachTheScriptAfterOnInitAndWhileInTheContent)
{
    WrapperFixture f;
    auto& bp = f.widget();
    EXPECT_EQ (bp.getCallbackLevelIndex(), 2);

    click (bp, { 12.0f, 5.0f });
    EXPECT_EQ ((int) f.eval ("clicks"), 1);
    EXPECT_EQ ((int) f.eval ("lastX"), 12);

    // The content builds its components anew from the design: a wrapper
    // of the old panel that is still around calls nothing, even with a
    // callback set on the old panel again.
    Panel::Ptr oldPanel (&f.panel());
    const auto index = f.module.content().getComponentIndex ("P");
    PanelWrapper stale (f.cc.get(), oldPanel.get(), index);

    f.module.content().rebuildComponentsFromDesign();
    ASSERT_TRUE (pumpUntil ([&f, &oldPanel] { return f.wrapperOf ("P") != nullptr && f.wrapperOf ("P")->getScriptComponent() != oldPanel.get(); }))
        << "the rebuilt interface";

    f.run ("var oldCalls = 0;\nvar countOld = function(e) { oldCalls++; };");
    oldPanel->setMouseCallback (f.eval ("countOld"));
    click (*stale.getBorderPanel(), { 12.0f, 5.0f });
    EXPECT_EQ ((int) f.eval ("oldCalls"), 0);
}

TEST (PanelWrapper, DraggingWritesXAndYInsideTheBounds)
{
    WrapperFixture f ("P.set(\"allowDragging\", true);\nP.setDraggingBounds([0, 0, 200, 150]);\n");
    auto& bp = f.widget();
    ASSERT_TRUE (bp.isDraggingAllowed());
    EXPECT_EQ (bp.getConstrainer().draggingArea, juce::Rectangle<int> (0, 0, 200, 150));

    const juce::Point<float> down (5.0f, 5.0f);
    bp.mouseDown (makeEvent (bp, down, down));
    bp.mouseDrag (makeEvent (bp, down + juce::Point<float> (30.0f, 20.0f), down));
    EXPECT_EQ ((int) f.eval ("P.get(\"x\")"), 40);
    EXPECT_EQ ((int) f.eval ("P.get(\"y\")"), 30);

    // Past the bounds' corner: kept inside.
    bp.mouseDrag (makeEvent (bp, down + juce::Point<float> (500.0f, 500.0f), down));
    EXPECT_EQ ((int) f.eval ("P.get(\"x\")"), 100);
    EXPECT_EQ ((int) f.eval ("P.get(\"y\")"), 70);
    bp.mouseUp (makeEvent (bp, down, down));
}

TEST (PanelWrapper, ChildPanelsAddedAndRemovedAtRunTime)
{
    WrapperFixture f ("const var First = P.addChildPanel();\nFirst.set(\"width\", 20); First.set(\"height\", 20);\n");
    auto& w = f.panelWrapper();
    ASSERT_EQ (w.getChildPanelWrappers().size(), 1);
    EXPECT_EQ (f.widget().getNumChildComponents(), 2) << "the close button and the child's widget";

    f.run ("var Second = P.addChildPanel();");
    ASSERT_TRUE (pumpUntil ([&w] { return w.getChildPanelWrappers().size() == 2; })) << "the second child's wrapper";
    pumpFor (50);
    EXPECT_EQ (w.getChildPanelWrappers().size(), 2);
    EXPECT_EQ (f.widget().getNumChildComponents(), 3);

    auto* secondWidget = w.getChildPanelWrappers()[1]->getComponent();
    EXPECT_EQ (secondWidget->getParentComponent(), &f.widget());
    EXPECT_TRUE (secondWidget->isVisible());

    f.run ("Second.removeFromParent();");
    ASSERT_TRUE (pumpUntil ([&w] { return w.getChildPanelWrappers().size() == 1; })) << "the second child's wrapper removed";
    EXPECT_EQ (f.widget().getNumChildComponents(), 2);
}

TEST (PanelWrapper, EqualMinAndMaxKeepTheRange)
{
    WrapperFixture f ("P.set(\"min\", 2); P.set(\"max\", 10); P.set(\"stepSize\", 0.5);\n");
    auto range = f.widget().getRange();
    EXPECT_DOUBLE_EQ (range.start, 2.0);
    EXPECT_DOUBLE_EQ (range.end, 10.0);
    EXPECT_DOUBLE_EQ (range.interval, 0.5);

    f.run ("P.set(\"min\", 5); P.set(\"max\", 5);");
    f.deliver();
    range = f.widget().getRange();
    EXPECT_DOUBLE_EQ (range.start, 2.0);
    EXPECT_DOUBLE_EQ (range.end, 10.0);

    f.run ("P.set(\"min\", 0); P.set(\"max\", 1);");
    f.deliver();
    EXPECT_DOUBLE_EQ (f.widget().getRange().end, 1.0);
}

TEST (PanelWrapper, ModalPopupOverTheOverlayShownOnceAndClosedByClickOrHiding)
{
    WrapperFixture f ("const var Pop = Content.addPanel(\"Pop\", 100, 60);\n"
                      "Pop.set(\"width\", 120); Pop.set(\"height\", 90); Pop.set(\"isPopupPanel\", true);\n"
                      "Pop.set(\"borderSize\", 0); Pop.set(\"itemColour\", 0xFFFF0000); Pop.set(\"itemColour2\", 0xFFFF0000);\n"
                      "Pop.setIsModalPopup(true);\n");
    auto& overlay = f.cc->getModalOverlay();
    auto& pop = f.panel ("Pop");
    auto& popWidget = f.widget ("Pop");
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (popWidget.isVisible());

    f.run ("Pop.showAsPopup(true);");
    ASSERT_TRUE (pumpUntil ([&] { f.module.tickUpdates(); return overlay.isVisible(); })) << "the overlay shown";
    EXPECT_EQ (overlay.getCurrentPopup(), &pop);
    EXPECT_TRUE (popWidget.isVisible());
    EXPECT_GT (f.cc->getIndexOfChildComponent (&popWidget), f.cc->getIndexOfChildComponent (&overlay));
    EXPECT_EQ (overlay.getBounds(), f.cc->getLocalBounds());

    // The overlay darkens the background (0x99000000 over 0xFF252525); the
    // popup's fill starts 12 pixels inside it.
    const auto image = f.snapshot();
    const auto expected = juce::Colour (0xFF252525).overlaidWith (juce::Colour (0x99000000));
    EXPECT_NEAR (image.getPixelAt (300, 250).getRed(), expected.getRed(), 1);
    EXPECT_EQ (image.getPixelAt (300, 250).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (160, 100), juce::Colour (0xFFFF0000));

    // Shown a second time: not added again.
    f.cc->setModalPopup (&f.panelWrapper ("Pop"), true);
    EXPECT_EQ (f.module.content().getNumPopupPanels(), 1);

    // A click on the overlay closes it.
    overlay.mouseDown (makeEvent (overlay, { 300.0f, 250.0f }, { 300.0f, 250.0f }));
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (popWidget.isVisible());
    EXPECT_FALSE (pop.isShownAsPopup());
    EXPECT_EQ (overlay.getCurrentPopup(), nullptr);

    // Shown again, its close button closes it.
    f.run ("Pop.showAsPopup(true);");
    ASSERT_TRUE (pumpUntil ([&] { f.module.tickUpdates(); return overlay.isVisible(); })) << "the overlay shown again";
    EXPECT_TRUE (popWidget.getCloseButton().isVisible());
    EXPECT_EQ (popWidget.getCloseButton().getBounds(), juce::Rectangle<int> (96, 0, 24, 24));
    popWidget.getCloseButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { f.module.tickUpdates(); return ! overlay.isVisible(); })) << "the overlay closed by the close button";
    EXPECT_FALSE (pop.isShownAsPopup());

    // And once more, then the interface is rebuilt: the new widget lies
    // over the overlay. Then hidden by the script.
    f.run ("Pop.showAsPopup(true);");
    ASSERT_TRUE (pumpUntil ([&] { f.module.tickUpdates(); return overlay.isVisible(); })) << "the overlay shown a third time";
    f.cc->setNewContent (&f.module.content());
    auto& rebuiltWidget = f.widget ("Pop");
    ASSERT_TRUE (pumpUntil ([&] { f.module.tickUpdates(); return overlay.getCurrentWidget() == &rebuiltWidget; }))
        << "the rebuilt popup widget over the overlay";
    EXPECT_TRUE (rebuiltWidget.isVisible());
    EXPECT_GT (f.cc->getIndexOfChildComponent (&rebuiltWidget), f.cc->getIndexOfChildComponent (&overlay));
    f.run ("Pop.closeAsPopup();");
    ASSERT_TRUE (pumpUntil ([&] { f.module.tickUpdates(); return ! overlay.isVisible(); })) << "the overlay closed by closeAsPopup";
}

// The overlay's click closes the popup as a popup once: a second click
// finds no popup and changes nothing; showing the stored popup again
// leaves overlay, widget and z order as they are.
TEST (PanelWrapper, ASecondOverlayClickAndShowingTheStoredPopupAgainChangeNothing)
{
    WrapperFixture f ("const var Pop = Content.addPanel(\"Pop\", 100, 60);\n"
                      "Pop.set(\"width\", 120); Pop.set(\"height\", 90); Pop.set(\"isPopupPanel\", true);\n"
                      "Pop.setIsModalPopup(true);\n");
    auto& overlay = f.cc->getModalOverlay();
    auto& pop = f.panel ("Pop");
    auto& popWidget = f.widget ("Pop");

    f.run ("Pop.showAsPopup(true);");
    ASSERT_TRUE (pumpUntil ([&] { f.module.tickUpdates(); return overlay.isVisible(); })) << "the overlay shown";
    const auto overlayIndex = f.cc->getIndexOfChildComponent (&overlay);
    const auto popIndex = f.cc->getIndexOfChildComponent (&popWidget);
    const auto popBounds = popWidget.getBounds();

    f.cc->setModalPopup (&f.panelWrapper ("Pop"), true);
    f.deliver();
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getCurrentPopup(), &pop);
    EXPECT_EQ (overlay.getCurrentWidget(), &popWidget);
    EXPECT_EQ (f.cc->getIndexOfChildComponent (&overlay), overlayIndex);
    EXPECT_EQ (f.cc->getIndexOfChildComponent (&popWidget), popIndex);
    EXPECT_EQ (popWidget.getBounds(), popBounds);
    EXPECT_EQ (f.module.content().getNumPopupPanels(), 1);

    for (const auto* click : { "first", "second" })
    {
        SCOPED_TRACE (click);
        overlay.mouseDown (makeEvent (overlay, { 300.0f, 250.0f }, { 300.0f, 250.0f }));
        f.deliver();
        EXPECT_FALSE (overlay.isVisible());
        EXPECT_FALSE (popWidget.isVisible());
        EXPECT_FALSE (pop.isShownAsPopup());
        EXPECT_EQ (overlay.getCurrentPopup(), nullptr);
        EXPECT_EQ (overlay.getCurrentWidget(), nullptr);
    }
}

// A popup that onInit shows (its update went to no widget) is over the
// overlay as soon as the interface is built: the overlay covers the content
// below the popup's widget.
TEST (PanelWrapper, APopupShownByOnInitLiesOverTheOverlayOnceTheInterfaceIsBuilt)
{
    WrapperFixture f ("const var Pop = Content.addPanel(\"Pop\", 100, 60);\n"
                      "Pop.set(\"width\", 120); Pop.set(\"height\", 90); Pop.set(\"isPopupPanel\", true);\n"
                      "Pop.set(\"borderSize\", 0); Pop.set(\"itemColour\", 0xFFFF0000); Pop.set(\"itemColour2\", 0xFFFF0000);\n"
                      "Pop.setIsModalPopup(true);\nPop.showAsPopup(true);\n");
    auto& overlay = f.cc->getModalOverlay();
    auto& popWidget = f.widget ("Pop");

    // No update of the panel comes after the build (the content's
    // dispatcher is not ticked): the build itself shows the overlay.
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getBounds(), f.cc->getLocalBounds());
    EXPECT_TRUE (popWidget.isVisible());
    EXPECT_GT (f.cc->getIndexOfChildComponent (&popWidget), f.cc->getIndexOfChildComponent (&overlay));

    const auto image = f.snapshot();
    const auto expected = juce::Colour (0xFF252525).overlaidWith (juce::Colour (0x99000000));
    EXPECT_NEAR (image.getPixelAt (300, 250).getRed(), expected.getRed(), 1);
    EXPECT_EQ (image.getPixelAt (160, 100), juce::Colour (0xFFFF0000));
}

// The interface script of tools/data/test-interface-popup.json (a 400 x
// 300 front interface whose onInit shows a painted 200 x 100 panel at 100,
// 100 as a modal popup) in a content component on the test display: a
// click on the overlay through the window closes the popup and shows the
// background undarkened; a second click there changes nothing.
TEST (PanelWrapper, TheInterfacePopupPresetsPopupClosesOnAClickOnTheOverlay)
{
    const auto preset = juce::JSON::parse (juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-interface-popup.json"));
    juce::String script;
    std::function<void (const juce::var&)> find = [&] (const juce::var& node)
    {
        if (node["properties"]["ID"].toString() == "Interface")
            script = node["properties"]["Script"].toString();

        if (const auto* children = node["children"].getArray())
            for (const auto& child : *children)
                find (child);
    };
    find (preset);
    ASSERT_TRUE (script.contains ("showAsPopup")) << "no interface script in the preset";

    CompiledContentFixture f (script);
    ScriptContentComponent cc (f.module);
    cc.setSize (400, 300);
    const ShownOnDesktop shown (cc);
    auto& overlay = cc.getModalOverlay();

    const auto pixel = [&] (int x, int y) { return cc.createComponentSnapshot ({ x, y, 1, 1 }, true, 1.0f).getPixelAt (0, 0); };
    const auto darkened = juce::Colour (0xff252525).overlaidWith (juce::Colour (0x99000000));

    ASSERT_TRUE (pumpUntil ([&] { f.module.tickUpdates(); return cc.isShowing() && overlay.isVisible(); })) << "the popup over the overlay";
    EXPECT_NEAR (pixel (10, 10).getRed(), darkened.getRed(), 1);
    EXPECT_EQ (pixel (200, 150), juce::Colour (0xff3366cc));

    for (const auto* click : { "first", "second" })
    {
        SCOPED_TRACE (click);
        ASSERT_TRUE (clickAt (cc, { 20, 280 }));
        pumpFor (20);
        f.module.tickUpdates();
        EXPECT_FALSE (overlay.isVisible());
        EXPECT_EQ (overlay.getCurrentPopup(), nullptr);
        EXPECT_FALSE (f.component<Panel> ("Pop").isShownAsPopup());
        EXPECT_EQ (pixel (10, 10), juce::Colour (0xff252525));
        EXPECT_EQ (pixel (200, 150), juce::Colour (0xff252525));
    }
}

// A modal popup that lies inside another panel (a child panel, or a panel
// whose "parentComponent" names the other) shows over the overlay, where
// it lies in its parent, takes clicks there, and goes back into its parent
// when it closes.
TEST (PanelWrapper, AModalPanelInsideAnotherShowsOverTheOverlay)
{
    const juce::String host = "const var Host = Content.addPanel(\"Host\", 150, 50);\n"
                              "Host.set(\"width\", 200); Host.set(\"height\", 160); Host.set(\"borderSize\", 0);\n"
                              "Host.set(\"itemColour\", 0xFF0000FF); Host.set(\"itemColour2\", 0xFF0000FF);\n";
    const juce::String popup = "Pop.set(\"x\", 40); Pop.set(\"y\", 30); Pop.set(\"width\", 100); Pop.set(\"height\", 80);\n"
                               "Pop.set(\"isPopupPanel\", true); Pop.set(\"borderSize\", 0);\n"
                               "Pop.set(\"itemColour\", 0xFFFF0000); Pop.set(\"itemColour2\", 0xFFFF0000);\n"
                               "var popClicks = 0;\n"
                               "Pop.set(\"allowCallbacks\", \"Clicks Only\");\n"
                               "Pop.setMouseCallback(function(e) { if (e.clicked) popClicks++; });\n"
                               "Pop.setIsModalPopup(true);\n";

    struct Case
    {
        const char* name;
        juce::String makePopup;
    };

    const Case cases[] = {
        { "a child panel", "const var Pop = Host.addChildPanel();\n" },
        { "a panel inside another", "const var Pop = Content.addPanel(\"Pop\", 0, 0);\nPop.set(\"parentComponent\", \"Host\");\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WrapperFixture f (host + c.makePopup + popup);
        f.cc->setVisible (true);
        auto* pop = dynamic_cast<Panel*> (f.eval ("Pop").getObject());
        ASSERT_NE (pop, nullptr);
        auto& hostWidget = f.widget ("Host");
        ASSERT_EQ (hostWidget.getNumChildComponents() > 0, true);

        BorderPanel* popWidget = nullptr;

        for (auto* child : hostWidget.getChildren())
            if (auto* bp = dynamic_cast<BorderPanel*> (child))
                popWidget = bp;

        ASSERT_NE (popWidget, nullptr) << "the popup's widget inside its parent's";
        const juce::Component::SafePointer<BorderPanel> widget (popWidget);
        EXPECT_FALSE (widget->isVisible());

        auto& overlay = f.cc->getModalOverlay();
        f.run ("Pop.showAsPopup(true);");
        ASSERT_TRUE (pumpUntil ([&] { f.module.tickUpdates(); return overlay.isVisible(); })) << "the overlay shown";
        EXPECT_EQ (overlay.getCurrentPopup(), pop);
        ASSERT_NE (widget.getComponent(), nullptr);
        EXPECT_TRUE (widget->isVisible());

        // The popup at its place in its parent (150 + 40, 50 + 30), over the
        // darkened interface and its darkened parent.
        const auto image = f.snapshot();
        EXPECT_EQ (image.getPixelAt (240, 120), juce::Colour (0xFFFF0000)) << "the popup's middle";
        const auto darkHost = juce::Colour (0xFF0000FF).overlaidWith (juce::Colour (0x99000000));
        EXPECT_NEAR (image.getPixelAt (160, 60).getBlue(), darkHost.getBlue(), 1) << "the parent beside the popup";
        EXPECT_EQ (f.cc->getComponentAt (240, 120), widget.getComponent()) << "the popup takes the clicks where it shows";

        click (*widget, { 50.0f, 40.0f });
        EXPECT_TRUE (pumpUntil ([&] { return (int) f.eval ("popClicks") == 1; })) << "the popup's click reached its script";

        // A click on the overlay closes it: hidden, back in its parent.
        overlay.mouseDown (makeEvent (overlay, { 20.0f, 250.0f }, { 20.0f, 250.0f }));
        EXPECT_FALSE (overlay.isVisible());
        EXPECT_FALSE (pop->isShownAsPopup());
        ASSERT_NE (widget.getComponent(), nullptr);
        EXPECT_FALSE (widget->isVisible());
        EXPECT_EQ (widget->getParentComponent(), &hostWidget);
        EXPECT_EQ (widget->getBounds(), juce::Rectangle<int> (40, 30, 100, 80));

        // Shown again and hidden by the script.
        f.run ("Pop.showAsPopup(true);");
        ASSERT_TRUE (pumpUntil ([&] { f.module.tickUpdates(); return overlay.isVisible(); })) << "the overlay shown again";
        f.run ("Pop.closeAsPopup();");
        ASSERT_TRUE (pumpUntil ([&] { f.module.tickUpdates(); return ! overlay.isVisible(); })) << "closed by closeAsPopup";
        ASSERT_NE (widget.getComponent(), nullptr);
        EXPECT_EQ (widget->getParentComponent(), &hostWidget);
        EXPECT_FALSE (widget->isVisible());
    }
}

// A lifted popup: a "parentComponent" set while it shows takes effect when
// it closes; a dragging area set in its parent's coordinates keeps it where
// it was while it is dragged in the content.
TEST (PanelWrapper, ALiftedPopupKeepsItsParentsCoordinatesAndTakesANewParentAtClose)
{
    WrapperFixture f ("const var Host = Content.addPanel(\"Host\", 150, 50);\n"
                      "Host.set(\"width\", 200); Host.set(\"height\", 160);\n"
                      "const var Other = Content.addPanel(\"Other\", 20, 200);\n"
                      "Other.set(\"width\", 150); Other.set(\"height\", 90);\n"
                      "const var Pop = Content.addPanel(\"Pop\", 40, 30);\n"
                      "Pop.set(\"parentComponent\", \"Host\");\n"
                      "Pop.set(\"width\", 100); Pop.set(\"height\", 80);\n"
                      "Pop.set(\"isPopupPanel\", true); Pop.set(\"allowDragging\", true);\n"
                      "Pop.setDraggingBounds([0, 0, 200, 160]);\n"
                      "Pop.setIsModalPopup(true);\n"
                      "const var Next = Content.addPanel(\"Next\", 0, 0);\n"
                      "Next.set(\"width\", 50); Next.set(\"height\", 50);\n"
                      "Next.set(\"isPopupPanel\", true); Next.setIsModalPopup(true);\n");
    f.cc->setVisible (true);
    auto& hostWidget = f.widget ("Host");
    auto& otherWidget = f.widget ("Other");
    auto& popWidget = f.widget ("Pop");
    ASSERT_EQ (popWidget.getParentComponent(), &hostWidget);

    auto& overlay = f.cc->getModalOverlay();
    f.run ("Pop.showAsPopup(true);");
    ASSERT_TRUE (pumpUntil ([&] { f.module.tickUpdates(); return overlay.isVisible(); })) << "the overlay shown";
    ASSERT_EQ (popWidget.getParentComponent(), f.cc.get());
    EXPECT_EQ (popWidget.getBounds(), juce::Rectangle<int> (190, 80, 100, 80));

    // Dragged 5 right, 5 down: inside the parent's area (150, 50, 200, 160).
    const juce::Point<float> down (5.0f, 5.0f);
    popWidget.mouseDown (makeEvent (popWidget, down, down));
    popWidget.mouseDrag (makeEvent (popWidget, down + juce::Point<float> (5.0f, 5.0f), down));
    EXPECT_EQ ((int) f.eval ("Pop.get(\"x\")"), 45);
    EXPECT_EQ ((int) f.eval ("Pop.get(\"y\")"), 35);

    // Past the area's corner: the parent's (200 - 100, 160 - 80).
    popWidget.mouseDrag (makeEvent (popWidget, down + juce::Point<float> (500.0f, 500.0f), down));
    popWidget.mouseUp (makeEvent (popWidget, down, down));
    EXPECT_EQ ((int) f.eval ("Pop.get(\"x\")"), 100);
    EXPECT_EQ ((int) f.eval ("Pop.get(\"y\")"), 80);
    EXPECT_EQ (popWidget.getBounds(), juce::Rectangle<int> (250, 130, 100, 80));

    // A new parent while it shows: it stays over the overlay until it closes.
    f.run ("Pop.set(\"parentComponent\", \"Other\"); Pop.set(\"x\", 10); Pop.set(\"y\", 5);");
    pumpFor (50);
    f.module.tickUpdates();
    EXPECT_EQ (popWidget.getParentComponent(), f.cc.get());
    EXPECT_EQ (popWidget.getBounds(), juce::Rectangle<int> (160, 55, 100, 80)) << "still at its place in Host";

    // Closed, or put back as another popup shows: in the new parent, at
    // its place there, its dragging area as the script set it.
    struct Case
    {
        const char* name;
        const char* ending;
    };

    const Case endings[] = { { "closed", "Pop.closeAsPopup();" }, { "another popup shown", "Next.showAsPopup(true);" } };

    for (const auto& c : endings)
    {
        SCOPED_TRACE (c.name);

        if (overlay.getCurrentWidget() != &popWidget)
        {
            f.run ("Next.closeAsPopup(); Pop.set(\"parentComponent\", \"Host\");");
            ASSERT_TRUE (pumpUntil ([&] { f.module.tickUpdates(); return ! overlay.isVisible(); })) << "Next closed";
            ASSERT_EQ (popWidget.getParentComponent(), &hostWidget);
            f.run ("Pop.showAsPopup(true);");
            ASSERT_TRUE (pumpUntil ([&] { f.module.tickUpdates(); return overlay.getCurrentWidget() == &popWidget; })) << "Pop shown again";
            f.run ("Pop.set(\"parentComponent\", \"Other\");");
            pumpFor (20);
            f.module.tickUpdates();
            ASSERT_EQ (popWidget.getParentComponent(), f.cc.get());
        }

        f.run (c.ending);
        ASSERT_TRUE (pumpUntil ([&] { f.module.tickUpdates(); return overlay.getCurrentWidget() != &popWidget; })) << "Pop no longer shown";
        EXPECT_EQ (popWidget.getParentComponent(), &otherWidget) << "the parent set while it showed";
        EXPECT_EQ (popWidget.getBounds(), juce::Rectangle<int> (10, 5, 100, 80));
        EXPECT_EQ (popWidget.getConstrainer().draggingArea, juce::Rectangle<int> (0, 0, 200, 160));
        EXPECT_EQ (f.cc->getIndexOfChildComponent (&popWidget), -1) << "nothing of it left in the content";
    }
}

// A recompilation while a lifted popup shows: the old widget goes; the
// panel still shown as a popup is lifted again from the new interface, and
// nothing else lies in the content; a click closes it back into its parent.
TEST (PanelWrapper, ARecompilationWhileALiftedPopupShowsLeavesNothingBehind)
{
    WrapperFixture f ("const var Host = Content.addPanel(\"Host\", 150, 50);\n"
                      "Host.set(\"width\", 200); Host.set(\"height\", 160);\n"
                      "const var Pop = Host.addChildPanel();\n"
                      "Pop.set(\"width\", 100); Pop.set(\"height\", 80);\n"
                      "Pop.set(\"isPopupPanel\", true); Pop.setIsModalPopup(true);\n");
    f.cc->setVisible (true);
    auto& overlay = f.cc->getModalOverlay();
    f.run ("Pop.showAsPopup(true);");
    ASSERT_TRUE (pumpUntil ([&] { f.module.tickUpdates(); return overlay.isVisible(); })) << "the overlay shown";
    const juce::Component::SafePointer<juce::Component> lifted (overlay.getCurrentWidget());
    ASSERT_NE (lifted.getComponent(), nullptr);
    ASSERT_EQ (lifted->getParentComponent(), f.cc.get());

    const auto r = compileAndWait (f.module);
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    ASSERT_TRUE (pumpUntil ([&] { f.module.tickUpdates(); return lifted == nullptr; })) << "the old popup's widget deleted";
    pumpFor (50);
    f.module.tickUpdates();

    for (auto* child : f.cc->getChildren())
        EXPECT_TRUE (child == &overlay || child == overlay.getCurrentWidget() || f.cc->getScriptComponentFor (child) != nullptr)
            << "a widget of no component in the content at " << child->getBounds().toString();

    if (auto* shown = overlay.getCurrentWidget())
    {
        const juce::Component::SafePointer<juce::Component> again (shown);
        overlay.mouseDown (makeEvent (overlay, { 20.0f, 250.0f }, { 20.0f, 250.0f }));
        EXPECT_FALSE (overlay.isVisible());
        ASSERT_NE (again.getComponent(), nullptr);
        EXPECT_EQ (again->getParentComponent(), &f.widget ("Host")) << "back in the new interface's parent";
        EXPECT_FALSE (again->isVisible());
    }
}

TEST (PanelWrapper, AnotherModalPanelsUpdateLeavesTheShownPopupOpen)
{
    WrapperFixture f ("const var A = Content.addPanel(\"A\", 100, 60);\n"
                      "A.set(\"width\", 120); A.set(\"height\", 90); A.set(\"isPopupPanel\", true); A.setIsModalPopup(true);\n"
                      "const var B = Content.addPanel(\"B\", 150, 80);\n"
                      "B.set(\"width\", 100); B.set(\"height\", 70); B.set(\"isPopupPanel\", true); B.setIsModalPopup(true);\n");
    auto& overlay = f.cc->getModalOverlay();
    auto& a = f.panel ("A");
    auto& b = f.panel ("B");

    f.run ("A.showAsPopup(true);");
    ASSERT_TRUE (pumpUntil ([&] { f.module.tickUpdates(); return overlay.getCurrentPopup() == &a; })) << "A shown";

    // A value update of the hidden modal panel B is no close of A.
    f.run ("B.setValue(0.5);");
    f.panelWrapper ("B").updateValue (0.5);
    f.deliver();
    EXPECT_EQ (overlay.getCurrentPopup(), &a);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (f.widget ("A").isVisible());
    EXPECT_TRUE (a.isShownAsPopup());

    // B shown in A's place: A's closing, whenever its update comes, leaves
    // B over the overlay.
    f.run ("B.showAsPopup(true);");
    ASSERT_TRUE (pumpUntil ([&] { f.module.tickUpdates(); return overlay.getCurrentPopup() == &b; })) << "B shown";
    f.panelWrapper ("A").updateValue (0);
    f.deliver();
    EXPECT_EQ (overlay.getCurrentPopup(), &b);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (f.widget ("B").isVisible());
    EXPECT_FALSE (f.widget ("A").isVisible());
    EXPECT_FALSE (a.isShownAsPopup());
    EXPECT_TRUE (b.isShownAsPopup());
}

TEST (PanelWrapper, DisabledPanelLetsItsChildPanelsTakeClicks)
{
    WrapperFixture f ("P.set(\"enabled\", false);\n"
                      "const var Child = P.addChildPanel();\n"
                      "Child.set(\"x\", 50); Child.set(\"y\", 40); Child.set(\"width\", 30); Child.set(\"height\", 30);\n");
    auto& bp = f.widget();
    f.cc->setVisible (true);
    ASSERT_EQ (f.panelWrapper().getChildPanelWrappers().size(), 1);
    auto* child = f.panelWrapper().getChildPanelWrappers()[0]->getComponent();

    bool self = true, children = false;
    bp.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);

    // The content finds the child under its area, and nothing of the panel
    // elsewhere.
    EXPECT_EQ (f.cc->getComponentAt (10 + 60, 10 + 50), child);
    EXPECT_EQ (f.cc->getComponentAt (10 + 5, 10 + 5), f.cc.get());
}

TEST (PanelWrapper, ALottieAnimationAlonePaintsThePanel)
{
    WrapperFixture f;
    ASSERT_TRUE (pumpUntil ([&f] { return f.snapshot().getPixelAt (50, 50) == juce::Colour (0xFF00FF00); }))
        << "the paint routine's green first";

    f.panel().setAnimation (movingSquareJson());
    ASSERT_TRUE (f.panel().isAnimationActive());
    ASSERT_NE (f.widget().animationPainter, nullptr);

    const auto image = f.snapshot().getClippedImage ({ 10, 10, 100, 80 });
    int green = 0, coloured = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            green += c == juce::Colour (0xFF00FF00) ? 1 : 0;
            coloured += (c.getRed() > 150 && c.getBlue() < 100) ? 1 : 0;
        }

    EXPECT_EQ (green, 0) << "no trace of the paint routine";
    EXPECT_GT (coloured, 20) << "the orange square";

    // Without the animation the routine paints again.
    f.panel().setAnimation ({});
    EXPECT_EQ (f.widget().animationPainter, nullptr);
    f.panel().repaintOrDefer();
    EXPECT_TRUE (pumpUntil ([&f] { return f.snapshot().getPixelAt (50, 50) == juce::Colour (0xFF00FF00); }))
        << "the paint routine's green again";
}

TEST (PanelWrapper, TheScriptsCursorReachesTheWidget)
{
    WrapperFixture f ("P.setMouseCursor(\"CrosshairCursor\", 0, [0, 0]);\n");

    // The cursor set in onInit is the broadcaster's last value, given at
    // registration; a later one arrives through the broadcaster.
    EXPECT_EQ (f.widget().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::CrosshairCursor));

    f.panel().setMouseCursor ("PointingHandCursor", {}, {});
    ASSERT_TRUE (pumpUntil ([&f] { return f.widget().getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor); }))
        << "the pointing hand on the widget";
}

// The dragging hand is the engine's own drawing, the same cursor for every
// panel that asks for it (JUCE's is read from a GIF by its GIF reader, which
// reads outside its buffers: the sanitizer run stopped there).
TEST (PanelWrapper, TheDraggingHandIsTheEnginesOwnCursor)
{
    WrapperFixture f ("P.setMouseCursor(\"DraggingHandCursor\", 0, [0, 0]);\n"
                      "const var Q = Content.addPanel(\"Q\", 200, 10);\n"
                      "Q.setMouseCursor(\"DraggingHandCursor\", 0, [0, 0]);\n");

    const auto cursor = f.widget().getMouseCursor();
    EXPECT_EQ (cursor, f.widget ("Q").getMouseCursor());
    EXPECT_NE (cursor, juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_NE (cursor, juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_NE (cursor, juce::MouseCursor (juce::MouseCursor::ParentCursor));

    // Held at its middle, which lies inside the cursor (JUCE and the window
    // system take the hot spot in points, not in the picture's pixels).
    const auto hand = ScriptCreatedComponentWrapper::drawDraggingHand();
    const juce::Rectangle<int> points (juce::roundToInt ((float) hand.image.getWidth() / hand.scale),
                                       juce::roundToInt ((float) hand.image.getHeight() / hand.scale));
    EXPECT_EQ (points, juce::Rectangle<int> (16, 16));
    EXPECT_EQ (hand.hotSpot, points.getCentre());
    EXPECT_TRUE (hand.image.getPixelAt (juce::roundToInt ((float) hand.hotSpot.x * hand.scale),
                                        juce::roundToInt ((float) hand.hotSpot.y * hand.scale)).isOpaque())
        << "the hand, not the space around it";
}

//==============================================================================
TEST (ImageWrapper, CallbackLevelPopupItemsAndImageProperties)
{
    WrapperFixture f ("const var I = Content.addImage(\"I\", 200, 20);\n"
                      "I.set(\"allowCallbacks\", \"Clicks & Hover\");\n"
                      "I.set(\"popupMenuItems\", \"One\\nTwo\");\n"
                      "I.set(\"popupOnRightClick\", false);\n"
                      "I.set(\"offset\", 7); I.set(\"alpha\", 0.25); I.set(\"scale\", 0.01);\n");

    auto* w = dynamic_cast<ImageWrapper*> (f.wrapperOf ("I"));
    ASSERT_NE (w, nullptr);
    auto& widget = *w->getImageComponent();
    EXPECT_EQ (widget.getCallbackLevelIndex(), 3);
    EXPECT_EQ (widget.getPopupMenuItems(), juce::StringArray ({ "One", "Two" }));
    EXPECT_EQ (widget.getOffset(), 7);
    EXPECT_FLOAT_EQ (widget.getImageAlpha(), 0.25f);
    EXPECT_DOUBLE_EQ (widget.getScale(), 0.1);
    EXPECT_EQ (widget.getBounds(), juce::Rectangle<int> (200, 20, 50, 50));

    bool self = false, children = false;
    widget.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);

    // A left press opens the menu (popupOnRightClick off).
    RecordingDialogs dialogs;
    platform::ScopedDialogHandler scope (dialogs);
    const juce::Point<float> p (3.0f, 3.0f);
    widget.mouseDown (makeEvent (widget, p, p));
    ASSERT_EQ (dialogs.menus.size(), 1u);
    EXPECT_EQ (dialogs.menus[0].itemTexts, juce::StringArray ({ "One", "Two" }));

    // Property changes on the script side reach the widget.
    f.run ("I.set(\"allowCallbacks\", \"No Callbacks\"); I.set(\"offset\", 3);");
    f.deliver();
    EXPECT_EQ (widget.getCallbackLevelIndex(), 0);
    EXPECT_EQ (widget.getOffset(), 3);
}

// Without a display the script's menu opens no window: the press answers
// at once as dismissed and says what the menu held.
TEST (ImageWrapper, APopupMenuWithoutADisplayMakesNoWindowAndSaysWhatItHeld)
{
    WrapperFixture f ("const var I = Content.addImage(\"I\", 200, 20);\n"
                      "I.set(\"allowCallbacks\", \"Clicks & Hover\");\n"
                      "I.set(\"popupMenuItems\", \"One\\nTwo\");\n"
                      "I.set(\"popupOnRightClick\", false);\n");

    auto* w = dynamic_cast<ImageWrapper*> (f.wrapperOf ("I"));
    ASSERT_NE (w, nullptr);
    auto& widget = *w->getImageComponent();

    // The system's handler (the test main's records and answers itself).
    platform::SystemDialogHandler system;
    const platform::ScopedDialogHandler useSystem (system);
    const platform::ScopedNoDisplay noDisplay;
    ASSERT_FALSE (platform::DialogSeam::canShowWindows()) << "a shown menu would wait for a user";
    juce::StringArray reports;
    const platform::ScopedReporter reporter ([&reports] (const juce::String& line) { reports.add (line); });
    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();

    const juce::Point<float> p (3.0f, 3.0f);
    widget.mouseDown (makeEvent (widget, p, p));

    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore);
    EXPECT_EQ (reports, juce::StringArray ({ "Not shown (no display): popup menu: One, Two (answered dismissed)" }));

    // A panel's widget belongs to the instance of its script: the line goes
    // to that instance's console, not to whoever reports now.
    f.run ("P.set(\"allowCallbacks\", \"Context Menu\"); P.set(\"popupMenuItems\", \"Three\\nFour\"); "
           "P.set(\"popupOnRightClick\", false);");
    f.deliver();
    auto& panel = f.widget();
    panel.mouseDown (makeEvent (panel, p, p));

    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore);
    EXPECT_EQ (reports.size(), 1) << reports.joinIntoString ("\n");
    f.mc.getConsoleHandler().handleAsyncUpdate();
    EXPECT_TRUE (juce::StringArray::fromLines (f.mc.getConsoleHandler().getConsoleData().getAllContent())
                     .contains ("Not shown (no display): popup menu: Three, Four (answered dismissed)"))
        << f.mc.getConsoleHandler().getConsoleData().getAllContent();
}

//==============================================================================
namespace
{
struct TestTextInput : public ScriptingApi::Content::TextInputDataBase
{
    using TextInputDataBase::TextInputDataBase;

    void show (juce::Component& parent) override
    {
        shownOn.add (&parent);
        done.store (true);
    }

    juce::Array<juce::Component*> shownOn;
};
} // namespace

TEST (ScriptContentTextInput, ShownOnceOverItsParentOrTheContent)
{
    WrapperFixture f;
    auto& broadcaster = f.module.content().getTextInputBroadcaster();

    juce::ReferenceCountedObjectPtr<TestTextInput> overPanel (new TestTextInput ("P"));
    broadcaster.sendMessage (juce::sendNotificationSync, overPanel.get());
    ASSERT_TRUE (pumpUntil ([&] { return overPanel->hasBeenShown(); })) << "the request shown";
    ASSERT_EQ (overPanel->shownOn.size(), 1);
    EXPECT_EQ (overPanel->shownOn[0], &f.widget());
    EXPECT_EQ (f.cc->getCurrentTextInput(), overPanel.get());

    // The same request again (a rebuild hands the last one over at once):
    // not shown twice.
    f.cc->setNewContent (&f.module.content());
    EXPECT_EQ (f.cc->getCurrentTextInput(), overPanel.get());
    broadcaster.sendMessage (juce::sendNotificationSync, overPanel.get());
    pumpFor (30);
    EXPECT_EQ (overPanel->shownOn.size(), 1);

    // An unknown or empty parent: the content component.
    for (const auto* parentId : { "", "Nothing" })
    {
        juce::ReferenceCountedObjectPtr<TestTextInput> request (new TestTextInput (parentId));
        broadcaster.sendMessage (juce::sendNotificationSync, request.get());
        ASSERT_TRUE (pumpUntil ([&] { return request->hasBeenShown(); })) << "the request for '" << parentId << "'";
        ASSERT_EQ (request->shownOn.size(), 1);
        EXPECT_EQ (request->shownOn[0], f.cc.get()) << parentId;
    }
}

} // namespace vantor::test
