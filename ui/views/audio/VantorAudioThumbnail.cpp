// The audio thumbnail: reduction, the loading thread, painting and the
// default look (VantorAudioThumbnail.h).

#include "ui/views/audio/VantorAudioThumbnail.h"

#include "core/pools/PoolHelpers.h"
#include "ui/data/VariantBuffer.h"
#include "ui/infrastructure/audio/FloatSanitizers.h"

#include <cmath>
#include <limits>
#include <vector>

namespace vantor
{

namespace
{

// Samples a reader hands over per read: the run looks at its exit flag
// between them.
constexpr int readerBlockSize = 65536;

// The largest manual factor taken (a script's number is never cast unbounded).
constexpr float maxManualFactor = 65536.0f;

// Not-a-number (an infinite gain times a silent sample, a gain that is no
// number) becomes 0: no such coordinate reaches a path.
float limit (float x) noexcept { return std::isnan (x) ? 0.0f : juce::jlimit (-1.0f, 1.0f, x); }

// Rounds to the nearest integer, halves to the even one.
juce::int64 roundEven (double x) noexcept
{
    if (! std::isfinite (x))
        return 0;

    return (juce::int64) std::nearbyint (juce::jlimit (-9.0e15, 9.0e15, x));
}

// Zero, denormal, infinite and not-a-number values count as 0.
float finiteOrZero (float x) noexcept { return std::isnormal (x) ? x : 0.0f; }

// Minimum and maximum of a block; values that are not finite count as 0.
juce::Range<float> findMinMax (const float* data, int num) noexcept
{
    if (num <= 0)
        return {};

    auto r = juce::FloatVectorOperations::findMinAndMax (data, num);

    if (std::isfinite (r.getStart()) && std::isfinite (r.getEnd()))
        return r;

    float mn = std::numeric_limits<float>::max(), mx = std::numeric_limits<float>::lowest();

    for (int i = 0; i < num; ++i)
    {
        const auto v = std::isfinite (data[i]) ? data[i] : 0.0f;
        mn = juce::jmin (mn, v);
        mx = juce::jmax (mx, v);
    }

    return { mn, mx };
}

VariantBuffer* bufferOf (const juce::var& v) { return VariantBuffer::getBuffer (v); }

int sizeOf (const juce::var& v)
{
    auto* b = bufferOf (v);
    return b != nullptr ? b->getNumSamples() : 0;
}

// Whether all samples are equal (stops at the first that differs, so only
// constant material is read whole).
bool isFlat (const float* data, int n)
{
    for (int i = 1; i < n; ++i)
        if (data[i] != data[0])
            return false;

    return true;
}

// Fits one channel's outline into its area (a constant channel becomes a
// closed line at half height).
void fitPath (juce::Path& p, const float* samples, int n, juce::Rectangle<float> area)
{
    if (isFlat (samples, n))
    {
        p.clear();
        p.startNewSubPath (area.getX(), area.getCentreY());
        p.lineTo (area.getRight(), area.getCentreY());
        p.closeSubPath();
        return;
    }

    const auto b = p.getBounds();

    if (! std::isfinite (b.getHeight()) || ! std::isfinite (b.getWidth()) || b.getHeight() <= 0.0f || b.getWidth() <= 0.0f)
        return;

    p.scaleToFit (area.getX(), area.getY(), area.getWidth(), area.getHeight(), false);
}

} // namespace

//==============================================================================
bool VantorAudioThumbnail::RenderOptions::operator== (const RenderOptions& o) const noexcept
{
    return displayMode == o.displayMode && manualDownSampleFactor == o.manualDownSampleFactor
        && multithreadThreshold == o.multithreadThreshold && drawHorizontalLines == o.drawHorizontalLines
        && scaleVertically == o.scaleVertically && displayGain == o.displayGain && useRectList == o.useRectList
        && forceSymmetry == o.forceSymmetry && dynamicOptions == o.dynamicOptions;
}

//==============================================================================
// The default look.

void VantorAudioThumbnail::LookAndFeelMethods::drawThumbnailBackground (juce::Graphics& g, VantorAudioThumbnail& th, bool areaIsEnabled,
                                                                       juce::Rectangle<int> area)
{
    auto bg = th.findColour (backgroundColourId);
    auto fill = th.findColour (fillColourId);

    if (! areaIsEnabled)
    {
        bg = bg.withAlpha ((juce::uint8) juce::roundToInt (bg.getAlpha() * 0.3f));
        fill = fill.withAlpha ((juce::uint8) juce::roundToInt (fill.getAlpha() * 0.3f));
    }

    if (bg.getAlpha() != 0)
    {
        g.setColour (bg);
        g.fillRect (area);
    }

    if (th.getRenderOptions().drawHorizontalLines)
    {
        const auto a = th.getWaveformAlpha();
        g.setColour (fill.withAlpha (0.15f * a * a));
        g.fillRect (0, area.getY() + area.getHeight() / 4, th.getWidth(), 1);
        g.fillRect (0, area.getY() + 3 * area.getHeight() / 4, th.getWidth(), 1);
    }
}

namespace
{
juce::Colour layerColour (VantorAudioThumbnail& th, int id, bool enabled)
{
    const auto a = th.getWaveformAlpha();
    auto c = th.findColour (id);
    c = c.withMultipliedAlpha (a * a);

    if (! enabled)
        c = c.withMultipliedAlpha (0.3f);

    return c;
}
} // namespace

void VantorAudioThumbnail::LookAndFeelMethods::drawThumbnailPath (juce::Graphics& g, VantorAudioThumbnail& th, bool areaIsEnabled,
                                                                 const juce::Path& path)
{
    const auto fill = layerColour (th, fillColourId, areaIsEnabled);
    const auto outline = layerColour (th, outlineColourId, areaIsEnabled);

    if (fill.getAlpha() != 0)
    {
        g.setColour (fill);
        g.fillPath (path);
    }

    if (outline.getAlpha() != 0)
    {
        g.setColour (outline);
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }
}

void VantorAudioThumbnail::LookAndFeelMethods::drawThumbnailRectangleList (juce::Graphics& g, VantorAudioThumbnail& th,
                                                                          bool areaIsEnabled,
                                                                          const juce::RectangleList<float>& rectangles)
{
    const auto id = th.getRenderOptions().displayMode == 1 ? outlineColourId : fillColourId;
    const auto c = layerColour (th, id, areaIsEnabled);

    if (c.getAlpha() == 0)
        return;

    g.setColour (c);
    g.fillRectList (rectangles);
}

void VantorAudioThumbnail::LookAndFeelMethods::drawThumbnailText (juce::Graphics& g, VantorAudioThumbnail&, const juce::String& text,
                                                                 juce::Rectangle<float> area)
{
    g.setFont (juce::Font (14.0f));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.fillRect (area);
    g.drawRect (area, 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    g.drawText (text, area, juce::Justification::centred, true);
}

void VantorAudioThumbnail::LookAndFeelMethods::drawThumbnailRange (juce::Graphics& g, VantorAudioThumbnail&, juce::Rectangle<float> area,
                                                                  int, juce::Colour c, bool areaEnabled)
{
    g.setColour (c.withAlpha (areaEnabled ? 0.1f : 0.02f));
    g.fillRect (g.getClipBounds());

    // One physical pixel wide, on the physical pixel grid.
    const auto scale = juce::jmax (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto snapped = (area * scale).toNearestInt().toFloat() / scale;

    g.setColour (c.withAlpha ((juce::uint8) 0x4c));
    g.drawRect (snapped, 1.0f / scale);
}

void VantorAudioThumbnail::LookAndFeelMethods::drawThumbnailRuler (juce::Graphics& g, VantorAudioThumbnail& th, int xPosition)
{
    g.setColour (juce::Colour (0xd3d3d3).withAlpha ((juce::uint8) 0x0d));
    g.fillRect (xPosition, 0, xPosition == 0 ? 5 : 10, th.getHeight());
    g.setColour (juce::Colour (0x99ffffff));
    g.drawLine ((float) xPosition, 0.0f, (float) xPosition, (float) th.getHeight(), 0.5f);
}

VantorAudioThumbnail::RenderOptions VantorAudioThumbnail::LookAndFeelMethods::getThumbnailRenderOptions (VantorAudioThumbnail&,
                                                                                                       const RenderOptions& defaultOptions)
{
    return defaultOptions;
}

//==============================================================================
VantorAudioThumbnail::LoadingThread::LoadingThread (VantorAudioThumbnail& owner)
    : juce::Thread ("Thumbnail Generator"),
      parent (owner)
{
}

void VantorAudioThumbnail::LoadingThread::run()
{
    parent.performRun (this);
}

//==============================================================================
VantorAudioThumbnail::VantorAudioThumbnail()
    : loadingThread (*this),
      spectrumParameters (new Spectrum2D::Parameters())
{
    setColour (backgroundColourId, juce::Colour (0x00000000));
    setColour (outlineColourId, juce::Colour (0xa2181818));
    setColour (fillColourId, juce::Colour (0xffcccccc));

    // The spectrogram holds the thumbnail weakly: the shared reference is
    // made here, before any run could make it on its own thread.
    [[maybe_unused]] const juce::WeakReference<Spectrum2D::Holder> holderReference (static_cast<Spectrum2D::Holder*> (this));

    setLookAndFeel (&defaultLaf);
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (true);

    // The size is set here, where nothing listens yet; a later change of a
    // parameter computes the spectrogram again.
    spectrumParameters->initialiseFFTSize();
    spectrumParameters->notifier.addListener (*this, [] (VantorAudioThumbnail& t, const juce::Identifier&, int)
    {
        {
            const juce::ScopedLock sl (t.lock);
            t.rebuildSpectrum = true;
        }

        t.rebuild (false);
    }, false);
}

VantorAudioThumbnail::~VantorAudioThumbnail()
{
    // The run looks at the flag between blocks: it ends soon, and nothing of
    // it runs after this.
    loadingThread.signalThreadShouldExit();
    loadingThread.waitForThreadToExit (-1);
    cancelPendingUpdate();
    destroying = true;
    setLookAndFeel (nullptr);
}

//==============================================================================
void VantorAudioThumbnail::setBuffer (double newSampleRate, const juce::var& left, const juce::var& right)
{
    {
        const juce::ScopedLock sl (lock);

        if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
            sampleRate = newSampleRate;

        reader.reset();

        if (sizeOf (leftBuffer) == 0 && sizeOf (left) == 0)
            return;

        // New material needs its own spectrogram.
        if (left.getObject() != leftBuffer.getObject())
            rebuildSpectrum = true;

        leftBuffer = left;
        rightBuffer = right;
        lengthInSeconds = (double) sizeOf (left) / sampleRate;
        ++sourceGeneration;
        readerInFlight = false;
    }

    rebuild (false);
}

void VantorAudioThumbnail::setReader (std::unique_ptr<juce::AudioFormatReader> newReader, juce::int64 numSamples)
{
    if (newReader == nullptr)
    {
        clear();
        return;
    }

    {
        const juce::ScopedLock sl (lock);

        const auto count = numSamples < 0 ? newReader->lengthInSamples : numSamples;

        // A reader without a usable rate is measured at the rate kept: its
        // length still decides which thread decodes it.
        if (newReader->sampleRate > 0.0 && std::isfinite (newReader->sampleRate))
            sampleRate = newReader->sampleRate;

        lengthInSeconds = (double) juce::jmax ((juce::int64) 0, count) / sampleRate;

        reader = std::move (newReader);
        rebuildSpectrum = true;
        ++sourceGeneration;
        readerInFlight = false;
    }

    rebuild (false);
}

void VantorAudioThumbnail::clear()
{
    {
        const juce::ScopedLock sl (lock);
        leftBuffer = juce::var();
        rightBuffer = juce::var();
        leftWaveform.clear();
        rightWaveform.clear();
        leftPeaks.clear();
        rightPeaks.clear();
        downsampledBuffer.setSize (0, 0);
        spectrumImage = {};
        clearFlag = true;
        reader.reset();
        lengthInSeconds = 0.0;

        // A run that took the old source before this never swaps it in.
        ++sourceGeneration;
        readerInFlight = false;
        swappedTicket = runTickets;
    }

    repaintAsync();
}

void VantorAudioThumbnail::setRange (int left, int right)
{
    leftBound = left;
    rightBound = getWidth() - right;
    repaint();
}

void VantorAudioThumbnail::setDisplayGain (float gain)
{
    const juce::ScopedLock sl (lock);

    if (gain != 1.0f)
        options.scaleVertically = false;

    if (options.displayGain != gain)
        options.displayGain = gain;
}

void VantorAudioThumbnail::setDrawHorizontalLines (bool shouldDraw)
{
    {
        const juce::ScopedLock sl (lock);
        options.drawHorizontalLines = shouldDraw;
    }

    repaint();
}

void VantorAudioThumbnail::setSpectrumAndWaveformAlpha (float newSpectrumAlpha, float newWaveformAlpha)
{
    bool needsSpectrum = false;

    {
        const juce::ScopedLock sl (lock);
        needsSpectrum = spectrumAlpha == 0.0f && newSpectrumAlpha != 0.0f;
        spectrumAlpha = juce::jlimit (0.0f, 1.0f, finiteOrZero (newSpectrumAlpha));
        waveformAlpha = juce::jlimit (0.0f, 1.0f, finiteOrZero (newWaveformAlpha));

        if (needsSpectrum)
            rebuildSpectrum = true;
    }

    if (needsSpectrum)
        rebuild (false);
    else
        repaint();
}

double VantorAudioThumbnail::getTotalLength() const
{
    const juce::ScopedLock sl (lock);
    return lengthInSeconds;
}

double VantorAudioThumbnail::getSampleRate() const
{
    const juce::ScopedLock sl (lock);
    return sampleRate;
}

VantorAudioThumbnail::RenderOptions VantorAudioThumbnail::getRenderOptions() const
{
    const juce::ScopedLock sl (lock);
    return options;
}

void VantorAudioThumbnail::setRenderOptions (const RenderOptions& newOptions)
{
    const juce::ScopedLock sl (lock);
    options = newOptions;
}

bool VantorAudioThumbnail::isClear() const
{
    const juce::ScopedLock sl (lock);
    return clearFlag;
}

juce::Path VantorAudioThumbnail::getLeftWaveform() const
{
    const juce::ScopedLock sl (lock);
    return leftWaveform;
}

juce::Path VantorAudioThumbnail::getRightWaveform() const
{
    const juce::ScopedLock sl (lock);
    return rightWaveform;
}

juce::AudioSampleBuffer VantorAudioThumbnail::getDownsampledBuffer() const
{
    const juce::ScopedLock sl (lock);
    return downsampledBuffer;
}

juce::Image VantorAudioThumbnail::getSpectrumImage() const
{
    const juce::ScopedLock sl (lock);
    return spectrumImage;
}

juce::var VantorAudioThumbnail::getLeftBuffer() const
{
    const juce::ScopedLock sl (lock);
    return leftBuffer;
}

juce::var VantorAudioThumbnail::getRightBuffer() const
{
    const juce::ScopedLock sl (lock);
    return rightBuffer;
}

//==============================================================================
int VantorAudioThumbnail::findNextZero (const float* samples, int numSamples, int index)
{
    if (samples == nullptr || ! juce::isPositiveAndBelow (index, numSamples))
        return index;

    const bool positive = samples[index] > 0.0f;
    const auto crosses = [&] (int j) { return samples[j] != 0.0f && (samples[j] > 0.0f) != positive; };

    int forward = -1, backward = -1;

    for (int j = index + 1; j < numSamples; ++j)
    {
        if (crosses (j))
        {
            forward = std::abs (samples[j]) > std::abs (samples[j - 1]) ? j - 1 : j;
            break;
        }
    }

    for (int j = index; j >= 0; --j)
    {
        if (crosses (j))
        {
            backward = (j + 1 < numSamples && std::abs (samples[j]) > std::abs (samples[j + 1])) ? j + 1 : j;
            break;
        }
    }

    if (forward < 0 && backward < 0)
        return index;

    if (backward < 0)
        return forward;

    if (forward < 0)
        return backward;

    return (forward - index) <= (index - backward) ? forward : backward;
}

int VantorAudioThumbnail::getNextZero (int sampleIndex) const
{
    const juce::ScopedLock sl (lock);

    if (auto* b = bufferOf (leftBuffer))
        return findNextZero (b->getReadPointer(), b->getNumSamples(), sampleIndex);

    return sampleIndex;
}

//==============================================================================
bool VantorAudioThumbnail::reduceChannel (const float* samples, int n, double W, const RenderOptions& o, bool isLeft, int numChannels,
                                          juce::AudioSampleBuffer& downsampled, ChannelResult& result,
                                          const std::function<bool()>& shouldExit)
{
    result.path.clear();
    result.hasData = false;
    result.useRectList = o.useRectList;

    if (samples == nullptr || n <= 0 || ! (W >= 1.0))
        return true;

    const auto exitRequested = [&shouldExit] { return shouldExit && shouldExit(); };
    const auto gain = o.displayGain;

    const auto spp = juce::jlimit ((juce::int64) 0, (juce::int64) n, roundEven ((double) n / W));

    juce::int64 factor;

    if (o.manualDownSampleFactor != -1.0f)
    {
        // A factor below 1 (a script's 0 for a value that was no number,
        // or a fraction) is 1: the path never gets a point per sample of
        // long material.
        factor = (juce::int64) juce::jlimit (1.0f, maxManualFactor, finiteOrZero (o.manualDownSampleFactor));
    }
    else
    {
        factor = juce::jlimit ((juce::int64) 1, (juce::int64) 3, roundEven (W / 1000.0));
    }

    const auto stride = (int) juce::jlimit ((juce::int64) 1, (juce::int64) n, spp * factor);

    if (o.displayMode == 1)
    {
        int l = (int) juce::jmax ((juce::int64) 1, spp);
        result.useRectList = l > 20;

        if (result.useRectList)
            l /= 2;

        if (isLeft)
            downsampled.setSize (juce::jlimit (1, 2, numChannels), n / l);

        const auto channel = isLeft ? 0 : 1;

        if (channel >= downsampled.getNumChannels())
            return true;

        auto* out = downsampled.getWritePointer (channel);
        const auto window = result.useRectList ? 2 * l : l;
        const auto length = downsampled.getNumSamples();

        for (int k = 0; k < length; ++k)
        {
            const auto p = k * l;

            if (p >= n)
                break;

            if ((k & 1023) == 0 && exitRequested())
                return false;

            const auto r = findMinMax (samples + p, juce::jmin (window, n - p));
            float v;

            if (l > 9)
                v = (k % 2 == 0) ? r.getEnd() : r.getStart();
            else
                v = std::abs (r.getEnd()) > std::abs (r.getStart()) ? r.getEnd() : r.getStart();

            out[k] = limit (v);
        }

        return true;
    }

    auto& p = result.path;

    if (o.scaleVertically)
    {
        const auto r = findMinMax (samples, n);
        const auto peak = juce::jmax (std::abs (r.getStart()), std::abs (r.getEnd()));
        p.startNewSubPath (0.0f, peak);
        p.startNewSubPath (0.0f, -peak);
    }
    else
    {
        p.startNewSubPath (0.0f, -1.0f);
        p.startNewSubPath (0.0f, 1.0f);
    }

    p.startNewSubPath (0.0f, 0.0f);

    const bool symmetric = o.forceSymmetry == 2 || (o.forceSymmetry == 0 && stride > 60);

    if (symmetric)
    {
        std::vector<juce::Point<float>> points;
        points.reserve ((size_t) (n / stride + 2));

        for (int u = 0; u < n; u += stride)
        {
            if (exitRequested())
                return false;

            const auto r = findMinMax (samples + u, juce::jmin (stride, n - u));
            // Peaks keep the scale of the start points: full scale, or the
            // material's peak with scaleVertically (a factor on top would
            // fit every channel louder than a tenth to the full height).
            auto m = juce::jlimit (0.0f, 1.0f, juce::jmax (std::abs (r.getStart()), std::abs (r.getEnd())));
            m = limit (m * gain);
            points.push_back ({ (float) (u / stride), m });
        }

        // Thinning: silent runs keep their ends; the kept list is built in
        // one pass (a removed point's place is taken by the next one, whose
        // left neighbour is the last kept point).
        std::vector<juce::Point<float>> kept;
        kept.reserve (points.size() + 2);

        if (! points.empty())
            kept.push_back (points.front());

        bool removed = false;

        for (size_t t = 1; t + 1 < points.size(); ++t)
        {
            const auto& cur = points[t];
            const auto& next = points[t + 1];

            if (cur.y <= 0.0f && kept.back().y == 0.0f && next.y == 0.0f)
            {
                removed = true;
                continue;
            }

            if (removed)
            {
                kept.push_back ({ cur.x, 0.0f });
                removed = false;
            }

            if ((kept.back().y + next.y) * 0.5f < 0.0f)
                continue;

            kept.push_back (cur);
        }

        if (points.size() > 1)
            kept.push_back (points.back());

        for (const auto& pt : kept)
            p.lineTo (pt.x, pt.y);

        for (auto it = kept.rbegin(); it != kept.rend(); ++it)
            p.lineTo (it->x, -it->y);

        result.hasData = ! kept.empty();
    }
    else if ((double) n / W <= 1.0)
    {
        for (int i = 1; i < n; ++i)
            p.lineTo ((float) i, -limit (finiteOrZero (samples[i]) * gain));

        p.lineTo ((float) n, 0.0f);
        result.hasData = true;
    }
    else
    {
        for (int u = stride; u < n; u += stride)
        {
            if (exitRequested())
                return false;

            const auto r = findMinMax (samples + u, juce::jmin (stride, n - u));
            p.lineTo ((float) u, -limit (juce::jmax (0.0f, r.getEnd()) * gain));
        }

        int blockSize = 1;

        for (int i = n - 1; i >= 0; i -= stride)
        {
            if (exitRequested())
                return false;

            const auto r = findMinMax (samples + i, juce::jmin (blockSize, n - i));
            p.lineTo ((float) i, -limit (juce::jmin (0.0f, r.getStart()) * gain));
            blockSize = stride;
        }

        result.hasData = true;
    }

    // Nothing above closes the outline.
    if (! p.isEmpty())
        p.closeSubPath();

    return true;
}

//==============================================================================
void VantorAudioThumbnail::performRun (juce::Thread* thread)
{
    std::unique_ptr<juce::AudioFormatReader> ownReader;
    juce::var left, right;
    RenderOptions o;
    int width = 0, height = 0;
    float scale = 1.0f, specAlpha = 0.0f;
    bool needsSpectrum = false;
    juce::int64 ticket = 0, generation = 0;

    {
        const juce::ScopedLock sl (lock);

        // A reader that another run decodes: that run reduces it.
        if (reader == nullptr && readerInFlight)
            return;

        if (thread == nullptr)
            clearFlag = true;

        width = layoutWidth;
        height = layoutHeight;
        scale = layoutScale;
        o = options;
        specAlpha = spectrumAlpha;
        needsSpectrum = rebuildSpectrum;
        ticket = ++runTickets;
        generation = sourceGeneration;

        if (reader != nullptr)
        {
            ownReader = std::move (reader);
            readerInFlight = true;
        }
        else
        {
            left = leftBuffer;
            right = rightBuffer;
        }
    }

    // A run stops when its thread is told to exit, and as soon as its
    // result would be dropped: a later run swapped in its own, or the
    // source changed.
    const auto shouldExit = [this, thread, ticket, generation]
    {
        return (thread != nullptr && thread->threadShouldExit()) || swappedTicket.load() > ticket
            || sourceGeneration.load() != generation;
    };

    // An abandoned run hands its reader back for the next run, unless the
    // source changed meanwhile.
    const auto abandon = [this, &ownReader, generation]
    {
        const juce::ScopedLock sl (lock);

        if (ownReader != nullptr && sourceGeneration == generation)
        {
            reader = std::move (ownReader);
            readerInFlight = false;
        }
    };

    if (ownReader != nullptr)
    {
        // A damaged header may claim any size: nothing is allocated before
        // the size passed the check the audio-file slots apply; the
        // thumbnail is then clear.
        if (! PoolHelpers::isDecodableSize (*ownReader))
        {
            const juce::ScopedLock sl (lock);

            if (sourceGeneration == generation)
            {
                readerInFlight = false;
                swappedTicket = ticket;
                leftBuffer = juce::var();
                rightBuffer = juce::var();
                leftWaveform.clear();
                rightWaveform.clear();
                downsampledBuffer.setSize (0, 0);
                spectrumImage = {};
                lengthInSeconds = 0.0;
                clearFlag = true;
            }

            return;
        }

        const auto length = (int) ownReader->lengthInSamples;
        VariantBuffer::Ptr l = new VariantBuffer (length);
        VariantBuffer::Ptr r = ownReader->numChannels >= 2 ? new VariantBuffer (length) : nullptr;

        for (int pos = 0; pos < length; pos += readerBlockSize)
        {
            if (shouldExit())
                return abandon();

            const auto num = juce::jmin (readerBlockSize, length - pos);
            float* channels[2] = { l->getWritePointer() + pos, r != nullptr ? r->getWritePointer() + pos : nullptr };
            ownReader->read (channels, r != nullptr ? 2 : 1, pos, num);
        }

        if (shouldExit())
            return abandon();

        // What a damaged file decodes to never reaches the drawing unchecked.
        FloatSanitizers::sanitizeArray (l->getWritePointer(), length);

        if (r != nullptr)
            FloatSanitizers::sanitizeArray (r->getWritePointer(), length);

        left = juce::var (l.get());
        right = r != nullptr ? juce::var (r.get()) : juce::var();

        {
            const juce::ScopedLock sl (lock);

            // Unless a newer source came meanwhile (then nothing of this run
            // is kept).
            if (sourceGeneration != generation)
                return;

            leftBuffer = left;
            rightBuffer = right;
            readerInFlight = false;
        }

        // Decoded and installed: the reader is done with, and a run stopped
        // from here on hands nothing back to decode again.
        ownReader.reset();
        sampleBroadcaster.sendMessage (juce::sendNotificationAsync, left, right);
    }

    auto* lb = bufferOf (left);
    auto* rb = bufferOf (right);
    const auto nLeft = lb != nullptr ? lb->getNumSamples() : 0;
    const auto nRight = rb != nullptr ? rb->getNumSamples() : 0;

    juce::Image newSpectrum;
    bool replaceSpectrum = false;

    if (needsSpectrum && nLeft > 0 && specAlpha != 0.0f)
    {
        Spectrum2D spectrum (this, lb->getAudioBuffer());
        spectrum.parameters = spectrumParameters;
        spectrum.shouldExit = shouldExit;

        const auto s = spectrum.createSpectrumBuffer();

        if (shouldExit())
            return abandon();

        newSpectrum = spectrum.createSpectrumImage (s);
        replaceSpectrum = true;
    }

    const auto W = (double) width * (double) scale;

    if (! (W >= 1.0))
    {
        const juce::ScopedLock sl (lock);

        if (replaceSpectrum && swappedTicket < ticket && sourceGeneration == generation)
        {
            spectrumImage = newSpectrum;
            rebuildSpectrum = false;
        }

        return;
    }

    const auto numChannels = nRight > 0 ? 2 : 1;
    juce::AudioSampleBuffer downsampled;
    ChannelResult leftResult, rightResult;

    if (! reduceChannel (lb != nullptr ? lb->getReadPointer() : nullptr, nLeft, W, o, true, numChannels, downsampled, leftResult, shouldExit))
        return abandon();

    if (! reduceChannel (rb != nullptr ? rb->getReadPointer() : nullptr, nRight, W, o, false, numChannels, downsampled, rightResult,
                         shouldExit))
        return abandon();

    const auto w = (float) width, h = (float) height;

    if (! rightResult.hasData)
    {
        if (leftResult.hasData && h > 0.0f)
            fitPath (leftResult.path, lb->getReadPointer(), nLeft, { 0.0f, 0.0f, w, h });
    }
    else
    {
        const auto half = (float) (height / 2);

        if (leftResult.hasData)
            fitPath (leftResult.path, lb->getReadPointer(), nLeft, { 0.0f, 0.0f, w, half });

        fitPath (rightResult.path, rb->getReadPointer(), nRight, { 0.0f, half, w, half });
    }

    if (shouldExit())
        return abandon();

    {
        const juce::ScopedLock sl (lock);

        // A later run that ended first, or a newer source, keeps its result.
        if (ticket < swappedTicket || sourceGeneration != generation)
            return;

        swappedTicket = ticket;

        std::swap (leftWaveform, leftResult.path);
        std::swap (rightWaveform, rightResult.path);

        if (replaceSpectrum)
            spectrumImage = newSpectrum;

        if (needsSpectrum)
            rebuildSpectrum = false;

        leftPeaks.clear();
        rightPeaks.clear();
        downsampledBuffer = std::move (downsampled);
        options.useRectList = o.displayMode == 1 ? leftResult.useRectList : options.useRectList;
        clearFlag = nLeft == 0 && nRight == 0;
    }

    repaintPending = true;
    triggerAsyncUpdate();
}

//==============================================================================
VantorAudioThumbnail::LookAndFeelMethods& VantorAudioThumbnail::getMethods()
{
    if (auto* m = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        return *m;

    return defaultLaf;
}

bool VantorAudioThumbnail::fetchOptions()
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return false;

    auto* m = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel());

    if (m == nullptr)
        return false;

    const auto current = getRenderOptions();
    const auto fetched = m->getThumbnailRenderOptions (*this, current);

    const juce::ScopedLock sl (lock);
    options = fetched;
    optionsFetched = ! fetched.dynamicOptions;
    return fetched != current;
}

void VantorAudioThumbnail::rebuild (bool force)
{
    bool fetch = false;

    {
        const juce::ScopedLock sl (lock);
        fetch = ! optionsFetched;
    }

    if (fetch)
        fetchOptions();

    double n = 0.0;
    int threshold = 0;

    {
        const juce::ScopedLock sl (lock);
        n = (double) roundEven (lengthInSeconds * sampleRate);

        if (options.manualDownSampleFactor > 0.0f && std::isfinite (options.manualDownSampleFactor))
            n /= (double) options.manualDownSampleFactor;

        threshold = options.multithreadThreshold;
    }

    if (n < (double) threshold || force)
    {
        performRun (nullptr);

        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<VantorAudioThumbnail> (this)]
        {
            if (safe != nullptr)
                safe->repaint();
        });

        return;
    }

