/*
 * Links script functions to the controller's preset service. The constructor registers the script
 * methods and joins the service as listener and pre-load processor; the destructor leaves again
 * before it empties the callbacks. Script methods either store a function in a callback holder or
 * pass the request on to the service or the script's content. In the other direction, the service
 * calls the listener methods, which copy the holder under the callback lock and then work on the
 * copy: load and save notifications are queued, while the pre-load and custom-model callbacks run
 * at once under the script lock.
 */
#include "scripting/presets/ScriptUserPresetHandler.h"

#include "frontend/presets/CustomAutomationData.h"
#include "frontend/threads/LockHelpers.h"
#include "project/ProjectInfo.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/objects/data/ValueTreeConverters.h"
#include "scripting/objects/files/ScriptFile.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/infrastructure/SemanticVersion.h"

namespace vantor
{

using juce::var;

namespace
{

// The cast holds because the constructor below registers these wrappers on its own object, so the
// object passed in is a ScriptUserPresetHandler.
ScriptUserPresetHandler& uph (ApiClass* o)
{
    return *static_cast<ScriptUserPresetHandler*> (o);
}

// The constructor dereferences the result to bind presetService, so the handler can only be made
// with an owner that has a controller.
MainController* controllerOf (ProcessorWithScriptingContent* owner)
{
    return owner != nullptr ? owner->getScriptMainController() : nullptr;
}

// A callback's located error goes to the console.
void report (MainController* mc, const juce::Result& r)
{
    if (mc != nullptr && r.failed())
        mc->writeToConsole (r.getErrorMessage(), 1);
}

} // namespace

//==============================================================================
ScriptUserPresetHandler::ScriptUserPresetHandler (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 0),
      ControlledObject (controllerOf (owner)),
      presetService (controllerOf (owner)->getUserPresetHandler()),
      preCallback (owner, this, var(), 1),
      postCallback (owner, this, var(), 1),
      postSaveCallback (owner, this, var(), 1),
      customLoadCallback (owner, this, var(), 1),
      customSaveCallback (owner, this, var(), 1)
{
    // Done in the body, when the callback holders already exist, because the service may call the
    // listener methods from here on.
    presetService.addListener (this);
    presetService.addPreLoadProcessor (this);

    // Each wrapper turns the script's var arguments into the method's types and puts the result
    // into r; wrappers of methods without a result set r to undefined.
    addFunction1 ("isOldVersion", [] (var& r, ApiClass* o, var a) { r = uph (o).isOldVersion (a.toString()); });
    addFunction0 ("isInternalPresetLoad", [] (var& r, ApiClass* o) { r = uph (o).isInternalPresetLoad(); });
    addFunction0 ("isCurrentlyLoadingPreset", [] (var& r, ApiClass* o) { r = uph (o).isCurrentlyLoadingPreset(); });
    addFunction1 ("setPostCallback", [] (var& r, ApiClass* o, var a) { uph (o).setPostCallback (a); r = var::undefined(); });
    addFunction1 ("setPostSaveCallback", [] (var& r, ApiClass* o, var a) { uph (o).setPostSaveCallback (a); r = var::undefined(); });
    addFunction1 ("setPreCallback", [] (var& r, ApiClass* o, var a) { uph (o).setPreCallback (a); r = var::undefined(); });
    addFunction2 ("setEnableUserPresetPreprocessing", [] (var& r, ApiClass* o, var a, var b)
                  { uph (o).setEnableUserPresetPreprocessing ((bool) a, (bool) b); r = var::undefined(); });
    addFunction1 ("setCustomAutomation", [] (var& r, ApiClass* o, var a) { uph (o).setCustomAutomation (a); r = var::undefined(); });
    addFunction3 ("setUseCustomUserPresetModel", [] (var& r, ApiClass* o, var a, var b, var c)
                  { uph (o).setUseCustomUserPresetModel (a, b, (bool) c); r = var::undefined(); });
    addFunction3 ("attachAutomationCallback", [] (var& r, ApiClass* o, var a, var b, var c)
                  { uph (o).attachAutomationCallback (a.toString(), b, c); r = var::undefined(); });
    addFunction0 ("clearAttachedCallbacks", [] (var& r, ApiClass* o) { uph (o).clearAttachedCallbacks(); r = var::undefined(); });
    addFunction1 ("getAutomationIndex", [] (var& r, ApiClass* o, var a) { r = uph (o).getAutomationIndex (a.toString()); });
    addFunction2 ("setAutomationValue", [] (var& r, ApiClass* o, var a, var b)
                  { r = uph (o).setAutomationValue (ApiHelpers::toIntArgument (a), ApiHelpers::toFloatArgument (b)); });
    addFunction3 ("updateAutomationValues", [] (var& r, ApiClass* o, var a, var b, var c)
                  { uph (o).updateAutomationValues (a, b, (bool) c); r = var::undefined(); });
    addFunction1 ("updateSaveInPresetComponents", [] (var& r, ApiClass* o, var a) { uph (o).updateSaveInPresetComponents (a); r = var::undefined(); });
    addFunction0 ("updateConnectedComponentsFromModuleState", [] (var& r, ApiClass* o)
                  { uph (o).updateConnectedComponentsFromModuleState(); r = var::undefined(); });
    addFunction1 ("setUseUndoForPresetLoading", [] (var& r, ApiClass* o, var a) { uph (o).setUseUndoForPresetLoading ((bool) a); r = var::undefined(); });
    addFunction0 ("createObjectForSaveInPresetComponents", [] (var& r, ApiClass* o) { r = uph (o).createObjectForSaveInPresetComponents(); });
    addFunction0 ("createObjectForAutomationValues", [] (var& r, ApiClass* o) { r = uph (o).createObjectForAutomationValues(); });
    addFunction0 ("getSecondsSinceLastPresetLoad", [] (var& r, ApiClass* o) { r = uph (o).getSecondsSinceLastPresetLoad(); });
    addFunction0 ("resetToDefaultUserPreset", [] (var& r, ApiClass* o) { uph (o).resetToDefaultUserPreset(); r = var::undefined(); });
    addFunction0 ("runTest", [] (var& r, ApiClass* o) { uph (o).runTest(); r = var::undefined(); });
}

ScriptUserPresetHandler::~ScriptUserPresetHandler()
{
    // The timer's ticks end first (a running one is waited for), then the
    // attached callbacks leave their slots.
    deliveryTimer.reset();
    clearAttachedCallbacks();

    auto& presets = presetService;
    // Both registrations end before the holders are emptied, so the service is no longer told to
    // call an object that is being taken apart.
    presets.removePreLoadProcessor (this);
    presets.removeListener (this);

    // Weak references to this object turn null here, which is how an undo action that outlives the
    // handler finds out that it is gone.
    masterReference.clear();

    const juce::ScopedLock sl (callbackLock);
    preCallback.clear();
    postCallback.clear();
    postSaveCallback.clear();
    customLoadCallback.clear();
    customSaveCallback.clear();
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> ScriptUserPresetHandler::getChild (int index)
{
    // The debug objects are made from the live holders, so the lock keeps a setter on another
    // thread from replacing one meanwhile.
    const juce::ScopedLock sl (callbackLock);

    if (index == 0)
        return preCallback.createDebugObject ("preCallback");

    if (index == 1)
        return postCallback.createDebugObject ("postCallback");

    return nullptr;
}

//==============================================================================
WeakCallbackHolder ScriptUserPresetHandler::makeHolder (const var& f, const juce::Identifier& sourceName)
{
    // The holder is made for a function with one argument, which fits every callback here: a file,
    // a preset object, custom data or a preset name.
    WeakCallbackHolder h (getScriptProcessor(), this, f, 1);
    h.incRefCount();
    h.setSourceName (this, sourceName);
    return h;
}

WeakCallbackHolder ScriptUserPresetHandler::copyOf (const WeakCallbackHolder& holder) const
{
    // The lock lasts only for the copy. Callers then run or queue the copy without it, so a long
    // callback doesn't block a setter on another thread, and replacing a callback doesn't disturb
    // a call in progress.
    const juce::ScopedLock sl (callbackLock);
    return WeakCallbackHolder (holder);
}

bool ScriptUserPresetHandler::isOldVersion (const juce::String& version) const
{
    // With a product version of "1.3.0", "1.2.0" gives true.
    return SemanticVersion (version).isOlderThan (SemanticVersion (ProjectInfo::getProductVersion()));
}

bool ScriptUserPresetHandler::isInternalPresetLoad() const
{
    return presetService.isInternalPresetLoad();
}

bool ScriptUserPresetHandler::isCurrentlyLoadingPreset() const
{
    return presetService.isCurrentlyLoadingPreset();
}

void ScriptUserPresetHandler::setPostCallback (const var& f)
{
    // The holder is built before the lock is taken, so the lock covers just the move. The other
    // setters follow the same order.
    auto h = makeHolder (f, "postCallback");
    const juce::ScopedLock sl (callbackLock);
    postCallback = std::move (h);
}

void ScriptUserPresetHandler::setPostSaveCallback (const var& f)
{
    auto h = makeHolder (f, "postCallback");
    const juce::ScopedLock sl (callbackLock);
    postSaveCallback = std::move (h);
}

void ScriptUserPresetHandler::setPreCallback (const var& f)
{
    auto h = makeHolder (f, "preCallback");
    const juce::ScopedLock sl (callbackLock);
    preCallback = std::move (h);
}

void ScriptUserPresetHandler::setEnableUserPresetPreprocessing (bool shouldProcess, bool shouldUnpack)
{
    // Atomic because the thread that loads a preset reads this flag in preparePresetTree while the
    // script may be setting it.
    preprocessPresets.store (shouldProcess);
    shouldUnpackComplexData.store (shouldUnpack);
}

void ScriptUserPresetHandler::setUseCustomUserPresetModel (const var& loadCallback, const var& saveCallback, bool usePersistentObject)
{
    auto load = makeHolder (loadCallback, "customLoadCallback");
    auto save = makeHolder (saveCallback, "customSaveCallback");

    // Both functions are required. If either is missing, the earlier callbacks stay and the custom
    // model is not switched on by this call.
    if (! load.hasFunction() || ! save.hasFunction())
        return;

    {
        // Both holders change under one lock, so a reader never finds the new load function beside
        // the old save function.
        const juce::ScopedLock sl (callbackLock);
        customLoadCallback = std::move (load);
        customSaveCallback = std::move (save);
    }

    // Comes after the callbacks are in place, so that the service finds them when it starts to use
    // the model, and after the lock is released, so that the service isn't called with it held.
    presetService.enableCustomDataModel (usePersistentObject);
}

//==============================================================================
void ScriptUserPresetHandler::updateSaveInPresetComponents (const var& obj)
{
    auto* content = getScriptProcessor() != nullptr ? getScriptProcessor()->getScriptingContent() : nullptr;

    if (content == nullptr)
        return;

    auto v = ValueTreeConverters::convertVarToValueTree (obj, "Content");

    // A ValueTree is a handle to shared data, so setting a property on the loop's copy changes the
    // child inside v.
    for (auto child : v)
    {
        const auto id = child["id"].toString();

        if (id.isEmpty())
            continue;

        // Puts back the "type" that createObjectForSaveInPresetComponents strips, taking it from
        // the live component. A child whose id matches no component keeps what it came with.
        if (auto* c = content->getComponentWithName (id))
            child.setProperty ("type", c->getPropertyByName ("type"), nullptr);
    }

    content->restoreFromValueTree (v);
}

void ScriptUserPresetHandler::updateConnectedComponentsFromModuleState()
{
    auto* content = getScriptProcessor() != nullptr ? getScriptProcessor()->getScriptingContent() : nullptr;

    if (content == nullptr)
        return;

    // Each component fetches its value from the processor it is connected to; nothing is written
    // to the processors here.
    for (int i = 0; i < content->getNumComponents(); ++i)
        if (auto* c = content->getComponent (i))
            c->updateValueFromProcessorConnection();
}

void ScriptUserPresetHandler::setUseUndoForPresetLoading (bool shouldUseUndoManager)
{
    presetService.setUseUndoForPresetLoad (shouldUseUndoManager);
}

var ScriptUserPresetHandler::createObjectForSaveInPresetComponents() const
{
    auto* content = getScriptProcessor() != nullptr ? getScriptProcessor()->getScriptingContent() : nullptr;

    // Without content the script still gets an object, an empty one, so it can read properties
    // from the result without a check.
    if (content == nullptr)
        return var (new juce::DynamicObject());

    auto v = content->exportAsValueTree();

    // The type is left out of the script's view; updateSaveInPresetComponents adds it again on the
    // way back.
    for (auto child : v)
        child.removeProperty ("type", nullptr);

    var result (new juce::DynamicObject());
    ValueTreeConverters::copyValueTreeToDynamicObject (result, v);
    return result;
}

double ScriptUserPresetHandler::getSecondsSinceLastPresetLoad() const
{
    return presetService.secondsSinceLastLoad();
}

void ScriptUserPresetHandler::resetToDefaultUserPreset()
{
    auto& presets = presetService;
    auto* defaults = presets.getDefaultPresetManager();

    // Without a valid default preset nothing is loaded and the current state stays.
    if (defaults == nullptr || ! defaults->getDefaultPreset().isValid())
        return;

    const auto name = defaults->getDefaultPresetName();
    // The default's name may be a full path or relative to the user preset folder: "Init.preset"
    // becomes that file inside the folder, while an absolute path is used unchanged.
    const auto file = juce::File::isAbsolutePath (name) ? juce::File (name) : presets.getUserPresetFolder().getChildFile (name);
    presets.loadUserPresetFromValueTree (defaults->getDefaultPreset(), presets.getCurrentlyLoadedFile(), file, false);
}

void ScriptUserPresetHandler::runTest()
{
    // The round trip needs the custom data model; without its state manager the call does nothing.
    if (presetService.getCustomStateManager() == nullptr)
        return;

    // Calls the listener methods directly, without a preset file: what the save function returns
    // goes to the load function, then the save function runs once more and its result is dropped.
    const auto saved = saveCustomState ("test_save");
    loadCustomState (saved);
    saveCustomState ("test_save");
}

//==============================================================================
void ScriptUserPresetHandler::queueWithFile (const WeakCallbackHolder& holder, const juce::File& file)
{
    // The parameter refers to a member that a setter may replace at any time, so everything below
    // uses the copy.
    auto h = copyOf (holder);

    if (! h.hasFunction() || ! h.hasEngine())
        return;

    var argument;

    // A file that doesn't exist leaves the argument undefined, and the script function has to
    // expect that.
    if (file.existsAsFile())
        argument = var (new ScriptingObjects::ScriptFile (getScriptProcessor(), file));

    h.callWithValue (argument);
}

void ScriptUserPresetHandler::presetLoaded (const juce::File& file)
{
    queueWithFile (postCallback, file);
}

void ScriptUserPresetHandler::presetSaved (const juce::File& file)
{
    queueWithFile (postSaveCallback, file);
}

juce::ValueTree ScriptUserPresetHandler::preparePresetTree (const juce::ValueTree& tree, const juce::File& file)
{
    auto h = copyOf (preCallback);

    // Tested before the script lock is requested, so a load without a pre-load callback never
    // touches that lock.
    if (! h.hasFunction() || ! h.hasEngine())
        return tree;

    // The thread that asks for the load (the message thread, the host's
    // thread for a state restore) enters the interpreter only while the
    // script thread is outside it.
    const LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::ScriptLock);

    // If the lock is refused, the callback is skipped and the load goes on with the unchanged
    // tree.
    if (sl.wasRefused())
        return tree;

    if (preprocessPresets.load())
    {
        // The var is const but refers to a shared object, so the edits the script makes to its
        // argument are visible here after the call.
        const auto object = convertToJson (tree);
        // The call must be synchronous, because applyJson reads the edits right after it. A script
        // error is only reported: edits made before the error are still applied.
        report (getMainController(), h.callSync (&object, 1));

        try
        {
            // Gives a new tree and leaves the input as it was, which is why the catch branch can
            // still return the original.
            return applyJson (tree, object);
        }
        catch (const juce::String& error)
        {
            // The preset loads as it came.
            getMainController()->writeToConsole ("The pre-load callback's preset object was not applied: " + error, 1);
            return tree;
        }
    }

    // Unlike the post callbacks, this passes a File object even when the file doesn't exist; a
    // host state restore arrives with an empty file. The callback can look but not change the
    // preset, as the input tree is returned.
    const var argument (new ScriptingObjects::ScriptFile (getScriptProcessor(), file));
    report (getMainController(), h.callSync (&argument, 1));
    return tree;
}

void ScriptUserPresetHandler::loadCustomState (const var& data)
{
    auto h = copyOf (customLoadCallback);

    // Without a load function the data is dropped silently.
    if (! h.hasFunction() || ! h.hasEngine())
        return;

    const LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::ScriptLock);

    // The script function runs to its end before this returns, so the custom state has been handed
    // over when the service continues.
    if (! sl.wasRefused())
        report (getMainController(), h.callSync (&data, 1));
}

var ScriptUserPresetHandler::saveCustomState (const juce::String& presetName)
{
    auto h = copyOf (customSaveCallback);

    // An undefined result stands for "no custom state": it is returned without a save function and
    // also when the script lock is refused.
    if (! h.hasFunction() || ! h.hasEngine())
        return {};

    const LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::ScriptLock);

    if (sl.wasRefused())
        return {};

    const var name (presetName);
    var result;
    // The function gets the preset name, and its return value comes back through result. An error
    // goes to the console and doesn't stop the caller.
    report (getMainController(), h.callSync (&name, 1, &result));
    return result;
}

} // namespace vantor
