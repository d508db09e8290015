/*
 * Generates a low frequency modulation signal from a running phase, where 512 positions make one
 * cycle. Note-ons, the host transport and a pending restart set the phase; calculateBlock() turns
 * it into values through calculateNewValue(), then applies the intensity chain, while the
 * frequency chain scales the phase increment from time to time. Settings are stored in atomics,
 * and derived values such as the increment and the fade coefficients are recomputed whenever the
 * control rate is prepared. The custom table and the slider pack can be replaced from another
 * thread, so the audio code reads them under the slot lock.
 */
#include "modules/modulators/LfoModulator.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "frontend/controller/MainController.h"
#include "ui/infrastructure/audio/TempoSyncer.h"

#include <cmath>
#include <limits>

namespace vantor
{

namespace
{
const juce::Identifier frequencyId ("Frequency");
const juce::Identifier fadeInId ("FadeIn");
const juce::Identifier waveFormTypeId ("WaveFormType");
// Spelled differently from the attribute name "WaveFormType" above: saved trees use this form, so
// the two ids can't be merged.
const juce::Identifier storedWaveformTypeId ("WaveformType");
const juce::Identifier legatoId ("Legato");
const juce::Identifier tempoSyncId ("TempoSync");
const juce::Identifier smoothingTimeId ("SmoothingTime");
const juce::Identifier numStepsId ("NumSteps");
const juce::Identifier loopEnabledId ("LoopEnabled");
const juce::Identifier phaseOffsetId ("PhaseOffset");
const juce::Identifier syncToMasterClockId ("SyncToMasterClock");
const juce::Identifier ignoreNoteOnId ("IgnoreNoteOn");
const juce::Identifier customWaveformId ("CustomWaveform");
const juce::Identifier stepDataId ("StepData");

constexpr int N = LfoModulator::TableSize;
// How far the fade-in curve aims beyond 1, as a fraction; see setFadeInTime().
constexpr float fadeRatio = 0.3f;
// Counted in LFO values, not in audio samples.
constexpr int frequencyUpdateInterval = 512;

// The shared tables, computed once on first use.
struct FixedTables
{
    FixedTables()
    {
        for (int j = 0; j < N; ++j)
        {
            const auto x = (double) j / (double) N;
            // The tables are stored upside down, since calculateNewValue() reads them as 1 -
            // table: the sine begins at 1 here and therefore at 0 in the signal.
            sine[j] = (float) (0.5 + 0.5 * std::cos (juce::MathConstants<double>::twoPi * x));
            triangle[j] = j < N / 2 ? (float) (1.0 - 2.0 * x) : (float) (2.0 * x - 1.0);
            saw[j] = (float) x;
            square[j] = j < N / 2 ? 1.0f : 0.0f;
        }

        juce::Random r;

        // 16 steps of 32 entries fill the 512 entries. They are only a picture for the Random
        // waveform; the audible values come from the module's own generator.
        for (int step = 0; step < 16; ++step)
        {
            const auto v = r.nextFloat();

            for (int j = 0; j < 32; ++j)
                randomDisplay[step * 32 + j] = v;
        }
    }

