#pragma once

// ScriptingApi::Content::ScriptWebView ("ScriptWebView", "Content.addWebView"):
// an HTML page in the scripted interface. The component writes into the
// web-view data that the main controller keeps under its name
// (MainController::getOrCreateWebViewData, WebViewData.h): every web view of
// that name shares it, and it outlives the component, so bindings, stored
// calls, the cache and the index file survive a recompilation. Its error
// logger writes to the console as errors of the root module.
//
// Properties (indexes 27 to 30; each reaches the data only when written, so
// until then the data keeps its own flags: a never-written "enableCache"
// still caches): "enableCache" (false; false also empties the cache),
// "enablePersistence" (true), "scaleFactorToZoom" (true), "enableDebugMode"
// (false). A new web view is 200 x 100 and not saved in presets; after the
// base's "isPluginParameter" it deactivates "saveInPreset", "macroControl",
// "isPluginParameter", "min", "max", "defaultValue", "pluginParameterName",
// "text", "tooltip", "useUndoManager", "processorId", "parameterId",
// "isMetaParameter", "linkedTo" and "automationID". A written value counts
// as a truth value as script arguments do (ApiHelpers::toBoolArgument: 0.5
// and "true" are true).
//
// Methods: "setIndexFile" (File): the folder and "/" + the file's name
// (the folder only outside embedded mode, where it also selects the file
// mode); any other argument composes "setIndexFile must be called with a
// file object" and changes nothing. "bindCallback" (id, function): the page
// may call the function under the id (VantorScriptCallback; a function
// that throws or whose engine went answers an empty value). "callFunction"
// (name, value) and "evaluate" (id, code): the code is made at once (a
// value that cannot be written as JSON is the script's error) and run on
// the message thread (WebViewData::call, WebViewData::evaluate). "reset":
// WebViewData::reset at once.
//
// Threads: the methods and property writes on the thread of the calling
// script callback; what changes the data does so at once under its lock.
// On an audio thread (a MIDI callback), where nothing may lock or
// allocate, "setIndexFile", "bindCallback" and "reset" are refused with
// the script error "<method> can't be called on the audio thread", and
// "callFunction" and "evaluate" do nothing; elsewhere those two post to
// the message thread. The page's calls of bound functions arrive on the
// message thread and run the script function there, synchronously, under
// the script lock, which stays held until its result is the page's answer.

#include "scripting/content/ScriptComponent.h"
#include "scripting/objects/WeakCallbackHolder.h"
#include "ui/interface/displays/WebViewData.h"

namespace vantor
{
namespace ScriptingApi
{

class Content::ScriptWebView : public Content::ScriptComponent
{
public:
    // The function object that a binding hands to the data: calls the bound
    // script function synchronously with (a copy of) the page's one value
    // and answers its result as the page gets it (WebViewData::toPageAnswer:
    // an array or object as its JSON text), made while the script lock is
    // still held, so no script code changes the result meanwhile; empty when
    // the engine or function went or the call failed. Any thread but the
    // audio thread (the page's calls come on the message thread).
    class VantorScriptCallback
    {
    public:
        explicit VantorScriptCallback (const WeakCallbackHolder& holder);
        juce::var operator() (const juce::var& arguments) const;

    private:
        std::shared_ptr<WeakCallbackHolder> holder;
    };

    ScriptWebView (ProcessorWithScriptingContent* owner, Content* content, const juce::Identifier& name, int x, int y);
    ~ScriptWebView() override;

    void setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify) override;
    void hideDefaultProperties() override;
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptContentComponent* contentComponent, int index) override;

    WebViewData::Ptr getData() const noexcept { return webViewData; }

    // The script methods.
    void setIndexFile (const juce::var& indexFile);
    void bindCallback (const juce::String& callbackId, const juce::var& functionToCall);
    void callFunction (const juce::String& javascriptFunction, const juce::var& args);
    void evaluate (const juce::String& identifier, const juce::String& jsCode);
    void reset();

private:
    // Posts the code to the data's evaluate on the message thread.
    void postEvaluate (const juce::String& id, const juce::String& code);

    const WebViewData::Ptr webViewData;

    JUCE_DECLARE_NON_COPYABLE (ScriptWebView)
};

} // namespace ScriptingApi
} // namespace vantor
