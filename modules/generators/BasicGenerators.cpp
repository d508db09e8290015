/*
 * Renders a table-read sine, white noise and silence, each as a synthesiser whose constructor adds
 * its voices and one sound that accepts every note. Control reaches the sine through atomics: a
 * setter stores the attribute, then a value derived from it, either the frequency ratio or a
 * shaper factor. A voice picks up the ratio in startNote, which must run before calculateBlock
 * because it sets the position and the step, and reads the shaper factor on each render call. Sine
 * and noise write channel 0, copy it to channel 1, then apply gain and the voice effects; the
 * silent voice clears its buffer and runs the effects alone.
 */
#include "modules/generators/BasicGenerators.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "frontend/controller/MainController.h"

#include <cmath>
#include <limits>

namespace vantor
{

namespace
{
const juce::Identifier octaveId ("OctaveTranspose");
const juce::Identifier semiTonesId ("SemiTones");
const juce::Identifier useRatioId ("UseFreqRatio");
const juce::Identifier coarseId ("CoarseFreqRatio");
const juce::Identifier fineId ("FineFreqRatio");
const juce::Identifier saturationId ("SaturationAmount");

// The shaper factor of an amount: 1 or more shapes as 0.99, 0 or less (and
// NaN) not at all.
float shaperFactorFor (float a) noexcept
{
    // Written as a negated comparison so that NaN, which fails every comparison, also takes this
    // exit; a test for a <= 0 would let it through.
    if (! (a > 0.0f))
        return 0.0f;

    a = a >= 1.0f ? 0.99f : a;
    // The divisor stays above zero because 1 was replaced before. An amount of 0.5 gives 2 * 0.5 /
    // 0.5 = 2.
    return 2.0f * a / (1.0f - a);
}

// The display limits the amount to 0 ... 0.999.
float displayFactorFor (float a) noexcept
{
    if (! (a > 0.0f))
        return 0.0f;

    // Full amount gives 1.998 / 0.001, about 1998, where the audio factor gives 198, so the two
    // functions are not interchangeable.
    a = juce::jmin (a, 0.999f);
    return 2.0f * a / (1.0f - a);
}

struct SineTable
{
    SineTable()
    {
        // The 2048 entries span exactly one period: entry 512 is sin (pi / 2) = 1 and entry 1024
        // is back at zero. There is no extra entry at the end, so a reader that interpolates has
        // to wrap its second index.
        for (int i = 0; i < SineSynthVoice::TableSize; ++i)
            values[i] = (float) std::sin ((double) i * juce::MathConstants<double>::pi / 1024.0);
    }

    float values[SineSynthVoice::TableSize];
};
} // namespace

int truncatedAttribute (float value) noexcept
{
    // A plain cast from float to int is undefined for NaN and for values outside the range of int,
    // so the conversion goes through the limiting reader.
    return ValueTreeReader::toInt ((double) value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0);
}

//==============================================================================
SineSynthVoice::SineSynthVoice (ModulatorSynth* o)
    : ModulatorSynthVoice (o), table (getSineTable())
{
}

const float* SineSynthVoice::getSineTable() noexcept
{
    // A local static is built once, on the first call, even when several threads arrive together.
    // The voice constructor makes this call, so rendering only follows a stored pointer.
    static const SineTable t;
    return t.values;
}

void SineSynthVoice::startNote (int note, float velocity, juce::SynthesiserSound* sound, int pitchWheel)
{
    ModulatorSynthVoice::startNote (note, velocity, sound, pitchWheel);

    // The position counts table entries, not samples or seconds, so the event's offset is used
    // directly as an entry: 512 starts the note at the peak of the sine.
    uptime = (double) getStartEvent().getStartOffset();

    // The engine-wide pitch factor is read once per note.
    const auto f = std::pow (2.0, (note + getTransposeAmount() - 69) / 12.0) * 440.0
                   * getOwnerSynth()->getMainController()->getGlobalPitchFactor();
    // The fallback keeps the division below finite while no sample rate has been set.
    const auto rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    // The step is in table entries per output sample. Note 69 without transposition, at a pitch
    // factor and ratio of 1 and a rate of 44100, gives 440 / 44100 * 2048, about 20.43.
    uptimeDelta = f / rate * (double) TableSize * getFrequencyRatio();
}

double SineSynthVoice::getFrequencyRatio() const noexcept
{
    // The cast is unchecked, so the voice must belong to a SineSynth, as the voices added in that
    // class's constructor do.
    return static_cast<const SineSynth*> (getOwnerSynth())->getVoiceRatio();
}

void SineSynthVoice::calculateBlock (int startSample, int numSamples)
{
    auto* owner = getOwnerSynth();
    // May be null, in which case the step stays constant. Otherwise it is indexed like the voice
    // buffer, from startSample and not from zero.
    const auto* pitch = owner->getVoicePitchValues();
    auto* left = voiceBuffer.getWritePointer (0);

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        // The table position stays within one period: it would otherwise
        // pass the range of int after some minutes of a high note (seconds
        // with a large ratio).
        if (! (uptime >= 0.0 && uptime < (double) TableSize))
        {
            // fmod keeps the sign of its input, hence the added period on the next line: 2050
            // becomes 2, and -3 becomes 2045.
            uptime = std::fmod (uptime, (double) TableSize);
            uptime = uptime < 0.0 ? uptime + (double) TableSize : uptime;
            // Catches what the wrap cannot: a tiny negative remainder that rounds up to exactly
            // 2048, and the NaN that an infinite or NaN position yields. Both restart at entry 0,
            // so the cast to int below stays in range.
            uptime = uptime >= 0.0 && uptime < (double) TableSize ? uptime : 0.0;
        }

        const auto whole = (int) uptime;
        const auto frac = (float) (uptime - (double) whole);
        const auto index = whole & (TableSize - 1);
        // Position 10.25 reads 0.75 of entry 10 plus 0.25 of entry 11. The mask makes entry 0 the
        // neighbour of entry 2047; it works only while TableSize is a power of two.
        left[i] = (1.0f - frac) * table[index] + frac * table[(index + 1) & (TableSize - 1)];
        uptime += pitch != nullptr ? (double) pitch[i] * uptimeDelta : uptimeDelta;
    }

