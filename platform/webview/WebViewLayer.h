#pragma once

// The seam to the platform's browser view that the scripted interface's web
// views show their pages in. The engine uses exactly these operations:
// create a view with its options (the developer mode and the resource
// provider that answers every request of the page), add a script that runs
// whenever a document is created, bind a named function (the page's
// arguments arrive as the JSON text of their list, one value goes back),
// evaluate code in the page, and hand over the view's window as a
// component to place in the interface.
//
// Two implementations: with the build option CORVANE_WEBKIT, the real view
// (WebKitProcessView.h: WebKit in a process of its own, shown through an
// XEmbed host), whenever its program is found next to the engine's module,
// there is a display and no creation hook is set; otherwise the headless
// view (HeadlessView): it shows nothing (its window is an empty component),
// records the scripts it was given and the code it evaluated, and lets a
// test act as the page: request a resource, call a bound function with the
// JSON text of its arguments, fire DOMContentLoaded (which runs the bodies
// of the document-creation scripts that wait for that event, in the order
// they were added). A creation hook (setCreationHook) hears every new view;
// the test bundle uses it to play a page's actions through the built
// plug-in.
//
// Threads: the message thread, for every call (the page's requests and
// calls arrive there too); the hook is set there as well.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantor::platform::webview
{

// What the page gets for a request: the bytes and their MIME type (no bytes
// and an empty type: nothing found).
struct Resource
{
    std::vector<juce::uint8> data;
    juce::String mimeType;

    bool isEmpty() const noexcept { return data.empty() && mimeType.isEmpty(); }
};

// Answers a request of the page by its path (as the page sent it, with any
// query part).
using ResourceProvider = std::function<Resource (const juce::String& path)>;

// A function the page calls by name: the JSON text of the page's argument
// list in, one value out (a text, a number, or JSON text for anything else;
// void gives the page an empty value).
using BoundFunction = std::function<juce::var (const juce::String& argumentsJson)>;

struct Options
{
    bool enableDebugMode = false;
    ResourceProvider fetchResource;
};

class View
{
public:
    virtual ~View() = default;

    // Runs in every document the view creates from now on, before the
    // document's own scripts.
    virtual void addInitScript (const juce::String& code) = 0;

    // Makes the function a global function of the page under the name.
    virtual void bind (const juce::String& name, BoundFunction function) = 0;

    // Runs the code in the current document.
    virtual void evaluate (const juce::String& code) = 0;

    // The view's window, for the caller to place and own.
    virtual std::unique_ptr<juce::Component> createWindow() = 0;
};

// A new view for the platform: the real one when the build has it and its
// program is found, else a headless one.
std::unique_ptr<View> create (const Options& options);

// Whether this build has the real view (the build option CORVANE_WEBKIT).
bool isRealViewBuilt() noexcept;

//==============================================================================
class HeadlessView : public View
{
public:
    explicit HeadlessView (const Options& options);
    ~HeadlessView() override;

    void addInitScript (const juce::String& code) override;
    void bind (const juce::String& name, BoundFunction function) override;
    void evaluate (const juce::String& code) override;
    std::unique_ptr<juce::Component> createWindow() override;

    //==========================================================================
    // The page's side.

    // The view's answer to a request of the page (empty without a provider).
    Resource requestResource (const juce::String& path);

    // Calls the bound function with the JSON text of the arguments; void
    // when no function of that name is bound.
    juce::var callFunction (const juce::String& name, const juce::String& argumentsJson);

    // The page's content has loaded: the body of every document-creation
    // script of the form "document.addEventListener('DOMContentLoaded',
    // function() {" body "}, false);" runs (is recorded as run), in the
    // order the scripts were added.
    void fireDOMContentLoaded();

    //==========================================================================
    // What was recorded.
    bool isDebugMode() const noexcept { return debugMode; }
    const juce::StringArray& getInitScripts() const noexcept { return initScripts; }
    const juce::StringArray& getEvaluatedCode() const noexcept { return evaluated; }
    juce::StringArray getBoundNames() const;

    // Everything the page ran, in order: evaluated code and the bodies run
    // at DOMContentLoaded.
    const juce::StringArray& getRunCode() const noexcept { return run; }

    // The body of a DOMContentLoaded-wrapped script, or an empty text when
    // the script is not of that form (the wrapper allows white space around
    // the body).
    static juce::String getDOMContentLoadedBody (const juce::String& script);

    //==========================================================================
    // The live headless views, oldest first.
    static std::vector<juce::WeakReference<HeadlessView>> getLiveViews();

    // Told of every new headless view at its creation (null: nobody).
    using CreationHook = std::function<void (HeadlessView&)>;
    static void setCreationHook (CreationHook hook);

private:
    bool debugMode = false;
    ResourceProvider provider;
    juce::StringArray initScripts, evaluated, run;
    std::vector<std::pair<juce::String, BoundFunction>> bindings;

    JUCE_DECLARE_WEAK_REFERENCEABLE (HeadlessView)
    JUCE_DECLARE_NON_COPYABLE (HeadlessView)
};

} // namespace vantor::platform::webview
