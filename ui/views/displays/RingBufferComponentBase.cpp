/*
 * Puts the content of a ring buffer on screen, with two ways of reading it: ModPlotter turns the
 * samples into a stored path in its refresh, while the oscilloscope, spectrum and goniometer
 * painters read the buffer inside the paint call. A buffer event enters through the registered
 * eventEntry, crosses to the message thread and by default ends in refresh. ModPlotter's refresh
 * and the three painters take a ScopedTryRead before they touch samples and go on without new data
 * when it fails. Drawing goes through the hooks that getDrawingMethods picks, and the default
 * hooks ask the display back for its colours by type.
 */
#include "ui/views/displays/RingBufferComponentBase.h"

#include "ui/infrastructure/messaging/MessageThreadCall.h"
#include "ui/infrastructure/messaging/SafeAsyncCall.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace vantor
{

namespace
{

// A sample as the displays take it: values that are no normal float count
// as 0.
float displayValue (float v) noexcept { return std::isnormal (v) ? v : 0.0f; }

// The base is no juce::Component itself. The cast goes sideways to the component that a derived
// class such as ModPlotter also inherits, and gives null for a display that is none.
juce::Component* componentOf (RingBufferComponentBase& b) { return dynamic_cast<juce::Component*> (&b); }

juce::Rectangle<int> boundsOf (RingBufferComponentBase& b)
{
    if (auto* c = componentOf (b))
        return c->getLocalBounds();

    // A display that is no component has no size, so its painter lays everything out in an empty
    // rectangle.
    return {};
}

} // namespace

//==============================================================================
RingBufferComponentBase::LookAndFeelMethods::~LookAndFeelMethods() = default;

// The colour comes from the display and not from the look-and-feel, so overriding
// getColourForAnalyserBase is enough to recolour the default hooks. With the base's answer for
// bgColour, transparent black, this fill leaves no visible mark.
void RingBufferComponentBase::LookAndFeelMethods::drawAnalyserBackground (juce::Graphics& g, RingBufferComponentBase& ac,
                                                                          juce::Rectangle<float> areaToFill)
{
    g.setColour (ac.getColourForAnalyserBase (bgColour));
    g.fillRect (areaToFill);
}

void RingBufferComponentBase::LookAndFeelMethods::drawAnalyserPath (juce::Graphics& g, RingBufferComponentBase& ac, const juce::Path& p)
{
    g.setColour (ac.getColourForAnalyserBase (fillColour));
    g.fillPath (p);
}

// paintSpacialDots passes the ages 0 to 5, so it uses the alphas from 1 down to 0.05; the zeros at
// the end answer ages 6 and 7 like any age outside the table.
float RingBufferComponentBase::LookAndFeelMethods::getDotAlpha (int ageIndex) noexcept
{
    static constexpr float alphas[] = { 1.0f, 0.5f, 0.3f, 0.2f, 0.1f, 0.05f, 0.0f, 0.0f };
    return ageIndex >= 0 && ageIndex < (int) std::size (alphas) ? alphas[ageIndex] : 0.0f;
}

juce::uint8 RingBufferComponentBase::LookAndFeelMethods::getDotAlphaByte (int ageIndex) noexcept
{
    const auto a = getDotAlpha (ageIndex);

    // Both ends return early, so the rounding below sees only values between 0 and 1 and its
    // result fits a byte: 0.5 gives floor (128.0) = 128, and 0.05 gives floor (13.25) = 13.
    if (a <= 0.0f)
        return 0;

    if (a >= 1.0f)
        return 255;

    // Halves round up (0.3 gives 77, not the 76 of rounding to even).
    return (juce::uint8) std::floor ((double) a * 255.0 + 0.5);
}

void RingBufferComponentBase::LookAndFeelMethods::drawGonioMeterDots (juce::Graphics& g, RingBufferComponentBase& ac,
                                                                      const juce::RectangleList<float>& dots, int ageIndex)
{
    // withAlpha replaces the alpha of the fill colour and does not scale it: a fill colour of
    // alpha 0x0D still gives dots of alpha 255 at age 0.
    g.setColour (ac.getColourForAnalyserBase (fillColour).withAlpha (getDotAlphaByte (ageIndex)));
    g.fillRectList (dots);
}

void RingBufferComponentBase::LookAndFeelMethods::drawAnalyserGrid (juce::Graphics& g, RingBufferComponentBase& ac, const juce::Path& p)
{
    g.setColour (ac.getColourForAnalyserBase (lineColour));
    g.strokePath (p, juce::PathStrokeType (1.0f));
}

//==============================================================================
RingBufferComponentBase::ScopedTryRead::ScopedTryRead (SimpleRingBuffer& b) noexcept
    : dataRead (b.getDataLock()),
      writerRead (b.getWriterLock())
{
    // The data lock counts as readable in three cases: the try took it, the lock is disabled, or
    // this thread is its writer. The writer lock has no such exceptions and must be taken, though
    // a thread that already holds it passes, as a juce::CriticalSection is re-entrant. When only
    // one of the two was taken, ok stays false and the member destructors still release that one.
    auto& l = b.getDataLock();
    ok = (dataRead.holdsLock() || ! l.isEnabled() || l.isWriteLockedByCurrentThread()) && writerRead.isLocked();
}

//==============================================================================
RingBufferComponentBase::RingBufferComponentBase()
{
    // The weak reference that the event entry posts with is made here, on
    // the constructing thread, before any other thread may ask for one.
    const juce::WeakReference<RingBufferComponentBase> first (this);
    juce::ignoreUnused (first);

    // The true hands ownership to the base. This object is what getDrawingMethods falls back on
    // while the component's own look-and-feel has no drawing hooks.
    setSpecialLookAndFeel (new DefaultLookAndFeel(), true);
}

RingBufferComponentBase::~RingBufferComponentBase()
{
    // After this no delivery to the entry runs (the updater calls it under
    // the lock that the removal takes).
    if (rb != nullptr)
        rb->getUpdater().removeEventListener (&eventEntry);

    // Released only after the removal above: this may be the last count on the buffer, and the
    // updater is reached through it.
    rb = nullptr;
    // A refresh that was posted but has not run yet finds its weak reference null from here on and
    // is dropped.
    masterReference.clear();
}

void RingBufferComponentBase::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    // The old updater is left while rb still points to its buffer; after the assignment below it
    // could no longer be reached. Binding the same buffer again removes the entry and adds it
    // anew, so it is not registered twice.
    if (rb != nullptr)
        rb->getUpdater().removeEventListener (&eventEntry);

    rb = dynamic_cast<SimpleRingBuffer*> (newData);

    if (rb != nullptr)
        rb->getUpdater().addEventListener (&eventEntry);

    // Runs without a buffer too, so every override of refresh has to cope with a null rb.
    refresh();
}