    float sine[N], triangle[N], saw[N], square[N], randomDisplay[N];
};

const FixedTables& getTables()
{
    // A function-local static, so the language guarantees a single construction even when several
    // threads arrive first together.
    static const FixedTables tables;
    return tables;
}

// An attribute value cut to a whole number (limited to the range of int).
int truncated (float value) noexcept
{
    return ValueTreeReader::toInt ((double) value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0);
}

// The cycle of a phase position: the whole number at or below it, limited to
// +-2^62 (0 for no number). Positions are not limited (nor are frequencies
// and phase offsets), and a cast of one beyond the range of int64 would be
// undefined.
juce::int64 cycleOf (double position) noexcept
{
    constexpr juce::int64 limit = (juce::int64) 1 << 62;
    // Rounds down rather than towards zero: position 1023 is in cycle 1 and position -1 in cycle
    // -1, so a phase running backwards still changes cycle at each boundary.
    return ValueTreeReader::clampToInt64 (std::floor (position / (double) N), -limit, limit, 0);
}

// A phase position within one cycle: 0 <= result < 512 (0 for no number).
double wrapPosition (double position) noexcept
{
    // fmod keeps the sign, so -10 becomes -10 and then 502.
    auto w = std::fmod (position, (double) N);

    if (w < 0.0)
        w += (double) N;

    // Adding 512 to a tiny negative remainder can round to exactly 512, which is outside the table
    // and becomes 0 here, as does NaN.
    return (w >= 0.0 && w < (double) N) ? w : 0.0;
}

float readFlag (const juce::ValueTree& v, const juce::Identifier& id, float fallback)
{
    return ValueTreeReader::toFloat (v.getProperty (id, fallback), fallback);
}
} // namespace

const float* LfoModulator::getFixedTable (int w) noexcept
{
    const auto& t = getTables();

    switch (w)
    {
        case Triangle: return t.triangle;
        case Saw:      return t.saw;
        case Square:   return t.square;
        // Random, Steps and Custom have no table here and get the sine, so callers must handle
        // those waveforms before relying on the result.
        default:       return t.sine;
    }
}

const float* LfoModulator::getDisplayTable (int w) noexcept
{
    return w == Random ? getTables().randomDisplay : getFixedTable (w);
}

//==============================================================================
LfoModulator::LfoModulator (MainController* mc, const juce::String& id, Modulation::Mode m)
    : Modulation (m),
      TimeVariantModulator (mc, id, m),
      ProcessorWithStaticExternalData (mc, 1, 1),
      WaveformComponent::Broadcaster (mc != nullptr ? mc->getGlobalUIUpdater() : nullptr)
{
    for (const auto* name : { "Frequency", "FadeIn", "WaveFormType", "Legato", "TempoSync", "SmoothingTime", "NumSteps",
                              "LoopEnabled", "PhaseOffset", "SyncToMasterClock", "IgnoreNoteOn" })
        addParameterName (name);

    // The names above are added in the same order as the cases in getAttribute(), since a
    // parameter is addressed by its position.
    updateParameterSlots();

    setEditorState ("IntensityChainShown", false);
    setEditorState ("FrequencyChainShown", false);

    chains += { this, "LFO Intensity Mod", ModulatorChain::BufferedChain::Normal, Modulation::GainMode };
    chains += { this, "LFO Frequency Mod", ModulatorChain::BufferedChain::Normal, Modulation::GainMode };
    chains.finalise();

    for (auto* c : chains)
    {
        c->getChain()->setParentProcessor (this);

        // Both chains point to the module's own chainRule, which must therefore stay in place for
        // as long as they use it.
        if (auto* f = c->getChain()->getFactoryType())
            f->setConstrainer (&chainRule, false);
    }

    // Builds the shared tables now, so the first audio block doesn't have to.
    getTables();
    stepDisplay.allocate ((size_t) N, true);

    random.setSeedRandomly();
    smoother.setSmoothingTime (5.0f);
    setFadeInTime (fadeInTime.load());

    // Maps 0..1 to -1..1, so 0.5 becomes 0.
    scaleFunction = [] (float v) { return 2.0f * v - 1.0f; };
    connectDisplays (true);
    installTextConverters();

    if (mc != nullptr)
    {
        // The current tempo is fetched because the listener reports changes only;
        // updateFrequency() below then starts from it.
        bpm.store (mc->getBpm());
        mc->addTempoListener (this);
    }

    updateFrequency();
}

LfoModulator::~LfoModulator()
{
    // First of all: no value text reads the module from here on.
    lifetime.release();

    if (auto* mc = getMainController())
        mc->removeTempoListener (this);

    connectDisplays (false);
}

juce::String LfoModulator::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String LfoModulator::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

void LfoModulator::connectDisplays (bool enable)
{
    connectWaveformUpdaterToComplexUI (getTable (0), enable);
    connectWaveformUpdaterToComplexUI (getSliderPack (0), enable);
    connectWaveformUpdaterToComplexUI (getDisplayBuffer (0), enable);
}

void LfoModulator::installTextConverters()
{
    // Texts of the module's values; nothing once the module is gone.
    const auto nothing = [] (float) { return juce::String(); };

    const auto timeText = lifetime.valueText ([] (LfoModulator& lfo, float v) -> juce::String
    {
        // Here v is the position within one cycle. Synced, 0.25 reads as 25% of the tempo's name;
        // otherwise it is converted to time, so 0.5 at 2 Hz gives 250 ms. A frequency of 0 reads
        // as 0 ms instead of dividing by it.
        if (lfo.tempoSync.load())
            return juce::String (juce::roundToInt (v * 100.0f)) + "% of " + TempoSyncer::getTempoName (lfo.tempoIndex.load());

        const auto f = lfo.frequency.load();
        return juce::String (f != 0.0f ? juce::roundToInt (1000.0f * v / f) : 0) + " ms";
    }, nothing);

    chains[IntensityChain].getChain()->setTableValueConverter (lifetime.valueText ([] (LfoModulator& lfo, float v)
    {
        // Shows the effect after the module's intensity: a table value of 0.5 at intensity 0.8
        // reads 40%.
        return juce::String (juce::roundToInt (v * lfo.getIntensity() * 100.0f)) + "%";
    }, nothing));

    chains[FrequencyChain].getChain()->setTableValueConverter (timeText);

    if (auto* t = getTable (0))
        t->setXTextConverter (timeText);
}

void LfoModulator::setConstrainerForAllInternalChains (FactoryType::Constrainer* c)
{
    // The given rule is put behind chainRule instead of replacing it, so the chains go on refusing
    // global envelopes and ask the outer rule about the rest.
    chainRule.setOuterRule (c);
    Processor::setConstrainerForAllInternalChains (&chainRule);
}

void LfoModulator::onLinkChanged (DataType, int)
{
    // The new objects feed the display; the audio thread takes them at its
    // next block.
    connectDisplays (true);
    // The converter is attached to the table object itself, so a newly linked table needs its own.
    installTextConverters();
    markWaveformChanged();
}

//==============================================================================
float LfoModulator::getAttribute (int index) const
{
    switch (index)
    {
        // This index has two meanings: a tempo index while synced, a frequency in Hz otherwise.
        // Read it together with TempoSync.
        case Frequency:         return tempoSync.load() ? (float) tempoIndex.load() : frequency.load();
        case FadeIn:            return fadeInTime.load();
        case WaveFormType:      return (float) waveform.load();
        case Legato:            return legato.load() ? 1.0f : 0.0f;
        case TempoSync:         return tempoSync.load() ? 1.0f : 0.0f;
        case SmoothingTime:     return smoother.getSmoothingTime();
        case NumSteps:
        {
            // The slot lock keeps the pack from being replaced between fetching the pointer and
            // counting its sliders.
            ScopedSlotRead sl (*this);
            auto* pack = const_cast<LfoModulator*> (this)->getSliderPack (0);
            return pack != nullptr ? (float) pack->getNumSliders() : 0.0f;
        }
        case LoopEnabled:       return loopEnabled.load() ? 1.0f : 0.0f;
        case PhaseOffset:       return (float) phaseOffset.load();
        case SyncToMasterClock: return syncToMasterClock.load() ? 1.0f : 0.0f;
        case IgnoreNoteOn:      return ignoreNoteOn.load() ? 1.0f : 0.0f;
        default:                return 0.0f;
    }
}

float LfoModulator::getDefaultValue (int index) const
{
    switch (index)
    {
        // The default follows the mode as well: 13 is a tempo index, 3 a frequency in Hz.
        case Frequency:         return tempoSync.load() ? 13.0f : 3.0f;
        case FadeIn:            return 1000.0f;
        case WaveFormType:      return 1.0f;
        case Legato:            return 1.0f;
        case TempoSync:         return 0.0f;
        case SmoothingTime:     return 5.0f;
        case NumSteps:          return 16.0f;
        case LoopEnabled:       return 1.0f;
        case PhaseOffset:       return 0.0f;
        case SyncToMasterClock: return 0.0f;
        case IgnoreNoteOn:      return 0.0f;
        default:                return -1.0f;
    }
}

void LfoModulator::setInternalAttribute (int index, float value)
{
    switch (index)
    {
        case Frequency:
            // Only the store of the current mode is written. The other keeps its value and is used
            // again when TempoSync is switched back.
            if (tempoSync.load())
                tempoIndex.store (truncated (value));
            else
                frequency.store (value);

            updateFrequency();
            break;

        case FadeIn:
            if (value != fadeInTime.load())
                setFadeInTime (value);
            break;

        case WaveFormType:
            waveform.store (truncated (value));
            markWaveformChanged();
            break;

        case Legato:            legato.store (value >= 0.5f); break;
        // The increment isn't recomputed here; the running LFO picks up the new mode at the next
        // updateFrequency(), which calculateBlock() calls about every 512 values.
        case TempoSync:         tempoSync.store (value >= 0.5f); break;
        case SmoothingTime:     smoother.setSmoothingTime (value); break;

        case NumSteps:
        {
            // A link on another thread may replace (and free) the pack in the
            // slot: the pack is taken under the slot lock and kept alive by
            // the reference while it resizes under its own data lock (the
            // audio thread reads it under the read side of both). The slider
            // pack limits the count.
            SliderPackData::Ptr pack;

            {
                ScopedSlotRead sl (*this);
                pack = getSliderPack (0);
            }

            if (pack != nullptr)
                pack->setNumSliders (juce::jmax (1, truncated (value)));

            markWaveformChanged();
            break;
        }

        case LoopEnabled:       loopEnabled.store (value > 0.5f); break;
        case PhaseOffset:       phaseOffset.store ((double) value); break;
        case SyncToMasterClock: syncToMasterClock.store (value > 0.5f); break;

        case IgnoreNoteOn:
        {
            const auto on = value > 0.5f;
            const auto was = ignoreNoteOn.exchange (on);

            // The audio thread restarts the phase before its next value.
            if (on && ! was)
                restartPending.store (true);
            break;
        }

        default:
            break;
    }
}

Processor* LfoModulator::getChildProcessor (int index)
{
    return juce::isPositiveAndBelow (index, (int) numInternalChains) ? chains[index].getChain() : nullptr;
}

const Processor* LfoModulator::getChildProcessor (int index) const
{
    return juce::isPositiveAndBelow (index, (int) numInternalChains) ? chains[index].getChain() : nullptr;
}

void LfoModulator::setBypassed (bool shouldBeBypassed, DispatchType n)
{
    // Forgets the held keys, so after the switch the next note-on counts as the first one and
    // restarts the phase even in legato mode.
    keysHeld.store (0, std::memory_order_relaxed);
    Processor::setBypassed (shouldBeBypassed, n);
}

//==============================================================================
void LfoModulator::updateFrequency() noexcept
{
    const auto c = getControlRate();

    // Without a valid control rate the phase stands still and the division below is avoided;
    // prepareToPlay() calls this again once the rate is known.
    if (c <= 0.0)
    {
        increment.store (0.0);
        return;
    }

    const auto f = tempoSync.load() ? (double) TempoSyncer::getTempoInHertz (bpm.load(), tempoIndex.load())
                                    : (double) frequency.load();

    // Positions to advance for each value. At 3 Hz, a factor of 1 and 6000 values per second this
    // is 3 / 6000 * 512 = 0.256.
    const auto inc = f * (double) frequencyFactor.load (std::memory_order_relaxed) / c * (double) N;

    // A frequency that is no finite number stops the phase.
    increment.store (std::isfinite (inc) ? inc : 0.0);
}

void LfoModulator::setFadeInTime (float ms) noexcept
{
    fadeInTime.store (ms);

    // With a coefficient of 0 and an offset of 1, the first value after a reset is already fully
    // faded in.
    if (ms == 0.0f)
    {
        fadeCoefficient.store (0.0f);
        fadeOffset.store (1.0f);
        return;
    }

    // The lower limit keeps the division below finite while the control rate is still 0; the
    // coefficient then becomes 0 and the fade is immediate.
    const auto ticks = juce::jmax (1.0e-6, getControlRate() * 0.001 * (double) ms);
    // The fade is a one-pole curve that aims at 1.3, so that it really reaches 1 instead of
    // creeping towards it. After n ticks it stands at 1.3 * (1 - k^n), and k is chosen so that
    // k^ticks = 0.3 / 1.3, which gives 1.3 - 0.3 = 1 exactly at the end. calculateNewValue() cuts
    // off whatever lies beyond.
    const auto k = (float) std::exp (-std::log ((fadeRatio + 1.0) / fadeRatio) / ticks);
    fadeCoefficient.store (k);
    fadeOffset.store ((1.0f - k) * (1.0f + fadeRatio));
}

void LfoModulator::resetPhase() noexcept
{
    lastCycle = 0;
    // A negative value means that nothing is held yet; calculateNewValue() fills it when a
    // waveform without looping reaches its end.
    heldValue = -1.0f;
    const auto offset = phaseOffset.load();
    // The offset is a fraction of a cycle: 0.25 starts at position 128.
    position = std::isfinite (offset) ? offset * (double) N : 0.0;
    fadeValue = 0.0f;

    if (waveform.load() == Steps)
    {
        ScopedSlotRead sl (*this);
        currentStep = 0;

        if (auto* pack = getSliderPack (0))
        {
            // Preloads the first step, because calculateNewValue() fetches a slider only when the
            // cycle changes and would otherwise play the previous note's step. stepValue holds the
            // inverted slider value, like the tables.
            stepValue = 1.0f - pack->getValue (0);
            pack->setDisplayedIndex (0);
        }
    }
}

void LfoModulator::syncToPosition (double ppq) noexcept
{
    // Needs both flags, as only a tempo-synced cycle has a length that can be matched to the host
    // position.
    if (! (syncToMasterClock.load() && tempoSync.load()) || ! std::isfinite (ppq))
        return;

    const auto length = (double) TempoSyncer::getTempoFactor (tempoIndex.load());

    // Moves to the matching point in the cycle: with a length of 1 and a position of 5.25, the
    // remainder 0.25 gives position 128.
    if (length > 0.0)
        position = std::round (std::fmod (ppq, length) / length * (double) N);
}

void LfoModulator::tempoChanged (double newTempo)
{
    bpm.store (newTempo);
    updateFrequency();
}

void LfoModulator::onTransportChange (bool isPlaying, double ppqPosition)
{
    // Stopping the transport changes nothing, so the LFO runs on from its current phase.
    if (isPlaying)
        syncToPosition (ppqPosition);
}

void LfoModulator::onResync (double ppqPosition)
{
    syncToPosition (ppqPosition);
}

//==============================================================================
void LfoModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The base goes first, since the fade, the increment and the smoother below are derived from
    // the control rate.
    TimeVariantModulator::prepareToPlay (sampleRate, samplesPerBlock);

