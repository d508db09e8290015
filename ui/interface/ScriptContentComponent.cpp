/*
 * Shows a script's interface as a tree of widgets and rebuilds that tree whenever the script's
 * content changes. Rebuild requests pass through a notifier that moves them to the message thread,
 * where setNewContent drops the old wrappers and makes one slot per script component, in the
 * content's order. That shared index ties widgets, script components and macro connections
 * together, so a component without a widget still takes a slot. Single changes then travel through
 * the listener callbacks and the refresh methods. Script-started drags live in one
 * ComponentDragInfo at a time, and modal popups are lifted into the content above an overlay and
 * put back when they close.
 */
#include "ui/interface/ScriptContentComponent.h"

#include "scripting/content/TextInputData.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "scripting/content/components/displays/ScriptPanel.h"
#include "scripting/content/components/controls/ScriptSlider.h"
#include "scripting/graphics/GraphicsObject.h"
#include "scripting/graphics/ScriptShader.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/controls/MacroControlledObject.h"
#include "ui/controls/MouseCallbackComponent.h"
#include "ui/infrastructure/messaging/SafeAsyncCall.h"

namespace vantor
{

namespace
{
bool isMessageThread()
{
    // Asks for the existing manager only, so a call before it is made or after it is gone answers
    // false instead of creating one.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

// The constructor calls this and dispatcherOf while it initialises its base class, before any
// member exists. They therefore take the owner as an argument and accept one without content.
juce::ValueTree designTreeOf (ProcessorWithScriptingContent& p)
{
    auto* content = p.getScriptingContent();
    return content != nullptr ? content->getDesignTree() : juce::ValueTree();
}

UpdateDispatcher* dispatcherOf (ProcessorWithScriptingContent& p)
{
    auto* content = p.getScriptingContent();
    return content != nullptr ? content->getUpdateDispatcher() : nullptr;
}

// Runs f under a global suspension of the engine's dispatch sources.
template <typename F>
void withSuspendedDispatch (ProcessorWithScriptingContent* p, const char* reason, F&& f)
{
    auto* mc = p != nullptr ? p->getScriptMainController() : nullptr;

    // Without a processor or controller there is nothing to suspend, but the work still has to
    // run.
    if (mc == nullptr)
    {
        f();
        return;
    }

    // The suspension lasts until the end of this scope, so it covers the whole of f.
    const dispatch::RootObject::ScopedGlobalSuspender suspender (mc->getRootDispatcher(), reason);
    f();
}

// The largest drag area (and offset) a script may ask for: beyond an
// interface, and each side of the image is allocated from it.
constexpr int maxDragExtent = 4096;

int readDragNumber (const juce::var& v, int min)
{
    // Rounds before limiting: 12.6 becomes 13 and 5000 becomes 4096. The lower limit is the
    // caller's, -4096 for positions and 0 for sizes.
    return ValueTreeReader::clampToInt (std::round (ValueTreeReader::toDouble (v, 0.0)), min, maxDragExtent, 0);
}

// The "area" of a script's drag data ([x, y, w, h], w and h above 0), or an
// empty rectangle when it has none.
juce::Rectangle<int> readDragArea (const juce::var& dragData)
{
    const auto area = dragData.getProperty ("area", {});

    if (! area.isArray() || area.size() != 4)
        return {};

    // A negative size ends up as 0, so [10, 10, -5, 20] gives a width of 0 and counts as no area
    // at all.
    const juce::Rectangle<int> r (readDragNumber (area[0], -maxDragExtent), readDragNumber (area[1], -maxDragExtent),
                                  readDragNumber (area[2], 0), readDragNumber (area[3], 0));
    return r.isEmpty() ? juce::Rectangle<int>() : r;
}
} // namespace

//==============================================================================
// The state of one drag between components that a script started.
class ScriptContentComponent::ComponentDragInfo : public DrawActions::Handler::Listener,
                                                  public ScriptingObjects::GraphicsObject::Owner
{
public:
    ComponentDragInfo (ScriptContentComponent& p, ScriptComponent* s, const juce::var& data)
        : parent (p),
          source (s),
          dragData (data),
          paintRoutine (p.p, nullptr, data.getProperty ("paintRoutine", {}), 2),
          dragCallback (p.p, nullptr, data.getProperty ("dragCallback", {}), 1)
    {
        paintRoutine.incRefCount();
        dragCallback.incRefCount();
        paintRoutine.setThisObject (juce::var (s));
        dragCallback.setThisObject (juce::var (s));

        // Both functions are needed. Without either of them no graphics object is made, and
        // callPaintRoutine returns at once.
        if (hasCallbacks())
        {
            graphics = new ScriptingObjects::GraphicsObject (p.p, this);
            graphics->getDrawHandler().addDrawActionListener (this);
        }
    }

    ~ComponentDragInfo() override
    {
        // The graphics object is reference counted and was passed to the script's paint routine,
        // so it can outlive this drag. Its handler must not keep a pointer to a listener that is
        // gone.
        if (graphics != nullptr)
            graphics->getDrawHandler().removeDrawActionListener (this);
    }

    bool hasCallbacks() const { return paintRoutine.hasFunction() && dragCallback.hasFunction(); }

    juce::Image getLoadedImage (const juce::String&) const override { return {}; }

    juce::Rectangle<int> getOwnerArea() const override { return getDragArea(); }

    juce::Rectangle<int> getDragArea() const
    {
        // Only the size matters to the image, so [20, 10, 100, 40] answers (0, 0, 100, 40). The
        // position is used later, for the proxy's bounds. Without an area the whole source widget
        // is the drag area, and without a widget the result is empty.
        if (const auto area = readDragArea (dragData); ! area.isEmpty())
            return area.withZeroOrigin();

        auto* widget = parent.getComponentFor (source.get());
        return widget != nullptr ? widget->getLocalBounds() : juce::Rectangle<int>();
    }

    // Runs the script's paint routine at once with the graphics object and a description of the
    // drag, then flushes what it drew. The image is taken up in newPaintActionsAvailable, which
    // this object receives as the handler's listener.
    void callPaintRoutine()
    {
        if (! hasCallbacks() || graphics == nullptr)
            return;

        juce::DynamicObject::Ptr obj (new juce::DynamicObject());
        const auto a = getDragArea();
        obj->setProperty ("area", juce::Array<juce::var> { a.getX(), a.getY(), a.getWidth(), a.getHeight() });
        obj->setProperty ("source", source != nullptr ? source->getName().toString() : juce::String());
        obj->setProperty ("target", targetName);
        obj->setProperty ("valid", valid);

        juce::var args[2] = { juce::var (static_cast<juce::ReferenceCountedObject*> (graphics.get())), juce::var (obj.get()) };
        paintRoutine.callSync (args, 2);
        graphics->getDrawHandler().flushDrawActions();
    }

    // Draws the recorded actions into an image at the widget's on-screen scale: an area of 100 x
    // 40 at scale 1.5 gives 150 x 60 pixels. Each side has at least one pixel, so an empty area
    // still gives a valid image. Needs the graphics object, which exists whenever the listener
    // call that leads here can arrive.
    juce::Image renderImage() const
    {
        auto* widget = parent.getComponentFor (source.get());
        const auto scale = widget != nullptr ? getScaleFactorOf (*widget) : 1.0f;
        const auto size = getDragArea();
        juce::Image img (juce::Image::ARGB, juce::jmax (1, juce::roundToInt (size.getWidth() * scale)),
                         juce::jmax (1, juce::roundToInt (size.getHeight() * scale)), true);
        juce::Graphics g (img);
        g.addTransform (juce::AffineTransform::scale (scale));
        DrawActions::Handler::Iterator it (&graphics->getDrawHandler());
        it.render (g, nullptr);
        return img;
    }

    // The first drawing of a drag starts the JUCE drag with the finished image; later ones only
    // replace the image of the running drag. After stop the drawing is ignored, so a late repaint
    // cannot start the drag again.
    void newPaintActionsAvailable (int) override
    {
        if (stopped)
            return;

        auto* widget = parent.getComponentFor (source.get());

        if (widget == nullptr)
            return;

        if (parent.isDragAndDropActive())
        {
            parent.setCurrentDragImage (juce::ScaledImage (renderImage()));
            return;
        }

        const auto offsetData = dragData.getProperty ("offset", {});
        juce::Point<int> offset;

        // An offset that is not an array of exactly two values leaves the point at (0, 0).
        if (offsetData.isArray() && offsetData.size() == 2)
            offset = { readDragNumber (offsetData[0], -maxDragExtent), readDragNumber (offsetData[1], -maxDragExtent) };

        juce::Component* dragSource = widget;

        // With an area of its own, the drag starts from a helper child that covers just that part
        // of the widget. The child must stay alive while JUCE uses it as the source, so stop
        // removes it and not this method.
        if (const auto area = readDragArea (dragData); ! area.isEmpty())
        {
            proxy = std::make_unique<juce::Component>();
            widget->addAndMakeVisible (proxy.get());
            proxy->setBounds (area);
            dragSource = proxy.get();
        }

        // JUCE starts a drag only while a mouse source drags.
        if (juce::Desktop::getInstance().getDraggingMouseSource (0) != nullptr)
            parent.startDragging (dragData, dragSource, juce::ScaledImage (renderImage()), false, &offset);
    }

    // Finds the component under the mouse; whether there is one.
    bool searchTarget()
    {
        auto screen = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
        const auto globalScale = juce::Desktop::getInstance().getGlobalScaleFactor();

        // Brings the mouse position into the units getLocalPoint expects from the screen: at a
        // global scale of 1.5, a position of 300 becomes 200.
        if (globalScale != 1.0f)
            screen /= globalScale;

        const auto pos = parent.getLocalPoint (nullptr, screen.roundToInt());
        const auto previousName = targetName;
        targetName = {};

        // Walks from the last wrapper to the first. setNewContent attaches a widget only to a
        // parent with an earlier slot, so a child is met before the parent that covers the same
        // point.
        for (int i = parent.componentWrappers.size(); --i >= 0;)
        {
            auto* w = parent.componentWrappers[i];
            auto* widget = w->getComponent();

            if (widget == nullptr || ! widget->isVisible() || ! (widget->isShowing() || widget->isOnDesktop()))
                continue;

            if (parent.getLocalArea (widget, widget->getLocalBounds()).contains (pos))
            {
                auto* sc = w->getScriptComponent();

                // A repaint goes to the old and the new target only when the target changes.
                // Moving within one component asks for none.
                if (sc != target.get())
                {
                    if (target != nullptr)
                        target->sendRepaintMessage();

                    sc->sendRepaintMessage();
                }

                target = sc;
                targetName = sc->getName().toString();
                return true;
            }
        }

        // Leaving the last target also drops the stored answer, so validity never carries over to
        // the empty space between components.
        if (target != nullptr)
            target->sendRepaintMessage();

        target = nullptr;
        valid = false;
        juce::ignoreUnused (previousName);
        return false;
    }

    // Asks the script's "isValid" function about the current target and stores the answer in
    // valid. A drag without such a function accepts every target, and so does one without a
    // controller.
    bool checkValid()
    {
        const auto f = dragData.getProperty ("isValid", {});
        auto* mc = parent.p != nullptr ? parent.p->getScriptMainController() : nullptr;

        unconfirmed = false;

        if (f.getObject() == nullptr || dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject()) == nullptr || mc == nullptr)
            valid = true;
        else
        {
            // A script may wait for this thread while it holds the script
            // lock: the lock is only tried, and while a script holds it the
            // target counts as not valid (unconfirmed) until the next move
            // asks again.
            const LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::ScriptLock, true, LockHelpers::ScopedCheckedLock::onlyTry);
            valid = false;
            unconfirmed = sl.wasBusy();

            if (! unconfirmed)
            {
                // The call is synchronous, because JUCE needs the answer before it goes on with
                // the move. The result is read as a bool, so a function that returns nothing
                // counts as a refusal.
                WeakCallbackHolder check (parent.p, nullptr, f, 1);
                check.setThisObject (juce::var (source.get()));
                juce::var result;
                juce::var arg (targetName);
                check.callSync (&arg, 1, &result);
                valid = (bool) result;
            }
        }

