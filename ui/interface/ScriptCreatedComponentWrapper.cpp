/*
 * Ties one script component to the JUCE widget that shows it. Changes travel inwards through the
 * property tree, the broadcasters and the listener callbacks, and end in updateComponent, in a
 * call on the content component or directly on the widget. Mouse and key input travels the other
 * way: listeners on the widget turn an event into a script object and call the script, which for
 * mouse events needs the script lock. The widget must exist before initAllProperties runs, and
 * until then most handlers return early. Work that is posted or delayed holds weak references,
 * because widget, wrapper and mouse callback can each go before it runs.
 */
#include "ui/interface/ScriptCreatedComponentWrapper.h"

#include "dialogs/css/components/FlexboxComponent.h"
#include "core/compression/ValueTreeReader.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "scripting/content/components/ComplexDataScriptComponent.h"
#include "scripting/content/components/controls/ScriptButton.h"
#include "scripting/content/components/displays/ScriptPanel.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/controls/ComponentWithAdditionalMouseProperties.h"
#include "ui/controls/MacroControlledObject.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/infrastructure/messaging/SafeAsyncCall.h"
#include "ui/interface/ScriptContentComponent.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <cmath>

namespace vantor
{

namespace
{
// The search starts at the parent of c, so c itself is not considered. A null c gives null, which
// lets callers pass a widget that was not created yet.
ScriptContentComponent* findContentAbove (juce::Component* c)
{
    return c != nullptr ? c->findParentComponentOfClass<ScriptContentComponent>() : nullptr;
}

// Used in the constructors' initialiser lists, where the base class is built before any check in
// the body can run. A null component therefore yields an invalid tree here instead of a
// dereference.
juce::ValueTree propertyTreeOf (ScriptingApi::Content::ScriptComponent* sc)
{
    return sc != nullptr ? sc->getPropertyValueTree() : juce::ValueTree();
}

// Null is passed along at each step, for the same reason as in propertyTreeOf.
UpdateDispatcher* dispatcherOf (ScriptingApi::Content::ScriptComponent* sc)
{
    auto* content = sc != nullptr ? sc->getContent() : nullptr;
    return content != nullptr ? content->getUpdateDispatcher() : nullptr;
}

// Turns an index into a component, with null if there is no content component or no content behind
// it.
ScriptingApi::Content::ScriptComponent* componentAt (ScriptContentComponent* content, int index)
{
    auto* c = content != nullptr ? content->getContent() : nullptr;
    return c != nullptr ? c->getComponent (index) : nullptr;
}
} // namespace

//==============================================================================
ScriptCreatedComponentWrapper::ScriptCreatedComponentWrapper (ScriptContentComponent* content, ScriptComponent* sc)
    : AsyncValueTreePropertyListener (propertyTreeOf (sc), dispatcherOf (sc)),
      contentComponent (content),
      scriptComponent (sc),
      index (-1)
{
    // Without a script component nothing is registered. The register methods dereference
    // scriptComponent unchecked, so this test is their precondition.
    if (scriptComponent != nullptr)
    {
        scriptComponent->addZLevelListener (this);
        registerRepaintHandler();
        registerFadeHandler();
        registerSourceListener();
    }
}

// The base class is initialised before the members, so its arguments cannot use scriptComponent
// and look the component up by index themselves.
ScriptCreatedComponentWrapper::ScriptCreatedComponentWrapper (ScriptContentComponent* content, int componentIndex)
    : AsyncValueTreePropertyListener (propertyTreeOf (componentAt (content, componentIndex)), dispatcherOf (componentAt (content, componentIndex))),
      contentComponent (content),
      scriptComponent (componentAt (content, componentIndex)),
      index (componentIndex)
{
    if (scriptComponent != nullptr)
    {
        registerFadeHandler();
        registerRepaintHandler();
        scriptComponent->addZLevelListener (this);
        registerSourceListener();
    }
}

// The teardown order matters: first everything that points at the widget or listens to the script
// component is detached, then the objects go, users before the things they use.
ScriptCreatedComponentWrapper::~ScriptCreatedComponentWrapper()
{
    // Each callback takes itself off the widget in its destructor, so the list is emptied while
    // the widget still exists.
    mouseCallbacks.clear();

    // Set in initAllProperties when the wrapper joined the desktop's focus listeners. The desktop
    // outlives the wrapper and would keep calling it.
    if (listensToFocus)
        juce::Desktop::getInstance().removeFocusChangeListener (this);

    if (component != nullptr)
    {
        // The widget must let go of localLookAndFeel before that object is deleted below.
        component->setLookAndFeel (nullptr);
        component->removeKeyListener (this);
    }

    if (scriptComponent != nullptr)
    {
        // Counterpart of addZLevelListener in both constructors.
        scriptComponent->removeZLevelListener (this);

        if (auto* data = dynamic_cast<ScriptingApi::Content::ComplexDataScriptComponent*> (scriptComponent.get()))
            data->removeDataSourceListener (this);
    }

    // The popup keeps a reference to this wrapper and reads its widget and look and feel while
    // painting, so it is destroyed before either of them.
    currentPopup.reset();
    // From here on weak references to the wrapper read as null, so a call that is still pending
    // finds no target.
    masterReference.clear();
    scriptComponent = nullptr;
    valuePopupHandler.stopTimer();
    component.reset();
    localLookAndFeel.reset();
}

// The lambda captures nothing and gets the wrapper as an argument. The broadcast flag is ignored:
// either value leads to a repaint.
void ScriptCreatedComponentWrapper::registerRepaintHandler()
{
    scriptComponent->getRepaintBroadcaster().addListener (*this, [] (ScriptCreatedComponentWrapper& w, bool)
    {
        w.repaintRequested();
    }, false);
}

void ScriptCreatedComponentWrapper::registerFadeHandler()
{
    scriptComponent->getFadeBroadcaster().addListener (*this, [] (ScriptCreatedComponentWrapper& w, bool visible, int ms)
    {
        w.fadeRequested (visible, ms);
    }, false);
}

// Only components that carry complex data have a source to follow, and for others the cast fails
// and nothing is registered. The destructor repeats the same cast to unregister.
void ScriptCreatedComponentWrapper::registerSourceListener()
{
    if (auto* data = dynamic_cast<ScriptingApi::Content::ComplexDataScriptComponent*> (scriptComponent.get()))
        data->addDataSourceListener (this);
}

//==============================================================================
void ScriptCreatedComponentWrapper::updateComplexDataConnection()
{
    // Hands the component's current data to the widget. Nothing happens unless the component
    // carries complex data and the widget is an editor for it, so a call before the widget exists
    // has no effect.
    auto* data = dynamic_cast<ScriptingApi::Content::ComplexDataScriptComponent*> (scriptComponent.get());

    if (auto* editor = dynamic_cast<ComplexDataUIBase::EditorBase*> (component.get()); editor != nullptr && data != nullptr)
        editor->setComplexDataUIBase (data->getCurrentData());
}

// Returns true if the property selects the data source, which means either the processor or the
// component's own index property. The result says that the property was recognised, not that an
// editor was connected.
bool ScriptCreatedComponentWrapper::checkComplexDataProperty (int propertyIndex)
{
    auto* data = dynamic_cast<ScriptingApi::Content::ComplexDataScriptComponent*> (scriptComponent.get());

    if (data == nullptr || (propertyIndex != ScriptComponent::processorId && propertyIndex != data->dataIndexProperty()))
        return false;

    updateComplexDataConnection();
    return true;
}

// Both arguments are ignored. The posted call asks the component for its current data when it
// runs, so after several quick changes the last call still connects the latest source.
void ScriptCreatedComponentWrapper::sourceHasChanged (ComplexDataUIBase*, ComplexDataUIBase*)
{
    // Posted even on the message thread: the component tells its listeners
    // under its data lock.
    SafeAsyncCall::call<ScriptCreatedComponentWrapper> (this, [] (ScriptCreatedComponentWrapper& w)
    {
        w.updateComplexDataConnection();
    });
}

JavascriptProcessor* ScriptCreatedComponentWrapper::getProcessor() const
{
    return contentComponent != nullptr ? contentComponent->getScriptProcessor() : nullptr;
}

//==============================================================================
void ScriptCreatedComponentWrapper::asyncValueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    // Comparing value trees compares the shared object, not the content. Tree listeners also hear
    // about changes in child trees, and those are filtered out here.
    if (scriptComponent == nullptr || tree != scriptComponent->getPropertyValueTree())
        return;