    if (sampleRate == -1.0)
        return;

    for (auto* c : chains)
        c->prepareToPlay (sampleRate, samplesPerBlock);

    setFadeInTime (fadeInTime.load());
    updateFrequency();

    smoother.setSampleRate ((float) getControlRate());
    // Setting the unchanged time again after the rate makes it apply at the new control rate.
    smoother.setSmoothingTime (smoother.getSmoothingTime());

    displayInterval.store (10);
    displayCounter = 0;
    random.setSeedRandomly();
}

void LfoModulator::handleVantorEvent (const VantorEvent& e)
{
    for (auto* c : chains)
        if (! c->getChain()->isBypassed())
            c->handleVantorEvent (e);

    switch (e.getType())
    {
        case VantorEvent::Type::AllNotesOff:
            keysHeld.store (0, std::memory_order_relaxed);
            break;

        case VantorEvent::Type::NoteOn:
            // The held count is tested before this note is added, so in legato mode the first key
            // restarts the LFO and overlapping ones don't. IgnoreNoteOn skips the restart, but the
            // key is still counted below.
            if (! ((legato.load() && keysHeld.load (std::memory_order_relaxed) > 0) || ignoreNoteOn.load()))
            {
                resetPhase();
                chains[IntensityChain].startVoice (0);
                // Takes the frequency chain's start value at once, so the new note doesn't run at
                // the old rate until the next periodic update.
                frequencyFactor.store (chains[FrequencyChain].startVoice (0), std::memory_order_relaxed);
                updateFrequency();
            }

            keysHeld.fetch_add (1, std::memory_order_relaxed);
            break;

        case VantorEvent::Type::NoteOff:
        {
            // The limit at 0 absorbs note-offs that arrive after the count was cleared by
            // AllNotesOff or setBypassed(); a negative count would upset the legato test.
            const auto held = juce::jmax (0, keysHeld.load (std::memory_order_relaxed) - 1);
            keysHeld.store (held, std::memory_order_relaxed);

            // In legato mode the chains' voice 0 is released only with the last key, otherwise
            // with each note-off.
            if (! (legato.load() && held > 0))
                for (auto* c : chains)
                    if (! c->getChain()->isBypassed() && c->getChain()->hasVoiceModulators())
                        c->stopVoice (0);
            break;
        }

        default:
            break;
    }
}