juce::Colour RingBufferComponentBase::getColourForAnalyserBase (int colourType)
{
    switch (colourType)
    {
        case fillColour: return juce::Colours::white.withAlpha ((juce::uint8) 0x0D);
        case lineColour: return juce::Colours::white.withAlpha ((juce::uint8) 0xE6);
        default: return juce::Colours::transparentBlack;
    }
}

void RingBufferComponentBase::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value)
{
    // type and value are captured by copy, because a posted call runs after this function has
    // returned.
    SafeAsyncCall::callAsyncIfNotOnMessageThread<RingBufferComponentBase> (this, [type, value] (RingBufferComponentBase& b)
    {
        b.handleBufferEvent (type, value);
    });
}

void RingBufferComponentBase::handleBufferEvent (ComplexDataUIUpdaterBase::EventType, const juce::var&)
{
    refresh();
}

RingBufferComponentBase::LookAndFeelMethods& RingBufferComponentBase::getDrawingMethods()
{
    // getLookAndFeel also searches the parents, so a look-and-feel with hooks that is set on a
    // parent component wins over the special one kept by the base.
    if (auto* c = componentOf (*this))
        if (auto* m = dynamic_cast<LookAndFeelMethods*> (&c->getLookAndFeel()))
            return *m;

    if (auto* m = dynamic_cast<LookAndFeelMethods*> (getSpecialLookAndFeel()))
        return *m;

    // Reached only when neither look-and-feel has the hooks. LookAndFeelMethods holds no state, so
    // one instance can serve all displays.
    static LookAndFeelMethods plain;
    return plain;
}

//==============================================================================
ModPlotter::ModPlotter()
{
    setColour (backgroundColour, juce::Colours::black.withAlpha ((juce::uint8) 0x4C));
    setColour (pathColour, juce::Colour (0xFF999999));
    setColour (outlineColour, juce::Colours::black.withAlpha ((juce::uint8) 0x4C));

    setOpaque (true);
    // Clicks pass through to whatever lies beneath the plot.
    setInterceptsMouseClicks (false, false);
    setSpecialLookAndFeel (getSpecialLookAndFeel(), false);
    setSize (getFixedBounds().getWidth(), getFixedBounds().getHeight());
}

