/*
 * Draws one picture of the oscillator's current waveform. When the read buffer is refreshed,
 * transformReadBuffer computes the samples from the provider's atomics; osc_display::refresh then
 * has createPath turn the buffer into a scaled path, which paint strokes. The property object
 * refers to the provider weakly and the display reaches the samples through the ring buffer, so
 * neither keeps the node alive.
 */
#include "nodes/generators/OscillatorDisplay.h"

namespace vantor
{

namespace
{
const juce::Identifier bufferLengthId ("BufferLength");
const juce::Identifier numChannelsId ("NumChannels");
} // namespace

//==============================================================================
OscillatorDisplayProvider::OscillatorDisplayObject::OscillatorDisplayObject (SimpleRingBuffer::WriterBase* writer)
    : PropertyObject (writer),
      provider (dynamic_cast<OscillatorDisplayProvider*> (writer))
{
    // Listed, so that a new ring is sized by them (the buffer is not bound
    // yet: only stored).
    PropertyObject::setProperty (bufferLengthId, DisplayLength);
    PropertyObject::setProperty (numChannelsId, 1);
}

bool OscillatorDisplayProvider::OscillatorDisplayObject::validateInt (const juce::Identifier& id, int& value) const
{
    // Overwrites the value in any case and reports whether it was right before: 512 becomes 256
    // and returns false, 256 stays and returns true.
    auto fix = [&value] (int wanted)
    {
        const auto wasValid = value == wanted;
        value = wanted;
        return wasValid;
    };

    if (id == bufferLengthId)
        return fix (DisplayLength);

    if (id == numChannelsId)
        return fix (1);

    return true;
}

void OscillatorDisplayProvider::OscillatorDisplayObject::transformReadBuffer (juce::AudioSampleBuffer& readBuffer)
{
    auto p = provider.get();

    // With the provider gone the buffer keeps its last content.
    if (p == nullptr || readBuffer.getNumChannels() == 0)
        return;

    // A copy of the display state: 8 steps a sample make one cycle in 256
    // samples at ratio 1, `multiplier` cycles otherwise.
    auto state = p->displayState.load();
    state.phaseDelta = 8.0;

    // Read once, so that a mode change during the loop cannot mix two waveforms in one picture.
    const auto m = p->mode.load (std::memory_order_relaxed);
    const auto n = juce::jmin (readBuffer.getNumSamples(), DisplayLength);
    auto* d = readBuffer.getWritePointer (0);

    // Each call advances the local state, so the samples must be read in order; the provider's own
    // values stay untouched.
    for (int i = 0; i < n; ++i)
        d[i] = p->readDisplaySample (m, state);
}

juce::Path OscillatorDisplayProvider::OscillatorDisplayObject::createPath (juce::Range<int>, juce::Range<float>,
                                                                          juce::Rectangle<float> targetBounds, double) const
{
    return pathOfReadBuffer ([targetBounds] (juce::Path& path, const juce::AudioSampleBuffer& rb)
    {
        const auto n = juce::jmin (rb.getNumSamples(), DisplayLength);
        const auto* d = rb.getReadPointer (0);

        path.startNewSubPath (0.0f, 0.0f);

        // Negated because y grows downwards on screen: a sample of 0.5 at index 10 becomes the
        // point (10, -0.5).
        for (int i = 0; i < n; ++i)
            path.lineTo ((float) i, -d[i]);

        path.lineTo ((float) (DisplayLength - 1), 0.0f);

        // A silent waveform is a flat line whose bounds have no height, and scaling it would
        // divide by zero. It stays unscaled, and paint leaves it out by the same test.
        if (! targetBounds.isEmpty() && ! path.getBounds().isEmpty())
            path.scaleToFit (targetBounds.getX(), targetBounds.getY(), targetBounds.getWidth(), targetBounds.getHeight(), false);
    });
}

RingBufferComponentBase* OscillatorDisplayProvider::OscillatorDisplayObject::createComponent()
{
    // The caller takes ownership; no pointer is kept here.
    return new osc_display();
}

//==============================================================================
OscillatorDisplayProvider::osc_display::osc_display()
{
    setSpecialLookAndFeel (getSpecialLookAndFeel(), false);
    setSize (FixedWidth, FixedHeight);
}

juce::Rectangle<int> OscillatorDisplayProvider::osc_display::getWaveformArea() const
{
    // At 300 x 60 this gives x = (280 - 180) / 2 + 10 = 60, y = 3, width 180 and height 54. The
    // background is then (57, 0, 186, 60), which just fits the full height.
    const auto w = getWidth() - 20;
    const auto h = getHeight() - 6;
    return { (juce::jmax (w, 0) - 180) / 2 + 10, 3, 180, juce::jmax (h, 0) };
}

juce::Rectangle<int> OscillatorDisplayProvider::osc_display::getBackgroundArea() const
{
    return getWaveformArea().expanded (3);
}

void OscillatorDisplayProvider::osc_display::refresh()
{
    // Cleared first, so that a missing buffer or property object leaves an empty path and not the
    // previous waveform.
    waveform.clear();

    if (rb != nullptr)
        if (auto po = rb->getPropertyObject())
            waveform = po->createPath ({ 0, DisplayLength }, { -1.0f, 1.0f }, getWaveformArea().toFloat(), 0.0);

    repaint();
}

void OscillatorDisplayProvider::osc_display::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff1d1d1d));
    g.fillRect (getBackgroundArea());

    // The centre line is drawn whether or not there is a path, so an empty display still shows its
    // zero line.
    const auto area = getWaveformArea().toFloat();
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.drawHorizontalLine ((int) area.getCentreY(), area.getX(), area.getRight());

    if (! waveform.getBounds().isEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.strokePath (waveform, juce::PathStrokeType (1.0f));
    }
}

//==============================================================================
OscVoiceState OscillatorDisplayProvider::DisplayState::load() const noexcept
{
    // The phase is not copied and keeps its initial value, so every picture starts at the same
    // point. The four loads are independent: a setter running meanwhile can leave old and new
    // values side by side, which affects the drawn curve alone.
    OscVoiceState s;
    s.phaseDelta = phaseDelta.load (std::memory_order_relaxed);
    s.multiplier = multiplier.load (std::memory_order_relaxed);
    s.phaseOffset = phaseOffset.load (std::memory_order_relaxed);
    s.gain = gain.load (std::memory_order_relaxed);
    return s;
}

OscillatorDisplayProvider::OscillatorDisplayProvider() = default;

OscillatorDisplayProvider::~OscillatorDisplayProvider()
{
    // Turns the weak references held by property objects into null before the members they read
    // are destroyed.
    masterReference.clear();
}

void OscillatorDisplayProvider::initialiseRingBuffer (SimpleRingBuffer* b)
{
    // The registry makes the object when the buffer refreshes it.
    b->setPropertyIndex (PropertyClassIndex);
}

void OscillatorDisplayProvider::sendRedraw() noexcept
{
    const ScopedViewRead view (*this);

    // A thread that holds the write lock itself, as during binding, may use externalData as well.
    // With neither lock the redraw is skipped.
    if (view.holdsLock() || viewLock.isWriteLockedByCurrentThread())
        externalData.sendDisplayIndex (0.0f);
}

} // namespace vantor
