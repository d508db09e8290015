#include "ui/views/displays/WaveformComponent.h"

namespace vantor
{

namespace
{
const juce::Identifier bufferLengthId ("BufferLength");
const juce::Identifier numChannelsId ("NumChannels");

constexpr int propertyBufferLength = 128;
} // namespace

//==============================================================================
WaveformComponent::Broadcaster::BroadcasterPropertyObject::BroadcasterPropertyObject (Broadcaster* b)
    : SimpleRingBuffer::PropertyObject (nullptr), broadcaster (b)
{
}

bool WaveformComponent::Broadcaster::BroadcasterPropertyObject::validateInt (const juce::Identifier& id, int& value) const
{
    auto force = [&value] (int wanted)
    {
        const auto wasValid = value == wanted;
        value = wanted;
        return wasValid;
    };

    if (id == bufferLengthId)
        return force (propertyBufferLength);

    if (id == numChannelsId)
        return force (1);

    return true;
}

void WaveformComponent::Broadcaster::BroadcasterPropertyObject::transformReadBuffer (juce::AudioSampleBuffer& readBuffer)
{
    auto* b = broadcaster.get();

    if (b == nullptr || readBuffer.getNumChannels() < 1 || readBuffer.getNumSamples() < propertyBufferLength)
        return;

    const float* values = nullptr;
    int numValues = 0;
    float normalize = 1.0f;
    b->getWaveformTableValues (0, &values, numValues, normalize);

    if (values != nullptr && numValues == propertyBufferLength)
        juce::FloatVectorOperations::copy (readBuffer.getWritePointer (0), values, numValues);
}

juce::Path WaveformComponent::Broadcaster::BroadcasterPropertyObject::createPath (juce::Range<int> sampleRange,
                                                                                  juce::Range<float> valueRange,
                                                                                  juce::Rectangle<float> targetBounds,
                                                                                  double startValue) const
{
    juce::ignoreUnused (sampleRange, valueRange);

    juce::Path p;
    auto* b = broadcaster.get();

    if (b == nullptr)
        return p;

    const float* values = nullptr;
    int numValues = 0;
    float normalize = 1.0f;
    b->getWaveformTableValues (0, &values, numValues, normalize);

    // Empty sub-paths keep the bounds spanning the full value range.
    p.startNewSubPath (0.0f, 0.0f);
    p.startNewSubPath (0.0f, -1.0f);
    p.startNewSubPath (0.0f, (float) -startValue);

    if (values != nullptr)
        for (int i = 0; i < numValues; ++i)
            p.lineTo ((float) i, -values[i]);

    if (! p.getBounds().isEmpty() && ! targetBounds.isEmpty())
        p.scaleToFit (targetBounds.getX(), targetBounds.getY(), targetBounds.getWidth(), targetBounds.getHeight(), false);

    return p;
}

//==============================================================================
WaveformComponent::Broadcaster::Updater::Updater (Broadcaster& b, PooledUIUpdater* u)
    : PooledUIUpdater::SimpleTimer (u, false), owner (b)
{
}

void WaveformComponent::Broadcaster::Updater::timerCallback()
{
    if (owner.dirty.exchange (false, std::memory_order_acq_rel))
        owner.updateData();
}

void WaveformComponent::Broadcaster::Updater::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var)
{
    // A moving read position is no change of the shape.
    if (type != ComplexDataUIUpdaterBase::EventType::DisplayIndex)
        owner.markWaveformChanged();
}

//==============================================================================
WaveformComponent::Broadcaster::Broadcaster (PooledUIUpdater* u)
    : updater (*this, u)
{
    // Started once the timer and everything its tick reads exist: modules
    // are built on the sample-loading thread, and a start request from
    // there may reach the message thread's tick at once.
    updater.start();
}

WaveformComponent::Broadcaster::~Broadcaster()
{
    masterReference.clear();
}

void WaveformComponent::Broadcaster::updateData()
{
    for (auto& weak : listeners)
    {
        auto* l = weak.get();

        if (l == nullptr)
            continue;

        const float* values = nullptr;
        int numValues = 0;
        float normalize = 1.0f;
        getWaveformTableValues (l->getWaveformDisplayIndex(), &values, numValues, normalize);

        if (values == nullptr)
            numValues = 0;

        l->waveformTableChanged (values, numValues, normalize);
    }
}

void WaveformComponent::Broadcaster::connectWaveformUpdaterToComplexUI (ComplexDataUIBase* d, bool enable)
{
    if (d == nullptr)
        return;

    if (! enable)
    {
        d->getUpdater().removeEventListener (&updater);
        return;
    }

    d->getUpdater().addEventListener (&updater);

    if (auto* rb = dynamic_cast<SimpleRingBuffer*> (d))
        rb->setPropertyObject (new BroadcasterPropertyObject (this));
}

void WaveformComponent::Broadcaster::suspendStateChanged (bool shouldBeSuspended)
{
    suspended = shouldBeSuspended;
    updater.startOrStop (! shouldBeSuspended);
}

void WaveformComponent::Broadcaster::addWaveformListener (Listener* l)
{
    if (l == nullptr)
        return;

    for (auto& w : listeners)
        if (w.get() == l)
            return;

    listeners.removeIf ([] (const juce::WeakReference<Listener>& w) { return w.get() == nullptr; });
    listeners.add (l);
}

void WaveformComponent::Broadcaster::removeWaveformListener (Listener* l)
{
    listeners.removeIf ([l] (const juce::WeakReference<Listener>& w) { return w.get() == l || w.get() == nullptr; });
}

} // namespace vantor
