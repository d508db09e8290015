/*
 * Runs one sampler: it owns the sounds, the voices, the mic positions and the memory the voices
 * share, and keeps these in step when a parameter or the sample map changes. Parameter changes
 * arrive in setInternalAttribute, which stores plain values in atomics at once and passes work on
 * sounds or voices through callStructural. A sample map sets the group and mic position counts
 * first, and its sounds then decide the final group count, the release flag and the memory figure.
 * The sound list is changed under soundLock and then soundListLock, while the voice block and the
 * shared buffers are changed under the audio lock. A restore depends on its order: mic positions,
 * then voices, then the map, then the group settings.
 */
#include "sampler/module/ModulatorSampler.h"

#include "core/compression/ValueTreeReader.h"
#include "core/pools/PoolReference.h"
#include "core/tree/modulation/ModulatorChain.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/SampleManager.h"
#include "sampler/module/ModulatorSamplerVoice.h"
#include "sampler/module/MultiMicModulatorSamplerVoice.h"
#include "sampler/module/SamplerSoundPreview.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"
#include "sampler/sound/SampleIds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

namespace vantor
{

namespace
{

// Names made once per process (a name made from text is a lookup in the
// string pool under its lock).
const juce::Identifier parameterIds[] = { "PreloadSize",   "BufferSize", "VoiceAmount",     "RRGroupAmount",
                                     "SamplerRepeatMode", "PitchTracking", "OneShot", "CrossfadeGroups",
                                     "Purged",        "Reversed",   "UseStaticMatrix", "LowPassEnvelopeOrder",
                                     "Timestretching" };

const juce::Identifier editorStateIds[] = { "SampleStartChainShown", "SettingsShown", "WaveformShown",
                                       "MapPanelShown",         "TableShown",    "MidiSelectActive",
                                       "CrossfadeTableShown",   "BigSampleMap",  "ChannelShown" };

// A stored or automated number as a whole number within reach (no number:
// the fallback).
int toWholeNumber (float v, int fallback)
{
    // The limit comes before the cast because casting a float outside the int range is undefined.
    // 3.0e9 becomes 2000000000, 2.9 is cut to 2, and NaN or infinity gives the fallback.
    return std::isfinite (v) ? (int) juce::jlimit (-2.0e9f, 2.0e9f, v) : fallback;
}

// The step of a sound's top key: its key range at the rate of its samples
// against the sampler's (a sample recorded at twice that rate plays twice
// as fast).
double getHighestStep (const ModulatorSamplerSound& s, int channelCount, double rate)
{
    // Zero stands for "no mic position with a known rate". The fastest mic position decides: at a
    // sampler rate of 48000, files of 44100 and 96000 give 2.0, and with a key range ratio of 4
    // the result is 8.
    auto rateRatio = 0.0;

    for (int i = 0; i < channelCount; ++i)
        if (auto* mic = s.getMicSample (i); mic != nullptr && rate > 0.0 && mic->getCachedSampleRate() > 0.0)
            rateRatio = juce::jmax (rateRatio, mic->getCachedSampleRate() / rate);

    // Without a usable rate on either side the key range alone counts, as if the samples had the
    // sampler's own rate.
    return s.getHighestPitchRatio() * (rateRatio > 0.0 ? rateRatio : 1.0);
}

// Turns a table's gain into its axis text: 1.0 reads "0.0 dB", 0.5 reads "-6.0 dB". Zero and
// negative gains have no logarithm and read "-100.0 dB", which is also the floor for tiny gains.
juce::String decibelText (float v)
{
    const auto db = v > 0.0f ? 20.0f * std::log10 (v) : -100.0f;
    return juce::String (juce::jmax (-100.0f, db), 1) + " dB";
}

} // namespace

//==============================================================================
void ModulatorSampler::ChannelData::setSuffix (const juce::String& s)
{
    // The text is replaced as a whole new object behind an atomic pointer, never edited in place.
    // A reader that loaded the former pointer keeps that text alive until it has copied it.
    std::atomic_store (&suffix, std::make_shared<const juce::String> (s));
}

juce::String ModulatorSampler::ChannelData::getSuffix() const
{
    // The pointer is read without a null check, so a cleared suffix has to be stored as an empty
    // text, as setSuffix does, and never as a null pointer.
    return *std::atomic_load (&suffix);
}

juce::ValueTree ModulatorSampler::ChannelData::exportAsValueTree() const
{
    // The level is stored in decibels.
    const auto gain = level.load();
    // A gain of 0.5 is stored as about -6.02. Silence has no finite decibel value and is stored as
    // -100, which restoreFromValueTree turns back into exactly 0.
    const auto db = gain > 0.0f ? juce::jmax (-100.0, 20.0 * std::log10 ((double) gain)) : -100.0;

    juce::ValueTree v ("channelData");
    v.setProperty ("enabled", enabled.load(), nullptr);
    v.setProperty ("level", db, nullptr);
    v.setProperty ("suffix", getSuffix(), nullptr);
    return v;
}

void ModulatorSampler::ChannelData::restoreFromValueTree (const juce::ValueTree& v)
{
    // A missing record (an empty tree) is a disabled position at 0 dB.
    enabled.store (ValueTreeReader::toFloat (v.getProperty ("enabled", false), 0.0f) > 0.5f);

    // -100 dB is the mark for silence, so it gives a gain of 0 and not the tiny 0.00001 of the
    // formula. -6.02 comes back as about 0.5, and a missing level is 0 dB, a gain of 1.
    const auto db = ValueTreeReader::toDouble (v.getProperty ("level", 0.0), -100.0, 100.0, 0.0);
    level.store (db > -100.0 ? (float) std::pow (10.0, 0.05 * db) : 0.0f);
    setSuffix (v.getProperty ("suffix", "").toString());
}

//==============================================================================
ModulatorSampler::Documentation::Documentation()
{
    title = "Sampler";
    text = "A Sampler is a synthesiser which allows playback of samples.\nFeatures:\n"
           "- Disk Streaming with fast MemoryMappedFile reading\n"
           "- Looping with crossfades & sample start modulation\n"
           "- Round - Robin groups\n"
           "- Application - wide sample pool with reference counting to ensure minimal memory usage.\n"
           "- Different playback modes(pitch tracking / one shot, etc.)";

    const auto add = [this] (int index, const char* id, const char* name, const char* description)
    {
        parameters.add ({ index, id, name, description, {} });
    };

    add (PreloadSize, "PreloadSize", "Preload Size", "The preload size in samples for all samples that are loaded into the sampler. If the preload size is `-1`, then the whole sample will be loaded into memory.");
    add (BufferSize, "BufferSize", "Buffer Size", "The buffer size of the streaming buffers (2 per voice) in samples.  The sampler uses two buffers which are swapped (one is used for reading from disk and one is used to supply the sampler with the audio data)");
    add (VoiceAmount, "VoiceAmount", "Soft Limit", "The amount of voices that the sampler can play. ");
    add (RRGroupAmount, "RRGroupAmount", "RR Groups", "The number of groups that are cycled in a round robin manier. This is effectively just another dimension for mapping samples and can be used for many different purposes (handling round robins is just the default).");
    add (SamplerRepeatMode, "SamplerRepeatMode", "Retrigger", "Determines how the sampler treats repeated notes.  ");
    add (PitchTracking, "PitchTracking", "PitchTracking", "Enables pitch ratio modification for different notes than the root note. Disable this for drum samples.");
    add (OneShot, "OneShot", "OneShot", "Plays the whole sample (ignores the note off) if set to enabled.");
    add (CrossfadeGroups, "CrossfadeGroups", "Group XF", "If enabled, the groups are played simultanously and can be crossfaded with the Group-Fade Modulation Chain.");
    add (Purged, "Purged", "Purged", "If *Enabled*, it will unload all preload buffers and deactivate the sample playback to save memory. The **Lazy load** option unloads all preload buffers and delays the preloading of a sample until it is triggered for the first time.");
    add (Reversed, "Reversed", "Reversed", "If this is true, the samples will be fully loaded into preload buffer and reversed");
    add (UseStaticMatrix, "UseStaticMatrix", "UseStaticMatrix", "If this is true, then the routing matrix will not be resized when you load a sample map with another mic position amount.");

    chains.add ({ SampleStartModulation, "SampleStartModulation", "Sample Start", "Allows modification of the sample start if the sound allows this. The modulation range is depending on the *SampleStartMod* value of each sample.", {} });
    chains.add ({ CrossFadeModulation, "CrossFadeModulation", "Group Fade", "Fades between the RR groups. This can be used for crossfading dynamics samples.", {} });
}

std::unique_ptr<ProcessorDocumentation> ModulatorSampler::createDocumentation() const
{
    return std::make_unique<Documentation>();
}

//==============================================================================
ModulatorSampler::ModulatorSampler (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices),
      LookupTableProcessor (mc, numCrossfadeTables)
{
    // Bound here but left disabled: the syncer is registered as a tempo listener only while the
    // sampler is tempo-synced, and the destructor relies on the same flag to take it off again.
    tempoSyncer.bind (&tempoVoices);
    tempoSyncer.setEnabled (false);
    asyncPurger = std::make_unique<AsyncPurger> (*this);
    soundPreviewFollower = std::make_unique<SoundPreviewFollower> (*this);
    rrMap.clear();
    groupGains.fill (1.0f);
    // The same lower bound of 2 as in setVoiceLimit, so a sampler made with 0 or 1 voices starts
    // with a limit that a later change could also produce.
    softVoiceLimit.store (juce::jmax (2, numVoices));

    // The manager may not exist yet at this point; then the multiplier keeps its initial value. In
    // slow disk mode getPreloadSize returns twice the stored size.
    if (auto* manager = mc->getSampleManagerIfBuilt(); manager != nullptr && manager->isSlowDiskMode())
        preloadMultiplier.store (2);

    // Made before the first voices are: createVoices ends in refreshMemoryUsage, which does
    // nothing as long as there is no map.
    sampleMap = std::make_unique<SampleMap> (*this);

    // The two entries are looked up below through sampleStartEntry and crossFadeEntry, so the
    // order in which they are added has to agree with those indices.
    modChains += { this, "Sample Start", ModulatorChain::BufferedChain::VoiceStartOnly, Modulation::GainMode };
    modChains += { this, "Group Fade", ModulatorChain::BufferedChain::Normal, Modulation::GainMode };

    finaliseModulationChains();

    // The chain pointers are fetched only after finaliseModulationChains. They are plain pointers
    // into modChains, handed out later by getChildProcessor.
    sampleStartChain = modChains[sampleStartEntry].getChain();
    crossFadeChain = modChains[crossFadeEntry].getChain();
    // The group fade maps each voice's values through a table in place.
    modChains[crossFadeEntry].setShareMonophonicBuffer (false);

    ModulatorSynth::setInternalAttribute (Gain, 1.0f);

    // The position in the list becomes the parameter's index. Saving and restoring ask for a name
    // by index, so a new name inserted in the middle would move the later values to other names.
    for (const auto& p : parameterIds)
        addParameterName (p);

    updateParameterSlots();

    for (const auto& s : editorStateIds)
        addEditorState (s);

    setEditorState (MapPanelShown, true);
    setEditorState (BigSampleMap, true);

    sampleStartChain->setColour (juce::Colour (0xff5e8127));
    crossFadeChain->setColour (juce::Colour (0xff884b29));

    // Comes after the chains and parameter names, because making voices also prepares the
    // per-voice states of the modules below the sampler.
    setVoiceAmount (numVoices);

    for (int i = 0; i < numCrossfadeTables; ++i)
        if (auto* t = getTable (i))
            t->setYTextConverter (decibelText);
}

ModulatorSampler::~ModulatorSampler()
{
    // Both helpers were given a reference to this sampler, so they go first, while all that they
    // could still reach is alive.
    asyncPurger.reset();
    soundPreviewFollower.reset();
    setSoundCollector (nullptr);
    groupedCollector = nullptr;
    // Registered only while tempo-synced.
    if (tempoSynced.load())
        getMainController()->removeTempoListener (&tempoSyncer);
    deleting = true;

    // Voices first: they point into the sounds and the shared buffers.
    deleteAllVoices();

    {
        // The sound lock is taken before the list lock, the same order as in deleteSoundAt and
        // deleteAllSounds. Taking them the other way round in one place could deadlock against the
        // others.
        const SpinReadWriteLock::ScopedWrite sw (soundLock);
        const SpinLock::ScopedLockType sl (soundListLock);

        // Clearing the list drops only the list's references. A sound that is still held elsewhere
        // lives on, and the mark tells its holder that it has left the sampler.
        for (auto* s : sounds)
            if (auto* ms = dynamic_cast<ModulatorSamplerSound*> (s))
                ms->setDeletePending();

        sounds.clear();
    }

    sampleMap.reset();
}

//==============================================================================
float ModulatorSampler::getAttribute (int index) const
{
    // Indices below numModulatorSynthParameters belong to the base class, apart from the voice
    // limit. There the base holds the limit multiplied by the groups, so the limit as it was set
    // is returned: 64 with two active groups reads 64, not 128.
    if (index < numModulatorSynthParameters)
        return index == VoiceLimit ? (float) softVoiceLimit.load() : ModulatorSynth::getAttribute (index);

    switch (index)
    {
        case PreloadSize:          return (float) preloadSize.load();
        case BufferSize:           return (float) bufferSize.load();
        case VoiceAmount:          return (float) voiceAmount.load();
        case RRGroupAmount:        return (float) rrGroupAmount.load();
        case SamplerRepeatMode:    return (float) repeatMode.load();
        case PitchTracking:        return pitchTracking.load() ? 1.0f : 0.0f;
        case OneShot:              return oneShot.load() ? 1.0f : 0.0f;
        case CrossfadeGroups:      return crossfadeGroups.load() ? 1.0f : 0.0f;
        // One number carries two flags: 2 is lazy loading, 1 is purged and 0 is normal. Lazy
        // loading is asked first, so it wins when both flags are set.
        case Purged:               return lazyLoad.load() ? 2.0f : (purged.load() ? 1.0f : 0.0f);
        case Reversed:             return reversed.load() ? 1.0f : 0.0f;
        case UseStaticMatrix:      return useStaticMatrix.load() ? 1.0f : 0.0f;
        // The order is kept as a number of stages and reported as six times that, so 3 stages read
        // as 18.
        case LowPassEnvelopeOrder: return (float) (lowPassOrder.load() * 6);
        default:                   return -1.0f;
    }
}

void ModulatorSampler::setInternalAttribute (int index, float v)
{
    if (index < numModulatorSynthParameters)
    {
        if (index == VoiceLimit)
            setVoiceLimit (toWholeNumber (v, 64));
        else
            ModulatorSynth::setInternalAttribute (index, v);

        return;
    }

    switch (index)
    {
        case PreloadSize:
        {
            // 0 is taken as "no change": a restore passes 0 when the state holds no preload size,
            // and the present one then stays. -1 is a real value and stands for the whole sample.
            const auto newSize = toWholeNumber (v, 8192);

            callStructural ([this, newSize]()
                            {
                                // Compared when the job runs and not when it is asked for, so a
                                // change that was queued earlier has already been stored by then.
                                if (newSize != 0 && newSize != preloadSize.load())
                                {
                                    preloadSize.store (newSize);
                                    refreshPreloadSizes();
                                }

                                refreshMemoryUsage();
                            },
                            false);
            break;
        }
        case BufferSize:
        {
            // The voices were given the size when they were made and at each
            // change since: the same size again (every restore sets it) needs
            // no pass over them.
            const auto newSize = juce::jlimit (0, maxBufferSize, toWholeNumber (v, 4096));

            if (bufferSize.exchange (newSize) != newSize)
                callStructural ([this]() { refreshStreamingBuffers(); }, true);

            break;
        }
        case VoiceAmount:          setVoiceAmount (toWholeNumber (v, voiceAmount.load())); break;
        case RRGroupAmount:
            setRRGroupAmount (toWholeNumber (v, 1));
            refreshVoiceLimit();
            break;
        case SamplerRepeatMode:    repeatMode.store (juce::jlimit (0, 3, toWholeNumber (v, 3))); break;
        case PitchTracking:        pitchTracking.store (v > 0.5f); break;
        case OneShot:              oneShot.store (v > 0.5f); break;
        case CrossfadeGroups:
            crossfadeGroups.store (v > 0.5f);
            refreshVoiceLimit();
            break;
        case Purged:
            // The value is rounded to one of the three modes: 1.2 becomes 1, 7 is limited to 2,
            // and a value that is not a number means 0, not purged.
            setPurgeMode (std::isfinite (v) ? juce::roundToInt (juce::jlimit (0.0f, 2.0f, v)) : 0);
            break;
        case Reversed:
        {
            const auto shouldReverse = v > 0.5f;

            if (shouldReverse != reversed.load())
            {
                // The flag is stored before the work is passed on, so asking for the same
                // direction again queues nothing, and a preload that runs meanwhile already gives
                // its sounds the new direction.
                reversed.store (shouldReverse);

                callStructural ([this, shouldReverse]()
                                {
                                    SoundIterator it (*this);

                                    while (auto* s = it.getNextSound())
                                        s->setPlayReversed (shouldReverse);

                                    refreshMemoryUsage();
                                },
                                false);
            }
            break;
        }
        case UseStaticMatrix:      useStaticMatrix.store (v > 0.5f); break;
        case LowPassEnvelopeOrder:
            // Rounded to whole stages of 6, so 12 gives 2 stages, and 20 gives 3 and reads back as
            // 18.
            lowPassOrder.store (std::isfinite (v) ? juce::roundToInt (juce::jlimit (0.0f, 1000.0f, v) / 6.0f) : 0);

            // The bank exists only after createEnvelopeFilter has made one; without it the order
            // is just remembered.
            if (auto* f = getEnvelopeFilter())
                f->setNumActiveStages (lowPassOrder.load());
            break;
        default:                   break;
    }
}

Processor* ModulatorSampler::getChildProcessor (int index)
{
    switch (index)
    {
        case SampleStartModulation: return sampleStartChain;
        case CrossFadeModulation:   return crossFadeChain;
        default:                    return ModulatorSynth::getChildProcessor (index);
    }
}

const Processor* ModulatorSampler::getChildProcessor (int index) const
{
    return const_cast<ModulatorSampler*> (this)->getChildProcessor (index);
}

void ModulatorSampler::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Both values are read before the base class is prepared, which replaces them. Read
    // afterwards, they would equal the new ones and the refresh at the end would not run.
    const auto previous = getLargestBlockSize();
    const auto previousRate = getSampleRate();