float LfoModulator::calculateNewValue (const float* table, SliderPackData* pack) noexcept
{
    const auto inc = increment.load (std::memory_order_relaxed);
    // Looks one increment ahead, so a new random value or step begins with the last value before
    // the boundary.
    const auto n = cycleOf (position + inc);
    const auto w = waveform.load (std::memory_order_relaxed);
    // Only Steps and Custom respond to this flag; the fixed waveforms and Random go on cycling
    // without it.
    const auto loop = loopEnabled.load (std::memory_order_relaxed);

    float g;

    if (w == Random)
    {
        if (n != lastCycle)
            currentRandom = random.nextFloat();

        g = currentRandom;
    }
    else if (w == Steps)
    {
        const auto numSteps = pack != nullptr ? juce::jmax (1, pack->getNumSliders()) : 1;

        if (n == lastCycle)
        {
            g = stepValue;
        }
        else if (loop || currentStep != numSteps - 1)
        {
            // The second modulo makes the index positive for a phase running backwards: with 16
            // steps, cycle -1 gives step 15.
            currentStep = (int) (((n % numSteps) + numSteps) % numSteps);
            const auto v = pack != nullptr ? pack->getValue (currentStep) : 1.0f;

            if (pack != nullptr)
                pack->setDisplayedIndex (currentStep);

            // The first value of a new step lies halfway between the old and the new level, which
            // softens the jump: from 0.2 to 0.6 it gives 0.4, and the next value is 0.6.
            g = 0.5f * (1.0f - v) + 0.5f * stepValue;
            stepValue = 1.0f - v;
        }
        else
        {
            // Reached without looping once the last step has been played: its level is read once
            // and kept until resetPhase() clears it.
            if (heldValue < 0.0f)
                heldValue = 1.0f - (pack != nullptr ? pack->getValue (numSteps - 1) : 1.0f);

            g = heldValue;
        }
    }
    else if (w == Custom && ! loop && position > (double) (N - 1))
    {
        // Holds the table's last entry uninverted, unlike the Steps branch, so the inversion
        // follows on the next step.
        if (heldValue < 0.0f)
            heldValue = table[N - 1];

        g = 1.0f - heldValue;
    }
    else
    {
        const auto wrapped = wrapPosition (position);
        const auto i0 = juce::jlimit (0, N - 1, (int) wrapped);
        const auto p = (float) (wrapped - (double) i0);
        // Linear interpolation: position 100.25 takes 0.75 of entry 100 and 0.25 of entry 101. The
        // modulo joins entry 511 to entry 0, so the cycle closes without a gap.
        const auto h = (1.0f - p) * table[i0] + p * table[(i0 + 1) % N];
        g = 1.0f - h;
    }

    lastCycle = n;

    const auto fadeTime = fadeInTime.load (std::memory_order_relaxed);

    // Skips the work when there is no fade and the level is already full; after a reset the level
    // is 0, so it still runs once.
    if (! (fadeTime == 0.0f && fadeValue == 1.0f))
    {
        fadeValue = fadeCoefficient.load (std::memory_order_relaxed) * fadeValue + fadeOffset.load (std::memory_order_relaxed);
        fadeValue = juce::jlimit (0.0f, 1.0f, fadeValue);
    }

    const auto m = fadeValue;
    float value;

    // The fade starts at the neutral value of each mode: 1 for gain, 0 for unipolar pitch and pan,
    // 0.5 for the bipolar cases. Halfway through, a bipolar g of 1 gives 0.25 + 0.5 = 0.75.
    switch (getMode())
    {
        case GainMode:    value = 1.0f - m * g; break;
        case PitchMode:
        case PanMode:     value = isBipolar() ? (1.0f - m) * 0.5f + m * g : m * g; break;
        case ReplaceMode: value = isBipolar() ? (1.0f - m) * 0.5f + m * g : 1.0f - m * g; break;
        default:          value = g; break;
    }

    value = smoother.smooth (value);
    // Advanced after the value was made, so the first value after a reset is read at the phase
    // offset itself. The position isn't wrapped, because Steps needs the running cycle number.
    position += inc;
    return value;
}

