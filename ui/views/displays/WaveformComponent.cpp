/*
 * Carries a module's table of values to the displays that draw it. A change only sets a flag; the
 * pooled timer's tick clears it, and updateData then fetches each table and pushes pointer, count
 * and factor to the listeners, which rebuild their path at once. Painting just draws the stored
 * path, so the shape is worked out on a change or a resize and not at every repaint. The values
 * stay in the module's memory: a display holds a bare pointer and checks its weak reference to the
 * broadcaster before reading through it.
 */
#include "ui/views/displays/WaveformComponent.h"

#include "core/tree/Processor.h"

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
    // The old value is compared before it is overwritten, so the caller ends up with the wanted
    // value either way and learns whether it had to change: 512 becomes 128 and gives false, 128
    // stays and gives true.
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

    // The copy below writes 128 floats into channel 0, so a smaller buffer must not get past this
    // point.
    if (b == nullptr || readBuffer.getNumChannels() < 1 || readBuffer.getNumSamples() < propertyBufferLength)
        return;

    // Preset because a module without a table may leave them untouched; the null pointer then
    // skips the copy.
    const float* values = nullptr;
    int numValues = 0;
    float normalize = 1.0f;
    b->getWaveformTableValues (0, &values, numValues, normalize);

    // The values go over as they are: neither the normalisation factor nor the scale function is
    // applied here.
    if (values != nullptr && numValues == propertyBufferLength)
        juce::FloatVectorOperations::copy (readBuffer.getWritePointer (0), values, numValues);
}

juce::Path WaveformComponent::Broadcaster::BroadcasterPropertyObject::createPath (juce::Range<int> sampleRange,
                                                                                  juce::Range<float> valueRange,
                                                                                  juce::Rectangle<float> targetBounds,
                                                                                  double startValue) const
{
    // The path covers the whole table, whatever ranges the caller asks for.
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

    // Screen y grows downwards, hence the minus: a value of 1 lands at y = -1. The first line
    // starts from the sub-path at -startValue, which joins the curve to the start value at x = 0.
    if (values != nullptr)
        for (int i = 0; i < numValues; ++i)
            p.lineTo ((float) i, -values[i]);

    // With fewer than two values x stays at 0 and the bounds have no width to divide by, so the
    // path is returned unscaled. Otherwise x and y are stretched independently to fill the target.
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
    // The flag is cleared before the tables are read, so a mark arriving during updateData
    // survives until the next tick. Several marks between two ticks give one update.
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
    // Turns the weak references to this object null before its members go, so that displays
    // outliving the module find no broadcaster.
    masterReference.clear();
}

void WaveformComponent::Broadcaster::updateData()
{
    for (int i = 0; i < getNumWaveformDisplays(); ++i)
    {
        const float* values = nullptr;
        int numValues = 0;
        float normalize = 1.0f;
        getWaveformTableValues (i, &values, numValues, normalize);

        // A count without a table is dropped, so that listeners get null and 0 together.
        if (values == nullptr)
            numValues = 0;

        // A display may leave the list while it redraws.
        const auto registered = listeners;

        // The copy may hold a display that an earlier callback deleted; its weak reference gives
        // null and it is skipped.
        for (auto& weak : registered)
            if (auto* l = weak.get(); l != nullptr && l->getWaveformDisplayIndex() == i)
                l->waveformTableChanged (values, numValues, normalize);
    }
}

void WaveformComponent::Broadcaster::connectWaveformUpdaterToComplexUI (ComplexDataUIBase* d, bool enable)
{
    if (d == nullptr)
        return;

    if (! enable)
    {
        // A property object installed on a ring buffer stays there; it refers to the broadcaster
        // weakly and copes with its end.
        d->getUpdater().removeEventListener (&updater);
        return;
    }

    d->getUpdater().addEventListener (&updater);

    if (auto* rb = dynamic_cast<SimpleRingBuffer*> (d))
        rb->setPropertyObject (new BroadcasterPropertyObject (this));
}

void WaveformComponent::Broadcaster::suspendStateChanged (bool shouldBeSuspended)
{
    // The dirty flag is left alone, so a change marked during suspension is delivered by the first
    // tick after resuming.
    suspended = shouldBeSuspended;
    updater.startOrStop (! shouldBeSuspended);
}

