/*
 * Routes each input event through a level check, fills a script object and calls the registered
 * listeners with it. The mouse handlers compare callbackLevel with their own threshold and go
 * through sendMessage, which refills the slot of eventObjects for that action before
 * sendToListeners runs. A press can instead end in the learn menu or the popup menu, and the
 * popup's answer goes to the same listeners as a fresh object. File drags have their own level,
 * patterns and callback. The touch-and-hold path builds a right-button press so that it can share
 * the code of the mouse path, and touchHoldTriggered then tells mouseUp to keep quiet.
 */
#include "ui/controls/MouseCallbackComponent.h"

#include "platform/dialogs/DialogSeam.h"
#include "ui/controls/SubmenuComboBox.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <optional>

namespace vantor
{

namespace
{
// The values index eventObjects, and fillMouseEventObject relies on dragged to released being the
// unbroken range 1 to 4. Enter and exit have no value here: they are sent as movedAction and told
// apart by enterState.
enum Action
{
    movedAction = 0,
    draggedAction = 1,
    clickedAction = 2,
    doubleClickedAction = 3,
    releasedAction = 4,
    fileMoveAction = 6,
    fileEnterAction = 7,
    fileExitAction = 8,
    fileDropAction = 9
};

juce::Identifier id (const char* name) { return juce::Identifier (name); }

// The text of the menu's item with the id (searched through the sub-menus).
juce::String getItemText (const juce::PopupMenu& menu, int itemId)
{
    // The first item with the id wins; with no match the text is empty.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == itemId)
            return it.getItem().text;

    return {};
}
} // namespace

juce::StringArray MouseCallbackComponent::getEventPropertyNames()
{
    return { "mouseDownX", "mouseDownY", "x", "y", "clicked", "doubleClick", "rightClick", "mouseUp", "drag", "isDragOnly",
             "dragX", "dragY", "insideDrag", "hover", "result", "itemText", "shiftDown", "cmdDown", "altDown", "ctrlDown" };
}

//==============================================================================
void MouseCallbackComponent::RectangleConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>&,
                                                                const juce::Rectangle<int>&, bool, bool, bool, bool)
{
    // An area without width or height means free dragging: the bounds pass unchanged, yet the
    // listeners below still hear of them.
    if (draggingArea.getWidth() > 0 && draggingArea.getHeight() > 0)
    {
        // Only the position is corrected, never the size. Left and top come first, so right and
        // bottom win when the component is larger than the area: with an area from 0 to 100 and a
        // width of 150, x becomes 0, the right edge 150 is too far, and x ends at -50.
        bounds.setX (juce::jmax (bounds.getX(), draggingArea.getX()));
        bounds.setY (juce::jmax (bounds.getY(), draggingArea.getY()));

        if (bounds.getBottom() > draggingArea.getBottom())
            bounds.setY (draggingArea.getBottom() - bounds.getHeight());

        if (bounds.getRight() > draggingArea.getRight())
            bounds.setX (draggingArea.getRight() - bounds.getWidth());
    }

    // A listener may go during the walk: the list is copied first.
    auto current = listeners;

    for (auto& l : current)
        if (auto* listener = l.get())
            listener->boundsChanged (bounds);
}

//==============================================================================
MouseCallbackComponent::MouseCallbackComponent()
{
    // Each action needs an object of its own, because a var shares its object by reference and one
    // kind of event would otherwise overwrite another.
    for (auto& object : eventObjects)
        object = juce::var (new juce::DynamicObject());
}

MouseCallbackComponent::~MouseCallbackComponent()
{
    const juce::ScopedLock sl (listenerLock);
    mouseListeners.clear();
}

void MouseCallbackComponent::setCallbackLevel (const juce::String& levelName)
{
    callbackLevel = (int) getCallbackLevel (levelName);
}

void MouseCallbackComponent::setAllowedFileDrop (const juce::String& levelName, const juce::String& patterns)
{
    // Both settings are reset before the checks, so an early return leaves file drops switched off
    // and no earlier pattern survives.
    fileWildcards.clear();
    fileCallbackLevel = 0;

    if (levelName.isEmpty() || patterns.isEmpty())
        return;

    // An unknown name gives -1, which is raised to 0 here because the drag handlers treat 0 as
    // off.
    fileCallbackLevel = juce::jmax (0, getFileCallbackLevel (levelName));

    if (fileCallbackLevel > 0)
    {
        fileWildcards.addTokens (patterns, ";,", "\"'");

        // The first trim brings a quote to the front so that unquoted can strip it, the second
        // removes blanks that stood inside the quotes: the token ' "*.wav "' ends as '*.wav'.
        for (auto& w : fileWildcards)
            w = w.trim().unquoted().trim();

        fileWildcards.removeEmptyStrings();
    }
}