void LfoModulator::calculateBlock (int startIndex, int numValues)
{
    auto* data = internalBuffer.getWritePointer (0);

    // Done before the slot lock below is taken, since resetPhase() takes that lock itself for
    // Steps.
    if (restartPending.exchange (false))
        resetPhase();

    {
        // Held for the whole loop, so that neither the table nor the pack can be replaced while
        // its data is being read.
        ScopedSlotRead sl (*this);

        auto* pack = getSliderPack (0);
        const float* table = nullptr;
        const auto w = waveform.load (std::memory_order_relaxed);

        if (w == Custom)
        {
            auto* custom = getTable (0);
            table = custom != nullptr ? custom->getLookupReadPointer() : getFixedTable (Sine);
        }
        else
        {
            // Random and Steps get the sine here as a placeholder; their branches in
            // calculateNewValue() don't read it.
            table = getFixedTable (w);
        }

        for (int i = startIndex; i < startIndex + numValues; ++i)
            data[i] = calculateNewValue (table, pack);

        if (++displayCounter >= displayInterval.load (std::memory_order_relaxed))
        {
            displayCounter = 0;

            if (auto* custom = getTable (0); custom != nullptr && w == Custom)
            {
                // A custom curve that has played to its end without looping parks the marker at 1;
                // otherwise position 640 wraps to 128 and shows 0.25.
                const auto shown = (! loopEnabled.load (std::memory_order_relaxed) && position >= (double) N)
                                       ? 1.0f
                                       : (float) std::floor (wrapPosition (position)) / (float) N;
                custom->sendDisplayIndexMessage (shown);
            }
        }
    }

    // One LFO value stands for eight audio samples and the chains expect sample positions, so 32
    // values from index 16 become 256 samples from 128.
    for (auto* c : chains)
        c->calculateMonophonicModulationValues (startIndex * 8, numValues * 8);

    frequencyUpdateCounter += numValues;

    if (frequencyUpdateCounter >= frequencyUpdateInterval)
    {
        // Keeps the remainder, so the average interval stays at 512 values for any block size: 480
        // + 64 = 544 leaves 32.
        frequencyUpdateCounter %= frequencyUpdateInterval;

        auto& fc = chains[FrequencyChain];
        const auto* values = fc.getMonophonicModulationValues (startIndex);
        // A null pointer means that the chain has no changing values, so its constant applies. The
        // factor affects the next block, as this one has already been generated.
        frequencyFactor.store (values != nullptr ? values[0] : fc.getConstantModulationValue(), std::memory_order_relaxed);
        updateFrequency();
    }

    auto& ic = chains[IntensityChain];
    const auto* intensities = ic.getMonophonicModulationValues (startIndex);
    const auto constant = ic.getConstantModulationValue();

    // An intensity of 1 would leave each value as it is.
    if (intensities == nullptr && constant == 1.0f)
        return;

    const auto mode = getMode();
    const auto bipolar = isBipolar();

    for (int i = 0; i < numValues; ++i)
    {
        const auto in = intensities != nullptr ? intensities[i] : constant;
        auto& v = data[startIndex + i];

        // Lower intensity pulls the value towards the mode's neutral point, as the fade does. With
        // in = 0.5 and v = 0.2, gain gives 0.6, unipolar pitch 0.1 and bipolar pitch 0.35.
        if (mode == PitchMode || mode == PanMode || (mode == ReplaceMode && bipolar))
            v = bipolar ? (1.0f - in) * 0.5f + in * v : in * v;
        else
            v = in * v + (1.0f - in);
    }
}

