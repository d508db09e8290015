/*
 * Keeps a popup sized to its content and placed at a point of another component, by listening to
 * both. A resize of the content sets the popup's size, and a change of the attached component
 * moves it through updatePosition, which places the popup or, with no attached component left,
 * asks the root tile to close it. The move button's toggle state marks the popup as detached;
 * while it is on, the mouse handlers move the popup instead. Closing may delete the object, so
 * callers of updatePosition and deleteAndClose touch no member afterwards.
 */
#include "ui/floating/tiles/FloatingTilePopup.h"

#include "ui/floating/tiles/FloatingTile.h"
#include "ui/interface/ScriptCreatedComponentWrapper.h"
#include "ui/lookandfeel/VantorShapeButton.h"

namespace vantor
{

juce::Path FloatingTilePopup::Factory::createPath (const juce::String& name) const
{
    // The id is registered on the first call, whatever name is asked for; an unknown name returns
    // an empty path.
    if (! ids.contains ("move"))
        ids.add ("move");

    juce::Path p;

    if (name == "move")
    {
        // Four arrows pointing away from the centre.
        const auto arrow = [&p] (juce::Point<float> from, juce::Point<float> to)
        {
            juce::Path line;
            line.startNewSubPath (from);
            line.lineTo (to);
            p.addPath (PathHelpers::strokedOutline (line, 0.08f));
            // With a line thickness of 0 this adds just the head, 0.3 wide and 0.2 long; the shaft
            // is the stroked outline above.
            p.addArrow ({ from, to }, 0.0f, 0.3f, 0.2f);
        };

        arrow ({ 0.5f, 0.5f }, { 0.5f, 0.0f });
        arrow ({ 0.5f, 0.5f }, { 0.5f, 1.0f });
        arrow ({ 0.5f, 0.5f }, { 0.0f, 0.5f });
        arrow ({ 0.5f, 0.5f }, { 1.0f, 0.5f });
    }

    return p;
}

//==============================================================================

FloatingTilePopup::CloseButton::CloseButton() : juce::Button ("closeButton")
{
}

void FloatingTilePopup::CloseButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    const auto area = getLocalBounds().toFloat();

    g.setColour (juce::Colour (0xff212121));
    g.fillEllipse (area);
    g.setColour (juce::Colour (0xff6a6a6a));
    g.drawEllipse (area.reduced (2.0f), 1.0f);

    juce::Path cross;
    cross.startNewSubPath (0.0f, 0.0f);
    cross.lineTo (1.0f, 1.0f);
    cross.startNewSubPath (1.0f, 0.0f);
    cross.lineTo (0.0f, 1.0f);
    // The unit cross gets a 7 pixel margin on each side: in a 24 pixel button it spans 7 to 17.
    // The lower limit of 0 keeps a button under 14 pixels from mirroring the cross.
    cross.applyTransform (juce::AffineTransform::scale (juce::jmax (0.0f, area.getWidth() - 14.0f),
                                                        juce::jmax (0.0f, area.getHeight() - 14.0f))
                              .translated (7.0f, 7.0f));

    g.setColour (juce::Colours::white.withAlpha (isButtonDown ? 0.9f : (isMouseOver ? 0.7f : 0.5f)));
    g.strokePath (cross, juce::PathStrokeType (2.0f));
}

//==============================================================================

FloatingTilePopup::FloatingTilePopup (std::unique_ptr<juce::Component> c, juce::Component* attachedTo, juce::Point<int> point)
    : content (std::move (c)),
      attachedComponent (attachedTo),
      attachPoint (point)
{
    jassert (content != nullptr);

    Factory factory;
    moveToggle = std::make_unique<VantorShapeButton> ("move", this, factory);
    moveToggle->setToggleModeWithColourChange();
    addAndMakeVisible (*moveToggle);
    addAndMakeVisible (*content);
    content->addComponentListener (this);

    if (attachedTo != nullptr)
    {
        attachedTo->addComponentListener (this);
        listensToAttached = true;
    }

    addAndMakeVisible (closeButton);
    closeButton.addListener (this);
    setWantsKeyboardFocus (true);

    const auto t = getTitleHeight();
    // A titled content of 300 x 200 gives a popup of 340 x 262. The popup has no parent yet, so it
    // is sized here and placed by a later updatePosition.
    setSize (content->getWidth() + 40, content->getHeight() + 40 + t);
}

