#pragma once

// WebViewData: what the web views of one script web-view component share
// and keep across recompilations (the main controller holds one per
// component name, MainController::getOrCreateWebViewData): where the page's
// files come from, the script functions the page may call, the calls that
// are replayed in views made later, the start-up scripts and the cached
// resources, and the views that show it now.
//
// Resource modes: None (0) answers every request with an empty resource;
// FileSystem (1) reads the file below the resource folder that the request
// names; Embedded (2, restoreFromValueTree) serves the resources of a
// "WebViewResources" tree. fetch:
//   - the query part (from the first "?") is dropped; "/" then stands for
//     the index file ("/" until set);
//   - mode None: empty resource, no error;
//   - a cached (or embedded) resource of exactly that path answers;
//   - FileSystem: the file at the path below the resource folder, read
//     whole; MIME type "image/" + extension for the extensions an image
//     format reads, else "text/" + extension ("js" is "javascript"); kept
//     in the cache when it is on. The path comes from the page (which may
//     show remote content): a path that leaves the folder ("..", an
//     absolute path, a link standing inside that leads out) is not read;
//   - nothing found (also an empty path): the error logger hears
//     "WebView Resource for " + path + " not found", the answer is empty.
//
// call (name, value) evaluates name + "(" + argument + ");" under the id
// name: arrays and objects as the engine's JSON (at most 15 decimals),
// texts as JSON string literals (a text already enclosed in double quotes
// at both ends loses that pair first, so "a" and "\"a\"" both reach the page
// as the string a; nothing in a text can end the call early), other values
// as their text. evaluate (id, code) runs the code in every live view and,
// with persistent calls on, stores it under the id (ignoring case; a stored
// id is replaced in place), so that views made later run it once their
// document has loaded.
//
// Flags (initially: cache on, persistent calls on, zoom on, debug off)
// and lists are guarded by one lock, so a script thread may bind, reset
// and set flags while the message thread serves requests and page calls;
// each reader sees the lists whole. The lock is never held while a script
// function, the error logger or a view runs: a page call copies the bound
// function (shared) and calls it after the lock is gone, so a reset
// meanwhile never pulls it from under the call.
//
// Threads: the setters, addCallback, reset, clearCache and
// restoreFromValueTree from any thread but the audio thread; evaluate,
// call, fetch, addView, removeView and the page's calls on the message
// thread (they reach the views).

