/*
 * Plays notes with two oscillators per voice, which are mixed, panned and sent through the voice
 * effects. Parameter changes arrive in setInternalAttribute, which stores them in atomics, pushes
 * shapes and pulse widths straight into the voices and turns the tuning settings into one
 * frequency ratio per oscillator. startNote reads those ratios once to fix the base increments,
 * and calculateBlock scales them with the pitch modulation sample by sample. Until the mix, the
 * voice buffer's left channel holds the first oscillator and the right channel the second, not a
 * stereo signal. Saving and restoring run through the same attribute getters and setters.
 */
#include "modules/generators/WaveSynth.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "frontend/BalanceCalculator.h"
#include "frontend/controller/MainController.h"
#include "modules/modulators/LfoModulator.h"

#include <cmath>
#include <limits>

namespace vantor
{

namespace
{
using Shape = WaveSynthVoice::Oscillator::Shape;

// The stored order of the attributes.
constexpr int storedOrder[] = {
    WaveSynth::OctaveTranspose1, WaveSynth::SemiTones1, WaveSynth::OctaveTranspose2, WaveSynth::SemiTones2,
    WaveSynth::Detune1, WaveSynth::Detune2, WaveSynth::WaveForm1, WaveSynth::WaveForm2, WaveSynth::Pan1,
    WaveSynth::Pan2, WaveSynth::Mix, WaveSynth::EnableSecondOscillator, WaveSynth::PulseWidth1,
    WaveSynth::PulseWidth2, WaveSynth::HardSync
};

} // namespace

//==============================================================================
WaveSynthVoice::WaveSynthVoice (ModulatorSynth* o)
    : ModulatorSynthVoice (o), osc1 (44100.0, 440.0), osc2 (44100.0, 440.0)
{
}

void WaveSynthVoice::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    osc1.setSampleRate (sampleRate);
    osc2.setSampleRate (sampleRate);
    ModulatorSynthVoice::prepareToPlay (sampleRate, samplesPerBlock);
}

// The cast relies on the voice being owned by a WaveSynth, although the constructor accepts any
// ModulatorSynth.
double WaveSynthVoice::getRatio (int index) const noexcept
{
    return static_cast<const WaveSynth*> (getOwnerSynth())->getVoiceRatio (index);
}

void WaveSynthVoice::startNote (int note, float velocity, juce::SynthesiserSound* sound, int pitchWheel)
{
    ModulatorSynthVoice::startNote (note, velocity, sound, pitchWheel);

    auto* synth = static_cast<WaveSynth*> (getOwnerSynth());
    // Latched for the whole note: switching the second oscillator on or off is heard from the next
    // note on, so calculateBlock never runs an oscillator that was not started.
    secondOn = synth->isSecondOscillatorEnabled();

    // The engine-wide pitch factor is read once per note.
    const auto f = std::pow (2.0, (note + getTransposeAmount() - 69) / 12.0) * 440.0
                   * synth->getMainController()->getGlobalPitchFactor();
    const auto offset = (double) getStartEvent().getStartOffset();

    auto start = [offset] (Oscillator& o, double increment)
    {
        o.baseIncrement = o.currentIncrement = increment;
        const auto q = increment > 0.0 ? offset / o.getSampleRate() / increment : 0.0;
        o.phase = q - std::floor (q);
    };

    // The increment is in cycles per sample. Note 69 without transposition, at a global factor and
    // ratio of 1, gives 440 Hz, which at 44100 Hz is 440 / 44100, about 0.00998. Later ratio
    // changes do not touch the base increment of a sounding note.
    start (osc1, f * synth->getVoiceRatio (0) / osc1.getSampleRate());

    if (secondOn)
        start (osc2, f * synth->getVoiceRatio (1) / osc2.getSampleRate());

    // The base increments already contain the note's pitch, so uptimeDelta acts here as a plain
    // pitch factor, and 1.0 leaves the note as tuned.
    uptimeDelta = 1.0;
}

