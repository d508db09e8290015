#pragma once

// The place of the sampler's sound pool (index 5, Samples) in every pool
// collection. The sampler's own pool takes this place once it exists; until
// then the slot is a pool of the Samples type that holds no entries and has
// nothing to write, so everything that walks a collection sees index 5 as
// the PoolBase it will be.
//
// Threads: as any pool.

#include "core/pools/PoolBase.h"

namespace vantor
{

class SamplePoolSlot : public PoolBase
{
public:
    SamplePoolSlot (ResourceServices* services, FileHandlerBase* handler);

    int getNumEntries() const override { return 0; }
    PoolReference getReferenceAt (int) const override { return {}; }
    void clearEntries() override {}
    juce::var getAdditionalDataFor (const PoolReference&) const override { return {}; }
    juce::StringArray getTextRow (int) const override { return {}; }
    void writeEntry (juce::OutputStream&, const PoolReference&) override {}
    juce::Identifier getTypeId() const override { return "Samples"; }
};

} // namespace vantor