#include "platform/webview/WebViewLayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vantor
{

class WebViewData : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WebViewData>;
    using Resource = platform::webview::Resource;

    // A function the page may call: one value in (the page's argument list),
    // one value out.
    using Function = std::function<juce::var (const juce::var& arguments)>;

    // The longest JSON text of a page call's arguments that is read (UTF-8
    // bytes).
    static constexpr size_t maxArgumentBytes = 16 * 1024 * 1024;

    enum ServerType
    {
        None = 0,
        FileSystem = 1,
        Embedded = 2
    };

    struct ResourceItem
    {
        juce::String path;
        juce::String mimeType;
        std::vector<juce::uint8> data;
    };

    explicit WebViewData (const juce::File& rootDirectory);
    ~WebViewData() override;

    //==========================================================================
    // The views that show this data (weak references; message thread).
    void addView (juce::Component* view);
    void removeView (juce::Component* view);
    int getNumViews() const;

    // Message thread (see the header comment).
    void evaluate (const juce::String& id, const juce::String& code);
    void call (const juce::String& functionName, const juce::var& argument);

    // The code call evaluates for the function and value.
    static juce::String createCallCode (const juce::String& functionName, const juce::var& argument);

    // Binds the function under the name (replacing a binding of that name).
    void addCallback (const juce::String& name, Function f);

    // What the page gets when it calls a bound function with the JSON text
    // of its argument list: the function's answer as a text, a double, a
    // 64-bit integer or, for anything else, its JSON text; void when no
    // function of that name is bound (or it has none) or the arguments are
    // no JSON array that the checked reader takes (ValueTreeReader::readJson),
    // are longer than maxArgumentBytes or open more containers than
    // ScriptValues::maxJsonContainers (the function is not called then).
    // The function's answer goes through toPageAnswer here; a function whose
    // answer may be an object that another thread changes (a script's array)
    // converts it itself while it cannot change (toPageAnswer again gives a
    // converted answer back as it is).
    juce::var callFromPage (const juce::String& name, const juce::String& argumentsJson);

    // A function's answer as the page gets it (see callFromPage): texts and
    // doubles as they are, integers as 64-bit integers, void and undefined as
    // void, anything else its JSON text (void when it cannot be written).
    static juce::var toPageAnswer (const juce::var& result);

    // The names of the bound functions that have a function, in order.
    juce::StringArray getCallbackNames() const;

    //==========================================================================
    void setEnableCache (bool shouldCache);
    void setUsePersistentCalls (bool shouldPersist) noexcept { usePersistentCalls.store (shouldPersist); }
    void setScaleFactorToZoom (bool shouldZoom) noexcept { scaleFactorToZoom.store (shouldZoom); }
    void setEnableDebugMode (bool shouldDebug) noexcept { enableDebugMode.store (shouldDebug); }

    bool isCacheEnabled() const noexcept { return enableCache.load(); }
    bool isUsingPersistentCalls() const noexcept { return usePersistentCalls.load(); }
    bool isScaleFactorToZoom() const noexcept { return scaleFactorToZoom.load(); }
    bool isDebugModeEnabled() const noexcept { return enableDebugMode.load(); }

    // Ignored in Embedded mode; else the folder and FileSystem mode.
    void setRootDirectory (const juce::File& folder);
    void setIndexFile (const juce::String& path);

    int getServerType() const noexcept { return serverType.load(); }
    juce::File getResourceDirectory() const;
    juce::String getIndexFile() const;

    // Empties the cached resources (the bound functions stay).
    void clearCache();

    // With the cache off, empties the resources, bound functions, stored
    // calls and start-up scripts; with it on, nothing.
    void reset();

    // Reads a "WebViewResources" tree (anything else changes nothing):
    // Embedded mode, cache on, the resource folder from "RelativePath"
    // (only inside the root directory, when that exists), the index file
    // from "IndexFile" ("/" by default) and one resource per child ("path",
    // "mime-type", the bytes of "data").
    void restoreFromValueTree (const juce::ValueTree& tree);

    Resource fetch (const juce::String& path);

    void setErrorLogger (std::function<void (const juce::String&)> logger);

    //==========================================================================
    // Copies for the views and for tests.
    juce::StringArray getInitScripts() const;
    void addInitScript (const juce::String& code);
    juce::StringPairArray getPersistentCalls() const;
    int getNumResources() const;

    // What a new view is built from: the start-up scripts, the stored calls
    // (with persistent calls on) and the bound names.
    struct ViewSetup
    {
        bool debugMode = false;
        juce::StringArray initScripts;
        juce::StringArray persistentCalls;
        juce::StringArray callbackNames;
    };

    ViewSetup getViewSetup() const;

private:
    struct CallbackItem
    {
        juce::String name;
        std::shared_ptr<const Function> function;
    };

    Resource findResource (const juce::String& path) const;
    Resource readFile (const juce::String& path) const;

    const juce::File rootDirectory;
    std::atomic<bool> scaleFactorToZoom { true };
    std::atomic<bool> usePersistentCalls { true };
    std::atomic<bool> enableDebugMode { false };
    std::atomic<bool> enableCache { true };
    std::atomic<int> serverType { None };

    mutable juce::CriticalSection lock;
    juce::StringPairArray persistentCalls;
    juce::Array<juce::Component::SafePointer<juce::Component>> registeredViews;
    juce::File resourceDirectory;
    juce::String indexFile { "/" };
    std::function<void (const juce::String&)> errorLogger;
    juce::StringArray initScripts;
    std::vector<ResourceItem> resources;
    std::vector<CallbackItem> callbacks;

    JUCE_DECLARE_NON_COPYABLE (WebViewData)
};

} // namespace vantor
