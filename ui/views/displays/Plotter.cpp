/*
 * Plots values written from another thread and shows the value under the mouse. addValues puts
 * them into the ring buffer, refresh turns the buffer into plotPath under a read lock, and paint
 * only draws that stored path, so painting never touches the buffer. Freezing stops refresh but
 * not the writes. The mode changes the labels, the readout and the centre line, not the path.
 */
#include "ui/views/displays/Plotter.h"

#include "ui/infrastructure/messaging/PooledUIUpdater.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <cmath>

namespace vantor
{

namespace
{

// Rounds to whole percent: 0.256 gives "26%", -1 gives "-100%".
juce::String percentText (float value)
{
    return juce::String (juce::roundToInt (value * 100.0f)) + "%";
}

} // namespace

Plotter::Plotter (PooledUIUpdater* updater)
    : font (14.0f),
      valueToText (percentText)
{
    setSpecialLookAndFeel (new GlobalVantorLookAndFeel(), true);

    SimpleRingBuffer::Ptr buffer = new SimpleRingBuffer();

    if (buffer->getGlobalUIUpdater() == nullptr && updater != nullptr)
        buffer->setGlobalUIUpdater (updater);

    {
        // The buffer gets its size before it is attached below, so the component starts with one
        // channel of 5512 values.
        const SpinReadWriteLock::ScopedWrite sl (buffer->getDataLock());
        buffer->setRingBufferSize (1, ValuesPerSecond, false);
    }

    setComplexDataUIBase (buffer.get());

    setName ("Plotter");
    setColour (backgroundColour, juce::Colours::transparentBlack);
    setColour (pathColour, juce::Colour (0x88ffffff));
    setColour (pathColour2, juce::Colour (0x44ffffff));
    setColour (textColour, juce::Colours::white);
    setSize (380, 200);
}

Plotter::~Plotter()
{
    // The data lock ends with this block, before bufferLock is taken, so the destructor itself
    // never waits for one while holding the other.
    if (destructionCallback && rb != nullptr)
    {
        const SpinReadWriteLock::ScopedWrite sl (rb->getDataLock());
        destructionCallback (*this);
    }

    // Unregisters from the buffer and lets go of it once no write runs.
    const SpinReadWriteLock::ScopedWrite sl (bufferLock);
    setComplexDataUIBase (nullptr);
}

void Plotter::setFont (const juce::Font& f)
{
    font = f;
    repaint();
}

void Plotter::setValueToText (const ValueToText& f)
{
    // The labels and the readout call valueToText unchecked, and an empty std::function would
    // throw, so an empty one brings back the percent text.
    valueToText = f != nullptr ? f : ValueToText (percentText);
    repaint();
}

void Plotter::setMode (int newMode)
{
    mode = newMode;
    repaint();
}

void Plotter::addValues (const float* data, int startIndex, int numValues) noexcept
{
    if (data == nullptr || numValues <= 0)
        return;

    const SpinReadWriteLock::ScopedTryRead sl (bufferLock);

    if (! sl.holdsLock() || rb == nullptr)
        return;

    // startIndex is an offset into the source, not into the ring: 64 with 128 values reads
    // data[64] to data[191], which the caller has to provide.
    const float* channels[1] = { data + startIndex };
    rb->write (channels, 1, numValues);
}

void Plotter::refresh()
{
    // A frozen plot keeps its last path while addValues goes on filling the buffer; the first
    // refresh after unfreezing shows the newer values.
    if (! active || rb == nullptr)
        return;

    if (auto po = rb->getPropertyObject())
    {
        const ScopedTryRead sl (*rb);

        // When the lock is not free the old path stays up until the next refresh.
        if (! sl.canRead())
            return;

        const auto length = rb->getReadBuffer().getNumSamples();
        plotPath = po->createPath ({ 0, length }, { 0.0f, 1.0f }, getLocalBounds().toFloat(), 0.0);
    }

    repaint();
}

//==============================================================================
juce::PopupMenu Plotter::createMenu() const
{
    const auto length = rb != nullptr ? rb->getWriteBuffer().getNumSamples() : 0;

    juce::PopupMenu m;
    m.addItem (FreezeId, "Freeze", true, ! active);
    m.addItem (OneSecond, "1 Second", true, length == ValuesPerSecond);
    m.addItem (TwoSeconds, "2 Seconds", true, length == 2 * ValuesPerSecond);
    m.addItem (FourSeconds, "4 Seconds", true, length == 4 * ValuesPerSecond);
    return m;
}

void Plotter::handleMenuResult (int itemId)
{
    if (itemId == FreezeId)
    {
        active = ! active;
        return;
    }

    // The item ids double as seconds: FourSeconds gives 4 * 5512 = 22048 values. Any other id,
    // such as the 0 of a dismissed JUCE menu, changes nothing.
    if ((itemId == OneSecond || itemId == TwoSeconds || itemId == FourSeconds) && rb != nullptr)
        rb->setRingBufferSize (1, itemId * ValuesPerSecond);
}

juce::String Plotter::getTopLabel() const
{
    return valueToText (1.0f);
}

juce::String Plotter::getBottomLabel() const
{
    return valueToText (mode != 0 ? -1.0f : 0.0f);
}

juce::Rectangle<int> Plotter::getReadoutBox (juce::String* text) const
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Position (0, 0) stands for no mouse, which is what mouseExit stores; the height test guards
    // the division below.
    if (mousePosition == juce::Point<int>() || h <= 0 || findColour (textColour).isTransparent())
        return {};

