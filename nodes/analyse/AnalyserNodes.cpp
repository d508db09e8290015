/*
 * Sizes the ring buffers of the analyser nodes and turns their contents into drawable paths. A
 * property object sets up its ring in initialiseRingBuffer, and validateInt corrects requested
 * sizes to ones it can work with. For the spectrum, transformReadBuffer overwrites the front of
 * the read buffer with smoothed magnitudes, which createPath then reads as a curve; both derive
 * the transform size from the buffer length and the overlap, so their formulas must stay alike.
 * The oscilloscope draws the samples directly. A separate node keeps its latest specs and values
 * in atomics, and the factory registers the node types.
 */
#include "nodes/analyse/AnalyserNodes.h"

#include "core/compression/ValueTreeReader.h"
#include "nodes/analyse/AnalyserDisplays.h"
#include "nodes/core/NodeTypeRegistry.h"
#include "nodes/graph/DataWrapper.h"
#include "nodes/graph/NodeCreation.h"
#include "nodes/graph/NodeEditorKeys.h"
#include "nodes/network/DspNetwork.h"
#include "ui/data/Spectrum2D.h"
#include "ui/infrastructure/audio/FloatSanitizers.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace nodalis
{
namespace analyse
{

namespace
{
const juce::Identifier bufferLengthId ("BufferLength");
const juce::Identifier numChannelsId ("NumChannels");
const juce::Identifier windowTypeId ("WindowType");
const juce::Identifier overlapId ("Overlap");
const juce::Identifier decibelRangeId ("DecibelRange");
const juce::Identifier usePeakDecayId ("UsePeakDecay");
const juce::Identifier useDecibelScaleId ("UseDecibelScale");
const juce::Identifier yGammaId ("YGamma");
const juce::Identifier decayId ("Decay");
const juce::Identifier useLogFreqAxisId ("UseLogarithmicFreqAxis");

constexpr int defaultFftSize = 8192;
constexpr float maxOverlap = 0.875f;

// Corrects value into min ... max; true when it was valid.
bool limit (int& value, int min, int max) noexcept
{
    const auto corrected = juce::jlimit (min, max, value);
    const auto wasValid = corrected == value;
    value = corrected;
    return wasValid;
}

// Like limit, but for a property with a single permitted value: whatever was asked for, value
// leaves as wanted, and the result tells whether it already was.
bool fix (int& value, int wanted) noexcept
{
    const auto wasValid = value == wanted;
    value = wanted;
    return wasValid;
}

// The power of two nearest to a positive value (the lower one on a tie).
int nearestPowerOfTwo (int value) noexcept
{
    if (value <= 1)
        return 1;

    // Values are at most 1 << 30 here, so the upper power still fits.
    value = std::min (value, 1 << 30);
    auto lower = 1;

    // Ends with the highest power not above value. For 1000 that is 512; 1024 is only 24 away
    // against 488, so the upper one wins. For 3 both are 1 away and the result is 2.
    while (lower <= value / 2)
        lower *= 2;

    const auto upper = lower * 2;
    return value - lower <= upper - value ? lower : upper;
}

bool toBool (const juce::var& v, bool fallback)
{
    // A value that cannot be read keeps the current setting, which the callers pass as fallback.
    return vantor::ValueTreeReader::toInt (v, 0, 1, fallback ? 1 : 0) != 0;
}

// An area a path may be drawn in: finite, at least a pixel wide and high
// (a smaller one would make no step; an infinite one no finite point).
bool isDrawable (juce::Rectangle<float> a) noexcept
{
    // The right and bottom edges are tested as well, since two finite floats can add up to
    // infinity.
    return std::isfinite (a.getX()) && std::isfinite (a.getY()) && std::isfinite (a.getWidth()) && std::isfinite (a.getHeight())
           && a.getWidth() >= 1.0f && a.getHeight() >= 1.0f && std::isfinite (a.getRight()) && std::isfinite (a.getBottom());
}

float sanitized (float v) noexcept
{
    // The sanitizer changes its argument in place; working on a copy leaves the samples in the
    // ring untouched.
    vantor::FloatSanitizers::sanitizeFloatNumber (v);
    return v;
}
} // namespace

//==============================================================================
Helpers::AnalyserDataProvider::~AnalyserDataProvider()
{
    // Cleared while the object is going away, so that weak references to it read as null from here
    // on.
    masterReference.clear();
}

//==============================================================================
juce::StringArray Helpers::FFT::getWindowNames()
{
    juce::StringArray names;

    for (int type : vantor::SpectrumTools::getAvailableWindowTypes())
        names.add (vantor::SpectrumTools::getWindowName (type));

    return names;
}

Helpers::FFT::FFT (vantor::SimpleRingBuffer::WriterBase* writer)
    : PropertyObject (writer)
{
    // Listed in this order, with these values (the getter answers from the
    // fields for most of them).
    storeProperty (bufferLengthId, defaultFftSize);
    storeProperty (windowTypeId, getWindowNames()[windowType]);
    storeProperty (overlapId, 0.0);
    storeProperty (decibelRangeId, juce::Array<juce::var> { -100.0, 0.0 });
    storeProperty (usePeakDecayId, false);
    storeProperty (useDecibelScaleId, true);
    storeProperty (yGammaId, 1.0);
    storeProperty (decayId, 0.7);
    storeProperty (useLogFreqAxisId, true);
}

Helpers::FFT::~FFT() = default;

bool Helpers::FFT::validateInt (const juce::Identifier& id, int& value) const
{
    if (id == bufferLengthId)
    {
        // The transform needs a power of two: the nearest one within the
        // range, times the overlap's frames.
        const auto factor = 1.0 + (double) getOverlap();
        // The requested length includes the overlap's extra samples, so they are divided out
        // before rounding and multiplied back in afterwards. With an overlap of 0.5, 12000 gives
        // 8000, then 8192, and the length becomes 12288. Without overlap, 10000 becomes 8192.
        const auto n = juce::jlimit (1024, 32768, nearestPowerOfTwo (juce::roundToInt ((double) juce::jmax (0, value) / factor)));
        return fix (value, juce::roundToInt ((double) n * factor));
    }

    // The spectrum is made from one channel, so any other count is corrected to 1.
    if (id == numChannelsId)
        return fix (value, 1);

    return false;
}

void Helpers::FFT::initialiseRingBuffer (vantor::SimpleRingBuffer* b)
{
    PropertyObject::initialiseRingBuffer (b);

    // Reads the stored value itself: getProperty would derive the size from the ring, which gets
    // its length only in resizeBuffer below.
    const auto stored = getStoredProperty (bufferLengthId);
    fftSize = stored.isVoid() ? defaultFftSize : vantor::ValueTreeReader::toInt (stored, 0, 1 << 20, defaultFftSize);
    resizeBuffer();
}

void Helpers::FFT::resizeBuffer()
{
    auto* b = getRingBuffer();
    // fftSize stays the plain transform size and the ring is longer by the overlap: 8192 at an
    // overlap of 0.5 needs 12288 samples. Both a new size and a new overlap must therefore pass
    // through here.
    const auto length = juce::roundToInt ((1.0 + (double) getOverlap()) * (double) fftSize);

    if (b != nullptr && length != 0)
        b->setRingBufferSize (1, length);
}

void Helpers::FFT::sendContentChange()
{
    if (auto* b = getRingBuffer())
        b->getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, 0);
}

juce::var Helpers::FFT::getProperty (const juce::Identifier& id) const
{
    if (id == bufferLengthId)
    {
        if (getRingBuffer() != nullptr)
        {
            const auto length = vantor::ValueTreeReader::toInt (PropertyObject::getProperty (id), 0, 1 << 30, 0);
            // The reverse of resizeBuffer: the ring's 12288 samples at an overlap of 0.5 are
            // reported as a transform size of 8192.
            return juce::roundToInt ((double) length / (1.0 + (double) getOverlap()));
        }

        return defaultFftSize;
    }

    if (id == overlapId)
        return getOverlap();
    if (id == decayId)
        return decay;
    if (id == yGammaId)
        return yGamma;
    if (id == usePeakDecayId)
        return usePeakDecay;
    if (id == useDecibelScaleId)
        return useDecibelScale;
    if (id == useLogFreqAxisId)
        return useLogFreqAxis;
    if (id == windowTypeId)
        return getWindowNames()[windowType];
    if (id == decibelRangeId)
        return juce::Array<juce::var> { dbMin, dbMax };

    return PropertyObject::getProperty (id);
}

void Helpers::FFT::setProperty (const juce::Identifier& id, const juce::var& newValue)
{
    if (id == bufferLengthId)
    {
        storeProperty (id, newValue);
        fftSize = vantor::ValueTreeReader::toInt (newValue, 0, 1 << 20, fftSize);
        resizeBuffer();
        // Returns before the base's setProperty below, because newValue is the transform size
        // while the ring needs the length with the overlap added, which resizeBuffer has just set.
        return;
    }

    if (id == windowTypeId)
    {
        const auto index = getWindowNames().indexOf (newValue.toString());

        // An unknown window name gives -1 and leaves the current window in place.
        if (index >= 0 && index != windowType)
        {
            windowType = index;
            // Emptying the window makes the size test in transformReadBuffer fail, so that
            // fillWindow builds the new shape with the next transform.
            window.setSize (0, 0);
            sendContentChange();
        }
    }
    else if (id == overlapId)
    {
        overlap.store (vantor::ValueTreeReader::toFloat (newValue, 0.0f, maxOverlap, getOverlap()), std::memory_order_relaxed);
        resizeBuffer();
    }
    else if (id == decibelRangeId)
    {
        if (const auto* a = newValue.getArray(); a != nullptr && a->size() == 2)
        {
            const auto low = vantor::ValueTreeReader::toFloat (a->getReference (0), dbMin);
            // The upper limit is never below the lower one. The two may be equal, a case
            // createPath tests for before it divides by their difference.
            const auto high = juce::jmax (low, vantor::ValueTreeReader::toFloat (a->getReference (1), dbMax));

            if (low != dbMin || high != dbMax)
            {
                dbMin = low;
                dbMax = high;
                sendContentChange();
            }
        }
    }
    else if (id == usePeakDecayId)
    {
        usePeakDecay = toBool (newValue, usePeakDecay);
    }
    else if (id == useDecibelScaleId)
    {
        const auto v = toBool (newValue, useDecibelScale);

        if (std::exchange (useDecibelScale, v) != v)
            sendContentChange();
    }
    else if (id == useLogFreqAxisId)
    {
        const auto v = toBool (newValue, useLogFreqAxis);

        if (std::exchange (useLogFreqAxis, v) != v)
            sendContentChange();
    }
    else if (id == yGammaId)
    {
        yGamma = vantor::ValueTreeReader::toFloat (newValue, 0.1f, 32.0f, yGamma);
    }
    else if (id == decayId)
    {
        // The limit below 1 leaves each new frame some weight; at exactly 1 the smoothed spectrum
        // would never change.
        decay = vantor::ValueTreeReader::toFloat (newValue, 0.0f, 0.99999f, decay);
    }

    PropertyObject::setProperty (id, newValue);
}

void Helpers::FFT::fillWindow (int n)
{
    window.setSize (1, n);
    auto* w = window.getWritePointer (0);
    // Starts from ones so that the window is kept as a curve of its own, ready to be multiplied
    // into each frame. It is rebuilt only after a change of size or type.
    juce::FloatVectorOperations::fill (w, 1.0f, n);
    vantor::SpectrumTools::applyWindow (windowType, w, n, true);
}

void Helpers::FFT::transformReadBuffer (juce::AudioSampleBuffer& readBuffer)
{
    if (readBuffer.getNumChannels() == 0)
        return;

    const auto length = readBuffer.getNumSamples();
    const auto n = juce::roundToInt ((double) length / (1.0 + (double) getOverlap()));

    // The ring is validated to a power of two times the overlap's frames; a
    // read buffer of another size (a resize on its way) is left alone.
    if (n < 4 || ! juce::isPowerOfTwo (n) || n > length)
        return;

    if (spectrum.getNumSamples() != n)
    {
        spectrum.setSize (1, n);
        spectrumCleared = false;
    }

    // The spectrum is cleared once per size and then kept from call to call, because the smoothing
    // below needs the previous values.
    if (! spectrumCleared)
    {
        spectrum.clear();
        spectrumCleared = true;
    }

    if (window.getNumSamples() != n)
        fillWindow (n);

    const auto order = juce::roundToInt (std::log2 ((double) n));

    if (transform == nullptr || transform->getSize() != n)
        transform = std::make_unique<juce::dsp::FFT> (order);

    if (workSize != n)
    {
        // The real-only transform works in place and needs room for 2 * n floats: n samples go in,
        // and pairs of real and imaginary parts come out.
        workBuffer.allocate ((size_t) (2 * n), true);
        magnitudes.allocate ((size_t) n, true);
        workSize = n;
    }

    // The hop grows with the overlap property, as does the buffer: n = 8192 at 0.5 gives 12288
    // samples and a hop of 4096, hence frames at 0 and 4096. At 0 the hop is 0 and a single frame
    // fills the buffer.
    const auto hop = juce::roundToInt ((double) n * (double) getOverlap());
    const auto o = getOverlap();
    // With overlap more than one frame is smoothed per call, so the factor is moved closer to 1 to
    // make up for it: a decay of 0.7 at an overlap of 0.5 gives 1 - 0.3 * 0.5 = 0.85.
    const auto d = o != 0.0f ? 1.0f - (1.0f - decay) * (1.0f - o) : decay;
    const auto* input = readBuffer.getReadPointer (0);
    const auto* w = window.getReadPointer (0);
    auto* s = spectrum.getWritePointer (0);
    auto* work = workBuffer.get();
    auto* m = magnitudes.get();
    const auto scale = 1.0f / (float) n;

    for (int l = 0; l < length - n + 1; l += juce::jmax (1, hop))
    {
        // The second half of the work buffer still holds the previous frame's output, so all 2 * n
        // values are cleared before the windowed samples go into the first n.
        juce::FloatVectorOperations::clear (work, 2 * n);
        juce::FloatVectorOperations::multiply (work, input + l, w, n);
        transform->performRealOnlyForwardTransform (work, true);

        // Bins 1 ... n/2 - 1: the DC bin is dropped, index 0 is bin 1.
        juce::FloatVectorOperations::clear (m, n);

        for (int k = 1; k < n / 2; ++k)
        {
            const auto re = work[2 * k], im = work[2 * k + 1];
            m[k - 1] = std::sqrt (re * re + im * im);
        }

        juce::FloatVectorOperations::multiply (m, scale, n);

        for (int i = 0; i < n; ++i)
        {
            // Peak decay jumps to a louder bin at once and otherwise lets the old value fall by
            // the factor d, ignoring the new one. The other branch is a weighted mean: at d = 0.7
            // a step from 0 to 1 shows 0.3 after the first frame.
            if (usePeakDecay)
                s[i] = s[i] < m[i] ? m[i] : s[i] * d;
            else
                s[i] = (1.0f - d) * m[i] + d * s[i];
        }

        // Without a hop the single frame is done; this states it outright, although the step of at
        // least 1 would also keep the loop moving.
        if (hop == 0)
            break;
    }

    // The result takes the place of the samples, so createPath must run on a transformed buffer.
    // Any samples behind the first n are left as they were.
    juce::FloatVectorOperations::copy (readBuffer.getWritePointer (0), s, n);
}

juce::Path Helpers::FFT::createPath (juce::Range<int>, juce::Range<float>, juce::Rectangle<float> area, double) const
{
    juce::Path path;
    auto* b = getRingBuffer();

    if (b == nullptr || ! isDrawable (area))
        return path;

    std::vector<float> values;

    {
        // The values are copied under the writer lock, and the lock is released before the much
        // slower path building starts.
        const juce::ScopedLock sl (b->getWriterLock());
        const auto& rb = b->getReadBuffer();
        const auto length = rb.getNumSamples();

        if (rb.getNumChannels() == 0 || length == 0)
            return path;

        // The same division as in transformReadBuffer, so that only the magnitudes are taken and
        // not the samples left behind them.
        const auto n = juce::jlimit (0, length, juce::roundToInt ((double) length / (1.0 + (double) getOverlap())));
        const auto* data = rb.getReadPointer (0);
        values.assign (data, data + n);
    }

    const auto n = (int) values.size();

    if (n == 0)
        return path;

    auto rate = b->getSamplerate();

    if (! (rate > 0.0))
        rate = 44100.0;

    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // 20 Hz ... 20 kHz over the width, from the area's left edge.
    const auto xOf = [w] (double f)
    {
        // For w = 512, 20 Hz lies at 2.5, about 632 Hz at 256 and 20 kHz at 509.5. A frequency of
        // 0 gives minus infinity, which coordinate turns into 0, the left edge.
        return std::log (juce::jmax (f, 0.0) / 20.0) / std::log (1000.0) * (double) (w - 5.0f) + 2.5;
    };

    const auto coordinate = [] (double v)
    {
        return std::isfinite (v) ? (float) v : 0.0f;
    };

    std::vector<juce::Point<float>> points;
    points.reserve ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        const auto x0 = xOf ((double) i * rate / n);
        // Each bin counts as at least one pixel wide, so the point in its middle lies half a pixel
        // or more to the right of its start, even where high bins crowd together.
        const auto x1 = juce::jmax (xOf ((double) (i + 1) * rate / n), x0 + 1.0);
        auto px = sanitized (coordinate (0.5 * (x0 + x1)));
        px = juce::jmax (0.0f, px);

        auto v = values[(size_t) i];

        if (useDecibelScale && dbMin != dbMax)
        {
            // The test for v > 0 keeps the logarithm finite. A magnitude of 0.1 is -20 dB, which
            // in a range of -100 ... 0 becomes 0.8 and, with a gamma of 1, a point a fifth of the
            // height below the top.
            const auto db = v > 0.0f ? juce::jmax (20.0f * std::log10 (v), -100.0f) : -100.0f;
            v = (juce::jlimit (dbMin, dbMax, db) - dbMin) / (dbMax - dbMin);
        }

        const auto gained = std::pow ((double) v, (double) yGamma);
        const auto py = sanitized (coordinate ((1.0 - gained) * (double) h));

        points.push_back ({ x + px, y + py });
    }

    // Thinning: a point at the left edge followed by another one there goes;
    // a point less than 2 px right of the last kept one goes and leaves it
    // the higher peak (the smaller y).
    std::vector<juce::Point<float>> kept;
    kept.reserve (points.size());

    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto& p = points[i];

        if (p.x == x && i + 1 < points.size() && points[i + 1].x == x)
            continue;

        if (! kept.empty() && p.x - kept.back().x < 2.0f)
        {
            kept.back().y = juce::jmin (kept.back().y, p.y);
            continue;
        }

        kept.push_back (p);
    }

    // Interior points that hardly leave the line of their neighbours go
    // (unless they lie on the bottom edge).
    std::vector<juce::Point<float>> line;
    line.reserve (kept.size());

    for (size_t i = 0; i < kept.size(); ++i)
    {
        // The first point and the last two are exempt. As the first one is always pushed,
        // line.back() below has an element to refer to.
        if (i > 0 && i + 2 < kept.size())
        {
            const auto& p = kept[i];
            const auto& prev = line.back();
            const auto& next = kept[i + 1];
            // Measures the distance from the neighbours' mean height, relative to their height
            // difference: y = 50 between 40 and 58 is 1 off the mean of 49, so 1 / 18 = 0.06 and
            // the point goes. The divisor of at least 1 covers neighbours of equal height.
            const auto deviation = std::abs (p.y - 0.5f * (prev.y + next.y)) / juce::jmax (1.0f, std::abs (prev.y - next.y));

            if (p.y < y + h && deviation < 0.4f)
                continue;
        }

        line.push_back (kept[i]);
    }

    // Bins above roughly 20 kHz fall to the right of the area and are cut off here.
    while (! line.empty() && line.back().x > x + w)
        line.pop_back();

    path.startNewSubPath (x, y + h);

    if (! line.empty())
    {
        path.lineTo (line.front());

        // Stops before the last point, which only lends its height to the line that runs on to the
        // right edge.
        for (size_t i = 1; i + 1 < line.size(); ++i)
        {
            const auto& from = line[i - 1];
            const auto& to = line[i];

            if (std::abs (to.y - from.y) > 10.0f)
            {
                // A step of more than 10 px becomes an S-shaped curve: the control points keep the
                // heights of their ends, so it leaves and arrives horizontally.
                const auto third = (to.x - from.x) / 3.0f;
                path.cubicTo (from.x + third, from.y, to.x - third, to.y, to.x, to.y);
            }
            else
            {
                path.lineTo (to);
            }
        }

        path.lineTo (x + w, line.back().y);
    }

    path.lineTo (x + w, y + h);
    path.closeSubPath();
    return path;
}