    const auto propertyIndex = scriptComponent->getIndexOfId (id);
    // This also runs when a property was removed. The tree then has no value to offer, so the
    // component is asked for it by name.
    const auto value = tree.hasProperty (id) ? tree.getProperty (id) : scriptComponent->getPropertyByName (id);
    updateComponent (propertyIndex, value);
}

// Value tree listeners run on the thread that changed the tree, while moving a widget to another
// parent belongs to the message thread.
void ScriptCreatedComponentWrapper::valueTreeParentChanged (juce::ValueTree&)
{
    SafeAsyncCall::callAsyncIfNotOnMessageThread<ScriptCreatedComponentWrapper> (this, [] (ScriptCreatedComponentWrapper& w)
    {
        // The content component is checked inside the call, as it may have gone between posting
        // and running.
        if (w.contentComponent != nullptr)
            w.contentComponent->updateComponentParent (&w);
    });
}

void ScriptCreatedComponentWrapper::updateComponent (int propertyIndex, const juce::var& newValue)
{
    // Properties above the shared base range are not handled here. A negative index passes this
    // test and ends in the default case.
    if (propertyIndex > lastBaseProperty || contentComponent == nullptr)
        return;

    switch (propertyIndex)
    {
        // Visibility and enablement share one update. Like position and parent, it hands over just
        // the wrapper, so newValue is not used for these cases.
        case ScriptComponent::visible:
        case ScriptComponent::enabled:
            contentComponent->updateComponentVisibility (this);
            break;
        case ScriptComponent::x:
        case ScriptComponent::y:
        case ScriptComponent::width:
        case ScriptComponent::height:
            contentComponent->updateComponentPosition (this);
            break;
        case ScriptComponent::parentComponent:
            contentComponent->updateComponentParent (this);
            break;
        case ScriptComponent::automationID:
            // The widget takes the id and the macro slot that belongs to it
            // (by the id, else by its module attribute).
            if (auto* mco = dynamic_cast<MacroControlledObject*> (component.get()))
                mco->setCustomAutomationId (newValue.isVoid() ? juce::String() : newValue.toString());

            break;
        default:
            break;
    }
}

//==============================================================================
void ScriptCreatedComponentWrapper::repaintRequested()
{
    if (component == nullptr)
        return;

    // The pseudo state is written before the repaint so that the next paint already sees it.
    // Without a script component the state is 0.
    simple_css::FlexboxComponent::writeManualPseudoState (*component, scriptComponent != nullptr ? scriptComponent->getPseudoState() : 0);
    component->repaint();
}

void ScriptCreatedComponentWrapper::fadeRequested (bool shouldBeVisible, int milliseconds)
{
    if (component == nullptr)
        return;

    component->repaint();
    auto& animator = juce::Desktop::getInstance().getAnimator();

    // fadeIn makes the widget visible itself, so this branch needs no setVisible call.
    if (shouldBeVisible)
    {
        animator.fadeIn (component.get(), milliseconds);
        return;
    }

    // The true argument makes JUCE animate a snapshot in place of the widget. With 300 ms, the
    // picture fades for that time while the widget itself is already hidden by the next statement.
    // A widget that is not showing, or a duration of 0, skips the animation.
    if (component->isShowing() && milliseconds > 0)
        animator.animateComponent (component.get(), component->getBounds(), 0.0f, milliseconds, true, 1.0, 1.0);

    component->setVisible (false);
}

