#pragma once

// FilterEffect: what the filter display panel asks of a filter module: the
// coefficient record of its current curve, which the panel polls. The module
// also keeps its render quality here.
//
// Threads: getCurrentCoefficients from the thread that draws (the message
// thread); the quality from any thread.

#include "ui/data/FilterDataObject.h"

#include <atomic>

namespace vantor
{

class FilterEffect
{
public:
    virtual ~FilterEffect() = default;

    virtual FilterDataObject::CoefficientData getCurrentCoefficients() = 0;

    int getRenderQuality() const noexcept { return renderQuality.load (std::memory_order_relaxed); }

protected:
    std::atomic<int> renderQuality { 256 };
};

} // namespace vantor