//==============================================================================
Helpers::Oscilloscope::Oscilloscope (vantor::SimpleRingBuffer::WriterBase* writer)
    : PropertyObject (writer)
{
}

bool Helpers::Oscilloscope::validateInt (const juce::Identifier& id, int& value) const
{
    if (id == bufferLengthId)
        return limit (value, 128, 65536);

    if (id == numChannelsId)
        return limit (value, 1, 2);

    return false;
}

void Helpers::Oscilloscope::initialiseRingBuffer (vantor::SimpleRingBuffer* b)
{
    PropertyObject::initialiseRingBuffer (b);

    if (b == nullptr)
        return;

    const auto channels = vantor::ValueTreeReader::toInt (getProperty (numChannelsId), 0, 2, 0);
    const auto length = vantor::ValueTreeReader::toInt (getProperty (bufferLengthId), 0, 65536, 0);
    // A property that is missing, unreadable or 0 gives one channel or 8192 samples.
    b->setRingBufferSize (channels == 0 ? 1 : channels, length == 0 ? 8192 : length);
}

juce::Path Helpers::Oscilloscope::createPath (juce::Range<int>, juce::Range<float>, juce::Rectangle<float> area, double) const
{
    return pathOfReadBuffer ([this, area] (juce::Path& path, const juce::AudioSampleBuffer& rb)
    {
        if (rb.getNumChannels() >= 2)
        {
            const auto half = area.getHeight() * 0.5f;
            addChannelPath (path, rb, 0, area.withHeight (half).reduced (2.0f));
            addChannelPath (path, rb, 1, area.withTrimmedTop (half).reduced (2.0f));
        }
        else
        {
            addChannelPath (path, rb, 0, area.reduced (2.0f));
        }
    });
}