void ScriptCreatedComponentWrapper::zLevelChanged (int newLevel)
{
    // The pointer is taken now but read later on the message thread. It turns null if the widget
    // is deleted in between.
    juce::Component::SafePointer<juce::Component> widget (component.get());

    juce::MessageManager::callAsync ([widget, newLevel]()
    {
        auto* c = widget.getComponent();

        if (c == nullptr)
            return;

        // Any other level clears the flag. This comes before the reordering because JUCE keeps
        // ordinary siblings behind those marked as always on top, so toFront depends on the flag's
        // new state.
        c->setAlwaysOnTop (newLevel == ScriptComponent::ZLevel::alwaysOnTop);

        // The false argument brings the widget forward without giving it the keyboard focus.
        if (newLevel == ScriptComponent::ZLevel::front)
            c->toFront (false);
        else if (newLevel == ScriptComponent::ZLevel::back)
            c->toBack();
    });
}

void ScriptCreatedComponentWrapper::loseFocusRequested()
{
    // Scripts ask from their own threads: the focus belongs to the message
    // thread.
    SafeAsyncCall::callAsyncIfNotOnMessageThread<ScriptCreatedComponentWrapper> (this, [] (ScriptCreatedComponentWrapper& w)
    {
        // hasFocus follows globalFocusChanged. The test keeps a request from this component from
        // taking the focus away from some other widget.
        if (w.hasFocus && juce::Component::getCurrentlyFocusedComponent() != nullptr)
            juce::Component::unfocusAllComponents();
    });
}

void ScriptCreatedComponentWrapper::grabFocusRequested()
{
    juce::Component::SafePointer<juce::Component> widget (component.get());

    // The focus is requested 100 ms later, which gives a widget that is just being shown time to
    // appear.
    new DelayedFunctionCaller ([widget]()
    {
        // JUCE expects a component to be showing or on the desktop when it grabs the focus, so the
        // state is tested at the time of the call, not when it was requested.
        if (auto* c = widget.getComponent(); c != nullptr && (c->isShowing() || c->isOnDesktop()))
        {
            c->grabKeyboardFocus();
            c->repaint();
        }
    }, 100);
}

//==============================================================================
juce::var ScriptCreatedComponentWrapper::createKeyEvent (const juce::KeyPress& key)
{
    // Builds the object a script's key callback receives. A space gives character " " with
    // specialKey false and isWhitespace true, while a carriage return is not printable and gives
    // an empty character with specialKey true.
    juce::DynamicObject::Ptr obj (new juce::DynamicObject());
    const auto character = (juce::juce_wchar) (key.getTextCharacter() & 0xFFFF);
    const bool printable = juce::CharacterFunctions::isPrintable (character);

    obj->setProperty ("isFocusChange", false);
    obj->setProperty ("character", printable ? juce::String::charToString (character) : juce::String());
    obj->setProperty ("specialKey", ! printable);
    obj->setProperty ("isWhitespace", juce::CharacterFunctions::isWhitespace (character));
    obj->setProperty ("isLetter", juce::CharacterFunctions::isLetter (character));
    obj->setProperty ("isDigit", juce::CharacterFunctions::isDigit (character));
    obj->setProperty ("keyCode", key.getKeyCode());
    obj->setProperty ("description", key.getTextDescription());
    obj->setProperty ("shift", key.getModifiers().isShiftDown());
    // Command and Ctrl are merged, so a script can test one property on every platform.
    obj->setProperty ("cmd", key.getModifiers().isCommandDown() || key.getModifiers().isCtrlDown());
    obj->setProperty ("alt", key.getModifiers().isAltDown());
    return juce::var (obj.get());
}

//==============================================================================
namespace
{
// Tells whether a path has anything to draw. A path that merely moves its start point or closes a
// figure counts as empty, so getMouseCursorFor does not turn it into an invisible cursor.
bool hasDrawnSegments (const juce::Path& path)
{
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo || it.elementType == juce::Path::Iterator::quadraticTo
            || it.elementType == juce::Path::Iterator::cubicTo)
            return true;

    return false;
}

// The image has twice the resolution of the cursor. Passing its scale along makes JUCE show it at
// 16 x 16 points, the unit in which the hot spot is given.
juce::MouseCursor makeDraggingHandCursor()
{
    const auto hand = ScriptCreatedComponentWrapper::drawDraggingHand();
    return juce::MouseCursor (hand.image, hand.hotSpot.x, hand.hotSpot.y, hand.scale);
}

// The one dragging hand that every panel shares, so that a panel asking
// again keeps the cursor it has. It holds a window-system cursor, so it goes
// with JUCE's shutdown (before the window system, which it joined later),
// never at exit; a later start of JUCE makes a new one. Message thread only.
struct SharedDraggingHand : public juce::DeletedAtShutdown
{
    explicit SharedDraggingHand (juce::MouseCursor c) : cursor (std::move (c)) {}
    // Clearing the pointer lets draggingHandCursor build a new holder if JUCE is started again in
    // the same process.
    ~SharedDraggingHand() override { instance = nullptr; }

    const juce::MouseCursor cursor;
    // Not an owning pointer: JUCE's shutdown list deletes the holder.
    static inline SharedDraggingHand* instance = nullptr;
};

juce::MouseCursor draggingHandCursor()
{
    if (SharedDraggingHand::instance == nullptr)
    {
        // The cursor first: the window system it needs is then on JUCE's
        // shutdown list before its holder, and so outlives it.
        auto cursor = makeDraggingHandCursor();
        SharedDraggingHand::instance = new SharedDraggingHand (std::move (cursor));
    }

    return SharedDraggingHand::instance->cursor;
}

// A fraction of the cursor image as a pixel inside it (the script may have
// stored one outside [0, 1) after its error).
int hotSpotPixel (float fraction, int size)
{
    // NaN and infinity cannot be rounded to a pixel, so they select the first one.
    if (! std::isfinite (fraction))
        return 0;

    // With a size of 80, a fraction of 0.5 gives pixel 40. A fraction of 1.0 rounds to 80 and is
    // limited to 79, the last pixel inside the image, and -0.3 gives 0.
    return juce::jlimit (0, size - 1, juce::roundToInt (juce::jlimit (0.0f, 1.0f, fraction) * (float) size));
}
} // namespace