void WaveformComponent::Broadcaster::addWaveformListener (Listener* l)
{
    if (l == nullptr)
        return;

    // A second entry would hand the display every table twice. Entries of deleted displays are
    // dropped before the new one is added.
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

//==============================================================================
WaveformComponent::WaveformComponent (Processor* module, int displayIndex)
    : index (displayIndex), processor (module)
{
    setColour (RingBufferComponentBase::bgColour, juce::Colours::transparentBlack);
    setColour (RingBufferComponentBase::fillColour, juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    setColour (RingBufferComponentBase::lineColour, juce::Colours::white);

    // A null module, or one that is no broadcaster, fails the cast and leaves the display without
    // a table.
    if (auto* b = dynamic_cast<Broadcaster*> (module))
    {
        broadcaster = b;
        b->addWaveformListener (this);

        // Fetched directly, since the broadcaster pushes tables only after a change. No path is
        // built yet: the component still has no size, and resized follows up.
        const float* values = nullptr;
        int n = 0;
        float normalize = 1.0f;
        b->getWaveformTableValues (index, &values, n, normalize);
        tableValues = values;
        numValues = values != nullptr ? n : 0;
        normalizeValue = normalize;
    }

    // The drawing is cached as an image, so a new path shows only because rebuildPath calls
    // repaint.
    setBufferedToImage (true);
}

WaveformComponent::~WaveformComponent()
{
    if (auto* b = broadcaster.get())
        b->removeWaveformListener (this);
}

WaveformComponent::Broadcaster* WaveformComponent::getBroadcaster() const
{
    return broadcaster.get();
}

Processor* WaveformComponent::getProcessor() const
{
    return processor.get();
}

void WaveformComponent::waveformTableChanged (const float* values, int n, float normalize)
{
    tableValues = values;
    numValues = values != nullptr ? juce::jmax (0, n) : 0;
    normalizeValue = normalize;
    rebuildPath();
}

void WaveformComponent::refresh()
{
    if (rb == nullptr)
        return;

    const auto& read = rb->getReadBuffer();

    if (read.getNumChannels() > 0)
    {
        tableValues = read.getReadPointer (0);
        numValues = read.getNumSamples();
    }
    else
    {
        tableValues = nullptr;
        numValues = 0;
    }

    // A buffer brings no factor, so one left over from a module's table must not scale it.
    normalizeValue = 1.0f;
    rebuildPath();
}

void WaveformComponent::rebuildPath()
{
    path.clear();

    // The module's table went with it; a display of a buffer draws without
    // a module.
    if (broadcaster.wasObjectDeleted())
        return;

    auto* b = broadcaster.get();

    if (b == nullptr && rb == nullptr)
        return;

    ++numRebuilds;

    // The repaint removes the old curve. Returning here also keeps the modulo below from dividing
    // by 0.
    if (numValues == 0)
    {
        repaint();
        return;
    }

    const auto width = getWidth();
    const auto height = (float) getHeight();
    const auto half = height * 0.5f;

    path.startNewSubPath (0.0f, half);

    if (tableValues != nullptr && width > 0)
    {
        // Without a broadcaster there is no mode to ask, and a buffer's values are interpolated.
        const auto interpolate = b == nullptr || b->interpolationMode == 1;

        for (int x = 0; x < width; ++x)
        {
            // Spreads the table over the width: with 128 values on 256 pixels, x = 3 gives p =
            // 1.5, so i = 1 and alpha = 0.5, halfway between values 1 and 2. After the last value
            // the interpolation wraps round to value 0.
            const auto p = (double) x * (double) numValues / (double) width;
            const auto i = juce::jlimit (0, numValues - 1, (int) p);
            const auto alpha = (float) (p - (double) i);

            auto value = interpolate ? (1.0f - alpha) * tableValues[i] + alpha * tableValues[(i + 1) % numValues]
                                     : tableValues[i];

            if (b != nullptr && b->scaleFunction)
                value = b->scaleFunction (value);

            // Leaves one pixel free at the top and bottom: at height 100 and factor 1, a value of
            // 1 gives y = 1 and -1 gives y = 99.
            auto y = half - value * normalizeValue * (height - 2.0f) * 0.5f;

            // A value that is no number draws at the middle.
            if (! std::isfinite (y))
                y = half;

            path.lineTo ((float) x, y);
        }
    }

    // Ending on the middle line, where the path began, makes the filled area lie between the curve
    // and that line.
    path.lineTo ((float) width, half);
    repaint();
}

void WaveformComponent::paint (juce::Graphics& g)
{
    auto& laf = getDrawingMethods();
    laf.drawAnalyserBackground (g, *this, getLocalBounds().toFloat());
    laf.drawAnalyserPath (g, *this, path);
}

} // namespace vantor