    rebuildPending = true;
    triggerAsyncUpdate();
}

void VantorAudioThumbnail::repaintAsync()
{
    repaintPending = true;
    triggerAsyncUpdate();
}

void VantorAudioThumbnail::handleAsyncUpdate()
{
    if (rebuildPending.exchange (false))
    {
        // The run ends at its next block once told to.
        loadingThread.signalThreadShouldExit();
        loadingThread.waitForThreadToExit (-1);
        loadingThread.startThread (juce::Thread::Priority::normal);
        repaint();
    }

    if (repaintPending.exchange (false))
        repaint();
}

void VantorAudioThumbnail::lookAndFeelChanged()
{
    if (destroying)
        return;

    if (fetchOptions())
        rebuild (false);
}

void VantorAudioThumbnail::resized()
{
    {
        const juce::ScopedLock sl (lock);
        layoutWidth = getWidth();
        layoutHeight = getHeight();
        layoutScale = juce::Component::getApproximateScaleFactorForComponent (this);
    }

    if (rebuildOnResize)
        rebuild (false);
    else
        repaint();
}

//==============================================================================
void VantorAudioThumbnail::buildDownsampledChannel (int channel, juce::Rectangle<int> area, juce::Path& path,
                                                    juce::RectangleList<float>& bars)
{
    path.clear();
    bars.clear();

    const auto length = downsampledBuffer.getNumSamples();

    if (length <= 0 || channel >= downsampledBuffer.getNumChannels())
        return;

    float visibleX = 0.0f, visibleW = (float) getWidth();

    if (auto* vp = findParentComponentOfClass<juce::Viewport>())
    {
        visibleX = (float) vp->getViewPositionX();
        visibleW = (float) vp->getViewWidth();
    }

    const auto areaW = (float) juce::jmax (1, area.getWidth());
    const auto from = visibleX / areaW;
    const auto to = juce::jmax (from, (visibleX + visibleW) / areaW);
    const auto start = (int) juce::jlimit ((juce::int64) 0, (juce::int64) length - 1, roundEven ((double) from * length));
    const auto end = (int) juce::jlimit ((juce::int64) 0, (juce::int64) length - 1, roundEven ((double) to * length));

    const auto* data = downsampledBuffer.getReadPointer (channel);
    const auto gain = options.displayGain;
    const auto value = [data, gain] (int i) { return limit (finiteOrZero (data[i]) * gain); };

    if (! options.useRectList)
    {
        if (end <= start)
            return;

        path.startNewSubPath ((float) start, -1.0f);
        path.startNewSubPath ((float) end, 1.0f);
        path.startNewSubPath ((float) start, value (start));

        for (int i = start + 1; i <= end; ++i)
            path.lineTo ((float) i, -value (i));

        path.scaleToFit (visibleX, (float) area.getY(), visibleW, (float) area.getHeight(), false);
        return;
    }

    const auto count = end - start + 1;
    const auto barWidth = (float) juce::roundToInt (1.5f * visibleW / (float) count);
    const auto middle = (float) area.getCentreY();

    if (barWidth <= 0.0f)
        return;

    for (int j = 0; j < count; ++j)
    {
        const auto barHeight = std::abs (value (start + j)) * (float) area.getHeight();

        if (barHeight <= 0.0f)
            continue;

        bars.addWithoutMerging ({ visibleX + (float) j * visibleW / (float) count, middle - barHeight * 0.5f, barWidth, barHeight });
    }
}

