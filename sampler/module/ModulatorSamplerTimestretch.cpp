// Time stretch of the sampler: its options, the stored ratio and the
// per-voice entries of the tempo syncer in the tempo-synced mode.

#include "sampler/module/ModulatorSampler.h"

#include "frontend/controller/MainController.h"
#include "sampler/module/ModulatorSamplerVoice.h"

#include <cmath>
#include <limits>

namespace vantor
{

// Keeps the sampler's stretch settings in atomics and hands them on to the voices and the tempo
// syncer. New options are stored first; a structural call then runs applyTimestretchOptions, which
// switches the syncer and its tempo listener and updates the voices. A starting voice goes through
// startTimestretch, which records its sample's length with the syncer before setting the voice's
// ratio. The syncer work for one voice is bracketed by tempoVoices.voiceIndex, which is set
// beforehand and put back to -1 afterwards.
void ModulatorSampler::setTimestretchOptions (const TimestretchOptions& options)
{
    stretchMode.store ((int) options.mode);
    // The finite check comes before the clamp: NaN becomes 0, while 1.7 becomes 1.
    stretchTonality.store (juce::jlimit (0.0, 1.0, std::isfinite (options.tonality) ? options.tonality : 0.0));
    stretchSkipLatency.store (options.skipLatency);
    stretchQuarters.store (std::isfinite (options.numQuarters) ? juce::jmax (0.0, options.numQuarters) : 0.0);
    // Swapped as a whole immutable object, so a reader holding the previous identifier keeps it
    // alive through its own shared pointer.
    std::atomic_store (&stretchEngine, std::make_shared<const juce::Identifier> (options.preferredEngine));

    juce::WeakReference<ModulatorSampler> weakThis (this);

    callStructural ([weakThis]
                    {
                        if (weakThis != nullptr)
                            weakThis->applyTimestretchOptions();
                    },
                    true);
}

TimestretchOptions ModulatorSampler::getTimestretchOptions() const
{
    TimestretchOptions o;
    // Clamped before the cast, so the result is a mode below numModes whatever integer was stored.
    o.mode = (TimestretchOptions::Mode) juce::jlimit (0, (int) TimestretchOptions::Mode::numModes - 1, stretchMode.load());
    o.tonality = stretchTonality.load();
    o.skipLatency = stretchSkipLatency.load();
    o.numQuarters = stretchQuarters.load();
    o.preferredEngine = *std::atomic_load (&stretchEngine);
    return o;
}

void ModulatorSampler::setTimestretchRatio (double r) noexcept
{
    // A ratio that is not finite leaves the last one in place; 3.0 is stored as 2.0.
    if (std::isfinite (r))
        stretchRatio.store (juce::jlimit (0.0625, 2.0, r));
}

double ModulatorSampler::getTimestretchRatio() const noexcept
{
    if (stretchMode.load() == (int) TimestretchOptions::Mode::Disabled)
        return 1.0;

    // This flag changes in applyTimestretchOptions, so a newly stored synced mode yields the plain
    // ratio until that has run.
    if (! tempoSynced.load())
        return stretchRatio.load();

    return tempoSyncer.computeRatio (stretchRatio.load());
}

double ModulatorSampler::getTimestretchRatioForVoice (int voiceIndex) noexcept
{
    tempoVoices.voiceIndex.store (voiceIndex);
    const auto r = getTimestretchRatio();
    tempoVoices.voiceIndex.store (-1);
    return r;
}

void ModulatorSampler::applyTimestretchOptions()
{
    const auto synced = stretchMode.load() == (int) TimestretchOptions::Mode::TempoSynced;
    tempoSynced.store (synced);

    tempoSyncer.setEnabled (synced);
    tempoVoices.voiceIndex.store (-1);
    // Removed in either case: leaving the synced mode unregisters the syncer, and applying it
    // again starts from an unregistered one.
    getMainController()->removeTempoListener (&tempoSyncer);

    if (synced)
        getMainController()->addTempoListener (&tempoSyncer);

    const auto options = getTimestretchOptions();

    for (auto* v : voices)
        if (auto* sv = dynamic_cast<ModulatorSamplerVoice*> (v))
            sv->setTimestretchOptions (options);
}

void ModulatorSampler::startTimestretch (int voiceIndex)
{
    const auto mode = stretchMode.load();

    if (mode == (int) TimestretchOptions::Mode::Disabled)
        return;

    auto* voice = dynamic_cast<ModulatorSamplerVoice*> (getVoiceUnlocked (voiceIndex));

    if (voice == nullptr)
        return;

    // A voice index outside the range still gets a ratio, but no entry is selected or written for
    // it.
    if (mode != (int) TimestretchOptions::Mode::TempoSynced || ! juce::isPositiveAndBelow (voiceIndex, maxVoiceAmount))
    {
        voice->setTimestretchRatio (getTimestretchRatio());
        return;
    }

    tempoVoices.voiceIndex.store (voiceIndex);

    auto* sound = dynamic_cast<ModulatorSamplerSound*> (getSoundsToStart()[0]);
    StreamingSamplerSound* mic = nullptr;
    auto rate = -1.0;

    // Only a rate and length the loading thread already read: asking for
    // unknown ones would open the file here. The first mic that has both
    // sizes the record.
    for (int i = 0; sound != nullptr && i < sound->getNumMicSamples() && mic == nullptr; ++i)
    {
        if (auto* m = sound->getMicSample (i); m != nullptr && m->getCachedSampleRate() > 0.0
                                                && m->getSampleLength() != StreamingSamplerSound::unknownLength)
        {
            mic = m;
            rate = m->getCachedSampleRate();
        }
    }

    if (mic != nullptr)
    {
        auto q = sound->getNumQuarters();

        // The sound's own quarter count wins; 0 falls back to the sampler-wide option.
        if (q == 0.0)
            q = stretchQuarters.load();

        // A sample without length or rate leaves the entry as it was.
        const auto length = (juce::int64) mic->getSampleLength();

        // Checked in 64 bits, before the narrowing to int could wrap a long sample.
        if (length > 0 && length <= std::numeric_limits<int>::max())
            tempoSyncer.setSourceLength (rate, (int) length, q);
    }

    // Computed after setSourceLength and before the index is put back, so it is this voice's ratio
    // for the new sample.
    voice->setTimestretchRatio (getTimestretchRatio());
    tempoVoices.voiceIndex.store (-1);
}

} // namespace vantor
