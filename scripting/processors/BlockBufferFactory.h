#pragma once

// BlockBufferFactory: the script object "Buffer" of modules whose callbacks
// are lent block memory for one call (the time-variant modulator's values,
// the master effect's channels). It is VariantBuffer::Factory ("create",
// "referTo" and the pool of 64 view buffers) whose "referTo" also remembers
// each pooled view it hands out (once each; the pool keeps them alive as
// long as the factory lives). When the lending callback ends, the module
// calls releaseViewsOf for each lent range: every remembered view whose
// samples start inside it refers to nothing from then on, so a view a script
// kept in a variable cannot reach the memory of a block that is over.
//
// Threads: "referTo" runs on the thread that runs the script (the audio
// thread during processBlock). releaseViewsOf is called by the thread that
// ran the lending callback, right after it; it never allocates, frees or
// locks. The factory is made and let go of by the compilation (never the
// audio thread).

#include "ui/data/VariantBuffer.h"

#include <array>

namespace vantor
{

class BlockBufferFactory : public VariantBuffer::Factory
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<BlockBufferFactory>;

    BlockBufferFactory();

    // Every remembered view whose samples start inside the numValues floats
    // at values refers to nothing from now on. No heap call, no lock.
    void releaseViewsOf (const float* values, int numValues) noexcept;

private:
    void remember (VariantBuffer* view) noexcept;

    std::array<VariantBuffer*, PoolSize> views {};
    int numViews = 0;

    JUCE_DECLARE_NON_COPYABLE (BlockBufferFactory)
};

} // namespace vantor
