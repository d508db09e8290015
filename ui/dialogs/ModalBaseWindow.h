#pragma once

// Quasi-modal components: instead of an operating-system modal loop, the
// plug-in editor (a ModalBaseWindow) shows one component at a time centred
// over itself, optionally above a dark backdrop, with a drop shadow.
//
// - QuasiModalComponent: the mix-in of such a component (a juce::Component
//   that also derives from it) with its three flags: close on a backdrop
//   click, show a dark backdrop, shown quasi-modally. showOnDesktop finds
//   the ModalBaseWindow among the given component and its parents and
//   becomes its modal component; destroy takes it away again (and deletes
//   it).
// - ModalBaseWindow: the mix-in of the window (a juce::Component that also
//   derives from it). It owns the current modal component, the backdrop
//   (0xaa161616 over the whole window; it follows the window's size, keeps
//   the modal component centred and, with close-on-click, clears the modal
//   component on a click, later on the message thread) and the shadower.
//   Showing another component deletes the current one and keeps the
//   backdrop (which takes the new component's close-on-click); showing the
//   current one again only centres it again and renews its shadower. A
//   window's class clears the modal component in its own destructor, so
//   that the component goes while the window is whole; whatever is still
//   shown when the mix-in itself goes is deleted then: the shadower, the
//   backdrop, the component, each taken out of its field before it goes.
//   The shadow is black at alpha 0x80, radius 10, no offset.
// - getControllerForWindow: the main controller that a window works for:
//   the window's own answer (getMainControllerOfWindow), else that of the
//   plug-in editor's audio processor, else null.
//
// Threads: the message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{

class MainController;

class QuasiModalComponent
{
public:
    virtual ~QuasiModalComponent() = default;

    // Becomes the modal component of the ModalBaseWindow that is `parent` or
    // one of its parents (nothing happens without one) and takes the
    // keyboard focus.
    void showOnDesktop (juce::Component* parent);

    // Clears it from its window when shown quasi-modally, else takes it off
    // the desktop; either way the component is deleted.
    void destroy();

    void setCloseOnBackdropClick (bool shouldClose) noexcept { closeOnBackdropClick = shouldClose; }
    void setShowsDarkBackdrop (bool shouldShow) noexcept { showsDarkBackdrop = shouldShow; }

    bool closesOnBackdropClick() const noexcept { return closeOnBackdropClick; }
    bool showsBackdrop() const noexcept { return showsDarkBackdrop; }
    bool isShownQuasiModal() const noexcept { return shownQuasiModal; }

private:
    juce::Component* asComponent() { return dynamic_cast<juce::Component*> (this); }

    bool closeOnBackdropClick = false;
    bool showsDarkBackdrop = false;
    bool shownQuasiModal = false;
};

class ModalBaseWindow
{
public:
    ModalBaseWindow();
    virtual ~ModalBaseWindow();

    // The controller this window works for, when the window knows it itself
    // (null here).
    virtual MainController* getMainControllerOfWindow() const { return nullptr; }

    // See the header comment; null for a null window.
    static MainController* getControllerForWindow (const ModalBaseWindow* window);

    // Takes ownership of the component and shows it centred over the window.
    void setModalComponent (juce::Component* component);

    // Deletes the shadower, the backdrop and the modal component.
    void clearModalComponent();

    juce::Component* getModalComponent() const noexcept { return modalComponent.get(); }
    juce::Component* getBackdrop() const noexcept;

    // The window's component (this object as a juce::Component).
    juce::Component* getMainComponent() { return dynamic_cast<juce::Component*> (this); }

    static constexpr juce::uint32 backdropColour = 0xaa161616;

    class DarkBackdrop;

private:
    std::unique_ptr<juce::Component> modalComponent;
    std::unique_ptr<DarkBackdrop> backdrop;
    juce::DropShadow shadow;
    std::unique_ptr<juce::DropShadower> shadower;
};

class ModalBaseWindow::DarkBackdrop : public juce::Component,
                                      private juce::ComponentMovementWatcher
{
public:
    DarkBackdrop (ModalBaseWindow& owner, bool closeOnClick);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    void setCloseOnClick (bool shouldClose) noexcept { closeOnClick = shouldClose; }

private:
    void componentMovedOrResized (bool wasMoved, bool wasResized) override;
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override {}
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    using juce::ComponentMovementWatcher::componentMovedOrResized;

    ModalBaseWindow& owner;
    bool closeOnClick;
};

} // namespace vantor
