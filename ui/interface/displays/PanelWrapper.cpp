/*
 * Ties a script panel to its border widget in both directions and repeats this for the child
 * panels. initPanel makes the widget, registers the wrapper with panel and widget, and then
 * creates the child wrappers, whose constructors do the same one level down. Changes from the
 * script arrive as listener calls or through updateComponent and updateValue, which read the panel
 * and set the widget. User events travel the other way through mouseCallback, fileDropCallback and
 * boundsChanged. A dragged position waits in a single pending slot until the script lock can be
 * taken.
 */
#include "ui/interface/displays/PanelWrapper.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/threads/LockHelpers.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "ui/infrastructure/messaging/SafeAsyncCall.h"
#include "ui/interface/ScriptContentComponent.h"

namespace vantor::ScriptCreatedComponentWrappers
{

namespace
{
// The panel's own properties.
enum PanelProperty
{
    // The names count on from here, so allowDragging is 30, stepSize 36 and bufferToImage 40. They
    // must match the panel's property indices, and a name put in between shifts all that follow.
    borderSize = 27,
    borderRadius,
    opaque,
    allowDragging,
    allowCallbacks,
    popupMenuItems,
    popupOnRightClick,
    popupMenuAlign,
    selectedPopupIndex,
    stepSize,
    enableMidiLearn,
    holdIsRightClick,
    isPopupPanel,
    bufferToImage
};

juce::Colour colourOf (const ScriptingApi::Content::ScriptComponent& sc, int index)
{
    return juce::Colour (ApiHelpers::getColourFromVar (sc.getPropertyValue (index)));
}

// The property is read as an integer with 0 as the fallback, so a value that cannot be read counts
// as false.
bool flagOf (const ScriptingApi::Content::ScriptComponent& sc, int index)
{
    return ValueTreeReader::toInt (sc.getPropertyValue (index), 0) != 0;
}

double numberOf (const ScriptingApi::Content::ScriptComponent& sc, int index, double fallback)
{
    return ValueTreeReader::toDouble (sc.getPropertyValue (index), fallback);
}

// Border sizes and radii a real panel draws with.
constexpr float maxBorder = 1000.0f;
} // namespace

PanelWrapper::PanelWrapper (ScriptContentComponent* content, ScriptPanel* panel, int index)
    : ScriptCreatedComponentWrapper (content, index), isChildPanel (false)
{
    initPanel (panel);
}

// The base gets the panel itself here instead of an index. isChildPanel is fixed for the wrapper's
// lifetime: it decides whether initPanel listens for the panel's change messages and whether
// isPartOfContent skips the look-up by name.
PanelWrapper::PanelWrapper (ScriptContentComponent* content, ScriptPanel* panel)
    : ScriptCreatedComponentWrapper (content, panel), isChildPanel (true)
{
    initPanel (panel);
}

// Takes back what initPanel registered, on the panel and on the widget separately, since either
// may be gone. removeChangeListener runs for a panel of the content too, although only child
// panels were added.
PanelWrapper::~PanelWrapper()
{
    if (auto* panel = getScriptPanel())
    {
        panel->removeSubComponentListener (this);
        panel->removeAnimationListener (this);
        panel->removeChangeListener (this);
        panel->getCursorBroadcaster().removeListener (*this);
    }

    if (auto* bp = getBorderPanel())
    {
        bp->removeMouseCallbackListener (this);
        bp->animationPainter = nullptr;
    }

    // Weak references to this wrapper read null from here on, before the child wrappers are
    // deleted and while the members still exist.
    masterReference.clear();
    childPanelWrappers.clear();
}

// Both constructors end here. The order matters: the widget is configured first, then handed to
// the base with setWidget, and only then come the steps that fetch it again through getBorderPanel
// or getComponent.
void PanelWrapper::initPanel (ScriptPanel* panel)
{
    if (panel == nullptr)
        return;

    auto* bp = new BorderPanel (panel->getGraphics() != nullptr ? panel->getDrawActionHandler() : nullptr);

    panel->addSubComponentListener (this);

    bp->setName (panel->getName().toString());
    bp->addMouseCallbackListener (this);
    bp->setAllowDragging (flagOf (*panel, allowDragging));

    // The wrapper is passed on as listener in both branches. An empty drag area means that no
    // limits are set, not that dragging is off; allowDragging decides that.
    if (const auto area = panel->getDragBounds(); ! area.isEmpty())
        bp->setDraggingArea (area, this);
    else
        bp->getConstrainer().addListener (this);

    bp->setOpaque (flagOf (*panel, opaque));
    bp->isPopupPanel = flagOf (*panel, isPopupPanel);
    bp->setPopupData (panel->getPopupData(), panel->getPopupBounds());

    if (auto* pr = getContentComponent()->getProcessor())
        bp->setup (pr, getIndex(), panel->getName().toString());

    bp->usePaintRoutine = usesPaintRoutine (*panel);
    bp->setAllowedFileDrop (panel->getFileDropLevel(), panel->getFileDropExtension());
    bp->setBuffered (flagOf (*panel, bufferToImage));

    setWidget (bp);

    panel->addAnimationListener (this);
    // An animation set before this wrapper existed sent its message too early to be heard, so its
    // state is fetched once here. It needs the widget to be set already.
    animationChanged();

    if (isChildPanel)
        panel->addChangeListener (this);

    initAllProperties();
    // Needs setWidget to have run, because the child widgets are added to this wrapper's own
    // component.
    createChildPanels();
    panel->repaintOrDefer();

    panel->getCursorBroadcaster().addListener (*this, [] (PanelWrapper& w, ScriptPanel::MouseCursorInfo)
    {
        w.updateMouseCursor();
    });
}

void PanelWrapper::createChildPanels()
{
    auto* panel = getScriptPanel();

    if (panel == nullptr)
        return;

    for (int i = 0; i < panel->getNumChildPanels(); ++i)
        if (auto* child = panel->getChildPanel (i))
            addChildPanelWrapper (child);
}

// The array owns the new wrapper. Its constructor has already built the wrappers of the child's
// own children, so one call brings in a whole branch of panels.
void PanelWrapper::addChildPanelWrapper (ScriptPanel* child)
{
    auto* w = childPanelWrappers.add (new PanelWrapper (getContentComponent(), child));

    if (auto* widget = w->getComponent(); widget != nullptr && getComponent() != nullptr)
    {
        // Shown as the child panel is: hidden while it is hidden or a popup
        // not shown, over the content's overlay while it is the modal popup.
        widget->setBounds (child->getPosition());
        getComponent()->addChildComponent (widget);
        // updateValue ignores its argument and reads the panel, so this call serves to set the
        // widget's visibility or the modal popup state.
        w->updateValue (child->getValue());
    }
}

void PanelWrapper::subComponentAdded (ScriptingApi::Content::ScriptComponent* component)
{
    auto* panel = getScriptPanel();
    auto* child = dynamic_cast<ScriptPanel*> (component);

    // Only direct children are taken. A panel further down has another parent and is left to the
    // wrapper of that parent.
    if (panel == nullptr || child == nullptr || child->getParentPanel() != panel)
        return;

    // A child that already has a wrapper is ignored, so a repeated message does not produce a
    // second widget for the same panel.
    for (auto* w : childPanelWrappers)
        if (w->getScriptComponent() == child)
            return;

    addChildPanelWrapper (child);
}

void PanelWrapper::subComponentRemoved (ScriptingApi::Content::ScriptComponent* component)
{
    // Counts down because removing an entry moves the later ones forward. If entry 1 of 3 goes,
    // the former entry 2 moves to place 1 and has already been looked at.
    for (int i = childPanelWrappers.size(); --i >= 0;)
    {
        auto* w = childPanelWrappers[i];

        if (w->getScriptComponent() != component)
            continue;

        // The widget leaves its parent first, while the wrapper still exists; removing the entry
        // from the array then deletes the wrapper.
        if (auto* widget = w->getComponent(); widget != nullptr && getComponent() != nullptr)
            getComponent()->removeChildComponent (widget);

        childPanelWrappers.remove (i);
    }
}

//==============================================================================
bool PanelWrapper::isPartOfContent() const
{
    auto* panel = getScriptPanel();

    if (panel == nullptr)
        return false;

    if (isChildPanel)
        return true;

    auto* content = panel->getContent();

    if (content == nullptr)
        return false;

    // The name alone is not enough, as another object may now carry it. The component found must
    // be this very panel, and a negative index means that the name was not found.
    const auto index = content->getComponentIndex (panel->getName());
    return index >= 0 && content->getComponent (index) == panel;
}

void PanelWrapper::mouseCallback (const juce::var& mouseInformation)
{
    if (! isPartOfContent())
        return;

    // The panel checks that onInit has finished and that its callback lives;
    // a queued call gets a copy of the event (the widget refills its object
    // with the next event).
    getScriptPanel()->handleMouseEvent (mouseInformation);
}

void PanelWrapper::fileDropCallback (const juce::var& dropInformation)
{
    if (! isPartOfContent())
        return;

    getScriptPanel()->handleFileDropEvent (dropInformation);
}

void PanelWrapper::boundsChanged (const juce::Rectangle<int>& newBounds)
{
    if (getScriptPanel() == nullptr)
        return;

    // Properties are written by the holder of the script lock only (the
    // script reads them without a lock).
    // A popup lifted over the content's overlay writes where it lies in its
    // parent.
    auto* cc = getContentComponent();
    const auto area = cc != nullptr ? cc->getModalOverlay().getAreaInParent (getComponent(), newBounds) : newBounds;

    // Overwrites a position that is still waiting, so a fast drag leaves only its latest point to
    // write.
    draggedPosition = area.getPosition();
    writeDraggedPosition();
}

// Runs both straight from a drag and from the delayed retry. If a later drag has got the lock in
// the meantime, the slot is empty and the retry returns without writing.
void PanelWrapper::writeDraggedPosition()
{
    auto* panel = getScriptPanel();
    auto* pr = getProcessor();
    auto* mc = pr != nullptr ? pr->getScriptMainController() : nullptr;

    if (panel == nullptr || ! draggedPosition.has_value())
        return;

    // A script may wait for this thread while it holds the script lock (a
    // call that takes the message-manager lock): the lock is only tried,
    // and while a script holds it the latest position is written a moment
    // later.
    const LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::ScriptLock, mc != nullptr, LockHelpers::ScopedCheckedLock::onlyTry);