        // The target repaints after each check, even when the answer stayed the same, so that it
        // can draw itself for the current state.
        if (target != nullptr)
            target->sendRepaintMessage();

        return valid;
    }

    // JUCE asks this repeatedly while the mouse moves. The script function runs only when the
    // target changed or the last answer is still open; otherwise the stored answer is given.
    bool isInterested()
    {
        auto* previous = target.get();

        if (! searchTarget())
            return false;

        // The same target is asked again while its last answer was
        // withheld by a script holding the lock.
        if (target.get() != previous || unconfirmed)
            return checkValid();

        return valid;
    }

    // Ends the drag once; later calls do nothing. The callback's arguments are built before the
    // target name is cleared, since the script is to receive the final target.
    void stop()
    {
        if (stopped)
            return;

        proxy.reset();
        juce::var args[2] = { valid, targetName };
        dragCallback.callAsync (args, 2);
        targetName = {};

        // The lambda holds its own pointer to the target, so the repaint does not depend on this
        // object, which itemDropped deletes right after stop.
        if (auto t = target)
            juce::MessageManager::callAsync ([t]() { t->sendRepaintMessage(); });

        stopped = true;
    }

    // The content component owns this object through currentDragInfo and resets it before its
    // widgets go, which keeps the reference valid.
    ScriptContentComponent& parent;
    ScriptComponent::Ptr source;
    juce::var dragData;
    WeakCallbackHolder paintRoutine, dragCallback;
    juce::ReferenceCountedObjectPtr<ScriptingObjects::GraphicsObject> graphics;
    ScriptComponent::Ptr target;
    // Empty while no component lies under the mouse. The script's drag query reads it as the
    // result of the last search.
    juce::String targetName;
    // The last answer about the current target, kept between moves and handed to the drag callback
    // at the end.
    bool valid = false;
    bool unconfirmed = false; // the last check found the script lock held
    // Exists only for a drag with its own area, as a child of the source widget.
    std::unique_ptr<juce::Component> proxy;
    bool stopped = false;
};

