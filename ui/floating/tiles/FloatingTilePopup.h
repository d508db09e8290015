#pragma once

// FloatingTilePopup: a component shown over the whole editor, a child of the
// layout's root tile (FloatingTile::showComponentInRootPopup). It owns its
// content, points at the component that opened it and follows it while
// attached; a content with a name gets a 22-pixel title strip and a move
// toggle that detaches the popup (it may then be dragged within the root)
// and attaches it again. The close button, escape and the deletion of the
// attached component close it.
//
// Geometry, with W x H the content's size and T 22 with a title, else 0:
// the popup (0, 0, W + 40, H + 40 + T), its box (12, 12, W + 16, H + 16 + T),
// the close button the box's top-right 24 x 24 pixels, the content at
// (20, 20 + T).
//
// Threads: message thread only.

#include "ui/lookandfeel/PathFactory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vantor
{

class FloatingTile;
class VantorShapeButton;

class FloatingTilePopup : public juce::Component,
                          public juce::Button::Listener,
                          public juce::ComponentListener
{
public:
    static constexpr int titleHeight = 22;

    // The icon of the move toggle ("move").
    class Factory : public PathFactory
    {
    public:
        juce::String getId() const override { return "Popup Icons"; }
        juce::Path createPath (const juce::String& name) const override;
    };

    class CloseButton : public juce::Button
    {
    public:
        CloseButton();
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    };

    FloatingTilePopup (std::unique_ptr<juce::Component> content, juce::Component* attachedComponent,
                       juce::Point<int> pointInAttachedComponent);
    ~FloatingTilePopup() override;

    // The popup's bounds for its size, attached at a point of a root of that
    // size (both in the root's coordinates).
    static juce::Rectangle<int> getPlacement (juce::Point<int> size, juce::Point<int> rootSize, juce::Point<int> attachPoint);

    // Placed beside the attached component inside the root tile; without
    // one (it is gone or the popup was closed), the popup closes: the root's
    // current popup through the root, a detached one by leaving the root's
    // list (which deletes it).
    void updatePosition();

    // Forgets the attached component and places the popup, which closes it.
    // The popup may be deleted on return.
    void deleteAndClose();

    bool hasTitle() const;
    juce::Component* getContent() const noexcept { return content.get(); }
    juce::Component* getAttachedComponent() const noexcept { return attachedComponent.getComponent(); }
    juce::Button& getMoveToggle();
    juce::Button& getCloseButton() noexcept { return closeButton; }
    bool isDetached() const;

    // The popup takes the keyboard focus after the delay when it is showing
    // then; the wait ends with the popup (nothing outlives it).
    void grabKeyboardFocusAfter (int milliseconds);

    // Told true when the popup was detached, false when attached again.
    std::function<void (bool)> onDetach;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics&) override {}
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    void buttonClicked (juce::Button* b) override;
    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component& c) override;

private:
    void detachFromAttachedComponent();
    FloatingTile* getRootTile() const;
    juce::Rectangle<int> getBoxBounds() const;
    int getTitleHeight() const { return hasTitle() ? titleHeight : 0; }

    struct FocusTimer : juce::Timer
    {
        explicit FocusTimer (juce::Component& c) : owner (c) {}
        void timerCallback() override;
        juce::Component& owner;
    };

    std::unique_ptr<juce::Component> content;
    FocusTimer focusTimer { *this };
    juce::Component::SafePointer<juce::Component> attachedComponent;
    juce::Point<int> attachPoint;
    std::unique_ptr<VantorShapeButton> moveToggle;
    CloseButton closeButton;
    juce::ComponentDragger dragger;
    juce::ComponentBoundsConstrainer constrainer;
    bool dragging = false;
    bool listensToAttached = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatingTilePopup)
};

} // namespace vantor
