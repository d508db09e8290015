/*
 * Binds the convolution engine to a node: parameter callbacks and the lifecycle calls pass into
 * ConvolutionEffectBase, and the engine asks back for its impulse through getImpulseBufferBase.
 * setExternalData takes the slot's view and then requests the reload that reads it.
 */
#include "nodes/convolution/ConvolutionNode.h"

namespace nodalis
{
namespace filters
{

convolution::convolution() = default;

convolution::~convolution()
{
    // Must run while this object is still a convolution: a reload calls getImpulseBufferBase,
    // which is pure virtual in the engine.
    cancelPendingReloads();
}

void convolution::createParameters (ParameterDataList& data)
{
    auto add = [&data] (const char* name, ParameterRange range, float defaultValue, double middle,
                        ParameterData::Callback::Function f, bool onOff)
    {
        ParameterData p (name, range);

        if (onOff)
            p.setParameterValueNames ({ "Off", "On" });

        // A middle of 0 means no skew, so a midpoint of 0 can't be asked for.
        if (middle != 0.0)
            p.setSkewForMidpoint (middle);

        p.defaultValue = defaultValue;
        p.callback = { nullptr, f };
        data.add (p);
    };

    add ("Gate", { 0.0, 1.0, 1.0 }, 1.0f, 0.0, [] (void* o, double v) { static_cast<convolution*> (o)->setGate (v); }, true);
    add ("Predelay", { 0.0, 1000.0, 1.0 }, 0.0f, 0.0, [] (void* o, double v) { static_cast<convolution*> (o)->setPredelayParameter (v); }, false);
    add ("Damping", { -100.0, 0.0, 0.1 }, 0.0f, -12.0, [] (void* o, double v) { static_cast<convolution*> (o)->setDampingParameter (v); }, false);
    add ("HiCut", { 20.0, 20000.0, 1.0 }, 20000.0f, 1000.0, [] (void* o, double v) { static_cast<convolution*> (o)->setHiCutParameter (v); }, false);
    add ("Multithread", { 0.0, 1.0, 1.0 }, 0.0f, 0.0, [] (void* o, double v) { static_cast<convolution*> (o)->setMultithread (v); }, true);

    // The void pointer must come from a convolution*, since the callbacks cast it straight back
    // and the class has two bases.
    for (int i = 0; i < data.size(); ++i)
        data.getReference (i).callback.obj = this;
}

void convolution::setPredelayParameter (double v)
{
    if ((float) v != getPredelay())
        setPredelay ((float) v);
}

void convolution::setDampingParameter (double v)
{
    // Compared as gains, because the engine keeps damping that way: -20 dB is tested as 0.1, and
    // -100 dB as 0.
    if (decibelsToGain ((float) v) != getDamping())
        setDamping ((float) v);
}

void convolution::setHiCutParameter (double v)
{
    if (v != getHiCut())
        setHiCut (v);
}

void convolution::prepare (PrepareSpecs specs)
{
    if (specs.blockSize == 1)
        Error::throwError (5, 0, 0);

    ConvolutionEffectBase::prepare (specs.sampleRate, specs.blockSize);
}

void convolution::reset()
{
    ConvolutionEffectBase::reset();
}

void convolution::process (ProcessData& d)
{
    ConvolutionEffectBase::process (d.channels, d.numSamples, d.numChannels);
}

void convolution::setExternalData (const ostrin::ExternalData& d, int index)
{
    // Comes before the reload, which reads externalData through getImpulseBufferBase.
    data::base::setExternalData (d, index);

    if (d.dataType == ostrin::ExternalData::DataType::numDataTypes || d.numSamples == 0 || d.numChannels == 0
        || d.data == nullptr)
        return;

    if (auto* file = dynamic_cast<vantor::MultiChannelAudioBuffer*> (d.obj))
        file->setDisabledXYZProviders ({ juce::Identifier ("SampleMap"), juce::Identifier ("SFZ") });

    triggerReload (juce::sendNotificationSync);
}

vantor::MultiChannelAudioBuffer::Ptr convolution::getImpulseBufferBase()
{
    // The returned Ptr is built before the lock is released; an empty slot or another object type
    // gives null.
    const vantor::SpinReadWriteLock::ScopedRead sl (viewLock);
    return dynamic_cast<vantor::MultiChannelAudioBuffer*> (externalData.obj);
}

} // namespace filters
} // namespace nodalis