    if (sl.wasBusy())
    {
        // exchange returns the old flag, so only the first busy attempt starts a timer. Say a drag
        // to (10, 20) finds the lock busy and a drag to (14, 20) follows within the delay, also
        // busy: one retry runs, and it writes 14 and 20.
        if (! std::exchange (positionRetryPending, true))
            SafeAsyncCall::callAfterDelay<PanelWrapper> (this, positionRetryDelayMs, [] (PanelWrapper& w)
            {
                // Cleared before the new attempt, so that an attempt which finds the lock busy
                // again can start the next timer.
                w.positionRetryPending = false;
                w.writeDraggedPosition();
            });

        return;
    }

    // The slot is emptied before the properties are written, so if the change messages lead to
    // another call of this method, it finds nothing left to write.
    const auto position = *draggedPosition;
    draggedPosition.reset();
    panel->setScriptObjectPropertyWithChangeMessage (ScriptComponent::x, position.getX(), true);
    panel->setScriptObjectPropertyWithChangeMessage (ScriptComponent::y, position.getY(), true);
}

void PanelWrapper::animationChanged()
{
    // The script sets its animation on its own thread: the widget follows
    // on the message thread.
    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        SafeAsyncCall::call<PanelWrapper> (this, [] (PanelWrapper& w) { w.animationChanged(); });
        return;
    }

    auto* bp = getBorderPanel();
    auto* panel = getScriptPanel();

    if (bp == nullptr || panel == nullptr)
        return;

    if (! panel->isAnimationActive())
    {
        bp->animationPainter = nullptr;
        bp->repaint();
        return;
    }

    // The painter is stored in the widget and may run after the panel has gone, so it holds a weak
    // reference instead of the pointer. A dead reference gives null in the cast below, and the
    // painter then returns false.
    juce::WeakReference<ConstScriptingObject> ref (panel);

    bp->animationPainter = [ref] (juce::Graphics& g, juce::Rectangle<int>)
    {
        auto* p = dynamic_cast<ScriptPanel*> (ref.get());

        return p != nullptr && p->withAnimation ([&g] (RLottieAnimation& a)
        {
            if (a.isValid())
                a.render (g, {});
        });
    };

    bp->repaint();
}

