#pragma once

// MultiChannelAudioBuffer: the complex data kind "AudioFile", the audio-file
// slot that players, the convolution reverb, nodes and scripts share. This
// first form is the empty slot that the complex data factory creates: no
// data provider, no file reference, nothing loaded. Its text form is the
// reference string: restoring a reference stores it, and since the slot has
// no data provider to load it through, loads nothing and answers false (the
// same reference a second time changes nothing). Data providers, sample
// ranges, loops and the multi-sample mode grow on it with the modules that
// own audio files.
//
// Threads: the text form from any thread but the audio thread (the reference
// is guarded by the data lock).

#include "ui/data/ComplexDataUIBase.h"

namespace vantor
{

class MultiChannelAudioBuffer : public ComplexDataUIBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MultiChannelAudioBuffer>;

    MultiChannelAudioBuffer();
    ~MultiChannelAudioBuffer() override;

    // Loads a reference: false for the reference loaded last; otherwise the
    // reference is stored, and without a data provider nothing is loaded
    // (false).
    bool fromBase64String (const juce::String& reference) override;

    // The reference loaded last.
    juce::String toBase64String() const override;

private:
    juce::String referenceString;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MultiChannelAudioBuffer)
};

} // namespace vantor
