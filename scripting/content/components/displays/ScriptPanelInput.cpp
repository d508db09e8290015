// The panel's input: mouse and file-drop callbacks, the cursor, the drag
// bounds and the two drags a script starts.

#include "scripting/content/components/displays/ScriptPanel.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"
#include "platform/dialogs/DialogSeam.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/LiteralIdentifier.h"
#include "scripting/objects/files/ScriptFile.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <algorithm>

namespace vantor
{
namespace ScriptingApi
{

void Content::ScriptPanel::replaceCallback (WeakCallbackHolder& target, const juce::var& function, int numArgs, bool highPriority,
                                            const char* sourceName)
{
    // Emptying a holder that holds nothing changes nothing (a release before
    // a recompile or a deletion empties every callback of every panel).
    if (! isCallableValue (function))
    {
        const juce::ScopedLock sl (callbackLock);

        if (! target.hasFunction() && target.getStoredArguments().isEmpty())
            return;
    }

    WeakCallbackHolder replacement (getScriptProcessor(), this, function, numArgs);
    replacement.incRefCount();
    replacement.setThisObjectRefCounted (this);
    replacement.setHighPriority (highPriority);
    const auto name = literalIdentifier (sourceName);

    {
        const juce::ScopedLock sl (callbackLock);
        std::swap (target, replacement);
        target.setSourceName (this, name);
    }

    // The old function goes with the replacement, after the lock.
}

std::unique_ptr<WeakCallbackHolder> Content::ScriptPanel::copyCallback (const WeakCallbackHolder& holder) const
{
    const juce::ScopedLock sl (callbackLock);

    if (! holder.hasFunction() || ! holder.hasEngine())
        return nullptr;

    return std::make_unique<WeakCallbackHolder> (holder);
}

void Content::ScriptPanel::deliverEvent (const WeakCallbackHolder& holder, const juce::var& eventObject)
{
    if (! isRegisteredOrListed())
        return;

    auto* c = getContent();

    if (c == nullptr || ! c->hasInitWindowClosed())
        return;

    auto callback = copyCallback (holder);

    if (callback == nullptr)
        return;

    // The pool runs the job at once on the message thread while the engine
    // is not running; otherwise it is queued, and the widget rewrites its
    // event objects in place meanwhile: a queued job gets a copy of its own.
    auto* mc = getMainControllerOfPanel();
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;
    const auto runsAtOnce = guard != nullptr && guard->getCurrentThreadKind() == MainController::KillStateHandler::ThreadKind::Message
                            && ! guard->isEngineRunning();

    callback->callWithValue (runsAtOnce ? eventObject : eventObject.clone());
}

namespace
{

// A move, an enter or exit or a drag: no click, double click, release or
// menu result (the widget writes those flags into every such event).
// The event objects' flags, named once (a name made from text is looked up
// in the process's string pool under its lock).
struct EventFlags
{
    const juce::Identifier clicked { "clicked" }, doubleClick { "doubleClick" }, mouseUp { "mouseUp" }, result { "result" },
        drag { "drag" }, hover { "hover" };
};

const EventFlags& eventFlags()
{
    static const EventFlags flags;
    return flags;
}

bool isMoveOrDrag (const juce::var& eventObject)
{
    auto* object = eventObject.getDynamicObject();

    if (object == nullptr)
        return false;

    const auto& properties = object->getProperties();
    const auto& f = eventFlags();

    for (const auto* flag : { &f.clicked, &f.doubleClick, &f.mouseUp })
    {
        const auto* value = properties.getVarPointer (*flag);

        if (value == nullptr || (bool) *value)
            return false;
    }

    return ! properties.contains (f.result);
}

bool hasFlag (const juce::var& eventObject, const juce::Identifier& flag)
{
    auto* object = eventObject.getDynamicObject();
    const auto* value = object != nullptr ? object->getProperties().getVarPointer (flag) : nullptr;
    return value != nullptr && (bool) *value;
}

// Two events of which the later stands for both: moves or drags of one
// kind, with the same hover state.
bool canMerge (const juce::var& earlier, const juce::var& later)
{
    const auto& f = eventFlags();
    return isMoveOrDrag (earlier) && isMoveOrDrag (later) && (bool) earlier.getProperty (f.drag, false) == (bool) later.getProperty (f.drag, false)
           && (bool) earlier.getProperty (f.hover, true) == (bool) later.getProperty (f.hover, true);
}

} // namespace

void Content::ScriptPanel::handleMouseEvent (const juce::var& eventObject)
{
    if (! isRegisteredOrListed())
        return;

    auto* c = getContent();

    if (c == nullptr || ! c->hasInitWindowClosed())
        return;

    auto* mc = getMainControllerOfPanel();
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;
    auto* pool = mc != nullptr ? mc->getJavascriptThreadPoolIfBuilt() : nullptr;
    auto* processor = getJavascriptProcessorOfPanel();
    const auto runsAtOnce = guard != nullptr && guard->getCurrentThreadKind() == MainController::KillStateHandler::ThreadKind::Message
                            && ! guard->isEngineRunning();

    if (runsAtOnce || pool == nullptr || processor == nullptr)
    {
        deliverEvent (mouseCallback, eventObject);
        return;
    }

    if (copyCallback (mouseCallback) == nullptr)
        return;

    const auto id = queueMouseEvent (eventObject);

    if (id == 0)
        return;

    // The job takes the waiting events, oldest first, where it runs, each
    // with the callback as it is then (looked at under the script lock),
    // until none waits or a call fails: every event that waits when a job
    // runs goes with it, whichever event's job it is (the job of a refused
    // event may have been taken meanwhile by a job posted before).
    const auto taken = pool->addJob (JavascriptThreadPool::Task::HighPriorityCallback, processor,
                                     [l = link] (JavascriptProcessor& p)
                                     {
                                         for (;;)
                                         {
                                             std::unique_ptr<WeakCallbackHolder> callback;
                                             juce::var event;
                                             bool tookOne = false;

                                             l->withPanel ([&callback, &event, &tookOne] (ScriptPanel& panel)
                                             {
                                                 tookOne = panel.takeQueuedMouseEvent (event);

                                                 if (tookOne)
                                                     callback = panel.copyCallback (panel.mouseCallback);
                                             });

                                             if (! tookOne)
                                                 return juce::Result::ok();

                                             if (callback == nullptr)
                                                 continue;

                                             callback->setStoredArguments ({ event });
                                             const auto r = (*callback) (&p);

                                             if (r.failed())
                                                 return r;
                                         }
                                     });

    if (! taken)
        dropRefusedMouseEvent (id);
}

void Content::ScriptPanel::dropRefusedMouseEvent (juce::uint64 id)
{
    // Dropped by the pool: the event it was to take goes too, when it still
    // waits (a job posted before may have taken it: the jobs take whatever
    // waits). Meanwhile other events may have come behind it: it is looked
    // up by its number, never taken from the end.
    const juce::ScopedLock sl (inputLock);

    const auto refused = std::find_if (queuedMouseEvents.begin(), queuedMouseEvents.end(),
                                       [id] (const QueuedMouseEvent& e) { return e.id == id; });

    if (refused == queuedMouseEvents.end())
        return;

    // A press that goes takes its release with it.
    if (hasFlag (refused->event, eventFlags().clicked))
    {
        ++releasesToDrop;

        if (unreleasedPresses > 0)
            --unreleasedPresses;
    }

    if (refused->isMove)
        --queuedMoves;

    queuedMouseEvents.erase (refused);
}

juce::uint64 Content::ScriptPanel::queueMouseEvent (const juce::var& eventObject)
{
    auto copy = eventObject.clone();
    const juce::ScopedLock sl (inputLock);

    // The release of a press that was dropped goes as well: the script
    // never hears a release without its press.
    if (hasFlag (copy, eventFlags().mouseUp) && releasesToDrop > 0)
    {
        --releasesToDrop;
        return 0;
    }

    if (! queuedMouseEvents.empty() && canMerge (queuedMouseEvents.back().event, copy))
    {
        queuedMouseEvents.back().event = std::move (copy);
        return 0;
    }

    // Counts the presses that came in and the releases that answer them.
    const auto admitted = [this, isPress = hasFlag (copy, eventFlags().clicked), isRelease = hasFlag (copy, eventFlags().mouseUp)]
    {
        if (isPress)
            ++unreleasedPresses;
        else if (isRelease && unreleasedPresses > 0)
            --unreleasedPresses;
    };

    if ((int) queuedMouseEvents.size() >= maxQueuedMouseEvents)
    {
        // Full: a click, press or release takes the place of the oldest
        // waiting move (the jobs posted take as many events as before); a
        // move goes.
        if (isMoveOrDrag (copy))
            return 0;

        if (queuedMoves > 0)
        {
            const auto oldestMove = std::find_if (queuedMouseEvents.begin(), queuedMouseEvents.end(),
                                                  [] (const QueuedMouseEvent& e) { return e.isMove; });
            jassert (oldestMove != queuedMouseEvents.end());
            const auto id = oldestMove->id;
            admitted();
            queuedMouseEvents.erase (oldestMove);
            --queuedMoves;
            queuedMouseEvents.push_back ({ id, std::move (copy), false });
            return 0;
        }

        // No move to give its place: a release still comes in, beyond the
        // bound, when it answers a press that came in (so at most one for
        // each such press); anything else goes, a press with its release.
        if (! hasFlag (copy, eventFlags().mouseUp) || unreleasedPresses == 0)
        {
            if (hasFlag (copy, eventFlags().clicked))
                ++releasesToDrop;

            return 0;
        }
    }

    admitted();
    const auto id = ++lastMouseEventId;
    const auto move = isMoveOrDrag (copy);
    queuedMouseEvents.push_back ({ id, std::move (copy), move });

    if (move)
        ++queuedMoves;

    return id;
}

bool Content::ScriptPanel::takeQueuedMouseEvent (juce::var& eventObject)
{
    const juce::ScopedLock sl (inputLock);

    if (queuedMouseEvents.empty())
        return false;

    if (queuedMouseEvents.front().isMove)
        --queuedMoves;

    eventObject = std::move (queuedMouseEvents.front().event);
    queuedMouseEvents.pop_front();
    return true;
}

int Content::ScriptPanel::getNumQueuedMouseEvents() const
{
    const juce::ScopedLock sl (inputLock);
    return (int) queuedMouseEvents.size();
}

void Content::ScriptPanel::handleFileDropEvent (const juce::var& fileObject)
{
    deliverEvent (fileDropCallback, fileObject);
}

void Content::ScriptPanel::setMouseCallback (const juce::var& callback)
{
    replaceCallback (mouseCallback, callback, 1, true, "mouseCallback");

    // Events meant for the last callback (a compilation discards the jobs
    // that were to take them) go as well; a job still posted finds none.
    const juce::ScopedLock sl (inputLock);
    queuedMouseEvents.clear();
    queuedMoves = 0;
}

void Content::ScriptPanel::setFileDropCallback (const juce::String& level, const juce::String& wildcard, const juce::var& callback)
{
    {
        const juce::ScopedLock sl (inputLock);
        fileDropExtension = wildcard;
        fileDropLevel = level;
    }

    replaceCallback (fileDropCallback, callback, 1, true, "fileDropCallback");
}

juce::String Content::ScriptPanel::getFileDropLevel() const
{
    const juce::ScopedLock sl (inputLock);
    return fileDropLevel;
}

juce::String Content::ScriptPanel::getFileDropExtension() const
{
    const juce::ScopedLock sl (inputLock);
    return fileDropExtension;
}

//==============================================================================
void Content::ScriptPanel::setMouseCursor (const juce::var& pathIcon, const juce::var& colour, const juce::var& hitPoint)
{
    auto info = getMouseCursorInfo();

    if (auto* path = dynamic_cast<ScriptingObjects::PathObject*> (pathIcon.getObject()))
    {
        info.path = path->getPath();
        info.colour = ApiHelpers::getColourFromVar (colour);

        if (! hitPoint.isArray() || hitPoint.size() != 2)
        {
            reportScriptError ("hitPoint must be a [x, y] array");
        }
        else
        {
            const auto x = ApiHelpers::toFloatArgument (hitPoint[0]);
            const auto y = ApiHelpers::toFloatArgument (hitPoint[1]);
            info.hitPoint = { x, y };

            if (! (x >= 0.0f && x < 1.0f && y >= 0.0f && y < 1.0f))
                reportScriptError ("hitPoint must be within [0, 0, 1, 1] area");
        }
    }
    else if (pathIcon.isString())
    {
        auto result = juce::Result::ok();
        info = MouseCursorInfo (ApiHelpers::cursorTypeFromName (pathIcon.toString(), &result));

        if (result.failed() && composesMisuseTexts())
            dropMisuseText (result.getErrorMessage());
    }
    else
    {
        reportScriptError ("pathIcon is not a path");
    }

    {
        const juce::ScopedLock sl (inputLock);
        mouseCursor = info;
    }

    cursorBroadcaster.sendMessage (juce::sendNotificationAsync, info);
}

Content::ScriptPanel::MouseCursorInfo Content::ScriptPanel::getMouseCursorInfo() const
{
    const juce::ScopedLock sl (inputLock);
    return mouseCursor;
}

void Content::ScriptPanel::setDraggingBounds (const juce::var& area)
{
    const juce::ScopedLock sl (inputLock);
    dragBounds = area;
}

juce::Rectangle<int> Content::ScriptPanel::getDragBounds() const
{
    const juce::ScopedLock sl (inputLock);
    return dragBounds.isArray() ? ApiHelpers::getIntRectangleFromVar (dragBounds) : juce::Rectangle<int>();
}

//==============================================================================
bool Content::ScriptPanel::startInternalDrag (const juce::var& dragData)
{
    if (auto* c = getContent())
        c->startInternalDrag (this, dragData);

    return true;
}

juce::StringArray Content::ScriptPanel::getFileDragPaths (const juce::var& fileOrFiles)
{
    juce::StringArray paths;

    auto add = [&paths] (const juce::var& v)
    {
        if (v.isString())
            paths.add (v.toString());
        else if (auto* f = dynamic_cast<ScriptingObjects::ScriptFile*> (v.getObject()))
            paths.add (f->getFile().getFullPathName());
    };

    if (auto* list = fileOrFiles.getArray())
        for (const auto& v : *list)
            add (v);
    else
        add (fileOrFiles);

    paths.removeEmptyStrings();
    return paths;
}

bool Content::ScriptPanel::startExternalFileDrag (const juce::var& fileOrFilesToDrag, bool /*moveOriginalFiles*/,
                                                  const juce::var& finishCallback)
{
    const auto paths = getFileDragPaths (fileOrFilesToDrag);

    if (paths.isEmpty())
        return false;

    std::function<void()> finished;

    if (isCallableValue (finishCallback))
    {
        const juce::WeakReference<ProcessorWithScriptingContent> owner (getScriptProcessor());
        const juce::WeakReference<ConstScriptingObject> self (this);
        const auto function = finishCallback;

        finished = [owner, self, function]
        {
            auto* p = owner.get();
            auto* panel = dynamic_cast<ScriptPanel*> (self.get());

            if (p == nullptr || panel == nullptr)
                return;

            WeakCallbackHolder holder (p, panel, function, 0);
            holder.setThisObjectRefCounted (panel);
            holder.callSync (nullptr, 0);
        };
    }

    // The drag belongs to the message thread; the files never move.
    auto start = [paths, finished]
    {
        platform::DialogSeam::performExternalFileDrag (paths, false, finished);
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
        start();
    else
        juce::MessageManager::callAsync (start);

    return true;
}

} // namespace ScriptingApi
} // namespace vantor
