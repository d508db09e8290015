#pragma once

// SimpleRingBuffer: the complex data kind "DisplayBuffer", which carries
// audio or control data from a writer on the audio thread to displays on the
// message thread. This first form is the empty buffer that the complex data
// factory creates (no channels, nothing written); the ring, its read buffer,
// writers and property objects grow on it with the modules and nodes that
// write display data. Ring buffers are never stored: the text form is empty
// and any text is accepted without a change.
//
// Threads: any (it holds no data yet).

#include "ui/data/ComplexDataUIBase.h"

namespace vantor
{

class SimpleRingBuffer : public ComplexDataUIBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SimpleRingBuffer>;

    SimpleRingBuffer();
    ~SimpleRingBuffer() override;

    bool fromBase64String (const juce::String&) override { return true; }
    juce::String toBase64String() const override { return {}; }

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (SimpleRingBuffer)
};

} // namespace vantor
