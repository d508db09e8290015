/*
 * Binds a node to a filter object and forwards its curve changes; viewLock guards boundFilter
 * between the two functions.
 */
#include "nodes/filters/FilterDataLink.h"

namespace nodalis
{
namespace data
{

filter_base::~filter_base() = default;

void filter_base::setExternalData (const ostrin::ExternalData& d, int index)
{
    // Released after the locks: the slot may have let go of it already.
    vantor::FilterDataObject::Ptr previous;

    {
        const vantor::SpinReadWriteLock::ScopedWrite sl (viewLock);

        previous = boundFilter;

        if (previous != nullptr)
            vantor::FilterDataObject::removeBroadcaster (this, previous.get());

        base::setExternalData (d, index);
        // A null or non-filter object casts to null, which leaves the node unbound.
        boundFilter = dynamic_cast<vantor::FilterDataObject*> (d.obj);

        if (boundFilter != nullptr)
            vantor::FilterDataObject::addBroadcaster (this, boundFilter.get());
    }
}

bool filter_base::notifyCurveChanged() noexcept
{
    const ScopedViewRead sl (*this);

    // The thread holding the write side goes on without a read lock, since no other thread can be
    // rebinding then.
    if (! sl.holdsLock() && viewLock.isEnabled() && ! viewLock.isWriteLockedByCurrentThread())
        return false;

    auto* fd = boundFilter.get();
    return fd != nullptr && fd->notifySourceChanged (this);
}

} // namespace data
} // namespace nodalis
