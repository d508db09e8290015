/*
 * Plays wavetable banks: each child of a bank tree becomes a sound, and a voice steps through that
 * sound's tables with a fractional position while the table index blends two neighbouring tables.
 * The index ramp and the chain values live in the synthesiser and not in the voice, so a voice
 * hands over its chain values in each block before it asks for an index. A changed bank number
 * leads through scheduleBankLoad to loadBank, which builds the new sounds first and then swaps
 * them in under two locks. The voice started last publishes what the display draws.
 */
#include "modules/generators/WavetableSynth.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "modules/generators/BasicGenerators.h"
#include "modules/generators/WavetableBank.h"

#include <cmath>

namespace vantor
{

namespace
{

const juce::Identifier dataId ("data"), data1Id ("data1"), compressionId ("useCompression"), reversedId ("reversed"),
    amountId ("amount"), sampleRateId ("sampleRate"), rootId ("Root"), noteNumberId ("noteNumber"),
    dynamicPhaseId ("dynamic_phase"), loKeyId ("LoKey"), hiKeyId ("HiKey");

// The stored name of RefreshMipmap has a capital M.
const juce::Identifier hqModeId ("HqMode"), bankIndexId ("LoadedBankIndex"), tableIndexId ("TableIndexValue"),
    refreshStoredId ("RefreshMipMap");

// Gives t[i1] at alpha 0 and approaches t[i2] as alpha nears 1. The caller passes indices that are
// already wrapped.
float linear (const float* t, int i1, int i2, float alpha) noexcept
{
    return (1.0f - alpha) * t[i1] + alpha * t[i2];
}

// Catmull-Rom through four points.
float cubic (const float* t, int i0, int i1, int i2, int i3, float alpha) noexcept
{
    // The curve runs through p1 at alpha 0 and p2 at alpha 1; p0 and p3 only shape the slope. It
    // can overshoot its points: 0, 1, 1, 0 at alpha 0.5 gives 1.125, where linear gives 1.
    const auto p0 = t[i0], p1 = t[i1], p2 = t[i2], p3 = t[i3];
    return p1 + alpha * ((p2 - p0) * 0.5f + alpha * ((2.0f * p2 + p0 - (5.0f * p1 + p3) * 0.5f) + alpha * (3.0f * (p1 - p2) - p0 + p3) * 0.5f));
}

} // namespace

//==============================================================================
WavetableSound::WavetableSound (const juce::ValueTree& v)
{
    stereo = v.hasProperty (data1Id);
    // Kept as a float of exactly 0 or 1, so the mirroring formula (1 - r) * v + (1 - v) * r can
    // pick a direction without a branch.
    reversed = (float) ValueTreeReader::toInt (v[reversedId], 0) != 0.0f ? 1.0f : 0.0f;

    const auto compressed = ValueTreeReader::toInt (v[compressionId], 0) != 0;
    auto left = WavetableBank::decodeTableData (v[dataId], compressed);
    const auto numSamples = left.getNumSamples();

    // The left channel sets the length for both channels, so a longer right channel is cut to it.
    tables.setSize (stereo ? 2 : 1, numSamples);
    tables.clear();

    if (numSamples > 0)
    {
        tables.copyFrom (0, 0, left, 0, 0, numSamples);

        // A second channel copies at most what it holds; the rest stays 0.
        if (stereo)
        {
            const auto right = WavetableBank::decodeTableData (v[data1Id], compressed);
            const auto n = juce::jmin (numSamples, right.getNumSamples());

            if (n > 0)
                tables.copyFrom (1, 0, right, 0, 0, n);
        }
    }

    amount = ValueTreeReader::toInt (v[amountId], std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 64);
    storedSampleRate = ValueTreeReader::toDouble (v[sampleRateId], 48000.0);

    // "Root" wins over "noteNumber" when both are present. The limit to 0 ... 127 keeps the bit
    // set below within its range.
    rootNote = juce::jlimit (0, 127, v.hasProperty (rootId) ? ValueTreeReader::toInt (v[rootId], 0, 127, 0)
                                                            : ValueTreeReader::toInt (v[noteNumberId], 0, 127, 0));
    notes.reset();
    // The root is part of the set even without a key range, so the search for the lowest and
    // highest note further down finds at least one.
    notes.set ((size_t) rootNote);
    dynamicPhase = ValueTreeReader::toInt (v[dynamicPhaseId], 0) != 0;

    // A range without its upper end adds nothing.
    if (v.hasProperty (loKeyId) && v.hasProperty (hiKeyId))
    {
        const auto lo = ValueTreeReader::toInt (v[loKeyId], 0, 127, 0);
        const auto hi = ValueTreeReader::toInt (v[hiKeyId], -1, 127, -1);

        for (int n = lo; n <= hi; ++n)
            notes.set ((size_t) n);
    }

    // Integer division: 131072 samples in 64 tables give 2048 each, and samples left over at the
    // end are not played. Fewer samples than tables give 0, which makes appliesToNote refuse every
    // note.
    tableSize = amount >= 1 ? numSamples / amount : 0;

    if (tableSize > 0)
    {
        for (int t = 0; t < amount; ++t)
        {
            float peak = 0.0f;

            // One peak per table across both channels, so left and right share the same value and
            // keep their balance.
            for (int c = 0; c < tables.getNumChannels(); ++c)
                peak = juce::jmax (peak, tables.getMagnitude (c, t * tableSize, tableSize));

            peaks.add (peak);
            maxPeak = juce::jmax (maxPeak, peak);
        }
    }

    int lowest = 127, highest = 0;

    for (int n = 0; n < 128; ++n)
    {
        if (notes.test ((size_t) n))
        {
            lowest = juce::jmin (lowest, n);
            highest = juce::jmax (highest, n);
        }
    }

    // updateSound compares a frequency with these two limits, so notes missing between the lowest
    // and the highest still count as covered there.
    lowestFrequency = frequencyOfNote (lowest);
    highestFrequency = juce::jmax (lowestFrequency, frequencyOfNote (highest));
}

bool WavetableSound::appliesToNote (int note)
{
    // The range test comes before the bit test, so a note outside 0 ... 127 never reaches the set.
    return tableSize > 0 && juce::isPositiveAndBelow (note, 128) && notes.test ((size_t) note);
}

double WavetableSound::setSampleRate (double rate)
{
    playbackRate = rate;
    const auto rootFrequency = frequencyOfNote (rootNote);

    // Table positions per output sample at the root note. With 2048 samples per table, 48000 Hz
    // and a root of 440 Hz, a cycle lasts 109.09 output samples, so the ratio is about 18.77. A
    // rate of 0 or below keeps the earlier ratio.
    if (rate > 0.0)
        pitchRatio = (double) tableSize / (rate / rootFrequency);

    return rootFrequency;
}

const float* WavetableSound::getTable (int channel, int table) const noexcept
{
    // A mono sound answers a request for channel 1 with channel 0. The table number is not checked
    // and must lie in 0 ... amount - 1; the pointer is valid as long as the sound lives.
    const auto c = juce::jmin (channel, tables.getNumChannels() - 1);
    return tables.getReadPointer (c, table * tableSize);
}

//==============================================================================
WavetableSynthVoice::WavetableSynthVoice (ModulatorSynth* o) : ModulatorSynthVoice (o) {}

WavetableSynth& WavetableSynthVoice::synth() const noexcept
{
    return *static_cast<WavetableSynth*> (getOwnerSynth());
}

bool WavetableSynthVoice::isHqMode() const noexcept { return synth().isHqMode(); }
bool WavetableSynthVoice::isRefreshingMipmap() const noexcept { return synth().isRefreshingMipmap(); }

void WavetableSynthVoice::startNote (int note, float velocity, juce::SynthesiserSound* s, int pitchWheel)
{
    ModulatorSynthVoice::startNote (note, velocity, s, pitchWheel);

    noteNumber = note + getTransposeAmount();
    // With no sound and a stored increment of 0, updateSound neither returns early nor rescales a
    // phase left over from the last note.
    currentSound = nullptr;
    uptime = 0.0;
    uptimeDelta = 0.0;
    storedIncrement = 0.0;
    noteFrequency = WavetableSound::frequencyOfNote (noteNumber);

    // A sound of another type becomes null here, and updateSound then searches by noteFrequency,
    // which is why that is set first.
    updateSound (1.0, dynamic_cast<WavetableSound*> (s));
    // The ramp belongs to the synthesiser, so a new note ends a running glide of the table index
    // for the voices already sounding as well.
    synth().jumpTableIndexToTarget();

    // Set last because it needs the table size that updateSound has chosen. A start offset of 441
    // stands for one whole table: 110 in a table of 2048 starts at about position 511.
    uptime = (double) getStartEvent().getStartOffset() / 441.0 * (double) tableSize;
}

void WavetableSynthVoice::resetVoice()
{
    // currentSound is a plain pointer and does not keep the sound alive, so an idle voice lets go
    // of it; calculateBlock plays silence without one.
    ModulatorSynthVoice::resetVoice();
    currentSound = nullptr;
}

void WavetableSynthVoice::updateSound (double pitchFactor, WavetableSound* given)
{
    // With a given sound, the note start decides; with null, the sound is looked up by the note's
    // frequency times the pitch factor. The increment is worked out only when the sound really
    // changes.
    auto* chosen = given;

    if (chosen == nullptr)
    {
        const auto f = pitchFactor * noteFrequency;

        // The upper limit is excluded, so of two sounds that meet at one frequency only the upper
        // one covers it.
        if (currentSound != nullptr && currentSound->getLowestFrequency() <= f && f < currentSound->getHighestFrequency())
            return;

        auto& s = synth();

        for (int i = 0; i < s.getNumSounds(); ++i)
        {
            auto* candidate = s.getSoundUnchecked (i);

            if (candidate != nullptr && candidate->isUsable() && candidate->getLowestFrequency() <= f
                && f < candidate->getHighestFrequency())
            {
                chosen = candidate;
                break;
            }
        }

        // When no sound covers the frequency, the voice goes on with the one it has.
        if (chosen == nullptr)
            return;
    }

    if (chosen == currentSound)
        return;

    currentSound = chosen;
    tableSize = chosen->getTableSize();

    // One octave above the root doubles the step: note 72 on root 60 gives 2^(12 / 12) = 2. The
    // global pitch factor is taken at this moment and holds until the next change of sound.
    const auto increment = std::pow (2.0, (noteNumber - chosen->getRootNote()) / 12.0) * chosen->getPitchRatio()
                           * synth().getMainController()->getGlobalPitchFactor();

    // The relative phase is kept across different table sizes.
    if (storedIncrement != 0.0)
        uptime *= increment / storedIncrement;

    storedIncrement = increment;
    uptimeDelta = increment;
    storeStartUptimeDelta();
}

void WavetableSynthVoice::calculateBlock (int startSample, int numSamples)
{
    auto& s = synth();
    auto* left = voiceBuffer.getWritePointer (0);
    auto* right = voiceBuffer.getWritePointer (1);
    auto* sound = currentSound;

    // No sound was found for the note. The range is cleared, since the buffer would otherwise pass
    // on whatever it held, and the effect chain still runs for this voice.
    if (sound == nullptr || tableSize <= 0)
    {
        juce::FloatVectorOperations::clear (left + startSample, numSamples);
        juce::FloatVectorOperations::clear (right + startSample, numSamples);
        s.getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);
        return;
    }

