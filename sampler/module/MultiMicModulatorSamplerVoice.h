#pragma once

// MultiMicModulatorSamplerVoice: the voice of a sampler with several mic
// positions. It plays every mic sample of its sound at once, each through a
// streaming voice of its own (one per position, made at construction), mic
// position i into voice channels 2i (left) and 2i + 1 (right); the sampler's
// routing matrix maps those channels to its outputs. A position without a
// mic sample in the sound, or whose sample is missing or purged (a disabled
// position), stays silent: its channel pair keeps the cleared data.
//
// All positions share the pitch (with the sound's pitch and its PitchTable
// curve), the start offset, the gain modulation, the group fade and gain,
// the sound's gain, normalisation, velocity fade, its GainTable curve and
// balance (a balance gain of exactly 1 leaves its channel untouched); the
// voice position and the display position of the last started voice follow
// the first position that plays. The sound's low-pass curve is not applied. The streaming voice of the base
// class takes no part in the rendering; the sampler's operations on its
// voices (buffer size and format, time stretch, offline mode, the release
// start) act on every position's streaming voice. Offline mode is given to
// the positions' loaders only, so a lazy load of the voice always goes
// through the loading thread.
//
// Threads: as ModulatorSamplerVoice.

#include "sampler/module/ModulatorSamplerVoice.h"

#include <memory>
#include <vector>

namespace vantor
{

class MultiMicModulatorSamplerVoice : public ModulatorSamplerVoice
{
public:
    MultiMicModulatorSamplerVoice (ModulatorSampler* owner, int numPositions);
    ~MultiMicModulatorSamplerVoice() override;

    void calculateBlock (int startSample, int numSamples) override;
    // Unless sampleRate is -1 every position takes the rate and sizes its
    // buffers for blocks of samplesPerBlock; the voice buffer gets two
    // channels per position.
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void resetVoice() override;

    void startNoteInternal (int midiNoteNumber, float velocity) override;

    void jumpToReleaseStart() override;
    void setStreamingBufferSize (int numSamples) override;
    void setStreamingBufferDataType (bool floatingPoint) override;
    void setNonRealtime (bool shouldBeNonRealtime) override;
    void setTimestretchOptions (const TimestretchOptions& options) override;
    void setTimestretchRatio (double ratio) noexcept override;

    // Sums over the positions (the disk usage of each is taken, then 0).
    float takeDiskUsage() override;
    bool isBusyOffAudioThread() const noexcept override;
    bool staysBusyWhenEnded() const noexcept override;
    int getStreamingBufferMemory() const override;

    int getNumPositions() const noexcept { return (int) positions.size(); }
    StreamingSamplerVoice& getPositionVoice (int index) { return *positions[(size_t) index]; }

private:
    std::vector<std::unique_ptr<StreamingSamplerVoice>> positions;

    JUCE_DECLARE_NON_COPYABLE (MultiMicModulatorSamplerVoice)
};

} // namespace vantor