juce::Colour ModPlotter::getColourForAnalyserBase (int colourType)
{
    switch (colourType)
    {
        case bgColour: return findColour (backgroundColour);
        case fillColour: return findColour (pathColour);
        case lineColour: return findColour (outlineColour);
        default: return juce::Colours::transparentBlack;
    }
}

int ModPlotter::getSamplesPerColumn() const
{
    if (rb == nullptr)
        return 0;

    // Leaves a margin of 2 pixels on each side and has to match the division in refresh. At width
    // 256 there are 252 columns, so 1024 samples give 4 per column; the lower limit of 1 avoids a
    // division by zero at widths up to 4.
    const auto w = (float) (getWidth() - 4);
    return rb->getReadBuffer().getNumSamples() / juce::jmax (1, (int) w);
}

// Rebuilds the stored path p from channel 0 and then asks for a repaint. Since paint draws only p,
// it needs no lock on the buffer.
void ModPlotter::refresh()
{
    if (rb == nullptr)
        return;

    const ScopedTryRead sr (*rb);

    // The last plot stays while a resize holds the buffer.
    if (! sr.canRead())
        return;

    // The plot area lies 2 pixels inside the component: at 256 x 80, h is 76, w is 252 and the
    // base line is at y = 78.
    const auto h = (float) (getHeight() - 4);
    const auto w = (float) (getWidth() - 4);
    const auto base = h + 2.0f;

    const auto& b = rb->getReadBuffer();
    // A buffer without channels counts as empty, whatever its sample count, since there is no
    // channel 0 to point to.
    const auto n = b.getNumChannels() > 0 ? b.getNumSamples() : 0;
    const auto c = n / juce::jmax (1, (int) w);
    const float* data = n > 0 ? b.getReadPointer (0) : nullptr;

    // Needs num to be at least 1, as it reads data[start] before the loop. Both callers ensure
    // that: one tests n > 0, the other leaves its loop when k is below 1.
    const auto rangeOf = [data] (int start, int num)
    {
        auto lo = displayValue (data[start]), hi = lo;

        for (int i = start + 1; i < start + num; ++i)
        {
            const auto v = displayValue (data[i]);
            lo = juce::jmin (lo, v);
            hi = juce::jmax (hi, v);
        }

        return juce::Range<float> (lo, hi);
    };

    // A buffer flagged as cleared holds nothing but zeros, so the scan is skipped and the range
    // stays 0 to 0.
    const auto whole = n > 0 && ! b.hasBeenCleared() ? rangeOf (0, n) : juce::Range<float>();

    if (! bipolar && whole.getStart() < 0.0f)
        bipolar = true;

    p.clear();
    p.startNewSubPath (2.0f, base);

    // The seen range widens in signed mode only; until then getSeenRange answers 0 to 1, even when
    // samples went above 1.
    if (bipolar)
    {
        lowestValue = juce::jmin (lowestValue, whole.getStart());
        highestValue = juce::jmax (highestValue, whole.getEnd());
        highestValue = juce::jmax (highestValue, lowestValue);
    }

    // The seen range never narrows and starts as 0 ... 1: never empty. Its
    // span (and a value's distance from the lowest) may exceed the float
    // range for values near it: both are taken in double.
    const auto span = (double) highestValue - (double) lowestValue;
    int start = 0;

    for (int x = 0; (float) x <= w; ++x)
    {
        // Cuts the last column to the samples that are left. With 1010 samples at w = 252, c is 4,
        // and the column at x = 252 starts at 1008 and covers 2. With none left, the loop ends
        // before rangeOf could read past the data.
        const auto k = juce::jmin (c, n - start);

        if (k < 1)
            break;

        const auto r = rangeOf (start, k);
        float y;

        if (bipolar)
        {
            // A column shows its extreme of larger magnitude, with its sign; on a tie such as -0.3
            // and 0.3 the upper one wins. In a seen range of -0.5 to 2 the value 0 gives norm 0.2,
            // so at h = 76 it lies at y = 76 - 15.2 + 2 = 62.8.
            const auto v = std::abs (r.getStart()) > std::abs (r.getEnd()) ? r.getStart() : r.getEnd();
            const auto norm = span > 0.0 ? juce::jlimit (0.0, 1.0, ((double) v - (double) lowestValue) / span) : 0.0;
            y = h - (float) norm * h + 2.0f;
        }
        else
        {
            // The unsigned plot has a fixed scale: magnitudes above 1 stay at the top edge, and
            // 0.25 at h = 76 gives y = 76 - 19 + 2 = 59.
            const auto v = juce::jlimit (0.0f, 1.0f, juce::jmax (std::abs (r.getStart()), std::abs (r.getEnd())));
            y = h - v * h + 2.0f;
        }

        p.lineTo ((float) x + 2.0f, y);
        start += c;
    }

    // Brings the outline back to the base line, so the filled area reaches from the curve to the
    // bottom, in signed mode too.
    p.lineTo (w + 2.0f, base);
    repaint();
}