    auto& chains = s.getModulationChains();
    // Chains 2 and 3 are the two that the synthesiser's constructor adds behind the inherited
    // ones; a change of order there must be followed here.
    auto& scaleEntry = chains[2];
    auto& bipolarEntry = chains[3];
    auto* bipolarChain = bipolarEntry.getChain();
    const auto bipolarActive = ! bipolarChain->isBypassed() && bipolarChain->hasAnyActiveModulator();
    // This must come before the sample loop, because getTableIndexValue reads these values from
    // the synthesiser, where another voice may have left its own.
    s.setChainValues (scaleEntry.getReadPointerForVoiceValues (0), scaleEntry.getConstantModulationValue(),
                      bipolarEntry.getReadPointerForVoiceValues (0), bipolarEntry.getConstantModulationValue(), bipolarActive);

    const auto* pitch = s.getVoicePitchValues();
    const auto hq = isHqMode();
    const auto n = tableSize;
    const auto numTables = sound->getAmount();
    const auto stereoSound = sound->isStereo();

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        // The position wraps at the table's length, whatever that is (the
        // block may run past the end before the wrap at its end).
        const auto pos = uptime;
        const auto p = (juce::int64) pos;
        const auto wrapped = (int) (p % n);
        const auto i1 = wrapped < 0 ? wrapped + n : wrapped;
        // The neighbours wrap around as well, so a table joins its own start without a click. At
        // position 2047.25 of 2048, i0 to i3 are 2046, 2047, 0 and 1, with alpha 0.25.
        const auto i0 = i1 == 0 ? n - 1 : i1 - 1;
        const auto i2 = i1 + 1 == n ? 0 : i1 + 1;
        const auto i3 = i2 + 1 == n ? 0 : i2 + 1;