void Helpers::Oscilloscope::addChannelPath (juce::Path& target, const juce::AudioSampleBuffer& rb, int channel,
                                            juce::Rectangle<float> area) const
{
    // An area under a pixel shows nothing (and would make no step).
    if (! isDrawable (area))
        return;

    auto n = rb.getNumSamples();
    // A write period of -1 stands for no period and shows the whole buffer; any other value shows
    // only that many samples from the start. It is limited as a double first, so that a huge
    // period cannot overflow the rounding to int.
    const auto period = getRingBuffer()->getWritePeriod();

    if (period != -1.0)
        n = juce::jlimit (1, n, juce::roundToInt (juce::jlimit (1.0, (double) n, period)));

    const auto* data = rb.getReadPointer (channel);
    // About two pixels per step: 8192 samples on 508 px give 2 * 16 = 32. The outline is filled
    // only for steps above 100 samples, such as 65536 samples on 508 px with a step of 258.
    const auto step = juce::jmax (1, 2 * juce::roundToInt ((double) n / std::floor ((double) area.getWidth())));
    const auto filled = n == rb.getNumSamples() && step > 100;

    juce::Path p;
    // These two points draw nothing but stretch the bounds to -1 ... 1. Without them scaleToFit
    // would blow up a quiet signal to the full height.
    p.startNewSubPath (0.0f, 1.0f);
    p.startNewSubPath (0.0f, -1.0f);
    p.startNewSubPath (0.0f, 0.0f);

    auto lastPosition = 0;

    for (int pos = 0; pos < n; pos += step)
    {
        const auto num = juce::jmin (step, n - pos);
        auto v = sanitized (data[pos]);

        for (int i = 1; i < num; ++i)
            v = juce::jmax (v, sanitized (data[pos + i]));

        // Each step is reduced to its largest sample, so that short peaks survive. The sign is
        // flipped because y grows downwards.
        p.lineTo ((float) pos, filled ? -juce::jmax (v, 0.0f) : -v);
        lastPosition = pos;
    }

    if (filled)
    {
        // Walks back over the same positions with the smallest samples, so the upper and lower
        // outlines enclose one area.
        for (int pos = lastPosition; pos >= 0; pos -= step)
        {
            const auto num = juce::jmin (step, n - pos);
            auto v = sanitized (data[pos]);

            for (int i = 1; i < num; ++i)
                v = juce::jmin (v, sanitized (data[pos + i]));

            p.lineTo ((float) pos, -juce::jmin (v, 0.0f));
        }
    }

    p.lineTo ((float) lastPosition, 0.0f);

    const auto bounds = p.getBounds();

    // A path without width, such as one with a single step, cannot be scaled, as the factor would
    // divide by 0.
    if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
        p.scaleToFit (area.getX(), area.getY() + 1.0f, area.getWidth(), area.getHeight(), false);

    target.addPath (p);
}