    {
        // The block is grown and the voices pointed into it under the audio
        // lock (when on air): createVoices on the loading thread takes it
        // too, so the two never change the block at once. The block the
        // voices used until then is freed after they were prepared again.
        LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::AudioLock, isOnAir());
        juce::HeapBlock<float> previousVoiceBlock;

        // A rate of -1 means that there is no rate to prepare for, and the block is left alone.
        // Otherwise the block has to be large enough before the base class prepares the voices.
        if (sampleRate != -1.0)
            previousVoiceBlock = prepareVoiceBlock (voices.size(), getChannelsPerVoice(), samplesPerBlock);

        ModulatorSynth::prepareToPlay (sampleRate, samplesPerBlock);
        previousVoiceBlock.free();
    }

    // Prepared for an offline render (the host says so before it prepares):
    // the sounds' decoder states are made here, not on the render thread.
    if (getMainController()->getSampleManager().isNonRealtime())
        prepareOfflineReads();

    // The shared buffers hold blocks at the sounds' highest step, which
    // the rate changes too; the bank's cut-offs depend on the rate it was
    // prepared with.
    if ((samplesPerBlock > 0 && samplesPerBlock != previous) || (sampleRate > 0.0 && sampleRate != previousRate))
    {
        refreshMemoryUsage();

        if (getEnvelopeFilter() != nullptr)
            createEnvelopeFilter();
    }
}

