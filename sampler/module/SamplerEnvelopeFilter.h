#pragma once

// SamplerEnvelopeFilter: the sampler's low-pass envelope filter bank. Five
// stages, each a 256-voice one-pole filter node of the node library
// (nodes/filters/FilterNode.h) in its low-pass mode, without smoothing, all
// starting at 20000 Hz. The bank drives the nodes directly, through a
// voice handler of its own: the voice index it is given is the voice the
// nodes render and set the frequency of. The first `getNumActiveStages()`
// stages follow the envelope value and filter the voice; the others are
// left alone.
//
// Threads: construction, prepare and destruction on the message or loading
// thread (they allocate); setNumActiveStages from any thread; setVoiceIndex,
// resetVoice and process on the audio thread (no allocation, no lock).

#include "nodes/filters/FilterNode.h"

#include <atomic>
#include <memory>

namespace vantor
{

class SamplerEnvelopeFilter
{
public:
    static constexpr int numStages = 5;
    static constexpr int numVoices = 256;
    static constexpr int numChannels = 2;
    static constexpr double startFrequency = 20000.0;

    SamplerEnvelopeFilter();
    ~SamplerEnvelopeFilter();

    using StageNode = nodalis::filters::PolyFilterNode<SimpleOnePoleSubType>;

    // Every stage's node is prepared for the rate, the block size and two
    // channels on all voices, and reset.
    void prepare (double sampleRate, int blockSize);

    // Clamped to 1 ... 5.
    void setNumActiveStages (int n) noexcept;
    int getNumActiveStages() const noexcept { return activeStages.load (std::memory_order_relaxed); }

    // The voice whose filters the next calls use (clamped to 0 ... 255).
    void setVoiceIndex (int index) noexcept;
    int getVoiceIndex() const noexcept { return voiceIndex; }

    // Clears the state of the current voice's filters.
    void resetVoice() noexcept;

    // Sets each active stage of the current voice to the frequency `value`
    // (Hz) and filters the first two channels of the buffer's range. A value
    // that is no finite number leaves the frequency as it was.
    void process (double value, juce::AudioBuffer<float>& voiceBuffer, int startSample, int numSamples) noexcept;

    // The filter of a stage and voice (tests and the display).
    MultiChannelFilter<SimpleOnePoleSubType>& getFilter (int stage, int voice) noexcept;

    // The node of a stage (clamped to 0 ... 4).
    StageNode& getStage (int stage) noexcept;

private:
    std::unique_ptr<StageNode> stages[numStages];
    nodalis::VoiceHandler voices { true };
    std::atomic<int> activeStages { 1 };
    int voiceIndex = 0;

    JUCE_DECLARE_NON_COPYABLE (SamplerEnvelopeFilter)
};

} // namespace vantor
