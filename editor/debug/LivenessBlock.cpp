#include "editor/debug/LivenessBlock.h"

#include <thread>

namespace vantor
{

juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> LivenessBlock::retain() const noexcept
{
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> result;
    entered.fetch_add (1);

    if (auto* o = object.load(); o != nullptr && o->getReferenceCount() > 0)
    {
        // Read before the count: a thread that leaves after this read is
        // still counted among those inside (its increment may be in the
        // count read below).
        const auto leftBefore = left.load();
        o->incReferenceCount();
        const auto count = o->getReferenceCount();
        const auto inside = entered.load() - leftBefore;

        if (count > 0 && (uint32_t) count > inside)
        {
            result = o;
            o->decReferenceCountWithoutDeleting();
        }
        else
        {
            // Unproven: undone without deleting (see the header).
            o->decReferenceCountWithoutDeleting();
        }
    }

    left.fetch_add (1);
    return result;
}

void LivenessBlock::objectGone() noexcept
{
    object.store (nullptr);

    // The threads that left are read before those that entered: a thread
    // that enters after the first read and leaves before the second (it
    // finds the pointer cleared) would otherwise make up for one still
    // inside, and the object would be freed under it.
    for (;;)
    {
        const auto leftNow = left.load();

        if (entered.load() == leftNow)
            break;

        std::this_thread::yield();
    }
}

} // namespace vantor