//==============================================================================
bool ModulatorSampler::callStructural (std::function<void()> f, bool allowScriptThread)
{
    using ThreadKind = MainController::KillStateHandler::ThreadKind;

    auto& guard = getMainController()->getKillStateHandler();

    // The script thread may do the work itself, but only when the caller allows it and either the
    // sampler is not on air or the sample lock is already held. In the other cases the work goes
    // through the sample loading rule, so a caller must not count on it being done when this
    // returns.
    if (allowScriptThread && guard.getCurrentThreadKind() == ThreadKind::Script
        && (! isOnAir() || LockHelpers::isLockOwnedByCurrentThreadKind (getMainController(), LockHelpers::Type::SampleLock)))
    {
        f();
        return true;
    }

    return callWithSampleLoadingRule (std::move (f));
}

void ModulatorSampler::setVoiceAmount (int n)
{
    // Inside a group the group's own voice amount replaces the wanted one, whatever was asked for.
    if (auto* g = getGroup())
        n = g->getVoiceAmount();

    n = juce::jlimit (0, maxVoiceAmount, n);

    if (n == voiceAmount.load())
        return;

    // Stored before createVoices is called, which reads the new count from here and writes the old
    // one back when the memory does not suffice.
    voiceAmount.store (n);

    // A limit above the number of voices is brought down with it: 64 with 32 voices becomes 32.
    // setVoiceLimit does not go below 2, so a single voice still has a limit of 2.
    if (softVoiceLimit.load() > n)
    {
        setVoiceLimit (n);
        sendOtherChangeMessage (0, dispatch::sendNotificationAsync);
    }

    callStructural ([this]() { createVoices(); }, true);
}

void ModulatorSampler::createVoices()
{
    const auto countBefore = voices.size();
    deleteAllVoices();

    const auto useFloat = isUsingFloatBuffers();

    // Every module's per-voice states for a grown count are made here,
    // while the audio thread may still render, and put in place with the
    // voices below. When one of them cannot have its memory, none grows
    // (what the others made goes), and the count stays as it was.
    if (! Processor::prepareVoiceStatesInTree (*this, voiceAmount.load()))
    {
        Processor::prepareVoiceStatesInTree (*this, 0);
        getMainController()->writeToConsole ("Not enough memory for " + juce::String (voiceAmount.load()) + " voices: "
                                                 + juce::String (countBefore) + " kept",
                                             1, this);
        // From here on the old count is the wanted count: the block, the module states and the
        // loop below all read voiceAmount again, so they agree with each other.
        voiceAmount.store (countBefore);
        sendOtherChangeMessage (0, dispatch::sendNotificationAsync);
    }

    // A host's prepareToPlay on the message thread grows the block and
    // points the voices into it under the audio lock: the block is not
    // changed or handed out meanwhile (the audio thread only tries the lock,
    // and is silent while the voices are made anyway).
    {
        LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::AudioLock, isOnAir());

        // The former block comes back as the result and is freed at once. That is right here,
        // unlike in prepareToPlay, because the voices that pointed into it were deleted above.
        if (getSampleRate() != -1.0)
            prepareVoiceBlock (voiceAmount.load(), getChannelsPerVoice(), getLargestBlockSize());

        // Puts the states prepared above in place. Under the audio lock no block can be rendered
        // between this and the making of the voices, which have to match in number.
        Processor::commitVoiceStatesInTree (*this, voiceAmount.load());

        // The voice list's lock is taken once for the whole set (the list's
        // room is made first, so adding a voice never grows it).
        const auto count = voiceAmount.load();
        const juce::ScopedLock vl (juce::Synthesiser::lock);
        voices.ensureStorageAllocated (count);

        for (int i = 0; i < count; ++i)
        {
            // Several mic positions play through one streaming voice each.
            auto* v = numChannels.load() > 1 ? new MultiMicModulatorSamplerVoice (this, numChannels.load()) : new ModulatorSamplerVoice (this);
            addVoiceWhileLocked (v);
            // The data type is set before the voice is prepared, so that its streaming buffers are
            // made once and in the right type.
            v->setStreamingBufferDataType (useFloat);

            // Without a rate yet, the voices stay unprepared here; the later prepareToPlay
            // prepares them together with the block.
            if (getSampleRate() != -1.0)
                v->prepareToPlay (getSampleRate(), getLargestBlockSize());
        }
    }

    refreshMemoryUsage();

    // The voices were just made: nothing of theirs to reset.
    applyStreamingBufferSettings (false);
}

