/*
 * Builds browser views and implements the headless one, which runs no JavaScript: it stores the
 * scripts and code it is given as text and lets a caller play the page. Every headless view enters
 * itself in one process-wide registry on construction and leaves it on destruction. The same
 * registry holds the creation hook, which also decides whether a real view is tried at all.
 */
#include "platform/webview/WebViewLayer.h"

#include "platform/webview/WebKitProcessView.h"

#include <cstdlib>

namespace vantor::platform::webview
{

namespace
{

struct Registry
{
    // Not owned: the constructor appends and the destructor erases, so the order stays oldest
    // first and no pointer outlives its view.
    std::vector<HeadlessView*> views;
    HeadlessView::CreationHook hook;
};

Registry& getRegistry()
{
    static Registry registry;
    return registry;
}

const char* const loadedPrefix = "document.addEventListener('DOMContentLoaded', function() {";
const char* const loadedSuffix = "}, false);";

} // namespace

bool isRealViewBuilt() noexcept
{
#if CORVANE_WEBKIT
    return true;
#else
    return false;
#endif
}

std::unique_ptr<View> create (const Options& options)
{
#if CORVANE_WEBKIT
    // While a creation hook is set a test acts as the page: it gets the
    // headless view.
    // Without a display (a host rendering headless) no program starts.
    const auto* display = std::getenv ("DISPLAY");

    // A null from the process view falls through to the headless one, so callers still get a view.
    if (! getRegistry().hook && display != nullptr && *display != 0)
        if (auto real = WebKitProcessView::create (options))
            return real;
#endif

    auto view = std::make_unique<HeadlessView> (options);

    // The hook is copied before the call, so it may replace or clear itself while it runs. The
    // view is fully built by then, but the caller of create does not have it yet.
    if (auto hook = getRegistry().hook)
        hook (*view);

    return view;
}

//==============================================================================
HeadlessView::HeadlessView (const Options& options)
    : debugMode (options.enableDebugMode),
      provider (options.fetchResource)
{
    getRegistry().views.push_back (this);
}

HeadlessView::~HeadlessView()
{
    auto& views = getRegistry().views;
    views.erase (std::remove (views.begin(), views.end(), this), views.end());
    masterReference.clear();
}

void HeadlessView::addInitScript (const juce::String& code)
{
    initScripts.add (code);
}

void HeadlessView::bind (const juce::String& name, BoundFunction function)
{
    for (auto& b : bindings)
    {
        // Binding a name again swaps the function in place, so names stay unique and keep their
        // first position.
        if (b.first == name)
        {
            b.second = std::move (function);
            return;
        }
    }

    bindings.emplace_back (name, std::move (function));
}

void HeadlessView::evaluate (const juce::String& code)
{
    evaluated.add (code);
    run.add (code);
}

std::unique_ptr<juce::Component> HeadlessView::createWindow()
{
    return std::make_unique<juce::Component> ("Headless web view");
}

Resource HeadlessView::requestResource (const juce::String& path)
{
    return provider != nullptr ? provider (path) : Resource();
}

juce::var HeadlessView::callFunction (const juce::String& name, const juce::String& argumentsJson)
{
    // A copy: the function may bind again while it runs.
    BoundFunction f;

    for (const auto& b : bindings)
        if (b.first == name)
            f = b.second;

    return f != nullptr ? f (argumentsJson) : juce::var();
}

void HeadlessView::fireDOMContentLoaded()
{
    for (const auto& script : juce::StringArray (initScripts))
        if (const auto body = getDOMContentLoadedBody (script); body.isNotEmpty())
            run.add (body);
}

juce::StringArray HeadlessView::getBoundNames() const
{
    juce::StringArray names;

    for (const auto& b : bindings)
        names.add (b.first);

    return names;
}

juce::String HeadlessView::getDOMContentLoadedBody (const juce::String& script)
{
    const auto trimmed = script.trim();

    if (! trimmed.startsWith (loadedPrefix) || ! trimmed.endsWith (loadedSuffix))
        return {};

    // The prefix has 58 characters and the suffix 10: a trimmed script of 74 gives characters 58
    // to 63, so " a(); " comes back as "a();".
    return trimmed.substring ((int) strlen (loadedPrefix), trimmed.length() - (int) strlen (loadedSuffix)).trim();
}

std::vector<juce::WeakReference<HeadlessView>> HeadlessView::getLiveViews()
{
    std::vector<juce::WeakReference<HeadlessView>> live;

    // Weak references, because a view may be deleted while the caller still holds the list; its
    // entry then reads as null.
    for (auto* v : getRegistry().views)
        live.emplace_back (v);

    return live;
}

void HeadlessView::setCreationHook (CreationHook hook)
{
    getRegistry().hook = std::move (hook);
}

} // namespace vantor::platform::webview
