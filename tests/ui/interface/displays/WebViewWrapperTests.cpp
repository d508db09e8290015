// The script wrapper of a web view in a scripted interface inside a zoomable
// viewport: the global scale factor and the viewport's zoom both reach the
// view's scale, and once the wrapper went neither does, nor is it a view of
// the data any longer.

#include "frontend/settings/GlobalSettingManager.h"
#include "scripting/content/components/displays/ScriptWebView.h"
#include "tests/ui/interface/InterfaceTestSupport.h"
#include "ui/interface/displays/WebViewWrapper.h"
#include "ui/views/viewports/ZoomableViewport.h"

#include <gtest/gtest.h>

namespace vantor::test
{

TEST (ScriptWebViewWrapper, TheGlobalScaleAndTheViewportsZoomReachTheViewUntilTheWrapperGoes)
{
    CompiledContentFixture f ("const var W = Content.addWebView(\"W\", 0, 0);\nW.set(\"width\", 300);\n");
    auto data = f.component<ScriptingApi::Content::ScriptWebView> ("W").getData();

    auto holder = std::make_unique<juce::Component>();
    auto* inside = holder.get();
    ZoomableViewport viewport (std::move (holder));
    viewport.setSize (400, 300);

    // Built inside the viewport: the wrappers are made again once it is there.
    auto cc = std::make_unique<ScriptContentComponent> (f.module);
    inside->addAndMakeVisible (cc.get());
    cc->setNewContent (&f.module.content());

    auto* wrapper = dynamic_cast<ScriptCreatedComponentWrappers::WebViewWrapper*> (cc->getWrapper (0));
    ASSERT_NE (wrapper, nullptr);
    ASSERT_NE (wrapper->getWebView(), nullptr);
    EXPECT_EQ (wrapper->getWebView()->getWidth(), 300);
    ASSERT_TRUE (pumpUntil ([&] { return wrapper->getWebView()->getView() != nullptr; })) << "the view's posted build";
    EXPECT_EQ (data->getNumViews(), 1);

    auto scaleScript = [&] { return data->getPersistentCalls()["scaleFactor"]; };

    auto& settings = dynamic_cast<GlobalSettingManager&> (f.mc);
    settings.setGlobalScaleFactor (1.25, juce::sendNotificationSync);
    EXPECT_EQ (scaleScript(), "document.body.style.zoom = 1.25;");

    viewport.setZoomFactor (1.5f);
    EXPECT_EQ (scaleScript(), "document.body.style.zoom = 1.5;");

    cc.reset();
    EXPECT_EQ (data->getNumViews(), 0);

    settings.setGlobalScaleFactor (2.0, juce::sendNotificationSync);
    viewport.setZoomFactor (0.5f);
    EXPECT_EQ (scaleScript(), "document.body.style.zoom = 1.5;");
}

} // namespace vantor::test
