#pragma once

// ScriptingApi::Content::ScriptPanel ("ScriptPanel"): a rectangle that the
// script draws itself, the general building block of scripted interfaces.
//
// Properties (indexes 27 to 40): "borderSize" 2.0, "borderRadius" 6.0,
// "opaque" false, "allowDragging" 0, "allowCallbacks" "No Callbacks",
// "popupMenuItems" "", "popupOnRightClick" true, "popupMenuAlign" false,
// "selectedPopupIndex" -1, "stepSize" 0.0, "enableMidiLearn" false,
// "holdIsRightClick" true, "isPopupPanel" false, "bufferToImage" false. The
// base defaults it replaces: "x" 4, "y" 5, "width" 100, "height" 50,
// "saveInPreset" false, "textColour" 0x23FFFFFF, "itemColour" and
// "itemColour2" 0x30000000; "isPluginParameter" and "linkedTo" are
// deactivated. One constant, "data": an empty object at construction that
// stays the same object for the panel's life (the content empties it before
// a recompilation).
//
// Painting (ScriptPanel.cpp): the paint routine is called with the panel's
// Graphics object, whose calls record draw actions into the object's
// handler; the handler is flushed once per call and the widget replays the
// published list on the message thread. A repaint asked on the message,
// sample-loading or script thread hands a low-priority paint job to the
// script thread pool; any other thread pushes a weak reference into the
// pool's deferred repaint queue, which the script thread drains. An audio
// thread only marks a pooled broadcaster (a fixed ring: a push into the
// pool's queue allocates on a thread's first push, and waking the pool
// locks), whose delivery on the message thread pushes the panel there. The routine runs only once onInit has finished, for a panel that
// is registered (made by the content or added as a child), that shows
// (unless forced) and whose scaled size is at least one pixel each way; it
// runs under a deadline of 5 seconds of its own. A repaint that the routine
// asks for itself (this.repaint() inside it) is not run inside it: it waits
// for the next tick of the pooled updater, which queues it for the script
// thread again, so a panel that repaints itself draws a frame at a time. The
// routine's error goes to the console, once while it repeats; the paint job
// itself succeeds, so that the pool does not discard the paints of other
// panels queued behind a failing one. "setImage"
// replaces the routine by one fixed picture for good (a later routine paints
// nothing).
//
// Input (ScriptPanelInput.cpp): the widget hands mouse and file events to
// handleMouseEvent and handleFileDropEvent, which become high-priority pool
// jobs of the script's callbacks; a job that is queued gets its own copy of
// the event object (the widget rewrites its objects in place), a call run
// at once gets the object itself. Mouse events wait for the script thread
// in a bounded list of the panel (a host may send moves far faster than a
// held script thread takes them): consecutive moves or drags wait as one,
// the latest; clicks, presses and releases keep their order. The cursor and its broadcaster, the drag
// bounds, the file-drop level and wildcard, internal and external drags.
//
// Over time and relations (ScriptPanelRelations.cpp): the timer (a
// suspendable message-thread timer whose ticks are low-priority pool jobs),
// the loading callback (the sample manager's preload state), Lottie
// animations with their listeners, popups and the content's popup list,
// child panels, and values changed with undo (PanelComplexDataUndoEvent for
// objects and arrays).
//
// Threads: script methods on the thread that runs the script (holding the
// script lock). repaintOrDefer from any thread (no heap or lock call on an
// audio thread). The callback holders, the loaded images, the animation and
// the popup state are kept under the panel's own locks, so the widget reads
// them on the message thread; the timer is started and stopped under its
// lock from the script's thread and suspended by the content on the message
// thread. The panel may be deleted on the script's thread: the timer, the
// pooled repaint wake-up and the loading listener then go to the message
// thread for deletion, and a tick or delivery already running finds the
// panel gone (PanelLink). Mouse and file events come from the message thread.

#include "core/lottie/RLottieAnimation.h"
#include "core/pools/PoolCollection.h"
#include "frontend/settings/GlobalSettingManager.h"
#include "frontend/threads/SampleManager.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/graphics/GraphicsObject.h"
#include "scripting/graphics/NamedImageArray.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "ui/infrastructure/messaging/LambdaBroadcaster.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"
#include "ui/infrastructure/messaging/SuspendableTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <deque>
#include <memory>

namespace vantor
{
namespace ScriptingApi
{

class Content::ScriptPanel : public Content::ScriptComponent,
                             public GlobalSettingManager::ScaleFactorListener,
                             public VantorJavascriptEngine::CyclicReferenceCheckBase,
                             public ScriptingObjects::GraphicsObject::Owner,
                             public JavascriptThreadPool::PanelRepaintTarget
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptPanel>;

