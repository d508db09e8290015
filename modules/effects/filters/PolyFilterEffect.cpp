/*
 * Filters sound either voice by voice in applyEffect or as one sum in renderAllChains, with the
 * polyphonic flag choosing the path. Parameters live in atomics; setInternalAttribute cleans a
 * value, stores it and pushes it to the banks, so the atomics stay the reference when
 * updatePolyphonicState changes paths. Both paths take their values from calculateModulationValues
 * and so share its intensity smoother. In the summed path, startVoice and applyEffect keep the
 * filter alive through monoFilterActive and monoCountdown, which renderAllChains counts down.
 * prepareToPlay gives the banks and the smoother their sample rate.
 */
#include "modules/effects/filters/PolyFilterEffect.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/synth/ModulatorSynthVoice.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"
#include "ui/controls/ParameterTextHelpers.h"
#include "ui/data/Table.h"

#include <climits>
#include <cmath>
#include <limits>

namespace vantor
{

namespace
{

// Indexed by the Parameters enum, so the order must match it. The same strings are the property
// names in the saved value tree; renaming one makes its stored value read as missing.
const char* const parameterIds[PolyFilterEffect::numParameters] = { "Gain", "Frequency", "Q", "Mode", "Quality", "BipolarIntensity" };

} // namespace

namespace
{

// A value that is no number keeps the stored one; an infinity becomes the
// largest float, so that what is stored and saved stays a number that means
// the same.
float toStoredNumber (float value, float stored) noexcept
{
    // NaN needs its own test because its comparisons are false and a clamp would not replace it.
    // An infinity does compare, so the clamp turns it into plus or minus the largest float.
    constexpr auto largest = std::numeric_limits<float>::max();
    return std::isnan (value) ? stored : juce::jlimit (-largest, largest, value);
}

} // namespace

double PolyFilterEffect::decibelsToGainFactor (double decibels) noexcept
{
    // The comparison is strict, so exactly -100 dB gives 0, as does minus infinity. For example,
    // -20 dB gives 0.1 and 0 dB gives 1.
    return decibels > -100.0 ? std::pow (10.0, decibels / 20.0) : 0.0;
}

//==============================================================================
PolyFilterEffect::PolyFilterEffect (MainController* mc, const juce::String& id, int numVoices)
    : VoiceEffectProcessor (mc, id, numVoices),
      polyBank (numVoices),
      monoBank (1)
{
    // modChains is later indexed with the InternalChains enum, so the chains must be added in that
    // order.
    modChains += { this, "Frequency Modulation", ModulatorChain::BufferedChain::Normal, Modulation::GainMode };
    modChains += { this, "Gain Modulation", ModulatorChain::BufferedChain::Normal, Modulation::GainMode };
    modChains += { this, "Bipolar Freq Modulation", ModulatorChain::BufferedChain::Normal, Modulation::PanMode };
    modChains += { this, "Q Modulation", ModulatorChain::BufferedChain::Normal, Modulation::GainMode };

    for (auto* name : parameterIds)
        addParameterName (name);

    finaliseModulationChains();

    // The module registers twice with each chain's handler, and the destructor must undo both
    // registrations so that no handler keeps a pointer to a deleted module.
    for (auto* bc : modChains)
    {
        bc->getChain()->getHandler()->addListener (this);
        bc->getChain()->getHandler()->addPostEventListener (this);
    }

    // The value texts of the chain tables; a converter that outlives the
    // module prints percentages.
    const auto frequencyText = lifetime.valueText ([] (PolyFilterEffect& p, float v)
    {
        // The parameter is read when the text is made, so the text follows later changes. With the
        // frequency at 20000 Hz, a table value of 0.5 gives 19980 * 0.5 + 20 = 10010 Hz.
        return ParameterTextHelpers::frequencyToText ((p.frequency.load() - 20.0) * v + 20.0);
    }, Table::toPercentText);

    modChains[FrequencyChain].getChain()->setTableValueConverter (frequencyText);
    modChains[BipolarFrequencyChain].getChain()->setTableValueConverter (frequencyText);
    modChains[GainChain].getChain()->setTableValueConverter (lifetime.valueText ([] (PolyFilterEffect& p, float v)
    {
        return Modulation::TextConverters::decibelText (((double) v - 0.5) * 2.0 * p.gain.load());
    }, Table::toPercentText));

    setEditorState ("FrequencyChainShown", false);
    setEditorState ("GainChainShown", false);
    setEditorState ("BipolarFreqChainShown", false);

    // Both banks are set directly because applyMode would reach only the mono bank: the polyphonic
    // flag starts out false.
    polyBank.setMode (mode.load());
    monoBank.setMode (mode.load());
}

PolyFilterEffect::~PolyFilterEffect()
{
    // First of all: no value text reads the module from here on.
    lifetime.release();

    // A pending update would call applyMode through the updater's reference to this object, so it
    // is cancelled while the banks still exist.
    modeUpdater.cancelPendingUpdate();

    for (auto* bc : modChains)
    {
        bc->getChain()->getHandler()->removeListener (this);
        bc->getChain()->getHandler()->removePostEventListener (this);
    }
}

juce::String PolyFilterEffect::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String PolyFilterEffect::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

//==============================================================================
float PolyFilterEffect::getAttribute (int index) const
{
    switch (index)
    {
        case Gain:             return gain.load();
        case Frequency:        return frequency.load();
        case Q:                return q.load();
        case Mode:             return (float) mode.load();
        case Quality:          return (float) getRenderQuality();
        case BipolarIntensity: return bipolarIntensity.load();
        default:               return 1.0f;
    }
}

// Q has no case of its own and takes the 1 of the default branch. These values repeat the member
// initialisers in the header, so change both together.
float PolyFilterEffect::getDefaultValue (int index) const
{
    switch (index)
    {
        case Gain:
        case BipolarIntensity: return 0.0f;
        case Frequency:        return 20000.0f;
        case Mode:             return (float) FilterBank::StateVariableLP;
        case Quality:          return 256.0f;
        default:               return 1.0f;
    }
}

// Each value is stored before it reaches a bank. A poly bank skipped here can therefore be brought
// up to date from the atomics when updatePolyphonicState switches over.
void PolyFilterEffect::setInternalAttribute (int index, float newValue)
{
    // Gain, frequency and Q go to the mono bank and, while polyphonic, to
    // the poly bank.
    auto toBanks = [this] (void (FilterBank::*set) (double), double value)
    {
        (monoBank.*set) (value);

        if (isPolyphonic())
            (polyBank.*set) (value);
    };

    switch (index)
    {
        case Gain:
            newValue = toStoredNumber (newValue, gain.load());
            gain.store (newValue);
            // The parameter stays in dB while the banks take a linear factor: 20 dB is stored as
            // 20 and passed on as 10.
            toBanks (&FilterBank::setGain, decibelsToGainFactor (newValue));
            break;
        case Frequency:
            newValue = toStoredNumber (newValue, frequency.load());
            frequency.store (newValue);
            toBanks (&FilterBank::setFrequency, newValue);
            break;
        case Q:
            newValue = toStoredNumber (newValue, q.load());
            q.store (newValue);
            toBanks (&FilterBank::setQ, newValue);
            break;
        case Mode:
            mode.store (ValueTreeReader::clampToInt (newValue, INT_MIN, INT_MAX, mode.load()));

            // A new bank allocates: an audio thread leaves the building to
            // the message thread.
            if (MainController::KillStateHandler::isAudioThread (getMainController()))
                modeUpdater.triggerAsyncUpdate();
            else
                applyMode();

            break;
        case Quality:
        {
            const auto quality = ValueTreeReader::clampToInt (newValue, 0, INT_MAX, 0);

            // Zero has to be excluded by itself because the bit test in isPowerOfTwo accepts it.
            // So 512 is taken, while 300, 0 or a missing saved property leaves the stored quality
            // as it was.
            if (quality > 0 && juce::isPowerOfTwo (quality))
                renderQuality.store (quality);

            break;
        }
        case BipolarIntensity:
            // Unlike gain, frequency and Q, a NaN here becomes 0 instead of keeping the old value.
            // Only the target is stored; the rendering thread picks it up in
            // calculateModulationValues.
            bipolarIntensity.store (std::isnan (newValue) ? 0.0f : juce::jlimit (-1.0f, 1.0f, newValue));
            break;
        default:
            break;
    }
}


void PolyFilterEffect::applyMode()
{
    // Read once, so both banks get the same mode even if another thread stores a new one
    // meanwhile. As it is read at run time, a delayed update builds the latest mode, not the one
    // that triggered it.
    const auto m = mode.load();
    monoBank.setMode (m);

    if (isPolyphonic())
        polyBank.setMode (m);
}

Processor* PolyFilterEffect::getChildProcessor (int index)
{
    // An index outside the four chains gives a null pointer, so callers have to check the result.
    return juce::isPositiveAndBelow (index, (int) numInternalChains) ? modChains.getChain (index) : nullptr;
}

const Processor* PolyFilterEffect::getChildProcessor (int index) const
{
    return const_cast<PolyFilterEffect*> (this)->getChildProcessor (index);
}

void PolyFilterEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    VoiceEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    if (sampleRate > 0.0)
    {
        // The smoother moves once per calculateModulationValues call, not per sample, so its
        // length is counted in 64-sample steps: 44100 / 64 * 0.05 = 34.45, rounded down to 34.
        bipolarSmoother.reset ((int) std::floor (sampleRate / 64.0 * 0.05));
        // Jumps straight to the stored intensity, so playback does not begin with a ramp from an
        // earlier value.
        bipolarSmoother.setCurrentAndTargetValue (bipolarIntensity.load());
        polyBank.setSampleRate (sampleRate);
        monoBank.setSampleRate (sampleRate);
    }
}

