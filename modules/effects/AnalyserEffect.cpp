/*
 * Turns the two parameters into settings of the display ring buffer in slot 0 and feeds that
 * buffer from the audio callback. The preview type is kept in an atomic here, while the length
 * lives only in the ring buffer and is read back from it. Restoring a tree goes through the same
 * setters as a parameter change. Code that may run while a link replaces the ring holds a slot
 * read around both the lookup and the use.
 */
#include "modules/effects/AnalyserEffect.h"

#include "core/compression/ValueTreeReader.h"

#include <limits>

namespace vantor
{

namespace
{
const juce::Identifier previewTypeId ("PreviewType");
const juce::Identifier bufferSizeId ("BufferSize");
const juce::Identifier bufferLengthId ("BufferLength");

constexpr int ringChannels = 2;
} // namespace

AnalyserEffect::AnalyserEffect (MainController* mc, const juce::String& id)
    : ChildlessMasterEffect (mc, id),
      ProcessorWithStaticExternalData (mc, 0, 0)
{
    addParameterName (previewTypeId);
    addParameterName (bufferSizeId);

    finaliseModulationChains();
    setBufferSize (8192);
}

AnalyserEffect::~AnalyserEffect() = default;

//==============================================================================
float AnalyserEffect::getAttribute (int index) const
{
    switch (index)
    {
        case PreviewType: return (float) previewType.load();

        // Read from the ring itself, so this is the rounded length and not the number that was
        // asked for.
        case BufferSize:
        {
            // Any thread: a link may replace the ring meanwhile.
            const ScopedSlotRead sl (*this);
            auto* rb = const_cast<AnalyserEffect*> (this)->getDisplayBuffer (0);
            return rb != nullptr ? (float) ValueTreeReader::toInt (rb->getProperty (bufferLengthId), 0) : 0.0f;
        }

        default: return -1.0f;
    }
}

void AnalyserEffect::setInternalAttribute (int index, float newValue)
{
    // Converting a float outside the range of int is undefined in C++, so the value is clamped
    // before it becomes one.
    const auto n = ValueTreeReader::clampToInt (newValue, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0);

    switch (index)
    {
        case PreviewType: setPreviewType (n); break;
        case BufferSize:  setBufferSize (n); break;
        default:          break;
    }
}

void AnalyserEffect::setPreviewType (int type)
{
    // The exchange stores and compares in one step; an unchanged type returns before the ring
    // buffer is touched.
    if (previewType.exchange (type) == type)
        return;

    auto* rb = getDisplayBuffer (0);

    if (rb == nullptr)
        return;

    // Only 2, 3 and 4 choose a class; another type, such as 1, leaves the class index as it was.
    switch (type)
    {
        case 2: rb->setPropertyIndex (GoniometerClass); break;
        case 3: rb->setPropertyIndex (OscilloscopeClass); break;
        case 4: rb->setPropertyIndex (SpectrumClass); break;
        default: break;
    }

    // A class the registry does not make yet leaves the current object.
    if (SimpleRingBuffer::createPropertyObject (rb->getPropertyIndex(), nullptr) != nullptr)
        rb->refreshPropertyObject();
}

void AnalyserEffect::setBufferSize (int numSamples)
{
    auto* rb = getDisplayBuffer (0);

    if (rb == nullptr || numSamples <= 0)
        return;

    // Rounded up to a multiple of 4 (without overflowing).
    const auto rounded = numSamples > std::numeric_limits<int>::max() - 3 ? numSamples & ~3 : (numSamples + 3) & ~3;
    // 1002 + 3 = 1005, and clearing the low two bits gives 1004. Within 3 of the largest int the
    // sum would overflow, so those lengths round down: 2147483647 gives 2147483644.
    rb->setRingBufferSize (ringChannels, rounded);
}

//==============================================================================
void AnalyserEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    if (auto* rb = getDisplayBuffer (0))
        rb->setSamplerate (sampleRate);
}

void AnalyserEffect::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    // Held until the write is done, so the ring found on the next line stays the slot's ring.
    const ScopedSlotRead sl (*this);
    auto* rb = getDisplayBuffer (0);

    if (rb != nullptr && rb->isActive())
        rb->write (buffer, startSample, numSamples);
}

//==============================================================================
juce::ValueTree AnalyserEffect::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();
    v.setProperty (bufferSizeId, (double) getAttribute (BufferSize), nullptr);
    v.setProperty (previewTypeId, (double) getAttribute (PreviewType), nullptr);
    return v;
}

void AnalyserEffect::restoreFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree (v);

    // A missing size arrives as 0, which setBufferSize ignores; a missing type is stored as 0, not
    // as the constructor's 1.
    setInternalAttribute (BufferSize, ValueTreeReader::toFloat (v.getProperty (bufferSizeId), 0.0f));
    setInternalAttribute (PreviewType, ValueTreeReader::toFloat (v.getProperty (previewTypeId), 0.0f));
}

} // namespace vantor
