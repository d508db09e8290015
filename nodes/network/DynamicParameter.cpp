#include "nodes/network/DynamicParameter.h"

#include <cmath>

namespace nodalis::parameter
{

dynamic_base::dynamic_base() noexcept = default;

dynamic_base::dynamic_base (const ParameterData::Callback& s) noexcept
    : setter (s)
{
}

dynamic_base::~dynamic_base()
{
    masterReference.clear();
}

void dynamic_base::call (double value)
{
    if (! std::isfinite (value))
        return;

    lastValue.store (value, std::memory_order_relaxed);
    setter.call (value);
}

double dynamic_base::getDisplayValue() const
{
    return lastValue.load (std::memory_order_relaxed);
}

ParameterRange dynamic_base::getRange() const
{
    for (;;)
    {
        const auto i = activeRange.load (std::memory_order_seq_cst);
        rangeReaders[i].fetch_add (1, std::memory_order_seq_cst);

        // Still the active slot once counted in: updateRange leaves it alone
        // until this reader is out (it writes only the inactive slot, and
        // only with no reader counted there).
        if (activeRange.load (std::memory_order_seq_cst) == i)
        {
            auto r = rangeSlots[i].range;
            r.passThrough = rangeSlots[i].passThrough;
            rangeReaders[i].fetch_sub (1, std::memory_order_release);
            return r;
        }

        rangeReaders[i].fetch_sub (1, std::memory_order_release);
    }
}

void dynamic_base::updateRange (const juce::ValueTree& rangeTree)
{
    auto newRange = ParameterRange::fromValueTree (rangeTree, ParameterRange::RangeIdentifier::nodalis);
    const auto identity = newRange.isIdentity();

    const vantor::BusySpinLock::ScopedLockType sl (rangeLock);
    const auto next = 1 - activeRange.load (std::memory_order_seq_cst);

    // A reader that counted itself into this slot before the last flip
    // finishes its copy first.
    while (rangeReaders[next].load (std::memory_order_seq_cst) > 0)
        vantor::spin::pause();

    rangeSlots[next].range = std::move (newRange);
    rangeSlots[next].passThrough = identity;
    activeRange.store (next, std::memory_order_seq_cst);
}

} // namespace nodalis::parameter
