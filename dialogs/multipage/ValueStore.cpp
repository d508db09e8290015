#include "dialogs/multipage/ValueStore.h"

namespace vantor::multipage
{

ValueStore::ValueStore (SharedLock::Ptr lock) : sharedLock (std::move (lock)) {}

ValueStore::~ValueStore() = default;

ValueStore::Ptr ValueStore::fromDescription (const juce::var& globalState, SharedLock::Ptr lock)
{
    Ptr store (new ValueStore (std::move (lock)));

    if (auto* source = globalState.getDynamicObject())
        for (const auto& nv : source->getProperties())
            store->DynamicObject::setProperty (nv.name, nv.value.clone());

    return store;
}

bool ValueStore::isOwnerThread() noexcept
{
    // On the message thread, or on a thread holding the message-manager lock.
    return juce::MessageManager::existsAndIsLockedByCurrentThread();
}

const ValueStore::PendingWrite* ValueStore::findPending (const juce::Identifier& name) const
{
    auto it = pendingIndex.find (name.getCharPointer().getAddress());
    return it != pendingIndex.end() ? &pending[it->second] : nullptr;
}

bool ValueStore::hasProperty (const juce::Identifier& name) const
{
    const juce::ScopedLock sl (sharedLock->lock);

    if (auto* p = findPending (name))
        return ! p->remove;

    return DynamicObject::hasProperty (name);
}

const juce::var& ValueStore::getProperty (const juce::Identifier& name) const
{
    if (isOwnerThread())
    {
        // The owner applies what waits and reads the object itself (two
        // references it holds at once name two values; the one copy below
        // would be shared by both).
        const juce::ScopedLock sl (sharedLock->lock);
        const_cast<ValueStore*> (this)->applyPendingWritesLocked();
        return DynamicObject::getProperty (name);
    }

    // A copy that lives until this thread's next read: the object's own
    // property may change as soon as the lock is left.
    thread_local juce::var lastRead;
    lastRead = getValue (name);
    return lastRead;
}

juce::var ValueStore::getValue (const juce::Identifier& name) const
{
    const juce::ScopedLock sl (sharedLock->lock);

    if (auto* p = findPending (name))
        return p->remove ? juce::var() : p->value;

    return DynamicObject::getProperty (name);
}

void ValueStore::setProperty (const juce::Identifier& name, const juce::var& newValue)
{
    if (! isOwnerThread())
        return queue ({ name, newValue, false });

    const juce::ScopedLock sl (sharedLock->lock);
    applyPendingWritesLocked();
    DynamicObject::setProperty (name, newValue);
}

void ValueStore::removeProperty (const juce::Identifier& name)
{
    if (! isOwnerThread())
        return queue ({ name, {}, true });

    const juce::ScopedLock sl (sharedLock->lock);
    applyPendingWritesLocked();
    DynamicObject::removeProperty (name);
}

void ValueStore::writeAsJSON (juce::OutputStream& out, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces)
{
    if (isOwnerThread())
        applyPendingWrites();

    const juce::ScopedLock sl (sharedLock->lock);
    DynamicObject::writeAsJSON (out, indentLevel, allOnOneLine, maximumDecimalPlaces);
}

void ValueStore::queue (PendingWrite w)
{
    bool post = false;

    {
        const juce::ScopedLock sl (sharedLock->lock);

        // A later write to the same property replaces the earlier one in its
        // place: the store ends as if both had been applied in turn.
        const auto [it, added] = pendingIndex.try_emplace (w.name.getCharPointer().getAddress(), pending.size());

        if (added)
            pending.push_back (std::move (w));
        else
            pending[it->second] = std::move (w);

        post = ! flushPosted;
        flushPosted = true;
    }

    if (post)
    {
        Ptr self (this);
        juce::MessageManager::callAsync ([self] { self->applyPendingWrites(); });
    }
}

void ValueStore::applyPendingWrites()
{
    const juce::ScopedLock sl (sharedLock->lock);
    applyPendingWritesLocked();
}

void ValueStore::applyPendingWritesLocked()
{
    flushPosted = false;

    if (pending.empty())
        return;

    std::vector<PendingWrite> writes;
    writes.swap (pending);
    pendingIndex.clear();

    for (auto& w : writes)
    {
        if (w.remove)
            DynamicObject::removeProperty (w.name);
        else
            DynamicObject::setProperty (w.name, w.value);
    }
}

void ValueStore::dropPendingWrites()
{
    const juce::ScopedLock sl (sharedLock->lock);
    pending.clear();
    pendingIndex.clear();
}

int ValueStore::getNumPendingWrites() const
{
    const juce::ScopedLock sl (sharedLock->lock);
    return (int) pending.size();
}

} // namespace vantor::multipage
