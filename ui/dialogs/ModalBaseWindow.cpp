/*
 * Shows one component at a time over a plug-in window without a modal loop, and takes it away
 * again. showOnDesktop climbs from the given parent to the nearest window and hands the component
 * to setModalComponent, which owns it from then on. A backdrop click, destroy() on the shown
 * component and the window's own end all go through clearModalComponent, so the shadower, backdrop
 * and component go in one order.
 */
#include "ui/dialogs/ModalBaseWindow.h"

#include "frontend/controller/MainController.h"
#include "frontend/processor/FrontendProcessorEditor.h"

namespace vantor
{

void QuasiModalComponent::showOnDesktop (juce::Component* parent)
{
    auto* self = asComponent();
    ModalBaseWindow* window = nullptr;

    for (auto* c = parent; c != nullptr && window == nullptr; c = c->getParentComponent())
        window = dynamic_cast<ModalBaseWindow*> (c);

    // Without a window the component is neither shown nor taken over, so it still belongs to the
    // caller.
    if (window == nullptr || self == nullptr)
        return;

    self->setWantsKeyboardFocus (true);
    window->setModalComponent (self);
    shownQuasiModal = true;

    // A window that is not on the screen yet cannot give the focus.
    if (self->isShowing())
        self->grabKeyboardFocus();
}

void QuasiModalComponent::destroy()
{
    auto* self = asComponent();

    if (self == nullptr)
        return;

    if (shownQuasiModal)
    {
        for (auto* c = self->getParentComponent(); c != nullptr; c = c->getParentComponent())
        {
            // Windows showing something else are passed over. Deleting through the owner empties
            // its field, which would otherwise keep a pointer to a freed component. This object is
            // gone after the call, hence the immediate return.
            if (auto* window = dynamic_cast<ModalBaseWindow*> (c); window != nullptr && window->getModalComponent() == self)
            {
                window->clearModalComponent();
                return;
            }
        }
    }

    self->removeFromDesktop();
    delete self;
}

// ---------------------------------------------------------------------------

ModalBaseWindow::ModalBaseWindow() : shadow (juce::Colour (0x80000000), 10, {})
{
}

ModalBaseWindow::~ModalBaseWindow()
{
    // The derived part is already destroyed, so getMainComponent() can no longer find the
    // component; clearing does not need it.
    clearModalComponent();
}

juce::Component* ModalBaseWindow::getBackdrop() const noexcept
{
    // Not inline in the class, where DarkBackdrop is still incomplete and cannot convert to a
    // juce::Component.
    return backdrop.get();
}

void ModalBaseWindow::setModalComponent (juce::Component* component)
{
    auto* main = getMainComponent();

    // Ownership is not taken on this path.
    if (component == nullptr || main == nullptr)
        return;

    // Dropped before the reset below can delete the component it is attached to.
    shadower.reset();

    // The component shown now stays: it is only centred again.
    if (component != modalComponent.get())
        modalComponent.reset (component);

    shadower = std::make_unique<juce::DropShadower> (shadow);

    auto* quasiModal = dynamic_cast<QuasiModalComponent*> (component);

    // A kept backdrop stays even if the new component asks for none; a component that is no
    // QuasiModalComponent leaves its click setting alone too.
    if (backdrop != nullptr && quasiModal != nullptr)
    {
        // A kept backdrop closes on a click as the component now shown asks.
        backdrop->setCloseOnClick (quasiModal->closesOnBackdropClick());
    }
    else if (backdrop == nullptr)
    {
        if (auto* q = quasiModal; q != nullptr && q->showsBackdrop())
        {
            backdrop = std::make_unique<DarkBackdrop> (*this, q->closesOnBackdropClick());
            backdrop->setVisible (true);
            main->addAndMakeVisible (*backdrop);
            backdrop->setBounds (main->getLocalBounds());
        }
    }

    // Added after the backdrop, so it lies above it, and before centring, which works relative to
    // the parent.
    main->addAndMakeVisible (component);
    component->centreWithSize (component->getWidth(), component->getHeight());
    shadower->setOwner (component);
}

void ModalBaseWindow::clearModalComponent()
{
    // unique_ptr::reset empties the field before it deletes, so nothing met
    // on the way finds a half-deleted part. The shadower watches the
    // component, so it goes first.
    shadower.reset();
    backdrop.reset();
    modalComponent.reset();
}

MainController* ModalBaseWindow::getControllerForWindow (const ModalBaseWindow* window)
{
    if (window == nullptr)
        return nullptr;

    if (auto* own = window->getMainControllerOfWindow())
        return own;

    // A processor that is no MainController gives null.
    if (auto* editor = dynamic_cast<const FrontendProcessorEditor*> (window))
        return dynamic_cast<MainController*> (editor->getAudioProcessor());

    return nullptr;
}

// ---------------------------------------------------------------------------

ModalBaseWindow::DarkBackdrop::DarkBackdrop (ModalBaseWindow& ownerToUse, bool shouldCloseOnClick)
    : juce::ComponentMovementWatcher (ownerToUse.getMainComponent()), owner (ownerToUse), closeOnClick (shouldCloseOnClick)
{
}

void ModalBaseWindow::DarkBackdrop::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (ModalBaseWindow::backdropColour));
}

void ModalBaseWindow::DarkBackdrop::mouseDown (const juce::MouseEvent&)
{
    if (! closeOnClick)
        return;

    // Clearing at once would delete this backdrop inside its own mouse handler. The call captures
    // only a safe pointer to the window, as the backdrop or window may be gone when it runs.
    juce::Component::SafePointer<juce::Component> window (owner.getMainComponent());

    juce::MessageManager::callAsync ([window]
    {
        if (auto* w = dynamic_cast<ModalBaseWindow*> (window.getComponent()))
            w->clearModalComponent();
    });
}

void ModalBaseWindow::DarkBackdrop::componentMovedOrResized (bool, bool wasResized)
{
    // Children move along with their parent, so only a new size needs work.
    if (! wasResized)
        return;

    if (auto* main = owner.getMainComponent())
        setSize (main->getWidth(), main->getHeight());

    if (auto* modal = owner.getModalComponent())
        modal->centreWithSize (modal->getWidth(), modal->getHeight());
}

} // namespace vantor