        // Each call moves the index ramp on by one step, so it is made once per sample here and
        // not inside the lambda, which runs once per channel. With 64 tables an index of 0.5 gives
        // 31.5: tables 31 and 32 in equal parts.
        const auto t = s.getTableIndexValue (i) * (float) (numTables - 1);
        const auto lo = juce::jlimit (0, numTables - 1, (int) t);
        const auto hi = juce::jmin (lo + 1, numTables - 1);
        const auto beta = t - (float) lo;
        const auto alpha = (float) (pos - (double) p);

        auto value = [&] (int channel)
        {
            const auto* a = sound->getTable (channel, lo);

            // At the last table there is no upper neighbour, so one table is read without a blend.
            if (lo == hi)
                return hq ? cubic (a, i0, i1, i2, i3, alpha) : linear (a, i1, i2, alpha);

            const auto* b = sound->getTable (channel, hi);

            if (hq)
                return (1.0f - beta) * cubic (a, i0, i1, i2, i3, alpha) + beta * cubic (b, i0, i1, i2, i3, alpha);

            return (1.0f - beta) * linear (a, i1, i2, alpha) + beta * linear (b, i1, i2, alpha);
        };

        left[i] = value (0);
        right[i] = stereoSound ? value (1) : left[i];

        // The pitch values are factors on the step; without them the voice moves by the plain
        // increment.
        uptime += (pitch != nullptr ? (double) pitch[i] : 1.0) * uptimeDelta;
    }

    // Wrapped into the table at the block end: the fraction keeps its
    // precision however long the note lasts.
    uptime = std::fmod (uptime, (double) n);

    // Done after the loop so that the sound stays the same within a block. The factor is taken
    // from the middle of the block, or from the step's ratio to the stored increment when there
    // are no pitch values.
    if (isRefreshingMipmap())
    {
        const auto factor = pitch != nullptr ? (double) pitch[startSample + numSamples / 2]
                                             : (storedIncrement != 0.0 ? uptimeDelta / storedIncrement : 1.0);
        updateSound (factor, nullptr);
    }

    applyGainModulation (startSample, numSamples);

    s.getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);

    // With several voices playing, only one may feed the display, or the shown sound and index
    // would jump between them. The sound published is the one this block was rendered with, even
    // if updateSound has just switched.
    if (s.isLastStartedVoice (this))
    {
        // Shown as the position before the mirroring of a reversed bank.
        const auto t = s.getTableIndexValue (startSample);
        const auto r = s.getReversed();
        s.setShownSound (sound);
        s.setDisplayTableIndex ((1.0f - r) * t + (1.0f - t) * r);
        s.markWaveformChanged();
    }
}

