/*
 * Connects the convolution engine to the module tree: parameters are translated into the engine's
 * setters and getters, and the audio-file slot supplies the impulse. Gains are set in decibels but
 * read back from the engine as linear factors, so the getters convert them again. File events and
 * some parameters trigger a reload, for which the engine fetches the slot's buffer through
 * getImpulseBufferBase. On the audio thread, applyEffect records the input levels and then hands
 * the channel pointers to the engine.
 */
#include "modules/effects/ConvolutionEffect.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/debug/DebugLogger.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"

#include <cmath>
#include <limits>

namespace vantor
{

namespace
{
// In the order of the Parameters enum: the constructor registers the names in this order, and
// export and restore index the table by parameter.
const juce::Identifier parameterIds[] = { "DryGain", "WetGain", "Latency", "ImpulseLength", "ProcessInput",
                                          "UseBackgroundThread", "Predelay", "HiCut", "Damping", "FFTType" };

// What a restore reads: the bounds of a stored value and the value of a
// missing one.
struct StoredRange
{
    float min, max, missing;
};

// One row for each parameter, indexed like parameterIds; a new parameter needs a row at the same
// position in both.
const StoredRange storedRanges[] = {
    { -100.0f, 24.0f, 0.0f },   // DryGain
    { -100.0f, 24.0f, 0.0f },   // WetGain
    { 0.0f, 65536.0f, 0.0f },   // Latency
    { 0.0f, 1.0f, 0.0f },       // ImpulseLength
    { 0.0f, 1.0f, 0.0f },       // ProcessInput
    { 0.0f, 1.0f, 0.0f },       // UseBackgroundThread
    { 0.0f, 1000.0f, 0.0f },    // Predelay
    { 20.0f, 20000.0f, 20000.0f }, // HiCut
    { -100.0f, 0.0f, 0.0f },    // Damping
    { 0.0f, 16.0f, 0.0f },      // FFTType
};

// A gain of 0.5 gives about -6.02 dB. A gain of 0.000001 would be -120 dB and reads -100; zero and
// negative gains skip the logarithm and read -100 as well.
float toDecibels (float gain) noexcept
{
    return gain > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (gain)) : -100.0f;
}

int toInt (float value) noexcept
{
    return ValueTreeReader::clampToInt (value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0);
}

// Size of the pointer array on the audio thread's stack; channels beyond it are not handed to the
// engine.
constexpr int maxChannels = 32;
} // namespace

ConvolutionEffect::ConvolutionEffect (MainController* mc, const juce::String& id)
    : ChildlessMasterEffect (mc, id),
      AudioSampleProcessor (mc)
{
    for (const auto& p : parameterIds)
        addParameterName (p);

    // Kept so that the destructor unregisters from the same buffer that is registered with here.
    listenedBuffer = &getAudioFileBuffer();
    listenedBuffer->getUpdater().addEventListener (this);

    finaliseModulationChains();
}

ConvolutionEffect::~ConvolutionEffect()
{
    // Comes first, so that no reload still pending can run on a module that is being taken apart.
    cancelPendingReloads();

    if (listenedBuffer != nullptr)
        listenedBuffer->getUpdater().removeEventListener (this);
}

//==============================================================================
float ConvolutionEffect::getAttribute (int index) const
{
    switch (index)
    {
        case DryGain:             return toDecibels (getDryGain());
        case WetGain:             return toDecibels (getWetGain());
        case Latency:             return (float) getLatency();
        case ImpulseLength:       return 1.0f;
        case ProcessInput:        return getProcessInput() ? 1.0f : 0.0f;
        case UseBackgroundThread: return isUsingBackgroundThread() ? 1.0f : 0.0f;
        case Predelay:            return getPredelay();
        case HiCut:               return (float) getHiCut();
        case Damping:             return toDecibels (ConvolutionEffectBase::getDamping());
        case FFTType:             return (float) getFFTType();
        default:                  return 1.0f;
    }
}

float ConvolutionEffect::getDefaultValue (int index) const
{
    // These are the reported defaults, not what a restore uses for a missing value: DryGain
    // reports -100 here but restores as 0 dB, and ProcessInput reports 1 but restores as off.
    switch (index)
    {
        case DryGain:        return -100.0f;
        case ImpulseLength:
        case ProcessInput:   return 1.0f;
        case HiCut:          return 20000.0f;
        default:             return index >= 0 && index < numParameters ? 0.0f : 1.0f;
    }
}