//==============================================================================
Helpers::GonioMeter::GonioMeter (vantor::SimpleRingBuffer::WriterBase* writer)
    : PropertyObject (writer)
{
}

vantor::RingBufferComponentBase* Helpers::FFT::createComponent() { return new ui::simple_fft_display(); }
vantor::RingBufferComponentBase* Helpers::Oscilloscope::createComponent() { return new ui::simple_osc_display(); }
vantor::RingBufferComponentBase* Helpers::GonioMeter::createComponent() { return new ui::simple_gon_display(); }

bool Helpers::GonioMeter::validateInt (const juce::Identifier& id, int& value) const
{
    if (id == bufferLengthId)
        return limit (value, 512, 32768);

    if (id == numChannelsId)
        return fix (value, 2);

    return false;
}

//==============================================================================
SpecNode::SpecNode (DspNetwork* network, juce::ValueTree tree)
    : NodeBase (network, tree)
{
    NodeTypeRegistry::addNodeId (typeId().toString(), "UncompileableNode");
}

void SpecNode::prepare (PrepareSpecs specs)
{
    NodeBase::prepare (specs);
    specRate.store (specs.sampleRate, std::memory_order_relaxed);
    specBlockSize.store (specs.blockSize, std::memory_order_relaxed);
    specNumChannels.store (specs.numChannels, std::memory_order_relaxed);
    // Stored last and with release order: getSpecs loads the handler first with acquire, so a
    // reader that sees this handler also sees the values stored before it.
    specVoiceHandler.store (specs.voiceHandler, std::memory_order_release);

    // A refusal only clears the flag: it is no error of this node.
    auto midi = false;

    if (auto* n = getRootNetwork())
    {
        try
        {
            // Reports a refusal by throwing, so the flag is set only when the call returns.
            // Without a root network it stays false.
            n->checkMidiChains (this);
            midi = true;
        }
        catch (const Error&)
        {
        }
    }

    midiProcessed.store (midi, std::memory_order_relaxed);
}