//==============================================================================
WavetableSynth::WavetableSynth (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices),
      WaveformComponent::Broadcaster (mc != nullptr ? mc->getGlobalUIUpdater() : nullptr)
{
    for (const auto* name : { "HqMode", "LoadedBankIndex", "TableIndexValue", "RefreshMipmap" })
        addParameterName (name);

    addEditorState ("TableIndexChainShown");

    // These become modChains[2] and modChains[3], positions that getChildProcessor and
    // calculateBlock rely on. They have to be added before finaliseModulationChains.
    modChains += { this, "Table Index", ModulatorChain::BufferedChain::Normal, Modulation::GainMode };
    modChains += { this, "Table Index Bipolar", ModulatorChain::BufferedChain::Normal, Modulation::PanMode };

    finaliseModulationChains();

    modChains[2].getChain()->setColour (juce::Colour (chainColour));
    modChains[3].getChain()->setColour (juce::Colour (chainColour));

    for (int i = 0; i < numVoices; ++i)
        addVoice (new WavetableSynthVoice (this));
}

WavetableSynth::~WavetableSynth()
{
    // The relay calls back into this object, so a pending call must not outlive it.
    bankRelay.cancelPendingUpdate();
}

juce::String WavetableSynth::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String WavetableSynth::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

Processor* WavetableSynth::getChildProcessor (int index)
{
    // The first extra chain maps to modChains[2] and the second to modChains[3]; other indices go
    // to the base class.
    if (index == TableIndexChain || index == TableIndexBipolarChain)
        return modChains[index - TableIndexChain + 2].getChain();

    return ModulatorSynth::getChildProcessor (index);
}

