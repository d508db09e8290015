#include "scripting/content/components/displays/ScriptPanel.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/ExpansionHandler.h"
#include "core/pools/PoolReference.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/engine/debug/CycleCheckState.h"
#include "scripting/graphics/ScriptedDrawActions.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/controls/MouseCallbackComponent.h"
#include "ui/interface/displays/PanelWrapper.h"

#include <limits>

namespace vantor
{
namespace ScriptingApi
{

namespace
{

using KSH = MainController::KillStateHandler;

// How long one call of a paint routine may run.
constexpr double paintRoutineTimeLimitSeconds = 5.0;

// A debugger entry of a value under a fixed name.
class PanelValueEntry : public DebugInformation
{
public:
    PanelValueEntry (int type, const juce::String& n, const juce::var& v) : DebugInformation (type), name (n), value (v) {}

    juce::String getNameText() const override { return name; }
    juce::String getValueText() const override { return value.toString(); }
    juce::var getValue() const override { return value; }

private:
    const juce::String name;
    const juce::var value;
};

// A side of the canvas in pixels: the script's size times the scale, taken
// within 0 ... int's range (a size is any number a script sets).
int scaledSide (double scale, const juce::var& side) noexcept
{
    return ValueTreeReader::clampToInt (scale * ValueTreeReader::toDouble (side, 0.0), 0, std::numeric_limits<int>::max(), 0);
}

} // namespace

//==============================================================================
Content::ScriptPanel::ScriptPanel (ProcessorWithScriptingContent* owner, Content* c, const juce::Identifier& n, int x, int y)
    : ScriptComponent (owner, c, n, "ScriptPanel", x, y, 1),
      timerCallbackHolder (owner, nullptr, {}, 0),
      loadingCallback (owner, nullptr, {}, 1),
      mouseCallback (owner, nullptr, {}, 1),
      fileDropCallback (owner, nullptr, {}, 1)
{
    registered.store (true);
    initPanel();
}

Content::ScriptPanel::ScriptPanel (ScriptPanel* parent)
    : ScriptComponent (parent->getScriptProcessor(), parent->getContent(), juce::Identifier(), "ScriptPanel", 4, 5, 1),
      timerCallbackHolder (parent->getScriptProcessor(), nullptr, {}, 0),
      loadingCallback (parent->getScriptProcessor(), nullptr, {}, 1),
      mouseCallback (parent->getScriptProcessor(), nullptr, {}, 1),
      fileDropCallback (parent->getScriptProcessor(), nullptr, {}, 1),
      parentPanel (parent)
{
    initPanel();
}

void Content::ScriptPanel::initPanel()
{
    graphics = new ScriptingObjects::GraphicsObject (getScriptProcessor(), this);

    if (auto* mc = getMainControllerOfPanel())
    {
        messageSide->repaintWake.setHandler (mc->getGlobalUIUpdater());
        messageSide->repaintWake.addPooledChangeListener (messageSide.get());
    }

    for (const auto* id : { "borderSize", "borderRadius", "opaque", "allowDragging", "allowCallbacks", "popupMenuItems",
                            "popupOnRightClick", "popupMenuAlign", "selectedPopupIndex", "stepSize", "enableMidiLearn",
                            "holdIsRightClick", "isPopupPanel", "bufferToImage" })
        addPropertyId (id);

    setDefaultValue ("x", 4);
    setDefaultValue ("y", 5);
    setDefaultValue ("width", 100);
    setDefaultValue ("height", 50);
    setDefaultValue ("saveInPreset", false);
    setDefaultValue ("isPluginParameter", false);
    setDefaultValue ("textColour", (juce::int64) 0x23FFFFFF);
    setDefaultValue ("itemColour", (juce::int64) 0x30000000);
    setDefaultValue ("itemColour2", (juce::int64) 0x30000000);

    setDefaultValue ("borderSize", 2.0);
    setDefaultValue ("borderRadius", 6.0);
    setDefaultValue ("opaque", false);
    setDefaultValue ("allowDragging", 0);
    setDefaultValue ("allowCallbacks", "No Callbacks");
    setDefaultValue ("popupMenuItems", "");
    setDefaultValue ("popupOnRightClick", true);
    setDefaultValue ("popupMenuAlign", false);
    setDefaultValue ("selectedPopupIndex", -1);
    setDefaultValue ("stepSize", 0.0);
    setDefaultValue ("enableMidiLearn", false);
    setDefaultValue ("holdIsRightClick", true);
    setDefaultValue ("isPopupPanel", false);
    setDefaultValue ("bufferToImage", false);

    hideDefaultProperties();

    addConstant ("data", juce::var (dataObject.get()));

    registerPanelMethods();
}

Content::ScriptPanel::~ScriptPanel()
{
    // From here on the message thread's callbacks find no panel; one that
    // runs now has finished reading it when detach returns.
    link->detach();

    if (auto* parent = getParentPanel())
        parent->addSubComponentChange (this, false);

    // The children that outlive this panel (scripts hold them) lose their
    // parent now, while it is still whole.
    juce::ReferenceCountedArray<ScriptPanel> children;

    {
        const juce::ScopedLock sl (popupLock);
        children.swapWith (childPanels);
    }

    for (auto* child : children)
        child->parentPanel = nullptr;

    children.clear();

    cancelPendingWork();

    deleteOnMessageThread (std::move (loadingListener));
    deleteOnMessageThread (std::move (messageSide));

    {
        const juce::ScopedLock sl (callbackLock);
        timerCallbackHolder.clear();
        loadingCallback.clear();
        mouseCallback.clear();
        paintRoutine = juce::var();
    }

    unloadAllImages();

    {
        const juce::ScopedLock sl (animationLock);
        animation.reset();
    }

    graphics = nullptr;
}

void Content::ScriptPanel::MessageSide::handlePooledMessage (PooledUIUpdater::Broadcaster*)
{
    link->queueRepaint();
}

//==============================================================================
MainController* Content::ScriptPanel::getMainControllerOfPanel() const
{
    auto* owner = getScriptProcessor();
    return owner != nullptr ? owner->getScriptMainController() : nullptr;
}

JavascriptProcessor* Content::ScriptPanel::getJavascriptProcessorOfPanel() const
{
    return dynamic_cast<JavascriptProcessor*> (getScriptProcessor());
}

bool Content::ScriptPanel::isRegisteredOrListed() const
{
    if (registered.load())
        return true;

    auto* c = getContent();

    if (c == nullptr || ! getName().isValid())
        return false;

    return c->getComponentWithName (getName()) == this;
}

juce::var Content::ScriptPanel::getDataObject() const
{
    return juce::var (dataObject.get());
}

void Content::ScriptPanel::clearDataObject()
{
    dataObject->clear();
}

//==============================================================================
juce::StringArray Content::ScriptPanel::getPropertyOptions (const juce::Identifier& id) const
{
    if (id == literalIdentifier ("allowCallbacks"))
        return MouseCallbackComponent::getCallbackLevels();

    return ScriptComponent::getPropertyOptions (id);
}

void Content::ScriptPanel::hideDefaultProperties()
{
    ScriptComponent::hideDefaultProperties();
    deactivateProperty ("linkedTo");
}

void Content::ScriptPanel::prepareForRecompile()
{
    debugChildren.clear();
    ScriptComponent::prepareForRecompile();

    {
        const juce::ScopedLock sl (callbackLock);
        timerCallbackHolder.clear();
        loadingCallback.clear();
        mouseCallback.clear();
    }

    stopTimerFromScript();
}

void Content::ScriptPanel::cancelPendingWork()
{
    stopTimerFromScript();
}

void Content::ScriptPanel::resetValueToDefault()
{
    setValue (toNormalFloat (ValueTreeReader::toDouble (getPropertyByName ("defaultValue"), 0.0)));
    repaintOrDefer();
}

juce::var Content::ScriptPanel::getRestoredValue (const juce::var& stored) const
{
    if (const auto value = ScriptComponent::getRestoredValue (stored); value.isObject() || value.isArray())
        return value;

    const auto range = *getValueRange();
    const auto number = ValueTreeReader::toDouble (stored, ValueTreeReader::toDouble (getPropertyByName ("defaultValue"), 0.0));
    return toNormalFloat (range.clipValue (number));
}

std::optional<juce::Range<double>> Content::ScriptPanel::getValueRange() const
{
    const auto lo = (double) ValueTreeReader::clampToFloat (ValueTreeReader::toDouble (getPropertyByName ("min"), 0.0), 0.0f);
    const auto hi = juce::jmax ((double) ValueTreeReader::clampToFloat (ValueTreeReader::toDouble (getPropertyByName ("max"), 1.0), 1.0f), lo);
    return juce::Range<double> (lo, hi);
}

void Content::ScriptPanel::setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify)
{
    ScriptComponent::setComponentProperty (id, value, notify);

    if (id == literalIdentifier ("width") || id == literalIdentifier ("height"))
    {
        const auto w = ValueTreeReader::toInt (getPropertyByName ("width"), 0);
        const auto h = ValueTreeReader::toInt (getPropertyByName ("height"), 0);
        withAnimation ([w, h] (RLottieAnimation& a) { a.setSize (w, h); });
    }
}

bool Content::ScriptPanel::isShowing (bool checkParents) const
{
    if (! (bool) getPropertyByName ("visible"))
        return false;

    if (checkParents)
        if (auto* parent = getParentComponent(); parent != nullptr && ! parent->isShowing (true))
            return false;

    if ((bool) getPropertyByName ("isPopupPanel"))
        return shownAsPopup.load();

    return true;
}

void Content::ScriptPanel::sendRepaintMessage()
{
    ScriptComponent::sendRepaintMessage();
    repaintOrDefer();
}

//==============================================================================
void Content::ScriptPanel::setPaintRoutine (const juce::var& paintFunction)
{
    juce::var old;

    {
        const juce::ScopedLock sl (callbackLock);
        old = std::exchange (paintRoutine, paintFunction);
    }

    auto* c = getContent();

    if (isCallableValue (paintFunction) && c != nullptr && ! c->isInitWindowOpen())
    {
        repaintOrDefer();
        sendAnimationChange (true);
    }
}

bool Content::ScriptPanel::hasPaintRoutine() const
{
    const juce::ScopedLock sl (callbackLock);
    return isCallableValue (paintRoutine);
}

void Content::ScriptPanel::repaintOrDefer()
{
    // Asked by the panel's own paint routine: run at once it would paint
    // inside itself without end; it comes after the routine instead.
    if (paintingThread.load() == juce::Thread::getCurrentThreadId())
    {
        repaintAskedWhilePainting.store (true);
        return;
    }

    auto* mc = getMainControllerOfPanel();

    switch (KSH::getCurrentThreadKind (mc))
    {
        case KSH::ThreadKind::Message:
        case KSH::ThreadKind::SampleLoading:
        case KSH::ThreadKind::Script:
            repaintNow();
            return;

        case KSH::ThreadKind::Audio:
            // A pooled mark (a fixed ring: no heap or lock call here); the
            // message thread queues the repaint for the script thread.
            messageSide->repaintWake.sendPooledChangeMessage();
            return;

        case KSH::ThreadKind::Other:
        case KSH::ThreadKind::None:
        default:
            if (auto* pool = mc != nullptr ? mc->getJavascriptThreadPoolIfBuilt() : nullptr)
                pool->queuePanelRepaint (this);

            return;
    }
}

void Content::ScriptPanel::addLowPriorityJob (const JavascriptThreadPool::TaskFunction& f)
{
    auto* mc = getMainControllerOfPanel();
    auto* pool = mc != nullptr ? mc->getJavascriptThreadPoolIfBuilt() : nullptr;

    if (pool != nullptr)
        pool->addJob (JavascriptThreadPool::Task::LowPriorityCallback, getJavascriptProcessorOfPanel(), f);
}

void Content::ScriptPanel::repaintNow()
{
    if (fixedImage.load() || ! hasPaintRoutine())
        return;

    const juce::WeakReference<ConstScriptingObject> self (this);

    addLowPriorityJob ([self] (JavascriptProcessor&)
    {
        auto result = juce::Result::ok();

        if (auto* p = dynamic_cast<ScriptPanel*> (self.get()))
            p->runPaintRoutine (false, result);

        // The panel told the console of a failure itself; the job succeeds,
        // so that the pool does not discard the paints of other panels
        // queued behind it.
        return juce::Result::ok();
    });
}

bool Content::ScriptPanel::runPaintRoutine (bool force, juce::Result& resultText)
{
    if (! isRegisteredOrListed())
        return true;

    auto* c = getContent();

    if (c == nullptr || ! c->hasInitWindowClosed())
        return true;

    auto* jp = getJavascriptProcessorOfPanel();
    auto* engine = jp != nullptr ? jp->getEngine() : nullptr;

    if (engine == nullptr || graphics == nullptr)
        return true;

    const auto scale = (double) getCanvasScale();
    const auto w = scaledSide (scale, getPropertyByName ("width"));
    const auto h = scaledSide (scale, getPropertyByName ("height"));

    if (! force && ! isShowing (true))
        return true;

    if (w <= 0 || h <= 0)
        return true;

    juce::var routine;

    {
        const juce::ScopedLock sl (callbackLock);
        routine = paintRoutine;
    }

    if (! isCallableValue (routine))
        return true;

    juce::var thisObject (this);
    juce::var argument (graphics.get());
    const juce::var::NativeFunctionArgs args (thisObject, &argument, 1);

    {
        // The limit of this call only: a nested entry keeps the earlier,
        // shorter deadline.
        const ScriptDeadline::Scope deadline (paintRoutineTimeLimitSeconds);
        const auto outerPaintingThread = paintingThread.exchange (juce::Thread::getCurrentThreadId());
        engine->callExternalFunction (routine, args, &resultText);
        paintingThread.store (outerPaintingThread);
    }

    graphics->getDrawHandler().flushDrawActions();
    reportPaintError (resultText);

    // The repaint the routine asked for itself waits for the next tick of
    // the pooled updater (a frame later), which hands it to the script
    // thread again.
    if (repaintAskedWhilePainting.exchange (false))
        messageSide->repaintWake.sendPooledChangeMessage();

    return true;
}

void Content::ScriptPanel::reportPaintError (const juce::Result& result)
{
    // A routine that fails the same way at every repaint is told once.
    const auto text = result.getErrorMessage();

    if (text == lastPaintError)
        return;

    lastPaintError = text;
    auto* mc = getMainControllerOfPanel();

    if (text.isNotEmpty() && mc != nullptr && ! KSH::isAudioThread (mc))
        mc->writeToConsole (text, 1, getOwnerAsProcessor());
}

void Content::ScriptPanel::repaintFromControl()
{
    auto* mc = getMainControllerOfPanel();
    const auto kind = KSH::getCurrentThreadKind (mc);

    // The audio thread queues a weak reference (a job would allocate there
    // only to be dropped).
    if (kind == KSH::ThreadKind::Script || kind == KSH::ThreadKind::Audio)
    {
        repaintOrDefer();
        return;
    }

    const juce::WeakReference<ConstScriptingObject> self (this);

    addLowPriorityJob ([self] (JavascriptProcessor&)
    {
        if (auto* p = dynamic_cast<ScriptPanel*> (self.get()))
            p->repaintOrDefer();

        return juce::Result::ok();
    });
}

DrawActions::Handler* Content::ScriptPanel::getDrawActionHandler()
{
    return graphics != nullptr ? &graphics->getDrawHandler() : nullptr;
}

float Content::ScriptPanel::getCanvasScale() const
{
    auto* settings = dynamic_cast<GlobalSettingManager*> (getMainControllerOfPanel());
    const auto s = settings != nullptr ? settings->getGlobalScaleFactor() : 1.0f;
    auto* c = getContent();
    const auto m = c != nullptr && c->isUsingHighResolutionForPanels() ? 2.0f : 1.0f;

    return juce::jmin (2.0f, s * m);
}

juce::Rectangle<int> Content::ScriptPanel::getCanvasBounds() const
{
    const auto scale = (double) getCanvasScale();
    return { 0, 0, scaledSide (scale, getPropertyByName ("width")), scaledSide (scale, getPropertyByName ("height")) };
}

juce::Rectangle<int> Content::ScriptPanel::getOwnerArea() const
{
    return { 0, 0, ValueTreeReader::toInt (getPropertyByName ("width"), 0), ValueTreeReader::toInt (getPropertyByName ("height"), 0) };
}

//==============================================================================
void Content::ScriptPanel::loadImage (const juce::String& imageName, const juce::String& prettyName)
{
    auto* mc = getMainControllerOfPanel();

    if (mc == nullptr)
        return;

    // A large picture from disk is decoded later, reduced, off this thread
    // (DeferredImages.h); the pool loads every other one.
    const PoolReference reference (mc, imageName, FileHandlerBase::Images);
    auto* content = getContent();

    if (reference.getMode() == PoolReference::AbsolutePath && content != nullptr)
    {
        if (auto picture = content->getDeferredImages().find (reference.getFile()))
        {
            // The decoding thread's repaint takes a weak reference to the
            // panel: its shared part made here, on the script's thread, not
            // for the first time there.
            const juce::WeakReference<JavascriptThreadPool::PanelRepaintTarget> prepared (this);
            picture->addListener (imageWaiter);
            loadedImages.loadDeferred (std::move (picture), reference.getHashCode(), prettyName);
            return;
        }
    }

    if (loadedImages.load (*mc, imageName, prettyName) == NamedImageArray::LoadResult::notFound && composesMisuseTexts())
        dropMisuseText ("Image " + imageName + " not found. ");
}

bool Content::ScriptPanel::askForPendingImage (const juce::String& prettyName, float drawnWidth)
{
    auto picture = loadedImages.getPending (prettyName);

    if (picture == nullptr)
        return false;

    // Twice the drawn width: the interface's largest zoom.
    picture->request ((int) std::ceil (juce::jlimit (1.0f, 8192.0f, drawnWidth * 2.0f)));
    return true;
}

void Content::ScriptPanel::ImageWaiter::deferredImageChanged()
{
    link->queueRepaint();
}

void Content::ScriptPanel::PanelLink::queueRepaint()
{
    // Under the link's lock: the queue takes a weak reference, which needs
    // the panel whole; the push and the pool's wake-up wait for no script.
    withPanel ([] (ScriptPanel& panel)
    {
        auto* mc = panel.getMainControllerOfPanel();

        if (auto* pool = mc != nullptr ? mc->getJavascriptThreadPoolIfBuilt() : nullptr)
            pool->queuePanelRepaint (&panel);
    });
}

void Content::ScriptPanel::unloadAllImages()
{
    loadedImages.clear();
}

bool Content::ScriptPanel::isImageLoaded (const juce::String& prettyName) const
{
    return loadedImages.contains (prettyName);
}

int Content::ScriptPanel::getNumLoadedImages() const
{
    return loadedImages.size();
}

juce::Image Content::ScriptPanel::getLoadedImage (const juce::String& prettyName) const
{
    return loadedImages.get (prettyName);
}

void Content::ScriptPanel::setImage (const juce::String& imageName, int xOffset, int yOffset)
{
    {
        juce::var old;
        const juce::ScopedLock sl (callbackLock);
        old = std::exchange (paintRoutine, juce::var());
    }

    fixedImage.store (true);

    const auto img = getLoadedImage (imageName);
    const auto w = ValueTreeReader::toInt (getPropertyByName ("width"), 0);
    const auto h = ValueTreeReader::toInt (getPropertyByName ("height"), 0);

    juce::Rectangle<int> clip;

    if (xOffset != 0 && yOffset != 0)
    {
        if (composesMisuseTexts())
            dropMisuseText ("Can't offset both dimensions. Either x or y must be 0");
    }
    else if (img.isValid() && w > 0 && h > 0)
    {
        // In 64 bits: an image side times a panel side may pass int's range.
        if (xOffset == 0)
        {
            const auto height = (int) juce::jmin ((juce::int64) img.getHeight(), (juce::int64) img.getWidth() * h / w);
            const auto top = juce::jmax (0, juce::jmin (yOffset, img.getHeight() - height));
            clip = { 0, top, img.getWidth(), height };
        }
        else
        {
            const auto width = (int) juce::jmin ((juce::int64) img.getWidth(), (juce::int64) img.getHeight() * w / h);
            const auto left = juce::jmax (0, juce::jmin (xOffset, img.getWidth() - width));
            clip = { left, 0, width, img.getHeight() };
        }
    }

    if (graphics == nullptr)
        return;

    auto& handler = graphics->getDrawHandler();
    handler.clearRecording();

    if (! clip.isEmpty())
        handler.addDrawAction (new ScriptedDrawActions::drawImageWithin (img.getClippedImage (clip), { 0, 0, w, h },
                                                                        juce::RectanglePlacement::centred));

    handler.flushDrawActions();
}

juce::StringArray Content::ScriptPanel::getPopupMenuItems() const
{
    auto items = juce::StringArray::fromTokens (ValueTreeReader::toText (getPropertyByName ("popupMenuItems")), "\n", "");
    items.removeEmptyStrings (true);
    return items;
}

//==============================================================================
void Content::ScriptPanel::armCycleCheck()
{
    auto arm = [] (const juce::var& value)
    {
        if (auto* c = dynamic_cast<VantorJavascriptEngine::CyclicReferenceCheckBase*> (value.getObject()))
            c->armCycleCheck();
    };

    arm (getDataObject());

    for (auto* child : childPanels)
        child->armCycleCheck();
}

bool Content::ScriptPanel::walkReferences (VantorJavascriptEngine::CyclicReferenceCheckBase::CycleCheckState& state,
                                           const juce::Identifier& id)
{
    const auto prefix = id.toString() + ".";

    if (! state.checkValue (getDataObject(), prefix + "data") || state.shouldStop())
        return false;

    for (auto* child : childPanels)
        if (! child->walkReferences (state, prefix + "childPanels") || state.shouldStop())
            return false;

    return true;
}

int Content::ScriptPanel::getNumChildren() const
{
    return 7;
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> Content::ScriptPanel::getChild (int index)
{
    if (index < 0 || index >= 7)
        return nullptr;

    if (debugChildren.isEmpty())
    {
        const auto data = getDataObject();
        debugChildren.add (dataObject->getProperties().isEmpty() ? new DebugInformation (0)
                                                                 : new PanelValueEntry (0, "%PARENT%.data", data));

        juce::Array<juce::var> children;

        for (auto* child : childPanels)
            children.add (juce::var (child));

        debugChildren.add (children.isEmpty() ? new DebugInformation (1)
                                              : new PanelValueEntry (1, "%PARENT%.childPanels", juce::var (children)));

        juce::var routine;

        {
            const juce::ScopedLock sl (callbackLock);
            routine = paintRoutine;
        }

        debugChildren.add (routine.isUndefined() ? new DebugInformation (2) : new PanelValueEntry (2, "%PARENT%.paintRoutine", routine));

        const juce::ScopedLock sl (callbackLock);
        debugChildren.add (timerCallbackHolder.createDebugObject ("timerCallback"));
        debugChildren.add (mouseCallback.createDebugObject ("mouseCallback"));
        debugChildren.add (loadingCallback.createDebugObject ("loadingCallback"));
        debugChildren.add (fileDropCallback.createDebugObject ("fileCallback"));
    }

    return debugChildren[index];
}

//==============================================================================
void Content::ScriptPanel::registerPanelMethods()
{
    using P = ScriptPanel;

    addFunction0 ("repaint", [] (juce::var&, ApiClass* o) { static_cast<P*> (o)->repaintOrDefer(); });
    addFunction0 ("repaintImmediately", [] (juce::var&, ApiClass* o) { static_cast<P*> (o)->repaintOrDefer(); });
    addFunction1 ("setPaintRoutine", [] (juce::var&, ApiClass* o, juce::var f) { static_cast<P*> (o)->setPaintRoutine (f); });
    addFunction3 ("setImage", [] (juce::var&, ApiClass* o, juce::var name, juce::var x, juce::var y)
                  { static_cast<P*> (o)->setImage (ValueTreeReader::toText (name), ApiHelpers::toIntArgument (x), ApiHelpers::toIntArgument (y)); });
    addFunction1 ("setMouseCallback", [] (juce::var&, ApiClass* o, juce::var f) { static_cast<P*> (o)->setMouseCallback (f); });
    addFunction1 ("setLoadingCallback", [] (juce::var&, ApiClass* o, juce::var f) { static_cast<P*> (o)->setLoadingCallback (f); });
    addFunction1 ("setTimerCallback", [] (juce::var&, ApiClass* o, juce::var f) { static_cast<P*> (o)->setTimerCallback (f); });
    addFunction3 ("setFileDropCallback", [] (juce::var&, ApiClass* o, juce::var level, juce::var wildcard, juce::var f)
                  { static_cast<P*> (o)->setFileDropCallback (ValueTreeReader::toText (level), ValueTreeReader::toText (wildcard), f); });
    addFunction1 ("startTimer", [] (juce::var&, ApiClass* o, juce::var ms) { static_cast<P*> (o)->startTimerFromScript (ApiHelpers::toIntArgument (ms)); });
    addFunction0 ("stopTimer", [] (juce::var&, ApiClass* o) { static_cast<P*> (o)->stopTimerFromScript(); });
    addFunction2 ("loadImage", [] (juce::var&, ApiClass* o, juce::var name, juce::var pretty)
                  { static_cast<P*> (o)->loadImage (ValueTreeReader::toText (name), ValueTreeReader::toText (pretty)); });
    addFunction0 ("unloadAllImages", [] (juce::var&, ApiClass* o) { static_cast<P*> (o)->unloadAllImages(); });
    addFunction1 ("isImageLoaded", [] (juce::var& r, ApiClass* o, juce::var pretty)
                  { r = static_cast<P*> (o)->isImageLoaded (ValueTreeReader::toText (pretty)); });
    addFunction1 ("setDraggingBounds", [] (juce::var&, ApiClass* o, juce::var area) { static_cast<P*> (o)->setDraggingBounds (area); });
    addFunction2 ("setPopupData", [] (juce::var&, ApiClass* o, juce::var data, juce::var position)
                  { static_cast<P*> (o)->setPopupData (data, position); });
    addFunction3 ("setPanelValueWithUndo", [] (juce::var&, ApiClass* o, juce::var oldValue, juce::var newValue, juce::var name)
                  { static_cast<P*> (o)->setPanelValueWithUndo (oldValue, newValue, name); });
    addFunction1 ("showAsPopup", [] (juce::var&, ApiClass* o, juce::var close) { static_cast<P*> (o)->showAsPopup (ApiHelpers::toBoolArgument (close)); });
    addFunction0 ("closeAsPopup", [] (juce::var&, ApiClass* o) { static_cast<P*> (o)->closeAsPopup(); });
    addFunction1 ("setIsModalPopup", [] (juce::var&, ApiClass* o, juce::var modal) { static_cast<P*> (o)->setIsModalPopup (ApiHelpers::toBoolArgument (modal)); });
    addFunction0 ("isVisibleAsPopup", [] (juce::var& r, ApiClass* o) { r = static_cast<P*> (o)->isShownAsPopup(); });
    addFunction0 ("addChildPanel", [] (juce::var& r, ApiClass* o) { r = juce::var (static_cast<P*> (o)->addChildPanel()); });
    addFunction0 ("removeFromParent", [] (juce::var& r, ApiClass* o) { r = static_cast<P*> (o)->removeFromParent(); });
    addFunction0 ("getChildPanelList", [] (juce::var& r, ApiClass* o) { r = static_cast<P*> (o)->getChildPanelList(); });
    addFunction0 ("getParentPanel", [] (juce::var& r, ApiClass* o) { r = static_cast<P*> (o)->getParentPanelVar(); });
    addFunction3 ("setMouseCursor", [] (juce::var&, ApiClass* o, juce::var path, juce::var colour, juce::var hitPoint)
                  { static_cast<P*> (o)->setMouseCursor (path, colour, hitPoint); });
    addFunction0 ("getAnimationData", [] (juce::var& r, ApiClass* o) { r = static_cast<P*> (o)->getAnimationData(); });
    addFunction1 ("setAnimation", [] (juce::var&, ApiClass* o, juce::var data) { static_cast<P*> (o)->setAnimation (ValueTreeReader::toText (data)); });
    addFunction1 ("setAnimationFrame", [] (juce::var&, ApiClass* o, juce::var frame) { static_cast<P*> (o)->setAnimationFrame (ApiHelpers::toIntArgument (frame)); });
    addFunction3 ("startExternalFileDrag", [] (juce::var& r, ApiClass* o, juce::var files, juce::var move, juce::var finished)
                  { r = static_cast<P*> (o)->startExternalFileDrag (files, ApiHelpers::toBoolArgument (move), finished); });
    addFunction1 ("startInternalDrag", [] (juce::var& r, ApiClass* o, juce::var data) { r = static_cast<P*> (o)->startInternalDrag (data); });
}

ScriptCreatedComponentWrapper* Content::ScriptPanel::createComponentWrapper (ScriptContentComponent* contentComponent, int index)
{
    return new ScriptCreatedComponentWrappers::PanelWrapper (contentComponent, this, index);
}

} // namespace ScriptingApi
} // namespace vantor