void SpecNode::process (ProcessData& data)
{
    lastTime.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);

    const auto channels = juce::jmin (MaxChannels, data.numChannels);

    for (int c = 0; c < channels && data.numSamples > 0; ++c)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (data.channels[c], data.numSamples);
        const auto low = range.getStart(), high = range.getEnd();
        // Keeps the sample farthest from 0 with its sign: a block between -0.8 and 0.5 stores
        // -0.8, and on a tie the positive one is taken. An empty block leaves the earlier values
        // but still renews the time.
        lastValues[(size_t) c].store (std::abs (low) > std::abs (high) ? low : high, std::memory_order_relaxed);
    }
}

void SpecNode::processFrame (FrameData& frame)
{
    lastTime.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);

    // A frame has one sample per channel, so it is stored as it is, without a search for the peak.
    for (int c = 0; c < juce::jmin (MaxChannels, frame.numChannels); ++c)
        lastValues[(size_t) c].store (frame.data[c], std::memory_order_relaxed);
}

void SpecNode::reset()
{
    for (auto& v : lastValues)
        v.store (0.0f, std::memory_order_relaxed);
}

PrepareSpecs SpecNode::getSpecs() const noexcept
{
    PrepareSpecs s;
    s.voiceHandler = specVoiceHandler.load (std::memory_order_acquire);
    s.sampleRate = specRate.load (std::memory_order_relaxed);
    s.blockSize = specBlockSize.load (std::memory_order_relaxed);
    s.numChannels = specNumChannels.load (std::memory_order_relaxed);
    return s;
}