const Processor* WavetableSynth::getChildProcessor (int index) const
{
    return const_cast<WavetableSynth*> (this)->getChildProcessor (index);
}

float WavetableSynth::getAttribute (int index) const
{
    switch (index)
    {
        case HqMode:          return hqMode.load() ? 1.0f : 0.0f;
        case LoadedBankIndex: return (float) bankIndex.load();
        case TableIndexValue: return target.load();
        case RefreshMipmap:   return refreshMipmap.load() ? 1.0f : 0.0f;
        // An index that neither this class nor the base class knows reads as -1.
        default:              return juce::isPositiveAndBelow (index, (int) numModulatorSynthParameters) ? ModulatorSynth::getAttribute (index) : -1.0f;
    }
}

float WavetableSynth::getDefaultValue (int index) const
{
    switch (index)
    {
        case HqMode:          return 1.0f;
        case LoadedBankIndex: return -1.0f;
        case TableIndexValue: return 1.0f;
        case RefreshMipmap:   return 0.0f;
        default:              return juce::isPositiveAndBelow (index, (int) numModulatorSynthParameters) ? ModulatorSynth::getDefaultValue (index) : -1.0f;
    }
}

void WavetableSynth::setInternalAttribute (int index, float value)
{
    switch (index)
    {
        case HqMode:
        {
            // The voices read it at their next block: no lock, so a change
            // on any thread never holds a block up.
            hqMode.store (value > 0.5f);
            break;
        }
        case LoadedBankIndex:
        {
            // Setting the same number again does not reload the bank.
            const auto newIndex = truncatedAttribute (value);

            if (newIndex != bankIndex.load())
            {
                // Stored before the load is scheduled, because loadBank reads the number only when
                // it runs. After several quick changes the load uses the latest one.
                bankIndex.store (newIndex);
                scheduleBankLoad();
            }
            break;
        }
        case TableIndexValue:
        {
            // NaN would pass through the limiter and stay in the ramp, so it is dropped and the
            // old target remains.
            if (std::isnan (value))
                break;

            target.store (juce::jlimit (0.0f, 1.0f, value));

            // While voices play, calculateBlock publishes the index; without any, the display
            // would otherwise not follow the control.
            if (getNumActiveVoices() == 0)
                setDisplayTableIndex (juce::jlimit (0.0f, 1.0f, value));
            break;
        }
        case RefreshMipmap:
        {
            refreshMipmap.store (value > 0.5f);
            break;
        }
        default:
            if (juce::isPositiveAndBelow (index, (int) numModulatorSynthParameters))
                ModulatorSynth::setInternalAttribute (index, value);
            break;
    }
}

void WavetableSynth::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    if (sampleRate > -1.0)
    {
        // The lock keeps the sound list from being swapped while the ratios are renewed. Sounds
        // loaded later get their rate in loadSoundsFromTree.
        const juce::ScopedLock sl (juce::Synthesiser::lock);

        for (int i = 0; i < getNumSounds(); ++i)
            if (auto* s = dynamic_cast<WavetableSound*> (getSound (i).get()))
                s->setSampleRate (sampleRate);
    }

    if (samplesPerBlock > 0 && sampleRate > 0.0)
        ramp.setup (sampleRate, rampMilliseconds);

    ModulatorSynth::prepareToPlay (sampleRate, samplesPerBlock);
}

juce::ValueTree WavetableSynth::exportAsValueTree() const
{
    auto v = ModulatorSynth::exportAsValueTree();
    v.setProperty (hqModeId, (double) getAttribute (HqMode), nullptr);
    v.setProperty (bankIndexId, (double) getAttribute (LoadedBankIndex), nullptr);
    v.setProperty (tableIndexId, (double) getAttribute (TableIndexValue), nullptr);
    v.setProperty (refreshStoredId, (double) getAttribute (RefreshMipmap), nullptr);
    return v;
}

void WavetableSynth::restoreFromValueTree (const juce::ValueTree& v)
{
    ModulatorSynth::restoreFromValueTree (v);

    // This starts a load only if the number differs from the current one. A tree without the
    // property gives 0, and one without the quality setting gives off, while getDefaultValue
    // reports -1 and 1 for these two.
    setInternalAttribute (LoadedBankIndex, (float) ValueTreeReader::toInt (v[bankIndexId], -1, 1 << 20, 0));
    setInternalAttribute (HqMode, ValueTreeReader::toFloat (v[hqModeId], 0.0f));
    setInternalAttribute (TableIndexValue, ValueTreeReader::toFloat (v[tableIndexId], getDefaultValue (TableIndexValue)));
    setInternalAttribute (RefreshMipmap, ValueTreeReader::toFloat (v[refreshStoredId], getDefaultValue (RefreshMipmap)));
}

