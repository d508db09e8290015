/*
 * Tells listeners about chain changes, empties a chain and rebuilds it from a stored tree. Both
 * listener lists share listenerLock, and a notification walks a copy of its list while holding
 * that lock. Restoring clears the chain through its handler and then creates the children with the
 * chain's factory, which must be set beforehand.
 */
#include "core/tree/chains/Chain.h"
#include "ui/infrastructure/messaging/WeakListenerList.h"

#include "core/tree/chains/FactoryType.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"

namespace vantor
{

//==============================================================================
void Chain::Handler::addListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    addWeakListenerOnce (listeners, l);
}

void Chain::Handler::removeListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    removeWeakListener (listeners, l);
}

int Chain::Handler::getNumListeners() const
{
    const juce::ScopedLock sl (listenerLock);
    return listeners.size();
}

void Chain::Handler::notifyListeners (EventType t, Processor* p)
{
    const juce::ScopedLock sl (listenerLock);

    // A listener may remove itself while it is told; the lock is re-entrant.
    const auto copy = listeners;

    // A listener that an earlier one removes in this round is still told, because the copy holds
    // it; one that was deleted reads as null and is skipped.
    for (const auto& r : copy)
        if (auto* l = r.get())
            l->processorChanged (t, p);
}

void Chain::Handler::addPostEventListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    addWeakListenerOnce (postEventListeners, l);
}

void Chain::Handler::removePostEventListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    removeWeakListener (postEventListeners, l);
}

void Chain::Handler::notifyPostEventListeners (EventType t, Processor* p)
{
    const juce::ScopedLock sl (listenerLock);
    const auto copy = postEventListeners;

    for (const auto& r : copy)
        if (auto* l = r.get())
            l->processorChanged (t, p);
}

void Chain::Handler::clearAsync (Processor* chainModule)
{
    if (chainModule != nullptr)
    {
        // The module goes off air under this lock, whose scope ends before the processors are
        // removed.
        ScopedTreeChangeLock sl (*chainModule, chainModule->isOnAir());
        chainModule->setLiveRecursive (false);
    }

    // The count is taken once because the list shrinks in the loop. With three processors, slot 0
    // is removed three times; using i as the index would skip the second.
    const auto numToRemove = getNumProcessors();

    for (int i = 0; i < numToRemove; ++i)
    {
        auto* p = getProcessor (0);

        if (p == nullptr)
            break;

        // p is used again below, so a removal with false must leave the object alive.
        remove (p, false);

        auto* mc = p->getMainController();

        if (auto* guard = mc->getKillStateHandlerIfBuilt())
            guard->callProcessorTreeChange (p, {});
        else
            mc->notifyModuleTreeChange (p, false);
    }
}

//==============================================================================
Chain::~Chain() = default;

void Chain::setFactoryType (FactoryType* newFactoryType)
{
    // The chain owns its factory. Passing the one already held changes nothing, as a reset to the
    // same pointer could delete it while it stays in use.
    if (newFactoryType != factoryType.get())
        factoryType.reset (newFactoryType);
}

bool Chain::restoreChain (const juce::ValueTree& childProcessors)
{
    // The module whose children the chain lists is the chain itself (for the
    // chains of a module, getParentProcessor answers the owning module).
    auto* chainModule = dynamic_cast<Processor*> (this);
    auto* handler = getHandler();

    if (chainModule == nullptr || handler == nullptr)
        return false;

    // Read before clearing, which may change the live state; the block below puts it back before
    // children are added.
    const auto wasLive = chainModule->isOnAir();

    handler->clear();

    if (chainModule->isOnAir() != wasLive)
    {
        ScopedTreeChangeLock sl (*chainModule, wasLive);
        chainModule->setLiveRecursive (wasLive);
    }

    auto* factory = getFactoryType();
    static const juce::Identifier processorType ("Processor"), typeId ("Type"), idId ("ID");

    for (int i = 0; i < childProcessors.getNumChildren(); ++i)
    {
        const auto child = childProcessors.getChild (i);

        // Trees of another type, and the module's own fixed chains, are not
        // created here.
        if (! child.hasType (processorType) || i < chainModule->getNumChildProcessors())
            continue;

        Processor* p = nullptr;

        if (factory != nullptr)
        {
            const auto typeIndex = factory->findTypeIndex (child.getProperty (typeId).toString());
            p = factory->createProcessor (typeIndex, child.getProperty (idId).toString());
        }

        // A missing factory or a failed creation ends the restore; children added so far stay in
        // the chain.
        if (p == nullptr)
            return false;

        handler->add (p, nullptr);
    }

    // Skipped trees count too: three trees, one of them of another type, give 3 against 2 children
    // and so false.
    return childProcessors.getNumChildren() == chainModule->getNumChildProcessors();
}

} // namespace vantor