// Makes the shared cursor reachable from outside, since draggingHandCursor is local to this
// source.
juce::MouseCursor ScriptCreatedComponentWrapper::getDraggingHandCursor()
{
    return draggingHandCursor();
}

// The dragging hand, drawn here: JUCE makes its own from a GIF through its
// GIF reader, which reads outside its buffers. A closed hand, 16 x 16 at
// twice the resolution, white with a dark outline, held at its middle.
ScriptCreatedComponentWrapper::DrawnCursor ScriptCreatedComponentWrapper::drawDraggingHand()
{
    juce::Path hand;

    // The fingers start at x = 4, 6.5, 9 and 11.5 and are 2.5 wide, so they touch and end at 14,
    // the right edge of the palm.
    for (int finger = 0; finger < 4; ++finger)
        hand.addRoundedRectangle (4.0f + 2.5f * (float) finger, 4.0f, 2.5f, 4.5f, 1.2f);

    // The palm starts at y = 6.5 and the fingers end at 8.5, so the shapes overlap and read as one
    // hand. The next rectangle is the thumb, which sticks out on the left.
    hand.addRoundedRectangle (3.5f, 6.5f, 10.5f, 7.0f, 2.5f);
    hand.addRoundedRectangle (2.0f, 7.5f, 3.0f, 4.0f, 1.5f);
    // The shapes are laid out on a 16 x 16 grid and doubled here to fill the 32 x 32 pixel image.
    hand.applyTransform (juce::AffineTransform::scale (2.0f));

    juce::Image image (juce::Image::ARGB, 32, 32, true);

    {
        // The inner scope ends the drawing before the image is handed on.
        juce::Graphics g (image);
        g.setColour (juce::Colour (0xFF101010));
        // The outline goes first. It is 2 pixels wide and centred on the edges, so the white fill
        // then covers its inner half and the lines where the shapes overlap, and a 1 pixel rim
        // stays around the hand.
        g.strokePath (hand, juce::PathStrokeType (2.0f));
        g.setColour (juce::Colours::white);
        g.fillPath (hand);
    }

    // The hot spot in points: the middle of the 16 x 16 cursor.
    return { image, { 8, 8 }, 2.0f };
}

// Walks from the component up through its parents until one of them decides on a cursor. On false,
// cursor has not been touched and the caller keeps its own choice.
bool ScriptCreatedComponentWrapper::getMouseCursorFor (ScriptComponent* sc, juce::MouseCursor& cursor)
{
    constexpr int imageSize = 80;

    for (auto* c = sc; c != nullptr; c = c->getParentComponent())
    {
        // A button ends the search unless it is set to "ParentCursor", in which case its parents
        // are asked.
        if (dynamic_cast<ScriptingApi::Content::ScriptButton*> (c) != nullptr)
        {
            if (c->getPropertyByName ("mouseCursor").toString() != "ParentCursor")
                return false;

            continue;
        }

        // A panel is checked for a drawn path, then for the dragging hand, then for a standard
        // type. If none applies, the search goes on with its parent, as it does for other kinds of
        // component.
        if (auto* panel = dynamic_cast<ScriptingApi::Content::ScriptPanel*> (c))
        {
            const auto info = panel->getMouseCursorInfo();

            if (hasDrawnSegments (info.path))
            {
                juce::Image image (juce::Image::ARGB, imageSize, imageSize, true);
                // The path is copied because the fitting below changes it.
                juce::Path p (info.path);
                const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) imageSize, (float) imageSize);
                // The true argument keeps the proportions: a path of 10 x 20 is scaled by 4 to 40
                // x 80 and centred, so it covers x from 20 to 60.
                p.applyTransform (p.getTransformToScaleToFit (area, true, juce::Justification::centred));

                {
                    juce::Graphics g (image);
                    g.setColour (juce::Colour (info.colour));
                    g.fillPath (p);
                }

                cursor = juce::MouseCursor (image, hotSpotPixel (info.hitPoint.x, imageSize), hotSpotPixel (info.hitPoint.y, imageSize), 1.0f);
                return true;
            }

            // This value also lies in the standard range tested below, so it has to be caught
            // first for the shared drawn hand to be used.
            if (info.cursorType == (int) juce::MouseCursor::DraggingHandCursor)
            {
                cursor = draggingHandCursor();
                return true;
            }

            // The type is a plain integer here, so the range is checked before the cast to the
            // enum.
            if (juce::isPositiveAndBelow (info.cursorType, (int) juce::MouseCursor::NumStandardCursorTypes))
            {
                cursor = juce::MouseCursor ((juce::MouseCursor::StandardCursorType) info.cursorType);
                return true;
            }
        }
    }

    return false;
}

bool ScriptCreatedComponentWrapper::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Returning false tells JUCE that the key was not used, so it can be offered to other
    // handlers.
    if (scriptComponent == nullptr || ! scriptComponent->hasKeyPressCallback())
        return false;

    return scriptComponent->handleKeyPress (key, createKeyEvent (key));
}

void ScriptCreatedComponentWrapper::globalFocusChanged (juce::Component* focusedComponent)
{
    // JUCE reports focus changes of all components here. The null test matters because without it
    // "nothing has the focus" would match a wrapper that has no widget. Focus on a child of the
    // widget does not count.
    const bool now = focusedComponent != nullptr && focusedComponent == component.get();

    // Moves between two other components leave the state as it is, so the script hears of gains
    // and losses only.
    if (now == hasFocus)
        return;

    // Stored before the script component is told, so that a nested focus change compares against
    // the new state.
    hasFocus = now;

    if (scriptComponent != nullptr)
        scriptComponent->handleFocusChange (now);
}