void MouseCallbackComponent::setDraggingArea (juce::Rectangle<int> area, RectangleConstrainer::Listener* listener)
{
    constrainer.draggingArea = area;

    // A null listener changes the area alone. Listeners from earlier calls stay registered.
    if (listener != nullptr)
        constrainer.addListener (listener);
}

void MouseCallbackComponent::addMouseCallbackListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);

    for (auto& existing : mouseListeners)
        if (existing.get() == l)
            return;

    mouseListeners.add (l);
}

void MouseCallbackComponent::removeMouseCallbackListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    mouseListeners.removeAllInstancesOf (l);
}

int MouseCallbackComponent::getNumMouseCallbackListeners() const
{
    const juce::ScopedLock sl (listenerLock);
    // Entries whose listener has been deleted still count, since they stay in the list as empty
    // weak references.
    return mouseListeners.size();
}

//==============================================================================
void MouseCallbackComponent::fillMouseEventObject (juce::var& eventObject, const juce::Component& c, const juce::MouseEvent& e,
                                                   int level, int action, int enterState)
{
    // The raw pointer stays valid because eventObject holds the reference; a newly made object is
    // handed to the var at once for the same reason.
    auto* object = eventObject.getDynamicObject();

    if (object == nullptr)
    {
        object = new juce::DynamicObject();
        eventObject = juce::var (object);
    }

    const auto& mods = e.mods;
    const auto position = e.position;
    const auto down = e.mouseDownPosition;

    if (level >= 2)
    {
        object->setProperty (id ("clicked"), action == clickedAction);
        object->setProperty (id ("doubleClick"), action == doubleClickedAction);
        // Plain moves, enters and exits (action 0) report false here whatever buttons are held.
        object->setProperty (id ("rightClick"), mods.isRightButtonDown() && action >= draggedAction && action <= releasedAction);
        object->setProperty (id ("mouseUp"), action == releasedAction);
        object->setProperty (id ("mouseDownX"), down.x);
        object->setProperty (id ("mouseDownY"), down.y);
        object->setProperty (id ("x"), (int) position.x);
        object->setProperty (id ("y"), (int) position.y);
        object->setProperty (id ("shiftDown"), mods.isShiftDown());
        object->setProperty (id ("cmdDown"), mods.isCtrlDown());
        object->setProperty (id ("ctrlDown"), mods.isCtrlDown());
        object->setProperty (id ("altDown"), mods.isAltDown());
    }

    // Only an exit (2) clears it. Presses and drags pass 0 and so report true, even for a drag
    // outside the component.
    if (level >= 3)
        object->setProperty (id ("hover"), enterState != 2);

    if (level >= 4)
    {
        // The test uses the truncated position: with a width of 100, 99.6 becomes 99 and is
        // inside, 100 is outside, and -0.4 becomes 0 and still counts as inside.
        const auto x = (int) position.x, y = (int) position.y;
        const auto inside = x >= 0 && x < c.getWidth() && y >= 0 && y < c.getHeight();
        object->setProperty (id ("insideDrag"), inside);
        object->setProperty (id ("drag"), action == draggedAction);

        const auto distance = position - down;
        // Written for every action at this level, so a release can also tell whether the pointer
        // had moved. The distance is rounded first: (0.4, -0.3) counts as no movement, (3, 0) as a
        // drag.
        object->setProperty (id ("isDragOnly"), juce::roundToInt (distance.x) != 0 || juce::roundToInt (distance.y) != 0);
        object->setProperty (id ("dragX"), distance.x);
        object->setProperty (id ("dragY"), distance.y);
    }
}

void MouseCallbackComponent::sendMessage (const juce::MouseEvent& e, int action, int enterState)
{
    if (callbackLevel == 0)
        return;

    // The action is used as an index without a check and must lie in 0 to 9.
    auto& object = eventObjects[action];
    // The event is converted to this component's coordinates, because x, y and insideDrag are
    // measured against its own size.
    fillMouseEventObject (object, *this, e.getEventRelativeTo (this), callbackLevel, action, enterState);
    sendToListeners (object);
    repaint();
}