//==============================================================================
void PolyFilterEffect::processorChanged (Chain::Handler::EventType, Processor*)
{
    // The event and the processor are ignored: the state is worked out anew from all chains, so
    // the order or repetition of events does not matter.
    updatePolyphonicState();
}

// One chain with an active polyphonic modulator is enough to make the module polyphonic. Switching
// that way must fill the poly bank before the flag flips; the loop at the end then repeats the
// values through setInternalAttribute, which by then reaches both banks.
void PolyFilterEffect::updatePolyphonicState()
{
    bool shouldBePoly = false;

    for (auto* bc : modChains)
        shouldBePoly = shouldBePoly || bc->getChain()->hasActivePolyMods();

    if (isPolyphonic() == shouldBePoly)
        return;

    // From the moment the flag reads polyphonic the audio thread renders the
    // voices through the poly bank, which kept stale values while monophonic:
    // it takes the current ones first (its mode only off the audio thread; an
    // audio thread hands the mode on below).
    if (shouldBePoly)
    {
        polyBank.setFrequency (frequency.load());
        polyBank.setQ (q.load());
        polyBank.setGain (decibelsToGainFactor (gain.load()));

        if (! MainController::KillStateHandler::isAudioThread (getMainController()))
            polyBank.setMode (mode.load());
    }

    // If two threads get here together, only the one that really flips the flag goes on. The
    // release half pairs with the acquire in isPolyphonic: a thread that sees true also sees the
    // values written to the poly bank above.
    if (polyphonic.exchange (shouldBePoly, std::memory_order_acq_rel) == shouldBePoly)
        return;

    // The bank that renders from now on takes the current values.
    for (auto index : { Frequency, Q, Gain, Mode })
        setInternalAttribute (index, getAttribute (index));
}