//==============================================================================
struct ScriptContentComponent::SimpleTraverser : public juce::ComponentTraverser
{
    explicit SimpleTraverser (ScriptContentComponent& p) : parent (p) {}

    // Offers the content component itself as the only place for the focus, and only while it wants
    // the keyboard and is enabled. No widget is ever offered.
    juce::Component* getDefaultComponent (juce::Component*) override
    {
        return parent.getWantsKeyboardFocus() && parent.isEnabled() ? &parent : nullptr;
    }

    juce::Component* getNextComponent (juce::Component*) override { return nullptr; }
    juce::Component* getPreviousComponent (juce::Component*) override { return nullptr; }
    std::vector<juce::Component*> getAllComponents (juce::Component*) override { return {}; }

    ScriptContentComponent& parent;
};

//==============================================================================
void ScriptContentComponent::ContentRebuildNotifier::notify (Content* c)
{
    {
        // The notifier can be called on one thread while the update runs on another, so the stored
        // reference changes under the lock. Only the newest content is kept: three calls before
        // the update lead to one rebuild, with the third content.
        const juce::WeakReference<Content> latest (c);
        const juce::ScopedLock sl (contentLock);
        content = latest;
    }

    // On the message thread the rebuild has finished when notify returns; from other threads it
    // happens later.
    if (isMessageThread())
        handleAsyncUpdate();
    else
        triggerAsyncUpdate();
}

void ScriptContentComponent::ContentRebuildNotifier::handleAsyncUpdate()
{
    // Copied out so that the lock is not held during the rebuild, which runs a lot of code and may
    // take a while. A content that went in the meantime reads as null and nothing is rebuilt.
    juce::WeakReference<Content> pending;

    {
        const juce::ScopedLock sl (contentLock);
        pending = content;
    }

    // (The content goes on the message thread only.)
    if (auto* c = pending.get())
        parent.setNewContent (c);
}

//==============================================================================
ScriptContentComponent::ScriptContentComponent (ProcessorWithScriptingContent& owner)
    : AsyncValueTreePropertyListener (designTreeOf (owner), dispatcherOf (owner)),
      p (&owner),
      processor (dynamic_cast<Processor*> (&owner))
{
    // The updater works on a processor, so an owner that is not one gets none.
    if (processor != nullptr)
        updater = std::make_unique<Updater> (*this, processor.get());

    if (auto* content = owner.getScriptingContent())
    {
        // Registered before the first build.
        content->addRebuildListener (this);
        content->addScreenshotListener (this);
    }

    // The overlay is a child before the first build, which may show a popup
    // over it.
    addChildComponent (modalOverlay);
    setNewContent (owner.getScriptingContent());

    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);

    if (auto* pr = processor.get())
        pr->addDeleteListener (this);

    if (auto* mc = owner.getScriptMainController())
        mc->addScriptCompileListener (this);
}

ScriptContentComponent::~ScriptContentComponent()
{
    // The drag refers to this component and its proxy is a child of a widget, so it goes before
    // the wrappers do.
    currentDragInfo.reset();

    // Null when the content went first; then there are no registrations left to take back.
    if (auto* content = contentData.get())
    {
        // (A component whose type has no widget has no wrapper.)
        for (auto* w : componentWrappers)
            if (auto* sc = w != nullptr ? w->getScriptComponent() : nullptr)
                sc->removeChangeListener (this);

        content->removeRebuildListener (this);
        content->removeScreenshotListener (this);
    }

    if (auto* pr = processor.get())
    {
        // Deleting the widgets happens with dispatch suspended, like the rebuild. This branch
        // needs the processor alive, since p is used inside.
        withSuspendedDispatch (p, "delete scripting UI", [&]
        {
            if (auto* mc = p->getScriptMainController())
                mc->removeScriptCompileListener (this);

            pr->removeDeleteListener (this);
            componentWrappers.clear();
        });
    }
    else
        componentWrappers.clear();

    masterReference.clear();
}

