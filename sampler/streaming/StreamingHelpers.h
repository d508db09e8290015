#pragma once

// StreamingHelpers::ReleaseStartOptions: how a released note continues from a
// sound's release start (shared between a sampler and its sounds): the length
// and curve of the crossfade into the release-start material, whether its
// ascending zero crossings are collected, the gain matching mode (0 "None",
// 1 "Volume", 2 "Offset"; voices act on 1 only) and the weight of a block's
// peak in a voice's running peak.
//
// Threads: the owner sets the options on the loading or message thread while
// no voice plays the sounds; voices read them on the audio thread.

#include <juce_core/juce_core.h>

namespace vantor
{
namespace StreamingHelpers
{

struct ReleaseStartOptions : public juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<ReleaseStartOptions>;

    enum GainMatchingMode
    {
        None = 0,
        Volume,
        Offset
    };

    ~ReleaseStartOptions() override = default;

    int releaseFadeTime = 4096;
    float fadeGamma = 1.0f;
    bool useAscendingZeroCrossing = false;
    int gainMatchingMode = None;
    float peakSmoothing = 0.96f;
};

} // namespace StreamingHelpers
} // namespace vantor