//==============================================================================
float PolyFilterEffect::getChainValue (int chainIndex, int startSample, bool forVoice)
{
    // Only the first value at the piece start is used, so modulation is constant within a piece.
    // Without a value buffer, the voice branch falls back to the chain's constant value and the
    // monophonic branch to its neutral value.
    auto& bc = modChains[chainIndex];

    if (forVoice || isRenderingAsMono())
    {
        const auto* values = bc.getReadPointerForVoiceValues (startSample);
        return values != nullptr ? values[0] : bc.getConstantModulationValue();
    }

    // Monophonic values are addressed at an eighth of the sample position, so a piece starting at
    // sample 64 reads index 8.
    const auto* values = bc.getMonophonicModulationValues (startSample / 8);
    return values != nullptr ? values[0] : bc.getChain()->getNeutralValue();
}

// Not a pure calculation: each call moves the intensity smoother one step, so an extra call would
// shorten the ramp. Call it only from the rendering thread.
PolyFilterEffect::ModulationValues PolyFilterEffect::calculateModulationValues (int startSample, bool forVoice)
{
    ModulationValues m;

    m.frequencyFactor = getChainValue (FrequencyChain, startSample, forVoice);

    // The intensity's target may come from any thread; the smoother is this
    // thread's own.
    const auto target = bipolarIntensity.load (std::memory_order_relaxed);

    if (target != bipolarSmoother.getTargetValue())
        bipolarSmoother.setTargetValue (target);

    const auto intensity = bipolarSmoother.getNextValue();

    // The smoother has already advanced, so a ramp goes on even when the chain is skipped. With
    // intensity 0.5 and a chain value of -1 the offset is -0.5.
    if (intensity != 0.0f && modChains[BipolarFrequencyChain].getChain()->hasAnyActiveModulator())
        m.bipolarOffset = (double) intensity * getChainValue (BipolarFrequencyChain, startSample, forVoice);

    const auto g = getChainValue (GainChain, startSample, forVoice);

    // The banks already hold the full gain, so this is a correction relative to it. At 12 dB and a
    // chain value of 0.5 it is 12 * (0.5 - 1) = -6 dB, a factor of about 0.5, which leaves 6 dB.
    // At 1 the factor stays 1 and the power is not computed.
    if (g != 1.0f)
        m.gainFactor = decibelsToGainFactor ((double) gain.load (std::memory_order_relaxed) * (g - 1.0));

    m.qFactor = getChainValue (ResonanceChain, startSample, forVoice);

    const auto f = (double) frequency.load (std::memory_order_relaxed);
    // The offset is added on the normalised 20 to 20000 Hz scale before the factor applies. 10010
    // Hz is 0.5; with offset 0.25 and factor 0.5 that becomes 0.375, shown as 7512.5 Hz.
    m.displayFrequency = (float) (((f - 20.0) / 19980.0 + m.bipolarOffset) * m.frequencyFactor * 19980.0 + 20.0);
    return m;
}

