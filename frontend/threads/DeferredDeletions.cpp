#include "frontend/threads/DeferredDeletions.h"

#include <utility>

namespace vantor
{

DeferredDeletions::DeferredDeletions (PooledUIUpdater* updater)
{
    broadcaster.setHandler (updater);
    broadcaster.addPooledChangeListener (this);
}

DeferredDeletions::~DeferredDeletions()
{
    broadcaster.setHandler (nullptr);
    deleteAll();
}

void DeferredDeletions::pushEntry (Item* item) noexcept
{
    auto* first = head.load();

    do
        item->nextToDelete = first;
    while (! head.compare_exchange_weak (first, item));
}

void DeferredDeletions::push (Item* item, const void* owner) noexcept
{
    if (item == nullptr)
        return;

    item->owner = owner;
    pushEntry (item);
    broadcaster.sendPooledChangeMessage();
}

void DeferredDeletions::deleteAll()
{
    // A destructor may hand over more (it runs here, off the audio thread,
    // so it deletes them itself): the loop takes the list until it stays
    // empty.
    const juce::ScopedLock sl (deleting);

    while (auto* item = head.exchange (nullptr))
        while (item != nullptr)
            delete std::exchange (item, item->nextToDelete);
}

void DeferredDeletions::deleteAllOf (const void* owner)
{
    const juce::ScopedLock sl (deleting);
    auto* item = head.exchange (nullptr);

    while (item != nullptr)
    {
        auto* next = item->nextToDelete;

        if (item->owner == owner)
            delete item;
        else
            pushEntry (item);

        item = next;
    }
}

} // namespace vantor