    // The panel's mouse cursor: a standard cursor type (JUCE's
    // MouseCursor::StandardCursorType, 2 the normal arrow), or a path drawn
    // in a colour with its hot spot as a fraction of the cursor image.
    struct MouseCursorInfo
    {
        MouseCursorInfo() = default;
        explicit MouseCursorInfo (int type) : cursorType (type) {}

        int cursorType = 2;
        juce::Path path;
        juce::uint32 colour = 0xFFFFFFFF;
        juce::Point<float> hitPoint;
    };

    // What the widget hears of the animation and of the paint routine.
    class AnimationListener
    {
    public:
        virtual ~AnimationListener() { masterReference.clear(); }
        virtual void animationChanged() = 0;
        virtual void paintRoutineChanged() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (AnimationListener)
    };

    // A top-level panel of the content (registered; its node is the
    // content's node of that name).
    ScriptPanel (ProcessorWithScriptingContent* owner, Content* content, const juce::Identifier& name, int x, int y);

    // A child panel of parentPanel (same module and content, no name, not
    // registered until addChildPanel sets it).
    explicit ScriptPanel (ScriptPanel* parentPanel);

    ~ScriptPanel() override;

    //==========================================================================
    // Overrides of the component base.
    juce::StringArray getPropertyOptions (const juce::Identifier& id) const override;
    void prepareForRecompile() override;
    void resetValueToDefault() override;

    // A stored number clamped to "min" ... "max"; one that is not finite
    // (NaN, infinities, a text that is no number) reads as the default
    // ("defaultValue", within the range). A stored array or object (a
    // panel's value may be any data) stays as it is.
    juce::var getRestoredValue (const juce::var& stored) const override;