void MouseCallbackComponent::sendToListeners (const juce::var& eventObject)
{
    // The lock is held during the calls, so a change to the list from another thread waits until
    // the round is over.
    const juce::ScopedLock sl (listenerLock);

    // The count is read again after each call: a listener may change the
    // list from inside its call.
    for (int i = 0; i < mouseListeners.size(); ++i)
        if (auto* l = mouseListeners.getReference (i).get())
            l->mouseCallback (eventObject);
}

//==============================================================================
void MouseCallbackComponent::mouseMove (const juce::MouseEvent& e)
{
    if (callbackLevel > 4)
        sendMessage (e, movedAction, 0);
}

void MouseCallbackComponent::mouseEnter (const juce::MouseEvent& e)
{
    // Sent as a move with enterState 1, so it refills the same object as plain moves do.
    if (callbackLevel > 2)
        sendMessage (e, movedAction, 1);
}

void MouseCallbackComponent::mouseExit (const juce::MouseEvent& e)
{
    if (callbackLevel > 2)
        sendMessage (e, movedAction, 2);
}

void MouseCallbackComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Comes before the level check, so the touch-and-hold base is told the distance at every
    // callback level.
    setDragDistance (e.getDistanceFromDragStart());

    // Moving the component does not depend on the callback level. The dragger works from the
    // offset stored by mouseDown, and the constrainer limits the new bounds and reports them to
    // its listeners.
    if (allowDragging)
        dragger.dragComponent (this, e, &constrainer);

    if (callbackLevel > 3)
        sendMessage (e, draggedAction, 0);
}

void MouseCallbackComponent::mouseDown (const juce::MouseEvent& e)
{
    // Cleared on each press; a hold left over from an earlier gesture would otherwise make mouseUp
    // drop this one's release.
    touchHoldTriggered = false;
    startTouch (e.getMouseDownPosition());

    // Tested before the level, so the learn menu opens at level 0 too. It takes the whole press:
    // no drag starts and no click is sent.
    if (enableMidiLearn && e.mods.isRightButtonDown())
    {
        showLearnMenu();
        return;
    }

    // The dragged component is kept above its siblings until mouseUp takes the flag back.
    if (allowDragging)
    {
        dragger.startDraggingComponent (this, e.getEventRelativeTo (this));
        setAlwaysOnTop (true);
    }

    if (callbackLevel == 0)
        return;

    // With popupOnRightClick set the right button opens the menu, without it any other button
    // does. The menu replaces the click message, and level 1 is enough for it.
    if (! popupMenuItems.isEmpty() && e.mods.isRightButtonDown() == popupOnRightClick)
    {
        showPopupMenu (e);
        return;
    }

    if (callbackLevel > 1)
        sendMessage (e, clickedAction, 0);
}

void MouseCallbackComponent::mouseUp (const juce::MouseEvent& e)
{
    abortTouch();

    if (allowDragging)
        setAlwaysOnTop (false);

    // The hold has already opened its menu or sent its click, so the release that ends it is not
    // reported.
    if (isTouchEnabled() && touchHoldTriggered)
        return;

    if (callbackLevel > 1)
        sendMessage (e, releasedAction, 0);
}

void MouseCallbackComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (callbackLevel > 1)
        sendMessage (e, doubleClickedAction, 0);
}

void MouseCallbackComponent::touchAndHold (juce::Point<int> downPosition)
{
    // Set before a menu opens, because the release that follows checks it.
    touchHoldTriggered = true;

    if (enableMidiLearn)
    {
        showLearnMenu();
        return;
    }

    if (callbackLevel == 0)
        return;

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto position = downPosition.toFloat();
    const auto now = juce::Time::getCurrentTime();
    // The same point serves as current and as mouse-down position, so the drag distance is 0, and
    // the right-button modifier makes rightClick true for the listeners.
    const juce::MouseEvent press (source, position, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, this, this, now,
                                  position, now, 1, false);

    // A menu meant for the left button is not opened by a hold; from level 2 on the listeners get
    // a right click instead.
    if (! popupMenuItems.isEmpty() && popupOnRightClick)
        showPopupMenu (press);
    else if (callbackLevel > 1)
        sendMessage (press, clickedAction, 0);
}