//==============================================================================
void LfoModulator::getWaveformTableValues (int, const float** tableValues, int& numValues, float& normalizeValue)
{
    numValues = N;
    normalizeValue = 1.0f;

    const auto w = waveform.load();

    if (w == Random)
    {
        *tableValues = getDisplayTable (Random);
        interpolationMode = 0;
        return;
    }

    if (w == Steps)
    {
        // A link on another thread (a script's, on the loading thread) may
        // replace the pack meanwhile.
        ScopedSlotRead sl (*this);

        if (auto* pack = getSliderPack (0))
        {
            const auto count = juce::jmax (1, pack->getNumSliders());

            // Spreads the sliders evenly over 512 entries: with 16 steps, entry 33 gives 1.03 and
            // so shows slider 1. The result lies in a member buffer, as the caller keeps reading
            // it after the return.
            for (int i = 0; i < N; ++i)
                stepDisplay[i] = pack->getValue (juce::jmin (count - 1, (int) std::floor ((double) i / N * count)));
        }

        *tableValues = stepDisplay.get();
        interpolationMode = 0;
        return;
    }

    interpolationMode = 1;

    if (w == Custom)
        if (auto* custom = getTable (0))
        {
            *tableValues = custom->getLookupReadPointer();
            return;
        }

    *tableValues = getFixedTable (w);
}