void PanelWrapper::paintRoutineChanged()
{
    // The state is read inside the call, not before it, so a deferred call uses what the panel has
    // when it runs. Widget and panel are checked there for the same reason.
    SafeAsyncCall::callAsyncIfNotOnMessageThread<PanelWrapper> (this, [] (PanelWrapper& w)
    {
        auto* bp = w.getBorderPanel();
        auto* panel = w.getScriptPanel();

        if (bp == nullptr || panel == nullptr)
            return;

        bp->usePaintRoutine = usesPaintRoutine (*panel);
        bp->repaint();
    });
}

void PanelWrapper::updateMouseCursor()
{
    auto* bp = getBorderPanel();

    if (bp == nullptr)
        return;

    juce::MouseCursor cursor;

    // Without a cursor for this component the widget keeps the one it has.
    if (! getMouseCursorFor (getScriptComponent(), cursor))
        return;

    if (bp->getMouseCursor() != cursor)
    {
        bp->setMouseCursor (cursor);

        if (bp->isShowing())
            juce::Desktop::getInstance().getMainMouseSource().forceMouseCursorUpdate();
    }
}

//==============================================================================
void PanelWrapper::updateColoursAndBorder (ScriptPanel* panel)
{
    auto* bp = getBorderPanel();

    if (bp == nullptr || panel == nullptr)
        return;

    bp->itemColour = colourOf (*panel, ScriptComponent::itemColour);
    bp->itemColour2 = colourOf (*panel, ScriptComponent::itemColour2);
    bp->borderColour = colourOf (*panel, ScriptComponent::textColour);
    // Radius and size are limited to 0 to maxBorder, so 1500 ends up as 1000, and 0 is the
    // fallback.
    bp->borderRadius = (float) ValueTreeReader::toDouble (panel->getPropertyValue (borderRadius), 0.0, maxBorder, 0.0);
    bp->borderSize = (float) ValueTreeReader::toDouble (panel->getPropertyValue (borderSize), 0.0, maxBorder, 0.0);
    bp->repaint();
}