void MouseCallbackComponent::showPopupMenu (const juce::MouseEvent& e)
{
    juce::Array<int> ticked;

    // The stored selection is an item id counted from 1, with 0 for none, while the ticked list
    // takes positions from 0: id 3 ticks position 2.
    if (selectedPopupIndex > 0)
        ticked.add (selectedPopupIndex - 1);

    auto menu = SubmenuComboBox::buildPopupMenu (popupMenuItems, ticked, &getLookAndFeel());
    const auto rightClick = e.mods.isRightButtonDown();

    // The instance's console (and standard error, where the host asked for
    // the echo) says what the menu held, shown or not (no display). A
    // widget of no instance leaves the report to whoever takes it now.
    auto* mc = getMainController();

    if (mc == nullptr)
        mc = findControllerOfComponent (this);

    // (Only a menu not shown reports through the scope: it answers at once,
    // while a shown one runs a loop that may outlive the instance.)
    std::optional<platform::ScopedReporter> report;

    // The reporter is declared outside this block because it has to live until the menu call
    // further down has returned.
    if (mc != nullptr)
    {
        if (platform::DialogSeam::canShowWindows())
            reportDialog (mc, "Shown: popup menu: " + platform::DialogSeam::describeMenu (menu));
        else
            report.emplace ([mc] (const juce::String& line) { reportDialog (mc, line); });
    }

    // The menu runs its own loop, in which the interface may be rebuilt and
    // this component deleted.
    juce::Component::SafePointer<juce::Component> safeThis (this);
    const auto result = PopupLookAndFeel::showPopupMenuAtComponent (menu, this, popupMenuAlign);

    // Once the component is gone no member may be touched, so the result is dropped.
    if (safeThis == nullptr)
        return;

    // A new object instead of an eventObjects slot: it carries just these three properties,
    // without a position or click flags left from a mouse event.
    auto* object = new juce::DynamicObject();
    juce::var resultObject (object);
    object->setProperty (id ("rightClick"), rightClick);
    object->setProperty (id ("result"), result);
    // A dismissed menu is reported as well, with result 0 and an empty text.
    object->setProperty (id ("itemText"), result != 0 ? getItemText (menu, result) : juce::String());

    sendToListeners (resultObject);
}

//==============================================================================
bool MouseCallbackComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (fileCallbackLevel == 0 || fileWildcards.isEmpty() || files.size() != 1)
        return false;

    const auto fileName = juce::File (files[0]).getFileName();

    // Each pattern is tried on the file name and then on the full path, so '*Drums*.wav' accepts
    // /Drums/Kick.WAV through its folder.
    for (const auto& w : fileWildcards)
        if (fileName.matchesWildcard (w, true) || files[0].matchesWildcard (w, true))
            return true;

    return false;
}

void MouseCallbackComponent::sendFileMessage (const juce::StringArray& files, int action, int x, int y)
{
    // Each file event gets its own object, so a later one does not change an object that a
    // listener has kept.
    auto* object = new juce::DynamicObject();
    juce::var event (object);
    const auto exit = action == fileExitAction;
    // An exit carries no useful position, so x and y are set to 0.
    object->setProperty (id ("x"), exit ? 0 : x);
    object->setProperty (id ("y"), exit ? 0 : y);
    object->setProperty (id ("hover"), ! exit);
    object->setProperty (id ("drop"), action == fileDropAction);
    object->setProperty (id ("fileName"), files[0]);

    const juce::ScopedLock sl (listenerLock);

    for (int i = 0; i < mouseListeners.size(); ++i)
        if (auto* l = mouseListeners.getReference (i).get())
            l->fileDropCallback (event);
}

void MouseCallbackComponent::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    // Enter and exit need level 2, moves level 3, and the drop itself is reported from level 1 on.
    if (fileCallbackLevel > 1)
        sendFileMessage (files, fileEnterAction, x, y);
}

void MouseCallbackComponent::fileDragMove (const juce::StringArray& files, int x, int y)
{
    if (fileCallbackLevel > 2)
        sendFileMessage (files, fileMoveAction, x, y);
}

void MouseCallbackComponent::fileDragExit (const juce::StringArray& files)
{
    if (fileCallbackLevel > 1)
        sendFileMessage (files, fileExitAction, 0, 0);
}

void MouseCallbackComponent::filesDropped (const juce::StringArray& files, int x, int y)
{
    if (fileCallbackLevel > 0)
        sendFileMessage (files, fileDropAction, x, y);
}

} // namespace vantor