void WavetableSynth::getWaveformTableValues (int, const float** tableValues, int& numValues, float& normalizeValue)
{
    // The voices belong to the audio thread: only the sound the last started
    // voice published is read here.
    auto* shown = shownSound.load (std::memory_order_relaxed);

    if (shown == nullptr)
    {
        *tableValues = nullptr;
        numValues = 0;
        normalizeValue = 1.0f;
        return;
    }

    const juce::ScopedLock sl (juce::Synthesiser::lock);
    WavetableSound::Ptr sound;

    // The published pointer may belong to a sound that is already gone, so it is only compared by
    // address until it is found in the list; the reference is then taken under the lock.
    for (int i = 0; i < getNumSounds(); ++i)
        if (getSound (i).get() == shown)
            sound = shown;

    if (sound == nullptr || ! sound->isUsable())
        return;

    // Kept while a display draws it.
    displayedSound = sound;

    const auto d = getDisplayTableIndex();
    const auto r = getReversed();
    // The display index is mirrored back into the stored table order and rounded to the nearest
    // table. For a reversed bank of 64 tables, 0.25 becomes 0.75 * 63 = 47.25, so table 47 is
    // drawn.
    const auto t = juce::jlimit (0, sound->getAmount() - 1, juce::roundToInt (((1.0f - r) * d + (1.0f - d) * r) * (float) (sound->getAmount() - 1)));
    *tableValues = sound->getTable (0, t);
    numValues = sound->getTableSize();
    normalizeValue = 1.0f / sound->getNormalisationGain();
}

//==============================================================================
float WavetableSynth::getTableIndexValue (int sampleIndex) noexcept
{
    // The chain arrays hold one value per 8 samples: sample 20 reads entry 2. Without an array the
    // constant applies to the whole block.
    const auto s = scaleValues != nullptr ? scaleValues[sampleIndex / 8] : scaleConstant;
    const auto b = bipolarActive ? (bipolarValues != nullptr ? bipolarValues[sampleIndex / 8] : bipolarConstant) : 0.0f;

    // A new target starts a ramp towards it.
    if (const auto t = target.load (std::memory_order_relaxed); t != ramp.target)
        ramp.rampTo (t);

    // Advances with each call, so the result depends on how often this method is called and not
    // only on the sample index.
    const auto c = ramp.advance();

    // The bipolar value is added before the scaling: 0.5 plus 0.25, times 0.5, gives 0.375, and a
    // reversed bank turns that into 0.625. The limit keeps the table number within the sound.
    const auto v = juce::jlimit (0.0f, 1.0f, (c + b) * s);
    const auto r = reversed.load (std::memory_order_relaxed);
    return (1.0f - r) * v + (1.0f - v) * r;
}

// The arrays are borrowed from the calling voice's chains and not copied, so they serve only for
// the block being rendered.
void WavetableSynth::setChainValues (const float* scale, float scaleC, const float* bipolar, float bipolarC, bool active) noexcept
{
    scaleValues = scale;
    scaleConstant = scaleC;
    bipolarValues = bipolar;
    bipolarConstant = bipolarC;
    bipolarActive = active;
}

void WavetableSynth::jumpTableIndexToTarget() noexcept
{
    ramp.jumpTo (target.load (std::memory_order_relaxed));
}

WavetableSound* WavetableSynth::getSoundUnchecked (int index) const noexcept
{
    // Takes no lock and checks no range: the index must be below getNumSounds(). The static cast
    // relies on the list holding nothing but WavetableSound objects, as loadSoundsFromTree fills
    // it.
    return static_cast<WavetableSound*> (sounds.getObjectPointerUnchecked (index));
}

WavetableSound::Ptr WavetableSynth::getWavetableSound (int index) const
{
    // The returned reference is taken while the lock is held, so the sound stays alive for the
    // caller even if a new bank replaces it right afterwards.
    const juce::ScopedLock sl (juce::Synthesiser::lock);
    return dynamic_cast<WavetableSound*> (sounds[index].get());
}

