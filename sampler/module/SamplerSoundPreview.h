#pragma once

// The preview of one sampler sound, heard outside the voice engine: the mic
// sample is read from its file into memory, the sound's own settings (pitch,
// pan, normalisation, volume, the loop) are rendered into that buffer, and
// the buffer plays through the controller's buffer preview
// (MainController::setBufferToPlay). While it plays, the sampler's display
// position (ModulatorSampler::getCurrentSamplePosition) follows it. Nothing
// of the voices, modulators or streaming takes part: the result approximates
// the sound at its root note.
//
// renderSoundPreview: the buffer and its playback rate, without playing it.
// createSoundPreviewCall: the request packaged for the sound's sampler (a
// SafeFunctionCall function; the caller picks the thread, never the audio
// thread: the file is read and the buffer allocated there).
//
// ModulatorSampler::SoundPreviewFollower: owned by the sampler; while the
// function handed to the preview player lives (the player drops it when the
// preview ends, is stopped or replaced) a 30 ms message-thread timer passes
// the player's position to the preview's SoundPreviewPosition; afterwards the
// display position goes back to -1. follow from any thread but the audio
// thread.

#include "frontend/threads/Dispatchable.h"
#include "sampler/module/ModulatorSampler.h"
#include "ui/infrastructure/lockfree/SpinLock.h"

#include <memory>

namespace vantor
{

struct SoundPreview
{
    juce::AudioSampleBuffer buffer;   // two channels
    double sampleRate = 0.0;          // the file's rate x the sound's Pitch
};

// Mic position micIndex from file position startOffset (at least 0) to the
// file's end. An empty buffer when there is no reader (missing file, no mic
// samples) or nothing left to play.
SoundPreview renderSoundPreview (ModulatorSamplerSound& sound, int micIndex, int startOffset);

// Turns the player's position (samples of the preview buffer) into the
// sampler's display position: (position + offset) / length, with offset the
// start offset minus the sound's SampleStart and length the first mic
// sample's length. Nothing once the sampler is gone or without a length.
struct SoundPreviewPosition
{
    int offset = 0;
    juce::WeakReference<ModulatorSampler> sampler;
    int length = 0;

    void operator() (int playerPosition) const;
};

// Renders the preview for the sampler the call runs for and plays it; Done
// in every case (nothing plays when there is nothing to render).
SafeFunctionCall::Function createSoundPreviewCall (ModulatorSamplerSound::Ptr sound, int micIndex, int startOffset);

class ModulatorSampler::SoundPreviewFollower : private juce::Timer,
                                               private juce::AsyncUpdater
{
public:
    static constexpr int intervalMs = 30;

    explicit SoundPreviewFollower (ModulatorSampler& sampler);
    ~SoundPreviewFollower() override;

    void follow (std::weak_ptr<const SoundPreviewPosition> position);

private:
    void handleAsyncUpdate() override;
    void timerCallback() override;

    ModulatorSampler& sampler;
    SpinLock lock;
    std::weak_ptr<const SoundPreviewPosition> current;

    JUCE_DECLARE_NON_COPYABLE (SoundPreviewFollower)
};

} // namespace vantor