//==============================================================================
juce::ValueTree LfoModulator::exportAsValueTree() const
{
    auto v = TimeVariantModulator::exportAsValueTree();

    // While synced this saves the tempo index, not the frequency in Hz.
    v.setProperty (frequencyId, (double) getAttribute (Frequency), nullptr);
    v.setProperty (fadeInId, (double) getAttribute (FadeIn), nullptr);
    v.setProperty (storedWaveformTypeId, (double) getAttribute (WaveFormType), nullptr);
    v.setProperty (legatoId, (double) getAttribute (Legato), nullptr);
    v.setProperty (tempoSyncId, (double) getAttribute (TempoSync), nullptr);
    v.setProperty (smoothingTimeId, (double) getAttribute (SmoothingTime), nullptr);
    v.setProperty (loopEnabledId, (double) getAttribute (LoopEnabled), nullptr);
    v.setProperty (phaseOffsetId, (double) getAttribute (PhaseOffset), nullptr);
    v.setProperty (syncToMasterClockId, (double) getAttribute (SyncToMasterClock), nullptr);
    v.setProperty (ignoreNoteOnId, (double) getAttribute (IgnoreNoteOn), nullptr);

    // The step count isn't written here as a property; the slider pack is saved as a whole below.
    auto* self = const_cast<LfoModulator*> (this);

    if (auto* t = self->getTable (0))
        v.setProperty (customWaveformId, t->toBase64String(), nullptr);

    if (auto* pack = self->getSliderPack (0))
        v.setProperty (stepDataId, pack->toBase64String(), nullptr);

    return v;
}