WavetableSound::Ptr WavetableSynth::getWavetableSoundForDisplay (int index) const
{
    // Turned away before the lock is touched, so a display shows nothing during a load instead of
    // the outgoing sounds.
    if (isLoadingBank())
        return nullptr;

    return getWavetableSound (index);
}

int WavetableSynth::getNumSoundsForDisplay() const
{
    if (isLoadingBank())
        return 0;

    const juce::ScopedLock sl (juce::Synthesiser::lock);
    return sounds.size();
}

//==============================================================================
void WavetableSynth::BankIndexRelay::handleAsyncUpdate()
{
    // Runs on the message thread, so this second pass gets beyond the audio thread test and can
    // ask for the voice kill.
    synth.scheduleBankLoad();
}

void WavetableSynth::scheduleBankLoad()
{
    auto* mc = getMainController();
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;

    // Without a kill state handler the bank loads at once on the calling thread.
    if (guard == nullptr)
    {
        loadBank();
        return;
    }

    // The voice kill is not for an audio thread: the message thread asks
    // for it.
    if (guard->isAudioThread())
    {
        bankRelay.triggerAsyncUpdate();
        return;
    }

    // The voices are killed first because they hold plain pointers to the sounds being replaced.
    // The load, with its file reading, is meant for the sample-loading thread.
    guard->killVoicesAndCall (this, [] (Processor* p)
    {
        static_cast<WavetableSynth*> (p)->loadBank();
        return SafeFunctionCall::Status::Done;
    }, MainController::KillStateHandler::ThreadKind::SampleLoading);
}

namespace
{
// A counter and not a flag, since loads nest: loadBank raises it to 1, loadSoundsFromTree to 2,
// and it is back at 0 only when the outer one ends. The destructor lowers it on every way out.
struct LoadUnderWay
{
    explicit LoadUnderWay (std::atomic<int>& c) : counter (c) { counter.fetch_add (1); }
    ~LoadUnderWay() { counter.fetch_sub (1); }
    std::atomic<int>& counter;
};
} // namespace

void WavetableSynth::loadBank()
{
    const LoadUnderWay underWay (numLoadsUnderWay);
    loadSoundsFromTree (WavetableBank::loadBankTree (getMainController(), bankIndex.load()));
    // Counted only after the new sounds are in place.
    numLoads.fetch_add (1);
}

juce::StringArray WavetableSynth::getBankNames()
{
    return WavetableBank::getBankNames (getMainController());
}

void WavetableSynth::loadSoundsFromTree (const juce::ValueTree& bankTree)
{
    const LoadUnderWay underWay (numLoadsUnderWay);

    // Built before the locks; the old sounds are released after them.
    juce::ReferenceCountedArray<juce::SynthesiserSound> newSounds, oldSounds;
    // A rate of 0 or below means playback is not prepared yet; the sounds then get their ratio
    // from prepareToPlay.
    const auto rate = getSampleRate();
    auto r = reversed.load();

    juce::int64 totalSamples = 0;

    for (const auto& child : bankTree)
    {
        WavetableSound::Ptr s (new WavetableSound (child));
        const auto& t = s->getTables();
        totalSamples += (juce::int64) t.getNumSamples() * t.getNumChannels();

        // Tested before the sound is added, so the one that crosses the limit and all after it are
        // left out. A stereo sound of 64 tables with 2048 samples counts 262144, so 256 of them
        // just fit.
        if (totalSamples > WavetableBank::maxBankSamples)
            break;

        if (rate > 0.0)
            s->setSampleRate (rate);

        // The direction belongs to the whole synthesiser, so the last sound added decides; a tree
        // without children keeps the current one.
        r = s->getReversed();
        newSounds.add (s.get());
    }

    {
        // The audio lock is taken before the synthesiser's own lock; other code that needs both
        // must keep this order to avoid a deadlock.
        LockHelpers::ScopedCheckedLock al (getMainController(), LockHelpers::Type::AudioLock, isOnAir());
        const juce::ScopedLock sl (juce::Synthesiser::lock);
        // Two swaps only move pointers, so the locks are held briefly. An invalid or empty tree
        // leaves the synthesiser without sounds.
        oldSounds.swapWith (sounds);
        sounds.swapWith (newSounds);
        // Cleared together with the list so the display does not look for a replaced sound. The
        // direction changes under the same locks, so no block pairs the new tables with the old
        // one.
        setShownSound (nullptr);
        reversed.store (r);
    }
}

} // namespace vantor
