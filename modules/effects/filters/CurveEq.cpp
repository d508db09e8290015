/*
 * Runs the signal through a list of filter bands in series and then copies the result to a ring
 * buffer for the spectrum display. Parameters have one flat index, band x BandOffset + field,
 * which getAttribute, setInternalAttribute and the value tree share. Adding, removing and
 * restoring bands take the audio lock first and then, briefly, the band lock for writing;
 * rendering and parameter access hold the band lock for reading. After each such change numBands,
 * the listeners and the parameter slots are brought up to date.
 */
#include "modules/effects/filters/CurveEq.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/threads/LockHelpers.h"

#include <cmath>

namespace vantor
{

namespace
{
// The value tree does not use these names: it stores the values by flat index, see bandPropertyId.
const char* const parameterIds[] = { "Gain", "Freq", "Q", "Enabled", "Type", "BandOffset" };
const juce::Identifier numFiltersId ("NumFilters");
const juce::Identifier fftEnabledId ("FFTEnabled");

constexpr int changeMessageSlot = 4;

// The index is the flat parameter index and not the band's number, so each band fills BandOffset
// properties.
juce::Identifier bandPropertyId (int index)
{
    return juce::Identifier ("Band" + juce::String (index));
}

// A factor of 2 gives about 6.02 dB. Zero and negative factors, which have no logarithm, answer
// the floor of -100 dB.
float gainToDecibels (double factor)
{
    return factor > 0.0 ? juce::jmax (-100.0f, (float) (20.0 * std::log10 (factor))) : -100.0f;
}
} // namespace

CurveEq::CurveEq (MainController* mc, const juce::String& id)
    : ChildlessMasterEffect (mc, id),
      ProcessorWithStaticExternalData (mc, 0, 0)
{
    // A single routed channel is processed as a one-channel buffer.
    getMatrix().setNumAllowedConnections (-1);

    finaliseModulationChains();

    for (const auto* p : parameterIds)
        addParameterName (p);

    if (auto* rb = getDisplayBuffer (0))
    {
        rb->setPropertyIndex (spectrumPropertyClass);

        if (SimpleRingBuffer::createPropertyObject (spectrumPropertyClass, nullptr) != nullptr)
            rb->refreshPropertyObject();

        rb->setRingBufferSize (2, spectrumBufferSize);
        // Stays off until enableSpectrumAnalyser, so applyEffect skips the copy.
        rb->setActive (false);
    }

    bandLock.setEnabled (true);
    // There are no bands yet, hence no parameters; bandListChanged passes the real number later.
    updateParameterSlots (0);
}

CurveEq::~CurveEq() = default;

//==============================================================================
std::unique_ptr<CurveEq::Band> CurveEq::createBand() const
{
    auto band = std::make_unique<Band>();
    auto& f = band->filter;
    f.setSmoothing (bandSmoothingTime);
    f.setNumChannels (2);
    f.setSampleRate (44100.0);

    const auto rate = lastSampleRate.load (std::memory_order_relaxed);

    // The rate is not known before the first prepare; until then the band keeps 44.1 kHz, and
    // prepareToPlay corrects it.
    if (rate > 0.0)
        f.setSampleRate (rate);

    f.reset();
    return band;
}

// Call this after the list and numBands have changed, as the slots are set up from the current
// parameter count.
void CurveEq::bandListChanged()
{
    sendOtherChangeMessage (changeMessageSlot, dispatch::sendNotificationAsync);
    updateParameterSlots (getNumParameters());
}

void CurveEq::addFilterBand (double frequency, double gainFactor)
{
    auto* mc = getMainController();
    const LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock, mc != nullptr);

    // Built before the write lock is taken, so that readers wait only for the insertion.
    auto band = createBand();
    band->filter.setType (StaticBiquadSubType::Peak);
    band->filter.setGain (gainFactor);
    band->filter.setFrequency (frequency);

    // The new band starts at its values, with no ramp from the defaults.
    band->filter.reset();

    int index = 0;

    {
        const SpinReadWriteLock::ScopedWrite w (bandLock);
        // The list owns its bands, so the unique_ptr gives its band up here.
        bands.add (band.release());
        index = bands.size() - 1;
        numBands.store (bands.size(), std::memory_order_release);
    }