void ModPlotter::paint (juce::Graphics& g)
{
    auto& laf = getDrawingMethods();
    laf.drawAnalyserBackground (g, *this, getLocalBounds().toFloat());
    laf.drawAnalyserPath (g, *this, p);
}

//==============================================================================
OscilloscopeBase::OscilloscopeBase() = default;
OscilloscopeBase::~OscilloscopeBase() = default;

juce::Path OscilloscopeBase::createGrid (juce::Rectangle<int> bounds)
{
    const auto width = bounds.getWidth(), height = bounds.getHeight();
    const auto half = height / 2;
    const auto x1 = 2.0f, x2 = (float) (juce::jmax (width - 4, 0) + 2);

    juce::Path grid;

    // For 200 x 100 the lines lie at y = 25, 75 and 50 and run from x = 2 to 198. The jmax calls
    // keep the insets from going negative at tiny sizes.
    for (const auto y : { (float) (juce::jmax (half - 4, 0) / 2 + 2), (float) (juce::jmax (height - half - 4, 0) / 2 + half + 2),
                          (float) half })
    {
        grid.startNewSubPath (x1, y);
        grid.lineTo (x2, y);
    }

    return grid;
}

void OscilloscopeBase::drawWaveform (juce::Graphics& g)
{
    if (rb == nullptr)
        return;

    const auto bounds = boundsOf (*this);
    // Holds the path beyond the locked block, so the hooks need nothing from the buffer any more.
    juce::Path path;
    bool hasPath = false;

    // The hooks draw after the buffer is let go: a script's hook may resize
    // the buffer, whose write side waits for every reader, this one too.
    {
        const ScopedTryRead sr (*rb);

        if (! sr.canRead())
            return;

        // Without a property object the background and the grid are still drawn; a failed try
        // above skips the whole frame.
        if (auto po = rb->getPropertyObject())
        {
            path = po->createPath ({ 0, rb->getReadBuffer().getNumSamples() }, { -1.0f, 1.0f }, bounds.toFloat(), 0.0);
            hasPath = true;
        }
    }

    auto& laf = getDrawingMethods();
    laf.drawAnalyserBackground (g, *this, bounds.toFloat());
    laf.drawAnalyserGrid (g, *this, createGrid (bounds));

    if (hasPath)
        laf.drawAnalyserPath (g, *this, path);
}

//==============================================================================
FFTDisplayBase::FFTDisplayBase() = default;
FFTDisplayBase::~FFTDisplayBase() = default;

void FFTDisplayBase::refresh()
{
    // A repaint is enough, because drawSpectrum builds the spectrum path anew in each paint.
    if (auto* c = componentOf (*this))
        safeRepaint (*c);
}

juce::Path FFTDisplayBase::createGrid (juce::Rectangle<int> bounds)
{
    const auto width = (float) bounds.getWidth();

    juce::Path grid;
    // These two empty sub-paths draw nothing, but they stretch the path's bounds to the full width
    // and a height of 1. Without them scaleToFit would see only the bounds of the three lines and
    // spread those over the whole width.
    grid.startNewSubPath (0.0f, 0.0f);
    grid.startNewSubPath (width, 1.0f);

    for (const auto r : { 5.0, 50.0, 500.0 })
    {
        // At width 305 the axis is 300 pixels long, 100 for each factor of ten, which puts the
        // lines at about x = 72.4, 172.4 and 272.4.
        const auto x = (float) (std::log (r) / std::log (1000.0) * (width - 5.0f) + 2.5);
        grid.startNewSubPath (x, 0.0f);
        grid.lineTo (x, 1.0f);
    }

    if (bounds.getWidth() > 0 && bounds.getHeight() > 0)
        grid.scaleToFit (0.0f, 0.0f, width, (float) bounds.getHeight(), false);

    return grid;
}

void FFTDisplayBase::drawSpectrum (juce::Graphics& g)
{
    const auto bounds = boundsOf (*this);
    juce::Path spectrum;

    if (rb != nullptr)
    {
        // No spectrum this frame while a resize holds the buffer. Let go
        // before the hooks draw (see drawWaveform).
        const ScopedTryRead sr (*rb);

        if (sr.canRead())
            if (auto po = rb->getPropertyObject())
                spectrum = po->createPath ({}, {}, bounds.toFloat(), 0.0);
    }

    // Reached without a buffer or after a failed try as well: background and grid are then drawn
    // with an empty spectrum path.
    auto& laf = getDrawingMethods();
    laf.drawAnalyserBackground (g, *this, bounds.toFloat());
    laf.drawAnalyserGrid (g, *this, createGrid (bounds));
    laf.drawAnalyserPath (g, *this, spectrum);
}

