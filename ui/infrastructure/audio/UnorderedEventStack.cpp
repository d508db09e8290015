/*
 * Keeps the used events packed in slots 0 to numUsed - 1, so inserting and removing touch only the
 * end and one slot.
 */
#include "ui/infrastructure/audio/UnorderedEventStack.h"

namespace vantor
{

bool UnorderedEventStack::insert (const VantorEvent& e) noexcept
{
    if (numUsed >= capacity)
        return false;

    events[numUsed++] = e;
    return true;
}

bool UnorderedEventStack::removeElement (int index) noexcept
{
    if (index < 0 || index >= numUsed)
        return false;

    // For the last element the copy is onto itself, and the slot is then emptied.
    --numUsed;
    events[index] = events[numUsed];
    events[numUsed] = {};
    return true;
}

VantorEvent UnorderedEventStack::operator[] (int index) const noexcept
{
    if (index < 0 || index >= numUsed)
        return {};

    return events[index];
}

} // namespace vantor
