/*
 * Turns node choices with modifier keys into changes of a network's selection and passes each
 * change on to the selection listeners. addToSelection and deselect alter the shared selection,
 * whose change message reaches changeListenerCallback, which hands the selected items to the
 * listeners. registeredWith ties the updater's life together: the posted registration sets it, the
 * destructor unregisters through it, and release clears it before a deletion on another thread.
 */
#include "nodes/network/NetworkSelection.h"

namespace nodalis
{

DspNetwork::SelectionUpdater::SelectionUpdater (DspNetwork& network)
    : guard (network.getPostedCallGuard()), selection (&network.getSelection())
{
    juce::WeakReference<SelectionUpdater> weakThis (this);
    auto g = guard;

    juce::MessageManager::callAsync ([weakThis, g]
    {
        // Held from the test of alive to the registration, so that code taking the same lock
        // cannot change the flag in between.
        const juce::ScopedLock sl (g->lock);
        auto* u = weakThis.get();

        if (! g->alive || u == nullptr || u->registeredWith != nullptr)
            return;

        u->selection->addChangeListener (u);
        u->registeredWith = u->selection;
    });
}

DspNetwork::SelectionUpdater::~SelectionUpdater()
{
    if (registeredWith != nullptr)
        registeredWith->removeChangeListener (this);

    listeners.clear();
    masterReference.clear();
}

void DspNetwork::SelectionUpdater::addListener (SelectionListener* l)
{
    if (l != nullptr && ! listeners.contains (l))
        listeners.add (l);
}

void DspNetwork::SelectionUpdater::removeListener (SelectionListener* l)
{
    listeners.removeAllInstancesOf (l);
}

void DspNetwork::SelectionUpdater::release (std::unique_ptr<SelectionUpdater> updater)
{
    if (updater == nullptr)
        return;

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        updater = nullptr;
        return;
    }

    // The selection goes with the network on this thread: the updater must
    // not unregister from it later.
    updater->registeredWith = nullptr;
    auto* raw = updater.release();

    // If the message cannot be posted, the lambda will never run, so the updater is deleted here
    // instead of leaking.
    if (! juce::MessageManager::callAsync ([raw] { delete raw; }))
        delete raw;
}

void DspNetwork::SelectionUpdater::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* set = dynamic_cast<Selection*> (source);

    if (set == nullptr)
        return;

    const auto items = set->getItemArray();
    // A copy, because a listener may add or remove listeners while it is called.
    const auto current = listeners;

    for (const auto& l : current)
        if (auto* listener = l.get())
            listener->selectionChanged (items);
}

//==============================================================================
void DspNetwork::addToSelection (NodeBase* node, juce::ModifierKeys modifiers)
{
    if (node == nullptr)
        return;

    const bool shift = modifiers.isShiftDown();
    const bool control = modifiers.isCtrlDown();
    const bool alt = modifiers.isAltDown();

    // With a modifier held, a node below an already selected container changes nothing.
    if (shift || control || alt)
        for (auto* p = node->getParentNode(); p != nullptr; p = p->getParentNode())
            if (selection->isSelected (p))
                return;

    // Choosing the only selected node again clears the selection, whatever modifiers are held, so
    // this comes before the branches below.
    if (selection->getNumSelected() == 1 && selection->isSelected (node))
    {
        selection->deselectAll();
        return;
    }

    if (shift)
        selection->addToSelection (node);
    else if (control)
    {
        if (selection->isSelected (node))
            selection->deselect (node);
        else
            selection->addToSelection (node);
    }
    else
        selection->selectOnly (node);
}

void DspNetwork::deselect (NodeBase* node)
{
    selection->deselect (node);
}

} // namespace nodalis