ScriptCreatedComponentWrapper* ScriptContentComponent::createWrapper (ScriptComponent& sc, int index)
{
    return sc.createComponentWrapper (this, index);
}

//==============================================================================
void ScriptContentComponent::setNewContent (Content* content)
{
    // A null content changes nothing: the present widgets stay.
    if (content == nullptr)
        return;

    withSuspendedDispatch (p, "rebuild scripting UI", [&]
    {
        currentTextInput = nullptr;
        contentData = content;
        // The old wrappers have to go before any new one is added, because a wrapper's position in
        // the array is its component's index in the content.
        deleteAllScriptComponents();

        // The last request reaches the component at once, later ones as
        // they are sent; one registration per content component.
        auto& textInputs = content->getTextInputBroadcaster();
        // The same content can be set more than once, for example after a recompile. Removing
        // first avoids a second registration, which would deliver each request twice.
        textInputs.removeListener (*this);
        textInputs.addListener (*this, [] (ScriptContentComponent& cc, Content::TextInputDataBase::Ptr data)
        {
            cc.textInputRequested (data);
        });

        auto* mc = p->getScriptMainController();
        valuePopupProperties = new ScriptCreatedComponentWrapper::ValuePopup::Properties (mc, content->getValuePopupData());

        const auto num = content->getNumComponents();

        for (int i = 0; i < num; ++i)
        {
            auto* sc = content->getComponent (i);

            if (sc == nullptr)
            {
                // The empty slot keeps the indexes aligned: if component 2 is null, component 3
                // still finds its wrapper at index 3.
                componentWrappers.add (nullptr);
                continue;
            }

            // From here on, value changes of the component arrive in changeListenerCallback.
            // deleteAllScriptComponents takes the registration back.
            sc->addChangeListener (this);
            auto* wrapper = createWrapper (*sc, i);
            componentWrappers.add (wrapper);

            auto* widget = wrapper != nullptr ? wrapper->getComponent() : nullptr;

            if (widget == nullptr)
                continue;

            juce::Component* target = this;

            if (auto* parentSc = sc->getParentComponent())
            {
                target = nullptr;
                const auto parentIndex = content->getComponentIndex (parentSc->getName());

                // Only slots filled so far can be the parent. While component 5 is built the array
                // holds six slots, so indexes 0 to 5 are in range and a parent at 7 leaves the
                // widget without one.
                if (juce::isPositiveAndBelow (parentIndex, componentWrappers.size()))
                    if (auto* pw = componentWrappers[parentIndex])
                        target = pw->getComponent();
            }

            // A viewport shows its child as the viewed component. The false keeps the viewport
            // from deleting the widget, which belongs to its wrapper.
            if (auto* viewport = dynamic_cast<juce::Viewport*> (target))
                viewport->setViewedComponent (widget, false);
            else
            {
                if (target != nullptr)
                    target->addChildComponent (widget);

                widget->setVisible (sc->isShowing (false));
            }
        }

        // Needs the finished array, since it compares names slot by slot.
        checkMacroControlIndexes();

        for (int i = 0; i < componentWrappers.size(); ++i)
            refreshComponent (i);

        // A panel the script showed as a modal popup before these widgets
        // existed (in onInit, before the editor opened, or before this
        // rebuild) sent its update to no widget: it gets its overlay now.
        for (auto* w : componentWrappers)
            if (auto* panel = w != nullptr ? dynamic_cast<Content::ScriptPanel*> (w->getScriptComponent()) : nullptr)
                if (panel->isModalPopup() && panel->isShowing (true))
                    setModalPopup (w, true);

        // The parent component hears the mouse events of each widget and of everything nested in
        // it. During the constructor's build there is usually no parent yet, and this step is
        // skipped.
        if (auto* parent = getParentComponent())
            for (auto* w : componentWrappers)
                if (w != nullptr && w->getComponent() != nullptr)
                    w->getComponent()->addMouseListener (parent, true);

        repaint();
    });
}

void ScriptContentComponent::deleteAllScriptComponents()
{
    // The drag's proxy is a child of a widget, so the drag ends before the widgets are deleted.
    currentDragInfo.reset();

    // The listeners come off while the wrappers still exist, because only they lead to the script
    // components here.
    for (auto* w : componentWrappers)
        if (w != nullptr)
            if (auto* sc = w->getScriptComponent())
                sc->removeChangeListener (this);

    componentWrappers.clear();
    clearPerComponentStates();
    clearAnimations();
}

// Macro connections refer to components by index, and after a rebuild an index may belong to
// another component. If a macro holds "Volume" at index 3 and component 3 is now "Pan", the
// connection is removed. An empty slot has an empty name, so a named connection to it goes as
// well.
void ScriptContentComponent::checkMacroControlIndexes()
{
    auto* mc = p->getScriptMainController();
    auto* macroChain = mc != nullptr ? mc->getMacroChain() : nullptr;

    if (macroChain == nullptr || processor == nullptr)
        return;

    for (int i = 0; i < componentWrappers.size(); ++i)
    {
        const auto slot = macroChain->getMacroIndexForControl (processor.get(), i);

        if (slot == -1)
            continue;

        auto* data = macroChain->getMacroControlData (slot);
        auto* entry = data != nullptr ? data->getParameterWithProcessorAndIndex (processor.get(), i) : nullptr;
        auto* w = componentWrappers[i];
        const auto name = w != nullptr && w->getScriptComponent() != nullptr ? w->getScriptComponent()->getName().toString() : juce::String();

        if (entry != nullptr && entry->getParameterName() != name)
        {
            data->removeParameter (entry->getParameterName(), processor.get());
            macroChain->sendOtherChangeMessage (1, dispatch::sendNotificationAsync);
        }
    }
}