void ModulatorSampler::refreshStreamingBuffers()
{
    applyStreamingBufferSettings (true);
}

void ModulatorSampler::applyStreamingBufferSettings (bool resetVoices)
{
    const auto size = getStreamingBufferSize();

    // Every voice is one of the sampler's own (createVoices makes them).
    for (auto* v : voices)
    {
        auto* sv = static_cast<ModulatorSamplerVoice*> (v);

        // A sounding voice would go on reading from buffers that are about to be replaced, so it
        // is silenced first. Voices that createVoices has just made skip this.
        if (resetVoices)
            sv->resetVoice();

        sv->setStreamingBufferSize (size);
        sv->setLazyLoadJob (lazyLoad.load());
    }
}

void ModulatorSampler::setVoiceLimit (int limit)
{
    // The limit is kept as it was set, and the one that takes effect is derived from it. This way
    // a later change of the group count can derive it again without adding up factors.
    softVoiceLimit.store (juce::jmax (2, limit));
    refreshVoiceLimit();
}

void ModulatorSampler::refreshVoiceLimit()
{
    // When groups are crossfaded, one note starts a voice in each group, so a limit of 64 with 3
    // groups allows 192 voices. Otherwise the active groups count, and at least 1, since a factor
    // of 0 would leave no voices at all.
    const auto factor = crossfadeGroups.load() ? rrGroupAmount.load() : juce::jmax (1, activeGroupCount.load());
    ModulatorSynth::setVoiceLimit (softVoiceLimit.load() * factor);
}

int ModulatorSampler::getNumActiveVoices() const
{
    // A voice counts once for each enabled mic position: 10 voices with 2 of 3 positions enabled
    // give 20. A purged sampler reports 0 whatever its voices do.
    if (purged.load())
        return 0;

    int enabled = 0;

    for (int i = 0; i < numChannels.load(); ++i)
        if (channels[(size_t) i].enabled.load())
            ++enabled;

    return ModulatorSynth::getNumActiveVoices() * enabled;
}

void ModulatorSampler::setNumChannels (int n)
{
    const auto count = juce::jlimit (1, maxChannels, n);

    if (! useStaticMatrix.load())
    {
        // Each mic position is a stereo pair, so 3 positions need 6 source channels. With a static
        // matrix the routing set by the user is left as it is.
        auto& matrix = getMatrix();
        matrix.setNumSourceChannels (2 * count);

        // With two outputs the left channels go to 0 and the right ones to 1, which sums all
        // positions to stereo. With more outputs each source channel goes to the output of its own
        // number, such as 4 and 5 for the third position.
        const auto stereoOut = matrix.getNumDestinationChannels() == 2;

        for (int i = 0; i < 2 * count; ++i)
            matrix.addConnection (i, stereoOut ? i % 2 : i);
    }

    // The voices are made again only for another count of mic positions: a
    // sample map of as many as before (every map a restore loads) keeps
    // them, whose buffers are the larger part of a sampler's start-up.
    const auto sameVoices = count == numChannels.load() && getNumVoices() == voiceAmount.load();
    // Stored before the voices are made again: createVoices reads the count to choose between the
    // single and the multi-mic voice.
    numChannels.store (count);

    if (! sameVoices)
        callStructural ([this]() { createVoices(); }, true);

    refreshVoiceLimit();

    for (int i = 0; i < maxChannels; ++i)
    {
        auto& c = channels[(size_t) i];
        const auto keep = c.enabled.load() && i <= count;
        c.enabled.store (keep);
        c.setSuffix ({});
        c.level.store (keep ? 1.0f : 0.0f);
    }
}

void ModulatorSampler::setNumMicPositions (const juce::StringArray& suffixes)
{
    // A map without names says nothing about the mic positions, so the present ones are kept.
    if (suffixes.isEmpty())
        return;

    // This clears the suffixes of all positions, so the new names can only be written afterwards.
    setNumChannels (suffixes.size());

    // Runs to the stored count and not to the number of names, because setNumChannels limits it to
    // maxChannels; names beyond that are ignored.
    for (int i = 0; i < numChannels.load(); ++i)
        channels[(size_t) i].setSuffix (suffixes[i]);

    sendSampleMapChangeMessage();
}

void ModulatorSampler::setRRGroupAmount (int n)
{
    // At least one group is kept, so a restore without a stored amount, which passes 0, ends with
    // 1. Gains set for single groups no longer apply after the change.
    rrGroupAmount.store (juce::jmax (1, n));
    useGroupGains.store (false);

    {
        SoundIterator it (*this);

        while (auto* s = it.getNextSound())
            s->setRoundRobinGroupCount (rrGroupAmount.load());
    }

    refreshVoiceLimit();
}

void ModulatorSampler::updateRRGroupAmountFromSounds()
{
    int highest = 1;

    {
        SoundIterator it (*this);

        while (auto* s = it.getNextSound())
            highest = juce::jmax (highest, (int) ValueTreeReader::toInt (s->getSampleProperty (SampleIds::RRGroup), 1, 127, 1));
    }

    // Sounds in groups 1, 2 and 4 give 4, and a sampler without sounds gives 1. It is set as an
    // attribute so that listeners hear of it, and only after the iterator has gone, because
    // setRRGroupAmount walks the sounds with one of its own.
    setAttribute (RRGroupAmount, (float) highest, dispatch::sendNotificationSync);
}

//==============================================================================
int ModulatorSampler::getNumSounds() const
{
    const SpinLock::ScopedLockType sl (soundListLock);
    return sounds.size();
}

namespace
{
// The sampler's sounds are its own kind (a type comparison), unless a
// sound of another kind was added through the synthesiser's interface.
ModulatorSamplerSound* asSamplerSound (juce::SynthesiserSound* s) noexcept
{
    // Comparing the exact type is cheaper than a dynamic cast and settles the usual case. A
    // derived type or a foreign sound falls through to the cast below, which gives null for the
    // latter.
    if (s != nullptr && typeid (*s) == typeid (ModulatorSamplerSound))
        return static_cast<ModulatorSamplerSound*> (s);

    return dynamic_cast<ModulatorSamplerSound*> (s);
}
} // namespace

ModulatorSamplerSound* ModulatorSampler::getSamplerSound (int index) const
{
    const SpinLock::ScopedLockType sl (soundListLock);
    // An index out of range gives null, as the array checks it. The result is a plain pointer
    // without a reference of its own; getSamplerSoundPtr takes one under the lock, for callers on
    // a thread that does not control the list.
    return asSamplerSound (sounds[index].get());
}