// Renders both oscillators into separate channels, applies the gain modulation to them, then
// blends and pans them through the scratch buffer, and runs the voice effects last so that they
// receive the finished stereo signal.
void WaveSynthVoice::calculateBlock (int startSample, int numSamples)
{
    auto* synth = static_cast<WaveSynth*> (getOwnerSynth());
    auto& chains = synth->getModulationChains();

    // The two pitch sources are indexed differently: these values count from the start of the
    // block, while the pointer of the second oscillator's chain already begins at startSample and
    // is read with i - startSample.
    const auto* pitch = synth->getVoicePitchValues();
    auto& osc2Entry = chains[3];
    const auto* osc2Pitch = osc2Entry.getReadPointerForVoiceValues (startSample);
    const auto osc2Constant = (double) osc2Entry.getConstantModulationValue();
    const auto u = (double) (float) uptimeDelta;
    const auto sync = synth->isHardSync() && secondOn;

    auto* left = voiceBuffer.getWritePointer (0);
    auto* right = voiceBuffer.getWritePointer (1);

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        const auto p = pitch != nullptr ? u * (double) pitch[i] : u;
        // Set before getSample so that the oscillator holds the increment belonging to this
        // sample.
        osc1.currentIncrement = p * osc1.baseIncrement;
        left[i] = osc1.getSample();

        const auto before = osc1.phase;
        osc1.phase += osc1.currentIncrement;
        // Removes whole cycles and keeps the phase within 0 ... 1, even when an increment exceeds
        // one cycle.
        osc1.phase -= std::floor (osc1.phase);

        if (secondOn)
        {
            // A null pointer means the chain has no per-sample values for this stretch; its single
            // constant value is used instead. This factor comes on top of p, so the second
            // oscillator follows the common pitch modulation too.
            const auto q = osc2Pitch != nullptr ? (double) osc2Pitch[i - startSample] : osc2Constant;
            osc2.currentIncrement = p * q * osc2.baseIncrement;
            right[i] = osc2.getSample();
            osc2.phase += osc2.currentIncrement;
            osc2.phase -= std::floor (osc2.phase);

            // A phase that became smaller has wrapped: from 0.95 with an increment of 0.1 it goes
            // to 0.05. The second oscillator has already advanced, so the reset makes its next
            // sample start a new cycle.
            if (sync && osc1.phase < before)
                osc2.phase = 0.0;
        }
        else
        {
            // A single oscillator goes to both channels equally; mix and pan are applied only when
            // the second one runs.
            right[i] = left[i];
        }
    }

    applyGainModulation (startSample, numSamples);

    if (secondOn)
    {
        auto& scratch = synth->getScratchBuffer();

        // Guards the copies against a stretch that ends beyond the scratch buffer. The scratch
        // uses the same sample positions as the voice buffer, hence startSample counts in the
        // test.
        if (scratch.getNumSamples() >= startSample + numSamples)
        {
            auto* a = scratch.getWritePointer (0);
            auto* b = scratch.getWritePointer (1);
            // Both signals must be saved first, because the final loop overwrites left and right
            // while each output needs both oscillators.
            juce::FloatVectorOperations::copy (a + startSample, left + startSample, numSamples);
            juce::FloatVectorOperations::copy (b + startSample, right + startSample, numSamples);

            auto& mixEntry = chains[2];
            const auto* m = mixEntry.getReadPointerForVoiceValues (startSample);

            if (m != nullptr)
            {
                for (int i = 0; i < numSamples; ++i)
                {
                    // A linear crossfade: m = 0.25 keeps 0.75 of the first oscillator and 0.25 of
                    // the second. The values begin at startSample, so m is indexed from 0.
                    b[startSample + i] *= m[i];
                    a[startSample + i] *= 1.0f - m[i];
                }
            }
            else
            {
                auto* mixChain = mixEntry.getChain();
                const auto active = ! mixChain->isBypassed() && mixChain->hasAnyActiveModulator();
                // A stored mix beyond 0 ... 1 would amplify the oscillators.
                auto mv = active ? mixEntry.getConstantModulationValue() : synth->getMix();
                // NaN has to be caught separately, since jlimit's comparisons would let it through
                // into the audio.
                mv = std::isnan (mv) ? 0.5f : juce::jlimit (0.0f, 1.0f, mv);
                juce::FloatVectorOperations::multiply (b + startSample, mv, numSamples);
                juce::FloatVectorOperations::multiply (a + startSample, 1.0f - mv, numSamples);
            }

            const auto pan1 = synth->getPan (0), pan2 = synth->getPan (1);
            // Each oscillator has its own pair of channel gains, read once per call, so a pan
            // change takes effect at the next call.
            const auto l1 = BalanceCalculator::getChannelGain (pan1, true), r1 = BalanceCalculator::getChannelGain (pan1, false);
            const auto l2 = BalanceCalculator::getChannelGain (pan2, true), r2 = BalanceCalculator::getChannelGain (pan2, false);

            for (int i = startSample; i < startSample + numSamples; ++i)
            {
                left[i] = a[i] * l1 + b[i] * l2;
                right[i] = a[i] * r1 + b[i] * r2;
            }
        }
    }

    synth->getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);
}

