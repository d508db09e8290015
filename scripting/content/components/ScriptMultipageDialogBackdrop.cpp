/*
 * Builds, places and removes the dialog in answer to the component's messages: Show replaces it
 * with a fresh one, Close drops it, Refresh redraws it in place. A click beside the dialog deletes
 * nothing directly; it sends Close through the component, and the dialog goes when that message is
 * delivered here.
 */
#include "scripting/content/components/ScriptMultipageDialog.h"

#include "dialogs/multipage/Dialog.h"

namespace vantor
{
namespace ScriptingApi
{

using Backdrop = Content::ScriptMultipageDialog::Backdrop;

Backdrop::Backdrop (ScriptMultipageDialog& owner)
    : component (&owner)
{
    setInterceptsMouseClicks (true, true);

    owner.getBackdropBroadcaster().addListener (*this, [] (Backdrop& b, MessageType m) { b.handleMessage (m); }, false);

    // Covers a Show sent before this backdrop was listening.
    if (owner.getLastBackdropMessage() != MessageType::Close)
        showDialog();
}

Backdrop::~Backdrop()
{
    removeDialog();
}

void Backdrop::handleMessage (MessageType m)
{
    switch (m)
    {
        case MessageType::Show:
            showDialog();
            break;
        case MessageType::Close:
            removeDialog();
            break;
        case MessageType::Refresh:
            repaint();

            if (dialog != nullptr)
                dialog->refreshCurrentPage();

            break;
    }
}

void Backdrop::removeDialog()
{
    if (dialog != nullptr)
    {
        const juce::MessageManagerLock mml;
        dialog = nullptr;
    }

    heldState = nullptr;
}

void Backdrop::showDialog()
{
    // Runs before the owner check, so a call after the component went leaves the backdrop empty.
    removeDialog();

    auto* owner = component.get();

    if (owner == nullptr)
        return;

    auto s = owner->getDialogState();
    const auto description = owner->createDialogData ({});

    heldState = s;
    dialog = std::make_unique<multipage::Dialog> (description, *s);
    addAndMakeVisible (*dialog);

    // A finish that arrives after the backdrop was deleted finds a null pointer and does nothing.
    juce::Component::SafePointer<Backdrop> safeThis (this);
    dialog->finishCallback = [safeThis]
    {
        if (auto* b = safeThis.getComponent())
            b->dialogFinished();
    };

    dialog->loadStyleFromLayoutData();
    dialog->refreshCurrentPage();

    // Clicks go by this copy until the next build.
    closeOnClick = ! (bool) owner->getPropertyByName ("ConfirmClose");

    setVisible (true);
    // Making the backdrop visible does not change its size, so the new dialog must be given its
    // bounds here.
    resized();
}

void Backdrop::dialogFinished()
{
    if (auto* owner = component.get())
        owner->sendBackdropMessage (MessageType::Close);
}

void Backdrop::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xE6000000));
}

void Backdrop::resized()
{
    if (dialog == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto& layout = dialog->getLayoutData();
    // A 500 x 400 dialog in a 600 x 500 backdrop lands at (50, 50).
    dialog->setBounds (getLocalBounds().withSizeKeepingCentre (layout.dialogWidth, layout.dialogHeight));
}

void Backdrop::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent != this || ! closeOnClick)
        return;

    if (auto* owner = component.get())
        owner->sendBackdropMessage (MessageType::Close);
}

} // namespace ScriptingApi
} // namespace vantor