void ModulatorSampler::addSamplerSound (ModulatorSamplerSound* sound)
{
    const SpinLock::ScopedLockType sl (soundListLock);
    sounds.add (sound);
}

int ModulatorSampler::getPreloadSize() const
{
    // -1 (the whole sample) is no amount to scale; a stored size near the
    // int range must not wrap when the slow disk mode doubles it.
    const auto size = preloadSize.load();

    // Lazily loading samplers load a sound's preload when it first plays.
    if (lazyLoad.load())
        return 0;

    // Returned before the scaling: doubled to -2 it would no longer mean the whole sample.
    if (size == -1)
        return -1;

    // Multiplied in 64 bits and then limited: 8192 doubled is 16384, while 1500000000 doubled
    // gives the largest int instead of wrapping to a negative size.
    const auto scaled = (juce::int64) size * (juce::int64) preloadMultiplier.load();
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), scaled);
}

void ModulatorSampler::deleteSound (ModulatorSamplerSound* sound)
{
    int index = -1;

    {
        const SpinLock::ScopedLockType sl (soundListLock);
        // A sound that is not in the list gives -1, for which deleteSoundAt finds no sound and
        // returns without doing anything.
        index = sounds.indexOf (sound);
    }

    deleteSoundAt (index);
}

void ModulatorSampler::deleteSoundAt (int index)
{
    // This reference keeps the sound alive until the end of the method, so the voices can still be
    // compared with it and the last release does not happen under the locks.
    ModulatorSamplerSound::Ptr sound (getSamplerSound (index));

    if (sound == nullptr)
        return;

    sound->setDeletePending();

    // Voices that play this sound let go of it before it leaves the list; the others play on.
    for (auto* v : voices)
        if (auto* sv = dynamic_cast<ModulatorSamplerVoice*> (v); sv != nullptr && sv->getCurrentlyPlayingSound().get() == sound.get())
            sv->resetVoice();

    {
        // The locks go from the outermost to the innermost: sample lock, sound lock, list lock.
        // deleteAllSounds uses the same order, and new code has to keep it.
        LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::SampleLock);
        const SpinReadWriteLock::ScopedWrite sw (soundLock);
        const SpinLock::ScopedLockType ll (soundListLock);
        sounds.removeObject (sound.get());
        sounds.minimiseStorageOverheads();
    }

    // While a map is being loaded, sounds may go one after another. The refresh, which walks all
    // sounds, is then left to sampleMapWasBuilt, which does it once for the whole map.
    if (! loading)
    {
        refreshMemoryUsage();
        sendSampleMapChangeMessage();
    }
}

void ModulatorSampler::deleteAllSounds()
{
    // Nothing to delete also means no message and no refresh, so clearing an empty sampler is
    // cheap.
    if (getNumSounds() == 0)
        return;

    for (auto* v : voices)
        if (auto* sv = dynamic_cast<ModulatorSamplerVoice*> (v))
            sv->resetVoice();

    {
        LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::SampleLock);
        const SpinReadWriteLock::ScopedWrite sw (soundLock);
        const SpinLock::ScopedLockType ll (soundListLock);

        for (auto* s : sounds)
            if (auto* ms = dynamic_cast<ModulatorSamplerSound*> (s))
                ms->setDeletePending();

        sounds.clear();
    }

    // Pruned only after the list has been cleared, because until then the sounds still hold on to
    // their sample files.
    sampleMap->getCurrentSamplePool().pruneMonoliths();
    dropEnvelopeFilters();
    refreshMemoryUsage();
    sendSampleMapChangeMessage();
}

void ModulatorSampler::clearSampleMap()
{
    const SpinReadWriteLock::ScopedWrite sw (soundLock);
    // Set for the length of this method only and put back on leaving, also when an exception ends
    // it. The sound lock is held over both steps, so a reader under it does not see the sounds
    // gone while the map still lists them.
    const juce::ScopedValueSetter<bool> svs (deleting, true);

    deleteAllSounds();
    sampleMap->clear (juce::dontSendNotification);
}

void ModulatorSampler::loadEmbeddedSampleMap (const juce::ValueTree& tree)
{
    // The job may run after the sampler was deleted, so it holds a weak reference and then does
    // nothing. The captured tree shares its data with the caller's, which is why both callers here
    // pass a copy.
    juce::WeakReference<ModulatorSampler> weakThis (this);

    callStructural ([weakThis, tree]()
                    {
                        if (weakThis != nullptr)
                            weakThis->sampleMap->load (tree);
                    },
                    true);
}

void ModulatorSampler::loadSampleMap (const PoolReference& reference)
{
    // The map that is already loaded is not loaded again. Whoever wants a real reload has to clear
    // the map first, as reloadCurrentSampleMap does.
    if (reference.getHashCode() == sampleMap->getReference().getHashCode())
        return;

    const ScopedLoadingState loadingState (*this);
    const SpinReadWriteLock::ScopedWrite sw (soundLock);
    sampleMap->loadFromPool (reference);
}

bool ModulatorSampler::reloadMapMissingItsMonolith()
{
    juce::ValueTree tree;

    {
        // The read lock covers only the check and the fetching of the tree. It has to be released
        // before the reload, which takes the same lock for writing.
        const SpinReadWriteLock::ScopedRead sr (soundLock);

        if (! sampleMap->isMonolith() || sampleMap->getMonolith() != nullptr)
            return false;

        tree = sampleMap->getValueTree();
    }

    // A map without samples has nothing to gain from a reload, and without this check it would be
    // reloaded at each call.
    if (! tree.getChildWithName (SampleIds::sample).isValid())
        return false;

    // A map from the pool is loaded again through its reference; an embedded one has only its
    // tree, so a copy of that is loaded. The true below means that a reload was asked for, not
    // that it is finished.
    if (sampleMap->getReference().isValid())
        reloadCurrentSampleMap();
    else
        loadEmbeddedSampleMap (tree.createCopy());

    return true;
}

void ModulatorSampler::reloadCurrentSampleMap()
{
    const auto reference = sampleMap->getReference();

    if (! reference.isValid())
        return;

    // When the file has gone, the map in memory is the only one left, so it is kept instead of
    // being cleared for a load that cannot succeed.
    if (reference.getMode() == PoolReference::AbsolutePath && ! reference.getFile().existsAsFile())
        return;

    juce::WeakReference<ModulatorSampler> weakThis (this);

    callStructural ([weakThis, reference]()
                    {
                        if (auto* s = weakThis.get())
                        {
                            {
                                // The old map is cleared before the load, since loadSampleMap
                                // returns at once for the reference it already holds. The lock
                                // ends with this block, and loadSampleMap takes it anew.
                                const SpinReadWriteLock::ScopedWrite sw (s->soundLock);
                                s->deleteAllSounds();
                                s->sampleMap->clear (juce::dontSendNotification);
                            }

                            s->loadSampleMap (reference);
                        }
                    },
                    false);
}

bool ModulatorSampler::hasPendingSampleJobs() const
{
    // The look-up only compares addresses.
    auto* self = const_cast<ModulatorSampler*> (this);
    return self->getMainController()->getSampleManager().hasPendingFunction (self);
}

void ModulatorSampler::callNowOrAfterPendingJobs (std::function<void (ModulatorSampler&)> f)
{
    // With jobs waiting, the call is queued behind them, so that it sees the sampler as they leave
    // it. It may then run later and on another thread, and not at all when the sampler has been
    // deleted by then.
    if (hasPendingSampleJobs())
    {
        juce::WeakReference<ModulatorSampler> weakThis (this);
        callWithSampleLoadingRule ([weakThis, f]()
                                   {
                                       if (auto* s = weakThis.get())
                                           f (*s);
                                   });
    }
    else
    {
        f (*this);
    }
}

