#include "editor/debug/LivenessBlock.h"

#include <thread>

namespace vantor
{

namespace
{

// juce::var and ReferenceCountedObjectPtr count through JUCE's own count
// (its non-virtual inline increments on a private member), so a take that
// must not revive an object has to act on that count: a second count of our
// own would not see the script values that hold the object. An explicit
// instantiation may name a private member (access is not checked there) and
// hands out a pointer to it; no JUCE header is changed, and a JUCE whose
// member differs fails to compile instead of misbehaving.
using CountMember = juce::Atomic<int> juce::ReferenceCountedObject::*;

CountMember countMember() noexcept;

template <CountMember member>
struct CountAccess
{
    friend CountMember countMember() noexcept { return member; }
};

template struct CountAccess<&juce::ReferenceCountedObject::refCount>;

} // namespace

bool LivenessBlock::raiseUnlessZero (juce::ReferenceCountedObject& o) noexcept
{
    auto& count = (o.*countMember()).value;
    auto current = count.load();

    // Lock-free: the compare-and-swap fails only when another thread changed
    // the count meanwhile, and it stops for good once the count is zero.
    do
    {
        if (current <= 0)
            return false;
    }
    while (! count.compare_exchange_weak (current, current + 1));

    return true;
}

juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> LivenessBlock::retain() const noexcept
{
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> result;
    entered.fetch_add (1);

    if (auto* o = object.load(); o != nullptr && raiseUnlessZero (*o))
    {
        // The pointer takes over the reference raised here (the count stays
        // above zero throughout).
        result = o;
        o->decReferenceCountWithoutDeleting();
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