    if (auto* sine = dynamic_cast<SineSynth*> (owner))
    {
        // Read once per call, so one curve shapes the whole stretch even if the amount changes
        // meanwhile.
        const auto k = sine->getShaperFactor();

        if (k != 0.0f)
            for (int i = startSample; i < startSample + numSamples; ++i)
                left[i] = shaping::ShapeFunctions::saturate (left[i], k);
    }

    // The copy must come before gain and effects: done afterwards, it would overwrite channel 1
    // with the processed channel 0.
    voiceBuffer.copyFrom (1, startSample, voiceBuffer, 0, startSample, numSamples);
    applyGainModulation (startSample, numSamples);
    owner->getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);
}

//==============================================================================
SineSynth::Documentation::Documentation()
{
    title = "Sine Wave Generator";

    for (const auto* line : { "A simple and lightweight sine wave generator. It can be used to drive a FM Synthesiser, or stacked together for Additive Synthesis or used as simple enhancement of another sound.",
                              "It has two operating modes for the pitch definition :",
                              "",
                              "- **Musical**: in octaves / semitones.",
                              "- **Harmonics**: as harmonics compared to the root frequency.Use this mode for additive synthesis(it will allow to define the harmonic structure of the resulting sound more clearly.)",
                              "",
                              "> It also has a internal Wave - Shaper effect, that allows to quickly add some harmonics to dirten up the sound." })
        text << line << "\n";

    // The id strings passed below repeat the identifiers at the top of the file, so renaming an
    // attribute means changing both.
    const auto add = [this] (int index, const char* id, const char* name, const char* description)
    {
        parameters.add ({ index, id, name, description, {} });
    };

    add (OctaveTranspose, "OctaveTranspose", "Octave Transpose", "If the mode is set to Musical, this defines the coarse frequency.");
    add (SemiTones, "SemiTones", "Semitones", "If the mode is set to Musical, this defines the fine frequency in semitones.");
    add (UseFreqRatio, "UseFreqRatio", "Use Frequency Ratio", "Toggles between the two modes for the pitch definition.");
    add (CoarseFreqRatio, "CoarseFreqRatio", "Coarse Ratio", "If the mode is set to Harmonics, this defines the harmonic index(1 being the root frequency).");
    add (FineFreqRatio, "FineFreqRatio", "Fine Ratio", "If the mode is set to Harmonics, this defines the fine frequency(as factor).");
    add (SaturationAmount, "SaturationAmount", "Saturation", "The saturation amount for the internal wave shaper.Use this to quickly add some harmonics.");
}