//==============================================================================
void ScriptCreatedComponentWrapper::initAllProperties()
{
    // Brings a newly created widget in line with its script component. Without both there is
    // nothing to do.
    if (component == nullptr || scriptComponent == nullptr)
        return;

    component->setComponentID (scriptComponent->getName().toString());

    if (auto* mco = dynamic_cast<MacroControlledObject*> (component.get()))
        mco->setModulationData (scriptComponent->getModulationPopupData());

    addAdditionalMouseCallbacks();

    if (scriptComponent->hasKeyPressCallback())
    {
        component->addKeyListener (this);
        component->setWantsKeyboardFocus (true);

        // The flag keeps the wrapper registered at most once and tells the destructor whether it
        // has to unregister.
        if (! listensToFocus)
        {
            juce::Desktop::getInstance().addFocusChangeListener (this);
            listensToFocus = true;
        }
    }

    for (int i = 0; i < scriptComponent->getNumIds(); ++i)
    {
        // Applying the parent would make the content component re-parent the widget in the middle
        // of this pass. Later changes of that property do go through updateComponent.
        if (i == ScriptComponent::parentComponent)
            continue;

        updateComponent (i, scriptComponent->getPropertyValue (i));
    }

    if (auto* laf = scriptComponent->createLookAndFeelForWidget (contentComponent, component.get()))
    {
        // The widget is detached first because the reset on the next line deletes the look and
        // feel it may still be using. The wrapper owns the new one from then on.
        component->setLookAndFeel (nullptr);
        localLookAndFeel.reset (laf);
        component->setLookAndFeel (laf);

        // The state is applied again after the switch, and a state of 0 needs no entry.
        if (const auto state = scriptComponent->getPseudoState(); state != 0)
            simple_css::FlexboxComponent::writeManualPseudoState (*component, state);
    }
    else if (localLookAndFeel != nullptr)
    {
        // No look and feel was created this time, so the widget falls back to the inherited one
        // before the old object is deleted.
        component->setLookAndFeel (nullptr);
        localLookAndFeel.reset();
    }
}

void ScriptCreatedComponentWrapper::addAdditionalMouseCallbacks()
{
    if (component == nullptr || scriptComponent == nullptr)
        return;

    for (const auto& data : scriptComponent->getMouseListeners())
    {
        auto* callback = new AdditionalMouseCallback (scriptComponent.get(), component.get(), data);
        // With true, the callback also hears events from nested children of the widget. This is
        // why an event's original component can differ from the widget and why positions are
        // converted later.
        component->addMouseListener (callback, true);
        mouseCallbacks.add (callback);
    }
}

//==============================================================================
void ScriptCreatedComponentWrapper::showValuePopup()
{
    auto* content = findContentAbove (component.get());

    if (content == nullptr)
        return;

    // Any earlier popup is replaced. The constructor already works out text and size, so the popup
    // has its measurements before it is placed.
    currentPopup = std::make_unique<ValuePopup> (*this);
    currentPopup->setVisible (true);
    // The popup becomes a child of the content component, not of the widget, so the widget's
    // bounds do not clip it.
    content->addAndMakeVisible (currentPopup.get());
    currentPopup->setAlwaysOnTop (true);
    updatePopupPosition();
}

void ScriptCreatedComponentWrapper::updatePopupPosition()
{
    auto* content = findContentAbove (component.get());

    if (currentPopup == nullptr || content == nullptr)
        return;

    // The popup's parent is the content component, so the widget's bounds are converted into that
    // coordinate space. findContentAbove returns null for a missing widget, so the widget exists
    // here.
    const auto bounds = content->getLocalArea (component.get(), component->getLocalBounds());
    auto point = getValuePopupPosition (bounds);

    // JUCE applies a component's transform after its position. With a scale of 2 and a target of
    // (100, 40), the position must be (50, 20) for the popup to appear at the target.
    if (currentPopup->isTransformed())
        point = point.transformedBy (currentPopup->getTransform().inverted());

    currentPopup->setTopLeftPosition (point);
}

void ScriptCreatedComponentWrapper::ValuePopupHandler::timerCallback()
{
    auto* widget = parent.getComponent();

    if (widget == nullptr)
        return;

    if (auto* popup = parent.currentPopup.get())
    {
        // A snapshot does the 200 ms fade, so the popup itself can be hidden straight away.
        if (popup->isShowing())
            juce::Desktop::getInstance().getAnimator().animateComponent (popup, popup->getBounds(), 0.0f, 200, true, 1.0, 1.0);

        popup->setVisible (false);
    }

    if (auto* tile = widget->findParentComponentOfClass<FloatingTile>())
    {
        if (auto* popup = parent.currentPopup.get(); popup != nullptr && popup->getParentComponent() == tile)
            tile->removeChildComponent (popup);

        parent.currentPopup.reset();
        stopTimer();
    }
}

//==============================================================================
ScriptCreatedComponentWrapper::AdditionalMouseCallback::AdditionalMouseCallback (ScriptComponent* sc, juce::Component* widget,
                                                                                  const ScriptComponent::MouseListenerData& d)
    : component (widget),
      scriptComponent (sc),
      data (d)
{
    // One object per event type is created up front and refilled for each event, so fast mouse
    // movement does not allocate a new one every time.
    for (auto& e : eventObjects)
        e = juce::var (new juce::DynamicObject());
}

ScriptCreatedComponentWrapper::AdditionalMouseCallback::~AdditionalMouseCallback()
{
    // The widget may already be gone, in which case there is no listener list left to leave.
    if (auto* c = component.getComponent())
        c->removeMouseListener (this);

    // Delayed calls hold weak references to this callback, and these read as null from here on.
    masterReference.clear();
}

// The callback levels build on each other: 1 opens the popup menu, above 1 adds clicks, above 2
// enter and exit, above 3 drags and above 4 plain moves.
void ScriptCreatedComponentWrapper::AdditionalMouseCallback::mouseDown (const juce::MouseEvent& e)
{
    const auto level = data.callbackLevel;

    // The modifier flags must match exactly. If the right button is expected, holding Shift as
    // well makes the comparison fail and no menu opens.
    if (level == 1 && e.mods.getRawFlags() == data.popupModifier && data.listener != nullptr)
    {
        openPopupMenu (e);
        return;
    }

    if (level > 1)
        sendMessage (e, click, 0);
}

void ScriptCreatedComponentWrapper::AdditionalMouseCallback::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (data.callbackLevel > 1)
        sendMessage (e, doubleClick, 0);
}

