#include "scripting/content/components/displays/ScriptWebView.h"

#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/files/ScriptFile.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/interface/displays/WebViewWrapper.h"

namespace vantor
{
namespace ScriptingApi
{

namespace
{

const juce::Identifier enableCacheId ("enableCache");
const juce::Identifier enablePersistenceId ("enablePersistence");
const juce::Identifier scaleFactorToZoomId ("scaleFactorToZoom");
const juce::Identifier enableDebugModeId ("enableDebugMode");

MainController* controllerOf (ProcessorWithScriptingContent* owner)
{
    return owner != nullptr ? owner->getScriptMainController() : nullptr;
}

// The data of the name; a component without a controller (or name) gets
// one of its own.
WebViewData::Ptr dataFor (ProcessorWithScriptingContent* owner, const juce::Identifier& name)
{
    if (auto* mc = controllerOf (owner); mc != nullptr && name.isValid())
        return mc->getOrCreateWebViewData (name);

    return new WebViewData (juce::File());
}

bool toFlag (const juce::var& value)
{
    return ApiHelpers::toBoolArgument (value);
}

bool isOnAudioThread (ProcessorWithScriptingContent* owner)
{
    return MainController::KillStateHandler::isAudioThread (controllerOf (owner));
}

// The shared data is locked and grown by these methods: on an audio thread
// (a MIDI callback) they are refused with a script error.
void refuseOnAudioThread (ProcessorWithScriptingContent* owner, const char* method)
{
    if (isOnAudioThread (owner))
        throw juce::String (method) + " can't be called on the audio thread";
}

} // namespace

//==============================================================================
Content::ScriptWebView::VantorScriptCallback::VantorScriptCallback (const WeakCallbackHolder& h)
    : holder (std::make_shared<WeakCallbackHolder> (h))
{
}

juce::var Content::ScriptWebView::VantorScriptCallback::operator() (const juce::var& arguments) const
{
    // One hold of the script lock for the call and the answer: the result
    // may be an array or object of the script, which script code on another
    // thread changes (and a compilation deletes) once the lock is free, so it
    // becomes the page's text before that; the page's arguments reach the
    // script as a copy of their own, and that copy and the result are let go
    // of before the lock is. callSync takes the held lock again for nothing
    // and looks the engine and the function up under it (no look at them
    // here: a compilation deletes them).
    auto* mc = controllerOf (holder->getScriptProcessor());
    const LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::ScriptLock, mc != nullptr);

    if (sl.wasRefused())
        return {};

    juce::var answer;

    {
        juce::var result;
        const juce::var args[] = { arguments.clone() };

        if (holder->callSync (args, 1, &result).wasOk())
            answer = WebViewData::toPageAnswer (result);
    }