void LfoModulator::restoreFromValueTree (const juce::ValueTree& v)
{
    TimeVariantModulator::restoreFromValueTree (v);

    // TempoSync first: Frequency is then read as a tempo index.
    setInternalAttribute (TempoSync, readFlag (v, tempoSyncId, 0.0f));
    // Settings missing from the tree mostly fall back to 0 rather than to getDefaultValue():
    // without a "FadeIn" property there is no fade.
    setInternalAttribute (Frequency, readFlag (v, frequencyId, 0.0f));
    setInternalAttribute (FadeIn, readFlag (v, fadeInId, 0.0f));
    setInternalAttribute (WaveFormType, readFlag (v, storedWaveformTypeId, 0.0f));
    setInternalAttribute (Legato, readFlag (v, legatoId, 0.0f));
    setInternalAttribute (PhaseOffset, readFlag (v, phaseOffsetId, getDefaultValue (PhaseOffset)));
    setInternalAttribute (SyncToMasterClock, readFlag (v, syncToMasterClockId, getDefaultValue (SyncToMasterClock)));
    setInternalAttribute (IgnoreNoteOn, readFlag (v, ignoreNoteOnId, getDefaultValue (IgnoreNoteOn)));
    setInternalAttribute (SmoothingTime, readFlag (v, smoothingTimeId, 0.0f));

    // When this property is missing, the current setting is kept.
    if (v.hasProperty (loopEnabledId))
        setInternalAttribute (LoopEnabled, readFlag (v, loopEnabledId, 1.0f));

    if (auto* t = getTable (0))
        t->fromBase64String (v.getProperty (customWaveformId).toString());

    if (auto* pack = getSliderPack (0))
        pack->fromBase64String (v.getProperty (stepDataId).toString());

    // The waveform attribute already marked a change above, but the table and the steps were
    // replaced after that, so the display has to be refreshed again.
    markWaveformChanged();
}

} // namespace vantor
