/*
 * Runs a chain of bell filters at multiples of a note's fundamental, with gains blended from two
 * slider packs. A voice start retunes a bank through retune, which takes over the band count and Q
 * and derives each band's frequency. Each rendered piece then goes through renderBank, which
 * blends the pack gains at the current crossfade and filters the buffer. Parameter setters leave
 * their values in atomics, and a playing module's banks pick them up at one of those two points.
 * The voice and monophonic modules differ mainly in which bank they hand to this shared code.
 */
#include "modules/effects/filters/HarmonicFilter.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/chains/ModuleTypeLists.h"
#include "frontend/events/VantorEvent.h"

#include <cmath>
#include <limits>

namespace vantor
{

namespace
{
// Registered in this order by the module constructor, so the order must match the Parameters enum.
const char* const parameterIds[] = { "NumFilterBands", "QFactor", "Crossfade", "SemiToneTranspose" };
const juce::Identifier numFilterBandsId ("NumFilterBands");
const juce::Identifier qFactorId ("QFactor");
// Spelled differently from the parameter name "SemiToneTranspose" above. This is the key that
// state is saved and loaded under, so unifying the two spellings would lose the transpose of
// stored trees.
const juce::Identifier semitoneTransposeId ("SemitoneTranspose");
const juce::Identifier leftPackId ("LeftSliderPackData");
const juce::Identifier rightPackId ("RightSliderPackData");
const juce::Identifier crossfadeValueId ("CrossfadeValue");
} // namespace

//==============================================================================
HarmonicBandBank::HarmonicBandBank() noexcept
{
    // The field defaults alone do not form a working filter (a1 is 0). With g = 0 and A = 1 this
    // yields a1 = 1 and a2 = a3 = m1 = 0, so an untuned band passes its input unchanged.
    for (auto& b : bands)
        updateCoefficients (b);
}

// Must run after every change of A, g or q, since process uses only the derived values. At the
// centre frequency the band-pass output is 1 / k times the input, so m1 = (A^2 - 1) k lifts the
// sum to exactly A^2. For +12 dB, A is about 1.995 and the peak factor about 3.98, whatever the Q.
void HarmonicBandBank::updateCoefficients (HarmonicBand& b) const noexcept
{
    const auto bandQ = juce::jmax ((float) minCoefficientQ, b.q);
    b.k = 1.0f / (b.A * bandQ);
    b.m1 = (b.A * b.A - 1.0f) * b.k;
    b.a1 = 1.0f / (1.0f + b.g * (b.g + b.k));
    b.a2 = b.g * b.a1;
    b.a3 = b.g * b.a2;
}

void HarmonicBandBank::setNumBands (int n) noexcept
{
    // The limit and the active count start out equal; setFrequency may then lower the active count
    // for a high note.
    numMax = numActive = juce::jlimit (1, maxBands, n);
    clearStates();
}

void HarmonicBandBank::clearStates() noexcept
{
    for (int i = 0; i < numActive; ++i)
        bands[(size_t) i].ic1eq = bands[(size_t) i].ic2eq = 0.0f;
}

void HarmonicBandBank::setGain (int index, float gainDb) noexcept
{
    if (! juce::isPositiveAndBelow (index, maxBands))
        return;

    auto& b = bands[(size_t) index];

    // This runs for each band in every piece, so an exact match skips the pow and sqrt. A new
    // band's gain of 0 dB already agrees with its A of 1.
    if (gainDb == b.gainDb)
    {
        b.changed = false;
        return;
    }

    b.gainDb = gainDb;
    b.changed = true;
    // Dividing by 40 instead of 20 makes A the square root of the linear gain; the coefficients
    // use A^2.
    b.A = std::pow (10.0f, gainDb / 40.0f);
    b.sqrtA = std::sqrt (b.A);
    updateCoefficients (b);
}

void HarmonicBandBank::setFrequency (double newBaseFrequency) noexcept
{
    // A base that is not positive would divide by 0 or below: the bank
    // keeps its tuning.
    if (! (newBaseFrequency > 0.0) || ! std::isfinite (newBaseFrequency) || ! (sampleRate > 0.0))
        return;

    // Kept so that applyRequestedBandCount can tune the bank again to the same note when the band
    // limit changes.
    baseFrequency = newBaseFrequency;

    // At 44100 Hz a fundamental of 5000 Hz gives 17640 / 5000 = 3.53, rounded to 4 bands, the
    // highest at 20000 Hz. At 100 Hz the ratio of 176.4 is cut to 16. The band limit then caps the
    // result.
    const auto n = std::nearbyint (juce::jlimit (1.0, (double) maxBands, sampleRate * 0.4 / newBaseFrequency));
    numActive = juce::jmin (numMax, (int) n);

    for (int i = 0; i < numActive; ++i)
    {
        auto& b = bands[(size_t) i];
        // A band at or past half the rate (the one band a very high
        // fundamental keeps) would turn g negative and the bell unstable:
        // it is tuned just below.
        const auto f = juce::jmin ((double) (i + 1) * newBaseFrequency, maxBandFrequencyRatio * sampleRate);
        b.g = std::tan ((float) (f / sampleRate) * juce::MathConstants<float>::pi);
        // The bank's Q reaches a band only here, so a setQ call has no effect until the next
        // setFrequency.
        b.q = (float) q;
        updateCoefficients (b);
    }
}

void HarmonicBandBank::process (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) noexcept
{
    if (buffer.getNumChannels() == 0 || numSamples <= 0)
        return;

    // copyFrom treats a source flagged as clear as silence, so the flag has to be down before the
    // copies at the end.
    buffer.setNotClear();
    auto* data = buffer.getWritePointer (0, startSample);

    for (int i = 0; i < numSamples; ++i)
    {
        auto s = data[i];

        for (int j = 0; j < numActive; ++j)
        {
            auto& b = bands[(size_t) j];
            // One step of a trapezoidal state-variable filter. Both band and low are computed from
            // the old states before either state is overwritten.
            const auto v = s - b.ic2eq;
            const auto band = b.a1 * b.ic1eq + b.a2 * v;
            const auto low = b.ic2eq + b.a2 * b.ic1eq + b.a3 * v;
            b.ic1eq = 2.0f * band - b.ic1eq;
            b.ic2eq = 2.0f * low - b.ic2eq;
            // The bell is the input plus a scaled band-pass, and the sum feeds the next band. At 0
            // dB m1 is 0, so the band adds nothing, yet its states keep following the signal.
            s += b.m1 * band;
        }

        data[i] = s;
    }

    // Whatever channels 1 and up held in this range is overwritten, not filtered.
    for (int c = 1; c < buffer.getNumChannels(); ++c)
        buffer.copyFrom (c, startSample, buffer, 0, startSample, numSamples);
}

//==============================================================================
BaseHarmonicFilter::BaseHarmonicFilter (MainController* mc)
    : SliderPackProcessor (mc, numPacks)
{
    // One slider per pack matches the initial band count index of 0, which stands for one band.
    for (int i = 0; i < numPacks; ++i)
        if (auto* p = getSliderPack (i))
        {
            p->setRange (-24.0, 24.0, 0.1);
            p->setNumSliders (1);
        }
}

BaseHarmonicFilter::~BaseHarmonicFilter() = default;

int BaseHarmonicFilter::getBandCountForIndex (int index) noexcept
{
    return juce::isPositiveAndBelow (index, 5) ? 1 << index : 0;
}

double BaseHarmonicFilter::getFundamental (const VantorEvent& e) const noexcept
{
    // Note 60 with a transpose of 12 counts as 72, and 440 x 2^(3 / 12) is about 523.25 Hz.
    const auto note = (double) e.getNoteNumber() + (double) e.getTransposeAmount() + (double) semitoneTranspose.load (std::memory_order_relaxed);
    auto f = 440.0 * std::pow (2.0, (note - 69.0) / 12.0);

    // Coarse detune counts in semitones and fine detune in hundredths of one; the test spares a
    // second pow for undetuned notes.
    if (e.getCoarseDetune() != 0 || e.getFineDetune() != 0)
        f *= std::pow (2.0, ((double) e.getCoarseDetune() + (double) e.getFineDetune() / 100.0) / 12.0);

    return f;
}

void BaseHarmonicFilter::setCrossfadeValue (double x)
{
    crossfade.store ((float) x, std::memory_order_relaxed);
    writeDisplay ((float) x);
}

void BaseHarmonicFilter::writeDisplay (float x)
{
    auto* a = getSliderPack (PackA);
    auto* b = getSliderPack (PackB);
    auto* mix = getSliderPack (MixPack);

    if (a == nullptr || b == nullptr || mix == nullptr)
        return;

    // The packs are read and written without waiting (this runs on the audio
    // thread as well): while another thread resizes one of them the display
    // waits for the next piece.
    float valuesA[HarmonicBandBank::maxBands], valuesB[HarmonicBandBank::maxBands], shown[HarmonicBandBank::maxBands];
    const auto numA = a->tryCopyValues (valuesA, HarmonicBandBank::maxBands);
    const auto numB = b->tryCopyValues (valuesB, HarmonicBandBank::maxBands);
    const auto numShown = mix->tryCopyValues (shown, HarmonicBandBank::maxBands);

    if (numA < 0 || numB < 0 || numShown < 0)
        return;

    // Pack A and the display pack set the length. Where pack B is shorter, its default value
    // stands in.
    const auto n = juce::jmin (numA, numShown);

    for (int i = 0; i < n; ++i)
    {
        // With A at 8 dB, B at -4 dB and x = 0.25 the display shows 6 - 1 = 5 dB.
        const auto v = valuesA[i] * (1.0f - x) + (i < numB ? valuesB[i] : b->getDefaultValue()) * x;

        // Writing only differing values avoids a notification for every slider in every piece.
        if (shown[i] != v)
            mix->trySetValue (i, v, juce::sendNotificationAsync);
    }
}

float BaseHarmonicFilter::getSharedAttribute (int index) const
{
    switch (index)
    {
        case NumFilterBands:    return (float) (bandCountIndex.load (std::memory_order_relaxed) + 1);
        case QFactor:           return (float) qFactor.load (std::memory_order_relaxed);
        case Crossfade:         return crossfade.load (std::memory_order_relaxed);
        case SemiToneTranspose: return (float) semitoneTranspose.load (std::memory_order_relaxed);
        default:                return 1.0f;
    }
}

void BaseHarmonicFilter::setSharedAttribute (int index, float v)
{
    // A NaN crossfade would spread through the gains into the filter states, which feed back on
    // themselves, so the old value stays instead.
    if (std::isnan (v))
        return;

    constexpr auto lowest = std::numeric_limits<int>::min() + 1;

    switch (index)
    {
        case NumFilterBands:
        {
            // The parameter counts from 1 and the index from 0: a value of 5 becomes index 4,
            // hence 16 bands. The index is stored even when it has no band count, so the parameter
            // reads back as set.
            const auto i = ValueTreeReader::clampToInt ((double) v - 1.0, lowest, 1 << 20, -1);
            bandCountIndex.store (i, std::memory_order_relaxed);
            const auto count = getBandCountForIndex (i);

            if (count > 0)
                for (int p = 0; p < numPacks; ++p)
                    if (auto* pack = getSliderPack (p))
                        pack->setNumSliders (count);

            // The limit matters beyond the range itself: setNumBands clamps to 1 ... 16, so a
            // request outside it would never equal the bank's limit, and applyRequestedBandCount
            // would clear the states in every piece.
            bandCountChanged (juce::jlimit (1, HarmonicBandBank::maxBands, count));
            break;
        }

        case QFactor:           qFactor.store ((double) v, std::memory_order_relaxed); break;
        case Crossfade:         setCrossfadeValue ((double) v); break;
        case SemiToneTranspose: semitoneTranspose.store (ValueTreeReader::clampToInt ((double) v, -128, 128, 0), std::memory_order_relaxed); break;
        default:                break;
    }
}

float BaseHarmonicFilter::getModulatedCrossfade (EffectProcessor& effect, int startSample)
{
    auto& chains = effect.getModulationChains();
    auto& bc = chains[0];
    const auto* chain = bc.getChain();

    // Without an active modulator the stored crossfade applies. Otherwise the chain's value
    // replaces it and is not multiplied by it.
    if (chain->isBypassed() || ! chain->hasAnyActiveModulator())
        return crossfade.load (std::memory_order_relaxed);

    // Only the value at the start of the piece is used, so the crossfade moves in steps from piece
    // to piece.
    const auto* values = bc.getReadPointerForVoiceValues (startSample);
    return values != nullptr ? values[0] : bc.getConstantModulationValue();
}

void BaseHarmonicFilter::renderBank (HarmonicBandBank& bank, juce::AudioSampleBuffer& buffer, int startSample, int numSamples, float x,
                                     bool updateDisplay)
{
    // Comes first because the number of active bands read below depends on it.
    applyRequestedBandCount (bank);

    if (updateDisplay)
        writeDisplay (x);

    // For a band count index outside 0 ... 4 this is 0: no gain is updated, but the bank still
    // filters with the gains it has.
    const auto n = juce::jlimit (0, HarmonicBandBank::maxBands, juce::jmin (getBandCount(), bank.getNumActiveBands()));
    auto* a = getSliderPack (PackA);
    auto* b = getSliderPack (PackB);

    // Read without waiting: while another thread resizes a pack the bank
    // keeps the gains it had for this piece.
    float valuesA[HarmonicBandBank::maxBands], valuesB[HarmonicBandBank::maxBands];

    if (a != nullptr && b != nullptr)
    {
        const auto numA = a->tryCopyValues (valuesA, n);
        const auto numB = b->tryCopyValues (valuesB, n);

        if (numA >= 0 && numB >= 0)
            for (int i = 0; i < n; ++i)
                bank.setGain (i, (i < numA ? valuesA[i] : a->getDefaultValue()) * (1.0f - x)
                                     + (i < numB ? valuesB[i] : b->getDefaultValue()) * x);
    }

    bank.process (buffer, startSample, numSamples);
}

void BaseHarmonicFilter::applyRequestedBandCount (HarmonicBandBank& bank) noexcept
{
    const auto n = requestedBands.load (std::memory_order_relaxed);

    if (bank.getMaxBands() == n)
        return;

    // This also clears the states, so a note that is sounding goes on with its filters starting
    // from rest.
    bank.setNumBands (n);

    // setNumBands makes all n bands active, including ones too high for the note; setting the
    // frequency again brings the count down and tunes the added bands. The base is 0 until the
    // first tuning, when there is nothing to restore.
    if (bank.getBaseFrequency() > 0.0)
        bank.setFrequency (bank.getBaseFrequency());
}

// The order counts: the band limit and the Q must be in the bank before setFrequency, which uses
// both.
void BaseHarmonicFilter::retune (HarmonicBandBank& bank, const VantorEvent& e)
{
    applyRequestedBandCount (bank);
    bank.clearStates();
    bank.setQ (qFactor.load (std::memory_order_relaxed));
    bank.setFrequency (getFundamental (e));
}

void BaseHarmonicFilter::exportSharedState (juce::ValueTree& v) const
{
    v.setProperty (numFilterBandsId, (double) getSharedAttribute (NumFilterBands), nullptr);
    v.setProperty (qFactorId, qFactor.load (std::memory_order_relaxed), nullptr);
    v.setProperty (semitoneTransposeId, semitoneTranspose.load (std::memory_order_relaxed), nullptr);

    // The cast is there only to call getSliderPack from a const method; the packs are just read.
    auto* self = const_cast<BaseHarmonicFilter*> (this);
    v.setProperty (leftPackId, self->getSliderPack (PackA)->toBase64String(), nullptr);
    v.setProperty (rightPackId, self->getSliderPack (PackB)->toBase64String(), nullptr);
    v.setProperty (crossfadeValueId, (double) crossfade.load (std::memory_order_relaxed), nullptr);
}

// The band count goes first because it resizes the packs that the texts then fill. The crossfade
// goes last because setting it blends both packs into the display, which should show the restored
// gains.
void BaseHarmonicFilter::restoreSharedState (const juce::ValueTree& v)
{
    const auto number = [&] (const juce::Identifier& id) { return ValueTreeReader::toFloat (v.getProperty (id), 0.0f); };

    setSharedAttribute (NumFilterBands, number (numFilterBandsId));
    setSharedAttribute (QFactor, number (qFactorId));
    setSharedAttribute (SemiToneTranspose, number (semitoneTransposeId));

    for (const auto& [id, pack] : { std::pair { leftPackId, (int) PackA }, std::pair { rightPackId, (int) PackB } })
    {
        const auto text = v.getProperty (id).toString();

        if (text.isNotEmpty())
            getSliderPack (pack)->fromBase64String (text);
    }

    setSharedAttribute (Crossfade, number (crossfadeValueId));
}

//==============================================================================
template <class EffectBase>
template <typename... BaseArgs>
HarmonicFilterModule<EffectBase>::HarmonicFilterModule (MainController* mc, const juce::String& id, BaseArgs... args)
    : EffectBase (mc, id, args...),
      BaseHarmonicFilter (mc)
{
    // Must be added before the chains are finalised, and as the first one: getModulatedCrossfade
    // and getChildProcessor both address it as chain 0.
    this->modChains += { this, "X-Fade Modulation", ModulatorChain::BufferedChain::Normal, Modulation::GainMode };
    this->finaliseModulationChains();

    for (const auto* p : parameterIds)
        this->addParameterName (p);

    this->setEditorState ("XFadeChainShown", false);
}

template <class EffectBase>
juce::String HarmonicFilterModule<EffectBase>::getName() const
{
    return ModuleTypeLists::getDisplayName (this->getType());
}

template <class EffectBase>
juce::String HarmonicFilterModule<EffectBase>::getDescription() const
{
    return ModuleTypeLists::getDescription (this->getType());
}

template <class EffectBase>
juce::ValueTree HarmonicFilterModule<EffectBase>::exportAsValueTree() const
{
    auto v = EffectBase::exportAsValueTree();
    exportSharedState (v);
    return v;
}

template <class EffectBase>
void HarmonicFilterModule<EffectBase>::restoreFromValueTree (const juce::ValueTree& v)
{
    // The base state is read before the shared state, the same order as in the export.
    EffectBase::restoreFromValueTree (v);
    restoreSharedState (v);
}

// The template's member definitions are in this source file, so other files can link only against
// the bases instantiated here. A further effect base needs its own line.
template class HarmonicFilterModule<VoiceEffectProcessor>;
template class HarmonicFilterModule<MonophonicEffectProcessor>;

//==============================================================================
HarmonicFilter::HarmonicFilter (MainController* mc, const juce::String& id, int numVoices)
    : HarmonicFilterModule (mc, id, numVoices),
      numBanks (juce::jlimit (0, maxVoiceBanks, numVoices))
{
    // A new bank allows 16 bands, while the initial parameter means one. The call cannot move into
    // BaseHarmonicFilter's constructor, where bandCountChanged is still pure virtual.
    bandCountChanged (1);

    for (auto& b : banks)
        b.setQ (12.0);
}

HarmonicFilter::~HarmonicFilter() = default;

HarmonicBandBank& HarmonicFilter::getBank (int voiceIndex) noexcept
{
    // The array has one element more than maxVoiceBanks. A negative index, or one from numBanks
    // up, ends at that last element, which all such voices share.
    return banks[(size_t) (juce::isPositiveAndBelow (voiceIndex, numBanks) ? voiceIndex : maxVoiceBanks)];
}

void HarmonicFilter::bandCountChanged (int bandsPerBank)
{
    // Stored first, since applyRequestedBandCount reads it back. While the module plays, each bank
    // takes the count over at its next voice start or piece.
    setRequestedBandCount (bandsPerBank);

    // Not yet playing: no audio thread uses the banks.
    if (! isPlaying())
        for (auto& b : banks)
            applyRequestedBandCount (b);
}

bool HarmonicFilter::prepareVoiceStates (int n)
{
    // Only noted here; the banks themselves are filled in commitVoiceStates.
    pendingBanks = juce::jlimit (0, maxVoiceBanks, n);
    return VoiceEffectProcessor::prepareVoiceStates (n);
}

void HarmonicFilter::commitVoiceStates() noexcept
{
    VoiceEffectProcessor::commitVoiceStates();

    for (int i = numBanks; i < pendingBanks; ++i)
    {
        // The spare bank carries the current sample rate, Q and band limit, so a copy is ready for
        // use. It may have filtered a voice itself, hence the cleared states. Going from 8 to 12
        // voices fills banks 8 ... 11.
        banks[(size_t) i] = banks[maxVoiceBanks];
        banks[(size_t) i].clearStates();
    }

    // The count only grows: a smaller request keeps the existing banks.
    numBanks = juce::jmax (numBanks, pendingBanks);
    pendingBanks = 0;
}

void HarmonicFilter::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    VoiceEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    for (int i = 0; i < numBanks; ++i)
        banks[(size_t) i].setSampleRate (sampleRate);