void VantorAudioThumbnail::drawSection (juce::Graphics& g, bool enabled)
{
    auto& m = getMethods();
    const bool mode1 = options.displayMode == 1;

    if (rightWaveform.isEmpty() && ! (mode1 && downsampledBuffer.getNumChannels() > 1))
    {
        const auto area = getLocalBounds();
        m.drawThumbnailBackground (g, *this, enabled, area);

        if (mode1)
            buildDownsampledChannel (0, area, leftWaveform, leftPeaks);

        if (! leftWaveform.isEmpty())
            m.drawThumbnailPath (g, *this, enabled, leftWaveform);
        else if (! leftPeaks.isEmpty())
            m.drawThumbnailRectangleList (g, *this, enabled, leftPeaks);

        return;
    }

    const auto w = getWidth(), h = getHeight();
    const juce::Rectangle<int> upper (0, 0, w, h - h / 2), lower (0, h - h / 2, w, h / 2);

    m.drawThumbnailBackground (g, *this, enabled, upper);

    if (mode1)
    {
        buildDownsampledChannel (0, upper, leftWaveform, leftPeaks);
        buildDownsampledChannel (1, lower, rightWaveform, rightPeaks);
    }

    if (! leftWaveform.isEmpty())
        m.drawThumbnailPath (g, *this, enabled, leftWaveform);
    else if (! leftPeaks.isEmpty())
        m.drawThumbnailRectangleList (g, *this, enabled, leftPeaks);

    m.drawThumbnailBackground (g, *this, enabled, lower);
    g.setOpacity (waveformAlpha);

    if (! rightWaveform.isEmpty())
        m.drawThumbnailPath (g, *this, enabled, rightWaveform);
    else if (! rightPeaks.isEmpty())
        m.drawThumbnailRectangleList (g, *this, enabled, rightPeaks);
}