void ModulatorSampler::nonRealtimeModeChanged (bool isNonRealtime)
{
    for (auto* v : voices)
        if (auto* sv = dynamic_cast<ModulatorSamplerVoice*> (v))
            sv->setNonRealtime (isNonRealtime);
}

void ModulatorSampler::prepareForSampleMap (const juce::ValueTree& tree)
{
    // The amount in the map is only a first value, for the time while its sounds are made;
    // sampleMapWasBuilt replaces it by the highest group that the sounds use.
    setRRGroupAmount (ValueTreeReader::toInt (tree.getProperty (SampleIds::RRGroupAmount, 1), 1, 127, 1));

    if (useStaticMatrix.load())
        return;

    // Empty parts are dropped, so "Close;Room;" gives two positions and a lone ";" gives none,
    // which leads to the count by children below.
    auto names = juce::StringArray::fromTokens (tree[SampleIds::MicPositions].toString(), ";", "");
    names.removeEmptyStrings();

    if (! names.isEmpty())
    {
        setNumMicPositions (names);
    }
    else
    {
        // Without names the first sample tells the count: it has one child for each mic position.
        // A sample with a single position has no children, and a map without samples has no first
        // one; both give 1.
        const auto firstSample = tree.getChildWithName (SampleIds::sample);
        setNumChannels (juce::jmax (1, firstSample.getNumChildren()));
    }
}

void ModulatorSampler::sampleMapWasBuilt()
{
    // The group amount comes first, because the round-robin map refreshed next is laid out by
    // groups.
    updateRRGroupAmountFromSounds();

    if (! autoAdvance.load())
        refreshRRMap();

    refreshMemoryUsage();
    refreshReleaseStartFlag();
}

void ModulatorSampler::refreshReleaseStartFlag()
{
    bool found = false;

    SoundIterator it (*this);

    // Only the first mic position of each sound is looked at; one sound with a release start is
    // enough to set the flag for the sampler.
    while (auto* s = it.getNextSound())
        if (auto* first = s->getMicSample (0); first != nullptr && first->getReleaseStart() > 0)
            found = true;

    releaseStartFlag.store (found);
}

void ModulatorSampler::sendSampleMapChangeMessage()
{
    sendOtherChangeMessage (4, dispatch::sendNotificationAsync);
}

void ModulatorSampler::createEnvelopeFilter()
{
    // The bank is prepared in full before its pointer is published below, so a voice that reads
    // the pointer cannot meet a half-made bank.
    auto bank = std::make_unique<SamplerEnvelopeFilter>();

    if (getSampleRate() > 0.0)
        bank->prepare (getSampleRate(), getLargestBlockSize());

    bool retiredOne = false;

    {
        // Kept alive: a voice of the running block may still read the old
        // one. It goes once the voices were killed.
        const juce::ScopedLock sl (envelopeFilterLock);
        retiredOne = ! envelopeFilters.empty();
        // Release order here goes with the acquire on reading: a thread that sees the new pointer
        // also sees the prepared contents.
        envelopeFilter.store (bank.get(), std::memory_order_release);
        envelopeFilters.push_back (std::move (bank));
    }

    // The first bank replaces nothing, so there is nothing to collect. Later ones ask for a job
    // that frees the old banks once no voice is running.
    if (retiredOne)
        callWithSampleLoadingRule ([this]() { dropRetiredEnvelopeFilters(); });
}

void ModulatorSampler::dropRetiredEnvelopeFilters()
{
    // Runs with the voices killed: only the current bank can be read later.
    const juce::ScopedLock sl (envelopeFilterLock);
    auto* current = envelopeFilter.load (std::memory_order_acquire);

    envelopeFilters.erase (std::remove_if (envelopeFilters.begin(), envelopeFilters.end(),
                                           [current] (const auto& b) { return b.get() != current; }),
                           envelopeFilters.end());
}

int ModulatorSampler::getNumKeptEnvelopeFilters() const
{
    const juce::ScopedLock sl (envelopeFilterLock);
    return (int) envelopeFilters.size();
}

void ModulatorSampler::dropEnvelopeFilters()
{
    // Every voice was reset before (no voice reads a bank any more).
    const juce::ScopedLock sl (envelopeFilterLock);
    // The pointer is set to null before the banks are freed, so it does not point at a deleted
    // bank at any moment.
    envelopeFilter.store (nullptr, std::memory_order_release);
    envelopeFilters.clear();
}

void ModulatorSampler::clearLastStartedVoice (int note)
{
    forgetLastStartedVoice();
    // The note is limited to the 128 entries of the table, so a number outside the MIDI range
    // clears an end entry instead of writing past the array.
    noteVelocities[(size_t) juce::jlimit (0, 127, note)] = 0;
    setCurrentSamplePosition (-1.0);
    lastStartedSound.store (nullptr);
    sendSampleMapChangeMessage();
}

void ModulatorSampler::setLastStartedSound (const ModulatorSamplerSound* sound, double sampleStartPosition) noexcept
{
    sampleStartDisplay.store (std::isfinite (sampleStartPosition) ? juce::jlimit (0.0, 1.0, sampleStartPosition) : 0.0);

    // The exchange stores the new sound and tells whether it differs. Repeated notes on the same
    // sound therefore send no message, which keeps fast playing from flooding the listeners.
    if (lastStartedSound.exchange (sound) != sound)
        sendSampleMapChangeMessage();
}

ModulatorSamplerSound::Ptr ModulatorSampler::getSamplerSoundPtr (int index) const
{
    const SpinLock::ScopedLockType sl (soundListLock);
    return asSamplerSound (sounds[index].get());
}

ModulatorSamplerSound::Ptr ModulatorSampler::findLastStartedSound() const
{
    // The stored pointer is only compared, never followed, because its sound may have been deleted
    // since. Such an address is normally not in the list any more, and the result is null.
    const auto* wanted = lastStartedSound.load();

    if (wanted == nullptr)
        return nullptr;

    // The reference is taken under the list lock: the loading thread may
    // drop the sound right after.
    const SpinLock::ScopedLockType sl (soundListLock);

    for (auto* s : sounds)
        if (auto* sound = dynamic_cast<ModulatorSamplerSound*> (s); sound != nullptr && sound == wanted)
            return ModulatorSamplerSound::Ptr (sound);

    return nullptr;
}

Table* ModulatorSampler::getCrossfadeTable (int index) const
{
    return const_cast<ModulatorSampler*> (this)->getTable (index);
}

//==============================================================================
void ModulatorSampler::setPreloadMultiplier (int m)
{
    // Only stores the factor, and at least 1, since 0 would turn each preload size into 0. Sounds
    // already loaded keep their size until refreshPreloadSizes runs.
    preloadMultiplier.store (juce::jmax (1, m));
}

void ModulatorSampler::refreshPreloadSizes()
{
    if (getNumSounds() == 0)
        return;

    // While preloading is deferred the wish is only noted; preloadAllSounds clears the note once
    // it has run to its end.
    if (getMainController()->getSampleManager().isPreloadingDeferred())
    {
        preloadPending.store (true);
        return;
    }

    callStructural ([this]() { preloadAllSounds(); }, false);
}