void ScriptCreatedComponentWrapper::AdditionalMouseCallback::mouseUp (const juce::MouseEvent& e)
{
    if (data.callbackLevel > 1)
        sendMessage (e, mouseUpEvent, 0);
}

void ScriptCreatedComponentWrapper::AdditionalMouseCallback::mouseDrag (const juce::MouseEvent& e)
{
    // Small jitter during a click is not a drag: a distance of 3 sends nothing, a distance of 4
    // does. The distance is measured from the mouse down position, not from the previous event.
    if (data.callbackLevel > 3 && juce::roundToInt (e.getDistanceFromDragStart()) > 3)
        sendMessage (e, drag, 0);
}

void ScriptCreatedComponentWrapper::AdditionalMouseCallback::mouseEnter (const juce::MouseEvent& e)
{
    if (data.callbackLevel > 2)
        sendMessage (e, hover, 1);
}

void ScriptCreatedComponentWrapper::AdditionalMouseCallback::mouseExit (const juce::MouseEvent& e)
{
    if (data.callbackLevel > 2)
        sendMessage (e, hover, 2);
}

void ScriptCreatedComponentWrapper::AdditionalMouseCallback::mouseMove (const juce::MouseEvent& e)
{
    if (data.callbackLevel > 4)
        sendMessage (e, hover, 0);
}

void ScriptCreatedComponentWrapper::AdditionalMouseCallback::fillEventObject (const juce::MouseEvent& e, int type, int enterState)
{
    auto* obj = eventObjects[type].getDynamicObject();
    // The event may come from a child, so its position is converted to the widget's coordinates
    // while the widget exists.
    const auto pos = component != nullptr ? e.getEventRelativeTo (component.getComponent()).getPosition() : e.getPosition();

    // Also removes extra properties that attachAdditionalMouseProperties added for the previous
    // event of this type.
    obj->clear();
    obj->setProperty ("mouseDownX", e.getMouseDownX());
    obj->setProperty ("mouseDownY", e.getMouseDownY());
    obj->setProperty ("x", pos.x);
    obj->setProperty ("y", pos.y);
    obj->setProperty ("clicked", type == click);
    obj->setProperty ("doubleClick", type == doubleClick);
    // Set on mouse down only. Releasing the right button gives mouseUp without rightClick.
    obj->setProperty ("rightClick", type == click && e.mods.isRightButtonDown());
    obj->setProperty ("mouseUp", type == mouseUpEvent);
    obj->setProperty ("drag", type == drag);
    obj->setProperty ("dragX", e.getDistanceFromDragStartX());
    obj->setProperty ("dragY", e.getDistanceFromDragStartY());
    obj->setProperty ("insideDrag", type == drag && component != nullptr && component->getLocalBounds().contains (pos));
    // False only when the mouse leaves. Clicks and drags therefore report hover as true.
    obj->setProperty ("hover", enterState != 2);
    obj->setProperty ("shiftDown", e.mods.isShiftDown());
    obj->setProperty ("cmdDown", e.mods.isCommandDown());
    obj->setProperty ("altDown", e.mods.isAltDown());
    obj->setProperty ("ctrlDown", e.mods.isCtrlDown());
}

// A mouse event holds plain pointers to its components. The copy names the widget as both, since
// the original child might be deleted during the delay while the widget's lifetime can be checked.
juce::MouseEvent ScriptCreatedComponentWrapper::AdditionalMouseCallback::copyForWidget (const juce::MouseEvent& e, juce::Component& widget)
{
    const auto r = e.getEventRelativeTo (&widget);
    return juce::MouseEvent (r.source, r.position, r.mods, r.pressure, r.orientation, r.rotation, r.tiltX, r.tiltY,
                             &widget, &widget, r.eventTime, r.mouseDownPosition, r.mouseDownTime,
                             r.getNumberOfClicks(), r.mouseWasDraggedSinceMouseDown());
}

void ScriptCreatedComponentWrapper::AdditionalMouseCallback::openPopupMenu (const juce::MouseEvent& e)
{
    auto* widget = component.getComponent();

    // With no delay the event is handled at once, while its components are still valid.
    if (data.delay <= 0 || widget == nullptr)
    {
        showPopupMenu (e);
        return;
    }

    juce::WeakReference<AdditionalMouseCallback> self (this);
    const auto copy = copyForWidget (e, *widget);

    new DelayedFunctionCaller ([self, copy]
    {
        // Both must have survived the delay: the callback to be called at all, and the widget
        // because the copied event points to it.
        if (auto* c = self.get(); c != nullptr && c->component != nullptr)
            c->showPopupMenu (copy);
    }, data.delay);
}

void ScriptCreatedComponentWrapper::AdditionalMouseCallback::sendMessage (const juce::MouseEvent& e, int type, int enterState)
{
    auto* widget = component.getComponent();

    if (data.delay <= 0 || widget == nullptr)
    {
        sendMessageNow (e, type, enterState, e.originalComponent);
        return;
    }

    juce::WeakReference<AdditionalMouseCallback> self (this);
    const auto copy = copyForWidget (e, *widget);
    // The child that caused the event is tracked separately, since copyForWidget drops it from the
    // copy. If it is deleted during the delay, the widget takes its place.
    juce::Component::SafePointer<juce::Component> source (e.originalComponent);

    new DelayedFunctionCaller ([self, copy, type, enterState, source]
    {
        if (auto* c = self.get(); c != nullptr && c->component != nullptr)
            c->sendMessageNow (copy, type, enterState, source != nullptr ? source.getComponent() : copy.eventComponent);
    }, data.delay);
}