    // Banks between numBanks and the spare are skipped; they receive the rate with the copy in
    // commitVoiceStates.
    banks[maxVoiceBanks].setSampleRate (sampleRate);
}

void HarmonicFilter::startVoice (int voiceIndex, const VantorEvent& e)
{
    VoiceEffectProcessor::startVoice (voiceIndex, e);
    // Picks the one voice that drives the display, so that voices with different modulation do not
    // overwrite each other's blended gains.
    lastStartedVoice.store (voiceIndex, std::memory_order_relaxed);
    retune (getBank (voiceIndex), e);
}

void HarmonicFilter::applyEffect (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    const auto x = getModulatedCrossfade (*this, startSample);
    renderBank (getBank (voiceIndex), buffer, startSample, numSamples, x, voiceIndex == lastStartedVoice.load (std::memory_order_relaxed));
}

//==============================================================================
HarmonicMonophonicFilter::HarmonicMonophonicFilter (MainController* mc, const juce::String& id)
    : HarmonicFilterModule (mc, id)
{
    // Brings the bank from its default of 16 bands to the one band of the initial parameter, and
    // the next line gives it the initial QFactor.
    bandCountChanged (1);
    bank.setQ (12.0);
}

HarmonicMonophonicFilter::~HarmonicMonophonicFilter() = default;

void HarmonicMonophonicFilter::bandCountChanged (int bandsPerBank)
{
    setRequestedBandCount (bandsPerBank);

    if (! isPlaying())
        applyRequestedBandCount (bank);
}

void HarmonicMonophonicFilter::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MonophonicEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);
    bank.setSampleRate (sampleRate);
}

void HarmonicMonophonicFilter::startMonophonicVoice (const VantorEvent& e)
{
    MonophonicEffectProcessor::startMonophonicVoice (e);
    // The one bank follows the latest note: each voice start moves the filters for all voices
    // still sounding.
    retune (bank, e);
}

void HarmonicMonophonicFilter::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    // With a single bank, every piece may update the display.
    renderBank (bank, buffer, startSample, numSamples, getModulatedCrossfade (*this, startSample), true);
}

} // namespace vantor