FloatingTilePopup::~FloatingTilePopup()
{
    detachFromAttachedComponent();
    content->removeComponentListener (this);
    closeButton.removeListener (this);
    moveToggle->removeListener (this);
}

void FloatingTilePopup::grabKeyboardFocusAfter (int milliseconds)
{
    // A further call restarts the wait. The timer is one-shot, as its callback stops it first.
    focusTimer.startTimer (juce::jmax (1, milliseconds));
}

void FloatingTilePopup::FocusTimer::timerCallback()
{
    stopTimer();

    if (owner.isShowing())
        owner.grabKeyboardFocus();
}

void FloatingTilePopup::detachFromAttachedComponent()
{
    // The flag and the safe pointer are both checked, so this may be called repeatedly, or after
    // the component has gone.
    if (listensToAttached)
        if (auto* a = attachedComponent.getComponent())
            a->removeComponentListener (this);

    listensToAttached = false;
}

bool FloatingTilePopup::hasTitle() const
{
    // Read from the content's name on each call, so a name of spaces counts as no title.
    return content != nullptr && content->getName().trim().isNotEmpty();
}

juce::Button& FloatingTilePopup::getMoveToggle()
{
    return *moveToggle;
}

bool FloatingTilePopup::isDetached() const
{
    return moveToggle->getToggleState();
}

juce::Rectangle<int> FloatingTilePopup::getBoxBounds() const
{
    return { 12, 12, content->getWidth() + 16, content->getHeight() + 16 + getTitleHeight() };
}

FloatingTile* FloatingTilePopup::getRootTile() const
{
    // Null while the popup has no parent or the parent is no FloatingTile; updatePosition then
    // does nothing.
    return dynamic_cast<FloatingTile*> (getParentComponent());
}

juce::Rectangle<int> FloatingTilePopup::getPlacement (juce::Point<int> size, juce::Point<int> rootSize, juce::Point<int> point)
{
    const auto w = size.x, h = size.y;
    int x, y;

    // Centred on the point unless the right half would not fit, then flush with the root's right
    // edge. With a width of 200 in a root of 800, point 400 gives x = 300 and point 750 gives x =
    // 600.
    if (w / 2 < rootSize.x - point.x)
        x = point.x - w / 2;
    else
        x = rootSize.x - w;

    if (x < 1)
        x = 0;

    if (h < rootSize.y - point.y)
    {
        y = point.y;
    }
    else
    {
        // Too tall to fit below, so the popup goes above the point with a gap of 30: height 100 at
        // point 550 in a root of 600 gives y = 420.
        y = point.y - h - 30;

        if (y <= 0)
            y = 0;
    }

    return { x, y, w, h };
}

void FloatingTilePopup::updatePosition()
{
    auto* root = getRootTile();

    if (auto* a = attachedComponent.getComponent(); a != nullptr && root != nullptr)
    {
        const auto p = root->getLocalPoint (a, attachPoint);
        setBounds (getPlacement ({ getWidth(), getHeight() }, { root->getWidth(), root->getHeight() }, p));
        // setBounds calls resized only when the size changes, so the children are laid out
        // explicitly after a mere move.
        resized();
        repaint();
        return;
    }

    // Nothing to point at: the popup ends (this object may be gone on
    // return).
    if (root != nullptr)
        root->closePopup (this);
}

void FloatingTilePopup::deleteAndClose()
{
    detachFromAttachedComponent();
    // Clearing the pointer is what sends updatePosition down its closing branch.
    attachedComponent = nullptr;
    updatePosition();
}