    const auto b = (float) mousePosition.y / (float) h;
    // At height 200 and y 50, b is 0.25: the value is 0.75, or 0.5 in a bipolar mode.
    const auto value = mode != 0 ? 1.0f - 2.0f * b : 1.0f - b;
    const auto s = valueToText (value);

    const auto boxWidth = font.getStringWidth (s) + 20;
    const auto boxHeight = juce::roundToInt (font.getHeight()) + 4;
    auto x = mousePosition.x - boxWidth / 2;
    auto y = mousePosition.y - 10 - boxHeight;

    // The upper limit is applied first, so a box larger than the component ends at 0 and keeps its
    // left or top edge visible. With width 380 and a box of 60, a mouse at x 370 gives 340,
    // limited to 320.
    x = juce::jmax (0, juce::jmin (x, w - boxWidth));
    y = juce::jmax (0, juce::jmin (y, h - boxHeight));

    if (text != nullptr)
        *text = s;

    return { x, y, boxWidth, boxHeight };
}

//==============================================================================
void Plotter::paint (juce::Graphics& g)
{
    auto* hooks = dynamic_cast<RingBufferComponentBase::LookAndFeelMethods*> (&getLookAndFeel());
    const auto bounds = getLocalBounds();

    if (hooks != nullptr)
        hooks->drawAnalyserBackground (g, *this, bounds.toFloat());
    else if (! findColour (backgroundColour).isTransparent())
        g.fillAll (findColour (backgroundColour));

    const auto text = findColour (textColour);

    // A transparent text colour hides the labels and the centre line here, and the readout through
    // getReadoutBox.
    if (! text.isTransparent())
    {
        g.setFont (font);
        g.setColour (text);
        g.drawText (getTopLabel(), bounds, juce::Justification::topRight, true);
        g.drawText (getBottomLabel(), bounds, juce::Justification::bottomRight, true);

        if (mode != 0)
            g.fillRect (0, getHeight() / 2, getWidth(), 1);
    }

    if (hooks != nullptr)
    {
        hooks->drawAnalyserPath (g, *this, plotPath);
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (findColour (pathColour), 0.0f, 0.0f, findColour (pathColour2), 0.0f,
                                                 (float) getHeight(), false));
        g.fillPath (plotPath);
    }

    juce::String readout;
    const auto box = getReadoutBox (&readout);

    if (! box.isEmpty())
    {
        g.setColour (findColour (pathColour));
        g.fillRect (box);
        g.setColour (text);
        g.setFont (font);
        g.drawText (readout, box, juce::Justification::centred, true);
    }
}

void Plotter::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        // plaf is declared before the menu that points to it, so it outlives the menu; the call
        // below hands back the chosen id directly.
        PopupLookAndFeel plaf;
        auto m = createMenu();
        m.setLookAndFeel (&plaf);
        handleMenuResult (PopupLookAndFeel::showPopupMenuAtComponent (m, this, false));
        return;
    }

    positionLocked = ! positionLocked;
}

void Plotter::mouseMove (const juce::MouseEvent& e)
{
    // While locked, moves and exits leave mousePosition alone, so the readout stays where the
    // click fixed it.
    if (positionLocked)
        return;

    mousePosition = e.getPosition();
    repaint();
}

void Plotter::mouseExit (const juce::MouseEvent&)
{
    if (positionLocked)
        return;

    mousePosition = {};
    repaint();
}

} // namespace vantor