SineSynth::SineSynth (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices),
      WaveformComponent::Broadcaster (mc != nullptr ? mc->getGlobalUIUpdater() : nullptr)
{
    finaliseModulationChains();

    // Listed in the order of the SpecialParameters enum, because saving and restoring look a name
    // up by its enum index.
    for (const auto& p : { octaveId, semiTonesId, useRatioId, coarseId, fineId, saturationId })
        addParameterName (p);

    updateParameterSlots();

    for (int i = 0; i < numVoices; ++i)
        addVoice (new SineSynthVoice (this));

    addSound (new SineWaveSound());
}

SineSynth::~SineSynth() = default;

juce::String SineSynth::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String SineSynth::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

std::unique_ptr<ProcessorDocumentation> SineSynth::createDocumentation() const
{
    return std::make_unique<Documentation>();
}

float SineSynth::getAttribute (int index) const
{
    switch (index)
    {
        case OctaveTranspose:  return (float) octave.load();
        case SemiTones:        return (float) semiTones.load();
        case UseFreqRatio:     return useRatio.load() ? 1.0f : 0.0f;
        case CoarseFreqRatio:  return coarse.load();
        case FineFreqRatio:    return fine.load();
        case SaturationAmount: return saturation.load();
        // Indices below the sine's own go to the base class, including negative ones; those past
        // the last attribute give -1.
        default:               return index < numModulatorSynthParameters ? ModulatorSynth::getAttribute (index) : -1.0f;
    }
}

float SineSynth::getDefaultValue (int index) const
{
    if (index >= 0 && index < numModulatorSynthParameters)
        return ModulatorSynth::getDefaultValue (index);

    switch (index)
    {
        case CoarseFreqRatio: return 1.0f;
        case OctaveTranspose:
        case SemiTones:
        case UseFreqRatio:
        case FineFreqRatio:
        case SaturationAmount: return 0.0f;
        // Unlike getAttribute, a negative index gives 0 here and does not reach the base class.
        default:              return index > SaturationAmount ? -1.0f : 0.0f;
    }
}

void SineSynth::setInternalAttribute (int index, float value)
{
    // The five tuning cases break out to the shared ratio update at the end; the other cases
    // return early because the ratio does not depend on them.
    switch (index)
    {
        case OctaveTranspose: octave.store (truncatedAttribute (value)); break;
        case SemiTones:       semiTones.store (truncatedAttribute (value)); break;
        case UseFreqRatio:    useRatio.store (value > 0.5f); break;
        case CoarseFreqRatio: coarse.store (value); break;
        case FineFreqRatio:   fine.store (value); break;
        case SaturationAmount:
            saturation.store (value);
            shaperFactor.store (shaperFactorFor (value));
            displayFactor.store (displayFactorFor (value));
            // Comes after the display factor is stored, so a redraw that follows reads the new
            // curve.
            markWaveformChanged();
            return;
        default:
            if (index < numModulatorSynthParameters)
                ModulatorSynth::setInternalAttribute (index, value);
            return;
    }

    updateRatio();
}

double SineSynth::getFrequencyRatio() const noexcept
{
    if (useRatio.load())
    {
        const auto c = (double) coarse.load();
        const auto f = (double) fine.load();
        const auto d = c - 1.0;

        // Catches a NaN coarse value, while a NaN or infinite fine value is caught by the isfinite
        // test on the result.
        if (std::isnan (d))
            return 1.0;

        // With fine at 0.5, coarse 3 gives 3.5 and coarse 1 gives 1.5. Below 1 each whole step
        // halves the power term: coarse 0 gives 0.5 + fine, and coarse -1 gives 0.25 + fine.
        const auto r = d == 0.0 ? 1.0 + f : (d > 0.0 ? c + f : std::pow (2.0, d) + f);
        return std::isfinite (r) ? r : 1.0;
    }

    // Stored transposes may be far beyond any audible range.
    const auto r = std::pow (2.0, (double) semiTones.load() / 12.0 + (double) octave.load());
    // Seven semitones with octave -1 give 2^(7/12 - 1), about 0.749. An exponent too large for a
    // double yields infinity, which becomes 1.
    return std::isfinite (r) ? r : 1.0;
}

void SineSynth::updateRatio()
{
    // Relaxed order is enough because the ratio is complete in itself: a voice that reads it needs
    // no other value stored along with it.
    voiceRatio.store (getFrequencyRatio(), std::memory_order_relaxed);
}

juce::ValueTree SineSynth::exportAsValueTree() const
{
    auto v = ModulatorSynth::exportAsValueTree();

    for (int i = OctaveTranspose; i < numSineSynthParameters; ++i)
        v.setProperty (getIdentifierForParameterIndex (i), (double) getAttribute (i), nullptr);

    return v;
}