void PolyFilterEffect::updateChainDisplays (const ModulationValues& m, int startSample)
{
    modChains[FrequencyChain].setDisplayValue ((float) m.frequencyFactor);

    // Reads the smoother without moving it, so this belongs after calculateModulationValues for
    // the same piece.
    if (bipolarSmoother.getCurrentValue() != 0.0f)
    {
        auto& bipolar = modChains[BipolarFrequencyChain];
        bipolar.setDisplayValue (bipolar.getChain()->hasAnyActiveModulator() ? getChainValue (BipolarFrequencyChain, startSample, false) : 0.0f);
    }
}

void PolyFilterEffect::applyEffect (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    if (! isPolyphonic())
    {
        // While monophonic the voice is not filtered here. Its piece only rearms the countdown,
        // which keeps the summed filter running as long as voices sound.
        monoCountdown = 32;
        return;
    }

    const auto m = calculateModulationValues (startSample, true);

    // Many voices pass through here, but only the one picked by getCurrentCoefficients may write
    // the display values; otherwise the curve would jump between voices.
    if (voiceIndex == polyBank.getDisplayVoice())
        polyBank.setDisplayValues (m.displayFrequency, (float) m.gainFactor);

    auto d = m.toRenderData (buffer, voiceIndex, startSample, numSamples);
    polyBank.renderPoly (d);
}