    // Sent once the band is in the list and the write lock is gone, so a listener can look it up
    // under this index.
    sendBroadcasterMessage ("BandAdded", index);
    bandListChanged();
}

void CurveEq::removeFilterBand (int index)
{
    auto* mc = getMainController();
    const LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock, mc != nullptr);

    std::unique_ptr<Band> removed;

    {
        const SpinReadWriteLock::ScopedWrite w (bandLock);

        if (juce::isPositiveAndBelow (index, bands.size()))
        {
            // Takes the band out without deleting it. Later bands move down one place, so the flat
            // indexes of their parameters drop by BandOffset.
            removed.reset (bands.removeAndReturn (index));
            numBands.store (bands.size(), std::memory_order_release);
        }
    }

    // Deleted outside the band lock; the message carries the index asked
    // for, also for one outside the list.
    removed.reset();
    sendBroadcasterMessage ("BandRemoved", index);
    bandListChanged();
}

CurveEq::BandFilter* CurveEq::getFilterBand (int index) const
{
    const SpinReadWriteLock::ScopedRead r (bandLock);
    // The array answers null for an index outside the list, negative ones included, so no range
    // check is needed.
    auto* b = bands[index];
    return b != nullptr ? &b->filter : nullptr;
}

bool CurveEq::isBandEnabled (int index) const
{
    const SpinReadWriteLock::ScopedRead r (bandLock);
    auto* b = bands[index];
    return b != nullptr && b->enabled.load (std::memory_order_relaxed);
}

FilterDataObject::CoefficientData CurveEq::getBandCoefficients (int index) const
{
    const SpinReadWriteLock::ScopedRead r (bandLock);
    auto* b = bands[index];
    return b != nullptr ? b->filter.getCurveCoefficients() : FilterDataObject::CoefficientData();
}

void CurveEq::enableSpectrumAnalyser (bool shouldBeEnabled)
{
    {
        const ScopedSlotRead sl (*this);

        if (auto* rb = getDisplayBuffer (0))
            rb->setActive (shouldBeEnabled);
    }

    sendBroadcasterMessage ("FFTEnabled", shouldBeEnabled);
}

bool CurveEq::isSpectrumAnalyserEnabled() const
{
    const ScopedSlotRead sl (*this);
    auto* rb = const_cast<CurveEq*> (this)->getDisplayBuffer (0);
    return rb != nullptr && rb->isActive();
}

void CurveEq::sendBroadcasterMessage (const juce::String& type, const juce::var& value, juce::NotificationType n)
{
    broadcaster.sendMessage (n, type, value);
}

//==============================================================================
float CurveEq::getAttribute (int index) const
{
    // Checked before the division, which rounds towards zero: -1 / BandOffset would pick the first
    // band.
    if (index < 0)
        return 0.0f;

    const SpinReadWriteLock::ScopedRead r (bandLock);
    const auto* b = bands[index / BandOffset];

    if (b == nullptr)
        return 0.0f;

    const auto& f = b->filter;

    switch (index % BandOffset)
    {
        // The targets are read, so a value just set is answered at once and not while it is still
        // gliding.
        case Gain:    return gainToDecibels (f.getTargetGain());
        case Freq:    return (float) f.getTargetFrequency();
        case Q:       return (float) f.getTargetQ();
        case Enabled: return b->enabled.load (std::memory_order_relaxed) ? 1.0f : 0.0f;
        case Type:    return (float) f.getType();
        default:      return 0.0f;
    }
}

void CurveEq::setInternalAttribute (int index, float v)
{
    // Only -1 is dropped without a message. Any other index that matches no band changes nothing
    // but still sends the one below.
    if (index == -1)
        return;

    if (index >= 0)
    {
        // Keeps the band from being removed while its values are written.
        const SpinReadWriteLock::ScopedRead r (bandLock);

        if (auto* b = bands[index / BandOffset])
        {
            auto& f = b->filter;

            switch (index % BandOffset)
            {
                // The inverse of gainToDecibels: 6 dB gives 10^0.3, about 1.995. At -100 dB and
                // below the factor is 0, which reads back as -100.
                case Gain:    f.setGain (v > -100.0f ? std::pow (10.0, (double) v * 0.05) : 0.0); break;
                case Freq:    f.setFrequency ((double) v); break;
                case Q:       f.setQ ((double) v); break;
                case Enabled: b->enabled.store (v >= 0.5f, std::memory_order_relaxed); break;
                case Type:    f.setType (ValueTreeReader::clampToInt ((double) v, 0, 5, StaticBiquadSubType::LowPass)); break;
                default:      break;
            }
        }
    }

    sendOtherChangeMessage (changeMessageSlot, dispatch::sendNotificationAsync);
}