bool ModulatorSampler::preloadSound (StreamingSamplerSound* s, int size)
{
    // A mic position that a sound does not have is not a failure, so it must not turn the result
    // of the whole run to false.
    if (s == nullptr)
        return true;

    try
    {
        // A missing or purged sample loads nothing (the sound frees its
        // buffer then).
        s->setPreloadSize (s->isNormal() ? size : 0, true);

        prepareOfflineReadsWhileOffline (*s);

        // The file is needed only for the preload; left open, a large map would hold one handle
        // for each sample.
        s->closeFileHandle();
        return true;
    }
    catch (const StreamingSamplerSound::LoadingError& e)
    {
        const auto text = "Error at preloading sample " + e.fileName + ": " + e.errorDescription;
        auto* mc = getMainController();

        logToDebugLog (text);

        mc->sendOverlayMessage (OverlayMessageBroadcaster::CustomErrorMessage, text);

        // A run shows its first failing sample in the status; the others are
        // logged.
        if (! preloadErrorShown.exchange (true))
            mc->getSampleManager().setStatusText (e.fileName + ": " + e.errorDescription);

        mc->writeToConsole (text, 1, this);
        // The failure ends here and is not thrown on, so the run goes on with the next sample and
        // only its result tells of it.
        return false;
    }
}

bool ModulatorSampler::preloadAllSounds()
{
    // A size of 0 frees the preload buffers. Lazy loading gets there through getPreloadSize, which
    // returns 0 for it.
    const auto size = purged.load() ? 0 : getPreloadSize();

    for (auto* v : voices)
        if (auto* sv = dynamic_cast<ModulatorSamplerVoice*> (v))
            sv->resetVoice();

    const auto reverse = reversed.load();
    const auto channelCount = numChannels.load();
    auto& manager = getMainController()->getSampleManager();
    auto* pool = manager.getGlobalSampleThreadPool();

    preloadErrorShown.store (false);
    SoundIterator it (*this);
    // At least 1, so the progress is never divided by zero. Two sounds with two positions report
    // 0, 0.25, 0.5 and 0.75.
    const auto total = (double) juce::jmax (1, getNumSounds() * channelCount);
    int n = 0;
    bool allLoaded = true;

    while (auto* sound = it.getNextSound())
    {
        // An aborted run leaves preloadPending and the memory figure as they were; the sounds not
        // reached keep their former preload.
        if (pool != nullptr && pool->threadShouldExit())
            return false;

        sound->recheckSampleFiles();

        // -1 loads the whole sample for sounds that need it, whatever the usual size is. A size of
        // 0 stays 0, or purging and lazy loading would fill the memory after all.
        const auto soundSize = sound->needsWholeSamplePreload() && size != 0 ? -1 : size;

        if (channelCount == 1)
        {
            manager.setPreloadProgress (n++ / total);
            // The load stands on the left of the && so that it always runs. The other way round,
            // the first failure would keep the remaining samples from being loaded.
            allLoaded = preloadSound (sound->getMicSample (0), soundSize) && allLoaded;
        }
        else
        {
            for (int i = 0; i < channelCount; ++i)
            {
                manager.setPreloadProgress (n++ / total);

                // A disabled position is purged, which frees what it held.
                if (! channels[(size_t) i].enabled.load())
                    sound->setMicPositionPurged (i, true);

                allLoaded = preloadSound (sound->getMicSample (i), soundSize) && allLoaded;
            }
        }

        // Set after the preload, so the direction applies to the data that was just read.
        sound->setPlayReversed (reverse);
    }

    preloadErrorShown.store (false);
    refreshReleaseStartFlag();
    refreshMemoryUsage();
    preloadPending.store (false);
    sendSampleMapChangeMessage();
    return allLoaded;
}

juce::HeapBlock<float> ModulatorSampler::prepareVoiceBlock (int numVoices, int channelsPerVoice, int blockSize)
{
    numVoices = juce::jlimit (0, maxVoiceAmount, numVoices);
    channelsPerVoice = juce::jlimit (1, 2 * maxChannels, channelsPerVoice);
    // The part length only grows. Going from 1024 to 512 samples and back therefore needs no new
    // block and leaves the voices' pointers valid.
    const auto samples = juce::jmax (voicePartSamples, StreamingSamplerVoice::limitBlockSize (blockSize));

    // A block that is large enough is kept, and the empty result tells the caller that there is
    // nothing to free.
    if (numVoices <= voiceParts && channelsPerVoice == voicePartChannels && samples == voicePartSamples)
        return {};

    // The old block is handed to the caller, who knows when no voice points into it any more. The
    // count drops to 0 at once, so on the early returns below getVoiceBlockPart gives null and not
    // a place in a block that has gone.
    auto previous = std::move (voiceBlock);
    voiceParts = 0;

    if (numVoices == 0 || samples == 0)
        return previous;

    // 2 channels of 512 samples make parts of 3 * 512 + 8 = 1544 floats, so voice 3 starts at
    // float 4632. getVoiceBlockPart uses the same formula, and the two have to be changed
    // together. The memory is not zeroed.
    const auto partSize = (size_t) (channelsPerVoice + 1) * (size_t) samples + 8;
    voiceBlock.allocate (partSize * (size_t) numVoices, false);

    // Without the memory the voices keep storage of their own.
    if (voiceBlock == nullptr)
        return previous;

    voiceParts = numVoices;
    voicePartChannels = channelsPerVoice;
    voicePartSamples = samples;
    return previous;
}

float* ModulatorSampler::getVoiceBlockPart (int voiceIndex, int channelsPerVoice, int samplesPerBlock) const noexcept
{
    // The channel count has to match exactly, because it sets the layout of a part, while a
    // shorter block fits into a longer part. A null result means that the voice has to use storage
    // of its own.
    if (voiceIndex < 0 || voiceIndex >= voiceParts || channelsPerVoice != voicePartChannels || samplesPerBlock > voicePartSamples)
        return nullptr;

    const auto partSize = (size_t) (voicePartChannels + 1) * (size_t) voicePartSamples + 8;
    return voiceBlock.get() + partSize * (size_t) voiceIndex;
}

void ModulatorSampler::prepareOfflineReads()
{
    const auto channelCount = numChannels.load();
    SoundIterator it (*this);

    while (auto* s = it.getNextSound())
        for (int i = 0; i < channelCount; ++i)
            if (auto* mic = s->getMicSample (i))
                if (mic->isNormal())
                    mic->prepareOfflineReads();
}

void ModulatorSampler::prepareOfflineReadsWhileOffline (StreamingSamplerSound& s)
{
    // Loaded while the host renders offline: that render reads past the
    // preload on its own thread, which must not make the decoder's state.
    if (getMainController()->getSampleManager().isNonRealtime() && s.isNormal())
        s.prepareOfflineReads();
}