void ConvolutionEffect::setInternalAttribute (int index, float newValue)
{
    switch (index)
    {
        // Only the upper end needs holding here, since the engine turns -100 dB and anything below
        // it into a gain of 0.
        case DryGain:             setDryGain (juce::jmin (newValue, 24.0f)); break;
        case WetGain:             setWetGain (juce::jmin (newValue, 24.0f)); break;
        case Latency:             setLatency (toInt (newValue)); break;
        // The value itself is dropped; setting this parameter only asks for a reload.
        case ImpulseLength:       triggerReload (juce::sendNotificationAsync); break;
        case ProcessInput:        setProcessInput (newValue >= 0.5f); break;
        case UseBackgroundThread: setUseBackgroundThread (newValue > 0.5f); break;
        case Predelay:            setPredelay (std::isfinite (newValue) ? juce::jmax (0.0f, newValue) : 0.0f); break;
        // The finite test comes before the limit, so an infinite value opens the filter fully at
        // 20000 Hz instead of being held at the nearer end. Predelay likewise falls back to 0.
        case HiCut:               setHiCut (std::isfinite (newValue) ? (double) juce::jlimit (20.0f, 20000.0f, newValue) : 20000.0); break;
        case Damping:             setDamping (juce::jmin (newValue, 0.0f)); break;
        case FFTType:             setFFTType (toInt (newValue)); break;
        default:                  break;
    }
}

//==============================================================================
void ConvolutionEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);
    ConvolutionEffectBase::prepare (sampleRate, samplesPerBlock);
}

void ConvolutionEffect::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    const DebugLogger::ScopedPerformanceWarning pw (this, DebugLogger::Location::ConvolutionRendering);

    float* channels[maxChannels] = {};
    const int numChannels = juce::jmin (maxChannels, buffer.getNumChannels());

    // The pointers already include startSample, so the engine is given only the sample count.
    for (int c = 0; c < numChannels; ++c)
        channels[c] = buffer.getWritePointer (c, startSample);

    // Measured before the engine runs, because it is handed pointers into this same buffer; the
    // display values are therefore input peaks.
    if (numChannels > 0)
        setDisplayValue (0, buffer.getMagnitude (0, startSample, numSamples));

    if (numChannels > 1)
        setDisplayValue (2, buffer.getMagnitude (1, startSample, numSamples));

    ConvolutionEffectBase::process (channels, numSamples, numChannels);
}

//==============================================================================
MultiChannelAudioBuffer::Ptr ConvolutionEffect::getImpulseBufferBase()
{
    // The slot read covers fetching the pointer; the returned Ptr holds its own reference and so
    // keeps the buffer alive after the lock is gone.
    const ScopedSlotRead sl (*this);
    return getAudioFile (0);
}

bool ConvolutionEffect::isCallingFromAudioThread() const noexcept
{
    // The engine's own test is asked first, then the kill-state handler. With no controller or no
    // handler built, the answer is false.
    if (ConvolutionEffectBase::isCallingFromAudioThread())
        return true;

    auto* mc = const_cast<ConvolutionEffect*> (this)->getMainController();
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;
    return guard != nullptr && guard->isAudioThread();
}

void ConvolutionEffect::bufferWasLoaded()
{
    triggerReload (juce::sendNotificationSync);
}

void ConvolutionEffect::bufferWasModified()
{
    triggerReload (juce::sendNotificationSync);
}

//==============================================================================
juce::ValueTree ConvolutionEffect::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();

    // Saves what getAttribute reports and not what was last set: ImpulseLength is saved as 1, and
    // UseBackgroundThread as the state in effect at that moment.
    for (int i = 0; i < numParameters; ++i)
        v.setProperty (parameterIds[i], (double) getAttribute (i), nullptr);

    AudioSampleProcessor::saveToValueTree (v);
    return v;
}

void ConvolutionEffect::restoreFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree (v);

    for (int i = 0; i < numParameters; ++i)
    {
        const auto& r = storedRanges[i];
        // Each value is held within its row before it reaches the setter: a stored HiCut of 5
        // arrives as 20, a missing one as 20000.
        setInternalAttribute (i, ValueTreeReader::toFloat (v.getProperty (parameterIds[i]), r.min, r.max, r.missing));
    }

    // Comes last, so that the impulse built from the loaded file uses the damping and hi-cut
    // restored above.
    AudioSampleProcessor::restoreFromValueTree (v);
}

} // namespace vantor