//==============================================================================
void ScriptContentComponent::refreshAllComponents()
{
    for (int i = 0; i < componentWrappers.size(); ++i)
        refreshComponent (i);
}

// The parent is settled before the position, because the bounds are relative to the parent. Slots
// without a widget are skipped.
void ScriptContentComponent::refreshComponent (int index)
{
    auto* w = componentWrappers[index];

    if (w == nullptr || w->getComponent() == nullptr)
        return;

    updateComponentVisibility (w);
    updateComponentParent (w);
    updateComponentPosition (w);
    updateWidgetValue (index);
}

void ScriptContentComponent::updateComponentVisibility (ScriptCreatedComponentWrapper* w)
{
    auto* widget = w != nullptr ? w->getComponent() : nullptr;
    auto* sc = w != nullptr ? w->getScriptComponent() : nullptr;

    if (widget == nullptr || sc == nullptr)
        return;

    const bool visible = sc->isShowing (false);
    widget->setVisible (visible);

    // A hidden widget keeps its old enabled state; it is brought up to date by the next call that
    // finds it visible.
    if (! visible)
        return;

    const bool enabled = (bool) sc->getPropertyValue (ScriptComponent::enabled);

    if (enabled != widget->isEnabled())
        widget->repaint();

    widget->setEnabled (enabled);

    // For a disabled component only the widget itself stops taking clicks. Its child widgets still
    // get them, as the second argument stays true.
    if (sc->isEnabled())
        widget->setInterceptsMouseClicks (true, true);
    else
        widget->setInterceptsMouseClicks (false, true);
}

void ScriptContentComponent::updateComponentParent (ScriptCreatedComponentWrapper* w)
{
    auto* widget = w != nullptr ? w->getComponent() : nullptr;
    auto* sc = w != nullptr ? w->getScriptComponent() : nullptr;

    // A popup lifted over the overlay stays there until it closes.
    if (widget == nullptr || sc == nullptr || widget->getParentComponent() == nullptr || modalOverlay.isLifted (widget))
        return;

    // Parents are compared by component name. An empty name in the property stands for the content
    // component itself.
    const auto wanted = sc->getPropertyValue (ScriptComponent::parentComponent).toString();
    const auto current = widget->getParentComponent()->getName();

    if (wanted == current)
        return;

    juce::Component* newParent = nullptr;

    if (wanted.isEmpty())
        newParent = this;
    else
    {
        for (auto* other : componentWrappers)
        {
            if (other != nullptr && other->getComponent() != nullptr && other->getComponent()->getName() == wanted)
            {
                newParent = other->getComponent();
                break;
            }
        }
    }

    // With an unknown name, or the widget's own, it stays where it is and only its position is
    // updated. A widget cannot become its own child.
    if (newParent == nullptr || newParent == widget)
    {
        updateComponentPosition (w);
        return;
    }

    widget->getParentComponent()->removeChildComponent (widget);
    newParent->addChildComponent (widget);
    widget->setBounds (sc->getPosition());
    updateComponentPosition (w);
}

void ScriptContentComponent::updateComponentPosition (ScriptCreatedComponentWrapper* w)
{
    auto* widget = w != nullptr ? w->getComponent() : nullptr;
    auto* sc = w != nullptr ? w->getScriptComponent() : nullptr;

    if (widget == nullptr || sc == nullptr)
        return;

    // The script's position is relative to the widget's regular parent. For a lifted popup it is
    // converted to the content's coordinates first, or the popup would jump.
    const auto wanted = modalOverlay.getShownArea (widget, sc->getPosition());
    auto current = widget->getBounds();

    // getBounds leaves the component's transform out, so it is applied here before the comparison
    // with the wanted area.
    if (widget->isTransformed())
        current = current.transformedBy (widget->getTransform());

    if (current == wanted)
        return;

    // A widget directly inside a viewport ignores a pure move: with 100 x 50 wanted and present, a
    // different x or y changes nothing. A change of size sets the full bounds.
    const bool onlyPosition = current.getWidth() == wanted.getWidth() && current.getHeight() == wanted.getHeight();

    if (onlyPosition && dynamic_cast<juce::Viewport*> (widget->getParentComponent()) != nullptr)
        return;

    widget->setBounds (wanted);
}

// Brings the component's value to the widget without a notification, so that the refresh does not
// come back as a user's change.
void ScriptContentComponent::updateWidgetValue (int index)
{
    auto* w = componentWrappers[index];
    auto* widget = w != nullptr ? w->getComponent() : nullptr;

    if (widget == nullptr)
        return;

    if (auto* mco = dynamic_cast<MacroControlledObject*> (widget))
        mco->updateValue (juce::dontSendNotification);

    // A two-value slider has a lower and an upper handle, which are set from the script slider's
    // range ends.
    if (auto* slider = dynamic_cast<juce::Slider*> (widget); slider != nullptr && slider->getSliderStyle() == juce::Slider::TwoValueHorizontal)
    {
        if (auto* ss = dynamic_cast<Content::ScriptSlider*> (w->getScriptComponent()))
        {
            slider->setMinValue (ss->getRangeMin(), juce::dontSendNotification);
            slider->setMaxValue (ss->getRangeMax(), juce::dontSendNotification);
        }
    }
}

// Goes from the component's name to its index in the content and from there to the wrapper. Null
// for a null component, a content that is gone, an index outside the array or a slot without a
// widget.
juce::Component* ScriptContentComponent::getComponentFor (ScriptComponent* sc) const
{
    auto* content = contentData.get();

    if (sc == nullptr || content == nullptr)
        return nullptr;

    const auto index = content->getComponentIndex (sc->getName());

    if (! juce::isPositiveAndBelow (index, componentWrappers.size()))
        return nullptr;

    auto* w = componentWrappers[index];
    return w != nullptr ? w->getComponent() : nullptr;
}

