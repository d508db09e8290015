#include "ui/data/MultiChannelAudioBuffer.h"

namespace vantor
{

MultiChannelAudioBuffer::MultiChannelAudioBuffer() = default;

MultiChannelAudioBuffer::~MultiChannelAudioBuffer()
{
    masterReference.clear();
}

bool MultiChannelAudioBuffer::fromBase64String (const juce::String& reference)
{
    const SpinReadWriteLock::ScopedWrite sl (dataLock);

    if (reference == referenceString)
        return false;

    referenceString = reference;

    // No data provider: the reference stays stored, nothing is loaded.
    return false;
}

juce::String MultiChannelAudioBuffer::toBase64String() const
{
    const SpinReadWriteLock::ScopedRead sl (dataLock);
    return referenceString;
}

} // namespace vantor
