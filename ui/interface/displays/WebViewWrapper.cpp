/*
 * Builds a native web view inside a component and keeps its page scaled; a second class ties this
 * to a script component. A refresh takes a copy of the shared data's setup, creates the view,
 * gives it scripts and bindings, then makes its window and sends the first scale. Later scale and
 * zoom changes arrive through the script wrapper's listeners and end in the same setScale, which
 * works through the data and so reaches every live view of it.
 */
#include "ui/interface/displays/WebViewWrapper.h"

#include "frontend/controller/MainController.h"
#include "scripting/content/components/displays/ScriptWebView.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/interface/ScriptContentComponent.h"

namespace vantor
{

namespace
{

// The mean of a transform's two scales ((|x scale| + |y scale|) / 2).
float getTransformScale (const juce::Component& c)
{
    // An untransformed component counts as 1 and leaves the product built in refresh unchanged;
    // scales of 2 and 1 give 1.5.
    if (! c.isTransformed())
        return 1.0f;

    const auto t = c.getTransform();
    return (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;
}

} // namespace

juce::String WebViewWrapper::wrapInContentLoaded (const juce::String& code)
{
    // Start-up scripts run before the body exists, so code that touches the page waits for this
    // event.
    return "document.addEventListener('DOMContentLoaded', function() { " + code + " }, false);";
}

WebViewWrapper::WebViewWrapper (WebViewData::Ptr d)
    : data (std::move (d))
{
    data->addView (this);

    juce::WeakReference<WebViewWrapper> self (this);
    // The posted call may run after this component is gone; the weak reference is then null and
    // nothing is built.
    juce::MessageManager::callAsync ([self]
    {
        if (auto* w = self.get())
            w->refresh();
    });
}

WebViewWrapper::~WebViewWrapper()
{
    data->removeView (this);

    if (nativeChild != nullptr)
        removeChildComponent (nativeChild.get());

    // The window came from the view, so it goes first; refresh keeps the same order.
    nativeChild.reset();
    webView.reset();
    masterReference.clear();
}

void WebViewWrapper::refresh()
{
    juce::Component::SafePointer<juce::Component> focused (juce::Component::getCurrentlyFocusedComponent());

    if (nativeChild != nullptr)
        removeChildComponent (nativeChild.get());

    nativeChild.reset();
    webView.reset();

    const auto setup = data->getViewSetup();

    platform::webview::Options options;
    options.enableDebugMode = setup.debugMode;
    // Captures the counted data pointer, not this wrapper, so the callback itself keeps the data
    // alive.
    options.fetchResource = [d = data] (const juce::String& path) { return d->fetch (path); };

    webView = platform::webview::create (options);

    for (const auto& script : setup.initScripts)
        webView->addInitScript (script);

    for (const auto& call : setup.persistentCalls)
        webView->addInitScript (wrapInContentLoaded (call));

    // The page's call asks the data then: a binding made or dropped later
    // applies to this view as well.
    for (const auto& name : setup.callbackNames)
        webView->bind (name, [d = data, name] (const juce::String& argumentsJson)
                       { return d->callFromPage (name, argumentsJson); });

    nativeChild = webView->createWindow();
    addAndMakeVisible (nativeChild.get());
    resized();

    float scale = 1.0f;

    // Multiplies from this component up to the top: a parent scaled by 2 inside one scaled by 1.5
    // gives 3.
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        scale *= getTransformScale (*c);

    setScale (scale);

    if (focused != nullptr)
    {
        juce::Timer::callAfterDelay (100, [focused]
        {
            if (focused != nullptr && focused->isShowing())
                focused->grabKeyboardFocus();
        });
    }
}

void WebViewWrapper::setScale (float factor)
{
    auto w = getWidth();
    auto h = getHeight();

    if (nativeChild != nullptr)
    {
        if (nativeChild->getWidth() <= 0 || nativeChild->getHeight() <= 0)
            nativeChild->setBounds (getLocalBounds());

        w = nativeChild->getWidth();
        h = nativeChild->getHeight();
    }

    const auto code = data->isScaleFactorToZoom()
                          ? "document.body.style.zoom = " + juce::String (factor) + ";"
                          : "window.resizeTo(" + juce::String (w) + ", " + juce::String (h) + ");";

    // The fixed id lets a newer scale replace the stored one, so a view made later gets just the
    // latest.
    data->evaluate ("scaleFactor", code);

    // The evaluation above acts on the page now loaded; this covers documents the view loads
    // later.
    if (webView != nullptr)
        webView->addInitScript (wrapInContentLoaded (code));

    resized();
}

void WebViewWrapper::evaluate (const juce::String& code)
{
    if (webView != nullptr)
        webView->evaluate (code);
}

void WebViewWrapper::resized()
{
    if (nativeChild != nullptr)
        nativeChild->setBounds (getLocalBounds());
}

//==============================================================================
namespace ScriptCreatedComponentWrappers
{

WebViewWrapper::WebViewWrapper (ScriptContentComponent* content, ScriptComponent* sc, int index)
    : ScriptCreatedComponentWrapper (content, index)
{
    auto* webView = dynamic_cast<ScriptingApi::Content::ScriptWebView*> (sc);
    // A component of another type gets empty data of its own, but sc must not be null, as its name
    // is read next.
    auto data = webView != nullptr ? webView->getData() : WebViewData::Ptr (new WebViewData (juce::File()));

    auto* widget = new vantor::WebViewWrapper (data);
    widget->setName (sc->getName().toString());
    setWidget (widget);

    if (auto* settings = getSettings())
        settings->addScaleFactorListener (this);

    if (content != nullptr)
    {
        viewport = content->findParentComponentOfClass<ZoomableViewport>();

        if (viewport != nullptr)
            viewport->addZoomListener (this);
    }

    initAllProperties();
}

WebViewWrapper::~WebViewWrapper()
{
    // The safe pointer is null when the viewport was deleted first.
    if (viewport != nullptr)
        viewport->removeZoomListener (this);

    if (auto* settings = getSettings())
        settings->removeScaleFactorListener (this);
}

GlobalSettingManager* WebViewWrapper::getSettings() const
{
    auto* sc = getScriptComponent();
    auto* owner = sc != nullptr ? sc->getScriptProcessor() : nullptr;
    return dynamic_cast<GlobalSettingManager*> (owner != nullptr ? owner->getScriptMainController() : nullptr);
}

void WebViewWrapper::scaleFactorChanged (float newFactor)
{
    if (auto* w = getWebView())
        w->setScale (newFactor);
}

void WebViewWrapper::zoomChanged (float newZoomFactor)
{
    if (auto* w = getWebView())
        w->setScale (newZoomFactor);
}

} // namespace ScriptCreatedComponentWrappers
} // namespace vantor