void PanelWrapper::updateRange (ScriptPanel* panel)
{
    auto* bp = getBorderPanel();

    if (bp == nullptr || panel == nullptr)
        return;

    const auto min = numberOf (*panel, ScriptComponent::min, 0.0);
    const auto max = numberOf (*panel, ScriptComponent::max, 1.0);
    // A negative step becomes 0, which JUCE ranges take as no snapping.
    const auto interval = juce::jmax (0.0, numberOf (*panel, stepSize, 0.0));

    // The widget keeps its last range while the limits are equal or reversed, since a JUCE range
    // needs its end above its start. Going from 0..1 to 5..10 with min first gives 5..1, which is
    // skipped; once max arrives, 5..10 is set.
    if (min < max)
        bp->setRange (juce::NormalisableRange<double> (min, max, interval, 1.0, false));
}

void PanelWrapper::updateComponent (int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::updateComponent (propertyIndex, newValue);

    auto* bp = getBorderPanel();
    auto* panel = getScriptPanel();

    if (bp == nullptr || panel == nullptr)
        return;

    // allowDragging, isPopupPanel and bufferToImage have no case here; initPanel reads them when
    // the wrapper is made.
    switch (propertyIndex)
    {
        case ScriptComponent::min:
        case ScriptComponent::max:
        case stepSize:
            updateRange (panel);
            break;
        case ScriptComponent::tooltip:
            bp->setTooltip (newValue.toString());
            break;
        case ScriptComponent::bgColour:
        case ScriptComponent::itemColour:
        case ScriptComponent::itemColour2:
        case ScriptComponent::textColour:
        case borderSize:
        case borderRadius:
            updateColoursAndBorder (panel);
            break;
        case opaque:
            bp->setOpaque (flagOf (*panel, opaque));
            break;
        case allowCallbacks:
            bp->setCallbackLevel (newValue.toString());
            break;
        case popupMenuItems:
            bp->setPopupMenuItems (panel->getPopupMenuItems());
            break;
        case popupOnRightClick:
            bp->setUseRightClickForPopup (flagOf (*panel, popupOnRightClick));
            break;
        case popupMenuAlign:
            bp->alignPopup (flagOf (*panel, popupMenuAlign));
            break;
        case selectedPopupIndex:
            bp->setActivePopupItem (ValueTreeReader::toInt (newValue, -1));
            break;
        case enableMidiLearn:
            bp->setEnableMidiLearn (flagOf (*panel, enableMidiLearn));
            break;
        case holdIsRightClick:
            bp->setEnableTouchAndHold (flagOf (*panel, holdIsRightClick));
            break;
        default:
            break;
    }
}