//==============================================================================
WaveSynth::WaveSynth (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices),
      WaveformComponent::Broadcaster (mc != nullptr ? mc->getGlobalUIUpdater() : nullptr)
{
    // No index is passed along, so a name's position in this list is what ties it to its
    // attribute. Keep the order in step with the parameter enum; storedOrder is a different order.
    for (const auto* name : { "OctaveTranspose1", "WaveForm1", "Detune1", "Pan1", "OctaveTranspose2", "WaveForm2",
                              "Detune2", "Pan2", "Mix", "EnableSecondOscillator", "PulseWidth1", "PulseWidth2",
                              "HardSync", "SemiTones1", "SemiTones2" })
        addParameterName (name);

    addEditorState ("MixChainShown");

    // These two become entries 2 and 3 of modChains, the positions that calculateBlock and
    // getChildProcessor use as fixed numbers. Adding a chain before them would shift both.
    modChains += { this, "Mix Modulation", ModulatorChain::BufferedChain::Normal, Modulation::GainMode };
    modChains += { this, "Osc2 Pitch Modulation", ModulatorChain::BufferedChain::Normal, Modulation::PitchMode };

    finaliseModulationChains();

    // calculateBlock reads one value per sample from these chains, so their control values have to
    // be expanded to audio rate.
    modChains[2].options.expandToAudioRate = true;
    modChains[3].options.expandToAudioRate = true;

    for (int i = 0; i < numVoices; ++i)
        addVoice (new WaveSynthVoice (this));

    addSound (new WaveSound());
}

WaveSynth::~WaveSynth() = default;

juce::String WaveSynth::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String WaveSynth::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

Processor* WaveSynth::getChildProcessor (int index)
{
    // Translates the child index into a chain entry: MixModulation gives 2 and
    // Osc2PitchModulation, the next index, gives 3.
    if (index == MixModulation || index == Osc2PitchModulation)
        return modChains[index - MixModulation + 2].getChain();

    return ModulatorSynth::getChildProcessor (index);
}

const Processor* WaveSynth::getChildProcessor (int index) const
{
    return const_cast<WaveSynth*> (this)->getChildProcessor (index);
}

float WaveSynth::getAttribute (int index) const
{
    switch (index)
    {
        case OctaveTranspose1:       return (float) octave1.load();
        case WaveForm1:              return (float) wave1.load();
        case Detune1:                return detune1.load();
        case Pan1:                   return pan1.load();
        case OctaveTranspose2:       return (float) octave2.load();
        case WaveForm2:              return (float) wave2.load();
        case Detune2:                return detune2.load();
        case Pan2:                   return pan2.load();
        case Mix:                    return mix.load();
        case EnableSecondOscillator: return secondOscillator.load() ? 1.0f : 0.0f;
        case PulseWidth1:            return (float) pulseWidth1.load();
        case PulseWidth2:            return (float) pulseWidth2.load();
        case HardSync:               return hardSync.load() ? 1.0f : 0.0f;
        case SemiTones1:             return (float) semi1.load();
        case SemiTones2:             return (float) semi2.load();
        // The generator's own parameters go to the base class; an index outside both ranges reads
        // -1.
        default:                     return juce::isPositiveAndBelow (index, (int) numModulatorSynthParameters) ? ModulatorSynth::getAttribute (index) : -1.0f;
    }
}