void FloatingTilePopup::resized()
{
    const auto box = getBoxBounds();
    closeButton.setBounds (box.getRight() - juce::jmin (24, box.getWidth()), box.getY(), juce::jmin (24, box.getWidth()),
                           juce::jmin (24, box.getHeight()));

    if (hasTitle())
        moveToggle->setBounds (box.getX() + 2, box.getY() + 2, 18, 18);
    else
        moveToggle->setBounds ({});

    // This move calls back into componentMovedOrResized, which ignores content changes that are
    // not resizes; otherwise layout and placement would trigger each other.
    content->setTopLeftPosition (20, 20 + getTitleHeight());
}

void FloatingTilePopup::buttonClicked (juce::Button* b)
{
    if (b == &closeButton)
    {
        deleteAndClose();
        return;
    }

    if (b != moveToggle.get())
        return;

    // The root's call may delete this popup, so the safe pointer is tested before any member is
    // used again.
    juce::Component::SafePointer<FloatingTilePopup> self (this);

    if (auto* root = getRootTile())
        root->removePopup (this);

    if (self == nullptr)
        return;

    if (moveToggle->getToggleState())
    {
        // (The engine's drawn hand: JUCE's own is read from a GIF by a
        // reader that reads outside its buffers.)
        setMouseCursor (ScriptCreatedComponentWrapper::getDraggingHandCursor());
        // The pointer itself is kept, so that toggling back can attach again. If the component
        // dies meanwhile, the pointer turns null and reattaching closes the popup.
        detachFromAttachedComponent();

        if (onDetach)
            onDetach (true);
    }
    else
    {
        setMouseCursor (juce::MouseCursor::NormalCursor);

        if (auto* a = attachedComponent.getComponent(); a != nullptr && ! listensToAttached)
        {
            a->addComponentListener (this);
            listensToAttached = true;
        }

        // Called before updatePosition, which may delete the popup and this callback with it.
        if (onDetach)
            onDetach (false);

        updatePosition();
    }
}

void FloatingTilePopup::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    if (&c == content.get())
    {
        if (! wasResized)
            return;

        setSize (content->getWidth() + 40, content->getHeight() + 40 + getTitleHeight());

        if (isDetached())
        {
            // Requiring the full height and width to stay visible on each side pushes a popup that
            // grew over an edge back inside its parent. Later drags use the same constrainer and
            // limits.
            constrainer.setMinimumOnscreenAmounts (getHeight(), getWidth(), getHeight(), getWidth());
            constrainer.setBoundsForComponent (this, getBounds(), false, false, false, false);
        }
        else
        {
            updatePosition();
        }

        return;
    }

    if (&c == attachedComponent.getComponent() && ! isDetached())
        updatePosition();
}

void FloatingTilePopup::componentBeingDeleted (juce::Component& c)
{
    if (&c != attachedComponent.getComponent())
        return;

    c.removeComponentListener (this);
    listensToAttached = false;
    // A safe pointer still resolves during this callback, so it is cleared by hand; otherwise
    // updatePosition would place the popup against a dying component.
    attachedComponent = nullptr;
    updatePosition();
}

void FloatingTilePopup::mouseDown (const juce::MouseEvent&)
{
    if (isDetached())
        toFront (true);
}

void FloatingTilePopup::mouseDrag (const juce::MouseEvent& e)
{
    if (! isDetached() || ! e.mouseWasDraggedSinceMouseDown())
        return;

    // The first real drag event only records the grab offset, and the following ones move the
    // popup.
    if (! dragging)
    {
        dragging = true;
        dragger.startDraggingComponent (this, e);
    }
    else
    {
        dragger.dragComponent (this, e, &constrainer);
    }
}

void FloatingTilePopup::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

bool FloatingTilePopup::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Escape with a modifier is left unhandled and passes on to the parent.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown()
        && ! mods.isCommandDown())
    {
        deleteAndClose();
        return true;
    }

    return false;
}

} // namespace vantor