    // "min" ... "max" (within float's range; "max" at least "min").
    std::optional<juce::Range<double>> getValueRange() const override;
    void setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify) override;
    bool isAutomatable() const override { return true; }
    void hideDefaultProperties() override;
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptContentComponent* contentComponent, int index) override;
    void cancelPendingWork() override;
    bool isShowing (bool checkParents) const override;
    void sendRepaintMessage() override;

    // Empties the "data" object (the content's clean-up before a
    // recompilation).
    void clearDataObject();

    juce::var getDataObject() const;

    //==========================================================================
    // Painting (any thread; see the header comment).
    void repaintOrDefer();
    void repaintNow();

    // Runs the paint routine once (see the header comment); always true.
    // An error of the routine goes to resultText.
    bool runPaintRoutine (bool force, juce::Result& resultText);

    // After the control path wrote the value of a connected panel.
    void repaintFromControl();

    void setPaintRoutine (const juce::var& paintFunction);
    bool hasPaintRoutine() const;
    bool usesFixedImageClip() const noexcept { return fixedImage.load(); }

    DrawActions::Handler* getDrawActionHandler();
    ScriptingObjects::GraphicsObject* getGraphics() const noexcept { return graphics.get(); }

    // min (2, global scale x (2 with high-resolution panels, else 1)).
    float getCanvasScale() const;
    juce::Rectangle<int> getCanvasBounds() const;

    // The pool reference's image under the pretty name. A file from disk
    // (an absolute path) whose header states more than
    // DeferredImageStore::directPixels pixels is not decoded here: it is
    // loaded once its first drawing asks for it, reduced to twice the drawn
    // width, off the script thread (scripting/graphics/DeferredImages.h);
    // until then drawImage draws nothing of it, and once it is there (or
    // could not be decoded, when isImageLoaded turns false) the panel is
    // repainted.
    void loadImage (const juce::String& imageName, const juce::String& prettyName);
    void unloadAllImages();
    bool isImageLoaded (const juce::String& prettyName) const;
    int getNumLoadedImages() const;

    // The fixed image clipped to the panel's aspect (see the header comment).
    void setImage (const juce::String& imageName, int xOffset, int yOffset);

    // "popupMenuItems" split at its line breaks, empty and blank lines left
    // out.
    juce::StringArray getPopupMenuItems() const;

    // The graphics object's owner face.
    juce::Image getLoadedImage (const juce::String& prettyName) const override;
    bool askForPendingImage (const juce::String& prettyName, float drawnWidth) override;
    juce::Rectangle<int> getOwnerArea() const override;

    // The scale factor listener: nothing to do.
    void scaleFactorChanged (float) override {}

    // The cycle check: the data object, the paint routine and the children.
    void armCycleCheck() override;
    bool walkReferences (VantorJavascriptEngine::CyclicReferenceCheckBase::CycleCheckState& state,
                         const juce::Identifier& id) override;

    // Debug face: seven entries (data, childPanels, paintRoutine and the four
    // callbacks), built on first request.
    int getNumChildren() const override;
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getChild (int index) override;

    //==========================================================================
    // Input (ScriptPanelInput.cpp).

    // The widget's events (message thread; see the header comment).
    void handleMouseEvent (const juce::var& eventObject);

    // Mouse events waiting for the script thread (any thread): at most
    // maxQueuedMouseEvents (half the script pool's room for high-priority
    // callbacks: a burst of clicks while the script thread is busy is kept
    // whole); consecutive moves and drags wait as one, the latest. A full
    // list gives the place of its oldest move to a click, press or release;
    // without a move a release still comes in beyond the bound when it
    // answers a press that came in (at most one for each such press: a
    // flood of releases alone stays within the bound) while a press is
    // dropped together with its release.
    static constexpr int maxQueuedMouseEvents = 1024;
    int getNumQueuedMouseEvents() const;
    void handleFileDropEvent (const juce::var& fileObject);

    void setMouseCallback (const juce::var& callback);
    void setFileDropCallback (const juce::String& level, const juce::String& wildcard, const juce::var& callback);

    juce::String getFileDropLevel() const;
    juce::String getFileDropExtension() const;

    void setMouseCursor (const juce::var& pathIcon, const juce::var& colour, const juce::var& hitPoint);
    MouseCursorInfo getMouseCursorInfo() const;
    LambdaBroadcaster<MouseCursorInfo>& getCursorBroadcaster() noexcept { return cursorBroadcaster; }

    void setDraggingBounds (const juce::var& area);

    // The drag bounds: the rectangle of an array [x, y, w, h], else empty.
    juce::Rectangle<int> getDragBounds() const;

    bool startInternalDrag (const juce::var& dragData);

    // The paths of the argument (texts and File objects, or an array of
    // them); false when none, else the drag is started and true.
    bool startExternalFileDrag (const juce::var& fileOrFilesToDrag, bool moveOriginalFiles, const juce::var& finishCallback);

    // The paths of a text, a File object or an array of them.
    static juce::StringArray getFileDragPaths (const juce::var& fileOrFiles);

    //==========================================================================
    // Timer, loading callback, animations, popups, children and undo
    // (ScriptPanelRelations.cpp).
    void setTimerCallback (const juce::var& callback);

    // A negative interval stops the timer (as stopTimer).
    void startTimerFromScript (int milliseconds);
    void stopTimerFromScript();

    // The content's suspension of the panel timers (message thread).
    void setTimerSuspended (bool shouldBeSuspended);
    bool isTimerSuspended() const;
    int getTimerInterval() const;
    bool isTimerRunning() const;

    void setLoadingCallback (const juce::var& callback);
    bool hasLoadingCallback() const;


    void setAnimation (const juce::String& base64LottieAnimation);
    void setAnimationFrame (int numFrame);
    juce::var getAnimationData();
    bool isAnimationActive() const;

    // Calls f (RLottieAnimation&) under the animation's lock while one
    // exists; whether it did.
    template <typename F>
    bool withAnimation (F&& f) const
    {
        const juce::ScopedLock sl (animationLock);

        if (animation == nullptr)
            return false;

        f (*animation);
        return true;
    }

    void addAnimationListener (AnimationListener* l);
    void removeAnimationListener (AnimationListener* l);

    void showAsPopup (bool closeOtherPopups);
    void closeAsPopup();
    void setIsModalPopup (bool shouldBeModal) noexcept { modalPopup.store (shouldBeModal); }
    bool isModalPopup() const noexcept { return modalPopup.load(); }
    bool isShownAsPopup() const noexcept { return shownAsPopup.load(); }

    // Stores the data, then the bounds; a bad position throws its text.
    void setPopupData (const juce::var& jsonData, const juce::var& position);
    juce::var getPopupData() const;
    juce::Rectangle<int> getPopupBounds() const;

    ScriptPanel* addChildPanel();
    bool removeFromParent();
    juce::var getChildPanelList() const;
    juce::var getParentPanelVar() const;
    ScriptPanel* getParentPanel() const;
    int getNumChildPanels() const;
    ScriptPanel* getChildPanel (int index) const;

    void setPanelValueWithUndo (const juce::var& oldValue, const juce::var& newValue, const juce::var& actionName);

    bool isRegistered() const noexcept { return registered.load(); }

    // Registered, or in the content's component list.
    bool isRegisteredOrListed() const;