//==============================================================================
void CurveEq::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    auto* mc = getMainController();
    // The audio lock is needed only once the effect is on air.
    const LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock, mc != nullptr && isOnAir());

    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    if (auto* rb = getDisplayBuffer (0))
        rb->setSamplerate (sampleRate);

    // With an unchanged rate the filters are left alone. A new rate is stored as well, for the
    // bands createBand builds later.
    if (sampleRate != lastSampleRate.load (std::memory_order_relaxed))
    {
        lastSampleRate.store (sampleRate, std::memory_order_relaxed);

        const SpinReadWriteLock::ScopedRead r (bandLock);

        for (auto* b : bands)
            b->filter.setSampleRate (sampleRate);
    }
}

void CurveEq::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    const auto numChannels = buffer.getNumChannels();

    if (numChannels == 0 || numSamples <= 0)
        return;

    {
        const SpinReadWriteLock::ScopedRead r (bandLock);

        // The block is cut into pieces of at most renderPieceSize samples, and the last one takes
        // the rest: at a size of 64, 150 samples would run as 64, 64 and 22.
        for (int pos = 0; pos < numSamples; pos += renderPieceSize)
        {
            const auto n = juce::jmin (renderPieceSize, numSamples - pos);
            // Refers to the buffer's own memory, so each band filters in place and the next one
            // gets its output.
            juce::AudioSampleBuffer piece (buffer.getArrayOfWritePointers(), numChannels, startSample + pos, n);
            bool filtered = false;

            for (auto* b : bands)
            {
                if (! b->enabled.load (std::memory_order_relaxed))
                    continue;

                FilterBlockData d (piece);
                b->filter.process (d);
                filtered = true;
            }

            // The bands wrote through the piece, which has its own clear flag.
            if (filtered)
                buffer.setNotClear();
        }
    }

    // Comes after the bands, so the display gets the filtered signal, or the plain input if no
    // band is enabled.
    const ScopedSlotRead sl (*this);
    auto* rb = getDisplayBuffer (0);

    if (rb != nullptr && rb->isActive())
        rb->write (buffer, startSample, numSamples);
}

//==============================================================================
juce::ValueTree CurveEq::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();
    const auto n = getNumFilterBands();
    v.setProperty (numFiltersId, n, nullptr);

    // Two bands write "Band0" up to "Band" + (2 x BandOffset - 1), in the order the restore reads
    // them.
    for (int i = 0; i < n * BandOffset; ++i)
        v.setProperty (bandPropertyId (i), (double) getAttribute (i), nullptr);

    v.setProperty (fftEnabledId, isSpectrumAnalyserEnabled(), nullptr);
    return v;
}

void CurveEq::restoreFromValueTree (const juce::ValueTree& v)
{
    auto* mc = getMainController();
    const LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock, mc != nullptr);

    MasterEffectProcessor::restoreFromValueTree (v);

    // A damaged count would build bands without end: it is limited to more
    // than any editor shows.
    const auto n = ValueTreeReader::toInt (v.getProperty (numFiltersId), 0, maxNumBands, 0);

    juce::OwnedArray<Band> newBands;

    for (int i = 0; i < n; ++i)
        newBands.add (createBand().release());

    {
        const SpinReadWriteLock::ScopedWrite w (bandLock);
        // After the swap newBands holds the old bands.
        bands.swapWith (newBands);
        numBands.store (bands.size(), std::memory_order_release);
    }

    // The old bands go outside the band lock.
    newBands.clear();

    // Has to follow the swap, because the setter writes to the bands in the live list. A missing
    // value counts as 0, which means 0 dB for the gain and off for "Enabled".
    for (int i = 0; i < n * BandOffset; ++i)
        setInternalAttribute (i, ValueTreeReader::toFloat (v.getProperty (bandPropertyId (i)), 0.0f));

    enableSpectrumAnalyser (ValueTreeReader::toInt (v.getProperty (fftEnabledId), 0) != 0);
    bandListChanged();
}

} // namespace vantor