//==============================================================================
GoniometerBase::GoniometerBase() = default;
GoniometerBase::~GoniometerBase() = default;

juce::Rectangle<float> GoniometerBase::getSquare (juce::Rectangle<int> bounds)
{
    const auto s = (float) juce::jmin (bounds.getWidth(), bounds.getHeight());
    return bounds.toFloat().withSizeKeepingCentre (s, s);
}

juce::RectangleList<float> GoniometerBase::createDots (const juce::AudioSampleBuffer& b, juce::Rectangle<float> square,
                                                       juce::Rectangle<float> visibleArea)
{
    juce::RectangleList<float> dots;

    if (b.getNumChannels() < 2 || b.getNumSamples() <= 0)
        return dots;

    const auto s = square.getWidth();
    // The last index, 127 * step, stays below the sample count: 1024 samples give step 8 and index
    // 1016. Fewer than 128 samples give step 0, and each dot then reads sample 0.
    const auto step = b.getNumSamples() / NumDots;
    const auto* left = b.getReadPointer (0);
    const auto* right = b.getReadPointer (1);

    // A signed square root, halved: 1 gives 0.5, 0.25 gives 0.25 and -1 gives -0.5. The root moves
    // quiet samples further from the centre than a linear scale would.
    const auto side = [] (float v) { return (v < 0.0f ? -1.0f : (v > 0.0f ? 1.0f : 0.0f)) * std::sqrt (std::abs (v)) * 0.5f; };

    dots.ensureStorageAllocated (NumDots);

    for (int k = 0; k < NumDots; ++k)
    {
        const auto i = k * step;
        const auto l = displayValue (left[i]);
        const auto r = displayValue (right[i]);
        // a and bb are turned by 45 degrees below. Silence gives 0.5 for both and lands in the
        // centre; left and right both at 1 give a = 1 and bb = 0, the middle of the top edge; left
        // 1 with right -1 gives 0 for both, the middle of the left edge. Equal channels thus form
        // a vertical line.
        const auto a = 0.5f + side (r);
        const auto bb = 0.5f - side (l);

        // A dot beyond the visible area waits just outside it: the renderer
        // sizes its scratch storage by the bounds of all dots, which a
        // huge sample would otherwise put millions of pixels away.
        const auto x = juce::jlimit (visibleArea.getX() - 2.0f, visibleArea.getRight(), square.getX() + (a + bb) * 0.5f * s);
        // The lower limits lie 2 before the edge because a dot extends 2 to the right and down
        // from its position; at the far edges the edge itself already hides it.
        const auto y = juce::jlimit (visibleArea.getY() - 2.0f, visibleArea.getBottom(), square.getY() + (bb + 1.0f - a) * 0.5f * s);

        // Added without merging: every dot stays one rectangle.
        dots.addWithoutMerging ({ x, y, 2.0f, 2.0f });
    }

    return dots;
}

void GoniometerBase::paintSpacialDots (juce::Graphics& g)
{
    if (rb == nullptr)
        return;

    const auto bounds = boundsOf (*this);
    const auto square = getSquare (bounds);
    juce::RectangleList<float> dots;

    // Let go of the buffer before the hooks draw (see drawWaveform).
    {
        const ScopedTryRead sr (*rb);

        // A skipped frame leaves shapeIndex and the stored sets as they are.
        if (! sr.canRead())
            return;

        dots = createDots (rb->getReadBuffer(), square, bounds.toFloat());
    }

    auto& laf = getDrawingMethods();

    juce::Path grid;
    grid.startNewSubPath (square.getTopLeft());
    grid.lineTo (square.getBottomRight());
    grid.startNewSubPath (square.getBottomLeft());
    grid.lineTo (square.getTopRight());
    laf.drawAnalyserGrid (g, *this, grid);

    // Moves on to the slot filled longest ago, from 5 back to 0. The swap puts the new set there
    // without copying, and the old one dies with the local dots.
    shapeIndex = (shapeIndex + 1) % NumShapes;
    shapes[(size_t) shapeIndex].swapWith (dots);

    for (int i = 0; i < NumShapes; ++i)
        laf.drawGonioMeterDots (g, *this, shapes[(size_t) ((shapeIndex + i) % NumShapes)], i);
}

} // namespace vantor
