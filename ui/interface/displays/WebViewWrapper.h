#pragma once

// WebViewWrapper: the component that shows one web view of a WebViewData
// (through the web-view layer, platform/webview). It registers with the
// data as one of its views at once and builds its view by a call posted to
// the message thread (none when the wrapper is deleted first); refresh
// builds it anew: the view gets the data's debug flag and serves the page's
// requests through WebViewData::fetch, runs the start-up scripts when a
// document is created and, with persistent calls on, the stored calls once
// the page's content has loaded (each wrapped in a DOMContentLoaded
// listener), and binds every bound function of the data (a page call asks
// the data at the time of the call, so a rebind or a reset applies to views
// that exist). The view's window fills the wrapper. Then the scale of the
// wrapper's transforms and those of its parents goes to setScale.
//
// setScale (factor): with the data's zoom flag, "document.body.style.zoom =
// " + factor + ";", else "window.resizeTo(" + width + ", " + height + ");"
// (the window's size; a window of size 0 first takes the wrapper's bounds)
// is evaluated by the data under the id "scaleFactor" and added to this
// view, wrapped in the DOMContentLoaded listener, as a document-creation
// script.
//
// ScriptCreatedComponentWrappers::WebViewWrapper: the script wrapper of a
// ScriptWebView: its widget is a WebViewWrapper of the component's data;
// it follows the global scale factor and the zoom of the nearest enclosing
// ZoomableViewport (both reach setScale) and leaves both when it goes.
//
// Threads: the message thread.

#include "frontend/settings/GlobalSettingManager.h"
#include "ui/interface/ScriptCreatedComponentWrapper.h"
#include "ui/interface/displays/WebViewData.h"
#include "ui/views/viewports/ZoomableViewport.h"

namespace vantor
{

class WebViewWrapper : public juce::Component
{
public:
    // The listener that wraps a code to run once the page's content has
    // loaded: prefix + code + suffix.
    static juce::String wrapInContentLoaded (const juce::String& code);

    explicit WebViewWrapper (WebViewData::Ptr data);
    ~WebViewWrapper() override;

    void refresh();
    void setScale (float factor);

    // Runs the code in this view only, once it has one.
    void evaluate (const juce::String& code);

    void resized() override;

    WebViewData& getData() const noexcept { return *data; }
    platform::webview::View* getView() const noexcept { return webView.get(); }
    juce::Component* getNativeChild() const noexcept { return nativeChild.get(); }

private:
    const WebViewData::Ptr data;
    std::unique_ptr<platform::webview::View> webView;
    std::unique_ptr<juce::Component> nativeChild;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WebViewWrapper)
    JUCE_DECLARE_NON_COPYABLE (WebViewWrapper)
};

namespace ScriptCreatedComponentWrappers
{

class WebViewWrapper : public ScriptCreatedComponentWrapper,
                       public GlobalSettingManager::ScaleFactorListener,
                       public ZoomableViewport::ZoomListener
{
public:
    WebViewWrapper (ScriptContentComponent* content, ScriptComponent* webView, int index);
    ~WebViewWrapper() override;

    void updateComponent (int propertyIndex, const juce::var& newValue) override { ScriptCreatedComponentWrapper::updateComponent (propertyIndex, newValue); }
    void updateComponent() override {}

    void scaleFactorChanged (float newFactor) override;
    void zoomChanged (float newZoomFactor) override;

    vantor::WebViewWrapper* getWebView() const { return dynamic_cast<vantor::WebViewWrapper*> (getComponent()); }

private:
    GlobalSettingManager* getSettings() const;

    juce::Component::SafePointer<ZoomableViewport> viewport;

    JUCE_DECLARE_NON_COPYABLE (WebViewWrapper)
};

} // namespace ScriptCreatedComponentWrappers
} // namespace vantor
