/*
 * Computes a spectrogram from the first channel of an audio buffer and paints it.
 * createSpectrumBuffer runs a windowed FFT for each frame and stores one channel per frame,
 * createSpectrumImage turns those levels into pixels through the colour table, and draw rotates
 * the picture so that time runs from left to right. All settings live in the shared Parameters
 * object, whose atomic values are read at the start of a run or on the way. Its Editor shows one
 * box per setting and writes changes back through set, which notifies the listeners.
 */
#include "ui/data/Spectrum2D.h"

#include "scripting/objects/ApiHelpers.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace vantor
{

namespace
{
// These names are the keys that saveToJSON writes and loadFromJSON looks up, so renaming one would
// lose that setting in stored data.
const juce::Identifier fftSizeId ("FFTSize"), dynamicRangeId ("DynamicRange"), oversamplingId ("Oversampling"),
    colourSchemeId ("ColourScheme"), gainFactorId ("GainFactor"), resamplingQualityId ("ResamplingQuality"),
    gammaId ("Gamma"), windowTypeId ("WindowType");

int toInt (const juce::var& v) noexcept { return ApiHelpers::toIntArgument (v); }

// A value that is no finite number draws as 0.
float sanitised (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

juce::PixelARGB shaded (const juce::PixelARGB& c, float value) noexcept
{
    // Brightness follows the value: 0 keeps 30 percent of a channel, so 255 becomes 76, and 1
    // keeps all of it. Values beyond 0 to 1 are held at these ends.
    const auto b = juce::jlimit (0.0f, 1.0f, value * 0.7f + 0.3f);
    const auto r = (juce::uint8) (c.getRed() * b);
    const auto g = (juce::uint8) (c.getGreen() * b);
    const auto bl = (juce::uint8) (c.getBlue() * b);
    // The strongest channel becomes the alpha, so dark pixels are also see-through. No channel
    // exceeds the alpha, as premultiplied pixels require.
    return juce::PixelARGB (juce::jmax (r, g, bl), r, g, bl);
}
} // namespace

//==============================================================================
juce::String SpectrumTools::getWindowName (int windowType)
{
    // The position in this list is the window type that applyWindow switches on, so both have to
    // keep the same order.
    static const char* names[] = { "Rectangle", "Triangle", "Hamming", "Hann", "Blackman Harris", "Kaiser", "FlatTop" };
    return juce::isPositiveAndBelow (windowType, (int) std::size (names)) ? juce::String (names[windowType]) : juce::String();
}

juce::Array<int> SpectrumTools::getAvailableWindowTypes()
{
    return { 0, 1, 2, 3, 4, 5, 6 };
}

void SpectrumTools::applyWindow (int windowType, float* samples, int numSamples, bool normalise)
{
    // Type 0 is the rectangle, a multiplication by 1, so the samples can stay as they are.
    if (samples == nullptr || numSamples <= 0 || windowType == 0)
        return;

    using W = juce::dsp::WindowingFunction<float>;
    W::WindowingMethod method;

    switch (windowType)
    {
        case 1: method = W::triangular; break;
        case 2: method = W::hamming; break;
        case 3: method = W::hann; break;
        case 4: method = W::blackmanHarris; break;
        case 5: method = W::kaiser; break;
        case 6: method = W::flatTop; break;
        // An unknown number silences the samples. As set stores window types without a limit, such
        // a number can reach this place, and every magnitude computed with it is then zero.
        default: juce::FloatVectorOperations::clear (samples, numSamples); return;
    }

    // JUCE's tables divide by numSamples - 1: a single point keeps its full
    // weight instead of becoming NaN.
    if (numSamples == 1)
        return;

    std::vector<float> table ((size_t) numSamples);
    // The last argument shapes the Kaiser window only. With normalise, JUCE scales the table to a
    // mean of 1, so that changing the window does not shift the overall level. The table is built
    // anew, on the heap, for each call.
    W::fillWindowingTables (table.data(), (size_t) numSamples, method, normalise, 15.0f);
    juce::FloatVectorOperations::multiply (samples, table.data(), numSamples);
}

void SpectrumTools::applyWindowToBuffer (int windowType, juce::AudioSampleBuffer& buffer, bool normalise)
{
    if (buffer.getNumChannels() == 0)
        return;

    // JUCE's real-only transform needs 2N floats for N samples, so just the first half of the
    // channel holds audio: a buffer of 4096 gets a window of 2048.
    applyWindow (windowType, buffer.getWritePointer (0), buffer.getNumSamples() / 2, normalise);
}

void SpectrumTools::toMagnitudes (const float* complexPairs, float* magnitudes, int numValues)
{
    // Reads 2 * numValues floats. The result may overwrite its own input, because value i is
    // written after pair i was read and later pairs lie further on. The pair (3, 4) gives 5.
    for (int i = 0; i < numValues; ++i)
    {
        const auto re = complexPairs[2 * i], im = complexPairs[2 * i + 1];
        magnitudes[i] = std::sqrt (re * re + im * im);
    }
}

void SpectrumTools::toPhases (const float* complexPairs, float* phases, int numValues)
{
    // The angles lie between -pi and pi, and an empty pair (0, 0) gives 0.
    for (int i = 0; i < numValues; ++i)
        phases[i] = std::atan2 (complexPairs[2 * i + 1], complexPairs[2 * i]);
}

void SpectrumTools::toComplex (const float* phases, const float* magnitudes, float* complexPairs, int numValues)
{
    // Pair i fills places 2i and 2i + 1, ahead of the inputs still to be read, so complexPairs
    // must not share memory with either input.
    for (int i = 0; i < numValues; ++i)
    {
        complexPairs[2 * i] = magnitudes[i] * std::cos (phases[i]);
        complexPairs[2 * i + 1] = magnitudes[i] * std::sin (phases[i]);
    }
}

void SpectrumTools::scaleSpectrum (float* samples, int numSamples, bool decibels, bool inverse)
{
    if (samples == nullptr || numSamples <= 0)
        return;

    if (! inverse)
    {
        // A full-scale sine gives a magnitude of half the FFT length, which this factor brings to
        // 1: with 1024 values, 512 becomes 1.0, or 0 dB. The logarithm is taken afterwards and
        // stops at -100 dB, which also stands for zero and negative values.
        juce::FloatVectorOperations::multiply (samples, 2.0f / (float) numSamples, numSamples);

        if (decibels)
            for (int i = 0; i < numSamples; ++i)
                samples[i] = samples[i] > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (samples[i])) : -100.0f;

        return;
    }

    // The steps are undone in reverse order, decibels first. -100 dB counts as silence and returns
    // 0, not 0.00001, so what the forward pass cut off stays lost.
    if (decibels)
        for (int i = 0; i < numSamples; ++i)
            samples[i] = samples[i] > -100.0f ? std::pow (10.0f, samples[i] / 20.0f) : 0.0f;

    juce::FloatVectorOperations::multiply (samples, (float) numSamples / 2.0f, numSamples);
}

float SpectrumTools::getFrequencyPosition (float frequency, float size)
{
    // A logarithmic axis from 20 Hz to 20 kHz, a factor of 1000, with a margin of 2.5 at both
    // ends. For a size of 305, 20 Hz lies at 2.5, 200 Hz at 102.5 and 20 kHz at 302.5. The
    // frequency must be above 0.
    return std::log (frequency / 20.0f) / std::log (1000.0f) * (size - 5.0f) + 2.5f;
}

//==============================================================================
Spectrum2D::LookupTable::LookupTable()
{
    setColourScheme (2);
}

void Spectrum2D::LookupTable::setColourScheme (int newScheme)
{
    if (newScheme == colourScheme)
        return;

    colourScheme = newScheme;
    fill (newScheme);
}

void Spectrum2D::LookupTable::fill (int scheme)
{
    juce::ColourGradient gradient (juce::Colour (0xff000000), 0.0f, 0.0f, juce::Colour (0xffffffff), 1.0f, 0.0f, false);

    switch (scheme)
    {
        case 1:
            gradient.addColour (0.2, juce::Colour (0xff0000ff));
            gradient.addColour (0.4, juce::Colour (0xff008000));
            gradient.addColour (0.6, juce::Colour (0xffffff00));
            gradient.addColour (0.8, juce::Colour (0xffffa500));
            gradient.addColour (0.9, juce::Colour (0xffff0000));
            break;
        case 2:
            gradient.addColour (0.2, juce::Colour (0xff537374).withMultipliedBrightness (0.5f));
            gradient.addColour (0.4, juce::Colour (0xff57339d).withMultipliedBrightness (0.8f));
            gradient.addColour (0.6, juce::Colour (0xffb35259).withMultipliedBrightness (0.9f));
            gradient.addColour (0.8, juce::Colour (0xffff8c00));
            gradient.addColour (0.9, juce::Colour (0xffc0a252));
            break;
        case 3:
            gradient.addColour (0.33, juce::Colour (0xff3a6666));
            gradient.addColour (0.66, juce::Colour (0xff90ffb1));
            break;
        case 4:
            gradient.addColour (0.33, juce::Colour (0xff666666));
            gradient.addColour (0.66, juce::Colour (0xff9d629a));
            break;
        // Scheme 0 and any number without a case keep the plain gradient from black to white.
        default:
            break;
    }

    // The gradient is evaluated once per scheme, so that drawing a pixel costs only an array
    // access.
    gradient.createLookupTable (colours.data(), numColours);
}

juce::PixelARGB Spectrum2D::LookupTable::getPixel (float value) const noexcept
{
    value = sanitised (value);
    // The inner limit keeps a huge value from overflowing the conversion to int. The outer one is
    // needed even for ordinary input: 1.0 gives numColours, one past the last entry.
    const auto index = juce::jlimit (0, numColours - 1, juce::roundToInt (juce::jlimit (-1.0f, 2.0f, value) * (float) numColours));
    return shaded (colours[(size_t) index], value);
}

juce::Colour Spectrum2D::LookupTable::getColour (float value) const noexcept
{
    const auto p = getPixel (value);
    // The alpha is dropped here, so the legend gets opaque colours.
    return juce::Colour (p.getRed(), p.getGreen(), p.getBlue());
}

//==============================================================================
Spectrum2D::Parameters::Parameters()
    : lookupTable (new LookupTable())
{
}

Spectrum2D::Parameters::~Parameters() = default;

const juce::Array<juce::Identifier>& Spectrum2D::Parameters::getAllIds()
{
    // The editor creates its boxes in this order and finds a box's parameter by position, so the
    // order ties the two together.
    static const juce::Array<juce::Identifier> ids { fftSizeId, dynamicRangeId, oversamplingId, colourSchemeId,
                                                     gainFactorId, resamplingQualityId, gammaId, windowTypeId };
    return ids;
}

const juce::StringArray& Spectrum2D::Parameters::getResamplingQualityNames()
{
    static const juce::StringArray names { "Low", "Mid", "High" };
    return names;
}

juce::var Spectrum2D::Parameters::get (const juce::Identifier& id) const
{
    if (id == fftSizeId) return order.load();
    if (id == dynamicRangeId) return dynamicRange.load();
    if (id == oversamplingId) return oversampling.load();
    if (id == colourSchemeId) return lookupTable->getColourScheme();
    if (id == gainFactorId) return gainFactor.load();
    // Given out as its name, because set looks the quality up by name; a plain index saved to JSON
    // would not be recognised on loading.
    if (id == resamplingQualityId) return getResamplingQualityNames()[quality.load()];
    if (id == gammaId) return gamma.load();
    if (id == windowTypeId) return windowType.load();
    return 0;
}

void Spectrum2D::Parameters::set (const juce::Identifier& id, const juce::var& value, juce::NotificationType n)
{
    if (id == fftSizeId)
    {
        // The value is the exponent, not the size: 11 gives 2048 samples, while passing 2048 is
        // limited to 13 and gives 8192.
        const auto newOrder = juce::jlimit (7, 13, toInt (value));
        order = newOrder;
        fftSize = 1 << newOrder;
    }
    else if (id == dynamicRangeId)
    {
        // The level mapping and the editor's legend divide by it.
        dynamicRange = juce::jlimit (10, 300, toInt (value));
    }
    else if (id == oversamplingId)
    {
        // Every step of oversampling is one more frame per FFT length.
        oversampling = juce::jlimit (1, 128, toInt (value));
    }
    else if (id == colourSchemeId)
    {
        lookupTable->setColourScheme (toInt (value));
    }
    else if (id == gainFactorId)
    {
        gainFactor = toInt (value);
    }
    else if (id == resamplingQualityId)
    {
        const auto index = getResamplingQualityNames().indexOf (value.toString());

        // An unknown name leaves the quality as it was.
        if (index >= 0)
            quality = index;
    }
    else if (id == gammaId)
    {
        gamma = juce::jlimit (0, 150, toInt (value));
    }
    else if (id == windowTypeId)
    {
        windowType = toInt (value);
    }

    if (n != juce::dontSendNotification)
        notifier.sendMessage (n, id, toInt (value));
}

void Spectrum2D::Parameters::saveToJSON (juce::DynamicObject* object) const
{
    if (object == nullptr)
        return;

    for (const auto& id : getAllIds())
        object->setProperty (id, get (id));
}

void Spectrum2D::Parameters::loadFromJSON (const juce::var& value)
{
    // Keys absent from the object keep their present values. Each set stays silent, so listeners
    // do not react to a half-loaded state.
    if (auto* object = value.getDynamicObject())
        for (const auto& id : getAllIds())
            if (object->hasProperty (id))
                set (id, object->getProperty (id), juce::dontSendNotification);

    // One message under an id that is no parameter stands for the whole batch. It is also sent
    // when value held no object.
    notifier.sendMessage (juce::sendNotificationAsync, juce::Identifier ("Allofem"), 0);
}

void Spectrum2D::Parameters::initialiseFFTSize()
{
    // Order 11 means an FFT of 2048 samples.
    set (fftSizeId, 11, juce::dontSendNotification);
    notifier.sendMessage (juce::sendNotificationAsync, juce::Identifier ("All"), -1);
}

//==============================================================================
Spectrum2D::Holder::~Holder() = default;

float Spectrum2D::Holder::mapLevel (float gain) const
{
    const auto p = getParameters();
    const auto range = (float) (p != nullptr ? p->getDynamicRange() : 110);
    // Maps -range to 0 dB onto 0 to 1 and squares the result, which darkens the lower levels. With
    // a range of 100, a gain of 0.1 is -20 dB, so x is 0.8 and the result 0.64. Zero and negative
    // gains end at 0, and gains above 1 exceed 1.
    auto d = gain > 0.0f ? 20.0f * std::log10 (gain) : -range;
    d = juce::jmax (d, -range);
    const auto x = (d + range) / range;
    return x * x;
}

//==============================================================================
Spectrum2D::Spectrum2D (Holder* h, const juce::AudioSampleBuffer& sourceBuffer)
    : parameters (new Parameters()),
      holder (h),
      source (sourceBuffer)
{
}

juce::AudioSampleBuffer Spectrum2D::createSpectrumBuffer() const
{
    // The size read once, and the order taken from it: a change meanwhile
    // cannot pair one size with another's order.
    const auto fftSize = parameters->getFFTSize();
    const auto order = fftSize > 0 ? juce::findHighestSetBit ((juce::uint32) fftSize) : 0;
    const auto numSourceSamples = source.getNumSamples();

    // An empty buffer is the common answer for "nothing to show"; createSpectrumImage turns it
    // into an invalid image, which draw skips.
    if (fftSize <= 0 || source.getNumChannels() == 0)
        return {};

    const auto oversampling = parameters->getOversampling();
    // Only whole FFT lengths count: 48000 samples at size 2048 hold 23, which with an oversampling
    // of 4 makes 92 steps and 91 hops. Fewer than two steps leave no hop to draw.
    const auto numSteps = (juce::int64) (numSourceSamples / fftSize) * oversampling;

    if (numSteps < 2)
        return {};

    // More hops than a screen shows frames: every stride-th hop makes one,
    // so that the frames spread over the whole input at most maxFrames
    // high (a 2^23-sample input at order 7 and oversampling 128 asked for
    // 2^23 frames, gigabytes and seconds).
    juce::dsp::FFT fft (order);
    const auto numHops = numSteps - 1;
    // Both divisions round up, so stride is at least 1 and the frames never exceed maxFrames. If
    // maxFrames were 1000, 2500 hops would give a stride of 3 and 834 frames.
    const auto stride = (numHops + maxFrames - 1) / maxFrames;
    const auto numFrames = (int) ((numHops + stride - 1) / stride);
    const auto numValues = fftSize / 2;

    juce::AudioSampleBuffer result (numFrames, numValues);
    result.clear();

    // Starting from ones, applyWindow leaves the bare window in this table, which every frame then
    // reuses; the rectangle simply keeps the ones.
    std::vector<float> window ((size_t) fftSize, 1.0f);
    SpectrumTools::applyWindow (parameters->getWindowType(), window.data(), fftSize, true);

    std::vector<double> frequencyMap ((size_t) numValues);
    auto* h = holder.get();

    // The frequency mapping is the same for all frames, so it is worked out once. If the holder
    // has gone, the default mapping takes its place.
    for (int j = 0; j < numValues; ++j)
    {
        const auto x = (double) j / (double) numValues;
        frequencyMap[(size_t) j] = h != nullptr ? h->mapFrequencyPosition (x) : Holder::defaultFrequencyPosition (x);
    }

    const auto range = parameters->getDynamicRange();
    // The range becomes a linear threshold: 100 dB gives 0.00001, and from 140 dB upwards it is 0,
    // so nothing is cut.
    const auto floor = -range > -140 ? std::pow (10.0f, (float) -range / 20.0f) : 0.0f;
    // The gamma is a percentage: 100 keeps the values, 50 takes their square root, and 0 turns
    // every value into 1.
    const auto exponent = (float) parameters->getGamma() / 100.0f;
    const bool cubic = parameters->getResamplingQuality() == 2;

    std::vector<float> work ((size_t) fftSize * 2), magnitudes ((size_t) fftSize);
    const auto* samples = source.getReadPointer (0);

    for (int i = 0; i < numFrames; ++i)
    {
        // Asked once per frame, so a long run can be abandoned early. The frames finished so far
        // are dropped.
        if (shouldExit && shouldExit())
            return {};

        // The product is formed in 64 bits, as it can exceed an int before the division. With
        // stride 1, size 2048 and oversampling 4, frame 3 starts at sample 1536.
        const auto offset = (int) ((juce::int64) i * stride * fftSize / oversampling);
        // The last frames may reach past the end of the source. They take what is left, and the
        // rest of the block stays zero.
        const auto count = juce::jlimit (0, fftSize, numSourceSamples - offset);

        // The transform works in place and fills the whole array with its output, so the previous
        // frame has to be wiped before new samples go in.
        std::fill (work.begin(), work.end(), 0.0f);
        juce::FloatVectorOperations::copy (work.data(), samples + offset, count);
        juce::FloatVectorOperations::multiply (work.data(), window.data(), count);

        // False asks for all bins, not just the non-negative frequencies, because toMagnitudes
        // reads fftSize pairs next.
        fft.performRealOnlyForwardTransform (work.data(), false);
        SpectrumTools::toMagnitudes (work.data(), magnitudes.data(), fftSize);
        juce::FloatVectorOperations::multiply (magnitudes.data(), 2.0f / (float) fftSize, fftSize);

        auto* frame = result.getWritePointer (i);

        for (int k = 0; k < numValues; ++k)
        {
            // The row is filled in reverse: its first value comes from the last entry of the
            // frequency map.
            const auto j = numValues - 1 - k;
            const auto e = (double) (numValues - 1) * frequencyMap[(size_t) j];
            // The mapped position splits into a bin and a fraction. With 1024 values, a map entry
            // of 0.25 gives 255.75, so bin 255 with t at 0.75. The limits hold back a holder's
            // mapping that leaves 0 to 1.
            const auto index = juce::jlimit (0, numValues - 1, (int) std::floor (juce::jlimit (0.0, (double) numValues - 1.0, e)));
            const auto t = (float) juce::jlimit (0.0, 1.0, e - (double) index);
            // Interpolation asks for up to two bins past index; the modulo wraps them to the
            // start, so that the reads stay within the lower half of the spectrum.
            const auto at = [&magnitudes, numValues] (int b) { return magnitudes[(size_t) (b % numValues)]; };

            float m;

            if (cubic)
            {
                const auto y0 = at (juce::jmax (0, index - 1)), y1 = at (index), y2 = at (index + 1), y3 = at (index + 2);
                // A Catmull-Rom curve through the neighbours: t = 0 gives y1 and t = 1 gives y2.
                // Only the "High" quality comes here; "Low" and "Mid" both interpolate linearly.
                const auto a = -0.5f * y0 + 1.5f * y1 - 1.5f * y2 + 0.5f * y3;
                const auto b = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
                const auto c = -0.5f * y0 + 0.5f * y2;
                m = ((a * t + b) * t + c) * t + y1;
            }
            else
            {
                m = at (index) + t * (at (index + 1) - at (index));
            }

            // Subtracting the floor puts everything at or below it at 0. Taking the larger of the
            // two first also catches a cubic curve that dips below zero, where a fractional power
            // would give NaN.
            frame[k] = std::pow (juce::jmax (m, floor) - floor, exponent);
        }
    }

    auto largest = 0.0f;

    for (int i = 0; i < numFrames; ++i)
        largest = juce::jmax (largest, result.getMagnitude (i, 0, numValues));

    const auto gainFactor = parameters->getGainFactor();
    auto gain = gainFactor == 1000 ? 0.0 : std::pow (10.0, (double) gainFactor / 20.0);

    // The factor is in decibels, so 20 multiplies by 10. The value 1000 means automatic, as does a
    // gain that overflows or vanishes: the loudest value is then scaled to 1. A silent result
    // leaves the gain at 0 and is cleared.
    if (gainFactor == 1000 || gain == 0.0 || ! std::isfinite (gain))
        gain = largest > 0.0f ? 1.0 / (double) largest : 0.0;

    if (gain == 0.0)
        result.clear();
    else if (gain != 1.0)
        result.applyGain ((float) gain);

    return result;
}

juce::Image Spectrum2D::createSpectrumImage (const juce::AudioSampleBuffer& spectrum) const
{
    // Columns are frequencies and rows are frames, so the image lies on its side until draw turns
    // it.
    const auto width = spectrum.getNumSamples(), height = spectrum.getNumChannels();

    if (width == 0 || height == 0)
        return {};

    juce::Image image (useAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, true);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    const auto table = parameters->getLookupTable();

    for (int i = 0; i < height; ++i)
    {
        const auto* values = spectrum.getReadPointer (i);

        for (int j = 0; j < width; ++j)
        {
            const auto p = table->getPixel (values[j]);
            auto* pixel = data.getPixelPointer (j, i);

            if (useAlpha)
                reinterpret_cast<juce::PixelARGB*> (pixel)->setARGB (p.getAlpha(), p.getRed(), p.getGreen(), p.getBlue());
            else
                reinterpret_cast<juce::PixelRGB*> (pixel)->setARGB (0xff, p.getRed(), p.getGreen(), p.getBlue());
        }
    }

    return image;
}

void Spectrum2D::draw (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area,
                       juce::Graphics::ResamplingQuality quality)
{
    // The state is saved because the resampling quality would otherwise stay in force for the
    // caller's later drawing.
    g.saveState();
    g.setImageResamplingQuality (quality);

    if (image.isValid() && ! g.getClipBounds().isEmpty() && ! area.isEmpty())
    {
        // The image is centred on the origin, turned by three quarters of a circle, stretched and
        // moved to the middle of the area. After the turn its height spans the area's width: 1024
        // by 500 pixels in an area of 1000 by 256 are scaled by 2 and 0.25. Rows then run from
        // left to right, and column 0 lies at the bottom.
        const auto t = juce::AffineTransform::translation ((float) (-image.getWidth() / 2), (float) (-image.getHeight() / 2))
                           .rotated (4.712389f)
                           .scaled ((float) area.getWidth() / (float) image.getHeight(),
                                    (float) area.getHeight() / (float) image.getWidth())
                           .translated ((float) (area.getX() + area.getWidth() / 2), (float) (area.getY() + area.getHeight() / 2));

        g.drawImageTransformed (image, t);
    }

    g.restoreState();
}

//==============================================================================
namespace
{
struct EditorItem
{
    int value;
    juce::String text;
};

juce::Array<EditorItem> editorItems (const juce::Identifier& id)
{
    juce::Array<EditorItem> items;

    // The text shows the size while the value is the order that set expects: "2048" carries 11.
    if (id == fftSizeId)
        for (int o = 7; o <= 13; ++o)
            items.add ({ o, juce::String (1 << o) });
    else if (id == dynamicRangeId)
        for (int r : { 60, 80, 100, 110, 120, 140, 160 })
            items.add ({ r, juce::String (r) + " dB" });
    else if (id == oversamplingId)
        for (int o : { 1, 2, 4, 8, 16 })
            items.add ({ o, juce::String (o) + "x" });
    else if (id == colourSchemeId)
        for (int s = 0; s <= 4; ++s)
            items.add ({ s, "Scheme " + juce::String (s) });
    else if (id == gainFactorId)
    {
        // 1000 is the number that createSpectrumBuffer reads as automatic gain.
        items.add ({ 1000, "Auto" });

        for (int db : { 0, 6, 12, 24 })
            items.add ({ db, "+" + juce::String (db) + " dB" });
    }
    else if (id == resamplingQualityId)
        for (int i = 0; i < 3; ++i)
            items.add ({ i, Spectrum2D::Parameters::getResamplingQualityNames()[i] });
    else if (id == gammaId)
        for (int gm : { 0, 20, 40, 60, 80, 100, 150 })
            items.add ({ gm, juce::String (gm) + "%" });
    else if (id == windowTypeId)
        for (int w : SpectrumTools::getAvailableWindowTypes())
            items.add ({ w, SpectrumTools::getWindowName (w) });

    return items;
}
} // namespace

Spectrum2D::Parameters::Editor::Editor (Parameters::Ptr parametersToEdit)
    : parameters (parametersToEdit)
{
    for (const auto& id : getAllIds())
    {
        auto* box = boxes.add (new juce::ComboBox (id.toString()));

        // ComboBox reserves id 0 for "nothing selected", and several settings have 0 as a real
        // value, so each id is the value plus 1.
        for (const auto& item : editorItems (id))
            box->addItem (item.text, item.value + 1);

        box->addListener (this);
        addAndMakeVisible (box);
    }

    refreshSelections();
}

Spectrum2D::Parameters::Editor::~Editor()
{
    for (auto* b : boxes)
        b->removeListener (this);
}

juce::ComboBox* Spectrum2D::Parameters::Editor::getComboBox (const juce::Identifier& id) const
{
    const auto index = getAllIds().indexOf (id);
    return index >= 0 ? boxes[index] : nullptr;
}

void Spectrum2D::Parameters::Editor::refreshSelections()
{
    for (int i = 0; i < boxes.size(); ++i)
    {
        const auto& id = getAllIds()[i];
        // get returns the quality as a name, so its index is read directly. The selection is made
        // silently, or comboBoxChanged would write it back as an edit. A value that has no item,
        // such as an oversampling of 32, leaves the box without text.
        auto value = id == resamplingQualityId ? parameters->getResamplingQuality() : toInt (parameters->get (id));
        boxes[i]->setSelectedId (value + 1, juce::dontSendNotification);
    }
}

void Spectrum2D::Parameters::Editor::comboBoxChanged (juce::ComboBox* box)
{
    const auto index = boxes.indexOf (box);
    const auto value = box->getSelectedId() - 1;

    // An empty selection has id 0 and therefore arrives as -1; it changes nothing.
    if (index < 0 || value < 0)
        return;

    const auto& id = getAllIds()[index];

    if (id == resamplingQualityId)
        parameters->set (id, getResamplingQualityNames()[value], juce::sendNotificationSync);
    else
        parameters->set (id, value, juce::sendNotificationSync);

    // The legend shows the dynamic range and the colour scheme, which may just have changed.
    repaint();
}

void Spectrum2D::Parameters::Editor::resized()
{
    // The legend takes its height from the bottom first, so an editor no higher than legendHeight
    // leaves no room for the boxes.
    auto top = getLocalBounds().withTrimmedBottom (juce::jmin (legendHeight, getHeight()));
    const auto rowHeight = juce::jmin (24, top.getHeight());
    auto row = top.removeFromTop (rowHeight);
    const auto w = row.getWidth() / juce::jmax (1, boxes.size());

    for (auto* b : boxes)
        b->setBounds (row.removeFromLeft (w).reduced (1, 0));
}

void Spectrum2D::Parameters::Editor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff222222));

    auto legend = getLocalBounds().removeFromBottom (juce::jmin (legendHeight, getHeight())).withTrimmedLeft (12).withTrimmedRight (12);

    if (legend.isEmpty())
        return;

    const auto range = parameters->getDynamicRange();
    // One column stands for 10 dB: a range of 110 gives 11 columns, each 50 pixels wide in a
    // legend of 550.
    const auto numColumns = juce::jmax (1, range / 10);
    const auto columnWidth = legend.getWidth() / numColumns;
    const auto textHeight = juce::jmin (20, legend.getHeight() / 2);

    g.setFont (juce::Font (12.0f));

    auto x = legend.getX();

    // Labels run from the quietest level at the left towards 0 dB, which would fall on the right
    // edge and gets no label.
    for (int level = range; level > 0; level -= 10)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
        g.drawText ("-" + juce::String (level) + "dB", x + 2, legend.getY(), columnWidth - 2, textHeight, juce::Justification::centredLeft);
        g.fillRect (x, legend.getY() + textHeight, 1, 4);
        x += columnWidth;
    }

    auto strip = legend.withTrimmedTop (textHeight + 6);
    const auto table = parameters->getLookupTable();

    for (int bx = 0; bx < strip.getWidth(); bx += 2)
    {
        // The value grows from 0 at the left to about 1 at the right, in the direction of the
        // labels. The strip is painted in steps of two pixels, and the divisor is kept above 0 for
        // a strip one pixel wide.
        const auto v = (float) bx / (float) juce::jmax (1, strip.getWidth() - 1);
        g.setColour (table->getColour (v));
        g.fillRect (strip.getX() + bx, strip.getY(), 2, strip.getHeight());
    }
}

} // namespace vantor
