#include "nodes/network/DynamicParameter.h"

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
    lastValue.store (value, std::memory_order_relaxed);
    setter.call (value);
}

double dynamic_base::getDisplayValue() const
{
    return lastValue.load (std::memory_order_relaxed);
}

ParameterRange dynamic_base::getRange() const
{
    const vantor::BusySpinLock::ScopedLockType sl (rangeLock);
    auto r = range;
    r.passThrough = passThrough;
    return r;
}

void dynamic_base::updateRange (const juce::ValueTree& rangeTree)
{
    auto newRange = ParameterRange::fromValueTree (rangeTree, ParameterRange::RangeIdentifier::nodalis);
    const auto identity = newRange.isIdentity();

    const vantor::BusySpinLock::ScopedLockType sl (rangeLock);
    range = std::move (newRange);
    passThrough = identity;
}

} // namespace nodalis::parameter