// Refreshes the widget from the panel's stored properties in one go, without relying on a passed
// value, unlike the indexed overload, which uses newValue for some cases.
void PanelWrapper::updateComponent()
{
    auto* bp = getBorderPanel();
    auto* panel = getScriptPanel();

    if (bp == nullptr || panel == nullptr)
        return;

    updateColoursAndBorder (panel);
    bp->setPopupMenuItems (panel->getPopupMenuItems());
    bp->setOpaque (flagOf (*panel, opaque));
    bp->setActivePopupItem (ValueTreeReader::toInt (panel->getPropertyValue (selectedPopupIndex), -1));
    bp->setUseRightClickForPopup (flagOf (*panel, popupOnRightClick));
    bp->alignPopup (flagOf (*panel, popupMenuAlign));
    bp->setTooltip (panel->getPropertyValue (ScriptComponent::tooltip).toString());
    bp->setEnableTouchAndHold (flagOf (*panel, holdIsRightClick));
    bp->setPopupData (panel->getPopupData(), panel->getPopupBounds());
    updateRange (panel);

    // A disabled panel takes no clicks itself; its child panels still do.
    bp->setInterceptsMouseClicks (panel->isEnabled(), true);
    bp->repaint();

    bp->setCallbackLevel (panel->getPropertyValue (allowCallbacks).toString());
    getContentComponent()->repaint();
}

void PanelWrapper::changeListenerCallback (SafeChangeBroadcaster*)
{
    if (auto* panel = getScriptPanel(); panel != nullptr && isChildPanel)
        updateValue (panel->getValue());
}

void PanelWrapper::updateValue (const juce::var&)
{
    auto* bp = getBorderPanel();
    auto* panel = getScriptPanel();

    if (bp == nullptr || panel == nullptr)
        return;

    if (panel->isModalPopup())
    {
        // Called for a hidden popup as well, because the second argument tells the content whether
        // to show it. The widget's own visibility is not set here, hence the return.
        getContentComponent()->setModalPopup (this, panel->isShowing (true));
        return;
    }

    bp->setVisible (panel->isShowing (false));
    bp->repaint();
}

} // namespace vantor::ScriptCreatedComponentWrappers