float SpecNode::getLastValue (int channel) const noexcept
{
    return juce::isPositiveAndBelow (channel, MaxChannels) ? lastValues[(size_t) channel].load (std::memory_order_relaxed) : 0.0f;
}

juce::Rectangle<int> SpecNode::getPositionInCanvas (juce::Point<int> topLeft) const
{
    return computeDisplayBounds ({ topLeft.x, topLeft.y, 256, 150 });
}

//==============================================================================
Factory::Factory (DspNetwork* network) : NodeFactory (network)
{
    using display = data::dynamic::displaybuffer;

    // The displays inside the nodes, on the ring buffer's slot.
    registerNode<wrap::data<analyse_base<Helpers::FFT>, display>, InterpretedNode, editors::FftDisplayEditor, true>();
    registerNode<wrap::data<analyse_base<Helpers::Oscilloscope>, display>, InterpretedNode, editors::OscDisplayEditor, true>();
    registerNode<wrap::data<analyse_base<Helpers::GonioMeter>, display>, InterpretedNode, editors::GonDisplayEditor, true>();
    // SpecNode is a node class itself, so it is registered directly and not wrapped in an
    // InterpretedNode like the three above.
    registerNodeClass<SpecNode> (true);
}

} // namespace analyse
} // namespace nodalis