// The reverse search, by comparing each wrapper's widget. A component nested inside a widget is
// not matched.
ScriptContentComponent::ScriptComponent* ScriptContentComponent::getScriptComponentFor (juce::Component* widget) const
{
    for (auto* w : componentWrappers)
        if (w != nullptr && widget != nullptr && w->getComponent() == widget)
            return w->getScriptComponent();

    return nullptr;
}

JavascriptProcessor* ScriptContentComponent::getScriptProcessor() const
{
    return processor != nullptr ? dynamic_cast<JavascriptProcessor*> (processor.get()) : nullptr;
}

//==============================================================================
void ScriptContentComponent::changeListenerCallback (SafeChangeBroadcaster* b)
{
    auto* content = contentData.get();

    if (content == nullptr)
        return;

    // Without its processor the interface cannot act on anything, so the first change that arrives
    // disables it as a whole.
    if (processor == nullptr)
    {
        setEnabled (false);
        return;
    }

    auto* sc = dynamic_cast<ScriptComponent*> (b);

    if (sc == nullptr)
        return;

    const auto index = content->getComponentIndex (sc->getName());

    // The index is checked against the wrappers, because a change can arrive while they are
    // cleared and not yet built again.
    if (auto* w = juce::isPositiveAndBelow (index, componentWrappers.size()) ? componentWrappers[index] : nullptr)
        w->updateValue (sc->getValue());
}

void ScriptContentComponent::onScriptCompiled (JavascriptProcessor* compiled)
{
    // Compilations of other script processors leave this interface alone.
    if (compiled != nullptr && compiled == getScriptProcessor())
        contentRebuildNotifier.notify (p->getScriptingContent());
}

void ScriptContentComponent::componentsRebuilt()
{
    contentRebuildNotifier.notify (p->getScriptingContent());

    auto* content = p->getScriptingContent();
    // The keyboard is wanted only when the script registered key callbacks. The focus traverser
    // above reads the same flag.
    setWantsKeyboardFocus (content != nullptr && ! content->getKeyPressCallbacks().isEmpty());
}

void ScriptContentComponent::contentRebuildStateChanged (bool nowRebuilding)
{
    SafeAsyncCall::callAsyncIfNotOnMessageThread<ScriptContentComponent> (this, [nowRebuilding] (ScriptContentComponent& c)
    {
        // The widgets go as soon as a rebuild starts. The end of the rebuild does not create them
        // here; new ones come from the rebuild and compile callbacks.
        if (nowRebuilding)
            c.deleteAllScriptComponents();

        c.isRebuilding = nowRebuilding;
        juce::Component::SafePointer<juce::Component> safe (&c);
        // The repaint that shows or removes the rebuilding notice follows 100 ms later. The
        // component may be deleted in that time, hence the safe pointer.
        new DelayedFunctionCaller ([safe]()
        {
            if (auto* comp = safe.getComponent())
                comp->repaint();
        }, 100);
    });
}

void ScriptContentComponent::processorDeleted (Processor*)
{
    deleteAllScriptComponents();
}

//==============================================================================
bool ScriptContentComponent::onDragAction (Content::DragAction action, ScriptComponent* source, juce::var& data)
{
    if (! isMessageThread())
    {
        // The drag queries touch the widgets: answered on the message thread
        // only (the script calls them from its callbacks there).
        return false;
    }

    // The data argument is an output for a query only: it receives the name of the component under
    // the mouse. The return value says whether the action was accepted.
    switch (action)
    {
        case Content::DragAction::Start:
        {
            // One drag at a time: a start is refused while an earlier drag has not stopped.
            if (currentDragInfo != nullptr && ! currentDragInfo->stopped)
                return false;

            currentDragInfo = std::make_unique<ComponentDragInfo> (*this, source, data);
            currentDragInfo->callPaintRoutine();
            return true;
        }
        case Content::DragAction::Repaint:
            if (currentDragInfo != nullptr)
                currentDragInfo->callPaintRoutine();

            return true;
        case Content::DragAction::Query:
        {
            if (currentDragInfo == nullptr)
                return false;

            // A name left by the last search answers the query without another search. Only with
            // no name is the mouse position looked up again.
            if (currentDragInfo->targetName.isNotEmpty())
            {
                data = currentDragInfo->targetName;
                return true;
            }

            const auto found = currentDragInfo->searchTarget();

            // A target found by the query is checked right away, so valid belongs to the name that
            // is returned.
            if (found)
                currentDragInfo->checkValid();

            data = currentDragInfo->targetName;
            return found;
        }
        default:
            return false;
    }
}

bool ScriptContentComponent::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&)
{
    // Drags that no script started here are none of this component's business.
    if (currentDragInfo == nullptr || currentDragInfo->stopped)
        return false;

    return currentDragInfo->isInterested();
}

void ScriptContentComponent::itemDropped (const juce::DragAndDropTarget::SourceDetails&)
{
    // Both the drop and the end of the drag operation lead here. Whichever comes second finds no
    // drag left, so the script's callback is called once.
    if (currentDragInfo != nullptr)
    {
        currentDragInfo->stop();
        currentDragInfo.reset();
    }
}

void ScriptContentComponent::dragOperationEnded (const juce::DragAndDropTarget::SourceDetails& d)
{
    itemDropped (d);
}

//==============================================================================
void ScriptContentComponent::prepareScreenshot()
{
    // Never waits for the message thread: the caller holds the script lock.
    SafeAsyncCall::call<ScriptContentComponent> (this, [] (ScriptContentComponent& c) { c.repaint(); });
}

