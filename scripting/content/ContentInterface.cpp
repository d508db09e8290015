// The interface part of the script content (ScriptingContent.h): size and
// front interface, guides and screenshots, the suspend callback, key-press
// callbacks, drag queries, delayed calls, desktop queries and preset files.

#include "scripting/content/ScriptingContent.h"

#include "scripting/content/components/displays/ScriptPanel.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/ChildFiles.h"
#include "core/files/FileHandlerBase.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"
#include "project/DeviceTypeInfo.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/presets/UserPresetFiles.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace vantor
{
namespace ScriptingApi
{

namespace
{

// A function counts as callable when the object inside the var is a CallableObject. For a number,
// a text or a void value getObject gives null, the cast of null gives null again, and the answer
// is false.
bool isCallable (const juce::var& v)
{
    return dynamic_cast<WeakCallbackHolder::CallableObject*> (v.getObject()) != nullptr;
}

// Ties writing and reading together: storeAllControlsAsPreset marks an entry with the module's id
// under this name, and restoreAllControlsFromPreset looks the entry up by it. With another
// spelling, entries in files written before would no longer be found.
const juce::Identifier processorId ("Processor");
// Read from the nodes that UserPresetFiles::createPresetCollection builds, so it has to match the
// property name used there.
const juce::Identifier fileNameId ("FileName");

} // namespace

//==============================================================================
void Content::sendSize (int newWidth, int newHeight)
{
    // Listeners (the editor) live on the message thread.
    interfaceSizeBroadcaster.sendMessage (juce::MessageManager::existsAndIsCurrentThread() ? juce::sendNotificationSync
                                                                                           : juce::sendNotificationAsync,
                                          newWidth, newHeight);
}

// For an owner that is not a JavascriptMidiProcessor the cast gives null and nothing happens here;
// the size its callers stored before stays set.
void Content::markAsFrontInterface()
{
    if (auto* midi = dynamic_cast<JavascriptMidiProcessor*> (getOwnerAsProcessor()))
    {
        midi->setFrontInterface (true);
        updateDispatcher->suspend (false);
    }
}

// Limits upwards: a side of 0 or below passes unchanged, a side above maxInterfaceSide becomes
// maxInterfaceSide. makeFrontInterface, setWidth and setHeight go through here before they store a
// side.
int Content::boundedSide (int side)
{
    if (side <= maxInterfaceSide)
        return side;

    // exchange sets the flag and reads its old value in one step, so when two threads ask for too
    // much at once, one of them writes the message. The flag is set even if there is no controller
    // to write to.
    if (! oversizeReported.exchange (true))
        if (auto* p = getScriptProcessor(); p != nullptr && p->getScriptMainController() != nullptr)
            p->getScriptMainController()->writeToConsole ("The interface is larger than a display shows: each side is at most "
                                                              + juce::String (maxInterfaceSide) + " pixels (asked for "
                                                              + juce::String (side) + ")",
                                                          1, getOwnerAsProcessor());

    return maxInterfaceSide;
}

void Content::makeFrontInterface (int newWidth, int newHeight)
{
    newWidth = boundedSide (newWidth);
    newHeight = boundedSide (newHeight);
    // Both sides are stored before the message goes out, so a listener that reads the size back
    // finds the new pair. Unlike setWidth and setHeight, this sends the size even when it has not
    // changed.
    width.store (newWidth);
    height.store (newHeight);
    sendSize (newWidth, newHeight);
    markAsFrontInterface();
}

void Content::makeFullScreenInterface()
{
    // The size comes from the device and not from the script, so it does not pass through
    // boundedSide.
    const auto bounds = DeviceTypeInfo::getDefaultBounds();
    width.store (bounds.getWidth());
    height.store (bounds.getHeight());
    markAsFrontInterface();
}

void Content::setWidth (int newWidth)
{
    newWidth = boundedSide (newWidth);

    // exchange stores the new width and returns the old one; if they are equal there is nothing to
    // tell the listeners.
    if (width.exchange (newWidth) == newWidth)
        return;

    // With a height of 0 the size is incomplete, so the width is stored without a message.
    // Starting from 0 x 0, setWidth (900) sends nothing and a following setHeight (500) sends 900
    // x 500.
    if (const auto h = height.load(); h != 0)
        sendSize (newWidth, h);
}

void Content::setHeight (int newHeight)
{
    newHeight = boundedSide (newHeight);

    if (height.exchange (newHeight) == newHeight)
        return;

    // The counterpart of the check in setWidth: whichever side is set last finds the other one
    // stored and sends the pair.
    if (const auto w = width.load(); w != 0)
        sendSize (w, newHeight);
}

void Content::setName (const juce::String& newName)
{
    // A juce::String must not be read while another thread assigns it, so the name is written
    // under stateLock and has to be read under it too.
    const juce::ScopedLock sl (stateLock);
    name = newName;
}

void Content::setContentTooltip (const juce::String& newTooltip)
{
    const juce::ScopedLock sl (stateLock);
    tooltip = newTooltip;
}

void Content::setColour (int red, int green, int blue)
{
    // Without the limit a channel would spill into its neighbour: a green of 256, shifted by 8,
    // would set the lowest bit of red.
    auto byte = [] (int v) { return (juce::uint32) juce::jlimit (0, 255, v); };
    // The alpha byte is fixed at FF, so the colour is opaque. For example 255, 128, 0 becomes
    // 0xFFFF8000, and 300, -5, 0 becomes 0xFFFF0000.
    colour.store (0xFF000000u | (byte (red) << 16) | (byte (green) << 8) | byte (blue));
}

void Content::setValuePopupData (const juce::var& data)
{
    // Starts as the new value and leaves the swap holding the previous one. That one is released
    // when the method ends, after the lock is gone, so a script object destroyed with it does not
    // run its destructor under stateLock.
    auto old = data;

    {
        const juce::ScopedLock sl (stateLock);
        std::swap (valuePopupData, old);
    }
}

juce::var Content::getValuePopupData() const
{
    // The copy is made before the lock is released; for an object it shares the object and adds a
    // reference to it.
    const juce::ScopedLock sl (stateLock);
    return valuePopupData;
}

//==============================================================================
void Content::addVisualGuide (const juce::var& guideData, const juce::var& guideColour)
{
    // Held while the listeners are told: one is not removed (nor, by its
    // destructor, deleted) on the message thread meanwhile.
    const juce::ScopedLock sl (stateLock);

    {

        if (const auto* a = guideData.getArray())
        {
            // The length of the array picks the shape: four numbers are a rectangle, two are a
            // line. The colour is read the same way for both.
            VisualGuide g;
            g.colour = ApiHelpers::getColourFromVar (guideColour);

            if (a->size() == 4)
            {
                g.area = ApiHelpers::getRectangleFromVar (guideData);
                g.kind = VisualGuide::Rectangle;
            }
            else if (a->size() == 2)
            {
                const auto x = ValueTreeReader::clampToFloat (ApiHelpers::toDoubleArgument (a->getReference (0)), 0.0f);
                const auto y = ValueTreeReader::clampToFloat (ApiHelpers::toDoubleArgument (a->getReference (1)), 0.0f);

                if (x != 0.0f && y == 0.0f)
                {
                    // A line is an area one pixel thick. With a content height of 400, [100, 0]
                    // becomes x 100, y 0, width 1, height 400. The height is read now, so a later
                    // setHeight does not stretch a guide that is already there.
                    g.area = { x, 0.0f, 1.0f, (float) height.load() };
                    g.kind = VisualGuide::VerticalLine;
                }
                else if (x == 0.0f)
                {
                    // With a content width of 600, [0, 50] becomes x 0, y 50, width 600, height 1.
                    // The kind stays the one a new VisualGuide starts with.
                    g.area = { 0.0f, y, (float) width.load(), 1.0f };
                }
            }

            guides.add (g);
        }
        else
        {
            // Any value that is not an array, such as 0, removes all guides; the listeners below
            // are told about that as well.
            guides.clearQuick();
        }
    }

    // The loop runs over a copy, since the lock is re-entrant: a listener that adds or removes
    // itself during the call changes the member list and not the one being walked.
    const auto listeners = screenshotListeners;

    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->visualGuidesChanged();
}

juce::Array<Content::VisualGuide> Content::getVisualGuides() const
{
    // Returns a copy, so the caller can walk the guides without holding the lock while a script
    // adds or clears some.
    const juce::ScopedLock sl (stateLock);
    return guides;
}

void Content::addScreenshotListener (ScreenshotListener* l)
{
    if (l == nullptr)
        return;

    const juce::ScopedLock sl (stateLock);
    // A listener registered twice is held once and so is told once about a change.
    screenshotListeners.addIfNotAlreadyThere (l);
}

void Content::removeScreenshotListener (ScreenshotListener* l)
{
    // Waits while another thread is inside addVisualGuide or makeScreenshot, because both keep
    // this lock during their listener calls. After the return no such call to the listener is
    // still running on another thread.
    const juce::ScopedLock sl (stateLock);
    screenshotListeners.removeAllInstancesOf (l);
}

void Content::makeScreenshot (const juce::var& area, const juce::File& directory, const juce::String& fileName)
{
    // Held while the listeners work (see addVisualGuide).
    const juce::ScopedLock sl (stateLock);
    const auto listeners = screenshotListeners;

    // Checked before the directory is created, so a call that nobody would answer leaves no empty
    // folder behind.
    if (listeners.isEmpty() || directory == juce::File())
        return;

    if (! directory.exists())
        directory.createDirectory();

    if (! directory.isDirectory())
        return;

    // An empty File means that the name was refused; then nothing is prepared or drawn.
    const auto target = ChildFiles::getChildFileInside (directory, fileName, false);

    if (target == juce::File())
        return;

    juce::Rectangle<float> r;

    // The area may be given as a component or as a rectangle. A component contributes its global
    // position, not the one relative to its parent, together with its own width and height.
    if (auto* c = dynamic_cast<ScriptComponent*> (area.getObject()))
    {
        const auto position = c->getGlobalPosition();
        const auto bounds = c->getPosition();
        r = { (float) position.x, (float) position.y, (float) bounds.getWidth(), (float) bounds.getHeight() };
    }
    else
    {
        r = ApiHelpers::getRectangleFromVar (area);
    }

    // Replaces an extension that is already there: "shot.jpg" becomes "shot.png", and a name such
    // as "v1.2" becomes "v1.png".
    const auto png = target.withFileExtension ("png");

    // Three separate passes: all listeners have started preparing before the first is asked to
    // finish, and all have finished before the first image is made. Merged into one loop, a
    // listener could draw while a later one is not ready.
    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->prepareScreenshot();

    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->finishScreenshotPreparation();

    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->makeScreenshot (png, r);
}

//==============================================================================
void Content::setSuspendTimerCallback (const juce::var& suspendFunction)
{
    // A value that is no function leaves the callback set before in place.
    if (! isCallable (suspendFunction))
        return;

    // Kept alive: a function written into the call has no other owner.
    auto holder = std::make_unique<WeakCallbackHolder> (getScriptProcessor(), nullptr, suspendFunction, 1);
    // Has to happen before the swap, because once the holder is in suspendCallback another thread
    // may copy it.
    holder->incRefCount();

    {
        const juce::ScopedLock sl (stateLock);
        std::swap (suspendCallback, holder);
    }

    // The old holder goes after the lock.
}

void Content::setPanelTimersSuspended (bool suspended)
{
    // The panels switch their timers first; the script's own callback is queued after that.
    for (auto* c : getComponentList())
        if (auto* panel = dynamic_cast<ScriptPanel*> (c))
            panel->setTimerSuspended (suspended);

    std::unique_ptr<WeakCallbackHolder> callback;

    {
        const juce::ScopedLock sl (stateLock);

        // A copy is taken so that the call below can run without stateLock, while a script may
        // replace the holder through setSuspendTimerCallback at the same time.
        if (suspendCallback != nullptr)
            callback = std::make_unique<WeakCallbackHolder> (*suspendCallback);
    }

    if (callback != nullptr)
    {
        const juce::var flag (suspended);
        callback->callAsync (&flag, 1);
    }

    // The renewed desktop copy tells scripts that no interface is under the
    // mouse any more while the timers rest.
    if (juce::MessageManager::existsAndIsCurrentThread())
        DesktopStateCopy::refresh();
}

void Content::registerPanelPopup (ScriptComponent* panel, bool closeOtherPopups)
{
    // Weak references: a panel deleted before its turn comes reads as null below and is skipped.
    juce::Array<juce::WeakReference<ConstScriptingObject>> toClose;

    {
        const juce::ScopedLock sl (stateLock);

        // The swap empties the member list and hands its entries to toClose in one step, so the
        // new panel added next starts a fresh list.
        if (closeOtherPopups)
            popupPanels.swapWith (toClose);

        popupPanels.add (panel);
    }

    // Runs after the lock is released, because closeAsPopup is the panel's own code. The panel
    // being registered may be among the old entries; the comparison keeps it open.
    for (auto& ref : toClose)
        if (auto* p = dynamic_cast<ScriptPanel*> (ref.get()); p != nullptr && p != panel)
            p->closeAsPopup();
}

int Content::getNumPopupPanels() const
{
    const juce::ScopedLock sl (stateLock);
    return popupPanels.size();
}

//==============================================================================
void Content::setKeyPressCallback (const juce::var& keyPressDescription, const juce::var& callback)
{
    auto r = juce::Result::ok();
    const auto key = ApiHelpers::getKeyPress (keyPressDescription, &r);

    // A description the reader rejects registers and removes nothing.
    if (r.failed())
        return;

    const auto callable = isCallable (callback);
    // Declared outside the locked block, so the replaced function is released after the lock.
    juce::var old;

    {
        const juce::ScopedLock sl (stateLock);

        for (int i = 0; i < keyPressCallbacks.size(); ++i)
        {
            // A key has at most one entry: a match is replaced or removed and the method returns.
            // That return also makes the removal inside the loop harmless, as the index is not
            // used again.
            auto& entry = keyPressCallbacks.getReference (i);

            if (entry.key == key)
            {
                if (callable)
                {
                    old = std::exchange (entry.callback, callback);
                }
                else
                {
                    old = entry.callback;
                    keyPressCallbacks.remove (i);
                }

                return;
            }
        }

        // Reached when the key has no entry yet; a value that is no function then has nothing to
        // remove.
        if (callable)
            keyPressCallbacks.add ({ key, callback });
    }
}

juce::Array<Content::KeyPressCallback> Content::getKeyPressCallbacks() const
{
    const juce::ScopedLock sl (stateLock);
    return keyPressCallbacks;
}

juce::var Content::getKeyPressCallback (const juce::KeyPress& key) const
{
    const juce::ScopedLock sl (stateLock);

    // The function is returned as a var of its own, which keeps it alive even if the entry is
    // replaced right after the lock is released.
    for (const auto& entry : keyPressCallbacks)
        if (entry.key == key)
            return entry.callback;

    return {};
}

//==============================================================================
template <typename F>
bool Content::askRebuildListeners (F&& f)
{
    // A script's audio-thread callback gets no answer: the listeners answer
    // on the message thread, and neither the lock nor the copy of the list
    // belongs on the audio thread.
    auto* owner = getScriptProcessor();
    // Each step may be null, and then no audio thread is known and the listeners are asked. The
    // handler is fetched only if it exists already.
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;

    if (guard != nullptr && guard->isAudioThread())
        return false;

    // Held while the listeners answer: a listener is not removed (nor, by
    // its destructor, deleted) on the message thread meanwhile.
    const juce::ScopedLock sl (stateLock);
    const auto listeners = rebuildListeners;

    // The first listener that answers true ends the search; later ones are not asked. A listener
    // deleted since it registered reads as null and is skipped.
    for (const auto& ref : listeners)
        if (auto* l = ref.get())
            if (f (*l))
                return true;

    return false;
}

juce::var Content::getComponentUnderDrag()
{
    juce::var result;

    askRebuildListeners ([&result] (RebuildListener& l)
    {
        // Each listener writes into an answer of its own, so one that fills it in and then returns
        // false leaves no trace in the result.
        juce::var answer;

        if (! l.onDragAction (DragAction::Query, nullptr, answer))
            return false;

        result = answer;
        return true;
    });

    // Void when no listener took the query, as on an audio thread; the script method turns that
    // into an empty text.
    return result;
}

bool Content::refreshDragImage()
{
    return askRebuildListeners ([] (RebuildListener& l)
    {
        juce::var unused;
        return l.onDragAction (DragAction::Repaint, nullptr, unused);
    });
}

bool Content::startInternalDrag (ScriptComponent* source, const juce::var& dragData)
{
    return askRebuildListeners ([source, &dragData] (RebuildListener& l)
    {
        // onDragAction may change the var it is given, so each listener gets a fresh copy and the
        // caller's value keeps what it held.
        auto data = dragData;
        return l.onDragAction (DragAction::Start, source, data);
    });
}

//==============================================================================
void Content::callAfterDelay (int milliseconds, const juce::var& function, const juce::var& thisObject)
{
    WeakCallbackHolder holder (getScriptProcessor(), nullptr, function, 0);

    // A value that is no function ends the call here, before a timer is made.
    if (! holder.hasFunction())
        return;

    // Kept alive until the call: a function written into the call itself has
    // no other owner.
    holder.incRefCount();

    if (thisObject.isObject())
        holder.setThisObject (thisObject);

    // The lambda carries its own copy of the holder, as the local one is gone when this method
    // returns, long before the delay is over.
    new DelayedFunctionCaller ([holder]() mutable { holder.callAsync (nullptr, 0); }, milliseconds);
}

juce::var Content::getScreenBounds (bool totalArea) const
{
    // One snapshot is taken and read, so the method needs no desktop access on the script's
    // thread. The result is an array in the order x, y, width, height.
    const auto s = DesktopStateCopy::get();
    const auto r = totalArea ? s.totalArea : s.userArea;
    juce::Array<juce::var> a { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
    return a;
}

//==============================================================================
juce::File Content::getUserPresetFolder() const
{
    auto* owner = getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
    auto* handler = mc != nullptr ? mc->getProjectHandler() : nullptr;

    if (handler == nullptr)
        return {};

    // An empty folder is answered before the redirect is looked up, so callers can test for an
    // empty File to learn that there is no preset folder.
    const auto folder = handler->getSubDirectory (FileHandlerBase::UserPresets);
    return folder == juce::File() ? juce::File() : FileHandlerBase::getFolderOrRedirect (folder);
}

void Content::storeAllControlsAsPreset (const juce::String& fileName, const juce::ValueTree& automationData)
{
    juce::File target;
    // An absolute path is used as it is given. A relative one is resolved in the user-preset
    // folder and stays empty when there is none.
    const auto relative = ! juce::File::isAbsolutePath (fileName);

    if (! relative)
        target = juce::File (fileName);
    else if (const auto folder = getUserPresetFolder(); folder != juce::File())
        target = ChildFiles::getChildFileInside (folder, fileName, false);

    // An empty name, a folder, or a name that leads out of the user-preset
    // folder: nothing to write.
    if (target == juce::File() || target.isDirectory())
        return;

    auto* module = getOwnerAsProcessor();
    auto entry = exportAsValueTree();
    // Set before both branches below, because the search for an existing entry reads the id back
    // from this tree.
    entry.setProperty (processorId, module != nullptr ? module->getId() : juce::String(), nullptr);

    if (! target.existsAsFile())
    {
        juce::ValueTree preset ("Preset");
        preset.appendChild (entry, nullptr);

        // A ValueTree has one parent at most, so a copy is appended and the caller's tree stays
        // where it is. The automation data goes into a newly created file; an existing one does
        // not receive it.
        if (automationData.isValid())
            preset.appendChild (automationData.createCopy(), nullptr);

        if (relative)
            target.getParentDirectory().createDirectory();

        UserPresetFiles::writePresetFile (target, preset);
        return;
    }

    // Another file (not XML, or XML of something else than a preset) stays
    // as it is.
    auto preset = ValueTreeReader::readXmlFile (target);

    if (! preset.hasType ("Preset"))
    {
        if (composesMisuseTexts())
            dropMisuseText (target.getFullPathName() + " is not a valid .xml file");

        return;
    }

    // One file can hold entries of several modules. The entry with this module's id is overwritten
    // with the new properties and children, or a new one is appended; the others are written back
    // as they were read.
    if (auto existing = preset.getChildWithProperty (processorId, entry[processorId]); existing.isValid())
        existing.copyPropertiesAndChildrenFrom (entry, nullptr);
    else
        preset.appendChild (entry, nullptr);

    UserPresetFiles::writePresetFile (target, preset);
}

void Content::restoreAllControlsFromPreset (const juce::String& fileName)
{
    auto* module = getOwnerAsProcessor();
    const auto id = module != nullptr ? module->getId() : juce::String();
    // The suffix has seven characters: "Lead.preset" becomes "Lead". The search accepts both
    // forms, so a script can pass the name with or without it.
    const auto withoutExtension = fileName.endsWithIgnoreCase (".preset") ? fileName.dropLastCharacters (7) : fileName;

    juce::ValueTree entry;
    const auto folder = getUserPresetFolder();
    // Without a folder this is an invalid tree, which has no children, so the loop does not run.
    const auto collection = folder != juce::File() ? UserPresetFiles::createPresetCollection (folder) : juce::ValueTree();

    for (const auto& presetNode : collection)
    {
        const auto name = presetNode[fileNameId].toString();

        if (name != fileName && name != withoutExtension)
            continue;

        // The entries of a file node sit in its preset tree.
        entry = presetNode.getChildWithProperty (processorId, id);

        // The entry is looked for directly below the file node first and then in the node's
        // "Preset" child.
        if (! entry.isValid())
            entry = presetNode.getChildWithName ("Preset").getChildWithProperty (processorId, id);

        // The first file with a matching name ends the search, even if it holds no entry for this
        // module.
        break;
    }

    if (! entry.isValid() && composesMisuseTexts())
        dropMisuseText ("Preset ID not found");

    // Runs without a match too; the overload then receives an invalid tree.
    restoreAllControlsFromPreset (entry);
}

} // namespace ScriptingApi
} // namespace vantor