void ScriptCreatedComponentWrapper::AdditionalMouseCallback::sendMessageNow (const juce::MouseEvent& e, int type, int enterState,
                                                                             juce::Component* source)
{
    auto* sc = scriptComponent.get();
    auto* mc = sc != nullptr && sc->getScriptProcessor() != nullptr ? sc->getScriptProcessor()->getScriptMainController() : nullptr;

    if (mc == nullptr || data.listener == nullptr)
        return;

    // Dropped while another thread holds the script thread pool for writing
    // (a compilation).
    const SpinReadWriteLock::ScopedTryRead poolLock (mc->getJavascriptThreadPool().getCompilationLock());

    // Leaving before fillEventObject means a dropped event does not alter the shared object.
    if (! poolLock.holdsLock())
        return;

    fillEventObject (e, type, enterState);

    // Looks upwards from the component that caused the event, and the nearest one with extra
    // properties adds them. This has to follow fillEventObject, which clears the object.
    for (auto* c = source; c != nullptr; c = c->getParentComponent())
    {
        if (auto* extra = dynamic_cast<ComponentWithAdditionalMouseProperties*> (c))
        {
            extra->attachAdditionalMouseProperties (e, eventObjects[type]);
            break;
        }
    }

    callScript (*mc, eventObjects[type]);
}

void ScriptCreatedComponentWrapper::AdditionalMouseCallback::callScript (MainController& mc, const juce::var& argument)
{
    // A direct call is allowed only if nothing is waiting. Otherwise a newer event could overtake
    // older ones as soon as the lock is free.
    if (waitingArguments.isEmpty())
    {
        // The lock is tried, not waited for, so the user interface does not stall while a script
        // is running.
        const LockHelpers::ScopedCheckedLock sl (&mc, LockHelpers::Type::ScriptLock, true, LockHelpers::ScopedCheckedLock::onlyTry);

        if (! sl.wasBusy())
        {
            if (auto* f = data.listener.get())
            {
                // The script function gets two arguments: the component and either the event
                // object or, for a menu, the index of the chosen item.
                juce::var args[2] = { juce::var (scriptComponent.get()), argument };
                f->call (nullptr, juce::var::NativeFunctionArgs (juce::var(), args, 2), nullptr);
            }

            return;
        }
    }

    // The event object is refilled by the next event: a waiting call keeps
    // its own copy.
    waitingArguments.add (argument.isObject() ? argument.clone() : argument);
    // Tries again at once and, if the lock is still busy, arranges the retry.
    deliverWaitingCalls();
}

void ScriptCreatedComponentWrapper::AdditionalMouseCallback::deliverWaitingCalls()
{
    auto* sc = scriptComponent.get();
    auto* mc = sc != nullptr && sc->getScriptProcessor() != nullptr ? sc->getScriptProcessor()->getScriptMainController() : nullptr;

    // With no controller there is no lock to take and no script to call, so the waiting calls are
    // dropped.
    if (mc == nullptr)
    {
        waitingArguments.clear();
        return;
    }

    const LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::ScriptLock, true, LockHelpers::ScopedCheckedLock::onlyTry);

    if (sl.wasBusy())
    {
        // The exchange sets the flag and returns its old value, so however many calls are waiting,
        // one retry is scheduled at a time.
        if (! std::exchange (deliveryPending, true))
            SafeAsyncCall::callAfterDelay<AdditionalMouseCallback> (this, retryDelayMs, [] (AdditionalMouseCallback& c)
            {
                // Cleared before the attempt, so that a lock that is busy again can schedule the
                // next retry.
                c.deliveryPending = false;
                c.deliverWaitingCalls();
            });

        return;
    }

    // The script may remove this callback (and with it the list).
    juce::WeakReference<AdditionalMouseCallback> self (this);
    // The loop works on its own list, because a script call may lead to new entries in the member
    // list while it runs.
    auto arguments = std::move (waitingArguments);
    waitingArguments.clear();

    for (auto& argument : arguments)
    {
        if (auto* f = data.listener.get())
        {
            juce::var args[2] = { juce::var (scriptComponent.get()), argument };
            f->call (nullptr, juce::var::NativeFunctionArgs (juce::var(), args, 2), nullptr);
        }

        // If the script removed this callback, its members are gone, so the loop must stop before
        // touching data again.
        if (self == nullptr)
            return;
    }
}

void ScriptCreatedComponentWrapper::AdditionalMouseCallback::showPopupMenu (const juce::MouseEvent&)
{
    auto* widget = component.getComponent();

    if (widget == nullptr || data.getItems == nullptr)
        return;

    juce::PopupMenu menu;
    const auto items = data.getItems();

    for (int i = 0; i < items.size(); ++i)
    {
        auto text = items[i];

        // The placeholder is replaced by text fetched each time the menu opens. Without a text
        // function it is shown as it stands.
        if (text == "{DYNAMIC}" && data.getItemText != nullptr)
            text = data.getItemText (i);

        // Item ids start at 1 because JUCE uses 0 for a dismissed menu. Without the optional
        // functions an item is enabled and not ticked.
        menu.addItem (i + 1, text, data.isItemEnabled == nullptr || data.isItemEnabled (i), data.isItemTicked != nullptr && data.isItemTicked (i));
    }

    const auto result = GlobalVantorLookAndFeel::showPopupMenuAtComponent (menu, widget, false);

    if (result == 0)
        return;

    auto* sc = scriptComponent.get();
    auto* mc = sc != nullptr && sc->getScriptProcessor() != nullptr ? sc->getScriptProcessor()->getScriptMainController() : nullptr;

    if (mc != nullptr)
        callScript (*mc, result - 1);
}

//==============================================================================
ScriptCreatedComponentWrapper::ValuePopup::Properties::Properties (MainController* mc, const juce::var& data)
    : ControlledObject (mc)
{
    addDefaultableProperty ("fontName", "Default");
    addDefaultableProperty ("fontSize", 14.0);
    addDefaultableProperty ("borderSize", 2.0);
    addDefaultableProperty ("borderRadius", 2.0);
    addDefaultableProperty ("margin", 3.0);
    // Colours are stored as 64-bit integers because 0xFFFFFFFF does not fit into a signed 32-bit
    // one.
    addDefaultableProperty ("bgColour", (juce::int64) 0xFFFFFFFF);
    addDefaultableProperty ("itemColour", (juce::int64) 0xAA222222);
    addDefaultableProperty ("itemColour2", (juce::int64) 0xAA222222);
    addDefaultableProperty ("textColour", (juce::int64) 0xFFFFFFFF);

    fromDynamicObject (data);
}