void PolyFilterEffect::renderAllChains (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    const auto runMono = isRenderingAsMono() || (! isPolyphonic() && monoFilterActive);

    // Either the voices were filtered in applyEffect or the mono filter has run out. The audio
    // stays untouched and only the displays are updated, once per call.
    if (! runMono)
    {
        const auto m = calculateModulationValues (startSample, false);
        updateChainDisplays (m, startSample);
        monoBank.setDisplayValues (m.displayFrequency, (float) m.gainFactor);
        return;
    }

    // The grid position carries over between calls, so piece borders do not depend on block sizes.
    // At position 48, a block of 32 samples is cut into 16 and 16 and leaves the position at 16.
    forEachGridPiece (gridPosition, startSample, numSamples, [&] (int start, int length)
    {
        const auto m = calculateModulationValues (start, false);
        updateChainDisplays (m, start);
        monoBank.setDisplayValues (m.displayFrequency, (float) m.gainFactor);

        auto d = m.toRenderData (buffer, -1, start, length);
        monoBank.renderMono (d);
    });

    // Counts calls, not pieces. The floor at 0 matters while rendering as mono, where this runs on
    // without any voice and the counter would otherwise keep falling.
    if (--monoCountdown <= 0)
    {
        monoCountdown = 0;
        monoFilterActive = false;
    }
}

bool PolyFilterEffect::prepareVoiceStates (int n)
{
    const auto ok = VoiceEffectProcessor::prepareVoiceStates (n);
    // The bank's call stands before ok so that short-circuiting cannot skip it when the base class
    // has failed. Success needs both.
    return polyBank.prepareGrowth (n) && ok;
}

void PolyFilterEffect::commitVoiceStates() noexcept
{
    VoiceEffectProcessor::commitVoiceStates();
    polyBank.commitGrowth();
}

void PolyFilterEffect::startVoice (int voiceIndex, const VantorEvent& e)
{
    VoiceEffectProcessor::startVoice (voiceIndex, e);
    polyBank.resetVoice (voiceIndex);

    // The mono filter is cleared only when it had stopped. Resetting it while other voices still
    // run through it would cut into their sound.
    if (! isPolyphonic() && ! monoFilterActive)
    {
        monoBank.reset();
        monoCountdown = 32;
    }

    // Also set while polyphonic, so that after a switch to monophonic the summed filter runs at
    // once, without waiting for a new voice start.
    monoFilterActive = true;
}

//==============================================================================
FilterDataObject::CoefficientData PolyFilterEffect::getCurrentCoefficients()
{
    // The search runs once, and a failed one is not repeated. The weak reference turns null if the
    // parent is deleted; the cast below then fails and the mono bank answers.
    if (! parentLookedUp)
    {
        parentSynth = findParentProcessor (true);
        parentLookedUp = true;
    }

    if (auto* synth = dynamic_cast<ModulatorSynth*> (parentSynth.get()))
    {
        auto* voice = synth->getLastStartedVoice();

        if (isPolyphonic() && voice != nullptr && synth->getNumActiveVoices() > 0)
        {
            // This choice decides which voice applyEffect reports from, so the display values
            // follow when that voice renders its next piece.
            polyBank.setDisplayVoice (voice->getVoiceIndex());
            return polyBank.getApproximateCoefficients();
        }
    }

    return monoBank.getApproximateCoefficients();
}

//==============================================================================
juce::ValueTree PolyFilterEffect::exportAsValueTree() const
{
    auto v = VoiceEffectProcessor::exportAsValueTree();

    for (int i = 0; i < numParameters; ++i)
        v.setProperty (parameterIds[i], (double) getAttribute (i), nullptr);

    return v;
}

void PolyFilterEffect::restoreFromValueTree (const juce::ValueTree& v)
{
    VoiceEffectProcessor::restoreFromValueTree (v);

    // Going through setInternalAttribute applies the same cleaning as a live change and updates
    // the banks. A missing frequency, for instance, is set to 0, not to its default of 20000.
    for (int i = 0; i < numParameters; ++i)
        setInternalAttribute (i, ValueTreeReader::toFloat (v.getProperty (parameterIds[i], 0.0), 0.0f));
}

} // namespace vantor
