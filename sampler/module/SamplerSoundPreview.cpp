/*
 * Renders a sound's preview into memory, hands it to the controller's player and lets the display
 * position follow the playback. The packaged call renders first, then starts the player, then
 * gives the follower a weak pointer to the preview's position object. The function held by the
 * player owns that object, so its release is what tells the follower that the preview has ended.
 * The follower takes the pointer under a spin lock on the calling thread and does the rest on the
 * message thread.
 */
#include "sampler/module/SamplerSoundPreview.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/controller/MainController.h"
#include "sampler/sound/SampleIds.h"

#include <cmath>
#include <limits>

namespace vantor
{

SoundPreview renderSoundPreview (ModulatorSamplerSound& sound, int micIndex, int startOffset)
{
    auto reader = sound.openMicReader (micIndex);
    auto* first = sound.getMicSample (0);

    if (reader == nullptr || first == nullptr)
        return {};

    startOffset = juce::jmax (0, startOffset);

    // An offset past the end leaves nothing to read.
    const auto remaining = juce::jlimit ((juce::int64) 0, (juce::int64) std::numeric_limits<int>::max(),
                                         reader->lengthInSamples - (juce::int64) startOffset);
    const auto numSamples = (int) remaining;

    SoundPreview preview;
    preview.buffer.setSize (2, numSamples);
    preview.buffer.clear();

    if (numSamples > 0)
        reader->read (&preview.buffer, 0, numSamples, startOffset, true, true);

    // Closes the file before the settings are rendered, which work on the buffer in memory.
    reader.reset();

    const auto cents = ValueTreeReader::toDouble (sound.getSampleProperty (SampleIds::Pitch), -100.0, 100.0, 0.0);
    // Pitch is in cents and changes the playback rate, not the samples: at 44100 Hz, a Pitch of
    // 100 gives 44100 x 2^(1/12), about 46722 Hz.
    preview.sampleRate = first->getSampleRate() * std::pow (2.0, cents * 0.01 / 12.0);

    for (const auto& id : { SampleIds::PitchTable, SampleIds::Pan, SampleIds::Normalized, SampleIds::Volume, SampleIds::GainTable,
                            SampleIds::LowPassTable, SampleIds::LoopXFade, SampleIds::LoopEnabled })
        ModulatorSamplerSound::applyPreviewProperty (preview.buffer, sound, id, startOffset);

    if (preview.buffer.getNumSamples() == 0)
        return {};

    return preview;
}

void SoundPreviewPosition::operator() (int playerPosition) const
{
    // With an offset of 3000 and a length of 48000, player position 9000 shows as 12000 / 48000 =
    // 0.25.
    if (auto* s = sampler.get(); s != nullptr && length > 0)
        s->setCurrentSamplePosition (((double) playerPosition + (double) offset) / (double) length);
}

SafeFunctionCall::Function createSoundPreviewCall (ModulatorSamplerSound::Ptr sound, int micIndex, int startOffset)
{
    // The captured pointer keeps the sound alive until the call has run, however late that is.
    return [sound, micIndex, startOffset] (Processor* p)
    {
        auto* sampler = dynamic_cast<ModulatorSampler*> (p);

        if (sampler == nullptr || sound == nullptr)
            return SafeFunctionCall::Status::Done;

        auto preview = renderSoundPreview (*sound, micIndex, startOffset);

        if (preview.buffer.getNumSamples() == 0)
            return SafeFunctionCall::Status::Done;

        auto position = std::make_shared<SoundPreviewPosition>();
        position->offset = juce::jmax (0, startOffset) - sound->getPropertyAsInt (SampleIds::SampleStart);
        position->sampler = sampler;
        // The first mic sample exists here: without it renderSoundPreview returns an empty buffer
        // and the call has ended above.
        position->length = sound->getMicSample (0)->getSampleLength();

        // The player keeps the function (and with it the position) as long
        // as this preview plays.
        std::shared_ptr<const SoundPreviewPosition> held (position);
        sampler->getMainController()->setBufferToPlay (preview.buffer, preview.sampleRate, [held] {});
        sampler->getSoundPreviewFollower().follow (held);
        return SafeFunctionCall::Status::Done;
    };
}

//==============================================================================
ModulatorSampler::SoundPreviewFollower::SoundPreviewFollower (ModulatorSampler& s)
    : sampler (s)
{
}

ModulatorSampler::SoundPreviewFollower::~SoundPreviewFollower()
{
    // The pending update goes first, as its handler would start the timer again.
    cancelPendingUpdate();
    stopTimer();
}

void ModulatorSampler::SoundPreviewFollower::follow (std::weak_ptr<const SoundPreviewPosition> position)
{
    {
        const SpinLock::ScopedLockType sl (lock);
        current = std::move (position);
    }

    // Leaves starting the timer to the message thread. Several requests before the update runs may
    // merge into one, which follows the latest position.
    triggerAsyncUpdate();
}

void ModulatorSampler::SoundPreviewFollower::handleAsyncUpdate()
{
    startTimer (intervalMs);
    // Called at once, so the display does not wait 30 ms for its first position.
    timerCallback();
}

void ModulatorSampler::SoundPreviewFollower::timerCallback()
{
    std::shared_ptr<const SoundPreviewPosition> position;

    {
        const SpinLock::ScopedLockType sl (lock);
        // The strong pointer keeps the position object alive for the rest of this tick, even if
        // the player drops its function meanwhile.
        position = current.lock();
    }

    if (position == nullptr)
    {
        stopTimer();
        sampler.setCurrentSamplePosition (-1.0);
        return;
    }

    const auto playerPosition = sampler.getMainController()->getPreviewBufferPosition();

    // A negative player position leaves the display as it is; the reset to -1 comes when the
    // position object is gone.
    if (playerPosition >= 0)
        (*position) (playerPosition);
}

} // namespace vantor
