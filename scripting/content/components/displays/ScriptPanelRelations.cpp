// The panel over time and its relations: the timer, the loading callback,
// Lottie animations, popups, child panels and values changed with undo.

#include "scripting/content/components/displays/ScriptPanel.h"
#include "frontend/controller/ControlUndoManager.h"

#include "core/compression/ValueTreeReader.h"
#include "core/lottie/RLottieManager.h"
#include "frontend/controller/MainController.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/controls/MacroControlledObject.h"

namespace vantor
{
namespace ScriptingApi
{

//==============================================================================
void Content::ScriptPanel::setTimerCallback (const juce::var& callback)
{
    // The holder is copied when a queued tick runs, not when it is posted, so a function set here
    // is also the one used by a tick that is already waiting.
    replaceCallback (timerCallbackHolder, callback, 0, false, "timerCallback");
}

void Content::ScriptPanel::startTimerFromScript (int milliseconds)
{
    // This method and the other timer methods below take timerLock before they touch messageSide,
    // since script code and the message thread can both ask for its state. The tick itself does
    // not take this lock.
    const juce::ScopedLock sl (timerLock);
    messageSide->start (milliseconds);
}

void Content::ScriptPanel::stopTimerFromScript()
{
    const juce::ScopedLock sl (timerLock);
    messageSide->stop();
}

void Content::ScriptPanel::setTimerSuspended (bool shouldBeSuspended)
{
    const juce::ScopedLock sl (timerLock);
    messageSide->suspendTimer (shouldBeSuspended);
}

bool Content::ScriptPanel::isTimerSuspended() const
{
    const juce::ScopedLock sl (timerLock);
    return messageSide->isSuspended();
}

int Content::ScriptPanel::getTimerInterval() const
{
    const juce::ScopedLock sl (timerLock);
    return messageSide->getRequestedInterval();
}

bool Content::ScriptPanel::isTimerRunning() const
{
    const juce::ScopedLock sl (timerLock);
    return messageSide->isTimerRunning();
}

void Content::ScriptPanel::MessageSide::timerCallback()
{
    JavascriptProcessor* processor = nullptr;
    JavascriptThreadPool* pool = nullptr;

    // Both pointers stay null when the panel can't be reached or has no controller. The tick then
    // ends without a job, as it does when there is no thread pool yet.
    link->withPanel ([&processor, &pool] (ScriptPanel& panel)
    {
        if (auto* mc = panel.getMainControllerOfPanel())
        {
            processor = panel.getJavascriptProcessorOfPanel();
            pool = mc->getJavascriptThreadPoolIfBuilt();
        }
    });

    if (processor == nullptr || pool == nullptr)
        return;

    // The tick only posts the job: the callback's engine and function are
    // looked at where the job runs, under the script lock, which a
    // compilation holds while it deletes them (here, on the message thread,
    // they may be going at this very moment).
    pool->addJob (JavascriptThreadPool::Task::LowPriorityCallback, processor,
                  [l = link] (JavascriptProcessor& p)
                  {
                      // The job carries the link, not the panel, so a panel that went away between
                      // tick and job is simply not found. The function is copied inside withPanel
                      // and called after it, which keeps the script's run time out of that access.
                      // No copy counts as success.
                      std::unique_ptr<WeakCallbackHolder> callback;
                      l->withPanel ([&callback] (ScriptPanel& panel) { callback = panel.copyCallback (panel.timerCallbackHolder); });
                      return callback != nullptr ? (*callback) (&p) : juce::Result::ok();
                  });
}

//==============================================================================
void Content::ScriptPanel::setLoadingCallback (const juce::var& callback)
{
    auto* mc = getMainControllerOfPanel();

    // A value that can't be called, such as undefined or a number, takes the path below and
    // removes the callback.
    if (isCallableValue (callback) && mc != nullptr)
    {
        // The listener is made once and kept. A second call with another function only swaps the
        // function, so a state change is not reported twice.
        if (loadingListener == nullptr)
            loadingListener = std::make_unique<LoadingListener> (mc->getSampleManager(), link);

        replaceCallback (loadingCallback, callback, 1, true, "loadingCallback");
        return;
    }

    // Removing takes both parts away, the listener and the function, because hasLoadingCallback()
    // asks for both. The listener's deletion is handed to the message thread instead of happening
    // in the calling thread.
    deleteOnMessageThread (std::move (loadingListener));
    replaceCallback (loadingCallback, {}, 1, true, "loadingCallback");
}

bool Content::ScriptPanel::hasLoadingCallback() const
{
    const juce::ScopedLock sl (callbackLock);
    return loadingListener != nullptr && loadingCallback.hasFunction();
}

void Content::ScriptPanel::LoadingListener::onPreloadStateChanged (bool isPreloading)
{
    std::unique_ptr<WeakCallbackHolder> callback;

    // Only the copy is made while the panel is held; the script function runs afterwards. A
    // callback replaced during that call therefore takes effect from the next state change on.
    link->withPanel ([&callback] (ScriptPanel& panel) { callback = panel.copyCallback (panel.loadingCallback); });

    if (callback != nullptr)
        callback->callWithValue (isPreloading);
}

//==============================================================================
void Content::ScriptPanel::setAnimation (const juce::String& base64LottieAnimation)
{
    // The new animation is built completely before animationLock is taken, so readers don't wait
    // while the data is parsed. With an empty text or no controller it stays null, and the swap
    // below then removes the current animation.
    std::unique_ptr<RLottieAnimation> created;
    auto* mc = getMainControllerOfPanel();

    if (base64LottieAnimation.isNotEmpty() && mc != nullptr)
    {
        auto manager = mc->getRLottieManager();
        created = std::make_unique<RLottieAnimation> (manager.get(), base64LottieAnimation);

        if (created->getScaleFactor() != 2.0f)
            created->setScaleFactor (2.0f);

        // The size comes from the panel's own properties, with 0 for a value that can't be read as
        // a number.
        created->setSize (ValueTreeReader::toInt (getPropertyByName ("width"), 0), ValueTreeReader::toInt (getPropertyByName ("height"), 0));
    }

    bool hasOne = false;

    {
        const juce::ScopedLock sl (animationLock);
        // After the swap, created holds the previous animation and the member holds the new one or
        // null. Readers under the lock see one or the other, never a half-built state.
        std::swap (animation, created);

        if (animation != nullptr)
        {
            animation->setFrame (0);
            hasOne = true;
        }
    }

    // The old animation goes here, outside the lock.
    created.reset();

    if (hasOne)
    {
        // This step takes animationLock itself and fills the data before the draw actions are
        // flushed. After a removal it is skipped; getAnimationData() refreshes the values when
        // they are next read.
        refreshAnimationData();

        if (graphics != nullptr)
            graphics->getDrawHandler().flushDrawActions();
    }

    // Sent after a removal too, so that listeners learn that there is nothing left to show.
    sendAnimationChange (false);
}

void Content::ScriptPanel::setAnimationFrame (int numFrame)
{
    if (! withAnimation ([numFrame] (RLottieAnimation& a) { a.setFrame (numFrame); }))
        return;

    // The data reads the frame back from the animation instead of storing numFrame, so it shows
    // what the animation really took.
    refreshAnimationData();

    if (graphics != nullptr)
        graphics->getDrawHandler().flushDrawActions();
}

void Content::ScriptPanel::refreshAnimationData()
{
    // One hold of the lock covers all four values, so they describe the same animation even if
    // setAnimation() swaps it on another thread.
    const juce::ScopedLock sl (animationLock);

    // The existing object is filled again instead of being replaced. A script that kept the result
    // of getAnimationData() sees the new frame in it without asking again; only the first call
    // makes an object.
    juce::DynamicObject::Ptr data = animationData.getDynamicObject();

    if (data == nullptr)
        data = new juce::DynamicObject();

    if (animation != nullptr)
    {
        data->setProperty ("active", animation->isValid());
        data->setProperty ("currentFrame", animation->getCurrentFrame());
        data->setProperty ("numFrames", animation->getNumFrames());
        data->setProperty ("frameRate", animation->getFrameRate());
    }
    else
    {
        data->setProperty ("active", false);
        data->setProperty ("currentFrame", 0);
        data->setProperty ("numFrames", 0);
        data->setProperty ("frameRate", 0);
    }

    animationData = juce::var (data.get());
}

juce::var Content::ScriptPanel::getAnimationData()
{
    refreshAnimationData();
    const juce::ScopedLock sl (animationLock);
    return animationData;
}

bool Content::ScriptPanel::isAnimationActive() const
{
    const juce::ScopedLock sl (animationLock);
    // setAnimation() stores an animation without asking whether its data was usable, so having one
    // is not enough.
    return animation != nullptr && animation->isValid();
}

void Content::ScriptPanel::addAnimationListener (AnimationListener* l)
{
    const juce::ScopedLock sl (animationLock);

    // Adding a listener twice leaves one entry, so it is told once for each change.
    for (auto& existing : animationListeners)
        if (existing.get() == l)
            return;

    animationListeners.add (l);
}

void Content::ScriptPanel::removeAnimationListener (AnimationListener* l)
{
    const juce::ScopedLock sl (animationLock);
    animationListeners.removeAllInstancesOf (l);
}

void Content::ScriptPanel::sendAnimationChange (bool paintRoutineChanged)
{
    // Called under the lock: a widget wrapper leaves the list on the message
    // thread while the script's thread may be telling it, and once
    // removeAnimationListener has returned it is told nothing more (off the
    // message thread a listener only posts its work).
    const juce::ScopedLock sl (animationLock);

    for (int i = 0; i < animationListeners.size(); ++i)
    {
        // An entry is empty once its listener was deleted, and is passed over. The size is read
        // again on each turn, so a listener that leaves the list during its call can't make the
        // loop read past the end.
        if (auto* l = animationListeners.getReference (i).get())
        {
            if (paintRoutineChanged)
                l->paintRoutineChanged();
            else
                l->animationChanged();
        }
    }
}

//==============================================================================
void Content::ScriptPanel::repaintPanelsInside()
{
    // The search starts with this panel, so it is repainted along with the panels below it.
    for (auto* c : getSelfAndChildComponents ("ScriptPanel"))
        if (auto* panel = dynamic_cast<ScriptPanel*> (c))
            panel->repaintOrDefer();
}

void Content::ScriptPanel::showAsPopup (bool closeOtherPopups)
{
    // The flag is set before the content and the widgets are told, so code that runs in response
    // already finds the panel shown.
    shownAsPopup.store (true);

    if (auto* c = getContent())
        c->registerPanelPopup (this, closeOtherPopups);

    repaintPanelsInside();
    requestWidgetUpdate();
}

void Content::ScriptPanel::closeAsPopup()
{
    shownAsPopup.store (false);
    repaintPanelsInside();
    requestWidgetUpdate();
}

void Content::ScriptPanel::setPopupData (const juce::var& jsonData, const juce::var& position)
{
    auto error = juce::Result::ok();
    const auto area = ApiHelpers::getIntRectangleFromVar (position, &error);
    juce::var old;

    {
        const juce::ScopedLock sl (popupLock);
        // The former data moves into a variable declared outside this block. If this was its last
        // reference, the object is deleted after popupLock is free.
        old = std::exchange (popupData, jsonData);
        popupBounds = area;
    }

    // The error is thrown last: with an unreadable position the data and the resulting area are
    // already stored, and the lock is released.
    if (error.failed())
        throw error.getErrorMessage();
}

juce::var Content::ScriptPanel::getPopupData() const
{
    const juce::ScopedLock sl (popupLock);
    return popupData;
}

juce::Rectangle<int> Content::ScriptPanel::getPopupBounds() const
{
    const juce::ScopedLock sl (popupLock);
    return popupBounds;
}

//==============================================================================
Content::ScriptPanel* Content::ScriptPanel::addChildPanel()
{
    Ptr child (new ScriptPanel (this));

    // As the content's factory does: later changes of its defaults and ids
    // are made under the design's write side (the widgets read them).
    child->finishPropertyLayout();

    {
        const juce::ScopedLock sl (popupLock);
        // The list holds a reference of its own, which keeps the returned plain pointer valid
        // after the local one ends. The child is in the list before the change is announced, and
        // is marked registered only after that.
        childPanels.add (child);
    }

    addSubComponentChange (child.get(), true);
    child->registered.store (true);
    return child.get();
}

bool Content::ScriptPanel::removeFromParent()
{
    auto* parent = getParentPanel();

    if (parent == nullptr)
        return false;

    // The parent's list may hold the last reference. Without this one, removeObject() could delete
    // the panel before parentPanel is cleared below.
    Ptr keepAlive (this);

    {
        const juce::ScopedLock sl (parent->popupLock);

        if (! parent->childPanels.contains (this))
            return false;
    }

    // Announced without the lock and while the child is still in the parent's list, so code
    // reacting to it can still find the child and read the list.
    parent->addSubComponentChange (this, false);

    {
        const juce::ScopedLock sl (parent->popupLock);
        parent->childPanels.removeObject (this);
    }

    // From here on getParentPanel() gives null, so a second call returns false at the top.
    parentPanel = nullptr;
    return true;
}

juce::var Content::ScriptPanel::getChildPanelList() const
{
    // The script gets a list of its own whose entries hold references: children added or removed
    // later don't change it, and a removed child lives as long as the list does.
    juce::Array<juce::var> list;
    const juce::ScopedLock sl (popupLock);

    for (auto* child : childPanels)
        list.add (juce::var (child));

    return list;
}

Content::ScriptPanel* Content::ScriptPanel::getParentPanel() const
{
    return dynamic_cast<ScriptPanel*> (parentPanel.get());
}

juce::var Content::ScriptPanel::getParentPanelVar() const
{
    if (auto* parent = getParentPanel())
        return juce::var (parent);

    return {};
}

int Content::ScriptPanel::getNumChildPanels() const
{
    const juce::ScopedLock sl (popupLock);
    return childPanels.size();
}

Content::ScriptPanel* Content::ScriptPanel::getChildPanel (int index) const
{
    const juce::ScopedLock sl (popupLock);
    // An index outside the list, negative ones included, gives null.
    return childPanels[index].get();
}

//==============================================================================
void Content::ScriptPanel::setPanelValueWithUndo (const juce::var& oldValue, const juce::var& newValue, const juce::var&)
{
    auto* mc = getMainControllerOfPanel();
    auto* c = getContent();

    if (mc == nullptr || c == nullptr)
        return;

    const auto index = c->getComponentIndex (getName());
    juce::UndoableAction* action = nullptr;

    // One object or array on either side is enough: going from 0.5 to [1, 2] takes this path,
    // while 0.2 to 0.8 becomes a plain control event.
    if (oldValue.isObject() || oldValue.isArray() || newValue.isObject() || newValue.isArray())
    {
        // The copies keep the undo step fixed, because the script may go on changing the object or
        // array it passed in.
        action = new PanelComplexDataUndoEvent (this, oldValue.clone(), newValue.clone(), index);
    }
    else
    {
        auto* module = getOwnerAsProcessor();

        if (module == nullptr)
            return;

        const auto o = ValueTreeReader::clampToFloat (ApiHelpers::toDoubleArgument (oldValue), 0.0f);
        const auto n = ValueTreeReader::clampToFloat (ApiHelpers::toDoubleArgument (newValue), 0.0f);
        // This event takes the new value before the old one, the reverse of
        // PanelComplexDataUndoEvent.
        action = new MacroControlledObject::UndoableControlEvent (module, index, n, o);
    }

    ControlUndoManager::perform (mc->getControlUndoManager(), action);
}

} // namespace ScriptingApi

//==============================================================================
PanelComplexDataUndoEvent::PanelComplexDataUndoEvent (ScriptingApi::Content::ScriptPanel* p, const juce::var& o,
                                                      const juce::var& n, int componentIndex)
    : oldValue (o), newValue (n), panel (p), index (componentIndex)
{
}

PanelComplexDataUndoEvent::~PanelComplexDataUndoEvent() = default;

bool PanelComplexDataUndoEvent::perform()
{
    // A redo runs through here as well, so the first change and each redo set the value in the
    // same way.
    return apply (newValue);
}

bool PanelComplexDataUndoEvent::undo()
{
    return apply (oldValue);
}

bool PanelComplexDataUndoEvent::apply (const juce::var& value)
{
    // The event can outlive its panel in the undo history. It then changes nothing and reports
    // failure.
    auto* p = dynamic_cast<ScriptingApi::Content::ScriptPanel*> (panel.get());

    if (p == nullptr)
        return false;

    // The value is set before changed() is called, so whatever reacts to the change reads the new
    // value.
    p->setValue (value);
    p->changed();
    return true;
}

} // namespace vantor