void ModulatorSampler::refreshMemoryUsage (bool fastMode)
{
    const auto blockSize = getLargestBlockSize();

    if (sampleMap == nullptr)
        return;

    const auto monolith = sampleMap->isMonolith();
    const auto useFloat = ! monolith;

    juce::int64 sum = 0;
    // Starts at the largest ratio of a streamed sound, so the result can only rise above it, and
    // the comparison further down tells whether larger buffers are needed.
    double highestRatio = StreamingSamplerVoice::maximumPitchRatio;
    const auto channelCount = numChannels.load();

    // Before the first prepare (a map restored with the instance) neither the
    // figure nor the shared buffers are made: the walk over the sounds
    // waits for the prepare, which refreshes again.
    if (blockSize > 0)
    {
        SoundIterator it (*this);

        while (auto* s = it.getNextSound())
        {
            for (int i = 0; i < channelCount; ++i)
                if (auto* mic = s->getMicSample (i))
                    sum += mic->getMemoryUsage();

            highestRatio = juce::jmax (highestRatio, getHighestStep (*s, channelCount, getSampleRate()));
        }
    }

    if (! fastMode)
    {
        // The voices render from the shared buffers while the audio thread
        // holds the audio lock: they are remade and resized under it (when
        // on air), as the voice block is.
        LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::AudioLock, isOnAir());

        // The voices learn the data type as soon as the map is there, also
        // before the first prepare: their streaming buffers are then made
        // once, of that type, when they are prepared. The shared buffer's
        // type is the one they were told last (new voices start with floats,
        // as it does, and createVoices tells them the map's), so they are
        // told again only when it changes.
        if (temporaryVoiceBuffer.isFloatingPoint() != useFloat)
        {
            // Made with a length of 0: the new object only sets the type here, and
            // prepareSharedBuffers gives it its size once a block size is known.
            temporaryVoiceBuffer = vlac::VlacSampleBuffer (useFloat, 2, 0);

            for (auto* v : voices)
                static_cast<ModulatorSamplerVoice*> (v)->setStreamingBufferDataType (useFloat);
        }

        // A sound wholly in memory may play above the largest ratio of a
        // streamed one (with a margin for pitch modulation; its voices keep
        // to what the buffer holds).
        if (blockSize > 0)
        {
            StreamingSamplerVoice::prepareSharedBuffers (temporaryVoiceBuffer, stretchScratchBuffer, blockSize,
                                                         StreamingSamplerVoice::maximumPitchRatio);

            if (highestRatio > StreamingSamplerVoice::maximumPitchRatio)
                StreamingSamplerVoice::prepareSharedBuffers (temporaryVoiceBuffer, stretchScratchBuffer, blockSize, highestRatio * 1.2);
        }
    }

    if (blockSize <= 0)
        return;

    // The figure is this number times positions, buffer size and voices, plus the preloads: 16 * 1
    // * 4096 * 64 = 4194304 bytes for 64 voices. Its 64-bit type carries through the product,
    // which could overflow an int with many positions and large buffers.
    const juce::int64 bytesPerFrame = monolith ? 8 : 16;
    memoryUsage.store (bytesPerFrame * channelCount * (juce::int64) bufferSize.load() * voices.size() + sum);

    sendSampleMapChangeMessage();
    sampleMap->getCurrentSamplePool().sendChangeMessage();
}

//==============================================================================
juce::ValueTree ModulatorSampler::exportAsValueTree() const
{
    auto v = ModulatorSynth::exportAsValueTree();

    // These are stored under their names in the parameter list, so changing a name would make
    // older states fall back to the defaults on restore.
    const int saved[] = { PreloadSize, BufferSize, VoiceAmount, SamplerRepeatMode, RRGroupAmount, PitchTracking,
                          OneShot, CrossfadeGroups, Purged, Reversed };

    for (auto index : saved)
        v.setProperty (getIdentifierForParameterIndex (index), (double) getAttribute (index), nullptr);

    v.setProperty ("NumChannels", numChannels.load(), nullptr);
    v.setProperty ("UseStaticMatrix", (double) getAttribute (UseStaticMatrix), nullptr);

    juce::ValueTree channelTree ("channels");

    for (int i = 0; i < numChannels.load(); ++i)
        channelTree.addChild (channels[(size_t) i].exportAsValueTree(), -1, nullptr);

    v.addChild (channelTree, -1, nullptr);

    // Written only when in use; a restore without this child reads its options from an empty tree.
    if (const auto options = getTimestretchOptions(); options.mode != TimestretchOptions::Mode::Disabled)
        v.addChild (options.exportAsValueTree(), -1, nullptr);

    for (int i = 0; i < numCrossfadeTables; ++i)
        if (auto* t = getCrossfadeTable (i))
            v.setProperty ("Group" + juce::String (i) + "Table", t->exportPointData(), nullptr);

    const auto mapTree = sampleMap->getValueTree();
    const auto reference = sampleMap->getReference();
    const auto* watcher = sampleMap->getChangeWatcher();

    // The whole map is stored when it has samples but no reference, or when it was edited since it
    // was loaded, as the reference would then bring back the unedited one. Otherwise the reference
    // alone is enough and keeps the state small.
    if ((! reference.isValid() && mapTree.getNumChildren() > 0) || (watcher != nullptr && watcher->isChanged()))
        v.addChild (mapTree.createCopy(), -1, nullptr);
    else
        v.setProperty ("SampleMapID", reference.getReferenceString(), nullptr);

    return v;
}

void ModulatorSampler::restoreFromValueTree (const juce::ValueTree& v)
{
    getMainController()->getSampleManager().setStatusText ("Loading " + getId());

    // The names the parameter list does not hold, made once per process (a
    // name made from text is a lookup in the string pool under its lock).
    struct Names
    {
        const juce::Identifier numChannels { "NumChannels" }, channels { "channels" },
            sampleMapId { "SampleMapID" }, timestretchOptions { "TimestretchOptions" };
    };

    static const Names names;

    // A parameter's stored number under its name in the parameter list.
    const auto number = [this, &v] (int index, float fallback)
    {
        return ValueTreeReader::toFloat (v.getProperty (getIdentifierForParameterIndex (index), fallback), fallback);
    };

    // The fallback of 0 leaves the preload size unchanged, as setInternalAttribute ignores 0. The
    // static matrix flag has to be set before the mic positions, since setNumChannels asks it
    // whether to lay the routing anew.
    setInternalAttribute (PreloadSize, number (PreloadSize, 0.0f));
    setInternalAttribute (UseStaticMatrix, number (UseStaticMatrix, 0.0f));
    setInternalAttribute (BufferSize, number (BufferSize, 4096.0f));
    setInternalAttribute (PitchTracking, number (PitchTracking, 0.0f));
    setInternalAttribute (OneShot, number (OneShot, 0.0f));

    const auto channelCount = ValueTreeReader::toInt (v.getProperty (names.numChannels, 1), 1, maxChannels, 1);

    // Comes before the channel records are read, because setNumChannels resets the levels and
    // suffixes that they restore.
    if (channelCount != numChannels.load())
        setNumChannels (channelCount);

    const auto channelTree = v.getChildWithName (names.channels);

    if (channelTree.isValid())
        for (int i = 0; i < numChannels.load(); ++i)
            channels[(size_t) i].restoreFromValueTree (channelTree.getChild (i));

    setVoiceAmount (ValueTreeReader::toInt (v.getProperty (getIdentifierForParameterIndex (VoiceAmount), voiceAmount.load()), 0, maxVoiceAmount, voiceAmount.load()));
    setInternalAttribute (Reversed, number (Reversed, 0.0f));
    setInternalAttribute (SamplerRepeatMode, number (SamplerRepeatMode, 0.0f));
    // Set before the map is loaded, so that the preload size asked for its sounds already follows
    // the purge mode.
    setInternalAttribute (Purged, number (Purged, 0.0f));

    const auto embedded = v.getChildWithName (SampleIds::samplemap);

    if (embedded.isValid())
    {
        loadEmbeddedSampleMap (embedded.createCopy());
    }
    else if (v.hasProperty (names.sampleMapId))
    {
        PoolReference ref (getMainController(), v[names.sampleMapId].toString(), FileHandlerBase::SampleMaps);

        // An absolute path whose file is missing is skipped, and the present map stays. References
        // of other modes are passed on without a look at the disk.
        if (ref.isValid() && (ref.getMode() != PoolReference::AbsolutePath || ref.getFile().existsAsFile()))
            loadSampleMap (ref);
    }

    // Both come after the map, because loading one sets the group amount from its own tree and
    // sounds.
    setInternalAttribute (CrossfadeGroups, number (CrossfadeGroups, 0.0f));
    setInternalAttribute (RRGroupAmount, number (RRGroupAmount, 0.0f));

    TimestretchOptions options;
    options.restoreFromValueTree (v.getChildWithName (names.timestretchOptions));
    setTimestretchOptions (options);

    for (int i = 0; i < numCrossfadeTables; ++i)
    {
        const auto id = "Group" + juce::String (i) + "Table";

        // A state without points for a table leaves its curve as it is instead of resetting it.
        if (auto* t = getCrossfadeTable (i); t != nullptr && v.hasProperty (id))
            t->restorePointData (v[id].toString());
    }

    ModulatorSynth::restoreFromValueTree (v);
}

} // namespace vantor