void VantorAudioThumbnail::paint (juce::Graphics& g)
{
    // The look-and-feel's hooks read the options through the lock again (a
    // recursive lock).
    const juce::ScopedLock sl (lock);

    if (clearFlag)
        return;

    if (spectrumImage.isValid() && spectrumAlpha > 0.0f)
    {
        g.setColour (juce::Colours::black.withAlpha (spectrumAlpha));

        if (auto* vp = findParentComponentOfClass<juce::Viewport>(); vp != nullptr && getWidth() > 0)
        {
            // The image runs in time along its rows (it is drawn turned).
            const auto frames = spectrumImage.getHeight();
            const auto x0 = juce::jlimit (0, frames - 1, (int) ((juce::int64) frames * vp->getViewPositionX() / getWidth()));
            const auto x1 = juce::jlimit (x0 + 1, frames,
                                          (int) ((juce::int64) frames * (vp->getViewPositionX() + vp->getViewWidth()) / getWidth()));
            const auto part = spectrumImage.getClippedImage ({ 0, x0, spectrumImage.getWidth(), x1 - x0 });
            Spectrum2D::draw (g, part, { vp->getViewPositionX(), 0, vp->getViewWidth(), getHeight() },
                              juce::Graphics::highResamplingQuality);
        }
        else
        {
            Spectrum2D::draw (g, spectrumImage, getLocalBounds(), juce::Graphics::highResamplingQuality);
        }
    }

    if (leftBound < 1 && rightBound < 1)
    {
        drawSection (g, true);
        return;
    }

    const auto w = getWidth(), h = getHeight();
    const auto l = juce::jlimit (0, w, leftBound);
    const auto r = juce::jlimit (0, w - l, rightBound);

    {
        juce::Graphics::ScopedSaveState ss (g);
        g.excludeClipRegion ({ 0, 0, l, h });
        g.excludeClipRegion ({ w - r, 0, r, h });
        drawSection (g, true);
    }

    {
        juce::Graphics::ScopedSaveState ss (g);
        g.excludeClipRegion ({ l, 0, w - l - r, h });
        drawSection (g, false);
    }
}

//==============================================================================
juce::Image VantorAudioThumbnail::createPreview (const juce::AudioSampleBuffer& buffer, int width)
{
    if (width < 1 || buffer.getNumChannels() == 0)
        return {};

    VantorAudioThumbnail th;
    th.rebuildOnResize = false;
    th.setSize (width, 150);

    auto options = th.getRenderOptions();
    options.drawHorizontalLines = true;
    options.multithreadThreshold = std::numeric_limits<int>::max();
    th.setRenderOptions (options);

    // The thumbnail only reads the samples, and only while it lives here.
    const auto refer = [&buffer] (int channel)
    {
        return juce::var (new VariantBuffer (const_cast<float*> (buffer.getReadPointer (channel)), buffer.getNumSamples()));
    };

    // Reduced on this thread (the threshold is above any size).
    th.setBuffer (0.0, refer (0), buffer.getNumChannels() > 1 ? refer (1) : juce::var());
    return th.createComponentSnapshot (th.getLocalBounds(), true, 1.0f);
}

} // namespace vantor