void ScriptContentComponent::makeScreenshot (const juce::File& target, juce::Rectangle<float> area)
{
    SafeAsyncCall::call<ScriptContentComponent> (this, [target, area] (ScriptContentComponent& c)
    {
        // Limited to the component's own bounds, so an area that reaches beyond the interface is
        // cut off.
        const auto bounds = area.getSmallestIntegerContainer().getIntersection (c.getLocalBounds());
        // The image gets the pixel size seen on screen: an area of 200 x 100 at scale 2 is written
        // as 400 x 200.
        const auto scale = getScaleFactorOf (c);

        c.repaint();

        // Shaders draw their last read-back image into the snapshot.
        const ScriptingObjects::ScriptShader::ScopedScreenshotRendering rendering;
        const auto image = c.createComponentSnapshot (bounds, true, scale);

        // A JUCE file output stream appends to an existing file, so an old image would stay in
        // front of the new one.
        if (target.existsAsFile())
            target.deleteFile();

        juce::FileOutputStream out (target, 16384);

        if (out.openedOk())
        {
            juce::PNGImageFormat png;
            png.writeImageToStream (image, out);
        }
    });
}

void ScriptContentComponent::visualGuidesChanged()
{
    SafeAsyncCall::callAsyncIfNotOnMessageThread<ScriptContentComponent> (this, [] (ScriptContentComponent& c) { c.repaint(); });
}

float ScriptContentComponent::getScaleFactorOf (const juce::Component& c)
{
    float scale = 1.0f;

    for (auto* comp = &c; comp != nullptr; comp = comp->getParentComponent())
    {
        if (comp->isTransformed())
        {
            const auto t = comp->getTransform();
            scale *= (std::abs (t.mat00) + std::abs (t.mat11)) / 2.0f;
        }
    }

    return scale;
}

//==============================================================================
std::unique_ptr<juce::ComponentTraverser> ScriptContentComponent::createKeyboardFocusTraverser()
{
    return std::make_unique<SimpleTraverser> (*this);
}

void ScriptContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF252525));
}

// Drawn over the children so that the notice also covers widgets that are present during a
// rebuild.
void ScriptContentComponent::paintOverChildren (juce::Graphics& g)
{
    if (! isRebuilding)
        return;

    g.fillAll (juce::Colour (0xCC000000));
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (14.0f));
    g.drawText ("Rebuilding...", getLocalBounds(), juce::Justification::centred, false);
}

bool ScriptContentComponent::keyPressed (const juce::KeyPress& key)
{
    auto* content = contentData.get();

    if (content == nullptr)
        return false;

    // The first entry with this key wins; a second one for the same key is not called.
    for (const auto& entry : content->getKeyPressCallbacks())
    {
        if (entry.key == key)
        {
            WeakCallbackHolder callback (p, nullptr, entry.callback, 1);
            callback.incRefCount();
            const auto event = ScriptCreatedComponentWrapper::createKeyEvent (key);
            callback.callAsync (&event, 1);
            // True marks the key as used as soon as the callback is queued, without waiting for
            // the script. An unmatched key goes on to the parent component.
            return true;
        }
    }

    return false;
}

//==============================================================================
ScriptContentComponent::ModalOverlay::ModalOverlay (ScriptContentComponent& p) : parent (p)
{
    // The visible overlay takes the clicks itself, which keeps them from the widgets beneath it.
    setInterceptsMouseClicks (true, true);
}

ScriptingApi::Content::ScriptPanel* ScriptContentComponent::ModalOverlay::getCurrentPopup() const
{
    // Null when no popup is shown; the other methods use this as their test for an open popup.
    return dynamic_cast<ScriptingApi::Content::ScriptPanel*> (panel.get());
}

void ScriptContentComponent::ModalOverlay::showFor (ScriptingApi::Content::ScriptPanel* newPanel, juce::Component* newWidget)
{
    // Only one home is remembered, so the previous popup has to return to its parent before
    // another is lifted. Showing the same widget again leaves it lifted.
    if (widget.getComponent() != newWidget)
        putBack();

    panel = static_cast<ConstScriptingObject*> (newPanel);
    widget = newWidget;
    setBounds (parent.getLocalBounds());
    setVisible (true);
    toFront (false);

    // A panel without a widget still gets the overlay; there is just nothing to bring to the
    // front.
    if (newWidget == nullptr)
        return;

    // A popup inside another widget would lie under the overlay, which
    // covers the content's children: it shows from the content instead.
    if (auto* from = newWidget->getParentComponent(); from != nullptr && from != &parent)
    {
        home = from;
        // The index among the parent's children is kept too, so that the popup returns to its old
        // place in the drawing order.
        homeIndex = from->getIndexOfChildComponent (newWidget);
        // Keeps the popup at the same spot on screen. Without transforms, a popup at (10, 10) in a
        // parent at (100, 50) moves to (110, 60) in the content.
        const auto area = parent.getLocalArea (from, newWidget->getBounds());
        parent.addChildComponent (newWidget);
        newWidget->setBounds (area);

        // A dragging area, set where the popup lies in its parent, keeps it
        // at the same place while it is dragged in the content.
        if (auto* mcc = dynamic_cast<MouseCallbackComponent*> (newWidget))
        {
            auto& dragArea = mcc->getConstrainer().draggingArea;
            // The original is stored even when it is empty, since putBack restores it in any case.
            homeDragArea = dragArea;

            if (! dragArea.isEmpty())
                dragArea = parent.getLocalArea (from, dragArea);
        }
    }

    newWidget->setVisible (true);
    newWidget->toFront (false);
}