private:
    // The panel as the message-thread callbacks reach it. The panel may be
    // deleted on the script's thread while the message thread is inside one
    // of them: the destructor clears the pointer under the lock, and a
    // callback reads it and copies what it needs under the same lock (never
    // running script code or posting while it holds it), so the deleting
    // thread waits at most for that copy.
    struct PanelLink
    {
        explicit PanelLink (ScriptPanel& p) : panel (&p) {}

        // Calls f (ScriptPanel&) under the lock while the panel exists.
        template <typename F>
        void withPanel (F&& f)
        {
            const juce::ScopedLock sl (lock);

            if (panel != nullptr)
                f (*panel);
        }

        void detach()
        {
            const juce::ScopedLock sl (lock);
            panel = nullptr;
        }

        // Queues the panel's repaint for the script thread while it exists
        // (the pooled wake-up and a decoded picture; any thread).
        void queueRepaint();

        juce::CriticalSection lock;
        ScriptPanel* panel;
    };

    // What a deferred picture tells when it was decoded (or failed): the
    // panel is repainted, if it is still there.
    struct ImageWaiter : public DeferredImage::Listener
    {
        explicit ImageWaiter (std::shared_ptr<PanelLink> l) : link (std::move (l)) {}
        void deferredImageChanged() override;
        std::shared_ptr<PanelLink> link;
    };

    // The timer and the pooled repaint wake-up, which the message thread
    // calls into. It outlives the panel until the message thread deletes it
    // (a tick or a delivery may be running when the panel goes).
    struct MessageSide : public SuspendableTimer,
                         public PooledUIUpdater::Listener
    {
        explicit MessageSide (std::shared_ptr<PanelLink> l) : link (std::move (l)) {}
        void timerCallback() override;
        void handlePooledMessage (PooledUIUpdater::Broadcaster*) override;

        std::shared_ptr<PanelLink> link;
        PooledUIUpdater::Broadcaster repaintWake;
    };

    // Told by the sample manager while a loading callback is set; deleted on
    // the message thread, like the message side.
    struct LoadingListener : public MainController::SampleManager::PreloadListener
    {
        LoadingListener (MainController::SampleManager& m, std::shared_ptr<PanelLink> l) : PreloadListener (m), link (std::move (l)) {}
        void onPreloadStateChanged (bool isPreloading) override;
        std::shared_ptr<PanelLink> link;
    };

    // Deletes the object on the message thread: at once there (or when no
    // message loop exists), else through a posted message.
    template <typename T>
    static void deleteOnMessageThread (std::unique_ptr<T> object);

    static bool isCallableValue (const juce::var& v)
    {
        return dynamic_cast<WeakCallbackHolder::CallableObject*> (v.getObject()) != nullptr;
    }

    void initPanel();
    void registerPanelMethods();
    MainController* getMainControllerOfPanel() const;
    JavascriptProcessor* getJavascriptProcessorOfPanel() const;

    // The low-priority job rule of the thread pool for a paint or a repaint.
    void addLowPriorityJob (const JavascriptThreadPool::TaskFunction& f);

    // A copy of a callback holder (null when it has none), under the lock.
    std::unique_ptr<WeakCallbackHolder> copyCallback (const WeakCallbackHolder& holder) const;

    // Replaces a holder under the lock (the old one goes after it).
    void replaceCallback (WeakCallbackHolder& target, const juce::var& function, int numArgs, bool highPriority,
                          const char* sourceName);

    // Hands the event to the callback (see the header comment).
    void deliverEvent (const WeakCallbackHolder& holder, const juce::var& eventObject);

    // Message thread: adds a copy of the event to the waiting mouse events
    // (merged into a waiting move or drag, or in place of the oldest move
    // when the list is full, or dropped; see maxQueuedMouseEvents); the
    // number of the event when it was added at the end, so that a job must
    // be posted to take it, else 0.
    juce::uint64 queueMouseEvent (const juce::var& eventObject);

    // After the pool refused the job of the event of that number: removes
    // that event if it still waits (a job posted before may have taken it).
    void dropRefusedMouseEvent (juce::uint64 id);

    // Script thread: takes the oldest waiting mouse event.
    bool takeQueuedMouseEvent (juce::var& eventObject);

    // A failure of the paint routine on the console, unless it is the one
    // the last run reported.
    void reportPaintError (const juce::Result& result);

    void refreshAnimationData();
    void repaintPanelsInside();
    void sendAnimationChange (bool paintRoutineChanged);

    // The deferred repaint queue's entry (script thread).
    void repaintPanel() override { repaintOrDefer(); }

    // Mouse cursor and file-drop settings.
    mutable juce::CriticalSection inputLock;
    MouseCursorInfo mouseCursor;
    LambdaBroadcaster<MouseCursorInfo> cursorBroadcaster;
    juce::String fileDropExtension, fileDropLevel;

    // The mouse events that wait for the script thread, oldest first, each
    // with its number; one job is posted for each, and a job that runs
    // takes all that wait (so none waits without a job to come). Under
    // inputLock, as the count of releases to drop (those of dropped
    // presses), of presses that came in without their release yet and the
    // last number given. The moves among them are counted, so that a full
    // list without one is not searched for one at every event.
    struct QueuedMouseEvent
    {
        juce::uint64 id = 0;
        juce::var event;
        bool isMove = false;
    };

    std::deque<QueuedMouseEvent> queuedMouseEvents;
    int queuedMoves = 0;
    int releasesToDrop = 0;
    int unreleasedPresses = 0; // presses that came in, their releases not yet
    juce::uint64 lastMouseEventId = 0;

    // Animation.
    mutable juce::CriticalSection animationLock;
    std::unique_ptr<RLottieAnimation> animation;
    juce::var animationData;
    juce::Array<juce::WeakReference<AnimationListener>> animationListeners;

    std::atomic<bool> shownAsPopup { false }, modalPopup { false }, fixedImage { false };

    // Guards the popup data and bounds and the child panels.
    mutable juce::CriticalSection popupLock;
    juce::var popupData;
    juce::Rectangle<int> popupBounds;

    juce::ReferenceCountedObjectPtr<ScriptingObjects::GraphicsObject> graphics;
    juce::DynamicObject::Ptr dataObject { new juce::DynamicObject() };

    // The paint routine and the four callbacks, under the callback lock.
    mutable juce::CriticalSection callbackLock;
    juce::var paintRoutine;
    WeakCallbackHolder timerCallbackHolder, loadingCallback, mouseCallback, fileDropCallback;
    std::unique_ptr<LoadingListener> loadingListener;

    juce::var dragBounds;

    juce::WeakReference<ConstScriptingObject> parentPanel;
    juce::ReferenceCountedArray<ScriptPanel> childPanels;
    juce::ReferenceCountedArray<DebugInformationBase> debugChildren;

    std::atomic<bool> registered { false };

    // The thread that runs the paint routine now (null between runs), a
    // repaint the routine asked for itself, and the routine's last error
    // (written by the painting thread only).
    std::atomic<juce::Thread::ThreadID> paintingThread { nullptr };
    std::atomic<bool> repaintAskedWhilePainting { false };
    juce::String lastPaintError;

    NamedImageArray loadedImages;

    // The timer's fields are set from the script's thread and from the
    // message thread.
    mutable juce::CriticalSection timerLock;

    std::shared_ptr<PanelLink> link { std::make_shared<PanelLink> (*this) };
    std::unique_ptr<MessageSide> messageSide { std::make_unique<MessageSide> (link) };
    const std::shared_ptr<ImageWaiter> imageWaiter { std::make_shared<ImageWaiter> (link) };

    JUCE_DECLARE_NON_COPYABLE (ScriptPanel)
};

template <typename T>
void Content::ScriptPanel::deleteOnMessageThread (std::unique_ptr<T> object)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (object == nullptr || mm == nullptr || mm->isThisTheMessageThread())
        return;

    auto* raw = object.release();

    // A loop that no longer takes messages runs no callback either.
    if (! juce::MessageManager::callAsync ([raw] { delete raw; }))
        delete raw;
}

} // namespace ScriptingApi

// An undoable change of a panel's value that is an object or an array: the
// value and the control callback, through the control undo manager.
class PanelComplexDataUndoEvent : public juce::UndoableAction
{
public:
    PanelComplexDataUndoEvent (ScriptingApi::Content::ScriptPanel* panel, const juce::var& oldValue,
                               const juce::var& newValue, int componentIndex);
    ~PanelComplexDataUndoEvent() override;

    bool perform() override;
    bool undo() override;

private:
    bool apply (const juce::var& value);

    juce::var oldValue, newValue;
    juce::WeakReference<ConstScriptingObject> panel;
    int index = -1;

    JUCE_DECLARE_NON_COPYABLE (PanelComplexDataUndoEvent)
};

} // namespace vantor