void ScriptCreatedComponentWrapper::ValuePopup::Properties::fromDynamicObject (const juce::var& object)
{
    // Every value is written again, so properties can be reloaded from a new object at any time.
    // The font is derived from the values and has to be rebuilt afterwards.
    for (int i = 0; i < numIds; ++i)
        values.getReference (i).setValue (getPropertyFromObject (object, i));

    const auto name = values[fontName].toString();
    // The size is kept between 1 and 500: 0 becomes 1 and 9000 becomes 500.
    const auto size = (float) juce::jlimit (1.0, 500.0, getNumber (fontSize, 14.0));

    // Looking up a font by name needs the main controller. Without it the popup uses JUCE's
    // default font in the same size.
    if (auto* mc = getMainController())
        font = mc->getFontFromString (name, size);
    else
        font = juce::Font (size);
}

double ScriptCreatedComponentWrapper::ValuePopup::Properties::getNumber (int id, double fallback) const
{
    return ValueTreeReader::toDouble (values[id].getValue(), fallback);
}

ScriptCreatedComponentWrapper::ValuePopup::Properties::BorderValues ScriptCreatedComponentWrapper::ValuePopup::Properties::getBorderValues() const
{
    // The script's numbers are bounded (a popup never needs more), so no
    // conversion below leaves its type's range.
    return { ValueTreeReader::toFloat (values[borderRadius].getValue(), 0.0f, maxBorderValue, 2.0f),
             ValueTreeReader::toFloat (values[borderSize].getValue(), 0.0f, maxBorderValue, 2.0f),
             ValueTreeReader::toDouble (values[margin].getValue(), 0.0, (double) maxBorderValue, 3.0) };
}

juce::Colour ScriptCreatedComponentWrapper::ValuePopup::Properties::getColour (int id) const
{
    const auto v = values[id].getValue();
    // A string is read as hexadecimal, so "0xFF336699" gives that ARGB value. For numbers the mask
    // below keeps the low 32 bits, which turns -1 into opaque white.
    const auto number = v.isString() ? v.toString().getHexValue64() : ValueTreeReader::toInt64 (v, 0);
    return juce::Colour ((juce::uint32) (number & 0xFFFFFFFF));
}

//==============================================================================
ScriptCreatedComponentWrapper::ValuePopup::ValuePopup (ScriptCreatedComponentWrapper& p)
    : parent (p)
{
    shadower = std::make_unique<juce::DropShadower> (juce::DropShadow (juce::Colour (0x66000000), 5, {}));
    shadower->setOwner (this);
    // Text and size are set before the timer starts, so showValuePopup can position the popup
    // right after construction.
    updateText();
    startTimer (30);
}

ScriptCreatedComponentWrapper::ValuePopup::~ValuePopup()
{
    stopTimer();
    // The shadower is attached to this component as its owner, so it is removed while the
    // component is still complete.
    shadower.reset();
}

// Null if the wrapper has no content component, so both callers check the result.
ScriptCreatedComponentWrapper::ValuePopup::Properties* ScriptCreatedComponentWrapper::ValuePopup::getProperties() const
{
    auto* content = parent.getContentComponent();
    return content != nullptr ? content->getValuePopupProperties() : nullptr;
}

void ScriptCreatedComponentWrapper::ValuePopup::updateText()
{
    const auto newText = parent.getTextForValuePopup();
    auto* properties = getProperties();

    // An unchanged text costs no resize or repaint. If the properties are missing, text is not
    // stored, so a later call can still pick it up.
    if (properties == nullptr || newText == text)
        return;

    text = newText;

    // A styled control's popup takes its size from the control's "label" sheet.
    if (auto* css = dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::CSSLaf*> (parent.localLookAndFeel.get()))
    {
        if (auto* widget = parent.getComponent())
        {
            // An empty size means the sheet gives no usable measurement, and the plain calculation
            // below takes over.
            if (const auto size = css->getLabelTextSize (*widget, text); ! size.isEmpty())
            {
                setSize (size.getWidth(), size.getHeight());
                repaint();
                return;
            }
        }
    }

    const auto margin = (int) properties->getBorderValues().margin;
    const auto& f = properties->getFont();
    // With a margin of 3 and a text 40.2 wide this gives 41 + 6 + 5 = 52. A font height of 14
    // gives 14 + 6 = 20.
    const auto width = (int) std::ceil (f.getStringWidthFloat (text)) + 2 * margin + 5;
    const auto height = (int) f.getHeight() + 2 * margin;

    setSize (width, height);
    repaint();
}

void ScriptCreatedComponentWrapper::ValuePopup::paint (juce::Graphics& g)
{
    auto* properties = getProperties();

    if (properties == nullptr)
        return;

    // If the style sheet draws the label, nothing else is painted. Otherwise the plain look below
    // is used.
    if (auto* css = dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::CSSLaf*> (parent.localLookAndFeel.get()))
        if (auto* widget = parent.getComponent(); widget != nullptr && css->drawLabelText (g, *this, *widget, text, false))
            return;

    const auto border = properties->getBorderValues();
    const auto b = border.size;
    const auto r = border.radius;
    // A stroke is centred on its edge, so the body is inset by half the border. For a popup of 52
    // x 20 and a border of 2 it is 50 x 18 at (1, 1), and the outline just reaches the bounds. The
    // limit keeps a thick border from giving a negative size.
    const juce::Rectangle<float> body (b / 2.0f, b / 2.0f, juce::jmax (0.0f, (float) getWidth() - b), juce::jmax (0.0f, (float) getHeight() - b));

    // The two item colours form a vertical gradient from the top edge to the bottom.
    g.setGradientFill (juce::ColourGradient (properties->getColour (Properties::itemColour), 0.0f, 0.0f,
                                             properties->getColour (Properties::itemColour2), 0.0f, (float) getHeight(), false));
    g.fillRoundedRectangle (body, r);
    // Despite its name, bgColour paints the outline; the fill comes from the item colours.
    g.setColour (properties->getColour (Properties::bgColour));
    g.drawRoundedRectangle (body, r, b);
    g.setFont (properties->getFont());
    g.setColour (properties->getColour (Properties::textColour));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

} // namespace vantor