// Reverses the lift made by showFor: parent, child index, bounds and dragging area. If the popup
// moved while it was lifted, it keeps the new place.
void ScriptContentComponent::ModalOverlay::putBack()
{
    auto* w = widget.getComponent();
    auto* to = home.getComponent();
    // Cleared before anything else, so that isLifted answers false by the time
    // updateComponentParent runs at the end. Otherwise that call would return without effect.
    home = nullptr;

    // Nothing to return when the popup was never lifted, or when its widget or its former parent
    // was deleted meanwhile.
    if (w == nullptr || to == nullptr || w->getParentComponent() != &parent)
        return;

    const auto area = to->getLocalArea (&parent, w->getBounds());
    to->addChildComponent (w, homeIndex);
    w->setBounds (area);

    if (auto* mcc = dynamic_cast<MouseCallbackComponent*> (w))
        mcc->getConstrainer().draggingArea = homeDragArea;

    // A "parentComponent" the script set while the popup was lifted applies
    // now that it is back.
    for (auto* wrapper : parent.componentWrappers)
        if (wrapper != nullptr && wrapper->getComponent() == w)
        {
            parent.updateComponentParent (wrapper);
            break;
        }
}

// The widget must be the current popup, its former parent must still exist and it must really be a
// child of the content. getShownArea and getAreaInParent rely on this before they use home.
bool ScriptContentComponent::ModalOverlay::isLifted (const juce::Component* w) const
{
    return w != nullptr && w == widget.getComponent() && home != nullptr && w->getParentComponent() == &parent;
}

juce::Rectangle<int> ScriptContentComponent::ModalOverlay::getShownArea (const juce::Component* w, juce::Rectangle<int> areaInParent) const
{
    return isLifted (w) ? parent.getLocalArea (home.getComponent(), areaInParent) : areaInParent;
}

// The inverse of getShownArea. With the former parent at (100, 50), a popup shown at (110, 60) is
// reported at (10, 10); other widgets keep their area.
juce::Rectangle<int> ScriptContentComponent::ModalOverlay::getAreaInParent (const juce::Component* w, juce::Rectangle<int> shownArea) const
{
    return isLifted (w) ? home->getLocalArea (&parent, shownArea) : shownArea;
}

void ScriptContentComponent::ModalOverlay::closeModalPopup()
{
    auto* current = getCurrentPopup();

    if (current == nullptr)
        return;

    // Closing tells the wrapper again (its value update), which finds the
    // overlay cleared.
    const juce::Component::SafePointer<juce::Component> shownWidget (widget.getComponent());
    // The widget is put back while the fields still name it, and the fields are cleared before the
    // panel is told. A call back into setModalPopup then finds no current popup and does not close
    // it a second time.
    putBack();
    panel = nullptr;
    widget = nullptr;

    current->closeAsPopup();
    setVisible (false);

    // Closing the panel runs other code that may delete the widget, so the safe pointer is checked
    // again here.
    if (shownWidget != nullptr)
        shownWidget->setVisible (false);
}

void ScriptContentComponent::setModalPopup (ScriptCreatedComponentWrapper* wrapper, bool shouldShow)
{
    // Only script panels can be modal popups; another kind of component gives null and the request
    // has no effect.
    auto* panel = wrapper != nullptr ? dynamic_cast<ScriptingApi::Content::ScriptPanel*> (wrapper->getScriptComponent()) : nullptr;

    // Only the shown popup's own hiding closes it: another modal panel's
    // update (its value, or its closing arriving after a newer popup was
    // shown) leaves the current one open.
    if (! shouldShow)
    {
        if (panel != nullptr && modalOverlay.getCurrentPopup() == panel)
            modalOverlay.closeModalPopup();

        return;
    }

    if (panel == nullptr)
        return;

    // Shown already: only a widget built anew since (a rebuild) comes to
    // the front again.
    if (modalOverlay.getCurrentPopup() == panel)
    {
        if (modalOverlay.getCurrentWidget() != wrapper->getComponent())
            modalOverlay.showFor (panel, wrapper->getComponent());

        return;
    }

    // The overlay first, so that the update the panel asks for finds it
    // shown; then the panel registers with the content's popup list
    // (closing the others) and repaints itself and the panels inside it.
    modalOverlay.showFor (panel, wrapper->getComponent());
    // By now the panel is the current popup, so a repeated request that this call causes ends in
    // the branch above.
    panel->showAsPopup (true);
}

void ScriptContentComponent::textInputRequested (Content::TextInputDataBase::Ptr data)
{
    currentTextInput = data;

    if (data == nullptr)
        return;

    // Null for other kinds of input data. Those are shown once and never again.
    auto* scriptInput = dynamic_cast<TextInputData*> (data.get());

    // Shown already: again only when its editor lost the interface that
    // showed it (that interface went, this one took its place).
    if (data->hasBeenShown() && (scriptInput == nullptr || ! scriptInput->isOrphaned()))
        return;

    // The editor goes on the content itself unless the request names a component with a widget. An
    // unknown name falls back to the content too.
    juce::Component* parentComponent = this;

    if (const auto& parentId = data->getParentId(); parentId.isNotEmpty())
    {
        for (auto* w : componentWrappers)
        {
            if (w != nullptr && w->getScriptComponent() != nullptr && w->getScriptComponent()->getName().toString() == parentId)
            {
                if (w->getComponent() != nullptr)
                    parentComponent = w->getComponent();

                break;
            }
        }
    }

    // scriptInput cannot be null in this branch: the check above has already returned for shown
    // data of another kind.
    if (data->hasBeenShown())
        scriptInput->showAgainOn (*parentComponent);
    else
        data->showOn (*parentComponent);
}

void ScriptContentComponent::resized()
{
    modalOverlay.setBounds (getLocalBounds());

    // After the processor has switched to a new content, the wrappers still belong to the old one
    // until the rebuild. Their positions are left alone until then.
    if (p->getScriptingContent() != contentData.get())
        return;

    // Each widget gets the script's position again, converted for a lifted popup so that it stays
    // in place over the overlay.
    for (auto* w : componentWrappers)
        if (w != nullptr && w->getComponent() != nullptr && w->getScriptComponent() != nullptr)
            w->getComponent()->setBounds (modalOverlay.getShownArea (w->getComponent(), w->getScriptComponent()->getPosition()));
}

} // namespace vantor