void SineSynth::restoreFromValueTree (const juce::ValueTree& v)
{
    ModulatorSynth::restoreFromValueTree (v);

    // Going through the setter also rebuilds the ratio and both shaper factors, which are not
    // saved themselves.
    for (int i = OctaveTranspose; i < numSineSynthParameters; ++i)
        setInternalAttribute (i, ValueTreeReader::toFloat (v.getProperty (getIdentifierForParameterIndex (i), 0.0), 0.0f));
}

void SineSynth::getWaveformTableValues (int, const float** tableValues, int& numValues, float& normalizeValue)
{
    const auto k = getDisplayShaperFactor();

    // A step of pi / 64 lets the 128 points cover one full period, with the peak at point 32.
    for (int i = 0; i < DisplaySize; ++i)
        display[i] = shaping::ShapeFunctions::saturate ((float) std::sin ((double) i / 64.0 * juce::MathConstants<double>::pi), k);

    *tableValues = display;
    // The caller receives a pointer to the member array, not a copy: it is valid as long as the
    // synthesiser lives, and the next call overwrites its contents.
    numValues = DisplaySize;
    normalizeValue = 1.0f;
}

//==============================================================================
void NoiseVoice::startNote (int note, float velocity, juce::SynthesiserSound* sound, int pitchWheel)
{
    ModulatorSynthVoice::startNote (note, velocity, sound, pitchWheel);
    // The position merely counts samples here; the noise does not depend on it. The generator
    // state is not reset, so a new note continues the voice's random sequence.
    uptimeDelta = 1.0;
}

int NoiseVoice::nextRandom() noexcept
{
    // A 32-bit xorshift step. A state of zero would stay zero for ever, so the seed must not be
    // zero; from any other value zero is never reached. The shifts rely on the state being
    // unsigned.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (int) (state >> 17); // 15 bits: 0 ... 32767
}

void NoiseVoice::calculateBlock (int startSample, int numSamples)
{
    auto* left = voiceBuffer.getWritePointer (0);

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        // Dividing by 32767 makes both ends reachable: 0 maps to -1 and 32767 to 1.
        left[i] = (float) nextRandom() / 32767.0f * 2.0f - 1.0f;
        uptime += uptimeDelta;
    }

    voiceBuffer.copyFrom (1, startSample, voiceBuffer, 0, startSample, numSamples);
    applyGainModulation (startSample, numSamples);
    getOwnerSynth()->getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);
}

NoiseSynth::NoiseSynth (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices)
{
    finaliseModulationChains();

    for (int i = 0; i < numVoices; ++i)
        addVoice (new NoiseVoice (this));

    addSound (new NoiseSound());

    // The noise voice reads no pitch values, so modulating pitch would not change its sound.
    getPitchChain()->setBypassed (true, dispatch::dontSendNotification);
}

juce::String NoiseSynth::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String NoiseSynth::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

//==============================================================================
void SilentVoice::calculateBlock (int startSample, int numSamples)
{
    // The voice effects process this buffer in place of a signal, so earlier content must go
    // first. No gain modulation follows, in line with the gain chain bypassed in the constructor.
    voiceBuffer.clear (startSample, numSamples);
    getOwnerSynth()->getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);
}

void SilentVoice::checkRelease()
{
    const auto killGain = getKillGain();
    // A fade gain under 0.001, which is -60 dB, counts as finished.
    const auto killFinished = isBeingKilled() && std::abs (killGain) < 0.001f;

    // With a ringing effect, a voice being killed lives on until its fade is finished, and one not
    // being killed until the effect stops ringing.
    if (killFinished || ! getOwnerSynth()->getEffectChain()->hasTailingVoiceEffects())
        resetVoice();
}

SilentSynth::SilentSynth (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices)
{
    finaliseModulationChains();

    getGainChain()->setBypassed (true, dispatch::dontSendNotification);
    getPitchChain()->setBypassed (true, dispatch::dontSendNotification);

    for (int i = 0; i < numVoices; ++i)
        addVoice (new SilentVoice (this));

    addSound (new SilentSound());
}

juce::String SilentSynth::getName() const { return ModuleTypeLists::getDisplayName (getClassType()); }
juce::String SilentSynth::getDescription() const { return ModuleTypeLists::getDescription (getClassType()); }

void SilentSynth::preVoiceRendering (int startSample, int numSamples)
{
    // The voices call renderVoice on this same chain afterwards, so its step for the block is
    // still needed although the synthesiser makes no sound itself.
    getEffectChain()->renderVoiceEffectChains (startSample, numSamples);
}

} // namespace vantor