float WaveSynth::getDefaultValue (int index) const
{
    switch (index)
    {
        case WaveForm1:
        case WaveForm2:              return 3.0f;
        case Mix:
        case PulseWidth1:
        case PulseWidth2:            return 0.5f;
        case EnableSecondOscillator: return 1.0f;
        case OctaveTranspose1:
        case Detune1:
        case Pan1:
        case OctaveTranspose2:
        case Detune2:
        case Pan2:
        case HardSync:
        case SemiTones1:
        case SemiTones2:             return 0.0f;
        default:                     return juce::isPositiveAndBelow (index, (int) numModulatorSynthParameters) ? ModulatorSynth::getDefaultValue (index) : -1.0f;
    }
}

// Codes count from 1, so code 3 picks shapes[2], the sawtooth. For a code outside 1 ... 9 it
// returns false and leaves the shape argument unwritten, so callers must test the result first.
bool WaveSynth::shapeForCode (int code, Shape& shape) noexcept
{
    static constexpr Shape shapes[] = { Shape::Sine, Shape::Triangle, Shape::Sawtooth, Shape::Square, Shape::WhiteNoise,
                                        Shape::TrianglePulse, Shape::ModifiedSquare, Shape::TrapezoidFixed, Shape::TrapezoidVariable };

    if (code < 1 || code > 9)
        return false;

    shape = shapes[code - 1];
    return true;
}

// Multiplies the three tuning parts: one octave up, 7 semitones and 0 cents give 2 x 1.4983, about
// 2.997. A NaN detune or an overflowing power falls back to 1, the untransposed pitch.
double WaveSynth::getFrequencyRatio (int oscillator) const noexcept
{
    const auto semis = (double) (oscillator == 0 ? semi1 : semi2).load();
    const auto octaves = (double) (oscillator == 0 ? octave1 : octave2).load();
    const auto cents = (double) (oscillator == 0 ? detune1 : detune2).load();
    const auto r = std::pow (2.0, semis / 12.0) * std::pow (2.0, octaves) * std::pow (2.0, cents / 1200.0);
    return std::isfinite (r) ? r : 1.0;
}

void WaveSynth::updateRatio (int oscillator)
{
    voiceRatios[oscillator == 0 ? 0 : 1].store (getFrequencyRatio (oscillator), std::memory_order_relaxed);
}