    return answer;
}

//==============================================================================
Content::ScriptWebView::ScriptWebView (ProcessorWithScriptingContent* owner, Content* c, const juce::Identifier& n, int x, int y)
    : ScriptComponent (owner, c, n, "ScriptWebView", x, y),
      webViewData (dataFor (owner, n))
{
    // Each new component installs the logger again (the data outlives the
    // component that installed it before).
    if (auto* mc = controllerOf (owner))
        webViewData->setErrorLogger ([mc] (const juce::String& text)
                                     { mc->writeToConsole (text, 1, mc->getMainSynthChain()); });

    for (const auto* id : { "enableCache", "enablePersistence", "scaleFactorToZoom", "enableDebugMode" })
        addPropertyId (id);

    setDefaultValue ("width", 200);
    setDefaultValue ("height", 100);
    setDefaultValue ("saveInPreset", false);
    setDefaultValue (enableCacheId, false);
    setDefaultValue (enablePersistenceId, true);
    setDefaultValue (scaleFactorToZoomId, true);
    setDefaultValue (enableDebugModeId, false);

    hideDefaultProperties();

    addFunction1 ("setIndexFile", [] (juce::var&, ApiClass* o, juce::var file)
                  { static_cast<ScriptWebView*> (o)->setIndexFile (file); });

    addFunction2 ("bindCallback", [] (juce::var&, ApiClass* o, juce::var id, juce::var f)
                  { static_cast<ScriptWebView*> (o)->bindCallback (ValueTreeReader::toText (id), f); });

    addFunction2 ("callFunction", [] (juce::var&, ApiClass* o, juce::var name, juce::var args)
                  { static_cast<ScriptWebView*> (o)->callFunction (ValueTreeReader::toText (name), args); });

    addFunction2 ("evaluate", [] (juce::var&, ApiClass* o, juce::var id, juce::var code)
                  { static_cast<ScriptWebView*> (o)->evaluate (ValueTreeReader::toText (id), ValueTreeReader::toText (code)); });

    addFunction0 ("reset", [] (juce::var&, ApiClass* o) { static_cast<ScriptWebView*> (o)->reset(); });
}

Content::ScriptWebView::~ScriptWebView() = default;

void Content::ScriptWebView::hideDefaultProperties()
{
    for (const auto* id : { "saveInPreset", "macroControl", "isPluginParameter", "min", "max", "defaultValue",
                            "pluginParameterName", "text", "tooltip", "useUndoManager", "processorId", "parameterId",
                            "isMetaParameter", "linkedTo", "automationID" })
        deactivateProperty (id);
}

void Content::ScriptWebView::setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify)
{
    if (id == enableCacheId)
        webViewData->setEnableCache (toFlag (value));
    else if (id == enablePersistenceId)
        webViewData->setUsePersistentCalls (toFlag (value));
    else if (id == scaleFactorToZoomId)
        webViewData->setScaleFactorToZoom (toFlag (value));
    else if (id == enableDebugModeId)
        webViewData->setEnableDebugMode (toFlag (value));

    ScriptComponent::setComponentProperty (id, value, notify);
}

//==============================================================================
void Content::ScriptWebView::setIndexFile (const juce::var& indexFile)
{
    refuseOnAudioThread (getScriptProcessor(), "setIndexFile");

    auto* file = dynamic_cast<ScriptingObjects::ScriptFile*> (indexFile.getObject());

    if (file == nullptr)
    {
        reportScriptError ("setIndexFile must be called with a file object");
        return;
    }

    const auto& f = file->getFile();
    webViewData->setRootDirectory (f.getParentDirectory());
    webViewData->setIndexFile ("/" + f.getFileName());
}

void Content::ScriptWebView::bindCallback (const juce::String& callbackId, const juce::var& functionToCall)
{
    refuseOnAudioThread (getScriptProcessor(), "bindCallback");

    WeakCallbackHolder holder (getScriptProcessor(), nullptr, functionToCall, 1);
    holder.incRefCount();
    holder.setHighPriority (true);
    holder.setThisObjectRefCounted (this);

    webViewData->addCallback (callbackId, VantorScriptCallback (holder));
}

void Content::ScriptWebView::callFunction (const juce::String& javascriptFunction, const juce::var& args)
{
    // Nothing is made on an audio thread (see postEvaluate).
    if (isOnAudioThread (getScriptProcessor()))
        return;

    // Made here: a value that cannot be written as JSON is the script's
    // error, reported where the script called.
    postEvaluate (javascriptFunction, WebViewData::createCallCode (javascriptFunction, args));
}

void Content::ScriptWebView::evaluate (const juce::String& identifier, const juce::String& jsCode)
{
    postEvaluate (identifier, jsCode);
}

void Content::ScriptWebView::reset()
{
    refuseOnAudioThread (getScriptProcessor(), "reset");

    webViewData->reset();
}

void Content::ScriptWebView::postEvaluate (const juce::String& id, const juce::String& code)
{
    if (isOnAudioThread (getScriptProcessor()))
        return;

    juce::MessageManager::callAsync ([data = webViewData, id, code] { data->evaluate (id, code); });
}

ScriptCreatedComponentWrapper* Content::ScriptWebView::createComponentWrapper (ScriptContentComponent* contentComponent, int index)
{
    return new ScriptCreatedComponentWrappers::WebViewWrapper (contentComponent, this, index);
}

} // namespace ScriptingApi
} // namespace vantor