void WaveSynth::setInternalAttribute (int index, float value)
{
    auto setShape = [this] (int oscillator, int code)
    {
        Shape shape;

        // An unknown code is still stored and reported by getAttribute, but the voices keep the
        // shape they had.
        if (shapeForCode (code, shape))
            for (int i = 0; i < getNumVoices(); ++i)
                if (auto* v = dynamic_cast<WaveSynthVoice*> (getVoiceUnlocked (i)))
                    v->getOscillator (oscillator).setShape (shape);

        markWaveformChanged();
    };

    auto setPulseWidth = [this] (int oscillator, std::atomic<double>& stored, float v)
    {
        // Store and voices receive the same limited value: 1.3 becomes 1.0 and NaN becomes 0.5.
        const auto pw = std::isnan (v) ? 0.5 : juce::jlimit (0.0, 1.0, (double) v);
        stored.store (pw);

        for (int i = 0; i < getNumVoices(); ++i)
            if (auto* voice = dynamic_cast<WaveSynthVoice*> (getVoiceUnlocked (i)))
                voice->getOscillator (oscillator).setPulseWidth (pw);
    };

    switch (index)
    {
        // The new value must be stored before updateRatio runs, because the ratio is computed from
        // the stored settings, not from the argument.
        case OctaveTranspose1:       octave1.store (truncatedAttribute (value)); updateRatio (0); break;
        case SemiTones1:             semi1.store (truncatedAttribute (value)); updateRatio (0); break;
        case Detune1:                detune1.store (value); updateRatio (0); break;
        case OctaveTranspose2:       octave2.store (truncatedAttribute (value)); updateRatio (1); break;
        case SemiTones2:             semi2.store (truncatedAttribute (value)); updateRatio (1); break;
        case Detune2:                detune2.store (value); updateRatio (1); break;
        case WaveForm1:              wave1.store (truncatedAttribute (value)); setShape (0, wave1.load()); break;
        case WaveForm2:              wave2.store (truncatedAttribute (value)); setShape (1, wave2.load()); break;
        case PulseWidth1:            setPulseWidth (0, pulseWidth1, value); break;
        case PulseWidth2:            setPulseWidth (1, pulseWidth2, value); break;
        case Pan1:                   pan1.store (value); break;
        case Pan2:                   pan2.store (value); break;
        case Mix:                    mix.store (value); break;
        case HardSync:               hardSync.store (value > 0.5f); break;
        case EnableSecondOscillator: secondOscillator.store (value > 0.5f); break;
        // Indices beyond the generator's parameters are ignored.
        default:
            if (juce::isPositiveAndBelow (index, (int) numModulatorSynthParameters))
                ModulatorSynth::setInternalAttribute (index, value);
            break;
    }
}

void WaveSynth::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    ModulatorSynth::prepareToPlay (sampleRate, samplesPerBlock);

    // The scratch buffer only grows: after a prepare with 512 samples, one with 256 keeps the 512,
    // which still satisfies the length test in calculateBlock.
    if (sampleRate != -1.0 && samplesPerBlock > scratch.getNumSamples())
    {
        scratch.setSize (2, samplesPerBlock);
        scratch.clear();
    }
}

juce::ValueTree WaveSynth::exportAsValueTree() const
{
    auto v = ModulatorSynth::exportAsValueTree();

    for (auto index : storedOrder)
        v.setProperty (getIdentifierForParameterIndex (index), (double) getAttribute (index), nullptr);

    return v;
}

void WaveSynth::restoreFromValueTree (const juce::ValueTree& v)
{
    ModulatorSynth::restoreFromValueTree (v);

    // Going through the setter also updates the ratios and the voices. A missing property is
    // restored as 0 rather than as the value from getDefaultValue: without a stored "Mix", the
    // first oscillator alone is heard.
    for (auto index : storedOrder)
        setInternalAttribute (index, ValueTreeReader::toFloat (v.getProperty (getIdentifierForParameterIndex (index), 0.0), 0.0f));
}

void WaveSynth::getWaveformTableValues (int displayIndex, const float** tableValues, int& numValues, float& normalizeValue)
{
    const auto code = (displayIndex == 1 ? wave2 : wave1).load();
    numValues = LfoModulator::TableSize;
    normalizeValue = 1.0f;
    // Maps table values from 0 ... 1 to -1 ... 1, so 0.25 is drawn at -0.5.
    scaleFunction = [] (float v) { return 2.0f * v - 1.0f; };

    // The nine shapes share five display tables, so variants such as 6 look like their basic
    // shape. A code outside 1 ... 9 leaves the caller's table pointer as it was, although
    // numValues is already set.
    switch (code)
    {
        case 1:  *tableValues = LfoModulator::getDisplayTable (LfoModulator::Sine); break;
        case 2:
        case 6:  *tableValues = LfoModulator::getDisplayTable (LfoModulator::Triangle); break;
        case 3:
        case 8:
        case 9:  *tableValues = LfoModulator::getDisplayTable (LfoModulator::Saw); break;
        case 4:
        case 7:  *tableValues = LfoModulator::getDisplayTable (LfoModulator::Square); break;
        case 5:  *tableValues = LfoModulator::getDisplayTable (LfoModulator::Random); break;
        default: break;
    }
}

} // namespace vantor
